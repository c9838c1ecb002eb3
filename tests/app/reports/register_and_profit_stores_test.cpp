// The customer register, the salesperson commission list, the product register and
// reorder report, income and expense with their chart and the delivery status list, each
// over its store: the memory stores answer what the SQL stores answer over the fixture
// shop, and the windows' own behaviour runs over the memory stores without a file.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/reports/customer_register.h"
#include "app/reports/customer_register_store.h"
#include "app/reports/commission_list.h"
#include "app/reports/commission_store.h"
#include "app/reports/income_store.h"
#include "app/reports/product_stock.h"
#include "app/reports/product_stock_store.h"
#include "app/reports/profit.h"
#include "app/reports/delivery_status.h"
#include "app/reports/delivery_status_store.h"
#include "app/reports/report_dates.h"
#include "app/reports/report_frame.h"
#include "app/shell/sql_connection.h"
#include "toolkit/chart/bar_chart.h"
#include "toolkit/forms/radio_group.h"
#include "toolkit/forms/scripted_dialogs.h"
#include "toolkit/report/page_model.h"
#include "tests/app/reports/fixture_shop.h"
#include "tests/app/reports/fixture_shop_suite.h"
#include "tests/app/reports/row_texts.h"

namespace app::reports {
namespace {

namespace pd = platform::dataset;
using testing::Documents;
using testing::FixtureCustomer;
using testing::FixtureDocument;
using testing::FixtureLine;
using testing::RowTexts;

// One column of the rows of an open dataset.
std::vector<std::string> Column(pd::TDataSet& rows, const std::string& field) {
  // RowTexts ends the text of each field with one separator character. With a single field per
  // row, cutting the last character leaves the bare value; a null value comes out as the text
  // "<null>".
  std::vector<std::string> out;
  for (const std::string& line : RowTexts(rows, {field})) out.push_back(line.substr(0, line.size() - 1));
  return out;
}

// The texts of the named items of a built report, in page order.
QStringList ItemTexts(const toolkit::report::PageModel& model, const QString& name) {
  // An item of a repeated band occurs once per printed record, so the list shows which records
  // were printed and in which order. An empty list means the item was printed nowhere.
  QStringList texts;
  for (const auto& page : model.pages)
    for (const auto& e : page.elements)
      if (e.name == name) texts << e.text;
  return texts;
}

// Each test here gives the same call to a SQL store and to a memory store filled from the fixture
// data, and takes the SQL rows as the expected answer. Context() comes from the suite and leads
// the SQL stores to the fixture shop.
class StoresOverFixtureShopTest : public testing::FixtureShopSuite {};

// Runs the windows with a fixed today and with scripted dialogs. 15 December 2008 is 15/12/2551 in
// the Buddhist years the documents carry (2008 + 543), so the data of these tests lies around
// December 2551.
class WindowsOverMemoryStoresTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must be set before a test builds its window, because a window may read today while it is
    // being set up: the pickers of the commission list start on the month of this date.
    SetReportToday([] { return QDate(2008, 12, 15); });
  }
  // The hook is not a member of the test object, so without this the fixed date would stay in
  // force for tests run later in the same process.
  void TearDown() override { SetReportToday(nullptr); }
  // Collects the messages the windows show instead of waiting for a user. One list serves the
  // whole test, so the counts of messages run on when a test opens a second window.
  toolkit::forms::ScopedScriptedUi ui_;
};

// ---- The customer register.

std::unique_ptr<MemoryCustomerRegisterStore> CustomerStoreOf(
    const std::vector<FixtureCustomer>& customers) {
  // The record is filled by position, so these thirteen values must stay in the order of the
  // record's members. There is no third address line: add4 follows add2.
  auto store = std::make_unique<MemoryCustomerRegisterStore>();
  for (const FixtureCustomer& c : customers)
    store->customers.push_back({c.cust_no, c.cust_name, c.add1, c.add2, c.add4, c.add5, c.zip,
                                c.group, c.send_name, c.send_add1, c.send_add2, c.send_add4,
                                c.send_zip});
  return store;
}

// Compares the lists of the five choices first and the selections after that, as texts and in row
// order, so a difference in sorting fails as well as a difference in content.
TEST_F(StoresOverFixtureShopTest, MemoryCustomerStoreAnswersWhatTheSqlStoreAnswers) {
  SqlCustomerRegisterStore sql(Context());
  auto memory = CustomerStoreOf(testing::Customers());
  // Indexed by the choice, so the order of the entries matters. Choices 0 and 1 both list code and
  // name; the others list a single column.
  const std::vector<std::vector<std::string>> list_fields = {
      {"Cust_No", "Cust_Name"}, {"Cust_No", "Cust_Name"}, {"Cust_Add4"}, {"Cust_Add5"}, {"Cust_Group"}};
  for (int choice = 0; choice <= 4; ++choice) {
    SCOPED_TRACE("list of choice " + std::to_string(choice));
    sql.OpenList(choice);
    memory->OpenList(choice);
    const auto expected = RowTexts(sql.Rows(), list_fields[choice]);
    // Two empty lists would be equal too, so the SQL side must have rows for the next comparison
    // to mean anything.
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(RowTexts(memory->Rows(), list_fields[choice]), expected);
    // RowTexts reads just the fields it is given. The count catches a column that one store has
    // and the other lacks.
    EXPECT_EQ(memory->Rows().FieldCount(), sql.Rows().FieldCount());
  }
  const std::vector<std::string> fields = {
      "CUST_NO",   "CUST_NAME", "CUST_ADD1", "CUST_ADD2", "CUST_ADD4", "CUST_ADD5", "CUST_ZIP",
      "CUST_GROUP", "SEND_NAME", "SEND_ADD1", "SEND_ADD2", "SEND_ADD4", "SEND_ZIP"};
  // Choices 0, 3 and 4 get pairs of bounds, including reversed, equal and empty ones. Choices 1
  // and 2 are matched by the text in edit2, and the "x" in edit1 checks that both stores treat a
  // filled edit1 alike there.
  const struct {
    int choice;
    const char *edit1, *edit2;
  } selections[] = {
      {0, "C0001", "V0001"}, {0, "V0001", "C0001"},  // the smaller text is the lower bound
      {0, "C0001", "C0001"}, {0, "", ""},            {0, "D", "Z"},  {0, "", "Z"},
      {1, "", "ร้าน"},        {1, "", ""},              {1, "", "ผู้ขาย_ง"},  // "_" any one character
      {2, "", "เชียง"},       {2, "", "กรุงเทพฯ"},     {2, "x", "%"},
      {3, "A", "B"},         {3, "", "Z"},             {4, "1", "2"},
      {4, "3", "3"},         {4, "9", "0"},
  };
  int nonempty = 0;
  for (const auto& s : selections) {
    SCOPED_TRACE(std::to_string(s.choice) + " [" + s.edit1 + "] [" + s.edit2 + "]");
    sql.OpenSelection(s.choice, s.edit1, s.edit2);
    memory->OpenSelection(s.choice, s.edit1, s.edit2);
    const auto expected = RowTexts(sql.Selection(), fields);
    EXPECT_EQ(RowTexts(memory->Selection(), fields), expected);
    // Adds 1 when the SQL store found rows and 0 when it did not. The total is checked after the
    // loop, where at least 10 of the 17 selections must have had rows.
    nonempty += !expected.empty();
  }
  EXPECT_GE(nonempty, 10);  // the comparison saw rows, not only empty selections
  sql.Close();
}

// A register whose values sort differently by each choice.
std::unique_ptr<MemoryCustomerRegisterStore> CustomerShop() {
  // The records are out of code order, so a list in order proves sorting. C3 has spaces around
  // some values to show what the report trims, and it alone has a delivery address. C2 has an
  // empty add5 and C4 an empty add4, which gives the lists a null entry.
  auto store = std::make_unique<MemoryCustomerRegisterStore>();
  store->customers = {
      {"C3", "Cat", "1 Road", " Soi 2 ", " Krabi ", "B", " 81000", "2", "Kim", "9 Lane", "Ward",
       "Trang", "92000"},
      {"C1", "Ann", "5 Street", "", "Bangkok", "A", "10110", "1", "", "", "", "", ""},
      {"C2", "Bob", "7 Way", "", "Bangna", "", "10260", "1", "", "", "", "", ""},
      {"C4", "Abe", "", "", "", "C", "", "3", "", "", "", "", ""},
  };
  return store;
}

// Walks one window through the choices and checks for each the list, the state of the edits and
// the selection that the two texts give.
TEST_F(WindowsOverMemoryStoresTest, CustomerRegisterListsEachChoiceAndSelects) {
  TCustLBL w(CustomerShop());
  w.show();
  // The window opens on the codes.
  EXPECT_EQ(Column(w.Query1(), "Cust_No"), (std::vector<std::string>{"C1", "C2", "C3", "C4"}));
  // The null entry sorts before the others, and " Krabi " before "Bangkok" because of its leading
  // space. In the case B to A of choice 3, the bounds are swapped to A..B, which takes C1 and C3
  // and leaves out C2 with its empty value. Each case after the first has another choice than the
  // case before it, so its SetItemIndex is a real change.
  const struct {
    int choice;
    std::vector<std::string> list;  // the list's first column
    const char* edit1;
    const char* edit2;
    std::vector<std::string> selected;  // CUST_NO of the selection
  } cases[] = {
      {0, {"C1", "C2", "C3", "C4"}, "C3", "C2", {"C2", "C3"}},
      {1, {"C4", "C1", "C2", "C3"}, "", "A", {"C4", "C1"}},  // by name: Abe, Ann
      {2, {"<null>", " Krabi ", "Bangkok", "Bangna"}, "", "Bang", {"C1", "C2"}},
      {3, {"<null>", "A", "B", "C"}, "B", "A", {"C1", "C3"}},
      {4, {"1", "2", "3"}, "2", "3", {"C3", "C4"}},
      {3, {"<null>", "A", "B", "C"}, "", "C", {}},  // an empty end is no range
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.choice);
    w.RadioGroup1()->SetItemIndex(c.choice);
    // The selection of the case before was still shown, so this checks that a new choice goes back
    // to the list.
    EXPECT_FALSE(w.ShowsSelection());
    EXPECT_TRUE(w.Edit2()->text().isEmpty());  // a choice clears both edits
    // Choices 1 and 2 search by one text, taken from Edit2, so the edit for the start of a range
    // is disabled for them.
    EXPECT_EQ(w.Edit1()->isEnabled(), c.choice != 1 && c.choice != 2);
    // The first column is another field for each choice, so its name is taken from the open
    // dataset. The loop below then removes the separator RowTexts leaves at the end.
    std::vector<std::string> first = RowTexts(w.Query1(), {w.Query1().Fields(0).FieldName()});
    for (std::string& s : first) s.pop_back();
    EXPECT_EQ(first, c.list);
    w.Edit1()->setText(c.edit1);
    w.Edit2()->setText(c.edit2);
    w.Button3Click();
    EXPECT_TRUE(w.ShowsSelection());
    EXPECT_EQ(Column(w.Query2(), "CUST_NO"), c.selected);
  }
  EXPECT_TRUE(ui_->Messages().isEmpty());
}

// Follows the way of choosing with the list instead of typing: Button1 copies the current row into
// the start edit, Button2 copies it into the end edit and runs the selection at once.
TEST_F(WindowsOverMemoryStoresTest, CustomerRegisterTakesValuesFromTheList) {
  TCustLBL w(CustomerShop());
  w.show();
  w.Query1().First();
  w.Query1().Next();  // C2
  w.Button1Click();
  EXPECT_EQ(w.Edit1()->text(), "C2");
  w.Query1().Last();  // C4
  w.Button2Click();  // takes the end value and selects
  EXPECT_EQ(w.Edit2()->text(), "C4");
  EXPECT_TRUE(w.ShowsSelection());
  EXPECT_EQ(Column(w.Query2(), "CUST_NO"), (std::vector<std::string>{"C2", "C3", "C4"}));
  w.DBGrid1CellClick(0);  // a code choice: a click takes nothing
  EXPECT_EQ(w.Edit2()->text(), "C4");
  w.Button4Click();
  w.RadioGroup1()->SetItemIndex(1);  // names: a click in the list takes the name
  // The argument is the row counted from zero. By name the list is Abe, Ann, Bob, Cat, so row 2 is
  // Bob.
  w.DBGrid1CellClick(2);
  EXPECT_EQ(w.Edit2()->text(), "Bob");
  // Runs the selection just as the button does, here with the name the click has put in the edit.
  w.Edit2KeyPress();
  EXPECT_EQ(Column(w.Query2(), "CUST_NO"), (std::vector<std::string>{"C2"}));
}

// BuildReport makes the selection from the edits itself: Button3Click is never called here. The
// bounds C3 and C1 are given reversed, and the report still prints C1 to C3.
TEST_F(WindowsOverMemoryStoresTest, CustomerRegisterPrintsOwnOrDeliveryAddresses) {
  TCustLBL w(CustomerShop());
  w.show();
  w.Edit1()->setText("C3");
  w.Edit2()->setText("C1");
  // The register report prints the own address until a label button chooses.
  toolkit::report::PageModel model = w.BuildReport(2);
  EXPECT_EQ(ItemTexts(model, "QRLabel3"), (QStringList{"Ann", "Bob", "Cat"}));
  // The two address lines are trimmed and joined with nothing between them, so "1 Road" and " Soi
  // 2 " become "1 RoadSoi 2".
  EXPECT_EQ(ItemTexts(model, "QRLabel4"), (QStringList{"5 Street", "7 Way", "1 RoadSoi 2"}));
  // Here the parts are trimmed as well but joined by two spaces: " Krabi " and " 81000" give
  // "Krabi  81000".
  EXPECT_EQ(ItemTexts(model, "QRLabel5"), (QStringList{"Bangkok  10110", "Bangna  10260", "Krabi  81000"}));
  w.Button9Click();  // receiver labels
  // Closes whatever other window is visible after the press, so that the register is the one left
  // open for the rest of the test. The list of widgets is a copy, so closing a window does not
  // disturb the loop.
  for (QWidget* top : QApplication::topLevelWidgets())
    if (top != &w && top->isVisible()) top->close();
  // The press has changed the window's choice of address, and the choice lasts: the labels built
  // below print the delivery address without being told again.
  EXPECT_EQ(w.AddressChoice(), "2");
  w.Edit1()->setText("C3");
  w.Edit2()->setText("C3");
  model = w.BuildReport(1);
  // The item names are counted separately in each report. The name of the customer is QRLabel2 on
  // the labels and QRLabel3 in the register report above.
  EXPECT_EQ(ItemTexts(model, "QRLabel2"), (QStringList{"Kim"}));
  EXPECT_EQ(ItemTexts(model, "QRLabel3"), (QStringList{"9 Lane"}));
  EXPECT_EQ(ItemTexts(model, "QRLabel4"), (QStringList{"Ward"}));
  EXPECT_EQ(ItemTexts(model, "QRLabel5"), (QStringList{"Trang  92000"}));
  // A selection of no one prints no label.
  w.Edit1()->setText("X1");
  // Both bounds sort after C4, so the range is a valid one that holds no customer.
  w.Edit2()->setText("X2");
  EXPECT_TRUE(ItemTexts(w.BuildReport(1), "QRLabel2").isEmpty());
  EXPECT_TRUE(ui_->Messages().isEmpty());
}

TEST_F(WindowsOverMemoryStoresTest, CustomerRegisterShowsAStoreError) {
  auto store = CustomerShop();
  // Taken before the store is moved into the window. Moving the pointer leaves the object where it
  // is, so the reference holds as long as the window owns the store.
  MemoryCustomerRegisterStore& customers = *store;
  TCustLBL w(std::move(store));
  w.show();
  // Set after the window is shown, so opening the first list succeeds and the one message expected
  // below comes from the button.
  customers.fail_with = "the register is locked";
  w.Button3Click();
  ASSERT_EQ(ui_->Messages().size(), 1);
  EXPECT_TRUE(ui_->Messages()[0].contains("the register is locked"));
  // A busy cursor set for the run must be taken back on the failing path too; otherwise it would
  // stay for the whole application.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(w.BuildReport(2).pages.size(), 0u);  // no selection: no report
  customers.fail_with.clear();
  // With the error cleared the same window must work again, which shows that the failed run left
  // no state behind that blocks the next one.
  w.Edit1()->setText("C1");
  w.Edit2()->setText("C4");
  w.Button3Click();
  EXPECT_EQ(Column(w.Query2(), "CUST_NO").size(), 4u);
}

// ---- The salesperson commission list.

// The due dates the comparison gives the sales, in the order they are listed: some in the
// period, some outside it.
const char* const kDueDates[] = {"15/12/2551", "31/01/2552", "01/02/2552", "30/11/2551",
                                 "01/12/2551", "02/03/2552"};

std::unique_ptr<MemoryCommissionStore> CommissionStoreOf(const std::vector<FixtureDocument>& documents) {
  auto store = std::make_unique<MemoryCommissionStore>();
  // Counts sales and not documents, so purchases use up no due date. The test below writes the
  // same dates into the SQL shop with the same counting, and the two must stay in step or the
  // stores would hold different data. The seventh sale starts again at the first date.
  size_t i = 0;
  for (const FixtureDocument& d : documents)
    if (d.sale)
      store->documents.push_back({d.inv_no, d.Date(), kDueDates[i++ % std::size(kDueDates)],
                                  d.cust_name, d.total, d.sale_no.value_or(""),
                                  d.sale_name.value_or("")});
  // The rates are kept apart from the documents. A document whose salesperson has no entry here is
  // still listed.
  for (const testing::FixtureSalesperson& p : testing::Salespersons())
    store->salespersons.push_back({p.sale_no, p.sale_com});
  return store;
}

// Runs both kinds of date over four periods and four salesperson texts, 32 selections in all, and
// compares the names offered as well as the rows.
TEST_F(StoresOverFixtureShopTest, MemoryCommissionStoreAnswersWhatTheSqlStoreAnswers) {
  testing::FixtureShop shop;  // its own: the due dates are set here
  {
    // The connection lives in this inner block, so it is closed again before the SQL store opens
    // the same file.
    app::shell::SqlConnection sql(shop.file());
    size_t i = 0;
    for (const FixtureDocument& d : Documents())
      if (d.sale)
        sql.Exec("UPDATE invoice SET DUE_DATE = :d WHERE INV_NO = :n",
                 {{"d", app::shell::SqlValue::Text(kDueDates[i++ % std::size(kDueDates)])},
                  {"n", app::shell::SqlValue::Text(d.inv_no)}});
  }
  // A copy of the suite's context with the file replaced, so the store reads the shop with the due
  // dates and the shared one stays as it was.
  ReportContext c = Context();
  c.database_file = shop.file();
  SqlCommissionStore sql(c);
  auto memory = CommissionStoreOf(Documents());
  const std::vector<std::string> fields = {"INV_NO",  "INV_DATE",  "DUE_DATE",  "CUST_NAME",
                                           "#TOTAL",  "SALE_NO",   "SALE_NAME", "#SALE_COM"};
  int nonempty = 0;
  for (const bool due : {false, true})
    for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
             {testing::kPeriodStart, testing::kPeriodEnd}, {"01/01/2540", "31/12/2560"},
             {"31/01/2552", "01/02/2552"}, {"01/01/2553", "31/12/2553"}}) {
      // The stores take keys, not the day-first texts. As plain text "01/02/2552" sorts before
      // "31/01/2552", and the period between these two would be empty; both days are among the due
      // dates given above.
      const std::string b = DateKey(from), e = DateKey(to);
      SCOPED_TRACE(std::string(due ? "due " : "delivered ") + from + " .. " + to);
      const std::vector<std::string> names = sql.SalespersonNames(due, b, e);
      EXPECT_EQ(memory->SalespersonNames(due, b, e), names);
      // The empty text stands for no choice of salesperson, and the flag passed with it is then
      // false. The name "nobody" checks that a choice without documents is answered alike.
      for (const std::string& one : std::vector<std::string>{"", "สมชาย", "สมหญิง", "nobody"}) {
        SCOPED_TRACE("one: " + one);
        sql.OpenDocuments(due, !one.empty(), one, b, e);
        memory->OpenDocuments(due, !one.empty(), one, b, e);
        const auto expected = RowTexts(sql.Rows(), fields);
        EXPECT_EQ(RowTexts(memory->Rows(), fields), expected);
        nonempty += !expected.empty();
      }
    }
  EXPECT_GE(nonempty, 10);
  sql.Close();
}

std::unique_ptr<MemoryCommissionStore> CommissionShop() {
  // The documents are out of number order and chosen for the edges: the first and last day of
  // December, the day before it, a document without a salesperson and one whose salesperson has no
  // rate.
  auto store = std::make_unique<MemoryCommissionStore>();
  store->documents = {
      {"SALE1000003", "20/12/2551", "10/01/2552", "Cat", 200, "S1", "Somchai"},
      {"SALE1000001", "01/12/2551", "31/12/2551", "Ann", 100.01, "S2", "Anong"},
      {"SALE1000002", "05/12/2551", "05/02/2552", "Bob", 50, "S1", "Somchai"},
      {"SALE1000004", "31/12/2551", "15/01/2552", "Dan", 10, "", ""},         // no salesperson
      {"SALE1000005", "02/12/2551", "02/01/2552", "Eve", 30, "S9", "Gone"},    // one since removed
      {"SALE1000000", "30/11/2551", "20/12/2551", "Old", 1000, "S1", "Somchai"},  // before December
  };
  store->salespersons = {{"S1", 2.5}, {"S2", 3}};
  return store;
}

// One window goes through the whole course: nothing run yet, the month by delivery date, one
// salesperson, the month by due date and an empty month. A second window then takes a failing
// store.
TEST_F(WindowsOverMemoryStoresTest, CommissionOfTheMonthByDeliveryThenDueDate) {
  TfSaleR w(CommissionShop());
  w.show();  // the pickers start on this month: December 2551
  EXPECT_FALSE(w.Query1().Active());  // runs are held off until the first press
  // The choice needs the names that a run has found. Without them the window shows a message and
  // sets the group back to index 0.
  w.RadioGroup1()->SetItemIndex(1);  // one salesperson before a run found rows: refused
  ASSERT_EQ(ui_->Messages().size(), 1);
  EXPECT_EQ(w.RadioGroup1()->ItemIndex(), 0);
  EXPECT_FALSE(w.HasRows());

  w.SpeedButton3Click();
  EXPECT_EQ(Column(w.Query1(), "INV_NO"),
            (std::vector<std::string>{"SALE1000001", "SALE1000002", "SALE1000003", "SALE1000004",
                                      "SALE1000005"}));
  // The amount times the rate in percent: 100.01 at 3 gives 3.0003, 50 at 2.5 gives 1.25 and 200
  // at 2.5 gives 5. With no salesperson, or with one that has no rate, the commission is zero. A
  // "#" before the field name has the value written as a number with six decimals.
  EXPECT_EQ(Column(w.Query1(), "#value_com"),
            (std::vector<std::string>{"3.000300", "1.250000", "5.000000", "0.000000", "0.000000"}));
  EXPECT_EQ(w.Totals().sales, Fixed4::FromDouble(390.01));
  // 3.0003 + 1.25 + 5 = 9.2503. The total keeps four decimals, and rounding to 9.25 happens just
  // in the label.
  EXPECT_EQ(w.Totals().commission, Fixed4::FromDouble(9.2503));
  EXPECT_EQ(w.Label3()->text(), "390.01");
  EXPECT_EQ(w.Label4()->text(), "9.25");
  // The names come from the documents found and not from the table of rates, so "Gone" is the
  // entry between Anong and Somchai.
  ASSERT_EQ(w.ComboBox1()->count(), 3);  // each name once, in order; the empty one left out
  EXPECT_EQ(w.ComboBox1()->itemText(0), "Anong");
  EXPECT_EQ(w.ComboBox1()->itemText(2), "Somchai");

  w.RadioGroup1()->SetItemIndex(1);
  EXPECT_FALSE(w.ComboBox1()->isHidden());
  w.ComboBox1()->setCurrentIndex(2);
  w.ComboBox1Change();
  // Index 2 is Somchai. His two December deliveries come to 50 + 200 = 250, with 1.25 + 5 = 6.25
  // of commission.
  EXPECT_EQ(Column(w.Query1(), "INV_NO"), (std::vector<std::string>{"SALE1000002", "SALE1000003"}));
  EXPECT_EQ(w.Label3()->text(), "250.00");
  EXPECT_EQ(w.Label4()->text(), "6.25");

  w.RadioGroup2()->SetItemIndex(1);  // by due date: back to everyone
  EXPECT_EQ(w.RadioGroup1()->ItemIndex(), 0);
  EXPECT_TRUE(w.ComboBox1()->isHidden());
  // Changing the kind of date runs the list again without a press. SALE1000000 was delivered in
  // November but is due on 20/12/2551, so it comes in now, and 1000 + 100.01 makes 1,100.01.
  EXPECT_EQ(Column(w.Query1(), "INV_NO"), (std::vector<std::string>{"SALE1000000", "SALE1000001"}));
  EXPECT_EQ(w.Label3()->text(), "1,100.01");

  w.Picker1()->setDate(QDate(2009, 6, 1));  // a month with nothing due
  // Closing the calendar of the start picker moves the end picker to the last day of that month.
  w.Picker1CloseUp();
  EXPECT_EQ(w.Picker2()->date(), QDate(2009, 6, 30));
  // A run that finds nothing must also clear the totals and names of the run before. It shows no
  // message: the count stays at the one refusal from the start.
  w.SpeedButton3Click();
  EXPECT_FALSE(w.HasRows());
  EXPECT_EQ(w.Label3()->text(), "0.00");
  EXPECT_EQ(w.ComboBox1()->count(), 0);
  EXPECT_EQ(ui_->Messages().size(), 1);

  // The error can be set before the window is built because nothing is read until the button is
  // pressed. The message is the second of this test, hence index 1 below.
  auto failing = CommissionShop();
  failing->fail_with = "the invoices are locked";
  TfSaleR f(std::move(failing));
  f.show();
  f.SpeedButton3Click();
  ASSERT_EQ(ui_->Messages().size(), 2);
  EXPECT_TRUE(ui_->Messages()[1].contains("the invoices are locked"));
  // The button must be usable again after a failed run, or the user could not try again.
  EXPECT_TRUE(f.RunButton()->isEnabled());
  EXPECT_EQ(f.Label3()->text(), "0.00");
}

// ---- The product register and the reorder report.

std::unique_ptr<MemoryProductStockStore> ProductStoreOf(const std::vector<testing::FixtureProduct>& products,
                                                        const std::vector<FixtureDocument>& documents) {
  // The three zeros and the empty text at the end fill members that the comparison below does not
  // read.
  auto store = std::make_unique<MemoryProductStockStore>();
  for (const testing::FixtureProduct& p : products)
    store->products.push_back({p.pro_no, p.pro_name, p.unit, p.group, p.total, p.rorder, 0, 0, 0, ""});
  for (const FixtureDocument& d : documents)
    for (const FixtureLine& l : d.lines) {
      // Stock-in counts the purchase lines posted 2, sales the sales lines posted 1.
      if (l.stk_post != (d.sale ? 1 : 2)) continue;
      // The first use of a product number creates its entry with zero sums, and later lines add to
      // it. Lines with another posting mark were skipped above and count nowhere.
      auto& sum = (d.sale ? store->sums.sales : store->sums.stock_in)[l.pro_no];
      sum.qty += l.qty;
      sum.total += l.total;
    }
  return store;
}

// Compares the searches, the full list in both orders and the posted sums that stock on hand is
// worked out from.
TEST_F(StoresOverFixtureShopTest, MemoryProductStoreAnswersWhatTheSqlStoreAnswers) {
  SqlProductStockStore sql(Context());
  auto memory = ProductStoreOf(testing::Products(), Documents());
  const std::vector<std::string> fields = {"PRO_NO", "PRO_NAME", "PRO_UNIT", "PRO_GROUP",
                                           "#PRO_TOTAL", "#PRO_RORDER"};
  // The texts include the pattern characters "%" and "_" in modes 0 and 2, and a lone quote, which
  // has to reach the SQL store as a value and not as part of the statement. Mode 5 takes no notice
  // of its text.
  const struct {
    int mode;
    const char* text;
  } searches[] = {{0, "สมุดบันทึก"}, {0, "สมุด"}, {0, "สมุด%"}, {1, "ลื่น"}, {1, ""},
                  {2, "P001"},      {2, "P_0%"}, {3, "'"},    {3, "00"}, {4, "G1"},
                  {4, "G"},         {5, "ignored"}};
  int nonempty = 0;
  for (const auto& s : searches)
    for (const bool by_number : {false, true}) {
      SCOPED_TRACE(std::to_string(s.mode) + " [" + s.text + "]" + (by_number ? " by number" : ""));
      sql.OpenSearch(s.mode, by_number, s.text);
      memory->OpenSearch(s.mode, by_number, s.text);
      const auto expected = RowTexts(sql.Rows(), fields);
      EXPECT_EQ(RowTexts(memory->Rows(), fields), expected);
      nonempty += !expected.empty();
    }
  EXPECT_GE(nonempty, 16);
  for (const bool by_name : {false, true}) {
    sql.OpenAll(by_name);
    memory->OpenAll(by_name);
    EXPECT_EQ(RowTexts(memory->Rows(), fields), RowTexts(sql.Rows(), fields));
  }
  const StockSums expected = sql.PostedSums();
  const StockSums got = memory->PostedSums();
  for (const testing::FixtureProduct& p : testing::Products()) {
    SCOPED_TRACE(p.pro_no);
    // The stores may add the lines in different orders, which can change the last digits of a
    // floating-point sum, so a small tolerance is allowed.
    EXPECT_NEAR(got.StockIn(p.pro_no).qty, expected.StockIn(p.pro_no).qty, 1e-9);
    EXPECT_NEAR(got.StockIn(p.pro_no).total, expected.StockIn(p.pro_no).total, 1e-9);
    EXPECT_NEAR(got.Sales(p.pro_no).qty, expected.Sales(p.pro_no).qty, 1e-9);
    EXPECT_NEAR(got.Sales(p.pro_no).total, expected.Sales(p.pro_no).total, 1e-9);
  }
  sql.Close();
}

std::unique_ptr<MemoryProductStockStore> ProductShop(const std::string& folder = {}) {
  // Stock on hand is opening stock plus stock in minus sales: A2 has 10 + 20 - 25 = 5, A1 has 0 -
  // 1 = -1, B1 has 2 with its missing opening stock counted as zero, and C1 has 4 - 1 = 3. The
  // tests below rest on these four values.
  auto store = std::make_unique<MemoryProductStockStore>();
  store->products = {
      {"A2", "Pen blue", "pcs", "G1", 10, 5, 8, 12, 7, "Y"},
      {"A1", "Book", "pcs", "G2", 0, 3, 20, 30, 7, "Y"},
      {"B1", "Pen red", "box", "G1", std::nullopt, 1, 9, 13, 0, "N"},  // no opening stock
      {"C1", "Coffee", "bag", "G3", 4, 10, 90, 100, 7, "Y"},
  };
  store->sums.stock_in = {{"A2", {20, 160}}, {"B1", {2, 18}}};
  store->sums.sales = {{"A2", {25, 300}}, {"A1", {1, 30}}, {"C1", {1, 100}}};
  store->export_folder = folder;
  return store;
}

TEST_F(WindowsOverMemoryStoresTest, ProductRegisterSearchesWithStockOnHand) {
  Tfind_product_code w(ProductShop());
  w.show();
  EXPECT_FALSE(w.PrintButton()->isEnabled());
  // The stock column is the sum over the rows found, so "Pen" in mode 1 gives 5 + 2 = 7. In the
  // last case the names Book, Coffee, Pen blue, Pen red put C1 before A2.
  const struct {
    int mode;
    int sort;
    const char* text;
    std::vector<std::string> numbers;
    double stock;
  } cases[] = {
      {0, 0, "Pen", {}, 0},                         // a whole name: a part finds nothing
      {0, 0, "Pen red", {"B1"}, 2},                 // no opening stock: the posted balance
      {1, 0, "Pen", {"A2", "B1"}, 5 + 2},           // by name: "Pen blue", "Pen red"
      {1, 1, "Pen", {"A2", "B1"}, 7},
      {2, 0, "A1", {"A1"}, -1},
      {3, 1, "1", {"A1", "B1", "C1"}, -1 + 2 + 3},  // by number
      {4, 0, "G1", {"A2", "B1"}, 7},
      {5, 0, "whatever", {"A1", "C1", "A2", "B1"}, -1 + 3 + 5 + 2},  // every one, by name
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + " " + c.text);
    w.Edit1()->setText(c.text);
    {
      // A change of the mode would run a search by itself. With the signals blocked both groups
      // are set first, and the one run is the call of Search below, after the blockers have gone
      // out of scope.
      QSignalBlocker block1(w.RadioGroup1()), block2(w.RadioGroup2());
      w.RadioGroup1()->SetItemIndex(c.mode);
      w.RadioGroup2()->SetItemIndex(c.sort);
    }
    w.Search();
    EXPECT_EQ(Column(w.Query1(), "PRO_NO"), c.numbers);
    // Exact comparison works because these are small whole numbers, which a double holds without
    // error.
    EXPECT_DOUBLE_EQ(w.StockTotal(), c.stock);
    EXPECT_EQ(w.PrintButton()->isEnabled(), !c.numbers.empty());
    EXPECT_EQ(w.ExportButton()->isEnabled(), !c.numbers.empty());
  }
  EXPECT_TRUE(ui_->Messages().isEmpty());
}

TEST_F(WindowsOverMemoryStoresTest, ProductRegisterExportsIntoTheStoresFolder) {
  app::shell::testing::TempDir dir;
  // The trailing slash belongs to the folder text: the file name is put straight after it.
  const std::string folder = dir.path().string() + "/";
  Tfind_product_code w(ProductShop(folder));
  w.show();
  EXPECT_FALSE(w.SpeedButton1Click());  // nothing listed: nothing written
  EXPECT_FALSE(std::filesystem::exists(folder + "Report_Product.csv"));
  w.Edit1()->setText("G1");
  // Changing the mode runs the search, so the text has to be in the edit first. No separate call
  // of Search is needed before the export.
  w.RadioGroup1()->SetItemIndex(4);
  ASSERT_TRUE(w.SpeedButton1Click());
  // Opened as binary so that the line ends reach the test as "\r\n" on each platform.
  std::ifstream in(folder + "Report_Product.csv", std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  const std::string csv = bytes.str();
  // The heading has 14 characters, and the two of the line end make 16.
  EXPECT_EQ(csv.substr(0, 16), "<Kestrova 2.0>\r\n");
  EXPECT_NE(csv.find("\"A2\",\"Pen blue\",\"5\",\"pcs\",\"G1\",\"8\",\"12\",\"7\",\"Y\"\r\n"),
            std::string::npos)
      << csv;
  // The third column is stock on hand. B1 shows it clearly: 2 is neither its missing opening stock
  // nor its reorder point of 1.
  EXPECT_NE(csv.find("\"B1\",\"Pen red\",\"2\","), std::string::npos) << csv;
  EXPECT_EQ(csv.find("\"A1\""), std::string::npos);
  // One message for the successful export, so the earlier press with nothing listed was silent.
  ASSERT_EQ(ui_->Messages().size(), 1);
  EXPECT_EQ(ui_->Messages()[0], QString::fromUtf8("Export ข้อมูล TO : Report_Product.csv เรียบร้อยแล้ว..."));
}

// The query lists all four products, and the choice is made while the report is printed, so the
// dataset and the printed items are checked separately.
TEST_F(WindowsOverMemoryStoresTest, ReorderReportPrintsOnlyProductsBelowTheirPoint) {
  TPoint w(ProductShop());
  w.show();
  EXPECT_FALSE(w.Query1().Active());  // nothing runs until the report is asked for
  // Stock on hand: A1 -1 < 3, A2 5 = 5, B1 2 > 1, C1 3 < 10.
  toolkit::report::PageModel model = w.BuildReport(1);
  EXPECT_EQ(Column(w.Query1(), "PRO_NO"), (std::vector<std::string>{"A1", "A2", "B1", "C1"}));
  // Stock must be below the point: A2, with 5 on hand and a point of 5, is not printed.
  EXPECT_EQ(ItemTexts(model, "PRO_NO"), (QStringList{"A1", "C1"}));
  w.RadioGroup1()->SetItemIndex(1);  // by name
  model = w.BuildReport(1);
  EXPECT_EQ(ItemTexts(model, "PRO_NO"), (QStringList{"A1", "C1"}));
  EXPECT_EQ(ItemTexts(model, "PRO_NAME"), (QStringList{"Book", "Coffee"}));
  EXPECT_TRUE(ui_->Messages().isEmpty());

  // Sums that cannot be read are shown once, as the window opens.
  auto failing = ProductShop();
  // Set before the window is built, because the sums are read in the constructor: the message is
  // there without a call of show.
  failing->fail_with = "the lines are locked";
  TPoint f(std::move(failing));
  ASSERT_EQ(ui_->Messages().size(), 1);
  EXPECT_TRUE(ui_->Messages()[0].contains("the lines are locked"));
}

// ---- Income and expense, and its chart.

std::unique_ptr<MemoryIncomeStore> IncomeStoreOf(const std::vector<FixtureDocument>& documents) {
  // The first member marks a purchase, so it is the opposite of the fixture's sale flag.
  auto store = std::make_unique<MemoryIncomeStore>();
  for (const FixtureDocument& d : documents)
    store->documents.push_back({!d.sale, d.inv_no, d.Date(), d.sum_total});
  return store;
}

// Compares sales and purchases, each listed by document for the report and by date for the chart.
TEST_F(StoresOverFixtureShopTest, MemoryIncomeStoreAnswersWhatTheSqlStoreAnswers) {
  SqlIncomeStore sql(Context());
  auto memory = IncomeStoreOf(Documents());
  int nonempty = 0;
  for (const bool purchases : {false, true})
    for (const bool by_date : {false, true})
      for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
               {testing::kPeriodStart, testing::kPeriodEnd}, {"01/01/2540", "31/12/2560"},
               {"31/01/2552", "01/01/2552"}}) {
        SCOPED_TRACE(std::string(purchases ? "purchases " : "sales ") + (by_date ? "by date " : "") +
                     from + " .. " + to);
        // The chart's rows carry no document number.
        const std::vector<std::string> fields =
            by_date ? std::vector<std::string>{"inv_date", "#sum_total"}
                    : std::vector<std::string>{"inv_no", "inv_date", "#sum_total"};
        sql.OpenTotals(purchases, by_date, DateKey(from), DateKey(to));
        memory->OpenTotals(purchases, by_date, DateKey(from), DateKey(to));
        std::vector<std::string> expected = RowTexts(sql.Rows(), fields);
        std::vector<std::string> got = RowTexts(memory->Rows(), fields);
        nonempty += !expected.empty();
        if (by_date) {
          // Documents of one date may come in either order; the dates must be in order.
          EXPECT_EQ(Column(memory->Rows(), "inv_date"), Column(sql.Rows(), "inv_date"));
        }
        // Sorting both sides removes the order of equal dates from the comparison. What remains is
        // that both stores return the same rows, repeated ones included.
        std::sort(expected.begin(), expected.end());
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, expected);
      }
  // Of the 12 runs, four have their ends reversed. The other eight must find rows.
  EXPECT_GE(nonempty, 8);
  sql.Close();
}

// Looks a label up by its object name. A name that is not found gives a text such as "<no
// Label6>", so the comparison fails with the name in it instead of the test reading through a null
// pointer.
QString Text(QWidget& w, const char* name) {
  auto* label = w.findChild<QLabel*>(name);
  return label ? label->text() : QStringLiteral("<no %1>").arg(name);
}

std::unique_ptr<MemoryIncomeStore> IncomeShop() {
  // Has a sale one day before December 2551 and one in December of the next year. The first must
  // stay out of the two-month period; the second falls into the same month of the chart as the
  // sale of 01/12/2551.
  auto store = std::make_unique<MemoryIncomeStore>();
  store->documents = {
      {false, "SALE1000001", "01/12/2551", 100.10},  {false, "SALE2000001", "31/01/2552", 0.2},
      {false, "SALE1000002", "30/11/2551", 1000},    {true, "PURC3000001", "15/12/2551", 40.05},
      {true, "PURC4000001", "01/02/2552", 500},      {false, "SALE1000003", "10/12/2552", 7},
  };
  return store;
}

TEST_F(WindowsOverMemoryStoresTest, IncomeAndExpenseOfThePeriod) {
  Tprofit w(IncomeShop());
  w.show();
  w.Picker1()->setDate(QDate(2008, 12, 1));
  w.Picker2()->setDate(QDate(2009, 1, 31));
  w.SpeedButton3Click();
  // 100.10 + 0.2 = 100.3 from the sales of both number series; the November sale and the one of
  // 10/12/2552 lie outside. Compared as fixed-point values, the sum is exact.
  EXPECT_EQ(w.Income(), Fixed4::FromDouble(100.3));
  EXPECT_EQ(w.Expense(), Fixed4::FromDouble(40.05));
  EXPECT_EQ(Text(w, "Label6"), "100.30");
  EXPECT_EQ(Text(w, "Label7"), "40.05");
  // Income less expense: 100.30 - 40.05 = 60.25.
  EXPECT_EQ(Text(w, "Label8"), "60.25");
  w.Picker1()->setDate(QDate(2009, 3, 1));  // a month with nothing
  // The handler sets the end of the period to the last day of the month chosen, 31 March here.
  w.Picker1Click();
  EXPECT_EQ(w.Picker2()->date(), QDate(2009, 3, 31));
  w.SpeedButton3Click();
  EXPECT_EQ(Text(w, "Label6"), "0.00");
  EXPECT_EQ(Text(w, "Label8"), "0.00");
  EXPECT_TRUE(ui_->Messages().isEmpty());
}

TEST_F(WindowsOverMemoryStoresTest, ChartPairsPurchasesAndSalesByMonth) {
  Tgraph_profit w(IncomeShop());
  w.show();
  w.Picker1()->setDate(QDate(2008, 11, 1));  // thirteen months: December twice
  w.Picker2()->setDate(QDate(2009, 12, 31));
  // Closing the end calendar draws the chart for the new period; the bars are read next without a
  // press of the run button.
  w.Picker2CloseUp();
  const auto& bars = w.Chart1()->series().bars();
  ASSERT_EQ(bars.size(), 24u);
  std::vector<double> values;
  for (const auto& bar : bars) values.push_back(bar.value);
  // Two bars for each calendar month, purchases at 2 * month and sales at the next index, with
  // January as month 0. The year plays no part, so the December sales of 2551 and 2552 add up to
  // 100.10 + 7 = 107.1.
  std::vector<double> expected(24, 0);
  expected[2 * 0 + 1] = 0.2;     // January sales
  expected[2 * 1] = 500;         // February purchases
  expected[2 * 10 + 1] = 1000;   // November sales
  expected[2 * 11] = 40.05;      // December purchases
  expected[2 * 11 + 1] = 107.1;  // December sales of both years
  for (size_t i = 0; i < 24; ++i) EXPECT_NEAR(values[i], expected[i], 1e-9) << i;

  auto failing = IncomeShop();
  MemoryIncomeStore& store = *failing;
  Tgraph_profit f(std::move(failing));
  f.show();
  // Set after the window is shown, so the one message must come from the press that follows.
  store.fail_with = "the file is gone";
  f.SpeedButton3Click();
  ASSERT_EQ(ui_->Messages().size(), 1);
  EXPECT_TRUE(ui_->Messages()[0].contains("the file is gone"));
  EXPECT_TRUE(f.RunButton()->isEnabled());
}

// ---- The delivery status list.

std::unique_ptr<MemoryDeliveryStatusStore> StatusStoreOf(const std::vector<FixtureDocument>& documents) {
  // The customer names are kept apart from the documents, which carry just the customer number.
  // The window joins the two.
  auto store = std::make_unique<MemoryDeliveryStatusStore>();
  for (const FixtureDocument& d : documents)
    if (d.sale) store->documents.push_back({d.inv_no, d.Date(), d.cust_no, d.cust_disc, d.fg_send});
  for (const FixtureCustomer& c : testing::Customers()) store->names[c.cust_no] = c.cust_name;
  return store;
}

// Goes through each pairing of the two tax kinds, five statuses and four orders over two periods,
// 80 runs in all, and then compares the names of the customers.
TEST_F(StoresOverFixtureShopTest, MemoryStatusStoreAnswersWhatTheSqlStoreAnswers) {
  SqlDeliveryStatusStore sql(Context());
  auto memory = StatusStoreOf(Documents());
  const std::vector<std::string> fields = {"inv_no", "inv_date", "cust_no", "#cust_disc", "fg_send"};
  int nonempty = 0;
  for (int tax = 0; tax <= 1; ++tax)
    for (int status = 0; status <= 4; ++status)
      for (int order = 0; order <= 3; ++order)
        for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
                 {testing::kPeriodStart, testing::kPeriodEnd}, {"01/01/2540", "31/12/2560"}}) {
          SCOPED_TRACE(std::to_string(tax) + " " + std::to_string(status) + " " +
                       std::to_string(order) + " " + from);
          sql.OpenDocuments(tax, status, order, DateKey(from), DateKey(to));
          memory->OpenDocuments(tax, status, order, DateKey(from), DateKey(to));
          const auto expected = RowTexts(sql.Rows(), fields);
          EXPECT_EQ(RowTexts(memory->Rows(), fields), expected);
          nonempty += !expected.empty();
        }
  EXPECT_GE(nonempty, 30);
  EXPECT_EQ(memory->CustomerNames(), sql.CustomerNames());
  sql.Close();
}

TEST_F(WindowsOverMemoryStoresTest, StatusListFiltersAndNamesItsCustomers) {
  auto store = std::make_unique<MemoryDeliveryStatusStore>();
  store->documents = {
      {"SALE2000003", "20/12/2551", "C2", 0, "1"}, {"SALE2000001", "21/12/2551", "C1", 0, "0"},
      {"SALE2000002", "02/12/2551", "C9", 0, "3"},  // a customer no longer in the register
      {"SALE1000001", "03/12/2551", "C1", 0, "1"},  // lump-sum
      {"SALE2000000", "30/11/2551", "C1", 0, "1"},  // before the period
  };
  store->names = {{"C1", "Ann"}, {"C2", "Bob"}};
  // Kept for changing the names later in the test, while the window owns the store.
  MemoryDeliveryStatusStore& memory = *store;
  Tr_status_send w(std::move(store));
  w.show();
  w.Picker1()->setDate(QDate(2008, 12, 1));
  w.Picker2()->setDate(QDate(2008, 12, 31));
  // Status 4 takes documents of any status, while 1 takes the mark "1". Order 0 is by number, 1 by
  // date (2, 20, 21 December) and 2 by customer (C1, C2, C9). C9 has no name, so its row has
  // nothing between the two slashes.
  const struct {
    int tax, status, order;
    std::vector<std::string> rows;  // inv_no/mcust_name/mstatus_send
  } cases[] = {
      {1, 4, 0, {"SALE2000001/Ann/สั่ง", "SALE2000002//คืน", "SALE2000003/Bob/ส่งแล้ว"}},
      {1, 4, 1, {"SALE2000002//คืน", "SALE2000003/Bob/ส่งแล้ว", "SALE2000001/Ann/สั่ง"}},
      {1, 4, 2, {"SALE2000001/Ann/สั่ง", "SALE2000003/Bob/ส่งแล้ว", "SALE2000002//คืน"}},
      {1, 1, 0, {"SALE2000003/Bob/ส่งแล้ว"}},
      {0, 1, 0, {"SALE1000001/Ann/ส่งแล้ว"}},
      {0, 2, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.tax) + " " + std::to_string(c.status) + " " + std::to_string(c.order));
    for (auto [group, index] : {std::pair{w.RadioGroup1(), c.tax}, std::pair{w.RadioGroup2(), c.status},
                                std::pair{w.RadioGroup3(), c.order}})
      group->SetItemIndex(index);
    w.SpeedButton3Click();
    std::vector<std::string> rows;
    // The name and the status text are not fields of the stored documents; they are read here from
    // the current record, so the rows are walked one by one.
    for (w.Query1().First(); !w.Query1().Eof(); w.Query1().Next())
      rows.push_back(w.Query1().FieldByName("inv_no").AsString() + "/" +
                     w.Query1().FieldByName("mcust_name").AsString() + "/" +
                     w.Query1().FieldByName("mstatus_send").AsString());
    EXPECT_EQ(rows, c.rows);
  }
  // The names are read again on every run.
  memory.names["C9"] = "Cid";
  w.RadioGroup1()->SetItemIndex(1);
  w.RadioGroup2()->SetItemIndex(3);
  w.SpeedButton3Click();
  ASSERT_EQ(w.Query1().RecordCount(), 1);
  EXPECT_EQ(w.Query1().FieldByName("mcust_name").AsString(), "Cid");
  EXPECT_TRUE(ui_->Messages().isEmpty());
}

}  // namespace
}  // namespace app::reports
