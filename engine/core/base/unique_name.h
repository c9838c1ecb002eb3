#pragma once
// Unique names for temporary objects.
#include <functional>
#include <string>

namespace vel {

// prefix followed by a pseudo-random decimal number below 1,000,000. With is_used given,
// a name it reports as taken is never returned: another number is drawn, and after many
// draws the numbers are tried in turn; raises 20296 when every number is taken.
std::string MakeUniqueName(const std::string& prefix,
                           const std::function<bool(const std::string&)>& is_used = nullptr);

}  // namespace vel
