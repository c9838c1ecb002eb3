#pragma once
// TVelSortedPageList: pages kept in ascending page-number order, each with a use stamp.
// A list-wide counter grows by one before every stamp, so a larger stamp means more
// recently used. The list never owns its pages. Lookups are binary searches.
#include <cstdint>
#include <vector>

namespace vel {

class TVelPage;

class TVelSortedPageList {
 public:
  void Add(TVelPage* page);
  // Removes the entry (20165 for an empty list, 20166 when the number is not there); the
  // page object is not freed.
  void Delete(int32_t page_no);
  TVelPage* Find(int32_t page_no) const;
  int32_t IndexOf(int32_t page_no) const;
  // Gives the page a new stamp (20167 when it is not in the list).
  void Touch(TVelPage* page);
  TVelPage* FindLeastRecentlyUsed() const;
  void Clear();
  int32_t Count() const { return static_cast<int32_t>(entries_.size()); }
  TVelPage* At(int32_t index) const { return entries_[index].page; }

 private:
  struct Entry {
    int32_t page_no;
    TVelPage* page;
    int64_t stamp;
  };
  int32_t LowerBound(int32_t page_no) const;

  std::vector<Entry> entries_;
  int64_t counter_ = 0;
};

}  // namespace vel
