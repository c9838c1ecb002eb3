/*
 * Tries random numbers first, then sweeps all of them, so it raises only once is_used has rejected
 * every number.
 */
#include "engine/core/base/unique_name.h"

#include "engine/core/base/error_codes.h"
#include "engine/core/base/vel_exception.h"
#include "platform/os/system.h"

namespace vel {

std::string MakeUniqueName(const std::string& prefix,
                           const std::function<bool(const std::string&)>& is_used) {
  constexpr int32_t kNames = 1000000;
  constexpr int kRandomDraws = 1000;
  auto name_of = [&](int32_t number) { return prefix + std::to_string(number); };
  for (int draw = 0; draw < kRandomDraws; ++draw) {
    // The remainder bounds the number: a draw of 2,500,007 gives prefix plus 500007.
    std::string name = name_of(platform::RandomBelow(2147483647) % kNames);
    if (!is_used || !is_used(name)) return name;
  }
  // Nearly every name is taken: try each number once, from a random start.
  const int32_t start = platform::RandomBelow(kNames);
  for (int32_t i = 0; i < kNames; ++i) {
    // Wraps at the top: from start 999,999 the next number is 0.
    std::string name = name_of((start + i) % kNames);
    // is_used is set here, since without it the first draw has returned.
    if (!is_used(name)) return name;
  }
  RaiseFmt(kErrCannotMakeAUnique, {prefix});
}

}  // namespace vel
