// Label sheets and the report barcode control: the page each sheet makes, rendered to
// PDF and read back with poppler and two barcode readers.
#include "app/barcode/label_sheet.h"

#include <gtest/gtest.h>

#include "tests/support/qt_test_print.h"

#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>

#include "app/barcode/qr_ean.h"
#include "toolkit/report/page_renderer.h"
#include "tests/support/poppler_tools.h"
#include "tests/app/barcode/barcode_reader.h"
#include "tests/app/barcode/paint_support.h"
#include "tests/app/barcode/zbar_reader.h"

namespace barcode {
namespace {

using toolkit::report::PageModel;

// Has to agree with the 600 passed to pdftoppm in RenderThroughPdf, because LabelArea uses it to
// turn millimetres into pixels: 600 / 25.4 is about 23.6 pixels a millimetre.
constexpr double kDpi = 600;

using vel_testing::PdfPageSize;
using vel_testing::RunTool;

// The sheet written to PDF and rasterised by poppler at 600 dpi, in grey.
struct RenderedSheet {
  QString pdf;
  QImage page;
};

// Builds the sheet, writes the PDF, has pdftoppm turn it into a grey PGM and loads that into
// memory. The checks are EXPECTs, so after a failure the caller still gets a result, possibly with
// a null page. The PDF stays in dir, so dir must outlive any later use of the pdf path.
RenderedSheet RenderThroughPdf(TLabelSheet& sheet, const QTemporaryDir& dir, const QString& name) {
  RenderedSheet out;
  out.pdf = dir.filePath(name + ".pdf");
  const PageModel model = sheet.Build();
  EXPECT_EQ(model.pages.size(), 1u);
  EXPECT_TRUE(toolkit::report::WritePdf(model, out.pdf, name));
  RunTool("pdftoppm", {"-r", "600", "-gray", "-singlefile", out.pdf, dir.filePath(name)});
  // Qt's default limit is 128 MB, counted at 4 bytes a pixel at least: 5100 x 6600 pixels need
  // about 128.4 MB and would be refused. The setting holds for the whole process.
  QImageReader::setAllocationLimit(1024);  // a Letter page at 600 dpi
  out.page.load(dir.filePath(name + ".pgm"));
  EXPECT_FALSE(out.page.isNull());
  return out;
}

// The barcode's rectangle on the rendered page with a 3 mm quiet zone around it.
QImage LabelArea(const RenderedSheet& r, const TLabelSheet& sheet, const TQrEan& bc) {
  const double ppmm = kDpi / 25.4;
  // The barcode's rectangle is relative to the page margins, so the margins are added first. A
  // barcode 16.9 mm from the paper's left edge gives a cut that starts at 13.9 mm, which is pixel
  // 328 once toAlignedRect has rounded outwards.
  const QRectF mm = bc.rect.translated(sheet.page().left(), sheet.page().top()).adjusted(-3, -3, 3, 3);
  // Cut to the page: QImage::copy fills what lies outside with black.
  return r.page.copy(QRectF(mm.x() * ppmm, mm.y() * ppmm, mm.width() * ppmm, mm.height() * ppmm)
                         .toAlignedRect()
                         .intersected(r.page.rect()));
}

// Names and lines keep their defaults, which the options test below shows to be off; a test that
// wants them sets NameChoice or LinesChoice itself.
LabelValues Values(const std::string& code, bool all_on = true) {
  LabelValues v;
  v.Barcode = code;
  v.ProductName = QStringLiteral("ปากกาลูกลื่น สีน้ำเงิน");
  v.Positions.fill(all_on);
  return v;
}

struct SheetCase {
  const char* name;
  LabelSheetKind kind;
  const char* code;
  const char* format;    // zxing's name
  const char* page_size; // pdfinfo, whole points
  int labels;
};

// The case's name, so a failure and the test list name it readably.
void PrintTo(const SheetCase& c, std::ostream* os) { *os << c.name; }

class LabelSheetPdf : public ::testing::TestWithParam<SheetCase> {};

// Each enabled position is cut out of the page and must give the same code through two independent
// readers, while a disabled one must hold no ink at all. The cut includes the 3 mm quiet zone, so
// a neighbour's bars or name reaching into it fails the test too.
TEST_P(LabelSheetPdf, EveryEnabledLabelDecodesAndDisabledOnesAreBlank) {
  const SheetCase& c = GetParam();
  QTemporaryDir dir;
  LabelValues v = Values(c.code);
  // A chequered choice of positions, names on, lines off.
  for (int k = 0; k < 30; ++k) v.Positions[k] = (k % 4) != 1;
  // The pattern switches off positions 1, 5, 9 and so on: 8 of 30 labels or 6 of 24, leaving 22 or
  // 18 to decode.
  v.NameChoice = 1;
  TLabelSheet sheet(c.kind, [&v] { return v; });
  ASSERT_EQ(sheet.LabelCount(), c.labels);
  const RenderedSheet r = RenderThroughPdf(sheet, dir, c.name);
  EXPECT_EQ(PdfPageSize(r.pdf), c.page_size);
  int decoded = 0;
  for (int k = 0; k < sheet.LabelCount(); ++k) {
    const QImage area = LabelArea(r, sheet, sheet.Barcode(k));
    if (!v.Positions[k]) {
      EXPECT_EQ(testing::InkPixels(area), 0) << c.name << " position " << k;
      continue;
    }
    const testing::Decoded d = testing::ReadBarcode(testing::ToGrey(area));
    EXPECT_TRUE(d.Found) << c.name << " position " << k;
    EXPECT_EQ(d.Format, c.format) << c.name << " position " << k;
    EXPECT_EQ(d.Text, c.code) << c.name << " position " << k;
    const std::vector<std::string> zbar = testing::ZbarRead(testing::ToGrey(area));
    // The whole list is compared, so a second symbol found in the same cut is a failure as well.
    EXPECT_EQ(zbar, std::vector<std::string>{c.code}) << c.name << " position " << k;
    decoded += d.Found;
  }
  // Guards against a loop that passes because it skipped its labels: 22 must exceed 15 on a sheet
  // of 30, and 18 must exceed 12 on a sheet of 24.
  EXPECT_GT(decoded, c.labels / 2);
}

// Page sizes are the paper in points, rounded: 160 x 220 mm is 453.5 x 623.6, shown as 454 x 624.
// The A4Ean13 kind is laid out on Letter paper, 215.9 x 279.4 mm, and only A4Code128 is on A4.
const SheetCase kSheets[] = {
    {"a4_ean13", LabelSheetKind::A4Ean13, "8850123456787", "EAN-13", "612 x 792 pts (letter)", 30},
    {"a4_128", LabelSheetKind::A4Code128, "88501234", "Code128", "595 x 842 pts (A4)", 30},
    {"a9_ean13", LabelSheetKind::A9Ean13, "8850123456787", "EAN-13", "454 x 624 pts", 30},
    {"a9_128", LabelSheetKind::A9Code128, "ABCD12", "Code128", "454 x 624 pts", 30},
    {"a10_ean13", LabelSheetKind::A10Ean13, "8850123456787", "EAN-13", "454 x 624 pts", 24},
    {"a10_128", LabelSheetKind::A10Code128, "123456789012", "Code128", "454 x 624 pts", 24},
};

INSTANTIATE_TEST_SUITE_P(Sheets, LabelSheetPdf, ::testing::ValuesIn(kSheets),
                         [](const auto& info) { return std::string(info.param.name); });

// Where the items of a sheet end up on the page, by name.
const toolkit::report::PageElement* Find(const PageModel& m, const QString& name) {
  // The result points into m, so it is valid only while that model lives and is not reassigned.
  // The first element of that name wins, and a model without pages makes at(0) throw.
  for (const auto& e : m.pages.at(0).elements)
    if (e.name == name) return &e;
  return nullptr;
}

TEST(LabelSheet, OptionsSwitchNamesLinesAndAlignment) {
  LabelValues v = Values("8850123456787");
  // The callback captures v by reference and Build asks it for the values again, so a change to v
  // shows in the next Build without making a new sheet.
  TLabelSheet sheet(LabelSheetKind::A9Ean13, [&v] { return v; });
  PageModel m = sheet.Build();
  EXPECT_EQ(Find(m, "QRLabel1"), nullptr);   // names off
  EXPECT_EQ(Find(m, "QRShape1"), nullptr);   // lines off
  ASSERT_NE(Find(m, "QrEan30"), nullptr);

  v.NameChoice = 1;
  v.LinesChoice = 1;
  // PrintPosition aligns the name: 0 is left, 1 is centred and 2 is right.
  v.PrintPosition = 2;
  // Positions count from 0 and element names from 1, so index 29 removes both QrEan30 and its name
  // QRLabel30.
  v.Positions[29] = false;
  m = sheet.Build();
  const auto* name = Find(m, "QRLabel1");
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->text, v.ProductName);
  EXPECT_EQ(name->alignment & Qt::AlignHorizontal_Mask, Qt::AlignRight);
  // The name overlaps the top of the bars, so it needs an opaque background to stay legible.
  EXPECT_EQ(name->background, QColor(Qt::white));
  // The name lies on the top 5.3 mm of its barcode.
  const auto* bar = Find(m, "QrEan1");
  EXPECT_EQ(name->rect.topLeft(), bar->rect.topLeft());
  EXPECT_NEAR(name->rect.height(), 5.3, 1e-9);
  EXPECT_NE(Find(m, "QRShape9"), nullptr);
  EXPECT_EQ(Find(m, "QrEan30"), nullptr);
  EXPECT_EQ(Find(m, "QRLabel30"), nullptr);

  v.PrintPosition = 0;
  // The temporary model lives until the end of the full expression, so the pointer that Find
  // returns is still good when alignment is read.
  EXPECT_EQ(Find(sheet.Build(), "QRLabel1")->alignment & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
  v.PrintPosition = 1;
  EXPECT_EQ(Find(sheet.Build(), "QRLabel1")->alignment & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
}

TEST(LabelSheet, ANameLongerThanItsLabelIsCutNeverWrappedOverTheBars) {
  LabelValues v = Values("8850123456787");
  v.NameChoice = 1;
  const QString long_name = QStringLiteral("น้ำปลาแท้ตราหอยนางรม ขวดใหญ่พิเศษ 700 มล. แพ็ค 12 ขวด");
  for (LabelSheetKind kind : {LabelSheetKind::A4Ean13, LabelSheetKind::A9Ean13,
                              LabelSheetKind::A10Code128}) {
    v.ProductName = long_name;
    TLabelSheet sheet(kind, [&v] { return v; });
    const PageModel m = sheet.Build();
    const auto* name = Find(m, "QRLabel1");
    ASSERT_NE(name, nullptr);
    // A cut name is a true prefix of the long one plus a single ellipsis character, which
    // chopped(1) takes off again before the comparison.
    EXPECT_TRUE(name->text.endsWith(QChar(0x2026))) << name->text.toStdString();
    EXPECT_TRUE(long_name.startsWith(name->text.chopped(1)));
    EXPECT_LT(name->text.size(), long_name.size());
    v.ProductName = QStringLiteral("ชาเขียว");
    EXPECT_EQ(Find(sheet.Build(), "QRLabel1")->text, v.ProductName) << "a short name stays whole";
  }
}

TEST(LabelSheet, DialogMarginsMoveOnlyTheA9AndA10Sheets) {
  LabelValues v = Values("8850123456787");
  v.TopMargin = 7;
  v.LeftMargin = 4.5;
  // Each expected corner is the page margin plus the label's own offset. The A4 kinds keep a
  // margin of 10 mm whatever the dialog says; the A9 and A10 kinds take LeftMargin and TopMargin,
  // so the first A9 barcode sits at 4.5 + 4.8 = 9.3 mm across and 7 + 2.4 = 9.4 mm down.
  const struct {
    LabelSheetKind kind;
    QPointF first;  // QrEan1's top-left on the page
    QSizeF paper;
  } cases[] = {
      {LabelSheetKind::A4Ean13, {10 + 6.9, 10 + 10.6}, {215.9, 279.4}},
      {LabelSheetKind::A4Code128, {10 + 1.3, 10 + 1.1}, {210, 297}},
      {LabelSheetKind::A9Ean13, {4.5 + 4.8, 7 + 2.4}, {160, 220}},
      {LabelSheetKind::A10Code128, {4.5 + 6.1, 7 + 5.3}, {160, 220}},
  };
  for (const auto& c : cases) {
    TLabelSheet sheet(c.kind, [&v] { return v; });
    const PageModel m = sheet.Build();
    EXPECT_EQ(m.paper, c.paper);
    const auto* bar = Find(m, "QrEan1");
    ASSERT_NE(bar, nullptr);
    EXPECT_NEAR(bar->rect.left(), c.first.x(), 1e-9);
    EXPECT_NEAR(bar->rect.top(), c.first.y(), 1e-9);
  }
}

// Only indexes 24 to 29 are switched on. They lie beyond the 24 labels of this sheet, so the page
// must come out empty.
TEST(LabelSheet, A10SheetsReadOnlyTheFirst24Positions) {
  LabelValues v = Values("8850123456787", false);
  for (int k = 24; k < 30; ++k) v.Positions[k] = true;
  TLabelSheet sheet(LabelSheetKind::A10Ean13, [&v] { return v; });
  const PageModel m = sheet.Build();
  EXPECT_TRUE(m.pages.at(0).elements.empty());
}

// Every position is off and no name option is set, yet names, bars and lines all appear: register
// sheets ignore those choices. The code is printed by a label element of its own, here QRLabel31,
// and so the barcode's built-in text is switched off.
TEST(LabelSheet, RegisterSheetsPrintEverythingWithTheProductsName) {
  LabelValues v = Values("ABC-123", false);
  v.ProductName = QStringLiteral("สบู่ก้อน");
  TLabelSheet code39(LabelSheetKind::RegisterCode39, [&v] { return v; });
  const PageModel m = code39.Build();
  EXPECT_EQ(Find(m, "QRLabel1")->text, v.ProductName);
  EXPECT_EQ(Find(m, "QRLabel31")->text, "ABC-123");
  EXPECT_NE(Find(m, "QrEan30"), nullptr);
  EXPECT_NE(Find(m, "QRShape11"), nullptr);
  EXPECT_EQ(code39.Barcode(0).TypBarCode(), bcCode39Standard);
  EXPECT_FALSE(code39.Barcode(0).Ean().ShowLabels());

  // Code 39 read back from the page, under its code label.
  QTemporaryDir dir;
  const RenderedSheet r = RenderThroughPdf(code39, dir, "register39");
  const testing::Decoded d =
      testing::ReadBarcode(testing::ToGrey(LabelArea(r, code39, code39.Barcode(4))));
  EXPECT_EQ(d.Format, "Code39");
  EXPECT_EQ(d.Text, "ABC-123");
}

TEST(QrEan, CharWidthDerivesTheWidthInReportUnits) {
  // The width is the 13 digits times the character width, rounded to a whole number of the
  // report's unit. With 2.5 that is 32.5 mm: in inches 1.28 rounds to 1, or 25.4 mm, while in
  // tenths of a millimetre 325 is already whole. Cases that derive nothing must keep the starting
  // width of 40.
  const struct {
    toolkit::report::ReportUnits units;
    double char_width;
    double expected_mm;
  } cases[] = {
      {toolkit::report::ReportUnits::Millimetres, 2.5, 32},  // 32.5 -> 32, halves to even
      {toolkit::report::ReportUnits::Millimetres, 2.6, 34},  // 33.8
      {toolkit::report::ReportUnits::Inches, 2.5, 25.4},     // 1.28 in -> 1 in
      {toolkit::report::ReportUnits::Native, 2.5, 32.5},     // tenths of a millimetre
      {toolkit::report::ReportUnits::Pixels, 2.5, 40},       // unchanged
      {toolkit::report::ReportUnits::Millimetres, 0, 40},    // not derived
  };
  for (const auto& c : cases) {
    TQrEan bc("b", QRectF(0, 0, 40, 15));
    bc.SetTypBarCode(bcEan13);
    bc.SetBarCode("8850123456787");
    bc.SetUnits(c.units);
    bc.SetCharWidthMM(c.char_width);
    EXPECT_DOUBLE_EQ(bc.rect.width(), c.expected_mm) << c.char_width;
  }
}

// The control belongs to the band and is reached by reference, so the same report can be built
// twice with only the enabled flag changed between the builds.
TEST(QrEan, DisabledControlPrintsNothingAndCallsNoEvent) {
  toolkit::report::Report report;
  auto& band = report.AddBand(toolkit::report::BandKind::Detail, "d", 20);
  auto& bc = band.Add<TQrEan>("QrEan1", QRectF(0, 0, 40, 15));
  int before = 0, after = 0;
  bc.OnBeforePrint = [&before](TQrCustomEan&) { ++before; };
  bc.OnAfterPrint = [&after](TQrCustomEan&) { ++after; };
  bc.enabled = false;
  EXPECT_TRUE(report.Build().pages.at(0).elements.empty());
  EXPECT_EQ(before + after, 0);
  bc.enabled = true;
  EXPECT_EQ(report.Build().pages.at(0).elements.size(), 1u);
  EXPECT_EQ(before, 1);
  EXPECT_EQ(after, 1);
}

TEST(QrEan, PageKeepsTheTextOfItsOwnPrint) {
  // The page model holds a snapshot: changing the control afterwards does not change a
  // page already generated.
  toolkit::report::Report report;
  // The page is just large enough for a 5 mm quiet zone round the barcode: 5 + 50 + 5 across and 5
  // + 20 + 5 down.
  report.page().SetCustomSize(60, 30);
  report.page().SetMargins(0, 0, 0, 0);
  auto& bc = report.AddBand(toolkit::report::BandKind::Detail, "d", 30)
                 .Add<TQrEan>("QrEan1", QRectF(5, 5, 50, 20));
  bc.SetTypBarCode(bcCode128);
  bc.SetBarCode("FIRST1");
  const PageModel model = report.Build();
  bc.SetBarCode("SECOND");
  // Rendering comes after the change to SECOND on purpose; a model that referred back to the
  // control would now draw the new code.
  const QImage image = toolkit::report::RenderPageImage(model, 0, kDpi);
  EXPECT_EQ(testing::ReadBarcode(testing::ToGrey(image)).Text, "FIRST1");
}

}  // namespace
}  // namespace barcode
