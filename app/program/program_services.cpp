#include "app/program/program_services.h"

#include <memory>

#include "app/barcode/check_digits.h"
#include "app/barcode/label_sheet.h"
#include "app/barcode/print_barcode.h"
#include "app/shell/main_window.h"
#include "app/shell/registers/register_spec.h"
#include "app/shell/registers/register_store.h"
#include "app/shell/shared_state.h"
#include "app/shell/registers/product_register.h"
#include "app/shell/registers/register_windows.h"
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

// The label dialog's product list, read from the product register's table through its store
// (the dialog asks again whenever the order changes).
class StoreProductList : public barcode::ProductList {
 public:
  explicit StoreProductList(std::unique_ptr<app::shell::RegisterStore> store)
      : store_(std::move(store)) {}
  std::vector<barcode::ProductRow> Products(bool by_name) override {
    std::vector<barcode::ProductRow> rows;
    for (const app::shell::Row& row : store_->Rows(by_name ? "PRO_NAME" : "PRO_NO"))
      rows.push_back({QString::fromStdString(app::shell::registers::ValueOf(row, "PRO_NO")),
                      QString::fromStdString(app::shell::registers::ValueOf(row, "PRO_NAME"))});
    return rows;
  }

 private:
  std::unique_ptr<app::shell::RegisterStore> store_;
};

// The label dialog over the program's database; the list lives as long as the dialog.
QWidget* OpenLabelDialog() {
  auto products = std::make_shared<StoreProductList>(app::shell::OpenSqlRegisterStore(
      app::shell::Shared().gDatabaseFile, "product", "PRO_NO"));
  auto* dialog = new barcode::Tprint_barcode(*products);
  dialog->setObjectName("print_barcode");
  QObject::connect(dialog, &QObject::destroyed, [products] {});
  return dialog;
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
  main_window.RegisterWindow("mmprint_barcode", OpenLabelDialog);
}

}  // namespace app::program
