#include "engine/components/query/query.h"

#include <algorithm>
#include <mutex>
#include <set>

#include "engine/components/adv_defs.h"
#include "engine/components/components.h"
#include "engine/components/database.h"
#include "engine/components/engine_error.h"
#include "engine/components/local_cursor.h"
#include "engine/components/local_session.h"
#include "engine/components/query/query_table_actions.h"
#include "engine/components/query/result_records.h"
#include "engine/components/table.h"
#include "engine/core/base/error_chain.h"
#include "engine/core/base/error_codes.h"
#include "engine/core/base/program_name.h"
#include "engine/core/base/scope_guard.h"
#include "engine/core/base/unique_name.h"
#include "engine/core/base/value_conversion.h"
#include "engine/core/base/vel_exception.h"
#include "engine/core/storage/memory_database_data.h"
#include "engine/core/storage/temporary_table_data.h"
#include "engine/sql/algebra/engine_table_source.h"
#include "engine/sql/statement/sql_select.h"
#include "platform/text/cp874.h"

namespace vel {

namespace pd = platform::dataset;

namespace {

bool IsNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         (static_cast<unsigned char>(c) & 0x80) != 0;
}

// The ":name" parameters of a text, in order of first appearance. Quoted texts hold none
// (a colon between double quotes, as in ":", is text, not a parameter).
std::vector<std::string> ParameterNames(const std::string& text) {
  std::vector<std::string> names;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\'' || c == '"') {
      const size_t end = text.find(c, i + 1);
      if (end == std::string::npos) break;
      i = end;
      continue;
    }
    if (c != ':' || i + 1 >= text.size() || !IsNameChar(text[i + 1])) continue;
    size_t end = i + 1;
    while (end < text.size() && IsNameChar(text[end])) ++end;
    std::string name = text.substr(i + 1, end - i - 1);
    const bool known = std::any_of(names.begin(), names.end(),
                                   [&](const std::string& n) { return SameName(n, name); });
    if (!known) names.push_back(std::move(name));
    i = end - 1;
  }
  return names;
}

// A table component a prepared query keeps open between runs, lent to one leaf at a time.
// Its engine source stays attached between runs too: attaching a cursor to a shared table
// takes the table's open lock and checks the file each time, which is most of what a
// repeated small statement would otherwise spend.
struct KeptTable {
  TVelAOTableSpec spec;
  std::unique_ptr<TVelDatabase> external;
  std::unique_ptr<TVelTable> table;
  std::unique_ptr<TVelAOEngineTable> source;  // goes before the table closes
  bool in_use = false;
  // Closes the table; the source leaves it first.
  void Close() {
    source.reset();
    table->Close();
  }
  // Between runs the table and the source's own cursor on it stand aside (see
  // SetTableAside).
  void SetAside() {
    if (source) SetCursorAside(source->Cursor());
    SetTableAside(*table);
  }
  bool TakeBack() {
    if (!TakeTableBack(*table)) return false;
    CleanupOnFailure undo([this] { SetTableAside(*table); });
    return !source || TakeCursorBack(source->Cursor());
  }
};

// A base table read for a statement: a table component of the query's session, and the
// engine table under it read through a cursor of the leaf's own. The component is the
// source's own, or a kept one of the query, handed back when the statement is done.
class ComponentSource : public TVelAOSource {
 public:
  ComponentSource(std::unique_ptr<TVelDatabase> external, std::unique_ptr<TVelTable> table)
      : external_(std::move(external)), table_(std::move(table)) {
    own_ = MakeSource(*table_);
    inner_ = own_.get();
  }
  explicit ComponentSource(KeptTable& kept) : kept_(&kept) {
    kept.in_use = true;
    if (kept.source) {
      kept.source->Reset();
    } else {
      kept.source = MakeSource(*kept.table);
    }
    inner_ = kept.source.get();
  }
  ~ComponentSource() override {
    if (kept_ != nullptr) {
      // No read run or condition of this statement stays with the kept source.
      kept_->source->Reset();
      CleanupQuietly([this] { kept_->SetAside(); });
      kept_->in_use = false;
    } else {
      own_.reset();
      table_->Close();
    }
  }
  const std::vector<TVelAOColumnInfo>& Columns() const override { return inner_->Columns(); }
  void First() override { inner_->First(); }
  void Next() override { inner_->Next(); }
  bool Eof() const override { return inner_->Eof(); }
  void GetValue(int32_t column, TVelVariant& value) override { inner_->GetValue(column, value); }
  int64_t RecordCount() override { return inner_->RecordCount(); }
  std::vector<TVelExprNode*> TakeConditions(std::vector<TVelExprNode*> conditions) override {
    return inner_->TakeConditions(std::move(conditions));
  }
  bool SetKeyValues(int32_t column, std::vector<TVelVariant> keys) override {
    return inner_->SetKeyValues(column, std::move(keys));
  }
  void ReadColumns(const std::vector<int32_t>& columns) override { inner_->ReadColumns(columns); }
  // Two attempts 20 ms apart; the statement repeats the whole set of locks.
  bool LockRead() override { return Table().Cursor()->LockTable(1, 2, 20); }
  bool UnlockRead() override { return Table().Cursor()->UnlockTable(1, false); }

 private:
  TVelTable& Table() { return kept_ != nullptr ? *kept_->table : *table_; }
  static std::unique_ptr<TVelAOEngineTable> MakeSource(TVelTable& table) {
    TVelLocalCursor* cursor = table.Cursor();
    return std::make_unique<TVelAOEngineTable>(*cursor->TableData(), cursor->SessionID);
  }

  std::unique_ptr<TVelDatabase> external_;
  std::unique_ptr<TVelTable> table_;
  KeptTable* kept_ = nullptr;
  std::unique_ptr<TVelAOEngineTable> own_;
  TVelAOEngineTable* inner_ = nullptr;
};

// Whether a field of the table is stored as a BLOB (its values go through streams).
bool HasBlobField(const TVelTable& table) {
  for (int32_t i = 0; i < table.AdvFieldDefs.Count(); ++i) {
    if (IsBlobDataType(SQLTypeToStorageType(table.AdvFieldDefs.GetItem(i).DataType))) return true;
  }
  return false;
}

// Hands the result's rows to the result table under the cursor, which reads them in place
// from then on: a read-only result is never copied. The cursor stays before its first
// record.
void ServeRows(TVelLocalCursor& cursor, std::unique_ptr<TVelSQLResultSet> rows) {
  auto* table = dynamic_cast<TVelTemporaryTableData*>(cursor.TableData());
  if (table == nullptr) Raise(kErrPointerIsNilCreateCursor);
  table->ServeRecordsFrom(std::make_unique<TVelResultRecordManager>(
      table->FieldManager->FieldDefs, table->GetRecordBufferSize(), std::move(rows)));
  cursor.BOF = 1;
  cursor.EOF_ = 0;
}

bool SameTableSpec(const TVelAOTableSpec& a, const TVelAOTableSpec& b) {
  return a.DatabaseFileName == b.DatabaseFileName && a.DatabaseName == b.DatabaseName &&
         a.SessionName == b.SessionName && SameName(a.TableName, b.TableName) &&
         a.Password == b.Password && a.InMemory == b.InMemory &&
         a.DisableTempFiles == b.DisableTempFiles;
}

// The queries of the process that keep their tables between runs.
std::recursive_mutex g_keeping_lock;
std::set<TVelQuery*> g_keeping;

}  // namespace

void ReleaseEveryKeptTable() {
  std::lock_guard<std::recursive_mutex> guard(g_keeping_lock);
  const std::set<TVelQuery*> queries = g_keeping;
  for (TVelQuery* query : queries) query->ReleaseKeptTables();
}

// While the query is prepared by the application (Keep), the tables its statements read
// stay open between runs, as the tables its statements change do.
class TVelQuery::TableOpener : public TVelAOTableOpener {
 public:
  explicit TableOpener(TVelQuery& query) : query_(query) {}

  bool Keep = false;
  // Closes the kept tables; one lent to a running statement stays until the next release.
  void Release() {
    std::vector<std::unique_ptr<KeptTable>> keep;
    for (auto& kept : kept_) {
      if (kept->in_use) {
        keep.push_back(std::move(kept));
      } else {
        kept->Close();
      }
    }
    kept_ = std::move(keep);
  }

  std::unique_ptr<TVelAOSource> OpenTable(const TVelAOTableSpec& spec) override {
    if (!Keep) return Open(spec);
    KeptTable* found = nullptr;
    for (auto& kept : kept_) {
      if (!kept->in_use && SameTableSpec(kept->spec, spec)) {
        found = kept.get();
        break;
      }
    }
    if (found != nullptr) {
      if (found->table->Active()) {
        if (found->TakeBack()) return std::make_unique<ComponentSource>(*found);
        // Another workstation changed the table's definitions while it stood aside: every
        // table the process keeps on the old ones goes (kept through the release, which
        // rebuilds this list too), and this one is opened again.
        found->in_use = true;
        found->Close();
        ReleaseEveryKeptTable();
        found->in_use = false;
      }
      found->source.reset();  // its table was closed
      OpenComponent(spec, found->external, found->table);
      return std::make_unique<ComponentSource>(*found);
    }
    auto kept = std::make_unique<KeptTable>();
    kept->spec = spec;
    OpenComponent(spec, kept->external, kept->table);
    kept_.push_back(std::move(kept));
    return std::make_unique<ComponentSource>(*kept_.back());
  }

 private:
  std::unique_ptr<TVelAOSource> Open(const TVelAOTableSpec& spec) {
    std::unique_ptr<TVelDatabase> external;
    std::unique_ptr<TVelTable> table;
    OpenComponent(spec, external, table);
    return std::make_unique<ComponentSource>(std::move(external), std::move(table));
  }

  void OpenComponent(const TVelAOTableSpec& spec, std::unique_ptr<TVelDatabase>& external,
                     std::unique_ptr<TVelTable>& opened) {
    auto table = std::make_unique<TVelTable>();
    table->SessionName = spec.SessionName;
    try {
      external = PointTableAt(*table, spec, query_.Owner);
      table->SetReadOnly(true);
      table->Open();
    } catch (const EVelException& e) {
      // A wrong password is the caller's to answer; a lock another workstation holds must
      // reach the person as such, not as a table that cannot be opened.
      if (e.NativeError() == kErrCannotOpenDatabaseBecauseIncorrect || IsLockConflict(e)) throw;
      // Why the table did not open stays in the chain: a damaged page must reach the
      // person as damage, not as a table that merely could not be opened.
      RaiseFmtOver(e, kErrCannotOpenTable, {ProgramName(spec.TableName), spec.InMemory ? 1 : 0});
    } catch (const std::exception& e) {
      if (IsLockConflict(e)) throw;
      RaiseFmtOver(e, kErrCannotOpenTable, {ProgramName(spec.TableName), spec.InMemory ? 1 : 0});
    }
    opened = std::move(table);
  }

  TVelQuery& query_;
  std::vector<std::unique_ptr<KeptTable>> kept_;
};

// ---- SQL lines

void TVelQuery::TSQLLines::Clear() {
  lines_.clear();
  owner_.TextChanged();
}

void TVelQuery::TSQLLines::Add(const std::string& line) {
  lines_.push_back(line);
  owner_.TextChanged();
}

void TVelQuery::TSQLLines::SetText(const std::string& text) {
  if (text == Text()) return;
  owner_.Disconnect();
  lines_.clear();
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (end < text.size() || !line.empty()) lines_.push_back(std::move(line));
    start = end + 1;
  }
  owner_.TextChanged();
}

std::string TVelQuery::TSQLLines::Text() const {
  std::string text;
  for (const std::string& line : lines_) text += line + "\r\n";
  return text;
}

// ---- TVelQuery

TVelQuery::TVelQuery()
    : sql_(*this),
      opener_(std::make_unique<TableOpener>(*this)),
      actions_(std::make_unique<TVelQueryTableActions>(*this)) {}

TVelQuery::~TVelQuery() {
  // A destructor reports nothing; the processor and the result go with the query.
  CleanupQuietly([&] { Disconnect(); });
  std::lock_guard<std::recursive_mutex> guard(g_keeping_lock);
  g_keeping.erase(this);
}

TVelAOTableOpener& TVelQuery::GetTableOpener() { return *opener_; }

void TVelQuery::ReleaseKeptTables() {
  opener_->Release();
  static_cast<TVelQueryTableActions&>(*actions_).ReleaseWriters();
}

void TVelQuery::TextChanged() {
  Disconnect();
  if (!ParamCheck) return;
  // The values of parameters that keep their names are carried over.
  pd::TParams fresh;
  for (const std::string& name : ParameterNames(sql_.Text())) {
    pd::TParam& param = fresh.Add(name);
    if (const pd::TParam* old = params_.FindParam(name)) {
      param.DataType = old->DataType;
      param.SetValue(old->GetValue());
    }
  }
  params_.Clear();
  params_.Assign(fresh);
  master_params_.clear();
}

void TVelQuery::Disconnect() {
  Close();
  SetPrepared(false);
}

void TVelQuery::SetDBFlag(int32_t flag, bool value) {
  const auto bit = static_cast<uint16_t>(1u << flag);
  // Letting go of the last flag frees the processor before the database goes.
  if (!value && DBFlags() == bit) SetPrepared(false);
  TVelDataSet::SetDBFlag(flag, value);
}

void TVelQuery::Prepare() {
  SetDBFlag(1, true);
  SetPrepared(true);
  // Prepared by the application, and asked to: the tables its statements read and change
  // stay open between runs.
  if (KeepTablesOpen) {
    static_cast<TVelQueryTableActions&>(*actions_).KeepWriters = true;
    opener_->Keep = true;
    std::lock_guard<std::recursive_mutex> guard(g_keeping_lock);
    g_keeping.insert(this);
  }
}

void TVelQuery::Unprepare() {
  SetPrepared(false);
  SetDBFlag(1, false);
}

void TVelQuery::SetPrepared(bool value) {
  if (cursor_ != nullptr && value) {
    Raise(kErrCannotPerformThisOperationOpen);
  }
  if (value == prepared_) return;
  if (value) {
    saved_rows_affected_ = -1;
    no_result_ = true;
    const std::string text = sql_.Text();
    if (text.size() < 2) Raise(kErrNoSQLStatementAvailable);
    auto processor = std::make_unique<TVelLocalSQLProcessor>(*this, nullptr);
    processor->RequestLive = RequestLive;
    processor->InMemory = InMemory;
    processor->SetSQL(ToEngineText(text, "SQL"));
    processor_ = std::move(processor);
  } else {
    if (no_result_ && processor_) saved_rows_affected_ = processor_->RowsAffected;
    processor_.reset();
    auto& actions = static_cast<TVelQueryTableActions&>(*actions_);
    actions.KeepWriters = false;
    opener_->Keep = false;
    {
      std::lock_guard<std::recursive_mutex> guard(g_keeping_lock);
      g_keeping.erase(this);
    }
    ReleaseKeptTables();
    if (cursor_ == nullptr) DropResultTable();
  }
  prepared_ = value;
}

int64_t TVelQuery::RowsAffected() const {
  if (prepared_ && processor_) return static_cast<int32_t>(processor_->RowsAffected);
  return saved_rows_affected_;
}

void TVelQuery::HandOverParams() {
  TVelSQLParams& target = processor_->Params();
  target.Clear();
  for (int32_t i = 0; i < params_.Count(); ++i) {
    const pd::TParam& param = params_[i];
    TVelSQLParam& copy = target.AddParam();
    // The statement's text reached the engine in CP874, and so did the names its
    // parameters have there: a Thai name is found only in the same spelling.
    copy.name = EngineName(param.Name);
    const pd::Value& value = param.GetValue();
    if (value.IsNull()) continue;
    switch (value.kind()) {
      case pd::Value::Kind::Text:
        copy.SetAsString(ToEngineText(value.AsString(), param.Name));
        break;
      case pd::Value::Kind::Integer:
        copy.SetAsLargeInt(value.AsLargeInt());
        break;
      case pd::Value::Kind::Boolean:
        copy.SetAsBoolean(value.AsBoolean());
        break;
      case pd::Value::Kind::Currency:
        copy.SetAsCurrency(value.AsFloat());
        break;
      case pd::Value::Kind::DateTime: {
        const TDateTime date_time = value.AsDateTime();
        const TVelStorageType type = param.DataType == pd::ftDate   ? stDate
                                     : param.DataType == pd::ftTime ? stTime
                                                                    : stDateTime;
        // A parameter may name any day: a search bound (`WHERE d < :p`) compares with day 0
        // as with any other, and a record that would keep a day outside the calendar refuses
        // it where the record takes it (StoreFieldValue). One no day number can hold is the
        // cast error, not an integer overflow.
        CheckDateTimeHeld(date_time, type);
        if (type == stDate) {
          copy.SetAsDate(date_time);
        } else if (type == stTime) {
          copy.SetAsTime(date_time);
        } else {
          copy.SetAsDateTime(date_time);
        }
        break;
      }
      default:
        copy.SetAsVariant(ToPlatformVariant(value, param.Name));
        break;
    }
  }
}

void TVelQuery::SetDataSource(pd::TDataSource* source) {
  // A master that is this query would run it in a circle.
  if (source != nullptr && source->DataSet() == this) {
    throw pd::EDatabaseError("Circular datalinks are not allowed");
  }
  link_.SetDataSource(source);
}

bool TVelQuery::IsLinkedTo(const pd::TDataSource* source) const {
  const pd::TDataSource* mine = link_.DataSource();
  if (mine == nullptr || source == nullptr) return false;
  if (mine == source) return true;
  return mine->DataSet() != nullptr && mine->DataSet()->IsLinkedTo(source);
}

void TVelQuery::MasterChanged() {
  if (!Active()) return;
  pd::TDataSet* master = link_.DataSet();
  if (master == nullptr || !master->Active() ||
      master->State() == pd::TDataSetState::dsSetKey) {
    return;
  }
  DisableControls();
  {
    CleanupOnFailure undo([&] { EnableControls(); });
    Close();
    Open();
  }
  EnableControls();
}

void TVelQuery::TakeMasterValues() {
  pd::TDataSet* master = link_.DataSet();
  if (master == nullptr) return;
  for (int32_t i = 0; i < params_.Count(); ++i) {
    pd::TParam& param = params_[i];
    const bool from_master =
        std::any_of(master_params_.begin(), master_params_.end(),
                    [&](const std::string& name) { return SameName(name, param.Name); });
    if (!from_master && !param.IsNull()) continue;  // the application set it
    pd::TField& field = master->FieldByName(param.Name);
    param.DataType = field.DataType();
    param.SetValue(master->GetFieldValue(field));
    if (!from_master) master_params_.push_back(param.Name);
  }
}

TVelSQLResultSet* TVelQuery::Run(bool open) {
  if (sql_.Count() == 0) Raise(kErrNoSqlStatement);
  SetPrepared(true);
  TakeMasterValues();
  if (params_.Count() > 0) HandOverParams();
  TVelSQLResultSet* result = processor_->Execute();
  no_result_ = result == nullptr;
  return open ? result : nullptr;
}

std::unique_ptr<TVelLocalCursor> TVelQuery::CreateHandle() {
  TVelDatabase* db = Database();
  const bool silent = db != nullptr && db->SilentMode;
  if (db != nullptr) db->SilentMode = true;
  struct Restore {
    TVelDatabase* db;
    bool silent;
    ~Restore() {
      if (db != nullptr) db->SilentMode = silent;
    }
  } restore{db, silent};
  TVelSQLResultSet* result = Run(true);
  if (const TVelLiveSelect* live = processor_->Live()) return MakeLiveCursor(*live);
  if (result == nullptr) Raise(kErrCreateTableHandle);
  const bool read_only = processor_->ReadOnly || (db != nullptr && db->ReadOnly);
  SetReadOnly(read_only);
  return MakeResultCursor(processor_->TakeResult(), read_only);
}

std::vector<TVelQuery::ResultColumn> TVelQuery::ResultShape(const TVelSQLResultSet& result) {
  // The result's columns, named uniquely (a column may be selected twice).
  std::vector<ResultColumn> shape;
  std::vector<int32_t> texts;  // the text columns
  for (int32_t i = 0; i < result.FieldCount(); ++i) {
    std::string name = result.FieldName(i);
    const auto taken = [&](const std::string& n) {
      return std::any_of(shape.begin(), shape.end(),
                         [&](const ResultColumn& m) { return SameName(m.name, n); });
    };
    if (taken(name)) {
      name += "_1";
      for (int k = 2; taken(name); ++k) name += std::to_string(k);
    }
    const TVelFieldLink& link = result.Field(i);
    TVelSQLType type = link.DataType;
    if (type >= sqlAutoInc && type <= sqlAutoIncCardinal) {
      type = type == sqlAutoInc ? sqlInteger : StorageTypeToSQLType(SQLTypeToStorageType(type));
    }
    int32_t size = link.Size;
    if (type == sqlNone) type = sqlString;
    if (IsStringDataType(SQLTypeToStorageType(type))) texts.push_back(i);
    shape.push_back({std::move(name), type, size});
  }
  // Expressions may not know their length: the longest value decides. Packed rows know
  // theirs; otherwise row by row, as a packed result reads a row at once.
  bool known = true;
  for (int32_t i : texts) {
    const std::optional<int32_t> longest = result.LongestText(i);
    if (!longest) {
      known = false;
      break;
    }
    int32_t& size = shape[static_cast<size_t>(i)].size;
    size = std::max(size, *longest);
  }
  for (int64_t r = 0; r < result.RecordCount() && !texts.empty() && !known; ++r) {
    for (int32_t i : texts) {
      const TVelVariant& value = result.ValueAt(r, i);
      int32_t& size = shape[static_cast<size_t>(i)].size;
      if (!value.IsNull()) size = std::max(size, value.GetStringLength());
    }
  }
  for (int32_t i : texts) {
    int32_t& size = shape[static_cast<size_t>(i)].size;
    size = std::max(size, 1);
  }
  return shape;
}

void TVelQuery::CreateResultTable(TVelTable& table, const std::vector<ResultColumn>& shape) {
  for (const ResultColumn& column : shape) {
    TVelAdvFieldDef& def = table.AdvFieldDefs.AddFieldDef();
    // The result's names are CP874; the component's definitions speak UTF-8.
    def.Name = ProgramName(column.name);
    def.DataType = column.type;
    def.Size = column.size;
  }
  table.CreateTable();
}

void TVelQuery::CreateAndFill(TVelTable& table, TVelSQLResultSet& result) {
  CreateResultTable(table, ResultShape(result));
  table.Open();
  FillThroughComponent(table, result);
}

void TVelQuery::FillThroughComponent(TVelTable& table, TVelSQLResultSet& result) {
  for (int64_t r = 0; r < result.RecordCount(); ++r) {
    table.Append();
    for (int32_t i = 0; i < result.FieldCount(); ++i) {
      const TVelVariant& value = result.ValueAt(r, i);
      if (!value.IsNull()) table.SetFieldValue(value, i, true);
    }
    table.Post();
  }
}

void TVelQuery::WriteIntoTable(TVelSQLResultSet& result, const std::string& database_name,
                               const std::string& table_name, bool in_memory) {
  TVelTable table;
  table.SessionName = SessionName;
  table.Owner = Owner;
  table.SetDatabaseName(database_name);
  table.InMemory = in_memory;
  // The statement's name is CP874; the component takes it as the program speaks it.
  table.SetTableName(platform::text::Cp874ToUtf8(table_name));
  if (table.Exists()) {
    RaiseFmt(kErrImportTableFailed, {"table " + ProgramName(table_name) + " exists"});
  }
  // The rows go into a result table in "TEMP" first; the table component's import then
  // creates the target from its structure and copies them.
  TVelTable source;
  source.SessionName = SessionName;
  source.SetTemporary(true);
  source.SetTableName(MakeUniqueName("TEMPORARY_TABLE_", [](const std::string& name) {
    return TemporaryDatabase()->FindTableData(name) != nullptr;
  }));
  TVelDatabase* db = Database();
  const bool silent = db != nullptr && db->SilentMode;
  if (db != nullptr) db->SilentMode = true;
  std::string log;
  bool imported = false;
  {
    // The import's error is the one to report.
    CleanupOnFailure undo([&] {
      if (db != nullptr) db->SilentMode = silent;
      source.DeleteTable();
    });
    CreateAndFill(source, result);
    imported = table.ImportTable(source, log, nullptr);
  }
  if (db != nullptr) db->SilentMode = silent;
  source.DeleteTable();
  if (!imported) Raise(kErrImportTableFailed, log);
}

std::unique_ptr<TVelLocalCursor> TVelQuery::MakeResultCursor(std::unique_ptr<TVelSQLResultSet> rows,
                                                             bool read_only) {
  if (rows == nullptr) Raise(kErrCreateTableHandle);
  TVelSQLResultSet& result = *rows;
  std::vector<ResultColumn> shape = ResultShape(result);
  const bool reuse = result_table_ != nullptr && result_table_emptied_ && shape == result_shape_;
  result_table_emptied_ = false;
  if (!reuse) {
    DropResultTable();
    result_table_ = std::make_unique<TVelTable>();
    TVelTable& table = *result_table_;
    table.SessionName = SessionName;
    table.SetTemporary(true);
    result_table_name_ = MakeUniqueName("TEMPORARY_TABLE_", [](const std::string& name) {
      return TemporaryDatabase()->FindTableData(name) != nullptr;
    });
    table.SetTableName(result_table_name_);
    CreateResultTable(table, shape);
    result_shape_ = std::move(shape);
    result_has_blobs_ = HasBlobField(table);
    if (result_has_blobs_) {
      table.Open();
      FillThroughComponent(table, result);
      table.Close();
    }
    // The table stays attached to "TEMP" while the query reads it.
    table.SetDBFlag(1, true);
  }
  auto cursor = std::make_unique<TVelLocalCursor>();
  cursor->Session = result_table_->Database()->Session();
  cursor->TableName = result_table_name_;
  cursor->TemporaryResult = 1;
  cursor->ReadOnly = read_only;
  cursor->KeepFieldList = true;
  cursor->OpenTable();
  if (!result_has_blobs_) ServeRows(*cursor, std::move(rows));
  return cursor;
}

std::unique_ptr<TVelLocalCursor> TVelQuery::MakeLiveCursor(const TVelLiveSelect& live) {
  TVelDatabase* db = Database();
  if (db == nullptr) Raise(kErrPointerIsNilCreateCursor);
  auto cursor = std::make_unique<TVelLocalCursor>();
  cursor->Session = db->Session();
  cursor->TableName = live.TableName;
  cursor->ReadOnly = db->ReadOnly;
  cursor->OpenTable();
  if (live.Where != nullptr) cursor->SetSQLCondition(live.Where, nullptr, nullptr);
  if (!live.Fields.empty()) {
    cursor->SetProjection(live.Fields, live.Names);
    cursor->KeepFieldList = true;
  }
  if (!live.OrderFields.empty()) {
    const std::vector<std::string> cases(live.OrderFields.size(), "CASE");
    cursor->SetCurrentIndex(
        cursor->CreateTemporaryIndex(live.OrderFields, live.OrderDirections, cases));
  }
  SetReadOnly(db->ReadOnly);
  return cursor;
}

void TVelQuery::DropResultTable() {
  result_table_emptied_ = false;
  if (!result_table_) return;
  std::unique_ptr<TVelTable> table = std::move(result_table_);
  result_table_name_.clear();
  table->SetDBFlag(1, false);
  table->DeleteTable();
}

void TVelQuery::CloseCursor() {
  TVelDataSet::CloseCursor();
  // A prepared query that keeps its tables keeps its emptied result table for the next run
  // of the same shape (BLOB values could not be stored again in an emptied table).
  if (result_table_ && prepared_ && opener_->Keep && !result_has_blobs_) {
    try {
      result_table_->EmptyTable();
      result_table_emptied_ = true;
      return;
    } catch (const EVelException&) {
      // Made anew on the next run instead.
    }
  }
  DropResultTable();
}

void TVelQuery::Refresh() {
  if (!Active() || processor_ == nullptr || processor_->Live() != nullptr) {
    TVelDataSet::Refresh();
    return;
  }
  CheckBrowseMode();
  if (BeforeRefresh) BeforeRefresh(*this);
  // The result is a copy made when the statement ran; only running it again shows what
  // other statements changed since (document lines are totalled right after a refresh).
  std::vector<std::pair<bool, std::string>> current;
  const bool had_rows = !IsEmpty();
  if (had_rows) {
    for (int32_t i = 0; i < FieldCount(); ++i) {
      const platform::dataset::TField& field = Fields(i);
      current.emplace_back(field.IsNull(), field.IsNull() ? std::string() : field.AsString());
    }
  }
  const int64_t rec_no = had_rows ? RecNo() : 1;
  auto same_row = [&] {
    for (int32_t i = 0; i < FieldCount(); ++i) {
      const platform::dataset::TField& field = Fields(i);
      if (field.IsNull() != current[static_cast<size_t>(i)].first) return false;
      if (!field.IsNull() && field.AsString() != current[static_cast<size_t>(i)].second) {
        return false;
      }
    }
    return true;
  };
  DisableControls();
  {
    CleanupOnFailure undo([&] { EnableControls(); });
    Close();
    Open();
    bool found = false;
    if (had_rows && static_cast<size_t>(FieldCount()) == current.size()) {
      for (First(); !Eof(); Next()) {
        if (same_row()) {
          found = true;
          break;
        }
      }
    }
    if (!found) {
      const int64_t count = RecordCount();
      if (count > 0) SetRecNo(std::min(rec_no, count));
    }
  }
  EnableControls();
  if (AfterRefresh) AfterRefresh(*this);
}

void TVelQuery::ExecSQL() {
  CheckInactive();
  SetDBFlag(2, true);
  {
    CleanupOnFailure undo([&] { SetDBFlag(2, false); });
    Run(false);
  }
  SetDBFlag(2, false);
}

}  // namespace vel
