#include "toolkit/forms/focus_step.h"

#include <QEvent>
#include <QFocusEvent>
#include <QObject>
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

}  // namespace

bool IsPersonsFocusStep(const QFocusEvent& event) {
  const Qt::FocusReason reason = event.reason();
  return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
}

void OnFocusEntered(QWidget* control, std::function<void()> handler) {
  new FocusEnteredWatcher(control, std::move(handler));
}

}  // namespace toolkit::forms
