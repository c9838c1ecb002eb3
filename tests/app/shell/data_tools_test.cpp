#include "app/shell/data_tools.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/shell/main_window.h"
#include "app/shell/memory_shell_data.h"
#include "app/shell/shared_state.h"
#include "platform/forms/scripted_dialogs.h"

namespace app::shell {
namespace {

class FakeMaintenance : public DatabaseMaintenance {
 public:
  RepairResult Repair(const std::string& file, bool keep_partial) override {
    calls.push_back((keep_partial ? "repair keeping what reads " : "repair ") + file);
    RepairResult result;
    result.log = repair_error;
    result.lost_rows = lost_rows && !keep_partial;
    if (keep_partial) result.log = "kept what reads";
    return result;
  }
  void Compact(const std::string& file) override {
    calls.push_back("compact " + file);
    if (!compact_error.empty()) throw std::runtime_error(compact_error);
  }
  std::vector<std::string> calls;
  std::string repair_error, compact_error;
  bool lost_rows = false;
};

class DataToolsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tables->prismsys[0]["OF_NAME"] = "ร้านทดสอบ";
    SetShellDataFactory(
        [this](const std::string&) { return std::make_unique<MemoryShellData>(tables); });
    SetDatabaseMaintenance(&maintenance);
    Shared().SetDataFolder("/srv/shop");
    Shared().gUserLevel = 3;
    tools = new Tdata_tools(&main);
    main.OpenChild(tools);
  }
  void TearDown() override {
    SetShellDataFactory(nullptr);
    SetDatabaseMaintenance(nullptr);
    Shared().ClearUser();
  }
  QPushButton* Button(const char* name) { return tools->findChild<QPushButton*>(name); }

  std::shared_ptr<MemoryTables> tables = MemoryTables::FromStarterScript();
  FakeMaintenance maintenance;
  platform::forms::ScopedScriptedUi ui;
  TMAIN main;
  Tdata_tools* tools = nullptr;
};

TEST_F(DataToolsTest, RepairOfAHealthyFileSaysOnlyDone) {
  EXPECT_EQ(tools->findChild<QLineEdit*>("DBEdit1")->text(), QString::fromUtf8("ร้านทดสอบ"));
  tools->RepairClick();
  EXPECT_EQ(maintenance.calls, std::vector<std::string>{"repair /srv/shop/data.vel"});
  EXPECT_EQ(ui->Messages(), QStringList{QString::fromUtf8(kToolsDoneMessage)});
  EXPECT_TRUE(Button("Button_Repair")->isEnabled());
  EXPECT_TRUE(Button("Button_Compact")->isEnabled());
}

// Not every record could be read: the records that could take the file's place only
// when the second question is answered yes.
TEST_F(DataToolsTest, ARepairThatLosesRecordsAsksBeforeKeepingWhatReads) {
  struct Case {
    const char* name;
    bool keep;
    std::vector<std::string> calls;
    const char* shown;
  };
  const Case cases[] = {
      {"declined", false, {"repair /srv/shop/data.vel"}, "table customer: 3 rows lost"},
      {"accepted",
       true,
       {"repair /srv/shop/data.vel", "repair keeping what reads /srv/shop/data.vel"},
       "kept what reads"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui->Clear();
    maintenance.calls.clear();
    maintenance.repair_error = "table customer: 3 rows lost";
    maintenance.lost_rows = true;
    ui->AnswerConfirm(c.keep);
    tools->RepairClick();
    EXPECT_EQ(maintenance.calls, c.calls);
    ASSERT_EQ(ui->shown().size(), 3u);
    EXPECT_EQ(ui->shown()[0].kind, "confirm");
    EXPECT_TRUE(ui->shown()[0].text.startsWith("table customer: 3 rows lost"));
    EXPECT_TRUE(ui->shown()[0].text.contains("/srv/shop/data.vel.bak"));
    EXPECT_EQ(ui->Messages(), QStringList({c.shown, c.shown}));
    EXPECT_TRUE(Button("Button_Repair")->isEnabled());
  }
}

TEST_F(DataToolsTest, AFailedCompactLeavesBothButtonsDisabled) {
  maintenance.compact_error = "file in use";
  tools->CompactClick();
  EXPECT_EQ(ui->Messages(), QStringList{"file in use"});
  EXPECT_FALSE(Button("Button_Repair")->isEnabled());
  EXPECT_FALSE(Button("Button_Compact")->isEnabled());
}

TEST_F(DataToolsTest, NeedsALevelThatMayAndNoOtherWindowOpen) {
  struct Case {
    int level;
    bool other_window;
    const char* message;
  };
  const Case cases[] = {{0, false, kToolsLevelMessage},
                        {4, false, kToolsLevelMessage},
                        {1, true, kToolsOtherWindowsMessage}};
  for (const Case& c : cases) {
    ui->Clear();
    Shared().gUserLevel = c.level;
    QLabel* other = nullptr;
    if (c.other_window) main.OpenChild(other = new QLabel);
    tools->RepairClick();
    tools->CompactClick();
    EXPECT_TRUE(maintenance.calls.empty()) << c.level;
    EXPECT_EQ(ui->Messages(),
              QStringList({QString::fromUtf8(c.message), QString::fromUtf8(c.message)}));
    if (other) main.CloseChild(other);
  }
}

TEST_F(DataToolsTest, OptimizeChangesNothing) {
  tools->OptimizeClick();
  EXPECT_TRUE(maintenance.calls.empty());
  EXPECT_EQ(ui->Messages().size(), 1);
}

}  // namespace
}  // namespace app::shell
