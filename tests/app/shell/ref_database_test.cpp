/*
 * Walks one TRef_Database window through testing, saving and resetting the data folder typed in
 * its memo. Test opens the database through the shell data factory and reports in the status
 * label, while Save writes the cleaned folder to the shared state and keeps it for later choosing.
 * The steps build on each other, so their order matters.
 */
#include "app/shell/ref_database.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>

#include "app/shell/memory_shell_data.h"
#include "app/shell/shared_state.h"
#include "toolkit/forms/scripted_dialogs.h"
#include "tests/app/shell/temp_dir.h"

namespace app::shell {
namespace {

TEST(RefDatabase, TestsAFolderAndStoresItTrimmedAndNormalised) {
  testing::TempDir dir;
  // A home inside the temporary directory keeps the saved setting and the default folder away from
  // the real user's home.
  FolderEnvironment env;
  env.home = dir.path().string();
  auto tables = MemoryTables::FromStarterScript();
  std::vector<std::string> opened;
  // The lambda refers to locals of this test, so the factory is reset before they go out of scope.
  SetShellDataFactory([&](const std::string& file) {
    opened.push_back(file);
    return std::make_unique<MemoryShellData>(tables);
  });
  toolkit::forms::ScopedScriptedUi ui;
  TRef_Database window(env);
  auto* memo = window.findChild<QPlainTextEdit*>("Memo1");
  auto* status = window.findChild<QLabel*>("Label_Status");

  memo->setPlainText("  /srv//shop/ \n");
  window.TestClick();
  // Outer blanks and the newline are dropped and the double slash collapses, giving "/srv/shop/"
  // plus "data.vel"; a single entry shows one open per test click.
  EXPECT_EQ(opened, std::vector<std::string>{"/srv/shop/data.vel"});
  EXPECT_EQ(status->text(), QString::fromUtf8(kConnectOkMessage));

  tables->prismsys.clear();  // a database without its settings row
  window.TestClick();
  EXPECT_EQ(status->text(), QString::fromUtf8(kConnectFailedMessage));
  memo->setPlainText("shop/");
  window.TestClick();
  EXPECT_EQ(status->text(), QString::fromUtf8(kConnectFailedMessage));
  window.SaveClick();
  EXPECT_EQ(ui->Messages().size(), 1) << "a relative folder is refused";

  memo->setPlainText(" /srv//shop/ \n");
  window.SaveClick();
  EXPECT_EQ(Shared().gDataFolder, "/srv/shop/");
  EXPECT_EQ(Shared().gDatabaseFile, "/srv/shop/data.vel");
  EXPECT_EQ(ChooseDataFolder("", env).folder, "/srv/shop/");

  // Default fills the memo from env.home, even though another folder has just been saved.
  window.DefaultClick();
  EXPECT_EQ(memo->toPlainText().toStdString(), dir.path().string() + "/.local/share/korvane/");
  SetShellDataFactory(nullptr);
}

}  // namespace
}  // namespace app::shell
