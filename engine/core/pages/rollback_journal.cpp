#include "engine/core/pages/rollback_journal.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "engine/core/base/coding.h"
#include "engine/core/base/compression.h"
#include "engine/core/base/error_codes.h"
#include "engine/core/base/memory_manager.h"
#include "engine/core/base/scope_guard.h"
#include "engine/core/base/vel_exception.h"
#include "platform/os/file.h"
#include "platform/os/system.h"

namespace vel {

namespace {

constexpr char kMagic[8] = {'V', 'E', 'L', 'J', 'O', 'U', 'R', 'N'};
constexpr int32_t kFormat = 3;
constexpr int32_t kFormatWithoutStamp = 2;
constexpr int32_t kFormatWithoutCount = 1;
constexpr int kRecordCountOffset = 116;
constexpr int kCommitStampOffset = 120;
constexpr int kChecksumOffset = 132;
constexpr int kFormat2ChecksumOffset = 124;
constexpr int kFormat1ChecksumOffset = 116;
// Where the records of formats 1 and 2 start.
constexpr int64_t kFormat2HeaderSize = 128;
// A journal file larger than this is cut back when its commit is done.
constexpr int64_t kKeptSize = 4 * 1024 * 1024;

}  // namespace

std::string RollbackJournalPath(const std::string& database_file) {
  return database_file + "-journal";
}

TVelRollbackJournal::TVelRollbackJournal(std::unique_ptr<FileLayer> layer)
    : layer_(layer ? std::move(layer) : MakePosixFileLayer()) {}

TVelRollbackJournal::~TVelRollbackJournal() {
  Close();
  FreeBuffer();
}

void TVelRollbackJournal::RaiseIo(const char* what, int64_t count, int64_t offset) {
  const int error = errno;
  // Most commits meet a full disk here first: the person at the screen must read that the
  // disk is full, as for the database file itself.
  if (error == ENOSPC || error == EDQUOT) RaiseFmt(kErrDiskFull, {count, path_, offset});
  RaiseFmt(kErrJournalIO, {std::string(what), path_, std::string(std::strerror(error))});
}

void TVelRollbackJournal::OpenForWriting(const std::string& path,
                                         const std::string& database_file) {
  Close();
  path_ = path;
  bool created = false;
  take_over_ = false;
  if (!layer_->OpenOrCreate(path, &created)) {
    const int error = errno;
    // A journal another user made before the database's rights were widened: this user
    // may write the database, so the journal may become one this user writes too
    // (TakeOver, under the database lock). Meanwhile it is read, for a hot one.
    if ((error == EACCES || error == EPERM) && layer_->Open(path, false)) {
      open_ = true;
      take_over_ = true;
      return;
    }
    errno = error;
    // Without a journal no commit can be made safe: say what the other users need.
    if (IsRefusedToThisUser(errno)) {
      RaiseFmtAbout(platform::FolderOf(path), kErrJournalNotAllowed,
                    {path, platform::FolderOf(path)});
    }
    RaiseIo("open");
  }
  open_ = true;
  writable_ = true;
  // Made under this user's umask, the journal would shut out the other users of a shared
  // folder who may write the database. The owner (whoever made it) passes the database's
  // rights on at every open, so a database whose rights were widened later widens its
  // journal's too; another user's journal is left as its owner set it.
  if (!platform::MatchPermissions(database_file, path) && created) RaiseIo("set the rights of");
  // A journal whose name a power cut could take away would guard nothing.
  if (created && !platform::SyncFolderOf(path)) RaiseIo("make durable");
}

void TVelRollbackJournal::TakeOver(const std::string& database_file) {
  if (!take_over_) return;
  // Its owner alone may change its rights; a new file in its place, made with the
  // database's rights, serves every user who writes the database. Processes that have the
  // old one open see it lost its name and open this one at their next database lock.
  if (!platform::ReplaceWithEmptyLike(database_file, path_)) {
    RaiseFmtAbout(platform::FolderOf(path_), kErrJournalNotAllowed,
                  {path_, platform::FolderOf(path_)});
  }
  OpenForWriting(path_, database_file);
  if (take_over_)
    RaiseFmtAbout(platform::FolderOf(path_), kErrJournalNotAllowed,
                  {path_, platform::FolderOf(path_)});
}

bool TVelRollbackJournal::NameGone() { return open_ && layer_->NameGone(); }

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
  take_over_ = false;
  buffered_ = 0;
}

void TVelRollbackJournal::FreeBuffer() {
  if (!buffer_) return;
  void* block = buffer_;
  buffer_ = nullptr;
  buffer_capacity_ = 0;
  buffered_ = 0;
  // A broken guard of our own block: nothing left to do with it.
  CleanupQuietly([&] { MemoryManager().FreeAndNillMem(block); });
}

bool TVelRollbackJournal::MayBeValid() {
  if (!open_) return false;
  char magic[sizeof kMagic];
  return layer_->ReadAt(0, magic, sizeof magic) == static_cast<int64_t>(sizeof magic) &&
         std::memcmp(magic, kMagic, sizeof magic) == 0;
}

uint32_t TVelRollbackJournal::RecordChecksum(int64_t index, int32_t page_no,
                                             const uint8_t* image) const {
  uint8_t seed[8];
  PutLE(seed, 0, static_cast<uint32_t>(index));
  PutLE(seed, 4, page_no);
  // Formats 1 and 2 seeded with the page number alone.
  uint32_t crc = format_ == kFormat ? CRC32(~salt_, seed, 8) : CRC32(~salt_, seed + 4, 4);
  crc = CRC32(crc, image, page_size_);
  return ~crc;
}

bool TVelRollbackJournal::ReadStart(Start* out) {
  if (!open_) return false;
  uint8_t head[kHeaderSize];
  if (layer_->ReadAt(0, head, kFormat2HeaderSize) != kFormat2HeaderSize) return false;
  if (std::memcmp(head, kMagic, sizeof kMagic) != 0) return false;
  const int32_t format = GetLE<int32_t>(head, 8);
  const auto sums_to = [&](int end) {
    return GetLE<uint32_t>(head, end) == ~CRC32(~0u, head, end);
  };
  out->commit_stamp = 0;
  if (format == kFormat) {
    if (layer_->ReadAt(kFormat2HeaderSize, head + kFormat2HeaderSize,
                       kHeaderSize - kFormat2HeaderSize) != kHeaderSize - kFormat2HeaderSize ||
        !sums_to(kChecksumOffset)) {
      return false;
    }
    out->record_count = GetLE<int32_t>(head, kRecordCountOffset);
    out->commit_stamp = GetLE<uint64_t>(head, kCommitStampOffset);
    records_at_ = kHeaderSize;
  } else if (format == kFormatWithoutStamp) {
    if (!sums_to(kFormat2ChecksumOffset)) return false;
    out->record_count = GetLE<int32_t>(head, kRecordCountOffset);
    records_at_ = kFormat2HeaderSize;
  } else if (format == kFormatWithoutCount) {
    if (!sums_to(kFormat1ChecksumOffset)) return false;
    out->record_count = -1;
    records_at_ = kFormat2HeaderSize;
  } else {
    return false;
  }
  if (format != kFormatWithoutCount && out->record_count < 0) return false;
  const int32_t page_size = GetLE<int32_t>(head, 16);
  if (page_size <= 0 || page_size > 65535) return false;
  format_ = format;
  salt_ = GetLE<uint32_t>(head, 12);
  page_size_ = page_size;
  out->page_size = page_size;
  out->commit_counter = GetLE<int32_t>(head, 20);
  out->header_offset = GetLE<int64_t>(head, 24);
  out->file_size = GetLE<int64_t>(head, 32);
  std::memcpy(out->database_header, head + 40, kDatabaseHeaderImageSize);
  record_count_ = out->record_count;
  return true;
}

int64_t TVelRollbackJournal::WalkRecords(
    int64_t page_limit,
    const std::function<void(int32_t page_no, const uint8_t* image, bool good)>& each) {
  const bool counted = format_ != kFormatWithoutCount;
  const int64_t record_size = RecordSize();
  std::vector<uint8_t> record(static_cast<size_t>(record_size));
  std::unordered_set<int32_t> named;
  int64_t n = 0;
  // A counted journal is read to its count and no further.
  for (int64_t at = records_at_; !counted || n < record_count_; ++n, at += record_size) {
    if (layer_->ReadAt(at, record.data(), record_size) != record_size) break;
    const int32_t page_no = GetLE<int32_t>(record.data(), 0);
    const uint32_t stored = GetLE<uint32_t>(record.data(), 4 + page_size_);
    // A page past the file's end when the commit began was never journalled: such a record
    // is forged or damaged, and writing it back would grow the file without bound.
    const bool checks = page_no >= 0 && page_no < page_limit &&
                        stored == RecordChecksum(n, page_no, record.data() + 4);
    if (!checks && !counted) break;
    // The first record of a page holds its original: the commit journals a page once.
    const bool first = checks && named.insert(page_no).second;
    each(page_no, record.data() + 4, first);
  }
  return n;
}

bool TVelRollbackJournal::CountedRecordsCheck(int64_t page_limit) {
  if (format_ == kFormatWithoutCount) return true;
  int64_t good = 0;
  const int64_t read =
      WalkRecords(page_limit, [&](int32_t, const uint8_t*, bool ok) { good += ok ? 1 : 0; });
  return read == record_count_ && good == record_count_;
}

void TVelRollbackJournal::ForEachRecord(
    int64_t page_limit, const std::function<void(int32_t page_no, const uint8_t* image)>& apply) {
  WalkRecords(page_limit, [&](int32_t page_no, const uint8_t* image, bool good) {
    if (good) apply(page_no, image);
  });
}

void TVelRollbackJournal::StoreHeader() {
  uint8_t* head = header_;
  std::memset(head, 0, kHeaderSize);
  std::memcpy(head, kMagic, sizeof kMagic);
  PutLE(head, 8, kFormat);
  PutLE(head, 12, salt_);
  PutLE(head, 16, start_.page_size);
  PutLE(head, 20, start_.commit_counter);
  PutLE(head, 24, start_.header_offset);
  PutLE(head, 32, start_.file_size);
  std::memcpy(head + 40, start_.database_header, kDatabaseHeaderImageSize);
  PutLE(head, kRecordCountOffset, record_count_);
  PutLE(head, kCommitStampOffset, start_.commit_stamp);
  PutLE(head, kChecksumOffset, ~CRC32(~0u, head, kChecksumOffset));
}

void TVelRollbackJournal::Begin(const Start& start) {
  start_ = start;
  format_ = kFormat;
  page_size_ = start.page_size;
  record_count_ = start.record_count;
  records_at_ = kHeaderSize;
  records_added_ = 0;
  uint32_t salt = 0;
  platform::RandomBytes(&salt, sizeof salt);
  // A new salt, and never the last one: records of the journal before must not pass.
  salt_ = salt == salt_ ? salt + 1 : salt;
  const int64_t capacity = std::max<int64_t>(kBufferSize, kHeaderSize + RecordSize());
  if (capacity != buffer_capacity_) {
    FreeBuffer();
    buffer_ = static_cast<uint8_t*>(MemoryManager().GetMem(capacity));
    buffer_capacity_ = capacity;
  }
  end_ = 0;
  buffered_ = 0;
  StoreHeader();
  Buffer(header_, kHeaderSize);
}

void TVelRollbackJournal::Buffer(const void* data, int64_t count) {
  if (buffered_ + count > buffer_capacity_) Flush(false);
  std::memcpy(buffer_ + buffered_, data, static_cast<size_t>(count));
  buffered_ += count;
}

void TVelRollbackJournal::AddPage(int32_t page_no, const void* image) {
  uint8_t number[4];
  PutLE(number, 0, page_no);
  uint8_t checksum[4];
  PutLE(checksum, 0, RecordChecksum(records_added_++, page_no, static_cast<const uint8_t*>(image)));
  if (buffered_ + RecordSize() > buffer_capacity_) Flush(false);
  Buffer(number, 4);
  Buffer(image, page_size_);
  Buffer(checksum, 4);
}

void TVelRollbackJournal::AddCountedPage(int32_t page_no, const void* image, bool sync) {
  AddPage(page_no, image);
  Flush(sync);
  ++record_count_;
  StoreHeader();
  WriteAt(0, header_, kHeaderSize);
  if (sync) Sync();
}

void TVelRollbackJournal::WriteAt(int64_t offset, const void* data, int64_t count) {
  errno = 0;
  if (layer_->WriteAt(offset, data, count) != count) {
    // A short write without an error is the disk's way of saying it is full.
    if (errno == 0) errno = ENOSPC;
    RaiseIo("write", count, offset);
  }
}

void TVelRollbackJournal::Sync() {
  if (!layer_->SyncData()) RaiseIo("sync");
}

void TVelRollbackJournal::Flush(bool sync) {
  if (buffered_ > 0) {
    WriteAt(end_, buffer_, buffered_);
    end_ += buffered_;
    buffered_ = 0;
  }
  if (sync) Sync();
}

void TVelRollbackJournal::Invalidate(bool sync, bool keep_content) {
  buffered_ = 0;
  const char zero[sizeof kMagic] = {};
  WriteAt(0, zero, sizeof zero);
  if (!keep_content && layer_->Size() > kKeptSize && !layer_->Truncate(0)) RaiseIo("cut back");
  end_ = 0;
  if (sync) Sync();
}

}  // namespace vel
