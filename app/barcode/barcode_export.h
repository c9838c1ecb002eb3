#pragma once
// A barcode control's pictures, printing and symbology list, all painted through
// PaintBarCode: bitmaps (BMP, PNG), Windows and enhanced metafiles (WMF, EMF), SVG and
// PDF, the clipboard (the metafile with PNG and SVG beside it), a rectangle on a
// printer, a numbered series of labels on a grid, and an HTML page listing every
// symbology with its pictures.
//
// A picture is the control's Width by Height in pixels. An empty file name asks for one
// through the dialog services; a cancelled dialog writes nothing and reports nothing.
// Functions that write return false when nothing was written.
#include <QRect>
#include <QString>
#include <QStringList>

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

// The save dialog; the default extension is added to a name without one, and a file of the
// final name is replaced only when the person says so. Empty when cancelled or not replaced.
QString AskSaveFileName(const QString& filter, const QString& default_extension);

bool SaveToBitmap(TCustomEAN& ean, QString file_name);  // BMP, or PNG by extension
bool SaveToWmf(TCustomEAN& ean, QString file_name);
bool SaveToEmf(TCustomEAN& ean, QString file_name);
bool SaveToSvg(TCustomEAN& ean, QString file_name);
bool SaveToPdf(TCustomEAN& ean, QString file_name);
// An enhanced metafile for a ".emf" name (in any case), a Windows metafile for any
// other. An empty name asks nothing: the Windows metafile goes on the clipboard as
// image/wmf (and image/x-wmf), with image/png and image/svg+xml beside it for programs
// that paste no metafile.
bool SaveToMetafile(TCustomEAN& ean, const QString& file_name);
// GIF is not written: the message "Sorry, not supported."
bool SaveToGif(TCustomEAN& ean, const QString& file_name);
// Chooses by extension, in any case: .bmp and .png bitmaps, .wmf and .emf metafiles,
// .svg, .pdf, .gif (not supported); any other extension writes nothing.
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
// format 0 BMP, 1 WMF, 2 EMF, 3 and 4 PNG. It replaces files of those names: a caller
// that lets a person choose the place asks first (TypeListHtmlFiles).
bool SaveTypeListHtml(TCustomEAN& ean, const QString& html_file, int picture_format);
// Every file SaveTypeListHtml writes for these arguments: html_file, then the pictures in
// its folder, in the order they are written.
QStringList TypeListHtmlFiles(const QString& html_file, int picture_format);

}  // namespace barcode
