#pragma once
// Test-only: decodes a bitmap with zbar, the second independent reader, and gives every
// symbol it finds as bytes.
#include <string>
#include <vector>

#include "tests/app/barcode/barcode_bitmap.h"

namespace barcode::testing {

std::vector<std::string> ZbarRead(const GreyBitmap& bitmap);

}  // namespace barcode::testing
