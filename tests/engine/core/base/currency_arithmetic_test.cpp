// Money sums are kept to the four decimals a currency amount has. A CURRENCY is held as a
// double, so without that a bill of 0.10 + 0.20 came to 0.30000000000000004: paying the
// 0.30 it shows left a balance above zero, and the total did not equal 0.30.
#include <gtest/gtest.h>

#include "engine/core/base/data_types.h"
#include "engine/core/base/vel_variant.h"

namespace vel {
namespace {

TVelVariant Money(double v) {
  TVelVariant r;
  r.SetAsCurrency(v);
  return r;
}

TEST(CurrencyArithmeticTest, SumsKeepFourDecimals) {
  TVelVariant total = Money(0.1);
  total.Add(Money(0.2));
  EXPECT_EQ(total.DataType(), stCurrency);
  EXPECT_EQ(total.GetAsCurrency(), 0.3);
  EXPECT_EQ(total.Compare(Money(0.3), true, false, false), 0);

  // The balance after paying the amount shown is zero, not a little above it.
  TVelVariant paid = Money(0.3);
  paid.Negate();
  total.Add(paid);
  EXPECT_EQ(total.GetAsCurrency(), 0.0);
  EXPECT_EQ(total.Compare(Money(0), true, false, false), 0);

  // A running total of many small amounts stays exact.
  TVelVariant sum = Money(0);
  for (int i = 0; i < 1000; ++i) sum.Add(Money(0.07));
  EXPECT_EQ(sum.GetAsCurrency(), 70.0);

  // A sum beyond the range of an amount is refused, not kept.
  TVelVariant big = Money(900000000000000.0);
  EXPECT_ANY_THROW(big.Add(Money(900000000000000.0)));
}

TEST(CurrencyArithmeticTest, ProductsAndQuotientsRoundToFourDecimals) {
  struct Case {
    double a, b;
    bool divide;
    double want;
  };
  const Case cases[] = {
      {10, 3, true, 3.3333},    {2, 3, true, 0.6667},    {1.1, 1.1, false, 1.21},
      {19.99, 3, false, 59.97}, {0.07, 100, false, 7.0}, {100, 7, true, 14.2857},
  };
  for (const Case& c : cases) {
    TVelVariant v = Money(c.a);
    if (c.divide)
      v.Divide(Money(c.b));
    else
      v.Multiply(Money(c.b));
    EXPECT_EQ(v.GetAsCurrency(), c.want) << c.a << (c.divide ? " / " : " * ") << c.b;
  }
}

}  // namespace
}  // namespace vel

namespace vel {
namespace {

// A float made into an amount of money keeps four decimals, as an amount read from text
// does: CAST(0.1 + 0.2 AS MONEY) equals CAST(0.3 AS MONEY).
TEST(CurrencyArithmeticTest, FloatsBecomeAmountsOfFourDecimals) {
  struct Case {
    double value, want;
  };
  const Case cases[] = {
      {0.1 + 0.2, 0.3}, {1.1 * 1.1, 1.21}, {2.0 / 3, 0.6667}, {-2.0 / 3, -0.6667}, {12.5, 12.5}};
  for (const Case& c : cases) {
    for (const TVelStorageType from : {stDouble, stExtended}) {
      TVelVariant v(from);
      v.SetAsDouble(c.value);
      v.ConvertTo(stCurrency);
      EXPECT_EQ(v.GetAsCurrency(), c.want) << c.value;
    }
    TVelVariant money(stCurrency);
    money.SetAsDouble(c.value);  // converted into the held type
    EXPECT_EQ(money.GetAsCurrency(), c.want) << c.value;
  }
}

}  // namespace
}  // namespace vel
