#include "engine/sql/statement/sql_insert.h"

#include <algorithm>
#include <utility>

#include "engine/core/base/error_codes.h"
#include "engine/core/base/program_name.h"
#include "engine/core/base/scope_guard.h"
#include "engine/core/base/vel_exception.h"
#include "engine/sql/statement/sql_select.h"

namespace vel {

namespace {

constexpr const char* kTableNameExpected =
    "Table name expected, but '%s' found at line %d, column %d";

std::string UpperAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

[[noreturn]] void RaiseCounts(size_t names, size_t values, const TToken& at) {
  RaiseFmt(kErrNumberFieldNamesDoesntEqual,
           {static_cast<int>(names), static_cast<int>(values), at.line, at.column});
}

}  // namespace

TVelSQLInsert::TVelSQLInsert(TVelLexer& lexer, TVelSQLQueryContext& context, TVelQuery* query)
    : TVelSQLChangeCommand(lexer, context, query) {}

TVelSQLInsert::~TVelSQLInsert() = default;

void TVelSQLInsert::ParseSource() {
  source_token_ = token_;
  const int32_t first = lexer_.GetPosition();
  source_ = std::make_unique<TVelSQLUnion>(lexer_, context_, query_);
  source_->Parse();
  GetCurrentToken();
  const std::vector<TToken>& tokens = lexer_.GetCommand(lexer_.GetCurrentCommand()).tokens;
  const auto end = std::min(static_cast<size_t>(lexer_.GetPosition()), tokens.size());
  source_words_.clear();
  for (size_t i = static_cast<size_t>(std::max(first, 0)); i < end; ++i) {
    if (tokens[i].kind == tktParameter) continue;
    source_words_.push_back(UpperAscii(tokens[i].text));
  }
}

void TVelSQLInsert::Parse() {
  if (!GetCurrentToken()) Raise(kErrBlankInsert);
  NextOrEnd(kErrInsertEndsBeforeTable);
  if (!IsWord("INTO")) RaiseExpectedToken(kErrIntoExpected, "INTO");
  NextOrEnd(kErrInsertEndsBeforeTable);
  Expect(kNameOrWordKinds, kErrInsertTableNameExpected, kTableNameExpected);
  if (IsWord("MEMORY")) {
    Memory = true;
    NextOrEnd(kErrInsertEndsBeforeTable);
    Expect(kNameOrWordKinds, kErrInsertMemoryTableNameExpected, kTableNameExpected);
  }
  table_name_ = token_.text;
  NextOrEnd(kErrInsertEndsAfterTable);
  if (IsWord("PASSWORD")) {
    NextOrEnd(kErrInsertEndsInPassword);
    Expect({tktQuotedString}, kErrQuotedPasswordExpectedParse,
           "Quoted password expected (for PASSWORD \"passwordData\"), but '%s' found at line "
           "%d, column %d");
    password_ = token_.text;
    NextOrEnd(kErrInsertEndsInPassword);
  }
  if (token_.kind == tktLeftParenthesis) {
    TToken next;
    lexer_.PeekNextToken(next);
    if (IsWordToken(next, "SELECT")) {
      NextToken();
      ParseSource();
      if (token_.kind != tktRightParenthesis) {
        RaiseFmt(kErrMissingSymbolRightParenthesisAtLine, {token_.line, token_.column});
      }
      NextToken();
      ExpectEnd();
      return;
    }
    while (true) {
      NextOrEnd(kErrInsertEndsInColumnList);
      Expect(kNameOrWordKinds, kErrInsertFieldNameExpected,
             "Field name expected, but '%s' found at line %d, column %d");
      columns_.push_back(token_.text);
      NextOrEnd(kErrInsertEndsInColumnList);
      if (token_.kind == tktRightParenthesis) break;
      if (token_.kind != tktComma) {
        RaiseToken(kErrRightParenthesisCommaSymbolExpected,
                   "')' or ',' symbol expected, but '%s' found at line %d, column %d");
      }
    }
    NextOrEnd(kErrInsertEndsInColumnList);
  }
  if (IsWord("VALUES")) {
    NextOrEnd(kErrUnexpectedEndParse);
    if (token_.kind != tktLeftParenthesis) {
      RaiseToken(kErrLeftParenthesisSymbolExpected,
                 "'(' symbol expected, but '%s' found at line %d, column %d");
    }
    const TToken open = token_;
    NextOrEnd(kErrUnexpectedEndParse);
    while (true) {
      std::unique_ptr<TVelExpression> value = NewExpression();
      const TToken first = token_;
      if (token_.kind == tktComma || token_.kind == tktRightParenthesis) {
        RaiseToken(kErrBadParameter, "Error parsing parameter '%s' at line %d, column %d");
      }
      value->ParseValueExpression(query_, &lexer_);
      if (value->IsEmpty()) {
        RaiseFmt(kErrBadParameter, {ProgramName(first.text), first.line, first.column});
      }
      values_.push_back(std::move(value));
      if (!GetCurrentToken()) RaiseEnd(kErrUnexpectedEndParse);
      if (token_.kind == tktRightParenthesis) break;
      if (token_.kind != tktComma) {
        RaiseToken(kErrBadParameter, "Error parsing parameter '%s' at line %d, column %d");
      }
      NextOrEnd(kErrUnexpectedEndParse);
    }
    if (!columns_.empty() && columns_.size() != values_.size()) {
      RaiseCounts(columns_.size(), values_.size(), open);
    }
    NextToken();
    ExpectEnd();
    return;
  }
  const bool parenthesis = token_.kind == tktLeftParenthesis;
  if (parenthesis) NextToken();
  if (IsWord("SELECT")) ParseSource();
  if (token_.kind == tktRightParenthesis) NextToken();
  if (!source_) RaiseExpectedToken(kErrIntoExpected, "VALUES");
  ExpectEnd();
}

void TVelSQLInsert::Execute(bool, TVelExprCursor*, TVelExprOperator*, bool&, bool) {
  RowsAffected = 0;
  std::unique_ptr<TVelSQLTableWriter> target = Actions().OpenWriter(Spec(table_name_));
  if (source_) {
    ExecuteSelect(*target);
  } else {
    ExecuteValues(*target);
  }
}

void TVelSQLInsert::ExecuteValues(TVelSQLTableWriter& target) {
  const bool by_name = !columns_.empty();
  if (!by_name && static_cast<int32_t>(values_.size()) > target.FieldCount()) {
    RaiseCounts(static_cast<size_t>(target.FieldCount()), values_.size(), token_);
  }
  std::vector<int32_t> fields;
  for (size_t i = 0; i < values_.size(); ++i) {
    fields.push_back(by_name ? target.FieldByName(columns_[i]) : static_cast<int32_t>(i));
  }
  row_values_.resize(values_.size());
  for (size_t i = 0; i < values_.size(); ++i) row_values_[i].Assign(values_[i]->GetValue(true), true);
  if (target.InsertRow(fields, row_values_)) {
    RowsAffected = 1;
    return;
  }
  target.Append();
  {
    CleanupOnFailure undo([&] { target.Cancel(); });
    // A column named twice takes the later value.
    for (size_t i = 0; i < values_.size(); ++i) target.SetValue(fields[i], row_values_[i]);
    target.Post();
  }
  RowsAffected = 1;
}

std::vector<int32_t> TVelSQLInsert::TargetFields(TVelSQLTableWriter& target, size_t count) const {
  // Every source column needs a target, and a list names one per source column; this is
  // checked before anything is written.
  if (!columns_.empty() ? count != columns_.size()
                        : count > static_cast<size_t>(target.FieldCount())) {
    RaiseCounts(columns_.empty() ? static_cast<size_t>(target.FieldCount()) : columns_.size(),
                count, source_token_);
  }
  std::vector<int32_t> fields;
  for (size_t i = 0; i < count; ++i) {
    fields.push_back(columns_.empty() ? static_cast<int32_t>(i) : target.FieldByName(columns_[i]));
  }
  return fields;
}

bool TVelSQLInsert::SourceMayReadTarget() const {
  // Any word that holds the table's name counts (a quoted file name, a qualified name, a
  // column of the same name): holding the rows is only slower, never wrong.
  const std::string name = UpperAscii(table_name_);
  for (const std::string& word : source_words_) {
    if (word.find(name) != std::string::npos) return true;
  }
  return false;
}

void TVelSQLInsert::ExecuteSelect(TVelSQLTableWriter& target) {
  // Outside a transaction a failure takes every row back, so the source may hand its rows
  // over one by one: a failure of the source after some rows went in leaves nothing either.
  // Inside one, the rows already in would stay, so the source is read whole first; and a
  // source that reads the target must not see the statement's own rows.
  if (target.InTransaction() || SourceMayReadTarget() || !source_->IntoTableName.empty()) {
    InsertHeldRows(target);
  } else {
    InsertStreamedRows(target);
  }
}

namespace {

// Puts rows into the target: each at once where the writer can (the same checks and locks
// as the edit cycle), else through the edit cycle; whether it can depends on the table and
// the fields only, so the first row decides for all.
class RowInserter {
 public:
  RowInserter(TVelSQLTableWriter& target, std::vector<int32_t> fields)
      : target_(target), fields_(std::move(fields)), values_(fields_.size()) {}

  template <typename ValueAt>
  void Insert(const ValueAt& value_at) {
    const size_t count = fields_.size();
    if (at_once_) {
      for (size_t i = 0; i < count; ++i) values_[i].Assign(value_at(i), false);  // borrowed
      if (target_.InsertRow(fields_, values_)) return;
      at_once_ = false;
    }
    target_.Append();
    CleanupOnFailure undo([this] { target_.Cancel(); });
    for (size_t i = 0; i < count; ++i) target_.SetValue(fields_[i], value_at(i));
    target_.Post();
  }

 private:
  TVelSQLTableWriter& target_;
  const std::vector<int32_t> fields_;
  std::vector<TVelVariant> values_;
  bool at_once_ = true;
};

}  // namespace

void TVelSQLInsert::InsertHeldRows(TVelSQLTableWriter& target) {
  bool read_only = true;
  source_->Execute(false, nullptr, nullptr, read_only, false);
  TVelSQLResultSet* rows = source_->GetResultCursor();
  if (rows == nullptr) return;
  const auto count = static_cast<size_t>(rows->FieldCount());
  RowInserter inserter(target, TargetFields(target, count));
  // Outside a transaction a failure takes every row back, so the rows' index entries may
  // wait for the last row.
  const bool bulk = !target.InTransaction();
  RunAsBatch(target, kErrTableLockedExecuteSelect, [&] {
    if (bulk) target.BeginBulkInsert();
    for (rows->First(); !rows->Eof(); rows->Next()) {
      inserter.Insert(
          [&](size_t i) -> const TVelVariant& { return rows->Value(static_cast<int32_t>(i)); });
      ++RowsAffected;
    }
    if (bulk) target.FinishBulkInsert();
  });
}

void TVelSQLInsert::InsertStreamedRows(TVelSQLTableWriter& target) {
  std::unique_ptr<TVelAO> tree = source_->CreateAO(false, false, nullptr, nullptr);
  RowInserter inserter(target, TargetFields(target, tree->Fields.size()));
  if (!TVelSQLCursorCommand::LockTables(*tree)) Raise(kErrTableLockedExecute);
  {
    // On failure the statement's own error is the one to report.
    CleanupOnFailure unlock([&] { TVelSQLCursorCommand::UnlockTables(*tree); });
    RunAsBatch(target, kErrTableLockedExecuteSelect, [&] {
      target.BeginBulkInsert();
      tree->OpenStreaming(nullptr, nullptr, [&](TVelAORow& row) {
        inserter.Insert([&](size_t i) -> const TVelVariant& { return row[i]; });
        ++RowsAffected;
        return true;
      });
      target.FinishBulkInsert();
    });
  }
  TVelSQLCursorCommand::UnlockTables(*tree);
}

}  // namespace vel
