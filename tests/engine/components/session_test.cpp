// Session components as a window uses them: a session that names itself after its
// component name and a number and hands that name to the window's datasets and database
// components, its start-up event, its refusals; components that outlive their window;
// database components that share their engine session (HandleShared: same file, password
// and mode) and the owner's shared component found first; the engine session's named
// objects found by name.
#include "engine/components/session.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/components/database.h"
#include "engine/components/local_session.h"
#include "engine/components/table.h"
#include "engine/core/base/vel_exception.h"
#include "engine/core/pages/database_data.h"
#include "tests/engine/components/components_test_support.h"

namespace vel {
namespace {

using components_testing::MakeDatabase;
using components_testing::Value;
using platform::dataset::EDatabaseError;

// The message of the platform database error the call raises; empty when none.
std::string SessionErrorOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const EDatabaseError& e) {
    return e.what();
  }
  return std::string();
}

// A customer table of the given database name, inserted into a window when one is given.
std::unique_ptr<TVelTable> SessionCustomerTable(const std::string& database_name,
                                                TVelComponentOwner* window = nullptr) {
  auto t = std::make_unique<TVelTable>();
  if (window) window->InsertComponent(*t);
  t->SetDatabaseName(database_name);
  t->SetTableName("CUSTOMER");
  return t;
}

int64_t SessionRowsOf(TVelTable& t) {
  t.Open();
  const int64_t rows = t.RecordCount();
  t.Close();
  return rows;
}

class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::remove(tmp.path.c_str());
    components_testing::CreateShopFile(tmp.path);
  }
  // A session component named `name` placed on the window.
  std::unique_ptr<TVelSession> PlaceSession(TVelComponentOwner& window, const std::string& name) {
    auto s = std::make_unique<TVelSession>();
    s->SetName(name);
    window.InsertComponent(*s);
    return s;
  }
  // The window's database component "Shop" on the test file.
  std::unique_ptr<TVelDatabase> PlaceDatabase(TVelComponentOwner& window, bool shared = false) {
    auto db = std::make_unique<TVelDatabase>();
    db->HandleShared = shared;
    window.InsertComponent(*db);
    db->SetDatabaseName("Shop");
    db->SetDatabaseFileName(tmp.path);
    return db;
  }
  testing::TempPath tmp;
};

// Each window's session takes the lowest number no session holds; a number switched off or
// freed with its session is taken again.
TEST_F(SessionTest, AutoSessionNameTakesTheLowestFreeNumber) {
  TVelComponentOwner w1, w2, w3, w4;
  auto s1 = PlaceSession(w1, "Session1");
  auto s2 = PlaceSession(w2, "Session1");
  auto s3 = PlaceSession(w3, "Session1");
  for (TVelSession* s : {s1.get(), s2.get(), s3.get()}) s->SetAutoSessionName(true);
  EXPECT_EQ(s1->SessionName(), "Session1_1");
  EXPECT_EQ(s2->SessionName(), "Session1_2");
  EXPECT_EQ(s3->SessionName(), "Session1_3");
  EXPECT_EQ(&Sessions().GetSession("session1_2"), s2.get());

  s2->SetAutoSessionName(false);  // number 1 given back; the name stays
  EXPECT_EQ(s2->SessionName(), "Session1_2");
  EXPECT_EQ(s2->AutoSessionNumber(), -1);
  s2->SetSessionName("Kept");
  auto s4 = PlaceSession(w4, "Session1");
  s4->SetAutoSessionName(true);
  EXPECT_EQ(s4->SessionName(), "Session1_2");

  s1.reset();  // a session freed gives its number back too
  TVelComponentOwner w5;
  auto s5 = PlaceSession(w5, "Till");
  s5->SetAutoSessionName(true);
  EXPECT_EQ(s5->SessionName(), "Till_1");
  EXPECT_EQ(s5->AutoSessionNumber(), 0);
}

// The session's name reaches the window's datasets and database components, also those
// placed later, and the window's data is then read through its own session.
TEST_F(SessionTest, RenamingHandsTheNameToTheWindowsComponents) {
  TVelComponentOwner window;
  auto db = PlaceDatabase(window);
  auto customers = SessionCustomerTable("Shop", &window);
  auto session = PlaceSession(window, "Shop");
  TVelComponentOwner other_window;
  auto others = SessionCustomerTable("Shop", &other_window);

  session->SetAutoSessionName(true);
  EXPECT_EQ(session->SessionName(), "Shop_1");
  EXPECT_EQ(customers->SessionName, "Shop_1");
  EXPECT_EQ(db->SessionName(), "Shop_1");
  EXPECT_EQ(db->SessionComponent(), session.get());
  EXPECT_EQ(others->SessionName, "");  // another window's dataset keeps its session
  EXPECT_EQ(Sessions().GetSession("").FindDatabase("Shop"), nullptr);

  // Placed later: takes the name at once.
  auto later = SessionCustomerTable("Shop", &window);
  EXPECT_EQ(later->SessionName, "Shop_1");
  TVelDatabase later_db;
  later_db.SetDatabaseName("Archive");
  window.InsertComponent(later_db);
  EXPECT_EQ(later_db.SessionComponent(), session.get());
  EXPECT_EQ(later_db.SessionName(), "Shop_1");

  customers->Open();
  customers->InsertRecord({Value::Text("C1"), Value::Text("first")});
  EXPECT_EQ(customers->Database(), db.get());
  EXPECT_TRUE(session->Active());
  EXPECT_EQ(SessionRowsOf(*later), 1);
  customers->Close();

  // A new component name renames the session (not while it is active); its database goes
  // with it.
  EXPECT_EQ(SessionErrorOf([&] { session->SetName("Till"); }),
            "Cannot perform this operation on an active session");
  EXPECT_EQ(session->Name(), "Shop");
  EXPECT_EQ(session->SessionName(), "Shop_1");
  session->SetActive(false);
  EXPECT_FALSE(db->Connected());
  session->SetName("Till");
  EXPECT_EQ(session->SessionName(), "Till_1");
  EXPECT_EQ(later->SessionName, "Till_1");
  EXPECT_EQ(db->SessionName(), "Till_1");
  EXPECT_EQ(SessionRowsOf(*later), 1);
  EXPECT_EQ(Sessions().FindSession("Shop_1"), nullptr);
}

// Each refusal's message, in the case that raises it; a refusal changes nothing.
TEST_F(SessionTest, RefusalsAndTheirMessages) {
  TVelComponentOwner window;
  auto first = PlaceSession(window, "First");
  auto second = PlaceSession(window, "Second");
  EXPECT_EQ(SessionErrorOf([&] { first->SetAutoSessionName(true); }),
            "Cannot enable AutoSessionName property with more than one session on a form or "
            "data-module");
  EXPECT_FALSE(first->AutoSessionName());
  EXPECT_EQ(first->AutoSessionNumber(), -1);

  window.RemoveComponent(*second);
  first->SetAutoSessionName(true);
  EXPECT_EQ(first->SessionName(), "First_1");
  EXPECT_EQ(SessionErrorOf([&] { window.InsertComponent(*second); }),
            "Cannot add a session to the form or data-module while session 'First' has "
            "AutoSessionName enabled");
  EXPECT_EQ(second->ComponentOwner(), nullptr);
  EXPECT_EQ(SessionErrorOf([&] { first->SetSessionName("Mine"); }),
            "Cannot modify SessionName while AutoSessionName is enabled");
  EXPECT_EQ(first->SessionName(), "First_1");

  TVelComponentOwner busy_window;
  auto busy = PlaceSession(busy_window, "Busy");
  busy->SetSessionName("Busy");
  busy->SetActive(true);
  EXPECT_EQ(SessionErrorOf([&] { busy->SetAutoSessionName(true); }),
            "Cannot perform this operation on an active session");
  EXPECT_EQ(busy->SessionName(), "Busy");
  busy->SetActive(false);

  // The name the session would take is another session's.
  TVelSession taken("Tills_2");  // First_1 holds number 0
  TVelComponentOwner tills;
  auto clash = PlaceSession(tills, "Tills");
  EXPECT_EQ(SessionErrorOf([&] { clash->SetAutoSessionName(true); }),
            "Duplicate session name 'Tills_2'");
  EXPECT_FALSE(clash->AutoSessionName());
  EXPECT_EQ(clash->SessionName(), "");
  // Its number went back: the next session to name itself takes it.
  TVelComponentOwner next_window;
  auto next = PlaceSession(next_window, "Next");
  next->SetAutoSessionName(true);
  EXPECT_EQ(next->SessionName(), "Next_2");

  TVelSession nameless;
  EXPECT_EQ(SessionErrorOf([&] { nameless.SetActive(true); }), "Session name missing");
  EXPECT_FALSE(nameless.Active());
}

// A window whose database component is connected cannot hand it a new session: the session
// stays as it was and its number is free again.
TEST_F(SessionTest, ARefusedRenameLeavesTheWindowAsItWas) {
  TVelComponentOwner window;
  auto db = PlaceDatabase(window);
  db->Open();
  auto session = PlaceSession(window, "Shop");
  EXPECT_EQ(SessionErrorOf([&] { session->SetAutoSessionName(true); }),
            "Cannot perform this operation on an open database");
  EXPECT_FALSE(session->AutoSessionName());
  EXPECT_EQ(session->SessionName(), "");
  EXPECT_EQ(db->SessionName(), "Default");
  EXPECT_TRUE(db->Connected());

  // An open component placed on a window with a named session stays outside it.
  db->Close();
  session->SetAutoSessionName(true);
  EXPECT_EQ(session->SessionName(), "Shop_1");
  auto connected = MakeDatabase(tmp.path, false, "Other");
  connected->Open();
  EXPECT_EQ(SessionErrorOf([&] { window.InsertComponent(*connected); }),
            "Cannot perform this operation on an open database");
  EXPECT_EQ(connected->ComponentOwner(), nullptr);
  EXPECT_EQ(connected->Owner, nullptr);
  EXPECT_EQ(connected->SessionName(), "Default");
}

// OnStartup runs at every activation, before the name is checked (so it may name the
// session), and may open the session's own data.
TEST_F(SessionTest, OnStartupRunsAtEachActivation) {
  TVelSession session;
  int startups = 0;
  session.OnStartup = [&](TVelSession& s) {
    ++startups;
    if (s.SessionName().empty()) s.SetSessionName("Started");
  };
  session.SetActive(true);
  EXPECT_EQ(startups, 1);
  EXPECT_EQ(session.SessionName(), "Started");
  TVelDatabase db(&session);
  db.SetDatabaseName("Shop");
  db.SetDatabaseFileName(tmp.path);
  db.Open();
  session.SetActive(false);
  EXPECT_FALSE(db.Connected());
  db.Open();  // activates the session again
  EXPECT_TRUE(session.Active());
  EXPECT_EQ(startups, 2);

  // A handler that reads the session's data while the session starts.
  session.SetActive(false);
  int64_t rows_at_startup = -1;
  session.OnStartup = [&](TVelSession&) {
    ++startups;
    auto t = SessionCustomerTable("Shop");
    t->SessionName = "started";
    rows_at_startup = SessionRowsOf(*t);
  };
  session.SetActive(true);
  EXPECT_EQ(startups, 3);
  EXPECT_EQ(rows_at_startup, 0);
  EXPECT_TRUE(session.Active());
}

// Going inactive frees the databases the session made for datasets, also while a dataset
// is open on one, whether they keep their connection or not.
TEST_F(SessionTest, DeactivationFreesTheDatabasesTheSessionMade) {
  for (const bool keep : {true, false}) {
    TVelSession session("Scratch");
    session.KeepConnections = keep;
    TVelTable t;
    t.SessionName = "Scratch";
    t.SetDatabaseName("MEMORY");
    components_testing::DefineCustomer(t);
    t.SetTableName(keep ? "KEPT_LIST" : "LOOSE_LIST");
    t.CreateTable();
    t.Open();
    ASSERT_EQ(session.DatabaseCount(), 1) << keep;
    EXPECT_TRUE(session.GetDatabase(0)->MadeBySession());
    session.SetActive(false);
    EXPECT_EQ(session.DatabaseCount(), 0) << keep;
    EXPECT_FALSE(t.Active()) << keep;
    EXPECT_EQ(t.Database(), nullptr) << keep;
    t.DeleteTable();
  }
}

// A database component moves into the session it is given; a session name nobody bears
// waits, and opening then says so.
TEST_F(SessionTest, DatabaseComponentsFollowTheirSessionName) {
  TVelSession reports("Reports");
  auto db = MakeDatabase(tmp.path, false, "Shop");
  db->SetSessionName("reports");
  EXPECT_EQ(db->SessionComponent(), &reports);
  EXPECT_EQ(Sessions().GetSession("").FindDatabase("Shop"), nullptr);
  auto t = SessionCustomerTable("Shop");
  t->SessionName = "Reports";
  EXPECT_EQ(SessionRowsOf(*t), 0);
  EXPECT_EQ(t->Database(), nullptr);

  EXPECT_EQ(SessionErrorOf([&] { db->SetSessionName("Nowhere"); }),
            "Cannot perform this operation on an open database");
  db->Close();
  db->SetSessionName("Nowhere");
  EXPECT_EQ(db->SessionComponent(), nullptr);
  EXPECT_EQ(db->SessionName(), "Nowhere");
  try {
    db->Open();
    FAIL();
  } catch (const EVelException& e) {
    EXPECT_EQ(e.NativeError(), 20002);
  }
  // A name that would clash in the new session leaves the component where it was.
  auto holder = std::make_unique<TVelDatabase>(&reports);
  holder->SetDatabaseName("Shop");
  db->SetSessionName("");
  EXPECT_EQ(SessionErrorOf([&] { db->SetSessionName("Reports"); }),
            "Cannot perform this operation on an open database");
  EXPECT_EQ(db->SessionName(), "Default");
  EXPECT_EQ(db->DatabaseName(), "Shop");
}

// A window's database component named for a session that is made only later waits
// outside every session; a dataset of the window naming both opens through it once the
// session exists, not through a database the session would make for the name.
TEST_F(SessionTest, DatasetOpensThroughTheWindowsDatabaseWaitingForItsSession) {
  TVelComponentOwner window;
  auto db = PlaceDatabase(window);
  db->SetSessionName("Later");
  ASSERT_EQ(db->SessionComponent(), nullptr);
  auto t = SessionCustomerTable("Shop", &window);
  t->SessionName = "Later";
  try {
    t->Open();
    ADD_FAILURE() << "opened without its session";
  } catch (const EVelException& e) {
    EXPECT_EQ(e.NativeError(), 20002);
  }
  EXPECT_EQ(db->SessionComponent(), nullptr);

  TVelSession later("Later");
  t->Open();
  EXPECT_EQ(t->Database(), db.get());
  EXPECT_EQ(db->SessionComponent(), &later);
  EXPECT_TRUE(db->Connected());
  ASSERT_EQ(later.DatabaseCount(), 1);
  EXPECT_FALSE(later.GetDatabase(0)->MadeBySession());
  EXPECT_EQ(t->RecordCount(), 0);
  t->Close();
}

// A component that outlives its window forgets it: it keeps no address of the freed window
// (whose place a later window may take), and a window it joins later does not reach back
// into the freed one.
TEST_F(SessionTest, AComponentOutlivingItsWindowForgetsIt) {
  auto window = std::make_unique<TVelComponentOwner>();
  TVelSession session;
  session.SetName("Kept");
  window->InsertComponent(session);
  TVelDatabase db;
  window->InsertComponent(db);
  TVelTable t;
  window->InsertComponent(t);
  ASSERT_EQ(db.Owner, window.get());
  window.reset();
  EXPECT_EQ(session.ComponentOwner(), nullptr);
  EXPECT_EQ(db.ComponentOwner(), nullptr);
  EXPECT_EQ(db.Owner, nullptr);
  EXPECT_EQ(t.ComponentOwner(), nullptr);
  EXPECT_EQ(t.Owner, nullptr);

  TVelComponentOwner next;
  next.InsertComponent(session);
  next.InsertComponent(db);
  next.InsertComponent(t);
  EXPECT_EQ(next.SessionComponents(), std::vector<TVelSession*>{&session});
  EXPECT_EQ(next.DatabaseComponents(), std::vector<TVelDatabase*>{&db});
  EXPECT_EQ(t.ComponentOwner(), &next);
}

// ---- Database components that share their engine session

// Whether this process has the file open (a database object for it).
bool SessionFileIsOpen(const std::string& path) {
  const std::string canonical = CanonicalDatabasePath(path);
  return DatabaseDataList().Find([&canonical](const TVelDatabaseData& d) {
    return d.database_name == canonical;
  }) != nullptr;
}

// Two components of one name stand when both share their handle; the second to open works
// on the engine session of the first, transaction included.
TEST_F(SessionTest, HandleSharedPairTakesOverOneEngineSession) {
  TVelComponentOwner window;
  auto first = PlaceDatabase(window);
  auto plain = std::make_unique<TVelDatabase>();
  window.InsertComponent(*plain);
  EXPECT_EQ(SessionErrorOf([&] { plain->SetDatabaseName("shop"); }),
            "Cannot perform this operation on an open database");
  EXPECT_EQ(plain->DatabaseName(), "");
  // Another window's component of the name stands, but cannot join this window.
  auto stranger = MakeDatabase(tmp.path, false, "Shop");
  EXPECT_EQ(SessionErrorOf([&] { window.InsertComponent(*stranger); }),
            "Cannot perform this operation on an open database");
  EXPECT_EQ(stranger->ComponentOwner(), nullptr);
  EXPECT_EQ(stranger->Owner, nullptr);
  stranger.reset();

  first->HandleShared = true;
  auto second = std::make_unique<TVelDatabase>();
  second->HandleShared = true;
  window.InsertComponent(*second);
  ASSERT_NO_THROW(second->SetDatabaseName("SHOP"));
  second->SetDatabaseFileName(tmp.path);

  first->Open();
  second->Open();
  EXPECT_EQ(second->Session(), first->Session());
  EXPECT_TRUE(second->SharedSession());
  EXPECT_FALSE(first->SharedSession());

  first->StartTransaction();
  EXPECT_TRUE(second->InTransaction());
  EXPECT_EQ(SessionErrorOf([&] { second->StartTransaction(); }), "Database already in transaction");
  auto t = SessionCustomerTable("Shop", &window);
  t->Open();
  EXPECT_EQ(t->Database(), first.get());  // the window's own shared component
  t->InsertRecord({Value::Text("S1")});
  t->Close();
  second->Commit(true);
  EXPECT_FALSE(first->InTransaction());

  auto elsewhere = MakeDatabase(tmp.path, false, "Elsewhere");
  auto check = SessionCustomerTable("Elsewhere");
  EXPECT_EQ(SessionRowsOf(*check), 1);
}

// A shared component takes over only a session opened with its own password: given another
// one for the same encrypted file, it gets the refusal of its own open and reads nothing.
TEST_F(SessionTest, SharedHandleIsTakenOnlyWithTheSamePassword) {
  testing::TempPath secret_file;
  std::remove(secret_file.path.c_str());
  components_testing::CreateShopFile(secret_file.path, "รหัสลับ");
  TVelComponentOwner window;
  auto first = PlaceDatabase(window, true);
  first->SetDatabaseFileName(secret_file.path);
  first->Password = "รหัสลับ";
  first->Open();
  for (const char* password : {"wrong", "", "รหัสลับ "}) {
    SCOPED_TRACE(password);
    auto second = PlaceDatabase(window, true);
    second->SetDatabaseFileName(secret_file.path);
    second->Password = password;
    try {
      second->Open();
      ADD_FAILURE() << "took over the session of another password";
    } catch (const EVelException& e) {
      EXPECT_EQ(e.NativeError(), 30445);
    }
    EXPECT_FALSE(second->Connected());
    EXPECT_EQ(second->Session(), nullptr);
  }
  auto second = PlaceDatabase(window, true);
  second->SetDatabaseFileName(secret_file.path);
  second->Password = "รหัสลับ";
  second->Open();
  EXPECT_EQ(second->Session(), first->Session());
}

// Closing one of a pair leaves the other connected and working; the engine session goes
// with the last. A transaction the closed one began is rolled back, the other's stays.
TEST_F(SessionTest, ClosingOneOfASharedPairLeavesTheOtherWorking) {
  TVelComponentOwner window;
  auto first = PlaceDatabase(window, true);
  auto second = PlaceDatabase(window, true);
  first->Open();
  second->Open();
  auto t = SessionCustomerTable("Shop", &window);
  t->Open();
  ASSERT_EQ(t->Database(), first.get());
  t->InsertRecord({Value::Text("R1")});
  t->Close();

  // The first begins a transaction and closes: its row is gone, the second goes on.
  first->StartTransaction();
  auto own = SessionCustomerTable("Shop");
  own->Open();
  own->InsertRecord({Value::Text("GONE")});
  own->Close();
  first->Close();
  EXPECT_TRUE(second->Connected());
  EXPECT_FALSE(second->InTransaction());
  second->StartTransaction();
  // The window's dataset opens the first again, which comes back on the second's session;
  // its closing leaves the transaction the second began.
  t->Open();
  EXPECT_EQ(t->Database(), first.get());
  EXPECT_EQ(first->Session(), second->Session());
  EXPECT_TRUE(first->SharedSession());
  EXPECT_EQ(t->RecordCount(), 1);
  t->InsertRecord({Value::Text("R2")});
  t->Close();
  first->Close();
  EXPECT_TRUE(second->InTransaction());
  second->Commit(true);
  second->Close();
  EXPECT_FALSE(SessionFileIsOpen(tmp.path));

  auto check = MakeDatabase(tmp.path, false, "Check");
  auto rows = SessionCustomerTable("Check");
  EXPECT_EQ(SessionRowsOf(*rows), 2);
}

// A shared component takes over only an engine session on its own file: another file's
// component of the same name is no handle for it.
TEST_F(SessionTest, SharedHandleIsTakenOnlyOnTheSameFile) {
  testing::TempPath other_file;
  std::remove(other_file.path.c_str());
  components_testing::CreateShopFile(other_file.path);
  {
    auto db = MakeDatabase(other_file.path, false, "Other");
    auto t = SessionCustomerTable("Other");
    t->Open();
    t->InsertRecord({Value::Text("O1")});
    t->InsertRecord({Value::Text("O2")});
  }
  TVelComponentOwner a, b;
  auto db_a = PlaceDatabase(a, true);
  auto db_b = std::make_unique<TVelDatabase>();
  db_b->HandleShared = true;
  b.InsertComponent(*db_b);
  db_b->SetDatabaseName("Shop");
  db_b->SetDatabaseFileName(other_file.path);
  db_a->Open();
  db_b->Open();
  EXPECT_NE(db_b->Session(), db_a->Session());
  EXPECT_FALSE(db_b->SharedSession());

  // Each window's datasets find its own shared component, whichever was placed first; a
  // dataset of no window takes the first of the name.
  auto in_a = SessionCustomerTable("Shop", &a);
  auto in_b = SessionCustomerTable("Shop", &b);
  auto in_none = SessionCustomerTable("Shop");
  EXPECT_EQ(SessionRowsOf(*in_b), 2);
  EXPECT_EQ(SessionRowsOf(*in_a), 0);
  EXPECT_EQ(SessionRowsOf(*in_none), 0);
}

// A shared component takes over only a session of the mode it asks: a single-user component
// never works in another's multi-user session (nor the reverse) but gets the answer of its
// own open, which refuses two modes on one file (20235).
TEST_F(SessionTest, SharedHandleIsTakenOnlyInTheSameMode) {
  for (const bool first_multi_user : {true, false}) {
    SCOPED_TRACE(first_multi_user ? "multi-user first" : "single-user first");
    TVelComponentOwner window;
    auto first = PlaceDatabase(window, true);
    first->MultiUser = first_multi_user;
    auto second = PlaceDatabase(window, true);
    second->MultiUser = !first_multi_user;
    first->Open();
    try {
      second->Open();
      ADD_FAILURE() << "took over a session of the other mode";
    } catch (const EVelException& e) {
      EXPECT_EQ(e.NativeError(), 20235);
    }
    EXPECT_FALSE(second->Connected());
    EXPECT_EQ(second->Session(), nullptr);
    EXPECT_TRUE(first->Connected());
    second->MultiUser = first_multi_user;
    second->Open();
    EXPECT_EQ(second->Session(), first->Session());
  }
}

// A component takes the name of a database the session made for a dataset once nobody uses
// that one; while a dataset is open on it the name is refused.
TEST_F(SessionTest, ANameMadeOnDemandGivesWayWhenUnused) {
  TVelSession& def = Sessions().GetSession("");
  TVelTable scratch;
  scratch.SetDatabaseName("MEMORY");
  components_testing::DefineCustomer(scratch);
  scratch.SetTableName("SCRATCH_LIST");
  scratch.CreateTable();
  scratch.Open();
  TVelDatabase* made = def.FindDatabase("MEMORY");
  ASSERT_NE(made, nullptr);
  ASSERT_TRUE(made->MadeBySession());

  TVelDatabase component;
  EXPECT_EQ(SessionErrorOf([&] { component.SetDatabaseName("memory"); }),
            "Cannot perform this operation on an open database");
  scratch.Close();  // the session keeps it connected, unused
  ASSERT_EQ(def.FindDatabase("MEMORY"), made);
  component.SetDatabaseName("MEMORY");
  EXPECT_EQ(def.FindDatabase("MEMORY"), &component);
  scratch.Open();
  EXPECT_EQ(scratch.Database(), &component);
  scratch.Close();
  scratch.DeleteTable();
}

// The session's named objects are found by name with ASCII letters folded; Thai has no case
// and is found only by its own bytes. The first object of the name is answered; none, nullptr.
TEST(SessionNamedObjectTest, FindNamedObjectFoldsAsciiLettersOnly) {
  TVelLocalSession session;
  session.AddNamedObject(std::make_unique<TVelSessionNamedObject>(5, "Till"));
  session.AddNamedObject(std::make_unique<TVelSessionNamedObject>(6, "TILL"));
  session.AddNamedObject(std::make_unique<TVelSessionNamedObject>(-1, "ลูกค้า"));
  session.AddNamedObject(std::make_unique<TVelSessionNamedObject>(8, "ร้านA"));
  session.AddNamedObject(std::make_unique<TVelSessionNamedObject>(9, "CAFÉ"));
  constexpr int32_t kNone = -2;
  const struct {
    const char* name;
    int32_t object_id;  // of the object found
  } cases[] = {
      {"Till", 5},      {"till", 5},    {"tIlL", 5},     {"ลูกค้า", -1}, {"ร้านa", 8}, {"ลูกคา", kNone},
      {"ลูกค้า ", kNone}, {"Til", kNone}, {"café", kNone}, {"CAFÉ", 9},  {"", kNone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TVelSessionNamedObject* found = session.FindNamedObject(c.name);
    EXPECT_EQ(found ? found->ObjectID : kNone, c.object_id);
  }
  // An object of ObjectID -1 replaces the one of its name, whatever the case.
  session.AddNamedObject(std::make_unique<TVelSessionNamedObject>(-1, "LUGKHA"));
  session.AddNamedObject(std::make_unique<TVelSessionNamedObject>(-1, "lugkha"));
  ASSERT_NE(session.FindNamedObject("Lugkha"), nullptr);
  EXPECT_EQ(session.FindNamedObject("Lugkha")->Name, "lugkha");
  EXPECT_EQ(session.NamedObjectCount(), 6);
}

}  // namespace
}  // namespace vel
