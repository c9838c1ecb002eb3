#pragma once
// The backups a repair or compaction keeps beside a file, one per run, named by the run's
// time (vel::BackupFilesOf).
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "engine/components/database.h"

namespace vel::testing {

// The backup the latest run kept; empty when none is there.
inline std::string NewestBackup(const std::string& file) {
  const std::vector<std::string> all = BackupFilesOf(file);
  return all.empty() ? std::string() : all.back();
}
inline bool HasBackup(const std::string& file) { return !BackupFilesOf(file).empty(); }
// What a run stages its backup under before the backup's name is taken:
// file + ".bak-" + YYYYMMDD-HHMMSS + ".new".
inline std::vector<std::string> StagingFilesOf(const std::string& file) {
  namespace fs = std::filesystem;
  const std::string prefix = fs::path(file).filename().string() + ".bak-";
  fs::path folder = fs::path(file).parent_path();
  if (folder.empty()) folder = ".";
  std::vector<std::string> found;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() > prefix.size() + 4 && name.compare(0, prefix.size(), prefix) == 0 &&
        name.compare(name.size() - 4, 4, ".new") == 0)
      found.push_back(it->path().string());
  }
  return found;
}
inline void RemoveBackups(const std::string& file) {
  for (const std::string& backup : BackupFilesOf(file)) std::remove(backup.c_str());
  for (const std::string& staged : StagingFilesOf(file)) std::remove(staged.c_str());
}

}  // namespace vel::testing
