#pragma once
// The reports' money totals are the program's fixed-point amounts.
#include "platform/text/fixed_point.h"

namespace app::reports {
using platform::text::Fixed4;
}  // namespace app::reports
