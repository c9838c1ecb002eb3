#pragma once
// UPDATE [MEMORY] t [alias] [PASSWORD "..."] SET c = v {, c = v} [WHERE condition]
// DELETE FROM <what a SELECT takes after its select list, GROUP BY aside>
//
// Both find their rows first (the WHERE condition on the table itself, through an index
// when one fits) and then change them one by one, so that a change never moves a row into
// or out of the walk that found it: through the writer's own cursor when it can
// (ChangeMatching), else by bookmark through the table's edit cycle. The SET values of a row are all computed
// from the row as it was before the statement changed it.
//
// A DELETE may name a table of another database file (with its PASSWORD), joins and
// further FROM items. It deletes rows of the first table named after FROM only: each row
// of it that takes part in the SELECT's result, once however many result rows it is in
// (as SQLite's DELETE FROM t WHERE rowid IN (SELECT t.rowid FROM t JOIN ...)); the other
// tables are only read, and rows affected counts the rows deleted. The joined SELECT runs
// whole first, reading that table through the statement's writer, whose bookmark of each
// row travels through the joins as the row's number; then the rows are deleted by bookmark.
#include <memory>
#include <string>
#include <vector>

#include "engine/sql/expr/expression.h"
#include "engine/sql/statement/sql_change_command.h"
#include "engine/sql/statement/sql_select.h"

namespace vel {

class TVelSQLRowChange : public TVelSQLChangeCommand {
 public:
  using TVelSQLChangeCommand::TVelSQLChangeCommand;
  ~TVelSQLRowChange() override;

  void Execute(bool as_root, TVelExprCursor* outer_cursor, TVelExprOperator* outer_op,
               bool& read_only, bool live_request) override;
  bool CanRunAgain() const override { return true; }

 protected:
  // Reads [MEMORY] table [alias] from the current token.
  void ParseTable(int32_t code, int32_t memory_code);
  void ParseWhere();
  // Opens the table and changes the rows where holds for (nullptr: every row).
  void ChangeRows(const TVelAOTableSpec& spec, TVelExpression* where);
  // Prepares the change of the current row after the writer was opened.
  virtual void Prepare(TVelSQLTableWriter& target) = 0;
  virtual void ChangeRow(TVelSQLTableWriter& target) = 0;
  // Every row at once through the writer (TVelSQLTableWriter::ChangeMatching): the rows
  // changed, or -1 when the writer leaves them to ChangeRow.
  virtual int64_t ChangeAll(TVelSQLTableWriter& target) = 0;

  std::string table_name_;
  std::string alias_;
  std::unique_ptr<TVelExpression> where_;
};

class TVelSQLUpdate : public TVelSQLRowChange {
 public:
  TVelSQLUpdate(TVelLexer& lexer, TVelSQLQueryContext& context, TVelQuery* query);
  ~TVelSQLUpdate() override;
  void Parse() override;

 private:
  void Prepare(TVelSQLTableWriter& target) override;
  void ChangeRow(TVelSQLTableWriter& target) override;
  int64_t ChangeAll(TVelSQLTableWriter& target) override;
  // The SET values of the current row, in SET order.
  void ComputeValues(std::vector<TVelVariant>& values);

  std::string password_;  // read, not used
  std::vector<std::string> columns_;
  std::vector<std::unique_ptr<TVelExpression>> values_;
  std::vector<int32_t> fields_;
  std::vector<TVelVariant> row_values_;
};

class TVelSQLDelete : public TVelSQLRowChange {
 public:
  TVelSQLDelete(TVelLexer& lexer, TVelSQLQueryContext& context, TVelQuery* query);
  ~TVelSQLDelete() override;
  void Parse() override;
  void Execute(bool as_root, TVelExprCursor* outer_cursor, TVelExprOperator* outer_op,
               bool& read_only, bool live_request) override;

 private:
  void Prepare(TVelSQLTableWriter&) override {}
  void ChangeRow(TVelSQLTableWriter& target) override;
  int64_t ChangeAll(TVelSQLTableWriter& target) override;
  // The rows of the first table that take part in the SELECT's result, each deleted once.
  void DeleteTakingPart(const TVelAOTableSpec& spec);

  // The statement as the SELECT it reads its rows with.
  std::unique_ptr<TVelSQLSelect> rows_;
};

}  // namespace vel
