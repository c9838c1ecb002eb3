/*
 * Translates the record manager's calls into operations on the record array, using the page part
 * of a record ID as the array index. After an insert or delete the public record count is copied
 * back from the array, and the change counter is advanced last, once the array has accepted the
 * change. The session ID plays no part in any of these calls.
 */
#include "engine/core/storage/memory_record_manager.h"

#include <climits>

namespace vel {

TVelMemoryRecordManager::TVelMemoryRecordManager(int32_t record_size, int32_t growth_step)
    : records_(record_size, growth_step) {
  RecordSize = record_size;
}

void TVelMemoryRecordManager::EmptyTable(int32_t) {
  records_.Clear();
  RecordCount = 0;
}

bool TVelMemoryRecordManager::InsertRecord(int32_t, const uint8_t* buffer,
                                           TVelRecordID& record_id) {
  // The counter must be able to move before anything is stored.
  if (ChangeCounter == INT32_MAX || !buffer) return false;
  int32_t index = -1;
  if (!records_.Insert(buffer, index)) return false;
  record_id = {index, 0};
  RecordCount = records_.RecordCount();
  CountChange();
  return true;
}

bool TVelMemoryRecordManager::UpdateRecord(int32_t, const uint8_t* buffer,
                                           const TVelRecordID& record_id) {
  if (ChangeCounter == INT32_MAX || !buffer) return false;
  if (!records_.Update(buffer, record_id.page)) return false;
  CountChange();
  return true;
}

bool TVelMemoryRecordManager::DeleteRecord(int32_t, const TVelRecordID& record_id) {
  if (ChangeCounter == INT32_MAX) return false;
  // Delete may move its argument to the new last record; the local copy takes that change, and the
  // caller's ID stays as it was.
  int32_t index = record_id.page;
  if (!records_.Delete(index)) return false;
  RecordCount = records_.RecordCount();
  CountChange();
  return true;
}

void TVelMemoryRecordManager::GetRecord(int32_t, TVelNavigationInfo& info) {
  RecordStep step;
  step.mode = info.Mode;
  step.position = info.RecordID.page;
  step.bof = info.BOF != 0;
  step.eof = info.EOF_ != 0;
  records_.Navigate(step, info.Buffer);
  // With kNotFound just the result is passed back: the cursor's record ID and end flags keep their
  // values, so it stays where it was.
  info.Result = step.result;
  if (step.result == RecordStep::kFound) {
    info.RecordID = {static_cast<int32_t>(step.position), 0};
    info.BOF = 0;
    info.EOF_ = 0;
  } else if (step.result == RecordStep::kBOF || step.result == RecordStep::kEOF) {
    // A move past an end leaves the cursor there.
    info.BOF = step.result == RecordStep::kBOF;
    info.EOF_ = step.result == RecordStep::kEOF;
  }
}

// Array order is the physical order, so comparing indexes is enough; the slot part is 0 in the IDs
// made here.
int32_t TVelMemoryRecordManager::CompareRecordIDs(const TVelRecordID& a, const TVelRecordID& b) {
  return TVelMemoryRecords::CompareIndexes(a.page, b.page);
}

int64_t TVelMemoryRecordManager::GetApproxRecordNo(int32_t, const TVelRecordID& record_id) {
  return records_.ApproxRecordNo(record_id.page);
}

}  // namespace vel
