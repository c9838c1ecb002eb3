/*
 * Puts messages, questions and file, folder or printer choices to the person through modal Qt
 * dialogs, behind a service that can be swapped. Callers go through Ui(), which hands out the
 * installed services or, when there are none, the Qt ones. Each Qt method builds its dialog on the
 * stack over the active window, blocks in exec() and turns the outcome into a plain result, where
 * cancelling gives no value, an empty name or false. Like all Qt widgets, these must run on the
 * GUI thread.
 */
#include "platform/forms/dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>

namespace platform::forms {
namespace {

// Built on first use and kept until the program ends, so the pointer SetUi returns to it stays
// valid.
QtUiServices& QtServices() {
  static QtUiServices services;
  return services;
}

// Null stands for the Qt services. The pointer is not owned: nothing here deletes what it points
// to.
UiServices* installed = nullptr;

// Null when no window of the program is active; the dialog then opens without a parent.
QWidget* DialogParent() { return QApplication::activeWindow(); }

QString CaptionOr(const QString& caption) {
  return caption.isEmpty() ? QApplication::applicationName() : caption;
}

// Debian ships no Thai translation of Qt's own dialogs, so the program names their
// buttons itself.
void ThaiButtons(QInputDialog& dialog) {
  dialog.setOkButtonText(QString::fromUtf8("ตกลง"));
  dialog.setCancelButtonText(QString::fromUtf8("ยกเลิก"));
}

// The file and folder pickers share this; an empty string means the person cancelled.
QString RunFileDialog(const QString& caption, const QString& dir, const QString& filter,
                      QFileDialog::AcceptMode accept, QFileDialog::FileMode mode) {
  QFileDialog dialog(DialogParent(), caption, dir, filter);
  // Qt's own dialog, whose texts can be set, in place of the desktop's.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(accept);
  dialog.setFileMode(mode);
  // Files are left out of the list only when a folder is being picked.
  if (mode == QFileDialog::Directory) dialog.setOption(QFileDialog::ShowDirsOnly);
  dialog.setLabelText(QFileDialog::LookIn, QString::fromUtf8("ค้นหาใน:"));
  dialog.setLabelText(QFileDialog::FileName, QString::fromUtf8("ชื่อแฟ้ม:"));
  dialog.setLabelText(QFileDialog::FileType, QString::fromUtf8("ชนิดแฟ้ม:"));
  // Saving is tested first, then the folder mode. FolderName passes AcceptOpen like OpenFileName,
  // so only the mode tells those two apart.
  dialog.setLabelText(QFileDialog::Accept, QString::fromUtf8(
                                               accept == QFileDialog::AcceptSave ? "บันทึก"
                                               : mode == QFileDialog::Directory  ? "เลือก"
                                                                                 : "เปิด"));
  dialog.setLabelText(QFileDialog::Reject, QString::fromUtf8("ยกเลิก"));
  // The list is tested as well because front() on an empty one is undefined.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().front();
}

}  // namespace

UiServices& Ui() { return installed ? *installed : QtServices(); }

UiServices* SetUi(UiServices* services) {
  // Never null: with nothing installed it is the address of the Qt services, so a caller can hand
  // the result back to SetUi to restore what was there. The services passed in must outlive their
  // time as the installed ones.
  UiServices* previous = installed ? installed : &QtServices();
  installed = services;
  return previous;
}

void QtUiServices::Message(const QString& text, MessageKind kind, const QString& caption) {
  // Any kind other than information or warning gets the critical icon.
  const QMessageBox::Icon icon = kind == MessageKind::Information ? QMessageBox::Information
                                 : kind == MessageKind::Warning   ? QMessageBox::Warning
                                                                  : QMessageBox::Critical;
  // NoButton keeps Qt from adding a standard button of its own beside the Thai one added next.
  QMessageBox box(icon, CaptionOr(caption), text, QMessageBox::NoButton, DialogParent());
  box.addButton(QString::fromUtf8("ตกลง"), QMessageBox::AcceptRole);
  box.exec();
}

bool QtUiServices::Confirm(const QString& text, const QString& caption) {
  QMessageBox box(QMessageBox::Question, CaptionOr(caption), text, QMessageBox::NoButton,
                  DialogParent());
  QPushButton* yes = box.addButton(QString::fromUtf8("ใช่"), QMessageBox::YesRole);
  box.addButton(QString::fromUtf8("ไม่ใช่"), QMessageBox::NoRole);
  // Enter therefore answers yes.
  box.setDefaultButton(yes);
  box.exec();
  // The buttons are custom ones, so the answer is read by comparing the clicked button, not from
  // the result of exec(). Anything but a press of yes, closing the box included, counts as no.
  return box.clickedButton() == yes;
}

std::optional<QString> QtUiServices::Input(const QString& caption, const QString& prompt,
                                           const QString& default_value) {
  QInputDialog dialog(DialogParent());
  ThaiButtons(dialog);
  dialog.setWindowTitle(CaptionOr(caption));
  dialog.setLabelText(prompt);
  dialog.setTextValue(default_value);
  // Cancelling gives nullopt, which callers can tell from an empty text that was accepted.
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.textValue();
}

std::optional<QString> QtUiServices::Password(const QString& caption, const QString& prompt) {
  QInputDialog dialog(DialogParent());
  ThaiButtons(dialog);
  dialog.setWindowTitle(CaptionOr(caption));
  dialog.setLabelText(prompt);
  // Masks only what is shown on screen; textValue() still returns the characters as typed.
  dialog.setTextEchoMode(QLineEdit::Password);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.textValue();
}

QString QtUiServices::OpenFileName(const QString& caption, const QString& dir,
                                   const QString& filter) {
  // ExistingFile makes the dialog accept only a file that is already there.
  return RunFileDialog(caption, dir, filter, QFileDialog::AcceptOpen, QFileDialog::ExistingFile);
}

QString QtUiServices::SaveFileName(const QString& caption, const QString& dir,
                                   const QString& filter) {
  // AnyFile lets the person type a name that does not exist yet.
  return RunFileDialog(caption, dir, filter, QFileDialog::AcceptSave, QFileDialog::AnyFile);
}

QString QtUiServices::FolderName(const QString& caption, const QString& dir) {
  return RunFileDialog(caption, dir, {}, QFileDialog::AcceptOpen, QFileDialog::Directory);
}

bool QtUiServices::ChoosePrinter(QPrinter& printer) {
  // The dialog works on the caller's printer object, so the accepted choices are found there and
  // the return value says only whether to go on.
  QPrintDialog dialog(&printer, DialogParent());
  return dialog.exec() == QDialog::Accepted;
}

}  // namespace platform::forms
