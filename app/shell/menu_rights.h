#pragma once
// What the main menu allows before login and for each user level (1 Admin .. 5 counter
// staff; 0 after a failed login). Items are named as the main window names its menu
// entries. An item not listed keeps its state; "mmlogin1" and "EXIT1" are never disabled.
//
// The database tools are part of no state before login: repairing or compacting the file
// needs a logged-in user of level 1 to 3.
#include <map>
#include <string>

namespace app::shell {

struct MenuState {
  std::map<std::string, bool> enabled;
  std::map<std::string, bool> visible;  // only the items whose visibility changes
  bool user_panel = false;              // the user accounts part of the login window
};

MenuState MenuBeforeLogin();
// Level 0 to 5; other values count as 0.
MenuState MenuForLevel(int level);
// Levels that may repair and compact the database file.
bool MayUseDatabaseTools(int level);
// Levels that may add, change and delete in the registers and the settings: those whose
// reference-data menu the table enables. Any other level that reaches a register (a
// customer picked at the sales screen) may look and pick, not change.
bool MayChangeRegisters(int level);
// Levels that keep the user accounts.
bool MayManageAccounts(int level);

}  // namespace app::shell
