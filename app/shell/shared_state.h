#pragma once
// The values every window of the program shares: where the database is and how to
// connect, the printing and cash-drawer defaults, and who is logged in. Nothing else lives
// here: what one window hands to the next (document mode, register mode, the document
// being printed, report and label choices) is passed to that window when it is created.
//
// One object per process, read and written on the GUI thread only. At start every text is
// empty, every number 0 and every flag false; start-up fills the connection group and the
// printing defaults before any other window exists. A change of the data folder applies to
// windows created afterwards; open windows keep their connection.
#include <string>

namespace app::shell {

struct SharedState {
  // Connection.
  std::string gDataFolder;    // absolute, normalised, ending with "/"
  std::string gDatabaseFile;  // gDataFolder + "data.vel"
  int gMaxConnections = 0;
  bool gMultiUser = false;

  // Devices and printing defaults.
  int gCashDrawerPort = 0;  // 0 none, 1..8 the first to eighth serial port
  int gPrintCopies = 0;     // 1..5

  // The logged-in user.
  std::string gUserName;
  int gUserLevel = 0;  // 1..5; 0 when nobody is logged in or the last login failed
  std::string gSalespersonNo;
  std::string gSalespersonName;
  std::string gLoginEmployeeNo;

  // Sets the data folder and the database file beside it.
  void SetDataFolder(const std::string& folder);
  // Clears the user group, as after logging out.
  void ClearUser();
};

// The process's shared state.
SharedState& Shared();

}  // namespace app::shell
