#include "app/shell/shell_windows.h"

#include "app/shell/main_window.h"
#include "app/shell/passwd_full.h"
#include "app/shell/poke.h"

namespace app::shell {

void RegisterShellWindows(TMAIN& main) {
  main.RegisterWindow("mmcash", [] { return new TPoke; });
  TMAIN* m = &main;
  main.RegisterWindow("mmlogin1", [m] { return new Tpasswd_full(m); });
}

}  // namespace app::shell
