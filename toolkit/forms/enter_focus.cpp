#include "toolkit/forms/enter_focus.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace toolkit::forms {

namespace {

// A press of Enter or keypad Enter with no other modifier.
bool IsPlainEnter(const QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  const auto* key = static_cast<const QKeyEvent*>(event);
  if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
  return !(key->modifiers() & ~Qt::KeypadModifier);
}

}  // namespace

EnterFocusChain::EnterFocusChain(QWidget* owner, const QList<QWidget*>& order) : QObject(owner) {
  for (QWidget* control : order) {
    order_.append(control);
    Install(control);
  }
}

void EnterFocusChain::Install(QWidget* control) {
  control->installEventFilter(this);
  // An editable combo box and an item view hand the key to an inner widget first.
  if (auto* combo = qobject_cast<QComboBox*>(control); combo && combo->lineEdit())
    combo->lineEdit()->installEventFilter(this);
  if (auto* view = qobject_cast<QAbstractItemView*>(control))
    view->viewport()->installEventFilter(this);
}

void EnterFocusChain::SetEnterAction(QWidget* control, std::function<void()> action) {
  if (!order_.contains(control)) Install(control);
  actions_[control] = std::move(action);
}

void EnterFocusChain::SetNext(QWidget* from, QWidget* to) {
  if (!order_.contains(from)) Install(from);
  next_[from] = to;
}

QWidget* EnterFocusChain::NextAfter(QWidget* from) const {
  if (auto it = next_.find(from); it != next_.end()) return it->second;
  int at = -1;
  for (int i = 0; i < order_.size(); ++i)
    if (order_[i] == from) at = i;
  if (at < 0) return nullptr;
  for (int step = 1; step <= order_.size(); ++step) {
    QWidget* candidate = order_[(at + step) % order_.size()];
    if (!candidate || !candidate->isEnabled() || candidate->isHidden()) continue;
    // Past the last control the order starts again only inside the panel it ends in: a
    // wrap into another panel would carry the person's next Enters into fields (a login,
    // a search) they never meant to reach.
    if (at + step >= order_.size() && PanelOf(candidate) != PanelOf(from)) return nullptr;
    return candidate;
  }
  return nullptr;
}

QWidget* EnterFocusChain::PanelOf(const QWidget* control) const {
  auto* owner = static_cast<QWidget*>(parent());
  for (QWidget* up = control->parentWidget(); up && up != owner; up = up->parentWidget())
    if (qobject_cast<QGroupBox*>(up)) return up;
  return owner;
}

bool EnterFocusChain::Claimed(const QWidget* control) {
  auto* key = const_cast<QWidget*>(control);
  // A chain is a child of the window (or panel) it serves, so of one of control's ancestors.
  for (const QObject* up = control; up; up = up->parent())
    for (const EnterFocusChain* chain :
         up->findChildren<EnterFocusChain*>(Qt::FindDirectChildrenOnly))
      if (chain->actions_.count(key) || chain->next_.count(key)) return true;
  return false;
}

bool EnterFocusChain::eventFilter(QObject* watched, QEvent* event) {
  if (!IsPlainEnter(event)) return false;
  // Find the control of the chain this widget belongs to (an inner line edit or viewport).
  QObject* control = watched;
  while (control && !actions_.count(control) && !next_.count(control) &&
         !order_.contains(qobject_cast<QWidget*>(control)))
    control = control->parent();
  if (!control) return false;
  if (auto it = actions_.find(control); it != actions_.end()) {
    it->second();
    return true;
  }
  // Where the order ends, Enter stays: the control's own Enter (a memo's new line, a
  // dialog's default button) is not the order's.
  if (QWidget* next = NextAfter(static_cast<QWidget*>(control)))
    next->setFocus(Qt::TabFocusReason);
  return true;
}

bool EnterPressesButtons::eventFilter(QObject* watched, QEvent* event) {
  if (!IsPlainEnter(event)) return false;
  auto* button = qobject_cast<QAbstractButton*>(watched);
  if (!button || !(qobject_cast<QPushButton*>(button) || qobject_cast<QToolButton*>(button)))
    return false;
  // Keys go to the focus widget: a key that reaches a button is for it, unless a widget
  // inside the button had the focus and let the key go on to its parent.
  const QWidget* focus = QApplication::focusWidget();
  if (focus && focus != button && button->isAncestorOf(focus)) return false;
  if (!button->isEnabled() || EnterFocusChain::Claimed(button)) return false;
  button->click();
  return true;
}

}  // namespace toolkit::forms
