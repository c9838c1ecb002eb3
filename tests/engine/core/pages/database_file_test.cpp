/*
 * Exercises the engine's file object on temporary files: open and share modes, lenient and strict
 * reads, byte-range locks, and the search for a database header inside a larger file. Tests that
 * need a failure the disk will not give on demand build the file over a fault-injecting layer.
 * Test and layer share one Faults record, so a fault can be armed or cleared while the file is
 * open.
 */
#include "engine/core/pages/database_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <vector>

#include "engine/core/base/vel_exception.h"
#include "tests/engine/core/pages/page_test_support.h"
#include "tests/support/vel_test_util.h"

namespace vel {
namespace {

using testing::FaultyFileLayer;
using testing::TempPath;

// Each test of this fixture starts from a file of 1000 bytes, all 0xAB; the read offsets near the
// end are chosen for that size.
class DatabaseFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<uint8_t> bytes(1000, 0xAB);
    testing::WriteRaw(tmp_.path, 0, bytes.data(), static_cast<int64_t>(bytes.size()));
  }
  TempPath tmp_;
};

TEST_F(DatabaseFileTest, OpenStateIsChecked) {
  TVelDatabaseFile f;
  EXPECT_VEL_ERROR(30376, f.GetSize());
  try {
    f.CloseFile();
    FAIL();
  } catch (const EVelException& e) {
    EXPECT_NE(e.Message().find("(CloseFile) on a closed file"), std::string::npos);
  }
  f.OpenFile(tmp_.path, famReadWrite, fsmReadWrite);
  try {
    f.OpenFile(tmp_.path, famReadWrite, fsmReadWrite);
    FAIL();
  } catch (const EVelException& e) {
    EXPECT_EQ(e.NativeError(), 30377);
    EXPECT_NE(e.Message().find("(OpenFile) on a opened file"), std::string::npos);
  }
  f.CloseFile();
  f.OpenFile(tmp_.path, famRead, fsmReadWrite);  // a closed object opens again
  EXPECT_EQ(f.GetSize(), 1000);
}

TEST_F(DatabaseFileTest, BadModesAndMissingFileRaise) {
  TVelDatabaseFile f;
  EXPECT_VEL_ERROR(30366, f.OpenFile(tmp_.path, 2, fsmNone));
  EXPECT_VEL_ERROR(30367, f.OpenFile(tmp_.path, famRead, 3));
  EXPECT_VEL_ERROR(30364, f.OpenFile(tmp_.path + ".missing", famRead, fsmNone));
  EXPECT_VEL_ERROR(30374, f.CreateFile(""));
}

TEST_F(DatabaseFileTest, ReadsAtEndSucceedShortButStrictReadsRaise) {
  TVelDatabaseFile f;
  f.OpenFile(tmp_.path, famReadWrite, fsmReadWrite);
  uint8_t buf[16];
  int32_t got = -1;
  // A read at or across the end is no error: at 1000 nothing is left, and at 990 ten of the 16
  // bytes are, so the returned count is the only sign of a short read.
  EXPECT_TRUE(f.ReadBuffer(buf, 1000, 16, &got));
  EXPECT_EQ(got, 0);
  EXPECT_TRUE(f.ReadBuffer(buf, 990, 16, &got));
  EXPECT_EQ(got, 10);
  // The strict read raises the number passed to it when it cannot fill the buffer: 990 + 16 is
  // 1006, past the end, while 984 + 16 ends exactly at 1000.
  EXPECT_VEL_ERROR(4242, f.ReadBufferWithRetry(buf, 4242, 990, 16));
  f.ReadBufferWithRetry(buf, 4242, 984, 16);
  EXPECT_EQ(buf[0], 0xAB);
}

TEST_F(DatabaseFileTest, InjectedShortReadIsRetriedOnceThenRaised) {
  auto faults = std::make_shared<FaultyFileLayer::Faults>();
  TVelDatabaseFile f(std::make_unique<FaultyFileLayer>(faults));
  f.OpenFile(tmp_.path, famReadWrite, fsmReadWrite);
  uint8_t buf[100];
  faults->short_reads = 1;
  f.ReadBufferWithRetry(buf, 10464, 0, 100);  // the retry reads it whole
  // One short read is made good by the retry; two use up both attempts, and the caller's code is
  // raised.
  faults->short_reads = 2;
  EXPECT_VEL_ERROR(10464, f.ReadBufferWithRetry(buf, 10464, 0, 100));
}

TEST_F(DatabaseFileTest, FailedWriteRaisesCallersCode) {
  auto faults = std::make_shared<FaultyFileLayer::Faults>();
  faults->fail_write_at = 1;
  TVelDatabaseFile f(std::make_unique<FaultyFileLayer>(faults));
  f.OpenFile(tmp_.path, famReadWrite, fsmReadWrite);
  uint8_t buf[4] = {1, 2, 3, 4};
  try {
    f.WriteBuffer(buf, 10469, 0, 4);
    FAIL();
  } catch (const EVelException& e) {
    EXPECT_EQ(e.NativeError(), 10469);
    EXPECT_NE(e.Message().find("Cannot Write to file"), std::string::npos);
  }
}

// A close that fails after writes may be the only report of a write the file system had
// deferred and lost; it is raised, and the file counts as closed either way. A destructor
// closes without raising.
TEST_F(DatabaseFileTest, FailedCloseAfterWritesRaises) {
  auto faults = std::make_shared<FaultyFileLayer::Faults>();
  {
    TVelDatabaseFile f(std::make_unique<FaultyFileLayer>(faults));
    f.OpenFile(tmp_.path, famReadWrite, fsmReadWrite);
    uint8_t buf[4] = {1, 2, 3, 4};
    f.WriteBuffer(buf, 10469, 0, 4);
    faults->close_errno = EIO;
    try {
      f.CloseFile();
      FAIL() << "a failed close was not reported";
    } catch (const EVelException& e) {
      EXPECT_EQ(e.NativeError(), 30365);
      EXPECT_NE(e.Message().find("Cannot close file"), std::string::npos) << e.Message();
    }
    EXPECT_FALSE(f.Opened());
    // An open with fsmNone is refused while another handle is open on the file, so it succeeds
    // here only if the failed close let the old one go.
    f.OpenFile(tmp_.path, famReadWrite, fsmNone);  // the handle really went
  }
  EXPECT_NO_THROW({
    TVelDatabaseFile f(std::make_unique<FaultyFileLayer>(faults));
    f.OpenFile(tmp_.path, famReadWrite, fsmNone);
  });
}

TEST_F(DatabaseFileTest, LockConflictKeepsLockingOn) {
  TVelDatabaseFile a, b;
  a.OpenFile(tmp_.path, famReadWrite, fsmReadWrite);
  b.OpenFile(tmp_.path, famReadWrite, fsmReadWrite);
  ASSERT_TRUE(a.LockByte(1, 360));
  EXPECT_FALSE(a.LockByte(1, 360));  // same handle: a second lock fails
  EXPECT_FALSE(b.LockByte(1, 360));
  // A refused lock is an ordinary conflict. Taking it for a file system without locks would switch
  // off b's locking and let it ignore a's lock.
  EXPECT_FALSE(b.LockingOff());
  EXPECT_TRUE(b.IsByteLocked(360));
  EXPECT_TRUE(a.IsByteLocked(360));  // another session of this process holds it
  EXPECT_FALSE(b.LockByte(1, 360));  // and the probes released nothing
  // Only the holder can release the byte: b's unlock fails and leaves the lock in place, while a's
  // own succeeds once and then finds nothing to release.
  EXPECT_FALSE(b.UnlockByte(1, 360));
  EXPECT_TRUE(a.UnlockByte(1, 360));
  EXPECT_FALSE(a.UnlockByte(1, 360));
  EXPECT_TRUE(b.LockByte(1, 360));
}

TEST_F(DatabaseFileTest, ProbeOfFreeRangeLeavesItFree) {
  TVelDatabaseFile a, b;
  a.OpenFile(tmp_.path, famReadWrite, fsmReadWrite);
  b.OpenFile(tmp_.path, famReadWrite, fsmReadWrite);
  EXPECT_FALSE(a.IsRegionLocked(20, 356));
  EXPECT_TRUE(b.LockByte(20, 356));
}

TEST_F(DatabaseFileTest, FileSystemWithoutLocksSwitchesLockingOff) {
  struct Row {
    const char* name;
    int error;
    bool off;
  };
  // EAGAIN and EACCES mean that someone else holds the range; the other errors listed are taken to
  // mean that locks do not work here. LockByte then reports success, which is why row.off is also
  // its expected result.
  for (const Row& row :
       {Row{"conflict EAGAIN", EAGAIN, false}, Row{"conflict EACCES", EACCES, false},
        Row{"ENOLCK", ENOLCK, true}, Row{"EOPNOTSUPP", EOPNOTSUPP, true}, Row{"EIO", EIO, true}}) {
    SCOPED_TRACE(row.name);
    auto faults = std::make_shared<FaultyFileLayer::Faults>();
    TVelDatabaseFile f(std::make_unique<FaultyFileLayer>(faults));
    f.OpenFile(tmp_.path, famReadWrite, fsmReadWrite);
    faults->lock_errno = row.error;
    EXPECT_EQ(f.LockByte(1, 10), row.off);
    EXPECT_EQ(f.LockingOff(), row.off);
    // The layer stops failing locks from here, yet a file that has switched locking off stays that
    // way: unlocking byte 99, never locked, succeeds, and byte 10 does not count as locked.
    faults->lock_errno = 0;
    if (row.off) {
      EXPECT_TRUE(f.LockByte(1, 10));
      EXPECT_TRUE(f.UnlockByte(1, 99));  // nothing is touched any more
      EXPECT_FALSE(f.IsRegionLocked(1, 10));
    }
  }
}

TEST_F(DatabaseFileTest, ShareModesAreHonouredBetweenHandles) {
  TVelDatabaseFile exclusive, other;
  exclusive.OpenFile(tmp_.path, famReadWrite, fsmNone);
  EXPECT_VEL_ERROR(30364, other.OpenFile(tmp_.path, famRead, fsmReadWrite));
  exclusive.CloseFile();
  TVelDatabaseFile shared1, shared2;
  shared1.OpenFile(tmp_.path, famReadWrite, fsmReadWrite);
  shared2.OpenFile(tmp_.path, famRead, fsmReadWrite);
  // The refusal works in both directions: above, the exclusive handle came first; here it comes
  // second and meets two shared ones.
  EXPECT_VEL_ERROR(30364, other.OpenFile(tmp_.path, famReadWrite, fsmNone));
}

TEST_F(DatabaseFileTest, CreateReplacesReadOnlyFile) {
  // An ordinary user could not open this file for writing, so CreateFile cannot rely on truncating
  // it in place, and must still end with an empty, writable file.
  ASSERT_EQ(::chmod(tmp_.path.c_str(), 0444), 0);
  TVelDatabaseFile f;
  f.CreateFile(tmp_.path);
  EXPECT_EQ(f.GetSize(), 0);
  uint8_t b = 7;
  f.WriteBuffer(&b, 1, 0, 1);
  EXPECT_EQ(f.GetSize(), 1);
}

TEST(DatabaseFileHeaderSearch, FindsHeaderWhereverItStarts) {
  struct Row {
    const char* name;
    int64_t offset;  // -1: no header
  };
  // The signature takes 16 bytes and the size field two more. At 9990 the signature spans bytes
  // 9990 to 10005, and at 9983 the size field takes 9999 and 10000, so a search that reads in
  // blocks must also find a header split between two of them.
  for (const Row& row :
       {Row{"at start", 0}, Row{"embedded", 12345}, Row{"across the first window's end", 9990},
        Row{"size field past the first window", 9982}, Row{"last byte of the first window", 9983},
        Row{"none", -1}}) {
    SCOPED_TRACE(row.name);
    TempPath tmp;
    std::vector<uint8_t> bytes(30000, 0x11);
    // A decoy: the signature with a wrong size field is not a header.
    std::memcpy(bytes.data() + 100, kDatabaseSignature, 16);
    // Bytes 116 and 117 are now 77 and 0x11, a little-endian size of 4429 instead of 76, so the
    // search must go on past this match.
    bytes[116] = 77;
    if (row.offset >= 0) {
      std::memcpy(bytes.data() + row.offset, kDatabaseSignature, 16);
      int16_t size = 76;
      std::memcpy(bytes.data() + row.offset + 16, &size, 2);
    }
    testing::WriteRaw(tmp.path, 0, bytes.data(), static_cast<int64_t>(bytes.size()));
    TVelDatabaseFile f;
    f.OpenFile(tmp.path, famRead, fsmReadWrite);
    // The search has to read through the file, so a recognizable position is set first to show
    // that it is restored, whether or not a header is found.
    f.SetPosition(777);
    int64_t found = -2;
    EXPECT_EQ(f.FindDatabaseHeader(&found), row.offset >= 0);
    if (row.offset >= 0) {
      EXPECT_EQ(found, row.offset);
    }
    EXPECT_EQ(f.GetPosition(), 777);
  }
}

}  // namespace
}  // namespace vel
