#pragma once
// The base of the statements that change data or definitions (INSERT, UPDATE, DELETE, the
// table and index DDL, the transaction statements): token helpers their grammars share,
// the table specification of a named table, and the table actions of the query.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/sql/statement/sql_command.h"
#include "engine/sql/statement/sql_table_actions.h"

namespace vel {

class TVelExpression;
class TVelSQLSelect;

class TVelSQLChangeCommand : public TVelSQLCommand {
 public:
  TVelSQLChangeCommand(TVelLexer& lexer, TVelSQLQueryContext& context, TVelQuery* query);
  ~TVelSQLChangeCommand() override;

  // The write lock outside a transaction: attempts and the base pause between them
  // (roughly one minute in all; tests shorten it).
  static int32_t WriteLockAttempts;
  static int32_t WriteLockSleepMs;

 protected:
  // Moves on; at the end of the statement raises code with the end-of-command message
  // naming the last token's place.
  void NextOrEnd(int32_t code);
  // The current token must be one of kinds, else code with message.
  void Expect(const TVelTokenKinds& kinds, int32_t code, const char* message) const;
  [[noreturn]] void RaiseEnd(int32_t code) const;
  // A new expression reading subqueries through this statement's builder.
  std::unique_ptr<TVelExpression> NewExpression();
  TVelSQLTableActions& Actions();
  // Runs work as one statement's changes: outside a transaction under the table's write
  // lock (lock_code "Table is locked" when it cannot be had) and inside one batch, which a
  // failure rolls back (the rows affected go back to 0) before the failure goes on.
  void RunAsBatch(TVelSQLTableWriter& target, int32_t lock_code, const std::function<void()>& work);
  TVelAOTableSpec Spec(const std::string& table_name, const std::string& file_name = {},
                       const std::string& password = {}) const;

 private:
  // Parses SELECTs inside expressions (never parsed itself).
  std::unique_ptr<TVelSQLSelect> subqueries_;
};

// Writes the statements' factories into the processor's table of first words.
void RegisterChangeCommands();

}  // namespace vel
