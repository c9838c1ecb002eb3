#include "platform/text/fixed_point.h"

#include <cfenv>
#include <cmath>

namespace platform::text {

Fixed4 Fixed4::FromDouble(double value) { return FromScaled(value * kScale); }

Fixed4 Fixed4::FromScaled(double units) {
  // nearbyint rounds by the current mode, which is to-nearest-even unless someone changed
  // it; say so explicitly rather than rely on it.
  const int saved = std::fegetround();
  std::fesetround(FE_TONEAREST);
  const double rounded = std::nearbyint(units);
  std::fesetround(saved);
  return FromUnits(static_cast<int64_t>(rounded));
}

}  // namespace platform::text
