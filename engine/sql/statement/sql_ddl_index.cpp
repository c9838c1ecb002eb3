/*
 * Turns CREATE INDEX, DROP INDEX and the transaction statements into calls on the object behind
 * Actions(), and registers the factories that choose a command class from the first words of a
 * statement. A factory is registered under the first word; for CREATE, DROP and ALTER it also
 * peeks at the second. It builds the command and runs its Parse before handing it back. Parse
 * reads tokens from the shared lexer, raises on a syntax error and leaves what it found in
 * members. Execute just passes those members on, so it depends on a finished Parse.
 */
#include "engine/sql/statement/sql_ddl_index.h"

#include "engine/core/base/error_codes.h"
#include "engine/core/base/program_name.h"
#include "engine/core/base/vel_exception.h"
#include "engine/sql/statement/sql_ddl_table.h"
#include "engine/sql/statement/sql_insert.h"
#include "engine/sql/statement/sql_processor.h"
#include "engine/sql/statement/sql_update.h"

namespace vel {

namespace {

constexpr const char* kIndexKeywordExpected =
    "'INDEX' keyword expected, but '%s' found at line %d, column %d";
constexpr const char* kOnExpected = "'ON' keyword expected, but '%s' found at line %d, column %d";
constexpr const char* kPasswordExpected =
    "Quoted password expected (for PASSWORD \"passwordData\"), but '%s' found at line %d, "
    "column %d";

// Joins the names of the columns that take accepts, in declaration order. The separator goes in
// front of a name once the list has content, so there is no leading or trailing ';' and no match
// gives "". For a, b DESC, c DESC the descending test yields "b;c".
std::string JoinNames(const std::vector<TVelIndexField>& columns,
                      bool (*take)(const TVelIndexField&)) {
  std::string list;
  for (const TVelIndexField& column : columns) {
    if (!take(column)) continue;
    if (!list.empty()) list += ';';
    list += column.Name;
  }
  return list;
}

}  // namespace

// ---- CREATE INDEX

TVelDDLCreateIndex::TVelDDLCreateIndex(TVelLexer& lexer, TVelSQLQueryContext& context,
                                       TVelQuery* query)
    : TVelSQLChangeCommand(lexer, context, query) {}

// For UNIQUE INDEX ix ON t (a DESC, b NOCASE) this sets unique_, index_name_ "ix" and table_name_
// "t", and fills columns_ so that FieldList gives "a;b", DescendingList "a" and
// CaseInsensitiveList "b".
void TVelDDLCreateIndex::Parse() {
  // The current token is UNIQUE or INDEX.
  if (!GetCurrentToken()) Raise(kErrBlankCreateIndex);
  if (IsWord("UNIQUE")) {
    unique_ = true;
    NextOrEnd(kErrUnexpectedEndNextTokenExpect);
    // Two checks with separate codes: a token that is no reserved word fails here, while a
    // reserved word other than INDEX fails at the next test.
    Expect({tktReservedWord}, kErrINDEXKeywordExpected, kIndexKeywordExpected);
  }
  if (!IsWord("INDEX")) RaiseToken(kErrINDEXKeywordExpectedParse, kIndexKeywordExpected);
  NextOrEnd(kErrUnexpectedEndNextTokenExpect);
  Expect(kNameOrWordKinds, kErrIndexNameExpected,
         "index name expected, but '%s' found at line %d, column %d");
  index_name_ = token_.text;
  NextOrEnd(kErrUnexpectedEndNextTokenExpect);
  Expect({tktReservedWord}, kErrKeywordExpected, kOnExpected);
  if (!IsWord("ON")) RaiseToken(kErrKeywordExpectedParse, kOnExpected);
  NextOrEnd(kErrUnexpectedEndNextTokenExpect);
  Expect(kNameOrWordKinds, kErrCreateIndexTableNameExpected,
         "Table name expected, but '%s' found at line %d, column %d");
  table_name_ = token_.text;
  NextOrEnd(kErrUnexpectedEndNextTokenExpect);
  if (token_.kind != tktLeftParenthesis) {
    RaiseToken(kErrLeftParenthesisSymbolExpectedParse,
               "'(' symbol expected, but '%s' found at line %d, column %d");
  }
  NextOrEnd(kErrUnexpectedEndNextTokenExpect);
  while (token_.kind != tktRightParenthesis) {
    Expect(kNameOrWordKinds, kErrIndexFieldNameExpected,
           "Field name expected, but '%s' found at line %d, column %d");
    // PASSWORD is tested before the column branch, so at the start of a list entry this word opens
    // the password clause and adds nothing to columns_.
    if (IsWord("PASSWORD")) {
      NextOrEnd(kErrUnexpectedEndNextTokenExpect);
      Expect({tktQuotedString}, kErrCreateIndexPasswordExpected, kPasswordExpected);
      password_ = token_.text;
      NextOrEnd(kErrUnexpectedEndNextTokenExpect);
      if (token_.kind != tktRightParenthesis && token_.kind != tktComma) {
        RaiseToken(kErrRightParenthesisCommaSymbolExpectedParse,
                   "')' or ',' symbol expected, but '%s' found at line %d, column %d");
      }
    } else {
      TVelIndexField column;
      column.Name = token_.text;
      NextOrEnd(kErrUnexpectedEndNextTokenExpect);
      // Reads the words after a field name up to ',' or ')'. When ASC and DESC, or CASE and
      // NOCASE, are both given, the last one wins; without either, the column keeps the
      // TVelIndexField default.
      while (token_.kind != tktRightParenthesis && token_.kind != tktComma) {
        if (IsWord("ASC") || IsWord("DESC")) column.Descending = IsWord("DESC");
        if (IsWord("CASE") || IsWord("NOCASE")) column.CaseInsensitive = IsWord("NOCASE");
        NextOrEnd(kErrUnexpectedEndNextTokenExpect);
      }
      columns_.push_back(std::move(column));
    }
    // Only a comma is stepped over. A ')' has to stay current, because it is what ends the loop.
    if (token_.kind == tktComma) NextOrEnd(kErrUnexpectedEndNextTokenExpect);
  }
  // The statement may end right after ')', so this uses NextToken, which allows the end, and not
  // NextOrEnd, which raises there. ExpectEnd then rejects whatever is left.
  NextToken();
  ExpectEnd();
}

std::string TVelDDLCreateIndex::FieldList() const {
  return JoinNames(columns_, [](const TVelIndexField&) { return true; });
}

std::string TVelDDLCreateIndex::CaseInsensitiveList() const {
  return JoinNames(columns_, [](const TVelIndexField& c) { return c.CaseInsensitive; });
}

std::string TVelDDLCreateIndex::DescendingList() const {
  return JoinNames(columns_, [](const TVelIndexField& c) { return c.Descending; });
}

void TVelDDLCreateIndex::Execute(bool, TVelExprCursor*, TVelExprOperator*, bool&, bool) {
  RowsAffected = 0;
  Actions().AddIndex(Spec(table_name_), index_name_, FieldList(), CaseInsensitiveList(),
                     DescendingList(), Options());
}

// ---- DROP INDEX

TVelDDLDropIndex::TVelDDLDropIndex(TVelLexer& lexer, TVelSQLQueryContext& context,
                                   TVelQuery* query)
    : TVelSQLChangeCommand(lexer, context, query) {}

// The index is named through its table, as in DROP INDEX t.ix. Running out of tokens has its own
// error code before the table, after it and before the index name.
void TVelDDLDropIndex::Parse() {
  // The current token is INDEX.
  NextOrEnd(kErrDropIndexEndsBeforeTable);
  table_name_ = token_.text;
  NextOrEnd(kErrDropIndexEndsAfterTable);
  if (token_.kind != tktDot) RaiseExpectedToken(kErrDotExpected, ".");
  NextOrEnd(kErrDropIndexEndsBeforeIndexName);
  index_name_ = token_.text;
  // NextToken comes first in the condition: when it reports the end, the word test is skipped and
  // the statement is complete without a password.
  if (NextToken() && IsWord("PASSWORD")) {
    NextTokenExpect({tktQuotedString}, kErrDropIndexPasswordExpected, kPasswordExpected);
    password_ = token_.text;
    NextToken();
  }
  ExpectEnd();
}

void TVelDDLDropIndex::Execute(bool, TVelExprCursor*, TVelExprOperator*, bool&, bool) {
  RowsAffected = 0;
  Actions().DeleteIndex(Spec(table_name_), index_name_);
}

// ---- Transactions

void TVelSQLStartTransaction::Parse() {
  // The factory leaves START current, so the first word is checked again here before TRANSACTION
  // is read.
  if (!GetCurrentToken()) Raise(kErrBlankStartTransaction);
  if (!IsWord("START")) RaiseExpectedToken(kErrStartExpected, "START");
  NextOrEnd(kErrStartTransactionEndsEarly);
  if (!IsWord("TRANSACTION")) RaiseExpectedToken(kErrTransactionExpected, "TRANSACTION");
  NextToken();
  ExpectEnd();
}

void TVelSQLStartTransaction::Execute(bool, TVelExprCursor*, TVelExprOperator*, bool&, bool) {
  RowsAffected = 0;
  Actions().StartTransaction();
}

void TVelSQLCommit::Parse() {
  if (!GetCurrentToken()) Raise(kErrBlankCommit);
  if (!IsWord("COMMIT")) RaiseExpectedToken(kErrCommitExpected, "COMMIT");
  // COMMIT [WORK] [FLUSH]: a misspelt FLUSH must not pass as a commit without the flush.
  while (NextToken()) {
    // The two words may come in either order, so COMMIT FLUSH WORK sets flush_ just as COMMIT WORK
    // FLUSH does.
    if (IsWord("FLUSH")) {
      flush_ = true;
    } else if (!IsWord("WORK")) {
      // A token is still current at this point, so ExpectEnd raises and the loop does not go on
      // past an unknown word.
      ExpectEnd();
    }
  }
}

void TVelSQLCommit::Execute(bool, TVelExprCursor*, TVelExprOperator*, bool&, bool) {
  RowsAffected = 0;
  Actions().Commit(flush_);
}

void TVelSQLRollback::Parse() {
  if (!GetCurrentToken()) Raise(kErrBlankRollback);
  if (!IsWord("ROLLBACK")) RaiseExpectedToken(kErrRollbackExpected, "ROLLBACK");
  NextToken();
  // One WORK at most is taken; a second one is left for ExpectEnd to reject.
  if (IsWord("WORK")) NextToken();
  ExpectEnd();
}

void TVelSQLRollback::Execute(bool, TVelExprCursor*, TVelExprOperator*, bool&, bool) {
  RowsAffected = 0;
  Actions().Rollback();
}

// ---- The first words

namespace {

// Builds a command of type T and parses it at once. With skip_first the lexer moves on one word,
// so that Parse starts on TABLE, INDEX or UNIQUE; the token read is dropped because only the lexer
// position matters. If Parse raises, the unique_ptr frees the half-parsed command.
template <typename T>
std::unique_ptr<TVelSQLCommand> Make(TVelLexer& lexer, TVelSQLQueryContext& context,
                                     TVelQuery* query, bool skip_first) {
  auto command = std::make_unique<T>(lexer, context, query);
  if (skip_first) {
    TToken token;
    lexer.NextToken(token);
  }
  command->Parse();
  return command;
}

// The word after the current one (CREATE, DROP, ALTER), upper case; "" at the end.
std::string SecondWord(TVelLexer& lexer) {
  TToken next;
  // Peeking leaves the first word current, which Make relies on when it skips it. A next token
  // that is no reserved word also gives "", so it matches none of the names the factories compare
  // with.
  if (!lexer.PeekNextToken(next) || next.kind != tktReservedWord) return {};
  std::string word = next.text;
  for (char& c : word) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return word;
}

// Reports a second word that no factory branch matched. DROP alone raises end_code at the position
// of DROP, since there is no later token to point at; DROP followed by an unknown word raises
// word_code at that word. Being noreturn, it lets the factories end without a return value.
[[noreturn]] void RaiseSecondWord(TVelLexer& lexer, int32_t end_code, TVelErrorCode word_code) {
  TToken token;
  lexer.GetCurrentToken(token);
  TToken next;
  if (!lexer.PeekNextToken(next)) {
    RaiseFmt(end_code, "Unexpected end of SQL command found at line %d, column %d",
             {token.line, token.column});
  }
  RaiseFmt(word_code, {ProgramName(next.text), next.line, next.column});
}

}  // namespace

// Statements settled by their first word pass false to Make, and their Parse starts on that word.
// CREATE, DROP and ALTER pass true, because the second word decides the class and is where Parse
// starts.
void RegisterChangeCommands() {
  using P = TVelSQLProcessor;
  P::RegisterCommand("INSERT", [](TVelLexer& l, TVelSQLQueryContext& c, TVelQuery* q) {
    return Make<TVelSQLInsert>(l, c, q, false);
  });
  P::RegisterCommand("UPDATE", [](TVelLexer& l, TVelSQLQueryContext& c, TVelQuery* q) {
    return Make<TVelSQLUpdate>(l, c, q, false);
  });
  P::RegisterCommand("DELETE", [](TVelLexer& l, TVelSQLQueryContext& c, TVelQuery* q) {
    return Make<TVelSQLDelete>(l, c, q, false);
  });
  P::RegisterCommand("TRUNCATE", [](TVelLexer& l, TVelSQLQueryContext& c, TVelQuery* q) {
    return Make<TVelDDLTruncateTable>(l, c, q, false);
  });
  P::RegisterCommand("START", [](TVelLexer& l, TVelSQLQueryContext& c, TVelQuery* q) {
    return Make<TVelSQLStartTransaction>(l, c, q, false);
  });
  P::RegisterCommand("COMMIT", [](TVelLexer& l, TVelSQLQueryContext& c, TVelQuery* q) {
    return Make<TVelSQLCommit>(l, c, q, false);
  });
  P::RegisterCommand("ROLLBACK", [](TVelLexer& l, TVelSQLQueryContext& c, TVelQuery* q) {
    return Make<TVelSQLRollback>(l, c, q, false);
  });
  P::RegisterCommand("CREATE", [](TVelLexer& l, TVelSQLQueryContext& c,
                                  TVelQuery* q) -> std::unique_ptr<TVelSQLCommand> {
    const std::string second = SecondWord(l);
    if (second == "TABLE") return Make<TVelDDLCreateTable>(l, c, q, true);
    // UNIQUE can only lead to an index here, and Make stops on it so that Parse can record it.
    if (second == "INDEX" || second == "UNIQUE") return Make<TVelDDLCreateIndex>(l, c, q, true);
    RaiseSecondWord(l, kErrUnexpectedEndRegisterChangeCommands, kErrCreateObjectTypeExpected);
  });
  P::RegisterCommand("DROP", [](TVelLexer& l, TVelSQLQueryContext& c,
                                TVelQuery* q) -> std::unique_ptr<TVelSQLCommand> {
    const std::string second = SecondWord(l);
    if (second == "TABLE") return Make<TVelDDLDropTable>(l, c, q, true);
    if (second == "INDEX") return Make<TVelDDLDropIndex>(l, c, q, true);
    RaiseSecondWord(l, kErrUnexpectedEndAfterDrop, kErrDropObjectTypeExpected);
  });
  P::RegisterCommand("ALTER", [](TVelLexer& l, TVelSQLQueryContext& c,
                                 TVelQuery* q) -> std::unique_ptr<TVelSQLCommand> {
    if (SecondWord(l) == "TABLE") return Make<TVelDDLAlterTable>(l, c, q, true);
    RaiseSecondWord(l, kErrUnexpectedEndAfterAlter, kErrAlterObjectTypeExpected);
  });
  // Does not use Make, since one or two words must be skipped: RENAME and an optional TABLE. The
  // return type is spelled out because the lambda returns a pointer to the derived class, which is
  // converted.
  P::RegisterCommand("RENAME", [](TVelLexer& l, TVelSQLQueryContext& c,
                                  TVelQuery* q) -> std::unique_ptr<TVelSQLCommand> {
    TToken token;
    l.GetCurrentToken(token);
    TToken next;
    if (!l.PeekNextToken(next)) {
      RaiseFmt(kErrUnexpectedEndAfterRename, {token.line, token.column});
    }
    l.NextToken(token);
    // After RENAME TABLE with nothing behind it this step runs off the end, and Parse then raises
    // kErrBlankRenameTable.
    if (IsWordToken(token, "TABLE")) l.NextToken(token);
    auto command = std::make_unique<TVelDDLRenameTable>(l, c, q);
    command->Parse();
    return command;
  });
}

}  // namespace vel
