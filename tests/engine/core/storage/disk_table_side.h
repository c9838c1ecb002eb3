#pragma once
// A process's view of the disk table tests' table T through one cursor.
#include <memory>
#include <string>

#include "engine/core/storage/disk_table_data.h"
#include "engine/core/table/cursor.h"
#include "tests/engine/core/storage/disk_connection.h"
#include "tests/engine/core/storage/table_fixture.h"

namespace vel::storage_testing {

// One process's connection, table object and cursor on table T (ID INTEGER, NAME CHAR(20),
// DATA BLOB with zlib, indexed on NAME).
class DiskTableSide : public RowAccess {
 public:
  DiskTableSide(const std::string& path, bool multi_user) : connection(path, multi_user) {
    table = std::make_unique<TVelDiskTableData>(connection.Database());
    cursor = std::make_unique<TVelCursor>();
    cursor->TableName = "T";
    cursor->SessionID = connection.SessionID();
    rows_table_ = table.get();
    rows_cursor_ = cursor.get();
  }
  ~DiskTableSide() override {
    cursor.reset();
    table.reset();
  }
  void Create() {
    TVelFieldDefs fields;
    AddFields(fields);
    TVelIndexDefs indexes;
    AddNameIndex(indexes);
    TVelConstraintDefs constraints;
    table->CreateTable(*cursor, fields, indexes, constraints);
  }
  void Open(bool exclusive = false) {
    cursor->ExclusiveRequest = exclusive ? 1 : 0;
    cursor->AttachTableData(table.get());
    cursor->OwnRecordBuffer(TVelRecordSlot::Record);
    cursor->OwnRecordBuffer(TVelRecordSlot::OldRecord);
  }
  void Close() {
    cursor->FreeOwnedRecordBuffers();
    cursor->DetachTableData();
  }
  int32_t IndexId() const { return table->IndexManager->IndexDefs().GetItem(0).ObjectID; }
  bool Update(int32_t id, const Row& row) {
    GoTo(id);
    Fill(row);
    return table->UpdateRecord(*cursor);
  }
  bool Delete(int32_t id) {
    GoTo(id);
    return table->DeleteRecord(*cursor);
  }

 protected:
  // The buffer's cached BLOB values go with the record it held.
  void BeforeFill(uint8_t* buffer) override { table->FreeBlobCache(buffer); }

 public:
  vel::testing::DiskConnection connection;
  std::unique_ptr<TVelDiskTableData> table;
  std::unique_ptr<TVelCursor> cursor;
};

}  // namespace vel::storage_testing
