/*
 * Turns a session and a lock type into a byte position in a table's internal file and takes, frees
 * or probes that byte; a compatibility matrix decides which types conflict. CreateFile or Open
 * must come first, since they set both the file and the session count that positions are computed
 * from. CanLock only looks and LockTypeByte only locks, so a caller has to keep LockFile held
 * across the two to make them one step. A record lock is the type 5 byte plus a slot that says
 * which record is meant.
 */
#include "engine/core/pages/table_locks_file.h"

#include <cstring>

#include "engine/core/base/error_codes.h"
#include "engine/core/base/scope_guard.h"
#include "engine/core/base/vel_exception.h"
#include "engine/core/pages/disk_page_manager.h"

namespace vel {

namespace {

// [held][wanted]: 1 when wanted may be taken while another session holds held.
constexpr uint8_t kCompatible[kLockTypeCount][kLockTypeCount] = {
    {1, 1, 1, 1, 1, 1, 0}, {1, 1, 1, 1, 0, 1, 0}, {1, 1, 1, 0, 1, 1, 0}, {1, 1, 0, 0, 0, 1, 0},
    {1, 0, 1, 0, 0, 1, 0}, {1, 1, 1, 1, 1, 1, 0}, {0, 0, 0, 0, 0, 0, 0},
};

}  // namespace

// A type outside the matrix counts as a conflict, so a wrong value refuses the lock instead of
// reading past the table.
bool LockTypesCompatible(uint8_t held, uint8_t wanted) {
  return held < kLockTypeCount && wanted < kLockTypeCount && kCompatible[held][wanted] != 0;
}

// Compares two matrix rows: a covers b unless a lets in some type that b keeps out. Type 4 covers
// 1, because 4 lets in 0, 2 and 5 and 1 lets in all three; it does not cover 3, because 4 lets in
// 2 and 3 does not.
bool LockTypeCovers(uint8_t a, uint8_t b) {
  if (a >= kLockTypeCount || b >= kLockTypeCount) return false;
  for (int t = 0; t < kLockTypeCount; ++t) {
    if (kCompatible[a][t] && !kCompatible[b][t]) return false;
  }
  return true;
}

TVelTableLocksFile::TVelTableLocksFile(TVelDiskPageManager* page_manager)
    : page_manager_(page_manager) {}

TVelTableLocksFile::~TVelTableLocksFile() = default;

int32_t TVelTableLocksFile::CreateFile(int32_t n) {
  auto file = std::make_unique<TVelInternalDBDirectAccessFile>(page_manager_, ptTableLocks);
  file->CreateFile(12 * n);
  n_ = n;
  file_ = std::move(file);
  return file_->StartPage();
}

void TVelTableLocksFile::Open(int32_t first_page) {
  auto file = std::make_unique<TVelInternalDBDirectAccessFile>(page_manager_, ptTableLocks);
  file->Open(first_page);
  // The session count follows from the size alone: 120 bytes give 10 sessions. The members change
  // only after the open succeeded, so an exception leaves them as they were.
  n_ = file->GetSize() / 12;
  file_ = std::move(file);
}

void TVelTableLocksFile::Close() {
  file_.reset();
  n_ = 0;
}

void TVelTableLocksFile::DeleteFile() {
  Checked(kErrTableLocksFileNotOpen).DeleteFile();
  Close();
}

int32_t TVelTableLocksFile::GetFirstPage() const {
  return Checked(kErrTableLocksFileNotOpen).StartPage();
}

TVelInternalDBDirectAccessFile& TVelTableLocksFile::Checked(TVelErrorCode native_code) const {
  if (!file_) Raise(native_code, "Nil pointer occured");
  return *file_;
}

// Keeps a position inside its type's run of n_ bytes: with n_ = 10, type 1 and session 10 would
// give byte 20, which is type 2 of session 0.
void TVelTableLocksFile::CheckSession(int32_t session_id) const {
  if (session_id < 0 || session_id >= n_) {
    Raise(kErrCannotSetTableLockCheckSession);
  }
}

bool TVelTableLocksFile::LockFile() { return Checked(kErrTableLocksFileNotOpenForLock).LockFile(); }
bool TVelTableLocksFile::UnlockFile() {
  return Checked(kErrTableLocksFileNotOpenForLock).UnlockFile();
}

bool TVelTableLocksFile::LockTypeByte(int32_t session_id, uint8_t type) {
  TVelInternalDBDirectAccessFile& file = Checked(kErrTableLocksFileNotOpenForLock);
  CheckSession(session_id);
  // Type 6 must stop here, because position 6 x n_ is where the record slots begin.
  if (type >= ltExclusiveOpen) return false;
  return file.LockByte(type * n_ + session_id);
}

bool TVelTableLocksFile::UnlockTypeByte(int32_t session_id, uint8_t type) {
  TVelInternalDBDirectAccessFile& file = Checked(kErrTableLocksFileNotOpenForUnlock);
  CheckSession(session_id);
  if (type >= ltExclusiveOpen) return false;
  return file.UnlockByte(type * n_ + session_id);
}

bool TVelTableLocksFile::IsTypeByteLocked(int32_t session_id, uint8_t type) {
  TVelInternalDBDirectAccessFile& file = Checked(kErrTableLocksFileNotOpenForLockQuery);
  CheckSession(session_id);
  if (type >= ltExclusiveOpen) return false;
  return file.IsByteLocked(type * n_ + session_id);
}

// Probes the bytes on both sides of the session's own, so its own lock never counts. With n_ = 10,
// type 4 and session 3 it tests bytes 40 to 42 and then 44 to 49; the first or last session has
// only one side.
bool TVelTableLocksFile::IsLockedByOthers(int32_t session_id, uint8_t type) {
  TVelInternalDBDirectAccessFile& file = Checked(kErrTableLocksFileNotOpenForLockQuery);
  if (type >= ltExclusiveOpen) return false;
  const int32_t base = type * n_;
  if (session_id > 0 && file.IsRegionLocked(base, session_id)) return true;
  const int32_t after = n_ - session_id - 1;
  return after > 0 && file.IsRegionLocked(base + session_id + 1, after);
}

// Walks the held types that forbid the wanted one; for type 4 these are 1, 3, 4 and 6. Type 6
// never refuses here, as IsLockedByOthers answers false for it: an exclusive holder shows only
// through the whole-file lock.
bool TVelTableLocksFile::CanLock(int32_t session_id, uint8_t type, uint8_t ignored) {
  Checked(kErrTableLocksFileNotOpenForCanLock);
  for (uint8_t held = 0; held < kLockTypeCount; ++held) {
    if (held == ignored || LockTypesCompatible(held, type)) continue;
    // A transaction's change may go on beside another session's edit outside one.
    if (type == ltTransacted && held == ltEdit) continue;
    if (IsLockedByOthers(session_id, held)) return false;
  }
  return true;
}

bool TVelTableLocksFile::LockRecordSlot(int32_t session_id, const TVelRecordID& record) {
  TVelInternalDBDirectAccessFile& file = Checked(kErrTableLocksFileNotOpenForRecordLock);
  CheckSession(session_id);
  if (!file.LockByte(ltRecordLock * n_ + session_id)) return false;
  uint8_t slot[TVelRecordID::kStoredSize];
  record.Store(slot);
  // A byte without its record ID would block nobody and mislead everybody.
  CleanupOnFailure unlock([&] { file.UnlockByte(ltRecordLock * n_ + session_id); });
  // Slots follow the 6 x n_ lock bytes: with n_ = 10, session 3 locks byte 53 and writes bytes 78
  // to 83.
  file.DirectWriteBuffer(slot, 6, 6 * n_ + 6 * session_id);
  return true;
}

bool TVelTableLocksFile::UnlockRecordSlot(int32_t session_id) {
  TVelInternalDBDirectAccessFile& file = Checked(kErrTableLocksFileNotOpenForRecordLock);
  CheckSession(session_id);
  // The record ID stays in the slot; it means nothing once the byte is free, so readers must test
  // the byte first.
  return file.UnlockByte(ltRecordLock * n_ + session_id);
}

bool TVelTableLocksFile::IsRecordLockedByOthers(int32_t session_id, const TVelRecordID& record) {
  TVelInternalDBDirectAccessFile& file = Checked(kErrTableLocksFileNotOpenForRecordQuery);
  // One probe over the other sessions settles the case without record locks before the loop tests
  // each session and reads slots.
  if (!IsLockedByOthers(session_id, ltRecordLock)) return false;
  for (int32_t other = 0; other < n_; ++other) {
    if (other == session_id || !file.IsByteLocked(ltRecordLock * n_ + other)) continue;
    uint8_t slot[6];
    file.DirectReadBuffer(slot, 6, 6 * n_ + 6 * other);
    if (TVelRecordID::Load(slot) == record) return true;
  }
  return false;
}

}  // namespace vel
