// The receipt slips on the roll: everything inside the 59 mm column, one page as long as
// its content, the totals each slip prints, captions by kind and sub-kind, copies, the
// VAT slips' customer box, and the faults of the second summary line, the VAT caption
// and the logo.
#include "app/printing/slip_layout.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <cstdlib>
#include <QTemporaryDir>

#include "toolkit/report/page_renderer.h"
#include "tests/app/printing/print_fixtures.h"
#include "tests/support/poppler_tools.h"

namespace app::printing {
namespace {

using namespace app::printing::testing;
using toolkit::report::PageElement;
using toolkit::report::PageModel;
using vel_testing::RunTool;
using vel_testing::ThaiBaseText;

// The sweeps run over this list, so a slip added here also changes the five warnings
// MissingLogoNeverBlocksTheSlip counts, one per slip.
constexpr LayoutId kSlips[] = {LayoutId::SlipDetail3Compact, LayoutId::SlipDetail3,
                               LayoutId::SlipSum3, LayoutId::SlipDetailVat,
                               LayoutId::SlipDetailVatRecieve};

// The two VAT slips take different expectations throughout: their own totals, one copy and a
// deeper bottom margin.
bool Vat(LayoutId id) {
  return id == LayoutId::SlipDetailVat || id == LayoutId::SlipDetailVatRecieve;
}

// A counter sale: stored totals as the sales screen saved them.
PrintDocument Sale(const std::string& inv_no, int lines) {
  PrintDocument d = Document(inv_no, lines);
  // 1,234.50 less 34.50 is 1,200.00, but none of it matches the lines (one line is 10.00), so a
  // slip that adds up its lines can be told from one that prints the stored header.
  d.header.Set("TOTAL", F(1234.5));
  d.header.Set("DISCOUNT", F(34.5));
  d.header.Set("TAX", F(84));
  d.header.Set("SUM_TOTAL", F(1200));
  // These margins come back as plain numbers in the checks: 1.5 as the left edge of the column, 2
  // as the offset of the closing rule.
  d.settings.Set("PRN_LEFT", F(1.5));
  d.settings.Set("PRN_TOP", F(2));
  return d;
}

// The kind is given apart from the number, whose first digit also carries a type; the title
// follows the kind, the second summary line that digit.
PrintRequest SaleRequest(const std::string& inv_no, int kind, int sub_kind) {
  PrintRequest r;
  r.doc_no = inv_no;
  r.kind = kind;
  r.sub_kind = sub_kind;
  // The third and fifth parts are blank on purpose: the expected receiver address shows the exact
  // spacing they leave.
  r.delivery = {"คุณสมชาย", "5 หมู่ 2", "", "ลำพูน", "", "หน้าปั๊ม"};
  r.sale_request = "ไม่ใส่ผงชูรส";
  return r;
}

// Anything thrown while the layout is made or built reaches the caller, which the test of a number
// without a type digit relies on.
PageModel Slip(LayoutId id, const PrintDocument& doc, const PrintRequest& request,
               PrintEnvironment env = Environment()) {
  return MakeLayout(id, request, std::move(env), std::make_unique<FixtureReader>(doc))->Build();
}

// An element that is absent and one printed with empty text both give an empty string; where the
// difference matters, ask Printed.
QString First(const PageModel& model, const QString& name) {
  for (const auto& page : model.pages)
    for (const PageElement& e : page.elements)
      if (e.name == name) return e.text;
  return {};
}
bool Printed(const PageModel& model, const QString& name) {
  for (const auto& page : model.pages)
    for (const PageElement& e : page.elements)
      if (e.name == name) return true;
  return false;
}

struct SlipCase {
  LayoutId id;
  int lines;
};
// GoogleTest finds this by argument lookup and names the case in failure messages instead of
// dumping its bytes.
void PrintTo(const SlipCase& c, std::ostream* os) { *os << LayoutName(c.id) << "_" << c.lines; }

class EverySlip : public ::testing::TestWithParam<SlipCase> {};

// The same slip is checked twice: first the page model in millimetres, then the PDF written from
// it in points, so a fault in the rendering shows even when the model is right.
TEST_P(EverySlip, OneRollPageInsideTheColumn) {
  const SlipCase c = GetParam();
  const PrintDocument doc = Sale("SALE1000123", c.lines);
  const PageModel model = Slip(c.id, doc, SaleRequest("SALE1000123", 1, 2));
  ASSERT_EQ(model.pages.size(), 1u);
  const double left = 1.5;
  double lowest = 0;
  int lines = 0;
  for (const PageElement& e : model.pages[0].elements) {
    // Content starts 2.1 mm inside the margin; the 1e-6 only absorbs floating-point rounding.
    EXPECT_GE(e.rect.left(), left + 2.1 - 1e-6) << e.name.toStdString();
    EXPECT_LE(e.rect.right(), left + 59.0 + 1e-6) << e.name.toStdString();
    lowest = std::max(lowest, e.rect.bottom());
    // The comparison adds 0 or 1, so each document line must give exactly one proName element,
    // neither dropped nor repeated.
    lines += e.name == "proName";
  }
  EXPECT_EQ(lines, c.lines);
  // The page ends below the content by the bottom margin.
  EXPECT_LE(lowest + (Vat(c.id) ? 5.08 : 1.27), model.paper.height() + 1e-6);
  // The upper bound shows that the page shrinks with its content: a fixed length that held 60
  // lines would fail with one.
  EXPECT_LE(model.paper.height(), lowest + 15);
  EXPECT_EQ(model.copies, Vat(c.id) ? 1 : 3);

  if (Vat(c.id)) {
    // Lines i: i x 10i at 7 %, every fifth 10 % off (as the layouts' fixture).
    double net = 0;
    // For five lines: 10 + 40 + 90 + 160 + 225 = 525.00, the last being 250 less 10 %.
    for (int i = 1; i <= c.lines; ++i) net += i * 10.0 * i * (i % 5 == 0 ? 0.9 : 1);
    EXPECT_EQ(First(model, "firstValue"), QString::fromStdString(Amount(net)));
    EXPECT_EQ(First(model, "vatValue"), "");  // kind 1: no VAT
    EXPECT_EQ(First(model, "thirdValue"), QString::fromStdString(Amount(net - 34.5)));
  } else {
    // The other slips print the stored header, so these amounts are the same for 1, 5 and 60
    // lines.
    EXPECT_EQ(First(model, "firstValue"), "1,234.50");
    EXPECT_EQ(First(model, "thirdValue"), "1,200.00");
  }

  // The PDF: one page as long as the content, every word within 59 mm of the margin.
  QTemporaryDir dir;
  const QString path = dir.filePath("slip.pdf");
  ASSERT_TRUE(toolkit::report::WritePdf(model, path));
  // The variable names an existing folder; QFile::copy does not replace a file already there, so
  // empty it before a new run.
  if (const char* out = std::getenv("VEL_PRINT_OUT"))  // to look at by eye
    QFile::copy(path, QString("%1/%2_%3.pdf").arg(out).arg(LayoutName(c.id)).arg(c.lines));
  const QString info = RunTool("pdfinfo", {path});
  // The line end in the pattern keeps 1 from also matching 10 or 12 pages.
  EXPECT_TRUE(info.contains(QRegularExpression("Pages:\\s+1\\n"))) << info.toStdString();
  const QString bbox = RunTool("pdftotext", {"-bbox", path, "-"});
  // Millimetres to points at 72 to the inch: 60.5 mm is about 171.5 pt, and half a point of slack
  // makes the limit about 172.
  const double limit_pt = (left + 59.0) * 72 / 25.4 + 0.5;
  QRegularExpressionMatchIterator it =
      QRegularExpression("<word xMin=\"([\\d.]+)\" yMin=\"[\\d.]+\" xMax=\"([\\d.]+)\"[^>]*>([^<]*)<")
          .globalMatch(bbox);
  int words = 0;
  while (it.hasNext()) {
    const auto m = it.next();
    ++words;
    EXPECT_LE(m.captured(2).toDouble(), limit_pt) << m.captured(3).toStdString();
  }
  // Without this count the loop above would pass on empty output or on a pattern that matched
  // nothing.
  EXPECT_GT(words, 10);
  const QString text = ThaiBaseText(RunTool("pdftotext", {"-layout", path, "-"}));
  // Looking for the last product shows that the end of a long slip reaches the PDF.
  EXPECT_TRUE(text.contains(ThaiBaseText(QString("น้ำปลาแท้ขวดที่ %1").arg(c.lines))));
}

std::vector<SlipCase> SlipCases() {
  // One line is the shortest slip, five reaches the first discounted line and 60 makes a long
  // roll.
  std::vector<SlipCase> cases;
  for (LayoutId id : kSlips)
    for (int lines : {1, 5, 60}) cases.push_back({id, lines});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Slips, EverySlip, ::testing::ValuesIn(SlipCases()),
                         [](const ::testing::TestParamInfo<SlipCase>& info) {
                           // Test names must be unique and hold only letters, digits and
                           // underscores, hence the line count joined on with an underscore.
                           return std::string(LayoutName(info.param.id)) + "_" +
                                  std::to_string(info.param.lines);
                         });

// The second summary line said "ภาษี" over the header discount; now the type digit 1
// prints "ส่วนลด" with DISCOUNT and any other digit "ภาษี" with the header's VAT.
TEST(ReceiptSlips, SecondSummaryLineByTheTypeDigit) {
  // Both sub-kinds run to show that they leave this line alone; only the digit after SALE decides
  // it.
  for (LayoutId id : {LayoutId::SlipDetail3Compact, LayoutId::SlipDetail3, LayoutId::SlipSum3})
    for (int sub : {1, 2}) {
      PageModel model = Slip(id, Sale("SALE1000123", 2), SaleRequest("SALE1000123", 1, sub));
      EXPECT_EQ(First(model, "capSecond"), "ส่วนลด");
      EXPECT_EQ(First(model, "secondValue"), "34.50");
      model = Slip(id, Sale("SALE2000123", 2), SaleRequest("SALE2000123", 2, sub));
      EXPECT_EQ(First(model, "capSecond"), "ภาษี");
      EXPECT_EQ(First(model, "secondValue"), "84.00");
    }
  // A number with no type digit (no such document) cannot print.
  EXPECT_THROW(Slip(LayoutId::SlipDetail3, Sale("", 0), SaleRequest("", 1, 1)),
               std::runtime_error);
}

// The VAT caption named a fixed 7 % while the VAT came from the lines' rates.
TEST(ReceiptSlips, VatCaptionNamesTheDocumentsRate) {
  PrintDocument doc = Sale("SALE2000123", 3);
  // The rate is changed in the header and in every line, so the caption and the computed VAT have
  // to agree on 10.
  doc.header.Set("TAX_RATE", F(10));
  for (auto& line : doc.lines) line.Set("TAX_RATE", F(10));
  const PageModel model = Slip(LayoutId::SlipDetailVat, doc, SaleRequest("SALE2000123", 2, 2));
  EXPECT_EQ(First(model, "capVat"), "ภาษี 10 %");
  // Three lines give 10 + 40 + 90 = 140.00, and 10 % of that is 14.00; the header discount of
  // 34.50 is not taken off for kind 2, unlike kind 1.
  EXPECT_EQ(First(model, "firstValue"), "140.00");
  EXPECT_EQ(First(model, "vatValue"), "14.00");
  EXPECT_EQ(First(model, "thirdValue"), "154.00");
  EXPECT_EQ(First(model, "words"),
            "<" + QString::fromStdString(app::shell::ThaiBahtText("154.00")) + ">");
  EXPECT_EQ(First(model, "title"), "ใบเสร็จรับเงิน/ใบกำกับภาษี");
}

TEST(ReceiptSlips, VatIncludedPricesAndAMillion) {
  PrintDocument doc = Sale("SALE2000123", 0);
  doc.settings.Set("TYPE_VAT", T("1"));
  Row line = Line(1);
  line.Set("PRO_QTY", F(1));
  line.Set("UNIT_PRICE", F(1070000));
  doc.lines = {line};
  const PageModel model = Slip(LayoutId::SlipDetailVat, doc, SaleRequest("SALE2000123", 2, 1));
  // The price already holds the VAT: 1,070,000 x 7 / 107 = 70,000, which leaves 1,000,000 net.
  EXPECT_EQ(First(model, "firstValue"), "1,000,000.00");
  EXPECT_EQ(First(model, "vatValue"), "70,000.00");
  EXPECT_EQ(First(model, "thirdValue"), "1,070,000.00");
  // The words are made from the amount without thousands separators, though the printed total has
  // them.
  EXPECT_EQ(First(model, "words"),
            "<" + QString::fromStdString(app::shell::ThaiBahtText("1070000.00")) + ">");
}

TEST(ReceiptSlips, TitlesByKindAndSubKind) {
  // The number stays SALE1000123 in every row, so only the layout, kind and sub-kind can change
  // the title; sub-kind 0 of kind 2 prints none.
  const struct {
    LayoutId id;
    int kind, sub;
    const char* title;
  } cases[] = {
      {LayoutId::SlipDetail3, 1, 1, "ใบส่งของ"},
      {LayoutId::SlipDetail3, 1, 2, "ใบเสร็จรับเงิน"},
      {LayoutId::SlipSum3, 2, 1, "ใบส่งของ"},
      {LayoutId::SlipDetail3, 2, 2, "ใบเสร็จรับเงิน <ไม่ใช่ใบกำกับภาษี>"},
      {LayoutId::SlipDetail3, 3, 2, "< ใบเสร็จรับเงิน ไม่ใช่ใบกำกับภาษี >"},
      {LayoutId::SlipDetail3Compact, 4, 1, "ใบเสร็จรับเงิน"},
      {LayoutId::SlipDetailVat, 1, 1, "ใบส่งของ"},
      {LayoutId::SlipDetailVat, 1, 2, "ใบเสร็จรับเงิน"},
      {LayoutId::SlipDetailVatRecieve, 2, 1, "ใบส่งสินค้า/ใบกำกับภาษี"},
      {LayoutId::SlipDetailVatRecieve, 2, 0, ""},
      {LayoutId::SlipDetailVat, 3, 1, "ใบเสร็จรับเงิน Vat"},
  };
  for (const auto& c : cases) {
    const PageModel model = Slip(c.id, Sale("SALE1000123", 1), SaleRequest("SALE1000123", c.kind, c.sub));
    EXPECT_EQ(First(model, "title"), QString::fromUtf8(c.title)) << LayoutName(c.id) << " " << c.kind
                                                                 << "/" << c.sub;
  }
}

TEST(ReceiptSlips, ShopReceiverAndRequestParagraphs) {
  PrintDocument doc = Sale("SALE1000123", 1);
  // With two address parts blank, the rest must join with single spaces and no gap.
  doc.settings.Set("OF_ADD2", T(""));
  doc.settings.Set("OF_ADD4", T(""));
  PageModel model = Slip(LayoutId::SlipDetail3, doc, SaleRequest("SALE1000123", 1, 1));
  EXPECT_EQ(First(model, "shopAddress"), "99/9 ถนนสุขุมวิท โทร. 02-123-4567");
  EXPECT_EQ(First(model, "receiverName"), "คุณสมชาย");
  EXPECT_EQ(First(model, "receiverAddress"), "5 หมู่ 2  ลำพูน   จุดสังเกตุ  หน้าปั๊ม");
  EXPECT_EQ(First(model, "request"), "***  ไม่ใส่ผงชูรส");
  PrintRequest quiet = SaleRequest("SALE1000123", 1, 1);
  quiet.sale_request.clear();
  model = Slip(LayoutId::SlipSum3, doc, quiet);
  EXPECT_EQ(First(model, "request"), "");
  EXPECT_FALSE(Printed(model, "price"));
  EXPECT_EQ(First(model, "sign1"), "ผู้รับ");
  // The compact slip has neither address nor request.
  model = Slip(LayoutId::SlipDetail3Compact, doc, SaleRequest("SALE1000123", 1, 1));
  EXPECT_FALSE(Printed(model, "shopAddress"));
  EXPECT_FALSE(Printed(model, "receiverAddress"));
  EXPECT_EQ(First(model, "receiverName"), "คุณสมชาย");
}

// The VAT slips' customer box takes room only when there is an address.
TEST(ReceiptSlips, CustomerBoxFoldsAwayWithoutAnAddress) {
  // The rule positions are given in pixels at 96 to the inch, so 260 px is about 68.79 mm, plus
  // the top margin of 2.
  const double px = 25.4 / 96;
  const struct {
    LayoutId id;
    bool address;
    // Read only in the rows with an address; the others expect the rule at 2 + 53.6 = 55.6 mm.
    double rule_px;
  } cases[] = {{LayoutId::SlipDetailVat, true, 260},
               {LayoutId::SlipDetailVat, false, 196},
               {LayoutId::SlipDetailVatRecieve, true, 289},
               {LayoutId::SlipDetailVatRecieve, false, 197}};
  for (const auto& c : cases) {
    PrintDocument doc = Sale("SALE2000123", 1);
    // Emptying the party row removes only the address: the customer's name is still expected
    // below, so it must not depend on this row.
    if (!c.address) doc.party = Row();
    const PageModel model = Slip(c.id, doc, SaleRequest("SALE2000123", 2, 2));
    EXPECT_EQ(Printed(model, "custAddress"), c.address) << LayoutName(c.id);
    // Stays at -1 when no closing rule is printed, which then fails the position check.
    double rule = -1;
    for (const PageElement& e : model.pages[0].elements)
      if (e.name == "closingRule") rule = e.rect.top();
    // Without an address the rule stands a millimetre below the customer's name (which
    // ends at 52.6 mm), not through it at 196 or 197 px.
    EXPECT_NEAR(rule, 2 + (c.address ? c.rule_px * px : 52.6 + 1.0), 1e-6) << LayoutName(c.id);
    if (c.address) {
      EXPECT_EQ(First(model, "custAddress"), "12 ถนนพระราม 4  แขวงสีลม  กรุงเทพฯ โทร. 081-111-2222");
    }
    EXPECT_EQ(First(model, "custName"), "บริษัท ลูกค้าดี จำกัด");
  }
}

// A missing logo.bmp blocked the slip even when no logo prints.
TEST(ReceiptSlips, MissingLogoNeverBlocksTheSlip) {
  for (const char* line4 : {"0", "", "1"}) {
    // Fresh for each setting but shared by all slips, so the count after the inner loop is a sum
    // over them.
    std::vector<std::string> warnings;
    PrintDocument doc = Sale("SALE1000123", 2);
    doc.settings.Set("LINE4", T(line4));
    for (LayoutId id : kSlips) {
      const PageModel model =
          Slip(id, doc, SaleRequest("SALE1000123", 1, 2), Environment("/nonexistent/", &warnings));
      EXPECT_EQ(model.pages.size(), 1u);
      EXPECT_FALSE(Printed(model, "logo"));
    }
    // Only "1" asks for the logo, and each slip then warns once about the missing file; with "0"
    // or a blank nothing is reported.
    EXPECT_EQ(warnings.size(), std::string(line4) == "1" ? 5u : 0u) << line4;
  }
}

}  // namespace
}  // namespace app::printing
