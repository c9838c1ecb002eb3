#pragma once
// TVelTemporaryPageManager: the page store of a "TEMP" table's indexes and of every disk
// table's temporary indexes.
//
// Pages are 4096 bytes without a header. Page n is allocated while bit n of the allocation
// bitmap is set. Page n is a memory page when the store is memory-only or n is below the
// in-memory page limit (a tenth of the free memory in pages, computed in 64 bits when the
// store is made); memory pages live in an inner TVelMemoryPageManager, which changes them in
// place. Other pages are file pages at byte offset n * 4096 of a delete-on-close temporary
// file, written on commit; their numbers are never reused.
//
// handed_out is one more than the highest page number used so far. Freed memory page
// numbers are reused while handed_out is below the limit.
//
// Memory pages cannot be rolled back (their changes are in the store at once), so
// RollbackSession keeps a session's changes as CommitSession does: a half-undone index
// would link to pages handed out again.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/base/bits_array.h"
#include "engine/core/pages/page_manager.h"
#include "engine/core/storage/memory_page_manager.h"

namespace vel {

class TVelFileStream;

class TVelTemporaryPageManager : public TVelPageManager {
 public:
  static constexpr int32_t kPageSize = 4096;

  // limit < 0: computed from the free memory.
  explicit TVelTemporaryPageManager(bool in_memory_only, int64_t limit = -1);
  ~TVelTemporaryPageManager() override;

  // Free memory / 10 / 4096 in 64 bits, capped at INT32_MAX pages.
  static int64_t ComputeLimit(uint64_t free_memory);

  void AllocatePage(TVelPage* page) override;
  void FreePage(int32_t page_no) override;
  void ReadPage(TVelPage* page) override;
  void WritePage(TVelPage* page) override;
  void RollbackSession(int32_t session_id) override;

  bool IsAllocated(int32_t page_no) const;
  bool IsMemoryPage(int32_t page_no) const { return in_memory_only_ || page_no < limit_; }
  int32_t HandedOut() const { return handed_out_; }
  int64_t Limit() const { return limit_; }
  bool HasFile() const { return file_ != nullptr; }
  const std::string& FileName() const { return file_name_; }

 private:
  void MarkAllocated(int32_t page_no);
  void CreateFile();

  TVelBitsArray allocated_;
  int32_t handed_out_ = 0;
  int64_t limit_;
  bool in_memory_only_;
  std::unique_ptr<TVelMemoryPageManager> memory_;
  std::unique_ptr<TVelFileStream> file_;
  std::string file_name_;
};

}  // namespace vel
