/*
 * Drives the TPoke window against in-memory tables and a pseudo terminal that stands in for the
 * drawer's serial port. A test writes COM_PORT into the shared settings row, then builds the
 * window, which reads it on opening; a click then ends in a byte on the terminal, a message, or
 * both absent. The order matters, since a setting changed after construction is not picked up.
 */
#include "app/shell/poke.h"

#include <gtest/gtest.h>

#include <QPushButton>

#include "app/shell/memory_shell_data.h"
#include "app/shell/shared_state.h"
#include "toolkit/forms/scripted_dialogs.h"
#include "tests/toolkit/serial/pseudo_terminal.h"

namespace app::shell {
namespace {

class PokeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The factory hands each window data over this same tables object, so a row edited in a test
    // is what the next window reads.
    tables = MemoryTables::FromStarterScript();
    SetShellDataFactory(
        [this](const std::string&) { return std::make_unique<MemoryShellData>(tables); });
  }
  // The factory's lambda holds this fixture's pointer, so it must be gone before the fixture is
  // destroyed.
  void TearDown() override { SetShellDataFactory(nullptr); }

  // Port numbers count from 1 in this list: port 3 is the pseudo terminal, and port 5 lies past
  // the end.
  toolkit::serial::CashDrawer DrawerOnPty() {
    return toolkit::serial::CashDrawer([this] {
      return QStringList{"/dev/ttyS0", "/dev/ttyS1", pty.SlavePath()};
    });
  }

  std::shared_ptr<MemoryTables> tables;
  toolkit::serial::testing::PseudoTerminal pty;
  toolkit::forms::ScopedScriptedUi ui;
};

TEST_F(PokeTest, PortZeroOnlySaysTheDrawerIsNotUsed) {
  tables->prismsys[0]["COM_PORT"] = "0";
  TPoke poke(DrawerOnPty());
  poke.findChild<QPushButton*>("Button1")->click();
  EXPECT_EQ(ui->Messages(), QStringList{QString::fromUtf8("ไม่ใช้ CashDrawer")});
  EXPECT_EQ(pty.ReadAvailable(), "");
}

TEST_F(PokeTest, ThirdPortGetsOneOpeningByteAndTheSettingIsReadOnce) {
  tables->prismsys[0]["COM_PORT"] = "3";
  TPoke poke(DrawerOnPty());
  tables->prismsys[0]["COM_PORT"] = "0";  // changed while the window is open: no effect
  poke.Button1Click();
  EXPECT_TRUE(ui->Messages().isEmpty()) << ui->Messages().join("|").toStdString();
  EXPECT_EQ(pty.ReadAvailable(), "0");
  EXPECT_EQ(poke.Port(), 3);
}

TEST_F(PokeTest, AMissingPortIsShownAndAnUnknownNumberDoesNothing) {
  tables->prismsys[0]["COM_PORT"] = "5";
  TPoke missing(DrawerOnPty());
  missing.Button1Click();
  ASSERT_EQ(ui->Messages().size(), 1);
  EXPECT_TRUE(ui->Messages()[0].contains("COM5"));

  // Without this, the message about COM5 would be counted with the one expected from the second
  // window.
  ui->Clear();
  tables->prismsys[0]["COM_PORT"] = "x";
  TPoke bad(DrawerOnPty());
  EXPECT_EQ(ui->Messages().size(), 1) << "the bad setting is reported when the window opens";
  EXPECT_EQ(bad.Port(), 0);
}

}  // namespace
}  // namespace app::shell
