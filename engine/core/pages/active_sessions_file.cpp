#include "engine/core/pages/active_sessions_file.h"

#include <algorithm>

#include "engine/core/base/error_codes.h"
#include "engine/core/base/scope_guard.h"
#include "engine/core/base/vel_exception.h"
#include "engine/core/pages/disk_page_manager.h"

namespace vel {

TVelActiveSessionsFile::TVelActiveSessionsFile(TVelDiskPageManager* page_manager)
    : page_manager_(page_manager) {}

TVelActiveSessionsFile::~TVelActiveSessionsFile() = default;

int32_t TVelActiveSessionsFile::CreateFile(int32_t max_connections) {
  TVelInternalDBDirectAccessFile file(page_manager_, ptActiveSessionList);
  file.CreateFile(max_connections);
  max_connections_ = max_connections;
  return file.StartPage();
}

void TVelActiveSessionsFile::Open(int32_t first_page) {
  auto file = std::make_unique<TVelInternalDBDirectAccessFile>(page_manager_, ptActiveSessionList);
  file->Open(first_page);
  // Never more bytes than the open found room for.
  max_connections_ = std::min(file->GetSize(), file->Size());
  file_ = std::move(file);
}

void TVelActiveSessionsFile::Close() { file_.reset(); }

TVelInternalDBDirectAccessFile& TVelActiveSessionsFile::OpenFile(const char* operation) {
  if (!file_)
    RaiseFmt(kErrCannotPerformThisOperationOpenFile, {operation});
  return *file_;
}

bool TVelActiveSessionsFile::TakeFileLock() {
  return RetryWithSleep(kLockAttempts, kLockSleepMs, [this] { return file_->LockFile(); });
}

int32_t TVelActiveSessionsFile::ConnectSession() {
  if (!page_manager_->MultiUser()) return 0;
  TVelInternalDBDirectAccessFile& file = OpenFile("ConnectSession");
  // Without the whole-file lock the byte locks alone still keep two processes off one
  // byte; the lock only orders concurrent connects.
  const bool file_locked = TakeFileLock();
  int32_t session_id = -1;
  {
    CleanupOnFailure give_back([&] {
      if (session_id != -1) file.UnlockByte(session_id);
      if (file_locked) file.UnlockFile();
    });
    for (int32_t i = 0; i < max_connections_; ++i) {
      // A read-only handle takes shared locks, which do not exclude each other: a byte
      // someone holds is never taken a second time.
      if (file.IsByteLocked(i)) continue;
      if (file.LockByte(i)) {
        session_id = i;
        break;
      }
    }
  }
  if (file_locked && !file.UnlockFile()) {
    // The connect fails, so the slot it took is given back.
    if (session_id != -1) file.UnlockByte(session_id);
    Raise(kErrCannotUnlockSessionsFileConnectSession);
  }
  if (session_id == -1) {
    Raise(kErrCannotConnectSessionMaximum);
  }
  return session_id;
}

void TVelActiveSessionsFile::DisconnectSession(int32_t session_id) {
  if (!page_manager_->MultiUser()) return;
  TVelInternalDBDirectAccessFile& file = OpenFile("DisconnectSession");
  const bool file_locked = TakeFileLock();
  bool released = false;
  {
    CleanupOnFailure unlock_file([&] {
      if (file_locked) file.UnlockFile();
    });
    released = session_id >= 0 && session_id < max_connections_ && file.UnlockByte(session_id);
  }
  const bool file_unlocked = !file_locked || file.UnlockFile();
  if (!released) Raise(kErrCannotDisconnectSession);
  // Once the slot is free the disconnect has done its work; a whole-file lock that will not
  // go is reported, but only here, where the caller can tell the two apart.
  if (!file_unlocked) Raise(kErrCannotUnlockSessionsFileDisconnectSession);
}

bool TVelActiveSessionsFile::LockAllSessions() {
  TVelInternalDBDirectAccessFile& file = OpenFile("LockAllSessions");
  const bool file_locked = TakeFileLock();
  int32_t taken = 0;
  bool all = false;
  {
    CleanupOnFailure give_back([&] {
      while (taken > 0) file.UnlockByte(--taken);
      if (file_locked) file.UnlockFile();
    });
    if (!file.IsRegionLocked(0, max_connections_)) {
      while (taken < max_connections_ && file.LockByte(taken)) ++taken;
      all = taken == max_connections_;
    }
  }
  if (!all) {
    // Someone took a byte between the probe and the locks: hold none of them.
    while (taken > 0) file.UnlockByte(--taken);
  }
  if (file_locked && !file.UnlockFile()) {
    while (taken > 0) file.UnlockByte(--taken);
    Raise(kErrCannotUnlockSessionsFileLockAllSessions);
  }
  return all;
}

void TVelActiveSessionsFile::UnlockAllSessions() {
  TVelInternalDBDirectAccessFile& file = OpenFile("UnlockAllSessions");
  const bool file_locked = TakeFileLock();
  {
    CleanupOnFailure unlock_file([&] {
      if (file_locked) file.UnlockFile();
    });
    for (int32_t i = 0; i < max_connections_; ++i) file.UnlockByte(i);
  }
  if (file_locked && !file.UnlockFile()) Raise(kErrCannotUnlockSessionsFileUnlockAllSessions);
}

}  // namespace vel
