/*
 * Shows one button that opens the cash drawer on the port read from the settings row. The
 * constructor settles port_ once, and Button1Click only looks at that value. Zero stands for "no
 * drawer", both as a setting and after a failed read, so the click handler needs no separate error
 * state.
 */
#include "app/shell/poke.h"

#include <QPushButton>
#include <QVBoxLayout>

#include "app/shell/shared_state.h"
#include "app/shell/shell_data.h"
#include "toolkit/forms/dialogs.h"
#include "toolkit/forms/error_boundary.h"
#include "platform/text/number_text.h"

namespace app::shell {

using toolkit::forms::Guarded;
using toolkit::forms::MessageKind;
using toolkit::forms::Ui;

TPoke::TPoke(toolkit::serial::CashDrawer drawer, QWidget* parent)
    : QWidget(parent), drawer_(std::move(drawer)) {
  setObjectName("Poke");
  setWindowTitle("Orvik_CashDrawer");
  auto* layout = new QVBoxLayout(this);
  auto* button = new QPushButton(QString::fromUtf8("เปิดลิ้นชัก"), this);
  button->setObjectName("Button1");
  button->setMinimumSize(200, 60);
  layout->addWidget(button);
  connect(button, &QPushButton::clicked, this, &TPoke::Button1Click);

  // The setting cannot be read or is no number: the window opens without a drawer and
  // says why.
  const bool read = Guarded(
      [this] {
        std::unique_ptr<ShellData> data = OpenShellData(Shared().gDatabaseFile);
        // Without an open database port_ simply keeps its initial 0.
        if (data) port_ = platform::text::StrToInt(data->SettingsRow()["COM_PORT"]);
      },
      QString::fromUtf8("ค่าพอร์ตลิ้นชักเก็บเงินในการตั้งค่าระบบไม่ถูกต้อง"));
  if (!read) port_ = 0;
}

void TPoke::Button1Click() {
  if (port_ == 0) {
    Ui().Message(QString::fromUtf8("ไม่ใช้ CashDrawer"));
    return;
  }
  // Numbers outside 1 to 8, such as 9, end here and never reach the serial side.
  if (port_ < 1 || port_ > 8) return;
  QString failure = drawer_.OpenDrawer(port_);
  // An empty text from OpenDrawer means success.
  if (!failure.isEmpty()) Ui().Message(failure, MessageKind::Error);
}

}  // namespace app::shell
