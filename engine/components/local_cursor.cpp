/*
 * Stands one cursor on one table of the session's database and carries records, BLOB streams and
 * edits between the cursor's buffers and the table object. Opening finds or makes the table
 * object, attaches to it and copies its field, index and constraint definitions; the offsets
 * derived there are what the record and field methods work with. Session state is taken over again
 * by SyncSession as operations begin. Edit takes locks that Post or Cancel gives back, and a
 * refused write is left in LastErrorCode until RaiseLastError turns it into an exception. Callers
 * number fields by the visible list, while records and tables use the table's own numbers;
 * TableFieldNo leads from one to the other.
 */
#include "engine/components/local_cursor.h"

#include <cstring>

#include "engine/components/base_session.h"
#include "engine/components/engine_error.h"
#include "engine/components/local_session.h"
#include "engine/core/base/error_codes.h"
#include "engine/core/base/memory_manager.h"
#include "engine/core/base/program_name.h"
#include "engine/core/base/scope_guard.h"
#include "engine/core/base/value_conversion.h"
#include "engine/core/base/vel_exception.h"
#include "engine/core/pages/database_data.h"
#include "engine/core/storage/disk_table_data.h"
#include "engine/core/storage/memory_database_data.h"
#include "engine/core/storage/process_database.h"
#include "engine/core/table/record_buffer.h"
#include "engine/core/table/table_data.h"
#include "engine/sql/expr/expression.h"

namespace vel {

namespace {

// Frees a disk table object no cursor has open any more (the database keeps the others).
void FreeIfUnused(TVelTableData* table) {
  // A table that keeps its definitions for the next open stays: a statement run again, or
  // the next window on the table, opens it without reading them again.
  auto* disk = dynamic_cast<TVelDiskTableData*>(table);
  // The cast gives null for a null pointer and for a table that is not on disk, so in-memory
  // tables are left alone here.
  if (disk != nullptr && !disk->KeepsDefinitions()) disk->FreeIfNoCursors();
}

// Runs a table-wide operation on a table object no cursor may have open, and frees the
// object afterwards whether the operation succeeded or not.
template <class Operation>
void WithUnopenedTable(TVelTableData* table, Operation&& operation) {
  // Covers an operation that throws. It is dismissed before the ordinary free below, so the free
  // does not run twice and an error it raises on the good path reaches the caller instead of being
  // swallowed.
  ScopeGuard free_on_failure(
      [table]() noexcept { CleanupQuietly([table] { FreeIfUnused(table); }); });
  operation(*table);
  free_on_failure.Dismiss();
  FreeIfUnused(table);
}

// Holds the cursor's database lock for a scope.
class CursorLock {
 public:
  // The cursor must stay attached to its table for the whole scope: Unlock raises without one, and
  // an exception leaving a destructor ends the program.
  explicit CursorLock(TVelLocalCursor& cursor) : cursor_(cursor) { cursor_.Lock(); }
  ~CursorLock() { cursor_.Unlock(); }
  CursorLock(const CursorLock&) = delete;
  CursorLock& operator=(const CursorLock&) = delete;

 private:
  TVelLocalCursor& cursor_;
};

// Locks the database by its own pointer, so it also serves where the cursor has no table attached:
// before a table is found, and in CloseTable, where the table is detached while the lock is held.
class DatabaseLock {
 public:
  explicit DatabaseLock(TVelDatabaseData* db) : db_(db) { db_->Lock(); }
  ~DatabaseLock() { db_->Unlock(); }
  DatabaseLock(const DatabaseLock&) = delete;
  DatabaseLock& operator=(const DatabaseLock&) = delete;

 private:
  TVelDatabaseData* db_;
};

}  // namespace

// ---- TVelLocalBLOBStream

TVelLocalBLOBStream::TVelLocalBLOBStream(std::unique_ptr<TVelStream> data, int32_t field_no,
                                         uint8_t mode, TVelLocalCursor* cursor)
    : Mode(mode), Data(std::move(data)), FieldNo(field_no), Cursor(cursor) {}

// Any resize that succeeds counts as a change, even to the same size; one that throws leaves the
// stream marked as it was.
void TVelLocalBLOBStream::SetSize(int64_t new_size) {
  if (Mode == bomRead) Raise(kErrCannotWriteReadOnlyStream);
  Data->SetSize(new_size);
  modified_ = true;
}

// Returns the bytes the inner stream took. A write that stores nothing, such as a count of 0, does
// not mark the stream modified.
int32_t TVelLocalBLOBStream::Write(const void* buffer, int32_t count) {
  // A write to a stream opened for reading has the number of a second open of the field,
  // with a text of its own: callers that know the number know both.
  if (Mode == bomRead) Raise(kErrBlobFieldAlreadyOpened, "Cannot write to read only stream");
  const int32_t written = Data->Write(buffer, count);
  if (written > 0) modified_ = true;
  return written;
}

// CloseBlob asks this when it decides whether a read stream's value is let go from the record
// buffer.
bool TVelLocalBLOBStream::Modified() const { return modified_; }
void TVelLocalBLOBStream::SetModified(bool value) { modified_ = value; }

// ---- TVelLocalCursor: table operations

TVelLocalCursor::TVelLocalCursor() = default;

// Closing can raise, and nothing may leave a destructor, so the close runs under CleanupQuietly.
TVelLocalCursor::~TVelLocalCursor() {
  CleanupQuietly([&] { CloseTable(); });
}

// The session may have begun or ended a transaction since the last call, so both fields are
// derived again each time. Without a session they keep their last values. Example: no transaction
// but an open batch gives InTransaction = 1.
void TVelLocalCursor::SyncSession() {
  if (!Session) return;
  SessionID = Session->session_id;
  // Inside a batch the table must not commit after each record: the batch commits once.
  InTransaction = (Session->in_transaction || InBatchUpdate) ? 1 : 0;
}

// Raises for no session, for a session that is not a local one and for one with no database, so
// code after this call may use DatabaseData without a test.
void TVelLocalCursor::FetchDatabase() {
  auto* session = dynamic_cast<TVelLocalSession*>(Session);
  if (!session || !session->Database) Raise(kErrPointerIsNilCreateCursor);
  DatabaseData = session->Database;
  SyncSession();
}

bool TVelLocalCursor::IsDiskTable() const {
  return dynamic_cast<TVelDiskTableData*>(TableData()) != nullptr;
}

// Goes by the kind of database the table lives in, not by the table's own class. Edit and
// DeleteCurrent refuse such a table, and WriteRecord skips its constraints.
bool TVelLocalCursor::IsTemporaryTable() const {
  return TableData() && dynamic_cast<TVelTemporaryDatabaseData*>(TableData()->Database);
}

// Together with a disk table this decides whether table and record locks are taken at all; without
// a session the answer is false.
bool TVelLocalCursor::MultiUser() const { return Session && Session->multi_user; }

bool TVelLocalCursor::InUserTransaction() const { return Session && Session->in_transaction; }

// Replaces a table of the same name: the old one is dropped first. The cursor is left closed, so
// OpenTable must follow before records can be used.
void TVelLocalCursor::CreateTable(TVelFieldDefs& field_defs, TVelIndexDefs& index_defs,
                                  TVelConstraintDefs& constraint_defs) {
  CloseTable();
  FetchDatabase();
  // Held from the existence test to the end of the creation. DeleteTable takes the same lock again
  // inside this scope, so this relies on the database lock nesting.
  DatabaseLock lock(DatabaseData);
  if (DatabaseData->TableExists(TableName)) {
    DeleteTable();
    FetchDatabase();
  }
  auto* table = dynamic_cast<TVelTableData*>(DatabaseData->GetTableData(TableName));
  if (!table) Raise(kErrPointerIsNilCreateCursor);
  WithUnopenedTable(table, [&](TVelTableData& t) {
    t.CreateTable(*this, field_defs, index_defs, constraint_defs);
  });
}

// The cursor closes its own hold on the table first, since the drop works on a table object that
// no cursor may have open. An unknown name raises.
void TVelLocalCursor::DeleteTable() {
  CloseTable();
  FetchDatabase();
  DatabaseLock lock(DatabaseData);
  if (!DatabaseData->TableExists(TableName)) RaiseFmt(kErrTable, {ProgramName(TableName)});
  // A process database drops the table by name itself; any other database drops through the table
  // object, which is then freed if unused.
  if (auto* process = dynamic_cast<TVelProcessDatabaseData*>(DatabaseData)) {
    process->DropTable(TableName, this, false);
    return;
  }
  auto* table = dynamic_cast<TVelTableData*>(DatabaseData->GetTableData(TableName));
  if (!table) RaiseFmt(kErrTableNotFoundTableName, {ProgramName(TableName)});
  WithUnopenedTable(table, [&](TVelTableData& t) { t.DropTable(this, false); });
}

// Leaves the cursor closed, like the other table-wide operations here; the caller opens it again
// to go on.
void TVelLocalCursor::EmptyTable() {
  CloseTable();
  FetchDatabase();
  DatabaseLock lock(DatabaseData);
  if (!DatabaseData->TableExists(TableName))
    RaiseFmt(kErrTableEmptyTable, {ProgramName(TableName)});
  auto* table = dynamic_cast<TVelTableData*>(DatabaseData->GetTableData(TableName));
  if (!table) RaiseFmt(kErrTableNotFoundTableNameEmptyTable, {ProgramName(TableName)});
  WithUnopenedTable(table, [&](TVelTableData& t) { t.EmptyTable(this); });
}

// Nothing is changed until all the checks have passed: the old name exists, the names differ, the
// new name is free, the table object is there.
void TVelLocalCursor::RenameTable(const std::string& new_name) {
  CloseTable();
  FetchDatabase();
  DatabaseLock lock(DatabaseData);
  if (!DatabaseData->TableExists(TableName))
    RaiseFmt(kErrTableRenameTable, {ProgramName(TableName)});
  // Tested before the new name is looked up: a table renamed to its own name would otherwise be
  // told that the target already exists.
  if (SameObjectName(TableName, new_name))
    RaiseFmt(kErrCannotRenameTable, {ProgramName(TableName)});
  if (DatabaseData->TableExists(new_name))
    RaiseFmt(kErrRenamedTableExists, {ProgramName(new_name)});
  auto* table = dynamic_cast<TVelTableData*>(DatabaseData->GetTableData(TableName));
  if (!table) RaiseFmt(kErrTableNotFoundTableNameRenameTable, {ProgramName(TableName)});
  WithUnopenedTable(table, [&](TVelTableData& t) { t.RenameTable(new_name, this); });
  // Taken over only after the rename succeeded; when it raises, the cursor still names the table
  // that exists.
  TableName = new_name;
}

// Counts attempts by all cursors together: a call that goes on to fail is counted, a call on an
// open cursor is not. Relaxed order is enough because no other data is published through the
// number.
std::atomic<int64_t> TVelLocalCursor::OpenCount{0};

void TVelLocalCursor::OpenTable() {
  if (Opened) return;
  OpenCount.fetch_add(1, std::memory_order_relaxed);
  FetchDatabase();
  DatabaseLock lock(DatabaseData);
  TVelDatabaseTable* found = DatabaseData->FindTableData(TableName);
  // A process database must already hold the table, so an unknown name is an error there. Other
  // databases get a table object made for the name, and attaching works on that.
  if (!found) {
    if (dynamic_cast<TVelProcessDatabaseData*>(DatabaseData))
      RaiseFmt(kErrTableNotFoundTableNameOpenTable, {ProgramName(TableName)});
    found = DatabaseData->CreateTableData(TableName);
  }
  auto* table = dynamic_cast<TVelTableData*>(found);
  if (!table) Raise(kErrPointerIsNilCreateCursor);
  // An attach that fails must not leave behind a table object that no cursor uses. FreeIfUnused
  // spares one that other cursors have open or that keeps its definitions.
  ScopeGuard free_on_failure(
      [table]() noexcept { CleanupQuietly([table] { FreeIfUnused(table); }); });
  AttachTable(table);
  free_on_failure.Dismiss();
}

// Order matters: the session number is set before the table sees the cursor, the definitions are
// copied from the table just attached, and Opened is set last, so a failure on the way does not
// mark the cursor open. DatabaseData is taken from the table only when nobody fetched it before.
void TVelLocalCursor::AttachTable(TVelTableData* table) {
  SyncSession();
  AttachTableData(table);
  if (!DatabaseData) DatabaseData = table->Database;
  BOF = 1;
  EOF_ = 0;
  ReloadIndexDefs();
  InitFieldDefs();
  Opened = true;
}

// Gives the cursor its own copies of the definitions and works out the record layout from them. It
// must run again whenever the table's fields change, as RenameField does, or offsets and names go
// stale.
void TVelLocalCursor::InitFieldDefs() {
  TVelTableData* table = TableData();
  if (!table) Raise(kErrPointerIsNilCreateCursor);
  const TVelFieldDefs& source = table->FieldManager->FieldDefs;
  TableFieldDefs = std::make_unique<TVelFieldDefs>();
  TableFieldDefs->Assign(source);
  TableFieldDefs->CalcOffsets();
  // Field numbers are made equal to list positions, counted from 0, because they are used as
  // indexes into this list throughout.
  for (int32_t i = 0; i < TableFieldDefs->GetCount(); ++i) TableFieldDefs->GetItem(i).FieldNo = i;
  // With KeepFieldList set, a visible list that is already there, such as one made by
  // SetProjection, survives closing and opening; otherwise every table field is visible in table
  // order.
  if (!KeepFieldList || !VisibleFieldDefs) {
    VisibleFieldDefs = std::make_unique<TVelFieldDefs>();
    VisibleFieldDefs->Assign(*TableFieldDefs);
    for (int32_t i = 0; i < VisibleFieldDefs->GetCount(); ++i)
      VisibleFieldDefs->GetItem(i).FieldNo = i;
  }
  const int32_t n = TableFieldDefs->GetCount();
  FirstFieldOffset = n > 0 ? TableFieldDefs->GetItem(0).MemoryOffset : 0;
  // The fields end where the last one ends. Example: a last field at offset 20 with 4 bytes gives
  // BookmarkOffset 24, KeyBufferSize 30 and RecordSize 31: bytes 24 to 29 hold the record ID (page
  // 4, slot 2) and byte 30 is the one WriteRecord sets after an insert. A table without fields
  // gives 0, 6 and 7.
  BookmarkOffset = n > 0 ? TableFieldDefs->GetItem(n - 1).MemoryOffset +
                               TableFieldDefs->GetItem(n - 1).MemorySize
                         : 0;
  KeyHeaderOffset = BookmarkOffset;
  KeyBufferSize = BookmarkOffset + 6;
  RecordSize = BookmarkOffset + 7;
  CalcFieldsOffset = RecordSize;
  RecordBufferSize = RecordSize;
  RangeKeySize = KeyBufferSize;
  ConstraintDefs = std::make_unique<TVelConstraintDefs>();
  ConstraintDefs->Assign(table->ConstraintManager->ConstraintDefs);
}

// May be called on a cursor that is not attached: the table part is then skipped and only the
// cursor's own copies are dropped.
void TVelLocalCursor::CloseTable() {
  if (TableData()) {
    // Must come before the detach: freeing a stream's owner closes the stream through CloseBlob,
    // which raises when no table is attached.
    FreeBlobs(false);
    TVelTableData* table = TableData();
    // Read before the detach, since FreeIfUnused may destroy the table while the lock still needs
    // the database for its unlock.
    TVelDatabaseData* db = table->Database;
    DatabaseLock lock(db);
    DetachTableData();
    FreeIfUnused(table);
  }
  // The expression is destroyed before the field definitions it was parsed against;
  // FilterExpression only borrows it and is cleared along with it.
  filter_.reset();
  FilterExpression = nullptr;
  TableFieldDefs.reset();
  if (!KeepFieldList) VisibleFieldDefs.reset();
  IndexDefs.reset();
  // Streams that had no owner are still listed here; they go without being saved.
  OpenBlobs.clear();
  ConstraintDefs.reset();
}

void TVelLocalCursor::Lock() {
  if (!TableData()) Raise(kErrTableNotOpenLock);
  TableData()->Lock();
}

void TVelLocalCursor::Unlock() {
  if (!TableData()) Raise(kErrTableNotOpenUnlock);
  TableData()->Unlock();
}

// True also when there is nothing to lock, for a table not on disk or a session working alone, so
// callers simply go on. False means the lock was not had. The callers here pass 900 tries at 100
// ms or 2250 at 40 ms, which is 90,000 ms of delay in all either way.
bool TVelLocalCursor::LockTable(uint8_t lock_type, int32_t tries, int32_t delay_ms) {
  if (!TableData()) Raise(kErrPointerNilLockTable);
  SyncSession();
  auto* disk = dynamic_cast<TVelDiskTableData*>(TableData());
  if (!disk || !MultiUser()) return true;
  return disk->LockTable(SessionID, lock_type, tries, delay_ms);
}

// With tolerate_missing an engine error from the release becomes false, so clean-up code can give
// back a lock that may not be held; other exceptions still pass. Uses the SessionID set when the
// lock was taken.
bool TVelLocalCursor::UnlockTable(uint8_t lock_type, bool tolerate_missing) {
  if (!TableData()) Raise(kErrPointerNilUnlockTable);
  auto* disk = dynamic_cast<TVelDiskTableData*>(TableData());
  if (!disk || !MultiUser()) return true;
  try {
    return disk->UnlockTable(SessionID, lock_type);
  } catch (const EVelException&) {
    if (tolerate_missing) return false;
    throw;
  }
}

// ---- Definitions

void TVelLocalCursor::RenameField(const std::string& old_name, const std::string& new_name) {
  // On a closed cursor only the cursor's own definitions change: the old name must be there and
  // the new one free. On an attached one the table does the rename and the copies are built again
  // from it.
  if (!TableData()) {
    if (!TableFieldDefs || !TableFieldDefs->Find(old_name))
      RaiseFmt(kErrFieldRenameField, {ProgramName(old_name)});
    if (TableFieldDefs->Find(new_name))
      RaiseFmt(kErrCannotRenameField, {ProgramName(old_name), ProgramName(new_name)});
    TableFieldDefs->Find(old_name)->Name = new_name;
    return;
  }
  TableData()->RenameField(old_name, new_name);
  InitFieldDefs();
}

// Also selects the current index again by name, since its object ID may differ in the new list.
// That goes through SetCurrentIndex, so every reload on a named index also clears the filter
// bitmap, the remembered position and DistinctKeyFieldCount.
void TVelLocalCursor::ReloadIndexDefs() {
  TVelTableData* table = TableData();
  if (!table) return;
  IndexDefs = std::make_unique<TVelIndexDefs>();
  IndexDefs->Assign(table->IndexManager->IndexDefs());
  if (ConstraintDefs) ConstraintDefs->Assign(table->ConstraintManager->ConstraintDefs);
  if (!CurrentIndexName.empty()) SetCurrentIndex(CurrentIndexName);
}

// Reads the definitions again at each call, so the reference is good only until the next reload.
// Without a table the list the cursor still has is returned, or an empty one.
TVelIndexDefs& TVelLocalCursor::GetIndexDefs() {
  ReloadIndexDefs();
  if (!IndexDefs) IndexDefs = std::make_unique<TVelIndexDefs>();
  return *IndexDefs;
}

// The name is checked against the cursor's copy of the definitions, not read anew from the table.
void TVelLocalCursor::AddIndex(TVelIndexDef& index_def) {
  if (!TableData()) Raise(kErrPointerIsNilCreateCursor);
  if (IndexDefs && IndexDefs->Find(index_def.Name))
    RaiseFmt(kErrCannotCreateIndex, {ProgramName(index_def.Name)});
  SyncSession();
  TableData()->AddIndex(index_def, *this);
  ReloadIndexDefs();
}

void TVelLocalCursor::DeleteIndex(const std::string& index_name) {
  if (!TableData()) Raise(kErrPointerIsNilCreateCursor);
  // Points into IndexDefs, so it must not be used after ReloadIndexDefs below replaces the list;
  // SetCurrentIndex leaves the list alone.
  TVelIndexDef* def = IndexDefs ? IndexDefs->Find(index_name) : nullptr;
  if (!def) RaiseFmt(kErrCannotDeleteIndex, {ProgramName(index_name)});
  SyncSession();
  // The cursor leaves the index before it is deleted, or it would go on naming an index that is
  // gone.
  if (def->ObjectID == CurrentIndexID) SetCurrentIndex(std::string());
  TableData()->DeleteIndex(def->ObjectID, this);
  ReloadIndexDefs();
}

void TVelLocalCursor::DeleteAllIndexes() {
  if (!TableData()) Raise(kErrPointerIsNilCreateCursor);
  SyncSession();
  // As in DeleteIndex, the cursor goes back to no index before the indexes disappear; clearing the
  // name also keeps the reload from looking for the old one.
  SetCurrentIndex(std::string());
  TableData()->DeleteAllIndexes(this);
  ReloadIndexDefs();
}

// Returns the name of an index over these fields. The method does not select it itself: the caller
// hands the name to SetCurrentIndex.
std::string TVelLocalCursor::CreateTemporaryIndex(const std::vector<std::string>& field_names,
                                                  const std::vector<std::string>& directions,
                                                  const std::vector<std::string>& cases) {
  if (!TableData()) Raise(kErrPointerIsNilCreateCursor);
  SyncSession();
  std::vector<std::string> names = field_names;
  // The table knows only its own field names, so names from a projection are turned back. Example:
  // Code shown as ItemNo makes "ItemNo" into "Code". A name that is a table field wins over an
  // alias, and an unknown one is passed on unchanged.
  for (std::string& name : names) {
    if (TableFieldDefs && TableFieldDefs->Find(name)) continue;
    if (VisibleFieldDefs) {
      if (TVelFieldDef* alias = VisibleFieldDefs->Find(name))
        name = TableFieldDefs->GetItem(alias->FieldNo).Name;
    }
  }
  std::string index_name;
  TableData()->FindOrCreateIndex(*this, names, index_name, directions, cases);
  ReloadIndexDefs();
  return index_name;
}

// Call it after SetCurrentIndex, which puts the count back to 0.
void TVelLocalCursor::SetDistinctKeyFieldCount(int32_t count) {
  DistinctKeyFieldCount = count;
  ResetFilterBitmap();
}

// An empty or unknown name gives CurrentIndexID -1, which stands for no index; an unknown name is
// still kept in CurrentIndexName and tried again at the next reload. What was derived under the
// old order, the remembered position and the filter bitmap, is dropped.
void TVelLocalCursor::SetCurrentIndex(const std::string& name) {
  CurrentIndexName = name;
  TVelIndexDef* def = (IndexDefs && !name.empty()) ? IndexDefs->Find(name) : nullptr;
  CurrentIndexID = def ? def->ObjectID : -1;
  DistinctKeyFieldCount = 0;
  PositionCache().index_id = -1;
  ResetFilterBitmap();
}

// Remembers the row for the current index only; without an index there is no key order to find a
// place in. The row must hold at least IndexedRecordSize bytes, and the cursor must be attached,
// since the lock raises otherwise.
void TVelLocalCursor::NoteStoodOn(const uint8_t* row) {
  CursorLock lock(*this);
  const int32_t size = TableData() != nullptr ? TableData()->IndexedRecordSize() : 0;
  if (row == nullptr || CurrentIndexID == -1 || size <= 0) return;
  PositionCache().NoteStoodOn(CurrentIndexID, RecordID, row, static_cast<size_t>(size));
}

// ---- Records and navigation

void TVelLocalCursor::InitRecord(uint8_t* buffer, bool apply_defaults) {
  if (!TableFieldDefs) return;
  const int32_t bitmap = NullBitmapSize(TableFieldDefs->GetCount());
  // All bits set in the null bitmap make every field null. The field bytes after it are zeroed up
  // to BookmarkOffset; the record ID and the byte behind it are not touched.
  std::memset(buffer, 255, static_cast<size_t>(bitmap));
  if (BookmarkOffset > bitmap)
    std::memset(buffer + bitmap, 0, static_cast<size_t>(BookmarkOffset - bitmap));
  // Defaults come last because they replace nulls set above. They are left out for a temporary
  // result and when there is no session to evaluate them for.
  if (apply_defaults && !TemporaryResult && TableData() && Session)
    TableData()->FieldManager->ApplyDefaultValues(*Session, buffer);
}

void TVelLocalCursor::FreeRecordBuffer(uint8_t*& buffer) { TVelCursor::FreeRecordBuffer(buffer); }

// Six bytes more than KeyBufferSize are allocated, and InitKeyBuffer clears the same span; the two
// sizes must be changed together.
uint8_t* TVelLocalCursor::AllocKeyBuffer() {
  return static_cast<uint8_t*>(MemoryManager().GetMem(KeyBufferSize + 6));
}

void TVelLocalCursor::InitKeyBuffer(uint8_t* buffer) {
  // The zeroing must come first: InitRecord then sets the null bits and does not reach past
  // BookmarkOffset, so the tail is cleared only here.
  std::memset(buffer, 0, static_cast<size_t>(KeyBufferSize + 6));
  InitRecord(buffer, false);
}

// Answers 0 for a closed cursor instead of raising, where GetRecNo answers -1.
int64_t TVelLocalCursor::GetRecordCount() {
  if (!TableData()) return 0;
  SyncSession();
  TVelTableLock lock(*TableData());
  return TableData()->GetRecordCount(*this);
}

// The movement is the base class's; this makes sure it runs under the session's present number and
// transaction state.
uint8_t TVelLocalCursor::GetRecord(uint8_t mode) {
  SyncSession();
  return TVelCursor::GetRecord(mode);
}

void TVelLocalCursor::SetRecNo(int64_t rec_no) {
  if (!TableData()) return;
  SyncSession();
  TVelTableLock lock(*TableData());
  TableData()->SetRecNo(*this, rec_no);
}

int64_t TVelLocalCursor::GetRecNo() {
  if (!TableData()) return -1;
  SyncSession();
  TVelTableLock lock(*TableData());
  return TableData()->GetRecNo(*this);
}

// Reads nothing: it only sets the flags, and the next GetRecord goes on from there. Last does the
// same for the other end.
void TVelLocalCursor::First() {
  BOF = 1;
  EOF_ = 0;
}

void TVelLocalCursor::Last() {
  BOF = 0;
  EOF_ = 1;
}

// Stores the ID as 4 bytes of page and 2 of slot. It is copied bytewise because the offset depends
// on the field sizes and need not be aligned. RecordIDOf reads the same layout back.
void TVelLocalCursor::CopyRecordID(uint8_t* buffer) const {
  std::memcpy(buffer + BookmarkOffset, &RecordID.page, 4);
  std::memcpy(buffer + BookmarkOffset + 4, &RecordID.slot, 2);
}

TVelRecordID TVelLocalCursor::RecordIDOf(const uint8_t* buffer) const {
  TVelRecordID id;
  std::memcpy(&id.page, buffer + BookmarkOffset, 4);
  std::memcpy(&id.slot, buffer + BookmarkOffset + 4, 2);
  return id;
}

// ---- The edit cycle

TVelLocalCursor::StoredRecord TVelLocalCursor::ReReadRecord(const uint8_t* seen,
                                                            bool with_blob_references) {
  // A damaged page the table still lists is damage, never a row deleted elsewhere: the
  // person must be told to repair, not that someone else removed the row. Whatever the read
  // meets, the next step goes on from the row shown, not from the row read.
  TVelPositionKeeper keeper(*this);
  // First, Last and opening set one of these flags to say that the cursor stands at an end; the
  // read of the current record needs both clear.
  BOF = 0;
  EOF_ = 0;
  // This read overwrites the record buffer, so callers pass a copy of the shown row, or lend
  // another buffer, and never pass the record buffer itself as seen. Any result but nrOK counts as
  // a row that is gone.
  if (GetRecord(grmCurrent) != nrOK) return StoredRecord::kGone;
  // Field by field: bytes after a text's end and cached BLOB handles mean nothing, so a
  // byte comparison would report changes no other process made.
  const bool same =
      TableData()->FieldManager->CompareRecordBuffers(seen, RecordBuffer(), with_blob_references);
  return same ? StoredRecord::kSame : StoredRecord::kChanged;
}

// Begins an edit under the table lock, then the record lock, then a check that the stored row is
// still the one shown. On success the locks stay held until Post or Cancel. A refusal is reported
// in LastErrorCode, not raised.
void TVelLocalCursor::Edit() {
  LastErrorCode = eecNone;
  SyncSession();
  if (IsTemporaryTable()) {
    LastErrorCode = eecTemporaryUpdate;
    return;
  }
  auto* disk = dynamic_cast<TVelDiskTableData*>(TableData());
  // Nobody else can change the row in a table not on disk or a session working alone, so the edit
  // starts with no lock and no second read.
  if (!MultiUser() || !disk) return;
  CursorLock lock(*this);
  // Inside a transaction the lock belongs to the transaction: Post and Cancel give back only the
  // edit lock, and only outside one.
  const uint8_t type = InUserTransaction() ? cltTransaction : cltEdit;
  if (!LockTable(type, 900, 100)) {
    LastErrorCode = eecTableLocked;
  } else if (disk->RecordLockNeeded(SessionID, RecordID) &&
             !disk->LockRecord(SessionID, RecordID, 15, 100)) {
    UnlockTable(type, true);
    LastErrorCode = eecRecordLocked;
  } else {
    // Kept both for comparing with the stored row and for putting the shown row back.
    std::vector<uint8_t> copy(RecordBuffer(), RecordBuffer() + RecordBufferSize);
    // An edit that does not begin leaves the row as shown and holds no lock.
    const auto back_out = [&] {
      // The buffer holds the re-read row at this point; its cached BLOBs must be freed before the
      // copy goes over the handles that name them.
      disk->FreeBlobCache(RecordBuffer());
      std::memcpy(RecordBuffer(), copy.data(), copy.size());
      disk->UnlockRecord(SessionID, RecordID);
      UnlockTable(type, true);
    };
    StoredRecord stored = StoredRecord::kSame;
    {
      // A read that throws would otherwise leave the table and record locks held for an edit that
      // never began.
      ScopeGuard back_out_on_failure([&]() noexcept { CleanupQuietly(back_out); });
      stored = ReReadRecord(copy.data());
      back_out_on_failure.Dismiss();
    }
    if (stored == StoredRecord::kGone) LastErrorCode = eecUpdateDeleted;
    if (stored == StoredRecord::kChanged) LastErrorCode = eecUpdateChanged;
    if (LastErrorCode != eecNone) {
      back_out();
    } else {
      // Post and Cancel find the row to write or unlock by the ID in the buffer, even if the
      // cursor has moved since.
      CopyRecordID(RecordBuffer());
    }
  }
}

void TVelLocalCursor::Cancel(bool was_insert) {
  LastErrorCode = eecNone;
  SyncSession();
  if (!TableData()) return;
  CursorLock lock(*this);
  // The writable streams go first, while the buffer still holds the row they belong to; streams
  // opened for reading stay open.
  FreeBlobs(true);
  auto* disk = dynamic_cast<TVelDiskTableData*>(TableData());
  if (disk && RecordBuffer()) disk->FreeBlobCache(RecordBuffer());
  // A row being inserted was never stored, so nothing else will release the BLOBs its buffer
  // names. An edited row's BLOBs still belong to the stored record and stay.
  if (was_insert && RecordBuffer()) TableData()->FreeBlobFields(RecordBuffer());
  // An insert took no record lock and no edit lock in Edit. Within a transaction only the record
  // lock is given back here.
  if (MultiUser() && !was_insert && disk) {
    disk->UnlockRecord(SessionID, RecordIDOf(RecordBuffer()));
    if (!InUserTransaction()) UnlockTable(cltEdit, true);
  }
}

// Fills automatic numbers, checks constraints, closes the written BLOBs and then stores the row.
// Expected refusals end in LastErrorCode; what throws after the checks passes on to Post, whose
// guard releases the locks.
void TVelLocalCursor::WriteRecord(bool is_insert) {
  TVelTableData* table = TableData();
  auto* disk = dynamic_cast<TVelDiskTableData*>(table);
  // Any standard exception while numbers are taken or constraints checked becomes eecCheckFailed
  // with its text. The BLOB streams are still open at that point and Post keeps an update's locks,
  // so the person can correct the row and post again.
  try {
    if (is_insert) {
      const TVelFieldDefs& fields = table->FieldManager->FieldDefs;
      bool takes_numbers = false;
      for (int32_t i = 0; i < fields.GetCount() && !takes_numbers; ++i)
        takes_numbers = IsAutoincSQLType(fields.GetItem(i).SQLType);
      // Until the insert has saved them, the counters (the numbers taken below) are not
      // the session's view: an insert refused by a check loads them again next time.
      if (disk) {
        if (takes_numbers) {
          disk->BeginCountersChange(SessionID);
        } else {
          disk->LoadCountersForChange(SessionID);
        }
      }
      table->FieldManager->FillAutoincFields(*Session, RecordBuffer());
      // The insert re-reads the counters on a shared file; the numbers just taken must
      // be there to read, or the next insert takes them again.
      if (disk && MultiUser() && takes_numbers) disk->SaveMostUpdated(SessionID);
    }
    if (!IsTemporaryTable()) {
      table->ConstraintManager->CheckConstraints(SessionID, RecordBuffer(), true, is_insert,
                                                 OldRecordBuffer());
    }
  } catch (const std::exception& e) {
    LastErrorCode = eecCheckFailed;
    LastErrorText = e.what();
    return;
  }
  // Only after the checks: closing a stream saves its value into the row, and the insert or update
  // below must find it there.
  FreeBlobs(true);
  if (is_insert) {
    LastErrorCode = table->InsertRecord(*this) ? eecNone : eecInsertFailed;
    CopyRecordID(RecordBuffer());
    RecordBuffer()[BookmarkOffset + 6] = 3;
    return;
  }
  // The row to update is the one named in the buffer, which need not be where the cursor stands by
  // now.
  RecordID = RecordIDOf(RecordBuffer());
  // Put back after the update, so the user's values are in the buffer again whether the row was
  // written or refused.
  std::vector<uint8_t> values(RecordBuffer(), RecordBuffer() + RecordBufferSize);
  const TVelCursorPosition position = SavePosition();
  BOF = 0;
  EOF_ = 0;
  // The stored record goes into a scratch buffer: the user's buffer holds BLOB handles of
  // values not yet written.
  std::vector<uint8_t> stored(static_cast<size_t>(RecordBufferSize), 0);
  uint8_t result;
  bool changed = false;
  {
    // Declared before the lent buffer, so on an exception the cursor has its own buffer back
    // before its position is restored.
    ScopeGuard restore_position([&]() noexcept { RestorePosition(position); });
    TVelLentRecordBuffer lent(*this, TVelRecordSlot::Record, stored.data());
    result = GetRecord(grmCurrent);
    restore_position.Dismiss();
    if (result == nrOK) {
      // Compares the stored row with the row as it was before the edit, not with the new values: a
      // difference means another writer came in between. Without an old buffer this test is
      // skipped.
      changed = OldRecordBuffer() &&
                !table->FieldManager->CompareRecordBuffers(OldRecordBuffer(), stored.data());
      // The scratch row is about to be dropped, so what its BLOB handles name is released while
      // the handles can still be read.
      table->FreeBlobFields(stored.data());
      if (disk) disk->FreeBlobCache(stored.data());
    }
  }
  // Only the refusals restore the position; an update goes on from the record just read.
  if (result != nrOK) {
    RestorePosition(position);
    LastErrorCode = eecUpdateDeleted;
  } else if (changed) {
    RestorePosition(position);
    LastErrorCode = eecUpdateChanged;
  } else {
    LastErrorCode = table->UpdateRecord(*this) ? eecNone : eecUpdateFailed;
  }
  std::memcpy(RecordBuffer(), values.data(), values.size());
  // The row as written is the one the cursor stands on, at its new place should its key
  // have changed: the dataset's read of it again keeps no copy when the filter refuses it.
  if (LastErrorCode == eecNone) NoteStoodOn(RecordBuffer());
}

// Does nothing for code 0. The text matters only for code -8; the other known codes have their own
// fixed words.
void TVelLocalCursor::RaiseLastError() const { RaiseEngineError(LastErrorCode, LastErrorText); }

// Refusals are left in LastErrorCode, so a normal return does not mean the row was stored;
// RaiseLastError tells. When the table lock is not had, nothing is written and the locks taken by
// Edit stay held.
void TVelLocalCursor::Post(bool is_insert) {
  LastErrorCode = eecNone;
  LastErrorText.clear();
  SyncSession();
  if (!TableData()) Raise(kErrPointerIsNilCreateCursor);
  CursorLock lock(*this);
  auto* disk = dynamic_cast<TVelDiskTableData*>(TableData());
  if (MultiUser() && disk) {
    const uint8_t type = InUserTransaction() ? cltTransaction : cltPost;
    if (!LockTable(type, 2250, 40)) {
      LastErrorCode = eecTableLocked;
    } else {
      auto release = [&] {
        // After a failed check the edit is still open, so its record and edit locks stay for the
        // next Post or Cancel. Example: an update outside a transaction refused by a constraint
        // gives back only the post lock; one that is stored gives back the record, edit and post
        // locks.
        if (!is_insert && LastErrorCode != eecCheckFailed) {
          disk->UnlockRecord(SessionID, RecordIDOf(RecordBuffer()));
          if (!InUserTransaction()) UnlockTable(cltEdit, true);
        }
        if (!InUserTransaction()) UnlockTable(cltPost, true);
      };
      // LastErrorCode is still eecNone when the write throws before recording a result, so release
      // then gives back an update's record and edit locks too.
      ScopeGuard release_on_failure([&]() noexcept { CleanupQuietly(release); });
      WriteRecord(is_insert);
      release_on_failure.Dismiss();
      release();
    }
  } else {
    WriteRecord(is_insert);
  }
}

// The part of Delete that runs once the locks are held, or none are needed. A refused delete
// leaves the shown row in the buffer; a successful one returns before the copy is put back.
void TVelLocalCursor::DeleteCurrent() {
  if (IsTemporaryTable()) {
    LastErrorCode = eecTemporaryDelete;
    return;
  }
  TVelTableData* table = TableData();
  RecordID = RecordIDOf(RecordBuffer());
  std::vector<uint8_t> copy(RecordBuffer(), RecordBuffer() + RecordBufferSize);
  StoredRecord stored = StoredRecord::kSame;
  {
    // A read that fails leaves the row as shown: the buffer still names its BLOBs.
    ScopeGuard shown_again(
        [&]() noexcept { std::memcpy(RecordBuffer(), copy.data(), copy.size()); });
    // The copy serves as the row shown, because the read replaces the contents of the record
    // buffer.
    stored = ReReadRecord(copy.data());
    shown_again.Dismiss();
  }
  if (stored == StoredRecord::kGone) {
    LastErrorCode = eecDeleteDeleted;
  } else if (stored == StoredRecord::kChanged) {
    LastErrorCode = eecDeleteChanged;
  } else {
    LastErrorCode = table->DeleteRecord(*this) ? eecNone : eecDeleteFailed;
    if (LastErrorCode == eecNone) return;
  }
  // The buffer now holds the row read again, whose BLOBs are released before the shown row goes
  // back over them. For a row that is gone, no stored row was read to release.
  if (stored != StoredRecord::kGone) {
    table->FreeBlobFields(RecordBuffer());
    if (auto* disk = dynamic_cast<TVelDiskTableData*>(table)) disk->FreeBlobCache(RecordBuffer());
  }
  std::memcpy(RecordBuffer(), copy.data(), copy.size());
}

// Like Post, it reports a refusal in LastErrorCode. The row is the one whose ID is in the record
// buffer.
void TVelLocalCursor::Delete() {
  LastErrorCode = eecNone;
  SyncSession();
  if (!TableData()) Raise(kErrPointerIsNilCreateCursor);
  CursorLock lock(*this);
  auto* disk = dynamic_cast<TVelDiskTableData*>(TableData());
  if (MultiUser() && disk) {
    const uint8_t type = InUserTransaction() ? cltTransaction : cltPost;
    // Taken once before the delete, which reuses the buffer, so the unlock names the same record
    // as the lock.
    const TVelRecordID id = RecordIDOf(RecordBuffer());
    if (!LockTable(type, 900, 100)) {
      LastErrorCode = eecTableLocked;
    } else if (disk->RecordLockNeeded(SessionID, id) && !disk->LockRecord(SessionID, id, 15, 100)) {
      UnlockTable(type, true);
      LastErrorCode = eecRecordLocked;
    } else {
      // Unlike Post, this gives the locks back whatever the outcome: a refused delete leaves no
      // open edit that would need them.
      auto release = [&] {
        disk->UnlockRecord(SessionID, id);
        if (!InUserTransaction()) UnlockTable(cltPost, true);
      };
      ScopeGuard release_on_failure([&]() noexcept { CleanupQuietly(release); });
      DeleteCurrent();
      release_on_failure.Dismiss();
      release();
    }
  } else {
    DeleteCurrent();
  }
}

// ---- Filters, search, ranges

void TVelLocalCursor::ResetFilterBitmap() {
  // The bitmap holds an earlier filter result, so each change of filter, range, index or SQL
  // condition comes through here. A closed cursor has none to clear.
  if (TableData()) Bitmap().Clear();
}

void TVelLocalCursor::SetFilter(const std::string& text, bool case_insensitive,
                                bool partial_compare) {
  // The old filter goes before the new text is parsed: if parsing throws, the cursor has no filter
  // expression rather than the old one. FilterExpression borrows what filter_ owns, so the two are
  // always set together.
  filter_.reset();
  FilterExpression = nullptr;
  auto expression = std::make_unique<TVelExpression>();
  expression->ParseForFilter(this, text, partial_compare, case_insensitive);
  filter_ = std::move(expression);
  FilterExpression = filter_.get();
  ResetFilterBitmap();
}

void TVelLocalCursor::ClearFilter() {
  filter_.reset();
  FilterExpression = nullptr;
  ResetFilterBitmap();
}

// Parses the field names and values into a temporary expression and lets the table search with it;
// the expression lives only for this call. Parsing comes before the table lock, so a bad field
// name fails without taking it.
bool TVelLocalCursor::Locate(const std::string& field_names,
                             const std::vector<PlatformVariant>& key_values, bool case_insensitive,
                             bool partial_key) {
  if (!TableData()) Raise(kErrPointerIsNilCreateCursor);
  SyncSession();
  TVelExpression expression;
  expression.ParseForLocate(this, field_names, partial_key, case_insensitive, key_values);
  TVelTableLock lock(*TableData());
  return TableData()->Locate(*this, &expression);
}

// The same search as Locate, but for one field compared by the operator given.
bool TVelLocalCursor::LocateByFieldCondition(const std::string& field_name, uint8_t op,
                                             const TVelVariant& value) {
  if (!TableData()) Raise(kErrPointerIsNilCreateCursor);
  SyncSession();
  TVelExpression expression;
  expression.ParseForFieldCondition(this, field_name, value, op);
  TVelTableLock lock(*TableData());
  return TableData()->Locate(*this, &expression);
}

// The keys are kept as pointers, not copied: the caller owns the buffers and must keep them alive
// until ClearRange or another SetRange.
void TVelLocalCursor::SetRange(uint8_t* start_key, uint8_t* end_key, int32_t start_field_count,
                               int32_t end_field_count, bool start_exclusive, bool end_exclusive) {
  RangeStartKey = start_key;
  RangeEndKey = end_key;
  RangeStartKeyFieldCount = start_field_count;
  RangeEndKeyFieldCount = end_field_count;
  RangeStartExclusive = start_exclusive ? 1 : 0;
  RangeEndExclusive = end_exclusive ? 1 : 0;
  RangeKeySize = KeyBufferSize;
  ResetFilterBitmap();
}

// Null keys switch the range off; the buffers are not freed, since they belong to the caller.
void TVelLocalCursor::ClearRange() {
  RangeStartKey = nullptr;
  RangeEndKey = nullptr;
  ResetFilterBitmap();
}

void TVelLocalCursor::SetSQLCondition(TVelExpression* expression, TVelExprOperator* op,
                                      TVelExprCursor* outer_cursor) {
  // Only the pointer is kept, so the expression must outlive its use here; null removes the
  // condition. A new one is bound to this cursor before it is first used.
  SQLCondition = expression;
  if (expression) expression->AssignCursor(this, op, outer_cursor);
  ResetFilterBitmap();
}

// The two lists run in parallel, and an empty output name keeps the table's name. The new list is
// built aside and put in place at the end, so an unknown field or unequal lengths leave the
// earlier projection standing.
void TVelLocalCursor::SetProjection(const std::vector<std::string>& field_names,
                                    const std::vector<std::string>& output_names) {
  if (field_names.size() != output_names.size()) {
    RaiseFmt(kErrProjectionListLengthsDiffer,
             {static_cast<int>(field_names.size()), static_cast<int>(output_names.size())});
  }
  if (field_names.empty()) Raise(kErrNoFieldsWereSpecifiedWhile);
  if (!TableFieldDefs) Raise(kErrPointerIsNilCreateCursor);
  auto visible = std::make_unique<TVelFieldDefs>();
  for (size_t i = 0; i < field_names.size(); ++i) {
    const int32_t table_no = TableFieldDefs->IndexOf(field_names[i]);
    if (table_no < 0) RaiseFmt(kErrCannotFindFieldSetProjection, {ProgramName(field_names[i])});
    TVelFieldDef& copy = visible->AddFieldDef();
    copy.Assign(TableFieldDefs->GetItem(table_no));
    // The copy keeps the field's number in the table, not its place in the projection;
    // TableFieldNo depends on it.
    copy.FieldNo = table_no;
    if (output_names[i].empty()) continue;
    std::string candidate = output_names[i];
    // The copy is already in the visible list, so with its name left in place the search below
    // could find the column itself and take its own name as used.
    copy.Name.clear();
    // Makes repeated names distinct: "Code" given three times becomes "Code", "Code_1" and
    // "Code_2". There are more candidates than other columns, so the loop meets a free one.
    for (size_t k = 0; k <= field_names.size(); ++k) {
      candidate = k == 0 ? output_names[i] : output_names[i] + "_" + std::to_string(k);
      if (!visible->Find(candidate)) break;
    }
    copy.Name = candidate.substr(0, 255);
  }
  VisibleFieldDefs = std::move(visible);
}

// ---- BLOBs

TVelLocalBLOBStream* TVelLocalCursor::OpenBlob(bool is_insert, bool is_edit, int32_t field_no,
                                               uint8_t mode) {
  // Returns a stream the cursor owns through OpenBlobs, or null when there is no value. The caller
  // must not delete it; CloseBlob takes it out of the list.
  if (!TableData()) Raise(kErrPointerIsNilCreateCursor);
  if (!VisibleFieldDefs || field_no < 0 || field_no >= VisibleFieldDefs->GetCount()) {
    RaiseFmt(kErrInvalidFieldNumberOpenBlob,
             {field_no, VisibleFieldDefs ? VisibleFieldDefs->GetCount() : 0});
  }
  SyncSession();
  const int32_t table_no = TableFieldNo(field_no);
  // A field may have many readers but one writer, because each writable stream is saved on close.
  // Table numbers are compared, so two visible columns over the same field count as one.
  if (mode != bomRead) {
    for (const auto& s : OpenBlobs) {
      if (s->FieldNo == table_no && s->Mode != bomRead) {
        RaiseFmt(kErrBlobFieldAlreadyOpened,
                 {table_no, ProgramName(TableFieldDefs->GetItem(table_no).Name)});
      }
    }
  }
  CursorLock lock(*this);
  auto* disk = dynamic_cast<TVelDiskTableData*>(TableData());
  const bool locked = MultiUser() && disk;
  if (locked && !LockTable(cltBlobRead, 2250, 40)) {
    // A value that cannot be read must not look empty: an update would store the
    // empty value over it.
    Raise(kErrTableLockedOpenBlob);
  }
  std::unique_ptr<TVelStream> data;
  bool changed = false;
  {
    ScopeGuard unlock_on_failure([&]() noexcept {
      if (locked) CleanupQuietly([&] { UnlockTable(cltBlobRead, true); });
    });
    if (!is_insert && !is_edit && RecordBuffer()) {
      // The value is read from the row as stored now (another workstation may have written
      // the memo again and freed the pages the shown row names), into a buffer of its own:
      // the row shown stays as shown, whatever the read meets. A slot another workstation
      // gave a new row holds another row: its memo is never the shown row's.
      TVelScratchRecord stored(*this);
      const uint8_t* shown = RecordBuffer();
      {
        TVelLentRecordBuffer lent(*this, TVelRecordSlot::Record, stored.get());
        // The second argument leaves BLOB references out of the comparison: a memo written anew
        // elsewhere, with all else equal, still counts as the same row.
        switch (ReReadRecord(shown, false)) {
          case StoredRecord::kSame:
            // The stored row is lent as the cursor's record buffer here, so the table follows the
            // stored reference and not the one in the shown row.
            data = TableData()->OpenBlob(*this, 0, table_no, mode);
            break;
          case StoredRecord::kChanged:
            // Edited elsewhere, its keys kept: still the row shown, whose memo is the one
            // stored with it now. A read that only looks must not fail because another
            // till saved the row (a walk, the start's check of the tables).
            if (TableData()->IndexManager->SameRowByUniqueKeys(shown, stored.get())) {
              data = TableData()->OpenBlob(*this, 0, table_no, mode);
            } else {
              // Only noted here; the error is raised below, after the lock has been given back.
              changed = true;
            }
            break;
          case StoredRecord::kGone:
            break;  // no value, as for a null field
        }
      }
      stored.Free();
    } else {
      // During an insert or edit the buffer itself is the newest version of the row, so its own
      // reference is used.
      data = TableData()->OpenBlob(*this, is_insert ? 1 : 0, table_no, mode);
    }
    unlock_on_failure.Dismiss();
  }
  if (locked) UnlockTable(cltBlobRead, true);
  // Told as an edit of the row would be: the row shown is not stored any more.
  if (changed) RaiseEngineError(eecUpdateChanged, std::string());
  if (!data) return nullptr;
  OpenBlobs.push_back(std::make_unique<TVelLocalBLOBStream>(std::move(data), table_no, mode, this));
  return OpenBlobs.back().get();
}

// Closes every stream on the field, readers included. field_no is a visible number, while the
// streams are listed by table number.
void TVelLocalCursor::CloseBlob(int32_t field_no) {
  if (!VisibleFieldDefs || field_no < 0 || field_no >= VisibleFieldDefs->GetCount()) {
    RaiseFmt(kErrInvalidFieldNumberCloseBlob,
             {field_no, VisibleFieldDefs ? VisibleFieldDefs->GetCount() : 0});
  }
  if (!TableData()) Raise(kErrTableNotOpen);
  const int32_t table_no = TableFieldNo(field_no);
  CursorLock lock(*this);
  // The index moves on only when a stream is kept; after an erase the next stream has taken the
  // same place.
  for (size_t i = 0; i < OpenBlobs.size();) {
    TVelLocalBLOBStream* s = OpenBlobs[i].get();
    if (s->FieldNo != table_no) {
      ++i;
      continue;
    }
    // A writable stream is saved even if nothing was written to it. Saving comes before the erase,
    // which destroys the data.
    if (s->Mode != bomRead && RecordBuffer()) TableData()->SaveBlob(*this, table_no, *s->Data);
    if (!s->Modified() && IsDiskTable() && RecordBuffer() && s->Mode == bomRead)
      TableData()->FreeBlobField(RecordBuffer(), table_no);
    OpenBlobs.erase(OpenBlobs.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

// Closes streams by destroying their owners; with only_writable set, streams opened for reading
// are left alone. Streams without an owner are not touched.
void TVelLocalCursor::FreeBlobs(bool only_writable) {
  // Each owner's destruction closes its stream through the dataset (CloseBlob), which
  // takes it out of the list.
  for (size_t guard = OpenBlobs.size() + 1; guard > 0; --guard) {
    // The list is searched anew each turn because closing one stream changes it. The count bounds
    // the loop even if a close leaves its stream listed: two streams allow three turns, the last
    // finding nothing.
    TVelLocalBLOBStream* next = nullptr;
    for (const auto& s : OpenBlobs)
      if ((!only_writable || s->Mode != bomRead) && s->Owner) next = s.get();
    if (!next) break;
    void* owner = next->Owner;
    // Cleared before the callback: the stream is not chosen twice, and it is not touched after the
    // call, which may have destroyed it.
    next->Owner = nullptr;
    if (FreeBlobOwner) FreeBlobOwner(owner);
  }
}

// ---- Others

int64_t TVelLocalCursor::GetLastAutoincValue(int32_t field_no) {
  // field_no goes to the table as given, without the translation from visible numbers that the
  // field value methods do.
  if (!TableData() || !Session) Raise(kErrPointerIsNilCreateCursor);
  return TableData()->GetLastAutoincValue(field_no, *Session);
}

void TVelLocalCursor::BeginBatchUpdate() {
  // Within a user transaction no batch is started, since the transaction's own end decides;
  // CommitBatchUpdate and RollbackBatchUpdate then do nothing.
  if (!InUserTransaction()) InBatchUpdate = true;
  SyncSession();
}

void TVelLocalCursor::CommitBatchUpdate() {
  if (InUserTransaction() || !InBatchUpdate) return;
  // The flag goes down and the session state is taken over before the commit, so the batch is no
  // longer marked open even if the commit throws. RollbackBatchUpdate keeps the same order.
  InBatchUpdate = false;
  SyncSession();
  if (TableData()) TableData()->Commit(SessionID, false);
}

void TVelLocalCursor::RollbackBatchUpdate() {
  if (InUserTransaction() || !InBatchUpdate) return;
  InBatchUpdate = false;
  SyncSession();
  if (TableData()) TableData()->Rollback(SessionID, false);
}

// Passes false where WriteRecord passes true, and hands the table's answer back as a bool instead
// of recording an error code.
bool TVelLocalCursor::CheckConstraints(bool is_insert) {
  if (!TableData()) Raise(kErrPointerIsNilCreateCursor);
  SyncSession();
  return TableData()->ConstraintManager->CheckConstraints(SessionID, RecordBuffer(), false,
                                                          is_insert, OldRecordBuffer());
}

// ---- Field values

std::vector<RecordFieldLayout> TVelLocalCursor::Layout() const {
  // One entry per table field in table order, so a table field number is the index into it. It is
  // built anew at each call and is empty when there are no definitions.
  std::vector<RecordFieldLayout> layout;
  if (!TableFieldDefs) return layout;
  for (int32_t i = 0; i < TableFieldDefs->GetCount(); ++i) {
    const TVelFieldDef& f = TableFieldDefs->GetItem(i);
    layout.push_back({f.SQLType, f.MemoryOffset, f.MemorySize});
  }
  return layout;
}

// Example: a projection of Name, Code over a table with Code as 0 and Name as 1 turns visible 0
// into 1. Numbers outside the list give -1; without a visible list the number is returned
// unchanged.
int32_t TVelLocalCursor::TableFieldNo(int32_t visible_field_no) const {
  if (!VisibleFieldDefs) return visible_field_no;
  if (visible_field_no < 0 || visible_field_no >= VisibleFieldDefs->GetCount()) return -1;
  return VisibleFieldDefs->GetItem(visible_field_no).FieldNo;
}

bool TVelLocalCursor::ReadFieldData(int32_t field_no, void* destination, const uint8_t* buffer) {
  const int32_t count = VisibleFieldDefs ? VisibleFieldDefs->GetCount() : 0;
  // Checked against the visible list before translation, so the -1 that TableFieldNo gives for a
  // bad number does not reach the record code. WriteFieldData does the same.
  if (field_no < 0 || field_no >= count)
    RaiseFmt(kErrInvalidFieldNumberReadFieldData, {field_no, count});
  return GetRecordFieldData(TableFieldNo(field_no), Layout(), destination, buffer);
}

void TVelLocalCursor::WriteFieldData(int32_t field_no, const void* source, uint8_t* buffer) {
  const int32_t count = VisibleFieldDefs ? VisibleFieldDefs->GetCount() : 0;
  if (field_no < 0 || field_no >= count)
    RaiseFmt(kErrInvalidFieldNumberWriteFieldData, {field_no, count});
  SetRecordFieldData(TableFieldNo(field_no), Layout(), source, buffer);
}

void TVelLocalCursor::GetFieldValue(TVelVariant& value, int32_t field_no, bool by_table_field) {
  const TVelFieldDefs* list = by_table_field ? TableFieldDefs.get() : VisibleFieldDefs.get();
  const int32_t count = list ? list->GetCount() : 0;
  if (field_no < 0 || field_no >= count) {
    RaiseFmt(by_table_field ? kErrInvalidFieldNumberToRead : kErrInvalidFieldNumberGetFieldValue,
             "Invalid field number - FieldNo = %d, FieldCount = %d", {field_no, count});
  }
  const int32_t table_no = by_table_field ? field_no : TableFieldNo(field_no);
  const TVelFieldDef& def = TableFieldDefs->GetItem(table_no);
  // Clearing first gives the value the field's type and no content, which is the result for a null
  // field or a cursor without a record buffer.
  value.Clear(static_cast<TVelStorageType>(def.StorageType));
  if (!RecordBuffer() || IsFieldNull(RecordBuffer(), table_no)) return;
  value.SetData(RecordBuffer() + def.MemoryOffset, def.MemorySize, true,
                static_cast<TVelStorageType>(def.StorageType));
}

void TVelLocalCursor::SetFieldValue(const TVelVariant& value, int32_t field_no, uint8_t* buffer,
                                    bool by_table_field, TVelFieldWrite write) {
  const TVelFieldDefs* list = by_table_field ? TableFieldDefs.get() : VisibleFieldDefs.get();
  const int32_t count = list ? list->GetCount() : 0;
  if (field_no < 0 || field_no >= count) {
    RaiseFmt(by_table_field ? kErrInvalidTableFieldNumberToWrite : kErrInvalidFieldNumberToWrite,
             "Invalid field number - FieldNo = %d, FieldCount = %d", {field_no, count});
  }
  // Offsets and null bits follow the table's numbering, so a visible number must be translated
  // before either is used. A null buffer means the cursor's own record buffer.
  const int32_t table_no = by_table_field ? field_no : TableFieldNo(field_no);
  const TVelFieldDef& def = TableFieldDefs->GetItem(table_no);
  StoreFieldValue(value, static_cast<TVelStorageType>(def.StorageType), def.MemoryOffset,
                  def.MemorySize, table_no, buffer ? buffer : RecordBuffer(), write);
}

void StoreFieldValue(const TVelVariant& value, TVelStorageType type, int32_t offset, int32_t size,
                     int32_t field_no, uint8_t* record, TVelFieldWrite write) {
  // Only the null bit is set; the field's old bytes stay in the record behind it.
  if (value.IsNull()) {
    SetFieldNull(record, field_no, true);
    return;
  }
  TVelVariant converted;
  const TVelVariant* stored = &value;
  // The conversion works on a copy, so the caller's value keeps its type.
  if (value.DataType() != type) {
    converted.Assign(value, true);
    converted.ConvertTo(type);
    stored = &converted;
  }
  // Checked after the conversion, which can change the size, and before the record is touched: a
  // value of 30 bytes for a field of 21 raises and leaves the old one whole. A value of exactly
  // the field's size fits.
  if (stored->Size() > size) Raise(kErrBufferSizeExceeded);
  // A day number outside the calendar would be stored without complaint and every later
  // reading of the field as a date would fail: refused here, where the value comes in.
  if (write == TVelFieldWrite::Record && stored->Data())
    CheckReadableValue(stored->Data(), type, value.DataType());
  // An empty text is a value of its own: the old bytes must not show through.
  std::memset(record + offset, 0, static_cast<size_t>(size));
  // Shorter values leave the rest of the field zero: 5 bytes in a field of 21 fill the first 5,
  // and 16 zeros follow.
  if (stored->Data() && stored->Size() > 0)
    std::memcpy(record + offset, stored->Data(), static_cast<size_t>(stored->Size()));
  // Cleared last, after every check that can raise, so a null field stays null when the value is
  // refused.
  SetFieldNull(record, field_no, false);
}

// ---- TVelExprCursor

int32_t TVelLocalCursor::FindField(std::string_view column_name) const {
  // A table field name wins over a projection's alias. Either way the result is a table field
  // number, or -1 when neither list knows the name.
  if (TableFieldDefs) {
    const int32_t i = TableFieldDefs->IndexOf(column_name);
    if (i >= 0) return i;
  }
  if (VisibleFieldDefs) {
    const int32_t i = VisibleFieldDefs->IndexOf(column_name);
    if (i >= 0) return VisibleFieldDefs->GetItem(i).FieldNo;
  }
  return -1;
}

// Takes a table number as FindField returns it; the caller must have ruled out -1.
TVelExprCursor::Field TVelLocalCursor::GetField(int32_t field_no) const {
  const TVelFieldDef& def = TableFieldDefs->GetItem(field_no);
  Field f;
  f.offset = def.MemoryOffset;
  f.memory_size = def.MemorySize;
  f.size = def.Size;
  f.sql_type = static_cast<TVelSQLType>(def.SQLType);
  return f;
}

// Reads the memo that the given buffer refers to, which need not be the cursor's current row. No
// table, no buffer, a null field and a missing stream all give an empty text.
std::string TVelLocalCursor::ReadMemo(const uint8_t* record_buffer, int32_t field_no) {
  if (!TableData() || !record_buffer || IsFieldNull(record_buffer, field_no)) return std::string();
  std::unique_ptr<TVelStream> s;
  {
    // Opening a BLOB reads its reference from the cursor's record buffer, so the given one is lent
    // for that call alone. The cast is needed because lending takes a writable pointer.
    TVelLentRecordBuffer lent(*this, TVelRecordSlot::Record, const_cast<uint8_t*>(record_buffer));
    s = TableData()->OpenBlob(*this, 0, field_no, bomRead);
  }
  std::string text;
  if (!s) return text;
  text.resize(static_cast<size_t>(s->GetSize()));
  if (!text.empty()) s->Read(text.data(), static_cast<int32_t>(text.size()));
  // A memo made from text carries its terminating zero.
  while (!text.empty() && text.back() == '\0') text.pop_back();
  return text;
}

// Reports the buffer's size in bytes through size, for callers that know the cursor only as an
// expression cursor.
void* TVelLocalCursor::AllocRecordBuffer(uint32_t& size) {
  size = static_cast<uint32_t>(RecordBufferSize);
  return AllocRecordBuffer();
}

void TVelLocalCursor::SetFieldValue(const TVelVariant& value, int32_t field_no, void* buffer) {
  // Expressions number fields by the table, hence true. AsGiven skips the readable-value check
  // that a write meant for a stored record goes through.
  SetFieldValue(value, field_no, static_cast<uint8_t*>(buffer), true, TVelFieldWrite::AsGiven);
}

}  // namespace vel
