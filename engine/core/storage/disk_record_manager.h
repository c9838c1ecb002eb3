#pragma once
// TVelDiskRecordManager: the record manager of a disk table. It converts between the
// cursor's record buffers and stored records (through the field manager) and leaves the
// storage itself to TVelDiskRecords: records on pages of type 10, found through the table's
// record page directory.
//
// Record IDs are (record page, slot). The store counts in the base's RecordCount and
// ChangeCounter: the table has one record count and one change counter.
//
// Table metadata part: int32 root page of the record page directory. Most-updated part:
// 8 bytes, int32 change counter then int32 record count.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/storage/disk_records.h"
#include "engine/core/storage/storage_page_directory.h"
#include "engine/core/table/base_record_manager.h"

namespace vel {

class TVelBaseFieldManager;
class TVelDiskPageManager;
class TVelStream;

class TVelDiskRecordManager : public TVelBaseRecordManager {
 public:
  TVelDiskRecordManager(TVelDiskPageManager& page_manager, const TVelBaseFieldManager& fields,
                        int32_t table_id, std::unique_ptr<RecordPageDirectory> directory);

  // Sizes the stored-record buffer and the page layout (20174 when a record cannot fit a
  // page); the counters restart at 0.
  void SetRecordLayout(int32_t memory_record_size, int32_t stored_record_size, int32_t field_count);

  void EmptyTable(int32_t session_id) override;
  bool InsertRecord(int32_t session_id, const uint8_t* buffer, TVelRecordID& record_id) override;
  bool UpdateRecord(int32_t session_id, const uint8_t* buffer,
                    const TVelRecordID& record_id) override;
  bool DeleteRecord(int32_t session_id, const TVelRecordID& record_id) override;
  void GetRecord(int32_t session_id, TVelNavigationInfo& info) override;
  void BeginScanBatch(int32_t session_id) override { records_.BeginScanBatch(session_id); }
  void EndScanBatch() noexcept override { records_.EndScanBatch(); }
  int32_t CompareRecordIDs(const TVelRecordID& a, const TVelRecordID& b) override;
  int64_t GetApproxRecordNo(int32_t session_id, const TVelRecordID& record_id) override;

  void LoadRecordCounters(const uint8_t* buffer, int32_t& offset);
  void SaveRecordCounters(uint8_t* buffer, int32_t& offset) const;
  void LoadFromStream(TVelStream& stream);
  void SaveToStream(TVelStream& stream) const;
  void CreatePageIndex();
  void DropStorage(int32_t session_id);
  void RecordNoToRecordID(int32_t session_id, TVelRecordID& record_id, int64_t record_no);
  int64_t RecordIDToRecordNo(int32_t session_id, const TVelRecordID& record_id);
  bool IsOwnPage(const TVelPage& page) const { return records_.IsOwnPage(page); }

  int64_t RecordIDToPosition(const TVelRecordID& id) const {
    return records_.RecordIDToPosition(id.page, id.slot);
  }
  TVelRecordID PositionToRecordID(int64_t position) const;
  int64_t GetMaxRecordPosition(int32_t session_id) {
    return records_.GetMaxRecordPosition(session_id);
  }

  // For a repair: when the record page directory cannot be read or does not list every
  // record, the records are read through the table's pages found by walking the file (the
  // table can then only be read).
  void ReadPastDamagedDirectory(int32_t session_id);

  TVelDiskRecords& Records() { return records_; }
  RecordPageDirectory& Directory() { return *directory_; }

 private:
  const TVelBaseFieldManager& fields_;
  std::unique_ptr<RecordPageDirectory> directory_;
  TVelDiskRecords records_;
  std::vector<uint8_t> stored_;
};

}  // namespace vel
