#include "app/barcode/barcode_export.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <algorithm>

#include "app/barcode/barcode_painter.h"
#include "toolkit/forms/scripted_dialogs.h"
#include "tests/app/barcode/barcode_reader.h"
#include "tests/app/barcode/paint_support.h"
#include "tests/app/barcode/zbar_reader.h"

namespace barcode {
namespace {

using toolkit::forms::ScopedScriptedUi;

class ExportTest : public ::testing::Test {
 protected:
  ExportTest() {
    ean.Width = 240;
    ean.Height = 100;
  }
  QString Path(const QString& name) const { return dir.filePath(name); }
  QByteArray Head(const QString& name) const {
    QFile f(Path(name));
    return f.open(QIODevice::ReadOnly) ? f.read(64) : QByteArray();
  }
  QTemporaryDir dir;
  TEan ean;
};

TEST_F(ExportTest, SaveToFileChoosesTheFormatByExtension) {
  ScopedScriptedUi ui;
  const struct {
    const char* file;
    const char* magic;  // empty: nothing written
  } cases[] = {
      {"a.bmp", "BM"},   {"b.Png", "\x89PNG"}, {"c.svg", "<?xml"},
      {"d.PDF", "%PDF"}, {"e.gif", ""},        {"f.txt", ""},
  };
  for (const auto& c : cases) {
    const bool written = SaveToFile(ean, Path(c.file));
    EXPECT_EQ(written, *c.magic != 0) << c.file;
    EXPECT_TRUE(Head(c.file).startsWith(c.magic)) << c.file;
    EXPECT_EQ(QFile::exists(Path(c.file)), *c.magic != 0) << c.file;
  }
  EXPECT_EQ(ui->Messages(), QStringList{"Sorry, not supported."});
  EXPECT_TRUE(QString(Head("c.svg")).contains("<svg") || QFile(Path("c.svg")).size() > 100);
}

TEST_F(ExportTest, BitmapsReadBack) {
  ean.SetTypBarCode(bcCode128);
  ean.SetBarCode("Bitmap 42");
  ean.Width = 2 * ean.MinWidth() + 2;
  for (const char* file : {"x.bmp", "x.png"}) {
    ASSERT_TRUE(SaveToBitmap(ean, Path(file)));
    const QImage image(Path(file));
    EXPECT_EQ(image.size(), QSize(ean.Width, 100));
    EXPECT_EQ(ReadBarcode(testing::ToGrey(image)).Text, "Bitmap 42") << file;
  }
}

TEST_F(ExportTest, AnEmptyNameAsksAndACancelWritesNothing) {
  ScopedScriptedUi ui;
  ui->AnswerFile("");
  EXPECT_FALSE(SaveToFile(ean, ""));
  ui->AnswerFile(Path("asked"));  // the default extension is added
  EXPECT_TRUE(SaveToBitmap(ean, ""));
  EXPECT_TRUE(Head("asked.bmp").startsWith("BM"));
  EXPECT_TRUE(ui->Messages().isEmpty());
  EXPECT_TRUE(ui->AllAnswered());
}

TEST_F(ExportTest, AVectorPictureOfNoNameGoesToTheClipboard) {
  ean.Width = 2 * 103 + 2;
  ASSERT_TRUE(SaveToMetafile(ean, ""));
  const QMimeData* mime = QApplication::clipboard()->mimeData();
  ASSERT_NE(mime, nullptr);
  ASSERT_TRUE(mime->hasFormat("image/png"));
  EXPECT_TRUE(mime->data("image/svg+xml").contains("<svg"));
  const QImage image = QImage::fromData(mime->data("image/png"), "PNG");
  EXPECT_EQ(ReadBarcode(testing::ToGrey(image)).Text, "9771210107001");
}

struct PdfCase {
  const char* name;
  TTypBarCode type;
  std::string text;
  std::string decoded;
};

// The report layer prints on 600-dpi PDF pages laid out in millimetres.
TEST_F(ExportTest, A600DpiPdfDecodesWithBothReaders) {
  const PdfCase cases[] = {
      {"EAN-13", bcEan13, "8850999220017", "8850999220017"},
      {"UPC-A", bcUPCA, "01234567890", "012345678905"},
      {"Code 128", bcCode128, "INV-2569/0042", "INV-2569/0042"},
      {"Code 39", bcCode39Standard, "SKU-0042", "SKU-0042"},
      {"ITF-14", bcITF, "0885099922001", "08850999220017"},
      {"PDF417", bcPDF417, "Korvane Quendara invoice 2569/0042", ""},
  };
  for (const PdfCase& c : cases) {
    const QString file = Path(QString::fromLatin1(c.name).remove(' ') + ".pdf");
    TEan label;
    label.SetTypBarCode(c.type);
    label.SetBarCode(c.text);
    {
      QPdfWriter pdf(file);
      pdf.setResolution(600);
      pdf.setPageSize(QPageSize(QPageSize::A6));
      QPainter painter(&pdf);
      // A label of 45 x 22 mm at 10 mm from the corner, in millimetres.
      const double mm = 600 / 25.4;
      painter.scale(mm, mm);
      PaintBarCode(painter, QRect(10, 10, 45, 22), label);
    }
    EXPECT_EQ(label.LastPaintError(), erOK) << c.name;
    const QImage page = testing::PdfPage(file, 600);
    ASSERT_FALSE(page.isNull()) << c.name;
    const auto grey = testing::ToGrey(page);
    const std::string expected = c.decoded.empty() ? c.text : c.decoded;
    EXPECT_EQ(ReadBarcode(grey).Text, expected) << c.name;
    if (c.type != bcPDF417) {
      const auto zb = testing::ZbarRead(grey);
      EXPECT_NE(std::find(zb.begin(), zb.end(), expected), zb.end()) << c.name;
    }
  }
}

TEST_F(ExportTest, APrinterShowsNoErrorPattern) {
  for (bool refused : {true, false}) {
    const QString file = Path(refused ? "refused.pdf" : "valid.pdf");
    TEan label;
    if (refused) label.SetBarCode("12AB");
    {
      QPrinter printer(QPrinter::HighResolution);
      printer.setOutputFormat(QPrinter::PdfFormat);
      printer.setOutputFileName(file);
      QPainter painter(&printer);
      PrintOnPrinter(label, painter, QRect(100, 100, 1200, 500));
    }
    const QImage page = testing::PdfPage(file, 150);
    ASSERT_FALSE(page.isNull());
    if (refused) {
      EXPECT_NE(label.LastPaintError(), erOK);
      EXPECT_EQ(testing::InkPixels(page), 0);
    } else {
      EXPECT_EQ(ReadBarcode(testing::ToGrey(page)).Text, "9771210107001");
    }
  }
}

TEST_F(ExportTest, PrintSeriesLaysLabelsOnAGridAndCountsUp) {
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(Path("series.pdf"));
  printer.setPageSize(QPageSize(QPageSize::A4));
  printer.setFullPage(true);  // the printable width is the paper's 210 mm
  std::vector<QRect> labels;
  std::vector<std::string> texts;
  ean.OnPaint = [&](TCustomEAN&, const TBarcodeRect& r, const std::string& text) {
    labels.emplace_back(QPoint(r.Left, r.Top), QPoint(r.Right - 1, r.Bottom - 1));
    texts.push_back(text);
  };
  TSeriesLayout layout{50, 30, 10, 10, 10, 10, 5, 5};
  ASSERT_TRUE(PrintSeries(ean, printer, true, 10, layout));
  ASSERT_EQ(labels.size(), 10u);
  // 10, 65, 120 mm fit; after the third x is 175 mm, beyond 210 - 10 - 50.
  const double px = printer.resolution() / 25.4;
  EXPECT_EQ(labels[0].left(), static_cast<int>(10 * px));
  EXPECT_EQ(labels[1].left(), static_cast<int>(65 * px));
  EXPECT_EQ(labels[2].left(), static_cast<int>(120 * px));
  EXPECT_EQ(labels[3].left(), labels[0].left());
  EXPECT_EQ(labels[3].top(), static_cast<int>(45 * px));
  EXPECT_EQ(texts[0], "9771210107001");
  EXPECT_EQ(texts[1], "9771210107018");
  EXPECT_EQ(ean.BarCode(), "9771210107001");  // the starting text again
  // The labels on paper carry the consecutive numbers.
  std::vector<std::string> read;
  const QImage page = testing::PdfPage(Path("series.pdf"), 300);
  for (const std::string& s : testing::ZbarRead(testing::ToGrey(page))) read.push_back(s);
  std::sort(read.begin(), read.end());
  EXPECT_EQ(read.size(), 10u);
  EXPECT_EQ(read.front(), "9771210107001");
}

TEST_F(ExportTest, PrintSeriesRefusesALayoutThatNeverMovesOn) {
  ScopedScriptedUi ui;
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(Path("never.pdf"));
  int painted = 0;
  ean.OnPaint = [&painted](TCustomEAN&, const TBarcodeRect&, const std::string&) { ++painted; };
  EXPECT_FALSE(PrintSeries(ean, printer, false, 5, {10, 10, 10, 10, 10, 10, -10, 5}));
  EXPECT_FALSE(PrintSeries(ean, printer, false, 5, {0, 10, 10, 10, 10, 10, 0, 5}));
  EXPECT_EQ(painted, 0);
  EXPECT_EQ(ui->Messages().size(), 2);
}

// Every picture the page links exists, for every picture format.
TEST_F(ExportTest, TheHtmlListLinksOnlyPicturesItWrote) {
  ScopedScriptedUi ui;
  for (int format : {0, 1, 3}) {
    const QString html = Path(QString("list%1/types.html").arg(format));
    ASSERT_TRUE(SaveTypeListHtml(ean, html, format)) << format;
    QFile f(html);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString page = QString::fromUtf8(f.readAll());
    const QRegularExpression src("src=\"([^\"]+)\"");
    QSet<QString> links;
    for (auto it = src.globalMatch(page); it.hasNext();) links.insert(it.next().captured(1));
    EXPECT_GE(links.size(), kBarcodeTypeCount) << format;
    for (const QString& link : links)
      EXPECT_TRUE(QFile::exists(QFileInfo(html).dir().filePath(link))) << link.toStdString();
    EXPECT_TRUE(page.contains("bcEan13_2")) << format;
    EXPECT_TRUE(page.contains("<TITLE>List of barcode types supported by EAN library.</TITLE>"));
  }
  // The PNG pictures of the JPEG choice are barcodes a reader takes.
  const QImage ean13(Path("list3/bcEan13_5.png"));
  EXPECT_EQ(ReadBarcode(testing::ToGrey(ean13), {true, false}).Text, "9771210107001 12345");
  EXPECT_TRUE(ui->Messages().isEmpty());
}

}  // namespace
}  // namespace barcode
