#pragma once
// TVelBaseRecordManager: the storage of a table's records as the abstract table sees it.
//
// TVelRecordID and TVelNavigationInfo come from the index layer. Physical navigation keeps these
// rules for every storage kind: an empty table gives Result 2; at BOF next gives the first record,
// prior gives 1, current gives 3; at EOF next gives 2, prior gives the last record, current gives
// 3; otherwise current gives 0 when the record exists and 3 when it does not, and next or
// prior give the neighbouring record in record-ID order or 2 / 1 at the ends. On success
// BOF and EOF are cleared; a move past an end sets EOF (Result 2) or BOF (Result 1), which
// the cursor takes over as its position.
//
// TVelBaseRecordManager invariant: ChangeCounter moves by one on every successful insert,
// update and delete, and never wraps (bitmaps, temporary indexes and position caches
// compare it to tell whether what they hold is still current).
#include <cstdint>

#include "engine/core/base/data_types.h"
#include "engine/core/index/navigation_info.h"
#include "engine/core/pages/record_id.h"

namespace vel {

class TVelBaseRecordManager {
 public:
  TVelBaseRecordManager() = default;
  virtual ~TVelBaseRecordManager() = default;
  TVelBaseRecordManager(const TVelBaseRecordManager&) = delete;
  TVelBaseRecordManager& operator=(const TVelBaseRecordManager&) = delete;

  virtual void EmptyTable(int32_t session_id) = 0;
  virtual bool InsertRecord(int32_t session_id, const uint8_t* buffer, TVelRecordID& record_id) = 0;
  virtual bool UpdateRecord(int32_t session_id, const uint8_t* buffer,
                            const TVelRecordID& record_id) = 0;
  virtual bool DeleteRecord(int32_t session_id, const TVelRecordID& record_id) = 0;
  virtual void GetRecord(int32_t session_id, TVelNavigationInfo& info) = 0;
  // Around a walk of next-record steps that changes nothing, under one read of the table:
  // the storage may keep what it read for the following steps (a disk table keeps the
  // record page pinned). The default keeps nothing.
  virtual void BeginScanBatch(int32_t /*session_id*/) {}
  virtual void EndScanBatch() noexcept {}
  // -1, 0 or 1 as a lies before, at or after b in physical order.
  virtual int32_t CompareRecordIDs(const TVelRecordID& a, const TVelRecordID& b) = 0;
  // Estimate of the record's 1-based physical position; for the search's cost model only.
  virtual int64_t GetApproxRecordNo(int32_t session_id, const TVelRecordID& record_id) = 0;

  // Counts one more change; raises EIntOverflow instead of wrapping to a value that an
  // old snapshot could hold.
  void CountChange() { ChangeCounter = CheckedAdd32(ChangeCounter, 1); }

  int64_t RecordCount = 0;
  int32_t ChangeCounter = 0;
  int32_t RecordSize = 0;
};

}  // namespace vel
