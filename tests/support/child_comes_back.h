#pragma once
// A window of the program's frame (an MDI child) left and made active again, each way a
// person does it at the till. Qt gives the child its focus back each time; the tests check
// what the next key does to the field it was left in.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPoint>
#include <QWidget>
#include <functional>

#include "tests/support/input_events.h"
#include "toolkit/forms/mdi_frame.h"

namespace vel_testing {

enum class ComeBack {
  WindowMenu,        // another child opened, then this one made active from the Window menu
  TitleBarClick,     // another child opened, then a click on this one's title bar
  FrontChildClosed,  // another child opened in front of it, then closed
  Minimised,         // minimised alone, then restored
  MinimisedBeside,   // minimised while another child is open, then restored
};

struct ComeBackCase {
  const char* name;
  ComeBack way;
};

inline constexpr ComeBackCase kComeBackWays[] = {
    {"another window, then this one from the Window menu", ComeBack::WindowMenu},
    {"another window, then a click on this one's title bar", ComeBack::TitleBarClick},
    {"the window in front closed", ComeBack::FrontChildClosed},
    {"minimised and restored", ComeBack::Minimised},
    {"minimised beside another window and restored", ComeBack::MinimisedBeside},
};

// The frame's child that holds window.
inline QMdiSubWindow* ChildOf(toolkit::forms::MdiFrame& frame, QWidget* window) {
  for (QMdiSubWindow* child : frame.Area()->subWindowList())
    if (child->isAncestorOf(window)) return child;
  return nullptr;
}

// Leaves window's child the way given and makes it active again; open_other opens another
// window in the frame (the ways with another window).
inline void LeaveAndComeBack(toolkit::forms::MdiFrame& frame, QWidget* window, ComeBack way,
                             const std::function<QWidget*()>& open_other) {
  QMdiSubWindow* child = ChildOf(frame, window);
  ASSERT_NE(child, nullptr);
  QWidget* other = nullptr;
  if (way != ComeBack::Minimised) {
    other = open_other();
    ASSERT_NE(other, nullptr);
    QApplication::processEvents();
    ASSERT_FALSE(window->isAncestorOf(QApplication::focusWidget()))
        << "the other window is in front";
  }
  switch (way) {
    case ComeBack::WindowMenu:
      frame.Area()->setActiveSubWindow(child);
      break;
    case ComeBack::TitleBarClick:
      // A sent press gives no focus: the focus a click on the title bar gives, then the click.
      child->setFocus(Qt::MouseFocusReason);
      SendClick(child, QPoint(child->width() / 2, 4));
      break;
    case ComeBack::FrontChildClosed:
      frame.CloseChild(other);
      break;
    case ComeBack::MinimisedBeside:
      frame.Area()->setActiveSubWindow(child);
      [[fallthrough]];
    case ComeBack::Minimised:
      child->showMinimized();
      QApplication::processEvents();
      ASSERT_FALSE(window->isVisible());
      frame.RestoreChild(window);
      break;
  }
  QApplication::processEvents();
}

}  // namespace vel_testing
