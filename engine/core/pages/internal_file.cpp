/*
 * Stores byte streams inside a paged database file as chains of pages: each page links to the
 * next, and the first page's data begins with a small header holding sizes and a compression
 * algorithm. The transacted class works on pinned pages through the page manager under a session,
 * compresses on request and resizes its chain on each write. The direct class lays its chain out
 * once, plain and of fixed size, then reads, writes and locks byte ranges straight in the file, so
 * it keeps a list of page numbers to turn positions into places. Both take start_page_ == -1 as
 * closed, so CreateFile or Open has to come before reading, writing, sizing or locking. The free
 * functions that count pages and place positions hold the arithmetic on which the stored layout
 * and the lock places depend.
 */
#include "engine/core/pages/internal_file.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "engine/core/base/coding.h"
#include "engine/core/base/compression.h"
#include "engine/core/base/error_codes.h"
#include "engine/core/base/scope_guard.h"
#include "engine/core/base/vel_exception.h"
#include "engine/core/pages/disk_page_manager.h"
#include "engine/core/pages/page_manager.h"

namespace vel {

namespace {

// Fixed layout, little endian: header size in byte 0, stored size in bytes 1 to 4, uncompressed
// size in 5 to 8, algorithm in 9 (0 = plain). The readers below use these offsets directly and do
// not consult byte 0, so moving a field breaks existing files.
void WriteFileHeader(uint8_t* data, int32_t stored_size, int32_t uncompressed_size,
                     uint8_t algorithm) {
  data[0] = kInternalFileHeaderSize;
  PutLE(data, 1, stored_size);
  PutLE(data, 5, uncompressed_size);
  data[9] = algorithm;
}

// Stops a walk over a damaged chain that links back into itself, which would otherwise
// free the same pages again and again without end.
class ChainGuard {
 public:
  // Must run before the page is freed or followed: the second visit to a number raises, so no page
  // is freed twice in one walk. Pages handled before the loop is noticed stay handled.
  void Visit(int32_t page_no) {
    if (!seen_.insert(page_no).second) {
      RaiseFmt(kErrInternalFileChainLoops, {page_no});
    }
  }

 private:
  std::unordered_set<int32_t> seen_;
};

// Whether the chain from start_page has the pages a file of the stored size needs. A damaged
// header can claim up to 2 GB, and callers size their buffers by it; the walk stops once the
// size is covered, so a sound file costs only the pages its read visits anyway. A chain that
// links back into itself holds only its distinct pages.
bool ChainHolds(TVelPageManager* manager, int32_t session_id, int32_t start_page,
                uint16_t page_type, int32_t stored_size) {
  // A negative stored size counts as an empty file here and asks for one page, so callers that
  // care about the sign test it themselves.
  const int32_t needed = InternalFilePageCount(stored_size, manager->DataSize());
  std::unordered_set<int32_t> seen;
  int32_t page_no = start_page;
  for (int32_t i = 0; i < needed; ++i) {
    if (page_no == -1 || !seen.insert(page_no).second) return false;
    TVelPagePin page = manager->GetPage(session_id, page_no, page_type);
    page_no = page->NextPage();
  }
  return true;
}

}  // namespace

// Rounds header plus content up to whole pages. With 4056 data bytes per page and a 10 byte
// header, 4046 bytes give (4056 + 4055) / 4056 = 1 page and 4047 bytes give 2. The sum is 64-bit
// because a size near 2^31 would overflow once the header is added.
int32_t InternalFilePageCount(int32_t stored_size, int32_t data_size) {
  const int64_t bytes = static_cast<int64_t>(std::max(stored_size, 0)) + kInternalFileHeaderSize;
  return static_cast<int32_t>(std::max<int64_t>(1, (bytes + data_size - 1) / data_size));
}

// The position rule. The index is rounded up less one, so a position falling exactly on a page
// boundary stays on the page before, at data offset 0. With 4056 data bytes and a 10 byte header:
// position 4045 is page 0 offset 4055, 4046 is page 0 offset 0, and 4047 is page 1 offset 1. Every
// position still has a place of its own. Byte locks are taken at these places, so processes
// sharing a file must agree on the rule.
TVelDirectFilePlace DirectFilePlace(int32_t position, int32_t data_size) {
  const int64_t a = static_cast<int64_t>(position) + kInternalFileHeaderSize;
  return {static_cast<int32_t>((a + data_size - 1) / data_size - 1),
          static_cast<int32_t>(a % data_size)};
}

// ---------------------------------------------------------------------------------------
// Transacted file

TVelInternalDBTransactedAccessFile::TVelInternalDBTransactedAccessFile(
    TVelPageManager* page_manager, uint16_t page_type)
    : page_manager_(page_manager), page_type_(page_type) {}

void TVelInternalDBTransactedAccessFile::CheckOpen(const char* operation) const {
  if (start_page_ == -1) {
    RaiseFmt(kErrInternalFileClosed, {operation});
  }
}

// Makes an empty plain file of one page; WriteFile and SetSize extend the chain later. An object
// already holding a file raises, so its start page is not lost by overwriting it.
void TVelInternalDBTransactedAccessFile::CreateFile(int32_t session_id) {
  if (start_page_ != -1) {
    RaiseFmt(kErrInternalFileExists, {start_page_});
  }
  TVelPagePin page = page_manager_->AddNewPage(session_id, page_type_);
  WriteFileHeader(page->PageData(), 0, 0, 0);
  page->dirty = true;
  start_page_ = page->page_no;
}

// Only notes the page number and reads nothing, so a wrong or damaged start page shows up at the
// first call that fetches it.
void TVelInternalDBTransactedAccessFile::Open(int32_t start_page) { start_page_ = start_page; }

// Passing -1 deletes the file this object has open; another number deletes that chain without
// opening it. Either way the object ends closed, and with nothing open and -1 passed the loop does
// not run.
void TVelInternalDBTransactedAccessFile::DeleteFile(int32_t session_id, int32_t start_page) {
  int32_t page_no = start_page == -1 ? start_page_ : start_page;
  ChainGuard guard;
  while (page_no != -1) {
    guard.Visit(page_no);
    int32_t next;
    {
      TVelPagePin page = page_manager_->GetPage(session_id, page_no, page_type_);
      // The link is taken while the page is pinned, and the pin ends with this block, before the
      // page is marked freed.
      next = page->NextPage();
    }
    page_manager_->MarkPageFreed(session_id, page_no);
    page_no = next;
  }
  start_page_ = -1;
}

// Fits the chain to stored_size and then records the sizes; content is not touched, so WriteFile
// calls this before copying. With 4056 data bytes and a 10 byte header, going from 100 to 9000
// stored bytes takes the chain from 1 page to 3.
void TVelInternalDBTransactedAccessFile::SetSize(int32_t session_id, int32_t stored_size,
                                                 uint8_t algorithm, int32_t uncompressed_size) {
  CheckOpen("SetSize");
  const int32_t d_size = page_manager_->DataSize();
  TVelPagePin first = page_manager_->GetPage(session_id, start_page_, page_type_);
  // The present length comes from the size in the header, not from walking the chain, so header
  // and chain have to be kept in step.
  const int32_t current = InternalFilePageCount(GetLE<int32_t>(first->PageData(), 1), d_size);
  const int32_t wanted = InternalFilePageCount(stored_size, d_size);
  if (wanted > current) {
    // Walk to the last page, then append.
    TVelPagePin last;
    // tail is a bare pointer kept alive by a pin, first or last. It must be set again each time
    // last takes another page, since that lets go of the page it held.
    TVelPage* tail = first.get();
    for (int32_t i = 1; i < current; ++i) {
      int32_t next = tail->NextPage();
      last = page_manager_->GetPage(session_id, next, page_type_);
      tail = last.get();
    }
    for (int32_t i = current; i < wanted; ++i) {
      TVelPagePin fresh = page_manager_->AddNewPage(session_id, page_type_);
      // The old tail gets its link and dirty mark before last is overwritten below, while it is
      // still pinned.
      tail->SetNextPage(fresh->page_no);
      tail->dirty = true;
      last = std::move(fresh);
      tail = last.get();
    }
  } else if (wanted < current) {
    TVelPagePin cut;
    TVelPage* new_last = first.get();
    // The pages kept count as seen: a damaged chain that links back to one of them must
    // not free it.
    ChainGuard guard;
    guard.Visit(new_last->page_no);
    for (int32_t i = 1; i < wanted; ++i) {
      int32_t next = new_last->NextPage();
      guard.Visit(next);
      cut = page_manager_->GetPage(session_id, next, page_type_);
      new_last = cut.get();
    }
    // The rest of the chain is reachable only through this link, so it is read before the new last
    // page is ended with -1.
    int32_t page_no = new_last->NextPage();
    new_last->SetNextPage(-1);
    new_last->dirty = true;
    while (page_no != -1) {
      guard.Visit(page_no);
      int32_t next;
      {
        TVelPagePin gone = page_manager_->GetPage(session_id, page_no, page_type_);
        next = gone->NextPage();
      }
      page_manager_->MarkPageFreed(session_id, page_no);
      page_no = next;
    }
  }
  // Also done when the page count stays the same, as the sizes or the algorithm may still have
  // changed. The pin on the first page has been held since the start for this.
  WriteFileHeader(first->PageData(), stored_size, uncompressed_size, algorithm);
  first->dirty = true;
}

void TVelInternalDBTransactedAccessFile::GetSize(int32_t session_id, int32_t& stored_size,
                                                 uint8_t& algorithm, int32_t& uncompressed_size) {
  CheckOpen("GetSize");
  TVelPagePin first = page_manager_->GetPage(session_id, start_page_, page_type_);
  const uint8_t* data = first->PageData();
  stored_size = GetLE<int32_t>(data, 1);
  uncompressed_size = GetLE<int32_t>(data, 5);
  algorithm = data[9];
}

// Returns a size a caller can allocate by, which for a compressed file costs reading and
// decompressing all of it. GetSize is the cheap way, but it hands out the header's values
// unchecked.
int32_t TVelInternalDBTransactedAccessFile::GetUncompressedSize(int32_t session_id) {
  int32_t stored = 0, uncompressed = 0;
  uint8_t algorithm = 0;
  GetSize(session_id, stored, algorithm, uncompressed);
  // Callers size their buffers by it; only a damaged file holds a negative size or one its
  // pages cannot hold (a plain file stores its content as it is).
  if (uncompressed < 0 || !ChainHolds(page_manager_, session_id, start_page_, page_type_,
                                      algorithm == 0 ? uncompressed : stored)) {
    RaiseFmt(kErrCannotReadInternalFile, {uncompressed, 0});
  }
  // A compressed size is only a claim: the content is decompressed (its output growing with
  // what the stream gives, up to the claim) before anyone allocates by it.
  if (algorithm != 0 && uncompressed > 0) {
    TVelHeapBuffer plain;
    int32_t plain_size = uncompressed;
    const std::vector<uint8_t> packed = ReadStored(session_id, stored);
    // plain_size goes in as the claimed size and comes back as what the stream gave. Both have to
    // match exactly here, while ReadFile accepts any output that covers the requested count.
    if (!DecompressBuffer(algorithm, packed.data(), stored, plain, plain_size) ||
        plain_size != uncompressed) {
      RaiseFmt(kErrStoredSizeDoesNot, {uncompressed});
    }
  }
  return uncompressed;
}

// Allocates stored_size bytes at once, so the caller first makes sure with ChainHolds that the
// pages for it exist.
std::vector<uint8_t> TVelInternalDBTransactedAccessFile::ReadStored(int32_t session_id,
                                                                    int32_t stored_size) {
  if (stored_size <= 0) Raise(kErrTableFileDecompressionError);
  std::vector<uint8_t> packed(static_cast<size_t>(stored_size));
  ReadChain(session_id, packed.data(), stored_size, stored_size, 0);
  return packed;
}

// Copies the first wanted bytes of the stored content, compressed or not, into target. stored_size
// and count serve only the error message. If the chain ends early it raises, with target already
// partly filled.
void TVelInternalDBTransactedAccessFile::ReadChain(int32_t session_id, uint8_t* target,
                                                   int32_t wanted, int32_t stored_size,
                                                   int32_t count) {
  const int32_t d_size = page_manager_->DataSize();
  int32_t page_no = start_page_;
  int32_t offset = kInternalFileHeaderSize;
  int32_t done = 0;
  while (done < wanted && page_no != -1) {
    TVelPagePin page = page_manager_->GetPage(session_id, page_no, page_type_);
    // Only the first page loses room to the file header. With 4056 data bytes and a 10 byte
    // header, 5000 bytes are copied as 4046 and then 954.
    const int32_t chunk = std::min(wanted - done, d_size - offset);
    std::memcpy(target + done, page->PageData() + offset, chunk);
    done += chunk;
    offset = 0;
    page_no = page->NextPage();
  }
  if (done < wanted) {
    RaiseFmt(kErrCannotReadBytesFrom,
             {wanted, stored_size, done, count});
  }
}

// Replaces the whole content. Compression runs before SetSize, so a failure there leaves the old
// file as it was; from SetSize on, pages are changed in place under the session.
void TVelInternalDBTransactedAccessFile::WriteFile(int32_t session_id, const void* buffer,
                                                   uint8_t compression_mode, uint8_t algorithm,
                                                   int32_t size) {
  CheckOpen("WriteFile");
  const uint8_t* stored = static_cast<const uint8_t*>(buffer);
  int32_t stored_size = size;
  TVelHeapBuffer compressed;
  // Compressing nothing fails; an empty content is stored as it is.
  if (size == 0) algorithm = 0;
  if (algorithm != 0) {
    if (!CompressBuffer(algorithm, compression_mode, buffer, size, compressed, stored_size)) {
      Raise(kErrTableFileCompressionError);
    }
    stored = compressed.get();
  }
  SetSize(session_id, stored_size, algorithm, size);
  const int32_t d_size = page_manager_->DataSize();
  int32_t page_no = start_page_;
  int32_t offset = kInternalFileHeaderSize;
  int32_t done = 0;
  while (done < stored_size) {
    TVelPagePin page = page_manager_->GetPage(session_id, page_no, page_type_);
    const int32_t chunk = std::min(stored_size - done, d_size - offset);
    std::memcpy(page->PageData() + offset, stored + done, chunk);
    page->dirty = true;
    done += chunk;
    offset = 0;
    page_no = page->NextPage();
    // SetSize has just fitted the chain by the header's count, so running out here means the chain
    // was shorter than its header said.
    if (done < stored_size && page_no == -1) {
      Raise(kErrInternalFileChainShort);
    }
  }
}

// Reads the first count bytes. A plain file is copied straight into buffer and only as far as
// needed; a compressed one is read and decompressed whole, even for a short prefix, and buffer is
// filled only once that has succeeded.
void TVelInternalDBTransactedAccessFile::ReadFile(int32_t session_id, void* buffer, int32_t count) {
  CheckOpen("ReadFile");
  int32_t stored_size = 0, uncompressed_size = 0;
  uint8_t algorithm = 0;
  GetSize(session_id, stored_size, algorithm, uncompressed_size);
  if (count < 0 || uncompressed_size < count) {
    RaiseFmt(kErrCannotReadInternalFile,
             {uncompressed_size, count});
  }
  const bool compressed = algorithm != 0;
  std::vector<uint8_t> scratch;
  uint8_t* target = static_cast<uint8_t*>(buffer);
  int32_t wanted = count;
  if (compressed) {
    if (stored_size < 0)
      Raise(kErrTableFileDecompressionError);
    // Comes before the resize below, so a damaged size cannot cause a huge allocation.
    if (!ChainHolds(page_manager_, session_id, start_page_, page_type_, stored_size)) {
      RaiseFmt(kErrCannotReadBytesFrom,
               {stored_size, stored_size, 0, count});
    }
    scratch.resize(static_cast<size_t>(std::max(stored_size, 1)));
    target = scratch.data();
    wanted = stored_size;
  }
  ReadChain(session_id, target, wanted, stored_size, count);
  if (compressed) {
    TVelHeapBuffer plain;
    int32_t plain_size = uncompressed_size;
    if (!DecompressBuffer(algorithm, scratch.data(), stored_size, plain, plain_size) ||
        plain_size < count) {
      Raise(kErrTableFileDecompressionError);
    }
    // memcpy may not be given null pointers even for 0 bytes, hence the test.
    if (count > 0) std::memcpy(buffer, plain.get(), count);
  }
}

// ---------------------------------------------------------------------------------------
// Direct file

TVelInternalDBDirectAccessFile::TVelInternalDBDirectAccessFile(TVelDiskPageManager* page_manager,
                                                               uint16_t page_type)
    : page_manager_(page_manager), page_type_(page_type) {}

void TVelInternalDBDirectAccessFile::CheckOpen(const char* operation) const {
  if (start_page_ == -1) {
    RaiseFmt(kErrCannotPerformThisOperationOpenFile, {operation});
  }
}

// Allocates every page up front, because direct writes cannot extend the file later. The members
// are set only after all pages are linked, so a failure on the way leaves the object closed.
void TVelInternalDBDirectAccessFile::CreateFile(int32_t size) {
  if (start_page_ != -1) {
    RaiseFmt(kErrCannotCreateInternalFileCreateFile,
             {start_page_});
  }
  if (size < 0) RaiseFmt(kErrInvalidInternalFileCreateSize, {size});
  const int32_t count = InternalFilePageCount(size, page_manager_->DataSize());
  std::vector<int32_t> pages;
  TVelPagePin previous;
  for (int32_t i = 0; i < count; ++i) {
    TVelPagePin page = page_manager_->AddNewPage(kSystemSessionID, page_type_);
    // Its bytes are read and written straight in the file by every process.
    page->may_encrypt = false;
    page->dirty = true;
    if (i == 0) WriteFileHeader(page->PageData(), size, 0, 0);
    // The page before stays pinned until its successor's number is known, so the link can be
    // written into it.
    if (previous) previous->SetNextPage(page->page_no);
    pages.push_back(page->page_no);
    previous = std::move(page);
  }
  start_page_ = pages.front();
  page_numbers_ = std::move(pages);
  size_ = size;
}

// Fetches only the page header from the file and returns the link, -1 at the end of the chain. The
// type test catches a link leading to a page of another kind before its bytes are used as content.
int32_t TVelInternalDBDirectAccessFile::ReadNextPage(int32_t page_no, bool skip_first_byte) {
  uint8_t header[kPageHeaderSize];
  // The first byte may be held locked by another process as the whole-file lock; the
  // type and the link lie past it.
  const int32_t skip = skip_first_byte ? 1 : 0;
  page_manager_->ReadPagePart(header + skip, page_no, kPageHeaderSize - skip, skip);
  const uint16_t type = GetLE<uint16_t>(header, kPageTypeOffset);
  if (type != page_type_) {
    RaiseFmt(kErrInvalidInternalPageType, {type, page_type_});
  }
  return GetLE<int32_t>(header, kPageNextPageOffset);
}

// Reads the size from the file on each call and does not use size_, which Open may have set to
// what the chain can place.
int32_t TVelInternalDBDirectAccessFile::GetSize() {
  CheckOpen("GetSize");
  uint8_t header[kInternalFileHeaderSize];
  page_manager_->ReadPagePart(header, start_page_, kInternalFileHeaderSize, kPageHeaderSize);
  return GetLE<int32_t>(header, 1);
}

// Walks the chain once to fill page_numbers_, which Seek indexes. The page count worked out from
// the size bounds the walk, so a chain that loops ends too.
void TVelInternalDBDirectAccessFile::Open(int32_t start_page) {
  start_page_ = start_page;
  page_numbers_.clear();
  {
    // start_page_ has to be set already for GetSize to pass CheckOpen, so a failure later in this
    // block must undo it or the object would seem open with half a page list.
    CleanupOnFailure forget([&] {
      start_page_ = -1;
      page_numbers_.clear();
    });
    const int32_t d_size = page_manager_->DataSize();
    size_ = GetSize();
    if (size_ < 0) RaiseFmt(kErrInvalidInternalFileSize, {size_});
    const int32_t wanted = static_cast<int32_t>(
        std::max<int64_t>(1, (static_cast<int64_t>(size_) + 9 + d_size - 1) / d_size));
    int32_t page_no = start_page;
    for (int32_t i = 0; i < wanted; ++i) {
      const int32_t next = ReadNextPage(page_no, true);
      page_numbers_.push_back(page_no);
      if (next == -1) {
        // A chain shorter than its size holds only what its pages can place.
        if (i == 0) {
          size_ = d_size - kInternalFileHeaderSize;
        } else {
          // With 4056 data bytes and a 10 byte header, two pages place 2 * 4056 - 10 = 8102 bytes,
          // so a claimed size of 20000 becomes 8102. The product is 64-bit against overflow.
          size_ = std::min<int64_t>(size_,
                                    static_cast<int64_t>(i + 1) * d_size - kInternalFileHeaderSize);
        }
        break;
      }
      page_no = next;
    }
  }
}

// Works like the transacted delete but under the system session and with links read straight from
// the file. The link is read before the page is freed.
void TVelInternalDBDirectAccessFile::DeleteFile(int32_t start_page) {
  int32_t page_no = start_page == -1 ? start_page_ : start_page;
  ChainGuard guard;
  while (page_no != -1) {
    guard.Visit(page_no);
    const int32_t next = ReadNextPage(page_no, false);
    page_manager_->MarkPageFreed(kSystemSessionID, page_no);
    page_no = next;
  }
  start_page_ = -1;
  page_numbers_.clear();
  size_ = 0;
}

// Turns a position into a page number and an offset counted from the start of the page, its header
// included. The position just past the content is accepted: the rounding in DirectFilePlace keeps
// it on the last page even when that page is full.
void TVelInternalDBDirectAccessFile::Seek(int32_t position, int32_t& page_no,
                                          int32_t& in_page_offset) const {
  if (position < 0 || position > size_) {
    RaiseFmt(kErrSeekPositionBiggerThen,
             {size_, position});
  }
  const TVelDirectFilePlace place = DirectFilePlace(position, page_manager_->DataSize());
  if (place.page_index >= static_cast<int32_t>(page_numbers_.size())) {
    RaiseFmt(kErrSeekPositionBiggerThen,
             {size_, position});
  }
  page_no = page_numbers_[place.page_index];
  in_page_offset = kPageHeaderSize + place.data_offset;
}

// Shared loop for both directions: read_into set means read, otherwise write_from is written.
// Links are read from the file as it goes. When the chain ends early it raises, and the chunks
// already moved stay moved.
void TVelInternalDBDirectAccessFile::Transfer(void* read_into, const void* write_from,
                                              int32_t count, int32_t position) {
  int32_t page_no = 0, offset = 0;
  Seek(position, page_no, offset);
  const int32_t page_size = page_manager_->PageSize();
  if (offset == kPageHeaderSize) {
    // The position rule puts this position on data offset 0 of the page before, which on
    // the first page is the file header; its content belongs at the start of the next
    // page, where a transfer running over the page end puts it anyway.
    page_no = ReadNextPage(page_no, true);
    if (page_no == -1) Raise(kErrInternalFileChainEnded);
  }
  int32_t done = 0;
  while (done < count) {
    // A chunk ends at the page end. With 4096 byte pages, a 40 byte page header and a 10 byte file
    // header, 100 bytes at position 4000 start at offset 4050: 46 go there and 54 to the next page
    // from offset 40.
    const int32_t chunk = std::min(count - done, page_size - offset);
    if (read_into) {
      page_manager_->ReadPagePart(static_cast<uint8_t*>(read_into) + done, page_no, chunk, offset);
    } else {
      page_manager_->WritePagePart(static_cast<const uint8_t*>(write_from) + done, page_no, chunk,
                                   offset);
    }
    done += chunk;
    if (done < count) {
      page_no = ReadNextPage(page_no, true);
      if (page_no == -1) Raise(kErrInternalFileChainEnded);
      offset = kPageHeaderSize;
    }
  }
}

void TVelInternalDBDirectAccessFile::DirectReadBuffer(void* buffer, int32_t count,
                                                      int32_t position) {
  CheckOpen("DirectReadBuffer");
  if (count <= 0) return;
  Transfer(buffer, nullptr, count, position);
}

void TVelInternalDBDirectAccessFile::DirectWriteBuffer(const void* buffer, int32_t count,
                                                       int32_t position) {
  CheckOpen("DirectWriteBuffer");
  // The limit is the size stored in the file, and the sum below is 64-bit so that a large position
  // plus count cannot wrap round and pass.
  const int32_t stored = GetSize();
  if (position < 0 || count < 0 || static_cast<int64_t>(position) + count > stored) {
    RaiseFmt(kErrCannotWriteAfterEnd, {stored, position, count});
  }
  if (count == 0) return;
  Transfer(nullptr, buffer, count, position);
}

// The whole-file lock is byte 0 of the start page, inside the page header. Byte locks lie at or
// past the end of that header, so the two kinds never meet.
bool TVelInternalDBDirectAccessFile::LockFile() {
  CheckOpen("LockFile");
  return page_manager_->LockPageByte(start_page_, 0);
}

bool TVelInternalDBDirectAccessFile::UnlockFile() {
  CheckOpen("UnlockFile");
  return page_manager_->UnlockPageByte(start_page_, 0);
}

// Locks the place Seek gives, without the move to the next page that Transfer makes at a page
// boundary. UnlockByte and IsByteLocked go through the same Seek and so reach the same byte.
bool TVelInternalDBDirectAccessFile::LockByte(int32_t position) {
  CheckOpen("LockByte");
  int32_t page_no = 0, offset = 0;
  Seek(position, page_no, offset);
  return page_manager_->LockPageByte(page_no, offset);
}

bool TVelInternalDBDirectAccessFile::UnlockByte(int32_t position) {
  CheckOpen("UnlockByte");
  int32_t page_no = 0, offset = 0;
  Seek(position, page_no, offset);
  return page_manager_->UnlockPageByte(page_no, offset);
}

bool TVelInternalDBDirectAccessFile::IsByteLocked(int32_t position) {
  CheckOpen("IsByteLocked");
  int32_t page_no = 0, offset = 0;
  Seek(position, page_no, offset);
  return page_manager_->IsPageByteLocked(page_no, offset);
}

// Tells whether some byte of the range is locked; an empty range is not. The end may equal size_,
// as in Seek, and is computed in 64 bits so that it cannot overflow.
bool TVelInternalDBDirectAccessFile::IsRegionLocked(int32_t position, int32_t count) {
  CheckOpen("IsRegionLocked");
  if (count <= 0) return false;
  const int64_t last = static_cast<int64_t>(position) + count - 1;
  if (last > size_) {
    RaiseFmt(kErrSeekPositionBiggerThen, {size_, last});
  }
  // Probes follow the position rule byte by byte, in runs of neighbouring places: the
  // position whose place wraps to data offset 0 sits apart from its neighbours, so one
  // range over a page would miss it and run past the page's end.
  int32_t run_page = -1, run_offset = 0, run_length = 0;
  // With 4056 data bytes, a 10 byte file header and a 40 byte page header, positions 4045 to 4047
  // lie at offsets 4095 and 40 of the first page and 41 of the second, which makes three runs.
  for (int64_t a = position; a <= last; ++a) {
    int32_t page_no = 0, offset = 0;
    Seek(static_cast<int32_t>(a), page_no, offset);
    if (run_length > 0 && page_no == run_page && offset == run_offset + run_length) {
      ++run_length;
      continue;
    }
    // A run is probed when the next place does not continue it; run_length is 0 only before the
    // first position.
    if (run_length > 0 && page_manager_->IsPageRegionLocked(run_page, run_offset, run_length)) {
      return true;
    }
    run_page = page_no;
    run_offset = offset;
    run_length = 1;
  }
  // The last run has no successor to trigger its probe. count is above 0 here, so there is always
  // one.
  return page_manager_->IsPageRegionLocked(run_page, run_offset, run_length);
}

}  // namespace vel
