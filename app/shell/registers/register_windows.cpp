/*
 * Hands the main window one factory per entry name, so a register window is constructed when its
 * factory runs, not during this registration.
 */
#include "app/shell/registers/register_windows.h"

#include "app/shell/main_window.h"
#include "app/shell/registers/party_registers.h"
#include "app/shell/registers/product_register.h"
#include "app/shell/registers/quick_sale.h"

namespace app::shell {

void RegisterRegisterWindows(TMAIN& main) {
  // The string is the entry name later passed to OpenItem, as RenderScreens does with "N44".
  main.RegisterWindow("N44", [] { return new TRef_Cust_Sql; });
  main.RegisterWindow("N27", [] { return new TRef_Supply_Sql; });
  main.RegisterWindow("N28", [] { return new TRef_Sale_Sql; });
  main.RegisterWindow("SQL1", [] { return new TRef_Part_Sql; });
  main.RegisterWindow("N91", [] { return new TRef_declare; });
  main.RegisterWindow("scale", [] { return new Tfscale; });
}

}  // namespace app::shell
