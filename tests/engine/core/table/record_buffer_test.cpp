// Record buffer loans: a lent buffer stays its lender's whatever ends first. A cursor
// destroyed while loans are out frees only its own buffers and leaves the loans nothing to
// put back (AddressSanitizer reports a double free or a write into the dead cursor), and
// loans that end, in order or not, put back what the slot held.
#include "engine/core/table/record_buffer.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "engine/core/table/cursor.h"

namespace vel {
namespace {

constexpr int32_t kSize = 48;

std::unique_ptr<TVelCursor> DetachedCursor(bool owns, TVelRecordSlot slot) {
  auto cursor = std::make_unique<TVelCursor>();
  cursor->RecordBufferSize = kSize;
  if (owns) cursor->OwnRecordBuffer(slot);
  return cursor;
}

uint8_t* SlotOf(const TVelCursor& cursor, TVelRecordSlot slot) {
  return slot == TVelRecordSlot::Record ? cursor.RecordBuffer() : cursor.OldRecordBuffer();
}

struct LoanOut {
  const char* name;
  TVelRecordSlot slot;
  bool cursor_owns;  // the slot held the cursor's own buffer before the loan
  bool nested;       // a second loan out over the first
  bool lent_again;   // the first loan pointed at another of the lender's buffers
};

TEST(RecordBufferLoanTest, CursorDestroyedWhileLoansAreOut) {
  const LoanOut cases[] = {
      {"record", TVelRecordSlot::Record, false, false, false},
      {"old record", TVelRecordSlot::OldRecord, false, false, false},
      {"record over the cursor's own", TVelRecordSlot::Record, true, false, false},
      {"old record over the cursor's own", TVelRecordSlot::OldRecord, true, false, false},
      {"nested loans", TVelRecordSlot::Record, true, true, false},
      {"standing loan lent again", TVelRecordSlot::Record, false, false, true},
  };
  for (const LoanOut& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> first(kSize, 1), second(kSize, 2);
    auto cursor = DetachedCursor(c.cursor_owns, c.slot);
    {
      std::optional<TVelLentRecordBuffer> outer, inner;
      outer.emplace(*cursor, c.slot, first.data());
      if (c.lent_again) outer->Lend(second.data());
      if (c.nested) inner.emplace(*cursor, c.slot, second.data());
      EXPECT_EQ(SlotOf(*cursor, c.slot), c.nested || c.lent_again ? second.data() : first.data());
      cursor.reset();
      EXPECT_EQ(outer->Cursor(), nullptr);
    }
    // The lender's buffers are whole and still its own.
    EXPECT_EQ(first, std::vector<uint8_t>(kSize, 1));
    EXPECT_EQ(second, std::vector<uint8_t>(kSize, 2));
  }
}

TEST(RecordBufferLoanTest, LoansPutBackWhatTheSlotHeld) {
  struct Order {
    const char* name;
    bool inner_ends_first;
  };
  for (const Order& order : {Order{"in order", true}, Order{"outer loan first", false}}) {
    SCOPED_TRACE(order.name);
    std::vector<uint8_t> first(kSize), second(kSize);
    auto cursor = DetachedCursor(true, TVelRecordSlot::Record);
    uint8_t* own = cursor->RecordBuffer();
    ASSERT_NE(own, nullptr);
    std::optional<TVelLentRecordBuffer> outer(std::in_place, *cursor, TVelRecordSlot::Record,
                                              first.data());
    std::optional<TVelLentRecordBuffer> inner(std::in_place, *cursor, TVelRecordSlot::Record,
                                              second.data());
    if (order.inner_ends_first) {
      inner.reset();
      EXPECT_EQ(cursor->RecordBuffer(), first.data());
      outer.reset();
    } else {
      // The later loan keeps the slot until it ends, then puts back what the slot held
      // before either loan.
      outer.reset();
      EXPECT_EQ(cursor->RecordBuffer(), second.data());
      inner.reset();
    }
    EXPECT_EQ(cursor->RecordBuffer(), own);
    EXPECT_EQ(cursor->OldRecordBuffer(), nullptr);
  }
}

TEST(RecordBufferLoanTest, FreeingTheCursorsOwnBuffersLeavesNoLoanPointingAtThem) {
  std::vector<uint8_t> lent(kSize);
  auto cursor = DetachedCursor(true, TVelRecordSlot::Record);
  {
    TVelLentRecordBuffer loan(*cursor, TVelRecordSlot::Record, lent.data());
    cursor->FreeOwnedRecordBuffers();
    EXPECT_EQ(cursor->RecordBuffer(), lent.data());
  }
  EXPECT_EQ(cursor->RecordBuffer(), nullptr);
}

}  // namespace
}  // namespace vel
