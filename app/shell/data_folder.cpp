/*
 * Settles which folder holds the program's data, and reads and writes two one-line settings files.
 * Folder candidates, whatever their source, pass through NormaliseFolder, so its rule of an
 * absolute path decides which are accepted. ChooseDataFolder tries them in turn and stops at the
 * first accepted one. Both files are written through WriteLine, which renames a finished file over
 * the old one.
 */
#include "app/shell/data_folder.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "app/shell/thai_text.h"

namespace app::shell {
namespace {

namespace fs = std::filesystem;

// An unset variable and an empty one both come back as "", which the folder functions treat alike.
std::string EnvOr(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

std::string WithSlash(std::string s) {
  if (s.empty() || s.back() != '/') s += '/';
  return s;
}

std::optional<std::string> ReadWholeFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  // An empty file is no failure: it gives an empty text, as only a read error on the file's own
  // stream counts.
  if (in.bad()) return std::nullopt;
  return text.str();
}

void WriteLine(const fs::path& path, const std::string& line) {
  // The line goes to a neighbouring file first, so the old content stays until the rename replaces
  // it.
  fs::path tmp = path;
  tmp += ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << line << '\n';
    // Buffered output can fail as late as the flush, so the check comes after it.
    out.flush();
    if (!out) throw std::runtime_error("cannot write " + tmp.string());
  }
  std::error_code ec;
  fs::rename(tmp, path, ec);
  if (ec) throw std::runtime_error("cannot write " + path.string() + ": " + ec.message());
}

}  // namespace

FolderEnvironment FolderEnvironment::FromProcess() {
  FolderEnvironment env;
  env.home = EnvOr("HOME");
  env.xdg_data_home = EnvOr("XDG_DATA_HOME");
  env.xdg_config_home = EnvOr("XDG_CONFIG_HOME");
  std::error_code ec;
  env.working_directory = fs::current_path(ec);
  return env;
}

std::string DefaultDataFolder(const FolderEnvironment& env) {
  // XDG: a relative XDG_DATA_HOME is invalid and must be ignored.
  fs::path base = !env.xdg_data_home.empty() && env.xdg_data_home[0] == '/'
                      ? fs::path(env.xdg_data_home)
                      : fs::path(env.home) / ".local/share";
  return *NormaliseFolder((base / "korvane").string());
}

fs::path DataFolderSettingFile(const FolderEnvironment& env) {
  fs::path base = !env.xdg_config_home.empty() && env.xdg_config_home[0] == '/'
                      ? fs::path(env.xdg_config_home)
                      : fs::path(env.home) / ".config";
  return base / "korvane" / "app_path.txt";
}

std::optional<std::string> NormaliseFolder(std::string_view text) {
  std::string_view t = TrimBlanks(text);
  if (t.empty() || t[0] != '/') return std::nullopt;
  // "/a//b/./c/" becomes "/a/b/c/": trailing slashes are stripped and one is put back, while the
  // root "/" stays as it is.
  std::string normal = fs::path(std::string(t)).lexically_normal().string();
  while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
  return WithSlash(normal);
}

DataFolderChoice ChooseDataFolder(std::string_view command_line, const FolderEnvironment& env) {
  DataFolderChoice choice;
  std::string_view given = TrimBlanks(command_line);
  if (!given.empty()) {
    fs::path p(std::string{given});
    // If the working directory could not be read it is empty, so p stays relative, NormaliseFolder
    // refuses it and the setting file is tried next.
    if (p.is_relative()) p = env.working_directory / p;
    if (auto folder = NormaliseFolder(p.string())) {
      choice.folder = *folder;
      return choice;
    }
  }
  fs::path setting = DataFolderSettingFile(env);
  if (auto text = ReadWholeFile(setting)) {
    if (auto folder = NormaliseFolder(*text)) {
      choice.folder = *folder;
      return choice;
    }
    // A blank setting counts as none and takes the default without a warning.
    if (!TrimBlanks(*text).empty())
      choice.warning = "The data folder in " + setting.string() +
                       " is not an absolute path; using the default folder.";
  }
  choice.folder = DefaultDataFolder(env);
  return choice;
}

void SaveDataFolderSetting(std::string_view folder, const FolderEnvironment& env) {
  std::optional<std::string> normal = NormaliseFolder(folder);
  if (!normal) throw std::runtime_error("the data folder must be an absolute path");
  fs::path setting = DataFolderSettingFile(env);
  std::error_code ec;
  // An error here is not looked at, since the write that follows throws when the folder is
  // missing.
  fs::create_directories(setting.parent_path(), ec);
  WriteLine(setting, *normal);
}

std::optional<int> ReadCashDrawerPortFile(const std::string& data_folder) {
  fs::path file = fs::path(data_folder) / "app_cash.txt";
  std::error_code ec;
  if (!fs::exists(file, ec)) return 0;
  std::optional<std::string> text = ReadWholeFile(file);
  if (!text) return std::nullopt;
  std::string_view t = TrimBlanks(*text);
  // Exactly one digit: "3" gives 3, but "03" and "9" give nullopt.
  if (t.size() != 1 || t[0] < '0' || t[0] > '8') return std::nullopt;
  return t[0] - '0';
}

void WriteCashDrawerPortFile(const std::string& data_folder, int port) {
  if (port < 0 || port > 8) throw std::runtime_error("cash-drawer port out of range");
  WriteLine(fs::path(data_folder) / "app_cash.txt", std::to_string(port));
}

}  // namespace app::shell
