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
  std::string Repair(const std::string& file) override {
    calls.push_back("repair " + file);
    return repair_error;
  }
  void Compact(const std::string& file) override {
    calls.push_back("compact " + file);
    if (!compact_error.empty()) throw std::runtime_error(compact_error);
  }
  std::vector<std::string> calls;
  std::string repair_error, compact_error;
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
