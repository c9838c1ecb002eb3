/*
 * Gives the statements that change data or definitions their shared grammar checks and the frame
 * their changes run in. While parsing, the helpers work on the inherited token_ and leave by
 * raising when a token is missing or of the wrong kind. At run time RunAsBatch wraps the
 * statement's work in lock, batch, commit and unlock.
 */
#include "engine/sql/statement/sql_change_command.h"

#include "engine/core/base/error_codes.h"
#include "engine/core/base/vel_exception.h"
#include "engine/core/storage/memory_database_data.h"
#include "engine/sql/expr/expression.h"
#include "engine/sql/statement/sql_select.h"

namespace vel {

int32_t TVelSQLChangeCommand::WriteLockAttempts = 2250;
int32_t TVelSQLChangeCommand::WriteLockSleepMs = 40;

TVelSQLChangeCommand::TVelSQLChangeCommand(TVelLexer& lexer, TVelSQLQueryContext& context,
                                           TVelQuery* query)
    : TVelSQLCommand(lexer, context, query) {}

TVelSQLChangeCommand::~TVelSQLChangeCommand() = default;

void TVelSQLChangeCommand::RaiseEnd(int32_t code) const {
  RaiseFmt(code, "Unexpected end of SQL command found at line %d, column %d",
           {token_.line, token_.column});
}

void TVelSQLChangeCommand::NextOrEnd(int32_t code) {
  // Kept from before the move, so that the message gives the place of the last token read.
  const TToken last = token_;
  if (NextToken()) return;
  RaiseFmt(code, "Unexpected end of SQL command found at line %d, column %d",
           {last.line, last.column});
}

void TVelSQLChangeCommand::Expect(const TVelTokenKinds& kinds, int32_t code,
                                  const char* message) const {
  for (TTokenType kind : kinds) {
    if (token_.kind == kind) return;
  }
  RaiseToken(code, message);
}

std::unique_ptr<TVelExpression> TVelSQLChangeCommand::NewExpression() {
  // Made on first need and shared by the statement's later expressions, which get a plain pointer
  // while ownership stays here.
  if (!subqueries_) subqueries_ = std::make_unique<TVelSQLSelect>(lexer_, context_, query_);
  auto expression = std::make_unique<TVelExpression>();
  expression->SetInMemory(Memory || context_.GetInMemory());
  expression->SetSubqueryBuilder(subqueries_.get());
  return expression;
}

TVelSQLTableActions& TVelSQLChangeCommand::Actions() {
  TVelSQLTableActions* actions = context_.GetTableActions();
  if (actions == nullptr) Raise(kErrCreateTableHandle);
  return *actions;
}

void TVelSQLChangeCommand::RunAsBatch(TVelSQLTableWriter& target, int32_t lock_code,
                                      const std::function<void()>& work) {
  if (target.InTransaction()) {
    // The transaction keeps what was changed so far; its owner decides.
    work();
    return;
  }
  // Taken before the try block: when the lock cannot be had, there is no batch to roll back and no
  // lock to give back.
  if (!target.LockWrite(WriteLockAttempts, WriteLockSleepMs)) Raise(lock_code, "Table is locked");
  const auto undo = [&] {
    RowsAffected = 0;
    try {
      target.RollbackBatch();
      target.UnlockWrite();
    } catch (const EVelException&) {
      // The statement's own failure is the one to report.
    }
  };
  try {
    // Inside the try block, so that a failure to begin or to commit is undone like a failure of
    // the work itself.
    target.BeginBatch();
    work();
    target.CommitBatch();
  } catch (...) {
    undo();
    throw;
  }
  // Outside the try block, because the batch is committed by now and must not reach undo.
  target.UnlockWrite();
}

TVelAOTableSpec TVelSQLChangeCommand::Spec(const std::string& table_name,
                                           const std::string& file_name,
                                           const std::string& password) const {
  TVelAOTableSpec spec;
  spec.DatabaseFileName = file_name;
  spec.DatabaseName = context_.GetDatabaseName();
  spec.SessionName = context_.GetSessionName();
  spec.TableName = table_name;
  spec.Password = password;
  spec.InMemory = Memory || context_.GetInMemory();
  spec.DisableTempFiles = context_.GetDisableTempFiles();
  // Replaces the context's database name set above: an in-memory table is looked for in the memory
  // database, whatever database the query names.
  if (spec.InMemory) spec.DatabaseName = std::string(TVelMemoryDatabaseData::kName);
  return spec;
}

}  // namespace vel
