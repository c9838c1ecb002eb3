#pragma once
// TVelMemoryRecordManager: the record manager of a "MEMORY" table. Records live in a
// TVelMemoryRecords array (see memory_records.h for its invariants); a record's
// TVelRecordID is (array index, slot 0).
//
// Insert, update and delete report every failure as false and then change nothing; the
// change counter moves only with a change that was made.
#include <cstdint>

#include "engine/core/storage/memory_records.h"
#include "engine/core/table/base_record_manager.h"

namespace vel {

class TVelMemoryRecordManager : public TVelBaseRecordManager {
 public:
  // Raises 10011 for a record size of 0.
  TVelMemoryRecordManager(int32_t record_size, int32_t growth_step);
  ~TVelMemoryRecordManager() override = default;

  void EmptyTable(int32_t session_id) override;
  bool InsertRecord(int32_t session_id, const uint8_t* buffer, TVelRecordID& record_id) override;
  bool UpdateRecord(int32_t session_id, const uint8_t* buffer,
                    const TVelRecordID& record_id) override;
  bool DeleteRecord(int32_t session_id, const TVelRecordID& record_id) override;
  void GetRecord(int32_t session_id, TVelNavigationInfo& info) override;
  int32_t CompareRecordIDs(const TVelRecordID& a, const TVelRecordID& b) override;
  int64_t GetApproxRecordNo(int32_t session_id, const TVelRecordID& record_id) override;

  TVelMemoryRecords& Records() { return records_; }
  const TVelMemoryRecords& Records() const { return records_; }

 private:
  TVelMemoryRecords records_;
};

}  // namespace vel
