/*
 * Serves numbered pages from an inner memory store and, beyond the limit, from a temporary file
 * that is created when first needed. Both kinds share one number sequence, so IsMemoryPage can
 * tell from the number alone where a page lives. The allocation bitmap is checked before a page is
 * read, written or freed, which makes AllocatePage the necessary first call for a page.
 */
#include "engine/core/storage/temporary_page_manager.h"

#include <algorithm>

#include "engine/core/base/error_codes.h"
#include "engine/core/base/memory_manager.h"
#include "engine/core/base/scope_guard.h"
#include "engine/core/base/vel_exception.h"
#include "engine/core/base/vel_stream.h"
#include "engine/core/pages/page.h"

namespace vel {

// The cap is applied before the cast to signed. With 8 GiB free, a tenth divided by 4096 gives
// 209715 pages.
int64_t TVelTemporaryPageManager::ComputeLimit(uint64_t free_memory) {
  return static_cast<int64_t>(std::min<uint64_t>(free_memory / 10 / kPageSize, INT32_MAX));
}

// A limit of 0 sends every page to the file unless the store is memory-only.
TVelTemporaryPageManager::TVelTemporaryPageManager(bool in_memory_only, int64_t limit)
    : limit_(limit >= 0 ? std::min<int64_t>(limit, INT32_MAX)
                        : ComputeLimit(MemoryManager().GetFreeMemorySize64())),
      in_memory_only_(in_memory_only),
      memory_(std::make_unique<TVelMemoryPageManager>()) {
  SetPageSize(kPageSize, 0);
}

// Defined here because the unique_ptr needs the complete TVelFileStream to destroy it.
TVelTemporaryPageManager::~TVelTemporaryPageManager() = default;

bool TVelTemporaryPageManager::IsAllocated(int32_t page_no) const {
  return page_no >= 0 && page_no < allocated_.BitCount() && allocated_.GetBit(page_no);
}

void TVelTemporaryPageManager::CreateFile() {
  std::string name = GetTemporaryFileName();
  file_ = std::make_unique<TVelFileStream>(name, true, TVelFileStream::kCreateMode);
  // The name is kept only after the file has opened, so a failed creation leaves no name behind.
  file_name_ = std::move(name);
}

void TVelTemporaryPageManager::MarkAllocated(int32_t page_no) {
  if (page_no >= allocated_.BitCount()) {
    // Grown by half again at least: one reallocation per page would copy the map each time.
    const int64_t grown = std::max<int64_t>(
        static_cast<int64_t>(page_no) + 1,
        static_cast<int64_t>(allocated_.BitCount()) + allocated_.BitCount() / 2 + 64);
    allocated_.SetSize(static_cast<int32_t>(std::min<int64_t>(grown, INT32_MAX)));
  }
  // Handing out a page that is still allocated would give two owners the same storage.
  if (allocated_.GetBit(page_no)) Raise(kErrNotReleasedPageIsMarkAllocated);
  allocated_.SetBit(page_no, true);
  ++page_count_;
}

void TVelTemporaryPageManager::AllocatePage(TVelPage* page) {
  if (in_memory_only_ || handed_out_ < limit_) {
    memory_->AllocatePage(page);
    const int32_t page_no = page->page_no;
    {
      // If marking fails, the inner store takes its page back; otherwise it would hold a page that
      // the bitmap does not list.
      CleanupOnFailure undo([&] { memory_->FreePage(page_no); });
      // A reused number lies below handed_out_ and leaves it alone.
      if (page_no >= handed_out_) handed_out_ = page_no + 1;
      MarkAllocated(page_no);
    }
    return;
  }
  // Stops before the increment below could overflow.
  if (handed_out_ == INT32_MAX) Raise(kErrNotReleasedPageIsMarkAllocated);
  if (!file_) CreateFile();
  const int32_t page_no = handed_out_;
  MarkAllocated(page_no);
  ++handed_out_;
  const int64_t needed = static_cast<int64_t>(handed_out_) * kPageSize;
  // Growing by half again saves a resize per page: at 1000 pages the size becomes 6144000 bytes,
  // enough for 1500. It also lets a page that was allocated but not yet written be read in full.
  if (file_->GetSize() < needed) file_->SetSize(needed * 3 / 2);
  page->page_no = page_no;
  if (!page->Buffer()) page->AllocBuffer();
  page->dirty = false;
}

void TVelTemporaryPageManager::FreePage(int32_t page_no) {
  if (!IsAllocated(page_no)) return;  // a second free must not count the page twice
  allocated_.SetBit(page_no, false);
  --page_count_;
  // A file page gives up just its bit; its space in the file stays.
  if (IsMemoryPage(page_no)) memory_->FreePage(page_no);
}

void TVelTemporaryPageManager::ReadPage(TVelPage* page) {
  const int32_t page_no = page->page_no;
  if (!IsAllocated(page_no)) Raise(kErrTemporaryPageReadWhileAllocated);
  if (IsMemoryPage(page_no)) {
    memory_->ReadPage(page);
    return;
  }
  if (!file_) Raise(kErrInvalidPointerReadPage);
  // A page that borrowed a memory buffer before must not read a file page into it.
  if (!page->Buffer() || page->Buffer() == memory_->StoredBuffer(page_no)) page->AllocBuffer();
  SeekStreamChecked(*file_, kErrTemporaryPageSeekForRead,
                    static_cast<int64_t>(page_no) * kPageSize);
  ReadStreamChecked(page->Buffer(), kPageSize, *file_, kErrTemporaryPageRead);
}

void TVelTemporaryPageManager::WritePage(TVelPage* page) {
  const int32_t page_no = page->page_no;
  if (!IsAllocated(page_no)) Raise(kErrTemporaryPageWrittenWhileAllocated);
  if (IsMemoryPage(page_no)) {
    memory_->WritePage(page);
    return;
  }
  if (!file_) CreateFile();
  SeekStreamChecked(*file_, kErrTemporaryPageSeekForWrite,
                    static_cast<int64_t>(page_no) * kPageSize);
  WriteStreamChecked(page->Buffer(), kPageSize, *file_, kErrTemporaryPageWrite);
}

void TVelTemporaryPageManager::RollbackSession(int32_t session_id) { CommitSession(session_id); }

}  // namespace vel
