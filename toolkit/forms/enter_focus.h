#pragma once
// Enter moves the focus to the next control of a window's fixed order, the way the
// program's data-entry windows have always worked: the order is given explicitly (it is
// not the tab order), wraps from the last control to the first, and includes memos and
// grids, where Enter would otherwise insert a line or edit a cell. A control may instead
// run an action on Enter (a search field starts its search). Enter on a focused button of
// the window (in the order or not) presses it.
//
// One filter per window, owned by that window; controls deleted before it are forgotten.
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

  // The control that Enter in from moves to (nullptr when from is not in the chain); it
  // skips controls that are hidden or disabled.
  QWidget* NextAfter(QWidget* from) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Install(QWidget* control);

  QList<QPointer<QWidget>> order_;
  std::map<QObject*, std::function<void()>> actions_;
  std::map<QObject*, QPointer<QWidget>> next_;
};

}  // namespace toolkit::forms
