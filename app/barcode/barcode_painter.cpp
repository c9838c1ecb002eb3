#include "app/barcode/barcode_painter.h"

#include <QFont>
#include <QFontMetrics>
#include <QPaintDevice>
#include <QPainter>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <exception>

#include "app/barcode/check_digits.h"

namespace barcode {

QColor ToQColor(TColor c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

TColor FromQColor(const QColor& c) {
  return static_cast<TColor>(c.red()) | (static_cast<TColor>(c.green()) << 8) |
         (static_cast<TColor>(c.blue()) << 16);
}

QFont ToQFont(const TBarcodeFont& f) {
  QFont font(QString::fromStdString(f.Name));
  font.setPointSize(std::max(1, f.Size));
  font.setBold(f.Bold);
  font.setItalic(f.Italic);
  return font;
}

TBarcodeFont FromQFont(const QFont& font) {
  // A font given in pixels is taken at the screen's 96 dots per inch.
  const int size = font.pointSize() > 0 ? font.pointSize() : font.pixelSize() * 72 / 96;
  return {font.family().toStdString(), std::max(1, size), font.bold(), font.italic()};
}

namespace {

// A rectangle of device pixels; Right and Bottom are exclusive.
struct Box {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
};

// The device the symbol is drawn on, turned by the control's angle about a centre:
// shapes are computed upright and every rectangle and text is turned as one piece.
class TurnedCanvas {
 public:
  TurnedCanvas(QPainter& painter, int angle, int cx, int cy) : painter_(painter) {
    // Qt turns clockwise for positive angles on a y-down device; the control turns
    // counter-clockwise. Quarter turns are exact in QTransform, so pixel edges stay
    // on pixel edges.
    turn_.translate(cx, cy);
    turn_.rotate(-angle);
    turn_.translate(-cx, -cy);
  }

  QPainter& painter() { return painter_; }

  void Fill(const Box& b, const QBrush& brush) {
    if (b.Width() <= 0 || b.Height() <= 0) return;
    painter_.fillRect(turn_.mapRect(QRectF(b.Left, b.Top, b.Width(), b.Height())), brush);
  }

  // Text with its top-left corner at (x, y), drawn transparently.
  void Text(int x, int y, const QString& text, const QFont& font, const QColor& color) {
    if (text.isEmpty()) return;
    painter_.save();
    painter_.setTransform(turn_, true);
    painter_.setFont(font);
    painter_.setPen(color);
    painter_.setBackgroundMode(Qt::TransparentMode);
    painter_.drawText(QPointF(x, y + Metrics(font).ascent()), text);
    painter_.restore();
  }

  void Line(int x1, int y1, int x2, int y2, const QPen& pen) {
    painter_.save();
    painter_.setTransform(turn_, true);
    painter_.setPen(pen);
    painter_.drawLine(x1, y1, x2, y2);
    painter_.restore();
  }

  QFontMetrics Metrics(const QFont& font) const { return QFontMetrics(font, painter_.device()); }
  int TextWidth(const QFont& font, const QString& text) const {
    return Metrics(font).horizontalAdvance(text);
  }
  // The pixel height of the font's characters (the em size on this device).
  int EmHeight(const QFont& font) const {
    return static_cast<int>(
        std::lround(font.pointSizeF() * painter_.device()->logicalDpiY() / 72.0));
  }

 private:
  QPainter& painter_;
  QTransform turn_;
};

// Scales a font so that text of the given width takes 90 per cent of room; a size is
// never below one point.
void FitFont(QFont& font, int room, int text_width) {
  if (text_width <= 0) return;
  const int size = static_cast<int>(font.pointSize() * 0.9 * room / text_width);
  font.setPointSize(std::max(1, size));
}

QString Latin1(const std::string& s) {
  return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
}

std::string StripControlChars(const std::string& s) {
  std::string out;
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 32) out += c;
  return out;
}

void PaintErrorPattern(TurnedCanvas& canvas, const Box& box, const TCustomEAN& ean) {
  if (!ean.Transparent()) canvas.Fill(box, ToQColor(ean.BackgroundColor()));
  canvas.Fill(box, QBrush(QColor(255, 0, 0), Qt::DiagCrossPattern));
}

// Draws one caption in its band of the bar rectangle and takes the band off it.
void PaintCaption(TurnedCanvas& canvas, const TBarcodeCaption& caption, Box& bar, bool upper,
                  int band_width) {
  if (!caption.Visible() || caption.Text().empty()) return;
  const QString text = QString::fromStdString(caption.Text());
  QFont font = ToQFont(caption.Font());
  int text_width = canvas.TextWidth(font, text);
  if (caption.AutoSize() && text_width > 0) {
    FitFont(font, band_width, text_width);
    text_width = canvas.TextWidth(font, text);
  }
  int x = bar.Left;
  if (caption.Alignment() == taRightJustify) x = bar.Left + band_width - text_width;
  if (caption.Alignment() == taCenter) x = bar.Left + (band_width - text_width) / 2;
  const int band = static_cast<int>(std::lround(canvas.EmHeight(font) * 1.2));
  if (upper) {
    canvas.Text(x, bar.Top, text, font, Qt::black);
    bar.Top += band + 1;
  } else {
    canvas.Text(x, bar.Bottom - band, text, font, Qt::black);
    bar.Bottom = bar.Bottom - band - 1;
  }
}

// The text the digit font is fitted to, by type.
std::string ReferenceText(TTypBarCode type, const std::string& text, const std::string& label) {
  switch (type) {
    case bcEan8:
    case bcJAN8:
      return Copy(text, 1, 4);
    case bcEan13:
    case bcISBN:
    case bcISSN:
    case bcISMN:
    case bcUPCE0:
    case bcUPCE1:
    case bcJAN13:
      return Copy(text, 2, 6);
    case bcUPCA:
      return Copy(text, 2, 5);
    case bcUPCShipping:
      return text + "     ";
    case bcOPC:
      return text + "--";
    case bcPZN:
      return label;
    default:
      return text;
  }
}

class LinearPainter {
 public:
  LinearPainter(TurnedCanvas& canvas, TCustomEAN& ean, const Box& inner, bool printer)
      : canvas_(canvas), ean_(ean), bar_(inner), printer_(printer) {}

  void Paint(const std::string& text);

 private:
  void PaintBars(const std::string& pixels, int t);
  void BoundAutoSizedFont();
  void PaintDigits(const std::string& text, const std::string& label, int t);
  // Two digit groups centred between their markers and the add-on digits.
  void PaintLabelGroups(const std::string& first, const std::string& second,
                        const std::string& add_on, int digits_top);
  void Digit(int x, int y, const std::string& s) {
    canvas_.Text(x, y, Latin1(s), font_, Qt::black);
  }
  int Width(const std::string& s) const { return canvas_.TextWidth(font_, Latin1(s)); }

  TurnedCanvas& canvas_;
  TCustomEAN& ean_;
  Box bar_;
  bool printer_;
  TLabelMarkers markers_;
  QFont font_;
  int last_bottom_offset_ = 0;
};

void LinearPainter::Paint(const std::string& given) {
  const TTypBarCode type = ean_.TypBarCode();
  ean_.SetLastPaintError(erOK);
  TModules m = ean_.MakeModules(given);
  std::string text = given;
  if (type == bcISBN || type == bcISSN || type == bcISMN) text = IsbnToEan13(given, type);
  const Box inner = bar_;
  if (!m.Modules.empty() && !SymbolFits(static_cast<int>(m.Modules.size()), inner.Width())) {
    m.Modules.clear();
    ean_.SetLastPaintError(erSmallPaintBox);
  }
  const std::string label = StripControlChars(type == bcPZN ? "PZN - " + text : text);
  markers_ = m.Markers;
  std::string pixels;
  if (!m.Modules.empty()) {
    pixels = ean_.StretchModules(m.Modules, inner.Width(), &markers_);
    if (pixels.empty()) return;  // Security on and too narrow: nothing at all
  }
  if (m.Modules.empty()) {
    if (!printer_) PaintErrorPattern(canvas_, inner, ean_);
    return;
  }
  if (!ean_.Transparent()) canvas_.Fill(inner, ToQColor(ean_.BackgroundColor()));

  const int band_width = static_cast<int>(pixels.size());
  PaintCaption(canvas_, ean_.Caption(), bar_, true, band_width);
  PaintCaption(canvas_, ean_.CaptionBottom(), bar_, false, band_width);

  font_ = ToQFont(ean_.Font);
  if (ean_.FontAutoSize()) {
    FitFont(font_, markers_.FirstGroupEnd - markers_.FirstGroupStart,
            Width(ReferenceText(type, text, label)));
    BoundAutoSizedFont();
  }
  const int t = canvas_.Metrics(font_).height();

  PaintBars(pixels, t);
  if (ean_.ShowLabels()) PaintDigits(text, label, t);

  const TBarCodeHorzLines& lines = ean_.HorzLines();
  if (lines.LinesCount() > 0 && lines.Style() != psClear) {
    static const Qt::PenStyle kStyles[] = {Qt::SolidLine,   Qt::DashLine,       Qt::DotLine,
                                           Qt::DashDotLine, Qt::DashDotDotLine, Qt::NoPen};
    QPen pen(ToQColor(lines.Color()));
    pen.setStyle(kStyles[lines.Style()]);
    pen.setWidth(std::max(1, lines.Width()));
    const int d = bar_.Height() / (lines.LinesCount() + 1);
    for (int k = 1; k <= lines.LinesCount(); ++k)
      canvas_.Line(bar_.Left, bar_.Top + k * d, bar_.Right - 1, bar_.Top + k * d, pen);
  }
  ean_.SetLastPaintError(erOK);
}

// Fitted to the first group's width, a short text (four characters of Code 128 across
// a label) grows digits taller than the bars, which keep a strip a scanner's line can
// miss. The fitted digits take at most a third of the bar area's height, so the bars
// keep two thirds, the middle of the picture included, whatever the text's length; an
// EAN-13 at its usual proportions, whose digits take about an eighth, is untouched.
void LinearPainter::BoundAutoSizedFont() {
  const int most = std::max(1, bar_.Height() / 3);
  const int height = canvas_.Metrics(font_).height();
  if (height <= most) return;
  // The height grows about in step with the size; the last steps go one point at a time.
  font_.setPointSize(std::max(1, font_.pointSize() * most / height));
  while (font_.pointSize() > 1 && canvas_.Metrics(font_).height() > most)
    font_.setPointSize(font_.pointSize() - 1);
}

void LinearPainter::PaintBars(const std::string& pixels_in, int t) {
  const TTypBarCode type = ean_.TypBarCode();
  const bool upc = type == bcUPCA || type == bcUPCE0 || type == bcUPCE1;
  const QBrush brush(ToQColor(ean_.LinesColor()));
  const std::string pixels = pixels_in + "0";
  bool add_on = false;
  int run_start = -1;
  int first_run_width = -1;
  for (int i = 0; i < static_cast<int>(pixels.size()); ++i) {
    const char c = pixels[static_cast<size_t>(i)];
    if (c == '1' || c == '2' || c == 'M') {
      if (run_start < 0) run_start = i;
      continue;
    }
    if (run_start >= 0) {
      const char last = pixels[static_cast<size_t>(i - 1)];
      int top_offset = add_on && ean_.Ean13AddUp() ? t : 0;
      int bottom_offset;
      if (type == bcPostNet) {
        bottom_offset = 0;
        top_offset = last == 'M' ? bar_.Height() / 2 : 0;
      } else if (last == '2' && ean_.StartStopLines()) {
        bottom_offset = upc ? t / 2 : 0;
      } else {
        bottom_offset = ean_.ShowLabels() ? t : 0;
      }
      canvas_.Fill({bar_.Left + run_start, bar_.Top + top_offset, bar_.Left + i,
                    bar_.Bottom - bottom_offset},
                   brush);
      if (first_run_width < 0) first_run_width = i - run_start;
      last_bottom_offset_ = bottom_offset;
      run_start = -1;
    }
    if (c == 'X') add_on = true;
  }
  if (type == bcITF && first_run_width > 0) {
    // Bearer bars frame the symbol so a skewed scan line cannot read a partial code.
    const int right = bar_.Left + static_cast<int>(pixels.size()) - 1;
    const int h = 2 * first_run_width;
    canvas_.Fill({bar_.Left, bar_.Top, right, bar_.Top + h}, brush);
    const int bottom = bar_.Bottom - last_bottom_offset_;
    canvas_.Fill({bar_.Left, bottom - h, right, bottom}, brush);
  }
}

void LinearPainter::PaintLabelGroups(const std::string& first, const std::string& second,
                                     const std::string& add_on, int digits_top) {
  const TLabelMarkers& m = markers_;
  Digit(bar_.Left + m.FirstGroupStart + (m.FirstGroupEnd - m.FirstGroupStart - Width(first)) / 2,
        digits_top, first);
  Digit(
      bar_.Left + m.SecondGroupStart + (m.SecondGroupEnd - m.SecondGroupStart - Width(second)) / 2,
      digits_top, second);
  Digit(bar_.Left + m.SupplementStart, ean_.Ean13AddUp() ? bar_.Top : digits_top, add_on);
}

void LinearPainter::PaintDigits(const std::string& text, const std::string& unmasked, int t) {
  std::string label = unmasked;
  const std::string& mask = ean_.LabelMask();
  for (size_t i = 0; i < label.size() && i < mask.size(); ++i)
    if (mask[i] != '_') label[i] = mask[i];
  const int top = bar_.Bottom - t;
  const TLabelMarkers& m = markers_;
  auto centred = [&](const std::string& s) {
    Digit(bar_.Left + m.FirstGroupStart + (m.FirstGroupEnd - m.FirstGroupStart - Width(s)) / 2, top,
          s);
  };
  switch (ean_.TypBarCode()) {
    case bcEan8:
    case bcJAN8:
      PaintLabelGroups(Copy(label, 1, 4), Copy(label, 5, 4), Copy(label, 10, 5), top);
      break;
    case bcEan13:
    case bcISBN:
    case bcISSN:
    case bcISMN:
    case bcJAN13:
      Digit(bar_.Left, top, Copy(label, 1, 1));
      PaintLabelGroups(Copy(label, 2, 6), Copy(label, 8, 6), Copy(label, 15, 5), top);
      break;
    case bcUPCA:
      Digit(bar_.Left, top, Copy(label, 1, 1));
      PaintLabelGroups(Copy(label, 2, 5), Copy(label, 7, 5), Copy(label, 14, 5), top);
      Digit(bar_.Left + m.TrailingDigitPos, top, Copy(label, 12, 1));
      break;
    case bcUPCE0:
    case bcUPCE1: {
      PaintLabelGroups(Copy(label, 2, 6), "", Copy(label, 10, 5), top);
      font_.setPointSize(std::max(1, static_cast<int>(std::lround(font_.pointSize() * 0.75))));
      const int small_top = bar_.Bottom - canvas_.Metrics(font_).height();
      Digit(bar_.Left, small_top, Copy(label, 1, 1));
      Digit(bar_.Left + m.TrailingDigitPos, small_top, Copy(label, 8, 1));
      break;
    }
    case bcUPCShipping:
      PaintLabelGroups(Copy(text, 1, 1) + "  " + Copy(text, 2, 2) + "  " + Copy(text, 4, 5) + "  " +
                           Copy(text, 9, 5) + "  " + Copy(text, 14, 1),
                       "", Copy(label, 16, 6), top);
      break;
    case bcPostNet:
      break;
    case bcOPC:
      centred(Copy(label, 1, 5) + "-" + Copy(label, 6, 4) + "-" + Copy(label, 10, 1));
      break;
    default:
      centred(label);
      break;
  }
}

void PaintPdf417(TurnedCanvas& canvas, TCustomEAN& ean, const Box& r) {
  ean.SetLastPaintError(erOK);
  const TpsPDF417& o = ean.PDF417();
  const TPdf417Symbol symbol =
      Pdf417Rows(ean.BarCode(), o.Cols(), o.Rows(), o.Truncated(), o.Mode(), o.SecurityLevel());
  if (!symbol.ModuleRows.empty() &&
      !SymbolFits(static_cast<int>(symbol.ModuleRows[0].size()), r.Width()))
    ean.SetLastPaintError(erSmallPaintBox);
  if (ean.LastPaintError() == erOK ||
      (ean.LastPaintError() == erSmallPaintBox && o.PaintIfSmall())) {
    const QBrush brush(ToQColor(ean.LinesColor()));
    const int rows = static_cast<int>(symbol.ModuleRows.size());
    long long accumulator = 0;
    int y = r.Top;
    for (const std::string& row : symbol.ModuleRows) {
      // Rows share the height evenly and fill it exactly.
      int h = 0;
      accumulator -= r.Height();
      while (accumulator < 0) {
        ++h;
        accumulator += rows;
      }
      const std::string pixels = ean.StretchModules(row, r.Width(), nullptr) + "0";
      int run_start = -1;
      for (int i = 0; i < static_cast<int>(pixels.size()); ++i) {
        if (pixels[static_cast<size_t>(i)] == '1') {
          if (run_start < 0) run_start = i;
        } else if (run_start >= 0) {
          canvas.Fill({r.Left + run_start, y, r.Left + i, y + h}, brush);
          run_start = -1;
        }
      }
      y += h;
    }
    return;
  }
  canvas.Fill(r, Qt::white);
  QFont font("Arial");
  font.setPointSize(8);
  QPainter& p = canvas.painter();
  p.save();
  p.setFont(font);
  p.setPen(Qt::black);
  const QRect area(r.Left, r.Top, r.Width(), r.Height());
  const QString text = QString::fromStdString(ean.LastPaintErrorText());
  const QRect needed = p.boundingRect(area, Qt::AlignHCenter | Qt::TextWordWrap, text);
  p.drawText(QRect(r.Left, r.Top + (r.Height() - needed.height()) / 2, r.Width(), needed.height()),
             Qt::AlignHCenter | Qt::TextWordWrap, text);
  p.restore();
}

}  // namespace

void PaintBarCode(QPainter& painter, const QRect& rect, TCustomEAN& ean) {
  PaintBarCode(painter, rect, ean,
               painter.device() && painter.device()->devType() == QInternal::Printer);
}

void PaintBarCode(QPainter& painter, const QRect& rect, TCustomEAN& ean, bool printer) {
  if (ean.BarCode().empty()) return;
  painter.save();
  // Work in device pixels: modules are stretched to whole columns of the device.
  QRect device = rect;
  if (painter.transform().type() <= QTransform::TxScale) {
    device = painter.transform().mapRect(QRectF(rect)).toAlignedRect();
    painter.resetTransform();
  }
  const int width = device.width(), height = device.height();
  const int cx = (device.left() + device.left() + width) / 2;
  const int cy = (device.top() + device.top() + height) / 2;
  // The upright size that, turned by the angle, fills the rectangle.
  const bool across = ean.Angle() % 180 != 0;
  const int w = across ? height : width;
  const int v = across ? width : height;
  const int half_w = UprightExtent(w) / 2, half_v = UprightExtent(v) / 2;
  const Box inner{cx - half_w, cy - half_v, cx + half_w, cy + half_v};
  TurnedCanvas canvas(painter, ean.Angle(), cx, cy);
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  try {
    if (ean.TypBarCode() == bcPDF417) {
      TurnedCanvas upright(painter, 0, cx, cy);
      PaintPdf417(upright, ean, inner);
    } else {
      LinearPainter(canvas, ean, inner, printer).Paint(ean.BarCode());
    }
  } catch (const std::exception& e) {
    // A symbol the encoder refuses (a PDF417 character its mode cannot carry, a text too
    // long for a symbol) must not leave the paint: it shows like any other refused text.
    ean.SetLastPaintError(erErrorInBarCode, e.what());
    if (!printer) PaintErrorPattern(canvas, inner, ean);
  }
  painter.restore();
  if (ean.OnPaint)
    ean.OnPaint(ean,
                TBarcodeRect{rect.left(), rect.top(), rect.left() + rect.width(),
                             rect.top() + rect.height()},
                ean.BarCode());
}

}  // namespace barcode
