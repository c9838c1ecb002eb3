#include "engine/core/table/cursor.h"

#include "engine/core/base/error_codes.h"
#include "engine/core/base/memory_manager.h"
#include "engine/core/base/vel_exception.h"
#include "engine/core/schema/field_defs.h"
#include "engine/core/table/record_bitmap.h"
#include "engine/core/table/table_data.h"

namespace vel {

TVelCursor::TVelCursor() : position_cache_(std::make_unique<TVelIndexPositionCache>()) {}

TVelCursor::~TVelCursor() {
  DetachTableData();
  if (RecordBuffer) MemoryManager().FreeAndNillMem(reinterpret_cast<void*&>(RecordBuffer));
  if (OldRecordBuffer) MemoryManager().FreeAndNillMem(reinterpret_cast<void*&>(OldRecordBuffer));
}

void TVelCursor::AttachTableData(TVelTableData* table) {
  if (!table) Raise(kErrNullInternalTVelRecordBitmap);
  DetachTableData();
  TVelTableLock lock(*table);
  table->OpenTable(*this);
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

uint8_t TVelCursor::GetRecord(uint8_t mode) {
  if (!table_) Raise(kErrNullInternalTVelRecordBitmap);
  TVelTableLock lock(*table_);
  return table_->GetRecord(*this, mode);
}

TVelRecordBitmap& TVelCursor::Bitmap() {
  if (!bitmap_) Raise(kErrNullInternalTVelRecordBitmap);
  return *bitmap_;
}

}  // namespace vel
