// The program's query cycle from plain C++: close, clear, add lines, prepare, parameters,
// open, read fields by name; Thai text in and out as UTF-8.
#include "engine/components/query/query.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/components/components.h"
#include "engine/components/engine_error.h"
#include "engine/components/local_cursor.h"
#include "engine/components/table.h"
#include "engine/core/base/vel_exception.h"
#include "engine/core/storage/disk_table_data.h"
#include "engine/core/storage/memory_database_data.h"
#include "engine/core/storage/temporary_table_data.h"
#include "engine/sql/algebra/query_memory.h"
#include "engine/sql/statement/sql_processor.h"
#include "tests/engine/components/components_test_support.h"

namespace vel {
namespace {

using components_testing::Value;

class QueryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db = components_testing::OpenFreshShopFile(tmp.path, false);
    TVelTable t;
    t.SetDatabaseName("DB1");
    t.SetTableName("CUSTOMER");
    t.Open();
    const struct {
      const char* no;
      const char* name;
      double credit;
    } rows[] = {
        {"C1", "สมชาย ใจดี", 100}, {"C2", "Alice", 250.5}, {"C3", "สมหญิง", 0}, {"C4", "Bob", 75}};
    for (const auto& r : rows) {
      t.Append();
      t.FieldByName("CUST_NO").SetAsString(r.no);
      t.FieldByName("NAME").SetAsString(r.name);
      t.FieldByName("CREDIT").SetAsCurrency(r.credit);
      t.Post();
    }
    t.Close();
    query.SetDatabaseName("DB1");
  }

  std::vector<std::string> Column(const std::string& field) {
    std::vector<std::string> out;
    for (query.First(); !query.Eof(); query.Next()) {
      out.push_back(query.FieldByName(field).AsString());
    }
    return out;
  }

  size_t TempTables() {
    std::vector<std::string> names;
    TemporaryDatabase()->GetTablesList(names);
    return names.size();
  }

  testing::TempPath tmp;
  std::unique_ptr<TVelDatabase> db;
  TVelQuery query;
};

TEST_F(QueryTest, ProgramCycle) {
  query.Close();
  query.SQL().Clear();
  query.SQL().Add("SELECT CUST_NO, NAME FROM CUSTOMER");
  query.SQL().Add("WHERE NAME LIKE :pname OR CUST_NO = :pno");
  query.SQL().Add("ORDER BY CUST_NO");
  query.Prepare();
  query.ParamByName("pname").SetAsString("สม%");
  query.ParamByName("PNO").SetAsString("C4");  // letter case ignored
  query.Open();
  EXPECT_EQ(Column("CUST_NO"), (std::vector<std::string>{"C1", "C3", "C4"}));
  EXPECT_EQ(Column("NAME"), (std::vector<std::string>{"สมชาย ใจดี", "สมหญิง", "Bob"}));
  EXPECT_TRUE(query.ReadOnly());
  // Closed but prepared: the next open runs the same text with the new values.
  query.Close();
  query.ParamByName("pname").SetAsString("A%");
  query.Open();
  EXPECT_EQ(Column("CUST_NO"), (std::vector<std::string>{"C2", "C4"}));
  query.Close();
  // The next statement of the window.
  query.SQL().Clear();
  query.SQL().Add("SELECT COUNT(*) AS N, SUM(CREDIT) AS TOTAL FROM CUSTOMER WHERE CREDIT > :c");
  query.Prepare();
  query.ParamByName("c").SetAsFloat(50);
  query.Open();
  EXPECT_EQ(query.FieldByName("N").AsString(), "3");
  EXPECT_EQ(query.FieldByName("TOTAL").AsString(), "425.5");
  query.Close();
}

TEST_F(QueryTest, ResultTablesGoWithTheQuery) {
  const size_t before = TempTables();
  query.SQL().Add("SELECT * FROM CUSTOMER WHERE CUST_NO = 'C2'");
  query.Open();
  EXPECT_EQ(TempTables(), before + 1);
  EXPECT_EQ(query.RecordCount(), 1);
  EXPECT_EQ(query.FieldByName("NAME").AsString(), "Alice");
  query.Close();
  EXPECT_EQ(TempTables(), before);
  // A failing run leaves nothing behind either.
  query.SQL().Clear();
  query.SQL().Add("SELECT * FROM CUSTOMER WHERE CUST_NO = (SELECT CUST_NO FROM CUSTOMER)");
  EXPECT_THROW(query.Open(), EVelException);
  EXPECT_EQ(TempTables(), before);
}

TEST_F(QueryTest, Failures) {
  auto code_of = [](const std::function<void()>& f) {
    try {
      f();
    } catch (const EVelException& e) {
      return e.NativeError();
    }
    return 0;
  };
  EXPECT_EQ(code_of([&] { query.Open(); }), 20040);
  EXPECT_EQ(code_of([&] { query.Prepare(); }), 30142);
  query.SQL().Add(";");
  EXPECT_EQ(code_of([&] { query.Open(); }), 30145);
  query.SQL().Clear();
  query.SQL().Add("SELECT * FROM NOWHERE");
  EXPECT_EQ(code_of([&] { query.Open(); }), 10303);
  query.SQL().Clear();
  query.SQL().Add("SELECT * FROM CUSTOMER WHERE NAME = 'Ω'");
  EXPECT_EQ(code_of([&] { query.Open(); }), 20300);
  query.SQL().Clear();
  query.SQL().Add("SELECT * FROM CUSTOMER WHERE NAME = \":\" OR NAME = ':x'");
  EXPECT_EQ(query.Params().Count(), 0);
  query.Open();
  EXPECT_TRUE(query.IsEmpty());
  query.Close();
  EXPECT_THROW(query.ParamByName("x"), std::exception);
  // A parameter never set is null: it matches nothing.
  query.SQL().Clear();
  query.SQL().Add("SELECT * FROM CUSTOMER WHERE CUST_NO = :p");
  query.Open();
  EXPECT_TRUE(query.IsEmpty());
  query.Close();
}

// A detail query takes its unset parameter from the master's current record and runs again
// when the master moves.
TEST_F(QueryTest, DetailFollowsMaster) {
  TVelQuery master;
  master.SetDatabaseName("DB1");
  master.SQL().Add("SELECT CUST_NO FROM CUSTOMER ORDER BY CUST_NO");
  master.Open();
  platform::dataset::TDataSource source;
  source.SetDataSet(&master);
  query.SQL().Add("SELECT NAME FROM CUSTOMER WHERE CUST_NO = :CUST_NO");
  query.SetDataSource(&source);
  query.Open();
  EXPECT_EQ(Column("NAME"), (std::vector<std::string>{"สมชาย ใจดี"}));
  master.Next();
  EXPECT_EQ(Column("NAME"), (std::vector<std::string>{"Alice"}));
  query.Close();
  platform::dataset::TDataSource own;
  own.SetDataSet(&query);
  EXPECT_THROW(query.SetDataSource(&own), platform::dataset::EDatabaseError);
  query.SetDataSource(nullptr);
  master.Close();
}

// SELECT ... INTO writes the result into a new table, here one of "MEMORY".
TEST_F(QueryTest, SelectInto) {
  query.SQL().Add("SELECT CUST_NO, NAME INTO MEMORY RICH FROM CUSTOMER WHERE CREDIT > 50");
  query.Open();
  query.Close();
  query.SQL().Clear();
  query.SQL().Add("SELECT NAME FROM MEMORY RICH ORDER BY CUST_NO");
  query.Open();
  EXPECT_EQ(Column("NAME"), (std::vector<std::string>{"สมชาย ใจดี", "Alice", "Bob"}));
  query.Close();
  // An existing table is not replaced.
  query.SQL().Clear();
  query.SQL().Add("SELECT CUST_NO INTO MEMORY RICH FROM CUSTOMER");
  try {
    query.Open();
    ADD_FAILURE() << "no failure";
  } catch (const EVelException& e) {
    EXPECT_EQ(e.NativeError(), 10403);
  }
  MemoryDatabase()->DropTable("RICH", nullptr, true);
}

// On a multi-user database the statement takes and gives back the read locks of its tables;
// a second workstation's query reads the same rows.
TEST_F(QueryTest, MultiUserRead) {
  db.reset();
  db = components_testing::MakeDatabase(tmp.path, true);
  db->Open();
  auto other_db = components_testing::MakeDatabase(tmp.path, true, "DB2");
  other_db->Open();
  TVelQuery other;
  other.SetDatabaseName("DB2");
  for (TVelQuery* q : {&query, &other}) {
    q->SQL().Add(
        "SELECT a.CUST_NO FROM CUSTOMER a, CUSTOMER b WHERE a.CUST_NO = b.CUST_NO "
        "AND a.CREDIT > 80 ORDER BY a.CUST_NO");
    q->Open();
  }
  EXPECT_EQ(Column("CUST_NO"), (std::vector<std::string>{"C1", "C2"}));
  EXPECT_EQ(other.RecordCount(), 2);
  other.Close();
  query.Close();
}

// A live request on one table gives an editable result read from the table itself; a join
// stays a read-only copy.
TEST_F(QueryTest, LiveResult) {
  query.RequestLive = true;
  query.SQL().Add("SELECT CUST_NO, NAME AS N FROM CUSTOMER WHERE CREDIT > 80 ORDER BY 2 DESC");
  query.Open();
  EXPECT_FALSE(query.ReadOnly());
  EXPECT_EQ(query.ResultTableName(), "");
  EXPECT_EQ(Column("CUST_NO"), (std::vector<std::string>{"C1", "C2"}));
  query.First();
  query.Edit();
  query.FieldByName("N").SetAsString("สมชาย ใหม่");
  query.Post();
  query.Close();
  query.RequestLive = false;
  query.SQL().Clear();
  query.SQL().Add("SELECT NAME FROM CUSTOMER WHERE CUST_NO = 'C1'");
  query.Open();
  EXPECT_EQ(query.FieldByName("NAME").AsString(), "สมชาย ใหม่");
  EXPECT_TRUE(query.ReadOnly());
  query.Close();
  query.RequestLive = true;
  query.SQL().Clear();
  query.SQL().Add("SELECT a.NAME FROM CUSTOMER a, CUSTOMER b WHERE a.CUST_NO = b.CUST_NO");
  query.Open();
  EXPECT_TRUE(query.ReadOnly());
  EXPECT_EQ(query.RecordCount(), 4);
  query.Close();
}

// A live request over a WHERE on a select-list expression's alias is answered read-only
// with only the rows the condition leaves.
TEST_F(QueryTest, LiveRequestOverAConditionOnAComputedColumnGetsItsRowsOnly) {
  query.RequestLive = true;
  query.SQL().Add(
      "SELECT CUST_NO, CREDIT * 2 AS TWICE FROM CUSTOMER WHERE TWICE > 160 ORDER BY CUST_NO");
  query.Open();
  EXPECT_TRUE(query.ReadOnly());
  EXPECT_EQ(Column("CUST_NO"), (std::vector<std::string>{"C1", "C2"}));
  EXPECT_EQ(Column("TWICE"), (std::vector<std::string>{"200", "501"}));
  query.Close();
}

// A live result adds a record as the table does: a required field left empty is refused as
// Post refuses it, inserted or appended, and nothing reaches the table.
TEST_F(QueryTest, LiveResultRefusesAnAddedRecordWithoutItsRequiredField) {
  query.RequestLive = true;
  query.SQL().Add("SELECT * FROM CUSTOMER");
  query.Open();
  ASSERT_FALSE(query.ReadOnly());
  ASSERT_TRUE(query.FieldByName("CUST_NO").Required);
  for (const bool append : {false, true}) {
    SCOPED_TRACE(append ? "append" : "insert");
    const std::vector<Value> values = {Value(), Value::Text("no number")};
    try {
      components_testing::AddRecord(query, append, values);
      ADD_FAILURE() << "the record was added";
    } catch (const platform::dataset::EDatabaseError& e) {
      EXPECT_STREQ(e.what(), "Field 'CUST_NO' must have a value");
    }
    EXPECT_EQ(query.State(), platform::dataset::TDataSetState::dsBrowse);
  }
  query.Close();
  query.RequestLive = false;
  query.SQL().Clear();
  query.SQL().Add("SELECT COUNT(*) AS N FROM CUSTOMER");
  query.Open();
  EXPECT_EQ(query.FieldByName("N").AsInteger(), 4);
  query.Close();
}

// Rows affected add up over the statements of a run and are kept after unprepare.
TEST_F(QueryTest, RowsAffected) {
  EXPECT_EQ(query.RowsAffected(), -1);
  query.SQL().Add("SELECT * FROM CUSTOMER");
  query.Prepare();
  EXPECT_EQ(query.RowsAffected(), 0);
  query.Open();
  query.Close();
  query.SQL().Clear();
  EXPECT_EQ(query.RowsAffected(), -1);
}

// A query prepared by the application with KeepTablesOpen keeps the table its INSERT writes
// open across runs with new parameter values; a failing run leaves it usable, and letting the text
// go closes it, so that another query can drop the table.
TEST_F(QueryTest, PreparedInsertOpensItsTableOnce) {
  db->StartTransaction();
  query.SQL().Add("INSERT INTO CUSTOMER (CUST_NO, NAME, CREDIT) VALUES (:no, :name, :credit)");
  query.KeepTablesOpen = true;
  query.Prepare();
  const int64_t opens_before = TVelLocalCursor::OpenCount.load();
  constexpr int kRows = 10000;
  for (int i = 0; i < kRows; ++i) {
    query.ParamByName("no").SetAsString("N" + std::to_string(i));
    query.ParamByName("name").SetAsString("ลูกค้า " + std::to_string(i));
    query.ParamByName("credit").SetAsCurrency(i % 100);
    query.ExecSQL();
    ASSERT_EQ(query.RowsAffected(), 1) << "row " << i;
  }
  EXPECT_EQ(TVelLocalCursor::OpenCount.load() - opens_before, 1);
  // A key that is already there fails; the next run still writes.
  query.ParamByName("no").SetAsString("N7");
  EXPECT_THROW(query.ExecSQL(), EVelEngineError);
  query.ParamByName("no").SetAsString("LAST");
  query.ExecSQL();
  db->Commit();

  TVelQuery check;
  check.SetDatabaseName("DB1");
  check.SQL().Add(
      "SELECT NAME, CREDIT FROM CUSTOMER WHERE CUST_NO = 'N9999' OR CUST_NO = "
      "'LAST' ORDER BY NAME");
  check.Open();
  EXPECT_EQ(check.RecordCount(), 2);
  EXPECT_EQ(check.FieldByName("NAME").AsString(), "ลูกค้า 9999");
  EXPECT_EQ(check.FieldByName("CREDIT").AsFloat(), 99);
  check.Close();
  check.SQL().Clear();
  check.SQL().Add("SELECT COUNT(*) AS N FROM CUSTOMER");
  check.Open();
  EXPECT_EQ(check.FieldByName("N").AsInteger(), 4 + kRows + 1);
  check.Close();

  query.SQL().Clear();
  check.SQL().Clear();
  check.SQL().Add("DROP TABLE CUSTOMER");
  EXPECT_NO_THROW(check.ExecSQL());
}

// Without KeepTablesOpen, as the program's windows run them: a prepared SELECT and a
// prepared INSERT open their table on every run, yet read its definitions once; a change
// of the table's structure made between runs shows at the next run.
TEST_F(QueryTest, PreparedStatementsReadTheTableDefinitionsOnce) {
  constexpr int kRuns = 1000;
  query.SQL().Add("SELECT * FROM CUSTOMER WHERE CUST_NO = :no");
  query.Prepare();
  TVelQuery insert;
  insert.SetDatabaseName("DB1");
  insert.SQL().Add("INSERT INTO CUSTOMER (CUST_NO, NAME) VALUES (:no, :name)");
  insert.Prepare();
  const auto fields_of_c2 = [&] {
    query.ParamByName("no").SetAsString("C2");
    query.Open();
    EXPECT_EQ(query.RecordCount(), 1);
    const int32_t fields = query.FieldCount();
    query.Close();
    return fields;
  };

  const int64_t loads = TVelDiskTableData::MetadataLoads.load();
  const int64_t opens = TVelLocalCursor::OpenCount.load();
  int32_t fields = 0;
  for (int i = 0; i < kRuns; ++i) fields = fields_of_c2();
  db->StartTransaction();
  for (int i = 0; i < kRuns; ++i) {
    insert.ParamByName("no").SetAsString("N" + std::to_string(i));
    insert.ParamByName("name").SetAsString("n");
    insert.ExecSQL();
  }
  db->Commit();
  EXPECT_GE(TVelLocalCursor::OpenCount.load() - opens, 2 * kRuns);  // opened every run
  EXPECT_LE(TVelDiskTableData::MetadataLoads.load() - loads, 1);

  TVelQuery alter;
  alter.SetDatabaseName("DB1");
  alter.SQL().Add("ALTER TABLE CUSTOMER ADD (EXTRA INTEGER)");
  alter.ExecSQL();
  EXPECT_EQ(fields_of_c2(), fields + 1);
  insert.ParamByName("no").SetAsString("LAST");
  insert.ExecSQL();
  TVelQuery count;
  count.SetDatabaseName("DB1");
  count.SQL().Add("SELECT COUNT(*) AS N FROM CUSTOMER");
  count.Open();
  EXPECT_EQ(count.FieldByName("N").AsInteger(), 4 + kRuns + 1);
}

// A prepared query that keeps its tables open reads them through the same table source on
// every run and in every statement of its script: each statement sees only its own
// condition, and rows written between runs show.
TEST_F(QueryTest, KeptTableSourceServesEachRunAndStatementAfresh) {
  // The first statement's condition must not stay with the table for the second, which
  // has none; the result is the last statement's.
  query.SQL().Add("SELECT NAME FROM CUSTOMER WHERE CUST_NO = :n;");
  query.SQL().Add("SELECT CUST_NO FROM CUSTOMER ORDER BY CUST_NO");
  query.KeepTablesOpen = true;
  query.Prepare();
  TVelQuery second;
  second.SetDatabaseName("DB1");
  second.SQL().Add("SELECT CUST_NO FROM CUSTOMER WHERE CREDIT >= :c ORDER BY CUST_NO");
  second.KeepTablesOpen = true;
  second.Prepare();
  TVelQuery writer;
  writer.SetDatabaseName("DB1");
  writer.SQL().Add("INSERT INTO CUSTOMER (CUST_NO, NAME, CREDIT) VALUES ('C5', 'Eve', 300)");
  const std::vector<std::string> four = {"C1", "C2", "C3", "C4"};
  const std::vector<std::string> five = {"C1", "C2", "C3", "C4", "C5"};
  const struct {
    const char* no;
    double credit;
    bool write_first;
    std::vector<std::string> all;
    std::vector<std::string> credited;
  } runs[] = {
      {"C1", 0, false, four, four},  {"C2", 100, false, four, {"C1", "C2"}},
      {"C9", 1000, false, four, {}}, {"C3", 250, true, five, {"C2", "C5"}},
      {"C5", 0, false, five, five},  {"C2", 100, false, five, {"C1", "C2", "C5"}},
  };
  for (const auto& run : runs) {
    SCOPED_TRACE(std::string(run.no) + " " + std::to_string(run.credit));
    if (run.write_first) writer.ExecSQL();
    query.ParamByName("n").SetAsString(run.no);
    query.Open();
    EXPECT_EQ(Column("CUST_NO"), run.all);
    query.Close();
    second.ParamByName("c").SetAsFloat(run.credit);
    second.Open();
    std::vector<std::string> credited;
    for (second.First(); !second.Eof(); second.Next()) {
      credited.push_back(second.FieldByName("CUST_NO").AsString());
    }
    EXPECT_EQ(credited, run.credited);
    second.Close();
  }
  query.Unprepare();
  second.Unprepare();
  // Nothing is left open: the table can go.
  writer.SQL().Clear();
  writer.SQL().Add("DROP TABLE CUSTOMER");
  EXPECT_NO_THROW(writer.ExecSQL());
}

// A prepared query that keeps its tables empties its result table at close and refills it
// on the next run whose columns are the same; a run whose columns differ (a longer computed
// text) gets a new table in its place. Every run reads only its own rows, from the first.
TEST_F(QueryTest, KeptResultTableIsRefilledOnlyForTheSameColumns) {
  const size_t before = TempTables();
  query.SQL().Add("SELECT CUST_NO, CUST_NO + :s AS LABEL FROM CUSTOMER WHERE CREDIT >= :c");
  query.SQL().Add("ORDER BY CUST_NO");
  query.KeepTablesOpen = true;
  query.Prepare();
  const struct {
    const char* suffix;
    double credit;
    std::vector<std::string> labels;
    bool same_table;
  } runs[] = {
      {"-a", 0, {"C1-a", "C2-a", "C3-a", "C4-a"}, false},
      {"-b", 100, {"C1-b", "C2-b"}, true},
      {"-c", 1000, {}, true},
      {"-d", 75, {"C1-d", "C2-d", "C4-d"}, true},
      {"-long", 75, {"C1-long", "C2-long", "C4-long"}, false},
      {"-short", 250, {"C2-short"}, false},
      {"-three", 0, {"C1-three", "C2-three", "C3-three", "C4-three"}, true},
  };
  std::string previous;
  for (const auto& run : runs) {
    SCOPED_TRACE(run.suffix);
    query.ParamByName("s").SetAsString(run.suffix);
    query.ParamByName("c").SetAsFloat(run.credit);
    query.Open();
    EXPECT_EQ(query.RecordCount(), static_cast<int64_t>(run.labels.size()));
    if (!run.labels.empty()) {
      EXPECT_EQ(query.RecNo(), 1);
    }
    EXPECT_EQ(Column("LABEL"), run.labels);
    EXPECT_EQ(query.ResultTableName() == previous, run.same_table);
    previous = query.ResultTableName();
    query.Close();
    EXPECT_EQ(TempTables(), before + 1);
  }
  query.Unprepare();
  EXPECT_EQ(TempTables(), before);
  EXPECT_EQ(query.ResultTableName(), "");
}

// A prepared statement is parsed once and runs again with each new set of parameter values,
// INSERT, UPDATE, DELETE and SELECT alike. A value of another type than the one it was
// parsed with, or a null where a value was, decides the parse anew; the answers stay right.
TEST_F(QueryTest, PreparedStatementsParseOnceAndTakeNewValues) {
  TVelQuery insert, update, select, remove;
  for (TVelQuery* q : {&insert, &update, &select, &remove}) q->SetDatabaseName("DB1");
  insert.SQL().Add("INSERT INTO CUSTOMER (CUST_NO, NAME, CREDIT) VALUES (:no, :name, :credit)");
  update.SQL().Add("UPDATE CUSTOMER SET CREDIT = CREDIT + :add WHERE CUST_NO = :no");
  select.SQL().Add("SELECT NAME, CREDIT FROM CUSTOMER WHERE CUST_NO = :no AND CREDIT >= :least");
  remove.SQL().Add("DELETE FROM CUSTOMER WHERE CUST_NO = :no");
  for (TVelQuery* q : {&insert, &update, &select, &remove}) q->Prepare();
  const int64_t parses = TVelSQLProcessor::ParseCount.load();
  constexpr int kRounds = 40;
  const auto name_of = [](int i) { return std::string("ลูกค้า ").append(std::to_string(i)); };
  for (int i = 0; i < kRounds; ++i) {
    const std::string no = std::string("P").append(std::to_string(i));
    insert.ParamByName("no").SetAsString(no);
    insert.ParamByName("name").SetAsString(name_of(i));
    insert.ParamByName("credit").SetAsInteger(i);
    insert.ExecSQL();
    update.ParamByName("add").SetAsInteger(i);
    update.ParamByName("no").SetAsString(no);
    update.ExecSQL();
    ASSERT_EQ(update.RowsAffected(), 1) << no;
    select.ParamByName("no").SetAsString(no);
    select.ParamByName("least").SetAsInteger(2 * i);
    select.Open();
    ASSERT_EQ(select.RecordCount(), 1) << no;
    EXPECT_EQ(select.FieldByName("NAME").AsString(), name_of(i));
    EXPECT_EQ(select.FieldByName("CREDIT").AsFloat(), 2 * i);
    select.Close();
    if (i % 2 == 1) {
      remove.ParamByName("no").SetAsString(no);
      remove.ExecSQL();
      EXPECT_EQ(remove.RowsAffected(), 1) << no;
    }
  }
  EXPECT_EQ(TVelSQLProcessor::ParseCount.load() - parses, 4);

  // Another type, then a null, then the first type again: each parses anew.
  update.ParamByName("add").SetAsFloat(0.5);
  update.ParamByName("no").SetAsString("P0");
  update.ExecSQL();
  insert.ParamByName("no").SetAsString("NONAME");
  insert.ParamByName("name").Clear();
  insert.ParamByName("credit").SetAsInteger(3);
  insert.ExecSQL();
  insert.ParamByName("no").SetAsString("NAMED");
  insert.ParamByName("name").SetAsString("named");
  insert.ExecSQL();
  EXPECT_EQ(TVelSQLProcessor::ParseCount.load() - parses, 7);

  TVelQuery check;
  check.SetDatabaseName("DB1");
  check.SQL().Add(
      "SELECT CUST_NO, NAME, CREDIT FROM CUSTOMER WHERE CUST_NO IN ('P0', 'P1', "
      "'P2', 'NONAME', 'NAMED') ORDER BY CUST_NO");
  check.Open();
  std::vector<std::string> rows;
  for (check.First(); !check.Eof(); check.Next()) {
    const platform::dataset::TField& name = check.FieldByName("NAME");
    std::string row = check.FieldByName("CUST_NO").AsString();
    row.append("|").append(name.IsNull() ? "NULL" : name.AsString()).append("|");
    row.append(std::to_string(check.FieldByName("CREDIT").AsFloat()));
    rows.push_back(std::move(row));
  }
  check.Close();
  EXPECT_EQ(rows, (std::vector<std::string>{"NAMED|named|3.000000", "NONAME|NULL|3.000000",
                                            "P0|ลูกค้า 0|0.500000", "P2|ลูกค้า 2|4.000000"}));
  check.SQL().Clear();
  check.SQL().Add("SELECT COUNT(*) AS N FROM CUSTOMER WHERE CUST_NO LIKE 'P%'");
  check.Open();
  EXPECT_EQ(check.FieldByName("N").AsInteger(), kRounds / 2);
  check.Close();
}

// The same query's own definition statement lets its kept table go before it runs.
TEST_F(QueryTest, PreparedScriptChangesTheTableItWrote) {
  query.SQL().Add("INSERT INTO CUSTOMER (CUST_NO) VALUES (:no);");
  query.SQL().Add("ALTER TABLE CUSTOMER ADD (EXTRA INTEGER);");
  query.SQL().Add("INSERT INTO CUSTOMER (CUST_NO, EXTRA) VALUES ('X' + :no, 5)");
  query.KeepTablesOpen = true;
  query.Prepare();
  query.ParamByName("no").SetAsString("A1");
  query.ExecSQL();
  EXPECT_EQ(query.RowsAffected(), 2);
  query.Unprepare();
  TVelQuery check;
  check.SetDatabaseName("DB1");
  check.SQL().Add("SELECT CUST_NO, EXTRA FROM CUSTOMER WHERE EXTRA = 5");
  check.Open();
  EXPECT_EQ(check.FieldByName("CUST_NO").AsString(), "XA1");
  check.Close();
}

// Refreshing a result runs its statement again: rows another statement added or changed
// since show, and the cursor comes back to the record it was on.
TEST_F(QueryTest, RefreshRunsTheStatementAgainAndKeepsTheRecord) {
  query.SQL().Add("SELECT CUST_NO, CREDIT FROM CUSTOMER ORDER BY CUST_NO");
  int refreshes = 0;
  query.AfterRefresh = [&](platform::dataset::TDataSet&) { ++refreshes; };
  query.Open();
  query.Next();
  ASSERT_EQ(query.FieldByName("CUST_NO").AsString(), "C2");
  TVelQuery other;
  other.SetDatabaseName("DB1");
  other.SQL().Add("INSERT INTO CUSTOMER (CUST_NO, NAME, CREDIT) VALUES ('C0', 'Zero', 5)");
  other.ExecSQL();
  other.SQL().Clear();
  other.SQL().Add("UPDATE CUSTOMER SET CREDIT = CREDIT + 1 WHERE CUST_NO <> 'C2'");
  other.ExecSQL();
  query.Refresh();
  EXPECT_EQ(refreshes, 1);
  EXPECT_EQ(query.RecordCount(), 5);
  // Still on C2 (its values unchanged), now the third row; the result shows the update.
  EXPECT_EQ(query.FieldByName("CUST_NO").AsString(), "C2");
  EXPECT_EQ(query.RecNo(), 3);
  double total = 0;
  for (query.First(); !query.Eof(); query.Next()) total += query.FieldByName("CREDIT").AsFloat();
  EXPECT_DOUBLE_EQ(total, 101 + 250.5 + 1 + 76 + 6);
  // A record that no longer holds the same values keeps its place by number.
  query.Last();
  other.SQL().Clear();
  other.SQL().Add("DELETE FROM CUSTOMER WHERE CUST_NO = 'C4'");
  other.ExecSQL();
  query.Refresh();
  EXPECT_EQ(query.RecordCount(), 4);
  EXPECT_EQ(query.FieldByName("CUST_NO").AsString(), "C3");
}

// A statement that fails on a value while its rows are copied leaves no TEMP table behind,
// and the query opens again once the text is mended.
TEST_F(QueryTest, FailingSelectLeavesNoTemporaryTable) {
  const size_t before = TempTables();
  const char* const kFailing[] = {
      "SELECT CUST_NO, TODATE('29/02/2023', 'DD/MM/YYYY') AS D FROM CUSTOMER ORDER BY CUST_NO",
      "SELECT CUST_NO, 9223372036854775807 + 1 AS N FROM CUSTOMER",
  };
  for (const char* text : kFailing) {
    query.Close();
    query.SQL().Clear();
    query.SQL().Add(text);
    EXPECT_ANY_THROW(query.Open()) << text;
    EXPECT_FALSE(query.Active());
    EXPECT_EQ(TempTables(), before) << text;
  }
  query.SQL().Clear();
  query.SQL().Add("SELECT CUST_NO FROM CUSTOMER ORDER BY CUST_NO");
  query.Open();
  EXPECT_EQ(query.RecordCount(), 4);
  query.Close();
  EXPECT_EQ(TempTables(), before);
}

// A statement whose rows pass the query memory limit fails with the engine's 30015 before
// any result table is made, and gives back what it took; it runs once the limit allows.
TEST_F(QueryTest, QueryPastTheMemoryLimitLeavesNoTemporaryTable) {
  const size_t before = TempTables();
  const int64_t held = TVelQueryMemory::InUse();
  TVelQueryMemory::SetLimit(256);
  query.SQL().Add("SELECT CUST_NO, NAME FROM CUSTOMER ORDER BY NAME");
  int32_t code = 0;
  try {
    query.Open();
  } catch (const EVelException& e) {
    code = e.NativeError();
  }
  TVelQueryMemory::SetLimit(0);
  EXPECT_EQ(code, 30015);
  EXPECT_FALSE(query.Active());
  EXPECT_EQ(TempTables(), before);
  EXPECT_EQ(TVelQueryMemory::InUse(), held);
  query.Open();
  EXPECT_EQ(query.RecordCount(), 4);
  query.Close();
  EXPECT_EQ(TempTables(), before);
}

// A read-only result is read in place from the rows the statement holds: its table in
// "TEMP" keeps no copy of them, the rows stay charged to the query memory while the query
// is open, and closing gives them back, also for a prepared query that keeps its emptied
// result table for the next run. A result with a memo column is still copied.
TEST_F(QueryTest, AnOpenResultKeepsTheStatementsRowsUntilItCloses) {
  const int64_t before = TVelQueryMemory::InUse();
  const auto result_table = [&] {
    return dynamic_cast<TVelTemporaryTableData*>(
        TemporaryDatabase()->FindTableData(query.ResultTableName()));
  };
  for (bool keep : {false, true}) {
    SCOPED_TRACE(keep ? "kept" : "not kept");
    query.SQL().SetText(
        "SELECT NAME, CREDIT * 2 AS TWICE FROM CUSTOMER WHERE CREDIT > :c "
        "ORDER BY NAME");
    query.KeepTablesOpen = keep;
    query.Prepare();
    for (double credit : {50.0, 90.0}) {
      query.ParamByName("c").SetAsFloat(credit);
      query.Open();
      ASSERT_NE(result_table(), nullptr);
      EXPECT_EQ(result_table()->Records(), nullptr);
      EXPECT_GT(TVelQueryMemory::InUse(), before);
      const std::vector<std::string> names = Column("NAME");
      EXPECT_EQ(names.size(), credit < 75 ? 3u : 2u);
      EXPECT_EQ(names.front(), "Alice");
      query.First();
      EXPECT_DOUBLE_EQ(query.FieldByName("TWICE").AsFloat(), 501.0);
      query.Close();
      EXPECT_EQ(TVelQueryMemory::InUse(), before);
    }
    query.Unprepare();
  }
  query.KeepTablesOpen = false;
  query.SQL().SetText("SELECT CUST_NO, NOTE FROM CUSTOMER");
  query.Open();
  ASSERT_NE(result_table(), nullptr);
  EXPECT_NE(result_table()->Records(), nullptr);
  EXPECT_EQ(query.RecordCount(), 4);
  query.Close();
  EXPECT_EQ(TVelQueryMemory::InUse(), before);
}

// A result read through the query shows every row as the statement gave it: values of each
// type, nulls, texts longer than their declared columns, memo values; the walk forwards and
// backwards, record numbers, bookmarks, Locate and a filter over a result larger than one
// growth step of the result store.
TEST_F(QueryTest, ResultRowsReadBackAsTheStatementGaveThem) {
  constexpr int kRows = 1200;
  query.SQL().Add("CREATE TABLE ITEMS (ID INTEGER, NAME CHAR(8), PRICE FLOAT, NOTE MEMO)");
  query.ExecSQL();
  query.SQL().Clear();
  query.SQL().Add("INSERT INTO ITEMS VALUES (:i, :n, :p, :m)");
  query.Prepare();
  const auto name_of = [](int i) { return i % 7 == 0 ? std::string() : "N" + std::to_string(i); };
  for (int i = 0; i < kRows; ++i) {
    query.ParamByName("i").SetAsInteger(i);
    if (i % 7 == 0) {
      query.ParamByName("n").Clear();
    } else {
      query.ParamByName("n").SetAsString(name_of(i));
    }
    query.ParamByName("p").SetAsFloat(i * 0.5);
    query.ParamByName("m").SetAsString(i % 100 == 0 ? "memo " + std::to_string(i) : "m");
    query.ExecSQL();
  }
  query.SQL().Clear();
  query.SQL().Add("SELECT ID, NAME, NAME + '/' + NAME AS TWICE, PRICE * 2 AS P2 FROM ITEMS");
  query.SQL().Add("ORDER BY ID DESC");
  query.Open();
  ASSERT_EQ(query.RecordCount(), kRows);
  int expected = kRows - 1;
  for (query.First(); !query.Eof(); query.Next(), --expected) {
    SCOPED_TRACE(expected);
    ASSERT_EQ(query.FieldByName("ID").AsInteger(), expected);
    const std::string name = name_of(expected);
    EXPECT_EQ(query.FieldByName("NAME").IsNull(), name.empty());
    EXPECT_EQ(query.FieldByName("NAME").AsString(), name);
    if (!name.empty()) {
      std::string twice = name;
      twice += '/';
      twice += name;
      EXPECT_EQ(query.FieldByName("TWICE").AsString(), twice);
    }
    EXPECT_DOUBLE_EQ(query.FieldByName("P2").AsFloat(), expected * 1.0);
  }
  EXPECT_EQ(expected, -1);
  query.Last();
  EXPECT_EQ(query.RecNo(), kRows);
  EXPECT_EQ(query.FieldByName("ID").AsInteger(), 0);
  query.Prior();
  EXPECT_EQ(query.FieldByName("ID").AsInteger(), 1);
  query.SetRecNo(1001);
  EXPECT_EQ(query.FieldByName("ID").AsInteger(), kRows - 1001);
  const platform::dataset::TBookmark mark = query.GetBookmark();
  query.First();
  query.GotoBookmark(mark);
  EXPECT_EQ(query.FieldByName("ID").AsInteger(), kRows - 1001);
  ASSERT_TRUE(query.Locate("NAME", {Value::Text("N1123")}, {}));
  EXPECT_EQ(query.FieldByName("ID").AsInteger(), 1123);
  EXPECT_EQ(query.RecNo(), kRows - 1123);
  query.SetFilterText("ID < 10");
  query.SetFiltered(true);
  std::vector<std::string> filtered;
  for (query.First(); !query.Eof(); query.Next()) {
    filtered.push_back(query.FieldByName("ID").AsString());
  }
  EXPECT_EQ(filtered, (std::vector<std::string>{"9", "8", "7", "6", "5", "4", "3", "2", "1", "0"}));
  query.SetFiltered(false);
  query.Close();
  // Memo values.
  query.SQL().Clear();
  query.SQL().Add("SELECT ID, NOTE FROM ITEMS WHERE ID < 301 ORDER BY ID");
  query.Open();
  std::vector<std::string> notes;
  for (query.First(); !query.Eof(); query.Next()) {
    if (query.FieldByName("ID").AsInteger() % 100 == 0) {
      notes.push_back(query.FieldByName("NOTE").AsString());
    }
  }
  EXPECT_EQ(notes, (std::vector<std::string>{"memo 0", "memo 100", "memo 200", "memo 300"}));
  query.Close();
}

// A text column is as wide as its declared length or its longest value (in characters),
// whether the rows come as read, sorted, or only the first of them are shown.
TEST_F(QueryTest, TextColumnsTakeTheLongestValuesLength) {
  query.SQL().Add("INSERT INTO CUSTOMER (CUST_NO, NAME) VALUES ('C5', 'น้ำผึ้ง ผู้ใหญ่')");
  query.ExecSQL();
  query.SQL().Clear();
  query.SQL().Add("INSERT INTO CUSTOMER (CUST_NO) VALUES ('C6')");
  query.ExecSQL();
  const auto characters = [](const std::string& text) {
    return static_cast<int32_t>(std::count_if(text.begin(), text.end(), [](char c) {
      return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
  };
  int32_t declared = -1;
  for (const char* sql : {
           "SELECT CUST_NO, NAME + '' AS N FROM CUSTOMER WHERE CUST_NO = 'none'",
           "SELECT CUST_NO, NAME + '' AS N FROM CUSTOMER WHERE CUST_NO = 'none' ORDER BY N",
           "SELECT CUST_NO, NAME + '' AS N FROM CUSTOMER WHERE CUST_NO = 'C6'",
           "SELECT CUST_NO, NAME + '' AS N FROM CUSTOMER",
           "SELECT CUST_NO, NAME + '' AS N FROM CUSTOMER ORDER BY CUST_NO DESC",
           // The longest (C5) is not among the first two shown.
           "SELECT TOP 2 CUST_NO, NAME + '' AS N FROM CUSTOMER ORDER BY CUST_NO",
       }) {
    SCOPED_TRACE(sql);
    query.Close();
    query.SQL().Clear();
    query.SQL().Add(sql);
    query.Open();
    int32_t longest = 1;
    for (query.First(); !query.Eof(); query.Next()) {
      longest = std::max(longest, characters(query.FieldByName("N").AsString()));
    }
    if (declared < 0) declared = query.FieldByName("N").Size();  // no rows: the column's own
    EXPECT_EQ(query.FieldByName("N").Size(), std::max(declared, longest));
  }
  query.Close();
}

// Several windows of one class each own a database component of the same name, on files
// of their own; every window's queries and the tables its statements open reach its own.
TEST_F(QueryTest, WindowsOfOneClassEachFindTheirOwnDatabaseComponent) {
  testing::TempPath second_file;
  std::remove(second_file.path.c_str());
  components_testing::CreateShopFile(second_file.path);
  int window_a = 0;
  int window_b = 0;
  auto db_a = std::make_unique<TVelDatabase>();
  db_a->Owner = &window_a;
  db_a->SetDatabaseName("d_rep");
  db_a->SetDatabaseFileName(tmp.path);
  auto db_b = std::make_unique<TVelDatabase>();
  db_b->Owner = &window_b;
  ASSERT_NO_THROW(db_b->SetDatabaseName("d_rep"));
  db_b->SetDatabaseFileName(second_file.path);
  // Within one window the name is still its component's alone.
  {
    TVelDatabase again;
    again.Owner = &window_a;
    EXPECT_THROW(again.SetDatabaseName("D_REP"), platform::dataset::EDatabaseError);
  }
  auto count_in = [&](const void* owner) {
    TVelQuery q;
    q.Owner = owner;
    q.SetDatabaseName("d_rep");
    q.SQL().Add("SELECT COUNT(*) AS N FROM CUSTOMER");
    q.Open();
    return q.FieldByName("N").AsString();
  };
  TVelQuery insert_b;
  insert_b.Owner = &window_b;
  insert_b.SetDatabaseName("d_rep");
  insert_b.SQL().Add("INSERT INTO CUSTOMER (CUST_NO, NAME) VALUES ('B1', 'only in b')");
  insert_b.ExecSQL();
  EXPECT_EQ(count_in(&window_a), "4");
  EXPECT_EQ(count_in(&window_b), "1");
  EXPECT_TRUE(db_a->Connected());
  EXPECT_TRUE(db_b->Connected());
}

}  // namespace
}  // namespace vel
