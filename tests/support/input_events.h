#pragma once
// A person's keys and clicks as a window receives them: a press and its release sent to the
// widget, with the positions a real click carries. The caller processes the events they post
// where it matters.
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPoint>
#include <QString>
#include <QWidget>

namespace vel_testing {

inline void SendKey(QWidget* target, int key, const QString& text = {},
                    Qt::KeyboardModifiers modifiers = {}) {
  QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
  QApplication::sendEvent(target, &press);
  QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
  QApplication::sendEvent(target, &release);
}

// Text typed key by key into the widget with the focus at each key.
inline void TypeInFocus(const QString& text) {
  for (QChar c : text)
    if (QWidget* focus = QApplication::focusWidget())
      SendKey(focus, c.toUpper().unicode(), QString(c));
}

// A left click at `at`, in target's own coordinates.
inline void SendClick(QWidget* target, QPoint at) {
  QMouseEvent press(QEvent::MouseButtonPress, at, target->mapToGlobal(at), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, target->mapToGlobal(at), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(target, &release);
}

// The second click of a double click at `at` (the first is a SendClick).
inline void SendDoubleClick(QWidget* target, QPoint at) {
  QMouseEvent twice(QEvent::MouseButtonDblClick, at, target->mapToGlobal(at), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &twice);
}

}  // namespace vel_testing
