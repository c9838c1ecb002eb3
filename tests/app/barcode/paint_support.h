#pragma once
// Test-only helpers for painted barcodes: rendering a control into an image, turning an
// image into the readers' grey bitmap, and looking for the red error pattern.
#include <QImage>
#include <QRect>

#include "app/barcode/custom_ean.h"
#include "tests/app/barcode/barcode_bitmap.h"

namespace barcode::testing {

// A white image of size with the control painted in rect.
QImage Render(TCustomEAN& ean, QSize size, QRect rect);
GreyBitmap ToGrey(const QImage& image);
// Pixels that are clearly red (the error pattern).
int RedPixels(const QImage& image);
// Pixels that are not white.
int InkPixels(const QImage& image);

}  // namespace barcode::testing
