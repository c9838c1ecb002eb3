#pragma once
// TVelRecordBitmap: the records a filtered cursor may see, one bit per record position.
//
// It makes three things cheap for a filtered cursor: the record count (the set bits), record
// numbers (the rank of a record among the set bits, and the n-th set bit back to a record)
// and next/prior moves (the next set bit either way). In record order bit i stands for
// record position i (TVelTableData::RecordIDToPosition); in index order for the entry whose
// key path has dense number i in the cursor's current index (KeyPathToPosition).
//
// Invariant: while Active is 1 and Snapshot equals the table's change counter, bit i is set
// exactly when the record at position i (or index entry i) passes the cursor's conditions.
// Snapshot is -1 after construction and after Invalidate (a rollback), a value the change
// counter never takes, so such a bitmap is always stale.
//
// No lock of its own: every operation runs inside a table operation that holds the
// database's lock.
#include <cstdint>

#include "engine/core/base/bits_array.h"
#include "engine/core/index/btree_record_index.h"
#include "engine/core/index/key_path.h"
#include "engine/core/pages/record_id.h"

namespace vel {

class TVelTableData;

class TVelRecordBitmap : public TVelKeyPathSet {
 public:
  // A nil table raises 10425.
  explicit TVelRecordBitmap(TVelTableData* table);
  TVelRecordBitmap(const TVelRecordBitmap&) = delete;
  TVelRecordBitmap& operator=(const TVelRecordBitmap&) = delete;

  // Positions beyond the int32 range of the bits array raise 10428.
  void SetSize(int64_t n);
  int64_t GetSize() const { return bits_.BitCount(); }
  // Inactive and empty.
  void Clear();
  // Inactive, empty and stale whatever the change counter is (after a rollback).
  void Invalidate();
  bool IsStale() const;
  int64_t GetCount() const { return bits_.SetBitCount(); }
  // Sets the bit of every live record of the table, and no other.
  void IncludeAll(int32_t session_id);

  // An index-ordered bitmap cannot follow a single change: both only Clear it.
  void Include(const TVelRecordID& record_id);
  void Exclude(const TVelRecordID& record_id);
  void IncludeKeyPath(int32_t index_id, const TVelKeyPath& path);
  void ExcludeKeyPath(int32_t index_id, const TVelKeyPath& path) override;
  bool IsKeyPathIncluded(int32_t index_id, const TVelKeyPath& path) override;

  // 1-based rank of the record (or entry) among the visible ones.
  int64_t RecNoOfRecordID(const TVelRecordID& record_id) const;
  int64_t RecNoOfKeyPath(int32_t index_id, const TVelKeyPath& path) const;
  TVelRecordID RecordIDOfRecNo(int64_t rec_no) const;
  void KeyPathOfRecNo(int32_t index_id, TVelKeyPath& path, int64_t rec_no) const;

  // The next (or prior) set position after (before) the current one, or the first (last)
  // one when from_end; never the current position itself.
  bool FindRecord(bool from_end, bool forward, TVelRecordID& record_id,
                  const TVelRecordID& current) const;
  bool FindKeyPath(bool from_end, bool forward, int32_t index_id, TVelKeyPath& path,
                   const TVelKeyPath* current) const;

  const TVelBitsArray& Bits() const { return bits_; }
  TVelTableData* Table() const { return table_; }

  uint8_t Active = 0;
  uint8_t InIndexOrder = 0;
  int32_t Snapshot = -1;

 private:
  static int32_t CheckPosition(int64_t position);
  int32_t StartOf(int64_t position, bool forward) const;
  void SetPosition(int64_t position, bool value);

  TVelBitsArray bits_;
  TVelTableData* table_;
};

}  // namespace vel
