/*
 * Checks the conversions and lookups that the engine's data types rest on: type numbers to names
 * and sizes, copied values, doubles to day and millisecond pairs, doubles to ten-byte floats, and
 * LIKE patterns. Expected results come from hand-worked tables, from round trips, or from a second
 * way of getting the answer, such as the chrono calendar, the processor's own 80-bit format or a
 * plain recursive matcher. The random tests use fixed seeds, so a failure comes back on the next
 * run. The tests share one piece of state, the memory manager: copied blocks go back to it, and a
 * changed limit must be restored.
 */
#include "engine/core/base/data_types.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstring>
#include <random>

#include "engine/core/base/memory_manager.h"
#include "engine/core/base/vel_exception.h"
#include "platform/text/date_text.h"
#include "tests/support/vel_test_util.h"

namespace vel {
namespace {

// ---------------------------------------------------------------------------------------
// Type table

TEST(TypeTableTest, FirstMatchDecides) {
  // One int pair serves two kinds of row. Name rows store the outcome of a string comparison, so
  // they want 1, while mapping rows store the type number itself.
  struct Case {
    const char* what;
    int got;
    int want;
  };
  // The FLOAT row stands at index 32 and the DOUBLE row at 35, so a search that stops at the first
  // hit names storage type 13 FLOAT. Reordering the table would change such answers.
  const Case cases[] = {
      {"storage 13 names FLOAT, not DOUBLE", StorageTypeToName(13) == "FLOAT", 1},
      {"SQL 21 names FLOAT", SQLTypeToName(21) == "FLOAT", 1},
      {"storage 2 names WIDECHAR", StorageTypeToName(2) == "WIDECHAR", 1},
      {"storage 0 is Unknown", StorageTypeToName(0) == "Unknown", 1},
      {"storage 25 is Unknown", StorageTypeToName(25) == "Unknown", 1},
      {"SQL 37 is Unknown", SQLTypeToName(37) == "Unknown", 1},
      {"SQL 36 names GUID", SQLTypeToName(36) == "GUID", 1},
      {"ftWideString is WIDECHAR", FieldTypeToSQLType(ftWideString), sqlWideChar},
      {"ftBCD is FLOAT", FieldTypeToSQLType(ftBCD), sqlFloat},
      {"ftWord is WORD", FieldTypeToSQLType(ftWord), sqlWord},
      {"ftAutoInc is AUTOINC", FieldTypeToSQLType(ftAutoInc), sqlAutoInc},
      {"ftGuid is GUID", FieldTypeToSQLType(ftGuid), sqlGuid},
      {"storage 7 is INTEGER", StorageTypeToSQLType(7), sqlInteger},
      {"storage 13 is FLOAT", StorageTypeToSQLType(13), sqlFloat},
      {"storage 17 is DATETIME", StorageTypeToSQLType(17), sqlDateTime},
      {"storage 18 is BLOB", StorageTypeToSQLType(18), sqlBlob},
      {"storage 0 has no SQL type", StorageTypeToSQLType(0), 0},
      {"AUTOINC is stored as INTEGER", SQLTypeToStorageType(sqlAutoInc), stInteger},
      {"TIMESTAMP is stored as DATETIME", SQLTypeToStorageType(sqlTimeStamp), stDateTime},
      {"GUID is stored as CHAR", SQLTypeToStorageType(sqlGuid), stChar},
      {"GRAPHIC is stored as BLOB", SQLTypeToStorageType(sqlGraphic), stBlob},
      {"SQL 0 has no storage type", SQLTypeToStorageType(0), 0},
      {"FLOAT publishes as ftFloat", SQLTypeToFieldType(sqlFloat), ftFloat},
      {"WIDEMEMO publishes as ftBlob", SQLTypeToFieldType(sqlWideMemo), ftBlob},
      {"AUTOINCLARGEINT publishes as ftLargeint", SQLTypeToFieldType(sqlAutoIncLargeInt),
       ftLargeint},
      {"SQL 40 has no field type", SQLTypeToFieldType(40), ftUnknown},
  };
  // A failed name row would print just 0 against 1, so the description is added to tell which row
  // it was.
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

// Positions are part of what is tested, because the lookups depend on which row comes first.
TEST(TypeTableTest, SixtyRowsInOrder) {
  // The pointer carries no length. Index 59 below is the last of the sixty rows, so a shorter
  // table would be read past its end.
  const TSQLFieldType* rows = SQLFieldTypes();
  EXPECT_STREQ(rows[0].name, "CHAR");
  EXPECT_STREQ(rows[32].name, "FLOAT");
  EXPECT_EQ(rows[33].field_type, ftBCD);
  EXPECT_STREQ(rows[35].name, "DOUBLE");
  EXPECT_STREQ(rows[59].name, "GUID");
  // Every storage type 1..24 and SQL type 1..36 has a row.
  for (int t = 1; t <= kMaxStorageType; ++t) EXPECT_NE(StorageTypeToName(t), "Unknown") << t;
  for (int t = 1; t <= kMaxSQLType; ++t) EXPECT_NE(SQLTypeToName(t), "Unknown") << t;
}

TEST(TypeTableTest, UnmappedFieldTypesRaise30289WithOrdinal) {
  const TFieldType unmapped[] = {ftUnknown,   ftCursor,    ftADT,       ftArray,
                                 ftReference, ftDataSet,   ftOraBlob,   ftOraClob,
                                 ftVariant,   ftInterface, ftIDispatch, ftFMTBcd};
  for (TFieldType ft : unmapped) {
    try {
      // The result is dropped on purpose: coming back from this call at all is the failure, and
      // the next line records it.
      FieldTypeToSQLType(ft);
      ADD_FAILURE() << "no error for " << static_cast<int>(ft);
    } catch (const EVelException& e) {
      EXPECT_EQ(e.NativeError(), 30289);
      // The quotes are part of the search, so an ordinal of 3 is not found by accident inside '30'
      // or in the error number at the end of the message.
      EXPECT_NE(e.Message().find("'" + std::to_string(static_cast<int>(ft)) + "'"),
                std::string::npos)
          << e.Message();
    }
  }
}

TEST(DataTypeSizeTest, SizesByType) {
  struct Case {
    int type;
    int32_t declared;
    int32_t size;
  };
  // Text sizes include the terminator: 10 declared characters take 10 + 1 = 11 bytes in type 1 and
  // (10 + 1) * 2 = 22 in type 2. Types 23 and 24 give back the declared length with nothing added,
  // 16 for 16 and 7 for 7.
  const Case cases[] = {{1, 10, 11}, {2, 10, 22}, {3, 0, 1},    {4, 10, 22}, {5, 0, 1},
                        {6, 0, 2},   {7, 0, 4},   {8, 0, 8},    {9, 0, 1},   {10, 0, 2},
                        {11, 0, 4},  {12, 0, 4},  {13, 0, 8},   {14, 0, 10}, {15, 0, 4},
                        {16, 0, 4},  {17, 0, 8},  {18, 0, 10},  {19, 0, 10}, {20, 0, 10},
                        {21, 0, 2},  {22, 0, 8},  {23, 16, 16}, {24, 7, 7}};
  for (const auto& c : cases) EXPECT_EQ(GetDataTypeSize(c.type, c.declared), c.size) << c.type;
  EXPECT_VEL_ERROR(30050, GetDataTypeSize(0, 0));
  EXPECT_VEL_ERROR(30050, GetDataTypeSize(25, 0));
  // INT32_MAX / 2 is 1073741823. One more for the terminator, times two bytes, is 2147483648,
  // which is one past the largest int32_t, so the size must raise instead of wrapping to a
  // negative number.
  EXPECT_THROW(GetDataTypeSize(stWideString, INT32_MAX / 2), EIntOverflow);
}

// ---------------------------------------------------------------------------------------
// CopyDataValue

TEST(CopyDataValueTest, CopiesTextWithTerminatorAndFixedValues) {
  // Both are left unset because the call fills them. The block it hands out belongs to the caller,
  // who gives it back through the memory manager.
  void* out;
  int32_t size;
  CopyDataValue(stString, "abc", out, size);
  EXPECT_EQ(size, 4);
  EXPECT_EQ(std::memcmp(out, "abc", 4), 0);
  MemoryManager().FreeAndNillMem(out);

  const char16_t wide[] = u"ab";
  CopyDataValue(stWideString, wide, out, size);
  // Two characters and the terminator at two bytes each make 6, so the size counts bytes and not
  // characters.
  EXPECT_EQ(size, 6);
  EXPECT_EQ(std::memcmp(out, wide, 6), 0);
  MemoryManager().FreeAndNillMem(out);

  const TVelDateTimeValue dt{700000, 123};
  CopyDataValue(stDateTime, &dt, out, size);
  EXPECT_EQ(size, 8);
  EXPECT_EQ(std::memcmp(out, &dt, 8), 0);
  MemoryManager().FreeAndNillMem(out);
}

TEST(CopyDataValueTest, FailedAllocationRaises30015InsteadOfNull) {
  // Starting from an address that is not null lets the check below prove that a failing call
  // clears the pointer. A caller that frees it afterwards then does not free a stray address.
  void* out = reinterpret_cast<void*>(1);
  int32_t size = 0;
  // The byte types have no size of their own: the block of 0 bytes cannot be taken.
  EXPECT_VEL_ERROR(30015, CopyDataValue(stBytes, "x", out, size));
  EXPECT_EQ(out, nullptr);

  const int32_t old_limit = MemoryManager().Limit();
  // Leaves room for two more bytes. The text needs 11 characters and a terminator, 12 bytes, so
  // the allocation must fail whatever earlier tests still hold.
  MemoryManager().SetLimit(static_cast<int32_t>(MemoryManager().Allocated() + 2));
  EXPECT_VEL_ERROR(30015, CopyDataValue(stString, "a long text", out, size));
  // The limit belongs to the shared memory manager, so leaving it this low would make later
  // allocations in the same process fail.
  MemoryManager().SetLimit(old_limit);
  EXPECT_EQ(out, nullptr);
}

// ---------------------------------------------------------------------------------------
// Dates and times

int32_t ChronoDateValue(std::chrono::year_month_day ymd) {
  // Day 1 is 1 January 0001 in the proleptic Gregorian calendar.
  using namespace std::chrono;
  // The difference of the two dates is 0 for 1 January 0001 itself, and the added 1 makes that day
  // number 1.
  return static_cast<int32_t>((sys_days(ymd) - sys_days(year(1) / January / 1)).count() + 1);
}

TEST(DateEncodingTest, DateValuesMatchProlepticGregorianCalendar) {
  using namespace std::chrono;
  // A double counts days from 30 December 1899, which is day 693594 here. The two scales therefore
  // differ by that constant: -693593 + 693594 = 1, the first day of year 1.
  EXPECT_EQ(ChronoDateValue(year(1899) / December / 30), 693594);
  EXPECT_EQ(DateTimeToDateValue(0.0), 693594);
  EXPECT_EQ(DateTimeToDateValue(-693593.0), 1);
  // Every day of years 1 to 9999.
  const sys_days first = year(1) / January / 1;
  const sys_days last = year(9999) / December / 31;
  // Mismatches are counted but just the first four are printed, since a wrong leap year rule would
  // otherwise report millions of days.
  int mismatches = 0;
  for (sys_days d = first; d <= last; d += days(1)) {
    const year_month_day ymd(d);
    const double dt =
        platform::text::EncodeDate(static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                                   static_cast<unsigned>(ymd.day()));
    const int32_t value = DateTimeToDateValue(dt);
    // Checks both directions at once. The day number must agree with the chrono calendar, and
    // converting it back must give the same double, which can be compared exactly because whole
    // days have no fraction to round.
    if (value != ChronoDateValue(ymd) || DateValueToDateTime(value) != dt) {
      if (++mismatches < 5)
        ADD_FAILURE() << static_cast<int>(ymd.year()) << "-" << static_cast<unsigned>(ymd.month())
                      << "-" << static_cast<unsigned>(ymd.day());
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(DateEncodingTest, TimeValues) {
  struct Case {
    double date_time;
    int32_t time;
  };
  // The time is the fraction times 86400000 milliseconds: 0.25 gives 21600000, six in the morning.
  // For -1.25 the fraction is taken as 0.25 and not as -0.25, so the result is the same.
  const Case cases[] = {
      {0.5, 43200000},           {0.25, 21600000},
      {1.75, 64800000},          {-1.25, 21600000},  // before 1899 the fraction counts forward
      {0.9999999999999, 0},                          // rounds up to midnight
      {1.0 / 86400000 * 1.5, 2},                     // 1.5 ms rounds half to even
      {1.0 / 86400000 * 2.5, 2},
  };
  for (const auto& c : cases) EXPECT_EQ(DateTimeToTimeValue(c.date_time), c.time) << c.date_time;
  // A full day of milliseconds wraps to 0.0 and does not become 1.0, so a time never adds a day to
  // the date it is joined with.
  EXPECT_EQ(TimeValueToDateTime(86400000), 0.0);
  EXPECT_EQ(TimeValueToDateTime(43200000), 0.5);
}

TEST(DateEncodingTest, RoundingToMidnightCarriesIntoNextDay) {
  // The fraction comes to 86399999.99999 milliseconds, which rounds to 86400000. That is no valid
  // time of day, so the time becomes 0 and the date moves from day 10 to day 11. Without the carry
  // the value would jump back almost a whole day.
  const TVelDateTimeValue v = DateTimeToDateTimeValue(10.9999999999999);
  EXPECT_EQ(v.date, 693594 + 11);
  EXPECT_EQ(v.time, 0);
  // Before 1899 the next day is still the later one.
  const TVelDateTimeValue w = DateTimeToDateTimeValue(-1.9999999999999);
  // The whole part is -1, day 693593, and the carry adds one to it. Moving away from zero instead
  // would give 693592.
  EXPECT_EQ(w.date, 693594);
  EXPECT_EQ(w.time, 0);
}

TEST(DateEncodingTest, DateTimeValuesRoundTrip) {
  // The fractions are sums of powers of two that come to whole milliseconds, such as 0.125 for
  // 10800000, so no rounding hides a wrong split. The last value is noon on 31 December 9999.
  const double values[] = {0.0, 0.5, 2.75, 45000.125, -1.25, -36522.75, 2958465.5};
  for (double v : values) {
    const TVelDateTimeValue dt = DateTimeToDateTimeValue(v);
    EXPECT_DOUBLE_EQ(DateTimeValueToDateTime(dt), v) << v;
  }
  const TVelDateTimeValue d = DateTimeToDateTimeValue(-1.25);
  EXPECT_EQ(d.date, 693593);
  EXPECT_EQ(d.time, 21600000);
}

TEST(DateEncodingTest, OverflowRaisesIntegerOverflow) {
  EXPECT_THROW(DateValueToDateTime(EmptyDateValue), EIntOverflow);
  EXPECT_THROW(DateTimeValueToDateTime(TVelDateTimeValue{EmptyDateValue, 5}), EIntOverflow);
  EXPECT_THROW(DateTimeToDateValue(3e9), EIntOverflow);
  // This number fits an int32_t by itself, unlike 3e9 above. It overflows when 693594 is added, so
  // the sum needs its own check.
  EXPECT_THROW(DateTimeToDateValue(static_cast<double>(INT32_MAX)), EIntOverflow);
  // NaN has no whole part to be out of range, so it raises a different exception from the
  // overflows.
  EXPECT_THROW(DateTimeToDateValue(NAN), EInvalidOp);
}

// ---------------------------------------------------------------------------------------
// Extended floats

TEST(ExtendedTest, KnownEncodings) {
  struct Case {
    double value;
    uint64_t mantissa;
    uint16_t sign_exponent;
  };
  // The exponent is biased by 16383 (0x3FFF) and the leading 1 of the mantissa is stored. So 3.0,
  // which is 1.5 * 2, has mantissa 0xC000000000000000 and exponent 0x4000, and the sign of -2.0
  // turns 0x4000 into 0xC000. The smallest denormal, 2 to the power -1074, becomes a normal number
  // here: 16383 - 1074 = 15309, or 0x3BCD.
  const Case cases[] = {
      {1.0, 0x8000000000000000ull, 0x3FFF},
      {-2.0, 0x8000000000000000ull, 0xC000},
      {0.0, 0, 0},
      {3.0, 0xC000000000000000ull, 0x4000},
      {INFINITY, 0x8000000000000000ull, 0x7FFF},
      {DBL_MIN, 0x8000000000000000ull, 0x3C01},
      {4.9406564584124654e-324, 0x8000000000000000ull, 0x3BCD},  // smallest denormal
  };
  for (const auto& c : cases) {
    unsigned char bytes[10];
    DoubleToExtended(c.value, bytes);
    uint64_t m;
    std::memcpy(&m, bytes, 8);
    EXPECT_EQ(m, c.mantissa) << c.value;
    // The sign and exponent follow the mantissa with the low byte first.
    EXPECT_EQ(bytes[8] | (bytes[9] << 8), c.sign_exponent) << c.value;
    EXPECT_EQ(ExtendedToDouble(bytes), c.value);
  }
}

TEST(ExtendedTest, RoundsToNearestEvenAndSaturates) {
  // Builds a value from its raw parts, since most of the bit patterns below cannot come from a
  // double. A double keeps 53 of the 64 mantissa bits, so the low 11 are rounded away: one step of
  // the result is 0x800 and a tie is 0x400. 0xC00 is one and a half steps, which goes to the even
  // two.
  auto make = [](uint64_t m, uint16_t se) {
    TVelExtended e;
    std::memcpy(e.bytes, &m, 8);
    e.bytes[8] = static_cast<uint8_t>(se);
    e.bytes[9] = static_cast<uint8_t>(se >> 8);
    return e;
  };
  // 1 + 2^-53 exactly between 1 and the next double: ties to even (1).
  EXPECT_EQ(ExtendedToDouble(make(0x8000000000000400ull, 0x3FFF).bytes), 1.0);
  // 1 + 3 × 2^-53: ties to even upward.
  EXPECT_EQ(ExtendedToDouble(make(0x8000000000000C00ull, 0x3FFF).bytes), 1.0 + 2 * DBL_EPSILON);
  // Just above the tie rounds up.
  EXPECT_EQ(ExtendedToDouble(make(0x8000000000000401ull, 0x3FFF).bytes), 1.0 + DBL_EPSILON);
  // Beyond the double range.
  EXPECT_EQ(ExtendedToDouble(make(0x8000000000000000ull, 0x7FFE).bytes), INFINITY);
  EXPECT_EQ(ExtendedToDouble(make(0x8000000000000000ull, 0xFFFE).bytes), -INFINITY);
  // Far below: zero.
  EXPECT_EQ(ExtendedToDouble(make(0x8000000000000000ull, 0x0001).bytes), 0.0);
  // With the exponent all ones, just the leading mantissa bit means infinity. The further bit set
  // here makes it a NaN.
  EXPECT_TRUE(std::isnan(ExtendedToDouble(make(0xC000000000000000ull, 0x7FFF).bytes)));
}

TEST(ExtendedTest, DoublesRoundTripExactly) {
  std::mt19937_64 rng(42);
  for (int i = 0; i < 100000; ++i) {
    const uint64_t bits = rng();
    double d;
    std::memcpy(&d, &bits, 8);
    // The comparison below is by bits, and for a NaN it would demand the same payload back as
    // well.
    if (std::isnan(d)) continue;
    unsigned char bytes[10];
    DoubleToExtended(d, bytes);
    const double back = ExtendedToDouble(bytes);
    // Comparing bytes tells -0.0 from 0.0, which == would treat as equal.
    ASSERT_EQ(std::memcmp(&back, &d, 8), 0) << d;
  }
}

#if defined(__x86_64__) && LDBL_MANT_DIG == 64
// On x86-64 the hardware's own 80-bit format is an independent reference.
TEST(ExtendedTest, AgreesWithX87Narrowing) {
  std::mt19937_64 rng(7);
  for (int i = 0; i < 200000; ++i) {
    // A long double takes 16 bytes here but its value fills just 10. The rest stays zero so that
    // the copy into it reads set bytes.
    unsigned char bytes[16] = {};
    uint64_t m = rng();
    // The low 16 bits become the sign and exponent, and bit 16 picks about half of the samples for
    // the narrower band, exponents 0x3B00 to 0x42FF. A plain random exponent falls inside a
    // double's range about once in 16, so denormals and their rounding would hardly be tried.
    const uint64_t r = rng();
    uint16_t se = static_cast<uint16_t>(r);
    // Bias exponents toward the interesting band around double's range.
    if (r & 0x10000) se = static_cast<uint16_t>((se & 0x8000) | (0x3C00 + (se & 0x7FF) - 0x100));
    const int e = se & 0x7FFF;
    if (e != 0) m |= uint64_t{1} << 63;  // no unnormals: the hardware rejects them
    // Exponent zero stands for zero and the denormals, whose leading mantissa bit is clear.
    if (e == 0) m &= ~(uint64_t{1} << 63);
    std::memcpy(bytes, &m, 8);
    bytes[8] = static_cast<uint8_t>(se);
    bytes[9] = static_cast<uint8_t>(se >> 8);
    long double ld;
    std::memcpy(&ld, bytes, sizeof ld);
    // This cast lets the processor do the rounding, giving an answer that shares no code with
    // ExtendedToDouble.
    const double want = static_cast<double>(ld);
    const double got = ExtendedToDouble(bytes);
    if (std::isnan(want)) {
      ASSERT_TRUE(std::isnan(got));
    } else {
      ASSERT_EQ(std::memcmp(&got, &want, 8), 0) << std::hex << m << " " << se;
    }
  }
}
#endif

// ---------------------------------------------------------------------------------------
// LIKE

TEST(MatchLikeTest, Cases) {
  struct Case {
    const char* text;
    const char* pattern;
    bool ignore_case;
    bool match;
  };
  // A "%" that ends the pattern matches even nothing, but one with more pattern behind it needs a
  // character left in the text. So "a%%" fails on "a", where the text is used up with "%%" still
  // to go, and matches "ab", where the first "%" takes nothing and the second takes the b.
  const Case cases[] = {
      {"abc", "a_c", false, true},
      {"abc", "a%", false, true},
      {"", "%", false, true},
      {"", "%%", false, false},
      {"", "", false, true},
      {"ab", "a", false, false},
      {"a", "a%%", false, false},  // kept on purpose
      {"ab", "a%%", false, true},
      {"ABC", "abc", true, true},
      {"ABC", "abc", false, false},
      {"abc", "%c", false, true},
      {"abc", "%b", false, false},
      {"abcbd", "a%b%d", false, true},
      {"aXbYc", "a_b_c", false, true},
      {"abc", "abcd", false, false},
      {"ab%c", "ab%c", false, true},           // "%" is always a wildcard
      {"\xA1\xB2\xC3", "\xA1%", false, true},  // CP874 Thai bytes
      {"\xA1\xB2\xC3", "\xA1%\xC4", false, false},
      {"Thai \xA1", "thai _", true, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MatchLike(c.text, c.pattern, c.ignore_case), c.match)
        << "'" << c.text << "' LIKE '" << c.pattern << "'";
}

TEST(MatchLikeTest, WideForm) {
  EXPECT_TRUE(MatchLikeWide(u"\u0e01\u0e32\u0e23", u"\u0e01%", false));
  EXPECT_TRUE(MatchLikeWide(u"ABC", u"a_c", true));
  EXPECT_FALSE(MatchLikeWide(u"a", u"a%%", false));
  // The underscore stands for one 16-bit unit, so it takes the whole Chinese character and not one
  // of its bytes.
  EXPECT_TRUE(MatchLikeWide(std::u16string_view(u"x\u4e00y"), u"x_y", false));
}

// The matching rules written out literally, as a recursive reference.
bool ReferenceLike(const std::string& t, size_t i, const std::string& p, size_t j) {
  // Must come before the test for the end of the text, or a closing "%" would not match an empty
  // rest.
  if (p.compare(j, std::string::npos, "%") == 0) return true;
  if (i == t.size()) return j == p.size();
  if (j < p.size() && p[j] == '%') {
    // k stops short of the end of the text: the pattern after this "%" has to start on a character
    // that is there. Letting k reach the end would make "%%" match an empty text.
    for (size_t k = i; k < t.size(); ++k)
      if (ReferenceLike(t, k, p, j + 1)) return true;
    return false;
  }
  if (j < p.size() && p[j] == '_') return ReferenceLike(t, i + 1, p, j + 1);
  if (j == p.size() || t[i] != p[j]) return false;
  return ReferenceLike(t, i + 1, p, j + 1);
}

TEST(MatchLikeTest, AgreesWithRecursiveRulesOnRandomInputs) {
  std::mt19937 rng(1);
  const char text_chars[] = "ab";
  const char pattern_chars[] = "ab%_";
  // Two letters and lengths of 0 to 6 make real matches common and repeat the same pairs of
  // letters around wildcards. They also keep the recursive reference, whose work grows quickly
  // with each "%", cheap enough for 50000 rounds.
  for (int n = 0; n < 50000; ++n) {
    std::string t, p;
    const int tl = rng() % 7, pl = rng() % 7;
    for (int i = 0; i < tl; ++i) t += text_chars[rng() % 2];
    for (int i = 0; i < pl; ++i) p += pattern_chars[rng() % 4];
    ASSERT_EQ(MatchLike(t, p, false), ReferenceLike(t, 0, p, 0)) << "'" << t << "' '" << p << "'";
  }
}

TEST(MatchLikeTest, ManyWildcardsStayFast) {
  // Patterns that make a naive backtracking matcher explode finish at once here.
  const std::string text(5000, 'a');
  // There is no b in the text, so a matcher that goes back to every earlier "%" would try a huge
  // number of ways to share out the letters before giving up. No time is measured; such a matcher
  // would show as a test that does not end.
  EXPECT_FALSE(MatchLike(text, "%a%a%a%a%a%a%a%a%a%a%b", false));
}

TEST(PredicatesTest, Sets) {
  // Runs from 0 to 40, past both ends of the SQL types 1 to 36, so numbers that name no type are
  // shown to belong to none of the sets.
  for (int t = 0; t <= 40; ++t) {
    EXPECT_EQ(IsComparableSQLType(t), (t >= 1 && t <= 28) || (t >= 33 && t <= 35)) << t;
    EXPECT_EQ(IsStringOrBytesSQLType(t), (t >= 1 && t <= 4) || t == 36 || t == 29 || t == 30);
    EXPECT_EQ(IsNumericDataType(t), (t >= 5 && t <= 14) || t == 22) << t;
  }
}

}  // namespace
}  // namespace vel
