#pragma once
// TVelPage: one page as the engine holds it in memory, and TVelPageController, the base of
// classes that interpret a page's data.
//
// A disk page is a 40-byte header followed by the data part (page size - 40 bytes); the
// temporary and memory stores use a header size of 0. Header layout (little-endian):
//   0  4  signature "VELP"            14 4  checksum (see PlacedPageChecksum)
//   4  4  change counter, int32       20 1  encryption algorithm of the stored data part
//   8  2  page type, uint16           22 4  owner table ID, int32 (-1)
//   10 4  next page, int32 (-1)       26 4  reserved int32 (-1); 30 2 reserved
//   32 4  number of the commit that wrote the page, int32 (0: none; see
//         TVelDiskPageManager)        36 4  zero
//   18, 19, 21: reserved bytes (0)
//
// Checksum: in files whose header says so (TVelDiskPageManager), PlacedPageChecksum of the
// page, plain or encrypted, so that a page read from another place, of another type or
// owner, or with another next page fails its check like damaged data does. In files of
// earlier builds: encrypted pages the CRC-32 (start 0) of the plain data part, plain pages
// the CRC-32C of the data part or 0 for none. Map pages and the pages of direct internal
// files (written in parts) carry 0 in both.
//
// Change counter: a new page starts at a random value below 0x3FFFFFFF; every write adds
// one and turns a result of 0x7FFFFFFD or more into 0, so 0x7FFFFFFD..0x7FFFFFFF are never
// written by a page write; 0x7FFFFFFF on disk marks a freed page.
#include <cstdint>
#include <utility>

#include "engine/core/pages/page_pin.h"

namespace vel {

class TVelPageManager;
class TVelSortedPageList;

enum TVelPageType : uint16_t {
  ptUnknown = 0,
  ptEmpty = 1,
  ptEAM = 2,
  ptPFS = 3,
  ptFileSystemDirectory = 4,
  ptActiveSessionList = 5,
  ptTableList = 6,
  ptTableLocks = 7,
  ptTableMetaData = 8,
  ptTableMostUpdated = 9,
  ptTableRecord = 10,
  ptTableBlob = 11,
  ptTableIndex = 12,
  // A table's second copy of its definitions (definition_copy.h).
  ptTableDefinitionCopy = 13,
};

// Pages of the direct internal files (sessions, table locks): read and written in parts
// straight in the file by every process, never encrypted.
constexpr bool IsDirectFilePageType(uint16_t type) {
  return type == ptActiveSessionList || type == ptTableLocks;
}

// Passed as the expected type to GetPage: any type is accepted.
constexpr uint16_t kAnyPageType = 255;

constexpr int32_t kPageHeaderSize = 40;
constexpr int32_t kChangeCounterWrap = 0x7FFFFFFD;
constexpr int32_t kFreedChangeCounter = 0x7FFFFFFF;
constexpr int32_t kInitialChangeCounterBound = 0x3FFFFFFF;

// Header field offsets.
constexpr int kPageSignatureOffset = 0;
constexpr int kPageChangeCounterOffset = 4;
constexpr int kPageTypeOffset = 8;
constexpr int kPageNextPageOffset = 10;
constexpr int kPageChecksumOffset = 14;
constexpr int kPageAlgorithmOffset = 20;
constexpr int kPageOwnerTableOffset = 22;
constexpr int kPageReservedIntOffset = 26;
constexpr int kPageCommitOffset = 32;

// The counter a page write stores after the given cached counter.
int32_t NextChangeCounter(int32_t counter);

// CRC-32C of the page number and the whole page (header and plain data part) except the
// change counter, which is written on its own when a page is freed, and the checksum field
// itself. Never 0, which stands for "no checksum".
uint32_t PlacedPageChecksum(int32_t page_no, const uint8_t* page, int32_t page_size);

class TVelPage {
 public:
  explicit TVelPage(TVelPageManager* manager);
  ~TVelPage();
  TVelPage(const TVelPage&) = delete;
  TVelPage& operator=(const TVelPage&) = delete;

  TVelPageManager* Manager() const { return manager_; }
  uint8_t* Buffer() const { return buffer_; }
  uint8_t* PageData() const;
  int32_t DataSize() const;
  int32_t PageSize() const;
  int32_t HeaderSize() const;

  void InitHeader();
  // Allocates a zeroed page-size buffer (freeing a previous one) and writes the header.
  void AllocBuffer();
  // A page-size buffer (freeing a previous one) left as it comes, for a read that fills it
  // whole or raises: zeroing it first would be thrown away.
  void AllocBufferForRead();
  void FreeBuffer();
  // Grows the buffer to new_size, keeping its contents (20038 without buffer, 20039 for a
  // size below the page size); a borrowed buffer is copied into one the page owns.
  void ReallocBuffer(int32_t new_size);
  // Multi-user disk databases: re-reads the page when another process rewrote it.
  void CheckChangeCounter();

  // Header fields (only meaningful with a header).
  int32_t ChangeCounter() const;
  void SetChangeCounter(int32_t value);
  uint16_t PageType() const;
  void SetPageType(uint16_t type);
  int32_t NextPage() const;
  void SetNextPage(int32_t page);
  uint32_t DataChecksum() const;
  void SetDataChecksum(uint32_t crc);
  uint8_t Algorithm() const;
  void SetAlgorithm(uint8_t algorithm);
  int32_t OwnerTableID() const;
  void SetOwnerTableID(int32_t id);

  // Lets a page work on a buffer it does not own (freed by its owner).
  void BorrowBuffer(uint8_t* buffer);
  // Hands the buffer the page owns to the caller (nullptr for none or a borrowed one); the
  // page is left without a buffer. AdoptBuffer gives the page one of at least the page size
  // (from AllocMem) to own, its content as it is.
  uint8_t* TakeBuffer();
  void AdoptBuffer(uint8_t* buffer);
  bool OwnsBuffer() const { return owns_buffer_; }

  int32_t page_no = -1;
  bool dirty = false;
  int32_t use_count = 0;
  TVelSortedPageList* list = nullptr;
  int32_t session_id = 0;
  bool loaded = false;
  bool may_encrypt = true;
  // Multi-user disk files: the page manager's validation epoch in which the content was
  // last read or checked against the file (0: never).
  uint32_t validated_epoch = 0;
  // The page manager's pin clock at the page's last pin (a rollback drops the clean pages its
  // session pinned since it last committed or rolled back).
  uint64_t pin_stamp = 0;
  // A session's dirty page whose data may go to the session's spill file: its place there
  // (-1: none yet), and its mark in the session's spill queue (0: not queued, 1: queued,
  // 2: queued and released again since, so it gets a second chance).
  int64_t spill_offset = -1;
  uint8_t spill_mark = 0;

 private:
  TVelPageManager* manager_;
  uint8_t* buffer_ = nullptr;
  bool owns_buffer_ = true;
};

// Base of classes that interpret one page (B-tree nodes and others); forwards to the page.
// It works on a page pinned by someone else, or holds the pin itself (HoldPage), released
// with the controller.
class TVelPageController {
 public:
  explicit TVelPageController(TVelPage* page = nullptr) : page_(page) {}
  virtual ~TVelPageController() = default;

  TVelPage* Page() const { return page_; }
  void HoldPage(TVelPagePin pin) {
    pin_ = std::move(pin);
    page_ = pin_.get();
  }
  int32_t PageNo() const { return page_->page_no; }
  void SetPageNo(int32_t page_no) { page_->page_no = page_no; }
  int32_t PageSize() const { return page_->PageSize(); }
  uint8_t* PageData() const { return page_->PageData(); }
  int32_t DataSize() const { return page_->DataSize(); }
  void SetDirty(bool dirty) { page_->dirty = dirty; }
  void ReallocBuffer(int32_t new_size) { page_->ReallocBuffer(new_size); }

 protected:
  TVelPage* page_;
  TVelPagePin pin_;
};

}  // namespace vel
