// The database component and its sessions: opening, transactions, one database object per
// file, the password retry, the repair question, start-up and shut-down.
#include "engine/components/database.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/components/engine_error.h"
#include "engine/components/local_session.h"
#include "engine/components/session.h"
#include "engine/core/base/vel_exception.h"
#include "tests/engine/components/components_test_support.h"

namespace vel {
namespace {

using components_testing::MakeDatabase;
using components_testing::Value;
using platform::dataset::EDatabaseError;

class DatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::remove(tmp.path.c_str());
    components_testing::CreateShopFile(tmp.path);
  }
  int64_t Rows(TVelDatabase& db) {
    TVelTable t;
    t.SetDatabaseName(db.DatabaseName());
    t.SetTableName("CUSTOMER");
    t.Open();
    return t.RecordCount();
  }
  testing::TempPath tmp;
};

TEST_F(DatabaseTest, MissingFileIsReportedAndNotCreated) {
  const std::string missing = tmp.path + ".missing";
  auto db = MakeDatabase(missing, false);
  try {
    db->SetConnected(true);
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(std::string(e.what()), "Database file '" + missing + "' does not exist");
  }
  EXPECT_FALSE(std::filesystem::exists(missing));
}

// A database in a folder that is not there is named in the message byte for byte as given,
// whatever the folder's script: opening says the file does not exist, creating passes on
// the engine's refusal with the path and the system's words as they came.
TEST_F(DatabaseTest, MissingDatabaseIsNamedAsGiven) {
  for (const char* folder : {"café", "ร้าน–สาขา", "ร้าน’s", "中文"}) {
    SCOPED_TRACE(folder);
    // Under a folder of this test's own that nothing makes.
    const std::string path = tmp.path + ".d/" + folder + "/missing/x.db";
    auto db = MakeDatabase(path, false, "MISSING");
    try {
      db->Open();
      ADD_FAILURE() << "opened";
    } catch (const std::exception& e) {
      EXPECT_EQ(std::string(e.what()), "Database file '" + path + "' does not exist");
    }
    try {
      db->CreateDatabase();
      ADD_FAILURE() << "created";
    } catch (const EVelException& e) {
      const std::string made = "Cannot create file: '" + path + "' Error code: 2. ErrorMessage: ";
      EXPECT_EQ(e.Message().substr(0, made.size()), made);
      EXPECT_EQ(e.NativeError(), 30361) << e.Message();
    }
  }
}

// The password-change and settings-change events are published unassigned and keep what a
// caller assigns; nothing the component does (open, transactions, repair, compact) fires them.
TEST_F(DatabaseTest, ChangeEventsArePublishedAndNeverFired) {
  auto db = MakeDatabase(tmp.path, false);
  EXPECT_FALSE(db->BeforeChangePassword || db->OnChangePasswordProgress ||
               db->AfterChangePassword || db->BeforeChangeDatabaseSettings ||
               db->OnChangeDatabaseSettingsProgress || db->AfterChangeDatabaseSettings);
  int fired = 0;
  const TVelDatabase::NotifyEvent notify = [&fired](TVelDatabase&) { ++fired; };
  const TVelDatabase::ProgressEvent progress = [&fired](TVelDatabase&, int32_t, bool&) { ++fired; };
  db->BeforeChangePassword = db->AfterChangePassword = notify;
  db->BeforeChangeDatabaseSettings = db->AfterChangeDatabaseSettings = notify;
  db->OnChangePasswordProgress = db->OnChangeDatabaseSettingsProgress = progress;
  db->Open();
  db->StartTransaction();
  db->Commit(true);
  db->Close();
  std::string log;
  EXPECT_TRUE(db->RepairDatabase(log)) << log;
  EXPECT_TRUE(db->CompactDatabase());
  EXPECT_EQ(fired, 0);
  EXPECT_TRUE(db->BeforeChangePassword && db->OnChangePasswordProgress && db->AfterChangePassword &&
              db->BeforeChangeDatabaseSettings && db->OnChangeDatabaseSettingsProgress &&
              db->AfterChangeDatabaseSettings);
}

TEST_F(DatabaseTest, TransactionRules) {
  auto db = MakeDatabase(tmp.path, false);
  EXPECT_THROW(db->Commit(), EDatabaseError);  // closed
  db->Open();
  try {
    db->Commit();
    FAIL();
  } catch (const EVelException& e) {
    EXPECT_EQ(e.NativeError(), 20229);
  }
  db->StartTransaction();
  EXPECT_THROW(db->StartTransaction(), EDatabaseError);
  db->Rollback();
  EXPECT_FALSE(db->InTransaction());
  EXPECT_EQ(TVelDatabase::CurrentVersion(), "4.81 ");
  // A new file name closes the component silently; names without a connection connect
  // for the question only.
  db->SetDatabaseFileName(tmp.path + ".other");
  EXPECT_FALSE(db->Connected());
  db->SetDatabaseFileName(tmp.path);
  std::vector<std::string> names;
  db->GetTableNames(names);
  EXPECT_EQ(names, std::vector<std::string>{"CUSTOMER"});
  EXPECT_FALSE(db->Connected());
  EXPECT_TRUE(db->TableExists("customer"));
  EXPECT_TRUE(db->Connected());
  EXPECT_THROW(db->CreateDatabase(), EDatabaseError);  // needs the component closed
}

// A file that cannot be read has no list of tables and no table: the question raises
// instead of answering "none" (a copy or CREATE TABLE would otherwise carry on over it).
TEST_F(DatabaseTest, UnreadableFileRaisesInsteadOfAnsweringNoTables) {
  struct Case {
    const char* name;
    std::function<void(const std::string& path)> spoil;
  };
  const Case cases[] = {
      {"missing file", [](const std::string& path) { std::filesystem::remove(path); }},
      {"not a database",
       [](const std::string& path) {
         std::ofstream out(path, std::ios::binary | std::ios::trunc);
         out << std::string(64 * 1024, '\xA5');
       }},
      {"pages past the header overwritten",
       [](const std::string& path) {
         const auto size = std::filesystem::file_size(path);
         std::fstream io(path, std::ios::binary | std::ios::in | std::ios::out);
         io.seekp(4096);
         io << std::string(size - 4096, '\x5A');
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(tmp.path);
    components_testing::CreateShopFile(tmp.path);
    c.spoil(tmp.path);
    auto db = MakeDatabase(tmp.path, false);
    std::vector<std::string> names;
    EXPECT_ANY_THROW(db->GetTableNames(names));
    EXPECT_TRUE(names.empty());
    EXPECT_FALSE(db->Connected());  // a connection made for the question does not stay
    TVelTable t;
    t.SetDatabaseName("DB1");
    t.SetTableName("CUSTOMER");
    EXPECT_ANY_THROW(t.Exists());
  }
  // The same questions on the sound file answer.
  std::filesystem::remove(tmp.path);
  components_testing::CreateShopFile(tmp.path);
  auto db = MakeDatabase(tmp.path, false);
  std::vector<std::string> names;
  db->GetTableNames(names);
  EXPECT_EQ(names, std::vector<std::string>{"CUSTOMER"});
  TVelTable t;
  t.SetDatabaseName("DB1");
  t.SetTableName("NO_SUCH_TABLE");
  EXPECT_FALSE(t.Exists());
  t.SetTableName("CUSTOMER");
  EXPECT_TRUE(t.Exists());
}

TEST_F(DatabaseTest, CommittedRowsStayAndRolledBackRowsGo) {
  auto db = MakeDatabase(tmp.path, true);
  db->Open();
  TVelTable t;
  t.SetDatabaseName("DB1");
  t.SetTableName("CUSTOMER");
  t.Open();
  db->StartTransaction();
  t.InsertRecord({Value::Text("KEEP")});
  db->Commit(true);
  db->StartTransaction();
  t.InsertRecord({Value::Text("DROP")});
  db->Rollback();
  t.Refresh();
  EXPECT_EQ(t.RecordCount(), 1);
}

// Closing inside a transaction must not leave the session's changed pages and table locks
// behind for the next user of the file.
TEST_F(DatabaseTest, ClosingInsideATransactionRollsBack) {
  for (const bool multi_user : {false, true}) {
    SCOPED_TRACE(multi_user ? "multi-user" : "single-user");
    {
      auto db = MakeDatabase(tmp.path, multi_user);
      db->Open();
      TVelTable t;
      t.SetDatabaseName("DB1");
      t.SetTableName("CUSTOMER");
      t.Open();
      db->StartTransaction();
      t.InsertRecord({Value::Text(multi_user ? "M" : "S")});
      db->Close();
      EXPECT_FALSE(t.Active());
      EXPECT_FALSE(db->InTransaction());
      // A second component on the same file sees nothing of it, and can change the table.
      db->Open();
      EXPECT_EQ(Rows(*db), 0);
      t.Open();
      t.InsertRecord({Value::Text("AFTER")});
      EXPECT_EQ(t.RecordCount(), 1);
      t.Close();
    }
    auto db = MakeDatabase(tmp.path, multi_user);
    db->Open();
    EXPECT_EQ(Rows(*db), 1);
    TVelTable t;
    t.SetDatabaseName("DB1");
    t.SetTableName("CUSTOMER");
    t.Open();
    t.Delete();
  }
}

// Two spellings of one file must share one database object (one page cache, one set of
// counters); two different files never do.
TEST_F(DatabaseTest, OneDatabaseObjectPerFileWhateverThePath) {
  const std::filesystem::path file = std::filesystem::absolute(tmp.path);
  const std::filesystem::path link = file.string() + ".link";
  std::filesystem::create_symlink(file, link);
  const std::string dotted =
      (file.parent_path() / ".." / file.parent_path().filename() / file.filename()).string();
  const std::string relative = std::filesystem::relative(file).string();
  auto a = MakeDatabase(file.string(), false, "A");
  a->Open();
  for (const std::string& path : {link.string(), dotted, relative}) {
    SCOPED_TRACE(path);
    auto b = MakeDatabase(path, false, "B");
    b->Open();
    EXPECT_EQ(b->Session()->Database, a->Session()->Database);
    // A row added through one component is seen through the other at once.
    TVelTable t;
    t.SetDatabaseName("B");
    t.SetTableName("CUSTOMER");
    t.Open();
    t.InsertRecord({Value::Text(std::to_string(t.RecordCount()))});
    EXPECT_EQ(Rows(*a), t.RecordCount());
  }
  testing::TempPath other;
  std::remove(other.path.c_str());
  components_testing::CreateShopFile(other.path);
  auto c = MakeDatabase(other.path, false, "C");
  c->Open();
  EXPECT_NE(c->Session()->Database, a->Session()->Database);
  std::filesystem::remove(link);
}

TEST_F(DatabaseTest, WrongPasswordAsksAgain) {
  testing::TempPath secret_file;
  std::remove(secret_file.path.c_str());
  {
    auto db = MakeDatabase(secret_file.path, false);
    db->Password = "รหัสลับ";
    db->CryptoAlgorithm = 1;
    db->CreateDatabase();
  }
  auto db = MakeDatabase(secret_file.path, false);
  db->Password = "wrong";
  try {
    db->Open();
    FAIL();
  } catch (const EVelException& e) {
    EXPECT_EQ(e.NativeError(), 30445);
  }
  int asked = 0;
  db->OnPassword = [&](TVelDatabase& d, bool& retry) {
    ++asked;
    d.Password = asked == 1 ? "still wrong" : "รหัสลับ";
    retry = true;
  };
  db->Open();
  EXPECT_TRUE(db->Connected());
  EXPECT_EQ(asked, 2);
  db->Close();
  db->Password = "wrong";
  db->OnPassword = [](TVelDatabase&, bool& retry) { retry = false; };
  EXPECT_THROW(db->Open(), EVelException);
  // Without the event the program's password dialog is asked; Cancel gives the error.
  db->OnPassword = nullptr;
  std::vector<std::string> answers = {"nope", "รหัสลับ"};
  DatabaseDialogs().AskPassword = [&](TVelDatabase&, std::string& typed) {
    if (answers.empty()) return false;
    typed = answers.front();
    answers.erase(answers.begin());
    return true;
  };
  db->Open();
  EXPECT_TRUE(answers.empty());
  db->Close();
  db->Password = "wrong";
  try {
    db->Open();  // the dialog is cancelled now
    ADD_FAILURE();
  } catch (const EVelException& e) {
    EXPECT_EQ(e.NativeError(), 30445);
  }
  DatabaseDialogs() = TVelDatabaseDialogs();
}

// The native code and message of opening the component; 0 and empty when it opened.
std::pair<int32_t, std::string> OpenErrorOf(TVelDatabase& db) {
  try {
    db.Open();
  } catch (const EVelException& e) {
    return {e.NativeError(), e.what()};
  }
  return {0, std::string()};
}

// Components of one process share one database object per file. One opening an encrypted
// file that another already has open proves its password all the same, and a wrong or
// missing one meets the refusal a first open meets; nothing of the file reaches it.
TEST_F(DatabaseTest, EveryComponentOnAnOpenEncryptedFileProvesThePassword) {
  testing::TempPath secret_file;
  std::remove(secret_file.path.c_str());
  components_testing::CreateShopFile(secret_file.path, "รหัสลับ");
  {
    auto setup = MakeDatabase(secret_file.path, false, "SETUP");
    setup->Password = "รหัสลับ";
    setup->Open();
    TVelTable t;
    t.SetDatabaseName("SETUP");
    t.SetTableName("CUSTOMER");
    t.Open();
    t.InsertRecord({Value::Text("C1")});
  }
  // What a first open with a wrong password says, while nothing has the file open.
  auto alone = MakeDatabase(secret_file.path, false, "ALONE");
  alone->Password = "wrong";
  const auto first_refusal = OpenErrorOf(*alone);
  ASSERT_EQ(first_refusal.first, 30445);

  for (const bool multi_user : {false, true}) {
    SCOPED_TRACE(multi_user ? "multi-user" : "single-user");
    auto first = MakeDatabase(secret_file.path, multi_user, "FIRST");
    first->Password = "รหัสลับ";
    first->Open();
    for (const char* password : {"wrong", "", "รหัสลับ "}) {
      SCOPED_TRACE(password);
      auto second = MakeDatabase(secret_file.path, multi_user, "SECOND");
      second->Password = password;
      EXPECT_EQ(OpenErrorOf(*second), first_refusal);
      EXPECT_FALSE(second->Connected());
      EXPECT_EQ(second->Password, password);
      TVelTable t;
      t.SetDatabaseName("SECOND");
      t.SetTableName("CUSTOMER");
      try {
        t.Open();
        ADD_FAILURE() << "the table opened";
      } catch (const EVelException& e) {
        EXPECT_EQ(e.NativeError(), 30445);
      }
      EXPECT_FALSE(t.Active());
      EXPECT_FALSE(second->Connected());
    }
    // The right password, given at once or through the password event, joins the file.
    auto second = MakeDatabase(secret_file.path, multi_user, "SECOND");
    second->Password = "wrong";
    second->OnPassword = [](TVelDatabase& d, bool& retry) {
      d.Password = "รหัสลับ";
      retry = true;
    };
    ASSERT_EQ(OpenErrorOf(*second).first, 0);
    EXPECT_EQ(second->Session()->Database, first->Session()->Database);
    EXPECT_EQ(Rows(*second), 1);
  }

  // A file without a password asks none of anyone.
  auto plain = MakeDatabase(tmp.path, false, "PLAIN");
  plain->Open();
  auto other = MakeDatabase(tmp.path, false, "OTHER");
  other->Password = "anything";
  ASSERT_EQ(OpenErrorOf(*other).first, 0);
  EXPECT_EQ(Rows(*other), 0);
}

TEST_F(DatabaseTest, FileNotClosedCleanlyAsksForRepair) {
  {
    // The state byte of the header says a commit was being written.
    std::fstream f(tmp.path, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(42);
    f.put(1);
  }
  auto db = MakeDatabase(tmp.path, false);
  int asked = 0, repaired = 0;
  db->OnNeedRepair = [&](TVelDatabase&, bool& do_repair) {
    ++asked;
    do_repair = true;
  };
  db->OnRepair = [&](TVelDatabase& d) {
    EXPECT_FALSE(d.Connected());
    ++repaired;
  };
  db->Open();
  EXPECT_TRUE(db->NeedsRepair());
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(repaired, 1);
  db->Close();
  db->SilentMode = true;
  db->Open();
  EXPECT_EQ(asked, 1);  // a silent component asks nothing
  db->Close();
  // Without the event the program's confirmation is asked with the fixed question.
  db->SilentMode = false;
  db->OnNeedRepair = nullptr;
  std::string question;
  DatabaseDialogs().Confirm = [&](const std::string& q) {
    question = q;
    return false;
  };
  db->Open();
  EXPECT_EQ(question,
            "Database file was not correctly closed last time. Do you want to repair it?");
  EXPECT_EQ(repaired, 1);  // No opens the file unchanged
  DatabaseDialogs() = TVelDatabaseDialogs();
}

TEST_F(DatabaseTest, SessionsFindDatabasesByName) {
  TVelSession& def = Sessions().GetSession("");
  EXPECT_EQ(def.SessionName(), "Default");
  EXPECT_EQ(&Sessions().GetSession("default"), &def);
  try {
    Sessions().GetSession("nobody");
    FAIL();
  } catch (const EVelException& e) {
    EXPECT_EQ(e.NativeError(), 20002);
  }
  auto db = MakeDatabase(tmp.path, false, "Shop");
  EXPECT_EQ(def.FindDatabase("SHOP"), db.get());
  EXPECT_THROW(MakeDatabase(tmp.path, false, "shop"), EDatabaseError);  // name taken
  // A dataset naming "MEMORY" gets a database the session makes and frees.
  {
    TVelTable t;
    t.SetDatabaseName("MEMORY");
    EXPECT_TRUE(t.InMemory);
    components_testing::DefineCustomer(t);
    t.CreateTable();
    t.Open();
    t.InsertRecord({Value::Text("M1")});
    EXPECT_EQ(t.RecordCount(), 1);
    t.DeleteTable();
  }
}

// The session component's own rules: a name to work under, one session per name, no
// renaming while active.
TEST_F(DatabaseTest, SessionNameRules) {
  TVelSession nameless;
  try {
    nameless.SetActive(true);
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Session name missing");
  }
  EXPECT_FALSE(nameless.Active());
  TVelSession second("Second");
  try {
    nameless.SetSessionName("SECOND");
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Duplicate session name 'SECOND'");
  }
  nameless.SetSessionName("Third");
  nameless.SetActive(true);
  try {
    nameless.SetSessionName("Fourth");
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Cannot perform this operation on an active session");
  }
  EXPECT_EQ(nameless.SessionName(), "Third");
  nameless.SetActive(false);
  nameless.SetSessionName("Fourth");
  EXPECT_EQ(&Sessions().GetSession("fourth"), &nameless);
}

// A dataset made read-only while a record is being inserted or edited refuses to post it
// (and to delete), leaving the table as it was.
TEST_F(DatabaseTest, PostingAReadOnlyDatasetIsRefused) {
  auto db = MakeDatabase(tmp.path, false);
  db->Open();
  TVelTable t;
  t.SetDatabaseName(db->DatabaseName());
  t.SetTableName("CUSTOMER");
  t.Open();
  t.Append();
  t.FieldByName("CUST_NO").SetAsString("R1");
  t.SetReadOnly(true);
  try {
    t.Post();
    FAIL();
  } catch (const EVelException& e) {
    EXPECT_EQ(e.NativeError(), 10032);
    EXPECT_NE(e.Message().find("Dataset is in read only mode"), std::string::npos);
  }
  t.Cancel();
  EXPECT_EQ(t.RecordCount(), 0);
}

// A window may free its database component before its datasets: they close with it.
TEST_F(DatabaseTest, FreeingTheDatabaseFirstClosesItsDatasets) {
  auto db = MakeDatabase(tmp.path, true);
  db->Open();
  auto t = std::make_unique<TVelTable>();
  t->SetDatabaseName("DB1");
  t->SetTableName("CUSTOMER");
  t->Open();
  t->Append();
  t->FieldByName("CUST_NO").SetAsString("X");
  EXPECT_EQ(db->DataSetCount(), 1);
  db.reset();
  EXPECT_FALSE(t->Active());
  EXPECT_EQ(t->Database(), nullptr);
  t.reset();
  // Nothing was left half-written or locked: the file opens and holds no row.
  auto again = MakeDatabase(tmp.path, false);
  again->Open();
  EXPECT_EQ(Rows(*again), 0);
}

// A component that does not keep its connection closes with an open dataset on it: the
// dataset closing hands it back to the session, which closes it from inside the close.
TEST_F(DatabaseTest, ClosingAComponentThatDoesNotKeepItsConnection) {
  auto db = MakeDatabase(tmp.path, false, "Loose");
  db->KeepConnection = false;
  db->Open();
  TVelTable t;
  t.SetDatabaseName("Loose");
  t.SetTableName("CUSTOMER");
  t.Open();
  t.InsertRecord({Value::Text("L1")});
  db->Close();
  EXPECT_FALSE(db->Connected());
  EXPECT_FALSE(t.Active());
  EXPECT_EQ(Rows(*db), 1);  // opens the component again through a dataset
}

// A session of its own keeps its own database names apart from the default session's.
TEST_F(DatabaseTest, DatabasesOfASessionOfTheirOwn) {
  auto session = std::make_unique<TVelSession>("Reports");
  auto db = std::make_unique<TVelDatabase>(session.get());
  db->SetDatabaseName("DB1");
  db->SetDatabaseFileName(tmp.path);
  auto same_name = MakeDatabase(tmp.path, false, "DB1");  // default session: no clash
  TVelTable t;
  t.SessionName = "reports";
  t.SetDatabaseName("DB1");
  t.SetTableName("CUSTOMER");
  t.Open();
  EXPECT_EQ(t.Database(), db.get());
  t.Close();
  session.reset();  // closes and lets go of its databases
  EXPECT_FALSE(db->Connected());
  EXPECT_EQ(db->SessionComponent(), nullptr);
}

// The SQL processor's result tables live in "TEMP": rows go in, but a result is not
// edited or deleted row by row.
TEST_F(DatabaseTest, TemporaryResultTables) {
  TVelTable t;
  t.SetTemporary(true);
  EXPECT_EQ(t.DatabaseName(), "TEMP");
  components_testing::DefineCustomer(t);
  t.SetTableName("RESULT_1");
  t.CreateTable();
  t.Open();
  t.InsertRecord({Value::Text("R1"), Value::Text("row")});
  t.InsertRecord({Value::Text("R1"), Value::Text("same key")});  // no key constraints
  EXPECT_EQ(t.RecordCount(), 2);
  try {
    t.Edit();
    FAIL();
  } catch (const EVelEngineError& e) {
    EXPECT_EQ(e.ErrorCode, -9);
  }
  try {
    t.Delete();
    FAIL();
  } catch (const EVelEngineError& e) {
    EXPECT_EQ(e.ErrorCode, -10);
  }
  t.DeleteTable();
  EXPECT_FALSE(t.Exists());
}

TEST(EngineErrorTest, MessagesByCode) {
  struct Case {
    int32_t code;
    const char* text;
    const char* message;
  } cases[] = {
      {-12, "", "Velmoran Engine Error # -12 Record is locked"},
      {-4, "", "Velmoran Engine Error # -4 Error updating record - record was modified by other process"},
      {-8, "Field CUST_NO is required", "Velmoran Engine Error # -8 Field CUST_NO is required"},
      {-20, "ignored", "Velmoran Engine Error # -20 "},
  };
  for (const Case& c : cases) {
    try {
      RaiseEngineError(c.code, c.text);
      ADD_FAILURE() << c.code;
    } catch (const EVelEngineError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
      EXPECT_EQ(e.ErrorCode, c.code);
    }
  }
  EXPECT_NO_THROW(RaiseEngineError(0, "x"));
}

}  // namespace
}  // namespace vel
