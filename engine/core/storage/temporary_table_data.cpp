/*
 * Runs a table whose records are appended to a record manager, whose index pages live in a
 * temporary page store and whose BLOB values sit in a separate store, reached by an offset kept in
 * the record. CreateTable comes first, since it builds these parts in the order they depend on
 * each other. InsertRecord then stores the cursor's record buffer and passes the new record ID to
 * the cursor's bitmap and to the indexes. SaveBlob writes its offset into that same buffer, so it
 * has to run before InsertRecord for the stored record to refer to the value.
 */
#include "engine/core/storage/temporary_table_data.h"

#include <cstring>

#include "engine/core/base/data_types.h"
#include "engine/core/base/error_codes.h"
#include "engine/core/base/scope_guard.h"
#include "engine/core/base/vel_exception.h"
#include "engine/core/schema/field_defs.h"
#include "engine/core/storage/blob_value_stream.h"
#include "engine/core/storage/table_data_support.h"
#include "engine/core/table/record_bitmap.h"

namespace vel {

TVelTemporaryTableData::TVelTemporaryTableData(TVelDatabaseData* database,
                                               int32_t record_growth_step,
                                               int32_t write_buffer_records, int64_t memory_limit)
    : TVelInProcessTableData(database),
      record_growth_step_(record_growth_step),
      write_buffer_records_(write_buffer_records),
      memory_limit_(memory_limit) {}

TVelTemporaryTableData::~TVelTemporaryTableData() {
  // A destructor cannot report a failure; the files go with their objects either way.
  CleanupQuietly([&] {
    // Emptying the table and deleting the indexes still use the managers and the page store, so
    // this runs before either is destroyed.
    EmptyTable(nullptr);
    if (IndexManager) DeleteAllIndexes(nullptr);
    if (page_manager_) page_manager_->CommitSession(kSystemSessionID);
  });
  DestroyManagers();  // the index objects use the page store: they go before it
  // PageManager is a plain pointer to the object page_manager_ owns; it is cleared first so that
  // it does not outlive the store.
  PageManager = nullptr;
  page_manager_.reset();
}

void TVelTemporaryTableData::CreateRecordManager() {
  // The old store gives back its memory and file before the new one is made, so the two do not
  // exist side by side.
  RecordManager.reset();
  RecordManager = std::make_unique<TVelTemporaryRecordManager>(
      GetRecordBufferSize(), write_buffer_records_, record_growth_step_, DisableTempFiles != 0,
      memory_limit_);
}

void TVelTemporaryTableData::SetConstraintDefs(TVelConstraintDefs& constraint_defs) {
  ConstraintManager.reset();
  ConstraintManager = std::make_unique<TVelBaseConstraintManager>(*this);
  TVelTableData::SetConstraintDefs(constraint_defs);
}

void TVelTemporaryTableData::CreateTable(TVelCursor& cursor, TVelFieldDefs& field_defs,
                                         TVelIndexDefs& index_defs,
                                         TVelConstraintDefs& constraint_defs) {
  TVelTableLock lock(*this);
  if (field_defs.GetCount() == 0) Raise(kErrNoFieldsForTemporaryTable);
  Name = cursor.TableName;
  DisableTempFiles = cursor.DisableTempFiles;
  // The indexes of the old store go first: they use its pages.
  IndexManager.reset();
  page_manager_ = std::make_unique<TVelTemporaryPageManager>(DisableTempFiles != 0, memory_limit_);
  PageManager = page_manager_.get();
  // The definitions are set before CreateRecordManager, which asks GetRecordBufferSize() for the
  // record size, and before HasBlobFields() is asked.
  SetFieldDefs(field_defs);
  SetIndexDefs(index_defs);
  SetConstraintDefs(constraint_defs);
  CreateRecordManager();
  GetRecordBufferInfo(cursor);
  blob_store_.reset();
  // Without BLOB fields blob_store_ stays null, and SaveBlob and OpenBlob raise instead of
  // touching the record.
  if (FieldManager->HasBlobFields()) {
    blob_store_ = std::make_unique<TVelTemporaryBlobStore>(DisableTempFiles != 0);
  }
  // Index creation comes last because it needs the new page store and the definitions set above.
  IndexManager->CreateAllIndexes(cursor.SessionID, true);
  if (!cursor.InTransaction) CommitPages(cursor.SessionID);
}

void TVelTemporaryTableData::EmptyTable(TVelCursor*) {
  TVelTableLock lock(*this);
  // BLOB values and records are dropped in the same call, since a record's offset has no meaning
  // without its store. The cursor argument is not used, and the pages are committed for the system
  // session.
  blob_store_.reset();
  TVelTableData::EmptyTable(nullptr);
  if (RecordManager) RecordManager->EmptyTable(kSystemSessionID);
  CommitPages(kSystemSessionID);
}

void TVelTemporaryTableData::ServeRecordsFrom(std::unique_ptr<TVelBaseRecordManager> records) {
  TVelTableLock lock(*this);
  if (!RecordManager) Raise(kErrNoTemporaryRecordManager);
  // The new manager continues the old count and adds one: if the old counter stood at 7, the new
  // one starts at 8, so a snapshot taken at 7 no longer matches. CountChange can raise on
  // overflow, and it does so before the move, which leaves the table with its old manager.
  records->ChangeCounter = RecordManager->ChangeCounter;
  records->CountChange();
  RecordManager = std::move(records);
}

int64_t TVelTemporaryTableData::GetMaxRecordPosition(int32_t) {
  return RecordManager ? RecordManager->RecordCount : 0;
}

// A position is the 0-based append number, so this and PositionToRecordID are plain conversions
// that read no record.
int64_t TVelTemporaryTableData::RecordIDToPosition(const TVelRecordID& record_id) {
  return TVelTemporaryRecordManager::RecordNoOf(record_id);
}

void TVelTemporaryTableData::PositionToRecordID(TVelRecordID& record_id, int64_t position) {
  record_id = TVelTemporaryRecordManager::RecordIDOf(position);
}

void TVelTemporaryTableData::SaveBlob(TVelCursor& cursor, int32_t field_no, TVelStream& data) {
  TVelTableLock lock(*this);
  if (!blob_store_) Raise(kErrNoTemporaryBlobToSave);
  auto* value = dynamic_cast<TVelBlobValueStream*>(&data);
  // An unchanged value keeps the offset already in the record; appending it again would only store
  // a second copy.
  if (value && !value->Modified()) return;
  if (!cursor.RecordBuffer()) Raise(kErrNoRecordBufferForTemporaryBlobs);
  const TVelFieldDef& field = FieldManager->FieldDefs.GetItem(field_no);
  // An empty value is stored as null: nothing is appended, and the 8 offset bytes stay as they
  // were, because OpenBlob tests the null bit before it reads them.
  if (data.GetSize() == 0) {
    SetFieldNull(cursor.RecordBuffer(), field_no, true);
    return;
  }
  int64_t offset = 0;
  // A BLOB value stream already holds its compressed form, so its base is appended as it is, with
  // its block count and uncompressed size as header. Other streams are compressed first.
  if (value) {
    const TVelCompressedBLOBStream& compressed = value->Value();
    offset = blob_store_->Append(
        value->Base(),
        {static_cast<int32_t>(compressed.Descriptor().block_count), compressed.UncompressedSize()});
    // Cleared only after Append has returned, so a failed append leaves the value marked as
    // modified and a later save tries again.
    value->SetModified(false);
  } else {
    TVelMemoryStream base;
    const TVelBlobValueHeader header = CompressPlainStream(data, field, base);
    offset = blob_store_->Append(base, header);
  }
  std::memcpy(cursor.RecordBuffer() + field.MemoryOffset, &offset, 8);
  SetFieldNull(cursor.RecordBuffer(), field_no, false);
}

std::unique_ptr<TVelStream> TVelTemporaryTableData::OpenBlob(TVelCursor& cursor, uint8_t flag,
                                                             int32_t field_no, uint8_t open_mode) {
  TVelTableLock lock(*this);
  if (!blob_store_) Raise(kErrNoTemporaryBlobToOpen);
  const TVelFieldDef& field = FieldManager->FieldDefs.GetItem(field_no);
  auto base = std::make_unique<TVelTemporaryStream>(DisableTempFiles != 0);
  TVelCompressedStreamDescriptor d = BlobDescriptorOf(field);
  // In these cases there is no stored value to load, so the stream starts on the empty base with
  // the field's default descriptor. The null test comes last because it needs a record buffer.
  if (flag || open_mode == 0 || !cursor.RecordBuffer() ||
      IsFieldNull(cursor.RecordBuffer(), field_no)) {
    return std::make_unique<TVelBlobValueStream>(std::move(base), true, d, field_no, open_mode);
  }
  int64_t offset = 0;
  std::memcpy(&offset, cursor.RecordBuffer() + field.MemoryOffset, 8);
  const TVelBlobValueHeader header = blob_store_->Load(offset, *base);
  // The block count and size belong to the stored value, not to the field, so they replace the
  // defaults in the descriptor.
  d.block_count = header.block_count;
  d.uncompressed_size = header.uncompressed_size;
  return std::make_unique<TVelBlobValueStream>(std::move(base), false, d, field_no, open_mode);
}

bool TVelTemporaryTableData::InsertRecord(TVelCursor& cursor) {
  TVelTableLock lock(*this);
  if (!RecordManager) Raise(kErrNoTemporaryRecordManager);
  if (!cursor.RecordBuffer()) Raise(kErrNoRecordBufferForTemporaryBlobs);
  // The record manager goes first because it fills cursor.RecordID, which the bitmap and the
  // indexes use below. When it returns false, neither of them has been touched.
  if (!RecordManager->InsertRecord(cursor.SessionID, cursor.RecordBuffer(), cursor.RecordID))
    return false;
  TVelRecordBitmap& bitmap = cursor.Bitmap();
  // An active bitmap holds the cursor's current selection, so the new record is tested at once
  // rather than by running the search again.
  if (bitmap.Active) {
    if (IsRecordAccepted(cursor)) {
      bitmap.Include(cursor.RecordID);
    } else {
      bitmap.Exclude(cursor.RecordID);
    }
  }
  IndexManager->InsertRecord(cursor.SessionID, cursor.RecordBuffer(), cursor.RecordID);
  cursor.BOF = 0;
  cursor.EOF_ = 0;
  if (!cursor.InTransaction) CommitPages(cursor.SessionID);
  return true;
}

void TVelTemporaryTableData::InternalSetRecNo(TVelCursor& cursor, int64_t rec_no) {
  TVelTableLock lock(*this);
  if (!RecordManager) Raise(kErrNoTemporaryRecordsToSetRecNo);
  // Record numbers are 1-based for the caller and 0-based in the store: 5 becomes 4, while 1, 0
  // and negative numbers all become 0. InternalGetRecNo adds the 1 back.
  cursor.RecordID = TVelTemporaryRecordManager::RecordIDOf(rec_no < 2 ? 0 : rec_no - 1);
}

int64_t TVelTemporaryTableData::InternalGetRecNo(TVelCursor& cursor) {
  TVelTableLock lock(*this);
  if (!RecordManager) Raise(kErrNoTemporaryRecordsToGetRecNo);
  return TVelTemporaryRecordManager::RecordNoOf(cursor.RecordID) + 1;
}

int64_t TVelTemporaryTableData::InternalGetRecordCount(TVelCursor&) {
  TVelTableLock lock(*this);
  if (!RecordManager) Raise(kErrNoTemporaryRecordsToCount);
  return RecordManager->RecordCount;
}

}  // namespace vel
