/*
 * Manages the memory buffer behind a page, reads and writes the little-endian fields of its
 * header, and computes the change counter and checksum that page writes use. A page either owns
 * its buffer or borrows one, and owns_buffer_ decides whether letting go also frees the memory.
 * Sizes come from the page manager, so the same code serves stores with and without a page header.
 * The header accessors do not test for a buffer, so one must be allocated, adopted or borrowed
 * first.
 */
#include "engine/core/pages/page.h"

#include <cstring>

#include "engine/core/base/coding.h"
#include "engine/core/base/compression.h"
#include "engine/core/base/error_codes.h"
#include "engine/core/base/memory_manager.h"
#include "engine/core/base/vel_exception.h"
#include "engine/core/pages/page_manager.h"

namespace vel {

namespace {

int32_t GetInt32(const uint8_t* p) { return DecodeLE<int32_t>(p); }
void PutInt32(uint8_t* p, int32_t v) { EncodeLE(p, v); }

}  // namespace

int32_t NextChangeCounter(int32_t counter) {
  // Computed in 64 bits: the freed marker 0x7FFFFFFF plus one must not overflow.
  int64_t next = static_cast<int64_t>(counter) + 1;
  // 0x7FFFFFFB gives 0x7FFFFFFC, but 0x7FFFFFFC would give 0x7FFFFFFD and so restarts at 0. The
  // second test catches counters below -1.
  if (next >= kChangeCounterWrap || next < 0) return 0;
  return static_cast<int32_t>(next);
}

// Chains one CRC over the little-endian page number, bytes 0 to 3, bytes 8 to 13 and byte 18 to
// the page end, stepping over the counter at 4 and the checksum at 14. A computed 0 is returned as
// 1.
uint32_t PlacedPageChecksum(int32_t page_no, const uint8_t* page, int32_t page_size) {
  uint8_t number[4];
  EncodeLE(number, page_no);
  uint32_t crc = CRC32C(number, 4);
  crc = CRC32C(crc, page + kPageSignatureOffset, kPageChangeCounterOffset);
  crc = CRC32C(crc, page + kPageTypeOffset, kPageChecksumOffset - kPageTypeOffset);
  crc = CRC32C(crc, page + kPageChecksumOffset + 4, page_size - kPageChecksumOffset - 4);
  return crc != 0 ? crc : 1;
}

TVelPage::TVelPage(TVelPageManager* manager) : manager_(manager) {}

TVelPage::~TVelPage() { FreeBuffer(); }

int32_t TVelPage::PageSize() const { return manager_->PageSize(); }
int32_t TVelPage::HeaderSize() const { return manager_->HeaderSize(); }
int32_t TVelPage::DataSize() const { return PageSize() - HeaderSize(); }
uint8_t* TVelPage::PageData() const { return buffer_ ? buffer_ + HeaderSize() : nullptr; }

void TVelPage::InitHeader() {
  // With a header size of 0 the buffer is all data, which these writes would overwrite.
  if (!buffer_ || HeaderSize() < kPageHeaderSize) return;
  std::memcpy(buffer_ + kPageSignatureOffset, "VELP", 4);
  PutInt32(buffer_ + kPageChangeCounterOffset, 0);
  SetPageType(ptUnknown);
  PutInt32(buffer_ + kPageNextPageOffset, -1);
  PutInt32(buffer_ + kPageChecksumOffset, 0);
  buffer_[18] = 0;
  buffer_[19] = 0;
  buffer_[kPageAlgorithmOffset] = 0;
  buffer_[21] = 0;
  PutInt32(buffer_ + kPageOwnerTableOffset, -1);
  PutInt32(buffer_ + kPageReservedIntOffset, -1);
  buffer_[30] = 0;
  // Bytes 32 to 39 are not written here; they are zero after AllocBuffer because its memory comes
  // zeroed, while any other buffer keeps what it held there.
  buffer_[31] = 0;
}

void TVelPage::AllocBuffer() {
  FreeBuffer();
  buffer_ = static_cast<uint8_t*>(MemoryManager().AllocMem(PageSize()));
  owns_buffer_ = true;
  InitHeader();
}

void TVelPage::AllocBufferForRead() {
  FreeBuffer();
  buffer_ = static_cast<uint8_t*>(MemoryManager().GetMem(PageSize()));
  owns_buffer_ = true;
}

void TVelPage::FreeBuffer() {
  if (buffer_ && owns_buffer_) {
    void* p = buffer_;
    MemoryManager().FreeAndNillMem(p);
  }
  // A borrowed buffer is only forgotten. Ownership returns to true, the state of a page without a
  // buffer.
  buffer_ = nullptr;
  owns_buffer_ = true;
}

void TVelPage::BorrowBuffer(uint8_t* buffer) {
  FreeBuffer();
  buffer_ = buffer;
  owns_buffer_ = false;
}

uint8_t* TVelPage::TakeBuffer() {
  // A borrowed buffer is dropped as well, but the caller gets nullptr and so cannot free memory
  // that belongs to someone else.
  uint8_t* taken = owns_buffer_ ? buffer_ : nullptr;
  buffer_ = nullptr;
  owns_buffer_ = true;
  return taken;
}

void TVelPage::AdoptBuffer(uint8_t* buffer) {
  FreeBuffer();
  buffer_ = buffer;
  owns_buffer_ = true;
}

void TVelPage::ReallocBuffer(int32_t new_size) {
  if (!buffer_) Raise(kErrInvalidPageBufferBuffer);
  // PageSize() stays the manager's value after growing, so this compares with the normal page
  // size, not with an earlier larger one.
  if (new_size < PageSize()) Raise(kErrInvalidPageModification);
  if (owns_buffer_) {
    void* p = buffer_;
    MemoryManager().ReallocMem(p, new_size);
    buffer_ = static_cast<uint8_t*>(p);
  } else {
    auto* copy = static_cast<uint8_t*>(MemoryManager().AllocMem(new_size));
    // Only the first PageSize() bytes are copied, and the lender's buffer is left untouched.
    std::memcpy(copy, buffer_, PageSize());
    buffer_ = copy;
    owns_buffer_ = true;
  }
}

void TVelPage::CheckChangeCounter() { manager_->CheckPageChangeCounter(this); }

int32_t TVelPage::ChangeCounter() const { return GetInt32(buffer_ + kPageChangeCounterOffset); }
void TVelPage::SetChangeCounter(int32_t value) {
  PutInt32(buffer_ + kPageChangeCounterOffset, value);
}
uint16_t TVelPage::PageType() const { return GetLE<uint16_t>(buffer_, kPageTypeOffset); }
void TVelPage::SetPageType(uint16_t type) { PutLE(buffer_, kPageTypeOffset, type); }
int32_t TVelPage::NextPage() const { return GetInt32(buffer_ + kPageNextPageOffset); }
void TVelPage::SetNextPage(int32_t page) { PutInt32(buffer_ + kPageNextPageOffset, page); }
uint32_t TVelPage::DataChecksum() const { return GetLE<uint32_t>(buffer_, kPageChecksumOffset); }
void TVelPage::SetDataChecksum(uint32_t crc) { PutLE(buffer_, kPageChecksumOffset, crc); }
uint8_t TVelPage::Algorithm() const { return buffer_[kPageAlgorithmOffset]; }
void TVelPage::SetAlgorithm(uint8_t algorithm) { buffer_[kPageAlgorithmOffset] = algorithm; }
int32_t TVelPage::OwnerTableID() const { return GetInt32(buffer_ + kPageOwnerTableOffset); }
void TVelPage::SetOwnerTableID(int32_t id) { PutInt32(buffer_ + kPageOwnerTableOffset, id); }

}  // namespace vel
