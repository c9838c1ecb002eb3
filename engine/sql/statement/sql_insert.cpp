#include "engine/sql/statement/sql_insert.h"

#include "engine/core/base/error_codes.h"
#include "engine/core/base/vel_exception.h"
#include "engine/sql/statement/sql_select.h"

namespace vel {

namespace {

constexpr const char* kTableNameExpected =
    "Table name expected, but '%s' found at line %d, column %d";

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
  source_ = std::make_unique<TVelSQLUnion>(lexer_, context_, query_);
  source_->Parse();
  GetCurrentToken();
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
        RaiseFmt(kErrBadParameter, {first.text, first.line, first.column});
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
  try {
    // A column named twice takes the later value.
    for (size_t i = 0; i < values_.size(); ++i) target.SetValue(fields[i], row_values_[i]);
    target.Post();
  } catch (...) {
    target.Cancel();
    throw;
  }
  RowsAffected = 1;
}

void TVelSQLInsert::ExecuteSelect(TVelSQLTableWriter& target) {
  bool read_only = true;
  source_->Execute(false, nullptr, nullptr, read_only, false);
  TVelSQLResultSet* rows = source_->GetResultCursor();
  if (rows == nullptr) return;
  // Every source column needs a target, and a list names one per source column; this is
  // checked before anything is written.
  const auto count = static_cast<size_t>(rows->FieldCount());
  if (!columns_.empty() ? count != columns_.size()
                        : count > static_cast<size_t>(target.FieldCount())) {
    RaiseCounts(columns_.empty() ? static_cast<size_t>(target.FieldCount()) : columns_.size(),
                count, source_token_);
  }
  std::vector<int32_t> fields;
  for (size_t i = 0; i < count; ++i) {
    fields.push_back(columns_.empty() ? static_cast<int32_t>(i) : target.FieldByName(columns_[i]));
  }
  // Outside a transaction a failure takes every row back, so the rows' index entries may
  // wait for the last row.
  const bool bulk = !target.InTransaction();
  RunAsBatch(target, kErrTableLockedExecuteSelect, [&] {
    if (bulk) target.BeginBulkInsert();
    // Each row goes in at once where the writer can (the same checks and locks as the
    // edit cycle below); whether it can depends on the table and the fields only, so the
    // first row decides for all.
    bool at_once = true;
    std::vector<TVelVariant> values(count);  // borrowing the row's values
    for (rows->First(); !rows->Eof(); rows->Next()) {
      if (at_once) {
        for (size_t i = 0; i < count; ++i) {
          values[i].Assign(rows->Value(static_cast<int32_t>(i)), false);
        }
        if (target.InsertRow(fields, values)) {
          ++RowsAffected;
          continue;
        }
        at_once = false;
      }
      target.Append();
      try {
        for (size_t i = 0; i < count; ++i) {
          target.SetValue(fields[i], rows->Value(static_cast<int32_t>(i)));
        }
        target.Post();
      } catch (...) {
        target.Cancel();
        throw;
      }
      ++RowsAffected;
    }
    if (bulk) target.FinishBulkInsert();
  });
}

}  // namespace vel
