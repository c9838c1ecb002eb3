#pragma once
// The backups a repair or compaction keeps beside a file, one per run, named by the run's
// time (vel::BackupFilesOf).
#include <cstdio>
#include <string>
#include <vector>

#include "engine/components/database.h"

namespace vel::testing {

// The backup the latest run kept; empty when none is there.
inline std::string NewestBackup(const std::string& file) {
  const std::vector<std::string> all = BackupFilesOf(file);
  return all.empty() ? std::string() : all.back();
}
inline bool HasBackup(const std::string& file) { return !BackupFilesOf(file).empty(); }
inline void RemoveBackups(const std::string& file) {
  for (const std::string& backup : BackupFilesOf(file)) std::remove(backup.c_str());
  for (const std::string& staged : StagingFilesOf(file)) std::remove(staged.c_str());
}

}  // namespace vel::testing
