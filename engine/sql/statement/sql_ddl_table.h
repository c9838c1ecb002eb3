#pragma once
// CREATE TABLE, DROP TABLE, TRUNCATE, ALTER TABLE and RENAME TABLE. The statements parse
// column definitions and index clauses and hand them to the query's table actions.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/sql/statement/sql_change_command.h"

namespace vel {

class TVelDDLTableManipulation : public TVelSQLChangeCommand {
 public:
  using TVelSQLChangeCommand::TVelSQLChangeCommand;
  ~TVelDDLTableManipulation() override;

  // The end check: no token may follow the statement.
  void Parse() override;

  const std::vector<TSQLFieldDef>& FieldDefs() const { return field_defs_; }
  const std::vector<TVelSQLIndexClause>& IndexClauses() const { return indexes_; }

 protected:
  void ParseTableName();
  void ParseElements();
  void ParseFieldType(TSQLFieldDef& def);
  void ParseIndexColumns(TVelSQLIndexClause& clause);
  // The next token as a signed 64-bit integer (30292 for another token, 30291 outside).
  int64_t ParseInteger();
  // The current token as a number; a "+" or "-" before it belongs to it.
  void ReadSignedNumber(TVelVariant& value);
  TVelAOTableSpec TableSpec() const { return Spec(table_name_, file_name_); }

  std::string file_name_;
  std::string table_name_;
  std::vector<TSQLFieldDef> field_defs_;
  std::vector<TVelSQLIndexClause> indexes_;

 private:
  void ParseColumn(bool if_not_exists);
  void ParseColumnOptions(TSQLFieldDef& def);
  void ParseAutoincOptions(TSQLFieldDef& def);
  void ParseIndexClause(bool primary, bool unique);
};

class TVelDDLCreateTable : public TVelDDLTableManipulation {
 public:
  TVelDDLCreateTable(TVelLexer& lexer, TVelSQLQueryContext& context, TVelQuery* query);
  void Parse() override;
  void Execute(bool, TVelExprCursor*, TVelExprOperator*, bool&, bool) override;

 private:
  bool if_not_exists_ = false;
};

class TVelDDLDropTable : public TVelDDLTableManipulation {
 public:
  TVelDDLDropTable(TVelLexer& lexer, TVelSQLQueryContext& context, TVelQuery* query);
  void Parse() override;
  void Execute(bool, TVelExprCursor*, TVelExprOperator*, bool&, bool) override;
};

class TVelDDLTruncateTable : public TVelDDLTableManipulation {
 public:
  TVelDDLTruncateTable(TVelLexer& lexer, TVelSQLQueryContext& context, TVelQuery* query);
  void Parse() override;
  void Execute(bool, TVelExprCursor*, TVelExprOperator*, bool&, bool) override;
};

class TVelDDLAlterTable : public TVelDDLTableManipulation {
 public:
  TVelDDLAlterTable(TVelLexer& lexer, TVelSQLQueryContext& context, TVelQuery* query);
  void Parse() override;
  void Execute(bool, TVelExprCursor*, TVelExprOperator*, bool&, bool) override;

 protected:
  TVelSQLAlteration alteration_;
};

class TVelDDLRenameTable : public TVelDDLAlterTable {
 public:
  TVelDDLRenameTable(TVelLexer& lexer, TVelSQLQueryContext& context, TVelQuery* query);
  void Parse() override;
};

}  // namespace vel
