// The program's one rule for a typed date: a real Gregorian day (the whole leap-year rule)
// in the Buddhist years 2400..2699, read only from "dd/mm/yyyy" in digits, written with a
// four-digit year.
#include "platform/text/thai_date.h"

#include <gtest/gtest.h>

namespace platform::text {
namespace {

TEST(ThaiDateRule, LeapYearsByTheWholeRule) {
  const struct {
    int buddhist_year;
    bool leap;
  } cases[] = {{2443, false},  // 1900
               {2543, true},   // 2000
               {2643, false},  // 2100
               {2567, true},   // 2024
               {2568, false}, {2943, true}};  // 2400
  for (const auto& c : cases) {
    EXPECT_EQ(IsLeapThaiYear(c.buddhist_year), c.leap) << c.buddhist_year;
    EXPECT_EQ(ThaiMonthDays(c.buddhist_year, 2), c.leap ? 29 : 28) << c.buddhist_year;
  }
  EXPECT_EQ(ThaiMonthDays(2568, 4), 30);
  EXPECT_EQ(ThaiMonthDays(2568, 13), 0);
}

TEST(ThaiDateRule, TypedDatesAreRealDaysWithinTheYears) {
  const struct {
    const char* text;
    bool typed;  // the rule takes it
    bool read;   // it has the form, whatever its numbers
  } cases[] = {
      {"01/01/2400", true, true},  {"31/12/2699", true, true},  {"31/12/2399", false, true},
      {"01/01/2700", false, true}, {"29/02/2543", true, true},  {"29/02/2443", false, true},
      {"29/02/2643", false, true}, {"29/02/2567", true, true},  {"31/04/2568", false, true},
      {"00/01/2568", false, true}, {"01/00/2568", false, true}, {"01/13/2568", false, true},
      {"01/01/0544", false, true}, {"31/12/9999", false, true}, {"1/01/2568", false, false},
      {"01-01-2568", false, false}, {"01/01/25a8", false, false}, {" 01/01/2568", false, false},
      {"01/01/25680", false, false}, {"", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsTypedThaiDate(c.text), c.typed) << c.text;
    EXPECT_EQ(ReadThaiDateText(c.text).has_value(), c.read) << c.text;
  }
  const std::optional<ThaiDay> d = ReadThaiDateText("07/03/2568");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->day, 7);
  EXPECT_EQ(d->month, 3);
  EXPECT_EQ(d->year, 2568);
  EXPECT_TRUE(IsRealThaiDay(544, 1, 1));
  EXPECT_FALSE(IsTypedThaiDay(544, 1, 1));
}

TEST(ThaiDateRule, TextsHaveFourDigitYears) {
  EXPECT_EQ(ThaiDateText(2568, 3, 7), "07/03/2568");
  EXPECT_EQ(ThaiDateText(544, 1, 1), "01/01/0544");
  EXPECT_EQ(ThaiDateText(69, 12, 14), "14/12/0069");
}

}  // namespace
}  // namespace platform::text
