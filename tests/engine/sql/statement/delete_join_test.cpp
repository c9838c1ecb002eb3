// DELETE with what a SELECT takes after its select list: joins, further FROM items, a
// table of another database file with its PASSWORD. Each statement runs here and, as
// DELETE FROM t WHERE rowid IN (SELECT t.rowid FROM <the same FROM part>), in SQLite: the
// rows deleted are those of the first table named after FROM that take part in the result,
// each once; the rows affected are SQLite's changes(); the other tables keep every row; and
// every index of the table still agrees with its records.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "engine/sql/statement/sql_select.h"
#include "tests/engine/sql/statement/change_test_support.h"
#include "tests/engine/sql/statement/index_walk_check.h"
#include "tests/engine/sql/statement/nested_text.h"
#include "tests/engine/sql/statement/sqlite_rows.h"

namespace vel::change_testing {
namespace {

using sqlite_testing::SqliteRows;

// t: 40 rows, k repeating with nulls, s repeating with nulls; u: keys that match t's k
// once, twice or never; v: a third table joined through u.w.
std::vector<std::string> DeleteJoinData() {
  std::vector<std::string> script;
  static const char* kTexts[] = {"'a'", "'b'", "'ab'", "'zz'", "NULL"};
  for (int id = 0; id < 40; ++id) {
    const std::string k = id % 9 == 4 ? "NULL" : std::to_string(id * 7 % 11);
    script.push_back("INSERT INTO t VALUES (" + std::to_string(id) + ", " + k + ", " +
                     kTexts[id % 5] + ")");
  }
  static const char* kUTexts[] = {"'a'", "'ab'", "'q'", "NULL"};
  for (int i = 0; i < 15; ++i) {
    const std::string k = i == 14 ? "NULL" : std::to_string(i % 8 + 2);
    script.push_back("INSERT INTO u VALUES (" + k + ", " + std::to_string(i % 4) + ", " +
                     kUTexts[i % 4] + ")");
  }
  for (int i = 0; i < 6; ++i) {
    script.push_back("INSERT INTO v VALUES (" + std::to_string(i % 4) + ", " +
                     std::to_string(i - 2) + ")");
  }
  return script;
}

class DeleteJoinBase : public ::testing::Test {
 protected:
  void TearDown() override {
    if (lite != nullptr) sqlite3_close(lite);
  }

  // A fresh file (single-user or shared) and SQLite database with the same rows.
  void Start(bool multi_user) {
    sql = std::make_unique<Sql>();
    db.reset();
    std::remove(tmp.path.c_str());
    db = OpenDatabase(tmp.path, true, multi_user);
    if (lite != nullptr) sqlite3_close(lite);
    ASSERT_EQ(sqlite3_open(":memory:", &lite), SQLITE_OK);
    sql->Exec("CREATE TABLE t (id INTEGER, k INTEGER, s VARCHAR(8), PRIMARY KEY (id), "
              "INDEX tk (k), INDEX ts (s))");
    Lite("CREATE TABLE t (id INTEGER, k INTEGER, s VARCHAR(8))");
    Both("CREATE TABLE u (k INTEGER, w INTEGER, s VARCHAR(8))");
    Both("CREATE TABLE v (w INTEGER, z INTEGER)");
    sql->Exec("CREATE INDEX uk ON u (k)");
    for (const std::string& text : DeleteJoinData()) Both(text);
  }

  void Lite(const std::string& text) {
    ASSERT_EQ(sqlite3_exec(lite, text.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(lite) << " in " << text;
  }
  void Both(const std::string& text) {
    sql->Exec(text);
    Lite(text);
  }
  // The rows deleted by SQLite's form of a DELETE of target's rows (qualifier: the name or
  // alias the FROM part gives target).
  int64_t LiteDelete(const std::string& target, const std::string& qualifier,
                     const std::string& from) {
    Lite("DELETE FROM " + target + " WHERE rowid IN (SELECT " + qualifier + ".rowid FROM " +
         from + ")");
    return sqlite3_changes(lite);
  }
  int64_t LiteCount(const std::string& from) {
    return std::stoll(SqliteRows(lite, "SELECT COUNT(*) FROM " + from).at(0).at(0));
  }

  // Every table holds SQLite's rows; t's indexes agree with its records and answer
  // reads through them as SQLite does.
  void ExpectSameRows(const std::string& when) {
    SCOPED_TRACE(when);
    const char* const kReads[] = {"SELECT id, k, s FROM t ORDER BY id",
                                  "SELECT k, w, s FROM u ORDER BY k, w, s",
                                  "SELECT w, z FROM v ORDER BY w, z"};
    for (const char* read : kReads) EXPECT_EQ(sql->Select(read), SqliteRows(lite, read)) << read;
    EXPECT_EQ(IndexesAgainstRecords("t"), "");
    EXPECT_EQ(IndexesAgainstRecords("u"), "");
    for (int k = 0; k < 11; ++k) {
      const std::string read = "SELECT id FROM t WHERE k = " + std::to_string(k) + " ORDER BY id";
      EXPECT_EQ(sql->Select(read), SqliteRows(lite, read)) << read;
    }
    for (const char* read : {"SELECT COUNT(*) FROM t WHERE s = 'ab'",
                             "SELECT COUNT(*) FROM t WHERE s >= 'a' AND s < 'b'",
                             "SELECT COUNT(*) FROM t WHERE id BETWEEN 5 AND 30",
                             "SELECT COUNT(*) FROM t WHERE k IS NULL"}) {
      EXPECT_EQ(sql->Select(read), SqliteRows(lite, read)) << read;
    }
  }

  testing::TempPath tmp;
  std::unique_ptr<TVelDatabase> db;
  std::unique_ptr<Sql> sql;
  sqlite3* lite = nullptr;
};

struct DeleteJoinCase {
  const char* name;
  const char* target;     // the first table named after FROM
  const char* qualifier;  // its name or alias in the FROM part
  const char* from;       // what follows DELETE FROM
  bool repeats = false;   // some deleted row is in several rows of the result
  // SQLite's form of from, when it differs: each comma item's joins in parentheses, as the
  // dialect reads them (SQLite would join them to every item before the comma).
  const char* lite = nullptr;
};

void PrintTo(const DeleteJoinCase& c, std::ostream* os) { *os << c.name; }

class DeleteJoinTest : public DeleteJoinBase,
                       public ::testing::WithParamInterface<DeleteJoinCase> {};

TEST_P(DeleteJoinTest, DeletesTheFirstTablesRowsTakingPartOnce) {
  const DeleteJoinCase& c = GetParam();
  for (const bool multi_user : {false, true}) {
    SCOPED_TRACE(multi_user ? "shared file" : "single-user");
    Start(multi_user);
    const std::string lite_from = c.lite != nullptr ? c.lite : c.from;
    const int64_t result_rows = LiteCount(lite_from);
    if (std::string(c.from).find("ORDER BY") == std::string::npos) {
      EXPECT_EQ(sql->Select(std::string("SELECT COUNT(*) FROM ") + c.from),
                (Rows{{std::to_string(result_rows)}}));
    }
    const int64_t ours = sql->Exec(std::string("DELETE FROM ") + c.from);
    const int64_t theirs = LiteDelete(c.target, c.qualifier, lite_from);
    EXPECT_EQ(ours, theirs);
    EXPECT_GT(theirs, 0) << "the case deletes nothing";
    if (c.repeats) {
      EXPECT_GT(result_rows, theirs) << "no row is in the result twice";
    }
    ExpectSameRows(c.from);
    EXPECT_FALSE(db->InTransaction());
  }
}

const DeleteJoinCase kDeleteJoinCases[] = {
    {"InnerJoinOn", "t", "t", "t JOIN u ON t.k = u.k", true},
    {"InnerJoinWhereOverBothTables", "t", "t",
     "t INNER JOIN u ON t.k = u.k WHERE u.w > 1 AND t.id < 30 AND t.s IS NOT NULL", true},
    {"CommaListWhere", "t", "t", "t, u WHERE t.k = u.k AND u.w = 2"},
    {"CrossJoinWhere", "t", "t", "t CROSS JOIN v WHERE t.id = v.z + 10"},
    {"LeftOuterJoinKeepsEveryLeftRow", "t", "t",
     "t LEFT OUTER JOIN u ON t.k = u.k AND u.w = 3", true},
    {"LeftJoinWithoutPartner", "t", "t", "t LEFT JOIN u ON t.k = u.k WHERE u.k IS NULL"},
    {"RightJoinSkipsNullExtendedRows", "t", "t", "t RIGHT JOIN u ON t.k = u.k AND t.id > 20",
     true},
    {"ThreeTables", "t", "t",
     "t JOIN u ON t.k = u.k JOIN v ON u.w = v.w WHERE v.z > 0", true},
    {"TextKey", "t", "t", "t JOIN u ON t.s = u.s", true},
    {"AliasOfTheFirstTable", "t", "a", "t a JOIN u ON a.k = u.k WHERE a.s = 'b'"},
    {"SelfJoin", "t", "t", "t JOIN t t2 ON t.k = t2.id WHERE t2.s = 'zz'"},
    {"UsingColumn", "t", "t", "t JOIN u USING (k) WHERE u.w = 0", true},
    {"NaturalJoin", "t", "t", "t NATURAL JOIN u"},
    {"DerivedTableOnTheRight", "t", "t",
     "t JOIN (SELECT k FROM u WHERE w < 2) d ON t.k = d.k", true},
    // A later ON sees every table before it in its comma item, a derived table anywhere in
    // between.
    {"DerivedTableAfterCrossJoin", "t", "t",
     "t CROSS JOIN (SELECT k FROM u) a0 JOIN u a1 ON a1.k = t.id", true},
    {"DerivedTableAfterCrossJoinThenLeftJoin", "t", "t",
     "t CROSS JOIN (SELECT w FROM v WHERE z > 0) d LEFT JOIN u ON u.k = t.k AND u.w = d.w "
     "WHERE u.s IS NOT NULL OR t.id < 4",
     true},
    {"DerivedTableAfterComma", "t", "t",
     "t, (SELECT k, w FROM u WHERE w > 1) d JOIN v ON v.w = d.w WHERE t.k = d.k AND v.z < t.id",
     true,
     "t, ((SELECT k, w FROM u WHERE w > 1) d JOIN v ON v.w = d.w) WHERE t.k = d.k AND "
     "v.z < t.id"},
    {"DerivedTableInTheMiddle", "t", "t",
     "t LEFT JOIN (SELECT k, w FROM u) d ON d.k = t.k JOIN v ON v.w = d.w AND v.z < t.id - 30",
     true},
    {"DerivedTableLast", "t", "t",
     "t JOIN u ON u.k = t.k RIGHT JOIN (SELECT w, z FROM v) d ON d.w = u.w AND d.z > t.id - 10",
     true},
    // Each comma item joins the items before it as a whole, whatever its joins: every row
    // of t meets every row of the item.
    {"CommaThenRightJoin", "t", "t",
     "t, u RIGHT JOIN v ON v.w = u.w AND u.s = 'q' WHERE t.id < 12 OR u.k = t.k", true,
     "t, (u RIGHT JOIN v ON v.w = u.w AND u.s = 'q') WHERE t.id < 12 OR u.k = t.k"},
    {"CommaThenFullJoin", "t", "t",
     "t, u FULL JOIN v ON v.w = u.w AND v.z > 0 WHERE u.k = t.k OR (u.k IS NULL AND t.id > 35)",
     true,
     "t, (u FULL JOIN v ON v.w = u.w AND v.z > 0) WHERE u.k = t.k OR (u.k IS NULL AND "
     "t.id > 35)"},
    {"CommaThenNaturalRightJoin", "t", "t",
     "t, (SELECT k, w FROM u WHERE w < 2) d NATURAL RIGHT JOIN v WHERE t.k = d.k OR "
     "(d.w IS NULL AND t.id > 33)",
     true,
     "t, ((SELECT k, w FROM u WHERE w < 2) d NATURAL RIGHT JOIN v) WHERE t.k = d.k OR "
     "(d.w IS NULL AND t.id > 33)"},
    {"CommaThenLeftJoin", "t", "t",
     "t, u LEFT JOIN v ON v.w = u.w AND v.z > 0 WHERE t.k = u.k AND (v.z IS NULL OR t.id > 20)",
     true,
     "t, (u LEFT JOIN v ON v.w = u.w AND v.z > 0) WHERE t.k = u.k AND (v.z IS NULL OR "
     "t.id > 20)"},
    {"CommaThenDerivedTableOnTheRight", "t", "t",
     "t, u JOIN (SELECT w, z FROM v WHERE z > -2) d ON d.w = u.w WHERE t.k = u.k AND "
     "t.id > d.z + 10",
     true,
     "t, (u JOIN (SELECT w, z FROM v WHERE z > -2) d ON d.w = u.w) WHERE t.k = u.k AND "
     "t.id > d.z + 10"},
    {"CommaThenParenthesisedJoinAndMore", "t", "t",
     "t, (u JOIN v ON v.w = u.w) RIGHT JOIN u u2 ON u2.w = v.z AND v.z > 1 WHERE t.k = u2.k "
     "AND (v.z IS NULL OR t.id < 10)",
     true,
     "t, ((u JOIN v ON v.w = u.w) RIGHT JOIN u u2 ON u2.w = v.z AND v.z > 1) WHERE "
     "t.k = u2.k AND (v.z IS NULL OR t.id < 10)"},
    {"ParenthesisedFirstItemThenComma", "t", "t",
     "(t JOIN u ON t.k = u.k) LEFT JOIN v ON v.w = u.w, u u2 WHERE u2.s = t.s AND v.z > -1",
     true},
    {"SubqueryInWhere", "t", "t",
     "t JOIN u ON t.k = u.k WHERE u.w IN (SELECT w FROM v WHERE z < 1)", true},
    {"OrderByAfterTheJoin", "t", "t", "t JOIN u ON t.k = u.k WHERE t.id > 15 ORDER BY u.w",
     true},
    {"SecondTableDeletedFrom", "u", "u", "u JOIN t ON u.k = t.k WHERE t.s = 'a'"},
    {"OneTableWithOrderBy", "t", "t", "t WHERE k > 6 ORDER BY s"},
};

INSTANTIATE_TEST_SUITE_P(Joins, DeleteJoinTest, ::testing::ValuesIn(kDeleteJoinCases),
                         [](const ::testing::TestParamInfo<DeleteJoinCase>& info) {
                           return std::string(info.param.name);
                         });

class DeleteJoinFixture : public DeleteJoinBase {
 protected:
  void SetUp() override { Start(false); }
};

// A statement refused, whether by its grammar or when it runs, deletes nothing: each of
// these would delete rows if it ran as another statement.
TEST_F(DeleteJoinFixture, RefusedStatementsDeleteNothing) {
  const struct {
    const char* text;
    int32_t code;
  } kRefused[] = {
      {"DELETE FROM t JOIN u ON t.k = u.k WHEER u.w = 1", 20260},
      {"DELETE FROM t JOIN u ON t.k = u.k WHERE u.w = 1 extra", 20260},
      {"DELETE FROM t, u WHERE t.k = u.k u", 20260},
      {"DELETE FROM t JOIN u ON t.k = u.k GROUP BY t.k", 20260},
      {"DELETE FROM (SELECT * FROM t) d", 30183},
      {"DELETE FROM ((SELECT * FROM t) d JOIN u ON d.k = u.k)", 30183},
      {"DELETE FROM t JOIN nosuch ON t.k = nosuch.k", 10303},
      {"DELETE FROM t JOIN u ON t.k = u.nope", 0},
      {"DELETE FROM t JOIN u ON t.k = u.k ORDER BY nope", 30195},
      {"DELETE FROM t JOIN u ON t.k = u.k; DELETE FROM t WHEER k = 1", 20260},
      // An ON names only the tables of its own comma item: without an equality of its
      // own join's sides the join has no key pair.
      {"DELETE FROM t, u JOIN v ON v.w = u.w AND v.z < t.id", 30197},
      {"DELETE FROM t, u RIGHT JOIN v ON v.w = t.k", 10333},
      {"DELETE FROM t, u JOIN v ON v.w = t.k", 10333},
      {"DELETE FROM t, (SELECT k FROM u) d LEFT JOIN v ON v.w = d.k AND t.id > 0", 30197},
      // A comma where a table reference must start.
      {"DELETE FROM ,t", 30180},
      {"DELETE FROM t, ,u", 30181},
      // USING wants one column of the name on each side.
      {"DELETE FROM t JOIN u ON t.k = u.k JOIN u u2 USING (k)", 10331},
  };
  for (const bool multi_user : {false, true}) {
    SCOPED_TRACE(multi_user ? "shared file" : "single-user");
    if (multi_user) Start(true);
    for (const auto& refused : kRefused) {
      std::string message;
      const int32_t code = sql->ErrorOf(refused.text, &message);
      if (refused.code != 0) {
        EXPECT_EQ(code, refused.code) << refused.text << ": " << message;
      } else {
        EXPECT_NE(code, 0) << refused.text;
      }
    }
    ExpectSameRows("after the refusals");
  }
}

// A FROM nested past the bound is refused (20353) before anything is deleted, however deep
// the text goes; the deepest allowed deletes what SQLite deletes.
TEST_F(DeleteJoinFixture, NestingPastTheBoundDeletesNothing) {
  constexpr int32_t kMax = TVelSQLSelect::kMaxFromNesting;
  using sql_testing::Nested;
  const auto parenthesised = [](int32_t n) {
    return Nested("(", "t JOIN u ON t.k = u.k", ")", n) + " WHERE u.w = 1";
  };
  // After a comma: a DELETE deletes from its first table, never from a derived one.
  const auto derived = [](int32_t n) {
    return "t, " + Nested("(SELECT k FROM ", "u WHERE w = 1", ") d", n) + " WHERE t.k = d.k";
  };
  // The join inside the parentheses is a level of its own.
  for (const std::string& from :
       {parenthesised(kMax - 1), derived(kMax / 2), parenthesised(100000), derived(20000)}) {
    SCOPED_TRACE(from.substr(0, 60));
    std::string message;
    EXPECT_EQ(sql->ErrorOf("DELETE FROM " + from, &message), 20353) << message;
    ExpectSameRows("after the refusal");
  }
  EXPECT_EQ(sql->Exec("DELETE FROM " + parenthesised(kMax - 2)),
            LiteDelete("t", "t", "t JOIN u ON t.k = u.k WHERE u.w = 1"));
  ExpectSameRows("the deepest deleted");
  EXPECT_EQ(sql->Exec("DELETE FROM " + derived((kMax - 1) / 2)),
            LiteDelete("t", "t", "t, (SELECT k FROM u WHERE w = 1) d WHERE t.k = d.k"));
  ExpectSameRows("the deepest derived deleted");
}

// Inside a transaction the rows are gone for the statements after it; a rollback brings
// every one back with its index entries, a commit keeps SQLite's answer.
TEST_F(DeleteJoinFixture, InsideATransaction) {
  const std::string from = "t JOIN u ON t.k = u.k WHERE u.w <> 1";
  sql->Exec("START TRANSACTION");
  sql->Exec("INSERT INTO t VALUES (100, 2, 'new')");
  const int64_t ours = sql->Exec("DELETE FROM " + from);
  EXPECT_TRUE(db->InTransaction());
  EXPECT_EQ(sql->Select("SELECT COUNT(*) FROM t WHERE id = 100"), (Rows{{"0"}}));
  sql->Exec("ROLLBACK");
  ExpectSameRows("rolled back");

  for (const bool commit : {false, true}) {
    sql->Exec("START TRANSACTION");
    EXPECT_EQ(sql->Exec("DELETE FROM " + from), ours - 1) << "the row inserted before";
    sql->Exec(commit ? "COMMIT" : "ROLLBACK");
  }
  EXPECT_EQ(LiteDelete("t", "t", from), ours - 1);
  ExpectSameRows("committed");
}

// A prepared DELETE runs again with new parameter values.
TEST_F(DeleteJoinFixture, PreparedStatementRunsAgain) {
  sql->query.SQL().SetText("DELETE FROM t JOIN u ON t.k = u.k WHERE u.w = :w AND t.id > :id");
  for (const int w : {3, 0, 3}) {
    sql->query.ParamByName("w").SetAsInteger(w);
    sql->query.ParamByName("id").SetAsInteger(w * 4);
    sql->query.ExecSQL();
    const std::string from = "t JOIN u ON t.k = u.k WHERE u.w = " + std::to_string(w) +
                             " AND t.id > " + std::to_string(w * 4);
    EXPECT_EQ(sql->query.RowsAffected(), LiteDelete("t", "t", from)) << from;
  }
  sql->query.Unprepare();
  ExpectSameRows("after three runs");
}

// A MEMORY table keeps every change at once: the rows it deletes through a join are those
// SQLite deletes, and a refused statement leaves it whole.
TEST_F(DeleteJoinFixture, MemoryTable) {
  sql->Exec("CREATE TABLE MEMORY mt (id INTEGER, k INTEGER)");
  Lite("CREATE TABLE mt (id INTEGER, k INTEGER)");
  for (int id = 0; id < 12; ++id) {
    const std::string values = std::to_string(id) + ", " + std::to_string(id % 6);
    sql->Exec("INSERT INTO MEMORY mt VALUES (" + values + ")");
    Lite("INSERT INTO mt VALUES (" + values + ")");
  }
  EXPECT_NE(sql->ErrorOf("DELETE FROM MEMORY mt JOIN u ON mt.k = u.nope"), 0);
  const std::string from = "mt JOIN u ON mt.k = u.k WHERE u.w > 0";
  EXPECT_EQ(sql->Exec("DELETE FROM MEMORY " + from), LiteDelete("mt", "mt", from));
  const char* read = "SELECT id, k FROM mt ORDER BY id";
  EXPECT_EQ(sql->Select("SELECT id, k FROM MEMORY mt ORDER BY id"), SqliteRows(lite, read));
  sql->Exec("DROP TABLE MEMORY mt");
  ExpectSameRows("after the memory table");
}

// A memo column read in a join compares as the text it holds.
TEST_F(DeleteJoinFixture, MemoColumnInTheJoin) {
  sql->Exec("CREATE TABLE m (id INTEGER, note MEMO)");
  Lite("CREATE TABLE m (id INTEGER, note TEXT)");
  static const char* kNotes[] = {"'a'", "'ab'", "'q'", "'a long note'", "NULL"};
  for (int id = 0; id < 10; ++id) {
    Both("INSERT INTO m VALUES (" + std::to_string(id) + ", " + kNotes[id % 5] + ")");
  }
  // The second compares the memo where the join pairs rows, not where the table is read.
  for (const char* from : {"m JOIN u ON m.note = u.s WHERE u.w < 3",
                           "m RIGHT JOIN u ON m.id = u.k AND m.note LIKE 'a%'"}) {
    const int64_t ours = sql->Exec(std::string("DELETE FROM ") + from);
    EXPECT_EQ(ours, LiteDelete("m", "m", from)) << from;
    EXPECT_GT(ours, 0) << from;
    const char* read = "SELECT id FROM m ORDER BY id";
    EXPECT_EQ(sql->Select(read), SqliteRows(lite, read)) << from;
  }
}

// A table of another, encrypted database file: named with its file and PASSWORD, alone or
// in a join on either side. A wrong or missing password is refused and nothing is deleted.
// The file is made through the database component, which takes the password as UTF-8; the
// statement's text reaches the engine in CP874, so a Thai password must come back to the
// component as the same UTF-8 to open it.
struct OtherFilePassword {
  const char* name;
  const char* password;  // UTF-8, as the database component takes it
  const char* wrong;     // another password of the same script
};

void PrintTo(const OtherFilePassword& p, std::ostream* os) { *os << p.name; }

class DeleteOtherFileTest : public DeleteJoinFixture,
                            public ::testing::WithParamInterface<OtherFilePassword> {
 protected:
  void SetUp() override {
    DeleteJoinFixture::SetUp();
    std::remove(other.path.c_str());
    {
      auto second = components_testing::MakeDatabase(other.path, false, "OTHER");
      second->Password = GetParam().password;
      second->CryptoAlgorithm = 1;
      second->CreateDatabase();
      second->Open();
      Sql in_other("OTHER");
      in_other.Exec("CREATE TABLE o (k INTEGER, note VARCHAR(8), INDEX ok (k))");
      Lite("CREATE TABLE o (k INTEGER, note VARCHAR(8))");
      for (int i = 0; i < 16; ++i) {
        const std::string text = "INSERT INTO o VALUES (" + std::to_string(i % 11) + ", 'n" +
                                 std::to_string(i) + "')";
        in_other.Exec(text);
        Lite(text);
      }
    }
    file = "[" + other.path + "].o";
    password = std::string(" PASSWORD '") + GetParam().password + "'";
  }
  // o's rows as read through the statement's own form, and its index checked through the
  // database component opened with the same password.
  void ExpectOtherAsSqlite(const std::string& when) {
    SCOPED_TRACE(when);
    EXPECT_EQ(sql->Select("SELECT k, note FROM " + file + password + " ORDER BY note"),
              SqliteRows(lite, "SELECT k, note FROM o ORDER BY note"));
    auto second = components_testing::MakeDatabase(other.path, false, "OTHER");
    second->Password = GetParam().password;
    second->Open();
    EXPECT_EQ(IndexesAgainstRecords("o", "OTHER"), "");
  }

  testing::TempPath other;
  std::string file;
  std::string password;  // the PASSWORD clause with the right password
};

TEST_P(DeleteOtherFileTest, WithThePasswordAsSqlite) {
  const struct {
    const char* target;
    const char* qualifier;
    std::string ours;  // after DELETE FROM
    const char* theirs;
  } kCases[] = {
      {"o", "o", file + password + " WHERE k > 8", "o WHERE k > 8"},
      {"o", "x", file + " x" + password + " JOIN t ON x.k = t.k WHERE t.s = 'a'",
       "o x JOIN t ON x.k = t.k WHERE t.s = 'a'"},
      {"t", "t", "t JOIN " + file + password + " ON t.k = o.k WHERE o.note > 'n5'",
       "t JOIN o ON t.k = o.k WHERE o.note > 'n5'"},
  };
  for (const auto& c : kCases) {
    Rows ours = sql->Select("SELECT * FROM " + c.ours);
    Rows theirs = SqliteRows(lite, std::string("SELECT * FROM ") + c.theirs);
    std::sort(ours.begin(), ours.end());
    std::sort(theirs.begin(), theirs.end());
    EXPECT_EQ(ours, theirs) << c.ours;
    EXPECT_EQ(sql->Exec("DELETE FROM " + c.ours), LiteDelete(c.target, c.qualifier, c.theirs))
        << c.ours;
    ExpectOtherAsSqlite(c.ours);
    ExpectSameRows(c.ours);
  }
}

TEST_P(DeleteOtherFileTest, WrongOrMissingPasswordDeletesNothing) {
  for (const std::string& wrong :
       {std::string(" PASSWORD 'wrong'"), std::string(" PASSWORD '") + GetParam().wrong + "'",
        std::string()}) {
    const std::string texts[] = {
        "SELECT * FROM " + file + wrong,
        "SELECT * FROM t JOIN " + file + wrong + " ON t.k = o.k",
        "DELETE FROM " + file + wrong + " WHERE k > 8",
        "DELETE FROM " + file + wrong + " JOIN t ON o.k = t.k",
        "DELETE FROM t JOIN " + file + wrong + " ON t.k = o.k",
    };
    for (const std::string& text : texts) {
      std::string message;
      EXPECT_EQ(sql->ErrorOf(text, &message), 30445) << text << ": " << message;
    }
  }
  ExpectOtherAsSqlite("after the refusals");
  ExpectSameRows("after the refusals");
}

// The same refusals while this process has the file open already through a component of
// its own: the statement's connection proves its password as a first open would.
TEST_P(DeleteOtherFileTest, WrongPasswordRefusedWhileTheFileIsOpenHere) {
  auto held = components_testing::MakeDatabase(other.path, false, "HELD");
  held->Password = GetParam().password;
  held->Open();
  for (const std::string& password :
       {std::string(" PASSWORD '") + GetParam().wrong + "'", std::string()}) {
    const std::string texts[] = {
        "SELECT k, note FROM " + file + password,
        "DELETE FROM " + file + password + " WHERE k > 8",
        "DELETE FROM t JOIN " + file + password + " ON t.k = o.k",
    };
    for (const std::string& text : texts) {
      std::string message;
      EXPECT_EQ(sql->ErrorOf(text, &message), 30445) << text << ": " << message;
    }
  }
  ExpectOtherAsSqlite("after the refusals, the file still open");
  ExpectSameRows("after the refusals");
}

const OtherFilePassword kOtherFilePasswords[] = {
    {"Latin", "Secret 9", "Secret 8"},
    {"Thai", "รหัสลับ", "รหัสผิด"},
    {"ThaiAndLatin", "ร้าน 9 ก", "ร้าน 9 ข"},
};

INSTANTIATE_TEST_SUITE_P(Passwords, DeleteOtherFileTest, ::testing::ValuesIn(kOtherFilePasswords),
                         [](const ::testing::TestParamInfo<OtherFilePassword>& info) {
                           return std::string(info.param.name);
                         });

// Another file of a Thai name, named in the statement: the statement reaches the file the
// program made under that name (UTF-8), and makes or opens none of the CP874 bytes' name.
TEST_F(DeleteJoinFixture, AnotherFileOfAThaiName) {
  testing::TempPath base;
  const std::string path = base.path + "-ร้านค้า.vel";
  {
    auto second = components_testing::MakeDatabase(path, false, "OTHER");
    second->CreateDatabase();
    second->Open();
    Sql in_other("OTHER");
    in_other.Exec("CREATE TABLE o (k INTEGER)");
    for (int k = 0; k < 5; ++k) in_other.Exec("INSERT INTO o VALUES (" + std::to_string(k) + ")");
  }
  const std::string file = "[" + path + "].o";
  EXPECT_EQ(sql->Select("SELECT COUNT(*) FROM " + file), (Rows{{"5"}}));
  EXPECT_EQ(sql->Exec("DELETE FROM " + file + " WHERE k > 2"), 2);
  EXPECT_EQ(sql->Select("SELECT k FROM " + file + " ORDER BY k"), (Rows{{"0"}, {"1"}, {"2"}}));
  const std::string cp874_name = base.path + "-\xC3\xE9\xD2\xB9\xA4\xE9\xD2.vel";
  EXPECT_FALSE(std::filesystem::exists(cp874_name));
}

}  // namespace
}  // namespace vel::change_testing
