/*
 * Lets the user type a data folder, try it and store it. The memo's text is the input of both
 * TestClick and SaveClick, and each normalises it anew. Neither needs the other to have run, so a
 * folder can be saved untested, even one that holds no database yet.
 */
#include "app/shell/ref_database.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/shell/shared_state.h"
#include "app/shell/window_text.h"
#include "app/shell/shell_data.h"
#include "engine/components/engine_error.h"
#include "toolkit/forms/dialogs.h"
#include "toolkit/forms/error_boundary.h"

namespace app::shell {

using toolkit::forms::MessageKind;
using toolkit::forms::Ui;

TRef_Database::TRef_Database(FolderEnvironment env, QWidget* parent)
    : QWidget(parent), env_(std::move(env)) {
  setObjectName("Ref_Database");
  setWindowTitle(U(" เลือกฐานข้อมูล"));
  auto* layout = new QVBoxLayout(this);
  memo_ = new QPlainTextEdit(this);
  memo_->setObjectName("Memo1");
  memo_->setPlainText(QString::fromStdString(Shared().gDataFolder));
  memo_->setMaximumHeight(60);
  layout->addWidget(memo_);
  auto* buttons = new QHBoxLayout;
  auto add = [&](const char* name, const char* caption, void (TRef_Database::*handler)()) {
    auto* b = new QPushButton(U(caption), this);
    b->setObjectName(name);
    connect(b, &QPushButton::clicked, this, handler);
    buttons->addWidget(b);
  };
  add("Button_Default", "ใช้ค่า Default", &TRef_Database::DefaultClick);
  add("Button_Save", "บันทึกเข้าระบบ", &TRef_Database::SaveClick);
  add("Button_Test", "ทดสอบการติดต่อ", &TRef_Database::TestClick);
  layout->addLayout(buttons);
  status_ = new QLabel(this);
  status_->setObjectName("Label_Status");
  status_->hide();
  layout->addWidget(status_);
}

// Only fills the memo and shows the folder; the setting stays as it was until SaveClick.
void TRef_Database::DefaultClick() {
  QString folder = QString::fromStdString(DefaultDataFolder(env_));
  memo_->setPlainText(folder);
  Ui().Message(folder);
}

void TRef_Database::TestClick() {
  bool ok = false, damaged = false;
  if (std::optional<std::string> folder = NormaliseFolder(memo_->toPlainText().toStdString())) {
    try {
      // The file name is appended without a separator, so this relies on NormaliseFolder giving a
      // folder that ends in '/'.
      if (std::unique_ptr<ShellData> data = OpenShellData(*folder + "data.vel")) {
        // The row itself is not used: reading it shows that the settings can be read. ok is set
        // afterwards, so an exception leaves the test failed.
        data->SettingsRow();
        ok = true;
      }
    } catch (const std::exception& e) {
      ok = false;
      damaged = vel::IsDamage(e);
    }
  }
  // A file that opens but is damaged is told as such, with the way to repair it.
  status_->setText(
      U(ok ? kConnectOkMessage : damaged ? vel::kDamageMessage : kConnectFailedMessage));
  status_->show();
}

void TRef_Database::SaveClick() {
  std::optional<std::string> folder = NormaliseFolder(memo_->toPlainText().toStdString());
  if (!folder) {
    Ui().Message(U("โฟลเดอร์ข้อมูลต้องเป็นชื่อเต็มที่ขึ้นต้นด้วย /"), MessageKind::Warning);
    return;
  }
  try {
    SaveDataFolderSetting(*folder, env_);
  } catch (const std::exception&) {
    // The setting file's path and the system's words are for the log.
    toolkit::forms::LogError(std::current_exception());
    Ui().Message(U(kFolderSettingNotSavedMessage), MessageKind::Error);
    return;
  }
  // Comes after the setting is stored: if that write fails, the running program keeps its old
  // folder and the window stays open with the typed text.
  Shared().SetDataFolder(*folder);
  close();
}

}  // namespace app::shell
