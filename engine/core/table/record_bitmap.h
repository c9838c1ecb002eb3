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
// Two forms of one content: a selective search marks a handful of records of a table that
// may hold millions, so the marks start as a sorted list of positions and turn into the bit
// array only when the list would outgrow it (one entry per kSparseBitsPerEntry positions).
// Which form holds the content never shows outside; Bits() turns the list into bits first.
//
// No lock of its own: every operation runs inside a table operation that holds the
// database's lock.
#include <cstdint>
#include <vector>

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
  int64_t GetSize() const { return dense_ ? bits_.BitCount() : size_; }
  // Inactive and empty.
  void Clear();
  // Inactive, empty and stale whatever the change counter is (after a rollback).
  void Invalidate();
  bool IsStale() const;
  int64_t GetCount() const;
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

  // Whether the position's bit is set (false beyond the size).
  bool IsIncluded(int64_t position) const;
  // The content as bits (the list form is turned into bits for good).
  const TVelBitsArray& Bits() const;
  // Whether the content is kept as bits (a test looks at the form).
  bool IsDense() const { return dense_; }
  TVelTableData* Table() const { return table_; }

  uint8_t Active = 0;
  uint8_t InIndexOrder = 0;
  int32_t Snapshot = -1;

 private:
  static int32_t CheckPosition(int64_t position);
  int32_t StartOf(int64_t position, bool forward) const;
  void SetPosition(int64_t position, bool value);
  // The list form, sorted and without repeats.
  void Normalize() const;
  void MakeDense() const;
  int32_t RankOf(int32_t position) const;
  int32_t NthSet(int32_t k) const;
  bool FindNext(bool from_end, bool forward, int32_t& position) const;

  // A list entry costs 32 bits: past one entry per this many positions bits are smaller.
  static constexpr int64_t kSparseBitsPerEntry = 32;
  static constexpr size_t kSparseMinimum = 64;

  // The forms change under const reads (Normalize, MakeDense) without changing the
  // content, hence mutable.
  mutable TVelBitsArray bits_;
  mutable std::vector<int32_t> positions_;  // list form: the set positions
  mutable bool sorted_ = true;              // positions_ sorted and without repeats
  mutable bool dense_ = false;              // bits_ holds the content
  int32_t size_ = 0;                        // the bit count of the list form
  TVelTableData* table_;
};

}  // namespace vel
