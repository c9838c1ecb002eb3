/*
 * Checks the byte layout and item handling of a shared blob page on a page taken from the
 * fixture's page manager. Items lie packed behind a 2-byte item count, each a 22-byte header
 * followed by its data. AddItem hands out a reference of page number and item ID, which ReadItem
 * and RemoveItem take back. Removing an item closes the gap, so offsets may move while the IDs of
 * the remaining items stay valid.
 */
#include "engine/core/storage/small_blob_page.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/core/pages/page.h"
#include "engine/core/storage/blob_cache.h"
#include "tests/engine/core/storage/storage_test_support.h"

namespace vel {
namespace {

using testing::NativeErrorOf;
using testing::kTestDataSize;

// The uncompressed size is three times the stored one, so a header that swapped the two fields
// would be noticed: 5 stored bytes go with 15.
TVelBlobCacheEntry Entry(int64_t size, uint8_t fill, int32_t blocks = 1) {
  TVelBlobCacheEntry e;
  e.block_count = blocks;
  e.uncompressed_size = size * 3;
  e.has_data = true;
  e.data.assign(static_cast<size_t>(size), fill);
  return e;
}

// The comparison is strict: 4032 + 24 = 4056 would fill the data area exactly, yet it no longer
// counts as fitting.
TEST(BlobPlacement, SharedPageOrSequenceBoundary) {
  EXPECT_TRUE(FitsSharedBlobPage(0, kTestDataSize));
  EXPECT_TRUE(FitsSharedBlobPage(4031, kTestDataSize));  // 4031 + 24 = 4055 < 4056
  EXPECT_FALSE(FitsSharedBlobPage(4032, kTestDataSize));
}

// Four bytes hold the page number and two the item, so item -1 becomes FF FF and must come back as
// -1, not 65535. Neither page -1 nor page 0 names a page, even with a plausible item number.
TEST(BlobReference, SixBytesLittleEndian) {
  uint8_t raw[6];
  TVelBlobReference{0x01020304, -1}.Store(raw);
  const uint8_t expected[6] = {4, 3, 2, 1, 0xFF, 0xFF};
  EXPECT_EQ(std::memcmp(raw, expected, 6), 0);
  const TVelBlobReference back = TVelBlobReference::Load(raw);
  EXPECT_EQ(back.page_no, 0x01020304);
  EXPECT_EQ(back.item, -1);
  EXPECT_FALSE((TVelBlobReference{-1, -1}).NamesPage());
  EXPECT_FALSE((TVelBlobReference{0, 3}).NamesPage());
}

class BlobPageTest : public ::testing::Test, public testing::DiskFixtureBase {
 protected:
  void SetUp() override {
    pin_ = pm.AddNewPage(0, ptTableBlob);
    page_ = pin_.get();
  }
  void TearDown() override { pin_.Release(); }
  TVelPagePin pin_;
  // Raw pointer taken from pin_; use it only while the pin is held.
  TVelPage* page_ = nullptr;
};

TEST_F(BlobPageTest, LargestSharedValueFillsThePageExactly) {
  TVelSmallBlobPage bp(page_);
  // The largest value that is stored on a shared page (4031 bytes) leaves one byte.
  const TVelBlobReference ref = bp.AddItem(Entry(4031, 0x5A));
  EXPECT_EQ(ref.page_no, page_->page_no);
  EXPECT_EQ(ref.item, 0);
  EXPECT_EQ(bp.UsedBytes(), kTestDataSize - 1);
  EXPECT_EQ(NativeErrorOf([&] { bp.AddItem(Entry(1, 0)); }), 20173);
  // An item may still end exactly at the end of the data area.
  EXPECT_EQ(NativeErrorOf([&] { bp.AddItem(Entry(0, 0)); }), 20173);  // 22 bytes do not fit in 1
  // The items live in the page bytes, so a second view of the same page finds and removes what the
  // first one added.
  TVelSmallBlobPage other(page_);
  other.RemoveItem(ref);
  EXPECT_EQ(other.GetItemCount(), 0);
  other.AddItem(Entry(2000, 1));
  // The first item brings the page to 2 + 22 + 2000 = 2024 bytes; this one adds 22 + 2010 and ends
  // at 4056, the last byte available.
  other.AddItem(Entry(kTestDataSize - 2 - 2 * 22 - 2000, 2));
  EXPECT_EQ(other.UsedBytes(), kTestDataSize);
  EXPECT_EQ(NativeErrorOf([&] { other.AddItem(Entry(0, 0)); }), 20173);
}

TEST_F(BlobPageTest, HeaderBytesAndReadBack) {
  TVelSmallBlobPage bp(page_);
  const TVelBlobReference ref = bp.AddItem(Entry(5, 0x33, 9));
  const uint8_t* d = page_->PageData();
  EXPECT_EQ(d[0], 1);  // item count
  const TVelBlobItemHeader h = TVelBlobItemHeader::Load(d + 2);
  EXPECT_EQ(h.item_id, ref.item);
  EXPECT_EQ(h.block_count, 9);
  EXPECT_EQ(h.data_size, 5);
  EXPECT_EQ(h.uncompressed_size, 15);
  EXPECT_EQ(d[24], 0x33);
  TVelBlobCacheEntry back;
  // Set beforehand to prove that ReadItem clears the flag.
  back.modified = true;
  ASSERT_TRUE(bp.ReadItem(&back, ref));
  EXPECT_FALSE(back.modified);
  EXPECT_EQ(back.data, std::vector<uint8_t>(5, 0x33));
  EXPECT_EQ(back.block_count, 9);
  // An ID that is not on the page gives false here, whereas RemoveItem raises 20171 for it.
  EXPECT_FALSE(bp.ReadItem(&back, TVelBlobReference{page_->page_no, 44}));
}

TEST_F(BlobPageTest, EmptyValueIsAnItemWithoutData) {
  TVelSmallBlobPage bp(page_);
  const TVelBlobReference ref = bp.AddItem(Entry(0, 0));
  EXPECT_EQ(bp.UsedBytes(), 2 + 22);
  TVelBlobCacheEntry back;
  ASSERT_TRUE(bp.ReadItem(&back, ref));
  EXPECT_TRUE(back.has_data);
  EXPECT_TRUE(back.data.empty());
  EXPECT_EQ(bp.RemoveItem(ref), 22);
}

TEST_F(BlobPageTest, RemovingAMiddleItemRepacksTheRest) {
  TVelSmallBlobPage bp(page_);
  const TVelBlobReference a = bp.AddItem(Entry(10, 'a'));
  const TVelBlobReference b = bp.AddItem(Entry(20, 'b'));
  const TVelBlobReference c = bp.AddItem(Entry(30, 'c'));
  // The return value is the space freed, header included: 22 + 20.
  EXPECT_EQ(bp.RemoveItem(b), 42);
  EXPECT_EQ(bp.GetItemCount(), 2);
  EXPECT_EQ(bp.ItemOffset(1), 2 + 32);  // c moved down onto b
  EXPECT_EQ(bp.UsedBytes(), 2 + 32 + 52);
  TVelBlobCacheEntry back;
  ASSERT_TRUE(bp.ReadItem(&back, c));
  EXPECT_EQ(back.data, std::vector<uint8_t>(30, 'c'));
  ASSERT_TRUE(bp.ReadItem(&back, a));
  EXPECT_EQ(back.data, std::vector<uint8_t>(10, 'a'));
  EXPECT_EQ(NativeErrorOf([&] { bp.RemoveItem(b); }), 20171);
  // The new item takes the count as its ID when free, else the next free one.
  EXPECT_EQ(bp.NewItemID(), 3);
  const TVelBlobReference d = bp.AddItem(Entry(1, 'd'));
  EXPECT_EQ(d.item, 3);  // 2 is c's
}

TEST_F(BlobPageTest, NewItemIdSkipsTakenIdsAndRefusesAFullCount) {
  TVelSmallBlobPage bp(page_);
  const TVelBlobReference a = bp.AddItem(Entry(0, 0));  // ID 0
  bp.AddItem(Entry(0, 0));                              // ID 1
  bp.AddItem(Entry(0, 0));                              // ID 2
  bp.RemoveItem(a);
  // Count 2, but IDs 1 and 2 are in use: the candidate steps on to 3.
  EXPECT_EQ(bp.NewItemID(), 3);
  // Only the count is forged, to reach the limit without adding that many items; the true count of
  // 2 is put back below.
  bp.SetItemCount(65535);
  EXPECT_EQ(NativeErrorOf([&] { bp.NewItemID(); }), 20172);
  bp.SetItemCount(2);
}

TEST_F(BlobPageTest, DamagedItemSizesAreRefused) {
  TVelSmallBlobPage bp(page_);
  bp.AddItem(Entry(10, 1));
  const TVelBlobReference second = bp.AddItem(Entry(10, 2));
  // The first header claims more data than the page holds.
  int64_t huge = 1 << 20;
  // Overwrites data_size, which starts 6 bytes into the first item's header. The second item is
  // itself intact, but it can only be reached by stepping over the first, so reading, removing and
  // adding all stop with 20171.
  std::memcpy(page_->PageData() + 2 + 6, &huge, 8);
  TVelBlobCacheEntry back;
  EXPECT_EQ(NativeErrorOf([&] { bp.ReadItem(&back, second); }), 20171);
  EXPECT_EQ(NativeErrorOf([&] { bp.RemoveItem(second); }), 20171);
  EXPECT_EQ(NativeErrorOf([&] { bp.AddItem(Entry(1, 1)); }), 20171);
}

}  // namespace
}  // namespace vel
