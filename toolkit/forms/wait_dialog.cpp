/*
 * Runs one dialog for long work and for waits on a database lock, and words the database engine's
 * questions in Thai. Long work calls StartWait, polls ProcessMessages until it returns false or
 * the work is done, then calls StopWait; a lock wait goes through StartLockWait, LockWaitGoesOn
 * and StopLockWait. Both paths share the state flags and the list of windows disabled meanwhile.
 * Abort interrupts nothing by itself: it sets a flag that the next poll reports.
 */
#include "toolkit/forms/wait_dialog.h"

#include <QApplication>
#include <QDebug>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QWindowStateChangeEvent>
#include <chrono>
#include <memory>

#include "engine/components/database.h"
#include "toolkit/forms/dialogs.h"

namespace toolkit::forms {

namespace {
constexpr int kShowDelayMs = 500;
// Work past this percent when the delay ends gets no dialog: at 500 ms, 50 shows it and 51 does
// not.
constexpr int kShowAtMostPercent = 50;
}  // namespace

TfrmWait::TfrmWait(WaitClock clock) : clock_(std::move(clock)) {
  setWindowTitle("Please Wait...");
  // CustomizeWindowHint drops the default title bar buttons, so the title stands without a close
  // button.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowStaysOnTopHint);
  setFixedSize(312, 118);
  setCursor(Qt::WaitCursor);
  lMessage = new QLabel("Wait...", this);
  lMessage->setGeometry(0, 0, 312, 49);
  lMessage->setAlignment(Qt::AlignCenter);
  lMessage->setWordWrap(true);
  pb = new QProgressBar(this);
  pb->setGeometry(16, 64, 281, 16);
  pb->setRange(0, 100);
  pb->setTextVisible(false);
  btnCancel = new QPushButton("Abort", this);
  btnCancel->setGeometry(104, 89, 75, 25);
  btnCancel->setDefault(true);
  Button1 = new QPushButton("Background Mode", this);
  Button1->setGeometry(192, 88, 105, 25);
  ShowTimer = new QTimer(this);
  ShowTimer->setInterval(kShowDelayMs);
  ShowTimer->setSingleShot(true);
  connect(ShowTimer, &QTimer::timeout, this, [this] { ShowTimerTimer(); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { aborted_ = true; });
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  qApp->installEventFilter(this);
}

TfrmWait::~TfrmWait() {
  if (qApp) qApp->removeEventFilter(this);
  // A dialog destroyed in mid-wait must not leave the other windows disabled.
  UnblockInput();
}

void TfrmWait::SetClock(WaitClock clock) { clock_ = std::move(clock); }

int64_t TfrmWait::Now() const {
  // The steady clock does not jump when the system time is set, so the delay holds.
  if (clock_) return clock_();
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void TfrmWait::StartWait(const std::string& message) {
  lMessage->setText(QString::fromStdString(message));
  aborted_ = false;
  stopped_ = false;
  showing_ = false;
  background_ = false;
  btnCancel->setFocus();
  BlockInput();
  started_ms_ = Now();
  armed_ = true;
  ShowTimer->start();
}

void TfrmWait::SetProgress(int32_t percent) { pb->setValue(percent); }

bool TfrmWait::ProcessMessages() {
  // A timeout that comes slightly early returns with armed_ still set, and the timer is
  // single-shot: this call then shows the dialog.
  ShowTimerTimer();
  QApplication::processEvents();
  return !aborted_;
}

void TfrmWait::ShowTimerTimer() {
  if (!armed_ || Now() - started_ms_ < kShowDelayMs) return;
  // Cleared before events run below, so a nested call returns at once and the choice is made once
  // per StartWait.
  armed_ = false;
  ShowTimer->stop();
  if (!stopped_ && pb->value() <= kShowAtMostPercent) {
    show();
    raise();
    QApplication::processEvents();
  }
}

void TfrmWait::Button1Click() {
  // The other windows stay disabled while minimized; restoring one brings the wait back through
  // eventFilter.
  background_ = true;
  armed_ = false;
  hide();
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w != this && w->isVisible()) w->showMinimized();
  QApplication::processEvents();
}

void TfrmWait::RestoreFromBackground() {
  // Restoring several windows queues several calls: the first clears background_ and the rest end
  // here.
  if (!background_ || stopped_) return;
  background_ = false;
  const std::string message = lMessage->text().toStdString();
  // StartWait clears aborted_, so an Abort already given is carried across it. The delay also
  // starts afresh: the dialog returns after another 500 ms if progress is still 50 or less.
  const bool aborted = aborted_;
  StartWait(message);
  aborted_ = aborted;
  QApplication::processEvents();
}

void TfrmWait::StopWait() {
  // With both flags cleared, neither a late timeout nor a queued restore can bring the dialog
  // back.
  armed_ = false;
  background_ = false;
  ShowTimer->stop();
  hide();
  UnblockInput();
  stopped_ = true;
}

QString LockWaitText(int64_t waited_ms) {
  // Whole seconds, rounded down: 2999 ms shows as 2.
  return QString::fromUtf8(
             "เครื่องอื่นกำลังใช้ข้อมูลนี้อยู่ กำลังรอ... (รอมาแล้ว %1 วินาที)\nกด Abort เพื่อเลิกรอ")
      .arg(waited_ms / 1000);
}

void TfrmWait::StartLockWait() {
  lock_wait_ = true;
  // Long work already has the dialog up (or armed): the lock wait only keeps it answering.
  lock_nested_ = !stopped_;
}

bool TfrmWait::LockWaitGoesOn(int64_t waited_ms) {
  if (!lock_wait_) return true;
  if (lock_nested_) return ProcessMessages();
  // Until then no events run and no window is disabled, so a short lock wait goes unnoticed.
  if (waited_ms < kLockWaitShowAfterMs) return true;
  // True only until the dialog opens; later polls just refresh the text. It opens at once, without
  // ShowTimer.
  if (stopped_) {
    aborted_ = false;
    stopped_ = false;
    background_ = false;
    armed_ = false;
    BlockInput();
    Button1->hide();
    pb->setRange(0, 0);  // busy: a lock wait has no end to show
    btnCancel->setFocus();
    show();
    raise();
  }
  lMessage->setText(LockWaitText(waited_ms));
  QApplication::processEvents();
  return !aborted_;
}

void TfrmWait::StopLockWait() {
  if (!lock_wait_) return;
  lock_wait_ = false;
  // When nested, the dialog belongs to the outer wait, whose StopWait closes it; when stopped_ is
  // still true, it never opened. Neither case has anything to undo.
  if (lock_nested_ || stopped_) return;
  pb->setRange(0, 100);
  Button1->show();
  StopWait();
}

void TfrmWait::showEvent(QShowEvent* event) {
  ShowTimer->stop();
  showing_ = true;
  QDialog::showEvent(event);
}

void TfrmWait::hideEvent(QHideEvent* event) {
  ShowTimer->stop();
  showing_ = false;
  QDialog::hideEvent(event);
}

bool TfrmWait::eventFilter(QObject* watched, QEvent* event) {
  // The filter sits on qApp and sees every object's events, so the cheap test of background_ comes
  // first. The restore is queued to let the window finish its state change.
  if (background_ && event->type() == QEvent::WindowStateChange && watched != this) {
    auto* w = qobject_cast<QWidget*>(watched);
    if (w && w->isWindow() && !(w->windowState() & Qt::WindowMinimized))
      QTimer::singleShot(0, this, [this] { RestoreFromBackground(); });
  }
  return QDialog::eventFilter(watched, event);
}

// Escape arrives here: it counts as Abort, and the dialog stays up until StopWait.
void TfrmWait::reject() { aborted_ = true; }

void TfrmWait::BlockInput() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    // Windows already disabled are not recorded, so UnblockInput leaves them so, and a repeated
    // call adds no window twice.
    if (w == this || !w->isEnabled()) continue;
    w->setEnabled(false);
    disabled_windows_.emplace_back(w);
  }
}

void TfrmWait::UnblockInput() {
  for (QPointer<QWidget>& w : disabled_windows_)
    if (w) w->setEnabled(true);
  disabled_windows_.clear();
}

TVelPassDialog::TVelPassDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Database authentication");
  setFixedSize(216, 118);
  Label1 = new QLabel("Password:", this);
  Label1->move(8, 36);
  lbName = new QLabel(this);
  lbName->setGeometry(8, 8, 193, 16);
  lbName->setAlignment(Qt::AlignHCenter);
  Pass = new QLineEdit(this);
  Pass->setGeometry(72, 32, 130, 21);
  Pass->setEchoMode(QLineEdit::Password);
  cbOk = new QPushButton("OK", this);
  cbOk->setGeometry(8, 72, 75, 25);
  cbOk->setDefault(true);
  cbCancel = new QPushButton("Cancel", this);
  cbCancel->setGeometry(128, 72, 75, 25);
  connect(cbOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(cbCancel, &QPushButton::clicked, this, &QDialog::reject);
}

bool AskDatabasePassword(const std::string& name, std::string& password) {
  TVelPassDialog dialog(QApplication::activeWindow());
  dialog.Pass->clear();
  dialog.lbName->setText(QString::fromStdString(name));
  // On cancel the caller's password is left untouched.
  if (dialog.exec() != QDialog::Accepted) return false;
  password = dialog.Pass->text().toStdString();
  return true;
}

TfrmWait& WaitDialog() {
  // The first call needs the application object to exist. The dialog is never deleted, so the
  // pointer given to the engine stays valid.
  static auto* dialog = new TfrmWait();
  return *dialog;
}

namespace {
// Must match the engine's wording: otherwise the question gets one of the other texts and Enter
// answers Yes.
constexpr const char* kKeepWhatReadsEngineQuestion =
    "Replace the database file with the records that could be read?";
}  // namespace

QString DatabaseDialogText(const std::string& engine_text) {
  qWarning().noquote() << "database:" << QString::fromStdString(engine_text);
  // The first match wins: a text holding both "not correctly closed" and "old format" is shown as
  // the repair question.
  auto has = [&](const char* part) { return engine_text.find(part) != std::string::npos; };
  if (has(kKeepWhatReadsEngineQuestion))
    return QString::fromUtf8(kKeepWhatReadsHeading) +
           QString::fromUtf8(" (รายละเอียดอยู่ในบันทึกของโปรแกรม)\n") +
           QString::fromUtf8(kKeepWhatReadsChoice);
  if (has("not correctly closed"))
    return QString::fromUtf8(
        "ฐานข้อมูลไม่ได้ปิดอย่างถูกต้องเมื่อครั้งก่อน (เช่น ไฟดับ หรือโปรแกรมหยุดทำงานกลางคัน)\n"
        "การซ่อมต้องใช้แฟ้มนี้เพียงเครื่องเดียว กรุณาปิดโปรแกรมที่เครื่องอื่นทุกเครื่องก่อน\n"
        "ต้องการซ่อมฐานข้อมูลเดี๋ยวนี้หรือไม่?");
  if (has("old format"))
    return QString::fromUtf8(
        "แฟ้มฐานข้อมูลเป็นรูปแบบเก่า โปรแกรมจะแปลงเป็นรูปแบบปัจจุบันเดี๋ยวนี้\n"
        "ระหว่างแปลง กรุณาอย่าปิดโปรแกรม และอย่าเปิดโปรแกรมที่เครื่องอื่น");
  // What a repair met (its log): the details are for whoever looks after the data.
  return QString::fromUtf8(
      "การซ่อมฐานข้อมูลพบปัญหาบางอย่าง (รายละเอียดอยู่ในบันทึกของโปรแกรม)\n"
      "ถ้ายังใช้งานไม่ได้ กรุณาสำรองแฟ้ม data.vel ไว้ แล้วติดต่อผู้ดูแลระบบ");
}

void InstallDatabaseDialogs() {
  vel::SetWaitUi(&WaitDialog());
  vel::TVelDatabaseDialogs& dialogs = vel::DatabaseDialogs();
  dialogs.AskPassword = [](vel::TVelDatabase&, std::string& password) {
    return AskDatabasePassword(std::string(), password);
  };
  // The default button is chosen from the engine's own text, since DatabaseDialogText replaces the
  // wording matched here.
  dialogs.Confirm = [](const std::string& question) {
    // Keeping only what reads throws the rest away: Enter answers No to that one.
    const bool keep_what_reads =
        question.find(kKeepWhatReadsEngineQuestion) != std::string::npos;
    return Ui().Confirm(DatabaseDialogText(question), {},
                        keep_what_reads ? DefaultAnswer::No : DefaultAnswer::Yes);
  };
  dialogs.Inform = [](const std::string& text) {
    Ui().Message(DatabaseDialogText(text), MessageKind::Information);
  };
}

}  // namespace toolkit::forms
