#pragma once
// Tdata_tools: repair and compact of the database file. Both need a logged-in user of
// level 1 to 3 and the file to themselves: no other window of this program open, and the
// maintenance opening the file for exclusive use (it fails while another workstation
// has the file open).
#include <QWidget>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/shell_data.h"

class QLineEdit;
class QPushButton;

namespace app::shell {

class TMAIN;

// Why a repair or compaction could not run, as the person at the screen is told.
enum class ToolFailure {
  None,
  InUse,     // another workstation (or window) has the file: close the program there
  DiskFull,  // no room for the new file: free disk space
  NoSessionSlot,  // every session slot of the file is taken: close windows at other tills
  // The system refused this user the file or its folder (vel::DataAccessMessageOf says
  // which, with its path): ask for the right; never damage, never a full disk.
  NotAllowed,
  Other,     // anything else: the engine's words are in the log
};
// The kind of an engine error met by the tools or the start.
ToolFailure ToolFailureOf(const std::exception& error);

// One table of a repair that could not read every record.
struct RepairTableLoss {
  std::string table;
  int64_t rows_kept = 0;
  int64_t rows_lost = 0;  // -1: some, but the repair could not count them
  bool table_lost = false;  // the repaired file would not hold the table at all
};

// What a repair did.
struct RepairResult {
  std::string log;         // what it met, in the engine's words: for the log, never a box
  bool lost_rows = false;  // not every record could be read
  ToolFailure failure = ToolFailure::None;  // why it could not run
  // For ToolFailure::NotAllowed: what this user may not do, with the path, in Thai.
  std::string not_allowed;
  // The tables that lost rows, when the database layer can tell.
  std::vector<RepairTableLoss> tables;
  bool kept_partial = false;  // the records that could be read took the file's place
  // The backup of the file as it was before this repair replaced it (beside it, named by
  // the time it ran); empty when the file was not replaced.
  std::string backup_file;
  // No level-1 account read back: the shipped first account (its preset password, to be
  // changed at its first login) was put back so that somebody can log in.
  bool first_user_restored = false;
};

// Repair and compact of a database file, installed by the database layer. Both open the
// file for exclusive use and fail with a message when another connection holds it.
class DatabaseMaintenance {
 public:
  virtual ~DatabaseMaintenance() = default;
  // A repair that could not read every record leaves the file as it was (lost_rows set)
  // unless keep_partial: then the records that could be read take the file's place and
  // the damaged file stays beside it as this run's backup (backup_file). A new file that
  // cannot be written is ToolFailure::DiskFull when the disk is full, NotAllowed when the
  // system refused this user the folder, with the file as it was. Never throws: a failure
  // is in the result.
  virtual RepairResult Repair(const std::string& database_file, bool keep_partial) = 0;
  // Throws (a std::exception with the message) on failure.
  virtual void Compact(const std::string& database_file) = 0;
  // The file's session slots (how many windows and printouts all tills together may have
  // open on it); 0 when it cannot tell.
  virtual int SessionSlots(const std::string& database_file) {
    (void)database_file;
    return 0;
  }
  // After a repair: when no account of level 1 is left, puts the shipped first account
  // back (replacing an account of its name) and answers true. A repair that lost the
  // accounts' pages must not leave a file nobody can log in to.
  virtual bool RestoreFirstUserIfNoAdministrator(const std::string& database_file) {
    (void)database_file;
    return false;
  }
  // Reads every record of each table in its stored order and through each of its indexes,
  // beside other workstations (nothing is written). Throws the engine's error at the
  // first page that does not read. The start checks what the login and the main window
  // need with it, so that damage there is offered the repair before anyone logs in.
  virtual void CheckTables(const std::string& database_file,
                           const std::vector<std::string>& tables) {
    (void)database_file;
    (void)tables;
  }
};
// The tables the login and the main window read before anything else: the settings and
// business record, the user accounts, the salespersons a login looks up. Damage in any of
// them would leave nobody able to log in and reach the database tools.
inline const std::vector<std::string>& StartTables() {
  static const std::vector<std::string> tables = {"prismsys", "market", "sale"};
  return tables;
}
void SetDatabaseMaintenance(DatabaseMaintenance* maintenance);
DatabaseMaintenance* InstalledDatabaseMaintenance();

// A repair as the person at the screen runs it: when not every record could be read, the
// second question (KeepWhatReadsQuestion) asks whether the records that could are to take
// the file's place. What the engine met goes to the log.
RepairResult RepairAskingToKeepWhatReads(DatabaseMaintenance& maintenance,
                                         const std::string& database_file);
// The second question of a repair, in Thai: the tables that lost rows with the rows kept
// and lost, what the file becomes, that the damaged file stays beside it as a backup named
// by the date and time, and that "no" (the answer Enter gives) leaves everything as it was.
std::string KeepWhatReadsQuestion(const RepairResult& result);
// What a repair ended in, in Thai: done, kept what reads, left as it was, or why it could
// not run and what to do.
std::string RepairOutcomeMessage(const RepairResult& result);
// What a failed compaction says, in Thai; not_allowed is ToolNotAllowedMessage's text for
// ToolFailure::NotAllowed.
std::string CompactFailureMessage(ToolFailure failure, const std::string& not_allowed = {});
// What a repair or compaction the system refused this user says: that it did not run and
// the file is as it was, then what this user may not do with its path
// (vel::DataAccessMessageOf); empty for any other error.
std::string ToolNotAllowedMessage(const std::exception& error);
// The question a start that cannot open or read the database asks before repairing it.
std::string StartRepairQuestion();
// Runs handler through the program's error boundary (toolkit::forms::Guarded); damaged
// tells whether what it met was damage to the file, so the caller can offer the repair.
bool GuardedSeeingDamage(const std::function<void()>& handler, bool* damaged);
// The question a login (or the login window's opening) asks when the accounts cannot be
// read because the file is damaged.
std::string LoginRepairQuestion();

inline constexpr const char* kToolsDoneMessage = "เสร็จแล้ว ...";
inline constexpr const char* kToolsLevelMessage =
    "ซ่อมหรือบีบอัดฐานข้อมูลได้เฉพาะผู้ใช้ระดับ 1 ถึง 3 กรุณา Login ก่อน";
inline constexpr const char* kToolsOtherWindowsMessage = "กรุณาปิดหน้าต่างอื่นทั้งหมดก่อน ซ่อมหรือบีบอัดฐานข้อมูล";
inline constexpr const char* kToolsInUseMessage =
    "ฐานข้อมูลกำลังถูกใช้งานอยู่ที่เครื่องอื่น จึงซ่อมหรือบีบอัดไม่ได้ ฐานข้อมูลยังเหมือนเดิม\n"
    "กรุณาปิดโปรแกรมที่เครื่องอื่นทุกเครื่อง แล้วลองใหม่อีกครั้ง";
inline constexpr const char* kToolsDiskFullMessage =
    "พื้นที่ว่างในดิสก์ไม่พอ จึงซ่อมหรือบีบอัดฐานข้อมูลไม่สำเร็จ ฐานข้อมูลยังเหมือนเดิม\n"
    "กรุณาเพิ่มพื้นที่ว่างในดิสก์ แล้วลองใหม่อีกครั้ง";
// Before what this user may not do (ToolNotAllowedMessage).
inline constexpr const char* kToolsNotAllowedHeading =
    "ซ่อมหรือบีบอัดฐานข้อมูลไม่ได้ ฐานข้อมูลยังเหมือนเดิม\n";
inline constexpr const char* kRepairFailedMessage =
    "ซ่อมฐานข้อมูลไม่สำเร็จ ฐานข้อมูลยังเหมือนเดิม (รายละเอียดอยู่ในบันทึกของโปรแกรม)\n"
    "กรุณาสำรองแฟ้ม data.vel ไว้ แล้วติดต่อผู้ดูแลระบบ";
inline constexpr const char* kCompactFailedMessage =
    "บีบอัดฐานข้อมูลไม่สำเร็จ ฐานข้อมูลยังเหมือนเดิม (รายละเอียดอยู่ในบันทึกของโปรแกรม)\n"
    "กรุณาใช้ปุ่ม Repair ตรวจสอบฐานข้อมูล หรือติดต่อผู้ดูแลระบบ";
// Followed by the backup's name.
inline constexpr const char* kRepairKeptWhatReadsMessage =
    "ซ่อมฐานข้อมูลเสร็จแล้ว ฐานข้อมูลเหลือเฉพาะข้อมูลที่อ่านได้\n"
    "แฟ้มเดิมที่เสียหายเก็บไว้ในโฟลเดอร์ข้อมูลเป็นแฟ้ม ";
// Told once per run of the program to a user who may run the database tools, when the file
// has fewer session slots than the program makes (kShopSessionSlots).
std::string FewSessionSlotsMessage(int slot_count);
inline constexpr const char* kRepairDeclinedMessage =
    "ไม่ได้เปลี่ยนแปลงฐานข้อมูล แฟ้ม data.vel ยังเป็นแฟ้มเดิมที่อ่านข้อมูลได้ไม่ครบ\n"
    "กรุณาสำรองแฟ้ม data.vel ไว้ แล้วติดต่อผู้ดูแลระบบ";
inline constexpr const char* kFirstUserRestoredMessage =
    "อ่านบัญชีผู้ใช้ระดับ 1 ไม่ได้เลย โปรแกรมจึงเพิ่มผู้ใช้ admin ด้วยรหัสผ่านเริ่มต้นกลับมา\n"
    "กรุณา Login ด้วย admin ตั้งรหัสผ่านใหม่ แล้วเพิ่มบัญชีผู้ใช้ที่หายไปอีกครั้ง";
inline constexpr const char* kStartInUseMessage =
    "ฐานข้อมูลกำลังถูกใช้งานแบบเครื่องเดียวอยู่ที่เครื่องอื่น (ซ่อมหรือบีบอัดฐานข้อมูล)\n"
    "กรุณารอให้เครื่องนั้นทำเสร็จ แล้วเปิดโปรแกรมใหม่อีกครั้ง";
inline constexpr const char* kStartDiskFullMessage =
    "พื้นที่ว่างในดิสก์ไม่พอ โปรแกรมเตรียมฐานข้อมูลไม่ได้\n"
    "กรุณาเพิ่มพื้นที่ว่างในดิสก์ แล้วเปิดโปรแกรมใหม่อีกครั้ง";
inline constexpr const char* kStartStillUnreadableMessage =
    "ยังอ่านฐานข้อมูลไม่ได้ (รายละเอียดอยู่ในบันทึกของโปรแกรม)\n"
    "กรุณาสำรองแฟ้ม data.vel ไว้ แล้วติดต่อผู้ดูแลระบบ";

class Tdata_tools : public QWidget {
  Q_OBJECT

 public:
  // main: to see whether other windows are open (null: none are).
  explicit Tdata_tools(TMAIN* main, QWidget* parent = nullptr);
  ~Tdata_tools() override;

  void RepairClick();
  void CompactClick();
  void OptimizeClick();

 private:
  // The checks both actions make first; false (after saying why) when they may not run.
  bool MayRun();
  void Reopen();
  // Repair and Compact, off while one of them runs and on again however it ends.
  void SetToolsEnabled(bool enabled);

  TMAIN* main_;
  std::unique_ptr<ShellData> data_;
  QLineEdit* business_ = nullptr;
  QPushButton* repair_ = nullptr;
  QPushButton* compact_ = nullptr;
};

}  // namespace app::shell
