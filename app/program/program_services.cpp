#include "app/program/program_services.h"

#include <QAction>
#include <memory>

#include "app/barcode/check_digits.h"
#include "app/barcode/label_sheet.h"
#include "app/reports/tr_pro.h"
#include "app/shell/registers/product_register.h"
#include "app/shell/registers/register_windows.h"
#include "app/shell/shell_windows.h"
#include "app/shell/sql_shell_data.h"
#include "platform/forms/wait_dialog.h"
#include "platform/mysql/mysql_settings.h"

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

}  // namespace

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
}

void RegisterMySqlReport(app::shell::TMAIN& main_window) {
  main_window.RegisterWindow("N39", [] {
    return app::reports::TrPro::Open(platform::mysql::DefaultSettingsPath());
  });
  if (QAction* item = main_window.Item("N39")) item->setVisible(true);
}

}  // namespace app::program
