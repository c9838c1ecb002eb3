/*
 * Carries out a table's operations for its cursors: changing the schema and indexes, reading and
 * stepping through records, counting, numbering and finding them. The field, constraint, record
 * and index managers do the storage work, and the methods here choose which of them serves a call
 * and keep the cursor's state in step with the result. A step by a filtered cursor goes through
 * Search, while other reads go through NavigateRecord to the record manager or the current index.
 * Filtered counts and record numbers come from the cursor's bitmap, unless a plain index range
 * lets the index answer directly. A position keeper guards operations that move the cursor on the
 * way, and most entry points that read or number records hold the table lock.
 */
#include "engine/core/table/table_data.h"

#include <algorithm>
#include <cstring>

#include "engine/core/base/data_types.h"
#include "engine/core/base/error_codes.h"
#include "engine/core/base/memory_manager.h"
#include "engine/core/base/program_name.h"
#include "engine/core/base/scope_guard.h"
#include "engine/core/base/vel_exception.h"
#include "engine/core/pages/database_data.h"
#include "engine/core/pages/page_manager.h"
#include "engine/core/table/record_buffer.h"
#include "engine/core/table/scratch_buffer.h"

namespace vel {

// One counter shared by all tables of the process. ReadRecord adds to it for disk tables with
// relaxed ordering, which is enough because no other data is published through it.
std::atomic<int64_t> TVelTableData::RecordReads{0};

TVelTableData::TVelTableData(TVelDatabaseData* database) : Database(database) {}

// The loop ends only because each detach takes its cursor out of Cursors; a detach that left the
// list alone would spin here forever. The cursors go first, while the managers still exist.
TVelTableData::~TVelTableData() {
  // A cursor that outlives its table must not call back into it.
  while (!Cursors.empty()) Cursors.back()->DetachTableData();
  if (Database) Database->RemoveTableData(this);
  DestroyManagers();
}

// The field manager goes last because GetIndexFieldDefs hands out a plain pointer into it, which
// must not outlive the definitions while the index manager is being torn down.
void TVelTableData::DestroyManagers() {
  IndexManager.reset();
  ConstraintManager.reset();
  RecordManager.reset();
  FieldManager.reset();
}

// Does nothing for a table without a database. Methods that hold TVelTableLock call others that
// take it again, as GetRecNo does with GetRecordCount, so the lock must allow re-entry by the same
// thread.
void TVelTableData::Lock() {
  if (Database) Database->Lock();
}

void TVelTableData::Unlock() {
  if (Database) Database->Unlock();
}

void TVelTableData::BeginBulkInsert(int32_t session_id) {
  TVelTableLock lock(*this);
  if (IndexManager) IndexManager->BeginSortedBuilds(session_id);
}

void TVelTableData::FinishBulkInsert(int32_t session_id) {
  TVelTableLock lock(*this);
  if (IndexManager) IndexManager->FinishSortedBuilds(session_id);
}

void TVelTableData::DropBulkInsert() {
  TVelTableLock lock(*this);
  if (IndexManager) IndexManager->DropSortedBuilds();
}

// ---------------------------------------------------------------------------------------
// Schema

void TVelTableData::AssignObjectIDs(TVelMetaObjectDefs& defs) {
  // The IDs are written into the caller's definitions, replacing those they had, so the caller
  // sees the new numbers too.
  for (int32_t i = 0; i < defs.GetCount(); ++i) defs.GetItem(i).ObjectID = GetNextObjectID();
}

void TVelTableData::SetFieldDefs(TVelFieldDefs& field_defs) {
  AssignObjectIDs(field_defs);
  // Offsets and autoincrement counters are worked out from the manager's own definitions, so these
  // must be in place before the next two calls.
  FieldManager->FieldDefs.Assign(field_defs);
  FieldManager->CalcOffsets();
  FieldManager->InitAutoincCounters();
}

void TVelTableData::SetIndexDefs(TVelIndexDefs& index_defs) {
  AssignObjectIDs(index_defs);
  IndexManager->SetIndexDefs(index_defs);
}

void TVelTableData::SetConstraintDefs(TVelConstraintDefs& constraint_defs) {
  AssignObjectIDs(constraint_defs);
  for (int32_t i = 0; i < constraint_defs.GetCount(); ++i) {
    TVelConstraintDef& def = constraint_defs.GetItem(i);
    switch (def.ConstraintType) {
      case ctPrimaryKey:
      case ctUnique:
      case ctNotNull:
      case ctCheck:
        break;
      default:
        // Raised before the manager's definitions are replaced, so a refused list leaves the
        // table's constraints as they were. The caller's list has by then already received its new
        // object IDs.
        Raise(kErrNotImplementedYetSetConstraintDefs);
    }
    def.TableName = Name.substr(0, 255);
  }
  ConstraintManager->ConstraintDefs.Assign(constraint_defs);
  ConstraintManager->ResolveConstraints();
  ConstraintManager->NameConstraints();
}

int32_t TVelTableData::GetRecordBufferSize() const {
  if (!FieldManager || FieldManager->FieldDefs.GetCount() == 0) {
    // Raising here rather than returning 0 keeps callers, which allocate buffers of this size,
    // from working with an empty one.
    Raise(kErrCreateTableNoFieldsGetRecordBufferSize);
  }
  return FieldManager->FieldDefs.GetMemoryRecordSize();
}

void TVelTableData::GetRecordBufferInfo(TVelCursor& cursor) {
  const bool has_fields = FieldManager && FieldManager->FieldDefs.GetCount() > 0;
  cursor.RecordDataOffset = has_fields ? FieldManager->FieldDefs.GetItem(0).MemoryOffset : 0;
  cursor.RecordBufferSize = GetRecordBufferSize();
}

void TVelTableData::RenameField(const std::string& old_name, const std::string& new_name) {
  TVelFieldDef* field = FieldManager->FieldDefs.Find(old_name);
  if (!field) RaiseFmt(kErrFieldNotFoundRenameField, {ProgramName(old_name)});
  TVelFieldDef* clash = FieldManager->FieldDefs.Find(new_name);
  // A change of case only names the same field again.
  if (clash && clash != field) {
    RaiseFmt(kErrCannotRenameFieldField, {ProgramName(old_name), ProgramName(new_name)});
  }
  field->Name = new_name.substr(0, 255);
  // The indexes get the name as stored, already cut to 255 characters, so that field and index
  // definitions agree on it.
  IndexManager->RenameField(old_name, field->Name);
}

// ---------------------------------------------------------------------------------------
// Table life

void TVelTableData::Commit(int32_t session_id, bool in_transaction) {
  // Inside a transaction nothing is committed here: the changes wait for the transaction's own
  // end. The same flag makes Rollback do nothing, so a failed step within a transaction does not
  // undo the earlier ones.
  if (in_transaction || !PageManager) return;
  {
    // A change committed on its own and refused at its commit is not made at all: the
    // table's own state (counters, bitmaps, temporary indexes) goes back with the pages.
    CleanupOnFailure undo([&] { Rollback(session_id, false); });
    PageManager->CommitSession(session_id);
  }
}

void TVelTableData::Rollback(int32_t session_id, bool in_transaction) {
  if (in_transaction) return;
  if (PageManager) PageManager->RollbackSession(session_id);
  RollbackTable(session_id);
}

// Drops what was derived from the pages just rolled back: each open cursor's bitmap, its
// remembered index position (-1 stands for no index) and the temporary indexes. Left in place,
// they could lead a cursor to records that no longer exist. This covers the cursors of all
// sessions, not just the one rolling back.
void TVelTableData::RollbackTable(int32_t /*session_id*/) {
  for (TVelCursor* cursor : Cursors) {
    cursor->Bitmap().Invalidate();
    cursor->PositionCache().index_id = -1;
  }
  if (IndexManager) IndexManager->InvalidateTemporaryIndexes();
}

// Checks only that no cursor is open, and removes nothing itself. With ignore_open_cursors set
// even that check is skipped.
void TVelTableData::DropTable(TVelCursor* /*cursor*/, bool ignore_open_cursors) {
  if (!ignore_open_cursors && !Cursors.empty()) {
    RaiseFmt(kErrCannotDeleteTableTable, {ProgramName(Name)});
  }
}

// Resets the counters and empties the indexes; the records themselves are not touched here.
// Without a cursor the work is done under the system session.
void TVelTableData::EmptyTable(TVelCursor* cursor) {
  if (FieldManager) FieldManager->InitAutoincCounters();
  EmptyAllIndexes(cursor ? cursor->SessionID : kSystemSessionID);
}

void TVelTableData::RenameTable(const std::string& new_name, TVelCursor* /*cursor*/) {
  if (!Cursors.empty()) {
    // Cursors hold their own copy of the name in TableName, which a rename would leave behind, so
    // the table must have none open.
    RaiseFmt(kErrCannotRenameTableTable, {ProgramName(Name)});
  }
  Name = new_name;
}

void TVelTableData::OpenTable(TVelCursor& cursor) { Cursors.push_back(&cursor); }

// A cursor that is not in the list is ignored, so closing twice does no harm.
void TVelTableData::CloseTable(TVelCursor& cursor) {
  auto it = std::find(Cursors.begin(), Cursors.end(), &cursor);
  if (it != Cursors.end()) Cursors.erase(it);
}

void TVelTableData::FreeBlobFields(uint8_t* buffer) {
  if (!FieldManager || !FieldManager->HasBlobFields()) return;
  for (int32_t i = 0; i < FieldManager->FieldDefs.GetCount(); ++i) {
    if (IsBlobDataType(FieldManager->FieldDefs.GetItem(i).StorageType)) FreeBlobField(buffer, i);
  }
}

// ---------------------------------------------------------------------------------------
// Indexes

int32_t TVelTableData::AddIndex(TVelIndexDef& index_def, TVelCursor& cursor) {
  TVelPositionKeeper keeper(cursor);
  const int32_t id = IndexManager->AddIndex(cursor.SessionID, index_def, true);
  // The constraint follows the index, so an index build that raises leaves no constraint for an
  // index that does not exist. Temporary indexes and temporary results get none.
  if (!index_def.Temporary && !cursor.TemporaryResult && ConstraintManager) {
    ConstraintManager->AddIndexConstraint(index_def);
  }
  return id;
}

void TVelTableData::DeleteIndex(int32_t index_id, TVelCursor* cursor) {
  if (cursor && ConstraintManager) {
    // The definition has to be looked up before DropIndex, since afterwards the ID finds nothing.
    // Without a cursor the constraint is left alone and just the index is dropped.
    const TVelIndexDef* def = IndexManager->IndexDefs().FindByObjectID(index_id);
    if (def && !def->Temporary && !cursor->TemporaryResult) {
      ConstraintManager->DeleteIndexConstraint(index_id);
    }
  }
  IndexManager->DropIndex(cursor ? cursor->SessionID : kSystemSessionID, index_id);
}

void TVelTableData::DeleteAllIndexes(TVelCursor* cursor) {
  // Takes the first definition each time instead of counting up, because each drop shortens the
  // list. It relies on DropIndex removing the definition.
  while (IndexManager->IndexDefs().GetCount() > 0) {
    DeleteIndex(IndexManager->IndexDefs().GetItem(0).ObjectID, cursor);
  }
}

void TVelTableData::EmptyAllIndexes(int32_t session_id) {
  if (IndexManager) IndexManager->EmptyAllIndexes(session_id);
}

void TVelTableData::FindOrCreateIndex(TVelCursor& cursor,
                                      const std::vector<std::string>& field_names,
                                      std::string& index_name,
                                      const std::vector<std::string>& directions,
                                      const std::vector<std::string>& cases) {
  TVelTableLock lock(*this);
  TVelPositionKeeper keeper(cursor);
  {
    // A failure anywhere up to and including the commit rolls back the session's work on a new
    // index. The keeper outside this block then still puts the cursor back where it was.
    CleanupOnFailure undo([&] { Rollback(cursor.SessionID, cursor.InTransaction); });
    const int32_t id = IndexManager->FindOrCreateTemporaryIndex(cursor.SessionID, cursor.FieldDefs,
                                                                field_names, cases, directions);
    const TVelIndexDef* def = IndexManager->IndexDefs().FindByObjectID(id);
    if (!def) RaiseFmt(kErrCannotFindIndexBy, {id});
    index_name = def->Name;
    Commit(cursor.SessionID, cursor.InTransaction);
  }
}

TVelIndex& TVelTableData::IndexOf(int32_t index_id) { return *IndexManager->GetIndex(index_id); }

bool TVelTableData::HasDuplicateKey(int32_t session_id, int32_t index_id, bool is_insert,
                                    const uint8_t* old_buffer, const uint8_t* new_buffer) {
  // An empty table has no key to clash with, so the index is not even looked up. On an insert
  // old_buffer is unused and may be null; an update needs both buffers, so that the record's own
  // present key can be told from a clash.
  if (RecordManager->RecordCount == 0) return false;
  TVelIndex& index = IndexOf(index_id);
  if (is_insert) return !index.IsKeyUnique(session_id, new_buffer);
  return !index.IsKeyUniqueForUpdate(session_id, old_buffer, new_buffer);
}

int64_t TVelTableData::KeyPathToPosition(int32_t index_id, const TVelKeyPath& path) {
  return path.ToPosition(IndexOf(index_id).GetEntriesPerPage());
}

void TVelTableData::PositionToKeyPath(int32_t index_id, TVelKeyPath& path, int64_t position) {
  path.FromPosition(position, IndexOf(index_id).GetEntriesPerPage());
}

void TVelTableData::FindKeyPath(int32_t session_id, int32_t index_id, TVelKeyPath& path,
                                const TVelRecordID& record_id) {
  ScratchBuffer buffer(RecordManager->RecordSize);
  TVelNavigationInfo info;
  info.Mode = grmCurrent;
  info.RecordID = record_id;
  info.Buffer = buffer.get();
  // The index is searched by the record's key values as well as its ID, so the record has to be
  // read first. A missing record and a record missing from the index raise different errors.
  RecordManager->GetRecord(session_id, info);
  if (info.Result != nrOK) Raise(kErrRecordNotFoundFindKeyPath);
  if (!IndexOf(index_id).FindRecord(session_id, record_id, path, buffer.get())) {
    Raise(kErrCannotRetreiveRecordForFindKeyPath);
  }
}

void TVelTableData::KeyPathToRecordID(int32_t session_id, int32_t index_id, TVelRecordID& record_id,
                                      const TVelKeyPath& path) {
  IndexOf(index_id).GetRecordIDAtPath(session_id, path, record_id);
}

// ---------------------------------------------------------------------------------------
// Context for the field, constraint and index managers

const TVelFieldDefs& TVelTableData::GetFieldDefs() const {
  if (!FieldManager) Raise(kErrPointerIsNilSetIndexDef);
  return FieldManager->FieldDefs;
}

const TVelIndexDefs& TVelTableData::GetIndexDefs() const {
  if (!IndexManager) Raise(kErrNullInternalGetIndexDefs);
  return IndexManager->IndexDefs();
}

int64_t TVelTableData::GetRecordCount(int32_t /*session_id*/) {
  return RecordManager ? RecordManager->RecordCount : 0;
}

int32_t TVelTableData::GetNextObjectID() {
  if (!Database) Raise(kErrNullInternalGetNextObjectID);
  return Database->GetNextObjectID();
}

bool TVelTableData::IsKeyUnique(int32_t index_id, int32_t session_id, const uint8_t* buffer) {
  // The index ID and session ID change places between this method and HasDuplicateKey. Both are
  // int32_t, so the compiler would not notice a mix-up.
  return !HasDuplicateKey(session_id, index_id, true, nullptr, buffer);
}

bool TVelTableData::IsKeyUniqueForUpdate(int32_t index_id, int32_t session_id,
                                         const uint8_t* old_buffer, const uint8_t* new_buffer) {
  return !HasDuplicateKey(session_id, index_id, false, old_buffer, new_buffer);
}

const TVelFieldDefs* TVelTableData::GetIndexFieldDefs() const {
  return FieldManager ? &FieldManager->FieldDefs : nullptr;
}

void TVelTableData::GetIndexedRecord(int32_t session_id, TVelNavigationInfo& info) {
  if (!RecordManager) Raise(kErrNullInternalGetNextObjectID);
  RecordManager->GetRecord(session_id, info);
}

int32_t TVelTableData::IndexedRecordSize() const {
  return RecordManager ? RecordManager->RecordSize : 0;
}

int32_t TVelTableData::GetChangeCounter() const {
  return RecordManager ? RecordManager->ChangeCounter : 0;
}

// The visitor gets the reader's own buffer, which the next step overwrites, so it must copy
// whatever it wants to keep. Each step takes the table lock separately: unless the caller holds
// it, the table can change between two visits.
void TVelTableData::ForEachRecord(int32_t session_id, const RecordVisitor& visit) {
  std::unique_ptr<TVelCursor> reader = NewTableCursor(session_id);
  while (reader->GetRecord(grmNext) == nrOK) visit(reader->RecordBuffer(), reader->RecordID);
}

std::unique_ptr<TVelCursor> TVelTableData::NewTableCursor(int32_t session_id) {
  auto cursor = std::make_unique<TVelCursor>();
  cursor->SessionID = session_id;
  cursor->TableName = Name;
  cursor->AttachTableData(this);
  cursor->OwnRecordBuffer();
  return cursor;
}

// ---------------------------------------------------------------------------------------
// Reading records

bool TVelTableData::FindNeighbour(TVelCursor& cursor, TVelRecordID& neighbour) {
  const TVelCursorPosition position = cursor.SavePosition();
  TVelPositionKeeper keeper(cursor);
  // The delete moves the cursor to the neighbour: the copy its step noted is that row's.
  keeper.KeepCopy();
  std::vector<uint8_t> scratch(static_cast<size_t>(GetRecordBufferSize()), 0);
  // Reads go into the scratch buffer, so the cursor's own buffer keeps the record it stands on.
  // Being declared after scratch, the loan ends before the memory it points to is freed.
  TVelLentRecordBuffer lent(cursor, TVelRecordSlot::Record, scratch.data());
  bool found = GetRecord(cursor, grmNext) == nrOK;
  if (!found) {
    // A failed step forward can leave the cursor at the end, so it is put back before stepping the
    // other way. With records 1, 2 and 3 and the cursor on 3, the first step gives nrEOF, the
    // restore returns to 3 and the second step finds 2.
    cursor.RestorePosition(position);
    found = GetRecord(cursor, grmPrior) == nrOK;
  }
  // Set whether or not a neighbour was found, so the caller must look at the result before using
  // it.
  neighbour = cursor.RecordID;
  // What reading into the scratch buffer holds for it (BLOB values of disk tables).
  ReleaseRecordBuffer(scratch.data());
  return found;
}

void TVelTableData::NavigateRecord(int32_t session_id, TVelNavigationInfo& info,
                                   int32_t change_counter, TVelIndexPositionCache* cache) {
  if (!RecordManager) Raise(kErrNullInternalGetNextObjectID);
  if (!IndexManager) Raise(kErrNullInternalGetIndexDefs);
  if (!info.Buffer) Raise(kErrNullInternalNavigateRecord);
  // Reading the current record needs just its ID, so it goes straight to the record manager even
  // when an index is active. Index ID -1 means steps in record order.
  if (info.IndexID != -1 && info.Mode != grmCurrent) {
    IndexManager->GetRecord(session_id, info, change_counter, cache);
  } else {
    RecordManager->GetRecord(session_id, info);
  }
}

TVelNavigationInfo TVelTableData::NavigationFrom(const TVelCursor& cursor, uint8_t mode,
                                                 uint8_t* buffer) {
  TVelNavigationInfo info;
  info.Mode = mode;
  info.RecordID = cursor.RecordID;
  info.Buffer = buffer;
  info.BOF = cursor.BOF;
  info.EOF_ = cursor.EOF_;
  return info;
}

uint8_t TVelTableData::GetRecord(TVelCursor& cursor, uint8_t mode) {
  TVelTableLock lock(*this);
  // An empty table answers nrEOF for every mode, even a step backwards, and leaves the cursor's
  // fields as they were.
  if (RecordManager->RecordCount == 0) return nrEOF;
  // Only a step away from a real row needs that row's key, to get past further rows with the same
  // key. At either end there is no such row.
  const bool distinct_step =
      cursor.HasKeyFields() && (mode == grmNext || mode == grmPrior) && !cursor.BOF && !cursor.EOF_;
  // Frees the key buffer on every way out, exceptions included, so that it does not outlast the
  // step it was read for.
  struct KeyBufferRelease {
    TVelCursor& cursor;
    ~KeyBufferRelease() {
      if (cursor.CurrentKeyBuffer) cursor.FreeRecordBuffer(cursor.CurrentKeyBuffer);
    }
  } release{cursor};
  if (distinct_step) {
    cursor.CurrentKeyBuffer = cursor.AllocRecordBuffer();
    TVelNavigationInfo info = NavigationFrom(cursor, grmCurrent, cursor.CurrentKeyBuffer);
    RecordManager->GetRecord(cursor.SessionID, info);
    // The next key is the one after the row stood on: should another workstation have
    // deleted it, or a new row taken its slot, its key comes from the copy kept of it, as
    // the plain step places itself.
    const uint8_t* kept = IndexManager->KeptCopyToPlaceBy(
        cursor.CurrentIndexID, info.Result == nrOK, cursor.CurrentKeyBuffer,
        cursor.PositionCache().StoodOn(cursor.CurrentIndexID, cursor.RecordID));
    if (kept != nullptr) {
      std::memcpy(cursor.CurrentKeyBuffer, kept, static_cast<size_t>(IndexedRecordSize()));
    }
  }
  return ReadRecord(cursor, mode, false);
}

uint8_t TVelTableData::ReadRecord(TVelCursor& cursor, uint8_t mode, bool fill) {
  if ((mode == grmNext || mode == grmPrior) && cursor.IsFiltered()) {
    // A cursor standing before the first or after the last record has no row to continue from, so
    // the search starts at an end. When nothing is found, the method returns with the cursor's
    // position and flags unchanged.
    const bool from_end = cursor.BOF || cursor.EOF_;
    TVelRecordID found;
    if (!Search(cursor, nullptr, fill, &cursor.Bitmap(), &found, mode == grmNext, from_end,
                nullptr)) {
      return mode == grmNext ? nrEOF : nrBOF;
    }
    TVelNavigationInfo info;
    info.Mode = grmCurrent;
    info.RecordID = found;
    info.Buffer = cursor.RecordBuffer();
    if (IsDiskTable()) RecordReads.fetch_add(1, std::memory_order_relaxed);
    RecordManager->GetRecord(cursor.SessionID, info);
    cursor.RecordID = found;
    cursor.BOF = 0;
    cursor.EOF_ = 0;
    if (info.Result == nrOK) NoteStoodOn(cursor);
    return info.Result;
  }
  TVelNavigationInfo info = NavigationFrom(cursor, mode, cursor.RecordBuffer());
  info.IndexID = cursor.CurrentIndexID;
  NavigateRecord(cursor.SessionID, info, RecordManager->ChangeCounter, &cursor.PositionCache());
  if (info.Result == nrOK && IsDiskTable()) RecordReads.fetch_add(1, std::memory_order_relaxed);
  if (info.Result == nrOK && mode == grmCurrent) cursor.RecordID = info.RecordID;
  // Filtered next and prior steps were dealt with above, so this concerns the other modes. A
  // refused record is already in the cursor's buffer, but BOF and EOF_ stay as they were.
  if (info.Result == nrOK && cursor.IsFiltered() && !IsRecordAccepted(cursor)) return nrError;
  // An index step keeps its record itself; a read of the current record (after a move by
  // key, number or bookmark) keeps it here, once accepted: a row the filter refuses (a new
  // row another workstation put into the slot) must not replace the copy of the row the
  // cursor stood on, from which the next step places itself.
  if (info.Result == nrOK && mode == grmCurrent) NoteStoodOn(cursor);
  cursor.RecordID = info.RecordID;
  cursor.BOF = info.BOF;
  cursor.EOF_ = info.EOF_;
  return info.Result;
}

void TVelTableData::NoteStoodOn(TVelCursor& cursor) {
  const int32_t size = IndexedRecordSize();
  // Only index steps place themselves by key, so a cursor in record order needs no copy of its
  // row.
  if (cursor.CurrentIndexID == -1 || size <= 0) return;
  cursor.PositionCache().NoteStoodOn(cursor.CurrentIndexID, cursor.RecordID, cursor.RecordBuffer(),
                                     static_cast<size_t>(size));
}

bool TVelTableData::IsRecordInRange(TVelCursor& cursor) {
  if (!cursor.IsRangeActive()) return true;
  TVelIndex& index = IndexOf(cursor.CurrentIndexID);
  // A null key leaves that end of the range open. Only the leading fields given by the field count
  // are compared, so one field of a two-column index accepts any second column. With a start key
  // of 10, a record with 10 compares as 0: refused if the start is exclusive, accepted otherwise.
  if (cursor.RangeStartKey) {
    const int32_t cmp = index.CompareRecordKeys(cursor.RecordBuffer(), cursor.RangeStartKey,
                                                cursor.RangeStartKeyFieldCount);
    if (cursor.RangeStartExclusive ? cmp <= 0 : cmp < 0) return false;
  }
  if (cursor.RangeEndKey) {
    const int32_t cmp = index.CompareRecordKeys(cursor.RecordBuffer(), cursor.RangeEndKey,
                                                cursor.RangeEndKeyFieldCount);
    if (cursor.RangeEndExclusive ? cmp >= 0 : cmp > 0) return false;
  }
  return true;
}

bool TVelTableData::IsRecordAccepted(TVelCursor& cursor) {
  if (!IsRecordInRange(cursor)) return false;
  for (TVelCursorCondition* condition : {cursor.FilterExpression, cursor.SQLCondition}) {
    if (!condition) continue;
    // Bound anew for each record because the cursor's buffer can change: FindNeighbour and
    // RebuildBitmap lend it another one for a while. The callback comes last and sees only records
    // that passed the range and both conditions.
    condition->SetRecordBuffer(cursor.RecordBuffer());
    if (!condition->GetBooleanValue()) return false;
  }
  if (cursor.FilterCallback && !cursor.FilterCallback(cursor.RecordBuffer())) return false;
  return true;
}

// ---------------------------------------------------------------------------------------
// Counts and record numbers

bool TVelTableData::ResetBitmap(int32_t session_id, TVelRecordBitmap& bitmap, int32_t index_id) {
  bitmap.Clear();
  // Stamps the bitmap with the present change counter, tying its contents to this state of the
  // table.
  bitmap.Snapshot = RecordManager->ChangeCounter;
  bitmap.InIndexOrder = index_id != -1;
  // Sized after the clear: a fill that followed a sized-then-cleared bitmap would find no
  // positions to set.
  bitmap.SetSize(GetMaxRecordPosition(session_id));
  return bitmap.InIndexOrder;
}

void TVelTableData::RefreshBitmap(TVelCursor& cursor) {
  TVelRecordBitmap& bitmap = cursor.Bitmap();
  // Builds in two cases: the bitmap is in use but out of date, or the cursor is filtered and has
  // none yet. A current bitmap is kept, and an unfiltered cursor without one stays without.
  if ((bitmap.Active && bitmap.IsStale()) || (!bitmap.Active && cursor.IsFiltered())) {
    RebuildBitmap(cursor);
  }
}

void TVelTableData::RebuildBitmap(TVelCursor& cursor) {
  TVelTableLock lock(*this);
  TVelRecordBitmap& bitmap = cursor.Bitmap();
  bitmap.Clear();
  bitmap.SetSize(GetMaxRecordPosition(cursor.SessionID));
  if (RecordManager->RecordCount <= 0) return;
  TVelPositionKeeper keeper(cursor);
  ScratchBuffer scratch(GetRecordBufferSize());
  TVelLentRecordBuffer lent(cursor, TVelRecordSlot::Record, scratch.get());
  // Puts the cursor before the first record so that the search covers the whole table; the keeper
  // restores the real position afterwards.
  cursor.BOF = 1;
  cursor.EOF_ = 0;
  // The search leaves one entry per distinct key when the cursor asks for distinct keys.
  Search(cursor, nullptr, true, &bitmap, nullptr, true, true, nullptr);
}

namespace {

// An index can count its entries between two keys but cannot test a filter or fold equal keys into
// one, so either of these rules out the shortcut.
bool IndexRangeOnly(const TVelCursor& cursor) {
  return cursor.IsRangeActive() && !cursor.HasFilter() && !cursor.HasKeyFields() &&
         cursor.CurrentIndexID != -1;
}

// The cursor's range ends as the index's key conditions (unused when that end is open).
void RangeConditions(const TVelCursor& cursor, TVelKeyCondition& start, TVelKeyCondition& end) {
  // An exclusive start of 10 becomes "greater than 10" and an inclusive end of 20 "less than or
  // equal to 20". The keys still belong to the cursor, so the conditions must not be used beyond
  // the call they are built for.
  start.kind = cursor.RangeStartExclusive ? sckGreater : sckGreaterOrEqual;
  start.key = cursor.RangeStartKey;
  start.key_field_count = cursor.RangeStartKeyFieldCount;
  start.key_size = static_cast<uint32_t>(cursor.RangeKeySize);
  end.kind = cursor.RangeEndExclusive ? sckLess : sckLessOrEqual;
  end.key = cursor.RangeEndKey;
  end.key_field_count = cursor.RangeEndKeyFieldCount;
  end.key_size = static_cast<uint32_t>(cursor.RangeKeySize);
}

}  // namespace

int64_t TVelTableData::IndexRangeCount(TVelCursor& cursor) {
  // -1 says that the index cannot answer, as distinct from 0 for an empty range; GetRecordCount
  // falls back to the bitmap only on a negative result.
  if (!IndexRangeOnly(cursor)) return -1;
  TVelKeyCondition start, end;
  RangeConditions(cursor, start, end);
  return IndexOf(cursor.CurrentIndexID)
      .CountEntriesInRange(cursor.SessionID, cursor.RangeStartKey ? &start : nullptr,
                           cursor.RangeEndKey ? &end : nullptr);
}

bool TVelTableData::IndexRangeRecordID(TVelCursor& cursor, int64_t n, TVelRecordID& record_id) {
  if (!IndexRangeOnly(cursor)) return false;
  TVelKeyCondition start, end;
  RangeConditions(cursor, start, end);
  return IndexOf(cursor.CurrentIndexID)
      .RecordIDInRange(cursor.SessionID, cursor.RangeStartKey ? &start : nullptr,
                       cursor.RangeEndKey ? &end : nullptr, n, record_id);
}

int64_t TVelTableData::GetRecordCount(TVelCursor& cursor) {
  TVelTableLock lock(*this);
  if (cursor.IsFiltered()) {
    // A plain index range is counted by its index: building the bitmap would visit every
    // record of the range.
    if (const int64_t n = IndexRangeCount(cursor); n >= 0) return n;
    RefreshBitmap(cursor);
    return cursor.Bitmap().GetCount();
  }
  return InternalGetRecordCount(cursor);
}

int64_t TVelTableData::GetRecNo(TVelCursor& cursor) {
  TVelTableLock lock(*this);
  if (cursor.BOF || cursor.EOF_) return -1;
  if (GetRecordCount(cursor) == 0) return -1;
  // GetRecordCount may have answered from the index without touching the bitmap, so it has to be
  // brought up to date before the lookups below.
  RefreshBitmap(cursor);
  const bool filtered = cursor.IsFiltered();
  if (cursor.CurrentIndexID != -1) {
    ScratchBuffer buffer(GetRecordBufferSize());
    TVelNavigationInfo info;
    info.Mode = grmCurrent;
    info.RecordID = cursor.RecordID;
    info.Buffer = buffer.get();
    // The index finds the number through the record's key values, so the record is read into a
    // buffer of its own. If it is gone, it has no number.
    RecordManager->GetRecord(cursor.SessionID, info);
    if (info.Result != nrOK) return -1;
    TVelIndex& index = IndexOf(cursor.CurrentIndexID);
    if (filtered) {
      std::unique_ptr<TVelKeyPath> path = index.CreateKeyPath();
      FindKeyPath(cursor.SessionID, cursor.CurrentIndexID, *path, cursor.RecordID);
      if (!cursor.Bitmap().IsKeyPathIncluded(cursor.CurrentIndexID, *path)) return -1;
      return cursor.Bitmap().RecNoOfKeyPath(cursor.CurrentIndexID, *path);
    }
    return index.GetRecNo(cursor.SessionID, cursor.RecordID, buffer.get());
  }
  if (filtered) {
    const int64_t position = RecordIDToPosition(cursor.RecordID);
    const TVelRecordBitmap& bitmap = cursor.Bitmap();
    // A record the filter does not show has no number among the visible ones.
    if (!bitmap.IsIncluded(position)) return -1;
    return bitmap.RecNoOfRecordID(cursor.RecordID);
  }
  return InternalGetRecNo(cursor);
}

void TVelTableData::SetRecNo(TVelCursor& cursor, int64_t rec_no) {
  TVelTableLock lock(*this);
  const int64_t count = GetRecordCount(cursor);
  if (count == 0) return;
  // Numbers start at 1, and those outside the range go to the nearest end: with 5 records, 0
  // becomes 1 and 9 becomes 5. An empty table returned earlier, since clamp needs a lower bound no
  // greater than the upper.
  rec_no = std::clamp<int64_t>(rec_no, 1, count);
  cursor.BOF = 0;
  cursor.EOF_ = 0;
  const bool filtered = cursor.IsFiltered();
  if (cursor.CurrentIndexID != -1) {
    TVelIndex& index = IndexOf(cursor.CurrentIndexID);
    if (filtered) {
      // A plain index range is answered by the index. For any other filtered cursor GetRecordCount
      // above has already refreshed the bitmap used next. Only the record ID is set here; reading
      // the record is left to the caller.
      if (IndexRangeRecordID(cursor, rec_no, cursor.RecordID)) return;
      std::unique_ptr<TVelKeyPath> path = index.CreateKeyPath();
      cursor.Bitmap().KeyPathOfRecNo(cursor.CurrentIndexID, *path, rec_no);
      KeyPathToRecordID(cursor.SessionID, cursor.CurrentIndexID, cursor.RecordID, *path);
    } else {
      index.SetRecNo(cursor.SessionID, cursor.RecordID, rec_no);
    }
    return;
  }
  if (filtered) {
    cursor.RecordID = cursor.Bitmap().RecordIDOfRecNo(rec_no);
  } else {
    InternalSetRecNo(cursor, rec_no);
  }
}

// ---------------------------------------------------------------------------------------
// Locate and key search

bool TVelTableData::Locate(TVelCursor& cursor, TVelCursorCondition* condition) {
  if (!condition) Raise(kErrNullInternalLocate);
  TVelTableLock lock(*this);
  TVelPositionKeeper keeper(cursor);
  TVelRecordID found;
  if (!Search(cursor, condition, false, nullptr, &found, true, true, nullptr)) return false;
  // Up to here a failed search or an exception returns the cursor to its old position; from here
  // on the new one stands.
  keeper.Keep();
  cursor.BOF = 0;
  cursor.EOF_ = 0;
  cursor.RecordID = found;
  GetRecord(cursor, grmCurrent);
  return true;
}

bool TVelTableData::GotoKey(TVelCursor& cursor, uint8_t kind) {
  TVelTableLock lock(*this);
  TVelPositionKeeper keeper(cursor);
  // The 1 marks the key as borrowed. Without it the condition's destructor would free the cursor's
  // search buffer.
  TVelScanSearchCondition condition(1);  // the key is the cursor's search buffer
  condition.kind = kind;
  condition.key_field_count = cursor.SearchKeyFieldCount;
  condition.key = cursor.SearchKeyBuffer;
  condition.key_size = static_cast<uint32_t>(cursor.RecordBufferSize);
  condition.index_id = cursor.CurrentIndexID;
  TVelRecordID found;
  if (!Search(cursor, nullptr, false, nullptr, &found, true, true, &condition)) return false;
  keeper.Keep();
  cursor.BOF = 0;
  cursor.EOF_ = 0;
  // Unlike Locate, this moves the cursor without reading the record, so its buffer still holds the
  // earlier contents.
  cursor.RecordID = found;
  return true;
}

// Walks the records in record order, without any filter or range. The navigation info carries the
// position from one read to the next, starting before the first record. The bitmap must already be
// sized, as ResetBitmap does.
void TVelTableData::IncludeAllRecords(int32_t session_id, TVelRecordBitmap& bitmap) {
  ScratchBuffer buffer(GetRecordBufferSize());
  TVelNavigationInfo info;
  info.Mode = grmNext;
  info.BOF = 1;
  info.Buffer = buffer.get();
  while (true) {
    RecordManager->GetRecord(session_id, info);
    if (info.Result != nrOK) break;
    info.Mode = grmNext;
    bitmap.Include(info.RecordID);
  }
}

}  // namespace vel
