#pragma once
// Test-only: reads a metafile back with an independent reader installed from Debian
// (libwmf's wmf2svg for WMF, libemf2svg's emf2svg-conv for EMF) and rasterises the SVG
// it writes with QSvgRenderer.
#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

namespace barcode::testing {

struct ReadBack {
  QString Error;   // the reader's complaint; empty when it read the file
  QByteArray Svg;  // what the reader made of it, as written (libwmf writes a WMF's
                   // 8-bit text bytes as they are)
  QSize Size;      // the picture's size as the reader understood it
  // The picture at `scale` times its size on white, with a white margin of 64 pixels
  // all round, so readers find the quiet zone a barcode needs.
  QImage Image;
  // The picture at its own size, one pixel a unit, on white.
  QImage Plain;
};

// A picture of one pixel a module needs a scale of 4: libwmf fits a drawing half a
// pixel inside the picture's edges, so its modules are 0.99 pixels wide.
ReadBack ReadMetafile(const QString& file, int scale = 2);

}  // namespace barcode::testing
