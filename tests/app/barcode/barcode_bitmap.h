#pragma once
// Test-only drawing of barcodes into plain 8-bit grey bitmaps (0 dark, 255 light), so a
// real barcode reader can decode what the encoders produce.
#include <cstdint>
#include <string>
#include <vector>

namespace barcode::testing {

struct GreyBitmap {
  int Width = 0;
  int Height = 0;
  std::vector<uint8_t> Pixels;  // row-major
};

// A linear module string, every module pixels_per_module wide, with a light quiet zone
// of quiet_modules on each side and above and below. "1", "2", "M" are dark (a half
// bar "M" only in the lower half), everything else light.
GreyBitmap DrawModules(const std::string& modules, int pixels_per_module = 3,
                       int quiet_modules = 12, int bar_height = 60);

// Rows of a PDF417 symbol ("1" dark), each module pixels_per_module wide and
// row_height_modules modules high, inside a quiet zone.
GreyBitmap DrawMatrix(const std::vector<std::string>& rows, int pixels_per_module = 3,
                      int row_height_modules = 3, int quiet_modules = 4);

// Writes the bitmap as a binary PGM, for looking at a failing case.
void SavePgm(const GreyBitmap& bitmap, const std::string& path);

}  // namespace barcode::testing
