/*
 * Paints strings of modules as dark blocks on a bitmap that starts out all light, so light modules
 * and the quiet zone need no drawing. The decode tests pass the returned bitmap straight to the
 * reader. Saving it to a file is a separate step that leaves the bitmap unchanged.
 */
#include "tests/app/barcode/barcode_bitmap.h"

#include <fstream>

namespace barcode::testing {

GreyBitmap DrawModules(const std::string& modules, int ppm, int quiet, int bar_height) {
  GreyBitmap b;
  // bar_height is in pixels but quiet is in modules: with the defaults, 95 modules give (95 + 24)
  // * 3 = 357 by 60 + 72 = 132 pixels.
  b.Width = (static_cast<int>(modules.size()) + 2 * quiet) * ppm;
  b.Height = bar_height + 2 * quiet * ppm;
  b.Pixels.assign(static_cast<size_t>(b.Width) * b.Height, 255);
  const int top = quiet * ppm;
  for (size_t m = 0; m < modules.size(); ++m) {
    const char c = modules[m];
    if (c != '1' && c != '2' && c != 'M') continue;
    const int y0 = c == 'M' ? top + bar_height / 2 : top;
    for (int y = y0; y < top + bar_height; ++y)
      for (int x = 0; x < ppm; ++x)
        b.Pixels[static_cast<size_t>(y) * b.Width + (quiet + static_cast<int>(m)) * ppm + x] = 0;
  }
  return b;
}

GreyBitmap DrawMatrix(const std::vector<std::string>& rows, int ppm, int row_height, int quiet) {
  GreyBitmap b;
  // The first row sets the width of the whole bitmap, so no later row may be longer.
  const int cols = rows.empty() ? 0 : static_cast<int>(rows[0].size());
  b.Width = (cols + 2 * quiet) * ppm;
  b.Height = (static_cast<int>(rows.size()) * row_height + 2 * quiet) * ppm;
  b.Pixels.assign(static_cast<size_t>(b.Width) * b.Height, 255);
  for (size_t r = 0; r < rows.size(); ++r)
    for (size_t m = 0; m < rows[r].size(); ++m) {
      if (rows[r][m] != '1') continue;
      for (int y = 0; y < row_height * ppm; ++y)
        for (int x = 0; x < ppm; ++x) {
          const int py = (quiet + static_cast<int>(r) * row_height) * ppm + y;
          const int px = (quiet + static_cast<int>(m)) * ppm + x;
          b.Pixels[static_cast<size_t>(py) * b.Width + px] = 0;
        }
    }
  return b;
}

void SavePgm(const GreyBitmap& bitmap, const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  out << "P5\n" << bitmap.Width << ' ' << bitmap.Height << "\n255\n";
  out.write(reinterpret_cast<const char*>(bitmap.Pixels.data()),
            static_cast<std::streamsize>(bitmap.Pixels.size()));
}

}  // namespace barcode::testing
