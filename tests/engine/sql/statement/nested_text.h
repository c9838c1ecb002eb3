#pragma once
// Statement texts nested n levels deep, for the tests of how deep a FROM may go.
#include <cstdint>
#include <string>

namespace vel::sql_testing {

// open n times, inner, then close n times: Nested("(", "t", ")", 2) is "((t))".
inline std::string Nested(const std::string& open, const std::string& inner,
                          const std::string& close, int32_t n) {
  std::string out;
  out.reserve((open.size() + close.size()) * static_cast<size_t>(n) + inner.size());
  for (int32_t i = 0; i < n; ++i) out += open;
  out += inner;
  for (int32_t i = 0; i < n; ++i) out += close;
  return out;
}

}  // namespace vel::sql_testing
