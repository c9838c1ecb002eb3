#include "platform/text/fixed_point.h"

#include <cfenv>
#include <cmath>

namespace platform::text {

Fixed4 Fixed4::FromDouble(double value) {
  // nearbyint rounds by the current mode, which is to-nearest-even unless someone changed
  // it; say so explicitly rather than rely on it.
  const int saved = std::fegetround();
  std::fesetround(FE_TONEAREST);
  const double scaled = std::nearbyint(value * kScale);
  std::fesetround(saved);
  return FromUnits(static_cast<int64_t>(scaled));
}

}  // namespace platform::text
