#pragma once
// Enter moves the focus to the next control of a window's fixed order, the way the
// program's data-entry windows have always worked: the order is given explicitly (it is
// not the tab order), wraps from the last control to the first, and includes memos and
// grids, where Enter would otherwise insert a line or edit a cell. A control may instead
// run an action on Enter (a search field starts its search); a button given an action or a
// next control here takes them in place of being pressed.
//
// An order never wraps from one panel into another: past its last control it starts again
// only when the control it would reach sits in the same panel (the nearest group box
// around it, else the window); otherwise Enter stays where it is. EndAt ends an order
// inside one panel too. Enter in a control of the chain is always the chain's: where the
// order ends it does nothing, not the control's own Enter.
//
// One filter per window, owned by that window; controls deleted before it are forgotten.
//
// Enter on a focused button presses it in every window, with a chain or without:
// EnterPressesButtons, which the program's Application installs once for all of them.
#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>

namespace toolkit::forms {

class EnterFocusChain : public QObject {
  Q_OBJECT

 public:
  // Installs itself on every control of order; parented to owner.
  EnterFocusChain(QWidget* owner, const QList<QWidget*>& order);

  // Enter in control runs action in place of moving the focus.
  void SetEnterAction(QWidget* control, std::function<void()> action);
  // Enter in from moves to to, overriding the order for that one control.
  void SetNext(QWidget* from, QWidget* to);
  // Enter in control stays there: the order ends at it (a button there is not pressed).
  void EndAt(QWidget* control) { SetNext(control, nullptr); }

  // The control that Enter in from moves to (nullptr when from is not in the chain or
  // Enter stays in it); it skips controls that are hidden or disabled.
  QWidget* NextAfter(QWidget* from) const;

  // Whether a chain of control's window gives Enter there an action or a next control.
  static bool Claimed(const QWidget* control);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Install(QWidget* control);
  // The group box control sits in, else the chain's window.
  QWidget* PanelOf(const QWidget* control) const;

  QList<QPointer<QWidget>> order_;
  std::map<QObject*, std::function<void()>> actions_;
  std::map<QObject*, QPointer<QWidget>> next_;
};

// Enter or keypad Enter on a focused, enabled push button or tool button clicks it, once, as
// on the platform the program grew up on: Qt presses only a dialog's buttons on Enter (a
// button that is not autoDefault hands Enter to the dialog's default button instead) and
// only Space elsewhere. Installed on the application, so every window, panel and dialog
// follows the one rule, buttons made after their window included; the key is taken before
// the button or its dialog sees it, so a dialog's default button never fires as well or in
// the focused one's place. Enter with Ctrl, Shift or Alt, and Enter on a check box or a
// radio button, are left alone; a button a chain claims (EnterFocusChain::Claimed) is left
// to its chain. A key reaches a button only as the focus widget (or sent to it): Enter that
// a widget inside a button let go on to it is not the button's.
class EnterPressesButtons : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace toolkit::forms
