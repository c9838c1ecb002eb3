#include "platform/forms/dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>

namespace platform::forms {
namespace {

QtUiServices& QtServices() {
  static QtUiServices services;
  return services;
}

UiServices* installed = nullptr;

QWidget* DialogParent() { return QApplication::activeWindow(); }

QString CaptionOr(const QString& caption) {
  return caption.isEmpty() ? QApplication::applicationName() : caption;
}

}  // namespace

UiServices& Ui() { return installed ? *installed : QtServices(); }

UiServices* SetUi(UiServices* services) {
  UiServices* previous = installed ? installed : &QtServices();
  installed = services;
  return previous;
}

void QtUiServices::Message(const QString& text, MessageKind kind, const QString& caption) {
  switch (kind) {
    case MessageKind::Information:
      QMessageBox::information(DialogParent(), CaptionOr(caption), text);
      break;
    case MessageKind::Warning:
      QMessageBox::warning(DialogParent(), CaptionOr(caption), text);
      break;
    case MessageKind::Error:
      QMessageBox::critical(DialogParent(), CaptionOr(caption), text);
      break;
  }
}

bool QtUiServices::Confirm(const QString& text, const QString& caption) {
  return QMessageBox::question(DialogParent(), CaptionOr(caption), text,
                               QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

std::optional<QString> QtUiServices::Input(const QString& caption, const QString& prompt,
                                           const QString& default_value) {
  bool ok = false;
  QString answer = QInputDialog::getText(DialogParent(), CaptionOr(caption), prompt,
                                         QLineEdit::Normal, default_value, &ok);
  if (!ok) return std::nullopt;
  return answer;
}

std::optional<QString> QtUiServices::Password(const QString& caption, const QString& prompt) {
  bool ok = false;
  QString answer = QInputDialog::getText(DialogParent(), CaptionOr(caption), prompt,
                                         QLineEdit::Password, QString(), &ok);
  if (!ok) return std::nullopt;
  return answer;
}

QString QtUiServices::OpenFileName(const QString& caption, const QString& dir,
                                   const QString& filter) {
  return QFileDialog::getOpenFileName(DialogParent(), caption, dir, filter);
}

QString QtUiServices::SaveFileName(const QString& caption, const QString& dir,
                                   const QString& filter) {
  return QFileDialog::getSaveFileName(DialogParent(), caption, dir, filter);
}

QString QtUiServices::FolderName(const QString& caption, const QString& dir) {
  return QFileDialog::getExistingDirectory(DialogParent(), caption, dir);
}

bool QtUiServices::ChoosePrinter(QPrinter& printer) {
  QPrintDialog dialog(&printer, DialogParent());
  return dialog.exec() == QDialog::Accepted;
}

}  // namespace platform::forms
