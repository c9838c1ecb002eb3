#pragma once
// FileLayer: the operations the database file needs of the operating system, behind an
// interface so tests can put a faulty layer under the engine (a failing n-th write, a short
// read, a lock error). Failures return -1/false or a status and leave errno set.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/os/byte_range_lock.h"

namespace vel {

class FileLayer {
 public:
  virtual ~FileLayer() = default;

  virtual bool Create(const std::string& path) = 0;
  virtual bool Open(const std::string& path, bool write) = 0;
  // Opens for writing, creating the file when missing, never truncating it.
  virtual bool OpenOrCreate(const std::string& path, bool* created) = 0;
  virtual bool Close() = 0;
  virtual bool IsOpen() const = 0;
  // Bytes read (fewer than count only at the end of the file) or -1.
  virtual int64_t ReadAt(int64_t offset, void* buffer, int64_t count) = 0;
  // Bytes written or -1.
  virtual int64_t WriteAt(int64_t offset, const void* buffer, int64_t count) = 0;
  virtual int64_t Size() = 0;
  virtual bool Truncate(int64_t size) = 0;
  // Grows the file to size and takes room on the disk for all of it, so that no write
  // inside it can fail later for lack of space; false with errno (ENOSPC, EDQUOT) when the
  // disk has not that much room, and the size may then have changed. A layer that cannot
  // take room grows the file as Truncate does.
  virtual bool Reserve(int64_t size) { return Truncate(size); }
  virtual bool SyncData() = 0;
  // Whether the open file has lost its name (another process put a new file in its place);
  // a layer that cannot tell says false.
  virtual bool NameGone() { return false; }
  virtual platform::LockStatus Lock(int64_t offset, int64_t count) = 0;
  virtual platform::LockStatus LockShared(int64_t offset, int64_t count) = 0;
  virtual platform::LockStatus Unlock(int64_t offset, int64_t count) = 0;
  virtual platform::ProbeStatus Probe(int64_t offset, int64_t count) = 0;
};

// The real layer: platform::File for I/O and platform::ByteRangeLock for locks.
std::unique_ptr<FileLayer> MakePosixFileLayer();

}  // namespace vel
