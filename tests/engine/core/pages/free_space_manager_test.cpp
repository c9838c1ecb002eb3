#include "engine/core/pages/free_space_manager.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <iterator>
#include <set>
#include <vector>

#include "engine/core/base/vel_exception.h"
#include "engine/core/pages/disk_page_manager.h"
#include "tests/engine/core/pages/page_test_support.h"
#include "tests/support/vel_test_util.h"

namespace vel {
namespace {

using testing::At;
using testing::TempPath;

template <typename F>
EVelException CatchVel(F&& f) {
  try {
    f();
  } catch (const EVelException& e) {
    return e;
  }
  return EVelException(0, "");
}

class FreeSpaceTest : public ::testing::Test {
 protected:
  void SetUp() override { pm_.CreateDatabaseFile(tmp_.path, {}, 8, 4096); }
  TVelDatabaseFreeSpaceManager& fsm() { return *pm_.FreeSpace(); }
  int32_t Total() { return pm_.GetDatabaseHeader().total_pages; }
  int32_t LastUsed() { return pm_.GetDatabaseHeader().last_used_page; }
  // The two-bit EAM entry of an extent of group 0, read from the file.
  int ExtentEntry(int32_t extent) {
    std::vector<uint8_t> raw = testing::ReadRaw(tmp_.path);
    uint8_t byte = raw[380 + 4096 + 40 + extent / 4];
    return (byte >> (2 * (extent % 4))) & 3;
  }

  TempPath tmp_;
  TVelDiskPageManager pm_;
};

TEST_F(FreeSpaceTest, FirstAllocationsAndFirstGrowth) {
  // Empty area: grow by 6 pages, pages 0 and 1 become the maps, page 2 is handed out.
  EXPECT_EQ(fsm().AllocatePage(), 2);
  EXPECT_EQ(Total(), 6);
  EXPECT_EQ(fsm().AllocatePage(), 3);
  EXPECT_EQ(fsm().AllocatePage(), 4);
  EXPECT_EQ(fsm().AllocatePage(), 5);
  EXPECT_EQ(Total(), 6);
  // No page left: grow by max(6 / 10, 8) = 8 pages.
  EXPECT_EQ(fsm().AllocatePage(), 6);
  EXPECT_EQ(Total(), 14);
  EXPECT_EQ(LastUsed(), 6);
  std::vector<uint8_t> raw = testing::ReadRaw(tmp_.path);
  EXPECT_EQ(raw.size(), 380u + 14u * 4096u);
  EXPECT_EQ(At<int32_t>(raw, 30), 14);
  EXPECT_EQ(At<int32_t>(raw, 34), 6);
  EXPECT_EQ(raw[380 + 40], 0x7F);
}

TEST_F(FreeSpaceTest, MapPagePositionsForPageSize4096) {
  EXPECT_EQ(fsm().PagesPerPFS(), 32448);
  EXPECT_EQ(fsm().PagesPerEAM(), 129792);
  struct Row {
    int32_t page;
    bool map;
  };
  for (const Row& row : {Row{0, true}, Row{1, true}, Row{2, false}, Row{32447, false},
                         Row{32448, true}, Row{32449, false}, Row{64896, true}, Row{129792, true},
                         Row{129793, true}, Row{129794, false}}) {
    EXPECT_EQ(fsm().IsMapPage(row.page), row.map) << row.page;
  }
  EXPECT_EQ(fsm().EAMPageOfGroup(0), 1);
  EXPECT_EQ(fsm().EAMPageOfGroup(1), 129793);  // 129,792 is a PFS page
  EXPECT_VEL_ERROR(30434, fsm().CheckNotMapPage(32448));
}

// The check multiplies instead of dividing; it must agree with plain remainders for every
// page and extent size a file may have, around every map page and up to the largest number.
TEST(FreeSpaceLayout, MapPageCheckAgreesWithRemainders) {
  struct Layout {
    int32_t page_size;
    int32_t pages_per_extent;
  };
  for (const Layout& l : {Layout{4096, 8}, Layout{4096, 7}, Layout{512, 1}, Layout{1024, 3},
                          Layout{8192, 64}, Layout{65535, 1}, Layout{16384, 32000}}) {
    TempPath tmp;
    TVelDiskPageManager pm;
    pm.CreateDatabaseFile(tmp.path, {}, l.pages_per_extent, l.page_size);
    const TVelDatabaseFreeSpaceManager& fsm = *pm.FreeSpace();
    const int64_t p = fsm.PagesPerPFS(), e = fsm.PagesPerEAM();
    auto expected = [&](int64_t n) {
      return n % p == 0 || n % e == 0 || ((n - 1) % p == 0 && (n - 1) % e == 0);
    };
    std::vector<int64_t> pages = {0, 1, 2, 3, INT32_MAX - 1, INT32_MAX};
    for (int64_t k = 1; k < 40; ++k) {
      for (int64_t base : {k * p, k * e, INT32_MAX / k}) {
        for (int64_t d = -2; d <= 2; ++d) pages.push_back(base + d);
      }
    }
    for (int64_t n : pages) {
      if (n < 0 || n > INT32_MAX) continue;
      ASSERT_EQ(fsm.IsMapPage(static_cast<int32_t>(n)), expected(n))
          << n << " page size " << l.page_size << " extent " << l.pages_per_extent;
    }
    EXPECT_FALSE(fsm.IsMapPage(-1));
    EXPECT_FALSE(fsm.IsMapPage(INT32_MIN));
  }
}

TEST_F(FreeSpaceTest, BadFreesRaiseTheirCodes) {
  for (int i = 0; i < 3; ++i) fsm().AllocatePage();
  fsm().FreePage(3);
  EVelException twice = CatchVel([&] { fsm().FreePage(3); });
  EXPECT_EQ(twice.NativeError(), 30427);
  EXPECT_NE(twice.Message().find("Page: 3 already free"), std::string::npos);
  EVelException below = CatchVel([&] { fsm().FreePage(-1); });
  EXPECT_EQ(below.NativeError(), 30430);
  EXPECT_NE(below.Message().find("Page: -1 cannot be addressed. TotalPageCount=6"),
            std::string::npos);
  EXPECT_VEL_ERROR(30430, fsm().FreePage(6));
  // The database lock was released after every failure.
  EXPECT_EQ(fsm().AllocatePage(), 3);
}

TEST_F(FreeSpaceTest, FullExtentIsMarkedAndFreeingReopensIt) {
  for (int i = 0; i < 6; ++i) fsm().AllocatePage();  // pages 2..7: extent 0 full
  EXPECT_EQ(LastUsed(), 7);
  EXPECT_EQ(ExtentEntry(0), 3);
  fsm().FreePage(5);
  EXPECT_EQ(ExtentEntry(0), 1);
  EXPECT_EQ(fsm().AllocatePage(), 5);  // found again through the extent entry
  EXPECT_EQ(ExtentEntry(0), 3);
}

TEST_F(FreeSpaceTest, FreeTailIsCutInWholeGrowthSteps) {
  std::vector<int32_t> pages;
  for (int i = 0; i < 60; ++i) pages.push_back(fsm().AllocatePage());
  const int32_t total = Total();
  // Free from the top down; each free recomputes the last used page and cuts the tail by a
  // multiple of the growth size max(total / 10, 8) taken before the cut.
  for (int i = 59; i >= 10; --i) {
    const int32_t before = Total();
    fsm().FreePage(pages[i]);
    const int32_t last = LastUsed();
    const int32_t growth = std::max(before / 10, 8);
    const int32_t tail = before - last - 1;
    const int32_t expected_cut = tail >= growth ? (tail / growth) * growth : 0;
    ASSERT_EQ(before - Total(), expected_cut) << "freeing " << pages[i];
    ASSERT_EQ((Total() - before) % growth, 0);
  }
  EXPECT_LT(Total(), total);
  EXPECT_EQ(LastUsed(), pages[9]);
  std::vector<uint8_t> raw = testing::ReadRaw(tmp_.path);
  EXPECT_EQ(raw.size(), 380u + static_cast<size_t>(Total()) * 4096u);
  EXPECT_EQ(At<int32_t>(raw, 30), Total());
}

TEST_F(FreeSpaceTest, AllocationClimbsPastWholeExtents) {
  std::vector<int32_t> pages;
  for (int i = 0; i < 40; ++i) pages.push_back(fsm().AllocatePage());
  for (size_t i = 1; i < pages.size(); ++i) ASSERT_EQ(pages[i], pages[i - 1] + 1);
  for (int32_t extent = 0; extent < 5; ++extent) EXPECT_EQ(ExtentEntry(extent), 3) << extent;
}

// Small pages put many map pages within reach: D = 24, P = 192, E = 768 (a PFS position, so
// group 1's EAM page is 769).
TEST(FreeSpaceSmallPages, GrowthCreatesMapPagesAcrossGroups) {
  TempPath tmp;
  TVelDiskPageManager pm;
  pm.CreateDatabaseFile(tmp.path, {}, 8, 64);
  TVelDatabaseFreeSpaceManager& fsm = *pm.FreeSpace();
  ASSERT_EQ(fsm.PagesPerPFS(), 192);
  ASSERT_EQ(fsm.PagesPerEAM(), 768);
  std::vector<int32_t> pages;
  for (int i = 0; i < 1000; ++i) {
    int32_t p = fsm.AllocatePage();
    ASSERT_FALSE(fsm.IsMapPage(p)) << p;
    ASSERT_TRUE(pages.empty() || p > pages.back()) << p;
    pages.push_back(p);
  }
  std::vector<uint8_t> raw = testing::ReadRaw(tmp.path);
  auto type_of = [&](int32_t page) { return At<uint16_t>(raw, 380 + page * 64 + 8); };
  for (int32_t pfs : {0, 192, 384, 576, 768, 960}) EXPECT_EQ(type_of(pfs), ptPFS) << pfs;
  for (int32_t eam : {1, 769}) EXPECT_EQ(type_of(eam), ptEAM) << eam;
  // Freeing in the first group and allocating again finds the hole through the random
  // earlier-group search or the current group, never a map page.
  fsm.FreePage(pages[10]);
  fsm.FreePage(pages[11]);
  int32_t again = fsm.AllocatePage();
  EXPECT_FALSE(fsm.IsMapPage(again));
  for (size_t i = 0; i < pages.size(); ++i) {
    if (i == 10 || i == 11) continue;
    if (pages[i] == again) continue;
    fsm.FreePage(pages[i]);
  }
  if (again != pages[10] && again != pages[11]) fsm.FreePage(again);
  EXPECT_EQ(pm.GetDatabaseHeader().last_used_page,
            again == pages[10] || again == pages[11] ? again : -1);
}

// Random allocations and frees against a model: no page is handed out twice, every page in
// use has its PFS bit, the header's last used page is the highest page in use, and the
// file size follows the total page count.
TEST(FreeSpaceSmallPages, RandomWorkloadMatchesModel) {
  TempPath tmp;
  TVelDiskPageManager pm;
  pm.CreateDatabaseFile(tmp.path, {}, 4, 64);
  TVelDatabaseFreeSpaceManager& fsm = *pm.FreeSpace();
  std::set<int32_t> used;
  uint32_t seed = 12345;
  auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7FFF;
  };
  for (int step = 0; step < 3000; ++step) {
    if (used.empty() || next() % 100 < 60) {
      int32_t p = fsm.AllocatePage();
      ASSERT_FALSE(fsm.IsMapPage(p)) << p;
      ASSERT_TRUE(used.insert(p).second) << "page " << p << " handed out twice";
    } else {
      auto it = used.begin();
      std::advance(it, next() % used.size());
      fsm.FreePage(*it);
      used.erase(it);
    }
    const TVelDatabaseHeader& h = pm.GetDatabaseHeader();
    ASSERT_EQ(h.last_used_page, used.empty() ? -1 : *used.rbegin()) << "step " << step;
    ASSERT_GT(h.total_pages, h.last_used_page);
  }
  std::vector<uint8_t> raw = testing::ReadRaw(tmp.path);
  const int32_t total = pm.GetDatabaseHeader().total_pages;
  ASSERT_EQ(raw.size(), 380u + static_cast<size_t>(total) * 64u);
  const int32_t p_pages = fsm.PagesPerPFS();
  // PFS pages exist up to the one covering the highest page ever used.
  const int32_t last = pm.GetDatabaseHeader().last_used_page;
  for (int32_t page = 0; page < total && page / p_pages <= last / p_pages; ++page) {
    const int32_t k = page / p_pages;
    const int32_t index = page - k * p_pages;
    const bool bit =
        (raw[380 + static_cast<size_t>(k) * p_pages * 64 + 40 + index / 8] >> (index % 8)) & 1;
    ASSERT_EQ(bit, fsm.IsMapPage(page) || used.count(page) > 0) << page;
  }
}

// What allocation reads under the database lock stays valid while nobody else can write
// it: without other writers a bulk allocation reads nothing, and in a shared file each map
// page and the header are read once per allocation; pages another handle allocated in
// between are never handed out again.
// Two handles on one shared file, as two workstations: the first counts its file calls.
struct TwoSharedHandles {
  explicit TwoSharedHandles(const std::string& path) {
    bool multi = true, repair = false, read_only = false;
    one.OpenDatabaseFile(path, {}, multi, false, repair, read_only);
    EXPECT_TRUE(multi);
    two.OpenDatabaseFile(path, {}, multi, false, repair, read_only);
  }
  std::shared_ptr<testing::FaultyFileLayer::Faults> faults =
      std::make_shared<testing::FaultyFileLayer::Faults>();
  TVelDiskPageManager one{std::make_unique<testing::FaultyFileLayer>(faults)};
  TVelDiskPageManager two;
};

TEST(FreeSpaceReads, MapPagesAreReadOncePerLockAndNeverServedStale) {
  TempPath tmp;
  std::set<int32_t> pages;
  {
    auto faults = std::make_shared<testing::FaultyFileLayer::Faults>();
    TVelDiskPageManager pm(std::make_unique<testing::FaultyFileLayer>(faults));
    pm.CreateDatabaseFile(tmp.path, {}, 8, 4096);
    pages.insert(pm.FreeSpace()->AllocatePage());
    faults->reads = 0;
    for (int i = 0; i < 3000; ++i) ASSERT_TRUE(pages.insert(pm.FreeSpace()->AllocatePage()).second);
    // Freeing in the middle and allocating again reuses the pages, still without a read.
    std::vector<int32_t> freed(std::next(pages.begin(), 100), std::next(pages.begin(), 400));
    for (int32_t page : freed) {
      pm.FreeSpace()->FreePage(page);
      pages.erase(page);
    }
    for (size_t i = 0; i < freed.size(); ++i)
      ASSERT_TRUE(pages.insert(pm.FreeSpace()->AllocatePage()).second);
    EXPECT_EQ(faults->reads, 0);
    pm.CloseDatabaseFile();
  }
  TwoSharedHandles handles(tmp.path);
  auto& faults = handles.faults;
  TVelDiskPageManager& one = handles.one;
  TVelDiskPageManager& two = handles.two;
  faults->reads = 0;
  const int kRounds = 400;
  for (int i = 0; i < kRounds; ++i) {
    ASSERT_TRUE(pages.insert(one.FreeSpace()->AllocatePage()).second);
    ASSERT_TRUE(pages.insert(two.FreeSpace()->AllocatePage()).second);
    if (i % 50 == 0) {
      // Freed by the other handle: the next allocation of the first may take it.
      const int32_t page = *std::next(pages.begin(), 10 + i);
      two.FreeSpace()->FreePage(page);
      pages.erase(page);
    }
  }
  // The header, an EAM page and a PFS page per allocation (growth writes its new map pages
  // without reading them).
  EXPECT_LE(faults->reads, 3 * kRounds);
}

void EmptyFileForRuns(const std::string& path) {
  TVelDiskPageManager made;
  made.CreateDatabaseFile(path, {}, 8, 4096);
  made.CloseDatabaseFile();
}

// A transaction that allocates many pages takes them in runs: one lock and one write of
// each map page and of the header per run. The pages of a run it did not use are free
// again at its commit or rollback, and another process never gets a page of the run.
TEST(AllocationRuns, ABulkAllocationWritesTheMapsOncePerRunAndLeavesNoPageBehind) {
  TempPath tmp;
  EmptyFileForRuns(tmp.path);
  TwoSharedHandles handles(tmp.path);
  auto& faults = handles.faults;
  TVelDiskPageManager& one = handles.one;
  TVelDiskPageManager& two = handles.two;
  const auto in_use = [&] {
    const std::vector<int32_t> pages = one.FreeSpace()->PagesInUse();
    return std::set<int32_t>(pages.begin(), pages.end());
  };
  const std::set<int32_t> at_start = in_use();
  const struct {
    const char* name;
    int32_t pages;
    bool commit;
  } cases[] = {{"committed", 501, true}, {"rolled back", 300, false}, {"one page", 1, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::set<int32_t> before = in_use();
    std::set<int32_t> taken;
    const int64_t writes_before = faults->writes;
    for (int32_t k = 0; k < c.pages; ++k) {
      TVelPagePin page = one.AddNewPage(0, ptTableRecord);
      ASSERT_TRUE(taken.insert(page->page_no).second);
      // Another process allocating meanwhile never gets a page of this one's run.
      if (k % 50 == 0) {
        TVelPagePin other = two.AddNewPage(0, ptTableRecord);
        ASSERT_EQ(taken.count(other->page_no), 0u);
        ASSERT_EQ(before.count(other->page_no), 0u);
        other.Release();
        two.RollbackSession(0);
      }
    }
    if (c.pages > 100) {
      EXPECT_LT(faults->writes - writes_before, c.pages / 4) << "maps and header per run";
    }
    std::set<int32_t> expected = before;
    if (c.commit) {
      one.CommitSession(0);
      expected.insert(taken.begin(), taken.end());
    } else {
      one.RollbackSession(0);
    }
    EXPECT_EQ(one.ReservedPageCount(), 0);
    EXPECT_EQ(in_use(), expected);
    for (int32_t page_no : before) EXPECT_EQ(taken.count(page_no), 0u);
  }
  EXPECT_GT(in_use().size(), at_start.size() + 500);
}

// A commit refused after it wrote pages is rolled back by its journal, whose map images show
// the run's unused pages free: none of them is handed out again as if still held.
TEST(AllocationRuns, ARunOutlivesNoCommitItsJournalRolledBack) {
  TempPath tmp;
  EmptyFileForRuns(tmp.path);
  auto faults = std::make_shared<testing::FaultyFileLayer::Faults>();
  TVelDiskPageManager pm(std::make_unique<testing::FaultyFileLayer>(faults));
  pm.JournalLayerFactory = [] {
    return std::make_unique<testing::FaultyFileLayer>(
        std::make_shared<testing::FaultyFileLayer::Faults>());
  };
  bool multi = false, repair = false, read_only = false;
  pm.OpenDatabaseFile(tmp.path, {}, multi, false, repair, read_only);
  for (int32_t k = 0; k < 20; ++k) pm.AddNewPage(0, ptTableRecord);
  ASSERT_GT(pm.ReservedPageCount(), 0);
  faults->writes = 0;
  faults->fail_write_at = 2;  // the header (state 1), then the pages' write fails
  EXPECT_THROW(pm.CommitSession(0), EVelException);
  faults->fail_write_at = -1;
  EXPECT_EQ(pm.ReservedPageCount(), 0);
  std::set<int32_t> taken;
  for (int32_t k = 0; k < 100; ++k) {
    TVelPagePin page = pm.AddNewPage(0, ptTableRecord);
    ASSERT_TRUE(taken.insert(page->page_no).second) << page->page_no << " handed out twice";
  }
  pm.CommitSession(0);
  const std::vector<int32_t> used = pm.FreeSpace()->PagesInUse();
  EXPECT_EQ(std::set<int32_t>(used.begin(), used.end()), taken);
}

}  // namespace
}  // namespace vel
