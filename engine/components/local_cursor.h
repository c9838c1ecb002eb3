#pragma once
// TVelLocalCursor: the cursor of the database components over a table object of this
// process - one open view of one table through one session. Datasets own one each; the
// SQL processor makes its own for result tables.
//
// It extends the engine's cursor (TVelCursor: the state the table object reads - record
// buffer, record ID, BOF/EOF, current index, range, filter, SQL condition, callback) with
// what the components keep: copies of the table's definitions, the visible field list
// (a projection may rename and reorder), record-buffer geometry, open BLOB streams and the
// result of the last edit-cycle step. The cursor interface's names map onto the engine's fields:
// CurrentRecordBuffer = RecordBuffer, CurrentRecordID = RecordID, BOFFlag/EOFFlag =
// BOF/EOF_, KeyFieldCount = DistinctKeyFieldCount, Exclusive = ExclusiveRequest,
// Temporary = TemporaryResult, the visible FieldDefs = VisibleFieldDefs.
//
// Record buffer: null bitmap, the field values (to BookmarkOffset), a 6-byte record ID
// (int32 page, int16 slot) and a bookmark flag byte; RecordSize = BookmarkOffset + 7.
// The buffers belong to the caller (the dataset); the cursor never frees RecordBuffer.
//
// The edit cycle (Edit, Post, Cancel, Delete) never raises for a conflict with another
// process or a lock it cannot get: it leaves LastErrorCode (-1 to -13) for the caller,
// who raises EVelEngineError. In multi-user mode it holds a table lock and a record lock
// from Edit to Post or Cancel, re-reads the record and compares it field by field with
// what the user saw before writing.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/base/vel_stream.h"
#include "engine/core/base/vel_variant.h"
#include "engine/core/pages/database_data.h"
#include "engine/core/schema/constraint_defs.h"
#include "engine/core/schema/field_defs.h"
#include "engine/core/schema/index_defs.h"
#include "engine/core/table/cursor.h"
#include "engine/sql/expr/expr_sources.h"
#include "engine/sql/expr/expression.h"

namespace vel {

class TVelBaseSession;
class TVelDatabaseData;
class TVelLocalCursor;
class TVelTableData;

// Codes of the edit cycle (EVelEngineError texts).
enum TVelEngineErrorCode : int32_t {
  eecNone = 0,
  eecInsertFailed = -1,
  eecUpdateFailed = -2,
  eecDeleteFailed = -3,
  eecUpdateChanged = -4,
  eecDeleteChanged = -5,
  eecUpdateDeleted = -6,
  eecDeleteDeleted = -7,
  eecCheckFailed = -8,
  eecTemporaryUpdate = -9,
  eecTemporaryDelete = -10,
  eecTemporaryCancel = -11,
  eecRecordLocked = -12,
  eecTableLocked = -13,
};

// Open modes of a BLOB stream.
enum TVelBLOBOpenMode : uint8_t { bomWrite = 0, bomRead = 1, bomReadWrite = 2 };

// Table lock types the cursor takes.
enum TVelCursorLockType : uint8_t {
  cltSharedOpen = 0,
  cltBlobRead = 1,
  cltEdit = 2,
  cltTransaction = 3,
  cltPost = 4,
  cltExclusiveOpen = 6,
};

// What a field value is written into. A record that a table will keep takes only values
// that can be read back (IsReadableValue: no date outside the calendar); a search key
// (`WHERE d > 0` seeks day 0) and a row of a result, made of values already stored, take
// the value as it comes.
enum class TVelFieldWrite : uint8_t { Record, AsGiven };

// A stream on one BLOB field of the cursor's record buffer. A read stream refuses writes
// (10115) and size changes (10116).
class TVelLocalBLOBStream : public TVelStream {
 public:
  TVelLocalBLOBStream(std::unique_ptr<TVelStream> data, int32_t field_no, uint8_t mode,
                      TVelLocalCursor* cursor);
  int64_t GetSize() override { return Data->GetSize(); }
  void SetSize(int64_t new_size) override;
  int32_t Read(void* buffer, int32_t count) override { return Data->Read(buffer, count); }
  int32_t Write(const void* buffer, int32_t count) override;
  int64_t Seek(int64_t offset, int origin) override { return Data->Seek(offset, origin); }
  // Written or resized since it was opened.
  bool Modified() const;
  void SetModified(bool value);

  uint8_t Mode;
  std::unique_ptr<TVelStream> Data;
  void* Owner = nullptr;  // the component stream that wraps this one (TVelBLOBStream)
  int32_t FieldNo;        // table field number
  TVelLocalCursor* Cursor;

 private:
  bool modified_ = false;
};

class TVelLocalCursor : public TVelCursor, public TVelExprCursor {
 public:
  TVelLocalCursor();
  ~TVelLocalCursor() override;

  // ---- Table operations (each fetches the database object from the session first).
  void CreateTable(TVelFieldDefs& field_defs, TVelIndexDefs& index_defs,
                   TVelConstraintDefs& constraint_defs);
  void DeleteTable();
  void EmptyTable();
  void RenameTable(const std::string& new_name);
  void InitFieldDefs();
  // Opens TableName (the definitions serve only a table being created elsewhere).
  void OpenTable();
  // How many times a cursor opened its table in this process; tests read it to see that
  // a statement run again keeps its table open instead of opening it anew.
  static std::atomic<int64_t> OpenCount;
  // Binds the cursor to an open table object (the engine's internal cursors, results).
  void AttachTable(TVelTableData* table);
  void CloseTable();
  void Lock();
  void Unlock();
  bool LockTable(uint8_t lock_type, int32_t tries, int32_t delay_ms);
  bool UnlockTable(uint8_t lock_type, bool tolerate_missing);

  // ---- Definitions.
  void RenameField(const std::string& old_name, const std::string& new_name);
  TVelIndexDefs& GetIndexDefs();
  void AddIndex(TVelIndexDef& index_def);
  void DeleteIndex(const std::string& index_name);
  void DeleteAllIndexes();
  std::string CreateTemporaryIndex(const std::vector<std::string>& field_names,
                                   const std::vector<std::string>& directions,
                                   const std::vector<std::string>& cases);
  void SetCurrentIndex(const std::string& name);
  // Steps in the current index give only the first row of every group of rows equal in its
  // first `count` fields (0: every row); SetCurrentIndex sets it back to 0.
  void SetDistinctKeyFieldCount(int32_t count);
  // A row a dataset shows (a record buffer of the cursor's record ID) as the one the cursor
  // stands on in its current index: a step from it places itself by this copy should another
  // session or workstation delete the row. Nothing in natural order or without a row.
  void NoteStoodOn(const uint8_t* row);

  // ---- Records.
  using TVelCursor::AllocRecordBuffer;
  void InitRecord(uint8_t* buffer, bool apply_defaults);
  void FreeRecordBuffer(uint8_t*& buffer) override;
  uint8_t* AllocKeyBuffer();
  void InitKeyBuffer(uint8_t* buffer);
  int64_t GetRecordCount();
  uint8_t GetRecord(uint8_t mode) override;
  void SetRecNo(int64_t rec_no);
  int64_t GetRecNo();
  void First();
  void Last();
  void Insert() {}
  void Edit();
  void Cancel(bool was_insert);
  void Post(bool is_insert);
  void Delete();

  // ---- Filters and search.
  void SetFilter(const std::string& text, bool case_insensitive, bool partial_compare);
  void ClearFilter();
  bool Locate(const std::string& field_names, const std::vector<PlatformVariant>& key_values,
              bool case_insensitive, bool partial_key);
  bool LocateByFieldCondition(const std::string& field_name, uint8_t op, const TVelVariant& value);
  void ResetFilterBitmap();
  void SetRange(uint8_t* start_key, uint8_t* end_key, int32_t start_field_count,
                int32_t end_field_count, bool start_exclusive, bool end_exclusive);
  void ClearRange();
  // The SQL processor's condition; the expression stays its owner's.
  void SetSQLCondition(TVelExpression* expression, TVelExprOperator* op,
                       TVelExprCursor* outer_cursor);
  // Limits the visible fields to the named table fields under the output names.
  void SetProjection(const std::vector<std::string>& field_names,
                     const std::vector<std::string>& output_names);

  // ---- BLOBs.
  // A memo that cannot be read must not look empty (an update would store the empty value
  // over it), so a BLOB read lock that cannot be had raises "Table is locked" (20301).
  // nullptr only for a record that is gone.
  TVelLocalBLOBStream* OpenBlob(bool is_insert, bool is_edit, int32_t field_no, uint8_t mode);
  void CloseBlob(int32_t field_no);
  void FreeBlobs(bool only_writable);

  // ---- Others.
  int64_t GetLastAutoincValue(int32_t field_no);
  // Outside a user transaction, the changes of one statement are committed (or rolled
  // back) together at the end instead of after every record.
  void BeginBatchUpdate();
  void CommitBatchUpdate();
  void RollbackBatchUpdate();
  bool CheckConstraints(bool is_insert);

  // ---- Field values. field_no counts visible fields unless by_table_field.
  bool ReadFieldData(int32_t field_no, void* destination, const uint8_t* buffer);
  void WriteFieldData(int32_t field_no, const void* source, uint8_t* buffer);
  void GetFieldValue(TVelVariant& value, int32_t field_no, bool by_table_field);
  // Into a record (or a key buffer: TVelFieldWrite::AsGiven).
  void SetFieldValue(const TVelVariant& value, int32_t field_no, uint8_t* buffer,
                     bool by_table_field, TVelFieldWrite write = TVelFieldWrite::Record);
  // The table field a visible field shows; -1 for a number outside the visible fields.
  int32_t TableFieldNo(int32_t visible_field_no) const;

  // ---- TVelExprCursor (expressions bound to this cursor).
  int32_t FindField(std::string_view column_name) const override;
  Field GetField(int32_t field_no) const override;
  const uint8_t* GetRecordBuffer() const override { return RecordBuffer(); }
  std::string ReadMemo(const uint8_t* record_buffer, int32_t field_no) override;
  void* AllocRecordBuffer(uint32_t& size) override;
  // A search key's value (AsGiven).
  void SetFieldValue(const TVelVariant& value, int32_t field_no, void* buffer) override;

  TVelTableData* Table() const { return TableData(); }
  TVelDatabaseData* DatabaseData = nullptr;
  bool IsDiskTable() const;
  bool IsTemporaryTable() const;
  bool MultiUser() const;
  // The session's own transaction (a batch is not one: its locks are the statement's).
  bool InUserTransaction() const;

  bool KeepFieldList = false;
  std::string CurrentIndexName;
  bool ReadOnly = false;
  bool InMemory = false;
  TVelBaseSession* Session = nullptr;  // not owned
  std::unique_ptr<TVelConstraintDefs> ConstraintDefs;
  std::unique_ptr<TVelFieldDefs> TableFieldDefs;
  std::unique_ptr<TVelFieldDefs> VisibleFieldDefs;
  std::unique_ptr<TVelIndexDefs> IndexDefs;
  bool InBatchUpdate = false;
  int32_t RecordSize = 0;
  int32_t KeyBufferSize = 0;
  int32_t KeyHeaderOffset = 0;
  int32_t FirstFieldOffset = 0;
  int32_t BookmarkOffset = 0;

  // The outcome of the last edit-cycle step (Edit, Post, Cancel, Delete): whether it left a
  // refusal, and that refusal raised as EVelEngineError (nothing when there is none).
  bool LastStepFailed() const { return LastErrorCode != 0; }
  bool LastStepFailedWith(TVelEngineErrorCode code) const { return LastErrorCode == code; }
  void RaiseLastError() const;
  // Called when an owned BLOB stream's owner must go (FreeBlobs); installed by the dataset.
  void SetFreeBlobOwner(std::function<void(void* owner)> free_owner) {
    FreeBlobOwner = std::move(free_owner);
  }

 private:
  bool Opened = false;
  std::vector<std::unique_ptr<TVelLocalBLOBStream>> OpenBlobs;
  int32_t LastErrorCode = 0;
  std::string LastErrorText;
  int32_t CalcFieldsOffset = 0;
  std::function<void(void* owner)> FreeBlobOwner;

  void FetchDatabase();
  void SyncSession();
  void CopyRecordID(uint8_t* buffer) const;
  TVelRecordID RecordIDOf(const uint8_t* buffer) const;
  enum class StoredRecord : uint8_t { kSame, kChanged, kGone };
  // Reads the stored record at RecordID into RecordBuffer and compares it with what the
  // user saw (without BLOB references: whether it is the same row whatever memo it holds
  // now). A read beside the row shown: the position stays, and so does the copy of the row
  // stood on (TVelPositionKeeper). Gone only where no row is there now that the cursor
  // shows (its page no longer the table's, the slot empty, or a row its range, filter or
  // condition refuses); an engine error of the read (damage, a lock) passes on as it is.
  StoredRecord ReReadRecord(const uint8_t* seen, bool with_blob_references = true);
  void WriteRecord(bool is_insert);
  void DeleteCurrent();
  std::vector<RecordFieldLayout> Layout() const;
  void ReloadIndexDefs();

  std::unique_ptr<TVelExpression> filter_;
};

// Writes a value into field field_no of a record laid out as a table's (the field's storage
// type, offset and memory size): converted to the field's type, the rest of the field
// zeroed; null sets the field's null bit. A value longer than the field raises 20056
// "Buffer size exceeded"; into a Record, a date outside the calendar raises the cast error
// 30051 (from the value's type to the field's) and leaves the field as it was.
void StoreFieldValue(const TVelVariant& value, TVelStorageType type, int32_t offset, int32_t size,
                     int32_t field_no, uint8_t* record, TVelFieldWrite write);

}  // namespace vel
