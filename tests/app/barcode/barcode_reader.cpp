// Wraps the caller's grey pixels in a zxing view, turns ReadOptions into hints and returns the
// format name and raw bytes. The macro must stand before the ZXing includes to reach them.
#define ZX_USE_UTF8 1
#include "tests/app/barcode/barcode_reader.h"

#include <ZXing/BarcodeFormat.h>
#include <ZXing/ReadBarcode.h>

namespace barcode::testing {

Decoded ReadBarcode(const GreyBitmap& bitmap, const ReadOptions& options) {
  ZXing::ImageView image(bitmap.Pixels.data(), bitmap.Width, bitmap.Height,
                         ZXing::ImageFormat::Lum);
  ZXing::DecodeHints hints;
  hints.setTryHarder(true);
  hints.setTryRotate(options.Rotated);
  hints.setEanAddOnSymbol(options.AddOn ? ZXing::EanAddOnSymbol::Require
                                        : ZXing::EanAddOnSymbol::Ignore);
  hints.setTryCode39ExtendedMode(options.Code39FullAscii);
  const ZXing::Result r = ZXing::ReadBarcode(image, hints);
  Decoded d;
  // A failed read returns the default Decoded, so Found is false.
  if (!r.isValid()) return d;
  d.Found = true;
  d.Format = ZXing::ToString(r.format());
  d.Text.assign(r.bytes().begin(), r.bytes().end());
  return d;
}

}  // namespace barcode::testing
