#pragma once
// The program's main window over a new data.vel in a folder of its own, the document
// windows registered and the user at level 1: the ground the document window tests stand
// on. A test adds its rows between MakeShop and ShowMain and opens windows from the menu.
#include <gtest/gtest.h>

#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/documents/document_window.h"
#include "app/program/program_services.h"
#include "app/shell/main_window.h"
#include "app/shell/shared_state.h"
#include "app/shell/sql_connection.h"
#include "app/shell/sql_shell_data.h"
#include "tests/app/shell/temp_dir.h"
#include "toolkit/forms/scripted_dialogs.h"

namespace app::documents::testing {

class MainWindowShop : public ::testing::Test {
 protected:
  // data.vel made from the shipped tables, and the shared state a login would set.
  void MakeShop() {
    file = (dir.path() / "data.vel").string();
    app::shell::SqlDatabaseBuilder builder;
    app::shell::CreateDatabaseIfMissing(file, builder);
    app::shell::Shared().SetDataFolder(dir.path().string());
    app::shell::Shared().gMaxConnections = 5;
    app::shell::Shared().gUserLevel = 1;
  }
  // The main window with the document windows (and what `also` registers) on a 1366×768
  // screen.
  void ShowMain(const std::function<void(app::shell::TMAIN&)>& also = nullptr) {
    app::program::InstallDocumentCalendar();
    main = std::make_unique<app::shell::TMAIN>();
    app::program::RegisterDocumentWindows(*main);
    if (also) also(*main);
    main->ApplyLevel(1);
    main->resize(1366, 768);
    main->show();
  }
  void TearDown() override {
    if (!main) return;
    main->CloseAllChildren();
    main.reset();
  }

  void Exec(const std::string& sql, const app::shell::SqlParams& p = {}) {
    app::shell::SqlConnection(file).Exec(sql, p);
  }
  std::vector<app::shell::Row> Rows(const std::string& sql, const app::shell::SqlParams& p = {}) {
    return app::shell::SqlConnection(file).Select(sql, p);
  }
  // The window the main menu opens for an item (the sales screen for "mmoutstock").
  TDocumentWindow* OpenFromMenu(const char* item) {
    main->OpenItem(item);
    for (QWidget* w : main->Children())
      if (auto* d = qobject_cast<TDocumentWindow*>(w))
        if ((std::string(item) == "mmoutstock") == (qobject_cast<Tsale_button*>(d) != nullptr))
          return d;
    return nullptr;
  }

  app::shell::testing::TempDir dir;
  std::string file;
  toolkit::forms::ScopedScriptedUi ui;
  std::unique_ptr<app::shell::TMAIN> main;
};

}  // namespace app::documents::testing
