#pragma once
// The things a report band holds. Every item has a name (what handlers and tests find it
// by), a rectangle in millimetres relative to its band's top-left corner and an enabled
// flag (a disabled item prints nothing). An item turns itself into page-model elements
// when its band prints; items that keep running values (sums, counts) hear of every
// record, whether or not their band prints that record.
#include <QDateTime>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>

#include "toolkit/report/page_model.h"

namespace toolkit::report {

class Report;

// What an item sees while it prints.
class PrintContext {
 public:
  explicit PrintContext(const Report& report) : report_(report) {}
  const Report& report() const { return report_; }
  // The current row's value of a field (while a group footer or the summary prints:
  // the last row of the group or of the report).
  QVariant Value(const QString& field) const;
  int PageNumber() const;
  int DetailNumber() const;
  QDateTime Now() const;

 private:
  const Report& report_;
};

class ReportItem {
 public:
  ReportItem(QString name, QRectF rect) : rect(rect), name_(std::move(name)) {}
  virtual ~ReportItem() = default;
  ReportItem(const ReportItem&) = delete;
  ReportItem& operator=(const ReportItem&) = delete;

  const QString& name() const { return name_; }
  QRectF rect;  // millimetres within the band
  bool enabled = true;

  // The height the item's content needs from the band's top (auto-stretching items);
  // the band grows to the tallest.
  virtual double NeededBottom(const PrintContext&) const { return rect.bottom(); }
  // Appends the item's elements; origin is the band's top-left on the page.
  virtual void Print(const PrintContext& context, QPointF origin, ModelPage& page) = 0;
  // Running values: the report starts, a record is read, the item's band printed.
  virtual void Reset() {}
  virtual void NewRecord(const PrintContext&) {}
  virtual void AfterBandPrint() {}
  // The fields the item reads, so the report can keep them for footers.
  virtual QStringList Fields() const { return {}; }

 private:
  QString name_;
};

// A single text in a rectangle: caption, field, expression or system data. Nothing of
// it prints outside the rectangle and no line is cut: a text larger than its rectangle
// wraps within the width when word_wrap is set (names, addresses), and with
// auto_stretch the band grows to give the lines room; whatever still does not fit
// (a figure on its one line, wrapped lines in a fixed box) prints smaller until it does.
class TextItem : public ReportItem {
 public:
  using ReportItem::ReportItem;
  ReportFont font;
  int alignment = 0x0001 | 0x0080;  // Qt::AlignLeft | Qt::AlignVCenter
  QColor color = Qt::black;
  QColor background;       // invalid: transparent
  bool word_wrap = false;     // lines break within the width
  bool auto_stretch = false;  // wrapped text grows the band downwards
  // A growing text grows at most to this height (millimetres; 0: as far as its lines
  // need): the box it has on the form. Lines that need more room print smaller within it.
  double most_height = 0;
  // Shown as it stands, or formatted from data.
  virtual QString Text(const PrintContext& context) const = 0;

  double NeededBottom(const PrintContext& context) const override;
  void Print(const PrintContext& context, QPointF origin, ModelPage& page) override;
};

// Fixed text; handlers change it before its band prints.
class LabelItem : public TextItem {
 public:
  LabelItem(QString name, QRectF rect, QString caption = {})
      : TextItem(std::move(name), rect), caption(std::move(caption)) {}
  QString caption;
  QString Text(const PrintContext&) const override { return caption; }
};

// Lines of text, word-wrapped in their rectangle, growing the band when asked.
class MemoItem : public TextItem {
 public:
  MemoItem(QString name, QRectF rect) : TextItem(std::move(name), rect) {
    word_wrap = true;
    alignment = 0x0001 | 0x0020;  // Qt::AlignLeft | Qt::AlignTop
  }
  QStringList lines;
  QString Text(const PrintContext&) const override { return lines.join(QLatin1Char('\n')); }
};

// Formats a value with a display picture: numbers by FormatNumberPicture, dates by the
// date-time picture (the short date format when none), texts by FormatTextPicture.
QString FormatValue(const QVariant& value, const QString& picture);

// A field of the current row.
class FieldItem : public TextItem {
 public:
  FieldItem(QString name, QRectF rect, QString field, QString picture = {})
      : TextItem(std::move(name), rect), field(std::move(field)), picture(std::move(picture)) {}
  QString field;
  QString picture;
  QString Text(const PrintContext& context) const override;
  QStringList Fields() const override { return {field}; }
};

// A running value over the records: a sum of a field, a count of records, or the
// field itself. With reset_after_print it starts again after its band prints (group
// footers); without, it runs through the whole report.
class ExpressionItem : public TextItem {
 public:
  enum class Kind { Sum, Count, Value };
  ExpressionItem(QString name, QRectF rect, Kind kind, QString field = {},
                 QString picture = {})
      : TextItem(std::move(name), rect),
        kind(kind),
        field(std::move(field)),
        picture(std::move(picture)) {}
  Kind kind;
  QString field;
  QString picture;
  bool reset_after_print = true;

  double value() const { return value_; }
  QString Text(const PrintContext& context) const override;
  void Reset() override { value_ = 0; }
  void NewRecord(const PrintContext& context) override;
  void AfterBandPrint() override {
    if (reset_after_print) value_ = 0;
  }
  QStringList Fields() const override { return field.isEmpty() ? QStringList{} : QStringList{field}; }

 private:
  double value_ = 0;
};

// Values the report knows by itself.
class SystemDataItem : public TextItem {
 public:
  enum class Kind { Date, Time, DateTime, PageNumber, DetailNumber };
  SystemDataItem(QString name, QRectF rect, Kind kind, QString prefix = {})
      : TextItem(std::move(name), rect), kind(kind), prefix(std::move(prefix)) {}
  Kind kind;
  QString prefix;  // printed before the value
  QString Text(const PrintContext& context) const override;
};

// Lines and rectangles. A horizontal line runs along the middle of the rectangle, a
// vertical one down its middle.
class ShapeItem : public ReportItem {
 public:
  enum class Kind { HorizontalLine, VerticalLine, Rectangle };
  ShapeItem(QString name, QRectF rect, Kind kind, PenStyle pen = PenStyle::Solid)
      : ReportItem(std::move(name), rect), kind(kind), pen(pen) {}
  Kind kind;
  PenStyle pen;
  double pen_width = 0.2;  // millimetres
  QColor color = Qt::black;
  QColor fill;  // rectangles only; invalid: not filled
  void Print(const PrintContext& context, QPointF origin, ModelPage& page) override;
};

// A picture, stretched into the rectangle, kept in proportion, or clipped.
class ImageItem : public ReportItem {
 public:
  ImageItem(QString name, QRectF rect) : ReportItem(std::move(name), rect) {}
  QImage image;
  ImageFit fit = ImageFit::Stretch;
  // Loads a picture file; false when it is missing or not a picture.
  bool Load(const QString& path);
  void Print(const PrintContext& context, QPointF origin, ModelPage& page) override;
};

// Paints itself on the device: at print time it hands the page model a painter, which
// the renderer calls with the item's rectangle in device pixels.
class PainterItem : public ReportItem {
 public:
  using ReportItem::ReportItem;
  // Called when the band prints; the painter it returns is kept in the page model, so
  // it must carry whatever it paints (not refer back to the item).
  std::function<CustomPainter(const PrintContext&)> capture;
  void Print(const PrintContext& context, QPointF origin, ModelPage& page) override;
};

}  // namespace toolkit::report
