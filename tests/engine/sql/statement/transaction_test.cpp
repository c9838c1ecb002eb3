// Transactions driven by SQL: what another process sees, what ROLLBACK leaves in the file,
// what survives a power cut, and two workstations saving documents under one unique key.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "engine/components/local_session.h"
#include "engine/core/pages/disk_database.h"
#include "tests/engine/components/peer_process.h"
#include "tests/engine/components/power_cut_file_layer.h"
#include "tests/engine/sql/statement/change_test_support.h"

namespace vel::change_testing {
namespace {

using components_testing::Peer;
using components_testing::PowerCutFileLayer;
using components_testing::PowerState;

std::vector<char> FileBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

class TransactionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::remove(tmp.path.c_str());
    auto db = OpenDatabase(tmp.path, true);
    Sql setup;
    setup.Exec("CREATE TABLE doc (INV_NO CHAR(10) NOT NULL, WHO INTEGER, NOTE MEMO)");
    setup.Exec("CREATE UNIQUE INDEX BY_NO ON doc (INV_NO)");
    setup.Exec("CREATE TABLE line (INV_NO CHAR(10), PRO_NO CHAR(10), QTY INTEGER)");
    setup.Exec("CREATE INDEX L_NO ON line (INV_NO)");
    setup.Exec("INSERT INTO doc (INV_NO, WHO) VALUES ('D0', 0)");
  }

  testing::TempPath tmp;
};

TEST_F(TransactionTest, UncommittedRowsAreInvisibleToTheOtherProcess) {
  Peer peer;
  peer.Start([&] {
    auto db = OpenDatabase(tmp.path, false, true);
    Sql sql;
    peer.Wait();  // the parent inserted without committing
    const bool hidden = sql.Select("SELECT COUNT(*) FROM doc") == Rows{{"1"}};
    peer.Signal('1');
    peer.Wait();  // committed
    const bool shown = sql.Select("SELECT COUNT(*) FROM doc") == Rows{{"2"}};
    peer.Signal('2');
    peer.Wait();  // a second change rolled back
    const bool gone = sql.Select("SELECT INV_NO FROM doc ORDER BY INV_NO") == Rows{{"D0"}, {"D1"}};
    peer.Signal('3');
    return hidden && shown && gone ? 0 : 3;
  });
  auto db = OpenDatabase(tmp.path, false, true);
  Sql sql;
  sql.Exec("START TRANSACTION");
  EXPECT_EQ(sql.Exec("INSERT INTO doc (INV_NO, WHO) VALUES ('D1', 1)"), 1);
  EXPECT_EQ(sql.Select("SELECT COUNT(*) FROM doc"), (Rows{{"2"}}));  // its own rows it sees
  peer.Signal('a');
  peer.Wait();
  sql.Exec("COMMIT");
  peer.Signal('b');
  peer.Wait();
  sql.Exec("START TRANSACTION; DELETE FROM doc WHERE INV_NO = 'D0'; "
           "INSERT INTO doc (INV_NO) VALUES ('D9'); ROLLBACK WORK");
  EXPECT_FALSE(db->InTransaction());
  peer.Signal('c');
  peer.Wait();
  EXPECT_EQ(peer.Join(), 0);
}

TEST_F(TransactionTest, RollbackLeavesTheFileAsBefore) {
  auto db = OpenDatabase(tmp.path, false);
  Sql sql;
  sql.Exec("INSERT INTO line VALUES ('D0', 'P1', 1)");
  const std::vector<char> before = FileBytes(tmp.path);
  sql.Exec("START TRANSACTION");
  sql.Exec("INSERT INTO doc (INV_NO, NOTE) VALUES ('D1', '" + std::string(5000, 'n') + "')");
  sql.Exec("UPDATE line SET QTY = 5");
  sql.Exec("DELETE FROM doc WHERE INV_NO = 'D0'");
  sql.Exec("ROLLBACK");
  EXPECT_EQ(sql.Select("SELECT INV_NO FROM doc"), (Rows{{"D0"}}));
  EXPECT_EQ(sql.Select("SELECT QTY FROM line"), (Rows{{"1"}}));
  const std::vector<char> after = FileBytes(tmp.path);
  ASSERT_EQ(after.size(), before.size());
  // The header and every page's contents are as before. A page's change counter (bytes 4
  // to 7 of its header) is not content: the free-space map is written straight to the file
  // when the transaction takes pages and again when ROLLBACK gives them back, and a page
  // the transaction took and gave back carries the freed mark there.
  const size_t page_size = static_cast<uint8_t>(before[26]) | static_cast<uint8_t>(before[27]) << 8;
  ASSERT_GT(page_size, 40u);
  std::string where;
  for (size_t i = 0; i < after.size(); ++i) {
    const bool counter = i >= 380 && (i - 380) % page_size >= 4 && (i - 380) % page_size < 8;
    if (after[i] != before[i] && !counter) where += " " + std::to_string(i);
  }
  EXPECT_EQ(where, "") << "bytes that differ after ROLLBACK";
}

class CommitPowerCutTest : public TransactionTest, public ::testing::WithParamInterface<bool> {};

TEST_P(CommitPowerCutTest, CommittedRowsSurvive) {
  const bool flush = GetParam();
  {
    auto power = std::make_shared<PowerState>();
    auto db = std::make_unique<TVelDatabase>();
    db->SetDatabaseName("DB1");
    db->SetDatabaseFileName(tmp.path);
    db->FileLayerFactory = [power] { return std::make_unique<PowerCutFileLayer>(power); };
    db->Open();
    Sql sql;
    sql.Exec(std::string("START TRANSACTION; INSERT INTO doc (INV_NO) VALUES ('D1'); "
                         "INSERT INTO line VALUES ('D1', 'P1', 2); ") +
             (flush ? "COMMIT FLUSH" : "COMMIT"));
    power->PowerCut();
    db->Close();
  }
  auto db = OpenDatabase(tmp.path, false);
  db->SilentMode = true;
  Sql sql;
  EXPECT_EQ(sql.Select("SELECT INV_NO FROM doc ORDER BY INV_NO"), (Rows{{"D0"}, {"D1"}}));
  EXPECT_EQ(sql.Select("SELECT QTY FROM line"), (Rows{{"2"}}));
}

INSTANTIATE_TEST_SUITE_P(Commits, CommitPowerCutTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Flush" : "Plain"; });

// Saves documents 1..n as the program does (header and line in one transaction); a
// number the other side took first is skipped. Answers the numbers this side saved and
// counts the key violations it got.
std::vector<int> SaveDocuments(Sql& sql, int who, int n, int& violations) {
  std::vector<int> saved;
  for (int number = 1; number <= n; ++number) {
    const std::string no = "'N" + std::to_string(number) + "'";
    std::string message;
    const int32_t code = sql.ErrorOf(
        "START TRANSACTION; INSERT INTO doc (INV_NO, WHO) VALUES (" + no + ", " +
        std::to_string(who) + "); INSERT INTO line VALUES (" + no + ", 'P', " +
        std::to_string(who) + "); COMMIT", &message);
    if (code == 0) {
      saved.push_back(number);
      continue;
    }
    try {
      sql.Exec("ROLLBACK");
    } catch (const std::exception&) {
      // The failed statement may have ended the transaction already.
    }
    if (message.find("Duplicate") != std::string::npos) {
      ++violations;
    } else {
      ADD_FAILURE() << "unexpected failure: " << message;
    }
  }
  return saved;
}

TEST_F(TransactionTest, TwoWorkstationsSavingDocumentsUnderAUniqueKey) {
  constexpr int kDocuments = 40;
  ShortWriteLock short_lock;
  Peer peer;
  peer.Start([&] {
    auto db = OpenDatabase(tmp.path, false, true);
    Sql sql;
    peer.Wait();
    int violations = 0;
    SaveDocuments(sql, 2, kDocuments, violations);
    peer.Signal('d');
    return 0;
  });
  auto db = OpenDatabase(tmp.path, false, true);
  Sql sql;
  peer.Signal('g');
  int violations = 0;
  const std::vector<int> mine = SaveDocuments(sql, 1, kDocuments, violations);
  peer.Wait();
  EXPECT_EQ(peer.Join(), 0);
  // Every number once, no duplicate, no lost row; each header has its one line from the
  // same side.
  EXPECT_EQ(sql.Select("SELECT COUNT(*) FROM doc WHERE INV_NO <> 'D0'"),
            (Rows{{std::to_string(kDocuments)}}));
  EXPECT_EQ(sql.Select("SELECT DISTINCT INV_NO FROM doc WHERE INV_NO <> 'D0'").size(),
            static_cast<size_t>(kDocuments));
  EXPECT_EQ(sql.Select("SELECT COUNT(*) FROM line"), (Rows{{std::to_string(kDocuments)}}));
  EXPECT_EQ(sql.Select("SELECT COUNT(*) FROM doc d, line l WHERE d.INV_NO = l.INV_NO AND "
                       "d.WHO = l.QTY"),
            (Rows{{std::to_string(kDocuments)}}));
  EXPECT_EQ(sql.Select("SELECT COUNT(*) FROM doc WHERE WHO = 1"),
            (Rows{{std::to_string(mine.size())}}));
}

}  // namespace
}  // namespace vel::change_testing
