#include "engine/components/query/query_table_actions.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>

#include "engine/components/database.h"
#include "engine/components/engine_error.h"
#include "engine/components/local_cursor.h"
#include "engine/components/query/query.h"
#include "engine/components/table.h"
#include "engine/core/base/error_codes.h"
#include "engine/core/base/program_name.h"
#include "engine/core/base/scope_guard.h"
#include "engine/core/base/unique_name.h"
#include "engine/core/base/value_conversion.h"
#include "engine/core/base/vel_exception.h"
#include "engine/core/storage/disk_table_data.h"
#include "engine/core/storage/memory_database_data.h"
#include "engine/core/table/record_buffer.h"
#include "engine/sql/algebra/engine_table_source.h"
#include "engine/sql/expr/expression.h"
#include "platform/text/cp874.h"

namespace vel {

namespace {

// A table component of a statement, with the database component of another file when the
// table lives there. Both go when the statement is done with the table.
struct TableHandle {
  std::unique_ptr<TVelTable> table = std::make_unique<TVelTable>();
  std::unique_ptr<TVelDatabase> external;

  TableHandle(const TVelAOTableSpec& spec, const void* owner)
      : external(PointTableAt(*table, spec, owner)) {}
  ~TableHandle() {
    // Closing after a failure reports nothing; the failure is what counts.
    CleanupQuietly([&] { table->Close(); });
    table.reset();
  }
};

bool InTransactionOf(const TVelTable& table) {
  return table.Database() != nullptr && table.Database()->InTransaction();
}

// A table opened for one statement's changes.
class ComponentWriter : public TVelSQLTableWriter, private TVelExprOperator {
 public:
  ComponentWriter(const TVelAOTableSpec& spec, const void* owner) : handle_(spec, owner) {
    table().Open();
    cursor_ = table().Cursor();
  }
  ~ComponentWriter() override {
    // What the table keeps for a record buffer (BLOB handles read into it) goes with it.
    if (!insert_buffer_.empty() && cursor_ != nullptr && table().Active() &&
        cursor_->TableData() != nullptr) {
      cursor_->TableData()->ReleaseRecordBuffer(insert_buffer_.data());
    }
    // The pushed condition belongs to this writer; the cursor must not keep it.
    if (pushed_ && cursor_ != nullptr && table().Active())
      table().SetSQLCondition(nullptr, nullptr, nullptr);
  }

  int32_t FieldCount() override { return cursor_->TableFieldDefs->GetCount(); }
  std::string FieldName(int32_t field) override {
    return cursor_->TableFieldDefs->GetItem(field).Name;
  }
  TVelSQLType FieldType(int32_t field) override {
    return static_cast<TVelSQLType>(cursor_->TableFieldDefs->GetItem(field).SQLType);
  }
  int32_t FieldByName(const std::string& name) override {
    const int32_t n = cursor_->TableFieldDefs->IndexOf(name);
    // The component's field-not-found error, named as the program speaks.
    if (n < 0) table().FieldByName(ProgramName(name));
    return n;
  }
  TVelExprOperator& ExprOperator() override { return *this; }
  bool Usable() const { return table().Active(); }
  void SetAside() {
    if (Usable()) SetTableAside(table());
  }
  // Usable and taken back for the next statement (see TakeTableBack).
  bool TakeBack() { return Usable() && TakeTableBack(table()); }

  void AddCondition(TVelExpression* condition) override {
    // The first condition goes to the table search as a copy (the search takes the parts
    // an index serves out of the tree it is given); a condition the cursor already has is
    // never replaced: later ones are tested on every record the search gives.
    if (!pushed_ && cursor_->SQLCondition == nullptr && condition->GetRoot() != nullptr) {
      std::unique_ptr<TVelExprNode> copy = condition->GetRoot()->Clone();
      if (copy) {
        pushed_root_ = condition->GetRoot();
        pushed_ = std::make_unique<TVelExpression>(std::move(copy));
        table().SetSQLCondition(pushed_.get(), nullptr, nullptr);
        return;
      }
    }
    condition->AssignAO(this, nullptr, nullptr);
    checks_.push_back(condition);
  }
  void First() override {
    table().First();
    SkipRejected();
  }
  void Next() override {
    table().Next();
    SkipRejected();
  }
  bool Eof() override { return table().Eof(); }
  std::vector<uint8_t> Bookmark() override { return table().GetBookmark(); }
  void GotoBookmark(const std::vector<uint8_t>& bookmark) override {
    // The walk is over: the rows are changed unfiltered, so that a change does not make
    // the table search the condition again.
    if (pushed_) {
      table().SetSQLCondition(nullptr, nullptr, nullptr);
      pushed_.reset();
    }
    checks_.clear();
    table().GotoBookmark(bookmark);
  }

  int64_t ChangeMatching(const std::vector<int32_t>* fields,
                         const std::function<void(std::vector<TVelVariant>&)>& compute) override {
    auto* disk = dynamic_cast<TVelDiskTableData*>(cursor_->TableData());
    // Memory tables keep their undo journal through the edit cycle; new BLOB values go
    // through streams.
    if (disk == nullptr || cursor_->IsTemporaryTable() || !checks_.empty() ||
        (fields != nullptr && SetsBlobField(*fields))) {
      return -1;
    }
    // The lock the edit cycle takes per row, once for the statement: outside a transaction
    // the edit lock (the write lock is the statement's already), given back at the end;
    // inside one the transaction's lock, held as the edit cycle holds it, until the commit
    // or rollback. Either keeps every other workstation from starting an edit meanwhile, and the
    // walk below reads rows that no other workstation changes before they are changed.
    const bool shared = cursor_->MultiUser();
    const bool in_transaction = cursor_->InUserTransaction();
    const uint8_t lock_type = in_transaction ? cltTransaction : cltEdit;
    if (shared && !cursor_->LockTable(lock_type, 900, 100)) RaiseEngineError(eecTableLocked, "");
    struct EditLockBack {
      TVelLocalCursor* cursor;
      bool held;
      ~EditLockBack() {
        if (!held) return;
        // The statement's own outcome is the one to report.
        CleanupQuietly([&] { cursor->UnlockTable(cltEdit, true); });
      }
    } edit_lock{cursor_, shared && !in_transaction};
    TVelAOEngineTable walker(*disk, cursor_->SessionID);
    if (pushed_root_ != nullptr && !walker.TakeConditions({pushed_root_}).empty()) return -1;
    TVelCursor& row = walker.Cursor();
    // First every row the condition holds for, in the order the table search gives them:
    // a change must not move a row into or out of the walk.
    std::vector<TVelRecordID> rows;
    for (walker.First(); !walker.Eof(); walker.Next()) rows.push_back(row.RecordID);
    // The rows are changed unfiltered: the walk's marks have nothing more to say.
    row.SQLCondition = nullptr;
    row.Bitmap().Clear();
    row.InTransaction = cursor_->InTransaction;
    TVelReadRun run(*disk, row);
    // The SET values read the row being changed.
    reading_ = &walker;
    struct ReadingBack {
      TVelAOEngineTable*& reading;
      ~ReadingBack() { reading = nullptr; }
    } reading_back{reading_};
    const std::vector<std::pair<int32_t, std::string>> required = RequiredFields();
    std::vector<TVelVariant> values(fields != nullptr ? fields->size() : 0);
    for (const TVelRecordID& id : rows) {
      row.RecordID = id;
      row.BOF = 0;
      row.EOF_ = 0;
      if (row.GetRecord(grmCurrent) != nrOK) {
        RaiseEngineError(fields != nullptr ? eecUpdateDeleted : eecDeleteDeleted, "");
      }
      if (fields != nullptr) {
        std::memcpy(row.OldRecordBuffer(), row.RecordBuffer(),
                    static_cast<size_t>(row.RecordBufferSize));
        compute(values);
      }
      // Another workstation's record lock stops the change as it stops the edit cycle.
      const bool lock_record = shared && disk->RecordLockNeeded(row.SessionID, id);
      if (lock_record && !disk->LockRecord(row.SessionID, id, 15, 100)) {
        RaiseEngineError(eecRecordLocked, "");
      }
      struct RecordLockBack {
        TVelDiskTableData* disk;
        const TVelRecordID& id;
        int32_t session;
        bool held;
        ~RecordLockBack() {
          if (held) disk->UnlockRecord(session, id);
        }
      } record_lock{disk, id, row.SessionID, lock_record};
      if (fields == nullptr) {
        if (!disk->DeleteRecord(row)) RaiseEngineError(eecDeleteFailed, "");
        continue;
      }
      for (size_t i = 0; i < fields->size(); ++i) {
        cursor_->SetFieldValue(values[i], (*fields)[i], row.RecordBuffer(), true);
      }
      CheckRequiredFields(row.RecordBuffer(), required);
      try {
        disk->ConstraintManager->CheckConstraints(row.SessionID, row.RecordBuffer(), true, false,
                                                  row.OldRecordBuffer());
      } catch (const std::exception& e) {
        RaiseEngineError(eecCheckFailed, e.what());
      }
      if (!disk->UpdateRecord(row)) RaiseEngineError(eecUpdateFailed, "");
    }
    return static_cast<int64_t>(rows.size());
  }

  bool InsertRow(const std::vector<int32_t>& fields,
                 const std::vector<TVelVariant>& values) override {
    // Memory tables keep their undo journal through the edit cycle; new BLOB values go
    // through streams.
    if (dynamic_cast<TVelDiskTableData*>(cursor_->TableData()) == nullptr ||
        cursor_->IsTemporaryTable() || SetsBlobField(fields)) {
      return false;
    }
    insert_buffer_.resize(static_cast<size_t>(cursor_->RecordBufferSize));
    uint8_t* row = insert_buffer_.data();
    cursor_->InitRecord(row, true);
    for (size_t i = 0; i < fields.size(); ++i)
      cursor_->SetFieldValue(values[i], fields[i], row, true);
    CheckRequiredFields(row);
    // The cursor's own insert (counters, AUTOINC, constraints, locks, the index entries),
    // as the table component's Post runs it, on the writer's buffer.
    TVelLentRecordBuffer lent(*cursor_, TVelRecordSlot::Record, row);
    TVelLentRecordBuffer no_old_record(*cursor_, TVelRecordSlot::OldRecord, nullptr);
    cursor_->Post(true);
    cursor_->RaiseLastError();
    return true;
  }

  void BeginBulkInsert() override {
    // Only inside this writer's batch, whose rollback takes every row back with the
    // entries collected for them.
    if (!cursor_->InBatchUpdate || cursor_->IsTemporaryTable() ||
        dynamic_cast<TVelDiskTableData*>(cursor_->TableData()) == nullptr) {
      return;
    }
    cursor_->TableData()->BeginBulkInsert(cursor_->SessionID);
    bulk_ = true;
  }
  void FinishBulkInsert() override {
    if (!bulk_) return;
    bulk_ = false;
    cursor_->TableData()->FinishBulkInsert(cursor_->SessionID);
  }

  // Makes a kept writer fit for the next statement: no condition, no pending row.
  void Reset() {
    DropBulkInsert();
    if (!table().Active()) return;
    if (table().State() == platform::dataset::TDataSetState::dsInsert ||
        table().State() == platform::dataset::TDataSetState::dsEdit) {
      table().Cancel();
    }
    pending_.reset();
    if (pushed_) {
      table().SetSQLCondition(nullptr, nullptr, nullptr);
      pushed_.reset();
    }
    pushed_root_ = nullptr;
    checks_.clear();
  }

  void Append() override {
    table().Append();
    if (journal_) pending_ = Undo{Undo::kInserted, {}, {}};
  }
  void Edit() override {
    table().Edit();
    if (journal_) pending_ = Undo{Undo::kChanged, table().GetBookmark(), RowValues()};
  }
  void SetValue(int32_t field, const TVelVariant& value) override {
    table().SetFieldValue(value, field, true);
  }
  void Post() override {
    table().Post();
    if (!pending_) return;
    if (pending_->kind == Undo::kInserted) pending_->bookmark = table().GetBookmark();
    undo_.push_back(std::move(*pending_));
    pending_.reset();
  }
  void Cancel() override {
    pending_.reset();
    table().Cancel();
  }
  void Delete() override {
    if (!journal_) {
      table().Delete();
      return;
    }
    Undo undo{Undo::kDeleted, {}, RowValues()};
    table().Delete();
    undo_.push_back(std::move(undo));
  }

  // The session's transaction (a batch of this writer sets the cursor's flag too).
  bool InTransaction() override {
    return InTransactionOf(table()) || (cursor_->InTransaction != 0 && !cursor_->InBatchUpdate);
  }
  bool LockWrite(int32_t attempts, int32_t sleep_ms) override {
    return cursor_->LockTable(4, attempts, sleep_ms);
  }
  void UnlockWrite() override { cursor_->UnlockTable(4, true); }
  void LockCritical() override { cursor_->Lock(); }
  void UnlockCritical() override { cursor_->Unlock(); }
  void BeginBatch() override {
    cursor_->BeginBatchUpdate();
    // A MEMORY table keeps every change at once (no batch, no transaction holds it back):
    // the writer remembers the rows as they were, so that a failing statement changes
    // nothing there either.
    journal_ = table().InMemory;
    undo_.clear();
  }
  void CommitBatch() override {
    cursor_->CommitBatchUpdate();
    journal_ = false;
    undo_.clear();
  }
  void RollbackBatch() override {
    DropBulkInsert();
    cursor_->RollbackBatchUpdate();
    if (!journal_) return;
    journal_ = false;
    pending_.reset();
    if (table().State() != platform::dataset::TDataSetState::dsBrowse) table().Cancel();
    // Last change first: a row changed twice gets its first values back.
    for (auto undo = undo_.rbegin(); undo != undo_.rend(); ++undo) {
      switch (undo->kind) {
        case Undo::kInserted:
          GotoBookmark(undo->bookmark);
          table().Delete();
          break;
        case Undo::kChanged:
          GotoBookmark(undo->bookmark);
          table().Edit();
          PutRowValues(undo->values);
          table().Post();
          break;
        case Undo::kDeleted:
          table().Append();
          PutRowValues(undo->values);
          table().Post();
          break;
      }
    }
    undo_.clear();
  }

 private:
  void DropBulkInsert() {
    if (!bulk_) return;
    bulk_ = false;
    if (cursor_ != nullptr && cursor_->TableData() != nullptr) cursor_->TableData()->DropBulkInsert();
  }
  // A change of a MEMORY table and what undoes it.
  struct Undo {
    enum Kind { kInserted, kChanged, kDeleted } kind;
    std::vector<uint8_t> bookmark;    // the row (inserted or changed)
    std::vector<TVelVariant> values;  // every field as it was (changed or deleted)
  };
  std::vector<TVelVariant> RowValues() {
    std::vector<TVelVariant> values(static_cast<size_t>(FieldCount()));
    for (int32_t i = 0; i < FieldCount(); ++i) {
      table().GetFieldValue(values[static_cast<size_t>(i)], i, true);
    }
    return values;
  }
  void PutRowValues(const std::vector<TVelVariant>& values) {
    for (int32_t i = 0; i < FieldCount(); ++i) {
      table().SetFieldValue(values[static_cast<size_t>(i)], i, true);
    }
  }

  TVelTable& table() const { return *handle_.table; }
  bool SetsBlobField(const std::vector<int32_t>& fields) const {
    const TVelFieldDefs& defs = *cursor_->TableFieldDefs;
    return std::any_of(fields.begin(), fields.end(), [&](int32_t field) {
      return IsBlobDataType(defs.GetItem(field).StorageType);
    });
  }
  // The table component's refusal of a record whose required field is null.
  static void CheckRequiredFields(const uint8_t* record,
                                  const std::vector<std::pair<int32_t, std::string>>& required) {
    for (const auto& [field, name] : required) {
      if (!IsFieldNull(record, field)) continue;
      std::string message = "Field '";
      message += name;
      message += "' must have a value";
      throw platform::dataset::EDatabaseError(message);
    }
  }
  void CheckRequiredFields(const uint8_t* record) const {
    CheckRequiredFields(record, RequiredFields());
  }
  // The table fields the table component requires a value of on every post, with the
  // names its message gives.
  std::vector<std::pair<int32_t, std::string>> RequiredFields() const {
    std::vector<std::pair<int32_t, std::string>> required;
    for (int32_t i = 0; i < table().FieldCount(); ++i) {
      const platform::dataset::TField& field = table().Fields(i);
      if (!field.Required || field.IsCalculated() || field.ReadOnly || field.FieldNo <= 0) {
        continue;
      }
      required.emplace_back(cursor_->TableFieldNo(field.FieldNo - 1), field.FieldName());
    }
    return required;
  }
  void SkipRejected() {
    while (!checks_.empty() && !table().Eof()) {
      const bool all = std::all_of(checks_.begin(), checks_.end(),
                                   [](TVelExpression* check) { return check->GetBooleanValue(); });
      if (all) return;
      table().Next();
    }
  }

  // ---- TVelExprOperator: the same record for subqueries (the table name plays no part).
  std::vector<int32_t> FindFields(std::string_view column_name, std::string_view, bool,
                                  bool) override {
    const int32_t n = cursor_->TableFieldDefs->IndexOf(std::string(column_name));
    if (n < 0) return {};
    return {n};
  }
  TVelSQLType GetFieldDataType(int32_t field_no) const override {
    return static_cast<TVelSQLType>(cursor_->TableFieldDefs->GetItem(field_no).SQLType);
  }
  int32_t GetFieldSize(int32_t field_no) const override {
    return cursor_->TableFieldDefs->GetItem(field_no).Size;
  }
  int32_t GetFieldPrecision(int32_t) const override { return 0; }
  void GetFieldValue(TVelVariant& value, int32_t field_no) override {
    if (reading_ != nullptr) {
      reading_->GetValue(field_no, value);
      return;
    }
    table().GetFieldValue(value, field_no, true);
  }

  TableHandle handle_;
  TVelLocalCursor* cursor_ = nullptr;
  bool journal_ = false;
  std::vector<Undo> undo_;
  std::optional<Undo> pending_;
  std::unique_ptr<TVelExpression> pushed_;
  TVelExprNode* pushed_root_ = nullptr;  // the statement's tree pushed_ copies
  std::vector<TVelExpression*> checks_;
  TVelAOEngineTable* reading_ = nullptr;  // while ChangeMatching runs
  std::vector<uint8_t> insert_buffer_;    // InsertRow's record
  bool bulk_ = false;                     // between BeginBulkInsert and its end
};

// A kept writer lent to one statement; handing it back readies it for the next one and
// sets its table aside.
class LentWriter : public TVelSQLTableWriter {
 public:
  LentWriter(ComponentWriter& writer, bool& in_use) : writer_(writer), in_use_(in_use) {
    in_use_ = true;
  }
  ~LentWriter() override {
    // The statement's own outcome is what counts; a failing reset shows on the next run.
    CleanupQuietly([&] {
      writer_.Reset();
      writer_.SetAside();
    });
    in_use_ = false;
  }
  int32_t FieldCount() override { return writer_.FieldCount(); }
  std::string FieldName(int32_t field) override { return writer_.FieldName(field); }
  TVelSQLType FieldType(int32_t field) override { return writer_.FieldType(field); }
  int32_t FieldByName(const std::string& name) override { return writer_.FieldByName(name); }
  TVelExprOperator& ExprOperator() override { return writer_.ExprOperator(); }
  void AddCondition(TVelExpression* condition) override { writer_.AddCondition(condition); }
  void First() override { writer_.First(); }
  void Next() override { writer_.Next(); }
  bool Eof() override { return writer_.Eof(); }
  std::vector<uint8_t> Bookmark() override { return writer_.Bookmark(); }
  void GotoBookmark(const std::vector<uint8_t>& bookmark) override {
    writer_.GotoBookmark(bookmark);
  }
  int64_t ChangeMatching(const std::vector<int32_t>* fields,
                         const std::function<void(std::vector<TVelVariant>&)>& compute) override {
    return writer_.ChangeMatching(fields, compute);
  }
  bool InsertRow(const std::vector<int32_t>& fields,
                 const std::vector<TVelVariant>& values) override {
    return writer_.InsertRow(fields, values);
  }
  void BeginBulkInsert() override { writer_.BeginBulkInsert(); }
  void FinishBulkInsert() override { writer_.FinishBulkInsert(); }
  void Append() override { writer_.Append(); }
  void Edit() override { writer_.Edit(); }
  void SetValue(int32_t field, const TVelVariant& value) override {
    writer_.SetValue(field, value);
  }
  void Post() override { writer_.Post(); }
  void Cancel() override { writer_.Cancel(); }
  void Delete() override { writer_.Delete(); }
  bool InTransaction() override { return writer_.InTransaction(); }
  bool LockWrite(int32_t attempts, int32_t sleep_ms) override {
    return writer_.LockWrite(attempts, sleep_ms);
  }
  void UnlockWrite() override { writer_.UnlockWrite(); }
  void LockCritical() override { writer_.LockCritical(); }
  void UnlockCritical() override { writer_.UnlockCritical(); }
  void BeginBatch() override { writer_.BeginBatch(); }
  void CommitBatch() override { writer_.CommitBatch(); }
  void RollbackBatch() override { writer_.RollbackBatch(); }

 private:
  ComponentWriter& writer_;
  bool& in_use_;
};

bool SameSpec(const TVelAOTableSpec& a, const TVelAOTableSpec& b) {
  return a.DatabaseFileName == b.DatabaseFileName && a.DatabaseName == b.DatabaseName &&
         a.SessionName == b.SessionName && SameName(a.TableName, b.TableName) &&
         a.Password == b.Password && a.InMemory == b.InMemory &&
         a.DisableTempFiles == b.DisableTempFiles;
}

std::unique_ptr<TVelVariant> CopyOf(const TVelVariant& value) {
  auto copy = std::make_unique<TVelVariant>();
  copy->Assign(value, true);
  return copy;
}

// Whether an index definition names one of the columns.
bool UsesAny(const TVelAdvIndexDef& index, const std::vector<std::string>& columns) {
  std::string name;
  const auto uses = [&](const std::string& n) {
    return std::any_of(columns.begin(), columns.end(),
                       [&](const std::string& c) { return SameName(c, n); });
  };
  for (char c : index.Fields + ";") {
    if (c == ';' || c == ',') {
      if (!name.empty() && uses(name)) return true;
      name.clear();
    } else if (c != ' ') {
      name += c;
    }
  }
  return false;
}

}  // namespace

void SetCursorAside(TVelCursor& cursor) {
  if (auto* disk = dynamic_cast<TVelDiskTableData*>(cursor.TableData())) disk->SetAside(cursor);
}

bool TakeCursorBack(TVelCursor& cursor) {
  auto* disk = dynamic_cast<TVelDiskTableData*>(cursor.TableData());
  return disk == nullptr || disk->TakeBack(cursor);
}

void SetTableAside(TVelTable& table) { SetCursorAside(*table.Cursor()); }

bool TakeTableBack(TVelTable& table) { return TakeCursorBack(*table.Cursor()); }

std::unique_ptr<TVelDatabase> PointTableAt(TVelTable& table, const TVelAOTableSpec& spec,
                                           const void* owner) {
  std::unique_ptr<TVelDatabase> external;
  table.SessionName = spec.SessionName;
  // The statement's tables reach the database component of the query's own window.
  table.Owner = owner;
  if (!spec.DatabaseFileName.empty()) {
    // A table of another database file, through a database component of its own. The
    // statement's text is CP874 here, but the component takes a file name and a password
    // as the program speaks them, UTF-8 (it turns the password back into CP874 for the
    // file): handed over as they are, a Thai password or file name could never open the
    // file the program made with it. Every byte string comes back unchanged.
    external = std::make_unique<TVelDatabase>();
    external->SetDatabaseName(MakeUniqueName("ExternalDb"));
    external->SetDatabaseFileName(platform::text::Cp874ToUtf8(spec.DatabaseFileName));
    external->Password = platform::text::Cp874ToUtf8(spec.Password);
    external->DisableTempFiles = spec.DisableTempFiles;
    external->Open();
    table.SetDatabaseName(external->DatabaseName());
  } else {
    table.SetDatabaseName(spec.InMemory ? std::string(TVelMemoryDatabaseData::kName)
                                        : spec.DatabaseName);
  }
  table.InMemory = spec.InMemory;
  // The component takes the table's name as the program speaks it, too.
  table.SetTableName(platform::text::Cp874ToUtf8(spec.TableName));
  return external;
}

void CopyFieldDef(const TSQLFieldDef& source, TVelAdvFieldDef& target) {
  // The statement's names are CP874; the component's definitions speak UTF-8.
  target.Name = ProgramName(source.Name);
  if (source.TypeGiven) target.DataType = source.SQLType;
  if (source.SizeGiven) target.Size = source.Size;
  if (source.RequiredGiven) target.Required = source.Required;
  if (source.IncrementGiven) target.AutoincIncrement = source.Increment;
  if (source.InitialValueGiven) target.AutoincInitialValue = source.InitialValue;
  if (source.AutoincMinGiven) target.AutoincMinValue = source.AutoincMin;
  if (source.AutoincMaxGiven) target.AutoincMaxValue = source.AutoincMax;
  if (source.CycledGiven) target.AutoincCycled = source.Cycled;
  if (source.BlobBlockSizeGiven) target.BlobBlockSize = source.BlobBlockSize;
  if (source.CompressionAlgorithmGiven)
    target.BlobCompressionAlgorithm = source.CompressionAlgorithm;
  if (source.CompressionModeGiven) target.BlobCompressionMode = source.CompressionMode;
  if (source.DefaultGiven) {
    // A default day number outside the calendar would go into every row it fills.
    const TVelStorageType storage = SQLTypeToStorageType(source.SQLType);
    if (source.TypeGiven && !source.Default.IsNull() && IsDateTimeDataType(storage)) {
      TVelVariant stored;
      stored.Assign(source.Default, true);
      stored.ConvertTo(storage);
      CheckReadableValue(stored.Data(), storage, source.Default.DataType());
    }
    target.DefaultValue = CopyOf(source.Default);
  }
  if (source.MinGiven) target.MinValue = CopyOf(source.Min);
  if (source.MaxGiven) target.MaxValue = CopyOf(source.Max);
}

void AddIndexClauses(const std::vector<TVelSQLIndexClause>& clauses, TVelAdvIndexDefs& target) {
  for (const TVelSQLIndexClause& clause : clauses) {
    std::string name = clause.Primary ? "C_PK" : clause.Unique ? "C_Unique" : "i";
    std::string fields, desc, case_ins;
    for (const TVelIndexField& column : clause.Columns) {
      // In UTF-8, as the component's definitions take names (the statement's are CP874).
      const std::string column_name = ProgramName(column.Name);
      name += "$" + column_name;
      const auto add = [&](std::string& list) {
        if (!list.empty()) list += ';';
        list += column_name;
      };
      add(fields);
      if (column.Descending) add(desc);
      if (column.CaseInsensitive) add(case_ins);
    }
    if (!clause.Name.empty()) name = ProgramName(clause.Name);
    TVelAdvIndexDef& def = target.AddIndexDef();
    def.Name = name;
    def.Fields = fields;
    def.DescFields = desc;
    def.CaseInsFields = case_ins;
    def.Options = clause.Unique ? 2 : clause.Primary ? 1 : 0;
  }
}

bool RestructureBySQL(TVelTable& table, const TVelAdvFieldDefs& fields,
                      const TVelAdvIndexDefs& indexes, std::string& error) {
  if (table.Database() != nullptr && table.Database()->InTransaction()) {
    RaiseFmt(kErrCannotPerformOperationOn, {std::string("RestructureTable")});
  }
  // The table component's restructure: columns follow their identity (a renamed or
  // retyped column keeps its values), and a failure puts the old table back.
  table.RestructureFieldDefs.Assign(fields);
  table.RestructureIndexDefs.Assign(indexes, true);
  const bool exclusive = table.Exclusive;
  table.Exclusive = true;
  std::string log;
  bool ok = false;
  try {
    ok = table.RestructureTable(log);
  } catch (const EVelException& e) {
    table.Exclusive = exclusive;
    if (e.NativeError() == kErrCannotPerformOperationOn) throw;
    error =
        log.empty()
            ? "Error restructuring table. Cannot copy data due to error: " + e.Message() + "\r\n"
            : log;
    return false;
  } catch (const std::exception& e) {
    table.Exclusive = exclusive;
    error = log.empty() ? "Error restructuring table. Cannot copy data due to error: " +
                              std::string(e.what()) + "\r\n"
                        : log;
    return false;
  }
  table.Exclusive = exclusive;
  if (!ok) error = log;
  return ok;
}

// ---- TVelQueryTableActions

struct TVelQueryTableActions::Kept {
  TVelAOTableSpec spec;
  std::unique_ptr<ComponentWriter> writer;
  bool in_use = false;
};

TVelQueryTableActions::TVelQueryTableActions(TVelQuery& query) : query_(query) {}

TVelQueryTableActions::~TVelQueryTableActions() = default;

void TVelQueryTableActions::ReleaseWriters() {
  // A writer still lent out (a statement running) stays until the next release.
  std::vector<std::unique_ptr<Kept>> keep;
  for (auto& kept : kept_) {
    if (kept->in_use) keep.push_back(std::move(kept));
  }
  kept_ = std::move(keep);
}

std::unique_ptr<TVelSQLTableWriter> TVelQueryTableActions::OpenWriter(const TVelAOTableSpec& spec) {
  if (!KeepWriters) return std::make_unique<ComponentWriter>(spec, query_.Owner);
  Kept* found = nullptr;
  for (auto& kept : kept_) {
    if (!kept->in_use && SameSpec(kept->spec, spec)) {
      found = kept.get();
      break;
    }
  }
  if (found != nullptr) {
    // A table closed under the writer (its database went away) is opened afresh, as is one
    // whose definitions another workstation changed while it stood aside.
    const bool usable = found->writer->Usable();
    if (usable && found->writer->TakeBack())
      return std::make_unique<LentWriter>(*found->writer, found->in_use);
    found->writer.reset();
    if (usable) {
      // Kept through the release (which rebuilds this query's list too).
      found->in_use = true;
      ReleaseEveryKeptTable();
      found->in_use = false;
    }
    found->writer = std::make_unique<ComponentWriter>(spec, query_.Owner);
    return std::make_unique<LentWriter>(*found->writer, found->in_use);
  }
  auto kept = std::make_unique<Kept>();
  kept->spec = spec;
  kept->writer = std::make_unique<ComponentWriter>(spec, query_.Owner);
  kept_.push_back(std::move(kept));
  return std::make_unique<LentWriter>(*kept_.back()->writer, kept_.back()->in_use);
}

bool TVelQueryTableActions::TableExists(const TVelAOTableSpec& spec) {
  TableHandle handle(spec, query_.Owner);
  return handle.table->Exists();
}

void TVelQueryTableActions::CreateTable(const TVelAOTableSpec& spec,
                                        const std::vector<TSQLFieldDef>& columns,
                                        const std::vector<TVelSQLIndexClause>& indexes) {
  query_.ReleaseKeptTables();
  TableHandle handle(spec, query_.Owner);
  TVelTable& table = *handle.table;
  table.AdvFieldDefs.Clear();
  for (const TSQLFieldDef& column : columns) CopyFieldDef(column, table.AdvFieldDefs.AddFieldDef());
  table.AdvIndexDefs.Clear();
  AddIndexClauses(indexes, table.AdvIndexDefs);
  table.CreateTable();
}

void TVelQueryTableActions::DropTable(const TVelAOTableSpec& spec) {
  query_.ReleaseKeptTables();
  TableHandle handle(spec, query_.Owner);
  handle.table->DeleteTable();
}

void TVelQueryTableActions::EmptyTable(const TVelAOTableSpec& spec) {
  query_.ReleaseKeptTables();
  TableHandle handle(spec, query_.Owner);
  handle.table->EmptyTable();
}

void TVelQueryTableActions::AlterTable(const TVelAOTableSpec& spec,
                                       const TVelSQLAlteration& alteration) {
  query_.ReleaseKeptTables();
  TableHandle handle(spec, query_.Owner);
  TVelTable& table = *handle.table;
  if (alteration.Kind == TVelSQLAlteration::kRenameColumn) {
    table.RenameField(ProgramName(alteration.OldName), ProgramName(alteration.NewName));
    return;
  }
  if (alteration.Kind == TVelSQLAlteration::kRenameTable) {
    table.RenameTable(platform::text::Cp874ToUtf8(alteration.NewName));
    return;
  }
  table.InitFieldDefs();
  table.UpdateIndexDefs();
  TVelAdvFieldDefs fields;
  fields.Assign(table.AdvFieldDefs);
  TVelAdvIndexDefs indexes;
  indexes.Assign(table.AdvIndexDefs, true);
  bool changed = false;
  switch (alteration.Kind) {
    case TVelSQLAlteration::kAdd:
      for (const TSQLFieldDef& column : *alteration.Columns) {
        if (fields.FindFieldDef(ProgramName(column.Name)) != nullptr) {
          if (column.IfNotExists) continue;
          RaiseFmt(kErrFieldByName, {ProgramName(column.Name)});
        }
        CopyFieldDef(column, fields.AddFieldDef());
        changed = true;
      }
      break;
    case TVelSQLAlteration::kModify:
      for (const TSQLFieldDef& column : *alteration.Columns) {
        TVelAdvFieldDef* def = fields.FindFieldDef(ProgramName(column.Name));
        if (def == nullptr) RaiseFmt(kErrFieldAlterTable, {ProgramName(column.Name)});
        CopyFieldDef(column, *def);
        changed = true;
      }
      break;
    case TVelSQLAlteration::kDrop: {
      std::vector<std::string> dropped;
      for (const std::string& name : alteration.DropColumns) dropped.push_back(ProgramName(name));
      for (const std::string& name : dropped) fields.DeleteFieldDef(name);
      // An index over a dropped column goes with it; the others stay.
      TVelAdvIndexDefs kept;
      for (int32_t i = 0; i < indexes.Count(); ++i) {
        if (!UsesAny(indexes.GetItem(i), dropped)) {
          kept.AddIndexDef().Assign(indexes.GetItem(i));
        }
      }
      indexes.Assign(kept, true);
      changed = true;
      break;
    }
    default:
      break;
  }
  if (alteration.Indexes != nullptr && !alteration.Indexes->empty()) {
    AddIndexClauses(*alteration.Indexes, indexes);
    changed = true;
  }
  if (!changed) return;
  std::string error;
  if (!RestructureBySQL(table, fields, indexes, error)) {
    RaiseFmt(kErrRestructureTableError, {error});
  }
}

void TVelQueryTableActions::AddIndex(const TVelAOTableSpec& spec, const std::string& name,
                                     const std::string& fields, const std::string& case_ins_fields,
                                     const std::string& desc_fields, uint8_t options) {
  query_.ReleaseKeptTables();
  TableHandle handle(spec, query_.Owner);
  // The component takes names as the program speaks them; the statement's are CP874.
  handle.table->AddIndex(ProgramName(name), ProgramName(fields), ProgramName(case_ins_fields),
                         ProgramName(desc_fields), options);
}

void TVelQueryTableActions::DeleteIndex(const TVelAOTableSpec& spec, const std::string& name) {
  query_.ReleaseKeptTables();
  TableHandle handle(spec, query_.Owner);
  handle.table->DeleteIndex(ProgramName(name));
}

namespace {

TVelDatabase& DatabaseOf(TVelQuery& query) {
  TVelDatabase* db = query.Database();
  if (db == nullptr) Raise(kErrNoDatabaseOrTableSetSQLCondition);
  return *db;
}

}  // namespace

void TVelQueryTableActions::StartTransaction() { DatabaseOf(query_).StartTransaction(); }

void TVelQueryTableActions::Commit(bool flush) { DatabaseOf(query_).Commit(flush); }

void TVelQueryTableActions::Rollback() { DatabaseOf(query_).Rollback(); }

}  // namespace vel
