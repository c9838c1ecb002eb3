#pragma once
// Page indexes: two small B-trees a disk table keeps over its own storage pages.
//
// TVelBTreeRecordPageIndex maps every record page of the table to the number of records on
// it; TVelBTreeBlobPageIndex maps every shared BLOB page to the bytes its items use. Both
// use the B-tree nodes of btree_page.h with TVelPageKeyRef:
//   key:   the storage page number, int32, ordered as a signed integer;
//   value: uint16 (leaf entry 6 bytes, inner entry 8 bytes).
// The root page number is kept by the owner in the table metadata and handed back with
// SetRootPage; -1 while there is no tree.
//
// Invariants: a page is in the index exactly while its value is above 0 (it enters with its
// first record or item and leaves when the value returns to 0; the owner frees the storage
// page itself); a value never goes below 0 — a subtraction larger than the stored value
// means the index and the pages disagree and is reported as a corrupt page index.
//
// No lock: the owners run under the database object's lock.
#include <cstdint>
#include <memory>

#include "engine/core/base/error_codes.h"
#include "engine/core/index/btree_page.h"
#include "engine/core/index/key_path.h"
#include "engine/core/index/key_ref.h"

namespace vel {

class TVelPageManager;

class TVelBTreePageIndex {
 public:
  explicit TVelBTreePageIndex(TVelPageManager* page_manager);
  virtual ~TVelBTreePageIndex();
  TVelBTreePageIndex(const TVelBTreePageIndex&) = delete;
  TVelBTreePageIndex& operator=(const TVelBTreePageIndex&) = delete;

  // May a page's value grow by amount?
  virtual bool CanAdd(uint16_t current_value, int32_t amount) = 0;

  // A new empty tree (its root a new page of the session).
  void CreateRoot(int32_t session);
  // Frees every page; the root becomes -1.
  void Drop(int32_t session);
  // Frees every page but the root, which becomes an empty leaf.
  void Empty(int32_t session);
  void SetRootPage(int32_t page_no) {
    root_page_ = page_no;
    value_hint_ = ValueHint{};
  }
  int32_t GetRootPage() const { return root_page_; }

  // Key-path moves: 20115 / 20116 without a root; 20099 / 20101 on a path without levels,
  // 20100 / 20102 on a missing level link.
  bool First(int32_t session, TVelKeyPath& path);
  bool Last(int32_t session, TVelKeyPath& path);
  bool Next(int32_t session, TVelKeyPath& path);
  bool Prior(int32_t session, TVelKeyPath& path);
  // The entry of a storage page (20117 without a root).
  bool FindPage(int32_t session, int32_t page_no, TVelKeyPath& path);
  uint16_t GetValue(int32_t session, const TVelKeyPath& path);
  void SetValue(int32_t session, const TVelKeyPath& path, uint16_t value);
  int32_t GetKey(int32_t session, const TVelKeyPath& path);

  // A page whose value may grow by amount, among the entries of the last and the first
  // leaf only (so an insert costs a bounded number of index pages); false: none, the
  // caller takes a new storage page.
  bool FindPageWithRoomFor(int32_t session, int32_t amount, int32_t& page_no);
  // Adds amount to the page's value, entering the page when it is not in the index; 20106
  // when CanAdd refuses.
  void AddToValue(int32_t session, int32_t amount, int32_t page_no);
  // Subtracts amount; the entry leaves the index when the value reaches 0. 20110 / 20111
  // for a missing root or page, 20112 for a value of 0, 20109 for an amount above the
  // value.
  void SubtractFromValue(int32_t session, int32_t amount, int32_t page_no);

  // Walks the whole tree and raises the B-tree integrity errors.
  void CheckIntegrity(int32_t session);

  TVelPageManager* PageManager() const { return page_manager_; }

 protected:
  TVelBTreeNode GetRoot(int32_t session, TVelErrorCode missing_root_code);
  TVelBTreeNode GetPage(int32_t session, int32_t page_no);
  const uint8_t* LeafEntry(int32_t session, const TVelKeyPath& path, TVelErrorCode code,
                           TVelBTreeNode& node);
  // Examines the first max(1, n - 1) entries of the leaf at path (n: the entries the path
  // recorded for it), from the path's position towards the other end; the path starts at
  // the first or the last entry.
  bool ScanLeafForRoom(int32_t session, TVelKeyPath& path, int32_t amount, int32_t& page_no,
                       bool forward);

  // Where the entry AddToValue changed last lies (leaf page and position), so that the
  // next change of the same storage page (every insert into one record page after
  // another) visits that leaf alone. Used only when the leaf read for the session is a
  // leaf not freed whose entry there still names the page; dropped by every change that
  // moves or removes entries here (a new entry, a subtraction, emptying, a new root). A
  // rollback, another session's or process's commit, a split or a merge may move the entry
  // without passing here: the check of the entry at each use is what drops it then.
  struct ValueHint {
    int32_t session = -1;
    int32_t page_no = -1;
    int32_t leaf = -1;
    int32_t position = -1;
  };
  // AddToValue through the hint; false when it does not hold (nothing changed then).
  bool AddAtHint(int32_t session, int32_t amount, int32_t page_no);

  ValueHint value_hint_;
  int32_t root_page_ = -1;
  std::unique_ptr<TVelPageKeyRef> key_ref_;
  TVelPageManager* page_manager_;
};

class TVelBTreeRecordPageIndex : public TVelBTreePageIndex {
 public:
  using TVelBTreePageIndex::TVelBTreePageIndex;

  // A page is offered while it has a free slot; the amount is not looked at.
  bool CanAdd(uint16_t current_value, int32_t /*amount*/) override {
    return current_value < RecordsPerPage;
  }

  bool FindPageWithFreeSlot(int32_t session, int32_t& page_no) {
    return FindPageWithRoomFor(session, 1, page_no);
  }
  void IncrementRecordCount(int32_t session, int32_t page_no) { AddToValue(session, 1, page_no); }
  void DecrementRecordCount(int32_t session, int32_t page_no) {
    SubtractFromValue(session, 1, page_no);
  }
  bool GetFirstPage(int32_t session, int32_t& page_no);
  bool GetLastPage(int32_t session, int32_t& page_no);
  // One step of a walk over the listing (RecordPageDirectory::StepListing): first, last, or
  // the listed page after (forward) or before a page number, found by position from the
  // page's entry while the page is listed, else by a search beyond its number. Every entry
  // the step stands on or lands on is checked against its neighbours in its leaf, and the
  // page landed on must lie beyond `from`: an entry out of order or named twice answers
  // out of order, never a page, so a walk neither loops nor reads around it.
  // 0 first, 1 last, 2 after, 3 before (the values of ListingAsk); 0 a page, 1 the end,
  // 2 out of order (those of ListingAnswer).
  int32_t StepListing(int32_t session, int32_t ask, int32_t from, int32_t& page_no);
  // The record page after / before a page of the index (20104 / 20105 when that page is
  // not in it); false at the end.
  bool GetNextPage(int32_t session, int32_t page_no, int32_t& next_page);
  bool GetPriorPage(int32_t session, int32_t page_no, int32_t& prior_page);
  // The page holding record n (counted from 0 in page order) and the record's rank on it;
  // 20113 past the last record.
  void FindPageOfRecNo(int32_t session, int32_t& page_no, int32_t& rank, int64_t n);
  // Records on the pages before page_no, plus k (20114 when the page is not in the index).
  void GetRecordsBeforePage(int32_t session, int32_t page_no, int64_t& sum, int64_t k);

  // Record slots of one record page; set by the record manager from its layout.
  int32_t RecordsPerPage = 0;
};

class TVelBTreeBlobPageIndex : public TVelBTreePageIndex {
 public:
  using TVelBTreePageIndex::TVelBTreePageIndex;

  // Room while the used bytes stay below the page's data size - 2 (and within the 16-bit
  // value).
  bool CanAdd(uint16_t current_value, int32_t amount) override;

  bool FindPageWithRoom(int32_t session, int32_t n, int32_t& page_no) {
    return FindPageWithRoomFor(session, n, page_no);
  }
  void AddUsedBytes(int32_t session, int32_t n, int32_t page_no) {
    AddToValue(session, n, page_no);
  }
  void RemoveUsedBytes(int32_t session, int32_t n, int32_t page_no) {
    SubtractFromValue(session, n, page_no);
  }
};

}  // namespace vel
