/*
 * Carries out record, BLOB and positioning operations on a table held in memory, keeping its
 * record array, index pages, BLOB blocks and the cursor's bitmap in step. A value written by
 * SaveBlob is at first named just by the cursor's buffer and listed in unowned_blobs_;
 * InsertRecord or UpdateRecord then runs OwnBlobs on the buffer before storing it. Update and
 * delete copy the stored bytes first, because the old handles are needed afterwards to release
 * replaced blocks. Record IDs carry the array index in their page part and zero in the other.
 */
#include "engine/core/storage/memory_table_data.h"

#include <cstring>
#include <vector>

#include "engine/core/base/data_types.h"
#include "engine/core/base/error_codes.h"
#include "engine/core/base/memory_manager.h"
#include "engine/core/base/scope_guard.h"
#include "engine/core/base/vel_exception.h"
#include "engine/core/schema/field_defs.h"
#include "engine/core/storage/blob_value_stream.h"
#include "engine/core/storage/table_data_support.h"
#include "engine/core/table/record_bitmap.h"

namespace vel {

TVelMemoryTableData::TVelMemoryTableData(TVelDatabaseData* database, int32_t record_growth_step)
    : TVelInProcessTableData(database),
      record_growth_step_(record_growth_step),
      page_manager_(std::make_unique<TVelMemoryPageManager>()) {
  // A plain alias of the store that page_manager_ owns; the destructor clears it before the store
  // is freed.
  PageManager = page_manager_.get();
  DisableTempFiles = 1;  // BLOB streams of memory tables never go to files
}

TVelMemoryTableData::~TVelMemoryTableData() {
  // A destructor cannot report a failure; the table's memory is released either way.
  CleanupQuietly([&] {
    // Emptying needs the field definitions and the record slots to find the BLOB handles, so it
    // runs while the managers still exist.
    EmptyTable(nullptr);
    if (IndexManager) DeleteAllIndexes(nullptr);
    page_manager_->CommitSession(kSystemSessionID);
  });
  // Values saved during an edit but never stored are named by no record, so the walk in EmptyTable
  // misses them.
  for (uint32_t handle : unowned_blobs_) {
    if (blobs_.IsLive(handle)) blobs_.Release(handle);
  }
  // The index objects use the page store: they go before it.
  DestroyManagers();
  PageManager = nullptr;
  page_manager_.reset();
}

void TVelMemoryTableData::CreateRecordManager() {
  // The old record array is freed before the new one is built, so the two never take up memory
  // together.
  RecordManager.reset();
  RecordManager =
      std::make_unique<TVelMemoryRecordManager>(GetRecordBufferSize(), record_growth_step_);
}

void TVelMemoryTableData::SetConstraintDefs(TVelConstraintDefs& constraint_defs) {
  ConstraintManager.reset();
  CheckConstraintKinds(constraint_defs);
  ConstraintManager = std::make_unique<TVelBaseConstraintManager>(*this);
  TVelTableData::SetConstraintDefs(constraint_defs);
}

void TVelMemoryTableData::CreateTable(TVelCursor& cursor, TVelFieldDefs& field_defs,
                                      TVelIndexDefs& index_defs,
                                      TVelConstraintDefs& constraint_defs) {
  TVelTableLock lock(*this);
  // Tested before anything is assigned, so a refused call leaves the name and definitions as they
  // were.
  if (field_defs.GetCount() == 0) Raise(kErrCreateTableNoFieldsCreateTable);
  Name = cursor.TableName;
  SetFieldDefs(field_defs);
  SetIndexDefs(index_defs);
  SetConstraintDefs(constraint_defs);
  // The record manager gets its record size from GetRecordBufferSize(), so the field definitions
  // have to be set first.
  CreateRecordManager();
  GetRecordBufferInfo(cursor);
  IndexManager->CreateAllIndexes(cursor.SessionID, true);
  if (!cursor.InTransaction) page_manager_->CommitSession(cursor.SessionID);
}

void TVelMemoryTableData::EmptyTable(TVelCursor* cursor) {
  TVelTableLock lock(*this);
  TVelTableData::EmptyTable(cursor);
  // There is no record manager when the destructor empties a table whose storage was never
  // created.
  if (TVelMemoryRecordManager* records = Records()) {
    if (FieldManager && FieldManager->HasBlobFields() && records->RecordCount > 0) {
      // The handles live in the record slots, so the blocks must be released before the records
      // are cleared; afterwards nothing would name them.
      const TVelMemoryRecords& store = records->Records();
      for (int64_t i = store.First(); i <= store.Last(); ++i) {
        // A null slot is a hole left in the array and has no handles to release.
        if (const uint8_t* slot = store.Slot(i)) ReleaseReplacedBlobs(slot, nullptr);
      }
    }
    records->EmptyTable(kSystemSessionID);
  }
  page_manager_->CommitSession(kSystemSessionID);
}

int64_t TVelMemoryTableData::GetMaxRecordPosition(int32_t) {
  // Positions are array indexes, which run past the record count once there are holes.
  TVelMemoryRecordManager* records = Records();
  if (!records || records->RecordCount == 0) return 0;
  // With records at indexes 0, 4 and 9 the result is 10, although the record count is 3.
  return static_cast<int64_t>(records->Records().Last()) + 1;
}

void TVelMemoryTableData::PositionToRecordID(TVelRecordID& record_id, int64_t position) {
  record_id = {static_cast<int32_t>(position), 0};
}

uint32_t TVelMemoryTableData::BlobHandle(const uint8_t* buffer, int32_t field_no) const {
  if (IsFieldNull(buffer, field_no)) return 0;
  uint32_t handle = 0;
  // Copied bytewise because the field's offset in the record need not be aligned for a 32-bit
  // read.
  std::memcpy(&handle, buffer + FieldManager->FieldDefs.GetItem(field_no).MemoryOffset, 4);
  return handle;
}

// Erasing from the set doubles as the ownership test: a handle that a stored record names is not
// in the set, so its block stays.
void TVelMemoryTableData::ReleaseIfUnowned(uint32_t handle) {
  if (handle != 0 && unowned_blobs_.erase(handle) != 0 && blobs_.IsLive(handle)) {
    blobs_.Release(handle);
  }
}

// Compares the buffers field by field. If the old record names 5 and 6 and the new one 5 and 9,
// only 6 is released; a field that became null reads as 0 and so releases its old block too.
// Callers run this after the record change has succeeded.
void TVelMemoryTableData::ReleaseReplacedBlobs(const uint8_t* old_buffer,
                                               const uint8_t* new_buffer) {
  const TVelFieldDefs& defs = FieldManager->FieldDefs;
  for (int32_t i = 0; i < defs.GetCount(); ++i) {
    if (!IsBlobDataType(defs.GetItem(i).StorageType)) continue;
    const uint32_t old_handle = BlobHandle(old_buffer, i);
    if (old_handle == 0 || (new_buffer && BlobHandle(new_buffer, i) == old_handle)) continue;
    // FreeBlobField may already have released this block, and the test prevents a second release.
    if (blobs_.IsLive(old_handle)) blobs_.Release(old_handle);
  }
}

void TVelMemoryTableData::OwnBlobs(uint8_t* buffer, const uint8_t* stored) {
  const TVelFieldDefs& defs = FieldManager->FieldDefs;
  for (int32_t i = 0; i < defs.GetCount(); ++i) {
    if (!IsBlobDataType(defs.GetItem(i).StorageType)) continue;
    const uint32_t handle = BlobHandle(buffer, i);
    // The same handle in the same field of the stored record already belongs to that record, so an
    // unchanged value is not copied.
    if (handle == 0 || (stored && BlobHandle(stored, i) == handle)) continue;
    // Erasing the handle from the set is the whole takeover: the block stays where it is and the
    // record now answers for it.
    if (unowned_blobs_.erase(handle) != 0 || !blobs_.IsLive(handle)) continue;
    // For example, inserting a buffer copied from a record that names 7 finds 7 live but not in
    // the set, so the new record gets a duplicate under another handle and deleting either record
    // leaves the other's value intact.
    const uint32_t copy = blobs_.Duplicate(handle);
    std::memcpy(buffer + defs.GetItem(i).MemoryOffset, &copy, 4);
  }
}

void TVelMemoryTableData::FreeBlobField(uint8_t* buffer, int32_t field_no) {
  if (!FieldManager || !FieldManager->HasBlobFields() || IsFieldNull(buffer, field_no)) return;
  const uint32_t handle = BlobHandle(buffer, field_no);
  if (handle == 0) Raise(kErrBlobHandleUnknown);
  blobs_.Release(handle);
  unowned_blobs_.erase(handle);
  // The four handle bytes stay in the buffer; the null flag is what makes BlobHandle return 0 from
  // here on.
  SetFieldNull(buffer, field_no, true);
}

void TVelMemoryTableData::SaveBlob(TVelCursor& cursor, int32_t field_no, TVelStream& data) {
  TVelTableLock lock(*this);
  auto* value = dynamic_cast<TVelBlobValueStream*>(&data);
  // An unmodified stream has nothing to store, and the buffer keeps the handle it has.
  if (value && !value->Modified()) return;
  if (!cursor.RecordBuffer) Raise(kErrNullInternalSaveBlob);
  const TVelFieldDef& field = FieldManager->FieldDefs.GetItem(field_no);
  uint8_t* place = cursor.RecordBuffer + field.MemoryOffset;
  // The block the buffer named before: kept while a stored record owns it (released when
  // the record is updated), released now when only this edit made it.
  const uint32_t previous = BlobHandle(cursor.RecordBuffer, field_no);
  // An empty value is stored as null, without a block of its own.
  if (data.GetSize() == 0) {
    std::memset(place, 0, 4);
    SetFieldNull(cursor.RecordBuffer, field_no, true);
    ReleaseIfUnowned(previous);
    return;
  }
  uint32_t handle = 0;
  if (value) {
    const TVelCompressedBLOBStream& compressed = value->Value();
    // The stream's base already holds the compressed form, so it is stored as it is, with the
    // block count and size needed to read it back.
    handle = blobs_.Save(value->Base(), {static_cast<int32_t>(compressed.Descriptor().block_count),
                                         compressed.UncompressedSize()});
  } else {
    // A plain stream of uncompressed bytes: stored in the field's compressed form.
    TVelMemoryStream base;
    const TVelBlobValueHeader header = CompressPlainStream(data, field, base);
    handle = blobs_.Save(base, header);
  }
  unowned_blobs_.insert(handle);
  std::memcpy(place, &handle, 4);
  SetFieldNull(cursor.RecordBuffer, field_no, false);
  // The earlier block goes last: if saving throws, the buffer still names a block that can be
  // read.
  ReleaseIfUnowned(previous);
  if (value) value->SetModified(false);
}

std::unique_ptr<TVelStream> TVelMemoryTableData::OpenBlob(TVelCursor& cursor, uint8_t,
                                                          int32_t field_no, uint8_t open_mode) {
  TVelTableLock lock(*this);
  const TVelFieldDef& field = FieldManager->FieldDefs.GetItem(field_no);
  if (field.BlobBlockSize == 0) Raise(kErrStreamBlockSize0OpenBlob);
  auto base = std::make_unique<TVelTemporaryStream>(true);
  TVelCompressedStreamDescriptor d = BlobDescriptorOf(field);
  // Mode 0 and null fields start from an empty stream. The buffer and any block it names stay
  // untouched until SaveBlob.
  if (open_mode == 0 || !cursor.RecordBuffer || IsFieldNull(cursor.RecordBuffer, field_no)) {
    return std::make_unique<TVelBlobValueStream>(std::move(base), true, d, field_no, open_mode);
  }
  const uint32_t handle = BlobHandle(cursor.RecordBuffer, field_no);
  if (handle == 0) Raise(kErrNullInternalLoad);
  // The value is loaded into the stream's own temporary base, so edits made there reach the table
  // only through SaveBlob.
  const TVelBlobValueHeader header = blobs_.Load(handle, *base);
  d.block_count = header.block_count;
  d.uncompressed_size = header.uncompressed_size;
  return std::make_unique<TVelBlobValueStream>(std::move(base), false, d, field_no, open_mode);
}

void TVelMemoryTableData::KeepBitmap(TVelCursor& cursor, bool written) {
  TVelRecordBitmap& bitmap = cursor.Bitmap();
  if (!bitmap.Active) return;
  // An update can move a record out of the cursor's filter, so a written record may have to be
  // excluded as well.
  if (written && IsRecordAccepted(cursor)) {
    bitmap.Include(cursor.RecordID);
  } else {
    bitmap.Exclude(cursor.RecordID);
  }
}

void TVelMemoryTableData::CommitChange(TVelCursor& cursor) {
  if (!cursor.InTransaction) page_manager_->CommitSession(cursor.SessionID);
}

bool TVelMemoryTableData::InsertRecord(TVelCursor& cursor) {
  TVelTableLock lock(*this);
  if (!RecordManager) Raise(kErrNullInternalInsertRecord);
  if (!cursor.RecordBuffer) Raise(kErrNullInternalSaveBlob);
  // Must come before the record is stored, since it may replace handles in the buffer and the
  // record has to hold the final ones.
  if (FieldManager->HasBlobFields()) OwnBlobs(cursor.RecordBuffer, nullptr);
  if (!RecordManager->InsertRecord(cursor.SessionID, cursor.RecordBuffer, cursor.RecordID)) {
    return false;
  }
  KeepBitmap(cursor, true);
  IndexManager->InsertRecord(cursor.SessionID, cursor.RecordBuffer, cursor.RecordID);
  cursor.BOF = 0;
  cursor.EOF_ = 0;
  CommitChange(cursor);
  return true;
}

bool TVelMemoryTableData::UpdateRecord(TVelCursor& cursor) {
  TVelTableLock lock(*this);
  if (!RecordManager) Raise(kErrNullInternalUpdateRecord);
  if (!cursor.RecordBuffer) Raise(kErrNoRecordBufferToUpdateInMemory);
  const uint8_t* slot = Records()->Records().Slot(cursor.RecordID.page);
  if (!slot) return false;
  // Copied because the update replaces the slot's contents, while the old handles are compared
  // again at the end.
  const std::vector<uint8_t> stored(slot, slot + RecordManager->RecordSize);
  const bool blobs = FieldManager->HasBlobFields();
  if (blobs) OwnBlobs(cursor.RecordBuffer, stored.data());
  // The indexes change first, so if this throws the record array and the BLOB blocks of the stored
  // record are still untouched.
  IndexManager->UpdateRecord(cursor.SessionID, cursor.OldRecordBuffer, cursor.RecordBuffer,
                             cursor.RecordID);
  if (!RecordManager->UpdateRecord(cursor.SessionID, cursor.RecordBuffer, cursor.RecordID)) {
    return false;
  }
  if (blobs) ReleaseReplacedBlobs(stored.data(), cursor.RecordBuffer);
  KeepBitmap(cursor, true);
  CommitChange(cursor);
  return true;
}

bool TVelMemoryTableData::DeleteRecord(TVelCursor& cursor) {
  TVelTableLock lock(*this);
  if (!RecordManager) Raise(kErrNullInternalDeleteRecord);
  const uint8_t* slot = Records()->Records().Slot(cursor.RecordID.page);
  if (!slot) return false;
  const std::vector<uint8_t> stored(slot, slot + RecordManager->RecordSize);

  // Looked up while the record and its index entries still exist, as the search starts from the
  // cursor's present position.
  TVelRecordID neighbour;
  const bool has_neighbour = FindNeighbour(cursor, neighbour);

  IndexManager->DeleteRecord(cursor.SessionID, cursor.RecordBuffer, cursor.RecordID);
  const int32_t noted = RecordManager->ChangeCounter;
  if (!RecordManager->DeleteRecord(cursor.SessionID, cursor.RecordID)) return false;
  TVelRecordBitmap& bitmap = cursor.Bitmap();
  if (bitmap.Active) {
    bitmap.Exclude(cursor.RecordID);
    // If the bitmap was current at counter 41 and this delete moves the counter to 42, excluding
    // the record was all it needed, so its snapshot advances to 42. A bitmap that was already
    // behind, or one of a filtered cursor, keeps its old snapshot.
    if (bitmap.Snapshot == noted && !cursor.IsFiltered()) {
      bitmap.Snapshot = RecordManager->ChangeCounter;
    }
  }
  if (FieldManager->HasBlobFields()) ReleaseReplacedBlobs(stored.data(), nullptr);
  if (has_neighbour) {
    cursor.BOF = 0;
    cursor.EOF_ = 0;
    cursor.RecordID = neighbour;
  } else {
    // With no neighbour to move to, the cursor rests at BOF and its record ID is left unchanged.
    cursor.BOF = 1;
    cursor.EOF_ = 0;
  }
  CommitChange(cursor);
  return true;
}

void TVelMemoryTableData::InternalSetRecNo(TVelCursor& cursor, int64_t rec_no) {
  TVelTableLock lock(*this);
  if (!RecordManager) Raise(kErrNullInternalInternalSetRecNo);
  // Record numbers start at 1 and skip holes: with records at indexes 0, 2 and 5, number 3 becomes
  // ordinal 2 and then index 5. A result of -1 leaves the cursor where it is.
  const int32_t index = Records()->Records().RecordNoToIndex(rec_no - 1);
  if (index != -1) cursor.RecordID = {index, 0};
}

int64_t TVelMemoryTableData::InternalGetRecNo(TVelCursor& cursor) {
  TVelTableLock lock(*this);
  if (!RecordManager) Raise(kErrNullInternalInternalGetRecNo);
  return Records()->Records().IndexToRecordNo(cursor.RecordID.page);
}

int64_t TVelMemoryTableData::InternalGetRecordCount(TVelCursor&) {
  TVelTableLock lock(*this);
  if (!RecordManager) Raise(kErrNullInternalInternalGetRecordCount);
  return RecordManager->RecordCount;
}

int64_t TVelMemoryTableData::GetLastAutoincValue(int32_t field_no,
                                                 TVelSessionNamedObjects& session) {
  return FieldManager ? FieldManager->GetLastSequenceValue(session, field_no) : 0;
}

}  // namespace vel
