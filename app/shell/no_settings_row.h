#pragma once
// What ShellData::SettingsRow throws when the settings table holds no row: the file reads,
// so there is nothing a repair could bring back (unlike a file that cannot be read).
#include <stdexcept>

namespace app::shell {

class NoSettingsRow : public std::runtime_error {
 public:
  NoSettingsRow() : std::runtime_error("the settings table is empty") {}
};

}  // namespace app::shell
