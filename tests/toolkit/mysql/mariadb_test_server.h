// The settings of the throwaway test server that ctest starts (scripts/mariadb-test-server.sh
// writes them, mode 0600, in the settings file's own format).
#pragma once

#include <filesystem>

#include "toolkit/mysql/mysql_settings.h"

namespace vel_test {

inline std::filesystem::path MariaDbServerEnv() {
  return std::filesystem::path(VEL_MARIADB_DIR) / "server.env";
}

inline toolkit::mysql::ConnectionSettings MariaDbSettings() {
  return toolkit::mysql::LoadSettingsFile(MariaDbServerEnv());
}

}  // namespace vel_test
