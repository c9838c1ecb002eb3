#include "toolkit/forms/focus_step.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QEvent>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBrowser>
#include <QTextEdit>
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

// Whether a field entered for this reason takes its whole text selected.
bool SelectsOnEntry(QWidget& field, Qt::FocusReason reason) {
  const bool entered_before = field.property(kEnteredBefore).toBool();
  field.setProperty(kEnteredBefore, true);
  switch (reason) {
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ShortcutFocusReason:
    case Qt::OtherFocusReason:
      return true;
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

bool FieldFocusRules::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::FocusIn || !watched->isWidgetType()) return false;
  auto* field = static_cast<QWidget*>(watched);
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
  if (SelectsOnEntry(*field, static_cast<QFocusEvent*>(event)->reason())) text->selectAll();
  return false;
}

void HandFocusOnHide(QWidget* panel, std::function<QWidget*()> to) {
  new PanelFocusHandOver(panel, std::move(to));
}

}  // namespace toolkit::forms
