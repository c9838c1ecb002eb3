/*
 * Pins the money arithmetic of sales and purchase documents: rounding to two decimals, the price,
 * VAT and total of one line, the totals of a whole document, and the unit price picked by
 * quantity. Each test walks a table of inputs with hand-worked results. Document totals are
 * computed straight from the quantity, unit price, discount and rate of the lines, without the
 * per-line amounts being filled in first, so the line and header calculations are checked
 * independently. The mode and the VAT setting together decide whether VAT is added on top, taken
 * out of the price or left out.
 */
#include "app/documents/document_totals.h"

#include <gtest/gtest.h>

#include <cmath>

#include <ostream>
#include <string>
#include <vector>

namespace app::documents {
namespace {

// Sets just the four inputs of the calculation; discount is a percentage and the rate defaults to
// 7 percent. The price, tax and total of the line are left for the code under test to work out.
DocumentLine Line(double qty, double price, double discount = 0, double rate = 7) {
  DocumentLine l;
  l.pro_qty = qty;
  l.unit_price = price;
  l.discount = discount;
  l.tax_rate = rate;
  return l;
}

// Half away from zero to the satang, whatever the binary fraction, and an amount already
// in satang kept as it is, in the billions too.
TEST(RoundMoney, HalfAwayFromZeroAndKeepsWholeSatang) {
  // The value 1.005 has no exact binary form and is stored slightly low, so plain scaling and
  // rounding would give 1.00. The entry 1.004999 guards the other side: a correction that is too
  // generous would lift it to 1.01.
  const struct {
    double amount, rounded;
  } cases[] = {{1.005, 1.01},          {2.675, 2.68},        {-1.005, -1.01},
               {0.5 * 99.99, 50.00},   {9.667, 9.67},        {1.004999, 1.00},
               {-0.001, 0.0},          {0, 0},               {192482323075.59, 192482323075.59},
               {9999999999.995, 10000000000.00},            {349964996501.15, 349964996501.15}};
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(RoundMoney(c.amount), c.rounded) << c.amount;
    // Rounding twice must equal rounding once, because header sums are built from amounts that may
    // already be rounded.
    EXPECT_DOUBLE_EQ(RoundMoney(RoundMoney(c.amount)), RoundMoney(c.amount)) << c.amount;
  }
  // Negative zero compares equal to zero, so the table above cannot catch it; only the sign bit
  // shows it.
  EXPECT_FALSE(std::signbit(RoundMoney(-0.001)));
}

struct TotalsCase {
  const char* name;
  // In these cases the even modes charge VAT and the odd ones do not.
  int mode;
  // "0" means VAT comes on top of the unit prices, "1" that they already contain it; modes without
  // VAT ignore it.
  const char* type_vat;
  std::vector<DocumentLine> lines;
  // An amount of money, not a percentage. It is subtracted in modes 1 and 7, while the mode 2 case
  // expects it to be ignored and reported as 0.
  double header_discount;
  DocumentTotals expected;  // total, discount, after_disc, tax, sum_total
};
// Makes a failing case print its name instead of a raw byte dump of the struct.
void PrintTo(const TotalsCase& c, std::ostream* os) { *os << c.name; }

class DocumentTotalsTest : public ::testing::TestWithParam<TotalsCase> {};

TEST_P(DocumentTotalsTest, HeaderTotalsFromTheLines) {
  const TotalsCase& c = GetParam();
  DocumentTotals t = ComputeDocumentTotals(c.mode, c.type_vat, c.lines, c.header_discount);
  EXPECT_DOUBLE_EQ(t.total, c.expected.total);
  EXPECT_DOUBLE_EQ(t.discount, c.expected.discount);
  EXPECT_DOUBLE_EQ(t.after_disc, c.expected.after_disc);
  EXPECT_DOUBLE_EQ(t.tax, c.expected.tax);
  EXPECT_DOUBLE_EQ(t.sum_total, c.expected.sum_total);
  // The stored header always adds up.
  EXPECT_DOUBLE_EQ(t.after_disc, RoundMoney(t.total - t.discount));
  // Holds only if the parts are rounded consistently; with VAT-inclusive prices the net has to be
  // derived from the rounded tax, as in 230.00 - 15.05 = 214.95.
  EXPECT_DOUBLE_EQ(t.sum_total, RoundMoney(t.after_disc + t.tax));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DocumentTotalsTest,
    ::testing::Values(
        TotalsCase{"vat_exclusive_100_and_130", 2, "0", {Line(1, 100), Line(1, 130)}, 0,
                   {230.00, 0, 230.00, 16.10, 246.10}},
        TotalsCase{"vat_inclusive_100_and_130", 2, "1", {Line(1, 100), Line(1, 130)}, 0,
                   {214.95, 0, 214.95, 15.05, 230.00}},
        TotalsCase{"vat_inclusive_one_line_107", 4, "1", {Line(1, 107)}, 0,
                   {100.00, 0, 100.00, 7.00, 107.00}},
        TotalsCase{"lump_sum_header_discount_30",
                   1,
                   "0",
                   {Line(2, 100, 10), Line(1, 50)},
                   30,
                   {230.00, 30.00, 200.00, 0, 200.00}},
        TotalsCase{"vat_document_ignores_header_discount", 2, "0", {Line(1, 100), Line(1, 130)},
                   30, {230.00, 0, 230.00, 16.10, 246.10}},
        TotalsCase{"no_lines_vat", 2, "0", {}, 0, {0, 0, 0, 0, 0}},
        TotalsCase{"no_lines_lump_sum", 1, "0", {}, 0, {0, 0, 0, 0, 0}},
        TotalsCase{"line_discount_zero", 2, "0", {Line(2, 50, 0)}, 0, {100, 0, 100, 7, 107}},
        TotalsCase{"line_discount_hundred_is_free", 2, "0", {Line(2, 50, 100), Line(1, 10)}, 0,
                   {10, 0, 10, 0.70, 10.70}},
        TotalsCase{"rate_zero_adds_no_vat", 2, "0", {Line(1, 100, 0, 0)}, 0,
                   {100, 0, 100, 0, 100}},
        TotalsCase{"mixed_rates",
                   2,
                   "0",
                   {Line(1, 100, 0, 7), Line(1, 50, 0, 0), Line(1, 200, 0, 10)},
                   0,
                   {350, 0, 350, 27, 377}},
        TotalsCase{"mixed_rates_inclusive",
                   8,
                   "1",
                   {Line(1, 107, 0, 7), Line(1, 50, 0, 0), Line(1, 110, 0, 10)},
                   0,
                   {250, 0, 250, 17, 267}},
        TotalsCase{"lump_sum_purchase_has_no_vat", 3, "0", {Line(1, 100), Line(1, 130)}, 0,
                   {230, 0, 230, 0, 230}},
        TotalsCase{"lump_sum_quotation_inclusive_setting", 7, "1", {Line(1, 100), Line(1, 130)},
                   5, {230, 5, 225, 0, 225}},
        TotalsCase{"lines_rounded_once_then_summed", 6, "0", {Line(3, 0.335), Line(1, 1.005, 0, 0)},
                   0, {2.02, 0, 2.02, 0.07, 2.09}}),
    [](const auto& info) { return std::string(info.param.name); });

// With inclusive prices the line keeps its gross price, so price 107 with tax 7 still totals 107;
// the header total for the same line is the net 100. A discount comes off before tax: 2 * 100 less
// 10 percent is 180, and 7 percent of that is 12.60.
TEST(LineAmounts, PriceTaxAndTotalOfOneLine) {
  struct Case {
    const char* name;
    int mode;
    const char* type_vat;
    DocumentLine line;
    LineAmounts expected;
  };
  const Case cases[] = {
      {"vat_exclusive", 2, "0", Line(1, 100), {100, 7, 107}},
      {"vat_inclusive", 2, "1", Line(1, 107), {107, 7, 107}},
      {"lump_sum", 1, "0", Line(1, 107), {107, 0, 107}},
      {"discounted", 2, "0", Line(2, 100, 10), {180, 12.60, 192.60}},
      {"inclusive_rounds_vat", 2, "1", Line(1, 100), {100, 6.54, 100}},
      {"unknown_vat_system_adds_nothing", 2, "9", Line(1, 100), {100, 0, 100}},
      {"half_cent_rounds_up", 1, "0", Line(1, 1.005, 0, 0), {1.01, 0, 1.01}},
      {"negative_half_cent_rounds_away", 1, "0", Line(-1, 1.005, 0, 0), {-1.01, 0, -1.01}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The amounts are written into the line itself, so a copy is needed to leave the const table
    // untouched.
    DocumentLine line = c.line;
    ApplyLineAmounts(c.mode, c.type_vat, line);
    EXPECT_DOUBLE_EQ(line.price, c.expected.price);
    EXPECT_DOUBLE_EQ(line.tax, c.expected.tax);
    EXPECT_DOUBLE_EQ(line.total, c.expected.total);
  }
}

// Both ends of the range are accepted: 100 percent makes a line free.
TEST(LineAmounts, DiscountOutsideZeroToHundredIsRefused) {
  for (double ok : {0.0, 0.5, 10.0, 100.0}) EXPECT_TRUE(IsValidLineDiscount(ok)) << ok;
  for (double bad : {-10.0, -0.01, 100.01, 150.0}) EXPECT_FALSE(IsValidLineDiscount(bad)) << bad;
}

TEST(PriceLevels, TheHighestBreakReachedWins) {
  // Each break is the smallest quantity for the price at the same position below, so 47.9 has
  // reached 24 but not 48 and costs 85.
  const PriceBreaks breaks{1, 6, 12, 24, 48};
  const LevelPrices prices{100, 95, 90, 85, 80};
  struct Case {
    double quantity;
    // Empty when the quantity is below every break, which differs from a price of zero.
    std::optional<double> price;
  };
  const Case cases[] = {{5, 100}, {6, 95}, {12, 90}, {47.9, 85}, {48, 80}, {100, 80},
                        {1, 100}, {0.5, std::nullopt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.quantity);
    EXPECT_EQ(PriceForQuantity(c.quantity, breaks, prices), c.price);
  }
  // Breaks out of order are taken as stored: the first reached from the top wins.
  EXPECT_EQ(PriceForQuantity(7, {10, 5, 100, 100, 100}, prices), 95);
}

}  // namespace
}  // namespace app::documents
