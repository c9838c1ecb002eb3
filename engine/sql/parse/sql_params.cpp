/*
 * Grows the parameter list and looks names up by a linear scan in the order of adding.
 */
#include "engine/sql/parse/sql_params.h"

#include "platform/text/thai_collation.h"

namespace vel {

TVelSQLParam& TVelSQLParams::AddParam() {
  // Each parameter is its own allocation, so returned references survive later growth, until
  // Clear.
  items_.push_back(std::make_unique<TVelSQLParam>());
  return *items_.back();
}

const TVelSQLParam* TVelSQLParams::FindParam(std::string_view name) const {
  for (const auto& item : items_) {
    if (item->name.size() != name.size()) continue;
    bool equal = true;
    for (size_t i = 0; i < name.size() && equal; ++i)
      equal = platform::text::AsciiUpper(item->name[i]) == platform::text::AsciiUpper(name[i]);
    if (equal) return item.get();
  }
  return nullptr;
}

}  // namespace vel
