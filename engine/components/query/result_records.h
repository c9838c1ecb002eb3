#pragma once
// TVelResultRecordManager: the records of a query's result table read in place from the
// rows the statement holds, instead of from a copy of them.
//
// Record i is row i of the result set: a read lays the row's values out in the table's
// record layout (null bitmap, then each field at its MemoryOffset) in the reader's buffer,
// converting each value to its field's storage type as a copy into the table would. The
// record IDs are those of "TEMP" tables (the record number in page and slot), so record
// numbers, bookmarks, filters and Locate work as on a filled result table.
//
// The rows are read-only: inserts, updates and deletes fail (false) and change nothing.
// Emptying the table gives the rows, and the memory charge they carry, back.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/schema/field_defs.h"
#include "engine/core/table/base_record_manager.h"

namespace vel {

class TVelSQLResultSet;

class TVelResultRecordManager : public TVelBaseRecordManager {
 public:
  // fields: the table's field definitions with their offsets (field i shows column i of
  // the rows); record_size: the table's record buffer size.
  TVelResultRecordManager(const TVelFieldDefs& fields, int32_t record_size,
                          std::unique_ptr<TVelSQLResultSet> rows);
  ~TVelResultRecordManager() override;

  void EmptyTable(int32_t session_id) override;
  bool InsertRecord(int32_t, const uint8_t*, TVelRecordID&) override { return false; }
  bool UpdateRecord(int32_t, const uint8_t*, const TVelRecordID&) override { return false; }
  bool DeleteRecord(int32_t, const TVelRecordID&) override { return false; }
  void GetRecord(int32_t session_id, TVelNavigationInfo& info) override;
  int32_t CompareRecordIDs(const TVelRecordID& a, const TVelRecordID& b) override;
  int64_t GetApproxRecordNo(int32_t session_id, const TVelRecordID& record_id) override;

 private:
  struct Column {
    int32_t offset;
    int32_t size;
    TVelStorageType type;
  };
  // Lays out row n in buffer; raises what a copy of the value into the field raises.
  void ReadRow(int64_t n, uint8_t* buffer) const;

  std::vector<Column> columns_;
  std::unique_ptr<TVelSQLResultSet> rows_;
};

}  // namespace vel
