// Differential test of the data-changing statements: generated scripts of INSERT, UPDATE
// and DELETE run here and in SQLite, and after each script the table holds the same rows.
// Dialect rules the generator respects: '' is null here, so texts are never empty; text
// concatenation differs (+ here, || in SQLite), so none is generated; a comparison with
// null is false here and NOT of it true (two-valued), so for SQLite "#" in a script
// becomes "k IS NULL OR " (and disappears here); a null operand of + counts as 0 here, so
// for SQLite "@" becomes "COALESCE(k, 0)" (and "k" here).
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "tests/engine/sql/statement/change_test_support.h"
#include "tests/engine/sql/statement/index_walk_check.h"

namespace vel::change_testing {
namespace {

class Generator {
 public:
  explicit Generator(uint32_t seed) : rng_(seed) {}

  std::string Script() {
    std::string script;
    const int statements = Between(1, 5);
    for (int i = 0; i < statements; ++i) {
      if (!script.empty()) script += "; ";
      script += Statement();
    }
    return script;
  }

 private:
  int Between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng_); }
  std::string Int() { return Between(0, 9) == 0 ? "NULL" : std::to_string(Between(-3, 12)); }
  std::string Text() {
    static const char* kTexts[] = {"'a'", "'ab'", "'b'", "'x y'", "'zz'", "NULL"};
    return kTexts[Between(0, 5)];
  }
  std::string Condition() {
    switch (Between(0, 6)) {
      case 0: return "k > " + std::to_string(Between(-2, 10));
      case 1: return "s = " + Text();
      case 2: return "k BETWEEN " + std::to_string(Between(0, 4)) + " AND " +
                     std::to_string(Between(4, 9));
      case 3: return "s IS NULL OR k < " + std::to_string(Between(0, 5));
      case 4: return "id IN (" + std::to_string(Between(0, 20)) + ", " +
                     std::to_string(Between(0, 20)) + ")";
      case 5: return "(#NOT (k = " + std::to_string(Between(0, 5)) + ")) AND s LIKE 'a%'";
      default: return "k IN (SELECT k FROM u WHERE w > " + std::to_string(Between(0, 3)) + ")";
    }
  }
  std::string Statement() {
    const std::string id = std::to_string(next_id_++);
    switch (Between(0, 9)) {
      case 0:
      case 1:
      case 2: return "INSERT INTO t VALUES (" + id + ", " + Int() + ", " + Text() + ")";
      case 3: return "INSERT INTO t (s, id) VALUES (" + Text() + ", " + id + ")";
      case 4: return "INSERT INTO t (id, k, s) SELECT k + 100, w, " + Text() +
                     " FROM u WHERE w > " + std::to_string(Between(0, 4));
      case 5: return "UPDATE t SET k = @ + 1 WHERE " + Condition();
      case 6: return "UPDATE t SET s = " + Text() + ", k = " + Int() + " WHERE " + Condition();
      case 7: return "UPDATE t SET k = (SELECT MAX(w) FROM u WHERE u.k = t.id)";
      case 8: return "DELETE FROM t WHERE " + Condition();
      default: return "UPDATE t SET id = id + 1000 WHERE " + Condition();
    }
  }

  std::mt19937 rng_;
  int next_id_ = 0;
};

class DmlDiffTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::remove(tmp.path.c_str());
    db = OpenDatabase(tmp.path, true);
    ASSERT_EQ(sqlite3_open(":memory:", &lite), SQLITE_OK);
    Both("CREATE TABLE t (id INTEGER, k INTEGER, s VARCHAR(8))");
    Both("CREATE TABLE u (k INTEGER, w INTEGER)");
    for (int i = 0; i < 12; ++i) {
      Both("INSERT INTO u VALUES (" + std::to_string(i % 7) + ", " + std::to_string(i % 5) + ")");
    }
  }
  void TearDown() override { sqlite3_close(lite); }

  void Both(const std::string& text) {
    std::string ours, theirs;
    for (char c : text) {
      if (c == '#') {
        theirs += "k IS NULL OR ";
      } else if (c == '@') {
        ours += "k";
        theirs += "COALESCE(k, 0)";
      } else {
        ours += c;
        theirs += c;
      }
    }
    sql.Exec(ours);
    ASSERT_EQ(sqlite3_exec(lite, theirs.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(lite);
  }
  // A statement given to each side in its own words (transaction control differs).
  void BothApart(const std::string& ours, const std::string& theirs) {
    sql.Exec(ours);
    ASSERT_EQ(sqlite3_exec(lite, theirs.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  }
  // The numbers 0 .. n-1 in a shuffled order.
  static std::vector<int> ShuffledIds(int n, uint32_t seed) {
    std::vector<int> ids(static_cast<size_t>(n));
    std::iota(ids.begin(), ids.end(), 0);
    std::shuffle(ids.begin(), ids.end(), std::mt19937(seed));
    return ids;
  }
  // A five-digit code after a letter ("c00042").
  static std::string Code(char letter, int id) {
    char text[16];
    std::snprintf(text, sizeof text, "%c%05d", letter, id);
    return text;
  }
  Rows LiteRows(const std::string& text) {
    Rows rows;
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(lite, text.c_str(), -1, &statement, nullptr);
    while (sqlite3_step(statement) == SQLITE_ROW) {
      std::vector<std::string> row;
      for (int i = 0; i < sqlite3_column_count(statement); ++i) {
        const auto* cell = sqlite3_column_text(statement, i);
        row.push_back(cell == nullptr ? "NULL" : reinterpret_cast<const char*>(cell));
      }
      rows.push_back(std::move(row));
    }
    sqlite3_finalize(statement);
    std::sort(rows.begin(), rows.end());
    return rows;
  }
  Rows OurRows(const std::string& text) {
    Rows rows = sql.Select(text);
    std::sort(rows.begin(), rows.end());
    return rows;
  }

  testing::TempPath tmp;
  std::unique_ptr<TVelDatabase> db;
  Sql sql;
  sqlite3* lite = nullptr;
};

TEST_F(DmlDiffTest, GeneratedScriptsLeaveTheSameRows) {
  Generator generator(20261212);
  for (int round = 0; round < 60; ++round) {
    const std::string script = generator.Script();
    SCOPED_TRACE(script);
    Both(script);
    if (HasFatalFailure()) return;
    const Rows ours = OurRows("SELECT id, k, s FROM t");
    const Rows theirs = LiteRows("SELECT id, k, s FROM t");
    ASSERT_EQ(ours, theirs) << "after round " << round;
  }
}

// Changes of an indexed table, including its key columns and ranges the indexes serve:
// each row changes once (a row an update moves within the walked range is not met again),
// and afterwards the indexes find what a walk of the table finds.
TEST_F(DmlDiffTest, IndexedTableChangesEachRowOnceAndKeepsItsIndexes) {
  Both("CREATE TABLE ix (id INTEGER, k INTEGER, s CHAR(6), PRIMARY KEY (id))");
  Both("CREATE INDEX ix_k ON ix (k)");
  for (int i = 0; i < 300; ++i) {
    Both("INSERT INTO ix VALUES (" + std::to_string(i) + ", " + std::to_string(i % 20) + ", '" +
         std::string(1, static_cast<char>('a' + i % 5)) + "')");
  }
  const char* const kStatements[] = {
      "UPDATE ix SET k = k * 2 + 1 WHERE k BETWEEN 3 AND 12",
      "UPDATE ix SET id = id + 1000 WHERE id < 150",
      "UPDATE ix SET k = k + 1 WHERE s = 'b'",
      "DELETE FROM ix WHERE k > 20",
      "UPDATE ix SET s = 'z', k = id WHERE id >= 1100 AND id < 1120",
      "DELETE FROM ix WHERE s = 'c'",
      "UPDATE ix SET k = 0",
  };
  for (const char* text : kStatements) {
    SCOPED_TRACE(text);
    const int64_t ours = sql.Exec(text);
    ASSERT_EQ(sqlite3_exec(lite, text, nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(ours, sqlite3_changes(lite));
    ASSERT_EQ(OurRows("SELECT id, k, s FROM ix"), LiteRows("SELECT id, k, s FROM ix"));
    for (const char* probe : {"SELECT id FROM ix WHERE k = 7", "SELECT id FROM ix WHERE k = 0",
                              "SELECT id FROM ix WHERE k BETWEEN 9 AND 25",
                              "SELECT k FROM ix WHERE id = 1003", "SELECT k FROM ix WHERE id = 203",
                              "SELECT COUNT(*) FROM ix WHERE id >= 1000"}) {
      EXPECT_EQ(OurRows(probe), LiteRows(probe)) << probe;
    }
  }
}

// A unique check remembers where its key belongs and the insert that follows puts the
// entry there. Keys in shuffled order land at the start, inside and at the end of leaves
// of trees several levels deep; duplicates (also of rows inserted earlier in the same
// transaction), deleted and reinserted keys, rolled-back batches and nulls must leave the
// same rows as SQLite and every index agreeing with the records.
TEST_F(DmlDiffTest, UniqueChecksAndTheirInsertsKeepTheIndexesWhole) {
  Both("CREATE TABLE uq (id INTEGER, code CHAR(8), grp INTEGER)");
  Both("CREATE UNIQUE INDEX uq_id ON uq (id)");
  Both("CREATE UNIQUE INDEX uq_code ON uq (code)");
  Both("CREATE INDEX uq_grp ON uq (grp)");
  const std::vector<int> keys = ShuffledIds(1000, 7);
  const auto code = [](int id) { return Code('c', id); };
  const auto row = [&](int id, const std::string& c) {
    return "INSERT INTO uq VALUES (" + std::to_string(id) + ", '" + c + "', " +
           std::to_string(id % 13) + ")";
  };
  const auto insert_range = [&](size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) Both(row(keys[i], code(keys[i])));
  };
  // Refused here and by SQLite, leaving nothing behind.
  const auto refused = [&](const std::string& text) {
    EXPECT_NE(sql.ErrorOf(text), 0) << text;
    EXPECT_NE(sqlite3_exec(lite, text.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << text;
  };
  const auto same = [&](const char* when) {
    EXPECT_EQ(OurRows("SELECT id, code, grp FROM uq"), LiteRows("SELECT id, code, grp FROM uq"))
        << when;
    EXPECT_EQ(IndexesAgainstRecords("uq"), "") << when;
  };

  insert_range(0, 500);
  same("after the first rows");
  refused(row(keys[10], "fresh"));
  refused(row(2000, code(keys[20])));
  same("after refused duplicates");

  Both("DELETE FROM uq WHERE grp = 5");
  for (size_t i = 0; i < 500; ++i) {
    if (keys[i] % 13 == 5 && i % 2 == 0) Both(row(keys[i], code(keys[i])));
  }
  same("after deleted keys came back");

  BothApart("START TRANSACTION", "BEGIN");
  insert_range(500, 800);
  refused(row(keys[600], "again"));
  refused(row(3000, code(keys[700])));
  BothApart("ROLLBACK", "ROLLBACK");
  same("after a rolled-back batch");

  BothApart("START TRANSACTION", "BEGIN");
  insert_range(500, 800);
  BothApart("COMMIT", "COMMIT");
  insert_range(800, 1000);
  same("after the batch again and the rest");

  // Nulls repeat each other in a unique index here (SQLite lets them in twice).
  Both("INSERT INTO uq VALUES (NULL, 'n1', 1)");
  EXPECT_NE(sql.ErrorOf("INSERT INTO uq VALUES (NULL, 'n2', 1)"), 0);
  same("after nulls");
}

// A delete by key removes the index entry its search found where it found it, and a
// search for equal keys ends its run in the leaf it starts in when it can. Rows deleted
// one by one in shuffled order (leaves shrink, merge, and lose their first and last
// entries), inside a transaction that is rolled back and one that commits with inserts
// between the deletes, and runs of equal keys of every length from one to beyond a leaf
// must leave the same rows as SQLite and every index agreeing with the records.
TEST_F(DmlDiffTest, DeletesByKeyKeepTheIndexesWhole) {
  Both("CREATE TABLE dk (id INTEGER, code CHAR(8), grp INTEGER)");
  Both("CREATE UNIQUE INDEX dk_code ON dk (code)");
  Both("CREATE INDEX dk_grp ON dk (grp)");
  const std::vector<int> keys = ShuffledIds(1200, 11);
  // Group g holds 2^g rows: runs of one row to runs longer than a leaf.
  const auto group = [](int id) {
    return static_cast<int>(std::bit_width(static_cast<unsigned>(id) + 1)) - 1;
  };
  const auto code = [](int id) { return Code('k', id); };
  const auto insert = [&](int id) {
    Both("INSERT INTO dk VALUES (" + std::to_string(id) + ", '" + code(id) + "', " +
         std::to_string(group(id)) + ")");
  };
  const auto erase = [&](int id) { Both("DELETE FROM dk WHERE code = '" + code(id) + "'"); };
  const auto same = [&](const char* when) {
    EXPECT_EQ(OurRows("SELECT id, code, grp FROM dk"), LiteRows("SELECT id, code, grp FROM dk"))
        << when;
    EXPECT_EQ(IndexesAgainstRecords("dk"), "") << when;
  };
  const auto runs = [&](const char* when) {
    for (int g = 0; g <= group(1199) + 1; ++g) {
      const std::string probe = "SELECT id FROM dk WHERE grp = " + std::to_string(g);
      ASSERT_EQ(OurRows(probe), LiteRows(probe)) << when << ": " << probe;
    }
  };
  for (int id : keys) insert(id);
  same("after the rows");
  runs("after the rows");

  for (size_t i = 0; i < 300; ++i) erase(keys[i]);
  same("after deletes one by one");

  BothApart("START TRANSACTION", "BEGIN");
  for (size_t i = 300; i < 600; ++i) erase(keys[i]);
  BothApart("ROLLBACK", "ROLLBACK");
  same("after rolled-back deletes");

  BothApart("START TRANSACTION", "BEGIN");
  for (size_t i = 300; i < 700; ++i) {
    erase(keys[i]);
    if (i % 7 == 0) insert(5000 + static_cast<int>(i));
  }
  BothApart("COMMIT", "COMMIT");
  same("after deletes and inserts in one transaction");
  runs("after deletes and inserts");

  for (int g : {2, 5, 9}) Both("DELETE FROM dk WHERE grp = " + std::to_string(g));
  same("after runs deleted");
  runs("after runs deleted");
}

}  // namespace
}  // namespace vel::change_testing
