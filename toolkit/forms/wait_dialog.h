#pragma once
// The database components' own windows: the password dialog and the one process-wide
// wait dialog (progress bar, Abort, "Background Mode"). The components call them through
// engine/components/progress.h and TVelDatabaseDialogs; InstallDatabaseDialogs puts these in
// place at program start-up.
//
// The wait dialog appears only when the work is still running half a second after it
// started and is at most half done, so short work never flashes a window. From the start
// of the work to its end every other window of the program is disabled, shown or not: a
// repair or compact replaces the file under them, and nothing may be typed into it
// meanwhile.
//
// The same dialog serves the engine's waits for a lock another workstation holds: after
// about a second of waiting it shows, says in Thai that another workstation is using the
// data and how long this one has waited, disables every other window (the database work
// that waits is still under way, and nothing may start another) and handles the program's
// events until the lock comes or the person presses Abort. Shorter waits show nothing.
#include <QDialog>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/components/progress.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;

namespace toolkit::forms {

// Milliseconds of a monotonic clock; tests inject their own.
using WaitClock = std::function<int64_t()>;

class TfrmWait : public QDialog, public vel::TVelWaitUi {
  Q_OBJECT

 public:
  explicit TfrmWait(WaitClock clock = {});
  ~TfrmWait() override;

  void StartWait(const std::string& message) override;
  void SetProgress(int32_t percent) override;
  bool ProcessMessages() override;
  void StopWait() override;
  void StartLockWait() override;
  bool LockWaitGoesOn(int64_t waited_ms) override;
  void StopLockWait() override;

  // The show timer's decision, once per StartWait: show when half a second has passed,
  // the work has not stopped and the bar stands at 50 or less. ProcessMessages asks too,
  // so the decision does not wait for the event loop.
  void ShowTimerTimer();
  // "Background Mode": hides the dialog and minimises the program; the work goes on.
  void Button1Click();
  // The program's windows came back from minimised: the dialog is armed again.
  void RestoreFromBackground();
  void SetClock(WaitClock clock);

  bool Aborted() const { return aborted_; }
  bool Showing() const { return showing_; }
  bool Stopped() const { return stopped_; }

  QLabel* lMessage;
  QProgressBar* pb;
  QPushButton* btnCancel;
  QPushButton* Button1;
  QTimer* ShowTimer;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Escape and closing the window mean Abort, never a silent hide.
  void reject() override;

 private:
  void BlockInput();
  void UnblockInput();
  int64_t Now() const;

  WaitClock clock_;
  // A lock wait in progress; nested: it came during long work, whose dialog it keeps.
  bool lock_wait_ = false;
  bool lock_nested_ = false;
  int64_t started_ms_ = 0;
  bool armed_ = false;
  bool showing_ = false;
  bool stopped_ = true;
  bool aborted_ = false;
  bool background_ = false;
  std::vector<QPointer<QWidget>> disabled_windows_;
};

class TVelPassDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TVelPassDialog(QWidget* parent = nullptr);
  QLabel* Label1;
  QLabel* lbName;
  QLineEdit* Pass;
  QPushButton* cbOk;
  QPushButton* cbCancel;
};

// Shows the password dialog with the name line; on OK password := the typed text (even
// empty) and the answer is true; Cancel leaves password unchanged.
bool AskDatabasePassword(const std::string& name, std::string& password);

// How long a lock wait goes on before the dialog shows, and its text for the time waited.
inline constexpr int64_t kLockWaitShowAfterMs = 1000;
QString LockWaitText(int64_t waited_ms);

// The process-wide wait dialog (made on first use).
TfrmWait& WaitDialog();

// Installs the wait dialog and the database components' questions (the password dialog,
// and the repair question and notices through Ui()). Call once the QApplication exists.
void InstallDatabaseDialogs();

// The second question of a repair that could not read every record, in Thai: its heading
// and what each answer does (the program's tools list the tables between the two).
inline constexpr const char* kKeepWhatReadsHeading = "ซ่อมฐานข้อมูลแล้ว แต่อ่านข้อมูลได้ไม่ครบทุกรายการ";
inline constexpr const char* kKeepWhatReadsChoice =
    "ถ้าตอบ \"ใช่\": แฟ้ม data.vel จะเหลือเฉพาะข้อมูลที่อ่านได้ รายการที่อ่านไม่ได้จะหายไปจากฐานข้อมูล "
    "และแฟ้มเดิมที่เสียหายจะเก็บไว้ข้างแฟ้ม data.vel ในโฟลเดอร์ข้อมูล "
    "เป็นแฟ้มสำรองที่มีวันที่และเวลาในชื่อ (เช่น data.vel.20261215-143000.bak)\n"
    "ถ้าตอบ \"ไม่ใช่\": ฐานข้อมูลคงเดิมทุกอย่าง\n"
    "ต้องการใช้ข้อมูลที่อ่านได้แทนฐานข้อมูลเดิมหรือไม่?";
// What the person at the screen reads for one of the engine's questions or notices about
// a file that needs repair: Thai, saying what happened and what to do, without a path
// (the engine's own words go to the log).
QString DatabaseDialogText(const std::string& engine_text);

}  // namespace toolkit::forms
