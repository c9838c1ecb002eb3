/*
 * Checks dates and times held in one double: whole days counted from 30 December 1899, with the
 * time of day as the fraction. Encoding and decoding are compared with std::chrono across the
 * years 1 to 9999, then formatting and parsing run through tables. An impossible date makes
 * TryEncodeDate return false, while the text functions throw ConvertError.
 */
#include "platform/text/date_text.h"

#include <gtest/gtest.h>

#include <chrono>

namespace platform::text {
namespace {

TEST(DateTextTest, EncodeAndDecodeAgreeWithChrono) {
  using namespace std::chrono;
  const sys_days epoch = year(1899) / December / 30;
  // Steps of 97 days visit about 37,650 dates instead of all 3.65 million.
  for (sys_days d = year(1) / January / 1; d <= sys_days(year(9999) / December / 31);
       d += days(97)) {
    const year_month_day ymd(d);
    const double want = static_cast<double>((d - epoch).count());
    double got;
    ASSERT_TRUE(TryEncodeDate(static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                              static_cast<unsigned>(ymd.day()), &got));
    ASSERT_EQ(got, want);
    int y, m, dd;
    // Plain addition would fail before the epoch, where the fraction extends the number away from
    // zero: day -1 at 18:00 is -1.75, while -1 + 0.75 = -0.25 falls in day 0.
    ASSERT_TRUE(DecodeDate(ComposeDateTime(want, 0.75), &y, &m, &dd));
    ASSERT_EQ(y, static_cast<int>(ymd.year()));
    ASSERT_EQ(m, static_cast<int>(static_cast<unsigned>(ymd.month())));
    ASSERT_EQ(dd, static_cast<int>(static_cast<unsigned>(ymd.day())));
  }
  double out;
  EXPECT_FALSE(TryEncodeDate(2023, 2, 29, &out));
  EXPECT_TRUE(TryEncodeDate(2024, 2, 29, &out));
  // 1900 divides by 100 but not by 400, so it has no 29 February.
  EXPECT_FALSE(TryEncodeDate(1900, 2, 29, &out));
  EXPECT_FALSE(TryEncodeDate(0, 1, 1, &out));
  EXPECT_FALSE(TryEncodeDate(10000, 1, 1, &out));
}

TEST(DateTextTest, Formatting) {
  const double d = EncodeDate(2023, 3, 15);
  struct Case {
    std::string got;
    const char* want;
  };
  // 45296000 ms are 45296 s = 12 * 3600 + 34 * 60 + 56, hence 12:34:56. DateTimeToStr leaves out a
  // time of midnight.
  const Case cases[] = {
      {DateToStr(d), "15/03/2023"},
      {DateToStr(EncodeDate(5, 1, 2)), "02/01/0005"},
      {TimeToStr(d + 0.5), "12:00:00"},
      {TimeToStr(45296000 / 86400000.0), "12:34:56"},
      {DateTimeToStr(d), "15/03/2023"},
      {DateTimeToStr(d + 0.75), "15/03/2023 18:00:00"},
      {DateTimeToStr(d + 0.99999999999), "16/03/2023"},  // rounds to the next midnight
      {DateTimeToStr(-1.25), "29/12/1899 06:00:00"},
      {FormatDateTime("d/m/yy h:n:s.zzz", d + 0.5 + 1.0 / 86400000), "15/3/23 12:0:0.001"},
      {FormatDateTime("yyyy-mm-dd 'at' hh", d), "2023-03-15 at 00"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
  EXPECT_THROW(DateToStr(EncodeDate(1, 1, 1) - 1), ConvertError);
  EXPECT_THROW(DateToStr(1e12), ConvertError);
}

TEST(DateTextTest, Parsing) {
  const double d = EncodeDate(2023, 3, 15);
  struct Case {
    const char* text;
    double want;
  };
  // Two-digit years fall in a window that puts 49 in 2049 and 70 in 1970; four digits are taken as
  // written, so 0001 stays year 1.
  const Case dates[] = {
      {"15/03/2023", d},
      {"15/3/2023", d},
      {" 15 / 3 / 2023 ", d},
      {"15/03/23", d},
      {"1/1/70", EncodeDate(1970, 1, 1)},
      {"1/1/49", EncodeDate(2049, 1, 1)},
      {"29/02/2024", EncodeDate(2024, 2, 29)},
      {"01/01/0001", EncodeDate(1, 1, 1)},
  };
  for (const auto& c : dates) EXPECT_EQ(StrToDate(c.text), c.want) << c.text;
  for (const char* bad : {"", "2023-03-15", "32/01/2023", "29/02/2023", "15/03/2023x", "15",
                          "15/03/2023/1", "1/13/2023"})
    EXPECT_THROW(StrToDate(bad), ConvertError) << bad;

  // With AM or PM, hour 12 counts as 0, plus half a day for PM; a bare hour needs one of them, as
  // "12" alone is refused below.
  const Case times[] = {
      {"12:00", 0.5},
      {"12:00:00", 0.5},
      {"06:00:00.500", (21600000 + 500) / 86400000.0},
      {"12 AM", 0.0},
      {"12:30 PM", 0.5 + 1.0 / 48},
      {"1:00 pm", 13.0 / 24},
      {"23:59:59", 86399000 / 86400000.0},
  };
  // Times are fractions that a double may only approximate, so four units in the last place are
  // allowed; dates are whole numbers and compare exactly.
  for (const auto& c : times) EXPECT_DOUBLE_EQ(StrToTime(c.text), c.want) << c.text;
  for (const char* bad : {"", "24:00", "12:60", "12", "13 PM", "12:00:00:00", "ab"})
    EXPECT_THROW(StrToTime(bad), ConvertError) << bad;

  EXPECT_DOUBLE_EQ(StrToDateTime("15/03/2023 18:00"), d + 0.75);
  EXPECT_EQ(StrToDateTime("15/03/2023"), d);
  EXPECT_DOUBLE_EQ(StrToDateTime("06:00"), 0.25);
  EXPECT_DOUBLE_EQ(StrToDateTime("29/12/1899 06:00"), -1.25);
  EXPECT_THROW(StrToDateTime("15/03/2023 x"), ConvertError);
  // Two numbers are day and month of the current year.
  const auto today = std::chrono::year_month_day(
      std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now()));
  // The day comes first: "1/2" is 1 February.
  EXPECT_EQ(StrToDate("1/2"), EncodeDate(static_cast<int>(today.year()), 2, 1));
}

}  // namespace
}  // namespace platform::text
