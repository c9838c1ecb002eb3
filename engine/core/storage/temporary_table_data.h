#pragma once
// TVelTemporaryTableData: one table of the "TEMP" database, the intermediate results of
// queries (sorted, grouped, distinct or copied rows). Records are only appended and read:
// updates and deletes fail quietly. Records, index pages and BLOB values stay in memory up
// to a tenth of the free memory and spill into delete-on-close temporary files beyond it
// (never, with DisableTempFiles).
//
// A BLOB field holds in its first 8 bytes the int64 offset of its value in the table's
// BLOB store; storing a field again appends a new value (the old one stays until the
// table is emptied). Emptying the table frees the BLOB store: BLOB values can only be
// stored again after a new CreateTable.
//
// Like memory tables, temporary tables know no transactions: the page store keeps every
// change on rollback.
#include <cstdint>
#include <memory>

#include "engine/core/storage/blob_blocks.h"
#include "engine/core/storage/in_process_table_data.h"
#include "engine/core/storage/temporary_page_manager.h"
#include "engine/core/storage/temporary_record_manager.h"

namespace vel {

class TVelTemporaryTableData : public TVelInProcessTableData {
 public:
  static constexpr int32_t kRecordGrowthStep = 1000;
  static constexpr int32_t kWriteBufferRecords = 10;

  // memory_limit < 0: the record and page stores take a tenth of the free memory; tests
  // give 0 to make every record and page go to the files.
  TVelTemporaryTableData(TVelDatabaseData* database, int32_t record_growth_step,
                         int32_t write_buffer_records, int64_t memory_limit = -1);
  ~TVelTemporaryTableData() override;

  void CreateRecordManager() override;
  void SetConstraintDefs(TVelConstraintDefs& constraint_defs) override;
  void CreateTable(TVelCursor& cursor, TVelFieldDefs& field_defs, TVelIndexDefs& index_defs,
                   TVelConstraintDefs& constraint_defs) override;
  void EmptyTable(TVelCursor* cursor) override;
  int64_t GetMaxRecordPosition(int32_t session_id) override;
  int64_t RecordIDToPosition(const TVelRecordID& record_id) override;
  void PositionToRecordID(TVelRecordID& record_id, int64_t position) override;
  void SaveBlob(TVelCursor& cursor, int32_t field_no, TVelStream& data) override;
  std::unique_ptr<TVelStream> OpenBlob(TVelCursor& cursor, uint8_t flag, int32_t field_no,
                                       uint8_t open_mode) override;
  bool InsertRecord(TVelCursor& cursor) override;
  bool DeleteRecord(TVelCursor&) override { return false; }
  bool UpdateRecord(TVelCursor&) override { return false; }
  void InternalSetRecNo(TVelCursor& cursor, int64_t rec_no) override;
  int64_t InternalGetRecNo(TVelCursor& cursor) override;
  int64_t InternalGetRecordCount(TVelCursor& cursor) override;

  // Hands the table's records over to a record manager that keeps them elsewhere (a
  // query's result rows, read in place), for a table created without BLOB fields and
  // without records. The table's change counter moves on, so nothing a cursor kept from
  // the records before stays current. Emptying the table empties that manager; a new
  // CreateTable brings back a store of the table's own.
  void ServeRecordsFrom(std::unique_ptr<TVelBaseRecordManager> records);

  TVelTemporaryPageManager* Pages() const { return page_manager_.get(); }
  TVelTemporaryBlobStore* BlobStore() const { return blob_store_.get(); }
  // The table's own record store; nullptr while its records are served from elsewhere.
  TVelTemporaryRecordManager* Records() const {
    return dynamic_cast<TVelTemporaryRecordManager*>(RecordManager.get());
  }

 private:
  int32_t record_growth_step_;
  int32_t write_buffer_records_;
  int64_t memory_limit_;
  std::unique_ptr<TVelTemporaryPageManager> page_manager_;
  std::unique_ptr<TVelTemporaryBlobStore> blob_store_;
};

}  // namespace vel
