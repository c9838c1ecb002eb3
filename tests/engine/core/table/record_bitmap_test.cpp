// The record bitmap in record order on the test table: growth, ranks, moves, staleness.
#include "engine/core/table/record_bitmap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "tests/engine/core/table/table_test_support.h"

namespace vel {
namespace {

using testing::NativeErrorOf;
using testing::TestDatabase;
using testing::TestTable;

// Runs each test on a fresh table that has the test fields and no records. The members are
// declared in order of dependence: the table holds a pointer to the database and the bitmap one to
// the table, so destruction in reverse order never leaves a pointer to something already gone.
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
  // A position in record order is the first number of the record ID, with 0 as the second, so
  // position 9 is the ID {9, 0}.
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
  // Positions count from 0, so marking 9 in a bitmap of size 3 needs exactly 10 places; the size
  // is not rounded up any further.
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
  // With InIndexOrder set, a change to a single record does not touch one mark but drops the whole
  // bitmap: size 8 becomes 0 and Active becomes 0. Only Active is set again before the Exclude,
  // which has to drop the bitmap in the same way.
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
  // Record numbers are ranks among the marks and start at 1, so positions 3, 5 and 8 have the
  // numbers 1, 2 and 3. Numbers 0 and 4 fall outside that range and must raise an error.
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
  // With from_end set the start plays no part. Otherwise the search is strict: from 4 in {1, 4, 6}
  // it gives 6 or 1, never 4 itself. A start of 50 lies past every mark, so going back from it
  // finds the last one.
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
  // Taking the counter as the snapshot makes the bitmap current. Nothing changes the table after
  // this, so the two numbers could still agree after Invalidate; staleness must not rest on
  // comparing them alone.
  bitmap_.Snapshot = table_.GetChangeCounter();
  bitmap_.Active = 1;
  EXPECT_FALSE(bitmap_.IsStale());
  bitmap_.Invalidate();
  EXPECT_TRUE(bitmap_.IsStale());
  EXPECT_EQ(bitmap_.Active, 0);
}

// Every answer of the bitmap against a plain set of positions.
void ExpectSameAs(const TVelRecordBitmap& bitmap, const std::set<int32_t>& marks, int32_t size) {
  // A failed ASSERT returns from this helper only; the calling test carries on with its next
  // statement.
  ASSERT_EQ(bitmap.GetSize(), size);
  ASSERT_EQ(bitmap.GetCount(), static_cast<int64_t>(marks.size()));
  // The set iterates in ascending order, so counting its elements from 1 gives the record number
  // the bitmap should report for each.
  int64_t rec_no = 0;
  for (int32_t p : marks) {
    ++rec_no;
    ASSERT_EQ(bitmap.RecNoOfRecordID({p, 0}), rec_no) << p;
    ASSERT_EQ(bitmap.RecordIDOfRecNo(rec_no), (TVelRecordID{p, 0})) << rec_no;
  }
  // Around every mark and at both ends is where a list and bits could disagree.
  std::set<int32_t> probes = {0, 1, size - 1, size, size + 2};
  for (int32_t m : marks) probes.insert({m - 1, m, m + 1});
  // A mark at 0 adds the probe -1, which is not a position, so it is taken out again.
  probes.erase(-1);
  for (int32_t p : probes) {
    ASSERT_EQ(bitmap.IsIncluded(p), marks.count(p) == 1) << p;
    TVelRecordID found;
    // The first mark above p, leaving out p itself. With marks {1, 4, 6} and p = 4 this is 6.
    const auto next = marks.upper_bound(p);
    ASSERT_EQ(bitmap.FindRecord(false, true, found, {p, 0}), next != marks.end()) << p;
    if (next != marks.end()) {
      ASSERT_EQ(found, (TVelRecordID{*next, 0})) << p;
    }
    // The first mark at or above p, so the element before it is the nearest mark strictly below: 1
    // for p = 4 and 4 for p = 5 in {1, 4, 6}. If this is already the first element, or the set is
    // empty, there is no prior mark.
    const auto prior = marks.lower_bound(p);
    ASSERT_EQ(bitmap.FindRecord(false, false, found, {p, 0}), prior != marks.begin()) << p;
    if (prior != marks.begin()) {
      ASSERT_EQ(found, (TVelRecordID{*std::prev(prior), 0})) << p;
    }
  }
  TVelRecordID found;
  ASSERT_EQ(bitmap.FindRecord(true, true, found, {}), !marks.empty());
  if (!marks.empty()) {
    ASSERT_EQ(found, (TVelRecordID{*marks.begin(), 0}));
  }
  ASSERT_EQ(bitmap.FindRecord(true, false, found, {}), !marks.empty());
  if (!marks.empty()) {
    ASSERT_EQ(found, (TVelRecordID{*marks.rbegin(), 0}));
  }
  EXPECT_NE(NativeErrorOf([&] { bitmap.RecordIDOfRecNo(static_cast<int64_t>(marks.size()) + 1); }),
            0);
}

// A selective search marks a few records of a large table: they are kept as a list, and
// the list answers as the bits would, whatever order the marks came in.
TEST_F(BitmapTest, FewMarksOfALargeTableAnswerAsBitsWould) {
  constexpr int32_t kSize = 100000;
  // The fixed seed gives the same positions on every run, so a failure can be repeated.
  std::mt19937 random(5);
  struct Case {
    const char* name;
    bool ascending;
    bool with_excludes;
  };
  const Case cases[] = {
      {"ascending marks", true, false},
      {"marks in any order", false, false},
      {"marks in any order, some taken back", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TVelRecordBitmap bitmap(&table_);
    bitmap.SetSize(kSize);
    std::set<int32_t> marks;
    std::vector<int32_t> order;
    for (int i = 0; i < 40; ++i) order.push_back(static_cast<int32_t>(random() % kSize));
    // Both ends of the table are marked whatever the random numbers give. Each is divisible by 3
    // (0 and 99999), so the case with excludes takes both back.
    order.push_back(0);
    order.push_back(kSize - 1);
    if (c.ascending) std::sort(order.begin(), order.end());
    for (int32_t p : order) {
      bitmap.Include({p, 0});
      marks.insert(p);
      if (c.with_excludes && p % 3 == 0) {
        bitmap.Include({p, 0});  // twice: still one mark
        bitmap.Exclude({p, 0});
        marks.erase(p);
      }
    }
    EXPECT_FALSE(bitmap.IsDense());
    ExpectSameAs(bitmap, marks, kSize);
    // The bits form, asked for, holds the same.
    EXPECT_EQ(bitmap.Bits().SetBitCount(), static_cast<int32_t>(marks.size()));
    EXPECT_TRUE(bitmap.IsDense());
    ExpectSameAs(bitmap, marks, kSize);
  }
}

TEST_F(BitmapTest, ManyMarksTurnIntoBitsWithoutLosingOne) {
  TVelRecordBitmap bitmap(&table_);
  bitmap.SetSize(4000);
  std::set<int32_t> marks;
  // Marks run downwards from 3999 to 2 in steps of 7, which makes 572 of them among 4000
  // positions, enough for the bitmap to change form by itself while marks are still being added.
  for (int32_t p = 3999; p >= 0; p -= 7) {
    bitmap.Include({p, 0});
    marks.insert(p);
  }
  EXPECT_TRUE(bitmap.IsDense());
  ExpectSameAs(bitmap, marks, 4000);
  // Shrinking drops the marks past the new size in either form; clearing starts a list.
  bitmap.SetSize(100);
  // Position 100 is itself a mark and is the first one outside the new size, so it must go; 2 to
  // 93 remain, 14 marks.
  marks.erase(marks.lower_bound(100), marks.end());
  ExpectSameAs(bitmap, marks, 100);
  bitmap.Clear();
  EXPECT_FALSE(bitmap.IsDense());
  bitmap.SetSize(50);
  // The size grows from 50 to 71 to hold position 70, and shrinking to 60 then drops that mark
  // while the bitmap is empty of others.
  bitmap.Include({70, 0});
  ExpectSameAs(bitmap, {70}, 71);
  bitmap.SetSize(60);
  ExpectSameAs(bitmap, {}, 60);
  // Position 60 equals the size, one past the last valid position 59, so asking for its number is
  // an error.
  EXPECT_NE(NativeErrorOf([&] { bitmap.RecNoOfRecordID({60, 0}); }), 0);
}

}  // namespace
}  // namespace vel
