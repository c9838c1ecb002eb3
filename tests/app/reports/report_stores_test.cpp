// The report windows over their stores: the memory stores answer what the SQL stores
// answer over the fixture shop, and the windows' own behaviour (when a run happens, what
// the totals say, which buttons show, what an error leaves) runs over the memory stores
// without a database file.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/reports/product_ranking.h"
#include "app/reports/profit_store.h"
#include "app/reports/ranking_store.h"
#include "app/reports/line_profit.h"
#include "app/reports/report_dates.h"
#include "app/reports/tax_report.h"
#include "app/reports/tax_store.h"
#include "toolkit/forms/radio_group.h"
#include "toolkit/forms/scripted_dialogs.h"
#include "tests/app/reports/fixture_shop.h"
#include "tests/app/reports/fixture_shop_suite.h"
#include "tests/app/reports/row_texts.h"

namespace app::reports {
namespace {

using testing::Documents;
using testing::FixtureDocument;
using testing::FixtureLine;
using testing::RowTexts;

namespace pd = platform::dataset;

// Looks the label up by object name; when there is none, the text returned names it, as "<no
// Label4>", so a comparison fails with a readable message instead of a null dereference.
QString Text(QWidget& w, const char* name) {
  auto* label = w.findChild<QLabel*>(name);
  return label ? label->text() : QStringLiteral("<no %1>").arg(name);
}

// Loads the fixture documents, sales and purchases alike and with or without tax, into a memory
// store. The fixture flags a sale where the store flags a purchase, hence the negation. Choosing
// which documents belong to a month is left to the store, as that is what the comparison tests.
std::unique_ptr<MemoryTaxStore> TaxStoreOf(const std::vector<FixtureDocument>& documents) {
  auto store = std::make_unique<MemoryTaxStore>();
  for (const FixtureDocument& d : documents)
    store->documents.push_back({!d.sale, d.Date(), d.inv_no, d.cust_name, d.total, d.tax});
  store->business = {"ร้านทดสอบ", "0105551234567"};
  return store;
}

// Flattens the fixture's sales into one store line per document line and takes each product's cost
// from its rprice. Purchases are dropped here, before the store sees them, so the memory store is
// never asked to tell the two apart.
std::unique_ptr<MemoryProfitStore> ProfitStoreOf(const std::vector<FixtureDocument>& documents) {
  auto store = std::make_unique<MemoryProfitStore>();
  for (const FixtureDocument& d : documents) {
    if (!d.sale) continue;
    int line = 0;
    for (const FixtureLine& l : d.lines)
      store->lines.push_back(
          {d.inv_no, d.Date(), ++line, l.pro_no, l.pro_name, l.qty, l.unit_price});
  }
  // Keyed by product number: if a number came twice, the later cost would replace the earlier.
  for (const testing::FixtureProduct& p : testing::Products()) store->costs[p.pro_no] = p.rprice;
  return store;
}

class ReportStoresTest : public testing::FixtureShopSuite {};

// Puts the same eight questions, two kinds of document by four months over a year's turn, to both
// stores. The rows are compared unsorted, so the stores must agree on the order as well as on the
// content.
TEST_F(ReportStoresTest, MemoryTaxStoreAnswersWhatTheSqlStoreAnswers) {
  SqlTaxStore sql(Context());
  auto memory = TaxStoreOf(Documents());
  const std::vector<std::string> fields = {"inv_date", "inv_no", "cust_name", "#total", "#tax"};
  int nonempty = 0;
  for (const bool purchases : {false, true})
    for (const auto& [year, month] : std::vector<std::pair<std::string, std::string>>{
             {"2551", "11"}, {"2551", "12"}, {"2552", "01"}, {"2552", "02"}}) {
      SCOPED_TRACE((purchases ? "purchases " : "sales ") + month + "/" + year);
      sql.OpenMonth(purchases, year, month);
      memory->OpenMonth(purchases, year, month);
      const auto expected = RowTexts(sql.Rows(), fields);
      EXPECT_EQ(RowTexts(memory->Rows(), fields), expected);
      // Adds one for each month in which the SQL store found rows; some months may be empty, but
      // not nearly all of them.
      nonempty += !expected.empty();
    }
  EXPECT_GE(nonempty, 3);  // the comparison saw rows, not only empty months
  sql.Close();
}

TEST_F(ReportStoresTest, MemoryProfitStoreAnswersWhatTheSqlStoreAnswers) {
  SqlProfitStore sql(Context());
  auto memory = ProfitStoreOf(Documents());
  const std::vector<std::string> fields = {"inv_no",   "inv_date", "PRO_NO",
                                           "PRO_NAME", "#PRO_QTY",  "#UNIT_PRICE"};
  // The fixture's own period, then two days over the new year, then a span of twenty years. In the
  // second the start sorts after the end as plain dd/mm/yyyy text ("31/..." against "01/..."), so
  // only a comparison by date key can find its rows.
  for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
           {testing::kPeriodStart, testing::kPeriodEnd},
           {"31/12/2551", "01/01/2552"},
           {"01/01/2540", "31/12/2560"}}) {
    SCOPED_TRACE(from + " .. " + to);
    sql.OpenSaleLines(DateKey(from), DateKey(to));
    memory->OpenSaleLines(DateKey(from), DateKey(to));
    const auto expected = RowTexts(sql.Rows(), fields);
    // Each period must hold rows, since two empty answers would agree and show nothing.
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(RowTexts(memory->Rows(), fields), expected);
  }
  // The costs belong to no period, so one comparison outside the loop is enough.
  EXPECT_EQ(memory->ProductCosts(), sql.ProductCosts());
  sql.Close();
}

// Sales and purchases both go into the memory store, so it has to separate them itself, as the SQL
// store does. The value ranked is the line's total, not quantity times unit price worked out here.
TEST_F(ReportStoresTest, MemoryRankingStoreAnswersWhatTheSqlStoreAnswers) {
  SqlRankingStore sql(Context());
  MemoryRankingStore memory;
  for (const FixtureDocument& d : Documents())
    for (const FixtureLine& l : d.lines)
      memory.lines.push_back({!d.sale, l.pro_no, l.pro_name, l.qty, l.total});
  const std::vector<std::string> fields = {"pro_no", "pro_name", "#c_pro_no", "#s_price", "#s_qty"};
  for (const bool purchases : {false, true})
    for (const bool by_value : {false, true}) {
      SCOPED_TRACE(std::string(purchases ? "purchases" : "sales") +
                   (by_value ? " by value" : " by quantity"));
      sql.OpenRanking(purchases, by_value);
      memory.OpenRanking(purchases, by_value);
      std::vector<std::string> expected = RowTexts(sql.Rows(), fields);
      std::vector<std::string> got = RowTexts(memory.Rows(), fields);
      EXPECT_FALSE(expected.empty());
      // Ties may come in either order: the rows must be the same, and in ranking order.
      const std::string key = by_value ? "s_price" : "s_qty";
      // Gathers the figure the memory store ranked by, in the order its rows come. This must
      // happen before the sorting below, which throws the order away.
      std::vector<double> ranks;
      for (memory.Rows().First(); !memory.Rows().Eof(); memory.Rows().Next())
        ranks.push_back(memory.Rows().FieldByName(key).AsFloat());
      // Read backwards the figures must not fall, which means highest first with ties allowed: 7,
      // 3, 3, 1 passes.
      EXPECT_TRUE(std::is_sorted(ranks.rbegin(), ranks.rend()));
      // With both lists sorted, equal means the same rows the same number of times, whatever order
      // the ties came in.
      std::sort(expected.begin(), expected.end());
      std::sort(got.begin(), got.end());
      EXPECT_EQ(got, expected);
    }
  sql.Close();
}

// ---- The windows over memory stores: no database file.

class ReportWindowsOverStoresTest : public ::testing::Test {
 protected:
  // Holds the reports' today at 15/12/2551 (2008), so the month or period a window proposes does
  // not depend on the day the tests run.
  void SetUp() override {
    SetReportToday([] { return QDate(2008, 12, 15); });
  }
  // The day is set through a free function and would outlast the fixture, so it is taken back
  // after each test.
  void TearDown() override { SetReportToday(nullptr); }
  toolkit::forms::ScopedScriptedUi ui_;
};

// Builds one document whose customer name is derived from its number, so every row has a distinct
// name.
MemoryTaxStore::Document TaxDocument(bool purchase, const char* date, const char* no, double total,
                                     double tax) {
  return {purchase, date, no, "ลูกค้า " + std::string(no), total, tax};
}

struct TaxWindowCase {
  // Also becomes the last part of the test's name, so it must be unique and made of letters and
  // digits.
  const char* name;
  bool purchases;
  const char* year;
  const char* month;
  std::vector<std::string> numbers;  // the rows, in their order
  // Expected as the window writes them, with at least two digits before the point: 9.81 reads
  // "09.81" and zero "00.00".
  const char *value, *vat, *grand;   // Label4, Label1, Label6
};

class TaxWindowOverStoreTest : public ReportWindowsOverStoresTest,
                               public ::testing::WithParamInterface<TaxWindowCase> {};

// Sales with VAT and without, purchases of both kinds, months either side of the one
// asked and the same month of another year.
std::unique_ptr<MemoryTaxStore> TaxShop() {
  auto store = std::make_unique<MemoryTaxStore>();
  // A zero tax is not what leaves a document out: PURC4000001 has none and is still expected in
  // its month, while SALE1000003 and PURC3000001 are not. The December sales are entered last day
  // first, so the expected order is not the order of entry.
  store->documents = {
      TaxDocument(false, "31/12/2551", "SALE2000009", 100, 7),
      TaxDocument(false, "01/12/2551", "SALE2000002", 40.19, 2.81),
      TaxDocument(false, "15/12/2551", "SALE1000003", 500, 0),  // no VAT
      TaxDocument(false, "30/11/2551", "SALE2000001", 10, 0.7),
      TaxDocument(false, "01/01/2552", "SALE2000010", 20, 1.4),
      TaxDocument(false, "10/12/2550", "SALE2000000", 30, 2.1),
      TaxDocument(true, "05/12/2551", "PURC4000001", 0.05, 0),
      TaxDocument(true, "06/12/2551", "PURC3000001", 80, 0),  // no VAT
  };
  store->business = {"ร้านทดสอบ", "0105551234567"};
  return store;
}

// Each case goes through the same steps: choose a month, see that nothing ran, run, then compare
// the rows and the three totals.
TEST_P(TaxWindowOverStoreTest, SumsTheMonthOnlyAfterTheFirstRun) {
  const TaxWindowCase& c = GetParam();
  std::unique_ptr<TTaxReport> w;
  if (c.purchases)
    w = std::make_unique<TbTax>(TaxShop());
  else
    w = std::make_unique<TsTax>(TaxShop());
  w->show();
  w->ComboBox2()->setCurrentText(c.year);
  w->ComboBox1()->setCurrentText(c.month);
  w->ComboBox1Click();
  EXPECT_FALSE(w->Query1().Active());  // a choice before the first run runs nothing
  EXPECT_FALSE(w->findChild<QPushButton*>("BitBtn4")->isEnabled());

  w->SpeedButton3Click();
  EXPECT_TRUE(w->HasRun());
  // Holds for the month without documents too: it is having run, not having rows, that enables the
  // button.
  EXPECT_TRUE(w->findChild<QPushButton*>("BitBtn4")->isEnabled());
  std::vector<std::string> numbers;
  for (w->Query1().First(); !w->Query1().Eof(); w->Query1().Next())
    numbers.push_back(w->Query1().FieldByName("inv_no").AsString());
  EXPECT_EQ(numbers, c.numbers);
  EXPECT_EQ(Text(*w, "Label4"), c.value);
  EXPECT_EQ(Text(*w, "Label1"), c.vat);
  EXPECT_EQ(Text(*w, "Label6"), c.grand);
  EXPECT_TRUE(ui_->Messages().isEmpty());
}

// December's sales add 100 + 40.19 = 140.19 and 7 + 2.81 = 9.81, in all 150.00; SALE1000003 would
// have added 500. January has the one sale, 20 + 1.40 = 21.40. The empty month must show zeros,
// not blank labels.
INSTANTIATE_TEST_SUITE_P(
    Months, TaxWindowOverStoreTest,
    ::testing::Values(
        TaxWindowCase{"SalesOfDecember",
                      false,
                      "2551",
                      "12",
                      {"SALE2000002", "SALE2000009"},
                      "140.19",
                      "09.81",
                      "150.00"},
        TaxWindowCase{
            "SalesOfJanuary", false, "2552", "01", {"SALE2000010"}, "20.00", "01.40", "21.40"},
        TaxWindowCase{"SalesOfAMonthWithNone", false, "2552", "02", {}, "00.00", "00.00", "00.00"},
        TaxWindowCase{
            "PurchasesOfDecember", true, "2551", "12", {"PURC4000001"}, "00.05", "00.00", "00.05"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReportWindowsOverStoresTest, TaxWindowRerunsOnAChoiceAndHeadsTheReport) {
  TsTax w(TaxShop());
  w.show();
  // No month is chosen first: the 150.00 below is December 2551, the month of the fixed today.
  w.SpeedButton3Click();
  EXPECT_EQ(Text(w, "Label6"), "150.00");
  w.ComboBox2()->setCurrentText("2552");
  w.ComboBox1()->setCurrentText("01");
  w.ComboBox1Click();  // after the first run a choice runs again
  EXPECT_EQ(Text(w, "Label6"), "21.40");
  // The page must carry the store's business name and number as well as the row of the month now
  // shown, not of the first run.
  const QString page = w.BuildReport(1).Dump();
  EXPECT_TRUE(page.contains(QString::fromUtf8("ร้านทดสอบ"))) << page.toStdString();
  EXPECT_TRUE(page.contains("0105551234567"));
  EXPECT_TRUE(page.contains("SALE2000010"));
}

TEST_F(ReportWindowsOverStoresTest, AStoreErrorIsShownAndLeavesTheWindowUsable) {
  auto tax = TaxShop();
  // The window takes the store over, so a reference is kept to make it fail later; it is valid
  // only while the window keeps the store.
  MemoryTaxStore& tax_store = *tax;
  TsTax w(std::move(tax));
  w.show();
  w.SpeedButton3Click();
  tax_store.fail_with = "the disk is gone";
  // Empties the list so that the count of one below is the failed run's message alone.
  ui_->Clear();
  w.SpeedButton3Click();
  ASSERT_EQ(ui_->Messages().size(), 1);
  EXPECT_TRUE(ui_->Messages()[0].contains("the disk is gone"));
  // A busy cursor left set after the error would cover the whole application.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_TRUE(w.RunButton()->isEnabled());
  EXPECT_EQ(Text(w, "Label6"), "150.00");  // the last good run's totals stay
  tax_store.fail_with.clear();
  w.SpeedButton3Click();
  // Still one: the run that succeeds after the error adds no message.
  EXPECT_EQ(ui_->Messages().size(), 1);
  EXPECT_EQ(Text(w, "Label6"), "150.00");

  // Here the very first run fails, so there are no earlier totals to keep: the label stays at 0.00
  // and the button stays hidden.
  auto profit = std::make_unique<MemoryProfitStore>();
  profit->fail_with = "locked by another workstation";
  Trep_profit p(std::move(profit));
  p.show();
  ui_->Clear();
  p.SpeedButton3Click();
  ASSERT_EQ(ui_->Messages().size(), 1);
  EXPECT_TRUE(ui_->Messages()[0].contains("locked by another workstation"));
  EXPECT_TRUE(p.RunButton()->isEnabled());
  EXPECT_EQ(Text(p, "Label8"), "0.00");
  EXPECT_FALSE(p.findChild<QPushButton*>("SpeedButton4")->isVisible());
}

TEST_F(ReportWindowsOverStoresTest, ProfitOfThePeriodAtEachProductsCost) {
  auto store = std::make_unique<MemoryProfitStore>();
  store->lines = {
      {"SALE2000002", "01/12/2551", 1, "P1", "หนึ่ง", 2, 50},      // 100 - 2*30
      {"SALE2000002", "01/12/2551", 2, "GONE", "เลิกขาย", 1, 9},  // no cost: 9
      {"SALE2000001", "31/01/2552", 1, "P2", "สอง", 3, 10},      // 30 - 3*12.5
      {"SALE2000000", "30/11/2551", 1, "P1", "หนึ่ง", 100, 50},    // before the period
      {"SALE2000003", "01/02/2552", 1, "P1", "หนึ่ง", 100, 50},    // after it
  };
  store->costs = {{"P1", 30}, {"P2", 12.5}};
  Trep_profit w(std::move(store));
  w.show();
  EXPECT_FALSE(w.findChild<QPushButton*>("SpeedButton4")->isVisible());  // no run yet
  // The period is 01/12/2551 to 31/01/2552 with both ends included: there are sales on each end
  // day, and others one day outside whose 100 pieces would swamp the result.
  w.Picker1()->setDate(QDate(2008, 12, 1));
  w.Picker2()->setDate(QDate(2009, 1, 31));
  w.SpeedButton3Click();
  EXPECT_DOUBLE_EQ(w.Difference(), 40 + 9 - 7.5);
  EXPECT_EQ(Text(w, "Label8"), "41.50");
  EXPECT_TRUE(w.findChild<QPushButton*>("SpeedButton4")->isVisible());
  std::vector<std::string> order;
  for (w.Query1().First(); !w.Query1().Eof(); w.Query1().Next())
    order.push_back(w.Query1().FieldByName("inv_no").AsString() + "/" +
                    w.Query1().FieldByName("PRO_NO").AsString() + "=" +
                    std::to_string(w.Query1().FieldByName("mbalance").AsFloat()));
  // Rows come by document number, not by date: SALE2000001 is dated 31/01/2552 yet precedes
  // SALE2000002 of 01/12/2551. Within a document they keep the line order. A loss shows as a
  // negative balance.
  EXPECT_EQ(order, (std::vector<std::string>{"SALE2000001/P2=-7.500000", "SALE2000002/P1=40.000000",
                                             "SALE2000002/GONE=9.000000"}));

  w.Picker1()->setDate(QDate(2009, 3, 1));  // a period with no sales
  w.Picker2()->setDate(QDate(2009, 3, 31));
  // Closing the calendar reads the list again without the run button; the difference and the
  // button must fall back, not keep the last period's state.
  w.Picker2CloseUp();
  EXPECT_EQ(w.Difference(), 0);
  EXPECT_EQ(Text(w, "Label8"), "0.00");
  EXPECT_FALSE(w.findChild<QPushButton*>("SpeedButton4")->isVisible());
}

TEST_F(ReportWindowsOverStoresTest, BestSellersRankAsTheWindowOpensAndByValueOnAChoice) {
  auto store = std::make_unique<MemoryRankingStore>();
  // P1 stands on two lines that must be added up: quantity 5 + 2 = 7, value 10 + 4 = 14. The sales
  // come to 14 + 100 + 30 = 144; the purchase would have added 5000.
  store->lines = {
      {false, "P1", "หนึ่ง", 5, 10}, {false, "P2", "สอง", 1, 100}, {false, "P1", "หนึ่ง", 2, 4},
      {false, "P3", "สาม", 3, 30}, {true, "P9", "ซื้อ", 50, 5000},  // a purchase: not ranked
  };
  TBest_Sale w(std::move(store));
  // Neither show() nor a run button is needed: the constructor has already read the ranking.
  ASSERT_TRUE(w.Query1().Active());  // the first order runs as the window opens
  EXPECT_DOUBLE_EQ(w.ValueTotal(), 144);
  // Walks the query afresh at each call, so the same lambda serves before and after the order
  // changes.
  auto order = [&w] {
    std::vector<std::string> codes;
    for (w.Query1().First(); !w.Query1().Eof(); w.Query1().Next())
      codes.push_back(w.Query1().FieldByName("pro_no").AsString());
    return codes;
  };
  EXPECT_EQ(order(), (std::vector<std::string>{"P1", "P3", "P2"}));  // by quantity 7, 3, 1
  // Changing the choice is enough to rank again.
  w.RadioGroup1()->SetItemIndex(1);
  EXPECT_EQ(order(), (std::vector<std::string>{"P2", "P3", "P1"}));  // by value 100, 30, 14
  EXPECT_TRUE(ui_->Messages().isEmpty());

  auto failing = std::make_unique<MemoryRankingStore>();
  failing->fail_with = "the file is damaged";
  // The read in the constructor fails, yet the window is still built: the error becomes a message,
  // the query stays closed and the total is zero. No Clear() is needed first, as the list was just
  // seen to be empty.
  TBest_Buy b(std::move(failing));
  ASSERT_EQ(ui_->Messages().size(), 1);
  EXPECT_TRUE(ui_->Messages()[0].contains("the file is damaged"));
  EXPECT_FALSE(b.Query1().Active());
  EXPECT_EQ(b.ValueTotal(), 0);
}

}  // namespace
}  // namespace app::reports
