// Internal files: transacted files through the session lists (sizes at the page boundary,
// shrinking, compression, errors) and direct files (position rule, bounds, lock places).
#include "engine/core/pages/internal_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <vector>

#include "engine/core/base/coding.h"
#include "engine/core/base/vel_exception.h"
#include "engine/core/pages/disk_page_manager.h"
#include "engine/core/pages/page_cipher.h"
#include "page_test_support.h"
#include "tests/support/vel_test_util.h"

namespace vel::testing {
namespace {

// The i / 251 term keeps the sequence from repeating every 256 bytes: byte 0 is 0, but byte 256 is
// 1792 + 1, which truncates to 1. Page contents that were swapped or shifted therefore show up in
// a comparison.
std::vector<uint8_t> Pattern(int32_t size) {
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  for (int32_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
  return bytes;
}

// Gives each test its own new database file without a password, with 4096-byte pages and 8 pages
// per extent, the layout that the fixed positions in the tests count on.
class InternalFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pm_.CreateDatabaseFile(file_.path, TVelPassword{}, 8, 4096);
    d_ = pm_.DataSize();
  }

  // Page numbers of a transacted file's chain as session sees it.
  std::vector<int32_t> Chain(int32_t session, int32_t start, uint16_t type) {
    // Follows the next-page links until -1, reading each link while its page is still pinned.
    // There is no stop for a loop, so call it only on a chain known to end.
    std::vector<int32_t> pages;
    for (int32_t page_no = start; page_no != -1;) {
      pages.push_back(page_no);
      TVelPagePin page = pm_.GetPage(session, page_no, type);
      page_no = page->NextPage();
      page.Release();
    }
    return pages;
  }

  // Declared before pm_ because members are destroyed in reverse order: the page manager goes
  // first, while the path object still exists.
  TempPath file_;
  TVelDiskPageManager pm_;
  // Data bytes per page, set in SetUp. A file's own 10-byte header takes the start of this area on
  // the first page, so that page holds d_ - 10 content bytes and each later one d_.
  int32_t d_ = 0;
};

// 4096 - 40 = 4056; the boundary sizes in the tests below are built on this number.
TEST_F(InternalFileTest, DataSizeIsPageSizeLessHeader) { EXPECT_EQ(d_, 4056); }

// The first page holds 4056 - 10 = 4046 content bytes, so 4046 fits in one page and 4047 needs a
// second. Two pages hold 4046 + 4056 = 8102 bytes, and one more byte starts a third. An empty file
// still keeps its first page, for the header.
TEST_F(InternalFileTest, TransactedPageCountFollowsTheStoredSize) {
  struct Case {
    const char* name;
    int32_t size;
    size_t pages;
  } cases[] = {{"empty", 0, 1},
               {"first page full", 4046, 1},
               {"one byte over", 4047, 2},
               {"two pages full", 4046 + 4056, 2},
               {"three pages", 4047 + 4056, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TVelInternalDBTransactedAccessFile file(&pm_, ptTableMetaData);
    file.CreateFile(kSystemSessionID);
    std::vector<uint8_t> data = Pattern(c.size);
    file.WriteFile(kSystemSessionID, data.data(), 0, 0, c.size);
    // Counted before the commit, through the session that wrote, so the chain already includes
    // that session's uncommitted pages.
    EXPECT_EQ(Chain(kSystemSessionID, file.StartPage(), ptTableMetaData).size(), c.pages);
    // The calculated page count must agree with the chain that was really built.
    EXPECT_EQ(static_cast<size_t>(InternalFilePageCount(c.size, d_)), c.pages);
    pm_.CommitSession(kSystemSessionID);
    // Read back through a fresh object, as another open would.
    TVelInternalDBTransactedAccessFile reopened(&pm_, ptTableMetaData);
    reopened.Open(file.StartPage());
    EXPECT_EQ(reopened.GetUncompressedSize(kSystemSessionID), c.size);
    std::vector<uint8_t> back(static_cast<size_t>(c.size));
    reopened.ReadFile(kSystemSessionID, back.data(), c.size);
    EXPECT_EQ(back, data);
  }
}

// The file starts with 2 * 4056 = 8112 bytes, which with the 10 header bytes makes 8122 and so
// takes three pages. Cutting it to 5 bytes leaves one page; the other two carry the freed mark on
// disk only after the commit.
TEST_F(InternalFileTest, ShrinkingEndsTheChainAndFreesTheRestAtCommit) {
  TVelInternalDBTransactedAccessFile file(&pm_, ptTableMetaData);
  file.CreateFile(kSystemSessionID);
  std::vector<uint8_t> big = Pattern(2 * d_);
  file.WriteFile(kSystemSessionID, big.data(), 0, 0, 2 * d_);
  pm_.CommitSession(kSystemSessionID);
  const std::vector<int32_t> before = Chain(kSystemSessionID, file.StartPage(), ptTableMetaData);
  ASSERT_EQ(before.size(), 3u);

  std::vector<uint8_t> small = Pattern(5);
  file.WriteFile(kSystemSessionID, small.data(), 0, 0, 5);
  // Nothing reaches the file before the commit.
  for (int32_t page_no : {before[1], before[2]}) {
    EXPECT_NE(At<int32_t>(ReadRaw(file_.path), pm_.GetPageOffset(page_no) + 4),
              kFreedChangeCounter);
  }
  pm_.CommitSession(kSystemSessionID);
  const std::vector<uint8_t> raw = ReadRaw(file_.path);
  // The first page stays in place and becomes the end of the chain, so the start page number
  // remains valid after shrinking.
  EXPECT_EQ(At<int32_t>(raw, pm_.GetPageOffset(before[0]) + kPageNextPageOffset), -1);
  // The stored size lies one byte into the internal file's header, which begins right after the
  // page header.
  EXPECT_EQ(At<int32_t>(raw, pm_.GetPageOffset(before[0]) + kPageHeaderSize + 1), 5);
  for (int32_t page_no : {before[1], before[2]}) {
    EXPECT_EQ(At<int32_t>(raw, pm_.GetPageOffset(page_no) + kPageChangeCounterOffset),
              kFreedChangeCounter);
  }
  std::vector<uint8_t> back(5);
  file.ReadFile(kSystemSessionID, back.data(), 5);
  EXPECT_EQ(back, small);
}

TEST_F(InternalFileTest, ZlibRoundTripStoresBothSizesAndTheAlgorithm) {
  std::string text;
  while (text.size() < 9000) text += "Korvane stock line 0001;";
  const int32_t size = static_cast<int32_t>(text.size());
  TVelInternalDBTransactedAccessFile file(&pm_, ptTableMetaData);
  file.CreateFile(kSystemSessionID);
  file.WriteFile(kSystemSessionID, text.data(), 6, 1, size);
  pm_.CommitSession(kSystemSessionID);

  // Checks the header's layout on disk: a byte holding 10, the stored size at 1, the uncompressed
  // size at 5 and the algorithm at 9. That is 1 + 4 + 4 + 1 = 10 bytes, and content follows.
  const std::vector<uint8_t> raw = ReadRaw(file_.path);
  const int64_t header = pm_.GetPageOffset(file.StartPage()) + kPageHeaderSize;
  EXPECT_EQ(raw[header], 10);
  const int32_t stored = At<int32_t>(raw, header + 1);
  EXPECT_GT(stored, 0);
  EXPECT_LT(stored, size);
  EXPECT_EQ(At<int32_t>(raw, header + 5), size);
  EXPECT_EQ(raw[header + 9], 1);

  // Closed first, so that the second manager has to rebuild the text from the file and not from
  // pages this one holds in memory.
  pm_.CloseDatabaseFile();
  TVelDiskPageManager other;
  bool multi_user = false, needs_repair = false, read_only = false;
  other.OpenDatabaseFile(file_.path, TVelPassword{}, multi_user, false, needs_repair, read_only);
  TVelInternalDBTransactedAccessFile reopened(&other, ptTableMetaData);
  reopened.Open(file.StartPage());
  std::string back(text.size(), '\0');
  reopened.ReadFile(0, back.data(), size);
  EXPECT_EQ(back, text);
  // A shorter read gives the first bytes.
  std::string prefix(10, '\0');
  reopened.ReadFile(0, prefix.data(), 10);
  EXPECT_EQ(prefix, text.substr(0, 10));
}

// Algorithm 1 is asked for, but with no content the header records algorithm 0 and both sizes as
// 0, so a later read has nothing to decompress.
TEST_F(InternalFileTest, EmptyCompressedContentIsStoredPlain) {
  TVelInternalDBTransactedAccessFile file(&pm_, ptTableMetaData);
  file.CreateFile(kSystemSessionID);
  uint8_t nothing = 0;
  file.WriteFile(kSystemSessionID, &nothing, 6, 1, 0);
  // The starting values differ from the expected ones, so the checks pass only if GetSize sets all
  // three outputs.
  int32_t stored = -1, uncompressed = -1;
  uint8_t algorithm = 9;
  file.GetSize(kSystemSessionID, stored, algorithm, uncompressed);
  EXPECT_EQ(stored, 0);
  EXPECT_EQ(uncompressed, 0);
  EXPECT_EQ(algorithm, 0);
  // Reading zero bytes of an empty file must succeed; an exception here would fail the test.
  file.ReadFile(kSystemSessionID, &nothing, 0);
}

TEST_F(InternalFileTest, DeletingAChainThatLinksBackIntoItselfStops) {
  TVelInternalDBTransactedAccessFile file(&pm_, ptTableMetaData);
  file.CreateFile(kSystemSessionID);
  std::vector<uint8_t> data = Pattern(2 * d_);
  file.WriteFile(kSystemSessionID, data.data(), 0, 0, 2 * d_);
  // Taken before the link is damaged, because Chain would never finish on a loop.
  const std::vector<int32_t> chain = Chain(kSystemSessionID, file.StartPage(), ptTableMetaData);
  TVelPagePin last = pm_.GetPage(kSystemSessionID, chain.back(), ptTableMetaData);
  // Turns the three-page chain A, B, C into a ring by linking C back to A. The deletion must
  // notice this and raise 20289 instead of walking round forever.
  last->SetNextPage(chain.front());
  last->dirty = true;
  last.Release();
  EXPECT_VEL_ERROR(20289, file.DeleteFile(kSystemSessionID));
}

// The 5000 bytes need two pages where the committed 100 need one, so the rollback has to undo the
// new size and content as well as the longer chain.
TEST_F(InternalFileTest, RollbackDropsAnUncommittedWrite) {
  TVelInternalDBTransactedAccessFile file(&pm_, ptTableMetaData);
  file.CreateFile(kSystemSessionID);
  std::vector<uint8_t> first = Pattern(100);
  file.WriteFile(kSystemSessionID, first.data(), 0, 0, 100);
  pm_.CommitSession(kSystemSessionID);
  std::vector<uint8_t> second(5000, 0xEE);
  file.WriteFile(0, second.data(), 0, 0, 5000);
  pm_.RollbackSession(0);
  EXPECT_EQ(file.GetUncompressedSize(0), 100);
  std::vector<uint8_t> back(100);
  file.ReadFile(0, back.data(), 100);
  EXPECT_EQ(back, first);
}

// An object on which neither CreateFile nor Open has run refuses each access with 30389, and
// creating twice raises 30383. The buffer has 16 bytes, so reading 9 is refused because of the
// stored size of 8, not for lack of room.
TEST_F(InternalFileTest, TransactedErrors) {
  TVelInternalDBTransactedAccessFile file(&pm_, ptTableMetaData);
  uint8_t buffer[16] = {};
  EXPECT_VEL_ERROR(30389, file.ReadFile(0, buffer, 1));
  EXPECT_VEL_ERROR(30389, file.WriteFile(0, buffer, 0, 0, 1));
  EXPECT_VEL_ERROR(30389, file.GetUncompressedSize(0));
  file.CreateFile(kSystemSessionID);
  EXPECT_VEL_ERROR(30383, file.CreateFile(kSystemSessionID));
  file.WriteFile(kSystemSessionID, buffer, 0, 0, 8);
  EXPECT_VEL_ERROR(30387, file.ReadFile(kSystemSessionID, buffer, 9));
  const std::string message = MessageOf([&] { file.ReadFile(kSystemSessionID, buffer, 9); });
  EXPECT_NE(message.find("FileSize=8. ReadSize=9"), std::string::npos) << message;
}

// A damaged header may claim more than the chain's pages hold; callers size buffers by it,
// so the size is refused before anything is allocated for it.
TEST_F(InternalFileTest, SizesPastTheChainAreRefused) {
  // The plain content of d_ + 100 = 4156 bytes lies in two pages, which can hold 2 * 4056 - 10 =
  // 8102 bytes. The damaged size 2 * d_ - 9 = 8103 is the smallest one that no longer fits.
  struct Case {
    const char* name;
    uint8_t algorithm;
    int header_offset;  // 1: stored size, 5: uncompressed size
    int32_t damaged;
    int32_t size_error;  // GetUncompressedSize
    int32_t read_error;  // ReadFile of the first byte (0: read; the caller's buffer holds it)
  } cases[] = {{"plain, huge", 0, 5, 0x7FFFFFF0, 30387, 0},
               {"plain, one page too many", 0, 5, 2 * d_ - 9, 30387, 0},
               {"compressed, huge stored size", 1, 1, 0x7FFFFFF0, 30387, 30388}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TVelInternalDBTransactedAccessFile file(&pm_, ptTableMetaData);
    file.CreateFile(kSystemSessionID);
    std::vector<uint8_t> data = Pattern(d_ + 100);
    file.WriteFile(kSystemSessionID, data.data(), 6, c.algorithm, d_ + 100);
    // Proves the size is accepted before the damage, so the errors below come from the changed
    // field alone.
    ASSERT_EQ(file.GetUncompressedSize(kSystemSessionID), d_ + 100);
    TVelPagePin first = pm_.GetPage(kSystemSessionID, file.StartPage(), ptTableMetaData);
    // Copied bytewise because the size fields start at the odd offsets 1 and 5, where an int32_t
    // may not be aligned.
    std::memcpy(first->PageData() + c.header_offset, &c.damaged, 4);
    first.Release();
    uint8_t byte = 0;
    EXPECT_VEL_ERROR(c.size_error, file.GetUncompressedSize(kSystemSessionID));
    EXPECT_VEL_ERROR(c.read_error, file.ReadFile(kSystemSessionID, &byte, 1));
    // Deleting must still work when the header claims a wrong size.
    file.DeleteFile(kSystemSessionID);
  }
}

// Adding the 10 header bytes to the position gives a place in the page data, but a sum that is an
// exact multiple of 4056 stays on the earlier page at offset 0. So 4046 gives 4056, page 0 offset
// 0, while 4047 gives 4057, page 1 offset 1. Lock places depend on this rule, so changing it would
// move them.
TEST(DirectFilePlaceTest, PositionRuleAtPageBoundaries) {
  struct Case {
    int32_t position;
    int32_t page_index;
    int32_t data_offset;
  } cases[] = {{0, 0, 10},      {4045, 0, 4055}, {4046, 0, 0}, {4047, 1, 1},
               {8101, 1, 4055}, {8102, 1, 0},    {8103, 2, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    const TVelDirectFilePlace place = DirectFilePlace(c.position, 4056);
    EXPECT_EQ(place.page_index, c.page_index);
    EXPECT_EQ(place.data_offset, c.data_offset);
  }
}

// GetSize reports the 5 bytes stored in the header, while Size reports what the one page can hold,
// 4056 - 10 = 4046.
TEST_F(InternalFileTest, SmallDirectFileOpensWithTheWholeFirstPage) {
  TVelInternalDBDirectAccessFile created(&pm_, ptTableLocks);
  created.CreateFile(5);
  pm_.CommitSession(kSystemSessionID);
  TVelInternalDBDirectAccessFile file(&pm_, ptTableLocks);
  file.Open(created.StartPage());
  EXPECT_EQ(file.PageNumbers().size(), 1u);
  EXPECT_EQ(file.GetSize(), 5);
  EXPECT_EQ(file.Size(), 4046);
  // The direct file's type is checked at open.
  TVelInternalDBDirectAccessFile wrong(&pm_, ptActiveSessionList);
  EXPECT_VEL_ERROR(20155, wrong.Open(created.StartPage()));
  // A refused open must leave the object closed.
  EXPECT_FALSE(wrong.IsOpen());
}

// In an encrypted file the pages of a direct file stay plain and say so as the page layout
// does: algorithm 0 and checksum 0. Files whose direct pages carry 0xFF and a checksum (as
// earlier versions wrote them) read the same.
TEST(DirectFileLayoutTest, EncryptedFileWritesAlgorithmZeroAndReadsTheOldForm) {
  TempPath path;
  int32_t start = -1;
  int64_t offset = 0;
  {
    // The inner block ends this manager before the file is read raw and opened again.
    TVelDiskPageManager pm;
    pm.CreateDatabaseFile(path.path, {"secret", 1}, 8, 4096);
    TVelInternalDBDirectAccessFile created(&pm, ptTableLocks);
    created.CreateFile(60);
    pm.CommitSession(kSystemSessionID);
    start = created.StartPage();
    offset = pm.GetPageOffset(start);
    const uint8_t bytes[3] = {7, 8, 9};
    created.Open(start);
    created.DirectWriteBuffer(bytes, 3, 10);
  }
  std::vector<uint8_t> raw = ReadRaw(path.path);
  EXPECT_EQ(raw[offset + kPageAlgorithmOffset], 0);
  EXPECT_EQ(GetLE<uint32_t>(raw.data() + offset, kPageChecksumOffset), 0u);

  // The plain form has to come first: the second pass patches the file itself, and nothing changes
  // it back.
  for (bool old_form : {false, true}) {
    SCOPED_TRACE(old_form ? "0xFF and a checksum" : "0 and 0");
    if (old_form) {
      const uint8_t ff = 0xFF;
      WriteRaw(path.path, offset + kPageAlgorithmOffset, &ff, 1);
      uint8_t crc[4];
      // The checksum covers the 4056 bytes after the page header. The copy in raw still matches,
      // since the patches touch only fields inside that header. Both are written before the
      // manager opens the file.
      EncodeLE(crc, PageCRC32(0, raw.data() + offset + kPageHeaderSize, 4096 - kPageHeaderSize));
      WriteRaw(path.path, offset + kPageChecksumOffset, crc, 4);
    }
    TVelDiskPageManager pm;
    bool multi_user = false, repair = false, read_only = false;
    pm.OpenDatabaseFile(path.path, {"secret", 1}, multi_user, false, repair, read_only);
    TVelInternalDBDirectAccessFile file(&pm, ptTableLocks);
    file.Open(start);
    uint8_t back[3] = {};
    file.DirectReadBuffer(back, 3, 10);
    EXPECT_EQ(back[2], 9);
    // Read as a whole page too, as a cache read would.
    TVelPagePin page = pm.GetPage(kSystemSessionID, start, ptTableLocks);
    // Position 10 + 2 holds the third byte written, 9; in the page data it comes after the
    // internal file's header.
    EXPECT_EQ(page->PageData()[kInternalFileHeaderSize + 12], 9);
  }
}

TEST_F(InternalFileTest, DirectWritesStopAtTheStoredSize) {
  TVelInternalDBDirectAccessFile created(&pm_, ptTableLocks);
  created.CreateFile(60);
  pm_.CommitSession(kSystemSessionID);
  TVelInternalDBDirectAccessFile file(&pm_, ptTableLocks);
  file.Open(created.StartPage());
  // Holds seven bytes despite its name, so that the refused seven-byte write below still has a
  // full source. Six bytes at 54 end exactly at the size of 60; seven would end at 61.
  const uint8_t six[7] = {1, 2, 3, 4, 5, 6, 7};
  file.DirectWriteBuffer(six, 6, 54);
  uint8_t back[6] = {};
  file.DirectReadBuffer(back, 6, 54);
  EXPECT_EQ(std::memcmp(back, six, 6), 0);
  EXPECT_VEL_ERROR(20158, file.DirectWriteBuffer(six, 7, 54));
  // Position 5000 is past the 4046 bytes that the file's single page can hold.
  EXPECT_VEL_ERROR(20159, file.LockByte(5000));
  TVelInternalDBDirectAccessFile closed(&pm_, ptTableLocks);
  EXPECT_VEL_ERROR(20156, closed.DirectReadBuffer(back, 1, 0));
  // This object already has its file, so creating again is an error.
  EXPECT_VEL_ERROR(20157, created.CreateFile(5));
}

TEST_F(InternalFileTest, DirectLockBytesFollowThePositionRule) {
  TVelInternalDBDirectAccessFile created(&pm_, ptTableLocks);
  created.CreateFile(2 * d_);
  pm_.CommitSession(kSystemSessionID);
  TVelInternalDBDirectAccessFile file(&pm_, ptTableLocks);
  file.Open(created.StartPage());
  ASSERT_EQ(file.PageNumbers().size(), 3u);
  const int32_t page0 = file.PageNumbers()[0], page1 = file.PageNumbers()[1];

  // The offsets count from the start of the page, so the 40-byte page header is added: position 0
  // is 40 + 10 = 50, and 4045 is 40 + 4055 = 4095, the page's last byte. Position 4046 falls back
  // to 40, and 4047 is 41 on the next page.
  struct Case {
    int32_t position;
    int32_t page_no;
    int32_t in_page_offset;
  } cases[] = {{0, page0, 50}, {4045, page0, 4095}, {4046, page0, 40}, {4047, page1, 41}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    ASSERT_TRUE(file.LockByte(c.position));
    EXPECT_TRUE(pm_.IsPageByteLocked(c.page_no, c.in_page_offset));
    EXPECT_TRUE(file.IsByteLocked(c.position));
    // The four-byte region ends exactly on the locked position, which tests its last byte; for
    // position 0 it starts at 0 instead of going negative.
    EXPECT_TRUE(file.IsRegionLocked(c.position - 3 < 0 ? 0 : c.position - 3, 4));
    ASSERT_TRUE(file.UnlockByte(c.position));
    EXPECT_FALSE(pm_.IsPageByteLocked(c.page_no, c.in_page_offset));
  }
  // A region over the wrap place sees a lock there and none beside it.
  ASSERT_TRUE(file.LockByte(4046));
  // 47 bytes from 4000 reach 4046 and meet the lock, while 46 bytes stop at 4045 and miss it. A
  // region of length 0 covers nothing, even when it starts on the locked byte.
  EXPECT_TRUE(file.IsRegionLocked(4000, 47));
  EXPECT_TRUE(file.IsRegionLocked(4040, 100));
  EXPECT_FALSE(file.IsRegionLocked(4000, 46));
  EXPECT_FALSE(file.IsRegionLocked(4047, 100));
  EXPECT_FALSE(file.IsRegionLocked(4046, 0));
  file.UnlockByte(4046);
  // The whole-file lock is the first byte of the first page.
  ASSERT_TRUE(file.LockFile());
  // Offset 0 is in the page header, and content locks start at offset 40, so the whole-file lock
  // never collides with a byte lock. A second LockFile fails even from the same object.
  EXPECT_TRUE(pm_.IsPageByteLocked(page0, 0));
  EXPECT_FALSE(file.LockFile());
  EXPECT_TRUE(file.UnlockFile());
}

TEST_F(InternalFileTest, DirectTransferStartingOnTheWrapPlaceLeavesTheHeaderAlone) {
  TVelInternalDBDirectAccessFile created(&pm_, ptTableLocks);
  created.CreateFile(2 * d_);
  pm_.CommitSession(kSystemSessionID);
  TVelInternalDBDirectAccessFile file(&pm_, ptTableLocks);
  file.Open(created.StartPage());
  const uint8_t slot[6] = {9, 8, 7, 6, 5, 4};
  // Position 4046 maps to offset 0 of the first page's data, where the file's header begins.
  // Simply running on from there would overwrite the stored size at offsets 1 to 4; the bytes from
  // 4047 on belong to the second page, from offset 1.
  file.DirectWriteBuffer(slot, 6, d_ - 10);
  EXPECT_EQ(file.GetSize(), 2 * d_);
  uint8_t back[6] = {};
  file.DirectReadBuffer(back, 6, d_ - 10);
  EXPECT_EQ(std::memcmp(back, slot, 6), 0);
}

}  // namespace
}  // namespace vel::testing
