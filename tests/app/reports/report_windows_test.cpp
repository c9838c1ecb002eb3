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
#include <filesystem>
#include <map>
#include <fstream>
#include <sstream>

#include "app/program/program_services.h"
#include "app/reports/best_sale.h"
#include "app/reports/product_stock.h"
#include "app/reports/profit.h"
#include "app/reports/r_status_send.h"
#include "app/reports/rbuy_sale_filtered.h"
#include "app/reports/rbuy_sale_lod.h"
#include "app/reports/rep_profit.h"
#include "app/reports/report_dates.h"
#include "app/reports/report_runs.h"
#include "app/reports/stock_card.h"
#include "app/reports/tax_report.h"
#include "app/shell/main_window.h"
#include "app/shell/shared_state.h"
#include "app/shell/sql_connection.h"
#include "engine/components/query/query.h"
#include "platform/chart/bar_chart.h"
#include "platform/forms/radio_group.h"
#include "platform/forms/scripted_dialogs.h"
#include "platform/report/page_renderer.h"
#include "platform/report/picture_format.h"
#include "platform/text/cp874.h"
#include "tests/app/reports/fixture_shop.h"

namespace app::reports {
namespace {

using testing::Documents;
using testing::FixtureDocument;
using testing::FixtureLine;

QString Money(double v) {
  return QString::fromStdString(platform::report::FormatNumberPicture("###,###,##0.00", v));
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class ReportWindowsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { shop_ = new testing::FixtureShop; }
  static void TearDownTestSuite() {
    delete shop_;
    shop_ = nullptr;
  }
  void SetUp() override {
    SetReportToday([] { return QDate(2008, 12, 15); });
  }
  void TearDown() override { SetReportToday(nullptr); }

  ReportContext Context() const {
    ReportContext c;
    c.database_file = shop_->file();
    c.data_folder = shop_->folder();
    return c;
  }

  // Shows the window (its first activation) and sets the period in Gregorian dates.
  template <typename W>
  static void Period(W& w, QDate from, QDate to) {
    w.show();
    w.Picker1()->setDate(from);
    w.Picker2()->setDate(to);
  }
  static QString Text(QWidget& w, const char* name) {
    auto* label = w.findChild<QLabel*>(name);
    return label ? label->text() : QStringLiteral("<no %1>").arg(name);
  }
  static bool InPeriod(const FixtureDocument& d) {
    return d.DateKey() >= DateKey(testing::kPeriodStart) && d.DateKey() <= DateKey(testing::kPeriodEnd);
  }

  static testing::FixtureShop* shop_;
  platform::forms::ScopedScriptedUi ui_;
};

testing::FixtureShop* ReportWindowsTest::shop_ = nullptr;

const QDate kFrom(2008, 12, 1), kTo(2009, 1, 31);  // 01/12/2551 .. 31/01/2552

TEST_F(ReportWindowsTest, PickersShowBuddhistEraDates) {
  Trbuy_sale_lod w(Context(), 1);
  Period(w, QDate(2008, 12, 31), QDate(2009, 1, 1));
  EXPECT_EQ(w.Picker1()->text(), "31/12/2551");
  EXPECT_EQ(w.Picker1()->ThaiText(), "31/12/2551");
  EXPECT_EQ(w.Picker2()->ThaiText(), "01/01/2552");
}

struct ListWindowCase {
  const char* name;
  int mode, tax;
};
class BuySaleWindowTest : public ReportWindowsTest,
                          public ::testing::WithParamInterface<ListWindowCase> {};

TEST_P(BuySaleWindowTest, TotalsOfTheRun) {
  const auto c = GetParam();
  const char digit = c.mode == 0 ? (c.tax == 0 ? '3' : '4') : (c.tax == 0 ? '1' : '2');
  double s = 0, v = 0, d = 0;
  bool lines = false;
  for (const FixtureDocument& doc : Documents()) {
    if (doc.sale != (c.mode == 1) || doc.TypeDigit() != digit || !InPeriod(doc)) continue;
    d += doc.discount;
    for (const FixtureLine& l : doc.lines) {
      s += l.total;
      v += l.tax;
      lines = true;
    }
  }
  Trbuy_sale_lod w(Context(), c.mode);
  Period(w, kFrom, kTo);
  EXPECT_FALSE(w.findChild<QPushButton*>("SpeedButton4")->isVisible());
  EXPECT_FALSE(w.findChild<QPushButton*>("SpeedButton8")->isEnabled());
  w.RadioGroup1()->SetItemIndex(c.tax);
  w.SpeedButton3Click();
  EXPECT_EQ(Text(w, "Label12"), Money(s - v));
  EXPECT_EQ(Text(w, "Label10"), Money(d));
  EXPECT_EQ(Text(w, "Label7"), Money(s - d));
  EXPECT_EQ(Text(w, "Label6"), Money(v));
  EXPECT_EQ(Text(w, "Label8"), Money(s - d));
  EXPECT_EQ(w.findChild<QPushButton*>("SpeedButton4")->isVisible(), lines);
  EXPECT_EQ(w.findChild<QPushButton*>("SpeedButton8")->isEnabled(), lines);
  // Lump-sum shows the discount pairs, VAT the tax pair.
  EXPECT_EQ(w.findChild<QLabel*>("Label10")->isVisible(), c.tax == 0);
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
  const std::string title =
      "ใบสำคัญ , วันที่ , รหัสลูกค้า , รหัสสินค้าค้า , ชื่อสินค้า , จำนวน , หน่วยนับ , เป็นเงิน , ลด % , "
      "รวม , มูลค่าภาษี , รวมสุทธิ \r\n";
  const std::string pen = "\"ปากกา \"\"ลูกลื่น\"\", สีน้ำเงิน\"";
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
  for (int mode : {1, 0}) {
    Trbuy_sale_lod w(Context(), mode);
    Period(w, kFrom, kTo);
    w.SpeedButton3Click();
    w.SpeedButton8Click();
    const std::string name = mode == 0 ? "Report_Buy.csv" : "Report_Sale.csv";
    const std::string bytes = ReadFile(shop_->folder() + name);
    EXPECT_EQ(bytes, platform::text::Utf8ToCp874OrThrow(mode == 0 ? buy_utf8 : sale_utf8)) << name;
    // "ใบสำคัญ" in TIS-620.
    EXPECT_NE(bytes.find("\xE3\xBA\xCA\xD3\xA4\xD1\xAD"), std::string::npos);
    ASSERT_FALSE(ui_->Messages().isEmpty());
    EXPECT_EQ(ui_->Messages().back(),
              QString::fromUtf8("Export ข้อมูล TO : %1 เรียบร้อยแล้ว...").arg(QString::fromStdString(name)));
  }
}

TEST_F(ReportWindowsTest, ExportIntoAFolderThatCannotBeWrittenShowsTheError) {
  ReportContext c = Context();
  c.data_folder = shop_->folder() + "missing/";
  Trbuy_sale_lod w(c, 1);
  Period(w, kFrom, kTo);
  w.SpeedButton3Click();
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
  EXPECT_FALSE(w.SpeedButton1Click());
  w.RadioGroup1()->SetItemIndex(1);
  EXPECT_EQ(w.Label1()->text(), QString::fromUtf8("ส่วนหนึ่งของชื่อสินค้า ที่ต้องการค้นหา"));
  ASSERT_TRUE(w.ExportButton()->isEnabled());
  ASSERT_TRUE(w.SpeedButton1Click());
  const std::string bytes = ReadFile(shop_->folder() + "Report_Product.csv");
  EXPECT_EQ(bytes.substr(0, 16), "<Kestrova 2.0>\r\n");
  EXPECT_NE(bytes.find("\"P002\","), std::string::npos);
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
  ASSERT_EQ(before.StockTotal(), -2);
  testing::FixtureShop shop;  // a shop of its own, so the shared one stays as listed
  ReportContext c = Context();
  c.database_file = shop.file();
  Tfind_product_code open(c);
  open.show();
  {
    app::shell::SqlConnection sql(shop.file());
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
    ASSERT_GE(w->ComboBox1()->findText(product), 0);
    w->ComboBox1()->setCurrentText(product);
  }
  pen.SpeedButton3Click();
  book.SpeedButton3Click();
  const StockCard pen_card = RunStockCard(ReportDatabase(Context()), "P001", "25511201", "25520131");
  const StockCard book_card = RunStockCard(ReportDatabase(Context()), "P002", "25511201", "25520131");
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
  const std::string empty = (dir.path() / "data.vel").string();
  { app::shell::SqlConnection create(empty, app::shell::SqlConnection::Mode::Create); }
  ReportContext c = Context();
  c.database_file = empty;  // a database without the document tables
  for (int attempt = 0; attempt < 2; ++attempt) {
    Trbuy_sale_lod w(c, 1);
    Period(w, kFrom, kTo);
    ui_->Clear();
    w.SpeedButton3Click();
    EXPECT_EQ(ui_->Messages().size(), 1);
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
      if (doc.sale_no && *doc.sale_no == "S01") s01 += l.total;
    }
  }
  Trbuy_sale_time by_time(Context(), 1);
  Period(by_time, kFrom, kTo);
  EXPECT_EQ(by_time.RadioGroup1()->ItemIndex(), 1);  // "เวลาทั้งหมด"
  EXPECT_FALSE(by_time.Edit1()->isVisible());
  by_time.SpeedButton3Click();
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
  by_person.Edit1KeyPress(QChar(13));
  EXPECT_EQ(Text(by_person, "Label12"), Money(s01));
  EXPECT_EQ(by_person.windowTitle(), QString::fromUtf8("รายการขาย-จำหน่าย ตามวันที่และพนักงาน"));
}

TEST_F(ReportWindowsTest, DailyProfitAndStatusWindows) {
  Trep_profit profit(Context());
  Period(profit, kFrom, kTo);
  profit.SpeedButton3Click();
  EXPECT_EQ(Text(profit, "Label8"), Money(profit.Difference()));
  EXPECT_NE(profit.Difference(), 0);
  EXPECT_TRUE(profit.findChild<QPushButton*>("SpeedButton4")->isVisible());

  Tr_status_send status(Context());
  Period(status, kFrom, kTo);
  status.RadioGroup2()->SetItemIndex(4);
  status.SpeedButton3Click();
  EXPECT_EQ(status.Query1().RecordCount(), 2);  // SALE1000002, SALE1000003
  EXPECT_TRUE(ui_->Messages().isEmpty());
}

TEST_F(ReportWindowsTest, TaxReportRunsOnlyAfterTheFirstRun) {
  TsTax w(Context());
  w.show();
  EXPECT_EQ(w.ComboBox1()->currentText(), "12");
  EXPECT_EQ(w.ComboBox2()->currentText(), "2551");
  EXPECT_FALSE(w.findChild<QPushButton*>("BitBtn4")->isEnabled());
  w.ComboBox1()->setCurrentText("01");
  w.ComboBox1Click();
  EXPECT_FALSE(w.Query1().Active());  // no run before the first one
  w.ComboBox1()->setCurrentText("12");
  w.SpeedButton3Click();
  EXPECT_TRUE(w.findChild<QPushButton*>("BitBtn4")->isEnabled());
  EXPECT_EQ(Text(w, "Label4"), "140.19");
  EXPECT_EQ(Text(w, "Label1"), "09.81");  // two integer digits always print
  EXPECT_EQ(Text(w, "Label6"), "150.00");
  w.ComboBox2()->setCurrentText("2552");
  w.ComboBox1()->setCurrentText("01");
  w.ComboBox1Click();
  Fixed4 january;
  for (const FixtureDocument& doc : Documents())
    if (doc.sale && doc.TypeDigit() == '2' && doc.month == 1) january += doc.total;
  EXPECT_EQ(Text(w, "Label4"), TTaxReport::TaxMoney(january));

  TbTax b(Context());
  b.show();
  b.ComboBox2()->setCurrentText("2552");
  b.ComboBox1()->setCurrentText("01");
  b.SpeedButton3Click();
  EXPECT_EQ(Text(b, "Label4"), "00.05");
  EXPECT_EQ(Text(b, "Label1"), "00.00");
}

TEST_F(ReportWindowsTest, BestSellersRankAsTheWindowOpens) {
  TBest_Sale w(Context());
  ASSERT_TRUE(w.Query1().Active());
  double total = 0;
  for (const FixtureDocument& doc : Documents())
    if (doc.sale)
      for (const FixtureLine& l : doc.lines) total += l.total;
  EXPECT_NEAR(w.ValueTotal(), total, 1e-9);
  std::map<std::string, double> values;
  for (const FixtureDocument& doc : Documents())
    if (doc.sale)
      for (const FixtureLine& l : doc.lines) values[l.pro_no] += l.total;
  const auto largest = std::max_element(values.begin(), values.end(),
                                         [](const auto& a, const auto& b) { return a.second < b.second; });
  w.RadioGroup1()->SetItemIndex(1);
  w.Query1().First();
  EXPECT_EQ(w.Query1().FieldByName("pro_no").AsString(), largest->first);
}

TEST_F(ReportWindowsTest, IncomeAndExpense) {
  Tprofit w(Context());
  Period(w, kFrom, kTo);
  w.SpeedButton3Click();
  Fixed4 income, expense;
  for (const FixtureDocument& doc : Documents())
    if (InPeriod(doc)) (doc.sale ? income : expense) += doc.sum_total;
  EXPECT_EQ(w.Income(), income);
  EXPECT_EQ(w.Expense(), expense);
  EXPECT_EQ(Text(w, "Label6"), Money(income.ToDouble()));
  EXPECT_EQ(Text(w, "Label7"), Money(expense.ToDouble()));
  EXPECT_EQ(Text(w, "Label8"), Money((income - expense).ToDouble()));
  EXPECT_TRUE(Text(w, "Label8").startsWith("-"));  // more bought than sold

  // Choosing a from-date proposes the end of its month.
  w.Picker1()->setDate(QDate(2008, 2, 10));
  EXPECT_EQ(w.Picker2()->ThaiText(), "29/02/2551");
  w.Picker2()->setDate(QDate(2008, 1, 1));
  w.SpeedButton3Click();  // a reversed range
  EXPECT_EQ(Text(w, "Label6"), "0.00");
  EXPECT_EQ(Text(w, "Label8"), "0.00");
}

TEST_F(ReportWindowsTest, YearlyChartHasTwentyFourBars) {
  Tgraph_profit w(Context());
  Period(w, QDate(2008, 11, 1), QDate(2009, 11, 30));  // thirteen months: November twice
  w.SpeedButton3Click();
  const auto& bars = w.Chart1()->series().bars();
  ASSERT_EQ(bars.size(), 24u);
  std::array<double, 12> sales{}, purchases{};
  for (const FixtureDocument& doc : Documents())
    (doc.sale ? sales : purchases)[static_cast<size_t>(doc.month - 1)] += doc.sum_total;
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
  app::shell::Shared().gDatabaseFile = shop_->file();
  app::shell::Shared().gDataFolder = shop_->folder();
  app::shell::Shared().gMaxConnections = 5;
  app::shell::Shared().gMultiUser = true;
  app::shell::TMAIN main;
  app::program::RegisterReportWindows(main);
  const char* const items[] = {"N29", "N33", "N51", "N55", "N37", "N38", "N34", "N32", "N10", "N9", "N5"};
  // The reports menu is for levels 1 and 2.
  main.ApplyLevel(3);
  EXPECT_FALSE(main.Item("mmreport")->isEnabled());
  main.ApplyLevel(1);
  EXPECT_TRUE(main.Item("mmreport")->isEnabled());
  for (const char* item : items) {
    EXPECT_TRUE(main.Item(item)->isEnabled()) << item;
    main.OpenItem(item);
  }
  EXPECT_EQ(main.Children().size(), std::size(items));
  EXPECT_FALSE(main.Item("mmgraph")->isVisible());
  main.OpenItem("N33");  // a second list window: a new one
  EXPECT_EQ(main.Children().size(), std::size(items) + 1);
  main.CloseAllChildren();
  EXPECT_TRUE(ui_->Messages().isEmpty()) << ui_->Messages().join("\n").toStdString();
}

}  // namespace
}  // namespace app::reports
