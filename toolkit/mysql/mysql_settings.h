// Where the MySQL-compatible server is and how to log in, read from a small settings
// file of "key = value" lines (host, port, socket, database, user, password). The file
// holds a password, so it must belong to the user running the program and be readable by
// nobody else (mode 0600); any other file is refused before a byte of it is read.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

#include "toolkit/mysql/mysql_client.h"

namespace toolkit::mysql {

class SettingsFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The file's usual place: $XDG_CONFIG_HOME/korvane/mysql.conf, else
// ~/.config/korvane/mysql.conf.
std::filesystem::path DefaultSettingsPath();

// Reads the settings; throws SettingsFileError (a Thai message naming the file, never
// its contents) when the file is missing, readable by others, not the user's own, or
// malformed.
ConnectionSettings LoadSettingsFile(const std::filesystem::path& path);

}  // namespace toolkit::mysql
