#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStringList>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <functional>
#include <string>

#include "tests/support/child_comes_back.h"
#include "tests/support/input_events.h"
#include "toolkit/forms/enter_focus.h"
#include "toolkit/forms/focus_step.h"
#include "toolkit/forms/mdi_frame.h"
#include "toolkit/forms/thai_date_picker.h"

namespace toolkit::forms {
namespace {

// Focus only moves inside the active window, also on the offscreen platform.
void ShowActive(QWidget* window) {
  window->show();
  QApplication::setActiveWindow(window);
}

using vel_testing::TypeInFocus;

// The text of a line edit, a spin box's or an editable combo box's.
QString TextOf(QWidget* field) {
  if (auto* combo = qobject_cast<QComboBox*>(field)) return combo->currentText();
  if (auto* spin = qobject_cast<QSpinBox*>(field)) return spin->text();
  return static_cast<QLineEdit*>(field)->text();
}

// However the focus enters a field (the Enter order, Tab, a handler, a shortcut, the window
// opening), what the person types next replaces the field's text: a price typed over after
// a handler moved on to it is the price typed, not the old one with it.
TEST(FieldFocusRules, AFieldTheFocusEntersTakesTypingInPlaceOfItsText) {
  enum class Kind { Edit, Spin, Combo };
  enum class Way { EnterOrder, TabKey, Handler, Shortcut, WindowOpens };
  const struct {
    const char* name;
    Kind kind;
    Way way;
  } cases[] = {
      {"a line edit by the Enter order", Kind::Edit, Way::EnterOrder},
      {"a line edit by Tab", Kind::Edit, Way::TabKey},
      {"a line edit by a handler", Kind::Edit, Way::Handler},
      {"a line edit by a shortcut", Kind::Edit, Way::Shortcut},
      {"a line edit as its window opens", Kind::Edit, Way::WindowOpens},
      {"a spin box by a handler", Kind::Spin, Way::Handler},
      {"a spin box by the Enter order", Kind::Spin, Way::EnterOrder},
      {"an editable combo box by a handler", Kind::Combo, Way::Handler},
      {"an editable combo box as its window opens", Kind::Combo, Way::WindowOpens},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MdiFrame frame;
    ShowActive(&frame);
    auto* window = new QWidget;
    auto* layout = new QVBoxLayout(window);
    QWidget* field = nullptr;
    if (c.kind == Kind::Edit) {
      field = new QLineEdit("3", window);
    } else if (c.kind == Kind::Spin) {
      auto* spin = new QSpinBox(window);
      spin->setValue(3);
      field = spin;
    } else {
      auto* combo = new QComboBox(window);
      combo->setEditable(true);
      combo->setEditText("3");
      field = combo;
    }
    auto* before = new QLineEdit(window);
    layout->addWidget(field);
    layout->addWidget(before);
    if (c.way == Way::WindowOpens) {
      frame.OpenChild(window);
      QApplication::processEvents();
    } else {
      // The window opened on another field, the person was in it.
      layout->removeWidget(before);
      layout->insertWidget(0, before);
      QWidget::setTabOrder(before, field);
      before->setFocus();
      frame.OpenChild(window);
      QApplication::processEvents();
      ASSERT_TRUE(before->hasFocus());
      vel_testing::SendKey(before, Qt::Key_X, "x");
      switch (c.way) {
        case Way::EnterOrder: {
          new EnterFocusChain(window, {before, field});
          vel_testing::SendKey(before, Qt::Key_Return, "\r");
          break;
        }
        case Way::TabKey:
          vel_testing::SendKey(before, Qt::Key_Tab);
          break;
        case Way::Handler:
          field->setFocus();
          break;
        case Way::Shortcut:
          field->setFocus(Qt::ShortcutFocusReason);
          break;
        case Way::WindowOpens:
          break;
      }
    }
    ASSERT_TRUE(field->hasFocus());
    TypeInFocus("5");
    EXPECT_EQ(TextOf(field), "5");
  }
}

// A click puts the cursor where it was clicked, and the focus coming back as the window
// becomes active again leaves the text as the person left it: neither selects it.
TEST(FieldFocusRules, AClickAndAWindowComingBackKeepTheCursor) {
  QWidget window;
  auto* other = new QLineEdit(&window);
  auto* price = new QLineEdit("325", &window);
  auto* layout = new QVBoxLayout(&window);
  layout->addWidget(other);
  layout->addWidget(price);
  ShowActive(&window);
  other->setFocus();
  QApplication::processEvents();
  // A sent press gives no focus: the focus a click gives, then the click itself.
  price->setFocus(Qt::MouseFocusReason);
  // Between the "3" and the "2" (the text's left margin is a few pixels).
  const QPoint between(4 + price->fontMetrics().horizontalAdvance("3"), price->height() / 2);
  const int clicked_at = price->cursorPositionAt(between);
  ASSERT_EQ(clicked_at, 1);
  vel_testing::SendClick(price, between);
  EXPECT_FALSE(price->hasSelectedText());
  EXPECT_EQ(price->cursorPosition(), clicked_at);
  TypeInFocus("0");
  EXPECT_EQ(price->text(), "3025");

  QWidget elsewhere;
  ShowActive(&elsewhere);
  QApplication::processEvents();
  ASSERT_FALSE(price->hasFocus());
  price->setCursorPosition(2);
  ShowActive(&window);
  ASSERT_TRUE(price->hasFocus());
  EXPECT_FALSE(price->hasSelectedText());
  EXPECT_EQ(price->cursorPosition(), 2);
}

// The program's frame (with its menu bar) shown active with one child open in it: a price,
// an address (in a panel of its own) that has the focus, and a note after it.
struct FrameWithAChild {
  FrameWithAChild() {
    frame.menuBar()->addMenu("Window");
    frame.resize(800, 600);
    ShowActive(&frame);
    window = new QWidget;
    price = new QLineEdit("15", window);
    panel = new QWidget(window);
    address = new QLineEdit(panel);
    (new QVBoxLayout(panel))->addWidget(address);
    note = new QLineEdit("7", window);
    auto* layout = new QVBoxLayout(window);
    layout->addWidget(price);
    layout->addWidget(panel);
    layout->addWidget(note);
    child = frame.OpenChild(window);
    address->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
  }
  // Another window opened in front of the child.
  QWidget* OpenOther() {
    auto* other = new QLineEdit("other");
    frame.OpenChild(other);
    QApplication::processEvents();
    return other;
  }

  MdiFrame frame;
  QWidget* window;
  QWidget* panel;
  QLineEdit* address;
  QLineEdit* price;
  QLineEdit* note;
  QMdiSubWindow* child;
};

// An MDI child coming back gets its focus back from Qt with the reason a handler's setFocus
// has; the field keeps its text and cursor however the child was left and came back, so
// the next key goes where the person left off. A handler's own focus after that selects.
TEST(FieldFocusRules, AChildComingBackKeepsItsFieldAsItWasLeft) {
  for (const auto& c : vel_testing::kComeBackWays) {
    SCOPED_TRACE(c.name);
    FrameWithAChild f;
    ASSERT_TRUE(f.address->hasFocus());
    TypeInFocus(QString::fromUtf8("ร้านทดสอบ สาขา"));
    f.address->setCursorPosition(4);  // after "ร้าน"
    vel_testing::LeaveAndComeBack(f.frame, f.window, c.way, [&f] { return f.OpenOther(); });
    ASSERT_TRUE(f.address->hasFocus());
    EXPECT_FALSE(f.address->hasSelectedText());
    EXPECT_EQ(f.address->cursorPosition(), 4);
    TypeInFocus("Y");
    EXPECT_EQ(f.address->text().toStdString(), "ร้านYทดสอบ สาขา");

    // A handler moving on selects as before.
    f.price->setFocus();
    TypeInFocus("0");
    EXPECT_EQ(f.price->text().toStdString(), "0");
  }
}

// A field's ...Enter handler runs for the person's steps only: however the child is left and
// comes back, Qt's moves of its focus (by Tab's reason as it hides the child, by setFocus's as
// it gives it back) run none of the child's handlers, which would show messages and reload
// fields over what the person left; the person's Tab afterwards runs the next field's once.
TEST(FieldFocusRules, AChildComingBackRunsNoEnterHandlerAndTabAfterwardsRunsOne) {
  for (const auto& c : vel_testing::kComeBackWays) {
    SCOPED_TRACE(c.name);
    FrameWithAChild f;
    ASSERT_TRUE(f.address->hasFocus());
    QStringList entered;
    for (QLineEdit* field : {f.price, f.address, f.note})
      OnFocusEntered(field, [&entered, field] { entered << field->text(); });
    f.price->setText("price");
    f.address->setText("address");
    f.note->setText("note");
    vel_testing::LeaveAndComeBack(f.frame, f.window, c.way, [&f] { return f.OpenOther(); });
    ASSERT_TRUE(f.address->hasFocus());
    EXPECT_EQ(entered, QStringList()) << "handlers run as the window came back";

    entered.clear();
    vel_testing::SendKey(f.address, Qt::Key_Tab);
    ASSERT_TRUE(f.note->hasFocus());
    EXPECT_EQ(entered, QStringList{"note"});
  }
}

// Only the focus Qt gives a child as it comes back keeps the text: a handler's focus in a
// child a click into one of its fields made active selects, and so does a window opening
// while another child holds the focus minimised.
TEST(FieldFocusRules, FocusNoChildGotBackSelectsAsBefore) {
  for (bool minimised : {false, true}) {
    SCOPED_TRACE(minimised ? "a window opening over a minimised child"
                           : "a handler after a click into the child");
    FrameWithAChild f;
    f.address->setText("3");
    QLineEdit* entered = f.address;
    if (minimised) {
      f.child->showMinimized();
      QApplication::processEvents();
      entered = static_cast<QLineEdit*>(f.OpenOther());
    } else {
      f.OpenOther();
      ASSERT_FALSE(f.address->hasFocus());
      f.price->setFocus(Qt::MouseFocusReason);
      f.address->setFocus();
    }
    QApplication::processEvents();
    ASSERT_TRUE(entered->hasFocus());
    TypeInFocus("5");
    EXPECT_EQ(entered->text().toStdString(), "5");
  }
}

// A child whose field was hidden while it was away (its panel) is not given the focus back
// there, where keys would go unseen: it comes back on a control that shows.
TEST(FieldFocusRules, AChildComingBackLeavesAFieldHiddenMeanwhile) {
  FrameWithAChild f;
  f.OpenOther();
  f.panel->hide();
  f.frame.Area()->setActiveSubWindow(f.child);
  QApplication::processEvents();
  EXPECT_FALSE(f.address->hasFocus());
  QWidget* focus = QApplication::focusWidget();
  ASSERT_NE(focus, nullptr);
  EXPECT_TRUE(focus->isVisible());
}

// A field hidden (its panel) or turned off while its child was away hands the focus on to
// the next field of the child's tab order, as Tab does from a field turned off in front of
// the person: the next key goes there (it went nowhere when Qt gave the focus back to the
// field turned off), and replaces its text.
TEST(FieldFocusRules, AChildComingBackWithItsFieldGoneGoesOnInTheTabOrder) {
  for (bool turned_off : {true, false}) {
    for (const auto& c : vel_testing::kComeBackWays) {
      if (!c.leaves) continue;
      SCOPED_TRACE(std::string(turned_off ? "turned off, " : "hidden, ") + c.name);
      FrameWithAChild f;
      ASSERT_TRUE(f.address->hasFocus());
      TypeInFocus("12");
      vel_testing::LeaveAndComeBack(
          f.frame, f.window, c.way, [&f] { return f.OpenOther(); }, {},
          [&f, turned_off] {
            if (turned_off)
              f.address->setEnabled(false);
            else
              f.panel->hide();
          });
      ASSERT_TRUE(f.note->hasFocus()) << (QApplication::focusWidget()
                                              ? QApplication::focusWidget()->metaObject()->className()
                                              : "no focus");
      TypeInFocus("5");
      EXPECT_EQ(f.note->text().toStdString(), "5");
      EXPECT_EQ(f.address->text().toStdString(), "12");
    }
  }
}

// A masked edit keeps Qt's cursor at its first blank, and a date picker its first section
// selected: a date is typed from the day after a handler moved there.
TEST(FieldFocusRules, MaskedEditsAndDatePickersKeepTheirOwnEntry) {
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* other = new QLineEdit(&window);
  auto* masked = new QLineEdit(&window);
  masked->setInputMask("99/99/9999;_");
  auto* picker = new ThaiDatePicker(QDate(2025, 1, 2), &window);
  layout->addWidget(other);
  layout->addWidget(masked);
  layout->addWidget(picker);
  ShowActive(&window);
  other->setFocus();
  masked->setFocus(Qt::TabFocusReason);
  EXPECT_FALSE(masked->hasSelectedText());
  EXPECT_EQ(masked->cursorPosition(), 0);
  picker->setFocus();
  ASSERT_TRUE(picker->hasFocus());
  TypeInFocus("01122568");
  EXPECT_EQ(picker->ThaiText(), "01/12/2568");
}

// Tab and Shift+Tab in a memo move the focus on as in any field; the text keeps no tab.
// Enter and Shift+Enter in a memo outside an Enter order still break the line.
TEST(FieldFocusRules, TabLeavesAMemoOfEitherKind) {
  for (bool rich : {false, true}) {
    SCOPED_TRACE(rich ? "QTextEdit" : "QPlainTextEdit");
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* first = new QLineEdit(&window);
    QWidget* memo = rich ? static_cast<QWidget*>(new QTextEdit(&window))
                         : static_cast<QWidget*>(new QPlainTextEdit(&window));
    auto* last = new QLineEdit(&window);
    layout->addWidget(first);
    layout->addWidget(memo);
    layout->addWidget(last);
    ShowActive(&window);
    auto text = [&] {
      return rich ? static_cast<QTextEdit*>(memo)->toPlainText()
                  : static_cast<QPlainTextEdit*>(memo)->toPlainText();
    };
    memo->setFocus(Qt::MouseFocusReason);
    TypeInFocus("a");
    vel_testing::SendKey(memo, Qt::Key_Return, "\r");
    vel_testing::SendKey(memo, Qt::Key_Return, "\r", Qt::ShiftModifier);
    TypeInFocus("b");
    EXPECT_EQ(text().count('\n') + text().count(QChar(0x2028)), 2) << text().toStdString();
    vel_testing::SendKey(memo, Qt::Key_Tab, "\t");
    EXPECT_TRUE(last->hasFocus());
    memo->setFocus(Qt::MouseFocusReason);
    vel_testing::SendKey(memo, Qt::Key_Backtab, {}, Qt::ShiftModifier);
    EXPECT_TRUE(first->hasFocus());
    EXPECT_FALSE(text().contains('\t'));
  }
}

// A panel hidden while it holds the focus hands it to the control its window names, not to
// the next control of the tab order; hidden without the focus, it moves nothing; a named
// control that cannot take the focus leaves Qt's own choice.
TEST(HandFocusOnHide, APanelHiddenWithTheFocusHandsItToTheNamedControl) {
  enum class Focus { InPanel, OnPanelItself, Outside };
  const struct {
    const char* name;
    Focus focus;
    bool target_usable;
    bool on_target;
  } cases[] = {
      {"a field of the panel", Focus::InPanel, true, true},
      {"the panel itself", Focus::OnPanelItself, true, true},
      {"outside the panel", Focus::Outside, true, false},
      {"a named control turned off", Focus::InPanel, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* first_record = new QToolButton(&window);
    first_record->setFocusPolicy(Qt::StrongFocus);
    auto* field = new QLineEdit("found", &window);
    auto* outside = new QLineEdit(&window);
    auto* panel = new QGroupBox(&window);
    panel->setFocusPolicy(Qt::StrongFocus);
    auto* search = new QLineEdit(panel);
    (new QVBoxLayout(panel))->addWidget(search);
    layout->addWidget(first_record);
    layout->addWidget(field);
    layout->addWidget(outside);
    layout->addWidget(panel);
    HandFocusOnHide(panel, [field] { return field; });
    ShowActive(&window);
    field->setEnabled(c.target_usable);
    QWidget* focus = c.focus == Focus::InPanel         ? static_cast<QWidget*>(search)
                     : c.focus == Focus::OnPanelItself ? static_cast<QWidget*>(panel)
                                                       : static_cast<QWidget*>(outside);
    focus->setFocus();
    ASSERT_TRUE(focus->hasFocus());
    panel->hide();
    EXPECT_EQ(field->hasFocus(), c.on_target);
    if (c.focus == Focus::Outside) {
      EXPECT_TRUE(outside->hasFocus());
    }
    if (c.on_target) {
      TypeInFocus("x");
      EXPECT_EQ(field->text(), "x") << "entered as a handler's step";
    }
  }
}

}  // namespace
}  // namespace toolkit::forms
