// Differential test of searches through indexes: two and three conditions on one indexed
// column, in every combination of =, <, <=, >, >=, BETWEEN, IN, LIKE 'x%' and IS NULL,
// asked here and of SQLite over the same rows. The tables have one to three indexes
// (single and multi-column, ascending and descending; integer, float and text columns) and
// hold nulls, equal keys, Thai texts, deleted and changed rows; the questions are asked
// inside transactions that then commit or roll back, and after each of them. After every
// transaction each index is walked against the table's records.
//
// Rules of the dialect the generator respects: '' is null here, so texts are never empty;
// BETWEEN and IN compare texts ignoring case here, so the texts have no upper case; no
// comparison is made with NULL; numbers print differently (compared as numbers).
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "tests/engine/sql/statement/change_test_support.h"
#include "tests/engine/sql/statement/index_walk_check.h"
#include "tests/engine/sql/statement/sqlite_rows.h"

namespace vel::change_testing {
namespace {

enum Op { kEq, kLt, kLe, kGt, kGe, kBetween, kIn, kLike, kIsNull, kOpCount };

enum Column { kI, kF, kS, kColumnCount };
const char* const kColumnNames[] = {"i", "f", "s"};

// The operators a column takes: LIKE only on text.
std::vector<Op> OpsOf(Column column) {
  std::vector<Op> ops;
  for (int op = 0; op < kOpCount; ++op) {
    if (op != kLike || column == kS) ops.push_back(static_cast<Op>(op));
  }
  return ops;
}

// Every multiset of two and of three operators of the column.
std::vector<std::vector<Op>> Combinations(Column column) {
  const std::vector<Op> ops = OpsOf(column);
  std::vector<std::vector<Op>> all;
  for (size_t a = 0; a < ops.size(); ++a) {
    for (size_t b = a; b < ops.size(); ++b) {
      all.push_back({ops[a], ops[b]});
      for (size_t c = b; c < ops.size(); ++c) all.push_back({ops[a], ops[b], ops[c]});
    }
  }
  return all;
}

// One table's indexes; every layout indexes at least one column first.
struct Layout {
  const char* name;
  std::vector<const char*> indexes;  // "name ON t (columns)"
};

const Layout kLayouts[] = {
    {"IntegerAscending", {"t_i ON t (i)"}},
    {"ThreeMixed", {"t_id ON t (i DESC)", "t_s ON t (s)", "t_fi ON t (f, i)"}},
    {"TextDescendingPair", {"t_sd ON t (s DESC, i)", "t_fd ON t (f DESC)"}},
    {"WideAndSingle", {"t_is ON t (i, s)", "t_f ON t (f)", "t_s ON t (s DESC)"}},
};

void PrintTo(const Layout& layout, std::ostream* out) { *out << layout.name; }

// The columns some index of the layout begins with: the ones the search can walk.
std::vector<Column> LeadingColumns(const Layout& layout) {
  std::vector<Column> columns;
  for (const char* index : layout.indexes) {
    const std::string text = index;
    const char first = text[text.find('(') + 1];
    const Column column = first == 'i' ? kI : first == 'f' ? kF : kS;
    if (std::find(columns.begin(), columns.end(), column) == columns.end()) {
      columns.push_back(column);
    }
  }
  return columns;
}

class ConditionGenerator {
 public:
  explicit ConditionGenerator(uint32_t seed) : rng_(seed) {}

  int Between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng_); }
  bool OneIn(int n) { return Between(1, n) == 1; }

  // The column's values in their order (texts by the collation), never null.
  static const std::vector<std::string>& Domain(Column column) {
    static const std::vector<std::string> domains[kColumnCount] = {
        [] {
          std::vector<std::string> values;
          for (int v = -3; v <= 12; ++v) values.push_back(std::to_string(v));
          return values;
        }(),
        [] {
          std::vector<std::string> values;
          for (int v = -4; v <= 10; ++v) {
            char text[16];
            std::snprintf(text, sizeof text, "%.1f", v / 2.0);
            values.push_back(text);
          }
          return values;
        }(),
        [] {
          std::vector<std::string> texts = {"a",  "ab", "abc", "b",  "ba",  "x y", "ก",    "กา",
                                            "ข",  "ขา", "เก",  "แก", "ไก่", "1",   "กาไก่"};
          std::sort(texts.begin(), texts.end(), [](const std::string& x, const std::string& y) {
            return sqlite_testing::ThaiUtf8Collation(nullptr, static_cast<int>(x.size()),
                                                     x.data(), static_cast<int>(y.size()),
                                                     y.data()) < 0;
          });
          for (std::string& text : texts) text = "'" + text + "'";
          return texts;
        }()};
    return domains[column];
  }
  std::string Value(Column column) {
    const auto& domain = Domain(column);
    return domain[static_cast<size_t>(Between(0, static_cast<int>(domain.size()) - 1))];
  }
  // A value at most three places below (side -1) or above (side 1) the pivot, or at it;
  // now and then any value.
  std::string Near(Column column, int pivot, int side) {
    const auto& domain = Domain(column);
    if (OneIn(5)) return Value(column);
    const int place = std::clamp(pivot + side * Between(0, 3), 0, static_cast<int>(domain.size()) - 1);
    return domain[static_cast<size_t>(place)];
  }
  std::string Cell(Column column) { return OneIn(7) ? "NULL" : Value(column); }

  // A condition of the operator, its values around the pivot so that conditions beside it
  // overlap: an equality on it, lower bounds below it and upper bounds above it.
  std::string Atom(Column column, Op op, int pivot) {
    const std::string c = kColumnNames[column];
    switch (op) {
      case kEq:
        return c + " = " + Near(column, pivot, 0);
      case kLt:
        return c + " < " + Near(column, pivot, 1);
      case kLe:
        return c + " <= " + Near(column, pivot, 1);
      case kGt:
        return c + " > " + Near(column, pivot, -1);
      case kGe:
        return c + " >= " + Near(column, pivot, -1);
      case kBetween:
        return c + " BETWEEN " + Near(column, pivot, -1) + " AND " + Near(column, pivot, 1);
      case kIn: {
        std::string list = Near(column, pivot, 0);
        for (int n = Between(1, 3); n > 0; --n) list += ", " + Value(column);
        return c + " IN (" + list + ")";
      }
      case kLike: {
        static const char* const kPrefixes[] = {"a", "ab", "b", "x", "ก", "กา", "เ", "ไก", "z"};
        return c + " LIKE '" + kPrefixes[Between(0, static_cast<int>(std::size(kPrefixes)) - 1)] +
               "%'";
      }
      default:
        return c + " IS NULL";
    }
  }
  std::string Atom(Column column, Op op) { return Atom(column, op, Pivot(column)); }
  int Pivot(Column column) { return Between(0, static_cast<int>(Domain(column).size()) - 1); }

  // The combination's conditions in a random order, now and then with a condition on
  // another column (which a multi-column index may take as its next key field).
  std::string Where(Column column, std::vector<Op> ops) {
    std::shuffle(ops.begin(), ops.end(), rng_);
    const int pivot = Pivot(column);
    std::vector<std::string> atoms;
    for (Op op : ops) atoms.push_back(Atom(column, op, pivot));
    if (OneIn(4)) {
      const Column other = static_cast<Column>((column + Between(1, 2)) % kColumnCount);
      atoms.insert(atoms.begin() + Between(0, static_cast<int>(atoms.size())),
                   OneIn(5) ? std::string(kColumnNames[other]) + " IS NULL"
                            : Atom(other, kEq));
    }
    std::string where;
    for (const std::string& atom : atoms) where += (where.empty() ? "" : " AND ") + atom;
    return where;
  }

  // A question over the condition: the whole rows (read from the records), or only the
  // column (which an index holding it answers from its entries alone), a count, groups or
  // the rows in the column's order. ordered: compare the order too.
  std::string Question(Column column, const std::string& where, bool& ordered) {
    const std::string c = kColumnNames[column];
    ordered = false;
    switch (Between(0, 6)) {
      case 0:
      case 1:
        return "SELECT id, i, f, s, n FROM t WHERE " + where;
      case 6:
        ordered = true;
        return "SELECT " + c + ", id FROM t WHERE " + where + " ORDER BY " + c + " DESC, id DESC";
      case 2:
        return "SELECT " + c + " FROM t WHERE " + where;
      case 3:
        return "SELECT COUNT(*) FROM t WHERE " + where;
      case 4:
        return "SELECT " + c + ", COUNT(*) FROM t WHERE " + where + " GROUP BY " + c;
      default:
        ordered = true;
        return "SELECT id, " + c + " FROM t WHERE " + where + " ORDER BY " + c + ", id";
    }
  }

  std::string Insert(int id) {
    return "INSERT INTO t VALUES (" + std::to_string(id) + ", " + Cell(kI) + ", " + Cell(kF) +
           ", " + Cell(kS) + ", 'n" + std::to_string(id % 5) + "')";
  }

  std::string Ids(int below) {
    std::string list = std::to_string(Between(0, below - 1));
    for (int n = Between(1, 5); n > 0; --n) list += ", " + std::to_string(Between(0, below - 1));
    return "id IN (" + list + ")";
  }

  // A change of rows: by their ids or by a condition the search answers; keys move.
  std::string Change(int below) {
    const Column column = static_cast<Column>(Between(0, kColumnCount - 1));
    const int pivot = Pivot(column);
    switch (Between(0, 4)) {
      case 0:
        return "UPDATE t SET i = " + Cell(kI) + ", s = " + Cell(kS) + " WHERE " + Ids(below);
      case 1:
        return "UPDATE t SET f = " + Cell(kF) + " WHERE " + Atom(column, kEq);
      case 2:
        return "UPDATE t SET s = " + Cell(kS) + ", i = " + Cell(kI) + " WHERE " +
               Atom(column, kEq, pivot) + " AND " + Atom(column, OneIn(2) ? kGe : kLe, pivot);
      case 3:
        return "DELETE FROM t WHERE " + Ids(below);
      default:
        return "DELETE FROM t WHERE " + Atom(column, kEq, pivot) + " AND " +
               Atom(column, kBetween, pivot);
    }
  }

  std::mt19937& Random() { return rng_; }

 private:
  std::mt19937 rng_;
};

struct Plan {
  int rows;               // rows before the first transaction
  bool rollbacks;         // transactions may roll back
  uint32_t seed;
};

class IndexConditionDiffTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::remove(tmp.path.c_str());
    db = OpenDatabase(tmp.path, true);
    ASSERT_EQ(sqlite3_open(":memory:", &lite), SQLITE_OK);
    sqlite3_create_collation(lite, "THAI", SQLITE_UTF8, nullptr,
                             sqlite_testing::ThaiUtf8Collation);
    Lite("PRAGMA case_sensitive_like = ON");
  }
  void TearDown() override { sqlite3_close(lite); }

  void Lite(const std::string& text) {
    ASSERT_EQ(sqlite3_exec(lite, text.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(lite) << " in " << text;
  }
  // Runs a change on both sides: the same rows changed.
  void Both(const std::string& text) {
    SCOPED_TRACE(text);
    const int64_t ours = sql.Exec(text);
    Lite(text);
    ++statements;
    if (text.rfind("INSERT", 0) != 0) {
      EXPECT_EQ(ours, sqlite3_changes(lite));
    }
  }
  void Ask(const std::string& text, bool ordered) {
    SCOPED_TRACE(text);
    ++statements;
    EXPECT_EQ(sqlite_testing::Normalized(sql.Select(text), !ordered),
              sqlite_testing::Normalized(sqlite_testing::SqliteRows(lite, text), !ordered));
  }
  void ExpectIndexesMatchRecords(const std::string& when) {
    EXPECT_EQ(IndexesAgainstRecords("t"), "") << when;
  }

  // The layout's table with plan.rows rows, some of them deleted and changed since; then
  // rounds of transactions, each with a few changes and a share of the questions, ended
  // by COMMIT or (when the plan allows) ROLLBACK.
  void Run(const Layout& layout, const Plan& plan) {
    ConditionGenerator g(plan.seed);
    sql.Exec("CREATE TABLE t (id INTEGER, i INTEGER, f FLOAT, s CHAR(10), n VARCHAR(6))");
    Lite("CREATE TABLE t (id INTEGER, i INTEGER, f REAL, s TEXT COLLATE THAI, n TEXT)");
    for (const char* index : layout.indexes) {
      sql.Exec(std::string("CREATE INDEX ") + index);
      Lite(std::string("CREATE INDEX ") + index);
    }
    sql.Exec("START TRANSACTION");
    Lite("BEGIN");
    for (; next_id < plan.rows; ++next_id) Both(g.Insert(next_id));
    sql.Exec("COMMIT");
    Lite("COMMIT");
    for (int i = 0; i < 4; ++i) Both(g.Change(next_id));
    ExpectIndexesMatchRecords("after the first rows");

    struct Item {
      Column column;
      std::vector<Op> ops;
    };
    std::vector<Item> items;
    for (Column column : LeadingColumns(layout)) {
      for (const auto& ops : Combinations(column)) items.push_back({column, ops});
    }
    std::shuffle(items.begin(), items.end(), g.Random());
    constexpr size_t kPerRound = 24;
    for (size_t first = 0, round = 0; first < items.size(); first += kPerRound, ++round) {
      const bool rollback = plan.rollbacks && g.OneIn(2);
      SCOPED_TRACE("round " + std::to_string(round) + (rollback ? " (rolled back)" : ""));
      sql.Exec("START TRANSACTION");
      Lite("BEGIN");
      for (int n = g.Between(1, 3); n > 0; --n) Both(g.Insert(next_id++));
      for (int n = g.Between(1, 3); n > 0; --n) Both(g.Change(next_id));
      const size_t last = std::min(items.size(), first + kPerRound);
      for (size_t k = first; k < last; ++k) {
        bool ordered = false;
        const std::string text =
            g.Question(items[k].column, g.Where(items[k].column, items[k].ops), ordered);
        Ask(text, ordered);
        // Half of them again after the transaction ends.
        if (k % 2 == 0) after.push_back({text, ordered});
      }
      sql.Exec(rollback ? "ROLLBACK" : "COMMIT");
      Lite(rollback ? "ROLLBACK" : "COMMIT");
      for (const auto& [text, ordered] : after) Ask(text, ordered);
      after.clear();
      ExpectIndexesMatchRecords("after round " + std::to_string(round));
      if (HasFailure()) return;
    }
  }

  testing::TempPath tmp;
  std::unique_ptr<TVelDatabase> db;
  Sql sql;
  sqlite3* lite = nullptr;
  int next_id = 0;
  int statements = 0;
  std::vector<std::pair<std::string, bool>> after;
};

// The shapes first met: an equality beside a range on its column answers the equality's
// row, read from the records or from the index alone, on every kind of column and index.
TEST_F(IndexConditionDiffTest, AnEqualityBesideARangeAnswersItsOwnRows) {
  struct Case {
    const char* type;   // ours, SQLite's
    const char* lite_type;
    const char* index;  // the columns
    std::vector<const char*> values;  // the first is the one the equality names
    std::vector<const char*> wheres;
  };
  const Case cases[] = {
      {"INTEGER", "INTEGER", "a", {"10", "11", "12"},
       {"a = 10 AND a BETWEEN 7 AND 12", "a >= 1 AND a = 10 AND a < 50",
        "a BETWEEN 7 AND 12 AND a = 10", "a IN (10) AND a BETWEEN 7 AND 12"}},
      {"INTEGER", "INTEGER", "a DESC", {"10", "11", "12"},
       {"a = 10 AND a BETWEEN 7 AND 12", "a >= 1 AND a = 10 AND a < 50"}},
      {"INTEGER", "INTEGER", "a, b", {"10", "11", "12"},
       {"a = 10 AND a BETWEEN 7 AND 12", "a >= 1 AND a = 10 AND a < 50",
        "a = 10 AND b = 1 AND a > 7 AND a <= 12"}},
      {"FLOAT", "REAL", "a", {"1.5", "2.5", "3.5"},
       {"a = 1.5 AND a BETWEEN 0.5 AND 3.5", "a >= 0 AND a = 1.5 AND a < 9"}},
      {"FLOAT", "REAL", "a DESC", {"1.5", "2.5", "3.5"},
       {"a = 1.5 AND a BETWEEN 0.5 AND 3.5", "a >= 0 AND a = 1.5 AND a < 9"}},
      {"CHAR(6)", "TEXT COLLATE THAI", "a", {"'b'", "'ba'", "'c'"},
       {"a = 'b' AND a BETWEEN 'ab' AND 'c'", "a >= 'a' AND a = 'b' AND a < 'd'"}},
      {"CHAR(6)", "TEXT COLLATE THAI", "a DESC", {"'ข'", "'ค'", "'ง'"},
       {"a = 'ข' AND a BETWEEN 'ก' AND 'ง'", "a >= 'ก' AND a = 'ข' AND a <= 'ง'"}},
  };
  int table = 0;
  for (const Case& c : cases) {
    const std::string name = "e" + std::to_string(table++);
    sql.Exec("CREATE TABLE " + name + " (a " + c.type + ", b INTEGER)");
    Lite("CREATE TABLE " + name + " (a " + c.lite_type + ", b INTEGER)");
    for (size_t row = 0; row < c.values.size(); ++row) {
      Both("INSERT INTO " + name + " VALUES (" + c.values[row] + ", " + std::to_string(row + 1) +
           ")");
    }
    sql.Exec("CREATE INDEX " + name + "_a ON " + name + " (" + c.index + ")");
    for (const char* where : c.wheres) {
      for (const char* columns : {"a, b", "a"}) {
        const std::string text =
            std::string("SELECT ") + columns + " FROM " + name + " WHERE " + where;
        SCOPED_TRACE(text);
        const Rows ours = sql.Select(text);
        EXPECT_EQ(ours.size(), 1u);
        EXPECT_EQ(sqlite_testing::Normalized(ours, true),
                  sqlite_testing::Normalized(sqlite_testing::SqliteRows(lite, text), true));
      }
    }
  }
}

// Small tables: every index a single leaf, and transactions that commit and roll back.
class SmallTables : public IndexConditionDiffTest,
                    public ::testing::WithParamInterface<Layout> {};

TEST_P(SmallTables, AnswerAsSqliteDoes) {
  Run(GetParam(), {48, true, 20261214u});
  std::printf("%d statements\n", statements);
}

INSTANTIATE_TEST_SUITE_P(Layouts, SmallTables, ::testing::ValuesIn(kLayouts),
                         [](const auto& info) { return std::string(info.param.name); });

// Tables whose indexes have inner levels, with transactions that commit.
class LargeTables : public IndexConditionDiffTest,
                    public ::testing::WithParamInterface<Layout> {};

TEST_P(LargeTables, AnswerAsSqliteDoes) {
  Run(GetParam(), {1500, false, 20261215u});
  std::printf("%d statements\n", statements);
}

// The same with transactions that roll back too: a rolled-back removal from a leaf of a
// multi-level tree (a DELETE, an UPDATE that moves a key) merges leaves, and the rollback
// must leave no merged or freed page's changed image in the cache.
TEST_P(LargeTables, AnswerAsSqliteDoesThroughRollbacks) {
  Run(GetParam(), {1500, true, 20261216u});
  std::printf("%d statements\n", statements);
}

INSTANTIATE_TEST_SUITE_P(Layouts, LargeTables, ::testing::ValuesIn(kLayouts),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vel::change_testing
