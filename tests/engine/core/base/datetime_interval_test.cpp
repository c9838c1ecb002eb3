// Moving a date-time back by part of a day (SQL "sale_time - 0.5", which the expression
// node makes a negated DOUBLE added to the DATETIME) must give a real time of day: a time
// part below 0 would read as a later hour of the same day and sort after the values of
// the day before that it equals.
#include <gtest/gtest.h>

#include <cstdint>

#include "engine/core/base/data_types.h"
#include "engine/core/base/vel_variant.h"

namespace vel {
namespace {

constexpr int32_t kHour = 3600000;

TEST(DateTimeIntervalTest, SubtractingPartOfADayBorrowsFromTheDate) {
  struct Case {
    int32_t date, time;
    double days;  // the interval taken away
    int32_t want_date, want_time;
  };
  const Case cases[] = {
      {739000, 2 * kHour, 0.5, 738999, 14 * kHour},  {739000, 0, 0.25, 738999, 18 * kHour},
      {739000, 2 * kHour, 1.5, 738998, 14 * kHour},  {739000, 13 * kHour, 0.5, 739000, 1 * kHour},
      {739000, 12 * kHour, 1.25, 738999, 6 * kHour},
  };
  for (const Case& c : cases) {
    TVelVariant v;
    v.SetAsDateTimeValue({c.date, c.time});
    TVelVariant interval;
    interval.SetAsDouble(c.days);
    interval.Negate();
    v.Add(interval);
    ASSERT_EQ(v.DataType(), stDateTime);
    const TVelDateTimeValue got = v.GetAsDateTimeValue();
    EXPECT_EQ(got.date, c.want_date) << c.time << " - " << c.days;
    EXPECT_EQ(got.time, c.want_time) << c.time << " - " << c.days;

    TVelVariant same;
    same.SetAsDateTimeValue({c.want_date, c.want_time});
    EXPECT_EQ(v.Compare(same, true, false, false), 0) << c.time << " - " << c.days;
  }
}

}  // namespace
}  // namespace vel
