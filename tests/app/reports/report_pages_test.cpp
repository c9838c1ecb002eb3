// What the report windows show and print says what it is: each preview is titled with its
// report's title, every page is dated in the Buddhist era, the stock card prints the
// heading of the goods and raw-materials report, and the grids show figures as the paper
// prints them ("###,###,##0.00", right-aligned).
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "app/reports/product_ranking.h"
#include "app/reports/customer_register.h"
#include "app/reports/commission_list.h"
#include "app/reports/product_stock.h"
#include "app/reports/delivery_status.h"
#include "app/reports/sales_lines_filtered.h"
#include "app/reports/purchase_and_sales_lines.h"
#include "app/reports/history_report.h"
#include "app/reports/line_profit.h"
#include "app/reports/product_budget.h"
#include "app/reports/stock_card.h"
#include "app/reports/tax_report.h"
#include "app/shell/sql_connection.h"
#include "toolkit/forms/radio_group.h"
#include "toolkit/forms/scripted_dialogs.h"
#include "toolkit/report/report_preview.h"
#include "tests/app/reports/fixture_shop.h"

namespace app::reports {
namespace {

using toolkit::report::PageModel;
using toolkit::report::ReportPreview;

// Decodes a UTF-8 literal, so that the Thai titles and captions below compare with Qt's strings by
// character and not by byte.
QString U8(const char* s) { return QString::fromUtf8(s); }

// SetUpTestSuite writes this name and the tax number below into the shop. PageCases repeats both
// as literals in its expected headings, so a change here has to be made there too.
const char kPagesBusinessName[] = "บริษัท ศรีสุข จำกัด (สำนักงานใหญ่)";
const char kTaxId[] = "0105551234567";

// A window, shown, over December 2551 to January 2552, run once.
template <typename W>
W* RanReport(W* w) {
  w->show();
  // QDate takes the Gregorian year, while the reports print the Buddhist one, 543 higher: 1
  // December 2008 comes out as 01/12/2551 and 31 January 2009 as 31/01/2552, which is the period
  // line the HistoryByProduct case expects.
  w->Picker1()->setDate(QDate(2008, 12, 1));
  w->Picker2()->setDate(QDate(2009, 1, 31));
  w->SpeedButton3Click();
  return w;
}

// Does the same as RanReport, but has to choose a product between setting the period and pressing
// the run button, so it can't go through that template. The caller owns the window.
TReportWindow* StockCardOf(const ReportContext& c, const char* product) {
  auto* w = new TrStock_Card(c);
  w->show();
  w->Picker1()->setDate(QDate(2008, 12, 1));
  w->Picker2()->setDate(QDate(2009, 1, 31));
  w->ComboBox1()->setCurrentText(QString::fromUtf8(product));
  w->SpeedButton3Click();
  return w;
}

// For cases that press no run button: the window is only shown, and the test goes straight on to
// its report button or its grid.
TReportWindow* Shown(TReportWindow* w) {
  w->show();
  return w;
}

// Runs the window over whatever period it opened with, since the pickers are left alone. The
// return type is the base class, which is what the case tables' make functions hand back.
template <typename W>
TReportWindow* AfterRun(W* w) {
  w->show();
  w->SpeedButton3Click();
  return w;
}

// GoogleTest runs the suite set-up once for each suite built on this fixture: the plain tests, the
// page cases and the grid cases. Each suite therefore gets a new shop, but the tests inside one
// suite share its database, and a test that changed rows would change what the later ones see.
class ReportPagesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    shop_ = new testing::FixtureShop;
    app::shell::SqlConnection sql(shop_->file());
    // There is no WHERE clause, so every row of the table gets the values. This happens before a
    // test of the suite opens its window.
    sql.Exec("UPDATE prismsys SET OF_NAME = :n, OF_TAXID = :t",
             {{"n", app::shell::SqlValue::Text(kPagesBusinessName)},
              {"t", app::shell::SqlValue::Text(kTaxId)}});
  }
  static void TearDownTestSuite() {
    delete shop_;
    shop_ = nullptr;
  }
  // Fixes the reports' own "today" inside the December period, before the test body creates a
  // window. The printed date is a separate matter: PreviewSaysWhatItIsAndWhen checks that against
  // the real clock.
  void SetUp() override { SetReportToday([] { return QDate(2008, 12, 15); }); }
  // Runs even when an ASSERT has ended the test early, so a preview left open can't be mistaken by
  // OpenPreview for the next test's. The test body's unique_ptr has already destroyed the report
  // window by now.
  void TearDown() override {
    SetReportToday(nullptr);
    ClosePreviews();
  }

  // Reads shop_, so it may be called only between the suite's set-up and its tear-down. Fields not
  // set here keep their defaults.
  static ReportContext Context() {
    ReportContext c;
    c.database_file = shop_->file();
    c.data_folder = shop_->folder();
    return c;
  }
  // Gives the first visible preview, or null when none is open. Qt promises no order for top-level
  // widgets, so the result is certain only while a single preview is open.
  static ReportPreview* OpenPreview() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* p = qobject_cast<ReportPreview*>(w); p && p->isVisible()) return p;
    return nullptr;
  }
  static void ClosePreviews() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (qobject_cast<ReportPreview*>(w)) w->close();
    // No event loop is running between tests, so deletions that closing has posted would stay
    // pending. Sending them here destroys those previews at once. It must come after the loop,
    // which still walks the list of widget pointers.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // Collects the texts of all pages in page order and leaves out elements of other kinds, such as
  // the rules that the stock card test looks for.
  static QStringList Texts(const PageModel& model) {
    QStringList texts;
    for (const auto& page : model.pages)
      for (const auto& e : page.elements)
        if (e.kind == toolkit::report::PageElement::Kind::Text) texts << e.text;
    return texts;
  }

  static testing::FixtureShop* shop_;
  // A member and not a static, so each test has its own and finds only its own messages. It exists
  // before SetUp and until after TearDown, which covers the whole life of the windows.
  toolkit::forms::ScopedScriptedUi ui_;
};
testing::FixtureShop* ReportPagesTest::shop_ = nullptr;

// ---- The previews: title, print date, heading.

struct PageCase {
  const char* name;
  // Returns a window on which the report button can be pressed straight away. The test takes
  // ownership.
  std::function<TReportWindow*(const ReportContext&)> make;
  const char* button;                // the report button's object name
  // Compared exactly, so the leading blank in some of the titles counts.
  const char* title;                 // the preview window's title
  std::vector<const char*> heading;  // texts the pages must hold
};
// GoogleTest finds this by argument lookup and prints the case's name; without it a failure would
// show the struct as raw bytes.
void PrintTo(const PageCase& c, std::ostream* os) { *os << c.name; }

// Building the table opens no window: the lambdas run inside the tests, when the shop exists. The
// purchase and sales lists share one class, told apart by the constructor's second argument, and
// each has its own report button.
const std::vector<PageCase>& PageCases() {
  static const std::vector<PageCase> cases = {
      {"StockCard", [](const ReportContext& c) { return StockCardOf(c, "P002"); }, "SpeedButton4",
       "รายงานสินค้าและวัตถุดิบ",
       {"รายงานสินค้าและวัตถุดิบ", "เดือนภาษี  12    ปี  2551", "ชื่อผู้ประกอบการ",
        "ชื่อสถานประกอบการ  บริษัท ศรีสุข จำกัด (สำนักงานใหญ่)", "เลขประจำตัวผู้เสียภาษี",
        "0105551234567", "ชื่อสินค้า/วัตถุดิบ", "สมุด", "ชนิด/ขนาด", "ปริมาณนับ", "เล่ม",
        "สำนักงานใหญ่     สาขาที่", "0", "เลขใบสำคัญ", "วัน เดือน ปี", "ปริมาณสินค้า วัตถุดิบ",
        "รับ", "จ่าย", "คงเหลือ", "หมายเหตุ", "01/12/2551", "ยอดยกมา", "หน้า 1"}},
      {"SalesList", [](const ReportContext& c) { return RanReport(new Trbuy_sale_lod(c, 1)); },
       "SpeedButton4", "รายการขาย-จำหน่าย", {"รายการขาย-จำหน่าย"}},
      {"PurchaseList", [](const ReportContext& c) { return RanReport(new Trbuy_sale_lod(c, 0)); },
       "SpeedButton6", "รายการซื้อ-นำเข้า", {"รายการซื้อ-นำเข้า"}},
      {"ByTime", [](const ReportContext& c) { return RanReport(new Trbuy_sale_time(c, 1)); },
       "SpeedButton4", "รายงานการขายตามวันที่และเวลา", {"รายงานการขายตามวันที่และเวลา"}},
      {"DailyProfit", [](const ReportContext& c) { return RanReport(new Trep_profit(c)); },
       "SpeedButton4", "รายงานกำไร-ขาดทุนเบื้องต้น ( ยอดก่อน Vat )",
       {"รายงานกำไร-ขาดทุนเบื้องต้น ( ยอดก่อน Vat )"}},
      {"SalesTax", [](const ReportContext& c) { return AfterRun(new TsTax(c)); }, "BitBtn4",
       " รายงานภาษีขาย", {"เอกสารอ้างอิงบัญชีรายงานภาษีขาย", "0105551234567"}},
      {"BestSellers", [](const ReportContext& c) { return Shown(new TBest_Sale(c)); },
       "SpeedButton2", "รายงานขายสินค้า", {"รายงานขายสินค้า"}},
      {"ReorderPoint", [](const ReportContext& c) { return Shown(new TPoint(c)); },
       "SpeedButton1", "รายงานสินค้าถึงจุดสั่งซื้อ", {"รายงานสินค้าถึงจุดสั่งซื้อ"}},
      {"HistoryByProduct", [](const ReportContext& c) { return RanReport(new Trep_history_pro(c)); },
       "SpeedButton4", " ประวัติการซื้อ", {"ระหว่างวันที่ 01/12/2551 ถึงวันที่ 31/01/2552"}},
      {"AveragePrices", [](const ReportContext& c) { return Shown(new TRproduct_Budget(c)); },
       "SpeedButton2", "วิเคราะห์สินค้า", {"วิเคราะห์สินค้า"}},
  };
  return cases;
}

// The fixture already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would add a second Test base.
class ReportPageTest : public ReportPagesTest, public ::testing::WithParamInterface<PageCase> {};

TEST_P(ReportPageTest, PreviewSaysWhatItIsAndWhen) {
  const PageCase& c = GetParam();
  std::unique_ptr<TReportWindow> w(c.make(Context()));
  // The report button by its name (the reorder point's shares its name with a cancel
  // button, as the form has it).
  QPushButton* button = nullptr;
  // The fragment is part of the cancel button's caption. If every button of that name carries it,
  // the pointer stays null and the assertion below stops the test before the click.
  for (auto* b : w->findChildren<QPushButton*>(c.button))
    if (!b->text().contains(U8("ลิก"))) button = b;
  ASSERT_TRUE(button);
  button->click();
  ReportPreview* preview = OpenPreview();
  // When no preview opened, the messages the window raised instead are printed, as they may tell
  // why.
  ASSERT_TRUE(preview) << ui_->Messages().join("\n").toStdString();
  EXPECT_EQ(preview->windowTitle(), U8(c.title));

  const QStringList texts = Texts(preview->model());
  // A heading may stand inside a longer text, so containment is enough. The exact lookup comes
  // first and merely saves the scan.
  for (const char* expected : c.heading)
    EXPECT_TRUE(texts.contains(U8(expected)) ||
                std::any_of(texts.begin(), texts.end(),
                            [&](const QString& t) { return t.contains(U8(expected)); }))
        << expected;
  // The print date: today in the Buddhist era, never in the Gregorian year.
  const QDate today = QDate::currentDate();
  // Built from the real clock, with the era added to the year only: 15 December 2008 would give
  // 15/12/2551 here and 15/12/2008 below.
  const QString buddhist = QString::asprintf("%02d/%02d/%04d", today.day(), today.month(),
                                             today.year() + 543);
  const QString gregorian = QString::asprintf("%02d/%02d/%04d", today.day(), today.month(),
                                              today.year());
  EXPECT_TRUE(std::any_of(texts.begin(), texts.end(),
                          [&](const QString& t) { return t.contains(buddhist); }))
      << texts.join(" | ").toStdString();
  for (const QString& t : texts) EXPECT_FALSE(t.contains(gregorian)) << t.toStdString();
  EXPECT_TRUE(ui_->Messages().isEmpty()) << ui_->Messages().join("\n").toStdString();
}

// The case name becomes the end of the test's name, so it must be unique within the table and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Windows, ReportPageTest, ::testing::ValuesIn(PageCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The stock card's quantity columns and its remarks stand apart, with a rule between
// them: the balance brought forward never runs into "ยอดยกมา", nor a row's balance into
// its party's name.
TEST_F(ReportPagesTest, StockCardBalanceAndRemarksKeepApart) {
  std::unique_ptr<TReportWindow> w(StockCardOf(Context(), "P002"));
  // Takes the page model straight from the window, with no preview opened, since only the
  // positions of the elements matter here.
  const PageModel model = w->BuildReport(1);
  ASSERT_FALSE(model.pages.empty());
  const auto& elements = model.pages.front().elements;
  // Finds the first element of that name on the first page, so for a name repeated on each row it
  // measures the first row. A missing name gives a null rectangle, which the assertions below
  // reject.
  const auto rect_of = [&](const QString& name) {
    for (const auto& e : elements)
      if (e.name == name) return e.rect;
    return QRectF();
  };
  // Looks for a vertical line, meaning one of zero width, strictly between the two edges and
  // reaching across height y. With a figure ending at 100 and a remark starting at 110, a line at
  // 105 counts, but one at 100 does not.
  const auto rule_between = [&](double left, double right, double y) {
    return std::any_of(elements.begin(), elements.end(), [&](const auto& e) {
      return e.kind == toolkit::report::PageElement::Kind::Line && e.rect.width() == 0 &&
             e.rect.left() > left && e.rect.left() < right && e.rect.top() <= y &&
             e.rect.bottom() >= y;
    });
  };
  for (const auto& [figure, remark] : {std::pair{"BroughtBalance", "BroughtCaption"},
                                       std::pair{"mbalance", "Cust_Name"}}) {
    SCOPED_TRACE(figure);
    const QRectF f = rect_of(figure), r = rect_of(remark);
    ASSERT_FALSE(f.isNull());
    ASSERT_FALSE(r.isNull());
    EXPECT_GE(r.left() - f.right(), 2.0);
    // Tested at the figure's own mid-height, so a rule that stops above or below this row doesn't
    // pass.
    EXPECT_TRUE(rule_between(f.right(), r.left(), f.center().y()));
  }
}

// ---- The grids: figures formatted and right-aligned, texts left-aligned.

struct GridCase {
  const char* name;
  const char* grid;  // the grid's object name
  std::function<TReportWindow*(const ReportContext&)> make;
  // These columns are checked in every row, whereas those in texts are checked in the first row
  // only.
  std::vector<const char*> figures;  // captions of the columns that hold money or quantities
  std::vector<const char*> texts;    // captions of columns that hold codes, names, dates
};
void PrintTo(const GridCase& c, std::ostream* os) { *os << c.name; }

// Each make function must leave rows in the grid, because the test refuses an empty one. That is
// why AveragePrices presses its run button here, though its entry in PageCases only shows the
// window.
const std::vector<GridCase>& GridCases() {
  static const std::vector<GridCase> cases = {
      {"SalesList", "DBGrid1", [](const ReportContext& c) { return RanReport(new Trbuy_sale_lod(c, 1)); },
       {"จำนวน", "เป็นเงิน", "รวม", "ภาษี", "รวมสุทธิ"}, {"เลขใบสำคัญ", "วันที่", "รายการ"}},
      {"BySalesperson", "DBGrid1", [](const ReportContext& c) { return RanReport(new Trbuy_sale_name(c, 1)); },
       {"จำนวน", "เป็นเงิน", "รวมสุทธิ"}, {"เลขใบสำคัญ", "ชื่อพนักงาน"}},
      {"DailyProfit", "DBGrid1", [](const ReportContext& c) { return RanReport(new Trep_profit(c)); },
       {"จำนวนขาย", "ราคาซื้อ/หน่วย", "รวมเงินซื้อ", "รวมเงินขาย", "ส่วนต่าง"},
       {"ชื่อสินค้า", "รหัสสินค้า"}},
      {"SalesTax", "DBGrid1", [](const ReportContext& c) { return AfterRun(new TsTax(c)); },
       {"มูลค่าสินค้า/บริการ", "ภาษีมูลค่าเพิ่ม"}, {"เลขที่", "รายการ"}},
      {"BestSellers", "DBGrid1", [](const ReportContext& c) { return Shown(new TBest_Sale(c)); },
       {"เป็นเงิน"}, {"รหัสสินค้า", "ชื่อสินค้า"}},
      {"ProductRegister", "DBGrid1",
       [](const ReportContext& c) {
         auto* w = new Tfind_product_code(c);
         w->show();
         // No run button is pressed for this window; choosing the radio item is the last step
         // before the grid is read.
         w->RadioGroup1()->SetItemIndex(5);
         return w;
       },
       {"จำนวนคงเหลือ"}, {"รหัส / อะไหล่", "หน่วยนับ"}},
      {"HistoryByProduct", "DBGrid4", [](const ReportContext& c) { return RanReport(new Trep_history_pro(c)); },
       {"จำนวน", "ราคา"}, {"ชื่อสินค้า", "เลขที่ใบสำคัญ"}},
      {"AveragePrices", "DBGrid1",
       [](const ReportContext& c) {
         auto* w = new TRproduct_Budget(c);
         w->show();
         w->SpeedButton3Click();
         return w;
       },
       {"นำเข้า", "จำหน่าย", "คงเหลือ", "ทุนรวม", "จำหน่ายรวม", "ส่วนต่าง"}, {"รหัส", "ชื่อสินค้า"}},
      {"Commission", "DBGrid1", [](const ReportContext& c) { return RanReport(new TfSaleR(c)); },
       {"จำนวนเงิน", "เงินค่าคอมฯ"}, {"เลขใบสำคัญ", "ชื่อลูกค้า"}},
      {"StockCard", "DBGrid1", [](const ReportContext& c) { return StockCardOf(c, "P002"); },
       {"จำนวน", "เป็นเงิน"}, {"เลขใบสำคัญ", "ชื่อสินค้า"}},
  };
  return cases;
}

class ReportGridTest : public ReportPagesTest, public ::testing::WithParamInterface<GridCase> {};

TEST_P(ReportGridTest, FiguresShowAsOnPaper) {
  const GridCase& c = GetParam();
  std::unique_ptr<TReportWindow> w(c.make(Context()));
  auto* grid = w->findChild<QTableView*>(c.grid);
  ASSERT_TRUE(grid);
  QAbstractItemModel* m = grid->model();
  // With no rows the loop over the figures would check nothing and still pass, and the texts below
  // read row 0.
  ASSERT_GT(m->rowCount(), 0);
  // Matches the header caption with blanks at both ends ignored, and gives -1 when no column has
  // it, which the callers assert against.
  const auto column_of = [&](const char* caption) {
    for (int i = 0; i < m->columnCount(); ++i)
      if (m->headerData(i, Qt::Horizontal).toString().trimmed() == U8(caption).trimmed()) return i;
    return -1;
  };
  // The mask drops the vertical part, so right-aligned and vertically centred still equals
  // AlignRight. A cell that gives no alignment yields 0, which counts as not right-aligned.
  const auto alignment = [&](int row, int column) {
    return Qt::Alignment(m->index(row, column).data(Qt::TextAlignmentRole).toInt()) &
           Qt::AlignHorizontal_Mask;
  };
  // Accepts "1,234.50", "0.00" and "-12.00"; refuses "1234.50" for its missing comma, "12.5" for
  // its single decimal and ".50" for its missing leading digit.
  static const QRegularExpression kMoney("^-?\\d{1,3}(,\\d{3})*\\.\\d\\d$");
  for (const char* caption : c.figures) {
    SCOPED_TRACE(caption);
    const int column = column_of(caption);
    ASSERT_GE(column, 0);
    for (int row = 0; row < m->rowCount(); ++row) {
      const QString text = m->index(row, column).data().toString();
      if (text.isEmpty()) continue;  // a figure the row has not
      EXPECT_TRUE(kMoney.match(text).hasMatch()) << row << ": " << text.toStdString();
      EXPECT_EQ(alignment(row, column), Qt::AlignRight) << row;
    }
  }
  for (const char* caption : c.texts) {
    SCOPED_TRACE(caption);
    const int column = column_of(caption);
    ASSERT_GE(column, 0);
    // Only right alignment is ruled out, so a text column that leaves its alignment to the view's
    // default passes as well.
    EXPECT_NE(alignment(0, column), Qt::AlignRight);
  }
}

INSTANTIATE_TEST_SUITE_P(Windows, ReportGridTest, ::testing::ValuesIn(GridCases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace app::reports
