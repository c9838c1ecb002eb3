/*
 * Keeps one record of an underlying cursor in a buffer and moves it through browsing, editing,
 * inserting and deleting, while the Internal calls and GetRecord do the storage work. Navigation
 * and the start of an edit or insert first settle pending changes through CheckBrowseMode; the
 * cursor is then placed, a record is read and the BOF and EOF flags are set from the result.
 * Calculated values live in arrays beside the record buffers and are refilled when a record is
 * read or changed. DataEvent carries each change to the attached sources, which pass it to their
 * links, and a master link uses this to move its detail.
 */
#include "platform/dataset/dataset.h"

#include <algorithm>
#include <cstring>

namespace platform::dataset {

namespace {

constexpr const char* kCannotRetrieveRecord = "Cannot retreive record";

}  // namespace

TDataSet::TDataSet() = default;

TDataSet::~TDataSet() {
  // Implementations close in their own destructors, while their overrides still exist.
  for (TDataSource* source : sources_) source->SetDataSet(nullptr);
}

// ---- Opening and closing.

void TDataSet::SetActive(bool value) {
  // Opening an open dataset or closing a closed one does nothing, so the Before and After events
  // come only with a real change.
  if (value == Active()) return;
  if (value) {
    if (BeforeOpen) BeforeOpen(*this);
    state_ = TDataSetState::dsOpening;
    try {
      OpenCursor();
      // The calculated value arrays take their size from fields_, so the fields must be in place
      // by now.
      AllocateBuffers();
      // Browse comes before the first read because GetCalcFields saves the current state and puts
      // it back after the handler.
      state_ = TDataSetState::dsBrowse;
      InternalFirst();
      const TGetResult r = GetRecord(active_, gmNext);
      if (r == grOK) GetCalcFields(active_);
      bof_ = true;
      // When the first read gives no record, both flags end up true, just as Resync leaves them
      // when it finds none.
      eof_ = r != grOK;
    } catch (...) {
      state_ = TDataSetState::dsInactive;
      FreeBuffers();
      // A second failure while closing the cursor is swallowed, so the caller gets the error that
      // stopped the opening. By now the state is inactive and the buffers are gone.
      try {
        CloseCursor();
      } catch (...) {
      }
      throw;
    }
    DataEvent(TDataEvent::deUpdateState);
    DataEvent(TDataEvent::deDataSetChange);
    if (AfterOpen) AfterOpen(*this);
  } else {
    if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert)
      DoBeforeCancelOnClose();
    if (BeforeClose) BeforeClose(*this);
    state_ = TDataSetState::dsInactive;
    // Closing undoes the opening in reverse: the buffers go while the cursor is still open.
    FreeBuffers();
    CloseCursor();
    modified_ = false;
    bof_ = eof_ = true;
    DataEvent(TDataEvent::deUpdateState);
    if (AfterClose) AfterClose(*this);
  }
}

void TDataSet::OpenCursor() { InternalOpen(); }
void TDataSet::CloseCursor() { InternalClose(); }

// Each of the two record buffers gets an array of calculated values with one slot per field, data
// fields included, so that a field's Index addresses it directly. The third buffer,
// before_insert_, is made by the first insert.
void TDataSet::AllocateBuffers() {
  active_ = AllocRecordBuffer();
  scratch_ = AllocRecordBuffer();
  active_calc_.assign(fields_.size(), Value());
  scratch_calc_ = active_calc_;
}

void TDataSet::FreeBuffers() {
  if (active_) FreeRecordBuffer(active_);
  if (scratch_) FreeRecordBuffer(scratch_);
  if (before_insert_) FreeRecordBuffer(before_insert_);
  // Clearing the pointers keeps a later call from freeing a buffer twice and makes the next insert
  // allocate before_insert_ again.
  active_ = scratch_ = before_insert_ = nullptr;
}

void TDataSet::CreateFields() {
  // Calculated fields are the caller's and survive a re-open; data fields follow FieldDefs.
  DestroyDataFields();
  std::vector<std::unique_ptr<TField>> calc;
  // Only calculated fields are left at this point. They are set aside and put back behind the new
  // data fields.
  calc.swap(fields_);
  for (int32_t i = 0; i < field_defs_.Count(); ++i) {
    const TFieldDef& def = field_defs_[i];
    auto field = std::make_unique<TField>(this, def.Name, def.DataType, def.Size);
    // FieldNo counts from 1 over the definitions, Index from 0 over the whole list: two
    // definitions and one calculated field give FieldNo 1 and 2, and Index 0, 1 and 2 with the
    // calculated field last.
    field->FieldNo = i + 1;
    field->Required = def.Required;
    fields_.push_back(std::move(field));
  }
  for (auto& f : calc) fields_.push_back(std::move(f));
  // Calculated fields may have moved, and a stale Index would pick another field's slot in the
  // calculated value arrays.
  for (size_t i = 0; i < fields_.size(); ++i) fields_[i]->Index = static_cast<int32_t>(i);
  by_name_built_ = false;
}

// Pointers to data fields obtained earlier dangle after this. The name map holds such pointers
// too, so it is marked for rebuilding before its next use.
void TDataSet::DestroyDataFields() {
  fields_.erase(std::remove_if(fields_.begin(), fields_.end(),
                               [](const std::unique_ptr<TField>& f) { return !f->IsCalculated(); }),
                fields_.end());
  by_name_built_ = false;
}

// The dataset must be closed, because the value arrays are sized at opening. The returned
// reference stays good while fields_ grows, since each field is a heap object of its own.
TField& TDataSet::AddCalculatedField(const std::string& name, TFieldType type, int32_t size) {
  CheckInactive();
  fields_.push_back(std::make_unique<TField>(this, name, type, size, TFieldKind::fkCalculated));
  fields_.back()->Index = static_cast<int32_t>(fields_.size() - 1);
  by_name_built_ = false;
  return *fields_.back();
}

// ---- States and events.

void TDataSet::SetState(TDataSetState value) {
  // Setting the same state again sends no event and leaves modified_ alone; a real change starts
  // with modified_ false. SetActive and SetTempState write state_ directly and so bypass this.
  if (state_ == value) return;
  state_ = value;
  modified_ = false;
  DataEvent(TDataEvent::deUpdateState);
}

void TDataSet::CheckActive() const {
  if (!Active()) throw EDatabaseError("Cannot perform this operation on a closed dataset");
}

void TDataSet::CheckInactive() const {
  if (Active()) throw EDatabaseError("Cannot perform this operation on an open dataset");
}

void TDataSet::CheckCanModify() const {
  if (!CanModify()) throw EDatabaseError("Cannot modify a read-only dataset");
}

void TDataSet::DataEvent(TDataEvent event, TField* field) {
  // This comes before the test of disable_count_, so a change is recorded and OnChange runs even
  // while controls are disabled.
  if (event == TDataEvent::deFieldChange) {
    modified_ = true;
    if (field && field->OnChange) field->OnChange(*field);
  }
  if (disable_count_ > 0) {
    if (event != TDataEvent::deUpdateState && event != TDataEvent::deCheckBrowseMode)
      pending_change_ = true;
    // These two events still go out while controls are disabled: links answer deUpdateRecord with
    // UpdateData, and CheckBrowseMode decides between post and cancel right after it.
    if (event != TDataEvent::deCheckBrowseMode && event != TDataEvent::deUpdateRecord) return;
  }
  // A copy: a handler may attach or detach sources.
  const std::vector<TDataSource*> sources = sources_;
  for (TDataSource* source : sources) source->Notify(event, field);
}

void TDataSet::DisableControls() { ++disable_count_; }

// Calls nest, and the outermost one sends a single deDataSetChange for everything held back: after
// two DisableControls and five moves, the first EnableControls is silent and the second sends one
// event. A call without a matching DisableControls is ignored.
void TDataSet::EnableControls() {
  if (disable_count_ == 0) return;
  if (--disable_count_ == 0 && pending_change_) {
    pending_change_ = false;
    DataEvent(TDataEvent::deDataSetChange);
  }
}

void TDataSet::AttachDataSource(TDataSource* source) {
  // A source is held once, so attaching it again does not make it hear events twice.
  if (std::find(sources_.begin(), sources_.end(), source) == sources_.end())
    sources_.push_back(source);
}

void TDataSet::DetachDataSource(TDataSource* source) {
  sources_.erase(std::remove(sources_.begin(), sources_.end(), source), sources_.end());
}

// The base knows of no links, so the circular check in TDataSource::SetDataSet works only for a
// dataset that overrides this.
bool TDataSet::IsLinkedTo(const TDataSource*) const { return false; }

void TDataSet::CheckBrowseMode() {
  CheckActive();
  DataEvent(TDataEvent::deCheckBrowseMode);
  if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert) {
    // Links may write their input into fields here, which sets modified_ through deFieldChange. So
    // modified_ is read only afterwards, and an edit nobody touched is cancelled instead of
    // posted.
    DataEvent(TDataEvent::deUpdateRecord);
    if (modified_)
      Post();
    else
      Cancel();
  } else if (state_ == TDataSetState::dsSetKey) {
    Post();
  }
}

// ---- Navigation.

void TDataSet::UpdateCursorPos() {
  if (active_ && !IsEmpty()) InternalSetToRecord(active_);
}

void TDataSet::GetCalcFields(uint8_t* buffer) {
  bool any = false;
  for (const auto& f : fields_) any = any || f->IsCalculated();
  if (!any) return;
  std::vector<Value>& values = CalcValues(buffer);
  // Values are cleared before the handler runs, so a field it leaves unset does not keep the value
  // of the previous record.
  values.assign(fields_.size(), Value());
  if (!AutoCalcFields || !OnCalcFields) return;
  TDataSetState old_state;
  uint8_t* old_buffer;
  // In this state ActiveBuffer returns the given buffer, so the handler reads the fields of that
  // record, and SetFieldValue accepts calculated fields. The state must be restored on a throw
  // too, or the dataset would stay in dsCalcFields.
  SetTempState(TDataSetState::dsCalcFields, buffer, old_state, old_buffer);
  try {
    OnCalcFields(*this);
  } catch (...) {
    RestoreState(old_state, old_buffer);
    throw;
  }
  RestoreState(old_state, old_buffer);
}

// The array is picked by comparing buffer pointers. Buffers other than active_ and scratch_ share
// temp_calc_, so their values last only until the next such buffer is computed.
std::vector<Value>& TDataSet::CalcValues(const uint8_t* buffer) {
  std::vector<Value>* v = &temp_calc_;
  if (buffer == active_) v = &active_calc_;
  if (buffer == scratch_) v = &scratch_calc_;
  if (v->size() != fields_.size()) v->assign(fields_.size(), Value());
  return *v;
}

void TDataSet::First() {
  CheckBrowseMode();
  if (BeforeScroll) BeforeScroll(*this);
  // InternalFirst has to leave the cursor before the first record, since gmNext is what fetches
  // it. Last mirrors this with gmPrior.
  InternalFirst();
  const TGetResult r = GetRecord(active_, gmNext);
  if (r == grError) throw EDatabaseError(kCannotRetrieveRecord);
  if (r == grOK) GetCalcFields(active_);
  bof_ = true;
  // EOF is not set merely by standing on the last record: with a single record, First gives BOF
  // true and EOF false, and the next step forward sets EOF.
  eof_ = r != grOK;
  DataEvent(TDataEvent::deDataSetChange);
  if (AfterScroll) AfterScroll(*this);
}

void TDataSet::Last() {
  CheckBrowseMode();
  if (BeforeScroll) BeforeScroll(*this);
  InternalLast();
  const TGetResult r = GetRecord(active_, gmPrior);
  if (r == grError) throw EDatabaseError(kCannotRetrieveRecord);
  if (r == grOK) GetCalcFields(active_);
  eof_ = true;
  bof_ = r != grOK;
  DataEvent(TDataEvent::deDataSetChange);
  if (AfterScroll) AfterScroll(*this);
}

// Returns the signed number of records really moved. On record 3 of 5, MoveBy(4) reads 4 and 5,
// meets the end, sets EOF, stays on 5 and returns 2. A step from a flag already reached returns 0
// without scroll events, though pending changes were settled first.
int32_t TDataSet::MoveBy(int32_t distance) {
  CheckBrowseMode();
  if (distance == 0 || (distance > 0 && eof_) || (distance < 0 && bof_)) return 0;
  if (BeforeScroll) BeforeScroll(*this);
  int32_t moved = 0;
  bof_ = eof_ = false;
  UpdateCursorPos();
  const TGetMode mode = distance > 0 ? gmNext : gmPrior;
  while (moved != distance) {
    // The step reads into scratch_, so the record shown survives when there is no further one.
    const TGetResult r = GetRecord(scratch_, mode);
    // Only BOF and EOF end a walk; a record the step could not give is a failure, never
    // the end of the data.
    if (r == grError) {
      UpdateCursorPos();
      throw EDatabaseError(kCannotRetrieveRecord);
    }
    if (r != grOK) {
      (distance > 0 ? eof_ : bof_) = true;
      // The cursor went past the end; it must stand on the record shown again.
      UpdateCursorPos();
      break;
    }
    // Buffer and calculated values are exchanged together, because CalcValues pairs them by
    // pointer.
    std::swap(active_, scratch_);
    std::swap(active_calc_, scratch_calc_);
    GetCalcFields(active_);
    moved += distance > 0 ? 1 : -1;
  }
  DataEvent(TDataEvent::deDataSetScroll);
  if (AfterScroll) AfterScroll(*this);
  return moved;
}

void TDataSet::Next() { MoveBy(1); }
void TDataSet::Prior() { MoveBy(-1); }

int64_t TDataSet::RecordCount() { return 0; }
int64_t TDataSet::RecNo() { return -1; }
void TDataSet::SetRecNo(int64_t) {}

// Reads the record at the cursor again, else the one after it, else the one before, so deleting
// the last of several records shows its predecessor. It relies on where the cursor stands; callers
// must place it first.
void TDataSet::Resync() {
  TGetResult r = GetRecord(active_, gmCurrent);
  if (r != grOK) r = GetRecord(active_, gmNext);
  if (r != grOK) r = GetRecord(active_, gmPrior);
  if (r == grOK) {
    GetCalcFields(active_);
    // The flags are cleared even on the first or last record; the next step that fails sets the
    // right one again.
    bof_ = eof_ = false;
  } else {
    bof_ = eof_ = true;
  }
  DataEvent(TDataEvent::deDataSetChange);
}

void TDataSet::Refresh() {
  CheckBrowseMode();
  if (BeforeRefresh) BeforeRefresh(*this);
  // The cursor must stand on the record shown before the data is read again, so that Resync starts
  // from it.
  UpdateCursorPos();
  InternalRefresh();
  Resync();
  if (AfterRefresh) AfterRefresh(*this);
}

// ---- Changes.

void TDataSet::BeginInsertAppend(bool append) {
  CheckBrowseMode();
  CheckCanModify();
  if (BeforeInsert) BeforeInsert(*this);
  if (BeforeScroll) BeforeScroll(*this);
  UpdateCursorPos();
  if (!before_insert_) before_insert_ = AllocRecordBuffer();
  // The record shown is parked in before_insert_ and the spare buffer becomes the new record.
  // Cancel swaps them back.
  std::swap(before_insert_, active_);
  // Taken before the flags and the state change, since Cancel needs to know whether there was a
  // record to return to.
  before_insert_empty_ = IsEmpty();
  InternalInitRecord(active_);
  SetBookmarkFlag(active_, append ? bfEOF : bfInserted);
  if (append) {
    InternalLast();
    bof_ = false;
    eof_ = true;
  }
  InternalInsert();
  SetState(TDataSetState::dsInsert);
  // After the swap active_calc_ still holds the values of the parked record, so the new one must
  // start with cleared ones.
  CalcValues(active_).assign(fields_.size(), Value());
  try {
    DoOnNewRecord();
  } catch (...) {
    // A failure while the new record is being filled undoes the insert and shows the earlier
    // record again before the error goes on.
    InternalCancel();
    std::swap(before_insert_, active_);
    SetState(TDataSetState::dsBrowse);
    Resync();
    throw;
  }
  // Values set by DoOnNewRecord do not count as changes, so leaving an untouched new record
  // cancels it instead of posting it.
  modified_ = false;
  DataEvent(TDataEvent::deDataSetChange);
  if (AfterInsert) AfterInsert(*this);
  if (AfterScroll) AfterScroll(*this);
}

void TDataSet::Insert() { BeginInsertAppend(false); }
void TDataSet::Append() { BeginInsertAppend(true); }

void TDataSet::Edit() {
  if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert) return;
  CheckActive();
  // With no record to edit, the call becomes an insert.
  if (IsEmpty()) {
    Insert();
    return;
  }
  CheckBrowseMode();
  CheckCanModify();
  if (BeforeEdit) BeforeEdit(*this);
  CheckOperation(
      [&] {
        // Placing the cursor is part of the operation, so a retry starts from the right record
        // again.
        UpdateCursorPos();
        InternalEdit();
      },
      OnEditError);
  GetCalcFields(active_);
  SetState(TDataSetState::dsEdit);
  DataEvent(TDataEvent::deRecordChange);
  if (AfterEdit) AfterEdit(*this);
}

void TDataSet::Post() {
  // Links hand over their input while the dataset is still editing, so the required field check
  // below sees it.
  DataEvent(TDataEvent::deUpdateRecord);
  if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert) return;
  DataEvent(TDataEvent::deCheckBrowseMode);
  if (BeforePost) BeforePost(*this);
  // A handler may fill a required field and ask again: the check is part of the post.
  CheckOperation(
      [&] {
        CheckRequiredFields();
        InternalPost();
      },
      OnPostError);
  // Reached only when the operation succeeded: a failed post leaves the dataset editing, with the
  // entered values still in the buffer.
  SetState(TDataSetState::dsBrowse);
  Resync();
  if (AfterPost) AfterPost(*this);
}

void TDataSet::Cancel() {
  if (state_ == TDataSetState::dsSetKey) return;
  if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert) return;
  // Remembered here because SetState overwrites the state before the choice below.
  const bool was_insert = state_ == TDataSetState::dsInsert;
  DataEvent(TDataEvent::deCheckBrowseMode);
  if (BeforeCancel) BeforeCancel(*this);
  InternalCancel();
  SetState(TDataSetState::dsBrowse);
  if (was_insert && before_insert_) {
    std::swap(before_insert_, active_);
    // Before the insert there was no record, so the parked buffer names none and the cursor must
    // not be set from it.
    if (before_insert_empty_) {
      bof_ = eof_ = true;
      DataEvent(TDataEvent::deDataSetChange);
    } else {
      InternalSetToRecord(active_);
      Resync();
    }
  } else {
    Resync();
  }
  if (AfterCancel) AfterCancel(*this);
}

void TDataSet::Delete() {
  CheckActive();
  // A record being inserted is not stored yet, so deleting it means cancelling the insert.
  if (state_ == TDataSetState::dsInsert) {
    Cancel();
    return;
  }
  if (IsEmpty()) throw EDatabaseError("Cannot perform this operation on an empty dataset");
  DataEvent(TDataEvent::deCheckBrowseMode);
  if (BeforeDelete) BeforeDelete(*this);
  if (BeforeScroll) BeforeScroll(*this);
  CheckOperation(
      [&] {
        UpdateCursorPos();
        InternalDelete();
      },
      OnDeleteError);
  SetState(TDataSetState::dsBrowse);
  Resync();
  if (AfterDelete) AfterDelete(*this);
  if (AfterScroll) AfterScroll(*this);
}

// The first empty required field in field order ends the check. Read-only fields are passed over,
// since SetFieldValue refuses to fill them during an edit.
void TDataSet::CheckRequiredFields() {
  for (const auto& f : fields_)
    if (f->Required && !f->IsCalculated() && !f->ReadOnly && f->IsNull())
      throw EDatabaseError("Field '" + f->FieldName() + "' must have a value");
}

// Runs the operation until it succeeds or the handler gives up, so the operation must bear being
// repeated from its start. Without a handler the action stays daFail and the original error goes
// on; daAbort turns it into EAbort, and another action tries again. An EAbort from the operation
// passes through without the handler being asked.
void TDataSet::CheckOperation(const std::function<void()>& operation,
                              const DataSetErrorEvent& on_error) {
  for (;;) {
    try {
      operation();
      return;
    } catch (const EAbort&) {
      throw;
    } catch (const std::exception& error) {
      TDataAction action = TDataAction::daFail;
      if (on_error) on_error(*this, error, action);
      if (action == TDataAction::daFail) throw;
      if (action == TDataAction::daAbort) throw EAbort();
    }
  }
}

void TDataSet::InternalAddRecord(uint8_t*, bool) { InternalPost(); }

// Values go to the data fields by position, with calculated fields skipped. For A, calculated B
// and C, the values 1 and null set A to 1 and leave C as the new record had it. Surplus values are
// ignored. Unlike Post, a failure does not ask OnPostError but cancels the insert.
void TDataSet::AddRecord(const std::vector<Value>& values, bool append) {
  BeginInsertAppend(append);
  try {
    int32_t data_field = 0;
    for (const auto& f : fields_) {
      if (f->IsCalculated()) continue;
      if (data_field >= static_cast<int32_t>(values.size())) break;
      const Value& v = values[static_cast<size_t>(data_field++)];
      if (!v.IsNull()) f->SetValue(v);
    }
    DataEvent(TDataEvent::deCheckBrowseMode);
    if (BeforePost) BeforePost(*this);
    // What Post checks, here and not in InternalAddRecord, which an implementation
    // replaces: a required field left empty is refused before anything is written.
    CheckRequiredFields();
    InternalAddRecord(active_, append);
  } catch (...) {
    // Whatever a handler left: a closed dataset or one no longer inserting has nothing to
    // cancel.
    Cancel();
    throw;
  }
  SetState(TDataSetState::dsBrowse);
  Resync();
  if (AfterPost) AfterPost(*this);
}

void TDataSet::InsertRecord(const std::vector<Value>& values) { AddRecord(values, false); }
void TDataSet::AppendRecord(const std::vector<Value>& values) { AddRecord(values, true); }

// ---- Fields.

size_t TDataSet::NameHash::operator()(std::string_view name) const {
  // FNV-1a over the letters as SameName compares them (ASCII, upper case).
  uint64_t h = 14695981039346656037ull;
  for (char c : name) {
    // Only ASCII letters are folded, 'a' (97) to 'A' (65), so names differing in case hash alike,
    // as a map whose comparison ignores case requires.
    const char u = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    // The cast to an unsigned byte keeps a negative char from spreading its sign over the upper
    // bits of the hash.
    h = (h ^ static_cast<uint8_t>(u)) * 1099511628211ull;
  }
  return static_cast<size_t>(h);
}

TField* TDataSet::FindField(std::string_view name) const {
  if (!by_name_built_) {
    by_name_.clear();
    // The names are the fields' own strings: they live as long as the fields.
    for (const auto& f : fields_) by_name_.try_emplace(f->FieldName(), f.get());
    by_name_built_ = true;
  }
  const auto found = by_name_.find(name);
  return found == by_name_.end() ? nullptr : found->second;
}

TField& TDataSet::FieldByName(std::string_view name) const {
  TField* f = FindField(name);
  if (!f) throw EDatabaseError("Field '" + std::string(name) + "' not found");
  return *f;
}

// The state decides which buffer field access works on, so the same field code serves a temporary
// record, the key buffer and the record shown. Null means there is no current record.
uint8_t* TDataSet::ActiveBuffer() {
  switch (state_) {
    case TDataSetState::dsCalcFields:
    case TDataSetState::dsFilter:
      return temp_state_buffer_;
    case TDataSetState::dsSetKey:
      return key_buffer_;
    default:
      return IsEmpty() ? nullptr : active_;
  }
}

Value TDataSet::GetFieldValue(const TField& field) {
  CheckActive();
  uint8_t* buffer = ActiveBuffer();
  if (!buffer) return Value();
  if (field.IsCalculated()) {
    if (state_ == TDataSetState::dsSetKey) return Value();
    std::vector<Value>& calc = CalcValues(buffer);
    return calc[static_cast<size_t>(field.Index)];
  }
  Value v;
  if (!GetFieldData(field, buffer, v)) return Value();
  return v;
}

void TDataSet::SetFieldValue(TField& field, const Value& value) {
  CheckActive();
  if (field.IsCalculated()) {
    // Calculated fields can be written only while OnCalcFields runs, and the value goes to the
    // array of the record being computed.
    if (state_ != TDataSetState::dsCalcFields)
      throw EDatabaseError("Field '" + field.FieldName() + "' cannot be modified");
    CalcValues(temp_state_buffer_)[static_cast<size_t>(field.Index)] = value;
    return;
  }
  if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert &&
      state_ != TDataSetState::dsSetKey)
    throw EDatabaseError("Dataset not in edit or insert mode");
  if (field.ReadOnly && state_ != TDataSetState::dsSetKey)
    throw EDatabaseError("Field '" + field.FieldName() + "' cannot be modified");
  SetFieldData(field, ActiveBuffer(), value);
  field.Modified = true;
  // Dependent values are recomputed before the event below, so those who hear of the change
  // already read the new ones.
  if (state_ != TDataSetState::dsSetKey && AutoCalcFields) GetCalcFields(active_);
  DataEvent(TDataEvent::deFieldChange, &field);
}

// The old state and buffer go to the caller's own variables, so such switches can nest. No event
// is sent, and each call needs its RestoreState.
void TDataSet::SetTempState(TDataSetState state, uint8_t* buffer, TDataSetState& old_state,
                            uint8_t*& old_buffer) {
  old_state = state_;
  old_buffer = temp_state_buffer_;
  temp_state_buffer_ = buffer;
  state_ = state;
}

void TDataSet::RestoreState(TDataSetState old_state, uint8_t* old_buffer) {
  state_ = old_state;
  temp_state_buffer_ = old_buffer;
}

// Only the flags change; the record buffers stay allocated.
void TDataSet::ClearBuffers() { bof_ = eof_ = true; }

// ---- Bookmarks.

TBookmark TDataSet::GetBookmark() {
  // A record being inserted has no bookmark yet. The empty result is one GotoBookmark ignores.
  if (!Active() || IsEmpty() || state_ == TDataSetState::dsInsert) return {};
  return GetBookmarkData(active_);
}

void TDataSet::GotoBookmark(const TBookmark& bookmark) {
  if (bookmark.empty()) return;
  CheckBrowseMode();
  if (BeforeScroll) BeforeScroll(*this);
  InternalGotoBookmark(bookmark);
  Resync();
  if (AfterScroll) AfterScroll(*this);
}

bool TDataSet::BookmarkValid(const TBookmark& bookmark) { return !bookmark.empty(); }

int32_t TDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b) {
  // Two empty bookmarks are equal, and an empty one sorts before one that is not.
  if (a.empty() || b.empty()) return a.empty() == b.empty() ? 0 : (a.empty() ? -1 : 1);
  const int c = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// ---- Filters (the implementation installs them).

void TDataSet::SetFilterText(const std::string& text) { filter_text_ = text; }
// The setters only store the value; they neither read records again nor send an event.
void TDataSet::SetFiltered(bool value) { filtered_ = value; }
void TDataSet::SetFilterOptions(TFilterOptions options) { filter_options_ = options; }
void TDataSet::SetOnFilterRecord(FilterRecordEvent handler) {
  on_filter_record_ = std::move(handler);
}

// ---- Links and sources.

TDataLink::~TDataLink() { SetDataSource(nullptr); }

void TDataLink::SetDataSource(TDataSource* source) {
  if (source_ == source) return;
  if (source_) source_->RemoveLink(this);
  source_ = source;
  if (source_) source_->AddLink(this);
  // Comes after both sources have updated their lists, so the link already sees its new source.
  ActiveChanged();
}

TDataSet* TDataLink::DataSet() const { return source_ ? source_->DataSet() : nullptr; }

bool TDataLink::Active() const {
  TDataSet* ds = DataSet();
  return ds && ds->Active() && source_->Enabled;
}

void TDataLink::Notify(TDataEvent event, TField* field) {
  switch (event) {
    case TDataEvent::deUpdateState:
      ActiveChanged();
      EditingChanged();
      break;
    case TDataEvent::deFieldChange:
    case TDataEvent::deRecordChange:
      RecordChanged(field);
      break;
    case TDataEvent::deDataSetChange:
    case TDataEvent::deLayoutChange:
      DataSetChanged();
      break;
    case TDataEvent::deDataSetScroll:
      DataSetScrolled();
      break;
    case TDataEvent::deUpdateRecord:
      UpdateData();
      break;
    case TDataEvent::deCheckBrowseMode:
      CheckBrowseMode();
      break;
  }
}

TDataSource::~TDataSource() {
  SetDataSet(nullptr);
  // A copy is needed because each SetDataSource(nullptr) calls RemoveLink, which erases from
  // links_.
  const std::vector<TDataLink*> links = links_;
  for (TDataLink* link : links) link->SetDataSource(nullptr);
}

void TDataSource::SetDataSet(TDataSet* dataset) {
  if (dataset_ == dataset) return;
  // Refused before anything changes, so the source keeps its former dataset.
  if (dataset && dataset->IsLinkedTo(this))
    throw EDatabaseError("Circular datalinks are not allowed");
  if (dataset_) dataset_->DetachDataSource(this);
  dataset_ = dataset;
  if (dataset_) dataset_->AttachDataSource(this);
  Notify(TDataEvent::deUpdateState, nullptr);
}

void TDataSource::Notify(TDataEvent event, TField* field) {
  // A disabled source blocks every event, requests for pending input included.
  if (!Enabled) return;
  const std::vector<TDataLink*> links = links_;
  // Links are told before the source's own handlers run, and the copy lets a link leave the list
  // meanwhile.
  for (TDataLink* link : links) link->Notify(event, field);
  if (event == TDataEvent::deUpdateState && OnStateChange) OnStateChange(*this);
  if ((event == TDataEvent::deDataSetChange || event == TDataEvent::deDataSetScroll ||
       event == TDataEvent::deFieldChange || event == TDataEvent::deRecordChange) &&
      OnDataChange)
    OnDataChange(*this, field);
}

void TDataSource::AddLink(TDataLink* link) { links_.push_back(link); }

void TDataSource::RemoveLink(TDataLink* link) {
  links_.erase(std::remove(links_.begin(), links_.end(), link), links_.end());
}

// Looked up anew on each call, because reopening can replace the data fields. The result is empty
// while the master is closed, and an unknown name throws through FieldByName.
std::vector<TField*> TMasterDataLink::Fields() const {
  std::vector<TField*> out;
  TDataSet* ds = DataSet();
  if (!ds || !ds->Active()) return out;
  for (const std::string& name : SplitFieldNames(FieldNames)) out.push_back(&ds->FieldByName(name));
  return out;
}

void TMasterDataLink::ActiveChanged() {
  if (Active()) {
    Changed();
  } else if (OnMasterDisable) {
    OnMasterDisable();
  }
}

void TMasterDataLink::RecordChanged(TField* field) {
  // Only a change of one of the linking fields moves the detail.
  if (!field) return;
  for (TField* f : Fields())
    if (f == field) {
      Changed();
      return;
    }
}

void TMasterDataLink::Changed() {
  TDataSet* ds = DataSet();
  // Without linking field names or a handler there is nothing to move.
  if (!Active() || FieldNames.empty() || !OnMasterChange) return;
  // A master being edited or inserted shows values not yet stored.
  if (ds->State() == TDataSetState::dsSetKey) return;
  OnMasterChange();
}

}  // namespace platform::dataset
