#include "toolkit/forms/error_boundary.h"

#include <QDebug>

#include "engine/components/engine_error.h"

#include "engine/core/base/error_chain.h"
#include "engine/core/base/error_codes.h"
#include "engine/core/base/vel_exception.h"
#include "platform/dataset/value.h"

#include "toolkit/forms/dialogs.h"
#include "toolkit/forms/enter_focus.h"
#include "toolkit/forms/focus_step.h"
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

// A stop made on purpose (a dataset error handler's abort answer): nothing failed that the
// person must be told of.
bool IsSilentStop(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const platform::dataset::EAbort&) {
    return true;
  } catch (...) {
  }
  return false;
}

void Show(const std::exception_ptr& error, const QString& failure_message) {
  if (IsSilentStop(error)) return;
  LogError(error);
  const QString text = MessageTextOf(error);
  try {
    Ui().Message(failure_message.isEmpty() ? text : failure_message + QLatin1Char('\n') + text,
                 MessageKind::Error);
  } catch (...) {
    // Showing failed too (nobody to ask); the error is in the log.
  }
}

}  // namespace

void LogError(const std::exception_ptr& error) {
  // The log keeps the engine's own words (with the file and place) where the screen
  // shows the program's, and what a wrapper was raised over.
  QString cause;
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    cause = QString::fromStdString(vel::CauseTextOf(e));
  } catch (...) {
  }
  if (cause.isEmpty())
    qWarning().noquote() << "error:" << OwnText(error);
  else
    qWarning().noquote() << "error:" << OwnText(error) << "<-" << cause;
}

QString ErrorText(const std::exception_ptr& error) {
  // Every code of the chain counts: damage or a full disk under a wrapper is still that.
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    if (vel::IsDamage(e)) return QString::fromUtf8(vel::kDamageMessage);
    if (vel::IsDiskFull(e)) return QString::fromUtf8(vel::kDiskFullMessage);
    if (vel::IsOutOfSessionSlots(e)) return QString::fromUtf8(vel::kNoSessionSlotMessage);
  } catch (...) {
  }
  return OwnText(error);
}

QString MessageTextOf(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return QString::fromStdString(vel::ErrorMessageOf(e));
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
  installEventFilter(new EnterPressesButtons(this));
  installEventFilter(new FieldFocusRules(this));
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
