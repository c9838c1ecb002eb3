// The reader the program prints through, on a real data.vel made from the shipped schema:
// each layout reads its own tables (header, lines in the order of entry, party, the send
// row only where the layout prints one, the settings row); a number that matches no
// document reads as an empty document, which prints one page of empty fields and zero
// totals; a database that cannot be opened stops the read with the engine's error.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/printing/document_layout.h"
#include "app/printing/print_document.h"
#include "app/shell/schema_loader.h"
#include "app/shell/sql_connection.h"
#include "app/shell/sql_shell_data.h"
#include "tests/app/printing/print_fixtures.h"
#include "tests/app/shell/temp_dir.h"

namespace app::printing {
namespace {

using app::shell::SqlConnection;
using app::shell::SqlValue;

class SqlPrintReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    file = (dir.path() / "data.vel").string();
    app::shell::SqlDatabaseBuilder builder;
    app::shell::CreateDatabaseIfMissing(file, builder);
    Exec("UPDATE prismsys SET OF_NAME = 'ร้านทดสอบ', OF_TAXID = '0105551234567'");
    Exec("INSERT INTO customer (CUST_NO, CUST_NAME, CUST_ADD1) VALUES ('C001', 'ร้านสมใจ', "
         "'12 ถนนสุข')");
    Exec("INSERT INTO supply (CUST_NO, CUST_NAME, CUST_ADD1) VALUES ('C001', 'โรงงานผลิต', "
         "'7 นิคม')");
    for (const char* header : {"invoice", "tmpord"})
      Exec(std::string("INSERT INTO ") + header +
               " (INV_NO, INV_DATE, CUST_NO, CUST_NAME, TOTAL, TAX, SUM_TOTAL) VALUES ("
               "'DOC1000001', '05/03/2568', 'C001', 'ชื่อบนหัวเอกสาร', 230, 0, 230)");
    // Entered Z then A: the order of entry, not of the codes.
    for (const char* lines : {"invoice1", "tmpord1"})
      for (const char* code : {"Z9", "A1"})
        Exec(std::string("INSERT INTO ") + lines +
                 " (INV_NO, PRO_NO, PRO_NAME, PRO_QTY, UNIT_PRICE, PRICE) VALUES "
                 "('DOC1000001', :c, 'สินค้า', 1, 115, 115)",
             {{"c", SqlValue::Text(code)}});
    // Another document's line must not be read.
    Exec("INSERT INTO invoice1 (INV_NO, PRO_NO, PRO_QTY) VALUES ('DOC1000002', 'X', 1)");
    Exec("INSERT INTO send (INV_NO, SEND_NAME) VALUES ('DOC1000001', 'คลังสมใจ')");
  }
  void Exec(const std::string& sql, const app::shell::SqlParams& p = {}) {
    SqlConnection(file).Exec(sql, p);
  }
  std::unique_ptr<PrintDataReader> Reader(const std::string& database_file) const {
    DatabaseSettings settings;
    settings.database_file = database_file;
    return MakeSqlPrintDataReader(settings);
  }

  app::shell::testing::TempDir dir;
  std::string file;
};

struct ReaderCase {
  LayoutId layout;
  const char* party_name;  // from the layout's party table
  bool send;
};
void PrintTo(const ReaderCase& c, std::ostream* os) { *os << LayoutName(c.layout); }

class SqlPrintReaderTables : public SqlPrintReaderTest,
                             public ::testing::WithParamInterface<ReaderCase> {};

TEST_P(SqlPrintReaderTables, ReadsTheLayoutsTables) {
  const ReaderCase& c = GetParam();
  auto reader = Reader(file);
  const PrintDocument doc = reader->Read(c.layout, "DOC1000001");
  EXPECT_EQ(doc.header.Text("INV_NO"), "DOC1000001");
  EXPECT_EQ(doc.header.Text("CUST_NAME"), "ชื่อบนหัวเอกสาร");
  EXPECT_DOUBLE_EQ(doc.header.Number("SUM_TOTAL"), 230);
  ASSERT_EQ(doc.lines.size(), 2u);
  EXPECT_EQ(Trim(doc.lines[0].Text("PRO_NO")), "Z9");
  EXPECT_EQ(Trim(doc.lines[1].Text("PRO_NO")), "A1");
  EXPECT_DOUBLE_EQ(doc.lines[1].Number("PRICE"), 115);
  EXPECT_EQ(doc.party.Text("CUST_NAME"), c.party_name);
  EXPECT_EQ(doc.send.empty(), !c.send);
  if (c.send) {
    EXPECT_EQ(doc.send.Text("SEND_NAME"), "คลังสมใจ");
  }
  EXPECT_EQ(doc.settings.Text("OF_TAXID"), "0105551234567");
  // Each read reads afresh: a change in between is seen.
  Exec("UPDATE prismsys SET OF_TAXID = '0999999999999'");
  EXPECT_EQ(reader->Read(c.layout, "DOC1000001").settings.Text("OF_TAXID"), "0999999999999");
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, SqlPrintReaderTables,
    ::testing::Values(ReaderCase{LayoutId::PrnDO8, "ร้านสมใจ", false},
                      ReaderCase{LayoutId::PrnDO8TWIN, "ร้านสมใจ", true},
                      ReaderCase{LayoutId::SlipDetail3, "ร้านสมใจ", false},
                      ReaderCase{LayoutId::PrnORD3, "โรงงานผลิต", false}),
    [](const auto& info) { return std::string(LayoutName(info.param.layout)); });

TEST_F(SqlPrintReaderTest, UnknownNumberReadsAnEmptyDocumentAndPrintsZeroTotals) {
  for (const char* number : {"NOPE0000001", "", "' OR 1=1 --"}) {
    const PrintDocument doc = Reader(file)->Read(LayoutId::PrnDO8TWIN, number);
    EXPECT_TRUE(doc.header.empty()) << number;
    EXPECT_TRUE(doc.lines.empty()) << number;
    EXPECT_TRUE(doc.party.empty()) << number;
    EXPECT_TRUE(doc.send.empty()) << number;
    EXPECT_FALSE(doc.settings.empty()) << "the settings row is read whatever the number";
  }
  PrintRequest request;
  request.doc_no = "NOPE0000001";
  request.kind = 1;
  request.sub_kind = 1;
  auto layout = MakeLayout(LayoutId::PrnDO8, request, testing::Environment(), Reader(file));
  const toolkit::report::PageModel model = layout->Build();
  ASSERT_EQ(model.pages.size(), 1u);
  QStringList totals;
  for (const toolkit::report::PageElement& e : model.pages[0].elements)
    if (e.name == "grandTotal") totals << e.text.trimmed();
  EXPECT_EQ(totals, QStringList{"0.00"});
}

TEST_F(SqlPrintReaderTest, UnopenableDatabaseStopsTheReadWithTheEnginesError) {
  const std::string missing = (dir.path() / "elsewhere" / "data.vel").string();
  EXPECT_ANY_THROW(Reader(missing)->Read(LayoutId::PrnDO8, "DOC1000001"));
  // A layout's preparation stops with it (the preview shows it; see the print service).
  auto layout = MakeLayout(LayoutId::PrnDO8, PrintRequest{}, testing::Environment(),
                           Reader(missing));
  EXPECT_ANY_THROW(layout->Build());
}

}  // namespace
}  // namespace app::printing
