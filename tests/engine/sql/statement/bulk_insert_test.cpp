// INSERT ... SELECT into a table whose indexes are empty, and CREATE INDEX over a filled
// table, build their indexes from the keys in key order. Each is checked against the same
// rows put in one by one (inside a transaction an INSERT ... SELECT goes row by row): the
// same answers through the indexes, the same refusals, and nothing left of a failed
// statement.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "tests/engine/components/peer_process.h"
#include "tests/engine/sql/statement/change_test_support.h"

namespace vel::change_testing {
namespace {

using components_testing::Peer;

constexpr int kRows = 1200;

// The same statement over two tables: "%" stands for the table's name.
std::string For(std::string text, const std::string& table) {
  for (size_t at = text.find('%'); at != std::string::npos; at = text.find('%', at)) {
    text.replace(at, 1, table);
    at += table.size();
  }
  return text;
}

// Statements that read through each index, and the table in its own order.
const char* const kReads[] = {
    "SELECT * FROM %",
    "SELECT a, q FROM % WHERE n = 'D00042'",
    "SELECT n, q FROM % WHERE a = 777",
    "SELECT a FROM % WHERE a >= 500 AND a < 530",
    "SELECT COUNT(*) FROM % WHERE n >= 'D00010' AND n < 'D00020'",
    "SELECT n, q, a FROM % WHERE q = 5 ORDER BY n, q, a",
    "SELECT a FROM % WHERE n >= 'D00100' ORDER BY n DESC, q",
};

// src holds kRows rows: a key a (a permutation of 0 to kRows - 1), a document number n
// shared by ten rows, a small number q. s and r are empty twins with three indexes.
void CreateTables(Sql& sql) {
  sql.Exec("CREATE TABLE src (a INTEGER, n CHAR(11), q INTEGER)");
  for (const char* t : {"s", "r"}) {
    sql.Exec(For("CREATE TABLE % (a INTEGER, n CHAR(11), q INTEGER NOT NULL)", t));
    sql.Exec(For("CREATE UNIQUE INDEX %_a ON % (a)", t));
    sql.Exec(For("CREATE INDEX %_n ON % (n)", t));
    sql.Exec(For("CREATE INDEX %_nq ON % (n DESC, q)", t));
  }
  sql.Exec("START TRANSACTION");
  for (int i = 0; i < kRows; ++i) {
    char n[16];
    std::snprintf(n, sizeof n, "D%05d", (i * 37 % kRows) / 10);
    sql.Exec("INSERT INTO src VALUES (" + std::to_string(i * 7 % kRows) + ", '" + n + "', " +
             std::to_string(i % 13) + ")");
  }
  sql.Exec("COMMIT");
}

class BulkInsertTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::remove(tmp.path.c_str());
    db = OpenDatabase(tmp.path, true);
    CreateTables(sql);
  }

  // The failure of a statement on s as it comes, and on r inside a transaction (row by
  // row), which is then rolled back.
  std::pair<int32_t, std::string> FailureOn(const std::string& statement, const char* table) {
    std::string message;
    const bool row_by_row = std::string(table) == "r";
    if (row_by_row) sql.Exec("START TRANSACTION");
    const int32_t code = sql.ErrorOf(For(statement, table), &message);
    if (row_by_row) sql.Exec("ROLLBACK");
    return {code, message};
  }

  void ExpectTwinsAnswerAlike(const char* when) {
    for (const char* read : kReads) {
      EXPECT_EQ(sql.Select(For(read, "s")), sql.Select(For(read, "r"))) << when << ": " << read;
    }
  }

  testing::TempPath tmp;
  std::unique_ptr<TVelDatabase> db;
  Sql sql;
};

TEST_F(BulkInsertTest, RowsAndIndexesMatchARowByRowInsert) {
  EXPECT_EQ(sql.Exec("INSERT INTO s SELECT * FROM src"), kRows);
  sql.Exec("START TRANSACTION");
  EXPECT_EQ(sql.Exec("INSERT INTO r SELECT * FROM src"), kRows);
  sql.Exec("COMMIT");
  EXPECT_EQ(sql.Select("SELECT COUNT(*) FROM s WHERE n = 'D00042'"), (Rows{{"10"}}));
  ExpectTwinsAnswerAlike("after the insert");
  // The built unique index refuses a key it holds, as the grown one does.
  const auto refused = FailureOn("INSERT INTO % VALUES (777, 'x', 1)", "s");
  EXPECT_EQ(refused.first, FailureOn("INSERT INTO % VALUES (777, 'x', 1)", "r").first);
  EXPECT_NE(refused.second.find("Duplicate found"), std::string::npos) << refused.second;
  // Later changes find the built entries.
  for (const char* change :
       {"DELETE FROM % WHERE n >= 'D00050' AND n < 'D00060'", "UPDATE % SET q = q + 20 WHERE a < 300",
        "INSERT INTO % SELECT a + 5000, n, q FROM src WHERE q = 3"}) {
    EXPECT_EQ(sql.Exec(For(change, "s")), sql.Exec(For(change, "r"))) << change;
    ExpectTwinsAnswerAlike(change);
  }
}

TEST_F(BulkInsertTest, ARefusedRowInTheMiddleLeavesNothingBehind) {
  struct Case {
    const char* select;  // from src, into s or r
    const char* error;   // a part of the failure's text
  };
  const Case kCases[] = {
      // Rows 701 to 750 repeat keys of the first 700.
      {"a, n, q FROM src WHERE a < 700 UNION ALL SELECT a, n, q FROM src WHERE a >= 650",
       "Duplicate found"},
      // The last row repeats the first.
      {"a, n, q FROM src UNION ALL SELECT a, n, q FROM src WHERE a = 0", "Duplicate found"},
      // The source itself fails after 700 rows went in.
      {"a, n, q FROM src WHERE a < 700 UNION ALL SELECT a + 5000, n, CAST(n AS INTEGER) FROM "
       "src WHERE a = 900",
       "Cannot cast"},
  };
  for (const Case& c : kCases) {
    const std::string statement = std::string("INSERT INTO % SELECT ") + c.select;
    const auto bulk = FailureOn(statement, "s");
    const auto row_by_row = FailureOn(statement, "r");
    EXPECT_NE(bulk.first, 0) << c.select;
    EXPECT_EQ(bulk, row_by_row) << c.select;
    EXPECT_NE(bulk.second.find(c.error), std::string::npos) << c.select << ": " << bulk.second;
    EXPECT_EQ(sql.Select("SELECT COUNT(*) FROM s"), (Rows{{"0"}})) << c.select;
    ExpectTwinsAnswerAlike(c.select);
  }
  // Nothing collected for the refused statements stays: the next one builds from scratch.
  EXPECT_EQ(sql.Exec("INSERT INTO s SELECT * FROM src WHERE q < 7"),
            sql.Exec("INSERT INTO r SELECT * FROM src WHERE q < 7"));
  ExpectTwinsAnswerAlike("after the refusals");
}

// A source that reads the table it fills, in its FROM or in a subquery, answers from the
// rows the table held before the statement.
TEST_F(BulkInsertTest, ASourceReadingItsTargetSeesNoneOfTheNewRows) {
  struct Case {
    const char* before;     // into % first
    const char* statement;  // then, on %
    int64_t inserted;
    const char* count;  // rows of % afterwards
  };
  const Case kCases[] = {
      {"INSERT INTO % SELECT * FROM src", "INSERT INTO % SELECT a + 5000, n, q FROM %", kRows,
       "2400"},
      {nullptr,
       "INSERT INTO % SELECT a, n, q FROM src WHERE NOT EXISTS (SELECT a FROM % WHERE %.n = "
       "src.n)",
       kRows, "1200"},
      {"INSERT INTO % SELECT * FROM src WHERE q = 0",
       "INSERT INTO % SELECT a + 5000, n, q FROM src WHERE n IN (SELECT n FROM %)", 480, "573"},
      {"INSERT INTO % SELECT * FROM src WHERE a < 10",
       "INSERT INTO % SELECT src.a + 5000, src.n, src.q FROM src, % WHERE src.a = %.a + 10", 10,
       "20"},
  };
  for (const Case& c : kCases) {
    for (const char* table : {"s", "r"}) {
      sql.Exec(For("DELETE FROM %", table));
      if (c.before != nullptr) sql.Exec(For(c.before, table));
    }
    EXPECT_EQ(sql.Exec(For(c.statement, "s")), c.inserted) << c.statement;
    sql.Exec("START TRANSACTION");
    EXPECT_EQ(sql.Exec(For(c.statement, "r")), c.inserted) << c.statement;
    sql.Exec("COMMIT");
    EXPECT_EQ(sql.Select("SELECT COUNT(*) FROM s"), (Rows{{c.count}})) << c.statement;
    ExpectTwinsAnswerAlike(c.statement);
  }
}

TEST_F(BulkInsertTest, CreateIndexOverRowsMatchesTheIndexGrownWithThem) {
  sql.Exec("INSERT INTO r SELECT * FROM src");
  sql.Exec("DROP TABLE s");
  sql.Exec("CREATE TABLE s (a INTEGER, n CHAR(11), q INTEGER NOT NULL)");
  sql.Exec("INSERT INTO s SELECT * FROM src");
  // A unique index over repeated keys is refused and leaves the table as it was.
  std::string message;
  EXPECT_EQ(sql.ErrorOf("CREATE UNIQUE INDEX s_bad ON s (n)", &message), 30320);
  EXPECT_NE(message.find("s_bad"), std::string::npos) << message;
  sql.Exec("CREATE UNIQUE INDEX s_a ON s (a)");
  sql.Exec("CREATE INDEX s_n ON s (n)");
  sql.Exec("CREATE INDEX s_nq ON s (n DESC, q)");
  ExpectTwinsAnswerAlike("after CREATE INDEX");
  EXPECT_NE(sql.ErrorOf("INSERT INTO s VALUES (777, 'x', 1)"), 0);
  EXPECT_EQ(sql.Exec("DELETE FROM s WHERE n < 'D00030'"), sql.Exec("DELETE FROM r WHERE n < 'D00030'"));
  ExpectTwinsAnswerAlike("after a delete");
}

// Another workstation reads the rows through the built indexes once the statement ends.
TEST(BulkInsertMultiUser, AnotherProcessSeesTheRowsAfterTheStatement) {
  testing::TempPath tmp;
  std::remove(tmp.path.c_str());
  {
    auto db = OpenDatabase(tmp.path, true);
    Sql setup;
    CreateTables(setup);
  }
  Peer peer;
  peer.Start([&] {
    auto db = OpenDatabase(tmp.path, false, true);
    Sql sql;
    const bool empty = sql.Select("SELECT COUNT(*) FROM s") == Rows{{"0"}};
    peer.Signal('1');
    peer.Wait();  // the other process inserted
    const bool counted = sql.Select("SELECT COUNT(*) FROM s") == Rows{{std::to_string(kRows)}};
    const bool by_key = sql.Select("SELECT a FROM s WHERE a = 777") == Rows{{"777"}};
    const bool by_number =
        sql.Select("SELECT COUNT(*) FROM s WHERE n = 'D00042'") == Rows{{"10"}};
    const bool refused = sql.ErrorOf("INSERT INTO s VALUES (5, 'x', 1)") != 0;
    peer.Signal('2');
    return empty && counted && by_key && by_number && refused ? 0 : 3;
  });
  auto db = OpenDatabase(tmp.path, false, true);
  Sql sql;
  ASSERT_EQ(peer.Wait(), '1');
  EXPECT_EQ(sql.Exec("INSERT INTO s SELECT * FROM src"), kRows);
  peer.Signal('a');
  EXPECT_EQ(peer.Wait(), '2');
  EXPECT_EQ(peer.Join(), 0);
}

}  // namespace
}  // namespace vel::change_testing
