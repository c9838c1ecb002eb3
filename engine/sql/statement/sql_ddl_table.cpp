#include "engine/sql/statement/sql_ddl_table.h"

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <limits>

#include "engine/core/base/compression.h"
#include "engine/core/base/vel_exception.h"
#include "engine/sql/expr/expression.h"

namespace vel {

namespace {

constexpr const char* kFieldNameExpected =
    "Field name expected, but '%s' found at line %d, column %d";
constexpr const char* kIndexKeywordExpected =
    "'INDEX' keyword expected, but '%s' found at line %d, column %d";
constexpr const char* kIndexNameExpected =
    "index name expected, but '%s' found at line %d, column %d";
constexpr const char* kCommaOrParenthesis =
    "')' or ',' symbol expected, but '%s' found at line %d, column %d";
constexpr const char* kUnexpectedToken = "Unexpected token '%s' found at line %d, column %d";

bool IsAutoincType(TVelSQLType type) { return type >= sqlAutoInc && type <= sqlAutoIncCardinal; }

bool NeedsSize(TVelSQLType type) {
  return (type >= sqlChar && type <= sqlWideString) || type == sqlGuid || type == sqlBytes ||
         type == sqlVarBytes;
}

// The autoinc type an integer type word gives inside AUTOINC( ... ).
TVelSQLType AutoincOf(TVelSQLType type) {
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

void TVelDDLTableManipulation::Parse() {
  TToken rest;
  if (lexer_.GetCurrentToken(rest)) {
    token_ = rest;
    RaiseToken(30246, kUnexpectedToken);
  }
}

void TVelDDLTableManipulation::ParseTableName() {
  Expect(kNameOrWordKinds, 30230, "Table name expected, but '%s' found at line %d, column %d");
  if (IsWord("MEMORY")) {
    Memory = true;
    NextTokenExpect(kNameOrWordKinds, 30231,
                    "Table name expected, but '%s' found at line %d, column %d");
  }
  table_name_ = token_.text;
  NextToken();
  if (token_.kind == tktDot) {
    file_name_ = table_name_;
    NextTokenExpect({}, 30231, "Table name expected, but '%s' found at line %d, column %d");
    table_name_ = token_.text;
    NextToken();
  }
}

int64_t TVelDDLTableManipulation::ParseInteger() {
  NextTokenExpect({tktInt}, 30292, "Integer expected, but '%s' found at line %d, column %d");
  errno = 0;
  const long long value = std::strtoll(token_.text.c_str(), nullptr, 10);
  if (errno == ERANGE) RaiseToken(30291, "Integer expected, but '%s' found at line %d, column %d");
  return value;
}

void TVelDDLTableManipulation::ReadSignedNumber(TVelVariant& value) {
  bool negative = false;
  if ((token_.text == "-" || token_.text == "+") && token_.kind == tktString) {
    // A sign is a token of its own; it belongs to the number after it, and without a
    // number after it there is no value to store.
    TToken next;
    if (!lexer_.PeekNextToken(next) || (next.kind != tktInt && next.kind != tktFloat)) {
      NextToken();
      RaiseToken(30292, "Integer expected, but '%s' found at line %d, column %d");
    }
    negative = token_.text == "-";
    NextToken();
  }
  const std::string text = negative ? "-" + token_.text : token_.text;
  if (token_.kind == tktInt) {
    errno = 0;
    const long long n = std::strtoll(text.c_str(), nullptr, 10);
    if (errno == ERANGE) RaiseToken(30291, "Integer expected, but '%s' found at line %d, column %d");
    value.SetAsLargeInt(n);
  } else if (token_.kind == tktFloat) {
    value.SetAsDouble(std::strtod(text.c_str(), nullptr));
  } else {
    value.Clear(stString);
    value.SetAsString(text);
  }
}

void TVelDDLTableManipulation::ParseElements() {
  if (token_.kind != tktLeftParenthesis) RaiseExpectedToken(30226, "(");
  while (token_.kind == tktLeftParenthesis || token_.kind == tktComma) {
    NextTokenExpect(kNameOrWordKinds, 30227, kFieldNameExpected);
    if (IsWord("PRIMARY")) {
      NextOrEnd(30161);
      if (IsWord("KEY")) NextOrEnd(30161);
      ParseIndexClause(true, false);
    } else if (IsWord("UNIQUE") || IsWord("INDEX")) {
      const bool unique = IsWord("UNIQUE");
      if (unique) {
        NextOrEnd(30161);
        Expect({tktReservedWord}, 30267, kIndexKeywordExpected);
        if (!IsWord("INDEX")) RaiseToken(30268, kIndexKeywordExpected);
      }
      NextOrEnd(30161);
      ParseIndexClause(false, unique);
    } else if (IsWord("IF")) {
      NextOrEnd(30161);
      if (!IsWord("NOT")) RaiseExpectedToken(30488, "NOT");
      NextOrEnd(30161);
      if (!IsWord("EXISTS")) RaiseExpectedToken(30489, "EXISTS");
      NextTokenExpect(kNameOrWordKinds, 30227, kFieldNameExpected);
      ParseColumn(true);
    } else {
      ParseColumn(false);
    }
  }
  if (token_.kind == tktRightParenthesis) NextToken();
}

void TVelDDLTableManipulation::ParseIndexClause(bool primary, bool unique) {
  TVelSQLIndexClause clause;
  clause.Primary = primary;
  clause.Unique = unique;
  if (token_.kind != tktLeftParenthesis) {
    Expect(kNameOrWordKinds, 30269, kIndexNameExpected);
    clause.Name = token_.text;
    NextOrEnd(30161);
  }
  if (token_.kind != tktLeftParenthesis) RaiseExpectedToken(30226, "(");
  ParseIndexColumns(clause);
  indexes_.push_back(std::move(clause));
}

void TVelDDLTableManipulation::ParseIndexColumns(TVelSQLIndexClause& clause) {
  // The current token is "(".
  NextOrEnd(30161);
  while (token_.kind != tktRightParenthesis) {
    Expect(kNameOrWordKinds, 30274, kFieldNameExpected);
    TVelIndexField field;
    field.Name = token_.text;
    NextOrEnd(30161);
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
      NextOrEnd(30161);
    }
    clause.Columns.push_back(std::move(field));
    if (token_.kind == tktRightParenthesis) break;
    NextOrEnd(30161);
  }
  NextToken();
}

void TVelDDLTableManipulation::ParseColumn(bool if_not_exists) {
  TSQLFieldDef def;
  def.Name = token_.text;
  def.IfNotExists = if_not_exists;
  NextOrEnd(30161);
  // ALTER TABLE ... MODIFY (a NOT NULL) gives no type.
  const TVelSQLType type = FindSQLTypeByName(token_.text);
  if (type != sqlNone || (token_.kind != tktReservedWord && token_.kind != tktComma &&
                          token_.kind != tktRightParenthesis)) {
    Expect({tktString, tktBracketedString, tktReservedWord}, 30228,
           "Field type expected, but '%s' found at line %d, column %d");
    ParseFieldType(def);
  }
  ParseColumnOptions(def);
  field_defs_.push_back(std::move(def));
}

void TVelDDLTableManipulation::ParseFieldType(TSQLFieldDef& def) {
  const TVelSQLType type = FindSQLTypeByName(token_.text);
  if (type == sqlNone) {
    RaiseFmt(30232, "Unknown field type '%s' at line %d, column %d",
             {token_.text, token_.line, token_.column});
  }
  def.TypeGiven = true;
  def.SQLType = type;
  def.SizeGiven = true;
  def.Size = 0;
  if (NeedsSize(type)) {
    NextOrEnd(30161);
    if (token_.kind != tktLeftParenthesis) {
      RaiseToken(30233, "'(' symbol expected, but '%s' found at line %d, column %d");
    }
    NextTokenExpect({tktInt}, 30235, "Decimal constant expected, but '%s' found at line %d, column %d");
    def.Size = static_cast<int32_t>(std::strtol(token_.text.c_str(), nullptr, 10));
    NextOrEnd(30161);
    if (token_.kind != tktRightParenthesis) RaiseToken(30236, kCommaOrParenthesis);
  } else if (IsAutoincType(type)) {
    TToken next;
    if (lexer_.PeekNextToken(next) && next.kind == tktLeftParenthesis) {
      NextToken();
      ParseAutoincOptions(def);
    }
  }
  NextToken();
}

void TVelDDLTableManipulation::ParseAutoincOptions(TSQLFieldDef& def) {
  // The current token is "("; the one after the options' ")" stays current.
  while (true) {
    NextOrEnd(30290);
    if (token_.kind == tktRightParenthesis) return;
    if (token_.kind == tktComma) continue;
    if (IsWord("INCREMENT")) {
      def.IncrementGiven = true;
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
      if (def.SQLType != sqlAutoInc || word == sqlNone) {
        if (def.SQLType == sqlAutoInc) {
          RaiseFmt(30295, "Unsupported Autoinc DataType (%s) found at line %d, column %d",
                   {token_.text, token_.line, token_.column});
        }
        RaiseToken(30294, kUnexpectedToken);
      }
      const TVelSQLType autoinc = AutoincOf(word);
      if (autoinc == sqlNone) {
        RaiseFmt(30295, "Unsupported Autoinc DataType (%s) found at line %d, column %d",
                 {token_.text, token_.line, token_.column});
      }
      // AUTOINC(INTEGER) keeps the plain AUTOINC; any other word changes the type once.
      def.SQLType = autoinc;
    } else {
      RaiseToken(30294, kUnexpectedToken);
    }
  }
}

void TVelDDLTableManipulation::ParseColumnOptions(TSQLFieldDef& def) {
  const auto check_next = [this] {
    if (token_.kind == tktNone) RaiseEnd(30161);
    if (token_.kind != tktString && token_.kind != tktQuotedString &&
        token_.kind != tktBracketedString && token_.kind != tktReservedWord &&
        token_.kind != tktRightParenthesis && token_.kind != tktComma) {
      RaiseToken(30229, kCommaOrParenthesis);
    }
  };
  while (token_.kind != tktComma && token_.kind != tktRightParenthesis) {
    if (token_.kind == tktNone) RaiseEnd(30161);
    if (IsWord("NOT")) {
      NextOrEnd(30161);
      if (!IsWord("NULL")) {
        RaiseToken(token_.kind == tktReservedWord ? 2011 : 30237,
                   "'NULL' expected (for NOT NULL), but '%s' found at line %d, column %d");
      }
      def.RequiredGiven = true;
      def.Required = true;
      NextOrEnd(30161);
      check_next();
    } else if (IsWord("NULL")) {
      def.RequiredGiven = true;
      def.Required = false;
      NextOrEnd(30161);
      check_next();
    } else if (IsWord("BLOBBLOCKSIZE")) {
      def.BlobBlockSizeGiven = true;
      def.BlobBlockSize = static_cast<int32_t>(ParseInteger());
      NextOrEnd(30161);
      check_next();
    } else if (IsWord("BLOBCOMPRESSIONMODE")) {
      def.CompressionModeGiven = true;
      def.CompressionMode = static_cast<uint8_t>(ParseInteger());
      NextOrEnd(30161);
      check_next();
    } else if (IsWord("BLOBCOMPRESSIONALGORITHM")) {
      NextOrEnd(30161);
      def.CompressionAlgorithmGiven = true;
      def.CompressionAlgorithm = CompressionAlgorithmFromName(token_.text);
      NextOrEnd(30161);
      check_next();
    } else if (IsWord("DEFAULT")) {
      if (def.DefaultGiven) {
        RaiseFmt(30299, "default value for column '%s' declared twice", {def.Name});
      }
      NextOrEnd(30161);
      def.DefaultGiven = true;
      if (IsWord("NULL")) {
        def.Default.Clear(stNone);
      } else {
        ReadSignedNumber(def.Default);
      }
      NextOrEnd(30161);
    } else if (IsWord("MINVALUE") || IsWord("MAXVALUE")) {
      const bool min = IsWord("MINVALUE");
      NextOrEnd(30161);
      TVelVariant value;
      ReadSignedNumber(value);
      value.ConvertTo(stLargeInt);
      (min ? def.MinGiven : def.MaxGiven) = true;
      (min ? def.Min : def.Max).Assign(value, true);
      NextOrEnd(30161);
    } else if (IsWord("NOMINVALUE") || IsWord("NOMAXVALUE")) {
      const bool min = IsWord("NOMINVALUE");
      (min ? def.MinGiven : def.MaxGiven) = true;
      (min ? def.Min : def.Max).Clear(stNone);
      NextOrEnd(30161);
    } else if (IsWord("PRIMARY") || IsWord("UNIQUE")) {
      TVelSQLIndexClause clause;
      clause.Primary = IsWord("PRIMARY");
      clause.Unique = !clause.Primary;
      clause.Columns.push_back({def.Name, false, false});
      indexes_.push_back(std::move(clause));
      NextOrEnd(30161);
      if (IsWord("KEY")) NextOrEnd(30161);
    } else {
      NextOrEnd(30161);
    }
  }
}

// ---- CREATE TABLE

TVelDDLCreateTable::TVelDDLCreateTable(TVelLexer& lexer, TVelSQLQueryContext& context,
                                       TVelQuery* query)
    : TVelDDLTableManipulation(lexer, context, query) {}

void TVelDDLCreateTable::Parse() {
  // The current token is TABLE.
  if (!NextToken()) Raise(30249, "Blank SQL command");
  if (IsWord("IF")) {
    NextOrEnd(30161);
    if (!IsWord("NOT")) RaiseExpectedToken(30486, "NOT");
    NextOrEnd(30161);
    if (!IsWord("EXISTS")) RaiseExpectedToken(30487, "EXISTS");
    NextOrEnd(30161);
    if_not_exists_ = true;
  }
  ParseTableName();
  ParseElements();
  TVelDDLTableManipulation::Parse();
}

void TVelDDLCreateTable::Execute(bool, TVelExprCursor*, TVelExprOperator*, bool&, bool) {
  RowsAffected = 0;
  TVelSQLTableActions& actions = Actions();
  const TVelAOTableSpec spec = TableSpec();
  if (actions.TableExists(spec)) {
    if (if_not_exists_) return;
    RaiseFmt(30247, "Cannot create table. Table '%s' already exists", {table_name_});
  }
  Wrapped(30248, "Error creating table: '%s'",
          [&] { actions.CreateTable(spec, field_defs_, indexes_); });
}

// ---- DROP TABLE

TVelDDLDropTable::TVelDDLDropTable(TVelLexer& lexer, TVelSQLQueryContext& context,
                                   TVelQuery* query)
    : TVelDDLTableManipulation(lexer, context, query) {}

void TVelDDLDropTable::Parse() {
  if (!NextToken()) Raise(30251, "Blank SQL command");
  if (IsWord("IF")) {
    NextOrEnd(30161);
    if (!IsWord("EXISTS")) RaiseExpectedToken(30485, "EXISTS");
    NextOrEnd(30161);
  }
  ParseTableName();
  TVelDDLTableManipulation::Parse();
}

void TVelDDLDropTable::Execute(bool, TVelExprCursor*, TVelExprOperator*, bool&, bool) {
  RowsAffected = 0;
  TVelSQLTableActions& actions = Actions();
  const TVelAOTableSpec spec = TableSpec();
  Wrapped(30250, "Error dropping table: '%s'", [&] {
    if (actions.TableExists(spec)) actions.DropTable(spec);
  });
}

// ---- TRUNCATE

TVelDDLTruncateTable::TVelDDLTruncateTable(TVelLexer& lexer, TVelSQLQueryContext& context,
                                           TVelQuery* query)
    : TVelDDLTableManipulation(lexer, context, query) {}

void TVelDDLTruncateTable::Parse() {
  // The current token is TRUNCATE.
  if (!NextToken()) Raise(30490, "Blank SQL command");
  if (IsWord("TABLE") && !NextToken()) Raise(30490, "Blank SQL command");
  ParseTableName();
  TVelDDLTableManipulation::Parse();
}

void TVelDDLTruncateTable::Execute(bool, TVelExprCursor*, TVelExprOperator*, bool&, bool) {
  RowsAffected = 0;
  TVelSQLTableActions& actions = Actions();
  const TVelAOTableSpec spec = TableSpec();
  Wrapped(30491, "Error truncating table: '%s'", [&] {
    if (actions.TableExists(spec)) actions.EmptyTable(spec);
  });
}

// ---- ALTER TABLE

TVelDDLAlterTable::TVelDDLAlterTable(TVelLexer& lexer, TVelSQLQueryContext& context,
                                     TVelQuery* query)
    : TVelDDLTableManipulation(lexer, context, query) {}

void TVelDDLAlterTable::Parse() {
  // The current token is TABLE.
  if (!NextToken()) Raise(30261, "Blank SQL command");
  ParseTableName();
  if (token_.kind != tktReservedWord) {
    RaiseToken(30253, "ADD, DROP or MODIFY keyword expected, but '%s' found at line %d, column %d");
  }
  if (IsWord("ADD") || IsWord("MODIFY")) {
    alteration_.Kind = IsWord("ADD") ? TVelSQLAlteration::kAdd : TVelSQLAlteration::kModify;
    NextOrEnd(30161);
    ParseElements();
  } else if (IsWord("DROP")) {
    alteration_.Kind = TVelSQLAlteration::kDrop;
    NextOrEnd(30161);
    // DROP COLUMN a, b and DROP (a, b): the word or parenthesis before the first name is
    // passed over, never the first name itself.
    if (IsWord("COLUMN") || token_.kind == tktLeftParenthesis) NextOrEnd(30161);
    while (true) {
      Expect(kNameOrWordKinds, 10408, kFieldNameExpected);
      alteration_.DropColumns.push_back(token_.text);
      if (!NextToken() || token_.kind != tktComma) break;
      NextOrEnd(30161);
    }
    // DROP (a, b): the closing parenthesis belongs to the list.
    if (token_.kind == tktRightParenthesis) NextToken();
  } else if (IsWord("RENAME")) {
    NextOrEnd(30161);
    if (IsWord("TO")) {
      alteration_.Kind = TVelSQLAlteration::kRenameTable;
      NextOrEnd(30161);
      alteration_.NewName = token_.text;
    } else {
      alteration_.Kind = TVelSQLAlteration::kRenameColumn;
      if (IsWord("COLUMN")) NextOrEnd(30161);
      alteration_.OldName = token_.text;
      NextOrEnd(30161);
      if (!IsWord("TO")) RaiseExpectedToken(30352, "TO");
      NextOrEnd(30161);
      alteration_.NewName = token_.text;
    }
    NextToken();
  } else {
    RaiseToken(30252, "ADD, DROP or MODIFY keyword expected, but '%s' found at line %d, column %d");
  }
  TVelDDLTableManipulation::Parse();
  alteration_.Columns = &field_defs_;
  alteration_.Indexes = &indexes_;
}

void TVelDDLAlterTable::Execute(bool, TVelExprCursor*, TVelExprOperator*, bool&, bool) {
  RowsAffected = 0;
  TVelSQLTableActions& actions = Actions();
  Wrapped(30265, "Error altering table: '%s'",
          [&] { actions.AlterTable(TableSpec(), alteration_); });
}

// ---- RENAME TABLE

TVelDDLRenameTable::TVelDDLRenameTable(TVelLexer& lexer, TVelSQLQueryContext& context,
                                       TVelQuery* query)
    : TVelDDLAlterTable(lexer, context, query) {}

void TVelDDLRenameTable::Parse() {
  // RENAME and an optional TABLE are behind; the old name is current or ends the command.
  if (!GetCurrentToken()) Raise(30354, "Blank SQL command");
  ParseTableName();
  if (!IsWord("TO")) RaiseExpectedToken(30355, "TO");
  NextOrEnd(30161);
  alteration_.Kind = TVelSQLAlteration::kRenameTable;
  alteration_.NewName = token_.text;
  NextToken();
  TVelDDLTableManipulation::Parse();
}

}  // namespace vel
