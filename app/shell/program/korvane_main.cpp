// The program: the main window on the data folder of the command line, the setting or
// the user's XDG data folder.
//
//   korvane [--data FOLDER] [--screens OUTDIR]
//
// --screens renders the main window and each window of the shell to PNG files in OUTDIR
// (run it with QT_QPA_PLATFORM=offscreen) and exits.
#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/shell/main_window.h"
#include "app/shell/screens.h"
#include "app/shell/shell_windows.h"
#include "platform/forms/wait_dialog.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("Korvane Quendara 2.0");
  std::string data_folder, screens;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--data") && i + 1 < argc) {
      data_folder = argv[++i];
    } else if (!std::strcmp(argv[i], "--screens") && i + 1 < argc) {
      screens = argv[++i];
    } else {
      std::fprintf(stderr, "usage: %s [--data FOLDER] [--screens OUTDIR]\n", argv[0]);
      return 2;
    }
  }
  // Thai text needs a Thai face; fonts-thai-tlwg ships these.
  for (const char* family : {"Loma", "Garuda", "Norasi"}) {
    if (QFontDatabase::hasFamily(family)) {
      QApplication::setFont(QFont(family, 10));
      break;
    }
  }
  if (!screens.empty()) return app::shell::RenderScreens(screens) ? 0 : 1;
  // The engine asks for passwords and shows its progress through these.
  platform::forms::InstallDatabaseDialogs();

  app::shell::TMAIN main_window;
  app::shell::RegisterShellWindows(main_window);
  main_window.FormCreate(data_folder, app::shell::FolderEnvironment::FromProcess());
  main_window.showMaximized();
  return app.exec();
}
