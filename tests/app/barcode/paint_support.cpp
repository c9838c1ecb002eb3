/*
 * Makes and measures the pictures the barcode tests look at: direct renders, grey copies for the
 * readers, pixel counts and PDF pages rasterised by pdftoppm.
 */
#include "tests/app/barcode/paint_support.h"

#include <QFile>
#include <QPainter>
#include <QProcess>

#include "app/barcode/barcode_painter.h"

namespace barcode::testing {

QImage Render(TCustomEAN& ean, QSize size, QRect rect) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  PaintBarCode(painter, rect, ean);
  return image;
}

GreyBitmap ToGrey(const QImage& image) {
  const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
  GreyBitmap b;
  b.Width = grey.width();
  b.Height = grey.height();
  b.Pixels.resize(static_cast<size_t>(b.Width) * b.Height);
  // Copied row by row because QImage pads its scan lines to 4 bytes, while GreyBitmap has no gaps.
  for (int y = 0; y < b.Height; ++y)
    std::copy_n(grey.constScanLine(y), b.Width, b.Pixels.begin() + static_cast<long>(y) * b.Width);
  return b;
}

QImage Band(const QImage& image, int y, int height) {
  // The 20 white pixels on each side stand in for the quiet zone that the cut removed.
  QImage band(image.width() + 40, height + 40, QImage::Format_RGB32);
  band.fill(Qt::white);
  QPainter(&band).drawImage(20, 20, image.copy(0, y, image.width(), height));
  return band;
}

int RedPixels(const QImage& image) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      // The limits take strong red only, so pale, blended edge pixels do not count.
      if (c.red() > 200 && c.green() < 80 && c.blue() < 80) ++n;
    }
  return n;
}

int InkPixels(const QImage& image) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixelColor(x, y) != QColor(Qt::white)) ++n;
  return n;
}

// Returns a null image when pdftoppm produces no file; otherwise the picture is in memory before
// its PNG is removed.
QImage PdfPage(const QString& pdf, int dpi, int page) {
  const QString prefix = pdf + ".page" + QString::number(page);
  QProcess::execute("pdftoppm",
                    {"-r", QString::number(dpi), "-gray", "-png", "-f", QString::number(page), "-l",
                     QString::number(page), "-singlefile", pdf, prefix});
  QImage image(prefix + ".png");
  QFile::remove(prefix + ".png");
  return image;
}

}  // namespace barcode::testing
