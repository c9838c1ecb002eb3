// The provider interface of the dataset and table components driven as a provider drives
// it: statements with parameters inside a transaction it begins and ends, the update
// handler, and the table's name, keys, order and the range its parameters set.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/components/database.h"
#include "engine/components/query/query.h"
#include "engine/components/table.h"
#include "engine/core/base/error_codes.h"
#include "engine/core/base/vel_exception.h"
#include "platform/dataset/dataset.h"
#include "tests/engine/components/components_test_support.h"
#include "tests/engine/components/full_disk_file_layer.h"

namespace vel {
namespace {

namespace pd = platform::dataset;
using components_testing::Value;

// One parameter is added per pair, in list order, and names need not be unique: two pairs named ""
// give two parameters that fill the first and second "?" of a statement, so the order of the list
// matters there.
pd::TParams NamedParams(const std::vector<std::pair<std::string, Value>>& values) {
  pd::TParams params;
  for (const auto& [name, value] : values) params.Add(name).SetValue(value);
  return params;
}

// SetUp builds a fresh shop file with five customers through a local table, then gives the member
// table its database and name but leaves it closed. Tests that need it open must open it
// themselves, and the checks that its flags are 0 rely on this closed start.
class ProviderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::remove(tmp.path.c_str());
    components_testing::CreateShopFile(tmp.path);
    db = components_testing::MakeDatabase(tmp.path, false);
    // Has to be in place before Open, which opens the files. The lambda keeps its own shared
    // pointer to the disk, so a limit a test changes later also applies to the files already open.
    db->FileLayerFactory = [d = disk] {
      return std::make_unique<vel::testing::FullDiskFileLayer>(d);
    };
    db->Open();
    TVelTable t;
    t.SetDatabaseName("DB1");
    t.SetTableName("CUSTOMER");
    // A second index that begins with NAME, needed by the range tests: it lets them limit the
    // first field alone, both fields, or wrongly the second without the first.
    t.AddIndex("BY_NAME_NO", "NAME;CUST_NO");
    t.Open();
    // C4 and C5 share the name Bob on purpose: a delete or a range by that name must reach two
    // rows, and only CUST_NO can tell them apart. The Thai names put text outside ASCII into the
    // name indexes.
    const struct {
      const char* no;
      const char* name;
    } rows[] = {{"C1", "สมชาย"}, {"C2", "Alice"}, {"C3", "สมหญิง"}, {"C4", "Bob"}, {"C5", "Bob"}};
    for (const auto& r : rows) {
      t.Append();
      t.FieldByName("CUST_NO").SetAsString(r.no);
      t.FieldByName("NAME").SetAsString(r.name);
      t.FieldByName("CREDIT").SetAsCurrency(10);
      t.Post();
    }
    table.SetDatabaseName("DB1");
    table.SetTableName("CUSTOMER");
  }

  // The customer numbers stored now, read by a query of their own.
  std::vector<std::string> StoredNumbers() {
    // Reading through a separate query keeps the answer free of the range, index and position of
    // the member table, and the ORDER BY lets tests compare with a plain list.
    TVelQuery q;
    q.SetDatabaseName("DB1");
    q.SQL().Add("SELECT CUST_NO FROM CUSTOMER ORDER BY CUST_NO");
    q.Open();
    std::vector<std::string> out;
    for (; !q.Eof(); q.Next()) out.push_back(q.FieldByName("CUST_NO").AsString());
    return out;
  }

  std::string NameOf(const std::string& no) {
    TVelQuery q;
    q.SetDatabaseName("DB1");
    q.SQL().Add("SELECT NAME FROM CUSTOMER WHERE CUST_NO = :no");
    q.ParamByName("no").SetAsString(no);
    q.Open();
    return q.Eof() ? std::string("<none>") : q.FieldByName("NAME").AsString();
  }

  // The customer numbers the table shows, first to last.
  std::vector<std::string> Shown() {
    // Walks the member table itself, so its current index and range decide what is listed, and its
    // cursor is left at the end.
    std::vector<std::string> out;
    for (table.First(); !table.Eof(); table.Next())
      out.push_back(table.FieldByName("CUST_NO").AsString());
    return out;
  }

  vel::testing::TempPath tmp;
  std::shared_ptr<vel::testing::Disk> disk = [] {
    auto d = std::make_shared<vel::testing::Disk>();
    // 2 to the 40th, about 1.1 million million, is far more than these tests write, so the disk
    // counts as unlimited until a test lowers the limit.
    d->limit = int64_t{1} << 40;
    return d;
  }();
  std::unique_ptr<TVelDatabase> db;
  // Members are destroyed from the last to the first: the table goes while its database still
  // exists, and the database before the disk and the path it was opened on.
  TVelTable table;
};

// The bit of DBFlags (value 1024) that must stay set while a transaction begun through the
// provider interface is running.
constexpr uint16_t kProviderFlag = 1u << 10;

// ---- Statements inside the provider's transaction

TEST_F(ProviderTest, StatementsWithParametersAreCommittedOrRolledBackTogether) {
  // The cases share one database and depend on their order. The commit case starts with 5 rows and
  // its insert makes 6, so the credit update touches 6. The rollback case starts from those 6,
  // touches 7 with C7 added, and must end with the same 6 rows and the name Alicia.
  const struct {
    const char* name;
    bool commit;
    const char* new_no;
    const char* new_c2_name;
    int64_t credited;
    std::vector<std::string> stored;
    const char* c2_name;
  } cases[] = {
      {"commit", true, "C6", "Alicia", 6, {"C1", "C2", "C3", "C4", "C5", "C6"}, "Alicia"},
      {"rollback", false, "C7", "Alicia 2", 7, {"C1", "C2", "C3", "C4", "C5", "C6"}, "Alicia"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    table.PSStartTransaction();
    EXPECT_TRUE(table.PSInTransaction()) << "a closed dataset that began a transaction";
    EXPECT_TRUE(db->InTransaction());
    EXPECT_EQ(table.PSExecuteStatement(
                  "INSERT INTO CUSTOMER (CUST_NO, NAME, CREDIT) VALUES (:no, :name, :credit)",
                  NamedParams({{"no", Value::Text(c.new_no)},
                               {"name", Value::Text("ร้านสมใจ")},
                               {"credit", Value::Currency(5)}})),
              1);
    // The provider's own statements put their values in "?" places.
    EXPECT_EQ(table.PSExecuteStatement(
                  "UPDATE CUSTOMER SET NAME = ? WHERE CUST_NO = ?",
                  NamedParams({{"", Value::Text(c.new_c2_name)}, {"", Value::Text("C2")}})),
              1);
    // Without a WHERE the count is the number of rows the transaction sees, which proves that the
    // uncommitted insert is visible to a later statement of the same transaction.
    EXPECT_EQ(table.PSExecuteStatement("UPDATE CUSTOMER SET CREDIT = CREDIT + 1", {}), c.credited);
    table.PSEndTransaction(c.commit);
    EXPECT_FALSE(table.PSInTransaction());
    EXPECT_FALSE(db->InTransaction());
    EXPECT_EQ(table.DBFlags(), 0) << "the database was not let go";
    EXPECT_EQ(StoredNumbers(), c.stored);
    EXPECT_EQ(NameOf("C2"), c.c2_name);
    EXPECT_EQ(NameOf(c.new_no), c.commit ? "ร้านสมใจ" : "<none>");
  }
}

// No transaction is begun here, so each delete has to be stored by itself: the two Bobs go first,
// then C1, which leaves C2 and C3. The flags are compared before and after for a closed table, an
// open one and a statement that fails.
TEST_F(ProviderTest, AStatementOutsideATransactionIsSavedAndTheFlagsAreLeftAsFound) {
  EXPECT_EQ(table.PSExecuteStatement("DELETE FROM CUSTOMER WHERE NAME = :n",
                                     NamedParams({{"n", Value::Text("Bob")}})),
            2);
  EXPECT_EQ(table.DBFlags(), 0);
  table.Open();
  // An open table may hold flags of its own, so the value found now is the yardstick for the later
  // checks, not 0.
  const uint16_t open_flags = table.DBFlags();
  EXPECT_EQ(table.PSExecuteStatement("DELETE FROM CUSTOMER WHERE CUST_NO = 'C1'", {}), 1);
  EXPECT_EQ(table.DBFlags(), open_flags);
  EXPECT_EQ(StoredNumbers(), (std::vector<std::string>{"C2", "C3"}));
  // A failed statement leaves the flags as found too.
  EXPECT_THROW(table.PSExecuteStatement("DELETE FROM NO_SUCH_TABLE", {}), EVelException);
  EXPECT_EQ(table.DBFlags(), open_flags);
}

TEST_F(ProviderTest, TheStatementRunsOnTheDatasetsOwnDatabaseComponent) {
  // Two windows, each with a component "DB1" on the file; the other window's comes first.
  int window_a = 0;
  int window_b = 0;
  // The integers merely lend their addresses as two distinct owners. Both databases answer to the
  // name DB1, so the owner is what can tell them apart.
  db->Owner = &window_a;
  auto db_b = components_testing::MakeDatabase(tmp.path, false);
  db_b->Owner = &window_b;
  db_b->Open();
  table.Owner = &window_b;
  table.PSStartTransaction();
  EXPECT_TRUE(db_b->InTransaction());
  EXPECT_FALSE(db->InTransaction());
  table.PSExecuteStatement("DELETE FROM CUSTOMER WHERE CUST_NO = :no",
                           NamedParams({{"no", Value::Text("C3")}}));
  table.PSEndTransaction(false);
  // Had the delete run on the other DB1 component, it would have been outside the transaction and
  // saved at once, and C3 would be gone despite the rollback.
  EXPECT_EQ(StoredNumbers(), (std::vector<std::string>{"C1", "C2", "C3", "C4", "C5"}))
      << "the rollback did not undo the statement";
}

// The refused start comes after a delete in the first transaction. Committing afterwards must
// still store that delete, which shows the refusal neither rolled back nor ended what was running.
TEST_F(ProviderTest, ASecondStartLeavesTheFirstTransactionRunning) {
  table.PSStartTransaction();
  table.PSExecuteStatement("DELETE FROM CUSTOMER WHERE CUST_NO = 'C4'", {});
  try {
    table.PSStartTransaction();
    ADD_FAILURE() << "a second start was taken";
  } catch (const pd::EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Database already in transaction");
  }
  // The failed start must not clear this bit on its way out, because it still belongs to the first
  // start.
  EXPECT_TRUE(table.DBFlags() & kProviderFlag);
  EXPECT_TRUE(table.PSInTransaction());
  table.PSEndTransaction(true);
  EXPECT_EQ(StoredNumbers(), (std::vector<std::string>{"C1", "C2", "C3", "C5"}));
}

TEST_F(ProviderTest, EndingWithoutATransactionIsRefused) {
  // Commit and rollback are both tried, since each must raise the engine's error and leave the
  // flags at 0 when no transaction is running.
  for (const bool commit : {true, false}) {
    try {
      table.PSEndTransaction(commit);
      ADD_FAILURE() << "ended a transaction nobody began";
    } catch (const EVelException& e) {
      EXPECT_EQ(e.NativeError(), kErrDatabaseIsNotIn);
    }
    EXPECT_EQ(table.DBFlags(), 0);
  }
}

// The long note gives the commit something that needs new space. After the failure the insert has
// to be gone, the transaction closed and the database still usable.
TEST_F(ProviderTest, ACommitTheDiskRefusesIsRolledBackAndReported) {
  table.PSStartTransaction();
  table.PSExecuteStatement("INSERT INTO CUSTOMER (CUST_NO, NOTE) VALUES ('C9', :note)",
                           NamedParams({{"note", Value::Text(std::string(20000, 'n'))}}));
  // Sets the limit to what is already taken, so the disk can't grow any more. This comes after the
  // insert so that the statement succeeds and the commit is what fails.
  disk->limit = disk->Taken();
  try {
    table.PSEndTransaction(true);
    ADD_FAILURE() << "the commit was reported made";
  } catch (const EVelException& e) {
    EXPECT_EQ(e.NativeError(), kErrDiskFull);
  }
  EXPECT_FALSE(db->InTransaction()) << "the failed commit left the transaction open";
  EXPECT_FALSE(table.PSInTransaction());
  EXPECT_EQ(table.DBFlags(), 0);
  // Room is given back before the next transaction, whose commit would otherwise meet the same
  // full disk.
  disk->limit = int64_t{1} << 40;
  EXPECT_EQ(StoredNumbers(), (std::vector<std::string>{"C1", "C2", "C3", "C4", "C5"}));
  // The database takes the next transaction.
  table.PSStartTransaction();
  table.PSExecuteStatement("DELETE FROM CUSTOMER WHERE CUST_NO = 'C1'", {});
  table.PSEndTransaction(true);
  EXPECT_EQ(StoredNumbers(), (std::vector<std::string>{"C2", "C3", "C4", "C5"}));
}

// The transaction belongs to the database, not to the dataset that began it: started through the
// query, it must also show on the table. The rollback must leave the query open.
TEST_F(ProviderTest, AnOpenQueryIsInItsDatabasesTransaction) {
  TVelQuery q;
  q.SetDatabaseName("DB1");
  q.SQL().Add("SELECT * FROM CUSTOMER");
  q.Open();
  table.Open();
  EXPECT_FALSE(q.PSInTransaction());
  q.PSStartTransaction();
  EXPECT_TRUE(q.PSInTransaction()) << "an open query answered from its result's session";
  EXPECT_TRUE(table.PSInTransaction());
  q.PSEndTransaction(false);
  EXPECT_FALSE(q.PSInTransaction());
  EXPECT_TRUE(q.Active());
}

TEST_F(ProviderTest, TheQuoteCharQuotesNamesInAStatement) {
  const std::string quote = TVelDataSet::PSGetQuoteChar();
  EXPECT_EQ(quote, "`");
  EXPECT_TRUE(TVelDataSet::PSIsSQLBased());
  EXPECT_TRUE(TVelDataSet::PSIsSQLSupported());
  // Table and field names are quoted alike, so the statement runs only if the parser takes the
  // character PSGetQuoteChar returns in both places.
  const std::string sql = "UPDATE " + quote + "CUSTOMER" + quote + " SET " + quote + "NAME" +
                          quote + " = ? WHERE " + quote + "CUST_NO" + quote + " = ?";
  EXPECT_EQ(table.PSExecuteStatement(
                sql, NamedParams({{"", Value::Text("Carol")}, {"", Value::Text("C1")}})),
            1);
  EXPECT_EQ(NameOf("C1"), "Carol");
}

// ---- The update handler

TEST_F(ProviderTest, UpdateRecordAnswersWhatTheHandlerDid) {
  // The table serves as its own delta here, so the handler can check that it is handed the very
  // dataset passed to PSUpdateRecord.
  table.Open();
  ASSERT_TRUE(table.Locate("CUST_NO", {Value::Text("C2")}, {}));
  EXPECT_FALSE(table.PSUpdateRecord(pd::ukModify, table)) << "no handler";

  const struct {
    const char* name;
    pd::TUpdateAction answer;
    bool applied;
  } cases[] = {{"applied", pd::uaApplied, true},
               {"left as given", pd::uaFail, false},
               {"skipped", pd::uaSkip, false},
               {"aborted", pd::uaAbort, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both variables start with values the handler must not see, uaApplied and ukDelete. If the
    // handler were not called, the checks after the call would fail.
    pd::TUpdateAction given = pd::uaApplied;
    pd::TUpdateKind kind_seen = pd::ukDelete;
    table.OnUpdateRecord = [&](pd::TDataSet& delta, pd::TUpdateKind kind,
                               pd::TUpdateAction& action) {
      given = action;
      kind_seen = kind;
      EXPECT_EQ(&delta, &table);
      // In the "left as given" case the action isn't touched, so the false answer comes from the
      // uaFail that was handed in. Of the four answers, uaApplied alone makes PSUpdateRecord
      // return true.
      if (c.answer != pd::uaFail) action = c.answer;
    };
    EXPECT_EQ(table.PSUpdateRecord(pd::ukModify, table), c.applied);
    EXPECT_EQ(given, pd::uaFail);
    EXPECT_EQ(kind_seen, pd::ukModify);
  }
}

TEST_F(ProviderTest, AHandlerAppliesTheDeltaInsideTheProvidersTransaction) {
  // The delta: the changed record as a provider hands it over.
  TVelQuery delta;
  delta.SetDatabaseName("DB1");
  delta.SQL().Add("SELECT CUST_NO, NAME FROM CUSTOMER WHERE CUST_NO = 'C3'");
  delta.Open();
  table.OnUpdateRecord = [&](pd::TDataSet& d, pd::TUpdateKind kind, pd::TUpdateAction& action) {
    // Returning without setting the action leaves it at uaFail, which is why the ukModify call
    // below answers false.
    if (kind != pd::ukDelete) return;
    const int64_t rows =
        table.PSExecuteStatement("DELETE FROM CUSTOMER WHERE CUST_NO = :CUST_NO",
                                 NamedParams({{"CUST_NO", d.FieldByName("CUST_NO").GetValue()}}));
    // The delete counts as applied when it hit exactly one row. With 0 rows, for example when the
    // customer is already gone, the action stays uaFail.
    if (rows == 1) action = pd::uaApplied;
  };
  table.PSStartTransaction();
  EXPECT_TRUE(table.PSUpdateRecord(pd::ukDelete, delta));
  EXPECT_FALSE(table.PSUpdateRecord(pd::ukModify, delta));
  table.PSEndTransaction(false);
  EXPECT_EQ(StoredNumbers(), (std::vector<std::string>{"C1", "C2", "C3", "C4", "C5"}));
  // The same open delta is used a second time: the rollback brought C3 back, so the delete finds
  // its row again, and this time it is committed.
  table.PSStartTransaction();
  EXPECT_TRUE(table.PSUpdateRecord(pd::ukDelete, delta));
  table.PSEndTransaction(true);
  EXPECT_EQ(StoredNumbers(), (std::vector<std::string>{"C1", "C2", "C4", "C5"}));
}

// ---- The table's name, keys and order

TEST_F(ProviderTest, TheTableNameIsTheCommandText) {
  EXPECT_EQ(table.PSGetTableName(), "CUSTOMER");
  // An empty command text is ignored, so the name set before stays.
  table.PSSetCommandText("");
  EXPECT_EQ(table.TableName(), "CUSTOMER");
  table.PSSetCommandText("market");
  EXPECT_EQ(table.PSGetTableName(), "market");
  // A provider writes the name between back-quotes: one that holds a back-quote would end
  // there and the rest would run as statements of their own.
  table.PSSetCommandText("x`; DELETE FROM CUSTOMER; --");
  // The name is reported as empty, which leaves the caller nothing to put between quotes.
  EXPECT_EQ(table.PSGetTableName(), "");
  TVelTable open;
  open.SetDatabaseName("DB1");
  open.SetTableName("CUSTOMER");
  open.Open();
  // An open table refuses a new name and keeps the old one, since its cursor is already on
  // CUSTOMER.
  EXPECT_THROW(open.PSSetCommandText("market"), pd::EDatabaseError);
  EXPECT_EQ(open.TableName(), "CUSTOMER");
}

TEST_F(ProviderTest, KeyFieldsComeFromTheFirstUniqueIndexElseTheWholeRow) {
  {
    TVelTable plain;
    plain.SetDatabaseName("DB1");
    plain.SetTableName("NOTES");
    plain.FieldDefs().Add("LINE_NO", pd::ftInteger);
    plain.FieldDefs().Add("TEXT", pd::ftString, 20);
    // Options 0 make this an ordinary index, not a unique one, so BY_LINE must not be offered as
    // the key.
    plain.IndexDefs().Add("BY_LINE", "LINE_NO", 0);
    plain.CreateTable();
  }
  // Without a unique index the answer depends on the table being open: NOTES gives both its fields
  // when open and an empty string when closed. A table that doesn't exist also gives an empty
  // string and no exception.
  const struct {
    const char* name;
    const char* table;
    bool open;
    const char* keys;
  } cases[] = {
      {"unique index, open", "CUSTOMER", true, "CUST_NO"},
      {"unique index, closed", "CUSTOMER", false, "CUST_NO"},
      {"no unique index, open", "NOTES", true, "LINE_NO;TEXT"},
      {"no unique index, closed", "NOTES", false, ""},
      {"no such table", "NOWHERE", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TVelTable t;
    t.SetDatabaseName("DB1");
    t.SetTableName(c.table);
    if (c.open) t.Open();
    EXPECT_EQ(t.PSGetKeyFields(), c.keys);
  }
}

// The table component speaks UTF-8 for names as for values: a table of a Thai name opens by
// that name, and its name and key fields (Thai too) come back in UTF-8, so the statement a
// provider builds from them runs; the keys of a table without a unique index are its fields.
TEST_F(ProviderTest, AThaiTableIsNamedInUtf8BothWays) {
  for (const char* sql :
       {"CREATE TABLE สินค้า (รหัส CHAR(10) NOT NULL, ชื่อ CHAR(40), PRIMARY KEY (รหัส))",
        "INSERT INTO สินค้า (รหัส, ชื่อ) VALUES ('P1', 'ปากกา')",
        "INSERT INTO สินค้า (รหัส, ชื่อ) VALUES ('P2', 'ดินสอ')",
        "CREATE TABLE บันทึก (บรรทัด INTEGER, ข้อความ CHAR(20))",
        "INSERT INTO บันทึก (บรรทัด, ข้อความ) VALUES (1, 'ปากกา')"}) {
    TVelQuery q;
    q.SetDatabaseName("DB1");
    q.SQL().Add(sql);
    q.ExecSQL();
  }
  // The values in key_values stand in the order of the fields in keys, because they are bound by
  // place to the "?" marks built from that list.
  const struct {
    const char* table;
    const char* keys;
    std::vector<Value> key_values;  // of the row the statement changes
    const char* set;                // the field it changes
  } cases[] = {
      {"สินค้า", "รหัส", {Value::Text("P1")}, "ชื่อ"},
      {"บันทึก", "บรรทัด;ข้อความ", {Value::Int(1), Value::Text("ปากกา")}, "บรรทัด"},
  };
  const std::string quote = TVelDataSet::PSGetQuoteChar();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.table);
    TVelTable t;
    t.SetDatabaseName("DB1");
    t.SetTableName(c.table);
    EXPECT_TRUE(t.Exists());
    t.Open();
    EXPECT_GE(t.RecordCount(), 1);
    const std::string name = t.PSGetTableName();
    const std::string keys = t.PSGetKeyFields();
    EXPECT_EQ(name, c.table);
    EXPECT_EQ(keys, c.keys);
    t.Close();
    // As a provider builds its statement: every key field compared with a value.
    std::string sql = "UPDATE " + quote + name + quote + " SET " + quote + c.set + quote + " = " +
                      quote + c.set + quote + " WHERE ";
    pd::TParams params;
    const std::vector<std::string> key_names = pd::SplitFieldNames(keys);
    // For two key fields this gives two comparisons joined by AND, with a value added for each in
    // the same pass so that marks and parameters stay in step.
    for (size_t k = 0; k < key_names.size(); ++k) {
      if (k > 0) sql += " AND ";
      sql += quote + key_names[k] + quote + " = ?";
      // The check of the keys above doesn't stop the test, so a longer key list can get this far;
      // at() then throws instead of reading past the values.
      params.Add("").SetValue(c.key_values.at(k));
    }
    EXPECT_EQ(t.PSExecuteStatement(sql, params), 1);
  }
}

TEST_F(ProviderTest, DefaultOrderIsTheCurrentIndexElseTheFirstUniqueOne) {
  const struct {
    const char* name;
    const char* index_name;
    const char* index_fields;
    const char* fields;  // nullptr: none
  } cases[] = {
      {"by index name", "BY_NAME", "", "NAME"},
      {"by field names", "", "NAME;CUST_NO", "NAME;CUST_NO"},
      {"natural order", "", "", "CUST_NO"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TVelTable t;
    t.SetDatabaseName("DB1");
    t.SetTableName("CUSTOMER");
    // An empty string means the property is left unset. With neither set, the table is in natural
    // order and the unique index on CUST_NO has to supply the default.
    if (*c.index_name) t.SetIndexName(c.index_name);
    if (*c.index_fields) t.SetIndexFieldNames(c.index_fields);
    t.Open();
    std::unique_ptr<pd::TIndexDef> order = t.PSGetDefaultOrder();
    ASSERT_NE(order, nullptr);
    EXPECT_EQ(order->Fields, c.fields);
    // A copy of its own: changing it changes nothing of the table's.
    order->Fields = "X";
    for (int32_t i = 0; i < t.IndexDefs().Count(); ++i) EXPECT_NE(t.IndexDefs()[i].Fields, "X");
  }
  TVelTable closed;
  closed.SetDatabaseName("DB1");
  closed.SetTableName("CUSTOMER");
  EXPECT_EQ(closed.PSGetDefaultOrder(), nullptr) << "no fields shown, none exist";
}

TEST_F(ProviderTest, IndexDefsAreChosenByTheirOptions) {
  table.Open();
  // The value 0 asks for no particular option and so returns the three indexes. BY_NO is unique
  // but not primary, hence the empty list for ixPrimary.
  const struct {
    const char* name;
    uint8_t types;
    std::vector<std::string> indexes;
  } cases[] = {
      {"all", 0, {"BY_NO", "BY_NAME", "BY_NAME_NO"}},
      {"unique", pd::ixUnique, {"BY_NO"}},
      {"primary", pd::ixPrimary, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<pd::TIndexDefs> defs = table.PSGetIndexDefs(c.types);
    std::vector<std::string> names;
    for (int32_t i = 0; i < defs->Count(); ++i) names.push_back((*defs)[i].Name);
    // Both lists are sorted because the order in which the indexes come back isn't part of what is
    // tested.
    std::sort(names.begin(), names.end());
    std::vector<std::string> expected = c.indexes;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
  }
}

// ---- The range a provider's parameters set

TEST_F(ProviderTest, ParametersPutARangeOnTheTable) {
  // A named value goes to the index field of that name, whatever its place in the list: CUST_NO
  // before NAME still finds C5 on BY_NAME_NO. An unnamed value goes by its position. A key that no
  // row has gives an empty table, not an error.
  const struct {
    const char* name;
    const char* index;
    std::vector<std::pair<std::string, Value>> params;
    std::vector<std::string> shown;
  } cases[] = {
      {"named", "BY_NO", {{"CUST_NO", Value::Text("C2")}}, {"C2"}},
      {"by place", "BY_NO", {{"", Value::Text("C3")}}, {"C3"}},
      {"named, other index", "BY_NAME", {{"NAME", Value::Text("Bob")}}, {"C4", "C5"}},
      {"first field of two", "BY_NAME_NO", {{"NAME", Value::Text("Bob")}}, {"C4", "C5"}},
      {"both fields of two",
       "BY_NAME_NO",
       {{"CUST_NO", Value::Text("C5")}, {"NAME", Value::Text("Bob")}},
       {"C5"}},
      {"no such key", "BY_NO", {{"CUST_NO", Value::Text("C9")}}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TVelTable t;
    t.SetDatabaseName("DB1");
    t.SetTableName("CUSTOMER");
    t.SetIndexName(c.index);
    // The table is still closed at this point, so PSSetParams has to open it before it can set the
    // range.
    t.PSSetParams(NamedParams(c.params));
    EXPECT_TRUE(t.Active());
    std::vector<std::string> shown;
    for (t.First(); !t.Eof(); t.Next()) shown.push_back(t.FieldByName("CUST_NO").AsString());
    EXPECT_EQ(shown, c.shown);
    // The rows read afresh keep the range.
    t.PSReset();
    shown.clear();
    for (t.First(); !t.Eof(); t.Next()) shown.push_back(t.FieldByName("CUST_NO").AsString());
    EXPECT_EQ(shown, c.shown) << "after PSReset";
  }
}

// Passing no parameters is the way back to the full table: the range on C2 is removed, not kept
// from the previous call.
TEST_F(ProviderTest, AnEmptyParameterListLiftsTheRange) {
  table.SetIndexName("BY_NO");
  table.PSSetParams(NamedParams({{"CUST_NO", Value::Text("C2")}}));
  ASSERT_EQ(Shown(), (std::vector<std::string>{"C2"}));
  table.PSSetParams(pd::TParams());
  EXPECT_EQ(Shown(), (std::vector<std::string>{"C1", "C2", "C3", "C4", "C5"}));
}

TEST_F(ProviderTest, ParametersThatCannotLimitTheIndexChangeNothing) {
  // Four cases are refused for the parameters' names or places, with a dataset error and its text:
  // CUST_NO alone on BY_NAME_NO, say, skips the first field, and two values are one too many for
  // BY_NO. The last has a proper name and place but a value the engine rejects, so it raises
  // EVelException.
  const struct {
    const char* name;
    const char* index;
    std::vector<std::pair<std::string, Value>> params;
    const char* message;  // nullptr: an engine error
  } cases[] = {
      {"not an index field",
       "BY_NO",
       {{"CREDIT", Value::Currency(10)}},
       "Field 'CREDIT' is not a field of the current index"},
      {"no such field", "BY_NO", {{"AREA", Value::Text("x")}}, "Field 'AREA' not found"},
      {"a gap before it",
       "BY_NAME_NO",
       {{"CUST_NO", Value::Text("C4")}},
       "No value for index field 'NAME'"},
      {"past the index",
       "BY_NO",
       {{"", Value::Text("C1")}, {"", Value::Text("C2")}},
       "Field index out of range"},
      {"a value the key cannot take",
       "BY_NO",
       {{"CUST_NO", Value::Text("C\xF0\x9F\x98\x80")}},
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TVelTable t;
    t.SetDatabaseName("DB1");
    t.SetTableName("CUSTOMER");
    t.SetIndexName(c.index);
    t.Open();
    // A range in force before: "Bob" on the name index, "C4" on the others.
    if (std::string(c.index) == "BY_NO")
      t.PSSetParams(NamedParams({{"CUST_NO", Value::Text("C4")}}));
    else
      t.PSSetParams(NamedParams({{"NAME", Value::Text("Bob")}}));
    std::vector<std::string> before;
    for (t.First(); !t.Eof(); t.Next()) before.push_back(t.FieldByName("CUST_NO").AsString());
    // The earlier range must show rows, C4 on BY_NO or C4 and C5 on BY_NAME_NO. Otherwise a failed
    // call that emptied the table would still pass the comparison.
    ASSERT_FALSE(before.empty());
    if (c.message != nullptr) {
      try {
        t.PSSetParams(NamedParams(c.params));
        ADD_FAILURE() << "taken";
      } catch (const pd::EDatabaseError& e) {
        EXPECT_EQ(std::string(e.what()), c.message);
      }
    } else {
      EXPECT_THROW(t.PSSetParams(NamedParams(c.params)), EVelException);
    }
    // The refused call must leave the table browsing, not halfway through setting a range, and the
    // rows listed next must be those of the earlier range.
    EXPECT_EQ(t.State(), pd::TDataSetState::dsBrowse);
    std::vector<std::string> after;
    for (t.First(); !t.Eof(); t.Next()) after.push_back(t.FieldByName("CUST_NO").AsString());
    EXPECT_EQ(after, before);
  }
}

}  // namespace
}  // namespace vel
