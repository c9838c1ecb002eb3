#pragma once
// TVelMemoryPageManager: the page store of a table that lives only in process memory (the
// index pages of "MEMORY" tables, and the memory part of the temporary page store).
//
// Pages are 4096 bytes without a header: all of a page is data. Page n is allocated while
// bit n of the allocation bitmap is set. Every page number ever handed out has a
// zero-filled buffer of its own in buffers_; a freed page keeps its buffer (and its bytes)
// for the next allocation, which always takes the lowest free number.
//
// Reading or allocating a page points the page object at the stored buffer itself, so a
// change to the page is in the store at once. Only a page object that took a larger buffer
// of its own is copied back by WritePage.
//
// Because every change is in the store the moment it is made, a session's page changes
// cannot be undone: RollbackSession keeps them exactly as CommitSession does. Undoing would
// free pages that the index built on them still links to.
//
// Stream form (little-endian, in this order): int32 capacity; int32 highest page number;
// int32 growth step; uint16 page size; uint16 page header size; int32 page count; the
// allocation bitmap in the stream form of TVelBitsArray; then capacity page images of page
// size bytes, page 0 first.
#include <cstdint>
#include <vector>

#include "engine/core/base/bits_array.h"
#include "engine/core/pages/page_manager.h"

namespace vel {

class TVelMemoryPageManager : public TVelPageManager {
 public:
  static constexpr int32_t kPageSize = 4096;
  static constexpr int32_t kGrowthStep = 50;

  TVelMemoryPageManager();
  ~TVelMemoryPageManager() override;

  void LoadFromStream(TVelStream* stream) override;
  void SaveToStream(TVelStream* stream) override;
  void AllocatePage(TVelPage* page) override;
  void FreePage(int32_t page_no) override;
  void ReadPage(TVelPage* page) override;
  void WritePage(TVelPage* page) override;
  void RollbackSession(int32_t session_id) override;

  bool IsAllocated(int32_t page_no) const;
  int32_t Capacity() const { return capacity_; }
  int32_t HighestPageNo() const { return highest_page_no_; }
  // The stored buffer of a page number handed out before; nullptr otherwise.
  uint8_t* StoredBuffer(int32_t page_no) const;

 private:
  void ReleaseBuffers();

  TVelBitsArray allocated_;
  int32_t capacity_ = 0;
  int32_t growth_step_ = kGrowthStep;
  int32_t highest_page_no_ = 0;
  std::vector<uint8_t*> buffers_;  // memory-manager blocks of kPageSize bytes
};

}  // namespace vel
