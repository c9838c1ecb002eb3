/*
 * Pins down how picture strings turn values into printed text. A table of number cases feeds one
 * parameterised test, which formats each value and compares the whole resulting string; two
 * further tests cover text pictures and the choice between number, text and date rules by the type
 * of the QVariant. The cases share no state, so order does not matter and a new number rule needs
 * just a new table row.
 */
#include "toolkit/report/picture_format.h"

#include <gtest/gtest.h>

#include "tests/support/qt_test_print.h"

#include <QDate>
#include <QDateTime>

#include "toolkit/report/report_items.h"

namespace toolkit::report {
namespace {

// One row of the table. The name becomes part of the gtest name, so it must be unique and hold
// letters, digits or underscores only.
struct NumberCase {
  const char* name;
  const char* picture;
  double value;
  const char* expected;
};

// The case's name, so a failure and the test list name it readably.
void PrintTo(const NumberCase& c, std::ostream* os) { *os << c.name; }

class NumberPicture : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumberPicture, FormatsAsThePictureSays) {
  const NumberCase& c = GetParam();
  EXPECT_EQ(FormatNumberPicture(c.picture, c.value), c.expected)
      << "picture \"" << c.picture << "\" value " << c.value;
}

// A negative value under a two-section picture loses its minus because the section supplies its
// own marks, here the parentheses; an empty second section falls back to the first with a minus.
// The rounding rows guard against plain binary rounding: 2.675 is stored slightly below the half,
// yet must give 2.68. 999.995 must round before it is grouped, or the carry to 1,000.00 would lack
// its comma.
const NumberCase kNumberCases[] = {
    // The classic table of the four values 1234, -1234, 0.5 and 0.
    {"EmptyPositive", "", 1234, "1234"},
    {"EmptyNegative", "", -1234, "-1234"},
    {"EmptyHalf", "", 0.5, "0.5"},
    {"EmptyZero", "", 0, "0"},
    {"ZeroPositive", "0", 1234, "1234"},
    {"ZeroNegative", "0", -1234, "-1234"},
    {"ZeroHalfRoundsUp", "0", 0.5, "1"},
    {"ZeroZero", "0", 0, "0"},
    {"TwoDecimals", "0.00", 1234, "1234.00"},
    {"TwoDecimalsNegative", "0.00", -1234, "-1234.00"},
    {"TwoDecimalsHalf", "0.00", 0.5, "0.50"},
    {"TwoDecimalsZero", "0.00", 0, "0.00"},
    {"OptionalDigits", "#.##", 1234, "1234"},
    {"OptionalDigitsNegative", "#.##", -1234, "-1234"},
    {"OptionalDigitsHalf", "#.##", 0.5, ".5"},
    {"OptionalDigitsZeroIsEmpty", "#.##", 0, ""},
    {"Grouped", "#,##0.00", 1234, "1,234.00"},
    {"GroupedNegative", "#,##0.00", -1234, "-1,234.00"},
    {"GroupedHalf", "#,##0.00", 0.5, "0.50"},
    {"GroupedZero", "#,##0.00", 0, "0.00"},
    {"NegativeSection", "#,##0.00;(#,##0.00)", -1234, "(1,234.00)"},
    {"NegativeSectionPositive", "#,##0.00;(#,##0.00)", 1234, "1,234.00"},
    {"ZeroSection", "#,##0.00;;Zero", 0, "Zero"},
    {"ZeroSectionNegative", "#,##0.00;;Zero", -1234, "-1,234.00"},
    // The pictures printed documents and reports use.
    {"AmountMillions", "##,###,##0.00", 1234567.891, "1,234,567.89"},
    {"AmountSmall", "##,###,##0.00", 7, "7.00"},
    {"AmountBeyondPlaceholders", "###,###,##0.00", 1234567890123.0, "1,234,567,890,123.00"},
    {"TwoForcedDigits", "##,###,#00.00", 5, "05.00"},
    {"TwoForcedDigitsLarge", "##,###,#00.00", 12345, "12,345.00"},
    {"NoSeparators", "#######0.00", 1234567.5, "1234567.50"},
    {"ChartMarkTrimsZeros", "#,##0.##", 1234.5, "1,234.5"},
    {"ChartMarkWhole", "#,##0.##", 1234, "1,234"},
    {"ChartMarkRounds", "#,##0.##", 0.125, "0.13"},
    {"LeadingZeros", "0000", 12, "0012"},
    {"LeadingZerosOverflow", "0000", 123456, "123456"},
    // Halves go away from zero, judged on the figure as written.
    {"HalfUpTwoDecimals", "0.00", 2.675, "2.68"},
    {"HalfUpOneOhFive", "0.00", 1.005, "1.01"},
    {"HalfAwayNegative", "0", -2.5, "-3"},
    {"HalfAwayNegativeCents", "0.00", -0.005, "-0.01"},
    {"CarryThroughGroups", "#,##0.00", 999.995, "1,000.00"},
    {"TinyNegativeHasNoSign", "0.00", -0.001, "0.00"},
    {"QuotedLiteral", "\"THB \"#,##0.00", 5, "THB 5.00"},
    {"TrailingLiteral", "0 'units'", 3, "3 units"},
};

INSTANTIATE_TEST_SUITE_P(Table, NumberPicture, ::testing::ValuesIn(kNumberCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Each # takes one character and the dashes are literals. The picture has 13 placeholders, so with
// 15 characters the two left over follow the last group.
TEST(TextPicture, SpreadsACodeOverItsGroups) {
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"8850123456789", "8-850123-456789"},
      {"885", "8-85"},                              // literals stop with the text
      {"885012345678901", "8-850123-45678901"},     // never cut
      {"", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FormatTextPicture("#-######-######", c.text), c.expected) << c.text;
  // An empty picture hands the text back unchanged.
  EXPECT_EQ(FormatTextPicture("", "abc"), "abc");
  // A Thai character is one placeholder's worth.
  EXPECT_EQ(FormatTextPicture("#-#", "\xE0\xB8\x81\xE0\xB8\x82"),
            "\xE0\xB8\x81-\xE0\xB8\x82");
}

// The same # means a digit for a number and any character for a string, so the variant's type has
// to be looked at before the picture.
TEST(FormatValue, PicksThePictureByTheValuesType) {
  EXPECT_EQ(FormatValue(QVariant(1234.5), "##,###,##0.00"), "1,234.50");
  EXPECT_EQ(FormatValue(QVariant(42), "0000"), "0042");
  EXPECT_EQ(FormatValue(QVariant(QStringLiteral("8850123456789")), "#-######-######"),
            "8-850123-456789");
  // With no picture a date comes out day first, and the year stays the one QDate holds.
  EXPECT_EQ(FormatValue(QVariant(QDate(2026, 12, 31)), ""), "31/12/2026");
  // Minutes are written nn because mm already stands for the month.
  EXPECT_EQ(FormatValue(QVariant(QDateTime(QDate(2026, 1, 2), QTime(13, 5, 7))), "dd/mm hh:nn"),
            "02/01 13:05");
  // An invalid variant prints as nothing, not as 0.00.
  EXPECT_EQ(FormatValue(QVariant(), "0.00"), "");
}

}  // namespace
}  // namespace toolkit::report
