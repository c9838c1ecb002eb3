#include "engine/core/pages/disk_page_manager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <climits>
#include <cstring>

#include "engine/core/base/coding.h"
#include "engine/core/base/compression.h"
#include "engine/core/base/error_codes.h"
#include "engine/core/base/memory_manager.h"
#include "engine/core/base/scope_guard.h"
#include "engine/core/base/vel_exception.h"
#include "engine/core/pages/free_space_manager.h"
#include "engine/core/pages/internal_file.h"
#include "engine/core/pages/lock_wait.h"
#include "engine/core/pages/page_cipher.h"
#include "platform/os/file.h"
#include "platform/os/system.h"

namespace vel {

namespace {

// Runs on every way out of a scope.
template <typename F>
struct Finally {
  F f;
  ~Finally() { f(); }
};
template <typename F>
Finally(F) -> Finally<F>;

// Where the last used page, the commit counter and the state byte lie in the database
// header.
constexpr int kHeaderLastUsedPageOffset = 34;
constexpr int kHeaderCommitCounterOffset = 38;
constexpr int kHeaderStateOffset = 42;

// Whether the free-space maps and the internal files can work with these sizes: a data
// part that holds an internal file's header, and a map group (4 * data size * pages per
// extent pages) that 32-bit page numbers can count.
bool UsableSizes(int64_t page_size, int64_t pages_per_extent) {
  const int64_t data_size = page_size - kPageHeaderSize;
  return data_size >= kInternalFileHeaderSize && page_size <= 65535 && pages_per_extent > 0 &&
         pages_per_extent <= 65535 && 4 * data_size * pages_per_extent <= INT32_MAX;
}

}  // namespace

void TVelDatabaseHeader::Store(uint8_t* out) const {
  std::memcpy(out, signature, 16);
  PutLE(out, 16, header_size);
  PutLE(out, 18, version);
  PutLE(out, 26, page_size);
  PutLE(out, 28, pages_per_extent);
  PutLE(out, 30, total_pages);
  PutLE(out, 34, last_used_page);
  PutLE(out, kHeaderCommitCounterOffset, commit_counter);
  out[kHeaderStateOffset] = state;
  out[43] = encrypted;
  std::memcpy(out + 44, reserved, 32);
}

void TVelDatabaseHeader::Load(const uint8_t* in) {
  std::memcpy(signature, in, 16);
  header_size = GetLE<int16_t>(in, 16);
  version = GetLE<double>(in, 18);
  page_size = GetLE<uint16_t>(in, 26);
  pages_per_extent = GetLE<uint16_t>(in, 28);
  total_pages = GetLE<int32_t>(in, 30);
  last_used_page = GetLE<int32_t>(in, 34);
  commit_counter = GetLE<int32_t>(in, kHeaderCommitCounterOffset);
  state = in[kHeaderStateOffset];
  encrypted = in[43];
  std::memcpy(reserved, in + 44, 32);
}

uint64_t TVelDatabaseHeader::Identity() const {
  return GetLE<uint64_t>(reserved, kIdentityOffset - 44);
}

void TVelDatabaseHeader::SetIdentity(uint64_t identity) {
  PutLE(reserved, kIdentityOffset - 44, identity);
}

uint64_t TVelDatabaseHeader::CommitStamp() const {
  return GetLE<uint64_t>(reserved, kCommitStampOffset - 44);
}

void TVelDatabaseHeader::SetCommitStamp(uint64_t stamp) {
  PutLE(reserved, kCommitStampOffset - 44, stamp);
}

namespace {

// 0 is what files of earlier builds carry: never an identity, nor a commit stamp.
uint64_t NewIdentity() {
  uint64_t identity = 0;
  while (identity == 0) platform::RandomBytes(&identity, sizeof identity);
  return identity;
}

// The number a commit that begins at this header counter gives its pages, and that the
// header counts once it is done.
int32_t CommitAfter(int32_t counter) {
  return static_cast<int32_t>(static_cast<uint32_t>(counter) + 1u) & INT32_MAX;
}

// Whether a page stamped with this commit number was written by a commit after the one the
// counter counts (the counter wraps within 31 bits; 0 is a page without a number).
bool StampedAfter(int32_t stamp, int64_t counter) {
  if (stamp == 0 || counter < 0) return false;
  const uint32_t ahead =
      (static_cast<uint32_t>(stamp) - static_cast<uint32_t>(counter)) & INT32_MAX;
  return ahead != 0 && ahead < (1u << 30);
}

}  // namespace

void TVelEncryptionBlock::Store(uint8_t* out) const {
  PutLE(out, 0, block_size);
  out[2] = algorithm;
  out[3] = reserved1;
  std::memcpy(out + 4, check, 256);
  PutLE(out, 260, check_crc);
  std::memcpy(out + 264, reserved2, 16);
}

void TVelEncryptionBlock::Load(const uint8_t* in) {
  block_size = GetLE<int16_t>(in, 0);
  algorithm = in[2];
  reserved1 = in[3];
  std::memcpy(check, in + 4, 256);
  check_crc = GetLE<uint32_t>(in, 260);
  std::memcpy(reserved2, in + 264, 16);
}

namespace {
std::atomic<int64_t> g_page_cache_bytes{kDefaultPageCacheBytes};
}  // namespace

void SetPageCacheBytes(int64_t bytes) {
  g_page_cache_bytes.store(bytes > 0 ? bytes : kDefaultPageCacheBytes);
}

int64_t PageCacheBytes() { return g_page_cache_bytes.load(); }

void TVelDiskPageManager::FitCacheSize() {
  if (cache_size_set_ || page_size_ <= 0) return;
  const int64_t by_memory = static_cast<int64_t>(MemoryManager().GetFreeMemorySize64()) / 16;
  const int64_t bytes = std::min(PageCacheBytes(), by_memory);
  // A few pages at least: a B-tree descent pins its path.
  cache_size_ = static_cast<int32_t>(std::clamp<int64_t>(bytes / page_size_, 16, INT32_MAX));
}

bool RetryWithSleep(int32_t attempts, int32_t milliseconds, const std::function<bool()>& lock) {
  TVelLockWait wait;
  for (int32_t i = 0; i < attempts; ++i) {
    if (lock()) return true;
    if (!wait.Sleep(milliseconds)) return false;
  }
  return false;
}

void CheckPageType(uint16_t found, uint16_t wanted, int32_t native_code) {
  if (found != wanted) {
    RaiseFmt(native_code, "Wrong page type. Found '%s', but wanted: '%s'",
             {PageTypeName(found), PageTypeName(wanted)});
  }
}

TVelDiskPageManager::TVelDiskPageManager(std::unique_ptr<FileLayer> layer)
    : file_(std::make_unique<TVelDatabaseFile>(std::move(layer))) {
  SetPageSize(4096, kPageHeaderSize);
  SetDefaultHeader();
}

TVelDiskPageManager::~TVelDiskPageManager() {
  // A failed close in a destructor has nobody to report to; the descriptor is gone.
  CleanupQuietly([&] { CloseDatabaseFile(); });
}

void TVelDiskPageManager::SetDefaultHeader() {
  header_ = TVelDatabaseHeader{};
  std::memcpy(header_.signature, kDatabaseSignature, 16);
  header_.header_size = kDatabaseHeaderSize;
  header_.version = kCurrentVersion;
  header_.page_size = 4096;
  header_.pages_per_extent = 8;
  header_.total_pages = 0;
  header_.last_used_page = -1;
  header_.commit_counter = 0;
  header_.state = 2;
  header_.encrypted = 0;
}

void TVelDiskPageManager::SetOffsets(int64_t header_offset, int64_t encryption_offset,
                                     int64_t lock_offset, int64_t next_id_offset) {
  header_offset_ = header_offset;
  encryption_offset_ = encryption_offset;
  lock_block_offset_ = lock_offset;
  next_object_id_offset_ = next_id_offset;
  page0_offset_ = next_id_offset + 4;
}

void TVelDiskPageManager::CheckFileOpen(int32_t native_code) const {
  if (!file_->Opened()) Raise(native_code, "Error - database file is not opened.");
}

void TVelDiskPageManager::CreateDatabaseFile(const std::string& file_name,
                                             const TVelPassword& password, int32_t pages_per_extent,
                                             int32_t page_size) {
  if (file_->Opened()) RaiseFmt(kErrFileInUseCreateDatabaseFile, {file_name});
  // Sizes that the maps cannot work with would only fail later, on every workstation.
  if (!UsableSizes(page_size, pages_per_extent)) Raise(kErrInvalidDatabaseFormat);
  SetPageSize(page_size, kPageHeaderSize);
  FitCacheSize();
  password_ = password;
  file_->CreateFile(file_name);
  read_only_ = false;
  exclusive_ = true;
  multi_user_ = false;
  database_lock_count_ = 0;
  SetOffsets(0, 76, 356, 376);
  SetDefaultHeader();
  header_.encrypted = password.text.empty() ? 0 : 0xFF;
  header_.reserved[kPageChecksumFormIndex] = kPlacedPageChecksums;
  damage_found_ = false;
  confirmed_commit_counter_ = -1;
  header_.page_size = static_cast<uint16_t>(page_size);
  header_.pages_per_extent = static_cast<uint16_t>(pages_per_extent);
  header_.SetIdentity(NewIdentity());
  encryption_ = TVelEncryptionBlock{};
  {
    // The error that stopped the create is the one to report, not a failing close behind it.
    CleanupOnFailure close_file([&] {
      recovery_ready_ = false;
      if (journal_) journal_->Close();
      file_->CloseFile();
    });
    if (header_.encrypted) {
      encryption_.algorithm = password.algorithm;
      for (uint8_t& b : encryption_.check) b = static_cast<uint8_t>(platform::RandomBelow(255));
      encryption_.check_crc = PageCRC32(0, encryption_.check, 256);
      // A failed encryption must not leave the check block in the clear.
      try {
        EncryptPage(password.algorithm, encryption_.check, 256, password.text);
      } catch (const std::exception&) {
        Raise(kErrCannotEncryptDatabaseCheckBlock);
      }
    }
    WriteHeader();
    WriteEncryptionBlock();
    std::memset(lock_block_, 0, sizeof lock_block_);
    PutLE<int16_t>(lock_block_, 0, kLockBlockSize);
    WriteLockBlock();
    // Without NextObjectID the page area would start 4 bytes early; refuse instead.
    if (!RetryWithSleep(kLockAttempts, kLockSleepMs, [this] { return LockNextObjectID(); })) {
      Raise(kErrCannotGetNextObjectIDCreateDatabaseFile);
    }
    Finally unlock{[this] { UnlockNextObjectID(); }};
    int32_t zero = 0;
    file_->WriteBuffer(&zero, kErrCannotWriteFileCreateDatabaseFile, next_object_id_offset_, 4);
    // A journal left by an earlier file of this name must never be applied to this one.
    platform::RemoveFile(RollbackJournalPath(file_name));
    OpenJournal(file_name, true);
  }
  free_space_ = std::make_unique<TVelDatabaseFreeSpaceManager>(this);
}

bool TVelDiskPageManager::IsFileReadOnly(const std::string& file_name, bool& multi_user) {
  struct stat st;
  if (::stat(file_name.c_str(), &st) != 0) return false;
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
    multi_user = false;
    return true;
  }
  // A trial open for writing decides (permissions, read-only mounts).
  int fd = ::open(file_name.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return true;
  ::close(fd);
  return false;
}

void TVelDiskPageManager::OpenDatabaseFile(const std::string& file_name,
                                           const TVelPassword& password, bool& multi_user,
                                           bool exclusive, bool& needs_repair, bool& read_only) {
  if (file_->Opened()) RaiseFmt(kErrFileInUseOpenDatabaseFile, {file_name});
  password_ = password;
  if (!read_only && platform::FileExists(file_name)) {
    read_only = IsFileReadOnly(file_name, multi_user);
  }
  multi_user_ = multi_user;
  // A read-only open shares the file whatever was asked; claiming exclusive use would let
  // table locks skip their bytes while other workstations write.
  exclusive_ = exclusive && !read_only;
  read_only_ = read_only;
  if (read_only) {
    file_->OpenFile(file_name, famRead, fsmReadWrite);
  } else if (exclusive) {
    file_->OpenFile(file_name, famReadWrite, fsmNone);
    multi_user_ = false;
    multi_user = false;
  } else {
    file_->OpenFile(file_name, famReadWrite, fsmReadWrite);
  }
  database_lock_count_ = 0;
  opening_ = true;
  Finally opened{[this] { opening_ = false; }};
  damage_found_ = false;
  confirmed_commit_counter_ = -1;
  {
    // The handle is not left open behind a failed open; the open's error is the one to
    // report, not a failing close behind it.
    CleanupOnFailure close_file([&] {
      recovery_ready_ = false;
      free_space_.reset();
      if (journal_) journal_->Close();
      file_->CloseFile();
    });
    // H is not known yet: the database lock sits where it is for H = 0.
    SetOffsets(0, 76, 356, 376);
    if (!RetryWithSleep(kLockAttempts, kLockSleepMs, [this] { return LockDatabase(); })) {
      Raise(kErrDatabaseLockedOpenDatabaseFile);
    }
    int64_t found = 0;
    {
      Finally unlock{[this] { UnlockDatabase(); }};
      if (!file_->FindDatabaseHeader(&found)) found = 0;
      uint8_t raw[TVelDatabaseHeader::kSize];
      file_->ReadBufferWithRetry(raw, kErrCannotReadFromFile, found, TVelDatabaseHeader::kSize);
      header_.Load(raw);
    }
    if (std::memcmp(header_.signature, kDatabaseSignature, 16) != 0) {
      RaiseFmt(kErrInvalidFileFormat,
               {std::string(header_.signature, 16), std::string(kDatabaseSignature)});
    }
    if (!UsableSizes(header_.page_size, header_.pages_per_extent) || header_.header_size < 0) {
      Raise(kErrInvalidDatabaseFormat);
    }
    SetPageSize(header_.page_size, kPageHeaderSize);
    FitCacheSize();
    int64_t encryption_offset = found + header_.header_size;
    SetOffsets(found, encryption_offset, encryption_offset + TVelEncryptionBlock::kSize,
               encryption_offset + TVelEncryptionBlock::kSize + kLockBlockSize);
    ReadEncryptionBlock();
    if (header_.encrypted) {
      password_.algorithm = encryption_.algorithm;
      if (!PasswordOpensFile(password_.text)) Raise(kErrCannotOpenDatabaseBecauseIncorrect);
    }
    if (encryption_offset_ + encryption_.block_size != lock_block_offset_) {
      Raise(kErrInvalidDatabaseFormat);
    }
    int16_t lock_size = ReadLockBlockSize();
    if (lock_size < 0) Raise(kErrInvalidDatabaseFormat);
    SetOffsets(found, encryption_offset_, lock_block_offset_, lock_block_offset_ + lock_size);
    // A commit a crash cut short is rolled back by the first lock, before anything is read
    // or the header's state is judged.
    OpenJournal(file_name, !read_only);
    if (!RetryWithSleep(kLockAttempts, kLockSleepMs, [this] { return LockDatabase(); })) {
      Raise(kErrDatabaseLockedOpenDatabaseFile);
    }
    {
      Finally unlock{[this] { UnlockDatabase(); }};
      ReadHeader();
      if (!read_only) GiveIdentity();
      free_space_ = std::make_unique<TVelDatabaseFreeSpaceManager>(this);
      // A copy taken while another workstation committed (see the file comment).
      if (header_.state == 2 && TailWrittenLater()) FlagForRepair();
    }
    committed_pages_ = header_.total_pages;
    needs_repair = header_.state != 2 || !(header_.version >= kMinimumVersion) || damage_found_;
  }
}

void TVelDiskPageManager::GiveIdentity() {
  if (header_.Identity() != 0) return;
  header_.SetIdentity(NewIdentity());
  WriteHeader();
  // A journal carries the identity from the next commit on and is synced before that
  // commit touches the file: the header must not lose the identity to a power cut then.
  file_->FlushFileBuffers();
}

void TVelDiskPageManager::CloseDatabaseFile() {
  ForgetReadAhead();
  if (free_space_ && !reserved_.empty() && file_->Opened() && !read_only_) {
    // A page that cannot be given back now stays marked used: lost room, never lost data.
    CleanupQuietly([&] { GiveBackReserved(); });
  }
  reserved_.clear();
  allocated_since_settled_ = 0;
  free_space_.reset();
  database_lock_count_ = 0;
  recovery_ready_ = false;
  journaling_ = false;
  if (journal_) journal_->Close();
  if (file_->Opened()) file_->CloseFile();
}

void TVelDiskPageManager::ReadHeader() {
  CheckFileOpen(kErrFileNotOpenReadHeader);
  uint8_t raw[TVelDatabaseHeader::kSize];
  file_->ReadBufferWithRetry(raw, kErrCannotReadFromFile, header_offset_,
                             TVelDatabaseHeader::kSize);
  header_.Load(raw);
}

void TVelDiskPageManager::WriteHeader() {
  CheckFileOpen(kErrFileNotOpenWriteHeader);
  uint8_t raw[TVelDatabaseHeader::kSize];
  header_.Store(raw);
  file_->WriteBuffer(raw, kErrHeaderWrite, header_offset_, TVelDatabaseHeader::kSize);
}

bool TVelDiskPageManager::PasswordOpensFile(const std::string& password) const {
  if (!header_.encrypted) return true;
  uint8_t check[256];
  std::memcpy(check, encryption_.check, 256);
  try {
    DecryptPage(encryption_.algorithm, check, 256, password);
  } catch (const std::exception&) {
    return false;  // the check block cannot be read with this password
  }
  return PageCRC32(0, check, 256) == encryption_.check_crc;
}

void TVelDiskPageManager::ReadEncryptionBlock() {
  CheckFileOpen(kErrFileNotOpenReadEncryptionBlock);
  uint8_t raw[TVelEncryptionBlock::kSize];
  file_->ReadBufferWithRetry(raw, kErrCannotReadFromFileReadEncryptionBlock, encryption_offset_,
                             TVelEncryptionBlock::kSize);
  encryption_.Load(raw);
}

void TVelDiskPageManager::WriteEncryptionBlock() {
  CheckFileOpen(kErrFileNotOpenWriteEncryptionBlock);
  uint8_t raw[TVelEncryptionBlock::kSize];
  encryption_.Store(raw);
  file_->WriteBuffer(raw, kErrEncryptionBlockWrite, encryption_offset_, TVelEncryptionBlock::kSize);
}

int16_t TVelDiskPageManager::ReadLockBlockSize() {
  CheckFileOpen(kErrFileNotOpenReadLockBlockSize);
  uint8_t raw[2];
  file_->ReadBufferWithRetry(raw, kErrCannotReadFromFileReadLockBlockSize, lock_block_offset_, 2);
  return GetLE<int16_t>(raw, 0);
}

void TVelDiskPageManager::WriteLockBlock() {
  CheckFileOpen(kErrFileNotOpenWriteLockBlock);
  file_->WriteBuffer(lock_block_, kErrCannotWriteFileWriteLockBlock, lock_block_offset_,
                     kLockBlockSize);
}

int64_t TVelDiskPageManager::GetPageOffset(int32_t page_no) const {
  if (page_no < 0) RaiseFmt(kErrInvalidPageNo, {page_no});
  return page0_offset_ + static_cast<int64_t>(page_no) * page_size_;
}

void TVelDiskPageManager::ReadPagePart(void* buffer, int32_t page_no, int32_t count,
                                       int32_t offset) {
  if (offset < 0 || count < 0 || static_cast<int64_t>(offset) + count > page_size_) {
    RaiseFmt(kErrBadPageOffsetReadPagePart, {static_cast<int64_t>(offset) + count, page_size_});
  }
  file_->ReadBufferWithRetry(buffer, kErrCannotReadFromFileReadPagePart,
                             GetPageOffset(page_no) + offset, count);
}

void TVelDiskPageManager::WritePagePart(const void* buffer, int32_t page_no, int32_t count,
                                        int32_t offset) {
  if (offset < 0 || count < 0 || static_cast<int64_t>(offset) + count > page_size_) {
    RaiseFmt(kErrBadPageOffsetWritePagePart, {static_cast<int64_t>(offset) + count, page_size_});
  }
  ForgetReadAhead();
  JournalBeforeWrite(page_no);
  file_->WriteBuffer(buffer, kErrCannotWriteFile, GetPageOffset(page_no) + offset, count);
}

int32_t TVelDiskPageManager::ReadChangeCounter(int32_t page_no) {
  if (!multi_user_) return kFreedChangeCounter;
  int32_t value = kFreedChangeCounter;
  try {
    int32_t got = 0;
    if (!file_->ReadBuffer(&value, GetPageOffset(page_no) + kPageChangeCounterOffset, 4, &got) ||
        got != 4) {
      return kFreedChangeCounter;
    }
  } catch (const EVelException&) {
    return kFreedChangeCounter;
  }
  return value;
}

void TVelDiskPageManager::WriteChangeCounter(int32_t page_no, int32_t value) {
  ForgetReadAhead();
  JournalBeforeWrite(page_no);
  file_->WriteBuffer(&value, kErrCannotWriteFileWriteChangeCounter,
                     GetPageOffset(page_no) + kPageChangeCounterOffset, 4);
}

bool TVelDiskPageManager::LockDatabase() {
  if (database_lock_count_ > 0) {
    ++database_lock_count_;
    return true;
  }
  if (!file_->LockByte(1, lock_block_offset_ + 4)) return false;
  database_lock_count_ = 1;
  ++database_lock_generation_;
  if (recovery_ready_ && journal_) {
    CleanupOnFailure unlock([&] { UnlockDatabase(); });
    FollowReplacedJournal();
    // The open reports the damage through needs_repair; any later lock stops the work.
    if (RecoverHotJournal() == Recovery::kDamaged && !opening_) Raise(kErrJournalDamaged);
    if (journal_->MustTakeOver() && !read_only_) journal_->TakeOver(file_->FileName());
  }
  return true;
}

bool TVelDiskPageManager::UnlockDatabase() {
  if (database_lock_count_ <= 0) return false;
  if (database_lock_count_ > 1) {
    --database_lock_count_;
    return true;
  }
  bool ok = file_->UnlockByte(1, lock_block_offset_ + 4);
  database_lock_count_ = 0;
  return ok;
}

bool TVelDiskPageManager::LockTables() { return file_->LockByte(1, lock_block_offset_ + 3); }
bool TVelDiskPageManager::UnlockTables() { return file_->UnlockByte(1, lock_block_offset_ + 3); }
bool TVelDiskPageManager::TablesLockHeld() { return file_->IsByteLocked(lock_block_offset_ + 3); }
bool TVelDiskPageManager::LockNextObjectID() { return file_->LockByte(1, next_object_id_offset_); }
bool TVelDiskPageManager::UnlockNextObjectID() {
  return file_->UnlockByte(1, next_object_id_offset_);
}
bool TVelDiskPageManager::LockPageByte(int32_t page_no, int32_t offset) {
  return file_->LockByte(1, GetPageOffset(page_no) + offset);
}
bool TVelDiskPageManager::UnlockPageByte(int32_t page_no, int32_t offset) {
  return file_->UnlockByte(1, GetPageOffset(page_no) + offset);
}
bool TVelDiskPageManager::IsPageByteLocked(int32_t page_no, int32_t offset) {
  return file_->IsByteLocked(GetPageOffset(page_no) + offset);
}
bool TVelDiskPageManager::IsPageRegionLocked(int32_t page_no, int32_t offset, int32_t count) {
  return file_->IsRegionLocked(count, GetPageOffset(page_no) + offset);
}

int32_t TVelDiskPageManager::GetNextObjectID() {
  CheckFileOpen(kErrFileNotOpenGetNextObjectID);
  if (!RetryWithSleep(kLockAttempts, kLockSleepMs, [this] { return LockNextObjectID(); })) {
    Raise(kErrCannotGetNextObjectIDCreateDatabaseFile);
  }
  Finally unlock{[this] { UnlockNextObjectID(); }};
  int32_t stored = 0;
  file_->ReadBufferWithRetry(&stored, kErrNextObjectIDRead, next_object_id_offset_, 4);
  if (stored == INT32_MAX) Raise(kErrCannotGetNextObjectID);
  int32_t next = stored + 1;
  if (file_->AccessMode() == famReadWrite) {
    file_->WriteBuffer(&next, kErrCannotWriteFileGetNextObjectID, next_object_id_offset_, 4);
  } else {
    // A read-only session must not reuse the IDs a writer is about to hand out.
    next = static_cast<int32_t>(
        std::min<int64_t>(INT32_MAX, static_cast<int64_t>(next) + platform::RandomBelow(10000)));
  }
  return next;
}

void TVelDiskPageManager::AddPages(int32_t count) {
  if (count <= 0) return;
  // The page area is sized from its own start, so the pages stay where GetPageOffset puts
  // them whatever else the file holds.
  int64_t total = static_cast<int64_t>(header_.total_pages) + count;
  if (total > INT32_MAX) Raise(kErrDatabaseCannotGrow);
  file_->SetSize(page0_offset_ + total * page_size_);
  header_.total_pages = static_cast<int32_t>(total);
}

void TVelDiskPageManager::TruncatePages(int32_t count) {
  if (count <= 0 || count > header_.total_pages) return;
  ForgetReadAhead();
  header_.total_pages -= count;
  // The header first: a file longer than its page area is harmless, while pages cut off
  // under a header that still counts them (a failed write or a crash between the two)
  // would leave map pages the header points at missing for good.
  WriteHeader();
  file_->SetSize(page0_offset_ + static_cast<int64_t>(header_.total_pages) * page_size_);
}

void TVelDiskPageManager::TruncateUnusedPages() {
  if (!RetryWithSleep(kLockAttempts, kLockSleepMs, [this] { return LockDatabase(); })) {
    Raise(kErrDatabaseIsLockedAllocatePage);
  }
  Finally unlock{[this] { UnlockDatabase(); }};
  ReadHeader();
  if (free_space_) free_space_->DropHeldState();
  int32_t unused = header_.total_pages - 1 - header_.last_used_page;
  if (unused > 0) TruncatePages(unused);
}

int64_t TVelDiskPageManager::PageCountBound() {
  // The file's length covers the pages of every process, also those added since this one
  // last read the header.
  const int64_t by_size = page_size_ > 0 && file_->Opened() ? file_->GetSize() / page_size_ : 0;
  return std::max<int64_t>(by_size, header_.total_pages) + 1;
}

int32_t TVelDiskPageManager::GetPageCount() {
  if (!LockDatabase()) Raise(kErrDatabaseLockedGetPageCount);
  Finally unlock{[this] { UnlockDatabase(); }};
  ReadHeader();
  return header_.total_pages;
}

void TVelDiskPageManager::AllocatePage(TVelPage* page) {
  if (reserved_.empty()) {
    const int32_t run = allocated_since_settled_ < kAllocationsBeforeRuns
                            ? 1
                            : std::min(allocated_since_settled_, kAllocationRun);
    std::vector<int32_t> pages = free_space_->AllocatePages(run);
    reserved_.assign(pages.rbegin(), pages.rend());
  }
  page->AllocBuffer();
  page->page_no = reserved_.back();
  reserved_.pop_back();
  ++allocated_since_settled_;
}

void TVelDiskPageManager::GiveBackReserved() {
  allocated_since_settled_ = 0;
  while (!reserved_.empty()) {
    // Never written: its place in the file holds nothing anyone reads.
    free_space_->FreePage(reserved_.back());
    reserved_.pop_back();
  }
}

void TVelDiskPageManager::RollbackSession(int32_t session_id) {
  TVelPageManager::RollbackSession(session_id);
  GiveBackReserved();
}

void TVelDiskPageManager::FreePage(int32_t page_no) {
  WriteChangeCounter(page_no, kFreedChangeCounter);
  free_space_->FreePage(page_no);
}

void TVelDiskPageManager::ReadAhead(const int32_t* pages, int32_t count) noexcept {
  if (count < 1 || pages[0] < 0 || ReadAheadNeedless(pages[0])) return;
  if (NameInLastRun(pages, count) || count < 2) return;
  const int32_t first = pages[0];
  const int32_t span = pages[count - 1] - first + 1;
  if (span > ReadAheadSpan() || span < count) return;
  ForgetReadAhead();
  const size_t bytes = static_cast<size_t>(span) * static_cast<size_t>(page_size_);
  try {
    if (ahead_.size() < bytes) ahead_.resize(bytes);
    ahead_named_.assign(static_cast<size_t>(span), false);
    for (int32_t k = 0; k < count; ++k) ahead_named_[static_cast<size_t>(pages[k] - first)] = true;
    int32_t got = 0;
    ++page_file_reads_;
    if (!file_->ReadBuffer(ahead_.data(), GetPageOffset(first), static_cast<int32_t>(bytes),
                           &got)) {
      return;
    }
    // A stretch cut short by the file's end keeps its whole pages; the read of any other
    // page reports what is wrong with it.
    ahead_count_ = got / page_size_;
  } catch (...) {
    // Read-ahead is only ever a shortcut: each page is read again on its own.
    ahead_count_ = 0;
    return;
  }
  ahead_first_ = first;
  ahead_epoch_ = epoch_;
  ahead_generation_ = commit_generation_;
}

bool TVelDiskPageManager::NameInLastRun(const int32_t* pages, int32_t count) noexcept {
  if (ahead_count_ == 0 || ahead_epoch_ != epoch_ || ahead_generation_ != commit_generation_ ||
      pages[0] < ahead_first_ || pages[0] - ahead_first_ >= ahead_count_) {
    return false;
  }
  // Read in this epoch and commit generation, so by no one's commit since, and the namer
  // reads these pages under its own lock now: the images are what the file holds.
  for (int32_t k = 0; k < count && pages[k] >= ahead_first_ &&
                      pages[k] - ahead_first_ < ahead_count_;
       ++k) {
    ahead_named_[static_cast<size_t>(pages[k] - ahead_first_)] = true;
  }
  return true;
}

bool TVelDiskPageManager::ReadAheadNeedless(int32_t page_no) const {
  if (!file_->Opened() || !ReadsSteady() || shared_cache_.Find(page_no) != nullptr) return true;
  return ahead_count_ > 0 && page_no >= ahead_first_ && page_no - ahead_first_ < ahead_count_ &&
         ahead_named_[static_cast<size_t>(page_no - ahead_first_)] && ahead_epoch_ == epoch_ &&
         ahead_generation_ == commit_generation_;
}

bool TVelDiskPageManager::TakeReadAhead(TVelPage* page) {
  if (ahead_count_ == 0) return false;
  // Images of an earlier epoch, or from before a write of this process, may be stale; so
  // may any once another workstation could be writing the table.
  if (ahead_epoch_ != epoch_ || ahead_generation_ != commit_generation_ || !ReadsSteady() ||
      file_reads_depth_ > 0) {
    ForgetReadAhead();
    return false;
  }
  const int64_t k = static_cast<int64_t>(page->page_no) - ahead_first_;
  if (k < 0 || k >= ahead_count_ || !ahead_named_[static_cast<size_t>(k)]) return false;
  std::memcpy(page->Buffer(), ahead_.data() + k * page_size_, static_cast<size_t>(page_size_));
  return true;
}

bool TVelDiskPageManager::ReadAndCheckPage(TVelPage* page, bool ahead) {
  // A failed or short read raises: a zero-filled or partial buffer is never a page.
  if (!ahead || !TakeReadAhead(page)) {
    CleanupOnFailure unread([&] { page->SetChangeCounter(kFreedChangeCounter); });
    ++page_file_reads_;
    file_->ReadBufferWithRetry(page->Buffer(), kErrCannotReadFromFileReadPagePart,
                               GetPageOffset(page->page_no), page_size_);
  }
  // Map pages and the direct internal files (sessions, table locks) are written in parts
  // straight in the file, never encrypted and without a checksum. Direct files of earlier
  // builds carry 0xFF and a checksum there, and are read the same way.
  if (free_space_->IsMapPage(page->page_no) || IsDirectFilePageType(page->PageType())) {
    return true;
  }
  // A freed page is free space, whatever it holds: a page freed by the commit that made it
  // was never written at all. A stale reference finds it no page of its owner's by the
  // counter.
  if (page->ChangeCounter() == kFreedChangeCounter) return true;
  const bool placed = PlacedChecksums();
  if (Encrypted()) {
    try {
      DecryptPage(page->Algorithm(), page->PageData(), data_size_, password_.text);
    } catch (const std::exception&) {
      return false;  // reported as the damaged page it is
    }
    return page->DataChecksum() ==
           (placed ? PlacedPageChecksum(page->page_no, page->Buffer(), page_size_)
                   : PageCRC32(0, page->PageData(), data_size_));
  }
  if (placed) {
    return page->DataChecksum() == PlacedPageChecksum(page->page_no, page->Buffer(), page_size_);
  }
  // Files of earlier builds: 0 is a page written without a checksum.
  return page->DataChecksum() == 0 || page->DataChecksum() == CRC32C(page->PageData(), data_size_);
}

void TVelDiskPageManager::ReadPage(TVelPage* page) {
  if (!page->Buffer()) page->AllocBufferForRead();
  const bool lock_held = DatabaseLockHeld();
  bool good = false;
  try {
    good = ReadAndCheckPage(page, true);
  } catch (const EVelException&) {
    // A remembered page cut off the file's end with the free tail: nothing to read there.
    if (remembered_ == nullptr || page->page_no < PagesWithin(file_->GetSize())) throw;
    *remembered_ = NotThere::kPastTheEnd;
    page->SetChangeCounter(kFreedChangeCounter);
    return;
  }
  // Written by a commit the header does not count (see the file comment)?
  bool later = good && WrittenAfterHeader(*page, lock_held);
  if (((!good && multi_user_ && !read_only_) || later) && !lock_held) {
    // Read while another workstation's commit was writing it, perhaps: under the database
    // lock no commit is half-written (a dead writer's is rolled back first).
    if (RetryWithSleep(kLockAttempts, kLockSleepMs, [this] { return LockDatabase(); })) {
      Finally unlock{[this] { UnlockDatabase(); }};
      good = ReadAndCheckPage(page, false);
      later = good && WrittenAfterHeader(*page, false);
    } else {
      // Nothing shows it is more than a commit being written: the read waited for the
      // database lock in vain, and says so. Taken for damage, it would flag a sound file
      // for repair whenever a workstation is slow to finish its commit.
      if (!good) {
        page->SetChangeCounter(kFreedChangeCounter);
        Raise(kErrDatabaseLocked);
      }
      later = false;
    }
  }
  if (!good && remembered_ != nullptr && HoldsNoWrittenPage(*page)) {
    // Its caller remembered the number from before another session's or workstation's
    // commit: GetRememberedPage decides (PageNotThere).
    *remembered_ = NotThere::kNeverWritten;
    page->SetChangeCounter(kFreedChangeCounter);
    return;
  }
  if (!good) {
    // Damage is reported instead of read (and copied by a repair) as data, and the file
    // says so at its next open.
    page->SetChangeCounter(kFreedChangeCounter);
    FlagForRepair();
    RaiseFmt(Encrypted() ? kErrDecryptPageError : kErrPageChecksum, {page->page_no});
  }
  // A torn copy: what the page holds is sound, and the repair copies it.
  if (later) FlagForRepair();
  page->loaded = true;
  // Read after the counter that started this epoch was seen: a later commit moves it.
  page->validated_epoch = epoch_;
}

TVelPagePin TVelDiskPageManager::PageNotThere(int32_t session_id, int32_t page_no,
                                              uint16_t expected_type, NotThere found,
                                              TVelPageListing* listing) {
  // Freed, cut off and grown back, or reserved by a transaction not committed yet: another
  // session's or workstation's, so no longer the caller's. A page the owner's own listing
  // still names is the owner's, and damaged.
  if (listing == nullptr || !listing->NamesPage(session_id, page_no)) return TVelPagePin();
  // Read as any other read of it is: the read's own failure.
  if (found == NotThere::kPastTheEnd) return GetPage(session_id, page_no, expected_type);
  FlagForRepair();
  RaiseFmt(Encrypted() ? kErrDecryptPageError : kErrPageChecksum, {page_no});
}

bool TVelDiskPageManager::HoldsNoWrittenPage(const TVelPage& page) {
  // Every page written carries its type and change counter in its header, which is never
  // encrypted; the data of an encrypted page was decrypted in place by the check.
  const uint8_t* image = page.Buffer();
  const int32_t plain = Encrypted() ? kPageHeaderSize : page_size_;
  if (std::all_of(image, image + plain, [](uint8_t b) { return b == 0; })) return true;
  return page.page_no > FileLastUsedPage();
}

int32_t TVelDiskPageManager::FileLastUsedPage() {
  int32_t last = 0;
  file_->ReadBufferWithRetry(&last, kErrCannotReadFromFile,
                             header_offset_ + kHeaderLastUsedPageOffset, 4);
  return last;
}

void TVelDiskPageManager::StampCommit(TVelPage* page) const {
  // Only the commit writes such pages, with the header just read under the database lock.
  if (PlacedChecksums()) {
    PutLE(page->Buffer(), kPageCommitOffset, CommitAfter(header_.commit_counter));
  }
}

int32_t TVelDiskPageManager::FileCommitCounter() {
  int32_t counter = 0;
  file_->ReadBufferWithRetry(&counter, kErrCannotReadFromFile,
                             header_offset_ + kHeaderCommitCounterOffset, 4);
  return counter;
}

bool TVelDiskPageManager::WrittenAfterHeader(const TVelPage& page, bool own_commit) {
  // Once flagged, the file goes to repair whatever else is found.
  if (damage_found_ || !PlacedChecksums() || free_space_->IsMapPage(page.page_no) ||
      IsDirectFilePageType(page.PageType()) || page.ChangeCounter() == kFreedChangeCounter) {
    return false;
  }
  const int32_t stamp = GetLE<int32_t>(page.Buffer(), kPageCommitOffset);
  // This process may be writing the next commit itself while it holds the lock.
  const auto after = [&](int64_t counter) {
    return counter < 0 ||
           StampedAfter(stamp, own_commit ? CommitAfter(static_cast<int32_t>(counter))
                                          : static_cast<int32_t>(counter));
  };
  if (!after(header_.commit_counter) || !after(seen_commit_counter_) ||
      !after(confirmed_commit_counter_)) {
    return false;
  }
  // Other workstations may have committed since this process last looked.
  confirmed_commit_counter_ = FileCommitCounter();
  return after(confirmed_commit_counter_);
}

bool TVelDiskPageManager::TailWrittenLater() {
  if (!PlacedChecksums() || header_.last_used_page < 0) return false;
  const int64_t last = std::min<int64_t>(header_.last_used_page, PagesWithin(file_->GetSize()) - 1);
  const int64_t first =
      std::max<int64_t>(0, last + 1 - std::max<int64_t>(1, kPageRunBytes / page_size_));
  if (last < first) return false;
  const auto count = static_cast<int32_t>(last - first + 1);
  std::vector<uint8_t> run(static_cast<size_t>(count) * static_cast<size_t>(page_size_));
  int32_t got = 0;
  if (!file_->ReadBuffer(run.data(), GetPageOffset(static_cast<int32_t>(first)),
                         static_cast<int32_t>(run.size()), &got) ||
      got != static_cast<int32_t>(run.size())) {
    return false;  // the reads of those pages say what is wrong with them
  }
  for (int32_t k = 0; k < count; ++k) {
    const int32_t page_no = static_cast<int32_t>(first) + k;
    const uint8_t* image = run.data() + static_cast<size_t>(k) * page_size_;
    if (free_space_->IsMapPage(page_no) ||
        GetLE<int32_t>(image, kPageChangeCounterOffset) == kFreedChangeCounter ||
        IsDirectFilePageType(GetLE<uint16_t>(image, kPageTypeOffset)) ||
        !StampedAfter(GetLE<int32_t>(image, kPageCommitOffset), header_.commit_counter)) {
      continue;
    }
    // A page a rolled-back commit gave back keeps that commit's number, free.
    const int32_t pfs = page_no / free_space_->PagesPerPFS() * free_space_->PagesPerPFS();
    uint8_t bits = 0;
    file_->ReadBufferWithRetry(&bits, kErrCannotReadFromFileReadPagePart,
                               GetPageOffset(pfs) + kPageHeaderSize + (page_no - pfs) / 8, 1);
    if (((bits >> ((page_no - pfs) % 8)) & 1) == 0) continue;
    // Only a page that checks tells the commit that wrote it.
    TVelPage page(this);
    page.page_no = page_no;
    page.AllocBuffer();
    if (ReadAndCheckPage(&page, false)) return true;
  }
  return false;
}

void TVelDiskPageManager::SetPageChecksum(TVelPage* page) const {
  if (PlacedChecksums()) {
    page->SetDataChecksum(PlacedPageChecksum(page->page_no, page->Buffer(), page_size_));
  } else if (Encrypted()) {
    page->SetDataChecksum(PageCRC32(0, page->PageData(), data_size_));
  } else {
    page->SetDataChecksum(CRC32C(page->PageData(), data_size_));
  }
}

void TVelDiskPageManager::WritePage(TVelPage* page) { WritePageRun(&page, 1); }

void TVelDiskPageManager::StorePageImage(TVelPage* page, uint8_t* out) {
  JournalBeforeWrite(page->page_no);
  page->SetChangeCounter(NextChangeCounter(page->ChangeCounter()));
  const bool map = free_space_->IsMapPage(page->page_no);
  bool coded = false;
  if (map || IsDirectFilePageType(page->PageType()) || !page->may_encrypt) {
    // Pages written later in parts (map pages, direct internal files) stay plain and carry
    // no checksum, as the page layout says: algorithm 0, checksum 0.
    if (Encrypted()) page->SetAlgorithm(0);
    page->SetDataChecksum(0);
  } else if (Encrypted()) {
    page->SetAlgorithm(password_.algorithm);
    StampCommit(page);
    SetPageChecksum(page);
    coded = true;
  } else {
    StampCommit(page);
    // Checked against this when read back.
    SetPageChecksum(page);
  }
  std::memcpy(out, page->Buffer(), static_cast<size_t>(page_size_));
  if (coded) {
    // The copy is what goes to the file; the page in memory stays plain.
    try {
      EncryptPage(password_.algorithm, out + kPageHeaderSize, data_size_, password_.text);
    } catch (const std::exception& e) {
      RaiseFmt(kErrPageEncrypt, {page->page_no, e.what()});
    }
  }
}

void TVelDiskPageManager::WritePageRun(TVelPage* const* pages, int32_t count) {
  ForgetReadAhead();
  const size_t bytes = static_cast<size_t>(count) * static_cast<size_t>(page_size_);
  if (write_run_.size() < bytes) write_run_.resize(bytes);
  for (int32_t k = 0; k < count; ++k) {
    assert((k == 0 || pages[k]->page_no == pages[k - 1]->page_no + 1) && "a run of neighbours");
    StorePageImage(pages[k], write_run_.data() + static_cast<size_t>(k) * page_size_);
  }
  file_->WriteBuffer(write_run_.data(), kErrPageWrite, GetPageOffset(pages[0]->page_no),
                     static_cast<int32_t>(bytes));
  // Written under the database lock after the commit looked at the counter.
  for (int32_t k = 0; k < count; ++k) pages[k]->validated_epoch = epoch_;
}

void TVelDiskPageManager::FlagForRepair() noexcept {
  // Kept in memory: a read never writes the file (a repair that is refused leaves it byte
  // for byte as it was); the next commit of this handle writes the flag.
  damage_found_ = true;
}

void TVelDiskPageManager::MarkPageFreed(int32_t session_id, int32_t page_no) {
  free_space_->CheckNotMapPage(page_no);
  TVelPageManager::MarkPageFreed(session_id, page_no);
}

TVelPage* TVelDiskPageManager::PinPage(int32_t session_id, int32_t page_no,
                                       uint16_t expected_type) {
  free_space_->CheckNotMapPage(page_no);
  return TVelPageManager::PinPage(session_id, page_no, expected_type);
}

void TVelDiskPageManager::CommitSession(int32_t session_id) { CommitSession(session_id, false); }

void TVelDiskPageManager::CommitSession(int32_t session_id, bool flush) {
  if (!SessionHasChanges(session_id)) return;
  // A commit refused by its checks (a page still pinned: the caller's mistake) or for the
  // database lock writes nothing and leaves the session as it was, for its caller to roll
  // back or try again.
  CheckCommit(session_id);
  if (!RetryWithSleep(kLockAttempts, kLockSleepMs, [this] { return LockDatabase(); })) {
    Raise(kErrDatabaseLocked);
  }
  Finally unlock{[this] { UnlockDatabase(); }};
  failed_commit_settled_ = false;
  CleanupOnFailure roll_back([&] {
    // Refused once it began (a full disk, an I/O error), the commit is a rollback: its
    // changes left in the session would be written by the session's next commit, a
    // statement refused once saved all the same. The session ends as before its changes;
    // its new pages go back to the maps (and the file's tail with them) by the journal or
    // by this rollback.
    CleanupQuietly([&] { RollbackSession(session_id); });
    // The file at its last commit again, its maps included: the room the session's new
    // pages took goes back too (a refused large transaction must not leave the file grown).
    if (failed_commit_settled_ && free_space_) free_space_->GiveBackFreeTail(committed_pages_);
  });
  CommitLocked(session_id, flush || DurableCommits);
}

void TVelDiskPageManager::CommitLocked(int32_t session_id, bool flush) {
  // A journal this user may not write is never skipped: it is taken over first (20311
  // when the folder does not let this user), as the first database lock does.
  if (JournalCommits && journal_ && journal_->MustTakeOver() && !read_only_) {
    journal_->TakeOver(file_->FileName());
  }
  ReadHeader();
  // Another process committed since this one last looked: its cached pages need a check.
  if (header_.commit_counter != seen_commit_counter_) ++epoch_;
  ++commit_generation_;
  // Only a commit that found the file consistent may mark it consistent again: a file
  // flagged for repair stays flagged.
  const bool was_consistent = header_.state == 2;
  const bool journal = JournalCommits && journal_ && journal_->Writable();
  // Set before the first write to the file: from then on the file may differ from its last
  // commit.
  bool touched = false;
  {
    CleanupOnFailure settle([&] {
      failed_commit_settled_ = journal ? RollBackFailedCommit(session_id, touched) : !touched;
    });
    if (journal) BeginCommitJournal(session_id, flush);
    // State 1 tells a build that knows no journal that this commit may be torn.
    header_.state = 1;
    touched = true;
    WriteHeader();
    if (flush && !journal) file_->FlushFileBuffers();
    CommitSessionPages(session_id);
    if (flush) file_->FlushFileBuffers();
    header_.commit_counter =
        static_cast<int32_t>(static_cast<uint32_t>(header_.commit_counter) + 1u) & INT32_MAX;
    header_.state = was_consistent && !damage_found_ ? 2 : 1;
    WriteHeader();
    if (flush) file_->FlushFileBuffers();
  }
  seen_commit_counter_ = header_.commit_counter;
  committed_pages_ = header_.total_pages;
  if (journal) {
    journaling_ = false;
    // The commit is complete and counted in the header, so its journal names a commit
    // counter the file has left behind and is never applied; the next commit overwrites it.
    CleanupQuietly([&] { journal_->Invalidate(false); });
  }
  // The commit is whole: the pages of a run it did not use are free again (those left by a
  // failure here are freed at the next commit, rollback or close).
  CleanupQuietly([&] { GiveBackReserved(); });
}

void TVelDiskPageManager::FollowReplacedJournal() {
  if (!journal_->NameGone()) return;
  // Another user's process put a journal it may write in place of this one: a commit
  // journalled into the old file would leave nothing at the journal's name to roll back.
  if (read_only_) {
    journal_->OpenForReading(journal_path_);
  } else {
    journal_->OpenForWriting(journal_path_, file_->FileName());
  }
}

void TVelDiskPageManager::OpenJournal(const std::string& file_name, bool write) {
  journal_path_ = RollbackJournalPath(file_name);
  journal_ =
      std::make_unique<TVelRollbackJournal>(JournalLayerFactory ? JournalLayerFactory() : nullptr);
  if (write) {
    journal_->OpenForWriting(journal_path_, file_name);
  } else {
    journal_->OpenForReading(journal_path_);
  }
  recovery_ready_ = true;
}

TVelDiskPageManager::Recovery TVelDiskPageManager::RecoverHotJournal() {
  // A read-only handle opened before a writer made the journal looks again.
  if (!journal_->IsOpen() && !journal_->OpenForReading(journal_path_)) return Recovery::kNone;
  if (!journal_->MayBeValid()) return Recovery::kNone;
  uint8_t raw[TVelDatabaseHeader::kSize];
  file_->ReadBufferWithRetry(raw, kErrCannotReadFromFile, header_offset_,
                             TVelDatabaseHeader::kSize);
  TVelRollbackJournal::Start start;
  const bool hot = journal_->ReadStart(&start) && JournalBelongsHere(start, raw);
  const int64_t page_limit = hot ? PagesWithin(start.file_size) : 0;
  const bool complete = hot && journal_->CountedRecordsCheck(page_limit);
  // State 1: the commit had begun to write the file, so its journal was complete then.
  const bool touched = raw[kHeaderStateOffset] != 2;
  if (!journal_->Writable()) {
    if (hot && (complete || touched)) Raise(kErrDatabaseHoldsCommitThatWas);
    return Recovery::kNone;
  }
  if (!hot) {
    // Torn before any page was written, left by a commit the header already counts, or
    // made for another file.
    journal_->Invalidate(false);
    return Recovery::kNone;
  }
  if (!complete) {
    if (!touched) {
      // Cut while it was written: nothing it guards was overwritten.
      journal_->Invalidate(false);
      return Recovery::kNone;
    }
    // Damaged. Applied as if whole it would leave the file saying it is consistent while
    // it reads wrong; left out, the repair would copy the cut commit's half-written rows.
    // Every record that checks is the original of a page the commit may have overwritten:
    // those go back, the file flagged for the repair (see the file comment).
    ApplyJournal(start, page_limit, true);
    return Recovery::kDamaged;
  }
  ApplyJournal(start, page_limit);
  return Recovery::kRolledBack;
}

bool TVelDiskPageManager::JournalBelongsHere(const TVelRollbackJournal::Start& start,
                                             const uint8_t* header) const {
  const uint8_t* saved = start.database_header;
  constexpr int kIdentity = TVelDatabaseHeader::kIdentityOffset;
  // The identity: a copy of another database beside this journal (a backup put back by
  // hand) may well have reached the same commit counter. Files of earlier builds and their
  // journals both carry 0 there.
  //
  // The commit stamp: a copy of this very file (same identity) that made commits of its
  // own may well have reached the same counter, but carries neither the stamp of this
  // journal's commit (written with the commit's first header write) nor the one the file
  // had when the commit began (the commit had not written the header yet; its journal
  // still gives back the pages its session allocated). A journal of an earlier build, or
  // a file no stamped commit has written yet, carries none: for them the rest decides.
  constexpr int kStamp = TVelDatabaseHeader::kCommitStampOffset;
  const uint64_t stamp = GetLE<uint64_t>(header, kStamp);
  const bool same_commit = start.commit_stamp == 0 || stamp == 0 || stamp == start.commit_stamp ||
                           stamp == GetLE<uint64_t>(saved, kStamp);
  return same_commit &&
         start.commit_counter == GetLE<int32_t>(header, kHeaderCommitCounterOffset) &&
         start.header_offset == header_offset_ && start.page_size == page_size_ &&
         std::memcmp(header, saved, kDatabaseSignatureSize) == 0 &&
         std::memcmp(header + kIdentity, saved + kIdentity, 8) == 0;
}

int64_t TVelDiskPageManager::PagesWithin(int64_t file_size) const {
  return std::max<int64_t>(0, (file_size - page0_offset_) / page_size_);
}

void TVelDiskPageManager::ApplyJournal(const TVelRollbackJournal::Start& start, int64_t page_limit,
                                       bool damaged) {
  journaling_ = false;
  ForgetReadAhead();
  std::vector<int32_t> restored;
  journal_->ForEachRecord(page_limit, [&](int32_t page_no, const uint8_t* image) {
    file_->WriteBuffer(image, kErrJournalIO, GetPageOffset(page_no), page_size_);
    restored.push_back(page_no);
  });
  // Pages the commit cut off the end come back; pages it freed there are in the journal.
  if (file_->GetSize() < start.file_size) file_->SetSize(start.file_size);
  uint8_t header[TVelDatabaseHeader::kSize];
  std::memcpy(header, start.database_header, sizeof header);
  // What a damaged record guarded may still hold the cut commit's page.
  if (damaged) header[kHeaderStateOffset] = 1;
  file_->WriteBuffer(header, kErrHeaderWrite, header_offset_, TVelDatabaseHeader::kSize);
  file_->FlushFileBuffers();
  // A damaged journal's records stay for whoever looks; its magic goes, so it is judged once.
  journal_->Invalidate(true, damaged);
  if (damaged) {
    FlagForRepair();
  } else {
    ++recovered_commits_;
  }
  // What this process read or wrote of those pages is not the file's content any more.
  for (int32_t page_no : restored) DropFromCache(page_no);
  if (free_space_) free_space_->DropHeldState();
  ReadHeader();
  ++epoch_;
  ++commit_generation_;
  seen_commit_counter_ = -1;
  confirmed_commit_counter_ = -1;
}

bool TVelDiskPageManager::NeedsJournal(int32_t page_no) const {
  return page_no >= 0 && page_no < journal_page_limit_ && unguarded_.count(page_no) == 0 &&
         journaled_.count(page_no) == 0;
}

void TVelDiskPageManager::UnallocateInMapImage(int32_t page_no, uint8_t* image,
                                               const std::vector<int32_t>& new_pages) const {
  // Map pages are never encrypted: their data lies in the image as it does in the page.
  uint8_t* data = image + kPageHeaderSize;
  const int32_t pfs = free_space_->PagesPerPFS();
  const int32_t eam = free_space_->PagesPerEAM();
  const int32_t per_extent = header_.pages_per_extent;
  const int64_t extents_per_eam = 4 * static_cast<int64_t>(DataSize());
  for (int32_t p : new_pages) {
    if (p / pfs * pfs == page_no) {
      const int32_t index = p - page_no;
      data[index / 8] = static_cast<uint8_t>(data[index / 8] & ~(1 << (index % 8)));
    }
    if (free_space_->EAMPageOfGroup(p / eam) == page_no) {
      // "Some page free": true now, and the allocator mends the entry should it not be.
      const int64_t i = (p / per_extent) % extents_per_eam;
      const int shift = static_cast<int>(2 * (i % 4));
      data[i / 4] = static_cast<uint8_t>((data[i / 4] & ~(3 << shift)) | (1 << shift));
    }
  }
}

void TVelDiskPageManager::BeginCommitJournal(int32_t session_id, bool sync) {
  journaled_.clear();
  unguarded_.clear();
  const int64_t file_size = file_->GetSize();
  journal_page_limit_ = PagesWithin(file_size);
  std::vector<int32_t> pages;
  std::vector<int32_t> new_pages;
  std::unordered_set<int32_t> maps_of_new;
  if (const TVelSessionPages* rec = FindSession(session_id)) {
    new_pages = rec->new_pages;
    // The pages of a run not handed out yet are free in the maps' images too: a rollback by
    // the journal gives them back with the session's own.
    new_pages.insert(new_pages.end(), reserved_.begin(), reserved_.end());
    std::sort(new_pages.begin(), new_pages.end());
    unguarded_.insert(new_pages.begin(), new_pages.end());
    const TVelSortedPageList& dirty = *rec->dirty;
    pages.reserve(static_cast<size_t>(dirty.Count()) + 3 * rec->freed_pages.size());
    for (int32_t i = 0; i < dirty.Count(); ++i) pages.push_back(dirty.At(i)->page_no);
    const auto add_maps_of = [&](int32_t page_no) {
      const int32_t pfs = page_no / free_space_->PagesPerPFS() * free_space_->PagesPerPFS();
      const int32_t eam = free_space_->EAMPageOfGroup(page_no / free_space_->PagesPerEAM());
      pages.push_back(pfs);
      pages.push_back(eam);
      return std::pair{pfs, eam};
    };
    for (int32_t page_no : rec->freed_pages) {
      pages.push_back(page_no);
      if (page_no >= 0) add_maps_of(page_no);
    }
    // The maps as they were before the session allocated: a rollback gives its pages back.
    for (int32_t page_no : new_pages) {
      const auto [pfs, eam] = add_maps_of(page_no);
      maps_of_new.insert(pfs);
      maps_of_new.insert(eam);
    }
  }
  std::sort(pages.begin(), pages.end());
  pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
  pages.erase(std::remove_if(pages.begin(), pages.end(),
                             [this](int32_t page_no) { return !NeedsJournal(page_no); }),
              pages.end());
  TVelRollbackJournal::Start start;
  start.page_size = page_size_;
  start.commit_counter = header_.commit_counter;
  start.header_offset = header_offset_;
  start.file_size = file_size;
  start.record_count = static_cast<int32_t>(pages.size());
  header_.Store(start.database_header);
  // The commit's own stamp (see the file comment), in the journal and, from the commit's
  // first header write on, in the file.
  uint64_t stamp = NewIdentity();
  while (stamp == header_.CommitStamp()) stamp = NewIdentity();
  start.commit_stamp = stamp;
  header_.SetCommitStamp(stamp);
  journal_->Begin(start);
  // A large commit changes runs of neighbouring pages: each run's originals come in one
  // read instead of one per page.
  const size_t run_limit = static_cast<size_t>(std::max<int64_t>(1, kPageRunBytes / page_size_));
  std::vector<uint8_t> run(run_limit * static_cast<size_t>(page_size_));
  for (size_t first = 0; first < pages.size();) {
    size_t count = 1;
    while (count < run_limit && first + count < pages.size() &&
           pages[first + count] == pages[first] + static_cast<int32_t>(count)) {
      ++count;
    }
    file_->ReadBufferWithRetry(run.data(), kErrCannotReadFromFileReadPagePart,
                               GetPageOffset(pages[first]),
                               static_cast<int32_t>(count) * page_size_);
    for (size_t k = 0; k < count; ++k) {
      const int32_t page_no = pages[first + k];
      uint8_t* image = run.data() + k * static_cast<size_t>(page_size_);
      if (maps_of_new.count(page_no) != 0) UnallocateInMapImage(page_no, image, new_pages);
      journal_->AddPage(page_no, image);
      journaled_.insert(page_no);
    }
    first += count;
  }
  journal_->Flush(sync);
  journal_sync_ = sync;
  journaling_ = true;
}

void TVelDiskPageManager::JournalPage(int32_t page_no) {
  if (!NeedsJournal(page_no)) return;
  std::vector<uint8_t> image(static_cast<size_t>(page_size_));
  file_->ReadBufferWithRetry(image.data(), kErrCannotReadFromFileReadPagePart,
                             GetPageOffset(page_no), page_size_);
  journal_->AddCountedPage(page_no, image.data(), journal_sync_);
  journaled_.insert(page_no);
}

bool TVelDiskPageManager::RollBackFailedCommit(int32_t session_id, bool touched) noexcept {
  journaling_ = false;
  bool settled = !touched;
  try {
    if (!touched) {
      // Nothing reached the file: the journal must not give back pages the session still
      // holds (the session's rollback frees them).
      journal_->Invalidate(false);
    } else {
      TVelRollbackJournal::Start start;
      if (journal_->ReadStart(&start)) {
        const int64_t page_limit = PagesWithin(start.file_size);
        if (journal_->CountedRecordsCheck(page_limit)) {
          ApplyJournal(start, page_limit);
          settled = true;
        }
      }
    }
  } catch (...) {
    // The disk refuses even the rollback. The journal stays as it is, hot, and the next
    // database lock of this or any process rolls it back; the commit's own error is the
    // one to report.
  }
  // Once the file was touched, the journal (applied now or by the next lock) gives the
  // session's new pages back with the maps' images: its own rollback must not free them
  // again.
  if (touched) {
    if (TVelSessionPages* rec = FindSessionRecord(session_id)) rec->new_pages.clear();
    // So are the pages of a run not handed out: handed out again, they would be free in the
    // maps.
    reserved_.clear();
    allocated_since_settled_ = 0;
  }
  // Whatever the commit wrote is in doubt: cached copies and the maps' state are read again.
  for (int32_t page_no : journaled_) DropFromCache(page_no);
  if (free_space_) free_space_->DropHeldState();
  ++epoch_;
  ++commit_generation_;
  seen_commit_counter_ = -1;
  return settled;
}

void TVelDiskPageManager::BeginFileReads() {
  ForgetReadAhead();
  Revalidate();
  ++file_reads_depth_;
}

void TVelDiskPageManager::CheckPageChangeCounter(TVelPage* page) {
  if (!multi_user_ || !file_->Opened()) return;
  if (file_reads_depth_ > 0) {
    ReadPage(page);
    return;
  }
  if (trusted_depth_ > 0 && page->validated_epoch == epoch_) return;
  int32_t on_disk = ReadChangeCounter(page->page_no);
  if (on_disk == page->ChangeCounter() || on_disk == kFreedChangeCounter) {
    page->SetChangeCounter(on_disk);
    page->validated_epoch = epoch_;
    return;
  }
  ReadPage(page);
}

uint32_t TVelDiskPageManager::Revalidate() {
  if (!multi_user_ || !file_->Opened()) return epoch_;
  // The commit counter and the state byte behind it, in one read.
  uint8_t raw[kHeaderStateOffset + 1 - kHeaderCommitCounterOffset];
  const auto read_counter_and_state = [&] {
    file_->ReadBufferWithRetry(raw, kErrCannotReadFromFile,
                               header_offset_ + kHeaderCommitCounterOffset, sizeof raw);
  };
  read_counter_and_state();
  // A commit writes state 1 before its first page and state 2 after its last, so with
  // state 2 no commit has pages half-written in the file. Otherwise a journal that looks
  // valid belongs to a commit being written now or to a writer that died in one, whose
  // half-written pages this reader's lock no longer keeps it from: taking the database
  // lock waits for the first and rolls the second back. (A file flagged for repair keeps
  // state 1 and looks at its journal every time.)
  const bool state_two = raw[kHeaderStateOffset - kHeaderCommitCounterOffset] == 2;
  if (!state_two && journal_ && !DatabaseLockHeld()) FollowReplacedJournal();
  if (!state_two && journal_ && !DatabaseLockHeld() &&
      (journal_->IsOpen() || journal_->OpenForReading(journal_path_)) && journal_->MayBeValid()) {
    if (!RetryWithSleep(kLockAttempts, kLockSleepMs, [this] { return LockDatabase(); })) {
      Raise(kErrDatabaseLocked);
    }
    UnlockDatabase();
    read_counter_and_state();
  }
  const int32_t counter = GetLE<int32_t>(raw, 0);
  if (counter != seen_commit_counter_) {
    seen_commit_counter_ = counter;
    ++epoch_;
    ++commit_generation_;
  }
  return epoch_;
}

}  // namespace vel
