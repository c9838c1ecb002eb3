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
//  - TVelLentRecordBuffer: points one of the cursor's buffer slots (RecordBuffer,
//    OldRecordBuffer) at a buffer the caller keeps, and puts back what the slot held.
//
// Neither outlives the cursor it was made for.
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
  TVelLentRecordBuffer(uint8_t*& slot, uint8_t* buffer) : slot_(slot), previous_(slot) {
    slot_ = buffer;
  }
  ~TVelLentRecordBuffer() { slot_ = previous_; }
  TVelLentRecordBuffer(const TVelLentRecordBuffer&) = delete;
  TVelLentRecordBuffer& operator=(const TVelLentRecordBuffer&) = delete;

 private:
  uint8_t*& slot_;
  uint8_t* previous_;
};

}  // namespace vel
