/*
 * Checks conversion between text and numbers: 32-bit and 64-bit integers, floats, and currency
 * amounts kept to four decimals. The Try functions answer a bad text with false, the plain ones
 * throw ConvertError. Outer blanks are accepted, but other characters around a number are not, and
 * the process locale must not change the result.
 */
#include "platform/text/number_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>

namespace platform::text {
namespace {

TEST(NumberTextTest, Integers) {
  struct Case {
    const char* text;
    bool ok32;
    int32_t v32;
    bool ok64;
    int64_t v64;
  };
  // 2147483648 is one past INT32_MAX and fits only 64 bits, so each width has its own flag;
  // 9223372036854775808 is one past INT64_MAX and fails both.
  const Case cases[] = {
      {"0", true, 0, true, 0},
      {"  -42 ", true, -42, true, -42},
      {"+7", true, 7, true, 7},
      {"2147483647", true, INT32_MAX, true, INT32_MAX},
      {"-2147483648", true, INT32_MIN, true, INT32_MIN},
      {"2147483648", false, 0, true, 2147483648},
      {"-9223372036854775808", false, 0, true, INT64_MIN},
      {"9223372036854775808", false, 0, false, 0},
      {"", false, 0, false, 0},
      {"-", false, 0, false, 0},
      {"1 2", false, 0, false, 0},
      {"12a", false, 0, false, 0},
      {"1.0", false, 0, false, 0},
      {"0x10", false, 0, false, 0},
  };
  for (const auto& c : cases) {
    int32_t v32 = 0;
    int64_t v64 = 0;
    EXPECT_EQ(TryStrToInt(c.text, &v32), c.ok32) << c.text;
    if (c.ok32) {
      EXPECT_EQ(v32, c.v32) << c.text;
    }
    EXPECT_EQ(TryStrToInt64(c.text, &v64), c.ok64) << c.text;
    if (c.ok64) {
      EXPECT_EQ(v64, c.v64) << c.text;
    }
  }
  EXPECT_THROW(StrToInt("abc"), ConvertError);
  // INT64_MIN has no positive counterpart, so a formatter that negated it first would overflow.
  EXPECT_EQ(IntToStr(INT64_MIN), "-9223372036854775808");
  EXPECT_EQ(UIntToStr(UINT64_MAX), "18446744073709551615");
}

TEST(NumberTextTest, FloatsParse) {
  struct Case {
    const char* text;
    bool ok;
    double value;
  };
  // Too small and too large differ: 1e-400 becomes 0, but 1e400 is refused instead of turning into
  // infinity.
  const Case cases[] = {
      {"12.5", true, 12.5},  {" -0.25 ", true, -0.25}, {".5", true, 0.5},     {"5.", true, 5.0},
      {"1e3", true, 1000.0}, {"1.5E-2", true, 0.015},  {"1E+2", true, 100.0}, {"0.1", true, 0.1},
      {"1e-400", true, 0.0}, {"1e400", false, 0},      {"1,5", false, 0},     {"", false, 0},
      {".", false, 0},       {"1e", false, 0},         {"inf", false, 0},     {"nan", false, 0},
      {"0x1p3", false, 0},   {"1 000", false, 0},
  };
  for (const auto& c : cases) {
    // No row expects -1, so a parse that reports success without writing a value is caught.
    double v = -1;
    EXPECT_EQ(TryStrToFloat(c.text, &v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
  double v;
  EXPECT_TRUE(TryStrToFloat("1,5", &v, ','));
  EXPECT_EQ(v, 1.5);
}

TEST(NumberTextTest, ParsingIgnoresTheProcessLocale) {
  // A GUI toolkit may switch the C library to the user's locale; "." must still parse.
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  // Copied at once, because a later setlocale call may overwrite the string behind the pointer.
  const std::string saved = old ? old : "C";
  // A failed setlocale leaves the locale as it was, so skipping here needs no restore.
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "no de_DE locale";
  EXPECT_EQ(StrToFloat("12.5"), 12.5);
  EXPECT_EQ(FloatToStr(12.5), "12.5");
  std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(NumberTextTest, FloatsFormatWithFifteenDigits) {
  struct Case {
    double value;
    const char* text;
  };
  // Fifteen digits hide binary noise: 0.1 + 0.2 is stored as about 0.30000000000000004 but prints
  // as 0.3. Exponents begin at 1E15 for large values; among small ones 0.0001 stays plain and
  // 0.00001 becomes 1E-5.
  const Case cases[] = {
      {0, "0"},
      {12.5, "12.5"},
      {-3, "-3"},
      {0.1 + 0.2, "0.3"},
      {1.0 / 3, "0.333333333333333"},
      {123456789012345.0, "123456789012345"},
      {1234567890123456.0, "1.23456789012346E15"},
      {1e15, "1E15"},
      {0.0001, "0.0001"},
      {0.00001, "1E-5"},
      {1.5e20, "1.5E20"},
      {-2.5e-10, "-2.5E-10"},
      {static_cast<double>(0.1f), "0.100000001490116"},
      {NAN, "NAN"},
      {INFINITY, "INF"},
      {-INFINITY, "-INF"},
  };
  for (const auto& c : cases) EXPECT_EQ(FloatToStr(c.value), c.text) << c.value;
}

TEST(NumberTextTest, Currency) {
  EXPECT_EQ(StrToCurr("12.34567"), 12.3457);
  EXPECT_EQ(StrToCurr("0.00005"), 0.0);  // half to even
  // In steps of 0.0001 this is 1.5, a tie that goes to the even 2, as 0.5 above goes to 0. The tie
  // exists only in the decimal text, since a double cannot hold 0.00015 exactly.
  EXPECT_EQ(StrToCurr("0.00015"), 0.0002);
  // 0.51 of a step is past the half, so it rounds up.
  EXPECT_EQ(StrToCurr("0.000051"), 0.0001);
  EXPECT_EQ(StrToCurr("-1.00005"), -1.0);
  EXPECT_EQ(StrToCurr("1.00015"), 1.0002);
  EXPECT_EQ(StrToCurr("1e-5"), 0.0);
  EXPECT_EQ(StrToCurr("12.5E-1"), 1.25);
  EXPECT_EQ(StrToCurr("1.5e3"), 1500.0);
  EXPECT_EQ(StrToCurr(" 922337203685477.5807 "), 922337203685477.5807);
  // In steps of 0.0001 the amount above is INT64_MAX, 9223372036854775807; this one is a single
  // step more.
  EXPECT_THROW(StrToCurr("922337203685477.5808"), ConvertError);
  EXPECT_THROW(StrToCurr("1e16"), ConvertError);
  EXPECT_THROW(StrToCurr("abc"), ConvertError);
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {12.5, "12.5"},
      {-3, "-3"},
      {0.0001, "0.0001"},
      {1.23456, "1.2346"},
      {1234567.1, "1234567.1"},
      {0, "0"},
      {922337203685477.0, "922337203685477"},
  };
  for (const auto& c : cases) EXPECT_EQ(CurrToStr(c.value), c.text) << c.value;
  EXPECT_THROW(CurrToStr(NAN), ConvertError);
}

}  // namespace
}  // namespace platform::text
