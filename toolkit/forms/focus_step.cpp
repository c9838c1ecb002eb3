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

// The control an MDI child held its focus in when it was last left (another child made
// active, or it minimised); set once a child has been left, its next turn gives the focus
// back rather than opening it.
constexpr const char* kLeftOn = "velFocusLeftOn";

// An MDI child is in its turn while it is the active child and not minimised.
bool InItsTurn(Qt::WindowStates states) {
  return (states & Qt::WindowActive) && !(states & Qt::WindowMinimized);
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
  const Qt::FocusReason reason = event.reason();
  return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
}

void OnFocusEntered(QWidget* control, std::function<void()> handler) {
  new FocusEnteredWatcher(control, std::move(handler));
}

void FieldFocusRules::WatchChild(QMdiSubWindow& child, const QWindowStateChangeEvent& event) {
  const bool was = InItsTurn(event.oldState());
  const bool is = InItsTurn(child.windowState());
  if (was && !is) {
    // Sent before Qt takes the focus out of the child (and, when a click elsewhere took it
    // first, the child's focus widget is still the control it was in).
    child.setProperty(kLeftOn, QVariant::fromValue(QPointer<QWidget>(child.focusWidget())));
  } else if (!was && is && child.property(kLeftOn).isValid()) {
    // Qt gives the child its focus next, unless the focus is already in one of its controls
    // (a click on it made the child active).
    if (child.isAncestorOf(QApplication::focusWidget())) return;
    coming_back_ = &child;
    // Given here, the focus goes back to the control the child was left on; Qt's own choice
    // can be the child's first control, entered as by Tab, when the child last took the
    // focus by Tab (a panel hidden while it held the focus hands it on that way). A control
    // hidden since (Qt's setFocus would focus one whose panel is hidden) or turned off
    // leaves the choice to Qt.
    const auto left_on = child.property(kLeftOn).value<QPointer<QWidget>>();
    if (left_on && left_on->isVisible()) left_on->setFocus(Qt::OtherFocusReason);
  }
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
    if (auto* child = qobject_cast<QMdiSubWindow*>(watched))
      WatchChild(*child, *static_cast<QWindowStateChangeEvent*>(event));
    return false;
  }
  if (event->type() != QEvent::FocusIn || !watched->isWidgetType()) return false;
  auto* field = static_cast<QWidget*>(watched);
  const auto reason = static_cast<QFocusEvent*>(event)->reason();
  const bool given_back = GivenBack(*field);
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
  // Before the field's own focus-in, which keeps a selection it finds (and makes one of its
  // own only for Tab).
  if (SelectsOnEntry(*field, reason, given_back)) text->selectAll();
  return false;
}

void HandFocusOnHide(QWidget* panel, std::function<QWidget*()> to) {
  new PanelFocusHandOver(panel, std::move(to));
}

}  // namespace toolkit::forms
