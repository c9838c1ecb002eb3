// What leaves the page model: images, PDF files read back with poppler, the preview
// window, and the lifetime of a report handed to a preview or a print job.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <vector>

#include "tests/support/poppler_tools.h"
#include "tests/support/qt_test_print.h"
#include "toolkit/forms/scripted_dialogs.h"
#include "toolkit/report/page_renderer.h"
#include "toolkit/report/report.h"
#include "toolkit/report/report_preview.h"

namespace toolkit::report {
namespace {

using vel_testing::PdfPageSize;
using vel_testing::RunTool;

using vel_testing::PdfPageImage;
using vel_testing::ThaiBaseText;

std::unique_ptr<Report> ThaiReport() {
  auto r = std::make_unique<Report>();
  r->page().SetPaper(Paper::A4);
  auto& band = r->AddBand(BandKind::Detail, "d", 60);
  auto& title =
      band.Add<LabelItem>("title", QRectF(0, 0, 150, 10), QStringLiteral("ใบเสร็จรับเงิน/ใบกำกับภาษี"));
  title.font.points = 18;
  title.font.bold = true;
  band.Add<LabelItem>("words", QRectF(0, 15, 150, 10),
                      QStringLiteral("<หนึ่งพันสองร้อยสามสิบสี่บาทห้าสิบสตางค์>"));
  band.Add<FieldItem>("amount", QRectF(0, 30, 150, 10), QString(), "##,###,##0.00");
  band.Add<LabelItem>("names", QRectF(0, 45, 150, 10),
                      QStringLiteral("ผู้รับของ ผู้ส่งของ ผู้รับเงิน ผู้จัดการ"));
  return r;
}

TEST(ReportPdf, ThaiTextReadsBackInOrder) {
  QTemporaryDir dir;
  const QString path = dir.filePath("thai.pdf");
  auto report = ThaiReport();
  ASSERT_TRUE(WritePdf(report->Build(), path, "thai"));
  EXPECT_EQ(PdfPageSize(path), "595 x 842 pts (A4)");
  // The text layer without the marks (see ThaiBaseText); the marks are checked on the
  // rasterised page below.
  const QString text = ThaiBaseText(RunTool("pdftotext", {"-layout", path, "-"}));
  for (const char* expected :
       {"ใบเสร็จรับเงิน/ใบกำกับภาษี", "<หนึ่งพันสองร้อยสามสิบสี่บาทห้าสิบสตางค์>", "ผู้รับของ ผู้ส่งของ ผู้รับเงิน ผู้จัดการ"})
    EXPECT_TRUE(text.contains(ThaiBaseText(QString::fromUtf8(expected))))
        << "missing " << expected << " in:\n"
        << text.toStdString();
  // Lines come out top to bottom.
  EXPECT_LT(text.indexOf(ThaiBaseText(QStringLiteral("ใบเสร็จ"))),
            text.indexOf(ThaiBaseText(QStringLiteral("<หนึ่งพัน"))));
}

// How the ink of an image spreads from top to bottom: the share of each pixel row, so
// stroke weight and a rasteriser's shading do not count, but where the marks stand does.
std::vector<double> InkProfile(const QImage& image) {
  const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
  std::vector<double> rows(static_cast<size_t>(gray.height()));
  double total = 0;
  for (int y = 0; y < gray.height(); ++y) {
    const uchar* line = gray.constScanLine(y);
    for (int x = 0; x < gray.width(); ++x) rows[static_cast<size_t>(y)] += 255 - line[x];
    total += rows[static_cast<size_t>(y)];
  }
  for (double& r : rows) r /= std::max(total, 1.0);
  return rows;
}

// The distance of two profiles, the better of shifts by up to two rows (the PDF page is
// whole points, so its rows may sit a pixel off).
double ProfileDistance(const std::vector<double>& a, const std::vector<double>& b) {
  double best = 1e9;
  const int n = static_cast<int>(std::min(a.size(), b.size()));
  for (int dy = -2; dy <= 2; ++dy) {
    double sum = 0;
    for (int y = 2; y + 2 < n; ++y)
      sum += std::abs(a[static_cast<size_t>(y)] - b[static_cast<size_t>(y + dy)]);
    best = std::min(best, sum);
  }
  return best;
}

// A saved PDF shows Thai as the screen does: tone marks and upper vowels stacked in
// place. The PDF, rasterised by poppler, is compared with the renderer's own shaped
// and unshaped drawing of the same page (drawn at four times the resolution and scaled
// down, so the screen's hinting does not shift them).
TEST(ReportPdf, ThaiIsDrawnShapedAsOnTheScreen) {
  Report report;
  report.page().SetCustomSize(120, 40);
  report.page().SetMargins(0, 0, 0, 0);
  auto& band = report.AddBand(BandKind::Detail, "d", 40);
  auto& label =
      band.Add<LabelItem>("sauce", QRectF(5, 5, 110, 30), QStringLiteral("น้ำปลาแท้ ผู้ใหญ่ กั๊ก"));
  label.font.points = 40;
  const PageModel model = report.Build();
  QTemporaryDir dir;
  const QString path = dir.filePath("sauce.pdf");
  ASSERT_TRUE(WritePdf(model, path));
  const int dpi = 200;
  const QImage pdf = PdfPageImage(path, 1, dpi);
  ASSERT_FALSE(pdf.isNull());
  const auto reference = [&](bool shaped) {
    const QImage big = RenderPageImage(model, 0, 4 * dpi, shaped);
    return InkProfile(big.scaled(big.width() / 4, big.height() / 4, Qt::IgnoreAspectRatio,
                                 Qt::SmoothTransformation));
  };
  const std::vector<double> saved = InkProfile(pdf);
  const double to_shaped = ProfileDistance(saved, reference(true));
  const double to_unshaped = ProfileDistance(saved, reference(false));
  const double apart = ProfileDistance(reference(true), reference(false));
  // The two drawings differ where the marks stack, so the comparison tells them apart;
  // the PDF sits with the shaped one.
  ASSERT_GT(apart, 0.05);
  EXPECT_LT(to_shaped, apart / 2) << to_shaped << " " << to_unshaped << " " << apart;
  EXPECT_LT(to_shaped, to_unshaped / 2) << to_shaped << " " << to_unshaped;
}

TEST(ReportPdf, PageSizesAndPageCount) {
  QTemporaryDir dir;
  const struct {
    const char* name;
    std::function<void(PageSetup&)> set;
    const char* size;
  } cases[] = {
      {"letter", [](PageSetup& p) { p.SetPaper(Paper::Letter); }, "612 x 792 pts (letter)"},
      {"landscape",
       [](PageSetup& p) {
         p.SetPaper(Paper::Letter);
         p.SetOrientation(Orientation::Landscape);
       },
       "792 x 612 pts (letter)"},
      {"half", [](PageSetup& p) { p.SetPaper(Paper::HalfLetter); }, "612 x 396 pts"},
      // PDF pages are whole points: 160 x 220 mm comes out 0.2 mm larger.
      {"sticker", [](PageSetup& p) { p.SetCustomSize(160, 220); }, "454 x 624 pts"},
  };
  for (const auto& c : cases) {
    Report report;
    c.set(report.page());
    report.AddBand(BandKind::Detail, "d", 10).Add<LabelItem>("x", QRectF(0, 0, 10, 5), "x");
    const QString path = dir.filePath(QString(c.name) + ".pdf");
    ASSERT_TRUE(WritePdf(report.Build(), path));
    EXPECT_EQ(PdfPageSize(path), c.size) << c.name;
  }
  EXPECT_FALSE(WritePdf(ThaiReport()->Build(), "/nonexistent-folder/x.pdf"));
}

TEST(ReportPrint, CopiesPrintOneAfterTheOtherOnTheModelsPaper) {
  QTemporaryDir dir;
  Report report;
  report.page().SetPaper(Paper::HalfLetter);
  report.copies = 3;
  RowsDataSource rows({"x"}, {{1}, {2}});
  report.SetDataSource(&rows);
  auto& band = report.AddBand(BandKind::Detail, "d", 100);  // one row a page
  band.Add<FieldItem>("x", QRectF(0, 0, 10, 5), "x");
  const PageModel model = report.Build();
  ASSERT_EQ(model.pages.size(), 2u);
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(dir.filePath("printed.pdf"));
  printer.setCopyCount(model.copies);
  ASSERT_TRUE(PrintModel(model, printer, "copies"));
  const QString info = RunTool("pdfinfo", {dir.filePath("printed.pdf")});
  EXPECT_TRUE(info.contains(QRegularExpression("Pages:\\s+6\\n"))) << info.toStdString();
  EXPECT_EQ(PdfPageSize(dir.filePath("printed.pdf")), "612 x 396 pts");
}

TEST(ReportRender, ShapesLandWhereTheModelPutsThem) {
  Report report;
  report.page().SetCustomSize(50, 50);
  report.page().SetMargins(0, 0, 0, 0);
  auto& band = report.AddBand(BandKind::Detail, "d", 50);
  auto& box = band.Add<ShapeItem>("box", QRectF(10, 10, 20, 20), ShapeItem::Kind::Rectangle);
  box.fill = Qt::black;
  const QImage image = RenderPageImage(report.Build(), 0, 254);  // 10 pixels per mm
  EXPECT_EQ(image.size(), QSize(500, 500));
  EXPECT_EQ(qGray(image.pixel(200, 200)), 0);  // inside the box
  EXPECT_EQ(qGray(image.pixel(50, 50)), 255);  // outside
  EXPECT_EQ(qGray(image.pixel(350, 350)), 255);
}

TEST(ReportRender, CustomPainterGetsDevicePixels) {
  Report report;
  report.page().SetCustomSize(50, 50);
  report.page().SetMargins(5, 0, 5, 0);
  auto& item = report.AddBand(BandKind::Detail, "d", 40).Add<PainterItem>("p", QRectF(1, 2, 10, 4));
  QRectF seen;
  item.capture = [&seen](const PrintContext&) {
    return CustomPainter([&seen](QPainter&, const QRectF& r, double) { seen = r; });
  };
  RenderPageImage(report.Build(), 0, 600);
  const double ppmm = 600 / 25.4;
  EXPECT_NEAR(seen.left(), 6 * ppmm, 1e-6);
  EXPECT_NEAR(seen.top(), 7 * ppmm, 1e-6);
  EXPECT_NEAR(seen.width(), 10 * ppmm, 1e-6);
}

// Owns its rows and records when it is freed.
class TrackedReport : public Report {
 public:
  TrackedReport(bool* freed, int rows) : freed_(freed) {
    data_ = std::make_unique<RowsDataSource>(QStringList{"x"},
                                             std::vector<QVariantList>(rows, QVariantList{1}));
    SetDataSource(data_.get());
  }
  ~TrackedReport() override { *freed_ = true; }

 private:
  bool* freed_;
  std::unique_ptr<RowsDataSource> data_;
};

std::unique_ptr<TrackedReport> PagedReport(bool* freed, int rows_per_page, int pages) {
  auto r = std::make_unique<TrackedReport>(freed, rows_per_page * pages);
  r->page().SetCustomSize(100, 10.0 * rows_per_page);
  r->page().SetMargins(0, 0, 0, 0);
  r->title = "paged";
  auto& detail = r->AddBand(BandKind::Detail, "d", 10);
  detail.Add<SystemDataItem>("n", QRectF(0, 0, 50, 10), SystemDataItem::Kind::DetailNumber);
  return r;
}

TEST(ReportPreviewWindow, PagesZoomsSavesAndFreesTheReportOnClose) {
  forms::ScopedScriptedUi ui;
  bool freed = false;
  int after_preview = 0;
  auto report = PagedReport(&freed, 3, 4);
  report->after_preview = [&after_preview](Report&) { ++after_preview; };
  QPointer<ReportPreview> preview = ShowPreview(std::move(report));
  ASSERT_TRUE(preview);
  EXPECT_EQ(preview->model().pages.size(), 4u);
  auto* label = preview->findChild<QLabel*>("pageLabel");
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text(), "หน้า 1 / 4");
  preview->NextPage();
  preview->NextPage();
  EXPECT_EQ(preview->current_page(), 2);
  preview->LastPage();
  preview->NextPage();  // stays on the last
  EXPECT_EQ(label->text(), "หน้า 4 / 4");
  preview->PriorPage();
  preview->FirstPage();
  EXPECT_EQ(preview->current_page(), 0);
  const double zoom = preview->zoom();
  preview->ZoomIn();
  EXPECT_GT(preview->zoom(), zoom);
  preview->ZoomOut();
  preview->ZoomOut();
  EXPECT_LT(preview->zoom(), zoom);

  QTemporaryDir dir;
  ui->AnswerFile(dir.filePath("saved.pdf"));
  preview->SavePdfClick();
  EXPECT_TRUE(RunTool("pdfinfo", {dir.filePath("saved.pdf")}).contains("Pages:           4"));
  ui->AnswerFile("");  // cancelled: nothing happens
  preview->SavePdfClick();
  ui->AnswerPrinter(false);  // print dialog cancelled
  preview->PrintClick();
  EXPECT_TRUE(ui->Messages().isEmpty());

  EXPECT_FALSE(freed);
  preview->close();
  EXPECT_EQ(after_preview, 1);
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(preview.isNull());
  EXPECT_TRUE(freed);
  EXPECT_TRUE(ui->AllAnswered());
}

// "บันทึก PDF" with a name typed without an extension saves the file under that name and
// ".pdf", as the dialog's filter says; a name with its own extension is kept as typed.
TEST(ReportPreviewWindow, SavePdfGivesANameWithoutExtensionItsPdf) {
  forms::ScopedScriptedUi ui;
  const struct {
    const char* typed;
    const char* saved;
  } cases[] = {{"receipt1", "receipt1.pdf"},
               {"ใบเสร็จ 0001", "ใบเสร็จ 0001.pdf"},
               {"receipt2.pdf", "receipt2.pdf"},
               {"receipt3.PDF", "receipt3.PDF"}};
  bool freed = false;
  QPointer<ReportPreview> preview = ShowPreview(PagedReport(&freed, 1, 1));
  ASSERT_TRUE(preview);
  QTemporaryDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    ui->AnswerFile(dir.filePath(QString::fromUtf8(c.typed)));
    preview->SavePdfClick();
    const QString saved = dir.filePath(QString::fromUtf8(c.saved));
    EXPECT_TRUE(RunTool("pdfinfo", {saved}).contains("Pages:           1"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).count(QFileInfo(saved).fileName()), 1);
  }
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 4);
  EXPECT_TRUE(ui->Messages().isEmpty());
  preview->close();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The file dialog asks about the name as typed, before ".pdf" is added: a file under the
// name with ".pdf" is asked about again, once (a name typed with ".pdf" is not asked
// twice), before it is replaced. "No" writes nothing and leaves the file byte for byte;
// "yes" replaces it with the report. A new name is saved without a question.
TEST(ReportPreviewWindow, SavePdfReplacesAFileOnlyWhenThePersonSaysSo) {
  const struct {
    const char* typed;
    bool exists;
    bool yes;
  } cases[] = {{"stock", true, false},
               {"stock", true, true},
               {"stock.pdf", true, false},
               {"stock.pdf", true, true},
               {"stock", false, false}};
  const QByteArray shop_file = "the shop's own file, not ours to lose\n";
  bool freed = false;
  QPointer<ReportPreview> preview = ShowPreview(PagedReport(&freed, 1, 2));
  ASSERT_TRUE(preview);
  for (const auto& c : cases) {
    SCOPED_TRACE(QString("%1, %2")
                     .arg(c.typed, !c.exists ? "new"
                                   : c.yes   ? "yes"
                                             : "no")
                     .toStdString());
    QTemporaryDir dir;
    const QString saved = dir.filePath("stock.pdf");
    if (c.exists) {
      QFile out(saved);
      ASSERT_TRUE(out.open(QIODevice::WriteOnly));
      out.write(shop_file);
    }
    forms::ScopedScriptedUi ui;
    ui->AnswerFile(dir.filePath(c.typed));
    if (c.exists) ui->AnswerConfirm(c.yes);
    preview->SavePdfClick();
    EXPECT_EQ(ui->Questions().size(), c.exists ? 1 : 0);
    if (c.exists) {
      EXPECT_TRUE(ui->Questions().value(0).contains("stock.pdf"));
      EXPECT_TRUE(ui->shown().back().default_no);
    }
    QFile in(saved);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    if (c.exists && !c.yes)
      EXPECT_EQ(in.readAll(), shop_file);
    else
      EXPECT_TRUE(RunTool("pdfinfo", {saved}).contains("Pages:           2"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"stock.pdf"});
    EXPECT_TRUE(ui->Messages().isEmpty());
    EXPECT_TRUE(ui->AllAnswered());
  }
  preview->close();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(ReportPreviewWindow, AFailedReportIsFreedAndItsErrorShown) {
  forms::ScopedScriptedUi ui;
  bool freed = false;
  auto report = PagedReport(&freed, 1, 1);
  report->before_print = [](Report&) { throw std::runtime_error("logo.bmp: file not found"); };
  EXPECT_EQ(ShowPreview(std::move(report)), nullptr);
  EXPECT_TRUE(freed);
  ASSERT_EQ(ui->Messages().size(), 1);
  EXPECT_TRUE(ui->Messages()[0].contains("logo.bmp: file not found"));

  freed = false;
  report = PagedReport(&freed, 1, 1);
  report->before_print = [](Report&) { throw std::runtime_error("locked"); };
  EXPECT_FALSE(PrintReport(std::move(report)));
  EXPECT_TRUE(freed);
}

TEST(ReportPreviewWindow, PrintJobFreesTheReportAfterwards) {
  forms::ScopedScriptedUi ui;
  bool freed = false;
  auto report = PagedReport(&freed, 1, 1);
  ui->AnswerPrinter(false);
  EXPECT_FALSE(PrintReport(std::move(report)));
  EXPECT_TRUE(freed);
}

}  // namespace
}  // namespace toolkit::report
