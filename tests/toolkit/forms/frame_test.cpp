#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <stdexcept>

#include "toolkit/forms/enter_focus.h"
#include "toolkit/forms/mdi_frame.h"
#include "toolkit/forms/navigator.h"
#include "toolkit/forms/radio_group.h"
#include "toolkit/forms/wait_cursor.h"
#include "tests/support/child_comes_back.h"
#include "tests/support/input_events.h"

namespace toolkit::forms {
namespace {

void PressEnter(QWidget* w) {
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
}

// Focus only moves inside the active window, also on the offscreen platform.
void ShowActive(QWidget* window) {
  window->show();
  QApplication::setActiveWindow(window);
}

void FlushDeletes() {
  QCoreApplication::sendPostedEvents(nullptr, 0);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::sendPostedEvents(nullptr, 0);
}

TEST(EnterFocusChain, MovesAlongTheGivenOrderSkippingDisabledAndWrapping) {
  QWidget window;
  auto* a = new QLineEdit(&window);
  auto* memo = new QPlainTextEdit(&window);
  auto* off = new QLineEdit(&window);
  auto* combo = new QComboBox(&window);
  combo->setEditable(true);
  off->setEnabled(false);
  ShowActive(&window);
  EnterFocusChain chain(&window, {a, memo, off, combo});
  EXPECT_EQ(chain.NextAfter(a), memo);
  EXPECT_EQ(chain.NextAfter(memo), combo);
  EXPECT_EQ(chain.NextAfter(combo), a);

  a->setFocus();
  PressEnter(a);
  EXPECT_EQ(QApplication::focusWidget(), memo);
  PressEnter(memo);  // a memo moves on too: Enter inserts no line
  EXPECT_EQ(memo->toPlainText(), "");
  EXPECT_TRUE(combo->hasFocus() || combo->lineEdit()->hasFocus());
  PressEnter(combo->lineEdit());
  EXPECT_EQ(QApplication::focusWidget(), a);
}

// Past its last control an order starts again only inside the panel it ends in; where it
// ends, Enter stays and is the chain's (a memo gets no new line).
TEST(EnterFocusChain, AnOrderWrapsOnlyInsideThePanelItEndsIn) {
  enum class Place { Window, SameBox, OtherBox };
  const struct {
    const char* name;
    Place last;   // where the last control sits; the first sits in a group box
    bool end_at;  // the order is ended at the last control
    bool wraps;
  } cases[] = {
      {"both in the window", Place::Window, false, true},
      {"both in one group box", Place::SameBox, false, true},
      {"the last in another group box", Place::OtherBox, false, false},
      {"ended inside one group box", Place::SameBox, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget window;
    auto* box = new QGroupBox(&window);
    auto* other = new QGroupBox(&window);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(box);
    layout->addWidget(other);
    QWidget* first_parent = c.last == Place::Window ? static_cast<QWidget*>(&window) : box;
    auto* first = new QLineEdit(first_parent);
    QWidget* last_parent = c.last == Place::OtherBox ? other : first_parent;
    auto* memo = new QPlainTextEdit(last_parent);
    if (c.last == Place::Window) {
      layout->addWidget(first);
      layout->addWidget(memo);
    }
    ShowActive(&window);
    EnterFocusChain chain(&window, {first, memo});
    if (c.end_at) chain.EndAt(memo);
    EXPECT_EQ(chain.NextAfter(memo), c.wraps ? first : nullptr);
    memo->setFocus();
    PressEnter(memo);
    EXPECT_EQ(QApplication::focusWidget(), c.wraps ? static_cast<QWidget*>(first) : memo);
    EXPECT_EQ(memo->toPlainText(), "");
  }
}

TEST(EnterFocusChain, AnEnterActionReplacesTheMove) {
  QWidget window;
  auto* search = new QLineEdit(&window);
  auto* other = new QLineEdit(&window);
  ShowActive(&window);
  EnterFocusChain chain(&window, {search, other});
  int searches = 0;
  chain.SetEnterAction(search, [&] { ++searches; });
  search->setFocus();
  PressEnter(search);
  EXPECT_EQ(searches, 1);
  EXPECT_EQ(QApplication::focusWidget(), search);
  chain.SetNext(other, other);
  EXPECT_EQ(chain.NextAfter(other), other);
}

TEST(WaitCursor, RestoresTheCursorAlsoWhenTheActionThrows) {
  ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
  try {
    WaitCursor outer;
    {
      WaitCursor inner;
      EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    EXPECT_NE(QGuiApplication::overrideCursor(), nullptr);
    throw std::runtime_error("failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(RadioGroup, PositionIsTheValueAndTooLargeSelectsTheLast) {
  RadioGroup group("copies", {"1", "2", "3", "4", "5"});
  EXPECT_EQ(group.ItemIndex(), -1);
  int reported = -2;
  QObject::connect(&group, &RadioGroup::ItemIndexChanged, [&](int i) { reported = i; });
  group.SetItemIndex(2);
  EXPECT_EQ(group.ItemIndex(), 2);
  EXPECT_EQ(reported, 2);
  group.SetItemIndex(9);
  EXPECT_EQ(group.ItemIndex(), 4);
  group.SetItemIndex(-1);
  EXPECT_EQ(group.ItemIndex(), -1);
  EXPECT_EQ(group.ItemText(1), "2");
}

TEST(Navigator, DisablesWhatCannotMoveAndReportsClicks) {
  Navigator nav;
  std::vector<Navigator::Button> clicked;
  QObject::connect(&nav, &Navigator::Clicked, [&](Navigator::Button b) { clicked.push_back(b); });
  nav.SetPosition(true, false);
  EXPECT_FALSE(nav.ButtonOf(Navigator::Button::Prior)->isEnabled());
  EXPECT_TRUE(nav.ButtonOf(Navigator::Button::Last)->isEnabled());
  nav.ButtonOf(Navigator::Button::Next)->click();
  ASSERT_EQ(clicked.size(), 1u);
  EXPECT_EQ(clicked[0], Navigator::Button::Next);
}

class StubbornWindow : public QWidget {
 protected:
  void closeEvent(QCloseEvent* e) override { e->ignore(); }
};

TEST(EnterFocusChain, EnterOnAFocusedButtonPressesIt) {
  QWidget window;
  auto* name = new QLineEdit(&window);
  auto* in_order = new QPushButton("copy", &window);
  auto* outside = new QPushButton("go to work", &window);
  auto* after = new QLineEdit(&window);
  ShowActive(&window);
  EnterFocusChain chain(&window, {name, in_order, after});
  int copies = 0, works = 0;
  QObject::connect(in_order, &QPushButton::clicked, [&] { ++copies; });
  QObject::connect(outside, &QPushButton::clicked, [&] { ++works; });
  name->setFocus();
  PressEnter(name);
  EXPECT_EQ(QApplication::focusWidget(), in_order) << "a button of the order takes its turn";
  PressEnter(in_order);
  EXPECT_EQ(copies, 1);
  outside->setFocus();
  PressEnter(outside);
  EXPECT_EQ(works, 1) << "a button outside the order is pressed too";
  outside->setEnabled(false);
  PressEnter(outside);
  EXPECT_EQ(works, 1);
}

// Enter, as the platform delivers it (press and release), to the widget with the focus.
void EnterInFocus(int key = Qt::Key_Return, Qt::KeyboardModifiers modifiers = {}) {
  QWidget* focus = QApplication::focusWidget();
  ASSERT_NE(focus, nullptr);
  vel_testing::SendKey(focus, key, key == Qt::Key_Return || key == Qt::Key_Enter ? "\r" : "",
                       modifiers);
}

// Counts a button's clicks.
int* Clicks(QAbstractButton* button) {
  auto* count = new int(0);
  QObject::connect(button, &QAbstractButton::clicked, button, [count] { ++*count; });
  QObject::connect(button, &QObject::destroyed, [count] { delete count; });
  return count;
}

void FocusOn(QWidget* w) {
  w->setFocus(Qt::TabFocusReason);
  QApplication::processEvents();
  ASSERT_TRUE(w->hasFocus()) << w->objectName().toStdString();
}

// The program's one rule, in a window without an Enter chain: Enter or keypad Enter on a
// focused push button or tool button clicks it once; nothing else does.
TEST(EnterPressesButtons, EnterOnAFocusedButtonClicksItOnceInAnyWindow) {
  QWidget window;
  auto* push = new QPushButton("run", &window);
  auto* tool = new QToolButton(&window);
  tool->setFocusPolicy(Qt::StrongFocus);
  auto* check = new QCheckBox("all", &window);
  auto* edit = new QLineEdit(&window);
  ShowActive(&window);
  int* pushes = Clicks(push);
  int* tools = Clicks(tool);
  const struct {
    const char* name;
    QWidget* focus;
    int key;
    Qt::KeyboardModifiers modifiers;
    int pushes, tools;
  } cases[] = {
      {"Enter on the push button", push, Qt::Key_Return, {}, 1, 0},
      {"keypad Enter on the push button", push, Qt::Key_Enter, Qt::KeypadModifier, 1, 0},
      {"Enter on the tool button", tool, Qt::Key_Return, {}, 0, 1},
      {"keypad Enter on the tool button", tool, Qt::Key_Enter, Qt::KeypadModifier, 0, 1},
      {"Ctrl+Enter", push, Qt::Key_Return, Qt::ControlModifier, 0, 0},
      {"Shift+Enter", tool, Qt::Key_Return, Qt::ShiftModifier, 0, 0},
      {"Enter in a field", edit, Qt::Key_Return, {}, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    *pushes = *tools = 0;
    FocusOn(c.focus);
    EnterInFocus(c.key, c.modifiers);
    EXPECT_EQ(*pushes, c.pushes);
    EXPECT_EQ(*tools, c.tools);
  }
  // A check box keeps its mark.
  FocusOn(check);
  EnterInFocus();
  EXPECT_FALSE(check->isChecked());
  // Enter in a field that stands inside a button, passed on to the button as its parent,
  // is the field's, not the button's.
  auto* inner = new QLineEdit(push);
  inner->show();
  *pushes = 0;
  FocusOn(inner);
  EnterInFocus();
  EXPECT_EQ(*pushes, 0);
  // A button made after the window was shown (a panel's) follows the rule too.
  auto* later = new QPushButton("back", &window);
  later->show();
  int* backs = Clicks(later);
  FocusOn(later);
  EnterInFocus();
  EXPECT_EQ(*backs, 1);
}

// In a window with a chain, a button the chain gives an action runs that action alone,
// and a button of its order is pressed where it stands.
TEST(EnterPressesButtons, AChainsOwnActionOnAButtonReplacesTheClick) {
  QWidget window;
  auto* name = new QLineEdit(&window);
  auto* save = new QPushButton("save", &window);
  auto* copy = new QPushButton("copy", &window);
  ShowActive(&window);
  auto* chain = new EnterFocusChain(&window, {name, copy, save});
  int actions = 0;
  chain->SetEnterAction(save, [&] { ++actions; });
  int* saves = Clicks(save);
  int* copies = Clicks(copy);
  FocusOn(save);
  EnterInFocus();
  EXPECT_EQ(actions, 1);
  EXPECT_EQ(*saves, 0);
  FocusOn(copy);
  EnterInFocus(Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(*copies, 1);
  EXPECT_EQ(QApplication::focusWidget(), copy) << "pressed, not stepped over";
}

// A dialog with a default button: Enter on a focused button clicks that one, once, and
// never the default as well or instead (also for a button that is not autoDefault, which
// Qt would hand Enter over to the default); Enter in a field still takes the default.
TEST(EnterPressesButtons, InADialogTheFocusedButtonAloneIsClickedOnce) {
  QDialog dialog;
  auto* field = new QLineEdit(&dialog);
  auto* ok = new QPushButton("OK", &dialog);
  auto* other = new QPushButton("other", &dialog);
  auto* plain = new QPushButton("plain", &dialog);
  ok->setDefault(true);
  plain->setAutoDefault(false);
  ShowActive(&dialog);
  int* oks = Clicks(ok);
  int* others = Clicks(other);
  int* plains = Clicks(plain);
  const struct {
    const char* name;
    QWidget* focus;
    int oks, others, plains;
  } cases[] = {
      {"the default button", ok, 1, 0, 0},
      {"another autoDefault button", other, 0, 1, 0},
      {"a button that is not autoDefault", plain, 0, 0, 1},
      {"a field", field, 1, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    *oks = *others = *plains = 0;
    FocusOn(c.focus);
    EnterInFocus();
    EXPECT_EQ(*oks, c.oks);
    EXPECT_EQ(*others, c.others);
    EXPECT_EQ(*plains, c.plains);
    ASSERT_TRUE(dialog.isVisible());
  }
}

// A window wanting more room than the frame has.
class TallWindow : public QWidget {
 public:
  QSize sizeHint() const override { return {400, 2000}; }
  QSize minimumSizeHint() const override { return {400, 1500}; }
};

TEST(MdiFrame, WindowsOpenAtTheTopLeftAndTallOnesScrollWithinTheFrame) {
  MdiFrame frame;
  frame.resize(1366, 768);
  frame.show();
  QApplication::processEvents();
  const QRect room = frame.Area()->viewport()->rect();
  QPointer<QWidget> small = new QLineEdit;
  QMdiSubWindow* first = frame.OpenChild(small);
  QMdiSubWindow* second = frame.OpenChild(new QLineEdit);
  EXPECT_EQ(first->pos(), QPoint(0, 0));
  EXPECT_EQ(second->pos(), QPoint(0, 0)) << "not cascaded";
  auto* tall = new TallWindow;
  QMdiSubWindow* third = frame.OpenChild(tall);
  EXPECT_TRUE(room.contains(third->geometry()));
  EXPECT_NE(qobject_cast<QScrollArea*>(third->widget()), nullptr);
  EXPECT_EQ(frame.Children().back(), tall) << "found through its scroll area";
  EXPECT_EQ(frame.Children().size(), 3);
  frame.CloseAllChildren();
  FlushDeletes();
  EXPECT_TRUE(small.isNull());
}

TEST(MdiFrame, ChildrenAreFoundClosedAndDeleted) {
  MdiFrame frame;
  frame.show();
  QPointer<QWidget> plain = new QLineEdit;
  QPointer<QWidget> stubborn = new StubbornWindow;
  frame.OpenChild(plain);
  frame.OpenChild(stubborn);
  EXPECT_EQ(frame.Children().size(), 2);
  EXPECT_EQ(frame.FindChildWindow<QLineEdit>(), plain.data());

  plain->close();  // a window closing itself is deleted with its frame
  FlushDeletes();
  EXPECT_TRUE(plain.isNull());
  EXPECT_EQ(frame.Children().size(), 1);
  EXPECT_EQ(frame.Area()->subWindowList().size(), 1);

  frame.CloseAllChildren();  // even a window that refuses goes
  EXPECT_TRUE(frame.Children().isEmpty());
  FlushDeletes();
  EXPECT_TRUE(stubborn.isNull());
}


// Closing the window in front brings back the window active before it, with the focus in
// its field, however it is closed: Qt made the window opened after it active (the login
// window, at a till, took the next key). A window that refuses to close stays in front.
TEST(MdiFrame, ClosingTheFrontWindowBringsBackTheOneBeforeIt) {
  enum class Close { TitleBarButton, ItselfClosing, FromTheProgram, Refused };
  const struct {
    const char* name;
    Close how;
  } cases[] = {
      {"its title bar's close button", Close::TitleBarButton},
      {"the window closing itself", Close::ItselfClosing},
      {"closed by the program", Close::FromTheProgram},
      {"a window that refuses to close", Close::Refused},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MdiFrame frame;
    frame.resize(800, 600);
    ShowActive(&frame);
    auto* before = new QLineEdit;
    auto* later = new QLineEdit;
    QWidget* front = c.how == Close::Refused ? new StubbornWindow : new QWidget;
    auto* front_field = new QLineEdit(front);
    (new QVBoxLayout(front))->addWidget(front_field);
    QMdiSubWindow* before_child = frame.OpenChild(before);
    QMdiSubWindow* front_child = frame.OpenChild(front);
    frame.OpenChild(later);
    frame.Area()->setActiveSubWindow(before_child);
    frame.Area()->setActiveSubWindow(front_child);
    QApplication::processEvents();
    ASSERT_TRUE(front_field->hasFocus());
    switch (c.how) {
      case Close::TitleBarButton:
      case Close::Refused:
        vel_testing::ClickTitleBarButton(front_child, QStyle::SC_TitleBarCloseButton);
        break;
      case Close::ItselfClosing:
        front->close();
        break;
      case Close::FromTheProgram:
        frame.CloseChild(front);
        break;
    }
    FlushDeletes();
    if (c.how == Close::Refused) {
      EXPECT_EQ(frame.Area()->activeSubWindow(), front_child);
      EXPECT_TRUE(front_field->hasFocus());
    } else {
      EXPECT_EQ(frame.Area()->activeSubWindow(), before_child);
      EXPECT_TRUE(before->hasFocus());
    }
  }
}

}  // namespace
}  // namespace toolkit::forms
