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
#include <functional>
#include <stdexcept>
#include <string>

namespace app::shell {

// The session slots of a file the program makes (and of one Compact or Repair rebuilds):
// every window and every printout holds its own engine session, and sessions count per
// file across all tills, so a shop of 8 tills, each with 10 windows and a printout open,
// needs 88; the rest is room for the start's and the tools' own short connections. Each
// table's lock bytes (12 per slot) still fit its one lock page (up to 337 slots).
inline constexpr int kShopSessionSlots = 96;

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
  // The account the session logged in with, as stored then: its name and its password's
  // hash. Every save that needs a right compares the stored account with these inside its
  // transaction; the go-to-work button clears gUserName but never these.
  std::string gAccountName;
  std::string gAccountPasswd;

  // Sets the data folder and the database file beside it.
  void SetDataFolder(const std::string& folder);
  // Clears the user group, as after logging out.
  void ClearUser();
};

// What a save says when the account behind the session no longer grants its right: demoted,
// deleted or given another password at another workstation.
inline constexpr const char* kRightsWithdrawnMessage =
    "สิทธิ์ของผู้ใช้นี้ถูกเปลี่ยนจากเครื่องอื่นแล้ว ไม่สามารถบันทึกได้\nกรุณาเข้าระบบ (Login) ใหม่อีกครั้ง";

// Thrown inside a save's transaction when the stored account no longer grants the right:
// the transaction rolls back and the window's error boundary shows kRightsWithdrawnMessage.
class RightsWithdrawn : public std::runtime_error {
 public:
  RightsWithdrawn() : std::runtime_error(kRightsWithdrawnMessage) {}
};

// The session loses its rights: the level drops to 0 and the handler the main window
// installed applies the menu of level 0. Called where a save was refused as above.
void WithdrawRights();
void SetRightsWithdrawnHandler(std::function<void()> handler);

// The process's shared state.
SharedState& Shared();

}  // namespace app::shell
