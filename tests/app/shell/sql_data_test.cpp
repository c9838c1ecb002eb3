// The shell on a real database file: the first start makes data.vel from the shipped
// schema, the keys of the schema hold, and the maintenance tools need the file to
// themselves.
#include <gtest/gtest.h>

#include <QApplication>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/shell/account_editor.h"
#include "app/shell/data_tools.h"
#include "app/shell/login_logic.h"
#include "app/shell/main_window.h"
#include "app/shell/memory_shell_data.h"
#include "app/shell/password_hash.h"
#include "app/shell/settings_form.h"
#include "app/shell/shared_state.h"
#include "app/shell/sql_connection.h"
#include "app/shell/sql_shell_data.h"
#include "engine/components/database.h"
#include "toolkit/forms/scripted_dialogs.h"
#include "tests/app/shell/temp_dir.h"
#include "tests/engine/components/peer_process.h"
#include "tests/engine/components/backup_files.h"

namespace app::shell {
namespace {

std::string Bytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

class SqlDataTest : public ::testing::Test {
 protected:
  void SetUp() override { InstallSqlDataLayer(); }
  void TearDown() override {
    SetShellDataFactory(nullptr);
    SetDatabaseBuilder(nullptr);
    SetDatabaseMaintenance(nullptr);
  }
  // A start of the program on the folder; the messages it showed.
  QStringList Start(const std::filesystem::path& folder) {
    toolkit::forms::ScopedScriptedUi ui;
    TMAIN main;
    main.FormCreate(folder.string(), FolderEnvironment{dir.path().string(), "", "", "/"});
    return ui->Messages();
  }
  // A fresh data.vel made by a start.
  std::string MadeFile() {
    EXPECT_EQ(Start(dir.path() / "data"), QStringList());
    return (dir.path() / "data" / "data.vel").string();
  }

  testing::TempDir dir;
};

TEST_F(SqlDataTest, FirstStartMakesEveryTableAndStarterRowASecondStartChangesNothing) {
  std::filesystem::path folder = dir.path() / "new" / "shop";
  EXPECT_EQ(Start(folder), QStringList());
  std::filesystem::path file = folder / "data.vel";
  ASSERT_TRUE(std::filesystem::exists(file));
  EXPECT_FALSE(std::filesystem::exists(folder / "data.vel.new"));
  EXPECT_EQ(Shared().gDatabaseFile, file.string());

  SqlConnection sql(file.string());
  std::vector<std::string> tables;
  sql.Database().GetTableNames(tables);
  std::vector<std::string> expected = CreatedTables(SplitSqlScript(ShippedTablesScript()));
  for (std::string& t : tables) t = Upper(t);
  for (std::string& t : expected) t = Upper(t);
  std::sort(tables.begin(), tables.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(tables, expected);

  // Every starter row is there, with its values.
  std::map<std::string, std::vector<Row>> starter;
  for (const std::string& statement : SplitSqlScript(ShippedStarterScript())) {
    std::string table;
    Row row;
    ASSERT_TRUE(ParseSimpleInsert(statement, &table, &row)) << statement;
    starter[table].push_back(row);
  }
  EXPECT_EQ(starter["declare_product"].size(), 20u);
  for (const auto& [table, rows] : starter) {
    EXPECT_EQ(sql.Select("SELECT * FROM " + table).size(), rows.size()) << table;
    const Row& first = rows.front();
    Row stored = sql.Select("SELECT * FROM " + table).front();
    for (const auto& [column, value] : first) {
      if (column == "PRN_TOP" || column == "PRN_LEFT") continue;  // floats print their own way
      EXPECT_EQ(stored[column], value) << table << "." << column;
    }
  }
  EXPECT_EQ(sql.SelectOne("SELECT DE_ALIASE FROM declare_product WHERE DE_NO = :n",
                          {{"n", SqlValue::Text("020")}})["DE_ALIASE"],
            "ว่าง");
  SqlShellData data(file.string());
  std::optional<UserRecord> admin = data.FindUser("Admin");
  ASSERT_TRUE(admin);
  EXPECT_EQ(admin->level, 1);
  EXPECT_TRUE(admin->passwd_reset);
  EXPECT_TRUE(VerifyPassword("1234", admin->passwd));

  std::string before = Bytes(file);
  EXPECT_EQ(Start(folder), QStringList());
  EXPECT_EQ(Bytes(file), before) << "a second start opens the file as it is";
}

TEST_F(SqlDataTest, TheShippedKeysRefuseASecondRowOfOneCode) {
  SqlConnection sql(MadeFile());
  const struct {
    const char* first;
    const char* second;
  } cases[] = {
      {"INSERT INTO customer (CUST_NO, CUST_NAME) VALUES ('C0001', 'a')",
       "INSERT INTO customer (CUST_NO, CUST_NAME) VALUES ('C0001', 'b')"},
      {"INSERT INTO supply (CUST_NO) VALUES ('S0001')",
       "INSERT INTO supply (CUST_NO) VALUES ('S0001')"},
      {"INSERT INTO sale (SALE_NO) VALUES ('01')", "INSERT INTO sale (SALE_NO) VALUES ('01')"},
      {"INSERT INTO product (PRO_NO) VALUES ('8850001')",
       "INSERT INTO product (PRO_NO) VALUES ('8850001')"},
      {"INSERT INTO invoice (INV_NO) VALUES ('SALE0001')",
       "INSERT INTO invoice (INV_NO) VALUES ('SALE0001')"},
      {"", "INSERT INTO declare_product (DE_NO) VALUES ('005')"},
      {"", "INSERT INTO market (USRNAME) VALUES ('ADMIN')"},  // letter case ignored
  };
  for (const auto& c : cases) {
    if (*c.first) {
      EXPECT_EQ(sql.Exec(c.first), 1) << c.first;
    }
    EXPECT_ANY_THROW(sql.Exec(c.second)) << c.second;
  }
  EXPECT_EQ(sql.Select("SELECT CUST_NAME FROM customer").size(), 1u);
}

TEST_F(SqlDataTest, RepairAndCompactNeedTheFileToThemselves) {
  std::string file = MadeFile();
  SqlDatabaseMaintenance tools;
  vel::components_testing::Peer peer;
  peer.Start([&] {
    SqlConnection other(file);
    peer.Signal('o');
    peer.Wait();
    return 0;
  });
  ASSERT_EQ(peer.Wait(), 'o');
  EXPECT_FALSE(tools.Repair(file, false).log.empty()) << "another workstation holds the file";
  EXPECT_ANY_THROW(tools.Compact(file));
  peer.Signal('x');
  EXPECT_EQ(peer.Join(), 0);

  // Alone with the file: both work, keep the rows and leave the old file as a backup.
  EXPECT_EQ(tools.Repair(file, false).log, "");
  EXPECT_EQ(SqlShellData(file).SettingsRow()["OF_NO"], "01");
  EXPECT_NO_THROW(tools.Compact(file));
  EXPECT_EQ(SqlShellData(file).SettingsRow()["OF_NO"], "01");
  EXPECT_EQ(SqlShellData(file).Users().size(), 1u);
  EXPECT_TRUE(vel::testing::HasBackup(file));
}

// The start's check of the tables (each walked whole, in natural order and by every index)
// beside another till that deletes rows of the very table it walks, half of those left at a
// time while the check runs round after round: the check meets rows deleted under it (the
// row it stands on, about one time in two), and every round ends without an error.
TEST_F(SqlDataTest, TheStartsTableCheckBesideAnotherTillsDeletesEnds) {
  const std::string file = (dir.path() / "check.vel").string();
  constexpr int kRows = 3000;
  {
    SqlConnection sql(file, SqlConnection::Mode::Create);
    sql.Exec("CREATE TABLE t (ID INTEGER, K INTEGER, TXT CHAR(180))");
    sql.Exec("CREATE UNIQUE INDEX t_id ON t (ID)");
    sql.Exec("CREATE INDEX t_k ON t (K)");
    sql.StartTransaction();
    for (int id = 1; id <= kRows; ++id) {
      sql.Exec("INSERT INTO t (ID, K, TXT) VALUES (" + std::to_string(id) + ", " +
               std::to_string(kRows - id) + ", 'row')");
    }
    sql.Commit();
  }
  vel::components_testing::Peer checker;
  checker.Start([&] {
    SqlDatabaseMaintenance tools;
    tools.CheckTables(file, {"t"});
    checker.Signal('c');
    for (int round = 0; round < 15; ++round) tools.CheckTables(file, {"t"});
    return 0;
  });
  ASSERT_EQ(checker.Wait(), 'c');
  {
    SqlConnection sql(file);
    // Each statement deletes half the rows left, so the row the check stands on goes about
    // one time in two.
    for (int step = 1; step <= 2048; step *= 2) {
      std::string ids;
      for (int id = step; id <= kRows; id += 2 * step) {
        ids += (ids.empty() ? "" : ", ") + std::to_string(id);
      }
      sql.Exec("DELETE FROM t WHERE ID IN (" + ids + ")");
      usleep(30 * 1000);  // pacing only: the check walks on between the deletes
    }
  }
  // Bounded: a check that walks forever is killed and fails the test.
  EXPECT_EQ(checker.Join(), 0);
}

// The start's check of the tables it needs (the business record with its menu and logo
// pictures, the accounts, the salespersons), round after round, beside another till that
// saves the business record again and again as its window does: no round meets a refusal
// or damage, so no start would offer a repair.
TEST_F(SqlDataTest, TheStartsTableCheckBesideAnotherTillsBusinessSavesReadsThrough) {
  constexpr int kRounds = 400;
  const std::string file = MadeFile();
  SqlConnection(file).Exec("UPDATE prismsys SET OF_MENU = 'menu picture', OF_LOGO = 'logo'");
  vel::components_testing::Peer saving;
  saving.Start([&] {
    SqlShellData data(file);
    std::string message;
    // Until told to stop (or a bound far past the check's rounds).
    for (int save = 0; save < 1000000 && saving.Wait(0) == 0; ++save) {
      const Row read = data.SettingsRow();
      BusinessForm form = LoadBusinessForm(read);
      form.name = save % 2 == 0 ? "ร้านทดสอบ" : "ร้านทดสอบ 2";
      SaveBusinessForm(data, form.of_no, form, &message, read);
      if (save == 0) saving.Signal('s');
    }
    return 0;
  });
  ASSERT_EQ(saving.Wait(), 's');
  SqlDatabaseMaintenance tools;
  std::vector<std::string> met;
  for (int round = 0; round < kRounds; ++round) {
    try {
      tools.CheckTables(file, StartTables());
    } catch (const std::exception& e) {
      met.push_back(e.what());
    }
  }
  saving.Signal('q');
  EXPECT_EQ(saving.Join(), 0);
  EXPECT_EQ(met.size(), 0u) << (met.empty() ? "" : met.front());
}

TEST_F(SqlDataTest, SettingsAndUsersGoThroughParametersUntouched) {
  SqlShellData data(MadeFile());
  // Quotes and SQL in the values are stored as typed, never read as SQL.
  const std::string name = "ร้าน O'Neil'); DELETE FROM market; --";
  ASSERT_TRUE(data.UpdateSettingsRow("01", {{"OF_NAME", name}, {"PRINT_COPY", "3"}, {"PRN_TOP", "2.5"}},
                                     data.SettingsRow()));
  Row row = data.SettingsRow();
  EXPECT_EQ(row["OF_NAME"], name);
  EXPECT_EQ(row["PRINT_COPY"], "3");
  EXPECT_EQ(row["PRN_TOP"], "2.5");
  UserRecord u;
  u.usrname = "o'brien";
  u.passwd = HashPassword("x", 1000);
  u.name = "สมศรี";
  u.position = "cashier";
  u.level = 4;
  data.InsertUser(u);
  EXPECT_EQ(data.Users().size(), 2u);
  EXPECT_ANY_THROW(data.InsertUser(u));
  u.usrname = "O'Brien2";
  data.UpdateUser("O'BRIEN", u);
  std::optional<UserRecord> found = data.FindUser("o'brien2");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->name, "สมศรี");
  EXPECT_EQ(found->position, "cashier");
  EXPECT_EQ(found->level, 4);
  EXPECT_ANY_THROW(data.UpdateUser("o'brien2", [&] {
    UserRecord clash = u;
    clash.usrname = "ADMIN";
    return clash;
  }()));
  EXPECT_FALSE(data.FindSalesperson("01"));
}

}  // namespace
}  // namespace app::shell

namespace app::shell {
namespace {

// The salesperson list comes a page at a time in number order, whatever order the rows
// were added in: the pages put together are the whole list, sorted by number.
TEST_F(SqlDataTest, TheSalespersonListComesInPagesInNumberOrder) {
  const std::string file = MadeFile();
  std::vector<std::string> numbers = {"S07", "S01", "S10", "A9", "S03", "B1", "S02"};
  {
    SqlConnection sql(file);
    for (const std::string& no : numbers)
      sql.Exec("INSERT INTO sale (SALE_NO, SALE_NAME) VALUES (:no, :name)",
               {{"no", SqlValue::Text(no)}, {"name", SqlValue::Text("ชื่อ " + no)}});
  }
  std::sort(numbers.begin(), numbers.end());
  SqlShellData data(file);
  std::vector<std::string> paged;
  for (int first = 0;; first += 3) {
    std::vector<Salesperson> page = data.SalespersonPage(first, 3);
    for (const Salesperson& s : page) {
      EXPECT_EQ(s.sale_name, "ชื่อ " + s.sale_no);
      paged.push_back(s.sale_no);
    }
    if (page.size() < 3) break;
    ASSERT_LT(first, 100) << "the pages must end";
  }
  EXPECT_EQ(paged, numbers);
  EXPECT_TRUE(data.SalespersonPage(static_cast<int>(numbers.size()), 3).empty());
  EXPECT_EQ(data.SalespersonPage(5, 100).size(), numbers.size() - 5);
}

// Document lines are inserted without their AUTOINC key: the engine numbers them.
TEST_F(SqlDataTest, LinesInsertedWithoutTheirAutoKeyAreNumbered) {
  SqlConnection sql(MadeFile());
  for (int i = 0; i < 3; ++i)
    sql.Exec("INSERT INTO invoice1 (INV_NO, PRO_NO, PRO_QTY) VALUES ('D1', 'P1', :q)",
             {{"q", SqlValue::Float(i + 1)}});
  std::vector<Row> rows = sql.Select("SELECT AUTO, PRO_QTY FROM invoice1 ORDER BY AUTO");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0]["AUTO"], "1");
  EXPECT_EQ(rows[2]["AUTO"], "3");
}

}  // namespace
}  // namespace app::shell

namespace app::shell {
namespace {

// After a repair the preset administrator comes back only when no level-1 account is
// stored, decided under the accounts' lock: an administrator that another workstation (a
// process of its own) is saving at that moment is waited for and counts.
TEST_F(SqlDataTest, ThePresetAdministratorComesBackOnlyWithoutAnAdministrator) {
  const std::string file = MadeFile();
  SqlDatabaseMaintenance maintenance;
  EXPECT_FALSE(maintenance.RestoreFirstUserIfNoAdministrator(file)) << "admin is level 1";
  SqlConnection(file).Exec("UPDATE market SET AC1 = 5, NAME = 'เดิม' WHERE USRNAME = 'admin'");
  SqlShellData(file).InsertUser({"bert", HashPassword("pw-bert", 1000), "", "", 5, "", false});

  vel::components_testing::Peer other;
  other.Start([&] {
    if (other.Wait() != 'g') return 3;
    SqlConnection theirs(file);
    theirs.StartTransaction();
    theirs.Exec("UPDATE market SET AC1 = 1 WHERE USRNAME = 'bert'");
    other.Signal('h');
    // Long enough for the restore here to have looked, had it not waited.
    usleep(400 * 1000);
    theirs.Commit();
    return other.Wait() == 'q' ? 0 : 4;
  });
  other.Signal('g');
  ASSERT_EQ(other.Wait(), 'h');
  const bool restored = maintenance.RestoreFirstUserIfNoAdministrator(file);
  other.Signal('q');
  ASSERT_EQ(other.Join(), 0);
  EXPECT_FALSE(restored);
  UserRecord admin = *SqlShellData(file).FindUser("admin");
  EXPECT_EQ(admin.level, 5);
  EXPECT_EQ(admin.name, "เดิม") << "left as it was";

  SqlConnection(file).Exec("UPDATE market SET AC1 = 5 WHERE USRNAME = 'bert'");
  EXPECT_TRUE(maintenance.RestoreFirstUserIfNoAdministrator(file));
  admin = *SqlShellData(file).FindUser("admin");
  EXPECT_EQ(admin.level, 1);
  EXPECT_TRUE(admin.passwd_reset);
}

TEST_F(SqlDataTest, AWindowWhoseDataCannotBeOpenedSaysSo) {
  toolkit::forms::ScopedScriptedUi ui;
  TMAIN main;
  Shared().SetDataFolder((dir.path() / "nothing-here").string());
  main.RegisterWindow("N44", [] {
    SqlConnection sql(Shared().gDatabaseFile);  // as a register opens its connection
    return new QWidget;
  });
  main.ApplyLevel(1);
  main.OpenItem("N44");
  EXPECT_TRUE(main.Children().isEmpty());
  EXPECT_EQ(ui->Messages().size(), 1);
}

}  // namespace
}  // namespace app::shell

namespace app::shell {
namespace {

// Two administrators at two workstations, each logged in.
class SessionRightsTest : public SqlDataTest {
 protected:
  void SetUp() override {
    SqlDataTest::SetUp();
    file = MadeFile();
    SqlShellData data(file);
    for (const char* name : {"anna", "bert"}) {
      UserRecord u;
      u.usrname = name;
      u.passwd = HashPassword(std::string("pw-") + name, 1000);
      u.level = 1;
      data.InsertUser(u);
    }
    // The preset administrator steps down: anna and bert are the only level-1 accounts.
    SqlConnection(file).Exec("UPDATE market SET AC1 = 5 WHERE USRNAME = 'admin'");
  }
  void TearDown() override {
    Shared().ClearUser();
    SqlDataTest::TearDown();
  }
  // Logs name in as the process's session.
  void LogIn(SqlShellData& data, const std::string& name) {
    LoginLogic logic(data, Shared());
    ASSERT_EQ(logic.Login(name, "pw-" + name).outcome, LoginOutcome::LoggedIn);
  }
  // bert, logged in at another workstation (a process of its own), does change; the
  // process's answer, 0 when bert logged in and the change went through.
  int AsBertElsewhere(const std::function<bool(LoginLogic&, ShellData&)>& change) {
    vel::components_testing::Peer other;
    other.Start([&] {
      SqlShellData theirs(file);
      SharedState session;
      LoginLogic at_other(theirs, session);
      if (at_other.Login("bert", "pw-bert").outcome != LoginOutcome::LoggedIn) return 3;
      return change(at_other, theirs) ? 0 : 4;
    });
    return other.Join();
  }

  std::string file;
};

// Each save that needs a right reads the account inside its transaction: demoted, deleted
// or given another password at another workstation, the session's settings and account
// saves are refused with the Thai message, nothing is written and the level drops to 0.
TEST_F(SessionRightsTest, ASaveAfterTheAccountChangedElsewhereIsRefused) {
  const struct {
    const char* name;
    const char* change;
  } cases[] = {
      {"demoted", "UPDATE market SET AC1 = 4 WHERE USRNAME = 'anna'"},
      {"deleted", "DELETE FROM market WHERE USRNAME = 'anna'"},
      {"password changed", "UPDATE market SET PASSWD = 'x' WHERE USRNAME = 'anna'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SqlShellData mine(file);
    LogIn(mine, "anna");
    const Row read = mine.SettingsRow();
    ASSERT_TRUE(mine.UpdateSettingsRow("01", {{"OF_NAME", "ก่อน"}}, read));
    SqlConnection(file).Exec(c.change);
    EXPECT_THROW(mine.UpdateSettingsRow("01", {{"OF_NAME", "หลัง"}}, mine.SettingsRow()),
                 RightsWithdrawn);
    EXPECT_EQ(Shared().gUserLevel, 0);
    EXPECT_EQ(mine.SettingsRow()["OF_NAME"], "ก่อน");
    UserRecord clerk;
    clerk.usrname = "clerk";
    clerk.passwd = HashPassword("c", 1000);
    EXPECT_EQ(mine.WriteAccount(SessionOf(Shared()), std::nullopt, clerk), AccountWrite::RightsWithdrawn);
    EXPECT_FALSE(mine.FindUser("clerk"));
    SqlConnection(file).Exec("DELETE FROM market WHERE USRNAME = 'anna'");
    UserRecord anna;
    anna.usrname = "anna";
    anna.passwd = HashPassword("pw-anna", 1000);
    anna.level = 1;
    mine.InsertUser(anna);
  }
}

// An administrator's account save from a window that read the account before another
// workstation changed it. Between A's read (the edit) and A's save, bert, logged in at
// another workstation (a process of its own), demotes x, renames x away and adds a new x,
// or gives x another password. A's save of x's name is refused in Thai, nothing is
// written, and the window shows x as stored; saved again from there, it goes through and
// keeps the other workstation's change.
TEST_F(SessionRightsTest, AnAccountSaveNeverUndoesAnotherWorkstationsChange) {
  // The other workstation's save: the account named name (none: a new one) as it is
  // stored, saved as as at level with password ("" keeps it).
  auto save = [](LoginLogic& logic, ShellData& data, const char* name, const char* as,
                 int level, const char* password) {
    const std::optional<UserRecord> read = name ? data.FindUser(name) : std::nullopt;
    LoginLogic::AccountForm form;
    form.name = read ? read->name : "ใหม่";
    form.per_no = read ? read->per_no : "";
    form.usrname = as;
    form.level = level;
    form.password = form.repeat = password;
    std::string message;
    return logic.SaveAccount(read, form, &message);
  };
  const struct {
    const char* name;
    std::function<bool(LoginLogic&, ShellData&)> change;
    std::function<bool(const UserRecord&)> kept;  // of the stored x
  } cases[] = {
      {"demoted", [&](LoginLogic& l, ShellData& d) { return save(l, d, "x", "x", 5, ""); },
       [](const UserRecord& x) { return x.level == 5 && VerifyPassword("pw-x", x.passwd); }},
      {"renamed and made anew",
       [&](LoginLogic& l, ShellData& d) {
         return save(l, d, "x", "x_old", 1, "") && save(l, d, nullptr, "x", 5, "pw-new");
       },
       [](const UserRecord& x) { return x.level == 5 && VerifyPassword("pw-new", x.passwd); }},
      {"password changed",
       [&](LoginLogic& l, ShellData& d) { return save(l, d, "x", "x", 1, "pw-other"); },
       [](const UserRecord& x) { return x.level == 1 && VerifyPassword("pw-other", x.passwd); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SqlConnection(file).Exec("DELETE FROM market WHERE USRNAME IN ('x', 'x_old')");
    UserRecord x;
    x.usrname = "x";
    x.passwd = HashPassword("pw-x", 1000);
    x.name = "เดิม";
    x.level = 1;
    x.per_no = "E01";
    SqlShellData(file).InsertUser(x);

    SqlShellData mine(file);
    LogIn(mine, "anna");
    LoginLogic logic(mine, Shared());
    AccountEditor accounts(logic, mine);
    accounts.Reload("x");
    ASSERT_TRUE(accounts.StartEdit());
    ASSERT_EQ(AsBertElsewhere(c.change), 0);

    LoginLogic::AccountForm form;
    form.per_no = "E01";
    form.name = "ชื่อใหม่";
    form.usrname = "x";
    form.level = 1;
    std::string message;
    EXPECT_FALSE(accounts.Save(form, &message));
    EXPECT_EQ(message, kChangedElsewhereMessage);
    EXPECT_EQ(accounts.State(), EditState::Browsing);
    std::optional<UserRecord> stored = SqlShellData(file).FindUser("x");
    ASSERT_TRUE(stored);
    EXPECT_TRUE(c.kept(*stored)) << "the other workstation's change stays";
    EXPECT_NE(stored->name, "ชื่อใหม่") << "nothing written";
    ASSERT_NE(accounts.CurrentUser(), nullptr);
    EXPECT_EQ(*accounts.CurrentUser(), *stored) << "the window shows x as stored";

    ASSERT_TRUE(accounts.StartEdit());
    form.level = stored->level;
    form.per_no = stored->per_no;
    ASSERT_TRUE(accounts.Save(form, &message)) << message;
    stored = SqlShellData(file).FindUser("x");
    EXPECT_EQ(stored->name, "ชื่อใหม่");
    EXPECT_TRUE(c.kept(*stored));
    Shared().ClearUser();
  }
}

// A first login's password change rewrites the account it checked the preset password
// against only while it is still as read: another workstation's change of its level, made
// right after the read, stays, and the new password is not stored.
TEST_F(SessionRightsTest, APresetPasswordChangeKeepsAChangeMadeRightAfterItsRead) {
  // Lets another workstation act right after the next account read.
  class ActsAfterRead : public SqlShellData {
   public:
    using SqlShellData::SqlShellData;
    std::function<void()> after_read;
    std::optional<UserRecord> FindUser(const std::string& name) override {
      std::optional<UserRecord> found = SqlShellData::FindUser(name);
      if (after_read) std::exchange(after_read, nullptr)();
      return found;
    }
  };
  ActsAfterRead mine(file);
  LoginLogic logic(mine, Shared());
  ASSERT_EQ(logic.Login("admin", "1234").outcome, LoginOutcome::NeedsNewPassword);
  mine.after_read = [&] {
    EXPECT_EQ(AsBertElsewhere([](LoginLogic& at_other, ShellData& theirs) {
                LoginLogic::AccountForm form;
                form.usrname = "admin";
                form.level = 2;
                std::string message;
                return at_other.SaveAccount(theirs.FindUser("admin"), form, &message);
              }),
              0);
  };
  LoginResult result;
  std::string message;
  EXPECT_FALSE(logic.ChangePresetPassword("admin", "1234", "n3w", "n3w", &result, &message));
  EXPECT_EQ(message, kChangedElsewhereMessage);
  EXPECT_EQ(Shared().gUserLevel, 0);
  UserRecord stored = *SqlShellData(file).FindUser("admin");
  EXPECT_EQ(stored.level, 2) << "the other workstation's level stays";
  EXPECT_TRUE(stored.passwd_reset);
  EXPECT_TRUE(VerifyPassword("1234", stored.passwd)) << "nothing written";
  // Tried again, the change goes through over the account as it is now.
  ASSERT_TRUE(logic.ChangePresetPassword("admin", "1234", "n3w", "n3w", &result, &message))
      << message;
  stored = *SqlShellData(file).FindUser("admin");
  EXPECT_EQ(stored.level, 2);
  EXPECT_TRUE(VerifyPassword("n3w", stored.passwd));
}

// Two administrators demote each other at the same moment, each in its own process: the
// decision and the write share one transaction under the accounts' lock, so never both
// succeed and a level-1 account always stays.
TEST_F(SessionRightsTest, TwoAdministratorsDemotingEachOtherAtOnceLeaveOne) {
  // 0 demoted the other, 1 refused, 2 failed on the other's lock (either way nothing written).
  auto demote = [this](const std::string& me, const std::string& other) {
    SqlShellData data(file);
    LoginLogic logic(data, Shared());
    if (logic.Login(me, "pw-" + me).outcome != LoginOutcome::LoggedIn) return 3;
    LoginLogic::AccountForm form;
    form.usrname = other;
    form.level = 2;
    std::string message;
    try {
      return logic.SaveAccount(data.FindUser(other), form, &message) ? 0 : 1;
    } catch (const std::exception&) {
      return 2;
    }
  };
  constexpr int kRounds = 10;
  int both = 0, one = 0;
  for (int round = 0; round < kRounds; ++round) {
    vel::components_testing::Peer peer;
    peer.Start([&] {
      peer.Signal('r');
      if (peer.Wait() != 'g') return 9;
      return demote("bert", "anna");
    });
    ASSERT_EQ(peer.Wait(), 'r');
    peer.Signal('g');
    const int mine = demote("anna", "bert");
    const int theirs = peer.Join();
    ASSERT_LT(theirs, 3);
    both += mine == 0 && theirs == 0;
    one += (mine == 0) != (theirs == 0);
    int admins = 0;
    for (const UserRecord& u : SqlShellData(file).Users()) admins += u.level == 1;
    EXPECT_GE(admins, 1) << "round " << round;
    SqlConnection(file).Exec("UPDATE market SET AC1 = 1 WHERE USRNAME IN ('anna', 'bert')");
    Shared().ClearUser();
  }
  EXPECT_EQ(both, 0);
  EXPECT_GT(one, 0) << "one of the two went through at least once";
}

}  // namespace
}  // namespace app::shell
