#pragma once
// The three party registers: customers (with a default delivery address and a pick mode
// that hands the chosen customer to the sales screen), suppliers and salespersons. Each
// is the shared register window on its own table, fields and captions.
#include "app/shell/registers/register_window.h"

namespace app::shell {

const RegisterSpec& CustomerSpec();
const RegisterSpec& SupplierSpec();
const RegisterSpec& SalespersonSpec();

class TRef_Cust_Sql : public TRegisterWindow {
  Q_OBJECT
 public:
  explicit TRef_Cust_Sql(QWidget* parent = nullptr) : TRegisterWindow(CustomerSpec(), parent) {}
};

class TRef_Supply_Sql : public TRegisterWindow {
  Q_OBJECT
 public:
  explicit TRef_Supply_Sql(QWidget* parent = nullptr)
      : TRegisterWindow(SupplierSpec(), parent) {}
};

class TRef_Sale_Sql : public TRegisterWindow {
  Q_OBJECT
 public:
  explicit TRef_Sale_Sql(QWidget* parent = nullptr)
      : TRegisterWindow(SalespersonSpec(), parent) {}
};

}  // namespace app::shell
