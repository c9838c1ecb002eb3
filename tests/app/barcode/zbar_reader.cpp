/*
 * Hands an 8-bit grey bitmap to a zbar scanner created for this call alone and copies the bytes of
 * each decoded symbol into strings.
 */
#include "tests/app/barcode/zbar_reader.h"

#include <zbar.h>

namespace barcode::testing {

std::vector<std::string> ZbarRead(const GreyBitmap& bitmap) {
  using namespace zbar;  // the C interface, which the C++ header wraps in a namespace
  std::vector<std::string> found;
  zbar_image_scanner_t* scanner = zbar_image_scanner_create();
  zbar_image_scanner_set_config(scanner, ZBAR_NONE, ZBAR_CFG_ENABLE, 1);
  zbar_image_t* image = zbar_image_create();
  zbar_image_set_format(image, zbar_fourcc('Y', '8', '0', '0'));
  zbar_image_set_size(image, static_cast<unsigned>(bitmap.Width),
                      static_cast<unsigned>(bitmap.Height));
  // The null cleanup handler leaves ownership with the bitmap, so its pixels must stay alive until
  // the image is destroyed.
  zbar_image_set_data(image, bitmap.Pixels.data(), bitmap.Pixels.size(), nullptr);
  // Zero symbols or an error (-1) both give an empty list.
  if (zbar_scan_image(scanner, image) > 0)
    for (const zbar_symbol_t* s = zbar_image_first_symbol(image); s; s = zbar_symbol_next(s))
      found.emplace_back(zbar_symbol_get_data(s), zbar_symbol_get_data_length(s));
  zbar_image_destroy(image);
  zbar_image_scanner_destroy(scanner);
  return found;
}

}  // namespace barcode::testing
