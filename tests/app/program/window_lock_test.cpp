// Another workstation holds tables of a real data.vel for itself while a window of this
// one runs a handler that needs them: for one handler of each kind of window, the window
// stays open and usable, the failure is shown, and nothing is half-written.
//
// The other workstation is a real process, forked before the window opens the file (the
// two must share no file handle, or no lock would stand between them); it opens the tables
// exclusively, which every read and write of them here must then wait for and give up on.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/program/program_services.h"
#include "app/shell/data_tools.h"
#include "app/shell/passwd_full.h"
#include "app/shell/poke.h"
#include "app/shell/ref_database.h"
#include "app/shell/ref_office_sql.h"
#include "app/shell/ref_sys_sql.h"
#include "app/shell/registers/party_registers.h"
#include "app/shell/registers/product_register.h"
#include "app/shell/registers/quick_sale.h"
#include "app/shell/schema_loader.h"
#include "app/shell/shared_state.h"
#include "app/shell/sql_connection.h"
#include "app/shell/sql_shell_data.h"
#include "engine/components/database.h"
#include "engine/components/table.h"
#include "platform/forms/scripted_dialogs.h"
#include "platform/os/system.h"
#include "tests/app/shell/temp_dir.h"
#include "tests/engine/components/peer_process.h"

namespace app::shell {
namespace {

QString U(const char* s) { return QString::fromUtf8(s); }

void Type(QWidget* w, const char* object, const char* text) {
  w->findChild<QLineEdit*>(object)->setText(U(text));
}

std::string Bytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

struct LockCase {
  const char* name;
  // What the other workstation opens exclusively; none: it only has the file open.
  std::vector<const char*> tables;
  // Makes the window, before the lock (a window that reads at its making: during it).
  std::function<QWidget*()> open;
  bool open_under_lock = false;
  // What the person did before the lock came (an entry begun ...).
  std::function<void(QWidget*, platform::forms::ScriptedUiServices&)> prepare;
  std::function<void(QWidget*)> handler;
  // The window's own text for the failure that the message starts with; empty: the
  // engine's text alone.
  const char* failure_message = "";
  // What else must hold of the window afterwards.
  std::function<void(QWidget*)> check;
};

void PrintTo(const LockCase& c, std::ostream* os) { *os << c.name; }

// The other workstation, in the child: on 'g' it opens the file and the tables for itself,
// answers 'l', and holds them until the next signal.
int HoldTables(vel::components_testing::Peer& peer, const std::string& file,
               const std::vector<const char*>& tables) {
  if (peer.Wait() != 'g') return 1;
  vel::TVelDatabase db;
  db.SetDatabaseName("OTHER_WORKSTATION");
  db.SetDatabaseFileName(file);
  db.MultiUser = true;
  db.Open();
  std::vector<std::unique_ptr<vel::TVelTable>> held;
  for (const char* name : tables) {
    held.push_back(std::make_unique<vel::TVelTable>());
    held.back()->SetDatabaseName("OTHER_WORKSTATION");
    held.back()->SetTableName(name);
    held.back()->Exclusive = true;
    held.back()->Open();
  }
  peer.Signal('l');
  peer.Wait();
  return 0;
}

class WindowLock : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallSqlDataLayer();
    app::program::InstallProductBarcodeServices();
    folder = dir.path().string() + "/";
    file = folder + "data.vel";
    SqlDatabaseBuilder builder;
    CreateDatabaseIfMissing(file, builder);
    std::ofstream(folder + "app_cash.txt") << "2\n";
    Shared().SetDataFolder(folder);
    Shared().gUserLevel = 1;
  }
  void TearDown() override {
    SetShellDataFactory(nullptr);
    SetDatabaseMaintenance(nullptr);
    SetDatabaseBuilder(nullptr);
    Shared().ClearUser();
  }
  // Every row of the tables, to see that a failed handler wrote nothing.
  std::vector<std::vector<Row>> Contents(const std::vector<const char*>& tables) {
    std::vector<std::vector<Row>> contents;
    SqlConnection sql(file);
    for (const char* table : tables)
      contents.push_back(sql.Select(std::string("SELECT * FROM ") + table));
    return contents;
  }

  testing::TempDir dir;
  std::string folder, file;
  platform::forms::ScopedScriptedUi ui;
};

class WindowLockTest : public WindowLock, public ::testing::WithParamInterface<LockCase> {};

TEST_P(WindowLockTest, TheWindowSurvivesSaysWhyAndWritesNothing) {
  const LockCase& c = GetParam();
  const auto before = Contents(c.tables);
  vel::components_testing::Peer peer;
  peer.Start([&] { return HoldTables(peer, file, c.tables); });

  std::unique_ptr<QWidget> window;
  if (!c.open_under_lock) {
    window.reset(c.open());
    window->show();
    if (c.prepare) c.prepare(window.get(), *ui);
  }
  // Lock waits give up after their tries without the real delay between them.
  vel::components_testing::ShortSleeper sleeper;
  platform::ScopedSleeper fast(&sleeper);
  const std::string cash_before = Bytes(folder + "app_cash.txt");
  peer.Signal('g');
  ASSERT_EQ(peer.Wait(), 'l');
  ui->Clear();
  if (c.open_under_lock) {
    window.reset(c.open());
    window->show();
  } else {
    c.handler(window.get());
  }
  QApplication::processEvents();

  const QStringList shown = ui->Messages();
  ASSERT_FALSE(shown.isEmpty()) << "the failure is shown";
  EXPECT_TRUE(shown.back().startsWith(U(c.failure_message))) << shown.back().toStdString();
  EXPECT_TRUE(shown.back().contains("Native error")) << "the engine's own text says what held "
                                                        "it: "
                                                     << shown.back().toStdString();
  EXPECT_TRUE(window->isVisible());
  if (c.check) c.check(window.get());
  EXPECT_EQ(Bytes(folder + "app_cash.txt"), cash_before);

  peer.Signal('r');
  ASSERT_EQ(peer.Join(), 0);
  window.reset();
  EXPECT_EQ(Contents(c.tables), before) << "nothing half-written";
  EXPECT_FALSE(std::filesystem::exists(file + ".bak")) << "the file was never replaced";
  EXPECT_FALSE(std::filesystem::exists(file + ".tmp"));
}

template <typename W>
W* As(QWidget* w) {
  return static_cast<W*>(w);
}

INSTANTIATE_TEST_SUITE_P(
    Windows, WindowLockTest,
    ::testing::Values(
        LockCase{"CustomerRegisterSave",
                 {"customer"},
                 [] { return new TRef_Cust_Sql; },
                 false,
                 [](QWidget* w, platform::forms::ScriptedUiServices&) {
                   As<TRef_Cust_Sql>(w)->AddClick();
                   Type(w, "DBEdit1", "C9");
                   Type(w, "DBEdit2", "ร้านใหม่");
                   w->findChild<QComboBox*>("DBComboBox1")->setCurrentText(U("สด"));
                 },
                 [](QWidget* w) { As<TRef_Cust_Sql>(w)->SaveClick(); },
                 kSaveFailedMessage,
                 [](QWidget* w) {
                   EXPECT_EQ(As<TRef_Cust_Sql>(w)->State(), EditState::Adding)
                       << "the entry stays for another try";
                   EXPECT_EQ(w->findChild<QLineEdit*>("DBEdit2")->text(), U("ร้านใหม่"));
                 }},
        LockCase{"CustomerRegisterRefresh",
                 {"customer"},
                 [] { return new TRef_Cust_Sql; },
                 false,
                 nullptr,
                 [](QWidget* w) { As<TRef_Cust_Sql>(w)->RefreshClick(); },
                 "",
                 nullptr},
        LockCase{"ProductRegisterSave",
                 {"product"},
                 [] { return new TRef_Part_Sql; },
                 false,
                 [](QWidget* w, platform::forms::ScriptedUiServices&) {
                   As<TRef_Part_Sql>(w)->AddClick();
                   Type(w, "DBEdit6", "P9");
                   Type(w, "DBEdit1", "น้ำปลา");
                   Type(w, "Edit1", "1");
                 },
                 [](QWidget* w) { As<TRef_Part_Sql>(w)->SaveClick(); },
                 kSaveFailedMessage,
                 [](QWidget* w) { EXPECT_EQ(As<TRef_Part_Sql>(w)->State(), EditState::Adding); }},
        LockCase{"QuickSaleButtonsSave",
                 {"declare_product"},
                 [] { return new TRef_declare; },
                 false,
                 [](QWidget* w, platform::forms::ScriptedUiServices&) {
                   As<TRef_declare>(w)->Select(0);
                   As<TRef_declare>(w)->MakeEmptyClick();
                 },
                 [](QWidget* w) { As<TRef_declare>(w)->SaveClick(); },
                 "",
                 nullptr},
        LockCase{
            "PriceLevelsSave",
            {"scale"},
            [] { return new Tfscale; },
            false,
            [](QWidget* w, platform::forms::ScriptedUiServices&) { As<Tfscale>(w)->EditClick(); },
            [](QWidget* w) { As<Tfscale>(w)->SaveClick(); },
            "",
            [](QWidget* w) { EXPECT_EQ(As<Tfscale>(w)->State(), EditState::Editing); }},
        LockCase{"SettingsSave",
                 {"prismsys"},
                 [] { return new TRef_Sys_Sql; },
                 false,
                 [](QWidget* w, platform::forms::ScriptedUiServices&) {
                   As<TRef_Sys_Sql>(w)->SpeedButton3Click();
                   Type(w, "DBEdit1", "ZZZZ");
                 },
                 [](QWidget* w) { As<TRef_Sys_Sql>(w)->SpeedButton8Click(); },
                 "",
                 [](QWidget* w) {
                   EXPECT_EQ(As<TRef_Sys_Sql>(w)->State(), EditState::Editing);
                   EXPECT_EQ(w->findChild<QLineEdit*>("DBEdit1")->text(), "ZZZZ");
                 }},
        LockCase{"BusinessRecordSave",
                 {"prismsys"},
                 [] { return new TRef_Office_Sql; },
                 false,
                 [](QWidget* w, platform::forms::ScriptedUiServices&) {
                   As<TRef_Office_Sql>(w)->SpeedButton3Click();
                   Type(w, "DBEdit_Name", "ร้านสมใจ");
                 },
                 [](QWidget* w) { As<TRef_Office_Sql>(w)->SpeedButton8Click(); },
                 "",
                 [](QWidget* w) {
                   EXPECT_EQ(As<TRef_Office_Sql>(w)->State(), EditState::Editing);
                   EXPECT_EQ(w->findChild<QLineEdit*>("DBEdit_Name")->text(), U("ร้านสมใจ"));
                 }},
        LockCase{"Login",
                 {"market"},
                 [] { return new Tpasswd_full(nullptr); },
                 false,
                 [](QWidget* w, platform::forms::ScriptedUiServices&) {
                   Type(w, "Edit1", "admin");
                   Type(w, "Edit2", "1234");
                 },
                 [](QWidget* w) { As<Tpasswd_full>(w)->LoginClick(); },
                 "",
                 [](QWidget*) {
                   EXPECT_EQ(Shared().gUserLevel, 1) << "whoever was logged in stays so";
                 }},
        LockCase{"DatabaseToolsRepair",
                 {},
                 [] { return new Tdata_tools(nullptr); },
                 false,
                 nullptr,
                 [](QWidget* w) { As<Tdata_tools>(w)->RepairClick(); },
                 "",
                 nullptr},
        LockCase{"CashDrawerOpening",
                 {"prismsys"},
                 [] { return new TPoke; },
                 true,
                 nullptr,
                 nullptr,
                 "ค่าพอร์ตลิ้นชักเก็บเงินในการตั้งค่าระบบไม่ถูกต้อง",
                 [](QWidget* w) { EXPECT_EQ(As<TPoke>(w)->Port(), 0); }}),
    [](const auto& info) { return std::string(info.param.name); });

// The data-folder window's connection test says plainly that it could not connect.
TEST_F(WindowLock, DataFolderTestSaysItCannotConnect) {
  vel::components_testing::Peer peer;
  peer.Start([&] { return HoldTables(peer, file, {"prismsys"}); });
  TRef_Database window;
  vel::components_testing::ShortSleeper sleeper;
  platform::ScopedSleeper fast(&sleeper);
  peer.Signal('g');
  ASSERT_EQ(peer.Wait(), 'l');
  window.TestClick();
  EXPECT_EQ(window.findChild<QLabel*>("Label_Status")->text(), U(kConnectFailedMessage));
  peer.Signal('r');
  ASSERT_EQ(peer.Join(), 0);
  window.TestClick();
  EXPECT_EQ(window.findChild<QLabel*>("Label_Status")->text(), U(kConnectOkMessage));
}

}  // namespace
}  // namespace app::shell
