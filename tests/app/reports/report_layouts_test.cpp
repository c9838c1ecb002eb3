// Each report's layout on the fixture shop: the page model (captions, rows, totals, which
// bands a report kind prints) and a PDF of it read back with pdftotext. With
// VEL_REPORT_PNG_DIR set, the first page of each is also written there as a PNG to look at.
#include <QComboBox>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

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
#include "app/reports/product_budget.h"
#include "app/reports/stock_card.h"
#include "app/reports/tax_report.h"
#include "toolkit/chart/bar_chart.h"
#include "toolkit/forms/radio_group.h"
#include "toolkit/forms/scripted_dialogs.h"
#include "toolkit/report/page_renderer.h"
#include "app/printing/layout_variants.h"
#include "tests/app/printing/print_fixtures.h"
#include "tests/app/reports/fixture_shop.h"
#include "tests/support/page_ink.h"
#include "tests/support/page_layout_check.h"

namespace app::reports {
namespace {

struct LayoutCase {
  const char* name;
  std::function<TReportWindow*(const ReportContext&)> make;
  int button;
  std::vector<const char*> present;  // texts the page model must hold
  std::vector<const char*> absent;   // texts it must not
  std::vector<const char*> pdf;      // texts pdftotext must give back (blanks removed)
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

template <typename W>
W* Ran(W* w, int tax = 0) {
  w->show();
  w->Picker1()->setDate(QDate(2008, 12, 1));
  w->Picker2()->setDate(QDate(2009, 1, 31));
  if constexpr (std::is_same_v<W, Trbuy_sale_lod>) w->RadioGroup1()->SetItemIndex(tax);
  if constexpr (std::is_base_of_v<THistoryWindow, W>) w->Group1()->SetItemIndex(tax);
  w->SpeedButton3Click();
  return w;
}

// The customer register over every code.
TReportWindow* EveryCustomer(const ReportContext& c) {
  auto* w = new TCustLBL(c);
  w->show();
  w->Edit1()->setText("A");
  w->Edit2()->setText("ZZZZZ");
  return w;
}

const std::vector<LayoutCase>& Cases() {
  static const std::vector<LayoutCase> cases = {
      // The discounts of the period: SALE1000002's 5.00; SALE1000003 has no lines, so it
      // takes no discount.
      {"SalesListDetail", [](const ReportContext& c) { return Ran(new Trbuy_sale_lod(c, 1)); }, 1,
       {"รายการขาย-จำหน่าย", "เลขใบสำคัญ", "SALE1000002", "30.75", "ส่วนลดรวม", "70.45", "หน้า 1"},
       {"SALE2000001"},
       {"SALE1000002", "75.45", "70.45"}},
      {"SalesListSummary", [](const ReportContext& c) { return Ran(new Trbuy_sale_lod(c, 1)); }, 2,
       {"SALE1000002", "75.45"}, {"ปากกา"}, {"SALE1000002"}},
      {"PurchaseListWide", [](const ReportContext& c) { return Ran(new Trbuy_sale_lod(c, 0), 1); }, 3,
       {"รายการซื้อ-นำเข้า", "ผู้ขาย", "PURC4000001", "V0001", "933.46"}, {"ส่วนลดรวม"},
       {"PURC4000001", "998.80"}},
      {"PurchaseListWideSummary", [](const ReportContext& c) { return Ran(new Trbuy_sale_lod(c, 0), 1); }, 4,
       {"PURC4000002", "0.05"}, {"กาแฟ"}, {"PURC4000002"}},
      {"ByTime", [](const ReportContext& c) { return Ran(new Trbuy_sale_time(c, 1)); }, 1,
       {"รายงานการขายตามวันที่และเวลา", "14:30:00", "รวมทั้งสิ้น"}, {}, {"14:30:00"}},
      {"BySalespersonSummary", [](const ReportContext& c) { return Ran(new Trbuy_sale_name(c, 1)); }, 4,
       {"รายงานสรุปการขายตามวันที่และพนักงาน", "S02", "SALE2000002"}, {}, {"SALE2000002"}},
      {"DeliveryStatus",
       [](const ReportContext& c) {
         auto* w = new Tr_status_send(c);
         w->show();
         w->Picker1()->setDate(QDate(2008, 12, 1));
         w->Picker2()->setDate(QDate(2009, 1, 31));
         w->RadioGroup2()->SetItemIndex(4);
         w->SpeedButton3Click();
         return w;
       },
       1, {"สถานะการส่งสินค้า", "SALE1000003", "คืน", "ร้านสมใจ", "สั่ง"}, {}, {"SALE1000003"}},
      {"DailyProfit", [](const ReportContext& c) { return Ran(new Trep_profit(c)); }, 1,
       {"รายงานกำไร-ขาดทุนเบื้องต้น ( ยอดก่อน Vat )", "รวมส่วนต่าง", "P'003"}, {}, {"P'003"}},
      {"SalesTax",
       [](const ReportContext& c) {
         auto* w = new TsTax(c);
         w->show();
         w->SpeedButton3Click();
         return w;
       },
       1, {"เอกสารอ้างอิงบัญชีรายงานภาษีขาย", "เลขประจำตัวผู้เสียภาษี", "SALE2000001", "140.19", "09.81",
           "ยอดรวมทั้งสิ้น : 150.00 บาท"},
       {"SALE2000002"}, {"SALE2000001", "140.19"}},
      {"PurchaseTax",
       [](const ReportContext& c) {
         auto* w = new TbTax(c);
         w->show();
         w->SpeedButton3Click();
         return w;
       },
       1, {"เอกสารอ้างอิงบัญชีรายงานภาษีซื้อ", "PURC4000001", "933.46", "65.34"}, {}, {"PURC4000001"}},
      {"BestSellers", [](const ReportContext& c) { return new TBest_Sale(c); }, 1,
       {"รายงานขายสินค้า", "จำนวนขาย", "P-001"}, {}, {"P-001"}},
      {"MostBought", [](const ReportContext& c) { return new TBest_Buy(c); }, 1,
       {"รายงานซื้อสินค้า", "จำนวนซื้อ"}, {}, {"P-002"}},
      {"ProductRegister",
       [](const ReportContext& c) {
         auto* w = new Tfind_product_code(c);
         w->show();
         w->RadioGroup1()->SetItemIndex(5);
         return w;
       },
       1, {"ทะเบียนสินค้า", "P'003", "ยางลบ", "-2.00", "รวม"}, {}, {"P004", "ยางลบ"}},
      // P001 (17 against 100) and P004 (-2 against 0) are below their points; P'003 holds
      // exactly its point and P002 has none.
      {"ReorderPoint", [](const ReportContext& c) { return new TPoint(c); }, 1,
       {"รายงานสินค้าถึงจุดสั่งซื้อ", "P001", "P004", "100.00", "17.00"}, {"P002", "P'003", "กาแฟ"},
       {"P004"}},
      {"HistoryByProduct", [](const ReportContext& c) { return Ran(new Trep_history_pro(c), 1); }, 1,
       {" ประวัติการขาย ระหว่างวันที่ 01/12/2551 ถึงวันที่ 31/01/2552", "รหัสสินค้า", "SALE2000002",
        "P'003", "รวมเงิน"},
       {"SALE1000001", "P999"}, {"SALE2000002", "P'003"}},
      {"HistoryByParty", [](const ReportContext& c) { return Ran(new Trep_history_na(c), 0); }, 1,
       {"ชื่อผู้ขาย", "ผู้ขายส่ง", "PURC4000001", "998.80"}, {"PURC3000001", "SALE"}, {"PURC4000001"}},
      {"HistoryByGroup", [](const ReportContext& c) { return Ran(new Trep_history_group(c), 1); }, 1,
       {"กลุ่มสินค้า", "G1", "SALE2000001"}, {}, {"SALE2000001", "G1"}},
      {"AveragePrices", [](const ReportContext& c) { return new TRproduct_Budget(c); }, 1,
       {"วิเคราะห์สินค้า", "ทุนรวม", "ขายรวม", "ส่วนต่าง", "P'003", "P004"}, {}, {"P004"}},
      {"SalesCommission",
       [](const ReportContext& c) {
         auto* w = new TfSaleR(c);
         w->show();
         w->Picker1()->setDate(QDate(2008, 12, 1));
         w->Picker2()->setDate(QDate(2009, 1, 31));
         w->SpeedButton3Click();
         return w;
       },
       1, {"ผลงานพนักงานขาย", "วันที่ส่งของ ตั้งแต่วันที่ 01/12/2551 ถึงวันที่  31/01/2552", "SALE2000002",
           "รวมเงินค่าคอมมิสชั่น", "2.50"},
       {"SALE1000001"}, {"SALE2000002"}},
      {"CustomerLabels", EveryCustomer, 1,
       {"กรุณาส่ง", "ร้านสมใจ", "กรุงเทพฯ  10110", "หน้า"}, {"คุณสมใจ"}, {"10110", "50300"}},
      {"CustomerRegister", EveryCustomer, 2,
       {"รายงานข้อมูลลูกค้า", "12 ถนนสุขุมวิทแขวงคลองเตย", "เชียงใหม่  50300"}, {"\"ตำบล\""},
       {"10110", "50300"}},
      {"StockCard",
       [](const ReportContext& c) {
         auto* w = new TrStock_Card(c);
         w->show();
         w->Picker1()->setDate(QDate(2008, 12, 1));
         w->Picker2()->setDate(QDate(2009, 1, 31));
         // P002, whatever the shop's codes are filled to.
         w->ComboBox1()->setCurrentIndex(w->ComboBox1()->findText("P002", Qt::MatchStartsWith));
         w->SpeedButton3Click();
         return w;
       },
       1, {"รายงานสินค้าและวัตถุดิบ", "เดือนภาษี  12", "ปี  2551", "ยอดยกมา", "SALE2000002"}, {},
       {"SALE2000002", "01/12/2551"}},
  };
  return cases;
}

class ReportLayoutTest : public ::testing::TestWithParam<LayoutCase> {
 protected:
  static void SetUpTestSuite() { shop_ = new testing::FixtureShop; }
  static void TearDownTestSuite() {
    delete shop_;
    shop_ = nullptr;
  }
  void SetUp() override { SetReportToday([] { return QDate(2008, 12, 15); }); }
  void TearDown() override { SetReportToday(nullptr); }
  static testing::FixtureShop* shop_;
  toolkit::forms::ScopedScriptedUi ui_;
};
testing::FixtureShop* ReportLayoutTest::shop_ = nullptr;

QString WithoutBlanks(QString s) {
  s.remove(QRegularExpression("\\s"));
  return s;
}

TEST_P(ReportLayoutTest, PageModelAndPdf) {
  const LayoutCase& c = GetParam();
  ReportContext context;
  context.database_file = shop_->file();
  context.data_folder = shop_->folder();
  std::unique_ptr<TReportWindow> w(c.make(context));
  w->setAttribute(Qt::WA_DeleteOnClose, false);
  const toolkit::report::PageModel model = w->BuildReport(c.button);
  ASSERT_FALSE(model.pages.empty());
  const QString dump = model.Dump();
  for (const char* text : c.present) EXPECT_TRUE(dump.contains(QString::fromUtf8(text))) << text << "\n" << dump.toStdString();
  for (const char* text : c.absent) EXPECT_FALSE(dump.contains(QString::fromUtf8(text))) << text;

  QTemporaryDir dir;
  const QString pdf = dir.filePath("report.pdf");
  ASSERT_TRUE(toolkit::report::WritePdf(model, pdf, QString(), 300));
  QProcess pdftotext;
  pdftotext.start("pdftotext", {"-layout", pdf, "-"});
  ASSERT_TRUE(pdftotext.waitForFinished(60000));
  const QString text = WithoutBlanks(QString::fromUtf8(pdftotext.readAllStandardOutput()));
  for (const char* t : c.pdf) EXPECT_TRUE(text.contains(WithoutBlanks(QString::fromUtf8(t)))) << t;

  if (const QByteArray out = qgetenv("VEL_REPORT_PNG_DIR"); !out.isEmpty())
    toolkit::report::RenderPageImage(model, 0, 100).save(QString::fromUtf8(out) + "/" + c.name + ".png");
  EXPECT_TRUE(ui_->Messages().isEmpty()) << ui_->Messages().join("\n").toStdString();
}

INSTANTIATE_TEST_SUITE_P(Reports, ReportLayoutTest, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReportLayoutTest, DetailAndSummaryKindsPrintDifferentBands) {
  ReportContext context;
  context.database_file = shop_->file();
  std::unique_ptr<Trbuy_sale_lod> w(Ran(new Trbuy_sale_lod(context, 1)));
  w->setAttribute(Qt::WA_DeleteOnClose, false);
  const QString detail = w->BuildReport(1).Dump();
  const QString summary = w->BuildReport(2).Dump();
  // A detail report prints lines and no per-document footer captions; the summary one
  // document footer line with its number and date.
  EXPECT_TRUE(detail.contains("DetailBand1") || detail.contains(QString::fromUtf8("สมุดบันทึก")));
  EXPECT_FALSE(detail.contains("FooterInvNo "));
  EXPECT_TRUE(summary.contains("FooterInvNo"));
  EXPECT_FALSE(summary.contains(QString::fromUtf8("สมุดบันทึก")));
}

TEST_F(ReportLayoutTest, ChartRendersItsBars) {
  ReportContext context;
  context.database_file = shop_->file();
  Tgraph_profit w(context);
  w.show();
  w.Picker1()->setDate(QDate(2008, 11, 1));
  w.Picker2()->setDate(QDate(2009, 11, 30));
  w.SpeedButton3Click();
  const QImage image = w.Chart1()->Render(QSize(800, 400));
  int blue = 0, yellow = 0;
  for (int y = 0; y < image.height(); y += 2)
    for (int x = 0; x < image.width(); x += 2) {
      const QColor c = image.pixelColor(x, y);
      if (c == QColor(Qt::blue)) ++blue;
      if (c == QColor(Qt::yellow)) ++yellow;
    }
  EXPECT_GT(blue, 0);
  EXPECT_GT(yellow, 0);
  if (const QByteArray out = qgetenv("VEL_REPORT_PNG_DIR"); !out.isEmpty())
    image.save(QString::fromUtf8(out) + "/YearlyChart.png");
}

// ---- Every printed page: the document layouts, slips and report pages with the longest
// values their columns hold, through one overlap check.

struct PaperCase {
  std::string name;
  std::function<toolkit::report::PageModel(const ReportContext&)> build;
  bool words = false;  // prints the amount in words
  // Thai with marks the saved PDF's text must give back where the page holds it (beside
  // the page's own title and captions).
  std::vector<QString> typed;
};
void PrintTo(const PaperCase& c, std::ostream* os) { *os << c.name; }

// No text on a page prints below this share of its design size: a layout that has no
// room for its longest values must make room, not print them too small to read.
constexpr double kLegibleScale = 0.7;
// Nor below this size, whatever its design size: a text that does not fit wraps instead.
constexpr double kSmallestPoints = 6.0;

// The kind a layout prints: the VAT kind of its own pair (a VAT slip: a VAT receipt).
int KindOf(app::printing::LayoutId id) {
  using app::printing::LayoutId;
  switch (id) {
    case LayoutId::PrnORD3: return 6;
    case LayoutId::PrnQUO3: return 8;
    case LayoutId::PrnINSTOCK8: return 4;
    default: return 2;
  }
}

bool HasMarks(const QString& text) {
  return text.contains(QRegularExpression(QStringLiteral("[\\x{0E31}\\x{0E34}-\\x{0E3A}\\x{0E47}-\\x{0E4E}]")));
}

std::vector<PaperCase> PaperCases() {
  using namespace app::printing;
  std::vector<PaperCase> cases;
  using app::printing::testing::Script;
  // Each layout with the longest Thai values and the longest Latin ones, as the delivery
  // note (sub-kind 1) or the slip's receipt; the layouts with a payment block also as
  // the receipt (sub-kind 2) that prints it.
  for (int i = 0; i < kLayoutCount; ++i) {
    const auto id = static_cast<LayoutId>(i);
    const bool slip = IsSlip(id);
    const bool vat_slip = id == LayoutId::SlipDetailVat || id == LayoutId::SlipDetailVatRecieve;
    const bool receipt_words = slip ? vat_slip : VariantOf(id).amount_words;
    const bool payment = id == LayoutId::PrnDO1 || id == LayoutId::PrnDO2 ||
                         id == LayoutId::PrnDO8 || id == LayoutId::PrnDO9 ||
                         id == LayoutId::PrnDO8TWIN || id == LayoutId::PrnDO9TWIN;
    std::vector<int> subs = {slip ? 2 : 1};
    if (payment) subs.push_back(2);
    for (const Script script : {Script::Thai, Script::Latin})
      for (const int sub : subs) {
        std::string name = LayoutName(id);
        if (script == Script::Latin) name += "_Latin";
        if (!slip && sub == 2) name += "_Receipt";
        std::vector<QString> typed;
        if (script == Script::Thai)
          typed = {QStringLiteral("ญี่ปุ่น"), QStringLiteral("น้ำปลาแท้"), QStringLiteral("ปั๊ม")};
        // The added variants print a dozen lines, pages enough to cross a page break.
        const int lines = slip || script == Script::Latin || sub == 2 ? 12 : 40;
        cases.push_back({name, [id, sub, script, lines](const ReportContext&) {
                           const std::string no = "SALE2000123";
                           auto layout = MakeLayout(
                               id, app::printing::testing::LongestRequest(no, KindOf(id), sub, script),
                               app::printing::testing::Environment(),
                               std::make_unique<app::printing::testing::FixtureReader>(
                                   app::printing::testing::LongestDocument(no, lines, script)));
                           return layout->Build();
                         },
                         receipt_words, typed});
      }
  }
  // A VAT slip of 0.00: the words "<ศูนย์บาทถ้วน>" hang their lower vowel over the rule.
  cases.push_back({"tPos_Slip_Detail_Vat_Zero", [](const ReportContext&) {
                     const std::string no = "SALE2000124";
                     auto layout = MakeLayout(
                         LayoutId::SlipDetailVat, app::printing::testing::LongestRequest(no, 2, 2),
                         app::printing::testing::Environment(),
                         std::make_unique<app::printing::testing::FixtureReader>(
                             app::printing::testing::LongestDocument(no, 0)));
                     return layout->Build();
                   },
                   true, {QStringLiteral("ศูนย์บาทถ้วน")}});
  // Every longest name and address holds "ญี่ปุ่น".
  for (const LayoutCase& c : Cases()) {
    std::vector<QString> typed = {QStringLiteral("ญี่ปุ่น")};
    for (const char* t : c.present) {
      const QString text = QString::fromUtf8(t);
      if (HasMarks(text)) typed.push_back(text);
    }
    cases.push_back({std::string("Report") + c.name,
                     [c](const ReportContext& context) {
                       std::unique_ptr<TReportWindow> w(c.make(context));
                       w->setAttribute(Qt::WA_DeleteOnClose, false);
                       return w->BuildReport(c.button);
                     },
                     false, typed});
  }
  return cases;
}

class EveryPrintedPage : public ::testing::TestWithParam<PaperCase> {
 protected:
  static void SetUpTestSuite() { shop_ = new testing::FixtureShop(testing::ShopValues::Longest); }
  static void TearDownTestSuite() {
    delete shop_;
    shop_ = nullptr;
  }
  void SetUp() override { SetReportToday([] { return QDate(2008, 12, 15); }); }
  void TearDown() override { SetReportToday(nullptr); }
  static testing::FixtureShop* shop_;
  toolkit::forms::ScopedScriptedUi ui_;
};
testing::FixtureShop* EveryPrintedPage::shop_ = nullptr;

// No text prints outside its box or over another item, and the amount in words, where
// a page prints it, is whole: the words of the printed grand total, none of it cut.
TEST_P(EveryPrintedPage, NoTextLeavesItsBoxOrMeetsAnother) {
  const PaperCase& c = GetParam();
  ReportContext context;
  context.database_file = shop_->file();
  context.data_folder = shop_->folder();
  const toolkit::report::PageModel model = c.build(context);
  ASSERT_FALSE(model.pages.empty());
  // Where VEL_REPORT_PNG_DIR names a folder: the case's page model, PDF and first pages.
  const QString keep = QString::fromUtf8(qgetenv("VEL_REPORT_PNG_DIR"));
  const QString kept = keep + "/" + QString::fromStdString(c.name);
  if (QFile f(kept + ".dump"); !keep.isEmpty() && f.open(QIODevice::WriteOnly))
    f.write(model.Dump().toUtf8());
  std::vector<std::string> faults = vel_testing::InkFaults(model);
  // Codes and numbers never split, grown rows as tall as their lines, the texts of a row on
  // one baseline, and a millimetre between texts and between a text and a rule.
  for (std::string& f : vel_testing::LayoutFaults(model)) faults.push_back(std::move(f));
  for (int p = 0; p < static_cast<int>(model.pages.size()); ++p)
    for (const auto& e : model.pages[static_cast<size_t>(p)].elements) {
      if (e.kind != toolkit::report::PageElement::Kind::Text || e.text.trimmed().isEmpty()) continue;
      const double scale = toolkit::report::FitText(e).scale;
      if (scale < kLegibleScale)
        faults.push_back("page " + std::to_string(p + 1) + ": " + e.name.toStdString() + " \"" +
                         e.text.left(40).toStdString() + "\" prints at " +
                         std::to_string(qRound(scale * 100)) + "% of its size");
      // As printed: the face that stands in for the named one prints at its own factor.
      const double points =
          e.font.points * toolkit::report::ResolveFontFamily(e.font.family).scale * scale;
      if (points < kSmallestPoints - 1e-6)
        faults.push_back("page " + std::to_string(p + 1) + ": " + e.name.toStdString() + " \"" +
                         e.text.left(40).toStdString() + "\" prints at " +
                         std::to_string(points) + " pt");
    }
  std::string all;
  for (const std::string& f : faults) all += f + "\n";
  EXPECT_TRUE(faults.empty()) << faults.size() << " faults:\n" << all;
  // The saved PDF's text holds the Thai as typed, marks and all.
  QTemporaryDir dir;
  const QString pdf = dir.filePath("page.pdf");
  ASSERT_TRUE(toolkit::report::WritePdf(model, pdf, QString(), 300));
  QProcess pdftotext;
  pdftotext.start("pdftotext", {pdf, "-"});
  ASSERT_TRUE(pdftotext.waitForFinished(120000));
  const QString text = WithoutBlanks(QString::fromUtf8(pdftotext.readAllStandardOutput()));
  // The texts listed where the page holds them, and the page's title and captions.
  const QString dump = WithoutBlanks(model.Dump());
  std::vector<QString> typed;
  for (const QString& t : c.typed)
    if (dump.contains(WithoutBlanks(t))) typed.push_back(t);
  for (const auto& e : model.pages.front().elements)
    if ((e.name == "title" || e.name.endsWith("Caption")) && !e.word_wrap)
      // Words set far apart come back as separate runs.
      for (const QString& part : e.text.split(QRegularExpression(QStringLiteral("\\s{2,}"))))
        if (HasMarks(part)) typed.push_back(part);
  for (const QString& t : typed) {
    EXPECT_TRUE(text.contains(WithoutBlanks(t))) << t.toStdString() << " not in\n" << text.left(600).toStdString();
  }
  if (!keep.isEmpty()) {
    QFile::remove(kept + ".pdf");
    QFile::copy(pdf, kept + ".pdf");
    for (int p = 0; p < static_cast<int>(model.pages.size()) && p < 2; ++p)
      toolkit::report::RenderPageImage(model, p, 100).save(kept + QStringLiteral("-%1.png").arg(p + 1));
  }
  if (!c.words) return;
  int checked = 0;
  for (const auto& page : model.pages) {
    QString grand, words;
    const toolkit::report::PageElement* words_element = nullptr;
    for (const auto& e : page.elements) {
      if (e.name == "grandTotal" || e.name == "thirdValue") grand = e.text;
      if (e.name == "words") {
        words = e.text;
        words_element = &e;
      }
    }
    if (!words_element) continue;
    ++checked;
    QString amount = grand;
    amount.remove(QLatin1Char(','));
    const QString expected = QStringLiteral("<%1>").arg(
        QString::fromStdString(app::shell::ThaiBahtText(amount.toStdString())));
    EXPECT_EQ(words.toStdString(), expected.toStdString());
    EXPECT_TRUE(toolkit::report::FitText(*words_element).inside);
  }
  EXPECT_GT(checked, 0);
}

INSTANTIATE_TEST_SUITE_P(Pages, EveryPrintedPage, ::testing::ValuesIn(PaperCases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace app::reports
