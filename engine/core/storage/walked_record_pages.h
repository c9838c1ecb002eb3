#pragma once
// WalkedRecordPageDirectory: a table's record pages as found by walking the database file,
// for a repair whose record page index cannot be read or does not list every record. It
// answers the reading half of the directory from a list made once (page -> records on it,
// in page order); a table read through it can be copied, never changed: every change
// raises kErrRecordPagesWalked.
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/core/storage/storage_page_directory.h"

namespace vel {

class WalkedRecordPageDirectory : public RecordPageDirectory {
 public:
  // pages: (page number, records on it), ascending by page, each with at least one record.
  // root_page: the damaged index's root, kept so the table's metadata stays as stored.
  WalkedRecordPageDirectory(std::vector<std::pair<int32_t, int32_t>> pages, int32_t root_page)
      : pages_(std::move(pages)), root_page_(root_page) {}

  void CreateRoot(int32_t session_id) override;
  void SetRootPage(int32_t root_page) override { root_page_ = root_page; }
  int32_t RootPage() const override { return root_page_; }
  void Drop(int32_t session_id) override;
  void Empty(int32_t session_id) override;

  void SetRecordsPerPage(int32_t) override {}
  bool FindPageWithFreeSlot(int32_t session_id, int32_t& page_no) override;
  void IncrementRecordCount(int32_t session_id, int32_t page_no) override;
  void DecrementRecordCount(int32_t session_id, int32_t page_no) override;
  bool GetFirstPage(int32_t session_id, int32_t& page_no) override;
  bool GetLastPage(int32_t session_id, int32_t& page_no) override;
  bool GetNextPage(int32_t session_id, int32_t page_no, int32_t& next_page) override;
  bool GetPriorPage(int32_t session_id, int32_t page_no, int32_t& prior_page) override;
  bool ListsPage(int32_t session_id, int32_t page_no) override;
  void FindPageOfRecNo(int32_t session_id, int32_t& page_no, int32_t& rank, int64_t n) override;
  void GetRecordsBeforePage(int32_t session_id, int32_t page_no, int64_t& sum,
                            int64_t k) override;

 private:
  [[noreturn]] static void RefuseChange();

  std::vector<std::pair<int32_t, int32_t>> pages_;
  int32_t root_page_;
};

}  // namespace vel
