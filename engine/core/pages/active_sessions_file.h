#pragma once
// TVelActiveSessionsFile: one lock byte per allowed connection. A direct internal file of
// page type 5 whose size is the maximum number of connections; a process that holds the
// byte at position i holds session i (position i lies, for the usual sizes, at in-page
// offset 50 + i of the file's first page). The bytes' values are never used. The file's
// whole-file lock serialises connects and disconnects between processes.
//
// Multi-user processes hold one byte per session; a single-user process holds every byte,
// which keeps all others out; a single-user process that finds a byte held opens the
// database read-only.
//
// Invariant: no operation leaves a byte locked that it took when it fails, and the
// whole-file lock is released on every way out.
#include <cstdint>
#include <memory>

#include "engine/core/pages/internal_file.h"

namespace vel {

class TVelDiskPageManager;

class TVelActiveSessionsFile {
 public:
  explicit TVelActiveSessionsFile(TVelDiskPageManager* page_manager);
  ~TVelActiveSessionsFile();

  // Creates a file of max_connections bytes under session -2; returns its first page.
  int32_t CreateFile(int32_t max_connections);
  void Open(int32_t first_page);
  void Close();

  // Multi-user: locks the lowest free session byte and answers its position; single-user:
  // 0 without a lock.
  int32_t ConnectSession();
  void DisconnectSession(int32_t session_id);
  // Locks every byte when none is held by anyone; false (and nothing locked) otherwise.
  bool LockAllSessions();
  void UnlockAllSessions();

  int32_t MaxConnections() const { return max_connections_; }
  TVelInternalDBDirectAccessFile* File() const { return file_.get(); }

 private:
  // Takes the whole-file lock with the usual retry budget; false when it was not had.
  bool TakeFileLock();
  TVelInternalDBDirectAccessFile& OpenFile(const char* operation);

  TVelDiskPageManager* page_manager_;
  std::unique_ptr<TVelInternalDBDirectAccessFile> file_;
  int32_t max_connections_ = 0;
};

}  // namespace vel
