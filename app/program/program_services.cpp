#include "app/program/program_services.h"

#include <memory>

#include "app/barcode/check_digits.h"
#include "app/barcode/label_sheet.h"
#include "app/shell/registers/product_register.h"
#include "app/shell/shared_state.h"
#include "app/shell/thai_text.h"
#include "app/shell/registers/register_windows.h"
#include "app/shell/shell_windows.h"
#include "app/shell/sql_shell_data.h"
#include "platform/forms/dialogs.h"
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

app::printing::PrintService::Outcome PrintDocument(const app::printing::PrintButtonPress& press) {
  const auto& shared = app::shell::Shared();
  app::printing::DatabaseSettings database;
  database.database_file = shared.gDatabaseFile;
  database.max_connections = shared.gMaxConnections > 0 ? shared.gMaxConnections : 5;
  database.multi_user = shared.gMultiUser;
  app::printing::PrintEnvironment env;
  env.data_folder = shared.gDataFolder;
  env.copies = shared.gPrintCopies > 0 ? shared.gPrintCopies : 1;
  env.amount_words = [](std::string_view amount) { return app::shell::ThaiBahtText(amount); };
  env.warn = [](const std::string& message) {
    platform::forms::Ui().Message(QString::fromStdString(message),
                                  platform::forms::MessageKind::Warning);
  };
  app::printing::PrintService service(
      [database] { return app::printing::MakeSqlPrintDataReader(database); }, std::move(env),
      app::printing::SettingsPrinterChoice());
  return service.Press(press);
}

void RegisterWindows(app::shell::TMAIN& main_window) {
  app::shell::RegisterShellWindows(main_window);
  app::shell::RegisterRegisterWindows(main_window);
}

}  // namespace app::program
