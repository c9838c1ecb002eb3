// Names across the components' boundary: the program names tables, fields and indexes in
// UTF-8, the file holds them in CP874. Thai names made by SQL are used through the table and
// the query components by their UTF-8 names, names made through the table component are
// used by SQL, and a name CP874 cannot hold is refused (20300) with nothing made.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine/components/query/query.h"
#include "engine/components/table.h"
#include "engine/core/base/error_chain.h"
#include "engine/core/base/vel_exception.h"
#include "tests/engine/components/components_test_support.h"

namespace vel {
namespace {

namespace pd = platform::dataset;
using components_testing::Value;

class NamesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db = components_testing::OpenFreshShopFile(tmp.path, false);
  }

  void Exec(const std::string& sql) {
    TVelQuery q;
    q.SetDatabaseName("DB1");
    q.SQL().Add(sql);
    q.ExecSQL();
  }

  // The first column of the rows a statement gives, read by the field's name.
  std::vector<std::string> Column(const std::string& sql, const std::string& field) {
    TVelQuery q;
    q.SetDatabaseName("DB1");
    q.SQL().Add(sql);
    q.Open();
    std::vector<std::string> out;
    for (q.First(); !q.Eof(); q.Next()) out.push_back(q.FieldByName(field).AsString());
    return out;
  }

  // The Thai goods table, made by SQL: primary key รหัส, index ตามราคา on ราคา descending,
  // index ตามชื่อ on ชื่อ.
  void MakeGoodsBySql() {
    for (const char* sql :
         {"CREATE TABLE สินค้า (รหัส CHAR(10) NOT NULL, ชื่อ CHAR(40), ราคา INTEGER, "
          "PRIMARY KEY (รหัส), INDEX ตามราคา (ราคา DESC))",
          "CREATE INDEX ตามชื่อ ON สินค้า (ชื่อ)",
          "INSERT INTO สินค้า (รหัส, ชื่อ, ราคา) VALUES ('P1', 'ปากกา', 20)",
          "INSERT INTO สินค้า (รหัส, ชื่อ, ราคา) VALUES ('P2', 'ดินสอ', 5)",
          "INSERT INTO สินค้า (รหัส, ชื่อ, ราคา) VALUES ('P3', 'ยางลบ', 10)"}) {
      Exec(sql);
    }
  }

  // The same table made through the table component.
  void MakeGoodsByTable() {
    TVelTable t;
    t.SetDatabaseName("DB1");
    t.SetTableName("สินค้า");
    t.FieldDefs().Add("รหัส", pd::ftString, 10, true);
    t.FieldDefs().Add("ชื่อ", pd::ftString, 40);
    t.FieldDefs().Add("ราคา", pd::ftInteger);
    t.IndexDefs().Add("หลัก", "รหัส", pd::ixPrimary);
    t.IndexDefs().Add("ตามชื่อ", "ชื่อ", 0);
    t.CreateTable();
    t.Open();
    t.InsertRecord({Value::Text("P1"), Value::Text("ปากกา"), Value::Int(20)});
    t.InsertRecord({Value::Text("P2"), Value::Text("ดินสอ"), Value::Int(5)});
    t.InsertRecord({Value::Text("P3"), Value::Text("ยางลบ"), Value::Int(10)});
    t.Close();
  }

  static std::vector<std::string> Walk(pd::TDataSet& ds, const std::string& field) {
    std::vector<std::string> out;
    for (ds.First(); !ds.Eof(); ds.Next()) out.push_back(ds.FieldByName(field).AsString());
    return out;
  }

  // The message of what run raises; none, and the test fails, when it goes through.
  static std::string RefusalOf(const std::function<void()>& run) {
    try {
      run();
    } catch (const std::exception& e) {
      return e.what();
    }
    ADD_FAILURE() << "not refused";
    return {};
  }

  static std::vector<std::string> FieldNames(pd::TDataSet& ds) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < ds.FieldDefs().Count(); ++i) out.push_back(ds.FieldDefs()[i].Name);
    return out;
  }

  testing::TempPath tmp;
  std::unique_ptr<TVelDatabase> db;
};

using Rows = std::vector<std::string>;

// Every way the table component takes or answers a field or index name, on a table whose
// names SQL gave in CP874.
TEST_F(NamesTest, ThaiFieldsAndIndexesMadeBySqlAreUsedByTheirUtf8Names) {
  MakeGoodsBySql();
  TVelTable t;
  t.SetDatabaseName("DB1");
  t.SetTableName("สินค้า");
  t.InitFieldDefs();  // without opening
  EXPECT_EQ(FieldNames(t), (Rows{"รหัส", "ชื่อ", "ราคา"}));
  t.UpdateIndexDefs();
  const pd::TIndexDef* by_name = t.IndexDefs().FindByName("ตามชื่อ");
  ASSERT_NE(by_name, nullptr);
  EXPECT_EQ(by_name->Fields, "ชื่อ");
  const pd::TIndexDef* by_price = t.IndexDefs().FindByName("ตามราคา");
  ASSERT_NE(by_price, nullptr);
  EXPECT_EQ(by_price->DescFields, "ราคา");

  t.SetIndexName("ตามชื่อ");
  t.Open();
  EXPECT_EQ(FieldNames(t), (Rows{"รหัส", "ชื่อ", "ราคา"}));
  EXPECT_TRUE(t.FieldByName("รหัส").Required);
  EXPECT_EQ(t.AdvFieldDefs.GetItem(1).Name, "ชื่อ");
  EXPECT_NE(t.FindField("ราคา"), nullptr);
  EXPECT_EQ(t.GetIndexField(0).FieldName(), "ชื่อ");
  EXPECT_EQ(Walk(t, "รหัส"), (Rows{"P2", "P1", "P3"}));  // ดินสอ, ปากกา, ยางลบ
  EXPECT_EQ(t.PSGetKeyFields(), "รหัส");

  t.SetRange({Value::Text("ปากกา")}, {Value::Text("ปากกา")});
  EXPECT_EQ(Walk(t, "รหัส"), (Rows{"P1"}));
  t.CancelRange();

  EXPECT_TRUE(t.Locate("ชื่อ;ราคา", {Value::Text("ยางลบ"), Value::Int(10)}, {}));
  EXPECT_EQ(t.FieldByName("รหัส").AsString(), "P3");
  const std::vector<Value> found = t.Lookup("รหัส", {Value::Text("P1")}, "ชื่อ;ราคา");
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].AsString(), "ปากกา");
  EXPECT_EQ(found[1].AsInteger(), 20);

  t.SetIndexFieldNames("รหัส");
  EXPECT_EQ(Walk(t, "รหัส"), (Rows{"P1", "P2", "P3"}));
  t.SetIndexName("ตามราคา");
  EXPECT_EQ(Walk(t, "รหัส"), (Rows{"P1", "P3", "P2"}));
  t.SetTemporaryIndex({"ชื่อ"}, {"DESC"}, {"CASE"});
  EXPECT_EQ(Walk(t, "รหัส"), (Rows{"P3", "P1", "P2"}));
  t.Close();

  // The same names through the query, its result's own names too.
  TVelQuery q;
  q.SetDatabaseName("DB1");
  q.SQL().Add("SELECT รหัส, ชื่อ AS สินค้าที่ขาย, ราคา FROM สินค้า ORDER BY ราคา DESC");
  q.Open();
  EXPECT_EQ(FieldNames(q), (Rows{"รหัส", "สินค้าที่ขาย", "ราคา"}));
  EXPECT_EQ(Walk(q, "สินค้าที่ขาย"), (Rows{"ปากกา", "ยางลบ", "ดินสอ"}));
  EXPECT_TRUE(q.Locate("รหัส", {Value::Text("P2")}, {}));
  EXPECT_EQ(q.FieldByName("ราคา").AsInteger(), 5);
  EXPECT_EQ(q.Lookup("ราคา", {Value::Int(10)}, "รหัส").at(0).AsString(), "P3");
  const std::unique_ptr<pd::TIndexDef> order = q.PSGetDefaultOrder();
  ASSERT_NE(order, nullptr);
  EXPECT_EQ(order->Fields, "ราคา");
  EXPECT_EQ(order->DescFields, "ราคา");
  q.Close();
}

// Names given to the table component reach the file in CP874, where SQL finds them; the
// maintenance calls take them in UTF-8 too, and SQL's index and column changes come back to
// the component by their UTF-8 names.
TEST_F(NamesTest, ThaiFieldsAndIndexesMadeByTheTableAreUsedBySql) {
  MakeGoodsByTable();
  EXPECT_EQ(Column("SELECT รหัส FROM สินค้า WHERE ราคา > 6 ORDER BY ชื่อ", "รหัส"),
            (Rows{"P1", "P3"}));

  TVelTable t;
  t.SetDatabaseName("DB1");
  t.SetTableName("สินค้า");
  EXPECT_EQ(t.PSGetKeyFields(), "รหัส");
  t.AddIndex("ตามราคา", "ราคา", "", "ราคา");
  Exec("DROP INDEX สินค้า.ตามราคา");
  Exec("CREATE INDEX ตามราคา2 ON สินค้า (ราคา)");
  t.UpdateIndexDefs();
  EXPECT_EQ(t.IndexDefs().FindByName("ตามราคา"), nullptr);
  ASSERT_NE(t.IndexDefs().FindByName("ตามราคา2"), nullptr);
  t.DeleteIndex("ตามราคา2");
  t.UpdateIndexDefs();
  EXPECT_EQ(t.IndexDefs().FindByName("ตามราคา2"), nullptr);

  t.RenameField("ราคา", "ราคาขาย");
  EXPECT_EQ(Column("SELECT ราคาขาย FROM สินค้า ORDER BY รหัส", "ราคาขาย"), (Rows{"20", "5", "10"}));
  Exec("ALTER TABLE สินค้า RENAME COLUMN ราคาขาย TO ราคา");
  Exec("ALTER TABLE สินค้า ADD (หน่วย CHAR(5))");
  Exec("ALTER TABLE สินค้า ADD (IF NOT EXISTS หน่วย CHAR(5))");  // there already
  Exec("ALTER TABLE สินค้า MODIFY (หน่วย CHAR(8))");
  Exec("ALTER TABLE สินค้า DROP ชื่อ");  // its index goes with it
  t.InitFieldDefs();
  EXPECT_EQ(FieldNames(t), (Rows{"รหัส", "ราคา", "หน่วย"}));
  EXPECT_EQ(t.FieldDefs()[2].Size, 8);
  t.Open();
  EXPECT_EQ(t.IndexDefs().FindByName("ตามชื่อ"), nullptr);
  EXPECT_EQ(Walk(t, "ราคา"), (Rows{"20", "5", "10"}));
  t.Close();

  // A Thai index of the table followed by a detail table through Thai master fields.
  Exec("CREATE TABLE รายการ (สินค้า CHAR(10), จำนวน INTEGER)");
  Exec("CREATE INDEX ตามสินค้า ON รายการ (สินค้า)");
  for (const char* sql : {"INSERT INTO รายการ VALUES ('P1', 1)", "INSERT INTO รายการ VALUES ('P2', 2)",
                          "INSERT INTO รายการ VALUES ('P1', 3)"}) {
    Exec(sql);
  }
  t.SetIndexName("หลัก");
  t.Open();
  TVelTable lines;
  lines.SetDatabaseName("DB1");
  lines.SetTableName("รายการ");
  lines.SetIndexName("ตามสินค้า");
  lines.SetMasterFields("รหัส");
  pd::TDataSource master;
  master.SetDataSet(&t);
  lines.SetMasterSource(&master);
  lines.Open();
  EXPECT_EQ(Walk(lines, "จำนวน").size(), 2u);  // P1's
  t.Next();
  EXPECT_EQ(Walk(lines, "จำนวน"), (Rows{"2"}));
  lines.Close();
  t.Close();
}

// A name the file's CP874 cannot hold is refused with 20300, wherever it is given, and nothing
// is made or changed by it.
TEST_F(NamesTest, ANameCp874CannotHoldIsRefused) {
  MakeGoodsByTable();
  const std::string emoji = "\xF0\x9F\x98\x80";  // U+1F600
  auto fresh = [&](TVelTable& t) {
    t.SetDatabaseName("DB1");
    t.SetTableName("ใหม่");
    t.FieldDefs().Add("รหัส", pd::ftString, 10);
  };
  auto goods = [](TVelTable& t) {
    t.SetDatabaseName("DB1");
    t.SetTableName("สินค้า");
  };
  const struct {
    const char* what;
    std::function<void(TVelTable&)> run;
  } cases[] = {
      {"field definition",
       [&](TVelTable& t) {
         fresh(t);
         t.FieldDefs().Add("ราคา" + emoji, pd::ftInteger);
         t.CreateTable();
       }},
      {"advanced field definition",
       [&](TVelTable& t) {
         fresh(t);
         t.AdvFieldDefs.AddFieldDef().Name = "รหัส";
         t.AdvFieldDefs.GetItem(0).DataType = sqlInteger;
         t.AdvFieldDefs.AddFieldDef().Name = emoji;
         t.AdvFieldDefs.GetItem(1).DataType = sqlInteger;
         t.CreateTable();
       }},
      {"index definition",
       [&](TVelTable& t) {
         fresh(t);
         t.IndexDefs().Add("ตาม" + emoji, "รหัส", 0);
         t.CreateTable();
       }},
      {"AddIndex",
       [&](TVelTable& t) {
         goods(t);
         t.AddIndex("ตาม" + emoji, "ชื่อ");
       }},
      {"DeleteIndex",
       [&](TVelTable& t) {
         goods(t);
         t.DeleteIndex("ตามชื่อ" + emoji);
       }},
      {"RenameField",
       [&](TVelTable& t) {
         goods(t);
         t.RenameField("ชื่อ", "ชื่อ" + emoji);
       }},
      {"IndexName",
       [&](TVelTable& t) {
         goods(t);
         t.Open();
         t.SetIndexName("ตามชื่อ" + emoji);
       }},
      {"Locate",
       [&](TVelTable& t) {
         goods(t);
         t.Open();
         t.Locate("ชื่อ" + emoji, {Value::Text("ปากกา")}, {});
       }},
      {"temporary index",
       [&](TVelTable& t) {
         goods(t);
         t.Open();
         t.SetTemporaryIndex({"ชื่อ" + emoji}, {"ASC"}, {"CASE"});
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TVelTable t;
    try {
      c.run(t);
      ADD_FAILURE() << "the name was taken";
    } catch (const EVelException& e) {
      EXPECT_EQ(e.NativeError(), 20300) << e.Message();
    }
  }
  TVelTable check;
  check.SetDatabaseName("DB1");
  check.SetTableName("ใหม่");
  EXPECT_FALSE(check.Exists());
  check.SetTableName("สินค้า");
  check.InitFieldDefs();
  EXPECT_EQ(FieldNames(check), (Rows{"รหัส", "ชื่อ", "ราคา"}));
  check.UpdateIndexDefs();
  EXPECT_EQ(check.IndexDefs().Count(), 2);
}

// SQL names a Thai table in CP874 and hands it to the table component in UTF-8: SELECT ...
// INTO makes the table (its Thai columns too) and RENAME TO renames it, each then found by the
// table component under its UTF-8 name.
TEST_F(NamesTest, SqlHandsThaiTableNamesToTheTableComponentInUtf8) {
  MakeGoodsBySql();
  TVelQuery q;
  q.SetDatabaseName("DB1");
  q.SQL().Add("SELECT รหัส, ราคา INTO ของถูก FROM สินค้า WHERE ราคา < 15");
  q.Open();
  q.Close();
  TVelTable cheap;
  cheap.SetDatabaseName("DB1");
  cheap.SetTableName("ของถูก");
  ASSERT_TRUE(cheap.Exists());
  cheap.Open();
  EXPECT_EQ(FieldNames(cheap), (Rows{"รหัส", "ราคา"}));
  EXPECT_EQ(cheap.RecordCount(), 2);
  cheap.Close();

  Exec("ALTER TABLE สินค้า RENAME TO ของ");
  TVelTable renamed;
  renamed.SetDatabaseName("DB1");
  renamed.SetTableName("ของ");
  EXPECT_TRUE(renamed.Exists());
  renamed.SetTableName("สินค้า");
  EXPECT_FALSE(renamed.Exists());
  EXPECT_EQ(Column("SELECT รหัส FROM ของ ORDER BY รหัส", "รหัส"), (Rows{"P1", "P2", "P3"}));
}

// A parameter with a Thai name takes its value as ":lo" does: the query hands the name over
// in the spelling the statement reached the engine in. Prepared, it takes each new value.
TEST_F(NamesTest, ThaiParameterNamesReceiveTheirValues) {
  MakeGoodsBySql();
  TVelQuery q;
  q.SetDatabaseName("DB1");
  q.SQL().Add("SELECT รหัส FROM สินค้า WHERE ราคา >= :ขั้นต่ำ AND ราคา <= :hi AND ชื่อ <> :ชื่อที่ไม่เอา "
              "ORDER BY รหัส");
  q.Prepare();
  const struct {
    int lowest;
    const char* unwanted;
    Rows want;
  } runs[] = {{10, "ปากกา", {"P3"}}, {5, "ยางลบ", {"P1", "P2"}}, {11, "x", {"P1"}}};
  for (const auto& run : runs) {
    SCOPED_TRACE(run.lowest);
    q.Close();
    q.ParamByName("ขั้นต่ำ").SetAsInteger(run.lowest);
    q.ParamByName("hi").SetAsInteger(100);
    q.ParamByName("ชื่อที่ไม่เอา").SetAsString(run.unwanted);
    q.Open();
    EXPECT_EQ(Walk(q, "รหัส"), run.want);
  }
  q.Close();
  TVelQuery u;
  u.SetDatabaseName("DB1");
  u.SQL().Add("UPDATE สินค้า SET ราคา = :ราคาใหม่ WHERE รหัส = :รหัส");
  u.ParamByName("ราคาใหม่").SetAsInteger(7);
  u.ParamByName("รหัส").SetAsString("P1");
  u.ExecSQL();
  EXPECT_EQ(u.RowsAffected(), 1);
  EXPECT_EQ(Column("SELECT ราคา FROM สินค้า WHERE รหัส = 'P1'", "ราคา"), (Rows{"7"}));
}

// A message of the engine that names a Thai field, index or constraint reaches the program
// in UTF-8, the name as the caller spelled it: the windows read messages as UTF-8. A message
// the components made from the program's own UTF-8 names stays as it is: an INSERT or UPDATE
// naming a column the table lacks.
TEST_F(NamesTest, MessagesGiveThaiNamesAsSpelled) {
  MakeGoodsByTable();  // its primary key's constraint: C_PK$รหัส
  auto goods = [](TVelTable& t) {
    t.SetDatabaseName("DB1");
    t.SetTableName("สินค้า");
    t.Open();
  };
  const struct {
    const char* what;
    int32_t code;  // the engine's, or the edit cycle's
    std::string name;
    std::function<void()> run;
  } cases[] = {
      {"Locate on a field the table lacks", 30115, "ชื่อเล่น",
       [&] {
         TVelTable t;
         goods(t);
         t.Locate("ชื่อเล่น", {Value::Text("ปากกา")}, {});
       }},
      {"SELECT of a column the table lacks", 10305, "ชื่อเล่น",
       [&] { Column("SELECT ชื่อเล่น FROM สินค้า", "ชื่อเล่น"); }},
      {"INSERT of a key there already", 30319, "'C_PK$รหัส'",
       [&] { Exec("INSERT INTO สินค้า (รหัส, ชื่อ) VALUES ('P1', 'ซ้ำ')"); }},
      {"InsertRecord of a key there already", 30319, "'C_PK$รหัส'",
       [&] {
         TVelTable t;
         goods(t);
         t.InsertRecord({Value::Text("P2"), Value::Text("ซ้ำ"), Value::Int(1)});
       }},
      {"INSERT naming a column the table lacks", 0, "Field 'ชื่อเล่น' not found",
       [&] { Exec("INSERT INTO สินค้า (รหัส, ชื่อเล่น) VALUES ('P9', 'x')"); }},
      {"UPDATE naming a column the table lacks", 0, "Field 'ชื่อเล่น' not found",
       [&] { Exec("UPDATE สินค้า SET ชื่อเล่น = 'x' WHERE รหัส = 'P1'"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      c.run();
      ADD_FAILURE() << "not refused";
    } catch (const std::exception& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find(c.name), std::string::npos) << message;
      if (c.code != 0) {
        const std::vector<int32_t> codes = NativeErrorsOf(e);
        EXPECT_NE(std::find(codes.begin(), codes.end(), c.code), codes.end()) << message;
      }
    }
  }
  EXPECT_EQ(Column("SELECT รหัส FROM สินค้า ORDER BY รหัส", "รหัส"), (Rows{"P1", "P2", "P3"}));
}

// Each message naming a Thai name reads back whole, the name exactly as typed: the engine
// puts the name it holds into the message in UTF-8 and touches nothing else. Among them
// names whose CP874 bytes happen to be well-formed UTF-8 ("ลด" is U+0174; "๑กขค", a Thai
// digit first, is U+618A4).
TEST_F(NamesTest, MessagesReadBackExactlyAsSpelled) {
  MakeGoodsByTable();  // its primary key's constraint: C_PK$รหัส
  const auto locate = [](const std::string& field) {
    TVelTable t;
    t.SetDatabaseName("DB1");
    t.SetTableName("สินค้า");
    t.Open();
    t.Locate(field, {Value::Text("ปากกา")}, {});
  };
  const struct {
    const char* what;
    std::function<void()> run;
    std::string message;
  } cases[] = {
      {"Locate on a Thai field the table lacks", [&] { locate("ชื่อเล่น"); },
       "Field 'ชื่อเล่น' not found - Native error: 30115"},
      {"Locate on a short Thai field", [&] { locate("ลด"); },
       "Field 'ลด' not found - Native error: 30115"},
      {"SELECT of a Thai column the table lacks",
       [&] { Column("SELECT ชื่อเล่น FROM สินค้า", "ชื่อเล่น"); },
       "Cannot find field ชื่อเล่น - Native error: 10305"},
      {"SELECT of a column beginning with a Thai digit",
       [&] { Column("SELECT ๑กขค FROM สินค้า", "๑กขค"); },
       "Cannot find field ๑กขค - Native error: 10305"},
      {"SELECT of a column with CP874's dash and quote",
       [&] { Column("SELECT [ร้าน–สาขา’s] FROM สินค้า", "ร้าน–สาขา’s"); },
       "Cannot find field ร้าน–สาขา’s - Native error: 10305"},
      {"INSERT of a key there already",
       [&] { Exec("INSERT INTO สินค้า (รหัส, ชื่อ) VALUES ('P1', 'ซ้ำ')"); },
       "Velmoran Engine Error # -8 Primary Key constraint 'C_PK$รหัส' violated. Duplicate "
       "found. - Native error: 30319"},
      {"a word where the statement should end", [&] { Exec("SELECT รหัส FROM สินค้า ลำดับ ผิด"); },
       "End of SQL command expected, but 'ผิด' found at line 1, column 31 - Native error: 20260"},
      {"a table not there", [&] { Exec("SELECT * FROM ร้านค้า"); },
       "Cannot open table ร้านค้า, InMemory = 0 - Native error: 10303"},
      {"a table there already", [&] { Exec("CREATE TABLE สินค้า (รหัส CHAR(10))"); },
       "Cannot create table. Table 'สินค้า' already exists - Native error: 30247"},
      {"a word where a parenthesis should be", [&] { Exec("ALTER TABLE สินค้า ADD ชื่อ CHAR(5)"); },
       "Token '(' expected, but 'ชื่อ' found at line 1, column 24 - Native error: 30226"},
      // A message quoting another: the quoted one named the column, the wrapper adds nothing.
      {"a column there already", [&] { Exec("ALTER TABLE สินค้า ADD (ชื่อ CHAR(5))"); },
       "Error altering table: 'Field by name 'ชื่อ' already exists - Native error: 30351' - "
       "Native error: 30265"},
      // The query hands over no parameters when it is told not to read them from the text
      // (a parameter it hands over, set or not, is found by its Thai name).
      {"a parameter without a value",
       [&] {
         TVelQuery q;
         q.SetDatabaseName("DB1");
         q.ParamCheck = false;
         q.SQL().Add("UPDATE สินค้า SET ราคา = :ราคาใหม่ WHERE รหัส = 'P1'");
         q.ExecSQL();
       },
       "Value for parameter 'ราคาใหม่' not found - Native error: 30358"},
      {"a field type not known", [&] { Exec("CREATE TABLE ใหม่ (ก ตัวเลข)"); },
       "Unknown field type 'ตัวเลข' at line 1, column 22 - Native error: 30232"},
      {"an index not there", [&] { Exec("DROP INDEX สินค้า.ตามสี"); },
       "Cannot delete index 'ตามสี'. Index not found - Native error: 20021"},
      {"a word after an UPDATE",
       [&] { Exec("UPDATE สินค้า SET ราคา = 1 WHERE รหัส = 'P1' ผิด"); },
       "End of SQL command expected, but 'ผิด' found at line 1, column 46 - Native error: 20260"},
      {"a word where a parenthesis should be, in an INSERT",
       [&] { Exec("INSERT INTO สินค้า (รหัส) VALUES ผิด"); },
       "'(' symbol expected, but 'ผิด' found at line 1, column 34 - Native error: 30214"},
      {"GROUP BY a column the table lacks",
       [&] { Exec("SELECT ชื่อ FROM สินค้า GROUP BY ชื่อเล่น"); },
       "Invalid field for GROUP BY. Table name = '', FieldName = 'ชื่อเล่น', i = 0, FieldExists = 0 - "
       "Native error: 20245"},
      {"a column not grouped",
       [&] { Exec("SELECT ชื่อ, ราคา FROM สินค้า GROUP BY ชื่อ"); },
       "Field is not included in GROUP BY list. Table name = '', Field name = 'ราคา', FieldNo = 2, "
       "Found field name = 'ราคา' - Native error: 10342"},
      {"a unique index over repeating values",
       [&] {
         Exec("UPDATE สินค้า SET ราคา = 5");
         Exec("CREATE UNIQUE INDEX ราคาเดียว ON สินค้า (ราคา)");
       },
       "Constraint unique 'ราคาเดียว' violated. Duplicate found. - Native error: 30320"},
      {"a duplicate under a unique index",
       [&] {
         Exec("CREATE UNIQUE INDEX ชื่อเดียว ON สินค้า (ชื่อ)");
         Exec("INSERT INTO สินค้า (รหัส, ชื่อ) VALUES ('P9', 'ปากกา')");
       },
       "Velmoran Engine Error # -8 Constraint unique 'C_Unique$ชื่อ' violated. Duplicate found. - "
       "Native error: 30320"},
      {"a table not there, deleted",
       [&] {
         TVelTable t;
         t.SetDatabaseName("DB1");
         t.SetTableName("ร้านค้า");
         t.DeleteTable();
       },
       "Table 'ร้านค้า' not found - Native error: 20132"},
      {"a Thai text TODATE cannot read",
       [&] { Column("SELECT TODATE(ชื่อ, 'DD/MM/YYYY') AS วัน FROM สินค้า", "วัน"); },
       "Text 'ปากกา' is no date by the picture 'DD/MM/YYYY': 'ปา' is not a number - Native error: "
       "30492"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(RefusalOf(c.run), c.message);
  }
}

// A temporary index over Thai fields is made, and taken by the name the table answers.
TEST_F(NamesTest, TemporaryIndexOverThaiFieldsIsTakenByItsName) {
  MakeGoodsBySql();
  TVelTable t;
  t.SetDatabaseName("DB1");
  t.SetTableName("สินค้า");
  t.Open();
  const std::string name =
      t.CreateTemporaryIndex({"ราคา", "ชื่อ"}, {"DESC", "ASC"}, {"CASE", "CASE"});
  t.SetIndexName(name);
  EXPECT_EQ(t.IndexName(), name);
  EXPECT_EQ(Walk(t, "รหัส"), (Rows{"P1", "P3", "P2"}));
  t.Close();
}

}  // namespace
}  // namespace vel
