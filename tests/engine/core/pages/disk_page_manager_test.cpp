#include "engine/core/pages/disk_page_manager.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/base/compression.h"
#include "engine/core/base/vel_exception.h"
#include "engine/core/pages/free_space_manager.h"
#include "engine/crypto/page_cipher.h"
#include "tests/engine/core/pages/page_test_support.h"
#include "tests/support/bounded_wait.h"
#include "tests/support/vel_test_util.h"

namespace vel {
namespace {

using testing::At;
using testing::CountingSleeper;
using testing::FaultyFileLayer;
using testing::ReadRaw;
using testing::TempPath;
using testing::WriteRaw;

constexpr int32_t kPageSize = 4096;

// Adds count pages of the given type for session 0, each data part starting with text.
std::vector<int32_t> AddPages(TVelDiskPageManager& pm, int count, uint16_t type,
                              const std::string& text, int32_t session = 0) {
  std::vector<int32_t> numbers;
  for (int i = 0; i < count; ++i) {
    TVelPagePin p = pm.AddNewPage(session, type);
    std::memcpy(p->PageData(), text.c_str(), text.size() + 1);
    numbers.push_back(p->page_no);
    p.Release();
  }
  return numbers;
}

std::string PageText(TVelDiskPageManager& pm, int32_t session, int32_t page_no) {
  TVelPagePin p = pm.GetPage(session, page_no, kAnyPageType);
  std::string text(reinterpret_cast<const char*>(p->PageData()));
  p.Release();
  return text;
}

void SetPageText(TVelDiskPageManager& pm, int32_t session, int32_t page_no,
                 const std::string& text) {
  TVelPagePin p = pm.GetPage(session, page_no, kAnyPageType);
  std::memcpy(p->PageData(), text.c_str(), text.size() + 1);
  p->dirty = true;
  p.Release();
}

struct OpenResult {
  bool multi_user = false;
  bool needs_repair = false;
  bool read_only = false;
};

OpenResult Open(TVelDiskPageManager& pm, const std::string& path, bool multi_user = false,
                const TVelPassword& password = {}) {
  OpenResult r;
  r.multi_user = multi_user;
  pm.OpenDatabaseFile(path, password, r.multi_user, false, r.needs_repair, r.read_only);
  return r;
}

class DiskPageManagerTest : public ::testing::Test {
 protected:
  // A new file with three pages (2, 3, 4) committed, closed again.
  void MakeDatabase(const std::string& path) {
    TVelDiskPageManager pm;
    pm.CreateDatabaseFile(path, {}, 8, kPageSize);
    AddPages(pm, 3, ptTableRecord, "first");
    pm.CommitSession(0);
  }
  TempPath tmp_;
  CountingSleeper sleeper_;
  platform::ScopedSleeper scoped_sleeper_{&sleeper_};
};

TEST_F(DiskPageManagerTest, NewFileHasTheDocumentedBytes) {
  MakeDatabase(tmp_.path);
  std::vector<uint8_t> raw = ReadRaw(tmp_.path);
  // The first allocation grows an empty area by 6 pages and hands out page 2 (pages 0 and
  // 1 become the PFS and EAM pages); the next two give 3 and 4.
  ASSERT_EQ(raw.size(), 380u + 6u * kPageSize);
  EXPECT_EQ(std::memcmp(raw.data(), "VELM0RANDATABASE", 16), 0);
  EXPECT_EQ(At<int16_t>(raw, 16), 76);
  EXPECT_EQ(At<double>(raw, 18), 4.81);
  EXPECT_EQ(At<uint16_t>(raw, 26), kPageSize);
  EXPECT_EQ(At<uint16_t>(raw, 28), 8);
  EXPECT_EQ(At<int32_t>(raw, 30), 6);  // total pages
  EXPECT_EQ(At<int32_t>(raw, 34), 4);  // last used page
  EXPECT_EQ(At<int32_t>(raw, 38), 1);  // one commit
  EXPECT_EQ(raw[42], 2);               // consistent
  EXPECT_EQ(raw[43], 0);               // not encrypted
  for (int i = 44; i < 56; ++i) EXPECT_EQ(raw[i], 0) << i;
  EXPECT_NE(At<uint64_t>(raw, 56), 0u);  // the stamp of the last commit
  for (int i = 64; i < 67; ++i) EXPECT_EQ(raw[i], 0) << i;
  EXPECT_EQ(raw[67], kPlacedPageChecksums);  // pages carry the placed checksum
  EXPECT_NE(At<uint64_t>(raw, 68), 0u);      // the file's identity
  EXPECT_EQ(At<int16_t>(raw, 76), 280);
  for (int i = 78; i < 356; ++i) ASSERT_EQ(raw[i], 0) << i;
  EXPECT_EQ(At<int16_t>(raw, 356), 20);
  for (int i = 358; i < 376; ++i) ASSERT_EQ(raw[i], 0) << i;
  EXPECT_EQ(At<int32_t>(raw, 376), 0);  // NextObjectID
  for (int n = 0; n <= 4; ++n) {
    size_t page = 380 + static_cast<size_t>(n) * kPageSize;
    SCOPED_TRACE(n);
    EXPECT_EQ(std::memcmp(raw.data() + page, "VELP", 4), 0);
    EXPECT_EQ(At<int32_t>(raw, page + 10), -1);  // next page
    // Map pages carry no checksum; the others the CRC-32C of their number and contents.
    const uint32_t crc = n < 2 ? 0u : PlacedPageChecksum(n, raw.data() + page, kPageSize);
    EXPECT_EQ(At<uint32_t>(raw, page + 14), crc);
    EXPECT_EQ(raw[page + 20], 0);
    EXPECT_EQ(At<int32_t>(raw, page + 22), -1);
    EXPECT_EQ(At<int32_t>(raw, page + 26), -1);
    // The number of the commit that wrote it (map pages are written outside commits).
    EXPECT_EQ(At<int32_t>(raw, page + 32), n < 2 ? 0 : 1);
  }
  const size_t pfs = 380, eam = 380 + kPageSize;
  EXPECT_EQ(At<uint16_t>(raw, pfs + 8), ptPFS);
  EXPECT_EQ(raw[pfs + 40], 0x1F);  // pages 0 to 4 used
  EXPECT_EQ(raw[pfs + 41], 0);
  // Written fresh, then for pages 1, 2, 3 and 4: five writes.
  EXPECT_EQ(At<int32_t>(raw, pfs + 4), 5);
  EXPECT_EQ(At<uint16_t>(raw, eam + 8), ptEAM);
  EXPECT_EQ(raw[eam + 40], 1);  // extent 0 still has free pages
  EXPECT_EQ(At<int32_t>(raw, eam + 4), 1);
  for (int n = 2; n <= 4; ++n) {
    size_t page = 380 + static_cast<size_t>(n) * kPageSize;
    EXPECT_EQ(At<uint16_t>(raw, page + 8), ptTableRecord);
    EXPECT_EQ(std::memcmp(raw.data() + page + 40, "first", 6), 0);
  }
}

TEST_F(DiskPageManagerTest, EmbeddedDatabaseOpensAtItsOffset) {
  MakeDatabase(tmp_.path);
  std::vector<uint8_t> db = ReadRaw(tmp_.path);
  for (int64_t offset : {int64_t{12345}, int64_t{9990}}) {
    SCOPED_TRACE(offset);
    TempPath outer;
    std::vector<uint8_t> junk(static_cast<size_t>(offset), 0x5A);
    WriteRaw(outer.path, 0, junk.data(), offset);
    WriteRaw(outer.path, offset, db.data(), static_cast<int64_t>(db.size()));
    {
      TVelDiskPageManager pm;
      OpenResult r = Open(pm, outer.path);
      EXPECT_FALSE(r.needs_repair);
      EXPECT_EQ(pm.HeaderOffset(), offset);
      EXPECT_EQ(pm.GetPageOffset(3), offset + 380 + 3 * kPageSize);
      EXPECT_EQ(PageText(pm, 0, 3), "first");
      SetPageText(pm, 0, 3, "second");
      pm.CommitSession(0);
    }
    std::vector<uint8_t> raw = ReadRaw(outer.path);
    EXPECT_EQ(std::memcmp(raw.data() + offset + 380 + 3 * kPageSize + 40, "second", 7), 0);
    EXPECT_EQ(At<int32_t>(raw, static_cast<size_t>(offset) + 38), 2);  // commit counter
    EXPECT_EQ(raw[0], 0x5A);
  }
}

TEST_F(DiskPageManagerTest, OpenChecksSignatureVersionAndState) {
  MakeDatabase(tmp_.path);
  {
    TVelDiskPageManager pm;
    EXPECT_FALSE(Open(pm, tmp_.path).needs_repair);
  }
  uint8_t state = 1;
  WriteRaw(tmp_.path, 42, &state, 1);
  {
    TVelDiskPageManager pm;
    EXPECT_TRUE(Open(pm, tmp_.path).needs_repair);
  }
  state = 2;
  WriteRaw(tmp_.path, 42, &state, 1);
  double old_version = 2.5;
  WriteRaw(tmp_.path, 18, &old_version, 8);
  {
    TVelDiskPageManager pm;
    EXPECT_TRUE(Open(pm, tmp_.path).needs_repair);
  }
  WriteRaw(tmp_.path, 0, "VELM0RANDATABASX", 16);
  int16_t size = 76;
  WriteRaw(tmp_.path, 16, &size, 2);
  TVelDiskPageManager pm;
  try {
    Open(pm, tmp_.path);
    FAIL();
  } catch (const EVelException& e) {
    EXPECT_EQ(e.NativeError(), 10470);
    EXPECT_NE(e.Message().find("Found signature: 'VELM0RANDATABASX'"), std::string::npos);
  }
  EXPECT_FALSE(pm.File().Opened());
}

TEST(ChangeCounter, AdvancesAndWraps) {
  struct Row {
    int32_t cached, written;
  };
  for (const Row& row : {Row{5, 6}, Row{0, 1}, Row{0x7FFFFFFB, 0x7FFFFFFC}, Row{0x7FFFFFFC, 0},
                         Row{0x7FFFFFFD, 0}, Row{0x7FFFFFFF, 0}}) {
    EXPECT_EQ(NextChangeCounter(row.cached), row.written) << row.cached;
  }
}

TEST_F(DiskPageManagerTest, WriteAdvancesCounterAndFreeingMarksPageOnDisk) {
  MakeDatabase(tmp_.path);
  TVelDiskPageManager pm;
  Open(pm, tmp_.path);
  for (int32_t start : {5, 0x7FFFFFFC}) {
    TVelPagePin p = pm.GetPage(0, 3, kAnyPageType);
    p->SetChangeCounter(start);
    p->dirty = true;
    p.Release();
    pm.CommitSession(0);
    std::vector<uint8_t> raw = ReadRaw(tmp_.path);
    EXPECT_EQ(At<int32_t>(raw, 380 + 3 * kPageSize + 4), start == 5 ? 6 : 0);
  }
  pm.MarkPageFreed(0, 3);
  pm.CommitSession(0);
  std::vector<uint8_t> raw = ReadRaw(tmp_.path);
  EXPECT_EQ(At<int32_t>(raw, 380 + 3 * kPageSize + 4), 0x7FFFFFFF);
  EXPECT_EQ(raw[380 + 40], 0x17);  // page 3's bit cleared in the PFS page
}

TEST_F(DiskPageManagerTest, CommitWithNothingToDoTouchesNothing) {
  MakeDatabase(tmp_.path);
  auto faults = std::make_shared<FaultyFileLayer::Faults>();
  TVelDiskPageManager pm(std::make_unique<FaultyFileLayer>(faults));
  Open(pm, tmp_.path);
  EXPECT_EQ(PageText(pm, 0, 2), "first");
  faults->lock_errno = EAGAIN;  // any lock attempt would now fail
  pm.CommitSession(0);
  pm.CommitSession(7);
  EXPECT_EQ(faults->writes, 0);
}

TEST_F(DiskPageManagerTest, FailedCommitIsUndoneAndAFlaggedFileStaysFlagged) {
  MakeDatabase(tmp_.path);
  {
    auto faults = std::make_shared<FaultyFileLayer::Faults>();
    TVelDiskPageManager pm(std::make_unique<FaultyFileLayer>(faults));
    Open(pm, tmp_.path);
    // Pages apart, so that each is a write of its own (neighbours go in one).
    SetPageText(pm, 0, 2, "changed");
    SetPageText(pm, 0, 4, "changed");
    faults->writes = 0;
    faults->fail_write_at = 3;  // header (state 1), page 2, then page 4 fails
    EXPECT_VEL_ERROR(10469, pm.CommitSession(0));
    // Rolled back from the journal at once: the file is at its last commit.
    EXPECT_EQ(ReadRaw(tmp_.path)[42], 2);
    EXPECT_EQ(PageText(pm, 0, 2), "first");
    faults->fail_write_at = -1;
    pm.RollbackSession(0);
    EXPECT_EQ(PageText(pm, 0, 4), "first");
    // The lock was released on the way out: another handle can take it.
    TVelDatabaseFile other;
    other.OpenFile(tmp_.path, famReadWrite, fsmReadWrite);
    EXPECT_TRUE(other.LockByte(1, 360));
  }
  // A file flagged by a build without a journal keeps its flag through later commits.
  uint8_t state = 1;
  WriteRaw(tmp_.path, 42, &state, 1);
  TVelDiskPageManager pm;
  OpenResult r = Open(pm, tmp_.path);
  EXPECT_TRUE(r.needs_repair);
  SetPageText(pm, 0, 4, "later");
  pm.CommitSession(0);
  std::vector<uint8_t> raw = ReadRaw(tmp_.path);
  EXPECT_EQ(raw[42], 1);
  EXPECT_EQ(At<int32_t>(raw, 38), 2);
}

TEST_F(DiskPageManagerTest, FlushedCommitSyncsTheJournalThenThePagesThenTheHeader) {
  MakeDatabase(tmp_.path);
  auto faults = std::make_shared<FaultyFileLayer::Faults>();
  auto journal_faults = std::make_shared<FaultyFileLayer::Faults>();
  TVelDiskPageManager pm(std::make_unique<FaultyFileLayer>(faults));
  pm.JournalLayerFactory = [journal_faults] {
    return std::make_unique<FaultyFileLayer>(journal_faults);
  };
  Open(pm, tmp_.path);
  SetPageText(pm, 0, 2, "flushed");
  pm.CommitSession(0, true);
  EXPECT_EQ(journal_faults->syncs, 1);
  EXPECT_EQ(faults->syncs, 2);
  EXPECT_EQ(ReadRaw(tmp_.path)[42], 2);
}

TEST_F(DiskPageManagerTest, ShortPageReadRaisesAndIsNotCached) {
  MakeDatabase(tmp_.path);
  auto faults = std::make_shared<FaultyFileLayer::Faults>();
  TVelDiskPageManager pm(std::make_unique<FaultyFileLayer>(faults));
  Open(pm, tmp_.path);
  faults->short_reads = 2;
  EXPECT_VEL_ERROR(10474, pm.GetPage(0, 2, kAnyPageType));
  EXPECT_EQ(pm.SharedCache().Find(2), nullptr);
  EXPECT_EQ(PageText(pm, 0, 2), "first");
}

// The shared cache of a disk file follows the process-wide setting, not a fixed 1,000
// pages: a file larger than that is read from the file once and then served from memory; a
// smaller setting keeps the cache within it; a size set on the manager itself stays.
TEST_F(DiskPageManagerTest, CacheHoldsWhatItsSettingAllowsAndReadsTheFileOnce) {
  constexpr int kPages = 1500;
  std::vector<int32_t> pages;
  {
    TVelDiskPageManager pm;
    pm.CreateDatabaseFile(tmp_.path, {}, 8, kPageSize);
    pages = AddPages(pm, kPages, ptTableRecord, "page");
    pm.CommitSession(0);
  }
  struct Case {
    const char* what;
    int64_t setting;  // bytes, 0: the default
    int32_t on_manager;
    bool second_pass_from_cache;
  };
  const Case cases[] = {
      {"the default", 0, 0, true},
      {"100 pages", 100 * kPageSize, 0, false},
      {"100 pages, but 2,000 set on the manager", 100 * kPageSize, 2000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetPageCacheBytes(c.setting);
    auto faults = std::make_shared<FaultyFileLayer::Faults>();
    TVelDiskPageManager pm(std::make_unique<FaultyFileLayer>(faults));
    if (c.on_manager != 0) pm.SetCacheSize(c.on_manager);
    Open(pm, tmp_.path);
    const int64_t bound = c.on_manager != 0 ? int64_t{c.on_manager} * kPageSize : PageCacheBytes();
    EXPECT_LE(int64_t{pm.CacheSize()} * kPageSize, bound);
    for (int32_t page_no : pages) ASSERT_EQ(PageText(pm, 0, page_no), "page");
    const int64_t after_first = faults->reads;
    for (int32_t page_no : pages) ASSERT_EQ(PageText(pm, 0, page_no), "page");
    EXPECT_EQ(faults->reads == after_first, c.second_pass_from_cache);
    EXPECT_LE(pm.SharedCache().Count(), std::max(pm.CacheSize(), 1));
  }
  SetPageCacheBytes(0);
  EXPECT_EQ(PageCacheBytes(), kDefaultPageCacheBytes);
}

TEST_F(DiskPageManagerTest, BusyDatabaseLockIsRetriedThroughTheSleeper) {
  MakeDatabase(tmp_.path);
  TVelDiskPageManager pm;
  Open(pm, tmp_.path, true);
  SetPageText(pm, 0, 2, "x");
  TVelDatabaseFile other;
  other.OpenFile(tmp_.path, famReadWrite, fsmReadWrite);
  ASSERT_TRUE(other.LockByte(1, 360));
  sleeper_.calls = 0;
  EXPECT_VEL_ERROR(20213, pm.CommitSession(0));
  EXPECT_EQ(sleeper_.calls, 4500);
  EXPECT_EQ(sleeper_.total_ms, 4500 * 20);
  EXPECT_VEL_ERROR(20236, pm.GetPageCount());
  TVelDiskPageManager second;
  EXPECT_VEL_ERROR(20230, Open(second, tmp_.path, true));
  ASSERT_TRUE(other.UnlockByte(1, 360));
  pm.CommitSession(0);
  EXPECT_EQ(PageText(pm, 0, 2), "x");
}

// In a shared file a page that fails its check may be one another workstation's commit is
// writing at that moment: it is read again under the database lock. When that lock cannot be
// had, the read is refused as "database is locked" and the file is not flagged; read again
// under the lock, a page that still fails is damage.
TEST_F(DiskPageManagerTest, APageFailingItsCheckWhileTheDatabaseLockIsHeldElsewhereIsNoDamage) {
  MakeDatabase(tmp_.path);
  const size_t byte = 380 + 2 * static_cast<size_t>(kPageSize) + 2000;
  std::vector<uint8_t> raw = ReadRaw(tmp_.path);
  const uint8_t changed = raw[byte] ^ 0x10;
  WriteRaw(tmp_.path, byte, &changed, 1);
  TVelDiskPageManager pm;
  Open(pm, tmp_.path, true);
  TVelDatabaseFile other;
  other.OpenFile(tmp_.path, famReadWrite, fsmReadWrite);
  ASSERT_TRUE(other.LockByte(1, 360));
  EXPECT_VEL_ERROR(20213, pm.GetPage(0, 2, kAnyPageType));
  EXPECT_FALSE(pm.DamageFound());
  EXPECT_EQ(PageText(pm, 0, 3), "first");
  ASSERT_TRUE(other.UnlockByte(1, 360));
  EXPECT_VEL_ERROR(20284, pm.GetPage(0, 2, kAnyPageType));
  EXPECT_TRUE(pm.DamageFound());
}

TEST_F(DiskPageManagerTest, NextObjectIDCountsUpOnlyWhenWritable) {
  MakeDatabase(tmp_.path);
  {
    TVelDiskPageManager pm;
    Open(pm, tmp_.path);
    EXPECT_EQ(pm.GetNextObjectID(), 1);
    EXPECT_EQ(pm.GetNextObjectID(), 2);
  }
  EXPECT_EQ(At<int32_t>(ReadRaw(tmp_.path), 376), 2);
  TVelDiskPageManager pm;
  OpenResult r;
  r.read_only = true;
  pm.OpenDatabaseFile(tmp_.path, {}, r.multi_user, false, r.needs_repair, r.read_only);
  int32_t id = pm.GetNextObjectID();
  EXPECT_GE(id, 3);
  EXPECT_LT(id, 3 + 10000);
  EXPECT_EQ(At<int32_t>(ReadRaw(tmp_.path), 376), 2);
}

TEST_F(DiskPageManagerTest, ReadOnlyFileOpensReadOnlyAndSingleUser) {
  MakeDatabase(tmp_.path);
  ASSERT_EQ(::chmod(tmp_.path.c_str(), 0444), 0);
  TVelDiskPageManager pm;
  OpenResult r = Open(pm, tmp_.path, true);
  EXPECT_TRUE(r.read_only);
  EXPECT_FALSE(r.multi_user);
  EXPECT_EQ(PageText(pm, 0, 2), "first");
  EXPECT_EQ(pm.File().AccessMode(), famRead);
}

// A file that can only be read is opened shared whatever was asked, so it must not claim
// exclusive use: table locks skip their bytes for an exclusive holder, and other
// workstations may still be writing.
TEST_F(DiskPageManagerTest, ReadOnlyOpenAskedExclusiveIsNotExclusive) {
  MakeDatabase(tmp_.path);
  ASSERT_EQ(::chmod(tmp_.path.c_str(), 0444), 0);
  TVelDiskPageManager pm;
  OpenResult r;
  pm.OpenDatabaseFile(tmp_.path, {}, r.multi_user, true, r.needs_repair, r.read_only);
  EXPECT_TRUE(r.read_only);
  EXPECT_FALSE(pm.Exclusive());
}

TEST_F(DiskPageManagerTest, PagePartsAreRangeChecked) {
  MakeDatabase(tmp_.path);
  TVelDiskPageManager pm;
  Open(pm, tmp_.path);
  char buf[8] = "abcdefg";
  pm.WritePagePart(buf, 3, 8, 100);
  char back[8] = {};
  pm.ReadPagePart(back, 3, 8, 100);
  EXPECT_STREQ(back, "abcdefg");
  EXPECT_VEL_ERROR(10476, pm.ReadPagePart(back, 3, 8, kPageSize - 4));
  EXPECT_VEL_ERROR(10477, pm.WritePagePart(buf, 3, 8, kPageSize - 4));
  EXPECT_VEL_ERROR(10471, pm.GetPageOffset(-1));
}

TEST_F(DiskPageManagerTest, SecondProcessSeesCommittedPage) {
  MakeDatabase(tmp_.path);
  TVelDiskPageManager pm;
  OpenResult r = Open(pm, tmp_.path, true);
  ASSERT_TRUE(r.multi_user);
  EXPECT_EQ(PageText(pm, 0, 3), "first");  // now in this process's cache
  int to_child[2], from_child[2];
  ASSERT_EQ(::pipe(to_child), 0);
  ASSERT_EQ(::pipe(from_child), 0);
  pid_t child = ::fork();
  if (child == 0) {
    char go;
    if (!vel_testing::ReadWithin(to_child[0], &go)) _exit(3);
    int status = 0;
    try {
      TVelDiskPageManager other;
      Open(other, tmp_.path, true);
      SetPageText(other, 0, 3, "from the other process");
      other.CommitSession(0);
    } catch (...) {
      status = 1;
    }
    char done = status == 0 ? 'D' : 'F';
    if (::write(from_child[1], &done, 1) != 1) _exit(4);
    _exit(status);
  }
  char go = 'G';
  ASSERT_EQ(::write(to_child[1], &go, 1), 1);
  char done = 0;
  ASSERT_TRUE(vel_testing::ReadWithin(from_child[0], &done));
  vel_testing::WaitChild(child);
  ASSERT_EQ(done, 'D');
  EXPECT_EQ(PageText(pm, 0, 3), "from the other process");
  for (int fd : {to_child[0], to_child[1], from_child[0], from_child[1]}) ::close(fd);
}

TEST_F(DiskPageManagerTest, KilledProcessLeavesNoDatabaseLockBehind) {
  MakeDatabase(tmp_.path);
  TVelDiskPageManager pm;
  Open(pm, tmp_.path, true);
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t child = ::fork();
  if (child == 0) {
    char status = 'F';
    TVelDiskPageManager other;  // never destroyed: the process is killed
    try {
      Open(other, tmp_.path, true);
      if (other.LockDatabase() && other.LockTables()) status = 'L';
    } catch (...) {
    }
    if (::write(ready[1], &status, 1) != 1) _exit(2);
    for (;;) ::pause();  // dies holding the locks
  }
  char status = 0;
  ASSERT_TRUE(vel_testing::ReadWithin(ready[0], &status));
  ASSERT_EQ(status, 'L');
  SetPageText(pm, 0, 2, "after the crash");
  EXPECT_VEL_ERROR(20213, pm.CommitSession(0));
  EXPECT_FALSE(pm.LockTables());
  EXPECT_TRUE(pm.File().IsByteLocked(359));
  ::kill(child, SIGKILL);
  vel_testing::WaitChild(child);
  EXPECT_FALSE(pm.File().IsByteLocked(359));
  pm.CommitSession(0);
  EXPECT_TRUE(pm.LockTables());
  EXPECT_TRUE(pm.UnlockTables());
  EXPECT_EQ(PageText(pm, 0, 2), "after the crash");
  ::close(ready[0]);
  ::close(ready[1]);
}

// Every algorithm code through the cipher library: the file is created, closed, reopened
// and read; map pages stay plain; a wrong password and a damaged page are caught.
TEST_F(DiskPageManagerTest, EncryptedPagesRoundTripForEveryAlgorithmCode) {
  for (uint8_t code = 0; code <= 7; ++code) {
    SCOPED_TRACE(static_cast<int>(code));
    TempPath tmp;
    const TVelPassword password{"secret", code};
    {
      TVelDiskPageManager pm;
      pm.CreateDatabaseFile(tmp.path, password, 8, kPageSize);
      AddPages(pm, 2, ptTableBlob, "plain text in an encrypted page");
      pm.CommitSession(0);
      EXPECT_EQ(PageText(pm, 0, 2), "plain text in an encrypted page");
    }
    std::vector<uint8_t> raw = ReadRaw(tmp.path);
    EXPECT_EQ(raw[43], 0xFF);
    EXPECT_EQ(raw[78], code);
    const size_t page2 = 380 + 2 * kPageSize;
    EXPECT_EQ(raw[page2 + 20], code);
    EXPECT_NE(std::memcmp(raw.data() + page2 + 40, "plain text", 10), 0);
    // The stored data part is the library's coding of the plain data, and the header holds
    // the placed checksum of the plain page.
    std::vector<uint8_t> plain(raw.begin() + page2, raw.begin() + page2 + kPageSize);
    DecryptPageBuffer(code, plain.data() + 40, kPageSize - 40, "secret");
    EXPECT_STREQ(reinterpret_cast<const char*>(plain.data() + 40),
                 "plain text in an encrypted page");
    EXPECT_EQ(At<uint32_t>(raw, page2 + 14), PlacedPageChecksum(2, plain.data(), kPageSize));
    EXPECT_EQ(raw[380 + 40], 0x0F);  // the PFS page is plain
    EXPECT_EQ(At<uint32_t>(raw, 380 + 14), 0u);
    {
      TVelDiskPageManager pm;
      Open(pm, tmp.path, false, {"secret", 0});
      EXPECT_EQ(pm.GetPassword().algorithm, code);
      EXPECT_EQ(PageText(pm, 0, 3), "plain text in an encrypted page");
    }
    {
      TVelDiskPageManager pm;
      EXPECT_VEL_ERROR(30445, Open(pm, tmp.path, false, {"wrong", code}));
      EXPECT_FALSE(pm.File().Opened());
    }
    uint8_t flipped = raw[page2 + 100] ^ 0x01;
    WriteRaw(tmp.path, page2 + 100, &flipped, 1);
    TVelDiskPageManager pm;
    Open(pm, tmp.path, false, password);
    EXPECT_VEL_ERROR(30446, pm.GetPage(0, 2, kAnyPageType));
    EXPECT_EQ(PageText(pm, 0, 3), "plain text in an encrypted page");
  }
}

// A cipher failure is told apart from a failed write, with the cipher's own words.
TEST_F(DiskPageManagerTest, CipherFailureIsItsOwnErrorWithTheCiphersText) {
  testing::XorCipher cipher;
  testing::ScopedCipher scoped(&cipher);
  TVelDiskPageManager pm;
  pm.CreateDatabaseFile(tmp_.path, {"secret", 1}, 8, kPageSize);
  AddPages(pm, 1, ptTableBlob, "must never reach the disk in the clear");
  cipher.fail = true;
  try {
    pm.CommitSession(0);
    ADD_FAILURE() << "the commit passed";
  } catch (const EVelException& e) {
    EXPECT_EQ(e.NativeError(), 20351);
    EXPECT_NE(e.Message().find("cipher failure"), std::string::npos) << e.Message();
  }
  cipher.fail = false;
  pm.RollbackSession(0);
  std::vector<uint8_t> raw = ReadRaw(tmp_.path);
  std::string all(raw.begin(), raw.end());
  EXPECT_EQ(all.find("must never reach"), std::string::npos);
}

// A commit of many neighbouring pages reads their originals for the journal and writes
// them in runs, not one file call per page, and every page still reads back as changed:
// through the handle that wrote it (plain in memory, also when the file is encrypted) and
// through a fresh one.
TEST_F(DiskPageManagerTest, ALargeCommitReadsAndWritesNeighbouringPagesInRuns) {
  const TVelPassword passwords[] = {{}, {"secret", 1}};
  for (const TVelPassword& password : passwords) {
    SCOPED_TRACE(password.text.empty() ? "plain" : "encrypted");
    TempPath tmp;
    std::vector<int32_t> pages;
    {
      TVelDiskPageManager pm;
      pm.CreateDatabaseFile(tmp.path, password, 8, kPageSize);
      pages = AddPages(pm, 64, ptTableBlob, "first");
      pm.CommitSession(0);
    }
    auto faults = std::make_shared<FaultyFileLayer::Faults>();
    {
      TVelDiskPageManager pm(std::make_unique<FaultyFileLayer>(faults));
      Open(pm, tmp.path, false, password);
      for (int32_t page_no : pages) SetPageText(pm, 0, page_no, "run-" + std::to_string(page_no));
      faults->reads = 0;
      faults->writes = 0;
      pm.CommitSession(0);
      // 64 pages (with the map pages among them) in runs of 16: a handful of calls each way
      // besides the header's.
      EXPECT_LE(faults->reads, 10);
      EXPECT_LE(faults->writes, 10);
      for (int32_t page_no : pages) {
        EXPECT_EQ(PageText(pm, 0, page_no), "run-" + std::to_string(page_no)) << page_no;
      }
    }
    TVelDiskPageManager other;
    EXPECT_FALSE(Open(other, tmp.path, false, password).needs_repair);
    for (int32_t page_no : pages) {
      EXPECT_EQ(PageText(other, 0, page_no), "run-" + std::to_string(page_no)) << page_no;
    }
  }
}

TEST_F(DiskPageManagerTest, CipherFailureAtCreateLeavesNoPlainCheckBlock) {
  testing::XorCipher cipher;
  cipher.fail = true;
  testing::ScopedCipher scoped(&cipher);
  TVelDiskPageManager pm;
  EXPECT_VEL_ERROR(30438, pm.CreateDatabaseFile(tmp_.path, {"secret", 0}, 8, kPageSize));
  EXPECT_FALSE(pm.File().Opened());
  EXPECT_LT(ReadRaw(tmp_.path).size(), 380u);
}

}  // namespace
}  // namespace vel
