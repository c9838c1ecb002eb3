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

TEST_F(ManyTableJoinTest, LongSuiteWhenAsked) {
  const char* count = std::getenv("VEL_JOIN_SUITE");
  if (count == nullptr) GTEST_SKIP() << "VEL_JOIN_SUITE=<count> runs it";
  Check(join_suite::MakeQueries(13, {15, 20, 30, 40, 64}, std::atoi(count)));
}

}  // namespace
}  // namespace vel::sql_testing
