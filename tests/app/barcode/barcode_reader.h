#pragma once
// Test-only: decodes a bitmap with zxing-cpp, the independent reader the encoders are
// checked against.
#include <string>

#include "tests/app/barcode/barcode_bitmap.h"

namespace barcode::testing {

struct Decoded {
  bool Found = false;
  std::string Format;  // zxing's name of the symbology
  std::string Text;    // the bytes the symbol carries
};

struct ReadOptions {
  bool AddOn = false;            // require an EAN/UPC add-on
  bool Code39FullAscii = false;  // read Code 39 shift pairs as full ASCII
  bool Rotated = false;          // look for symbols turned by a quarter turn too
};

Decoded ReadBarcode(const GreyBitmap& bitmap, const ReadOptions& options = {});

}  // namespace barcode::testing
