// SELECT, set operations and subqueries run through the processor over MEMORY tables.
#include <gtest/gtest.h>

#include "engine/core/base/vel_exception.h"
#include "tests/engine/sql/statement/sql_test_support.h"

namespace vel::sql_testing {
namespace {

class SelectTest : public SqlFixture {
 protected:
  void SetUp() override {
    tables.Create("t", {{"ID", sqlInteger}, {"K", sqlInteger}, {"S", sqlChar, 10}});
    tables.Insert("t", {"1", "10", "a"});
    tables.Insert("t", {"2", "20", "b"});
    tables.Insert("t", {"3", "10", std::nullopt});
    tables.Insert("t", {"4", std::nullopt, "a"});
    tables.Create("u", {{"ID", sqlInteger}, {"K", sqlInteger}});
    tables.Insert("u", {"1", "10"});
    tables.Insert("u", {"2", "10"});
    tables.Insert("u", {"3", "30"});
    tables.Create("e", {{"ID", sqlInteger}, {"K", sqlInteger}});
  }
};

TEST_F(SelectTest, SingleTableClauses) {
  EXPECT_EQ(Run("SELECT ID FROM t WHERE K = 10 ORDER BY ID DESC"), (Rows{{"3"}, {"1"}}));
  EXPECT_EQ(Run("SELECT DISTINCT K FROM t ORDER BY K"), (Rows{{"NULL"}, {"10"}, {"20"}}));
  EXPECT_EQ(Run("SELECT TOP 2 ID FROM t ORDER BY ID"), (Rows{{"1"}, {"2"}}));
  EXPECT_EQ(Run("SELECT TOP 2, 3 ID FROM t ORDER BY ID"), (Rows{{"3"}, {"4"}}));
  EXPECT_EQ(Run("SELECT TOP 0 ID FROM t"), Rows{});
  EXPECT_EQ(Run("SELECT K, COUNT(*) AS N FROM t GROUP BY K ORDER BY K"),
            (Rows{{"NULL", "1"}, {"10", "2"}, {"20", "1"}}));
  EXPECT_EQ(Run("SELECT K, COUNT(*) FROM t GROUP BY K HAVING COUNT(*) > 1"), (Rows{{"10", "2"}}));
  EXPECT_EQ(Run("SELECT COUNT(*), SUM(K) FROM e"), (Rows{{"0", "NULL"}}));
  EXPECT_EQ(Run("SELECT K, COUNT(*) FROM e GROUP BY K"), Rows{});
  EXPECT_EQ(Run("SELECT ID + 1 AS X FROM t WHERE ID < 3 ORDER BY 1"), (Rows{{"2"}, {"3"}}));
}

}  // namespace
}  // namespace vel::sql_testing
