#pragma once
// Paints a barcode control on any QPainter: a widget, an image, a printer, a PDF or an
// SVG generator. The symbol is fitted into the rectangle at the control's angle (turned
// counter-clockwise), its modules stretched to whole device pixels, with guard and add-on
// heights, captions, human-readable digits, horizontal lines and ITF bearer bars; PDF417
// symbols are drawn from the encoder's module rows.
//
// Painting throws only what the control's OnPaint handler throws: a text the symbology
// refuses, a rectangle too small for the symbol or a PDF417 symbol the encoder refuses
// leaves the red cross-hatch error pattern (nothing on a printer) and the reason in the
// control's LastPaintError.
#include <QColor>
#include <QFont>
#include <QRect>

#include "app/barcode/custom_ean.h"

class QPainter;

namespace barcode {

// Paints ean in rect, given in the painter's coordinates. A painter that scales and
// translates (a page laid out in millimetres) is honoured: the symbol is fitted to the
// device pixels the rectangle covers, so modules stay whole pixels. On a printer device
// an error leaves the area blank.
void PaintBarCode(QPainter& painter, const QRect& rect, TCustomEAN& ean);

// The same, saying whether the canvas is the printer's (no error pattern) for callers
// that paint a printed page on another device, such as a print preview.
void PaintBarCode(QPainter& painter, const QRect& rect, TCustomEAN& ean, bool printer_canvas);

// The control's font and colour as Qt's, and back.
QFont ToQFont(const TBarcodeFont& font);
TBarcodeFont FromQFont(const QFont& font);
QColor ToQColor(TColor color);
TColor FromQColor(const QColor& color);

}  // namespace barcode
