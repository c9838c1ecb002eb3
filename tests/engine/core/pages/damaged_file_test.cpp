// Files the page layer must refuse or survive: page and extent sizes that the maps and the
// internal files cannot work with (at create and in a damaged header at open), an internal
// file chain that links back into itself, and a file that shrank past the map page of a
// group and grows back over it.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <set>
#include <vector>

#include "engine/core/base/vel_exception.h"
#include "engine/core/pages/disk_page_manager.h"
#include "engine/core/pages/free_space_manager.h"
#include "engine/core/pages/internal_file.h"
#include "tests/engine/core/pages/page_test_support.h"
#include "tests/support/vel_test_util.h"

namespace vel {
namespace {

using testing::TempPath;

using ::vel::testing::NativeErrorOf;

struct SizeCase {
  int32_t page_size;
  int32_t pages_per_extent;
};

// A data part shorter than an internal file's 10-byte header, and a group of pages
// (4 * data size * pages per extent) beyond the 32-bit page numbers.
const SizeCase kUnusableSizes[] = {{41, 8}, {48, 8}, {49, 8}, {65535, 65535}, {16384, 40000}};

TEST(DamagedFileTest, UnusableSizesAreRefusedAtCreate) {
  for (const SizeCase& c : kUnusableSizes) {
    SCOPED_TRACE(::testing::Message() << c.page_size << "/" << c.pages_per_extent);
    TempPath tmp;
    TVelDiskPageManager pm;
    EXPECT_EQ(NativeErrorOf(
                  [&] { pm.CreateDatabaseFile(tmp.path, {}, c.pages_per_extent, c.page_size); }),
              20237);
    EXPECT_FALSE(pm.File().Opened());
  }
}

TEST(DamagedFileTest, UnusableSizesInTheHeaderAreRefusedAtOpen) {
  for (const SizeCase& c : kUnusableSizes) {
    SCOPED_TRACE(::testing::Message() << c.page_size << "/" << c.pages_per_extent);
    TempPath tmp;
    {
      TVelDiskPageManager pm;
      pm.CreateDatabaseFile(tmp.path, {}, 8, 4096);
      pm.AddNewPage(kSystemSessionID, ptFileSystemDirectory);
      pm.CommitSession(kSystemSessionID);
    }
    const uint16_t sizes[2] = {static_cast<uint16_t>(c.page_size),
                               static_cast<uint16_t>(c.pages_per_extent)};
    testing::WriteRaw(tmp.path, 26, sizes, sizeof sizes);
    TVelDiskPageManager pm;
    bool multi_user = false, needs_repair = false, read_only = false;
    EXPECT_EQ(NativeErrorOf([&] {
                pm.OpenDatabaseFile(tmp.path, {}, multi_user, false, needs_repair, read_only);
              }),
              20237);
    EXPECT_FALSE(pm.File().Opened());
  }
}

TEST(DamagedFileTest, SmallestUsablePageSizeHoldsAnInternalFile) {
  TempPath tmp;
  TVelDiskPageManager pm;
  pm.CreateDatabaseFile(tmp.path, {}, 8, kPageHeaderSize + kInternalFileHeaderSize);
  TVelInternalDBTransactedAccessFile file(&pm, ptTableList);
  file.CreateFile(kSystemSessionID);
  const char text[] = "twenty-one bytes long";
  file.WriteFile(kSystemSessionID, text, 0, 0, sizeof text);
  pm.CommitSession(kSystemSessionID);
  char back[sizeof text] = {};
  file.ReadFile(kSystemSessionID, back, sizeof back);
  EXPECT_STREQ(back, text);
}

// A chain whose last page links back into itself (to itself, or to the file's first page):
// shrinking the file must stop with an error instead of freeing the same pages without end
// or freeing the page the file starts on.
TEST(DamagedFileTest, ShrinkingAFileOverALoopedChainFails) {
  for (bool to_first : {false, true}) {
    SCOPED_TRACE(to_first ? "to the first page" : "to itself");
    TempPath tmp;
    TVelDiskPageManager pm;
    pm.CreateDatabaseFile(tmp.path, {}, 8, 4096);
    TVelInternalDBTransactedAccessFile file(&pm, ptTableList);
    file.CreateFile(kSystemSessionID);
    std::vector<uint8_t> content(3 * 4056, 7);
    file.WriteFile(kSystemSessionID, content.data(), 0, 0, static_cast<int32_t>(content.size()));
    pm.CommitSession(kSystemSessionID);
    int32_t page_no = file.StartPage();
    for (;;) {
      TVelPagePin page = pm.GetPage(kSystemSessionID, page_no, ptTableList);
      const int32_t next = page->NextPage();
      if (next == -1) {
        page->SetNextPage(to_first ? file.StartPage() : page_no);
        page->dirty = true;
        page.Release();
        break;
      }
      page.Release();
      page_no = next;
    }
    pm.CommitSession(kSystemSessionID);
    EXPECT_EQ(NativeErrorOf([&] { file.SetSize(kSystemSessionID, 10, 0, 10); }), 20289);
    const TVelSessionPages* rec = pm.FindSession(kSystemSessionID);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(std::count(rec->freed_pages.begin(), rec->freed_pages.end(), file.StartPage()), 0);
    pm.RollbackSession(kSystemSessionID);
  }
}

// A damaged link to a page number far below zero is refused like -1, not computed with.
TEST(DamagedFileTest, ChainLinkFarBelowZeroFailsTheRead) {
  TempPath tmp;
  TVelDiskPageManager pm;
  pm.CreateDatabaseFile(tmp.path, {}, 8, 4096);
  TVelInternalDBTransactedAccessFile file(&pm, ptTableList);
  file.CreateFile(kSystemSessionID);
  std::vector<uint8_t> content(2 * 4056, 7);
  file.WriteFile(kSystemSessionID, content.data(), 0, 0, static_cast<int32_t>(content.size()));
  TVelPagePin first = pm.GetPage(kSystemSessionID, file.StartPage(), ptTableList);
  first->SetNextPage(INT32_MIN);
  first->dirty = true;
  first.Release();
  pm.CommitSession(kSystemSessionID);
  EXPECT_EQ(NativeErrorOf([&] {
              file.ReadFile(kSystemSessionID, content.data(), static_cast<int32_t>(content.size()));
            }),
            10471);
}

// A header whose page count is damaged below its last used page must stop allocation
// with an error; growing from the damaged count would cut the file short of its pages.
// Plain pages are checked against the CRC of their data part when read from the file: a
// changed byte anywhere in the data part is reported as a damaged page, never read as
// data. A page stored without a checksum (0, as earlier versions wrote every plain page)
// still reads.
TEST(DamagedFileTest, PlainPageWhoseDataNoLongerMatchesItsChecksumIsRefused) {
  constexpr int32_t kPageSize = 4096;
  constexpr size_t kFirstPage = 380;
  TempPath tmp;
  std::vector<int32_t> pages;
  {
    TVelDiskPageManager pm;
    pm.CreateDatabaseFile(tmp.path, {}, 8, kPageSize);
    for (int i = 0; i < 3; ++i) {
      TVelPagePin p = pm.AddNewPage(0, ptTableRecord);
      std::memcpy(p->PageData(), "record page", 12);
      pages.push_back(p->page_no);
      p.Release();
    }
    pm.CommitSession(0);
  }
  auto offset_of = [&](int32_t page_no, size_t in_page) {
    return kFirstPage + static_cast<size_t>(page_no) * kPageSize + in_page;
  };
  auto read_text = [&](TVelDiskPageManager& pm, int32_t page_no) {
    TVelPagePin p = pm.GetPage(0, page_no, kAnyPageType);
    std::string text(reinterpret_cast<const char*>(p->PageData()));
    p.Release();
    return text;
  };
  struct Flip {
    const char* where;
    size_t in_page;
  };
  // The first and last data bytes, one in the middle of the text, one in the zeros.
  const Flip kFlips[] = {{"first data byte", 40}, {"text", 43}, {"zeros", 2000},
                         {"last data byte", kPageSize - 1}};
  for (const Flip& flip : kFlips) {
    SCOPED_TRACE(flip.where);
    std::vector<uint8_t> raw = testing::ReadRaw(tmp.path);
    const uint8_t changed = raw[offset_of(pages[0], flip.in_page)] ^ 0x10;
    testing::WriteRaw(tmp.path, offset_of(pages[0], flip.in_page), &changed, 1);
    {
      TVelDiskPageManager pm;
      bool multi_user = false, needs_repair = false, read_only = false;
      pm.OpenDatabaseFile(tmp.path, {}, multi_user, false, needs_repair, read_only);
      EXPECT_EQ(NativeErrorOf([&] { pm.GetPage(0, pages[0], kAnyPageType); }), 20284);
      // The refused page is not kept: asking again reads the file again.
      EXPECT_EQ(NativeErrorOf([&] { pm.GetPage(0, pages[0], kAnyPageType); }), 20284);
      EXPECT_EQ(read_text(pm, pages[1]), "record page");
      EXPECT_TRUE(pm.DamageFound());
    }
    const uint8_t back = raw[offset_of(pages[0], flip.in_page)];
    testing::WriteRaw(tmp.path, offset_of(pages[0], flip.in_page), &back, 1);
  }
  // Where pages carry the placed checksum, a checksum zeroed is damage too...
  const uint32_t none = 0;
  testing::WriteRaw(tmp.path, offset_of(pages[2], 14), &none, 4);
  {
    TVelDiskPageManager pm;
    bool multi_user = false, needs_repair = false, read_only = false;
    pm.OpenDatabaseFile(tmp.path, {}, multi_user, false, needs_repair, read_only);
    EXPECT_EQ(read_text(pm, pages[0]), "record page");
    EXPECT_EQ(NativeErrorOf([&] { pm.GetPage(0, pages[2], kAnyPageType); }), 20284);
  }
  // ...while in a file of an earlier build 0 stands for a page written without one.
  const uint8_t earlier_form = kDataPageChecksums;
  testing::WriteRaw(tmp.path, 44 + kPageChecksumFormIndex, &earlier_form, 1);
  testing::WriteRaw(tmp.path, offset_of(pages[0], 14), &none, 4);
  TVelDiskPageManager pm;
  bool multi_user = false, needs_repair = false, read_only = false;
  pm.OpenDatabaseFile(tmp.path, {}, multi_user, false, needs_repair, read_only);
  EXPECT_EQ(read_text(pm, pages[0]), "record page");
  EXPECT_EQ(read_text(pm, pages[2]), "record page");
}

TEST(DamagedFileTest, PageCountBelowTheLastUsedPageIsRefused) {
  TempPath tmp;
  {
    TVelDiskPageManager pm;
    pm.CreateDatabaseFile(tmp.path, {}, 8, 4096);
    for (int i = 0; i < 30; ++i) pm.AddNewPage(kSystemSessionID, ptTableRecord);
    pm.CommitSession(kSystemSessionID);
    ASSERT_GT(pm.GetDatabaseHeader().last_used_page, 20);
  }
  const int64_t size = static_cast<int64_t>(testing::ReadRaw(tmp.path).size());
  const int32_t damaged_total = 10;
  testing::WriteRaw(tmp.path, 30, &damaged_total, 4);
  TVelDiskPageManager pm;
  bool multi_user = false, needs_repair = false, read_only = false;
  pm.OpenDatabaseFile(tmp.path, {}, multi_user, false, needs_repair, read_only);
  EXPECT_NE(NativeErrorOf([&] { pm.AddNewPage(0, ptTableRecord); }), 0);
  EXPECT_NE(NativeErrorOf([&] { pm.FreeSpace()->FreePage(25); }), 0);
  EXPECT_EQ(static_cast<int64_t>(testing::ReadRaw(tmp.path).size()), size);
}

// With an odd number of pages per extent a group's EAM page does not sit on a PFS page:
// its place lies inside a PFS page that exists before the group does, and its used bit
// lives there. Allocation must neither hand that place out as a data page, nor trip over
// the bit when a cut tail took the EAM page away and the file grows over it again.
class OddExtentTest : public ::testing::Test {
 protected:
  // Data size 24: 192 pages per PFS page, 96 pages per group with one page per extent.
  void SetUp() override { pm_.CreateDatabaseFile(tmp_.path, {}, 1, 64); }
  TVelDatabaseFreeSpaceManager& fsm() { return *pm_.FreeSpace(); }
  int32_t LastUsed() { return pm_.GetDatabaseHeader().last_used_page; }
  // Allocates until the last used page passes the given one; every page must be a data
  // page handed out once.
  void AllocatePast(int32_t page_no) {
    while (LastUsed() <= page_no) {
      int32_t got = -1;
      ASSERT_EQ(NativeErrorOf([&] { got = fsm().AllocatePage(); }), 0)
          << "after page " << LastUsed();
      ASSERT_FALSE(fsm().IsMapPage(got)) << got;
      ASSERT_TRUE(handed_out_.insert(got).second) << got;
    }
  }

  TempPath tmp_;
  TVelDiskPageManager pm_;
  std::set<int32_t> handed_out_;
};

TEST_F(OddExtentTest, AllocationPassesTheNextGroupsMapPage) {
  ASSERT_EQ(fsm().PagesPerEAM(), 96);
  ASSERT_EQ(fsm().EAMPageOfGroup(1), 96);
  AllocatePast(300);
  const std::vector<uint8_t> raw = testing::ReadRaw(tmp_.path);
  for (int32_t group : {1, 2, 3}) {
    const int32_t eam = fsm().EAMPageOfGroup(group);
    EXPECT_EQ(testing::At<uint16_t>(raw, 380 + eam * 64 + kPageTypeOffset), ptEAM) << eam;
  }
}

TEST_F(OddExtentTest, GrowingBackOverACutGroupMapPage) {
  AllocatePast(100);
  // Give back everything above page 10: the tail, the EAM page 96 with it, is cut off.
  for (auto it = handed_out_.rbegin(); it != handed_out_.rend() && *it > 10; ++it) {
    fsm().FreePage(*it);
  }
  ASSERT_LE(pm_.GetDatabaseHeader().total_pages, 96);
  handed_out_.erase(handed_out_.upper_bound(10), handed_out_.end());
  AllocatePast(100);
}

}  // namespace
}  // namespace vel
