/*
 * Adapts the append-only record store to the record manager interface by packing a 48-bit record
 * number into each record ID. Inserts, navigation and comparison all convert through RecordNoOf
 * and RecordIDOf, so the two must stay exact inverses.
 */
#include "engine/core/storage/temporary_record_manager.h"

#include <climits>

namespace vel {

TVelTemporaryRecordManager::TVelTemporaryRecordManager(int32_t record_size,
                                                       int32_t write_buffer_records,
                                                       int32_t growth_step, bool in_memory_only,
                                                       int64_t limit)
    : records_(record_size, write_buffer_records, growth_step, in_memory_only, limit) {
  RecordSize = record_size;
}

int64_t TVelTemporaryRecordManager::RecordNoOf(const TVelRecordID& record_id) {
  // The cast through uint32_t stops a negative page from spreading its sign into the slot bits.
  // Page 5 with slot 1 is record 4294967301.
  return static_cast<int64_t>(static_cast<uint32_t>(record_id.page)) |
         (static_cast<int64_t>(record_id.slot) << 32);
}

TVelRecordID TVelTemporaryRecordManager::RecordIDOf(int64_t record_no) {
  TVelRecordID id;
  id.page = static_cast<int32_t>(static_cast<uint32_t>(record_no & 0xFFFFFFFF));
  id.slot = static_cast<uint16_t>((record_no >> 32) & 0xFFFF);
  return id;
}

void TVelTemporaryRecordManager::EmptyTable(int32_t) {
  records_.Clear();
  RecordCount = 0;
}

bool TVelTemporaryRecordManager::InsertRecord(int32_t, const uint8_t* buffer,
                                              TVelRecordID& record_id) {
  // Tested before the append, so a refused insert leaves the store unchanged.
  if (ChangeCounter == INT32_MAX || !buffer) return false;
  int64_t record_no = -1;
  if (!records_.Append(buffer, record_no)) return false;
  record_id = RecordIDOf(record_no);
  RecordCount = records_.RecordCount();
  CountChange();
  return true;
}

void TVelTemporaryRecordManager::GetRecord(int32_t, TVelNavigationInfo& info) {
  NavigateByNumber(info, [&](RecordStep& step) { records_.Navigate(step, info.Buffer); });
}

int32_t TVelTemporaryRecordManager::CompareRecordIDs(const TVelRecordID& a, const TVelRecordID& b) {
  // Comparing page before slot would be wrong, as slot holds the high bits: page 5, slot 1 comes
  // after page 9, slot 0.
  const int64_t x = RecordNoOf(a), y = RecordNoOf(b);
  return x == y ? 0 : (x > y ? 1 : -1);
}

int64_t TVelTemporaryRecordManager::GetApproxRecordNo(int32_t, const TVelRecordID& record_id) {
  const int64_t n = RecordNoOf(record_id);
  // Record numbers start at 0 and the result at 1; an ID at or past the record count gives -1.
  return n < RecordCount ? n + 1 : -1;
}

}  // namespace vel
