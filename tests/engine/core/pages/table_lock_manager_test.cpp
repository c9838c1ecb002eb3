// Table and record locks: the compatibility matrix within one process and across two,
// covering and counting, record locks, the commit-time upgrade, and the release of the
// whole-file lock and the critical section on every path.
#include "engine/core/pages/table_lock_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <vector>
#include <thread>

#include "catalog_test_support.h"
#include "tests/support/vel_test_util.h"

namespace vel::testing {
namespace {

// Both the database file and the lock files are created for this many sessions, so valid session
// IDs run from 0 to 4, and kN itself serves as the first ID out of range.
constexpr int32_t kN = 5;

// [held][wanted] as the locking rules state them, with the exception that a change inside
// a transaction (3) may go on beside an edit outside one (2).
constexpr int kGranted[7][7] = {
    {1, 1, 1, 1, 1, 1, 0}, {1, 1, 1, 1, 0, 1, 0}, {1, 1, 1, 1, 1, 1, 0}, {1, 1, 0, 0, 0, 1, 0},
    {1, 0, 1, 0, 0, 1, 0}, {1, 1, 1, 1, 1, 1, 0}, {0, 0, 0, 0, 0, 0, 0},
};

// Runs lock requests of its own connection: "lock <table> <type> <attempts>",
// "unlock <table> <type>", "record <table> <page> <slot>", "unrecord <table>".
std::string LockCommand(TVelDiskDatabaseData& db, TVelDatabaseSession& session,
                        const std::string& request) {
  std::istringstream in(request);
  std::string verb;
  int32_t table = 0;
  in >> verb >> table;
  // The file object lives for one request only. The locks are kept by the connection's lock
  // manager, so a later "unlock" through a new object on the same first page still finds them.
  TVelTableLocksFile file(db.DiskPageManager());
  file.Open(table);
  TVelDatabaseTableLockManager& locks = *db.LockManager();
  if (verb == "lock") {
    // A request that ends after the type leaves attempts at 1, so it is tried once and never
    // sleeps.
    int type = 0, attempts = 1;
    in >> type >> attempts;
    return locks.LockTable(session.session_id, static_cast<uint8_t>(type), file, attempts, 20)
               ? "1"
               : "0";
  }
  if (verb == "unlock") {
    int type = 0;
    in >> type;
    return locks.UnlockTable(session.session_id, static_cast<uint8_t>(type), file, false, false)
               ? "1"
               : "0";
  }
  if (verb == "record") {
    TVelRecordID id;
    in >> id.page >> id.slot;
    return locks.LockRecord(session.session_id, file, id, 3, 100) ? "1" : "0";
  }
  if (verb == "unrecord") {
    // The empty record ID is enough here: a session has at most one record lock per table, so
    // session and table already say which lock to release.
    return locks.UnlockRecord(session.session_id, file, TVelRecordID{}) ? "1" : "0";
  }
  // An unknown verb answers neither "1" nor "0", so a misspelt request fails the comparison in the
  // test instead of passing for a refusal.
  return "?";
}

// One connection in this process carries two sessions, a_ with ID 0 and b_ with ID 1, and pa_ and
// pb_ are the lock files of two tables. Tests ask the lock manager directly, use Child() for a
// competitor in another process, and look at the locked bytes through a RawProbe to see what other
// processes would meet.
class TableLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateDatabaseFile(file_.path, kN);
    db_.database_name = file_.path;
    ASSERT_EQ(ConnectAnswer(db_, a_), "ID 0");
    ASSERT_EQ(ConnectAnswer(db_, b_), "ID 1");
    TVelTableLocksFile table_a(db_.DiskPageManager()), table_b(db_.DiskPageManager());
    table_a.CreateFile(kN);
    table_b.CreateFile(kN);
    // A child opens these tables by page number from the database file, and changed pages reach
    // that file only with a commit, so this must come before any child is asked for a lock.
    db_.Commit(kSystemSessionID, false);
    pa_ = std::make_unique<TVelTableLocksFile>(db_.DiskPageManager());
    pb_ = std::make_unique<TVelTableLocksFile>(db_.DiskPageManager());
    pa_->Open(table_a.GetFirstPage());
    pb_->Open(table_b.GetFirstPage());
  }
  void TearDown() override {
    // A test may have disconnected a session itself, as the last one does with b_; the check for
    // -1 keeps it from being disconnected twice.
    if (a_.session_id != -1) db_.DisconnectSession(&a_);
    if (b_.session_id != -1) db_.DisconnectSession(&b_);
  }

  TVelDatabaseTableLockManager& Locks() { return *db_.LockManager(); }
  // The default is "ID 2" because a_ and b_ already hold 0 and 1; a test that frees a slot first
  // must pass the ID it expects. Reading the first answer here also means the child is connected
  // before the test goes on.
  std::unique_ptr<ChildProcess> Child(const char* expected_id = "ID 2") {
    auto child = std::make_unique<ChildProcess>(ConnectedChild(file_.path, true, LockCommand));
    EXPECT_EQ(child->FirstAnswer(), expected_id);
    return child;
  }
  // Builds a request for LockCommand, naming the table by its first page. Negative arguments are
  // left out while 0 is kept, since 0 is a valid lock type: on first page 12, type 4 with 1
  // attempt gives "lock 12 4 1".
  static std::string Cmd(const char* verb, const TVelTableLocksFile& file, int a = -1, int b = -1) {
    std::string s = std::string(verb) + " " + std::to_string(file.GetFirstPage());
    if (a >= 0) s += " " + std::to_string(a);
    if (b >= 0) s += " " + std::to_string(b);
    return s;
  }
  // Whether session s's byte of the lock type is locked, seen from outside the process.
  bool TypeByteLocked(TVelTableLocksFile& file, int32_t s, int type) {
    return ByteLockedFromOutside(file, type * kN + s);
  }
  bool ByteLockedFromOutside(TVelTableLocksFile& file, int32_t position) {
    // A position counts data bytes only, so it is first split into a page of the lock file and an
    // offset within that page's data; the page header is then added back to get the place in the
    // database file.
    const TVelDirectFilePlace place = DirectFilePlace(position, db_.DiskPageManager()->DataSize());
    const int32_t page_no = file.File()->PageNumbers()[place.page_index];
    RawProbe probe(file_.path);
    return probe.IsLocked(db_.DiskPageManager()->GetPageOffset(page_no) + kPageHeaderSize +
                          place.data_offset);
  }
  bool WholeFileLockedFromOutside(TVelTableLocksFile& file) {
    RawProbe probe(file_.path);
    // The whole-file lock is the first byte of the first page's header. Type bytes start after the
    // header, so the two can't be mistaken for each other.
    return probe.IsLocked(db_.DiskPageManager()->GetPageOffset(file.GetFirstPage()));
  }

  TempPath file_;
  CountingSleeper sleeper_;
  // Sends the waits of this process to sleeper_, which only counts them, so a test can run through
  // thousands of attempts without spending the time.
  platform::ScopedSleeper scoped_{&sleeper_};
  TVelDiskDatabaseData db_;
  TestSession a_ = MakeSession(true), b_ = MakeSession(true);
  // Declared after db_, so they are destroyed before the object whose page manager they were built
  // with.
  std::unique_ptr<TVelTableLocksFile> pa_, pb_;
};

TEST(LockTypeTest, CoveringFollowsFromTheMatrix) {
  // Entry a lists the types that a covers: those that keep out nothing a does not keep out as
  // well. Type 1 is refused beside 4 and 6, type 4 beside 1, 3, 4 and 6, so 4 covers 1. The
  // exception in kGranted does not count here: by the plain rules 3 is also refused beside 2,
  // which 4 is not, so 4 does not cover 3.
  const char* covers[7] = {"05", "015", "025", "01235", "01245", "05", "0123456"};
  for (int a = 0; a < 7; ++a) {
    for (int b = 0; b < 7; ++b) {
      const bool expected =
          std::string(covers[a]).find(static_cast<char>('0' + b)) != std::string::npos;
      EXPECT_EQ(LockTypeCovers(a, b), expected) << a << " covers " << b;
    }
  }
}

TEST_F(TableLockTest, MatrixWithinOneProcess) {
  for (int held = 0; held < 7; ++held) {
    for (int wanted = 0; wanted < 7; ++wanted) {
      SCOPED_TRACE(::testing::Message() << "held " << held << " wanted " << wanted);
      // With one attempt a refusal comes back at once. The held lock is asserted because the rest
      // of the cell means nothing without it.
      ASSERT_TRUE(Locks().LockTable(0, held, *pb_, 1, 20));
      const bool granted = Locks().LockTable(1, wanted, *pb_, 1, 20);
      EXPECT_EQ(granted, kGranted[held][wanted] == 1);
      if (granted) {
        EXPECT_TRUE(Locks().UnlockTable(1, wanted, *pb_, false, false));
      }
      EXPECT_TRUE(Locks().UnlockTable(0, held, *pb_, false, false));
      // Both lists must be empty after every cell, or a leftover lock would change the answers of
      // the cells that follow.
      EXPECT_TRUE(Locks().List(0).Empty());
      EXPECT_TRUE(Locks().List(1).Empty());
    }
  }
}

TEST_F(TableLockTest, MatrixAcrossTwoProcesses) {
  auto child = Child();
  for (int held = 0; held < 7; ++held) {
    for (int wanted = 0; wanted < 7; ++wanted) {
      SCOPED_TRACE(::testing::Message() << "held " << held << " wanted " << wanted);
      ASSERT_EQ(child->Ask(Cmd("lock", *pa_, held, 1)), "1");
      const bool granted = Locks().LockTable(0, wanted, *pa_, 1, 20);
      EXPECT_EQ(granted, kGranted[held][wanted] == 1);
      if (granted) {
        // Session 0 holds nothing else on this table, so no other lock can cover the request and a
        // granted one must show its own byte.
        EXPECT_TRUE(TypeByteLocked(*pa_, 0, wanted));
        EXPECT_TRUE(Locks().UnlockTable(0, wanted, *pa_, false, false));
      }
      ASSERT_EQ(child->Ask(Cmd("unlock", *pa_, held)), "1");
    }
  }
  // The other way round: this process holds, the child asks.
  for (int held = 0; held < 7; ++held) {
    for (int wanted = 0; wanted < 7; ++wanted) {
      SCOPED_TRACE(::testing::Message() << "parent held " << held << " wanted " << wanted);
      ASSERT_TRUE(Locks().LockTable(0, held, *pa_, 1, 20));
      const std::string granted = child->Ask(Cmd("lock", *pa_, wanted, 1));
      // The holder is the first index whichever process it is in. The matrix is not symmetric, so
      // swapping the indexes would fail: 3 is granted beside a held 2, but 2 is refused beside a
      // held 3.
      EXPECT_EQ(granted, kGranted[held][wanted] ? "1" : "0");
      if (granted == "1") {
        EXPECT_EQ(child->Ask(Cmd("unlock", *pa_, wanted)), "1");
      }
      EXPECT_TRUE(Locks().UnlockTable(0, held, *pa_, false, false));
    }
  }
}

TEST_F(TableLockTest, TypeByteSitsAtTypeTimesNPlusSession) {
  // With N = 5, session 1's open lock is position 1 and its write lock position 21.
  ASSERT_TRUE(Locks().LockTable(1, ltTableOpen, *pa_, 1, 20));
  EXPECT_TRUE(ByteLockedFromOutside(*pa_, 1));
  // Position 0 is the same lock type for session 0, which has not asked for it.
  EXPECT_FALSE(ByteLockedFromOutside(*pa_, 0));
  ASSERT_TRUE(Locks().LockTable(1, ltWrite, *pa_, 1, 20));
  EXPECT_TRUE(ByteLockedFromOutside(*pa_, 21));
  // The whole-file lock is given back after each change.
  EXPECT_FALSE(WholeFileLockedFromOutside(*pa_));
  // Another session's open lock keeps an exclusive open out; the session's own does not.
  ASSERT_TRUE(Locks().LockTable(1, ltTableOpen, *pb_, 1, 20));
  EXPECT_FALSE(Locks().LockTable(0, ltExclusiveOpen, *pb_, 1, 20));
  Locks().UnlockTable(1, ltTableOpen, *pb_, false, false);
  ASSERT_TRUE(Locks().LockTable(0, ltExclusiveOpen, *pb_, 1, 20));
  // Unlike the other types, an exclusive open keeps the whole-file lock for as long as it is held.
  EXPECT_TRUE(WholeFileLockedFromOutside(*pb_));
  Locks().UnlockTable(0, ltExclusiveOpen, *pb_, false, false);
  EXPECT_FALSE(WholeFileLockedFromOutside(*pb_));
  Locks().UnlockTable(1, ltWrite, *pa_, false, false);
  Locks().UnlockTable(1, ltTableOpen, *pa_, false, false);
}

TEST_F(TableLockTest, CoveredRequestsTakeNoByteAndCountsNeedAsManyReleases) {
  ASSERT_TRUE(Locks().LockTable(0, ltTransacted, *pa_, 1, 20));
  ASSERT_TRUE(Locks().LockTable(0, ltRead, *pa_, 1, 20));
  // Type 3 covers type 1, so the read is only noted in the lock manager. On the other table
  // nothing covers it, and the same request takes its byte.
  EXPECT_FALSE(TypeByteLocked(*pa_, 0, ltRead));
  ASSERT_TRUE(Locks().LockTable(0, ltRead, *pb_, 1, 20));
  EXPECT_TRUE(TypeByteLocked(*pb_, 0, ltRead));

  // Type 1 on B covers type 0, so the counted open lock goes on a table with nothing held.
  TVelTableLocksFile fresh(db_.DiskPageManager());
  fresh.CreateFile(kN);
  db_.Commit(kSystemSessionID, false);
  ASSERT_TRUE(Locks().LockTable(0, ltTableOpen, fresh, 1, 20));
  // The second request only raises the count. The byte stays locked through the first release and
  // goes with the second.
  ASSERT_TRUE(Locks().LockTable(0, ltTableOpen, fresh, 1, 20));
  EXPECT_TRUE(Locks().UnlockTable(0, ltTableOpen, fresh, false, false));
  EXPECT_TRUE(TypeByteLocked(fresh, 0, ltTableOpen));
  EXPECT_TRUE(Locks().UnlockTable(0, ltTableOpen, fresh, false, false));
  EXPECT_FALSE(TypeByteLocked(fresh, 0, ltTableOpen));
  // A release without a matching lock is an error, not a false result; with the fourth argument
  // true the same call succeeds instead.
  EXPECT_VEL_ERROR(20202, Locks().UnlockTable(0, ltTableOpen, fresh, false, false));
  EXPECT_TRUE(Locks().UnlockTable(0, ltTableOpen, fresh, true, false));

  ASSERT_TRUE(Locks().LockTable(0, ltEdit, *pb_, 1, 20));
  // Edit locks are not counted: the session that already holds one is refused a second, so a
  // single release is enough below.
  EXPECT_FALSE(Locks().LockTable(0, ltEdit, *pb_, 1, 20));

  // On the first table the read goes before the transaction lock that covers it; the other way
  // round, the read would have to take its own byte first.
  for (auto [type, file] : {std::pair<uint8_t, TVelTableLocksFile*>{ltRead, pa_.get()},
                            {ltTransacted, pa_.get()},
                            {ltRead, pb_.get()},
                            {ltEdit, pb_.get()}}) {
    EXPECT_TRUE(Locks().UnlockTable(0, type, *file, false, false));
  }
  EXPECT_TRUE(Locks().List(0).Empty());
  // IDs run from 0 to kN - 1, so kN is the first one out of range, and that raises an error
  // instead of a plain refusal.
  EXPECT_VEL_ERROR(20200, Locks().LockTable(kN, ltRead, *pa_, 1, 20));
}

TEST_F(TableLockTest, RecordLocksOnTheSameAndAnotherRecord) {
  const TVelRecordID record{7, 1}, other{7, 2};
  ASSERT_TRUE(Locks().LockRecord(0, *pa_, record, kRecordLockAttempts, kRecordLockSleepMs));
  // One record lock per session and table.
  EXPECT_FALSE(Locks().LockRecord(0, *pa_, other, 1, kRecordLockSleepMs));
  sleeper_.calls = 0;
  EXPECT_FALSE(Locks().LockRecord(1, *pa_, record, kRecordLockAttempts, kRecordLockSleepMs));
  // Sleeps come between attempts and not after the last, so n attempts sleep n - 1 times.
  EXPECT_EQ(sleeper_.calls, kRecordLockAttempts - 1);
  EXPECT_TRUE(Locks().LockRecord(1, *pa_, other, kRecordLockAttempts, kRecordLockSleepMs));

  auto child = Child();
  EXPECT_EQ(child->Ask(Cmd("record", *pa_, 7, 1)), "0");
  EXPECT_EQ(child->Ask(Cmd("record", *pa_, 7, 3)), "1");
  // The same record ID on another table is another record.
  EXPECT_TRUE(Locks().LockRecord(0, *pb_, TVelRecordID{7, 3}, 1, 100));
  EXPECT_TRUE(Locks().UnlockRecord(0, *pb_, TVelRecordID{7, 3}));
  EXPECT_TRUE(Locks().UnlockRecord(0, *pa_, record));
  // Releasing a record lock that is not held returns false, whereas releasing a table lock that is
  // not held raises an error.
  EXPECT_FALSE(Locks().UnlockRecord(0, *pa_, record));
  EXPECT_EQ(child->Ask(Cmd("unrecord", *pa_)), "1");
  // The child could not ask for this record before giving up 7,3: it would have been refused for
  // already having a record lock on this table.
  EXPECT_EQ(child->Ask(Cmd("record", *pa_, 7, 1)), "1");
  EXPECT_TRUE(Locks().UnlockRecord(1, *pa_, other));
}

TEST_F(TableLockTest, FailedByteLockReleasesTheFileLockAndTheSection) {
  // Someone outside the lock protocol holds session 0's read byte.
  const TVelDirectFilePlace place =
      DirectFilePlace(ltRead * kN + 0, db_.DiskPageManager()->DataSize());
  RawProbe intruder(file_.path);
  const int64_t offset = db_.DiskPageManager()->GetPageOffset(pa_->GetFirstPage()) +
                         kPageHeaderSize + place.data_offset;
  ASSERT_TRUE(intruder.Lock(offset));
  // The lock manager knows of no conflicting lock, so it goes on to take the byte and fails there.
  // That is reported as an error, not as the false of an ordinary conflict.
  EXPECT_VEL_ERROR(20203, Locks().LockTable(0, ltRead, *pa_, 1, 20));
  EXPECT_FALSE(WholeFileLockedFromOutside(*pa_));
  bool section_free = false;
  // The try is made from another thread because one from this thread would prove nothing: a
  // recursive section lets its own holder in again.
  std::thread other([&] {
    section_free = Locks().Section().try_lock();
    if (section_free) Locks().Section().unlock();
  });
  other.join();
  EXPECT_TRUE(section_free);
  // The failed request must leave no entry either, or session 0 would seem to hold a read lock
  // without its byte.
  EXPECT_TRUE(Locks().List(0).Empty());
  intruder.Unlock(offset);
  EXPECT_TRUE(Locks().LockTable(0, ltRead, *pa_, 1, 20));
  Locks().UnlockTable(0, ltRead, *pa_, false, false);
}

TEST_F(TableLockTest, RetryBudgetsRunThroughTheSleeper) {
  ASSERT_TRUE(Locks().LockTable(1, ltWrite, *pa_, 1, 20));
  struct Case {
    int32_t attempts;
    int32_t base;
  } cases[] = {{2250, 40}, {900, 100}, {50, 100}, {2, 20}};
  // For 2250 attempts with base 40 there are 2249 sleeps of 20 to 39 ms, so the total must lie
  // between 44,980 and 87,711 ms, within a 90-second budget.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attempts);
    sleeper_.calls = 0;
    sleeper_.total_ms = 0;
    EXPECT_FALSE(Locks().LockTable(0, ltRead, *pa_, c.attempts, c.base));
    EXPECT_EQ(sleeper_.calls, c.attempts - 1);
    // Each sleep lies between half the base and just under all of it.
    EXPECT_GE(sleeper_.total_ms, int64_t{c.attempts - 1} * (c.base / 2));
    EXPECT_LE(sleeper_.total_ms, int64_t{c.attempts - 1} * (c.base - 1));
  }
  Locks().UnlockTable(1, ltWrite, *pa_, false, false);
}

// Records what a lock wait tells the program and gives up once it has waited give_up_ms.
class RecordingWaitObserver : public TVelLockWaitObserver {
 public:
  explicit RecordingWaitObserver(int64_t give_up_ms) : give_up_ms_(give_up_ms) {}
  void LockWaitStarted() override { ++started; }
  bool LockWaitGoesOn(int64_t waited_ms) override {
    waited.push_back(waited_ms);
    // A wait begun while the observer handles events only sleeps.
    if (nested) {
      // Runs inside the callback, while the outer wait is still going on, so a test can look at or
      // do something in the middle of a wait.
      EXPECT_TRUE(nested());
    }
    // The answer turns false at the first report that reaches give_up_ms_, which ends the wait
    // however many attempts are left.
    return waited_ms < give_up_ms_;
  }
  void LockWaitEnded() override { ++ended; }
  int started = 0, ended = 0;
  std::vector<int64_t> waited;
  std::function<bool()> nested;

 private:
  int64_t give_up_ms_;
};

TEST_F(TableLockTest, AWaitForAnotherProcessTellsTheProgramAndStopsWhenThePersonGivesUp) {
  auto child = Child();
  ASSERT_EQ(child->Ask(Cmd("lock", *pa_, ltExclusiveOpen, 1)), "1");
  struct Case {
    const char* name;
    std::function<bool()> request;
  } cases[] = {
      {"table lock", [&] { return Locks().LockTable(0, ltRead, *pa_, 2250, 40); }},
      {"record lock",
       [&] {
         return Locks().LockRecord(0, *pa_, TVelRecordID{7, 1}, kRecordLockAttempts, 100);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingWaitObserver observer(1000);
    // The observer lives for one pass of the loop, so the previous one has to be put back before
    // the pass ends. The request in between is checked with EXPECT, which does not leave the
    // function on failure and skip that step.
    TVelLockWaitObserver* previous = SetLockWaitObserver(&observer);
    sleeper_.calls = 0;
    EXPECT_FALSE(c.request());
    SetLockWaitObserver(previous);
    EXPECT_EQ(observer.started, 1);
    EXPECT_EQ(observer.ended, 1);
    ASSERT_FALSE(observer.waited.empty());
    EXPECT_TRUE(std::is_sorted(observer.waited.begin(), observer.waited.end()));
    EXPECT_GE(observer.waited.back(), 1000) << "the time waited adds up the sleeps";
    // Each sleep is followed by one report. Equal counts show that nothing slept again after the
    // report that was answered with false.
    EXPECT_EQ(sleeper_.calls, static_cast<int64_t>(observer.waited.size()))
        << "no try after the person gave up";
    // The last report but one was below 1000 and a single sleep is shorter than 100 ms, so the
    // wait ends before 1100; the limit leaves some room.
    EXPECT_LT(observer.waited.back(), 1200);
  }
  // A lock wait while the observer handles events (a second request reaching the engine
  // from the dialog's event loop) only sleeps: one dialog, never one inside another.
  RecordingWaitObserver observer(100);
  // The child still holds its exclusive open, so this inner request waits and is refused. If its
  // wait were reported too, the observer would call nested again from within itself without end.
  observer.nested = [&] { return !Locks().LockTable(0, ltRead, *pa_, 3, 40); };
  TVelLockWaitObserver* previous = SetLockWaitObserver(&observer);
  EXPECT_FALSE(Locks().LockTable(0, ltRead, *pa_, 2250, 40));
  SetLockWaitObserver(previous);
  EXPECT_EQ(observer.started, 1);
  EXPECT_EQ(observer.ended, 1);
  EXPECT_EQ(child->Ask(Cmd("unlock", *pa_, ltExclusiveOpen)), "1");
  // Free again: no wait, nothing shown.
  RecordingWaitObserver idle(1000);
  previous = SetLockWaitObserver(&idle);
  EXPECT_TRUE(Locks().LockTable(0, ltRead, *pa_, 2250, 40));
  SetLockWaitObserver(previous);
  EXPECT_EQ(idle.started, 0);
  EXPECT_TRUE(Locks().UnlockTable(0, ltRead, *pa_, false, false));
}

// While a request waits, its wait record is a lock on a byte far past the file's data that
// every process can see; the file itself is not written, and the record goes with the wait.
TEST_F(TableLockTest, AWaitIsPublishedPastTheDataAndGoesWithTheWait) {
  auto child = Child();
  ASSERT_EQ(child->Ask(Cmd("lock", *pa_, ltTransacted, 1)), "1");
  const int64_t size_before = db_.DiskPageManager()->File().GetSize();
  // Each first page number has eight places, enough for lock types 0 to 6, so records of different
  // tables never meet. First page 12 with type 3 gives the base plus 99.
  const int64_t record = kWaitRecordBase + int64_t{pa_->GetFirstPage()} * 8 + ltTransacted;
  RawProbe probe(file_.path);
  RecordingWaitObserver observer(1000);
  // Probed at each report, which is while the request is still waiting; afterwards the same byte
  // must be free.
  observer.nested = [&] { return probe.IsLocked(record); };
  TVelLockWaitObserver* previous = SetLockWaitObserver(&observer);
  EXPECT_FALSE(Locks().LockTable(0, ltTransacted, *pa_, 5, 20));
  SetLockWaitObserver(previous);
  // Five attempts make four sleeps of under 20 ms each. That stays far below the observer's 1000
  // ms, so the request ends by running out of attempts.
  EXPECT_EQ(observer.waited.size(), 4u);
  EXPECT_FALSE(probe.IsLocked(record)) << "the wait record went with the request";
  // Locking bytes beyond the end of a file does not make it longer.
  EXPECT_EQ(db_.DiskPageManager()->File().GetSize(), size_before);
  EXPECT_EQ(child->Ask(Cmd("unlock", *pa_, ltTransacted)), "1");
}

TEST_F(TableLockTest, ExclusiveHolderReleasesItsOtherBytesWithoutWaiting) {
  ASSERT_TRUE(Locks().LockTable(0, ltTableOpen, *pa_, 1, 20));
  ASSERT_TRUE(Locks().LockTable(0, ltExclusiveOpen, *pa_, 1, 20));
  sleeper_.calls = 0;
  // Changing a type byte needs the whole-file lock, which this session already holds through its
  // exclusive open. It must recognise its own lock here, or it would wait for itself.
  EXPECT_TRUE(Locks().UnlockTable(0, ltTableOpen, *pa_, false, false));
  EXPECT_EQ(sleeper_.calls, 0);
  EXPECT_FALSE(TypeByteLocked(*pa_, 0, ltTableOpen));
  EXPECT_TRUE(Locks().UnlockTable(0, ltExclusiveOpen, *pa_, false, false));
  EXPECT_FALSE(WholeFileLockedFromOutside(*pa_));
}

TEST_F(TableLockTest, CommitUpgradeFailingOnTheSecondTableReleasesTheFirst) {
  ASSERT_TRUE(Locks().LockTable(0, ltTransacted, *pa_, 1, 20));
  ASSERT_TRUE(Locks().LockTable(0, ltTransacted, *pb_, 1, 20));
  auto child = Child();
  // A read goes together with the transaction lock on this table but not with the write lock that
  // the commit needs, so the commit is stopped here and not earlier.
  ASSERT_EQ(child->Ask(Cmd("lock", *pb_, ltRead, 1)), "1");

  // A changed page of session 0 waits for the commit.
  TVelPagePin page = db_.DiskPageManager()->AddNewPage(0, ptTableRecord);
  page->PageData()[0] = 0x5A;
  // A page still pinned would make the page manager refuse the commit, and the test would meet
  // that error instead of the one about locks.
  page.Release();
  // Taken after the page was changed, so the comparison below shows that the failed commit wrote
  // nothing at all.
  const std::vector<uint8_t> before = ReadRaw(file_.path);
  sleeper_.calls = 0;
  EXPECT_VEL_ERROR(20233, db_.Commit(0, false));
  EXPECT_EQ(sleeper_.calls, kCommitLockAttempts - 1);
  EXPECT_EQ(ReadRaw(file_.path), before);
  EXPECT_FALSE(TypeByteLocked(*pa_, 0, ltWrite));
  // The upgrade of the first table is undone, but its transaction lock and the changed page stay,
  // so the same commit can simply be tried again.
  EXPECT_FALSE(Locks().Holds(0, ltWrite, pa_->GetFirstPage()));
  EXPECT_TRUE(Locks().Holds(0, ltTransacted, pa_->GetFirstPage()));
  EXPECT_TRUE(db_.DiskPageManager()->SessionHasChanges(0));

  // Once the reader is gone the same commit goes through and drops the transaction locks.
  ASSERT_EQ(child->Ask(Cmd("unlock", *pb_, ltRead)), "1");
  db_.Commit(0, false);
  EXPECT_NE(ReadRaw(file_.path), before);
  EXPECT_TRUE(Locks().List(0).Empty());
  EXPECT_FALSE(TypeByteLocked(*pa_, 0, ltTransacted));
  EXPECT_FALSE(TypeByteLocked(*pb_, 0, ltWrite));
}

TEST_F(TableLockTest, CommitKeepsAnEditLockForTablesWithRecordLocks) {
  ASSERT_TRUE(Locks().LockTable(0, ltTransacted, *pa_, 1, 20));
  ASSERT_TRUE(Locks().LockRecord(0, *pa_, TVelRecordID{3, 0}, 1, 100));
  // The two halves of a commit's locking are called directly here, with no pages written, so the
  // write lock in between can be seen.
  EXPECT_TRUE(Locks().LockTablesForCommit(0));
  EXPECT_TRUE(Locks().Holds(0, ltWrite, pa_->GetFirstPage()));
  EXPECT_TRUE(Locks().UnlockTablesAfterCommit(0));
  EXPECT_TRUE(Locks().Holds(0, ltEdit, pa_->GetFirstPage()));
  EXPECT_FALSE(Locks().Holds(0, ltTransacted, pa_->GetFirstPage()));
  EXPECT_FALSE(Locks().Holds(0, ltWrite, pa_->GetFirstPage()));
  // The edit lock must hold a byte of its own, because the write lock that would have covered it
  // is gone.
  EXPECT_TRUE(TypeByteLocked(*pa_, 0, ltEdit));
  EXPECT_TRUE(Locks().UnlockRecord(0, *pa_, TVelRecordID{3, 0}));
  EXPECT_TRUE(Locks().UnlockTable(0, ltEdit, *pa_, false, false));
}

TEST_F(TableLockTest, ACoveredLockTakesItsByteWhenItsCoverGoes) {
  ASSERT_TRUE(Locks().LockTable(0, ltTransacted, *pa_, 1, 20));
  ASSERT_TRUE(Locks().LockTable(0, ltRead, *pa_, 1, 20));
  EXPECT_FALSE(TypeByteLocked(*pa_, 0, ltRead));
  // Until now only the transaction lock's byte kept writers in other processes out. The read has
  // to lock its own byte as the cover goes, or it would protect nothing outside this process.
  EXPECT_TRUE(Locks().UnlockTable(0, ltTransacted, *pa_, false, true));
  EXPECT_TRUE(TypeByteLocked(*pa_, 0, ltRead));
  // So a writer elsewhere still waits for the read.
  auto child = Child();
  EXPECT_EQ(child->Ask(Cmd("lock", *pa_, ltWrite, 1)), "0");
  EXPECT_TRUE(Locks().UnlockTable(0, ltRead, *pa_, false, false));
  EXPECT_EQ(child->Ask(Cmd("lock", *pa_, ltWrite, 1)), "1");
  EXPECT_EQ(child->Ask(Cmd("unlock", *pa_, ltWrite)), "1");
}

TEST_F(TableLockTest, DisconnectGivesBackTheSessionsLocks) {
  ASSERT_TRUE(Locks().LockTable(1, ltTableOpen, *pa_, 1, 20));
  ASSERT_TRUE(Locks().LockRecord(1, *pa_, TVelRecordID{4, 4}, 1, 100));
  // No lock is released by hand first, so the table lock and the record lock must both go with the
  // session. Session 0 stays connected, which makes 1 the lowest free ID for the child.
  db_.DisconnectSession(&b_);
  EXPECT_FALSE(TypeByteLocked(*pa_, 1, ltTableOpen));
  EXPECT_FALSE(TypeByteLocked(*pa_, 1, ltRecordLock));
  // The slot is free for the next process.
  auto child = Child("ID 1");
}

}  // namespace
}  // namespace vel::testing
