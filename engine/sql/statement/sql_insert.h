#pragma once
// INSERT INTO [MEMORY] t [PASSWORD "..."] [(columns)] VALUES (...) | SELECT ...
#include <memory>
#include <string>
#include <vector>

#include "engine/sql/expr/expression.h"
#include "engine/sql/statement/sql_change_command.h"

namespace vel {

class TVelSQLUnion;

class TVelSQLInsert : public TVelSQLChangeCommand {
 public:
  TVelSQLInsert(TVelLexer& lexer, TVelSQLQueryContext& context, TVelQuery* query);
  ~TVelSQLInsert() override;

  void Parse() override;
  void Execute(bool as_root, TVelExprCursor* outer_cursor, TVelExprOperator* outer_op,
               bool& read_only, bool live_request) override;
  bool CanRunAgain() const override { return true; }

 private:
  void ParseSource();
  void ExecuteValues(TVelSQLTableWriter& target);
  void ExecuteSelect(TVelSQLTableWriter& target);

  std::string table_name_;
  std::string password_;  // read, not used
  std::vector<std::string> columns_;
  std::vector<std::unique_ptr<TVelExpression>> values_;
  std::unique_ptr<TVelSQLUnion> source_;
  TToken source_token_;  // where the source SELECT begins
  std::vector<TVelVariant> row_values_;  // the VALUES of the current run
};

}  // namespace vel
