#pragma once
// CREATE [UNIQUE] INDEX, DROP INDEX and the transaction statements START TRANSACTION,
// COMMIT [FLUSH] and ROLLBACK.
#include <string>
#include <vector>

#include "engine/sql/statement/sql_change_command.h"

namespace vel {

class TVelDDLCreateIndex : public TVelSQLChangeCommand {
 public:
  TVelDDLCreateIndex(TVelLexer& lexer, TVelSQLQueryContext& context, TVelQuery* query);
  void Parse() override;
  void Execute(bool, TVelExprCursor*, TVelExprOperator*, bool&, bool) override;

  // The index as the table component receives it: fields, case-insensitive and
  // descending columns (each joined by ";"), options (2 unique, else 0).
  std::string FieldList() const;
  std::string CaseInsensitiveList() const;
  std::string DescendingList() const;
  uint8_t Options() const { return unique_ ? 2 : 0; }

 private:
  bool unique_ = false;
  std::string index_name_;
  std::string table_name_;
  std::string password_;  // read, not used
  std::vector<TVelIndexField> columns_;
};

class TVelDDLDropIndex : public TVelSQLChangeCommand {
 public:
  TVelDDLDropIndex(TVelLexer& lexer, TVelSQLQueryContext& context, TVelQuery* query);
  void Parse() override;
  void Execute(bool, TVelExprCursor*, TVelExprOperator*, bool&, bool) override;

 private:
  std::string table_name_;
  std::string index_name_;
  std::string password_;  // read, not used
};

class TVelSQLStartTransaction : public TVelSQLChangeCommand {
 public:
  using TVelSQLChangeCommand::TVelSQLChangeCommand;
  void Parse() override;
  void Execute(bool, TVelExprCursor*, TVelExprOperator*, bool&, bool) override;
};

class TVelSQLCommit : public TVelSQLChangeCommand {
 public:
  using TVelSQLChangeCommand::TVelSQLChangeCommand;
  void Parse() override;
  void Execute(bool, TVelExprCursor*, TVelExprOperator*, bool&, bool) override;
  bool Flush() const { return flush_; }

 private:
  bool flush_ = false;
};

class TVelSQLRollback : public TVelSQLChangeCommand {
 public:
  using TVelSQLChangeCommand::TVelSQLChangeCommand;
  void Parse() override;
  void Execute(bool, TVelExprCursor*, TVelExprOperator*, bool&, bool) override;
};

}  // namespace vel
