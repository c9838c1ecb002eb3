/*
 * Records what a QPainter draws on a MetafileCanvas as calls on a MetafileWriter and keeps the
 * finished metafile as bytes. QPainter starts the engine with begin, which makes a fresh writer,
 * passes pen, brush and transform through updateState, and then calls the draw methods. These map
 * points to whole device pixels and hand the writer its pen, brush, font and background before
 * each shape or text. The end call finishes the writer and stores its bytes, so Bytes has a
 * picture to return only after the painter has ended.
 */
#include "app/barcode/metafile_canvas.h"

#include <QFontMetricsF>
#include <QPaintEngine>
#include <QPainterPath>
#include <QTransform>
#include <cmath>
#include <numbers>

namespace barcode {

namespace {

// Both the point-to-pixel conversion of fonts and every dpi metric of the canvas use this value;
// they must agree, or text would be measured at one size and recorded at another.
constexpr int kDpi = 96;

// Packs the colour as GDI's COLORREF, with red in the lowest byte: (255, 128, 0) gives 0x0080FF.
// Alpha is dropped, so callers test for full transparency themselves.
uint32_t ColorRef(const QColor& c) {
  return static_cast<uint32_t>(c.red()) | (static_cast<uint32_t>(c.green()) << 8) |
         (static_cast<uint32_t>(c.blue()) << 16);
}

// Rounds to the nearest pixel instead of truncating, so two shapes that share an edge before
// rounding still share it afterwards.
MetaPoint Round(const QPointF& p) {
  return {static_cast<int32_t>(std::lround(p.x())), static_cast<int32_t>(std::lround(p.y()))};
}

std::vector<MetaPoint> Round(const QPolygonF& polygon) {
  std::vector<MetaPoint> out;
  out.reserve(static_cast<size_t>(polygon.size()));
  for (const QPointF& p : polygon) out.push_back(Round(p));
  return out;
}

}  // namespace

// Every primitive arrives in the painter's coordinates with the painter's state; the
// engine claims every feature so that QPainter hands them over untransformed, and
// maps them through the state's transform itself.
class MetafilePaintEngine : public QPaintEngine {
 public:
  // AllFeatures stops QPainter from emulating transforms or brushes by itself, which would
  // otherwise reach the engine as already altered primitives.
  MetafilePaintEngine(MetafileKind kind, QSize size)
      : QPaintEngine(AllFeatures), kind_(kind), size_(size) {}

  QByteArray bytes() const { return bytes_; }

  // Each painting session starts a new writer and drops the previous bytes. The device is kept
  // because drawTextItem measures its fonts against it.
  bool begin(QPaintDevice* device) override {
    device_ = device;
    writer_ = MetafileWriter::Make(kind_, size_.width(), size_.height());
    bytes_.clear();
    return true;
  }

  // Finish returns the whole file as a byte string with embedded zeros, so its size is passed on
  // explicitly. The writer is gone afterwards; drawing is possible only between begin and end.
  bool end() override {
    const std::string file = writer_->Finish();
    bytes_ = QByteArray(file.data(), static_cast<qsizetype>(file.size()));
    writer_.reset();
    return true;
  }

  Type type() const override { return User; }

  // Copies just the parts flagged as changed; the others keep their values from earlier calls,
  // which is why they live in members.
  void updateState(const QPaintEngineState& state) override {
    const DirtyFlags dirty = state.state();
    if (dirty & DirtyPen) pen_ = state.pen();
    if (dirty & DirtyBrush) brush_ = state.brush();
    if (dirty & DirtyTransform) transform_ = state.transform();
    if (dirty & DirtyBackground) background_ = state.backgroundBrush().color();
    if (dirty & DirtyBackgroundMode) opaque_ = state.backgroundMode() == Qt::OpaqueMode;
  }

  // Maps the four corners one by one, so a rotated rectangle stays a true four-sided polygon and
  // does not grow to its bounding box. It is filled without an outline, whatever the pen.
  void drawRects(const QRectF* rects, int count) override {
    for (int i = 0; i < count; ++i) {
      const QRectF& r = rects[i];
      QPolygonF corners;
      corners << r.topLeft() << r.topRight() << r.bottomRight() << r.bottomLeft();
      Fill({Round(transform_.map(corners))}, false, true);
    }
  }

  // The pen is set once for the whole batch, since the state cannot change within one call.
  void drawLines(const QLineF* lines, int count) override {
    if (!UsePen()) return;
    for (int i = 0; i < count; ++i)
      writer_->Polyline(
          {Round(transform_.map(lines[i].p1())), Round(transform_.map(lines[i].p2()))});
  }

  // A polyline is only stroked and stays open. The other modes are filled and outlined in one go,
  // with the winding rule for winding and convex polygons and the alternate rule for odd-even
  // ones.
  void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override {
    QPolygonF polygon;
    for (int i = 0; i < count; ++i) polygon << transform_.map(points[i]);
    if (mode == PolylineMode) {
      if (UsePen()) writer_->Polyline(Round(polygon));
      return;
    }
    Fill({Round(polygon)}, mode == WindingMode || mode == ConvexMode, true);
  }

  // Fills first and strokes second, so the outline lies on top. All fill polygons go out in one
  // call, because a hole appears only when its contour is filled together with the one around it.
  void drawPath(const QPainterPath& path) override {
    const QPainterPath mapped = transform_.map(path);
    if (brush_.style() != Qt::NoBrush) {
      std::vector<std::vector<MetaPoint>> polygons;
      for (const QPolygonF& polygon : mapped.toFillPolygons()) polygons.push_back(Round(polygon));
      Fill(polygons, path.fillRule() == Qt::WindingFill, false);
    }
    // Fill has left a null pen in the writer, so UsePen must set the painter's pen again before
    // the subpaths are stroked.
    if (UsePen())
      for (const QPolygonF& polygon : mapped.toSubpathPolygons()) writer_->Polyline(Round(polygon));
  }

  // Text takes its colour from the pen, so without a pen nothing is drawn. The point p is the
  // start of the baseline, which matches the baseline alignment the writer sets.
  void drawTextItem(const QPointF& p, const QTextItem& item) override {
    const QString text = item.text();
    if (text.isEmpty() || pen_.style() == Qt::NoPen) return;
    const QFont font = item.font();
    // The em height on this device, then as far as the transform scales it.
    const double em = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * kDpi / 72.0;
    // The square root of the determinant is the length factor of a uniform scale and is unaffected
    // by rotation: scaling by 2 gives a determinant of 4 and a factor of 2.
    const double scale = std::sqrt(std::abs(transform_.determinant()));
    const QPointF origin = transform_.map(QPointF(0, 0));
    const QPointF along = transform_.map(QPointF(1, 0)) - origin;
    // Device y grows downwards; the escapement turns counter-clockwise.
    int escapement =
        static_cast<int>(std::lround(std::atan2(-along.y(), along.x()) * 1800 / std::numbers::pi));
    // The angle is in tenths of a degree and kept from 0 to 3599. A quarter turn clockwise maps
    // (1, 0) to (0, 1), which gives -900 and then 2700.
    if (escapement < 0) escapement += 3600;
    MetaFont meta;
    meta.Face = font.family().toStdU16String();
    // At least 1, because GDI reads a height of 0 as a request for its default size.
    meta.Height = std::max(1, static_cast<int>(std::lround(em * scale)));
    meta.Escapement = escapement;
    meta.Bold = font.weight() >= QFont::DemiBold;
    meta.Italic = font.italic();
    writer_->SetFont(meta);
    writer_->SetTextColor(ColorRef(pen_.color()));
    writer_->SetBackground(opaque_, ColorRef(background_));
    // Each character's advance as Qt lays the text out on this device, shaping
    // included (a Thai mark above its letter advances nothing), rounded so the
    // positions do not drift along the text.
    const QFontMetricsF metrics(font, device_);
    // Each end position is rounded and the advance is the difference to the last one. Three
    // characters of 7.4 pixels end at 7, 15 and 22, giving 7, 8 and 7; rounding each alone would
    // lose a pixel.
    std::vector<int> advances;
    int placed = 0;
    for (qsizetype i = 1; i <= text.size(); ++i) {
      const int end =
          static_cast<int>(std::lround(metrics.horizontalAdvance(text.left(i)) * scale));
      advances.push_back(end - placed);
      placed = end;
    }
    writer_->Text(Round(transform_.map(p)), text.toStdU16String(), advances);
  }

  // Pictures are not part of a barcode; nothing the painter draws arrives here.
  void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}

 private:
  // Sets the writer's pen from the painter's; false when nothing is to be stroked.
  bool UsePen() {
    // The writer gets the pen even when the answer is false; it is then a null pen.
    writer_->SetPen(ToMetaPen());
    writer_->SetBackground(opaque_, ColorRef(background_));
    return pen_.style() != Qt::NoPen && pen_.color().alpha() != 0;
  }

  MetaPen ToMetaPen() const {
    MetaPen meta;
    // Every invisible pen becomes the same null pen, so the writer finds it equal to the last one
    // and creates no new object.
    if (pen_.style() == Qt::NoPen || pen_.color().alpha() == 0) {
      meta.Style = MetaPenStyle::Null;
      meta.Color = 0;
      meta.Width = 0;  // a reader that pads its bounds by the pen's width pads nothing
      return meta;
    }
    switch (pen_.style()) {
      case Qt::DashLine:
        meta.Style = MetaPenStyle::Dash;
        break;
      case Qt::DotLine:
        meta.Style = MetaPenStyle::Dot;
        break;
      case Qt::DashDotLine:
        meta.Style = MetaPenStyle::DashDot;
        break;
      case Qt::DashDotDotLine:
        meta.Style = MetaPenStyle::DashDotDot;
        break;
      default:
        meta.Style = MetaPenStyle::Solid;
    }
    // Cosmetic and zero-width pens are one pixel wide at any scale. Others grow with the transform
    // but never fall below one pixel: 1.5 at a scale of 2 gives 3.
    const double scale = std::sqrt(std::abs(transform_.determinant()));
    meta.Width = pen_.isCosmetic() || pen_.widthF() == 0
                     ? 1
                     : std::max(1, static_cast<int>(std::lround(pen_.widthF() * scale)));
    meta.Color = ColorRef(pen_.color());
    return meta;
  }

  MetaBrush ToMetaBrush() const {
    MetaBrush meta;
    const Qt::BrushStyle style = brush_.style();
    QColor color = brush_.color();
    // A gradient is reduced to the colour of its first stop, and that colour's alpha then decides
    // whether anything is filled.
    if (brush_.gradient() && !brush_.gradient()->stops().isEmpty())
      color = brush_.gradient()->stops().first().second;
    if (style == Qt::NoBrush || color.alpha() == 0) {
      meta.Style = MetaBrushStyle::Null;
      meta.Color = 0;
      return meta;
    }
    meta.Color = ColorRef(color);
    // The numbers are GDI's hatch styles. A pattern that is not in the table keeps the style
    // MetaBrush starts with, and only its colour is carried over.
    static const struct {
      Qt::BrushStyle qt;
      uint16_t hatch;
    } kHatches[] = {{Qt::HorPattern, 0},   {Qt::VerPattern, 1},   {Qt::FDiagPattern, 2},
                    {Qt::BDiagPattern, 3}, {Qt::CrossPattern, 4}, {Qt::DiagCrossPattern, 5}};
    for (const auto& h : kHatches)
      if (h.qt == style) {
        meta.Style = MetaBrushStyle::Hatched;
        meta.Hatch = h.hatch;
      }
    return meta;
  }

  // Fills with the painter's brush; the outline with its pen when with_pen.
  void Fill(const std::vector<std::vector<MetaPoint>>& polygons, bool winding, bool with_pen) {
    const MetaBrush brush = ToMetaBrush();
    MetaPen pen = ToMetaPen();
    // The null pen replaces the painter's pen only in the writer; pen_ itself stays, so a later
    // stroke can still use it.
    if (!with_pen) pen = MetaPen{MetaPenStyle::Null, 0, 0};
    if (brush.Style == MetaBrushStyle::Null && pen.Style == MetaPenStyle::Null) return;
    writer_->SetBrush(brush);
    writer_->SetPen(pen);
    writer_->SetBackground(opaque_, ColorRef(background_));
    writer_->Polygons(polygons, winding);
  }

  const MetafileKind kind_;
  const QSize size_;
  QPaintDevice* device_ = nullptr;
  std::unique_ptr<MetafileWriter> writer_;
  QByteArray bytes_;
  QPen pen_;
  QBrush brush_;
  QTransform transform_;
  QColor background_ = Qt::white;
  bool opaque_ = false;
};

MetafileCanvas::MetafileCanvas(MetafileKind kind, QSize size)
    : size_(size), engine_(std::make_unique<MetafilePaintEngine>(kind, size)) {}

// Defined here, where MetafilePaintEngine is complete, because the header only declares it and
// unique_ptr needs the full type to delete it.
MetafileCanvas::~MetafileCanvas() = default;

QPaintEngine* MetafileCanvas::paintEngine() const { return engine_.get(); }

QByteArray MetafileCanvas::Bytes() const {
  // While a painter is active this returns nothing, so a half-written picture is never handed out.
  return engine_->isActive() ? QByteArray() : engine_->bytes();
}

int MetafileCanvas::metric(PaintDeviceMetric metric) const {
  switch (metric) {
    case PdmWidth:
      return size_.width();
    case PdmHeight:
      return size_.height();
    case PdmWidthMM:
      // Millimetres are whole numbers here, so they are approximate: 300 pixels are 79.375 mm and
      // are reported as 79.
      return static_cast<int>(std::lround(size_.width() * 25.4 / kDpi));
    case PdmHeightMM:
      return static_cast<int>(std::lround(size_.height() * 25.4 / kDpi));
    case PdmNumColors:
      return 0xFFFFFF;
    case PdmDepth:
      return 24;
    case PdmDpiX:
    case PdmDpiY:
    case PdmPhysicalDpiX:
    case PdmPhysicalDpiY:
      return kDpi;
    case PdmDevicePixelRatio:
      return 1;
    case PdmDevicePixelRatioScaled:
      return static_cast<int>(devicePixelRatioFScale());
    default:
      return QPaintDevice::metric(metric);
  }
}

}  // namespace barcode
