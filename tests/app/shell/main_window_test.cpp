/*
 * Checks how the data folder and the cash drawer port are read from files, and how the main window
 * turns a user level into reachable menu entries and open child windows. The folder tests write
 * small files into a temporary directory and describe the surroundings through a
 * FolderEnvironment. The window tests register factories for menu entries, set a level by
 * ApplyLevel or a login, open entries, then look at Children() and at what the scripted UI
 * recorded. Shared(), the shell data factory and the current folder are reached globally, so tests
 * that depend on them set them first, and the latter two are put back afterwards.
 */
#include "app/shell/main_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <fstream>
#include <functional>
#include <string>

#include "app/shell/data_folder.h"
#include "app/shell/memory_shell_data.h"
#include "app/shell/shared_state.h"
#include "toolkit/forms/scripted_dialogs.h"
#include "tests/app/shell/temp_dir.h"
#include "tests/support/input_events.h"
#include "tests/support/qt_test_print.h"

namespace app::shell {
namespace {

namespace fs = std::filesystem;

// Leaves xdg_data_home at its default, so a test that wants the XDG branch sets it itself. Neither
// folder is created here; Write makes the parents it needs.
FolderEnvironment EnvIn(const fs::path& root) {
  FolderEnvironment env;
  env.home = (root / "home").string();
  env.working_directory = root / "cwd";
  return env;
}

// The parent folders come first because ofstream does not create them. Binary mode keeps "\r\n" as
// given, and the temporary stream closes at the end of its statement, so a read that follows sees
// the whole text.
void Write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

TEST(DataFolder, NormalisesAndNeverUsesTheWorkingDirectory) {
  struct Case {
    const char* text;
    std::optional<std::string> folder;
  };
  // An accepted folder ends in exactly one slash, and relative or blank text gives nullopt. For
  // example "  /srv//shop/./data/  " loses the outer blanks, the doubled slash and the "." step
  // and becomes "/srv/shop/data/".
  const Case cases[] = {
      {"/srv/shop/\r\n", "/srv/shop/"},
      {"  /srv//shop/./data/  ", "/srv/shop/data/"},
      {"/srv/shop", "/srv/shop/"},
      {"/srv/a/../shop//", "/srv/shop/"},
      {"/", "/"},
      {"shop/", std::nullopt},
      {"  \n", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(NormaliseFolder(c.text), c.folder) << c.text;
}

TEST(DataFolder, CommandLineThenSettingThenXdgDefault) {
  testing::TempDir dir;
  FolderEnvironment env = EnvIn(dir.path());
  std::string home = env.home;
  EXPECT_EQ(ChooseDataFolder("", env).folder, home + "/.local/share/korvane/");
  // A relative XDG value counts as not set, so the result is still the folder under home.
  env.xdg_data_home = "relative/ignored";
  EXPECT_EQ(ChooseDataFolder("", env).folder, home + "/.local/share/korvane/");
  env.xdg_data_home = "/xdg/data";
  EXPECT_EQ(ChooseDataFolder("", env).folder, "/xdg/data/korvane/");

  // From here the setting file outranks the XDG value, which stays at "/xdg/data" and becomes the
  // fallback again further down.
  Write(DataFolderSettingFile(env), "/srv/shop/\n");
  EXPECT_EQ(DataFolderSettingFile(env), fs::path(home) / ".config/korvane/app_path.txt");
  EXPECT_EQ(ChooseDataFolder("", env).folder, "/srv/shop/");
  EXPECT_EQ(ChooseDataFolder("/other//", env).folder, "/other/");
  // A relative command-line folder is accepted and resolved against env.working_directory, giving
  // cwd/rel/ under the temporary directory; the same kind of text in the setting file is refused.
  EXPECT_EQ(ChooseDataFolder("rel", env).folder, (dir.path() / "cwd/rel/").string());

  Write(DataFolderSettingFile(env), "data\\");  // the old relative form is refused
  // The refused setting does not stop the choice: it falls through to the XDG folder, and the
  // warning is how the caller learns of it.
  DataFolderChoice choice = ChooseDataFolder("", env);
  EXPECT_EQ(choice.folder, "/xdg/data/korvane/");
  EXPECT_FALSE(choice.warning.empty());

  // Saving replaces the refused text. The relative "new" throws at once instead of being stored
  // and refused at the next start.
  SaveDataFolderSetting(" /srv/new/ ", env);
  EXPECT_EQ(ChooseDataFolder("", env).folder, "/srv/new/");
  EXPECT_THROW(SaveDataFolderSetting("new", env), std::runtime_error);
}

TEST(DataFolder, CashDrawerPortFile) {
  testing::TempDir dir;
  std::string folder = dir.path().string() + "/";
  EXPECT_EQ(ReadCashDrawerPortFile(folder), 0) << "no file: no drawer";
  // A missing file means 0, but a file that is there must hold a number from 0 to 8 with optional
  // white space around it. Empty text, "x", "9" and "-1" give nullopt, so a bad file can be told
  // from having no drawer.
  const std::pair<const char*, std::optional<int>> cases[] = {
      {" 3 \n", 3},        {"0", 0},           {"8\r\n", 8},        {"9", std::nullopt},
      {"x", std::nullopt}, {"", std::nullopt}, {"-1", std::nullopt}};
  for (const auto& [text, port] : cases) {
    Write(dir.path() / "app_cash.txt", text);
    EXPECT_EQ(ReadCashDrawerPortFile(folder), port) << text;
  }
  // Overwrites the "-1" left by the last case, so the "4" read back can come only from this call.
  WriteCashDrawerPortFile(folder, 4);
  std::ifstream in(dir.path() / "app_cash.txt");
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "4");
}

// Collects the entries a user could really choose: a hidden entry is left out even if it is still
// enabled.
QStringList Enabled(const TMAIN& main) {
  QStringList on;
  for (const QString& name : main.ItemNames())
    if (main.Item(name)->isEnabled() && main.Item(name)->isVisible()) on << name;
  return on;
}

// A main window where every entry has a window, so only the rights decide.
class MainWindowTest : public ::testing::Test {
 protected:
  // An entry with no registered window stays disabled at any level, which would hide mistakes in
  // the rights. The factories build a widget on demand, so nothing is opened here.
  void SetUp() override {
    for (const QString& name : main.ItemNames())
      main.RegisterWindow(name, [] { return new QLineEdit; });
  }
  // Declared before main so that it is built first and destroyed last, and covers the window's
  // whole life.
  toolkit::forms::ScopedScriptedUi ui;
  TMAIN main;
};

TEST_F(MainWindowTest, BeforeLoginOnlyLoginExitAndHelp) {
  main.SetMenuBeforeLogin();
  QStringList on = Enabled(main);
  for (const char* name : {"mmlogin", "mmlogin1", "EXIT1", "mmabout", "KORVANE1", "N19"})
    EXPECT_TRUE(on.contains(name)) << name;
  for (const char* name : {"mmdatatools", "mmback", "mmref", "mmtools", "mmreport", "mmcash",
                           "mmoutstock", "mmin_from_order", "mmdatabase"})
    EXPECT_FALSE(on.contains(name)) << name;
  // Enabled() cannot tell hidden from disabled, so these two are asked directly whether they are
  // hidden.
  EXPECT_FALSE(main.Item("mmin_from_order")->isVisible());
  EXPECT_FALSE(main.Item("mmdatabase")->isVisible());
}

TEST_F(MainWindowTest, EachLevelReachesWhatItsRightsAllow) {
  struct Case {
    int level;
    std::vector<const char*> on, off;
  };
  // The lists are samples: a name in neither list is not checked for that level, and an empty off
  // list checks nothing.
  const Case cases[] = {
      {1, {"mmdatatools", "mmback", "mmcash", "mmref", "mmtools", "mmreport", "mmoutstock"}, {}},
      {2, {"mmdatatools", "mmref", "mmreport"}, {}},
      {3, {"mmdatatools", "mmref", "mmcash"}, {"mmreport"}},
      {4,
       {"mmback", "mminstock", "mmorder", "mmquotation", "mmpbill", "mmrbill"},
       {"mmdatatools", "mmoutstock", "mmcash", "mmref", "mmreport", "mmtools"}},
      // Counter staff reach the sale screen and nothing else of the daily work.
      {5,
       {"mmlogin1", "EXIT1", "mmabout", "mmback", "mmoutstock"},
       {"mminstock", "mmorder", "mmquotation", "mmpbill", "mmrbill", "mmcash", "mmdatatools",
        "mmref", "mmreport", "mmtools"}},
      {0, {"mmlogin1", "EXIT1", "mmabout"}, {"mmback", "mmdatatools", "mmref", "mmreport"}},
  };
  for (const Case& c : cases) {
    // Returns to the logged-out menu first, so that an entry enabled by the previous level cannot
    // make this case pass.
    main.SetMenuBeforeLogin();
    main.ApplyLevel(c.level);
    QStringList on = Enabled(main);
    for (const char* name : c.on) EXPECT_TRUE(on.contains(name)) << c.level << " " << name;
    for (const char* name : c.off) EXPECT_FALSE(on.contains(name)) << c.level << " " << name;
  }
  // Level 0 is nobody logged in, so a plain "level <= 3" would wrongly let it in.
  EXPECT_FALSE(MayUseDatabaseTools(0));
  EXPECT_FALSE(MayUseDatabaseTools(4));
  EXPECT_TRUE(MayUseDatabaseTools(3));
}

// Uses no fixture, so no factories are registered at the start and N44 is off even at level 1.
TEST(MainWindow, EntriesWithoutAWindowStayDisabled) {
  toolkit::forms::ScopedScriptedUi ui;
  TMAIN main;
  main.ApplyLevel(1);
  EXPECT_FALSE(main.Item("N44")->isEnabled());
  EXPECT_TRUE(main.Item("KORVANE1")->isEnabled());
  EXPECT_TRUE(main.Item("mmref")->isEnabled());
  // Registering after ApplyLevel takes effect at once; the level need not be applied again.
  main.RegisterWindow("N44", [] { return new QLineEdit; });
  EXPECT_TRUE(main.Item("N44")->isEnabled());
  main.OpenItem("N44");
  EXPECT_EQ(main.Children().size(), 1);
}

TEST_F(MainWindowTest, LogoutAndAChangeOfUserCloseEveryWindow) {
  main.ApplyLevel(1);
  auto* login = new QLineEdit;
  main.OpenChild(login);
  main.OpenItem("N44");
  main.OpenItem("KORVANE1");
  EXPECT_EQ(main.Children().size(), 3);

  // The third argument is the window to keep when the others are closed.
  main.UserLoggedIn("admin", 1, login);  // first login: nothing to close
  EXPECT_EQ(main.Children().size(), 3);
  main.UserLoggedIn("clerk", 4, login);  // another user: only the login window stays
  EXPECT_EQ(main.Children(), QList<QWidget*>{login});
  EXPECT_FALSE(main.Item("mmref")->isEnabled());

  // OpenItem checks the rights itself, so calling it for a disabled entry opens nothing.
  main.OpenItem("N28");  // not allowed at level 4
  EXPECT_EQ(main.Children().size(), 1);
  main.OpenItem("mmpbill");
  EXPECT_EQ(main.Children().size(), 2);
  // Set by hand to a value other than 0, so that the 0 found below shows Logout resets it.
  Shared().gUserLevel = 4;
  // With nullptr there is no window to keep, so the login window closes too.
  main.Logout(nullptr);
  EXPECT_TRUE(main.Children().isEmpty());
  EXPECT_EQ(Shared().gUserLevel, 0);
  EXPECT_FALSE(main.Item("mmback")->isEnabled());
  // No event loop runs in this test, so pending deleteLater requests are carried out by hand.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(MainWindow, StartUpFillsTheSharedStateAndClosingRemindsOfTheBackup) {
  testing::TempDir dir;
  Write(dir.path() / "shop/app_cash.txt", " 3 \n");
  auto tables = MemoryTables::FromStarterScript();
  tables->prismsys[0]["PRINT_COPY"] = "3";
  // Must be set before FormCreate. The lambda holds its own reference to the same tables, so the
  // PRINT_COPY of "3" written above is what start-up reads into gPrintCopies.
  SetShellDataFactory(
      [tables](const std::string&) { return std::make_unique<MemoryShellData>(tables); });
  toolkit::forms::ScopedScriptedUi ui;
  {
    // The inner block destroys the window before the factory is taken away below.
    TMAIN main;
    main.FormCreate((dir.path() / "shop//").string(), EnvIn(dir.path()));
    const SharedState& s = Shared();
    EXPECT_EQ(s.gDataFolder, (dir.path() / "shop/").string());
    EXPECT_EQ(s.gDatabaseFile, (dir.path() / "shop/data.vel").string());
    EXPECT_EQ(s.gMaxConnections, kShopSessionSlots);  // 8 tills of 10 windows and a printout
    EXPECT_TRUE(s.gMultiUser);
    EXPECT_EQ(s.gCashDrawerPort, 3);
    EXPECT_EQ(s.gPrintCopies, 3);
    // No SQL layer yet: the missing database is said plainly.
    ASSERT_EQ(ui->Messages().size(), 1);
    EXPECT_TRUE(ui->Messages()[0].contains("data.vel"));
    EXPECT_FALSE(main.Item("mmback")->isEnabled());
    // Drops the database message, so the list compared after closing holds the reminder alone.
    ui->Clear();
    main.show();
    main.EXIT1Click();
    EXPECT_EQ(ui->Messages(), QStringList{TMAIN::BackupReminder()});
  }
  SetShellDataFactory(nullptr);
}

// The program's current folder for one test, put back afterwards.
class InFolder {
 public:
  // The old folder is saved before the change. EXPECT is used because gtest's fatal ASSERT macros
  // cannot be used in a constructor.
  explicit InFolder(const fs::path& folder) : saved_(QDir::currentPath()) {
    EXPECT_TRUE(QDir::setCurrent(QString::fromStdString(folder.string())));
  }
  ~InFolder() { QDir::setCurrent(saved_); }
  // A copy would put the folder back a second time, possibly in the middle of a later test.
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;

 private:
  QString saved_;
};

// Chooses a menu entry with the mouse, as a person does: the bar's own entry ("บริการ") is
// clicked on the bar; one under "Help" is clicked in the menu the bar's "Help" opens.
void ChooseFromMenu(TMAIN& main, const char* item) {
  // Handles entries directly on the bar or directly in the Help menu. The window must already be
  // shown, and a failed ASSERT here returns to the caller, which carries on.
  QMenuBar* bar = main.menuBar();
  QAction* action = main.Item(item);
  ASSERT_NE(action, nullptr) << item;
  if (bar->actions().contains(action)) {
    vel_testing::SendClick(bar, bar->actionGeometry(action).center());
    return;
  }
  QAction* help = main.Item("mmabout");
  vel_testing::SendClick(bar, bar->actionGeometry(help).center());
  QMenu* menu = help->menu();
  // The entry's position is meaningful only once the menu is open, so a first click that failed
  // must stop here.
  ASSERT_TRUE(menu->isVisible()) << item;
  vel_testing::SendClick(menu, menu->actionGeometry(action).center());
  QApplication::processEvents();
  EXPECT_FALSE(menu->isVisible()) << item;
}

// The Help entries hand their pages, looked for in the folder the program was started in,
// to the desktop's browser, before login and at every level; a page not there is named in
// a message and nothing is opened, and a page the desktop did not take is said too.
TEST(MainWindow, HelpEntriesOpenTheirPagesFromTheCurrentFolder) {
  struct Page {
    const char* item;
    const char* file;
  };
  const Page pages[] = {{"Serv", "Product/product.html"},
                        {"N19", "HB_Quendara20.html"},
                        {"CannotReadTHAI1", "Thai_Zedivaz/index.html"}};
  testing::TempDir dir;
  // The expected paths are compared as text, and a temporary path through a symbolic link could
  // differ from what the system reports as the current folder.
  const fs::path started_in = fs::canonical(dir.path());
  // Declared after dir, so the former folder is restored before dir is destroyed.
  InFolder in(started_in);
  toolkit::forms::ScopedScriptedUi ui;
  TMAIN main;
  main.show();
  QApplication::setActiveWindow(&main);
  auto path_of = [&](const Page& page) {
    return QString::fromStdString((started_in / page.file).string());
  };

  // Not there yet: each says which file it looked for, and nothing is opened.
  for (const Page& page : pages) {
    ui->Clear();
    ChooseFromMenu(main, page.item);
    EXPECT_TRUE(ui->Pages().isEmpty()) << page.item;
    EXPECT_EQ(ui->Messages(), QStringList{TMAIN::MissingPageMessage(path_of(page))})
        << page.item;
    // The comparison above would hold even if the message left the path out, so the path is looked
    // for separately.
    EXPECT_TRUE(ui->Messages().value(0).contains(path_of(page))) << page.item;
  }

  // The same window is used from here on, so the files must be looked up at each click and not
  // once at start-up.
  for (const Page& page : pages) Write(started_in / page.file, "<html></html>");
  struct State {
    const char* name;
    std::function<void()> enter;
  };
  const State states[] = {{"before login", [&] { main.SetMenuBeforeLogin(); }},
                          {"administrator", [&] { main.UserLoggedIn("admin", 1, nullptr); }},
                          {"counter staff", [&] { main.UserLoggedIn("counter", 5, nullptr); }},
                          {"failed login", [&] { main.LoginFailed(nullptr); }},
                          {"logged out", [&] { main.Logout(nullptr); }}};
  // The states run in order on one window, so each starts from what the previous one left.
  for (const State& state : states) {
    state.enter();
    for (const Page& page : pages) {
      SCOPED_TRACE(std::string(state.name) + " " + page.item);
      ui->Clear();
      ChooseFromMenu(main, page.item);
      EXPECT_EQ(ui->Pages(), QStringList{path_of(page)});
      EXPECT_TRUE(ui->Messages().isEmpty());
    }
    // The maker's site has no address to open.
    EXPECT_FALSE(main.Item("N16")->isEnabled()) << state.name;
  }
  EXPECT_TRUE(main.Children().isEmpty());

  // The desktop does not take it: said, and nothing else happens.
  ui->DesktopOpensPages(false);
  for (const Page& page : pages) {
    ui->Clear();
    ChooseFromMenu(main, page.item);
    EXPECT_EQ(ui->Pages(), QStringList{path_of(page)}) << page.item;
    EXPECT_EQ(ui->Messages(), QStringList{TMAIN::PageNotOpenedMessage(path_of(page))})
        << page.item;
  }
  EXPECT_TRUE(main.Children().isEmpty());
}

}  // namespace
}  // namespace app::shell

namespace app::shell {
namespace {

// A document window that remembers the mode it was opened in.
QWidget* DocumentWindow(const char* name, int mode) {
  // The text is fixed at creation. A window brought back for another entry therefore still shows
  // its first mode, which is how the tests tell reuse from a new window.
  auto* w = new QLabel(QString("%1 mode %2").arg(name).arg(mode));
  w->setObjectName(name);
  return w;
}

TEST(MainWindow, DocumentEntriesRestoreTheOpenWindowOrRefuse) {
  toolkit::forms::ScopedScriptedUi ui;
  TMAIN main;
  main.RegisterDocumentEntryWindow([](int mode) { return DocumentWindow("mobile", mode); });
  main.RegisterSalesScreen([](int mode) { return DocumentWindow("sale_button", mode); });
  main.ApplyLevel(1);

  main.OpenItem("mmorder");
  ASSERT_EQ(main.Children().size(), 1);
  auto* mobile = qobject_cast<QLabel*>(main.Children()[0]);
  EXPECT_EQ(mobile->text(), "mobile mode 5");
  // Minimised so that the next OpenItem has something to restore.
  main.Area()->subWindowList()[0]->showMinimized();

  main.OpenItem("mminstock");  // restores the purchase-order window as it is
  EXPECT_EQ(main.Children().size(), 1);
  EXPECT_EQ(mobile->text(), "mobile mode 5");
  EXPECT_FALSE(main.Area()->subWindowList()[0]->isMinimized());
  // The quotation is refused with a message while the purchase-order window is open, whereas
  // mminstock just brought that window back.
  main.OpenItem("mmquotation");
  EXPECT_EQ(ui->Messages(), QStringList{TMAIN::DocumentOpenMessage()});
  EXPECT_EQ(main.Children().size(), 1);

  // The second call adds no window: the count goes from 1 to 2, not 3. The sale screen opens
  // beside the other document window.
  main.OpenItem("mmoutstock");
  main.OpenItem("mmoutstock");
  ASSERT_EQ(main.Children().size(), 2);
  EXPECT_EQ(qobject_cast<QLabel*>(main.Children()[1])->text(), "sale_button mode 1");

  main.CloseChild(mobile);
  // Flushes the deferred deletion, after which mobile must not be used again.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  main.OpenItem("mmquotation");
  ASSERT_EQ(main.Children().size(), 2);
  // With the first window gone the sale screen has moved to index 0, so the new document window is
  // at index 1, now in mode 7.
  EXPECT_EQ(qobject_cast<QLabel*>(main.Children()[1])->text(), "mobile mode 7");
}

// A counter-staff login reaches the sale screen through the menu, and only it.
TEST(MainWindow, CounterStaffOpenTheSaleScreenAndNothingElseOfTheDailyWork) {
  toolkit::forms::ScopedScriptedUi ui;
  TMAIN main;
  main.RegisterDocumentEntryWindow([](int mode) { return DocumentWindow("mobile", mode); });
  main.RegisterSalesScreen([](int mode) { return DocumentWindow("sale_button", mode); });
  // These entries get windows so that their refusal below comes from level 5 and not from a
  // missing window.
  main.RegisterWindow("mmpbill", [] { return new QLabel("billing"); });
  main.RegisterWindow("mmcash", [] { return new QLabel("drawer"); });
  main.UserLoggedIn("counter", 5, nullptr);
  for (const char* item : {"mminstock", "mmorder", "mmquotation", "mmpbill", "mmcash"})
    main.OpenItem(item);
  EXPECT_TRUE(main.Children().isEmpty());
  main.OpenItem("mmoutstock");
  ASSERT_EQ(main.Children().size(), 1);
  EXPECT_EQ(qobject_cast<QLabel*>(main.Children()[0])->text(), "sale_button mode 1");
}

}  // namespace
}  // namespace app::shell
