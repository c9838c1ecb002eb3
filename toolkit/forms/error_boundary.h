#pragma once
// The program's one error boundary. Every handler that touches the database runs through
// Guarded(): an engine, dataset, conversion or overflow error (or anything else thrown)
// becomes one error message and the handler returns, so the window stays open and usable
// with what the person typed. Letting an exception leave a Qt slot would end the process
// and every window with it: a lock held by another workstation must never do that.
//
// Application is the program's QApplication. Its event dispatch is the last resort: an
// exception that escapes a handler without a boundary is shown the same way and the event
// loop goes on. It also installs the font substitutions before the first window is made,
// the one rule for Enter on a focused button (EnterPressesButtons, enter_focus.h) and the
// rules for a field the focus enters (FieldFocusRules, focus_step.h).
#include <QApplication>
#include <QString>
#include <exception>
#include <functional>

#include "engine/components/engine_error.h"

namespace toolkit::forms {

// The text an exception shows to the person at the screen: the engine's own message for
// engine and dataset errors, what() for any other standard exception; for damage, a full
// disk and a connect with no free session slot, met anywhere in the error's chain, the
// program's own words in Thai (the engine's message, with the file's path, goes to the log).
QString ErrorText(const std::exception_ptr& error);

// What the person reads when a lock held by another workstation stopped the work.
inline constexpr const char* kOtherWorkstationMessage = vel::kOtherWorkstationMessage;

// The text of an error as a message box shows it: damage becomes the Thai damage message
// with the way to repair (never a lock, whatever wraps it); a lock conflict becomes
// kOtherWorkstationMessage; any other error keeps its own text with the folders of the
// file names in it left out (a message box is no place for the data folder's path).
QString MessageTextOf(const std::exception_ptr& error);
// The text with the folders of the absolute file names in it left out ("'/srv/shop/data.vel'"
// reads "'data.vel'"), for every error text that reaches a message box.
QString WithoutFolders(const QString& text);

// Writes the error's own text (the engine's words, with the file and place) to the log, as
// Guarded does before its message: for a handler that meets an error and tells the person
// at the screen in its own words.
void LogError(const std::exception_ptr& error);

// Runs handler. When it throws, shows an error message and returns false; true when the
// handler finished. The message is failure_message (the window's own text for the
// failure, what was not done or saved, where it has one) with MessageTextOf(error) on a
// line below it, so a refused key still says so and a lock held elsewhere says in Thai
// that another workstation is using the data; without failure_message, MessageTextOf
// alone. The error's whole text goes to the log. A silent stop (platform::dataset::EAbort)
// shows and logs nothing: Guarded returns false and the window goes on.
bool Guarded(const std::function<void()>& handler, const QString& failure_message = {});

class Application : public QApplication {
 public:
  Application(int& argc, char** argv);

  // Dispatches as QApplication does; an exception that escapes the receiver is shown
  // and the event counts as not handled.
  bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace toolkit::forms
