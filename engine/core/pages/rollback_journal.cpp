#include "engine/core/pages/rollback_journal.h"

#include <cerrno>
#include <cstring>

#include "engine/core/base/coding.h"
#include "engine/core/base/compression.h"
#include "engine/core/base/error_codes.h"
#include "engine/core/base/vel_exception.h"
#include "platform/os/file.h"
#include "platform/os/system.h"

namespace vel {

namespace {

constexpr char kMagic[8] = {'V', 'E', 'L', 'J', 'O', 'U', 'R', 'N'};
constexpr int32_t kFormat = 1;
constexpr int kChecksumOffset = 116;
// A journal file larger than this is cut back when its commit is done.
constexpr int64_t kKeptSize = 4 * 1024 * 1024;

}  // namespace

std::string RollbackJournalPath(const std::string& database_file) {
  return database_file + "-journal";
}

TVelRollbackJournal::TVelRollbackJournal(std::unique_ptr<FileLayer> layer)
    : layer_(layer ? std::move(layer) : MakePosixFileLayer()) {}

TVelRollbackJournal::~TVelRollbackJournal() { Close(); }

void TVelRollbackJournal::RaiseIo(const char* what) {
  const int error = errno;
  RaiseFmt(kErrJournalIO, {std::string(what), path_, std::string(std::strerror(error))});
}

void TVelRollbackJournal::OpenForWriting(const std::string& path) {
  Close();
  path_ = path;
  bool created = false;
  if (!layer_->OpenOrCreate(path, &created)) RaiseIo("open");
  open_ = true;
  writable_ = true;
  // A journal whose name a power cut could take away would guard nothing.
  if (created && !platform::SyncFolderOf(path)) RaiseIo("make durable");
}

bool TVelRollbackJournal::OpenForReading(const std::string& path) {
  Close();
  path_ = path;
  if (!layer_->Open(path, false)) return false;
  open_ = true;
  writable_ = false;
  return true;
}

void TVelRollbackJournal::Close() {
  if (open_) layer_->Close();
  open_ = false;
  writable_ = false;
  pending_.clear();
}

bool TVelRollbackJournal::MayBeValid() {
  if (!open_) return false;
  char magic[sizeof kMagic];
  return layer_->ReadAt(0, magic, sizeof magic) == static_cast<int64_t>(sizeof magic) &&
         std::memcmp(magic, kMagic, sizeof magic) == 0;
}

uint32_t TVelRollbackJournal::RecordChecksum(int32_t page_no, const uint8_t* image) const {
  uint8_t number[4];
  PutLE(number, 0, page_no);
  uint32_t crc = CRC32(~salt_, number, 4);
  crc = CRC32(crc, image, page_size_);
  return ~crc;
}

bool TVelRollbackJournal::ReadStart(Start* out) {
  if (!open_) return false;
  uint8_t head[kHeaderSize];
  if (layer_->ReadAt(0, head, kHeaderSize) != kHeaderSize) return false;
  if (std::memcmp(head, kMagic, sizeof kMagic) != 0) return false;
  if (GetLE<uint32_t>(head, kChecksumOffset) != ~CRC32(~0u, head, kChecksumOffset)) return false;
  if (GetLE<int32_t>(head, 8) != kFormat) return false;
  const int32_t page_size = GetLE<int32_t>(head, 16);
  if (page_size <= 0 || page_size > 65535) return false;
  salt_ = GetLE<uint32_t>(head, 12);
  page_size_ = page_size;
  out->page_size = page_size;
  out->commit_counter = GetLE<int32_t>(head, 20);
  out->header_offset = GetLE<int64_t>(head, 24);
  out->file_size = GetLE<int64_t>(head, 32);
  std::memcpy(out->database_header, head + 40, kDatabaseHeaderImageSize);
  return true;
}

bool TVelRollbackJournal::Read(Contents* out) {
  out->records.clear();
  if (!ReadStart(&out->start)) return false;
  const int32_t page_size = out->start.page_size;
  const int64_t record_size = static_cast<int64_t>(page_size) + 8;
  std::vector<uint8_t> record(static_cast<size_t>(record_size));
  for (int64_t at = kHeaderSize;; at += record_size) {
    if (layer_->ReadAt(at, record.data(), record_size) != record_size) break;
    const int32_t page_no = GetLE<int32_t>(record.data(), 0);
    const uint32_t stored = GetLE<uint32_t>(record.data(), 4 + page_size);
    if (page_no < 0 || stored != RecordChecksum(page_no, record.data() + 4)) break;
    out->records.push_back(
        {page_no, std::vector<uint8_t>(record.begin() + 4, record.begin() + 4 + page_size)});
  }
  return true;
}

void TVelRollbackJournal::Begin(const Start& start) {
  page_size_ = start.page_size;
  uint32_t salt = 0;
  platform::RandomBytes(&salt, sizeof salt);
  // A new salt, and never the last one: records of the journal before must not pass.
  salt_ = salt == salt_ ? salt + 1 : salt;
  pending_.assign(kHeaderSize, 0);
  uint8_t* head = pending_.data();
  std::memcpy(head, kMagic, sizeof kMagic);
  PutLE(head, 8, kFormat);
  PutLE(head, 12, salt_);
  PutLE(head, 16, start.page_size);
  PutLE(head, 20, start.commit_counter);
  PutLE(head, 24, start.header_offset);
  PutLE(head, 32, start.file_size);
  std::memcpy(head + 40, start.database_header, kDatabaseHeaderImageSize);
  PutLE(head, kChecksumOffset, ~CRC32(~0u, head, kChecksumOffset));
  end_ = 0;
}

void TVelRollbackJournal::AddPage(int32_t page_no, const void* image) {
  const size_t at = pending_.size();
  pending_.resize(at + 8 + static_cast<size_t>(page_size_));
  uint8_t* record = pending_.data() + at;
  PutLE(record, 0, page_no);
  std::memcpy(record + 4, image, static_cast<size_t>(page_size_));
  PutLE(record, 4 + page_size_, RecordChecksum(page_no, record + 4));
}

void TVelRollbackJournal::WriteAt(int64_t offset, const void* data, int64_t count) {
  if (layer_->WriteAt(offset, data, count) != count) RaiseIo("write");
}

void TVelRollbackJournal::Sync() {
  if (!layer_->SyncData()) RaiseIo("sync");
}

void TVelRollbackJournal::Flush(bool sync) {
  if (!pending_.empty()) {
    WriteAt(end_, pending_.data(), static_cast<int64_t>(pending_.size()));
    end_ += static_cast<int64_t>(pending_.size());
    pending_.clear();
  }
  if (sync) Sync();
}

void TVelRollbackJournal::Invalidate(bool sync) {
  pending_.clear();
  const char zero[sizeof kMagic] = {};
  WriteAt(0, zero, sizeof zero);
  const int64_t size = layer_->Size();
  if (size > kKeptSize && !layer_->Truncate(0)) RaiseIo("cut back");
  end_ = 0;
  if (sync) Sync();
}

}  // namespace vel
