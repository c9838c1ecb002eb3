#include "app/shell/shell_windows.h"

#include "app/shell/main_window.h"

namespace app::shell {

void RegisterShellWindows(TMAIN&) {}

}  // namespace app::shell
