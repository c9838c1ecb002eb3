// Every report's query and totals on the fixture shop, against figures computed here from
// the fixture's own list of documents.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <tuple>

#include "app/reports/fixed_point.h"
#include "app/reports/report_database.h"
#include "app/reports/report_dates.h"
#include "app/reports/report_runs.h"
#include "app/reports/report_sql.h"
#include "app/shell/sql_connection.h"
#include "engine/components/query/query.h"
#include "platform/dataset/fields.h"
#include "tests/app/reports/fixture_shop.h"

namespace app::reports {
namespace {

using testing::Documents;
using testing::FixtureDocument;
using testing::FixtureLine;
using testing::kPeriodEnd;
using testing::kPeriodStart;

// One fixture shop serves a whole suite, since building it per test would repeat the work, so its
// tests may only read from it. The pointer is static and shared by the derived parameterized
// suites too: googletest runs the suite hooks around each of them, so each gets a new shop and
// frees it at its end. Each test still gets its own db_.
class ReportQueriesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { shop_ = new testing::FixtureShop; }
  static void TearDownTestSuite() {
    delete shop_;
    shop_ = nullptr;
  }

  // Runs while db_ is being initialized, so it may read the static shop_ but no other member of
  // the object. SetUpTestSuite has filled shop_ by then.
  ReportContext Context() const {
    ReportContext c;
    c.database_file = shop_->file();
    c.data_folder = shop_->folder();
    return c;
  }

  // Both ends count as inside. The comparison goes through DateKey because the dates are written
  // day first: as plain text "01/01/2552" would sort before "01/12/2551".
  static bool InPeriod(const FixtureDocument& d, const std::string& from = kPeriodStart,
                       const std::string& to = kPeriodEnd) {
    return d.DateKey() >= DateKey(from) && d.DateKey() <= DateKey(to);
  }

  // inv_no/pro_no of every row, in order.
  static std::vector<std::string> RowKeys(vel::TVelQuery& q) {
    // Keeps the order of the result set, so comparing with a vector checks the sorting as well as
    // the rows. The query is left at its end, and a caller that needs a row afterwards has to move
    // the cursor.
    std::vector<std::string> keys;
    for (q.First(); !q.Eof(); q.Next())
      keys.push_back(q.FieldByName("inv_no").AsString() + "/" + q.FieldByName("PRO_NO").AsString());
    return keys;
  }

  // Owned by the suite hooks: set before the first test of a suite, deleted and nulled after its
  // last.
  static testing::FixtureShop* shop_;
  ReportDatabase db_{Context()};
};

testing::FixtureShop* ReportQueriesTest::shop_ = nullptr;

// Mode 0 lists purchases and 1 sales; tax 0 is lump sum and 1 is VAT. The name becomes part of the
// test's name, so it has to be unique in the suite and made of letters, digits or underscores.
struct ListCase {
  int mode, tax;
  const char* name;
};

class BuySaleListTest : public ReportQueriesTest,
                        public ::testing::WithParamInterface<ListCase> {};

TEST_P(BuySaleListTest, RowsAndTotalsMatchTheDocuments) {
  const ListCase c = GetParam();
  // The four combinations map to the type digit inside the document number: purchases give 3 for
  // lump sum and 4 for VAT, sales give 1 and 2. Mode 1 with tax 1, for example, expects documents
  // with digit 2.
  const char digit = c.mode == 0 ? (c.tax == 0 ? '3' : '4') : (c.tax == 0 ? '1' : '2');
  std::vector<std::string> expected_rows;
  double s = 0, v = 0, d = 0;
  for (const FixtureDocument& doc : Documents()) {
    if (doc.sale != (c.mode == 1) || doc.TypeDigit() != digit || !InPeriod(doc)) continue;
    // The discount belongs to the document, so it is added outside the line loop. Inside it, a
    // document of three lines would count its discount three times.
    d += doc.discount;
    for (const FixtureLine& l : doc.lines) {
      expected_rows.push_back(doc.inv_no + "/" + l.pro_no);
      s += l.total;
      v += l.tax;
    }
  }
  auto list = db_.NewQuery();
  auto discounts = db_.NewQuery();
  // The calculated fields are added while the query is still closed, before OpenStatement runs it;
  // the other tests that use such fields keep the same order.
  AddLineCalcFields(*list);
  OpenStatement(*list, BuySaleListSql(c.mode, c.tax), DateKey(kPeriodStart), DateKey(kPeriodEnd));
  OpenStatement(*discounts, BuySaleDiscountSql(c.mode, c.tax), DateKey(kPeriodStart), DateKey(kPeriodEnd));
  // The expected rows follow the order of the fixture's list, so this also pins the order in which
  // the statement returns documents and lines.
  EXPECT_EQ(RowKeys(*list), expected_rows);
  // RowKeys has just left the list at its end, so this also shows that the sums do not depend on
  // where the cursor stands.
  const BuySaleTotals t = SumBuySale(*list, *discounts);
  EXPECT_NEAR(t.line_total, s, 1e-9);
  EXPECT_NEAR(t.vat, v, 1e-9);
  EXPECT_NEAR(t.discount, d, 1e-9);
  // Two different deductions from the same line sum: Total takes off the VAT, Net takes off the
  // document discounts. With lines of 100, VAT of 7 and a discount of 10 they would be 93 and 90.
  EXPECT_NEAR(t.Total(), s - v, 1e-9);
  EXPECT_NEAR(t.Net(), s - d, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(ModesAndTaxTypes, BuySaleListTest,
                         ::testing::Values(ListCase{0, 0, "PurchasesLumpSum"},
                                           ListCase{0, 1, "PurchasesVat"},
                                           ListCase{1, 0, "SalesLumpSum"},
                                           ListCase{1, 1, "SalesVat"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReportQueriesTest, CalculatedFieldsOfTheList) {
  auto list = db_.NewQuery();
  AddLineCalcFields(*list);
  OpenStatement(*list, BuySaleListSql(1, 1), DateKey(kPeriodStart), DateKey(kPeriodEnd));
  // Moves the cursor to the P001 row that the checks below read. It is an assertion because,
  // without a match, they would look at some other row.
  ASSERT_TRUE(list->Locate("PRO_NO", {platform::dataset::Value::Text("P001")}, {}));
  EXPECT_EQ(list->FieldByName("inv_no").AsString(), "SALE2000002");
  EXPECT_DOUBLE_EQ(list->FieldByName("tt_price").AsFloat(), 125.0);  // 12.5 x 10
  // The line's discount of 10 is a percentage: 125 less 12.5 leaves 112.5. VAT at 7 percent of
  // that is 7.875, rounded to 7.88, and the price with VAT is built from the rounded figure: 112.5
  // + 7.88 = 120.38.
  EXPECT_DOUBLE_EQ(list->FieldByName("total_price").AsFloat(), 112.5);
  EXPECT_DOUBLE_EQ(list->FieldByName("total_rate_vat").AsFloat(), 7.88);
  EXPECT_DOUBLE_EQ(list->FieldByName("total_vat").AsFloat(), 120.38);
  EXPECT_DOUBLE_EQ(list->FieldByName("DISCOUNT_1").AsFloat(), 10);
}

TEST_F(ReportQueriesTest, EmptyAndReversedRangesGiveNothing) {
  auto list = db_.NewQuery();
  auto discounts = db_.NewQuery();
  AddLineCalcFields(*list);
  // The period's end goes in as the lower bound, so no date can satisfy both. These reports do not
  // swap reversed dates, unlike the ranges of the customer register, and summing the empty queries
  // has to give zeros.
  OpenStatement(*list, BuySaleListSql(1, 0), DateKey(kPeriodEnd), DateKey(kPeriodStart));
  OpenStatement(*discounts, BuySaleDiscountSql(1, 0), DateKey(kPeriodEnd), DateKey(kPeriodStart));
  EXPECT_TRUE(list->IsEmpty());
  const BuySaleTotals t = SumBuySale(*list, *discounts);
  EXPECT_EQ(t.line_total, 0);
  EXPECT_EQ(t.discount, 0);
}

// The lists by time and salesperson: sales lines of the period, narrowed.
struct FilterCase {
  // The statement is built with its filter when the case is created; the period's dates are
  // supplied later by OpenStatement. The predicate repeats the same filter in C++ on the fixture's
  // documents, and is a plain function pointer, so its lambdas cannot capture anything.
  const char* name;
  ReportStatement statement;
  bool (*keep)(const FixtureDocument&);
};

class SaleFilterTest : public ReportQueriesTest, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(SaleFilterTest, ListsTheLinesOfTheChosenDocuments) {
  std::vector<std::string> expected;
  ListTotals want{};
  for (const FixtureDocument& doc : Documents()) {
    // The predicate is tested last on purpose: the time window case dereferences inv_time, so it
    // must see nothing but sales of the period, and each of those needs a time in the fixture.
    if (!doc.sale || !InPeriod(doc) || !GetParam().keep(doc)) continue;
    for (const FixtureLine& l : doc.lines) {
      expected.push_back(doc.inv_no + "/" + l.pro_no);
      want[0] += l.total;
      want[3] += l.tax;
    }
  }
  // Slot 5 is expected to repeat the line sum of slot 0. The slots not set here stay 0 from the
  // braces above and are compared as well, so a value turning up in one of them fails the test.
  want[5] = want[0];
  auto list = db_.NewQuery();
  AddLineCalcFields(*list);
  OpenStatement(*list, GetParam().statement, DateKey(kPeriodStart), DateKey(kPeriodEnd));
  EXPECT_EQ(RowKeys(*list), expected);
  const ListTotals got = SumSaleList(*list);
  for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-9) << i;
}

// The window includes both its ends, and a reversed one lists nothing. An empty salesperson code
// is a real filter that matches no sale, not a way to say "all". The name prefix case expects each
// sale that has a name, which holds while the names in the period share that prefix; a salesperson
// named otherwise in the fixture needs a stricter predicate.
INSTANTIATE_TEST_SUITE_P(
    Filters, SaleFilterTest,
    ::testing::Values(
        // "All" keeps the sale without a salesperson (its sale_no is NULL).
        FilterCase{"AllTimes", SaleByTimeSql(true, "", ""), [](const FixtureDocument&) { return true; }},
        FilterCase{"AllSalespeople", SaleByPersonSql(2, ""),
                   [](const FixtureDocument&) { return true; }},
        FilterCase{"TimeWindow", SaleByTimeSql(false, "09:00:00", "15:00:00"),
                   [](const FixtureDocument& d) { return *d.inv_time >= "09:00:00" && *d.inv_time <= "15:00:00"; }},
        FilterCase{"ReversedTimeWindow", SaleByTimeSql(false, "15:00:00", "09:00:00"),
                   [](const FixtureDocument&) { return false; }},
        FilterCase{"SalespersonCode", SaleByPersonSql(0, "S01"),
                   [](const FixtureDocument& d) { return d.sale_no == std::optional<std::string>("S01"); }},
        FilterCase{"SalespersonNamePrefix", SaleByPersonSql(1, "สม"),
                   [](const FixtureDocument& d) { return d.sale_name.has_value(); }},
        FilterCase{"EmptyCodeListsNothing", SaleByPersonSql(0, ""),
                   [](const FixtureDocument&) { return false; }}),
    [](const auto& info) { return std::string(info.param.name); });

// Tax picks the sale type, 0 for digit 1 and 1 for digit 2. Status 0 to 3 asks for that one send
// status and 4 for all of them. Order is the sort choice, of which 3 sorts by status.
struct StatusCase {
  const char* name;
  int tax, status, order;
};

class StatusSendTest : public ReportQueriesTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(StatusSendTest, ListsDocumentsWithNameAndStatus) {
  const StatusCase c = GetParam();
  std::vector<const FixtureDocument*> expected;
  for (const FixtureDocument& doc : Documents()) {
    if (!doc.sale || !InPeriod(doc) || doc.TypeDigit() != (c.tax == 0 ? '1' : '2')) continue;
    // Status 4 skips this filter. Below it the number is turned into the stored one-character
    // text, so 2 becomes "2".
    if (c.status < 4 && doc.fg_send != std::string(1, static_cast<char>('0' + c.status))) continue;
    expected.push_back(&doc);
  }
  // The customer names are read into a map before the list is opened, and the calculated field
  // takes each row's name from that map.
  auto names = std::make_shared<std::map<std::string, std::string>>(
      ReadTextMap(db_, kCustomerNamesSql));
  auto list = db_.NewQuery();
  AddStatusCalcFields(*list, names);
  OpenStatement(*list, StatusSendSql(c.tax, c.status, c.order), DateKey(kPeriodStart), DateKey(kPeriodEnd));
  std::set<std::string> got;
  std::string previous_key;
  for (list->First(); !list->Eof(); list->Next()) {
    const std::string inv_no = list->FieldByName("inv_no").AsString();
    got.insert(inv_no);
    // The rows are matched by document number instead of by position, because the expected
    // documents are in fixture order while the list follows the chosen sort.
    const auto doc = std::find_if(expected.begin(), expected.end(),
                                  [&](const FixtureDocument* d) { return d->inv_no == inv_no; });
    // Has to stop the test: the lines below dereference the iterator, which is not allowed at the
    // end of the vector.
    ASSERT_NE(doc, expected.end()) << inv_no;
    std::string name;
    // A customer number that is not in the register leaves the name empty, and the report is
    // expected to show the same.
    for (const auto& customer : testing::Customers())
      if (customer.cust_no == (*doc)->cust_no) name = customer.cust_name;
    EXPECT_EQ(list->FieldByName("mcust_name").AsString(), name) << inv_no;
    EXPECT_EQ(list->FieldByName("mstatus_send").AsString(), StatusText((*doc)->fg_send));
    // Picks the value the rows should be sorted by: the status for order 3, the document number
    // for orders 0 and 2. Date order is left out of the comparison below. Equal neighbours pass,
    // as two documents may share a status, and the empty starting key lets the first row through.
    const std::string key = c.order == 1 ? (*doc)->DateKey() : c.order == 3 ? (*doc)->fg_send : inv_no;
    if (c.order != 1) {
      EXPECT_LE(previous_key, key);
    }
    previous_key = key;
  }
  // Each row was found among the expected documents, so equal counts of distinct numbers mean that
  // none is missing.
  EXPECT_EQ(got.size(), expected.size());
}

INSTANTIATE_TEST_SUITE_P(Choices, StatusSendTest,
                         ::testing::Values(StatusCase{"LumpSumAll", 0, 4, 0},
                                           StatusCase{"VatAllByStatus", 1, 4, 3},
                                           StatusCase{"LumpSumOrdered", 0, 0, 0},
                                           StatusCase{"LumpSumReturned", 0, 3, 2},
                                           StatusCase{"VatReceived", 1, 2, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// A code outside the known ones, or an empty one, gives an empty text instead of an error, so a
// row with an odd status can still be listed.
TEST_F(ReportQueriesTest, StatusTexts) {
  EXPECT_EQ(StatusText("0"), "สั่ง");
  EXPECT_EQ(StatusText("3"), "คืน");
  EXPECT_EQ(StatusText("7"), "");
  EXPECT_EQ(StatusText(""), "");
}

TEST_F(ReportQueriesTest, DailyProfitCostsComeFromTheRegisterOnce) {
  // A code holding a single quote is found; a product no longer registered costs 0.
  std::map<std::string, double> rprice;
  for (const auto& p : testing::Products()) rprice[p.pro_no] = p.rprice;
  double want = 0;
  for (const FixtureDocument& doc : Documents()) {
    if (!doc.sale || !InPeriod(doc)) continue;
    for (const FixtureLine& l : doc.lines) {
      // Testing with count first keeps the lookup from adding unregistered products to the map.
      const double cost = rprice.count(l.pro_no) ? rprice[l.pro_no] : 0.0;
      // Profit is unit price times quantity less cost times quantity. It starts from the price
      // before the line's discount: 12.5 x 10 counts as 125 even where the line is sold at 10
      // percent off.
      want += l.unit_price * l.qty - l.qty * cost;
    }
  }
  auto costs = std::make_shared<std::map<std::string, double>>(ReadNumberMap(db_, kProductCostsSql));
  auto list = db_.NewQuery();
  AddProfitCalcFields(*list, costs);
  ReportStatement s = SaleLinesWithPersonSql();
  OpenStatement(*list, s, DateKey(kPeriodStart), DateKey(kPeriodEnd));
  EXPECT_NEAR(SumProfit(*list), want, 1e-9);
  // SumProfit has walked the rows, so the cursor is placed anew. The number goes in as a value,
  // not as a piece of filter text, and its quote needs no escaping.
  ASSERT_TRUE(list->Locate("PRO_NO", {platform::dataset::Value::Text("P'003")}, {}));
  EXPECT_DOUBLE_EQ(list->FieldByName("maver_price_in").AsFloat(), 100);
  EXPECT_NEAR(list->FieldByName("mbalance").AsFloat(), 140.19 - 100, 1e-9);
  ASSERT_TRUE(list->Locate("PRO_NO", {platform::dataset::Value::Text("P999")}, {}));
  EXPECT_DOUBLE_EQ(list->FieldByName("maver_price_in").AsFloat(), 0);
}

// Year and month are texts compared with the parts of the document's date, so they have to be
// written as the dates write them: four digits and two digits.
struct TaxCase {
  const char* name;
  bool purchases;
  const char* year;
  const char* month;
};

class TaxReportTest : public ReportQueriesTest, public ::testing::WithParamInterface<TaxCase> {};

TEST_P(TaxReportTest, VatDocumentsOfTheMonthWithExactTotals) {
  const TaxCase c = GetParam();
  std::vector<std::string> expected;
  // Fixed-point sums do not depend on the order of adding, so the totals below are compared for
  // exact equality, where the sums in double elsewhere need a tolerance.
  Fixed4 value, vat;
  for (const FixtureDocument& doc : Documents()) {
    const std::string date = doc.Date();
    if (doc.sale == c.purchases || doc.TypeDigit() != (c.purchases ? '4' : '2')) continue;
    // Dates read dd/mm/yyyy: in "01/12/2551" position 6 gives "2551" and position 3 gives "12". A
    // month passed as "1" equals no such part, so that case expects an empty list and zero totals.
    if (date.substr(6, 4) != c.year || date.substr(3, 2) != c.month) continue;
    expected.push_back(doc.inv_no);
    value += doc.total;
    vat += doc.tax;
  }
  // The report lists by document number, while the fixture's list may hold its documents in
  // another order.
  std::sort(expected.begin(), expected.end());
  auto list = db_.NewQuery();
  OpenStatement(*list, TaxReportSql(c.purchases, c.year, c.month));
  std::vector<std::string> got;
  for (list->First(); !list->Eof(); list->Next()) got.push_back(list->FieldByName("inv_no").AsString());
  EXPECT_EQ(got, expected);
  const TaxTotals t = SumTax(*list);
  EXPECT_EQ(t.value, value);
  EXPECT_EQ(t.vat, vat);
  EXPECT_EQ(t.Grand(), value + vat);
}

INSTANTIATE_TEST_SUITE_P(Months, TaxReportTest,
                         ::testing::Values(TaxCase{"SalesDecember", false, "2551", "12"},
                                           TaxCase{"SalesJanuary", false, "2552", "01"},
                                           TaxCase{"PurchasesDecember", true, "2551", "12"},
                                           TaxCase{"PurchasesJanuary", true, "2552", "01"},
                                           TaxCase{"MonthWithoutLeadingZero", false, "2552", "1"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The pair holds whether purchases are ranked instead of sales, and the order: 0 by quantity, 1 by
// value.
class BestTest : public ReportQueriesTest, public ::testing::WithParamInterface<std::pair<bool, int>> {};

TEST_P(BestTest, RanksEveryLineEverStored) {
  const auto [purchases, order] = GetParam();
  struct Rank {
    int count = 0;
    double price = 0, qty = 0;
  };
  // Number and name together form the key, so a product stored under two names in its lines makes
  // two ranks. No period is applied: documents of any date count.
  std::map<std::pair<std::string, std::string>, Rank> want;
  double total = 0;
  for (const FixtureDocument& doc : Documents()) {
    if (doc.sale == purchases) continue;
    for (const FixtureLine& l : doc.lines) {
      Rank& r = want[{l.pro_no, l.pro_name}];
      ++r.count;
      r.price += l.total;
      r.qty += l.qty;
      total += l.total;
    }
  }
  auto list = db_.NewQuery();
  OpenStatement(*list, BestSql(purchases, order));
  size_t rows = 0;
  // Larger than any figure in the fixture, so the first row passes the descending check.
  double previous = 1e300;
  for (list->First(); !list->Eof(); list->Next(), ++rows) {
    const auto found = want.find({list->FieldByName("pro_no").AsString(), list->FieldByName("pro_name").AsString()});
    ASSERT_NE(found, want.end());
    EXPECT_EQ(list->FieldByName("c_pro_no").AsInteger(), found->second.count);
    EXPECT_NEAR(list->FieldByName("s_price").AsFloat(), found->second.price, 1e-9);
    EXPECT_NEAR(list->FieldByName("s_qty").AsFloat(), found->second.qty, 1e-9);
    const double key = order == 0 ? found->second.qty : found->second.price;
    // Ranks run from high to low and ties are allowed. The small margin absorbs rounding in the
    // sums, which were added up in double.
    EXPECT_LE(key, previous + 1e-9);
    previous = key;
  }
  // Each row was found in the expected map above, so an equal count shows that no rank was left
  // out.
  EXPECT_EQ(rows, want.size());
  EXPECT_NEAR(SumBest(*list), total, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Rankings, BestTest,
                         ::testing::Values(std::pair{false, 0}, std::pair{false, 1},
                                           std::pair{true, 0}, std::pair{true, 1}),
                         [](const auto& info) {
                           // The parameter has no name of its own, so one is put together from its
                           // parts: {false, 0} becomes SoldByQuantity.
                           return std::string(info.param.first ? "Bought" : "Sold") +
                                  (info.param.second == 0 ? "ByQuantity" : "ByValue");
                         });

TEST_F(ReportQueriesTest, IncomeAndExpenseOfThePeriod) {
  Fixed4 income, expense;
  // One slot per calendar month, January at 0 and December at 11, whatever the year. In a period
  // running from December into January the later month therefore takes the first slot, and month
  // has to be between 1 and 12 for the index to be valid.
  MonthSums sales{}, purchases{};
  for (const FixtureDocument& doc : Documents()) {
    if (!InPeriod(doc)) continue;
    (doc.sale ? income : expense) += doc.sum_total;
    (doc.sale ? sales : purchases)[static_cast<size_t>(doc.month - 1)] += doc.sum_total;
  }
  auto q = db_.NewQuery();
  OpenStatement(*q, IncomeSql(false), DateKey(kPeriodStart), DateKey(kPeriodEnd));
  EXPECT_EQ(SumFixed(*q, "sum_total"), income);
  // The same query object is given one statement after another; each OpenStatement replaces the
  // previous result without a separate close here. True selects purchases, which count as expense.
  OpenStatement(*q, IncomeSql(true), DateKey(kPeriodStart), DateKey(kPeriodEnd));
  EXPECT_EQ(SumFixed(*q, "sum_total"), expense);

  // Both start at zero, so a month without documents compares as 0 on either side.
  MonthSums got_sales{}, got_purchases{};
  OpenStatement(*q, GraphSql(false), DateKey(kPeriodStart), DateKey(kPeriodEnd));
  AddByMonth(*q, got_sales);
  OpenStatement(*q, GraphSql(true), DateKey(kPeriodStart), DateKey(kPeriodEnd));
  AddByMonth(*q, got_purchases);
  for (size_t m = 0; m < 12; ++m) {
    EXPECT_NEAR(got_sales[m], sales[m], 1e-9) << m;
    EXPECT_NEAR(got_purchases[m], purchases[m], 1e-9) << m;
  }
}

TEST_F(ReportQueriesTest, AMissingTableReachesTheCaller) {
  auto q = db_.NewQuery();
  // The failure has to leave OpenStatement as an exception. Without one, a report on a damaged
  // database would look like a report with no rows.
  EXPECT_THROW(OpenStatement(*q, ReportStatement{{"select * from no_such_table"}, {}}), std::exception);
  // The component stays usable for the next run.
  OpenStatement(*q, IncomeSql(false), DateKey(kPeriodStart), DateKey(kPeriodEnd));
  EXPECT_FALSE(q->IsEmpty());
}


// Stock on hand computed here from the fixture's list: opening stock plus stock-in lines
// stored with STK_POST 2 minus sale lines stored with STK_POST 1, of every date and type.
std::map<std::string, double> ExpectedStock() {
  std::map<std::string, double> stock;
  // Starting from the register gives an entry to products without any lines. With an opening stock
  // of 5, a receipt of 10 posted as 2 and a sale of 3 posted as 1, the result is 12.
  for (const auto& p : testing::Products()) stock[p.pro_no] = p.total;
  for (const FixtureDocument& d : Documents())
    for (const FixtureLine& l : d.lines) {
      // Lines of unregistered products are passed over. Indexing the map with their numbers would
      // add entries that the product list never shows, and the size check in the stock test would
      // fail.
      if (!stock.count(l.pro_no)) continue;
      if (!d.sale && l.stk_post == 2) stock[l.pro_no] += l.qty;
      if (d.sale && l.stk_post == 1) stock[l.pro_no] -= l.qty;
    }
  return stock;
}

TEST_F(ReportQueriesTest, StockOnHandOfEveryProduct) {
  // The sums of all lines are read once, before the product list is opened; the calculated field
  // then combines them with each row's opening stock.
  auto sums = std::make_shared<const StockSums>(ReadStockSums(db_));
  auto products = db_.NewQuery();
  AddStockOnHandField(*products, sums);
  OpenStatement(*products, ProductSearchSql(5, 1, ""));
  const std::map<std::string, double> expected = ExpectedStock();
  std::map<std::string, double> got;
  for (products->First(); !products->Eof(); products->Next())
    got[products->FieldByName("PRO_NO").AsString()] = products->FieldByName("m_pro_total").AsFloat();
  // Compared before the values, because got[no] below quietly creates a zero for a product the
  // list did not return.
  ASSERT_EQ(got.size(), expected.size());
  for (const auto& [no, value] : expected) EXPECT_NEAR(got[no], value, 1e-9) << no;
  EXPECT_DOUBLE_EQ(got["P004"], -2);  // no lines: its opening stock
  double total = 0;
  for (const auto& [no, value] : expected) total += value;
  EXPECT_NEAR(SumStockOnHand(*products), total, 1e-9);
}

// A line belongs to the product whose number it carries exactly, as the product table's
// unique index tells numbers apart: "p001" may be a product of its own, or an item typed
// in a document that the register does not know, and its lines are never P001's stock
// (the register and the document windows read P001's lines by its exact number too).
TEST_F(ReportQueriesTest, StockSumsKeepProductNumbersThatDifferInCaseApart) {
  StockSums sums;
  sums.stock_in = {{"P001", {10, 0}}, {"p001", {100, 0}}};
  sums.sales = {{"P001", {4, 0}}};
  // Opening stock 1 plus 10 in less 4 out gives 7. The lower-case number has its own receipt, 1 +
  // 100 = 101, and a number without sums keeps just its opening stock of 1.
  EXPECT_DOUBLE_EQ(app::stock::StockOnHand(1, sums.Of("P001")), 7);
  EXPECT_DOUBLE_EQ(app::stock::StockOnHand(1, sums.Of("p001")), 101);
  EXPECT_DOUBLE_EQ(app::stock::StockOnHand(1, sums.Of("P0011")), 1);
  // The sums a window reads are keyed the same way: no line of the shop says "p001".
  const StockSums read = ReadStockSums(db_);
  EXPECT_DOUBLE_EQ(read.Of("p001").Balance(), 0);
  EXPECT_NE(read.Of("P001").Balance(), 0);
}

// Mode chooses what the text is matched against, and sort 1 orders by number, 0 by name. The
// expected numbers are in listing order.
struct SearchCase {
  int mode, sort;
  const char* text;
  std::vector<std::string> numbers;
  const char* name;
};
// Makes googletest print the case's name in its messages instead of the raw bytes of the struct.
// It is found through the argument's namespace, so it has to stay next to the type.
void PrintTo(const SearchCase& c, std::ostream* os) { *os << c.name; }

class ProductSearchTest : public ReportQueriesTest,
                          public ::testing::WithParamInterface<SearchCase> {};

TEST_P(ProductSearchTest, FindsTheProductsOfTheMode) {
  const SearchCase c = GetParam();
  auto q = db_.NewQuery();
  OpenStatement(*q, ProductSearchSql(c.mode, c.sort, c.text));
  std::vector<std::string> got;
  for (q->First(); !q->Eof(); q->Next()) got.push_back(q->FieldByName("PRO_NO").AsString());
  EXPECT_EQ(got, c.numbers);
}

// Modes 0 and 2 need the whole name or number, 1 and 3 accept a part, 4 takes a group and 5
// ignores the text. "P'003" comes before "P001" because the quote character sorts below the digit
// 0.
INSTANTIATE_TEST_SUITE_P(
    Modes, ProductSearchTest,
    ::testing::Values(SearchCase{0, 1, "สมุด", {}, "NamePartFindsNothing"},
                      SearchCase{0, 1, "สมุดบันทึก", {"P002"}, "WholeName"},
                      SearchCase{1, 1, "ก", {"P'003", "P001", "P002"}, "PartOfName"},
                      SearchCase{2, 1, "P'003", {"P'003"}, "NumberWithQuote"},
                      SearchCase{3, 1, "00", {"P'003", "P001", "P002", "P004"}, "PartOfNumber"},
                      SearchCase{4, 1, "G2", {"P002", "P004"}, "Group"},
                      SearchCase{5, 1, "ignored", {"P'003", "P001", "P002", "P004"}, "AllByNumber"},
                      SearchCase{5, 0, "", {"P'003", "P001", "P004", "P002"}, "AllByName"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReportQueriesTest, ReorderReportListsOnlyStockBelowTheReorderPoint) {
  auto sums = std::make_shared<const StockSums>(ReadStockSums(db_));
  auto products = db_.NewQuery();
  AddStockOnHandField(*products, sums);
  // Stock on hand is a calculated field, not a column, so the statement cannot filter on it. The
  // list returns the products and BelowReorderPoint then picks the rows.
  OpenStatement(*products, ProductListSql(0));
  const std::map<std::string, double> stock = ExpectedStock();
  std::vector<std::string> listed, expected;
  for (products->First(); !products->Eof(); products->Next())
    if (BelowReorderPoint(products->FieldByName("m_pro_total").AsFloat(),
                          products->FieldByName("PRO_RORDER").AsFloat()))
      listed.push_back(products->FieldByName("PRO_NO").AsString());
  for (const auto& p : testing::Products())
    if (stock.at(p.pro_no) < p.rorder) expected.push_back(p.pro_no);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(listed, expected);
  // Reorder point 0 and negative stock is listed; stock equal to the point is not.
  EXPECT_NE(std::find(listed.begin(), listed.end(), "P004"), listed.end());
  // The comparison is strict. P004 is listed above because its stock of -2 is below a reorder
  // point of 0, while 11.5 against 11.5 is not below.
  EXPECT_FALSE(BelowReorderPoint(11.5, 11.5));
}

TEST_F(ReportQueriesTest, ProductExportGoldenBytes) {
  auto sums = std::make_shared<const StockSums>(ReadStockSums(db_));
  auto products = db_.NewQuery();
  AddStockOnHandField(*products, sums);
  // Mode 0 with the complete name of the first product narrows the export to a single row.
  OpenStatement(*products, ProductSearchSql(0, 1, testing::Products()[0].pro_name));
  CsvWriter csv;
  WriteProductCsv(*products, csv);
  // Title, report name, an empty line, the column headings, one product and two closing lines
  // holding a single space make seven.
  ASSERT_EQ(csv.lines().size(), 7u);
  const std::string stock = CsvNumber(ExpectedStock().at("P001"));
  // The product's name contains quotes and a comma, so it shows both rules of the format: a quote
  // inside a value is doubled, and the quotes around the value keep the comma from splitting it.
  // The stock figure is computed, so a change to the fixture's lines does not alter this text by
  // hand.
  const std::string expected_utf8 =
      "<Kestrova 2.0>\r\nReport_Product ..\r\n\r\n"
      "รหัสสินค้า , ชื่อสินค้า , จำนวนคงเหลือ , หน่วยนับ , กลุ่มสินค้า , ราคาซื้อ , ราคาขาย , "
      "อัตราภาษี , ตัด Stock \r\n"
      "\"P001\",\"ปากกา \"\"ลูกลื่น\"\", สีน้ำเงิน\",\"" + stock + "\",\"u\",\"G1\",\"7.5\",\"7.5\",\"7\",\"Y\"\r\n"
      " \r\n \r\n";
  // The file holds the same lines as TIS-620 bytes: one byte per Thai character.
  const std::string bytes = csv.Bytes();
  // The beginning and the end are plain ASCII, which has the same bytes in TIS-620 and UTF-8, so
  // they can be checked on the encoded file: 14 characters and a line break make 16 bytes. The
  // Thai text is compared through lines(), which holds UTF-8.
  EXPECT_EQ(bytes.substr(0, 16), "<Kestrova 2.0>\r\n");
  EXPECT_EQ(bytes.substr(bytes.size() - 6), " \r\n \r\n");
  std::string joined;
  for (const std::string& l : csv.lines()) joined += l + "\r\n";
  EXPECT_EQ(joined, expected_utf8);
}

// The stock card computed here: every line of the product, by date key, then document
// number, then entry order; receipts by type digit "3"/"4", issues "1"/"2".
TEST_F(ReportQueriesTest, StockCardRunsItsBalanceAcrossMonthAndYearEnds) {
  for (const char* product : {"P001", "P002", "P'003"}) {
    SCOPED_TRACE(product);
    // The balance brought forward is built from lines dated before the period alone. The
    // register's opening stock is not part of it.
    double before = 0;
    struct Expected { std::string key, inv_no; double qty; int dir; };
    std::vector<Expected> rows;
    for (const FixtureDocument& d : Documents()) {
      // The direction comes from the document type and not from STK_POST, unlike in ExpectedStock,
      // so the card and the stock on hand may differ for lines that were not posted.
      const int dir = (d.TypeDigit() == '3' || d.TypeDigit() == '4') ? 1 : -1;
      for (const FixtureLine& l : d.lines) {
        if (l.pro_no != product) continue;
        // Earlier lines go into the brought-forward balance, lines of the period become rows, and
        // lines dated after the period are dropped.
        if (d.DateKey() < DateKey(kPeriodStart)) before += dir * l.qty;
        else if (InPeriod(d)) rows.push_back({d.DateKey(), d.inv_no, l.qty, dir});
      }
    }
    // The sort has to be stable: lines of one document have equal keys and must stay in the order
    // they were entered, or the running balances would be compared with the wrong rows.
    std::stable_sort(rows.begin(), rows.end(), [](const Expected& a, const Expected& b) {
      return std::tie(a.key, a.inv_no) < std::tie(b.key, b.inv_no);
    });
    const StockCard card = RunStockCard(db_, product, DateKey(kPeriodStart), DateKey(kPeriodEnd));
    EXPECT_NEAR(card.brought_forward, before, 1e-9);
    // Stops here on a difference in length, because the loop below indexes both vectors by the
    // same position.
    ASSERT_EQ(card.rows.size(), rows.size());
    double balance = before;
    for (size_t i = 0; i < rows.size(); ++i) {
      // Each row shows the balance after its own line: from 5, a receipt of 10 and an issue of 3
      // show 15 and then 12, and the last one is the closing balance. A period without rows closes
      // at the amount brought forward.
      balance += rows[i].dir * rows[i].qty;
      EXPECT_EQ(card.rows[i].inv_no, rows[i].inv_no) << i;
      EXPECT_NEAR(card.rows[i].balance, balance, 1e-9) << i;
      EXPECT_NEAR(rows[i].dir > 0 ? card.rows[i].in : card.rows[i].out, rows[i].qty, 1e-9);
    }
    EXPECT_NEAR(card.closing, balance, 1e-9);
  }
  // The December documents come before January's although "01/01" sorts before "01/12".
  const StockCard p002 = RunStockCard(db_, "P002", DateKey(kPeriodStart), DateKey(kPeriodEnd));
  // Guards the call to back(), which is undefined on an empty vector.
  ASSERT_GE(p002.rows.size(), 3u);
  EXPECT_EQ(p002.rows.back().inv_no, "SALE2000002");
}

// A number without lines gives an empty card with zero balances, not an error.
TEST_F(ReportQueriesTest, StockCardOfAnUnknownProductIsEmpty) {
  const StockCard card = RunStockCard(db_, "NONE", DateKey(kPeriodStart), DateKey(kPeriodEnd));
  EXPECT_TRUE(card.rows.empty());
  EXPECT_EQ(card.brought_forward, 0);
  EXPECT_EQ(card.closing, 0);
}

// The digit after the four letters decides: 1 and 2 issue stock, 3 and 4 receive it, and another
// digit moves none. "AB" is too short to have that digit and also gives 0 instead of being read
// past its end.
TEST(StockDirectionTest, ByTheDocumentTypeDigit) {
  EXPECT_EQ(StockDirection("SALE1000001"), -1);
  EXPECT_EQ(StockDirection("SALE2000001"), -1);
  EXPECT_EQ(StockDirection("PURC3000001"), 1);
  EXPECT_EQ(StockDirection("PURC4000001"), 1);
  EXPECT_EQ(StockDirection("QUOT5000001"), 0);
  EXPECT_EQ(StockDirection("AB"), 0);
}

// ---- History by product, party and group

// The posted lines of the period a history report lists, computed from the list: purchases
// posted into stock (type "3"/"4", STK_POST 2) or sales posted out (type "1"/"2",
// STK_POST 1), of products the register holds.
struct HistoryRow {
  std::string inv_no, pro_no, date_key, cust_name, group;
  double qty, price, total;
};
std::vector<HistoryRow> ExpectedHistory(bool purchases) {
  std::map<std::string, std::string> groups;
  for (const auto& p : testing::Products()) groups[p.pro_no] = p.group;
  std::vector<HistoryRow> rows;
  for (const FixtureDocument& d : Documents()) {
    if (d.sale == purchases) continue;
    // The same inclusive bounds as InPeriod, written out because that function is a protected
    // member of the fixture class and this one is free.
    if (d.DateKey() < DateKey(kPeriodStart) || d.DateKey() > DateKey(kPeriodEnd)) continue;
    for (const FixtureLine& l : d.lines) {
      // Purchases count when posted as 2 and sales when posted as 1. The check for a registered
      // product also keeps groups[...] below from adding an empty group.
      if (l.stk_post != (purchases ? 2 : 1) || !groups.count(l.pro_no)) continue;
      rows.push_back({d.inv_no, l.pro_no, d.DateKey(), d.cust_name, groups[l.pro_no], l.qty,
                      l.unit_price, l.total});
    }
  }
  return rows;
}

// When one is false the chosen text plays no part; when true it has to equal the product number,
// party name or group that by selects. Sort 0 is by date, 1 by document number, 2 by quantity and
// 3 by unit price.
struct HistoryCase {
  const char* name;
  HistoryBy by;
  bool purchases, one;
  int sort;
  const char* chosen;
};
void PrintTo(const HistoryCase& c, std::ostream* os) { *os << c.name; }

class HistoryTest : public ReportQueriesTest, public ::testing::WithParamInterface<HistoryCase> {};

TEST_P(HistoryTest, ListsThePostedLinesOfThePeriodWithExactTotals) {
  const HistoryCase c = GetParam();
  std::vector<HistoryRow> expected;
  for (const HistoryRow& r : ExpectedHistory(c.purchases)) {
    // The grouping decides which column the chosen text is compared with. The reference stays
    // valid because r belongs to the vector that the loop keeps alive.
    const std::string& key = c.by == HistoryBy::Product ? r.pro_no
                             : c.by == HistoryBy::Party ? r.cust_name
                                                        : r.group;
    if (!c.one || key == c.chosen) expected.push_back(r);
  }
  auto q = db_.NewQuery();
  AddHistoryCalcField(*q);
  OpenStatement(*q, HistorySql(c.by, c.purchases, c.one, c.sort, c.chosen), DateKey(kPeriodStart),
                DateKey(kPeriodEnd));
  // Rows that tie on the sort key may come in any order, so the contents are compared as
  // multisets, which still notice a row listed twice. The order is checked separately through keys
  // and numbers.
  std::multiset<std::string> got, want;
  std::vector<std::string> keys;  // the sort order's key of each row, in the order listed
  std::vector<double> numbers;
  for (q->First(); !q->Eof(); q->Next()) {
    got.insert(q->FieldByName("inv_no").AsString() + "/" + q->FieldByName("pro_no").AsString());
    EXPECT_DOUBLE_EQ(q->FieldByName("m_price").AsFloat(), q->FieldByName("total").AsFloat());
    if (c.sort == 0) keys.push_back(q->FieldByName("FInv_Date").AsString());
    if (c.sort == 1) keys.push_back(q->FieldByName("inv_no").AsString());
    if (c.sort >= 2) numbers.push_back(q->FieldByName(c.sort == 2 ? "pro_qty" : "price").AsFloat());
  }
  // One of the two vectors is filled, depending on the sort; the other stays empty and counts as
  // sorted.
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
  EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end()));
  Fixed4 qty, amount;
  for (const HistoryRow& r : expected) {
    want.insert(r.inv_no + "/" + r.pro_no);
    qty += r.qty;
    amount += r.total;
  }
  EXPECT_EQ(got, want);
  const HistoryTotals t = SumHistory(*q);
  EXPECT_EQ(t.qty, qty);
  EXPECT_EQ(t.amount, amount);
}

// Asking for one product with an empty text lists nothing, while the same empty text under "all"
// lists everything. The quoted number goes through the statement like any other.
INSTANTIATE_TEST_SUITE_P(
    Choices, HistoryTest,
    ::testing::Values(HistoryCase{"AllProductsBoughtByDate", HistoryBy::Product, true, false, 0, ""},
                      HistoryCase{"OneProductSoldByNumber", HistoryBy::Product, false, true, 1, "P001"},
                      HistoryCase{"ProductWithQuoteSold", HistoryBy::Product, false, true, 0, "P'003"},
                      HistoryCase{"NoProductChosenListsNothing", HistoryBy::Product, false, true, 0, ""},
                      HistoryCase{"AllPartiesSoldByQuantity", HistoryBy::Party, false, false, 2, ""},
                      HistoryCase{"OnePartyByName", HistoryBy::Party, false, true, 3, "ร้านสมใจ"},
                      HistoryCase{"SupplierBought", HistoryBy::Party, true, true, 0, "ผู้ขายส่ง"},
                      HistoryCase{"AllGroupsSoldByPrice", HistoryBy::Group, false, false, 3, ""},
                      HistoryCase{"OneGroupBought", HistoryBy::Group, true, true, 1, "G2"}),
    [](const auto& info) { return std::string(info.param.name); });

// Sorting by "ราคา" orders by the unit price, not by the line total the column shows.
TEST_F(ReportQueriesTest, HistorySortedByPriceFollowsTheUnitPrice) {
  auto q = db_.NewQuery();
  OpenStatement(*q, HistorySql(HistoryBy::Product, false, false, 3, ""), DateKey(kPeriodStart),
                DateKey(kPeriodEnd));
  std::vector<double> prices;
  for (q->First(); !q->Eof(); q->Next()) prices.push_back(q->FieldByName("price").AsFloat());
  // With fewer prices the sorted check would prove little, as an empty list or a single row is
  // sorted by definition.
  ASSERT_GE(prices.size(), 3u);
  EXPECT_TRUE(std::is_sorted(prices.begin(), prices.end()));
}

// "All" leaves the filter out, so lines whose group or party name is empty (NULL) are
// listed, and so is a product numbered like the old never-matching value.
TEST_F(ReportQueriesTest, HistoryAllKeepsRowsWithoutAValue) {
  // This test changes data, so it builds a shop of its own; updating the shared one would spoil
  // the figures of the tests that run after it.
  testing::FixtureShop shop;
  {
    // The inner block closes this connection before the report database opens the same file.
    app::shell::SqlConnection sql(shop.file());
    sql.Exec("UPDATE product SET PRO_GROUP = NULL WHERE PRO_NO = 'P002'");
    sql.Exec("UPDATE invoice SET CUST_NAME = NULL WHERE INV_NO = 'SALE2000002'");
    sql.Exec("UPDATE product SET PRO_NO = '1zx952' WHERE PRO_NO = 'P001'");
    // The number is changed in the lines as well as in the register; otherwise the lines would no
    // longer find their product and would drop out of the history.
    sql.Exec("UPDATE invoice1 SET PRO_NO = '1zx952' WHERE PRO_NO = 'P001'");
  }
  ReportContext c = Context();
  c.database_file = shop.file();
  ReportDatabase db(c);
  const auto count = [&](HistoryBy by) {
    auto q = db.NewQuery();
    OpenStatement(*q, HistorySql(by, false, false, 0, ""), DateKey(kPeriodStart), DateKey(kPeriodEnd));
    std::set<std::string> rows;
    for (q->First(); !q->Eof(); q->Next())
      rows.insert(q->FieldByName("inv_no").AsString() + "/" + q->FieldByName("pro_no").AsString());
    return rows;
  };
  // The updates touch names, groups and numbers but no posting mark, date or quantity, so the
  // count from the untouched fixture list still applies.
  const size_t expected = ExpectedHistory(false).size();
  for (HistoryBy by : {HistoryBy::Product, HistoryBy::Party, HistoryBy::Group}) {
    const std::set<std::string> rows = count(by);
    EXPECT_EQ(rows.size(), expected) << static_cast<int>(by);
    EXPECT_TRUE(rows.count("SALE2000002/1zx952")) << static_cast<int>(by);
    EXPECT_TRUE(rows.count("SALE1000002/P002")) << static_cast<int>(by);
  }
}

// ---- Average prices

TEST_F(ReportQueriesTest, AveragePricesOfEveryProductOverAllTime) {
  // Despite their names, aver_in and aver_out hold sums of line totals, the money paid and
  // received, and the field average is their difference. Nothing is divided by a quantity.
  struct Figures {
    double in = 0, out = 0, aver_in = 0, aver_out = 0;
  };
  std::map<std::string, Figures> expected;
  // The bare lookup is enough to create a zero entry, so products without lines are expected as
  // rows of zeros.
  for (const auto& p : testing::Products()) expected[p.pro_no];
  for (const FixtureDocument& d : Documents())
    for (const FixtureLine& l : d.lines) {
      if (!expected.count(l.pro_no)) continue;
      Figures& f = expected[l.pro_no];
      if (!d.sale && l.stk_post == 2) f.in += l.qty, f.aver_in += l.total;
      if (d.sale && l.stk_post == 1) f.out += l.qty, f.aver_out += l.total;
    }
  auto sums = std::make_shared<StockSums>(ReadStockSums(db_));
  auto q = db_.NewQuery();
  AddBudgetFields(*q, sums);
  OpenStatement(*q, ProductBudgetSql(1));
  std::vector<std::string> numbers;
  Fixed4 row_differences, cost, sales;
  for (q->First(); !q->Eof(); q->Next()) {
    const std::string no = q->FieldByName("pro_no").AsString();
    numbers.push_back(no);
    const Figures& f = expected.at(no);
    EXPECT_NEAR(q->FieldByName("in").AsFloat(), f.in, 1e-9) << no;
    EXPECT_NEAR(q->FieldByName("out").AsFloat(), f.out, 1e-9) << no;
    EXPECT_NEAR(q->FieldByName("balance").AsFloat(), f.in - f.out, 1e-9) << no;
    EXPECT_NEAR(q->FieldByName("aver_in").AsFloat(), f.aver_in, 1e-9) << no;
    EXPECT_NEAR(q->FieldByName("aver_out").AsFloat(), f.aver_out, 1e-9) << no;
    EXPECT_NEAR(q->FieldByName("average").AsFloat(), f.aver_out - f.aver_in, 1e-9) << no;
    // A product never bought or sold must show 0 and not an empty value, which AsFloat alone would
    // not tell apart.
    EXPECT_FALSE(q->FieldByName("average").IsNull()) << no;
    row_differences += q->FieldByName("average").AsFloat();
    cost += f.aver_in;
    sales += f.aver_out;
  }
  EXPECT_EQ(numbers, (std::vector<std::string>{"P'003", "P001", "P002", "P004"}));
  // Confirms that the fixture still has a product without posted lines, since the check for empty
  // values above depends on one.
  EXPECT_EQ(expected.at("P004").in + expected.at("P004").aver_out, 0);  // never bought or sold
  const BudgetTotals t = SumBudget(*q);
  EXPECT_EQ(t.cost, cost);
  EXPECT_EQ(t.sales, sales);
  // The summary's difference has the sign of the rows': sales less cost.
  EXPECT_EQ(t.Difference(), sales - cost);
  // Each row's difference is rounded to four decimals on its own, so their sum may drift from the
  // summary by a small step per row. Four rows allow 0.0004.
  EXPECT_NEAR(t.Difference().ToDouble(), row_differences.ToDouble(), 0.0001 * numbers.size());
}

// ---- Commission

TEST(CommissionTest, FixedPointToTheNearestTenThousandthTiesToEven) {
  // The rate is a percentage. 0.01 at 2.5 is 0.00025, halfway between two steps, and goes to the
  // even 0.0002; 0.03 gives 0.00075 and goes up to 0.0008; 0.05 gives 0.00125 and goes down to
  // 0.0012.
  const struct {
    double total, rate, expected;
  } cases[] = {{1000, 2.5, 25}, {0.01, 2.5, 0.0002}, {0.03, 2.5, 0.0008}, {0.05, 2.5, 0.0012},
               {123.45, 0, 0},  {99.99, 3, 2.9997}};
  for (const auto& c : cases)
    EXPECT_EQ(Commission(c.total, c.rate), Fixed4::FromDouble(c.expected)) << c.total << " " << c.rate;
}

TEST_F(ReportQueriesTest, SalesWithCommissionOfThePeriod) {
  std::map<std::string, double> rates;
  for (const auto& p : testing::Salespersons()) rates[p.sale_no] = p.sale_com;
  // Runs the report for all salespeople or for one name and compares rows and totals. It returns
  // the number of sales expected from the fixture, so the calls below can pin that figure too and
  // an empty selection cannot pass unnoticed.
  const auto run = [&](bool one, const std::string& name) {
    std::vector<std::string> want;
    Fixed4 sales, commission;
    for (const FixtureDocument& d : Documents()) {
      if (!d.sale || !InPeriod(d)) continue;
      if (one && d.sale_name.value_or("") != name) continue;
      want.push_back(d.inv_no);
      sales += d.total;
      // A sale without a salesperson and a salesperson missing from the register both end up at
      // rates.end(), which counts as a rate of 0. The sale itself stays in the list and in the
      // sales total.
      const auto rate = d.sale_no ? rates.find(*d.sale_no) : rates.end();
      // Commission is rounded per document and then added. Two sales of 0.01 at 2.5 give 0.0002 +
      // 0.0002 = 0.0004, while rounding once on their sum of 0.02 would give 0.0005.
      commission += Commission(d.total, rate == rates.end() ? 0 : rate->second);
    }
    std::sort(want.begin(), want.end());
    auto q = db_.NewQuery();
    AddCommissionField(*q);
    OpenStatement(*q, SaleCommissionSql(false, one, name), DateKey(kPeriodStart), DateKey(kPeriodEnd));
    std::vector<std::string> got;
    for (q->First(); !q->Eof(); q->Next()) {
      got.push_back(q->FieldByName("INV_NO").AsString());
      if (q->FieldByName("INV_NO").AsString() == "SALE2000002") {
        // S02 has no row in sale: no rate, no commission.
        EXPECT_TRUE(q->FieldByName("SALE_COM").IsNull());
        EXPECT_EQ(q->FieldByName("value_com").AsFloat(), 0);
      }
    }
    EXPECT_EQ(got, want) << name;
    const CommissionTotals t = SumCommission(*q);
    EXPECT_EQ(t.sales, sales) << name;
    EXPECT_EQ(t.commission, commission) << name;
    return want.size();
  };
  // Four sales in all, one and two under the two names; the remaining one carries neither name and
  // appears under "all" alone.
  EXPECT_EQ(run(false, ""), 4u);
  EXPECT_EQ(run(true, "สมชาย"), 1u);
  EXPECT_EQ(run(true, "สมหญิง"), 2u);
}

TEST_F(ReportQueriesTest, SalespersonNamesOnceEachWithoutEmptyNames) {
  auto q = db_.NewQuery();
  OpenStatement(*q, SalespersonNamesSql(false), DateKey("01/11/2551"), DateKey("28/02/2552"));
  EXPECT_EQ(DistinctNames(*q, "SALE_NAME"), (std::vector<std::string>{"สมชาย", "สมหญิง"}));
}

// ---- Customer register

struct CustomerCase {
  const char* name;
  int choice;
  const char* edit1;
  const char* edit2;
  std::vector<std::string> numbers;
};
void PrintTo(const CustomerCase& c, std::ostream* os) { *os << c.name; }

class CustomerSelectionTest : public ReportQueriesTest,
                              public ::testing::WithParamInterface<CustomerCase> {};

TEST_P(CustomerSelectionTest, SelectsTheCustomersOfTheChoice) {
  const CustomerCase c = GetParam();
  auto q = db_.NewQuery();
  OpenStatement(*q, CustomerSelectionSql(c.choice, c.edit1, c.edit2));
  std::vector<std::string> got;
  for (q->First(); !q->Eof(); q->Next()) got.push_back(q->FieldByName("CUST_NO").AsString());
  EXPECT_EQ(got, c.numbers);
}

// A range gives the same customers whichever end is typed first. "C'002" is the smaller text, as
// the quote sorts below 0, so it leads the list and the two code range cases differ just in which
// end comes first. An empty prefix matches any name.
INSTANTIATE_TEST_SUITE_P(
    Choices, CustomerSelectionTest,
    ::testing::Values(CustomerCase{"CodeRange", 0, "C0001", "C'002", {"C'002", "C0001"}},
                      CustomerCase{"CodeRangeReversed", 0, "C'002", "C0001", {"C'002", "C0001"}},
                      CustomerCase{"CodeRangeOfOne", 0, "V0001", "V0001", {"V0001"}},
                      CustomerCase{"NamePrefix", 1, "", "ร้าน", {"C0001"}},
                      CustomerCase{"EmptyNamePrefixSelectsAll", 1, "", "", {"C'002", "V0001", "C0001"}},
                      CustomerCase{"ProvincePrefix", 2, "", "กรุง", {"C0001"}},
                      CustomerCase{"FifthLineRange", 3, "B", "A", {"C0001", "C'002"}},
                      CustomerCase{"GradeRangeReversed", 4, "3", "1", {"C0001", "C'002", "V0001"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReportQueriesTest, RangeTakesTheSmallerTextAsTheLowerBound) {
  const auto bounds = [](const char* a, const char* b) {
    const ReportStatement s = CustomerSelectionSql(4, a, b);
    return s.params;
  };
  using P = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(bounds("2", "1"), (P{{"mBegin", "1"}, {"mEnd", "2"}}));
  EXPECT_EQ(bounds("1", "2"), (P{{"mBegin", "1"}, {"mEnd", "2"}}));
  EXPECT_EQ(bounds("", ""), (P{{"mBegin", ""}, {"mEnd", ""}}));
  // The prefix search ignores the first text and binds a single parameter, with the wildcard added
  // to the value and not to the statement.
  EXPECT_EQ(CustomerSelectionSql(1, "x", "ab").params, (P{{"mEnd", "ab%"}}));
}

TEST_F(ReportQueriesTest, AddressLinesOfTheOwnAndTheDeliveryAddress) {
  auto q = db_.NewQuery();
  // The bounds are wide enough to take in all the fixture's customer codes.
  OpenStatement(*q, CustomerSelectionSql(0, "A", "ZZZZZ"));
  std::map<std::string, std::pair<AddressLines, AddressLines>> got;
  for (q->First(); !q->Eof(); q->Next())
    got[q->FieldByName("CUST_NO").AsString()] = {FillAddressLines(*q, "1"), FillAddressLines(*q, "2")};
  // The suffix "1" gives the customer's own address and "2" the delivery address, both filled from
  // the same row. at() throws if the customer was not listed, instead of comparing empty lines.
  const AddressLines own = got.at("C0001").first, send = got.at("C0001").second;
  EXPECT_EQ(own.name, "ร้านสมใจ");
  EXPECT_EQ(own.line1, "12 ถนนสุขุมวิท");
  EXPECT_EQ(own.line2, "แขวงคลองเตย");  // trimmed at both ends
  EXPECT_EQ(own.line3, "กรุงเทพฯ  10110");
  EXPECT_EQ(send.name, "คุณสมใจ");
  EXPECT_EQ(send.line1, "99 ซอยร่วมฤดี");
  EXPECT_EQ(send.line2, "ลุมพินี");
  EXPECT_EQ(send.line3, "กรุงเทพฯ  10330");
  // No delivery name: the receiver label's name line is empty.
  EXPECT_EQ(got.at("C'002").second.name, "");
  // The last line joins province and postcode with two spaces, and the spaces remain when both
  // parts are empty.
  EXPECT_EQ(got.at("C'002").second.line3, "  ");
}

}  // namespace
}  // namespace app::reports
