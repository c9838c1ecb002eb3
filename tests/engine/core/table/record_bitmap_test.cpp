// The record bitmap in record order on the test table: growth, ranks, moves, staleness.
#include "engine/core/table/record_bitmap.h"

#include <gtest/gtest.h>

#include "tests/engine/core/table/table_test_support.h"

namespace vel {
namespace {

using testing::NativeErrorOf;
using testing::TestDatabase;
using testing::TestTable;

class BitmapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TVelFieldDefs fields;
    testing::AddTestFields(fields);
    TVelIndexDefs indexes;
    TVelConstraintDefs constraints;
    TVelCursor unused;
    table_.CreateTable(unused, fields, indexes, constraints);
  }
  static TVelRecordID Id(int32_t position) { return {position, 0}; }

  TestDatabase database_;
  TestTable table_{&database_};
  TVelRecordBitmap bitmap_{&table_};
};

TEST_F(BitmapTest, NewBitmapIsInactiveEmptyAndStale) {
  EXPECT_EQ(bitmap_.Snapshot, -1);
  EXPECT_EQ(bitmap_.Active, 0);
  EXPECT_EQ(bitmap_.GetCount(), 0);
  EXPECT_TRUE(bitmap_.IsStale());
  EXPECT_EQ(NativeErrorOf([] { TVelRecordBitmap nil(nullptr); }), 10425);
}

TEST_F(BitmapTest, IncludeBeyondTheSizeGrowsToThatPositionOnly) {
  bitmap_.SetSize(3);
  bitmap_.Include(Id(9));
  EXPECT_EQ(bitmap_.GetSize(), 10);
  EXPECT_EQ(bitmap_.GetCount(), 1);
  EXPECT_TRUE(bitmap_.Bits().GetBit(9));
  bitmap_.Exclude(Id(40));  // clearing a bit that lies beyond the size changes nothing
  EXPECT_EQ(bitmap_.GetSize(), 10);
  bitmap_.Exclude(Id(9));
  EXPECT_EQ(bitmap_.GetCount(), 0);
}

TEST_F(BitmapTest, SingleChangesClearAnIndexOrderedBitmap) {
  bitmap_.InIndexOrder = 1;
  bitmap_.Active = 1;
  bitmap_.SetSize(8);
  bitmap_.Include(Id(2));
  EXPECT_EQ(bitmap_.Active, 0);
  EXPECT_EQ(bitmap_.GetSize(), 0);
  bitmap_.Active = 1;
  bitmap_.Exclude(Id(2));
  EXPECT_EQ(bitmap_.Active, 0);
}

TEST_F(BitmapTest, RanksAndNthRecordAgree) {
  for (int32_t p : {3, 5, 8}) bitmap_.Include(Id(p));
  EXPECT_EQ(bitmap_.RecNoOfRecordID(Id(3)), 1);
  EXPECT_EQ(bitmap_.RecNoOfRecordID(Id(8)), 3);
  EXPECT_EQ(bitmap_.RecordIDOfRecNo(1), Id(3));
  EXPECT_EQ(bitmap_.RecordIDOfRecNo(3), Id(8));
  EXPECT_NE(NativeErrorOf([&] { bitmap_.RecordIDOfRecNo(4); }), 0);
  EXPECT_NE(NativeErrorOf([&] { bitmap_.RecordIDOfRecNo(0); }), 0);
}

TEST_F(BitmapTest, FindRecordMovesBothWaysAndNeverReturnsTheStart) {
  for (int32_t p : {1, 4, 6}) bitmap_.Include(Id(p));
  struct Case {
    const char* name;
    bool from_end;
    bool forward;
    int32_t start;
    int32_t expected;  // -1: nothing
  };
  const Case cases[] = {
      {"first", true, true, 0, 1},
      {"last", true, false, 0, 6},
      {"next of a set bit", false, true, 4, 6},
      {"prior of a set bit", false, false, 4, 1},
      {"past the last", false, true, 6, -1},
      {"before the first", false, false, 1, -1},
      {"prior from beyond the size", false, false, 50, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TVelRecordID found;
    const bool ok = bitmap_.FindRecord(c.from_end, c.forward, found, Id(c.start));
    EXPECT_EQ(ok, c.expected != -1);
    if (ok) {
      EXPECT_EQ(found, Id(c.expected));
    }
  }
}

TEST_F(BitmapTest, InvalidateIsStaleEvenWhenTheCounterComesBackToTheSnapshot) {
  bitmap_.Snapshot = table_.GetChangeCounter();
  bitmap_.Active = 1;
  EXPECT_FALSE(bitmap_.IsStale());
  bitmap_.Invalidate();
  EXPECT_TRUE(bitmap_.IsStale());
  EXPECT_EQ(bitmap_.Active, 0);
}

}  // namespace
}  // namespace vel
