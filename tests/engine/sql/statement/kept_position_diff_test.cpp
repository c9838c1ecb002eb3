// Pages and positions kept between calls for speed (the session's last insert page, the
// freed-slot hints, the batch page, the B-tree's insert and found-entry hints, its value
// hint, read-ahead runs) put under the events that must drop them: pages emptied and
// refilled in one transaction, commits and rollbacks, another connection's and another
// process's commits between transactions. Every answer is compared with SQLite's, every
// index walked against the records, and the file's page bookkeeping checked, also in a new
// process.
//
// VEL_KEPT_POSITION_CASES sets the number of random cases (a long run: 2000 or more).
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/engine/components/peer_process.h"
#include "tests/engine/sql/statement/change_test_support.h"
#include "tests/engine/sql/statement/index_walk_check.h"
#include "tests/engine/sql/statement/record_page_check.h"
#include "tests/engine/sql/statement/sqlite_rows.h"
#include "tests/support/bounded_wait.h"

namespace vel::change_testing {
namespace kept_positions {

using components_testing::Peer;
using sqlite_testing::Normalized;
using sqlite_testing::SqliteRows;

// Rows of a text on each side, numbers compared as numbers, sorted.
Rows OursSorted(Sql& sql, const std::string& text) { return Normalized(sql.Select(text), true); }
Rows TheirsSorted(sqlite3* lite, const std::string& text) {
  return Normalized(SqliteRows(lite, text), true);
}

// In a new process: the rows the texts answer and the table's indexes and pages, checked
// against what this process expects. The answer is the child's exit code (0: all agree).
int CheckInNewProcess(const std::string& path, bool multi_user, const std::string& table,
                      const std::vector<std::pair<std::string, Rows>>& expected) {
  Peer peer;
  peer.Start([&] {
    auto db = OpenDatabase(path, false, multi_user, "FRESH");
    Sql sql("FRESH");
    int code = 0;
    for (const auto& [text, rows] : expected) {
      if (OursSorted(sql, text) != rows) {
        std::fprintf(stderr, "new process: %s differs\n", text.c_str());
        code = 3;
      }
    }
    const std::string walk = IndexesAgainstRecords(table, "FRESH");
    const std::string pages = RecordPagesAgainstFile(table, "FRESH");
    if (!walk.empty() || !pages.empty()) {
      std::fprintf(stderr, "new process: %s%s", walk.c_str(), pages.c_str());
      code = 4;
    }
    return code;
  });
  return peer.Join();
}

// --- A page emptied and refilled in one transaction

struct EmptiedPageCase {
  const char* name;
  int rows;               // rows committed before the transaction
  const char* remove;     // the DELETE's condition
  bool indexed;
};

void PrintTo(const EmptiedPageCase& c, std::ostream* os) { *os << c.name; }

class EmptiedPageTest : public ::testing::TestWithParam<EmptiedPageCase> {
 protected:
  testing::TempPath tmp;
};

// A transaction that empties record pages (the table's only page, its last pages, all
// but the first) and then inserts keeps its row and nothing it deleted, here and in a new
// process.
TEST_P(EmptiedPageTest, CommittedTransactionKeepsItsRows) {
  const EmptiedPageCase& c = GetParam();
  std::remove(tmp.path.c_str());
  sqlite3* lite = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &lite), SQLITE_OK);
  const std::unique_ptr<sqlite3, int (*)(sqlite3*)> close_lite(lite, sqlite3_close);
  std::vector<std::pair<std::string, Rows>> expected;
  {
    auto db = OpenDatabase(tmp.path, true);
    Sql sql;
    const auto both = [&](const std::string& text) {
      sql.Exec(text);
      ASSERT_EQ(sqlite3_exec(lite, text.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << text;
    };
    both("CREATE TABLE t (id INTEGER, a INTEGER, b VARCHAR(8), c FLOAT, d VARCHAR(19), "
         "e VARCHAR(30))");
    if (c.indexed) both("CREATE INDEX t_id ON t (id)");
    both("INSERT INTO t VALUES (1, 8, 'b', 1.75, 'ไข่', 'abcdefghijklmnopqrstuvwbb')");
    // Doubled up to the count, ids in the order of the pages.
    for (int n = 1; n < c.rows; n *= 2) {
      both("INSERT INTO t SELECT id + " + std::to_string(n) + ", a + 1, b, c, d, e FROM t");
    }
    both("DELETE FROM t WHERE id > " + std::to_string(c.rows));
    sql.Exec("START TRANSACTION");
    both(std::string("DELETE FROM t WHERE ") + c.remove);
    both("INSERT INTO t VALUES (9000, 8, 'ab', -2.75, 'ปลาทู', 'abcdefghijklmnopqrstuvwbb')");
    sql.Exec("COMMIT");
    for (const char* probe : {"SELECT id, a FROM t", "SELECT COUNT(*) FROM t",
                              "SELECT a, c FROM t WHERE id = 9000",
                              "SELECT id FROM t WHERE id >= 50"}) {
      const Rows theirs = TheirsSorted(lite, probe);
      EXPECT_EQ(OursSorted(sql, probe), theirs) << probe;
      expected.emplace_back(probe, theirs);
    }
    EXPECT_EQ(IndexesAgainstRecords("t"), "");
    EXPECT_EQ(RecordPagesAgainstFile("t"), "");
  }
  EXPECT_EQ(CheckInNewProcess(tmp.path, false, "t", expected), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EmptiedPageTest,
    ::testing::Values(EmptiedPageCase{"OnlyPage", 1, "c IS NOT NULL", false},
                      EmptiedPageCase{"LastPage", 300, "id >= 245", true},
                      EmptiedPageCase{"LastTwoPages", 300, "id >= 184", false},
                      EmptiedPageCase{"AllButFirstPage", 300, "id >= 62", true},
                      EmptiedPageCase{"EveryPage", 300, "id > 0", true},
                      EmptiedPageCase{"MiddlePage", 300, "id BETWEEN 62 AND 200", true}),
    [](const ::testing::TestParamInfo<EmptiedPageCase>& info) { return info.param.name; });

// --- Random transactions against SQLite

// How the file is shared in a case: alone, shared with nobody else changing it, with a
// second connection of this process, or with a second process changing the table between
// transactions.
enum class Sharing { kSingleUser, kShared, kSecondConnection, kSecondProcess };

class RandomScript {
 public:
  explicit RandomScript(uint32_t seed) : rng_(seed) {}

  int Between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng_); }
  bool OneIn(int n) { return Between(1, n) == 1; }

  std::string Insert() {
    const int id = next_id_++;
    return "INSERT INTO r VALUES (" + std::to_string(id) + ", " + Key() + ", " + Text() +
           ", 'p" + std::to_string(id) + "')";
  }
  // A statement of a transaction: inserts, deletes that empty whole pages (the first,
  // the last, a middle run, all of them), key-moving and other updates.
  std::string Change() {
    const int top = next_id_ + 1;
    const int cut = Between(0, top);
    switch (Between(0, 11)) {
      case 0:
      case 1:
      case 2: return Insert();
      case 3: return "DELETE FROM r WHERE id >= " + std::to_string(cut);
      case 4: return "DELETE FROM r WHERE id < " + std::to_string(cut);
      case 5: {
        const int high = Between(cut, top);
        return "DELETE FROM r WHERE id BETWEEN " + std::to_string(cut) + " AND " +
               std::to_string(high);
      }
      case 6: return OneIn(3) ? "DELETE FROM r" : "DELETE FROM r WHERE k = " + Key();
      case 7: {
        const int high = Between(cut, top);
        const int by = Between(1, 3) * 1000;
        next_id_ = std::max(next_id_, high + by + 1);
        return "UPDATE r SET id = id + " + std::to_string(by) + " WHERE id BETWEEN " +
               std::to_string(cut) + " AND " + std::to_string(high);
      }
      case 8: return "UPDATE r SET k = k + 1 WHERE id < " + std::to_string(cut);
      case 9: return "UPDATE r SET s = " + Text() + " WHERE k = " + Key();
      case 10: return "DELETE FROM r WHERE s = " + Text();
      default: {
        std::string run;
        for (int n = Between(2, 40); n > 0; --n) run += (run.empty() ? "" : "; ") + Insert();
        return run;
      }
    }
  }
  // What another connection or process does between transactions.
  std::string OtherChange() {
    switch (Between(0, 3)) {
      case 0: return Insert() + "; " + Insert();
      case 1: return "DELETE FROM r WHERE id >= " + std::to_string(Between(0, next_id_));
      case 2: return "UPDATE r SET k = k + 2 WHERE id < " + std::to_string(Between(0, next_id_));
      default: return "DELETE FROM r WHERE k = " + Key();
    }
  }

 private:
  std::string Key() { return std::to_string(Between(0, 6)); }
  std::string Text() {
    static const char* kTexts[] = {"'a'", "'ab'", "'b'", "'zz'"};
    return kTexts[Between(0, 3)];
  }

  std::mt19937 rng_;
  int next_id_ = 0;
};

// A second process that runs the statements it is sent, one at a time, each committed
// before it answers.
class StatementProcess {
 public:
  explicit StatementProcess(const std::string& path) {
    if (pipe(text_) != 0) std::abort();
    peer_.Start([&] {
      auto db = OpenDatabase(path, false, true, "PEER");
      Sql sql("PEER");
      for (;;) {
        const char c = peer_.Wait();
        if (c != 's') return c == 'q' ? 0 : 5;
        std::string text;
        char ch;
        while (read(text_[0], &ch, 1) == 1 && ch != '\n') text += ch;
        const int32_t code = sql.ErrorOf(text);
        if (code != 0) std::fprintf(stderr, "peer: %d in %s\n", code, text.c_str());
        peer_.Signal(code == 0 ? '0' : '1');
      }
    });
  }
  ~StatementProcess() {
    close(text_[0]);
    close(text_[1]);
  }
  StatementProcess(const StatementProcess&) = delete;
  StatementProcess& operator=(const StatementProcess&) = delete;

  bool Run(const std::string& text) {
    const std::string line = text + "\n";
    if (write(text_[1], line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
      return false;
    }
    peer_.Signal('s');
    return peer_.Wait() == '0';
  }
  int Finish() {
    peer_.Signal('q');
    return peer_.Join();
  }

 private:
  Peer peer_;
  int text_[2];
};

class KeptPositionDiff {
 public:
  KeptPositionDiff(uint32_t seed, Sharing sharing) : script_(seed), sharing_(sharing) {}
  ~KeptPositionDiff() { sqlite3_close(lite_); }
  KeptPositionDiff(const KeptPositionDiff&) = delete;
  KeptPositionDiff& operator=(const KeptPositionDiff&) = delete;

  // One case: a filled table, transactions over it, and the checks after each. An engine
  // error fails the case with the statements that led to it.
  void Run() {
    try {
      RunCase();
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what() << "\n" << trace_;
    }
  }

 private:
  void RunCase() {
    std::remove(tmp_.path.c_str());
    ASSERT_EQ(sqlite3_open(":memory:", &lite_), SQLITE_OK);
    const bool multi_user = sharing_ != Sharing::kSingleUser;
    {
      auto db = OpenDatabase(tmp_.path, true);
      Sql setup;
      const char* const kSchema[] = {
          "CREATE TABLE r (id INTEGER, k INTEGER, s VARCHAR(8), pad CHAR(200))",
          "CREATE INDEX r_id ON r (id)", "CREATE INDEX r_ks ON r (k, s)"};
      for (const char* text : kSchema) {
        setup.Exec(text);
        ASSERT_EQ(sqlite3_exec(lite_, text, nullptr, nullptr, nullptr), SQLITE_OK);
      }
    }
    std::unique_ptr<StatementProcess> peer;
    if (sharing_ == Sharing::kSecondProcess) peer = std::make_unique<StatementProcess>(tmp_.path);
    std::vector<std::pair<std::string, Rows>> expected;
    {
      auto db = OpenDatabase(tmp_.path, false, multi_user);
      std::unique_ptr<TVelDatabase> second;
      if (sharing_ == Sharing::kSecondConnection) second = OpenDatabase(tmp_.path, false, true, "DB2");
      Sql sql;
      Sql other("DB2");
      for (int n = script_.Between(0, 90); n > 0; --n) Both(sql, script_.Insert());
      if (::testing::Test::HasFatalFailure()) return;
      for (int round = 0, rounds = script_.Between(3, 6); round < rounds; ++round) {
        Transaction(sql);
        if (::testing::Test::HasFatalFailure()) return;
        Check(sql, "after a transaction");
        // Statements of their own after it, and then another's change.
        for (int n = script_.Between(0, 2); n > 0; --n) Both(sql, script_.Change());
        if (second != nullptr || peer != nullptr) {
          const std::string text = script_.OtherChange();
          trace_ += "[other] " + text + "\n";
          if (second != nullptr) {
            other.Exec(text);
          } else {
            ASSERT_TRUE(peer->Run(text)) << trace_;
          }
          ASSERT_EQ(sqlite3_exec(lite_, text.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        }
        if (::testing::Test::HasFatalFailure()) return;
        Check(sql, "after the statements that followed");
      }
      for (const char* probe : kProbes) expected.emplace_back(probe, TheirsSorted(lite_, probe));
    }
    if (peer != nullptr) {
      EXPECT_EQ(peer->Finish(), 0);
    }
    EXPECT_EQ(CheckInNewProcess(tmp_.path, multi_user, "r", expected), 0) << trace_;
  }

  static constexpr const char* kProbes[] = {
      "SELECT id, k, s FROM r",
      "SELECT id FROM r WHERE k = 3",
      "SELECT id, s FROM r WHERE k = 1 AND s = 'ab'",
      "SELECT k FROM r WHERE id BETWEEN 20 AND 60",
      "SELECT COUNT(*), MAX(id) FROM r",
  };

  void Both(Sql& sql, const std::string& text) {
    trace_ += text + "\n";
    const int32_t code = sql.ErrorOf(text);
    ASSERT_EQ(code, 0) << trace_;
    ASSERT_EQ(sqlite3_exec(lite_, text.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << text;
  }
  void Transaction(Sql& sql) {
    trace_ += "START TRANSACTION\n";
    sql.Exec("START TRANSACTION");
    ASSERT_EQ(sqlite3_exec(lite_, "BEGIN", nullptr, nullptr, nullptr), SQLITE_OK);
    for (int n = script_.Between(1, 8); n > 0; --n) {
      Both(sql, script_.Change());
      if (::testing::Test::HasFatalFailure()) return;
      // What the transaction sees of its own changes.
      if (script_.OneIn(3)) Same(sql, kProbes[script_.Between(0, 4)], "inside");
    }
    if (script_.OneIn(3)) {
      trace_ += "ROLLBACK\n";
      sql.Exec("ROLLBACK");
      ASSERT_EQ(sqlite3_exec(lite_, "ROLLBACK", nullptr, nullptr, nullptr),
                SQLITE_OK);
    } else {
      trace_ += "COMMIT\n";
      sql.Exec("COMMIT");
      ASSERT_EQ(sqlite3_exec(lite_, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    }
  }
  void Same(Sql& sql, const char* probe, const char* when) {
    EXPECT_EQ(OursSorted(sql, probe), TheirsSorted(lite_, probe)) << when << ": " << probe
                                                                  << "\n" << trace_;
  }
  void Check(Sql& sql, const char* when) {
    for (const char* probe : kProbes) Same(sql, probe, when);
    EXPECT_EQ(IndexesAgainstRecords("r"), "") << when << "\n" << trace_;
    EXPECT_EQ(RecordPagesAgainstFile("r"), "") << when << "\n" << trace_;
  }

  testing::TempPath tmp_;
  RandomScript script_;
  Sharing sharing_;
  sqlite3* lite_ = nullptr;
  std::string trace_;
};

int CaseCount() {
  if (const char* n = std::getenv("VEL_KEPT_POSITION_CASES")) return std::max(1, std::atoi(n));
  return 16;
}

// Seeded cases over the four ways of sharing the file; a failure names its seed.
TEST(KeptPositionDiffTest, RandomTransactionsOverEmptiedAndRefilledPages) {
  const Sharing kSharings[] = {Sharing::kSingleUser, Sharing::kShared,
                               Sharing::kSecondConnection, Sharing::kSecondProcess};
  for (int c = 0; c < CaseCount(); ++c) {
    const uint32_t seed = 4100 + static_cast<uint32_t>(c);
    const Sharing sharing = kSharings[c % 4];
    SCOPED_TRACE("seed " + std::to_string(seed) + ", sharing " +
                 std::to_string(static_cast<int>(sharing)));
    KeptPositionDiff(seed, sharing).Run();
    if (::testing::Test::HasFailure()) return;
  }
}

}  // namespace kept_positions
}  // namespace vel::change_testing
