#include "toolkit/forms/error_boundary.h"

#include <QDebug>

#include "engine/components/engine_error.h"

#include "engine/core/base/error_codes.h"
#include "engine/core/base/vel_exception.h"

#include "toolkit/forms/dialogs.h"
#include "toolkit/forms/font_substitutes.h"

namespace toolkit::forms {
namespace {

// What the exception says itself: the engine's or dataset's message, what() of any other.
QString OwnText(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("Unknown error");
  }
}

void Show(const std::exception_ptr& error, const QString& failure_message) {
  // The log keeps the engine's own words (with the file and place) where the screen
  // shows the program's.
  qWarning().noquote() << "error:" << OwnText(error);
  const QString text = MessageTextOf(error);
  try {
    Ui().Message(failure_message.isEmpty() ? text : failure_message + QLatin1Char('\n') + text,
                 MessageKind::Error);
  } catch (...) {
    // Showing failed too (nobody to ask); the error is in the log.
  }
}

}  // namespace

QString ErrorText(const std::exception_ptr& error) {
  const QString own = OwnText(error);
  if (vel::NativeErrorOfMessage(own.toStdString()) == vel::kErrDiskFull) {
    return QString::fromUtf8(vel::kDiskFullMessage);
  }
  return own;
}

QString MessageTextOf(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    if (vel::IsLockConflict(e)) return QString::fromUtf8(kOtherWorkstationMessage);
  } catch (...) {
  }
  return WithoutFolders(ErrorText(error));
}

QString WithoutFolders(const QString& text) {
  return QString::fromStdString(vel::WithoutFolders(text.toStdString()));
}

bool Guarded(const std::function<void()>& handler, const QString& failure_message) {
  try {
    handler();
    return true;
  } catch (...) {
    Show(std::current_exception(), failure_message);
    return false;
  }
}

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
  InstallFontSubstitutes();
}

bool Application::notify(QObject* receiver, QEvent* event) {
  // Written out rather than through Guarded: this runs for every event.
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    Show(std::current_exception(), {});
    return false;
  }
}

}  // namespace toolkit::forms
