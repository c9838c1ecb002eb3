// The registers worked by keyboard and focus, as a person at the counter works them: keys
// go to the widget with the focus (an open drop-down's list first), the focus moves by
// Enter or by setting it in the active window, and what a step saves is read back from
// the table. Through the real windows on a real data.vel.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QMdiArea>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/documents/document_window.h"
#include "app/program/program_services.h"
#include "app/shell/main_window.h"
#include "app/shell/registers/party_registers.h"
#include "app/shell/registers/product_register.h"
#include "app/shell/registers/quick_sale.h"
#include "app/shell/sql_connection.h"
#include "tests/app/shell/registers/registers_fixture.h"
#include "tests/app/shell/registers/sale_pick.h"
#include "tests/support/input_events.h"
#include "toolkit/forms/navigator.h"

namespace app::shell {
namespace {

QString Utf(const char* s) { return QString::fromUtf8(s); }

class RegisterKeysTest : public RegistersTest {
 public:
  // A register opened from the menu, its window the active one: focus moves only there.
  template <typename W>
  W* OpenActive() {
    W* w = Open<W>();
    QApplication::setActiveWindow(w);
    QApplication::processEvents();
    return w;
  }
  // The focus set on a control, as a click or Tab into it sets it.
  void FocusOn(QWidget* w, const char* object) {
    auto* control = w->findChild<QWidget*>(object);
    ASSERT_NE(control, nullptr) << object;
    control->setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
  }
  // The control with the focus, by the name of the control it belongs to (the line edit
  // of a combo box is the combo box's).
  static std::string Focused() {
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget())
      if (!w->objectName().isEmpty()) return w->objectName().toStdString();
    return "<none>";
  }
  // One key as the platform delivers it to the widget with the focus (an open popup's
  // first): the shortcut override, which an open drop-down takes Enter by, then the press
  // and the release.
  static void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                  const QString& text = {}) {
    QWidget* popup = QApplication::activePopupWidget();
    QWidget* target = popup ? popup->focusWidget() : QApplication::focusWidget();
    if (!target) target = popup;
    ASSERT_NE(target, nullptr) << "no widget has the focus";
    QKeyEvent over(QEvent::ShortcutOverride, key, modifiers, text);
    over.ignore();
    QApplication::sendEvent(target, &over);
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(target, &release);
    QApplication::processEvents();
  }
  static void Enter() { Key(Qt::Key_Return, Qt::NoModifier, "\r"); }
  // Letters and digits typed into the focused field.
  static void Typed(const QString& text) {
    for (QChar c : text) Key(c.toUpper().unicode(), Qt::NoModifier, QString(c));
  }
  // Opens the focused combo box's list, steps down `steps` entries and closes it with
  // Enter (or, with escape, with Escape).
  static void PickFromList(QComboBox* box, int steps, bool escape = false) {
    Key(Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(box->view()->isVisible()) << "Alt+Down opens the list";
    for (int i = 0; i < steps; ++i) Key(Qt::Key_Down);
    if (escape)
      Key(Qt::Key_Escape);
    else
      Enter();
    EXPECT_FALSE(box->view()->isVisible()) << "the list is closed";
  }
  void Insert(const std::string& sql) { SqlConnection(file).Exec(sql); }
  // A click on the grid's row whose first column holds code, as a person clicks it.
  static void ClickRowOf(QWidget* w, const char* grid_name, const char* code) {
    auto* grid = w->findChild<QTableView*>(grid_name);
    ASSERT_NE(grid, nullptr) << grid_name;
    for (int row = 0; row < grid->model()->rowCount(); ++row) {
      const QModelIndex index = grid->model()->index(row, 1);
      if (grid->model()->index(row, 0).data().toString() != Utf(code)) continue;
      grid->scrollTo(index);
      vel_testing::SendClick(grid->viewport(), grid->visualRect(index).center());
      QApplication::processEvents();
      return;
    }
    ADD_FAILURE() << "no row " << code << " in " << grid_name;
  }
  static void ClickButton(QWidget* w, const char* name) {
    auto* button = w->findChild<QPushButton*>(name);
    ASSERT_NE(button, nullptr) << name;
    vel_testing::SendClick(button, button->rect().center());
    QApplication::processEvents();
  }
  // A letter typed at the end of a field, then taken back by Backspace.
  void TypeALetterAndTakeItBack(QWidget* w, const char* field) {
    const std::string before = Text(w, field);
    FocusOn(w, field);
    Key(Qt::Key_End);  // entered, the field's text is selected: the letter goes after it
    Typed("x");
    EXPECT_EQ(Text(w, field), before + "x");
    Key(Qt::Key_Backspace);
    EXPECT_EQ(Text(w, field), before);
  }
  // Twin names: C007 and C041 "ร้านลูกค้า 7", one before them and one after in name order.
  void InsertTwinCustomers() {
    for (const char* values : {"('C001', 'ร้านลูกค้า 1')", "('C007', 'ร้านลูกค้า 7')",
                               "('C041', 'ร้านลูกค้า 7')", "('C050', 'ร้านลูกค้า 9')"})
      Insert(std::string("INSERT INTO customer (CUST_NO, CUST_NAME) VALUES ") + values);
  }
  // In the customer's search text: typed, Enter (the first twin found, the focus on
  // "กลับ"), then Shift+Tab back into the list.
  void EnterAndBackIntoTheList(const char* typed) {
    ASSERT_EQ(Focused(), "Edit101");
    Typed(Utf(typed));
    Enter();
    ASSERT_EQ(Focused(), "Button4");
    Key(Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_EQ(Focused(), "DBGrid1");
  }
  // Down or Up in the focused search grid, one row at a time, until the row of code.
  static void ArrowTo(QWidget* w, const char* code) {
    auto* grid = w->findChild<QTableView*>("DBGrid1");
    int target = -1;
    for (int row = 0; row < grid->model()->rowCount(); ++row)
      if (grid->model()->index(row, 0).data().toString() == Utf(code)) target = row;
    ASSERT_GE(target, 0) << code;
    ASSERT_NE(grid->currentIndex().row(), target) << "the arrows have a step to make";
    for (int steps = 0; grid->currentIndex().row() != target && steps < 10; ++steps)
      Key(grid->currentIndex().row() < target ? Qt::Key_Down : Qt::Key_Up);
    ASSERT_EQ(grid->currentIndex().row(), target);
  }
  static void ChooseItem(QWidget* w, const char* item) {
    w->findChild<QWidget*>("RadioGroup1")->findChild<QAbstractButton*>(item)->click();
  }
};

// Enter in the customer's search text finds in the search list, in the chosen key's order,
// and shows the row found; "กลับ" then takes the register there. The supplier's and the
// salesperson's Enter finds in the register and closes the panel at once.
TEST_F(RegisterKeysTest, SearchTextEnterFindsInTheListThenBackTakesTheRegisterThere) {
  for (const char* values : {"('C001', 'AB Zed', 'สด', '029')", "('C002', 'AA Yes', 'สด', '021')",
                             "('C003', 'B Three', 'สด', '025')"})
    Insert(std::string("INSERT INTO customer (CUST_NO, CUST_NAME, CUST_CRE, CUST_TEL) VALUES ") +
           values);
  // By name the list reads AA Yes, AB Zed, B Three; by telephone 021, 025, 029.
  const struct {
    const char* name;
    const char* item;  // the radio item chosen
    const char* typed;
    const char* found;  // the search text after Enter
    const char* code;   // the register after "กลับ"
  } cases[] = {
      {"name: the list's first row that begins with the text", "item1", "A", "AA Yes", "C002"},
      {"name: a longer start", "item1", "AB", "AB Zed", "C001"},
      {"code: the whole code, letter case ignored", "item0", "c003", "C003", "C003"},
      {"telephone: the start, in telephone order", "item2", "02", "021", "C002"},
      {"nothing begins with it: the text stays, the register too", "item1", "Zz", "Zz", "C001"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto* w = OpenActive<TRef_Cust_Sql>();
    ASSERT_EQ(w->CurrentRow()["CUST_NO"], "C001");
    w->findChild<QPushButton*>("BitBtn1")->click();
    w->findChild<QWidget*>("RadioGroup1")->findChild<QAbstractButton*>(c.item)->click();
    EXPECT_EQ(Focused(), "Edit101");
    Typed(Utf(c.typed));
    Enter();
    EXPECT_EQ(Text(w, "Edit101"), c.found);
    EXPECT_EQ(Focused(), "Button4") << "the focus waits on กลับ";
    EXPECT_EQ(w->CurrentRow()["CUST_NO"], "C001") << "the register waits for กลับ";
    EXPECT_TRUE(w->findChild<QWidget*>("Panel3")->isVisible());
    Enter();
    EXPECT_EQ(w->CurrentRow()["CUST_NO"], c.code);
    EXPECT_EQ(Text(w, "DBEdit1"), c.code);
    EXPECT_FALSE(w->findChild<QWidget*>("Panel3")->isVisible());
    w->close();
  }

  for (const char* table : {"supply", "sale"}) {
    SCOPED_TRACE(table);
    const bool sale = std::string(table) == "sale";
    for (const char* values : {"('S001', 'AB Zed')", "('S002', 'AA Yes')"})
      Insert(std::string("INSERT INTO ") + table +
             (sale ? " (SALE_NO, SALE_NAME) VALUES " : " (CUST_NO, CUST_NAME) VALUES ") + values);
    TRegisterWindow* w = sale ? static_cast<TRegisterWindow*>(OpenActive<TRef_Sale_Sql>())
                              : OpenActive<TRef_Supply_Sql>();
    w->GoTo(1);
    w->findChild<QPushButton*>("BitBtn1")->click();
    EXPECT_EQ(Focused(), "Edit101");
    Typed("A");
    Enter();
    EXPECT_EQ(w->CurrentRow()[sale ? "SALE_NO" : "CUST_NO"], "S001")
        << "the first in code order whose name begins with A";
    EXPECT_FALSE(w->findChild<QWidget*>("Panel3")->isVisible()) << "Enter closes the panel";
    w->close();
  }
}

// The supplier's and the salesperson's search grid is the register's own list, in code
// order, standing on the row in view: a click on a row takes the register there and puts
// the row's name into the search text.
TEST_F(RegisterKeysTest, TheSupplierAndSalespersonSearchGridMovesTheRegister) {
  for (const char* table : {"supply", "sale"}) {
    SCOPED_TRACE(table);
    const bool sale = std::string(table) == "sale";
    const char* code = sale ? "SALE_NO" : "CUST_NO";
    for (const char* values : {"('S001', 'AB Zed')", "('S002', 'AA Yes')", "('S003', 'B Three')"})
      Insert(std::string("INSERT INTO ") + table +
             (sale ? " (SALE_NO, SALE_NAME) VALUES " : " (CUST_NO, CUST_NAME) VALUES ") + values);
    TRegisterWindow* w = sale ? static_cast<TRegisterWindow*>(OpenActive<TRef_Sale_Sql>())
                              : OpenActive<TRef_Supply_Sql>();
    w->GoTo(2);
    w->findChild<QPushButton*>("BitBtn1")->click();
    auto* grid = w->findChild<QTableView*>("DBGrid1");
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->currentIndex().row(), 2) << "the grid stands on the row in view";
    const QRect cell = grid->visualRect(grid->model()->index(0, 1));
    const QPointF at = cell.center();
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      QMouseEvent click(type, at, grid->viewport()->mapToGlobal(at), Qt::LeftButton,
                        type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                        Qt::NoModifier);
      QApplication::sendEvent(grid->viewport(), &click);
    }
    EXPECT_EQ(w->CurrentRow()[code], "S001") << "the first row in code order";
    EXPECT_EQ(Text(w, "Edit101"), "AB Zed");
    w->close();
  }
}

// The customer's "กลับ" takes the row chosen in the search list by its code, and the pick
// hands that customer back: never the first in code order whose name or telephone begins
// with the text, a twin's or a longer one's. The choice holds while the text reads as it
// left it (a letter typed and taken back); a text typed after it is looked for, and so is
// the text once the list was read anew or the panel opened again.
TEST_F(RegisterKeysTest, TheCustomerSearchTakesTheRowChosenInTheList) {
  for (const char* values :
       {"('C001', 'AA Yes Two', '0299')", "('C002', 'AA Yes', '029')", "('C003', 'สมชาย', '021')",
        "('C004', 'สมชาย', '022')", "('C005', 'Zed', '099')"})
    Insert(std::string("INSERT INTO customer (CUST_NO, CUST_NAME, CUST_TEL) VALUES ") + values);
  const struct {
    const char* name;
    const char* item;
    std::function<void(QWidget*)> choose;
    const char* code;  // the register after "กลับ", and the customer handed back
  } cases[] = {
      {"a twin's name clicked", "item1", [](QWidget* w) { ClickRowOf(w, "DBGrid1", "C004"); },
       "C004"},
      {"found by Enter: the first in name order", "item1",
       [](QWidget*) {
         Typed("AA Yes");
         Enter();
       },
       "C002"},
      {"a telephone clicked that begins another's", "item2",
       [](QWidget* w) { ClickRowOf(w, "DBGrid1", "C002"); }, "C002"},
      {"a text typed after the click is looked for", "item1",
       [this](QWidget* w) {
         ClickRowOf(w, "DBGrid1", "C002");
         FocusOn(w, "Edit101");
         Typed(" T");
       },
       "C001"},
      {"a letter typed after the click and taken back", "item1",
       [this](QWidget* w) {
         ClickRowOf(w, "DBGrid1", "C004");
         TypeALetterAndTakeItBack(w, "Edit101");
       },
       "C004"},
      {"a twin's name clicked, then Enter in the search text", "item1",
       [this](QWidget* w) {
         ClickRowOf(w, "DBGrid1", "C004");
         FocusOn(w, "Edit101");
         Enter();
         EXPECT_EQ(Focused(), "Button4");
       },
       "C004"},
      {"the list rebuilt after the click: the text is looked for", "item1",
       [this](QWidget* w) {
         ClickRowOf(w, "DBGrid1", "C004");
         ChooseItem(w, "item0");
         ChooseItem(w, "item1");
         EXPECT_EQ(Text(w, "Edit101"), "สมชาย") << "the list read anew writes no row's text";
       },
       "C003"},
      {"the panel opened again: the same text typed is looked for", "item1",
       [this](QWidget* w) {
         ClickRowOf(w, "DBGrid1", "C004");
         ClickButton(w, "Button4");
         ASSERT_EQ(w->findChild<QLineEdit*>("DBEdit1")->text(), "C004");
         ClickButton(w, "BitBtn1");
         Typed("สมชาย");
       },
       "C003"},
      {"added elsewhere after the register was read: read again for it", "item1",
       [this](QWidget* w) {
         Insert("INSERT INTO customer (CUST_NO, CUST_NAME, CUST_TEL) VALUES ('C006', 'AA', '0')");
         ChooseItem(w, "item0");  // the list read anew
         ClickRowOf(w, "DBGrid1", "C006");
       },
       "C006"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget sale;
    std::string handed;
    auto* w = OpenActive<TRef_Cust_Sql>();
    w->SetPickTarget(&sale, [&](const Row& row) { handed = registers::ValueOf(row, "CUST_NO"); });
    w->GoTo(4);
    ClickButton(w, "BitBtn1");
    ChooseItem(w, c.item);
    c.choose(w);
    ClickButton(w, "Button4");
    EXPECT_EQ(w->CurrentRow()["CUST_NO"], c.code);
    EXPECT_EQ(Text(w, "DBEdit1"), c.code);
    ClickButton(w, "SpeedButton2");  // "กลับ / ใช้ข้อมูลนี้"
    EXPECT_EQ(handed, c.code);
  }
}

// The customer's search grid, worked by the arrows: the row reached is chosen as a click
// chooses it, its name in the search text, and "กลับ" takes it by its code, a twin's too,
// whatever Enter found before.
TEST_F(RegisterKeysTest, TheCustomerSearchArrowsChooseAsAClickDoes) {
  InsertTwinCustomers();
  const struct {
    const char* name;
    const char* typed;  // then Enter and Shift+Tab back into the list; none: a click into it
    const char* to;     // the row the arrows reach
    const char* shown;  // its name, in the search text
  } cases[] = {
      {"from the row Enter found, down to its twin", "ร้านลูกค้า 7", "C041", "ร้านลูกค้า 7"},
      {"from the row Enter found, up to the row before", "ร้านลูกค้า 7", "C001", "ร้านลูกค้า 1"},
      {"from the list's first row, nothing typed", "", "C041", "ร้านลูกค้า 7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto* w = OpenActive<TRef_Cust_Sql>();
    w->GoTo(w->RowCount() - 1);
    ClickButton(w, "BitBtn1");
    if (*c.typed) {
      EnterAndBackIntoTheList(c.typed);
    } else {
      FocusOn(w, "DBGrid1");
    }
    ArrowTo(w, c.to);
    EXPECT_EQ(Text(w, "Edit101"), c.shown);
    ClickButton(w, "Button4");
    EXPECT_EQ(w->CurrentRow()["CUST_NO"], c.to);
    EXPECT_EQ(Text(w, "DBEdit1"), c.to);
    w->close();
  }
}

// From a sale, the customer the arrows reached in the register's search is the one handed
// to the sale and stored with it, never its twin that Enter found first.
TEST_F(RegisterKeysTest, TheCustomerTheArrowsReachedIsTheOneTheSaleGets) {
  InsertTwinCustomers();
  Insert("INSERT INTO sale (SALE_NO, SALE_NAME) VALUES ('E01', 'สมศรี')");
  TMAIN main;
  const auto [sale, w] = OpenCustomerRegisterFromASale(main);
  ASSERT_NE(w, nullptr);
  ClickButton(w, "BitBtn1");
  EnterAndBackIntoTheList("ร้านลูกค้า 7");
  ArrowTo(w, "C041");
  ClickButton(w, "Button4");
  EXPECT_EQ(Text(w, "DBEdit1"), "C041");
  ClickButton(w, "SpeedButton2");  // "กลับ / ใช้ข้อมูลนี้"
  EXPECT_EQ(Text(sale, "Edit2"), "C041");
  EXPECT_EQ(Text(sale, "Edit3"), "ร้านลูกค้า 7");

  Type(sale, "ComboBox1", "สด");
  Type(sale, "ComboBox3", "สมศรี");
  sale->ComboBox1Click();
  ui->AnswerInput(QString("000001"));
  sale->Button88Click();
  std::vector<Row> stored = Rows("SELECT CUST_NO FROM invoice");
  ASSERT_EQ(stored.size(), 1u) << ui->Messages().join("|").toStdString();
  EXPECT_EQ(stored[0]["CUST_NO"], "C041");
  main.CloseAllChildren();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The supplier's and the salesperson's grid is the register's list: the arrows move the
// register as a click does, and OK takes the row chosen by its code, or stays on the row in
// view with no text. A text typed after the choice is looked for; one typed and taken back
// keeps the choice.
TEST_F(RegisterKeysTest, TheSupplierAndSalespersonSearchTakesTheRowChosen) {
  const struct {
    const char* name;
    int from;  // the row in view when the panel opens
    std::function<void(QWidget*)> choose;
    const char* code;
  } cases[] = {
      {"a twin clicked", 3, [](QWidget* w) { ClickRowOf(w, "DBGrid1", "S003"); }, "S003"},
      {"the arrows", 0,
       [this](QWidget* w) {
         FocusOn(w, "DBGrid1");
         Key(Qt::Key_Down);
         EXPECT_EQ(Text(w, "DBEdit1"), "S002") << "the register follows the grid";
         EXPECT_EQ(Text(w, "Edit101"), "Other");
         Key(Qt::Key_Down);
       },
       "S003"},
      {"no text", 1, [](QWidget*) {}, "S002"},
      {"a text typed after the click is looked for", 3,
       [this](QWidget* w) {
         ClickRowOf(w, "DBGrid1", "S003");
         FocusOn(w, "Edit101");
         Key(Qt::Key_A, Qt::ControlModifier);
         Typed("Oth");
       },
       "S002"},
      {"a letter typed after the click and taken back", 0,
       [this](QWidget* w) {
         ClickRowOf(w, "DBGrid1", "S003");
         TypeALetterAndTakeItBack(w, "Edit101");
       },
       "S003"},
  };
  for (const char* table : {"supply", "sale"}) {
    const bool sale = std::string(table) == "sale";
    for (const char* values :
         {"('S001', 'Maker')", "('S002', 'Other')", "('S003', 'Maker')", "('S004', 'Zed')"})
      Insert(std::string("INSERT INTO ") + table +
             (sale ? " (SALE_NO, SALE_NAME) VALUES " : " (CUST_NO, CUST_NAME) VALUES ") + values);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(table) + ": " + c.name);
      TRegisterWindow* w = sale ? static_cast<TRegisterWindow*>(OpenActive<TRef_Sale_Sql>())
                                : OpenActive<TRef_Supply_Sql>();
      w->GoTo(c.from);
      ClickButton(w, "BitBtn1");
      c.choose(w);
      ClickButton(w, "BitBtn4");
      EXPECT_FALSE(w->findChild<QWidget*>("Panel3")->isVisible());
      EXPECT_EQ(w->CurrentRow()[sale ? "SALE_NO" : "CUST_NO"], c.code);
      EXPECT_EQ(Text(w, "DBEdit1"), c.code);
      w->close();
    }
  }
}

// The product register's "ตกลง" takes the product chosen last in the grid, by a click or
// the arrows, whatever was typed before; a name clicked that begins another's is that
// product, a twin's too while the text reads as the click left it. A text typed after the
// choice is looked for, and so is a text typed once the panel was opened again.
TEST_F(RegisterKeysTest, TheProductSearchTakesTheProductChosenLast) {
  for (const char* product :
       {"'P1', 'Pen Blue'", "'P2', 'Pen'", "'P3', 'Ink'", "'P4', 'Zed'", "'P5', 'Pen'"})
    Insert(std::string("INSERT INTO product (PRO_NO, PRO_NAME, TAX_RATE, CUT_STOCK) VALUES (") +
           product + ", 7, '1')");
  const struct {
    const char* name;
    int from;
    std::function<void(QWidget*)> choose;
    const char* code;
  } cases[] = {
      {"a code typed, then the arrows", 0,
       [this](QWidget* w) {
         Typed("P1");
         FocusOn(w, "DBGrid4");
         Key(Qt::Key_Down);
         Key(Qt::Key_Down);
         EXPECT_EQ(Text(w, "Edit5"), "P3") << "the arrows write the product as a click";
       },
       "P3"},
      {"a name clicked that begins another's", 3,
       [](QWidget* w) {
         ChooseItem(w, "item1");
         ClickRowOf(w, "DBGrid4", "P2");
       },
       "P2"},
      {"a text typed after the click is looked for", 3,
       [this](QWidget* w) {
         ChooseItem(w, "item1");
         ClickRowOf(w, "DBGrid4", "P2");
         FocusOn(w, "Edit5");
         Typed(" B");
       },
       "P1"},
      {"a twin's name clicked, a letter typed and taken back", 3,
       [this](QWidget* w) {
         ChooseItem(w, "item1");
         ClickRowOf(w, "DBGrid4", "P5");
         TypeALetterAndTakeItBack(w, "Edit5");
       },
       "P5"},
      {"the panel opened again: the same name typed is looked for", 3,
       [this](QWidget* w) {
         ChooseItem(w, "item1");
         ClickRowOf(w, "DBGrid4", "P5");
         ClickButton(w, "SpeedButton12");
         ASSERT_EQ(w->findChild<QLineEdit*>("DBEdit6")->text(), "P5");
         ClickButton(w, "SpeedButton5");
         ChooseItem(w, "item1");
         FocusOn(w, "Edit5");
         Typed("Pen");
       },
       "P1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto* w = OpenActive<TRef_Part_Sql>();
    w->GoTo(c.from);
    ClickButton(w, "SpeedButton5");
    c.choose(w);
    ClickButton(w, "SpeedButton12");
    EXPECT_FALSE(w->findChild<QWidget*>("Panel3")->isVisible());
    EXPECT_EQ(w->CurrentRow()["PRO_NO"], c.code);
    EXPECT_EQ(Text(w, "DBEdit6"), c.code);
    w->close();
  }
}

// A search ends on the record it found with the focus in that record's code, never on the
// navigator, whose first-record button the next Enter pressed (another record shown, and
// edited by whoever went on): Enter and Enter again walk the record's own fields.
TEST_F(RegisterKeysTest, ASearchEndsInTheCodeOfTheRecordFound) {
  Insert(
      "INSERT INTO product (PRO_NO, PRO_NAME, TAX_RATE, CUT_STOCK) VALUES ('P1', 'Alpha', 7, '1')");
  Insert(
      "INSERT INTO product (PRO_NO, PRO_NAME, TAX_RATE, CUT_STOCK) VALUES ('P2', 'Beta', 7, '1')");
  for (const char* table : {"customer", "supply"})
    for (const char* values : {"('R1', 'Alpha')", "('R2', 'Beta')"})
      Insert(std::string("INSERT INTO ") + table + " (CUST_NO, CUST_NAME) VALUES " + values);
  for (const char* values : {"('R1', 'Alpha')", "('R2', 'Beta')"})
    Insert(std::string("INSERT INTO sale (SALE_NO, SALE_NAME) VALUES ") + values);
  const struct {
    const char* name;
    std::function<QWidget*()> open;
    const char* search;  // the "?" button
    const char* text;    // the search text
    const char* code;    // the code field
    const char* key;
    const char* found;
    bool back;  // Enter in the text finds in the list; กลับ (Enter again) closes the panel
  } cases[] = {
      {"product", [this] { return OpenActive<TRef_Part_Sql>(); }, "SpeedButton5", "Edit5",
       "DBEdit6", "PRO_NO", "P2", false},
      {"customer", [this] { return OpenActive<TRef_Cust_Sql>(); }, "BitBtn1", "Edit101", "DBEdit1",
       "CUST_NO", "R2", true},
      {"supplier", [this] { return OpenActive<TRef_Supply_Sql>(); }, "BitBtn1", "Edit101",
       "DBEdit1", "CUST_NO", "R2", false},
      {"salesperson", [this] { return OpenActive<TRef_Sale_Sql>(); }, "BitBtn1", "Edit101",
       "DBEdit1", "SALE_NO", "R2", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget* w = c.open();
    auto current = [&] {
      if (auto* product = qobject_cast<TRef_Part_Sql*>(w)) return product->CurrentRow()[c.key];
      return static_cast<TRegisterWindow*>(w)->CurrentRow()[c.key];
    };
    ClickButton(w, c.search);
    ChooseItem(w, "item1");  // by name
    FocusOn(w, c.text);
    Typed("Beta");
    Enter();
    if (c.back) Enter();
    ASSERT_FALSE(w->findChild<QWidget*>("Panel3")->isVisible());
    ASSERT_EQ(current(), c.found);
    EXPECT_EQ(Focused(), c.code);
    Enter();
    Enter();
    EXPECT_EQ(current(), c.found) << "the next Enters stay on the record found";
    w->close();
  }
}

// A quick-sale button saved closes the entry panel that held the focus: the focus goes to
// the list of buttons, on the button just set.
TEST_F(RegisterKeysTest, AQuickSaleButtonSavedLeavesTheFocusInTheButtonList) {
  auto* w = OpenActive<TRef_declare>();
  w->Select(1);
  w->MakeEmptyClick();
  FocusOn(w, "Edit1");
  Typed("x");
  ClickButton(w, "SpeedButton8");
  ASSERT_FALSE(w->findChild<QWidget*>("Panel1")->isVisible());
  EXPECT_EQ(Focused(), "DBGrid1");
  w->close();
}

// While browsing the customer's memos hand the focus to the delivery fax; during an entry
// they take it, Enter walks landmark, remarks, save, and Enter on save saves.
TEST_F(RegisterKeysTest, CustomerMemosWhileBrowsingHandTheFocusToTheDeliveryFax) {
  Insert(
      "INSERT INTO customer (CUST_NO, CUST_NAME, CUST_CRE, SEND_FAX, SEND_MAP, CUST_REM) "
      "VALUES ('C001', 'ก', 'สด', '02-5', 'ใกล้วัด', 'ส่งเช้า')");
  auto* w = OpenActive<TRef_Cust_Sql>();
  for (const char* memo : {"Memo1", "Memo2"}) {
    SCOPED_TRACE(memo);
    FocusOn(w, "DBEdit2");
    FocusOn(w, memo);
    EXPECT_EQ(Focused(), "Edit7");
  }
  // Enter in the landmark while browsing goes to the delivery fax too.
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
  QApplication::sendEvent(w->findChild<QWidget*>("Memo2"), &enter);
  EXPECT_EQ(Focused(), "Edit7");

  w->findChild<QPushButton*>("SpeedButton1")->click();
  ASSERT_EQ(w->State(), EditState::Adding);
  Type(w, "DBEdit1", "C002");
  FocusOn(w, "Memo2");
  EXPECT_EQ(Focused(), "Memo2") << "an entry types into the memos";
  Typed("ab");
  Enter();
  EXPECT_EQ(Focused(), "Memo1");
  Typed("cd");
  Enter();
  EXPECT_EQ(Focused(), "Button8") << "Enter in the remarks goes to save";
  Enter();
  ASSERT_EQ(w->State(), EditState::Browsing) << ui->Messages().join("|").toStdString();
  std::vector<Row> rows = Rows("SELECT * FROM customer WHERE CUST_NO = 'C002'");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["SEND_MAP"], "ab");
  EXPECT_EQ(rows[0]["CUST_REM"], "cd");
  w->close();
}

// Tab and Shift+Tab leave a register's memo as any field (a tab typed there was kept in the
// text, and the keyboard could not leave); Shift+Enter still breaks its line.
TEST_F(RegisterKeysTest, TabLeavesARegistersMemo) {
  auto* w = OpenActive<TRef_Cust_Sql>();
  w->findChild<QPushButton*>("SpeedButton1")->click();
  ASSERT_EQ(w->State(), EditState::Adding);
  auto* landmark = w->findChild<QPlainTextEdit*>("Memo2");
  FocusOn(w, "Memo2");
  ASSERT_EQ(Focused(), "Memo2");
  Typed("ab");
  Key(Qt::Key_Return, Qt::ShiftModifier, "\r");
  Typed("c");
  Key(Qt::Key_Tab, Qt::NoModifier, "\t");
  EXPECT_NE(Focused(), "Memo2");
  EXPECT_EQ(landmark->toPlainText(), "ab\nc");
  FocusOn(w, "Memo2");
  Key(Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_NE(Focused(), "Memo2");
  EXPECT_FALSE(landmark->toPlainText().contains('\t'));
  w->findChild<QPushButton*>("SpeedButton6")->click();
  w->close();
}

// Enter in the last field of an entry goes to save (and Enter there saves), never back to
// the code; while browsing Enter there moves nowhere.
TEST_F(RegisterKeysTest, EnterInTheLastFieldOfAnEntryGoesToSave) {
  const struct {
    const char* name;
    std::function<TRegisterWindow*()> open;
    const char* table;
    const char* key;
    const char* last;         // the last field of an entry
    const char* browse_last;  // where Enter stays while browsing
  } cases[] = {
      {"customer", [this] { return OpenActive<TRef_Cust_Sql>(); }, "customer", "CUST_NO", "Memo1",
       "Edit7"},
      {"supplier", [this] { return OpenActive<TRef_Supply_Sql>(); }, "supply", "CUST_NO", "DBEdit7",
       "DBEdit7"},
      {"salesperson", [this] { return OpenActive<TRef_Sale_Sql>(); }, "sale", "SALE_NO", "DBEdit7",
       "DBEdit7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TRegisterWindow* w = c.open();
    w->findChild<QPushButton*>("SpeedButton1")->click();
    FocusOn(w, "DBEdit1");
    Typed("N1");
    FocusOn(w, c.last);
    Enter();
    EXPECT_EQ(Focused(), "Button8");
    Enter();
    EXPECT_EQ(w->State(), EditState::Browsing) << ui->Messages().join("|").toStdString();
    std::vector<Row> rows = Rows(std::string("SELECT * FROM ") + c.table);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][c.key], "N1");

    FocusOn(w, c.browse_last);
    Enter();
    EXPECT_EQ(Focused(), c.browse_last) << "browsing, Enter stays in the last field";
    w->close();
  }
}

// Closing the credit list's drop-down, by Enter on an entry or by Escape, moves on to the
// grade; the list closed because the entry ended moves nothing.
TEST_F(RegisterKeysTest, ClosingTheCreditListGoesToTheGrade) {
  for (bool supplier : {false, true}) {
    SCOPED_TRACE(supplier ? "supplier" : "customer");
    TRegisterWindow* w = supplier ? static_cast<TRegisterWindow*>(OpenActive<TRef_Supply_Sql>())
                                  : OpenActive<TRef_Cust_Sql>();
    w->findChild<QPushButton*>("SpeedButton1")->click();
    auto* credit = w->findChild<QComboBox*>("DBComboBox1");
    FocusOn(w, "DBComboBox1");
    PickFromList(credit, 2);
    EXPECT_EQ(Text(w, "DBComboBox1"), "7 ว.");
    EXPECT_EQ(Focused(), "DBEdit7");

    FocusOn(w, "DBComboBox1");
    PickFromList(credit, 1, /*escape=*/true);
    EXPECT_EQ(Focused(), "DBEdit7");

    FocusOn(w, "DBEdit2");
    w->findChild<QPushButton*>("SpeedButton6")->click();  // cancel: the list is locked
    ASSERT_EQ(w->State(), EditState::Browsing);
    EXPECT_EQ(Focused(), "DBEdit2") << "a list never opened moves no focus";
    w->close();
  }
}

// The product register's search grid moves the register as the arrows move in it, from
// the product in view (the navigator's too); "ตกลง" with no text, by code or by name,
// leaves the register where the grid took it.
TEST_F(RegisterKeysTest, TheProductSearchGridMovesTheRegisterByArrows) {
  for (const char* product : {"'P1', 'หนึ่ง'", "'P2', 'สอง'", "'P3', 'สาม'"})
    Insert(std::string("INSERT INTO product (PRO_NO, PRO_NAME, TAX_RATE, CUT_STOCK) VALUES (") +
           product + ", 7, '1')");
  for (bool by_name : {false, true}) {
    SCOPED_TRACE(by_name ? "by name, ตกลง" : "by code, Enter in the search text");
    auto* w = OpenActive<TRef_Part_Sql>();
    w->GoTo(1);
    w->findChild<QPushButton*>("SpeedButton5")->click();
    FocusOn(w, "DBGrid4");
    Key(Qt::Key_Up);
    EXPECT_EQ(w->CurrentRow()["PRO_NO"], "P1") << "the grid starts on the product in view";
    w->findChild<toolkit::forms::Navigator*>("DBNavigator1")
        ->ButtonOf(toolkit::forms::Navigator::Button::Last)
        ->click();
    FocusOn(w, "DBGrid4");
    Key(Qt::Key_Up);
    EXPECT_EQ(w->CurrentRow()["PRO_NO"], "P2") << "the grid follows the navigator";
    Key(Qt::Key_Down);
    EXPECT_EQ(w->CurrentRow()["PRO_NO"], "P3");
    EXPECT_EQ(Text(w, "DBEdit6"), "P3");
    if (by_name) {
      w->findChild<QWidget*>("RadioGroup1")->findChild<QAbstractButton*>("item1")->click();
      w->findChild<QPushButton*>("SpeedButton12")->click();
    } else {
      FocusOn(w, "Edit5");
      Enter();
    }
    EXPECT_FALSE(w->findChild<QWidget*>("Panel3")->isVisible());
    EXPECT_EQ(w->CurrentRow()["PRO_NO"], "P3");
    EXPECT_EQ(Text(w, "DBEdit6"), "P3");
    w->close();
  }
}

// A warranty chosen from its list goes to the code; leaving the code runs its check and
// goes to the name, whether the code is free or taken.
TEST_F(RegisterKeysTest, AWarrantyChosenGoesToTheCodeAndLeavingTheCodeToTheName) {
  Insert(
      "INSERT INTO product (PRO_NO, PRO_NAME, TAX_RATE, CUT_STOCK) VALUES ('P1', 'หนึ่ง', 7, '1')");
  auto* w = OpenActive<TRef_Part_Sql>();
  auto* save = w->findChild<QPushButton*>("SpeedButton8");
  w->findChild<QPushButton*>("SpeedButton1")->click();
  EXPECT_EQ(Focused(), "DBEdit6");
  Typed("P9");
  Enter();
  EXPECT_EQ(Focused(), "DBEdit1");
  FocusOn(w, "DBComboBox3");
  PickFromList(w->findChild<QComboBox*>("DBComboBox3"), 2);
  EXPECT_EQ(Text(w, "DBComboBox3"), "7 ว.");
  EXPECT_EQ(Focused(), "DBEdit6");

  const struct {
    const char* name;
    const char* code;
    bool save_on;
  } leaving[] = {{"a free code", "P9", true}, {"a code taken", "P1", false}};
  for (const auto& c : leaving) {
    SCOPED_TRACE(c.name);
    ui->Clear();
    FocusOn(w, "DBEdit6");
    Type(w, "DBEdit6", c.code);
    FocusOn(w, "DBEdit13");  // the focus leaves the code for another field
    EXPECT_EQ(Focused(), "DBEdit1");
    EXPECT_EQ(save->isEnabled(), c.save_on);
    EXPECT_EQ(static_cast<int>(ui->Messages().size()), c.save_on ? 0 : 1);
  }
  w->close();
}

// Leaving the code for another window of the program (an MDI child beside it) leaves the
// focus there: the register does not take it back to its name field.
TEST_F(RegisterKeysTest, LeavingTheCodeForAnotherWindowLeavesTheFocusThere) {
  QMdiArea area;
  auto* w = new TRef_Part_Sql;
  area.addSubWindow(w);
  auto* other = new QLineEdit;
  other->setObjectName("OtherWindowsField");
  area.addSubWindow(other);
  area.resize(1000, 700);
  area.show();
  QApplication::setActiveWindow(&area);
  QApplication::processEvents();
  w->findChild<QPushButton*>("SpeedButton1")->click();
  ASSERT_EQ(Focused(), "DBEdit6");
  Typed("P9");
  other->setFocus(Qt::MouseFocusReason);
  QApplication::processEvents();
  EXPECT_EQ(Focused(), "OtherWindowsField");
}

// Every toolbar button of the party registers carries its hint.
TEST_F(RegisterKeysTest, ToolbarButtonsCarryTheirHints) {
  const std::map<std::string, const char*> hints = {{"SpeedButton1", "เพิ่มข้อมูล"},
                                                    {"SpeedButton5", "เพิ่มข้อมูล"},
                                                    {"SpeedButton3", "แก้ไข"},
                                                    {"SpeedButton4", "ลบ"},
                                                    {"SpeedButton6", "ยกเลิก"},
                                                    {"Button8", ""},
                                                    {"SpeedButton9", "พิมพ์ซอง"},
                                                    {"SpeedButton2", "เลิกการทำงาน"},
                                                    {"SpeedButton7", "รายงาน"},
                                                    {"SpeedButton11", "Refresh"},
                                                    {"BitBtn1", ""}};
  const struct {
    const char* name;
    std::function<QWidget*()> open;
    std::vector<const char*> buttons;
  } cases[] = {
      {"customer",
       [this] { return Open<TRef_Cust_Sql>(); },
       {"SpeedButton1", "SpeedButton5", "SpeedButton3", "SpeedButton4", "SpeedButton6", "Button8",
        "SpeedButton9", "SpeedButton2", "SpeedButton7", "BitBtn1"}},
      {"supplier",
       [this] { return Open<TRef_Supply_Sql>(); },
       {"SpeedButton1", "SpeedButton3", "SpeedButton4", "SpeedButton6", "Button8", "SpeedButton9",
        "SpeedButton2", "SpeedButton7", "BitBtn1"}},
      {"salesperson",
       [this] { return Open<TRef_Sale_Sql>(); },
       {"SpeedButton1", "SpeedButton3", "SpeedButton4", "SpeedButton11", "SpeedButton6", "Button8",
        "SpeedButton9", "SpeedButton2", "BitBtn1"}},
  };
  for (const auto& c : cases) {
    QWidget* w = c.open();
    for (const char* button : c.buttons) {
      SCOPED_TRACE(std::string(c.name) + " " + button);
      auto* b = w->findChild<QPushButton*>(button);
      ASSERT_NE(b, nullptr);
      EXPECT_EQ(b->toolTip(), Utf(hints.at(button)));
    }
    w->close();
  }
}

}  // namespace
}  // namespace app::shell
