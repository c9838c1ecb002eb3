// Comma joins of many small tables against SQLite: the same rows, in the order a left-deep
// chain of keyed and cross joins in FROM order gives them (SQLite's ORDER BY spells that
// order out, see many_table_joins.h). A few queries run in every test run;
// VEL_JOIN_SUITE=<count> runs that many more over 15 to 64 tables.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/base/vel_exception.h"
#include "tests/engine/sql/statement/many_table_joins.h"
#include "tests/engine/sql/statement/sql_test_support.h"
#include "tests/engine/sql/statement/sqlite_rows.h"

namespace vel::sql_testing {
namespace {

class ManyTableJoinTest : public SqlFixture {
 protected:
  void SetUp() override {
    ASSERT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK);
    const auto rows = join_suite::MakeTables(7);
    for (int t = 0; t < join_suite::kTableCount; ++t) {
      const std::string n = std::to_string(t + 1);
      tables.Create("t" + n, {{"a" + n, sqlInteger}, {"b" + n, sqlInteger}, {"x" + n, sqlChar, 40}});
      Exec(join_suite::CreateText(t));
      for (const join_suite::SuiteRow& row : rows[t]) {
        auto cell = [](const std::optional<int>& v) {
          return v ? Cell(std::to_string(*v)) : Cell();
        };
        tables.Insert("t" + n, {cell(row.a), cell(row.b), Cell(row.x)});
        Exec(join_suite::InsertText(t, row));
      }
    }
  }
  void TearDown() override { sqlite3_close(db_); }

  void Exec(const std::string& sql) {
    char* error = nullptr;
    ASSERT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
        << (error ? error : "") << " in " << sql;
  }

  // Every query's rows and their order equal SQLite's; answers how many rows came back.
  size_t Check(const std::vector<join_suite::SuiteQuery>& queries) {
    size_t rows = 0;
    for (const join_suite::SuiteQuery& query : queries) {
      SCOPED_TRACE(query.ours);
      Rows ours;
      try {
        ours = Run(query.ours);
      } catch (const EVelException& e) {
        ADD_FAILURE() << e.Message();
        continue;
      }
      EXPECT_EQ(ours, sqlite_testing::SqliteRows(db_, query.sqlite));
      rows += ours.size();
    }
    return rows;
  }

  sqlite3* db_ = nullptr;
};

// Few tables: each FROM order's chain of keyed and cross joins, links in every shape.
TEST_F(ManyTableJoinTest, FewTablesGiveSqlitesRowsInChainOrder) {
  const size_t rows = Check(join_suite::MakeQueries(11, {3, 4, 5, 6}, 48));
  // The generated data must make rows to compare, not only empty results.
  EXPECT_GT(rows, 200U);
}

TEST_F(ManyTableJoinTest, FifteenAndTwentyTablesGiveSqlitesRowsInChainOrder) {
  const size_t rows = Check(join_suite::MakeQueries(12, {15, 20}, 12));
  EXPECT_GT(rows, 10U);
}

// Chains that cross a linked table, with what else a chain may hold: conditions between
// tables that are not equalities, an explicit join and a derived table among the tables,
// an equality of a number and a text (which a hash cannot decide), a table left empty by
// its filter, and TOP, ORDER BY and GROUP BY above the chain.
TEST_F(ManyTableJoinTest, CrossedChainsKeepTheirRowsAndOrder) {
  tables.Create("s", {{"code", sqlChar, 5}, {"n", sqlInteger}});
  Exec("CREATE TABLE s (code TEXT, n INTEGER)");
  for (int i = 1; i <= 6; ++i) {
    tables.Insert("s", {Cell(std::to_string(7 - i)), Cell(std::to_string(i % 3))});
    Exec("INSERT INTO s VALUES ('" + std::to_string(7 - i) + "', " + std::to_string(i % 3) + ")");
  }
  const struct {
    const char* ours;
    const char* sqlite;
  } kCases[] = {
      {"SELECT x1, x2, x3 FROM t1, t2, t3 WHERE b1 = a3 AND a2 = b3 AND a1 <> b2",
       "SELECT x1, x2, x3 FROM t1, t2, t3 WHERE b1 = a3 AND a2 = b3 AND a1 <> b2 "
       "ORDER BY a3, b3, t1.rowid, t2.rowid, t3.rowid"},
      {"SELECT x1, x2, x3 FROM t1, t2, t3 WHERE a1 = b3 AND a2 = b3 AND a1 + b2 < 12",
       "SELECT x1, x2, x3 FROM t1, t2, t3 WHERE a1 = b3 AND a2 = b3 AND a1 + b2 < 12 "
       "ORDER BY b3, b3, t1.rowid, t2.rowid, t3.rowid"},
      {"SELECT x1, y.x2, x4 FROM t1 INNER JOIN t5 ON a1 = a5, "
       "(SELECT a2, b2, x2 FROM t2 WHERE a2 > 3) y, t4 WHERE y.b2 = b4 AND b1 = a4",
       "SELECT x1, y.x2, x4 FROM t1 INNER JOIN t5 ON a1 = a5, "
       "(SELECT a2, b2, x2, rowid AS r FROM t2 WHERE a2 > 3) y, t4 WHERE y.b2 = b4 AND b1 = a4 "
       "ORDER BY b4, a4, a1, t1.rowid, t5.rowid, y.r, t4.rowid"},
      {"SELECT x1, x2, n FROM t1, t2, s WHERE a1 = code AND b2 = code",
       "SELECT x1, x2, n FROM t1, t2, s WHERE a1 = code AND b2 = code "
       "ORDER BY a1, b2, t1.rowid, t2.rowid, s.rowid"},
      {"SELECT x1, x2, x3 FROM t1, t2, t3 WHERE a1 = b3 AND a2 = a3 AND b2 = 11", nullptr},
      {"SELECT COUNT(*), MAX(x1) FROM t1, t2, t3, t4 WHERE a1 = b3 AND a2 = a3 AND b2 = a4",
       nullptr},
      {"SELECT TOP 3 x1, x2, x3 FROM t1, t2, t3 WHERE a1 = b3 AND a2 = a3 ORDER BY x2",
       "SELECT x1, x2, x3 FROM t1, t2, t3 WHERE a1 = b3 AND a2 = a3 "
       "ORDER BY x2, b3, a3, t1.rowid, t2.rowid, t3.rowid LIMIT 3"},
      {"SELECT a3, COUNT(*) FROM t2, t3, t1 WHERE b1 = b3 AND a2 = a1 AND a1 < 8 GROUP BY a3",
       "SELECT a3, COUNT(*) FROM t2, t3, t1 WHERE b1 = b3 AND a2 = a1 AND a1 < 8 GROUP BY a3 "
       "ORDER BY a3"},
  };
  std::vector<join_suite::SuiteQuery> queries;
  for (const auto& c : kCases) queries.push_back({c.ours, c.sqlite != nullptr ? c.sqlite : c.ours});
  const size_t rows = Check(queries);
  EXPECT_GT(rows, 20U);
}

TEST_F(ManyTableJoinTest, LongSuiteWhenAsked) {
  const char* count = std::getenv("VEL_JOIN_SUITE");
  if (count == nullptr) GTEST_SKIP() << "VEL_JOIN_SUITE=<count> runs it";
  Check(join_suite::MakeQueries(13, {15, 20, 30, 40, 64}, std::atoi(count)));
}

}  // namespace
}  // namespace vel::sql_testing
