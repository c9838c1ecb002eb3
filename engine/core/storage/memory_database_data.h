#pragma once
// The two process-wide databases. The engine makes one of each at start, "MEMORY" first,
// then "TEMP", and frees them at shutdown; freeing one drops every table it still has.
//
// TVelMemoryDatabaseData ("MEMORY"): tables that live only in the process's memory
// (TVelMemoryTableData), made with a record growth step of 1000. No database-level page
// store: each table has its own. Every session of it has session ID 0 (the base connect),
// so its page stores keep a single list of session pages.
//
// TVelTemporaryDatabaseData ("TEMP"): the intermediate tables of query processing
// (TVelTemporaryTableData), made with a record growth step of 1000 and a write buffer of
// 10 records.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/storage/process_database.h"

namespace vel {

class TVelMemoryDatabaseData : public TVelProcessDatabaseData {
 public:
  static constexpr const char* kName = "MEMORY";

  TVelMemoryDatabaseData() : TVelProcessDatabaseData(kName, kErrMemoryDatabaseNilEntry) {}
  ~TVelMemoryDatabaseData() override { DropAllTables(); }

 protected:
  std::unique_ptr<TVelTableData> NewTableData(const std::string& table_name) override;
};

class TVelTemporaryDatabaseData : public TVelProcessDatabaseData {
 public:
  static constexpr const char* kName = "TEMP";

  // memory_limit < 0: each table keeps a tenth of the free memory in memory.
  explicit TVelTemporaryDatabaseData(int64_t memory_limit = -1)
      : TVelProcessDatabaseData(kName, kErrTemporaryDatabaseNilEntry), memory_limit_(memory_limit) {}
  ~TVelTemporaryDatabaseData() override { DropAllTables(); }

 protected:
  std::unique_ptr<TVelTableData> NewTableData(const std::string& table_name) override;

 private:
  int64_t memory_limit_;
};

}  // namespace vel
