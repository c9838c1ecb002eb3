#pragma once
// A window of the program's frame (an MDI child) left and made active again, or changed in
// state, each way a person does it at the till. Qt moves the child's focus each time; the
// tests check what the next key does to the field it was left in.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPoint>
#include <QStyle>
#include <QStyleOptionComplex>
#include <QStyleOptionTitleBar>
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
  Maximised,         // maximised by its title bar's button
  RestoredByButton,  // maximised, then restored by the restore button the menu bar shows
  RestoredByMenu,    // maximised, then restored by its window's menu entry
  CtrlTabMaximised,  // maximised, another child opened (maximised too), Ctrl+Tab back and forth
  ClosedOverAnother,  // two more opened, this one then the first made active, that one closed
};

struct ComeBackCase {
  const char* name;
  ComeBack way;
  bool leaves;  // the window is left for another or minimised before it comes back
};

inline constexpr ComeBackCase kComeBackWays[] = {
    {"another window, then this one from the Window menu", ComeBack::WindowMenu, true},
    {"another window, then a click on this one's title bar", ComeBack::TitleBarClick, true},
    {"the window in front closed", ComeBack::FrontChildClosed, true},
    {"minimised and restored", ComeBack::Minimised, true},
    {"minimised beside another window and restored", ComeBack::MinimisedBeside, true},
    {"maximised by its title bar's button", ComeBack::Maximised, false},
    {"restored from maximised by the menu bar's button", ComeBack::RestoredByButton, false},
    {"restored from maximised by its menu entry", ComeBack::RestoredByMenu, false},
    {"Ctrl+Tab between maximised windows and back", ComeBack::CtrlTabMaximised, true},
    {"the window in front closed, one opened after this one behind it",
     ComeBack::ClosedOverAnother, true},
};

// The frame's child that holds window.
inline QMdiSubWindow* ChildOf(toolkit::forms::MdiFrame& frame, QWidget* window) {
  for (QMdiSubWindow* child : frame.Area()->subWindowList())
    if (child->isAncestorOf(window)) return child;
  return nullptr;
}

// A click on a button of child's title bar (maximise, restore), pointed at first: the title
// bar knows the button under the mouse from its last move, as with a real mouse.
inline void ClickTitleBarButton(QMdiSubWindow* child, QStyle::SubControl button) {
  QStyleOptionTitleBar options;
  options.initFrom(child);
  options.subControls = QStyle::SC_All;
  options.titleBarFlags = child->windowFlags();
  options.titleBarState = child->windowState();
  options.text = child->windowTitle();
  // As the child lays out its own title bar: inside its frame's border.
  const int border = 4;
  const int height = child->style()->pixelMetric(QStyle::PM_TitleBarHeight, &options, child);
  options.rect = QRect(border, border, child->width() - 2 * border, height - border);
  const QPoint at =
      child->style()->subControlRect(QStyle::CC_TitleBar, &options, button, child).center();
  QMouseEvent move(QEvent::MouseMove, at, child->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  QApplication::sendEvent(child, &move);
  SendClick(child, at);
}

// Restores the frame's maximised child by the restore button Qt puts into the menu bar (or
// by the title bar's own, where the style keeps the title bar of a maximised child).
inline void ClickRestoreButton(toolkit::forms::MdiFrame& frame, QMdiSubWindow* child) {
  QWidget* controls = frame.menuBar()->cornerWidget(Qt::TopRightCorner);
  if (!controls || !controls->isVisible()) {
    ClickTitleBarButton(child, QStyle::SC_TitleBarNormalButton);
    return;
  }
  QStyleOptionComplex options;
  options.initFrom(controls);
  options.subControls = QStyle::SC_MdiMinButton | QStyle::SC_MdiNormalButton |
                        QStyle::SC_MdiCloseButton;
  SendClick(controls, controls->style()
                          ->subControlRect(QStyle::CC_MdiControls, &options,
                                           QStyle::SC_MdiNormalButton, controls)
                          .center());
}

// Ctrl+Tab as the keyboard sends it, to the widget with the focus.
inline void PressCtrlTab() {
  QWidget* focus = QApplication::focusWidget();
  ASSERT_NE(focus, nullptr);
  QKeyEvent ctrl(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
  QApplication::sendEvent(focus, &ctrl);
  SendKey(focus, Qt::Key_Tab, "\t", Qt::ControlModifier);
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier);
  QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : focus,
                          &release);
  QApplication::processEvents();
}

// Leaves window's child the way given and makes it active again; open_other opens another
// window in the frame (the ways with another window; ClosedOverAnother asks for two);
// menu_entry is the window's own menu entry, which restores it (by default what it does:
// MdiFrame::RestoreChild); meanwhile runs while the window is away.
inline void LeaveAndComeBack(toolkit::forms::MdiFrame& frame, QWidget* window, ComeBack way,
                             const std::function<QWidget*()>& open_other,
                             const std::function<void()>& menu_entry = {},
                             const std::function<void()>& meanwhile = {}) {
  QMdiSubWindow* child = ChildOf(frame, window);
  ASSERT_NE(child, nullptr);
  auto open = [&]() -> QWidget* {
    QWidget* other = open_other();
    QApplication::processEvents();
    return other;
  };
  auto away = [&] {
    if (meanwhile) meanwhile();
    QApplication::processEvents();
  };
  auto restore_by_menu = [&] {
    if (menu_entry)
      menu_entry();
    else
      frame.RestoreChild(window);
  };
  auto maximise = [&] {
    ClickTitleBarButton(child, QStyle::SC_TitleBarMaxButton);
    QApplication::processEvents();
    ASSERT_TRUE(child->isMaximized()) << "the title bar's maximise button";
  };
  QWidget* other = nullptr;
  switch (way) {
    case ComeBack::WindowMenu:
    case ComeBack::TitleBarClick:
    case ComeBack::FrontChildClosed:
    case ComeBack::MinimisedBeside:
      other = open();
      ASSERT_NE(other, nullptr);
      ASSERT_FALSE(window->isAncestorOf(QApplication::focusWidget()))
          << "the other window is in front";
      break;
    default:
      break;
  }
  switch (way) {
    case ComeBack::WindowMenu:
      away();
      frame.Area()->setActiveSubWindow(child);
      break;
    case ComeBack::TitleBarClick:
      away();
      // A sent press gives no focus: the focus a click on the title bar gives, then the click.
      child->setFocus(Qt::MouseFocusReason);
      SendClick(child, QPoint(child->width() / 2, 4));
      break;
    case ComeBack::FrontChildClosed:
      away();
      frame.CloseChild(other);
      break;
    case ComeBack::MinimisedBeside:
      frame.Area()->setActiveSubWindow(child);
      [[fallthrough]];
    case ComeBack::Minimised:
      child->showMinimized();
      QApplication::processEvents();
      ASSERT_FALSE(window->isVisible());
      away();
      frame.RestoreChild(window);
      break;
    case ComeBack::Maximised:
      maximise();
      break;
    case ComeBack::RestoredByButton:
      maximise();
      ClickRestoreButton(frame, child);
      QApplication::processEvents();
      ASSERT_FALSE(child->isMaximized()) << "the restore button";
      break;
    case ComeBack::RestoredByMenu:
      maximise();
      restore_by_menu();
      QApplication::processEvents();
      ASSERT_FALSE(child->isMaximized()) << "the menu entry restores the window";
      break;
    case ComeBack::CtrlTabMaximised: {
      maximise();
      other = open();
      ASSERT_NE(other, nullptr);
      QMdiSubWindow* other_child = ChildOf(frame, other);
      ASSERT_NE(other_child, nullptr);
      ASSERT_TRUE(other_child->isMaximized()) << "opened maximised beside a maximised one";
      away();
      for (QMdiSubWindow* expected : {child, other_child, child}) {
        PressCtrlTab();
        ASSERT_EQ(frame.Area()->activeSubWindow(), expected) << "Ctrl+Tab";
        ASSERT_TRUE(expected->isMaximized());
      }
      break;
    }
    case ComeBack::ClosedOverAnother: {
      QWidget* first = open();
      ASSERT_NE(first, nullptr);
      ASSERT_NE(open(), nullptr);
      frame.Area()->setActiveSubWindow(child);
      QApplication::processEvents();
      frame.Area()->setActiveSubWindow(ChildOf(frame, first));
      QApplication::processEvents();
      ASSERT_FALSE(window->isAncestorOf(QApplication::focusWidget()))
          << "the first other window is in front";
      away();
      frame.CloseChild(first);
      break;
    }
  }
  QApplication::processEvents();
  ASSERT_EQ(frame.Area()->activeSubWindow(), child) << "the window is back in front";
}

}  // namespace vel_testing
