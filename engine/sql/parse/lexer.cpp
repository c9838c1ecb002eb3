/*
 * Splits an SQL script into statements and each statement into classified tokens, then lets a
 * caller walk them. The whole scan runs inside the TVelLexer constructor: a short-lived Tokenizer
 * fills the command list and the list of parameter uses, and raises an error for malformed text.
 * Afterwards the lexer moves a current command and, within each command, a token cursor of its
 * own. Parameter values are shared between the tokens and the list of uses, so Rebind can supply
 * new values without scanning again.
 */
#include "engine/sql/parse/lexer.h"

#include "engine/core/base/error_codes.h"
#include "engine/core/base/program_name.h"
#include "engine/core/base/vel_exception.h"
#include "engine/core/base/vel_variant.h"
#include "engine/sql/parse/sql_params.h"
#include "platform/text/thai_collation.h"

namespace vel {

// The position in this list is the number that FinishToken stores in a token's keyword field, so
// inserting or moving a word renumbers those after it. Entries must be upper case, because the
// scanned word is converted to upper case before the comparison. The list is not sorted
// throughout, which rules out a binary search.
const std::array<std::string_view, kSQLReservedWordCount> SQLReservedWords = {
    "ABSOLUTE",
    "ACTION",
    "ADD",
    "ALL",
    "ALLOCATE",
    "ALTER",
    "AND",
    "ANY",
    "ARE",
    "AS",
    "ASC",
    "ASSERTION",
    "AT",
    "AUTHORIZATION",
    "AVG",
    "BEGIN",
    "BETWEEN",
    "BIT",
    "BIT_LENGTH",
    "BOTH",
    "BY",
    "CASCADE",
    "CASCADED",
    "CASE",
    "CAST",
    "CATALOG",
    "CHAR",
    "CHARACTER",
    "CHAR_LENGTH",
    "CHARACTER_LENGTH",
    "CHECK",
    "CLOSE",
    "COALESCE",
    "COLLATE",
    "COLLATION",
    "COLUMN",
    "COMMIT",
    "CONNECT",
    "CONNECTION",
    "CONSTRAINT",
    "CONSTRAINTS",
    "CONTINUE",
    "CONVERT",
    "CORRESPONDING",
    "COUNT",
    "CREATE",
    "CROSS",
    "CURRENT",
    "CURRENT_DATE",
    "CURRENT_TIME",
    "CURRENT_TIMESTAMP",
    "CURRENT_USER",
    "CURSOR",
    "DATE",
    "DAY",
    "DEALLOCATE",
    "DEC",
    "DECIMAL",
    "DECLARE",
    "DEFAULT",
    "DEFERRABLE",
    "DEFERRED",
    "DELETE",
    "DESC",
    "DESCRIBE",
    "DESCRIPTOR",
    "DIAGNOSTICS",
    "DISCONNECT",
    "DISTINCT",
    "DOMAIN",
    "DOUBLE",
    "DROP",
    "ELSE",
    "END",
    "END-EXEC",
    "ESCAPE",
    "EXCEPT",
    "EXCEPTION",
    "EXEC",
    "EXECUTE",
    "EXISTS",
    "EXTERNAL",
    "EXTRACT",
    "FALSE",
    "FETCH",
    "FIRST",
    "FLOAT",
    "FOR",
    "FOREIGN",
    "FOUND",
    "FROM",
    "FULL",
    "GET",
    "GLOBAL",
    "GO",
    "GOTO",
    "GRANT",
    "GROUP",
    "HAVING",
    "HOUR",
    "IDENTITY",
    "IMMEDIATE",
    "IN",
    "INDICATOR",
    "INITIALLY",
    "INNER",
    "INPUT",
    "INSENSITIVE",
    "INSERT",
    "INT",
    "INTEGER",
    "INTERSECT",
    "INTERVAL",
    "INTO",
    "IS",
    "ISOLATION",
    "JOIN",
    "KEY",
    "LANGUAGE",
    "LAST",
    "LEADING",
    "LEFT",
    "LEVEL",
    "LIKE",
    "LOCAL",
    "LOWER",
    "MATCH",
    "MAX",
    "MEMORY",
    "MIN",
    "MINUS",
    "MINUTE",
    "MODULE",
    "MONTH",
    "NAMES",
    "NATIONAL",
    "NATURAL",
    "NCHAR",
    "NEXT",
    "NO",
    "NOT",
    "NULL",
    "NULLIF",
    "NUMERIC",
    "OCTET_LENGTH",
    "OF",
    "ON",
    "ONLY",
    "OPEN",
    "OPTION",
    "OR",
    "ORDER",
    "OUTER",
    "OUTPUT",
    "OVERLAPS",
    "PAD",
    "PARTIAL",
    "POSITION",
    "PRECISION",
    "PREPARE",
    "PRESERVE",
    "PRIMARY",
    "PRIOR",
    "PRIVILEGES",
    "PROCEDURE",
    "PUBLIC",
    "READ",
    "REAL",
    "REFERENCES",
    "RELATIVE",
    "RESTRICT",
    "REVOKE",
    "RIGHT",
    "ROLLBACK",
    "ROWS",
    "SCHEMA",
    "SCROLL",
    "SECOND",
    "SECTION",
    "SELECT",
    "SESSION",
    "SESSION_USER",
    "SET",
    "SIZE",
    "SMALLINT",
    "SOME",
    "SPACE",
    "SQL",
    "SQLCODE",
    "SQLERROR",
    "SQLSTATE",
    "SUBSTRING",
    "SUM",
    "SYSTEM_USER",
    "TABLE",
    "TEMPORARY",
    "THEN",
    "TIME",
    "TIMESTAMP",
    "TIMEZONE_HOUR",
    "TIMEZONE_MINUTE",
    "TO",
    "TOP",
    "TRAILING",
    "TRANSACTION",
    "TRANSLATE",
    "TRANSLATION",
    "TRIM",
    "TRUE",
    "UNION",
    "UNIQUE",
    "UNKNOWN",
    "UPDATE",
    "UPPER",
    "USAGE",
    "USER",
    "USING",
    "VALUE",
    "VALUES",
    "VARCHAR",
    "VARYING",
    "VIEW",
    "WHEN",
    "WHENEVER",
    "WHERE",
    "WITH",
    "WORK",
    "WRITE",
    "YEAR",
    "ZONE",
    "PASSWORD",
    "BLOBBLOCKSIZE",
    "BLOBCOMPRESSIONMODE",
    "BLOBCOMPRESSIONALGORITHM",
    "LASTAUTOINC",
    "MODIFY",
    "NEW",
    "INDEX",
    "NOCASE",
    "LTRIM",
    "RTRIM",
    "POS",
    "LENGTH",
    "SYSDATE",
    "NOW",
    "TODATE",
    "TOSTRING",
    "AUTOINDEXES",
    "NOAUTOINDEXES",
    "INCREMENT",
    "LASTVALUE",
    "MAXVALUE",
    "MINVALUE",
    "CYCLED",
    "NOMAXVALUE",
    "NOMINVALUE",
    "NOCYCLED",
    "INITIALVALUE",
    "RENAME",
    "START",
    "FLUSH",
    "AUTOINC",
    "MIMETOBIN",
    "ROWNUM",
    "IF",
    "TRUNCATE",
    "ABS",
    "ACOS",
    "ASIN",
    "ATAN",
    "CEIL",
    "COS",
    "EXP",
    "FLOOR",
    "LOG",
    "POWER",
    "RAND",
    "ROUND",
    "SIGN",
    "SIN",
    "SQR",
    "SQRT",
};

// The word count, one past the last valid number, serves as a wildcard: passing it accepts any
// reserved word. The kind is tested first because the keyword number has meaning for reserved
// words only.
bool IsKeyword(const TToken& token, uint16_t keyword) {
  return token.kind == tktReservedWord &&
         (token.keyword == keyword || keyword == kSQLReservedWordCount);
}

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

struct Position {
  int32_t line = 0;
  int32_t column = 0;
};

// One pass over the script. Kept apart from TVelLexer so that the scanning state lives only
// as long as the scan.
class Tokenizer {
 public:
  Tokenizer(std::string_view text, const TVelSQLParams* params, std::vector<TSQLCommand>& commands,
            std::vector<TVelLexer::TParameterUse>& uses)
      : text_(text), params_(params), commands_(commands), uses_(uses) {}

  // Chooses by the current character and the one after it. The order matters: separators and
  // comments are tested before the open token is extended, so "a--b" yields "a" and a comment. A
  // semicolon or "--" inside quotes does not get here, because StartToken consumes quoted text
  // whole. The closing EndStatement handles a last statement without a semicolon.
  void Run() {
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      const char next = pos_ + 1 < text_.size() ? text_[pos_ + 1] : '\0';
      if (c == ';') {
        EndStatement();
        Advance(c);
        ++pos_;
      } else if (c == '-' && next == '-') {
        FinishToken();
        SkipLineComment();
      } else if (c == '/' && next == '*') {
        FinishToken();
        SkipBlockComment();
      } else if (IsBlank(c)) {
        FinishToken();
        Advance(c);
        ++pos_;
      } else if (in_token_ && !StartsNewToken(c)) {
        AppendToToken(c);
        previous_ = c;
        Advance(c);
        ++pos_;
      } else {
        FinishToken();
        StartToken(c);
      }
    }
    EndStatement();
  }

 private:
  // Line and column after character c.
  void Advance(char c) {
    if (c == '\n') {
      ++line_;
      column_ = 1;
    } else if (c != '\r') {
      ++column_;
    }
  }

  void SkipLineComment() {
    const size_t end = text_.find('\n', pos_);
    pos_ = end == std::string_view::npos ? text_.size() : end + 1;
    // The line feed was jumped over without Advance, so line and column are set by hand.
    ++line_;
    column_ = 1;
  }

  void SkipBlockComment() {
    // "/*" counts two columns; a comment never closed runs to the end of the text.
    Advance('/');
    Advance('*');
    pos_ += 2;
    while (pos_ < text_.size()) {
      if (text_[pos_] == '*' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '/') {
        Advance('*');
        Advance('/');
        pos_ += 2;
        return;
      }
      Advance(text_[pos_++]);
    }
  }

  // Called only while a token is open, so there is a last token to look at. Decides whether c ends
  // that token or belongs to it, which depends on the token's kind as well as on c.
  bool StartsNewToken(char c) const {
    switch (c) {
      case '>':
      case '<':
      case '=':
      case '(':
      case ')':
      case ',':
      case '/':
      case '*':
      case ':':
      case '?':
      case '|':
        return true;
      default:
        break;
    }
    TToken& token = Current();
    // A dot followed by a digit grows into a number such as ".5"; before anything else it stands
    // alone, as in "t.name".
    if (token.kind == tktDot) return !IsDigit(c);
    // Inside a number the dot is a decimal point; after a word it separates, so "a.b" gives three
    // tokens.
    if (c == '.') return token.kind != tktInt;
    if (c == '+' || c == '-') {
      if (token.kind == tktString) return true;
      // A sign directly after the exponent letter belongs to the number: "1e-5" is one token,
      // while "1-5" splits into "1", "-" and "5".
      if (token.kind == tktInt) return previous_ != 'E' && previous_ != 'e';
    }
    return false;
  }

  // Runs before Advance, so the position in the error is that of the offending character itself:
  // "12ab" at the start of a script is reported at column 3.
  void AppendToToken(char c) {
    TToken& token = Current();
    if (token.kind == tktDot) token.kind = tktInt;  // ".5"
    if (token.kind == tktInt && !IsDigit(c) && c != '.' && c != 'E' && c != 'e' && c != '+' &&
        c != '-') {
      RaiseFmt(kErrInvalidNumericSymbol, {ProgramName(std::string(1, c)), line_, column_});
    }
    token.text += c;
  }

  // A command is created by the first token of a statement, so blank statements, as in ";;", and
  // text holding only comments add none. The parenthesis count starts afresh with each command.
  void StartToken(char c) {
    if (!statement_open_) {
      commands_.emplace_back();
      statement_open_ = true;
      depth_ = 0;
      went_negative_ = false;
    }
    TToken token;
    token.line = line_;
    token.column = column_;
    const char next = pos_ + 1 < text_.size() ? text_[pos_ + 1] : '\0';
    backquoted_ = false;
    switch (c) {
      case '\'':
      case '"':
        token.kind = tktQuotedString;
        // The token is stored before its text is read, because ReadQuoted appends to the last
        // stored token. It ends with in_token_ off, so FinishToken passes it by and 'SELECT' in
        // quotes does not become a reserved word.
        Tokens().push_back(std::move(token));
        ReadQuoted(c);
        return;
      case '[':
        token.kind = tktBracketedString;
        Tokens().push_back(std::move(token));
        ReadQuoted(']');
        return;
      case '`':
        token.kind = tktString;
        Tokens().push_back(std::move(token));
        // This flag makes ReadQuoted handle backslashes, and lets the FinishToken call below
        // proceed although in_token_ is already off. FinishToken then skips the reserved word
        // search, so a backquoted name may spell a keyword.
        backquoted_ = true;
        ReadQuoted('`');
        FinishToken();
        return;
      case '(':
      case ')':
      case ',':
        token.kind = c == '(' ? tktLeftParenthesis : c == ')' ? tktRightParenthesis : tktComma;
        token.text = std::string(1, c);
        if (c == '(') {
          ++depth_;
          last_open_ = {line_, column_};
        } else if (c == ')') {
          --depth_;
          last_close_ = {line_, column_};
          // Only the first surplus ")" is remembered. In "a ) ( b" the depth goes to -1 and back
          // to 0, and the error still points at that first one.
          if (depth_ < 0 && !went_negative_) {
            went_negative_ = true;
            first_unmatched_close_ = last_close_;
          }
        }
        Tokens().push_back(std::move(token));
        Consume(1);
        return;
      default:
        break;
    }
    if (c == '.' || IsDigit(c)) {
      // Both kinds are provisional: a dot becomes a number if a digit follows, and FinishToken
      // turns a number with a point or an exponent into tktFloat.
      token.kind = c == '.' ? tktDot : tktInt;
      token.text = std::string(1, c);
      Tokens().push_back(std::move(token));
      in_token_ = true;
      Consume(1);
      return;
    }
    token.kind = tktString;
    size_t length = 1;
    bool finished = true;
    // The pairs "||", "<=", "<>" and ">=" are taken together, so they do not fall apart into
    // single characters. Operators are complete at once; any other character opens a word that Run
    // extends, including ":" and "?", which start parameters.
    if ((c == '|' && next == '|') || (c == '<' && (next == '=' || next == '>')) ||
        (c == '>' && next == '=')) {
      length = 2;
    } else if (c != '-' && c != '+' && c != '*' && c != '/' && c != '=' && c != '|' && c != '<' &&
               c != '>') {
      finished = false;
    }
    token.text = std::string(text_.substr(pos_, length));
    Tokens().push_back(std::move(token));
    // Set for finished operators too, since FinishToken returns at once when no token is open.
    in_token_ = true;
    Consume(length);
    if (finished) FinishToken();
  }

  // The last consumed character is kept in previous_, which StartsNewToken needs to recognise a
  // sign after an exponent letter.
  void Consume(size_t count) {
    for (size_t i = 0; i < count; ++i) {
      previous_ = text_[pos_];
      Advance(text_[pos_++]);
    }
  }

  // Reads a quoted token from its opening character up to the closing one; a doubled
  // closing character stands for one. Leaves the open-quote flag set when the text ends
  // first.
  void ReadQuoted(char close) {
    // Taken before the opening character is consumed, so that an unterminated string is reported
    // where it began.
    quote_start_ = {line_, column_};
    Consume(1);
    // The reference stays valid throughout the loop because no token is added while a quoted one
    // is being read.
    std::string& text = Current(/*any=*/true).text;
    while (pos_ < text_.size()) {
      char c = text_[pos_];
      if (backquoted_ && c == '\\' && pos_ + 1 < text_.size() && text_[pos_ + 1] != '`') {
        // The backslash is dropped and takes no column; the next character is literal.
        ++pos_;
        c = text_[pos_];
        text += c;
        Consume(1);
        continue;
      }
      if (backquoted_ && c == '\\') {
        ++pos_;  // an escaped backquote still closes the name unless doubled
        continue;
      }
      if (c == close) {
        // Both characters are consumed but one is stored: 'it''s' gives it's, and [a]]b] gives
        // a]b.
        if (pos_ + 1 < text_.size() && text_[pos_ + 1] == close) {
          text += c;
          Consume(2);
          continue;
        }
        Consume(1);
        in_token_ = false;
        return;
      }
      text += c;
      Consume(1);
    }
    // The error is raised later by EndStatement, after its parenthesis checks, so a missing ")" is
    // reported ahead of the open quote.
    open_quote_ = true;
    in_token_ = false;
  }

  // Settles the final kind of the open token. It may be called at any time: the first test makes
  // it do nothing when no token is open, which also keeps Current from being used on an empty
  // command list.
  void FinishToken() {
    if (!in_token_ && !backquoted_) return;
    in_token_ = false;
    const bool backquoted = backquoted_;
    backquoted_ = false;
    TToken& token = Current(true);
    // "12" stays tktInt, while "1.5", ".5" and "1e3" become tktFloat.
    if (token.kind == tktInt) {
      for (char c : token.text) {
        if (c == '.' || c == 'e' || c == 'E') token.kind = tktFloat;
      }
      return;
    }
    if (token.kind != tktString) return;
    if (!token.text.empty() && (token.text[0] == ':' || token.text[0] == '?')) {
      ResolveParameter(token);
      return;
    }
    if (backquoted) return;
    // Upper case is used for the comparison only; the token keeps its text as written.
    const std::string upper = platform::text::AsciiUpper(token.text);
    for (uint16_t i = 0; i < kSQLReservedWordCount; ++i) {
      if (SQLReservedWords[i] == upper) {
        token.kind = tktReservedWord;
        token.keyword = i;
        return;
      }
    }
  }

  // Turns ":name" or "?" into a parameter token and records the use for Rebind. A named parameter
  // is found by the name without its colon. Each "?" takes the next position, counted across the
  // whole script and not per statement: the first has position 0 and the text "Param1". Scanning
  // without parameters, or without a matching one, raises an error.
  void ResolveParameter(TToken& token) {
    token.kind = tktParameter;
    const TVelSQLParam* param = nullptr;
    TVelLexer::TParameterUse use;
    if (token.text[0] == ':') {
      token.text.erase(0, 1);
      use.name = token.text;
      if (params_ != nullptr) param = params_->FindParam(token.text);
    } else {
      use.position = positional_;
      if (params_ != nullptr && positional_ < params_->GetCount()) {
        param = &params_->GetItem(positional_);
      }
      ++positional_;
      token.text = "Param" + std::to_string(positional_);
    }
    if (param == nullptr) {
      RaiseFmt(kErrValueParameter, {ProgramName(token.text)});
    }
    token.value = std::make_shared<TVelParameterValue>();
    token.value->Assign(*param, true);
    // The token and the recorded use hold the same value object, so a change made by Rebind is
    // also seen through copies of the token.
    use.value = token.value;
    uses_.push_back(std::move(use));
  }

  // Finishes the last token first, as it may still be open, and then checks the statement's
  // balance. Without an open statement there is nothing to check.
  void EndStatement() {
    FinishToken();
    previous_ = ' ';
    if (!statement_open_) return;
    statement_open_ = false;
    if (depth_ > 0) {
      RaiseFmt(kErrMissingSymbolRightParenthesisAtLineIsBlank,
               {last_open_.line, last_open_.column});
    }
    // A stray ")" is reported even when a later "(" brings the count back to zero.
    if (depth_ < 0 || went_negative_) {
      const Position at = went_negative_ ? first_unmatched_close_ : last_close_;
      RaiseFmt(kErrUnexpectedSymbolRightParenthesisFoundAt, {at.line, at.column});
    }
    if (open_quote_) {
      RaiseFmt(kErrUnterminatedStringAtLine, {quote_start_.line, quote_start_.column});
    }
  }

  std::vector<TToken>& Tokens() { return commands_.back().tokens; }
  // Requires that the last command holds at least one token.
  TToken& Current(bool = false) const { return commands_.back().tokens.back(); }

  std::string_view text_;
  const TVelSQLParams* params_;
  std::vector<TSQLCommand>& commands_;
  std::vector<TVelLexer::TParameterUse>& uses_;
  size_t pos_ = 0;
  int32_t line_ = 1;
  int32_t column_ = 1;
  bool in_token_ = false;
  bool backquoted_ = false;
  bool statement_open_ = false;
  int32_t depth_ = 0;
  bool went_negative_ = false;
  Position last_open_, last_close_, first_unmatched_close_, quote_start_;
  bool open_quote_ = false;
  int32_t positional_ = 0;
  char previous_ = ' ';
};

}  // namespace

TVelLexer::TVelLexer(std::string_view text, const TVelSQLParams* params)
    : text_(text), params_(params) {
  Tokenizer(text_, params_, commands_, parameter_uses_).Run();
}

// Works in two passes. The first looks up every recorded use and compares null state and data type
// with the value already held; one mismatch returns false before anything has changed. The second
// pass then copies the new values in. A script without parameters succeeds even with a null
// argument.
bool TVelLexer::Rebind(const TVelSQLParams* params) {
  std::vector<const TVelSQLParam*> found;
  for (const TParameterUse& use : parameter_uses_) {
    const TVelSQLParam* param = nullptr;
    if (params != nullptr) {
      if (!use.name.empty()) {
        param = params->FindParam(use.name);
      } else if (use.position < params->GetCount()) {
        param = &params->GetItem(use.position);
      }
    }
    if (param == nullptr || param->IsNull() != use.value->IsNull() ||
        param->DataType() != use.value->DataType()) {
      return false;
    }
    found.push_back(param);
  }
  // The found entries are in the same order as the recorded uses, so one index serves both. A name
  // used twice has two uses, and each value gets its own copy and version step.
  for (size_t i = 0; i < found.size(); ++i) {
    TVelParameterValue& value = *parameter_uses_[i].value;
    value.Clear(stNone);
    value.Assign(*found[i], true);
    ++value.version;
  }
  return true;
}

TVelLexer::~TVelLexer() = default;

// Stops one past the last command and stays there, so further calls keep returning false.
bool TVelLexer::NextCommand() {
  if (current_command_ < GetCommandCount()) ++current_command_;
  return current_command_ < GetCommandCount();
}

// On failure only the kind is set, to tktNone; the other fields of the caller's token keep their
// earlier contents, so the result or the kind must be tested first.
bool TVelLexer::TokenAt(int32_t index, TToken& token) const {
  if (current_command_ < 0 || current_command_ >= GetCommandCount()) {
    token.kind = tktNone;
    return false;
  }
  const TSQLCommand& command = commands_[current_command_];
  if (index < 0 || index >= static_cast<int32_t>(command.tokens.size())) {
    token.kind = tktNone;
    return false;
  }
  token = command.tokens[index];
  return true;
}

bool TVelLexer::GetCurrentToken(TToken& token) const { return TokenAt(GetPosition(), token); }

bool TVelLexer::PeekNextToken(TToken& token) const { return TokenAt(GetPosition() + 1, token); }

// Moves forward and then reads, so afterwards the cursor stands on the token returned. With three
// tokens and the cursor on index 2, the call returns false and leaves the cursor at 3.
bool TVelLexer::NextToken(TToken& token) {
  const bool found = PeekNextToken(token);
  if (current_command_ >= 0 && current_command_ < GetCommandCount()) {
    TSQLCommand& command = commands_[current_command_];
    // Stays one past the end at most, so repeated reads at the end never overflow.
    if (command.current < static_cast<int32_t>(command.tokens.size())) ++command.current;
  }
  return found;
}

// Without a current command the answer is 0, the same as for the first token.
int32_t TVelLexer::GetPosition() const {
  if (current_command_ < 0 || current_command_ >= GetCommandCount()) return 0;
  return commands_[current_command_].current;
}

// Stores the index even when it is out of range; the result says only whether a token stands
// there. An index of -1 is useful: the next NextToken then returns the first token.
bool TVelLexer::SetPosition(int32_t index) {
  if (current_command_ < 0 || current_command_ >= GetCommandCount()) return false;
  TSQLCommand& command = commands_[current_command_];
  command.current = index;
  return index >= 0 && index < static_cast<int32_t>(command.tokens.size());
}

// The cursor moves even when there is no token at the index and the call returns false.
bool TVelLexer::GotoToken(int32_t index, TToken& token) {
  SetPosition(index);
  return GetCurrentToken(token);
}

void TVelLexer::AddCommand() {
  commands_.emplace_back();
  current_command_ = GetCommandCount() - 1;
}

// Builds commands by hand, opening one if none is current. The cursor is left on the added token,
// so reading from the start needs SetPosition first.
void TVelLexer::AddToken(const TToken& token) {
  if (current_command_ < 0 || current_command_ >= GetCommandCount()) AddCommand();
  TSQLCommand& command = commands_[current_command_];
  command.tokens.push_back(token);
  command.current = static_cast<int32_t>(command.tokens.size()) - 1;
}

}  // namespace vel
