#pragma once
// The cells the memory stores fill their rows with. A register leaves a column it was not
// given NULL, and the engine binds an empty text as NULL; a memory store's empty text is
// therefore a NULL cell, which sorts first, matches no pattern and lies in no range.
#include <string>

#include "platform/dataset/value.h"

namespace app::reports {

inline platform::dataset::Value TextOrNull(const std::string& text) {
  return text.empty() ? platform::dataset::Value::Null() : platform::dataset::Value::Text(text);
}

}  // namespace app::reports
