#pragma once
// TVelSQLParams: the parameter list of an SQL run. The query component fills it before
// each run; the lexer copies each parameter's value into the parameter tokens, so the
// list may change once the script is tokenized.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/base/vel_variant.h"

namespace vel {

// A value with a name. A new one is a null value.
class TVelSQLParam : public TVelVariant {
 public:
  // As the engine holds names, CP874 like the statement's text the lexer matches it in; a
  // caller speaking UTF-8 converts it (the query component does, as for field names).
  std::string name;
};

class TVelSQLParams {
 public:
  int32_t GetCount() const { return static_cast<int32_t>(items_.size()); }
  // index from 0; std::out_of_range outside the list.
  TVelSQLParam& GetItem(int32_t index) { return *items_.at(index); }
  const TVelSQLParam& GetItem(int32_t index) const { return *items_.at(index); }
  // Appends a null parameter; the caller sets its name and value.
  TVelSQLParam& AddParam();
  void Clear() { items_.clear(); }
  // The first parameter whose name equals the given one, case ignored; null when none.
  const TVelSQLParam* FindParam(std::string_view name) const;

 private:
  std::vector<std::unique_ptr<TVelSQLParam>> items_;
};

}  // namespace vel
