// Reads answered from an index's entries alone: a single-table query whose conditions and
// columns all lie in the index it walks reads no record, and gives the rows, in the order,
// that reading the records gives (and that SQLite gives, order aside). The same questions
// are asked of a file with the covering index and without it, over NULLs, equal keys,
// Thai texts, deleted and changed rows, and inside a transaction that added rows.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "engine/core/table/table_data.h"
#include "engine/sql/algebra/query_memory.h"
#include "tests/engine/sql/statement/change_test_support.h"
#include "tests/engine/sql/statement/sqlite_rows.h"

namespace vel::change_testing {
namespace {

struct Question {
  std::string select;  // the columns, after SELECT
  std::string where;   // the condition, after WHERE
  bool covered;        // the covering index answers it without records
};

// The line table's questions; p, post and q are the covering index's columns, id and note
// are not.
std::vector<Question> Questions() {
  return {
      {"SUM(q)", "p = 'P1' AND post = 1", true},
      {"q", "p = 'P1' AND post = 1", true},
      {"p, post, q", "p = 'P2'", true},
      {"COUNT(*)", "p = 'P2' AND post = 2", true},
      {"SUM(q), COUNT(q), MIN(q), MAX(q)", "p = 'สินค้า' AND post = 1", true},
      {"q", "p = 'P1' AND q > 2", true},
      {"post, q", "p = 'P3' AND post IS NULL", true},
      {"q", "p IS NULL", true},
      {"q, post", "p = 'P1' AND (post = 1 OR q IS NULL)", true},
      {"p, q", "p >= 'P2' AND p < 'P4' AND post = 1", true},
      {"p, q * 2", "p = 'ขาย' AND q BETWEEN 1 AND 4", true},
      {"SUM(q)", "p = 'none' AND post = 1", true},
      // A column the index does not hold: the records are read.
      {"id, q", "p = 'P1' AND post = 1", false},
      {"SUM(q)", "p = 'P1' AND note = 'n1'", false},
      {"q", "p = 'P2' AND id > 10", false},
  };
}

class CoveredReadTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    std::remove(tmp.path.c_str());
    db = OpenDatabase(tmp.path, true);
    ASSERT_EQ(sqlite3_open(":memory:", &lite), SQLITE_OK);
    sqlite3_create_collation(lite, "THAI", SQLITE_UTF8, nullptr, sqlite_testing::ThaiUtf8Collation);
    sql.Exec("CREATE TABLE l (id INTEGER, p CHAR(8), post FLOAT, q FLOAT, note VARCHAR(10))");
    Lite("CREATE TABLE l (id INTEGER, p TEXT COLLATE THAI, post REAL, q REAL, note TEXT)");
    // Every question's order is the records' order, whatever the indexes.
    sql.Exec("CREATE INDEX l_p ON l (p)");
    if (GetParam()) sql.Exec("CREATE INDEX l_cover ON l (p, post, q)");
    std::mt19937 random(20261213);
    sql.Exec("START TRANSACTION");
    for (int i = 0; i < 400; ++i) Add(random);
    sql.Exec("COMMIT");
    // Deleted and changed rows leave the index as the records.
    Both("DELETE FROM l WHERE " + IdsWhere(7, 3));
    Both("UPDATE l SET q = 5 WHERE " + IdsWhere(11, 5));
    Both("UPDATE l SET p = 'P1' WHERE " + IdsWhere(13, 4));
  }
  // "id IN (...)" of the ids given so far that leave the remainder at division by every.
  std::string IdsWhere(int every, int remainder) const {
    std::string list;
    for (int id = remainder; id < next_id_; id += every) {
      list += (list.empty() ? "" : ", ") + std::to_string(id);
    }
    return "id IN (" + list + ")";
  }
  void TearDown() override { sqlite3_close(lite); }

  void Lite(const std::string& text) {
    ASSERT_EQ(sqlite3_exec(lite, text.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(lite) << " in " << text;
  }
  void Both(const std::string& text) {
    sql.Exec(text);
    Lite(text);
  }
  void Add(std::mt19937& random) {
    static const char* kProducts[] = {"'P1'", "'P2'", "'P3'", "'P4'", "'สินค้า'", "'ขาย'", "NULL"};
    static const char* kPosts[] = {"0", "1", "1", "2", "NULL"};
    static const char* kQuantities[] = {"1", "2", "2.5", "3", "0.1", "-1", "4", "NULL"};
    const int id = next_id_++;
    Both("INSERT INTO l VALUES (" + std::to_string(id) + ", " + kProducts[random() % 7] + ", " +
         kPosts[random() % 5] + ", " + kQuantities[random() % 8] + ", 'n" +
         std::to_string(id % 3) + "')");
  }

  int64_t MatchCount(const std::string& where) {
    return std::stoll(
        sqlite_testing::SqliteRows(lite, "SELECT COUNT(*) FROM l WHERE " + where)[0][0]);
  }

  static constexpr int64_t kOpenReads = 1;

  // Asks every question: the rows and their order with and without a column that keeps
  // the covering index from answering, SQLite's rows, and the records read.
  void AskAll() {
    for (const Question& q : Questions()) {
      const std::string text = "SELECT " + q.select + " FROM l WHERE " + q.where;
      SCOPED_TRACE(text);
      const int64_t before = TVelTableData::RecordReads.load();
      const Rows ours = sql.Select(text);
      const int64_t reads = TVelTableData::RecordReads.load() - before;
      // id + 0 = id holds for every row with an id and names a column no index holds.
      const Rows through_records =
          sql.Select("SELECT " + q.select + " FROM l WHERE id + 0 = id AND " + q.where);
      EXPECT_EQ(ours, through_records);
      const bool aggregate = q.select.find('(') != std::string::npos;
      EXPECT_EQ(sqlite_testing::Normalized(ours, !aggregate),
                sqlite_testing::Normalized(sqlite_testing::SqliteRows(lite, text), !aggregate));
      // Opening the table component positions it on its first record: one read whatever
      // the search. Through the records, every match is read besides.
      if (GetParam() && q.covered) {
        EXPECT_LE(reads, kOpenReads);
      } else if (MatchCount(q.where) > 0) {
        EXPECT_GT(reads, kOpenReads);
      }
    }
  }

  testing::TempPath tmp;
  std::unique_ptr<TVelDatabase> db;
  Sql sql;
  sqlite3* lite = nullptr;
  int next_id_ = 0;
};

TEST_P(CoveredReadTest, AnswersAsTheRecordsDo) { AskAll(); }

TEST_P(CoveredReadTest, AnswersInsideATransactionWithItsOwnRows) {
  std::mt19937 random(7);
  sql.Exec("START TRANSACTION");
  Lite("BEGIN");
  for (int i = 0; i < 60; ++i) Add(random);
  Both("DELETE FROM l WHERE " + IdsWhere(5, 1));
  Both("UPDATE l SET post = 1 WHERE " + IdsWhere(9, 2));
  AskAll();
  sql.Exec("ROLLBACK");
  Lite("ROLLBACK");
  AskAll();
}

// A prepared statement run again with other values answers each run from the index.
TEST_P(CoveredReadTest, APreparedSumFollowsItsParameters) {
  TVelQuery query;
  query.SetDatabaseName("DB1");
  query.SQL().SetText("SELECT SUM(q) FROM l WHERE p = :p AND post = 1");
  query.Prepare();
  for (const char* product : {"P1", "P2", "สินค้า", "P1", "none"}) {
    SCOPED_TRACE(product);
    query.Close();
    query.ParamByName("p").SetValue(platform::dataset::Value::Text(product));
    const int64_t before = TVelTableData::RecordReads.load();
    query.Open();
    const std::string ours = query.Fields(0).IsNull() ? "NULL" : query.Fields(0).AsString();
    query.Close();
    if (GetParam()) {
      EXPECT_LE(TVelTableData::RecordReads.load() - before, kOpenReads);
    }
    const std::string theirs = "SELECT SUM(q) FROM l WHERE p = '" + std::string(product) +
                               "' AND post = 1";
    EXPECT_EQ(sqlite_testing::Normalized({{ours}}, false),
              sqlite_testing::Normalized(sqlite_testing::SqliteRows(lite, theirs), false));
  }
}

// A covered answer's keys count against the query memory while its rows are handed over,
// and are given back with the statement: a sum over many keys holds them, not one row.
TEST_P(CoveredReadTest, ACoveredAnswerCountsAgainstTheQueryMemory) {
  const std::string where = "p >= 'P1' AND p <= 'P4'";
  const int64_t matches = MatchCount(where);
  ASSERT_GT(matches, 100);
  const int64_t before = TVelQueryMemory::InUse();
  TVelQueryMemory::ResetPeak();
  const Rows ours = sql.Select("SELECT SUM(q), COUNT(*) FROM l WHERE " + where);
  const int64_t peak = TVelQueryMemory::Peak() - before;
  EXPECT_EQ(TVelQueryMemory::InUse(), before);
  EXPECT_EQ(sqlite_testing::Normalized(ours, false),
            sqlite_testing::Normalized(
                sqlite_testing::SqliteRows(lite, "SELECT SUM(q), COUNT(*) FROM l WHERE " + where),
                false));
  // Each kept key with its record's place: at least 24 bytes a match.
  if (GetParam()) {
    EXPECT_GE(peak, matches * 24);
  }
}

INSTANTIATE_TEST_SUITE_P(Index, CoveredReadTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Covering" : "PrefixOnly";
                         });

}  // namespace
}  // namespace vel::change_testing
