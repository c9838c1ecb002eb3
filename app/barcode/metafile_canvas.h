#pragma once
// A paint device whose painter records a Windows metafile or an enhanced metafile, so
// a barcode is painted for a metafile by the same PaintBarCode that paints it on the
// screen, a bitmap, an SVG or a PDF.
//
// The device is the picture's size in pixels at 96 dots per inch (fonts are measured
// there too). Rectangles, polygons and paths become filled polygons, lines and
// outlines polylines, and text keeps its font, colour, angle and the advances Qt laid
// it out with. Solid and hatched brushes are kept; other brushes (dense patterns,
// gradients, textures) become their colour. Clipping, transparency and pictures are
// not recorded: the barcode painter uses none of them.
#include <QByteArray>
#include <QPaintDevice>
#include <QSize>
#include <memory>

#include "app/barcode/metafile_writer.h"

namespace barcode {

class MetafilePaintEngine;

class MetafileCanvas : public QPaintDevice {
 public:
  MetafileCanvas(MetafileKind kind, QSize size);
  ~MetafileCanvas() override;

  QPaintEngine* paintEngine() const override;
  // The file, complete once the painter on this device has ended; empty before.
  QByteArray Bytes() const;

 protected:
  int metric(PaintDeviceMetric metric) const override;

 private:
  QSize size_;
  std::unique_ptr<MetafilePaintEngine> engine_;
};

}  // namespace barcode
