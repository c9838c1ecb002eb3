#pragma once
// TVelMemoryTableData: one table of the "MEMORY" database. Records live in a
// TVelMemoryRecordManager, index pages in a TVelMemoryPageManager of the table's own, BLOB
// values in a TVelBlobBlockTable. Nothing is written to disk and nothing outlives the
// process.
//
// Every change is final when the operation returns. A transaction isolates nothing and a
// rollback undoes nothing: the records cannot be put back, so the index pages that describe
// them are kept too (the page store's rollback keeps the session's changes as a commit
// does). Rolling back only makes the cursors' bitmaps and position caches stale.
//
// BLOB fields hold a 32-bit handle (the first 4 bytes of the field; 0 when null) into the
// table's block table. A stored record owns the blocks it names: a block is released only
// once no stored record names it any more (after the update that replaced it or the delete
// that removed its record succeeded), so a failed update or delete leaves every value the
// table still holds readable. Handles are never handed out twice, so a stale handle in a
// cursor's buffer never reaches another value.
//
// Every operation that reads or changes data runs under the database's lock.
#include <cstdint>
#include <memory>
#include <unordered_set>

#include "engine/core/storage/blob_blocks.h"
#include "engine/core/storage/in_process_table_data.h"
#include "engine/core/storage/memory_page_manager.h"
#include "engine/core/storage/memory_record_manager.h"

namespace vel {

class TVelMemoryTableData : public TVelInProcessTableData {
 public:
  static constexpr int32_t kRecordGrowthStep = 1000;

  TVelMemoryTableData(TVelDatabaseData* database, int32_t record_growth_step);
  ~TVelMemoryTableData() override;

  void CreateRecordManager() override;
  void SetConstraintDefs(TVelConstraintDefs& constraint_defs) override;
  void CreateTable(TVelCursor& cursor, TVelFieldDefs& field_defs, TVelIndexDefs& index_defs,
                   TVelConstraintDefs& constraint_defs) override;
  void EmptyTable(TVelCursor* cursor) override;
  int64_t GetMaxRecordPosition(int32_t session_id) override;
  int64_t RecordIDToPosition(const TVelRecordID& record_id) override { return record_id.page; }
  void PositionToRecordID(TVelRecordID& record_id, int64_t position) override;
  void SaveBlob(TVelCursor& cursor, int32_t field_no, TVelStream& data) override;
  void FreeBlobField(uint8_t* buffer, int32_t field_no) override;
  std::unique_ptr<TVelStream> OpenBlob(TVelCursor& cursor, uint8_t flag, int32_t field_no,
                                       uint8_t open_mode) override;
  bool InsertRecord(TVelCursor& cursor) override;
  bool DeleteRecord(TVelCursor& cursor) override;
  bool UpdateRecord(TVelCursor& cursor) override;
  void InternalSetRecNo(TVelCursor& cursor, int64_t rec_no) override;
  int64_t InternalGetRecNo(TVelCursor& cursor) override;
  int64_t InternalGetRecordCount(TVelCursor& cursor) override;
  int64_t GetLastAutoincValue(int32_t field_no, TVelSessionNamedObjects& session) override;

  TVelMemoryPageManager& Pages() { return *page_manager_; }
  TVelBlobBlockTable& Blobs() { return blobs_; }
  TVelMemoryRecordManager* Records() const {
    return static_cast<TVelMemoryRecordManager*>(RecordManager.get());
  }

 private:
  // The handle a BLOB field of a record buffer holds; 0 when the field is null.
  uint32_t BlobHandle(const uint8_t* buffer, int32_t field_no) const;
  // Releases the blocks that old names and new_buffer (nullptr: nothing) does not.
  void ReleaseReplacedBlobs(const uint8_t* old_buffer, const uint8_t* new_buffer);
  // Before a buffer is stored: every block it names becomes the stored record's own. A
  // block saved for this edit is taken over; a block another record owns (a buffer copied
  // from it) is copied, so that each block is released exactly once.
  void OwnBlobs(uint8_t* buffer, const uint8_t* stored);
  // Releases a block saved during an edit that no record took over.
  void ReleaseIfUnowned(uint32_t handle);
  void CommitChange(TVelCursor& cursor);
  void KeepBitmap(TVelCursor& cursor, bool written);

  int32_t record_growth_step_;
  std::unique_ptr<TVelMemoryPageManager> page_manager_;
  TVelBlobBlockTable blobs_;
  // Blocks saved into a cursor's buffer that no stored record names yet.
  std::unordered_set<uint32_t> unowned_blobs_;
};

}  // namespace vel
