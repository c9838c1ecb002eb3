#include "app/shell/shell_windows.h"

#include "app/shell/main_window.h"
#include "app/shell/poke.h"

namespace app::shell {

void RegisterShellWindows(TMAIN& main) {
  main.RegisterWindow("mmcash", [] { return new TPoke; });
}

}  // namespace app::shell
