#pragma once
// A control entered or left by the person, the way a window's ...Enter and ...Exit handlers
// take it: a click, Tab, Enter, or a handler's own setFocus. The focus given back as the
// window becomes active again (a message box closed, another window left) or as a popup
// closes, the focus taken away by the window losing its turn or a popup opening, and the
// focus Qt moves through an MDI child as the child changes state (FieldFocusRules), is no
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
//   text as the person left it (a top-level window's: another program left for). A masked
//   edit keeps Qt's cursor at its first blank, and a date picker its first section selected
//   (a date is typed from the day).
// - An MDI child keeps its field through every change of its state or of the active child
//   that neither the person (Tab, Enter, a shortcut, a click into a field) nor a handler
//   made: another child made active and this one back (the Window menu, a click on its
//   title bar, Ctrl+Tab, the child in front closed), maximised, restored from maximised
//   (its own button, the menu bar's, a menu entry that restores it), minimised and
//   restored. Qt moves the focus through such changes with the reasons the person's and a
//   handler's steps have (it hides the child and hands its focus on by Tab, then gives it
//   back as by setFocus), so the rules recognise the changes themselves: the focus comes
//   back to the field the child was left in, with its text, cursor and selection as they
//   were, and no focus event of the change counts as the person's step (its fields' ...Enter
//   and ...Exit handlers do not run). A field hidden or turned off meanwhile hands the focus
//   to the next field of the child's tab order, as Tab would.
// - Tab and Shift+Tab in a memo (a QPlainTextEdit or QTextEdit that can be typed in) move
//   the focus on as in any other field, in place of putting a tab into the text; Enter and
//   Shift+Enter keep what they do.
class FieldFocusRules : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // A child made active (Qt's override of its state): gives its focus back.
  void WatchChild(QMdiSubWindow& child, const QWindowStateChangeEvent& event);
  // A maximise, restore or minimise: delivers event inside the change's bounds, then gives
  // the child its focus back; false when the child holds no field to keep (the event goes
  // on as usual).
  bool CarryThrough(QMdiSubWindow& child, QEvent& event);
  // Puts child's focus back on the field it was left in, as it was left (the next field of
  // its tab order when that one is hidden or turned off); whether the focus is there.
  bool GiveBack(QMdiSubWindow& child);
  // Whether the focus entering widget is given back by Qt as its MDI child comes back;
  // every focus-in ends the child's coming back.
  bool GivenBack(QWidget& widget);

  // The child coming back whose focus Qt gives back itself, until the next focus-in (a
  // click on its frame or title bar puts the focus on the child itself, then Qt hands it to
  // the child's last field with the reason a handler's setFocus has).
  QPointer<QMdiSubWindow> coming_back_;
  // The field Qt gave the focus to as its child came back (its own choice where the field
  // the child was left in is hidden); the child's turn then gives the focus back itself.
  QPointer<QWidget> qt_gave_;
  // The child whose state change is being delivered, and the event: the focus moves inside
  // it are Qt's until it ends.
  QPointer<QMdiSubWindow> changing_;
  const QEvent* delivering_ = nullptr;
  // A child made active while another changed its state: given its focus back at the end.
  QPointer<QMdiSubWindow> activated_meanwhile_;
  // The child the rules are giving its focus back to.
  QPointer<QMdiSubWindow> giving_back_;
};

// When panel is hidden while it (or a control in it) holds its window's focus, the focus
// goes to the control to() names, in place of the next control of the tab order (often a
// navigator's first-record button, which the next Enter would press). to() is asked at
// that moment, so a window names the control that fits what the panel did (a field of the
// record a search found); a control that cannot take the focus (nullptr, hidden, disabled)
// leaves Qt's own choice. The watcher belongs to panel.
void HandFocusOnHide(QWidget* panel, std::function<QWidget*()> to);

}  // namespace toolkit::forms
