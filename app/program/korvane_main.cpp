// The program: the main window on the data folder of the command line, the setting or
// the user's XDG data folder.
//
//   korvane [--data FOLDER] [--mysql-report] [--screens OUTDIR | --check-start]
//
// --mysql-report shows the menu item of the bought-and-sold report over a MySQL-compatible
// server ("***สินค้าที่มีการซื้อ / ขาย"), hidden otherwise; its server, user and password
// come from ~/.config/korvane/mysql.conf, which only its owner may read (mode 0600).
// --screens renders the main window and each window of the program to PNG files in OUTDIR
// (run it with QT_QPA_PLATFORM=offscreen) and exits.
// --check-start starts as usual (creating the database on a first start), shows the main
// window, checks that its settings row reads, prints what it found and exits: 0 when the
// start went without a message, 1 otherwise. CI runs it offscreen on a fresh folder.
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/program/program_services.h"
#include "app/shell/main_window.h"
#include "app/shell/screens.h"
#include "app/shell/shared_state.h"
#include "app/shell/shell_data.h"
#include "toolkit/forms/error_boundary.h"
#include "toolkit/forms/font_substitutes.h"
#include "toolkit/forms/scripted_dialogs.h"

namespace {

int CheckStart(const std::string& data_folder) {
  using namespace app::shell;
  toolkit::forms::ScopedScriptedUi ui;
  TMAIN main_window;
  app::program::RegisterWindows(main_window);
  main_window.FormCreate(data_folder, FolderEnvironment::FromProcess());
  main_window.show();
  QApplication::processEvents();
  bool ok = main_window.isVisible() && ui->Messages().isEmpty();
  for (const QString& message : ui->Messages())
    std::fprintf(stderr, "message: %s\n", message.toUtf8().constData());
  try {
    std::unique_ptr<ShellData> data = OpenShellData(Shared().gDatabaseFile);
    Row settings = data->SettingsRow();
    std::printf("database %s: settings row %s, %zu user(s)\n", Shared().gDatabaseFile.c_str(),
                settings["OF_NO"].c_str(), data->Users().size());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "database %s: %s\n", Shared().gDatabaseFile.c_str(), e.what());
    ok = false;
  }
  std::printf("main window %s: %s\n", main_window.objectName().toUtf8().constData(),
              ok ? "started" : "FAILED");
  main_window.CloseAllChildren();
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  toolkit::forms::Application app(argc, argv);
  QApplication::setApplicationName("Korvane Quendara 2.0");
  QApplication::setWindowIcon(QIcon(":/korvane/korvane.svg"));
  // Qt's own texts in Thai where the machine has Qt's Thai translation.
  QTranslator qt_thai;
  if (qt_thai.load(QLocale(QLocale::Thai), "qtbase", "_",
                   QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QApplication::installTranslator(&qt_thai);
  std::string data_folder, screens;
  bool check_start = false, mysql_report = false;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--data") && i + 1 < argc) {
      data_folder = argv[++i];
    } else if (!std::strcmp(argv[i], "--screens") && i + 1 < argc) {
      screens = argv[++i];
    } else if (!std::strcmp(argv[i], "--check-start")) {
      check_start = true;
    } else if (!std::strcmp(argv[i], "--mysql-report")) {
      mysql_report = true;
    } else {
      std::fprintf(
          stderr, "usage: %s [--data FOLDER] [--mysql-report] [--screens OUTDIR | --check-start]\n",
          argv[0]);
      return 2;
    }
  }
  // Thai text needs a Thai face; fonts-thai-tlwg ships it.
  toolkit::forms::UseProgramFont();
  app::program::InstallProgramServices();
  if (!screens.empty())
    return app::shell::RenderScreens(screens, app::program::RegisterWindows) ? 0 : 1;
  if (check_start) return CheckStart(data_folder);

  app::shell::TMAIN main_window;
  app::program::RegisterWindows(main_window);
  if (mysql_report) app::program::RegisterMySqlReport(main_window);
  main_window.FormCreate(data_folder, app::shell::FolderEnvironment::FromProcess());
  main_window.showMaximized();
  return app.exec();
}
