#include "app/shell/shared_state.h"

namespace app::shell {

void SharedState::SetDataFolder(const std::string& folder) {
  gDataFolder = folder;
  if (!gDataFolder.empty() && gDataFolder.back() != '/') gDataFolder += '/';
  gDatabaseFile = gDataFolder + "data.vel";
}

void SharedState::ClearUser() {
  gUserName.clear();
  gUserLevel = 0;
  gSalespersonNo.clear();
  gSalespersonName.clear();
  gLoginEmployeeNo.clear();
}

SharedState& Shared() {
  static SharedState state;
  return state;
}

}  // namespace app::shell
