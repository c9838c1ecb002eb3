/*
 * Checks the slot arithmetic of record pages, the view that adds, reads, updates and deletes
 * fixed-size records in them, and the test of whether a page belongs to a table. A page starts
 * with a bitmap of one bit per slot, rounded up to whole bytes, and the slots follow directly. A
 * set bit marks a slot in use, and navigation, ranks and counts consider only such slots. The view
 * is built with a record size and slot count that must fit the data area together.
 */
#include "engine/core/storage/small_record_page.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/core/pages/page.h"
#include "tests/engine/core/storage/storage_test_support.h"

namespace vel {
namespace {

using testing::NativeErrorOf;
using testing::kTestDataSize;

struct PerPageCase {
  const char* name;
  int32_t data_size;
  int32_t record_size;
  int32_t expected;
};

// With 100-byte records, 40 slots need 5 + 4000 = 4005 bytes, while 41 would need 6 + 4100 = 4106,
// more than the 4056 there are. The formula stays a little below the limit: a record of 4055 bytes
// plus its bitmap byte would fill the page exactly, but gets no slot. A record size of 0 gives 0
// slots.
TEST(RecordsPerPage, FollowsTheSlotArithmetic) {
  const PerPageCase cases[] = {
      {"hundred_bytes", kTestDataSize, 100, 40},
      {"largest_that_fits", kTestDataSize, kTestDataSize - 2, 1},
      {"one_byte_more", kTestDataSize, kTestDataSize - 1, 0},
      {"whole_page", kTestDataSize, kTestDataSize, 0},
      {"two_bytes", kTestDataSize, 2, 1908},
      {"one_byte_64k_pages", 65535 - 40, 1, 58216},
      {"eight_records_exact", 8 * 10 + 2, 10, 8},
      {"no_size", kTestDataSize, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int32_t n = vel::RecordsPerPage(c.data_size, c.record_size);
    EXPECT_EQ(n, c.expected);
    // Whatever n comes out, the bitmap and the slots must fit the data area.
    EXPECT_LE((n + 7) / 8 + static_cast<int64_t>(n) * c.record_size, c.data_size);
  }
}

// One record page of the test database, with S = 100 and n = 40 unless a test says otherwise.
class RecordPageTest : public ::testing::Test, public testing::DiskFixtureBase {
 protected:
  void SetUp() override {
    pin_ = pm.AddNewPage(0, ptTableRecord);
    page_ = pin_.get();
  }
  void TearDown() override { pin_.Release(); }
  // All bytes are equal, so a read that strays into a neighbouring slot with another fill shows up
  // in the comparison.
  std::vector<uint8_t> Record(uint8_t fill) const { return std::vector<uint8_t>(kSize, fill); }

  static constexpr int32_t kSize = 100;
  TVelPagePin pin_;
  TVelPage* page_ = nullptr;
};

TEST_F(RecordPageTest, SlotsFollowTheBitmapAndEndWhereComputed) {
  TVelSmallRecordPage rp(page_, kSize, 40);
  EXPECT_EQ(rp.BitmapSize(), 5);
  // Slot i is filled with i + 1, never 0, so the last record's bytes differ from the untouched
  // zero behind it.
  for (int i = 0; i < 40; ++i)
    EXPECT_EQ(rp.AddRecord(Record(static_cast<uint8_t>(i + 1)).data()), i);
  EXPECT_EQ(rp.GetRecordCount(), 40);
  EXPECT_EQ(NativeErrorOf([&] { rp.AddRecord(Record(0).data()); }), 20141);
  // Slot 39 ends at byte 4005 of the data area; nothing behind it is touched.
  const uint8_t* data = page_->PageData();
  EXPECT_EQ(data[4004], 40);
  EXPECT_EQ(data[4005], 0);
  for (int b = 0; b < 5; ++b) EXPECT_EQ(data[b], 0xFF);
  EXPECT_EQ(data[5], 1);  // slot 0 right behind the bitmap
}

TEST_F(RecordPageTest, TooManySlotsForThePageAreRefused) {
  // 41 slots need a 6-byte bitmap and 4100 bytes of records, and the constructor itself refuses
  // them.
  EXPECT_EQ(NativeErrorOf([&] { TVelSmallRecordPage(page_, kSize, 41); }), 20140);
  EXPECT_EQ(NativeErrorOf([&] { TVelSmallRecordPage(page_, kTestDataSize - 2, 1); }), 0);
  // One slot of D - 1 bytes behind a 1-byte bitmap still fits the page (the slot formula
  // does not offer it; the view accepts it); D bytes do not.
  EXPECT_EQ(NativeErrorOf([&] { TVelSmallRecordPage(page_, kTestDataSize - 1, 1); }), 0);
  EXPECT_EQ(NativeErrorOf([&] { TVelSmallRecordPage(page_, kTestDataSize, 1); }), 20140);
}

TEST_F(RecordPageTest, DeleteFreesTheLowestSlotForTheNextAdd) {
  TVelSmallRecordPage rp(page_, kSize, 40);
  for (int i = 0; i < 10; ++i) rp.AddRecord(Record(static_cast<uint8_t>(i)).data());
  // Slot 7 is freed before slot 3, yet 3 is handed out first: the lowest clear bit wins, not the
  // slot that has been free longest. Once both are taken again, the next add goes to 10, behind
  // the original ten records.
  EXPECT_TRUE(rp.DeleteRecord(7));
  EXPECT_TRUE(rp.DeleteRecord(3));
  EXPECT_FALSE(rp.DeleteRecord(3));  // already clear: nothing changes
  EXPECT_EQ(rp.GetRecordCount(), 8);
  EXPECT_EQ(rp.AddRecord(Record(0xAA).data()), 3);
  EXPECT_EQ(rp.AddRecord(Record(0xBB).data()), 7);
  EXPECT_EQ(rp.AddRecord(Record(0xCC).data()), 10);
  std::vector<uint8_t> out(kSize);
  ASSERT_TRUE(rp.ReadRecord(7, out.data()));
  EXPECT_EQ(out, Record(0xBB));
  EXPECT_TRUE(rp.UpdateRecord(Record(0x11).data(), 7));
  ASSERT_TRUE(rp.ReadRecord(7, out.data()));
  EXPECT_EQ(out, Record(0x11));
  // Slot 20 is within the page but its bit is clear, so update and read report false and do not
  // raise.
  EXPECT_FALSE(rp.UpdateRecord(Record(0x11).data(), 20));
  EXPECT_FALSE(rp.ReadRecord(20, out.data()));
}

TEST_F(RecordPageTest, SlotsOutsideThePageAreNeverInUse) {
  TVelSmallRecordPage rp(page_, kSize, 40);
  for (int i = 0; i < 40; ++i) rp.AddRecord(Record(1).data());
  std::vector<uint8_t> out(kSize);
  // A damaged record ID must not read or write beyond the slots.
  for (int32_t slot : {-1, 40, 41, 32767, 65535}) {
    SCOPED_TRACE(slot);
    EXPECT_FALSE(rp.ReadRecord(slot, out.data()));
    EXPECT_FALSE(rp.UpdateRecord(out.data(), slot));
    EXPECT_FALSE(rp.DeleteRecord(slot));
  }
  EXPECT_EQ(rp.GetRecordCount(), 40);
}

TEST_F(RecordPageTest, NavigationAndRanksOverGaps) {
  TVelSmallRecordPage rp(page_, kSize, 40);
  EXPECT_EQ(NativeErrorOf([&] { rp.GetFirstRecord(); }), 20143);
  EXPECT_EQ(NativeErrorOf([&] { rp.GetLastRecord(); }), 20144);
  EXPECT_EQ(NativeErrorOf([&] { rp.GetRecordByNumber(0); }), 20146);
  for (int i = 0; i < 40; ++i) rp.AddRecord(Record(1).data());
  // The survivors lie in bitmap bytes 0, 1, 2 and 4, so navigation has to cross byte borders and
  // the empty byte 3, and 39 is the very last bit.
  for (int i = 0; i < 40; ++i)
    if (!(i == 2 || i == 9 || i == 17 || i == 39)) rp.DeleteRecord(i);
  EXPECT_EQ(rp.GetFirstRecord(), 2);
  EXPECT_EQ(rp.GetLastRecord(), 39);
  std::vector<int32_t> forward, backward;
  // GetNextRecord moves s in place and returns false when no later record exists, so each slot is
  // stored before the step.
  for (int32_t s = rp.GetFirstRecord();;) {
    forward.push_back(s);
    if (!rp.GetNextRecord(&s)) break;
  }
  for (int32_t s = rp.GetLastRecord();;) {
    backward.push_back(s);
    if (!rp.GetPriorRecord(&s)) break;
  }
  EXPECT_EQ(forward, (std::vector<int32_t>{2, 9, 17, 39}));
  EXPECT_EQ(backward, (std::vector<int32_t>{39, 17, 9, 2}));
  const int32_t ranks[] = {2, 9, 17, 39};
  for (int32_t k = 0; k < 4; ++k) {
    EXPECT_EQ(rp.GetRecordByNumber(k), ranks[k]);
    // Rank and count are inverse and start at 0: rank 2 is slot 17, which has two records before
    // it.
    EXPECT_EQ(rp.CountRecordsBefore(ranks[k]), k);
  }
  EXPECT_EQ(NativeErrorOf([&] { rp.GetRecordByNumber(4); }), 20146);
  // One past the last slot is accepted here and gives the total of the page.
  EXPECT_EQ(rp.CountRecordsBefore(40), 4);
}

TEST_F(RecordPageTest, OwnershipCheck) {
  page_->SetOwnerTableID(7);
  struct Case {
    const char* name;
    int32_t table_id;
    int32_t change_counter;
    uint16_t type;
    bool repair;
    double version;
    bool own;
  };
  // Each refused case differs from an own page in one respect. Repair mode accepts a page even
  // with the wrong table, type and counter, and version 2.5 ignores the owner and the freed mark,
  // while 2.99 already compares the owner. The freed mark is one particular counter value, so
  // kChangeCounterWrap still counts as live.
  const Case cases[] = {
      {"own_page", 7, 100, ptTableRecord, false, 4.81, true},
      {"other_table", 8, 100, ptTableRecord, false, 4.81, false},
      {"freed_page", 7, kFreedChangeCounter, ptTableRecord, false, 4.81, false},
      {"highest_live_counter", 7, kChangeCounterWrap, ptTableRecord, false, 4.81, true},
      {"blob_page", 7, 100, ptTableBlob, false, 4.81, false},
      {"repair_mode_other_table", 8, kFreedChangeCounter, ptTableBlob, true, 4.81, true},
      {"old_file_without_owner", 8, kFreedChangeCounter, ptTableRecord, false, 2.5, true},
      {"oldest_owned_version", 8, 100, ptTableRecord, false, 2.99, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    page_->SetChangeCounter(c.change_counter);
    page_->SetPageType(c.type);
    EXPECT_EQ(IsOwnRecordPage(*page_, c.table_id, c.repair, c.version), c.own);
  }
  page_->SetPageType(ptTableRecord);
}

}  // namespace
}  // namespace vel
