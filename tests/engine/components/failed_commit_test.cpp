// A save refused anywhere in its work or its commit is not made at all: each file call of
// the statement (reads, writes, size changes, syncs of the file and its journal, and the
// database lock) fails in turn, and then the next statement, an insert of the same key,
// succeeds instead of being told "duplicate", and a fresh process finds the file consistent
// with nothing of the refused change in it. Auto-committed changes (a table component's
// post, an SQL INSERT) and explicit transactions, single- and multi-user; the failures are
// an I/O error once, a disk that stays full, and a database lock held elsewhere past the
// commit's budget.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/components/engine_error.h"
#include "engine/components/local_session.h"
#include "engine/components/query/query.h"
#include "engine/components/table.h"
#include "engine/core/base/error_codes.h"
#include "engine/core/base/vel_exception.h"
#include "platform/os/system.h"
#include "tests/engine/components/components_test_support.h"
#include "tests/engine/components/peer_process.h"
#include "tests/engine/core/pages/forwarding_file_layer.h"
#include "tests/support/vel_test_util.h"

namespace vel {
namespace {

using components_testing::MakeDatabase;
using components_testing::Value;

enum class Fault { kIoErrorOnce, kDiskFull, kLockHeld };

// The file calls of a statement, counted from Arm across the file and its journal; the
// chosen one fails (an I/O error once, or from there on a full disk or a database lock
// another workstation keeps).
struct Faults {
  Fault kind = Fault::kIoErrorOnce;
  int64_t fail_at = -1;  // 1-based call that fails; -1: none
  int64_t calls = 0;
  bool fired = false;
  void Arm(Fault k, int64_t at) {
    kind = k;
    fail_at = at;
    calls = 0;
    fired = false;
  }
  void Disarm() { fail_at = -1; }
  // Whether this call fails; lock: the call is a lock of the database byte; needs_room:
  // the call grows a file (a full disk still lets a file be read, overwritten, synced and
  // cut).
  bool Fails(bool lock, bool needs_room) {
    if (fail_at < 0) return false;
    if ((kind == Fault::kLockHeld) != lock) return false;
    ++calls;
    if (calls == fail_at) fired = true;
    if (!fired) return false;
    if (kind == Fault::kIoErrorOnce) return calls == fail_at;
    // A full disk refuses what needs room; a held lock stays held.
    return kind == Fault::kLockHeld || needs_room;
  }
};

// The database lock byte of a file whose header starts at 0.
constexpr int64_t kDatabaseLockByte = 360;

class FaultyLayer final : public testing::ForwardingFileLayer {
 public:
  explicit FaultyLayer(std::shared_ptr<Faults> faults) : faults_(std::move(faults)) {}
  int64_t ReadAt(int64_t offset, void* buffer, int64_t count) override {
    if (Fails(false)) return -1;
    return Real().ReadAt(offset, buffer, count);
  }
  int64_t WriteAt(int64_t offset, const void* buffer, int64_t count) override {
    if (Fails(offset + count > Real().Size())) return -1;
    return Real().WriteAt(offset, buffer, count);
  }
  bool Truncate(int64_t size) override {
    return !Fails(size > Real().Size()) && Real().Truncate(size);
  }
  bool Reserve(int64_t size) override {
    return !Fails(size > Real().Size()) && Real().Reserve(size);
  }
  bool SyncData() override { return !Fails(false) && Real().SyncData(); }
  platform::LockStatus Lock(int64_t offset, int64_t count) override {
    if (offset == kDatabaseLockByte && faults_->Fails(true, false))
      return platform::LockStatus::Conflict;
    return Real().Lock(offset, count);
  }

 private:
  bool Fails(bool needs_room) {
    if (!faults_->Fails(false, needs_room)) return false;
    errno = faults_->kind == Fault::kDiskFull ? ENOSPC : EIO;
    return true;
  }
  std::shared_ptr<Faults> faults_;
};

// Lock waits run their whole budget without sleeping.
class NoSleep : public platform::Sleeper {
 public:
  void SleepMs(int64_t) override {}
};

void ExecOnCustomers(const std::string& text) {
  TVelQuery query;
  query.SetDatabaseName("DB1");
  query.SQL().SetText(text);
  query.ExecSQL();
}

std::string Insert(const char* name) {
  return std::string("INSERT INTO CUSTOMER (CUST_NO, NAME) VALUES ('K', '") + name + "')";
}

enum class Statement { kTablePost, kSqlInsert, kTransaction };

struct FaultRow {
  const char* name;
  Statement statement;
  Fault fault;
};

// Runs the statement that the faults refuse; true when it was saved.
bool RunStatement(TVelDatabase& db, Statement statement) {
  switch (statement) {
    case Statement::kTablePost: {
      TVelTable t;
      t.SetDatabaseName("DB1");
      t.SetTableName("CUSTOMER");
      t.Open();
      try {
        t.Append();
        t.FieldByName("CUST_NO").SetAsString("K");
        t.FieldByName("NAME").SetAsString("refused");
        t.Post();
      } catch (const std::exception&) {
        t.Cancel();
        throw;
      }
      return true;
    }
    case Statement::kSqlInsert:
      ExecOnCustomers(Insert("refused"));
      return true;
    case Statement::kTransaction:
      db.StartTransaction();
      try {
        ExecOnCustomers(Insert("refused"));
        ExecOnCustomers("UPDATE CUSTOMER SET NAME = 'changed' WHERE CUST_NO = 'B0'");
        ExecOnCustomers("DELETE FROM CUSTOMER WHERE CUST_NO = 'B1'");
      } catch (const std::exception&) {
        db.Rollback();
        throw;
      }
      try {
        db.Commit(true);
      } catch (const std::exception&) {
        // Given up as a whole: it cannot be committed after all, only rolled back.
        EXPECT_VEL_ERROR(kErrTransactionCommitFailed, db.Commit(true));
        db.Rollback();
        throw;
      }
      return true;
  }
  return false;
}

// The rows as the file holds them, read through each index and without one, "NO=NAME;".
std::string RowsBy(const std::string& index) {
  TVelTable t;
  t.SetDatabaseName("DB1");
  t.SetTableName("CUSTOMER");
  if (!index.empty()) t.SetIndexName(index);
  t.Open();
  std::string rows;
  std::vector<std::string> listed;
  for (t.First(); !t.Eof(); t.Next()) {
    listed.push_back(t.FieldByName("CUST_NO").AsString() + "=" +
                     t.FieldByName("NAME").AsString() + ";");
  }
  std::sort(listed.begin(), listed.end());
  for (const std::string& r : listed) rows += r;
  if (static_cast<int64_t>(listed.size()) != t.RecordCount()) rows += "count differs;";
  return rows;
}

constexpr char kExpected[] = "B0=base;B1=base;K=retry;";

class FailedCommitTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    std::remove(base.path.c_str());
    components_testing::CreateShopFile(base.path);
    auto db = MakeDatabase(base.path, false);
    db->Open();
    ExecOnCustomers("INSERT INTO CUSTOMER (CUST_NO, NAME) VALUES ('B0', 'base')");
    ExecOnCustomers("INSERT INTO CUSTOMER (CUST_NO, NAME) VALUES ('B1', 'base')");
    db->Close();
  }
  // One failure point: the statement on a copy of the base file with call fail_at failing;
  // false once the statement made fewer calls (it was saved, nothing failed).
  bool RunPoint(const FaultRow& row, int64_t fail_at);

  testing::TempPath base;
  testing::TempPath work;
  NoSleep no_sleep;
  platform::ScopedSleeper scoped{&no_sleep};
};

bool FailedCommitTest::RunPoint(const FaultRow& row, int64_t fail_at) {
  std::filesystem::copy_file(base.path, work.path,
                             std::filesystem::copy_options::overwrite_existing);
  std::filesystem::remove(work.path + "-journal");
  const int64_t size_before = static_cast<int64_t>(std::filesystem::file_size(work.path));
  auto faults = std::make_shared<Faults>();
  auto db = MakeDatabase(work.path, GetParam());
  db->FileLayerFactory = [faults] { return std::make_unique<FaultyLayer>(faults); };
  db->Open();
  faults->Arm(row.fault, fail_at);
  bool saved = false;
  try {
    saved = RunStatement(*db, row.statement);
  } catch (const std::exception& e) {
    // Refused: what follows must see nothing of it. A full disk says so, wherever met.
    if (row.fault == Fault::kDiskFull) {
      EXPECT_TRUE(IsDiskFull(e)) << e.what();
    }
  }
  const bool fired = faults->fired;
  faults->Disarm();
  if (saved) {
    // Either no call failed (the statement made fewer), or the failure was mended inside
    // it (a read tried again): a save that says so is there whole.
    EXPECT_EQ(RowsBy(""), row.statement == Statement::kTransaction ? "B0=changed;K=refused;"
                                                                   : "B0=base;B1=base;K=refused;");
    return fired;
  }
  if (row.fault != Fault::kLockHeld) {
    // The room the refused save took is given back (a growth of the file it made). Not
    // where the database lock stays held: its new pages cannot be given back then.
    EXPECT_EQ(static_cast<int64_t>(std::filesystem::file_size(work.path)), size_before);
  }
  // This workstation, right after: the state before the statement, and the same key saves.
  EXPECT_EQ(RowsBy(""), "B0=base;B1=base;");
  EXPECT_NO_THROW(ExecOnCustomers(Insert("retry")));
  EXPECT_EQ(RowsBy(""), kExpected);
  db->Close();
  db.reset();
  // A fresh process: the file consistent, and the same rows through every index.
  components_testing::Peer fresh;
  fresh.Start([&] {
    auto again = MakeDatabase(work.path, false);
    again->Open();
    int code = 0;
    if (again->Session()->needs_repair) code |= 1;
    for (const char* index : {"", "BY_NO", "BY_NAME"}) {
      const std::string rows = RowsBy(index);
      if (rows != kExpected) {
        fprintf(stderr, "fresh process, index '%s': %s\n", index, rows.c_str());
        code |= 2;
      }
    }
    again->Close();
    return code;
  });
  EXPECT_EQ(fresh.Join(), 0);
  EXPECT_EQ(testing::ReadRaw(work.path)[42], 2) << "the file is not consistent";
  return true;
}

const FaultRow kFaultRows[] = {
    {"TablePostIoError", Statement::kTablePost, Fault::kIoErrorOnce},
    {"TablePostDiskFull", Statement::kTablePost, Fault::kDiskFull},
    {"TablePostLockHeld", Statement::kTablePost, Fault::kLockHeld},
    {"SqlInsertIoError", Statement::kSqlInsert, Fault::kIoErrorOnce},
    {"SqlInsertDiskFull", Statement::kSqlInsert, Fault::kDiskFull},
    {"SqlInsertLockHeld", Statement::kSqlInsert, Fault::kLockHeld},
    {"TransactionIoError", Statement::kTransaction, Fault::kIoErrorOnce},
    {"TransactionDiskFull", Statement::kTransaction, Fault::kDiskFull},
    {"TransactionLockHeld", Statement::kTransaction, Fault::kLockHeld},
};

TEST_P(FailedCommitTest, EveryFileCallOfASaveFailingLeavesNothingOfIt) {
  for (const FaultRow& row : kFaultRows) {
    int64_t points = 0;
    for (int64_t at = 1; at < 2000; ++at) {
      SCOPED_TRACE(::testing::Message() << row.name << ", call " << at << " fails");
      const bool more = RunPoint(row, at);
      if (HasFailure()) return;
      if (!more) break;
      ++points;
    }
    EXPECT_GT(points, 0) << row.name;
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, FailedCommitTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "MultiUser" : "SingleUser"; });

}  // namespace
}  // namespace vel
