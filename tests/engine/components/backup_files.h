#pragma once
// The backups a repair or compaction keeps beside a file, one per run, named by the run's
// time (vel::BackupFilesOf), and what runs leave beside it on their way.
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
// Removes every file the runs left beside file: backups, staging files, working files.
inline void RemoveBackups(const std::string& file) {
  for (auto* files_of : {&BackupFilesOf, &StagingFilesOf, &WorkFilesOf})
    for (const std::string& left : files_of(file)) std::remove(left.c_str());
}

}  // namespace vel::testing
