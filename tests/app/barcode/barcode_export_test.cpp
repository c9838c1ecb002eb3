#include "app/barcode/barcode_export.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <algorithm>
#include <iterator>
#include <map>

#include "app/barcode/barcode_painter.h"
#include "tests/app/barcode/barcode_reader.h"
#include "tests/app/barcode/metafile_reader.h"
#include "tests/app/barcode/paint_support.h"
#include "tests/app/barcode/zbar_reader.h"
#include "toolkit/forms/scripted_dialogs.h"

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

// The format a file's first bytes show; empty for none of ours.
QString FormatOf(const QByteArray& head) {
  if (head.startsWith("BM")) return "BMP";
  if (head.startsWith("\x89PNG")) return "PNG";
  if (head.startsWith("<?xml") && head.contains("<svg")) return "SVG";
  if (head.startsWith("%PDF")) return "PDF";
  if (head.startsWith("\xd7\xcd\xc6\x9a")) return "WMF";  // the placeable header's key
  if (head.startsWith(QByteArray("\x01\0\0\0", 4)) && head.mid(40, 4) == " EMF") return "EMF";
  return {};
}

TEST_F(ExportTest, SaveToFileChoosesTheFormatByExtension) {
  ScopedScriptedUi ui;
  const struct {
    const char* file;
    const char* format;  // empty: nothing written
  } cases[] = {
      {"a.bmp", "BMP"}, {"b.Png", "PNG"}, {"c.svg", "SVG"}, {"d.PDF", "PDF"}, {"g.wmf", "WMF"},
      {"h.EMF", "EMF"}, {"i.Wmf", "WMF"}, {"j.emf", "EMF"}, {"e.gif", ""},    {"f.txt", ""},
  };
  for (const auto& c : cases) {
    const bool written = SaveToFile(ean, Path(c.file));
    EXPECT_EQ(written, *c.format != 0) << c.file;
    EXPECT_EQ(FormatOf(Head(c.file)), c.format) << c.file;
    EXPECT_EQ(QFile::exists(Path(c.file)), *c.format != 0) << c.file;
  }
  EXPECT_EQ(ui->Messages(), QStringList{"Sorry, not supported."});
}

// SaveToMetafile itself goes by the extension alone: an enhanced metafile for ".emf",
// a Windows metafile for any other name.
TEST_F(ExportTest, SaveToMetafileWritesAWindowsMetafileUnlessTheNameSaysEmf) {
  for (const char* file : {"m.EMF", "m.wmf", "m.pic"}) {
    ASSERT_TRUE(SaveToMetafile(ean, Path(file))) << file;
    EXPECT_EQ(FormatOf(Head(file)), QString(file) == "m.EMF" ? "EMF" : "WMF") << file;
  }
}

// Records the filter of every save dialog.
class FilterRecordingUi : public toolkit::forms::ScriptedUiServices {
 public:
  QString SaveFileName(const QString& caption, const QString& dir, const QString& filter) override {
    filters << filter;
    return ScriptedUiServices::SaveFileName(caption, dir, filter);
  }
  QStringList filters;
};

// The save dialogs offer the control's own formats first, each with its extension
// added to a name typed without one; a cancelled dialog writes nothing.
TEST_F(ExportTest, SaveDialogsOfferBitmapAndMetafilesFirst) {
  FilterRecordingUi ui;
  toolkit::forms::UiServices* previous = toolkit::forms::SetUi(&ui);
  ui.AnswerFile("");
  EXPECT_FALSE(SaveToFile(ean, ""));
  ui.AnswerFile(Path("asked"));
  EXPECT_TRUE(SaveToWmf(ean, ""));
  ui.AnswerFile(Path("asked"));
  EXPECT_TRUE(SaveToEmf(ean, ""));
  ui.AnswerFile("");
  EXPECT_FALSE(SaveToEmf(ean, ""));
  toolkit::forms::SetUi(previous);
  ASSERT_EQ(ui.filters.size(), 4);
  EXPECT_TRUE(ui.filters[0].startsWith(
      "Bitmap file (*.bmp);;Windows metafile (*.wmf);;Enhanced metafile (*.emf);;GIF file "
      "(*.gif)"))
      << ui.filters[0].toStdString();
  EXPECT_EQ(ui.filters[1], "Windows metafile (*.wmf)");
  EXPECT_EQ(ui.filters[2], "Enhanced metafile (*.emf)");
  EXPECT_EQ(FormatOf(Head("asked.wmf")), "WMF");
  EXPECT_EQ(FormatOf(Head("asked.emf")), "EMF");
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);
  EXPECT_TRUE(ui.AllAnswered());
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

// The save dialog asks about the name as typed; the default extension comes after it, so a
// file under the name with the extension is asked about again before it is replaced: "no"
// writes nothing and leaves the file byte for byte, "yes" replaces it with the picture. A
// new name is saved without a question.
TEST_F(ExportTest, AFileUnderTheAddedExtensionIsReplacedOnlyWhenThePersonSaysSo) {
  const struct {
    const char* extension;
    bool (*save)(TCustomEAN&, QString);
    QImage (*read)(const QString& file);
  } formats[] = {
      {"pdf", SaveToPdf, [](const QString& file) { return testing::PdfPage(file, 96); }},
      {"bmp", SaveToBitmap, [](const QString& file) { return QImage(file); }},
  };
  const QByteArray shop_file = "the shop's own file, not ours to lose\n";
  for (const auto& f : formats) {
    const QString existing = Path(QString("stock.") + f.extension);
    for (const bool yes : {false, true}) {
      SCOPED_TRACE(std::string(f.extension) + (yes ? ", yes" : ", no"));
      QFile out(existing);
      ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
      out.write(shop_file);
      out.close();
      ScopedScriptedUi ui;
      ui->AnswerFile(Path("stock"));
      ui->AnswerConfirm(yes);
      EXPECT_EQ(f.save(ean, ""), yes);
      EXPECT_EQ(ui->Questions().size(), 1);
      EXPECT_TRUE(ui->Questions().value(0).contains(QFileInfo(existing).fileName()));
      EXPECT_TRUE(ui->shown().back().default_no);
      QFile in(existing);
      ASSERT_TRUE(in.open(QIODevice::ReadOnly));
      if (yes)
        EXPECT_EQ(ReadBarcode(testing::ToGrey(f.read(existing))).Text, "9771210107001");
      else
        EXPECT_EQ(in.readAll(), shop_file);
      EXPECT_TRUE(ui->AllAnswered());
    }
    SCOPED_TRACE(std::string(f.extension) + ", a new name");
    ScopedScriptedUi ui;
    ui->AnswerFile(Path("new"));
    EXPECT_TRUE(f.save(ean, ""));
    EXPECT_TRUE(ui->Questions().isEmpty());
    EXPECT_EQ(ReadBarcode(testing::ToGrey(f.read(Path(QString("new.") + f.extension)))).Text,
              "9771210107001");
  }
}

// With no name the Windows metafile goes on the clipboard, with a bitmap and SVG
// beside it for programs that paste no metafile.
TEST_F(ExportTest, AMetafileOfNoNameGoesToTheClipboard) {
  ean.Width = 2 * static_cast<int>(ean.MakeModules(ean.BarCode()).Modules.size());
  ASSERT_TRUE(SaveToMetafile(ean, ""));
  const QMimeData* mime = QApplication::clipboard()->mimeData();
  ASSERT_NE(mime, nullptr);
  const QByteArray wmf = mime->data("image/wmf");
  EXPECT_EQ(FormatOf(wmf), "WMF");
  EXPECT_EQ(mime->data("image/x-wmf"), wmf);
  EXPECT_TRUE(mime->data("image/svg+xml").contains("<svg"));
  ASSERT_TRUE(mime->hasFormat("image/png"));
  const QImage image = QImage::fromData(mime->data("image/png"), "PNG");
  EXPECT_EQ(ReadBarcode(testing::ToGrey(image)).Text, "9771210107001");
  // The metafile pasted is the barcode too.
  QFile pasted(Path("pasted.wmf"));
  ASSERT_TRUE(pasted.open(QIODevice::WriteOnly));
  pasted.write(wmf);
  pasted.close();
  const testing::ReadBack back = testing::ReadMetafile(Path("pasted.wmf"));
  ASSERT_TRUE(back.Error.isEmpty()) << back.Error.toStdString();
  EXPECT_EQ(ReadBarcode(testing::ToGrey(back.Image)).Text, "9771210107001");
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
  for (int format : {0, 1, 2, 3}) {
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
  // The PNG pictures of the JPEG choice and the metafiles of formats 1 and 2 are
  // barcodes a reader takes.
  const QImage ean13(Path("list3/bcEan13_5.png"));
  EXPECT_EQ(ReadBarcode(testing::ToGrey(ean13), {true, false}).Text, "9771210107001 12345");
  for (const char* picture : {"list1/bcEan13_5.Wmf", "list2/bcEan13_5.Emf"}) {
    EXPECT_EQ(FormatOf(Head(picture)), QString(picture).endsWith("Wmf") ? "WMF" : "EMF");
    const testing::ReadBack back = testing::ReadMetafile(Path(picture), 4);
    ASSERT_TRUE(back.Error.isEmpty()) << picture << ": " << back.Error.toStdString();
    EXPECT_EQ(ReadBarcode(testing::ToGrey(back.Image), {true, false}).Text, "9771210107001 12345")
        << picture;
  }
  EXPECT_TRUE(QFile::exists(Path("list0/bcCode39Standard.Bmp")));
  EXPECT_TRUE(ui->Messages().isEmpty());
}

// What the readers give back from each picture of the HTML list; zbar is asked where
// it reads modules of one pixel (it misses UPC-E1 and some symbols that narrow).
struct ListPicture {
  const char* file;
  const char* format;  // zxing's
  std::string text;    // zxing's, an add-on after a blank
  std::string zbar;    // empty: zbar is not asked
};

const ListPicture kReadablePictures[] = {
    {"bcEan8", "EAN-8", "12345670", "12345670"},
    {"bcEan8_2", "EAN-8", "12345670 12", "1234567012"},
    {"bcEan8_5", "EAN-8", "12345670 12345", ""},
    {"bcEan13", "EAN-13", "9771210107001", "9771210107001"},
    {"bcEan13_2", "EAN-13", "9771210107001 12", "977121010700112"},
    {"bcEan13_5", "EAN-13", "9771210107001 12345", ""},
    {"bcCodabar", "Codabar", "0123+-$/:68+", "A0123+-$/:68+A"},
    {"bcCode39Standard", "Code39", "PRICE", "PRICE"},
    {"bcCode39Full", "Code39", "PRICE", "PRICE"},
    {"bcCode93Standard", "Code93", "PRICE", "PRICE"},
    {"bcCode93Full", "Code93", "PRICE", "PRICE"},
    {"bcCode128", "Code128", "PRICE", ""},
    {"bc25Interleaved", "ITF", "123456", "123456"},
    {"bcITF", "ITF", "09771210107001", "09771210107001"},
    {"bcISBN", "EAN-13", "9780306406157", "9780306406157"},
    {"bcISBN_2", "EAN-13", "9780306406157 12", "978030640615712"},
    {"bcISBN_5", "EAN-13", "9780306406157 12345", ""},
    {"bcISSN", "EAN-13", "9771210107001", "9771210107001"},
    {"bcISSN_2", "EAN-13", "9771210107001 12", "977121010700112"},
    {"bcISSN_5", "EAN-13", "9771210107001 12345", ""},
    {"bcISMN", "EAN-13", "9790230671187", "9790230671187"},
    {"bcISMN_2", "EAN-13", "9790230671187 12", "979023067118712"},
    {"bcISMN_5", "EAN-13", "9790230671187 12345", ""},
    {"bcUPCA", "UPC-A", "012345678905", "012345678905"},
    {"bcUPCA_2", "UPC-A", "012345678905 12", "01234567890512"},
    {"bcUPCA_5", "UPC-A", "012345678905 12345", ""},
    {"bcUPCE0", "UPC-E", "01234565", "01234565"},
    {"bcUPCE0_2", "UPC-E", "01234565 12", "0123456512"},
    {"bcUPCE0_5", "UPC-E", "01234565 12345", ""},
    {"bcUPCE1", "UPC-E", "11234562", ""},
    {"bcUPCE1_2", "UPC-E", "11234562 12", ""},
    {"bcUPCE1_5", "UPC-E", "11234562 12345", ""},
    // The 6-digit add-on is an Interleaved 2 of 5 symbol of its own beside the main one.
    {"bcUPCShipping", "ITF", "12345678901231", "12345678901231"},
    {"bcUPCShipping_6", "ITF", "12345678901231", "12345678901231"},
    {"bcJAN8", "EAN-8", "49123456", "49123456"},
    {"bcJAN8_2", "EAN-8", "49123456 12", "4912345612"},
    {"bcJAN8_5", "EAN-8", "49123456 12345", ""},
    {"bcJAN13", "EAN-13", "4912345678904", "4912345678904"},
    {"bcJAN13_2", "EAN-13", "4912345678904 12", "491234567890412"},
    {"bcJAN13_5", "EAN-13", "4912345678904 12345", ""},
    {"bcOPC", "ITF", "1234567897", "1234567897"},
    {"bcEan128", "Code128", "EAN 128", "EAN 128"},
    {"bcPZN", "Code39", "-1234562", "-1234562"},
    {"bcPDF417", "PDF417", "Korvane Quendara: PDF417 label 2.0", ""},
};

// Symbologies no reader installed here knows (the 2 of 5 variants other than
// Interleaved, Code 11, POSTNET), and AbcCodabar, whose example "ABCCBA" holds start
// and stop letters inside that end a reader's symbol early. MSI/Plessey has no example
// and so no picture.
const TTypBarCode kUnreadableTypes[] = {bc25Datalogic, bc25Matrix, bc25Industrial, bc25IATA,
                                        bc25Invert,    bc25Coop,   bcCode11,       bcPostNet,
                                        bcABCCodabar};

// A picture on the page's white, as a scanner held to the screen sees it.
QImage OnWhite(const QImage& picture) {
  QImage page(picture.size() + QSize(40, 40), QImage::Format_RGB32);
  page.fill(Qt::white);
  QPainter(&page).drawImage(20, 20, picture);
  return page;
}

// Dark and light columns of a row, from the first dark column to the last.
std::string DarkCore(const std::string& row) {
  const auto first = row.find('1'), last = row.rfind('1');
  return first == std::string::npos ? std::string() : row.substr(first, last - first + 1);
}

// Every picture of the list at its own minimum width is its symbol: the readers take
// every one they know, and the others show their modules evenly, never the red hatch.
TEST_F(ExportTest, EveryPictureOfTheHtmlListIsItsSymbol) {
  ScopedScriptedUi ui;
  const QString html = Path("list/types.html");
  ASSERT_TRUE(SaveTypeListHtml(ean, html, 3));
  QFile f(html);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QString page = QString::fromUtf8(f.readAll());
  const QRegularExpression img("src=\"([^\"]+)\\.png\" width=(\\d+) height=(\\d+)");
  std::map<std::string, QImage> pictures;
  for (auto it = img.globalMatch(page); it.hasNext();) {
    const auto m = it.next();
    const QImage picture(Path("list/" + m.captured(1) + ".png"));
    EXPECT_EQ(picture.size(), QSize(m.captured(2).toInt(), m.captured(3).toInt()))
        << m.captured(1).toStdString();
    EXPECT_EQ(testing::RedPixels(picture), 0) << m.captured(1).toStdString();
    pictures[m.captured(1).toStdString()] = picture;
  }
  EXPECT_EQ(pictures.size(), std::size(kReadablePictures) + std::size(kUnreadableTypes));

  for (const ListPicture& p : kReadablePictures) {
    SCOPED_TRACE(p.file);
    ASSERT_TRUE(pictures.count(p.file));
    const auto grey = testing::ToGrey(OnWhite(pictures[p.file]));
    const bool add_on = std::string(p.text).find(' ') != std::string::npos;
    const testing::Decoded read = ReadBarcode(grey, {add_on, false});
    EXPECT_EQ(read.Format, p.format);
    EXPECT_EQ(read.Text, p.text);
    if (!p.zbar.empty()) {
      const auto zb = testing::ZbarRead(grey);
      EXPECT_NE(std::find(zb.begin(), zb.end(), p.zbar), zb.end());
    }
  }
  for (TTypBarCode t : kUnreadableTypes) {
    SCOPED_TRACE(TypBarCodeName(t));
    ASSERT_TRUE(pictures.count(TypBarCodeName(t)));
    const QImage& picture = pictures[TypBarCodeName(t)];
    TEan sample;
    sample.SetTypBarCode(t);
    std::string modules;
    for (char c : sample.MakeModules(sample.BarCode()).Modules)
      modules += c == '1' || c == '2' || c == 'M' ? '1' : '0';
    // A row through the bars above the digits (POSTNET's half bars fill its lower half).
    std::string row;
    const int y = picture.height() * 3 / 5;
    for (int x = 0; x < picture.width(); ++x) row += qGray(picture.pixel(x, y)) < 128 ? '1' : '0';
    const std::string core = DarkCore(modules), drawn = DarkCore(row);
    ASSERT_FALSE(core.empty());
    ASSERT_EQ(drawn.size() % core.size(), 0u) << drawn;
    std::string expected;
    for (char c : core) expected.append(drawn.size() / core.size(), c);
    EXPECT_EQ(drawn, expected);
  }
  if (HasFailure()) dir.setAutoRemove(false);
}

}  // namespace
}  // namespace barcode
