/*
 * Picks the table class behind each process-wide database: a new table gets a pointer to its
 * database and that class's own growth constants, while the requested name is ignored.
 */
#include "engine/core/storage/memory_database_data.h"

#include "engine/core/storage/memory_table_data.h"
#include "engine/core/storage/temporary_table_data.h"

namespace vel {

std::unique_ptr<TVelTableData> TVelMemoryDatabaseData::NewTableData(const std::string&) {
  return std::make_unique<TVelMemoryTableData>(this, TVelMemoryTableData::kRecordGrowthStep);
}

std::unique_ptr<TVelTableData> TVelTemporaryDatabaseData::NewTableData(const std::string&) {
  // The limit is passed on as it stands, negative values included.
  return std::make_unique<TVelTemporaryTableData>(this, TVelTemporaryTableData::kRecordGrowthStep,
                                                  TVelTemporaryTableData::kWriteBufferRecords,
                                                  memory_limit_);
}

}  // namespace vel
