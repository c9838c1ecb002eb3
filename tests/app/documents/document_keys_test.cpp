// The document windows by keyboard and focus, as a cashier drives them, on a real data.vel
// offscreen: the search page's and the party finder's lists by arrows and Enter, Enter
// through the lines grid, the party details and the delivery fields, the salesperson's
// drop-down, the search key kept between openings, and the tool bar around the delivery
// panel and the requirements page.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTableView>
#include <memory>
#include <string>
#include <vector>

#include "app/documents/document_window.h"
#include "app/program/program_services.h"
#include "app/shell/main_window.h"
#include "app/shell/shared_state.h"
#include "app/shell/sql_connection.h"
#include "app/shell/sql_shell_data.h"
#include "tests/app/documents/main_window_shop.h"
#include "tests/app/shell/temp_dir.h"
#include "tests/support/child_comes_back.h"
#include "tests/support/input_events.h"
#include "toolkit/forms/scripted_dialogs.h"

namespace app::documents::keys {
namespace {

using app::shell::Row;
using app::shell::SqlConnection;

QString U(const char* s) { return QString::fromUtf8(s); }

class DocumentKeysTest : public testing::MainWindowShop {
 protected:
  void SetUp() override {
    MakeShop();
    Exec(
        "INSERT INTO customer (CUST_NO, CUST_NAME, CUST_CRE, CUST_DISC, CUST_REM) VALUES "
        "('C001', 'ร้านสมใจ', '30 ว.', 5, 'ส่งเช้า')");
    Exec(
        "INSERT INTO customer (CUST_NO, CUST_NAME, CUST_CRE, CUST_DISC) VALUES ('C002', "
        "'บริษัท ดีมาก', 'สด', 0)");
    Exec(
        "INSERT INTO supply (CUST_NO, CUST_NAME, CUST_CRE, CUST_DISC) VALUES ('S001', "
        "'โรงงานผลิต', '30 ว.', 5)");
    Exec(
        "INSERT INTO supply (CUST_NO, CUST_NAME, CUST_CRE, CUST_DISC) VALUES ('S002', "
        "'กรมการค้า', 'สด', 0)");
    Exec("INSERT INTO sale (SALE_NO, SALE_NAME) VALUES ('E01', 'สมศรี')");
    Exec("INSERT INTO sale (SALE_NO, SALE_NAME) VALUES ('E02', 'สมชาย')");
    Exec(
        "INSERT INTO product (PRO_NO, PRO_NAME, PRO_SPRICE, PRO_SP2, PRO_SP3, PRO_SP4, PRO_SP5, "
        "PRO_BPRICE, PRO_UNIT, CUT_STOCK, PRO_TOTAL, TAX_RATE, WARN_TERM) VALUES ('P001', "
        "'น้ำปลาแท้', 100, 100, 100, 100, 100, 60, 'ชิ้น', '1', 50, 7, '')");
    ShowMain();
    // Keys go where the focus is, and the focus is only where the window is active.
    main->activateWindow();
    QApplication::processEvents();
  }

  std::string Messages() { return ui->Messages().join(" | ").toStdString(); }

  TDocumentWindow* Open(const char* item) { return OpenFromMenu(item); }
  template <typename T = QWidget>
  static T* Child(QWidget* w, const char* name) {
    T* child = w->findChild<T*>(name);
    EXPECT_NE(child, nullptr) << name;
    return child;
  }
  static std::string Text(QWidget* w, const char* name) {
    if (auto* e = w->findChild<QLineEdit*>(name)) return e->text().toStdString();
    if (auto* m = w->findChild<QPlainTextEdit*>(name)) return m->toPlainText().toStdString();
    if (auto* c = w->findChild<QComboBox*>(name)) return c->currentText().toStdString();
    if (auto* l = w->findChild<QLabel*>(name)) return l->text().toStdString();
    return "<none>";
  }
  static void Type(QWidget* w, const char* name, const QString& text) {
    if (auto* e = w->findChild<QLineEdit*>(name)) return e->setText(text);
    if (auto* m = w->findChild<QPlainTextEdit*>(name)) return m->setPlainText(text);
    if (auto* c = w->findChild<QComboBox*>(name)) return c->setCurrentText(text);
    ADD_FAILURE() << "no field " << name;
  }

  // A key pressed and let go where the focus is (or in target).
  static void Press(int key, QWidget* target = nullptr) {
    QWidget* at = target ? target : QApplication::focusWidget();
    ASSERT_NE(at, nullptr) << "no focus for key " << key;
    const QString text = key == Qt::Key_Return  ? QString("\r")
                         : key == Qt::Key_Space ? QString(" ")
                                                : QString();
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(at, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(at, &release);
    QApplication::processEvents();
  }
  static void Focus(QWidget* w, const char* name) {
    Child(w, name)->setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
  }
  // The control the focus is in, by its name.
  static std::string Focused() {
    QWidget* at = QApplication::focusWidget();
    return at ? at->objectName().toStdString() : std::string("<none>");
  }
  // An item of a choice chosen by keyboard: the focus on it, then Space.
  static void Choose(QWidget* choice, int item) {
    QWidget* radio = Child(choice, ("item" + std::to_string(item)).c_str());
    radio->setFocus(Qt::TabFocusReason);
    Press(Qt::Key_Space, radio);
  }
  // The arrow keys in a list until it stands on row.
  static void ArrowTo(QTableView* grid, int row) {
    for (int i = 0; i < 10 && grid->currentIndex().row() != row; ++i)
      Press(grid->currentIndex().row() < row ? Qt::Key_Down : Qt::Key_Up, grid);
  }
  static std::string PageShown(QWidget* w) {
    return Child<QStackedWidget>(w, "PageControl1")->currentWidget()->objectName().toStdString();
  }

  // A new header of the party, saved; the first of a series answers its first number.
  void NewHeader(TDocumentWindow* w, const char* party) {
    ui->AnswerInput(QString("000001"));
    w->SpeedButton1Click();
    Type(w, "Edit2", U(party));
    w->Edit2KeyPress();
    Type(w, "ComboBox1", U("30 ว."));
    Type(w, "ComboBox3", U("สมศรี"));
    w->ComboBox1Click();
    w->Button88Click();
    ui->Clear();
  }

  // The sales screen opened from the menu with a new sale begun (the first of the series
  // answers where its numbers start).
  TDocumentWindow* BeginSale() {
    TDocumentWindow* w = Open("mmoutstock");
    if (!w) return nullptr;
    if (w->Editor().DocumentCount() == 0) ui->AnswerInput(QString("000001"));
    w->SpeedButton1Click();
    return w;
  }
  // A new sale on its find page, opened by Enter in the empty party code (by name); null
  // when the page did not open.
  TDocumentWindow* BeginSaleOnTheFindPage() {
    TDocumentWindow* w = BeginSale();
    if (!w) return nullptr;
    Focus(w, "Edit2");
    Press(Qt::Key_Return);
    return PageShown(w) == "fine_cust_mobile" ? w : nullptr;
  }
  // The sale saved with a salesperson, its stored header by the columns asked for.
  std::vector<Row> SaveSale(TDocumentWindow* w, const std::string& columns) {
    Type(w, "ComboBox3", U("สมศรี"));
    w->Button88Click();
    return StoredSale(w, columns);
  }
  // The stored header of the sale shown, by the columns asked for.
  std::vector<Row> StoredSale(TDocumentWindow* w, const std::string& columns) {
    return Rows("SELECT " + columns + " FROM invoice WHERE INV_NO = :n",
                {{"n", app::shell::SqlValue::Text(w->Editor().ShownNumber())}});
  }
  // Two customers of one name, each with its own address and credit term.
  void AddTwinCustomers() {
    Exec(
        "INSERT INTO customer (CUST_NO, CUST_NAME, CUST_ADD1, CUST_CRE) VALUES ('C007', "
        "'ร้านลูกค้า 7', 'ตลาดเก่า', 'สด')");
    Exec(
        "INSERT INTO customer (CUST_NO, CUST_NAME, CUST_ADD1, CUST_CRE) VALUES ('C041', "
        "'ร้านลูกค้า 7', 'ถนนใหม่', '30 ว.')");
  }
  // The row of the find page's list that shows the code (-1: none).
  static int RowOfCode(QTableView* grid, const char* code) {
    for (int r = 0; r < grid->model()->rowCount(); ++r)
      if (grid->model()->index(r, 0).data().toString() == U(code)) return r;
    return -1;
  }
  // A click on a row, which gives the list the focus, as the platform does for a person's
  // click.
  static void ClickRow(QTableView* grid, int row) {
    grid->setFocus(Qt::MouseFocusReason);
    vel_testing::SendClick(grid->viewport(),
                           grid->visualRect(grid->model()->index(row, 1)).center());
    QApplication::processEvents();
  }
  static void ClickButton(QWidget* w, const char* name) {
    auto* button = Child<QPushButton>(w, name);
    vel_testing::SendClick(button, button->rect().center());
    QApplication::processEvents();
  }

  // Every window closed, for the next case of a table.
  void CloseWindows() {
    ui->Clear();
    main->CloseAllChildren();
    QApplication::processEvents();
  }
};

// ---- the document search page ----

struct SearchKeysCase {
  const char* name;
  const char* item;
  const char* party;
  const char* head;
  bool sales_screen;  // Enter in the list chooses its row and goes to back
};
void PrintTo(const SearchKeysCase& c, std::ostream* os) { *os << c.name; }

class SearchListKeysTest : public DocumentKeysTest,
                           public ::testing::WithParamInterface<SearchKeysCase> {};

// Four documents. The first is found by its number and Enter; the arrows then move two
// rows down: back opens the third, the row the list stands on, never the one found or
// the first the page opened on. On the sales screen Enter in the list puts the row's
// number into the search text and the focus on back; the general window's list takes no
// Enter.
TEST_P(SearchListKeysTest, BackOpensTheRowTheArrowsChose) {
  const SearchKeysCase& c = GetParam();
  const auto number = [&c](int i) { return std::string(c.head) + "00000" + std::to_string(i); };
  TDocumentWindow* w = Open(c.item);
  ASSERT_NE(w, nullptr);
  for (int i = 0; i < 4; ++i) NewHeader(w, c.party);
  ASSERT_EQ(w->Editor().ShownNumber(), number(4)) << Messages();
  w->SpeedButton5Click();
  ASSERT_EQ(Focused(), "Edit15");
  Type(w, "Edit15", QString::fromStdString(number(1)));
  Press(Qt::Key_Return);
  auto* grid = Child<QTableView>(w, "DBGrid4");
  if (!c.sales_screen) {
    EXPECT_EQ(Focused(), "Button6");
    Focus(w, "DBGrid4");
  }
  ASSERT_EQ(Focused(), "DBGrid4");
  ASSERT_EQ(grid->currentIndex().row(), 0);
  Press(Qt::Key_Down);
  Press(Qt::Key_Down);
  ASSERT_EQ(grid->currentIndex().row(), 2);
  Press(Qt::Key_Return);
  if (c.sales_screen) {
    EXPECT_EQ(Text(w, "Edit15"), number(3));
    EXPECT_EQ(Focused(), "Button6");
  } else {
    EXPECT_EQ(Text(w, "Edit15"), number(1)) << "the text stays as found";
    EXPECT_EQ(Focused(), "DBGrid4");
    Focus(w, "Button6");
  }
  Press(Qt::Key_Return);  // back
  EXPECT_EQ(PageShown(w), "TabSheet1");
  EXPECT_EQ(Text(w, "DBEdit2"), number(3)) << Messages();
  EXPECT_EQ(w->Editor().ShownNumber(), number(3));
}

INSTANTIATE_TEST_SUITE_P(
    Windows, SearchListKeysTest,
    ::testing::Values(SearchKeysCase{"sales_screen", "mmoutstock", "C001", "SALE1", true},
                      SearchKeysCase{"general_window", "mmorder", "S001", "TORD5", false}),
    [](const auto& info) { return std::string(info.param.name); });

struct SearchKeyKeptCase {
  const char* name;
  const char* item;
  const char* party;
  int key;                      // the key chosen on the page
  const char* said_on_change;   // the search text's caption as the key changes to it
  const char* said_on_opening;  // ... and as the page opens again on it
  const char* column;           // the key's value, a column of the document's header
};
void PrintTo(const SearchKeyKeptCase& c, std::ostream* os) { *os << c.name; }

class SearchKeyKeptTest : public DocumentKeysTest,
                          public ::testing::WithParamInterface<SearchKeyKeptCase> {};

// The key chosen on the search page stays for the next opening, which builds the list by
// it: Enter on the beginning of the document's name (or date) finds the whole value, where
// the number's key would find nothing and leave the text as typed.
TEST_P(SearchKeyKeptTest, TheNextOpeningSearchesByTheKeyChosen) {
  const SearchKeyKeptCase& c = GetParam();
  TDocumentWindow* w = Open(c.item);
  ASSERT_NE(w, nullptr);
  NewHeader(w, c.party);
  const std::vector<Row> stored =
      Rows("SELECT " + std::string(c.column) + " AS V FROM " + HeaderTableOf(w->Mode()));
  ASSERT_EQ(stored.size(), 1u) << Messages();
  const QString value = QString::fromStdString(stored[0].at("V")).trimmed();
  w->SpeedButton5Click();
  EXPECT_EQ(Text(w, "Label13"), "ค้นหาเลขใบสำคัญ");
  auto* keys = Child(w, "RadioGroup3");
  Choose(keys, c.key);
  EXPECT_EQ(Text(w, "Label13"), c.said_on_change);
  Press(Qt::Key_Return, Child(w, "Button6"));
  ASSERT_EQ(PageShown(w), "TabSheet1");

  w->SpeedButton5Click();
  EXPECT_TRUE(Child<QRadioButton>(keys, ("item" + std::to_string(c.key)).c_str())->isChecked());
  EXPECT_EQ(Text(w, "Label13"), c.said_on_opening);
  ASSERT_EQ(Focused(), "Edit15");
  Type(w, "Edit15", value.left(3));
  Press(Qt::Key_Return);
  EXPECT_EQ(Text(w, "Edit15"), value.toStdString());
}

INSTANTIATE_TEST_SUITE_P(
    Windows, SearchKeyKeptTest,
    ::testing::Values(SearchKeyKeptCase{"sales_by_date", "mmoutstock", "C001", 1, "ค้นหาวันที่ขาย",
                                        "ค้นหาวันที่ใบสำคัญ", "INV_DATE"},
                      SearchKeyKeptCase{"sales_by_name", "mmoutstock", "C001", 2, "ค้นหาชื่อลูกค้า",
                                        "ค้นหาชื่อลูกค้า", "CUST_NAME"},
                      SearchKeyKeptCase{"general_by_date", "mminstock", "S001", 1, "ค้นหาวันที่ใบสำคัญ",
                                        "ค้นหาวันที่ใบสำคัญ", "INV_DATE"},
                      SearchKeyKeptCase{"general_by_name", "mminstock", "S001", 2, "ค้นหาชื่อลูกค้า",
                                        "ค้นหาชื่อลูกค้า", "CUST_NAME"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the party finder ----

enum class FoundBy { Code, Name, CodeField };

struct FindPartyCase {
  const char* name;
  const char* item;
  bool vat;
  const char* party;
  FoundBy by;
  double discount;  // the document's party discount, stored with its header
};
void PrintTo(const FindPartyCase& c, std::ostream* os) { *os << c.name; }

class FindPartyKeysTest : public DocumentKeysTest,
                          public ::testing::WithParamInterface<FindPartyCase> {};

// The party chosen on the find page by the arrows and Enter in its list, Enter then on
// "ใช้ข้อมูลนี้": the document takes that party and its register discount (5) in every mode
// but the VAT sale and the VAT purchase, by code as by name. The party code field keeps
// its own rule: no discount in a VAT mode.
TEST_P(FindPartyKeysTest, EnterInTheListTakesThePartyItStandsOn) {
  const FindPartyCase& c = GetParam();
  if (c.vat) Exec("UPDATE prismsys SET HAVE_VAT = '1'");
  TDocumentWindow* w = Open(c.item);
  ASSERT_NE(w, nullptr);
  ui->AnswerInput(QString("000001"));
  w->SpeedButton1Click();
  Focus(w, "Edit2");
  if (c.by == FoundBy::CodeField) {
    Type(w, "Edit2", U(c.party));
    Press(Qt::Key_Return);
  } else {
    Press(Qt::Key_Return);  // an empty code: the find page, by name
    ASSERT_EQ(PageShown(w), "fine_cust_mobile");
    if (c.by == FoundBy::Code) Choose(Child(w, "RadioGroup2"), 0);
    auto* grid = Child<QTableView>(w, "DBGrid1");
    int row = -1;
    for (int r = 0; r < grid->model()->rowCount(); ++r)
      if (grid->model()->index(r, 0).data().toString() == U(c.party)) row = r;
    ASSERT_GE(row, 0);
    // The other party is found first by its text; the arrows then go to this one.
    const int other = row == 0 ? 1 : 0;
    Type(w, "Edit26", grid->model()->index(other, c.by == FoundBy::Code ? 0 : 1).data().toString());
    Press(Qt::Key_Return);
    ASSERT_EQ(Focused(), "Button7");
    Focus(w, "DBGrid1");
    ArrowTo(grid, row);
    ASSERT_EQ(grid->currentIndex().row(), row);
    Press(Qt::Key_Return);
    EXPECT_EQ(Focused(), "Button7");
    EXPECT_EQ(
        Text(w, "Edit26"),
        grid->model()->index(row, c.by == FoundBy::Code ? 0 : 1).data().toString().toStdString());
    Press(Qt::Key_Return);  // use this
  }
  ASSERT_EQ(PageShown(w), "TabSheet1");
  EXPECT_EQ(Text(w, "Edit2"), c.party);
  Type(w, "ComboBox3", U("สมศรี"));
  w->Button88Click();
  const std::vector<Row> stored =
      Rows("SELECT CUST_NO, CUST_DISC FROM " + HeaderTableOf(w->Mode()));
  ASSERT_EQ(stored.size(), 1u) << Messages();
  EXPECT_EQ(stored[0].at("CUST_NO"), c.party);
  EXPECT_EQ(std::stod(stored[0].at("CUST_DISC")), c.discount);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, FindPartyKeysTest,
    ::testing::Values(
        FindPartyCase{"cash_sale_by_name", "mmoutstock", false, "C001", FoundBy::Name, 5},
        FindPartyCase{"vat_sale_by_code", "mmoutstock", true, "C001", FoundBy::Code, 0},
        FindPartyCase{"vat_purchase_by_name", "mminstock", true, "S001", FoundBy::Name, 0},
        FindPartyCase{"vat_order_by_code", "mmorder", true, "S001", FoundBy::Code, 5},
        FindPartyCase{"vat_order_by_name", "mmorder", true, "S001", FoundBy::Name, 5},
        FindPartyCase{"vat_quotation_by_code", "mmquotation", true, "C001", FoundBy::Code, 5},
        FindPartyCase{"vat_order_code_field", "mmorder", true, "S001", FoundBy::CodeField, 0},
        FindPartyCase{"cash_order_code_field", "mmorder", false, "S001", FoundBy::CodeField, 5}),
    [](const auto& info) { return std::string(info.param.name); });

// Two customers of one name, each with its own address and credit term. The row chosen in
// the find page's list (a click, or the arrows, then Enter, Enter or a click on use-this)
// is the customer the sale takes, by its code; a name or code typed over the choice is
// looked up as typed, a name taking the first customer of it.
TEST_F(DocumentKeysTest, TheFindPagesRowChosenIsThePartyTaken) {
  AddTwinCustomers();
  enum class Choice {
    Click,
    ArrowsAndEnter,
    ArrowsAndUseThis,
    TypedName,
    TypedOverAClick,
    CodeTypedOverAClick
  };
  const struct {
    const char* name;
    Choice choice;
    const char *party, *address, *term;
  } cases[] = {
      {"click", Choice::Click, "C041", "ถนนใหม่", "30 ว."},
      {"arrows_and_enter", Choice::ArrowsAndEnter, "C041", "ถนนใหม่", "30 ว."},
      {"arrows_and_use_this", Choice::ArrowsAndUseThis, "C041", "ถนนใหม่", "30 ว."},
      {"name_typed", Choice::TypedName, "C007", "ตลาดเก่า", "สด"},
      {"name_typed_over_a_click", Choice::TypedOverAClick, "C002", "", "สด"},
      {"code_typed_over_a_click", Choice::CodeTypedOverAClick, "C041", "ถนนใหม่", "30 ว."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TDocumentWindow* w = BeginSaleOnTheFindPage();
    ASSERT_NE(w, nullptr);
    auto* grid = Child<QTableView>(w, "DBGrid1");
    const int c007 = RowOfCode(grid, "C007"), c041 = RowOfCode(grid, "C041");
    ASSERT_GE(c007, 0);
    ASSERT_GE(c041, 0);
    const auto click_row = [grid](int row) { ClickRow(grid, row); };
    const auto click_use_this = [w] { ClickButton(w, "Button7"); };
    switch (c.choice) {
      case Choice::Click:
        click_row(c041);
        EXPECT_EQ(Text(w, "Edit26"), "ร้านลูกค้า 7");
        Press(Qt::Key_Return);
        ASSERT_EQ(Focused(), "Button7");
        Press(Qt::Key_Return);
        break;
      case Choice::ArrowsAndEnter:
      case Choice::ArrowsAndUseThis:
        // The name found by Enter in the find text, then the arrows over both.
        Type(w, "Edit26", U("ร้านลูกค้า"));
        Press(Qt::Key_Return);
        ASSERT_EQ(Focused(), "Button7");
        Focus(w, "DBGrid1");
        ArrowTo(grid, c007 == 0 ? 1 : 0);
        ArrowTo(grid, c041);
        ASSERT_EQ(grid->currentIndex().row(), c041);
        EXPECT_EQ(Text(w, "Edit26"), "ร้านลูกค้า 7");
        if (c.choice == Choice::ArrowsAndEnter) {
          Press(Qt::Key_Return);
          ASSERT_EQ(Focused(), "Button7");
          Press(Qt::Key_Return);
        } else {
          click_use_this();
        }
        break;
      case Choice::TypedName:
        Type(w, "Edit26", U("ร้านลูกค้า 7"));
        click_use_this();
        break;
      case Choice::TypedOverAClick:
        click_row(c041);
        Type(w, "Edit26", U("บริษัท ดีมาก"));
        click_use_this();
        break;
      case Choice::CodeTypedOverAClick:
        Choose(Child(w, "RadioGroup2"), 0);
        click_row(c007);
        EXPECT_EQ(Text(w, "Edit26"), "C007");
        Type(w, "Edit26", U("C041"));
        click_use_this();
        break;
    }
    ASSERT_EQ(PageShown(w), "TabSheet1") << Messages();
    EXPECT_EQ(Text(w, "Edit2"), c.party);
    EXPECT_EQ(Text(w, "Edit4"), c.address);
    EXPECT_EQ(Text(w, "ComboBox1"), c.term);
    const std::vector<Row> stored = SaveSale(w, "CUST_NO, CUST_CRE");
    ASSERT_EQ(stored.size(), 1u) << Messages();
    EXPECT_EQ(stored[0].at("CUST_NO"), c.party);
    EXPECT_EQ(stored[0].at("CUST_CRE"), c.term);
    CloseWindows();
  }
}

// The twins again: C041 clicked on the find page, and then "ร้านลูกค้า 7" typed in the find
// text. The choice holds while the text reads as the click left it, also once a letter typed
// is taken back; the page opened again, or its key changed (to the code and back), forgets
// it, and the name typed takes the first customer of it.
TEST_F(DocumentKeysTest, TheFindPageForgetsItsChoiceWhenOpenedAgainOrItsKeyChanged) {
  AddTwinCustomers();
  enum class Then { LetterTakenBack, PageOpenedAgain, KeyChangedAndBack };
  const struct {
    const char* name;
    Then then;
    const char* party;
  } cases[] = {
      {"a_letter_typed_and_taken_back", Then::LetterTakenBack, "C041"},
      {"the_page_opened_again", Then::PageOpenedAgain, "C007"},
      {"the_key_changed_and_back", Then::KeyChangedAndBack, "C007"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TDocumentWindow* w = BeginSaleOnTheFindPage();
    ASSERT_NE(w, nullptr);
    auto* grid = Child<QTableView>(w, "DBGrid1");
    const int c041 = RowOfCode(grid, "C041");
    ASSERT_GE(c041, 0);
    ClickRow(grid, c041);
    ASSERT_EQ(Text(w, "Edit26"), "ร้านลูกค้า 7");
    switch (c.then) {
      case Then::LetterTakenBack:
        Type(w, "Edit26", U("ร้านลูกค้า 74"));
        break;
      case Then::PageOpenedAgain:
        ClickButton(w, "Button3");  // cancel: back to the code, still empty
        ASSERT_EQ(PageShown(w), "TabSheet1");
        ASSERT_EQ(Focused(), "Edit2");
        Press(Qt::Key_Return);
        ASSERT_EQ(PageShown(w), "fine_cust_mobile");
        break;
      case Then::KeyChangedAndBack:
        Choose(Child(w, "RadioGroup2"), 0);
        Choose(Child(w, "RadioGroup2"), 1);
        break;
    }
    Type(w, "Edit26", U("ร้านลูกค้า 7"));
    ClickButton(w, "Button7");
    ASSERT_EQ(PageShown(w), "TabSheet1") << Messages();
    EXPECT_EQ(Text(w, "Edit2"), c.party);
    const std::vector<Row> stored = SaveSale(w, "CUST_NO");
    ASSERT_EQ(stored.size(), 1u) << Messages();
    EXPECT_EQ(stored[0].at("CUST_NO"), c.party);
    CloseWindows();
  }
}

// Use-this finds no customer: the row chosen was deleted at another till since the list was
// read (the customer is not looked up again by its name, which its twin still has), or the
// name or code typed is nobody's. It says so, and the sale's party code is empty again.
TEST_F(DocumentKeysTest, UseThisSaysWhenItFindsNoCustomer) {
  enum class Choice { ClickedThenDeleted, NameTyped, CodeTyped };
  const struct {
    const char* name;
    Choice choice;
  } cases[] = {
      {"the_row_chosen_deleted_since", Choice::ClickedThenDeleted},
      {"a_name_nobody_has", Choice::NameTyped},
      {"a_code_nobody_has", Choice::CodeTyped},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Exec("DELETE FROM customer WHERE CUST_NO = 'C007' OR CUST_NO = 'C041'");
    AddTwinCustomers();
    TDocumentWindow* w = BeginSaleOnTheFindPage();
    ASSERT_NE(w, nullptr);
    auto* grid = Child<QTableView>(w, "DBGrid1");
    switch (c.choice) {
      case Choice::ClickedThenDeleted:
        ClickRow(grid, RowOfCode(grid, "C041"));
        ASSERT_EQ(Text(w, "Edit26"), "ร้านลูกค้า 7");
        Exec("DELETE FROM customer WHERE CUST_NO = 'C041'");
        break;
      case Choice::NameTyped:
        Type(w, "Edit26", U("ร้านไม่มีชื่อนี้"));
        break;
      case Choice::CodeTyped:
        Choose(Child(w, "RadioGroup2"), 0);
        Type(w, "Edit26", U("C999"));
        break;
    }
    ui->Clear();
    ClickButton(w, "Button7");
    EXPECT_EQ(Messages(), "ไม่พบ รหัสลูกค้านี้..");
    EXPECT_EQ(PageShown(w), "TabSheet1");
    EXPECT_EQ(Text(w, "Edit2"), "");
    EXPECT_EQ(Focused(), "Edit2");
    EXPECT_EQ(Text(w, "Edit4"), "") << "no customer's address";
    CloseWindows();
  }
}

// ---- Enter through the window's fields ----

// Enter in the lines grid steps the selected column through the six a line is typed into
// and back to the first, on the same line; in the amount column it does nothing.
TEST_F(DocumentKeysTest, EnterStepsTheLinesGridsColumn) {
  TDocumentWindow* w = Open("mmoutstock");
  ASSERT_NE(w, nullptr);
  NewHeader(w, "C001");
  w->BitBtn1Click();
  Type(w, "MaskEdit1", "P001");
  w->MaskEdit1KeyPress();
  w->Button2Click();
  w->Button1Click();
  auto* grid = Child<QTableView>(w, "DBGrid2");
  ASSERT_EQ(grid->model()->rowCount(), 1) << Messages();
  Focus(w, "DBGrid2");
  ASSERT_EQ(grid->currentIndex().column(), 0);
  std::vector<int> columns;
  for (int i = 0; i < 6; ++i) {
    Press(Qt::Key_Return);
    columns.push_back(grid->currentIndex().column());
  }
  EXPECT_EQ(columns, (std::vector<int>{1, 2, 3, 4, 5, 0}));
  EXPECT_EQ(grid->currentIndex().row(), 0);
  EXPECT_EQ(Focused(), "DBGrid2");
  grid->setCurrentIndex(grid->model()->index(0, 6));
  Press(Qt::Key_Return);
  EXPECT_EQ(grid->currentIndex().column(), 6);
}

// A price typed into a sale's line keeps its digits when the window comes back or changes
// state, however it was: 1 typed, another window, back (or maximised, restored, Ctrl+Tab
// between maximised windows), 2 typed: the line stores 12 (it stored 2, the focus Qt gave
// back had selected the 1; restored from maximised, the 2 went into the discount).
TEST_F(DocumentKeysTest, ALinesPriceKeepsItsDigitsWhenTheWindowComesBack) {
  for (const auto& c : vel_testing::kComeBackWays) {
    SCOPED_TRACE(c.name);
    TDocumentWindow* w = Open("mmoutstock");
    ASSERT_NE(w, nullptr);
    NewHeader(w, "C001");
    w->BitBtn1Click();
    QApplication::processEvents();
    ASSERT_EQ(Focused(), "MaskEdit1") << Messages();
    Type(w, "MaskEdit1", "P001");
    Press(Qt::Key_Return);
    Child(w, "Edit5")->setFocus(Qt::MouseFocusReason);
    Child<QLineEdit>(w, "Edit5")->selectAll();
    vel_testing::TypeInFocus("1");
    Press(Qt::Key_Return);
    ASSERT_EQ(Focused(), "Edit10") << Messages();
    vel_testing::TypeInFocus("1");
    ASSERT_EQ(Text(w, "Edit10"), "1");
    int others = 0;
    vel_testing::LeaveAndComeBack(
        *main, w, c.way,
        [this, &others]() -> QWidget* {
          // The purchase window, then a plain one (a second purchase would bring the first
          // back).
          if (others++ == 0) {
            main->OpenItem("mminstock");
            return main->Children().back();
          }
          auto* other = new QLineEdit;
          main->OpenChild(other);
          return other;
        },
        // The sale's own menu entry brings the open sale window back, restored.
        [this] { main->Item("mmoutstock")->trigger(); });
    ASSERT_EQ(Focused(), "Edit10");
    vel_testing::TypeInFocus("2");
    EXPECT_EQ(Text(w, "Edit10"), "12");
    Press(Qt::Key_Return);
    ASSERT_EQ(Focused(), "Edit6");
    Press(Qt::Key_Return);
    ASSERT_EQ(Focused(), "Button2");
    Press(Qt::Key_Return);
    const std::vector<Row> lines =
        Rows("SELECT PRO_QTY, UNIT_PRICE, PRICE FROM invoice1 WHERE INV_NO = :n",
             {{"n", app::shell::SqlValue::Text(w->Editor().ShownNumber())}});
    ASSERT_EQ(lines.size(), 1u) << Messages();
    EXPECT_EQ(std::stod(lines[0].at("PRO_QTY")), 1);
    EXPECT_EQ(std::stod(lines[0].at("UNIT_PRICE")), 12);
    EXPECT_EQ(std::stod(lines[0].at("PRICE")), 12);
    CloseWindows();
  }
}

struct EnterPathCase {
  const char* name;
  const char* item;
  bool delivery_panel;            // the delivery record's panel open on a saved sale, else adding
  std::vector<const char*> path;  // Enter from the first moves to each next
};
void PrintTo(const EnterPathCase& c, std::ostream* os) { *os << c.name; }

class EnterPathTest : public DocumentKeysTest,
                      public ::testing::WithParamInterface<EnterPathCase> {};

TEST_P(EnterPathTest, EnterMovesAlongTheFields) {
  const EnterPathCase& c = GetParam();
  TDocumentWindow* w = Open(c.item);
  ASSERT_NE(w, nullptr);
  if (c.delivery_panel) {
    NewHeader(w, "C001");
    w->Button15Click();
    ASSERT_TRUE(w->Editor().DeliveryPanelOpen()) << Messages();
  } else {
    w->SpeedButton1Click();
  }
  Focus(w, c.path.front());
  std::vector<std::string> seen = {Focused()};
  for (size_t i = 1; i < c.path.size(); ++i) {
    Press(Qt::Key_Return);
    seen.push_back(Focused());
  }
  EXPECT_EQ(seen, std::vector<std::string>(c.path.begin(), c.path.end()));
}

INSTANTIATE_TEST_SUITE_P(
    Windows, EnterPathTest,
    ::testing::Values(
        // The party's details stop at their last field.
        EnterPathCase{
            "sales_party",
            "mmoutstock",
            false,
            {"Edit3", "Edit4", "Edit9", "Edit11", "Edit12", "Edit13", "Edit14", "Edit14"}},
        EnterPathCase{
            "general_party",
            "mminstock",
            false,
            {"Edit3", "Edit4", "Edit9", "Edit11", "Edit12", "Edit13", "Edit14", "Edit14"}},
        EnterPathCase{"delivery_place", "mmoutstock", false, {"Edit22", "Edit23", "Memo1"}},
        EnterPathCase{"delivery_record",
                      "mmoutstock",
                      true,
                      {"Edit16", "MaskEdit2", "Edit25", "Edit24", "Memo3"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A salesperson chosen in the drop-down list moves on to the reference; the arrow keys
// step through the closed list and leave the focus where it is.
TEST_F(DocumentKeysTest, ASalespersonChosenInTheListGoesOnToTheReference) {
  TDocumentWindow* w = Open("mmoutstock");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(Child(w, "Button10")->toolTip().toStdString(),
            "เพิ่มลูกค้าใหม่/แก้ไขข้อมูลลูกค้า/ค้นหาเบอร์โทรศัพท์ ของลูกค้า");
  w->SpeedButton1Click();
  auto* salesperson = Child<QComboBox>(w, "ComboBox3");
  Focus(w, "ComboBox3");
  Press(Qt::Key_Down);
  Press(Qt::Key_Down);
  EXPECT_EQ(salesperson->currentText().toStdString(), "สมชาย");
  EXPECT_EQ(Focused(), "ComboBox3");
  Press(Qt::Key_F4);  // the list drops down
  QAbstractItemView* list = salesperson->view();
  ASSERT_TRUE(list->isVisible());
  Press(Qt::Key_Up, list);
  Press(Qt::Key_Return, list);
  EXPECT_FALSE(list->isVisible());
  EXPECT_EQ(salesperson->currentText().toStdString(), "สมศรี");
  EXPECT_EQ(Focused(), "DBEdit3");
}

// Two salespeople of one name: the one chosen in the drop-down list is the one the sale
// stores, by its number, and still after the sale is edited and saved again; a name typed
// takes the first salesperson of it.
TEST_F(DocumentKeysTest, TheSalespersonChosenInTheListIsTheOneStored) {
  Exec("INSERT INTO sale (SALE_NO, SALE_NAME) VALUES ('E03', 'สมศรี')");
  const struct {
    const char* name;
    bool from_the_list;
    const char* stored;
  } cases[] = {{"chosen_in_the_list", true, "E03"}, {"typed", false, "E01"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TDocumentWindow* w = BeginSale();
    ASSERT_NE(w, nullptr);
    Type(w, "Edit2", U("C002"));
    w->Edit2KeyPress();
    auto* salesperson = Child<QComboBox>(w, "ComboBox3");
    ASSERT_EQ(salesperson->count(), 3);
    ASSERT_EQ(salesperson->itemText(2).toStdString(), "สมศรี");
    if (c.from_the_list) {
      Focus(w, "ComboBox3");
      Press(Qt::Key_F4);  // the list drops down
      QAbstractItemView* list = salesperson->view();
      ASSERT_TRUE(list->isVisible());
      for (int i = 0; i < 4 && list->currentIndex().row() != 2; ++i) Press(Qt::Key_Down, list);
      ASSERT_EQ(list->currentIndex().row(), 2);
      Press(Qt::Key_Return, list);
      ASSERT_EQ(Focused(), "DBEdit3");
    } else {
      Type(w, "ComboBox3", U("สมศรี"));
    }
    const auto stored = [&] {
      const std::vector<Row> rows = StoredSale(w, "SALE_NO, SALE_NAME");
      return rows.size() == 1 ? rows[0].at("SALE_NO") + " " + rows[0].at("SALE_NAME")
                              : std::string("no sale");
    };
    const std::string want = std::string(c.stored) + " สมศรี";
    w->Button88Click();
    EXPECT_EQ(stored(), want) << Messages();
    w->SpeedButton4Click();  // edit
    w->Button88Click();
    EXPECT_EQ(stored(), want) << Messages();
    CloseWindows();
  }
}

// ---- the tool bar around the delivery panel and the requirements page ----

// The tool bar hides while the delivery record is entered and shows again when it is saved
// or cancelled; the requirements page shows it once its text is saved, and an edit begun
// from there goes to the header's fields.
TEST_F(DocumentKeysTest, TheToolbarFollowsTheDeliveryPanelAndTheRequirementsSave) {
  TDocumentWindow* w = Open("mmoutstock");
  ASSERT_NE(w, nullptr);
  NewHeader(w, "C001");
  const std::string number = w->Editor().ShownNumber();
  QWidget* toolbar = Child(w, "Panel2");
  ASSERT_TRUE(toolbar->isVisible());
  for (const char* leave : {"Button14", "Button8"}) {
    SCOPED_TRACE(leave);
    Press(Qt::Key_Return, Child(w, "Button15"));
    ASSERT_TRUE(w->Editor().DeliveryPanelOpen());
    EXPECT_FALSE(toolbar->isVisible());
    Type(w, "Edit25", "TRK-1");
    Press(Qt::Key_Return, Child(w, leave));
    EXPECT_FALSE(w->Editor().DeliveryPanelOpen()) << Messages();
    EXPECT_TRUE(toolbar->isVisible());
  }
  EXPECT_EQ(Rows("SELECT SEND_REF FROM send WHERE INV_NO = '" + number + "'")[0].at("SEND_REF"),
            "TRK-1");

  Press(Qt::Key_Return, Child(w, "Button11"));
  ASSERT_EQ(PageShown(w), "faverite") << Messages();
  EXPECT_FALSE(toolbar->isVisible());
  Type(w, "Memo4", U("ส่งก่อนเที่ยง"));
  Press(Qt::Key_Return, Child(w, "Button18"));
  EXPECT_EQ(Rows("SELECT REQ FROM invoice WHERE INV_NO = '" + number + "'")[0].at("REQ"),
            "ส่งก่อนเที่ยง");
  EXPECT_EQ(PageShown(w), "faverite");
  EXPECT_TRUE(toolbar->isVisible());
  EXPECT_TRUE(Child<QPlainTextEdit>(w, "Memo4")->isReadOnly());
  Press(Qt::Key_Return, Child(w, "SpeedButton4"));  // edit
  EXPECT_EQ(PageShown(w), "TabSheet1");
  EXPECT_EQ(Focused(), "ComboBox3");
}

}  // namespace
}  // namespace app::documents::keys
