/*
 * Checks a page store that keeps pages below a limit in memory and puts the later ones in a
 * temporary file. Each page is filled with one marker byte, committed and read back, with the
 * cache size set to 0 where the read has to reach the store itself. Page numbers tell where a page
 * lives, so the tests also follow how freed numbers are given out again.
 */
#include "engine/core/storage/temporary_page_manager.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/core/base/vel_exception.h"
#include "engine/core/pages/page.h"
#include "platform/os/file.h"
#include "tests/support/vel_test_util.h"

namespace vel {
namespace {

constexpr int32_t kTemporarySession = 0;

// The pin is released before returning, so the page can leave the cache once the caller commits
// the session.
int32_t NewPage(TVelPageManager& pm, uint8_t marker) {
  TVelPagePin page = pm.AddNewPage(kTemporarySession, ptTableIndex);
  const int32_t page_no = page->page_no;
  std::memset(page->Buffer(), marker, 4096);
  page.Release();
  return page_no;
}

// Reads offset 4095, the last byte of the page. NewPage fills all 4096 bytes alike, so this also
// shows that the end of the page came back.
uint8_t FirstByte(TVelPageManager& pm, int32_t page_no) {
  TVelPagePin page = pm.GetPage(kTemporarySession, page_no, kAnyPageType);
  const uint8_t b = page->Buffer()[4095];
  page.Release();
  return b;
}

TEST(TemporaryPageManager, LimitIsComputedIn64BitsAndCapped) {
  EXPECT_EQ(TVelTemporaryPageManager::ComputeLimit(uint64_t{1} << 50), INT32_MAX);
  // The limit is a tenth of the free bytes in 4096-byte pages: 122880 / 10 / 4096 = 3.
  EXPECT_EQ(TVelTemporaryPageManager::ComputeLimit(40960 * 3), 3);
}

TEST(TemporaryPageManager, PagesBeyondTheLimitGoToTheFileAndReadBack) {
  std::string name;
  {
    TVelTemporaryPageManager pm(false, 2);
    pm.SetCacheSize(0);  // committed pages leave memory: reads go to the store
    // Markers 1 to 5 get pages 0 to 4. With a limit of 2, pages 0 and 1 stay in memory and 2 to 4
    // go to the file.
    for (uint8_t m = 1; m <= 5; ++m) EXPECT_EQ(NewPage(pm, m), m - 1);
    pm.CommitSession(kTemporarySession);
    EXPECT_TRUE(pm.IsMemoryPage(1));
    EXPECT_FALSE(pm.IsMemoryPage(2));
    ASSERT_TRUE(pm.HasFile());
    name = pm.FileName();
    for (int32_t n = 0; n < 5; ++n) EXPECT_EQ(FirstByte(pm, n), n + 1) << n;
    // File page numbers are not reused; memory ones are only below the limit.
    pm.FreePage(3);
    EXPECT_EQ(NewPage(pm, 9), 5);
    // Five pages, less the freed one, plus the new one.
    EXPECT_EQ(pm.GetPageCount(), 5);
  }
  EXPECT_FALSE(platform::FileExists(name));
}

TEST(TemporaryPageManager, MemoryPagesAreReusedWhileBelowTheLimit) {
  TVelTemporaryPageManager pm(false, 10);
  for (uint8_t m = 0; m < 3; ++m) NewPage(pm, m);
  pm.CommitSession(kTemporarySession);
  pm.FreePage(1);
  EXPECT_EQ(NewPage(pm, 7), 1);
  EXPECT_FALSE(pm.HasFile());
}

TEST(TemporaryPageManager, MemoryOnlyNeverMakesAFile) {
  // The memory-only flag overrides the limit of 0, which would otherwise send the first page to a
  // file.
  TVelTemporaryPageManager pm(true, 0);
  for (int i = 0; i < 60; ++i) NewPage(pm, 1);
  pm.CommitSession(kTemporarySession);
  EXPECT_FALSE(pm.HasFile());
  EXPECT_EQ(pm.GetPageCount(), 60);
}

TEST(TemporaryPageManager, PagesNotAllocatedAreRefused) {
  TVelTemporaryPageManager pm(false, 0);
  TVelPage page(&pm);
  page.page_no = 0;
  auto code = [](auto f) { return ::vel::testing::NativeErrorOf(f); };
  EXPECT_EQ(code([&] { pm.ReadPage(&page); }), 10396);
  EXPECT_EQ(code([&] { pm.WritePage(&page); }), 10397);
}

TEST(TemporaryPageManager, RollbackKeepsMemoryAndFilePagesConsistent) {
  TVelTemporaryPageManager pm(false, 1);
  pm.SetCacheSize(0);
  NewPage(pm, 1);
  pm.CommitSession(kTemporarySession);
  const int32_t file_page = NewPage(pm, 2);
  pm.RollbackSession(kTemporarySession);
  // The rollback takes back neither the allocation nor the contents of the file page, which still
  // reads as 2.
  EXPECT_TRUE(pm.IsAllocated(file_page));
  EXPECT_EQ(FirstByte(pm, file_page), 2);
}

}  // namespace
}  // namespace vel
