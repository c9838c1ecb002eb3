/*
 * Checks the rules by which two typed values are combined, converted and compared. The expected
 * result types come from a text table that a fixture parses, and the loops hold GetResultDataType
 * against it cell by cell. The conversion tests go through Convert, which takes the block that
 * ConvertDataValue hands out, copies its bytes and frees it in the shared memory manager. The
 * comparison tests mostly go through Cmp, which fills in the null flags and the locale. Because
 * that manager is shared, a test that changes its limit must put it back.
 */
#include "engine/core/base/value_conversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <set>
#include <sstream>
#include <string>

#include "engine/core/base/memory_manager.h"
#include "engine/core/base/vel_exception.h"
#include "tests/support/vel_test_util.h"

namespace vel {
namespace {

using testing::MessageOf;
using testing::NativeErrorOf;

// ---------------------------------------------------------------------------------------
// Result types: the whole table, rows = left operand, columns = right operand.

constexpr char kResultTableText[] = R"(
| left \ right | 1 | 2 | 3 | 4 | 5 | 6 | 7 | 8 | 9 | 10 | 11 | 12 | 13 | 14 | 15 | 16 | 17 | 19 | 21 | 22 |
| 1 | 1 | 2 | 3 | 4 | 1 | 1 | 1 | 1 | 1 | 1 | 1 | 1 | 1 | 1 | 1 | 1 | 1 | 1 | 1 | 1 |
| 2 | 2 | 2 | 2 | 4 | 2 | 2 | 2 | 2 | 2 | 2 | 2 | 2 | 2 | 2 | 2 | 2 | 2 | 2 | 2 | 2 |
| 3 | 3 | 2 | 3 | 4 | 3 | 3 | 3 | 3 | 3 | 3 | 3 | 3 | 3 | 3 | 3 | 3 | 3 | 3 | 3 | 3 |
| 4 | 4 | 4 | 4 | 4 | 4 | 4 | 4 | 4 | 4 | 4 | 4 | 4 | 4 | 4 | 4 | 4 | 4 | 4 | 4 | 4 |
| 5 | 1 | 2 | 3 | 4 | 5 | 6 | 7 | 8 | 6 | 7 | 8 | 12 | 13 | 14 | 15 | 16 | 17 | - | 5 | 22 |
| 6 | 1 | 2 | 3 | 4 | 6 | 6 | 7 | 8 | 6 | 7 | 8 | 12 | 13 | 14 | 15 | 16 | 17 | - | 6 | 22 |
| 7 | 1 | 2 | 3 | 4 | 7 | 7 | 7 | 8 | 7 | 7 | 8 | 12 | 13 | 14 | 15 | 16 | 17 | - | 7 | 22 |
| 8 | 1 | 2 | 3 | 4 | 8 | 8 | 8 | 8 | 8 | 8 | 8 | 12 | 13 | 14 | 15 | 16 | 17 | - | 8 | 22 |
| 9 | 1 | 2 | 3 | 4 | 6 | 6 | 7 | 8 | 9 | 10 | 11 | 12 | 13 | 14 | 15 | 16 | 17 | - | 9 | 22 |
| 10 | 1 | 2 | 3 | 4 | 7 | 7 | 7 | 8 | 10 | 10 | 11 | 12 | 13 | 14 | 15 | 16 | 17 | - | 10 | 22 |
| 11 | 1 | 2 | 3 | 4 | 8 | 8 | 8 | 8 | 11 | 11 | 11 | 12 | 13 | 14 | 15 | 16 | 17 | - | 11 | 22 |
| 12 | 1 | 2 | 3 | 4 | 12 | 12 | 12 | 12 | 12 | 12 | 12 | 12 | 13 | 14 | 15 | 16 | 17 | - | 12 | 22 |
| 13 | 1 | 2 | 3 | 4 | 13 | 13 | 13 | 13 | 13 | 13 | 13 | 13 | 13 | 14 | 15 | 16 | 17 | - | 13 | 22 |
| 14 | 1 | 2 | 3 | 4 | 14 | 14 | 14 | 14 | 14 | 14 | 14 | 14 | 14 | 14 | 15 | 16 | 17 | - | 14 | 22 |
| 15 | 1 | 2 | 3 | 4 | 15 | 15 | 15 | 15 | 15 | 15 | 15 | 15 | 15 | 15 | 15 | 17 | 17 | - | - | - |
| 16 | 1 | 2 | 3 | 4 | 16 | 16 | 16 | 16 | 16 | 16 | 16 | 16 | 16 | 16 | 17 | 16 | 17 | - | - | - |
| 17 | 1 | 2 | 3 | 4 | 17 | 17 | 17 | 17 | 17 | 17 | 17 | 17 | 17 | 17 | 17 | 17 | 17 | - | - | - |
| 19 | 1 | 2 | 3 | 4 | - | - | - | - | - | - | - | - | - | - | - | - | - | 1 | - | - |
| 21 | 1 | 2 | 3 | 4 | 5 | 6 | 7 | 8 | 9 | 10 | 11 | 12 | 13 | 14 | - | - | - | - | 21 | - |
| 22 | 1 | 2 | 3 | 4 | 22 | 22 | 22 | 22 | 22 | 22 | 22 | 22 | 22 | 22 | - | - | - | - | - | 22 |
)";

// Turns the table text into expected_ before each test. The header line supplies the column
// numbers, so it has to come before the rows; a row's first cell is its left operand and the cells
// after it line up with the columns.
class ResultTypeTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::istringstream in(kResultTableText);
    std::string line;
    std::vector<int> columns;
    while (std::getline(in, line)) {
      // The raw string begins with a line break, so its first line is empty and would leave
      // cells[0] without an element.
      if (line.empty()) continue;
      std::vector<std::string> cells;
      std::istringstream cells_in(line);
      std::string cell;
      std::getline(cells_in, cell, '|');  // before the first bar
      while (std::getline(cells_in, cell, '|')) {
        const size_t a = cell.find_first_not_of(' '), b = cell.find_last_not_of(' ');
        if (a != std::string::npos) cells.push_back(cell.substr(a, b - a + 1));
      }
      if (cells[0] == "left \\ right") {
        for (size_t i = 1; i < cells.size(); ++i) columns.push_back(std::stoi(cells[i]));
        continue;
      }
      const int row = std::stoi(cells[0]);
      // A row with a cell too many would index past columns, so the test stops here instead.
      ASSERT_EQ(cells.size(), columns.size() + 1);
      for (size_t i = 1; i < cells.size(); ++i)
        expected_[row][columns[i - 1]] = cells[i] == "-" ? 0 : std::stoi(cells[i]);
    }
  }
  int expected_[25][25] = {};  // 0 where the table has a dash or no row/column
};

TEST_F(ResultTypeTableTest, ArithmeticTableWhole) {
  for (int l = 0; l <= 25; ++l)
    for (int r = 0; r <= 25; ++r) {
      // The loops run to 25, one past the array, to check that 0 and 25, which are not in the
      // table, also give 0. The bounds test keeps expected_ from being read at 25.
      const int want = (l < 25 && r < 25) ? expected_[l][r] : 0;
      EXPECT_EQ(GetResultDataType(l, r, false), want) << l << " with " << r;
    }
}

TEST_F(ResultTypeTableTest, ComparisonTableDiffersOnlyForTextWithDates) {
  // Counting the cells that differ keeps the test from passing merely because the two helper
  // functions matched nothing. For a comparison the date type wins over text, whichever side it is
  // on, where arithmetic gives the text type.
  int differences = 0;
  for (int l = 1; l <= 24; ++l)
    for (int r = 1; r <= 24; ++r) {
      int want = expected_[l][r];
      if (IsStringDataType(l) && IsDateTimeDataType(r)) want = r;
      if (IsStringDataType(r) && IsDateTimeDataType(l)) want = l;
      if (want != expected_[l][r]) ++differences;
      EXPECT_EQ(GetResultDataType(l, r, true), want) << l << " with " << r;
    }
  EXPECT_EQ(differences, 24);  // the twelve pairs, in either order
}

TEST_F(ResultTypeTableTest, SymmetricAndBlobsCombineWithNothing) {
  for (int l = 1; l <= 24; ++l)
    for (int r = 1; r <= 24; ++r) {
      EXPECT_EQ(GetResultDataType(l, r, false), GetResultDataType(r, l, false));
      // These four types have no row or column in the table, so they give 0 even when combined
      // with themselves.
      if (l == 18 || l == 20 || l == 23 || l == 24) {
        EXPECT_EQ(GetResultDataType(l, r, false), 0);
      }
    }
}

TEST(ResultTypeTest, NamedCases) {
  EXPECT_EQ(GetResultDataType(stCurrency, stInteger, false), stCurrency);
  EXPECT_EQ(GetResultDataType(stInteger, stCurrency, false), stCurrency);
  // Neither operand's type can hold the other's range: SHORTINT has no room for 65535 and WORD
  // none for -1. The result is therefore a wider signed type, in either order.
  EXPECT_EQ(GetResultDataType(stShortInt, stWord, false), stInteger);
  EXPECT_EQ(GetResultDataType(stWord, stShortInt, false), stInteger);
  EXPECT_EQ(GetResultDataType(stString, stDate, false), stString);
  EXPECT_EQ(GetResultDataType(stString, stDate, true), stDate);
  EXPECT_EQ(GetResultDataType(stWideChar, stString, false), stWideChar);
}

TEST(ResultTypeTest, SQLTypesPreferTheOperandsOwnType) {
  // Both AUTOINC and INTEGER are stored as INTEGER: the left SQL type wins.
  EXPECT_EQ(GetResultSQLType(sqlAutoInc, sqlInteger, false), sqlAutoInc);
  // The result is stored as a date-time, which is the right operand's own type, so that SQL type
  // is returned although it is not on the left.
  EXPECT_EQ(GetResultSQLType(sqlInteger, sqlTimeStamp, false), sqlTimeStamp);
  // SHORTINT with WORD gives INTEGER, which neither operand is.
  EXPECT_EQ(GetResultSQLType(sqlShortInt, sqlWord, false), sqlInteger);
  EXPECT_EQ(GetResultSQLType(sqlBlob, sqlInteger, false), sqlNone);
}

// ---------------------------------------------------------------------------------------
// ConvertDataValue

// The converted bytes.
std::string Convert(const void* source, int s, int t, int32_t size = -1) {
  // ConvertDataValue allocates the result and the caller owns it. The block must be exactly
  // out_size bytes long, and it has to go back to the same manager that supplied it. A size of -1
  // leaves the length to the type or to the terminating zero.
  void* out = nullptr;
  int32_t out_size = 0;
  ConvertDataValue(source, size, s, t, out, out_size);
  EXPECT_EQ(MemoryManager().GetMemSize(out), out_size);
  std::string bytes(static_cast<const char*>(out), static_cast<size_t>(out_size));
  MemoryManager().FreeAndNillMem(out);
  return bytes;
}

// Reads the converted bytes as a V. A wrong size is reported by EXPECT_EQ, which does not stop the
// test, so the copy takes the smaller of the two sizes and the rest of v stays zero.
template <typename V>
V ConvertTo(const void* source, int s, int t, int32_t size = -1) {
  const std::string bytes = Convert(source, s, t, size);
  EXPECT_EQ(bytes.size(), sizeof(V));
  V v{};
  std::memcpy(&v, bytes.data(), std::min(bytes.size(), sizeof v));
  return v;
}

// Strips the terminating zero that belongs to the converted value, so an empty text is still one
// byte long.
std::string Text(const std::string& bytes) {
  EXPECT_FALSE(bytes.empty());
  EXPECT_EQ(bytes.back(), '\0');
  return bytes.substr(0, bytes.size() - 1);
}

TEST(ConvertDataValueTest, TextToNumbersAndBack) {
  EXPECT_EQ(ConvertTo<double>("12.5", stString, stDouble), 12.5);
  EXPECT_EQ(ConvertTo<float>("12.5", stString, stSingle), 12.5f);
  EXPECT_EQ(ConvertTo<int32_t>(" -42", stString, stInteger), -42);
  EXPECT_EQ(ConvertTo<int64_t>("9000000000", stString, stLargeInt), 9000000000);
  EXPECT_EQ(ConvertTo<uint8_t>("300", stString, stByte), 44);  // truncated, no range check
  EXPECT_EQ(ConvertTo<double>("12.3456", stString, stCurrency), 12.3456);
  // The amount lies halfway between 1.2345 and 1.2346 and goes to the even last digit, 6.
  EXPECT_EQ(ConvertTo<double>("1.23455", stString, stCurrency), 1.2346);  // four decimals
  EXPECT_EQ(ConvertTo<int16_t>("true", stString, stLogical), -1);
  EXPECT_EQ(ConvertTo<int16_t>("1", stString, stLogical), -1);
  // Text that is not recognised as true gives false without an error, unlike text that is not a
  // number.
  EXPECT_EQ(ConvertTo<int16_t>("yes", stString, stLogical), 0);
  // Dates are day numbers in which 30/12/1899 is 693594, and text is read day first. Times are
  // milliseconds since midnight: 13:30 is 13.5 * 3600000 = 48600000.
  EXPECT_EQ(ConvertTo<int32_t>("30/12/1899", stString, stDate), 693594);
  EXPECT_EQ(ConvertTo<int32_t>("13:30", stString, stTime), 48600000);
  const auto dt = ConvertTo<TVelDateTimeValue>("1/1/2000 06:00:00", stString, stDateTime);
  EXPECT_EQ(dt.date, 693594 + 36526);
  EXPECT_EQ(dt.time, 21600000);
  // The terminating zero goes into the blob too, so two letters become three bytes.
  EXPECT_EQ(Convert("ab", stString, stBlob), std::string("ab\0", 3));

  const int32_t i = -7;
  EXPECT_EQ(Text(Convert(&i, stInteger, stString)), "-7");
  const uint32_t c = 4000000000u;
  EXPECT_EQ(Text(Convert(&c, stCardinal, stString)), "4000000000");
  const double d = 0.1;
  EXPECT_EQ(Text(Convert(&d, stDouble, stString)), "0.1");
  const float f = 0.1f;
  // The single is widened to a double before it is written, so the digits show the nearest single
  // to 0.1 and not 0.1 itself.
  EXPECT_EQ(Text(Convert(&f, stSingle, stString)), "0.100000001490116");
  const double money = 1234.5;
  EXPECT_EQ(Text(Convert(&money, stCurrency, stString)), "1234.5");
  const int16_t yes = -1;
  EXPECT_EQ(Text(Convert(&yes, stLogical, stString)), "True");
  // Four letters and the terminating zero at two bytes each, low byte first, make 10 bytes.
  EXPECT_EQ(Convert(&yes, stLogical, stWideString), std::string("T\0r\0u\0e\0\0\0", 10));
}

TEST(ConvertDataValueTest, IntegersTruncateToTargetWidth) {
  const int32_t i300 = 300, minus1 = -1;
  // Only the low byte is kept: 300 - 256 = 44. Narrowing an integer raises no error.
  EXPECT_EQ(ConvertTo<uint8_t>(&i300, stInteger, stByte), 44);
  EXPECT_EQ(ConvertTo<uint32_t>(&minus1, stInteger, stCardinal), 4294967295u);
  EXPECT_EQ(ConvertTo<int64_t>(&minus1, stInteger, stLargeInt), -1);
  const uint32_t big = 4294967295u;
  EXPECT_EQ(ConvertTo<int64_t>(&big, stCardinal, stLargeInt), 4294967295);  // zero-extended
  const int8_t s = -2;
  EXPECT_EQ(ConvertTo<uint16_t>(&s, stShortInt, stWord), 65534);  // sign-extended
  const double d = -2.9;
  EXPECT_EQ(ConvertTo<int32_t>(&d, stDouble, stInteger), -2);  // toward zero
  const double money = 7.9999;
  // Currency to integer drops the fraction as well, so 7.9999 gives 7 and not 8.
  EXPECT_EQ(ConvertTo<int32_t>(&money, stCurrency, stInteger), 7);
}

TEST(ConvertDataValueTest, DatesAndTimes) {
  const double d = 2.75;
  // The whole part becomes the stored day number as it is, without adding 693594. The fraction is
  // a part of a day: 0.75 * 86400000 = 64800000 ms.
  const auto dt = ConvertTo<TVelDateTimeValue>(&d, stDouble, stDateTime);
  EXPECT_EQ(dt.date, 2);
  EXPECT_EQ(dt.time, 64800000);
  EXPECT_EQ(ConvertTo<double>(&dt, stDateTime, stDouble), 2.75);

  // EmptyDateValue marks a missing date. It converts to empty text and to false, whereas a real
  // day number gives true.
  const int32_t empty = EmptyDateValue;
  EXPECT_EQ(Text(Convert(&empty, stDate, stString)), "");
  EXPECT_EQ(ConvertTo<int16_t>(&empty, stDate, stLogical), 0);
  const int32_t day = 693594 + 45000;
  EXPECT_EQ(Text(Convert(&day, stDate, stString)), "15/03/2023");
  EXPECT_EQ(ConvertTo<int16_t>(&day, stDate, stLogical), -1);

  // A time of 0 counts as no time and gives empty text. For the same reason a date-time at
  // midnight is written below as its date alone.
  const int32_t midnight = 0;
  EXPECT_EQ(Text(Convert(&midnight, stTime, stString)), "");
  const int32_t t = 45296000;  // 12:34:56
  EXPECT_EQ(Text(Convert(&t, stTime, stString)), "12:34:56");
  const auto from_time = ConvertTo<TVelDateTimeValue>(&t, stTime, stDateTime);
  EXPECT_EQ(from_time.date, EmptyDateValue);
  EXPECT_EQ(from_time.time, t);
  // A date-time without a date reads as its time, not as an error.
  EXPECT_EQ(Text(Convert(&from_time, stDateTime, stString)), "12:34:56");
  // The missing date adds nothing to the number, so what remains is the time as a fraction of a
  // day.
  EXPECT_EQ(ConvertTo<double>(&from_time, stDateTime, stDouble), t / 86400000.0);

  const TVelDateTimeValue nothing{EmptyDateValue, 0};
  EXPECT_EQ(Text(Convert(&nothing, stDateTime, stString)), "");
  EXPECT_EQ(ConvertTo<int16_t>(&nothing, stDateTime, stLogical), 0);
  const TVelDateTimeValue both{day, t};
  EXPECT_EQ(Text(Convert(&both, stDateTime, stString)), "15/03/2023 12:34:56");
  const TVelDateTimeValue date_only{day, 0};
  EXPECT_EQ(Text(Convert(&date_only, stDateTime, stString)), "15/03/2023");
  EXPECT_EQ(ConvertTo<int32_t>(&both, stDateTime, stTime), t);
  EXPECT_EQ(ConvertTo<int32_t>(&both, stDateTime, stDate), day);
  // Currency from a date-time is rounded to four decimals.
  const TVelDateTimeValue third{0, 28800000};
  // 28800000 of 86400000 ms is a third of a day, cut to 0.3333 by the rounding.
  EXPECT_EQ(ConvertTo<double>(&third, stDateTime, stCurrency), 0.3333);

  // A double converted to a time is taken as milliseconds with the fraction dropped, not as a
  // fraction of a day as for a date-time.
  const double frac = 3.9999999999;
  EXPECT_EQ(ConvertTo<int32_t>(&frac, stDouble, stTime), 3);
  const int32_t days = 86400005;
  // A number of a day or more is reduced to what is left after whole days: 86400005 - 86400000 =
  // 5.
  EXPECT_EQ(ConvertTo<int32_t>(&days, stDate, stTime), 5);
}

TEST(ConvertDataValueTest, WideTextThroughCp874) {
  const char thai[] = "\xA1\xD2\xC3";  // ก า ร
  // Each Thai byte becomes one UTF-16 unit, low byte first: A1 turns into 0E01, stored as 01 0E.
  // With the terminating zero that makes 8 bytes. The length is passed because the text contains
  // zero bytes.
  EXPECT_EQ(Convert(thai, stString, stWideString), std::string("\x01\x0e\x32\x0e\x23\x0e\0\0", 8));
  const char16_t wide[] = u"\u0e01\u0e32\u0e23";
  EXPECT_EQ(Text(Convert(wide, stWideString, stString)), thai);
  const char16_t number[] = u"125";
  EXPECT_EQ(ConvertTo<int32_t>(number, stWideChar, stInteger), 125);
  // The literal is split because a digit straight after \0 would be read as part of the same octal
  // escape, so "\0" followed by 2 would become one character.
  EXPECT_EQ(Convert(number, stWideString, stBlob), std::string("1\0"
                                                               "2\0"
                                                               "5\0\0\0",
                                                               8));
}

TEST(ConvertDataValueTest, MemoIsReadByItsRealSize) {
  // No terminating zero inside the value; the bytes after it must never be read.
  const char buffer[] = {'a', 'b', 'c', 'X', 'Y', 'Z', 0};
  // The size given leaves out a terminating zero, and the conversion to text adds one: 3 bytes in,
  // 4 bytes out.
  EXPECT_EQ(Convert(buffer, stMemo, stString, 3), std::string("abc\0", 4));
  EXPECT_EQ(Convert(buffer, stMemo, stChar, 3), std::string("abc\0", 4));
  const char digits[] = {'4', '2', '7', 0};
  EXPECT_EQ(ConvertTo<int32_t>(digits, stMemo, stInteger, 2), 42);
  // Without a size the memo is read up to its zero.
  EXPECT_EQ(ConvertTo<int32_t>(digits, stMemo, stInteger, -1), 427);
}

TEST(ConvertDataValueTest, FailingConversionsRaise30051) {
  struct Case {
    const char* what;
    std::function<void()> f;
  };
  const double nan = NAN, huge = 1e20, big_date = 1e12;
  const int64_t big = 9000000000;
  const char16_t unmappable[] = u"\u4e00";
  // Each value is malformed or does not fit. 3000000000 would fit an unsigned 32-bit number, but
  // the text is parsed as a signed one; 1E20 is beyond the currency range; 9E9 does not fit a
  // 32-bit day number; U+4E00 has no character in code page 874. This differs from narrowing one
  // integer to another, where 300 to BYTE quietly gives 44.
  const Case cases[] = {
      {"abc to INTEGER", [] { Convert("abc", stString, stInteger); }},
      {"empty text to INTEGER", [] { Convert("", stString, stInteger); }},
      {"3000000000 to CARDINAL (32-bit parse)",
       [] { Convert("3000000000", stString, stCardinal); }},
      {"1,5 to DOUBLE", [] { Convert("1,5", stString, stDouble); }},
      {"31/02/2024 to DATE", [] { Convert("31/02/2024", stString, stDate); }},
      {"25:00 to TIME", [] { Convert("25:00", stString, stTime); }},
      {"abc to CURRENCY", [] { Convert("abc", stString, stCurrency); }},
      {"1E20 to CURRENCY", [] { Convert("1E20", stString, stCurrency); }},
      {"DOUBLE 1E20 to CURRENCY", [&] { Convert(&huge, stDouble, stCurrency); }},
      {"NAN to INTEGER", [&] { Convert(&nan, stDouble, stInteger); }},
      {"1E12 to DATE", [&] { Convert(&big_date, stDouble, stDate); }},
      {"LARGEINT 9E9 to DATE", [&] { Convert(&big, stLargeInt, stDate); }},
      {"1E300 to SINGLE", [] { Convert("1E300", stString, stSingle); }},
      {"unmappable wide text to STRING", [&] { Convert(unmappable, stWideString, stString); }},
  };
  for (const auto& c : cases) EXPECT_EQ(NativeErrorOf(c.f), 30051) << c.what;
  EXPECT_EQ(MessageOf([] { Convert("abc", stString, stInteger); }),
            "Cannot cast from 'STRING' to 'INTEGER' - Native error: 30051");
}

// The memory manager refusing the result's block is not a cast failure: its own error (past
// the limit) reaches the caller, and the caller's limit stays the one it set.
TEST(ConvertDataValueTest, MemoryErrorsPassThroughAsRaised) {
  TVelMemoryManager& mm = MemoryManager();
  const int32_t limit = mm.Limit();
  // Leaves room for 8 more bytes, so the 201 bytes of the result are refused while the limit
  // itself stays above what is already in use.
  mm.SetLimit(static_cast<int32_t>(mm.Allocated()) + 8);
  const std::string text(200, 'x');
  const int code = NativeErrorOf([&] { Convert(text.c_str(), stString, stString); });
  // The limit is restored before the checks, because the manager is shared with the other tests
  // and with the conversion two lines below.
  mm.SetLimit(limit);
  EXPECT_EQ(code, 30004);
  EXPECT_EQ(NativeErrorOf([] { Convert("abc", stString, stInteger); }), 30051);
}

// Every pair of storage types: the cells without a conversion raise 30052, the others never
// do (they convert or, for a value that does not fit, raise 30051).
TEST(ConvertDataValueTest, MatrixCellsWithoutConversionRaise30052) {
  // The order of these tests matters. Targets without a conversion from anywhere go first, then
  // sources without one. Types 1 to 4 and 19 must return true before target 18 is turned down: 1
  // to 18 converts, 5 to 18 does not.
  auto has_conversion = [](int s, int t) {
    if (t == 19 || t == 20 || t == 23 || t == 24) return false;
    if (s == 18 || s == 20 || s == 23 || s == 24) return false;
    if (s <= 4 || s == 19) return true;
    if (t == 18) return false;
    if (s == 21) return !(t >= 15 && t <= 17) && t != 22;
    if (s == 22) return !(t >= 15 && t <= 17);
    return true;
  };
  alignas(8) unsigned char sample[32];
  for (int s = 1; s <= 24; ++s) {
    std::memset(sample, 0, sizeof sample);
    // The two bytes are the digit 1 and a zero, and the rest of the buffer is zero too. They read
    // as "1" in narrow and in wide text, and as 49 in an integer of any width.
    std::memcpy(sample, "1", 2);  // text "1"; an integer, float or date of small value
    // Read as a double those bytes would be a value next to zero, so a real 1 is stored for these
    // two types.
    if (s == stDouble || s == stCurrency) {
      const double one = 1;
      std::memcpy(sample, &one, 8);
    }
    for (int t = 1; t <= 24; ++t) {
      // A memo gets the size 1, the others -1. A pair with a conversion may still raise 30051 for
      // this sample, so the check below asks just that the code is not 30052.
      const int code = NativeErrorOf([&] { Convert(sample, s, t, s == stMemo ? 1 : -1); });
      if (has_conversion(s, t))
        EXPECT_NE(code, 30052) << s << " to " << t;
      else
        EXPECT_EQ(code, 30052) << s << " to " << t;
    }
  }
  EXPECT_EQ(NativeErrorOf([] {
              const int16_t yes = -1;
              Convert(&yes, stLogical, stCurrency);
            }),
            30052);
  EXPECT_VEL_ERROR(30052, Convert("x", stBlob, stString));
}

// ---------------------------------------------------------------------------------------
// CompareDataValues

uint8_t Cmp(const void* a, int at, const void* b, int bt, bool ignore_case = false,
            int32_t limit = -1) {
  // Both null flags are false, so a null pointer passed here counts as an error and not as a NULL
  // value. A limit of -1 compares the texts in full.
  return CompareDataValues(a, at, false, b, bt, false, kUserDefaultLocale, ignore_case, limit);
}

TEST(CompareDataValuesTest, Nulls) {
  const int32_t one = 1;
  EXPECT_EQ(CompareDataValues(nullptr, 7, true, nullptr, 7, true, 1024, false, -1), crBothNull);
  // The plain comparison tells which side is NULL, and the integer form below turns that into an
  // order: NULL comes before a value, and two NULLs are equal.
  EXPECT_EQ(CompareDataValues(nullptr, 7, true, &one, 7, false, 1024, false, -1), crFirstNull);
  EXPECT_EQ(CompareDataValues(&one, 7, false, nullptr, 7, true, 1024, false, -1), crSecondNull);
  EXPECT_EQ(CompareDataValuesAsInt(nullptr, 7, true, &one, 7, false, 1024, false, -1), -1);
  EXPECT_EQ(CompareDataValuesAsInt(&one, 7, false, nullptr, 7, true, 1024, false, -1), 1);
  EXPECT_EQ(CompareDataValuesAsInt(nullptr, 7, true, nullptr, 7, true, 1024, false, -1), 0);
}

TEST(CompareDataValuesTest, Text) {
  // With a limit of 2 just "ab" and "AB" are compared, which are equal when case is ignored. In
  // full, c against D decides.
  EXPECT_EQ(Cmp("abc", stString, "ABD", stString, true, 2), crEqual);
  EXPECT_EQ(Cmp("abc", stString, "ABD", stString, true, -1), crLess);
  // The collation puts each lower-case letter just before its capital.
  EXPECT_EQ(Cmp("abc", stString, "ABD", stString, false, 2), crLess);
  EXPECT_EQ(Cmp("b", stString, "A", stString), crGreater);
  EXPECT_EQ(Cmp("ab", stString, "abc", stString), crLess);
  // Thai: a leading vowel sorts after the consonant that follows it (เก after กา).
  EXPECT_EQ(Cmp("\xE0\xA1", stString, "\xA1\xD2", stString), crGreater);
  const char16_t a[] = u"abc", b[] = u"ABD";
  EXPECT_EQ(Cmp(a, stWideString, b, stWideString, true, 2), crEqual);
  // Wide and narrow text can be compared with each other; c against d decides here.
  EXPECT_EQ(Cmp(a, stWideString, "abd", stString), crLess);
}

TEST(CompareDataValuesTest, NumbersDatesAndLogicals) {
  const int8_t minus = -1;
  const uint8_t b255 = 255;
  EXPECT_EQ(Cmp(&minus, stShortInt, &b255, stByte), crLess);  // both become SMALLINT
  const uint32_t big = 4000000000u, small = 1;
  // Read as signed numbers the first would be negative and the result would be crLess.
  EXPECT_EQ(Cmp(&big, stCardinal, &small, stCardinal), crGreater);  // unsigned
  const double nan = NAN, one = 1;
  // NaN is neither less nor greater than 1, and that counts as equal here.
  EXPECT_EQ(Cmp(&nan, stDouble, &one, stDouble), crEqual);
  const int32_t i = 2;
  EXPECT_EQ(Cmp(&i, stInteger, &one, stDouble), crGreater);
  const TVelDateTimeValue x{10, 500}, y{10, 400}, z{9, 900};
  // The date decides first and the time just breaks ties: day 10 at 500 is after day 10 at 400,
  // but day 9 at 900 is before both.
  EXPECT_EQ(Cmp(&x, stDateTime, &y, stDateTime), crGreater);
  EXPECT_EQ(Cmp(&z, stDateTime, &y, stDateTime), crLess);
  const int16_t t1 = -1, t2 = 5, f = 0;
  // Logicals are compared by truth and not by number, so -1 and 5 are equal, and false comes
  // before true.
  EXPECT_EQ(Cmp(&t1, stLogical, &t2, stLogical), crEqual);
  EXPECT_EQ(Cmp(&f, stLogical, &t2, stLogical), crLess);
  // Text against a date is read as a date.
  const int32_t day = 693594 + 45000;
  EXPECT_EQ(Cmp("15/03/2023", stString, &day, stDate), crEqual);
  EXPECT_EQ(Cmp(&day, stDate, "16/03/2023", stString), crLess);
}

TEST(CompareDataValuesTest, MemoByRealSize) {
  const char a[] = {'a', 'b', 'c', 'X'}, b[] = {'a', 'b', 'c', 'Y'};
  // The last two arguments are the real sizes of the operands. With 3 and 3 the differing fourth
  // bytes, X and Y, stay out of the comparison; -1 below has "abd" read up to its zero.
  EXPECT_EQ(CompareDataValues(a, stMemo, false, b, stMemo, false, 1024, false, -1, 3, 3), crEqual);
  EXPECT_EQ(CompareDataValues(a, stMemo, false, "abd", stString, false, 1024, false, -1, 3, -1),
            crLess);
}

TEST(CompareDataValuesTest, Errors) {
  const int32_t i = 1;
  // Two types without a common type give 30044, while a blob or bytes value against its own type
  // gives 30047.
  EXPECT_VEL_ERROR(30044, Cmp(&i, stInteger, "x", stBlob));
  EXPECT_VEL_ERROR(30044, Cmp(&i, stLogical, &i, stDate));
  EXPECT_VEL_ERROR(30140, Cmp(nullptr, stInteger, &i, stInteger));
  EXPECT_VEL_ERROR(30047, Cmp("x", stBlob, "x", stBlob));
  EXPECT_VEL_ERROR(30047, Cmp("x", stBytes, "x", stBytes));
  // Text and a date do have a common type for comparing, the date, so this gets as far as
  // converting "abc" and fails there with the cast error.
  EXPECT_VEL_ERROR(30051, Cmp("abc", stString, &i, stDate));
  EXPECT_EQ(MessageOf([&] { Cmp(&i, stInteger, "x", stBlob); }),
            "Cannot compare Incompatible DataTypes: 'INTEGER' and 'BLOB' - Native error: 30044");
}

TEST(CompareDataValuesTest, FixedSizeValuesNeverTakeMemory) {
  const int32_t i = 2;
  const double d = 2.5;
  const TVelDateTimeValue dt{700000, 5};
  const int32_t day = 700000;
  // The counter belongs to the shared manager, so its value before the loop is what counts. The
  // first two comparisons mix types and need a conversion, which must manage without a GetMem
  // call.
  const int before = MemoryManager().GetMemCalls();
  for (int n = 0; n < 100; ++n) {
    Cmp(&i, stInteger, &d, stDouble);
    Cmp(&day, stDate, &dt, stDateTime);
    Cmp(&i, stInteger, &i, stInteger);
  }
  EXPECT_EQ(MemoryManager().GetMemCalls(), before);
}

}  // namespace
}  // namespace vel
