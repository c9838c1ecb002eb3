#include "app/shell/data_tools.h"

#include <QDebug>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/shell/main_window.h"
#include "app/shell/menu_rights.h"
#include "app/shell/shared_state.h"
#include "app/shell/window_text.h"
#include "engine/components/repair_questions.h"
#include "platform/forms/dialogs.h"
#include "platform/forms/error_boundary.h"
#include "platform/forms/wait_cursor.h"

namespace app::shell {

using platform::forms::Guarded;
using platform::forms::MessageKind;
using platform::forms::Ui;

namespace {

DatabaseMaintenance* installed_maintenance = nullptr;

}  // namespace

void SetDatabaseMaintenance(DatabaseMaintenance* maintenance) {
  installed_maintenance = maintenance;
}
DatabaseMaintenance* InstalledDatabaseMaintenance() { return installed_maintenance; }

std::string RepairAskingToKeepWhatReads(DatabaseMaintenance& maintenance,
                                        const std::string& database_file) {
  RepairResult result;
  {
    platform::forms::WaitCursor wait;
    result = maintenance.Repair(database_file, false);
  }
  if (result.lost_rows && Ui().Confirm(QString::fromStdString(
                              vel::KeepPartialRepairQuestion(result.log, database_file)))) {
    platform::forms::WaitCursor wait;
    result = maintenance.Repair(database_file, true);
  }
  return result.log;
}

std::string StartRepairQuestion(const std::string& failure) {
  std::string question = failure;
  question += "\r\n";
  question += vel::kRepairQuestion;
  return question;
}

Tdata_tools::Tdata_tools(TMAIN* main, QWidget* parent) : QWidget(parent), main_(main) {
  setObjectName("data_tools");
  setWindowTitle(" Data Tools");
  auto* grid = new QGridLayout(this);
  business_ = new QLineEdit(this);
  business_->setObjectName("DBEdit1");
  business_->setReadOnly(true);
  grid->addWidget(new QLabel(U("สถานประกอบการ"), this), 0, 0);
  grid->addWidget(business_, 0, 1);
  repair_ = new QPushButton("Repair", this);
  repair_->setObjectName("Button_Repair");
  compact_ = new QPushButton("Compact", this);
  compact_->setObjectName("Button_Compact");
  auto* optimize = new QPushButton("Optimize", this);
  optimize->setObjectName("Button_Optimize");
  auto* quit = new QPushButton(U("เลิก"), this);
  quit->setObjectName("Button_Close");
  grid->addWidget(repair_, 1, 0);
  grid->addWidget(new QLabel(U("สำหรับแก้ไขฐานข้อมูลที่มีปัญหา Index ไม่สามารถค้นหาข้อมูลได้"), this), 1, 1);
  grid->addWidget(compact_, 2, 0);
  grid->addWidget(new QLabel(U("สำหรับแก้ไขฐานข้อมูลที่มีขนาดโตผิดปกติ"), this), 2, 1);
  grid->addWidget(optimize, 3, 0);
  grid->addWidget(quit, 4, 0);
  connect(repair_, &QPushButton::clicked, this, &Tdata_tools::RepairClick);
  connect(compact_, &QPushButton::clicked, this, &Tdata_tools::CompactClick);
  connect(optimize, &QPushButton::clicked, this, &Tdata_tools::OptimizeClick);
  connect(quit, &QPushButton::clicked, this, &QWidget::close);
  Reopen();
}

Tdata_tools::~Tdata_tools() = default;

void Tdata_tools::Reopen() {
  business_->clear();
  data_.reset();
  // A file that cannot be opened or read is what this window is for: it opens anyway and
  // says why, so the repair stays within reach.
  Guarded([this] {
    data_ = OpenShellData(Shared().gDatabaseFile);
    if (data_) business_->setText(QString::fromStdString(data_->SettingsRow()["OF_NAME"]));
  });
}

bool Tdata_tools::MayRun() {
  if (!MayUseDatabaseTools(Shared().gUserLevel)) {
    Ui().Message(U(kToolsLevelMessage), MessageKind::Warning);
    return false;
  }
  if (main_) {
    for (QWidget* w : main_->Children()) {
      if (w != this) {
        Ui().Message(U(kToolsOtherWindowsMessage), MessageKind::Warning);
        return false;
      }
    }
  }
  if (!InstalledDatabaseMaintenance()) {
    Ui().Message(U("โปรแกรมรุ่นนี้ยังซ่อมหรือบีบอัดฐานข้อมูลไม่ได้"), MessageKind::Warning);
    return false;
  }
  return true;
}

void Tdata_tools::RepairClick() {
  if (!MayRun()) return;
  repair_->setEnabled(false);
  compact_->setEnabled(false);
  data_.reset();  // this window's own connection must not hold the file
  const std::string error =
      RepairAskingToKeepWhatReads(*InstalledDatabaseMaintenance(), Shared().gDatabaseFile);
  if (!error.empty()) {
    qWarning().noquote() << "repair:" << QString::fromStdString(error);
    const QString shown = platform::forms::WithoutFolders(QString::fromStdString(error));
    Ui().Message(shown, MessageKind::Error);
    Ui().Message(shown);
  } else {
    Ui().Message(U(kToolsDoneMessage));
  }
  repair_->setEnabled(true);
  compact_->setEnabled(true);
  Reopen();
}

void Tdata_tools::CompactClick() {
  if (!MayRun()) return;
  repair_->setEnabled(false);
  compact_->setEnabled(false);
  data_.reset();
  if (!Guarded([] {
        platform::forms::WaitCursor wait;
        InstalledDatabaseMaintenance()->Compact(Shared().gDatabaseFile);
      })) {
    // The buttons stay disabled until the window is opened again.
    Reopen();
    return;
  }
  Ui().Message(U(kToolsDoneMessage));
  repair_->setEnabled(true);
  compact_->setEnabled(true);
  Reopen();
}

void Tdata_tools::OptimizeClick() { Ui().Message(U("ปรับค่าเฉลี่ยซื้อ เรียบร้อยแล้ว...")); }

}  // namespace app::shell
