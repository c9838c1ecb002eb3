#pragma once
// TVelRollbackJournal: the file beside a database ("<database file>-journal") that holds the
// original images of the pages a commit is about to overwrite, so that a commit cut short
// at any point (a killed process, a power cut) can be undone by whoever takes the database
// lock next.
//
// Layout (little-endian):
//   0    8   "VELJOURN"
//   8    4   format (1)
//   12   4   salt: random for every journal; it seeds every record's checksum, so records
//            left behind by an earlier, longer journal never pass as this one's
//   16   4   page size of the database
//   20   4   the database's commit counter when the commit began
//   24   8   header offset H of the database inside its file
//   32   8   size of the database file when the commit began
//   40   76  the database header as it was (state byte included)
//   116  4   CRC-32 of bytes 0..115
//   120  8   zero
//   128  records, one after the other: 4 page number, the page as stored in the file
//        (encrypted pages stay encrypted: the journal holds no plaintext), 4 CRC-32 of the
//        number and the image, seeded with the salt.
//
// Every record is synced before the page it saves is overwritten. A record that fails its
// checksum therefore belongs to a write that was cut short before anything it guards was
// touched: reading stops there, and the records before it are all a rollback needs.
// Writing back a record whose page was never overwritten writes the same bytes again.
//
// A journal is no longer valid once its first 8 bytes are not the magic: the commit clears
// them when it is done. A power cut can undo that clearing; such a journal still names the
// commit counter its commit began at, while the database's header already counts that
// commit (the header is written after the pages are synced), so the database page manager
// treats a journal as hot only while the two counters agree.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/pages/file_layer.h"

namespace vel {

// The journal's name for a database file.
std::string RollbackJournalPath(const std::string& database_file);

class TVelRollbackJournal {
 public:
  static constexpr int kHeaderSize = 128;
  static constexpr int kDatabaseHeaderImageSize = 76;

  struct Start {
    int32_t page_size = 0;
    int32_t commit_counter = 0;
    int64_t header_offset = 0;
    int64_t file_size = 0;
    uint8_t database_header[kDatabaseHeaderImageSize] = {};
  };
  struct Record {
    int32_t page_no = 0;
    std::vector<uint8_t> image;
  };
  struct Contents {
    Start start;
    std::vector<Record> records;
  };

  // A null layer means the operating system's.
  explicit TVelRollbackJournal(std::unique_ptr<FileLayer> layer);
  ~TVelRollbackJournal();
  TVelRollbackJournal(const TVelRollbackJournal&) = delete;
  TVelRollbackJournal& operator=(const TVelRollbackJournal&) = delete;

  // Opens the journal for writing, creating it when missing (its name is then made durable
  // in the folder). Raises 20286 when it cannot.
  void OpenForWriting(const std::string& path);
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
  // Reads the header and every record up to the first that fails its checksum; false when
  // the header itself is missing or torn.
  bool Read(Contents* out);

  // A new journal: the header and the records added until Flush are written with one call.
  void Begin(const Start& start);
  void AddPage(int32_t page_no, const void* image);
  // Writes what Begin and AddPage gathered; with sync, the bytes are on the disk when it
  // returns.
  void Flush(bool sync);
  // Clears the magic (and drops the file's content when it grew past a few megabytes, so
  // a large commit does not leave its journal's size behind for good).
  void Invalidate(bool sync);

 private:
  uint32_t RecordChecksum(int32_t page_no, const uint8_t* image) const;
  void WriteAt(int64_t offset, const void* data, int64_t count);
  void Sync();
  [[noreturn]] void RaiseIo(const char* what);

  std::unique_ptr<FileLayer> layer_;
  std::string path_;
  bool open_ = false;
  bool writable_ = false;
  int32_t page_size_ = 0;
  uint32_t salt_ = 0;
  // Bytes written so far, and the gathered bytes waiting for Flush.
  int64_t end_ = 0;
  std::vector<uint8_t> pending_;
};

}  // namespace vel
