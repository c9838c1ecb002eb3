// Differential test: generated tables, the same rows in SQLite, and queries whose results
// must be equal. Where this dialect differs from SQLite on purpose, the SQLite text is
// rewritten to ask the same question and the rule is named beside the query.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "engine/core/base/vel_exception.h"
#include "tests/engine/sql/statement/sql_test_support.h"
#include "tests/engine/sql/statement/sqlite_rows.h"

namespace vel::sql_testing {
namespace {

struct DiffQuery {
  const char* ours;
  const char* sqlite;  // nullptr: the same text
  bool ordered;        // compare the row order too
};

// Rules of the dialect the SQLite texts below account for:
// - NOT IN: a null tested value is "not found", so x NOT IN (S) holds for a null x;
//   SQL gives unknown. Queries keep x not null.
// - x <op> ALL (S) over an empty S is false (SQL: true); ANY and ALL are rewritten with
//   EXISTS for SQLite, which lacks them.
// - INTERSECT ALL, EXCEPT ALL and CORRESPONDING: SQLite lacks them; the rewrites number
//   equal rows (ROW_NUMBER) or list the corresponding columns.
// - INTERSECT binds tighter than UNION and EXCEPT; SQLite gives them one level.
// - '' is null here, so generated text is never empty.
const DiffQuery kQueries[] = {
    // Filters, DISTINCT, ORDER BY, TOP.
    {"SELECT id, k, s FROM a WHERE k > 2 AND v < 7", nullptr, false},
    {"SELECT id FROM a WHERE s = 'ab' OR k IS NULL", nullptr, false},
    {"SELECT id FROM a WHERE k BETWEEN 2 AND 4 AND s LIKE 'a%'", nullptr, false},
    {"SELECT id FROM a WHERE NOT (k = 3) AND k IN (1, 3, 5)", nullptr, false},
    {"SELECT DISTINCT k, s FROM a", nullptr, false},
    {"SELECT id, v FROM a ORDER BY v DESC, id", nullptr, true},
    {"SELECT k, id FROM a ORDER BY k, id DESC", nullptr, true},
    {"SELECT TOP 5 id FROM a ORDER BY v, id", "SELECT id FROM a ORDER BY v, id LIMIT 5", true},
    {"SELECT TOP 4, 3 id FROM a ORDER BY id", "SELECT id FROM a ORDER BY id LIMIT 4 OFFSET 2",
     true},
    {"SELECT TOP 1000 id FROM a ORDER BY id", "SELECT id FROM a ORDER BY id", true},
    // Grouping, with empty inputs.
    {"SELECT k, COUNT(*), SUM(v), MIN(s), MAX(v) FROM a GROUP BY k", nullptr, false},
    {"SELECT k, k2, COUNT(*) FROM a GROUP BY k, k2 HAVING COUNT(*) > 1", nullptr, false},
    {"SELECT COUNT(*), SUM(v), MIN(v) FROM e", nullptr, false},
    {"SELECT k, COUNT(*) FROM e GROUP BY k", nullptr, false},
    {"SELECT COUNT(k), COUNT(*) FROM a WHERE v > 3", nullptr, false},
    {"SELECT k, SUM(v) AS t FROM a GROUP BY k ORDER BY t DESC, k", nullptr, true},
    // Joins of every kind: null keys, m x n duplicates, multi-column keys, empty inputs.
    {"SELECT a.id, b.id FROM a INNER JOIN b ON a.k = b.k", nullptr, false},
    {"SELECT a.id, b.id FROM a JOIN b ON a.k = b.k AND a.k2 = b.k2", nullptr, false},
    {"SELECT a.id, b.id FROM a LEFT JOIN b ON a.k = b.k", nullptr, false},
    {"SELECT a.id, b.id FROM a LEFT OUTER JOIN b ON a.k = b.k AND b.s = 'a'", nullptr, false},
    {"SELECT a.id, b.id FROM a RIGHT JOIN b ON a.k = b.k AND a.v > 4", nullptr, false},
    {"SELECT a.id, b.id FROM a FULL JOIN b ON a.k = b.k", nullptr, false},
    {"SELECT a.id, b.id FROM a FULL OUTER JOIN b ON b.k2 = a.k2 AND a.v < b.v", nullptr, false},
    {"SELECT a.id, b.id FROM a, b WHERE a.k = b.k AND b.v > 4", nullptr, false},
    {"SELECT a.id, b.id FROM a LEFT JOIN b ON a.k = b.k WHERE b.id IS NULL", nullptr, false},
    {"SELECT a.id, b.id FROM a LEFT JOIN b ON a.k = b.k WHERE b.v > 3", nullptr, false},
    {"SELECT a.id, b.id FROM a RIGHT JOIN b ON a.k = b.k WHERE a.k2 = 1 OR a.id IS NULL", nullptr,
     false},
    {"SELECT a.id, b.id, c.id FROM a LEFT JOIN b ON a.k = b.k, b c WHERE c.k = b.k", nullptr,
     false},
    {"SELECT a.id, e.id FROM a LEFT JOIN e ON a.k = e.k", nullptr, false},
    {"SELECT a.id, e.id FROM e RIGHT JOIN a ON e.k = a.k", nullptr, false},
    {"SELECT a.id, e.id FROM a INNER JOIN e ON a.k = e.k", nullptr, false},
    {"SELECT a.id, e.id FROM a FULL JOIN e ON a.k = e.k", nullptr, false},
    {"SELECT a.id, b.id FROM a CROSS JOIN b WHERE a.v = 1", nullptr, false},
    {"SELECT a.id, c.id FROM a, b, b c WHERE a.k = b.k AND b.k2 = c.k2 AND a.v < 3", nullptr,
     false},
    // Equalities through a shared column imply more (a.k = c.k AND b.k = c.k: a.k = b.k).
    {"SELECT a.id, b.id, c.id FROM a, b, b c WHERE a.k = c.k AND b.k = c.k AND c.k2 = 1",
     nullptr, false},
    {"SELECT a.id, b.id FROM a, b WHERE a.k = b.k AND b.k = 3", nullptr, false},
    {"SELECT a.id, b.id FROM a, b WHERE a.k2 = b.k AND a.k = b.k", nullptr, false},
    {"SELECT COUNT(*) FROM a, b, b c, a d WHERE a.k = d.k AND b.k = d.k AND c.k = d.k AND "
     "d.k = 2",
     nullptr, false},
    {"SELECT a.id, b.id FROM a LEFT JOIN b ON a.k = b.k, b c WHERE c.k = b.k AND c.k = a.k2",
     nullptr, false},
    {"SELECT x.id, b.id FROM (SELECT id, k FROM a WHERE v > 2) x INNER JOIN b ON x.k = b.k",
     nullptr, false},
    {"SELECT a.k, COUNT(*) FROM a INNER JOIN b ON a.k = b.k GROUP BY a.k", nullptr, false},
    {"SELECT a.id, b.id FROM a JOIN b USING (k)", "SELECT a.id, b.id FROM a JOIN b ON a.k = b.k",
     false},
    // Set operations.
    {"SELECT k FROM a UNION SELECT k FROM b", nullptr, false},
    {"SELECT k FROM a UNION ALL SELECT k FROM b", nullptr, false},
    {"SELECT k, s FROM a INTERSECT SELECT k, s FROM b", nullptr, false},
    {"SELECT k FROM a EXCEPT SELECT k FROM b", nullptr, false},
    {"SELECT k FROM a MINUS SELECT k FROM b", "SELECT k FROM a EXCEPT SELECT k FROM b", false},
    {"SELECT k FROM a INTERSECT ALL SELECT k FROM b",
     "SELECT k FROM (SELECT k, ROW_NUMBER() OVER (PARTITION BY k) FROM a INTERSECT "
     "SELECT k, ROW_NUMBER() OVER (PARTITION BY k) FROM b)",
     false},
    {"SELECT k FROM a EXCEPT ALL SELECT k FROM b",
     "SELECT k FROM (SELECT k, ROW_NUMBER() OVER (PARTITION BY k) FROM a EXCEPT "
     "SELECT k, ROW_NUMBER() OVER (PARTITION BY k) FROM b)",
     false},
    {"SELECT k, s FROM e UNION SELECT k, s FROM a", nullptr, false},
    {"SELECT k, s FROM a UNION CORRESPONDING SELECT s, k FROM b",
     "SELECT k, s FROM a UNION SELECT k, s FROM b", false},
    {"SELECT k, s, v FROM a EXCEPT CORRESPONDING BY (k) SELECT k2, k FROM b",
     "SELECT k FROM a EXCEPT SELECT k FROM b", false},
    {"SELECT k FROM a UNION SELECT k FROM b INTERSECT SELECT k FROM a WHERE v > 5",
     "SELECT k FROM a UNION SELECT * FROM (SELECT k FROM b INTERSECT SELECT k FROM a WHERE v > 5)",
     false},
    {"(SELECT k FROM a UNION SELECT k FROM b) ORDER BY 1",
     "SELECT k FROM a UNION SELECT k FROM b ORDER BY 1", true},
    // Subqueries, correlated ones included.
    {"SELECT id FROM a WHERE k IN (SELECT k FROM b WHERE v > 4)", nullptr, false},
    {"SELECT id FROM a WHERE k NOT IN (SELECT k FROM b WHERE k IS NOT NULL) AND k IS NOT NULL",
     nullptr, false},
    {"SELECT id FROM a WHERE EXISTS (SELECT id FROM b WHERE b.k = a.k AND b.v > a.v)", nullptr,
     false},
    {"SELECT id FROM a WHERE NOT EXISTS (SELECT id FROM b WHERE b.s = a.s)", nullptr, false},
    {"SELECT id, (SELECT COUNT(*) FROM b WHERE b.k = a.k) AS n FROM a", nullptr, false},
    {"SELECT id FROM a WHERE v > ALL (SELECT v FROM b WHERE b.k = a.k)",
     "SELECT id FROM a WHERE EXISTS (SELECT 1 FROM b WHERE b.k = a.k) AND NOT EXISTS "
     "(SELECT 1 FROM b WHERE b.k = a.k AND NOT (a.v > b.v))",
     false},
    {"SELECT id FROM a WHERE v < ANY (SELECT v FROM b WHERE b.s = a.s)",
     "SELECT id FROM a WHERE EXISTS (SELECT 1 FROM b WHERE b.s = a.s AND a.v < b.v)", false},
    {"SELECT id FROM a WHERE v = (SELECT MAX(v) FROM b)", nullptr, false},
    {"SELECT id FROM a WHERE k IN (SELECT k FROM b WHERE b.k2 = a.k2)", nullptr, false},
    // A correlated derived table before a simple one: the statement is correlated.
    {"SELECT id FROM a WHERE EXISTS (SELECT y.id FROM (SELECT id FROM b WHERE b.k = a.k) y, "
     "(SELECT id, k FROM b) x WHERE x.id = y.id)",
     "SELECT id FROM a WHERE EXISTS (SELECT 1 FROM b WHERE b.k = a.k)", false},
};

class SqliteDiffTest : public SqlFixture, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    ASSERT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK);
    std::mt19937 random(static_cast<unsigned>(GetParam()));
    const int sizes[] = {30, 25, 0};
    const char* names[] = {"a", "b", "e"};
    for (int t = 0; t < 3; ++t) {
      tables.Create(names[t], {{"ID", sqlInteger},
                               {"K", sqlInteger},
                               {"K2", sqlInteger},
                               {"S", sqlChar, 8},
                               {"V", sqlInteger}});
      Exec(std::string("CREATE TABLE ") + names[t] +
           " (id INTEGER, k INTEGER, k2 INTEGER, s TEXT, v INTEGER)");
      for (int i = 1; i <= sizes[t]; ++i) {
        static const char* kTexts[] = {"a", "b", "ab", "c"};
        std::vector<Cell> row = {std::to_string(i)};
        row.push_back(random() % 5 == 0 ? Cell() : Cell(std::to_string(1 + random() % 5)));
        row.push_back(random() % 6 == 0 ? Cell() : Cell(std::to_string(1 + random() % 2)));
        row.push_back(random() % 5 == 0 ? Cell() : Cell(kTexts[random() % 4]));
        row.push_back(std::to_string(random() % 10));
        tables.Insert(names[t], row);
        std::string values;
        for (size_t c = 0; c < row.size(); ++c) {
          if (c > 0) values += ", ";
          values += !row[c] ? "NULL" : (c == 3 ? "'" + *row[c] + "'" : *row[c]);
        }
        Exec(std::string("INSERT INTO ") + names[t] + " VALUES (" + values + ")");
      }
    }
  }
  void TearDown() override { sqlite3_close(db_); }

  void Exec(const std::string& sql) {
    char* error = nullptr;
    ASSERT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
        << (error ? error : "") << " in " << sql;
  }

  Rows Sqlite(const std::string& sql) { return sqlite_testing::SqliteRows(db_, sql); }

  // Our rows; false (a failure with the engine's message) when the statement raises.
  bool RunOurs(const char* sql, Rows& rows) {
    try {
      rows = Run(sql);
      return true;
    } catch (const EVelException& e) {
      ADD_FAILURE() << e.Message();
      return false;
    }
  }

  // Our rows and SQLite's for the same text (or for sqlite_text, which asks SQLite the same
  // question), in any order; every run gives its locks back.
  void ExpectSameRowsAsSqlite(const std::string& text, const std::string& sqlite_text = "") {
    SCOPED_TRACE(text);
    Rows ours;
    if (!RunOurs(text.c_str(), ours)) return;
    Rows theirs = Sqlite(sqlite_text.empty() ? text : sqlite_text);
    std::sort(ours.begin(), ours.end());
    std::sort(theirs.begin(), theirs.end());
    EXPECT_EQ(ours, theirs);
    EXPECT_EQ(context.opener.locks_held, 0);
  }

  // The small tables of the names tests, here and in SQLite: t(id, k), u(id, k, n) and
  // v(w, z).
  void MakeNamedTables() {
    tables.Create("t", {{"ID", sqlInteger}, {"K", sqlInteger}});
    tables.Create("u", {{"ID", sqlInteger}, {"K", sqlInteger}, {"N", sqlInteger}});
    tables.Create("v", {{"W", sqlInteger}, {"Z", sqlInteger}});
    Exec("CREATE TABLE t (id INTEGER, k INTEGER)");
    Exec("CREATE TABLE u (id INTEGER, k INTEGER, n INTEGER)");
    Exec("CREATE TABLE v (w INTEGER, z INTEGER)");
    const auto insert = [&](const std::string& table, const std::vector<std::string>& row) {
      tables.Insert(table, std::vector<Cell>(row.begin(), row.end()));
      std::string values;
      for (const std::string& value : row) values += (values.empty() ? "" : ", ") + value;
      Exec("INSERT INTO " + table + " VALUES (" + values + ")");
    };
    for (const auto& [id, k] : {std::pair{"1", "10"}, {"2", "20"}, {"3", "10"}, {"4", "30"}}) {
      insert("t", {id, k});
    }
    for (const auto& row : {std::vector<std::string>{"1", "10", "1"}, {"2", "30", "9"},
                            {"3", "30", "9"}}) {
      insert("u", row);
    }
    for (const auto& [w, z] :
         {std::pair{"1", "2"}, {"0", "1"}, {"4", "1"}, {"2", "3"}, {"0", "3"}, {"1", "1"}}) {
      insert("v", {w, z});
    }
  }

  struct FixedCase {
    const char* sql;
    Rows rows;  // sorted
  };
  // Each statement gives the rows written beside it, and so does SQLite.
  void ExpectFixedRows(const std::vector<FixedCase>& cases) {
    for (const FixedCase& c : cases) {
      SCOPED_TRACE(c.sql);
      Rows ours;
      if (!RunOurs(c.sql, ours)) continue;
      Rows theirs = Sqlite(c.sql);
      std::sort(ours.begin(), ours.end());
      std::sort(theirs.begin(), theirs.end());
      EXPECT_EQ(ours, c.rows);
      EXPECT_EQ(theirs, c.rows);
      EXPECT_EQ(context.opener.locks_held, 0);
    }
  }

  sqlite3* db_ = nullptr;
};

TEST_P(SqliteDiffTest, ResultsMatchSqlite) {
  for (const DiffQuery& query : kQueries) {
    SCOPED_TRACE(query.ours);
    Rows ours;
    if (!RunOurs(query.ours, ours)) continue;
    Rows theirs = Sqlite(query.sqlite != nullptr ? query.sqlite : query.ours);
    if (!query.ordered) {
      std::sort(ours.begin(), ours.end());
      std::sort(theirs.begin(), theirs.end());
    }
    EXPECT_EQ(ours, theirs);
    // Every run gives its read locks back, also the failed ones.
    EXPECT_EQ(context.opener.locks_held, 0);
  }
}

// A keyed join without ORDER BY gives its pairs in ascending key order (several keys: in
// the order written), each left row of a key in input order with the right rows of that
// key in input order; then the left rows without a partner, then the right rows without
// one, each in input order. The tables are read in id order, so SQLite's ORDER BY below
// spells that order out.
TEST_P(SqliteDiffTest, KeyedJoinsKeepKeyOrder) {
  // The pairs in key order, then the unmatched left rows, then the unmatched right rows.
  const auto pairs_first = [](const char* join) {
    std::string text = join;
    text.append(
        " ORDER BY CASE WHEN a.id IS NOT NULL AND b.id IS NOT NULL THEN 0 WHEN b.id IS NULL "
        "THEN 1 ELSE 2 END, CASE WHEN a.id IS NOT NULL AND b.id IS NOT NULL THEN a.k END, "
        "a.id, b.id");
    return text;
  };
  const struct {
    const char* ours;
    std::string sqlite;
  } kCases[] = {
      {"SELECT a.id, b.id FROM a INNER JOIN b ON a.k = b.k",
       "SELECT a.id, b.id FROM a JOIN b ON a.k = b.k ORDER BY a.k, a.id, b.id"},
      {"SELECT a.id, b.id FROM a, b WHERE b.k = a.k",
       "SELECT a.id, b.id FROM a JOIN b ON a.k = b.k ORDER BY a.k, a.id, b.id"},
      {"SELECT a.id, b.id FROM a JOIN b ON a.k2 = b.k2 AND a.k = b.k",
       "SELECT a.id, b.id FROM a JOIN b ON a.k = b.k AND a.k2 = b.k2 "
       "ORDER BY a.k2, a.k, a.id, b.id"},
      {"SELECT a.id, b.id FROM a JOIN b ON a.s = b.s",
       "SELECT a.id, b.id FROM a JOIN b ON a.s = b.s ORDER BY a.s, a.id, b.id"},
      {"SELECT a.id, b.id FROM a LEFT JOIN b ON a.k = b.k",
       pairs_first("SELECT a.id, b.id FROM a LEFT JOIN b ON a.k = b.k")},
      {"SELECT a.id, b.id FROM a LEFT JOIN b ON a.k = b.k AND b.s = 'a'",
       pairs_first("SELECT a.id, b.id FROM a LEFT JOIN b ON a.k = b.k AND b.s = 'a'")},
      {"SELECT a.id, b.id FROM a RIGHT JOIN b ON a.k = b.k",
       pairs_first("SELECT a.id, b.id FROM a RIGHT JOIN b ON a.k = b.k")},
      {"SELECT a.id, b.id FROM a FULL JOIN b ON a.k = b.k AND a.v < b.v",
       pairs_first("SELECT a.id, b.id FROM a FULL JOIN b ON a.k = b.k AND a.v < b.v")},
      {"SELECT x.id, b.id FROM (SELECT id, k FROM a WHERE v > 2) x JOIN b ON x.k = b.k",
       "SELECT x.id, b.id FROM (SELECT id, k FROM a WHERE v > 2) x JOIN b ON x.k = b.k "
       "ORDER BY x.k, x.id, b.id"},
      // The upper join's left rows keep the lower join's order within each key.
      {"SELECT a.id, b.id, c.id FROM a, b, b c WHERE a.k = b.k AND b.k2 = c.k2",
       "SELECT a.id, b.id, c.id FROM a, b, b c WHERE a.k = b.k AND b.k2 = c.k2 "
       "ORDER BY b.k2, a.k, a.id, b.id, c.id"},
      {"SELECT a.id, e.id FROM a LEFT JOIN e ON a.k = e.k",
       "SELECT a.id, e.id FROM a LEFT JOIN e ON a.k = e.k ORDER BY a.id"},
      // A table linked to the one before it only through the next one: the same rows and
      // order as the keyed join over the cross join of the first two.
      {"SELECT a.id, b.id, c.id FROM a, b, b c WHERE a.k = c.k AND b.k2 = c.k2",
       "SELECT a.id, b.id, c.id FROM a, b, b c WHERE a.k = c.k AND b.k2 = c.k2 "
       "ORDER BY a.k, b.k2, a.id, b.id, c.id"},
      {"SELECT a.id, b.id, c.id FROM a, b, b c WHERE b.v = c.v AND a.k = c.k AND a.k2 = c.k2",
       "SELECT a.id, b.id, c.id FROM a, b, b c WHERE b.v = c.v AND a.k = c.k AND a.k2 = c.k2 "
       "ORDER BY b.v, a.k, a.k2, a.id, b.id, c.id"},
      {"SELECT a.id, b.id, c.id FROM a, b, b c WHERE a.k = c.k AND b.k2 = c.k2 AND a.v < b.v",
       "SELECT a.id, b.id, c.id FROM a, b, b c WHERE a.k = c.k AND b.k2 = c.k2 AND a.v < b.v "
       "ORDER BY a.k, b.k2, a.id, b.id, c.id"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.ours);
    Rows ours;
    if (RunOurs(c.ours, ours)) {
      EXPECT_EQ(ours, Sqlite(c.sqlite));
    }
  }
}

// UNION, INTERSECT and EXCEPT (but UNION ALL) give their rows in ascending order of the
// compared columns, nulls first; of equal rows the first ones of the left input (by
// arrival) stand for them. SQLite's ORDER BY spells the order out.
TEST_P(SqliteDiffTest, SetOperationsGiveSortedRows) {
  const struct {
    const char* ours;
    const char* sqlite;
  } kCases[] = {
      {"SELECT k FROM a UNION SELECT k FROM b",
       "SELECT k FROM a UNION SELECT k FROM b ORDER BY 1"},
      {"SELECT s, k FROM b UNION SELECT s, k2 FROM a",
       "SELECT s, k FROM b UNION SELECT s, k2 FROM a ORDER BY 1, 2"},
      {"SELECT k, s FROM a INTERSECT SELECT k, s FROM b",
       "SELECT k, s FROM a INTERSECT SELECT k, s FROM b ORDER BY 1, 2"},
      {"SELECT k2, s FROM a EXCEPT SELECT k2, s FROM b WHERE v > 4",
       "SELECT k2, s FROM a EXCEPT SELECT k2, s FROM b WHERE v > 4 ORDER BY 1, 2"},
      {"SELECT k FROM a INTERSECT ALL SELECT k FROM b",
       "SELECT k FROM (SELECT k, ROW_NUMBER() OVER (PARTITION BY k) FROM a INTERSECT "
       "SELECT k, ROW_NUMBER() OVER (PARTITION BY k) FROM b) ORDER BY 1"},
      {"SELECT k2, s FROM a EXCEPT ALL SELECT k2, s FROM b",
       "SELECT k2, s FROM (SELECT k2, s, ROW_NUMBER() OVER (PARTITION BY k2, s) FROM a EXCEPT "
       "SELECT k2, s, ROW_NUMBER() OVER (PARTITION BY k2, s) FROM b) ORDER BY 1, 2"},
      // Numbers of two types meet by value.
      {"SELECT v FROM a INTERSECT SELECT k * 1.0 FROM b",
       "SELECT v FROM a INTERSECT SELECT k * 1.0 FROM b ORDER BY 1"},
      {"SELECT k FROM a EXCEPT SELECT v / 2.0 FROM b",
       "SELECT k FROM a EXCEPT SELECT v / 2.0 FROM b ORDER BY 1"},
      {"SELECT k, s FROM e UNION SELECT k, s FROM a WHERE v < 5",
       "SELECT k, s FROM e UNION SELECT k, s FROM a WHERE v < 5 ORDER BY 1, 2"},
      {"SELECT k FROM e EXCEPT SELECT k FROM a", "SELECT k FROM e EXCEPT SELECT k FROM a"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.ours);
    Rows ours;
    if (RunOurs(c.ours, ours)) {
      EXPECT_EQ(ours, Sqlite(c.sqlite));
    }
  }
}

// An ON condition sees the tables before its join in its own comma item, whatever joins
// came between and whichever reference is a derived or parenthesised table; each comma item
// is one reference joined to the items before it as a whole. SQLite reads a comma as a
// join of everything before it and lets a later ON see all of that, so it is given each
// comma item's joins in parentheses (x, (y JOIN z ON ...)), the dialect's reading. Three
// references, one of them first, in the middle or last a derived or a parenthesised table
// (or none), the first two joined every way and the third joined by every kind; after a
// comma the same ON naming the first item is refused: for want of a key pair of its own
// join's sides (10333), or, with one, for naming the other item (30197).
TEST_P(SqliteDiffTest, OnSeesTheTablesBeforeItInItsCommaItem) {
  // The reference at a place: a table, a derived table, or a parenthesised join whose
  // first table has the name the conditions use.
  const auto reference = [](const char* table, const char* name, char kind) {
    const std::string n = name;
    if (kind == 'd') return "(SELECT id, k, k2, v FROM b WHERE v > 2) " + n;
    if (kind == 'p') {
      return std::string("(") + table + " " + n + " JOIN b " + n + "n ON " + n + "n.id = " + n +
             ".id AND " + n + "n.v < 5)";
    }
    return std::string(table) + " " + n;
  };
  const char* const kFirstJoins[] = {" CROSS JOIN ", ", ", " JOIN ", " LEFT JOIN ",
                                     " RIGHT JOIN "};
  const char* const kLastJoins[] = {" JOIN ", " LEFT JOIN ", " RIGHT JOIN ", " FULL JOIN ",
                                    " LEFT OUTER JOIN "};
  struct Pair {
    std::string ours;
    std::string sqlite;
  };
  std::vector<Pair> texts;
  std::vector<std::string> refused;  // an ON naming an earlier comma item's table
  std::vector<std::string> keyless;  // the same without a key pair of its own sides
  for (const char kind : {'d', 'p'}) {
    for (int place = kind == 'd' ? -1 : 0; place < 3; ++place) {
      const std::string x = reference("a", "x", place == 0 ? kind : 't');
      const std::string y = reference("b", "y", place == 1 ? kind : 't');
      const std::string z = reference("a", "z", place == 2 ? kind : 't');
      for (const char* first : kFirstJoins) {
        const bool comma = first[0] == ',';
        const bool crossed = comma || first[1] == 'C';
        const std::string second_on = crossed ? "" : " ON y.k2 = x.k2";
        for (const char* last : kLastJoins) {
          const std::string head = "SELECT x.id, y.id, z.id FROM ";
          if (!comma) {
            const std::string text =
                head + x + first + y + second_on + last + z + " ON z.k = x.k AND z.v >= y.v";
            texts.push_back({text, text});
            continue;
          }
          const std::string item = y + last + z + " ON z.k = y.k AND z.v >= y.v";
          for (const char* where : {"", " WHERE x.k2 = y.k2", " WHERE z.k2 = x.k OR x.id < 4"}) {
            texts.push_back(
                {head + x + first + item + where, head + x + first + "(" + item + ")" + where});
          }
          keyless.push_back(head + x + first + y + last + z + " ON z.k = x.k AND z.v >= y.v");
          refused.push_back(head + x + first + y + last + z + " ON z.k2 = y.k2 AND z.k = x.k");
        }
      }
    }
  }
  const auto same = [&](const std::string& text) { texts.push_back({text, text}); };
  // Nested: a parenthesised join sees the tables before it inside its parentheses; the ON
  // after it sees those inside and those before it; a derived table's own FROM is a scope
  // of its own.
  same("SELECT a.id, b.id, c.id, d.id FROM a JOIN (b CROSS JOIN (SELECT id, k FROM a WHERE v < "
       "5) d JOIN b c ON c.k = b.k AND c.id <> d.id) ON c.k2 = a.k2 AND d.k = a.k");
  texts.push_back(
      {"SELECT a.id, d.id FROM a, (SELECT b.id, b.k FROM b CROSS JOIN (SELECT k2 FROM a) w "
       "LEFT JOIN b c ON c.k = b.k AND c.k2 = w.k2) d JOIN b c ON c.k = d.k WHERE c.v > a.v",
       "SELECT a.id, d.id FROM a, ((SELECT b.id, b.k FROM b CROSS JOIN (SELECT k2 FROM a) w "
       "LEFT JOIN b c ON c.k = b.k AND c.k2 = w.k2) d JOIN b c ON c.k = d.k) WHERE c.v > a.v"});
  same("SELECT a.id, c.id, e.id FROM a CROSS JOIN (b JOIN e ON e.k = b.k) JOIN b c ON c.k = a.k "
       "AND c.v > e.v");
  same("SELECT x.id, y.k, z.id FROM a x NATURAL JOIN (SELECT k FROM b WHERE v < 5) y JOIN a z ON "
       "z.k2 = x.k2");
  same("SELECT a.id, b.id, d.k FROM a RIGHT JOIN b ON b.k = a.k FULL JOIN (SELECT k FROM a "
       "WHERE v > 6) d ON d.k = a.k2");
  texts.push_back(
      {"SELECT COUNT(*), SUM(y.id) FROM (SELECT id, k FROM a) x CROSS JOIN (SELECT id, k2 FROM "
       "b) y, b z LEFT JOIN (SELECT id, k FROM e) w ON w.k = z.k JOIN a u ON u.k = z.k WHERE "
       "x.id < 12 AND u.k2 = y.k2",
       "SELECT COUNT(*), SUM(y.id) FROM (SELECT id, k FROM a) x CROSS JOIN (SELECT id, k2 FROM "
       "b) y, (b z LEFT JOIN (SELECT id, k FROM e) w ON w.k = z.k JOIN a u ON u.k = z.k) WHERE "
       "x.id < 12 AND u.k2 = y.k2"});
  // A comma item of several joins, a parenthesised join and a derived table among them.
  texts.push_back(
      {"SELECT x.id, y.id, n.id, z.id FROM a x, (b y JOIN a n ON n.id = y.id) RIGHT JOIN b z ON "
       "z.k2 = n.k2 AND z.v > 6 LEFT JOIN (SELECT k, v FROM a) d ON d.k = y.k AND d.v = z.v "
       "WHERE x.v < 3",
       "SELECT x.id, y.id, n.id, z.id FROM a x, ((b y JOIN a n ON n.id = y.id) RIGHT JOIN b z ON "
       "z.k2 = n.k2 AND z.v > 6 LEFT JOIN (SELECT k, v FROM a) d ON d.k = y.k AND d.v = z.v) "
       "WHERE x.v < 3"});
  texts.push_back(
      {"SELECT x.id, y.id, z.id FROM a x, b y CROSS JOIN (SELECT id, k FROM a WHERE v < 3) z "
       "WHERE z.k = y.k AND x.k2 = 1",
       "SELECT x.id, y.id, z.id FROM a x, (b y CROSS JOIN (SELECT id, k FROM a WHERE v < 3) z) "
       "WHERE z.k = y.k AND x.k2 = 1"});
  // USING and NATURAL after a comma see only their item's columns.
  texts.push_back({"SELECT x.id, y.id, z.id FROM a x, b y JOIN a z USING (k)",
                   "SELECT x.id, y.id, z.id FROM a x, (b y JOIN a z USING (k))"});
  texts.push_back(
      {"SELECT x.id, y.k, z.k2 FROM (SELECT id, k FROM a) x, (SELECT k, k2 FROM b) y NATURAL "
       "JOIN (SELECT k, k2 FROM b) z",
       "SELECT x.id, y.k, z.k2 FROM (SELECT id, k FROM a) x, ((SELECT k, k2 FROM b) y NATURAL "
       "JOIN (SELECT k, k2 FROM b) z)"});
  for (const char* natural : {"NATURAL RIGHT JOIN", "NATURAL FULL JOIN", "NATURAL LEFT JOIN"}) {
    const std::string item = std::string("(SELECT k, v FROM b WHERE v < 5) y ") + natural +
                             " (SELECT k, k2 FROM a WHERE v > 4) z";
    texts.push_back({"SELECT x.id, y.k, z.k, z.k2 FROM a x, " + item + " WHERE x.k2 = 1",
                     "SELECT x.id, y.k, z.k, z.k2 FROM a x, (" + item + ") WHERE x.k2 = 1"});
  }
  // NATURAL pairs the right column with every left column of its name (SQLite: with the
  // first), so SQLite is given the pairs spelled out.
  texts.push_back(
      {"SELECT x.id, y.id, z.k FROM a x LEFT JOIN b y ON x.k = y.k NATURAL LEFT JOIN (SELECT k "
       "FROM a WHERE v < 6) z",
       "SELECT x.id, y.id, z.k FROM a x LEFT JOIN b y ON x.k = y.k LEFT JOIN (SELECT k FROM a "
       "WHERE v < 6) z ON z.k = x.k AND z.k = y.k"});
  texts.push_back(
      {"SELECT x.id, y.id, z.k FROM a x JOIN b y ON x.k2 = y.k2 NATURAL JOIN (SELECT DISTINCT k "
       "FROM b) z",
       "SELECT x.id, y.id, z.k FROM a x JOIN b y ON x.k2 = y.k2 JOIN (SELECT DISTINCT k FROM b) "
       "z ON z.k = x.k AND z.k = y.k"});
  texts.push_back(
      {"SELECT x.id, y.id, z.k FROM a x FULL JOIN b y ON x.k = y.k NATURAL RIGHT JOIN (SELECT "
       "DISTINCT k FROM a) z",
       "SELECT x.id, y.id, z.k FROM a x FULL JOIN b y ON x.k = y.k RIGHT JOIN (SELECT DISTINCT k "
       "FROM a) z ON z.k = x.k AND z.k = y.k"});
  for (const Pair& text : texts) {
    SCOPED_TRACE(text.ours);
    Rows ours;
    if (!RunOurs(text.ours.c_str(), ours)) continue;
    Rows theirs = Sqlite(text.sqlite);
    std::sort(ours.begin(), ours.end());
    std::sort(theirs.begin(), theirs.end());
    EXPECT_EQ(ours, theirs);
    EXPECT_EQ(context.opener.locks_held, 0);
  }
  const struct {
    const std::vector<std::string>& texts;
    int32_t code;
    const char* message;
  } kRefusals[] = {{refused, 30197, "'x.k'"}, {keyless, 10333, "Empty field list, item count = 0"}};
  for (const auto& refusal : kRefusals) {
    for (const std::string& text : refusal.texts) {
      SCOPED_TRACE(text);
      std::string message;
      EXPECT_EQ(ErrorOf(text, &message), refusal.code) << message;
      EXPECT_NE(message.find(refusal.message), std::string::npos) << message;
      EXPECT_EQ(context.opener.locks_held, 0);
    }
  }
}

// A name inside a select-list expression reads the source column, also when that item or
// another one takes the column's name as its alias; ORDER BY names the output column.
// (NULL + x is x here, so nullable columns stand second in a sum.)
TEST_P(SqliteDiffTest, ExpressionNamedAfterTheColumnItReads) {
  const struct {
    const char* sql;
    bool ordered;
  } kCases[] = {
      {"SELECT v + 1 AS v FROM a", false},
      {"SELECT id, 1 + k AS k, s || 'x' AS s FROM a WHERE s IS NOT NULL", false},
      {"SELECT a.v * 2 AS v FROM a", false},
      {"SELECT * FROM (SELECT id, v + 1 AS v FROM a) d", false},
      {"SELECT d.id FROM (SELECT id, v * 2 AS v FROM a) d WHERE d.v > 6", false},
      {"SELECT id, v * 2 AS v FROM a WHERE v > 4", false},
      {"SELECT id, 10 - v AS v FROM a ORDER BY v, id", true},
      {"SELECT id + 100 AS v, v * 2 AS w FROM a", false},
      {"SELECT v * 2 AS w, id + 100 AS v FROM a", false},
      {"SELECT 1 + k2 AS k, 1 + k AS k2 FROM a", false},
      {"SELECT x.id, w * 2 AS w FROM a x JOIN (SELECT k, v AS w FROM b) y ON x.k = y.k", false},
      {"SELECT a.id, b.v + a.v AS v FROM a, b WHERE a.k = b.k", false},
      {"SELECT id, v + (SELECT MAX(v) FROM b WHERE b.k = a.k) AS v FROM a", false},
      {"SELECT k, SUM(v) AS v, MAX(v) + 1 AS m FROM a GROUP BY k", false},
      {"SELECT k, SUM(v) AS v FROM a GROUP BY k HAVING COUNT(*) > 1", false},
      {"SELECT k, SUM(v) AS total FROM a GROUP BY k HAVING total > 10", false},
      {"SELECT k2 AS g, MIN(v) * 2 AS v FROM a WHERE k2 IS NOT NULL GROUP BY g ORDER BY g", true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.sql);
    Rows ours;
    if (!RunOurs(c.sql, ours)) continue;
    Rows theirs = Sqlite(c.sql);
    if (!c.ordered) {
      std::sort(ours.begin(), ours.end());
      std::sort(theirs.begin(), theirs.end());
    }
    EXPECT_EQ(ours, theirs);
    EXPECT_EQ(context.opener.locks_held, 0);
  }
}

// WHERE, HAVING and ON read a select-list alias of a plain column as the column; SQLite
// agrees wherever no source column has the name (it reads a source column first, so the
// dialect's SELECT k AS id ... WHERE id = 10 is in SelectTest only), and an ON read so is
// keyed.
TEST_P(SqliteDiffTest, SelectListAliasesInWhereHavingAndOn) {
  const char* const kCases[] = {
      "SELECT id AS z, v FROM a WHERE z < 5",
      "SELECT id AS Zed FROM a WHERE zED > 20",
      "SELECT k AS g, COUNT(*) FROM a GROUP BY k HAVING g > 2",
      "SELECT k2 AS g, SUM(v) FROM a WHERE g IS NOT NULL GROUP BY k2 HAVING g = 1",
      "SELECT a.k AS ak, b.id FROM a JOIN b ON ak = b.k",
      "SELECT a.k AS ak, b.k2 AS bk FROM a JOIN b ON ak = b.k AND bk = a.k2",
      "SELECT a.id, b.id AS bid FROM a LEFT JOIN b ON bid = a.k",
      "SELECT a.id, b.v AS bv FROM a LEFT JOIN b ON a.k = b.k AND bv > 4",
      "SELECT a.id, b.id AS bid FROM a RIGHT JOIN b ON a.k = b.k WHERE bid < 10",
      "SELECT a.id AS ai, b.id FROM a, b WHERE ai = b.id AND b.v > 3",
      "SELECT id FROM a WHERE k IN (SELECT k2 AS kk FROM b WHERE kk = 1)",
      "SELECT id FROM a WHERE EXISTS (SELECT b.k AS bk FROM b WHERE bk = a.k AND b.v > a.v)",
      "SELECT d.z FROM (SELECT id AS z FROM a WHERE z > 20) d",
      "SELECT x.id, d.z FROM a x JOIN (SELECT k AS z FROM b WHERE z > 2) d ON d.z = x.k",
      "SELECT a.*, v AS w FROM a WHERE w > 6",
      "SELECT id + 100 AS k FROM a WHERE k = 2",
      // The ON of a join inside a chain (SQLite reads no alias in a parenthesised join's ON:
      // those are in SelectTest).
      "SELECT a.k AS ak, b.id, c.id FROM a JOIN b ON ak = b.k JOIN b c ON c.id = b.id",
      "SELECT a.k AS ak, b.id, c.k2 AS ck FROM a JOIN b ON ak = b.k JOIN b c ON ck = b.k2",
      "SELECT a.id, b.v AS bv FROM a JOIN b ON a.k = b.k AND bv > 4 LEFT JOIN b c ON c.id = a.v",
  };
  for (const char* sql : kCases) ExpectSameRowsAsSqlite(sql);
}

// A WHERE part naming a select-list expression by its alias, where no source column has the
// name, is tested on the rows the select list computes; the others still filter the source.
TEST_P(SqliteDiffTest, WhereReadsAnExpressionsAliasOnTheComputedRows) {
  const char* const kCases[] = {
      "SELECT id + 1 AS z FROM a WHERE z = 2",
      "SELECT id + 1 AS z, k FROM a WHERE z > 2 AND k = 3",
      "SELECT a.id + b.id AS z, b.s FROM a JOIN b ON a.k = b.k WHERE z = 12",
      "SELECT a.id + b.id AS z, b.s FROM a LEFT JOIN b ON a.k = b.k WHERE z < 20 OR z IS NULL",
      "SELECT id * 10 AS z FROM a WHERE z >= 200",
      "SELECT v * 2 AS d, id FROM a WHERE d > 8 OR id < 3",
      "SELECT k + k2 AS z, s || 'x' AS t FROM a WHERE z BETWEEN 3 AND 5 AND t LIKE 'a%'",
      "SELECT id + 1 AS z FROM a WHERE z IN (SELECT id FROM b WHERE v > 4)",
      "SELECT DISTINCT v * 2 AS d FROM a WHERE d > 6",
      "SELECT d.z FROM (SELECT id + k AS z FROM a WHERE z > 5) d",
      "SELECT x.id FROM a x WHERE EXISTS (SELECT id * 2 AS z FROM b WHERE z = x.id)",
      "SELECT id + 1 AS k FROM a WHERE k = 3",
  };
  for (const char* sql : kCases) ExpectSameRowsAsSqlite(sql);
  // An inner statement's expression alias comes after an enclosing query's column of the
  // name (SQLite reads the alias first): the SQLite text names the enclosing column.
  ExpectSameRowsAsSqlite(
      "SELECT x.w FROM (SELECT id AS w FROM a) x WHERE EXISTS (SELECT id + 1 AS w FROM b WHERE "
      "w = 3)",
      "SELECT x.w FROM (SELECT id AS w FROM a) x WHERE EXISTS (SELECT id + 1 AS v FROM b WHERE "
      "x.w = 3)");
}

// GROUP BY naming a select-list expression's alias groups by the expression's value; a
// source column of the name is grouped by instead.
TEST_P(SqliteDiffTest, GroupByNamesAnExpressionsAlias) {
  const char* const kCases[] = {
      "SELECT v * 2 AS g, COUNT(*) FROM a GROUP BY g",
      "SELECT v * 2 AS G, COUNT(*), SUM(id) FROM a GROUP BY g",
      "SELECT COUNT(*), v + 100 AS g FROM a WHERE k > 2 GROUP BY g",
      "SELECT v * 2 AS g, COUNT(*) FROM a WHERE g = 4 GROUP BY g",
      "SELECT v * 2 AS g, COUNT(*) FROM a WHERE g = 8 OR id < 5 GROUP BY g",
      "SELECT v * 2 AS g, MAX(id) FROM a GROUP BY g HAVING g > 8",
      "SELECT v * 2 AS g, MAX(id) AS m FROM a GROUP BY g HAVING m > 20 ORDER BY g",
      "SELECT a.v + b.v AS g, COUNT(*) FROM a JOIN b ON a.id = b.id GROUP BY g",
      "SELECT v - v AS g, k2, COUNT(*) FROM a GROUP BY g, k2",
      "SELECT 7 AS g, COUNT(*), SUM(v) FROM a GROUP BY g",
      "SELECT v * 2 AS id, COUNT(*) FROM a GROUP BY id",
  };
  for (const char* sql : kCases) ExpectSameRowsAsSqlite(sql);
}

// A subquery in WHERE reads the enclosing select list's aliases where neither its own
// statement nor the source has the name.
TEST_P(SqliteDiffTest, SubqueryInWhereReadsTheSelectListsAliases) {
  const char* const kCases[] = {
      "SELECT id AS z FROM a WHERE EXISTS (SELECT id FROM b WHERE b.k = z)",
      "SELECT v * 2 AS z FROM a WHERE EXISTS (SELECT 1 FROM b WHERE b.v = z)",
      "SELECT id AS z, k FROM a WHERE k = 3 AND 2 <= (SELECT COUNT(*) FROM b WHERE b.v <= z)",
      "SELECT id AS z FROM a WHERE NOT EXISTS (SELECT 1 FROM b WHERE b.k2 = z)",
      "SELECT id + 1 AS z, s FROM a WHERE EXISTS (SELECT 1 FROM b WHERE b.id = z AND b.v > 4)",
      "SELECT v AS z FROM a WHERE k IN (SELECT k FROM b WHERE b.v = z)",
      "SELECT id AS z FROM a WHERE 30 = (SELECT MAX(b.id) + z FROM b)",
  };
  for (const char* sql : kCases) ExpectSameRowsAsSqlite(sql);
}

// Inside a grouped query a name its input's column and a select-list alias share (SUM(v) AS
// v, k * 1 AS k) reads the input's column, in the select list, in HAVING and in a subquery
// of HAVING, and never an enclosing query's column of the name; an alias two items share
// reads as the first. Seeded queries of that kind, with and without GROUP BY, alone and
// inside EXISTS, NOT EXISTS and IN, correlated or not.
TEST_P(SqliteDiffTest, GroupedQueryReadsItsOwnColumns) {
  tables.Create("v", {{"W", sqlInteger}, {"Z", sqlInteger}});
  Exec("CREATE TABLE v (w INTEGER, z INTEGER)");
  for (const char* row : {"1, 10", "2, 20", "3, 10"}) {
    const std::string text = row;
    tables.Insert("v", {text.substr(0, 1), text.substr(3)});
    Exec(std::string("INSERT INTO v VALUES (") + row + ")");
  }
  std::vector<std::string> texts = {
      "SELECT o.w FROM v o WHERE EXISTS (SELECT z, SUM(w) AS w FROM v GROUP BY z HAVING "
      "SUM(w) > 3)",
      "SELECT o.w FROM v o WHERE EXISTS (SELECT SUM(w) AS w FROM v HAVING SUM(w) > 5)",
      "SELECT o.w FROM v o WHERE EXISTS (SELECT z * 1 AS z FROM v GROUP BY z HAVING z > 15)",
      "SELECT z, SUM(w) AS w FROM v GROUP BY z HAVING SUM(w) > 3",
      "SELECT k, COUNT(*) AS n, SUM(v) AS n FROM a GROUP BY k HAVING n > 5",
  };
  std::mt19937 random(static_cast<unsigned>(GetParam()) * 7919u);
  const auto pick = [&](const std::vector<const char*>& list) {
    return std::string(list[random() % list.size()]);
  };
  const std::vector<const char*> columns = {"id", "k", "k2", "v"};
  const std::vector<const char*> aggregates = {"SUM", "COUNT", "MIN", "MAX"};
  // A comparison with a null is not always false here (k <> 3 holds for a null k): only
  // those a null fails on both sides.
  const std::vector<const char*> comparisons = {">", ">=", "="};
  for (int n = 0; n < 80; ++n) {
    const int form = static_cast<int>(random() % 4);  // alone, EXISTS, NOT EXISTS, IN
    const bool grouped = random() % 4 != 0;
    const std::string g = pick({"k", "k2"});
    const std::string name = pick(columns);  // the aggregate's alias, a column's name too
    const auto number = [&] { return std::to_string(random() % 20); };
    std::string select = pick(aggregates) + "(" + pick(columns) + ") AS " + name;
    if (grouped && form != 3) {
      // The group column, plain or as an expression named after it or after another column
      // (a nullable column second in a sum: NULL + x is x here).
      const int shape = static_cast<int>(random() % 3);
      const std::string item = shape == 0   ? g
                               : shape == 1 ? g + " * 1 AS " + g
                                            : "0 + " + g + " AS " + pick(columns);
      select = random() % 2 != 0 ? item + ", " + select : select + ", " + item;
    }
    if (form == 0 && random() % 2 != 0) {
      select += ", 1 + " + pick(aggregates) + "(" + name + ") AS " + pick(columns);
    }
    std::string having;
    for (int i = 1 + static_cast<int>(random() % 2); i > 0; --i) {
      const int kind = static_cast<int>(random() % 4);
      std::string part;
      if (kind == 0 && grouped) {
        part = g + " " + pick(comparisons) + " " + std::to_string(1 + random() % 4);
      } else if (kind == 1 && form > 0) {
        part = pick(aggregates) + "(" + pick(columns) + ") " + pick(comparisons) + " o.v";
      } else if (kind == 2 && grouped) {
        part =
            "EXISTS (SELECT d.x FROM (SELECT k2 AS x FROM a WHERE v > 6) d WHERE d.x = " + g + ")";
      } else {
        part = pick(aggregates) + "(" + (random() % 2 != 0 ? name : pick(columns)) + ") " +
               pick(comparisons) + " " + number();
      }
      having += (having.empty() ? " HAVING " : " AND ") + part;
    }
    std::string where;
    if (random() % 3 == 0) where = form > 0 ? " WHERE b.k2 = o.k2" : " WHERE v > 2";
    const std::string inner =
        "SELECT " + select + " FROM b" + where + (grouped ? " GROUP BY " + g : "") + having;
    const std::string outer = "SELECT o.id FROM a o WHERE ";
    const std::string forms[] = {inner, outer + "EXISTS (" + inner + ")",
                                 outer + "NOT EXISTS (" + inner + ")",
                                 outer + "o." + pick(columns) + " IN (" + inner + ")"};
    texts.push_back(forms[form]);
  }
  for (const std::string& text : texts) ExpectSameRowsAsSqlite(text);
}

// Names inside subqueries of WHERE and in select lists, over fixed tables t(id, k) and
// u(id, k, n): each statement gives the rows written beside it, and so does SQLite. A name
// in a subquery means the same whichever part of the WHERE made its part wait; a part is
// tested on rows wherever what it names is there per row; an alias two items share is the
// first's.
TEST_P(SqliteDiffTest, NamesInsideSubqueriesOfWhere) {
  MakeNamedTables();
  const Rows all = {{"1"}, {"2"}, {"3"}, {"4"}};
  ExpectFixedRows({
      {"SELECT id + 0 AS z FROM t WHERE EXISTS (SELECT t2.id * 10 AS z FROM t t2 WHERE z = 20)",
       all},
      {"SELECT id + 0 AS z FROM t WHERE z < 0 OR EXISTS (SELECT t2.id * 10 AS z FROM t t2 "
       "WHERE z = 20)",
       all},
      {"SELECT id + 0 AS z FROM t WHERE z < 0 OR EXISTS (SELECT 1 FROM u WHERE u.id = z)",
       {{"1"}, {"2"}, {"3"}}},
      {"SELECT k AS z, COUNT(*) FROM t WHERE id = 1 OR EXISTS (SELECT 1 FROM u WHERE u.k = z "
       "AND u.k = 30) GROUP BY k",
       {{"10", "1"}, {"30", "1"}}},
      {"SELECT k AS z, COUNT(*) FROM t WHERE id = 1 OR EXISTS (SELECT 1 FROM u WHERE u.k = t.k "
       "AND u.k = 30) GROUP BY k",
       {{"10", "1"}, {"30", "1"}}},
      {"SELECT k * 1 AS m, SUM(id) AS s FROM t WHERE id > 2 OR EXISTS (SELECT 1 FROM u WHERE "
       "u.k = m AND u.n > 5) GROUP BY m",
       {{"10", "3"}, {"30", "4"}}},
      {"SELECT id AS z, id + 1 AS m FROM t WHERE m IN (SELECT u.id + 1 FROM u WHERE u.id = z)",
       {{"1", "2"}, {"2", "3"}, {"3", "4"}}},
      {"SELECT id AS z, id + 1 AS m FROM t WHERE m < 3 OR EXISTS (SELECT 1 FROM u WHERE "
       "u.id = z AND u.n > 5)",
       {{"1", "2"}, {"2", "3"}, {"3", "4"}}},
      {"SELECT id AS z, id + 1 AS m FROM t WHERE m > 0 OR EXISTS (SELECT 1 FROM u WHERE "
       "u.id = z AND u.n > 5)",
       {{"1", "2"}, {"2", "3"}, {"3", "4"}, {"4", "5"}}},
      {"SELECT id AS z, k AS z FROM t WHERE EXISTS (SELECT 1 FROM u WHERE u.id = z)",
       {{"1", "10"}, {"2", "20"}, {"3", "10"}}},
      {"SELECT id AS z, k AS z FROM t WHERE z = 2", {{"2", "20"}}},
      {"SELECT id + 0 AS z, k AS z FROM t WHERE z = 2", {{"2", "20"}}},
      {"SELECT k AS g, COUNT(*) AS g FROM t GROUP BY k HAVING g > 15", {{"20", "1"}, {"30", "1"}}},
      {"SELECT t.k AS x, u.id AS x FROM t JOIN u ON x = u.k",
       {{"10", "1"}, {"10", "1"}, {"30", "2"}, {"30", "3"}}},
      {"SELECT id FROM t WHERE EXISTS (SELECT u.k + t.id AS g, COUNT(*) FROM u GROUP BY g "
       "HAVING g = 32)",
       {{"2"}}},
      {"SELECT id FROM t WHERE 12 IN (SELECT u.k + t.id AS g FROM u GROUP BY g)", {{"2"}}},
  });
}

// An aggregate over a select-list expression's alias folds the expression's value over
// each group's rows; a grouped statement's WHERE part naming an expression's alias without
// an aggregate keeps or drops rows, not groups; a subquery reaches the enclosing alias
// through its HAVING, an ON or a derived table, and below the groups.
TEST_P(SqliteDiffTest, AliasesOfExpressionsInAggregatesAndGroupedWhere) {
  MakeNamedTables();
  const Rows groups = {{"2", "3", "1"}, {"3", "1", "2"}, {"4", "2", "3"}};
  ExpectFixedRows({
      {"SELECT z + 1 AS n, COUNT(w) AS k, z AS n FROM v GROUP BY v.z HAVING COUNT(n) > 2",
       {{"2", "3", "1"}}},
      {"SELECT z + 1 AS n, COUNT(w) AS k, z AS n FROM v GROUP BY v.z HAVING COUNT(n) > 0",
       groups},
      {"SELECT z + 1 AS n, COUNT(w) AS k, z AS n FROM v GROUP BY v.z HAVING MAX(n) > 0", groups},
      {"SELECT z + 1 AS n FROM v GROUP BY z HAVING MAX(n) > 2", {{"3"}, {"4"}}},
      {"SELECT z + 1 AS n FROM v GROUP BY z HAVING AVG(n) > 2", {{"3"}, {"4"}}},
      {"SELECT z + 1 AS n FROM v GROUP BY z HAVING SUM(n) > 5", {{"2"}, {"4"}}},
      {"SELECT z + 1 AS n, SUM(w) AS s FROM v GROUP BY z HAVING SUM(n) > 3",
       {{"2", "5"}, {"4", "2"}}},
      {"SELECT z + 1 AS n, COUNT(w) AS k FROM v GROUP BY z HAVING COUNT(n) = k",
       {{"2", "3"}, {"3", "1"}, {"4", "2"}}},
      {"SELECT d.n, d.k FROM (SELECT z + 1 AS n, MAX(w) AS k FROM v GROUP BY z HAVING "
       "MAX(n) > 2) d",
       {{"3", "1"}, {"4", "2"}}},
      {"SELECT id FROM t WHERE k IN (SELECT z * 10 AS n FROM v GROUP BY z HAVING SUM(n) > 30)",
       {{"4"}}},
      {"SELECT k * 1 AS m, COUNT(*) AS c FROM t WHERE id > 2 OR m = 30 GROUP BY k",
       {{"10", "1"}, {"30", "1"}}},
      {"SELECT k * 1 AS m, SUM(id) AS c FROM t WHERE id > 2 OR m = 30 GROUP BY k",
       {{"10", "3"}, {"30", "4"}}},
      {"SELECT k * 1 AS m, COUNT(*) AS c FROM t WHERE id > 2 OR EXISTS (SELECT 1 FROM u WHERE "
       "u.k = m AND u.n > 5) GROUP BY k",
       {{"10", "1"}, {"30", "1"}}},
      {"SELECT k, id + 0 AS z, COUNT(*) FROM t WHERE z < 2 GROUP BY k", {{"10", "1", "1"}}},
      {"SELECT z + 1 AS n, SUM(w) AS s FROM v WHERE n > 2 GROUP BY z", {{"3", "1"}, {"4", "2"}}},
      {"SELECT z * 0 AS n, SUM(w) AS s FROM v WHERE n + w > 1 GROUP BY z",
       {{"0", "2"}, {"0", "4"}}},
      {"SELECT id + 0 AS z FROM t WHERE EXISTS (SELECT COUNT(*) FROM u HAVING COUNT(*) = z)",
       {{"3"}}},
      {"SELECT id + 0 AS z FROM t WHERE EXISTS (SELECT 1 FROM u JOIN u u2 ON u.id = u2.id AND "
       "u2.id = z)",
       {{"1"}, {"2"}, {"3"}}},
      {"SELECT id + 0 AS z FROM t WHERE EXISTS (SELECT 1 FROM (SELECT u.id FROM u WHERE "
       "u.id = z) d)",
       {{"1"}, {"2"}, {"3"}}},
      {"SELECT k * 1 AS m, SUM(id) AS n FROM t WHERE id > 2 OR EXISTS (SELECT 1 FROM u WHERE "
       "u.k = m AND n > 5) GROUP BY m",
       {{"10", "3"}, {"30", "4"}}},
      {"SELECT k * 2 AS g, id * 0 AS g FROM t GROUP BY g", {{"20", "0"}, {"40", "0"}, {"60", "0"}}},
  });
}

INSTANTIATE_TEST_SUITE_P(Seeds, SqliteDiffTest, ::testing::Values(1, 2, 3, 4));

}  // namespace
}  // namespace vel::sql_testing
