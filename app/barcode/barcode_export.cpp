#include "app/barcode/barcode_export.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMimeData>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QSaveFile>
#include <QStringList>
#include <QSvgGenerator>
#include <cmath>
#include <memory>
#include <vector>

#include "app/barcode/barcode_painter.h"
#include "app/barcode/metafile_canvas.h"
#include "toolkit/forms/dialogs.h"

namespace barcode {

using toolkit::forms::Ui;

namespace {

QString Upper(const QString& file_name) { return "." + QFileInfo(file_name).suffix().toUpper(); }

// Paints the control on any device of its size, background first.
void PaintPicture(TCustomEAN& ean, QPaintDevice& device) {
  QPainter painter(&device);
  if (!ean.Transparent())
    painter.fillRect(0, 0, ean.Width, ean.Height, ToQColor(ean.BackgroundColor()));
  PaintBarCode(painter, QRect(0, 0, ean.Width, ean.Height), ean, false);
}

QByteArray SvgBytes(TCustomEAN& ean) {
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  QSvgGenerator svg;
  svg.setOutputDevice(&buffer);
  svg.setSize(QSize(ean.Width, ean.Height));
  svg.setViewBox(QRect(0, 0, ean.Width, ean.Height));
  svg.setTitle("Barcode");
  PaintPicture(ean, svg);
  return buffer.data();
}

QByteArray MetafileBytes(TCustomEAN& ean, MetafileKind kind) {
  MetafileCanvas metafile(kind, QSize(ean.Width, ean.Height));
  PaintPicture(ean, metafile);  // the painter ends here, completing the file
  return metafile.Bytes();
}

bool WriteFile(const QString& name, const QByteArray& bytes) {
  QSaveFile file(name);
  if (!file.open(QIODevice::WriteOnly)) return false;
  file.write(bytes);
  return file.commit();
}

bool HasSize(const TCustomEAN& ean) { return ean.Width > 0 && ean.Height > 0; }

}  // namespace

QImage RenderBarcodeImage(TCustomEAN& ean) {
  QImage image(std::max(1, ean.Width), std::max(1, ean.Height), QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  PaintPicture(ean, image);
  return image;
}

void PrintOnPrinter(TCustomEAN& ean, QPainter& printer_painter, const QRect& rect) {
  PaintBarCode(printer_painter, rect, ean, true);
}

QString AskSaveFileName(const QString& filter, const QString& default_extension) {
  return toolkit::forms::SaveFileNameWithExtension(QString(), filter, default_extension);
}

bool SaveToBitmap(TCustomEAN& ean, QString name) {
  if (name.isEmpty()) name = AskSaveFileName("Bitmap file (*.bmp);;PNG picture (*.png)", "bmp");
  if (name.isEmpty() || !HasSize(ean)) return false;
  const bool png = Upper(name) == ".PNG";
  QImage image = RenderBarcodeImage(ean);
  if (!png) {  // BMP keeps no transparency: the picture is flattened on white
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    QPainter(&flat).drawImage(0, 0, image);
    image = flat;
  }
  return image.save(name, png ? "PNG" : "BMP");
}

bool SaveToSvg(TCustomEAN& ean, QString name) {
  if (name.isEmpty()) name = AskSaveFileName("SVG picture (*.svg)", "svg");
  if (name.isEmpty() || !HasSize(ean)) return false;
  return WriteFile(name, SvgBytes(ean));
}

bool SaveToPdf(TCustomEAN& ean, QString name) {
  if (name.isEmpty()) name = AskSaveFileName("PDF document (*.pdf)", "pdf");
  if (name.isEmpty() || !HasSize(ean)) return false;
  {
    QPdfWriter pdf(name);
    constexpr int kDpi = 96;  // one picture pixel is one screen pixel
    pdf.setResolution(kDpi);
    pdf.setPageSize(QPageSize(QSizeF(ean.Width * 72.0 / kDpi, ean.Height * 72.0 / kDpi),
                              QPageSize::Point, QString(), QPageSize::ExactMatch));
    pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
    PaintPicture(ean, pdf);
  }
  return QFileInfo(name).size() > 0;
}

bool SaveToMetafile(TCustomEAN& ean, const QString& name) {
  if (!HasSize(ean)) return false;
  const MetafileKind kind = Upper(name) == ".EMF" ? MetafileKind::Emf : MetafileKind::Wmf;
  const QByteArray metafile = MetafileBytes(ean, kind);
  if (!name.isEmpty()) return WriteFile(name, metafile);
  // Beside the metafile, the forms other Linux programs paste: a bitmap and SVG.
  auto mime = std::make_unique<QMimeData>();
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  const QImage image = RenderBarcodeImage(ean);
  image.save(&buffer, "PNG");
  mime->setData("image/wmf", metafile);
  mime->setData("image/x-wmf", metafile);  // the older name some programs still ask for
  mime->setData("image/png", png);
  mime->setData("image/svg+xml", SvgBytes(ean));
  mime->setImageData(image);
  QApplication::clipboard()->setMimeData(mime.release());  // the clipboard owns it
  return true;
}

bool SaveToWmf(TCustomEAN& ean, QString name) {
  if (name.isEmpty()) name = AskSaveFileName("Windows metafile (*.wmf)", "wmf");
  return !name.isEmpty() && SaveToMetafile(ean, name);
}

bool SaveToEmf(TCustomEAN& ean, QString name) {
  if (name.isEmpty()) name = AskSaveFileName("Enhanced metafile (*.emf)", "emf");
  return !name.isEmpty() && SaveToMetafile(ean, name);
}

bool SaveToGif(TCustomEAN&, const QString&) {
  Ui().Message("Sorry, not supported.");
  return false;
}

bool SaveToFile(TCustomEAN& ean, QString name) {
  if (name.isEmpty())
    name = AskSaveFileName(
        "Bitmap file (*.bmp);;Windows metafile (*.wmf);;Enhanced metafile (*.emf);;GIF file "
        "(*.gif);;PNG picture (*.png);;SVG picture (*.svg);;PDF document (*.pdf)",
        "bmp");
  if (name.isEmpty()) return false;
  const QString ext = Upper(name);
  if (ext == ".BMP" || ext == ".PNG") return SaveToBitmap(ean, name);
  if (ext == ".WMF" || ext == ".EMF") return SaveToMetafile(ean, name);
  if (ext == ".SVG") return SaveToSvg(ean, name);
  if (ext == ".PDF") return SaveToPdf(ean, name);
  if (ext == ".GIF") return SaveToGif(ean, name);
  return false;
}

QString SeriesLayoutError(const TSeriesLayout& l) {
  for (double v : {l.Width, l.Height, l.Left, l.Top, l.Right, l.Bottom, l.SpaceX, l.SpaceY})
    if (!std::isfinite(v)) return "Label sizes must be numbers.";
  if (l.Width <= 0 || l.Height <= 0) return "Label width and height must be above 0.";
  // Each step must move on, or laying out a page never ends.
  if (l.Width + l.SpaceX <= 0) return "Label width plus horizontal space must be above 0.";
  if (l.Height + l.SpaceY <= 0) return "Label height plus vertical space must be above 0.";
  return {};
}

bool PrintSeries(TCustomEAN& ean, QPrinter& printer, bool auto_increment, int count,
                 const TSeriesLayout& l) {
  if (const QString error = SeriesLayoutError(l); !error.isEmpty()) {
    Ui().Message(error, toolkit::forms::MessageKind::Error);
    return false;
  }
  // The text, the cursor and the job are put back whatever happens while printing.
  struct Restore {
    TCustomEAN& ean;
    bool text;
    std::string saved;
    ~Restore() {
      if (text) ean.SetBarCode(saved);
      QApplication::restoreOverrideCursor();
    }
  } restore{ean, auto_increment, ean.BarCode()};
  QApplication::setOverrideCursor(Qt::WaitCursor);
  printer.setDocName("Barcode library - printing barcodes ...");
  QPainter painter;
  if (!painter.begin(&printer)) return false;
  // The painter's origin is the printable area's corner; labels are placed on the paper.
  const double dpi_x = printer.resolution(), dpi_y = printer.resolution();
  const QRectF printable = printer.pageLayout().paintRect(QPageLayout::Millimeter);
  const QRect printable_px = printer.pageLayout().paintRectPixels(printer.resolution());
  const int offset_x = printable_px.left(), offset_y = printable_px.top();
  double x = l.Left, y = l.Top;
  for (int i = 0; i < count; ++i) {
    const int left = static_cast<int>(x * dpi_x / 25.4) - offset_x;
    const int top = static_cast<int>(y * dpi_y / 25.4) - offset_y;
    const int right = static_cast<int>((x + l.Width) * dpi_x / 25.4) - offset_x;
    const int bottom = static_cast<int>((y + l.Height) * dpi_y / 25.4) - offset_y;
    PrintOnPrinter(ean, painter, QRect(left, top, right - left, bottom - top));
    if (auto_increment) ean.IncrementBarCode();
    x += l.Width + l.SpaceX;
    if (printable.width() - l.Right - l.Width < x) {
      x = l.Left;
      y += l.Height + l.SpaceY;
    }
    if (printable.height() - l.Bottom - l.Height < y) {
      y = l.Top;
      if (i + 1 < count) printer.newPage();
    }
  }
  return painter.end();
}

namespace {

struct AddOnSample {
  const char* Text;     // added to the example text
  const char* FileTag;  // added to the picture's file name
};

// The add-ons a symbology's pictures show: a 2-digit and a 5-digit one for the EAN and
// UPC family; UPC shipping codes take a 6-digit add-on only (its encoder refuses the
// others, which left two error patterns on the page).
std::vector<AddOnSample> AddOnSamples(TTypBarCode type) {
  if (type == bcUPCShipping) return {{" 123456", "_6"}};
  return {{" 12", "_2"}, {" 12345", "_5"}};
}

}  // namespace

namespace {

// A picture the list links, written once the page is laid out.
struct ListPicture {
  QString file;  // in the HTML file's folder
  TTypBarCode type;
  std::string text;
  int width;
};

struct TypeList {
  QStringList lines;
  std::vector<ListPicture> pictures;
};

// The page and the pictures it links, laid out before anything is written so that the
// files the list would replace are known first.
TypeList LayOutTypeList(int picture_format) {
  // JPEG and GIF pages used to link pictures that were never written; they get PNG.
  static const char* const kExtensions[] = {".Bmp", ".Wmf", ".Emf", ".png", ".png"};
  const QString ext = kExtensions[std::clamp(picture_format, 0, 4)];
  auto sample = std::make_unique<TEan>();
  const auto e = [](const std::string& s) {
    return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size())).toHtmlEscaped();
  };

  QStringList names;
  for (TTypBarCode t : AllBarcodeTypes()) names << QString::fromStdString(BarcodeInfo(t).Name);
  QString keywords = "barcode,bar code,EAN,UPC,ISBN,PDF417,labels," + names.join(",");
  keywords.replace('(', ',').replace(')', ',');
  const QString title = "List of barcode types supported by EAN library.";
  TypeList list;
  QStringList& lines = list.lines;
  lines = QStringList{"<HTML>",
                      "<HEAD>",
                      "<META NAME=DESCRIPTION CONTENT=\"" + title + "\">",
                      "<META NAME=KEYWORDS CONTENT=\"" + keywords.toHtmlEscaped() + "\">",
                      "<TITLE>" + title + "</TITLE>",
                      "</HEAD>",
                      "<BODY><H2 align=center>" + title + "</H2><HR><BR>"};
  const auto row = [&](const char* name, const QString& value) {
    lines << QString("<TR><TD><B>%1</B></TD><TD colspan=2>%2</TD></TR>").arg(name, value);
  };
  for (TTypBarCode t : AllBarcodeTypes()) {
    const TBarCodeInfo& info = BarcodeInfo(t);
    sample->SetTypBarCode(t);
    sample->Height = 70;
    sample->Width = sample->MinWidth();
    lines << "<BR><BR><BR><BR>"
          << "<TABLE cols=3 rules=NONE border=0 width=\"100%\">"
          << "<TR><TD colspan=3 color=yellow><H3>" + e(info.Name) + "</H3></TD></TR>";
    if (!info.Description.empty()) row("Description", e(info.Description));
    const std::vector<AddOnSample> add_ons = AddOnSamples(t);
    if (info.Supplement) row("Supplement", t == bcUPCShipping ? "6 digits" : "2 or 5 digits");
    row("Charset", e(sample->SetOfCharsDisplay()));
    if (info.Family && *info.Family != bcEan8)
      row("Barcode family", e(BarcodeInfo(*info.Family).Name));
    if (!info.Country.empty()) row("Country", e(info.Country));
    if (info.Year != 0) row("Year", QString::number(info.Year));
    const QString base = QString::fromStdString(TypBarCodeName(t));
    const auto picture = [&](const QString& file) {
      list.pictures.push_back({file, t, sample->BarCode(), sample->Width});
      return QString("<IMG src=\"%1\" width=%2 height=%3")
          .arg(file)
          .arg(sample->Width)
          .arg(sample->Height);
    };
    if (sample->BarCode().empty()) {
      // No example text (MSI): no picture, and so no link to one.
    } else if (info.Supplement) {
      const std::string plain = sample->BarCode();
      lines << "<TR>";
      lines << "<TD align=center>" + picture(base + ext) + "></TD>";
      for (const AddOnSample& add_on : add_ons) {
        sample->SetBarCode(plain + add_on.Text);
        // Each picture at its own minimum width: the add-on widens the symbol.
        sample->Width = sample->MinWidth();
        lines << "<TD align=center>" + picture(base + add_on.FileTag + ext) + "></TD>";
      }
      lines << "</TR>";
    } else {
      lines << "<TR><TD colspan=3 align=center><BR>" + picture(base + ext) + " alt=\"" +
                   e(info.Description) + "\" border=0></TD></TR>";
    }
    lines << "</TABLE>";
  }
  lines << "<HR>"
        << "<P align=center>Korvane Quendara 2.0</P>"
        << "</BODY></HTML>";
  return list;
}

}  // namespace

QStringList TypeListHtmlFiles(const QString& html_file, int picture_format) {
  const QDir folder = QFileInfo(html_file).absoluteDir();
  QStringList files{html_file};
  for (const ListPicture& p : LayOutTypeList(picture_format).pictures)
    files << folder.filePath(p.file);
  return files;
}

// The list is the same whatever the control shows; it paints a sample control of its own.
bool SaveTypeListHtml(TCustomEAN&, const QString& html_file, int picture_format) {
  const TypeList list = LayOutTypeList(picture_format);
  const QDir folder = QFileInfo(html_file).absoluteDir();
  if (!QDir().mkpath(folder.absolutePath())) return false;
  auto sample = std::make_unique<TEan>();
  bool written = true;
  for (const ListPicture& p : list.pictures) {
    sample->SetTypBarCode(p.type);
    sample->SetBarCode(p.text);
    sample->Height = 70;
    sample->Width = p.width;
    written = SaveToFile(*sample, folder.filePath(p.file)) && written;
  }
  return WriteFile(html_file, list.lines.join("\n").append('\n').toUtf8()) && written;
}

}  // namespace barcode
