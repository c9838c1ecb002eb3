// Table and index DDL through the query component: every type name, what reopens through
// the table component, ALTER keeping rows and indexes, the grammar's errors.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/base/data_types.h"
#include "tests/support/vel_test_util.h"
#include "tests/engine/sql/statement/change_test_support.h"

namespace vel::change_testing {
namespace {

// Sends schema statements through sql to a new database file for each test, then checks the
// outcome by other routes than the statement itself. Read loads the stored definitions with a
// separate TVelTable, FindIndex picks one index out of them, Select shows what happened to the
// rows, and ErrorOf gives the native error code, 0 meaning success. SetUp has to open db before
// any statement runs, because both sql and Read work on that open database.
class DdlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The result is ignored on purpose: a file that does not exist is as good as one just removed.
    std::remove(tmp.path.c_str());
    db = OpenDatabase(tmp.path, true);
  }

  // The table as the table component reads it.
  struct Definitions {
    TVelAdvFieldDefs fields;
    TVelAdvIndexDefs indexes;
  };
  // The definitions are copied out because t is local and its own lists end with it. Each call
  // loads them again, so a result taken before an ALTER or DROP does not show the change.
  Definitions Read(const std::string& table_name) {
    TVelTable t;
    t.SetDatabaseName("DB1");
    t.SetTableName(table_name);
    t.InitFieldDefs();
    t.UpdateIndexDefs();
    Definitions out;
    out.fields.Assign(t.AdvFieldDefs);
    out.indexes.Assign(t.AdvIndexDefs, true);
    return out;
  }
  // The pointer leads into d, so it is valid only while d lives and is not assigned again. Calls
  // on a temporary Read result may therefore only compare it with nullptr.
  const TVelAdvIndexDef* FindIndex(const Definitions& d, const std::string& name) {
    for (int32_t i = 0; i < d.indexes.Count(); ++i) {
      if (d.indexes.GetItem(i).Name == name) return &d.indexes.GetItem(i);
    }
    return nullptr;
  }

  // Members are destroyed in reverse order: sql goes first, then db, and tmp last, so the path
  // outlives the database opened on it.
  testing::TempPath tmp;
  std::unique_ptr<TVelDatabase> db;
  Sql sql;
};

TEST_F(DdlTest, EveryTypeNameCreatesItsColumn) {
  const TSQLFieldType* types = SQLFieldTypes();
  for (int i = 0; i < kSQLFieldTypeCount; ++i) {
    const TSQLFieldType& type = types[i];
    // The range test relies on the enum order from sqlChar to sqlWideString. A sized type added
    // outside that range must be named here, or it is created without its "(12)".
    const bool sized = (type.sql_type >= sqlChar && type.sql_type <= sqlWideString) ||
                       type.sql_type == sqlBytes || type.sql_type == sqlVarBytes ||
                       type.sql_type == sqlGuid;
    // Tables are named by position, T0, T1 and so on, so no two types meet in one table name.
    const std::string table = "T" + std::to_string(i);
    SCOPED_TRACE(type.name);
    ASSERT_EQ(sql.ErrorOf("CREATE TABLE " + table + " (c " + type.name + (sized ? "(12)" : "") +
                          ", d INTEGER)"),
              0);
    const Definitions d = Read(table);
    // Finding d as the second column shows that the parser ended the type of c in the right place.
    // It must be an ASSERT, since the items are read next.
    ASSERT_EQ(d.fields.Count(), 2);
    EXPECT_EQ(d.fields.GetItem(0).DataType, type.sql_type);
    // A GUID column always holds its 38-character text, whatever size was written.
    if (sized) {
      EXPECT_EQ(d.fields.GetItem(0).Size, type.sql_type == sqlGuid ? 38 : 12);
    }
    // The GUID size is checked again on an opened table, both in its field definitions and in the
    // live field, as these could differ from the stored definition.
    if (type.sql_type == sqlGuid) {
      TVelTable t;
      t.SetDatabaseName("DB1");
      t.SetTableName(table);
      t.Open();
      EXPECT_EQ(t.FieldDefs()[0].Size, 38);
      EXPECT_EQ(t.Fields(0).Size(), 38);
    }
  }
}

TEST_F(DdlTest, CreateTableDefinitionsReopen) {
  sql.Exec(
      "CREATE TABLE t (id AUTOINC(INCREMENT 2, INITIALVALUE 100, LARGEINT, CYCLED), "
      "name VARCHAR(20) NOT NULL DEFAULT 'x', qty INTEGER DEFAULT -1, "
      "price FLOAT DEFAULT -2.5 MINVALUE -10, note MEMO BLOBCOMPRESSIONALGORITHM ZLIB "
      "BLOBCOMPRESSIONMODE 5 BLOBBLOCKSIZE 4096, code CHAR(5) UNIQUE, PRIMARY KEY (id), "
      "INDEX ix (name DESC NOCASE, qty))");
  const Definitions d = Read("t");
  ASSERT_EQ(d.fields.Count(), 6);
  const TVelAdvFieldDef& id = d.fields.GetItem(0);
  // LARGEINT inside the AUTOINC parentheses selects the column type; the other options land in
  // fields of their own.
  EXPECT_EQ(id.DataType, sqlAutoIncLargeInt);
  EXPECT_EQ(id.AutoincIncrement, 2);
  EXPECT_EQ(id.AutoincInitialValue, 100);
  EXPECT_TRUE(id.AutoincCycled);
  const TVelAdvFieldDef& name = d.fields.GetItem(1);
  EXPECT_EQ(name.DataType, sqlString);
  EXPECT_EQ(name.Size, 20);
  EXPECT_TRUE(name.Required);
  // This stops the test when no default was stored, because the next line dereferences it.
  ASSERT_TRUE(name.DefaultValue);
  EXPECT_EQ(name.DefaultValue->GetAsString(), "x");
  // A sign belongs to the number after it: the whole negative value is the default.
  ASSERT_TRUE(d.fields.GetItem(2).DefaultValue);
  EXPECT_EQ(d.fields.GetItem(2).DefaultValue->GetAsString(), "-1");
  ASSERT_TRUE(d.fields.GetItem(3).DefaultValue);
  EXPECT_EQ(d.fields.GetItem(3).DefaultValue->GetAsString(), "-2.5");
  const TVelAdvFieldDef& note = d.fields.GetItem(4);
  EXPECT_EQ(note.BlobCompressionAlgorithm, 1);
  EXPECT_EQ(note.BlobCompressionMode, 5);
  EXPECT_EQ(note.BlobBlockSize, 4096);
  // Constraints written without a name get one made from the column: C_PK$ or C_Unique$ followed
  // by its name. In Options, bit 1 marks the primary key and bit 2 a unique index.
  const TVelAdvIndexDef* pk = FindIndex(d, "C_PK$id");
  ASSERT_NE(pk, nullptr);
  EXPECT_NE(pk->Options & 1, 0);
  const TVelAdvIndexDef* unique = FindIndex(d, "C_Unique$code");
  ASSERT_NE(unique, nullptr);
  EXPECT_NE(unique->Options & 2, 0);
  const TVelAdvIndexDef* ix = FindIndex(d, "ix");
  ASSERT_NE(ix, nullptr);
  // DESC and NOCASE are kept as two separate column lists. name carries both words and so is in
  // both lists, while qty is in neither.
  EXPECT_EQ(ix->DescFields, "name");
  EXPECT_EQ(ix->CaseInsFields, "name");
  // Defaults reach new rows; the autoinc counts from its initial value.
  sql.Exec("INSERT INTO t (code) VALUES ('c1')");
  // The INSERT gave only code, so the NOT NULL column name is satisfied by its default.
  EXPECT_EQ(sql.Select("SELECT name, qty, code FROM t"), (Rows{{"x", "-1", "c1"}}));
}

TEST_F(DdlTest, CreateDropTruncateRename) {
  EXPECT_EQ(sql.Exec("CREATE TABLE t (a INTEGER)"), 0);
  EXPECT_EQ(sql.ErrorOf("CREATE TABLE t (a INTEGER)"), 30247);
  EXPECT_EQ(sql.ErrorOf("CREATE TABLE IF NOT EXISTS t (b INTEGER)"), 0);
  // The skipped CREATE named a column b; still finding a proves that the existing table was left
  // alone.
  EXPECT_EQ(Read("t").fields.GetItem(0).Name, "a");
  sql.Exec("INSERT INTO t VALUES (1)");
  sql.Exec("TRUNCATE TABLE t");
  EXPECT_EQ(sql.Select("SELECT COUNT(*) FROM t"), (Rows{{"0"}}));
  sql.Exec("INSERT INTO t VALUES (2)");
  sql.Exec("TRUNCATE t");
  EXPECT_EQ(sql.Select("SELECT COUNT(*) FROM t"), (Rows{{"0"}}));
  // This one row is followed through two table renames and two column renames, t to u to v and a
  // to b to c.
  sql.Exec("INSERT INTO t VALUES (3)");
  sql.Exec("ALTER TABLE t RENAME TO u");
  sql.Exec("RENAME TABLE u TO v");
  EXPECT_EQ(sql.Select("SELECT a FROM v"), (Rows{{"3"}}));
  sql.Exec("ALTER TABLE v RENAME a TO b");
  sql.Exec("ALTER TABLE v RENAME COLUMN b TO c");
  EXPECT_EQ(sql.Select("SELECT c FROM v"), (Rows{{"3"}}));
  EXPECT_EQ(sql.ErrorOf("DROP TABLE v"), 0);
  EXPECT_EQ(sql.ErrorOf("DROP TABLE v"), 0);  // a missing table is no error
  EXPECT_EQ(sql.ErrorOf("DROP TABLE IF EXISTS v"), 0);
  EXPECT_EQ(sql.ErrorOf("SELECT * FROM v"), 10303);
}

TEST_F(DdlTest, TableInAnotherDatabaseFile) {
  testing::TempPath other;
  std::remove(other.path.c_str());
  // The file is created and its database object released at once, so the statement below reaches
  // it by the path in brackets alone.
  OpenDatabase(other.path, true, false, "OTHER").reset();
  EXPECT_EQ(sql.ErrorOf("CREATE TABLE [" + other.path + "].t (a INTEGER)"), 0);
  auto second = OpenDatabase(other.path, false, false, "OTHER2");
  std::vector<std::string> names;
  second->GetTableNames(names);
  EXPECT_EQ(names, std::vector<std::string>{"t"});
}

TEST_F(DdlTest, AlterKeepsRowsAndIndexes) {
  sql.Exec("CREATE TABLE t (a INTEGER, b CHAR(5), c INTEGER, d INTEGER, PRIMARY KEY (a), "
           "INDEX ib (b), INDEX ic (c))");
  // b cycles through seven values: row 10 gets 'b3' because 10 % 7 is 3. All 50 rows have a value
  // in b, so the later NOT NULL has nothing to refuse.
  for (int i = 1; i <= 50; ++i) {
    sql.Exec("INSERT INTO t VALUES (" + std::to_string(i) + ", 'b" + std::to_string(i % 7) +
             "', " + std::to_string(i * 10) + ", " + std::to_string(i) + ")");
  }
  sql.Exec("ALTER TABLE t ADD (e VARCHAR(8) DEFAULT 'new', INDEX ie (e))");
  sql.Exec("ALTER TABLE t MODIFY (b VARCHAR(10) NOT NULL)");
  // DROP COLUMN c, d drops both (the word after a dropped name is never skipped).
  sql.Exec("ALTER TABLE t DROP COLUMN c, d");
  const Definitions d = Read("t");
  // Four columns, plus e, less c and d, leaves three.
  ASSERT_EQ(d.fields.Count(), 3);
  EXPECT_EQ(d.fields.GetItem(0).Name, "a");
  EXPECT_EQ(d.fields.GetItem(1).Name, "b");
  EXPECT_EQ(d.fields.GetItem(1).DataType, sqlString);
  EXPECT_EQ(d.fields.GetItem(1).Size, 10);
  EXPECT_TRUE(d.fields.GetItem(1).Required);
  EXPECT_EQ(d.fields.GetItem(2).Name, "e");
  EXPECT_NE(FindIndex(d, "C_PK$a"), nullptr);
  EXPECT_NE(FindIndex(d, "ib"), nullptr);
  EXPECT_NE(FindIndex(d, "ie"), nullptr);
  EXPECT_EQ(FindIndex(d, "ic"), nullptr);  // went with its column
  // The sum of 1 to 50 is 1275, so a lost or doubled row would show here even if the count
  // happened to match.
  EXPECT_EQ(sql.Select("SELECT COUNT(*), SUM(a), MIN(b), MAX(b) FROM t"),
            (Rows{{"50", "1275", "b0", "b6"}}));
  // The key still holds, and the index serves a search.
  EXPECT_NE(sql.ErrorOf("INSERT INTO t (a, b) VALUES (7, 'x')"), 0);
  // These are the values of a that leave 3 when divided by 7, from 3 up to 45.
  EXPECT_EQ(sql.Select("SELECT a FROM t WHERE b = 'b3' ORDER BY a"),
            (Rows{{"3"}, {"10"}, {"17"}, {"24"}, {"31"}, {"38"}, {"45"}}));
  sql.Exec("ALTER TABLE t DROP (e)");
  EXPECT_EQ(Read("t").fields.Count(), 2);
}

TEST_F(DdlTest, AlterKeepsAutoincValues) {
  sql.Exec("CREATE TABLE t (id AUTOINC, b CHAR(4))");
  for (const char* b : {"x", "y", "z"}) sql.Exec(std::string("INSERT INTO t (b) VALUES ('") + b + "')");
  sql.Exec("DELETE FROM t WHERE b = 'x'");
  // Rows 2 and 3 remain at this point. The ALTER must neither renumber them from 1 nor restart the
  // counter: the next id is 4, not 3 as a row count would suggest.
  sql.Exec("ALTER TABLE t ADD (c INTEGER)");
  EXPECT_EQ(sql.Select("SELECT id, b FROM t ORDER BY id"), (Rows{{"2", "y"}, {"3", "z"}}));
  sql.Exec("INSERT INTO t (b) VALUES ('w')");
  EXPECT_EQ(sql.Select("SELECT id FROM t WHERE b = 'w'"), (Rows{{"4"}}));
}

TEST_F(DdlTest, AlterColumnChecks) {
  sql.Exec("CREATE TABLE t (a INTEGER)");
  std::string message;
  // Adding a column that exists and modifying one that does not share the code 30265, so only the
  // message tells them apart.
  EXPECT_EQ(sql.ErrorOf("ALTER TABLE t ADD (a INTEGER)", &message), 30265);
  EXPECT_NE(message.find("Field by name 'a' already exists"), std::string::npos) << message;
  EXPECT_EQ(sql.ErrorOf("ALTER TABLE t ADD (IF NOT EXISTS a INTEGER)"), 0);
  EXPECT_EQ(sql.ErrorOf("ALTER TABLE t MODIFY (z INTEGER)", &message), 30265);
  EXPECT_NE(message.find("Field 'z' not found"), std::string::npos) << message;
  // An unknown word and a reserved word in the place of the action give different codes.
  EXPECT_EQ(sql.ErrorOf("ALTER TABLE t FOO"), 30253);
  EXPECT_EQ(sql.ErrorOf("ALTER TABLE t SELECT"), 30252);
  EXPECT_EQ(sql.ErrorOf("ALTER TABLE t RENAME a b"), 30352);
}

TEST_F(DdlTest, CreateTableGrammar) {
  // Several cases reuse the name t, which works because none of them may create the table.
  const struct {
    const char* sql;
    int32_t code;
  } cases[] = {
      {"CREATE TABLE t (c CHAR)", 30233},
      {"CREATE TABLE t (a FOO)", 30232},
      {"CREATE TABLE t (a INTEGER DEFAULT 1 DEFAULT 2)", 30299},
      {"CREATE TABLE t (a INTEGER NOT 5)", 30237},
      {"CREATE TABLE t (a INTEGER) x", 30246},
      {"CREATE TABLE t (a AUTOINC(FLOAT))", 30295},
      {"CREATE TABLE t (a AUTOINC(INCREMENT x))", 30292},
      {"CREATE TABLE t (a INTEGER DEFAULT - x)", 30292},
      {"CREATE TABLE IF EXISTS t (a INTEGER)", 30486},
      {"CREATE UNIQUE ix ON t (a)", 30267},
      {"DROP INDEX ix", 30279},
      {"CREATE TABLE", 30249},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    EXPECT_EQ(sql.ErrorOf(c.sql), c.code);
  }
}

TEST_F(DdlTest, IndexStatements) {
  sql.Exec("CREATE TABLE t (a INTEGER, b CHAR(5))");
  sql.Exec("INSERT INTO t VALUES (1, 'x')");
  sql.Exec("INSERT INTO t VALUES (1, 'y')");
  sql.Exec("DELETE FROM t WHERE b = 'y'");
  // NOCASE on b makes 'X' equal to 'x', so the row (1, 'X') below repeats the key of (1, 'x') and
  // is refused.
  EXPECT_EQ(sql.Exec("CREATE UNIQUE INDEX ix ON t (a DESC, b NOCASE)"), 0);
  // The unique index holds for new rows.
  EXPECT_NE(sql.ErrorOf("INSERT INTO t VALUES (1, 'X')"), 0);
  Definitions d = Read("t");
  const TVelAdvIndexDef* ix = FindIndex(d, "ix");
  ASSERT_NE(ix, nullptr);
  EXPECT_EQ(ix->DescFields, "a");
  EXPECT_EQ(ix->CaseInsFields, "b");
  EXPECT_NE(ix->Options & 2, 0);
  // When both directions are written the last one wins, so a ends up ascending and DescFields is
  // empty.
  sql.Exec("CREATE INDEX ia ON t (a DESC ASC)");
  // Assigning d replaces the definitions ix points into; ix must not be used from here on.
  d = Read("t");
  ASSERT_NE(FindIndex(d, "ia"), nullptr);
  EXPECT_EQ(FindIndex(d, "ia")->DescFields, "");
  // The index is named through its table; the bare form DROP INDEX ix is a grammar error, 30279.
  sql.Exec("DROP INDEX t.ix");
  EXPECT_EQ(FindIndex(Read("t"), "ix"), nullptr);
}

// A unique index is refused over rows that already repeat its key, and leaves nothing
// behind: no definition, no constraint on later rows, and its name free for a later try.
TEST_F(DdlTest, UniqueIndexOverDuplicatesIsRefused) {
  sql.Exec("CREATE TABLE t (a INTEGER, b CHAR(5))");
  sql.Exec("INSERT INTO t VALUES (1, 'x')");
  sql.Exec("INSERT INTO t VALUES (2, 'y')");
  sql.Exec("INSERT INTO t VALUES (1, 'z')");
  std::string message;
  // The values of a are 1, 2, 1, so the first and third rows collide. The statement reports 30320,
  // while the table component's primary key below, option 1, reports 30319.
  EXPECT_EQ(sql.ErrorOf("CREATE UNIQUE INDEX ix ON t (a)", &message), 30320);
  EXPECT_NE(message.find("'ix'"), std::string::npos) << message;
  EXPECT_EQ(FindIndex(Read("t"), "ix"), nullptr);
  {
    TVelTable table;
    table.SetDatabaseName("DB1");
    table.SetTableName("t");
    EXPECT_EQ(testing::NativeErrorOf([&] { table.AddIndex("pk", "a", "", "", 1); }), 30319);
  }
  EXPECT_EQ(FindIndex(Read("t"), "pk"), nullptr);
  // This row repeats a = 2. It goes in only if neither refused index still guards the column.
  EXPECT_EQ(sql.Exec("INSERT INTO t VALUES (2, 'w')"), 1);
  EXPECT_EQ(sql.Select("SELECT COUNT(*) FROM t"), (Rows{{"4"}}));
  // A key that does not repeat is accepted over the same rows.
  EXPECT_EQ(sql.ErrorOf("CREATE UNIQUE INDEX ix ON t (a, b)"), 0);
  // The pairs (1, x), (2, y), (1, z) and (2, w) are all different, and the name ix could be used
  // again after the refusal.
  EXPECT_NE(FindIndex(Read("t"), "ix"), nullptr);
}

// BLOB and memo columns have no key form: an index over one is refused when it is made,
// and the table keeps working as before.
TEST_F(DdlTest, IndexOverBlobOrMemoColumnIsRefused) {
  sql.Exec("CREATE TABLE item (code CHAR(5), photo BLOB, note MEMO)");
  sql.Exec("INSERT INTO item (code) VALUES ('a')");
  // One memo column among ordinary ones is enough for a refusal, as i3 shows. Inside CREATE TABLE
  // the code is the statement's own, 30248, but the message has the same wording.
  const struct {
    const char* text;
    int32_t code;
  } kCases[] = {
      {"CREATE INDEX i2 ON item (photo)", 20041},
      {"CREATE INDEX i3 ON item (code, note)", 20041},
      {"CREATE TABLE item2 (code CHAR(5), photo BLOB, INDEX (photo))", 30248},
  };
  for (const auto& c : kCases) {
    std::string message;
    EXPECT_EQ(sql.ErrorOf(c.text, &message), c.code) << c.text;
    EXPECT_NE(message.find("cannot be indexed"), std::string::npos) << message;
  }
  const Definitions d = Read("item");
  EXPECT_EQ(FindIndex(d, "i2"), nullptr);
  EXPECT_EQ(FindIndex(d, "i3"), nullptr);
  // Writing to both columns after the refusals shows that no half-made index gets in the way of an
  // insert or an update.
  EXPECT_EQ(sql.Exec("INSERT INTO item (code, photo, note) VALUES ('b', 'bytes', 'text')"), 1);
  EXPECT_EQ(sql.Exec("UPDATE item SET photo = 'other', note = 'more' WHERE code = 'a'"), 1);
  EXPECT_EQ(sql.Select("SELECT code, note FROM item ORDER BY code"),
            (Rows{{"a", "more"}, {"b", "text"}}));
}

}  // namespace
}  // namespace vel::change_testing
