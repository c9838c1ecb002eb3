// The bought-and-sold report against a real MariaDB server (started by ctest), beside the
// same report on the program's own data.vel: the same fixture shop in both, the same rows
// and totals from both.
#include "app/reports/bought_sold_report.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <tuple>

#include "app/reports/bought_sold_source.h"
#include "app/reports/mysql_product_lines.h"
#include "app/shell/sql_connection.h"
#include "app/shell/sql_shell_data.h"
#include "app/shell/schema_loader.h"
#include "tests/support/input_events.h"
#include "toolkit/forms/radio_group.h"
#include "toolkit/forms/thai_date_picker.h"
#include "toolkit/forms/scripted_dialogs.h"
#include "toolkit/mysql/mysql_client.h"
#include "toolkit/report/report.h"
#include "tests/toolkit/mysql/mariadb_test_server.h"

namespace app::reports {
namespace {

namespace fs = std::filesystem;
using toolkit::mysql::Connection;
using toolkit::mysql::Param;

// One row of the product table in both databases; the loader fills LAST_BUY and LAST_SALE with the
// fixed date 01/01/2552 for each of them.
struct Product {
  const char* no;
  const char* name;
};
// One document line. The fifth character of inv_no decides whether the loader puts it in order1 or
// invoice1, and price is the amount of the whole line, not a unit price.
struct Line {
  const char* inv_no;
  const char* date;  // the header's date, dd/mm/yyyy Buddhist era
  const char* pro_no;
  double qty;
  double price;
  double tax_rate;
};

// Sales (type digits 1 and 2) and purchases (3 and 4) around a Buddhist year end, both
// tax kinds, a product name with quotes, a line rate other than 7%, and a sale and a
// purchase typed with a code in the wrong case ("p001"), which no product has: codes match
// exactly, so neither line is listed by either side (the server's collation alone would
// take them for P001).
const Product kProducts[] = {
    {"P001", "น้ำปลาแท้"}, {"P002", "ข้าวสาร 'หอมมะลิ'"}, {"P003", "สบู่ \"ก้อน\""}};
// Ten lines, of which the report can list eight: five sales and three purchases. The expected
// counts and totals in the tests below are worked out by hand from these rows, so a changed row
// means recounting them.
const Line kLines[] = {
    {"ABCD1000001", "30/12/2551", "P001", 2, 70.5, 7},
    {"ABCD1000001", "30/12/2551", "P002", 1, 120, 7},
    {"ABCD2000001", "31/12/2551", "P001", 3, 100, 7},
    {"ABCD2000002", "01/01/2552", "P003", 5, 33.33, 10},
    {"ABCD2000003", "15/01/2552", "P002", 1, 999.99, 7},
    {"ABCD2000003", "15/01/2552", "p001", 4, 55, 7},
    {"ABCD3000001", "31/12/2551", "P002", 10, 800, 7},
    {"ABCD4000001", "01/01/2552", "P001", 24, 1200, 7},
    {"ABCD4000002", "02/02/2552", "P003", 6, 150.25, 0},
    {"ABCD4000002", "02/02/2552", "p001", 2, 80, 0},
};

// One header per document number in kLines. The loader writes INV_DATE from this table, so a date
// changed in kLines takes effect only when it is changed here too.
const char* const kDates[][2] = {{"ABCD1000001", "30/12/2551"}, {"ABCD2000001", "31/12/2551"},
                                 {"ABCD2000002", "01/01/2552"}, {"ABCD2000003", "15/01/2552"},
                                 {"ABCD3000001", "31/12/2551"}, {"ABCD4000001", "01/01/2552"},
                                 {"ABCD4000002", "02/02/2552"}};

platform::dataset::Value Text(const std::string& s) { return platform::dataset::Value::Text(s); }
platform::dataset::Value Float(double v) { return platform::dataset::Value::Float(v); }

// The type digit follows a four-letter prefix, so it sits at index 4: "ABCD3000001" gives '3', a
// purchase. The number must have at least five characters.
bool IsPurchase(const std::string& inv_no) { return inv_no[4] == '3' || inv_no[4] == '4'; }

// Holds one server connection and one local file for a whole suite, in static members. A derived
// fixture inherits SetUpTestSuite, so googletest runs the setup and teardown again for that suite
// on the same members. The tests share the tables and must leave them as they found them.
class BoughtSoldReportTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The process id keeps test processes running at the same time out of each other's directory.
    dir_ = fs::temp_directory_path() / ("korvane-bought-sold-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    file_ = (dir_ / "data.vel").string();
    shell::SqlDatabaseBuilder builder;
    // The local file gets its tables here, so this must come before the connection below inserts
    // into them.
    shell::CreateDatabaseIfMissing(file_, builder);
    shell::SqlConnection local(file_);
    server_ = std::make_unique<Connection>(vel_test::MariaDbSettings());
    // Teardown leaves the tables on the server, so each setup drops them first; otherwise CREATE
    // TABLE would fail for the second suite in the same database.
    for (const char* t : {"product", "order0", "order1", "invoice", "invoice1"})
      server_->Execute(std::string("DROP TABLE IF EXISTS ") + t);
    // The server gets just the columns this fixture fills, while the local file has the program's
    // own schema. The INSERT statements for the server name no columns, so their values must
    // follow the column order given here.
    server_->Execute(
        "CREATE TABLE product (PRO_NO VARCHAR(15), PRO_NAME VARCHAR(50), LAST_BUY CHAR(10), "
        "LAST_SALE CHAR(10))");
    for (const char* t : {"order0", "invoice"})
      server_->Execute(std::string("CREATE TABLE ") + t +
                       " (INV_NO CHAR(11), INV_DATE CHAR(10))");
    for (const char* t : {"order1", "invoice1"})
      server_->Execute(std::string("CREATE TABLE ") + t +
                       " (INV_NO CHAR(11), PRO_NO VARCHAR(15), PRO_QTY DOUBLE, PRICE DOUBLE, "
                       "TAX_RATE DOUBLE)");

    // Each fixture row is written twice, with named parameters locally and positional ones on the
    // server. A row added to one side alone would make the comparison tests fail.
    for (const Product& p : kProducts) {
      local.Exec("insert into product (PRO_NO, PRO_NAME, LAST_BUY, LAST_SALE) values "
                 "(:no, :name, :d, :d)",
                 {{"no", Text(p.no)}, {"name", Text(p.name)}, {"d", Text("01/01/2552")}});
      server_->Prepare("INSERT INTO product VALUES (?, ?, ?, ?)")
          ->Execute({std::string(p.no), std::string(p.name), std::string("01/01/2552"),
                     std::string("01/01/2552")});
    }
    // Headers go to order0 or invoice and lines to order1 or invoice1, both chosen by the same
    // digit, so a line always lands beside its own header.
    for (const auto& d : kDates) {
      const std::string table = IsPurchase(d[0]) ? "order0" : "invoice";
      local.Exec("insert into " + table + " (INV_NO, INV_DATE) values (:n, :d)",
                 {{"n", Text(d[0])}, {"d", Text(d[1])}});
      server_->Prepare("INSERT INTO " + table + " VALUES (?, ?)")
          ->Execute({std::string(d[0]), std::string(d[1])});
    }
    for (const Line& l : kLines) {
      const std::string table = IsPurchase(l.inv_no) ? "order1" : "invoice1";
      local.Exec("insert into " + table +
                     " (INV_NO, PRO_NO, PRO_QTY, PRICE, TAX_RATE) values (:n, :p, :q, :pr, :t)",
                 {{"n", Text(l.inv_no)},
                  {"p", Text(l.pro_no)},
                  {"q", Float(l.qty)},
                  {"pr", Float(l.price)},
                  {"t", Float(l.tax_rate)}});
      server_->Prepare("INSERT INTO " + table + " VALUES (?, ?, ?, ?, ?)")
          ->Execute({std::string(l.inv_no), std::string(l.pro_no), l.qty, l.price, l.tax_rate});
    }
  }
  // The connection lives in a static member, so it is closed here by hand rather than at process
  // exit.
  static void TearDownTestSuite() {
    server_.reset();
    fs::remove_all(dir_);
  }

  // Local counterpart of FetchBoughtSold: runs a query built for the Engine dialect and fills the
  // same row type, so the two results can be compared field by field. Every parameter is bound as
  // text, the dates and type digits included.
  static std::vector<BoughtSoldRow> RunLocal(const BoughtSoldQuery& q) {
    shell::SqlConnection local(file_);
    shell::SqlParams params;
    for (const auto& [name, value] : q.params) params.emplace_back(name, Text(value));
    std::vector<BoughtSoldRow> out;
    for (const auto& r : local.Select(q.sql, params)) {
      BoughtSoldRow row;
      row.pro_no = r.at("PRO_NO");
      row.pro_name = r.at("PRO_NAME");
      // Numbers arrive as text. std::stod throws on text that holds no number, so an empty
      // quantity fails the test instead of counting as zero.
      row.pro_qty = std::stod(r.at("PRO_QTY"));
      row.price = std::stod(r.at("PRICE"));
      row.inv_no = r.at("INV_NO");
      row.inv_no_1 = r.at("INV_NO_1");
      row.inv_date = r.at("INV_DATE");
      row.finv_date = r.at("FINV_DATE");
      row.tax_rate = std::stod(r.at("TAX_RATE"));
      out.push_back(row);
    }
    return out;
  }

  static inline fs::path dir_;
  static inline std::string file_;
  static inline std::unique_ptr<Connection> server_;
};

// Puts nine fields of a row into one tuple, which gives both an ordering for Sorted and an
// equality that covers them all. The numbers are compared exactly, without a tolerance.
auto Key(const BoughtSoldRow& r) {
  return std::make_tuple(r.inv_no, r.pro_no, r.pro_name, r.inv_no_1, r.inv_date, r.finv_date,
                         r.pro_qty, r.price, r.tax_rate);
}

// Rows that tie on the requested order may come back in a different sequence from each database:
// the two lines of ABCD1000001 share a date. Sorting copies by the full key removes that
// difference before the comparison.
std::vector<BoughtSoldRow> Sorted(std::vector<BoughtSoldRow> rows) {
  std::sort(rows.begin(), rows.end(),
            [](const BoughtSoldRow& a, const BoughtSoldRow& b) { return Key(a) < Key(b); });
  return rows;
}

TEST_F(BoughtSoldReportTest, TheServerGivesTheRowsAndTotalsOfTheLocalReport) {
  // Both ends of the period belong to it: 25511231 to 25520101 finds the sales of exactly those
  // two days. The fifth case starts a day after the last purchase, and the sixth has its ends
  // reversed; both must give no rows rather than an error.
  struct Case {
    BoughtSoldSide side;
    const char* begin;
    const char* end;
    BoughtSoldOrder order;
    size_t rows;  // counted by hand from the fixture
  } cases[] = {
      {BoughtSoldSide::Sold, "25511201", "25521231", BoughtSoldOrder::Date, 5},
      {BoughtSoldSide::Sold, "25511231", "25520101", BoughtSoldOrder::Code, 2},
      {BoughtSoldSide::Sold, "25520102", "25520131", BoughtSoldOrder::Name, 1},
      {BoughtSoldSide::Bought, "25511231", "25520202", BoughtSoldOrder::Date, 3},
      {BoughtSoldSide::Bought, "25520203", "25521231", BoughtSoldOrder::Date, 0},
      {BoughtSoldSide::Bought, "25520202", "25520101", BoughtSoldOrder::Date, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.begin) + ".." + c.end);
    auto remote = FetchBoughtSold(
        *server_, BuildBoughtSoldQuery(c.side, c.begin, c.end, c.order, SqlDialect::MySql));
    auto local =
        RunLocal(BuildBoughtSoldQuery(c.side, c.begin, c.end, c.order, SqlDialect::Engine));
    // The counts must stop the test on a mismatch, because the loop below indexes both vectors up
    // to the size of the first.
    ASSERT_EQ(remote.size(), c.rows);
    ASSERT_EQ(local.size(), c.rows);
    auto rs = Sorted(remote), ls = Sorted(local);
    for (size_t i = 0; i < rs.size(); ++i) EXPECT_EQ(Key(rs[i]), Key(ls[i])) << i;
    // Both in the order asked for (descending).
    for (size_t i = 1; i < remote.size(); ++i) {
      if (c.order == BoughtSoldOrder::Date) {
        EXPECT_GE(remote[i - 1].finv_date, remote[i].finv_date);
        EXPECT_GE(local[i - 1].finv_date, local[i].finv_date);
      } else if (c.order == BoughtSoldOrder::Code) {
        EXPECT_GE(remote[i - 1].pro_no, remote[i].pro_no);
        EXPECT_GE(local[i - 1].pro_no, local[i].pro_no);
      }
    }
    // Without a filter the totals cover every fetched row.
    auto rt = ComputeBoughtSoldTotals(remote, std::nullopt);
    auto lt = ComputeBoughtSoldTotals(local, std::nullopt);
    EXPECT_EQ(rt.qty, lt.qty);
    EXPECT_EQ(rt.amount, lt.amount);
    EXPECT_EQ(rt.tax, lt.tax);
  }
}

TEST_F(BoughtSoldReportTest, TotalsUseEachLinesVatRate) {
  auto rows = FetchBoughtSold(*server_, BuildBoughtSoldQuery(BoughtSoldSide::Sold, "25511201",
                                                             "25521231", BoughtSoldOrder::Date,
                                                             SqlDialect::MySql));
  // units() counts ten-thousandths, so a quantity of 12 is 120000 and 70.5 is 705000.
  auto t = ComputeBoughtSoldTotals(rows, std::nullopt);
  // qty 2+1+3+5+1; amounts: type 1 adds the price (70.5 + 120), type 2 adds price and VAT:
  // 100 * 1.07, 33.33 * 1.10 (a 10% line), 999.99 * 1.07.
  EXPECT_EQ(t.qty.units(), 12 * 10000);
  // The two type 1 lines carry a rate of 7 but add nothing here. The type 2 lines give 7.0000,
  // 3.3330 and 69.9993.
  EXPECT_EQ(t.tax.units(), 70000 + 33330 + 699993);
  // Each price counts once whatever the quantity: P001 sold 2 at 70.5 adds 70.5, not 141. The sum
  // is 1404.1523, which the window test below sees rounded to 1,404.15.
  EXPECT_EQ(t.amount.units(), 705000 + 1200000 + 1070000 + 366630 + 10699893);

  // The grid's filter on one product.
  auto p1 = ComputeBoughtSoldTotals(rows, BoughtSoldFilter{BoughtSoldColumn::ProNo, "P001"});
  // P001 was sold as 2 and then 3. The 4 typed as "p001" is not among the rows at all.
  EXPECT_EQ(p1.qty.units(), 5 * 10000);
  // The quotes in the name are part of the value to match and must not end it early. Its two sales
  // have quantity 1 each.
  auto quoted = ComputeBoughtSoldTotals(
      rows, BoughtSoldFilter{BoughtSoldColumn::ProName, "ข้าวสาร 'หอมมะลิ'"});
  EXPECT_EQ(quoted.qty.units(), 2 * 10000);
  // The filter value is text even for a numeric column; "5" has to match the quantity 5, which one
  // sale of P003 has.
  auto by_qty = ComputeBoughtSoldTotals(rows, BoughtSoldFilter{BoughtSoldColumn::ProQty, "5"});
  EXPECT_EQ(by_qty.qty.units(), 5 * 10000);
}

// Looks at the query text and parameters alone, so it needs no server.
TEST(BoughtSoldQuery, BuildsTheDateKeyWithTheServersConcatenation) {
  auto server = BuildBoughtSoldQuery(BoughtSoldSide::Bought, "25520101", "25520131",
                                     BoughtSoldOrder::Date, SqlDialect::MySql);
  EXPECT_NE(server.sql.find("concat("), std::string::npos);
  // The server dialect uses positional marks, so no named parameter may be left in the text, and
  // the marks must be as many as the parameters.
  EXPECT_EQ(server.sql.find(":m"), std::string::npos);
  EXPECT_EQ(std::count(server.sql.begin(), server.sql.end(), '?'), 4);
  ASSERT_EQ(server.params.size(), 4u);
  // Parameters are bound by position: the two type digits come first, then the ends of the period.
  EXPECT_EQ(server.params[0].second, "3");
  EXPECT_EQ(server.params[1].second, "4");
  EXPECT_EQ(server.params[2].second, "25520101");
  EXPECT_NE(server.sql.find("from product, order1, order0"), std::string::npos);

  auto sold = BuildBoughtSoldQuery(BoughtSoldSide::Sold, "1", "2", BoughtSoldOrder::Name,
                                   SqlDialect::Engine);
  EXPECT_NE(sold.sql.find("from product, invoice1, invoice"), std::string::npos);
  EXPECT_EQ(sold.sql.find("concat("), std::string::npos);
  EXPECT_EQ(sold.params[0].second, "1");
}

// A read that fails (the server gone between two clicks) leaves the report naming what its
// rows were read for: the title and the paper print the side, order and period it holds.
TEST(BoughtSoldReportReads, AFailedReadChangesNeitherTheRowsNorWhatTheyAreFor) {
  // Captured by reference, so the test can make the reader fail or work again after the report has
  // been built.
  bool fail = false;
  BoughtSoldReport report([&fail](const BoughtSoldQuery& q) {
    if (fail) throw std::runtime_error("server gone");
    // The reader recognises the side by the table named in the SQL, so the code in the row shows
    // which query the rows came from.
    const bool sold = q.sql.find("invoice1") != std::string::npos;
    BoughtSoldRow row;
    row.pro_no = sold ? "SOLD" : "BOUGHT";
    return std::vector<BoughtSoldRow>{row};
  });
  // No side or order has been set, so this first read also fixes the defaults the checks below
  // expect: purchases, by date.
  report.Run("25520101", "25520131");
  ASSERT_EQ(report.first_code(), "BOUGHT");
  // Each of these calls reads at once. The new value may be kept only if that read succeeds.
  struct Change {
    const char* name;
    std::function<void()> make;
  } changes[] = {
      {"side", [&] { report.SetSide(BoughtSoldSide::Sold); }},
      {"order", [&] { report.SetOrder(BoughtSoldOrder::Name); }},
      {"period", [&] { report.Run("25530101", "25530131"); }},
  };
  // Stays set for all three changes, which run on the same report; a value wrongly kept by one
  // would also show in the checks of the next.
  fail = true;
  for (const Change& c : changes) {
    SCOPED_TRACE(c.name);
    EXPECT_THROW(c.make(), std::runtime_error);
    EXPECT_EQ(report.side(), BoughtSoldSide::Bought);
    EXPECT_EQ(report.order(), BoughtSoldOrder::Date);
    EXPECT_EQ(report.begin_key(), "25520101");
    EXPECT_EQ(report.end_key(), "25520131");
    EXPECT_EQ(report.first_code(), "BOUGHT");
  }
  fail = false;
  // The change that failed before must work when repeated, which shows the failure left nothing
  // behind that blocks it.
  report.SetSide(BoughtSoldSide::Sold);
  EXPECT_EQ(report.side(), BoughtSoldSide::Sold);
  EXPECT_EQ(report.first_code(), "SOLD");
}

}  // namespace
}  // namespace app::reports

// The window over the same server.
namespace app::reports {
namespace {

// A separate suite name for the window tests; it gets its own run of the inherited setup, and so a
// fresh set of tables.
class TrProTest : public BoughtSoldReportTest {};

TEST_F(TrProTest, RunsFiltersAndPreviewsFromTheServer) {
  // Declared before the window, so it is destroyed after it and still catches a message shown
  // while the window closes.
  toolkit::forms::ScopedScriptedUi ui;
  std::unique_ptr<TrPro> w(TrPro::Open(vel_test::MariaDbServerEnv()));
  ASSERT_TRUE(w) << ui->Messages().join("\n").toStdString();
  auto* report1 = w->findChild<QPushButton*>("Button2");
  auto* report2 = w->findChild<QPushButton*>("Button3");
  ASSERT_TRUE(report1 && report2);
  EXPECT_FALSE(report1->isEnabled());  // nothing run yet

  // QDate counts Gregorian years and the shop Buddhist ones, 543 higher: 1 December 2008 is
  // 01/12/2551.
  w->findChild<QDateEdit*>("Picker1")->setDate(QDate(2008, 12, 1));
  w->findChild<QDateEdit*>("Picker2")->setDate(QDate(2009, 12, 31));
  w->findChild<toolkit::forms::RadioGroup*>("group1")->SetItemIndex(1);  // sales
  w->Button1Click();
  ASSERT_EQ(w->report().visible_rows().size(), 5u);
  // The plain report needs rows; the other button stays disabled until a filter is set, as the
  // check after the cell click shows.
  EXPECT_TRUE(report1->isEnabled());
  EXPECT_FALSE(report2->isEnabled());
  EXPECT_EQ(w->findChild<QLabel*>("Label13")->text(), "12.00");
  // 70.50 + 120 + 107 + 36.663 + 1,069.9893
  EXPECT_EQ(w->findChild<QLabel*>("Label15")->text(), "1,404.15");

  // A click on a product code filters on it.
  auto* grid = w->findChild<QTableView*>("DBGrid4");
  // Looks the row up instead of assuming a position. Two rows hold P001 and the last one wins,
  // which does not matter because either gives the same filter.
  int row_of_p001 = -1;
  for (int r = 0; r < grid->model()->rowCount(); ++r)
    if (grid->model()->index(r, 0).data().toString() == "P001") row_of_p001 = r;
  ASSERT_GE(row_of_p001, 0);
  w->DBGrid4CellClick(row_of_p001, 0);
  EXPECT_EQ(w->findChild<QLabel*>("Label11")->text(), QString::fromUtf8("รหัสสินค้า ="));
  EXPECT_EQ(w->findChild<QLineEdit*>("Edit1")->text(), "P001");
  // Two sales of P001 remain, 2 + 3 = 5.
  EXPECT_EQ(grid->model()->rowCount(), 2);
  EXPECT_EQ(w->findChild<QLabel*>("Label13")->text(), "5.00");
  EXPECT_TRUE(report2->isEnabled());

  // The grouped report over the filtered rows.
  auto report = w->MakeReport(true, true);
  toolkit::report::PageModel model = report->Build();
  ASSERT_FALSE(model.pages.empty());
  // Gathers the text of every element on every page, so the checks do not depend on where the
  // layout puts it.
  QStringList texts;
  for (const auto& page : model.pages)
    for (const auto& e : page.elements) texts << e.text;
  EXPECT_TRUE(texts.contains(QString::fromUtf8("น้ำปลาแท้")));
  // The title carries the side and the period picked above, with the years turned back to the
  // Buddhist era.
  EXPECT_TRUE(texts.contains(QString::fromUtf8("สินค้าที่ ขาย ในช่วงเวลาที่กำหนด ระหว่างวันที่ "
                                               "01/12/2551 ถึงวันที่ 31/12/2552")));
  EXPECT_EQ(ui->Messages().size(), 0);
}

// The from date's calendar closed on a day, or a double click on it, proposes the end of
// its month as the to date; a from date typed, taken by Enter or left by Tab, moves no
// other date; the window deleted with the focus in it runs nothing (the picker gives up the
// focus while the window is half destroyed).
TEST_F(TrProTest, TheFromDatesCloseUpAndDoubleClickProposeItsMonthsEnd) {
  toolkit::forms::ScopedScriptedUi ui;
  std::unique_ptr<TrPro> w(TrPro::Open(vel_test::MariaDbServerEnv()));
  ASSERT_TRUE(w) << ui->Messages().join("\n").toStdString();
  // The window has to be shown and active, or the pickers would not get the focus that the steps
  // below depend on.
  w->show();
  QApplication::setActiveWindow(w.get());
  auto* from = w->findChild<toolkit::forms::ThaiDatePicker*>("Picker1");
  auto* to = w->findChild<toolkit::forms::ThaiDatePicker*>("Picker2");
  ASSERT_TRUE(from && to);
  from->setDate(QDate(2008, 12, 1));
  to->setDate(QDate(2009, 12, 31));

  // Alt+Down, a week down, Enter: 08/12/2551.
  from->setFocus();
  QApplication::processEvents();
  vel_testing::SendKey(from, Qt::Key_Down, {}, Qt::AltModifier);
  QCalendarWidget* calendar = from->calendarWidget();
  ASSERT_TRUE(calendar->window()->isVisible());
  // The day grid inside the calendar takes the keys, not the calendar widget itself.
  QWidget* days = calendar->findChild<QTableView*>();
  ASSERT_NE(days, nullptr);
  // One row down in the grid is a week later, from 1 to 8 December.
  vel_testing::SendKey(days, Qt::Key_Down);
  vel_testing::SendKey(days, Qt::Key_Return, "\r");
  ASSERT_FALSE(calendar->window()->isVisible());
  EXPECT_EQ(from->date(), QDate(2008, 12, 8));
  // The old to date, 31/12/2009, is replaced by the end of the month picked.
  EXPECT_EQ(to->date(), QDate(2008, 12, 31));

  // A date in mid-month, so that a proposal made by mistake (30 November) could not pass
  // unnoticed.
  to->setDate(QDate(2009, 12, 15));
  // The focus leaves the from date and comes back so that typing starts in the day part; the eight
  // digits then fill day, month and Buddhist year, 01/11/2552.
  to->setFocus();
  QApplication::processEvents();
  from->setFocus();  // the cursor in the day
  QApplication::processEvents();
  for (const char d : std::string("01112552")) vel_testing::SendKey(from, Qt::Key_0 + (d - '0'), QString(d));
  vel_testing::SendKey(from, Qt::Key_Return, "\r");
  EXPECT_EQ(from->date(), QDate(2009, 11, 1));
  EXPECT_EQ(to->date(), QDate(2009, 12, 15)) << "taken by Enter";
  // Tab steps through the parts of a date before it leaves the field, so one press may not be
  // enough. The limit of four turns a focus that never leaves into a failed check instead of an
  // endless loop.
  for (int i = 0; i < 4 && from->hasFocus(); ++i) {
    vel_testing::SendKey(from, Qt::Key_Tab, "\t");
    QApplication::processEvents();
  }
  ASSERT_FALSE(from->hasFocus());
  EXPECT_EQ(to->date(), QDate(2009, 12, 15)) << "left by Tab";

  to->setDate(QDate(2009, 12, 31));
  from->setDate(QDate(2009, 2, 3));
  QLineEdit* field = from->findChild<QLineEdit*>();
  const QPoint at = field->rect().center();
  // A double click by hand is preceded by a single one, so both are sent.
  vel_testing::SendClick(field, at);
  vel_testing::SendDoubleClick(field, at);
  // February 2009 has 28 days, so this also checks that the month's real length is used.
  EXPECT_EQ(to->date(), QDate(2009, 2, 28));

  // Puts the focus back in the picker so that the window is destroyed while it holds it.
  from->setFocus();
  QApplication::processEvents();
  w.reset();
  EXPECT_EQ(ui->Messages().size(), 0);
}

// The server loses a table between two clicks: switching the side (or the order) reads
// nothing, says why, and the radio button clicked goes back to what the rows shown were
// read for; once the table is back, the same click reads the other side.
TEST_F(TrProTest, AFailedReadPutsTheClickedRadioButtonBack) {
  toolkit::forms::ScopedScriptedUi ui;
  std::unique_ptr<TrPro> w(TrPro::Open(vel_test::MariaDbServerEnv()));
  ASSERT_TRUE(w) << ui->Messages().join("\n").toStdString();
  w->show();
  QApplication::setActiveWindow(w.get());
  w->findChild<QDateEdit*>("Picker1")->setDate(QDate(2008, 12, 1));
  w->findChild<QDateEdit*>("Picker2")->setDate(QDate(2009, 12, 31));
  auto* side = w->findChild<toolkit::forms::RadioGroup*>("group1");
  auto* order = w->findChild<toolkit::forms::RadioGroup*>("RadioGroup3");
  ASSERT_TRUE(side && order);
  // The window opens on purchases; the click on item 1 below is therefore a real change.
  ASSERT_EQ(side->ItemIndex(), 0) << "purchases";
  w->Button1Click();
  ASSERT_EQ(w->report().visible_rows().size(), 3u) << ui->Messages().join("\n").toStdString();
  // Clicks near the left edge, where the radio indicator is, and then lets pending events run. A
  // failed ASSERT inside leaves only this function, not the test.
  auto click = [](toolkit::forms::RadioGroup* group, int item) {
    auto* button = group->findChild<QRadioButton*>(QString("item%1").arg(item));
    ASSERT_NE(button, nullptr);
    vel_testing::SendClick(button, QPoint(6, button->height() / 2));
    QApplication::processEvents();
  };
  // Sales are read from invoice1. The change of order reads the purchases again, hence order1.
  struct Case {
    const char* name;
    const char* table;  // the table the click reads, gone from the server meanwhile
    toolkit::forms::RadioGroup* group;
    int clicked;
  } cases[] = {{"sales", "invoice1", side, 1}, {"by code", "order1", order, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui->Clear();
    const std::string table = c.table;
    server_->Execute("RENAME TABLE " + table + " TO " + table + "_away");
    // Renames the table back when the loop body ends, even if a failed ASSERT leaves the test
    // early. Without it the next case and the later tests would miss the table.
    struct Back {
      std::string table;
      ~Back() { server_->Execute("RENAME TABLE " + table + "_away TO " + table); }
    } back{table};
    click(c.group, c.clicked);
    // Exactly one message: putting the button back must not lead to a second failing read.
    EXPECT_EQ(ui->Messages().size(), 1);
    // Both groups are checked in both cases, since a failed click on one must not disturb the
    // other.
    EXPECT_EQ(side->ItemIndex(), 0);
    EXPECT_EQ(order->ItemIndex(), 0);
    EXPECT_EQ(w->report().side(), BoughtSoldSide::Bought);
    EXPECT_EQ(w->report().order(), BoughtSoldOrder::Date);
    EXPECT_EQ(w->report().visible_rows().size(), 3u) << "the purchases still shown";
  }
  ui->Clear();
  // The same click as in the first case, now with the table back.
  click(side, 1);
  EXPECT_EQ(side->ItemIndex(), 1);
  EXPECT_EQ(w->report().side(), BoughtSoldSide::Sold);
  EXPECT_EQ(w->report().visible_rows().size(), 5u);
  EXPECT_EQ(ui->Messages().size(), 0);
}

TEST_F(TrProTest, OpeningFailuresShowAMessageAndGiveNoWindow) {
  const fs::path conf = dir_ / "mysql.conf";
  auto settings = vel_test::MariaDbSettings();
  // Rewrites the file whole. The stream is a temporary and is closed at the end of its statement,
  // so the mode is changed after the content is on disk; it has to be set explicitly, because
  // rewriting an existing file keeps its old mode.
  auto write = [&](const std::string& password, mode_t mode) {
    std::ofstream(conf) << "host=" << settings.host << "\nport=" << settings.port
                        << "\ndatabase=" << settings.database << "\nuser=" << settings.user
                        << "\npassword=" << password << "\n";
    ::chmod(conf.c_str(), mode);
  };
  // Each case has one fault only: the right password in a file others may read, then a wrong
  // password in a file with mode 0600. So each refusal can have just one cause.
  struct Case {
    const char* name;
    std::string password;
    mode_t mode;
  } cases[] = {{"readable by others", settings.password, 0644},
               {"wrong password", "not-" + settings.password, 0600}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write(c.password, c.mode);
    // A new one for each case, so the message count starts from zero.
    toolkit::forms::ScopedScriptedUi ui;
    std::unique_ptr<TrPro> w(TrPro::Open(conf));
    EXPECT_FALSE(w);
    ASSERT_EQ(ui->Messages().size(), 1);
    // The message may explain the failure but must not show the password from the file.
    EXPECT_FALSE(ui->Messages()[0].contains(QString::fromStdString(c.password)));
  }
}

}  // namespace
}  // namespace app::reports
