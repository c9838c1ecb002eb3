// Every statement kind reads its whole text: trailing words, misspelt keywords and stray
// tokens are refused at the first token the grammar cannot take, before anything runs.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/engine/sql/statement/change_test_support.h"

namespace vel::change_testing {
namespace {

// Runs one faulty script per test against a new database and checks how it is refused: the code
// ErrorOf returns, the token quoted in the message, and that tables, rows, index and transaction
// state stay as they were. SetUp builds the same start state for each test: t with three rows and
// the index ix, and u empty. The case table feeds the parameterised test. The last test takes no
// parameter and runs texts that must succeed, one after another on the same database.
struct LeftOverCase {
  const char* name;
  const char* text;
  int32_t code;
  const char* token;  // the token the message names
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// LeftOverCase. Without it a failing case is printed as raw bytes.
void PrintTo(const LeftOverCase& c, std::ostream* os) { *os << c.name; }

class StatementEndTest : public ::testing::TestWithParam<LeftOverCase> {
 protected:
  void SetUp() override {
    // Clears a file already at the path before the open. A missing file is fine, as the result is
    // ignored.
    std::remove(tmp.path.c_str());
    db = OpenDatabase(tmp.path, true);
    sql.Exec("CREATE TABLE t (x INTEGER, y CHAR(5))");
    sql.Exec("CREATE TABLE u (x INTEGER, z INTEGER)");
    sql.Exec("CREATE INDEX ix ON t (x)");
    for (int i = 1; i <= 3; ++i) {
      sql.Exec("INSERT INTO t VALUES (" + std::to_string(i) + ", 'r" + std::to_string(i) + "')");
    }
  }

  // Members are destroyed in reverse order, so db goes before tmp and the path object outlives the
  // open database.
  testing::TempPath tmp;
  std::unique_ptr<TVelDatabase> db;
  Sql sql;
};

TEST_P(StatementEndTest, LeftOverTokenIsRefusedAndNothingRuns) {
  const LeftOverCase& c = GetParam();
  std::string message;
  EXPECT_EQ(sql.ErrorOf(c.text, &message), c.code) << message;
  // The quotes matter for short tokens: a bare x could turn up in many messages, 'x' hardly by
  // chance.
  EXPECT_NE(message.find(std::string("'") + c.token + "'"), std::string::npos) << message;
  // The script is refused as a whole: the rows, the tables and the index are as they were.
  EXPECT_EQ(sql.Select("SELECT x, y FROM t ORDER BY x"),
            (Rows{{"1", "r1"}, {"2", "r2"}, {"3", "r3"}}));
  // The query answering at all shows that u was neither dropped nor renamed, and the 0 that no
  // insert reached it.
  EXPECT_EQ(sql.Select("SELECT COUNT(*) FROM u"), (Rows{{"0"}}));
  // The name ix must still be taken. Had DROP INDEX t.ix run, this statement would succeed and
  // return 0.
  EXPECT_NE(sql.ErrorOf("CREATE INDEX ix ON t (y)"), 0) << "index ix is still there";
  EXPECT_FALSE(db->InTransaction());
}

// A misspelt WHERE right after a table name is taken as the table's alias, so the error falls on
// the next word: in FROM t WHEER x = 1 the token is x. After a join condition or a SET list no
// alias can stand, and WHEER itself is named.
const LeftOverCase kLeftOverCases[] = {
    {"SelectMisspeltWhere", "SELECT * FROM t WHEER x = 1", 20260, "x"},
    {"DeleteMisspeltWhere", "DELETE FROM t WHEER x = 1", 20260, "x"},
    {"DeleteJoinMisspeltWhere", "DELETE FROM t JOIN u ON t.x = u.x WHEER t.x = 1", 20260,
     "WHEER"},
    {"DeleteJoinAfterCondition", "DELETE FROM t JOIN u ON t.x = u.x WHERE u.z = 1 extra", 20260,
     "extra"},
    {"DeleteGrouped", "DELETE FROM t GROUP BY x", 20260, "GROUP"},
    {"DeleteAfterCondition", "DELETE FROM t WHERE x = 1 y", 20260, "y"},
    {"DeleteTrailingWord", "DELETE FROM t t2 extra", 20260, "extra"},
    {"UpdateMisspeltWhere", "UPDATE t SET y = 'z' WHEER x = 1", 30222, "WHEER"},
    {"UpdateAfterCondition", "UPDATE t SET y = 'z' WHERE x = 1 extra", 20260, "extra"},
    {"InsertAfterValues", "INSERT INTO t VALUES (4, 'r4') VALUES (5, 'r5')", 20260, "VALUES"},
    {"InsertAfterSelect", "INSERT INTO u (SELECT x, x FROM t) extra", 20260, "extra"},
    {"InsertSelectTrailing", "INSERT INTO u SELECT x, x FROM t s extra", 20260, "extra"},
    {"CreateTableTrailing", "CREATE TABLE v (a INTEGER) extra", 30246, "extra"},
    {"CreateIndexTrailing", "CREATE INDEX iy ON t (y) extra", 20260, "extra"},
    {"DropTableTrailing", "DROP TABLE u extra", 30246, "extra"},
    {"DropIndexTrailing", "DROP INDEX t.ix extra", 20260, "extra"},
    {"AlterAddTrailing", "ALTER TABLE u ADD (b INTEGER) extra", 30246, "extra"},
    {"AlterDropTrailing", "ALTER TABLE u DROP COLUMN x extra", 30246, "extra"},
    {"AlterRenameTrailing", "ALTER TABLE u RENAME TO w extra", 30246, "extra"},
    {"RenameTableTrailing", "RENAME TABLE u TO w extra", 30246, "extra"},
    {"TruncateTrailing", "TRUNCATE TABLE t extra", 30246, "extra"},
    {"StartTransactionTrailing", "START TRANSACTION NOW", 20260, "NOW"},
    {"CommitMisspeltFlush", "COMMIT FLUHS", 20260, "FLUHS"},
    {"RollbackTrailing", "ROLLBACK extra", 20260, "extra"},
    {"MisspeltObjectWord", "CREATE TABEL v (a INTEGER)", 30147, "TABEL"},
    {"DropMisspeltObjectWord", "DROP TABEL t", 30149, "TABEL"},
    {"AlterMisspeltObjectWord", "ALTER TABEL t ADD w INTEGER", 30151, "TABEL"},
    // The second statement's error stops the script before the first one runs.
    {"SecondStatementOfScript", "DELETE FROM t; DELETE FROM t WHEER x = 1", 20260, "x"},
};

INSTANTIATE_TEST_SUITE_P(EveryStatementKind, StatementEndTest,
                         ::testing::ValuesIn(kLeftOverCases),
                         [](const ::testing::TestParamInfo<LeftOverCase>& info) {
                           // Becomes the last part of the test's name, so each name must be unique
                           // and hold only letters, digits and underscores.
                           return std::string(info.param.name);
                         });

// The optional words each grammar takes are still taken.
TEST_F(StatementEndTest, OptionalTrailingWordsAreTaken) {
  // The order counts. Each START TRANSACTION is closed by the text after it, both deletes meet an
  // empty u, and the insert supplies two columns, so it must come before the DROP of x.
  const char* const kTexts[] = {
      "START TRANSACTION", "COMMIT WORK",       "START TRANSACTION", "COMMIT WORK FLUSH",
      "START TRANSACTION", "ROLLBACK WORK",     "DELETE FROM u d WHERE d.x = 9",
      "DELETE FROM u d JOIN t ON d.x = t.x WHERE d.x = 9",
      "INSERT INTO u (SELECT x, x FROM t)",         "ALTER TABLE u DROP (x)",
      "DROP INDEX t.ix",
  };
  for (const char* text : kTexts) EXPECT_EQ(sql.ErrorOf(text), 0) << text;
  EXPECT_EQ(sql.Select("SELECT COUNT(*) FROM t"), (Rows{{"3"}}));
  // The three rows copied from t are still there after column x is gone.
  EXPECT_EQ(sql.Select("SELECT COUNT(*) FROM u"), (Rows{{"3"}}));
}

}  // namespace
}  // namespace vel::change_testing
