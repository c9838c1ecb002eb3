#pragma once
// Test-only: reads a metafile back with an independent reader installed from Debian
// (libwmf's wmf2svg for WMF, libemf2svg's emf2svg-conv for EMF) and rasterises the SVG
// it writes with QSvgRenderer.
#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <vector>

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

// The tests' own walk through a metafile's records, for what the readers above skip: an
// EMF header's record and byte counts, a WMF's placeable checksum and its header's
// sizes, and the fonts' escapements (the angle the digits run at).
struct MetafileRecords {
  QString Error;  // empty when every record lies within the file and the last one ends it
  bool Emf = false;
  int Records = 0;  // counted, the header record included
  int FileBytes = 0;
  // EMF: what EMR_HEADER says.
  int HeaderRecords = 0;
  int HeaderBytes = 0;
  // WMF: the placeable header's checksum as stored and as its ten words give it, and
  // what META_HEADER says of the file's size and its longest record, in words.
  int StoredChecksum = -1;
  int ComputedChecksum = -2;
  int HeaderFileWords = 0;
  int HeaderLongestRecord = 0;
  int LongestRecord = 0;  // in words, as counted
  // Escapement of every font created, in order, tenths of a degree counter-clockwise.
  std::vector<int> Escapements;
};
MetafileRecords WalkMetafile(const QByteArray& bytes);

// A picture of one pixel a module needs a scale of 4: libwmf fits a drawing half a
// pixel inside the picture's edges, so its modules are 0.99 pixels wide.
ReadBack ReadMetafile(const QString& file, int scale = 2);

}  // namespace barcode::testing
