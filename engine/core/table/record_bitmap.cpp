#include "engine/core/table/record_bitmap.h"

#include <limits>

#include "engine/core/base/error_codes.h"
#include "engine/core/base/vel_exception.h"
#include "engine/core/table/table_data.h"

namespace vel {

TVelRecordBitmap::TVelRecordBitmap(TVelTableData* table) : table_(table) {
  if (!table) Raise(kErrNilPointerOccuredTVelRecordBitmap);
}

int32_t TVelRecordBitmap::CheckPosition(int64_t position) {
  if (position < 0 || position >= std::numeric_limits<int32_t>::max()) {
    RaiseFmt(kErrInvalidBitNoNumberFindNthSetBit,
             {position, std::numeric_limits<int32_t>::max()});
  }
  return static_cast<int32_t>(position);
}

int32_t TVelRecordBitmap::StartOf(int64_t position, bool forward) const {
  const int32_t start = CheckPosition(position);
  // A backward move from a position the bitmap does not reach starts at its last bit.
  if (!forward && start > bits_.BitCount()) return bits_.BitCount();
  return start;
}

void TVelRecordBitmap::SetSize(int64_t n) { bits_.SetSize(n == 0 ? 0 : CheckPosition(n - 1) + 1); }

void TVelRecordBitmap::Clear() {
  Active = 0;
  bits_.SetSize(0);
}

void TVelRecordBitmap::Invalidate() {
  Clear();
  Snapshot = -1;
}

bool TVelRecordBitmap::IsStale() const { return table_->GetChangeCounter() != Snapshot; }

void TVelRecordBitmap::IncludeAll(int32_t session_id) {
  table_->IncludeAllRecords(session_id, *this);
}

void TVelRecordBitmap::SetPosition(int64_t position, bool value) {
  const int32_t bit = CheckPosition(position);
  if (bit >= bits_.BitCount()) {
    if (!value) return;  // beyond the size every bit is clear already
    bits_.SetSize(bit + 1);
  }
  bits_.SetBit(bit, value);
}

void TVelRecordBitmap::Include(const TVelRecordID& record_id) {
  if (InIndexOrder) {
    Clear();
    return;
  }
  SetPosition(table_->RecordIDToPosition(record_id), true);
}

void TVelRecordBitmap::Exclude(const TVelRecordID& record_id) {
  if (InIndexOrder) {
    Clear();
    return;
  }
  SetPosition(table_->RecordIDToPosition(record_id), false);
}

void TVelRecordBitmap::IncludeKeyPath(int32_t index_id, const TVelKeyPath& path) {
  SetPosition(table_->KeyPathToPosition(index_id, path), true);
}

void TVelRecordBitmap::ExcludeKeyPath(int32_t index_id, const TVelKeyPath& path) {
  SetPosition(table_->KeyPathToPosition(index_id, path), false);
}

bool TVelRecordBitmap::IsKeyPathIncluded(int32_t index_id, const TVelKeyPath& path) {
  const int64_t position = table_->KeyPathToPosition(index_id, path);
  if (position < 0 || position >= bits_.BitCount()) return false;
  return bits_.GetBit(static_cast<int32_t>(position));
}

int64_t TVelRecordBitmap::RecNoOfRecordID(const TVelRecordID& record_id) const {
  return static_cast<int64_t>(
             bits_.GetSetBitRank(CheckPosition(table_->RecordIDToPosition(record_id)))) +
         1;
}

int64_t TVelRecordBitmap::RecNoOfKeyPath(int32_t index_id, const TVelKeyPath& path) const {
  return static_cast<int64_t>(
             bits_.GetSetBitRank(CheckPosition(table_->KeyPathToPosition(index_id, path)))) +
         1;
}

TVelRecordID TVelRecordBitmap::RecordIDOfRecNo(int64_t rec_no) const {
  TVelRecordID record_id;
  table_->PositionToRecordID(record_id, bits_.FindNthSetBit(CheckPosition(rec_no - 1)));
  return record_id;
}

void TVelRecordBitmap::KeyPathOfRecNo(int32_t index_id, TVelKeyPath& path, int64_t rec_no) const {
  table_->PositionToKeyPath(index_id, path, bits_.FindNthSetBit(CheckPosition(rec_no - 1)));
}

bool TVelRecordBitmap::FindRecord(bool from_end, bool forward, TVelRecordID& record_id,
                                  const TVelRecordID& current) const {
  int32_t position = 0;
  if (!from_end) position = StartOf(table_->RecordIDToPosition(current), forward);
  if (!bits_.FindNext(from_end, forward, position)) return false;
  table_->PositionToRecordID(record_id, position);
  return true;
}

bool TVelRecordBitmap::FindKeyPath(bool from_end, bool forward, int32_t index_id, TVelKeyPath& path,
                                   const TVelKeyPath* current) const {
  int32_t position = 0;
  if (!from_end) {
    if (!current) Raise(kErrNilPointerOccuredTVelRecordBitmap);
    position = StartOf(table_->KeyPathToPosition(index_id, *current), forward);
  }
  if (!bits_.FindNext(from_end, forward, position)) return false;
  table_->PositionToKeyPath(index_id, path, position);
  return true;
}

}  // namespace vel
