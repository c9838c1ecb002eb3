#include "engine/sql/statement/sql_update.h"

#include "engine/core/base/error_codes.h"
#include "engine/core/base/scope_guard.h"
#include "engine/core/base/vel_exception.h"

namespace vel {

namespace {

constexpr const char* kTableNameExpected =
    "Table name expected, but '%s' found at line %d, column %d";

}  // namespace

// ---- TVelSQLRowChange

TVelSQLRowChange::~TVelSQLRowChange() = default;

void TVelSQLRowChange::ParseTable(int32_t code, int32_t memory_code) {
  Expect(kNameOrWordKinds, code, kTableNameExpected);
  if (IsWord("MEMORY")) {
    Memory = true;
    NextTokenExpect(kNameOrWordKinds, memory_code, kTableNameExpected);
  }
  table_name_ = token_.text;
  NextToken();
  if (!IsWord("SET") && !IsWord("WHERE") && !IsWord("PASSWORD")) ParseAlias(alias_);
}

void TVelSQLRowChange::ParseWhere() {
  // The current token is WHERE.
  NextToken();
  where_ = NewExpression();
  where_->ParseSearchCondition(query_, &lexer_);
  GetCurrentToken();
}

void TVelSQLRowChange::Execute(bool, TVelExprCursor*, TVelExprOperator*, bool&, bool) {
  RowsAffected = 0;
  std::unique_ptr<TVelSQLTableWriter> target = Actions().OpenWriter(Spec(table_name_));
  // No other thread of the process works on the table's database meanwhile.
  target->LockCritical();
  {
    CleanupOnFailure undo([&] { target->UnlockCritical(); });
    RunAsBatch(*target, kErrTableLocked, [&] {
      Prepare(*target);
      if (where_) target->AddCondition(where_.get());
      const int64_t changed = ChangeAll(*target);
      if (changed >= 0) {
        RowsAffected = changed;
        return;
      }
      std::vector<std::vector<uint8_t>> rows;
      for (target->First(); !target->Eof(); target->Next()) rows.push_back(target->Bookmark());
      for (const std::vector<uint8_t>& row : rows) {
        target->GotoBookmark(row);
        ChangeRow(*target);
        ++RowsAffected;
      }
    });
  }
  target->UnlockCritical();
}

// ---- TVelSQLUpdate

TVelSQLUpdate::TVelSQLUpdate(TVelLexer& lexer, TVelSQLQueryContext& context, TVelQuery* query)
    : TVelSQLRowChange(lexer, context, query) {}

TVelSQLUpdate::~TVelSQLUpdate() = default;

void TVelSQLUpdate::Parse() {
  if (!GetCurrentToken()) Raise(kErrBlankUpdate);
  if (!NextToken()) Raise(kErrBlankUpdate);
  ParseTable(kErrUpdateTableNameExpected, kErrUpdateMemoryTableNameExpected);
  if (IsWord("PASSWORD")) {
    NextTokenExpect({tktQuotedString}, kErrUpdatePasswordExpected,
                    "Quoted password expected (for PASSWORD \"passwordData\"), but '%s' found at "
                    "line %d, column %d");
    password_ = token_.text;
    NextToken();
  }
  if (!IsWord("SET")) RaiseExpectedToken(kErrSetExpected, "SET");
  NextOrEnd(kErrUpdateEndsInSetList);
  while (true) {
    std::string column = token_.text;
    TToken next;
    // Only the table's own name qualifies a column here.
    if (SameName(column, table_name_) && lexer_.PeekNextToken(next) && next.kind == tktDot) {
      NextToken();
      NextOrEnd(kErrUpdateEndsInSetList);
      column = token_.text;
    }
    NextOrEnd(kErrUpdateEndsInSetList);
    if (token_.text != "=" || token_.kind != tktString) RaiseExpectedToken(kErrEqualsExpected, "=");
    NextOrEnd(kErrUpdateEndsInSetList);
    std::unique_ptr<TVelExpression> value = NewExpression();
    value->ParseValueExpression(query_, &lexer_);
    columns_.push_back(column);
    values_.push_back(std::move(value));
    if (!GetCurrentToken()) break;
    if (IsWord("WHERE")) {
      ParseWhere();
      break;
    }
    if (token_.kind != tktComma) RaiseExpectedToken(kErrCommaExpectedParse, ",");
    NextOrEnd(kErrUpdateEndsInSetList);
  }
  ExpectEnd();
}

void TVelSQLUpdate::Prepare(TVelSQLTableWriter& target) {
  fields_.clear();
  for (const std::string& column : columns_) fields_.push_back(target.FieldByName(column));
  for (auto& value : values_) value->AssignAO(&target.ExprOperator(), nullptr, nullptr);
  row_values_.clear();
  row_values_.resize(values_.size());
}

void TVelSQLUpdate::ComputeValues(std::vector<TVelVariant>& values) {
  for (size_t i = 0; i < values_.size(); ++i) values[i].Assign(values_[i]->GetValue(true), true);
}

int64_t TVelSQLUpdate::ChangeAll(TVelSQLTableWriter& target) {
  // A column set twice takes the later value: the writer sets them in order.
  return target.ChangeMatching(&fields_,
                               [this](std::vector<TVelVariant>& values) { ComputeValues(values); });
}

void TVelSQLUpdate::ChangeRow(TVelSQLTableWriter& target) {
  ComputeValues(row_values_);
  target.Edit();
  {
    CleanupOnFailure undo([&] { target.Cancel(); });
    // A column set twice takes the later value.
    for (size_t i = 0; i < values_.size(); ++i) target.SetValue(fields_[i], row_values_[i]);
    target.Post();
  }
}

// ---- TVelSQLDelete

TVelSQLDelete::TVelSQLDelete(TVelLexer& lexer, TVelSQLQueryContext& context, TVelQuery* query)
    : TVelSQLRowChange(lexer, context, query) {}

TVelSQLDelete::~TVelSQLDelete() = default;

void TVelSQLDelete::Parse() {
  if (!GetCurrentToken()) Raise(kErrBlankSQLCommandParse);
  NextToken();
  if (!IsWord("FROM")) RaiseExpectedToken(kErrFromExpected, "FROM");
  NextTokenExpect({}, kErrTableNameExpectedParse, kTableNameExpected);
  ParseTable(kErrTableReferenceNameExpected, kErrTableReferenceNameExpected);
  if (IsWord("WHERE")) ParseWhere();
  ExpectEnd();
}

void TVelSQLDelete::ChangeRow(TVelSQLTableWriter& target) { target.Delete(); }

int64_t TVelSQLDelete::ChangeAll(TVelSQLTableWriter& target) {
  return target.ChangeMatching(nullptr, {});
}

}  // namespace vel
