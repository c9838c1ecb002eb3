#include "platform/forms/error_boundary.h"

#include <QDebug>
#include <QRegularExpression>

#include "engine/components/engine_error.h"

#include "platform/forms/dialogs.h"
#include "platform/forms/font_substitutes.h"

namespace platform::forms {
namespace {

void Show(const std::exception_ptr& error, const QString& failure_message) {
  qWarning().noquote() << "error:" << ErrorText(error);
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
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("Unknown error");
  }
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
  // An absolute path starts a word; "1/2/2566" is a date, not a path.
  static const QRegularExpression kPath(QStringLiteral("(^|[\\s'\"(:])/(?:[^\\s'\"/]+/)+"));
  return QString(text).replace(kPath, QStringLiteral("\\1"));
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

}  // namespace platform::forms
