/*
 * Ties a cursor to a table and looks after its record buffers and position. Each slot has a
 * current buffer, which is either the cursor's own or one lent to it, with the loans chained from
 * the innermost outwards. Attaching opens the table and takes its record layout, so it comes
 * before buffers are allocated by RecordBufferSize. TVelPositionKeeper restores the position when
 * its scope ends, unless told to keep the new one.
 */
#include "engine/core/table/cursor.h"

#include "engine/core/base/error_codes.h"
#include "engine/core/base/memory_manager.h"
#include "engine/core/base/scope_guard.h"
#include "engine/core/base/vel_exception.h"
#include "engine/core/schema/field_defs.h"
#include "engine/core/table/record_bitmap.h"
#include "engine/core/table/record_buffer.h"
#include "engine/core/table/table_data.h"

namespace vel {

TVelCursor::TVelCursor() : position_cache_(std::make_unique<TVelIndexPositionCache>()) {}

TVelCursor::~TVelCursor() {
  for (Slot& slot : slots_) {
    // Loans still out end with nothing to put back (see TVelLentRecordBuffer).
    for (TVelLentRecordBuffer* loan = slot.innermost_loan; loan; loan = loan->outer_)
      loan->cursor_ = nullptr;
    slot.innermost_loan = nullptr;
    // The table lets go of what the record refers to before the memory goes, so nothing it
    // keeps by buffer address outlives the buffer.
    if (slot.owned && table_) CleanupQuietly([&] { table_->ReleaseRecordBuffer(slot.owned); });
    // Not done through FreeRecordBuffer, so that the memory is freed even when the table's release
    // fails.
    if (slot.owned) MemoryManager().FreeAndNillMem(reinterpret_cast<void*&>(slot.owned));
  }
  // Detaching comes last, since releasing the buffers above still needs table_.
  CleanupQuietly([&] { DetachTableData(); });
}

void TVelCursor::AttachTableData(TVelTableData* table) {
  if (!table) Raise(kErrNullInternalTVelRecordBitmap);
  DetachTableData();
  TVelTableLock lock(*table);
  table->OpenTable(*this);
  // Set only after OpenTable has returned, so if opening raises, the cursor stays detached and
  // will not close a table it never opened.
  table_ = table;
  FieldDefs = table->GetIndexFieldDefs();
  // A table being created has no fields yet; its layout is taken once it has them.
  if (FieldDefs && FieldDefs->GetCount() > 0) table->GetRecordBufferInfo(*this);
  bitmap_ = std::make_unique<TVelRecordBitmap>(table);
  BOF = 1;
  EOF_ = 0;
}

void TVelCursor::DetachTableData() {
  if (!table_) return;
  TVelTableData* table = table_;
  TVelTableLock lock(*table);
  table->CloseTable(*this);
  table_ = nullptr;
}

uint8_t* TVelCursor::AllocRecordBuffer() {
  return static_cast<uint8_t*>(MemoryManager().AllocMem(RecordBufferSize));
}

void TVelCursor::FreeRecordBuffer(uint8_t*& buffer) {
  if (!buffer) return;
  if (table_) table_->ReleaseRecordBuffer(buffer);
  MemoryManager().FreeAndNillMem(reinterpret_cast<void*&>(buffer));
}

void TVelCursor::OwnRecordBuffer(TVelRecordSlot which) {
  Slot& slot = SlotOf(which);
  if (slot.owned) return;
  slot.owned = AllocRecordBuffer();
  // While a loan is out, the lent buffer stays current and the new one waits in owned.
  if (!slot.innermost_loan) slot.current = slot.owned;
}

void TVelCursor::FreeOwnedRecordBuffers() {
  for (Slot& slot : slots_) {
    if (!slot.owned) continue;
    if (slot.current == slot.owned) slot.current = nullptr;
    // A loan puts previous_ back when it ends, so each link to the buffer about to be freed is
    // cleared first; otherwise the slot would get a freed buffer back.
    for (TVelLentRecordBuffer* loan = slot.innermost_loan; loan; loan = loan->outer_)
      if (loan->previous_ == slot.owned) loan->previous_ = nullptr;
    FreeRecordBuffer(slot.owned);
  }
}

uint8_t TVelCursor::GetRecord(uint8_t mode) {
  if (!table_) Raise(kErrNullInternalTVelRecordBitmap);
  TVelTableLock lock(*table_);
  return table_->GetRecord(*this, mode);
}

TVelRecordBitmap& TVelCursor::Bitmap() {
  if (!bitmap_) Raise(kErrNullInternalTVelRecordBitmap);
  return *bitmap_;
}

TVelPositionKeeper::TVelPositionKeeper(TVelCursor& cursor)
    : cursor_(cursor),
      position_(cursor.SavePosition()),
      stood_on_(cursor.PositionCache().stood_on),
      stood_index_(cursor.PositionCache().stood_index),
      stood_id_(cursor.PositionCache().stood_id) {}

TVelPositionKeeper::~TVelPositionKeeper() {
  // The position and the cache's copy of where the cursor stood are kept or restored
  // independently, each by its own flag.
  if (!keep_position_) cursor_.RestorePosition(position_);
  if (keep_copy_) return;
  TVelIndexPositionCache& cache = cursor_.PositionCache();
  // Swapping hands the saved copy back without copying it; what the cache held meanwhile goes away
  // with the keeper.
  cache.stood_on.swap(stood_on_);
  cache.stood_index = stood_index_;
  cache.stood_id = stood_id_;
}

}  // namespace vel
