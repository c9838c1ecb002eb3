/*
 * Checks an in-memory store of fixed-size records addressed by slot index: growth, overwriting,
 * deletion, cursor steps, and conversion between slot index and record number. Fixture tests start
 * from an empty store of 16-byte records that grows ten slots at a time. Fill puts value v at
 * index v, so a value read back also names its slot; Remove then makes holes that navigation and
 * numbering have to skip. Step passes a request to Navigate, which leaves its outcome in the
 * RecordStep and a found record in the shared buffer.
 */
#include "engine/core/storage/memory_records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/core/base/vel_exception.h"

namespace vel {
namespace {

constexpr int32_t kMemoryRecordSize = 16;

// Callers pass the data of a temporary, so the store has to copy the bytes before Insert or Update
// returns.
std::vector<uint8_t> Rec(int v) {
  std::vector<uint8_t> r(kMemoryRecordSize, 0);
  std::memcpy(r.data(), &v, 4);
  return r;
}

int ValueOf(const uint8_t* r) {
  int v;
  std::memcpy(&v, r, 4);
  return v;
}

class MemoryRecordsTest : public ::testing::Test {
 protected:
  // Inserts values 0..n-1; record with value v sits at index v.
  void Fill(int n) {
    // Needs a store whose next insert takes index 0. A failed ASSERT leaves just this helper, and
    // the calling test carries on.
    for (int v = 0; v < n; ++v) {
      int32_t index = -1;
      ASSERT_TRUE(records.Insert(Rec(v).data(), index));
      ASSERT_EQ(index, v);
    }
  }
  void Remove(int32_t index) {
    // Delete takes its index by reference and may move it to the new last record, so a copy is
    // passed.
    int32_t i = index;
    ASSERT_TRUE(records.Delete(i)) << index;
  }
  RecordStep Step(uint8_t mode, int64_t position, bool bof = false, bool eof = false) {
    RecordStep s;
    s.mode = mode;
    s.position = position;
    s.bof = bof;
    s.eof = eof;
    records.Navigate(s, buffer.data());
    return s;
  }

  TVelMemoryRecords records{kMemoryRecordSize, 10};
  std::vector<uint8_t> buffer = std::vector<uint8_t>(kMemoryRecordSize);
};

TEST(MemoryRecordsCreate, RecordSizeZeroIsRefused) {
  try {
    TVelMemoryRecords r(0, 1000);
    FAIL();
  } catch (const EVelException& e) {
    // The code is also part of the message text, so both are pinned.
    EXPECT_EQ(e.NativeError(), 10011);
    EXPECT_EQ(e.Message(), "Invalid record size = 0 - Native error: 10011");
  }
}

TEST_F(MemoryRecordsTest, InsertGrowsByStepAndKeepsEveryRecordAcrossChunks) {
  Fill(25);
  // Three steps of ten: 25 records do not fit in 20 slots.
  EXPECT_EQ(records.Capacity(), 30);
  EXPECT_EQ(records.RecordCount(), 25);
  // Read back after the last growth, so records from the first chunk must have survived the later
  // ones.
  for (int v = 0; v < 25; ++v) ASSERT_EQ(ValueOf(records.Slot(v)), v);
  // Slot 25 is within the capacity but was never filled, and gives null like a hole.
  EXPECT_EQ(records.Slot(25), nullptr);
}

TEST(MemoryRecordsCreate, LargeRecordsGrowInSmallerChunks) {
  constexpr int32_t kLarge = 4 << 20;
  // A step of 1000 would mean almost 4 GiB at 4 MiB a record. Capacity 8 after five inserts shows
  // the requested step is cut down for large records.
  TVelMemoryRecords large(kLarge, 1000);
  std::vector<uint8_t> record(kLarge, 0x5A);
  for (int i = 0; i < 5; ++i) {
    int32_t index;
    record[0] = static_cast<uint8_t>(i);
    ASSERT_TRUE(large.Insert(record.data(), index));
  }
  EXPECT_EQ(large.Capacity(), 8);
  // The first byte tells the records apart and the last one shows that the full length was copied.
  EXPECT_EQ(large.Slot(4)[0], 4);
  EXPECT_EQ(large.Slot(4)[kLarge - 1], 0x5A);
}

TEST_F(MemoryRecordsTest, UpdateOnlyTouchesLiveRecords) {
  Fill(5);
  EXPECT_TRUE(records.Update(Rec(40).data(), 2));
  EXPECT_EQ(ValueOf(records.Slot(2)), 40);
  Remove(3);
  // A hole between first and last is not a record: writing there must not report success.
  EXPECT_FALSE(records.Update(Rec(41).data(), 3));
  // Index 5 is inside the capacity of 10 but one past last, so being allocated is not enough to be
  // writable.
  EXPECT_FALSE(records.Update(Rec(41).data(), 5));
  EXPECT_FALSE(records.Update(Rec(41).data(), -1));
  EXPECT_EQ(ValueOf(records.Slot(4)), 4);
}

TEST_F(MemoryRecordsTest, DeletesLeaveHolesAndNewRecordsTakeLastPlusOne) {
  Fill(5);
  Remove(1);
  int32_t index = -1;
  ASSERT_TRUE(records.Insert(Rec(5).data(), index));
  EXPECT_EQ(index, 5);
  // The hole at 1 stays empty: filling it would put a newer record ahead of older ones in index
  // order.
  EXPECT_EQ(records.Slot(1), nullptr);
  int32_t again = 1;
  EXPECT_FALSE(records.Delete(again));  // already deleted
}

TEST_F(MemoryRecordsTest, DeletingLastMovesLastAndTheCallersIndex) {
  Fill(6);
  // With 4 already a hole, deleting 5 has to move last back over it to 3.
  Remove(4);
  int32_t index = 5;
  ASSERT_TRUE(records.Delete(index));
  EXPECT_EQ(index, 3);
  EXPECT_EQ(records.Last(), 3);
  Remove(0);
  EXPECT_EQ(records.First(), 1);
}

TEST_F(MemoryRecordsTest, DeletingTheOnlyRecordEmptiesAndNextInsertTakesIndexZero) {
  Fill(3);
  Remove(0);
  Remove(1);
  int32_t index = 2;
  ASSERT_TRUE(records.Delete(index));
  EXPECT_EQ(records.RecordCount(), 0);
  // First and Last are both 0 here, just as with a single record at index 0; RecordCount tells the
  // two apart.
  EXPECT_EQ(records.First(), 0);
  EXPECT_EQ(records.Last(), 0);
  EXPECT_EQ(Step(RecordStep::kNext, 0, true).result, RecordStep::kEOF);
  ASSERT_TRUE(records.Insert(Rec(9).data(), index));
  EXPECT_EQ(index, 0);
  // The two conversions use different bases: IndexToRecordNo returns a 1-based number,
  // RecordNoToIndex takes a 0-based one.
  EXPECT_EQ(records.IndexToRecordNo(0), 1);
  EXPECT_EQ(records.RecordNoToIndex(0), 0);
}

TEST_F(MemoryRecordsTest, RecordNumbersWhileDense) {
  Fill(20);
  EXPECT_TRUE(records.Dense());
  for (int n = 0; n < 20; ++n) {
    EXPECT_EQ(records.RecordNoToIndex(n), n);
    EXPECT_EQ(records.IndexToRecordNo(n), n + 1);
  }
  EXPECT_EQ(records.RecordNoToIndex(-1), -1);
  EXPECT_EQ(records.RecordNoToIndex(20), -1);
  EXPECT_EQ(records.IndexToRecordNo(30), -1);  // beyond the capacity
}

TEST_F(MemoryRecordsTest, RecordNumbersSkipHoles) {
  Fill(10);
  Remove(0);
  Remove(8);
  EXPECT_FALSE(records.Dense());
  // Slots 1..7 and 9 are live: record number 8 (1-based) is at index 9.
  EXPECT_EQ(records.RecordNoToIndex(7), 9);
  EXPECT_EQ(records.IndexToRecordNo(9), 8);
  // With slot 0 gone, 0-based number n sits at index n + 1, so index and 1-based number agree up
  // to the hole at 8.
  for (int n = 0; n < 7; ++n) {
    EXPECT_EQ(records.RecordNoToIndex(n), n + 1);
    EXPECT_EQ(records.IndexToRecordNo(n + 1), n + 1);
  }
  // Eight records are left, numbered 0 to 7 on this side.
  EXPECT_EQ(records.RecordNoToIndex(8), -1);
}

TEST_F(MemoryRecordsTest, RecordNumbersAgreeWithAWalkAfterManyDeletes) {
  Fill(100);
  for (int i = 0; i < 100; i += 3) Remove(i);
  // The loop has removed 0, 3, ... 99, so this takes 98. Last falls back to 97 and 65 records
  // remain.
  Remove(99 - (99 % 3 == 0 ? 1 : 0));
  // n counts live slots in index order, which is the definition of the 0-based record number the
  // conversions must match.
  int64_t n = 0;
  for (int i = 0; i < 100; ++i) {
    if (!records.IsLive(i)) continue;
    ASSERT_EQ(records.RecordNoToIndex(n), i) << n;
    ASSERT_EQ(records.IndexToRecordNo(i), n + 1) << i;
    ++n;
  }
  EXPECT_EQ(n, records.RecordCount());
  // Slots past last that never held a record must not count as live.
  EXPECT_EQ(records.RecordNoToIndex(n), -1);
}

TEST_F(MemoryRecordsTest, ClearKeepsDenseFlagCleared) {
  Fill(4);
  Remove(1);
  records.Clear();
  EXPECT_EQ(records.Capacity(), 0);
  // The flag stays false although no holes are left, so numbering after the refill must also work
  // without it.
  EXPECT_FALSE(records.Dense());
  Fill(3);
  EXPECT_EQ(records.Capacity(), 10);
  EXPECT_EQ(records.RecordNoToIndex(2), 2);
}

// The numeric results in the table are 0 for a record found, 1 for running off the front, 2 for
// running off the end and 3 for no record at the position or an unknown mode. found is -1 where no
// record is expected.
struct NavCase {
  const char* name;
  uint8_t mode;
  int64_t position;
  bool bof;
  bool eof;
  uint8_t result;
  int64_t found;  // value read, when found
};

// The case's name, so a failure and the test list name it readably.
void PrintTo(const NavCase& c, std::ostream* os) { *os << c.name; }

class MemoryRecordsNavigation : public MemoryRecordsTest,
                                public ::testing::WithParamInterface<NavCase> {};

TEST_P(MemoryRecordsNavigation, FollowsTheCursorRules) {
  // Live slots 1, 2, 4, 5 of capacity 10 (0, 3 deleted; 6.. never used).
  Fill(6);
  Remove(0);
  Remove(3);
  const NavCase& c = GetParam();
  const RecordStep s = Step(c.mode, c.position, c.bof, c.eof);
  EXPECT_EQ(s.result, c.result);
  if (c.result == RecordStep::kFound) {
    // Position and value are compared with the same number because Fill stored v at index v.
    EXPECT_EQ(s.position, c.found);
    EXPECT_EQ(ValueOf(buffer.data()), c.found);
    EXPECT_FALSE(s.bof || s.eof);
  }
}

// From 2, next passes the hole at 3 and gives 4. Start 9 is the final slot of the capacity, so
// next must stop without reading beyond it. The names become part of the test names and have to be
// unique.
INSTANTIATE_TEST_SUITE_P(
    Cases, MemoryRecordsNavigation,
    ::testing::Values(NavCase{"BofNextGivesFirst", RecordStep::kNext, 0, true, false, 0, 1},
                      NavCase{"BofPrior", RecordStep::kPrior, 0, true, false, 1, -1},
                      NavCase{"BofCurrent", RecordStep::kCurrent, 0, true, false, 3, -1},
                      NavCase{"EofPriorGivesLast", RecordStep::kPrior, 0, false, true, 0, 5},
                      NavCase{"EofNext", RecordStep::kNext, 0, false, true, 2, -1},
                      NavCase{"EofCurrent", RecordStep::kCurrent, 0, false, true, 3, -1},
                      NavCase{"CurrentLive", RecordStep::kCurrent, 4, false, false, 0, 4},
                      NavCase{"CurrentHole", RecordStep::kCurrent, 3, false, false, 3, -1},
                      NavCase{"NextSkipsHole", RecordStep::kNext, 2, false, false, 0, 4},
                      NavCase{"PriorSkipsHole", RecordStep::kPrior, 4, false, false, 0, 2},
                      NavCase{"NextFromLast", RecordStep::kNext, 5, false, false, 2, -1},
                      NavCase{"NextAtCapacityEnd", RecordStep::kNext, 9, false, false, 2, -1},
                      NavCase{"PriorFromFirst", RecordStep::kPrior, 1, false, false, 1, -1},
                      NavCase{"PriorAtZero", RecordStep::kPrior, 0, false, false, 1, -1},
                      NavCase{"OtherMode", 7, 2, false, false, 3, -1}),
    [](const ::testing::TestParamInfo<NavCase>& info) { return std::string(info.param.name); });

TEST_F(MemoryRecordsTest, EmptyTableGivesEofForEveryMode) {
  for (uint8_t mode : {RecordStep::kCurrent, RecordStep::kNext, RecordStep::kPrior}) {
    // Prior from 0 gives EOF here, while the same step on a table with records gives BOF.
    EXPECT_EQ(Step(mode, 0).result, RecordStep::kEOF);
  }
}

TEST_F(MemoryRecordsTest, ApproximateRecordNumber) {
  EXPECT_EQ(records.ApproxRecordNo(0), -1);
  Fill(1);
  EXPECT_EQ(records.ApproxRecordNo(0), 1);
  int32_t index;
  for (int v = 1; v < 9; ++v) records.Insert(Rec(v).data(), index);
  // (4 - 0) / 9 * 8 = 3.56 -> 4, plus 1.
  EXPECT_EQ(records.ApproxRecordNo(4), 5);
  // Index 9 is within the capacity of 10 but past last, which is 8.
  EXPECT_EQ(records.ApproxRecordNo(9), -1);
}

}  // namespace
}  // namespace vel
