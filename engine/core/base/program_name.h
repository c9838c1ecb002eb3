#pragma once
// Names as the program speaks them. The engine holds table, field, index and constraint
// names, and the SQL text they come from, in CP874; the program and its windows read
// UTF-8. A name crosses here wherever it leaves the engine: the components' definitions
// and name lists, and every engine message that names one (a field not found, a key's
// constraint, a word of a statement). Nothing else in a message is converted: a path, the
// system's words and a message quoted in another are in the program's spelling already.
#include <string>
#include <string_view>

namespace vel {

// A name the engine holds (CP874) as the program speaks it (UTF-8); ASCII stays as it is.
std::string ProgramName(std::string_view cp874);

}  // namespace vel
