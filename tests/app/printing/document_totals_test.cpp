// The totals pass of the printed documents, as a table of documents: the worked VAT
// example under both VAT types, lines whose amounts round to the satang, lump-sum kinds with their header discount, line
// discounts at and past their limits, mixed and zero rates, unknown VAT types and kinds
// outside a layout's sets.
#include "app/printing/document_totals.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace app::printing {
namespace {

struct TotalsCase {
  const char* name;
  int kind;
  KindSet set;
  double header_discount;
  const char* type_vat;
  std::vector<TotalsLine> lines;
  DocumentTotals expected;
};

void PrintTo(const TotalsCase& c, std::ostream* os) { *os << c.name; }

// 2 x 100.00 less 10 % and 1 x 50.00, both at 7 %.
const std::vector<TotalsLine> kExample = {{2, 100, 10, 7}, {1, 50, 0, 7}};

class CalcTotalsTest : public ::testing::TestWithParam<TotalsCase> {};

TEST_P(CalcTotalsTest, Figures) {
  const TotalsCase& c = GetParam();
  const DocumentTotals t = CalcTotals(c.kind, c.set, c.header_discount, c.type_vat, c.lines);
  EXPECT_NEAR(t.net, c.expected.net, 1e-9);
  EXPECT_NEAR(t.vat, c.expected.vat, 1e-9);
  EXPECT_NEAR(t.before_vat, c.expected.before_vat, 1e-9);
  EXPECT_NEAR(t.discount_shown, c.expected.discount_shown, 1e-9);
  EXPECT_NEAR(t.grand, c.expected.grand, 1e-9);
  EXPECT_EQ(t.header_discount, c.header_discount);
}

// {header_discount, net, vat, before_vat, discount_shown, grand}
// Prices including VAT: 230.00 holds 15.05 of VAT (15.0467... rounded once).
const double kNetIncl = 214.95;
INSTANTIATE_TEST_SUITE_P(
    Documents, CalcTotalsTest,
    ::testing::Values(
        TotalsCase{"vat_type0", 2, KindSet::Sales, 0, "0", kExample, {0, 230, 16.1, 230, 0, 246.1}},
        TotalsCase{"vat_type1_prices_include_vat", 2, KindSet::Sales, 0, "1", kExample,
                   {0, kNetIncl, 230 - kNetIncl, kNetIncl, 0, 230}},
        // A header discount in a VAT kind is ignored.
        // Each line rounded to the satang before the VAT: two half-kilos at 99.99 make
        // 50.00 each, and three lines of 10.00 less 3.33 % make 9.67 each.
        TotalsCase{"half_kilos_rounded_per_line", 2, KindSet::Sales, 0, "0",
                   {{0.5, 99.99, 0, 7}, {0.5, 99.99, 0, 7}}, {0, 100, 7, 100, 0, 107}},
        TotalsCase{"discounted_thirds_rounded_per_line", 2, KindSet::Sales, 0, "0",
                   {{1, 10, 3.33, 7}, {1, 10, 3.33, 7}, {1, 10, 3.33, 7}},
                   {0, 29.01, 2.03, 29.01, 0, 31.04}},
        TotalsCase{"lump_sum_discount_to_the_satang", 3, KindSet::Sales, 10.0 / 3, "0",
                   {{1, 10, 3.33, 0}}, {10.0 / 3, 9.67, 0, 6.34, 3.33, 6.34}},
        TotalsCase{"vat_kind_ignores_header_discount", 4, KindSet::Sales, 30, "0", kExample,
                   {30, 230, 16.1, 230, 0, 246.1}},
        TotalsCase{"lump_sum_with_discount", 1, KindSet::Sales, 30, "0", kExample,
                   {30, 230, 0, 200, 30, 200}},
        TotalsCase{"no_lines_vat", 2, KindSet::Sales, 30, "1", {}, {30, 0, 0, 0, 0, 0}},
        TotalsCase{"no_lines_lump_sum", 3, KindSet::Sales, 30, "0", {}, {30, 0, 0, -30, 30, -30}},
        TotalsCase{"line_discount_zero_and_negative", 1, KindSet::Sales, 0, "0",
                   {{1, 100, 0, 0}, {1, 100, -5, 0}}, {0, 200, 0, 200, 0, 200}},
        TotalsCase{"line_discount_100", 2, KindSet::Sales, 0, "0", {{3, 100, 100, 7}},
                   {0, 0, 0, 0, 0, 0}},
        TotalsCase{"line_discount_150_is_negative", 2, KindSet::Sales, 0, "0",
                   {{1, 100, 150, 10}}, {0, -50, -5, -50, 0, -55}},
        TotalsCase{"rate_zero_and_mixed", 2, KindSet::Sales, 0, "0",
                   {{1, 100, 0, 0}, {1, 100, 0, 7}, {1, 100, 0, 10}},
                   {0, 300, 17, 300, 0, 317}},
        TotalsCase{"vat_type2_adds_no_vat", 2, KindSet::Sales, 0, "2", kExample,
                   {0, 230, 0, 230, 0, 230}},
        TotalsCase{"kind5_outside_sales_layouts", 5, KindSet::Sales, 30, "0", kExample,
                   {30, 0, 0, 0, 0, 0}},
        TotalsCase{"kind6_purchase_order_vat", 6, KindSet::AllKinds, 30, "0", kExample,
                   {30, 230, 16.1, 230, 0, 246.1}},
        TotalsCase{"kind7_quotation_lump_sum", 7, KindSet::AllKinds, 30, "0", kExample,
                   {30, 230, 0, 200, 30, 200}},
        TotalsCase{"kind8_quotation_vat_type1", 8, KindSet::AllKinds, 0, "1", kExample,
                   {0, kNetIncl, 230 - kNetIncl, kNetIncl, 0, 230}},
        TotalsCase{"kind5_purchase_order_lump_sum", 5, KindSet::AllKinds, 0, "0", kExample,
                   {0, 230, 0, 230, 0, 230}},
        TotalsCase{"kind9_in_no_set", 9, KindSet::AllKinds, 10, "0", kExample,
                   {10, 0, 0, 0, 0, 0}}),
    [](const ::testing::TestParamInfo<TotalsCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace app::printing
