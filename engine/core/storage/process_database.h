#pragma once
// TVelProcessDatabaseData: what the two process-wide databases ("MEMORY" and "TEMP") share:
// table objects found by name (in the database's list of open table objects) and created
// on first use, and an object-ID counter.
//
// A table dropped while cursors still have it open (the force flag) leaves the name list
// at once and is freed as soon as no cursor has it open; the database frees whatever is
// left when it is destroyed. All of it runs under the database's lock.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/base/error_codes.h"
#include "engine/core/pages/database_data.h"
#include "engine/core/table/table_data.h"

namespace vel {

class TVelCursor;

class TVelProcessDatabaseData : public TVelDatabaseData {
 public:
  // nil_entry_code: the code of the error an empty entry of the table list raises when
  // the database is freed.
  TVelProcessDatabaseData(const std::string& name, TVelErrorCode nil_entry_code);
  ~TVelProcessDatabaseData() override;

  // Under the database lock: counter + 1 (the first ID is 1).
  int32_t GetNextObjectID() override;

  // The table object of that name (names compare without ASCII case), made by
  // CreateTableData when there is none.
  TVelTableData* GetTableData(const std::string& table_name) override;
  TVelTableData* FindTableData(const std::string& table_name) override;
  // A new table object of the kind (NewTableData), named and registered.
  TVelTableData* CreateTableData(const std::string& table_name) override;
  // Refused (20017) while cursors have it open unless ignore_open_cursors; otherwise the
  // table's storage is dropped and the object freed (at once, or when its last cursor has
  // gone).
  void DropTable(const std::string& table_name, TVelCursor* cursor, bool ignore_open_cursors);
  int32_t TableCount() const { return TableDataCount(); }

 protected:
  virtual std::unique_ptr<TVelTableData> NewTableData(const std::string& table_name) = 0;
  // Frees every table in turn; the kinds call it first thing in their destructors, while
  // the table objects can still reach them.
  void DropAllTables();

 private:
  void FreeUnusedDroppedTables();

  TVelErrorCode nil_entry_code_;
  int32_t object_id_ = 0;
  // Dropped while cursors still had them open; freed once the cursors have gone.
  std::vector<std::unique_ptr<TVelTableData>> dropped_;
};

}  // namespace vel
