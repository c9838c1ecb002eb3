// The disk database: creating the system files, the table list, object IDs, commit with
// flush, the tables lock, disconnecting inside a transaction, exclusive and read-only opens.
#include "engine/core/pages/disk_database.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "catalog_test_support.h"
#include "tests/support/vel_test_util.h"

namespace vel::testing {
namespace {

// Runs in the child process as the command handler given to ConnectedChild. It turns only the
// boolean result into "1" or "0"; an exception from LockTables or UnlockTables passes through here
// and reaches the asking test as "EXC" and the error number.
std::string TablesCommand(TVelDiskDatabaseData& db, TVelDatabaseSession&,
                          const std::string& request) {
  if (request == "locktables") return db.LockTables() ? "1" : "0";
  if (request == "unlocktables") return db.UnlockTables() ? "1" : "0";
  return "?";
}

// Each test starts with a fresh file made for 5 connections and with db_ only pointed at it.
// Nothing is open until the test calls ConnectAnswer, so the helpers below need a connected
// session first.
class DiskDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateDatabaseFile(file_.path, 5);
    db_.database_name = file_.path;
  }
  // Adds a changed page to the session's list.
  int32_t Touch(int32_t session_id, uint8_t value) {
    // The change stays in the list of session_id, uncommitted, and the pin is given back before
    // returning. The caller decides whether Commit or a disconnect ends it.
    TVelPagePin page = db_.DiskPageManager()->AddNewPage(session_id, ptTableRecord);
    page->PageData()[0] = value;
    const int32_t page_no = page->page_no;
    page.Release();
    return page_no;
  }
  // Gives the file position of the lock byte for session slot i: slot 0 lies 50 bytes past the
  // start of the first page of the sessions file, slot 1 at 51. The page number comes from the
  // open sessions file, so tests compute the offset before the last disconnect.
  int64_t SessionByteOffset(int32_t i) {
    TVelInternalDBDirectAccessFile* file = db_.SessionsFile()->File();
    return db_.DiskPageManager()->GetPageOffset(file->PageNumbers()[0]) + 50 + i;
  }

  TempPath file_;
  CountingSleeper sleeper_;
  platform::ScopedSleeper scoped_{&sleeper_};
  // Declared last, so it is destroyed first: the database goes while the replaced sleeper and the
  // temporary path still exist.
  TVelDiskDatabaseData db_;
};

TEST_F(DiskDatabaseTest, CreateLaysOutTheSystemFiles) {
  TestSession session = MakeSession(true);
  ASSERT_EQ(ConnectAnswer(db_, session), "ID 0");
  EXPECT_FALSE(session.needs_repair);
  EXPECT_TRUE(session.multi_user);
  EXPECT_EQ(db_.max_connections, 5);
  EXPECT_EQ(db_.SessionsFile()->MaxConnections(), 5);
  EXPECT_EQ(db_.page_size, 4096);
  const std::vector<uint8_t> raw = ReadRaw(file_.path);
  const int64_t directory = db_.DiskPageManager()->GetPageOffset(kSystemDirectoryPage);
  EXPECT_EQ(At<uint16_t>(raw, directory + kPageTypeOffset), ptFileSystemDirectory);
  // Two entries: the sessions file first, then the table list.
  EXPECT_EQ(At<int32_t>(raw, directory + kPageHeaderSize + 5), 10);
  // An entry takes 5 bytes, a kind byte and then a 4-byte page number. The entries therefore begin
  // at 10 and 15, their page numbers at 11 and 16, and the length checked above is 2 * 5 = 10.
  EXPECT_EQ(raw[directory + kPageHeaderSize + 10], kDirectorySessionsFile);
  EXPECT_EQ(raw[directory + kPageHeaderSize + 15], kDirectoryTableList);
  const int32_t sessions_page = At<int32_t>(raw, directory + kPageHeaderSize + 11);
  const int32_t list_page = At<int32_t>(raw, directory + kPageHeaderSize + 16);
  EXPECT_EQ(At<uint16_t>(raw, db_.DiskPageManager()->GetPageOffset(sessions_page) + 8),
            ptActiveSessionList);
  EXPECT_EQ(At<uint16_t>(raw, db_.DiskPageManager()->GetPageOffset(list_page) + 8), ptTableList);
  EXPECT_EQ(db_.SessionsFile()->File()->StartPage(), sessions_page);
}

TEST_F(DiskDatabaseTest, DirectoryMustLandOnPageTwo) {
  TempPath other;
  TVelDiskPageManager pm;
  pm.CreateDatabaseFile(other.path, TVelPassword{}, 8, 4096);
  // Takes page 2, the first page a new file hands out, so the directory created next gets page 3
  // and must be refused. The test uses a page manager of its own because connecting through db_
  // would already create a directory.
  pm.AddNewPage(kSystemSessionID, ptTableRecord);
  TVelSystemDirectory directory(&pm);
  try {
    directory.CreateDirectory();
    FAIL() << "no error";
  } catch (const EVelException& e) {
    EXPECT_EQ(e.NativeError(), 30392);
    EXPECT_NE(e.Message().find("SystemDirectoryPageNo=3. Real PageNo=2."), std::string::npos)
        << e.Message();
  }
}

TEST_F(DiskDatabaseTest, TableListKeepsEntriesThroughCommitAndReopen) {
  TestSession session = MakeSession(true);
  ASSERT_EQ(ConnectAnswer(db_, session), "ID 0");
  // The three page arguments run opposite to the stored order: 101 is the table-locks page, 102
  // the most-updated page and 103 the metadata page, as the reads below confirm.
  db_.AddTableToList(11, "Stock", 101, 102, 103);
  db_.AddTableToList(12, "\xe1x", 201, 202, 203);
  db_.Commit(kSystemSessionID, false);
  // Entry layout: name as a length byte and characters, then ID and the three first pages
  // (metadata, most-updated, table-locks).
  const std::vector<uint8_t> raw = ReadRaw(file_.path);
  const int32_t list_page = [&] {
    TVelSystemDirectory directory(db_.DiskPageManager());
    directory.LoadDirectory();
    return directory.FindEntry(kDirectoryTableList);
  }();
  // The first entry starts 10 bytes into the page data, and the length of the list is read at byte
  // 1 of that data. An entry is 272 bytes: 1 length byte, 255 for the name, then four 4-byte
  // numbers at 256, 260, 264 and 268. Two tables make 544.
  const int64_t entry = db_.DiskPageManager()->GetPageOffset(list_page) + kPageHeaderSize + 10;
  EXPECT_EQ(At<int32_t>(raw, entry - 10 + 1), 2 * 272);
  EXPECT_EQ(raw[entry], 5);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&raw[entry + 1]), 5), "Stock");
  EXPECT_EQ(At<int32_t>(raw, entry + 256), 11);
  EXPECT_EQ(At<int32_t>(raw, entry + 260), 103);
  EXPECT_EQ(At<int32_t>(raw, entry + 264), 102);
  EXPECT_EQ(At<int32_t>(raw, entry + 268), 101);

  // This is the only session, so its leaving closes the file, and the lookups after the reconnect
  // depend on what was committed to disk.
  db_.DisconnectSession(&session);
  ASSERT_EQ(ConnectAnswer(db_, session), "ID 0");
  const TVelTableInfo info = db_.GetTableInfo("STOCK");
  EXPECT_EQ(info.table_id, 11);
  EXPECT_EQ(info.metadata_page, 103);
  EXPECT_EQ(info.most_updated_page, 102);
  EXPECT_EQ(info.table_locks_page, 101);
  // Only a to z fold; other bytes compare as they are.
  EXPECT_VEL_ERROR(30395, db_.AddTableToList(13, "sTOCK", 1, 2, 3));
  // The X folds to match the stored x while the byte 0xE1 is compared unchanged. 0xC1 in the next
  // check would be its capital in Latin-1, but it is not folded and so is not found.
  EXPECT_EQ(db_.GetTableInfo("\xe1X").table_id, 12);
  EXPECT_VEL_ERROR(30396, db_.GetTableInfo("\xc1x"));

  // The lookup ignores case here too. The new name is cut from 300 to 255 characters, the most
  // that one length byte can describe.
  db_.RenameTableInList("stock", std::string(300, 'q'));
  db_.DeleteTableFromList("\xe1x");
  EXPECT_VEL_ERROR(30405, db_.DeleteTableFromList("\xe1x"));
  EXPECT_VEL_ERROR(30397, db_.RenameTableInList("gone", "x"));
  db_.Commit(kSystemSessionID, false);
  std::vector<std::string> names;
  db_.GetTablesList(names);
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0], std::string(255, 'q'));

  db_.DisconnectSession(&session);
  // With the file closed each list operation raises an error number of its own, distinct from the
  // "no such table" errors above.
  EXPECT_VEL_ERROR(20129, db_.GetTableInfo("x"));
  EXPECT_VEL_ERROR(20130, db_.DeleteTableFromList("x"));
  EXPECT_VEL_ERROR(20131, db_.RenameTableInList("x", "y"));
}

TEST_F(DiskDatabaseTest, ObjectIDsCountUp) {
  TestSession session = MakeSession(false);
  ASSERT_EQ(ConnectAnswer(db_, session), "ID 0");
  const int32_t first = db_.GetNextObjectID();
  EXPECT_EQ(db_.GetNextObjectID(), first + 1);
}

TEST_F(DiskDatabaseTest, CommitsReachTheDiskUnlessDurabilityIsOff) {
  auto faults = std::make_shared<FaultyFileLayer::Faults>();
  // Set before connecting, so that the file is opened through the counting layer. The lambda
  // shares ownership of faults, which lets the test read and change the counters while the file is
  // in use.
  db_.file_layer_factory = [faults] { return std::make_unique<FaultyFileLayer>(faults); };
  TestSession session = MakeSession(false);
  ASSERT_EQ(ConnectAnswer(db_, session), "ID 0");
  // Every commit is durable unless durable commits were turned off.
  Touch(0, 1);
  db_.Commit(0, false);
  EXPECT_GE(faults->syncs, 1);
  const int64_t durable = faults->syncs;
  // From here a commit syncs only when its flush argument is true: the next one, with false, must
  // leave the count as it was, and the one with true must raise it.
  db_.DiskPageManager()->DurableCommits = false;
  Touch(0, 2);
  db_.Commit(0, false);
  EXPECT_EQ(faults->syncs, durable);
  Touch(0, 3);
  db_.Commit(0, true);
  EXPECT_GT(faults->syncs, durable);
  const int64_t after_commit = faults->syncs;
  db_.Flush();
  EXPECT_EQ(faults->syncs, after_commit + 1);
}

// The last disconnect closes the file; a close that fails there may be the only report of a
// committed write the file system had deferred and lost, so the disconnect raises it. The
// session is gone and the file closed all the same.
TEST_F(DiskDatabaseTest, FailedCloseAtTheLastDisconnectRaises) {
  auto faults = std::make_shared<FaultyFileLayer::Faults>();
  db_.file_layer_factory = [faults] { return std::make_unique<FaultyFileLayer>(faults); };
  TestSession session = MakeSession(false);
  ASSERT_EQ(ConnectAnswer(db_, session), "ID 0");
  Touch(0, 1);
  db_.Commit(0, false);
  // Set only after the commit, so the connect and the writes succeed and the close is the one step
  // that fails.
  faults->close_errno = EIO;
  EXPECT_VEL_ERROR(30365, db_.DisconnectSession(&session));
  EXPECT_FALSE(db_.IsOpen());
  EXPECT_EQ(session.session_id, -1);
  faults->close_errno = 0;
  TestSession again = MakeSession(false);
  EXPECT_EQ(ConnectAnswer(db_, again), "ID 0");
}

TEST_F(DiskDatabaseTest, LastDisconnectInATransactionRollsBackBeforeTheFileCloses) {
  TestSession session = MakeSession(true);
  ASSERT_EQ(ConnectAnswer(db_, session), "ID 0");
  const int64_t byte0 = SessionByteOffset(0);
  const int64_t changed = db_.DiskPageManager()->GetPageOffset(Touch(0, 0x77)) + kPageHeaderSize;
  session.in_transaction = true;
  bool open_at_rollback = false, byte_held_at_rollback = false;
  // The callback runs in the middle of the disconnect, the only moment at which the order can be
  // seen: the file must still be open and the session byte still locked while the rollback
  // happens.
  session.on_rollback = [&] {
    open_at_rollback = db_.IsOpen();
    byte_held_at_rollback = RawProbe(file_.path).IsLocked(byte0);
  };
  db_.DisconnectSession(&session);
  EXPECT_EQ(session.rollbacks, 1);
  EXPECT_TRUE(open_at_rollback);
  EXPECT_TRUE(byte_held_at_rollback);
  EXPECT_FALSE(session.in_transaction);
  EXPECT_FALSE(db_.IsOpen());
  EXPECT_FALSE(RawProbe(file_.path).IsLocked(byte0));
  const std::vector<uint8_t> raw = ReadRaw(file_.path);
  // The page may never have reached the file, which can then end before this offset. The size is
  // tested first so that the index stays in range.
  EXPECT_TRUE(raw.size() <= static_cast<size_t>(changed) || raw[changed] != 0x77);
}

TEST_F(DiskDatabaseTest, SingleUserSessionsShareTheirChangesUntilTheLastOneGoes) {
  TestSession first = MakeSession(false), second = MakeSession(false);
  ASSERT_EQ(ConnectAnswer(db_, first), "ID 0");
  ASSERT_EQ(ConnectAnswer(db_, second), "ID 0");
  Touch(0, 0x33);
  first.in_transaction = true;
  second.in_transaction = true;
  // The second session's changes live under the same ID 0: the first one's leaving must
  // not roll them back.
  db_.DisconnectSession(&first);
  EXPECT_EQ(first.rollbacks, 0);
  EXPECT_TRUE(db_.DiskPageManager()->SessionHasChanges(0));
  // Now nobody else uses ID 0, so the shared changes are rolled back, through the session that
  // leaves last.
  db_.DisconnectSession(&second);
  EXPECT_EQ(second.rollbacks, 1);
  EXPECT_FALSE(db_.IsOpen());
}

TEST_F(DiskDatabaseTest, DisconnectRollsBackBeforeGivingUpTheSessionByte) {
  // The second session keeps the file open, so the freed byte and the dropped table lock must come
  // from the disconnect itself and not from closing the file.
  TestSession first = MakeSession(true), second = MakeSession(true);
  ASSERT_EQ(ConnectAnswer(db_, first), "ID 0");
  ASSERT_EQ(ConnectAnswer(db_, second), "ID 1");
  TVelTableLocksFile table(db_.DiskPageManager());
  table.CreateFile(5);
  db_.Commit(kSystemSessionID, false);
  ASSERT_TRUE(db_.LockManager()->LockTable(0, ltTransacted, table, 1, 20));
  first.in_transaction = true;
  const int64_t byte0 = SessionByteOffset(0);
  bool byte_held_at_rollback = false;
  first.on_rollback = [&] { byte_held_at_rollback = RawProbe(file_.path).IsLocked(byte0); };
  db_.DisconnectSession(&first);
  EXPECT_TRUE(byte_held_at_rollback);
  EXPECT_FALSE(RawProbe(file_.path).IsLocked(byte0));
  EXPECT_TRUE(db_.LockManager()->List(0).Empty());
  // Another process may now take slot 0 and finds the table free for a commit.
  auto child = std::make_unique<ChildProcess>(ConnectedChild(file_.path, true));
  EXPECT_EQ(child->FirstAnswer(), "ID 0");
  // A write lock for session 1 is granted only if the transacted lock of session 0 is really gone,
  // not merely dropped from the list.
  EXPECT_TRUE(db_.LockManager()->LockTable(1, ltWrite, table, 1, 20));
  db_.LockManager()->UnlockTable(1, ltWrite, table, false, false);
}

TEST_F(DiskDatabaseTest, TablesLockWaitsOutItsBudgetThroughTheSleeper) {
  TestSession session = MakeSession(true);
  ASSERT_EQ(ConnectAnswer(db_, session), "ID 0");
  auto child = std::make_unique<ChildProcess>(ConnectedChild(file_.path, true, TablesCommand));
  ASSERT_EQ(child->FirstAnswer(), "ID 1");
  ASSERT_EQ(child->Ask("locktables"), "1");
  // Cleared after the setup, so that the total covers only the waiting inside LockTables.
  sleeper_.calls = 0;
  sleeper_.total_ms = 0;
  EXPECT_VEL_ERROR(20210, db_.LockTables());
  // 4500 attempts 20 ms apart: a 90-second budget, slept in no time.
  EXPECT_EQ(sleeper_.total_ms, 90000);
  ASSERT_EQ(child->Ask("unlocktables"), "1");
  EXPECT_TRUE(db_.LockTables());
  // The roles are now reversed: the child gets the same error while this process holds the lock.
  // After the release, a second unlock is an error and not a silent no-op.
  EXPECT_EQ(child->Ask("locktables"), "EXC 20210");
  EXPECT_TRUE(db_.UnlockTables());
  EXPECT_VEL_ERROR(20211, db_.UnlockTables());
}

TEST_F(DiskDatabaseTest, ExclusiveOpenGrantsTableLocksAtOnce) {
  TestSession session = MakeSession(true, true);
  ASSERT_EQ(ConnectAnswer(db_, session), "ID 0");
  EXPECT_FALSE(session.multi_user);
  EXPECT_TRUE(db_.HoldsAllSessionBytes());
  TVelTableLocksFile table(db_.DiskPageManager());
  table.CreateFile(5);
  db_.Commit(kSystemSessionID, false);
  EXPECT_TRUE(db_.LockManager()->LockTable(0, ltExclusiveOpen, table, 1, 20));
  // The lock was granted without an entry in the list: an exclusive holder has no one to lock out,
  // so there is nothing to release later.
  EXPECT_TRUE(db_.LockManager()->List(0).Empty());
  // Nobody else gets in while it is open.
  auto child = std::make_unique<ChildProcess>(ConnectedChild(file_.path, true));
  EXPECT_EQ(child->FirstAnswer(), "EXC 30364");
}

TEST_F(DiskDatabaseTest, ReadOnlyFileTakesReadLocksSideBySide) {
  ASSERT_EQ(::chmod(file_.path.c_str(), 0444), 0);
  auto child = std::make_unique<ChildProcess>(ConnectedChild(file_.path, true));
  // A file that cannot be written opens read-only and single-user, holding every session
  // byte with read locks.
  EXPECT_EQ(child->FirstAnswer(), "ID 0 RO");
  TestSession session = MakeSession(true);
  EXPECT_EQ(ConnectAnswer(db_, session), "ID 0 RO");
  EXPECT_FALSE(session.multi_user);
  // Read locks on every byte do not count as holding them all, since other readers may hold the
  // same bytes. That is also why the child and this process can both be ID 0.
  EXPECT_FALSE(db_.HoldsAllSessionBytes());
  EXPECT_TRUE(RawProbe(file_.path).IsLocked(SessionByteOffset(0)));
  db_.DisconnectSession(&session);
  // The child must go before the file is opened for writing again, because its read locks on the
  // session bytes would stand in the way.
  child.reset();
  ::chmod(file_.path.c_str(), 0644);
  // With the readers gone a writer takes the file again.
  EXPECT_EQ(ConnectAnswer(db_, session), "ID 0");
}

}  // namespace
}  // namespace vel::testing
