#pragma once
// Owners for the record buffers a cursor works through.
//
// A cursor reads and writes the record its RecordBuffer points at; callers that keep their
// own buffers (the dataset's ring of records, a scratch record for a search) point it at
// one of theirs for the length of an operation. These two types give each such buffer and
// each such loan an owner, so every way out of the scope, an error included, frees the
// buffer or takes the loan back without a catch:
//
//  - TVelScratchRecord: a record buffer allocated by the cursor (zero-filled, of its record
//    size) and freed through it, so the table releases what the record refers to.
//  - TVelLentRecordBuffer: points one of the cursor's record slots (TVelRecordSlot) at a
//    buffer the caller keeps, and puts back what the slot held. The only way to point a
//    slot at a buffer the cursor does not own. The cursor knows its loans: it never frees
//    a lent buffer, and one destroyed while loans are out leaves them nothing to do.
//
// A scratch record does not outlive the cursor it was made for.
#include <cstdint>

#include "engine/core/base/scope_guard.h"
#include "engine/core/table/cursor.h"

namespace vel {

class TVelScratchRecord {
 public:
  explicit TVelScratchRecord(TVelCursor& cursor)
      : cursor_(cursor), buffer_(cursor.AllocRecordBuffer()) {}
  // Freed quietly: this runs when an error leaves the scope (that error is the one to
  // report) or after Free.
  ~TVelScratchRecord() {
    CleanupQuietly([&] { cursor_.FreeRecordBuffer(buffer_); });
  }
  TVelScratchRecord(const TVelScratchRecord&) = delete;
  TVelScratchRecord& operator=(const TVelScratchRecord&) = delete;

  uint8_t* get() const { return buffer_; }
  // Frees the buffer now, raising what freeing raises: the way out without an error.
  void Free() { cursor_.FreeRecordBuffer(buffer_); }

 private:
  TVelCursor& cursor_;
  uint8_t* buffer_;
};

class TVelLentRecordBuffer {
 public:
  TVelLentRecordBuffer(TVelCursor& cursor, TVelRecordSlot slot, uint8_t* buffer)
      : cursor_(&cursor), slot_(slot) {
    TVelCursor::Slot& s = cursor.SlotOf(slot);
    previous_ = s.current;
    outer_ = s.innermost_loan;
    s.innermost_loan = this;
    s.current = buffer;
  }
  // Puts back what the slot held, unless the cursor went first. A loan ended while a later
  // one is still out leaves the slot to that one and hands it what to put back.
  ~TVelLentRecordBuffer() {
    if (!cursor_) return;
    TVelCursor::Slot& s = cursor_->SlotOf(slot_);
    if (s.innermost_loan == this) {
      s.innermost_loan = outer_;
      s.current = previous_;
      return;
    }
    for (TVelLentRecordBuffer* inner = s.innermost_loan; inner; inner = inner->outer_) {
      if (inner->outer_ != this) continue;
      inner->outer_ = outer_;
      inner->previous_ = previous_;
      return;
    }
  }
  TVelLentRecordBuffer(const TVelLentRecordBuffer&) = delete;
  TVelLentRecordBuffer& operator=(const TVelLentRecordBuffer&) = delete;

  // Points the slot at another of the lender's buffers now: a loan that stays out across
  // calls (a dataset showing one record after another) without a new loan per record. A
  // loan made inside this one still puts back what the slot held when it was made.
  void Lend(uint8_t* buffer) {
    if (cursor_) cursor_->SlotOf(slot_).current = buffer;
  }
  TVelCursor* Cursor() const { return cursor_; }

 private:
  friend class TVelCursor;
  TVelCursor* cursor_;
  TVelRecordSlot slot_;
  uint8_t* previous_ = nullptr;
  TVelLentRecordBuffer* outer_ = nullptr;
};

}  // namespace vel
