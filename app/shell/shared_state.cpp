/*
 * Keeps the process's one state object and the one handler that runs when a session loses its
 * rights.
 */
#include "app/shell/shared_state.h"

#include <utility>

namespace app::shell {

void SharedState::SetDataFolder(const std::string& folder) {
  gDataFolder = folder;
  // "/shop" gives "/shop/data.vel"; an empty folder stays empty and leaves the bare file name.
  if (!gDataFolder.empty() && gDataFolder.back() != '/') gDataFolder += '/';
  gDatabaseFile = gDataFolder + "data.vel";
}

void SharedState::ClearUser() {
  gUserName.clear();
  gUserLevel = 0;
  gSalespersonNo.clear();
  gSalespersonName.clear();
  gLoginEmployeeNo.clear();
  gAccountName.clear();
  gAccountPasswd.clear();
}

namespace {
std::function<void()>& WithdrawnHandler() {
  static std::function<void()> handler;
  return handler;
}
}  // namespace

void SetRightsWithdrawnHandler(std::function<void()> handler) {
  WithdrawnHandler() = std::move(handler);
}

// The level drops first, so the handler already sees 0.
void WithdrawRights() {
  Shared().gUserLevel = 0;
  if (WithdrawnHandler()) WithdrawnHandler()();
}

SharedState& Shared() {
  static SharedState state;
  return state;
}

}  // namespace app::shell
