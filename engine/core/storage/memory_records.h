#pragma once
// TVelMemoryRecords: the records of one "MEMORY" table, the storage behind
// TVelMemoryRecordManager.
//
// Slot i holds the record whose array index is i, record_size bytes as the cursor hands the
// record buffer over. Slots live in chunks of growth_step records (one memory-manager block
// each), so growing never copies the records already stored and the table is not bounded
// by the size of one block; slot i is in chunk i div growth_step.
//
// Invariants:
//   - bit i of the deleted bitmap (byte i div 8, least significant bit first) is set for
//     every slot that holds no live record, slots beyond last included; storing a record
//     clears it;
//   - record_count is the number of clear bits; while it is 0, first = last = 0;
//   - otherwise first and last are the lowest and highest live slots;
//   - new records always take last + 1 (index 0 in an empty table): deleted slots stay
//     holes until the table is emptied;
//   - dense is true until the first successful delete and never again; while it is true
//     record number n (1-based) is at index n - 1.
//
// No lock: the table calls it inside the database's critical section.
#include <cstdint>
#include <vector>

#include "engine/core/storage/record_step.h"

namespace vel {

class TVelMemoryRecords {
 public:
  // Raises 10011 "Invalid record size = 0" for a record size below 1.
  TVelMemoryRecords(int32_t record_size, int32_t growth_step);
  ~TVelMemoryRecords();
  TVelMemoryRecords(const TVelMemoryRecords&) = delete;
  TVelMemoryRecords& operator=(const TVelMemoryRecords&) = delete;

  // Removes every record and releases the storage; the dense flag is left as it is.
  void Clear();
  // Appends the record; false when storage cannot grow, and a failed allocation raises
  // (nothing changed in either case).
  bool Insert(const void* buffer, int32_t& index);
  // Overwrites a live record; false for an index that holds none.
  bool Update(const void* buffer, int32_t index);
  // Deletes a live record; false when there is none at index. Deleting the last record
  // moves index to the new last.
  bool Delete(int32_t& index);
  // Physical navigation; on kFound the record is copied into buffer and position is its
  // index. Raises 10019 "Error retreiving record" when the copy fails.
  void Navigate(RecordStep& step, void* buffer) const;

  bool IsLive(int64_t index) const;
  // The stored bytes of a live slot, nullptr for any other index.
  const uint8_t* Slot(int64_t index) const;
  // Index of the record with 0-based number n, -1 when there is none.
  int32_t RecordNoToIndex(int64_t n) const;
  // 1-based number of the record at index (live slots up to it), -1 beyond the capacity.
  int64_t IndexToRecordNo(int64_t index) const;
  // Estimated 1-based physical position for the cost model; -1 outside first..last.
  int64_t ApproxRecordNo(int64_t index) const;
  static int CompareIndexes(int64_t a, int64_t b) { return a == b ? 0 : (a < b ? -1 : 1); }

  int64_t RecordCount() const { return record_count_; }
  int32_t RecordSize() const { return record_size_; }
  int32_t Capacity() const { return capacity_; }
  int32_t First() const { return first_; }
  int32_t Last() const { return last_; }
  bool Dense() const { return dense_; }

 private:
  uint8_t* SlotAddress(int64_t index) const;
  bool Grow();
  // The next (forward) or previous live index from index, -1 when there is none.
  int32_t NeighbourOf(int64_t index, bool forward) const;
  bool DeletedBit(int64_t index) const { return (deleted_[index >> 3] >> (index & 7)) & 1; }
  void SetDeletedBit(int64_t index, bool value);

  int32_t record_size_;
  int32_t growth_step_;
  int32_t capacity_ = 0;
  int64_t record_count_ = 0;
  int32_t first_ = 0;
  int32_t last_ = 0;
  bool dense_ = true;
  std::vector<uint8_t*> chunks_;  // memory-manager blocks of growth_step * record_size
  std::vector<uint8_t> deleted_;  // ceil(capacity / 8) bytes
};

}  // namespace vel
