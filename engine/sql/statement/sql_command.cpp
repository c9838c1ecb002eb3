/*
 * Carries a statement from its tokens to a finished result. The token helpers keep the token being
 * examined in token_, and the grammar methods leave the first token they do not use there for
 * their caller. A cursor statement's Execute builds an operator tree, read-locks its leaves, opens
 * it, unlocks, and moves the rows into a TVelSQLResultSet, which may then be written into a table.
 * ORDER BY is handled in two steps: ParseOrderBy only records the items, and ApplyOrderBy turns
 * them into column indexes once a tree exists.
 */
#include "engine/sql/statement/sql_command.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "engine/core/base/error_codes.h"
#include "engine/core/base/program_name.h"
#include "engine/core/base/scope_guard.h"
#include "engine/core/base/vel_exception.h"

namespace vel {

const TVelTokenKinds kNameKinds = {tktString, tktQuotedString, tktBracketedString};
const TVelTokenKinds kNameOrWordKinds = {tktString, tktQuotedString, tktBracketedString,
                                         tktReservedWord};

bool IsColumnNumber(const TVelSortSpecification& item) {
  // The emptiness test is needed because all_of is true for empty text. "12" is a column number;
  // "1a" and an item with a table name are not.
  return item.TableName.empty() && !item.FieldName.empty() &&
         std::all_of(item.FieldName.begin(), item.FieldName.end(),
                     [](char c) { return c >= '0' && c <= '9'; });
}

bool IsWordToken(const TToken& token, const char* w) {
  // The kind is tested too, so that a quoted or bracketed name spelled like a reserved word stays
  // a name.
  return token.kind == tktReservedWord && SameName(token.text, w);
}

void TVelSQLQueryContext::WriteIntoTable(TVelSQLResultSet&, const std::string&,
                                         const std::string& table_name, bool) {
  // The answer of a context that does not override this. It uses the code that Execute passes on
  // unchanged.
  RaiseFmt(kErrImportTableFailed, {"no table can be created for " + ProgramName(table_name)});
}

// ---- TVelSQLResultSet

TVelSQLResultSet::TVelSQLResultSet(std::vector<TVelFieldLink> fields, std::vector<TVelAORow> rows)
    : fields_(std::move(fields)), rows_(std::move(rows)) {
  for (TVelFieldLink& field : fields_) {
    if (field.DisplayName.empty()) field.DisplayName = field.Name;
  }
}

TVelSQLResultSet::TVelSQLResultSet(std::vector<TVelFieldLink> fields,
                                   std::unique_ptr<TVelPackedRows> rows)
    : TVelSQLResultSet(std::move(fields), std::vector<TVelAORow>()) {
  // The delegated constructor leaves rows_ empty; a non-null packed_ is what sends Count and
  // ValueAt to the packed rows.
  packed_ = std::move(rows);
}

const TVelVariant& TVelSQLResultSet::ValueAt(int64_t row, int32_t n) const {
  if (!packed_) return rows_.at(static_cast<size_t>(row)).at(static_cast<size_t>(n));
  // One unpacked row is kept, so reading several columns of the same row unpacks it once.
  if (row != view_row_) {
    if (row < 0 || static_cast<size_t>(row) >= packed_->Count()) {
      throw std::out_of_range("no such row of the result");
    }
    // Marked invalid first: if View throws, a half-filled view_ must not pass for the row it held
    // before.
    view_row_ = -1;
    packed_->View(static_cast<size_t>(row), view_);
    view_row_ = row;
  }
  return view_.at(static_cast<size_t>(n));
}

int32_t TVelSQLResultSet::FindField(const std::string& name) const {
  // With duplicate output names the leftmost column is found.
  for (size_t i = 0; i < fields_.size(); ++i) {
    if (SameName(fields_[i].DisplayName, name)) return static_cast<int32_t>(i);
  }
  return -1;
}

void TVelSQLResultSet::SetRecNo(int64_t rec_no) {
  if (Count() == 0) return;
  // Out-of-range numbers go to the nearest row: with 5 rows, 0 selects row 1 and 9 selects row 5,
  // stored as positions 0 and 4.
  rec_no = std::clamp<int64_t>(rec_no, 1, static_cast<int64_t>(Count()));
  position_ = static_cast<size_t>(rec_no - 1);
}

// ---- TVelSQLCommand

TVelSQLCommand::TVelSQLCommand(TVelLexer& lexer, TVelSQLQueryContext& context, TVelQuery* query)
    : lexer_(lexer), context_(context), query_(query) {}

TVelSQLCommand::~TVelSQLCommand() = default;

bool TVelSQLCommand::GetCurrentToken() { return lexer_.GetCurrentToken(token_); }

bool TVelSQLCommand::NextToken() { return lexer_.NextToken(token_); }

bool TVelSQLCommand::IsName() const {
  return token_.kind == tktString || token_.kind == tktQuotedString ||
         token_.kind == tktBracketedString;
}

void TVelSQLCommand::RaiseToken(int32_t code, const char* message) const {
  RaiseFmt(code, message, {ProgramName(token_.text), token_.line, token_.column});
}

void TVelSQLCommand::RaiseExpectedToken(int32_t code, const std::string& expected) const {
  // Past the end the lexer resets only the kind, so token_.text still holds the previous token; an
  // empty text is shown instead of that stale one.
  RaiseFmt(code, "Token '%s' expected, but '%s' found at line %d, column %d",
           {expected, token_.kind == tktNone ? std::string() : ProgramName(token_.text),
            token_.line, token_.column});
}

void TVelSQLCommand::NextTokenExpect(const TVelTokenKinds& kinds, int32_t code,
                                     const char* message) {
  const TToken last = token_;
  if (!NextToken()) {
    RaiseFmt(kErrUnexpectedEndNextTokenExpect, {last.line, last.column});
  }
  if (!kinds.empty() && std::find(kinds.begin(), kinds.end(), token_.kind) == kinds.end()) {
    RaiseToken(code, message);
  }
}

void TVelSQLCommand::ExpectEnd() {
  // Read into a local token, so the check leaves token_ as it was.
  TToken rest;
  if (!lexer_.GetCurrentToken(rest)) return;
  RaiseFmt(kErrEndOfCommandExpected, {ProgramName(rest.text), rest.line, rest.column});
}

void TVelSQLCommand::ParseNameList(std::vector<std::string>& names) {
  if (!IsName())
    RaiseToken(kErrFieldNameExpected, "Field name expected, but '%s' found at line %d, column %d");
  names.push_back(token_.text);
  // The result can be ignored: at the end of the statement the kind becomes tktNone, which ends
  // the loop. A comma with nothing after it raises from NextTokenExpect.
  NextToken();
  while (token_.kind == tktComma) {
    NextTokenExpect(kNameKinds, kErrUnexpectedToken,
                    "Unexpected token '%s' found at line %d, column %d");
    names.push_back(token_.text);
    NextToken();
  }
}

bool TVelSQLCommand::ParseAlias(std::string& alias) {
  if (IsWord("AS")) {
    NextTokenExpect(kNameKinds, kErrFieldPseudonymExpectedParseAlias,
                    "Field pseudonym expected, but '%s' found at line %d, column %d");
    alias = token_.text;
    NextToken();
    return true;
  }
  // A reserved word has a kind of its own, so in "Price FROM" the word FROM is not taken as an
  // alias and stays current for the caller.
  if (token_.kind == tktString || token_.kind == tktBracketedString) {
    alias = token_.text;
    NextToken();
    return true;
  }
  return false;
}

// ---- TVelSQLCursorCommand

int TVelSQLCursorCommand::LockAttempts = 900;
// With 900 attempts there are at most 899 pauses, so a run waits just under 90 seconds, besides
// the time of the lock calls, before LockTables gives up.
int TVelSQLCursorCommand::LockRetryMilliseconds = 100;

TVelSQLCursorCommand::~TVelSQLCursorCommand() = default;

bool TVelSQLCursorCommand::LockTables(TVelAO& tree) {
  std::vector<TVelAOTable*> leaves;
  tree.CollectLeaves(leaves);
  for (int attempt = 0; attempt < LockAttempts; ++attempt) {
    bool all = true;
    for (TVelAOTable* leaf : leaves) {
      // A leaf keeps the lock it already holds; retrying must not count it twice.
      if (leaf->Locked) continue;
      if (!leaf->Source().LockRead()) {
        all = false;
        break;
      }
      leaf->Locked = true;
    }
    if (all) return true;
    // All or nothing: what this attempt took goes back before the pause, so that the
    // writer we wait for can finish.
    UnlockTables(tree);
    // No pause after the last attempt, since nothing would be tried after it.
    if (attempt + 1 < LockAttempts) {
      std::this_thread::sleep_for(std::chrono::milliseconds(LockRetryMilliseconds));
    }
  }
  return false;
}

void TVelSQLCursorCommand::UnlockTables(TVelAO& tree) {
  std::vector<TVelAOTable*> leaves;
  tree.CollectLeaves(leaves);
  bool failed = false;
  for (TVelAOTable* leaf : leaves) {
    if (!leaf->Locked) continue;
    // Locked is cleared only when the release succeeded, so the flag keeps telling which locks are
    // still held. The loop goes on after a failure to release the other leaves, and the error is
    // raised at the end.
    if (leaf->Source().UnlockRead()) {
      leaf->Locked = false;
    } else {
      failed = true;
    }
  }
  if (failed) Raise(kErrCannotUnlockTableUnlockTables);
}

void TVelSQLCursorCommand::Execute(bool as_root, TVelExprCursor* outer_cursor,
                                   TVelExprOperator* outer_op, bool& read_only,
                                   bool live_request) {
  RowsAffected = 0;
  // The previous run's result goes first, so a run that fails early leaves no old rows to be read
  // as its own.
  result_.reset();
  std::unique_ptr<TVelAO> tree = CreateAO(live_request, false, outer_cursor, outer_op);
  // No unlocking is needed here, because LockTables gave back what it took in its last attempt.
  if (!LockTables(*tree)) Raise(kErrTableLockedExecute);
  {
    // The failure of the run is the one to report.
    CleanupOnFailure unlock([&] { UnlockTables(*tree); });
    // A statement's own result is kept packed; a subquery's or an INSERT's source rows are
    // read where they are, value by value, and stay rows of variants.
    if (as_root) {
      tree->OpenPacked(outer_op, outer_cursor);
    } else {
      tree->Open(outer_op, outer_cursor);
    }
  }
  // Reached only after a successful open, so a failure to unlock can be raised without hiding
  // another error. The locks go before the INTO step, which needs only the result's own rows.
  UnlockTables(*tree);
  // Results are copies of the rows, never the tables themselves: every result is read-only.
  if (as_root) read_only = true;
  std::vector<TVelFieldLink> fields = tree->Fields;
  // The result can be taken with TakeResult and outlive this run and its statement, so it carries
  // no pointers to expressions.
  for (TVelFieldLink& field : fields) field.Expression = nullptr;
  if (tree->Packed) {
    result_ = std::make_unique<TVelSQLResultSet>(std::move(fields), std::move(tree->Packed));
  } else {
    result_ = std::make_unique<TVelSQLResultSet>(std::move(fields), std::move(tree->Rows));
    // Moves with the rows, so that their memory stays charged while the result holds them and not
    // just until the tree is destroyed at the end of this method.
    result_->HoldCharge(tree->TakeRowsCharge());
  }
  result_->ReadOnly = true;
  if (!IntoTableName.empty()) {
    // In-memory mode wins over a database named in INTO; otherwise the named database is used, and
    // without a name the query's own.
    const bool in_memory = Memory || context_.GetInMemory();
    std::string database = IntoDatabaseName;
    if (in_memory) {
      database = "MEMORY";
    } else if (database.empty()) {
      database = context_.GetDatabaseName();
    }
    try {
      context_.WriteIntoTable(*result_, database, IntoTableName, in_memory);
    } catch (const EVelException& e) {
      // Already the code for a failed INTO, so it goes on unwrapped; other failures are given this
      // code with their message as the detail.
      if (e.NativeError() == kErrImportTableFailed) throw;
      RaiseFmt(kErrImportTableFailed, {e.Message()});
    } catch (const std::exception& e) {
      RaiseFmt(kErrImportTableFailed, {std::string(e.what())});
    }
  }
}

void TVelSQLCursorCommand::ParseOrderBy() {
  // The current token is ORDER.
  NextToken();
  if (!IsWord("BY")) RaiseExpectedToken(kErrByExpectedParseOrderBy, "BY");
  NextTokenExpect({tktString, tktQuotedString, tktBracketedString, tktInt, tktReservedWord},
                  kErrFieldNameExpectedParseOrderBy,
                  "Field name expected, but '%s' found at line %d, column %d");
  // One turn per item: "ORDER BY T.Name DESC, 2" records table T, field Name, descending, and then
  // field "2" without a table, ascending.
  while (true) {
    TVelSortSpecification item;
    item.FieldName = token_.text;
    if (token_.kind == tktInt) item.FieldName = token_.text;
    NextToken();
    if (token_.kind == tktDot) {
      // The dot shows that the name read first was the table's, so it moves over and the field
      // name is read after the dot.
      item.TableName = item.FieldName;
      NextTokenExpect(kNameOrWordKinds, kErrUnexpectedTokenParseOrderBy,
                      "Unexpected token '%s' found at line %d, column %d");
      item.FieldName = token_.text;
      NextToken();
    }
    if (IsWord("ASC")) {
      NextToken();
    } else if (IsWord("DESC")) {
      item.Descending = true;
      NextToken();
    }
    order_by_.push_back(std::move(item));
    if (token_.kind != tktComma) break;
    NextTokenExpect({tktString, tktQuotedString, tktBracketedString, tktInt, tktReservedWord},
                    kErrOrderByWordExpected, "Unexpected token '%s' found at line %d, column %d");
  }
}

void TVelSQLCursorCommand::ApplyOrderBy(TVelAO& root) {
  if (order_by_.empty()) return;
  // Sort columns can be handed only to a TVelAOFinal; another root is left as it is.
  auto* final_op = dynamic_cast<TVelAOFinal*>(&root);
  if (final_op == nullptr) return;
  TVelAO& input = final_op->Input();
  const std::vector<int32_t>& projection = final_op->Projection();
  for (const TVelSortSpecification& item : order_by_) {
    int32_t column = -1;
    if (IsColumnNumber(item)) {
      // A number too long for long comes back as the largest long and so fails the range check
      // below.
      const long n = std::strtol(item.FieldName.c_str(), nullptr, 10);
      if (n < 1 || n > static_cast<long>(projection.size())) {
        RaiseFmt(kErrInvalidFieldNumberORDERBY, {n});
      }
      // Output columns map to input columns through the projection: with projection 4, 0, 2,
      // "ORDER BY 2" sorts by input column 0.
      column = projection[n - 1];
    } else {
      // Output names are tried first, so an alias wins over an input column of the same name. An
      // item with a table name skips this step and is looked up in the input.
      if (item.TableName.empty()) {
        for (size_t k = 0; k < root.Fields.size() && column < 0; ++k) {
          if (SameName(root.Fields[k].DisplayName, item.FieldName)) column = projection[k];
        }
      }
      if (column < 0) {
        // Looking in the input also lets a statement sort by a column it does not select. When
        // several columns match, the first is used.
        const std::vector<int32_t> found =
            input.FindFields(item.FieldName, item.TableName, false, true);
        if (!found.empty()) column = found.front();
      }
      if (column < 0) {
        RaiseFmt(kErrColumn, {ProgramName(item.FieldName)});
      }
    }
    // Appended in the order written, as indexes into the input's columns and not the output's.
    final_op->OrderBy.emplace_back(column, item.Descending);
  }
}

}  // namespace vel
