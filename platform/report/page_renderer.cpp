#include "platform/report/page_renderer.h"

#include <QFont>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>
#include <QPrinter>
#include <algorithm>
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

double DrawWrappedText(QPainter* painter, QPaintDevice* device, const QRectF& rect,
                       int alignment, const QFont& font, const QString& text) {
  const double pitch = 1.25 * font.pointSizeF() * device->logicalDpiY() / 72;
  std::vector<std::unique_ptr<QTextLayout>> paragraphs;
  double height = 0;
  for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
    auto layout = std::make_unique<QTextLayout>(paragraph, font, device);
    QTextOption option(static_cast<Qt::Alignment>(alignment & Qt::AlignHorizontal_Mask));
    option.setWrapMode(QTextOption::WordWrap);
    layout->setTextOption(option);
    layout->beginLayout();
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
      line.setLineWidth(rect.width());
      line.setPosition(QPointF(0, height));
      height += pitch;
    }
    layout->endLayout();
    paragraphs.push_back(std::move(layout));
  }
  if (!painter) return height;
  double top = rect.top();
  if (alignment & Qt::AlignBottom) top = rect.bottom() - height;
  else if (alignment & Qt::AlignVCenter) top = rect.top() + (rect.height() - height) / 2;
  // Lines past the rectangle are cut, as a fixed box cuts its overflow.
  painter->save();
  painter->setClipRect(rect, Qt::IntersectClip);
  for (const auto& layout : paragraphs) layout->draw(painter, QPointF(rect.left(), top));
  painter->restore();
  return height;
}

void RenderPage(const PageModel& model, int index, QPainter& painter, double ppmm,
                bool shaped) {
  if (index < 0 || index >= static_cast<int>(model.pages.size())) return;
  const double logical_dpi = painter.device() ? painter.device()->logicalDpiY() : 96;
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
        const QFont font = DeviceFont(e.font, ppmm * 25.4, logical_dpi, shaped);
        painter.setFont(font);
        painter.setPen(e.color);
        if (e.word_wrap)
          DrawWrappedText(&painter, painter.device(), r, e.alignment, font, e.text);
        else
          painter.drawText(r, e.alignment | Qt::TextDontClip, e.text);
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

QImage RenderPageImage(const PageModel& model, int index, double dpi) {
  const double ppmm = dpi / 25.4;
  QImage image(std::max(1, qRound(model.paper.width() * ppmm)),
               std::max(1, qRound(model.paper.height() * ppmm)), QImage::Format_RGB32);
  image.setDotsPerMeterX(qRound(dpi / 0.0254));
  image.setDotsPerMeterY(qRound(dpi / 0.0254));
  image.fill(Qt::white);
  QPainter painter(&image);
  RenderPage(model, index, painter, ppmm);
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
    RenderPage(model, i, painter, ppmm, /*shaped=*/false);
  }
  return painter.end();
}

}  // namespace platform::report
