#pragma once
// TVelCursor: what the engine core reads and writes of a cursor of the database components.
//
// The components' local cursor derives from this class; the engine's own code (building an
// index, rebuilding a bitmap) makes plain TVelCursor objects to walk a table. A cursor
// borrows its table object and registers with it (TVelTableData::OpenTable) for as long as
// it is attached; it owns its record bitmap, its position cache and the record buffers it
// allocated for itself (OwnRecordBuffer). The record it reads and writes is the one its
// record slot points at: its own buffer, or one a caller lends for a while through
// TVelLentRecordBuffer (record_buffer.h), the only way to point a slot elsewhere. A lent
// buffer stays its lender's: the cursor never frees it, and a cursor that goes while a loan
// is out leaves the loan nothing to put back.
//
// TVelCursorCondition: what the table needs of an SQL expression bound to a cursor (a
// filter, an SQL condition, a Locate condition): the scan-condition interface, which the
// SQL layer's expression implements.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/index/index.h"
#include "engine/core/table/base_record_manager.h"
#include "engine/core/table/scan_conditions.h"

namespace vel {

class TVelCoveredRows;
class TVelFieldDefs;
class TVelLentRecordBuffer;
class TVelRecordBitmap;
class TVelTableData;

using TVelCursorCondition = TVelScanConditionExpression;

// A cursor's two record slots: the record it works on, and the record as editing began
// (compared against while posting; nullptr when there is none).
enum class TVelRecordSlot : uint8_t { Record = 0, OldRecord = 1 };

// The position a cursor can go back to.
struct TVelCursorPosition {
  uint8_t BOF = 1;
  uint8_t EOF_ = 0;
  TVelRecordID RecordID;
};

class TVelCursor {
 public:
  TVelCursor();
  virtual ~TVelCursor();
  TVelCursor(const TVelCursor&) = delete;
  TVelCursor& operator=(const TVelCursor&) = delete;

  // Binds the cursor to an opened table object (registered under the database lock),
  // positioned at BOF; its record buffer size follows the table's record layout.
  void AttachTableData(TVelTableData* table);
  // Leaves the table (TVelTableData::CloseTable); nothing when not attached.
  void DetachTableData();
  TVelTableData* TableData() const { return table_; }

  // A zero-filled record buffer of RecordBufferSize bytes from the memory manager.
  virtual uint8_t* AllocRecordBuffer();
  // Lets the table release what the buffer refers to, then frees it; sets it nullptr.
  virtual void FreeRecordBuffer(uint8_t*& buffer);

  // Gives the slot a buffer of the cursor's own (zero-filled, RecordBufferSize bytes), freed
  // with the cursor or by FreeOwnedRecordBuffers; the slot points at it unless a loan is out.
  void OwnRecordBuffer(TVelRecordSlot slot = TVelRecordSlot::Record);
  // Frees the cursor's own buffers through the table (FreeRecordBuffer), raising what that
  // raises; slots that pointed at them become nullptr.
  void FreeOwnedRecordBuffers();
  // What the slots point at now; the bytes may be written, the pointers are the cursor's.
  uint8_t* RecordBuffer() const { return slots_[0].current; }
  uint8_t* OldRecordBuffer() const { return slots_[1].current; }

  TVelCursorPosition SavePosition() const { return {BOF, EOF_, RecordID}; }
  void RestorePosition(const TVelCursorPosition& position) {
    BOF = position.BOF;
    EOF_ = position.EOF_;
    RecordID = position.RecordID;
  }

  // Moves through the table object (TVelTableData::GetRecord) into RecordBuffer; the
  // results of TVelGetResult.
  virtual uint8_t GetRecord(uint8_t mode);

  bool IsIndexActive() const { return CurrentIndexID != -1; }
  bool HasKeyFields() const { return DistinctKeyFieldCount > 0; }
  bool HasFilter() const {
    return FilterExpression != nullptr || FilterCallback != nullptr || SQLCondition != nullptr;
  }
  bool IsRangeActive() const { return RangeStartKey != nullptr || RangeEndKey != nullptr; }
  bool IsFiltered() const { return HasFilter() || IsRangeActive() || HasKeyFields(); }

  TVelRecordBitmap& Bitmap();
  TVelIndexPositionCache& PositionCache() { return *position_cache_; }

  std::string TableName;
  int32_t SessionID = 0;
  uint8_t InTransaction = 0;
  const TVelFieldDefs* FieldDefs = nullptr;  // borrowed from the table
  int32_t RecordBufferSize = 0;
  int32_t RecordDataOffset = 0;
  TVelRecordID RecordID;
  uint8_t BOF = 1;
  uint8_t EOF_ = 0;
  int32_t CurrentIndexID = -1;
  uint8_t* CurrentKeyBuffer = nullptr;  // only while TVelTableData::GetRecord runs
  int32_t DistinctKeyFieldCount = 0;
  // Range keys are record buffers whose leading index fields hold the key; borrowed.
  uint8_t* RangeStartKey = nullptr;
  uint8_t* RangeEndKey = nullptr;
  int32_t RangeStartKeyFieldCount = 0;
  int32_t RangeEndKeyFieldCount = 0;
  uint8_t RangeStartExclusive = 0;
  uint8_t RangeEndExclusive = 0;
  int32_t RangeKeySize = 0;
  uint8_t* SearchKeyBuffer = nullptr;  // borrowed
  int32_t SearchKeyFieldCount = 0;
  TVelCursorCondition* FilterExpression = nullptr;  // borrowed
  TVelCursorCondition* SQLCondition = nullptr;      // borrowed
  std::function<bool(const uint8_t*)> FilterCallback;
  // Where a search that fills the bitmap from its start may answer from the entries of the
  // index it walks instead, when they hold every field listed there (TVelCoveredRows);
  // borrowed, nullptr: never.
  TVelCoveredRows* Covered = nullptr;
  uint8_t ExclusiveRequest = 0;
  uint8_t DisableTempFiles = 0;
  uint8_t TemporaryResult = 0;

 private:
  friend class TVelLentRecordBuffer;
  struct Slot {
    uint8_t* current = nullptr;
    uint8_t* owned = nullptr;
    TVelLentRecordBuffer* innermost_loan = nullptr;
  };
  Slot& SlotOf(TVelRecordSlot slot) { return slots_[static_cast<int>(slot)]; }

  Slot slots_[2];
  TVelTableData* table_ = nullptr;
  std::unique_ptr<TVelRecordBitmap> bitmap_;
  std::unique_ptr<TVelIndexPositionCache> position_cache_;
};

// Keeps where a cursor stands for the scope of a read beside that place, and puts it back
// when the scope ends unless told otherwise: the record ID, BOF and EOF, and the copy of the
// row stood on (TVelIndexPositionCache::stood_on), from which an index step places itself
// when another workstation deleted the row or put a new row into its slot. A read of the
// current record notes what it read as that copy; a read beside the row stood on (a re-read
// that then refuses, a lookup or a bookmark check of another row, a memo read) must not
// leave it so, or the next step goes on from the row read aside, not from the row shown.
class TVelPositionKeeper {
 public:
  explicit TVelPositionKeeper(TVelCursor& cursor);
  // Puts back what is not kept.
  ~TVelPositionKeeper();
  TVelPositionKeeper(const TVelPositionKeeper&) = delete;
  TVelPositionKeeper& operator=(const TVelPositionKeeper&) = delete;
  // The reads moved the cursor: it stays where they left it, with the copy they noted.
  void Keep() { keep_position_ = keep_copy_ = true; }
  // The reads read the row stood on as it is shown: the place goes back, their copy stays.
  void KeepCopy() { keep_copy_ = true; }

 private:
  TVelCursor& cursor_;
  TVelCursorPosition position_;
  std::vector<uint8_t> stood_on_;
  int32_t stood_index_;
  TVelRecordID stood_id_;
  bool keep_position_ = false;
  bool keep_copy_ = false;
};

}  // namespace vel
