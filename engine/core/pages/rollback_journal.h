#pragma once
// TVelRollbackJournal: the file beside a database ("<database file>-journal") that holds the
// original images of the pages a commit is about to overwrite, so that a commit cut short
// at any point (a killed process, a power cut) can be undone by whoever takes the database
// lock next.
//
// Layout (little-endian), format 3:
//   0    8   "VELJOURN"
//   8    4   format (3; journals of formats 1 and 2 are still read, see below)
//   12   4   salt: random for every journal; it seeds every record's checksum, so records
//            left behind by an earlier, longer journal never pass as this one's
//   16   4   page size of the database
//   20   4   the database's commit counter when the commit began
//   24   8   header offset H of the database inside its file
//   32   8   size of the database file when the commit began
//   40   76  the database header as it was (state byte, the file's identity and the stamp
//            of the commit before included)
//   116  4   record count: how many records the commit may have overwritten the pages of
//   120  8   commit stamp: the random stamp this commit writes into the database header
//            with its first write there; the journal belongs to the file that carries it
//   128  4   zero
//   132  4   CRC-32 of bytes 0..131
//   136  records, one after the other: 4 page number, the page as stored in the file
//        (encrypted pages stay encrypted: the journal holds no plaintext), 4 CRC-32 of the
//        record's index (0 for the first), the number and the image, seeded with the salt:
//        a record copied into another slot fails there.
//
// Records go to the file as they come, through a buffer of kBufferSize bytes counted by the
// engine's memory manager: a commit's memory does not grow with its size.
//
// The records the header counts are synced before any page they guard is overwritten: a
// commit writes the header and its foreseen records, syncs, and only then touches the
// database. A page it did not foresee is journalled on its own: its record is written and
// synced, then the header counts it and is synced, then the page is overwritten. So a
// record past the count guards a page that was never touched, and every counted record
// must check and name a page no other record names: a journal where one does not is
// damage (a damaged copy, a bad disk), never a crash. Such a journal is never applied as a
// whole; the records that do check are still the originals of their pages (ForEachRecord
// gives them), which the database page manager writes back before it flags the file.
//
// Format 2 (earlier builds) has its record count at 116, its CRC at 124 over bytes
// 0..123, no commit stamp, records from 128 whose checksums leave the index out. Format 1
// has its CRC at 116 over bytes 0..115 and no count: its records (as in format 2) are read
// up to the first that fails its checksum.
//
// A journal is no longer valid once its first 8 bytes are not the magic: the commit clears
// them when it is done. A power cut can undo that clearing; such a journal still names the
// commit counter its commit began at, while the database's header already counts that
// commit (the header is written after the pages are synced), so the database page manager
// treats a journal as hot only while the two counters (and the files' identities and
// commit stamps) agree.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/core/pages/file_layer.h"

namespace vel {

// The journal's name for a database file.
std::string RollbackJournalPath(const std::string& database_file);

class TVelRollbackJournal {
 public:
  // The header of the format written now (records start there).
  static constexpr int kHeaderSize = 136;
  static constexpr int kDatabaseHeaderImageSize = 76;
  // Large enough that a commit writes its records in few calls, small enough not to count.
  static constexpr int64_t kBufferSize = 64 * 1024;

  struct Start {
    int32_t page_size = 0;
    int32_t commit_counter = 0;
    int64_t header_offset = 0;
    int64_t file_size = 0;
    uint8_t database_header[kDatabaseHeaderImageSize] = {};
    // Records the header counts; -1 for a journal of format 1, which counts none.
    int32_t record_count = 0;
    // The stamp the commit gives the database header; 0 in journals of formats 1 and 2.
    uint64_t commit_stamp = 0;
  };

  // A null layer means the operating system's.
  explicit TVelRollbackJournal(std::unique_ptr<FileLayer> layer);
  ~TVelRollbackJournal();
  TVelRollbackJournal(const TVelRollbackJournal&) = delete;
  TVelRollbackJournal& operator=(const TVelRollbackJournal&) = delete;

  // Opens the journal of database_file for writing, creating it when missing (its name is
  // then made durable in the folder) with the database file's permissions and group, so
  // that every user who may write the database may write its journal. Raises 20311 when the
  // journal cannot be made or opened for lack of rights, 20286 for other failures.
  void OpenForWriting(const std::string& path, const std::string& database_file);
  // An existing journal this user may not write (made by another user before the
  // database's rights were widened) is opened for reading instead, and TakeOver puts a
  // writable one in its place.
  //
  // With the database lock held and no hot journal left: when OpenForWriting found the
  // journal not writable, puts a new empty one with the database's rights and group in
  // its place and opens that; 20311 when the folder does not let this user.
  void TakeOver(const std::string& database_file);
  bool MustTakeOver() const { return take_over_; }
  // Whether the journal open here lost its name to a new one (TakeOver in another process):
  // writes to it would guard nothing. Open the journal again then.
  bool NameGone();
  // Opens an existing journal for reading; false when there is none.
  bool OpenForReading(const std::string& path);
  void Close();
  bool IsOpen() const { return open_; }
  bool Writable() const { return writable_; }

  // Whether the file starts with the magic: one small read, the cheap first look before
  // the full check.
  bool MayBeValid();
  // Reads the header; false when it is missing or torn.
  bool ReadStart(Start* out);
  // After ReadStart: whether every record the header counts is there, checks, names a page
  // below page_limit and a page no other record names. A journal of format 1 passes (it
  // counts nothing).
  bool CountedRecordsCheck(int64_t page_limit);
  // After ReadStart: calls apply with each record a rollback writes back, one at a time:
  // of the counted ones (formats 2 and 3) every one that checks, names a page below
  // page_limit and a page no earlier record named (after CountedRecordsCheck passed, all of
  // them); in format 1 those up to the first that fails.
  void ForEachRecord(int64_t page_limit,
                     const std::function<void(int32_t page_no, const uint8_t* image)>& apply);

  // A new journal: the header, then the records added, through the buffer.
  void Begin(const Start& start);
  void AddPage(int32_t page_no, const void* image);
  // Writes what the buffer holds; with sync, the bytes are on the disk when it returns.
  void Flush(bool sync);
  // After Flush: one more record that the header counts, for a page the commit did not
  // foresee; with sync the record is on the disk before the header counts it, and the
  // header before this returns.
  void AddCountedPage(int32_t page_no, const void* image, bool sync);
  // Clears the magic (and drops the file's content when it grew past a few megabytes, so
  // a large commit does not leave its journal's size behind for good, unless keep_content).
  void Invalidate(bool sync, bool keep_content = false);

 private:
  uint32_t RecordChecksum(int64_t index, int32_t page_no, const uint8_t* image) const;
  // Reads the counted records (format 1: up to the first that fails) and tells each: its
  // page, its image and whether a rollback may write it back. Returns how many were read
  // (a journal cut short has fewer than it counts).
  int64_t WalkRecords(
      int64_t page_limit,
      const std::function<void(int32_t page_no, const uint8_t* image, bool good)>& each);
  int64_t RecordSize() const { return static_cast<int64_t>(page_size_) + 8; }
  void StoreHeader();
  void Buffer(const void* data, int64_t count);
  void WriteAt(int64_t offset, const void* data, int64_t count);
  void Sync();
  void FreeBuffer();
  // 20321 when errno says the disk is full (count bytes at offset were refused), else 20286.
  [[noreturn]] void RaiseIo(const char* what, int64_t count = 0, int64_t offset = 0);

  std::unique_ptr<FileLayer> layer_;
  std::string path_;
  bool open_ = false;
  bool writable_ = false;
  bool take_over_ = false;
  int32_t format_ = 0;
  int32_t page_size_ = 0;
  uint32_t salt_ = 0;
  int32_t record_count_ = 0;
  // Where the records start in the journal being read or written.
  int64_t records_at_ = kHeaderSize;
  // Records added to the journal being written: the next one's index.
  int64_t records_added_ = 0;
  Start start_;
  uint8_t header_[kHeaderSize] = {};
  // Bytes on the file so far, and the buffer of those not yet written (from the memory
  // manager, so the transaction memory limit counts it).
  int64_t end_ = 0;
  uint8_t* buffer_ = nullptr;
  int64_t buffer_capacity_ = 0;
  int64_t buffered_ = 0;
};

}  // namespace vel
