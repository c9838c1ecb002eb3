/*
 * Exercises byte-range locks between handles, between processes and from a read-only descriptor.
 * Each handle pairs a File with a ByteRangeLock attached to its descriptor, so a conflict can come
 * from the handle's own registry or from the kernel, which sees locks held through other open file
 * descriptions. The tests take a lock on one side and look at it from the other with Lock or
 * Probe. Across processes, a forked child reports through a pipe, so the parent looks only once
 * the child's attempt is settled.
 */
#include "platform/os/byte_range_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/os/file.h"
#include "tests/support/bounded_wait.h"

namespace platform {
namespace {

class ByteRangeLockTest : public ::testing::Test {
 protected:
  void SetUp() override { path_ = MakeTemporaryFileName("VelLockTest"); }
  void TearDown() override { RemoveFile(path_); }

  // One handle: its own open file description and registry.
  struct Handle {
    File file;
    // Declared after the file, so it is destroyed first, while the File it is attached to still
    // exists.
    ByteRangeLock locks;
  };
  std::unique_ptr<Handle> OpenHandle() {
    auto h = std::make_unique<Handle>();
    // ASSERT_TRUE would not compile in a function that returns a value, so a failed open is
    // recorded and the handle returned all the same.
    EXPECT_TRUE(h->file.Open(path_, FileAccess::ReadWrite));
    h->locks.Attach(h->file.Descriptor());
    return h;
  }

  std::string path_;
};

TEST_F(ByteRangeLockTest, SameHandleRefusesSecondLockAndUnheldUnlock) {
  auto a = OpenHandle();
  EXPECT_EQ(a->locks.Lock(360, 1), LockStatus::Done);
  // The kernel would grant this (same description); the registry must not.
  EXPECT_EQ(a->locks.Lock(360, 1), LockStatus::Conflict);
  // The range 355 to 364 contains the held byte 360; a partial overlap is enough to conflict.
  EXPECT_EQ(a->locks.Lock(355, 10), LockStatus::Conflict);
  EXPECT_EQ(a->locks.Unlock(361, 1), LockStatus::NotHeld);
  EXPECT_EQ(a->locks.Unlock(360, 1), LockStatus::Done);
  EXPECT_EQ(a->locks.Unlock(360, 1), LockStatus::NotHeld);
  EXPECT_EQ(a->locks.Lock(360, 1), LockStatus::Done);
}

TEST_F(ByteRangeLockTest, TwoHandlesOfOneProcessConflict) {
  auto a = OpenHandle();
  auto b = OpenHandle();
  ASSERT_EQ(a->locks.Lock(359, 1), LockStatus::Done);
  EXPECT_EQ(b->locks.Lock(359, 1), LockStatus::Conflict);
  // Covers bytes 358 and 359; the one held byte refuses the whole range, while its neighbour 360
  // is free to take.
  EXPECT_EQ(b->locks.Lock(358, 2), LockStatus::Conflict);
  EXPECT_EQ(b->locks.Lock(360, 1), LockStatus::Done);
  EXPECT_EQ(b->locks.Probe(359, 1), ProbeStatus::Locked);
  ASSERT_EQ(a->locks.Unlock(359, 1), LockStatus::Done);
  EXPECT_EQ(b->locks.Lock(359, 1), LockStatus::Done);
}

TEST_F(ByteRangeLockTest, ProbeNeverReleasesAnyonesLock) {
  auto a = OpenHandle();
  auto b = OpenHandle();
  ASSERT_EQ(a->locks.Lock(376, 1), LockStatus::Done);
  // Through the holder's own handle (another session of the process) and through another.
  EXPECT_EQ(a->locks.Probe(376, 1), ProbeStatus::Locked);
  EXPECT_EQ(b->locks.Probe(376, 1), ProbeStatus::Locked);
  EXPECT_EQ(b->locks.Probe(370, 20), ProbeStatus::Locked);
  EXPECT_EQ(b->locks.Lock(376, 1), LockStatus::Conflict);
  EXPECT_TRUE(a->locks.Holds(376, 1));
  // A probe of a free range takes nothing.
  EXPECT_EQ(b->locks.Probe(500, 4), ProbeStatus::Free);
  EXPECT_EQ(a->locks.Lock(500, 4), LockStatus::Done);
}

TEST_F(ByteRangeLockTest, ClosingAnotherDescriptorKeepsLocks) {
  auto a = OpenHandle();
  ASSERT_EQ(a->locks.Lock(10, 1), LockStatus::Done);
  {
    File other;  // classic process locks would all be dropped by this close
    ASSERT_TRUE(other.Open(path_, FileAccess::Read));
  }
  auto b = OpenHandle();
  EXPECT_EQ(b->locks.Lock(10, 1), LockStatus::Conflict);
}

TEST(ByteRangeLockErrno, MapsErrorsToStatus) {
  // POSIX lets fcntl report a lock held elsewhere as either EACCES or EAGAIN, so both have to mean
  // a conflict.
  EXPECT_EQ(ByteRangeLock::StatusForErrno(EACCES), LockStatus::Conflict);
  EXPECT_EQ(ByteRangeLock::StatusForErrno(EAGAIN), LockStatus::Conflict);
  EXPECT_EQ(ByteRangeLock::StatusForErrno(ENOLCK), LockStatus::Unsupported);
  EXPECT_EQ(ByteRangeLock::StatusForErrno(EOPNOTSUPP), LockStatus::Unsupported);
  EXPECT_EQ(ByteRangeLock::StatusForErrno(EIO), LockStatus::Unsupported);
  EXPECT_EQ(ByteRangeLock::StatusForErrno(EBADF), LockStatus::Failed);
}

// A child process opens the file itself, locks a byte, reports through a pipe and waits.
pid_t ChildHoldingLock(const std::string& path, int64_t offset, int* ready_fd) {
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    // A descriptor inherited through fork would share its open file description with the parent,
    // and locks taken through it would not conflict there.
    int fd = ::open(path.c_str(), O_RDWR);
    ByteRangeLock locks;
    locks.Attach(fd);
    char status = locks.Lock(offset, 1) == LockStatus::Done ? 'L' : 'F';
    // _exit ends the child without running the exit handlers or flushing the buffers it copied
    // from the test program.
    if (::write(fds[1], &status, 1) != 1) _exit(2);
    // pause returns after a handled signal, so the loop keeps the process, and with it the lock,
    // alive until it is killed.
    for (;;) ::pause();
  }
  ::close(fds[1]);
  *ready_fd = fds[0];
  return pid;
}

TEST_F(ByteRangeLockTest, OtherProcessLockConflictsAndVanishesWhenKilled) {
  int ready = -1;
  pid_t child = ChildHoldingLock(path_, 360, &ready);
  ASSERT_GT(child, 0);
  char status = 0;
  ASSERT_TRUE(vel_testing::ReadWithin(ready, &status));
  ::close(ready);
  ASSERT_EQ(status, 'L');

  auto a = OpenHandle();
  EXPECT_EQ(a->locks.Probe(360, 1), ProbeStatus::Locked);
  EXPECT_EQ(a->locks.Lock(360, 1), LockStatus::Conflict);
  EXPECT_EQ(a->locks.Lock(361, 1), LockStatus::Done);

  ::kill(child, SIGKILL);
  // kill only sends the signal; the lock is gone once the kernel has closed the dead child's
  // descriptors, so the probe must wait for its end.
  vel_testing::WaitChild(child);
  EXPECT_EQ(a->locks.Probe(360, 1), ProbeStatus::Free);
  EXPECT_EQ(a->locks.Lock(360, 1), LockStatus::Done);
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

TEST(ByteRangeLockReadOnly, ReadOnlyHandleLocksAgainstWriters) {
  std::string path = MakeTemporaryFileName("VelLockTest");
  File reader, writer;
  ASSERT_TRUE(reader.Open(path, FileAccess::Read));
  ASSERT_TRUE(writer.Open(path, FileAccess::ReadWrite));
  ByteRangeLock r, w;
  r.Attach(reader.Descriptor());
  w.Attach(writer.Descriptor());
  // fcntl refuses a write lock on a descriptor open only for reading, yet a lock taken here must
  // still shut out the writer.
  EXPECT_EQ(r.Lock(376, 1), LockStatus::Done);
  EXPECT_EQ(r.Lock(376, 1), LockStatus::Conflict);
  EXPECT_EQ(w.Lock(376, 1), LockStatus::Conflict);
  EXPECT_EQ(w.Probe(376, 1), ProbeStatus::Locked);
  EXPECT_EQ(r.Unlock(376, 1), LockStatus::Done);
  EXPECT_EQ(w.Lock(376, 1), LockStatus::Done);
  EXPECT_EQ(r.Lock(376, 1), LockStatus::Conflict);
  RemoveFile(path);
}

}  // namespace
}  // namespace platform
