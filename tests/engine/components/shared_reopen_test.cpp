// Prepared statements on a shared file run again after another workstation committed: the
// table's definitions are read once while nothing changes, and every committed change
// (rows, columns, indexes, the table dropped and made again) shows at the next run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/components/database.h"
#include "engine/components/engine_error.h"
#include "engine/components/local_cursor.h"
#include "engine/components/local_session.h"
#include "engine/components/query/query.h"
#include "engine/components/table.h"
#include "engine/core/pages/disk_database.h"
#include "engine/core/pages/disk_page_manager.h"
#include "engine/core/storage/disk_table_catalog.h"
#include "engine/core/storage/disk_table_data.h"
#include "platform/os/system.h"
#include "tests/engine/components/components_test_support.h"
#include "tests/engine/components/peer_process.h"

namespace vel {
namespace {

using components_testing::MakeDatabase;
using components_testing::Peer;
using components_testing::ShortSleeper;

void Exec(const std::string& text) {
  TVelQuery query;
  query.SetDatabaseName("DB1");
  query.SQL().SetText(text);
  query.ExecSQL();
}

// One workstation's prepared SELECT and INSERT on ITEM.
struct ItemStatements {
  // keep: as the document windows run theirs, keeping their tables open between runs.
  explicit ItemStatements(bool keep = false) {
    select.SetDatabaseName("DB1");
    select.SQL().Add("SELECT * FROM ITEM WHERE CODE >= :from ORDER BY CODE");
    select.KeepTablesOpen = keep;
    select.Prepare();
    insert.SetDatabaseName("DB1");
    insert.SQL().Add("INSERT INTO ITEM (CODE, NAME) VALUES (:code, :name)");
    insert.KeepTablesOpen = keep;
    insert.Prepare();
  }
  struct Seen {
    int32_t fields = 0;
    std::vector<std::string> codes;
  };
  Seen Select() {
    Seen seen;
    select.ParamByName("from").SetAsString("A");
    select.Open();
    seen.fields = select.FieldCount();
    for (select.First(); !select.Eof(); select.Next()) {
      seen.codes.push_back(select.FieldByName("CODE").AsString());
    }
    select.Close();
    return seen;
  }
  // False when the insert was refused.
  bool Insert(const std::string& code, const std::string& name) {
    insert.ParamByName("code").SetAsString(code);
    insert.ParamByName("name").SetAsString(name);
    try {
      insert.ExecSQL();
    } catch (const std::exception&) {
      return false;
    }
    return true;
  }
  TVelQuery select;
  TVelQuery insert;
};

class SharedReopenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto db = components_testing::OpenFreshShopFile(tmp.path, true);
    Exec("CREATE TABLE ITEM (CODE VARCHAR(10), NAME VARCHAR(20), QTY INTEGER)");
    Exec("INSERT INTO ITEM (CODE, NAME, QTY) VALUES ('A', 'apple', 1)");
    Exec("INSERT INTO ITEM (CODE, NAME, QTY) VALUES ('B', 'banana', 2)");
  }
  testing::TempPath tmp;
  ShortSleeper sleeper;
  platform::ScopedSleeper scoped{&sleeper};
};

// Run with statements that open their table per run, and with statements that keep it open
// between runs (which then hold no lock on it: another workstation changes it meanwhile).
class SharedReopenKeptTest : public SharedReopenTest, public ::testing::WithParamInterface<bool> {};

TEST_P(SharedReopenKeptTest, PreparedStatementsReadTheDefinitionsOnceAndSeeAnotherWorkstationsChanges) {
  const bool keep = GetParam();
  // Each step: what the other workstation commits, then what this one's next runs see.
  struct Step {
    const char* name;
    std::vector<std::string> peer_sql;
    int32_t fields;                   // columns of SELECT * afterwards
    std::vector<std::string> codes;   // rows afterwards, before this workstation's insert
    std::string insert_code;          // then inserted here, with the name below
    std::string insert_name;
    bool insert_taken;
  };
  const std::vector<Step> steps = {
      {"rows inserted",
       {"INSERT INTO ITEM (CODE, NAME) VALUES ('P1', 'pear')"},
       3, {"A", "B", "N", "P1"}, "N2", "nut2", true},
      {"column added",
       {"ALTER TABLE ITEM ADD (EXTRA INTEGER)"},
       4, {"A", "B", "N", "N2", "P1"}, "N3", "nut3", true},
      {"column dropped",
       {"ALTER TABLE ITEM DROP (QTY)"},
       3, {"A", "B", "N", "N2", "N3", "P1"}, "N4", "plum", true},
      {"unique index created",
       {"CREATE UNIQUE INDEX BY_NAME ON ITEM (NAME)"},
       3, {"A", "B", "N", "N2", "N3", "N4", "P1"}, "N5", "apple", false},
      {"index dropped",
       {"DROP INDEX ITEM.BY_NAME"},
       3, {"A", "B", "N", "N2", "N3", "N4", "P1"}, "N5", "apple", true},
      {"table dropped and made again",
       {"DROP TABLE ITEM",
        "CREATE TABLE ITEM (NAME VARCHAR(20), CODE VARCHAR(10), PRICE FLOAT, NOTE VARCHAR(5))",
        "INSERT INTO ITEM (CODE, NAME) VALUES ('Z', 'zucchini')"},
       4, {"Z"}, "Y", "yam", true},
      {"table emptied",
       {"TRUNCATE TABLE ITEM"},
       4, {}, "X", "xigua", true},
  };

  Peer peer;
  peer.Start([&] {
    auto db = MakeDatabase(tmp.path, true);
    db->Open();
    for (const Step& step : steps) {
      if (peer.Wait() != 'g') return 3;
      for (const std::string& sql : step.peer_sql) Exec(sql);
      peer.Signal('d');
    }
    return 0;
  });

  // A failure here must not leave the other workstation waiting for its next step.
  struct Release {
    Peer& peer;
    ~Release() { peer.Signal('q'); }
  } release{peer};

  auto db = MakeDatabase(tmp.path, true);
  db->Open();
  ItemStatements statements(keep);
  constexpr int kRuns = 1000;
  const int64_t loads = TVelDiskTableData::MetadataLoads.load();
  const int64_t opens = TVelLocalCursor::OpenCount.load();
  for (int i = 0; i < kRuns; ++i) ASSERT_EQ(statements.Select().codes.size(), 2u);
  db->StartTransaction();
  for (int i = 0; i < kRuns; ++i) ASSERT_TRUE(statements.Insert("T" + std::to_string(i), "t"));
  db->Rollback();
  ASSERT_TRUE(statements.Insert("N", "nut"));
  if (keep) {
    // A cursor on each SELECT's result; the table once for each statement.
    EXPECT_EQ(TVelLocalCursor::OpenCount.load() - opens, kRuns + 2);
  } else {
    EXPECT_GE(TVelLocalCursor::OpenCount.load() - opens, 2 * kRuns);  // opened every run
  }
  EXPECT_LE(TVelDiskTableData::MetadataLoads.load() - loads, 1);

  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    peer.Signal('g');
    ASSERT_EQ(peer.Wait(), 'd');
    const int64_t step_opens = TVelLocalCursor::OpenCount.load();
    ItemStatements::Seen seen = statements.Select();
    EXPECT_EQ(seen.fields, step.fields);
    EXPECT_EQ(seen.codes, step.codes);
    EXPECT_EQ(statements.Insert(step.insert_code, step.insert_name), step.insert_taken);
    std::vector<std::string> after = step.codes;
    if (step.insert_taken) {
      after.push_back(step.insert_code);
      std::sort(after.begin(), after.end());
    }
    EXPECT_EQ(statements.Select().codes, after);
    if (keep) {
      // Two results; kept tables are opened again only after a change of the definitions.
      const bool rows_only = step.peer_sql.size() == 1 && (step.peer_sql[0].rfind("INSERT", 0) == 0 ||
                                                           step.peer_sql[0].rfind("TRUNCATE", 0) == 0);
      EXPECT_EQ(TVelLocalCursor::OpenCount.load() - step_opens, rows_only ? 2 : 4);
    }
    // The next runs, with nothing changed meanwhile, read the definitions no more.
    const int64_t settled = TVelDiskTableData::MetadataLoads.load();
    for (int i = 0; i < 20; ++i) statements.Select();
    EXPECT_EQ(TVelDiskTableData::MetadataLoads.load(), settled);
  }
  EXPECT_EQ(peer.Join(), 0);
}

INSTANTIATE_TEST_SUITE_P(Statements, SharedReopenKeptTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "KeptOpen" : "OpenedPerRun");
                         });

// Statements that keep their tables open between runs open each table once for thousands of
// runs, and still see every row another workstation commits between two runs. Between runs
// they hold no lock on the table: another workstation may have it alone meanwhile (a run
// then is refused as a locked table, after the open's waits, and the next run after it let
// go goes through), or change its definition, which the next run reads; statements
// prepared again read it too.
TEST_F(SharedReopenTest, KeptTablesOpenOnceSeeOtherRowsAndLetAnotherHaveTheTableAlone) {
  Peer peer;
  peer.Start([&] {
    auto db = MakeDatabase(tmp.path, true);
    db->Open();
    int inserted = 0;
    std::unique_ptr<TVelTable> alone;
    for (;;) {
      const char step = peer.Wait();
      if (step == 'i') {
        Exec("INSERT INTO ITEM (CODE, NAME) VALUES ('P" + std::to_string(++inserted) + "', 'p')");
        peer.Signal('d');
      } else if (step == 'l') {
        // A row, then the tables lock held a while, as a catalog change under way holds it.
        Exec("INSERT INTO ITEM (CODE, NAME) VALUES ('P" + std::to_string(++inserted) + "', 'p')");
        auto* pages = db->Session()->DiskDatabase()->DiskPageManager();
        if (!pages->LockTables()) return 4;
        peer.Signal('d');
        usleep(1000 * 1000);
        pages->UnlockTables();
      } else if (step == 'x') {
        alone = std::make_unique<TVelTable>();
        alone->SetDatabaseName("DB1");
        alone->SetTableName("ITEM");
        alone->Exclusive = true;
        bool taken = true;
        try {
          alone->Open();
        } catch (const std::exception&) {
          taken = false;
        }
        peer.Signal(taken ? 't' : 'r');
      } else if (step == 'u') {
        alone.reset();
        peer.Signal('d');
      } else if (step == 'a') {
        bool taken = true;
        try {
          Exec("ALTER TABLE ITEM ADD (EXTRA INTEGER)");
        } catch (const std::exception&) {
          taken = false;
        }
        peer.Signal(taken ? 't' : 'r');
      } else {
        return step == 'q' ? 0 : 3;
      }
    }
  });
  struct Release {
    Peer& peer;
    ~Release() { peer.Signal('q'); }
  } release{peer};

  auto db = MakeDatabase(tmp.path, true);
  db->Open();
  const int64_t opens = TVelLocalCursor::OpenCount.load();
  {
    ItemStatements statements(true);
    constexpr int kRounds = 50, kRunsPerRound = 40;
    int64_t tables_locks = 0;
    for (int round = 1; round <= kRounds; ++round) {
      peer.Signal('i');
      ASSERT_EQ(peer.Wait(), 'd');
      // From the second round on the table is kept: after each of the other workstation's
      // commits the first run checks the definitions, without the tables lock.
      if (round == 2) tables_locks = DiskTableCatalog::TablesLockCalls.load();
      for (int i = 0; i < kRunsPerRound; ++i) {
        ASSERT_EQ(statements.Select().codes.size(), 2u + 2 * static_cast<size_t>(round) - 1)
            << round;
      }
      ASSERT_TRUE(statements.Insert("K" + std::to_string(round), "k"));
    }
    EXPECT_EQ(DiskTableCatalog::TablesLockCalls.load(), tables_locks)
        << "a kept table took the tables lock to check its definitions";
    // Each run opens a cursor on its result; each table itself is opened once.
    EXPECT_EQ(TVelLocalCursor::OpenCount.load() - opens, kRounds * kRunsPerRound + 2);
    const int64_t before_inserts = TVelLocalCursor::OpenCount.load();
    db->StartTransaction();
    for (int i = 0; i < 1000; ++i) ASSERT_TRUE(statements.Insert("T" + std::to_string(i), "t"));
    db->Commit();
    // The INSERT's table is opened once for all its runs.
    EXPECT_EQ(TVelLocalCursor::OpenCount.load() - before_inserts, 0);

    // A table component opened on the table while the kept ones stand aside, after another
    // workstation committed (as a document save looks up its last number): the open, which
    // holds the tables lock, checks their definitions and joins them at once.
    peer.Signal('i');
    ASSERT_EQ(peer.Wait(), 'd');
    const int64_t sleeps = sleeper.calls;
    {
      TVelTable plain;
      plain.SetDatabaseName("DB1");
      plain.SetTableName("ITEM");
      ASSERT_NO_THROW(plain.Open());
      EXPECT_EQ(plain.RecordCount(), 2 + 2 * kRounds + 1000 + 1);
    }
    EXPECT_EQ(sleeper.calls, sleeps) << "the open waited";
    EXPECT_EQ(statements.Select().codes.size(), 2u + 2 * kRounds + 1000 + 1);

    // Another workstation commits and then holds the tables lock a while (a catalog change
    // under way, perhaps of this table): the next run checks under the tables lock once it is
    // free (or without it, when the other let it go first), and sees the row.
    peer.Signal('l');
    ASSERT_EQ(peer.Wait(), 'd');
    const int64_t locks_before_check = DiskTableCatalog::TablesLockCalls.load();
    EXPECT_EQ(statements.Select().codes.size(), 2u + 2 * kRounds + 1000 + 2);
    EXPECT_LE(DiskTableCatalog::TablesLockCalls.load() - locks_before_check, 1);

    // Another workstation opens the table alone between two runs: the runs meanwhile are
    // refused as a lock, never answered from under it, and the kept tables stay.
    const ItemStatements::Seen before = statements.Select();
    peer.Signal('x');
    ASSERT_EQ(peer.Wait(), 't') << "a table kept open between runs kept another workstation out";
    const int64_t under_lock = TVelLocalCursor::OpenCount.load();
    try {
      statements.Select();
      ADD_FAILURE() << "a run read a table another workstation has alone";
    } catch (const std::exception& e) {
      EXPECT_TRUE(IsLockConflict(e)) << e.what();
    }
    EXPECT_FALSE(statements.Insert("V", "v"));
    peer.Signal('u');
    ASSERT_EQ(peer.Wait(), 'd');
    EXPECT_EQ(statements.Select().codes, before.codes);
    EXPECT_TRUE(statements.Insert("U", "u"));
    // One more result; no table opened again.
    EXPECT_EQ(TVelLocalCursor::OpenCount.load() - under_lock, 1);

    // A change of the definition between runs goes through and the next runs read it.
    peer.Signal('a');
    ASSERT_EQ(peer.Wait(), 't') << "a table kept open between runs held off a restructure";
    const ItemStatements::Seen changed = statements.Select();
    EXPECT_EQ(changed.fields, before.fields + 1);
    EXPECT_EQ(changed.codes.size(), before.codes.size() + 1);
    EXPECT_TRUE(statements.Insert("W", "w"));
    EXPECT_EQ(statements.Select().codes.size(), before.codes.size() + 2);
  }
  ItemStatements again(true);
  const ItemStatements::Seen after = again.Select();
  EXPECT_EQ(after.fields, 4);
  EXPECT_EQ(after.codes.size(), 2u + 2 * 50u + 1000u + 2u + 2u);
}

}  // namespace
}  // namespace vel
