#pragma once
// TVelSQLProcessor: runs an SQL script for a query component. The whole script is parsed
// first (one statement object per statement, so a syntax error anywhere stops the run before
// anything ran), then the statements run in order without an implicit transaction; the
// rows they affect add up and the last statement's result is handed back.
//
// Statements other than queries (INSERT, UPDATE, DELETE, DDL, transactions) are made by
// factories registered under their first word, so that their library can sit beside this
// one without this one knowing it.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/sql/parse/lexer.h"
#include "engine/sql/parse/sql_params.h"
#include "engine/sql/statement/sql_command.h"

namespace vel {

class TVelSQLProcessor {
 public:
  // Makes (and parses) the statement whose first token is current in the lexer.
  using TCommandFactory = std::function<std::unique_ptr<TVelSQLCommand>(
      TVelLexer& lexer, TVelSQLQueryContext& context, TVelQuery* query)>;
  // Registers the statement of a first word (upper case), for example "INSERT".
  static void RegisterCommand(const std::string& first_word, TCommandFactory factory);

  TVelSQLProcessor(TVelSQLQueryContext& context, TVelQuery* query);
  virtual ~TVelSQLProcessor();
  TVelSQLProcessor(const TVelSQLProcessor&) = delete;
  TVelSQLProcessor& operator=(const TVelSQLProcessor&) = delete;

  void SetSQL(const std::string& text) { text_ = text; }
  const std::string& GetSQL() const { return text_; }
  TVelSQLParams& Params() { return params_; }

  // Runs the script; the last statement's result positioned on its first row, or nullptr.
  // Running out of memory raises 30015 "GetMem error" like every engine allocation.
  // With RequestLive, a last statement that the table itself can answer is not run: it is
  // described in Live() for the caller to open the table (its result is editable).
  TVelSQLResultSet* Execute();
  // Takes the result Execute answered from the statement that holds it: the caller keeps
  // its rows (and their memory charge) from then on. nullptr when there is none.
  std::unique_ptr<TVelSQLResultSet> TakeResult();
  // The description of the last statement left to the caller, or nullptr.
  const struct TVelLiveSelect* Live() const { return has_live_ ? live_.get() : nullptr; }
  void ExecSQL() { Execute(); }

  // Scripts tokenized and parsed by every processor of the process (a prepared statement
  // that runs again with new parameter values is not parsed again).
  static std::atomic<int64_t> ParseCount;

  bool ReadOnly = true;
  bool RequestLive = false;
  bool InMemory = false;
  int64_t RowsAffected = 0;

 private:
  TVelSQLResultSet* Run();
  std::unique_ptr<TVelSQLCommand> MakeCommand();
  // Whether the statements of the last run can run again as they are, with the parameter
  // values of this run. Never one holding a subquery: what a subquery keeps of its binding
  // (TVelExprNodeSubquery::BindsAgainst) holds for one parse only.
  bool RunAgain();

  TVelSQLQueryContext& context_;
  TVelQuery* query_;
  std::string text_;
  TVelSQLParams params_;
  // The statements of the last run; declared after the lexer they read, freed before it.
  std::unique_ptr<TVelLexer> lexer_;
  std::vector<std::unique_ptr<TVelSQLCommand>> commands_;
  std::string parsed_text_;  // the text lexer_ holds
  bool reusable_ = false;    // its one statement may run again with new values
  std::unique_ptr<struct TVelLiveSelect> live_;
  bool has_live_ = false;
};

class TVelLocalSQLProcessor : public TVelSQLProcessor {
 public:
  using TVelSQLProcessor::TVelSQLProcessor;
};

}  // namespace vel
