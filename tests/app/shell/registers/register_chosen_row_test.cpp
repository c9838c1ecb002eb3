// The row a person chose in a register is the row taken, also where another row differs
// from it only in the letter case of its code ("AB12" and "ab12" are two rows, stored as
// typed), and nothing on the toolbar acts on the row hidden behind the search panel.
// Through the real windows on a real data.vel, driven by mouse and key events.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <functional>
#include <string>
#include <vector>

#include "app/documents/document_window.h"
#include "app/program/program_services.h"
#include "app/shell/main_window.h"
#include "app/shell/registers/party_registers.h"
#include "app/shell/registers/product_register.h"
#include "tests/app/shell/registers/registers_fixture.h"
#include "tests/app/shell/registers/sale_pick.h"
#include "tests/support/input_events.h"
#include "toolkit/forms/navigator.h"

namespace app::shell {
// Named apart: the test binary compiles its files together.
namespace chosen_row_test {
namespace {

QString Utf(const char* s) { return QString::fromUtf8(s); }

void ClickOn(QWidget* w, const char* name) {
  auto* button = w->findChild<QAbstractButton*>(name);
  ASSERT_NE(button, nullptr) << name;
  vel_testing::SendClick(button, button->rect().center());
  QApplication::processEvents();
}

// A click on the row of the grid whose first column reads code.
void ClickGridRow(QWidget* w, const char* grid_name, const char* code) {
  auto* grid = w->findChild<QTableView*>(grid_name);
  ASSERT_NE(grid, nullptr) << grid_name;
  for (int row = 0; row < grid->model()->rowCount(); ++row) {
    if (grid->model()->index(row, 0).data().toString() != Utf(code)) continue;
    const QModelIndex index = grid->model()->index(row, 1);
    grid->scrollTo(index);
    vel_testing::SendClick(grid->viewport(), grid->visualRect(index).center());
    QApplication::processEvents();
    return;
  }
  ADD_FAILURE() << "no row " << code << " in " << grid_name;
}

// Enter in a field, as a person presses it there.
void EnterIn(QWidget* w, const char* field) {
  auto* edit = w->findChild<QLineEdit*>(field);
  ASSERT_NE(edit, nullptr) << field;
  edit->setFocus(Qt::MouseFocusReason);
  QApplication::processEvents();
  ASSERT_TRUE(edit->hasFocus()) << field;
  vel_testing::SendKey(edit, Qt::Key_Return, "\r");
  QApplication::processEvents();
}

// Down in a grid that has the focus.
void DownIn(QWidget* w, const char* grid_name) {
  auto* grid = w->findChild<QTableView*>(grid_name);
  grid->setFocus(Qt::TabFocusReason);
  QApplication::processEvents();
  vel_testing::SendKey(grid, Qt::Key_Down);
  QApplication::processEvents();
}

// The codes of the search grid's rows whose second column reads name, in the grid's order.
std::vector<std::string> CodesNamed(QWidget* w, const char* name) {
  std::vector<std::string> codes;
  auto* grid = w->findChild<QTableView*>("DBGrid1");
  for (int row = 0; row < grid->model()->rowCount(); ++row)
    if (grid->model()->index(row, 1).data().toString() == Utf(name))
      codes.push_back(grid->model()->index(row, 0).data().toString().toStdString());
  return codes;
}

// Text typed into a field over what it held.
void TypeInto(QWidget* w, const char* field, const char* text) {
  auto* edit = w->findChild<QLineEdit*>(field);
  ASSERT_NE(edit, nullptr) << field;
  edit->setFocus(Qt::MouseFocusReason);
  QApplication::processEvents();
  vel_testing::SendKey(edit, Qt::Key_A, "a", Qt::ControlModifier);
  for (const QChar c : Utf(text)) vel_testing::SendKey(edit, Qt::Key_unknown, QString(c));
  QApplication::processEvents();
  ASSERT_EQ(edit->text(), Utf(text));
}

// What differs between the four registers here.
struct Register {
  const char* name;
  const char* table;
  const char* key;
  const char* name_column;
  const char* code_field;
  const char* name_field;
  const char* search;  // "?"
  const char* grid;
  const char* ok;  // "กลับ" or "ตกลง"
  const char* edit;
  const char* save;
  const char* refresh;  // none: no Refresh button
  std::function<QWidget*()> open;
  std::function<std::string(QWidget*)> code_in_view;
  std::function<void(QWidget*, const std::string&)> go_to;
};

class RegisterChosenRowTest : public RegistersTest {
 public:
  template <typename W>
  W* OpenActive() {
    W* w = Open<W>();
    QApplication::setActiveWindow(w);
    QApplication::processEvents();
    return w;
  }
  template <typename W>
  static void GoToCode(QWidget* window, const char* key, const std::string& code) {
    auto* w = static_cast<W*>(window);
    for (int i = 0; i < w->RowCount(); ++i) {
      ASSERT_TRUE(w->GoTo(i));
      if (w->CurrentRow()[key] == code) return;
    }
    ADD_FAILURE() << "no row " << code;
  }
  template <typename W>
  static std::string CodeOf(QWidget* window, const char* key) {
    return static_cast<W*>(window)->CurrentRow()[key];
  }
  std::vector<Register> Registers() {
    auto party = [this](const char* name, const char* table, std::function<QWidget*()> open,
                        const char* ok, const char* refresh, bool sale) {
      const char* key = sale ? "SALE_NO" : "CUST_NO";
      return Register{name,
                      table,
                      key,
                      sale ? "SALE_NAME" : "CUST_NAME",
                      "DBEdit1",
                      "DBEdit2",
                      "BitBtn1",
                      "DBGrid1",
                      ok,
                      "SpeedButton3",
                      "Button8",
                      refresh,
                      std::move(open),
                      [key](QWidget* w) { return CodeOf<TRegisterWindow>(w, key); },
                      [key](QWidget* w, const std::string& code) {
                        GoToCode<TRegisterWindow>(w, key, code);
                      }};
    };
    return {
        party("customer", "customer", [this] { return OpenActive<TRef_Cust_Sql>(); }, "Button4",
              nullptr, false),
        party("supplier", "supply", [this] { return OpenActive<TRef_Supply_Sql>(); }, "BitBtn4",
              nullptr, false),
        party("salesperson", "sale", [this] { return OpenActive<TRef_Sale_Sql>(); }, "BitBtn4",
              "SpeedButton11", true),
        Register{"product", "product", "PRO_NO", "PRO_NAME", "DBEdit6", "DBEdit1", "SpeedButton5",
                 "DBGrid4", "SpeedButton12", "SpeedButton3", "SpeedButton8", "SpeedButton11",
                 [this] { return OpenActive<TRef_Part_Sql>(); },
                 [](QWidget* w) { return CodeOf<TRef_Part_Sql>(w, "PRO_NO"); },
                 [](QWidget* w, const std::string& code) {
                   GoToCode<TRef_Part_Sql>(w, "PRO_NO", code);
                 }},
    };
  }
  // Rows whose codes differ only in letter case, with another before them; every column a
  // save checks holds a value the register accepts.
  void InsertCaseTwins(const Register& r) {
    SqlConnection sql(file);
    for (const char* values : {"'A001', 'First'", "'ab12', 'Lower'", "'AB12', 'Upper'"}) {
      std::string statement = std::string("INSERT INTO ") + r.table + " (" + r.key + ", " +
                              r.name_column;
      if (std::string(r.table) == "product")
        statement +=
            ", TAX_RATE, CUT_STOCK, PRO_BPRICE, PRO_SPRICE, PRO_SP2, PRO_SP3, PRO_SP4, PRO_SP5, "
            "PRO_RORDER) VALUES (" +
            std::string(values) + ", 7, '1', 0, 0, 0, 0, 0, 0, 0)";
      else if (std::string(r.table) == "sale")
        statement += ", SALARY, SALE_COM) VALUES (" + std::string(values) + ", 0, 0)";
      else
        statement += ", CUST_CRE) VALUES (" + std::string(values) + ", 'สด')";
      sql.Exec(statement);
    }
  }
  std::string StoredName(const Register& r, const char* code) {
    for (Row& row : Rows(std::string("SELECT * FROM ") + r.table))
      if (row[r.key] == code) return row[r.name_column];
    return "<none>";
  }
};

// Each of two codes that differ only in letter case, clicked in the search panel, saved
// after an edit, or in view at a Refresh, is the row the register then stands on; the
// other is never put in its place.
TEST_F(RegisterChosenRowTest, TheRowOfTheExactCodeIsTheOneTaken) {
  for (const Register& r : Registers()) {
    InsertCaseTwins(r);
    for (const char* code : {"AB12", "ab12"}) {
      SCOPED_TRACE(std::string(r.name) + " " + code);
      QWidget* w = r.open();

      ClickOn(w, r.search);
      ClickGridRow(w, r.grid, code);
      ClickOn(w, r.ok);
      EXPECT_EQ(r.code_in_view(w), code) << "search";
      EXPECT_EQ(Text(w, r.code_field), code);

      r.go_to(w, code);
      ClickOn(w, r.edit);
      ASSERT_EQ(Text(w, r.code_field), code);
      const std::string renamed = std::string("Saved ") + code;
      Type(w, r.name_field, renamed);
      ClickOn(w, r.save);
      EXPECT_TRUE(ui->Messages().isEmpty()) << ui->Messages().join("|").toStdString();
      EXPECT_EQ(StoredName(r, code), renamed);
      EXPECT_EQ(r.code_in_view(w), code) << "save";
      EXPECT_EQ(Text(w, r.code_field), code);
      EXPECT_EQ(Text(w, r.name_field), renamed);

      if (r.refresh) {
        ClickOn(w, r.refresh);
        EXPECT_EQ(r.code_in_view(w), code) << "Refresh";
        EXPECT_EQ(Text(w, r.code_field), code);
      }
      EXPECT_TRUE(ui->Messages().isEmpty()) << ui->Messages().join("|").toStdString();
      w->close();
    }
  }
}

// From a sale, the customer chosen in the register's search is the one handed to the sale
// and stored with it: "AB12" clicked beside "ab12"; the second "สมชาย" clicked, or reached
// by the arrows, and Enter in the search text before "กลับ".
TEST_F(RegisterChosenRowTest, TheCustomerChosenIsTheOneTheSaleStores) {
  SqlConnection sql(file);
  for (const char* values : {"'C001', 'ร้านหนึ่ง'", "'ab12', 'Lower'", "'AB12', 'Upper'",
                             "'C003', 'สมชาย'", "'C004', 'สมชาย'"})
    sql.Exec(std::string("INSERT INTO customer (CUST_NO, CUST_NAME, CUST_CRE) VALUES (") + values +
             ", 'สด')");
  sql.Exec("INSERT INTO sale (SALE_NO, SALE_NAME) VALUES ('E01', 'สมศรี')");
  // The twins' order in the list, by name, is the table's: the second is the one a lookup
  // of their name passes over.
  enum class Choose { CaseTwin, SecondTwinClicked, SecondTwinByArrows };
  const struct {
    const char* name;
    Choose how;
  } cases[] = {
      {"a code beside its letter-case twin", Choose::CaseTwin},
      {"a twin's name clicked, then Enter in the search text", Choose::SecondTwinClicked},
      {"a twin's name reached by the arrows, then Enter in the search text",
       Choose::SecondTwinByArrows},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TMAIN main;
    const auto [sale, w] = OpenCustomerRegisterFromASale(main);
    ASSERT_NE(w, nullptr);
    ClickOn(w, "BitBtn1");
    std::string code = "AB12";
    if (c.how == Choose::CaseTwin) {
      ClickGridRow(w, "DBGrid1", "AB12");
    } else {
      const std::vector<std::string> twins = CodesNamed(w, "สมชาย");
      ASSERT_EQ(twins.size(), 2u);
      code = twins[1];
      if (c.how == Choose::SecondTwinClicked) {
        ClickGridRow(w, "DBGrid1", code.c_str());
      } else {
        ClickGridRow(w, "DBGrid1", twins[0].c_str());
        DownIn(w, "DBGrid1");
      }
      EnterIn(w, "Edit101");
      EXPECT_EQ(Text(w, "Edit101"), "สมชาย");
      EXPECT_EQ(QApplication::focusWidget(), w->findChild<QWidget*>("Button4"));
    }
    ClickOn(w, "Button4");  // "กลับ"
    EXPECT_EQ(Text(w, "DBEdit1"), code);
    ClickOn(w, "SpeedButton2");  // "กลับ / ใช้ข้อมูลนี้"
    EXPECT_EQ(Text(sale, "Edit2"), code);

    Type(sale, "ComboBox1", "สด");
    Type(sale, "ComboBox3", "สมศรี");
    sale->ComboBox1Click();
    const size_t before = Rows("SELECT INV_NO FROM invoice").size();
    if (before == 0) ui->AnswerInput(QString("000001"));  // the first document's number
    sale->Button88Click();
    std::vector<Row> stored = Rows("SELECT INV_NO, CUST_NO FROM invoice ORDER BY INV_NO");
    ASSERT_EQ(stored.size(), before + 1) << ui->Messages().join("|").toStdString();
    EXPECT_EQ(stored.back()["CUST_NO"], code);
    main.CloseAllChildren();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// Two products whose names agree in more characters than the search text holds: the one
// clicked is taken, though the text shows only what both names begin with.
TEST_F(RegisterChosenRowTest, TheProductClickedIsTakenWhenItsNameOverrunsTheSearchText) {
  const std::string common(40, 'N');
  SqlConnection sql(file);
  for (const char* product : {"'P1', '", "'P2', '"})
    sql.Exec(std::string("INSERT INTO product (PRO_NO, PRO_NAME, TAX_RATE, CUT_STOCK) VALUES (") +
             product + common + (product[2] == '1' ? "Alpha" : "Beta") + "', 7, '1')");
  for (bool enter : {false, true}) {
    SCOPED_TRACE(enter ? "Enter in the search text" : "ตกลง");
    auto* w = OpenActive<TRef_Part_Sql>();
    ClickOn(w, "SpeedButton5");
    w->findChild<QWidget*>("RadioGroup1")->findChild<QAbstractButton*>("item1")->click();
    ClickGridRow(w, "DBGrid4", "P2");
    ASSERT_EQ(Text(w, "Edit5"), common) << "the search text holds the first 40 characters";
    if (enter)
      EnterIn(w, "Edit5");
    else
      ClickOn(w, "SpeedButton12");
    EXPECT_EQ(w->CurrentRow()["PRO_NO"], "P2");
    EXPECT_EQ(Text(w, "DBEdit6"), "P2");
    w->close();
  }
}

// With the search panel open, the row in view is hidden behind it and is not the one chosen
// there: the toolbar uses, copies, edits, deletes and prints nothing, and the navigator
// moves nothing, until the panel's own button takes the row chosen into view.
TEST_F(RegisterChosenRowTest, NothingOnTheToolbarActsOnTheRowBehindTheSearchPanel) {
  SqlConnection sql(file);
  for (const char* table : {"customer", "supply"})
    for (const char* code : {"C001", "C002", "C003", "C004", "C005"})
      sql.Exec(std::string("INSERT INTO ") + table +
               " (CUST_NO, CUST_NAME, CUST_CRE) VALUES ('" + code + "', 'ร้าน " + code + "', 'สด')");
  for (const char* code : {"C001", "C002", "C003", "C004", "C005"})
    sql.Exec(std::string("INSERT INTO sale (SALE_NO, SALE_NAME) VALUES ('") + code + "', 'คน " +
             code + "')");
  const struct {
    const char* name;
    const char* table;
    const char* key;
    std::function<TRegisterWindow*()> open;
    const char* ok;
    bool pick;                     // opened to pick a row for another window
    std::vector<const char*> off;  // the toolbar's actions on the row in view
  } cases[] = {
      {"customer", "customer", "CUST_NO", [this] { return OpenActive<TRef_Cust_Sql>(); }, "Button4",
       true, {"SpeedButton2", "SpeedButton5", "SpeedButton3", "SpeedButton4", "SpeedButton9"}},
      {"supplier", "supply", "CUST_NO", [this] { return OpenActive<TRef_Supply_Sql>(); }, "BitBtn4",
       true, {"SpeedButton2", "SpeedButton3", "SpeedButton4", "SpeedButton9"}},
      {"salesperson", "sale", "SALE_NO", [this] { return OpenActive<TRef_Sale_Sql>(); }, "BitBtn4",
       false, {"SpeedButton3", "SpeedButton4", "SpeedButton9", "SpeedButton11"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget other_window;
    std::vector<std::string> handed;
    TRegisterWindow* w = c.open();
    if (c.pick)
      w->SetPickTarget(&other_window, [&](const Row& row) {
        handed.push_back(registers::ValueOf(row, c.key));
      });
    w->GoTo(4);
    ASSERT_EQ(w->CurrentRow()[c.key], "C005");
    ClickOn(w, "BitBtn1");
    ClickGridRow(w, "DBGrid1", "C004");
    auto* navigator = w->findChild<toolkit::forms::Navigator*>("DBNavigator1");
    EXPECT_FALSE(navigator->isEnabled());
    for (const char* button : c.off) {
      SCOPED_TRACE(button);
      auto* b = w->findChild<QPushButton*>(button);
      ASSERT_NE(b, nullptr);
      EXPECT_FALSE(b->isEnabled());
    }
    // Pressed all the same: nothing is deleted, moved or handed back.
    QPointer<TRegisterWindow> open(w);
    ui->AnswerConfirm(true);
    ClickOn(w, "SpeedButton4");  // "ลบ"
    vel_testing::SendClick(navigator->ButtonOf(toolkit::forms::Navigator::Button::First), {3, 3});
    QApplication::processEvents();
    if (c.pick) ClickOn(w, "SpeedButton2");  // "กลับ / ใช้ข้อมูลนี้"
    EXPECT_EQ(Rows(std::string("SELECT * FROM ") + c.table).size(), 5u) << "nothing deleted";
    EXPECT_TRUE(handed.empty());
    ASSERT_TRUE(open && w->isVisible());
    EXPECT_TRUE(w->findChild<QWidget*>("Panel3")->isVisible());

    ClickOn(w, c.ok);
    EXPECT_FALSE(w->findChild<QWidget*>("Panel3")->isVisible());
    EXPECT_EQ(w->CurrentRow()[c.key], "C004");
    EXPECT_EQ(Text(w, "DBEdit1"), "C004");
    EXPECT_TRUE(navigator->isEnabled());
    for (const char* button : c.off) EXPECT_TRUE(w->findChild<QPushButton*>(button)->isEnabled());
    if (c.pick) {
      ClickOn(w, "SpeedButton2");  // "กลับ / ใช้ข้อมูลนี้"
      EXPECT_EQ(handed, std::vector<std::string>{"C004"});
    } else {
      w->close();
    }
    ui->Clear();
  }
}

// The customer's search list, read anew, shows no row as chosen until one is: "กลับ" with
// no text leaves the register where it was, and so does a text that finds nothing, which
// stays as typed with no row shown as chosen.
TEST_F(RegisterChosenRowTest, TheCustomerSearchListShowsNoRowChosenUntilOneIs) {
  SqlConnection sql(file);
  for (const char* code : {"C001", "C002", "C003"})
    sql.Exec(std::string("INSERT INTO customer (CUST_NO, CUST_NAME, CUST_CRE) VALUES ('") + code +
             "', 'ร้าน " + code + "', 'สด')");
  const struct {
    const char* name;
    std::function<void(QWidget*)> steps;
    const char* text;  // the search text before "กลับ"
  } cases[] = {
      {"no text", [](QWidget*) {}, ""},
      {"the focus taken into the list: it makes a row current, but nobody chose it",
       [](QWidget* w) {
         w->findChild<QTableView*>("DBGrid1")->setFocus(Qt::TabFocusReason);
         QApplication::processEvents();
       },
       ""},
      {"a text that finds nothing",
       [](QWidget* w) {
         TypeInto(w, "Edit101", "Zz");
         EnterIn(w, "Edit101");
       },
       "Zz"},
      {"a row clicked, then a text that finds nothing",
       [](QWidget* w) {
         ClickGridRow(w, "DBGrid1", "C001");
         TypeInto(w, "Edit101", "Zz");
         EnterIn(w, "Edit101");
       },
       "Zz"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget sale_screen;
    std::string handed = "<nothing>";
    auto* w = OpenActive<TRef_Cust_Sql>();
    w->SetPickTarget(&sale_screen,
                     [&](const Row& row) { handed = registers::ValueOf(row, "CUST_NO"); });
    w->GoTo(1);
    ClickOn(w, "BitBtn1");
    auto* grid = w->findChild<QTableView*>("DBGrid1");
    EXPECT_FALSE(grid->selectionModel()->hasSelection()) << "opened: no row shown as chosen";
    EXPECT_FALSE(grid->currentIndex().isValid());
    c.steps(w);
    EXPECT_EQ(Text(w, "Edit101"), c.text);
    EXPECT_FALSE(grid->selectionModel()->hasSelection());
    ClickOn(w, "Button4");
    EXPECT_EQ(w->CurrentRow()["CUST_NO"], "C002");
    EXPECT_EQ(Text(w, "DBEdit1"), "C002");
    ClickOn(w, "SpeedButton2");
    EXPECT_EQ(handed, "C002");
  }
  EXPECT_TRUE(ui->Messages().isEmpty()) << ui->Messages().join("|").toStdString();
}

}  // namespace
}  // namespace chosen_row_test
}  // namespace app::shell
