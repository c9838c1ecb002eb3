/*
 * Keeps a set of table positions and answers counts, ranks and neighbour searches on it. The table
 * object turns record IDs and key paths into positions, the private helpers work on those, and
 * found positions go back through the table. Marks arrive through SetPosition, which may leave the
 * list unsorted; reads of the list form call Normalize first, as binary search and counting rely
 * on a sorted list without repeats. Once the list grows too long for the size, or Bits asks for
 * it, MakeDense moves it into bits_, and the dense_ branches answer until Clear returns to an
 * empty list.
 */
#include "engine/core/table/record_bitmap.h"

#include <algorithm>
#include <limits>

#include "engine/core/base/error_codes.h"
#include "engine/core/base/vel_exception.h"
#include "engine/core/table/table_data.h"

namespace vel {

TVelRecordBitmap::TVelRecordBitmap(TVelTableData* table) : table_(table) {
  if (!table) Raise(kErrNullInternalTVelRecordBitmap);
}

// The largest int32 value itself is refused, so that bit + 1 in SetPosition and the size computed
// in SetSize still fit in an int32.
int32_t TVelRecordBitmap::CheckPosition(int64_t position) {
  if (position < 0 || position >= std::numeric_limits<int32_t>::max()) {
    RaiseFmt(kErrInvalidBitNoNumberFindNthSetBit, {position, std::numeric_limits<int32_t>::max()});
  }
  return static_cast<int32_t>(position);
}

int32_t TVelRecordBitmap::StartOf(int64_t position, bool forward) const {
  const int32_t start = CheckPosition(position);
  // A backward move from a position the bitmap does not reach starts at its last bit.
  const int32_t size = static_cast<int32_t>(GetSize());
  if (!forward && start > size) return size;
  return start;
}

void TVelRecordBitmap::SetSize(int64_t n) {
  // Zero is handled apart because CheckPosition(-1) would raise. Other sizes are checked through
  // their last position: 10 checks 9 and gives 10 back.
  const int32_t size = n == 0 ? 0 : CheckPosition(n - 1) + 1;
  if (dense_) {
    bits_.SetSize(size);
    return;
  }
  size_ = size;
  Normalize();
  // A list {3, 9, 40} cut to size 10 loses 40; an entry at or past the size would still be counted
  // and found.
  positions_.erase(std::lower_bound(positions_.begin(), positions_.end(), size_), positions_.end());
}

void TVelRecordBitmap::Clear() {
  Active = 0;
  bits_.SetSize(0);
  positions_.clear();
  // A cursor searches again and again: a small list keeps its room.
  if (positions_.capacity() > 4096) positions_.shrink_to_fit();
  sorted_ = true;
  dense_ = false;
  size_ = 0;
}

void TVelRecordBitmap::Invalidate() {
  Clear();
  Snapshot = -1;
}

int64_t TVelRecordBitmap::GetCount() const {
  if (dense_) return bits_.SetBitCount();
  // Repeats must go first: {5, 9, 5} holds two positions, not three.
  Normalize();
  return static_cast<int64_t>(positions_.size());
}

void TVelRecordBitmap::Normalize() const {
  if (sorted_) return;
  std::sort(positions_.begin(), positions_.end());
  positions_.erase(std::unique(positions_.begin(), positions_.end()), positions_.end());
  sorted_ = true;
}

// The list need not be normalized here, since setting a bit twice changes nothing. size_ is not
// kept up after this; GetSize reads the bit count of bits_ instead.
void TVelRecordBitmap::MakeDense() const {
  if (dense_) return;
  bits_.SetSize(size_);
  for (int32_t position : positions_) bits_.SetBit(position, true);
  positions_.clear();
  positions_.shrink_to_fit();
  sorted_ = true;
  dense_ = true;
}

const TVelBitsArray& TVelRecordBitmap::Bits() const {
  MakeDense();
  return bits_;
}

bool TVelRecordBitmap::IsIncluded(int64_t position) const {
  // Tested before narrowing, so a position beyond int32 gives false here instead of the error
  // CheckPosition raises.
  if (position < 0 || position >= GetSize()) return false;
  const auto bit = static_cast<int32_t>(position);
  if (dense_) return bits_.GetBit(bit);
  Normalize();
  return std::binary_search(positions_.begin(), positions_.end(), bit);
}

int32_t TVelRecordBitmap::RankOf(int32_t position) const {
  if (dense_) return bits_.GetSetBitRank(position);
  if (position < 0 || position >= size_) {
    RaiseFmt(kErrInvalidBitNoNumberGetSetBitRank, {position, size_});
  }
  Normalize();
  // The number of entries up to and including the position, less one, is a zero-based rank: in {3,
  // 8, 20} position 8 has rank 1. A clear position takes the rank of the set one before it, so 10
  // also gives 1, and 2 gives -1.
  const auto after = std::upper_bound(positions_.begin(), positions_.end(), position);
  return static_cast<int32_t>(after - positions_.begin()) - 1;
}

int32_t TVelRecordBitmap::NthSet(int32_t k) const {
  if (dense_) return bits_.FindNthSetBit(k);
  Normalize();
  const auto count = static_cast<int32_t>(positions_.size());
  if (k < 0 || k >= count) RaiseFmt(kErrInvalidBitNoNumberFindNthSetBit, {k, count});
  return positions_[static_cast<size_t>(k)];
}

// The starting position need not be set itself: from 10 in {3, 8, 20}, forward gives 20 and
// backward gives 8. In the list form position keeps its value when nothing is found.
bool TVelRecordBitmap::FindNext(bool from_end, bool forward, int32_t& position) const {
  if (dense_) return bits_.FindNext(from_end, forward, position);
  Normalize();
  if (positions_.empty()) return false;
  if (from_end) {
    position = forward ? positions_.front() : positions_.back();
    return true;
  }
  if (forward) {
    const auto next = std::upper_bound(positions_.begin(), positions_.end(), position);
    if (next == positions_.end()) return false;
    position = *next;
    return true;
  }
  const auto at = std::lower_bound(positions_.begin(), positions_.end(), position);
  if (at == positions_.begin()) return false;
  position = *(at - 1);
  return true;
}

bool TVelRecordBitmap::IsStale() const { return table_->GetChangeCounter() != Snapshot; }

void TVelRecordBitmap::IncludeAll(int32_t session_id) {
  table_->IncludeAllRecords(session_id, *this);
}

void TVelRecordBitmap::SetPosition(int64_t position, bool value) {
  const int32_t bit = CheckPosition(position);
  if (dense_) {
    if (bit >= bits_.BitCount()) {
      if (!value) return;  // beyond the size every bit is clear already
      bits_.SetSize(bit + 1);
    }
    bits_.SetBit(bit, value);
    return;
  }
  if (bit >= size_) {
    if (!value) return;
    size_ = bit + 1;
  }
  if (!value) {
    // Repeats are removed first, or erasing one entry could leave another that still marks the
    // position.
    Normalize();
    const auto at = std::lower_bound(positions_.begin(), positions_.end(), bit);
    if (at != positions_.end() && *at == bit) positions_.erase(at);
    return;
  }
  // Marks mostly come in ascending order (record order, or one key's entries); others are
  // sorted once when the list is next read. A mark set again (a changed record kept in
  // its cursor's bitmap) changes nothing: the list stays sorted instead of being sorted
  // anew on the next read, once per changed record.
  if (!positions_.empty() && bit <= positions_.back()) {
    if (sorted_ && std::binary_search(positions_.begin(), positions_.end(), bit)) return;
    sorted_ = false;
  }
  positions_.push_back(bit);
  // With size 10000 the list turns dense at 313 entries, since 313 * 32 is 10016; below 64 entries
  // it stays a list here whatever the size. Repeats can push the length over the limit, so the
  // list is normalized and measured again before the change of form, which only Clear undoes.
  if (positions_.size() >= kSparseMinimum &&
      static_cast<int64_t>(positions_.size()) * kSparseBitsPerEntry > size_) {
    Normalize();
    if (static_cast<int64_t>(positions_.size()) * kSparseBitsPerEntry > size_) MakeDense();
  }
}

void TVelRecordBitmap::Include(const TVelRecordID& record_id) {
  // A record ID gives a record position, while the bits here number index entries, so there is no
  // bit to change.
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
  return IsIncluded(table_->KeyPathToPosition(index_id, path));
}

int64_t TVelRecordBitmap::RecNoOfRecordID(const TVelRecordID& record_id) const {
  return static_cast<int64_t>(RankOf(CheckPosition(table_->RecordIDToPosition(record_id)))) + 1;
}

int64_t TVelRecordBitmap::RecNoOfKeyPath(int32_t index_id, const TVelKeyPath& path) const {
  return static_cast<int64_t>(RankOf(CheckPosition(table_->KeyPathToPosition(index_id, path)))) + 1;
}

TVelRecordID TVelRecordBitmap::RecordIDOfRecNo(int64_t rec_no) const {
  TVelRecordID record_id;
  // Record numbers start at 1, so number 2 asks for the set position of rank 1. Number 0 becomes
  // -1, which CheckPosition refuses.
  table_->PositionToRecordID(record_id, NthSet(CheckPosition(rec_no - 1)));
  return record_id;
}

void TVelRecordBitmap::KeyPathOfRecNo(int32_t index_id, TVelKeyPath& path, int64_t rec_no) const {
  table_->PositionToKeyPath(index_id, path, NthSet(CheckPosition(rec_no - 1)));
}

bool TVelRecordBitmap::FindRecord(bool from_end, bool forward, TVelRecordID& record_id,
                                  const TVelRecordID& current) const {
  int32_t position = 0;
  if (!from_end) position = StartOf(table_->RecordIDToPosition(current), forward);
  if (!FindNext(from_end, forward, position)) return false;
  table_->PositionToRecordID(record_id, position);
  return true;
}

bool TVelRecordBitmap::FindKeyPath(bool from_end, bool forward, int32_t index_id, TVelKeyPath& path,
                                   const TVelKeyPath* current) const {
  int32_t position = 0;
  if (!from_end) {
    // A null current is accepted only with from_end, where no starting entry is needed.
    if (!current) Raise(kErrNullInternalTVelRecordBitmap);
    position = StartOf(table_->KeyPathToPosition(index_id, *current), forward);
  }
  if (!FindNext(from_end, forward, position)) return false;
  table_->PositionToKeyPath(index_id, path, position);
  return true;
}

}  // namespace vel
