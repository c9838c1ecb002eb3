#include "app/program/program_services.h"

#include <memory>

#include "app/barcode/check_digits.h"
#include "app/barcode/label_sheet.h"
#include "app/reports/best_sale.h"
#include "app/reports/product_stock.h"
#include "app/reports/profit.h"
#include "app/reports/r_status_send.h"
#include "app/reports/rbuy_sale_filtered.h"
#include "app/reports/rbuy_sale_lod.h"
#include "app/reports/rep_profit.h"
#include "app/reports/stock_card.h"
#include "app/reports/tax_report.h"
#include "app/shell/registers/product_register.h"
#include "app/shell/registers/register_windows.h"
#include "app/shell/shared_state.h"
#include "app/shell/shell_windows.h"
#include "app/shell/sql_shell_data.h"
#include "platform/forms/wait_dialog.h"

namespace app::program {

namespace {

std::unique_ptr<platform::report::Report> ProductLabelSheet(bool ean13, const std::string& code,
                                                            const QString& name) {
  barcode::LabelValues values;
  values.Barcode = code;
  values.ProductName = name;
  auto provider = [values] { return values; };
  if (ean13) return std::make_unique<barcode::Tpbarcode13>(provider);
  return std::make_unique<barcode::Tpbarcode128>(provider);
}

// What a report window needs of the shared state, taken when the window is made.
reports::ReportContext ReportContextNow() {
  const app::shell::SharedState& shared = app::shell::Shared();
  reports::ReportContext context;
  context.database_file = shared.gDatabaseFile;
  context.max_connections = shared.gMaxConnections > 0 ? shared.gMaxConnections : 5;
  context.multi_user = shared.gMultiUser;
  context.data_folder = shared.gDataFolder;
  return context;
}

}  // namespace

void RegisterReportWindows(app::shell::TMAIN& main) {
  using namespace reports;
  // Each click makes a new window with its own mode, so two windows of one class keep
  // their own choices.
  main.RegisterWindow("N29", [] { return new Trbuy_sale_lod(ReportContextNow(), 0); });
  main.RegisterWindow("N33", [] { return new Trbuy_sale_lod(ReportContextNow(), 1); });
  main.RegisterWindow("N51", [] { return new Trbuy_sale_time(ReportContextNow(), 1); });
  main.RegisterWindow("N55", [] { return new Trbuy_sale_name(ReportContextNow(), 1); });
  main.RegisterWindow("N37", [] { return new Tr_status_send(ReportContextNow()); });
  main.RegisterWindow("N38", [] { return new Trep_profit(ReportContextNow()); });
  main.RegisterWindow("N34", [] { return new TsTax(ReportContextNow()); });
  main.RegisterWindow("N32", [] { return new TbTax(ReportContextNow()); });
  main.RegisterWindow("N10", [] { return new TBest_Sale(ReportContextNow()); });
  main.RegisterWindow("N9", [] { return new TBest_Buy(ReportContextNow()); });
  main.RegisterWindow("N5", [] { return new Tprofit(ReportContextNow()); });
  main.RegisterWindow("mmgraph", [] { return new Tgraph_profit(ReportContextNow()); });
  main.RegisterWindow("N52", [] { return new Tfind_product_code(ReportContextNow()); });
  main.RegisterWindow("N41", [] { return new TPoint(ReportContextNow()); });
  main.RegisterWindow("mmStockCard", [] { return new TrStock_Card(ReportContextNow()); });
}

void InstallProgramServices() {
  app::shell::InstallSqlDataLayer();
  // The engine asks for passwords and shows its progress through these.
  platform::forms::InstallDatabaseDialogs();
  InstallProductBarcodeServices();
}

void InstallProductBarcodeServices() {
  app::shell::SetProductBarcodeServices({barcode::Ean13CheckDigit, ProductLabelSheet});
}

void RegisterWindows(app::shell::TMAIN& main_window) {
  app::shell::RegisterShellWindows(main_window);
  app::shell::RegisterRegisterWindows(main_window);
  RegisterReportWindows(main_window);
}

}  // namespace app::program
