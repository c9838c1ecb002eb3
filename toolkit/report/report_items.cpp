/*
 * Formats report values and turns items into page elements. Each Print shifts the item's
 * band-relative rectangle by the band's origin and appends at most one element to the page. Texts
 * come from Text(), which reads fields from the report through PrintContext and shapes them with
 * FormatValue or the number pictures; NeededBottom measures that same text so the band can grow.
 * ExpressionItem keeps its own running value, so NewRecord has to hear of a row before a band
 * showing its total prints.
 */
#include "toolkit/report/report_items.h"

#include <QFont>
#include <QImageReader>
#include <QMetaType>
#include <algorithm>

#include "toolkit/report/page_renderer.h"
#include "toolkit/report/picture_format.h"
#include "toolkit/report/report.h"
#include "platform/text/date_text.h"

namespace toolkit::report {
namespace {

// Days since 30 December 1899, the date-time the date pictures take.
double ToDateTime(const QDateTime& value) {
  static const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0));
  // The whole part counts days and the fraction is the time of day: noon on 1 January 1900 gives
  // 2.5.
  return static_cast<double>(epoch.msecsTo(value)) / 86400000.0;
}

}  // namespace

QVariant PrintContext::Value(const QString& field) const { return report_.Value(field); }
int PrintContext::PageNumber() const { return report_.page_number(); }
int PrintContext::DetailNumber() const { return report_.detail_number(); }
QDateTime PrintContext::Now() const { return report_.now(); }

QString FormatValue(const QVariant& value, const QString& picture) {
  if (!value.isValid() || value.isNull()) return {};
  const std::string pic = picture.toStdString();
  switch (value.metaType().id()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
      return QString::fromStdString(FormatNumberPicture(pic, value.toDouble()));
    case QMetaType::QDate:
    case QMetaType::QDateTime: {
      // A plain date becomes the first moment of its day, so dates and date-times share one
      // conversion.
      const QDateTime dt = value.metaType().id() == QMetaType::QDate
                               ? value.toDate().startOfDay()
                               : value.toDateTime();
      const std::string date_picture = pic.empty() ? "dd/mm/yyyy" : pic;
      // A picture the formatter rejects with ConvertError leaves the text blank instead of failing
      // the whole build.
      try {
        return QString::fromStdString(platform::text::FormatDateTime(date_picture, ToDateTime(dt)));
      } catch (const platform::text::ConvertError&) {
        return {};
      }
    }
    default:
      return QString::fromStdString(FormatTextPicture(pic, value.toString().toStdString()));
  }
}

double TextItem::NeededBottom(const PrintContext& context) const {
  if (!auto_stretch || !word_wrap) return rect.bottom();
  // Text needing 12 mm in a rectangle whose top is at 5 mm gives 17, measured from the band's top.
  return rect.top() + GrownHeightMm(font, Text(context), rect.size(), alignment, most_height);
}

void TextItem::Print(const PrintContext& context, QPointF origin, ModelPage& page) {
  PageElement e;
  e.kind = PageElement::Kind::Text;
  e.name = name();
  e.rect = rect.translated(origin);
  e.text = Text(context);
  // The rectangle is already in page coordinates while NeededBottom is relative to the band, so
  // the origin is added: band at 40, needed 17, bottom 57. NeededBottom evaluates Text again, so
  // an override of Text must give the same string both times.
  if (auto_stretch && word_wrap) {
    e.designed_height = rect.height();
    e.rect.setBottom(origin.y() + NeededBottom(context));
  }
  e.font = font;
  e.alignment = alignment;
  e.word_wrap = word_wrap;
  e.color = color;
  e.background = background;
  page.elements.push_back(std::move(e));
}

QString FieldItem::Text(const PrintContext& context) const {
  return FormatValue(context.Value(field), picture);
}

QString ExpressionItem::Text(const PrintContext& context) const {
  if (kind == Kind::Value) return FormatValue(context.Value(field), picture);
  return QString::fromStdString(FormatNumberPicture(picture.toStdString(), value_));
}

void ExpressionItem::NewRecord(const PrintContext& context) {
  switch (kind) {
    // A missing field, or text that is no number, converts to 0 and leaves the sum as it was.
    case Kind::Sum: value_ += context.Value(field).toDouble(); break;
    case Kind::Count: value_ += 1; break;
    case Kind::Value: break;
  }
}

QString SystemDataItem::Text(const PrintContext& context) const {
  const QDateTime now_time = context.Now();
  const double now = ToDateTime(now_time);
  // Pages are dated as every other date of the program is written: dd/mm/yyyy in the
  // Buddhist era.
  const QDate today = now_time.date();
  // 5 March 2024 prints as 05/03/2567.
  const QString date = QString::asprintf("%02d/%02d/%04d", today.day(), today.month(),
                                         today.year() + 543);
  switch (kind) {
    case Kind::Date: return prefix + date;
    case Kind::Time: return prefix + QString::fromStdString(platform::text::TimeToStr(now));
    case Kind::DateTime:
      return prefix + date + QLatin1Char(' ') + QString::fromStdString(platform::text::TimeToStr(now));
    case Kind::PageNumber: return prefix + QString::number(context.PageNumber());
    case Kind::DetailNumber: return prefix + QString::number(context.DetailNumber());
  }
  return prefix;
}

void ShapeItem::Print(const PrintContext&, QPointF origin, ModelPage& page) {
  PageElement e;
  e.name = name();
  e.pen = pen;
  e.pen_width = pen_width;
  e.color = color;
  const QRectF r = rect.translated(origin);
  switch (kind) {
    case Kind::HorizontalLine:
      e.kind = PageElement::Kind::Line;
      // A rectangle from 20 to 30 mm down the page puts the line at 25.
      e.rect = QRectF(QPointF(r.left(), r.center().y()), QPointF(r.right(), r.center().y()));
      break;
    case Kind::VerticalLine:
      e.kind = PageElement::Kind::Line;
      e.rect = QRectF(QPointF(r.center().x(), r.top()), QPointF(r.center().x(), r.bottom()));
      break;
    case Kind::Rectangle:
      e.kind = PageElement::Kind::Box;
      e.rect = r;
      e.fill = fill;
      break;
  }
  page.elements.push_back(std::move(e));
}

bool ImageItem::Load(const QString& path) {
  QImageReader reader(path);
  QImage loaded = reader.read();
  // image is replaced only after a successful read; a failed load keeps the picture already there.
  if (loaded.isNull()) return false;
  image = std::move(loaded);
  return true;
}

void ImageItem::Print(const PrintContext&, QPointF origin, ModelPage& page) {
  PageElement e;
  e.kind = PageElement::Kind::Image;
  e.name = name();
  e.rect = rect.translated(origin);
  e.image = image;
  e.fit = fit;
  page.elements.push_back(std::move(e));
}

void PainterItem::Print(const PrintContext& context, QPointF origin, ModelPage& page) {
  if (!capture) return;
  PageElement e;
  e.kind = PageElement::Kind::Custom;
  e.name = name();
  e.rect = rect.translated(origin);
  // capture runs now, while the context still stands at this row and page; the renderer calls its
  // result later.
  e.painter = std::make_shared<const CustomPainter>(capture(context));
  page.elements.push_back(std::move(e));
}

}  // namespace toolkit::report
