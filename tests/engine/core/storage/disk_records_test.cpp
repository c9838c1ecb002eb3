#include "engine/core/storage/disk_records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/core/pages/free_space_manager.h"
#include "engine/core/pages/page.h"
#include "tests/engine/core/storage/map_page_directory.h"
#include "tests/engine/core/storage/storage_test_support.h"

namespace vel {
namespace {

using testing::NativeErrorOf;
using testing::kTestDataSize;

constexpr int32_t kTable = 31;
constexpr int32_t kSize = 100;  // 40 records per 4096-byte page

struct Place {
  int32_t page;
  int32_t slot;
  friend bool operator==(const Place&, const Place&) = default;
};

class DiskRecordsTest : public ::testing::Test, public testing::DiskFixtureBase {
 protected:
  void SetUp() override { records_.SetLayout(kSize); }

  std::vector<uint8_t> Record(int32_t key) const {
    std::vector<uint8_t> r(kSize, static_cast<uint8_t>(key));
    std::memcpy(r.data(), &key, 4);
    return r;
  }
  Place Insert(int32_t key) {
    Place p{};
    records_.Insert(0, Record(key).data(), p.page, p.slot);
    return p;
  }
  // Keys of every record in physical order, walked forwards or backwards.
  std::vector<int32_t> Walk(bool forward) {
    std::vector<int32_t> keys;
    DiskRecordStep step;
    step.bof = forward;
    step.eof = !forward;
    std::vector<uint8_t> stored(kSize);
    while (true) {
      step.mode = forward ? DiskRecordStep::kNext : DiskRecordStep::kPrior;
      records_.Navigate(0, step, stored.data());
      if (step.result != DiskRecordStep::kFound) break;
      int32_t key;
      std::memcpy(&key, stored.data(), 4);
      keys.push_back(key);
    }
    last_result_ = step.result;
    return keys;
  }
  std::vector<int32_t> Freed() const {
    const TVelSessionPages* s = pm.FindSession(0);
    return s ? s->freed_pages : std::vector<int32_t>{};
  }

  testing::MapRecordPageDirectory directory_;
  TVelDiskRecords records_{pm, directory_, kTable};
  uint8_t last_result_ = 0;
};

TEST_F(DiskRecordsTest, LayoutRefusesARecordLargerThanAPage) {
  EXPECT_EQ(records_.RecordsPerPage(), 40);
  EXPECT_EQ(directory_.per_page, 40);
  testing::MapRecordPageDirectory other;
  TVelDiskRecords big(pm, other, kTable);
  EXPECT_EQ(NativeErrorOf([&] { big.SetLayout(kTestDataSize - 2); }), 0);
  EXPECT_EQ(big.RecordsPerPage(), 1);
  EXPECT_EQ(NativeErrorOf([&] { big.SetLayout(kTestDataSize - 1); }), 20174);
}

TEST_F(DiskRecordsTest, InsertFillsPagesAndWalksInPhysicalOrder) {
  std::vector<int32_t> keys;
  for (int32_t k = 0; k < 100; ++k) {
    Insert(k);
    keys.push_back(k);
  }
  EXPECT_EQ(records_.record_count, 100);
  EXPECT_EQ(records_.change_counter, 100);
  ASSERT_EQ(directory_.entries.size(), 3u);
  EXPECT_EQ(directory_.entries.begin()->second, 40);
  EXPECT_EQ(directory_.entries.rbegin()->second, 20);
  EXPECT_EQ(Walk(true), keys);
  EXPECT_EQ(last_result_, DiskRecordStep::kEOF);
  std::reverse(keys.begin(), keys.end());
  EXPECT_EQ(Walk(false), keys);
  EXPECT_EQ(last_result_, DiskRecordStep::kBOF);
  // The owner of every record page is the table.
  for (const auto& [page_no, count] : directory_.entries) {
    TVelPagePin p = pm.GetPage(0, page_no, ptTableRecord);
    EXPECT_EQ(p->OwnerTableID(), kTable);
    EXPECT_TRUE(records_.IsOwnPage(*p));
    p.Release();
  }
  const int32_t last_page = directory_.entries.rbegin()->first;
  EXPECT_EQ(records_.GetMaxRecordPosition(0), (last_page + 1) * 40LL);
}

TEST_F(DiskRecordsTest, RecordNumbersAndPlacesRoundTrip) {
  std::vector<Place> places;
  for (int32_t k = 0; k < 90; ++k) places.push_back(Insert(k));
  // Gaps on the first and second pages.
  for (int32_t k : {0, 5, 39, 41}) ASSERT_TRUE(records_.Delete(0, places[k].page, places[k].slot));
  std::vector<Place> live;
  for (int32_t k = 0; k < 90; ++k)
    if (k != 0 && k != 5 && k != 39 && k != 41) live.push_back(places[k]);
  for (size_t i = 0; i < live.size(); ++i) {
    Place p{};
    records_.RecordNoToRecordID(0, static_cast<int64_t>(i) + 1, p.page, p.slot);
    EXPECT_EQ(p, live[i]) << i;
    EXPECT_EQ(records_.RecordIDToRecordNo(0, live[i].page, live[i].slot),
              static_cast<int64_t>(i) + 1);
  }
  Place p{};
  EXPECT_EQ(NativeErrorOf([&] { records_.RecordNoToRecordID(0, 87, p.page, p.slot); }), 20113);
  const int64_t pos = records_.RecordIDToPosition(live[50].page, live[50].slot);
  records_.PositionToRecordID(pos, p.page, p.slot);
  EXPECT_EQ(p, live[50]);
}

TEST_F(DiskRecordsTest, DeletingTheLastRecordOfAPageFreesIt) {
  std::vector<Place> places;
  for (int32_t k = 0; k < 41; ++k) places.push_back(Insert(k));
  const Place lone = places[40];
  ASSERT_NE(lone.page, places[0].page);
  EXPECT_TRUE(records_.Delete(0, lone.page, lone.slot));
  EXPECT_EQ(directory_.entries.count(lone.page), 0u);
  std::vector<int32_t> freed = Freed();
  EXPECT_NE(std::find(freed.begin(), freed.end(), lone.page), freed.end());
  // A slot already clear changes nothing.
  const int32_t counter = records_.change_counter;
  EXPECT_FALSE(records_.Delete(0, places[0].page, 39 + 1));
  EXPECT_TRUE(records_.Delete(0, places[3].page, places[3].slot));
  EXPECT_FALSE(records_.Delete(0, places[3].page, places[3].slot));
  EXPECT_EQ(records_.change_counter, counter + 1);
  EXPECT_EQ(records_.record_count, 39);
  // The next insert takes the free slot on the first page.
  EXPECT_EQ(Insert(99), places[3]);
}

TEST_F(DiskRecordsTest, NavigationEdges) {
  DiskRecordStep step;
  step.bof = true;
  step.mode = DiskRecordStep::kNext;
  records_.Navigate(0, step, nullptr);
  EXPECT_EQ(step.result, DiskRecordStep::kEOF);  // empty table

  const Place a = Insert(1);
  const Place b = Insert(2);
  struct Case {
    const char* name;
    uint8_t mode;
    bool bof, eof;
    Place from;
    uint8_t result;
  };
  const Case cases[] = {
      {"bof_current", DiskRecordStep::kCurrent, true, false, a, DiskRecordStep::kNotFound},
      {"bof_prior", DiskRecordStep::kPrior, true, false, a, DiskRecordStep::kBOF},
      {"eof_next", DiskRecordStep::kNext, false, true, a, DiskRecordStep::kEOF},
      {"eof_current", DiskRecordStep::kCurrent, false, true, a, DiskRecordStep::kNotFound},
      {"next_from_last", DiskRecordStep::kNext, false, false, b, DiskRecordStep::kEOF},
      {"prior_from_first", DiskRecordStep::kPrior, false, false, a, DiskRecordStep::kBOF},
      {"current", DiskRecordStep::kCurrent, false, false, b, DiskRecordStep::kFound},
      {"current_free_slot", DiskRecordStep::kCurrent, false, false, Place{a.page, 7},
       DiskRecordStep::kNotFound},
      {"current_slot_beyond_page", DiskRecordStep::kCurrent, false, false, Place{a.page, 0xFFFF},
       DiskRecordStep::kNotFound},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DiskRecordStep s;
    s.mode = c.mode;
    s.bof = c.bof;
    s.eof = c.eof;
    s.page_no = c.from.page;
    s.slot = c.from.slot;
    records_.Navigate(0, s, nullptr);
    EXPECT_EQ(s.result, c.result);
  }
}

TEST_F(DiskRecordsTest, PagesThatAreNotTheTablesAreNotFound) {
  const Place a = Insert(1);
  // A page of another table, and a record ID that points into it.
  TVelPagePin other = pm.AddNewPage(0, ptTableRecord);
  other->SetOwnerTableID(kTable + 1);
  TVelSmallRecordPage(other.get(), kSize, 40).AddRecord(Record(5).data());
  const int32_t other_page = other->page_no;
  other.Release();

  DiskRecordStep s;
  s.page_no = other_page;
  s.slot = 0;
  records_.Navigate(0, s, nullptr);
  EXPECT_EQ(s.result, DiskRecordStep::kNotFound);
  // A stale record ID must not change another table's record.
  EXPECT_FALSE(records_.Update(0, Record(9).data(), other_page, 0));
  EXPECT_FALSE(records_.Delete(0, other_page, 0));
  // In repair mode the owner is not looked at.
  pm.FreeSpace()->repair_mode = true;
  records_.Navigate(0, s, nullptr);
  EXPECT_EQ(s.result, DiskRecordStep::kFound);
  pm.FreeSpace()->repair_mode = false;

  // A freed page of the table itself is not found either once it is gone from the file.
  ASSERT_TRUE(records_.Delete(0, a.page, a.slot));
  pm.CommitSession(0);
  s.page_no = a.page;
  s.slot = a.slot;
  s.mode = DiskRecordStep::kCurrent;
  records_.record_count = 1;  // as another session might still believe
  records_.Navigate(0, s, nullptr);
  EXPECT_EQ(s.result, DiskRecordStep::kNotFound);
}

TEST_F(DiskRecordsTest, FailedInsertLeavesNothingBehind) {
  directory_.fail_increment = true;
  Place p{-5, -5};
  EXPECT_VEL_ERROR(20106, records_.Insert(0, Record(1).data(), p.page, p.slot));
  EXPECT_EQ(p, (Place{-5, -5}));
  EXPECT_EQ(records_.record_count, 0);
  EXPECT_EQ(records_.change_counter, 0);
  // The page allocated for the attempt goes back.
  ASSERT_EQ(Freed().size(), 1u);
  directory_.fail_increment = false;
  const Place first = Insert(1);
  directory_.fail_increment = true;
  EXPECT_VEL_ERROR(20106, records_.Insert(0, Record(2).data(), p.page, p.slot));
  directory_.fail_increment = false;
  // The failed record is not on the page: the page still holds one record.
  TVelPagePin page = pm.GetPage(0, first.page, ptTableRecord);
  EXPECT_EQ(TVelSmallRecordPage(page.get(), kSize, 40).GetRecordCount(), 1);
  page.Release();
}

TEST_F(DiskRecordsTest, EmptyTableFreesEveryPageAndResetsCounters) {
  for (int32_t k = 0; k < 85; ++k) Insert(k);
  std::vector<int32_t> pages;
  for (const auto& e : directory_.entries) pages.push_back(e.first);
  records_.EmptyTable(0);
  EXPECT_EQ(records_.record_count, 0);
  EXPECT_EQ(records_.change_counter, 0);
  EXPECT_TRUE(directory_.entries.empty());
  EXPECT_EQ(records_.GetMaxRecordPosition(0), 0);
  std::vector<int32_t> freed = Freed();
  for (int32_t p : pages) EXPECT_NE(std::find(freed.begin(), freed.end(), p), freed.end());
}

TEST_F(DiskRecordsTest, CountersTakeEightBytesAndSignExtend) {
  records_.change_counter = 0x01020304;
  records_.record_count = 0x1FFFFFFFFLL;  // only the low 32 bits are kept
  uint8_t buffer[16] = {};
  int32_t offset = 4;
  records_.SaveRecordCounters(buffer, offset);
  EXPECT_EQ(offset, 12);
  offset = 4;
  records_.LoadRecordCounters(buffer, offset);
  EXPECT_EQ(offset, 12);
  EXPECT_EQ(records_.change_counter, 0x01020304);
  EXPECT_EQ(records_.record_count, -1);
}

TEST(DiskRecordIds, CompareByPageThenUnsignedSlot) {
  EXPECT_EQ(TVelDiskRecords::CompareRecordIDs(3, 0, 2, 9), 1);
  EXPECT_EQ(TVelDiskRecords::CompareRecordIDs(-1, 0, 2, 0), -1);
  EXPECT_EQ(TVelDiskRecords::CompareRecordIDs(2, 0x8000, 2, 1), 1);  // slot read unsigned
  EXPECT_EQ(TVelDiskRecords::CompareRecordIDs(2, 5, 2, 5), 0);
}

}  // namespace
}  // namespace vel

namespace vel {
namespace {

// Slots freed in the middle of the table, where the directory's search for room does not
// look, are used again before the file grows.
TEST_F(DiskRecordsTest, FreedSlotsInTheMiddleAreReused) {
  directory_.leaf = 2;  // the search sees only the first two and the last two pages
  std::vector<Place> places;
  for (int32_t k = 0; k < 400; ++k) places.push_back(Insert(k));  // 10 full pages
  ASSERT_EQ(directory_.entries.size(), 10u);
  pm.CommitSession(0);
  // Free one slot on each of the six middle pages, several times over.
  for (int round = 0; round < 5; ++round) {
    for (int32_t page = 2; page < 8; ++page) {
      Place& p = places[page * 40 + round];
      ASSERT_TRUE(records_.Delete(0, p.page, p.slot));
      p = Insert(1000 + page);
    }
    pm.CommitSession(0);
  }
  EXPECT_EQ(directory_.entries.size(), 10u);  // no new page
  EXPECT_EQ(records_.record_count, 400);
  EXPECT_EQ(records_.FreeSlotHintCount(), 0u);  // the hinted pages are full again
}

TEST_F(DiskRecordsTest, AHintForAPageThatIsNoLongerTheTablesIsDropped) {
  directory_.leaf = 1;
  std::vector<Place> places;
  for (int32_t k = 0; k < 120; ++k) places.push_back(Insert(k));  // 3 pages
  const int32_t middle = places[40].page;
  ASSERT_TRUE(records_.Delete(0, places[40].page, places[40].slot));
  ASSERT_EQ(records_.FreeSlotHintCount(), 1u);
  // Another table takes the page over (as after a free and a reuse by another process).
  TVelPagePin p = pm.GetPage(0, middle, ptTableRecord);
  p->SetOwnerTableID(kTable + 1);
  p->dirty = true;
  p.Release();
  const Place next = Insert(500);
  EXPECT_NE(next.page, middle);
  EXPECT_EQ(records_.FreeSlotHintCount(), 0u);
}

}  // namespace
}  // namespace vel
