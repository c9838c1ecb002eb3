#pragma once
// ByteRangeLock: non-blocking byte-range locks on one open file, as the database engine
// expects of a file handle.
//
// The kernel side uses open-file-description locks (F_OFD_SETLK), never classic process
// locks (F_SETLK), which vanish for the whole process when any descriptor of the file is
// closed. OFD locks are owned by the open file description: they survive a dup, vanish
// when the last descriptor of the description closes (also when a process dies), and they
// never conflict with other locks of the same description. That last point differs from
// what the engine needs, so each object also keeps a registry of the ranges its handle
// holds:
//   - locking a range that overlaps a held range fails (Conflict), as a second lock through
//     the same handle must;
//   - unlocking must name a range exactly as it was locked (NotHeld otherwise);
//   - a probe reports a range held through this handle as locked, and asks the kernel about
//     other holders with F_OFD_GETLK, which takes nothing; a probe therefore never releases
//     a lock that this handle (any session of the process) or anyone else holds.
// Errors: EACCES/EAGAIN mean another holder has the range (Conflict); ENOLCK, EOPNOTSUPP
// and EIO mean the file system cannot lock (Unsupported); anything else is Failed.
//
// The object is not thread-safe; its owner serialises calls (the database object's lock).
#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

enum class LockStatus {
  Done,         // the range is locked (Lock) or released (Unlock)
  Conflict,     // someone holds an overlapping range (another handle, or this one)
  NotHeld,      // Unlock of a range this handle does not hold
  Unsupported,  // the file system cannot lock this file
  Failed,       // any other error (errno kept)
};

enum class ProbeStatus { Free, Locked, Unsupported, Failed };

class ByteRangeLock {
 public:
  ByteRangeLock() = default;
  ByteRangeLock(const ByteRangeLock&) = delete;
  ByteRangeLock& operator=(const ByteRangeLock&) = delete;

  // Binds the object to a descriptor; forgets every registered range (the locks of a closed
  // description are gone with it).
  void Attach(int fd);
  void Detach() { Attach(-1); }

  // Exclusive lock on [offset, offset + count) (a shared one through a read-only
  // descriptor, which the kernel allows no other).
  LockStatus Lock(int64_t offset, int64_t count);
  // Shared lock; used only for the open-mode sentinel of a file.
  LockStatus LockShared(int64_t offset, int64_t count);
  LockStatus Unlock(int64_t offset, int64_t count);
  // Whether anyone (this handle included) holds a byte of the range; takes nothing.
  ProbeStatus Probe(int64_t offset, int64_t count) const;

  bool Holds(int64_t offset, int64_t count) const;
  size_t HeldCount() const { return held_.size(); }

  // Maps an errno value of a lock call to its status.
  static LockStatus StatusForErrno(int error);

 private:
  struct Range {
    int64_t offset;
    int64_t count;
  };
  bool OverlapsHeld(int64_t offset, int64_t count) const;
  LockStatus SetLock(short type, int64_t offset, int64_t count);

  int fd_ = -1;
  bool read_only_ = false;
  std::vector<Range> held_;
};

}  // namespace platform
