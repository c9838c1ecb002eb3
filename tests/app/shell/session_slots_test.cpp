// Windows and printouts of every till on one file: each holds an engine session, and the
// file's slots count them across all tills. A file the program makes has room for eight
// tills with ten windows and a printout each; the one too many is told why in Thai; a file
// of an earlier build with five slots gets the new number from Compact, every row kept, and
// whoever may run Compact is told once.
#include <gtest/gtest.h>

#include <QStringList>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/data_tools.h"
#include "app/shell/main_window.h"
#include "app/shell/shared_state.h"
#include "app/shell/sql_connection.h"
#include "app/shell/sql_shell_data.h"
#include "engine/components/engine_error.h"
#include "toolkit/forms/error_boundary.h"
#include "toolkit/forms/scripted_dialogs.h"
#include "tests/app/shell/temp_dir.h"
#include "tests/engine/components/peer_process.h"

namespace app::shell {
namespace {

constexpr int kTills = 8;
constexpr int kWindowsPerTill = 11;  // ten windows and a printout

class SessionSlotsTest : public ::testing::Test {
 protected:
  void SetUp() override { InstallSqlDataLayer(); }
  void TearDown() override {
    SetShellDataFactory(nullptr);
    SetDatabaseBuilder(nullptr);
    SetDatabaseMaintenance(nullptr);
    Shared().ClearUser();
    Shared().gMaxConnections = 0;
  }
  // data.vel as the program's start makes it.
  std::string StartedFile() {
    toolkit::forms::ScopedScriptedUi ui;
    TMAIN main;
    main.FormCreate((dir.path() / "data").string(),
                    FolderEnvironment{dir.path().string(), "", "", "/"});
    EXPECT_EQ(ui->Messages(), QStringList());
    return (dir.path() / "data" / "data.vel").string();
  }
  // A window's own connection, reading as a window does.
  static std::unique_ptr<SqlConnection> WindowConnection(const std::string& file) {
    auto connection = std::make_unique<SqlConnection>(file);
    connection->Select("SELECT of_name FROM prismsys");
    return connection;
  }
  testing::TempDir dir;
};

TEST_F(SessionSlotsTest, EightTillsWithElevenWindowsEachConnectAtOnce) {
  const std::string file = StartedFile();
  SqlDatabaseMaintenance maintenance;
  EXPECT_EQ(maintenance.SessionSlots(file), kShopSessionSlots);
  ASSERT_GE(kShopSessionSlots, kTills * kWindowsPerTill);

  std::vector<std::unique_ptr<vel::components_testing::Peer>> tills;
  for (int t = 0; t < kTills; ++t) {
    tills.push_back(std::make_unique<vel::components_testing::Peer>());
    vel::components_testing::Peer& till = *tills.back();
    till.Start([&till, &file] {
      std::vector<std::unique_ptr<SqlConnection>> windows;
      for (int w = 0; w < kWindowsPerTill; ++w) windows.push_back(WindowConnection(file));
      till.Signal('r');
      // Every window stays open until every till has connected all of its own.
      return till.Wait() == 'q' ? 0 : 3;
    });
  }
  for (auto& till : tills) ASSERT_EQ(till->Wait(), 'r') << "a till could not open its windows";

  // The rest of the slots at this till, then one too many.
  std::vector<std::unique_ptr<SqlConnection>> here;
  for (int w = kTills * kWindowsPerTill; w < kShopSessionSlots; ++w)
    here.push_back(WindowConnection(file));
  try {
    WindowConnection(file);
    ADD_FAILURE() << "a connection beyond the file's slots";
  } catch (const std::exception& e) {
    EXPECT_TRUE(vel::IsOutOfSessionSlots(e)) << e.what();
    EXPECT_EQ(vel::ErrorMessageOf(e), vel::kNoSessionSlotMessage);
    // What a window's error boundary and a printout's failure show.
    const QString shown = toolkit::forms::MessageTextOf(std::current_exception());
    EXPECT_EQ(shown, QString::fromUtf8(vel::kNoSessionSlotMessage));
    EXPECT_EQ(toolkit::forms::ErrorText(std::current_exception()), shown);
    EXPECT_FALSE(shown.contains("Maximum connections"));
    EXPECT_TRUE(shown.contains(QString::fromUtf8("เครื่องอื่น")));
  }
  // A start meanwhile says why it cannot read the file, and offers no repair of a sound file.
  {
    toolkit::forms::ScopedScriptedUi ui;
    TMAIN main;
    main.FormCreate((dir.path() / "data").string(),
                    FolderEnvironment{dir.path().string(), "", "", "/"});
    EXPECT_EQ(ui->Messages(), QStringList{QString::fromUtf8(vel::kNoSessionSlotMessage)});
  }
  // A window closed anywhere makes room.
  here.pop_back();
  EXPECT_NO_THROW(here.push_back(WindowConnection(file)));
  here.clear();
  for (auto& till : tills) till->Signal('q');
  for (auto& till : tills) EXPECT_EQ(till->Join(), 0);
}

TEST_F(SessionSlotsTest, AFiveSlotFileIsRaisedByCompactWithEveryRowAndToldOnce) {
  const std::string file = (dir.path() / "data.vel").string();
  Shared().SetDataFolder(dir.path().string() + "/");
  // A file of an earlier build: five slots.
  Shared().gMaxConnections = 5;
  {
    SqlDatabaseBuilder builder;
    CreateDatabaseIfMissing(file, builder);
    SqlConnection sql(file);
    for (int i = 0; i < 60; ++i)
      sql.Exec("INSERT INTO customer (CUST_NO, CUST_NAME) VALUES (:n, :m)",
               {{"n", SqlValue::Text("C" + std::to_string(i))},
                {"m", SqlValue::Text("ลูกค้า " + std::to_string(i))}});
  }
  Shared().gMaxConnections = kShopSessionSlots;
  SqlDatabaseMaintenance maintenance;
  SetDatabaseMaintenance(&maintenance);
  ASSERT_EQ(maintenance.SessionSlots(file), 5);

  // Told once, to a user who may run the tools; a cashier is not.
  {
    toolkit::forms::ScopedScriptedUi ui;
    TMAIN main;
    main.UserLoggedIn("cashier", 5, nullptr);
    EXPECT_EQ(ui->Messages(), QStringList());
    main.UserLoggedIn("admin", 1, nullptr);
    EXPECT_EQ(ui->Messages(), QStringList{QString::fromStdString(FewSessionSlotsMessage(5))});
    main.UserLoggedIn("admin", 1, nullptr);
    main.UserLoggedIn("manager", 2, nullptr);
    EXPECT_EQ(ui->Messages().size(), 1);
  }

  maintenance.Compact(file);
  EXPECT_EQ(maintenance.SessionSlots(file), kShopSessionSlots);
  {
    SqlConnection sql(file);
    EXPECT_EQ(sql.Exec("UPDATE customer SET CUST_NAME = CUST_NAME"), 60);
  }
  toolkit::forms::ScopedScriptedUi ui;
  TMAIN main;
  main.UserLoggedIn("admin", 1, nullptr);
  EXPECT_EQ(ui->Messages(), QStringList()) << "a raised file says nothing";
}

}  // namespace
}  // namespace app::shell
