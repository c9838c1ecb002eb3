// Filtered table scans whose condition is tested on the record bytes: the rows (and their
// order) must be those SQLite gives and those the expression itself gives, for every type,
// operator, null and Thai text the table holds. SQLite compares the text columns through
// the engine's Thai collation (registered as THAI / THAI_CI), so that the two differ only
// where the dialect does; those rules are named beside the query.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "engine/core/base/vel_exception.h"
#include "engine/sql/algebra/compiled_condition.h"
#include "platform/text/cp874.h"
#include "platform/text/thai_collation.h"
#include "tests/engine/sql/statement/sql_test_support.h"
#include "tests/engine/sql/statement/sqlite_rows.h"

namespace vel::sql_testing {
namespace {

int ThaiCollation(void* ignore_case, int n1, const void* a, int n2, const void* b) {
  return platform::text::ThaiCompare(std::string_view(static_cast<const char*>(a), n1),
                                     std::string_view(static_cast<const char*>(b), n2),
                                     ignore_case != nullptr);
}

std::string Cp874(const std::string& utf8) { return platform::text::Utf8ToCp874OrThrow(utf8); }

struct ScanCase {
  std::string ours;    // the WHERE condition
  std::string sqlite;  // SQLite's condition for the same question; empty: the same text
  bool compiles;       // tested on the record bytes, at least its first operand
  bool engine_only;    // a rule of the engine SQLite does not share: the expression alone
};

// Rules of the dialect the SQLite texts account for:
// - A comparison with a null side is false, and <> true (strict nulls): NOT (x = 3) and
//   x <> 3 hold for a null x.
// - BETWEEN ignores case; a text compared with a number is compared as text.
std::vector<ScanCase> Cases() {
  const std::string ka = Cp874("ก"), kaa = Cp874("กา"), kho = Cp874("ข"), ke = Cp874("เก");
  return {
      // Integers, both operand orders, mixed with other number types.
      {"I = 3", "", true, false},
      {"I <> 3", "(I <> 3 OR I IS NULL)", true, false},
      {"I < 2", "", true, false},
      {"I <= 2", "", true, false},
      {"I > 2", "", true, false},
      {"I >= 2", "", true, false},
      {"3 < I", "", true, false},
      {"-1 >= SI", "", true, false},
      {"I > 2.5", "", true, false},
      {"I = 2.0", "", true, false},
      {"SI >= -1 AND SI < 3", "", true, false},
      {"L > 4000000000", "", true, false},
      {"L <= -2", "", true, false},
      {"I = NULL", "", true, false},
      {"I <> NULL", "", true, true},
      {"I = '3'", "", true, true},
      {"I < '10'", "", true, true},
      // Floats and money.
      {"F > 2", "", true, false},
      {"F <= 2.25", "", true, false},
      {"F = 3", "", true, false},
      {"2.25 = F", "", true, false},
      {"M >= 1.5", "", true, false},
      {"M < 0.25", "", true, false},
      // BETWEEN, IS NULL, NOT, AND, OR with unknowns.
      {"I BETWEEN 1 AND 3", "", true, false},
      {"I NOT BETWEEN 1 AND 3", "", true, false},
      {"NOT (I BETWEEN 1 AND 3)", "", true, false},
      {"F BETWEEN 0 AND 3", "", true, false},
      {"I BETWEEN NULL AND 3 OR I = 4", "I = 4", true, false},
      {"I IS NULL", "", true, false},
      {"I IS NOT NULL", "", true, false},
      {"NOT (I = 3)", "(NOT (I = 3) OR I IS NULL)", true, false},
      {"I = 1 OR I = 4", "", true, false},
      {"I = 1 OR F > 2", "", true, false},
      {"(I < 0 OR I > 3) AND C IS NOT NULL", "", true, false},
      {"NOT (I > 1 AND F < 3)", "", true, true},
      {"NOT (C LIKE 'a%' OR I > 2)", "", true, true},
      // Thai and Latin text through the collation; case kept, except by BETWEEN.
      {"C = '" + kaa + "'", "", true, false},
      {"C <> 'a'", "(C <> 'a' OR C IS NULL)", true, false},
      {"C < '" + kho + "'", "", true, false},
      {"C >= '" + ke + "'", "", true, false},
      {"C > 'a'", "", true, false},
      {"C <= 'B'", "", true, false},
      {"'b' < C", "", true, false},
      {"C BETWEEN 'a' AND '" + kho + "'", "C COLLATE THAI_CI BETWEEN 'a' AND '" + kho + "'",
       true, false},
      {"C NOT BETWEEN 'A' AND 'b'", "C COLLATE THAI_CI NOT BETWEEN 'A' AND 'b'", true, false},
      {"C LIKE '" + ka + "%'", "", true, false},
      {"C LIKE 'a%'", "", true, false},
      {"C NOT LIKE 'a%'", "", true, false},
      {"C LIKE '%b'", "", true, false},
      {"C LIKE 'a_'", "", true, false},
      {"C = '" + kaa + "' OR C IS NULL", "", true, false},
      {"V = 'ab'", "", true, false},
      {"V > 'b'", "", true, false},
      {"V <= '" + kaa + "'", "", true, false},
      {"C > 5", "", true, true},
      // Only the operands before the first one that does not compile are tested on the
      // bytes; nothing is when that is the first.
      {"I > 0 AND UPPER(C) = 'A'", "", true, false},
      {"I > 0 AND C = V AND F > 1", "", true, false},
      {"UPPER(C) = 'A' AND I > 0", "", false, false},
      {"C = V", "", false, false},
      {"I + 1 > 3", "", false, false},
  };
}

class ScanConditionDiffTest : public SqlFixture, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    ASSERT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK);
    sqlite3_create_collation(db_, "THAI", SQLITE_UTF8, nullptr, ThaiCollation);
    static int ignore_case = 1;
    sqlite3_create_collation(db_, "THAI_CI", SQLITE_UTF8, &ignore_case, ThaiCollation);
    Exec("PRAGMA case_sensitive_like = ON");
    Exec("CREATE TABLE t (id INTEGER, i INTEGER, si INTEGER, l INTEGER, f REAL, m REAL, "
         "c TEXT COLLATE THAI, v TEXT COLLATE THAI)");
    tables.Create("t", {{"ID", sqlInteger},
                        {"I", sqlInteger},
                        {"SI", sqlSmallInt},
                        {"L", sqlLargeInt},
                        {"F", sqlFloat},
                        {"M", sqlCurrency},
                        {"C", sqlChar, 6},
                        {"V", sqlString, 6}});
    const std::vector<std::string> texts = {
        Cp874("กา"), Cp874("เก"), Cp874("แก"), Cp874("ขา"), Cp874("ก"), Cp874("ไก่"),
        "A",         "a",         "b",         "ab",        "B",         Cp874("ก1")};
    const char* floats[] = {"-1.5", "0", "2.25", "3", "4.5"};
    const char* money[] = {"0.1", "0.25", "1.5", "-3.75"};
    const char* larges[] = {"5000000000", "-2", "4000000000", "7"};
    std::mt19937 random(static_cast<unsigned>(GetParam()));
    const auto maybe = [&](const std::string& value) {
      return random() % 5 == 0 ? Cell() : Cell(value);
    };
    for (int id = 1; id <= 60; ++id) {
      const std::vector<Cell> row = {
          std::to_string(id),
          maybe(std::to_string(static_cast<int>(random() % 9) - 3)),
          maybe(std::to_string(static_cast<int>(random() % 6) - 2)),
          maybe(larges[random() % 4]),
          maybe(floats[random() % 5]),
          maybe(money[random() % 4]),
          maybe(texts[random() % texts.size()]),
          maybe(texts[random() % texts.size()])};
      tables.Insert("t", row);
      std::string values;
      for (size_t c = 0; c < row.size(); ++c) {
        if (c > 0) values += ", ";
        if (!row[c]) {
          values += "NULL";
        } else if (c >= 6) {
          values += "'" + *row[c] + "'";
        } else {
          values += *row[c];
        }
      }
      Exec("INSERT INTO t VALUES (" + values + ")");
    }
  }
  void TearDown() override { sqlite3_close(db_); }

  void Exec(const std::string& sql) {
    char* error = nullptr;
    ASSERT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
        << (error ? error : "") << " in " << sql;
  }

  sqlite3* db_ = nullptr;
};

TEST_P(ScanConditionDiffTest, RowsMatchSqliteAndTheExpression) {
  for (const ScanCase& c : Cases()) {
    SCOPED_TRACE(platform::text::Cp874ToUtf8(c.ours));
    const int64_t compiled_before = TVelCompiledCondition::CompiledCount();
    Rows ours;
    Rows expression;
    try {
      ours = Run("SELECT ID FROM t WHERE " + c.ours);
      // The operand in front compiles to nothing: the expression tests every record.
      expression = Run("SELECT ID FROM t WHERE ID + 0 = ID AND (" + c.ours + ")");
    } catch (const EVelException& e) {
      ADD_FAILURE() << e.Message();
      continue;
    }
    EXPECT_EQ(TVelCompiledCondition::CompiledCount() > compiled_before, c.compiles);
    EXPECT_EQ(ours, expression);
    if (c.engine_only) continue;
    const std::string& theirs = c.sqlite.empty() ? c.ours : c.sqlite;
    EXPECT_EQ(ours, sqlite_testing::SqliteRows(db_, "SELECT id FROM t WHERE " + theirs +
                                                        " ORDER BY id"));
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, ScanConditionDiffTest, ::testing::Values(1, 2, 3));

// A prepared scan takes each run's parameter values: the bytes are compared with the value
// of the run, not with the first run's.
class CompiledScanTest : public SqlFixture {};

TEST_F(CompiledScanTest, FollowsParameterValues) {
  tables.Create("t", {{"ID", sqlInteger}, {"I", sqlInteger}, {"C", sqlChar, 4}});
  for (int id = 1; id <= 8; ++id) {
    const Cell text = id % 3 == 0 ? Cell() : Cell(std::string(1, static_cast<char>('a' + id % 3)));
    tables.Insert("t", {std::to_string(id), std::to_string(id % 4), text});
  }
  TVelSQLProcessor processor(context, nullptr);
  TVelSQLParam& number = processor.Params().AddParam();
  number.name = "n";
  TVelSQLParam& text = processor.Params().AddParam();
  text.name = "c";
  processor.SetSQL("SELECT ID FROM t WHERE I >= :n AND C = :c");
  const struct {
    int n;
    const char* c;
  } runs[] = {{1, "b"}, {3, "b"}, {0, "c"}, {2, "c"}};
  for (const auto& run : runs) {
    number.SetAsInteger(run.n);
    text.SetAsString(run.c);
    TVelSQLResultSet* result = processor.Execute();
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(ReadAll(*result), Run("SELECT ID FROM t WHERE I >= " + std::to_string(run.n) +
                                    " AND C = '" + run.c + "'"))
        << run.n << " " << run.c;
  }
}

}  // namespace
}  // namespace vel::sql_testing
