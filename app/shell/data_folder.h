#pragma once
// Where the program keeps its data. The folder comes from the command line, else from
// the setting "app_path.txt" in the program's configuration folder, else it is the XDG
// data folder of the user ("$XDG_DATA_HOME/korvane", by default
// "~/.local/share/korvane"). It is never taken relative to the working directory: the
// setting must name an absolute folder, and a folder given on the command line is made
// absolute once, at start.
//
// The text of the setting is trimmed (a line break or blanks around it are no part of
// the folder) and normalised ("a//b/./c/" is "a/b/c/"); the folder always ends with "/".
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace app::shell {

// The environment the default folders come from (injected so tests need no real home).
struct FolderEnvironment {
  std::string home;             // $HOME
  std::string xdg_data_home;    // $XDG_DATA_HOME, may be empty
  std::string xdg_config_home;  // $XDG_CONFIG_HOME, may be empty
  std::filesystem::path working_directory;

  static FolderEnvironment FromProcess();
};

// "$XDG_DATA_HOME/korvane/" (or "~/.local/share/korvane/").
std::string DefaultDataFolder(const FolderEnvironment& env);
// The setting file: "$XDG_CONFIG_HOME/korvane/app_path.txt" (or "~/.config/...").
std::filesystem::path DataFolderSettingFile(const FolderEnvironment& env);

// The folder of a text: trimmed, normalised, ending with "/"; nullopt when blank or not
// absolute.
std::optional<std::string> NormaliseFolder(std::string_view text);

struct DataFolderChoice {
  std::string folder;   // absolute, normalised, ending with "/"
  std::string warning;  // set when the setting was unusable and the default was taken
};

// The data folder: command_line (may be empty) first, then the setting file, then the
// default.
DataFolderChoice ChooseDataFolder(std::string_view command_line, const FolderEnvironment& env);

// Writes the folder as the setting (one line). Throws std::runtime_error on failure or for
// a folder that is not absolute.
void SaveDataFolderSetting(std::string_view folder, const FolderEnvironment& env);

// The cash-drawer port kept in "app_cash.txt" of the data folder: the trimmed text as an
// integer 0 to 8. A missing file means no drawer (0); unreadable or other text gives
// nullopt.
std::optional<int> ReadCashDrawerPortFile(const std::string& data_folder);
// Replaces "app_cash.txt" with the port as one line. Throws std::runtime_error.
void WriteCashDrawerPortFile(const std::string& data_folder, int port);

}  // namespace app::shell
