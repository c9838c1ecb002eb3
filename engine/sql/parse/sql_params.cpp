#include "engine/sql/parse/sql_params.h"

namespace vel {

namespace {
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
}  // namespace

TVelSQLParam& TVelSQLParams::AddParam() {
  items_.push_back(std::make_unique<TVelSQLParam>());
  return *items_.back();
}

const TVelSQLParam* TVelSQLParams::FindParam(std::string_view name) const {
  for (const auto& item : items_) {
    if (item->name.size() != name.size()) continue;
    bool equal = true;
    for (size_t i = 0; i < name.size() && equal; ++i)
      equal = Upper(item->name[i]) == Upper(name[i]);
    if (equal) return item.get();
  }
  return nullptr;
}

}  // namespace vel
