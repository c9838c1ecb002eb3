#include "app/shell/screens.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPixmap>
#include <cstdio>
#include <filesystem>

#include "app/shell/main_window.h"
#include "app/shell/memory_shell_data.h"
#include "app/shell/passwd_full.h"
#include "app/shell/ref_database.h"
#include "app/shell/schema_loader.h"
#include "app/shell/shared_state.h"
#include "app/shell/shell_windows.h"
#include "platform/forms/scripted_dialogs.h"

namespace app::shell {
namespace {

bool Save(QWidget& window, const QString& file) {
  QApplication::processEvents();
  bool ok = window.grab().save(file);
  std::printf("%s %s\n", ok ? "wrote" : "FAILED", file.toUtf8().constData());
  return ok;
}

}  // namespace

bool RenderScreens(const std::string& folder) {
  QDir().mkpath(QString::fromStdString(folder));
  std::filesystem::path scratch = std::filesystem::temp_directory_path() / "korvane-screens";
  std::error_code ignored;
  std::filesystem::remove_all(scratch, ignored);  // a fresh starter database each time
  std::filesystem::create_directories(scratch);
  // With the database layer installed the main window makes a real starter data.vel in
  // the scratch folder; without it the starter rows are kept in memory.
  const bool in_memory = InstalledDatabaseBuilder() == nullptr;
  if (in_memory) {
    auto tables = MemoryTables::FromStarterScript();
    SetShellDataFactory(
        [tables](const std::string&) { return std::make_unique<MemoryShellData>(tables); });
  }
  // Messages go nowhere: there is nobody to press OK.
  platform::forms::ScopedScriptedUi ui;

  TMAIN main;
  RegisterShellWindows(main);
  FolderEnvironment env = FolderEnvironment::FromProcess();
  main.FormCreate(scratch.string(), env);
  main.resize(1280, 800);
  main.show();
  QString out = QString::fromStdString(folder) + "/";
  bool ok = Save(main, out + "main_before_login.png");

  Shared().gUserName = "admin";
  Shared().gUserLevel = 1;
  main.ApplyLevel(1);
  ok &= Save(main, out + "main_level1.png");

  for (const QString& item : main.ItemNames()) {
    if (item == "EXIT1" || !main.Item(item)->isEnabled()) continue;
    if (item != "KORVANE1" && !main.HasWindow(item)) continue;
    main.OpenItem(item);
    QWidget* child = main.Children().isEmpty() ? nullptr : main.Children().back();
    if (!child) continue;
    QString name = child->objectName().isEmpty() ? item : child->objectName();
    ok &= Save(main, out + name + ".png");
    main.CloseAllChildren();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // The window no menu entry shows.
  main.OpenChild(new TRef_Database(env));
  ok &= Save(main, out + "Ref_Database.png");
  main.CloseAllChildren();

  // The login window of an administrator, with the user accounts (the preset password is
  // changed on the way, as at a real first login).
  auto* login = new Tpasswd_full(&main);
  main.OpenChild(login);
  login->findChild<QLineEdit*>("Edit1")->setText("admin");
  login->findChild<QLineEdit*>("Edit2")->setText("1234");
  ui->AnswerPassword(QString("screens"));
  ui->AnswerPassword(QString("screens"));
  login->LoginClick();
  ok &= Save(main, out + "passwd_full_admin.png");
  main.CloseAllChildren();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

  if (in_memory) SetShellDataFactory(nullptr);
  std::filesystem::remove_all(scratch, ignored);
  return ok;
}

}  // namespace app::shell
