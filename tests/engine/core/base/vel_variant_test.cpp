/*
 * Pins down the engine's variant value: a type tag, a null state and bytes that are kept inside
 * the object, in a block, or borrowed from another variant. Setters and getters convert between
 * the held type and the one asked for, and arithmetic works in place on the left operand, whose
 * type may change with the result. Comparison and the stream format build on the same type, size
 * and bytes. Engine failures are checked by code, integer overflow by its own exception type, and
 * allocation counters show whether storage is reused and given back.
 */
#include "engine/core/base/vel_variant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/base/memory_manager.h"
#include "engine/core/base/vel_exception.h"
#include "engine/core/base/vel_stream.h"
#include "tests/support/vel_test_util.h"

namespace vel {
namespace {

using testing::MessageOf;

// A fresh variant has no fixed type, so the setter decides it: the result is an INTEGER.
TVelVariant Int(int32_t v) {
  TVelVariant r;
  r.SetAsInteger(v);
  return r;
}

// An empty text would give a null variant of string type, so callers pass at least one character.
TVelVariant Str(const char* v) {
  TVelVariant r;
  r.SetAsString(v);
  return r;
}

// The date is a day number and the time is milliseconds since midnight, so 82800000 is 23:00.
TVelVariant DateTime(int32_t date, int32_t time) {
  TVelVariant r;
  r.SetAsDateTimeValue({date, time});
  return r;
}

// ---------------------------------------------------------------------------------------
// State and setters

TEST(VelVariantTest, NewVariantIsNullWithoutBuffer) {
  TVelVariant v;
  EXPECT_TRUE(v.IsNull());
  EXPECT_EQ(v.Data(), nullptr);
  EXPECT_EQ(v.Size(), 0);
  // Null is an error only where a value is demanded; the data pointer and size can be read without
  // raising.
  EXPECT_VEL_ERROR(30016, v.CheckNotNull());
}

TEST(VelVariantTest, EmptyStringIsNull) {
  TVelVariant v;
  v.SetAsString("");
  EXPECT_TRUE(v.IsNull());
  EXPECT_EQ(v.DataType(), stString);
  EXPECT_VEL_ERROR(30016, v.GetAsString());
  v.SetAsString("abc");
  // The size of a string includes its closing zero, so three characters take four bytes.
  EXPECT_EQ(v.Size(), 4);
  // A default view has a null data pointer, and must be treated like an empty text.
  v.SetAsString(std::string_view());
  EXPECT_TRUE(v.IsNull());
  TVelVariant w;
  w.SetAsWideString(u"");
  EXPECT_TRUE(w.IsNull());
}

TEST(VelVariantTest, SettersConvertIntoTheHeldType) {
  // A variant built with a type keeps it: the setters convert their argument into that type,
  // unlike on a fresh variant.
  TVelVariant v(stInteger);
  v.SetAsString("42");
  EXPECT_EQ(v.DataType(), stInteger);
  EXPECT_EQ(v.GetAsInteger(), 42);
  EXPECT_EQ(v.Size(), 4);
  EXPECT_VEL_ERROR(30051, v.SetAsString("abc"));

  TVelVariant b(stByte);
  // 300 does not fit in a byte and wraps without an error: 300 - 256 = 44.
  b.SetAsInteger(300);
  EXPECT_EQ(b.GetAsByte(), 44);
  TVelVariant d(stDouble);
  d.SetAsCurrency(1.25);
  EXPECT_EQ(d.DataType(), stDouble);
  EXPECT_EQ(d.GetAsDouble(), 1.25);
}

TEST(VelVariantTest, FixedSizeSettersAndGettersReuseTheBlock) {
  TVelVariant v(stDouble);
  // The first value settles where the bytes live; the address and call count taken after it are
  // the baseline for the loop.
  v.SetAsInteger(1);
  const void* block = v.Data();
  const int before = MemoryManager().GetMemCalls();
  for (int i = 0; i < 100; ++i) {
    v.SetAsInteger(i);
    v.SetAsDouble(i * 0.5);
    // Conversion to an integer cuts the fraction: for i = 3 the held 1.5 reads as 1, the same as 3
    // / 2.
    EXPECT_EQ(v.GetAsInteger(), i / 2);
  }
  EXPECT_EQ(MemoryManager().GetMemCalls(), before);
  EXPECT_EQ(v.Data(), block);
  // A value the held type cannot take leaves null, as a fresh conversion would.
  TVelVariant d;
  d.SetAsDateValue(700000);
  // 9000000000 is too large for a 32-bit day number. The earlier date must not survive the failed
  // call, but the type does.
  EXPECT_VEL_ERROR(30051, d.SetAsLargeInt(9000000000));
  EXPECT_TRUE(d.IsNull());
  EXPECT_EQ(d.DataType(), stDate);
}

TEST(VelVariantTest, GettersConvert) {
  TVelVariant v = Int(7);
  EXPECT_EQ(v.GetAsString(), "7");
  EXPECT_EQ(v.GetAsWideString(), u"7");
  EXPECT_EQ(v.GetAsDouble(), 7.0);
  EXPECT_EQ(v.GetAsExtended(), 7.0);
  EXPECT_TRUE(v.GetAsBoolean());
  EXPECT_EQ(v.GetAsLargeInt(), 7);
  TVelVariant e;
  e.SetAsExtended(0.1);
  // The extended type is stored in 10 bytes, so it cannot be copied as if it were a double. Its
  // text is the short form, without the digits of the binary approximation.
  EXPECT_EQ(e.Size(), 10);
  EXPECT_EQ(e.GetAsExtended(), 0.1);
  EXPECT_EQ(e.GetAsString(), "0.1");
  TVelVariant w;
  // The Thai letter becomes the single byte A1 in the 8-bit text, so the length is 2 characters,
  // with the closing zero not counted.
  w.SetAsWideString(u"\u0e01x");
  EXPECT_EQ(w.GetAsString(), "\xA1x");
  EXPECT_EQ(w.GetStringLength(), 2);
}

TEST(VelVariantTest, DateAccessors) {
  TVelVariant d;
  d.SetAsDate(45000.75);
  // 693594 is the day number of 30 December 1899, day zero of the platform's date-time. Adding
  // 45000 gives 738594, which is 15 March 2023; the .75 of a day is dropped by the DATE type.
  EXPECT_EQ(d.GetAsDateValue(), 693594 + 45000);
  EXPECT_EQ(d.GetAsDate(), 45000.0);
  EXPECT_EQ(d.GetAsString(), "15/03/2023");
  TVelVariant t;
  t.SetAsTime(0.5);
  // Half of the day's 86400000 milliseconds.
  EXPECT_EQ(t.GetAsTimeValue(), 43200000);
  EXPECT_EQ(t.GetAsString(), "12:00:00");
  TVelVariant dt;
  // Doubles of this size are about 7e-12 apart, so the literal is already exactly 45001. The
  // result must be midnight of that day, not a time of 86400000 on the day before.
  dt.SetAsDateTime(45000.9999999999999);
  EXPECT_EQ(dt.GetAsDateTimeValue().date, 693594 + 45001);
  EXPECT_EQ(dt.GetAsDateTimeValue().time, 0);
  // A value before day zero must also come back unchanged after being split into a date and a
  // time.
  dt.SetAsDateTime(-1.25);
  EXPECT_EQ(dt.GetAsDateTime(), -1.25);
}

// The platform date-time of a value: a TIME is its time of day; a day outside the calendar
// (1 January 0001 is day 1, 31 December 9999 day 3,652,059) is the cast error, as its text is.
TEST(VelVariantTest, DateTimeOfTimesAndOfDaysOutsideTheCalendar) {
  TVelVariant t;
  t.SetAsTimeValue(43200000);
  EXPECT_EQ(t.GetAsDateTime(), 0.5);
  struct Case {
    const char* name;
    TVelDateTimeValue value;
    bool readable;
  };
  // The outermost valid days sit next to the first invalid ones, 0 and 3652060, so a bound moved
  // by one day fails here.
  for (const Case& c : {Case{"first day", {1, 0}, true}, Case{"last day", {3652059, 1}, true},
                        Case{"day 0 at noon", {0, 43200000}, false},
                        Case{"day -1", {-1, 0}, false}, Case{"after 9999", {3652060, 0}, false},
                        Case{"no day (a TIME made DATETIME)", {EmptyDateValue, 1000}, false}}) {
    SCOPED_TRACE(c.name);
    TVelVariant dt;
    dt.SetAsDateTimeValue(c.value);
    TVelVariant d;
    d.SetAsDateValue(c.value.date);
    // Each day is tried as a DATETIME and as a plain DATE, since both reach the platform date-time
    // and need the same limits.
    for (const TVelVariant* v : {&dt, &d}) {
      if (c.readable) {
        EXPECT_NO_THROW((void)v->GetAsDateTime());
        continue;
      }
      try {
        (void)v->GetAsDateTime();
        ADD_FAILURE() << "read";
      } catch (const EVelException& e) {
        EXPECT_EQ(e.NativeError(), 30051);
      }
    }
  }
}

TEST(VelVariantTest, SetDataTypeDropsAValueThatCannotConvert) {
  TVelVariant v = Str("abc");
  // Changing the type of a value that cannot convert gives null quietly, whereas setting the text
  // "abc" on an INTEGER variant raises 30051.
  v.SetDataType(stInteger);
  EXPECT_TRUE(v.IsNull());
  EXPECT_EQ(v.DataType(), stInteger);
  TVelVariant w = Str("12");
  w.SetDataType(stSmallInt);
  EXPECT_EQ(w.GetAsSmallInt(), 12);
  EXPECT_EQ(w.Size(), 2);
}

// Short values live inside the variant, longer ones in a block: every way a value moves,
// is copied or is overwritten must keep it whole on both sides of the limit.
TEST(VelVariantTest, ValuesSurviveMovesCopiesAndOverwritesAcrossTheInlineLimit) {
  std::vector<std::string> texts;
  // With the closing zero the sizes run from 2 to 41 bytes, which covers both sides of the limit.
  for (int n = 1; n <= 40; ++n) {
    std::string t;
    // The starting letter depends on the length, giving "b", then "cd", then "def", so
    // neighbouring texts cannot be mistaken for each other.
    for (int i = 0; i < n; ++i) t += static_cast<char>('a' + (n + i) % 26);
    texts.push_back(t);
  }
  // Compared again after the scope ends: a block lost or freed twice by one of the moves and
  // copies would upset the count.
  const int64_t blocks_before = MemoryManager().Allocated();
  {
    std::vector<TVelVariant> held;
    for (const std::string& t : texts) {
      TVelVariant v = Str(t.c_str());
      // The closing zero counts towards the inline limit, so a text whose length equals the limit
      // already needs a block.
      EXPECT_EQ(v.HasBlock(), static_cast<int32_t>(t.size()) + 1 > TVelVariant::kInlineSize) << t;
      TVelVariant moved(std::move(v));
      // A moved-from variant has to be null, or two objects would claim the same block.
      EXPECT_TRUE(v.IsNull());
      EXPECT_EQ(moved.GetAsString(), t);
      TVelVariant assigned = Str("a text longer than sixteen bytes");
      // The target already holds a longer text, whose storage has to be released before it takes
      // over the new value.
      assigned = std::move(moved);
      EXPECT_EQ(assigned.GetAsString(), t);
      // A copy over a value of another size, then over one of the same size.
      TVelVariant copy = Int(7);
      copy.Assign(assigned, true);
      EXPECT_EQ(copy.GetAsString(), t);
      // Different addresses show a real copy, so overwriting one variant below cannot alter the
      // other.
      EXPECT_NE(copy.Data(), assigned.Data());
      copy.Assign(assigned, true);
      EXPECT_EQ(copy.GetAsString(), t);
      // A borrower reads the lender's bytes where they are, inline or not.
      TVelVariant borrow;
      borrow.Assign(assigned, false);
      EXPECT_EQ(borrow.Data(), assigned.Data());
      EXPECT_EQ(borrow.GetAsString(), t);
      {
        // A borrower reads on after its lender's value was moved away, as it does when the
        // value sits in a block.
        TVelVariant lender = Str(t.c_str()), reader;
        reader.Assign(lender, false);
        TVelVariant taken(std::move(lender));
        EXPECT_TRUE(lender.IsNull());
        // For an inline value the reader points into the lender object itself, so the move must
        // leave those bytes in place. The lender also has to outlive the reader, as it does in
        // this scope.
        EXPECT_EQ(reader.GetAsString(), t);
        EXPECT_EQ(taken.GetAsString(), t);
      }
      // Overwritten in place by a text of the same length, and by its own bytes.
      std::string other = t;
      other[0] = 'Z';
      copy.SetAsString(other);
      EXPECT_EQ(copy.GetAsString(), other);
      // Source and destination are the same bytes here. Freeing or clearing the old value before
      // copying would destroy the input.
      copy.SetData(copy.Data(), copy.Size(), true, stString);
      EXPECT_EQ(copy.GetAsString(), other);
      held.push_back(std::move(assigned));  // grows: every earlier value moves again
    }
    for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(held[i].GetAsString(), texts[i]);
    // Numbers stay inline and convert in place.
    TVelVariant n = Int(41);
    EXPECT_FALSE(n.HasBlock());
    // The result fits where the operand was, and the move that follows has to carry the inline
    // bytes along, not just a pointer.
    n.Add(Int(1));
    TVelVariant m(std::move(n));
    EXPECT_EQ(m.GetAsInteger(), 42);
  }
  EXPECT_EQ(MemoryManager().Allocated(), blocks_before);
}

TEST(VelVariantTest, AssignCopiesOrBorrows) {
  TVelVariant source = Str("hello");
  TVelVariant copy, borrow;
  copy.Assign(source, true);
  borrow.Assign(source, false);
  EXPECT_NE(copy.Data(), source.Data());
  // Ownership decides who frees the bytes: a copy has its own, while a borrower depends on the
  // lender's staying valid.
  EXPECT_TRUE(copy.OwnsData());
  EXPECT_EQ(borrow.Data(), source.Data());
  EXPECT_FALSE(borrow.OwnsData());
  EXPECT_EQ(copy.GetAsString(), "hello");
  EXPECT_EQ(borrow.GetAsString(), "hello");
  // Arithmetic on a borrowed value never writes into the lender's buffer.
  TVelVariant n = Int(5), m;
  m.Assign(n, false);
  m.Add(Int(1));
  EXPECT_EQ(m.GetAsInteger(), 6);
  EXPECT_EQ(n.GetAsInteger(), 5);
}

TEST(VelVariantTest, SetDataAndGetData) {
  TVelVariant v;
  const int32_t x = 99;
  v.SetData(&x, 4, true, stInteger);
  const void* block = v.Data();
  const int32_t y = 100;
  v.SetData(&y, 4, true, stInteger);
  EXPECT_EQ(v.Data(), block);  // same size: the block is reused
  int32_t out = 0;
  EXPECT_TRUE(v.GetData(&out, 4));
  EXPECT_EQ(out, 100);
  // The size passed must match the value's size: 2 for a 4-byte integer is refused instead of
  // copying part of it.
  EXPECT_VEL_ERROR(20056, v.GetData(&out, 2));
  TVelVariant s(stString);
  const char empty[1] = {0};
  // A string holding only its closing zero counts as empty, so the call returns false, its answer
  // for no value.
  s.SetData(empty, 1, true, stString);
  char buffer[4];
  EXPECT_FALSE(s.GetData(buffer));
}

TEST(VelVariantTest, MemoToStringGrowsByAZero) {
  TVelVariant v;
  // Only 3 of the 6 bytes belong to the memo, and no closing zero follows them. A reader that
  // looked for a zero would run on into "XYZ".
  v.SetData("abcXYZ", 3, true, stMemo);
  EXPECT_EQ(v.GetAsString(), "abc");  // by its real size
  v.ConvertTo(stString);
  EXPECT_EQ(v.DataType(), stString);
  // The string type needs a closing zero, so conversion enlarges the value from 3 to 4 bytes.
  EXPECT_EQ(v.Size(), 4);
  EXPECT_EQ(v.GetAsString(), "abc");
}

TEST(VelVariantTest, PlatformVariants) {
  TVelVariant v;
  v.SetAsVariant(PlatformVariant::Int(PlatformVariant::varSmallint, -5));
  EXPECT_EQ(v.DataType(), stSmallInt);
  PlatformVariant out = v.GetAsVariant();
  EXPECT_EQ(out.type, PlatformVariant::varSmallint);
  EXPECT_EQ(out.int_value, -5);

  TVelVariant d;
  // A platform date with a time part maps to DATETIME and keeps its kind on the way back; a plain
  // DATE, further down, comes back as a double.
  d.SetAsVariant(PlatformVariant::Float(PlatformVariant::varDate, 45000.5));
  EXPECT_EQ(d.DataType(), stDateTime);
  EXPECT_EQ(d.GetAsVariant().type, PlatformVariant::varDate);
  EXPECT_EQ(d.GetAsVariant().float_value, 45000.5);

  TVelVariant s;
  PlatformVariant str = PlatformVariant::Str("abc");
  str.type = 258;  // one of the 8-bit string codes
  s.SetAsVariant(str);
  EXPECT_EQ(s.GetAsString(), "abc");
  // The incoming 258 is not remembered: the value is an ordinary string and leaves with the usual
  // string code.
  EXPECT_EQ(s.GetAsVariant().type, PlatformVariant::varString);

  TVelVariant date;
  date.SetAsDateValue(693594 + 2);
  EXPECT_EQ(date.GetAsVariant().type, PlatformVariant::varDouble);  // not the date kind
  // Day 693596 minus the base 693594 gives 2.
  EXPECT_EQ(date.GetAsVariant().float_value, 2.0);

  TVelVariant blob;
  // The stored size of 3 includes the literal's closing zero, which is not part of the resulting
  // text.
  blob.SetData("xy", 3, true, stBlob);
  EXPECT_EQ(blob.GetAsVariant().text, "xy");

  // Kinds with no matching type are refused on the way in with 30113, and a memo on the way out
  // with 30114.
  EXPECT_VEL_ERROR(30113, v.SetAsVariant(PlatformVariant::Of(9)));
  TVelVariant memo;
  memo.SetData("m", 1, true, stMemo);
  EXPECT_VEL_ERROR(30114, memo.GetAsVariant());
  v.SetAsVariant(PlatformVariant::Null());
  EXPECT_TRUE(v.IsNull());
  EXPECT_EQ(v.GetAsVariant().type, PlatformVariant::varNull);
}

// ---------------------------------------------------------------------------------------
// Arithmetic

TEST(VelVariantArithmeticTest, TextConcatenation) {
  TVelVariant x = Str("x");
  // A text on the left turns the number into text and appends it, so "x" and 2 give "x2".
  x.Add(Int(2));
  EXPECT_EQ(x.DataType(), stString);
  EXPECT_EQ(x.GetAsString(), "x2");
  TVelVariant w;
  w.SetAsWideString(u"\u0e01");
  w.Add(Str("a"));
  EXPECT_EQ(w.GetAsWideString(), u"\u0e01a");
  // Text supports only addition, and each refused operation has its own code.
  EXPECT_VEL_ERROR(30126, x.Multiply(Int(2)));
  EXPECT_VEL_ERROR(30127, x.Divide(Int(2)));
}

TEST(VelVariantArithmeticTest, NullRules) {
  TVelVariant null_int(stInteger);
  TVelVariant text = Str("keep");
  text.Add(null_int);
  EXPECT_EQ(text.GetAsString(), "keep");  // x + NULL keeps text
  TVelVariant n = Int(5);
  n.Add(null_int);
  EXPECT_TRUE(n.IsNull());  // x + NULL is NULL
  EXPECT_EQ(n.DataType(), stInteger);
  TVelVariant left(stDouble);
  // The left side's own type, DOUBLE here, gives way to the type of the right. This holds for
  // addition only: a null dividend, below, stays null.
  left.Add(Str("abc"));  // NULL + x is x, with x's type
  EXPECT_EQ(left.DataType(), stString);
  EXPECT_EQ(left.GetAsString(), "abc");
  TVelVariant m = Int(3);
  m.Multiply(null_int);
  EXPECT_TRUE(m.IsNull());
  TVelVariant q(stInteger);
  q.Divide(Int(3));
  EXPECT_TRUE(q.IsNull());
}

TEST(VelVariantArithmeticTest, IntegerWidthsAndOverflow) {
  TVelVariant s;
  s.SetAsSmallInt(32767);
  // The wider operand sets the result type, so the sum fits and the variant is no longer a
  // SMALLINT.
  s.Add(Int(1));  // result type INTEGER: computed at 32 bits
  EXPECT_EQ(s.GetAsInteger(), 32768);
  TVelVariant small;
  small.SetAsSmallInt(32767);
  TVelVariant one;
  one.SetAsSmallInt(1);
  small.Add(one);  // SMALLINT + SMALLINT wraps when stored
  EXPECT_EQ(small.GetAsSmallInt(), -32768);

  TVelVariant i = Int(INT32_MAX);
  // INTEGER results are checked and raise, while the narrower types wrap silently when stored.
  EXPECT_THROW(i.Add(Int(1)), EIntOverflow);
  TVelVariant j = Int(65536);
  // The product is 2^32, whose low 32 bits are all zero. Without the check it would pass as 0.
  EXPECT_THROW(j.Multiply(Int(65536)), EIntOverflow);
  TVelVariant l;
  l.SetAsLargeInt(INT64_MAX);
  TVelVariant l1;
  l1.SetAsLargeInt(1);
  EXPECT_THROW(l.Add(l1), EIntOverflow);
  TVelVariant c;
  c.SetAsCardinal(4000000000u);
  TVelVariant c2;
  c2.SetAsCardinal(300000000u);
  // The sum 4300000000 exceeds the unsigned maximum of 4294967295.
  EXPECT_THROW(c.Add(c2), EIntOverflow);
  TVelVariant w;
  w.SetAsWord(65535);
  TVelVariant w2;
  w2.SetAsWord(2);
  // 65535 + 2 = 65537, and 65537 - 65536 leaves 1.
  w.Add(w2);  // computed at 32 bits, wraps into WORD
  EXPECT_EQ(w.GetAsWord(), 1);

  TVelVariant d = Int(-7);
  d.Divide(Int(2));
  // Division cuts towards zero: -3.5 becomes -3, not -4.
  EXPECT_EQ(d.GetAsInteger(), -3);
  TVelVariant ub;
  ub.SetAsByte(200);
  TVelVariant ub2;
  ub2.SetAsByte(3);
  ub.Divide(ub2);
  // The operand has to be read as unsigned. As a signed byte 200 would be -56, and the quotient
  // -18.
  EXPECT_EQ(ub.GetAsByte(), 66);
}

TEST(VelVariantArithmeticTest, DivisionErrorsBecome30128) {
  TVelVariant a = Int(1);
  EXPECT_VEL_ERROR(30128, a.Divide(Int(0)));
  // The quotient would be 2147483648, one more than INTEGER can hold, so it is reported as a
  // division error just like a zero divisor.
  TVelVariant b = Int(INT32_MIN);
  EXPECT_VEL_ERROR(30128, b.Divide(Int(-1)));
  TVelVariant f;
  f.SetAsDouble(1);
  TVelVariant zero;
  zero.SetAsDouble(0);
  EXPECT_VEL_ERROR(30128, f.Divide(zero));
  EXPECT_EQ(MessageOf([] {
              TVelVariant x = Int(5);
              x.Divide(Int(0));
            }),
            "Division error: Division by zero - Native error: 30128");
  // An engine error passes unchanged.
  TVelVariant t = Str("x");
  // The text keeps its own code, 30127; only arithmetic faults are rewrapped as 30128.
  EXPECT_VEL_ERROR(30127, t.Divide(Int(1)));
}

TEST(VelVariantArithmeticTest, FloatsAndLogicals) {
  TVelVariant f;
  f.SetAsDouble(1.5);
  f.Multiply(Int(3));
  EXPECT_EQ(f.GetAsDouble(), 4.5);
  TVelVariant e;
  e.SetAsExtended(1.0);
  // EXTENDED plus DOUBLE stays EXTENDED, so the wider type is kept: 1.0 + 4.5 = 5.5.
  e.Add(f);
  EXPECT_EQ(e.DataType(), stExtended);
  EXPECT_EQ(e.GetAsExtended(), 5.5);
  TVelVariant money;
  money.SetAsCurrency(10);
  // The result keeps the left side's CURRENCY type, and the fraction is not cut although the
  // divisor is an integer.
  money.Divide(Int(4));
  EXPECT_EQ(money.DataType(), stCurrency);
  EXPECT_EQ(money.GetAsCurrency(), 2.5);

  TVelVariant yes, no;
  yes.SetAsBoolean(true);
  no.SetAsBoolean(false);
  TVelVariant r;
  // A real copy, because the operation writes its result into the left operand and the inputs are
  // used again.
  r.Assign(no, true);
  r.Divide(yes);  // logicals: OR, also for division
  EXPECT_TRUE(r.GetAsBoolean());
  r.Assign(no, true);
  r.Multiply(no);
  EXPECT_FALSE(r.GetAsBoolean());
}

TEST(VelVariantArithmeticTest, DateTimes) {
  TVelVariant a = DateTime(100, 80000000);
  // The times add up to 90000000, which is one day of 86400000 plus 3600000. The extra day goes
  // into the date: 100 + 200 + 1 = 301.
  a.Add(DateTime(200, 10000000));
  EXPECT_EQ(a.GetAsDateTimeValue().date, 301);
  EXPECT_EQ(a.GetAsDateTimeValue().time, 3600000);

  // DATETIME + TIME: the time has no date and adds no days.
  TVelVariant b = DateTime(739000, 82800000);  // 23:00
  TVelVariant two_hours;
  two_hours.SetAsTimeValue(7200000);
  // 23:00 plus two hours passes midnight, so the date moves on by one day and 3600000, 01:00,
  // remains.
  b.Add(two_hours);
  EXPECT_EQ(b.DataType(), stDateTime);
  EXPECT_EQ(b.GetAsDateTimeValue().date, 739001);
  EXPECT_EQ(b.GetAsDateTimeValue().time, 3600000);
  // TIME + DATETIME likewise.
  TVelVariant t;
  t.SetAsTimeValue(7200000);
  t.Add(DateTime(739000, 0));
  EXPECT_EQ(t.GetAsDateTimeValue().date, 739000);
  EXPECT_EQ(t.GetAsDateTimeValue().time, 7200000);

  // DATE + TIME gives the date at that time.
  TVelVariant date_plus_time;
  date_plus_time.SetAsDateValue(739000);
  TVelVariant noon;
  noon.SetAsTimeValue(43200000);
  date_plus_time.Add(noon);
  EXPECT_EQ(date_plus_time.DataType(), stDateTime);
  EXPECT_EQ(date_plus_time.GetAsDateTimeValue().date, 739000);
  EXPECT_EQ(date_plus_time.GetAsDateTimeValue().time, 43200000);
  // Two times of day made into date-times stay a time of day.
  TVelVariant late = DateTime(EmptyDateValue, 82800000);
  late.Add(DateTime(EmptyDateValue, 7200000));
  // 23:00 plus 02:00 also passes midnight, but with no date to carry into, the extra day is
  // dropped and 01:00 is left.
  EXPECT_EQ(late.GetAsDateTimeValue().date, EmptyDateValue);
  EXPECT_EQ(late.GetAsDateTimeValue().time, 3600000);

  TVelVariant d;
  d.SetAsDateValue(739000);
  // An integer added to a DATE counts days, and the type stays DATE.
  d.Add(Int(30));
  EXPECT_EQ(d.DataType(), stDate);
  EXPECT_EQ(d.GetAsDateValue(), 739030);
  TVelVariant day_max;
  day_max.SetAsDateValue(INT32_MAX);
  // The day number is checked at 32 bits and raises instead of wrapping to a negative day.
  EXPECT_THROW(day_max.Add(Int(1)), EIntOverflow);
  TVelVariant money;
  money.SetAsCurrency(1);
  // The order of operands matters for what is allowed: a DATE is not accepted on the right of a
  // CURRENCY.
  EXPECT_VEL_ERROR(30124, money.Add(d));
}

// Each row pairs a maker with a checker, because every type needs its own setter and getter.
// Narrow integers wrap as they are stored back: -1 becomes 256 - 1 = 255 in a BYTE, -2 becomes
// 65534 in a WORD, and 128 does not fit a SHORTINT and returns to -128.
TEST(VelVariantArithmeticTest, Negate) {
  struct Case {
    const char* what;
    std::function<TVelVariant()> make;
    std::function<void(const TVelVariant&)> check;
  };
  const Case cases[] = {
      {"BYTE 1 wraps to 255",
       [] {
         TVelVariant v;
         v.SetAsByte(1);
         return v;
       },
       [](const TVelVariant& v) { EXPECT_EQ(v.GetAsByte(), 255); }},
      {"WORD 2 wraps to 65534",
       [] {
         TVelVariant v;
         v.SetAsWord(2);
         return v;
       },
       [](const TVelVariant& v) { EXPECT_EQ(v.GetAsWord(), 65534); }},
      {"INTEGER", [] { return Int(5); },
       [](const TVelVariant& v) { EXPECT_EQ(v.GetAsInteger(), -5); }},
      {"SHORTINT -128 wraps",
       [] {
         TVelVariant v;
         v.SetAsShortInt(-128);
         return v;
       },
       [](const TVelVariant& v) { EXPECT_EQ(v.GetAsShortInt(), -128); }},
      {"EXTENDED",
       [] {
         TVelVariant v;
         v.SetAsExtended(2.5);
         return v;
       },
       [](const TVelVariant& v) { EXPECT_EQ(v.GetAsExtended(), -2.5); }},
      {"LOGICAL false becomes true",
       [] {
         TVelVariant v;
         v.SetAsBoolean(false);
         return v;
       },
       [](const TVelVariant& v) {
         EXPECT_TRUE(v.GetAsBoolean());
         int16_t raw;
         std::memcpy(&raw, v.Data(), 2);
         // A logical occupies two bytes and true is stored as -1, all bits set. Writing 1 would
         // still read as true but change the stored form.
         EXPECT_EQ(raw, -1);
       }},
      {"CARDINAL 0 stays 0",
       [] {
         TVelVariant v;
         v.SetAsCardinal(0);
         return v;
       },
       [](const TVelVariant& v) { EXPECT_EQ(v.GetAsCardinal(), 0u); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TVelVariant v = c.make();
    v.Negate();
    c.check(v);
  }
  TVelVariant card;
  card.SetAsCardinal(5);
  // An unsigned 32-bit value has no negative, so only 0 can be negated.
  EXPECT_THROW(card.Negate(), EIntOverflow);
  TVelVariant low = Int(INT32_MIN);
  // The positive counterpart, 2147483648, is one more than INTEGER can hold.
  EXPECT_THROW(low.Negate(), EIntOverflow);
  TVelVariant text = Str("a");
  EXPECT_VEL_ERROR(30123, text.Negate());
  TVelVariant time;
  time.SetAsTimeValue(5);
  EXPECT_VEL_ERROR(30123, time.Negate());
  TVelVariant null(stInteger);
  // Null passes through without an error and stays null.
  null.Negate();
  EXPECT_TRUE(null.IsNull());
}

// ---------------------------------------------------------------------------------------
// Compare

TEST(VelVariantCompareTest, NullsFoldUnlessRaw) {
  TVelVariant null(stInteger), five = Int(5), other_null(stInteger);
  // A null ranks below a value and equal to another null. Setting the second argument reports
  // which side was null instead, so callers can tell "less" from "unknown".
  EXPECT_EQ(null.Compare(five, false, false, false), crLess);
  EXPECT_EQ(null.Compare(five, true, false, false), crFirstNull);
  EXPECT_EQ(five.Compare(null, false, false, false), crGreater);
  EXPECT_EQ(five.Compare(null, true, false, false), crSecondNull);
  EXPECT_EQ(null.Compare(other_null, false, false, false), crEqual);
  EXPECT_EQ(null.Compare(other_null, true, false, false), crBothNull);
}

// The third argument limits the comparison to the shorter text: "abc" against "ab" looks at two
// characters and finds them equal. The fourth ignores case, which lets "ABX" match "ab". As text,
// 2 ranks above 10 because '2' comes after '1'.
TEST(VelVariantCompareTest, PartialComparesTheShorterLength) {
  TVelVariant a = Str("abc"), b = Str("ab");
  EXPECT_EQ(a.Compare(b, false, true, false), crEqual);
  EXPECT_EQ(a.Compare(b, false, false, false), crGreater);
  TVelVariant c = Str("ABX");
  EXPECT_EQ(c.Compare(b, false, true, true), crEqual);
  // A number against text compares as text.
  EXPECT_EQ(Int(2).Compare(Str("10"), false, false, false), crGreater);
}

// ---------------------------------------------------------------------------------------
// Streams

TEST(VelVariantStreamTest, RoundTripsKeepTypeSizeBytesAndNullState) {
  TVelMemoryStream stream;
  // The set covers what could be lost on the way: bytes above 127, a date and time pair, a 10-byte
  // float, a null that has a type, and a blob with a zero in the middle.
  TVelVariant values[5];
  values[0].SetAsString("\xA1\xD2\xC3 text");
  values[1].SetAsDateTimeValue({739000, 12345});
  values[2].SetAsExtended(-0.1);
  values[3].Clear(stCurrency);  // null
  // The size is given explicitly, since measuring the literal would stop at the embedded zero
  // after three bytes.
  values[4].SetData("raw\0bytes", 9, true, stBlob);
  for (const auto& v : values) v.SaveToStream(stream);
  // Saving leaves the position at the end, so loading has to start over from 0.
  stream.SetPosition(0);
  for (const auto& v : values) {
    TVelVariant back;
    back.LoadFromStream(stream);
    EXPECT_EQ(back.DataType(), v.DataType());
    EXPECT_EQ(back.IsNull(), v.IsNull());
    EXPECT_EQ(back.Size(), v.Size());
    // A null has no bytes to compare.
    if (!v.IsNull()) {
      EXPECT_EQ(std::memcmp(back.Data(), v.Data(), static_cast<size_t>(v.Size())), 0);
    }
  }
  // Loading must consume exactly what saving wrote; otherwise the next value in a stream would
  // start at the wrong byte.
  EXPECT_EQ(stream.Position(), stream.GetSize());
}

TEST(VelVariantStreamTest, Layout) {
  TVelMemoryStream stream;
  TVelVariant null(stDate);
  null.SaveToStream(stream);
  EXPECT_EQ(stream.GetSize(), 2);  // a null value takes two bytes
  Int(0x01020304).SaveToStream(stream);
  const auto* bytes = static_cast<const unsigned char*>(stream.Memory());
  // The null DATE is 15 for its type and 255 for null. The INTEGER follows as type 7, a 0 for not
  // null, the size 4 in four bytes, and then the value, both with the lowest byte first.
  const unsigned char want[] = {15, 255, 7, 0, 4, 0, 0, 0, 4, 3, 2, 1};
  ASSERT_EQ(stream.GetSize(), static_cast<int64_t>(sizeof want));
  EXPECT_EQ(std::memcmp(bytes, want, sizeof want), 0);
}

TEST(VelVariantStreamTest, CutStreamsRaiseTheFieldsCode) {
  TVelMemoryStream full;
  Str("hello").SaveToStream(full);
  const auto* bytes = static_cast<const unsigned char*>(full.Memory());
  struct Case {
    int64_t keep;
    int code;
  };
  // The full record is 12 bytes: type, null mark, four for the size and six for "hello" with its
  // zero. Keeping 0 or 1 bytes loses the type or the mark, 3 leaves one byte of the size, and 8
  // leaves two of the six data bytes.
  const Case cases[] = {{0, 10183}, {1, 10184}, {3, 10185}, {8, 10186}};
  for (const auto& c : cases) {
    TVelMemoryStream cut;
    cut.Write(bytes, static_cast<int32_t>(c.keep));
    cut.SetPosition(0);
    TVelVariant v;
    EXPECT_VEL_ERROR(c.code, v.LoadFromStream(cut)) << c.keep;
    // A failed load must not leave a partly filled value behind.
    EXPECT_TRUE(v.IsNull());
  }
  // A damaged size far beyond the stream's end is refused without taking a huge block.
  TVelMemoryStream damaged;
  // The four size bytes read 2147483647, but a single data byte follows. The load gives the same
  // code as for data that was cut off.
  const unsigned char header[] = {3, 0, 0xFF, 0xFF, 0xFF, 0x7F, 'a'};
  damaged.Write(header, sizeof header);
  damaged.SetPosition(0);
  TVelVariant v;
  EXPECT_VEL_ERROR(10186, v.LoadFromStream(damaged));
}

}  // namespace
}  // namespace vel
