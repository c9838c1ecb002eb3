#pragma once
// Pictures of the shell's windows for people without a display: each window is opened
// in a main window over the starter data (a fresh starter data.vel in a scratch folder, with a few sample
// rows so the registers show something; kept in memory when no database layer is installed) and the
// main window is saved as a PNG.
#include <functional>
#include <string>

namespace app::shell {

class TMAIN;

// Writes one PNG per window into folder; false when a file could not be written.
// register_windows gives the main window its windows (the program's whole set).
bool RenderScreens(const std::string& folder,
                   const std::function<void(TMAIN&)>& register_windows);

}  // namespace app::shell
