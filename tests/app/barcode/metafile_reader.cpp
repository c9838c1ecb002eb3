/*
 * Reads metafiles back in two independent ways. ReadMetafile runs an external converter chosen by
 * file suffix and paints the SVG it writes twice, once enlarged with a margin and once at one
 * pixel a unit. WalkMetafile goes through the raw bytes itself: it tells the format from the
 * leading bytes and passes them to WalkEmf or WalkWmf, which step along by the size stored in each
 * record. Both report trouble in Error and leave the fields they had already filled.
 */
#include "tests/app/barcode/metafile_reader.h"

#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QProcess>
#include <QStringDecoder>
#include <QSvgRenderer>
#include <algorithm>
#include <cstdint>

namespace barcode::testing {

ReadBack ReadMetafile(const QString& file, int scale) {
  ReadBack out;
  const bool emf = QFileInfo(file).suffix().compare("emf", Qt::CaseInsensitive) == 0;
  const QString svg_file = file + ".svg";
  // Without this, a converter that exits with 0 but writes nothing would have an earlier run's SVG
  // taken for its output.
  QFile::remove(svg_file);
  QProcess reader;
  if (emf)
    reader.start("emf2svg-conv", {"-i", file, "-o", svg_file});
  else  // libwmf will not run without its standard faces; the map gives it DejaVu's
    reader.start("wmf2svg", {"--wmf-gs-fontmap=" + QFileInfo("wmf-fontmap").absoluteFilePath(),
                             "-o", svg_file, file});
  // waitForFinished is false both when the converter could not start and when it takes longer than
  // 60 seconds.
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
  // decode() does its work only when its result is converted to a QString, so this variable is
  // needed for hasError() to mean anything.
  const QString as_utf8 = utf8.decode(out.Svg);
  if (utf8.hasError()) parsable = QString::fromLatin1(out.Svg).toUtf8();
  QSvgRenderer renderer(parsable);
  if (!renderer.isValid()) {
    out.Error = "the reader's SVG does not render";
    return out;
  }
  out.Size = renderer.defaultSize();
  constexpr int kMargin = 64;
  // A 100 x 50 picture at scale 2 gives an image of 328 x 228 pixels.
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

namespace {

// Little-endian fields at an offset; 0 past the end.
struct Bytes {
  const QByteArray& b;
  // Works from the highest byte down: the bytes 2C 01 give 0x012C, or 300.
  uint32_t U(qsizetype at, int size) const {
    uint32_t v = 0;
    for (int i = size - 1; i >= 0; --i)
      v = (v << 8) | (at + i < b.size() ? static_cast<uint8_t>(b[at + i]) : 0u);
    return v;
  }
  int I16(qsizetype at) const { return static_cast<int16_t>(U(at, 2)); }
  int I32(qsizetype at) const { return static_cast<int32_t>(U(at, 4)); }
};

void WalkEmf(const Bytes& f, MetafileRecords& out) {
  out.HeaderBytes = f.I32(48);
  out.HeaderRecords = f.I32(52);
  qsizetype at = 0;
  uint32_t type = 0;
  while (at < f.b.size()) {
    type = f.U(at, 4);
    const uint32_t size = f.U(at + 4, 4);
    // A record holds at least its type and size, 8 bytes; a smaller size is refused, since 0 would
    // keep the loop in place for ever.
    if (size < 8 || size % 4 != 0 || at + size > f.b.size()) {
      out.Error = QString("a record of %1 bytes at %2").arg(size).arg(at);
      return;
    }
    // The escapement follows 8 bytes of type and size, the 4-byte handle, and the font's height
    // and width.
    if (type == 82) out.Escapements.push_back(f.I32(at + 20));  // EMR_EXTCREATEFONTINDIRECTW
    ++out.Records;
    at += size;
    if (type == 14) break;  // EMR_EOF
  }
  if (type != 14 || at != f.b.size()) out.Error = "EMR_EOF does not end the file";
}

void WalkWmf(const Bytes& f, MetafileRecords& out) {
  out.StoredChecksum = static_cast<int>(f.U(20, 2));
  uint16_t checksum = 0;
  // The checksum is the XOR of the ten words that precede it, bytes 0 to 19.
  for (int i = 0; i < 10; ++i) checksum ^= static_cast<uint16_t>(f.U(2 * i, 2));
  out.ComputedChecksum = checksum;
  constexpr qsizetype kPlaceable = 22;
  out.HeaderFileWords = f.I32(kPlaceable + 6);
  out.HeaderLongestRecord = f.I32(kPlaceable + 12);
  qsizetype at = kPlaceable + 18;
  out.Records = 1;
  // Starts as a value other than 0, since 0 is META_EOF and a file without records must not pass
  // as properly ended.
  uint32_t function = 0xFFFF;
  while (at < f.b.size()) {
    const uint32_t words = f.U(at, 4);
    function = f.U(at + 4, 2);
    // Sizes count 16-bit words, and 3 is the least: two for the size and one for the function.
    if (words < 3 || at + 2 * qsizetype(words) > f.b.size()) {
      out.Error = QString("a record of %1 words at %2").arg(words).arg(at);
      return;
    }
    if (function == 0x02FB) out.Escapements.push_back(f.I16(at + 10));  // META_CREATEFONTINDIRECT
    out.LongestRecord = std::max(out.LongestRecord, static_cast<int>(words));
    ++out.Records;
    at += 2 * qsizetype(words);
    if (function == 0x0000) break;  // META_EOF
  }
  if (function != 0x0000 || at != f.b.size()) out.Error = "META_EOF does not end the file";
}

}  // namespace

MetafileRecords WalkMetafile(const QByteArray& bytes) {
  MetafileRecords out;
  out.FileBytes = static_cast<int>(bytes.size());
  const Bytes f{bytes};
  if (bytes.startsWith("\xd7\xcd\xc6\x9a")) {
    WalkWmf(f, out);
  } else if (f.U(0, 4) == 1 && bytes.mid(40, 4) == " EMF") {
    out.Emf = true;
    WalkEmf(f, out);
  } else {
    out.Error = "neither a placeable WMF nor an EMF";
  }
  return out;
}

}  // namespace barcode::testing
