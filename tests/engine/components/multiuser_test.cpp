// Two processes editing one table of a multi-user file through the components: conflicts
// and deletions are reported to the second editor with the engine's codes, a held record
// lock times out, and increments from both sides never overwrite each other.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>

#include "engine/components/engine_error.h"
#include "engine/components/table.h"
#include "engine/core/base/vel_exception.h"
#include "platform/os/system.h"
#include "tests/engine/components/components_test_support.h"
#include "tests/engine/components/peer_process.h"

namespace vel {
namespace {

using components_testing::MakeDatabase;
using components_testing::EngineCodeOf;
using components_testing::Value;
using components_testing::Peer;
using components_testing::ShortSleeper;

using Side = components_testing::CustomerWorkstation;


// Adds one to C1's credit, retrying while the other process holds or changes the record.
void Increment(TVelTable& t) {
  for (;;) {
    t.Refresh();
    t.Locate("CUST_NO", {Value::Text("C1")}, {});
    const int32_t code = EngineCodeOf([&] { t.Edit(); });
    if (code == -12 || code == -13 || code == -4) continue;
    if (code != 0) throw EVelEngineError(code, "");
    t.FieldByName("CREDIT").SetAsCurrency(t.FieldByName("CREDIT").AsCurrency() + 1);
    t.Post();
    return;
  }
}

class MultiUserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::remove(tmp.path.c_str());
    components_testing::CreateShopFile(tmp.path);
    Side setup(tmp.path);
    setup.table.InsertRecord({Value::Text("C1"), Value::Text("first")});
    setup.table.InsertRecord({Value::Text("C2"), Value::Text("second")});
  }
  testing::TempPath tmp;
  ShortSleeper sleeper;
  platform::ScopedSleeper scoped{&sleeper};
};

TEST_F(MultiUserTest, ConflictsDeletionsAndHeldLocksReachTheSecondEditor) {
  Peer peer;
  peer.Start([&] {
    Side b(tmp.path);
    peer.Wait();
    b.Go("C1");
    b.table.Edit();
    b.table.FieldByName("NAME").SetAsString("changed by B");
    b.table.Post();
    peer.Signal('1');
    peer.Wait();
    b.Go("C2");
    b.table.Delete();
    peer.Signal('2');
    peer.Wait();
    b.Go("C1");
    b.table.Edit();  // holds the record lock
    peer.Signal('3');
    peer.Wait();
    b.table.Cancel();
    peer.Signal('4');
    return 0;
  });
  Side a(tmp.path);
  a.Go("C1");  // A reads C1 before B changes it
  peer.Signal('g');
  peer.Wait();
  EXPECT_EQ(EngineCodeOf([&] { a.table.Edit(); }), -4);
  EXPECT_EQ(a.table.FieldByName("NAME").AsString(), "first");  // what A saw
  EXPECT_EQ(a.table.State(), platform::dataset::TDataSetState::dsBrowse);

  a.Go("C2");
  peer.Signal('d');
  peer.Wait();
  EXPECT_EQ(EngineCodeOf([&] { a.table.Edit(); }), -6);

  peer.Signal('l');
  peer.Wait();
  a.Go("C1");
  const int64_t before = sleeper.calls;
  EXPECT_EQ(EngineCodeOf([&] { a.table.Edit(); }), -12);
  EXPECT_GE(sleeper.calls - before, 14);  // the record lock's tries, through the sleeper
  peer.Signal('c');
  peer.Wait();
  a.table.Edit();  // B let go
  a.table.FieldByName("NAME").SetAsString("A wins");
  a.table.Post();
  EXPECT_EQ(peer.Join(), 0);
}

TEST_F(MultiUserTest, NoIncrementIsLost) {
  constexpr int kEach = 15;
  Peer peer;
  peer.Start([&] {
    Side b(tmp.path);
    peer.Wait();
    for (int i = 0; i < kEach; ++i) Increment(b.table);
    return 0;
  });
  Side a(tmp.path);
  peer.Signal('s');
  for (int i = 0; i < kEach; ++i) Increment(a.table);
  ASSERT_EQ(peer.Join(), 0);
  a.Go("C1");
  EXPECT_EQ(a.table.FieldByName("CREDIT").AsCurrency(), 2 * kEach);
}

// A memo whose table another process is writing must not read as empty: an update built
// on that empty value would store it over the real one.
TEST_F(MultiUserTest, MemoThatCannotBeReadRaisesInsteadOfReadingEmpty) {
  {
    Side setup(tmp.path);
    setup.Go("C1");
    setup.table.Edit();
    setup.table.FieldByName("NOTE").SetAsString("keep me");
    setup.table.Post();
  }
  Peer peer;
  peer.Start([&] {
    Side b(tmp.path);
    b.Go("C1");
    peer.Wait();
    if (!b.table.Cursor()->LockTable(cltPost, 1, 1)) return 3;  // a writer's lock
    peer.Signal('w');
    peer.Wait();
    b.table.Cursor()->UnlockTable(cltPost, false);
    return 0;
  });
  Side a(tmp.path);
  a.Go("C1");
  peer.Signal('s');
  peer.Wait();
  {
    testing::CountingSleeper no_wait;
    platform::ScopedSleeper quick{&no_wait};
    try {
      a.table.FieldByName("NOTE").AsString();
      ADD_FAILURE() << "the memo read as if it were there";
    } catch (const EVelException& e) {
      EXPECT_EQ(e.NativeError(), 20301);
      EXPECT_NE(std::string(e.what()).find("Table is locked"), std::string::npos) << e.what();
    }
  }
  peer.Signal('u');
  EXPECT_EQ(peer.Join(), 0);
  EXPECT_EQ(a.table.FieldByName("NOTE").AsString(), "keep me");
}

// Two workstations whose transactions cross: each has changed one table and then wants the
// table the other changed. Neither may wait out its whole budget for the other: one gives
// way at once with the engine's lock error and rolls back, the other commits, and both
// tables show the same winner.
TEST_F(MultiUserTest, CrossedTransactionsOneGivesWayAtOnceTheOtherCommits) {
  {
    auto setup = MakeDatabase(tmp.path, false, "SETUP_SUPPLIER");
    setup->Open();
    TVelTable t;
    t.SetDatabaseName("SETUP_SUPPLIER");
    components_testing::DefineCustomer(t);
    t.SetTableName("SUPPLIER");
    t.CreateTable();
    t.Open();
    t.InsertRecord({Value::Text("S1"), Value::Text("supplier")});
  }
  struct Workstation : Side {
    explicit Workstation(const std::string& path) : Side(path) {
      supplier.SetDatabaseName("DB1");
      supplier.SetTableName("SUPPLIER");
      supplier.Open();
    }
    TVelTable supplier;
  };
  auto rename = [](TVelTable& t, const char* no, const char* name) {
    return EngineCodeOf([&] {
      t.Refresh();
      if (!t.Locate("CUST_NO", {Value::Text(no)}, {})) throw EVelEngineError(-99, "no row");
      t.Edit();
      t.FieldByName("NAME").SetAsString(name);
      t.Post();
    });
  };
  // Each side: change its first table, meet, then change the other side's table.
  // Answers 0 when it committed, 1 when it gave way with the lock error and rolled back.
  auto cross = [&](Workstation& w, TVelTable& first, TVelTable& second, const char* name,
                   const std::function<void()>& meet, int64_t& slept) {
    w.db->StartTransaction();
    if (rename(first, first.TableName() == "CUSTOMER" ? "C1" : "S1", name) != 0) return 5;
    meet();
    const int64_t before = sleeper.calls;
    const int32_t code = rename(second, second.TableName() == "CUSTOMER" ? "C1" : "S1", name);
    slept = sleeper.calls - before;
    if (code != 0) {
      w.db->Rollback();
      return code == -13 ? 1 : 6;
    }
    w.db->Commit();
    return 0;
  };
  Peer peer;
  peer.Start([&] {
    Workstation b(tmp.path);
    if (peer.Wait() != 'g') return 3;
    int64_t slept = 0;
    const int answer = cross(
        b, b.supplier, b.table, "B",
        [&] {
          peer.Signal('1');
          peer.Wait();
        },
        slept);
    // Well before the budget of 900 tries of the transaction lock.
    return slept < 100 ? answer : 7;
  });
  Workstation a(tmp.path);
  peer.Signal('g');
  int64_t slept = 0;
  const int mine = cross(
      a, a.table, a.supplier, "A",
      [&] {
        ASSERT_EQ(peer.Wait(), '1');
        peer.Signal('x');
      },
      slept);
  const int theirs = peer.Join();
  EXPECT_LT(slept, 100);
  ASSERT_TRUE(mine == 0 || mine == 1) << mine;
  ASSERT_TRUE(theirs == 0 || theirs == 1) << theirs;
  EXPECT_NE(mine, theirs) << "one gives way, the other commits";
  const char* winner = mine == 0 ? "A" : "B";
  a.Go("C1");
  EXPECT_EQ(a.table.FieldByName("NAME").AsString(), winner);
  a.supplier.Refresh();
  ASSERT_TRUE(a.supplier.Locate("CUST_NO", {Value::Text("S1")}, {}));
  EXPECT_EQ(a.supplier.FieldByName("NAME").AsString(), winner);
}

}  // namespace
}  // namespace vel
