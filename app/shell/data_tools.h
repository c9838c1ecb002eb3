#pragma once
// Tdata_tools: repair and compact of the database file. Both need a logged-in user of
// level 1 to 3 and the file to themselves: no other window of this program open, and the
// maintenance opening the file for exclusive use (it fails while another workstation
// has the file open).
#include <QWidget>
#include <memory>
#include <string>

#include "app/shell/shell_data.h"

class QLineEdit;
class QPushButton;

namespace app::shell {

class TMAIN;

// What a repair did.
struct RepairResult {
  std::string log;         // what it met (or why it could not run); "" when all went well
  bool lost_rows = false;  // not every record could be read
};

// Repair and compact of a database file, installed by the database layer. Both open the
// file for exclusive use and fail with a message when another connection holds it.
class DatabaseMaintenance {
 public:
  virtual ~DatabaseMaintenance() = default;
  // A repair that could not read every record leaves the file as it was (lost_rows set)
  // unless keep_partial: then the records that could be read take the file's place and
  // the damaged file stays beside it as ".bak".
  virtual RepairResult Repair(const std::string& database_file, bool keep_partial) = 0;
  // Throws (a std::exception with the message) on failure.
  virtual void Compact(const std::string& database_file) = 0;
};
void SetDatabaseMaintenance(DatabaseMaintenance* maintenance);
DatabaseMaintenance* InstalledDatabaseMaintenance();

// A repair as the person at the screen runs it: when not every record could be read, the
// second question of a repair asks whether the records that could are to take the file's
// place. Returns what the repair met ("" when the file was repaired whole).
std::string RepairAskingToKeepWhatReads(DatabaseMaintenance& maintenance,
                                        const std::string& database_file);
// The question a start that cannot open or read the database asks before repairing it.
std::string StartRepairQuestion(const std::string& failure);

inline constexpr const char* kToolsDoneMessage = "เสร็จแล้ว ...";
inline constexpr const char* kToolsLevelMessage =
    "ซ่อมหรือบีบอัดฐานข้อมูลได้เฉพาะผู้ใช้ระดับ 1 ถึง 3 กรุณา Login ก่อน";
inline constexpr const char* kToolsOtherWindowsMessage = "กรุณาปิดหน้าต่างอื่นทั้งหมดก่อน ซ่อมหรือบีบอัดฐานข้อมูล";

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

  TMAIN* main_;
  std::unique_ptr<ShellData> data_;
  QLineEdit* business_ = nullptr;
  QPushButton* repair_ = nullptr;
  QPushButton* compact_ = nullptr;
};

}  // namespace app::shell
