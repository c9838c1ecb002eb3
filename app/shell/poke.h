#pragma once
// TPoke: the cash-drawer window. One button opens the drawer on the port that the
// settings row names (COM_PORT, read once when the window is created: a change of the
// setting applies to the next window).
#include <QWidget>
#include <memory>

#include "toolkit/serial/cash_drawer.h"

class QPushButton;

namespace app::shell {

class TPoke : public QWidget {
  Q_OBJECT

 public:
  // drawer: the serial side (tests give one that lists a pseudo-terminal).
  explicit TPoke(toolkit::serial::CashDrawer drawer = toolkit::serial::CashDrawer(),
                 QWidget* parent = nullptr);

  int Port() const { return port_; }

  // "เปิดลิ้นชัก": port 0 says the drawer is not used; 1..8 send the opening byte; any
  // failure is shown.
  void Button1Click();

 private:
  toolkit::serial::CashDrawer drawer_;
  int port_ = 0;
};

}  // namespace app::shell
