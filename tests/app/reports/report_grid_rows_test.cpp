// The row a person picks in the grids of the customer register report and the product
// register report is the row taken, driven by real clicks, double clicks and arrow keys
// over a small shop whose list orders differ from one choice to the next.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTableView>
#include <filesystem>
#include <set>
#include <string>

#include "app/reports/customer_register.h"
#include "app/reports/product_stock.h"
#include "app/shell/schema_loader.h"
#include "app/shell/sql_connection.h"
#include "app/shell/sql_shell_data.h"
#include "tests/app/shell/temp_dir.h"
#include "tests/support/input_events.h"
#include "toolkit/forms/radio_group.h"
#include "toolkit/forms/scripted_dialogs.h"
#include "toolkit/report/page_renderer.h"

namespace app::reports {
namespace grid_rows_test {

using app::shell::SqlConnection;
using app::shell::SqlValue;

// Code, name, province (CUST_ADD4), fifth address line, grade: each list orders them
// otherwise.
struct Customer {
  const char *no, *name, *province, *add5, *grade;
};
const Customer kCustomers[] = {{"C1", "Alpha", "Nan", "1", "A"},
                               {"C2", "Beta", "Krabi", "2", "B"},
                               {"C3", "Gamma", "Trat", "3", "C"},
                               {"C4", "Delta", "Loei", "4", "D"}};

// By name: Book, Pen blue, Pencil, Ruler; by code: A1 Pencil, B1 Book, C1 Ruler, D1 Pen blue.
struct Product {
  const char *no, *name, *unit, *group;
};
const Product kProducts[] = {{"B1", "Book", "u1", "G1"},
                             {"D1", "Pen blue", "u2", "G2"},
                             {"A1", "Pencil", "u3", "G3"},
                             {"C1", "Ruler", "u4", "G4"}};

class ReportGridRowsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new app::shell::testing::TempDir;
    app::shell::SqlDatabaseBuilder builder;
    app::shell::CreateDatabaseIfMissing(File(), builder);
    SqlConnection sql(File());
    for (const Customer& c : kCustomers)
      sql.Exec("INSERT INTO customer (CUST_NO, CUST_NAME, CUST_ADD4, CUST_ADD5, CUST_GROUP)"
               " VALUES (:n, :m, :p, :a, :g)",
               {{"n", SqlValue::Text(c.no)}, {"m", SqlValue::Text(c.name)},
                {"p", SqlValue::Text(c.province)}, {"a", SqlValue::Text(c.add5)},
                {"g", SqlValue::Text(c.grade)}});
    for (const Product& p : kProducts)
      sql.Exec("INSERT INTO product (PRO_NO, PRO_NAME, PRO_UNIT, PRO_GROUP, PRO_TOTAL)"
               " VALUES (:n, :m, :u, :g, 1)",
               {{"n", SqlValue::Text(p.no)}, {"m", SqlValue::Text(p.name)},
                {"u", SqlValue::Text(p.unit)}, {"g", SqlValue::Text(p.group)}});
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static std::string File() { return (dir_->path() / "data.vel").string(); }
  static ReportContext Context() {
    ReportContext c;
    c.database_file = File();
    c.data_folder = dir_->path().string() + "/";
    return c;
  }

  // The window shown as the active one (the focus moves only inside the active window);
  // its grid.
  static QTableView* ShowActive(QWidget& w) {
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    w.show();
    QApplication::setActiveWindow(&w);
    QApplication::processEvents();
    return w.findChild<QTableView*>("DBGrid1");
  }
  // The customer register shown, listing the values of a choice; its grid.
  static QTableView* ShowChoice(TCustLBL& w, int choice) {
    QTableView* grid = ShowActive(w);
    w.RadioGroup1()->SetItemIndex(choice);
    return grid;
  }
  static QPoint CellCentre(QTableView* grid, int row, int column) {
    return grid->visualRect(grid->model()->index(row, column)).center();
  }
  // A click on a cell, the grid taking the focus as a person's click gives it.
  static void ClickCell(QTableView* grid, int row, int column) {
    grid->setFocus(Qt::MouseFocusReason);
    vel_testing::SendClick(grid->viewport(), CellCentre(grid, row, column));
    QApplication::processEvents();
  }
  static void DoubleClickCell(QTableView* grid, int row, int column) {
    const QPoint at = CellCentre(grid, row, column);
    grid->setFocus(Qt::MouseFocusReason);
    vel_testing::SendClick(grid->viewport(), at);
    vel_testing::SendDoubleClick(grid->viewport(), at);
    QMouseEvent release(QEvent::MouseButtonRelease, at, grid->viewport()->mapToGlobal(at),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(grid->viewport(), &release);
    QApplication::processEvents();
  }
  static void Arrow(QTableView* grid, int key) {
    vel_testing::SendKey(grid, key);
    QApplication::processEvents();
  }
  static void Press(QPushButton* button) {
    vel_testing::SendClick(button, button->rect().center());
    QApplication::processEvents();
  }
  // The values of a column over every row of a dataset, in its order; the dataset stays
  // on its row.
  static std::string Column(platform::dataset::TDataSet& rows, const char* field) {
    std::string text;
    if (!rows.Active()) return "<closed>";
    const int64_t at = rows.RecNo();
    for (rows.First(); !rows.Eof(); rows.Next()) text += rows.FieldByName(field).AsString() + " ";
    rows.SetRecNo(at);
    return text;
  }

  static inline app::shell::testing::TempDir* dir_ = nullptr;
  toolkit::forms::ScopedScriptedUi ui_;
};

// Under the range choices a click copies nothing, yet the row clicked, or reached by the
// arrows, is the one "เริ่มต้น" and "สิ้นสุด" take; the list shown again stands on it.
TEST_F(ReportGridRowsTest, CustomerRangeTakesTheRowClickedOrReachedByTheArrows) {
  const struct {
    const char* name;
    int choice;
    const char* values[4];  // the list's, in its order
  } cases[] = {{"code", 0, {"C1", "C2", "C3", "C4"}},
               {"fifth_line", 3, {"1", "2", "3", "4"}},
               {"grade", 4, {"A", "B", "C", "D"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TCustLBL w(Context());
    QTableView* grid = ShowChoice(w, c.choice);
    ASSERT_EQ(grid->model()->rowCount(), 4);

    ClickCell(grid, 2, 0);
    EXPECT_EQ(w.Edit1()->text().toStdString(), "");
    EXPECT_EQ(w.Edit2()->text().toStdString(), "");
    Press(w.Button1());
    EXPECT_EQ(w.Edit1()->text().toStdString(), c.values[2]);
    Arrow(grid, Qt::Key_Down);
    EXPECT_EQ(w.Edit2()->text().toStdString(), "");
    Press(w.Button2());
    EXPECT_EQ(w.Edit2()->text().toStdString(), c.values[3]);
    ASSERT_TRUE(w.ShowsSelection());
    EXPECT_EQ(Column(w.Query2(), "CUST_NO"), "C3 C4 ");
    // The register prints the customers chosen.
    std::string printed;
    for (const auto& page : w.BuildReport(2).pages)
      for (const auto& e : page.elements)
        if (e.name == "QRLabel3") printed += e.text.toStdString() + " ";
    EXPECT_EQ(printed, "Gamma Delta ");

    // The list shown again stands on the row taken last, and the arrows go on from there.
    w.Button4Click();
    EXPECT_EQ(grid->currentIndex().row(), 3);
    grid->setFocus(Qt::MouseFocusReason);
    Arrow(grid, Qt::Key_Up);
    Arrow(grid, Qt::Key_Up);
    Press(w.Button1());
    EXPECT_EQ(w.Edit1()->text().toStdString(), c.values[1]);
  }
  EXPECT_TRUE(ui_->Messages().isEmpty()) << ui_->Messages().join("|").toStdString();
}

// Under the name and province choices the arrows copy the row reached into Edit2 as a click
// does, and "ค้นหา" searches for it; a text typed there stays while the list is only shown
// again or entered.
TEST_F(ReportGridRowsTest, CustomerPrefixChoicesTakeTheRowReachedByTheArrows) {
  const struct {
    const char* name;
    int choice;
    const char *second, *third;  // the list's values at rows 1 and 2
    const char* chosen;          // the customers whose value begins with the third
  } cases[] = {{"name", 1, "Beta", "Delta", "C4 "}, {"province", 2, "Loei", "Nan", "C1 "}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TCustLBL w(Context());
    QTableView* grid = ShowChoice(w, c.choice);
    ASSERT_EQ(grid->model()->rowCount(), 4);
    EXPECT_EQ(w.Edit2()->text().toStdString(), "");  // the list read anew copies nothing

    ClickCell(grid, 1, 0);
    EXPECT_EQ(w.Edit2()->text().toStdString(), c.second);
    Arrow(grid, Qt::Key_Down);
    EXPECT_EQ(w.Edit2()->text().toStdString(), c.third);
    Press(w.Button2());
    EXPECT_EQ(w.Edit2()->text().toStdString(), c.third);
    EXPECT_EQ(Column(w.Query2(), "CUST_NO"), c.chosen);

    // A text typed: the list shown again, and the focus entering its grid, leave it.
    w.Edit2()->setText("G");
    w.Button4Click();
    EXPECT_EQ(grid->currentIndex().row(), 2);
    grid->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    EXPECT_EQ(w.Edit2()->text().toStdString(), "G");
  }
  EXPECT_TRUE(ui_->Messages().isEmpty()) << ui_->Messages().join("|").toStdString();
}

// A click in the product grid puts the clicked row's value into Edit1: the name from the
// name column, the group from the group column, the code from any other.
TEST_F(ReportGridRowsTest, ProductClickTakesTheRowClicked) {
  Tfind_product_code w(Context());
  QTableView* grid = ShowActive(w);
  w.RadioGroup1()->SetItemIndex(5);  // every product, by name
  ASSERT_EQ(Column(w.Query1(), "PRO_NAME"), "Book Pen blue Pencil Ruler ");
  const struct {
    int row, column;
    const char* taken;
  } clicks[] = {{1, 1, "Pen blue"}, {1, 0, "D1"}, {2, 4, "G3"},
                {2, 3, "A1"},       {3, 2, "C1"}, {0, 1, "Book"}};
  for (const auto& k : clicks) {
    SCOPED_TRACE(::testing::Message() << "row " << k.row << " column " << k.column);
    ClickCell(grid, k.row, k.column);
    EXPECT_EQ(w.Edit1()->text().toStdString(), k.taken);
    EXPECT_TRUE(w.Edit1()->hasFocus());
  }
  EXPECT_TRUE(ui_->Messages().isEmpty()) << ui_->Messages().join("|").toStdString();
}

// A double click puts the clicked row's name into Edit1 and searches for it with the mode
// chosen, whichever column it was in.
TEST_F(ReportGridRowsTest, ProductDoubleClickSearchesForTheRowClicked) {
  const struct {
    const char* name;
    int mode, order;  // RadioGroup1, RadioGroup2
    const char* text;
    int row, column;
    const char *taken, *listed;
  } cases[] = {
      {"whole_name_code_column", 0, 0, "Pen%", 1, 0, "Pencil", "A1 "},
      {"part_of_name_group_column", 1, 0, "e", 2, 4, "Ruler", "C1 "},
      {"by_code_order_name_column", 1, 1, "e", 2, 1, "Pen blue", "D1 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Tfind_product_code w(Context());
    QTableView* grid = ShowActive(w);
    w.RadioGroup2()->SetItemIndex(c.order);
    w.RadioGroup1()->SetItemIndex(c.mode);
    w.Edit1()->setText(c.text);
    vel_testing::SendKey(w.Edit1(), Qt::Key_Return, "\r");
    ASSERT_GT(grid->model()->rowCount(), c.row) << Column(w.Query1(), "PRO_NO");
    DoubleClickCell(grid, c.row, c.column);
    EXPECT_EQ(w.Edit1()->text().toStdString(), c.taken);
    EXPECT_TRUE(w.Edit1()->hasFocus());
    EXPECT_EQ(Column(w.Query1(), "PRO_NO"), c.listed);
  }
  EXPECT_TRUE(ui_->Messages().isEmpty()) << ui_->Messages().join("|").toStdString();
}

}  // namespace grid_rows_test
}  // namespace app::reports
