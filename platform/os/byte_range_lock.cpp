/*
 * Takes, releases and probes byte ranges through the kernel while keeping a list of the ranges
 * this handle holds. Requests are checked against that list first, because the kernel does not
 * report conflicts within one open file description. The list changes only after the kernel call
 * succeeds, so a failed call leaves it as it was. Failures leave a reason in errno beside the
 * returned status.
 */
#include "platform/os/byte_range_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace platform {

namespace {

// Ranges are half-open, so neighbours do not overlap: 0 for 4 bytes and 4 for 4 bytes fail the
// test 4 < 0 + 4.
bool Overlap(int64_t a, int64_t an, int64_t b, int64_t bn) { return a < b + bn && b < a + an; }

int FcntlRetry(int fd, int cmd, struct flock* fl) {
  int rc;
  do {
    rc = ::fcntl(fd, cmd, fl);
  } while (rc != 0 && errno == EINTR);
  return rc;
}

}  // namespace

void ByteRangeLock::Attach(int fd) {
  fd_ = fd;
  held_.clear();
  read_only_ = false;
  if (fd >= 0) {
    int flags = ::fcntl(fd, F_GETFL);
    // If the flags cannot be read the handle counts as writable, and Lock asks for a write lock.
    read_only_ = flags >= 0 && (flags & O_ACCMODE) == O_RDONLY;
  }
}

LockStatus ByteRangeLock::StatusForErrno(int error) {
  switch (error) {
    case EACCES:
    case EAGAIN:
      return LockStatus::Conflict;
    case ENOLCK:
    case EOPNOTSUPP:
    case EIO:
      return LockStatus::Unsupported;
    default:
      return LockStatus::Failed;
  }
}

bool ByteRangeLock::OverlapsHeld(int64_t offset, int64_t count) const {
  return std::any_of(held_.begin(), held_.end(),
                     [&](const Range& r) { return Overlap(r.offset, r.count, offset, count); });
}

bool ByteRangeLock::Holds(int64_t offset, int64_t count) const {
  return std::any_of(held_.begin(), held_.end(),
                     [&](const Range& r) { return r.offset == offset && r.count == count; });
}

LockStatus ByteRangeLock::SetLock(short type, int64_t offset, int64_t count) {
  // A zero count must not reach fcntl, where length 0 means up to the end of the file.
  if (fd_ < 0 || offset < 0 || count <= 0) {
    errno = fd_ < 0 ? EBADF : EINVAL;
    return LockStatus::Failed;
  }
  // A second lock through this handle must fail even though the kernel would grant it.
  if (OverlapsHeld(offset, count)) {
    errno = EAGAIN;
    return LockStatus::Conflict;
  }
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = offset;
  fl.l_len = count;
  fl.l_pid = 0;  // required by OFD locks
  if (FcntlRetry(fd_, F_OFD_SETLK, &fl) != 0) return StatusForErrno(errno);
  held_.push_back({offset, count});
  return LockStatus::Done;
}

LockStatus ByteRangeLock::Lock(int64_t offset, int64_t count) {
  // The kernel grants write locks only to descriptors open for writing. A read-only handle
  // takes a read lock instead: it still conflicts with every writer's lock and is still
  // seen by every probe; only two read-only handles do not exclude each other.
  return SetLock(read_only_ ? F_RDLCK : F_WRLCK, offset, count);
}

LockStatus ByteRangeLock::LockShared(int64_t offset, int64_t count) {
  return SetLock(F_RDLCK, offset, count);
}

LockStatus ByteRangeLock::Unlock(int64_t offset, int64_t count) {
  if (fd_ < 0) {
    errno = EBADF;
    return LockStatus::Failed;
  }
  // Only an exact match will do: after locking 0 for 10 bytes, unlocking 0 for 5 returns NotHeld,
  // though the kernel could split the range.
  auto it = std::find_if(held_.begin(), held_.end(),
                         [&](const Range& r) { return r.offset == offset && r.count == count; });
  if (it == held_.end()) {
    errno = ENOLCK;
    return LockStatus::NotHeld;
  }
  struct flock fl {};
  fl.l_type = F_UNLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = offset;
  fl.l_len = count;
  fl.l_pid = 0;
  // On failure the range stays registered, so the caller can try the unlock again.
  if (FcntlRetry(fd_, F_OFD_SETLK, &fl) != 0) return StatusForErrno(errno);
  held_.erase(it);
  return LockStatus::Done;
}

ProbeStatus ByteRangeLock::Probe(int64_t offset, int64_t count) const {
  if (fd_ < 0 || offset < 0 || count <= 0) {
    errno = fd_ < 0 ? EBADF : EINVAL;
    return ProbeStatus::Failed;
  }
  if (OverlapsHeld(offset, count)) return ProbeStatus::Locked;
  struct flock fl {};
  // A write lock conflicts with shared and exclusive locks alike, so asking about one finds both
  // kinds of holder.
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = offset;
  fl.l_len = count;
  fl.l_pid = 0;
  if (FcntlRetry(fd_, F_OFD_GETLK, &fl) != 0) {
    return StatusForErrno(errno) == LockStatus::Unsupported ? ProbeStatus::Unsupported
                                                            : ProbeStatus::Failed;
  }
  // The kernel sets the type to F_UNLCK when nothing stands in the way; otherwise it describes a
  // conflicting lock.
  return fl.l_type == F_UNLCK ? ProbeStatus::Free : ProbeStatus::Locked;
}

}  // namespace platform
