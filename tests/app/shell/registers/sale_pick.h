#pragma once
// The customer register as a sale opens it: the main window shown and active at level 1,
// the counter sale screen opened from its menu, a sale begun and its customer button
// pressed, which opens the register in pick mode.
#include <gtest/gtest.h>

#include <QApplication>

#include "app/documents/document_window.h"
#include "app/program/program_services.h"
#include "app/shell/main_window.h"
#include "app/shell/registers/party_registers.h"

namespace app::shell {

struct SaleAndRegister {
  app::documents::Tsale_button* sale = nullptr;
  TRef_Cust_Sql* customers = nullptr;  // nullptr (a failure recorded) when it did not open
};

inline SaleAndRegister OpenCustomerRegisterFromASale(TMAIN& main) {
  app::program::RegisterWindows(main);
  main.resize(1366, 768);
  main.show();
  main.ApplyLevel(1);
  QApplication::setActiveWindow(&main);
  QApplication::processEvents();
  main.OpenItem("mmoutstock");
  auto* sale = main.FindChildWindow<app::documents::Tsale_button>();
  EXPECT_NE(sale, nullptr);
  if (sale == nullptr) return {};
  sale->SpeedButton1Click();
  sale->Button10Click();
  auto* w = main.FindChildWindow<TRef_Cust_Sql>();
  EXPECT_NE(w, nullptr);
  QApplication::processEvents();
  return {sale, w};
}

}  // namespace app::shell
