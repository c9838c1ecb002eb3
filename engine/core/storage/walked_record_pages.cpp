/*
 * Answers page lookups from a list of (page number, record count) pairs. The neighbour and
 * membership lookups use binary search, which is right only while the list stays ascending by
 * page. The record-number lookups add up the counts from the front, so their cost grows with the
 * number of pages. The session ID plays no part in any answer.
 */
#include "engine/core/storage/walked_record_pages.h"

#include <algorithm>

#include "engine/core/base/error_codes.h"
#include "engine/core/base/vel_exception.h"

namespace vel {

namespace {

using PageCount = std::pair<int32_t, int32_t>;

bool PageBelow(const PageCount& entry, int32_t page_no) { return entry.first < page_no; }

}  // namespace

void WalkedRecordPageDirectory::RefuseChange() { Raise(kErrRecordPagesWalked); }

void WalkedRecordPageDirectory::CreateRoot(int32_t) { RefuseChange(); }
void WalkedRecordPageDirectory::Drop(int32_t) { RefuseChange(); }
void WalkedRecordPageDirectory::Empty(int32_t) { RefuseChange(); }
// No return value is needed, because RefuseChange is [[noreturn]].
bool WalkedRecordPageDirectory::FindPageWithFreeSlot(int32_t, int32_t&) { RefuseChange(); }
void WalkedRecordPageDirectory::IncrementRecordCount(int32_t, int32_t) { RefuseChange(); }
void WalkedRecordPageDirectory::DecrementRecordCount(int32_t, int32_t) { RefuseChange(); }

bool WalkedRecordPageDirectory::GetFirstPage(int32_t, int32_t& page_no) {
  if (pages_.empty()) return false;
  page_no = pages_.front().first;
  return true;
}

bool WalkedRecordPageDirectory::GetLastPage(int32_t, int32_t& page_no) {
  if (pages_.empty()) return false;
  page_no = pages_.back().first;
  return true;
}

// The given page need not be in the list: with pages 5 and 9, both 5 and 7 lead to 9, and 9 has no
// next page. GetPriorPage works the same way downwards, so 7 leads back to 5.
bool WalkedRecordPageDirectory::GetNextPage(int32_t, int32_t page_no, int32_t& next_page) {
  auto it = std::upper_bound(pages_.begin(), pages_.end(), page_no,
                             [](int32_t p, const PageCount& e) { return p < e.first; });
  if (it == pages_.end()) return false;
  next_page = it->first;
  return true;
}

bool WalkedRecordPageDirectory::ListsPage(int32_t, int32_t page_no) {
  auto it = std::lower_bound(pages_.begin(), pages_.end(), page_no, PageBelow);
  return it != pages_.end() && it->first == page_no;
}

bool WalkedRecordPageDirectory::GetPriorPage(int32_t, int32_t page_no, int32_t& prior_page) {
  auto it = std::lower_bound(pages_.begin(), pages_.end(), page_no, PageBelow);
  if (it == pages_.begin()) return false;
  prior_page = std::prev(it)->first;
  return true;
}

// n is 0-based. With pages (5, 3 records) and (9, 4 records), n = 4 passes page 5 and gives page
// 9, rank 1. A negative n, or n = 7 and above, raises.
void WalkedRecordPageDirectory::FindPageOfRecNo(int32_t, int32_t& page_no, int32_t& rank,
                                                int64_t n) {
  int64_t before = 0;
  for (const PageCount& entry : pages_) {
    if (n < 0) break;
    if (before + entry.second > n) {
      page_no = entry.first;
      rank = static_cast<int32_t>(n - before);
      return;
    }
    before += entry.second;
  }
  Raise(kErrCannotSetRecNoGreaterFindPageOfRecNo);
}

// The reverse of FindPageOfRecNo when k is the rank: page 9 with k = 1 gives 1 + 3 = 4. Unlike the
// neighbour lookups, it raises for a page that is not listed.
void WalkedRecordPageDirectory::GetRecordsBeforePage(int32_t, int32_t page_no, int64_t& sum,
                                                     int64_t k) {
  auto it = std::lower_bound(pages_.begin(), pages_.end(), page_no, PageBelow);
  if (it == pages_.end() || it->first != page_no)
    Raise(kErrInvalidPageNumberGetRecordsBeforePage);
  sum = k;
  for (auto before = pages_.begin(); before != it; ++before) sum += before->second;
}

}  // namespace vel
