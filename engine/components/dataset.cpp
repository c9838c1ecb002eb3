/*
 * Connects the platform's generic dataset to a table cursor of the engine. Opening takes a hold on
 * a database, makes or borrows a cursor, copies its field definitions and installs the filters if
 * they are on; closing undoes these steps. Navigation, edits, field access and BLOB calls share
 * that one cursor, so before it touches a record it must be lent the right buffer. Searches and
 * lookups read into a scratch record and afterwards bring the cursor back to the visible row
 * unless they move to the row found. Program text is UTF-8 and is converted to CP874 or UTF-16 on
 * its way into the engine, and back on its way out.
 */
#include "engine/components/dataset.h"

#include <algorithm>
#include <cstring>

#include "engine/components/adv_defs.h"
#include "engine/components/blob_stream.h"
#include "engine/components/components.h"
#include "engine/components/database.h"
#include "engine/components/engine_error.h"
#include "engine/components/local_session.h"
#include "engine/components/session.h"
#include "engine/core/base/error_codes.h"
#include "engine/core/base/memory_manager.h"
#include "engine/core/base/scope_guard.h"
#include "engine/core/base/value_conversion.h"
#include "engine/core/base/vel_exception.h"
#include "engine/core/table/record_buffer.h"
#include "engine/core/table/table_data.h"
#include "platform/text/cp874.h"

namespace vel {

using namespace platform::dataset;

namespace {

// UTF-8 → UTF-16 for the engine's wide text (the input is valid UTF-8 from the program).
std::u16string Utf8ToUtf16(const std::string& s, const std::string& name) {
  std::u16string out;
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<uint8_t>(s[i]);
    char32_t cp;
    size_t n;
    if (c < 0x80) {
      cp = c;
      n = 1;
    } else if ((c >> 5) == 6) {
      cp = c & 0x1F;
      n = 2;
    } else if ((c >> 4) == 14) {
      cp = c & 0x0F;
      n = 3;
    } else if ((c >> 3) == 30) {
      cp = c & 0x07;
      n = 4;
    } else {
      // A byte that cannot start a character, such as a lone 0x80, is refused. The code after this
      // branch relies on the raise not returning, as cp and n have no value here.
      RaiseFmt(kErrFieldCharacterAtPosition, {name, static_cast<int>(i + 1)});
    }
    // A sequence cut short by the end of the text is refused before the next loop could read past
    // it.
    if (i + n > s.size()) RaiseFmt(kErrFieldCharacterAtPosition, {name, static_cast<int>(i + 1)});
    // Each continuation byte adds six bits. For E0 B8 81 the lead byte leaves 0, then 0x38 and
    // 0x01 are shifted in, which gives U+0E01.
    for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<uint8_t>(s[i + k]) & 0x3F);
    if (cp >= 0x10000) {
      // Code points above U+FFFF need two UTF-16 units. U+1F600 becomes 0xF600 after the
      // subtraction; its upper bits 0x3D give 0xD83D and its lower ten bits 0x200 give 0xDE00.
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += n;
  }
  return out;
}

// Works the other way round from Utf8ToUtf16: a surrogate pair is joined into one code point
// first, and the size of the code point then picks one to four output bytes.
std::string Utf16ToUtf8(const std::u16string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    char32_t cp = s[i];
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < s.size()) {
      // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra step of i below skips
      // the second unit, which is used up here.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

}  // namespace

// Raises an error that carries the given name when the text has a character CP874 cannot hold, so
// callers pass the field or property name the user knows.
std::string ToEngineText(const std::string& utf8, const std::string& name) {
  std::string out;
  size_t offset = 0;
  if (!platform::text::Utf8ToCp874(utf8, &out, &offset)) {
    // Characters, not bytes, so the user can find it.
    int32_t position = 1;
    // Continuation bytes (10xxxxxx) are left out of the count. With a three-byte Thai letter
    // before the bad character, offset is 3, only the first of those bytes counts, and the
    // position is 2.
    for (size_t i = 0; i < offset; ++i)
      if ((static_cast<uint8_t>(utf8[i]) & 0xC0) != 0x80) ++position;
    RaiseFmt(kErrFieldCharacterAtPosition, {name, position});
  }
  return out;
}

// Builds the search keys that LocateRecord hands to the cursor. The name is used only in the error
// for text that does not fit the engine's code page.
PlatformVariant ToPlatformVariant(const Value& value, const std::string& name) {
  switch (value.kind()) {
    case Value::Kind::Null:
      return PlatformVariant::Null();
    case Value::Kind::Boolean:
      return PlatformVariant::Int(PlatformVariant::varBoolean, value.AsBoolean() ? 1 : 0);
    case Value::Kind::Integer:
      return PlatformVariant::Int(PlatformVariant::varInt64, value.AsLargeInt());
    case Value::Kind::Float:
      return PlatformVariant::Float(PlatformVariant::varDouble, value.AsFloat());
    case Value::Kind::Currency:
      return PlatformVariant::Float(PlatformVariant::varCurrency, value.AsFloat());
    case Value::Kind::DateTime:
      return PlatformVariant::Float(PlatformVariant::varDate, value.AsFloat());
    // Text and the kinds not listed above travel as CP874 strings, so this is the one branch that
    // converts characters and can raise for them.
    default:
      return PlatformVariant::Str(ToEngineText(value.AsString(), name));
  }
}

TVelDataSet::TVelDataSet() = default;

// The order matters: the owner forgets the dataset first, then the dataset closes while its
// members are still alive, and last the remaining database flags are dropped. Each step that can
// fail is wrapped, since an exception must not leave a destructor.
TVelDataSet::~TVelDataSet() {
  if (component_owner_) component_owner_->RemoveComponent(*this);
  CleanupQuietly([&] { Close(); });
  FreeEditCopy();
  CleanupQuietly([&] {
    // Close clears flag 0 only. Flags set for other reasons are cleared here one by one, and
    // clearing the last of them releases the database.
    while (db_flags_ != 0) {
      for (int32_t f = 0; f < 16; ++f)
        if (db_flags_ & (1u << f)) SetDBFlag(f, false);
    }
  });
}

// The name can change only while the dataset is closed, because an open one is attached to the
// database it found under the old name.
void TVelDataSet::SetDatabaseName(const std::string& name) {
  CheckInactive();
  database_name_ = name;
  if (SameName(name, "MEMORY")) InMemory = true;
}

// ---- Attaching to the database

namespace {

// A database component given the name of a session that did not exist yet belongs to no
// session and waits for one of that name (a window streams its SessionName before its
// session is made). When that session exists now and lists no database of the name, the
// window's waiting component of the name re-checks its SessionName and moves in, so its
// datasets open through it and not through a database the session would make for the
// name. A refusal (the name taken there) passes on before anything is attached.
void MoveWaitingDatabase(const std::string& session_name, const std::string& database_name,
                         const TVelComponentOwner* window) {
  if (session_name.empty() || database_name.empty() || window == nullptr) return;
  TVelSession* named = Sessions().FindSession(session_name);
  // Nothing is moved while the session is still missing, or when it already lists a database of
  // this name, which then serves the dataset.
  if (named == nullptr || named->FindDatabase(database_name) != nullptr) return;
  for (TVelDatabase* db : window->DatabaseComponents()) {
    if (db->SessionComponent() != nullptr || !SameName(db->SessionName(), session_name) ||
        !SameName(db->DatabaseName(), database_name)) {
      continue;
    }
    // The setter gets a copy, so it does not depend on a string that belongs to the component it
    // is changing.
    const std::string own_session_name = db->SessionName();
    db->SetSessionName(own_session_name);
    return;
  }
}

}  // namespace

// Each bit of db_flags_ is one reason to keep the database open. The first bit set opens the
// database and registers the dataset, and the last bit cleared undoes both. With flags 0 and 3
// set, clearing 0 changes nothing but the bit; clearing 3 then lets the database go. Setting a set
// flag or clearing a clear one does nothing, so calls need not be balanced.
void TVelDataSet::SetDBFlag(int32_t flag, bool value) {
  const auto bit = static_cast<uint16_t>(1u << flag);
  if (value) {
    if (db_flags_ & bit) return;
    if (db_flags_ == 0) {
      MoveWaitingDatabase(SessionName, database_name_, component_owner_);
      TVelSession& session = Sessions().GetSession(SessionName);
      database_ = session.OpenDatabase(database_name_, Owner);
      database_->AddDataSet(this);
    }
    // The bit is set only after the database was opened and joined, so a failed open leaves the
    // flag clear and the next call tries again.
    db_flags_ |= bit;
    return;
  }
  if (!(db_flags_ & bit)) return;
  db_flags_ &= static_cast<uint16_t>(~bit);
  if (db_flags_ == 0 && database_) {
    // The member is cleared before the two calls, so code reached from them sees a dataset that is
    // already detached. The dataset leaves the database's list before the session is asked to
    // close the database.
    TVelDatabase* db = database_;
    database_ = nullptr;
    db->RemoveDataSet(this);
    if (TVelSession* s = db->SessionComponent()) s->CloseDatabase(db);
  }
}

// ---- Opening and closing

void TVelDataSet::OpenCursor() {
  if (database_name_.empty()) throw EDatabaseError("DatabaseName property is blank");
  SetDBFlag(0, true);
  // Until it is dismissed, a failure in a later step destroys the cursor and then drops the
  // database flag. The cursor goes first because it works on a table of that database.
  ScopeGuard undo_on_failure([&]() noexcept {
    CleanupQuietly([&] { DestroyHandle(); });
    CleanupQuietly([&] { SetDBFlag(0, false); });
  });
  if (!cursor_) {
    // SetProjection sets handed_over_ while it closes and reopens the dataset. The same cursor is
    // then taken up again, and owned_cursor_ still owns it.
    if (handed_over_) {
      cursor_ = handed_over_;
    } else {
      owned_cursor_ = CreateHandle();
      cursor_ = owned_cursor_.get();
    }
  }
  if (!cursor_) Raise(kErrCreateTableHandle);
  // InternalOpen uses cursor_ without a check, so the cursor must be in place before the base
  // class goes on with the opening.
  TDataSet::OpenCursor();
  PrepareCursor();
  undo_on_failure.Dismiss();
}

void TVelDataSet::CloseCursor() {
  // Takes the steps of OpenCursor in reverse: the base class closes while the cursor still exists,
  // then the cursor goes, then the hold on the database.
  TDataSet::CloseCursor();
  if (cursor_) DestroyHandle();
  SetDBFlag(0, false);
}

void TVelDataSet::DestroyHandle() {
  FreeEditCopy();
  // The loan refers to the cursor, so it has to end before the cursor is destroyed.
  cursor_loan_.reset();
  // A handed-over cursor survives: only cursor_ is cleared below, while owned_cursor_ keeps the
  // object for the next OpenCursor.
  if (cursor_ && cursor_ != handed_over_) {
    cursor_->KeepFieldList = false;
    owned_cursor_.reset();
  }
  cursor_ = nullptr;
}

// Makes one definition for each field the cursor shows, in the cursor's order. Without a cursor or
// a visible field list the result is an empty list that is not marked as updated.
void TVelDataSet::InternalInitFieldDefs() {
  field_defs_.Clear();
  if (!cursor_ || !cursor_->VisibleFieldDefs) return;
  const TVelFieldDefs& defs = *cursor_->VisibleFieldDefs;
  for (int32_t i = 0; i < defs.GetCount(); ++i) {
    const TVelFieldDef& f = defs.GetItem(i);
    const auto type = static_cast<platform::dataset::TFieldType>(SQLTypeToFieldType(f.SQLType));
    // Strings and byte fields keep their declared size. A GUID is shown as text of 38 characters:
    // 32 hex digits, 4 hyphens and 2 braces. Other types have a fixed size and report 0.
    const int32_t size = IsStringOrBytesSQLType(f.SQLType) && f.SQLType != sqlGuid ? f.Size
                         : f.SQLType == sqlGuid                                    ? 38
                                                                                   : 0;
    bool required = false;
    // A field is required when a NOT NULL constraint targets its table column. Auto-increment
    // fields are left out, since the engine supplies their value and the program may leave them
    // empty.
    if (cursor_->ConstraintDefs && type != platform::dataset::ftAutoInc) {
      // The visible field's FieldNo leads to the table column, and constraints name that column by
      // its ObjectID, not by its position.
      const TVelFieldDef& table_field = cursor_->TableFieldDefs->GetItem(f.FieldNo);
      for (int32_t c = 0; c < cursor_->ConstraintDefs->GetCount(); ++c) {
        const TVelConstraintDef& def = cursor_->ConstraintDefs->GetItem(c);
        if (def.ConstraintType == ctNotNull && def.TargetID == table_field.ObjectID)
          required = true;
      }
    }
    // The fields are named as the program speaks (UTF-8): FieldByName("รหัส") finds the
    // column the engine calls by its CP874 name.
    field_defs_.Add(ProgramName(f.Name), type, size, required);
  }
  field_defs_.Updated = true;
}

void TVelDataSet::InternalOpen() {
  // The cursor's own field list has to exist before it is copied, and the fields are created from
  // that copy. Filters come last, as a filter handler reads through those fields.
  cursor_->InitFieldDefs();
  InternalInitFieldDefs();
  CreateFields();
  // Lets a stream detach from a BLOB the cursor frees. The cast holds only as long as each BLOB
  // owner given to this cursor is a TVelBLOBStream.
  cursor_->SetFreeBlobOwner([](void* owner) { static_cast<TVelBLOBStream*>(owner)->Detach(); });
  if (Filtered()) ActivateFilters();
}

void TVelDataSet::InternalClose() {
  if (cursor_) {
    // The callback captures this dataset, and a cursor handed over by SetProjection outlives the
    // close, so it must not keep the callback.
    cursor_->FilterCallback = nullptr;
  }
  cursor_loan_.reset();
  DestroyDataFields();
}

// ---- Record buffers and navigation

void TVelDataSet::LendToCursor(uint8_t* buffer) {
  // Tells the cursor which buffer holds its current record. A loan on the same cursor is just
  // pointed at the new buffer; otherwise a new loan replaces the old one. It stays in force after
  // the call, until the next lend, DestroyHandle or InternalClose.
  if (cursor_loan_ && cursor_loan_->Cursor() == cursor_) {
    cursor_loan_->Lend(buffer);
  } else {
    cursor_loan_.emplace(*cursor_, TVelRecordSlot::Record, buffer);
  }
}

uint8_t* TVelDataSet::AllocRecordBuffer() { return cursor_->AllocRecordBuffer(); }

void TVelDataSet::FreeRecordBuffer(uint8_t*& buffer) {
  if (cursor_) {
    // If the cursor still points at this buffer, the pointer is taken back first, or the cursor
    // would go on using freed memory.
    if (cursor_->RecordBuffer() == buffer) LendToCursor(nullptr);
    cursor_->FreeRecordBuffer(buffer);
  } else {
    // A buffer can be freed after its cursor is gone; the memory manager then releases it
    // directly.
    MemoryManager().FreeAndNillMem(reinterpret_cast<void*&>(buffer));
  }
}

// At BookmarkOffset a record buffer holds the page in 4 bytes, the slot in 2 and the bookmark flag
// in byte 6. The parts are copied with memcpy because the offset need not be aligned for an
// integer.
TVelRecordID TVelDataSet::RecordIDOf(const uint8_t* buffer) const {
  TVelRecordID id;
  std::memcpy(&id.page, buffer + cursor_->BookmarkOffset, 4);
  std::memcpy(&id.slot, buffer + cursor_->BookmarkOffset + 4, 2);
  return id;
}

// The cursor reads the row straight into the given buffer. On success the buffer is stamped with
// the record's ID and flag, which bookmarks, edits and BLOB reads take from it later. Results
// other than start, end or success are reported as grError, without a stamp.
TGetResult TVelDataSet::GetRecord(uint8_t* buffer, TGetMode mode) {
  LendToCursor(buffer);
  const uint8_t r = cursor_->GetRecord(mode);
  if (r != nrOK) return r == nrBOF ? grBOF : (r == nrEOF ? grEOF : grError);
  cursor_->RecordID.Store(buffer + cursor_->BookmarkOffset);
  buffer[cursor_->BookmarkOffset + 6] = bfCurrent;
  return grOK;
}

void TVelDataSet::InternalFirst() { cursor_->First(); }
void TVelDataSet::InternalLast() { cursor_->Last(); }

void TVelDataSet::InternalInitRecord(uint8_t* buffer) {
  cursor_->InitRecord(buffer, true);
  TVelRecordID none;
  // Page -1 with slot 0xFFFF stands for a record that has no place in the table yet.
  none.page = -1;
  none.slot = 0xFFFF;
  none.Store(buffer + cursor_->BookmarkOffset);
  buffer[cursor_->BookmarkOffset + 6] = bfInserted;
}

void TVelDataSet::InternalGotoBookmark(const TBookmark& bookmark) {
  // A bookmark too short to hold a record ID is ignored, and the cursor stays where it was.
  if (bookmark.size() < 6) return;
  std::memcpy(&cursor_->RecordID.page, bookmark.data(), 4);
  std::memcpy(&cursor_->RecordID.slot, bookmark.data() + 4, 2);
  // Only the position is set and no row is read. The end marks are cleared because the cursor now
  // stands on a record and not beyond either end.
  cursor_->BOF = 0;
  cursor_->EOF_ = 0;
}

void TVelDataSet::InternalSetToRecord(uint8_t* buffer) {
  InternalGotoBookmark(GetBookmarkData(buffer));
}

TBookmark TVelDataSet::GetBookmarkData(const uint8_t* buffer) {
  // The seventh byte, where the buffer holds the flag, stays zero, so bookmarks of the same record
  // are equal whatever the flag says.
  TBookmark b(7, 0);
  std::memcpy(b.data(), buffer + cursor_->BookmarkOffset, 6);
  return b;
}

TBookmarkFlag TVelDataSet::GetBookmarkFlag(const uint8_t* buffer) {
  return static_cast<TBookmarkFlag>(buffer[cursor_->BookmarkOffset + 6]);
}

void TVelDataSet::SetBookmarkFlag(uint8_t* buffer, TBookmarkFlag flag) {
  buffer[cursor_->BookmarkOffset + 6] = flag;
}

bool TVelDataSet::BookmarkValid(const TBookmark& bookmark) {
  if (!cursor_ || bookmark.size() < 6) return false;
  // The row is read into a scratch record, so the buffers on show are not touched. The inner block
  // gives the buffer back and restores the position before the scratch memory is freed.
  TVelScratchRecord scratch(*cursor_);
  bool valid = false;
  {
    // A check beside the row shown: the next step goes on from that row.
    TVelPositionKeeper keeper(*cursor_);
    TVelLentRecordBuffer lent(*cursor_, TVelRecordSlot::Record, scratch.get());
    try {
      InternalGotoBookmark(bookmark);
      valid = cursor_->GetRecord(grmCurrent) == nrOK;
    } catch (const EVelException&) {
      valid = false;  // a record the engine cannot read is not a valid bookmark
    }
  }
  scratch.Free();
  return valid;
}

int32_t TVelDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b) {
  if (a.size() < 6 || b.size() < 6) return TDataSet::CompareBookmarks(a, b);
  TVelRecordID x, y;
  std::memcpy(&x.page, a.data(), 4);
  std::memcpy(&x.slot, a.data() + 4, 2);
  std::memcpy(&y.page, b.data(), 4);
  std::memcpy(&y.slot, b.data() + 4, 2);
  // Bookmarks are ordered by record ID, not by the current index, so the result need not match the
  // order in which the rows are shown.
  return x < y ? -1 : (y < x ? 1 : 0);
}

int64_t TVelDataSet::RecordCount() {
  if (!cursor_) return 0;
  return cursor_->GetRecordCount();
}

int64_t TVelDataSet::RecNo() {
  CheckActive();
  // A row being inserted and an empty dataset have no record number, and -1 says so.
  if (State() == TDataSetState::dsInsert || IsEmpty()) return -1;
  // Reading ahead may have left the cursor on another row, so it is moved to the visible one
  // before it is asked.
  UpdateCursorPos();
  return cursor_->GetRecNo();
}

void TVelDataSet::SetRecNo(int64_t value) {
  // Leaves edit or insert state before the move. After it, Resync refills the record buffers from
  // the cursor's new place.
  CheckBrowseMode();
  if (BeforeScroll) BeforeScroll(*this);
  cursor_->SetRecNo(value);
  Resync();
  if (AfterScroll) AfterScroll(*this);
}

// index_fields_ holds field numbers that count from 1. A field with a number of 0 or below has no
// column in the cursor and cannot belong to an index.
bool TVelDataSet::IsIndexField(const TField& field) const {
  return field.FieldNo > 0 &&
         std::find(index_fields_.begin(), index_fields_.end(), field.FieldNo) != index_fields_.end();
}

// The cursor can be read-only when the dataset itself is not, so both have a say. A closed dataset
// answers from its own setting alone.
bool TVelDataSet::CanModify() const { return !ReadOnly() && !(cursor_ && cursor_->ReadOnly); }

// ---- The edit cycle

void TVelDataSet::FreeEditCopy() {
  // The copy shares BLOB handles with the record; only its memory goes.
  if (edit_copy_) MemoryManager().FreeAndNillMem(reinterpret_cast<void*&>(edit_copy_));
}

void TVelDataSet::InternalEdit() {
  uint8_t* active = ActiveRecordBuffer();
  // The copy is allocated before the cursor starts the edit, so running out of memory cannot leave
  // a record in edit without one.
  if (!edit_copy_) edit_copy_ = cursor_->AllocRecordBuffer();
  LendToCursor(active);
  cursor_->RecordID = RecordIDOf(active);
  cursor_->Edit();
  if (cursor_->LastStepFailed()) {
    // The copy is dropped before the raise; the edit did not begin, and no later post may compare
    // against it.
    FreeEditCopy();
    cursor_->RaiseLastError();
  }
  // The copy is taken after the re-read: it is what the update compares against.
  std::memcpy(edit_copy_, active, static_cast<size_t>(cursor_->RecordSize));
}

void TVelDataSet::InternalCancel() {
  LendToCursor(ActiveRecordBuffer());
  cursor_->Cancel(State() == TDataSetState::dsInsert);
  // The copy is freed before an error is raised, since the edit is over whether or not the cursor
  // could cancel cleanly.
  FreeEditCopy();
  cursor_->RaiseLastError();
}

// Shared by InternalPost and InternalAddRecord. The outcome stays in the cursor, and the caller
// has to check it. An insert passes no old record, as there is nothing to compare with.
void TVelDataSet::PostToCursor(uint8_t* buffer, bool is_insert) {
  LendToCursor(buffer);
  // The edit copy stays the dataset's: the cursor only compares against it while posting.
  TVelLentRecordBuffer seen(*cursor_, TVelRecordSlot::OldRecord,
                            is_insert ? nullptr : edit_copy_);
  cursor_->Post(is_insert);
}

void TVelDataSet::InternalPost() {
  if (cursor_ == nullptr) Raise(kErrPostNotOpened);
  if (State() != TDataSetState::dsEdit && State() != TDataSetState::dsInsert) {
    Raise(kErrPostNotEditing);
  }
  // A dataset made read-only while a record was being edited keeps it unsaved.
  if (ReadOnly()) Raise(kErrPostReadOnly);
  const bool is_insert = State() == TDataSetState::dsInsert;
  PostToCursor(ActiveRecordBuffer(), is_insert);
  // Every refusal is an error: a record the table did not take must never look saved.
  cursor_->RaiseLastError();
  // Reached only when the post succeeded. After a refusal the copy stays, so the user can correct
  // the record and post again.
  FreeEditCopy();
}

void TVelDataSet::InternalDelete() {
  if (cursor_ == nullptr) Raise(kErrDeleteNotOpened);
  if (ReadOnly()) Raise(kErrDeleteReadOnly);
  LendToCursor(ActiveRecordBuffer());
  cursor_->Delete();
  cursor_->RaiseLastError();
}

void TVelDataSet::InternalAddRecord(uint8_t* buffer, bool) {
  if (cursor_ == nullptr) Raise(kErrAddRecordNotOpened);
  if (State() != TDataSetState::dsInsert) Raise(kErrAddRecordNotInserting);
  if (ReadOnly()) Raise(kErrAddRecordReadOnly);
  // Appended or inserted, the table places the record by its order.
  PostToCursor(buffer, true);
  // A plain failed insert is reported as a general dataset error; other failures keep the engine's
  // own error from the next line.
  if (cursor_->LastStepFailedWith(eecInsertFailed)) throw EDatabaseError("Error adding record");
  cursor_->RaiseLastError();
}

void TVelDataSet::DoBeforeCancelOnClose() {
  // The cursor releases the record lock of an edit that is being abandoned.
  CleanupQuietly([&] { InternalCancel(); });
}

// ---- Field data

bool TVelDataSet::GetFieldData(const TField& field, const uint8_t* buffer, Value& value) {
  // FieldNo counts the visible fields from 1, while the record is laid out by table column. If a
  // projection shows table columns 0 and 4, FieldNo 2 becomes visible index 1 and then column 4.
  const int32_t table_no = cursor_->TableFieldNo(field.FieldNo - 1);
  // False means null, and value is then left as the caller passed it.
  if (IsFieldNull(buffer, table_no)) return false;
  const TVelFieldDef& def = cursor_->TableFieldDefs->GetItem(table_no);
  const int t = def.StorageType;
  if (IsBlobDataType(t)) {
    // BLOB contents are not in the record buffer, so they are read whole through a stream.
    std::unique_ptr<TStream> stream = CreateBlobStream(const_cast<TField&>(field), bmRead);
    std::string bytes(static_cast<size_t>(stream->GetSize()), '\0');
    if (!bytes.empty()) stream->Read(bytes.data(), static_cast<int32_t>(bytes.size()));
    if (t == stWideMemo) {
      // Copied, not read through a cast: the bytes are a char buffer. Only whole zero
      // characters are dropped from the end: a Latin letter's second byte is a zero too.
      std::u16string wide(bytes.size() / 2, u'\0');
      std::memcpy(wide.data(), bytes.data(), wide.size() * 2);
      while (!wide.empty() && wide.back() == u'\0') wide.pop_back();
      value = Value::Text(Utf16ToUtf8(wide));
    } else if (t == stMemo) {
      while (!bytes.empty() && bytes.back() == '\0') bytes.pop_back();
      value = Value::Text(platform::text::Cp874ToUtf8(bytes));
    } else {
      value = Value::Bytes(std::move(bytes));
    }
    return true;
  }
  TVelVariant v;
  v.SetData(buffer + def.MemoryOffset, def.MemorySize, false, static_cast<TVelStorageType>(t));
  switch (t) {
    case stChar:
    case stString:
      // The length stops at the first zero byte or at the field's full size, so text that fills
      // the field without a terminator is not read past its end.
      value = Value::Text(platform::text::Cp874ToUtf8(
          std::string(reinterpret_cast<const char*>(buffer + def.MemoryOffset),
                      strnlen(reinterpret_cast<const char*>(buffer + def.MemoryOffset),
                              static_cast<size_t>(def.MemorySize)))));
      break;
    case stWideChar:
    case stWideString:
      value = Value::Text(Utf16ToUtf8(v.GetAsWideString()));
      break;
    case stSingle:
    case stDouble:
    case stExtended:
      value = Value::Float(v.GetAsDouble());
      break;
    case stCurrency:
      value = Value::Currency(v.GetAsCurrency());
      break;
    case stLogical:
      value = Value::Bool(v.GetAsBoolean());
      break;
    case stDate:
    case stTime:
    case stDateTime:
      // A day outside the calendar, kept by a file written before such days were refused,
      // raises the cast error here, where the program reads it.
      value = Value::DateTime(v.GetAsDateTime());
      break;
    case stBytes:
    case stVarBytes:
      // The field's full width is returned, zeros included, because in binary data a zero is a
      // value and not an end mark.
      value = Value::Bytes(std::string(reinterpret_cast<const char*>(buffer + def.MemoryOffset),
                                       static_cast<size_t>(def.MemorySize)));
      break;
    default:
      value = Value::Int(v.GetAsLargeInt());
  }
  return true;
}

// Turns a program value into a variant of the column's storage type. The value must not be null;
// SetFieldData checks that first. Text and bytes are stored with their type at once, and the rest
// are set in a wide type and converted at the end.
void TVelDataSet::ValueToVariant(const TField& field, const Value& value, TVelVariant& out) const {
  const int32_t table_no = cursor_->TableFieldNo(field.FieldNo - 1);
  const TVelFieldDef& def = cursor_->TableFieldDefs->GetItem(table_no);
  const auto t = static_cast<TVelStorageType>(def.StorageType);
  switch (t) {
    case stChar:
    case stString: {
      const std::string text = ToEngineText(value.AsString(), field.FieldName());
      // Set directly: the variant's text setter would make an empty text null.
      out.SetData(text.c_str(), static_cast<int32_t>(text.size() + 1), true, t);
      return;
    }
    case stWideChar:
    case stWideString:
      out.SetAsWideString(Utf8ToUtf16(value.AsString(), field.FieldName()));
      break;
    case stSingle:
    case stDouble:
    case stExtended:
      out.SetAsDouble(value.AsFloat());
      break;
    case stCurrency:
      out.SetAsCurrency(value.AsFloat());
      break;
    case stLogical:
      out.SetAsBoolean(value.AsBoolean());
      break;
    case stDate:
    case stTime:
    case stDateTime: {
      // Any day a day number holds: a search key may name a day outside the calendar, and a
      // record refuses one where it takes it (StoreFieldValue). A time of day takes only the
      // fraction.
      const TDateTime date_time = value.AsDateTime();
      CheckDateTimeHeld(date_time, t);
      if (t == stTime)
        out.SetAsTime(date_time);
      else
        out.SetAsDateTime(date_time);
      break;
    }
    case stBytes:
    case stVarBytes: {
      const std::string bytes = value.AsString();
      out.SetData(bytes.data(), static_cast<int32_t>(bytes.size()), true, t);
      return;
    }
    default:
      out.SetAsLargeInt(value.AsLargeInt());
  }
  // Brings the wide value to the column's own type, for instance a 64-bit integer to a smaller one
  // or a double to a single.
  out.ConvertTo(t);
}

void TVelDataSet::SetFieldData(TField& field, uint8_t* buffer, const Value& value) {
  // A key holds the current index's fields only (any field while no index is current); the
  // contract keeps no label, so the field's name is the one shown.
  if (State() == TDataSetState::dsSetKey &&
      (field.FieldNo < 0 || (!index_fields_.empty() && !IsIndexField(field)))) {
    RaiseFmt(kErrFieldNotInCurrentIndex, {field.FieldName()});
  }
  // Validation comes before any write, so a value it refuses leaves the record as it was.
  field.Validate(value);
  const int32_t visible_no = field.FieldNo - 1;
  const int32_t table_no = cursor_->TableFieldNo(visible_no);
  const TVelFieldDef& def = cursor_->TableFieldDefs->GetItem(table_no);
  if (IsBlobDataType(def.StorageType)) {
    if (value.IsNull()) {
      // A null BLOB needs no stream: the cursor marks the field null in the record itself.
      LendToCursor(buffer);
      TVelVariant null_value;
      cursor_->SetFieldValue(null_value, visible_no, buffer, false);
      return;
    }
    std::string bytes = value.AsString();
    if (def.StorageType == stMemo) {
      bytes = ToEngineText(bytes, field.FieldName());
    } else if (def.StorageType == stWideMemo) {
      const std::u16string wide = Utf8ToUtf16(bytes, field.FieldName());
      // The stream counts bytes, two for each UTF-16 unit, so 3 units make 6 bytes.
      bytes.assign(reinterpret_cast<const char*>(wide.data()), wide.size() * 2);
    }
    std::unique_ptr<TStream> stream = CreateBlobStream(field, bmWrite);
    if (!bytes.empty()) stream->Write(bytes.data(), static_cast<int32_t>(bytes.size()));
    return;
  }
  TVelVariant v;
  // For a null value the variant stays as constructed, and that is how null reaches the cursor.
  if (!value.IsNull()) ValueToVariant(field, value, v);
  // A key of a range or a search is no record: it may hold any value of the field's type.
  cursor_->SetFieldValue(v, visible_no, buffer, false,
                         State() == TDataSetState::dsSetKey ? TVelFieldWrite::AsGiven
                                                            : TVelFieldWrite::Record);
}

// ---- BLOBs

std::unique_ptr<TStream> TVelDataSet::CreateBlobStream(TField& field, TBlobStreamMode mode) {
  if (mode != bmRead && ReadOnly()) Raise(kErrDatasetIsInReadCreateBlobStream);
  return std::make_unique<TVelBLOBStream>(field, mode);
}

TVelLocalBLOBStream* TVelDataSet::OpenBlob(TField& field, TBlobStreamMode mode) {
  if (!cursor_) Raise(kErrTableNotOpenOpenBlob);
  const TDataSetState state = State();
  const bool editing = state == TDataSetState::dsEdit || state == TDataSetState::dsInsert;
  // Reading works in any state, but writing needs a record in edit or insert to take the changed
  // BLOB.
  if (mode != bmRead && !editing) Raise(kErrDatasetNotInEdit);
  const uint8_t engine_mode =
      mode == bmRead ? bomRead : (mode == bmWrite ? bomWrite : bomReadWrite);
  uint8_t* buffer = ActiveBuffer();
  if (state == TDataSetState::dsFilter) {
    // A filter handler's candidate: the engine read it just now and keeps the read lock
    // until the handler is done, and it is no row shown yet (its record-ID bytes name
    // nothing). Its memo is read from it as read, as an edited row's is, lent for this
    // call only: the walk that asked goes on with its own buffer.
    TVelLentRecordBuffer lent(*cursor_, TVelRecordSlot::Record, buffer);
    return cursor_->OpenBlob(false, true, field.FieldNo - 1, engine_mode);
  }
  LendToCursor(buffer);
  // With no active record there is no record ID to read, so the cursor is asked as for an insert.
  if (!buffer) return cursor_->OpenBlob(true, false, field.FieldNo - 1, engine_mode);
  // The cursor may stand on another row than the visible one. It takes the visible row's ID for
  // this call, and the guard puts the old position back even if OpenBlob raises.
  const TVelCursorPosition position = cursor_->SavePosition();
  cursor_->RecordID = RecordIDOf(buffer);
  ScopeGuard restore_position([&]() noexcept { cursor_->RestorePosition(position); });
  return cursor_->OpenBlob(state == TDataSetState::dsInsert, state == TDataSetState::dsEdit,
                           field.FieldNo - 1, engine_mode);
}

void TVelDataSet::CloseBlob(TField& field) {
  if (!cursor_) Raise(kErrTableNotOpenOpenBlob);
  // Follows OpenBlob: a filter candidate is lent for this call only, while in other states the
  // loan stays on the active buffer.
  if (State() == TDataSetState::dsFilter) {
    TVelLentRecordBuffer lent(*cursor_, TVelRecordSlot::Record, ActiveBuffer());
    cursor_->CloseBlob(field.FieldNo - 1);
    return;
  }
  LendToCursor(ActiveBuffer());
  cursor_->CloseBlob(field.FieldNo - 1);
}

void TVelDataSet::NotifyFieldChange(TField& field) { DataEvent(TDataEvent::deFieldChange, &field); }

// ---- Filters and search

void TVelDataSet::ActivateFilters() {
  if (!cursor_) Raise(kErrTableNotOpenActivateFilters);
  // Filter text and filter handler are independent, and either may be missing. The option says "no
  // partial compare" while the cursor is told whether partial compare is allowed, hence the
  // negation.
  if (!Filter().empty()) {
    cursor_->SetFilter(ToEngineText(Filter(), "Filter"), FilterOptions().CaseInsensitive,
                       !FilterOptions().NoPartialCompare);
  } else {
    cursor_->ClearFilter();
  }
  if (OnFilterRecord()) {
    cursor_->FilterCallback = [this](const uint8_t* buffer) {
      // The handler is looked up on each call, so a new handler takes effect without installing
      // the callback again, and a removed one accepts every record.
      if (!OnFilterRecord()) return true;
      TDataSetState old_state;
      uint8_t* old_buffer;
      // The candidate becomes the active record, so the handler's field reads see it and not the
      // visible row. The catch below stops exceptions, which ensures that RestoreState always
      // runs.
      SetTempState(TDataSetState::dsFilter, const_cast<uint8_t*>(buffer), old_state, old_buffer);
      bool accept = true;
      try {
        OnFilterRecord()(*this, accept);
      } catch (...) {
        // A faulty handler must not stop the scan; the record counts as accepted.
        accept = true;
      }
      RestoreState(old_state, old_buffer);
      return accept;
    };
  } else {
    cursor_->FilterCallback = nullptr;
  }
  // Done last, once both the text and the handler are in place.
  cursor_->ResetFilterBitmap();
}

void TVelDataSet::DeactivateFilters() {
  if (!cursor_) Raise(kErrTableNotOpenDeactivateFilters);
  // Only the cursor loses its filters. The dataset keeps the text, options and handler, so
  // ActivateFilters can install them again.
  cursor_->ClearFilter();
  cursor_->FilterCallback = nullptr;
}

// The steps shared by the filter setters: settle a pending edit, store the new setting, then apply
// it and go to the first row. A closed or unfiltered dataset only stores it, and it takes effect
// when filtering starts.
void TVelDataSet::ChangeFilter(const std::function<void()>& store) {
  if (Active()) CheckBrowseMode();
  store();
  if (Active() && Filtered()) {
    ActivateFilters();
    First();
  }
}

void TVelDataSet::SetFilterText(const std::string& text) {
  ChangeFilter([&] { TDataSet::SetFilterText(text); });
}

void TVelDataSet::SetFilterOptions(TFilterOptions options) {
  ChangeFilter([&] { TDataSet::SetFilterOptions(options); });
}

void TVelDataSet::SetFiltered(bool value) {
  if (!Active()) {
    TDataSet::SetFiltered(value);
    return;
  }
  CheckBrowseMode();
  if (value != Filtered()) {
    TDataSet::SetFiltered(value);
    if (value)
      ActivateFilters();
    else
      DeactivateFilters();
  }
  // Goes to the first row of an open dataset even when the value did not change.
  First();
}

void TVelDataSet::SetOnFilterRecord(FilterRecordEvent handler) {
  if (!Active()) {
    TDataSet::SetOnFilterRecord(std::move(handler));
    return;
  }
  CheckBrowseMode();
  const bool had = static_cast<bool>(OnFilterRecord());
  TDataSet::SetOnFilterRecord(std::move(handler));
  // Only gaining or losing a handler needs work on the cursor, because the installed callback
  // looks up the current handler itself. Swapping one for another still goes back to the first row
  // if the dataset is filtered.
  if (had != static_cast<bool>(OnFilterRecord())) {
    if (Filtered())
      ActivateFilters();
    else
      DeactivateFilters();
  }
  if (Filtered()) First();
}

bool TVelDataSet::FindRecord(bool restart, bool go_forward) {
  if (!cursor_) Raise(kErrTableNotOpenFindRecord);
  CheckBrowseMode();
  if (BeforeScroll) BeforeScroll(*this);
  UpdateCursorPos();
  // The search uses the filter even when the dataset shows all rows: the filters are then switched
  // on for the search alone and off again after it.
  if (!Filtered()) ActivateFilters();
  bool found = false;
  {
    // Covers only an exception during the search. On the normal path it is dismissed and the
    // filters are removed after the block, where a failure is reported and not swallowed.
    ScopeGuard deactivate_on_failure([&]() noexcept {
      if (!Filtered()) CleanupQuietly([&] { DeactivateFilters(); });
    });
    TVelScratchRecord scratch(*cursor_);
    if (go_forward) {
      // A restart searches from the end the direction starts at; otherwise the search goes on from
      // the visible row.
      if (restart) cursor_->First();
      found = GetRecord(scratch.get(), gmNext) == grOK;
    } else {
      if (restart) cursor_->Last();
      found = GetRecord(scratch.get(), gmPrior) == grOK;
    }
    deactivate_on_failure.Dismiss();
    scratch.Free();
  }
  if (!Filtered()) DeactivateFilters();
  if (found) {
    // The hit was read into the scratch record, so Resync loads the visible rows around it.
    // Without a hit the cursor goes back to the visible row.
    Resync();
    if (AfterScroll) AfterScroll(*this);
  } else {
    UpdateCursorPos();
  }
  return found;
}

// Leaves the row found in the given buffer and the cursor standing on it. Locate and Lookup differ
// in what they do next: one moves the dataset there, the other only reads fields.
bool TVelDataSet::LocateRecord(const std::string& key_fields, const std::vector<Value>& key_values,
                               TLocateOptions options, uint8_t* buffer) {
  if (!cursor_) Raise(kErrTableNotOpenLocateRecord);
  CheckBrowseMode();
  UpdateCursorPos();
  const std::vector<std::string> names = SplitFieldNames(key_fields);
  const std::string engine_key_fields = EngineName(key_fields);
  std::vector<PlatformVariant> keys;
  // Each value takes the name of its field for error messages. Values beyond the listed names fall
  // back to the whole field list.
  for (size_t i = 0; i < key_values.size(); ++i)
    keys.push_back(ToPlatformVariant(key_values[i], i < names.size() ? names[i] : key_fields));
  TDataSetState old_state;
  uint8_t* old_buffer;
  // The caller's buffer is the active record during the search, so a filter or field read on the
  // way sees the row under test.
  SetTempState(TDataSetState::dsFilter, buffer, old_state, old_buffer);
  ScopeGuard restore_state(
      [&]() noexcept { CleanupQuietly([&] { RestoreState(old_state, old_buffer); }); });
  bool found;
  {
    TVelLentRecordBuffer lent(*cursor_, TVelRecordSlot::Record, buffer);
    found = cursor_->Locate(engine_key_fields, keys, options.CaseInsensitive, options.PartialKey);
  }
  // The guard serves exceptions only. Here the state is restored openly, so an error in doing so
  // reaches the caller.
  restore_state.Dismiss();
  RestoreState(old_state, old_buffer);
  return found;
}

bool TVelDataSet::Locate(const std::string& key_fields, const std::vector<Value>& key_values,
                         TLocateOptions options) {
  CheckActive();
  // Raised before the outcome is known, so it also runs for a search that finds nothing;
  // AfterScroll runs only after a hit.
  if (BeforeScroll) BeforeScroll(*this);
  TVelScratchRecord scratch(*cursor_);
  const bool found = LocateRecord(key_fields, key_values, options, scratch.get());
  scratch.Free();
  if (found) {
    Resync();
    if (AfterScroll) AfterScroll(*this);
  } else {
    // The visible record stays; the cursor goes back to it.
    UpdateCursorPos();
  }
  return found;
}

std::vector<Value> TVelDataSet::Lookup(const std::string& key_fields,
                                       const std::vector<Value>& key_values,
                                       const std::string& result_fields) {
  CheckActive();
  // A pending edit is posted before the place is kept: the walk goes on from the row as
  // posted, as after a Post of its own, not from the copy read before the edit.
  CheckBrowseMode();
  const std::vector<std::string> names = SplitFieldNames(result_fields);
  // Sized in advance: when no row matches, the caller still gets one default value for each
  // requested field.
  std::vector<Value> result(names.size());
  {
    // Declared before the position keeper, so on an exception it runs after it: the saved place
    // comes back first, then the cursor is set to the visible row.
    ScopeGuard reposition_on_failure(
        [&]() noexcept { CleanupQuietly([&] { UpdateCursorPos(); }); });
    // The row looked up is read beside the row shown: the next step goes on from that row.
    TVelPositionKeeper keeper(*cursor_);
    TVelScratchRecord scratch(*cursor_);
    if (LocateRecord(key_fields, key_values, TLocateOptions{}, scratch.get())) {
      // The search leaves the row in the buffer, and its ID is stamped here. OpenBlob takes the ID
      // from the buffer, so BLOB results are read from this row.
      cursor_->RecordID.Store(scratch.get() + cursor_->BookmarkOffset);
      // Calculated fields are worked out for the scratch record before the results are read, so
      // they can be asked for as well.
      GetCalcFields(scratch.get());
      TDataSetState old_state;
      uint8_t* old_buffer;
      // FieldByName reads from the active record, and this makes the scratch record the active one
      // while the results are collected.
      SetTempState(TDataSetState::dsCalcFields, scratch.get(), old_state, old_buffer);
      ScopeGuard restore_state(
          [&]() noexcept { CleanupQuietly([&] { RestoreState(old_state, old_buffer); }); });
      for (size_t i = 0; i < names.size(); ++i) result[i] = FieldByName(names[i]).GetValue();
      restore_state.Dismiss();
      RestoreState(old_state, old_buffer);
    }
    reposition_on_failure.Dismiss();
    scratch.Free();
  }
  UpdateCursorPos();
  return result;
}

// ---- Value access for the SQL processor

void TVelDataSet::GetFieldValue(TVelVariant& value, int32_t n, bool by_table_field) {
  if (!cursor_) Raise(kErrTableNotOpenGetFieldValue);
  LendToCursor(ActiveBuffer());
  const int32_t table_no = by_table_field ? n : cursor_->TableFieldNo(n);
  const TVelFieldDefs* defs = cursor_->TableFieldDefs.get();
  if (defs && table_no >= 0 && table_no < defs->GetCount() &&
      IsBlobDataType(defs->GetItem(table_no).StorageType)) {
    const auto t = static_cast<TVelStorageType>(defs->GetItem(table_no).StorageType);
    // The value is cleared with the column's type first, so the early returns below and an empty
    // BLOB hand back a typed value without data.
    value.Clear(t);
    if (!cursor_->RecordBuffer() || IsFieldNull(cursor_->RecordBuffer(), table_no)) return;
    TField* field = nullptr;
    // A BLOB stream needs a field object, so the field that shows this table column is searched
    // for. A column no field shows leaves the value cleared.
    for (int32_t i = 0; i < FieldCount() && !field; ++i)
      if (Fields(i).FieldNo > 0 && cursor_->TableFieldNo(Fields(i).FieldNo - 1) == table_no)
        field = &Fields(i);
    if (!field) return;
    std::unique_ptr<TStream> stream = CreateBlobStream(*field, bmRead);
    const int64_t size = stream->GetSize();
    if (size > 0) {
      std::string bytes(static_cast<size_t>(size), '\0');
      stream->Read(bytes.data(), static_cast<int32_t>(size));
      value.SetData(bytes.data(), static_cast<int32_t>(size), true, t);
    }
    return;
  }
  cursor_->GetFieldValue(value, n, by_table_field);
}

void TVelDataSet::SetFieldValue(const TVelVariant& value, int32_t n, bool by_table_field) {
  if (!cursor_) Raise(kErrTableNotOpenSetFieldValue);
  uint8_t* buffer = ActiveBuffer();
  LendToCursor(buffer);
  const int32_t table_no = by_table_field ? n : cursor_->TableFieldNo(n);
  const TVelFieldDefs* defs = cursor_->TableFieldDefs.get();
  const bool blob = defs && table_no >= 0 && table_no < defs->GetCount() &&
                    IsBlobDataType(defs->GetItem(table_no).StorageType);
  // A null goes straight to the cursor even for a BLOB column; only real BLOB data needs a stream.
  if (!blob || value.IsNull()) {
    cursor_->SetFieldValue(value, n, buffer, by_table_field);
    return;
  }
  TField* field = nullptr;
  for (int32_t i = 0; i < FieldCount() && !field; ++i)
    if (Fields(i).FieldNo > 0 && cursor_->TableFieldNo(Fields(i).FieldNo - 1) == table_no)
      field = &Fields(i);
  // Writing to a BLOB column that no field shows is an error, as the data would otherwise be lost
  // without notice.
  if (!field) RaiseFmt(kErrInvalidFieldNumberSetFieldValue, {n});
  std::unique_ptr<TStream> stream = CreateBlobStream(*field, bmWrite);
  if (value.Size() > 0) stream->Write(value.Data(), value.Size());
}

void TVelDataSet::SetSQLCondition(TVelExpression* condition, TVelExprOperator* op,
                                  TVelExprCursor* outer_cursor) {
  if (!cursor_) Raise(kErrNoDatabaseOrTableSetSQLCondition);
  cursor_->SetSQLCondition(condition, op, outer_cursor);
}

// Changes the visible field list of an open dataset by closing and reopening it on the same
// cursor, so that the field definitions and fields are built again from the projection.
void TVelDataSet::SetProjection(const std::vector<std::string>& field_names,
                                const std::vector<std::string>& output_names) {
  if (!cursor_) Raise(kErrTableNotOpenSetProjection);
  TVelLocalCursor* cursor = cursor_;
  cursor->SetProjection(field_names, output_names);
  cursor->KeepFieldList = true;
  cursor->BOF = 1;
  TVelLocalCursor* previous = handed_over_;
  // While this is set, DestroyHandle spares the cursor and OpenCursor takes it up again without
  // making a new one. The former value is put back on both ways out.
  handed_over_ = cursor;
  // A projection the dataset cannot open with leaves it open on the whole field list.
  ScopeGuard reopen_on_failure([&]() noexcept {
    CleanupQuietly([&] { Close(); });
    cursor->KeepFieldList = false;
    // Drops the projected list before the second Open. The cursor is still handed over at that
    // point, so the dataset reopens on the same one.
    cursor->VisibleFieldDefs.reset();
    CleanupQuietly([&] { Open(); });
    handed_over_ = previous;
  });
  Close();
  Open();
  reopen_on_failure.Dismiss();
  cursor->KeepFieldList = false;
  handed_over_ = previous;
}

}  // namespace vel
