/*
 * Parses and runs CREATE, DROP, TRUNCATE, ALTER and RENAME TABLE. The shared base reads the table
 * name, the column definitions and the index clauses into members, and each statement's Parse adds
 * its own keywords around those helpers and finishes with the base Parse, which rejects leftover
 * tokens. The helpers work on token_ as the current token: most start on the first token of their
 * part, so a caller has to step to it beforehand. Execute hands the collected definitions to the
 * object behind Actions() and reports failures of the operation under a code of its own statement.
 */
#include "engine/sql/statement/sql_ddl_table.h"

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <limits>

#include "engine/core/base/compression.h"
#include "engine/core/base/error_codes.h"
#include "engine/core/base/program_name.h"
#include "engine/core/base/vel_exception.h"
#include "engine/sql/expr/expression.h"

namespace vel {

namespace {

// The messages take the token text, line and column in this order. They are shared, while the
// error codes passed with them tell the places apart.
constexpr const char* kFieldNameExpected =
    "Field name expected, but '%s' found at line %d, column %d";
constexpr const char* kIndexKeywordExpected =
    "'INDEX' keyword expected, but '%s' found at line %d, column %d";
constexpr const char* kIndexNameExpected =
    "index name expected, but '%s' found at line %d, column %d";
constexpr const char* kCommaOrParenthesis =
    "')' or ',' symbol expected, but '%s' found at line %d, column %d";
constexpr const char* kUnexpectedToken = "Unexpected token '%s' found at line %d, column %d";

// Relies on the enum order: the autoinc types must stay contiguous from sqlAutoInc to
// sqlAutoIncCardinal, or the range test takes in or misses a type.
bool IsAutoincType(TVelSQLType type) { return type >= sqlAutoInc && type <= sqlAutoIncCardinal; }

// Types that must be followed by a size in parentheses. The character types are tested as a range,
// so their enum order matters here as well.
bool NeedsSize(TVelSQLType type) {
  return (type >= sqlChar && type <= sqlWideString) || type == sqlGuid || type == sqlBytes ||
         type == sqlVarBytes;
}

// The autoinc type an integer type word gives inside AUTOINC( ... ).
TVelSQLType AutoincOf(TVelSQLType type) {
  // A type that is already an autoinc type maps to itself. One without an autoinc counterpart,
  // such as sqlGuid, gives sqlNone, which the caller turns into an error.
  switch (type) {
    case sqlShortInt: return sqlAutoIncShortInt;
    case sqlSmallInt: return sqlAutoIncSmallInt;
    case sqlInteger: return sqlAutoInc;
    case sqlLargeInt: return sqlAutoIncLargeInt;
    case sqlByte: return sqlAutoIncByte;
    case sqlWord: return sqlAutoIncWord;
    case sqlCardinal: return sqlAutoIncCardinal;
    default: return IsAutoincType(type) ? type : sqlNone;
  }
}

// Runs a table operation; its failure is reported as code with message around the
// failure's own text.
void Wrapped(int32_t code, const char* message, const std::function<void()>& operation) {
  // An EVelException contributes its Message(), another std::exception its what(). Anything thrown
  // that is neither passes through unchanged. The message needs one %s for that text.
  try {
    operation();
  } catch (const EVelException& e) {
    RaiseFmt(code, message, {e.Message()});
  } catch (const std::exception& e) {
    RaiseFmt(code, message, {std::string(e.what())});
  }
}

}  // namespace

// ---- TVelDDLTableManipulation

TVelDDLTableManipulation::~TVelDDLTableManipulation() = default;

// The last step of the derived Parse methods: a token still current here belongs to no clause. It
// is copied into token_ first, because RaiseToken reports the text and position found there.
void TVelDDLTableManipulation::Parse() {
  TToken rest;
  if (lexer_.GetCurrentToken(rest)) {
    token_ = rest;
    RaiseToken(kErrDdlTrailingToken, kUnexpectedToken);
  }
}

// Accepts t, MEMORY t and a qualified name such as f.t, and leaves the token after the name
// current.
void TVelDDLTableManipulation::ParseTableName() {
  Expect(kNameOrWordKinds, kErrTableNameExpectedParseTableName,
         "Table name expected, but '%s' found at line %d, column %d");
  if (IsWord("MEMORY")) {
    Memory = true;
    NextTokenExpect(kNameOrWordKinds, kErrDdlTableNameExpected,
                    "Table name expected, but '%s' found at line %d, column %d");
  }
  table_name_ = token_.text;
  NextToken();
  // Whether the first name was a qualifier shows only at the dot. For f.t, table_name_ first holds
  // "f", which moves to file_name_ before "t" replaces it.
  if (token_.kind == tktDot) {
    file_name_ = table_name_;
    NextTokenExpect({}, kErrDdlTableNameExpected,
                    "Table name expected, but '%s' found at line %d, column %d");
    table_name_ = token_.text;
    NextToken();
  }
}

// Steps to the number itself, so the caller stays on the option word before it, and returns with
// the number still current. A sign is a separate token, so the value has to be written without
// one.
int64_t TVelDDLTableManipulation::ParseInteger() {
  NextTokenExpect({tktInt}, kErrDdlIntegerExpected,
                  "Integer expected, but '%s' found at line %d, column %d");
  // strtoll sets errno on overflow but does not clear it on success, so a stale ERANGE would
  // reject a valid number. On overflow it returns a clamped value, which must not be stored.
  errno = 0;
  const long long value = std::strtoll(token_.text.c_str(), nullptr, 10);
  if (errno == ERANGE)
    RaiseToken(kErrIntegerExpectedParseInteger,
               "Integer expected, but '%s' found at line %d, column %d");
  return value;
}

// Unlike ParseInteger, this starts on the value itself, sign included, and leaves the last token
// of the value current. Integers are stored as large integers, floats as doubles and any other
// token as its text.
void TVelDDLTableManipulation::ReadSignedNumber(TVelVariant& value) {
  bool negative = false;
  if ((token_.text == "-" || token_.text == "+") && token_.kind == tktString) {
    // A sign is a token of its own; it belongs to the number after it, and without a
    // number after it there is no value to store.
    TToken next;
    if (!lexer_.PeekNextToken(next) || (next.kind != tktInt && next.kind != tktFloat)) {
      // Steps past the sign so that the error names the token that should have been a number.
      NextToken();
      RaiseToken(kErrDdlIntegerExpected, "Integer expected, but '%s' found at line %d, column %d");
    }
    // The sign has to be noted before NextToken replaces token_.
    negative = token_.text == "-";
    NextToken();
  }
  // The sign is joined to the digits before conversion, not applied afterwards:
  // -9223372036854775808 fits into 64 bits, but 9223372036854775808 alone would overflow and be
  // rejected.
  const std::string text = negative ? "-" + token_.text : token_.text;
  if (token_.kind == tktInt) {
    errno = 0;
    const long long n = std::strtoll(text.c_str(), nullptr, 10);
    if (errno == ERANGE)
      RaiseToken(kErrIntegerExpectedParseInteger,
                 "Integer expected, but '%s' found at line %d, column %d");
    value.SetAsLargeInt(n);
  } else if (token_.kind == tktFloat) {
    value.SetAsDouble(std::strtod(text.c_str(), nullptr));
  } else {
    value.Clear(stString);
    value.SetAsString(text);
  }
}

// The opening parenthesis and each comma are treated alike: a pass starts on one of them and steps
// to the element behind it. In (a INTEGER, PRIMARY KEY (a)) the first pass starts on "(" and
// ParseColumn stops at the comma; the second starts there and ParseIndexClause stops at the outer
// ")", which ends the loop.
void TVelDDLTableManipulation::ParseElements() {
  if (token_.kind != tktLeftParenthesis)
    RaiseExpectedToken(kErrLeftParenthesisExpectedParseElements, "(");
  while (token_.kind == tktLeftParenthesis || token_.kind == tktComma) {
    NextTokenExpect(kNameOrWordKinds, kErrFieldNameExpectedParseElements, kFieldNameExpected);
    // The words PRIMARY, UNIQUE, INDEX and IF are tested before the column branch, so at the start
    // of an element they open a clause and do not name a column.
    if (IsWord("PRIMARY")) {
      NextOrEnd(kErrUnexpectedEndNextTokenExpect);
      if (IsWord("KEY")) NextOrEnd(kErrUnexpectedEndNextTokenExpect);
      ParseIndexClause(true, false);
    } else if (IsWord("UNIQUE") || IsWord("INDEX")) {
      const bool unique = IsWord("UNIQUE");
      if (unique) {
        NextOrEnd(kErrUnexpectedEndNextTokenExpect);
        Expect({tktReservedWord}, kErrINDEXKeywordExpected, kIndexKeywordExpected);
        if (!IsWord("INDEX")) RaiseToken(kErrINDEXKeywordExpectedParse, kIndexKeywordExpected);
      }
      NextOrEnd(kErrUnexpectedEndNextTokenExpect);
      ParseIndexClause(false, unique);
    } else if (IsWord("IF")) {
      NextOrEnd(kErrUnexpectedEndNextTokenExpect);
      if (!IsWord("NOT")) RaiseExpectedToken(kErrNotExpectedParseElements, "NOT");
      NextOrEnd(kErrUnexpectedEndNextTokenExpect);
      if (!IsWord("EXISTS")) RaiseExpectedToken(kErrExistsExpectedParseElements, "EXISTS");
      // ParseColumn expects the column name to be current, so the step beyond EXISTS is made here.
      NextTokenExpect(kNameOrWordKinds, kErrFieldNameExpectedParseElements, kFieldNameExpected);
      ParseColumn(true);
    } else {
      ParseColumn(false);
    }
  }
  // Any other token stays current, and the base Parse raises on it.
  if (token_.kind == tktRightParenthesis) NextToken();
}

// Starts on the index name or directly on "(". The name is optional: PRIMARY KEY (a) leaves
// clause.Name empty, INDEX ix (a) sets it to "ix".
void TVelDDLTableManipulation::ParseIndexClause(bool primary, bool unique) {
  TVelSQLIndexClause clause;
  clause.Primary = primary;
  clause.Unique = unique;
  if (token_.kind != tktLeftParenthesis) {
    Expect(kNameOrWordKinds, kErrIndexNameExpected, kIndexNameExpected);
    clause.Name = token_.text;
    NextOrEnd(kErrUnexpectedEndNextTokenExpect);
  }
  if (token_.kind != tktLeftParenthesis)
    RaiseExpectedToken(kErrLeftParenthesisExpectedParseElements, "(");
  ParseIndexColumns(clause);
  indexes_.push_back(std::move(clause));
}

// Reads (a DESC, b NOCASE) into two entries, the first descending and the second case-insensitive,
// and steps past the ")". A column without options keeps the TVelIndexField defaults.
void TVelDDLTableManipulation::ParseIndexColumns(TVelSQLIndexClause& clause) {
  // The current token is "(".
  NextOrEnd(kErrUnexpectedEndNextTokenExpect);
  while (token_.kind != tktRightParenthesis) {
    Expect(kNameOrWordKinds, kErrIndexFieldNameExpected, kFieldNameExpected);
    TVelIndexField field;
    field.Name = token_.text;
    NextOrEnd(kErrUnexpectedEndNextTokenExpect);
    // Options may come in any order, and a later one overrides an earlier one of its pair. The
    // first token that is not an option ends the loop and stays current.
    while (true) {
      if (IsWord("ASC")) {
        field.Descending = false;
      } else if (IsWord("DESC")) {
        field.Descending = true;
      } else if (IsWord("CASE")) {
        field.CaseInsensitive = false;
      } else if (IsWord("NOCASE")) {
        field.CaseInsensitive = true;
      } else {
        break;
      }
      NextOrEnd(kErrUnexpectedEndNextTokenExpect);
    }
    clause.Columns.push_back(std::move(field));
    if (token_.kind == tktRightParenthesis) break;
    NextOrEnd(kErrUnexpectedEndNextTokenExpect);
  }
  NextToken();
}

// Starts on the column name and stops at the ',' or ')' behind the column, which ParseElements
// needs to see.
void TVelDDLTableManipulation::ParseColumn(bool if_not_exists) {
  TSQLFieldDef def;
  def.Name = token_.text;
  def.IfNotExists = if_not_exists;
  NextOrEnd(kErrUnexpectedEndNextTokenExpect);
  // ALTER TABLE ... MODIFY (a NOT NULL) gives no type.
  const TVelSQLType type = FindSQLTypeByName(token_.text);
  // Decides whether a type is present. A known type name is always taken as one. Otherwise a
  // reserved word, ',' or ')' means the type was left out, as with NOT in (a NOT NULL). Any other
  // token goes on to the type checks, so an unknown plain word ends in kErrUnknownFieldType, not
  // among the options.
  if (type != sqlNone || (token_.kind != tktReservedWord && token_.kind != tktComma &&
                          token_.kind != tktRightParenthesis)) {
    Expect({tktString, tktBracketedString, tktReservedWord}, kErrFieldTypeExpected,
           "Field type expected, but '%s' found at line %d, column %d");
    ParseFieldType(def);
  }
  ParseColumnOptions(def);
  field_defs_.push_back(std::move(def));
}

void TVelDDLTableManipulation::ParseFieldType(TSQLFieldDef& def) {
  const TVelSQLType type = FindSQLTypeByName(token_.text);
  if (type == sqlNone) {
    RaiseFmt(kErrUnknownFieldType, {ProgramName(token_.text), token_.line, token_.column});
  }
  def.TypeGiven = true;
  def.SQLType = type;
  // A given type counts as giving the size too: types that take none record an explicit 0, and
  // CHAR(20) replaces it with 20.
  def.SizeGiven = true;
  def.Size = 0;
  if (NeedsSize(type)) {
    NextOrEnd(kErrUnexpectedEndNextTokenExpect);
    if (token_.kind != tktLeftParenthesis) {
      RaiseToken(kErrLeftParenthesisSymbolExpectedParseFieldType,
                 "'(' symbol expected, but '%s' found at line %d, column %d");
    }
    NextTokenExpect({tktInt}, kErrDecimalConstantExpected,
                    "Decimal constant expected, but '%s' found at line %d, column %d");
    def.Size = static_cast<int32_t>(std::strtol(token_.text.c_str(), nullptr, 10));
    NextOrEnd(kErrUnexpectedEndNextTokenExpect);
    if (token_.kind != tktRightParenthesis)
      RaiseToken(kErrRightParenthesisCommaSymbolExpectedParseFieldType, kCommaOrParenthesis);
  } else if (IsAutoincType(type)) {
    TToken next;
    // Only peeks, because the option list may be missing. In (a AUTOINC, b INTEGER) the next token
    // is the comma, which must be left for ParseColumnOptions.
    if (lexer_.PeekNextToken(next) && next.kind == tktLeftParenthesis) {
      NextToken();
      ParseAutoincOptions(def);
    }
  }
  // Steps past the last token of the type, which is the type word itself, the ")" of the size or
  // the ")" of the autoinc options.
  NextToken();
}

// Takes the options in any order. It returns with ")" current, and ParseFieldType then steps past
// it.
void TVelDDLTableManipulation::ParseAutoincOptions(TSQLFieldDef& def) {
  // The current token is "("; the one after the options' ")" stays current.
  while (true) {
    NextOrEnd(kErrUnexpectedEndParseAutoincOptions);
    if (token_.kind == tktRightParenthesis) return;
    if (token_.kind == tktComma) continue;
    if (IsWord("INCREMENT")) {
      def.IncrementGiven = true;
      // ParseInteger leaves the number current, and the NextOrEnd at the top of the loop moves off
      // it.
      def.Increment = ParseInteger();
    } else if (IsWord("INITIALVALUE")) {
      def.InitialValueGiven = true;
      def.InitialValue = ParseInteger();
    } else if (IsWord("MINVALUE")) {
      def.AutoincMinGiven = true;
      def.AutoincMin = ParseInteger();
    } else if (IsWord("MAXVALUE")) {
      def.AutoincMaxGiven = true;
      def.AutoincMax = ParseInteger();
    } else if (IsWord("NOMINVALUE")) {
      // The "no limit" words store a real bound, 0 here and the largest 64-bit value for
      // NOMAXVALUE, with the Given flag set. The column options of the same name clear the bound
      // instead.
      def.AutoincMinGiven = true;
      def.AutoincMin = 0;
    } else if (IsWord("NOMAXVALUE")) {
      def.AutoincMaxGiven = true;
      def.AutoincMax = std::numeric_limits<int64_t>::max();
    } else if (IsWord("CYCLED") || IsWord("NOCYCLED")) {
      def.CycledGiven = true;
      def.Cycled = IsWord("CYCLED");
    } else if (token_.kind == tktString || token_.kind == tktReservedWord) {
      const TVelSQLType word = FindSQLTypeByName(token_.text);
      // A type word is accepted only while the type is still plain sqlAutoInc. An unknown word is
      // then reported as an unsupported type; once the type has been narrowed, to sqlAutoIncWord
      // for example, a further word is an unexpected token.
      if (def.SQLType != sqlAutoInc || word == sqlNone) {
        if (def.SQLType == sqlAutoInc) {
          RaiseFmt(kErrUnsupportedAutoincDataType,
                   {ProgramName(token_.text), token_.line, token_.column});
        }
        RaiseToken(kErrUnexpectedTokenParseAutoincOptions, kUnexpectedToken);
      }
      const TVelSQLType autoinc = AutoincOf(word);
      // The word names a type, but one with no autoinc form.
      if (autoinc == sqlNone) {
        RaiseFmt(kErrUnsupportedAutoincDataType,
                 {ProgramName(token_.text), token_.line, token_.column});
      }
      // AUTOINC(INTEGER) keeps the plain AUTOINC; any other word changes the type once.
      def.SQLType = autoinc;
    } else {
      RaiseToken(kErrUnexpectedTokenParseAutoincOptions, kUnexpectedToken);
    }
  }
}

// Handles options until the ',' or ')' that closes the column; running out of tokens before that
// raises. The Given flags separate an option that was written from one left out, so a stated NULL
// differs from no statement about null at all.
void TVelDDLTableManipulation::ParseColumnOptions(TSQLFieldDef& def) {
  // Run after an option has been read completely, to catch a stray token behind it: the 5 in NOT
  // NULL 5 raises, while a further word, ',' or ')' passes.
  const auto check_next = [this] {
    if (token_.kind == tktNone) RaiseEnd(kErrUnexpectedEndNextTokenExpect);
    if (token_.kind != tktString && token_.kind != tktQuotedString &&
        token_.kind != tktBracketedString && token_.kind != tktReservedWord &&
        token_.kind != tktRightParenthesis && token_.kind != tktComma) {
      RaiseToken(kErrRightParenthesisCommaSymbolExpectedParseColumnOptions, kCommaOrParenthesis);
    }
  };
  while (token_.kind != tktComma && token_.kind != tktRightParenthesis) {
    if (token_.kind == tktNone) RaiseEnd(kErrUnexpectedEndNextTokenExpect);
    if (IsWord("NOT")) {
      NextOrEnd(kErrUnexpectedEndNextTokenExpect);
      if (!IsWord("NULL")) {
        // A reserved word in place of NULL and a token of another kind are reported with different
        // codes.
        RaiseToken(token_.kind == tktReservedWord ? 2011 : kErrNULLExpected,
                   "'NULL' expected (for NOT NULL), but '%s' found at line %d, column %d");
      }
      def.RequiredGiven = true;
      def.Required = true;
      NextOrEnd(kErrUnexpectedEndNextTokenExpect);
      check_next();
    } else if (IsWord("NULL")) {
      def.RequiredGiven = true;
      def.Required = false;
      NextOrEnd(kErrUnexpectedEndNextTokenExpect);
      check_next();
    } else if (IsWord("BLOBBLOCKSIZE")) {
      def.BlobBlockSizeGiven = true;
      // ParseInteger ends on the number, so a separate step is needed before the following token
      // can be checked.
      def.BlobBlockSize = static_cast<int32_t>(ParseInteger());
      NextOrEnd(kErrUnexpectedEndNextTokenExpect);
      check_next();
    } else if (IsWord("BLOBCOMPRESSIONMODE")) {
      def.CompressionModeGiven = true;
      def.CompressionMode = static_cast<uint8_t>(ParseInteger());
      NextOrEnd(kErrUnexpectedEndNextTokenExpect);
      check_next();
    } else if (IsWord("BLOBCOMPRESSIONALGORITHM")) {
      NextOrEnd(kErrUnexpectedEndNextTokenExpect);
      def.CompressionAlgorithmGiven = true;
      def.CompressionAlgorithm = CompressionAlgorithmFromName(token_.text);
      NextOrEnd(kErrUnexpectedEndNextTokenExpect);
      check_next();
    } else if (IsWord("DEFAULT")) {
      // A second DEFAULT is an error naming the column, whereas a repeated NULL, MINVALUE or
      // MAXVALUE option overwrites the earlier one.
      if (def.DefaultGiven) {
        RaiseFmt(kErrDefaultValueColumn, {ProgramName(def.Name)});
      }
      NextOrEnd(kErrUnexpectedEndNextTokenExpect);
      def.DefaultGiven = true;
      // DEFAULT NULL still counts as a given default, with a value of type stNone, and so differs
      // from a column without DEFAULT.
      if (IsWord("NULL")) {
        def.Default.Clear(stNone);
      } else {
        ReadSignedNumber(def.Default);
      }
      NextOrEnd(kErrUnexpectedEndNextTokenExpect);
    } else if (IsWord("MINVALUE") || IsWord("MAXVALUE")) {
      // The word has to be remembered now, because the next step replaces token_.
      const bool min = IsWord("MINVALUE");
      NextOrEnd(kErrUnexpectedEndNextTokenExpect);
      TVelVariant value;
      ReadSignedNumber(value);
      // ReadSignedNumber may return an integer, a float or a string; converting gives the bounds
      // one type however they were written.
      value.ConvertTo(stLargeInt);
      (min ? def.MinGiven : def.MaxGiven) = true;
      (min ? def.Min : def.Max).Assign(value, true);
      NextOrEnd(kErrUnexpectedEndNextTokenExpect);
    } else if (IsWord("NOMINVALUE") || IsWord("NOMAXVALUE")) {
      // Sets the flag but clears the value, which records an explicit "no bound" as opposed to an
      // option that was not written.
      const bool min = IsWord("NOMINVALUE");
      (min ? def.MinGiven : def.MaxGiven) = true;
      (min ? def.Min : def.Max).Clear(stNone);
      NextOrEnd(kErrUnexpectedEndNextTokenExpect);
    } else if (IsWord("PRIMARY") || IsWord("UNIQUE")) {
      // A key on a single column becomes an unnamed index clause in the same list as the
      // table-level ones, so a INTEGER PRIMARY KEY ends up beside what PRIMARY KEY (a) would add.
      TVelSQLIndexClause clause;
      clause.Primary = IsWord("PRIMARY");
      clause.Unique = !clause.Primary;
      clause.Columns.push_back({def.Name, false, false});
      indexes_.push_back(std::move(clause));
      NextOrEnd(kErrUnexpectedEndNextTokenExpect);
      if (IsWord("KEY")) NextOrEnd(kErrUnexpectedEndNextTokenExpect);
    } else {
      NextOrEnd(kErrUnexpectedEndNextTokenExpect);
    }
  }
}

// ---- CREATE TABLE

TVelDDLCreateTable::TVelDDLCreateTable(TVelLexer& lexer, TVelSQLQueryContext& context,
                                       TVelQuery* query)
    : TVelDDLTableManipulation(lexer, context, query) {}

// IF NOT EXISTS comes before the table name and is remembered for Execute, since parsing does not
// look at the table.
void TVelDDLCreateTable::Parse() {
  // The current token is TABLE.
  if (!NextToken()) Raise(kErrBlankCreateTable);
  if (IsWord("IF")) {
    NextOrEnd(kErrUnexpectedEndNextTokenExpect);
    if (!IsWord("NOT")) RaiseExpectedToken(kErrNotExpected, "NOT");
    NextOrEnd(kErrUnexpectedEndNextTokenExpect);
    if (!IsWord("EXISTS")) RaiseExpectedToken(kErrExistsExpectedParse, "EXISTS");
    NextOrEnd(kErrUnexpectedEndNextTokenExpect);
    if_not_exists_ = true;
  }
  ParseTableName();
  ParseElements();
  // The qualified call picks the base check for leftover tokens; an unqualified Parse() would call
  // this method again.
  TVelDDLTableManipulation::Parse();
}

void TVelDDLCreateTable::Execute(bool, TVelExprCursor*, TVelExprOperator*, bool&, bool) {
  RowsAffected = 0;
  TVelSQLTableActions& actions = Actions();
  const TVelAOTableSpec spec = TableSpec();
  // An existing table ends the command quietly after IF NOT EXISTS and raises otherwise. That
  // error is raised outside Wrapped, so it keeps its own code and is not reported as a failed
  // creation.
  if (actions.TableExists(spec)) {
    if (if_not_exists_) return;
    RaiseFmt(kErrCannotCreateTable, {ProgramName(table_name_)});
  }
  // Capturing by reference works because Wrapped runs the operation before it returns.
  Wrapped(kErrCreateTableFailed, "Error creating table: '%s'",
          [&] { actions.CreateTable(spec, field_defs_, indexes_); });
}

// ---- DROP TABLE

TVelDDLDropTable::TVelDDLDropTable(TVelLexer& lexer, TVelSQLQueryContext& context,
                                   TVelQuery* query)
    : TVelDDLTableManipulation(lexer, context, query) {}

void TVelDDLDropTable::Parse() {
  if (!NextToken()) Raise(kErrBlankDropTable);
  // IF EXISTS is checked for syntax but sets no flag: Execute tests for the table in both cases.
  if (IsWord("IF")) {
    NextOrEnd(kErrUnexpectedEndNextTokenExpect);
    if (!IsWord("EXISTS")) RaiseExpectedToken(kErrExistsExpected, "EXISTS");
    NextOrEnd(kErrUnexpectedEndNextTokenExpect);
  }
  ParseTableName();
  TVelDDLTableManipulation::Parse();
}

void TVelDDLDropTable::Execute(bool, TVelExprCursor*, TVelExprOperator*, bool&, bool) {
  RowsAffected = 0;
  TVelSQLTableActions& actions = Actions();
  const TVelAOTableSpec spec = TableSpec();
  // The existence test is inside the operation, so its failure is reported as a failed drop too.
  // For a missing table nothing is called.
  Wrapped(kErrDropTableFailed, "Error dropping table: '%s'", [&] {
    if (actions.TableExists(spec)) actions.DropTable(spec);
  });
}

// ---- TRUNCATE

TVelDDLTruncateTable::TVelDDLTruncateTable(TVelLexer& lexer, TVelSQLQueryContext& context,
                                           TVelQuery* query)
    : TVelDDLTableManipulation(lexer, context, query) {}

void TVelDDLTruncateTable::Parse() {
  // The current token is TRUNCATE.
  if (!NextToken()) Raise(kErrBlankTruncateTable);
  // TABLE is optional, and the right-hand step is made only when it is there. TRUNCATE and
  // TRUNCATE TABLE with nothing behind them give the same error.
  if (IsWord("TABLE") && !NextToken()) Raise(kErrBlankTruncateTable);
  ParseTableName();
  TVelDDLTableManipulation::Parse();
}

void TVelDDLTruncateTable::Execute(bool, TVelExprCursor*, TVelExprOperator*, bool&, bool) {
  RowsAffected = 0;
  TVelSQLTableActions& actions = Actions();
  const TVelAOTableSpec spec = TableSpec();
  Wrapped(kErrTruncateTableFailed, "Error truncating table: '%s'", [&] {
    if (actions.TableExists(spec)) actions.EmptyTable(spec);
  });
}

// ---- ALTER TABLE

TVelDDLAlterTable::TVelDDLAlterTable(TVelLexer& lexer, TVelSQLQueryContext& context,
                                     TVelQuery* query)
    : TVelDDLTableManipulation(lexer, context, query) {}

// Fills alteration_, whose Kind tells which of its other fields carry the change: Columns and
// Indexes for ADD and MODIFY, DropColumns for DROP, and the names for RENAME.
void TVelDDLAlterTable::Parse() {
  // The current token is TABLE.
  if (!NextToken()) Raise(kErrBlankAlterTable);
  ParseTableName();
  // A token that is no reserved word is rejected here with one code; a reserved word that starts
  // no alteration reaches the last branch and gets another.
  if (token_.kind != tktReservedWord) {
    RaiseToken(kErrADDDROPMODIFYKeywordExpectedParse,
               "ADD, DROP or MODIFY keyword expected, but '%s' found at line %d, column %d");
  }
  if (IsWord("ADD") || IsWord("MODIFY")) {
    alteration_.Kind = IsWord("ADD") ? TVelSQLAlteration::kAdd : TVelSQLAlteration::kModify;
    NextOrEnd(kErrUnexpectedEndNextTokenExpect);
    // ADD and MODIFY share the CREATE TABLE element syntax, parentheses included; only Kind tells
    // them apart.
    ParseElements();
  } else if (IsWord("DROP")) {
    alteration_.Kind = TVelSQLAlteration::kDrop;
    NextOrEnd(kErrUnexpectedEndNextTokenExpect);
    // DROP COLUMN a, b and DROP (a, b): the word or parenthesis before the first name is
    // passed over, never the first name itself.
    if (IsWord("COLUMN") || token_.kind == tktLeftParenthesis)
      NextOrEnd(kErrUnexpectedEndNextTokenExpect);
    while (true) {
      Expect(kNameOrWordKinds, kErrFieldNameExpected, kFieldNameExpected);
      alteration_.DropColumns.push_back(token_.text);
      // The list may be the end of the statement, so NextToken is allowed to fail here. After a
      // comma another name is required, and the step there raises at the end.
      if (!NextToken() || token_.kind != tktComma) break;
      NextOrEnd(kErrUnexpectedEndNextTokenExpect);
    }
    // DROP (a, b): the closing parenthesis belongs to the list.
    if (token_.kind == tktRightParenthesis) NextToken();
  } else if (IsWord("RENAME")) {
    NextOrEnd(kErrUnexpectedEndNextTokenExpect);
    // RENAME TO b renames the table; RENAME a TO b and RENAME COLUMN a TO b rename a column, so
    // the word right after RENAME decides.
    if (IsWord("TO")) {
      alteration_.Kind = TVelSQLAlteration::kRenameTable;
      NextOrEnd(kErrUnexpectedEndNextTokenExpect);
      alteration_.NewName = token_.text;
    } else {
      alteration_.Kind = TVelSQLAlteration::kRenameColumn;
      if (IsWord("COLUMN")) NextOrEnd(kErrUnexpectedEndNextTokenExpect);
      alteration_.OldName = token_.text;
      NextOrEnd(kErrUnexpectedEndNextTokenExpect);
      if (!IsWord("TO")) RaiseExpectedToken(kErrToExpected, "TO");
      NextOrEnd(kErrUnexpectedEndNextTokenExpect);
      alteration_.NewName = token_.text;
    }
    NextToken();
  } else {
    RaiseToken(kErrADDDROPMODIFYKeywordExpected,
               "ADD, DROP or MODIFY keyword expected, but '%s' found at line %d, column %d");
  }
  TVelDDLTableManipulation::Parse();
  // These point at members of this same object, so alteration_ is usable only while the command
  // lives, and a copy of it still refers to this command's lists.
  alteration_.Columns = &field_defs_;
  alteration_.Indexes = &indexes_;
}

void TVelDDLAlterTable::Execute(bool, TVelExprCursor*, TVelExprOperator*, bool&, bool) {
  RowsAffected = 0;
  TVelSQLTableActions& actions = Actions();
  // TableSpec() is evaluated inside the operation, so a failure there is also reported as
  // kErrAlterTableFailed.
  Wrapped(kErrAlterTableFailed, "Error altering table: '%s'",
          [&] { actions.AlterTable(TableSpec(), alteration_); });
}

// ---- RENAME TABLE

TVelDDLRenameTable::TVelDDLRenameTable(TVelLexer& lexer, TVelSQLQueryContext& context,
                                       TVelQuery* query)
    : TVelDDLAlterTable(lexer, context, query) {}

// Reads a TO b into the same Kind and NewName that ALTER TABLE a RENAME TO b produces.
void TVelDDLRenameTable::Parse() {
  // RENAME and an optional TABLE are behind; the old name is current or ends the command.
  if (!GetCurrentToken()) Raise(kErrBlankRenameTable);
  ParseTableName();
  if (!IsWord("TO")) RaiseExpectedToken(kErrToExpectedParse, "TO");
  NextOrEnd(kErrUnexpectedEndNextTokenExpect);
  alteration_.Kind = TVelSQLAlteration::kRenameTable;
  alteration_.NewName = token_.text;
  NextToken();
  // Calls the base check directly; going through TVelDDLAlterTable::Parse would look for a table
  // name and an ALTER keyword again.
  TVelDDLTableManipulation::Parse();
}

}  // namespace vel
