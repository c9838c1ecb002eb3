#include "app/shell/data_tools.h"

#include <QDebug>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "app/shell/main_window.h"
#include "app/shell/menu_rights.h"
#include "app/shell/shared_state.h"
#include "app/shell/window_text.h"
#include "engine/components/engine_error.h"
#include "engine/core/base/error_chain.h"
#include "engine/core/base/error_codes.h"
#include "engine/core/base/scope_guard.h"
#include "toolkit/forms/dialogs.h"
#include "toolkit/forms/error_boundary.h"
#include "toolkit/forms/wait_cursor.h"
#include "toolkit/forms/wait_dialog.h"

namespace app::shell {

using toolkit::forms::Guarded;
using toolkit::forms::MessageKind;
using toolkit::forms::Ui;

namespace {

DatabaseMaintenance* installed_maintenance = nullptr;

}  // namespace

void SetDatabaseMaintenance(DatabaseMaintenance* maintenance) {
  installed_maintenance = maintenance;
}
DatabaseMaintenance* InstalledDatabaseMaintenance() { return installed_maintenance; }

namespace {

// Whether an engine message carries the operating system's error number (the file layer
// writes "Error code: 16." or "ErrorCode:28.").
bool MentionsSystemError(const std::string& text, int error) {
  const std::string number = std::to_string(error) + ".";
  return text.find("Error code: " + number) != std::string::npos ||
         text.find("ErrorCode:" + number) != std::string::npos;
}

void Log(const char* what, const std::string& text) {
  if (!text.empty()) qWarning().noquote() << what << QString::fromStdString(text);
}

}  // namespace

ToolFailure ToolFailureOf(const std::exception& error) {
  const std::string text = error.what();
  // Every code of the chain counts, not the outermost or the last one: a copy that failed
  // because its new file could not be written says so three wrappers deep. Damage is
  // never a file in use: only the repair mends it.
  // Refused to this user (the file, its folder): what to ask rights for, which neither
  // free space nor the repair gives.
  if (!vel::DataAccessMessageOf(error).empty()) return ToolFailure::NotAllowed;
  // The new file or the backup could not be written: the file is as it was, and this is
  // never damage of it. A full disk only when the disk said so (20321 under it, a quota
  // too); any other write error is the engine's words in the log.
  const std::vector<int32_t> codes = vel::NativeErrorsOf(error);
  if (std::find(codes.begin(), codes.end(), vel::kErrNewFileNotWritten) != codes.end())
    return vel::IsDiskFull(error) ? ToolFailure::DiskFull : ToolFailure::Other;
  if (vel::IsDamage(error)) return ToolFailure::Other;
  // Nothing wrong with the file: the tills have every slot of it open.
  if (vel::IsOutOfSessionSlots(error)) return ToolFailure::NoSessionSlot;
  // The file held open elsewhere refuses the exclusive open with EBUSY.
  if (vel::IsLockConflict(error) || MentionsSystemError(text, EBUSY)) return ToolFailure::InUse;
  if (vel::IsDiskFull(error) || MentionsSystemError(text, ENOSPC) ||
      MentionsSystemError(text, EDQUOT))
    return ToolFailure::DiskFull;
  return ToolFailure::Other;
}

RepairResult RepairAskingToKeepWhatReads(DatabaseMaintenance& maintenance,
                                         const std::string& database_file) {
  RepairResult result;
  {
    toolkit::forms::WaitCursor wait;
    result = maintenance.Repair(database_file, false);
  }
  Log("repair:", result.log);
  // Keeping only what reads throws the rest away: Enter answers No.
  if (result.failure == ToolFailure::None && result.lost_rows &&
      Ui().Confirm(QString::fromStdString(KeepWhatReadsQuestion(result)), {},
                   toolkit::forms::DefaultAnswer::No)) {
    toolkit::forms::WaitCursor wait;
    result = maintenance.Repair(database_file, true);
    Log("repair keeping what reads:", result.log);
    result.kept_partial = result.failure == ToolFailure::None;
  }
  if (result.failure == ToolFailure::None && (result.kept_partial || !result.lost_rows)) {
    try {
      result.first_user_restored = maintenance.RestoreFirstUserIfNoAdministrator(database_file);
    } catch (const std::exception& e) {
      // The repair itself is done; the start's check finds what still does not read.
      Log("restore the first user:", e.what());
    }
  }
  return result;
}

std::string KeepWhatReadsQuestion(const RepairResult& result) {
  std::string q = toolkit::forms::kKeepWhatReadsHeading;
  q += "\n";
  bool listed = false;
  for (const RepairTableLoss& t : result.tables) {
    if (t.table_lost) {
      // Its definitions no longer read: keeping what reads drops the table whole.
      q += "    ตาราง " + t.table + ": จะหายไปทั้งตาราง\n";
      listed = true;
      continue;
    }
    if (t.rows_lost == 0) continue;
    // A table whose counters were damaged loses rows the repair cannot count.
    const std::string lost =
        t.rows_lost < 0 ? "บางรายการ (ไม่ทราบจำนวน)" : std::to_string(t.rows_lost) + " รายการ";
    q += "    ตาราง " + t.table + ": อ่านได้ " + std::to_string(t.rows_kept) +
         " รายการ อ่านไม่ได้ " + lost + "\n";
    listed = true;
  }
  if (!listed) q += "    (จำนวนรายการที่อ่านไม่ได้ของแต่ละตารางอยู่ในบันทึกของโปรแกรม)\n";
  q += toolkit::forms::kKeepWhatReadsChoice;
  return q;
}

std::string RepairOutcomeMessage(const RepairResult& result) {
  switch (result.failure) {
    case ToolFailure::InUse:
      return kToolsInUseMessage;
    case ToolFailure::DiskFull:
      return kToolsDiskFullMessage;
    case ToolFailure::NoSessionSlot:
      return vel::kNoSessionSlotMessage;
    case ToolFailure::NotAllowed:
      if (!result.not_allowed.empty()) return result.not_allowed;
      return kRepairFailedMessage;
    case ToolFailure::Other:
      return kRepairFailedMessage;
    case ToolFailure::None:
      break;
  }
  const std::string restored =
      result.first_user_restored ? std::string("\n") + kFirstUserRestoredMessage : "";
  if (result.kept_partial) {
    std::string text = kRepairKeptWhatReadsMessage;
    text += std::filesystem::path(result.backup_file).filename().string();
    return text + restored;
  }
  if (result.lost_rows) return kRepairDeclinedMessage;
  return kToolsDoneMessage + restored;
}

std::string FewSessionSlotsMessage(int slot_count) {
  std::string text = "แฟ้มข้อมูล (data.vel) นี้รับหน้าต่างและงานพิมพ์ที่เปิดพร้อมกันได้เพียง ";
  text += std::to_string(slot_count);
  text += " รายการ รวมทุกเครื่อง (แฟ้มใหม่รับได้ ";
  text += std::to_string(kShopSessionSlots);
  text += " รายการ) เมื่อเปิดครบ หน้าต่างหรืองานพิมพ์ถัดไปจะเปิดไม่ได้\n"
          "กรุณาปิดโปรแกรมที่เครื่องอื่นทุกเครื่อง แล้วกดปุ่ม Compact ในเมนู เริ่ม / เลิก > "
          "ตรวจสอบ/แก้ไข ฐานข้อมูล เพื่อเพิ่มจำนวนนี้";
  return text;
}

std::string ToolNotAllowedMessage(const std::exception& error) {
  const std::string said = vel::DataAccessMessageOf(error);
  return said.empty() ? said : kToolsNotAllowedHeading + said;
}

std::string CompactFailureMessage(ToolFailure failure, const std::string& not_allowed) {
  if (failure == ToolFailure::NotAllowed && !not_allowed.empty()) return not_allowed;
  if (failure == ToolFailure::InUse) return kToolsInUseMessage;
  if (failure == ToolFailure::DiskFull) return kToolsDiskFullMessage;
  if (failure == ToolFailure::NoSessionSlot) return vel::kNoSessionSlotMessage;
  return kCompactFailedMessage;
}

std::string StartRepairQuestion() {
  return "อ่านฐานข้อมูลไม่ได้ แฟ้ม data.vel อาจเสียหาย (รายละเอียดอยู่ในบันทึกของโปรแกรม)\n"
         "การซ่อมต้องใช้แฟ้มนี้เพียงเครื่องเดียว กรุณาปิดโปรแกรมที่เครื่องอื่นทุกเครื่องก่อน\n"
         "ต้องการซ่อมฐานข้อมูลเดี๋ยวนี้หรือไม่?";
}

bool GuardedSeeingDamage(const std::function<void()>& handler, bool* damaged) {
  *damaged = false;
  return Guarded([&] {
    try {
      handler();
    } catch (const std::exception& e) {
      *damaged = vel::IsDamage(e);
      throw;  // the boundary says it and logs it
    }
  });
}

std::string LoginRepairQuestion() {
  return "อ่านข้อมูลผู้ใช้ไม่ได้ แฟ้ม data.vel เสียหาย จึงเข้าระบบไม่ได้ "
         "(รายละเอียดอยู่ในบันทึกของโปรแกรม)\n"
         "การซ่อมต้องใช้แฟ้มนี้เพียงเครื่องเดียว กรุณาปิดโปรแกรมที่เครื่องอื่นทุกเครื่องก่อน\n"
         "ต้องการซ่อมฐานข้อมูลเดี๋ยวนี้หรือไม่?";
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
  if (!StoredAccountAllows(data_.get(), MayUseDatabaseTools)) {
    Ui().Message(U(kRightsWithdrawnMessage), MessageKind::Warning);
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
    Ui().Message(U("โปรแกรมรุ่นนี้ซ่อมหรือบีบอัดฐานข้อมูลไม่ได้ กรุณาติดต่อผู้ดูแลระบบ"),
                 MessageKind::Warning);
    return false;
  }
  return true;
}

void Tdata_tools::SetToolsEnabled(bool enabled) {
  repair_->setEnabled(enabled);
  compact_->setEnabled(enabled);
}

void Tdata_tools::RepairClick() {
  if (!MayRun()) return;
  SetToolsEnabled(false);
  // However the repair ends, both buttons come back: a refusal says to try again.
  const vel::ScopeGuard enable_again([this]() noexcept { SetToolsEnabled(true); });
  data_.reset();  // this window's own connection must not hold the file
  const RepairResult result =
      RepairAskingToKeepWhatReads(*InstalledDatabaseMaintenance(), Shared().gDatabaseFile);
  const QString shown = QString::fromStdString(RepairOutcomeMessage(result));
  if (result.failure != ToolFailure::None) {
    // Said twice, as an error and then as a plain message, as the tools always have.
    Ui().Message(shown, MessageKind::Error);
    Ui().Message(shown);
  } else {
    Ui().Message(shown);
  }
  Reopen();
}

void Tdata_tools::CompactClick() {
  if (!MayRun()) return;
  SetToolsEnabled(false);
  // A refused compaction (the file in use, the disk full) leaves the file as it was and
  // says to try again: both buttons come back however it ends.
  const vel::ScopeGuard enable_again([this]() noexcept { SetToolsEnabled(true); });
  data_.reset();
  try {
    toolkit::forms::WaitCursor wait;
    InstalledDatabaseMaintenance()->Compact(Shared().gDatabaseFile);
  } catch (const std::exception& e) {
    Log("compact:", e.what());
    Ui().Message(
        QString::fromStdString(CompactFailureMessage(ToolFailureOf(e), ToolNotAllowedMessage(e))),
        MessageKind::Error);
    Reopen();
    return;
  }
  Ui().Message(U(kToolsDoneMessage));
  Reopen();
}

void Tdata_tools::OptimizeClick() { Ui().Message(U("ปรับค่าเฉลี่ยซื้อ เรียบร้อยแล้ว...")); }

}  // namespace app::shell
