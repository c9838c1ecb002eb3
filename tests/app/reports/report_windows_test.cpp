// The report windows over the fixture shop: what each shows after a run, its exports,
// its layouts (page-model dumps and a PDF read back), the chart, two windows of one class
// side by side, a database error in the middle of a run, and the menu that opens them.
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <filesystem>
#include <map>
#include <fstream>
#include <sstream>

#include "app/program/program_services.h"
#include "app/reports/product_ranking.h"
#include "app/reports/customer_register.h"
#include "app/reports/commission_list.h"
#include "app/reports/product_stock.h"
#include "app/reports/profit.h"
#include "app/reports/delivery_status.h"
#include "app/reports/sales_lines_filtered.h"
#include "app/reports/purchase_and_sales_lines.h"
#include "app/reports/history_report.h"
#include "app/reports/line_profit.h"
#include "app/reports/salesperson_register.h"
#include "app/reports/product_budget.h"
#include "app/reports/report_dates.h"
#include "app/reports/report_runs.h"
#include "app/reports/stock_card.h"
#include "app/reports/tax_report.h"
#include "app/shell/main_window.h"
#include "app/shell/shared_state.h"
#include "app/shell/sql_connection.h"
#include "engine/components/query/query.h"
#include "toolkit/chart/bar_chart.h"
#include "toolkit/forms/radio_group.h"
#include "toolkit/forms/scripted_dialogs.h"
#include "toolkit/report/page_renderer.h"
#include "toolkit/report/picture_format.h"
#include "toolkit/report/report_preview.h"
#include "platform/text/cp874.h"
#include "tests/app/reports/dump_text.h"
#include "tests/app/reports/fixture_shop.h"
#include "tests/support/input_events.h"

namespace app::reports {
namespace {

using testing::Documents;
using testing::FixtureDocument;
using testing::FixtureLine;

// Formats an expected amount with the picture that the window labels are compared against, so a
// test compares whole strings: 0 gives "0.00" and 1234.5 gives "1,234.50". Tests compute in plain
// numbers and call this only at the comparison.
QString Money(double v) {
  return QString::fromStdString(toolkit::report::FormatNumberPicture("###,###,##0.00", v));
}

// Opens in binary mode so that the CRLF pairs and the Thai bytes of an export arrive untouched. A
// file that cannot be opened yields an empty string, which then fails the comparison in the
// calling test.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Base of the tests here. The shop is built once per suite and shared, so a test that changes data
// must build a FixtureShop of its own and point a copy of the context at it. Today's date is
// pinned for each test.
class ReportWindowsTest : public ::testing::Test {
 protected:
  // Runs once for this fixture and once more for the parameterised suite derived from it. Both use
  // the same static pointer, which is why the teardown sets it back to null after deleting.
  static void SetUpTestSuite() { shop_ = new testing::FixtureShop; }
  static void TearDownTestSuite() {
    delete shop_;
    shop_ = nullptr;
  }
  void SetUp() override {
    // Fixes "today" at 15 December 2008, so defaults taken from the current date can be tested:
    // the tax report is expected to open on month 12 of year 2551.
    SetReportToday([] { return QDate(2008, 12, 15); });
  }
  void TearDown() override { SetReportToday(nullptr); }

  // Returns a fresh copy each time, so a test can replace the database file or the data folder for
  // one window without touching the others. The folder string ends in its separator, since file
  // names are appended to it directly.
  ReportContext Context() const {
    ReportContext c;
    c.database_file = shop_->file();
    c.data_folder = shop_->folder();
    return c;
  }

  // Shows the window (its first activation) and sets the period in Gregorian dates.
  template <typename W>
  static void Period(W& w, QDate from, QDate to) {
    // Qt reports isVisible() as false for every child of a window that has not been shown, so the
    // visibility checks in the tests depend on this call.
    w.show();
    w.Picker1()->setDate(from);
    w.Picker2()->setDate(to);
  }
  // A label that does not exist gives a text such as "<no Label8>", so a renamed label shows up as
  // a readable mismatch instead of a null dereference.
  static QString Text(QWidget& w, const char* name) {
    auto* label = w.findChild<QLabel*>(name);
    return label ? label->text() : QStringLiteral("<no %1>").arg(name);
  }
  // Both ends count as inside the period. Tests use this to work out expected totals from the
  // fixture documents, next to windows run over kFrom to kTo.
  static bool InPeriod(const FixtureDocument& d) {
    return d.DateKey() >= DateKey(testing::kPeriodStart) && d.DateKey() <= DateKey(testing::kPeriodEnd);
  }

  static testing::FixtureShop* shop_;
  // Built anew with each test, so the list of captured messages starts empty. Tests that need to
  // count the messages of one action clear it just before that action.
  toolkit::forms::ScopedScriptedUi ui_;
};

testing::FixtureShop* ReportWindowsTest::shop_ = nullptr;

const QDate kFrom(2008, 12, 1), kTo(2009, 1, 31);  // 01/12/2551 .. 31/01/2552

// The Buddhist year is the Gregorian year plus 543, so 2008 becomes 2551 and 2009 becomes 2552.
// The two dates sit on either side of New Year, where a wrong offset or a shared year would show.
TEST_F(ReportWindowsTest, PickersShowBuddhistEraDates) {
  Trbuy_sale_lod w(Context(), 1);
  Period(w, QDate(2008, 12, 31), QDate(2009, 1, 1));
  EXPECT_EQ(w.Picker1()->text(), "31/12/2551");
  EXPECT_EQ(w.Picker1()->ThaiText(), "31/12/2551");
  EXPECT_EQ(w.Picker2()->ThaiText(), "01/01/2552");
}

// One list to run: mode 0 is purchases and 1 is sales, while tax is the radio index, 0 for
// lump-sum and 1 for VAT. The name becomes part of the test name, so googletest allows only
// letters, digits and underscores in it.
struct ListWindowCase {
  const char* name;
  int mode, tax;
};
class BuySaleWindowTest : public ReportWindowsTest,
                          public ::testing::WithParamInterface<ListWindowCase> {};

// Adds up the expected totals from the fixture's documents in memory, then runs the window and
// compares its labels, so the window's own query is checked against an independent sum.
TEST_P(BuySaleWindowTest, TotalsOfTheRun) {
  const auto c = GetParam();
  // The digit after the four letters of a document number tells the kind: 1 and 2 are lump-sum and
  // VAT sales, 3 and 4 the same for purchases. SALE1000002 is thus a lump-sum sale and PURC3000002
  // a lump-sum purchase.
  const char digit = c.mode == 0 ? (c.tax == 0 ? '3' : '4') : (c.tax == 0 ? '1' : '2');
  double s = 0, v = 0, d = 0;
  bool lines = false;
  for (const FixtureDocument& doc : Documents()) {
    if (doc.sale != (c.mode == 1) || doc.TypeDigit() != digit || !InPeriod(doc)) continue;
    // The discount belongs to the document, so it is added once here. Inside the line loop it
    // would be counted once per line.
    d += doc.discount;
    for (const FixtureLine& l : doc.lines) {
      s += l.total;
      v += l.tax;
      // Tells whether the run should find rows at all. The print and export buttons are expected
      // to follow it, so the test also holds for a list that is empty in this period.
      lines = true;
    }
  }
  Trbuy_sale_lod w(Context(), c.mode);
  Period(w, kFrom, kTo);
  EXPECT_FALSE(w.findChild<QPushButton*>("SpeedButton4")->isVisible());
  EXPECT_FALSE(w.findChild<QPushButton*>("SpeedButton8")->isEnabled());
  w.RadioGroup1()->SetItemIndex(c.tax);
  w.SpeedButton3Click();
  // Line totals include the tax, so Label12 shows them with the tax taken off. Label7 and Label8
  // both show the total less the discounts, which is why the same expression is expected twice.
  EXPECT_EQ(Text(w, "Label12"), Money(s - v));
  EXPECT_EQ(Text(w, "Label10"), Money(d));
  EXPECT_EQ(Text(w, "Label7"), Money(s - d));
  EXPECT_EQ(Text(w, "Label6"), Money(v));
  EXPECT_EQ(Text(w, "Label8"), Money(s - d));
  EXPECT_EQ(w.findChild<QPushButton*>("SpeedButton4")->isVisible(), lines);
  EXPECT_EQ(w.findChild<QPushButton*>("SpeedButton8")->isEnabled(), lines);
  // Lump-sum shows the discount pairs, VAT the tax pair.
  EXPECT_EQ(w.findChild<QLabel*>("Label10")->isVisible(), c.tax == 0);
  // The hidden pair is filled as well: the text checks above read Label10 and Label6 whichever
  // list was run, and only the visibility differs between lump-sum and VAT.
  EXPECT_EQ(w.findChild<QLabel*>("Label6")->isVisible(), c.tax == 1);
  EXPECT_TRUE(ui_->Messages().isEmpty()) << ui_->Messages().join("\n").toStdString();
}

INSTANTIATE_TEST_SUITE_P(Lists, BuySaleWindowTest,
                         ::testing::Values(ListWindowCase{"PurchasesLumpSum", 0, 0},
                                           ListWindowCase{"PurchasesVat", 0, 1},
                                           ListWindowCase{"SalesLumpSum", 1, 0},
                                           ListWindowCase{"SalesVat", 1, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// The exact bytes of both exports for the fixture: TIS-620, CRLF, every field quoted, the
// quotes of a product name doubled.
TEST_F(ReportWindowsTest, ExportsGoldenBytes) {
  // The heading is the one row without quotes. Its fields are separated by a comma with a space on
  // each side, and a space stands before the CRLF; the comparison below is byte for byte, so these
  // spaces matter.
  const std::string title =
      "ใบสำคัญ , วันที่ , รหัสลูกค้า , รหัสสินค้าค้า , ชื่อสินค้า , จำนวน , หน่วยนับ , เป็นเงิน , ลด % , "
      "รวม , มูลค่าภาษี , รวมสุทธิ \r\n";
  // This name holds both a double quote and a comma, so it needs the doubling of quotes and the
  // quoting of the field. A reader splitting on bare commas would cut it in two.
  const std::string pen = "\"ปากกา \"\"ลูกลื่น\"\", สีน้ำเงิน\"";
  // The layout is a program line, a report line, an empty line, the heading, the rows, and two
  // lines holding a single space. Numbers drop trailing zeros, as in 44.6, unlike the two decimals
  // of the labels. No radio index is set in this test, so the rows are those of the lump-sum list
  // a window starts with.
  const std::string sale_utf8 =
      "<Orvik Tamsel (Solmar) 5.0>\r\nReport_Sale ..\r\n\r\n" + title +
      "\"SALE1000002\",\"01/12/2551\",\"C0001\",\"P001\"," + pen +
      ",\"3\",\"ด้าม\",\"30.75\",\"0\",\"30.75\",\"0\",\"30.75\"\r\n"
      "\"SALE1000002\",\"01/12/2551\",\"C0001\",\"P002\",\"สมุดบันทึก\",\"2\",\"เล่ม\",\"44.6\",\"0\","
      "\"44.6\",\"0\",\"44.6\"\r\n"
      "\"SALE1000002\",\"01/12/2551\",\"C0001\",\"P999\",\"สินค้าเลิกขาย\",\"1\",\"ชิ้น\",\"0.1\",\"0\","
      "\"0.1\",\"0\",\"0.1\"\r\n \r\n \r\n";
  const std::string buy_utf8 =
      "<Orvik Tamsel (Solmar) 5.0>\r\nReport_Buy ..\r\n\r\n" + title +
      "\"PURC3000002\",\"01/12/2551\",\"V0001\",\"P001\"," + pen +
      ",\"30\",\"ด้าม\",\"225\",\"0\",\"225\",\"0\",\"225\"\r\n"
      "\"PURC3000002\",\"01/12/2551\",\"V0001\",\"P002\",\"สมุดบันทึก\",\"1\",\"เล่ม\",\"0.33\",\"0\","
      "\"0.33\",\"0\",\"0.33\"\r\n \r\n \r\n";
  // Both exports go to the shared shop folder but under different names, so the second does not
  // overwrite the first.
  for (int mode : {1, 0}) {
    Trbuy_sale_lod w(Context(), mode);
    Period(w, kFrom, kTo);
    w.SpeedButton3Click();
    w.SpeedButton8Click();
    const std::string name = mode == 0 ? "Report_Buy.csv" : "Report_Sale.csv";
    const std::string bytes = ReadFile(shop_->folder() + name);
    // The expected text is written in UTF-8 and converted here. The conversion throws on a
    // character that has no code in the target set, so an untypable character in the expectation
    // cannot slip through as a substitute.
    EXPECT_EQ(bytes, platform::text::Utf8ToCp874OrThrow(mode == 0 ? buy_utf8 : sale_utf8)) << name;
    // "ใบสำคัญ" in TIS-620.
    EXPECT_NE(bytes.find("\xE3\xBA\xCA\xD3\xA4\xD1\xAD"), std::string::npos);
    // Stops the test before back() is called, since back() on an empty list is undefined.
    ASSERT_FALSE(ui_->Messages().isEmpty());
    EXPECT_EQ(ui_->Messages().back(),
              QString::fromUtf8("Export ข้อมูล TO : %1 เรียบร้อยแล้ว...").arg(QString::fromStdString(name)));
  }
}

TEST_F(ReportWindowsTest, ExportIntoAFolderThatCannotBeWrittenShowsTheError) {
  ReportContext c = Context();
  // Nothing creates this folder, so the export file cannot be opened for writing.
  c.data_folder = shop_->folder() + "missing/";
  Trbuy_sale_lod w(c, 1);
  Period(w, kFrom, kTo);
  w.SpeedButton3Click();
  // Drops whatever the run may have shown, so that the count of one below covers the export alone.
  ui_->Clear();
  w.SpeedButton8Click();
  ASSERT_EQ(ui_->Messages().size(), 1);
  EXPECT_TRUE(ui_->Messages()[0].contains("Report_Sale.csv"));
  EXPECT_FALSE(ui_->Messages()[0].contains(QString::fromUtf8("เรียบร้อยแล้ว")));
}

TEST_F(ReportWindowsTest, ProductRegisterSearchesAndExports) {
  Tfind_product_code w(Context());
  w.show();
  EXPECT_FALSE(w.PrintButton()->isEnabled());
  EXPECT_FALSE(w.ExportButton()->isEnabled());
  // A part of a name finds nothing as a whole name; the search leaves export impossible.
  w.Edit1()->setText(QString::fromUtf8("สมุด"));
  w.Search();
  EXPECT_FALSE(w.ExportButton()->isEnabled());
  // The export handler reports by its return value whether it wrote a file. With nothing found it
  // returns false, and the same call returns true once the search below has found a row.
  EXPECT_FALSE(w.SpeedButton1Click());
  // Changing the search kind searches again at once with the text already in the edit: the export
  // button becomes enabled without another call to Search().
  w.RadioGroup1()->SetItemIndex(1);
  EXPECT_EQ(w.Label1()->text(), QString::fromUtf8("ส่วนหนึ่งของชื่อสินค้า ที่ต้องการค้นหา"));
  ASSERT_TRUE(w.ExportButton()->isEnabled());
  ASSERT_TRUE(w.SpeedButton1Click());
  const std::string bytes = ReadFile(shop_->folder() + "Report_Product.csv");
  // Sixteen is the length of the first line with its CRLF: fourteen visible characters and two for
  // the line end.
  EXPECT_EQ(bytes.substr(0, 16), "<Kestrova 2.0>\r\n");
  EXPECT_NE(bytes.find("\"P002\","), std::string::npos);
  // Counts line ends to show that exactly one product was written. With the layout of the list
  // exports that makes four lines before the rows, one row and two closing lines, seven in all.
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 7);
  ASSERT_FALSE(ui_->Messages().isEmpty());
  EXPECT_EQ(ui_->Messages().back(), QString::fromUtf8("Export ข้อมูล TO : Report_Product.csv เรียบร้อยแล้ว..."));
}

// The window's stock figures come from sums read as it opened: a sale saved later shows
// only in a window opened afterwards.
TEST_F(ReportWindowsTest, ProductStockIsThatOfTheWindowsOpening) {
  Tfind_product_code before(Context());
  before.show();
  before.Edit1()->setText("P004");
  before.RadioGroup1()->SetItemIndex(2);
  // The starting figure in the untouched shared shop. The second shop holds the same fixture data,
  // so its windows start from -2 as well.
  ASSERT_EQ(before.StockTotal(), -2);
  testing::FixtureShop shop;  // a shop of its own, so the shared one stays as listed
  ReportContext c = Context();
  c.database_file = shop.file();
  Tfind_product_code open(c);
  open.show();
  {
    // The inner block closes this connection before the windows query again. The window named open
    // is already showing at this point, so its sums date from before the insert.
    app::shell::SqlConnection sql(shop.file());
    // A posted sale of 3 pieces lowers the stock: -2 - 3 = -5. The window opened earlier must
    // still answer -2 although its search runs after the insert, and only the one opened later
    // gives -5.
    sql.Exec("INSERT INTO invoice1 (INV_NO, PRO_NO, PRO_QTY, STK_POST) VALUES ('SALE1999999', 'P004', 3, 1)");
  }
  open.Edit1()->setText("P004");
  open.RadioGroup1()->SetItemIndex(2);
  EXPECT_EQ(open.StockTotal(), -2);
  Tfind_product_code later(c);
  later.show();
  later.Edit1()->setText("P004");
  later.RadioGroup1()->SetItemIndex(2);
  EXPECT_EQ(later.StockTotal(), -5);
}

// Two cards for two products open at once keep their own rows and balances, each in date
// order across the year end.
TEST_F(ReportWindowsTest, TwoStockCardsSideBySide) {
  TrStock_Card pen(Context()), book(Context());
  for (auto [w, product] : {std::pair{&pen, "P001"}, std::pair{&book, "P002"}}) {
    Period(*w, kFrom, kTo);
    // Checks that the list offers the product before choosing it. On a combo box that cannot be
    // edited, setCurrentText() silently does nothing for an unknown text, and the card would run
    // for another product.
    ASSERT_GE(w->ComboBox1()->findText(product), 0);
    w->ComboBox1()->setCurrentText(product);
  }
  // Both windows are set up before either runs, and the first card is read only after the second
  // has run. State shared between the two would therefore show up as the wrong rows or balance in
  // the first.
  pen.SpeedButton3Click();
  book.SpeedButton3Click();
  // The expected cards come from calling the calculation directly, with the period as year, month
  // and day keys in Buddhist years: "25511201" is 1 December 2008. What this test checks is that
  // each window keeps and shows its own result.
  const StockCard pen_card = RunStockCard(ReportDatabase(Context()), "P001", "25511201", "25520131");
  const StockCard book_card = RunStockCard(ReportDatabase(Context()), "P002", "25511201", "25520131");
  // Makes sure the book's card has something in it, so that the comparisons and the look at the
  // last row below are not made on an empty card.
  ASSERT_FALSE(book_card.rows.empty());
  EXPECT_EQ(pen.Card().rows.size(), pen_card.rows.size());
  EXPECT_EQ(book.Card().rows.size(), book_card.rows.size());
  EXPECT_EQ(book.Card().rows.back().inv_no, "SALE2000002");
  EXPECT_EQ(book.Label7()->text(), Money(book_card.brought_forward));
  EXPECT_EQ(book.Label4()->text(), Money(book_card.closing));
  EXPECT_EQ(pen.Label4()->text(), Money(pen_card.closing));
  for (const StockCardRow& r : pen.Card().rows) EXPECT_EQ(r.pro_no, "P001");
  const QString dump = book.BuildReport(1).Dump();
  EXPECT_TRUE(dump.contains(QString::fromUtf8("ยอดยกมา")));
  EXPECT_TRUE(dump.contains(Money(book_card.closing))) << dump.toStdString();
  EXPECT_TRUE(ui_->Messages().isEmpty());
}

// Two windows of one class keep their own periods, totals and reports.
TEST_F(ReportWindowsTest, TwoWindowsOfOneClassSideBySide) {
  Trbuy_sale_lod december(Context(), 1), january(Context(), 1);
  Period(december, QDate(2008, 12, 1), QDate(2008, 12, 31));
  Period(january, QDate(2009, 1, 1), QDate(2009, 1, 31));
  december.RadioGroup1()->SetItemIndex(1);
  january.RadioGroup1()->SetItemIndex(1);
  december.SpeedButton3Click();
  january.SpeedButton3Click();
  double dec = 0, jan = 0;
  for (const FixtureDocument& doc : Documents()) {
    if (!doc.sale || doc.TypeDigit() != '2') continue;
    // Every month other than December is counted as January, and no period is tested. This holds
    // only while the fixture's VAT sales all fall in December 2008 or January 2009; one in another
    // month would be added to the January total.
    for (const FixtureLine& l : doc.lines) (doc.month == 12 ? dec : jan) += l.total;
  }
  EXPECT_EQ(december.StartText(), "01/12/2551");
  EXPECT_EQ(january.StartText(), "01/01/2552");
  EXPECT_EQ(Text(december, "Label8"), Money(dec));
  EXPECT_EQ(Text(january, "Label8"), Money(jan));
  // The earlier window's report still prints its own rows and totals.
  const QString dump = december.BuildReport(1).Dump();
  EXPECT_TRUE(dump.contains("SALE2000001"));
  EXPECT_FALSE(dump.contains("SALE2000002"));
  EXPECT_TRUE(dump.contains(Money(dec)));
}

// A database error in a run is shown, and the window is left usable: no hourglass, the
// run button enabled, the totals as they were.
TEST_F(ReportWindowsTest, DatabaseErrorRestoresTheWindow) {
  app::shell::testing::TempDir dir;
  // The block below creates the file and closes the connection at once, leaving a valid database
  // with no tables. The windows can therefore open it, and the error arises from the query and not
  // from a missing file.
  const std::string empty = (dir.path() / "data.vel").string();
  { app::shell::SqlConnection create(empty, app::shell::SqlConnection::Mode::Create); }
  ReportContext c = Context();
  c.database_file = empty;  // a database without the document tables
  // The second round uses a new window to show that the first error left nothing behind that would
  // spoil the next attempt.
  for (int attempt = 0; attempt < 2; ++attempt) {
    Trbuy_sale_lod w(c, 1);
    Period(w, kFrom, kTo);
    ui_->Clear();
    w.SpeedButton3Click();
    EXPECT_EQ(ui_->Messages().size(), 1);
    // Qt keeps override cursors on a stack for the whole application, so one left behind by a
    // failed run would show over every window. A null pointer means each one set was also
    // restored.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(w.RunButton()->isEnabled());
    EXPECT_EQ(Text(w, "Label8"), "0.00");
    EXPECT_FALSE(w.findChild<QPushButton*>("SpeedButton4")->isVisible());
  }
}

TEST_F(ReportWindowsTest, ListsByTimeAndSalespersonStartWithAll) {
  double all = 0, vat = 0, s01 = 0;
  for (const FixtureDocument& doc : Documents()) {
    if (!doc.sale || !InPeriod(doc)) continue;
    for (const FixtureLine& l : doc.lines) {
      all += l.total;
      vat += l.tax;
      // The salesperson is optional and is tested before it is read. A sale without one still
      // counts towards the total of all, but not towards S01.
      if (doc.sale_no && *doc.sale_no == "S01") s01 += l.total;
    }
  }
  Trbuy_sale_time by_time(Context(), 1);
  Period(by_time, kFrom, kTo);
  // The choice that means "all" differs between the two windows, index 1 here and index 2 in the
  // list by salesperson. Both must start on it, so that a first run covers every sale of the
  // period.
  EXPECT_EQ(by_time.RadioGroup1()->ItemIndex(), 1);  // "เวลาทั้งหมด"
  EXPECT_FALSE(by_time.Edit1()->isVisible());
  by_time.SpeedButton3Click();
  // Here Label12 and Label8 are both the plain sum of the line totals. Neither the tax nor the
  // discounts are taken off, unlike in the lists tested above.
  EXPECT_EQ(Text(by_time, "Label12"), Money(all));
  EXPECT_EQ(Text(by_time, "Label6"), Money(vat));
  EXPECT_EQ(Text(by_time, "Label8"), Money(all));

  Trbuy_sale_name by_person(Context(), 1);
  Period(by_person, kFrom, kTo);
  EXPECT_EQ(by_person.RadioGroup1()->ItemIndex(), 2);
  by_person.SpeedButton3Click();
  EXPECT_EQ(Text(by_person, "Label12"), Money(all));
  by_person.RadioGroup1()->SetItemIndex(0);
  by_person.Edit1()->setText("S01");
  // Character 13 is the Enter key. Setting the text alone does not run the list; the key press
  // does, so no press of the run button follows.
  by_person.Edit1KeyPress(QChar(13));
  EXPECT_EQ(Text(by_person, "Label12"), Money(s01));
  EXPECT_EQ(by_person.windowTitle(), QString::fromUtf8("รายการขาย-จำหน่าย ตามวันที่และพนักงาน"));
}

TEST_F(ReportWindowsTest, DailyProfitAndStatusWindows) {
  Trep_profit profit(Context());
  Period(profit, kFrom, kTo);
  profit.SpeedButton3Click();
  EXPECT_EQ(Text(profit, "Label8"), Money(profit.Difference()));
  // The label is compared with the window's own figure, which would also agree after a run that
  // found nothing. Requiring a difference other than zero rules that out.
  EXPECT_NE(profit.Difference(), 0);
  EXPECT_TRUE(profit.findChild<QPushButton*>("SpeedButton4")->isVisible());

  Tr_status_send status(Context());
  Period(status, kFrom, kTo);
  status.RadioGroup2()->SetItemIndex(4);
  status.SpeedButton3Click();
  EXPECT_EQ(status.Query1().RecordCount(), 2);  // SALE1000002, SALE1000003
  EXPECT_TRUE(ui_->Messages().isEmpty());
}

// Changing the month reruns the report only once the run button has been used. The same handler is
// called before and after the first run to show both sides of this rule.
TEST_F(ReportWindowsTest, TaxReportRunsOnlyAfterTheFirstRun) {
  TsTax w(Context());
  w.show();
  // The month and year start from the date pinned in SetUp: December 2008, which is 2551 in
  // Buddhist years.
  EXPECT_EQ(w.ComboBox1()->currentText(), "12");
  EXPECT_EQ(w.ComboBox2()->currentText(), "2551");
  EXPECT_FALSE(w.findChild<QPushButton*>("BitBtn4")->isEnabled());
  w.ComboBox1()->setCurrentText("01");
  w.ComboBox1Click();
  EXPECT_FALSE(w.Query1().Active());  // no run before the first one
  w.ComboBox1()->setCurrentText("12");
  w.SpeedButton3Click();
  EXPECT_TRUE(w.findChild<QPushButton*>("BitBtn4")->isEnabled());
  // The three labels belong together: 140.19 before tax plus 9.81 tax gives 150.00.
  EXPECT_EQ(Text(w, "Label4"), "140.19");
  EXPECT_EQ(Text(w, "Label1"), "09.81");  // two integer digits always print
  EXPECT_EQ(Text(w, "Label6"), "150.00");
  // Setting the two boxes from code does not run anything by itself, so the year and the month can
  // be changed one after the other and a single click handler then reads both.
  w.ComboBox2()->setCurrentText("2552");
  w.ComboBox1()->setCurrentText("01");
  w.ComboBox1Click();
  // Summed in fixed-point numbers and formatted by the report's own function, so the expected text
  // gets the same rounding and the same two-digit minimum as the label.
  Fixed4 january;
  for (const FixtureDocument& doc : Documents())
    if (doc.sale && doc.TypeDigit() == '2' && doc.month == 1) january += doc.total;
  EXPECT_EQ(Text(w, "Label4"), TTaxReport::TaxMoney(january));

  TbTax b(Context());
  b.show();
  b.ComboBox2()->setCurrentText("2552");
  b.ComboBox1()->setCurrentText("01");
  b.SpeedButton3Click();
  // The smallest case for the picture: five hundredths still print as "00.05", and a tax that
  // comes to nothing prints as "00.00" and not as an empty text.
  EXPECT_EQ(Text(b, "Label4"), "00.05");
  EXPECT_EQ(Text(b, "Label1"), "00.00");
}

TEST_F(ReportWindowsTest, BestSellersRankAsTheWindowOpens) {
  TBest_Sale w(Context());
  // The window has not been shown and no button pressed, so the query must already have been run
  // while the window was being built.
  ASSERT_TRUE(w.Query1().Active());
  double total = 0;
  for (const FixtureDocument& doc : Documents())
    if (doc.sale)
      for (const FixtureLine& l : doc.lines) total += l.total;
  // Compared with a small tolerance because both sides add up doubles, possibly in a different
  // order. The period is not tested here: every sale in the fixture counts.
  EXPECT_NEAR(w.ValueTotal(), total, 1e-9);
  std::map<std::string, double> values;
  for (const FixtureDocument& doc : Documents())
    if (doc.sale)
      for (const FixtureLine& l : doc.lines) values[l.pro_no] += l.total;
  // Works out the best product by sales value. The comparison below presumes a single leader: if
  // two products tied, max_element would give the lower code, while the window might list the
  // other first.
  const auto largest = std::max_element(values.begin(), values.end(),
                                         [](const auto& a, const auto& b) { return a.second < b.second; });
  // Index 1 ranks by value. The query is moved to its first record explicitly, so the check does
  // not depend on where the reordering leaves the cursor.
  w.RadioGroup1()->SetItemIndex(1);
  w.Query1().First();
  EXPECT_EQ(w.Query1().FieldByName("pro_no").AsString(), largest->first);
}

TEST_F(ReportWindowsTest, IncomeAndExpense) {
  Tprofit w(Context());
  Period(w, kFrom, kTo);
  w.SpeedButton3Click();
  // The conditional below picks which of the two sums receives the document. Fixed-point values
  // add up exactly, so income and expense can be compared for equality, unlike the double sums in
  // other tests.
  Fixed4 income, expense;
  for (const FixtureDocument& doc : Documents())
    if (InPeriod(doc)) (doc.sale ? income : expense) += doc.sum_total;
  EXPECT_EQ(w.Income(), income);
  EXPECT_EQ(w.Expense(), expense);
  EXPECT_EQ(Text(w, "Label6"), Money(income.ToDouble()));
  EXPECT_EQ(Text(w, "Label7"), Money(expense.ToDouble()));
  EXPECT_EQ(Text(w, "Label8"), Money((income - expense).ToDouble()));
  EXPECT_TRUE(Text(w, "Label8").startsWith("-"));  // more bought than sold

  // A click on a from-date proposes the end of its month.
  w.Picker1()->setDate(QDate(2008, 2, 10));
  w.Picker1Click();
  EXPECT_EQ(w.Picker2()->ThaiText(), "29/02/2551");
  // Puts the end before the start. Such a range simply finds nothing: the totals go back to zero,
  // so none of the figures of the earlier run remain.
  w.Picker2()->setDate(QDate(2008, 1, 1));
  w.SpeedButton3Click();  // a reversed range
  EXPECT_EQ(Text(w, "Label6"), "0.00");
  EXPECT_EQ(Text(w, "Label8"), "0.00");
  // ... and so does a click on it, the from date unchanged.
  QLineEdit* from_field = w.Picker1()->findChild<QLineEdit*>();
  ASSERT_NE(from_field, nullptr);
  // Sends a real mouse click to the line edit inside the picker, where the call above went to the
  // handler directly. This shows that a user's click reaches the handler. The end date was moved
  // to 1 January just before, so its return to the month end is visible.
  vel_testing::SendClick(from_field, from_field->rect().center());
  EXPECT_EQ(w.Picker2()->ThaiText(), "29/02/2551");
}

TEST_F(ReportWindowsTest, YearlyChartHasTwentyFourBars) {
  Tgraph_profit w(Context());
  Period(w, QDate(2008, 11, 1), QDate(2009, 11, 30));  // thirteen months: November twice
  w.SpeedButton3Click();
  const auto& bars = w.Chart1()->series().bars();
  // Must hold before the loop below indexes the bars. There are two bars for each calendar month,
  // not for each month of the period, so thirteen months still give 24 and both Novembers add into
  // one pair.
  ASSERT_EQ(bars.size(), 24u);
  std::array<double, 12> sales{}, purchases{};
  // Months are 1 to 12 and the array starts at 0. No period is tested, so this relies on every
  // fixture document lying between November 2008 and November 2009.
  for (const FixtureDocument& doc : Documents())
    (doc.sale ? sales : purchases)[static_cast<size_t>(doc.month - 1)] += doc.sum_total;
  // Month m owns bars 2m and 2m + 1: January has bars 0 and 1, December 22 and 23. The first of a
  // pair is the purchases, in blue and carrying the month name; the second is the sales, in yellow
  // without a label.
  for (size_t m = 0; m < 12; ++m) {
    EXPECT_EQ(bars[2 * m].label, QString::fromUtf8(Tgraph_profit::kMonthNames[m]));
    EXPECT_EQ(bars[2 * m].color, QColor(Qt::blue));
    EXPECT_NEAR(bars[2 * m].value, purchases[m], 1e-9) << m;
    EXPECT_TRUE(bars[2 * m + 1].label.isEmpty());
    EXPECT_EQ(bars[2 * m + 1].color, QColor(Qt::yellow));
    EXPECT_NEAR(bars[2 * m + 1].value, sales[m], 1e-9) << m;
  }
  EXPECT_EQ(w.Chart1()->MarkText(1234.5), "1,234.5");
  EXPECT_EQ(w.Chart1()->MarkText(0), "0");
  EXPECT_FALSE(w.Chart1()->axes_visible);
  EXPECT_FALSE(w.Chart1()->legend_visible);
  EXPECT_TRUE(w.Chart1()->title.isEmpty());
}

TEST_F(ReportWindowsTest, MenuOpensEveryReportByLevel) {
  // Windows opened from the menu do not get the Context() of the fixture, so the database and the
  // folder are put into the shared state before any item is opened.
  app::shell::Shared().gDatabaseFile = shop_->file();
  app::shell::Shared().gDataFolder = shop_->folder();
  app::shell::Shared().gMaxConnections = 5;
  app::shell::Shared().gMultiUser = true;
  app::shell::TMAIN main;
  app::program::RegisterReportWindows(main);
  const char* const items[] = {"N29", "N33", "N51", "N55", "N37", "N38", "N34", "N32", "N10", "N9", "N5",
                               "mmanalysis", "mmhistory", "mmhistory_group", "mmbalance", "mmsalecom",
                               "N24", "N20"};
  // The reports menu is for levels 1 and 2.
  main.ApplyLevel(3);
  EXPECT_FALSE(main.Item("mmreport")->isEnabled());
  main.ApplyLevel(1);
  EXPECT_TRUE(main.Item("mmreport")->isEnabled());
  for (const char* item : items) {
    EXPECT_TRUE(main.Item(item)->isEnabled()) << item;
    main.OpenItem(item);
  }
  // Each of the listed items must have opened exactly one child window; an item that opened none
  // or two would change the count.
  EXPECT_EQ(main.Children().size(), std::size(items));
  EXPECT_FALSE(main.Item("mmgraph")->isVisible());
  main.OpenItem("N33");  // a second list window: a new one
  EXPECT_EQ(main.Children().size(), std::size(items) + 1);
  main.CloseAllChildren();
  EXPECT_TRUE(ui_->Messages().isEmpty()) << ui_->Messages().join("\n").toStdString();
}

// ---- History, average prices, commission, customer and salesperson registers

QString Sum(double v) {
  return QString::fromStdString(toolkit::report::FormatNumberPicture("##,###,##0.00", v));
}

using testing::DumpText;

// Closes the previews a handler opened and lets them go.
void ClosePreviews() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (qobject_cast<toolkit::report::ReportPreview*>(w)) w->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(ReportWindowsTest, HistoryOfOneProductChosenByName) {
  Trep_history_pro w(Context());
  Period(w, kFrom, kTo);
  w.Group1()->SetItemIndex(1);  // sales
  EXPECT_EQ(w.windowTitle(), QString::fromUtf8(" ประวัติการขาย (โดยชื่อสินค้า"));
  w.RadioGroup2()->SetItemIndex(1);
  EXPECT_TRUE(w.Button2()->isEnabled());
  // Only the beginning of the name is typed. The key handler finds the product, keeps its code and
  // replaces the text by the full name, which the two checks after it read.
  w.Edit1()->setText(QString::fromUtf8("ปากกา"));
  w.Edit1KeyPress();  // locates the name, then runs
  EXPECT_EQ(w.Chosen(), "P001");
  EXPECT_EQ(w.Edit1()->text(), QString::fromStdString(testing::Products()[0].pro_name));
  double qty = 0, amount = 0;
  // The comma keeps both additions in one statement under the condition, so the amount is limited
  // to the same lines as the quantity. Only lines with stk_post 1 count in this history.
  for (const FixtureDocument& d : Documents())
    for (const FixtureLine& l : d.lines)
      if (d.sale && InPeriod(d) && l.pro_no == "P001" && l.stk_post == 1) qty += l.qty, amount += l.total;
  // Without a quantity above zero the label checks could pass on an empty run, with "0.00" on both
  // sides.
  ASSERT_GT(qty, 0);
  EXPECT_EQ(Text(w, "Label13"), Sum(qty));
  EXPECT_EQ(Text(w, "Label15"), Sum(amount));
  EXPECT_FALSE(w.findChild<QLabel*>("Label5")->isVisible());
  EXPECT_TRUE(w.ReportButton()->isEnabled());
  EXPECT_EQ(w.windowTitle(), QString::fromUtf8(" ประวัติการขาย (โดยชื่อสินค้า"));
  // The report's subtitle states the period the rows were read for: a to-date set since
  // reads nothing.
  w.Picker2()->setDate(QDate(2009, 1, 15));
  const QString dump = w.BuildReport(1).Dump();
  EXPECT_EQ(DumpText(dump, "QRLabel7"),
            QString::fromUtf8(" ประวัติการขาย ระหว่างวันที่ 01/12/2551 ถึงวันที่ 31/01/2552"));
  EXPECT_EQ(DumpText(dump, "QRLabel18"), Sum(amount));
  EXPECT_TRUE(dump.contains("SALE2000002"));
  EXPECT_TRUE(ui_->Messages().isEmpty()) << ui_->Messages().join("|").toStdString();
  // The choice belongs to the window: a new window has none.
  Trep_history_pro other(Context());
  EXPECT_EQ(other.Chosen(), "");
}

TEST_F(ReportWindowsTest, HistoryWithNothingFoundSaysSo) {
  Trep_history_pro w(Context());
  Period(w, kFrom, kTo);
  // With one product asked for and none chosen, the run finds nothing. It does not fall back to
  // all products.
  w.RadioGroup2()->SetItemIndex(1);  // one product, none chosen yet
  w.SpeedButton3Click();
  ASSERT_EQ(ui_->Messages().size(), 1);
  EXPECT_EQ(ui_->Messages()[0], QString::fromUtf8("ไม่พบข้อมูลที่ค้นหา..."));
  EXPECT_EQ(Text(w, "Label13"), "0.00");
  EXPECT_EQ(Text(w, "Label15"), "0.00");
  // The labels on the window show "0.00", while the total on the report stays an empty text.
  EXPECT_EQ(DumpText(w.BuildReport(1).Dump(), "QRLabel18"), "");
}

TEST_F(ReportWindowsTest, HistoryOfOnePartyPickedFromTheList) {
  Trep_history_na w(Context());
  Period(w, kFrom, kTo);
  EXPECT_EQ(w.windowTitle(), QString::fromUtf8("ประวัติการซื้อ-ขายสินค้า (โดยชื่อลูกค้า)"));
  // The side is chosen before the list is opened, because it decides whose names the panel offers.
  w.Group1()->SetItemIndex(1);  // sales: the customer list
  w.RadioGroup2()->SetItemIndex(1);
  w.Button2Click();
  EXPECT_FALSE(w.Panel1()->isHidden());
  w.RadioGroup1()->SetItemIndex(0);  // by code
  // The start of a code containing an apostrophe. The search must treat it as plain text, since
  // pasted as it stands into an SQL string it would end the string early. It locates the customer
  // whose full name is checked next.
  w.Edit2()->setText("C'0");
  w.Edit2KeyPress();
  EXPECT_EQ(w.Chosen(), "บริษัท ทดสอบ จำกัด");
  // The search only marks a choice inside the panel. This button accepts it: the panel closes and
  // the name goes into the edit that the run uses.
  w.Button1Click();
  EXPECT_TRUE(w.Panel1()->isHidden());
  EXPECT_EQ(w.Edit1()->text(), QString::fromUtf8("บริษัท ทดสอบ จำกัด"));
  w.SpeedButton3Click();
  double amount = 0;
  int rows = 0;
  for (const FixtureDocument& d : Documents())
    for (const FixtureLine& l : d.lines)
      if (d.sale && InPeriod(d) && d.cust_name == "บริษัท ทดสอบ จำกัด" && l.stk_post == 1) amount += l.total, ++rows;
  EXPECT_EQ(w.Query1().RecordCount(), rows);
  EXPECT_EQ(Text(w, "Label15"), Sum(amount));
  const QString dump = w.BuildReport(1).Dump();
  EXPECT_EQ(DumpText(dump, "QRLabel7"), QString::fromUtf8(" ระหว่างวันที่ 01/12/2551 ถึงวันที่ 31/01/2552"));
  EXPECT_TRUE(dump.contains(QString::fromUtf8("ชื่อลูกค้า")));
}

TEST_F(ReportWindowsTest, AveragePriceSummaryPrintsSalesLessCost) {
  TRproduct_Budget w(Context());
  w.show();
  w.SpeedButton3Click();
  const BudgetTotals t = w.Totals();
  // Makes sure there are sales to report, so that the comparisons of the printed totals do not
  // pass on zeros.
  ASSERT_GT(t.sales.units(), 0);
  const QString dump = w.BuildReport(1).Dump();
  // Sales less cost: the sign of every row's "ส่วนต่าง".
  EXPECT_EQ(DumpText(dump, "QRLabel7"), Money((t.sales - t.cost).ToDouble()));
  EXPECT_EQ(DumpText(dump, "QRExpr1"), Sum(t.cost.ToDouble()));
  EXPECT_EQ(DumpText(dump, "QRExpr2"), Sum(t.sales.ToDouble()));
  EXPECT_TRUE(ui_->Messages().isEmpty()) << ui_->Messages().join("|").toStdString();
}

TEST_F(ReportWindowsTest, AveragePricePreviewBeforeAnyRunRunsFirst) {
  TRproduct_Budget w(Context());
  w.show();
  EXPECT_FALSE(w.Query1().Active());
  // Building the report on a window that has not been run makes it run first, so a preview is
  // never made from a closed query. The product code with an apostrophe shows that the rows really
  // arrived.
  const QString dump = w.BuildReport(1).Dump();
  EXPECT_TRUE(dump.contains("P'003"));
  EXPECT_TRUE(w.Query1().Active());
}

TEST_F(ReportWindowsTest, CommissionOfAllThenOneSalesperson) {
  TfSaleR w(Context());
  Period(w, kFrom, kTo);
  // One salesperson before a run that found rows is refused.
  w.RadioGroup1()->SetItemIndex(1);
  ASSERT_EQ(ui_->Messages().size(), 1);
  EXPECT_EQ(ui_->Messages()[0], QString::fromUtf8("ประมวลผลทั้งหมดก่อน หากพบข้อมูลจึงสามารถเลือกเฉพาะรายได้."));
  EXPECT_EQ(w.RadioGroup1()->ItemIndex(), 0);
  EXPECT_FALSE(w.Query1().Active());  // runs are held off until the first press
  w.SpeedButton3Click();
  ASSERT_TRUE(w.HasRows());
  ASSERT_EQ(w.ComboBox1()->count(), 2);
  EXPECT_EQ(w.ComboBox1()->itemText(0), QString::fromUtf8("สมชาย"));
  const CommissionTotals all = w.Totals();
  EXPECT_EQ(w.Label3()->text(), Sum(all.sales.ToDouble()));
  EXPECT_EQ(w.Label4()->text(), Sum(all.commission.ToDouble()));
  w.RadioGroup1()->SetItemIndex(1);
  EXPECT_FALSE(w.ComboBox1()->isHidden());
  w.ComboBox1()->setCurrentIndex(1);
  // The change handler is called explicitly after the index is set, and it recalculates the totals
  // for the chosen person without another press of the run button.
  w.ComboBox1Change();
  double sales = 0;
  for (const FixtureDocument& d : Documents())
    if (d.sale && InPeriod(d) && d.sale_name && *d.sale_name == "สมหญิง") sales += d.total;
  EXPECT_EQ(w.Query1().RecordCount(), 2);
  EXPECT_EQ(w.Label3()->text(), Sum(sales));
  EXPECT_EQ(w.Label4()->text(), "0.00");  // S02 has no rate
  // Still the one message from the refusal at the start, so neither the full run nor the choice of
  // one person has shown another.
  EXPECT_EQ(ui_->Messages().size(), 1);
  const QString dump = w.BuildReport(1).Dump();
  EXPECT_EQ(DumpText(dump, "QRLabel9"), Sum(sales));
  EXPECT_TRUE(DumpText(dump, "QRLabel7").startsWith(QString::fromUtf8("วันที่ส่งของ ตั้งแต่วันที่ 01/12/2551")));
}

// The register report prints addresses from the start (the own address until a label
// button chooses), and every report reads the selection the edits make now.
TEST_F(ReportWindowsTest, CustomerRegisterPrintsAddressesNotPlaceholders) {
  TCustLBL w(Context());
  w.show();
  EXPECT_EQ(w.AddressChoice(), "1");
  // The same code in both edits narrows the selection to a single customer, so each printed field
  // has one expected value.
  w.Edit1()->setText("C0001");
  w.Edit2()->setText("C0001");
  QString dump = w.BuildReport(2).Dump();
  EXPECT_EQ(DumpText(dump, "QRLabel3"), QString::fromUtf8("ร้านสมใจ"));
  EXPECT_EQ(DumpText(dump, "QRLabel4"), QString::fromUtf8("12 ถนนสุขุมวิทแขวงคลองเตย"));
  EXPECT_EQ(DumpText(dump, "QRLabel5"), QString::fromUtf8("กรุงเทพฯ  10110"));
  EXPECT_FALSE(dump.contains(QString::fromUtf8("ตำบล\"")));
  // The button also opens a preview, which has to be closed before the test goes on. The report is
  // then built again, because a dump is a finished text and the earlier one would still hold the
  // old address.
  w.Button9Click();  // receiver labels: the register follows with the delivery address
  ClosePreviews();
  EXPECT_EQ(w.AddressChoice(), "2");
  dump = w.BuildReport(2).Dump();
  EXPECT_EQ(DumpText(dump, "QRLabel3"), QString::fromUtf8("คุณสมใจ"));
  EXPECT_EQ(DumpText(dump, "QRLabel4"), QString::fromUtf8("99 ซอยร่วมฤดีลุมพินี"));
  // The choice is the window's own.
  TCustLBL other(Context());
  EXPECT_EQ(other.AddressChoice(), "1");
  EXPECT_TRUE(ui_->Messages().isEmpty()) << ui_->Messages().join("|").toStdString();
}

TEST_F(ReportWindowsTest, CustomerRegisterListAndSelection) {
  TCustLBL w(Context());
  w.show();
  EXPECT_EQ(w.windowTitle(), QString::fromUtf8("รายงานลูกค้า  แสดงข้อมูลทั้งหมด"));
  w.RadioGroup1()->SetItemIndex(2);  // province: a prefix
  EXPECT_FALSE(w.Button1()->isEnabled());
  EXPECT_EQ(w.Button2()->text(), QString::fromUtf8("ค้นหา"));
  // Clicking a row of the list copies its value into the edit, which is then replaced by a typed
  // prefix to test the other way of searching.
  w.DBGrid1CellClick(0);  // the first province of the list
  EXPECT_FALSE(w.Edit2()->text().isEmpty());
  w.Edit2()->setText(QString::fromUtf8("เชียง"));
  w.Edit2KeyPress();
  EXPECT_TRUE(w.ShowsSelection());
  EXPECT_EQ(w.windowTitle(), QString::fromUtf8("รายงานลูกค้า  แสดงเฉพาะข้อมูลที่เลือก"));
  ASSERT_EQ(w.Query2().RecordCount(), 1);
  // The prefix finds the one customer whose code contains an apostrophe, so the selection must
  // cope with that character too.
  EXPECT_EQ(w.Query2().FieldByName("CUST_NO").AsString(), "C'002");
  w.Button4Click();
  EXPECT_FALSE(w.ShowsSelection());
}

// Labels run down the first column, then down the second; a full page starts the next
// one in its first column.
TEST_F(ReportWindowsTest, AddressLabelsFillDownThenAcrossThenOnTheNextPage) {
  testing::FixtureShop shop;
  {
    app::shell::SqlConnection sql(shop.file());
    // Fourteen customers fill the twelve labels of a page and leave two for the next, which tests
    // the move to the second column and to a new page in one go.
    for (int i = 1; i <= 14; ++i) {
      char no[16], name[32];
      std::snprintf(no, sizeof no, "K%04d", i);
      std::snprintf(name, sizeof name, "Customer %02d", i);
      sql.Exec("INSERT INTO customer (CUST_NO, CUST_NAME, CUST_ADD4, CUST_ZIP) VALUES (:n, :m, 'X', '1')",
               {{"n", app::shell::SqlValue::Text(no)}, {"m", app::shell::SqlValue::Text(name)}});
    }
  }
  ReportContext c = Context();
  c.database_file = shop.file();
  TCustLBL w(c);
  w.show();
  // The codes are given from high to low on purpose. The selection must still cover all fourteen,
  // as the final count confirms.
  w.Edit1()->setText("K0014");
  w.Edit2()->setText("K0001");
  const toolkit::report::PageModel model = w.BuildReport(1);
  ASSERT_EQ(model.pages.size(), 2u);
  // The name box (two lines' room) starts 8 mm into each label.
  const double margin = 9.906, header = 15.6, height = 38.6;
  const double column = (215.9 - 2 * margin) / 2;
  int n = 0;
  for (size_t page = 0; page < model.pages.size(); ++page) {
    for (const auto& e : model.pages[page].elements) {
      if (e.name != "QRLabel2") continue;
      // Stops at the first label out of order, since every position below is worked out from the
      // running number n.
      ASSERT_EQ(e.text, QString::asprintf("Customer %02d", n + 1));
      // Dividing by 6 gives the column and the remainder gives the row. Label n = 7 is in the
      // second column, second row: left 9.906 + 98.044 + 6.9 = 114.85 and top 9.906 + 15.6 + 38.6
      // + 8.0 = 72.106. Label n = 12 starts over at the top left of the second page.
      const int on_page = n % 12;
      EXPECT_EQ(page, static_cast<size_t>(n / 12)) << n;
      EXPECT_NEAR(e.rect.left(), margin + (on_page / 6) * column + 6.9, 0.05) << n;
      EXPECT_NEAR(e.rect.top(), margin + header + (on_page % 6) * height + 8.0, 0.05) << n;
      ++n;
    }
  }
  // Confirms that the loop really met all fourteen names; with no matching boxes none of the
  // checks inside it would have run.
  EXPECT_EQ(n, 14);
}

TEST_F(ReportWindowsTest, SalespersonRegisterInNameOrder) {
  TrepSale report(Context());
  const QString dump = report.Build().Dump();
  EXPECT_TRUE(dump.contains(QString::fromUtf8("รายงานพนักงานขาย")));
  EXPECT_TRUE(dump.contains("02-111-1111"));
  // The quotes are part of the searched text, because the dump puts them around each printed
  // value, so a code is matched whole.
  const int first = static_cast<int>(dump.indexOf("\"S01\"")), second = static_cast<int>(dump.indexOf("\"S03\""));
  ASSERT_GE(first, 0);
  // A missing second code gives -1, which fails this comparison too, so only the first needs a
  // check of its own.
  EXPECT_LT(first, second);  // สมชาย before สมศักดิ์
  testing::FixtureShop shop;
  // The temporary connection closes at the end of this statement, before the report opens the same
  // file.
  app::shell::SqlConnection(shop.file()).Exec("DELETE FROM sale");
  ReportContext c = Context();
  c.database_file = shop.file();
  TrepSale empty(c);
  const QString empty_dump = empty.Build().Dump();
  EXPECT_TRUE(empty_dump.contains(QString::fromUtf8("ชื่อพนักงานขาย")));
  // With no salespeople the heading is still printed, but nothing of the row band is.
  EXPECT_FALSE(empty_dump.contains("QRSysData1"));
}

// A database error in any of these windows is shown once per action, and leaves no
// hourglass and the run button usable.
TEST_F(ReportWindowsTest, DatabaseErrorsLeaveTheseWindowsUsable) {
  app::shell::testing::TempDir dir;
  const std::string empty = (dir.path() / "data.vel").string();
  { app::shell::SqlConnection create(empty, app::shell::SqlConnection::Mode::Create); }
  ReportContext c = Context();
  c.database_file = empty;
  // A table of functions and not of windows, so that each window is built inside the loop after
  // the messages are cleared. The functions hold the context by reference, which outlives them
  // here.
  const struct {
    const char* name;
    std::function<TReportWindow*()> make;
  } cases[] = {{"history", [&] { return new Trep_history_pro(c); }},
               {"history_na", [&] { return new Trep_history_na(c); }},
               {"history_group", [&] { return new Trep_history_group(c); }},
               {"budget", [&] { return new TRproduct_Budget(c); }},
               {"commission", [&] { return new TfSaleR(c); }},
               {"customers", [&] { return new TCustLBL(c); }}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    ui_->Clear();
    std::unique_ptr<TReportWindow> w(k.make());
    // The unique_ptr owns the window. Were it left to delete itself on closing, it would be freed
    // twice.
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    w->show();
    // The customer window has its own button for running a selection; the others share the run
    // button's handler from the base class.
    if (auto* customers = dynamic_cast<TCustLBL*>(w.get())) {
      customers->Button3Click();
    } else {
      w->SpeedButton3Click();
    }
    // The messages were cleared before the window was built, and opening it may already query the
    // database, so at least one message is asked for and not an exact count.
    EXPECT_FALSE(ui_->Messages().isEmpty());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(w->RunButton()->isEnabled());
  }
}

}  // namespace
}  // namespace app::reports
