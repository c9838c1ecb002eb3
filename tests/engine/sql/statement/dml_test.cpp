// INSERT, UPDATE and DELETE through the query component on a database file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/engine/sql/statement/change_test_support.h"
#include "tests/engine/sql/statement/fresh_process.h"
#include "tests/engine/sql/statement/nested_text.h"

namespace vel::change_testing {
namespace {

class DmlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::remove(tmp.path.c_str());
    db = OpenDatabase(tmp.path, true);
    sql.Exec("CREATE TABLE t (a INTEGER, b VARCHAR(10), m MEMO, PRIMARY KEY (a))");
    sql.Exec("CREATE TABLE u (x INTEGER, y VARCHAR(10))");
    for (int i = 1; i <= 4; ++i) {
      sql.Exec("INSERT INTO u VALUES (" + std::to_string(i) + ", 'y" + std::to_string(i) + "')");
    }
  }

  testing::TempPath tmp;
  std::unique_ptr<TVelDatabase> db;
  Sql sql;
};

TEST_F(DmlTest, InsertByPositionAndByName) {
  EXPECT_EQ(sql.Exec("INSERT INTO t VALUES (1, 'a')"), 1);
  EXPECT_EQ(sql.Exec("INSERT INTO t (b, a) VALUES ('b', 2)"), 1);
  // A column named twice takes the later value; double quotes give a literal.
  EXPECT_EQ(sql.Exec("INSERT INTO t (a, b, a) VALUES (7, \"dq\", 3)"), 1);
  EXPECT_EQ(sql.Select("SELECT a, b FROM t ORDER BY a"),
            (Rows{{"1", "a"}, {"2", "b"}, {"3", "dq"}}));
}

// The program's shapes: one named parameter used twice, a column listed twice, text +.
TEST_F(DmlTest, NamedParameterUsedTwice) {
  sql.query.SQL().SetText("INSERT INTO t (a, b, m) VALUES (:no, :name, :name + 'x')");
  sql.query.ParamByName("no").SetAsInteger(5);
  sql.query.ParamByName("name").SetAsString("nm");
  sql.query.ExecSQL();
  sql.query.SQL().SetText("UPDATE t SET b = :v, m = :v, b = :v + 'q' WHERE a = :no AND b = :old");
  sql.query.ParamByName("v").SetAsString("w");
  sql.query.ParamByName("no").SetAsInteger(5);
  sql.query.ParamByName("old").SetAsString("nm");
  sql.query.ExecSQL();
  EXPECT_EQ(sql.query.RowsAffected(), 1);
  sql.query.Unprepare();
  EXPECT_EQ(sql.Select("SELECT a, b, m FROM t"), (Rows{{"5", "wq", "w"}}));
}

TEST_F(DmlTest, InsertErrors) {
  std::string message;
  EXPECT_EQ(sql.ErrorOf("INSERT INTO t (a, b) VALUES (1)", &message), 20259);
  EXPECT_NE(message.find("2 <> 1"), std::string::npos) << message;
  EXPECT_EQ(sql.ErrorOf("INSERT t VALUES (1)"), 30206);
  // The lexer refuses unbalanced parentheses before the statement is parsed.
  EXPECT_EQ(sql.ErrorOf("INSERT INTO t (SELECT * FROM u"), 30059);
  EXPECT_EQ(sql.ErrorOf("INSERT INTO t VALUES (1,)"), 30357);
  EXPECT_EQ(sql.ErrorOf("INSERT INTO"), 30205);
  EXPECT_EQ(sql.Select("SELECT COUNT(*) FROM t"), (Rows{{"0"}}));
}

// An integer literal past 64 bits reads as a float, as SQLite reads it; a statement that
// cannot use one ends in the engine's own error, never in a foreign exception.
TEST_F(DmlTest, IntegerLiteralsPast64BitsAreFloats) {
  sql.Exec("CREATE TABLE e (c VARCHAR(30), k INTEGER)");
  sql.Exec("INSERT INTO e VALUES ('a', 5)");
  const Rows big = sql.Select("SELECT 21474836000000000047 FROM e");
  ASSERT_EQ(big.size(), 1u);
  EXPECT_DOUBLE_EQ(std::strtod(big[0][0].c_str(), nullptr), 21474836000000000047.0) << big[0][0];
  EXPECT_EQ(sql.Select("SELECT k FROM e WHERE k = 99999999999999999999999"), Rows{});
  EXPECT_EQ(sql.Select("SELECT k FROM e WHERE k < 99999999999999999999999"), (Rows{{"5"}}));
  EXPECT_EQ(sql.Select("SELECT k FROM e WHERE k > -99999999999999999999999"), (Rows{{"5"}}));
  // An engine error or a row, whichever: ErrorOf lets any other exception through.
  for (const char* text : {"INSERT INTO e VALUES ('b', 21474836000000000047)",
                           "UPDATE e SET c = TRIM(21474836000000000047(k))",
                           "UPDATE e SET c = 21474836000000000047 WHERE k = 5",
                           "SELECT k FROM e WHERE k IN (1, 184467440737095516160)"}) {
    SCOPED_TRACE(text);
    EXPECT_NO_THROW(sql.ErrorOf(text));
  }
  EXPECT_NE(sql.ErrorOf("UPDATE e SET c = TRIM(21474836000000000047(k))"), 0);
}

// An insert refused by a check took its autoinc number and counted nothing: the next
// insert of the session reads the counters again, so the number goes to it and the record
// count holds the rows there are, inside a transaction and outside.
TEST_F(DmlTest, InsertRefusedByACheckLeavesItsNumberAndCountToTheNext) {
  sql.Exec("CREATE TABLE an (id AUTOINC, code CHAR(4))");
  sql.Exec("CREATE UNIQUE INDEX an_code ON an (code)");
  for (const bool in_transaction : {false, true}) {
    SCOPED_TRACE(in_transaction ? "in a transaction" : "outside");
    sql.Exec("DELETE FROM an");
    if (in_transaction) sql.Exec("START TRANSACTION");
    sql.Exec("INSERT INTO an (code) VALUES ('a')");
    sql.Exec("INSERT INTO an (code) VALUES ('b')");
    EXPECT_NE(sql.ErrorOf("INSERT INTO an (code) VALUES ('a')"), 0);
    sql.Exec("INSERT INTO an (code) VALUES ('c')");
    if (in_transaction) sql.Exec("COMMIT");
    const Rows ids = sql.Select("SELECT id, code FROM an ORDER BY code");
    ASSERT_EQ(ids.size(), 3u);
    EXPECT_EQ(std::stoi(ids[2][0]) - std::stoi(ids[1][0]),
              std::stoi(ids[1][0]) - std::stoi(ids[0][0]));
    EXPECT_EQ(sql.Select("SELECT COUNT(*) FROM an"), (Rows{{"3"}}));
  }
}

TEST_F(DmlTest, InsertSelectCopiesByPositionOrList) {
  EXPECT_EQ(sql.Exec("INSERT INTO t SELECT x, y FROM u WHERE x < 3"), 2);
  EXPECT_EQ(sql.Exec("INSERT INTO t (SELECT x + 10, y FROM u WHERE x = 3)"), 1);
  EXPECT_EQ(sql.Exec("INSERT INTO t (b, a) SELECT y, x + 20 FROM u WHERE x = 4"), 1);
  EXPECT_EQ(sql.Select("SELECT a, b FROM t ORDER BY a"),
            (Rows{{"1", "y1"}, {"2", "y2"}, {"13", "y3"}, {"24", "y4"}}));
}

TEST_F(DmlTest, InsertSelectWithOtherColumnCountWritesNothing) {
  // More source columns than listed targets, and fewer: both fail before any row is written.
  EXPECT_EQ(sql.ErrorOf("INSERT INTO t (a) SELECT x, y FROM u"), 20259);
  EXPECT_EQ(sql.ErrorOf("INSERT INTO t (a, b) SELECT x FROM u"), 20259);
  EXPECT_EQ(sql.ErrorOf("INSERT INTO u SELECT x, y, x FROM u"), 20259);
  EXPECT_EQ(sql.Select("SELECT COUNT(*) FROM t"), (Rows{{"0"}}));
  EXPECT_EQ(sql.Select("SELECT COUNT(*) FROM u"), (Rows{{"4"}}));
}

TEST_F(DmlTest, NullClearsAndMemoKeepsItsText) {
  sql.Exec("INSERT INTO t VALUES (1, 'a', 'memo text')");
  sql.Exec("UPDATE t SET b = NULL");
  EXPECT_EQ(sql.Select("SELECT b, m FROM t"), (Rows{{"NULL", "memo text"}}));
}

TEST_F(DmlTest, UpdateCountsMatchingRows) {
  sql.Exec("INSERT INTO t SELECT x, y FROM u");
  EXPECT_EQ(sql.Exec("UPDATE t SET b = b + 'k' WHERE a > 2"), 2);
  EXPECT_EQ(sql.Select("SELECT a, b FROM t ORDER BY a"),
            (Rows{{"1", "y1"}, {"2", "y2"}, {"3", "y3k"}, {"4", "y4k"}}));
  EXPECT_EQ(sql.Exec("UPDATE t SET a = a + 10 WHERE a > 2"), 2);
  EXPECT_EQ(sql.Exec("UPDATE t SET b = b"), 4);
  EXPECT_EQ(sql.Exec("UPDATE t SET t.b = 'q' WHERE a = 1"), 1);
  // A column set twice takes the later value; every value comes from the row as it was.
  EXPECT_EQ(sql.Exec("UPDATE t SET b = 'x', b = 'z', a = a + 100 WHERE b = 'y2'"), 1);
  EXPECT_EQ(sql.Select("SELECT a, b FROM t ORDER BY a"),
            (Rows{{"1", "q"}, {"13", "y3k"}, {"14", "y4k"}, {"102", "z"}}));
}

TEST_F(DmlTest, UpdateGrammar) {
  EXPECT_EQ(sql.ErrorOf("UPDATE t x SET x.a = 1"), 30221);
  EXPECT_EQ(sql.ErrorOf("UPDATE t SET a = 1,"), 30223);
  EXPECT_EQ(sql.ErrorOf("UPDATE t a = 1"), 30220);
  EXPECT_EQ(sql.ErrorOf("UPDATE t SET a = 1 b = 2"), 30222);
}

TEST_F(DmlTest, UpdateWithSubqueryAndParametersRunsForEveryRow) {
  sql.Exec("INSERT INTO t SELECT x, y FROM u");
  // The parameter is read by the SET subquery on every row and by the WHERE condition.
  sql.query.Close();
  sql.query.SQL().SetText(
      "UPDATE t SET b = (SELECT MAX(y) FROM u WHERE u.x <= t.a AND u.x < :lim) "
      "WHERE a < :lim");
  sql.query.ParamByName("lim").SetAsInteger(4);
  sql.query.ExecSQL();
  EXPECT_EQ(sql.query.RowsAffected(), 3);
  sql.query.ExecSQL();  // the same statement again
  EXPECT_EQ(sql.query.RowsAffected(), 3);
  sql.query.Unprepare();
  EXPECT_EQ(sql.Select("SELECT a, b FROM t ORDER BY a"),
            (Rows{{"1", "y1"}, {"2", "y2"}, {"3", "y3"}, {"4", "y4"}}));
}

// An UPDATE whose IN subquery aggregates a select-list expression's alias folds its value
// per row; one aggregating an aggregate's alias is refused before any row changes.
TEST_F(DmlTest, UpdateThroughAnAggregateOfAComputedAlias) {
  sql.Exec("INSERT INTO t SELECT x, y FROM u");
  EXPECT_EQ(sql.Exec("UPDATE t SET b = 'g' WHERE a IN (SELECT x * 1 AS n FROM u GROUP BY x "
                     "HAVING MAX(n) > 2)"),
            2);
  EXPECT_EQ(sql.ErrorOf("UPDATE t SET b = 'r' WHERE a IN (SELECT MAX(x) AS m FROM u GROUP BY y "
                        "HAVING SUM(m) > 0)"),
            30493);
  EXPECT_EQ(sql.Select("SELECT a, b FROM t ORDER BY a"),
            (Rows{{"1", "y1"}, {"2", "y2"}, {"3", "g"}, {"4", "g"}}));
}

// An UPDATE whose value or condition nests subqueries each under a long chain the parse
// reads in a loop (factors, comma items) is refused past the stack before any row changes,
// and leaves no lock behind; a shallow one changes every row.
TEST_F(DmlTest, UpdateNestedPastTheStackChangesNothing) {
  using sql_testing::Nested;
  sql.Exec("CREATE TABLE one (id INTEGER)");
  sql.Exec("INSERT INTO one VALUES (1)");
  const auto factors = [](int32_t n) {
    return "UPDATE u SET x = " +
           Nested("(SELECT ", "id", Nested(" * 1", "", "", 250) + " FROM one)", n);
  };
  std::string items;
  for (int32_t i = 1; i < 200; ++i) items += ", one a" + std::to_string(i);
  const auto comma_items = [&](int32_t n) {
    return "UPDATE u SET x = 1 WHERE x IN (" +
           Nested("SELECT a0.id FROM one a0" + items + " WHERE a0.id IN (", "SELECT id FROM one",
                  ")", n) +
           ")";
  };
  const Rows before = {{"1", "y1"}, {"2", "y2"}, {"3", "y3"}, {"4", "y4"}};
  for (const std::string& update : {factors(600), comma_items(300)}) {
    std::string message;
    const int32_t code = sql.ErrorOf(update, &message);
    EXPECT_TRUE(code == 30135 || code == 20353) << message;
    EXPECT_EQ(sql.Select("SELECT x, y FROM u ORDER BY y"), before);
  }
  EXPECT_EQ(sql.Exec(factors(2)), 4);
  EXPECT_EQ(sql.Select("SELECT DISTINCT x FROM u"), (Rows{{"1"}}));
  EXPECT_EQ(sql.Exec(comma_items(2)), 4);
}

// An UPDATE whose condition reaches an expression deep at the bottom of IN levels, each
// reading ten nested derived tables, is refused past the stack with no row changed (every
// node of the expression checks the stack as it is evaluated, below all the levels), on
// threads of 256 KB, 1 MB and 8 MB, each the first statement of a fresh process; the
// expression alone changes its row.
TEST_F(DmlTest, UpdateOverADeepEvaluationChangesNothing) {
  using sql_testing::Nested;
  const char* on = std::getenv("VEL_TEST_UPDATE_THREAD");
  if (on == nullptr) {
    for (const size_t stack : {size_t{256} << 10, size_t{1} << 20, size_t{8} << 20}) {
      sql_testing::RunTestInChildProcess("DmlTest.UpdateOverADeepEvaluationChangesNothing",
                                         "VEL_TEST_UPDATE_THREAD=" + std::to_string(stack));
    }
    return;
  }
  sql.Exec("CREATE TABLE one (id INTEGER)");
  sql.Exec("INSERT INTO one VALUES (1)");
  const size_t stack = std::stoul(on);
  // The expression 200 deep on 8 MB, less on the smaller threads (where in the sanitized
  // build more does not fit alone).
  const int32_t deep = stack == size_t{256} << 10 ? 10 : stack == size_t{1} << 20 ? 40 : 200;
  const auto update = [&](int32_t n) {
    const std::string bottom = "SELECT id FROM one WHERE " +
                               Nested("UPPER(", "CAST(id AS CHAR(3))", ")", deep) + " <> 'x'";
    const std::string open =
        Nested("SELECT id FROM (", "", "", 10) + "SELECT id FROM one WHERE id IN (";
    const std::string close = ")" + Nested("", "", ") d", 10);
    return "UPDATE u SET y = 'z' WHERE x IN (" + Nested(open, bottom, close, n) + ")";
  };
  const Rows before = {{"1", "y1"}, {"2", "y2"}, {"3", "y3"}, {"4", "y4"}};
  sql_testing::OnThreadWithStack(stack, [&] {
    std::string message;
    const int32_t code = sql.ErrorOf(update(stack == size_t{8} << 20 ? 400 : 100), &message);
    EXPECT_TRUE(code == 30135 || code == 20353) << code << ": " << message;
    EXPECT_EQ(sql.Select("SELECT x, y FROM u ORDER BY y"), before);
    EXPECT_EQ(sql.Exec(update(0)), 1);
    EXPECT_EQ(sql.Select("SELECT y FROM u WHERE x = 1"), (Rows{{"z"}}));
  });
}

TEST_F(DmlTest, DeleteCountsRows) {
  sql.Exec("INSERT INTO t SELECT x, y FROM u");
  EXPECT_EQ(sql.Exec("DELETE FROM t WHERE a IN (2, 3)"), 2);
  EXPECT_EQ(sql.Exec("DELETE FROM t WHERE a > 100"), 0);
  EXPECT_EQ(sql.Exec("DELETE FROM t"), 2);
  EXPECT_EQ(sql.Select("SELECT COUNT(*) FROM t"), (Rows{{"0"}}));
  EXPECT_EQ(sql.ErrorOf("DELETE t"), 30184);
}

// An unquoted operator symbol is a name: a table so named is made, filled, changed, read,
// joined and emptied as any other; a symbol naming no table is a table not found.
TEST_F(DmlTest, TableNamedWithAnOperatorSymbol) {
  for (const std::string name : {"%t", "&t", "^t", "~t", "!t"}) {
    SCOPED_TRACE(name);
    sql.Exec("CREATE TABLE " + name + " (a INTEGER)");
    EXPECT_EQ(sql.Exec("INSERT INTO " + name + " VALUES (1)"), 1);
    EXPECT_EQ(sql.Exec("INSERT INTO " + name + " SELECT x FROM u WHERE x > 2"), 2);
    EXPECT_EQ(sql.Exec("UPDATE " + name + " SET a = a * 10 WHERE a > 1"), 2);
    EXPECT_EQ(sql.Select("SELECT a FROM " + name + " ORDER BY a"),
              (Rows{{"1"}, {"30"}, {"40"}}));
    EXPECT_EQ(sql.Select("SELECT u.y, s.a FROM u JOIN " + name + " s ON s.a = u.x"),
              (Rows{{"y1", "1"}}));
    EXPECT_EQ(sql.Select("SELECT y FROM u, " + name + " WHERE a = x"), (Rows{{"y1"}}));
    EXPECT_EQ(sql.Exec("DELETE FROM " + name + " WHERE a = 1"), 1);
    EXPECT_EQ(sql.Exec("DELETE FROM " + name), 2);
    EXPECT_EQ(sql.Select("SELECT COUNT(*) FROM " + name), (Rows{{"0"}}));
  }
  // A DELETE names its missing table as it does any other (30396).
  const struct {
    const char* sql;
    int32_t code;
  } kMissing[] = {{"SELECT x FROM + u", 10303},
                  {"SELECT x FROM u, %v", 10303},
                  {"SELECT u.x FROM u JOIN ~v s ON s.a = u.x", 10303},
                  {"DELETE FROM %v", 30396},
                  {"DELETE FROM v", 30396}};
  for (const auto& c : kMissing) {
    SCOPED_TRACE(c.sql);
    std::string message;
    EXPECT_EQ(sql.ErrorOf(c.sql, &message), c.code) << message;
  }
}

// A statement that fails on a later row leaves none of its rows changed (outside a
// transaction its batch is rolled back).
TEST_F(DmlTest, FailingMultiRowStatementChangesNothing) {
  sql.Exec("INSERT INTO t SELECT x, y FROM u");
  // The third row's new key collides with an existing one.
  sql.Exec("INSERT INTO t VALUES (13, 'z')");
  // Rows 1 and 2 change before row 3 collides with 13.
  EXPECT_NE(sql.ErrorOf("UPDATE t SET a = a + 10 WHERE a <= 3"), 0);
  EXPECT_NE(sql.ErrorOf("INSERT INTO t SELECT x + 10, y FROM u"), 0);
  sql.Exec("DELETE FROM t WHERE a = 13");
  EXPECT_EQ(sql.Select("SELECT a, b FROM t ORDER BY a"),
            (Rows{{"1", "y1"}, {"2", "y2"}, {"3", "y3"}, {"4", "y4"}}));
}

// A wide memo's text ends in a Latin letter whose second byte is a zero: only whole zero
// characters may be taken from its end when the table component reads it.
TEST_F(DmlTest, WideMemoKeepsItsLastLatinLetter) {
  sql.Exec("CREATE TABLE wm (a INTEGER, w WIDEMEMO)");
  TVelTable table;
  table.SetDatabaseName("DB1");
  table.SetTableName("wm");
  table.Open();
  for (const char* text : {"abc", "x", "\xE0\xB8\x81" "a"}) {  // the last: ก then a
    table.Append();
    table.FieldByName("a").SetAsInteger(static_cast<int32_t>(table.RecordCount()) + 1);
    table.FieldByName("w").SetAsString(text);
    table.Post();
  }
  std::vector<std::string> read;
  for (table.First(); !table.Eof(); table.Next()) read.push_back(table.FieldByName("w").AsString());
  EXPECT_EQ(read, (std::vector<std::string>{"abc", "x", "\xE0\xB8\x81" "a"}));
}

// MEMORY tables keep no transaction, yet a statement that fails on a later row leaves them
// as it found them, as it does disk tables.
TEST_F(DmlTest, FailingMultiRowStatementChangesNoMemoryTableRow) {
  sql.Exec("CREATE TABLE MEMORY mt (a INTEGER, b CHAR(4), PRIMARY KEY (a))");
  for (const char* row : {"(1, 'r1')", "(2, 'r2')", "(3, 'r3')", "(4, 'r4')", "(13, 'x')"}) {
    sql.Exec(std::string("INSERT INTO MEMORY mt VALUES ") + row);
  }
  const Rows before = {{"1", "r1"}, {"2", "r2"}, {"3", "r3"}, {"4", "r4"}, {"13", "x"}};
  const char* const kFailing[] = {
      // Rows 1 and 2 change before row 3 collides with 13.
      "UPDATE MEMORY mt SET a = a + 10, b = 'new' WHERE a <= 3",
      // Two rows go in before the third repeats a key.
      "INSERT INTO MEMORY mt SELECT x + 20, y FROM u WHERE x <> 3 UNION ALL "
      "SELECT 21, 'dup' FROM u WHERE x = 1",
  };
  for (const char* text : kFailing) {
    std::string message;
    EXPECT_NE(sql.ErrorOf(text, &message), 0) << text;
    EXPECT_NE(message.find("Duplicate found"), std::string::npos) << message;
    EXPECT_EQ(sql.Select("SELECT a, b FROM MEMORY mt ORDER BY a"), before) << text;
  }
  // A statement that succeeds keeps all its rows.
  EXPECT_EQ(sql.Exec("UPDATE MEMORY mt SET b = 'all'"), 5);
  EXPECT_EQ(sql.Select("SELECT COUNT(*) FROM MEMORY mt WHERE b = 'all'"), (Rows{{"5"}}));
  sql.Exec("DROP TABLE MEMORY mt");
}

// The text of the failure of a statement (the table component's own refusals are not
// engine exceptions), empty when it ran.
std::string FailureOf(Sql& sql, const std::string& text) {
  try {
    sql.Exec(text);
  } catch (const std::exception& e) {
    sql.query.Unprepare();
    return std::string(e.what()).empty() ? std::string("?") : std::string(e.what());
  }
  return std::string();
}

// Failures of rows changed through the statement's own cursor: the table component's own
// checks stop the statement as its edit cycle does, and no row of it stays changed. The
// second table of each case carries a MEMO column that the statement sets too, which
// sends it through the edit cycle: both ways must fail alike.
TEST_F(DmlTest, RowsChangedAtOnceFailAsTheEditCycleDoes) {
  for (const char* table : {"cv", "ce"}) {
    sql.Exec(std::string("CREATE TABLE ") + table +
             " (a INTEGER NOT NULL, b CHAR(4), m MEMO, PRIMARY KEY (a))");
    for (int i = 1; i <= 5; ++i) {
      sql.Exec(std::string("INSERT INTO ") + table + " VALUES (" + std::to_string(i) + ", 'r" +
               std::to_string(i) + "', 'memo')");
    }
    sql.Exec(std::string("INSERT INTO ") + table + " VALUES (13, 'x', 'memo')");
  }
  sql.Exec("CREATE TABLE nv (a INTEGER, n INTEGER)");
  for (const char* row : {"(1, 21)", "(2, 22)", "(3, 23)", "(5, 25)"}) {
    sql.Exec(std::string("INSERT INTO nv VALUES ") + row);
  }
  const Rows before = {{"1", "r1", "memo"}, {"2", "r2", "memo"}, {"3", "r3", "memo"},
                       {"4", "r4", "memo"}, {"5", "r5", "memo"}, {"13", "x", "memo"}};
  struct Case {
    const char* set;    // after UPDATE <table> SET
    const char* where;  // the rows
    const char* error;  // a part of the failure's text
  };
  const Case kCases[] = {
      // Rows 1 and 2 change before row 3 collides with 13 (an index serves the range).
      {"a = a + 10", "a <= 3", "Duplicate found"},
      // The same collision found by a walk of the whole table.
      {"a = a + 10", "b <> 'x'", "Duplicate found"},
      // A required column cleared on the fourth row (nv has no row for 4).
      {"a = (SELECT MAX(n) FROM nv WHERE nv.a = TABLE.a)", "a < 13", "must have a value"},
  };
  const auto named = [](std::string text, const std::string& table) {
    const size_t at = text.find("TABLE");
    if (at != std::string::npos) text.replace(at, 5, table);
    return text;
  };
  for (const Case& c : kCases) {
    const std::string at_once =
        FailureOf(sql, "UPDATE cv SET " + named(c.set, "cv") + " WHERE " + c.where);
    const std::string edit_cycle =
        FailureOf(sql, "UPDATE ce SET " + named(c.set, "ce") + ", m = m WHERE " + c.where);
    EXPECT_NE(at_once.find(c.error), std::string::npos) << c.set << ": " << at_once;
    EXPECT_EQ(at_once, edit_cycle) << c.set;
    EXPECT_EQ(sql.Select("SELECT a, b, m FROM cv ORDER BY a"), before) << c.set;
    EXPECT_EQ(sql.Select("SELECT a, b, m FROM ce ORDER BY a"), before) << c.set;
  }
  // What succeeds keeps every row, its MEMO value included, and the key index follows.
  EXPECT_EQ(sql.Exec("UPDATE cv SET a = a + 100, b = 'n' WHERE a <= 3"), 3);
  EXPECT_EQ(sql.Exec("DELETE FROM cv WHERE b = 'r4'"), 1);
  EXPECT_EQ(sql.Select("SELECT a, b, m FROM cv ORDER BY a"),
            (Rows{{"5", "r5", "memo"}, {"13", "x", "memo"}, {"101", "n", "memo"},
                  {"102", "n", "memo"}, {"103", "n", "memo"}}));
  EXPECT_EQ(sql.Select("SELECT b FROM cv WHERE a = 102"), (Rows{{"n"}}));
  EXPECT_EQ(sql.Select("SELECT COUNT(*) FROM cv WHERE a < 100"), (Rows{{"2"}}));
}

// The two targets of the insert cases: rows reach iv at once; the statements into ie set
// its MEMO column too, which sends them through Append/Post.
void CreateInsertTargets(Sql& sql) {
  for (const char* table : {"iv", "ie"}) {
    sql.Exec(std::string("CREATE TABLE ") + table +
             " (id AUTOINC, a INTEGER NOT NULL, b CHAR(4) DEFAULT 'dflt', c INTEGER MINVALUE 0, "
             "m MEMO, PRIMARY KEY (a))");
  }
}

// The failure of a statement into iv holds error (empty: it ran) and reads as its twin's
// into ie.
void ExpectSameOutcome(const std::string& at_once, const std::string& edit_cycle,
                       const char* error, const std::string& label) {
  if (*error == '\0') {
    EXPECT_EQ(at_once, "") << label;
  } else {
    EXPECT_NE(at_once.find(error), std::string::npos) << label << ": " << at_once;
  }
  // Constraint names carry the table's name.
  std::string named = at_once;
  for (size_t at = named.find("$iv$"); at != std::string::npos; at = named.find("$iv$")) {
    named.replace(at, 4, "$ie$");
  }
  EXPECT_EQ(named, edit_cycle) << label;
}

// A row inserted at once gets what the table component's Append/Post gives it: defaults,
// AUTOINC numbers, and the same refusals. The second table of each case carries a MEMO
// column the statement sets too, which sends it through Append/Post.
TEST_F(DmlTest, RowsInsertedAtOnceMatchTheEditCycle) {
  CreateInsertTargets(sql);
  struct Case {
    const char* columns;
    const char* values;
    const char* error;  // a part of the failure's text, or empty
  };
  const Case kCases[] = {
      {"a", "1", ""},
      {"a, b, c", "2, 'bb', 5", ""},
      {"a, c", "3, 7", ""},
      {"a", "2", "Duplicate found"},
      {"b", "'nob'", "must have a value"},
      {"a, c", "4, -1", "cannot be lower than"},
      {"a, b, a", "9, 'tw', 5", ""},
  };
  for (const Case& c : kCases) {
    const std::string at_once = FailureOf(sql, std::string("INSERT INTO iv (") + c.columns +
                                        ") VALUES (" + c.values + ")");
    const std::string edit_cycle = FailureOf(sql, std::string("INSERT INTO ie (") + c.columns +
                                           ", m) VALUES (" + c.values + ", 'memo')");
    ExpectSameOutcome(at_once, edit_cycle, c.error, c.values);
  }
  const Rows rows = {{"1", "1", "dflt", "NULL"},
                     {"2", "2", "bb", "5"},
                     {"3", "3", "dflt", "7"},
                     {"4", "5", "tw", "NULL"}};
  EXPECT_EQ(sql.Select("SELECT id, a, b, c FROM iv ORDER BY a"), rows);
  EXPECT_EQ(sql.Select("SELECT id, a, b, c FROM ie ORDER BY a"), rows);
  EXPECT_EQ(sql.Select("SELECT id FROM iv WHERE a = 5"), (Rows{{"4"}}));
}

// INSERT ... SELECT puts its rows in at once too: the same defaults, AUTOINC numbers and
// refusals as Append/Post row by row, and a refusal of a later row leaves none of the
// statement's rows behind. The second table carries a MEMO column the statement sets,
// which sends it through Append/Post.
TEST_F(DmlTest, RowsSelectedIntoATableAtOnceMatchTheEditCycle) {
  CreateInsertTargets(sql);
  struct Case {
    const char* columns;
    const char* select;  // from u (x 1 to 4, y 'y1' to 'y4')
    const char* error;   // a part of the failure's text, or empty
  };
  const Case kCases[] = {
      {"a, b", "x, y FROM u WHERE x <= 2", ""},
      {"a, c", "x + 10, x FROM u", ""},
      // 9 and 10 go in before 11 repeats a key.
      {"a", "x + 8 FROM u", "Duplicate found"},
      {"b", "y FROM u", "must have a value"},
      // c is 1, then 0, then -1.
      {"a, c", "x + 30, 2 - x FROM u", "cannot be lower than"},
      {"a, b, a", "x, y, x + 40 FROM u WHERE x > 2", ""},
  };
  for (const Case& c : kCases) {
    const std::string at_once = FailureOf(
        sql, std::string("INSERT INTO iv (") + c.columns + ") SELECT " + c.select);
    std::string edit_select = c.select;
    edit_select.insert(edit_select.find(" FROM"), ", 'memo'");
    const std::string edit_cycle = FailureOf(
        sql, std::string("INSERT INTO ie (") + c.columns + ", m) SELECT " + edit_select);
    ExpectSameOutcome(at_once, edit_cycle, c.error, c.select);
  }
  const Rows rows = {{"1", "y1", "NULL"},  {"2", "y2", "NULL"},  {"11", "dflt", "1"},
                     {"12", "dflt", "2"},  {"13", "dflt", "3"},  {"14", "dflt", "4"},
                     {"43", "y3", "NULL"}, {"44", "y4", "NULL"}};
  EXPECT_EQ(sql.Select("SELECT a, b, c FROM iv ORDER BY a"), rows);
  EXPECT_EQ(sql.Select("SELECT id, a, b, c FROM iv ORDER BY a"),
            sql.Select("SELECT id, a, b, c FROM ie ORDER BY a"));
  EXPECT_EQ(sql.Select("SELECT a FROM iv WHERE a = 13"), (Rows{{"13"}}));
}

// Inside a transaction the rows a statement changed at once wait for its end.
TEST_F(DmlTest, RowsChangedAtOnceFollowTheTransaction) {
  sql.Exec("INSERT INTO t SELECT x, y FROM u");
  sql.Exec("START TRANSACTION; UPDATE u SET y = 'r' WHERE x > 1; DELETE FROM u WHERE x = 1; "
           "ROLLBACK");
  EXPECT_EQ(sql.Select("SELECT x, y FROM u ORDER BY x"),
            (Rows{{"1", "y1"}, {"2", "y2"}, {"3", "y3"}, {"4", "y4"}}));
  sql.Exec("START TRANSACTION; UPDATE u SET y = 'c' WHERE x > 1; DELETE FROM u WHERE x = 1; "
           "COMMIT");
  EXPECT_EQ(sql.Select("SELECT x, y FROM u ORDER BY x"),
            (Rows{{"2", "c"}, {"3", "c"}, {"4", "c"}}));
}

// A condition no index serves is tested on each record as the table is read once; the
// rows still come in the table's own record order, which deletes and inserts reshuffle.
TEST_F(DmlTest, FilteredScanKeepsRecordOrder) {
  for (int i = 5; i <= 40; ++i) {
    sql.Exec("INSERT INTO u VALUES (" + std::to_string(i) + ", '" + (i % 3 == 0 ? "k" : "o") +
             "')");
  }
  sql.Exec("DELETE FROM u WHERE x < 20 AND x > 8");
  for (int i = 100; i < 110; ++i) {
    sql.Exec("INSERT INTO u VALUES (" + std::to_string(i) + ", 'k')");
  }
  Rows expected;
  for (const auto& row : sql.Select("SELECT x, y FROM u")) {
    if (row[1] == "k") expected.push_back({row[0]});
  }
  ASSERT_GT(expected.size(), 10u);
  EXPECT_EQ(sql.Select("SELECT x FROM u WHERE y = 'k'"), expected);
  EXPECT_EQ(sql.Select("SELECT COUNT(*) FROM u WHERE y = 'k'"),
            (Rows{{std::to_string(expected.size())}}));
}

TEST_F(DmlTest, MemoryTables) {
  sql.Exec("CREATE TABLE MEMORY mt (a INTEGER, b CHAR(4))");
  EXPECT_EQ(sql.Exec("INSERT INTO MEMORY mt VALUES (1, 'x')"), 1);
  EXPECT_EQ(sql.Exec("UPDATE MEMORY mt SET b = 'y'"), 1);
  EXPECT_EQ(sql.Select("SELECT a, b FROM MEMORY mt"), (Rows{{"1", "y"}}));
  EXPECT_EQ(sql.Exec("DELETE FROM MEMORY mt"), 1);
  sql.Exec("DROP TABLE MEMORY mt");
}

}  // namespace
}  // namespace vel::change_testing

#include "engine/components/query/query_table_actions.h"
#include "engine/sql/expr/expression.h"

namespace vel::change_testing {
namespace {

// A second condition on a table opened for changes is combined with the first (both must
// hold); it never replaces it.
TEST_F(DmlTest, ConditionsOnTheWriterCombine) {
  sql.Exec("INSERT INTO t SELECT x, y FROM u");
  const auto parse = [](TVelExpression& e, TVelLexer& lexer) {
    lexer.NextCommand();
    e.ParseSearchCondition(nullptr, &lexer);
  };
  TVelLexer first_text("a > 1", nullptr);
  TVelLexer second_text("a < 4", nullptr);
  TVelLexer third_text("b <> 'y3'", nullptr);
  TVelExpression first, second, third;
  parse(first, first_text);
  parse(second, second_text);
  parse(third, third_text);
  TVelQueryTableActions actions(sql.query);
  TVelAOTableSpec spec;
  spec.DatabaseName = "DB1";
  spec.SessionName = sql.query.SessionName;
  spec.TableName = "t";
  std::unique_ptr<TVelSQLTableWriter> writer = actions.OpenWriter(spec);
  const auto count = [&] {
    int rows = 0;
    for (writer->First(); !writer->Eof(); writer->Next()) ++rows;
    return rows;
  };
  writer->AddCondition(&first);
  EXPECT_EQ(count(), 3);
  writer->AddCondition(&second);
  EXPECT_EQ(count(), 2);
  writer->AddCondition(&third);
  EXPECT_EQ(count(), 1);
}

// On a file open for several workstations, every insert re-reads the table's counters
// before writing; the AUTOINC value an insert took must survive that re-read, or the
// next insert takes the same number again.
TEST(DmlMultiUser, AutoincKeysKeepCountingAcrossInserts) {
  testing::TempPath tmp;
  std::remove(tmp.path.c_str());
  auto db = OpenDatabase(tmp.path, true, true);
  Sql sql;
  sql.Exec("CREATE TABLE line (AUTO AUTOINC, CODE CHAR(5))");
  sql.Exec("CREATE UNIQUE INDEX line_auto ON line (AUTO)");
  for (const char* no : {"a", "b", "c"}) {
    EXPECT_EQ(sql.Exec(std::string("INSERT INTO line (CODE) VALUES ('") + no + "')"), 1) << no;
  }
  EXPECT_EQ(sql.Select("SELECT AUTO, CODE FROM line ORDER BY AUTO"),
            (Rows{{"1", "a"}, {"2", "b"}, {"3", "c"}}));
}

}  // namespace
}  // namespace vel::change_testing
