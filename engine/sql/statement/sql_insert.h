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
  // The source's rows held whole before the first goes in.
  void InsertHeldRows(TVelSQLTableWriter& target);
  // Each source row goes in as the source makes it.
  void InsertStreamedRows(TVelSQLTableWriter& target);
  // The target's field for each of count source columns; raises when they do not pair.
  std::vector<int32_t> TargetFields(TVelSQLTableWriter& target, size_t count) const;
  // Whether a word of the source's text could name the target table (a read of it, in a
  // join or a subquery, must not see the statement's own new rows).
  bool SourceMayReadTarget() const;

  std::string table_name_;
  std::string password_;  // read, not used
  std::vector<std::string> columns_;
  std::vector<std::unique_ptr<TVelExpression>> values_;
  std::unique_ptr<TVelSQLUnion> source_;
  TToken source_token_;  // where the source SELECT begins
  std::vector<std::string> source_words_;  // the source's names and words, upper case
  std::vector<TVelVariant> row_values_;  // the VALUES of the current run
};

}  // namespace vel
