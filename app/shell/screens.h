#pragma once
// Pictures of the shell's windows for people without a display: each window is opened
// in a main window over the starter data (kept in memory, nothing is written) and the
// main window is saved as a PNG.
#include <string>

namespace app::shell {

// Writes one PNG per window into folder; false when a file could not be written.
bool RenderScreens(const std::string& folder);

}  // namespace app::shell
