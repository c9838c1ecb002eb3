#pragma once
// The program's one error boundary. Every handler that touches the database runs through
// Guarded(): an engine, dataset, conversion or overflow error (or anything else thrown)
// becomes one error message and the handler returns, so the window stays open and usable
// with what the person typed. Letting an exception leave a Qt slot would end the process
// and every window with it: a lock held by another workstation must never do that.
//
// Application is the program's QApplication. Its event dispatch is the last resort: an
// exception that escapes a handler without a boundary is shown the same way and the event
// loop goes on. It also installs the font substitutions before the first window is made.
#include <QApplication>
#include <QString>
#include <exception>
#include <functional>

namespace platform::forms {

// The text an exception shows to the person at the screen: the engine's own message for
// engine and dataset errors, what() for any other standard exception; for a full disk the
// program's own words in Thai (the engine's message, with the file's path, goes to the
// log).
QString ErrorText(const std::exception_ptr& error);

// Runs handler. When it throws, shows an error message and returns false; true when the
// handler finished. The message is failure_message (the window's own text for the
// failure, where it has one) with the error's own text on a line below it, so a refused
// key or a lock held elsewhere still says so; without failure_message, the error's text.
bool Guarded(const std::function<void()>& handler, const QString& failure_message = {});

class Application : public QApplication {
 public:
  Application(int& argc, char** argv);

  // Dispatches as QApplication does; an exception that escapes the receiver is shown
  // and the event counts as not handled.
  bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace platform::forms
