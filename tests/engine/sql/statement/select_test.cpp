// SELECT, set operations and subqueries run through the processor over MEMORY tables.
#include <gtest/gtest.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/core/base/stack_depth.h"
#include "engine/core/base/vel_exception.h"
#include "engine/sql/statement/sql_select.h"
#include "platform/text/thai_collation.h"
#include "tests/engine/sql/statement/fresh_process.h"
#include "tests/engine/sql/statement/nested_text.h"
#include "tests/engine/sql/statement/sql_test_support.h"

namespace vel::sql_testing {
namespace {

// A statement nesting its levels n deep, and the refusal it meets past its bound: 30135 for
// queries and expressions, 20353 for a FROM; a mix of both meets whichever level runs out
// of stack first.
struct NestingMix {
  const char* what;
  std::function<std::string(int32_t)> sql;
  std::vector<int32_t> codes;
  const char* level;   // the text that opens a level
  int32_t far = 5000;  // a depth past any stack
};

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

  // Runs every mix of nesting at its bound on the running thread (below), over the table
  // one made by MakeOne.
  void MakeOne() {
    tables.Create("one", {{"ID", sqlInteger}});
    tables.Insert("one", {"1"});
  }
  std::map<std::string, int32_t> CheckMixesAtTheirBounds(const std::vector<NestingMix>& mixes);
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

// Parse errors carry the statement's code and the token's place.
TEST_F(SelectTest, ParseErrors) {
  struct Case {
    const char* sql;
    int32_t code;
    const char* message;  // a part of the message, or nullptr
  } cases[] = {
      {"", 30145, "Blank SQL command"},
      {";", 30145, nullptr},
      {"SELECT 1", 30184, "Token 'FROM' expected, but '' found"},
      {"SELECT ID, FROM t", 30160, nullptr},
      {"SELECT ID AS FROM t", 30162, "Field pseudonym expected, but 'FROM' found at line 1, column 14"},
      {"SELECT TOP x ID FROM t", 30158, "Integer expected"},
      {"SELECT TOP 1, y ID FROM t", 30159, nullptr},
      {"SELECT ID FROM t GROUP ID", 30185, "Token 'BY' expected"},
      {"SELECT ID FROM t ORDER ID", 30188, nullptr},
      {"SELECT ID FROM t ORDER BY ID,", 30161, "Unexpected end of SQL command"},
      {"SELECT ID FROM t ORDER BY 2", 20243, "Invalid field number in ORDER BY clause: 2"},
      {"SELECT ID FROM t ORDER BY 0", 20243, nullptr},
      {"SELECT ID FROM t ORDER BY nothing", 30195, "Column 'nothing' from ORDER BY clause not found"},
      // The token that starts a table reference is checked first.
      {"SELECT * FROM ,t", 30180, "Table name expected, but ',' found at line 1, column 15"},
      {"SELECT * FROM t, ,u", 30181, "Table name expected, but ',' found at line 1, column 18"},
      {"SELECT * FROM t, 5", 30181, "Table name expected, but '5' found"},
      {"SELECT * FROM 1", 30180, nullptr},
      {"SELECT * FROM t CROSS OUTER JOIN u", 30175, "Token 'JOIN' expected, but 'OUTER' found"},
      {"SELECT * FROM t INNER OUTER JOIN u", 30175, nullptr},
      {"SELECT * FROM t LEFT JOIN u USING ID", 30167, "Token '(' expected"},
      {"SELECT * FROM t x PASSWORD secret", 30178, "Quoted password expected (for PASSWORD \"passwordData\")"},
      {"SELECT ID FROM t UNION u", 30194, "Token 'SELECT' expected, but 'u' found"},
      {"SELECT ID FROM t UNION CORRESPONDING BY ID SELECT ID FROM u", 30193, nullptr},
      {"SELECT ID FROM t x y", 20260, "End of SQL command expected, but 'y' found at line 1, column 20"},
      {"GRANT ALL", 30153, "SQL token expected, but 'GRANT' found at line 1, column 1"},
      {"frobnicate", 30154, nullptr},
      {"CREATE", 30148, nullptr},
      {"SELECT ID FROM t; SELECT FROM", 30160, nullptr},
      {"SELECT ID, nothing FROM t GROUP BY ID", 10341, nullptr},
      {"SELECT ID, S FROM t GROUP BY ID", 10342, "Field is not included in GROUP BY list"},
      {"SELECT ID FROM t GROUP BY nothing", 20245, nullptr},
      {"SELECT t2.ID FROM t t1", 30327, "Table name = T, table alias = T1, tname = t2"},
      {"SELECT T1.ID FROM t t1 WHERE ID = 0", 0, nullptr},
      {"SELECT t.nothing FROM t, u", 10305, nullptr},
      {"SELECT * FROM t JOIN u ON t.ID < u.ID", 10333, "Empty field list"},
      {"SELECT * FROM t NATURAL JOIN e x WHERE 1 = 0", 0, nullptr},
      {"SELECT K FROM t UNION SELECT K, ID FROM u", 0, nullptr},
      {"SELECT ID FROM nothing", 10303, "Cannot open table nothing, InMemory = 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    std::string message;
    EXPECT_EQ(ErrorOf(c.sql, &message), c.code) << message;
    if (c.message != nullptr) {
      EXPECT_NE(message.find(c.message), std::string::npos) << message;
    }
    EXPECT_EQ(context.opener.locks_held, 0);
  }
}

TEST_F(SelectTest, AliasesAndNames) {
  EXPECT_EQ(Run("SELECT ID AS 'Total' FROM t WHERE ID = 1"), (Rows{{"1"}}));
  TVelSQLProcessor processor(context, nullptr);
  processor.SetSQL("SELECT ID AS 'Total', K x, T1.S FROM t T1 WHERE ID = 1");
  TVelSQLResultSet* result = processor.Execute();
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->FieldName(0), "Total");
  EXPECT_EQ(result->FieldName(1), "x");
  EXPECT_EQ(result->FieldName(2), "S");
  EXPECT_TRUE(result->ReadOnly);
  // Both tables have ID: the second is ID_1.
  processor.SetSQL("SELECT * FROM t, u WHERE t.ID = u.ID");
  result = processor.Execute();
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->FieldName(3), "ID_1");
  EXPECT_EQ(Run("SELECT * FROM (SELECT ID + 1 AS b FROM t) x WHERE b > 4"), (Rows{{"5"}}));
  EXPECT_EQ(Run("SELECT x.b FROM (SELECT ID AS b FROM t WHERE ID < 2) x"), (Rows{{"1"}}));
  EXPECT_EQ(Run("SELECT K AS g, COUNT(*) FROM t WHERE K IS NOT NULL GROUP BY g ORDER BY g"),
            (Rows{{"10", "2"}, {"20", "1"}}));
}

// A select-list expression reads an earlier item's alias when no source column has the
// name (SQLite has no such reading; the column-named cases are in SqliteDiffTest), the
// first of two earlier items that share it, never its own alias nor a later one.
TEST_F(SelectTest, ExpressionReadsEarlierAliasesOnly) {
  EXPECT_EQ(Run("SELECT ID + 1 AS X, X * 2 AS Y FROM t WHERE ID < 3"),
            (Rows{{"2", "4"}, {"3", "6"}}));
  EXPECT_EQ(Run("SELECT ID + 1 AS X, ID + 2 AS X, X * 10 AS Y FROM t WHERE ID < 3"),
            (Rows{{"2", "3", "20"}, {"3", "4", "30"}}));
  EXPECT_EQ(Run("SELECT K, COUNT(*) AS X, SUM(ID) AS X, X * 10 AS Y FROM t GROUP BY K "
                "HAVING X > 1"),
            (Rows{{"10", "2", "4", "20"}}));
  for (const char* sql : {"SELECT X + 1 AS X FROM t", "SELECT X * 2 AS Y, ID + 1 AS X FROM t",
                          "SELECT * FROM (SELECT X + 1 AS X FROM t) d"}) {
    SCOPED_TRACE(sql);
    std::string message;
    EXPECT_EQ(ErrorOf(sql, &message), 30197) << message;
    EXPECT_NE(message.find("Field '.X' not found"), std::string::npos) << message;
    EXPECT_EQ(context.opener.locks_held, 0);
  }
}

// WHERE, HAVING and ON read a select-list alias of a plain column as that column, also over
// a source column of the name, a later item of the alias over an earlier one, and an ON so
// read is keyed (an inner join without a key is refused with 10333). An expression's alias
// is not read there, a qualified name only when it qualifies the item, and a derived table
// or a subquery reads its own list's aliases in its own clauses; a subquery reads the
// enclosing statement's aliases only where its own names are not found (SelectListNamesTest).
TEST_F(SelectTest, WhereHavingAndOnReadSelectListAliases) {
  const struct {
    const char* sql;
    Rows rows;  // sorted
  } kCases[] = {
      {"SELECT ID AS z FROM t WHERE z = 1", {{"1"}}},
      {"SELECT K AS ID FROM t WHERE ID = 10", {{"10"}, {"10"}}},
      {"SELECT K AS g, COUNT(*) FROM t GROUP BY K HAVING g > 15", {{"20", "1"}}},
      {"SELECT t.K AS tk, u.ID FROM t JOIN u ON tk = u.K",
       {{"10", "1"}, {"10", "1"}, {"10", "2"}, {"10", "2"}}},
      {"SELECT t.ID, u.ID AS uid FROM t LEFT JOIN u ON uid = t.ID",
       {{"1", "1"}, {"2", "2"}, {"3", "3"}, {"4", "NULL"}}},
      {"SELECT t.ID, u.K AS uk FROM t LEFT JOIN u ON t.ID = u.ID AND uk = 10",
       {{"1", "10"}, {"2", "10"}, {"3", "NULL"}, {"4", "NULL"}}},
      // An alias two items share is the first item's.
      {"SELECT ID AS z, K AS z FROM t WHERE z = 2", {{"2", "20"}}},
      {"SELECT ID AS z, K AS z FROM t WHERE z = 20", {}},
      {"SELECT t.K AS tk FROM t WHERE t.tk = 20", {{"20"}}},
      {"SELECT x.K AS tk FROM t x WHERE X.TK = 20", {{"20"}}},
      {"SELECT ID AS Zed FROM t WHERE zED = 2", {{"2"}}},
      {"SELECT ID FROM t WHERE K IN (SELECT K AS kk FROM u WHERE kk = 10)", {{"1"}, {"3"}}},
      // A subquery reads the enclosing statement's alias once the select list is in reach.
      {"SELECT ID AS z FROM t WHERE EXISTS (SELECT ID FROM u WHERE u.ID = z)",
       {{"1"}, {"2"}, {"3"}}},
      {"SELECT ID FROM t WHERE EXISTS (SELECT u.K AS uk FROM u WHERE uk = t.K AND u.ID > 1)",
       {{"1"}, {"3"}}},
      {"SELECT d.z FROM (SELECT ID AS z FROM t WHERE z > 2) d", {{"3"}, {"4"}}},
      {"SELECT z FROM (SELECT ID AS z FROM t) d WHERE z < 2", {{"1"}}},
      {"SELECT t.*, K AS z FROM t WHERE z = 20", {{"2", "20", "b", "20"}}},
      {"SELECT * FROM t WHERE ID = 4", {{"4", "NULL", "a"}}},
      {"SELECT ID + 10 AS K FROM t WHERE K = 20", {{"12"}}},
      // An expression's alias is tested on the rows the select list computed.
      {"SELECT ID + 0 AS z FROM t WHERE z = 1", {{"1"}}},
      {"SELECT ID AS S, S AS ID FROM t WHERE S = 3 AND ID IS NULL", {{"3", "NULL"}}},
      // The ON of a join inside a chain and of a join in parentheses.
      {"SELECT t.K AS tk, u.ID, x.ID FROM t JOIN u ON tk = u.K JOIN u x ON x.ID = u.ID",
       {{"10", "1", "1"}, {"10", "1", "1"}, {"10", "2", "2"}, {"10", "2", "2"}}},
      {"SELECT t.K AS tk, u.ID, x.ID FROM u x JOIN (t JOIN u ON tk = u.K) ON x.ID = u.ID",
       {{"10", "1", "1"}, {"10", "1", "1"}, {"10", "2", "2"}, {"10", "2", "2"}}},
      {"SELECT t.ID, u.ID AS ui FROM t LEFT JOIN (u JOIN u w ON w.ID = u.ID AND ui > 1) ON "
       "t.ID = u.ID",
       {{"1", "NULL"}, {"2", "2"}, {"3", "3"}, {"4", "NULL"}}},
  };
  for (const auto& c : kCases) ExpectSortedRows(c.sql, c.rows);
  const struct {
    const char* sql;
    const char* field;
  } kRefused[] = {
      {"SELECT K AS tk FROM t WHERE t.tk = 20", "'t.tk'"},
      {"SELECT t.K AS tk FROM t, u WHERE u.tk = 10", "'u.tk'"},
      {"SELECT * FROM t WHERE z = 1", "'.z'"},
  };
  for (const auto& c : kRefused) {
    SCOPED_TRACE(c.sql);
    std::string message;
    EXPECT_EQ(ErrorOf(c.sql, &message), 30197) << message;
    EXPECT_NE(message.find(c.field), std::string::npos) << message;
    EXPECT_EQ(context.opener.locks_held, 0);
  }
}

// A WHERE part naming a select-list expression by its alias, where no source column bears
// the name, is tested on the rows once the select list is computed; the parts the source
// can take still filter it first. In a grouped statement such a part is tested on the
// groups, as HAVING is.
TEST_F(SelectTest, WhereReadsAnExpressionsAliasOnTheComputedRows) {
  const struct {
    const char* sql;
    Rows rows;
  } kCases[] = {
      {"SELECT ID + 1 AS z FROM t WHERE z = 2", {{"2"}}},
      {"SELECT ID + 1 AS z, K FROM t WHERE z > 2 AND K = 10", {{"4", "10"}}},
      {"SELECT t.ID + u.ID AS z, u.K FROM t JOIN u ON t.K = u.K WHERE z = 2", {{"2", "10"}}},
      {"SELECT ID * 10 AS z FROM t WHERE z >= 20 ORDER BY 1", {{"20"}, {"30"}, {"40"}}},
      {"SELECT ID * 10 AS z FROM t WHERE z >= 20 ORDER BY z DESC", {{"40"}, {"30"}, {"20"}}},
      {"SELECT ID + 1 AS z FROM t WHERE z = 3 OR K IS NULL ORDER BY 1", {{"3"}, {"5"}}},
      {"SELECT ID + 1 AS Z FROM t WHERE z IN (SELECT ID FROM u) ORDER BY 1", {{"2"}, {"3"}}},
      {"SELECT DISTINCT K * 2 AS d FROM t WHERE d > 0 ORDER BY 1", {{"20"}, {"40"}}},
      {"SELECT TOP 1 ID * 10 AS z FROM t WHERE z > 10 ORDER BY 1", {{"20"}}},
      {"SELECT d.z FROM (SELECT ID + 1 AS z FROM t WHERE z > 3) d ORDER BY 1", {{"4"}, {"5"}}},
      // A source column of the name is read first, in the statement and in a subquery.
      {"SELECT ID + 10 AS K FROM t WHERE K = 20", {{"12"}}},
      {"SELECT ID FROM t WHERE EXISTS (SELECT ID + 1 AS K FROM u WHERE K = 30) ORDER BY 1",
       {{"1"}, {"2"}, {"3"}, {"4"}}},
      // Grouped: on the groups.
      {"SELECT K, SUM(ID) AS n FROM t WHERE n > 3 GROUP BY K ORDER BY 1",
       {{"NULL", "4"}, {"10", "4"}}},
      {"SELECT K, SUM(ID) AS n FROM t WHERE ID < 4 AND n > 3 GROUP BY K", {{"10", "4"}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.sql);
    try {
      EXPECT_EQ(Run(c.sql), c.rows);
    } catch (const EVelException& e) {
      ADD_FAILURE() << e.Message();
    }
    EXPECT_EQ(context.opener.locks_held, 0);
  }
  // A name nothing has is still not found.
  for (const char* sql :
       {"SELECT ID + 1 AS z FROM t WHERE y = 2", "SELECT ID + 1 AS z FROM t WHERE z = 2 AND y = 2",
        "SELECT ID + 1 AS z FROM t WHERE t.z = 2"}) {
    SCOPED_TRACE(sql);
    std::string message;
    EXPECT_EQ(ErrorOf(sql, &message), 30197) << message;
    EXPECT_EQ(context.opener.locks_held, 0);
  }
}

// The tables of the cases on names a select list gives: t(id, k) = (1, 10), (2, 20),
// (3, 10), (4, 30); u(id, k, n) = (1, 10, 1), (2, 30, 9), (3, 30, 9); o(z) = 1, 2, 3;
// w(id) = 1, 5.
class SelectListNamesTest : public SqlFixture {
 protected:
  void SetUp() override {
    tables.Create("t", {{"ID", sqlInteger}, {"K", sqlInteger}});
    for (const auto& [id, k] : {std::pair{"1", "10"}, {"2", "20"}, {"3", "10"}, {"4", "30"}}) {
      tables.Insert("t", {id, k});
    }
    tables.Create("u", {{"ID", sqlInteger}, {"K", sqlInteger}, {"N", sqlInteger}});
    tables.Insert("u", {"1", "10", "1"});
    tables.Insert("u", {"2", "30", "9"});
    tables.Insert("u", {"3", "30", "9"});
    tables.Create("o", {{"Z", sqlInteger}});
    for (const char* z : {"1", "2", "3"}) tables.Insert("o", {z});
    tables.Create("w", {{"ID", sqlInteger}});
    for (const char* id : {"1", "5"}) tables.Insert("w", {id});
    tables.Create("v", {{"W", sqlInteger}, {"Z", sqlInteger}});
    for (const auto& [w, z] :
         {std::pair{"1", "2"}, {"0", "1"}, {"4", "1"}, {"2", "3"}, {"0", "3"}, {"1", "1"}}) {
      tables.Insert("v", {w, z});
    }
  }

  struct Case {
    const char* sql;
    Rows rows;  // sorted
  };
  void ExpectRows(const std::vector<Case>& cases) {
    for (const Case& c : cases) ExpectSortedRows(c.sql, c.rows);
  }
};

// GROUP BY naming a select-list expression's alias (no aggregate in it) groups by the
// expression's value, computed below the groups: WHERE on a source column filters the rows
// first, WHERE on the alias too, and HAVING and ORDER BY read it. A source column of the
// name is grouped by instead; an aggregate's alias names no group column.
TEST_F(SelectListNamesTest, GroupByNamesAnExpressionsAlias) {
  ExpectRows({
      {"SELECT k * 2 AS g, COUNT(*) FROM t GROUP BY g", {{"20", "2"}, {"40", "1"}, {"60", "1"}}},
      {"SELECT k * 2 AS G, COUNT(*) FROM t GROUP BY g", {{"20", "2"}, {"40", "1"}, {"60", "1"}}},
      {"SELECT COUNT(*), k * 2 AS g FROM t GROUP BY G", {{"1", "40"}, {"1", "60"}, {"2", "20"}}},
      {"SELECT k * 2 AS g, COUNT(*) FROM t WHERE id > 1 GROUP BY g",
       {{"20", "1"}, {"40", "1"}, {"60", "1"}}},
      {"SELECT k * 2 AS g, COUNT(*) FROM t WHERE g = 20 GROUP BY g", {{"20", "2"}}},
      {"SELECT k * 2 AS g, COUNT(*) FROM t WHERE g = 40 OR id = 3 GROUP BY g",
       {{"20", "1"}, {"40", "1"}}},
      {"SELECT k * 2 AS g, SUM(id) FROM t GROUP BY g HAVING g > 20", {{"40", "2"}, {"60", "4"}}},
      {"SELECT k * 2 AS g, COUNT(*) AS n FROM t GROUP BY g HAVING n > 1", {{"20", "2"}}},
      {"SELECT t.k + u.k AS g, COUNT(*) FROM t JOIN u ON t.id = u.id GROUP BY g",
       {{"20", "1"}, {"40", "1"}, {"50", "1"}}},
      {"SELECT k * 0 AS g, k, COUNT(*) FROM t GROUP BY g, k",
       {{"0", "10", "2"}, {"0", "20", "1"}, {"0", "30", "1"}}},
      {"SELECT 5 AS g, COUNT(*) FROM t GROUP BY g", {{"5", "4"}}},
      {"SELECT id - id AS g, MAX(k) FROM t WHERE k < 30 GROUP BY g", {{"0", "20"}}},
      // t.id, not the alias: each row is its own group.
      {"SELECT k * 2 AS id, COUNT(*) FROM t GROUP BY id",
       {{"20", "1"}, {"20", "1"}, {"40", "1"}, {"60", "1"}}},
  });
  EXPECT_EQ(Run("SELECT k * 2 AS g, COUNT(*) FROM t GROUP BY g ORDER BY g DESC"),
            (Rows{{"60", "1"}, {"40", "1"}, {"20", "2"}}));
  for (const char* sql : {"SELECT SUM(k) AS g, COUNT(*) FROM t GROUP BY g",
                          "SELECT k * 2 AS g, COUNT(*) FROM t GROUP BY t.g"}) {
    SCOPED_TRACE(sql);
    std::string message;
    EXPECT_EQ(ErrorOf(sql, &message), 20245) << message;
    EXPECT_EQ(context.opener.locks_held, 0);
  }
}

// A subquery in WHERE that names what neither it nor the source has waits for the computed
// rows, where the select list's aliases are in its reach: a plain column's alias reads the
// column, an expression's alias its value. The other parts still filter the source.
TEST_F(SelectListNamesTest, SubqueryInWhereReadsTheSelectListsAliases) {
  ExpectRows({
      {"SELECT id AS z FROM t WHERE EXISTS (SELECT id FROM u WHERE u.id = z)",
       {{"1"}, {"2"}, {"3"}}},
      {"SELECT id * 10 AS z FROM t WHERE EXISTS (SELECT 1 FROM u WHERE u.k = z)",
       {{"10"}, {"30"}}},
      {"SELECT id AS z, k FROM t WHERE k = 10 AND 2 <= (SELECT COUNT(*) FROM u WHERE u.id <= z)",
       {{"3", "10"}}},
      {"SELECT id AS z FROM t WHERE NOT EXISTS (SELECT 1 FROM u WHERE u.id = z)", {{"4"}}},
      {"SELECT id + 1 AS z FROM t WHERE EXISTS (SELECT id FROM u WHERE u.id = z)",
       {{"2"}, {"3"}}},
      {"SELECT id + 1 AS z FROM t WHERE z > 2 OR EXISTS (SELECT id FROM u WHERE u.id = z)",
       {{"2"}, {"3"}, {"4"}, {"5"}}},
      {"SELECT id AS z FROM t WHERE k IN (SELECT k FROM u WHERE u.id = z)", {{"1"}}},
      {"SELECT id AS z FROM t WHERE 4 = (SELECT MAX(u.id) + z FROM u)", {{"1"}}},
      {"SELECT id * 1 AS z FROM t WHERE 5 = (SELECT MAX(u.id) + z FROM u)", {{"2"}}},
      // An alias two items share is the first item's.
      {"SELECT id AS z, k AS z FROM t WHERE EXISTS (SELECT 1 FROM u WHERE u.id = z)",
       {{"1", "10"}, {"2", "20"}, {"3", "10"}}},
      {"SELECT t.id AS z, t.k AS z FROM t WHERE EXISTS (SELECT 1 FROM u WHERE u.k = z)", {}},
      // Grouped: on the groups.
      {"SELECT k AS g, COUNT(*) FROM t WHERE EXISTS (SELECT 1 FROM u WHERE u.k = g) GROUP BY k",
       {{"10", "2"}, {"30", "1"}}},
      // Whether a subquery reaches that far is asked by building it; a failure other than a
      // name not found is left to the run, which a subquery never evaluated never meets.
      {"SELECT id AS z FROM t WHERE id > 9 AND EXISTS (SELECT 1 FROM nothing)", {}},
  });
  // A name nothing has is still not found.
  std::string message;
  EXPECT_EQ(ErrorOf("SELECT id AS z FROM t WHERE EXISTS (SELECT 1 FROM u WHERE u.id = y)",
                    &message),
            30197)
      << message;
  EXPECT_NE(message.find("Field '.y' not found"), std::string::npos) << message;
  EXPECT_EQ(context.opener.locks_held, 0);
}

// Inside a subquery a name reads its own source's column, else the enclosing query's
// column, and only then the subquery's own select-list alias (SQLite reads the alias before
// the enclosing column).
TEST_F(SelectListNamesTest, SubqueryReadsItsSourceThenTheEnclosingQueryThenItsOwnAliases) {
  ExpectRows({
      {"SELECT o.z FROM o WHERE EXISTS (SELECT w.id + 1 AS z FROM w WHERE z = 2)", {{"2"}}},
      {"SELECT o.z FROM o WHERE EXISTS (SELECT w.id + 1 AS z FROM w WHERE z = 6)", {}},
      {"SELECT o.z FROM o WHERE EXISTS (SELECT id + 1 AS id FROM w WHERE id = 5)",
       {{"1"}, {"2"}, {"3"}}},
      {"SELECT t.id FROM t WHERE EXISTS (SELECT w.id + 1 AS z FROM w WHERE z = 2)",
       {{"1"}, {"2"}, {"3"}, {"4"}}},
      {"SELECT t.id AS z FROM t WHERE EXISTS (SELECT w.id + 1 AS z FROM w WHERE z = 2)",
       {{"1"}, {"2"}, {"3"}, {"4"}}},
      {"SELECT o.z FROM o WHERE 2 IN (SELECT w.id * 2 AS z FROM w WHERE z < 3)",
       {{"1"}, {"2"}}},
  });
  // Two enclosing columns of the name bind neither: the subquery's own alias serves.
  Rows pairs;
  for (const char* a : {"1", "2", "3"}) {
    for (const char* b : {"1", "2", "3"}) pairs.push_back({a, b});
  }
  ExpectRows(
      {{"SELECT o.z, x.z FROM o, o x WHERE EXISTS (SELECT w.id + 1 AS z FROM w WHERE z = 2)",
        pairs}});
}

// What a name inside a subquery of WHERE means never depends on where another part of
// the WHERE was tested: the subquery's source, then the enclosing query's columns, then
// its own aliases, and last the enclosing statement's aliases, also when the part waits for
// the computed rows because it names an alias itself.
TEST_F(SelectListNamesTest, SubqueryNameMeansTheSameWhereverItsPartIsTested) {
  const Rows all = {{"1"}, {"2"}, {"3"}, {"4"}};
  // Nested levels, each reading its own alias (a level reading the one above it would run
  // again for every row above: 16 levels took half a minute).
  std::string nested = "SELECT id + 0 AS z FROM t";
  for (int level = 0; level < 16; ++level) {
    nested = "SELECT id + 0 AS z FROM t WHERE z IN (" + nested + ")";
  }
  ExpectRows({
      {"SELECT id + 0 AS z FROM t WHERE EXISTS (SELECT t2.id * 10 AS z FROM t t2 WHERE z = 20)",
       all},
      {"SELECT id + 0 AS z FROM t WHERE z < 0 OR EXISTS (SELECT t2.id * 10 AS z FROM t t2 "
       "WHERE z = 20)",
       all},
      {"SELECT id + 0 AS z FROM t WHERE z < 0 OR EXISTS (SELECT 1 FROM u WHERE u.id = z)",
       {{"1"}, {"2"}, {"3"}}},
      {"SELECT o.z FROM o WHERE o.z > 0 AND EXISTS (SELECT w.id + 1 AS z FROM w WHERE z = 2)",
       {{"2"}}},
      // The enclosing column before the subquery's own alias, also where the part waits.
      {"SELECT o.z + 0 AS y FROM o WHERE y < 0 OR EXISTS (SELECT w.id + 1 AS z FROM w WHERE "
       "z = 2)",
       {{"2"}}},
      {nested.c_str(), all},
  });
  // A qualified name is never an alias, waiting or not.
  for (const char* sql :
       {"SELECT id + 1 AS z FROM t WHERE z < 0 OR EXISTS (SELECT 1 FROM u WHERE u.id = t.z)",
        "SELECT id AS z, id + 1 AS m FROM t WHERE m < 0 OR EXISTS (SELECT 1 FROM u WHERE "
        "u.id = t.z)",
        "SELECT id AS z FROM t WHERE EXISTS (SELECT 1 FROM u WHERE u.id = t.z)"}) {
    SCOPED_TRACE(sql);
    std::string message;
    EXPECT_EQ(ErrorOf(sql, &message), 30197) << message;
    EXPECT_NE(message.find("'t.z'"), std::string::npos) << message;
    EXPECT_EQ(context.opener.locks_held, 0);
  }
}

// A WHERE part is tested on rows wherever what it names is there per row: a subquery
// reading a plain column's alias reads the column on the source's rows, one reading an
// expression's alias that GROUP BY names reads it on the rows below the groups; only an
// aggregate's alias is tested once per group. Every waiting part's subqueries reach the
// select list, whatever the data.
TEST_F(SelectListNamesTest, WherePartsAreTestedOnRowsWhereWhatTheyNameIs) {
  ExpectRows({
      {"SELECT k AS z, COUNT(*) FROM t WHERE id = 1 OR EXISTS (SELECT 1 FROM u WHERE u.k = z "
       "AND u.k = 30) GROUP BY k",
       {{"10", "1"}, {"30", "1"}}},
      {"SELECT k * 1 AS m, SUM(id) AS s FROM t WHERE id > 2 OR EXISTS (SELECT 1 FROM u WHERE "
       "u.k = m AND u.n > 5) GROUP BY m",
       {{"10", "3"}, {"30", "4"}}},
      {"SELECT k * 1 AS m, SUM(id) AS s FROM t WHERE s > 3 OR EXISTS (SELECT 1 FROM u WHERE "
       "u.k = m AND u.n > 5) GROUP BY m",
       {{"10", "4"}, {"30", "4"}}},
      {"SELECT id AS z, id + 1 AS m FROM t WHERE m IN (SELECT u.id + 1 FROM u WHERE u.id = z)",
       {{"1", "2"}, {"2", "3"}, {"3", "4"}}},
      {"SELECT id AS z, id + 1 AS m FROM t WHERE m < 3 OR EXISTS (SELECT 1 FROM u WHERE "
       "u.id = z AND u.n > 5)",
       {{"1", "2"}, {"2", "3"}, {"3", "4"}}},
      {"SELECT id AS z, id + 1 AS m FROM t WHERE m > 0 OR EXISTS (SELECT 1 FROM u WHERE "
       "u.id = z AND u.n > 5)",
       {{"1", "2"}, {"2", "3"}, {"3", "4"}, {"4", "5"}}},
      // An aggregate's alias beside a GROUP BY alias: on the groups, the other part below.
      {"SELECT k * 2 AS g, COUNT(*) AS n FROM t WHERE n > 1 GROUP BY g", {{"20", "2"}}},
      {"SELECT k * 2 AS g, COUNT(*) AS n FROM t WHERE n > 1 OR g = 40 GROUP BY g",
       {{"20", "2"}, {"40", "1"}}},
      {"SELECT k * 2 AS g, COUNT(*) AS n FROM t WHERE g > 20 AND n = 1 GROUP BY g",
       {{"40", "1"}, {"60", "1"}}},
      {"SELECT k * 2 AS g, COUNT(*) AS n FROM t WHERE id > 1 AND n = 1 GROUP BY g",
       {{"20", "1"}, {"40", "1"}, {"60", "1"}}},
      // A correlated subquery grouping by an alias whose expression reads the enclosing row.
      {"SELECT id FROM t WHERE EXISTS (SELECT u.k + t.id AS g, COUNT(*) FROM u GROUP BY g "
       "HAVING g = 32)",
       {{"2"}}},
      {"SELECT id FROM t WHERE 31 IN (SELECT u.k + t.id AS g FROM u GROUP BY g)", {{"1"}}},
  });
}

// An alias two items share is the first item's everywhere: in WHERE, HAVING and ON, in a
// subquery of WHERE and in a select-list expression; an expression item first keeps it.
TEST_F(SelectListNamesTest, AnAliasTwoItemsShareIsTheFirsts) {
  ExpectRows({
      {"SELECT id AS z, k AS z FROM t WHERE EXISTS (SELECT 1 FROM u WHERE u.id = z)",
       {{"1", "10"}, {"2", "20"}, {"3", "10"}}},
      {"SELECT id AS z, k AS z FROM t WHERE z = 2", {{"2", "20"}}},
      {"SELECT id + 0 AS z, k AS z FROM t WHERE z = 2", {{"2", "20"}}},
      {"SELECT id + 0 AS z, k AS z FROM t WHERE EXISTS (SELECT 1 FROM u WHERE u.id = z)",
       {{"1", "10"}, {"2", "20"}, {"3", "10"}}},
      {"SELECT k AS g, COUNT(*) AS g FROM t GROUP BY k HAVING g > 15",
       {{"20", "1"}, {"30", "1"}}},
      {"SELECT t.k AS x, u.id AS x FROM t JOIN u ON x = u.k",
       {{"10", "1"}, {"10", "1"}, {"30", "2"}, {"30", "3"}}},
      {"SELECT id AS a, k AS a, a * 2 AS h FROM t",
       {{"1", "10", "2"}, {"2", "20", "4"}, {"3", "10", "6"}, {"4", "30", "8"}}},
      {"SELECT k AS a, id + 0 AS a, a * 2 AS h FROM t",
       {{"10", "1", "20"}, {"10", "3", "20"}, {"20", "2", "40"}, {"30", "4", "60"}}},
  });
}

// A select-list expression reads an earlier plain item's alias as that item's column; a
// source column of the name comes first, and a later item's alias is not read.
TEST_F(SelectListNamesTest, ExpressionReadsAnEarlierPlainItemsAlias) {
  const Rows doubled = {{"10", "20"}, {"10", "20"}, {"20", "40"}, {"30", "60"}};
  ExpectRows({
      {"SELECT k AS a, a * 2 AS h FROM t", doubled},
      {"SELECT t.k AS a, a * 2 AS h FROM t", doubled},
      {"SELECT k AS id, id * 2 AS h FROM t", {{"10", "2"}, {"10", "6"}, {"20", "4"}, {"30", "8"}}},
      {"SELECT k AS a, a * 2 AS h FROM t WHERE a > 10", {{"20", "40"}, {"30", "60"}}},
      {"SELECT k AS a, a * 2 AS h FROM t WHERE h > 20", {{"20", "40"}, {"30", "60"}}},
      {"SELECT k AS a, a * 2 AS h, COUNT(*) FROM t GROUP BY k",
       {{"10", "20", "2"}, {"20", "40", "1"}, {"30", "60", "1"}}},
      {"SELECT k AS a, a * 2 AS h, COUNT(*) FROM t GROUP BY a",
       {{"10", "20", "2"}, {"20", "40", "1"}, {"30", "60", "1"}}},
      {"SELECT k AS a, a + 1 AS h, COUNT(*) FROM t GROUP BY a, h",
       {{"10", "11", "2"}, {"20", "21", "1"}, {"30", "31", "1"}}},
      {"SELECT k AS a, a * 2 AS h FROM t WHERE EXISTS (SELECT 1 FROM u WHERE u.k = h - a)",
       {{"10", "20"}, {"10", "20"}, {"30", "60"}}},
  });
  std::string message;
  EXPECT_EQ(ErrorOf("SELECT a * 2 AS h, k AS a FROM t", &message), 30197) << message;
  EXPECT_NE(message.find("'.a'"), std::string::npos) << message;
  EXPECT_EQ(context.opener.locks_held, 0);
}

// An aggregate whose argument names a select-list expression's alias folds that
// expression's value over the rows of each group (the expression is computed below the
// groups), in the select list, HAVING, a derived table and a subquery, with or without
// GROUP BY; an aggregate's alias inside an aggregate, which has no value per row, is
// refused by name, and so is a later item's alias in the select list.
TEST_F(SelectListNamesTest, AggregateOverAComputedItemsAliasFoldsItsValue) {
  const Rows groups = {{"2", "3", "1"}, {"3", "1", "2"}, {"4", "2", "3"}};
  ExpectRows({
      // One after the other: the third once read past the groups' input rows.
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
      {"SELECT z + 1 AS n, COUNT(n) AS c FROM v GROUP BY z", {{"2", "3"}, {"3", "1"}, {"4", "2"}}},
      {"SELECT z + 1 AS n, MAX(n) AS k FROM v GROUP BY z", {{"2", "2"}, {"3", "3"}, {"4", "4"}}},
      {"SELECT z + 1 AS n, n * 2 AS m, SUM(m) AS s FROM v GROUP BY z",
       {{"2", "4", "12"}, {"3", "6", "6"}, {"4", "8", "16"}}},
      // Without GROUP BY the whole input is one group, showing its last row.
      {"SELECT z + 1 AS n, COUNT(n) AS c, SUM(n) FROM v", {{"2", "6", "17"}}},
      {"SELECT d.n, d.k FROM (SELECT z + 1 AS n, MAX(w) AS k FROM v GROUP BY z HAVING "
       "MAX(n) > 2) d",
       {{"3", "1"}, {"4", "2"}}},
      {"SELECT id FROM t WHERE k IN (SELECT z * 10 AS n FROM v GROUP BY z HAVING SUM(n) > 30)",
       {{"4"}}},
  });
  const struct {
    const char* sql;
    int32_t code;
    const char* named;
  } kRefused[] = {
      {"SELECT MAX(z) AS m, MAX(m) FROM v", 30493, "Aggregate 'MAX' cannot read 'm'"},
      {"SELECT MAX(z) AS m FROM v GROUP BY w HAVING SUM(m) > 1", 30493, "'SUM' cannot read 'm'"},
      {"SELECT COUNT(*) AS c, z + 1 AS n FROM v GROUP BY z HAVING MIN(c + n) > 1", 30493,
       "cannot read 'c'"},
      {"SELECT MAX(n) AS k, z + 1 AS n FROM v GROUP BY z", 30197, "'.n'"},
  };
  for (const auto& c : kRefused) {
    SCOPED_TRACE(c.sql);
    std::string message;
    EXPECT_EQ(ErrorOf(c.sql, &message), c.code) << message;
    EXPECT_NE(message.find(c.named), std::string::npos) << message;
    EXPECT_EQ(context.opener.locks_held, 0);
  }
  // A subquery inside an aggregate reads the groups' columns on their input's rows, which
  // lack the aggregate's column: an error, never a read past the row.
  std::string message;
  EXPECT_EQ(ErrorOf("SELECT MAX(z) AS m, MAX((SELECT m + 0 FROM u WHERE u.id = 1)) FROM v", &message),
            10307)
      << message;
  EXPECT_EQ(context.opener.locks_held, 0);
}

// A WHERE part of a grouped statement naming an expression's alias without an aggregate
// is tested on every row below the groups, GROUP BY naming the alias or not; only a part
// naming an aggregate's alias is tested once per group.
TEST_F(SelectListNamesTest, GroupedWherePartsOnAnExpressionsAliasTestRows) {
  ExpectRows({
      {"SELECT k * 1 AS m, COUNT(*) AS c FROM t WHERE id > 2 OR m = 30 GROUP BY k",
       {{"10", "1"}, {"30", "1"}}},
      {"SELECT k * 1 AS m, SUM(id) AS c FROM t WHERE id > 2 OR m = 30 GROUP BY k",
       {{"10", "3"}, {"30", "4"}}},
      {"SELECT k * 1 AS m, COUNT(*) AS c FROM t WHERE id > 2 OR EXISTS (SELECT 1 FROM u WHERE "
       "u.k = m AND u.n > 5) GROUP BY k",
       {{"10", "1"}, {"30", "1"}}},
      {"SELECT k, id + 0 AS z, COUNT(*) FROM t WHERE z < 2 GROUP BY k", {{"10", "1", "1"}}},
      {"SELECT k, COUNT(*) AS c FROM t WHERE c > 1 GROUP BY k", {{"10", "2"}}},
      {"SELECT k, id + 0 AS z, COUNT(*) AS c FROM t WHERE c > 1 OR z = 2 GROUP BY k",
       {{"10", "3", "2"}, {"20", "2", "1"}}},
  });
}

// Names the enclosing statement's alias reaches inside a subquery only through its
// HAVING, an ON or a derived table; the source's "does not bind" is not taken for the rows
// below the groups; on the groups a subquery reads its own alias before the GROUP BY
// alias; an alias two items share, and a column two plain items name.
TEST_F(SelectListNamesTest, SubqueryAndSelectListNamesOnEveryLevel) {
  const Rows first_three = {{"1"}, {"2"}, {"3"}};
  ExpectRows({
      {"SELECT id + 0 AS z FROM t WHERE EXISTS (SELECT COUNT(*) FROM u HAVING COUNT(*) = z)",
       {{"3"}}},
      {"SELECT id + 0 AS z FROM t WHERE EXISTS (SELECT 1 FROM u JOIN u u2 ON u.id = u2.id AND "
       "u2.id = z)",
       first_three},
      {"SELECT id + 0 AS z FROM t WHERE EXISTS (SELECT 1 FROM (SELECT u.id FROM u WHERE "
       "u.id = z) d)",
       first_three},
      {"SELECT k * 1 AS m, SUM(id) AS n FROM t WHERE id > 2 OR EXISTS (SELECT 1 FROM u WHERE "
       "u.k = m AND n > 5) GROUP BY m",
       {{"10", "3"}, {"30", "4"}}},
      {"SELECT k * 2 AS g, COUNT(*) AS n FROM t WHERE n > 5 OR EXISTS (SELECT u.id * 10 AS g "
       "FROM u WHERE g = 20) GROUP BY g",
       {{"20", "2"}, {"40", "1"}, {"60", "1"}}},
      {"SELECT k * 2 AS g, id * 0 AS g FROM t GROUP BY g", {{"20", "0"}, {"40", "0"}, {"60", "0"}}},
      {"SELECT k AS a, k AS b, a * 2 AS h FROM t",
       {{"10", "10", "20"}, {"10", "10", "20"}, {"20", "20", "40"}, {"30", "30", "60"}}},
      {"SELECT k AS a, k AS b, b * 2 AS h FROM t",
       {{"10", "10", "20"}, {"10", "10", "20"}, {"20", "20", "40"}, {"30", "30", "60"}}},
  });
}

// Whether a subquery binds against the enclosing statement's source is kept with the
// parsed subquery (BindsAgainst), right only because a statement holding subqueries is
// parsed again at every run: here the second run of one processor finds a table of the
// name with other columns, and the subquery's z turns from its own column into the
// enclosing alias.
TEST_F(SelectListNamesTest, EveryRunOfAStatementWithSubqueriesBindsItsNamesAgain) {
  tables.Create("s", {{"ID", sqlInteger}, {"Z", sqlInteger}});
  tables.Insert("s", {"1", "1"});
  tables.Create("s2", {{"ID", sqlInteger}});
  for (const char* id : {"10", "30"}) tables.Insert("s2", {id});
  const std::string sql = "SELECT id * 10 AS z FROM t WHERE EXISTS (SELECT 1 FROM s WHERE s.id = z)";
  TVelSQLProcessor processor(context, nullptr);
  processor.SetSQL(sql);
  const auto run = [&] {
    TVelSQLResultSet* result = processor.Execute();
    if (result == nullptr) return Rows{};
    Rows rows = ReadAll(*result);
    std::sort(rows.begin(), rows.end());
    return rows;
  };
  EXPECT_EQ(run(), (Rows{{"10"}, {"20"}, {"30"}, {"40"}}));
  tables.Database().FindTableData("s")->RenameTable("s1", nullptr);
  tables.Database().FindTableData("s2")->RenameTable("s", nullptr);
  Rows second;
  try {
    second = run();
  } catch (const EVelException& e) {
    ADD_FAILURE() << e.Message();
  }
  EXPECT_EQ(second, (Rows{{"10"}, {"30"}}));
  EXPECT_EQ(context.opener.locks_held, 0);
}

// An unquoted operator symbol is a name, as any word is (the lexer gives it as one): after
// FROM, a comma, JOIN and "(" it names a table, which is read and joined like any other;
// one that names no table cannot be opened (10303).
TEST_F(SelectTest, OperatorSymbolsNameTables) {
  for (const std::string name : {"%t", "&t", "^t", "~t", "!t"}) {
    SCOPED_TRACE(name);
    tables.Create(name, {{"A", sqlInteger}});
    tables.Insert(name, {"1"});
    tables.Insert(name, {"2"});
    const struct {
      std::string sql;
      Rows rows;  // sorted
    } kCases[] = {
        {"SELECT A FROM " + name, {{"1"}, {"2"}}},
        {"SELECT s.A FROM " + name + " s WHERE s.A > 1", {{"2"}}},
        {"SELECT t.S, x.A FROM t, " + name + " x WHERE x.A = t.ID", {{"a", "1"}, {"b", "2"}}},
        {"SELECT t.S, x.A FROM t JOIN " + name + " x ON x.A = t.ID", {{"a", "1"}, {"b", "2"}}},
        {"SELECT A FROM (" + name + ")", {{"1"}, {"2"}}},
    };
    for (const auto& c : kCases) ExpectSortedRows(c.sql, c.rows);
  }
  for (const std::string s : {"+", "-", "*", "/", "=", "<", ">", "<>", "<=", ">=", "||", "&", "%"}) {
    for (const std::string& sql :
         {"SELECT ID FROM " + s + " t", "SELECT ID FROM t, " + s + " u",
          "SELECT t.ID FROM t JOIN " + s + " u ON t.ID = u.ID", "SELECT ID FROM (" + s + " t)",
          "SELECT ID FROM `" + s + "`"}) {
      SCOPED_TRACE(sql);
      std::string message;
      EXPECT_EQ(ErrorOf(sql, &message), 10303) << message;
      EXPECT_NE(message.find("Cannot open table " + s + ","), std::string::npos) << message;
      EXPECT_EQ(context.opener.locks_held, 0);
    }
  }
}

// Each comma item is a reference with its own joins, joined to the items before it as a
// whole: a, b RIGHT JOIN c is a x (b RIGHT JOIN c), and an ON names only its own item's
// tables. USING wants one column of the name on each side; NATURAL pairs every left column
// of the name with the right one.
TEST_F(SelectTest, CommaItemsAndTheirJoins) {
  for (const char* name : {"a", "b", "c"}) tables.Create(name, {{"K", sqlInteger}});
  for (const char* k : {"1", "2"}) tables.Insert("a", {k});
  tables.Insert("b", {"1"});
  for (const char* k : {"1", "2", "3"}) tables.Insert("c", {k});
  const Rows a_times_b_and_c = {{"1", "1", "1"}, {"1", "NULL", "2"}, {"1", "NULL", "3"},
                                {"2", "1", "1"}, {"2", "NULL", "2"}, {"2", "NULL", "3"}};
  const struct {
    const char* from;
    Rows rows;  // sorted
  } kRows[] = {
      {"a, b RIGHT JOIN c ON c.k = b.k", a_times_b_and_c},
      {"a, b FULL JOIN c ON c.k = b.k", a_times_b_and_c},
      {"a, b NATURAL RIGHT JOIN c", a_times_b_and_c},
      {"a, b NATURAL FULL OUTER JOIN c", a_times_b_and_c},
      {"a, (b RIGHT JOIN c ON c.k = b.k)", a_times_b_and_c},
      // c.k pairs with a.k and b.k: the row a = 2 has no b, so no c either.
      {"a LEFT JOIN b ON a.k = b.k NATURAL LEFT JOIN c", {{"1", "1", "1"}, {"2", "NULL", "NULL"}}},
      {"a JOIN b ON a.k = b.k, c WHERE c.k > 2", {{"1", "1", "3"}}},
  };
  for (const auto& c : kRows) {
    SCOPED_TRACE(c.from);
    Rows rows = Run(std::string("SELECT a.k, b.k, c.k FROM ") + c.from);
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, c.rows);
  }
  const struct {
    const char* sql;
    int32_t code;
    const char* message;
  } kRefused[] = {
      // An ON with no equality between its own join's sides gives the join no key pair:
      // refused as such, before what else it names is looked for.
      {"SELECT * FROM a, b LEFT JOIN c ON c.k = a.k", 10333, "Empty field list, item count = 0"},
      {"SELECT * FROM a, b JOIN c ON c.k = a.k", 10333, "Empty field list, item count = 0"},
      {"SELECT * FROM a, b RIGHT JOIN c ON c.k = a.k AND c.k = b.k + 0", 10333, "Empty field list"},
      {"SELECT nothing FROM a, b FULL JOIN c ON c.k > b.k", 10333, "Empty field list"},
      // A key pair of its own sides, and a further condition naming another item.
      {"SELECT * FROM a, b FULL JOIN c ON c.k = b.k AND a.k > 0", 30197, "Field 'a.k' not found"},
      {"SELECT * FROM a, b JOIN c ON c.k = b.k AND c.k = a.k", 30197, "Field 'a.k' not found"},
      // USING names the side's table (its alias, a derived table's name); a side that is a
      // join has none.
      {"SELECT * FROM a JOIN b ON a.k = b.k JOIN c USING (k)", 10331,
       "Table name = '', FieldName = 'k', i = 0, FieldExists = 2"},
      {"SELECT * FROM a FULL JOIN b USING (k) JOIN c USING (k)", 10331, "FieldExists = 2"},
      {"SELECT * FROM a JOIN b USING (nothing)", 10331,
       "Table name = 'a', FieldName = 'nothing', i = 0, FieldExists = 0"},
      {"SELECT * FROM a x JOIN b USING (k, nothing)", 10331,
       "Table name = 'x', FieldName = 'nothing', i = 1, FieldExists = 0"},
      {"SELECT * FROM a JOIN (b JOIN c ON b.k = c.k) USING (k)", 10332,
       "Table name = '', FieldName = 'k', i = 0, FieldExists = 2"},
      {"SELECT * FROM t JOIN u USING (S)", 10332, "Table name = 'u', FieldName = 'S'"},
      {"SELECT * FROM t JOIN (SELECT ID FROM u) d USING (S)", 10332, "Table name = 'd'"},
  };
  for (const auto& c : kRefused) {
    SCOPED_TRACE(c.sql);
    std::string message;
    EXPECT_EQ(ErrorOf(c.sql, &message), c.code) << message;
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
    EXPECT_EQ(context.opener.locks_held, 0);
  }
}

// A FROM nested past TVelSQLSelect::kMaxFromNesting is refused (20353) before the parse
// goes deeper, with nothing opened, however deep the text goes; the deepest FROM allowed
// runs. A parenthesis is a level, a derived table two (its parenthesis and itself), and a
// chain of joins or comma items one per table.
TEST_F(SelectTest, FromNestedPastTheBoundIsRefused) {
  constexpr int32_t kMax = TVelSQLSelect::kMaxFromNesting;
  const auto parenthesised = [](int32_t n) {
    return "SELECT ID FROM " + Nested("(", "t", ")", n) + " WHERE ID = 1";
  };
  const auto derived = [](int32_t n) {
    return Nested("SELECT ID FROM (", "SELECT ID FROM t WHERE ID = 1", ") d", n);
  };
  // n tables of one row: joined one to the next, or comma items.
  tables.Create("one", {{"ID", sqlInteger}});
  tables.Insert("one", {"1"});
  const auto chained = [](int32_t n, bool joined) {
    std::string sql = "SELECT t0.ID FROM one t0";
    for (int32_t i = 1; i < n; ++i) {
      const std::string me = "t" + std::to_string(i);
      sql += (joined ? " JOIN one " : ", one ") + me;
      if (joined) sql += " ON " + me + ".ID = t" + std::to_string(i - 1) + ".ID";
    }
    return sql;
  };
  const Rows one = {{"1"}};
  EXPECT_EQ(Run(parenthesised(kMax - 1)), one);
  EXPECT_EQ(Run(derived((kMax - 1) / 2)), one);
  EXPECT_EQ(Run(chained(kMax, true)), one);
  EXPECT_EQ(Run(chained(kMax, false)), one);
  const struct {
    const char* what;
    std::string sql;
  } kRefused[] = {
      {"parentheses", parenthesised(kMax)},
      {"derived tables", derived((kMax + 1) / 2)},
      {"joins", chained(kMax + 1, true)},
      {"comma items", chained(kMax + 1, false)},
      {"100,000 parentheses", parenthesised(100000)},
      {"20,000 derived tables", derived(20000)},
      {"a derived table in 100,000 parentheses",
       "SELECT * FROM " + Nested("(", "SELECT ID FROM t", ")", 100000)},
  };
  for (const auto& c : kRefused) {
    SCOPED_TRACE(c.what);
    context.opener.opened = 0;
    std::string message;
    EXPECT_EQ(ErrorOf(c.sql, &message), 20353) << message;
    EXPECT_NE(message.find("FROM nested too deeply at line 1, column "), std::string::npos)
        << message;
    EXPECT_EQ(context.opener.opened, 0);
  }
}

std::string NestedSubqueries(int32_t n,
                             const std::string& inner = "SELECT ID FROM t WHERE ID = 1") {
  return Nested("SELECT ID FROM t WHERE ID IN (", inner, ")", n);
}

// first, then n operations each adding a SELECT of the row ID = 1.
std::string Chain(const std::string& first, int32_t n, const char* operation) {
  std::string sql = first;
  for (int32_t i = 0; i < n; ++i)
    sql += std::string(" ") + operation + " SELECT ID FROM t WHERE ID = 1";
  return sql;
}

// n levels, each an IN subquery reading k nested derived tables (k = 0: the subquery
// itself) inside p parentheses of its condition, over the innermost query given.
std::string MixedLevels(int32_t n, int32_t k, int32_t p,
                        const std::string& inner = "SELECT ID FROM t WHERE ID = 1") {
  const std::string open = Nested("SELECT ID FROM (", "", "", k) + "SELECT ID FROM t WHERE " +
                           std::string(static_cast<size_t>(p), '(') + "ID IN (";
  const std::string close = ")" + std::string(static_cast<size_t>(p), ')') + Nested("", "", ") d", k);
  return Nested(open, inner, close, n);
}

std::vector<NestingMix> NestingMixes() {
  const std::string first = "SELECT ID FROM t WHERE ID = 1";
  const std::vector<int32_t> query = {30135}, both = {30135, 20353};
  return {
      {"subqueries", [](int32_t n) { return NestedSubqueries(n); }, query, "IN (", 20000},
      {"parentheses around a query", [=](int32_t n) { return Nested("(", first, ")", n); }, query,
       "(", 100000},
      // Members of few tokens (one is a table of the one row 1): a long chain parses fast.
      {"a chain of UNION and INTERSECT",
       [=](int32_t n) {
         std::string sql = first;
         for (int32_t i = 0; i < n; ++i) {
           sql += i % 2 == 0 ? " UNION SELECT ID FROM one" : " INTERSECT SELECT ID FROM one";
         }
         return sql;
       },
       query, " FROM one", 1000000},
      // Each level's condition holds a subquery that reads the level's own computed alias:
      // the plan tries the next level's subquery, which names it, against the level's source
      // before it places the condition (a build inside the build).
      {"IN subqueries each beside one naming the level's alias",
       [](int32_t n) {
         return Nested("SELECT ID + 0 AS z FROM t WHERE EXISTS (SELECT ID FROM u WHERE u.ID = z) "
                       "AND ID IN (",
                       "SELECT ID FROM t WHERE ID = 1", ")", n);
       },
       query, "AND ID IN ("},
      {"IN subqueries each inside 10 parentheses", [](int32_t n) { return MixedLevels(n, 0, 10); },
       query, "IN ("},
      {"IN subqueries each reading 2 nested derived tables",
       [](int32_t n) { return MixedLevels(n, 2, 0); }, both, "IN ("},
      {"IN subqueries each reading 5 nested derived tables",
       [](int32_t n) { return MixedLevels(n, 5, 0); }, both, "IN ("},
      {"IN subqueries over 20 nested derived tables",
       [](int32_t n) { return NestedSubqueries(n, MixedLevels(1, 20, 0)); }, both, "IN ("},
      {"subqueries over 200 parentheses of a condition",
       [](int32_t n) {
         return NestedSubqueries(n, "SELECT ID FROM t WHERE " + Nested("(", "ID = 1", ")", 200));
       },
       query, "IN ("},
      {"nested derived tables",
       [=](int32_t n) { return Nested("SELECT ID FROM (", first, ") d", n); }, both, "SELECT ID FROM ("},
      {"derived tables each inside 3 subqueries",
       [](int32_t n) {
         return Nested("SELECT ID FROM (" + Nested("SELECT ID FROM t WHERE ID IN (", "", "", 3),
                       "SELECT ID FROM t WHERE ID = 1", ")))) d", n);
       },
       both, "SELECT ID FROM ("},
  };
}

// text n times over.
std::string Repeated(const std::string& text, int32_t n) { return Nested(text, "", "", n); }

// What the parse reads in a loop while the later passes walk it as a tree as deep as the
// loop is long (the parse charges each operation, stack_depth.h), at each level of nested
// subqueries and alone.
std::vector<NestingMix> ChainMixes() {
  const std::string first = "SELECT ID FROM t WHERE ID = 1";
  const std::vector<int32_t> query = {30135}, both = {30135, 20353};
  std::string items;  // a comma item of the one row 1 each
  for (int32_t i = 1; i < 200; ++i) items += ", one a" + std::to_string(i);
  return {
      {"scalar subqueries each under 250 factors",
       [=](int32_t n) {
         return Nested("SELECT (", first, ")" + Repeated("*1", 250) + " FROM t WHERE ID = 1", n);
       },
       query, "SELECT (", 600},
      {"IN subqueries each over 200 comma items",
       [=](int32_t n) {
         return Nested("SELECT a0.ID FROM t a0" + items + " WHERE a0.ID IN (", first, ")", n);
       },
       both, " IN (", 300},
      {"factors of one expression",
       [](int32_t n) { return "SELECT ID" + Repeated("/1", n) + " FROM t WHERE ID = 1"; }, query,
       "/1"},
  };
}

// Expressions 200 deep at the bottom of IN levels each reading ten nested derived tables:
// the bottom's every node is evaluated below all the levels (each level's condition runs
// the level below it), by nodes of each kind that evaluates operands (a function of text,
// NOT, SUBSTRING with FOR).
std::vector<NestingMix> EvaluationMixes(int32_t deep = 200) {
  const std::vector<int32_t> both = {30135, 20353};
  const auto over = [](const std::string& bottom) {
    return [=](int32_t n) {
      return MixedLevels(n, 10, 0, "SELECT ID FROM t WHERE " + bottom + " AND ID = 1");
    };
  };
  return {
      {"UPPER", over(Nested("UPPER(", "S", ")", deep) + " <> 'x'"), both, "IN ("},
      {"NOT", over(Nested("NOT (", "ID > 0", ")", deep)), both, "IN ("},
      {"SUBSTRING with FOR", over(Nested("SUBSTRING(", "S", " FROM 1 FOR 5)", deep) + " <> 'x'"),
       both, "IN ("},
  };
}

// Each mix runs as deep as the stack of the thread it runs on allows: the deepest depth the
// parse accepts gives its row, and one level more is refused with nothing opened, as is the
// mix far past any stack. The deepest is searched from the levels the far text opened before
// its refusal, on the text followed by a statement that cannot be parsed (so that nothing
// runs). The trees of the deepest statement are freed on the same thread, and those of
// every refused one while the refusal unwinds. Answers the deepest depth of each mix.
std::map<std::string, int32_t> SelectTest::CheckMixesAtTheirBounds(
    const std::vector<NestingMix>& mixes) {
  std::map<std::string, int32_t> deepest;
  for (const NestingMix& mix : mixes) {
    SCOPED_TRACE(mix.what);
    // The refusal of depth n: the mix's, nothing opened; its place in message.
    const auto refused = [&](const std::string& sql, int32_t n, std::string* message) {
      context.opener.opened = 0;
      const int32_t code = ErrorOf(sql, message);
      if (code == 30160) return false;  // the statement after it
      EXPECT_NE(std::find(mix.codes.begin(), mix.codes.end(), code), mix.codes.end())
          << n << ": " << *message;
      EXPECT_NE(message->find("nested too deeply at line 1, column "), std::string::npos)
          << *message;
      EXPECT_EQ(context.opener.opened, 0) << n;
      EXPECT_EQ(context.opener.locks_held, 0) << n;
      return true;
    };
    std::string message;
    const auto parses = [&](int32_t n) {
      return !refused(mix.sql(n) + "; SELECT FROM", n, &message);
    };
    const std::string far = mix.sql(mix.far);
    EXPECT_TRUE(refused(far, mix.far, &message));
    const size_t place = message.rfind("column ");
    if (place == std::string::npos) continue;  // failed above
    const size_t column = std::stoul(message.substr(place + 7));
    int32_t opened = 0;
    for (size_t at = far.find(mix.level); at < column; at = far.find(mix.level, at + 1)) ++opened;
    // Parsed at low (-1 where even the innermost statement alone does not fit: 20 derived
    // tables on 256 KB, sanitized), refused at high.
    int32_t low = 0, high = 0;
    if (parses(opened)) {
      low = opened;
      for (int32_t step = 1; parses(high = low + step); step *= 2) low = high;
    } else {
      high = opened;
      for (int32_t step = 1; (low = std::max(-1, high - step)) >= 0 && !parses(low); step *= 2) {
        high = low;
      }
    }
    while (high - low > 1) {
      const int32_t middle = low + (high - low) / 2;
      (parses(middle) ? low : high) = middle;
    }
    if (low >= 0) {
      try {
        EXPECT_EQ(Run(mix.sql(low)), (Rows{{"1"}})) << low;
      } catch (const EVelException& e) {
        ADD_FAILURE() << low << ": " << e.Message();
      }
    }
    EXPECT_TRUE(refused(mix.sql(low + 1), low + 1, &message));
    deepest[mix.what] = low;
  }
  return deepest;
}

// Subqueries, set operations, derived tables and parentheses nest statements inside
// statements, and every pass over them recurses. Any mix runs as deep as the stack left to
// the thread it runs on allows, and one level past that it is refused as nested too deeply,
// nothing opened, before the stack is deep: on the program's own 8 MB, and on threads of
// 1 MB and 256 KB, in this sanitized build too. On 8 MB at least 200 subqueries and a chain
// of 500 SELECTs run.
TEST_F(SelectTest, SubqueriesAndSetOperationsNestedPastTheBoundAreRefused) {
  const struct {
    const char* what;
    size_t stack;
  } kThreads[] = {{"a thread of 256 KB", size_t{256} << 10},
                  {"a thread of 1 MB", size_t{1} << 20},
                  {"a thread of 8 MB", size_t{8} << 20}};
  MakeOne();
  std::map<std::string, int32_t> smaller;
  for (const auto& on : kThreads) {
    SCOPED_TRACE(on.what);
    std::map<std::string, int32_t> deepest;
    OnThreadWithStack(on.stack, [&] { deepest = CheckMixesAtTheirBounds(NestingMixes()); });
    for (const auto& [what, depth] : deepest) {
      std::printf("on %zu KB, %s: %d deep\n", on.stack >> 10, what.c_str(), depth);
    }
    if (on.stack == size_t{8} << 20) {
      EXPECT_GE(deepest["subqueries"], 200);
      EXPECT_GE(deepest["a chain of UNION and INTERSECT"], 499);
    }
    // A larger stack nests as deep or deeper (a FROM stops at kMaxFromNesting).
    for (const auto& [what, depth] : smaller) EXPECT_GE(deepest[what], depth) << what;
    smaller = deepest;
  }
}

// Goes a frame deeper until the later passes' guard refuses (stack_depth.h).
[[gnu::noinline]] int32_t DescendUntilRefused(int32_t depth) {
  volatile char frame[256];
  frame[0] = static_cast<char>(depth);
  CheckStackLeft(1, depth + 1);
  if (depth == std::numeric_limits<int32_t>::max()) return 0;
  return DescendUntilRefused(depth + 1) + frame[0];
}

// Runs the test of this suite named again in a fresh process (fresh_process.h).
void RunInChildProcess(const std::string& test, const std::string& variable,
                       const rlimit* stack = nullptr) {
  RunTestInChildProcess("SelectTest." + test, variable, stack);
}

// Where the stack is unlimited (the main thread under `ulimit -s unlimited`) the thread's
// stack reads as the whole gap below it; nesting is still bounded, as on Linux's default
// 8 MB, and a chain of 100,000 SELECTs is refused at once. The main thread's stack is set
// when the process starts, so the test runs itself again in a process started with an
// unlimited stack.
TEST_F(SelectTest, NestingOnAnUnlimitedStackIsBounded) {
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_STACK, &limit), 0);
  if (std::getenv("VEL_TEST_UNLIMITED_STACK") != nullptr) {
    ASSERT_EQ(limit.rlim_cur, RLIM_INFINITY);
    MakeOne();
    const std::map<std::string, int32_t> deepest = CheckMixesAtTheirBounds(NestingMixes());
    EXPECT_GE(deepest.at("subqueries"), 200);
    EXPECT_GE(deepest.at("a chain of UNION and INTERSECT"), 499);
    return;
  }
  if (limit.rlim_max != RLIM_INFINITY) GTEST_SKIP() << "the stack's hard limit is finite";
  const rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
  RunInChildProcess("NestingOnAnUnlimitedStackIsBounded", "VEL_TEST_UNLIMITED_STACK=1",
                    &unlimited);
}

const struct {
  const char* what;
  size_t stack;
} kNestingThreads[] = {{"a thread of 256 KB", size_t{256} << 10},
                       {"a thread of 1 MB", size_t{1} << 20},
                       {"a thread of 8 MB", size_t{8} << 20}};

// A chain the parse reads in a loop (factors, comma items) builds a tree the later passes
// walk one frame per operation: at every level of nested subqueries as alone, each runs as
// deep as the stack allows and one level more is refused with nothing opened, on threads
// of 256 KB, 1 MB and 8 MB. Each runs in a fresh process, so that the refusal is the
// process's first error (raising it once built a table on the stack).
TEST_F(SelectTest, ChainsNestedPastTheBoundAreRefused) {
  const char* on = std::getenv("VEL_TEST_CHAIN_THREAD");
  if (on == nullptr) {
    for (const auto& thread : kNestingThreads) {
      RunInChildProcess("ChainsNestedPastTheBoundAreRefused",
                        std::string("VEL_TEST_CHAIN_THREAD=") + std::to_string(thread.stack));
    }
    return;
  }
  const size_t stack = std::stoul(on);
  MakeOne();
  std::map<std::string, int32_t> deepest;
  OnThreadWithStack(stack, [&] { deepest = CheckMixesAtTheirBounds(ChainMixes()); });
  for (const auto& [what, depth] : deepest) {
    std::printf("on %zu KB, %s: %d deep\n", stack >> 10, what.c_str(), depth);
  }
  if (stack == size_t{8} << 20) {
    EXPECT_GE(deepest["factors of one expression"], 250);
    EXPECT_GE(deepest["scalar subqueries each under 250 factors"], 10);
    EXPECT_GE(deepest["IN subqueries each over 200 comma items"], 3);
  }
}

// An expression deep at the bottom of nested levels is evaluated below every level, its
// every node checking the stack left: each shape (200 deep on 8 MB, 40 on 1 MB and 10 on
// 256 KB, where more does not fit the sanitized build alone) is answered at the depth the
// parse accepts, and at half that depth, and refused one level past it with nothing
// opened. Each shape on each thread runs in a fresh process whose first statement is the
// shape at a depth that once ended the engine on that thread (43 levels on 1 MB, 361 on
// 8 MB): it is answered or refused as its depth against the bound says, on every run.
TEST_F(SelectTest, DeepEvaluationsAreAnsweredOrRefusedAtTheBound) {
  const char* on = std::getenv("VEL_TEST_EVALUATION");
  const std::string setting = on == nullptr ? "" : on;
  const size_t stack = on == nullptr ? 0 : std::stoul(setting.substr(0, setting.find(':')));
  // The bottom 200 deep on 8 MB; less on the smaller threads, where in the sanitized build
  // it would not fit alone.
  const int32_t deep = stack == size_t{256} << 10 ? 10 : stack == size_t{1} << 20 ? 40 : 200;
  const std::vector<NestingMix> mixes = EvaluationMixes(deep);
  if (on == nullptr) {
    for (const auto& thread : kNestingThreads) {
      for (size_t i = 0; i < mixes.size(); ++i) {
        RunInChildProcess("DeepEvaluationsAreAnsweredOrRefusedAtTheBound",
                          "VEL_TEST_EVALUATION=" + std::to_string(thread.stack) + ":" +
                              std::to_string(i));
      }
    }
    return;
  }
  const NestingMix& mix = mixes.at(std::stoul(setting.substr(setting.find(':') + 1)));
  SCOPED_TRACE(mix.what);
  const int32_t first = stack == size_t{8} << 20 ? 361 : stack == size_t{1} << 20 ? 43 : 10;
  MakeOne();
  OnThreadWithStack(stack, [&] {
    std::string message;
    const int32_t code = ErrorOf(mix.sql(first), &message);
    const int32_t deepest = CheckMixesAtTheirBounds({mix}).at(mix.what);
    std::printf("on %zu KB, %s %d deep: %d levels\n", stack >> 10, mix.what, deep, deepest);
    if (first <= deepest) {
      EXPECT_EQ(code, 0) << first << ": " << message;
    } else {
      EXPECT_NE(std::find(mix.codes.begin(), mix.codes.end(), code), mix.codes.end())
          << first << ": " << message;
    }
    if (deepest >= 0) {  // -1: the innermost statement alone does not fit (256 KB)
      std::string half;
      EXPECT_EQ(ErrorOf(mix.sql(deepest / 2), &half), 0) << deepest / 2 << ": " << half;
    }
    EXPECT_GE(deepest, stack == size_t{8} << 20 ? 5 : 0);
  });
}

// Fills the stack below the caller's frame, all but its last kilobytes, with a pattern
// (not sanitized: the bytes are no frame's), and finds the lowest byte changed since.
[[gnu::no_sanitize_address, gnu::noinline]] void FillStackBelow(unsigned char* lowest,
                                                                 unsigned char* below) {
  for (volatile unsigned char* p = lowest; p < below; ++p) *p = 0xA5;
}
[[gnu::no_sanitize_address, gnu::noinline]] unsigned char* LowestChanged(unsigned char* lowest) {
  volatile unsigned char* p = lowest;
  while (*p == 0xA5) ++p;
  return const_cast<unsigned char*>(p);
}

// Past the later passes' margin the refusal is raised, and taken, within half of what is
// left, though it is the first error of the process (its text is looked up then), on
// threads of each size.
TEST_F(SelectTest, TheRefusalForWantOfStackFitsInTheMargin) {
  const char* on = std::getenv("VEL_TEST_MARGIN_THREAD");
  if (on == nullptr) {
    for (const auto& thread : kNestingThreads) {
      RunInChildProcess("TheRefusalForWantOfStackFitsInTheMargin",
                        std::string("VEL_TEST_MARGIN_THREAD=") + std::to_string(thread.stack));
    }
    return;
  }
  int32_t code = 0;
  std::string message;
  int64_t taken = 0, margin = 0;  // below the guard's floor; the margin above it
  OnThreadWithStack(std::stoul(on), [&] {
    auto* here = static_cast<unsigned char*>(__builtin_frame_address(0));
    unsigned char* lowest = here - StackLeft();
    FillStackBelow(lowest, here - 4096);
    try {
      DescendUntilRefused(0);
    } catch (const EVelException& e) {
      code = e.NativeError();
      message = e.Message();
    }
    taken = static_cast<int64_t>(PassStackFloor()) -
            static_cast<int64_t>(reinterpret_cast<uintptr_t>(LowestChanged(lowest)));
    margin = PassMargin();
  });
  EXPECT_EQ(code, 30135) << message;
  EXPECT_NE(message.find("nested too deeply at line 1, column "), std::string::npos) << message;
  std::printf("the refusal took %lld of the margin's %lld bytes\n", static_cast<long long>(taken),
              static_cast<long long>(margin));
  EXPECT_LT(taken, margin / 2);
}

// Deep statements give every row: a chain of 500 SELECTs keeps each member's rows (UNION
// ALL) or one of each (UNION), and 200 nested IN subqueries the innermost one's.
TEST_F(SelectTest, DeepStatementsGiveTheirRows) {
  std::string chain = "SELECT ID FROM t WHERE ID = 1";
  for (int32_t i = 1; i < 500; ++i) {
    chain += " UNION ALL SELECT ID FROM t WHERE ID = " + std::to_string(i % 4 + 1);
  }
  std::map<std::string, int32_t> counts;
  for (const auto& row : Run(chain)) ++counts[row.at(0)];
  EXPECT_EQ(counts,
            (std::map<std::string, int32_t>{{"1", 125}, {"2", 125}, {"3", 125}, {"4", 125}}));
  std::string distinct = chain;
  for (size_t at = distinct.find(" ALL"); at != std::string::npos; at = distinct.find(" ALL")) {
    distinct.erase(at, 4);
  }
  EXPECT_EQ(Run(distinct + " ORDER BY 1"), (Rows{{"1"}, {"2"}, {"3"}, {"4"}}));
  EXPECT_EQ(Run(NestedSubqueries(200, "SELECT ID FROM t WHERE ID < 3") + " ORDER BY ID"),
            (Rows{{"1"}, {"2"}}));
}

// IN subqueries each over joins: the parse reads a FROM's joins in a loop, while the plan,
// the binding and the fill recurse one operator per join, with each level's subquery
// evaluated below its joins.
std::string LevelsOverJoins(int32_t n, int32_t joins) {
  std::string from = "SELECT a0.ID FROM t a0";
  for (int32_t i = 1; i <= joins; ++i) {
    from += " CROSS JOIN one a" + std::to_string(i);
  }
  return Nested(from + " WHERE a0.ID IN (", "SELECT ID FROM t WHERE ID = 1", ")", n);
}

// A FROM's joins are charged to the stack as the parse reads them: on a 256 KB thread the
// parse accepts only as many levels over joins as the later passes run (without the charge
// it accepted six levels that the plan refused), and refuses a FROM whose chain alone does
// not fit with 20353, before anything is opened (without the charge the plan refused it).
TEST_F(SelectTest, AFromsJoinsAreChargedToTheStack) {
  MakeOne();
  OnThreadWithStack(size_t{256} << 10, [&] {
    const NestingMix mix{"IN subqueries each over 12 joins",
                         [](int32_t n) { return LevelsOverJoins(n, 12); },
                         {30135, 20353},
                         " IN (",
                         600};
    const int32_t deepest = CheckMixesAtTheirBounds({mix}).at(mix.what);
    std::printf("on 256 KB, %s: %d deep\n", mix.what, deepest);
    EXPECT_GE(deepest, 1);
    std::string items;
    for (int32_t i = 1; i <= 200; ++i) items += ", one a" + std::to_string(i);
    context.opener.opened = 0;
    std::string message;
    EXPECT_EQ(ErrorOf("SELECT t.ID FROM t" + items + " WHERE t.ID = 1", &message), 20353)
        << message;
    EXPECT_NE(message.find("FROM nested too deeply at line 1, column "), std::string::npos)
        << message;
    EXPECT_EQ(context.opener.opened, 0);
    EXPECT_EQ(Run("SELECT t.ID FROM t" + items.substr(0, items.find(", one a21")) +
                  " WHERE t.ID = 1"),
              (Rows{{"1"}}));
  });
}

// Functions nested 200 deep give their row: each level reads its operand once (SUBSTRING
// without FOR read it twice, doubling the time per level: 28 levels took half a minute;
// bench_query times the 200).
TEST_F(SelectTest, FunctionsNestedDeepGiveTheirRow) {
  EXPECT_EQ(Run("SELECT " + Nested("SUBSTRING(", "S", " FROM 1)", 200) + " FROM t WHERE ID = 2"),
            (Rows{{"b"}}));
  EXPECT_EQ(Run("SELECT " + Nested("SUBSTRING(", "S", " FROM 1 FOR 5)", 200) +
                " FROM t WHERE ID = 2"),
            (Rows{{"b"}}));
  EXPECT_EQ(Run("SELECT ID FROM t WHERE " + Nested("UPPER(", "S", ")", 200) + " = 'B'"),
            (Rows{{"2"}}));
  EXPECT_EQ(Run("SELECT ID FROM t WHERE " + Nested("NOT (", "ID > 1", ")", 201)), (Rows{{"1"}}));
}

// Not a test: measures what each mix of nesting takes of the stack per level, over every
// pass (run on a thread whose stack is filled with a pattern, the deepest byte changed) and
// in the parse alone (where the parse's share of the stack is checked), with what the parse
// charged for the later passes at its deepest (chains' operations included). Their ratio
// must stay under ParseStackShare(), and every pass under what was charged. Then the same
// per operation of each chain the parse reads in a loop, beside what its kind is charged
// (ChainOperationBytes; "-" where the kind builds one node over all its terms, or no chain).
// Run with --gtest_also_run_disabled_tests after changing a pass that recurses, in this
// build and in the release one (docs/sql.md).
TEST_F(SelectTest, DISABLED_MeasureStackPerLevel) {
  MakeOne();
  constexpr size_t kStack = size_t{64} << 20;
  std::vector<unsigned char> stack(kStack);
  const auto deepest_used = [&](const std::string& sql, int64_t& parse, int64_t& charged) {
    std::fill(stack.begin(), stack.end(), 0xA5);
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstack(&attributes, stack.data(), kStack);
    const std::function<void()> body = [&] {
      EXPECT_EQ(ErrorOf(sql), 0) << sql.substr(0, 200);
      parse = LastParseStackTaken();
      charged = LastParseStackCharged();
    };
    pthread_t thread;
    const auto call = [](void* f) -> void* {
      (*static_cast<const std::function<void()>*>(f))();
      return nullptr;
    };
    pthread_create(&thread, &attributes, call, const_cast<std::function<void()>*>(&body));
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
    size_t lowest = 0;
    while (lowest < kStack && stack[lowest] == 0xA5) ++lowest;
    return static_cast<int64_t>(kStack - lowest);
  };
  std::vector<NestingMix> mixes = NestingMixes();
  const ptrdiff_t first_evaluation = static_cast<ptrdiff_t>(mixes.size());
  const ptrdiff_t evaluations = static_cast<ptrdiff_t>(EvaluationMixes().size());
  for (NestingMix& mix : EvaluationMixes()) mixes.push_back(std::move(mix));
  for (NestingMix& mix : ChainMixes()) {
    if (mix.level != std::string("/1")) mixes.push_back(std::move(mix));
  }
  for (const NestingMix& mix : mixes) {
    const bool chain = std::string(mix.what).find("chain of") != std::string::npos;
    // An expression 200 deep under levels of ten derived tables: few levels fit.
    const bool deep_bottom = &mix - mixes.data() >= first_evaluation &&
                             &mix - mixes.data() < first_evaluation + evaluations;
    const int32_t a = chain ? 200 : deep_bottom ? 5 : 10, b = chain ? 400 : deep_bottom ? 10 : 20;
    int64_t parse_a = 0, parse_b = 0, charged_a = 0, charged_b = 0;
    const int64_t all_a = deepest_used(mix.sql(a), parse_a, charged_a);
    const int64_t all_b = deepest_used(mix.sql(b), parse_b, charged_b);
    const double per_level = static_cast<double>(all_b - all_a) / (b - a);
    const double parse_per_level = static_cast<double>(parse_b - parse_a) / (b - a);
    const double charged_per_level = static_cast<double>(charged_b - charged_a) / (b - a);
    std::printf("%-52s all %8.0f B/level, parse %7.0f B/level, ratio %5.2f, charged %8.0f "
                "B/level; at %d: all %lld, charged %lld\n",
                mix.what, per_level, parse_per_level,
                parse_per_level > 0 ? per_level / parse_per_level : 0.0, charged_per_level, b,
                static_cast<long long>(all_b), static_cast<long long>(charged_b));
  }
  const std::string where = " FROM t WHERE ID = 1";
  const auto items = [](int32_t n, const char* separator) {
    std::string out;
    for (int32_t i = 1; i <= n; ++i) out += separator + std::string(" one a") + std::to_string(i);
    return out;
  };
  const struct {
    const char* what;
    std::function<std::string(int32_t)> sql;
    std::optional<ChainKind> kind;
  } kChains[] = {
      {"*", [&](int32_t n) { return "SELECT ID" + Repeated(" * 1", n) + where; },
       ChainKind::kArithmetic},
      {"/", [&](int32_t n) { return "SELECT ID" + Repeated(" / 1", n) + where; },
       ChainKind::kArithmetic},
      {"+ and -", [&](int32_t n) { return "SELECT ID" + Repeated(" + 1 - 1", n / 2) + where; },
       std::nullopt},
      {"||", [&](int32_t n) { return "SELECT S" + Repeated(" || 'a'", n) + where; },
       std::nullopt},
      {"comparisons (IN list)",
       [&](int32_t n) { return "SELECT ID FROM t WHERE ID IN (1" + Repeated(", 1", n) + ")"; },
       std::nullopt},
      {"AND", [&](int32_t n) { return "SELECT ID" + where + Repeated(" AND ID = 1", n); },
       std::nullopt},
      {"OR", [&](int32_t n) { return "SELECT ID" + where + Repeated(" OR ID = 1", n); },
       std::nullopt},
      {"comma items",
       [&](int32_t n) { return "SELECT t.ID FROM t" + items(n, ",") + " WHERE t.ID = 1"; },
       ChainKind::kJoins},
      {"joins",
       [&](int32_t n) {
         return "SELECT t.ID FROM t" + items(n, " CROSS JOIN") + " WHERE t.ID = 1";
       },
       ChainKind::kJoins},
      {"set operations", [&](int32_t n) { return Chain("SELECT ID" + where, n, "UNION ALL"); },
       ChainKind::kSetOperations},
      {"set operations over 50 subqueries",
       [&](int32_t n) { return Chain(NestedSubqueries(50), n, "UNION ALL"); },
       ChainKind::kSetOperations},
      {"set operations under 50 subqueries",
       [&](int32_t n) {
         return Chain("SELECT ID" + where, n - 1, "UNION ALL") + " UNION ALL " +
                NestedSubqueries(50);
       },
       ChainKind::kSetOperations},
  };
  for (const auto& chain : kChains) {
    const int32_t a = 100, b = 200;
    int64_t parse = 0, charged = 0;
    const int64_t all_a = deepest_used(chain.sql(a), parse, charged);
    const int64_t all_b = deepest_used(chain.sql(b), parse, charged);
    const std::string bytes =
        chain.kind ? std::to_string(ChainOperationBytes(*chain.kind)) + " B" : std::string("-");
    std::printf("a chain of %-34s all %8.1f B/operation, charged %s; at %d: all %lld, charged "
                "%lld\n",
                chain.what, static_cast<double>(all_b - all_a) / (b - a), bytes.c_str(), b,
                static_cast<long long>(all_b), static_cast<long long>(charged));
  }
}

// Scalar subqueries nested in select lists give their row at 30 levels: each level's type
// and size are learned once (asked again at every level, they cost time doubling with the
// depth; bench_query times the statement beside SQLite).
TEST_F(SelectTest, ScalarSubqueriesNestedInSelectListsGiveTheirRow) {
  tables.Create("one", {{"ID", sqlInteger}});
  tables.Insert("one", {"7"});
  EXPECT_EQ(Run(Nested("SELECT (", "SELECT ID FROM one", ") AS v FROM one", 30)), (Rows{{"7"}}));
  EXPECT_EQ(Run(Nested("SELECT 1 + (", "SELECT ID * 2 FROM one", ") AS v FROM one", 30)),
            (Rows{{"44"}}));
}

// A chain's first member sits below every operation of the chain, though it is read before
// them: its subqueries and the chain's operations share the one stack, and a chain whose
// operations would not fit over them is refused. A chain is held to the same depth wherever
// its deepest member stands, the last one too (read after every operation is known).
TEST_F(SelectTest, AChainOverDeepSubqueriesIsBoundedByBoth) {
  const std::string member = "SELECT ID FROM t WHERE ID = 1";
  const auto first_deep = [&](int32_t operations, int32_t n) {
    return Chain(NestedSubqueries(n), operations, "UNION ALL");
  };
  const auto last_deep = [&](int32_t operations, int32_t n) {
    return Chain(member, operations - 1, "UNION ALL") + " UNION ALL " + NestedSubqueries(n);
  };
  // The deepest subqueries a chain of the given operations runs over (searched on the text
  // followed by a statement that cannot be parsed, so that nothing runs), its rows checked;
  // one more is refused with nothing opened.
  const auto deepest = [&](const std::function<std::string(int32_t)>& sql, int32_t operations) {
    int32_t low = 0, high = 1 << 12;
    while (high - low > 1) {
      const int32_t middle = low + (high - low) / 2;
      (ErrorOf(sql(middle) + "; SELECT FROM") == 30160 ? low : high) = middle;
    }
    EXPECT_EQ(Run(sql(low)).size(), static_cast<size_t>(operations + 1));
    context.opener.opened = 0;
    std::string message;
    EXPECT_EQ(ErrorOf(sql(low + 1), &message), 30135) << message;
    EXPECT_EQ(context.opener.opened, 0);
    return low;
  };
  std::map<int32_t, int32_t> by_operations;
  for (const int32_t operations : {100, 2000}) {
    SCOPED_TRACE(operations);
    const int32_t first = deepest([&](int32_t n) { return first_deep(operations, n); }, operations);
    const int32_t last = deepest([&](int32_t n) { return last_deep(operations, n); }, operations);
    EXPECT_GT(first, 0);
    EXPECT_EQ(last, first);
    by_operations[operations] = first;
  }
  EXPECT_LT(by_operations[2000], by_operations[100]);
}

// A script runs its statements in order; the last one's rows come back.
TEST_F(SelectTest, ScriptOfStatements) {
  EXPECT_EQ(Run("SELECT ID FROM t WHERE ID = 1; SELECT ID FROM u WHERE ID = 3"), (Rows{{"3"}}));
  // The whole script is parsed before anything runs.
  context.opener.opened = 0;
  EXPECT_EQ(ErrorOf("SELECT ID FROM t; SELECT ID FROM"), 30161);
  EXPECT_EQ(context.opener.opened, 0);
}

// The read locks are taken all or nothing: a refused lock gives back what this attempt took
// before the retry, so no count is left behind and no leaf is locked twice.
TEST_F(SelectTest, TableLocksAllOrNothing) {
  TVelSQLCursorCommand::LockRetryMilliseconds = 1;
  context.opener.lock_requests = 0;
  context.opener.refuse_requests = {2, 4};
  EXPECT_EQ(Run("SELECT t.ID FROM t, u, e WHERE t.ID = u.ID AND u.ID = e.ID"), Rows{});
  EXPECT_EQ(context.opener.locks_held, 0);
  // Attempts one and two took the first lock and gave it back; the third took all three.
  EXPECT_EQ(context.opener.locks_taken, 1 + 1 + 3);
  EXPECT_EQ(context.opener.lock_requests, 7);
  context.opener.refuse_requests.clear();
  const int attempts = TVelSQLCursorCommand::LockAttempts;
  TVelSQLCursorCommand::LockAttempts = 2;
  context.opener.refuse_locks = 100;
  EXPECT_EQ(ErrorOf("SELECT ID FROM t"), 20225);
  EXPECT_EQ(context.opener.locks_held, 0);
  TVelSQLCursorCommand::LockAttempts = attempts;
  context.opener.refuse_locks = 0;
  // A run that fails after the locks were taken gives them back.
  EXPECT_EQ(ErrorOf("SELECT ID FROM t WHERE ID = (SELECT ID FROM u)"), 20247);
  EXPECT_EQ(context.opener.locks_held, 0);
  TVelSQLCursorCommand::LockRetryMilliseconds = 100;
}

TEST_F(SelectTest, Subqueries) {
  EXPECT_EQ(ErrorOf("SELECT ID FROM t WHERE ID = (SELECT ID FROM u WHERE ID > 5)"), 20249);
  EXPECT_EQ(ErrorOf("SELECT ID FROM t WHERE ID = (SELECT ID FROM u)"), 20247);
  std::string message;
  EXPECT_EQ(ErrorOf("SELECT ID FROM t WHERE ID IN (SELECT ID, K FROM u)", &message), 20246);
  EXPECT_NE(message.find("FieldCount=2"), std::string::npos);
  EXPECT_EQ(Run("SELECT ID FROM t WHERE EXISTS (SELECT ID, K FROM u) AND ID = 1"), (Rows{{"1"}}));
  // Over an empty subquery ALL and ANY are both false.
  EXPECT_EQ(Run("SELECT ID FROM t WHERE ID > ALL (SELECT ID FROM e)"), Rows{});
  EXPECT_EQ(Run("SELECT ID FROM t WHERE ID > ANY (SELECT ID FROM e)"), Rows{});
  EXPECT_EQ(Run("SELECT ID FROM t WHERE ID = ANY (SELECT ID FROM u) ORDER BY ID"),
            (Rows{{"1"}, {"2"}, {"3"}}));
  EXPECT_EQ(Run("SELECT ID FROM t WHERE ID <> ALL (SELECT ID FROM u)"), (Rows{{"4"}}));
}

// An uncorrelated subquery runs once for the whole statement; a correlated one is parsed
// once and run for every row it is evaluated on.
TEST_F(SelectTest, SubqueryRunsOnceUnlessCorrelated) {
  context.opener.opened = 0;
  EXPECT_EQ(Run("SELECT ID FROM t WHERE K IN (SELECT K FROM u) ORDER BY ID"),
            (Rows{{"1"}, {"3"}}));
  EXPECT_EQ(context.opener.opened, 2);  // t, then u once
  context.opener.opened = 0;
  EXPECT_EQ(Run("SELECT ID FROM t WHERE EXISTS (SELECT ID FROM u WHERE u.K = t.K) ORDER BY ID"),
            (Rows{{"1"}, {"3"}}));
  EXPECT_EQ(context.opener.opened, 1 + 4);  // u once per row of t
  // A correlated derived table listed before a simple one still makes the subquery
  // correlated: its answer follows the outer row.
  EXPECT_EQ(Run("SELECT ID FROM t WHERE EXISTS (SELECT y.ID FROM (SELECT ID FROM u WHERE "
                "u.K = t.K) y, (SELECT ID FROM u) x WHERE x.ID = y.ID) ORDER BY ID"),
            (Rows{{"1"}, {"3"}}));
}

// The outer join's ON residue decides which pairs match; unmatched rows are null-extended.
TEST_F(SelectTest, OuterJoinResidue) {
  EXPECT_EQ(Run("SELECT t.ID, u.ID FROM t LEFT JOIN u ON t.K = u.K AND u.ID > 1 ORDER BY t.ID"),
            (Rows{{"1", "2"}, {"2", "NULL"}, {"3", "2"}, {"4", "NULL"}}));
}

// Keys of two kinds still meet where they compare equal: a text '3' is the number 3, so the
// pairs of a text column and a number column cannot be found through one hash of both.
TEST_F(SelectTest, JoinOfTextAndNumberKeys) {
  tables.Create("codes", {{"C", sqlChar, 4}, {"NAME", sqlChar, 10}});
  tables.Insert("codes", {"3", "three"});
  tables.Insert("codes", {"1", "one"});
  tables.Insert("codes", {std::nullopt, "none"});
  tables.Insert("codes", {"3", "drei"});
  EXPECT_EQ(Run("SELECT codes.NAME, u.ID FROM codes JOIN u ON codes.C = u.ID"),
            (Rows{{"one", "1"}, {"three", "3"}, {"drei", "3"}}));
  EXPECT_EQ(Run("SELECT codes.NAME, u.ID FROM codes LEFT JOIN u ON codes.C = u.ID"),
            (Rows{{"one", "1"}, {"three", "3"}, {"drei", "3"}, {"none", "NULL"}}));
}

// Wide text keys of groups, DISTINCT, a set operation and a hash join. The values sit in
// memory-manager blocks at odd addresses, where a char16_t must not be read in place (the
// sanitizer stops the test on such a read). Texts meet only when every character is the
// same: the comparison keeps case and trailing spaces, and so must the hash.
TEST_F(SelectTest, WideTextKeysGroupAndJoin) {
  tables.Create("w", {{"ID", sqlInteger}, {"S", sqlWideString, 10}});
  for (const auto& [id, text] : std::vector<std::pair<const char*, Cell>>{
           {"1", "ab"}, {"2", "Ab"}, {"3", "ab"}, {"4", std::nullopt}, {"5", "ab "}, {"6", "x"}}) {
    tables.Insert("w", {id, text});
  }
  tables.Create("v", {{"S", sqlWideString, 10}, {"N", sqlInteger}});
  tables.Insert("v", {"ab", "1"});
  tables.Insert("v", {"x", "2"});
  tables.Insert("v", {"AB", "3"});
  EXPECT_EQ(Run("SELECT S, COUNT(*) FROM w GROUP BY S"),
            (Rows{{"NULL", "1"}, {"ab", "2"}, {"ab ", "1"}, {"Ab", "1"}, {"x", "1"}}));
  EXPECT_EQ(Run("SELECT DISTINCT S FROM w WHERE ID < 4"), (Rows{{"ab"}, {"Ab"}}));
  EXPECT_EQ(Run("SELECT S FROM w INTERSECT SELECT S FROM v"), (Rows{{"ab"}, {"x"}}));
  EXPECT_EQ(Run("SELECT w.ID, v.N FROM w INNER JOIN v ON w.S = v.S ORDER BY w.ID"),
            (Rows{{"1", "1"}, {"3", "1"}, {"6", "2"}}));
  EXPECT_EQ(Run("SELECT v.N, COUNT(w.ID) FROM v LEFT JOIN w ON v.S = w.S GROUP BY v.N"),
            (Rows{{"1", "2"}, {"2", "1"}, {"3", "0"}}));
}

// A join whose left input has few keys reads only the matching records of a large right
// table; the rows are the same as a full read gives.
TEST_F(SelectTest, JoinReadsOnlyMatchingKeys) {
  tables.Create("big", {{"ID", sqlInteger}, {"K", sqlInteger}, {"S", sqlChar, 10}});
  for (int i = 0; i < 300; ++i) {
    tables.Insert("big", {std::to_string(i), std::to_string(i % 50), "s" + std::to_string(i % 7)});
  }
  EXPECT_EQ(Run("SELECT t.ID, big.ID FROM t INNER JOIN big ON t.K = big.K WHERE big.ID < 120 "
                "ORDER BY t.ID, big.ID"),
            (Rows{{"1", "10"}, {"1", "60"}, {"1", "110"}, {"2", "20"}, {"2", "70"},
                  {"3", "10"}, {"3", "60"}, {"3", "110"}}));
  EXPECT_EQ(Run("SELECT t.ID, big.ID FROM t LEFT JOIN big ON t.K = big.K AND big.S = 's3' "
                "ORDER BY t.ID, big.ID"),
            (Rows{{"1", "10"}, {"2", "220"}, {"3", "10"}, {"4", "NULL"}}));
  EXPECT_EQ(Run("SELECT big.S, t.ID FROM t JOIN big ON big.S = t.S ORDER BY t.ID"), Rows{});
  EXPECT_EQ(context.opener.keyed_reads, 3);
}

// [1,1] against [1]: INTERSECT ALL keeps one, EXCEPT ALL keeps one.
// ORDER BY (and GROUP BY's groups) over texts sort by the engine's Thai collation (leading
// vowels after their consonant, a < A < b, Thai after Latin), stably, nulls first; text keys
// are compared through collation keys made once per row, which must give the collation's
// order exactly, also beside a number key, descending, under DISTINCT and TOP's pruning.
TEST_F(SelectTest, OrderByTextsFollowsTheCollation) {
  // CP874: ก ข (consonants), เ แ (leading vowels), ะ (a vowel after), ่ (a tone mark).
  const std::vector<std::string> pieces = {"a", "A", "b", "1", " ", "\xA1", "\xA2",
                                           "\xE0", "\xE1", "\xD0", "\xE8"};
  std::mt19937 random(7);
  struct Row {
    int id;
    int k;
    std::optional<std::string> s;
  };
  std::vector<Row> rows;
  tables.Create("th", {{"ID", sqlInteger}, {"K", sqlInteger}, {"S", sqlChar, 8}});
  tables.InsertMany("th", 1500, [&](int64_t i) {
    Row row{static_cast<int>(i) + 1, static_cast<int>(random() % 3), std::nullopt};
    if (random() % 9 != 0) {
      std::string text;
      for (unsigned n = 1 + random() % 4; n > 0; --n) text += pieces[random() % pieces.size()];
      row.s = text;
    }
    rows.push_back(row);
    return std::vector<Cell>{std::to_string(row.id), std::to_string(row.k), row.s};
  });
  const auto text_before = [](const std::optional<std::string>& a,
                              const std::optional<std::string>& b) {
    if (!a || !b) return !a && b;
    return platform::text::ThaiCompare(*a, *b, false) < 0;
  };
  const auto expect = [&](const std::vector<Row>& sorted, size_t count) {
    Rows out;
    for (size_t i = 0; i < std::min(count, sorted.size()); ++i) {
      out.push_back({std::to_string(sorted[i].id), sorted[i].s.value_or("NULL")});
    }
    return out;
  };
  std::vector<Row> by_text = rows;
  std::stable_sort(by_text.begin(), by_text.end(),
                   [&](const Row& a, const Row& b) { return text_before(a.s, b.s); });
  EXPECT_EQ(Run("SELECT ID, S FROM th ORDER BY S"), expect(by_text, rows.size()));
  EXPECT_EQ(Run("SELECT TOP 5 ID, S FROM th ORDER BY S"), expect(by_text, 5));

  std::vector<Row> by_k_then_text_desc = rows;
  std::stable_sort(by_k_then_text_desc.begin(), by_k_then_text_desc.end(),
                   [&](const Row& a, const Row& b) {
                     if (a.k != b.k) return a.k < b.k;
                     return text_before(b.s, a.s);
                   });
  EXPECT_EQ(Run("SELECT ID, S FROM th ORDER BY K, S DESC"),
            expect(by_k_then_text_desc, rows.size()));

  Rows distinct;
  for (const Row& row : by_text) {
    const std::string text = row.s.value_or("NULL");
    if (distinct.empty() || distinct.back()[0] != text) distinct.push_back({text});
  }
  EXPECT_EQ(Run("SELECT DISTINCT S FROM th ORDER BY S"), distinct);

  // Groups come out in ascending order of their values without an ORDER BY.
  Rows groups;
  for (const Row& row : by_text) {
    const std::string text = row.s.value_or("NULL");
    if (groups.empty() || groups.back()[0] != text) groups.push_back({text, "0"});
    groups.back()[1] = std::to_string(std::stoi(groups.back()[1]) + 1);
  }
  EXPECT_EQ(Run("SELECT S, COUNT(*) FROM th GROUP BY S"), groups);
}

TEST_F(SelectTest, SetOperationsAll) {
  EXPECT_EQ(Run("SELECT K FROM u WHERE K = 10 INTERSECT ALL SELECT K FROM t WHERE ID = 1"),
            (Rows{{"10"}}));
  EXPECT_EQ(Run("SELECT K FROM u WHERE K = 10 EXCEPT ALL SELECT K FROM t WHERE ID = 1"),
            (Rows{{"10"}}));
  EXPECT_EQ(Run("SELECT K FROM u WHERE K = 10 EXCEPT SELECT K FROM t WHERE ID = 1"), Rows{});
  EXPECT_EQ(Run("SELECT K FROM e INTERSECT SELECT K FROM u"), Rows{});
  EXPECT_EQ(Run("(SELECT K FROM u UNION ALL SELECT K FROM e) ORDER BY K DESC"),
            (Rows{{"30"}, {"10"}, {"10"}}));
}

// The shapes of SQL the program itself runs.
TEST_F(SelectTest, ProgramQueryShapes) {
  tables.Create("doc", {{"INV_NO", sqlChar, 11}, {"INV_DATE", sqlChar, 10}, {"CUST", sqlChar, 20},
                        {"AMT", sqlFloat}});
  tables.Insert("doc", {"AB01100001", "05/01/2567", "c1", "10.5"});
  tables.Insert("doc", {"AB01100002", "28/12/2566", "c2", "20"});
  tables.Insert("doc", {"AB01100003", "15/01/2567", "c1", "5"});
  tables.Create("cust", {{"CUST", sqlChar, 20}, {"NAME", sqlChar, 30}});
  tables.Insert("cust", {"c1", "one"});
  // Dates rebuilt as yyyymmdd with SUBSTRING and text +, compared with BETWEEN on text.
  EXPECT_EQ(Run("SELECT INV_NO FROM doc WHERE substring(INV_DATE from 7 for 4) + "
                "substring(INV_DATE from 4 for 2) + substring(INV_DATE from 1 for 2) "
                "BETWEEN '25670101' AND '25670110'"),
            (Rows{{"AB01100001"}}));
  EXPECT_EQ(Run("SELECT distinct(CUST) FROM doc ORDER BY CUST"), (Rows{{"c1"}, {"c2"}}));
  EXPECT_EQ(Run("SELECT doc.INV_NO, cust.NAME FROM doc LEFT OUTER JOIN cust ON "
                "doc.CUST = cust.CUST ORDER BY doc.INV_NO"),
            (Rows{{"AB01100001", "one"}, {"AB01100002", "NULL"}, {"AB01100003", "one"}}));
  EXPECT_EQ(Run("SELECT INV_NO FROM doc WHERE CUST = \"c2\""), (Rows{{"AB01100002"}}));
  EXPECT_EQ(Run("SELECT INV_NO FROM doc ORDER BY CUST DESC, INV_NO DESC"),
            (Rows{{"AB01100002"}, {"AB01100003"}, {"AB01100001"}}));
  // A second ORDER BY sorts the sorted rows again; ties keep the first order.
  EXPECT_EQ(Run("SELECT INV_NO, CUST FROM doc ORDER BY INV_NO DESC ORDER BY CUST"),
            (Rows{{"AB01100003", "c1"}, {"AB01100001", "c1"}, {"AB01100002", "c2"}}));

  TVelSQLProcessor processor(context, nullptr);
  TVelSQLParam& p = processor.Params().AddParam();
  p.name = "pcust";
  p.SetAsString("c1");
  TVelSQLParam& like = processor.Params().AddParam();
  like.name = "p";
  like.SetAsString("AB011%");
  processor.SetSQL("SELECT INV_NO FROM doc WHERE (CUST = :pcust OR :PCUST = 'all') AND "
                   "INV_NO like :p ORDER BY INV_NO");
  TVelSQLResultSet* result = processor.Execute();
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(ReadAll(*result), (Rows{{"AB01100001"}, {"AB01100003"}}));
}

// Equalities implied through a shared column change how the tables meet, never which rows
// come out nor their order: each query gives the same rows in the same order with the
// implied equalities and without them. Values repeat and include nulls; a text column
// beside a number column implies nothing ('03' = 3 and 3 = '3', but '03' <> '3').
TEST_F(SelectTest, ImpliedEqualitiesKeepRowsAndOrder) {
  const std::vector<std::pair<const char*, std::vector<Cell>>> columns = {
      {"a", {"3", "1", "3", std::nullopt, "2", "3"}},
      {"b", {"3", "3", std::nullopt, "1", "2"}},
      {"c", {"1", "3", "3", "2", std::nullopt}},
      {"d", {"3", "2", "3", std::nullopt, "1"}}};
  for (const auto& [name, values] : columns) {
    tables.Create(name, {{"n", sqlInteger}, {"pos", sqlInteger}});
    for (size_t i = 0; i < values.size(); ++i) {
      tables.Insert(name, {values[i], std::to_string(i)});
    }
  }
  tables.Create("p", {{"s", sqlChar, 4}});
  tables.Insert("p", {"03"});
  tables.Create("r", {{"t", sqlChar, 4}});
  tables.Insert("r", {"3"});
  const struct {
    const char* sql;
    size_t rows;
  } cases[] = {
      {"SELECT a.pos, b.pos, c.pos, d.pos FROM a, b, c, d WHERE a.n = d.n AND b.n = d.n AND "
       "c.n = d.n AND d.n = 3",
       3 * 2 * 2 * 2},
      {"SELECT a.pos, b.pos, c.pos FROM a, b, c WHERE a.n = c.n AND b.n = c.n", 3 * 2 * 2 + 1 + 1},
      {"SELECT a.pos, b.pos FROM a, b, d WHERE b.n = d.n AND a.n = d.n AND d.pos < 3", 3 * 2 * 2 + 1},
      {"SELECT a.pos, d.pos FROM a, d WHERE a.n = 3 AND d.n = a.n", 3 * 2},
      {"SELECT a.pos, b.pos FROM a LEFT OUTER JOIN b ON a.n = b.n, d WHERE d.n = b.n AND "
       "d.n = a.n",
       3 * 2 * 2 + 1 + 1},
      {"SELECT p.s, r.t FROM p, a, r WHERE p.s = a.n AND r.t = a.n", 0},
  };
  for (const auto& c : cases) {
    TVelSQLSelect::UseImpliedEqualities = false;
    const Rows plain = Run(c.sql);
    TVelSQLSelect::UseImpliedEqualities = true;
    const Rows implied = Run(c.sql);
    EXPECT_EQ(implied, plain) << c.sql;
    if (std::string(c.sql).find("p.s") == std::string::npos) {
      EXPECT_EQ(implied.size(), c.rows) << c.sql;
    }
  }
}

// Four tables of 128 rows meet through their equalities instead of a product of 128^3 rows.
TEST_F(SelectTest, CountOverEqualitiesOfFourTables) {
  for (const char* name : {"w1", "w2", "w3", "w4"}) {
    tables.Create(name, {{"v", sqlInteger}});
    for (int i = 0; i < 128; ++i) tables.Insert(name, {std::to_string(i % 16)});
  }
  EXPECT_EQ(Run("SELECT count(*) FROM w1, w2, w3, w4 WHERE w1.v = w4.v AND w2.v = w4.v AND "
                "w3.v = w4.v AND w4.v = 3"),
            (Rows{{"4096"}}));
  EXPECT_EQ(Run("SELECT count(*) FROM w1, w2, w3 WHERE w1.v = w3.v AND w2.v = w3.v"),
            (Rows{{std::to_string(16 * 8 * 8 * 8)}}));
}

}  // namespace
}  // namespace vel::sql_testing
