#include "engine/core/storage/memory_page_manager.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/core/base/error_codes.h"
#include "engine/core/base/vel_exception.h"
#include "engine/core/base/vel_stream.h"
#include "engine/core/pages/page.h"
#include "tests/support/vel_test_util.h"

namespace vel {
namespace {

constexpr int32_t kManagerSession = 0;

using ::vel::testing::NativeErrorOf;

// Takes a new page for the session, writes a marker into it and releases it.
int32_t NewMarkedPage(TVelPageManager& pm, uint8_t marker) {
  TVelPagePin page = pm.AddNewPage(kManagerSession, ptTableIndex);
  const int32_t page_no = page->page_no;
  std::memset(page->Buffer(), marker, 4096);
  page.Release();
  return page_no;
}

TEST(MemoryPageManager, PagesHaveNoHeaderAndChangesAreInTheStoreAtOnce) {
  TVelMemoryPageManager pm;
  EXPECT_EQ(pm.PageSize(), 4096);
  EXPECT_EQ(pm.HeaderSize(), 0);
  EXPECT_EQ(pm.DataSize(), 4096);
  TVelPagePin page = pm.AddNewPage(kManagerSession, ptTableIndex);
  EXPECT_EQ(page->page_no, 0);
  EXPECT_EQ(page->Buffer(), pm.StoredBuffer(0));  // no copy
  EXPECT_EQ(page->Buffer()[0], 0);
  page->Buffer()[100] = 42;
  EXPECT_EQ(pm.StoredBuffer(0)[100], 42);
  page.Release();
  pm.CommitSession(kManagerSession);
  EXPECT_EQ(pm.GetPageCount(), 1);
  TVelPagePin again = pm.GetPage(kManagerSession, 0, kAnyPageType);
  EXPECT_EQ(again->Buffer()[100], 42);
  again.Release();
}

TEST(MemoryPageManager, FreedPageNumberIsReusedWithItsOldBytes) {
  TVelMemoryPageManager pm;
  for (uint8_t m = 1; m <= 3; ++m) NewMarkedPage(pm, m);
  pm.CommitSession(kManagerSession);
  pm.FreePage(1);
  EXPECT_EQ(pm.GetPageCount(), 2);
  pm.FreePage(1);  // twice: counted once
  EXPECT_EQ(pm.GetPageCount(), 2);
  TVelPage page(&pm);
  pm.AllocatePage(&page);
  EXPECT_EQ(page.page_no, 1);
  EXPECT_EQ(page.Buffer()[7], 2);
  EXPECT_EQ(pm.HighestPageNo(), 2);
}

TEST(MemoryPageManager, GrowsFiftyPagesAtATime) {
  TVelMemoryPageManager pm;
  TVelPage page(&pm);
  for (int i = 0; i < 51; ++i) pm.AllocatePage(&page);
  EXPECT_EQ(page.page_no, 50);
  EXPECT_EQ(pm.Capacity(), 100);
  EXPECT_EQ(pm.GetPageCount(), 51);
}

TEST(MemoryPageManager, ReadOrWriteOfAPageNotAllocatedIsRefused) {
  TVelMemoryPageManager pm;
  TVelPage page(&pm);
  page.page_no = 3;
  EXPECT_EQ(NativeErrorOf([&] { pm.ReadPage(&page); }), 10392);
  EXPECT_EQ(NativeErrorOf([&] { pm.WritePage(&page); }), 10393);
}

TEST(MemoryPageManager, WritePageCopiesOnlyAnEnlargedOwnBuffer) {
  TVelMemoryPageManager pm;
  TVelPage page(&pm);
  pm.AllocatePage(&page);
  page.ReallocBuffer(8192);  // the page now owns a copy
  page.Buffer()[5] = 9;
  EXPECT_EQ(pm.StoredBuffer(0)[5], 0);
  pm.WritePage(&page);
  EXPECT_EQ(pm.StoredBuffer(0)[5], 9);
}

// A session's pages of a memory table live in the store from the moment they change, and
// the index that was built on them is not rolled back. Rolling back must therefore keep
// every page the session allocated, with its content, and must not hand it out again.
TEST(MemoryPageManager, RollbackKeepsPagesTheIndexStillReferences) {
  TVelMemoryPageManager pm;
  const int32_t root = NewMarkedPage(pm, 0x11);
  pm.CommitSession(kManagerSession);
  // Inside a transaction: the index grows by two pages and its root now links to them.
  const int32_t left = NewMarkedPage(pm, 0x22);
  const int32_t right = NewMarkedPage(pm, 0x33);
  TVelPagePin page = pm.GetPage(kManagerSession, root, kAnyPageType);
  std::memcpy(page->Buffer(), &left, 4);
  std::memcpy(page->Buffer() + 4, &right, 4);
  page->dirty = true;
  page.Release();

  pm.RollbackSession(kManagerSession);

  EXPECT_TRUE(pm.IsAllocated(left));
  EXPECT_TRUE(pm.IsAllocated(right));
  EXPECT_EQ(pm.GetPageCount(), 3);
  EXPECT_FALSE(pm.SessionHasChanges(kManagerSession));
  int32_t linked = -1;
  std::memcpy(&linked, pm.StoredBuffer(root) + 4, 4);
  EXPECT_EQ(linked, right);
  EXPECT_EQ(pm.StoredBuffer(right)[100], 0x33);
  // A later allocation must not take a page the root still names.
  EXPECT_EQ(NewMarkedPage(pm, 0x44), 3);
}

TEST(MemoryPageManager, RollbackFreesPagesTheSessionMarkedFreed) {
  TVelMemoryPageManager pm;
  NewMarkedPage(pm, 1);
  const int32_t dropped = NewMarkedPage(pm, 2);
  pm.CommitSession(kManagerSession);
  pm.MarkPageFreed(kManagerSession, dropped);
  pm.RollbackSession(kManagerSession);
  EXPECT_FALSE(pm.IsAllocated(dropped));
  EXPECT_EQ(pm.GetPageCount(), 1);
}

TEST(MemoryPageManager, StreamFormRoundTrips) {
  TVelMemoryPageManager pm;
  for (uint8_t m = 1; m <= 4; ++m) NewMarkedPage(pm, m);
  pm.CommitSession(kManagerSession);
  pm.FreePage(2);
  TVelMemoryStream stream;
  pm.SaveToStream(&stream);
  // capacity, highest, step, sizes, count, bitmap (8 + 7 bytes), 50 page images.
  EXPECT_EQ(stream.GetSize(), 4 + 4 + 4 + 2 + 2 + 4 + 8 + 7 + 50 * 4096);
  stream.SetPosition(0);
  TVelMemoryPageManager copy;
  copy.LoadFromStream(&stream);
  EXPECT_EQ(copy.GetPageCount(), 3);
  EXPECT_EQ(copy.Capacity(), 50);
  EXPECT_EQ(copy.HighestPageNo(), 3);
  EXPECT_FALSE(copy.IsAllocated(2));
  EXPECT_EQ(copy.StoredBuffer(3)[4095], 4);
  TVelPage page(&copy);
  copy.AllocatePage(&page);
  EXPECT_EQ(page.page_no, 2);
}

TEST(MemoryPageManager, DamagedStreamFormIsRefusedAndLeavesTheStoreAsItWas) {
  TVelMemoryPageManager pm;
  NewMarkedPage(pm, 7);
  pm.CommitSession(kManagerSession);
  TVelMemoryStream good;
  pm.SaveToStream(&good);
  struct Damage {
    const char* name;
    int64_t offset;
    int32_t value;
    int32_t code;
  };
  // Sizes that cannot be right are damage, told apart from the short read of a cut stream.
  for (const Damage& d : {Damage{"capacity", 0, -5, kErrCannotReadFromStreamLoadFromStream},
                          Damage{"page size", 12, 512, kErrCannotReadFromStreamLoadFromStream},
                          Damage{"page count", 16, 99, kErrCannotReadFromStreamLoadFromStream}}) {
    TVelMemoryStream bad;
    bad.LoadFromStream(good);
    bad.SetPosition(d.offset);
    bad.Write(&d.value, d.offset == 12 ? 2 : 4);
    bad.SetPosition(0);
    TVelMemoryPageManager target;
    EXPECT_EQ(NativeErrorOf([&] { target.LoadFromStream(&bad); }), d.code) << d.name;
    EXPECT_EQ(target.GetPageCount(), 0) << d.name;
  }
  TVelMemoryStream truncated;
  truncated.LoadFromStream(good, good.GetSize() - 100, 0);
  TVelMemoryPageManager target;
  EXPECT_EQ(NativeErrorOf([&] { target.LoadFromStream(&truncated); }), 10375);
}

}  // namespace
}  // namespace vel
