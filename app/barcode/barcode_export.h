#pragma once
// A barcode control's pictures, printing and symbology list, all painted through
// PaintBarCode: bitmaps (BMP, PNG), the vector forms (SVG and PDF, where Linux has no
// Windows metafiles), the clipboard (image/png and image/svg+xml), a rectangle on a
// printer, a numbered series of labels on a grid, and an HTML page listing every
// symbology with its pictures.
//
// A picture is the control's Width by Height in pixels. An empty file name asks for one
// through the dialog services; a cancelled dialog writes nothing and reports nothing.
// Functions that write return false when nothing was written.
#include <QRect>
#include <QString>

#include "app/barcode/custom_ean.h"

class QImage;
class QPainter;
class QPrinter;

namespace barcode {

// The control painted on a new picture of its size (the background colour under it,
// transparent when the control is).
QImage RenderBarcodeImage(TCustomEAN& ean);

// Paints the control on a printer page; the caller starts and ends the job.
void PrintOnPrinter(TCustomEAN& ean, QPainter& printer_painter, const QRect& rect);

// The save dialog with the overwrite prompt; the default extension is added to a name
// without one. Empty when cancelled.
QString AskSaveFileName(const QString& filter, const QString& default_extension);

bool SaveToBitmap(TCustomEAN& ean, QString file_name);  // BMP, or PNG by extension
bool SaveToSvg(TCustomEAN& ean, QString file_name);
bool SaveToPdf(TCustomEAN& ean, QString file_name);
// A PDF for a ".pdf" name, SVG for any other; an empty name puts the picture on the
// clipboard as image/png and image/svg+xml.
bool SaveToMetafile(TCustomEAN& ean, const QString& file_name);
// GIF is not written: the message "Sorry, not supported."
bool SaveToGif(TCustomEAN& ean, const QString& file_name);
// Chooses by extension: .bmp and .png bitmaps, .svg, .pdf, .gif (not supported); any
// other extension writes nothing.
bool SaveToFile(TCustomEAN& ean, QString file_name);

// Prints count labels of the control on a grid (lengths in millimetres), counting the
// text up between labels when auto_increment is on and putting it back afterwards.
// Refuses, with a message, a label or step that is not above zero.
struct TSeriesLayout {
  double Width = 40, Height = 20;
  double Left = 10, Top = 10, Right = 10, Bottom = 10;
  double SpaceX = 10, SpaceY = 10;
};
bool PrintSeries(TCustomEAN& ean, QPrinter& printer, bool auto_increment, int count,
                 const TSeriesLayout& layout);

// The reason a label layout cannot be laid out, or empty when it can.
QString SeriesLayoutError(const TSeriesLayout& layout);

// Writes the HTML list of every symbology and its pictures beside html_file; picture
// format 0 BMP, 1 SVG, 2 PDF, 3 and 4 PNG.
bool SaveTypeListHtml(TCustomEAN& ean, const QString& html_file, int picture_format);

}  // namespace barcode
