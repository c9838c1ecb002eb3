/*
 * Keeps page directories in an ordered map from page number to a fill amount, so record and BLOB
 * stores can be tested without the B-tree. A shared base holds the map, the root number and the
 * room search, and the two derived classes decide what the amount counts and when a page has room.
 * Pages enter the map with their first amount and leave it when the amount returns to zero, which
 * is why page walks and record positions see only pages in use.
 */
#pragma once
// Stand-ins for the storage page directories, over std::map, for testing the stores without
// the B-tree. The room search may be limited to the first and last `leaf` entries, the way
// the B-tree looks only at its first and last leaf.
#include <cstdint>
#include <iterator>
#include <map>

#include "engine/core/base/vel_exception.h"
#include "engine/core/storage/storage_page_directory.h"

namespace vel::testing {

template <class Base>
class MapDirectoryBase : public Base {
 public:
  void CreateRoot(int32_t) override { root_ = 1; }
  void SetRootPage(int32_t root) override { root_ = root; }
  int32_t RootPage() const override { return root_; }
  void Drop(int32_t) override {
    entries.clear();
    root_ = -1;
  }
  void Empty(int32_t) override { entries.clear(); }

  // Page number to amount: records on the page in the record directory, used bytes in the BLOB
  // directory.
  std::map<int32_t, int32_t> entries;
  // Entries looked at from each end by the room search (0: all).
  int32_t leaf = 0;

 protected:
  // Tries pages from the highest number down, then from the lowest up, and leaves page_no alone
  // when nothing fits. With leaf = 1 and pages 3, 5 and 9, only 9 and 3 are looked at, so room on
  // page 5 goes unfound and the result is false.
  template <class CanAdd>
  bool FindRoom(int32_t& page_no, CanAdd can_add) const {
    int32_t seen = 0;
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
      if (leaf > 0 && seen++ >= leaf) break;
      if (can_add(it->second)) {
        page_no = it->first;
        return true;
      }
    }
    seen = 0;
    for (auto it = entries.begin(); it != entries.end(); ++it) {
      if (leaf > 0 && seen++ >= leaf) break;
      if (can_add(it->second)) {
        page_no = it->first;
        return true;
      }
    }
    return false;
  }
  // An unlisted page starts from zero, so the first amount also adds the page to the directory.
  void Add(int32_t page_no, int32_t amount) { entries[page_no] += amount; }
  void Subtract(int32_t page_no, int32_t amount) {
    auto it = entries.find(page_no);
    if (it == entries.end()) Raise(20111, "Invalid page number");
    // Dropping the entry at zero keeps empty pages out of the walks and the room search.
    if ((it->second -= amount) == 0) entries.erase(it);
  }

  int32_t root_ = -1;
};

class MapRecordPageDirectory : public MapDirectoryBase<RecordPageDirectory> {
 public:
  void SetRecordsPerPage(int32_t n) override { per_page = n; }
  bool FindPageWithFreeSlot(int32_t, int32_t& page_no) override {
    // With per_page = 3, a page holding 2 records qualifies and one holding 3 does not.
    return FindRoom(page_no, [this](int32_t v) { return v < per_page; });
  }
  void IncrementRecordCount(int32_t, int32_t page_no) override {
    // Raised before the map is touched, so a forced failure leaves the counts as they were.
    if (fail_increment) Raise(20106, "Cannot add data item to page. Page is full");
    Add(page_no, 1);
  }
  void DecrementRecordCount(int32_t, int32_t page_no) override { Subtract(page_no, 1); }
  bool GetFirstPage(int32_t, int32_t& page_no) override {
    if (entries.empty()) return false;
    page_no = entries.begin()->first;
    return true;
  }
  bool GetLastPage(int32_t, int32_t& page_no) override {
    if (entries.empty()) return false;
    page_no = entries.rbegin()->first;
    return true;
  }
  // Returns false on the last page without setting next; a page that isn't listed is an error, not
  // the end of the walk.
  bool GetNextPage(int32_t, int32_t page_no, int32_t& next) override {
    auto it = entries.find(page_no);
    if (it == entries.end()) Raise(20104, "Invalid page number");
    if (++it == entries.end()) return false;
    next = it->first;
    return true;
  }
  bool GetPriorPage(int32_t, int32_t page_no, int32_t& prior) override {
    auto it = entries.find(page_no);
    if (it == entries.end()) Raise(20105, "Invalid page number");
    if (it == entries.begin()) return false;
    prior = std::prev(it)->first;
    return true;
  }
  bool ListsPage(int32_t, int32_t page_no) override { return entries.count(page_no) != 0; }
  // Turns a zero-based record number into a page and a zero-based rank on it. With 3 records on
  // page 4 and 2 on page 9, n = 3 gives page 9, rank 0, and n = 5 raises.
  void FindPageOfRecNo(int32_t, int32_t& page_no, int32_t& rank, int64_t n) override {
    int64_t a = 0;
    for (const auto& [page, count] : entries) {
      if (a + count > n) {
        page_no = page;
        rank = static_cast<int32_t>(n - a);
        return;
      }
      a += count;
    }
    Raise(20113, "Cannot set RecNo greater than RecordCount");
  }
  // The reverse of FindPageOfRecNo when k is the rank: with the same pages, page 9 and k = 1 give
  // 1 + 3 = 4.
  void GetRecordsBeforePage(int32_t, int32_t page_no, int64_t& sum, int64_t k) override {
    if (entries.count(page_no) == 0) Raise(20114, "Invalid page number");
    sum = k;
    for (const auto& [page, count] : entries) {
      if (page >= page_no) break;
      sum += count;
    }
  }

  int32_t per_page = 0;
  bool fail_increment = false;
};

class MapBlobPageDirectory : public MapDirectoryBase<BlobPageDirectory> {
 public:
  explicit MapBlobPageDirectory(int32_t data_size) : data_size_(data_size) {}
  bool FindPageWithRoom(int32_t, int32_t bytes, int32_t& page_no) override {
    // The sum must stay below data_size_ - 2. For a size of 100 and 60 bytes used, 37 more fit (97
    // < 98) but 38 do not.
    return FindRoom(page_no, [&](int32_t v) { return v + bytes < data_size_ - 2; });
  }
  void AddUsedBytes(int32_t, int32_t bytes, int32_t page_no) override { Add(page_no, bytes); }
  void RemoveUsedBytes(int32_t, int32_t bytes, int32_t page_no) override {
    Subtract(page_no, bytes);
  }

 private:
  int32_t data_size_;
};

}  // namespace vel::testing
