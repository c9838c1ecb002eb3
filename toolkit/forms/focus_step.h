#pragma once
// A control entered or left by the person, the way a window's ...Enter and ...Exit handlers
// take it: a click, Tab, Enter, or a handler's own setFocus. The focus given back as the
// window becomes active again (a message box closed, another window left) or as a popup
// closes, and the focus taken away by the window losing its turn or a popup opening, is no
// step of the person: a handler that shows a message must not run again inside itself over
// the fields it is changing, and a field must not count as finished because another window
// was looked at.
#include <QMdiSubWindow>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>

class QFocusEvent;
class QWindowStateChangeEvent;

namespace toolkit::forms {

// Whether a focus event is the person's step into or out of a control.
bool IsPersonsFocusStep(const QFocusEvent& event);

// Runs handler each time the person's step enters control. The watcher belongs to control
// and goes with it. (A handler for leaving a control belongs in its window's own event
// filter: a control deleted with its window loses the focus while the window is half
// destroyed.)
void OnFocusEntered(QWidget* control, std::function<void()> handler);

// The program's rules for a field the focus enters, in every window, as the edits these
// windows stand in for behave. Installed on the application once, by the program's
// Application (enter_focus.h's EnterPressesButtons beside it).
// - A line edit (alone, or the text of a spin box or an editable combo box) entered by Tab,
//   Enter, a shortcut, a handler's setFocus or as its window opens selects its whole text,
//   so what is typed replaces it: Qt selects it only for Tab, and a price typed over after
//   a handler moved on to it was added to the old one. A click still puts the cursor where
//   it was clicked, and the focus given back as the window becomes active again leaves the
//   text as the person left it: a top-level window's (another program left for) and an MDI
//   child's (another child left for, the child in front closed, the child restored after
//   it was minimised), which Qt gives back with the reason a handler's setFocus has; a price
//   typed on after the window came back was typed over it. An MDI child made active again
//   gets its focus back in the control it was left on (Qt could choose its first control,
//   as by Tab). A masked edit keeps Qt's cursor
//   at its first blank, and a date picker its first section selected (a date is typed from
//   the day).
// - Tab and Shift+Tab in a memo (a QPlainTextEdit or QTextEdit that can be typed in) move
//   the focus on as in any other field, in place of putting a tab into the text; Enter and
//   Shift+Enter keep what they do.
class FieldFocusRules : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Keeps the control an MDI child is left on; gives the focus back there as it comes back.
  void WatchChild(QMdiSubWindow& child, const QWindowStateChangeEvent& event);
  // Whether the focus entering widget is given back as its MDI child comes back; every
  // focus-in ends the child's coming back.
  bool GivenBack(QWidget& widget);

  // The child coming back, until the next focus-in: Qt gives it its focus back (with the
  // reason a handler's setFocus has) just after it makes a child left before active again,
  // or after the focus went to the child itself (a click on its frame or title bar, the
  // child restored from its icon).
  QPointer<QMdiSubWindow> coming_back_;
};

// When panel is hidden while it (or a control in it) holds its window's focus, the focus
// goes to the control to() names, in place of the next control of the tab order (often a
// navigator's first-record button, which the next Enter would press). to() is asked at
// that moment, so a window names the control that fits what the panel did (a field of the
// record a search found); a control that cannot take the focus (nullptr, hidden, disabled)
// leaves Qt's own choice. The watcher belongs to panel.
void HandFocusOnHide(QWidget* panel, std::function<QWidget*()> to);

}  // namespace toolkit::forms
