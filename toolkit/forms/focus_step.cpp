#include "toolkit/forms/focus_step.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QEvent>
#include <QFocusEvent>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QScopedValueRollback>
#include <QTextBrowser>
#include <QTextEdit>
#include <QWindowStateChangeEvent>
#include <utility>

namespace toolkit::forms {

namespace {

class FocusEnteredWatcher : public QObject {
 public:
  FocusEnteredWatcher(QWidget* control, std::function<void()> handler)
      : QObject(control), handler_(std::move(handler)) {
    control->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::FocusIn && IsPersonsFocusStep(*static_cast<QFocusEvent*>(event)))
      handler_();
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> handler_;
};

// Marks a field the focus has entered once: the focus coming back to it as its window
// becomes active again is then no opening of the window.
constexpr const char* kEnteredBefore = "velFocusEnteredBefore";

// The field an MDI child held its focus in when the focus last left it (the person's step
// elsewhere, another child made active, a message over it) or as its state began to
// change; the child comes back to it. Beside it the field's text as it was then.
constexpr const char* kLeftOn = "velFocusLeftOn";
constexpr const char* kLeftText = "velFocusLeftText";

// An MDI child is in its turn while it is the active child and not minimised.
bool InItsTurn(Qt::WindowStates states) {
  return (states & Qt::WindowActive) && !(states & Qt::WindowMinimized);
}

// The focus event that is no step of the person although its reason is one's: Qt's own
// move through an MDI child changing state, or the focus given back as the child comes
// back. Set for each focus event as the application's filter sees it, before the control's
// own watchers do.
const QEvent* not_a_step = nullptr;

// The MDI child that holds widget, or nullptr.
QMdiSubWindow* ChildHolding(QWidget* widget) {
  for (QWidget* up = widget; up; up = up->parentWidget())
    if (auto* child = qobject_cast<QMdiSubWindow*>(up)) return child;
  return nullptr;
}

// Whether a control can take the focus as a field of its window's tab order.
bool TakesTheFocus(const QWidget& control) {
  return control.isVisible() && control.isEnabled() &&
         (control.focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !control.focusProxy();
}

// The next control after from in child's tab order that can take the focus, or nullptr.
QWidget* NextInOrder(QMdiSubWindow& child, QWidget& from) {
  for (QWidget* next = from.nextInFocusChain(); next && next != &from;
       next = next->nextInFocusChain())
    if (child.isAncestorOf(next) && TakesTheFocus(*next)) return next;
  return nullptr;
}

// Whether a field entered for this reason takes its whole text selected; given_back: the
// focus Qt gives an MDI child as the child comes back.
bool SelectsOnEntry(QWidget& field, Qt::FocusReason reason, bool given_back) {
  const bool entered_before = field.property(kEnteredBefore).toBool();
  field.setProperty(kEnteredBefore, true);
  switch (reason) {
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ShortcutFocusReason:
      return true;
    case Qt::OtherFocusReason:
      return !given_back;
    case Qt::ActiveWindowFocusReason:
      return !entered_before;  // the window opening on it
    default:
      return false;  // a click puts the cursor; a closed popup gives the field back as it was
  }
}

// The text of a field the focus enters, or nullptr when the field keeps its own rule.
QLineEdit* EntryTextOf(QWidget& field) {
  if (auto* combo = qobject_cast<QComboBox*>(&field)) return combo->lineEdit();
  if (qobject_cast<QDateTimeEdit*>(&field)) return nullptr;
  if (auto* spin = qobject_cast<QAbstractSpinBox*>(&field))
    return spin->findChild<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly);
  return qobject_cast<QLineEdit*>(&field);
}

// Keeps field as the one child was left in, with its text's cursor and selection.
void KeepLeftOn(QMdiSubWindow& child, QWidget& field) {
  child.setProperty(kLeftOn, QVariant::fromValue(QPointer<QWidget>(&field)));
  QVariant text;
  if (QLineEdit* line = EntryTextOf(field))
    text = QVariantList{line->cursorPosition(), line->selectionStart(),
                        static_cast<int>(line->selectedText().size())};
  child.setProperty(kLeftText, text);
}

// Puts field's cursor and selection back as they were when child was left in it.
void RestoreText(QMdiSubWindow& child, QWidget& field) {
  QLineEdit* line = EntryTextOf(field);
  const QVariantList kept = child.property(kLeftText).toList();
  if (!line || kept.size() != 3) return;
  const int cursor = kept[0].toInt(), start = kept[1].toInt(), length = kept[2].toInt();
  if (start >= 0 && length > 0)
    // The cursor at the end the person left it at.
    line->setSelection(cursor == start ? start + length : start,
                       cursor == start ? -length : length);
  else
    line->setCursorPosition(cursor);
}

class PanelFocusHandOver : public QObject {
 public:
  PanelFocusHandOver(QWidget* panel, std::function<QWidget*()> to)
      : QObject(panel), panel_(panel), to_(std::move(to)) {
    panel->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Qt sends the panel's hide event before it moves a focus the panel held; the panel's
    // own hide only (a window closing hides it with everything else).
    if (watched == panel_ && event->type() == QEvent::Hide && panel_->isHidden()) HandOver();
    return QObject::eventFilter(watched, event);
  }

 private:
  void HandOver() {
    // The window's focus, also when another window is active (a message over it).
    QWidget* focus = panel_->window()->focusWidget();
    if (!focus || (focus != panel_ && !panel_->isAncestorOf(focus))) return;
    QWidget* to = to_();
    if (!to || !to->isVisible() || !to->isEnabled() || to->focusPolicy() == Qt::NoFocus) return;
    to->setFocus(Qt::OtherFocusReason);
  }

  QWidget* panel_;
  std::function<QWidget*()> to_;
};

}  // namespace

bool IsPersonsFocusStep(const QFocusEvent& event) {
  if (&event == not_a_step) return false;
  const Qt::FocusReason reason = event.reason();
  return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
}

void OnFocusEntered(QWidget* control, std::function<void()> handler) {
  new FocusEnteredWatcher(control, std::move(handler));
}

void FieldFocusRules::WatchChild(QMdiSubWindow& child, const QWindowStateChangeEvent& event) {
  if (InItsTurn(event.oldState()) || !InItsTurn(child.windowState())) return;
  if (!child.property(kLeftOn).isValid()) return;  // opening: Qt's first field, selected
  // A click into one of its fields made it active: that field is the person's. (The focus
  // on the child itself is a click on its frame or title bar, the field given back by Qt
  // could not take it.)
  QWidget* focus = QApplication::focusWidget();
  if (focus && focus != &child && focus != qt_gave_ && child.isAncestorOf(focus)) return;
  if (changing_) {
    // Made active while a child changes state (Ctrl+Tab from a maximised child maximises
    // this one next): given back once the change ends.
    activated_meanwhile_ = &child;
    return;
  }
  // Given here, before Qt's own choice (the child's first control, entered as by Tab, when
  // it last took the focus by Tab; nothing at all when its last field was turned off), Qt
  // finds the focus in the child and leaves it.
  if (!GiveBack(child)) coming_back_ = &child;
}

bool FieldFocusRules::CarryThrough(QMdiSubWindow& child, QEvent& event) {
  QWidget* focus = QApplication::focusWidget();
  const bool holds_focus = focus && (focus == &child || child.isAncestorOf(focus));
  if (changing_ || (!holds_focus && !child.property(kLeftOn).isValid())) return false;
  if (holds_focus && focus != &child) KeepLeftOn(child, *focus);
  QPointer<QMdiSubWindow> guard(&child);
  {
    const QScopedValueRollback<QPointer<QMdiSubWindow>> changing(changing_, &child);
    const QScopedValueRollback<const QEvent*> delivering(delivering_, &event);
    // Qt hides the child and shows it again: the hiding hands its focus on to the next
    // field by Tab (its text selected), a maximise gives it back as by setFocus afterwards.
    QCoreApplication::sendEvent(&child, &event);
  }
  QPointer<QMdiSubWindow> to = guard && InItsTurn(guard->windowState())
                                   ? guard.data()
                                   : activated_meanwhile_.data();
  activated_meanwhile_ = nullptr;
  if (to && to->isVisible()) GiveBack(*to);
  return true;
}

bool FieldFocusRules::GiveBack(QMdiSubWindow& child) {
  const auto left_on = child.property(kLeftOn).value<QPointer<QWidget>>();
  if (!left_on || !child.isAncestorOf(left_on)) return false;
  if (left_on->isVisible() && left_on->isEnabled() && left_on->focusPolicy() != Qt::NoFocus) {
    if (!left_on->hasFocus()) {
      const QScopedValueRollback<QPointer<QMdiSubWindow>> giving_back(giving_back_, &child);
      left_on->setFocus(Qt::OtherFocusReason);
    }
    if (!left_on->hasFocus()) return false;
    coming_back_ = nullptr;
    RestoreText(child, *left_on);
    return true;
  }
  // Hidden or turned off while the child was away: on along the tab order, as Tab goes on
  // from a field turned off in front of the person.
  QWidget* next = NextInOrder(child, *left_on);
  if (!next) return false;
  next->setFocus(Qt::TabFocusReason);
  if (!next->hasFocus()) return false;
  coming_back_ = nullptr;
  return true;
}

bool FieldFocusRules::GivenBack(QWidget& widget) {
  QPointer<QMdiSubWindow> child = std::exchange(coming_back_, nullptr);
  if (auto* own = qobject_cast<QMdiSubWindow*>(&widget)) {
    // A click on a child's frame or title bar, or the child left minimised, puts the focus
    // on the child itself; Qt hands it on to the child's own control as the child comes
    // back.
    coming_back_ = own;
    return false;
  }
  return child && child->isAncestorOf(&widget);
}

bool FieldFocusRules::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::WindowStateChange) {
    auto* child = qobject_cast<QMdiSubWindow*>(watched);
    if (!child || event == delivering_) return false;
    auto* change = static_cast<QWindowStateChangeEvent*>(event);
    // Qt's override is the child made active or left; the other kind, a change the child
    // carries out (maximise, restore, minimise).
    if (change->isOverride()) {
      WatchChild(*child, *change);
      return false;
    }
    return CarryThrough(*child, *event);
  }
  if (event->type() == QEvent::FocusOut && watched->isWidgetType()) {
    auto* field = static_cast<QWidget*>(watched);
    QMdiSubWindow* child = ChildHolding(field);
    const bool qts_move = child && child == changing_;
    not_a_step = qts_move || (giving_back_ && child == giving_back_) ? event : nullptr;
    // The field the person leaves, as they leave it; not one Qt passes the focus through.
    if (child && field != child && !qts_move && child != giving_back_)
      KeepLeftOn(*child, *field);
    return false;
  }
  if (event->type() != QEvent::FocusIn || !watched->isWidgetType()) return false;
  auto* field = static_cast<QWidget*>(watched);
  const auto reason = static_cast<QFocusEvent*>(event)->reason();
  QMdiSubWindow* child = ChildHolding(field);
  const bool qts_move = child && child == changing_;
  const bool giving_back = giving_back_ && child == giving_back_;
  const bool given_back = !qts_move && !giving_back && GivenBack(*field);
  qt_gave_ = given_back ? field : nullptr;
  not_a_step = qts_move || giving_back || given_back ? event : nullptr;
  // A memo passes Tab on; set as it is entered, the only time Tab can reach it.
  if (qobject_cast<QPlainTextEdit*>(field) ||
      (qobject_cast<QTextEdit*>(field) && !qobject_cast<QTextBrowser*>(field))) {
    if (auto* plain = qobject_cast<QPlainTextEdit*>(field))
      plain->setTabChangesFocus(true);
    else
      static_cast<QTextEdit*>(field)->setTabChangesFocus(true);
    return false;
  }
  QLineEdit* text = EntryTextOf(*field);
  if (!text || !text->inputMask().isEmpty()) return false;
  if (qts_move || giving_back) {
    field->setProperty(kEnteredBefore, true);
    return false;
  }
  // Qt's own giving back leaves the text as the child was left in it.
  if (given_back && child && child->property(kLeftOn).value<QPointer<QWidget>>() == field) {
    field->setProperty(kEnteredBefore, true);
    RestoreText(*child, *field);
    return false;
  }
  // Before the field's own focus-in, which keeps a selection it finds (and makes one of its
  // own only for Tab).
  if (SelectsOnEntry(*field, reason, given_back)) text->selectAll();
  return false;
}

void HandFocusOnHide(QWidget* panel, std::function<QWidget*()> to) {
  new PanelFocusHandOver(panel, std::move(to));
}

}  // namespace toolkit::forms
