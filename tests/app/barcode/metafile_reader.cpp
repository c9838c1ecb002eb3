#include "tests/app/barcode/metafile_reader.h"

#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QProcess>
#include <QStringDecoder>
#include <QSvgRenderer>

namespace barcode::testing {

ReadBack ReadMetafile(const QString& file, int scale) {
  ReadBack out;
  const bool emf = QFileInfo(file).suffix().compare("emf", Qt::CaseInsensitive) == 0;
  const QString svg_file = file + ".svg";
  QFile::remove(svg_file);
  QProcess reader;
  if (emf)
    reader.start("emf2svg-conv", {"-i", file, "-o", svg_file});
  else  // libwmf will not run without its standard faces; the map gives it DejaVu's
    reader.start("wmf2svg", {"--wmf-gs-fontmap=" + QFileInfo("wmf-fontmap").absoluteFilePath(),
                             "-o", svg_file, file});
  if (!reader.waitForFinished(60000) || reader.exitStatus() != QProcess::NormalExit ||
      reader.exitCode() != 0) {
    out.Error = reader.errorString() + ": " + QString::fromLocal8Bit(reader.readAllStandardError());
    return out;
  }
  QFile svg(svg_file);
  if (!svg.open(QIODevice::ReadOnly)) {
    out.Error = "the reader wrote no SVG";
    return out;
  }
  out.Svg = svg.readAll();
  // Bytes of 8-bit text are no UTF-8; as Latin-1 the SVG parses, and the bars are the
  // same.
  QByteArray parsable = out.Svg;
  QStringDecoder utf8(QStringDecoder::Utf8);
  const QString as_utf8 = utf8.decode(out.Svg);
  if (utf8.hasError()) parsable = QString::fromLatin1(out.Svg).toUtf8();
  QSvgRenderer renderer(parsable);
  if (!renderer.isValid()) {
    out.Error = "the reader's SVG does not render";
    return out;
  }
  out.Size = renderer.defaultSize();
  constexpr int kMargin = 64;
  out.Image = QImage(out.Size * scale + QSize(2 * kMargin, 2 * kMargin), QImage::Format_RGB32);
  out.Image.fill(Qt::white);
  {
    QPainter painter(&out.Image);
    renderer.render(&painter,
                    QRectF(kMargin, kMargin, out.Size.width() * scale, out.Size.height() * scale));
  }
  out.Plain = QImage(out.Size, QImage::Format_RGB32);
  out.Plain.fill(Qt::white);
  QPainter painter(&out.Plain);
  renderer.render(&painter);
  return out;
}

}  // namespace barcode::testing
