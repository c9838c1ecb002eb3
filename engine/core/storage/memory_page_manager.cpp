/*
 * Hands out, reads, writes and streams fixed-size pages kept in process memory. The bitmap decides
 * which page numbers are in use, while the buffer list keeps the bytes and outlives a page's
 * release, so the two are checked separately. Allocation looks for a clear bit first and enlarges
 * the capacity when there is none; reads and writes refuse a number whose bit is clear. Loading
 * builds a complete replacement from the stream before the current content is given up.
 */
#include "engine/core/storage/memory_page_manager.h"

#include <algorithm>
#include <cstring>

#include "engine/core/base/error_codes.h"
#include "engine/core/base/memory_manager.h"
#include "engine/core/base/scope_guard.h"
#include "engine/core/base/vel_exception.h"
#include "engine/core/base/vel_stream.h"
#include "engine/core/pages/page.h"

namespace vel {

TVelMemoryPageManager::TVelMemoryPageManager() { SetPageSize(kPageSize, 0); }

TVelMemoryPageManager::~TVelMemoryPageManager() {
  // The base destructor still deletes cached page objects; they only borrow these buffers
  // and never touch them when deleted.
  ReleaseBuffers();
}

void TVelMemoryPageManager::ReleaseBuffers() {
  for (uint8_t*& buffer : buffers_) {
    void* block = buffer;
    // The block is freed through a void* copy, so the entry itself still holds the old address
    // until the next line clears it.
    if (block) MemoryManager().FreeAndNillMem(block);
    buffer = nullptr;
  }
  buffers_.clear();
}

bool TVelMemoryPageManager::IsAllocated(int32_t page_no) const {
  return page_no >= 0 && page_no < allocated_.BitCount() && allocated_.GetBit(page_no);
}

// Looks at the buffer list and not at the bitmap, so a freed page still answers with its buffer.
uint8_t* TVelMemoryPageManager::StoredBuffer(int32_t page_no) const {
  if (page_no < 0 || page_no >= static_cast<int32_t>(buffers_.size())) return nullptr;
  return buffers_[page_no];
}

void TVelMemoryPageManager::AllocatePage(TVelPage* page) {
  int32_t page_no = -1;
  // The bit-by-bit search only runs when a freed page is waiting.
  if (allocated_.SetBitCount() < allocated_.BitCount() && allocated_.FindFirst(false, page_no)) {
  } else {
    // highest_page_no_ is 0 both for an empty store and when page 0 is the highest, so capacity_
    // tells them apart. With 50 of 50 pages in use the highest is 49, page 50 reaches the
    // capacity, and a growth step of 50 makes it 100.
    page_no = capacity_ != 0 ? highest_page_no_ + 1 : 0;
    if (page_no >= capacity_) {
      if (capacity_ > INT32_MAX - growth_step_) Raise(kErrNotReleasedPageIsMarkAllocated);
      capacity_ += growth_step_;
      allocated_.SetSize(capacity_);
    }
  }
  // Handing out a number already in use would make two pages share one buffer. This can arise when
  // all bits are set but highest_page_no_ is below capacity_ - 1, a combination the checks in
  // LoadFromStream let through.
  if (allocated_.GetBit(page_no)) Raise(kErrNotReleasedPageIsMarkAllocated);
  if (page_no >= static_cast<int32_t>(buffers_.size())) {
    const size_t old_length = buffers_.size();
    // Buffers are made in batches of at least 50, and more when page_no lies further out, so the
    // list can be longer or shorter than the capacity.
    const size_t new_length =
        std::max<size_t>(static_cast<size_t>(page_no) + 1, old_length + kGrowthStep);
    buffers_.resize(new_length, nullptr);
    for (size_t i = old_length; i < new_length; ++i) {
      buffers_[i] = static_cast<uint8_t*>(MemoryManager().AllocMem(kPageSize));
    }
  }
  allocated_.SetBit(page_no, true);
  ++page_count_;
  highest_page_no_ = std::max(highest_page_no_, page_no);
  page->page_no = page_no;
  page->BorrowBuffer(buffers_[page_no]);
  page->dirty = false;
}

void TVelMemoryPageManager::FreePage(int32_t page_no) {
  // Freeing a page twice would count it twice; the second free finds nothing to do.
  if (!IsAllocated(page_no)) return;
  // highest_page_no_ stays as it is even when the top page is freed; the number comes back through
  // the search for a clear bit.
  allocated_.SetBit(page_no, false);
  --page_count_;
}

void TVelMemoryPageManager::ReadPage(TVelPage* page) {
  if (!IsAllocated(page->page_no)) Raise(kErrNotReleasedPageIsReadPage);
  page->BorrowBuffer(buffers_[page->page_no]);
}

void TVelMemoryPageManager::WritePage(TVelPage* page) {
  if (!IsAllocated(page->page_no)) Raise(kErrNotReleasedPageIsWritePage);
  uint8_t* stored = buffers_[page->page_no];
  // A page that borrowed the stored buffer needs no copy, and memcpy must not be given the same
  // block as source and target.
  if (page->Buffer() && page->Buffer() != stored) std::memcpy(stored, page->Buffer(), kPageSize);
}

void TVelMemoryPageManager::RollbackSession(int32_t session_id) { CommitSession(session_id); }

void TVelMemoryPageManager::SaveToStream(TVelStream* stream) {
  const uint16_t page_size = static_cast<uint16_t>(page_size_);
  const uint16_t header_size = static_cast<uint16_t>(header_size_);
  WriteStreamChecked(&capacity_, 4, *stream, kErrMemoryPagesCapacityWrite);
  WriteStreamChecked(&highest_page_no_, 4, *stream, kErrMemoryPagesHighestWrite);
  WriteStreamChecked(&growth_step_, 4, *stream, kErrMemoryPagesGrowthWrite);
  WriteStreamChecked(&page_size, 2, *stream, kErrMemoryPagesPageSizeWrite);
  WriteStreamChecked(&header_size, 2, *stream, kErrMemoryPagesHeaderSizeWrite);
  WriteStreamChecked(&page_count_, 4, *stream, kErrMemoryPagesCountWrite);
  allocated_.SaveToStream(*stream);
  static const uint8_t kZeroPage[kPageSize] = {};
  // Freed pages are written too, because the reader takes the number of images from the capacity:
  // 50 pages make 204800 bytes.
  for (int32_t n = 0; n < capacity_; ++n) {
    // A page number inside the capacity that was never handed out has no buffer yet; it
    // is stored as zeros, which is what its buffer will hold once made.
    const uint8_t* image = n < static_cast<int32_t>(buffers_.size()) ? buffers_[n] : kZeroPage;
    WriteStreamChecked(image, kPageSize, *stream, kErrMemoryPagesPageWrite);
  }
}

void TVelMemoryPageManager::LoadFromStream(TVelStream* stream) {
  // Everything is read into locals first, so a short or inconsistent stream raises while the store
  // still has its former content.
  int32_t capacity = 0, highest = 0, growth = 0, page_count = 0;
  uint16_t page_size = 0, header_size = 0;
  ReadStreamChecked(&capacity, 4, *stream, kErrMemoryPagesCapacityRead);
  ReadStreamChecked(&highest, 4, *stream, kErrMemoryPagesHighestRead);
  ReadStreamChecked(&growth, 4, *stream, kErrMemoryPagesGrowthRead);
  ReadStreamChecked(&page_size, 2, *stream, kErrMemoryPagesPageSizeRead);
  ReadStreamChecked(&header_size, 2, *stream, kErrMemoryPagesHeaderSizeRead);
  ReadStreamChecked(&page_count, 4, *stream, kErrMemoryPagesCountRead);
  // A damaged stream must not size allocations or index the buffers.
  if (capacity < 0 || growth <= 0 || page_size != kPageSize || header_size != 0 || highest < 0 ||
      (capacity > 0 && highest >= capacity) || page_count < 0 || page_count > capacity) {
    Raise(kErrCannotReadFromStreamLoadFromStream);
  }
  TVelBitsArray bits;
  bits.LoadFromStream(*stream);
  // The buffer list will have exactly capacity entries; a longer bitmap would let IsAllocated
  // accept numbers beyond its end.
  if (bits.BitCount() != capacity || bits.SetBitCount() != page_count) {
    Raise(kErrCannotReadFromStreamLoadFromStream);
  }
  std::vector<uint8_t*> buffers(static_cast<size_t>(capacity), nullptr);
  {
    CleanupOnFailure undo([&] {
      for (uint8_t* b : buffers) {
        void* block = b;
        if (block) MemoryManager().FreeAndNillMem(block);
      }
    });
    for (int32_t n = 0; n < capacity; ++n) {
      // Memory that is not cleared will do here, since the read fills the whole page. Blocks are
      // made one by one, so a stream that ends early fails before the rest are allocated, and the
      // guard frees those already made.
      buffers[n] = static_cast<uint8_t*>(MemoryManager().GetMem(kPageSize));
      ReadStreamChecked(buffers[n], kPageSize, *stream, kErrMemoryPagesPageRead);
    }
  }
  // Page objects that borrowed one of these buffers must go through ReadPage again before their
  // bytes are used.
  ReleaseBuffers();
  buffers_ = std::move(buffers);
  // The loop below only sets bits, so the bitmap has to start without those of the former content.
  allocated_.SetSize(0);
  allocated_.SetSize(capacity);
  for (int32_t n = 0; n < capacity; ++n) {
    if (bits.GetBit(n)) allocated_.SetBit(n, true);
  }
  capacity_ = capacity;
  highest_page_no_ = highest;
  growth_step_ = growth;
  page_count_ = page_count;
}

}  // namespace vel
