#pragma once
// TVelTemporaryRecordManager: the record manager of a "TEMP" table: append-only records in
// a TVelTemporaryRecords store (see temporary_records.h). A record's TVelRecordID holds its
// record number in its 6 bytes: the low 32 bits in page, the next 16 in slot.
//
// Updates and deletes always fail (false) and change nothing; inserts report every failure
// as false.
#include <cstdint>

#include "engine/core/storage/temporary_records.h"
#include "engine/core/table/base_record_manager.h"

namespace vel {

class TVelTemporaryRecordManager : public TVelBaseRecordManager {
 public:
  // write_buffer_records 0 means 1; limit < 0: a tenth of the free memory. Raises 10124 for
  // a record size of 0.
  TVelTemporaryRecordManager(int32_t record_size, int32_t write_buffer_records, int32_t growth_step,
                             bool in_memory_only, int64_t limit = -1);
  ~TVelTemporaryRecordManager() override = default;

  static int64_t RecordNoOf(const TVelRecordID& record_id);
  static TVelRecordID RecordIDOf(int64_t record_no);
  // One navigation step over records numbered from 0 under these record IDs: navigate
  // (a RecordStep&) moves the step over the store and reads the record it reaches into
  // info.Buffer; the outcome goes back into info as the cursor takes it.
  template <class Navigate>
  static void NavigateByNumber(TVelNavigationInfo& info, Navigate&& navigate);

  void EmptyTable(int32_t session_id) override;
  bool InsertRecord(int32_t session_id, const uint8_t* buffer, TVelRecordID& record_id) override;
  bool UpdateRecord(int32_t, const uint8_t*, const TVelRecordID&) override { return false; }
  bool DeleteRecord(int32_t, const TVelRecordID&) override { return false; }
  void GetRecord(int32_t session_id, TVelNavigationInfo& info) override;
  int32_t CompareRecordIDs(const TVelRecordID& a, const TVelRecordID& b) override;
  int64_t GetApproxRecordNo(int32_t session_id, const TVelRecordID& record_id) override;

  TVelTemporaryRecords& Records() { return records_; }

 private:
  TVelTemporaryRecords records_;
};

template <class Navigate>
void TVelTemporaryRecordManager::NavigateByNumber(TVelNavigationInfo& info, Navigate&& navigate) {
  RecordStep step;
  step.mode = info.Mode;
  step.position = RecordNoOf(info.RecordID);
  step.bof = info.BOF != 0;
  step.eof = info.EOF_ != 0;
  navigate(step);
  info.Result = step.result;
  if (step.result == RecordStep::kFound) {
    info.RecordID = RecordIDOf(step.position);
    info.BOF = 0;
    info.EOF_ = 0;
  } else if (step.result == RecordStep::kBOF || step.result == RecordStep::kEOF) {
    // A move past an end leaves the cursor there.
    info.BOF = step.result == RecordStep::kBOF;
    info.EOF_ = step.result == RecordStep::kEOF;
  }
}

}  // namespace vel
