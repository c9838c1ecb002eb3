#include "engine/sql/algebra/engine_table_source.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "engine/core/base/error_codes.h"
#include "engine/core/base/program_name.h"
#include "engine/core/base/scope_guard.h"
#include "engine/core/base/vel_exception.h"
#include "engine/core/base/vel_stream.h"
#include "engine/core/schema/field_defs.h"
#include "engine/sql/expr/expr_logic.h"

namespace vel {

namespace {

// Adds the fields a condition reads to fields. False when the condition holds anything
// but the row's own columns, constants and plain operators on them (ROWNUM counts the rows
// in the order they are tested, a subquery or BLOB reads more than the row): such a
// condition is tested on the records only.
bool CollectOwnFields(const TVelExprNode& node, const TVelExprCursor& view,
                      std::vector<int32_t>& fields) {
  static constexpr std::string_view kPlain[] = {
      "TVelExprNodeConst",          "TVelExprNodeComparison",   "TVelExprNodeBoolean",
      "TVelExprNodeArithmetic",     "TVelExprNodeStringFunction", "TVelExprNodeDateFunction",
      "TVelExprNodeCast",           "TVelExprNodeCase"};
  const std::string_view kind = node.GetClassName();
  if (kind == "TVelExprNodeField") {
    const auto& field = static_cast<const TVelExprNodeField&>(node);
    const int32_t column = field.IsOuter() ? -1 : view.FindField(field.GetColumnName());
    if (column < 0) return false;
    fields.push_back(column);
  } else if (std::find(std::begin(kPlain), std::end(kPlain), kind) == std::end(kPlain)) {
    return false;
  }
  for (int32_t i = 0; i < node.GetOperandCount(); ++i) {
    if (!CollectOwnFields(*node.GetOperand(i), view, fields)) return false;
  }
  return true;
}

}  // namespace

TVelAOEngineTable::TVelAOEngineTable(TVelTableData& table, int32_t session_id) : table_(table) {
  cursor_.TableName = table.Name;
  cursor_.SessionID = session_id;
  cursor_.AttachTableData(&table);
  cursor_.OwnRecordBuffer(TVelRecordSlot::Record);
  cursor_.OwnRecordBuffer(TVelRecordSlot::OldRecord);
  const TVelFieldDefs& defs = table.FieldManager->FieldDefs;
  for (int32_t i = 0; i < defs.GetCount(); ++i) {
    const TVelFieldDef& def = defs.GetItem(i);
    columns_.push_back({def.Name, static_cast<TVelSQLType>(def.SQLType), def.Size, 0});
  }
}

int32_t TVelAOEngineCursorView::FindField(std::string_view column_name) const {
  const TVelFieldDefs& defs = table_.FieldManager->FieldDefs;
  for (int32_t i = 0; i < defs.GetCount(); ++i) {
    if (SameName(defs.GetItem(i).Name, column_name)) return i;
  }
  return -1;
}

TVelExprCursor::Field TVelAOEngineCursorView::GetField(int32_t field_no) const {
  const TVelFieldDef& def = table_.FieldManager->FieldDefs.GetItem(field_no);
  return {def.MemoryOffset, def.MemorySize, def.Size, static_cast<TVelSQLType>(def.SQLType)};
}

std::string TVelAOEngineCursorView::ReadMemo(const uint8_t*, int32_t field_no) {
  std::unique_ptr<TVelStream> blob = table_.OpenBlob(cursor_, 0, field_no, 1);
  std::string data(static_cast<size_t>(blob->GetSize()), '\0');
  if (!data.empty()) blob->Read(data.data(), static_cast<int32_t>(data.size()));
  return data;
}

void* TVelAOEngineCursorView::AllocRecordBuffer(uint32_t& size) {
  size = static_cast<uint32_t>(cursor_.RecordBufferSize);
  return cursor_.AllocRecordBuffer();
}

void TVelAOEngineCursorView::SetFieldValue(const TVelVariant& value, int32_t field_no,
                                           void* buffer) {
  auto* record = static_cast<uint8_t*>(buffer);
  const TVelFieldDef& def = table_.FieldManager->FieldDefs.GetItem(field_no);
  if (value.IsNull()) {
    SetFieldNull(record, field_no, true);
    return;
  }
  TVelVariant converted;
  converted.Assign(value, true);
  converted.ConvertTo(static_cast<TVelStorageType>(def.StorageType));
  std::memset(record + def.MemoryOffset, 0, static_cast<size_t>(def.MemorySize));
  if (converted.Size() <= def.MemorySize) {
    converted.GetData(record + def.MemoryOffset, def.MemorySize);
  } else {
    // A longer text is cut to the field, as the key it builds is.
    std::memcpy(record + def.MemoryOffset, converted.Data(), static_cast<size_t>(def.MemorySize));
  }
  SetFieldNull(record, field_no, false);
}

void TVelAOEngineTable::MatchConstantTypes(TVelExprNode& condition) {
  // A text constant compared with a fixed-length text column takes the column's type:
  // the same characters, and a key the column's index can be searched with.
  auto* comparison = dynamic_cast<TVelExprNodeComparison*>(&condition);
  if (comparison == nullptr) return;
  TVelExprNodeField* field = comparison->GetColumnOperand();
  auto* constant = dynamic_cast<TVelExprNodeConst*>(comparison->GetValueOperand());
  if (field == nullptr || constant == nullptr) return;
  const int32_t column = view_.FindField(field->GetColumnName());
  if (column < 0) return;
  const TVelFieldDef& def = table_.FieldManager->FieldDefs.GetItem(column);
  TVelVariant& value = constant->Value();
  if (def.StorageType == stChar && value.DataType() == stString && !value.IsNull()) {
    value.ConvertTo(stChar);
  }
}

std::vector<TVelExprNode*> TVelAOEngineTable::TakeConditions(
    std::vector<TVelExprNode*> conditions) {
  std::vector<TVelExprNode*> left;
  std::vector<std::unique_ptr<TVelExprNode>> copies;
  for (TVelExprNode* condition : conditions) {
    // BETWEEN goes to the search as its two bounds, which an index can serve.
    if (condition->GetCode() == ecBetween && condition->GetOperandCount() == 3) {
      std::unique_ptr<TVelExprNode> value = condition->GetOperand(0)->Clone();
      std::unique_ptr<TVelExprNode> value2 = condition->GetOperand(0)->Clone();
      std::unique_ptr<TVelExprNode> low = condition->GetOperand(1)->Clone();
      std::unique_ptr<TVelExprNode> high = condition->GetOperand(2)->Clone();
      if (value && value2 && low && high) {
        const bool ci = condition->IsCaseInsensitive();
        copies.push_back(std::make_unique<TVelExprNodeComparison>(
            ecGreaterOrEqual, std::move(value), std::move(low), ci, false, true));
        copies.push_back(std::make_unique<TVelExprNodeComparison>(
            ecLessOrEqual, std::move(value2), std::move(high), ci, false, true));
        continue;
      }
    }
    std::unique_ptr<TVelExprNode> copy = condition->Clone();
    if (copy) {
      copies.push_back(std::move(copy));
    } else {
      left.push_back(condition);
    }
  }
  copies_ = std::move(copies);
  condition_built_ = false;
  return left;
}

TVelAOEngineTable::~TVelAOEngineTable() {
  run_.reset();
  cursor_.SQLCondition = nullptr;
  cursor_.Covered = nullptr;
  // A destructor has nobody to tell of a table that would not let go of its buffers or of
  // the cursor; what the statement did is already reported.
  CleanupQuietly([&] { cursor_.FreeOwnedRecordBuffers(); });
  CleanupQuietly([&] { cursor_.DetachTableData(); });
}

void TVelAOEngineTable::Reset() {
  run_.reset();
  cursor_.SQLCondition = nullptr;
  compiled_.reset();
  condition_.reset();
  copies_.clear();
  condition_built_ = false;
  key_column_ = -1;
  keys_.clear();
  key_index_ = 0;
  key_constant_ = nullptr;
  key_index_id_ = -1;
  keyed_ = false;
  run_ids_ = {};
  run_charge_.Clear();
  rest_.reset();
  rest_compiled_.reset();
  cursor_.Bitmap().Active = 0;
  cursor_.BOF = 1;
  cursor_.EOF_ = 0;
  eof_ = true;
  streaming_ = false;
  cursor_.Covered = nullptr;
  ReleaseCovered();
  read_columns_.clear();
  columns_known_ = false;
}

void TVelAOEngineTable::ReadColumns(const std::vector<int32_t>& columns) {
  if (columns_known_ && columns == read_columns_) return;
  read_columns_ = columns;
  columns_known_ = true;
  condition_built_ = false;
}

void TVelAOEngineTable::OfferCoveredRows() {
  cursor_.Covered = nullptr;
  // A reader that named no columns may read any of them.
  if (!columns_known_ || !condition_ || key_constant_ != nullptr) return;
  std::vector<int32_t> fields = read_columns_;
  if (!CollectOwnFields(*condition_->GetRoot(), view_, fields)) return;
  std::sort(fields.begin(), fields.end());
  fields.erase(std::unique(fields.begin(), fields.end()), fields.end());
  covered_.Fields = std::move(fields);
  cursor_.Covered = &covered_;
}

void TVelAOEngineTable::ReleaseCovered() {
  covering_ = false;
  covered_.Release();
  covered_charge_.Clear();
}

void TVelAOEngineTable::Search() {
  ReleaseCovered();
  cursor_.BOF = 1;
  cursor_.EOF_ = 0;
  streaming_ = false;
  covering_ = false;
  if (!cursor_.IsFiltered()) return;
  // No index narrows the search: the walk reads each record once, in physical order, and
  // tests the condition on it as it goes (the answer and its order are the search's).
  if (table_.SearchReadsWholeTable(cursor_)) {
    streaming_ = true;
    // Compiled per walk: its constants are this run's parameter values.
    compiled_ = condition_ ? TVelCompiledCondition::Compile(*condition_->GetRoot(), view_)
                           : nullptr;
    stored_.reset();
    if (compiled_ && compiled_->IsWhole()) {
      const TVelFieldDefs& defs = table_.FieldManager->FieldDefs;
      stored_ = compiled_->WithOffsets(
          [&defs](int32_t field) { return defs.GetItem(field).StoredOffset; });
    }
    ahead_bytes_.clear();
    ahead_ids_.clear();
    ahead_next_ = 0;
    walk_started_ = false;
    walk_ended_ = false;
    return;
  }
  // An index narrows it: one search marks every matching record; the steps then only walk
  // the marks instead of searching again from each record. When the index holds every
  // column read, the search hands over the rows from its entries instead.
  table_.Search(cursor_, nullptr, true, &cursor_.Bitmap(), nullptr, true, true, nullptr);
  covering_ = cursor_.Covered != nullptr && covered_.Active;
  covered_row_ = 0;
  if (covering_) {
    CleanupOnFailure undo([this] { ReleaseCovered(); });
    covered_charge_.Add(covered_.Bytes());
  }
  // Nothing more is read from the table: its read lock is not held while rows are handed.
  if (covering_) run_.reset();
}

bool TVelAOEngineTable::NextStreamed() {
  if (ahead_next_ >= ahead_ids_.size()) {
    if (walk_ended_) return false;
    WalkAhead();
    if (ahead_ids_.empty()) return false;
  }
  const auto size = static_cast<size_t>(cursor_.RecordBufferSize);
  std::memcpy(cursor_.RecordBuffer(), ahead_bytes_.data() + ahead_next_ * size, size);
  cursor_.RecordID = ahead_ids_[ahead_next_];
  cursor_.BOF = 0;
  cursor_.EOF_ = 0;
  ++ahead_next_;
  return true;
}

void TVelAOEngineTable::WalkAhead() {
  ahead_bytes_.clear();
  ahead_ids_.clear();
  ahead_next_ = 0;
  // The walk goes on from its own place: the cursor meanwhile stood at records handed out.
  cursor_.RecordID = walk_at_;
  cursor_.BOF = walk_started_ ? 0 : 1;
  cursor_.EOF_ = 0;
  const auto size = static_cast<size_t>(cursor_.RecordBufferSize);
  const std::function<bool()> take = [&] {
    ahead_ids_.push_back(cursor_.RecordID);
    ahead_bytes_.insert(ahead_bytes_.end(), cursor_.RecordBuffer(), cursor_.RecordBuffer() + size);
    return ahead_ids_.size() < kAhead && ahead_bytes_.size() < kAheadBytes;
  };
  const std::function<bool(const uint8_t*)> stored_test = [this](const uint8_t* stored) {
    bool passes = false;
    stored_->Decide(stored, passes);
    return passes;
  };
  std::function<bool()> passes;
  if (compiled_ && compiled_->IsWhole()) {
    passes = [this] {
      bool answer = false;
      compiled_->Decide(cursor_.RecordBuffer(), answer);
      return answer;
    };
  } else {
    // Bound to the cursor's buffer again on every walk (a count in between binds it to a
    // buffer of its own), without preparing the tree again: that was done when it was
    // built.
    condition_->GetRoot()->SetRecordBuffer(cursor_.RecordBuffer(), 0);
    passes = [this] {
      bool answer = false;
      if (compiled_ && compiled_->Decide(cursor_.RecordBuffer(), answer)) return answer;
      return condition_->GetBooleanValue();
    };
  }
  TVelTableData::PassingWalk walk;
  walk.passes = &passes;
  walk.stored_test = stored_ ? &stored_test : nullptr;
  walk.stored_test_decides = true;  // the stored form of the same whole condition
  walk.take = &take;
  table_.WalkPassing(cursor_, walk);
  walk_started_ = true;
  walk_at_ = cursor_.RecordID;
  walk_ended_ = cursor_.EOF_ != 0;
}

bool TVelAOEngineTable::NextKey() {
  if (key_constant_ == nullptr || key_index_ >= keys_.size()) return false;
  const TVelFieldDef& def = table_.FieldManager->FieldDefs.GetItem(key_column_);
  TVelVariant& value = key_constant_->Value();
  value.Clear(stNone);
  value.Assign(keys_[key_index_++], true);
  value.ConvertTo(static_cast<TVelStorageType>(def.StorageType));
  // A key has few records: each step searches on from the last one through the index,
  // which costs less than marking a bitmap of the whole table per key.
  cursor_.BOF = 1;
  cursor_.EOF_ = 0;
  cursor_.Bitmap().Active = 0;
  return true;
}

int32_t TVelAOEngineTable::KeyedIndex() const {
  const TVelFieldDef& field = table_.FieldManager->FieldDefs.GetItem(key_column_);
  const TVelIndexDefs& indexes = table_.GetIndexDefs();
  int32_t best = -1;
  int32_t best_columns = 0;
  for (int32_t i = 0; i < indexes.GetCount(); ++i) {
    const TVelIndexDef& index = indexes.GetItem(i);
    if (index.GetColumnCount() == 0 || !SameName(index.GetColumn(0).FieldName, field.Name)) continue;
    if (index.Temporary && index.OwnerSessionID != cursor_.SessionID) continue;
    // The key equality compares texts in their case: an index without case would find
    // more records, and the search tests such a key on the records instead.
    if (index.GetColumn(0).CaseInsensitive &&
        IsStringDataType(static_cast<TVelStorageType>(field.StorageType))) {
      continue;
    }
    // The fewest columns: the shortest entries, a key's run on the fewest pages.
    if (best == -1 || index.GetColumnCount() < best_columns) {
      best = index.ObjectID;
      best_columns = index.GetColumnCount();
    }
  }
  return best;
}

bool TVelAOEngineTable::NextKeyRun() {
  const TVelFieldDef& def = table_.FieldManager->FieldDefs.GetItem(key_column_);
  key_buffer_.assign(static_cast<size_t>(cursor_.RecordBufferSize), 0);
  TVelVariant value;
  while (key_index_ < keys_.size()) {
    value.Clear(stNone);
    value.Assign(keys_[key_index_++], true);
    value.ConvertTo(static_cast<TVelStorageType>(def.StorageType));
    // The equality accepts no record for a null key.
    if (value.IsNull()) continue;
    // As the search builds a key from a constant: a longer text is cut to the field (the
    // join compares the records' own values with its keys).
    view_.SetFieldValue(value, key_column_, key_buffer_.data());
    table_.FindKeyRun(cursor_.SessionID, key_index_id_, key_buffer_.data(), 1, run_ids_);
    run_next_ = 0;
    run_charge_.Clear();
    run_charge_.Add(static_cast<int64_t>(run_ids_.capacity() * sizeof(TVelRecordID)));
    if (!run_ids_.empty()) return true;
  }
  return false;
}

bool TVelAOEngineTable::NextKeyed() {
  while (true) {
    while (run_next_ < run_ids_.size()) {
      if (!table_.ReadRecordAt(cursor_, run_ids_[run_next_++])) continue;
      if (!rest_) return true;
      bool passes = false;
      if (rest_compiled_ && rest_compiled_->Decide(cursor_.RecordBuffer(), passes)) {
        if (passes) return true;
        continue;
      }
      if (rest_->GetBooleanValue()) return true;
    }
    if (!NextKeyRun()) return false;
  }
}

void TVelAOEngineTable::First() {
  if (!run_) run_ = std::make_unique<TVelReadRun>(table_, cursor_);
  BuildCondition();
  if (key_index_id_ >= 0) {
    key_index_ = 0;
    run_ids_.clear();
    run_next_ = 0;
    keyed_ = true;
    // Compiled per run: its constants are this run's parameter values.
    rest_compiled_ =
        rest_ ? TVelCompiledCondition::Compile(*rest_->GetRoot(), view_) : nullptr;
    if (rest_) rest_->SetRecordBuffer(cursor_.RecordBuffer());
    Next();
    return;
  }
  if (key_constant_ != nullptr) {
    key_index_ = 0;
    eof_ = true;
    while (eof_ && NextKey()) Next();
    return;
  }
  Search();
  Next();
}

void TVelAOEngineTable::Next() {
  if (covering_) {
    eof_ = covered_row_ >= covered_.Count();
    if (eof_) {
      ReleaseCovered();
      return;
    }
    covered_.Expand(covered_row_, cursor_.RecordBuffer());
    cursor_.RecordID = covered_.RecordID(covered_row_);
    ++covered_row_;
    return;
  }
  if (keyed_) {
    eof_ = !NextKeyed();
    if (eof_) {
      keyed_ = false;
      run_ids_ = {};
      run_charge_.Clear();
      run_.reset();
    }
    return;
  }
  if (streaming_) {
    eof_ = !NextStreamed();
    if (eof_) {
      streaming_ = false;
      run_.reset();
    }
    return;
  }
  eof_ = cursor_.GetRecord(grmNext) != nrOK;
  while (eof_ && key_constant_ != nullptr && NextKey()) {
    eof_ = cursor_.GetRecord(grmNext) != nrOK;
  }
  if (eof_) run_.reset();
}

bool TVelAOEngineTable::SetKeyValues(int32_t column, std::vector<TVelVariant> keys) {
  // Without an index that starts with the column every key would walk the whole table.
  const TVelFieldDefs& defs = table_.FieldManager->FieldDefs;
  if (column < 0 || column >= defs.GetCount() ||
      table_.GetIndexDefs().FindIndexForColumns({defs.GetItem(column).Name}, {""}, defs,
                                                cursor_.SessionID, {""}) < 0) {
    return false;
  }
  key_column_ = column;
  keys_ = std::move(keys);
  condition_built_ = false;
  return true;
}

void TVelAOEngineTable::BuildCondition() {
  if (condition_built_) return;
  condition_built_ = true;
  cursor_.SQLCondition = nullptr;
  cursor_.Covered = nullptr;
  compiled_.reset();
  key_constant_ = nullptr;
  key_index_id_ = -1;
  rest_.reset();
  std::vector<std::unique_ptr<TVelExprNode>> parts;
  for (const auto& copy : copies_) parts.push_back(copy->Clone());
  if (key_column_ >= 0) {
    key_index_id_ = KeyedIndex();
    if (key_index_id_ >= 0) {
      std::vector<std::unique_ptr<TVelExprNode>> rest;
      for (const auto& copy : copies_) rest.push_back(copy->Clone());
      rest_ = ConditionOf(std::move(rest));
    }
    const TVelFieldDef& def = table_.FieldManager->FieldDefs.GetItem(key_column_);
    auto constant = std::make_unique<TVelExprNodeConst>();
    constant->Value().Clear(static_cast<TVelStorageType>(def.StorageType));
    key_constant_ = constant.get();
    parts.push_back(std::make_unique<TVelExprNodeComparison>(
        ecEqual, std::make_unique<TVelExprNodeField>(nullptr, "", def.Name), std::move(constant),
        false, false, true));
  }
  condition_ = ConditionOf(std::move(parts));
  if (!condition_) return;
  cursor_.SQLCondition = condition_.get();
  OfferCoveredRows();
}

std::unique_ptr<TVelExpression> TVelAOEngineTable::ConditionOf(
    std::vector<std::unique_ptr<TVelExprNode>> parts) {
  if (parts.empty()) return nullptr;
  std::unique_ptr<TVelExprNode> root;
  if (parts.size() == 1) {
    root = std::move(parts.front());
  } else {
    root = std::make_unique<TVelExprNodeBoolean>(ecAnd);
    for (auto& part : parts) root->AddOperand(std::move(part));
  }
  auto condition = std::make_unique<TVelExpression>(std::move(root));
  condition->AssignCursor(&view_, nullptr, nullptr);
  TVelExprNode* top = condition->GetRoot();
  if (top->GetCode() == ecAnd) {
    for (int32_t i = 0; i < top->GetOperandCount(); ++i) MatchConstantTypes(*top->GetOperand(i));
  } else {
    MatchConstantTypes(*top);
  }
  return condition;
}

void TVelAOEngineTable::GetValue(int32_t column, TVelVariant& value) {
  const TVelFieldDef& def = table_.FieldManager->FieldDefs.GetItem(column);
  const auto type = static_cast<TVelStorageType>(def.StorageType);
  const uint8_t* buffer = cursor_.RecordBuffer();
  if (IsFieldNull(buffer, column)) {
    value.Clear(type);
    return;
  }
  if (IsBlobDataType(type)) {
    value.Clear(type);
    std::unique_ptr<TVelStream> blob = table_.OpenBlob(cursor_, 0, column, 1);
    std::string data(static_cast<size_t>(blob->GetSize()), '\0');
    if (!data.empty()) blob->Read(data.data(), static_cast<int32_t>(data.size()));
    value.Clear(type == stMemo ? stString : type);
    if (type == stMemo) {
      value.SetAsString(data);
    } else if (!data.empty()) {
      value.SetData(data.data(), static_cast<int32_t>(data.size()), true, type);
    }
    return;
  }
  // A value that still holds the block of this column's row before takes the new bytes
  // into it: no allocation per column and row.
  value.SetData(buffer + def.MemoryOffset, def.MemorySize, true, type);
}

int64_t TVelAOEngineTable::RecordCount() { return table_.InternalGetRecordCount(cursor_); }

std::unique_ptr<TVelAOSource> TVelAOEngineTableOpener::OpenTable(const TVelAOTableSpec& spec) {
  auto* table = dynamic_cast<TVelTableData*>(database_.FindTableData(spec.TableName));
  if (table == nullptr) {
    RaiseFmt(kErrCannotOpenTable, {ProgramName(spec.TableName), spec.InMemory ? 1 : 0});
  }
  return std::make_unique<TVelAOEngineTable>(*table, session_id_);
}

}  // namespace vel
