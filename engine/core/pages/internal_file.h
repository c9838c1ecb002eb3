#pragma once
// Internal files: the catalogs and small per-table files that live inside the database as
// chains of pages of one page type, found through the number of their first page.
//
// Let D be a page's data size (page size - 40). Pages are linked through the next-page
// field of the page header (-1 ends the chain); every page carries the file's page type.
// The first 10 bytes of the first page's data part are the file header:
//   0 1 header length (10)
//   1 4 stored size, int32: content bytes after the header (compressed size of a compressed
//       transacted file; the fixed size of a direct file)
//   5 4 uncompressed size, int32 (0 in a direct file)
//   9 1 compression algorithm (0 = none; 0 in a direct file)
// Content byte i lies at data offset 10 + i counted across the chain, so a file of stored
// size s has ceil((s + 10) / D) pages, at least one.
//
// Direct-file positions (lock bytes, positioned reads and writes): position a lies on page
// index ceil((a + 10) / D) - 1 at data offset (a + 10) mod D. When a + 10 is a multiple of D
// that is data offset 0 of the page before the one the placement above gives. Every process
// sharing the file computes lock places this way, so the rule must not change.
#include <cstdint>
#include <vector>

#include "engine/core/pages/page.h"

namespace vel {

class TVelPageManager;
class TVelDiskPageManager;

constexpr int32_t kInternalFileHeaderSize = 10;

// Pages a file of the given stored size occupies for data size D.
int32_t InternalFilePageCount(int32_t stored_size, int32_t data_size);

// Where a direct-file position lies: page index in the chain and data offset in that page.
struct TVelDirectFilePlace {
  int32_t page_index;
  int32_t data_offset;
};
TVelDirectFilePlace DirectFilePlace(int32_t position, int32_t data_size);

// A file whose pages go through the page manager's session lists: its changes reach the
// database file when the session commits and vanish on rollback. Written and read whole,
// optionally compressed. The page manager is borrowed and must outlive the object.
class TVelInternalDBTransactedAccessFile {
 public:
  TVelInternalDBTransactedAccessFile(TVelPageManager* page_manager, uint16_t page_type);

  void CreateFile(int32_t session_id);
  void Open(int32_t start_page);
  // Frees the chain from start_page (-1: the file's own start page) for the session.
  void DeleteFile(int32_t session_id, int32_t start_page = -1);
  void SetSize(int32_t session_id, int32_t stored_size, uint8_t algorithm,
               int32_t uncompressed_size);
  void GetSize(int32_t session_id, int32_t& stored_size, uint8_t& algorithm,
               int32_t& uncompressed_size);
  int32_t GetUncompressedSize(int32_t session_id);
  // Reads the first count bytes of the (uncompressed) content.
  void ReadFile(int32_t session_id, void* buffer, int32_t count);
  // Replaces the content by size bytes, compressed with algorithm/mode when algorithm != 0.
  void WriteFile(int32_t session_id, const void* buffer, uint8_t compression_mode,
                 uint8_t algorithm, int32_t size);

  int32_t StartPage() const { return start_page_; }
  bool IsOpen() const { return start_page_ != -1; }

 private:
  // The stored bytes of a compressed file (its chain checked to hold them first).
  std::vector<uint8_t> ReadStored(int32_t session_id, int32_t stored_size);
  // Copies wanted bytes of the content from the chain (30388 when it ends first; the sizes
  // are for the message).
  void ReadChain(int32_t session_id, uint8_t* target, int32_t wanted, int32_t stored_size,
                 int32_t count);
  void CheckOpen(const char* operation) const;

  TVelPageManager* page_manager_;
  int32_t start_page_ = -1;
  uint16_t page_type_;
};

// A fixed-size file read and written straight in the database file, past the page cache
// and without encryption; its bytes serve as lock bytes shared by all processes. Its pages
// are made and freed under the system session (-2) and reach the file when that session
// commits. The first byte of the first page (its header's first signature byte) is the lock
// of the whole file.
class TVelInternalDBDirectAccessFile {
 public:
  TVelInternalDBDirectAccessFile(TVelDiskPageManager* page_manager, uint16_t page_type);

  void CreateFile(int32_t size);
  void Open(int32_t start_page);
  void DeleteFile(int32_t start_page = -1);
  // The stored size, read from the file.
  int32_t GetSize();

  void DirectReadBuffer(void* buffer, int32_t count, int32_t position);
  void DirectWriteBuffer(const void* buffer, int32_t count, int32_t position);

  bool LockFile();
  bool UnlockFile();
  bool LockByte(int32_t position);
  bool UnlockByte(int32_t position);
  bool IsByteLocked(int32_t position);
  bool IsRegionLocked(int32_t position, int32_t count);

  int32_t StartPage() const { return start_page_; }
  bool IsOpen() const { return start_page_ != -1; }
  // The content size this object works with (after Open: see Open).
  int32_t Size() const { return size_; }
  const std::vector<int32_t>& PageNumbers() const { return page_numbers_; }

 private:
  void CheckOpen(const char* operation) const;
  // Page number and in-page offset of a position.
  void Seek(int32_t position, int32_t& page_no, int32_t& in_page_offset) const;
  // Reads the page's header from the file and checks its type; returns its next page.
  int32_t ReadNextPage(int32_t page_no, bool skip_first_byte);
  void Transfer(void* read_into, const void* write_from, int32_t count, int32_t position);

  TVelDiskPageManager* page_manager_;
  int32_t start_page_ = -1;
  uint16_t page_type_;
  int32_t size_ = 0;
  std::vector<int32_t> page_numbers_;
};

}  // namespace vel
