#include "platform/report/page_renderer.h"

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
#include <map>
#include <memory>
#include <vector>

#include "platform/forms/font_substitutes.h"

namespace platform::report {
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
  const platform::forms::FontSubstitute substitute = platform::forms::SubstituteFont(family);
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
// face's declared line box says.
struct FaceExtent {
  double above = 0;
  double below = 0;
  double gap = 0;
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

// A text laid out in lines at one font size, positioned within a rectangle of device
// pixels.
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
        const double w = line.naturalTextWidth();
        double x = 0;
        if (alignment & Qt::AlignRight) x = width - w;
        else if (alignment & Qt::AlignHCenter) x = (width - w) / 2;
        // The baseline sits one face extent below the line's top.
        line.setPosition(QPointF(x, y + extent_.above - line.ascent()));
        y += extent_.Pitch();
        ++lines_;
      }
      layout->endLayout();
      layouts_.push_back(std::move(layout));
    }
    height_ = lines_ > 0 ? y - extent_.gap : 0;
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
  int lines() const { return lines_; }
  // The lines' boxes from the first line's top to the last line's foot.
  double height() const { return height_; }
  // Where the glyphs' ink lies, relative to the block's top-left corner.
  const QRectF& ink() const { return ink_; }
  const std::vector<std::unique_ptr<QTextLayout>>& layouts() const { return layouts_; }

 private:
  QFont font_;
  FaceExtent extent_;
  std::vector<std::unique_ptr<QTextLayout>> layouts_;
  int lines_ = 0;
  double height_ = 0;
  QRectF ink_;
};

// A block placed in a rectangle: aligned as asked, then moved the least that keeps its
// ink inside; fits when the ink is no larger than the rectangle.
struct Placement {
  QPointF origin;
  bool fits = false;
};

Placement Place(const TextBlock& block, const QRectF& rect, int alignment) {
  double top = rect.top();
  if (alignment & Qt::AlignBottom) top = rect.bottom() - block.height();
  else if (alignment & Qt::AlignVCenter) top = rect.top() + (rect.height() - block.height()) / 2;
  QPointF origin(rect.left(), top);
  const QRectF& ink = block.ink();
  if (ink.isNull()) return {origin, true};
  const QRectF placed = ink.translated(origin);
  const bool fits = ink.width() <= rect.width() + 1e-6 && ink.height() <= rect.height() + 1e-6;
  // Moved to the nearer edge; a block larger than the rectangle keeps its alignment.
  if (fits) {
    if (placed.left() < rect.left()) origin.rx() += rect.left() - placed.left();
    else if (placed.right() > rect.right()) origin.rx() -= placed.right() - rect.right();
    if (placed.top() < rect.top()) origin.ry() += rect.top() - placed.top();
    else if (placed.bottom() > rect.bottom()) origin.ry() -= placed.bottom() - rect.bottom();
  }
  return {origin, fits};
}

QFont ScaledFont(const ReportFont& font, double scale, double ppmm, double logical_dpi,
                 bool shaped) {
  ReportFont scaled = font;
  scaled.points = font.points * scale;
  return DeviceFont(scaled, ppmm * 25.4, logical_dpi, shaped);
}

QRectF InnerRect(const QRectF& rect, double ppmm) {
  const double dx = std::min(kInsetXMm * ppmm, rect.width() / 4);
  const double dy = std::min(kInsetYMm * ppmm, rect.height() / 4);
  return rect.adjusted(dx, dy, -dx, -dy);
}

// A 254 dpi image to measure on when no device is given (10 pixels per millimetre).
QPaintDevice* MeasuringDevice() {
  thread_local QImage device = [] {
    QImage image(1, 1, QImage::Format_RGB32);
    image.setDotsPerMeterX(10000);
    image.setDotsPerMeterY(10000);
    return image;
  }();
  return &device;
}

struct FittedBlock {
  std::unique_ptr<TextBlock> block;
  Placement placement;
  TextFit fit;
};

// The largest size, up to the element's own, at which its text fits the rectangle.
FittedBlock Fit(const PageElement& e, const QRectF& device_rect, double ppmm,
                QPaintDevice* device, bool shaped) {
  const double logical_dpi = device->logicalDpiY();
  const QRectF inner = InnerRect(device_rect, ppmm);
  const auto make = [&](double scale) {
    FittedBlock f;
    f.block = std::make_unique<TextBlock>(e.text, ScaledFont(e.font, scale, ppmm, logical_dpi, shaped),
                                          device, inner.width(), e.word_wrap, e.alignment);
    f.placement = Place(*f.block, inner, e.alignment);
    f.fit = {scale, f.placement.fits};
    return f;
  };
  FittedBlock best = make(1);
  if (best.placement.fits) return best;
  FittedBlock smallest = make(kMinScale);
  if (!smallest.placement.fits) return smallest;
  double low = kMinScale, high = 1;
  best = std::move(smallest);
  for (int i = 0; i < 7; ++i) {
    const double mid = (low + high) / 2;
    FittedBlock trial = make(mid);
    if (trial.placement.fits) {
      low = mid;
      best = std::move(trial);
    } else {
      high = mid;
    }
  }
  return best;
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
  const QFontMetricsF metrics(block.font(), painter.device());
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

void DrawTextElement(QPainter& painter, const PageElement& e, const QRectF& r, double ppmm,
                     bool shaped, bool outline) {
  FittedBlock fitted = Fit(e, r, ppmm, painter.device(), shaped);
  painter.save();
  // Only a text too large even at the smallest size is cut, and then at its own edges.
  if (!fitted.placement.fits) painter.setClipRect(r, Qt::IntersectClip);
  if (outline && HasThaiMarks(e.text)) {
    DrawOutlinedWithTextLayer(painter, *fitted.block, fitted.placement.origin, e.color);
  } else {
    painter.setFont(fitted.block->font());
    painter.setPen(e.color);
    for (const auto& layout : fitted.block->layouts())
      layout->draw(&painter, fitted.placement.origin);
  }
  painter.restore();
}

}  // namespace

double TextHeightMm(const ReportFont& font, const QString& text, double width_mm, bool wrap) {
  QPaintDevice* device = MeasuringDevice();
  const double ppmm = device->logicalDpiY() / 25.4;
  const QFont f = DeviceFont(font, ppmm * 25.4, device->logicalDpiY());
  const double inner_width = width_mm * ppmm - 2 * kInsetXMm * ppmm;
  const TextBlock block(text, f, device, inner_width, wrap, Qt::AlignLeft | Qt::AlignTop);
  // One line needs only its own ink (it fits the box it was drawn for unless its marks
  // stand taller); lines below one another stand a face extent apart.
  const double height =
      block.lines() > 1 ? std::max(block.height(), block.ink().height()) : block.ink().height();
  return height / ppmm + 2 * kInsetYMm;
}

TextFit FitText(const PageElement& element) {
  QPaintDevice* device = MeasuringDevice();
  const double device_ppmm = device->logicalDpiY() / 25.4;
  const QRectF r(element.rect.x() * device_ppmm, element.rect.y() * device_ppmm,
                 element.rect.width() * device_ppmm, element.rect.height() * device_ppmm);
  return Fit(element, r, device_ppmm, device, true).fit;
}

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
        DrawTextElement(painter, e, r, ppmm, shaped, outline);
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

}  // namespace platform::report
