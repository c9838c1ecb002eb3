#pragma once
// A generated report: pages of positioned text, lines, boxes, images and custom-painted
// rectangles, all in millimetres from the paper's top-left corner. A report builds it
// once; the renderer draws it any number of times (preview repaints, printing, PDF), so
// nothing in it depends on the device it is drawn on. Custom elements carry their own
// painter, called with the element's rectangle in device pixels at the device's
// resolution.
#include <QColor>
#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QPainter;

namespace toolkit::report {

// A font as a report names it. The family is mapped to an installed one when drawn
// (see ResolveFontFamily), the size stays in points of the paper.
struct ReportFont {
  QString family = QStringLiteral("EucrosiaUPC");
  double points = 12;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool operator==(const ReportFont&) const = default;
};

enum class PenStyle { Solid, Dotted, Dashed };
enum class ImageFit { Clip, Stretch, KeepAspect };

// Painter of a custom element: its rectangle in device pixels, and the scale the page is
// drawn at (device pixels per millimetre of paper).
using CustomPainter = std::function<void(QPainter&, const QRectF&, double pixels_per_mm)>;

struct PageElement {
  enum class Kind { Text, Line, Box, Image, Custom };
  Kind kind = Kind::Text;
  QString name;   // the report item that made it, for dumps and tests
  QRectF rect;    // millimetres; a line runs from topLeft to bottomRight
  // Text.
  QString text;
  ReportFont font;
  int alignment = 0;  // Qt::Alignment flags
  bool word_wrap = false;
  // A text that grows its row: the height it was designed with, before it grew to hold
  // its lines (0: a text that keeps its rectangle).
  double designed_height = 0;
  QColor color = Qt::black;
  QColor background;  // invalid: transparent
  // Line and box.
  PenStyle pen = PenStyle::Solid;
  double pen_width = 0.2;  // millimetres
  QColor fill;             // invalid: not filled
  // Image.
  QImage image;
  ImageFit fit = ImageFit::Stretch;
  // Custom.
  std::shared_ptr<const CustomPainter> painter;
};

struct ModelPage {
  std::vector<PageElement> elements;
};

struct PageModel {
  QSizeF paper;  // millimetres, width x height as printed (orientation applied)
  int copies = 1;
  std::vector<ModelPage> pages;

  // One line per page and per element, positions to 0.1 mm: how tests read a report.
  QString Dump() const;
};

// The installed family that stands in for a report font family (the Thai UPC fonts map
// to the TLWG fonts) and the factor its point size is scaled by to print as large.
struct FontStandIn {
  QString family;
  double scale = 1.0;
};
FontStandIn ResolveFontFamily(const QString& family);

}  // namespace toolkit::report
