// Sessions between real processes on one database file: session IDs, the connection limit,
// reuse of freed and crashed slots, single-user and multi-user side by side.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "catalog_test_support.h"
#include "tests/support/vel_test_util.h"

namespace vel::testing {
namespace {

class SessionsTest : public ::testing::Test {
 protected:
  void SetUp() override { CreateDatabaseFile(file_.path, 5); }

  std::unique_ptr<ChildProcess> Spawn(bool multi_user) {
    return std::make_unique<ChildProcess>(ConnectedChild(file_.path, multi_user));
  }
  // The file offset of session byte i, from this process's own view of the file.
  int64_t SessionByteOffset(int32_t i) {
    TVelDiskDatabaseData db;
    db.database_name = file_.path;
    TestSession session = MakeSession(true);
    db.ConnectSession(&session);
    TVelInternalDBDirectAccessFile* file = db.SessionsFile()->File();
    const int64_t offset = db.DiskPageManager()->GetPageOffset(file->PageNumbers()[0]) + 50 + i;
    db.DisconnectSession(&session);
    return offset;
  }

  TempPath file_;
  CountingSleeper sleeper_;
  platform::ScopedSleeper scoped_{&sleeper_};
};

TEST_F(SessionsTest, IdsCountUpTheSixthIsRefusedAndFreedSlotsAreReused) {
  std::vector<std::unique_ptr<ChildProcess>> children;
  for (int i = 0; i < 5; ++i) {
    children.push_back(Spawn(true));
    EXPECT_EQ(children.back()->FirstAnswer(), "ID " + std::to_string(i));
  }
  EXPECT_EQ(Spawn(true)->FirstAnswer(), "EXC 20094");

  // An orderly disconnect of session 1 frees the lowest slot.
  children[1]->Ask("quit");
  children[1].reset();
  auto again = Spawn(true);
  EXPECT_EQ(again->FirstAnswer(), "ID 1");

  // A process that dies holding session 3 frees it with its file handle.
  children[3]->Kill();
  children[3].reset();
  EXPECT_EQ(Spawn(true)->FirstAnswer(), "ID 3");
}

TEST_F(SessionsTest, SessionByteLiesAtOffsetFiftyPlusIdOfTheFirstPage) {
  const int64_t byte0 = SessionByteOffset(0);
  RawProbe probe(file_.path);
  EXPECT_FALSE(probe.IsLocked(byte0));
  auto first = Spawn(true);
  auto second = Spawn(true);
  ASSERT_EQ(second->FirstAnswer(), "ID 1");
  EXPECT_TRUE(probe.IsLocked(byte0));
  EXPECT_TRUE(probe.IsLocked(byte0 + 1));
  EXPECT_FALSE(probe.IsLocked(byte0 + 2));
  second.reset();
  EXPECT_FALSE(probe.IsLocked(byte0 + 1));
}

TEST_F(SessionsTest, FailedConnectLeavesNoSlotAndNoOpenFile) {
  std::vector<std::unique_ptr<ChildProcess>> children;
  for (int i = 0; i < 5; ++i) children.push_back(Spawn(true));
  TVelDiskDatabaseData db;
  db.database_name = file_.path;
  TestSession session = MakeSession(true);
  EXPECT_VEL_ERROR(20094, db.ConnectSession(&session));
  EXPECT_FALSE(db.IsOpen());
  EXPECT_TRUE(db.Sessions().empty());
  children[2].reset();
  EXPECT_EQ(ConnectAnswer(db, session), "ID 2");
  db.DisconnectSession(&session);
  EXPECT_FALSE(db.IsOpen());
}

TEST_F(SessionsTest, SingleUserBesideMultiUserOpensReadOnly) {
  auto multi = Spawn(true);
  ASSERT_EQ(multi->FirstAnswer(), "ID 0");
  TVelDiskDatabaseData db;
  db.database_name = file_.path;
  TestSession session = MakeSession(false);
  EXPECT_EQ(ConnectAnswer(db, session), "ID 0 RO");
  EXPECT_FALSE(db.HoldsAllSessionBytes());
  // It holds no byte, so the multi-user side can still take more sessions.
  EXPECT_EQ(Spawn(true)->FirstAnswer(), "ID 1");
  db.DisconnectSession(&session);
}

TEST_F(SessionsTest, SingleUserHoldingAllBytesKeepsMultiUserOut) {
  auto single = Spawn(false);
  ASSERT_EQ(single->FirstAnswer(), "ID 0");
  EXPECT_EQ(Spawn(true)->FirstAnswer(), "EXC 20094");
  // A second single-user process finds the bytes held and only reads.
  EXPECT_EQ(Spawn(false)->FirstAnswer(), "ID 0 RO");
  single.reset();
  EXPECT_EQ(Spawn(true)->FirstAnswer(), "ID 0");
}

TEST_F(SessionsTest, ReadOnlyMultiUserProcessesGetTheirOwnSessionIds) {
  // A handle opened for reading can only take read locks, and read locks do not exclude
  // each other: the IDs stay apart because a held byte is never taken again.
  auto reader = [this] {
    return std::make_unique<ChildProcess>(
        [path = file_.path, db = std::make_shared<TVelDiskDatabaseData>(),
         session = std::make_shared<TestSession>()](const std::string& request) {
          if (request.empty()) {
            static CountingSleeper sleeper;
            platform::SetSleeper(&sleeper);
            db->database_name = path;
            db->read_only = true;
            session->multi_user = true;
            return ConnectAnswer(*db, *session) + (session->multi_user ? " MU" : "");
          }
          if (request == "quit") db->DisconnectSession(session.get());
          return std::string("bye");
        });
  };
  auto first = reader();
  auto second = reader();
  EXPECT_EQ(first->FirstAnswer(), "ID 0 RO MU");
  EXPECT_EQ(second->FirstAnswer(), "ID 1 RO MU");
  EXPECT_EQ(Spawn(true)->FirstAnswer(), "ID 2");
  // A reader's byte keeps a writer off its slot, and frees it when the reader goes.
  first.reset();
  EXPECT_EQ(Spawn(true)->FirstAnswer(), "ID 0");
}

TEST_F(SessionsTest, MixingModesInOneProcessIsRefused) {
  TVelDiskDatabaseData db;
  db.database_name = file_.path;
  TestSession multi = MakeSession(true);
  TestSession single = MakeSession(false);
  ASSERT_EQ(ConnectAnswer(db, multi), "ID 0");
  EXPECT_VEL_ERROR(20235, db.ConnectSession(&single));
  EXPECT_EQ(db.Sessions().size(), 1u);
  // The refused connect took no slot: the next process still gets 1.
  EXPECT_EQ(Spawn(true)->FirstAnswer(), "ID 1");
  db.DisconnectSession(&multi);
  EXPECT_FALSE(db.IsOpen());
}

TEST_F(SessionsTest, SessionsOfOneProcessTakeTheirOwnBytes) {
  TVelDiskDatabaseData db;
  db.database_name = file_.path;
  TestSession a = MakeSession(true), b = MakeSession(true), c = MakeSession(true);
  EXPECT_EQ(ConnectAnswer(db, a), "ID 0");
  EXPECT_EQ(ConnectAnswer(db, b), "ID 1");
  db.DisconnectSession(&a);
  EXPECT_EQ(ConnectAnswer(db, c), "ID 0");
  EXPECT_EQ(Spawn(true)->FirstAnswer(), "ID 2");
  db.DisconnectSession(&b);
  db.DisconnectSession(&c);
}

TEST_F(SessionsTest, MultiUserOpenFailsWhereTheFileSystemCannotLock) {
  auto faults = std::make_shared<FaultyFileLayer::Faults>();
  faults->lock_errno = ENOLCK;
  struct Case {
    const char* name;
    bool multi_user;
    bool exclusive;
    int32_t code;
  } cases[] = {{"multi-user", true, false, 20239},
               {"single-user", false, false, 0},
               {"exclusive", true, true, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TVelDiskDatabaseData db;
    db.database_name = file_.path;
    db.file_layer_factory = [faults] { return std::make_unique<FaultyFileLayer>(faults); };
    TestSession session = MakeSession(c.multi_user, c.exclusive);
    EXPECT_VEL_ERROR(c.code, db.ConnectSession(&session));
    EXPECT_EQ(db.IsOpen(), c.code == 0);
    if (c.code == 0) db.DisconnectSession(&session);
  }
}

TEST_F(SessionsTest, ConnectRetriesOnTheSessionsFileLockThroughTheSleeper) {
  // A process that holds the sessions file's whole-file lock and never lets go.
  const int64_t byte0 = SessionByteOffset(0);
  const int64_t file_lock = byte0 - 50;
  RawProbe holder(file_.path);
  ASSERT_TRUE(holder.Lock(file_lock));
  TVelDiskDatabaseData db;
  db.database_name = file_.path;
  TestSession session = MakeSession(true);
  sleeper_.calls = 0;
  sleeper_.total_ms = 0;
  // The connect still goes on after its 90-second budget: the byte locks alone keep the
  // IDs apart.
  EXPECT_EQ(ConnectAnswer(db, session), "ID 0");
  EXPECT_EQ(sleeper_.calls, kLockAttempts);
  EXPECT_EQ(sleeper_.total_ms, int64_t{kLockAttempts} * kLockSleepMs);
  EXPECT_TRUE(holder.IsLocked(byte0));
  // The disconnect gives back the byte and never the file lock it did not get.
  TestSession other = MakeSession(true);
  ASSERT_EQ(ConnectAnswer(db, other), "ID 1");
  EXPECT_NO_THROW(db.DisconnectSession(&session));
  EXPECT_FALSE(holder.IsLocked(byte0));
  EXPECT_TRUE(db.IsOpen());
  holder.Unlock(file_lock);
  db.DisconnectSession(&other);
}

}  // namespace
}  // namespace vel::testing
