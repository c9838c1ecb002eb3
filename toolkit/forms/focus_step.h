#pragma once
// A control entered or left by the person, the way a window's ...Enter and ...Exit handlers
// take it: a click, Tab, Enter, or a handler's own setFocus. The focus given back as the
// window becomes active again (a message box closed, another window left) or as a popup
// closes, and the focus taken away by the window losing its turn or a popup opening, is no
// step of the person: a handler that shows a message must not run again inside itself over
// the fields it is changing, and a field must not count as finished because another window
// was looked at.
#include <QWidget>
#include <functional>

class QFocusEvent;

namespace toolkit::forms {

// Whether a focus event is the person's step into or out of a control.
bool IsPersonsFocusStep(const QFocusEvent& event);

// Runs handler each time the person's step enters control. The watcher belongs to control
// and goes with it. (A handler for leaving a control belongs in its window's own event
// filter: a control deleted with its window loses the focus while the window is half
// destroyed.)
void OnFocusEntered(QWidget* control, std::function<void()> handler);

}  // namespace toolkit::forms
