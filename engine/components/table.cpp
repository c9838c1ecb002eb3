/*
 * Drives one table through a local cursor: opening it, choosing its index, narrowing it to a key
 * range, following a master dataset, and creating, altering or deleting the table itself. Opening
 * runs CreateHandle and then relies on PrepareCursor to load definitions, select the index and
 * allocate the key buffers, in that order. Ranges are edited in one pair of buffers and copied to
 * a second pair that the cursor reads, so an unfinished edit leaves the active range alone. Index
 * changes, ranges and master links all meet in SetCursorRange, while maintenance calls mostly work
 * on a separate short-lived cursor.
 */
#include "engine/components/table.h"

#include <cstring>

#include "engine/components/database.h"
#include "engine/components/local_session.h"
#include "engine/core/base/error_codes.h"
#include "engine/core/base/memory_manager.h"
#include "engine/core/base/scope_guard.h"
#include "engine/core/base/vel_exception.h"

namespace vel {

using namespace platform::dataset;

namespace {
// Holds one database flag for a scope.
class FlagScope {
 public:
  FlagScope(TVelDataSet& ds, int32_t flag) : ds_(ds), flag_(flag) { ds_.SetDBFlag(flag_, true); }
  ~FlagScope() {
    // An exception leaving a destructor would end the program, so the flag is cleared through
    // CleanupQuietly.
    CleanupQuietly([&] { ds_.SetDBFlag(flag_, false); });
  }
  FlagScope(const FlagScope&) = delete;
  FlagScope& operator=(const FlagScope&) = delete;

 private:
  TVelDataSet& ds_;
  int32_t flag_;
};
std::vector<std::string> EngineNames(const std::vector<std::string>& names) {
  std::vector<std::string> out;
  out.reserve(names.size());
  for (const std::string& name : names) out.push_back(EngineName(name));
  return out;
}

}  // namespace

TVelTable::TVelTable() {
  // Both handlers do nothing while the table is closed, because they need the cursor and the key
  // buffers; PrepareCursor applies the master's range when the table opens.
  master_link_.OnMasterChange = [this] {
    if (Active()) MasterChanged();
  };
  master_link_.OnMasterDisable = [this] {
    if (Active()) MasterDisabled();
  };
}

TVelTable::~TVelTable() {
  // Closing has to happen here: once this destructor is done, virtual calls no longer reach
  // TVelTable, and its InternalClose would not release the key buffers.
  CleanupQuietly([&] { Close(); });
  master_link_.SetDataSource(nullptr);
}

void TVelTable::CheckTableName() const {
  std::string trimmed = table_name_;
  // For a name made only of spaces the search gives npos, so the erase empties the copy and the
  // name counts as missing. The property itself is not trimmed.
  trimmed.erase(0, trimmed.find_first_not_of(' '));
  if (trimmed.empty()) throw EDatabaseError("Missing TableName property");
}

std::string TVelTable::EngineTableName(const std::string& name) {
  return ToEngineText(name, "TableName");
}

void TVelTable::SetTableName(const std::string& name) {
  if (name == table_name_) return;
  CheckInactive();
  table_name_ = name;
  // The definitions read so far belong to the former table; clearing the mark makes
  // UpdateIndexDefs read them again.
  index_defs_.Updated = false;
}

// index_text_ holds either an index name or a field list, and index_by_fields_ tells which. The
// getter for the other kind returns a static empty string, since it has to return a reference that
// outlives the call.
const std::string& TVelTable::IndexName() const {
  static const std::string empty;
  return index_by_fields_ ? empty : index_text_;
}

const std::string& TVelTable::IndexFieldNames() const {
  static const std::string empty;
  return index_by_fields_ ? index_text_ : empty;
}

void TVelTable::SetIndexName(const std::string& name) {
  if (!index_by_fields_ && name == index_text_) return;
  TakeIndex(name, false, 0);
}

void TVelTable::SetIndexFieldNames(const std::string& names) {
  // An empty field list does not mean "by fields with none": it goes to SetIndexName, which
  // selects no index.
  if (names.empty()) {
    SetIndexName(std::string());
    return;
  }
  if (index_by_fields_ && names == index_text_) return;
  TakeIndex(names, true, 0);
}

// On a closed table the choice is only stored, and PrepareCursor resolves it at the next opening.
// On an open one the order of steps matters: the cursor is first put on the row shown, then the
// index is switched, the master's range is rebuilt for the new index columns, and Resync reads the
// rows around that place.
void TVelTable::TakeIndex(const std::string& name, bool by_fields, int32_t distinct_key_fields) {
  if (Active()) CheckBrowseMode();
  index_text_ = name;
  index_by_fields_ = by_fields;
  if (!Active()) return;
  UpdateCursorPos();
  SwitchToIndex(CurrentIndexNameFor());
  CheckMasterRange();
  Resync();
  // Only after the dataset placed itself: a step that keeps to the first row of each key
  // starts from the key of the row stood on as read again by its ID, which another
  // workstation may have deleted; the plain step places itself from the row the dataset
  // showed.
  if (distinct_key_fields > 0) cursor_->SetDistinctKeyFieldCount(distinct_key_fields);
}

std::string TVelTable::CurrentIndexNameFor() const {
  if (!index_by_fields_) return index_text_;
  // The lookup uses index_defs_, so these must be up to date; PrepareCursor calls UpdateIndexDefs
  // before coming here.
  TIndexDef* def = index_defs_.GetIndexForFields(index_text_);
  if (!def) throw EDatabaseError("No index for fields '" + index_text_ + "'");
  return def->Name;
}

void TVelTable::SwitchToIndex(const std::string& name) {
  const std::string engine_name = EngineName(name);
  // An empty name skips the lookup, as it stands for no index and has no definition to find.
  if (!name.empty() && (!cursor_->IndexDefs || !cursor_->IndexDefs->Find(engine_name)))
    throw EDatabaseError("Index '" + name + "' not found");
  cursor_->SetCurrentIndex(engine_name);
  // The dataset places itself in the new order from the row it shows (Resync): should
  // another workstation have deleted that row, the row as the dataset read it tells where
  // it stood. The copy a walk kept is of its old order, or none in natural order.
  if (Active()) cursor_->NoteStoodOn(ActiveBuffer());
  ReadIndexFields();
}

// Stores, for each column of the current index, its position among the visible fields counted from
// 1, or 0 when the column is not visible. A column whose visible definition comes third is stored
// as 3. Without a current index the list stays empty, so IndexFieldCount-based loops and defaults
// see no key fields.
void TVelTable::ReadIndexFields() {
  index_fields_.clear();
  if (!cursor_ || cursor_->CurrentIndexID == -1 || !cursor_->IndexDefs) return;
  const TVelIndexDef* def = cursor_->IndexDefs->FindByObjectID(cursor_->CurrentIndexID);
  if (!def) return;
  for (const TVelIndexColumn& c : def->Columns) {
    const int32_t table_no = cursor_->TableFieldDefs->IndexOf(c.FieldName);
    int32_t field_no = 0;
    if (cursor_->VisibleFieldDefs) {
      for (int32_t i = 0; i < cursor_->VisibleFieldDefs->GetCount(); ++i)
        if (cursor_->VisibleFieldDefs->GetItem(i).FieldNo == table_no) field_no = i + 1;
    }
    index_fields_.push_back(field_no);
  }
}

platform::dataset::TField& TVelTable::GetIndexField(int32_t i) {
  if (i < 0 || i >= IndexFieldCount()) throw EDatabaseError("Field index out of range");
  // The test for FieldNo above 0 keeps a hidden index column, stored as 0, from matching a field
  // that has no number of its own. Such a column ends in the error below, which names it.
  for (int32_t f = 0; f < FieldCount(); ++f)
    if (Fields(f).FieldNo == index_fields_[static_cast<size_t>(i)] && Fields(f).FieldNo > 0)
      return Fields(f);
  const TVelIndexDef* def = cursor_->IndexDefs->FindByObjectID(cursor_->CurrentIndexID);
  throw EDatabaseError(
      "Cannot access index field '" +
      (def ? ProgramName(def->Columns.at(static_cast<size_t>(i)).FieldName) : std::string()) + "'");
}

void TVelTable::SetTemporary(bool value) {
  CheckInactive();
  temporary_ = value;
  // Switching the property off again leaves DatabaseName at "TEMP".
  if (value) SetDatabaseName("TEMP");
}

// ---- Cursors

std::unique_ptr<TVelLocalCursor> TVelTable::CreateCursor() {
  auto c = std::make_unique<TVelLocalCursor>();
  c->Session = database_ ? database_->Session() : nullptr;
  // The session comes from the database component, so a cursor cannot be made before the table has
  // one.
  if (!c->Session) Raise(kErrPointerIsNilCreateCursor);
  c->TableName = EngineTableName(table_name_);
  c->ExclusiveRequest = Exclusive ? 1 : 0;
  c->ReadOnly = ReadOnly() || database_->ReadOnly;
  c->InMemory = InMemory;
  c->TemporaryResult = temporary_ ? 1 : 0;
  // InMemory wins over temporary_, and temporary_ over the setting of the database: an in-memory
  // table has temporary files disabled whatever the other two say.
  c->DisableTempFiles = InMemory     ? 1
                        : temporary_ ? (DisableTempFilesOfTemporary ? 1 : 0)
                                     : (database_->DisableTempFiles ? 1 : 0);
  // The properties above are set first because opening works from them. If it raises, the
  // unique_ptr frees the cursor.
  c->OpenTable();
  return c;
}

// Unlike CreateCursor, this returns a cursor that has not been opened, and it asks for exclusive,
// writable access whatever Exclusive and ReadOnly say. The caller runs a single operation on it
// and lets it go.
std::unique_ptr<TVelLocalCursor> TVelTable::MaintenanceCursor() {
  auto c = std::make_unique<TVelLocalCursor>();
  c->Session = database_ ? database_->Session() : nullptr;
  if (!c->Session) Raise(kErrPointerIsNilCreateCursor);
  c->TableName = EngineTableName(table_name_);
  c->InMemory = InMemory;
  c->TemporaryResult = temporary_ ? 1 : 0;
  c->ReadOnly = false;
  c->ExclusiveRequest = 1;
  return c;
}

std::unique_ptr<TVelLocalCursor> TVelTable::CreateHandle() {
  CheckTableName();
  // Forces PrepareCursor to read the index definitions from the newly opened cursor rather than
  // keep those of an earlier opening.
  index_defs_.Updated = false;
  return CreateCursor();
}

void TVelTable::PrepareCursor() {
  // Each step feeds a later one: the index definitions resolve IndexFieldNames, SwitchToIndex
  // fills index_fields_, and CheckMasterRange writes through those fields into buffers that must
  // already be allocated.
  UpdateIndexDefs();
  VelFieldDefsToAdvFieldDefs(*cursor_->VisibleFieldDefs, *cursor_->TableFieldDefs,
                             *cursor_->ConstraintDefs, AdvFieldDefs);
  RestructureFieldDefs.Assign(AdvFieldDefs);
  RestructureIndexDefs.Assign(AdvIndexDefs, false);
  SwitchToIndex(CurrentIndexNameFor());
  AllocKeyBuffers();
  CheckMasterRange();
}

void TVelTable::InternalClose() {
  // Must come before the base class closes, because releasing the buffers still needs the cursor
  // to drop its range.
  FreeKeyBuffers();
  index_fields_.clear();
  TVelDataSet::InternalClose();
}

void TVelTable::AllocKeyBuffers() {
  for (uint8_t*& k : keys_) {
    // A buffer that already exists is kept and only initialised again, so a repeated call does not
    // leak.
    if (!k) k = cursor_->AllocKeyBuffer();
    cursor_->InitKeyBuffer(k);
  }
}

void TVelTable::FreeKeyBuffers() {
  if (cursor_) {
    // The cursor was given pointers to keys_[3] and keys_[4], not copies of its own to manage
    // here; they are taken away from it before the memory is freed.
    cursor_->ClearRange();
    cursor_->RangeStartKey = cursor_->RangeEndKey = nullptr;
  }
  for (uint8_t*& k : keys_)
    if (k) MemoryManager().FreeAndNillMem(reinterpret_cast<void*&>(k));
}

// ---- Ranges

void TVelTable::SetKeyBuffer(int32_t which, bool clear) {
  if (!cursor_) Raise(kErrTableNotOpenSetKeyBuffer);
  CheckBrowseMode();
  uint8_t* key = keys_[which];
  // The copy is taken before the key is cleared, so that CancelKeyEdit can bring back the key as
  // it was before this edit.
  std::memcpy(keys_[5], key, static_cast<size_t>(cursor_->KeyBufferSize));
  if (clear) cursor_->InitKeyBuffer(key);
  key_buffer_ = key;
  key_return_state_ = State();
  SetState(TDataSetState::dsSetKey);
  // Modified starts from the flag stored in the key, so reopening a key that is in use and posting
  // it untouched keeps it in use.
  SetModified(key[cursor_->KeyHeaderOffset] != 0);
  DataEvent(TDataEvent::deDataSetChange);
}

void TVelTable::SetRangeStart() { SetKeyBuffer(1, true); }
void TVelTable::SetRangeEnd() { SetKeyBuffer(2, true); }

void TVelTable::Post() {
  if (State() != TDataSetState::dsSetKey) {
    TVelDataSet::Post();
    return;
  }
  if (!cursor_) Raise(kErrTableNotOpenPost);
  // Sent while key_buffer_ is still set and Modified not yet read, so a value assigned in answer
  // to the event still counts as part of this key.
  DataEvent(TDataEvent::deCheckBrowseMode);
  // This byte decides whether the key bounds the range at all: SetCursorRange passes a null bound
  // for a key whose byte is 0.
  key_buffer_[cursor_->KeyHeaderOffset] = Modified() ? 1 : 0;
  key_buffer_ = nullptr;
  SetState(TDataSetState::dsBrowse);
  DataEvent(TDataEvent::deDataSetChange);
}

bool TVelTable::SetCursorRange() {
  if (!cursor_) Raise(kErrTableNotOpenSetCursorRange);
  const size_t size = static_cast<size_t>(cursor_->KeyBufferSize);
  // Nothing is done when both edited keys equal the applied ones and the cursor's range is on or
  // off as their flags ask. Setting the same range twice thus returns false the second time, and
  // ApplyRange leaves the current row alone. The check on IsRangeActive catches equal keys whose
  // range has been dropped meanwhile.
  if (std::memcmp(keys_[1], keys_[3], size) == 0 && std::memcmp(keys_[2], keys_[4], size) == 0 &&
      cursor_->IsRangeActive() ==
          (keys_[1][cursor_->KeyHeaderOffset] || keys_[2][cursor_->KeyHeaderOffset]))
    return false;
  std::memcpy(keys_[3], keys_[1], size);
  std::memcpy(keys_[4], keys_[2], size);
  const int32_t h = cursor_->KeyHeaderOffset;
  // The header holds the in-use flag at h, a second flag at h + 1 and a four-byte field count at h
  // + 2, copied with memcpy because that address need not be aligned. A count of 0 means the whole
  // key: with three index columns, a stored 2 gives 2 and a stored 0 gives 3.
  auto count_of = [&](const uint8_t* key) {
    int32_t n = 0;
    std::memcpy(&n, key + h + 2, 4);
    return n > 0 ? n : IndexFieldCount();
  };
  uint8_t* start = keys_[3][h] ? keys_[3] : nullptr;
  uint8_t* end = keys_[4][h] ? keys_[4] : nullptr;
  cursor_->SetRange(start, end, count_of(keys_[3]), count_of(keys_[4]), keys_[3][h + 1] != 0,
                    keys_[4][h + 1] != 0);
  return true;
}

void TVelTable::ApplyRange() {
  CheckBrowseMode();
  if (SetCursorRange()) First();
}

void TVelTable::CancelRange() {
  CheckBrowseMode();
  // Puts the cursor on the row shown before the range goes, so that Resync at the end stays around
  // that row instead of jumping to the start.
  UpdateCursorPos();
  if (!cursor_->IsRangeActive()) return;
  cursor_->ClearRange();
  // The applied keys are reset along with the edited ones; otherwise SetCursorRange would go on
  // comparing against a range that no longer exists.
  for (int i = 1; i <= 4; ++i) cursor_->InitKeyBuffer(keys_[i]);
  Resync();
}

void TVelTable::CancelKeyEdit() {
  if (State() != TDataSetState::dsSetKey || key_buffer_ == nullptr) return;
  std::memcpy(key_buffer_, keys_[5], static_cast<size_t>(cursor_->KeyBufferSize));
  key_buffer_ = nullptr;
  SetState(TDataSetState::dsBrowse);
  DataEvent(TDataEvent::deDataSetChange);
}

void TVelTable::SetRange(const std::vector<Value>& start_values,
                         const std::vector<Value>& end_values) {
  if (!cursor_) Raise(kErrTableNotOpenSetKeyBuffer);
  const size_t size = static_cast<size_t>(cursor_->KeyBufferSize);
  // keys_[5] saves only the key being edited. If an end value is refused, the new start key has
  // already been posted, so both keys need copies from before the call.
  const std::vector<uint8_t> start_before(keys_[1], keys_[1] + size);
  const std::vector<uint8_t> end_before(keys_[2], keys_[2] + size);
  // A value the key cannot take must not leave the table in the key state, nor half a new
  // range waiting for the next ApplyRange.
  CleanupOnFailure undo([&] {
    CancelKeyEdit();
    // The buffers may be gone if the table was closed in the meantime.
    if (keys_[1] && keys_[2]) {
      std::memcpy(keys_[1], start_before.data(), size);
      std::memcpy(keys_[2], end_before.data(), size);
    }
  });
  SetRangeStart();
  // Values go to the index columns in order, and one value too many raises "Field index out of
  // range", which the undo above cleans up after.
  for (size_t i = 0; i < start_values.size(); ++i)
    GetIndexField(static_cast<int32_t>(i)).SetValue(start_values[i]);
  // Limits the comparison to the columns given: with an index on three columns and two start
  // values, the count is 2 and the third column plays no part in that bound.
  const auto start_count = static_cast<int32_t>(start_values.size());
  std::memcpy(keys_[1] + cursor_->KeyHeaderOffset + 2, &start_count, 4);
  Post();
  SetRangeEnd();
  for (size_t i = 0; i < end_values.size(); ++i)
    GetIndexField(static_cast<int32_t>(i)).SetValue(end_values[i]);
  const auto end_count = static_cast<int32_t>(end_values.size());
  std::memcpy(keys_[2] + cursor_->KeyHeaderOffset + 2, &end_count, 4);
  Post();
  ApplyRange();
}

// ---- Master/detail

bool TVelTable::IsLinkedTo(const TDataSource* source) const {
  const TDataSet* ds = source ? source->DataSet() : nullptr;
  // Follows the chain of masters upwards until it ends or reaches a dataset that is not a
  // TVelTable. If B already has A as master, giving A a source on B visits B, then A, and is
  // refused.
  while (ds) {
    if (ds == this) return true;
    const auto* table = dynamic_cast<const TVelTable*>(ds);
    ds = table && table->MasterSource() ? table->MasterSource()->DataSet() : nullptr;
  }
  return false;
}

void TVelTable::SetMasterSource(TDataSource* source) {
  if (source && IsLinkedTo(source)) throw EDatabaseError("Circular datalinks are not allowed");
  master_link_.SetDataSource(source);
}

// Builds a range that holds exactly the rows matching the master: its field values go into the
// start key, which is then copied as the end key. It only prepares the keys; SetCursorRange or
// ApplyRange puts them into effect.
void TVelTable::SetLinkRanges() {
  if (!cursor_) Raise(kErrTableNotOpenSetLinkRanges);
  const std::vector<TField*> masters = master_link_.Fields();
  const TDataSetState old_state = State();
  uint8_t* old_key = key_buffer_;
  uint8_t* key = keys_[1];
  cursor_->InitKeyBuffer(key);
  key_buffer_ = key;
  TDataSetState ignored_state;
  uint8_t* ignored_buffer;
  // Assigning field values writes to the key only in the key state, so that state is entered
  // without the events of SetKeyBuffer. old_state and the buffer returned here are what
  // RestoreState needs on both ways out.
  SetTempState(TDataSetState::dsSetKey, temp_state_buffer_, ignored_state, ignored_buffer);
  {
    // Covers only a value that cannot be assigned. On success the same restoring runs after the
    // block, where an error of its own can reach the caller.
    ScopeGuard restore_on_failure([&]() noexcept {
      CleanupQuietly([&] { RestoreState(old_state, ignored_buffer); });
      key_buffer_ = old_key;
    });
    for (size_t i = 0; i < masters.size(); ++i)
      GetIndexField(static_cast<int32_t>(i)).SetValue(masters[i]->GetValue());
    restore_on_failure.Dismiss();
  }
  RestoreState(old_state, ignored_buffer);
  key_buffer_ = old_key;
  const int32_t h = cursor_->KeyHeaderOffset;
  // Post is not called here, so the in-use flag and the count are written by hand. With one master
  // field and an index on two columns the count is 1, and all rows sharing the first column's
  // value are in range.
  key[h] = 1;
  const auto count = static_cast<int32_t>(masters.size());
  std::memcpy(key + h + 2, &count, 4);
  std::memcpy(keys_[2], key, static_cast<size_t>(cursor_->KeyBufferSize));
}

void TVelTable::CheckMasterRange() {
  if (master_link_.Active() && !master_link_.FieldNames.empty()) {
    SetLinkRanges();
    // Does not move to the first row, unlike ApplyRange; placing the dataset is left to the
    // caller, as TakeIndex does with Resync.
    SetCursorRange();
  }
}

void TVelTable::MasterChanged() {
  CheckBrowseMode();
  SetLinkRanges();
  // When the master moved to a row with the same linking values, the keys are unchanged and the
  // detail table stays where it is.
  ApplyRange();
}

void TVelTable::MasterDisabled() { CancelRange(); }

void TVelTable::DoOnNewRecord() {
  if (master_link_.Active() && !master_link_.FieldNames.empty()) {
    const std::vector<TField*> masters = master_link_.Fields();
    // New detail rows take the master's values before the base class runs, so it finds them
    // already set. Master fields beyond the index columns are passed over here, whereas
    // SetLinkRanges raises for them.
    for (size_t i = 0; i < masters.size() && static_cast<int32_t>(i) < IndexFieldCount(); ++i)
      GetIndexField(static_cast<int32_t>(i)).SetValue(masters[i]->GetValue());
  }
  TVelDataSet::DoOnNewRecord();
}

// ---- Definitions

void TVelTable::InitFieldDefs() {
  if (cursor_) {
    InternalInitFieldDefs();
    return;
  }
  // Declared before the cursor, so the cursor is destroyed first and the flag is still held while
  // it goes.
  FlagScope flag(*this, 4);
  CheckTableName();
  std::unique_ptr<TVelLocalCursor> c = CreateCursor();
  VelFieldDefsToFieldDefs(*c->VisibleFieldDefs, *c->ConstraintDefs, field_defs_);
  VelFieldDefsToAdvFieldDefs(*c->VisibleFieldDefs, *c->TableFieldDefs, *c->ConstraintDefs,
                             AdvFieldDefs);
}

void TVelTable::UpdateIndexDefs() {
  if (index_defs_.Updated) return;
  FlagScope flag(*this, 5);
  std::unique_ptr<TVelLocalCursor> temporary;
  TVelLocalCursor* c = cursor_;
  if (!c) {
    CheckTableName();
    temporary = CreateCursor();
    c = temporary.get();
  }
  VelIndexDefsToAdvIndexDefs(c->GetIndexDefs(), AdvIndexDefs);
  AdvIndexDefsToIndexDefs(AdvIndexDefs, index_defs_);
  // Set last, so a failure above leaves the definitions marked as old and the next call reads them
  // again.
  index_defs_.Updated = true;
}

void TVelTable::CheckNotInTransaction(const char* operation, TVelErrorCode code) {
  // A table with no database passes the check, as there is no transaction to ask about.
  if (database_ && database_->InTransaction()) RaiseFmt(code, {operation});
}

// Fields and indexes can each be described in a plain or an extended list. The extended list wins
// when it has entries and the plain one is rebuilt from it; otherwise it is filled from the plain
// one. The choice is made separately for fields and for indexes.
void TVelTable::PrepareCreateDefinitions(TVelFieldDefs& fields, TVelIndexDefs& indexes,
                                         TVelConstraintDefs& constraints) {
  if (AdvFieldDefs.Count() == 0) {
    for (int32_t i = 0; i < field_defs_.Count(); ++i)
      if (field_defs_[i].DataType == platform::dataset::ftGuid) field_defs_[i].Size = 38;
    FieldDefsToAdvFieldDefs(field_defs_, AdvFieldDefs);
  } else {
    for (int32_t i = 0; i < AdvFieldDefs.Count(); ++i) {
      TVelAdvFieldDef& a = AdvFieldDefs.GetItem(i);
      const auto storage = SQLTypeToStorageType(a.DataType);
      // After this loop each of the three values exists and has the storage type of its column. A
      // null or an empty string becomes a null of that type, and anything else is converted, so
      // the text "10" on an integer column becomes the number 10.
      for (std::unique_ptr<TVelVariant>* v : {&a.DefaultValue, &a.MinValue, &a.MaxValue}) {
        if (!*v) *v = std::make_unique<TVelVariant>();
        if ((*v)->IsNull()) {
          (*v)->Clear(storage);
        } else if ((*v)->IsString() && (*v)->GetAsString().empty()) {
          (*v)->Clear(storage);
        } else {
          (*v)->ConvertTo(storage);
        }
      }
      // A size left on a type that is neither string nor bytes is dropped, while a string or bytes
      // field with size 0 is refused further down.
      if (!IsStringOrBytesSQLType(a.DataType)) a.Size = 0;
      if (a.DataType == sqlGuid) a.Size = 38;
    }
    AdvFieldDefsToFieldDefs(AdvFieldDefs, field_defs_);
  }
  for (int32_t i = 0; i < AdvFieldDefs.Count(); ++i) {
    const TVelAdvFieldDef& a = AdvFieldDefs.GetItem(i);
    if (IsStringOrBytesSQLType(a.DataType) && a.Size == 0) {
      RaiseFmt(kErrCannotCreateTableWith,
               {table_name_, a.Name, StorageTypeToName(SQLTypeToStorageType(a.DataType)), a.Size});
    }
    // The mode must be 1 to 9, but only when a compression algorithm is set; with algorithm 0 the
    // mode is not looked at.
    if (IsBlobSQLType(a.DataType) && a.BlobCompressionAlgorithm != 0 &&
        (a.BlobCompressionMode == 0 || a.BlobCompressionMode > 9)) {
      RaiseFmt(kErrInvalidBlobCompressionModeMustBe, {a.Name, table_name_});
    }
  }
  if (AdvIndexDefs.Count() == 0)
    IndexDefsToAdvIndexDefs(index_defs_, AdvIndexDefs);
  else
    AdvIndexDefsToIndexDefs(AdvIndexDefs, index_defs_);
  // The indexes are converted first because the field conversion takes them as input.
  AdvIndexDefsToVelIndexDefs(AdvIndexDefs, field_defs_, indexes);
  AdvFieldDefsToVelFieldDefs(AdvFieldDefs, indexes, temporary_, fields, constraints);
}

// ---- Maintenance

void TVelTable::CreateTable() {
  CheckInactive();
  CheckTableName();
  FlagScope flag(*this, 3);
  CheckNotInTransaction("CreateTable", kErrCreateTableInTransaction);
  TVelFieldDefs fields;
  TVelIndexDefs indexes;
  TVelConstraintDefs constraints;
  PrepareCreateDefinitions(fields, indexes, constraints);
  std::unique_ptr<TVelLocalCursor> c = MaintenanceCursor();
  c->CreateTable(fields, indexes, constraints);
  index_defs_.Updated = false;
}

void TVelTable::DeleteTable() {
  if (Active()) Close();
  CheckTableName();
  FlagScope flag(*this, 3);
  CheckNotInTransaction("DeleteTable", kErrDeleteTableInTransaction);
  MaintenanceCursor()->DeleteTable();
}

void TVelTable::EmptyTable() {
  CheckInactive();
  CheckTableName();
  FlagScope flag(*this, 3);
  MaintenanceCursor()->EmptyTable();
}

void TVelTable::RenameTable(const std::string& new_name) {
  CheckInactive();
  CheckTableName();
  FlagScope flag(*this, 3);
  CheckNotInTransaction("RenameTable", kErrRenameTableInTransaction);
  MaintenanceCursor()->RenameTable(EngineTableName(new_name));
  // Assigned only after the rename succeeded, so on failure the component still names the existing
  // table. The index definitions keep their mark, since the table behind them is the same.
  table_name_ = new_name;
}

void TVelTable::RenameField(const std::string& old_name, const std::string& new_name) {
  CheckInactive();
  FlagScope flag(*this, 3);
  CheckNotInTransaction("RenameField", kErrRenameFieldInTransaction);
  const bool exclusive = Exclusive;
  // The rename runs on this table's own cursor, so the property is switched for the opening and
  // put back on either way out.
  Exclusive = true;
  {
    ScopeGuard undo_on_failure([&]() noexcept {
      Exclusive = exclusive;
      CleanupQuietly([&] { Close(); });
    });
    const std::string engine_old = EngineName(old_name);
    const std::string engine_new = EngineName(new_name);
    Open();
    cursor_->RenameField(engine_old, engine_new);
    undo_on_failure.Dismiss();
  }
  Exclusive = exclusive;
  // Outside the guard, so an error while closing after a successful rename reaches the caller.
  Close();
}

void TVelTable::AddIndex(const std::string& name, const std::string& fields,
                         const std::string& case_ins_fields, const std::string& desc_fields,
                         uint8_t options) {
  if (name.empty()) RaiseFmt(kErrInvalidIndexNameAddIndex, {name});
  if (fields.empty()) RaiseFmt(kErrCannotFindIndexFieldAddIndex, {fields});
  FlagScope flag(*this, 5);
  CheckNotInTransaction("AddIndex", kErrAddIndexInTransaction);
  // FillIndexDef looks the fields up in field_defs_, which a closed table may not have loaded yet.
  if (!cursor_) InitFieldDefs();
  TVelAdvIndexDefs adv;
  TVelIndexDef def;
  FillIndexDef(adv.AddIndexDefWith(name, fields, "", case_ins_fields, desc_fields, false, options),
               field_defs_, def);
  std::unique_ptr<TVelLocalCursor> temporary;
  TVelLocalCursor* c = cursor_;
  if (c) {
    CheckBrowseMode();
    UpdateCursorPos();
  } else {
    temporary = CreateCursor();
    c = temporary.get();
  }
  c->InitFieldDefs();
  // The definition is added only under this lock; when it cannot be had, the call raises before
  // anything is changed.
  if (!c->LockTable(cltExclusiveOpen, 50, 100)) {
    RaiseFmt(kErrCannotAccessTableInAddIndex, {table_name_});
  }
  {
    // On failure the lock is released quietly so that the error from AddIndex is the one the
    // caller sees. On success it is released below, where a failure is reported.
    ScopeGuard unlock_on_failure(
        [&]() noexcept { CleanupQuietly([&] { c->UnlockTable(cltExclusiveOpen, true); }); });
    c->AddIndex(def);
    unlock_on_failure.Dismiss();
  }
  c->UnlockTable(cltExclusiveOpen, true);
  index_defs_.Updated = false;
  // An open table needs the new list at once; a closed one reads it when next asked.
  if (cursor_) UpdateIndexDefs();
}

void TVelTable::DeleteIndex(const std::string& name) {
  FlagScope flag(*this, 5);
  CheckNotInTransaction("DeleteIndex", kErrDeleteIndexInTransaction);
  std::unique_ptr<TVelLocalCursor> temporary;
  TVelLocalCursor* c = cursor_;
  if (c) {
    CheckBrowseMode();
  } else {
    temporary = CreateCursor();
    c = temporary.get();
  }
  c->InitFieldDefs();
  c->DeleteIndex(EngineName(name));
  index_defs_.Updated = false;
  if (cursor_) {
    UpdateIndexDefs();
    // The definitions have been replaced and the current index may have changed with them, so the
    // column positions are worked out again.
    ReadIndexFields();
  }
}

std::string TVelTable::CreateTemporaryIndex(const std::vector<std::string>& field_names,
                                            const std::vector<std::string>& directions,
                                            const std::vector<std::string>& cases) {
  if (!cursor_) Raise(kErrTableNotOpenCreateTemporaryIndex);
  // Only makes the index and returns its name; the current order stays until that name is taken.
  return ProgramName(cursor_->CreateTemporaryIndex(EngineNames(field_names), directions, cases));
}

void TVelTable::SetTemporaryIndex(const std::vector<std::string>& field_names,
                                  const std::vector<std::string>& directions,
                                  const std::vector<std::string>& cases) {
  if (!cursor_) Raise(kErrTableNotOpenSetTemporaryIndex);
  // Edits are posted before the index is made, as they are before a named index is taken.
  if (Active()) CheckBrowseMode();
  // The number of fields is passed as the distinct key count, so an index on two fields makes
  // steps keep to the first row of each pair of values. An index taken by name passes 0 and has no
  // such limit.
  TakeIndex(ProgramName(cursor_->CreateTemporaryIndex(EngineNames(field_names), directions, cases)),
            false, static_cast<int32_t>(field_names.size()));
}

int64_t TVelTable::GetLastAutoincValue(const std::string& field_name) {
  // FieldNo counts from 1 and the position from 0, so field number 3 becomes position 2, which the
  // other overload turns into the table's own field number.
  return GetLastAutoincValue(FieldByName(field_name).FieldNo - 1);
}

int64_t TVelTable::GetLastAutoincValue(int32_t field_position) {
  CheckActive();
  return cursor_->GetLastAutoincValue(cursor_->TableFieldNo(field_position));
}

bool TVelTable::Exists() {
  if (DatabaseName().empty()) return false;
  // Only a table that is not in the file answers false: a file that cannot be read (damage,
  // a lock held elsewhere) raises, so CREATE TABLE never takes a damaged list for an empty one.
  FlagScope flag(*this, 4);
  // The tests run left to right, so a missing database or session gives false before either is
  // used.
  return database_ && database_->Session() &&
         database_->Session()->TableExists(EngineTableName(table_name_));
}

}  // namespace vel
