#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/account_editor.h"
#include "app/shell/login_logic.h"
#include "app/shell/main_window.h"
#include "app/shell/memory_shell_data.h"
#include "app/shell/passwd_full.h"
#include "app/shell/password_hash.h"
#include "toolkit/forms/radio_group.h"
#include "toolkit/forms/scripted_dialogs.h"
#include "tests/app/shell/shell_backends.h"
#include "tests/support/input_events.h"

namespace app::shell {
namespace {

// Accounts of every level beside the preset admin; passwords "pw<level>".
void AddAccounts(testing::ShellBacking& backing) {
  backing.AddSalesperson("S01", "สมชาย");
  std::unique_ptr<ShellData> data = backing.Open();
  for (int level = 1; level <= 5; ++level) {
    UserRecord u;
    u.usrname = "user" + std::to_string(level);
    u.passwd = HashPassword("pw" + std::to_string(level), 1000);
    u.name = "User " + std::to_string(level);
    u.level = level;
    u.per_no = "S01";
    data->InsertUser(u);
  }
}

// The shell's rows in memory or in a real data.vel, with the accounts above.
struct AccountsBacking : testing::ShellBacking {
  explicit AccountsBacking(testing::Backend backend) : ShellBacking(backend) { AddAccounts(*this); }
};

class LoginLogicTest : public ::testing::TestWithParam<testing::Backend> {
 protected:
  AccountsBacking backing{GetParam()};
  std::unique_ptr<ShellData> connection = backing.Open();
  ShellData& data = *connection;
  SharedState shared;
  LoginLogic logic{data, shared};
};

TEST_P(LoginLogicTest, ThePresetPasswordMustBeChangedBeforeTheLevelIsGiven) {
  LoginResult r = logic.Login("ADMIN", "1234");  // name ignores case
  EXPECT_EQ(r.outcome, LoginOutcome::NeedsNewPassword);
  EXPECT_EQ(shared.gUserLevel, 0);

  std::string message;
  EXPECT_FALSE(logic.ChangePresetPassword("admin", "1234", "n3w", "n3W", &r, &message));
  EXPECT_EQ(message, kPasswordMismatchMessage);
  EXPECT_FALSE(logic.ChangePresetPassword("admin", "1234", "1234", "1234", &r, &message));
  EXPECT_EQ(message, kNewPasswordRulesMessage);
  EXPECT_FALSE(logic.ChangePresetPassword("admin", "wrong", "n3w", "n3w", &r, &message));
  EXPECT_TRUE(data.FindUser("admin")->passwd_reset);

  ASSERT_TRUE(logic.ChangePresetPassword("admin", "1234", "n3w", "n3w", &r, &message));
  EXPECT_EQ(r.outcome, LoginOutcome::LoggedIn);
  EXPECT_EQ(shared.gUserLevel, 1);
  UserRecord stored = *data.FindUser("admin");
  EXPECT_FALSE(stored.passwd_reset);
  EXPECT_TRUE(IsPasswordHash(stored.passwd));
  EXPECT_TRUE(VerifyPassword("n3w", stored.passwd));
  EXPECT_EQ(logic.Login("admin", "1234").outcome, LoginOutcome::Failed);
  EXPECT_EQ(logic.Login("admin", "n3w").outcome, LoginOutcome::LoggedIn);
}

TEST_P(LoginLogicTest, WrongPasswordOrUnknownUserLeavesLevelZero) {
  shared.gUserLevel = 3;
  EXPECT_EQ(logic.Login("user2", "PW2").outcome, LoginOutcome::Failed);  // case matters
  EXPECT_EQ(shared.gUserLevel, 0);
  EXPECT_EQ(logic.Login("user", "pw2").outcome, LoginOutcome::Failed);  // whole name
  EXPECT_EQ(logic.Login("nobody", "").outcome, LoginOutcome::Failed);

  LoginResult r = logic.Login("User2", "pw2");
  EXPECT_EQ(r.outcome, LoginOutcome::LoggedIn);
  EXPECT_EQ(shared.gUserLevel, 2);
  EXPECT_EQ(shared.gUserName, "User2");
  EXPECT_TRUE(r.has_salesperson);
  EXPECT_EQ(shared.gSalespersonNo, "S01");
  EXPECT_EQ(shared.gSalespersonName, "สมชาย");
  logic.GoToWork(r.user);
  EXPECT_EQ(shared.gLoginEmployeeNo, "S01");
  EXPECT_EQ(shared.gUserName, "");
}

TEST_P(LoginLogicTest, UserNamesAreUniqueIgnoringCaseComparedWhole) {
  std::string message;
  LoginLogic::AccountForm form;
  form.usrname = "ad";  // the beginning of "admin" is another name
  form.password = form.repeat = "pw";
  EXPECT_TRUE(logic.SaveAccount(std::nullopt, form, &message)) << message;
  EXPECT_EQ(data.FindUser("ad")->level, 5);

  form.usrname = "ADMIN";
  EXPECT_FALSE(logic.SaveAccount(std::nullopt, form, &message));
  EXPECT_EQ(message, kDuplicateUserMessage);
  // Renaming onto another account is refused the same way, not by a key violation.
  EXPECT_FALSE(logic.SaveAccount(data.FindUser("user3"), form, &message));
  EXPECT_EQ(message, kDuplicateUserMessage);
  // Its own name in other letters is no duplicate.
  form.usrname = "USER3";
  form.password = form.repeat = "";
  form.level = 2;
  EXPECT_TRUE(logic.SaveAccount(data.FindUser("user3"), form, &message)) << message;
  UserRecord renamed = *data.FindUser("user3");
  EXPECT_EQ(renamed.usrname, "USER3");
  EXPECT_EQ(renamed.level, 2);
  EXPECT_TRUE(VerifyPassword("pw3", renamed.passwd)) << "an empty password keeps the old one";

  form.usrname = "new";
  form.password = "a";
  form.repeat = "b";
  EXPECT_FALSE(logic.SaveAccount(std::nullopt, form, &message));
  EXPECT_EQ(message, kPasswordMismatchMessage);
  EXPECT_FALSE(data.FindUser("new"));
  form.usrname = "";
  EXPECT_FALSE(logic.SaveAccount(std::nullopt, form, &message));
  EXPECT_EQ(message, "");
}

// Every account has a password, a new one chooses its own at its first login (the
// administrator who typed it must not know it), and at least one level-1 account stays:
// without one nobody could manage users, registers or settings again.
TEST_P(LoginLogicTest, EveryAccountHasAPasswordAndTheLastAdministratorStays) {
  UserRecord legacy;  // saved without a password by an earlier version
  legacy.usrname = "old";
  legacy.passwd = HashPassword("", 1000);
  legacy.level = 4;
  data.InsertUser(legacy);
  struct Case {
    const char* name;
    const char* state;
    const char* old_name;
    const char* usrname;
    const char* password;
    int level;
    const char* message;  // "" saved
  };
  const Case cases[] = {
      {"a new account without a password", "add", "", "clerk", "", 5, kPasswordRequiredMessage},
      {"a new account with one", "add", "", "clerk", "s3cret", 5, ""},
      {"an account without one keeps none", "edit", "old", "old", "", 4, kPasswordRequiredMessage},
      {"an admin demoted while another stays", "edit", "user1", "user1", "", 2, ""},
      {"the last admin demoted", "edit", "admin", "admin", "", 2, kLastAdminMessage},
      {"the last admin renamed, still level 1", "edit", "admin", "boss", "", 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoginLogic::AccountForm form;
    form.usrname = c.usrname;
    form.password = form.repeat = c.password;
    form.level = c.level;
    std::string message;
    const std::optional<UserRecord> read =
        std::string(c.state) == "add" ? std::nullopt : data.FindUser(c.old_name);
    EXPECT_EQ(logic.SaveAccount(read, form, &message), *c.message == 0);
    EXPECT_EQ(message, c.message);
  }
  EXPECT_FALSE(data.FindUser("admin")) << "renamed";
  EXPECT_EQ(data.FindUser("boss")->level, 1);
  EXPECT_EQ(data.FindUser("user1")->level, 2);
  UserRecord clerk = *data.FindUser("clerk");
  EXPECT_TRUE(clerk.passwd_reset) << "changes its password at its first login";
  EXPECT_EQ(logic.Login("clerk", "s3cret").outcome, LoginOutcome::NeedsNewPassword);
  EXPECT_EQ(shared.gUserLevel, 0);
  // An account left without a password by an earlier version chooses one before it works.
  EXPECT_EQ(logic.Login("old", "").outcome, LoginOutcome::NeedsNewPassword);
  EXPECT_EQ(shared.gUserLevel, 0);
}

// An administrator's session holds the accounts only while its account as stored still
// grants them: demoted, deleted or given another password at another workstation, its
// next save is refused, says so and drops the session to level 0. Its own account saved
// from its own session moves the session along (a new password, a lower level).
TEST_P(LoginLogicTest, AnAccountChangedElsewhereLosesTheAccountsAtItsNextSave) {
  const struct {
    const char* name;
    std::function<void(ShellData&)> change;
  } cases[] = {
      {"demoted",
       [](ShellData& other) {
         UserRecord u = *other.FindUser("user1");
         u.level = 2;
         other.UpdateUser("user1", u);
       }},
      {"password changed",
       [](ShellData& other) {
         UserRecord u = *other.FindUser("user1");
         u.passwd = HashPassword("elsewhere", 1000);
         other.UpdateUser("user1", u);
       }},
      {"renamed away", [](ShellData& other) {
         UserRecord u = *other.FindUser("user1");
         u.usrname = "someone";
         other.UpdateUser("user1", u);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AccountsBacking fresh{GetParam()};
    std::unique_ptr<ShellData> mine = fresh.Open();
    SharedState session;
    LoginLogic at_till(*mine, session);
    ASSERT_EQ(at_till.Login("user1", "pw1").outcome, LoginOutcome::LoggedIn);
    c.change(*fresh.Open());
    LoginLogic::AccountForm form;
    form.usrname = "user2";
    form.password = form.repeat = "";
    form.level = 1;  // promoting another account
    std::string message;
    EXPECT_FALSE(at_till.SaveAccount(mine->FindUser("user2"), form, &message));
    EXPECT_EQ(message, kRightsWithdrawnMessage);
    EXPECT_EQ(session.gUserLevel, 0);
    EXPECT_EQ(fresh.Open()->FindUser("user2")->level, 2) << "nothing written";
  }
}

TEST_P(LoginLogicTest, ASessionFollowsItsOwnAccountSavedFromIt) {
  ASSERT_EQ(logic.Login("user1", "pw1").outcome, LoginOutcome::LoggedIn);
  LoginLogic::AccountForm own;
  own.usrname = "user1";
  own.password = own.repeat = "new1";
  own.level = 1;
  std::string message;
  ASSERT_TRUE(logic.SaveAccount(data.FindUser("user1"), own, &message)) << message;
  LoginLogic::AccountForm clerk;
  clerk.usrname = "clerk";
  clerk.password = clerk.repeat = "c";
  ASSERT_TRUE(logic.SaveAccount(std::nullopt, clerk, &message)) << "its new password is its own";

  own.password = own.repeat = "";
  own.level = 3;  // the preset admin stays level 1
  ASSERT_TRUE(logic.SaveAccount(data.FindUser("user1"), own, &message)) << message;
  EXPECT_EQ(shared.gUserLevel, 3);
  clerk.usrname = "clerk2";
  EXPECT_FALSE(logic.SaveAccount(std::nullopt, clerk, &message));
  EXPECT_FALSE(data.FindUser("clerk2"));
}

// The accounts part without its window: moving only while browsing, the saved account in
// view afterwards, and an entry that failed to save kept for another try.
TEST(AccountEditor, KeepsAnEntryWhoseSaveFailedAndShowsTheSavedAccount) {
  std::shared_ptr<MemoryTables> tables = MemoryTables::FromStarterScript();
  tables->market.push_back({"zed", "", "Zed", "", 4, "", false});
  MemoryShellData data(tables);
  SharedState shared;
  LoginLogic logic(data, shared);
  AccountEditor accounts(logic, data);
  accounts.Reload("ZED");
  ASSERT_EQ(accounts.Users().size(), 2u);
  EXPECT_EQ(accounts.CurrentUser()->usrname, "zed") << "the named account, letter case ignored";
  EXPECT_TRUE(accounts.MoveTo(-3));
  EXPECT_EQ(accounts.Current(), 0);

  accounts.StartAdd();
  EXPECT_FALSE(accounts.MoveTo(1)) << "no moving while an entry is open";
  LoginLogic::AccountForm form;
  form.usrname = "clerk";
  form.password = form.repeat = "a";
  std::string message;
  tables->fail_with = "Table is locked";
  EXPECT_THROW(accounts.Save(form, &message), std::runtime_error);
  EXPECT_EQ(accounts.State(), EditState::Adding);
  tables->fail_with.clear();
  ASSERT_TRUE(accounts.Save(form, &message)) << message;
  EXPECT_EQ(accounts.State(), EditState::Browsing);
  EXPECT_EQ(accounts.CurrentUser()->usrname, "clerk");

  tables->fail_with = "Table is locked";
  EXPECT_THROW(accounts.Reload("clerk"), std::runtime_error);
  EXPECT_TRUE(accounts.Users().empty()) << "nothing stale stays in view";
  EXPECT_EQ(accounts.CurrentUser(), nullptr);
  EXPECT_FALSE(accounts.StartEdit());
}

// The accounts read again while an add or edit is open: the entry ends unwritten, so a
// save can never write the fields of one account over the account then in view.
TEST(AccountEditor, ReadingTheAccountsAgainEndsAnOpenEntry) {
  std::shared_ptr<MemoryTables> tables = MemoryTables::FromStarterScript();
  MemoryShellData data(tables);
  SharedState shared;
  LoginLogic logic(data, shared);
  AccountEditor accounts(logic, data);
  accounts.Reload("admin");
  const std::vector<UserRecord> stored = data.Users();
  LoginLogic::AccountForm form;
  form.usrname = "second";
  form.password = form.repeat = "x";
  form.level = 1;
  for (bool edit : {false, true}) {
    SCOPED_TRACE(edit ? "edit" : "add");
    if (edit)
      ASSERT_TRUE(accounts.StartEdit());
    else
      accounts.StartAdd();
    accounts.Reload("admin");
    EXPECT_EQ(accounts.State(), EditState::Browsing);
    std::string message;
    EXPECT_FALSE(accounts.Save(form, &message));
    EXPECT_EQ(data.Users(), stored);
  }
}

// The window inside a main window whose every entry has a window.
class LoginWindowTest : public ::testing::TestWithParam<testing::Backend> {
 protected:
  void SetUp() override {
    backing.Install();
    for (const QString& name : main.ItemNames())
      main.RegisterWindow(name, [] { return new QLabel; });
    main.show();
    Shared().ClearUser();
  }
  void TearDown() override {
    SetShellDataFactory(nullptr);
    Shared().ClearUser();
  }
  Tpasswd_full* OpenLogin() {
    auto* w = new Tpasswd_full(&main);
    main.OpenChild(w);
    return w;
  }
  void Type(Tpasswd_full* w, const char* name, const char* password) {
    w->findChild<QLineEdit*>("Edit1")->setText(name);
    w->findChild<QLineEdit*>("Edit2")->setText(password);
  }
  // A login window opened, the name and password typed and Login pressed.
  Tpasswd_full* LogIn(const char* name, const char* password) {
    Tpasswd_full* w = OpenLogin();
    Type(w, name, password);
    w->LoginClick();
    return w;
  }
  // An administrator logged in at the keyboard: the login window active, and two other
  // windows open that a login with an empty password would close.
  Tpasswd_full* AdminAtTheKeyboard() {
    Tpasswd_full* w = LogIn("user1", "pw1");
    main.OpenItem("N44");
    main.OpenItem("mmreport");
    QApplication::setActiveWindow(&main);
    main.RestoreChild(w);
    return w;
  }
  // The administrator's session goes on: its level, its menus and the windows it had open.
  void ExpectTheSessionGoesOn(const QList<QWidget*>& open) {
    EXPECT_EQ(Shared().gUserLevel, 1);
    EXPECT_TRUE(main.Item("mmref")->isEnabled());
    EXPECT_EQ(main.Children(), open);
  }

  AccountsBacking backing{GetParam()};
  toolkit::forms::ScopedScriptedUi ui;
  TMAIN main;
};

TEST_P(LoginWindowTest, EachLevelGetsItsMenusAndOnlyAdminsTheAccounts) {
  struct Case {
    int level;
    bool ref, report, daily, sale, accounts;
  };
  const Case cases[] = {{1, true, true, true, true, true},
                        {2, true, true, true, true, false},
                        {3, true, false, true, true, false},
                        {4, false, false, true, false, false},
                        {5, false, false, true, true, false}};  // the sale screen
  for (const Case& c : cases) {
    Tpasswd_full* w = OpenLogin();
    std::string n = std::to_string(c.level);
    Type(w, ("user" + n).c_str(), ("pw" + n).c_str());
    w->LoginClick();
    EXPECT_EQ(Shared().gUserLevel, c.level);
    EXPECT_EQ(main.Item("mmref")->isEnabled(), c.ref) << n;
    EXPECT_EQ(main.Item("mmreport")->isEnabled(), c.report) << n;
    EXPECT_EQ(main.Item("mmback")->isEnabled(), c.daily) << n;
    EXPECT_EQ(main.Item("mmoutstock")->isEnabled(), c.sale) << n;
    EXPECT_EQ(w->findChild<QGroupBox*>("UserPanel")->isVisibleTo(w), c.accounts) << n;
    EXPECT_TRUE(w->findChild<QPushButton*>("BitBtn2")->isVisibleTo(w)) << "go to work";
    EXPECT_EQ(w->findChild<QLabel*>("Label_Hello")->text(), QString("Hello User ") + n.c_str());
    w->LogoutClick();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  EXPECT_TRUE(ui->Messages().isEmpty());
}

TEST_P(LoginWindowTest, AWrongPasswordShowsNothingAndLeavesNoWindowOfThePreviousUser) {
  LogIn("user1", "pw1");
  main.OpenItem("N44");
  main.OpenItem("mmreport");
  EXPECT_EQ(main.Children().size(), 3);  // the first login window too

  Tpasswd_full* second = LogIn("user1", "PW1");
  EXPECT_EQ(Shared().gUserLevel, 0);
  EXPECT_TRUE(ui->Messages().isEmpty());
  EXPECT_EQ(main.Children(), QList<QWidget*>{second});
  EXPECT_FALSE(main.Item("mmback")->isEnabled());
  EXPECT_FALSE(main.Item("mmdatatools")->isEnabled());
  EXPECT_TRUE(main.Item("mmlogin1")->isEnabled());
}

TEST_P(LoginWindowTest, LogoutClosesEveryWindowAndAChangeOfUserToo) {
  LogIn("user1", "pw1");
  main.OpenItem("N44");
  main.OpenItem("N46");
  Tpasswd_full* again = LogIn("user4", "pw4");
  EXPECT_EQ(main.Children(), QList<QWidget*>{again}) << "another user: the rest closed";
  main.OpenItem("mmpbill");
  EXPECT_EQ(main.Children().size(), 2);
  again->LogoutClick();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(main.Children().isEmpty());
  EXPECT_EQ(Shared().gUserLevel, 0);
  EXPECT_FALSE(main.Item("mmback")->isEnabled());
}

TEST_P(LoginWindowTest, FirstLoginOfThePresetAdminAsksForANewPassword) {
  Tpasswd_full* w = OpenLogin();
  Type(w, "admin", "1234");
  ui->AnswerPassword(QString("s3cret"));
  ui->AnswerPassword(QString("s3cret"));
  w->LoginClick();
  EXPECT_TRUE(ui->AllAnswered());
  EXPECT_EQ(Shared().gUserLevel, 1);
  EXPECT_TRUE(ui->Messages().contains(QString::fromUtf8(kNewPasswordNeededMessage)));
  UserRecord admin = *backing.Open()->FindUser("admin");
  EXPECT_TRUE(VerifyPassword("s3cret", admin.passwd));
  EXPECT_FALSE(admin.passwd_reset);
  // No field of the window holds a password or its hash.
  for (QLineEdit* e : w->findChildren<QLineEdit*>()) {
    EXPECT_FALSE(e->text().contains("s3cret")) << e->objectName().toStdString();
    EXPECT_FALSE(e->text().contains("pbkdf2")) << e->objectName().toStdString();
  }
  EXPECT_FALSE(w->windowTitle().contains("1234"));
}

TEST_P(LoginWindowTest, CancellingTheNewPasswordLeavesTheUserOut) {
  Tpasswd_full* w = OpenLogin();
  Type(w, "admin", "1234");
  ui->AnswerPassword(std::nullopt);
  w->LoginClick();
  EXPECT_EQ(Shared().gUserLevel, 0);
  EXPECT_TRUE(backing.Open()->FindUser("admin")->passwd_reset);
  EXPECT_FALSE(main.Item("mmref")->isEnabled());
}

TEST_P(LoginWindowTest, AdminAddsAnAccountWithLevelFiveByDefault) {
  Tpasswd_full* w = LogIn("user1", "pw1");
  w->AddClick();
  EXPECT_EQ(w->State(), EditState::Adding);
  EXPECT_EQ(w->findChild<toolkit::forms::RadioGroup*>("DBRadioGroup1")->ItemIndex(), 4);
  w->findChild<QLineEdit*>("DBEdit_UsrName")->setText("clerk");
  w->findChild<QLineEdit*>("DBEdit_Passwd")->setText("a");
  w->findChild<QLineEdit*>("Edit_Repeat")->setText("b");
  w->SaveClick();
  EXPECT_EQ(ui->Messages(), QStringList{QString::fromUtf8(kPasswordMismatchMessage)});
  EXPECT_EQ(w->State(), EditState::Adding);
  w->findChild<QLineEdit*>("Edit_Repeat")->setText("a");
  w->FindClick();
  w->findChild<QLineEdit*>("Edit_Search")->setText("S0");
  w->SearchEnter();
  w->CloseListClick();
  EXPECT_EQ(w->findChild<QLineEdit*>("DBEdit_PerNo")->text(), "S01");
  w->SaveClick();
  EXPECT_EQ(w->State(), EditState::Browsing);
  std::optional<UserRecord> clerk = backing.Open()->FindUser("clerk");
  ASSERT_TRUE(clerk);
  EXPECT_EQ(clerk->level, 5);
  EXPECT_EQ(clerk->per_no, "S01");
  EXPECT_TRUE(VerifyPassword("a", clerk->passwd));
}

// Demoted at another workstation while logged in: the next save of the user panel is
// refused in Thai, the menus drop to level 0 and the panel goes.
TEST_P(LoginWindowTest, ADemotedAdministratorSavesNothingAndLosesItsMenus) {
  Tpasswd_full* w = LogIn("user1", "pw1");
  ASSERT_TRUE(main.Item("mmref")->isEnabled());
  UserRecord demoted = *backing.Open()->FindUser("user1");
  demoted.level = 2;
  backing.Open()->UpdateUser("user1", demoted);

  w->EditClick();  // its own account, set back to level 1
  w->findChild<toolkit::forms::RadioGroup*>("DBRadioGroup1")->SetItemIndex(0);
  w->SaveClick();
  EXPECT_EQ(ui->Messages(), QStringList{QString::fromUtf8(kRightsWithdrawnMessage)});
  EXPECT_EQ(backing.Open()->FindUser("user1")->level, 2);
  EXPECT_EQ(Shared().gUserLevel, 0);
  EXPECT_FALSE(main.Item("mmref")->isEnabled());
  EXPECT_FALSE(main.Item("mmoutstock")->isEnabled());
  EXPECT_FALSE(w->findChild<QGroupBox*>("UserPanel")->isVisibleTo(w));
}

// Another account changed at another workstation after the panel's edit began: the save
// is refused in Thai, nothing is written, and the panel shows the account as stored.
TEST_P(LoginWindowTest, AnAccountChangedElsewhereSinceTheEditIsShownNotOverwritten) {
  Tpasswd_full* w = LogIn("user1", "pw1");
  w->MoveTo(2);
  w->EditClick();
  ASSERT_EQ(w->findChild<QLineEdit*>("DBEdit_UsrName")->text(), "user2");
  UserRecord demoted = *backing.Open()->FindUser("user2");
  demoted.level = 4;
  backing.Open()->UpdateUser("user2", demoted);

  w->findChild<QLineEdit*>("DBEdit_Name")->setText(QString::fromUtf8("ชื่อใหม่"));
  w->SaveClick();
  EXPECT_EQ(ui->Messages(), QStringList{QString::fromUtf8(kChangedElsewhereMessage)});
  EXPECT_EQ(w->State(), EditState::Browsing);
  const UserRecord stored = *backing.Open()->FindUser("user2");
  EXPECT_EQ(stored.level, 4);
  EXPECT_EQ(stored.name, "User 2");
  EXPECT_EQ(w->findChild<toolkit::forms::RadioGroup*>("DBRadioGroup1")->ItemIndex(), 3);
  EXPECT_EQ(w->findChild<QLineEdit*>("DBEdit_Name")->text(), "User 2");
  EXPECT_EQ(Shared().gUserLevel, 1) << "the session keeps its rights";
}

// Enter as a person presses it: to whatever has the focus.
void PressEnterInFocus() {
  QWidget* focus = QApplication::focusWidget();
  ASSERT_NE(focus, nullptr);
  vel_testing::SendKey(focus, Qt::Key_Return, "\r");
}

bool FocusIsIn(const QWidget* control) {
  const QWidget* focus = QApplication::focusWidget();
  return focus && (focus == control || control->isAncestorOf(focus));
}

std::string FocusName() {
  const QWidget* focus = QApplication::focusWidget();
  return focus ? focus->objectName().toStdString() : std::string("nothing");
}

// A login by keyboard: Enter in the name moves to the password, Enter there to "Login"
// with nobody logged in yet, and Enter on "Login" presses it. A second click of the menu
// entry brings the open login window back instead of stacking another on it; the
// password's hint speaks of keeping the old one only when there is one.
TEST_P(LoginWindowTest, TheLoginWindowIsOneAndEnterLogsIn) {
  main.RegisterWindow("mmlogin1", [this] { return new Tpasswd_full(&main); });
  main.OpenItem("mmlogin1");
  main.OpenItem("mmlogin1");
  ASSERT_EQ(main.Children().size(), 1);
  auto* w = qobject_cast<Tpasswd_full*>(main.Children().front());
  ASSERT_NE(w, nullptr);
  QApplication::setActiveWindow(&main);
  auto* name = w->findChild<QLineEdit*>("Edit1");
  ASSERT_TRUE(name->hasFocus());
  name->setText("user1");
  PressEnterInFocus();
  QLineEdit* password = w->findChild<QLineEdit*>("Edit2");
  ASSERT_TRUE(password->hasFocus()) << FocusName();
  password->setText("pw1");
  PressEnterInFocus();
  EXPECT_TRUE(FocusIsIn(w->findChild<QPushButton*>("BitBtn1"))) << FocusName();
  EXPECT_EQ(Shared().gUserLevel, 0) << "the first Enter logs nobody in";
  EXPECT_FALSE(main.Item("mmref")->isEnabled());
  EXPECT_FALSE(w->findChild<QGroupBox*>("UserPanel")->isVisibleTo(w));
  PressEnterInFocus();
  EXPECT_EQ(Shared().gUserLevel, 1);
  EXPECT_TRUE(main.Item("mmref")->isEnabled());
  EXPECT_TRUE(FocusIsIn(w->findChild<QPushButton*>("BitBtn2"))) << FocusName();

  QLineEdit* field = w->findChild<QLineEdit*>("DBEdit_Passwd");
  w->AddClick();
  EXPECT_TRUE(field->placeholderText().isEmpty()) << "a new account has no password to keep";
  w->CancelClick();
  w->EditClick();
  EXPECT_EQ(field->placeholderText(), QString::fromUtf8(kKeepPasswordHint));
  w->CancelClick();
  EXPECT_TRUE(field->placeholderText().isEmpty());
}

// The user panel's Enter order ends at the level choice: Enters after it stay there and
// never reach the login fields, where the fourth would have logged in with no password,
// taken every menu and closed the other windows with the new account unsaved.
TEST_P(LoginWindowTest, EnterInTheUserPanelEndsAtTheLevelChoice) {
  Tpasswd_full* w = AdminAtTheKeyboard();
  const QList<QWidget*> open = main.Children();
  ASSERT_EQ(open.size(), 3);
  w->AddClick();
  auto* usrname = w->findChild<QLineEdit*>("DBEdit_UsrName");
  auto* level = w->findChild<toolkit::forms::RadioGroup*>("DBRadioGroup1");
  usrname->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(usrname->hasFocus());
  usrname->setText("clerk");
  w->findChild<QLineEdit*>("DBEdit_Passwd")->setText("a");
  w->findChild<QLineEdit*>("Edit_Repeat")->setText("a");
  const char* const walk[] = {"DBEdit_Passwd", "Edit_Repeat", "DBRadioGroup1"};
  for (const char* next : walk) {
    PressEnterInFocus();
    EXPECT_TRUE(FocusIsIn(w->findChild<QWidget*>(next))) << next;
  }
  for (int press = 0; press < 4; ++press) {
    PressEnterInFocus();
    EXPECT_TRUE(FocusIsIn(level)) << "Enter " << press + 1 << " after the level choice";
  }
  ExpectTheSessionGoesOn(open);
  EXPECT_EQ(w->State(), EditState::Adding);
  EXPECT_EQ(usrname->text(), "clerk");
  EXPECT_EQ(level->ItemIndex(), 4);
  w->SaveClick();
  EXPECT_EQ(backing.Open()->FindUser("clerk")->level, 5) << "the account is still saved";
}

// Counts the times the focus enters a control of a part of the window.
class FocusEntries : public QObject {
 public:
  explicit FocusEntries(QWidget* part) {
    for (QWidget* control : part->findChildren<QWidget*>()) control->installEventFilter(this);
  }
  int count = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::FocusIn) ++count;
    return false;
  }
};

// A control reached by Tab, and Enter pressed there.
void EnterOn(QWidget* control) {
  ASSERT_NE(control, nullptr);
  control->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(control->hasFocus()) << control->objectName().toStdString();
  PressEnterInFocus();
}

// "เพิ่ม" puts the focus on the salesperson code, and so does "แก้ไข": an entry starts at
// its first field. The button pressed turns off while it holds the focus, which must not
// pass on into the login part.
TEST_P(LoginWindowTest, AnEntryStartsAtTheSalespersonCode) {
  Tpasswd_full* w = AdminAtTheKeyboard();
  for (const char* start : {"Button_Add", "Button_Edit"}) {
    SCOPED_TRACE(start);
    EnterOn(w->findChild<QPushButton*>(start));
    EXPECT_NE(w->State(), EditState::Browsing);
    EXPECT_TRUE(FocusIsIn(w->findChild<QLineEdit*>("DBEdit_PerNo"))) << FocusName();
    w->CancelClick();
  }
}

// The salesperson picked by keyboard: ค้น, a code typed in the list's search, Enter (to
// ปิด), Enter on ปิด and two Enters more. The list closes with the focus on the name, the
// entry's next field: it used to fall to the login name, where the next two Enters logged
// in with an empty password, logged the administrator out and closed every window with
// the entry lost.
TEST_P(LoginWindowTest, TheSalespersonPickedByKeyboardKeepsTheFocusInTheEntry) {
  backing.AddSalesperson("S02", "สมหญิง");
  Tpasswd_full* w = AdminAtTheKeyboard();
  const QList<QWidget*> open = main.Children();
  auto* per_no = w->findChild<QLineEdit*>("DBEdit_PerNo");
  FocusEntries login_part(w->findChild<QGroupBox*>("LoginPanel"));
  for (const char* start : {"Button_Add", "Button_Edit"}) {
    SCOPED_TRACE(start);
    EnterOn(w->findChild<QPushButton*>(start));
    const EditState entry = w->State();
    ASSERT_NE(entry, EditState::Browsing);
    EnterOn(w->findChild<QPushButton*>("Button_Find"));
    auto* search = w->findChild<QLineEdit*>("Edit_Search");
    ASSERT_TRUE(search->hasFocus()) << FocusName();
    search->clear();  // what the last search left
    vel_testing::SendKey(search, Qt::Key_S, "S");
    vel_testing::SendKey(search, Qt::Key_0, "0");
    vel_testing::SendKey(search, Qt::Key_2, "2");
    ASSERT_EQ(search->text(), "S02");
    PressEnterInFocus();
    EXPECT_TRUE(FocusIsIn(w->findChild<QPushButton*>("Button_CloseList"))) << FocusName();
    for (int press = 0; press < 3; ++press) PressEnterInFocus();
    EXPECT_FALSE(w->findChild<QGroupBox*>("SalePanel")->isVisibleTo(w));
    EXPECT_TRUE(FocusIsIn(w->findChild<QLineEdit*>("DBEdit_Name"))) << FocusName();
    EXPECT_EQ(w->State(), entry);
    EXPECT_EQ(per_no->text(), "S02");
    ExpectTheSessionGoesOn(open);
    w->CancelClick();
  }
  EXPECT_EQ(login_part.count, 0) << "no step passed the focus through the login part";
}

// "บันทึก" and "ยกเลิก" pressed by keyboard end the entry with the focus on "เพิ่ม": they
// turn off while they hold the focus, which passed on into the login fields. The Enters
// after them stay in the panel: the first starts a new entry, whose first field keeps the
// rest.
TEST_P(LoginWindowTest, AnEntryEndedByKeyboardKeepsTheFocusInTheUserPanel) {
  Tpasswd_full* w = AdminAtTheKeyboard();
  const QList<QWidget*> open = main.Children();
  auto* panel = w->findChild<QGroupBox*>("UserPanel");
  FocusEntries login_part(w->findChild<QGroupBox*>("LoginPanel"));
  const struct {
    const char* start;
    const char* end;
  } cases[] = {{"Button_Add", "Button_Cancel"},
               {"Button_Edit", "Button_Cancel"},
               {"Button_Add", "Button_Save"},
               {"Button_Edit", "Button_Save"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.start) + ", " + c.end);
    EnterOn(w->findChild<QPushButton*>(c.start));
    if (w->State() == EditState::Adding) {
      w->findChild<QLineEdit*>("DBEdit_UsrName")->setText("clerk");
      w->findChild<QLineEdit*>("DBEdit_Passwd")->setText("a");
      w->findChild<QLineEdit*>("Edit_Repeat")->setText("a");
    }
    EnterOn(w->findChild<QPushButton*>(c.end));
    EXPECT_EQ(w->State(), EditState::Browsing) << ui->Messages().join("|").toStdString();
    EXPECT_TRUE(FocusIsIn(w->findChild<QPushButton*>("Button_Add"))) << FocusName();
    for (int press = 0; press < 3; ++press) {
      PressEnterInFocus();
      EXPECT_TRUE(FocusIsIn(panel)) << "Enter " << press + 1 << ": " << FocusName();
    }
    EXPECT_EQ(w->State(), EditState::Adding) << "the first Enter pressed เพิ่ม";
    ExpectTheSessionGoesOn(open);
    w->CancelClick();
  }
  EXPECT_TRUE(backing.Open()->FindUser("clerk")) << "the add saved";
  EXPECT_EQ(login_part.count, 0);
}

// A navigator button pressed by keyboard that turns off, the end of the accounts reached,
// hands the focus to the button that still moves, and the next Enter steps back with it.
TEST_P(LoginWindowTest, ANavigatorButtonTurnedOffKeepsTheFocusInTheUserPanel) {
  Tpasswd_full* w = AdminAtTheKeyboard();
  const QList<QWidget*> open = main.Children();
  auto* navigator = w->findChild<QWidget*>("DBNavigator1");
  auto* usrname = w->findChild<QLineEdit*>("DBEdit_UsrName");
  const std::vector<UserRecord> users = backing.Open()->Users();  // in the panel's order
  const int last = static_cast<int>(users.size()) - 1;
  ASSERT_GE(last, 3);
  FocusEntries login_part(w->findChild<QGroupBox*>("LoginPanel"));
  const struct {
    const char* button;
    int from, to;
    const char* focus;
  } cases[] = {{"Next", last - 1, last, "Prior"},
               {"Last", 1, last, "Prior"},
               {"Prior", 1, 0, "Next"},
               {"First", 2, 0, "Next"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    w->MoveTo(c.from);
    EnterOn(navigator->findChild<QWidget*>(c.button));
    EXPECT_EQ(usrname->text().toStdString(), users[static_cast<size_t>(c.to)].usrname);
    EXPECT_TRUE(FocusIsIn(navigator->findChild<QWidget*>(c.focus))) << FocusName();
    PressEnterInFocus();
    const int back = c.to == 0 ? 1 : last - 1;
    EXPECT_EQ(usrname->text().toStdString(), users[static_cast<size_t>(back)].usrname);
    ExpectTheSessionGoesOn(open);
  }
  EXPECT_EQ(login_part.count, 0);
}

// A failed login ends an add or edit left open in the user panel, with nothing written
// and the salesperson list closed; the next login shows the accounts browsing, so no
// save can write the fields of one account as another (a second level-1 account).
TEST_P(LoginWindowTest, AFailedLoginCancelsTheOpenAccountEntry) {
  const struct {
    const char* entry;
    bool edit, list;
  } cases[] = {{"add", false, false}, {"edit", true, false}, {"add, list open", false, true}};
  const std::vector<UserRecord> stored = backing.Open()->Users();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    Tpasswd_full* w = LogIn("user1", "pw1");
    if (c.edit) {
      w->MoveTo(2);
      w->EditClick();
    } else {
      w->AddClick();
    }
    ASSERT_NE(w->State(), EditState::Browsing);
    w->findChild<QLineEdit*>("DBEdit_UsrName")->setText("second");
    w->findChild<QLineEdit*>("DBEdit_Passwd")->setText("x");
    w->findChild<QLineEdit*>("Edit_Repeat")->setText("x");
    if (c.list) w->FindClick();

    Type(w, "user1", "wrong");
    w->LoginClick();
    ASSERT_EQ(Shared().gUserLevel, 0);
    EXPECT_EQ(w->State(), EditState::Browsing);
    EXPECT_FALSE(w->findChild<QGroupBox*>("SalePanel")->isVisibleTo(w));

    Type(w, "user1", "pw1");
    w->LoginClick();
    ASSERT_EQ(Shared().gUserLevel, 1);
    EXPECT_EQ(w->State(), EditState::Browsing);
    EXPECT_TRUE(w->findChild<QGroupBox*>("UserPanel")->isVisibleTo(w));
    EXPECT_FALSE(w->findChild<QGroupBox*>("SalePanel")->isVisibleTo(w));
    EXPECT_FALSE(w->findChild<QPushButton*>("Button_Save")->isEnabled());
    EXPECT_FALSE(w->findChild<QPushButton*>("Button_Cancel")->isEnabled());
    EXPECT_TRUE(w->findChild<QPushButton*>("Button_Add")->isEnabled());
    EXPECT_TRUE(w->findChild<QLineEdit*>("DBEdit_UsrName")->isReadOnly());
    EXPECT_EQ(w->findChild<QLineEdit*>("DBEdit_UsrName")->text(), "user1");
    w->findChild<QLineEdit*>("DBEdit_UsrName")->setText("second");
    w->findChild<QLineEdit*>("DBEdit_Passwd")->setText("x");
    w->findChild<QLineEdit*>("Edit_Repeat")->setText("x");
    w->SaveClick();
    EXPECT_EQ(backing.Open()->Users(), stored);
    w->LogoutClick();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  EXPECT_TRUE(ui->Messages().isEmpty()) << ui->Messages().join("|").toStdString();
}

// The login part's level note shows whole at every size the window takes: as opened,
// with the user panel, and shrunk back to the login part after a failed login.
TEST_P(LoginWindowTest, TheLevelNoteIsWholeAtEverySizeOfTheWindow) {
  Tpasswd_full* w = OpenLogin();
  auto* note = w->findChild<QLabel*>("Label_Levels");
  ASSERT_NE(note, nullptr);
  auto whole = [&](const char* when) {
    QApplication::processEvents();
    SCOPED_TRACE(when);
    EXPECT_GE(note->height(), note->heightForWidth(note->width()));
    const QRect in_window(note->mapTo(w, QPoint(0, 0)), note->size());
    EXPECT_TRUE(w->rect().contains(in_window));
    QWidget* frame = w->parentWidget();
    EXPECT_TRUE(frame->rect().contains(QRect(note->mapTo(frame, QPoint(0, 0)), note->size())));
  };
  whole("as opened");
  Type(w, "user1", "pw1");
  w->LoginClick();
  whole("with the user panel");
  Type(w, "user1", "wrong");
  w->LoginClick();
  ASSERT_EQ(Shared().gUserLevel, 0);
  whole("after a failed login");
}

// The window's store, counting the salesperson rows it hands to the list.
class CountingShellData : public ShellData {
 public:
  CountingShellData(std::unique_ptr<ShellData> data, int* rows_read)
      : data_(std::move(data)), rows_read_(rows_read) {}
  Row SettingsRow() override { return data_->SettingsRow(); }
  bool UpdateSettingsRow(const std::string& of_no, const Row& values, const Row& read) override {
    return data_->UpdateSettingsRow(of_no, values, read);
  }
  std::vector<UserRecord> Users() override { return data_->Users(); }
  std::optional<UserRecord> FindUser(const std::string& name) override {
    return data_->FindUser(name);
  }
  void InsertUser(const UserRecord& user) override { data_->InsertUser(user); }
  void UpdateUser(const std::string& old_name, const UserRecord& user) override {
    data_->UpdateUser(old_name, user);
  }
  std::optional<Salesperson> FindSalesperson(const std::string& sale_no) override {
    return data_->FindSalesperson(sale_no);
  }
  std::vector<Salesperson> SalespersonPage(int first, int count) override {
    std::vector<Salesperson> page = data_->SalespersonPage(first, count);
    *rows_read_ += static_cast<int>(page.size());
    return page;
  }

 private:
  std::unique_ptr<ShellData> data_;
  int* rows_read_;
};

// A salesperson list of three pages: the list opens on the account's salesperson and is
// read only as far as that row's page, a search reads on to the row it finds, and the
// chosen row's number and name go into the account.
TEST_P(LoginWindowTest, TheSalespersonListReadsOnlyAsFarAsItIsShownOrSearched) {
  std::vector<Salesperson> staff;  // after S01 in number order too
  for (int i = 1; i <= 250; ++i) {
    char no[16];
    std::snprintf(no, sizeof no, "T%03d", i);
    staff.push_back({no, std::string("พนักงาน ") + (no + 1)});
  }
  backing.AddSalespersons(staff);
  int rows_read = 0;
  SetShellDataFactory([&](const std::string&) {
    return std::make_unique<CountingShellData>(backing.Open(), &rows_read);
  });
  Tpasswd_full* w = LogIn("user1", "pw1");
  w->EditClick();
  ASSERT_EQ(w->State(), EditState::Editing);
  w->findChild<QLineEdit*>("DBEdit_PerNo")->setText("t150");  // case does not count
  w->FindClick();
  auto* list = w->findChild<QTableView*>("DBGrid_Sale");
  ASSERT_NE(list, nullptr);
  auto cell = [&](int column) {
    return list->model()->index(list->currentIndex().row(), column).data().toString();
  };
  EXPECT_EQ(cell(0), "T150");
  EXPECT_EQ(list->currentIndex().row(), 150) << "S01 first, then T001 ...";
  EXPECT_GE(rows_read, 151);
  EXPECT_LT(rows_read, 251) << "the last page is not read";

  auto* by = w->findChild<toolkit::forms::RadioGroup*>("RadioGroup_Search");
  by->SetItemIndex(1);
  w->findChild<QLineEdit*>("Edit_Search")->setText(QString::fromUtf8("พนักงาน 24"));
  w->SearchEnter();
  EXPECT_EQ(cell(0), "T240");
  EXPECT_EQ(rows_read, 251);
  by->SetItemIndex(0);
  w->findChild<QLineEdit*>("Edit_Search")->setText("Z");
  w->SearchEnter();
  EXPECT_EQ(cell(0), "T240") << "nothing found: the list stays where it was";
  EXPECT_EQ(rows_read, 251) << "rows once read are not read again";
  w->CloseListClick();
  EXPECT_EQ(w->findChild<QLineEdit*>("DBEdit_PerNo")->text(), "T240");
  EXPECT_EQ(w->findChild<QLineEdit*>("Edit_SaleName")->text(), QString::fromUtf8("พนักงาน 240"));
  EXPECT_TRUE(ui->Messages().isEmpty()) << ui->Messages().join("|").toStdString();
}

// Salesperson codes are stored as typed: "ab12" and "AB12" are two salespersons. Opening
// the list for an account and closing it again leaves the account its own salesperson,
// never the one whose code differs only in letter case.
TEST_P(LoginWindowTest, TheSalespersonListOpensOnTheAccountsOwnCode) {
  backing.AddSalespersons({{"ab12", "Lower"}, {"AB12", "Upper"}});
  const struct {
    const char* per_no;
    const char* name;
  } cases[] = {{"AB12", "Upper"}, {"ab12", "Lower"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.per_no);
    UserRecord user2 = *backing.Open()->FindUser("user2");
    user2.per_no = c.per_no;
    backing.Open()->UpdateUser("user2", user2);
    Tpasswd_full* w = LogIn("user1", "pw1");
    w->MoveTo(2);
    ASSERT_EQ(w->findChild<QLineEdit*>("DBEdit_UsrName")->text(), "user2");
    auto click = [&](const char* name) {
      auto* button = w->findChild<QPushButton*>(name);
      ASSERT_NE(button, nullptr) << name;
      ASSERT_TRUE(button->isVisible() && button->isEnabled()) << name;
      vel_testing::SendClick(button, button->rect().center());
      QApplication::processEvents();
    };
    click("Button_Edit");
    ASSERT_EQ(w->State(), EditState::Editing);
    click("Button_Find");
    auto* list = w->findChild<QTableView*>("DBGrid_Sale");
    EXPECT_EQ(list->model()->index(list->currentIndex().row(), 0).data().toString().toStdString(),
              c.per_no);
    click("Button_CloseList");
    EXPECT_EQ(w->findChild<QLineEdit*>("DBEdit_PerNo")->text().toStdString(), c.per_no);
    EXPECT_EQ(w->findChild<QLineEdit*>("Edit_SaleName")->text().toStdString(), c.name);
    click("Button_Save");
    EXPECT_EQ(w->State(), EditState::Browsing) << ui->Messages().join("|").toStdString();
    EXPECT_EQ(backing.Open()->FindUser("user2")->per_no, c.per_no);
    w->LogoutClick();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

INSTANTIATE_TEST_SUITE_P(Data, LoginLogicTest,
                         ::testing::Values(testing::Backend::Memory, testing::Backend::Sql),
                         testing::BackendName);
INSTANTIATE_TEST_SUITE_P(Data, LoginWindowTest,
                         ::testing::Values(testing::Backend::Memory, testing::Backend::Sql),
                         testing::BackendName);

}  // namespace
}  // namespace app::shell
