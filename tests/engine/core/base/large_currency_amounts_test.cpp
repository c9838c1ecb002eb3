// Amounts of money in the upper part of the currency range keep the value they hold when
// they are read from text, rounded to four decimals, shown or added to. Past about 10^11 a
// double has fewer than four decimals to spare, and scaling by 10,000 and back moved such
// amounts to a neighbouring value; amounts read from text lost their exact value the same
// way.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/core/base/vel_variant.h"
#include "platform/text/number_text.h"

namespace vel {
namespace {

namespace txt = platform::text;

const char* const kAmounts[] = {
    "64578351311813",
    "7939748045334.1064",
    "1081863793118.9357",
    "275282035374.4675",
    "4240139589278.9131",
    "14733237415729.27",
    "900719925474.0993",
    "123456789012345.6789",
    "922337203685477.5",
    "-8625853507680.2969",
    "99.99",
    "0.0001",
};

TEST(LargeCurrencyAmountsTest, AmountsKeepTheirValue) {
  for (const char* text : kAmounts) {
    const double amount = std::strtod(text, nullptr);  // the double nearest the amount
    EXPECT_EQ(txt::StrToCurr(text), amount) << text;
    EXPECT_EQ(txt::RoundCurrency(amount), amount) << text;
    EXPECT_EQ(txt::StrToCurr(txt::CurrToStr(amount)), amount) << text;

    TVelVariant sum;
    sum.SetAsCurrency(amount);
    TVelVariant zero;
    zero.SetAsCurrency(0);
    sum.Add(zero);
    EXPECT_EQ(sum.GetAsCurrency(), amount) << text;
  }
}

TEST(LargeCurrencyAmountsTest, HalvesStillRoundAsWritten) {
  struct Case {
    double value, want;
  };
  // The amount as written is exactly half a ten-thousandth: it rounds to the even digit,
  // whichever side of the half its double lies.
  const Case cases[] = {{0.01875, 0.0188}, {-0.14975, -0.1498}, {0.00005, 0.0},
                        {0.00015, 0.0002}, {2.00025, 2.0002},   {1.23455, 1.2346}};
  for (const Case& c : cases) EXPECT_EQ(txt::RoundCurrency(c.value), c.want) << c.value;
}

}  // namespace
}  // namespace vel
