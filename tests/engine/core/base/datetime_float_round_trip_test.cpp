// A DATETIME read as a FLOAT (days, with the time of day as the fraction) and back must be
// the same date-time: the fraction of a day a double holds is rarely exact, so its time of
// day is taken to the nearest millisecond, not cut to the one below (which turned 09:59:29
// into 09:59:28.999).
#include <gtest/gtest.h>

#include <cstdint>

#include "engine/core/base/data_types.h"
#include "engine/core/base/vel_variant.h"

namespace vel {
namespace {

TEST(DateTimeFloatRoundTripTest, DateTimeThroughFloatComesBackUnchanged) {
  const TVelDateTimeValue cases[] = {
      {1197893, 35969000},
      {1113649, 8839000},
      {1101685, 15707803},
      {1010372, 59291525},
      {739000, 1},
      {739000, 86399999},
      {1, 0},
      {3652059, 43200000},
  };
  for (const TVelDateTimeValue& c : cases) {
    for (const TVelStorageType via : {stDouble, stExtended}) {
      TVelVariant v;
      v.SetAsDateTimeValue(c);
      v.ConvertTo(via);
      v.ConvertTo(stDateTime);
      const TVelDateTimeValue back = v.GetAsDateTimeValue();
      EXPECT_EQ(back.date, c.date) << c.date << " " << c.time << " via " << int{via};
      EXPECT_EQ(back.time, c.time) << c.date << " " << c.time << " via " << int{via};
    }
  }
}

TEST(DateTimeFloatRoundTripTest, FloatDaysToDateTime) {
  struct Case {
    double days;
    int32_t date, time;
  };
  const Case cases[] = {
      {2.75, 2, 64800000},
      {739000.0 + 1.0 / 24, 739000, 3600000},
      {739000.0 + 35969000.0 / kMSecsPerDay, 739000, 35969000},
      {5.0 + 86399999.6 / kMSecsPerDay, 6, 0},  // rounds up to the next midnight
  };
  for (const Case& c : cases) {
    TVelVariant v;
    v.SetAsDouble(c.days);
    v.ConvertTo(stDateTime);
    EXPECT_EQ(v.GetAsDateTimeValue().date, c.date) << c.days;
    EXPECT_EQ(v.GetAsDateTimeValue().time, c.time) << c.days;
  }
}

}  // namespace
}  // namespace vel
