#pragma once
// Test-only helpers for painted barcodes: rendering a control into an image, turning an
// image into the readers' grey bitmap, and looking for the red error pattern.
#include <QImage>
#include <QRect>
#include <QString>

#include "app/barcode/custom_ean.h"
#include "tests/app/barcode/barcode_bitmap.h"

namespace barcode::testing {

// A white image of size with the control painted in rect.
QImage Render(TCustomEAN& ean, QSize size, QRect rect);
GreyBitmap ToGrey(const QImage& image);
// The rows of an image from y, with a white margin round them for the quiet zone.
QImage Band(const QImage& image, int y, int height);
// Pixels that are clearly red (the error pattern).
int RedPixels(const QImage& image);
// Pixels that are not white.
int InkPixels(const QImage& image);
// Page `page` (from 1) of a PDF file rendered by poppler's pdftoppm at dpi; a null
// image when the page does not exist.
QImage PdfPage(const QString& pdf, int dpi, int page = 1);

}  // namespace barcode::testing
