// Entry fields against the columns they feed: every field bound to a text column takes at
// most what the column holds, as the engine declares it in a real data.vel made from the
// shipped schema. A field longer than its column lets a value through that the save then
// refuses (a mobile number typed with dashes, a long reference).
#include <gtest/gtest.h>

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QWidget>
#include <string>

#include "app/program/program_services.h"
#include "app/schema/column_widths.h"
#include "app/shell/main_window.h"
#include "app/shell/schema_loader.h"
#include "app/shell/shared_state.h"
#include "app/shell/sql_connection.h"
#include "app/shell/sql_shell_data.h"
#include "toolkit/forms/field_width.h"
#include "toolkit/forms/scripted_dialogs.h"
#include "tests/app/shell/temp_dir.h"

namespace app::program {
namespace {

namespace pd = platform::dataset;

class FieldWidthsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    file = (dir.path() / "data.vel").string();
    app::shell::SqlDatabaseBuilder builder;
    app::shell::CreateDatabaseIfMissing(file, builder);
    app::shell::Shared().SetDataFolder(dir.path().string());
    app::shell::Shared().gMaxConnections = 5;
    app::shell::Shared().gUserLevel = 1;
    InstallDocumentCalendar();
    RegisterWindows(main);
    main.resize(1366, 768);
    main.show();
    main.ApplyLevel(1);
    QApplication::processEvents();
  }
  void TearDown() override {
    main.CloseAllChildren();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  app::shell::testing::TempDir dir;
  std::string file;
  toolkit::forms::ScopedScriptedUi ui;
  app::shell::TMAIN main;
};

// The widths the program takes from its schema are the widths the engine holds.
TEST_F(FieldWidthsTest, SchemaWidthsAreTheEnginesForEveryTextColumn) {
  app::shell::SqlConnection db(file);
  auto statements = app::shell::SplitSqlScript(app::shell::ShippedTablesScript());
  int text_columns = 0;
  for (const std::string& table : app::shell::CreatedTables(statements)) {
    auto types = db.ColumnTypes(table);
    auto sizes = db.ColumnSizes(table);
    for (const auto& [column, type] : types) {
      bool text = type == pd::TFieldType::ftString || type == pd::TFieldType::ftFixedChar;
      int expected = text ? sizes[column] : 0;
      EXPECT_EQ(app::schema::ColumnWidth(table, column), expected) << table << "." << column;
      text_columns += text ? 1 : 0;
    }
  }
  EXPECT_GT(text_columns, 100);
}

struct BoundField {
  const char* item;    // the menu item that opens the window
  const char* field;   // the field's objectName
  const char* table;
  const char* column;
  int rule = 0;        // a stricter limit of the window's own, 0 none
};

// Every field of every window that feeds a text column.
const BoundField kBoundFields[] = {
    // The sales screen (mode 1: invoice, invoice1, customer, send).
    {"mmoutstock", "DBEdit3", "invoice", "REF_ORDER"},
    {"mmoutstock", "ComboBox1", "invoice", "CUST_CRE"},
    {"mmoutstock", "ComboBox3", "invoice", "SALE_NAME"},
    {"mmoutstock", "Memo3", "invoice", "SEND"},
    {"mmoutstock", "Memo4", "invoice", "REQ"},
    {"mmoutstock", "Edit2", "customer", "CUST_NO"},
    {"mmoutstock", "MaskEdit1", "invoice1", "PRO_NO"},
    {"mmoutstock", "Edit8", "invoice1", "PRO_NAME"},
    {"mmoutstock", "DBEdit17", "invoice1", "ATTRIB"},
    {"mmoutstock", "DBEdit18", "invoice1", "ATTRIB2"},
    {"mmoutstock", "Edit7", "invoice1", "PRO_UNIT"},
    {"mmoutstock", "Edit17", "send", "SEND_NAME"},
    {"mmoutstock", "Edit18", "send", "SEND_ADD1"},
    {"mmoutstock", "Edit19", "send", "SEND_ADD2"},
    {"mmoutstock", "Edit20", "send", "SEND_ADD4"},
    {"mmoutstock", "Edit21", "send", "SEND_ZIP"},
    {"mmoutstock", "Edit22", "send", "SEND_TEL"},
    {"mmoutstock", "Edit23", "send", "SEND_MOBILE"},
    {"mmoutstock", "Edit16", "send", "SEND_PER_NO"},
    {"mmoutstock", "Edit25", "send", "SEND_REF"},
    {"mmoutstock", "Edit24", "send", "RECV_NAME"},
    // The general window on purchases (mode 3: order0, order1, supply).
    {"mminstock", "DBEdit3", "order0", "REF_ORDER"},
    {"mminstock", "ComboBox3", "order0", "SALE_NAME"},
    {"mminstock", "Edit2", "supply", "CUST_NO"},
    {"mminstock", "MaskEdit1", "order1", "PRO_NO"},
    {"mminstock", "Edit8", "order1", "PRO_NAME"},
    {"mminstock", "DBEdit17", "order1", "ATTRIB"},
    {"mminstock", "DBEdit18", "order1", "ATTRIB2"},
    {"mminstock", "Edit7", "order1", "PRO_UNIT"},
    // Orders and quotations.
    {"mmorder", "DBEdit3", "tmpord", "REF_ORDER"},
    {"mmquotation", "DBEdit17", "quotation1", "ATTRIB"},
    // The registers.
    {"N44", "DBEdit1", "customer", "CUST_NO"},
    {"N44", "DBEdit2", "customer", "CUST_NAME"},
    {"N44", "DBEdit3", "customer", "CUST_ADD1"},
    {"N44", "DBEdit11", "customer", "CUST_ZIP"},
    {"N44", "DBEdit9", "customer", "CUST_TEL"},
    {"N44", "Edit9", "customer", "CUST_MOBILE"},
    {"N44", "DBEdit7", "customer", "CUST_GROUP"},
    {"N44", "DBComboBox1", "customer", "CUST_CRE"},
    {"N44", "Edit1", "customer", "SEND_NAME"},
    {"N44", "Edit5", "customer", "SEND_ZIP"},
    {"N44", "Edit8", "customer", "SEND_MOBILE"},
    {"N27", "DBEdit2", "supply", "CUST_NAME"},
    {"N27", "DBEdit5", "supply", "CUST_FAX"},
    {"N28", "DBEdit1", "sale", "SALE_NO"},
    {"N28", "DBEdit2", "sale", "SALE_NAME"},
    {"N28", "DBEdit11", "sale", "SALE_ZIP"},
    {"SQL1", "DBEdit6", "product", "PRO_NO", 13},  // an EAN-13 at most
    {"SQL1", "DBEdit1", "product", "PRO_NAME"},
    {"SQL1", "DBEdit2", "product", "PRO_UNIT"},
    {"SQL1", "DBEdit3", "product", "PRO_GROUP"},
    {"N91", "Edit1", "declare_product", "DE_ALIASE"},
    // The settings and the business record.
    {"N46", "DBEdit1", "prismsys", "PREFIX1"},
    {"N46", "DBEdit4", "prismsys", "PREFIX4"},
    {"moffice", "DBEdit_Name", "prismsys", "OF_NAME"},
    {"moffice", "DBEdit_TaxId", "prismsys", "OF_TAXID"},
    {"moffice", "DBEdit_Province", "prismsys", "OF_ADD4"},
    {"moffice", "DBEdit_Zip", "prismsys", "OF_ZIP"},
    {"moffice", "DBEdit_Tel", "prismsys", "OF_TEL"},
    {"moffice", "DBEdit_Email", "prismsys", "OF_EMAIL"},
};

TEST_F(FieldWidthsTest, EveryFieldBoundToAColumnTakesTheColumnsWidth) {
  app::shell::SqlConnection db(file);
  std::map<std::string, std::map<std::string, int>> sizes;
  std::string open_item;
  QWidget* window = nullptr;
  for (const BoundField& b : kBoundFields) {
    SCOPED_TRACE(std::string(b.item) + " " + b.field + " -> " + b.table + "." + b.column);
    if (open_item != b.item) {
      main.CloseAllChildren();
      QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      main.OpenItem(b.item);
      QApplication::processEvents();
      QList<QMdiSubWindow*> subs = main.Area()->subWindowList(QMdiArea::CreationOrder);
      ASSERT_FALSE(subs.isEmpty());
      window = subs.back()->widget();
      open_item = b.item;
    }
    if (!sizes.count(b.table)) sizes[b.table] = db.ColumnSizes(b.table);
    int column = sizes[b.table][b.column];
    ASSERT_GT(column, 0);
    auto* field = window->findChild<QWidget*>(b.field);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(toolkit::forms::FieldWidth(field), b.rule > 0 ? std::min(b.rule, column) : column);
  }
}

}  // namespace
}  // namespace app::program
