#include "toolkit/report/page_renderer.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainterPath>
#include <QRawFont>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>
#include <QPrinter>
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "toolkit/forms/font_substitutes.h"

namespace toolkit::report {
namespace {

QRectF ToDevice(const QRectF& mm, double ppmm) {
  return QRectF(mm.x() * ppmm, mm.y() * ppmm, mm.width() * ppmm, mm.height() * ppmm);
}

QPen MakePen(const PageElement& e, double ppmm) {
  QPen pen(e.color);
  pen.setWidthF(std::max(e.pen_width * ppmm, 1.0));
  pen.setCapStyle(Qt::FlatCap);
  switch (e.pen) {
    case PenStyle::Solid: break;
    case PenStyle::Dotted: pen.setStyle(Qt::DotLine); break;
    case PenStyle::Dashed: pen.setStyle(Qt::DashLine); break;
  }
  return pen;
}

void DrawImage(QPainter& painter, const PageElement& e, const QRectF& target) {
  if (e.image.isNull()) return;
  switch (e.fit) {
    case ImageFit::Stretch:
      painter.drawImage(target, e.image);
      break;
    case ImageFit::KeepAspect: {
      QSizeF size = QSizeF(e.image.size()).scaled(target.size(), Qt::KeepAspectRatio);
      QRectF r(QPointF(), size);
      r.moveCenter(target.center());
      painter.drawImage(r, e.image);
      break;
    }
    case ImageFit::Clip: {
      // Natural size from the picture's own resolution (96 dpi when it has none).
      const double dpm = e.image.dotsPerMeterX() > 0 ? e.image.dotsPerMeterX() : 3780;
      const double ppmm = target.width() / std::max(e.rect.width(), 1e-6);
      const QSizeF size(e.image.width() / dpm * 1000 * ppmm, e.image.height() / dpm * 1000 * ppmm);
      painter.save();
      painter.setClipRect(target);
      painter.drawImage(QRectF(target.topLeft(), size), e.image);
      painter.restore();
      break;
    }
  }
}

QPageLayout LayoutFor(const PageModel& model) {
  QSizeF size = model.paper;
  auto orientation = QPageLayout::Portrait;
  if (size.width() > size.height()) {
    size.transpose();
    orientation = QPageLayout::Landscape;
  }
  return QPageLayout(QPageSize(size, QPageSize::Millimeter, QString(), QPageSize::ExactMatch),
                     orientation, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

}  // namespace

FontStandIn ResolveFontFamily(const QString& family) {
  // One table of stand-ins for windows, barcodes and printed pages alike.
  const toolkit::forms::FontSubstitute substitute = toolkit::forms::SubstituteFont(family);
  return {substitute.families.front(), substitute.scale};
}

QFont DeviceFont(const ReportFont& font, double device_dpi, double logical_dpi, bool shaped) {
  const FontStandIn stand_in = ResolveFontFamily(font.family);
  QFont f(stand_in.family);
  f.setPointSizeF(std::max(font.points * stand_in.scale * device_dpi / logical_dpi, 0.1));
  f.setBold(font.bold);
  f.setItalic(font.italic);
  f.setUnderline(font.underline);
  if (!shaped) f.setStyleStrategy(QFont::PreferNoShaping);
  return f;
}

namespace {

// A hair of room between a text's ink and its rectangle's edges, where the rules and
// boxes of the printed forms run (their pens are 0.2 mm, centred on the edge).
constexpr double kInsetXMm = 0.2;
constexpr double kInsetYMm = 0.12;
// The smallest a text is scaled to before it is clipped instead.
constexpr double kMinScale = 0.2;
// Every text is laid out once, at this resolution, whatever it is drawn on: the lines a
// band was grown for are the lines the preview, the printer and the PDF draw. Fonts are
// unhinted there, so the glyphs and their advances scale exactly to any device.
constexpr double kLayoutDpi = 1200;
constexpr double kLayoutPpmm = kLayoutDpi / 25.4;

// The Thai letters that stand on or under a consonant. A text with them is drawn as
// outlines in a PDF (see WritePdf); a text without keeps its glyphs as PDF text.
bool HasThaiMarks(const QString& text) {
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    if (u == 0x0E31 || (u >= 0x0E34 && u <= 0x0E3A) || (u >= 0x0E47 && u <= 0x0E4E)) return true;
  }
  return false;
}

// How far the face's ink reaches above and below the baseline with the tallest stacks
// Thai writes (a tone mark over an upper vowel over a tall consonant; a lower vowel under
// a consonant with a tail) and Latin's accents and descenders. Wrapped lines stand this
// far apart, so no line's lower marks meet the next line's upper marks whatever the
// face's declared line box says; a line's baseline is placed by it, not by the marks the
// line happens to hold, so the texts of one row share their baseline.
struct FaceExtent {
  double above = 0;
  double below = 0;
  double gap = 0;
  double Height() const { return above + below; }
  double Pitch() const { return above + below + gap; }
};

// The ink of a shaped text laid out on one line, relative to its baseline's start.
QRectF LineInk(const QString& text, const QFont& font, QPaintDevice* device) {
  QTextLayout layout(text, font, device);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  line.setLineWidth(1e9);
  layout.endLayout();
  QRectF ink;
  for (const QGlyphRun& run : layout.glyphRuns()) {
    const QRawFont raw = run.rawFont();
    const QList<quint32> glyphs = run.glyphIndexes();
    const QList<QPointF> positions = run.positions();
    for (qsizetype i = 0; i < glyphs.size(); ++i) {
      const QRectF box = raw.boundingRect(glyphs[i]).translated(positions[i]);
      if (!box.isEmpty()) ink = ink.isNull() ? box : ink.united(box);
    }
  }
  return ink.translated(0, -line.ascent());
}

FaceExtent MeasureFace(const QFont& font, QPaintDevice* device) {
  thread_local std::map<QString, FaceExtent> cache;
  const QString key = font.key() + QLatin1Char('@') + QString::number(device->logicalDpiY());
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  // Shaped, as printed: the stacks stand where the shaping puts them, not where the
  // unshaped marks would.
  const QRectF ink = LineInk(
      QStringLiteral("\u0E1B\u0E31\u0E4A\u0E0D\u0E35\u0E48\u0E1B\u0E38\u0E48\u0E0E"
                     "\u0E39\u0E10\u0E39\u0E0D\u0E39\u0E24\u0E45\u0E1F\u0E34\u0E4C"
                     "\u0E2C\u0E38\u00C5gjy|"),
      font, device);
  const QFontMetricsF metrics(font, device);
  FaceExtent extent;
  extent.above = std::max(-ink.top(), metrics.ascent() * 0.5);
  extent.below = std::max(ink.bottom(), metrics.descent() * 0.5);
  // A little air between one line's lowest marks and the next line's highest.
  extent.gap = 0.06 * (extent.above + extent.below);
  cache.emplace(key, extent);
  return extent;
}

// A code or a number: a run without blanks that holds a Latin letter or a digit ("P001",
// "1,234.00", "900ก."). Lines never break inside one.
bool Blank(QChar c) { return c.isSpace(); }
bool IsCodeRun(const QString& text, int begin, int end) {
  for (int i = begin; i < end; ++i) {
    const char16_t u = text[i].unicode();
    if ((u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z'))
      return true;
  }
  return false;
}

// A text laid out in lines at one font size, in pixels of the layout resolution, its
// lines' left edges aligned within width and the first baseline one face extent below
// the block's top.
class TextBlock {
 public:
  TextBlock(const QString& text, const QFont& font, QPaintDevice* device, double width,
            bool wrap, int alignment)
      : font_(font), extent_(MeasureFace(font, device)) {
    double y = 0;
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
      auto layout = std::make_unique<QTextLayout>(paragraph, font, device);
      QTextOption option(Qt::AlignLeft);
      option.setWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
      layout->setTextOption(option);
      layout->beginLayout();
      for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        line.setLineWidth(wrap ? std::max(width, 1.0) : 1e9);
        if (wrap) KeepCodesWhole(paragraph, line, std::max(width, 1.0));
        const double w = line.naturalTextWidth();
        double x = 0;
        if (alignment & Qt::AlignRight) x = width - w;
        else if (alignment & Qt::AlignHCenter) x = (width - w) / 2;
        line.setPosition(QPointF(x, y + extent_.above - line.ascent()));
        y += extent_.Pitch();
        ++lines_;
      }
      layout->endLayout();
      layouts_.push_back(std::move(layout));
    }
    for (const auto& layout : layouts_)
      for (const QGlyphRun& run : layout->glyphRuns()) {
        const QRawFont raw = run.rawFont();
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        for (qsizetype i = 0; i < glyphs.size(); ++i) {
          const QRectF box = raw.boundingRect(glyphs[i]).translated(positions[i]);
          if (!box.isEmpty()) ink_ = ink_.isNull() ? box : ink_.united(box);
        }
      }
  }

  const QFont& font() const { return font_; }
  const FaceExtent& extent() const { return extent_; }
  int lines() const { return lines_; }
  // From the first line's top to the last line's foot, one face extent each.
  double height() const { return lines_ > 0 ? (lines_ - 1) * extent_.Pitch() + extent_.Height() : 0; }
  // Where the glyphs' ink lies, relative to the block's top-left corner.
  const QRectF& ink() const { return ink_; }
  const std::vector<std::unique_ptr<QTextLayout>>& layouts() const { return layouts_; }

 private:
  // A line that would end inside a code or number ends before it instead, or, where the
  // code begins the line, after it: the line is then wider than the box and the text
  // prints smaller.
  static void KeepCodesWhole(const QString& text, QTextLine& line, double width) {
    const int start = line.textStart();
    const int end = start + line.textLength();
    if (end >= text.size() || end <= start || Blank(text[end - 1]) || Blank(text[end])) return;
    int begin = end, finish = end;
    while (begin > start && !Blank(text[begin - 1])) --begin;
    while (finish < text.size() && !Blank(text[finish])) ++finish;
    if (!IsCodeRun(text, begin, finish)) return;
    if (begin == start) {
      while (finish < text.size() && Blank(text[finish])) ++finish;
      begin = finish;
    }
    // setNumColumns counts glyphs, and a Thai mark or sara am is a glyph of its own or
    // two: the count is corrected until the line ends where it should.
    int columns = begin - start;
    for (int i = 0; i < 4; ++i) {
      line.setNumColumns(columns, width);
      const int missing = begin - (start + line.textLength());
      if (missing == 0) break;
      columns += missing;
    }
  }

  QFont font_;
  FaceExtent extent_;
  std::vector<std::unique_ptr<QTextLayout>> layouts_;
  int lines_ = 0;
  QRectF ink_;
};

QFont LayoutFont(const ReportFont& font, double scale, bool shaped = true) {
  ReportFont scaled = font;
  scaled.points = font.points * scale;
  QFont f = DeviceFont(scaled, kLayoutDpi, kLayoutDpi, shaped);
  f.setHintingPreference(QFont::PreferNoHinting);
  return f;
}

// The image every text is laid out on (kLayoutDpi).
QPaintDevice* LayoutDevice() {
  thread_local QImage device = [] {
    QImage image(1, 1, QImage::Format_RGB32);
    image.setDotsPerMeterX(qRound(kLayoutDpi / 0.0254));
    image.setDotsPerMeterY(qRound(kLayoutDpi / 0.0254));
    return image;
  }();
  return &device;
}

// The rectangle's room for ink: a hair inside each edge.
QRectF InnerRect(const QRectF& rect) {
  const double dx = std::min(kInsetXMm * kLayoutPpmm, rect.width() / 4);
  const double dy = std::min(kInsetYMm * kLayoutPpmm, rect.height() / 4);
  return rect.adjusted(dx, dy, -dx, -dy);
}

QRectF ToLayout(const QRectF& mm) {
  return QRectF(mm.x() * kLayoutPpmm, mm.y() * kLayoutPpmm, mm.width() * kLayoutPpmm,
                mm.height() * kLayoutPpmm);
}

// Where one line's baseline stands below the top of a rectangle's room of the given
// height, by the face's extent at full size: the same for every text of that font and
// room, whatever marks it holds. In a room lower than the extent the baseline divides
// the room as it divides the extent, so a text printed smaller to fit stands on it too.
double OneLineBaseline(const FaceExtent& e, double room, int alignment) {
  if (room < e.Height()) return room * e.above / std::max(e.Height(), 1e-9);
  if (alignment & Qt::AlignBottom) return room - e.below;
  if (alignment & Qt::AlignVCenter) return (room - e.Height()) / 2 + e.above;
  return e.above;
}

// The extent a line is placed by: the program's Thai text face at the text's own size,
// whatever face the text prints in. Captions in one face and figures in another, side by
// side in a row, then stand on one baseline (each face would centre itself differently).
FaceExtent RowFace(const ReportFont& font, bool shaped) {
  QFont reference = LayoutFont(font, 1, shaped);
  reference.setFamily(ResolveFontFamily(QStringLiteral("EucrosiaUPC")).family);
  reference.setBold(false);
  reference.setItalic(false);
  reference.setUnderline(false);
  return MeasureFace(reference, LayoutDevice());
}

// A text laid out and placed in its rectangle, all in layout pixels.
struct LaidText {
  std::unique_ptr<TextBlock> block;
  QPointF origin;  // the block's top-left corner
  QRectF rect;     // the element's rectangle
  TextFit fit;
};

// The largest size, up to the element's own, at which its text fits the rectangle. One
// line stands on the baseline its font gives it at full size (a text printed smaller
// keeps it); a text that grew puts its first line there in the rectangle it was
// designed with; other wrapped lines are placed as a block by their alignment.
LaidText LayOutAt(const PageElement& e, bool shaped) {
  QPaintDevice* device = LayoutDevice();
  LaidText laid;
  laid.rect = ToLayout(e.rect);
  const QRectF inner = InnerRect(laid.rect);
  QRectF designed = laid.rect;
  if (e.designed_height > 0) designed.setHeight(e.designed_height * kLayoutPpmm);
  const QRectF designed_inner = InnerRect(designed);
  const double baseline = designed_inner.top() - inner.top() +
                          OneLineBaseline(RowFace(e.font, shaped), designed_inner.height(),
                                          e.alignment);
  const double full_above = MeasureFace(LayoutFont(e.font, 1, shaped), device).above;
  const bool top_aligned = !(e.alignment & (Qt::AlignBottom | Qt::AlignVCenter));
  const auto place = [&](double scale) {
    auto block = std::make_unique<TextBlock>(e.text, LayoutFont(e.font, scale, shaped), device,
                                             inner.width(), e.word_wrap, e.alignment);
    double top = 0;
    if (block->lines() <= 1 || top_aligned) {
      // The first line stands on the row's baseline, where one line of the text would
      // stand, also when more lines follow it: a memo beside one-line captions shares
      // their baseline, and keeps it when it prints smaller.
      top = baseline - block->extent().above;
    } else if (e.designed_height > 0) {
      // Lines it grew for stand below the first, which stands on the row's baseline; in
      // a room lower than the face's extent the first goes as low as its tallest stacks
      // need (GrownHeightMm grew for that): size such rows for the face (RowHeightMm).
      top = std::max(baseline, full_above) - block->extent().above;
    } else if (e.alignment & Qt::AlignBottom) {
      top = inner.height() - block->height();
    } else if (e.alignment & Qt::AlignVCenter) {
      top = (inner.height() - block->height()) / 2;
    }
    QPointF origin(inner.left(), inner.top() + top);
    bool fits = true;
    if (const QRectF& ink = block->ink(); !ink.isNull()) {
      const QRectF placed = ink.translated(origin);
      // Moved sideways the least that keeps the ink inside; never up or down, which
      // would take it off its row's baseline.
      if (ink.width() <= inner.width() + 1e-6) {
        if (placed.left() < inner.left()) origin.rx() += inner.left() - placed.left();
        else if (placed.right() > inner.right()) origin.rx() -= placed.right() - inner.right();
      } else {
        fits = false;
      }
      fits = fits && placed.top() >= inner.top() - 1e-6 && placed.bottom() <= inner.bottom() + 1e-6;
    }
    LaidText t;
    t.block = std::move(block);
    t.origin = origin;
    t.rect = laid.rect;
    t.fit = {scale, fits};
    return t;
  };
  LaidText best = place(1);
  if (best.fit.inside) return best;
  LaidText smallest = place(kMinScale);
  if (!smallest.fit.inside) return smallest;
  double low = kMinScale, high = 1;
  best = std::move(smallest);
  for (int i = 0; i < 7; ++i) {
    const double mid = (low + high) / 2;
    LaidText trial = place(mid);
    if (trial.fit.inside) {
      low = mid;
      best = std::move(trial);
    } else {
      high = mid;
    }
  }
  return best;
}

// Laid-out texts by everything their layout depends on but their place on the page: a
// page is drawn for the preview, the printer and the PDF, and measured by the checks,
// with the same texts in row after row. Bounded; cleared when full.
std::shared_ptr<const LaidText> LayOut(const PageElement& e, bool shaped = true) {
  thread_local std::map<QString, std::shared_ptr<const LaidText>> cache;
  const QString key = QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8|%9")
                          .arg(e.font.family)
                          .arg(e.font.points, 0, 'g', 10)
                          .arg(int(e.font.bold) | int(e.font.italic) << 1 | int(e.font.underline) << 2 |
                               int(e.word_wrap) << 3 | int(shaped) << 4)
                          .arg(e.alignment)
                          .arg(e.rect.width(), 0, 'g', 10)
                          .arg(e.rect.height(), 0, 'g', 10)
                          .arg(e.designed_height, 0, 'g', 10)
                          .arg(QString::number(e.rect.x() - std::floor(e.rect.x()), 'g', 6) +
                               QLatin1Char(',') +
                               QString::number(e.rect.y() - std::floor(e.rect.y()), 'g', 6))
                          .arg(e.text);
  auto it = cache.find(key);
  if (it == cache.end()) {
    if (cache.size() >= 4096) cache.clear();
    // Laid out at the rectangle's whole-millimetre corner: only the fraction moves a
    // layout in pixels, so a text in another row reuses it, moved.
    PageElement at = e;
    at.rect.moveTopLeft(QPointF(e.rect.x() - std::floor(e.rect.x()), e.rect.y() - std::floor(e.rect.y())));
    it = cache.emplace(key, std::make_shared<const LaidText>(LayOutAt(at, shaped))).first;
  }
  return it->second;
}

// Where a cached layout's corner stands on the page, in layout pixels.
QPointF Shift(const PageElement& e) {
  return QPointF(std::floor(e.rect.x()), std::floor(e.rect.y())) * kLayoutPpmm;
}

// Draws the block's shaped glyphs as filled outlines and writes each line's text
// unshaped, in the same place, with a transparent pen: what a PDF reader extracts.
void DrawOutlinedWithTextLayer(QPainter& painter, const TextBlock& block, QPointF origin,
                               const QColor& color) {
  QPainterPath path;
  for (const auto& layout : block.layouts())
    for (const QGlyphRun& run : layout->glyphRuns()) {
      const QRawFont raw = run.rawFont();
      const QList<quint32> glyphs = run.glyphIndexes();
      const QList<QPointF> positions = run.positions();
      for (qsizetype i = 0; i < glyphs.size(); ++i)
        path.addPath(raw.pathForGlyph(glyphs[i]).translated(positions[i] + origin));
    }
  painter.save();
  painter.setPen(Qt::NoPen);
  painter.fillPath(path, color);
  QFont plain = block.font();
  plain.setStyleStrategy(QFont::PreferNoShaping);
  plain.setUnderline(false);
  painter.setFont(plain);
  painter.setPen(QColor(0, 0, 0, 0));
  const QFontMetricsF metrics(block.font(), LayoutDevice());
  for (const auto& layout : block.layouts())
    for (int i = 0; i < layout->lineCount(); ++i) {
      const QTextLine line = layout->lineAt(i);
      const QPointF baseline = origin + line.position() + QPointF(0, line.ascent());
      painter.drawText(baseline, layout->text().mid(line.textStart(), line.textLength()));
      if (block.font().underline()) {
        const double y = baseline.y() + metrics.underlinePos();
        painter.fillRect(QRectF(baseline.x(), y, line.naturalTextWidth(), metrics.lineWidth()),
                         color);
      }
    }
  painter.restore();
}

// Draws a text as it was laid out, scaled from the layout resolution to the device's.
void DrawTextElement(QPainter& painter, const PageElement& e, double ppmm, bool shaped,
                     bool outline) {
  const std::shared_ptr<const LaidText> laid = LayOut(e, shaped);
  painter.save();
  painter.scale(ppmm / kLayoutPpmm, ppmm / kLayoutPpmm);
  painter.translate(Shift(e));
  // Only a text too large even at the smallest size is cut, and then at its own edges.
  if (!laid->fit.inside) painter.setClipRect(laid->rect, Qt::IntersectClip);
  if (outline && HasThaiMarks(e.text)) {
    DrawOutlinedWithTextLayer(painter, *laid->block, laid->origin, e.color);
  } else {
    painter.setFont(laid->block->font());
    painter.setPen(e.color);
    for (const auto& layout : laid->block->layouts()) layout->draw(&painter, laid->origin);
  }
  painter.restore();
}

}  // namespace

namespace {

// From the designed rectangle's top to the foot of `lines` lines of the face: the first on
// the row's baseline, the others one face extent apart below it.
double LinesFootPx(const FaceExtent& extent, double first_baseline, int lines) {
  return std::max(first_baseline, extent.above) + (lines - 1) * extent.Pitch() + extent.below;
}

}  // namespace

double GrownHeightMm(const ReportFont& font, const QString& text, const QSizeF& designed,
                     int alignment, double most_mm) {
  QPaintDevice* device = LayoutDevice();
  const QRectF inner = InnerRect(QRectF(QPointF(), designed * kLayoutPpmm));
  const TextBlock block(text, LayoutFont(font, 1), device, inner.width(), true, alignment);
  const FaceExtent& extent = block.extent();
  const double first = OneLineBaseline(RowFace(font, true), inner.height(), alignment);
  // One line grows its row only as far as its own ink reaches below the baseline; lines
  // below it take the face's whole extent.
  double foot = first + std::max(block.ink().bottom() - extent.above, 0.0);
  if (block.lines() > 1) foot = LinesFootPx(extent, first, block.lines());
  const double grown = std::max(designed.height(), (foot + inner.top() * 2) / kLayoutPpmm);
  if (most_mm <= 0 || grown <= most_mm) return grown;
  most_mm = std::max(most_mm, designed.height());
  // Its lines need more room than the row may take: the text prints smaller in the room it
  // may take (wrapping anew at the smaller size), and the row ends at the foot of the
  // lines it then draws.
  PageElement e;
  e.kind = PageElement::Kind::Text;
  e.rect = QRectF(QPointF(), QSizeF(designed.width(), most_mm));
  e.text = text;
  e.font = font;
  e.alignment = alignment;
  e.word_wrap = true;
  e.designed_height = designed.height();
  const TextLines lines = LayOutText(e);
  return std::clamp(lines.lines_bottom, designed.height(), most_mm);
}

double GrownLinesHeightMm(const ReportFont& font, const QSizeF& designed, int alignment,
                          int lines) {
  const QRectF inner = InnerRect(QRectF(QPointF(), designed * kLayoutPpmm));
  const FaceExtent extent = MeasureFace(LayoutFont(font, 1), LayoutDevice());
  const double first = OneLineBaseline(RowFace(font, true), inner.height(), alignment);
  const double foot = LinesFootPx(extent, first, std::max(lines, 1));
  return std::max(designed.height(), (foot + inner.top() * 2) / kLayoutPpmm);
}

double RowHeightMm(const ReportFont& font) {
  return RowFace(font, true).Height() / kLayoutPpmm + 2 * kInsetYMm;
}

double RowPitchMm(const ReportFont& font) {
  return RowFace(font, true).Height() / kLayoutPpmm + kTextGapMm;
}

TextLines LayOutText(const PageElement& element) {
  const std::shared_ptr<const LaidText> cached = LayOut(element);
  const LaidText& laid = *cached;
  TextLines out;
  out.scale = laid.fit.scale;
  out.inside = laid.fit.inside;
  const QPointF o = laid.origin + Shift(element);
  int offset = 0;
  for (const auto& layout : laid.block->layouts()) {
    for (int i = 0; i < layout->lineCount(); ++i) {
      const QTextLine line = layout->lineAt(i);
      out.baselines.push_back((o.y() + line.position().y() + line.ascent()) / kLayoutPpmm);
      out.starts.push_back(offset + line.textStart());
    }
    offset += static_cast<int>(layout->text().size()) + 1;
  }
  const QRectF ink = laid.block->ink();
  if (!ink.isNull())
    out.ink = QRectF((ink.x() + o.x()) / kLayoutPpmm, (ink.y() + o.y()) / kLayoutPpmm,
                     ink.width() / kLayoutPpmm, ink.height() / kLayoutPpmm);
  out.lines_bottom = out.baselines.empty()
                         ? element.rect.top()
                         : out.baselines.back() + laid.block->extent().below / kLayoutPpmm +
                               kInsetYMm;
  return out;
}

TextFit FitText(const PageElement& element) { return LayOut(element)->fit; }

namespace {

void RenderPageOn(const PageModel& model, int index, QPainter& painter, double ppmm, bool shaped,
                  bool outline) {
  if (index < 0 || index >= static_cast<int>(model.pages.size())) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  for (const PageElement& e : model.pages[index].elements) {
    const QRectF r = ToDevice(e.rect, ppmm);
    switch (e.kind) {
      case PageElement::Kind::Text: {
        // The whole pixels the rectangle touches, as custom painters fill them, so an
        // opaque label covers everything painted under it.
        if (e.background.isValid()) painter.fillRect(r.toAlignedRect(), e.background);
        DrawTextElement(painter, e, ppmm, shaped, outline);
        break;
      }
      case PageElement::Kind::Line:
        painter.setPen(MakePen(e, ppmm));
        painter.drawLine(r.topLeft(), r.bottomRight());
        break;
      case PageElement::Kind::Box:
        painter.setPen(MakePen(e, ppmm));
        painter.setBrush(e.fill.isValid() ? QBrush(e.fill) : QBrush(Qt::NoBrush));
        painter.drawRect(r);
        painter.setBrush(Qt::NoBrush);
        break;
      case PageElement::Kind::Image:
        DrawImage(painter, e, r);
        break;
      case PageElement::Kind::Custom:
        if (e.painter && *e.painter) {
          painter.save();
          (*e.painter)(painter, r, ppmm);
          painter.restore();
        }
        break;
    }
  }
  painter.restore();
}

}  // namespace

void RenderPage(const PageModel& model, int index, QPainter& painter, double ppmm,
                bool shaped) {
  RenderPageOn(model, index, painter, ppmm, shaped, false);
}

QImage RenderPageImage(const PageModel& model, int index, double dpi, bool shaped) {
  const double ppmm = dpi / 25.4;
  QImage image(std::max(1, qRound(model.paper.width() * ppmm)),
               std::max(1, qRound(model.paper.height() * ppmm)), QImage::Format_RGB32);
  image.setDotsPerMeterX(qRound(dpi / 0.0254));
  image.setDotsPerMeterY(qRound(dpi / 0.0254));
  image.fill(Qt::white);
  QPainter painter(&image);
  RenderPage(model, index, painter, ppmm, shaped);
  return image;
}

bool PrintModel(const PageModel& model, QPrinter& printer, const QString& title) {
  if (model.pages.empty()) return true;
  printer.setFullPage(true);
  printer.setPageLayout(LayoutFor(model));
  if (!title.isEmpty()) printer.setDocName(title);
  // Copies are printed here, one after the other, so every driver gives them.
  const int copies = std::max(printer.copyCount(), 1);
  printer.setCopyCount(1);
  QPainter painter;
  if (!painter.begin(&printer)) return false;
  const double ppmm = printer.resolution() / 25.4;
  bool first = true;
  for (int c = 0; c < copies; ++c)
    for (int i = 0; i < static_cast<int>(model.pages.size()); ++i) {
      if (!first && !printer.newPage()) return false;
      first = false;
      RenderPage(model, i, painter, ppmm);
    }
  return painter.end();
}

bool WritePdf(const PageModel& model, const QString& path, const QString& title, int dpi) {
  QPdfWriter writer(path);
  writer.setResolution(dpi);
  writer.setPageLayout(LayoutFor(model));
  writer.setTitle(title);
  writer.setCreator(QStringLiteral("Korvane Quendara"));
  QPainter painter;
  if (!painter.begin(&writer)) return false;
  const double ppmm = dpi / 25.4;
  for (int i = 0; i < static_cast<int>(model.pages.size()); ++i) {
    if (i > 0 && !writer.newPage()) return false;
    RenderPageOn(model, i, painter, ppmm, true, true);
  }
  return painter.end();
}

}  // namespace toolkit::report
