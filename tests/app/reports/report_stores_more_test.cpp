// The lists of document lines, the history windows, the average-price analysis and the
// stock card over their stores: the memory stores answer what the SQL stores answer over
// the fixture shop, and each window's own behaviour (what it lists, its totals, its
// filters, an empty result, a store error) runs over a memory store without a file.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <algorithm>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "app/reports/budget_store.h"
#include "app/reports/history_store.h"
#include "app/reports/line_list_store.h"
#include "app/reports/sales_lines_filtered.h"
#include "app/reports/purchase_and_sales_lines.h"
#include "app/reports/history_report.h"
#include "app/reports/report_dates.h"
#include "app/reports/product_budget.h"
#include "app/reports/stock_card.h"
#include "app/reports/stock_card_store.h"
#include "toolkit/forms/radio_group.h"
#include "toolkit/forms/scripted_dialogs.h"
#include "tests/app/reports/fixture_shop.h"
#include "tests/app/reports/fixture_shop_suite.h"
#include "tests/app/reports/row_texts.h"
#include "tests/app/shell/temp_dir.h"

namespace app::reports {
namespace {

using testing::Documents;
using testing::FixtureDocument;
using testing::FixtureLine;
using testing::RowTexts;

namespace pd = platform::dataset;

using Lines = std::vector<std::string>;

// A missing label yields a text such as "<no Label12>" instead of a null dereference, so a renamed
// label fails the comparison with its name in the message and the test runs on.
QString LabelText(QWidget& w, const char* name) {
  auto* label = w.findChild<QLabel*>(name);
  return label ? label->text() : QStringLiteral("<no %1>").arg(name);
}

// Turns the fixture documents into the memory store's own records. The SQL store reads the same
// shop through Context(), so a difference between the two answers comes from the stores and not
// from the data.
std::unique_ptr<MemoryLineListStore> LineListStoreOf(const std::vector<FixtureDocument>& documents) {
  auto store = std::make_unique<MemoryLineListStore>();
  for (const FixtureDocument& d : documents) {
    MemoryLineListStore::Document m;
    m.purchase = !d.sale;
    m.inv_no = d.inv_no;
    m.inv_date = d.Date();
    m.inv_time = d.inv_time;
    m.sale_no = d.sale_no;
    m.sale_name = d.sale_name;
    m.cust_no = d.cust_no;
    // The fixture has one discount for each document, and both fields of the memory document take
    // it.
    m.cust_disc = m.discount = d.discount;
    // Lines are numbered in their order of entry, starting again at 1 in each document: the
    // increment comes before the use, so the first line gets 1 and not 0.
    long long auto_no = 0;
    for (const FixtureLine& l : d.lines)
      m.lines.push_back({++auto_no, l.pro_no, l.pro_name, l.pro_unit, l.qty, l.unit_price,
                         l.discount, l.price, l.tax, l.total});
    store->documents.push_back(std::move(m));
  }
  return store;
}

class ReportStoresMoreTest : public testing::FixtureShopSuite {};

// The bounds are day-first texts with Buddhist years, 543 ahead of the Gregorian ones: 2551 is
// 2008. After the fixture's own period come two days across a new year, where comparing the texts
// as they stand would put 31/12/2551 after 01/01/2552, and then a span of twenty years.
const std::vector<std::pair<std::string, std::string>> kPeriods = {
    {testing::kPeriodStart, testing::kPeriodEnd},
    {"31/12/2551", "01/01/2552"},
    {"01/01/2540", "31/12/2560"}};

// Runs the same calls on both stores and compares the rows as texts, in order. The SQL store's
// answer is the expected one, so a change to either store's filter, order or rounding has to be
// made in both.
TEST_F(ReportStoresMoreTest, MemoryLineListStoreAnswersWhatTheSqlStoreAnswers) {
  SqlLineListStore sql(Context());
  auto memory = LineListStoreOf(Documents());
  // A leading # makes RowTexts write the field as a number with six decimals, as in "4.000000", so
  // the stores may hold figures in different field types and still compare equal. Names without it
  // are compared as plain text.
  const Lines fields = {"inv_no",     "inv_date",    "cust_no", "PRO_NO", "PRO_NAME",
                        "PRO_UNIT",   "#PRO_QTY",    "#UNIT_PRICE", "#DISCOUNT_1",
                        "#PRICE",     "#TAX_1",      "#TOTAL_1"};
  // The time and salesperson fields are compared only for the two filtered sales lists, not for
  // the lists by mode and tax.
  Lines sale_fields = fields;
  for (const char* f : {"inv_time", "sale_no", "sale_name"}) sale_fields.push_back(f);
  int nonempty = 0;
  for (const auto& [from, to] : kPeriods) {
    // The stores take their bounds as DateKey makes them, not as the day-first text of the
    // pickers.
    const std::string begin = DateKey(from), end = DateKey(to);
    for (const int mode : {0, 1})
      for (const int tax : {0, 1}) {
        // The trace names the combination, since one failing comparison inside these nested loops
        // would not otherwise tell which period, mode and tax it belongs to.
        SCOPED_TRACE(from + ".." + to + " mode " + std::to_string(mode) + " tax " +
                     std::to_string(tax));
        sql.OpenTypeLines(mode, tax, begin, end);
        memory->OpenTypeLines(mode, tax, begin, end);
        const Lines expected = RowTexts(sql.Rows(), fields);
        EXPECT_EQ(RowTexts(memory->Rows(), fields), expected);
        EXPECT_EQ(RowTexts(memory->Discounts(), {"#discount"}),
                  RowTexts(sql.Discounts(), {"#discount"}));
        // The bool adds 1 for each combination that lists something. Three periods, two modes and
        // two taxes give 12 runs, of which at least 8 must have rows; without the count, two
        // stores that answer nothing would pass.
        nonempty += !expected.empty();
      }
    // The windows of time are the whole day with blank bounds, a span of working hours, a single
    // second at the end of the day where both bounds are equal, and an evening hour.
    for (const auto& [all, from_time, to_time] :
         std::vector<std::tuple<bool, std::string, std::string>>{
             {true, "", ""}, {false, "09:00:00", "15:00:00"}, {false, "23:59:59", "23:59:59"},
             {false, "19:00:00", "20:00:00"}}) {
      SCOPED_TRACE(from + ".." + to + " time " + from_time + ".." + to_time);
      sql.OpenSalesByTime(begin, end, all, from_time, to_time);
      memory->OpenSalesByTime(begin, end, all, from_time, to_time);
      EXPECT_EQ(RowTexts(memory->Rows(), sale_fields), RowTexts(sql.Rows(), sale_fields));
    }
    // Choice 0 searches by code, 1 by the start of the name and 2 takes everyone. "S0" is only the
    // beginning of a code, and the empty name is a start that any name has, so both stores must
    // treat these edges alike.
    for (const auto& [choice, text] : std::vector<std::pair<int, std::string>>{
             {0, "S01"}, {0, "S0"}, {1, "สม"}, {1, "สมห"}, {1, ""}, {2, ""}}) {
      SCOPED_TRACE(from + ".." + to + " person " + std::to_string(choice) + " " + text);
      sql.OpenSalesByPerson(begin, end, choice, text);
      memory->OpenSalesByPerson(begin, end, choice, text);
      EXPECT_EQ(RowTexts(memory->Rows(), sale_fields), RowTexts(sql.Rows(), sale_fields));
    }
  }
  EXPECT_GE(nonempty, 8);  // the comparison saw rows, not only empty lists
  sql.Close();
}

// Builds the memory store for one kind of history from the fixture's products, customers and
// documents. The kind is given to the constructor here and again to each OpenHistory and OpenList
// call, and the tests pass the same one both times.
std::unique_ptr<MemoryHistoryStore> HistoryStoreOf(HistoryBy by) {
  auto store = std::make_unique<MemoryHistoryStore>(by);
  for (const testing::FixtureProduct& p : testing::Products())
    store->products.push_back({p.pro_no, p.pro_name, p.group});
  for (const testing::FixtureCustomer& c : testing::Customers())
    store->customers.push_back({c.cust_no, c.cust_name});
  for (const FixtureDocument& d : Documents()) {
    // The record is filled by position, so the order of the values must follow the order of the
    // struct's fields. The first is the purchase flag, hence the negated sale flag; the empty
    // braces are the lines, added just below.
    MemoryHistoryStore::Document m{!d.sale, d.inv_no, d.Date(), d.cust_no, d.cust_name, {}};
    for (const FixtureLine& l : d.lines)
      m.lines.push_back({l.pro_no, l.qty, l.price, l.total, l.stk_post});
    store->documents.push_back(std::move(m));
  }
  return store;
}

// The rows with equal sort keys come in no set order: the same rows, and the memory
// store's in the order of the key.
void ExpectSameRowsInKeyOrder(pd::TDataSet& memory, pd::TDataSet& sql, const Lines& fields,
                              const std::string& key, bool numeric) {
  // Both texts are taken before anything is sorted. Sorting the two lists at the end makes the
  // comparison ignore the order of rows with equal keys, while a missing, extra or doubled row
  // still fails.
  Lines expected = RowTexts(sql, fields), got = RowTexts(memory, fields);
  Lines keys;
  std::vector<double> figures;
  // First() rewinds the set, which RowTexts has already walked. Only one of the two key lists is
  // filled: figures are compared as numbers, because as texts "10" would come before "9".
  for (memory.First(); !memory.Eof(); memory.Next()) {
    if (numeric) {
      figures.push_back(memory.FieldByName(key).AsFloat());
    } else {
      keys.push_back(memory.FieldByName(key).AsString());
    }
  }
  // Equal neighbours count as sorted, and so does an empty set. The order is checked on the memory
  // store only; the SQL rows serve as the set of expected rows.
  EXPECT_TRUE(numeric ? std::is_sorted(figures.begin(), figures.end())
                      : std::is_sorted(keys.begin(), keys.end()));
  std::sort(expected.begin(), expected.end());
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, expected);
}

// Covers each kind of history, side, choice, sort and period on both stores. The histories are
// compared without regard to the order of ties, the pick lists row by row in their order.
TEST_F(ReportStoresMoreTest, MemoryHistoryStoreAnswersWhatTheSqlStoreAnswers) {
  const Lines fields = {"pro_no", "pro_name", "#pro_qty", "#price",   "#total",
                        "inv_no", "inv_date", "cust_name", "FInv_Date"};
  // The sort number is the index into this array. Sort 0 checks FInv_Date and not inv_date,
  // because the latter is day-first text in which 02/12/2551 would come before 10/11/2551. The
  // keys from index 2 on are figures, which is what the test of sort >= 2 below says.
  const char* const sort_keys[] = {"FInv_Date", "inv_no", "pro_qty", "price"};
  int nonempty = 0;
  for (const HistoryBy by : {HistoryBy::Product, HistoryBy::Party, HistoryBy::Group}) {
    SqlHistoryStore sql(Context());
    auto memory = HistoryStoreOf(by);
    Lines by_fields = fields;
    // The group is compared only in the history by group, where it is the field chosen on.
    if (by == HistoryBy::Group) by_fields.push_back("pro_group");
    for (const bool purchases : {false, true}) {
      // The choice must fit the kind of history: a product number, a group, or the name of a
      // party. The party also depends on the side, a supplier for purchases and a customer for
      // sales; a customer's name would leave the purchases empty.
      const std::string chosen = by == HistoryBy::Product ? "P001"
                                 : by == HistoryBy::Group ? "G2"
                                 : purchases             ? "ผู้ขายส่ง"
                                                         : "ร้านสมใจ";
      for (const bool one : {false, true})
        for (int sort = 0; sort < 4; ++sort)
          for (const auto& [from, to] : kPeriods) {
            SCOPED_TRACE(std::to_string(static_cast<int>(by)) + (purchases ? " purchases" : " sales") +
                         (one ? " of " + chosen : " of all") + " sort " + std::to_string(sort) +
                         " " + from + ".." + to);
            // The chosen value is passed even when the run asks for all, so the stores must also
            // agree when a choice is given but not asked for.
            sql.OpenHistory(by, purchases, one, sort, chosen, DateKey(from), DateKey(to));
            memory->OpenHistory(by, purchases, one, sort, chosen, DateKey(from), DateKey(to));
            ExpectSameRowsInKeyOrder(memory->Rows(), sql.Rows(), by_fields, sort_keys[sort],
                                     sort >= 2);
            // There are 144 runs: 3 kinds, 2 sides, one or all, 4 sorts and 3 periods. At least 60
            // must have rows, so that agreement on empty answers alone cannot pass the test.
            nonempty += !sql.Rows().IsEmpty();
          }
      if (by == HistoryBy::Group) continue;  // the group is typed; there is no list
      sql.OpenList(by, purchases);
      memory->OpenList(by, purchases);
      const Lines list_fields = by == HistoryBy::Party ? Lines{"cust_No", "cust_Name"}
                                                       : Lines{"Pro_No", "Pro_Name"};
      EXPECT_EQ(RowTexts(memory->List(), list_fields), RowTexts(sql.List(), list_fields));
    }
    sql.Close();
  }
  EXPECT_GE(nonempty, 60);
}

// Compares the product list of the average-price analysis in both its orders, then the stock cards
// of each product in each period.
TEST_F(ReportStoresMoreTest, MemoryBudgetAndStockCardStoresAnswerWhatTheSqlStoresAnswer) {
  SqlBudgetStore budget_sql(Context());
  MemoryBudgetStore budget;
  for (const testing::FixtureProduct& p : testing::Products())
    budget.products.push_back({p.pro_no, p.pro_name});
  for (const int sort : {0, 1}) {
    SCOPED_TRACE(sort);
    budget_sql.OpenProducts(sort);
    budget.OpenProducts(sort);
    const Lines expected = RowTexts(budget_sql.Rows(), {"pro_no", "pro_name"});
    // The SQL answer itself is checked first: the list holds as many rows as the fixture has
    // products, so products without any movement may not drop out.
    EXPECT_EQ(expected.size(), testing::Products().size());
    EXPECT_EQ(RowTexts(budget.Rows(), {"pro_no", "pro_name"}), expected);
  }
  budget_sql.Close();

  SqlStockCardStore card_sql(Context());
  MemoryStockCardStore card;
  for (const FixtureDocument& d : Documents()) {
    MemoryStockCardStore::Document m;
    m.purchase = !d.sale;
    m.inv_no = d.inv_no;
    m.inv_date = d.Date();
    m.cust_no = d.cust_no;
    m.cust_name = d.cust_name;
    long long auto_no = 0;
    // The card needs the quantity and the price of a line, so tax, discount and total are left
    // behind.
    for (const FixtureLine& l : d.lines)
      m.lines.push_back({++auto_no, l.pro_no, l.pro_name, l.pro_unit, l.qty, l.price});
    card.documents.push_back(std::move(m));
  }
  const std::vector<std::string> products = card_sql.CardProducts();
  EXPECT_EQ(card.CardProducts(), products);
  // The loop below runs over this list, and an empty one would let the test pass without comparing
  // a single card.
  ASSERT_GE(products.size(), 3u);
  for (const std::string& pro_no : products)
    for (const auto& [from, to] : kPeriods) {
      SCOPED_TRACE(pro_no + " " + from + ".." + to);
      const StockCard expected = card_sql.Card(pro_no, DateKey(from), DateKey(to));
      const StockCard got = card.Card(pro_no, DateKey(from), DateKey(to));
      EXPECT_EQ(got.brought_forward, expected.brought_forward);
      EXPECT_EQ(got.closing, expected.closing);
      // Writes each row as one text, so that a failed comparison prints the differing rows
      // readably. The running balance is part of it, which makes the order of the rows matter and
      // not only the set of them.
      auto texts = [](const StockCard& c) {
        Lines out;
        for (const StockCardRow& r : c.rows)
          out.push_back(r.inv_no + "|" + r.inv_date + "|" + r.cust_name + "|" + r.pro_name + "|" +
                        r.pro_unit + "|" + std::to_string(r.pro_qty) + "|" +
                        std::to_string(r.price) + "|" + std::to_string(r.balance));
        return out;
      };
      EXPECT_EQ(texts(got), texts(expected));
    }
  card_sql.Close();
}

// ---- The windows over memory stores: no database file.

class WindowsOverMemoryStoresTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Today is pinned to the middle of December 2551, so what a window derives from the current
    // day does not change with the day the tests run.
    SetReportToday([] { return QDate(2008, 12, 15); });
  }
  // The date function is shared by the whole process, so it is taken out after each test and the
  // pinned day does not reach tests that follow.
  void TearDown() override { SetReportToday(nullptr); }

  // The window is shown before anything else because Qt reports a child as visible only while its
  // window is shown, and the tests check isVisible() on buttons and labels. Setting the dates does
  // not run the list: Query1 is still inactive afterwards.
  template <typename W>
  static void Period(W& w, QDate from, QDate to) {
    w.show();
    w.Picker1()->setDate(from);
    w.Picker2()->setDate(to);
  }

  // Collects the messages the windows would show in boxes, so that a test is not held up by a
  // dialog and can read the texts. Each test has a new object and so starts with no messages.
  toolkit::forms::ScopedScriptedUi ui_;
};

// The pickers take Gregorian dates while the documents carry Buddhist years: this is the month
// written as 12/2551 in the shops below.
const QDate kDecemberFirst(2008, 12, 1), kDecemberLast(2008, 12, 31);

// A line of quantity 1 whose total includes the tax. ListLine(7, "P1", 107, 7) has a unit price
// and total of 107, a price of 100 and a tax of 7; without the last argument price and total are
// equal.
MemoryLineListStore::Line ListLine(long long auto_no, const char* pro_no, double total,
                                   double tax = 0) {
  return {auto_no, pro_no, std::string("สินค้า ") + pro_no, "ชิ้น", 1, total, 0, total - tax, tax, total};
}

// December 2551 of a small shop: sales of both tax kinds, with and without a time and a
// salesperson, a sale without lines, and documents just outside the month or of the
// other side (purchases) that no sales list shows.
std::unique_ptr<MemoryLineListStore> LineShop() {
  auto store = std::make_unique<MemoryLineListStore>();
  using D = MemoryLineListStore::Document;
  // The time and the salesperson are optional because a document may have none, which is not the
  // same as an empty text: a search by code or name leaves such a sale out, "all" keeps it.
  auto doc = [](bool purchase, const char* no, const char* date, std::optional<std::string> time,
                std::optional<std::string> sale_no, std::optional<std::string> sale_name,
                double discount, std::vector<MemoryLineListStore::Line> lines) {
    D d;
    d.purchase = purchase;
    d.inv_no = no;
    d.inv_date = date;
    d.inv_time = std::move(time);
    d.sale_no = std::move(sale_no);
    d.sale_name = std::move(sale_name);
    d.cust_no = purchase ? "V01" : "C01";
    d.discount = discount;
    d.lines = std::move(lines);
    return d;
  };
  // The first digit of the number separates the tax kinds: SALE1 and PURC3 are lump sum, SALE2 and
  // PURC4 carry VAT. The documents that must stay out of the sales lists have large totals (1000,
  // 2000 and 5000), so one that slips in shows in the sums at once.
  store->documents = {
      doc(false, "SALE2000001", "15/12/2551", "14:30:00", "S02", "สมหญิง", 0,
          {ListLine(7, "P1", 107, 7)}),
      // Lines stored out of their order of entry.
      doc(false, "SALE1000001", "01/12/2551", "09:00:00", "S01", "สมชาย", 5,
          {ListLine(2, "P2", 10), ListLine(1, "P1", 100)}),
      doc(false, "SALE1000002", "20/12/2551", "18:00:00", std::nullopt, std::nullopt, 0,
          {ListLine(9, "P3", 50)}),
      doc(false, "SALE1000003", "31/12/2551", "10:00:00", "S01", "สมชาย", 3, {}),
      doc(false, "SALE1000000", "30/11/2551", "09:30:00", "S01", "สมชาย", 0,
          {ListLine(1, "P1", 1000)}),
      doc(false, "SALE1000009", "01/01/2552", "09:30:00", "S01", "สมชาย", 0,
          {ListLine(1, "P1", 2000)}),
      doc(true, "PURC3000001", "10/12/2551", "10:00:00", std::nullopt, std::nullopt, 1.5,
          {ListLine(1, "P1", 5000)}),
      doc(true, "PURC4000001", "11/12/2551", "11:00:00", std::nullopt, std::nullopt, 0,
          {ListLine(1, "P2", 214, 14)}),
  };
  return store;
}

// Each listed line as document/product.
Lines ListedLines(TReportWindow& w) {
  // Walks the window's own query, so the result has the order the user sees, and leaves the cursor
  // at the end of the list.
  Lines out;
  for (w.Query1().First(); !w.Query1().Eof(); w.Query1().Next())
    out.push_back(w.Query1().FieldByName("inv_no").AsString() + "/" +
                  w.Query1().FieldByName("PRO_NO").AsString());
  return out;
}

// One choice in one of the two filtered windows and what it must show. In the time window item 0
// is a span and item 1 the whole day; in the salesperson window 0 is the code, 1 the start of the
// name and 2 everyone.
struct FilterCase {
  const char* name;
  bool by_time;
  int choice;              // the radio item
  const char *from, *to;   // Edit1 (and Edit2 of the time window)
  Lines listed;
  const char *total, *vat; // Label12 (and Label8), Label6
};

class FilteredListOverStoreTest : public WindowsOverMemoryStoresTest,
                                  public ::testing::WithParamInterface<FilterCase> {};

// Sets a filter as a user would, runs the list with Enter and checks rows, totals and the button
// that depends on them.
TEST_P(FilteredListOverStoreTest, ListsAndTotalsTheChosenSales) {
  const FilterCase& c = GetParam();
  std::unique_ptr<TSaleListByFilter> w;
  if (c.by_time)
    w = std::make_unique<Trbuy_sale_time>(LineShop(), 1);
  else
    w = std::make_unique<Trbuy_sale_name>(LineShop(), 1);
  Period(*w, kDecemberFirst, kDecemberLast);
  // The choice comes before the text, because a click on the radio group clears the search field
  // and would wipe a text typed earlier.
  w->RadioGroup1()->SetItemIndex(c.choice);
  w->RadioGroup1Click();
  w->Edit1()->setText(c.from);
  // Only the window by time has a second field; in the window by salesperson Edit2() is null.
  if (w->Edit2()) w->Edit2()->setText(c.to);
  w->Edit1KeyPress(QChar(13));
  EXPECT_EQ(ListedLines(*w), c.listed);
  EXPECT_EQ(LabelText(*w, "Label12"), c.total);
  EXPECT_EQ(LabelText(*w, "Label6"), c.vat);
  EXPECT_EQ(LabelText(*w, "Label8"), c.total);
  // SpeedButton4 is shown only when there is something listed.
  EXPECT_EQ(w->findChild<QPushButton*>("SpeedButton4")->isVisible(), !c.listed.empty());
  // A filter that finds nothing is not an error here: the list stays empty and no message appears.
  // The history windows, by contrast, do report an empty result.
  EXPECT_TRUE(ui_->Messages().isEmpty()) << ui_->Messages().join("\n").toStdString();
}

// The order is by document number and then by line number, not by date: SALE2000001 of 15/12 comes
// after SALE1000002 of 20/12, and P1 comes before P2 although it was stored second. SALE1000003
// has no lines and so does not appear. The totals are 100 + 10 + 50 + 107 = 267.
const Lines kAllOfDecember = {"SALE1000001/P1", "SALE1000001/P2", "SALE1000002/P3",
                              "SALE2000001/P1"};

// The totals are sums of line totals, tax included, and document discounts do not lower them: S01
// sold 100 + 10 = 110 although that document has a discount of 5. From 09:00:00 to 14:30:00 the
// sale of 18:00:00 drops out, which leaves 267 - 50 = 217. GoogleTest accepts only letters, digits
// and underscores in the case names.
INSTANTIATE_TEST_SUITE_P(
    Filters, FilteredListOverStoreTest,
    ::testing::Values(
        FilterCase{"EveryTime", true, 1, "", "", kAllOfDecember, "267.00", "7.00"},
        FilterCase{"TimesBothEndsIncluded", true, 0, "09:00:00", "14:30:00",
                   {"SALE1000001/P1", "SALE1000001/P2", "SALE2000001/P1"}, "217.00", "7.00"},
        FilterCase{"TimesWithNoSale", true, 0, "19:00:00", "20:00:00", {}, "0.00", "0.00"},
        FilterCase{"SalespersonByCode", false, 0, "S01", "", {"SALE1000001/P1", "SALE1000001/P2"},
                   "110.00", "0.00"},
        FilterCase{"ACodeIsMatchedWhole", false, 0, "S0", "", {}, "0.00", "0.00"},
        FilterCase{"SalespersonByNameStart", false, 1, "สม", "",
                   {"SALE1000001/P1", "SALE1000001/P2", "SALE2000001/P1"}, "217.00", "7.00"},
        FilterCase{"SalespersonByLongerNameStart", false, 1, "สมห", "", {"SALE2000001/P1"},
                   "107.00", "7.00"},
        // "All" keeps the sale that has no salesperson.
        FilterCase{"EverySalesperson", false, 2, "", "", kAllOfDecember, "267.00", "7.00"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowsOverMemoryStoresTest, FilteredListsRunOnAPickerAndCopyTheClickedRow) {
  Trbuy_sale_time by_time(LineShop(), 1);
  Period(by_time, kDecemberFirst, kDecemberLast);
  EXPECT_EQ(by_time.windowTitle(), QString::fromUtf8("รายการขาย-จำหน่าย ตามวันที่และเวลา"));
  EXPECT_FALSE(by_time.Query1().Active());
  by_time.Picker2CloseUp();  // closing a picker runs the list
  EXPECT_EQ(ListedLines(by_time), kAllOfDecember);
  by_time.RadioGroup1()->SetItemIndex(0);
  by_time.RadioGroup1Click();
  // The argument is the row counted from 0, so 3 is the last of the four lines, the one of
  // SALE2000001. Its time goes into both fields, which narrows the span to that one second, and
  // the run that follows lists this sale alone.
  by_time.DBGrid1CellClick(3);
  EXPECT_EQ(by_time.Edit1()->text(), "14:30:00");
  EXPECT_EQ(by_time.Edit2()->text(), "14:30:00");
  by_time.Edit1KeyPress(QChar(13));
  EXPECT_EQ(ListedLines(by_time), Lines{"SALE2000001/P1"});

  Trbuy_sale_name by_name(LineShop(), 0);
  Period(by_name, kDecemberFirst, kDecemberLast);
  // The list has to be run first, so that there is a row to click.
  by_name.Picker1CloseUp();
  // What a click copies follows the choice: the code of the salesperson for item 0, the name for
  // item 1.
  for (const auto& [choice, copied] :
       std::vector<std::pair<int, const char*>>{{0, "S02"}, {1, "สมหญิง"}}) {
    by_name.RadioGroup1()->SetItemIndex(choice);
    by_name.RadioGroup1Click();
    EXPECT_TRUE(by_name.Edit1()->text().isEmpty());  // a choice clears the search field
    by_name.DBGrid1CellClick(3);
    EXPECT_EQ(by_name.Edit1()->text(), QString::fromUtf8(copied));
  }
  EXPECT_TRUE(ui_->Messages().isEmpty());
}

TEST_F(WindowsOverMemoryStoresTest, AFilteredListShowsAStoreErrorAndKeepsItsTotals) {
  auto shop = LineShop();
  // The window takes ownership of the store, so the test keeps a reference to it beforehand.
  // Moving the pointer does not move the store, and the reference holds as long as the window
  // lives.
  MemoryLineListStore& store = *shop;
  Trbuy_sale_name w(std::move(shop), 1);
  Period(w, kDecemberFirst, kDecemberLast);
  w.SpeedButton3Click();
  EXPECT_EQ(LabelText(w, "Label12"), "267.00");
  // From here on the store fails when it is opened, after one good run has left totals to keep.
  store.fail_with = "the disk is gone";
  w.SpeedButton3Click();
  ASSERT_EQ(ui_->Messages().size(), 1);
  EXPECT_TRUE(ui_->Messages()[0].contains("the disk is gone"));
  // The failed run must still undo what it began: no wait cursor is left on the application, the
  // run button can be pressed again and the labels keep the 267.00 of the last good run.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_TRUE(w.RunButton()->isEnabled());
  EXPECT_EQ(LabelText(w, "Label12"), "267.00");
}

// Mode 1 lists sales and 0 purchases; tax 0 takes the lump-sum documents and 1 those with VAT.
struct BuySaleCase {
  const char* name;
  int mode, tax;
  Lines listed;
  const char *total, *discount, *after_discount, *vat, *net;  // Label12, 10, 7, 6, 8
};

class BuySaleListOverStoreTest : public WindowsOverMemoryStoresTest,
                                 public ::testing::WithParamInterface<BuySaleCase> {};

TEST_P(BuySaleListOverStoreTest, ListsOneTaxKindWithItsDiscounts) {
  const BuySaleCase& c = GetParam();
  // The folder is declared before the window and so is removed after the window is gone. The
  // window puts the file name straight behind the path it gets, hence the slash at the end.
  app::shell::testing::TempDir folder;
  Trbuy_sale_lod w(LineShop(), folder.path().string() + "/", c.mode);
  Period(w, kDecemberFirst, kDecemberLast);
  // SpeedButton8, the export, is off until a run has listed something.
  EXPECT_FALSE(w.findChild<QPushButton*>("SpeedButton8")->isEnabled());
  w.RadioGroup1()->SetItemIndex(c.tax);
  w.SpeedButton3Click();
  EXPECT_EQ(ListedLines(w), c.listed);
  EXPECT_EQ(LabelText(w, "Label12"), c.total);
  EXPECT_EQ(LabelText(w, "Label10"), c.discount);
  EXPECT_EQ(LabelText(w, "Label7"), c.after_discount);
  EXPECT_EQ(LabelText(w, "Label6"), c.vat);
  EXPECT_EQ(LabelText(w, "Label8"), c.net);
  EXPECT_EQ(w.findChild<QPushButton*>("SpeedButton8")->isEnabled(), !c.listed.empty());
  // Each tax kind shows only its own figure: the discount for lump sum, the VAT for VAT documents.
  // The hidden label still has its text, which is compared above.
  EXPECT_EQ(w.findChild<QLabel*>("Label10")->isVisible(), c.tax == 0);
  EXPECT_EQ(w.findChild<QLabel*>("Label6")->isVisible(), c.tax == 1);
  EXPECT_TRUE(ui_->Messages().isEmpty()) << ui_->Messages().join("\n").toStdString();
}

// Lump-sum sales come to 100 + 10 + 50 = 160, less discounts of 5 + 3 = 8, which is 152. With VAT,
// Label12 is the amount before tax and the tax is added: 100 + 7 = 107. The lump-sum purchase
// gives 5000 - 1.50 = 4998.50 and the VAT purchase 200 + 14 = 214.
INSTANTIATE_TEST_SUITE_P(
    Kinds, BuySaleListOverStoreTest,
    ::testing::Values(
        // The discount of the sale without lines counts with the others.
        BuySaleCase{"SalesLumpSum", 1, 0,
                    {"SALE1000001/P1", "SALE1000001/P2", "SALE1000002/P3"},
                    "160.00", "8.00", "152.00", "0.00", "152.00"},
        BuySaleCase{"SalesVat", 1, 1, {"SALE2000001/P1"}, "100.00", "0.00", "107.00", "7.00",
                    "107.00"},
        BuySaleCase{"PurchasesLumpSum", 0, 0, {"PURC3000001/P1"}, "5,000.00", "1.50",
                    "4,998.50", "0.00", "4,998.50"},
        BuySaleCase{"PurchasesVat", 0, 1, {"PURC4000001/P2"}, "200.00", "0.00", "214.00",
                    "14.00", "214.00"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowsOverMemoryStoresTest, BuySaleListExportsIntoItsDataFolderAndShowsErrors) {
  app::shell::testing::TempDir folder;
  auto shop = LineShop();
  MemoryLineListStore& store = *shop;
  Trbuy_sale_lod w(std::move(shop), folder.path().string() + "/", 1);
  Period(w, kDecemberFirst, kDecemberLast);
  w.SpeedButton3Click();
  w.SpeedButton8Click();
  // The file is read as raw bytes, so line ends and Thai text arrive unchanged. If the file is not
  // there the text stays empty, and the first search below fails.
  std::ifstream in(folder.path() / "Report_Sale.csv", std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  const std::string csv = bytes.str();
  EXPECT_NE(csv.find("\"SALE1000001\",\"01/12/2551\",\"C01\",\"P1\""), std::string::npos) << csv;
  EXPECT_NE(csv.find("\"SALE1000002\""), std::string::npos);
  EXPECT_EQ(csv.find("SALE2000001"), std::string::npos);  // the other tax kind
  ASSERT_EQ(ui_->Messages().size(), 1);
  EXPECT_EQ(ui_->Messages()[0], QString::fromUtf8("Export ข้อมูล TO : Report_Sale.csv เรียบร้อยแล้ว..."));

  // A month with nothing of the kind: no export, no reports.
  w.Picker1()->setDate(QDate(2009, 3, 1));
  w.Picker2()->setDate(QDate(2009, 3, 31));
  // The new dates take effect only with this run, which must also take back what the earlier one
  // switched on.
  w.SpeedButton3Click();
  EXPECT_EQ(LabelText(w, "Label8"), "0.00");
  EXPECT_FALSE(w.findChild<QPushButton*>("SpeedButton8")->isEnabled());
  EXPECT_FALSE(w.findChild<QPushButton*>("SpeedButton4")->isVisible());

  store.fail_with = "locked by another workstation";
  // The message of the export is dropped first, so that the count below sees only the error.
  ui_->Clear();
  w.SpeedButton3Click();
  ASSERT_EQ(ui_->Messages().size(), 1);
  EXPECT_TRUE(ui_->Messages()[0].contains("locked by another workstation"));
  EXPECT_TRUE(w.RunButton()->isEnabled());
}

// ---- History

// Sales and purchases of December 2551 and around it, of three products in two groups.
std::unique_ptr<MemoryHistoryStore> HistoryShop(HistoryBy by) {
  // The type is passed on to the store, so a test must ask for the shop of the same kind as its
  // window.
  auto store = std::make_unique<MemoryHistoryStore>(by);
  // P3 has no group. It can be found by product or customer and belongs to no typed group.
  store->products = {{"P1", "ปากกา", "G1"}, {"P2", "สมุด", "G2"}, {"P3", "ยางลบ", std::nullopt}};
  store->customers = {{"C1", "ร้านสมใจ"}, {"C2", "บริษัท ทดสอบ"}};
  store->suppliers = {{"V1", "ผู้ขายส่ง"}};
  using L = MemoryHistoryStore::Line;
  // The last value of a line is its posting: the listed sales have 1 and the listed purchase 2,
  // while the line with 0 is left out. Also left out are the product GONE, which is not among the
  // products, the sale of 30/11 and SALE3000001, whose kind of number does not count as a sale.
  store->documents = {
      {false, "SALE1000002", "20/12/2551", "C1", "ร้านสมใจ", {L{"P1", 2, 10, 20, 1}, L{"P3", 1.5, 5, 5, 1}}},
      {false, "SALE2000001", "05/12/2551", "C2", "บริษัท ทดสอบ", {L{"P1", 5, 12, 64.2, 1}, L{"P2", 1, 30, 32.1, 1}}},
      {false, "SALE1000001", "31/12/2551", "C1", "ร้านสมใจ",
       {L{"P2", 3, 20, 60, 1}, L{"P1", 9, 1, 9, 0}, L{"GONE", 1, 1, 1, 1}}},  // unposted; unknown
      {false, "SALE1000000", "30/11/2551", "C1", "ร้านสมใจ", {L{"P1", 100, 1, 100, 1}}},
      {false, "SALE3000001", "10/12/2551", "C1", "ร้านสมใจ", {L{"P1", 100, 1, 100, 1}}},  // an order
      {true, "PURC3000001", "10/12/2551", "V1", "ผู้ขายส่ง", {L{"P1", 50, 7, 350, 2}}},
  };
  return store;
}

// One history and what it must show. Sort 0 is by date, 1 by document number, 2 by quantity and 3
// by price; the typed text is used only when one product, party or group is asked for.
struct HistoryCase {
  const char* name;
  HistoryBy by;
  bool sales, one;
  const char* typed;  // Edit1: a name (product, party) or the group
  int sort;
  Lines listed;       // document/product
  const char *qty, *amount;
};

class HistoryOverStoreTest : public WindowsOverMemoryStoresTest,
                             public ::testing::WithParamInterface<HistoryCase> {};

// Pairs each window with a store of the same kind. The return after the switch gives a value for
// an enum outside the three cases.
std::unique_ptr<THistoryWindow> HistoryWindow(HistoryBy by) {
  switch (by) {
    case HistoryBy::Product: return std::make_unique<Trep_history_pro>(HistoryShop(by));
    case HistoryBy::Party: return std::make_unique<Trep_history_na>(HistoryShop(by));
    case HistoryBy::Group: return std::make_unique<Trep_history_group>(HistoryShop(by));
  }
  return nullptr;
}

TEST_P(HistoryOverStoreTest, ListsThePostedLinesOfTheChoice) {
  const HistoryCase& c = GetParam();
  auto w = HistoryWindow(c.by);
  Period(*w, kDecemberFirst, kDecemberLast);
  // The side is set before the name is typed, because it decides which list the name is looked up
  // in: suppliers for item 0, customers for item 1.
  w->Group1()->SetItemIndex(c.sales ? 1 : 0);
  w->RadioGroup3()->SetItemIndex(c.sort);
  w->RadioGroup2()->SetItemIndex(c.one ? 1 : 0);
  if (c.one) {
    w->Edit1()->setText(QString::fromUtf8(c.typed));
    w->Edit1KeyPress();  // picks from the list (or takes the group), then runs
  } else {
    w->SpeedButton3Click();
  }
  EXPECT_EQ(ListedLines(*w), c.listed);
  EXPECT_EQ(LabelText(*w, "Label13"), c.qty);
  EXPECT_EQ(LabelText(*w, "Label15"), c.amount);
  // An empty history shows exactly one message besides its zero totals, and a history with rows
  // shows none.
  if (c.listed.empty()) {
    ASSERT_EQ(ui_->Messages().size(), 1);
    EXPECT_EQ(ui_->Messages()[0], QString::fromUtf8("ไม่พบข้อมูลที่ค้นหา..."));
  } else {
    EXPECT_TRUE(ui_->Messages().isEmpty()) << ui_->Messages().join("\n").toStdString();
  }
}

// All posted sales give quantities 5 + 1 + 2 + 1.5 + 3 = 12.50 and amounts 64.20 + 32.10 + 20 + 5
// + 60 = 181.30. The customer found by "ร้าน" has 2 + 1.5 + 3 = 6.50 and 85.00, in order of the
// prices 5, 10 and 20. Group G2 holds only P2: 1 + 3 = 4.00 and 32.10 + 60 = 92.10.
INSTANTIATE_TEST_SUITE_P(
    Choices, HistoryOverStoreTest,
    ::testing::Values(
        HistoryCase{"EverySaleByDate", HistoryBy::Product, true, false, "", 0,
                    {"SALE2000001/P1", "SALE2000001/P2", "SALE1000002/P1", "SALE1000002/P3",
                     "SALE1000001/P2"},
                    "12.50", "181.30"},
        HistoryCase{"EverySaleByQuantity", HistoryBy::Product, true, false, "", 2,
                    {"SALE2000001/P2", "SALE1000002/P3", "SALE1000002/P1", "SALE1000001/P2",
                     "SALE2000001/P1"},
                    "12.50", "181.30"},
        HistoryCase{"OneProductByTheStartOfItsName", HistoryBy::Product, true, true, "ปาก", 1,
                    {"SALE1000002/P1", "SALE2000001/P1"}, "7.00", "84.20"},
        HistoryCase{"PurchasesOfAProduct", HistoryBy::Product, false, true, "ปาก", 0,
                    {"PURC3000001/P1"}, "50.00", "350.00"},
        HistoryCase{"OneCustomer", HistoryBy::Party, true, true, "ร้าน", 3,
                    {"SALE1000002/P3", "SALE1000002/P1", "SALE1000001/P2"}, "6.50", "85.00"},
        HistoryCase{"OneGroupTyped", HistoryBy::Group, true, true, "G2", 0,
                    {"SALE2000001/P2", "SALE1000001/P2"}, "4.00", "92.10"},
        HistoryCase{"AGroupWithNoSale", HistoryBy::Group, true, true, "G9", 0, {}, "0.00",
                    "0.00"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowsOverMemoryStoresTest, HistoryPicksAPartyFromItsListAndShowsStoreErrors) {
  auto shop = HistoryShop(HistoryBy::Party);
  MemoryHistoryStore& store = *shop;
  Trep_history_na w(std::move(shop));
  Period(w, kDecemberFirst, kDecemberLast);
  // Purchases first: the supplier list.
  EXPECT_EQ(RowTexts(w.QueryList(), {"cust_No"}), Lines{"V1|"});
  // Changing the side is enough to load the other list; no run is needed in between.
  w.Group1()->SetItemIndex(1);  // sales: the customer list
  EXPECT_EQ(RowTexts(w.QueryList(), {"cust_No"}), (Lines{"C1|", "C2|"}));
  w.RadioGroup2()->SetItemIndex(1);
  w.Button2Click();
  // The party is looked up by its code here, yet what Button1Click hands over is the name:
  // Chosen() and Edit1 both hold the name that belongs to C2.
  w.RadioGroup1()->SetItemIndex(0);  // by code
  w.Edit2()->setText("C2");
  w.Edit2KeyPress();
  w.Button1Click();
  EXPECT_EQ(w.Chosen(), "บริษัท ทดสอบ");
  EXPECT_EQ(w.Edit1()->text(), QString::fromUtf8("บริษัท ทดสอบ"));
  w.SpeedButton3Click();
  EXPECT_EQ(ListedLines(w), (Lines{"SALE2000001/P1", "SALE2000001/P2"}));
  // The two lines of the customer, 64.20 + 32.10.
  EXPECT_EQ(LabelText(w, "Label15"), "96.30");
  EXPECT_TRUE(ui_->Messages().isEmpty());

  store.fail_with = "the disk is gone";
  w.SpeedButton3Click();
  ASSERT_EQ(ui_->Messages().size(), 1);
  EXPECT_TRUE(ui_->Messages()[0].contains("the disk is gone"));
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_TRUE(w.RunButton()->isEnabled());
}

// ---- Average prices

TEST_F(WindowsOverMemoryStoresTest, AveragePricesOfEveryProductFromThePostedSums) {
  auto store = std::make_unique<MemoryBudgetStore>();
  // The reference stays valid after the store moves into the window, and the test uses it later to
  // make the store fail.
  MemoryBudgetStore& shop = *store;
  // The names sort as P3, P2, P1, the reverse of the numbers, so the two orders cannot be mistaken
  // for each other.
  store->products = {{"P2", "ข"}, {"P1", "ค"}, {"P3", "ก"}};
  // Each pair is a quantity and an amount. P2 has no sales and P3 nothing bought, so a product
  // found on one side only must still get a row with zero for the other.
  store->sums.stock_in = {{"P1", {10, 70}}, {"P2", {4, 100}}};
  store->sums.sales = {{"P1", {3, 45}}, {"P3", {1, 5}}};
  store->business_name = "ร้านทดสอบ";
  TRproduct_Budget w(std::move(store));
  w.show();
  EXPECT_FALSE(w.Query1().Active());
  w.SpeedButton3Click();
  // The balance is bought less sold, and may go below zero as for P3. The last column is the sales
  // amount less the cost amount, not divided by a quantity: P1 gives 45 - 70 = -25, P2 gives 0 -
  // 100 and P3 gives 5 - 0.
  EXPECT_EQ(RowTexts(w.Query1(), {"pro_no", "#in", "#out", "#balance", "#average"}),
            (Lines{"P3|0.000000|1.000000|-1.000000|5.000000|",
                   "P2|4.000000|0.000000|4.000000|-100.000000|",
                   "P1|10.000000|3.000000|7.000000|-25.000000|"}));  // by name
  // The cost is 70 + 100 = 170 and the sales 45 + 5 = 50, so the report's difference is 50 - 170 =
  // -120.
  EXPECT_EQ(w.Totals().cost.ToDouble(), 170);
  EXPECT_EQ(w.Totals().sales.ToDouble(), 50);
  // The new order shows only after the next run.
  w.RadioGroup2()->SetItemIndex(1);
  w.SpeedButton3Click();
  EXPECT_EQ(RowTexts(w.Query1(), {"pro_no"}), (Lines{"P1|", "P2|", "P3|"}));  // by number
  const QString dump = w.BuildReport(1).Dump();
  EXPECT_TRUE(dump.contains(QString::fromUtf8("ร้านทดสอบ")));
  EXPECT_TRUE(dump.contains("-120.00")) << dump.toStdString();  // sales less cost
  EXPECT_TRUE(ui_->Messages().isEmpty());

  shop.fail_with = "locked by another workstation";
  w.SpeedButton3Click();
  ASSERT_EQ(ui_->Messages().size(), 1);
  EXPECT_TRUE(ui_->Messages()[0].contains("locked by another workstation"));
  // A failed run leaves the totals of the last good one in place.
  EXPECT_EQ(w.Totals().sales.ToDouble(), 50);
}

// ---- Stock card

TEST_F(WindowsOverMemoryStoresTest, StockCardRunsTheChosenProductInDateOrder) {
  auto store = std::make_unique<MemoryStockCardStore>();
  using L = MemoryStockCardStore::Line;
  // The party's name follows from the side; the other fields not set here keep their defaults.
  auto doc = [](bool purchase, const char* no, const char* date, std::vector<L> lines) {
    MemoryStockCardStore::Document d;
    d.purchase = purchase;
    d.inv_no = no;
    d.inv_date = date;
    d.cust_name = purchase ? "ผู้ขายส่ง" : "ร้านสมใจ";
    d.lines = std::move(lines);
    return d;
  };
  // The documents are stored out of order on purpose of the test: the card must sort by calendar,
  // bring forward what lies before the period, leave out what lies after it and skip the sale of
  // P2.
  store->documents = {
      doc(true, "PURC4000001", "15/11/2551", {L{1, "P1", "ปากกา", "ด้าม", 20, 7}}),
      doc(false, "SALE1000001", "20/11/2551", {L{1, "P1", "ปากกา", "ด้าม", 5, 10}}),
      // Day first in the text: 02/12 comes after 10/11 by the calendar only.
      doc(false, "SALE2000002", "02/12/2551", {L{1, "P1", "ปากกา", "ด้าม", 4, 10}}),
      doc(true, "PURC3000002", "01/12/2551", {L{1, "P1", "ปากกา", "ด้าม", 10, 7}}),
      // A type no stock rule knows: listed, not counted.
      doc(false, "SALE5000001", "03/12/2551", {L{1, "P1", "ปากกา", "ด้าม", 99, 10}}),
      doc(false, "SALE1000009", "05/01/2552", {L{1, "P1", "ปากกา", "ด้าม", 1, 10}}),
      doc(false, "SALE1000003", "10/12/2551", {L{1, "P2", "สมุด", "เล่ม", 2, 20}}),
  };
  store->business = {"ร้านทดสอบ", "0105551234567"};
  TrStock_Card w(std::move(store));
  w.show();
  QStringList choices;
  for (int i = 0; i < w.ComboBox1()->count(); ++i) choices << w.ComboBox1()->itemText(i);
  // The list begins with an empty choice and names each product once, although P1 appears in six
  // documents.
  EXPECT_EQ(choices, (QStringList{"", "P1", "P2"}));
  w.Picker1()->setDate(kDecemberFirst);
  w.Picker2()->setDate(kDecemberLast);
  w.ComboBox1()->setCurrentText("P1");
  w.SpeedButton3Click();
  Lines rows;
  // The balance is written only for counted rows, so the uncounted sale shows as a bare number.
  // From 15 brought forward the card goes 15 + 10 = 25 and 25 - 4 = 21, and the 99 of SALE5000001
  // changes nothing.
  for (const StockCardRow& r : w.Card().rows)
    rows.push_back(r.inv_no + (r.counted ? "=" + std::to_string(static_cast<int>(r.balance)) : ""));
  EXPECT_EQ(rows, (Lines{"PURC3000002=25", "SALE2000002=21", "SALE5000001"}));
  EXPECT_EQ(w.Label7()->text(), "15.00");  // 20 in, 5 out before the period
  EXPECT_EQ(w.Label4()->text(), "21.00");
  EXPECT_TRUE(w.findChild<QPushButton*>("SpeedButton4")->isVisible());
  EXPECT_TRUE(w.BuildReport(1).Dump().contains(QString::fromUtf8("ร้านทดสอบ")));

  w.Picker1()->setDate(QDate(2009, 3, 1));  // nothing in the period
  w.Picker2()->setDate(QDate(2009, 3, 31));
  w.SpeedButton3Click();
  EXPECT_TRUE(w.Card().rows.empty());
  // By March the closing 21 of December is lowered by the 1 sold in January. With no rows in the
  // period, the closing figure equals the one brought forward.
  EXPECT_EQ(w.Label7()->text(), "20.00");  // the sale of January counted
  EXPECT_EQ(w.Label4()->text(), "20.00");
  EXPECT_FALSE(w.findChild<QPushButton*>("SpeedButton4")->isVisible());
  EXPECT_TRUE(ui_->Messages().isEmpty());
}

// A card whose quantity and amount are the widest figures the money picture shows, either
// sign: each shows whole in its column, not cut to "-999,999,99…".
TEST_F(WindowsOverMemoryStoresTest, StockCardShowsItsWidestFiguresWhole) {
  auto store = std::make_unique<MemoryStockCardStore>();
  using L = MemoryStockCardStore::Line;
  // The figure serves as both quantity and price, so one document fills both columns. The first
  // element spells out its type because the list takes its element type from there; the second can
  // then be plain braces.
  for (const auto& [no, figure] : {std::pair<const char*, double>{"SALE1000001", 999999999.99},
                                   {"SALE1000002", -999999999.99}}) {
    MemoryStockCardStore::Document d;
    d.inv_no = no;
    d.inv_date = "10/12/2551";
    d.cust_name = "ร้านสมใจ";
    d.lines = {L{1, "P1", "ปากกา", "ด้าม", figure, figure}};
    store->documents.push_back(d);
  }
  TrStock_Card w(std::move(store));
  w.show();
  w.Picker1()->setDate(kDecemberFirst);
  w.Picker2()->setDate(kDecemberLast);
  w.ComboBox1()->setCurrentText("P1");
  w.SpeedButton3Click();
  auto* grid = w.findChild<QTableView*>("DBGrid1");
  ASSERT_NE(grid, nullptr);
  ASSERT_EQ(grid->model()->rowCount(), 2);
  // Columns 5 and 6 are the quantity and the amount. The width is compared with the size hint of
  // the column, called through QAbstractItemView because QTableView makes its override protected;
  // the virtual call still reaches the table's own version.
  for (int column : {5, 6}) {
    SCOPED_TRACE(grid->model()->headerData(column, Qt::Horizontal).toString().toStdString());
    QStringList shown;
    for (int row = 0; row < 2; ++row) shown << grid->model()->index(row, column).data().toString();
    // Both documents have the same date, so the test does not rely on which comes first; after
    // sorting, the minus sign puts the negative figure in front.
    shown.sort();
    EXPECT_EQ(shown, (QStringList{"-999,999,999.99", "999,999,999.99"}));
    // The width the list's own delegate asks for the rows in view.
    EXPECT_GE(grid->columnWidth(column),
              static_cast<QAbstractItemView*>(grid)->sizeHintForColumn(column));
  }
}

TEST_F(WindowsOverMemoryStoresTest, StockCardShowsAStoreErrorAsItOpens) {
  auto store = std::make_unique<MemoryStockCardStore>();
  // The failure is set before the window exists, so it strikes while the product list is first
  // loaded and not in a run.
  store->fail_with = "the file is damaged";
  TrStock_Card w(std::move(store));
  w.show();
  // The error is shown once as the window opens, and the window stays usable: it keeps its empty
  // choice and a run button that can be pressed.
  ASSERT_EQ(ui_->Messages().size(), 1);
  EXPECT_TRUE(ui_->Messages()[0].contains("the file is damaged"));
  EXPECT_EQ(w.ComboBox1()->count(), 1);  // only the empty choice
  EXPECT_TRUE(w.RunButton()->isEnabled());
}

}  // namespace
}  // namespace app::reports
