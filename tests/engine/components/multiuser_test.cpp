// Two processes editing one table of a multi-user file through the components: conflicts
// and deletions are reported to the second editor with the engine's codes, a held record
// lock times out, and increments from both sides never overwrite each other.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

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
using components_testing::Value;
using components_testing::Peer;
using components_testing::ShortSleeper;

using Side = components_testing::CustomerWorkstation;

int32_t EngineCodeOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const EVelEngineError& e) {
    return e.ErrorCode;
  }
  return 0;
}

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

}  // namespace
}  // namespace vel
