#include "engine/core/pages/sorted_page_list.h"

#include <algorithm>

#include "engine/core/base/vel_exception.h"
#include "engine/core/pages/page.h"

namespace vel {

int32_t TVelSortedPageList::LowerBound(int32_t page_no) const {
  auto it = std::lower_bound(entries_.begin(), entries_.end(), page_no,
                             [](const Entry& e, int32_t n) { return e.page_no < n; });
  return static_cast<int32_t>(it - entries_.begin());
}

void TVelSortedPageList::Add(TVelPage* page) {
  ++counter_;
  int32_t at = LowerBound(page->page_no);
  entries_.insert(entries_.begin() + at, Entry{page->page_no, page, counter_});
}

void TVelSortedPageList::Delete(int32_t page_no) {
  if (entries_.empty()) Raise(20165, "TSortedPageList.Delete - no elements in array!");
  int32_t at = IndexOf(page_no);
  if (at < 0) {
    RaiseFmt(20166, "TSortedPageList.Delete - element not found, key = %d, itemCount = %d",
             {page_no, Count()});
  }
  entries_.erase(entries_.begin() + at);
  if (entries_.empty()) entries_.shrink_to_fit();
}

int32_t TVelSortedPageList::IndexOf(int32_t page_no) const {
  int32_t at = LowerBound(page_no);
  if (at < Count() && entries_[at].page_no == page_no) return at;
  return -1;
}

TVelPage* TVelSortedPageList::Find(int32_t page_no) const {
  int32_t at = IndexOf(page_no);
  return at < 0 ? nullptr : entries_[at].page;
}

void TVelSortedPageList::Touch(TVelPage* page) {
  int32_t at = IndexOf(page->page_no);
  if (at < 0 || entries_[at].page != page) Raise(20167, "Page not found");
  entries_[at].stamp = ++counter_;
}

TVelPage* TVelSortedPageList::FindLeastRecentlyUsed() const {
  const Entry* best = nullptr;
  for (const Entry& e : entries_) {
    if (!best || e.stamp < best->stamp) best = &e;
  }
  return best ? best->page : nullptr;
}

void TVelSortedPageList::Clear() {
  entries_.clear();
  entries_.shrink_to_fit();
}

}  // namespace vel
