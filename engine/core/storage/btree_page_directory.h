/*
 * Adapts the two B-tree page indexes to the abstract directory interfaces, so record and BLOB
 * storage can track their pages without knowing the structure behind them. Calls go to the index
 * object with the session they were given, and the adapters keep no state beside it. CreateRoot
 * begins a new directory, while SetRootPage attaches to one whose root page number was saved
 * earlier through RootPage.
 */
#pragma once
// The storage page directories of a disk table on the B-tree page indexes kept in the
// database file: BTreeRecordPageDirectory over a TVelBTreeRecordPageIndex,
// BTreeBlobPageDirectory over a TVelBTreeBlobPageIndex. Each owns its index object; the
// index's root page travels in the table metadata.
#include <cstdint>

#include "engine/core/index/page_index.h"
#include "engine/core/storage/storage_page_directory.h"

namespace vel {

class TVelPageManager;

class BTreeRecordPageDirectory : public RecordPageDirectory {
 public:
  explicit BTreeRecordPageDirectory(TVelPageManager* page_manager) : index_(page_manager) {}

  void CreateRoot(int32_t session_id) override { index_.CreateRoot(session_id); }
  void SetRootPage(int32_t root_page) override { index_.SetRootPage(root_page); }
  int32_t RootPage() const override { return index_.GetRootPage(); }
  void Drop(int32_t session_id) override { index_.Drop(session_id); }
  void Empty(int32_t session_id) override { index_.Empty(session_id); }

  // Assigns a plain field of the index object. No session is passed, since this touches no stored
  // page.
  void SetRecordsPerPage(int32_t n) override { index_.RecordsPerPage = n; }
  bool FindPageWithFreeSlot(int32_t session_id, int32_t& page_no) override {
    return index_.FindPageWithFreeSlot(session_id, page_no);
  }
  void IncrementRecordCount(int32_t session_id, int32_t page_no) override {
    index_.IncrementRecordCount(session_id, page_no);
  }
  void DecrementRecordCount(int32_t session_id, int32_t page_no) override {
    index_.DecrementRecordCount(session_id, page_no);
  }
  bool GetFirstPage(int32_t session_id, int32_t& page_no) override {
    return index_.GetFirstPage(session_id, page_no);
  }
  bool GetLastPage(int32_t session_id, int32_t& page_no) override {
    return index_.GetLastPage(session_id, page_no);
  }
  bool GetNextPage(int32_t session_id, int32_t page_no, int32_t& next_page) override {
    return index_.GetNextPage(session_id, page_no, next_page);
  }
  bool GetPriorPage(int32_t session_id, int32_t page_no, int32_t& prior_page) override {
    return index_.GetPriorPage(session_id, page_no, prior_page);
  }
  // Both enums cross this call as bare int32 values, so the numbers of ListingAsk and
  // ListingAnswer must agree with the codes the index uses. Renumbering either enum would still
  // compile and change the meaning of a step.
  ListingAnswer StepListing(int32_t session_id, ListingAsk ask, int32_t from,
                            int32_t& page_no) override {
    return static_cast<ListingAnswer>(
        index_.StepListing(session_id, static_cast<int32_t>(ask), from, page_no));
  }
  // FindPage needs a key path to fill in. Here only its yes or no matters, and the path is dropped
  // on return.
  bool ListsPage(int32_t session_id, int32_t page_no) override {
    TVelKeyPath path;
    return index_.FindPage(session_id, page_no, path);
  }
  // The outputs page_no and rank stand before the input n, unlike the lookups above, where the
  // output comes last.
  void FindPageOfRecNo(int32_t session_id, int32_t& page_no, int32_t& rank, int64_t n) override {
    index_.FindPageOfRecNo(session_id, page_no, rank, n);
  }
  void GetRecordsBeforePage(int32_t session_id, int32_t page_no, int64_t& sum, int64_t k) override {
    index_.GetRecordsBeforePage(session_id, page_no, sum, k);
  }

  TVelBTreeRecordPageIndex& Index() { return index_; }

 private:
  TVelBTreeRecordPageIndex index_;
};

class BTreeBlobPageDirectory : public BlobPageDirectory {
 public:
  explicit BTreeBlobPageDirectory(TVelPageManager* page_manager) : index_(page_manager) {}

  void CreateRoot(int32_t session_id) override { index_.CreateRoot(session_id); }
  void SetRootPage(int32_t root_page) override { index_.SetRootPage(root_page); }
  int32_t RootPage() const override { return index_.GetRootPage(); }
  void Drop(int32_t session_id) override { index_.Drop(session_id); }
  void Empty(int32_t session_id) override { index_.Empty(session_id); }

  // bytes must count the whole item, header included: TVelDiskBlobManager asks for 122 bytes to
  // place a value of 100 stored bytes.
  bool FindPageWithRoom(int32_t session_id, int32_t bytes, int32_t& page_no) override {
    return index_.FindPageWithRoom(session_id, bytes, page_no);
  }
  // bytes comes before page_no and both are int32_t, so swapped arguments compile without a
  // warning. RemoveUsedBytes takes the same order.
  void AddUsedBytes(int32_t session_id, int32_t bytes, int32_t page_no) override {
    index_.AddUsedBytes(session_id, bytes, page_no);
  }
  void RemoveUsedBytes(int32_t session_id, int32_t bytes, int32_t page_no) override {
    index_.RemoveUsedBytes(session_id, bytes, page_no);
  }

  // Gives access to the concrete index for work the directory interface does not offer. The
  // reference lives no longer than this object.
  TVelBTreeBlobPageIndex& Index() { return index_; }

 private:
  TVelBTreeBlobPageIndex index_;
};

}  // namespace vel
