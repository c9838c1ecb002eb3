// An allocation or a freeing that fails part-way (a write refused by the disk or the
// network share) leaves map pages written and the header not: whichever write failed,
// the file must stay usable for the allocations after it.
#include <gtest/gtest.h>

#include <set>

#include "engine/core/base/vel_exception.h"
#include "engine/core/pages/disk_page_manager.h"
#include "engine/core/pages/free_space_manager.h"
#include "tests/engine/core/pages/page_test_support.h"

namespace vel {
namespace {

using testing::FaultyFileLayer;
using testing::TempPath;

// After the failure, count more allocations must each succeed with a data page that was
// not handed out before.
void ExpectFreshAllocations(TVelDatabaseFreeSpaceManager& fsm, std::set<int32_t>& pages,
                            int count) {
  for (int i = 0; i < count; ++i) {
    int32_t page = -1;
    try {
      page = fsm.AllocatePage();
    } catch (const EVelException& e) {
      ADD_FAILURE() << "allocation " << i << " after the failure: " << e.what();
      return;
    }
    EXPECT_FALSE(fsm.IsMapPage(page)) << page;
    EXPECT_TRUE(pages.insert(page).second) << page << " handed out twice";
  }
}

TEST(InterruptedAllocationTest, FileStaysUsableWhicheverWriteOfAGrowFails) {
  // Writes of the growing allocation: map pages, the PFS bit, the EAM entry, the header.
  // From the failing one on every write fails, as when the share goes away or the
  // process dies there.
  for (int64_t failing = 1; failing <= 6; ++failing) {
    SCOPED_TRACE(::testing::Message() << "writes from " << failing << " on fail");
    TempPath tmp;
    auto faults = std::make_shared<FaultyFileLayer::Faults>();
    TVelDiskPageManager pm(std::make_unique<FaultyFileLayer>(faults));
    pm.CreateDatabaseFile(tmp.path, {}, 8, 4096);
    TVelDatabaseFreeSpaceManager& fsm = *pm.FreeSpace();
    std::set<int32_t> pages;
    // Pages 2 to 5 fill the first 6 pages; the next allocation grows the file.
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(pages.insert(fsm.AllocatePage()).second);
    faults->writes = 0;
    faults->fail_write_at = failing;
    faults->fail_all_writes_after = true;
    try {
      const int32_t page = fsm.AllocatePage();
      ASSERT_TRUE(pages.insert(page).second) << page;
    } catch (const EVelException&) {
    }
    faults->fail_write_at = -1;
    faults->fail_all_writes_after = false;
    ExpectFreshAllocations(fsm, pages, 20);
  }
}

TEST(InterruptedAllocationTest, FileStaysUsableWhicheverWriteOfACutFails) {
  // Data size 24: 192 pages per PFS page, so the second PFS page (192) lies in the tail
  // that freeing the last page cuts off.
  for (int64_t failing = 1; failing <= 5; ++failing) {
    SCOPED_TRACE(::testing::Message() << "writes from " << failing << " on fail");
    TempPath tmp;
    auto faults = std::make_shared<FaultyFileLayer::Faults>();
    TVelDiskPageManager pm(std::make_unique<FaultyFileLayer>(faults));
    pm.CreateDatabaseFile(tmp.path, {}, 8, 64);
    TVelDatabaseFreeSpaceManager& fsm = *pm.FreeSpace();
    std::set<int32_t> pages;
    while (pm.GetDatabaseHeader().last_used_page < 250) pages.insert(fsm.AllocatePage());
    const int32_t top = *pages.rbegin();
    for (int32_t page : pages) {
      if (page > 20 && page != top) fsm.FreePage(page);
    }
    pages.erase(pages.upper_bound(20), pages.end());
    faults->writes = 0;
    faults->fail_write_at = failing;
    faults->fail_all_writes_after = true;
    // The page was given up either way; whether its bit went before the failure or not,
    // it may come back, and nothing else may come twice.
    try {
      fsm.FreePage(top);
    } catch (const EVelException&) {
    }
    faults->fail_write_at = -1;
    faults->fail_all_writes_after = false;
    ExpectFreshAllocations(fsm, pages, 300);
  }
}

// An allocation that marked its page but could not write its extent's EAM entry leaves an
// entry that promises room where there is none. Searches must get past it instead of
// growing the file at every allocation from then on.
TEST(InterruptedAllocationTest, WrongExtentEntryDoesNotMakeEveryAllocationGrow) {
  TempPath tmp;
  auto faults = std::make_shared<FaultyFileLayer::Faults>();
  TVelDiskPageManager pm(std::make_unique<FaultyFileLayer>(faults));
  // Data size 24: 192 pages per PFS page; extents of 8 pages.
  pm.CreateDatabaseFile(tmp.path, {}, 8, 64);
  TVelDatabaseFreeSpaceManager& fsm = *pm.FreeSpace();
  while (pm.GetDatabaseHeader().last_used_page < 174) fsm.AllocatePage();
  // Page 175 fills extent 21: its PFS bit is written, the EAM entry (and all after) not.
  faults->writes = 0;
  faults->fail_write_at = 2;
  faults->fail_all_writes_after = true;
  EXPECT_THROW(fsm.AllocatePage(), EVelException);
  faults->fail_write_at = -1;
  faults->fail_all_writes_after = false;
  std::set<int32_t> pages;
  for (int i = 0; i < 300; ++i) {
    const int32_t page = fsm.AllocatePage();
    EXPECT_FALSE(fsm.IsMapPage(page)) << page;
    EXPECT_TRUE(pages.insert(page).second) << page << " handed out twice";
  }
  // About 480 pages in use; growth by a tenth at a time stays well below twice that.
  EXPECT_LT(pm.GetDatabaseHeader().total_pages, 1000);
}

}  // namespace
}  // namespace vel
