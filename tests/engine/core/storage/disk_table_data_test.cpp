// The disk table through cursors, in one process and across two processes sharing the file.
#include "engine/core/storage/disk_table_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/base/compression.h"
#include "engine/core/base/vel_exception.h"
#include "engine/core/schema/constraint_defs.h"
#include "engine/core/schema/field_defs.h"
#include "engine/core/schema/index_defs.h"
#include "engine/core/table/cursor.h"
#include "platform/os/system.h"
#include "tests/engine/core/pages/page_test_support.h"
#include "tests/engine/core/storage/disk_connection.h"
#include "tests/engine/core/storage/disk_table_side.h"
#include "tests/engine/core/storage/table_fixture.h"

namespace vel {
namespace {

using storage_testing::kId;
using storage_testing::Row;
using ::vel::testing::NativeErrorOf;

std::string Text(const std::vector<Row>& rows) {
  std::ostringstream out;
  for (const Row& r : rows) out << r.id << ":" << r.name << ":" << r.blob.size() << ";";
  return out.str();
}

using Side = storage_testing::DiskTableSide;

class DiskTableTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::CreateDatabaseFile(tmp.path, 5); }
  testing::TempPath tmp;
  testing::CountingSleeper sleeper;
  platform::ScopedSleeper scoped{&sleeper};
};

TEST_F(DiskTableTest, CreateChangeReopenAndDrop) {
  const std::string big(9000, 'q');
  {
    Side a(tmp.path, true);
    a.Create();
    a.Open();
    ASSERT_TRUE(a.Insert({1, "carol", big}));
    ASSERT_TRUE(a.Insert({2, "alice", "first"}));
    ASSERT_TRUE(a.Insert({3, "bob", "<null>"}));
    ASSERT_TRUE(a.Update(2, {2, "dave", "second"}));
    ASSERT_TRUE(a.Delete(3));
    EXPECT_EQ(a.All(), (std::vector<Row>{{1, "carol", big}, {2, "dave", "second"}}));
    EXPECT_EQ(a.All(a.IndexId()), (std::vector<Row>{{1, "carol", big}, {2, "dave", "second"}}));
    EXPECT_EQ(a.table->InternalGetRecordCount(*a.cursor), 2);
    a.Close();
  }
  {
    Side b(tmp.path, true);
    b.Open();
    EXPECT_EQ(b.All(), (std::vector<Row>{{1, "carol", big}, {2, "dave", "second"}}));
    EXPECT_EQ(b.table->InternalGetRecordCount(*b.cursor), 2);
    // Emptying gives every page back and restarts the counters.
    b.Close();
    b.table->EmptyTable(b.cursor.get());
    b.Open();
    EXPECT_TRUE(b.All().empty());
    EXPECT_EQ(b.table->GetMaxRecordPosition(b.connection.SessionID()), 0);
    ASSERT_TRUE(b.Insert({7, "eve", "again"}));
    b.Close();
    b.table->DropTable(b.cursor.get(), false);
    EXPECT_FALSE(b.connection.TableListed("T"));
  }
  EXPECT_EQ(testing::ReadRaw(tmp.path)[42], 2);  // consistent
}

TEST_F(DiskTableTest, RenameKeepsTheOpenObjectAndTheNextOpenUsesTheNewName) {
  Side a(tmp.path, true);
  a.Create();
  a.Open();
  ASSERT_TRUE(a.Insert({1, "carol", "value"}));
  a.Close();
  a.table->RenameTable("U", a.cursor.get());
  EXPECT_FALSE(a.connection.TableListed("T"));
  EXPECT_TRUE(a.connection.TableListed("U"));
  EXPECT_EQ(a.table->Name, "T");
  Side b(tmp.path, true);
  b.cursor->TableName = "U";
  b.Open();
  EXPECT_EQ(b.All(), (std::vector<Row>{{1, "carol", "value"}}));
  b.Close();
}

TEST_F(DiskTableTest, ExclusiveOpenBesideAnotherCursorOfTheProcess) {
  Side a(tmp.path, true);
  a.Create();
  a.Open();
  TVelCursor second;
  second.TableName = "T";
  second.SessionID = a.connection.SessionID();
  second.ExclusiveRequest = 1;
  EXPECT_EQ(NativeErrorOf([&] { second.AttachTableData(a.table.get()); }), 20242);
  a.Close();
}

// A cursor on a table object of the database (found or made by name).
struct OpenCursor {
  OpenCursor(TVelDiskTableData* table, int32_t session_id, const std::string& name = "T") {
    cursor.TableName = name;
    cursor.SessionID = session_id;
    cursor.AttachTableData(table);
    cursor.OwnRecordBuffer(TVelRecordSlot::Record);
  }
  ~OpenCursor() {
    cursor.FreeOwnedRecordBuffers();
    cursor.DetachTableData();
  }
  TVelCursor cursor;
};

// The child answers commands on its own connection to the file.
class RealSleeper : public platform::Sleeper {
 public:
  void SleepMs(int64_t milliseconds) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  }
};

std::function<std::string(const std::string&)> TableChild(const std::string& path) {
  auto side = std::make_shared<std::unique_ptr<Side>>();
  return [path, side](const std::string& request) -> std::string {
    if (request.empty()) {
      static testing::CountingSleeper quiet;
      platform::SetSleeper(&quiet);
      *side = std::make_unique<Side>(path, true);
      return "ready";
    }
    Side& s = **side;
    if (request == "open") {
      s.Open();
      return "ok";
    }
    if (request == "open exclusive") {
      s.Open(true);
      return "ok";
    }
    if (request == "all") return Text(s.All());
    if (request == "count") return std::to_string(s.table->InternalGetRecordCount(*s.cursor));
    if (request == "change") {
      const bool u = s.Update(1, {1, "carol", "changed by the child"});
      const bool d = s.Delete(2);
      const bool i = s.Insert({4, "frank", std::string(6000, 'f')});
      return u && d && i ? "ok" : "failed";
    }
    if (request == "lock write")
      return s.table->LockTable(s.connection.SessionID(), 4, 1, 10) ? "ok" : "no";
    if (request == "real sleep") {
      static RealSleeper real;
      platform::SetSleeper(&real);
      return "ok";
    }
    if (request == "write locked") {
      // A writer as the components write: under the table's write lock.
      if (!s.table->LockTable(s.connection.SessionID(), 4, kTableReadLockAttempts,
                              kTableReadLockSleepMs))
        return "no";
      const bool u = s.Update(1, {1, "CAROL", "bytes changed by the child"});
      const bool i = s.Insert({100, "zed", "added by the child"});
      s.table->UnlockTable(s.connection.SessionID(), 4);
      return u && i ? "ok" : "failed";
    }
    if (request == "scan in runs") {
      // Scans in runs until the parent says stop, then once more; answers the last scan.
      std::string last;
      bool told = false;
      for (int scans = 0;; ++scans) {
        {
          TVelReadRun run(*s.table, *s.cursor);
          last = Text(s.All());
        }
        if (scans == 0) std::ofstream(path + ".scanning").put('1');
        if (told) break;
        told = std::filesystem::exists(path + ".stop");
      }
      return last;
    }
    if (request == "lock L write") {
      // Another table of the same file: its write lock, waiting (in real time) for readers.
      auto* l = dynamic_cast<TVelDiskTableData*>(s.connection.Database()->GetTableData("L"));
      OpenCursor other(l, s.connection.SessionID(), "L");
      if (!l->LockTable(s.connection.SessionID(), 4, 250, kTableReadLockSleepMs)) return "no";
      return l->UnlockTable(s.connection.SessionID(), 4) ? "ok" : "failed";
    }
    if (request == "lock first record") {
      s.cursor->BOF = 1;
      if (s.cursor->GetRecord(grmNext) != nrOK) return "none";
      return s.table->LockRecord(s.connection.SessionID(), s.cursor->RecordID, 1, 10) ? "ok" : "no";
    }
    if (request == "unlock record")
      return s.table->UnlockRecord(s.connection.SessionID(), s.cursor->RecordID) ? "ok" : "no";
    if (request == "unlock write")
      return s.table->UnlockTable(s.connection.SessionID(), 4) ? "ok" : "no";
    if (request == "close") {
      s.Close();
      return "ok";
    }
    if (request == "quit") {
      side->reset();
      return "bye";
    }
    return "?";
  };
}

// Creates and opens the table with rows 1..count ("n<id>", "v<id>"); answers them.
std::vector<Row> CreateNumbered(Side& a, int32_t count) {
  a.Create();
  a.Open();
  std::vector<Row> rows;
  for (int32_t id = 1; id <= count; ++id) {
    rows.push_back({id, "n" + std::to_string(id), "v" + std::to_string(id)});
    EXPECT_TRUE(a.Insert(rows.back()));
  }
  return rows;
}

TEST_F(DiskTableTest, TwoProcessesShareTheTable) {
  const std::string big(9000, 'q');
  Side a(tmp.path, true);
  a.Create();
  a.Open();
  ASSERT_TRUE(a.Insert({1, "carol", big}));
  ASSERT_TRUE(a.Insert({2, "alice", "first"}));
  ASSERT_TRUE(a.Insert({3, "bob", "<null>"}));

  testing::ChildProcess child(TableChild(tmp.path));
  ASSERT_EQ(child.FirstAnswer(), "ready");
  ASSERT_EQ(child.Ask("open"), "ok");
  EXPECT_EQ(child.Ask("all"), Text(a.All()));
  ASSERT_EQ(child.Ask("change"), "ok");
  // frank took the slot alice's record left (the lowest free one).
  EXPECT_EQ(a.All(), (std::vector<Row>{{1, "carol", "changed by the child"},
                                       {4, "frank", std::string(6000, 'f')},
                                       {3, "bob", "<null>"}}));
  EXPECT_EQ(a.table->InternalGetRecordCount(*a.cursor), 3);
  EXPECT_EQ(a.All(a.IndexId()).size(), 3u);

  // A read that cannot get its lock fails loudly instead of looking like the end.
  ASSERT_EQ(child.Ask("lock write"), "ok");
  a.cursor->BOF = 1;
  EXPECT_EQ(NativeErrorOf([&] { a.cursor->GetRecord(grmNext); }), 20212);
  EXPECT_EQ(NativeErrorOf([&] { a.table->InternalGetRecordCount(*a.cursor); }), 20218);
  ASSERT_EQ(child.Ask("unlock write"), "ok");

  // Exclusive access while the other process has the table open.
  a.Close();
  EXPECT_EQ(NativeErrorOf([&] { a.Open(true); }), 20208);
  EXPECT_EQ(NativeErrorOf([&] { a.table->DropTable(a.cursor.get(), false); }), 20208);
  EXPECT_TRUE(a.connection.TableListed("T"));  // the failed drop left it intact
  ASSERT_EQ(child.Ask("close"), "ok");
  ASSERT_EQ(child.Ask("open exclusive"), "ok");
  EXPECT_EQ(NativeErrorOf([&] { a.Open(); }), 20209);
  ASSERT_EQ(child.Ask("close"), "ok");
  child.Ask("quit");

  a.table->DropTable(a.cursor.get(), false);
  EXPECT_FALSE(a.connection.TableListed("T"));
}

// Searches and the walk over all records read under the table's read lock like every
// other read: while another process holds the write lock they wait and then fail loudly,
// instead of reading pages that its commit may change between two of their reads.
TEST_F(DiskTableTest, SearchesAndRecordWalksReadUnderTheReadLock) {
  Side a(tmp.path, true);
  a.Create();
  a.Open();
  for (int32_t id = 1; id <= 20; ++id) {
    ASSERT_TRUE(a.Insert({id, "n" + std::to_string(id), "v"}));
  }
  testing::ChildProcess child(TableChild(tmp.path));
  ASSERT_EQ(child.FirstAnswer(), "ready");
  ASSERT_EQ(child.Ask("open"), "ok");
  TVelRecordID found;
  auto search = [&] {
    return a.table->Search(*a.cursor, nullptr, false, nullptr, &found, true, true, nullptr);
  };
  auto walk = [&] { a.cursor->Bitmap().IncludeAll(a.cursor->SessionID); };
  ASSERT_EQ(child.Ask("lock write"), "ok");
  EXPECT_EQ(NativeErrorOf([&] { search(); }), 20212);
  EXPECT_EQ(NativeErrorOf(walk), 20212);
  ASSERT_EQ(child.Ask("unlock write"), "ok");
  EXPECT_TRUE(search());
  walk();
  EXPECT_EQ(a.cursor->Bitmap().GetCount(), 20);
  ASSERT_EQ(child.Ask("close"), "ok");
  child.Ask("quit");
}

// A grid page read in a run: the writer is kept out while the run holds the read lock;
// after the run, a commit made under the write lock is seen by the next read, including the
// changed bytes of a record whose page this process had cached.
TEST_F(DiskTableTest, ReadRunKeepsWritersOutAndTheNextReadSeesTheirCommit) {
  Side a(tmp.path, true);
  a.Create();
  a.Open();
  std::vector<Row> rows;
  for (int32_t id = 1; id <= 30; ++id) {
    rows.push_back({id, id == 1 ? "carol" : "n" + std::to_string(id), "v" + std::to_string(id)});
    ASSERT_TRUE(a.Insert(rows.back()));
  }
  testing::ChildProcess child(TableChild(tmp.path));
  ASSERT_EQ(child.FirstAnswer(), "ready");
  ASSERT_EQ(child.Ask("open"), "ok");
  {
    TVelReadRun run(*a.table, *a.cursor);
    a.cursor->BOF = 1;
    for (int k = 0; k < 10; ++k) {
      ASSERT_EQ(a.cursor->GetRecord(grmNext), nrOK);
      EXPECT_EQ(a.Current(), rows[k]);
    }
    // The run holds the read lock between its reads.
    EXPECT_EQ(child.Ask("lock write"), "no");
  }
  ASSERT_EQ(child.Ask("write locked"), "ok");
  rows[0] = {1, "CAROL", "bytes changed by the child"};
  rows.push_back({100, "zed", "added by the child"});
  {
    TVelReadRun run(*a.table, *a.cursor);
    a.cursor->BOF = 1;
    ASSERT_EQ(a.cursor->GetRecord(grmNext), nrOK);
    EXPECT_EQ(a.Current(), rows[0]);
    EXPECT_EQ(a.All(), rows);
    EXPECT_EQ(a.table->InternalGetRecordCount(*a.cursor), 31);
  }
  // Outside a run as well: every read takes the lock and looks at the commit counter.
  ASSERT_EQ(child.Ask("write locked"), "ok");
  rows.push_back(rows.back());
  EXPECT_EQ(a.All(), rows);
  ASSERT_EQ(child.Ask("close"), "ok");
}

// A session holding the table's write lock reads without the read lock: it still reads
// what another process committed before it took the lock, each time it takes it anew, and
// a change of a record that process holds still needs the record lock. Reads under a read
// lock held around them (as a statement holds it from its first row to its last) look at
// the commit counter once per lock the same way.
TEST_F(DiskTableTest, UnderItsWriteLockASessionReadsEarlierCommitsAndMeetsHeldRecords) {
  Side a(tmp.path, true);
  std::vector<Row> rows = CreateNumbered(a, 30);
  testing::ChildProcess child(TableChild(tmp.path));
  ASSERT_EQ(child.FirstAnswer(), "ready");
  ASSERT_EQ(child.Ask("open"), "ok");
  const int32_t session = a.connection.SessionID();
  EXPECT_EQ(a.All(), rows);  // every page is in A's cache now
  int32_t commits = 0;
  for (const uint8_t type : {uint8_t{4}, kTableLockRead}) {
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(std::to_string(type) + " round " + std::to_string(round));
      ASSERT_EQ(child.Ask("write locked"), "ok");
      ++commits;
      rows[0] = {1, "CAROL", "bytes changed by the child"};
      rows.push_back({100, "zed", "added by the child"});
      ASSERT_TRUE(a.table->LockTable(session, type, 10, 1));
      EXPECT_EQ(a.All(), rows);
      EXPECT_EQ(a.table->InternalGetRecordCount(*a.cursor), 30 + commits);
      EXPECT_EQ(child.Ask("lock write"), "no");
      EXPECT_EQ(a.All(), rows);
      ASSERT_TRUE(a.table->UnlockTable(session, type));
    }
  }

  ASSERT_EQ(child.Ask("lock first record"), "ok");
  a.cursor->BOF = 1;
  ASSERT_EQ(a.cursor->GetRecord(grmNext), nrOK);
  const TVelRecordID held = a.cursor->RecordID;
  ASSERT_EQ(a.cursor->GetRecord(grmNext), nrOK);
  const TVelRecordID free = a.cursor->RecordID;
  EXPECT_TRUE(a.table->RecordLockNeeded(session, free));  // no write lock: as always
  ASSERT_TRUE(a.table->LockTable(session, 4, 10, 1));
  EXPECT_TRUE(a.table->RecordLockNeeded(session, held));
  EXPECT_FALSE(a.table->RecordLockNeeded(session, free));
  ASSERT_TRUE(a.table->UnlockTable(session, 4));
  ASSERT_EQ(child.Ask("unlock record"), "ok");
  ASSERT_EQ(child.Ask("close"), "ok");
}

// Changes made under one write lock keep the counters they saved from one change to the
// next; a change under the next write lock reads them again and so counts what another
// process changed in between.
TEST_F(DiskTableTest, ChangesUnderAWriteLockCountOnTopOfOtherWritersBetweenLocks) {
  Side a(tmp.path, true);
  a.Create();
  a.Open();
  testing::ChildProcess child(TableChild(tmp.path));
  ASSERT_EQ(child.FirstAnswer(), "ready");
  ASSERT_EQ(child.Ask("open"), "ok");
  const int32_t session = a.connection.SessionID();
  int64_t expected = 0;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(a.table->LockTable(session, 4, 10, 1));
    for (int32_t k = 0; k < 3; ++k) {
      const int32_t id = 10 * round + k + 1;
      ASSERT_TRUE(a.Insert({id, "a" + std::to_string(id), "x"}));
    }
    ASSERT_TRUE(a.Update(10 * round + 1, {10 * round + 1, "first", "y"}));
    ASSERT_TRUE(a.Delete(10 * round + 2));
    expected += 2;
    EXPECT_EQ(a.table->InternalGetRecordCount(*a.cursor), expected);
    ASSERT_TRUE(a.table->UnlockTable(session, 4));
    // The child's writer inserts one row (and changes the first).
    ASSERT_EQ(child.Ask("write locked"), "ok");
    ++expected;
    EXPECT_EQ(child.Ask("count"), std::to_string(expected));
  }
  EXPECT_EQ(a.table->InternalGetRecordCount(*a.cursor), expected);
  EXPECT_EQ(static_cast<int64_t>(a.All().size()), expected);
  ASSERT_EQ(child.Ask("close"), "ok");
}

// A writer asking for its lock while another process scans in runs without pause gets it
// within the reader's bound (it would otherwise have to hit the moment between two runs),
// and the reader's first scan after the commit sees the new row.
TEST_F(DiskTableTest, WriterGetsInWhileAnotherProcessScansInRuns) {
  RealSleeper real;
  platform::ScopedSleeper sleep_for_real(&real);
  Side a(tmp.path, true);
  a.Create();
  a.Open();
  std::vector<Row> rows;
  for (int32_t id = 1; id <= 200; ++id) {
    rows.push_back({id, "n" + std::to_string(id), "<null>"});
    ASSERT_TRUE(a.Insert(rows.back()));
  }
  testing::ChildProcess child(TableChild(tmp.path));
  ASSERT_EQ(child.FirstAnswer(), "ready");
  ASSERT_EQ(child.Ask("open"), "ok");
  ASSERT_EQ(child.Ask("real sleep"), "ok");
  std::string last_scan;
  std::thread scanner([&] { last_scan = child.Ask("scan in runs"); });
  while (!std::filesystem::exists(tmp.path + ".scanning"))
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const int32_t session = a.connection.SessionID();
  // Some 40 tries of 20 to 39 ms: far more than a run's bound, far less than the reader
  // needs to leave a gap a writer hits by chance.
  const bool locked = a.table->LockTable(session, 4, 40, kTableReadLockSleepMs);
  if (locked) {
    rows.push_back({300, "zed", "<null>"});
    EXPECT_TRUE(a.Insert(rows.back()));
    EXPECT_TRUE(a.table->UnlockTable(session, 4));
  }
  std::ofstream(tmp.path + ".stop").put('1');
  scanner.join();
  EXPECT_TRUE(locked);
  EXPECT_EQ(last_scan, Text(rows));
  ASSERT_EQ(child.Ask("close"), "ok");
  std::filesystem::remove(tmp.path + ".scanning");
  std::filesystem::remove(tmp.path + ".stop");
}

// A filtered step reads through a search nested in its own read. When the step is the one
// that takes the run's lock again (after the run's bound let it go), the nested search must
// find the lock kept rather than take a second count of its own: that count would outlive
// the run, and the session would keep the table's read lock, which stops every other
// workstation's writes to the table until the process ends.
TEST_F(DiskTableTest, FilteredStepsPastARunsBoundLeaveNoReadLockBehind) {
  Side a(tmp.path, true);
  a.Create();
  a.Open();
  for (int32_t id = 1; id <= 30; ++id) ASSERT_TRUE(a.Insert({id, "n", "<null>"}));
  testing::ChildProcess child(TableChild(tmp.path));
  ASSERT_EQ(child.FirstAnswer(), "ready");
  ASSERT_EQ(child.Ask("open"), "ok");
  a.cursor->FilterCallback = [](const uint8_t*) { return true; };
  int64_t steps = 0;
  {
    TVelReadRun run(*a.table, *a.cursor);
    // Round and round the table until the run has passed its bound of reads twice over.
    a.cursor->BOF = 1;
    while (steps < 2 * kReadRunMaxReads) {
      if (a.cursor->GetRecord(grmNext) != nrOK) {
        a.cursor->BOF = 1;
        a.cursor->EOF_ = 0;
        continue;
      }
      ++steps;
    }
    EXPECT_EQ(child.Ask("lock write"), "no");
  }
  a.cursor->FilterCallback = nullptr;
  EXPECT_EQ(child.Ask("lock write"), "ok") << "a read lock outlived the run";
  EXPECT_EQ(child.Ask("unlock write"), "ok");
  ASSERT_EQ(child.Ask("close"), "ok");
}

// A session that must wait for a lock gives back the read lock its run keeps on another
// table first. Here it waits for T, whose writer waits for that session's readers of L to
// leave before it lets T go: were the run to keep L, the two would wait for each other
// until their attempts ran out (three tills saving documents did, a minute at a time).
TEST_F(DiskTableTest, ASessionThatWaitsGivesBackTheReadLocksItsRunsKeepOnOtherTables) {
  {
    Side l(tmp.path, true);
    l.cursor->TableName = "L";
    l.Create();
    l.Open();
    ASSERT_TRUE(l.Insert({1, "first", "<null>"}));
    ASSERT_TRUE(l.Insert({2, "second", "<null>"}));
    l.Close();
  }
  Side a(tmp.path, true);
  a.Create();
  a.Open();
  ASSERT_TRUE(a.Insert({1, "carol", "<null>"}));
  testing::ChildProcess child(TableChild(tmp.path));
  ASSERT_EQ(child.FirstAnswer(), "ready");
  ASSERT_EQ(child.Ask("open"), "ok");
  ASSERT_EQ(child.Ask("lock write"), "ok");
  ASSERT_EQ(child.Ask("real sleep"), "ok");
  const int32_t session = a.connection.SessionID();
  auto* lines = dynamic_cast<TVelDiskTableData*>(a.connection.Database()->GetTableData("L"));
  ASSERT_NE(lines, nullptr);
  OpenCursor reader(lines, session, "L");
  std::string writer_of_l;
  {
    TVelReadRun run(*lines, reader.cursor);
    reader.cursor.BOF = 1;
    ASSERT_EQ(reader.cursor.GetRecord(grmNext), nrOK);
    std::thread writer([&] { writer_of_l = child.Ask("lock L write"); });
    // The child keeps T until it has had L's write lock; this wait's attempts pass at once.
    EXPECT_FALSE(a.table->LockTable(session, 4, 3, kTableReadLockSleepMs));
    writer.join();
    // The run reads on, taking the lock again.
    EXPECT_EQ(reader.cursor.GetRecord(grmNext), nrOK);
  }
  EXPECT_EQ(writer_of_l, "ok") << "the waiting session kept its run's read lock on L";
  ASSERT_EQ(child.Ask("unlock write"), "ok");
  EXPECT_TRUE(a.table->LockTable(session, 4, 3, kTableReadLockSleepMs));
  EXPECT_TRUE(a.table->UnlockTable(session, 4));
  ASSERT_EQ(child.Ask("close"), "ok");
}

// A transaction larger than its memory limit: its pages spill and come back at commit, so
// the table reads as it does without spilling, in a file of the same size; a rolled-back
// spilled transaction leaves the table as it was.
TEST_F(DiskTableTest, TransactionOverItsMemoryLimitCommitsAndRollsBackAsWithout) {
  auto row = [](int32_t id) {
    return Row{id, "name " + std::to_string(id % 997),
               id % 10 == 0 ? std::string(static_cast<size_t>(500 + id % 3000), 'b') : "<null>"};
  };
  std::vector<Row> rows;
  for (int32_t id = 1; id <= 3000; ++id) rows.push_back(row(id));
  int32_t sizes[2] = {};
  for (bool spill : {true, false}) {
    SCOPED_TRACE(spill ? "spilling" : "in memory");
    testing::TempPath path;
    testing::CreateDatabaseFile(path.path, 5);
    Side a(path.path, true);
    a.Create();
    a.Open();
    TVelPageManager& pages = *a.table->PageManager;
    pages.SetTransactionMemoryLimit(spill ? 16 * 4096 : int64_t{1} << 40);
    const int32_t session = a.connection.SessionID();
    a.cursor->InTransaction = 1;
    int32_t most_spilled = 0;
    for (const Row& r : rows) {
      ASSERT_TRUE(a.Insert(r));
      most_spilled = std::max(most_spilled, pages.SpilledPageCount(session));
    }
    EXPECT_EQ(most_spilled > 0, spill);
    a.connection.Database()->Commit(session, false);
    a.cursor->InTransaction = 0;
    EXPECT_EQ(a.All(), rows);
    EXPECT_EQ(a.All(a.IndexId()).size(), rows.size());
    sizes[spill ? 0 : 1] = static_cast<int32_t>(testing::ReadRaw(path.path).size());

    // A second transaction, spilled as well, rolled back.
    a.cursor->InTransaction = 1;
    for (int32_t id = 5001; id <= 7000; ++id) ASSERT_TRUE(a.Insert(row(id)));
    ASSERT_TRUE(a.Delete(2));
    a.connection.Database()->Rollback(session);
    a.cursor->InTransaction = 0;
    EXPECT_EQ(pages.SpilledPageCount(session), 0);
    EXPECT_EQ(a.All(), rows);
    EXPECT_EQ(a.table->InternalGetRecordCount(*a.cursor), static_cast<int64_t>(rows.size()));
    a.Close();
  }
  EXPECT_EQ(sizes[0], sizes[1]);
}

std::vector<int32_t> Ids(const std::vector<Row>& rows) {
  std::vector<int32_t> ids;
  for (const Row& r : rows) ids.push_back(r.id);
  return ids;
}

// A cursor of its own on a table object, with its record buffers.
TEST_F(DiskTableTest, DatabaseMakesOneTableObjectPerNameAndFreesItWithItsLastCursor) {
  Side a(tmp.path, true);
  a.Create();
  a.Open();
  ASSERT_TRUE(a.Insert({1, "carol", "x"}));
  a.Close();
  TVelDiskDatabaseData& db = *a.connection.Database();
  EXPECT_TRUE(db.TableExists("t"));  // from the file's table list, no object open
  EXPECT_FALSE(db.TableExists("U"));

  auto* table = dynamic_cast<TVelDiskTableData*>(db.GetTableData("t"));
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(db.GetTableData("T"), table);
  EXPECT_EQ(db.FindTableData("T"), table);
  EXPECT_EQ(db.TableDataCount(), 1);
  {
    auto first = std::make_unique<OpenCursor>(table, a.connection.SessionID());
    OpenCursor second(table, a.connection.SessionID());
    first.reset();
    EXPECT_FALSE(table->FreeIfNoCursors());
    EXPECT_EQ(table->InternalGetRecordCount(second.cursor), 1);
  }
  EXPECT_TRUE(table->FreeIfNoCursors());
  EXPECT_EQ(db.FindTableData("T"), nullptr);
  EXPECT_EQ(db.TableDataCount(), 0);
  // An object the database does not hold is not the database's to free.
  EXPECT_FALSE(a.table->FreeIfNoCursors());
}

TEST_F(DiskTableTest, TableObjectServesAgainAfterTheFileWasClosedAndReopened) {
  {
    Side a(tmp.path, true);
    a.Create();
    a.Open();
    ASSERT_TRUE(a.Insert({1, "carol", "x"}));
    a.Close();
  }
  TVelDiskDatabaseData db;
  db.database_name = tmp.path;
  UseDiskTableData(db);
  testing::TestSession session;
  session.multi_user = true;
  db.ConnectSession(&session);
  auto* table = static_cast<TVelDiskTableData*>(db.GetTableData("T"));
  {
    OpenCursor c(table, session.session_id);
    EXPECT_EQ(table->InternalGetRecordCount(c.cursor), 1);
  }
  db.DisconnectSession(&session);
  ASSERT_FALSE(db.IsOpen());
  db.ConnectSession(&session);
  ASSERT_EQ(db.GetTableData("T"), table);
  {
    OpenCursor c(table, session.session_id);
    EXPECT_EQ(table->InternalGetRecordCount(c.cursor), 1);
  }
  db.DisconnectSession(&session);
}

TEST_F(DiskTableTest, DatabaseWithoutTableKindRefusesToMakeTables) {
  TVelDiskDatabaseData db;
  db.database_name = tmp.path;
  testing::TestSession session;
  db.ConnectSession(&session);
  EXPECT_EQ(NativeErrorOf([&] { db.GetTableData("T"); }), 20135);
  EXPECT_EQ(db.TableDataCount(), 0);
  db.DisconnectSession(&session);
}

TEST_F(DiskTableTest, TemporaryIndexesPerSessionRebuiltAfterAnotherProcessChanges) {
  Side a(tmp.path, true);
  a.Create();
  a.Open();
  for (const Row& row :
       {Row{2, "alice", "<null>"}, Row{3, "bob", "<null>"}, Row{1, "carol", "<null>"}}) {
    ASSERT_TRUE(a.Insert(row));
  }
  // A second session of this process on the same database object and table object.
  TVelDiskDatabaseData& db = *a.connection.Database();
  testing::TestSession other;
  other.multi_user = true;
  db.ConnectSession(&other);
  ASSERT_NE(other.session_id, a.connection.SessionID());
  auto second = std::make_unique<OpenCursor>(a.table.get(), other.session_id);

  auto temporary_index = [&](TVelCursor& cursor) {
    std::string name;
    a.table->FindOrCreateIndex(cursor, {"ID"}, name, {"ASC"}, {"CASE"});
    const TVelIndexDef* def = a.table->IndexManager->IndexDefs().Find(name);
    EXPECT_TRUE(def && def->Temporary);
    return def ? def->ObjectID : -1;
  };
  auto walk = [&](TVelCursor& cursor, int32_t index_id) {
    std::vector<int32_t> ids;
    cursor.CurrentIndexID = index_id;
    cursor.BOF = 1;
    cursor.EOF_ = 0;
    while (cursor.GetRecord(grmNext) == nrOK) {
      int32_t id = 0;
      std::memcpy(&id, cursor.RecordBuffer() + a.Offset(kId), 4);
      ids.push_back(id);
    }
    cursor.CurrentIndexID = -1;
    return ids;
  };

  const int32_t mine = temporary_index(*a.cursor);
  EXPECT_EQ(temporary_index(*a.cursor), mine);
  const int32_t theirs = temporary_index(second->cursor);
  EXPECT_NE(theirs, mine);
  EXPECT_EQ(temporary_index(second->cursor), theirs);
  EXPECT_EQ(a.table->IndexManager->IndexDefs().FindByObjectID(mine)->OwnerSessionID,
            a.connection.SessionID());
  EXPECT_EQ(walk(*a.cursor, mine), (std::vector<int32_t>{1, 2, 3}));

  // The other process deletes 2 and adds 4: both sessions' indexes follow.
  testing::ChildProcess child(TableChild(tmp.path));
  ASSERT_EQ(child.FirstAnswer(), "ready");
  ASSERT_EQ(child.Ask("open"), "ok");
  ASSERT_EQ(child.Ask("change"), "ok");
  ASSERT_EQ(child.Ask("close"), "ok");
  child.Ask("quit");
  EXPECT_EQ(walk(*a.cursor, mine), (std::vector<int32_t>{1, 3, 4}));
  EXPECT_EQ(walk(second->cursor, theirs), (std::vector<int32_t>{1, 3, 4}));
  EXPECT_EQ(Ids(a.All()).size(), 3u);
  EXPECT_EQ(temporary_index(*a.cursor), mine);  // still the same index after the rebuild

  second.reset();
  db.DisconnectSession(&other);
  a.Close();
}

}  // namespace
}  // namespace vel
