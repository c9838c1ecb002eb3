#pragma once
// The three party registers: customers (with a default delivery address and a pick mode
// that hands the chosen customer to the sales screen), suppliers and salespersons. Each
// is the shared register window on its own table, fields and captions; the definitions are
// what the editor needs without the window.
#include "app/shell/registers/register_window.h"

namespace app::shell {

const RegisterDefinition& CustomerDefinition();
const RegisterDefinition& SupplierDefinition();
const RegisterDefinition& SalespersonDefinition();

class TRef_Cust_Sql : public TRegisterWindow {
  Q_OBJECT
 public:
  explicit TRef_Cust_Sql(std::unique_ptr<RegisterStore> store = nullptr, QWidget* parent = nullptr)
      : TRegisterWindow(CustomerDefinition(), std::move(store), parent) {}
};

class TRef_Supply_Sql : public TRegisterWindow {
  Q_OBJECT
 public:
  explicit TRef_Supply_Sql(std::unique_ptr<RegisterStore> store = nullptr,
                           QWidget* parent = nullptr)
      : TRegisterWindow(SupplierDefinition(), std::move(store), parent) {}
};

class TRef_Sale_Sql : public TRegisterWindow {
  Q_OBJECT
 public:
  explicit TRef_Sale_Sql(std::unique_ptr<RegisterStore> store = nullptr, QWidget* parent = nullptr)
      : TRegisterWindow(SalespersonDefinition(), std::move(store), parent) {}
};

}  // namespace app::shell
