// The sales tax report and the printed invoices agree to the satang: every VAT sale the
// report lists, printed by the tax invoice layout and the VAT slip from what the file
// holds, shows the report's amount before VAT, its VAT and their sum. Over the fixture
// shop with its ordinary values (fractional prices and quantities) and with the longest
// (amounts in the billions).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "app/printing/layout_texts.h"
#include "app/printing/layout_variants.h"
#include "app/printing/slip_layout.h"
#include "app/reports/tax_store.h"
#include "tests/app/reports/fixture_shop.h"

namespace app::reports {
namespace {

namespace pr = app::printing;

long long Satang(double amount) { return std::llround(amount * 100); }
// A printed amount ("1,234.56") in satang.
long long Satang(const std::string& printed) {
  std::string digits;
  for (char c : printed)
    if (c != ',') digits += c;
  return Satang(std::stod(digits.empty() ? "nan" : digits));
}

class TaxReportAndPaper : public ::testing::TestWithParam<testing::ShopValues> {};

TEST_P(TaxReportAndPaper, EveryListedSalePrintsTheReportsFigures) {
  testing::FixtureShop shop(GetParam());
  ReportContext context;
  context.database_file = shop.file();
  context.data_folder = shop.folder();
  SqlTaxStore report(context);
  pr::DatabaseSettings settings;
  settings.database_file = shop.file();
  auto reader = pr::MakeSqlPrintDataReader(settings);
  const auto words = [](std::string_view amount) { return std::string(amount); };

  int compared = 0;
  for (const auto& [year, month] : std::vector<std::pair<std::string, std::string>>{
           {"2551", "11"}, {"2551", "12"}, {"2552", "01"}, {"2552", "02"}}) {
    report.OpenMonth(false, year, month);
    auto& rows = report.Rows();
    for (rows.First(); !rows.Eof(); rows.Next()) {
      const std::string no = rows.FieldByName("inv_no").AsString();
      const double total = rows.FieldByName("total").AsFloat();
      const double tax = rows.FieldByName("tax").AsFloat();
      SCOPED_TRACE(no);
      pr::PrintRequest request;
      request.doc_no = no;
      request.kind = 2;
      request.sub_kind = 1;
      const pr::LayoutTexts invoice = pr::PrepareDocumentTexts(
          pr::VariantOf(pr::LayoutId::PrnDO8), reader->Read(pr::LayoutId::PrnDO8, no), request,
          words);
      EXPECT_EQ(Satang(invoice.Text("netTotal")), Satang(total));
      EXPECT_EQ(Satang(invoice.Text("vatTotal")), Satang(tax));
      EXPECT_EQ(Satang(invoice.Text("grandTotal")), Satang(total) + Satang(tax));
      const pr::LayoutTexts slip = pr::PrepareSlipTexts(
          pr::LayoutId::SlipDetailVat, reader->Read(pr::LayoutId::SlipDetailVat, no), request,
          words);
      EXPECT_EQ(Satang(slip.Text("firstValue")), Satang(total));
      EXPECT_EQ(Satang(slip.Text("vatValue")), Satang(tax));
      EXPECT_EQ(Satang(slip.Text("thirdValue")), Satang(total) + Satang(tax));
      ++compared;
    }
  }
  EXPECT_GE(compared, 2);  // the shop's VAT sales in those months
}

INSTANTIATE_TEST_SUITE_P(Shops, TaxReportAndPaper,
                         ::testing::Values(testing::ShopValues::Ordinary,
                                           testing::ShopValues::Longest),
                         [](const ::testing::TestParamInfo<testing::ShopValues>& info) {
                           return info.param == testing::ShopValues::Ordinary ? "Ordinary"
                                                                             : "Longest";
                         });

}  // namespace
}  // namespace app::reports
