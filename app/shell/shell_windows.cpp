/*
 * Ties menu names to factories, each of which makes a new window when called.
 */
#include "app/shell/shell_windows.h"

#include "app/shell/data_tools.h"
#include "app/shell/main_window.h"
#include "app/shell/passwd_full.h"
#include "app/shell/poke.h"
#include "app/shell/ref_database.h"
#include "app/shell/ref_office_sql.h"
#include "app/shell/ref_sys_sql.h"

namespace app::shell {

void RegisterShellWindows(TMAIN& main) {
  main.RegisterWindow("mmcash", [] { return new TPoke; });
  main.RegisterWindow("N46", [] { return new TRef_Sys_Sql; });
  main.RegisterWindow("moffice", [] { return new TRef_Office_Sql; });
  // The lambdas copy this pointer, so the main window must still exist when its login or data
  // tools window is created.
  TMAIN* m = &main;
  main.RegisterWindow("mmlogin1", [m] { return new Tpasswd_full(m); });
  main.RegisterWindow("mmdatatools", [m] { return new Tdata_tools(m); });
  main.RegisterWindow("mmdatabase", [] { return new TRef_Database; });
}

}  // namespace app::shell
