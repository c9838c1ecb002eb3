/*
 * Presents the rows a statement holds as table records, computed afresh at each read. A navigation
 * request becomes a row number, worked out from the step and RecordCount, and that row's values
 * are then converted into the caller's buffer through the column layout captured at construction.
 * Ordering and approximate record numbers rest on the number carried in a record ID.
 */
#include "engine/components/query/result_records.h"

#include <cstring>

#include "engine/components/local_cursor.h"
#include "engine/core/storage/temporary_record_manager.h"
#include "engine/sql/statement/sql_command.h"

namespace vel {

TVelResultRecordManager::TVelResultRecordManager(const TVelFieldDefs& fields, int32_t record_size,
                                                 std::unique_ptr<TVelSQLResultSet> rows)
    : rows_(std::move(rows)) {
  RecordSize = record_size;
  for (int32_t i = 0; i < fields.GetCount(); ++i) {
    const TVelFieldDef& def = fields.GetItem(i);
    columns_.push_back(
        {def.MemoryOffset, def.MemorySize, static_cast<TVelStorageType>(def.StorageType)});
  }
  RecordCount = rows_ ? rows_->RecordCount() : 0;
}

TVelResultRecordManager::~TVelResultRecordManager() = default;

void TVelResultRecordManager::EmptyTable(int32_t) {
  rows_.reset();
  RecordCount = 0;
  CountChange();
}

// The buffer is reset first, bitmap bytes to 255 and the field area to zero, so nothing of a
// previously read record stays behind.
void TVelResultRecordManager::ReadRow(int64_t n, uint8_t* buffer) const {
  const auto count = static_cast<int32_t>(columns_.size());
  const int32_t bitmap = NullBitmapSize(count);
  std::memset(buffer, 255, static_cast<size_t>(bitmap));
  // Without this check a negative difference would become a huge size_t in memset.
  if (RecordSize > bitmap)
    std::memset(buffer + bitmap, 0, static_cast<size_t>(RecordSize - bitmap));
  for (int32_t i = 0; i < count; ++i) {
    const Column& column = columns_[static_cast<size_t>(i)];
    StoreFieldValue(rows_->ValueAt(n, i), column.type, column.offset, column.size, i, buffer,
                    TVelFieldWrite::AsGiven);
  }
}

void TVelResultRecordManager::GetRecord(int32_t, TVelNavigationInfo& info) {
  TVelTemporaryRecordManager::NavigateByNumber(info, [&](RecordStep& step) {
    const int64_t found = StepTarget(step, RecordCount);
    // A negative target or a missing buffer ends the step without kFound and with its position
    // untouched.
    if (found < 0 || info.Buffer == nullptr) return;
    ReadRow(found, info.Buffer);
    step.position = found;
    step.result = RecordStep::kFound;
  });
}

int32_t TVelResultRecordManager::CompareRecordIDs(const TVelRecordID& a, const TVelRecordID& b) {
  const int64_t x = TVelTemporaryRecordManager::RecordNoOf(a);
  const int64_t y = TVelTemporaryRecordManager::RecordNoOf(b);
  return x == y ? 0 : (x > y ? 1 : -1);
}

int64_t TVelResultRecordManager::GetApproxRecordNo(int32_t, const TVelRecordID& record_id) {
  const int64_t n = TVelTemporaryRecordManager::RecordNoOf(record_id);
  // Record IDs count from 0, the result from 1: of 5 records, n = 4 gives 5, while n = 5 gives -1.
  return n < RecordCount ? n + 1 : -1;
}

}  // namespace vel
