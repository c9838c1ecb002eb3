#pragma once
// The statement framework: TVelSQLCommand (every statement), TVelSQLCursorCommand (the
// statements that give rows) and the result set a row-giving statement hands back.
//
// A statement reads its tokens from the script's lexer when it is made (Parse) and may run
// many times (Execute): everything a run builds (operators, their rows) belongs to that
// run, while the parsed expressions stay with the statement.
//
// What a statement needs of the query component that runs it is TVelSQLQueryContext; the
// component implements it (the component library sits above this one).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/sql/algebra/algebra.h"
#include "engine/sql/parse/lexer.h"

namespace vel {

class TVelQuery;
class TVelSQLTableActions;

class TVelSQLQueryContext {
 public:
  virtual ~TVelSQLQueryContext() = default;
  virtual std::string GetDatabaseName() const = 0;
  virtual std::string GetSessionName() const = 0;
  virtual bool GetInMemory() const = 0;
  virtual bool GetDisableTempFiles() const { return false; }
  virtual TVelAOTableOpener& GetTableOpener() = 0;
  // Writes a result into a new table (SELECT ... INTO); raises when it cannot.
  virtual void WriteIntoTable(class TVelSQLResultSet& result, const std::string& database_name,
                              const std::string& table_name, bool in_memory);
  // The tables and the database as the changing statements need them (nullptr: none).
  virtual TVelSQLTableActions* GetTableActions() { return nullptr; }
};

// The rows of a finished SELECT: its visible columns (DisplayName is the output name) and
// its rows, read with a cursor position. The rows are variants, or held packed (a
// statement's own result): a value read from packed rows borrows them and is valid until a
// value of another row is read.
class TVelSQLResultSet {
 public:
  TVelSQLResultSet(std::vector<TVelFieldLink> fields, std::vector<TVelAORow> rows);
  TVelSQLResultSet(std::vector<TVelFieldLink> fields, std::unique_ptr<TVelPackedRows> rows);

  int32_t FieldCount() const { return static_cast<int32_t>(fields_.size()); }
  const TVelFieldLink& Field(int32_t n) const { return fields_.at(n); }
  // The output name of a column.
  const std::string& FieldName(int32_t n) const { return fields_.at(n).DisplayName; }
  // -1 when there is no such column (case ignored).
  int32_t FindField(const std::string& name) const;
  int64_t RecordCount() const { return static_cast<int64_t>(Count()); }

  void First() { position_ = 0; }
  void Next() {
    if (position_ < Count()) ++position_;
  }
  void Last() { position_ = Count() == 0 ? 0 : Count() - 1; }
  void Prior() {
    if (position_ > 0) --position_;
  }
  bool Eof() const { return position_ >= Count(); }
  int64_t RecNo() const { return static_cast<int64_t>(position_) + 1; }
  void SetRecNo(int64_t rec_no);
  // The current row's value (no copy).
  const TVelVariant& Value(int32_t n) const { return ValueAt(static_cast<int64_t>(position_), n); }
  const TVelVariant& ValueAt(int64_t row, int32_t n) const;
  // The longest text of column n in characters (-1: none), when known without reading
  // the rows (packed rows track it as they are packed).
  std::optional<int32_t> LongestText(int32_t n) const {
    if (!packed_) return std::nullopt;
    return packed_->LongestText(static_cast<size_t>(n));
  }

  bool ReadOnly = true;
  // The memory the rows hold, given back with them.
  void HoldCharge(TVelQueryCharge charge) { charge_ = std::move(charge); }

 private:
  size_t Count() const { return packed_ ? packed_->Count() : rows_.size(); }

  std::vector<TVelFieldLink> fields_;
  std::vector<TVelAORow> rows_;
  std::unique_ptr<TVelPackedRows> packed_;
  // The packed row last read, as values borrowing its bytes.
  mutable std::vector<TVelVariant> view_;
  mutable int64_t view_row_ = -1;
  TVelQueryCharge charge_;
  size_t position_ = 0;
};

// ORDER BY item.
struct TVelSortSpecification {
  std::string TableName;
  std::string FieldName;  // or the column number as text
  bool Descending = false;
};

// Whether an ORDER BY item is a column number (digits only, no table).
bool IsColumnNumber(const TVelSortSpecification& item);

// Token kinds the statement parsers expect.
using TVelTokenKinds = std::vector<TTokenType>;
extern const TVelTokenKinds kNameKinds;
extern const TVelTokenKinds kNameOrWordKinds;

// The dialect's reserved word w (as written in the word list).
bool IsWordToken(const TToken& token, const char* w);

class TVelSQLCommand {
 public:
  TVelSQLCommand(TVelLexer& lexer, TVelSQLQueryContext& context, TVelQuery* query);
  virtual ~TVelSQLCommand();
  TVelSQLCommand(const TVelSQLCommand&) = delete;
  TVelSQLCommand& operator=(const TVelSQLCommand&) = delete;

  // Reads the statement's tokens from the current one on.
  virtual void Parse() = 0;
  // as_root: run by the processor (not as a subquery).
  virtual void Execute(bool as_root, TVelExprCursor* outer_cursor, TVelExprOperator* outer_op,
                       bool& read_only, bool live_request) = 0;
  virtual TVelSQLResultSet* GetResultCursor() { return nullptr; }
  // Whether the parsed statement may run again with new parameter values (a run builds all
  // it needs and keeps nothing but its result).
  virtual bool CanRunAgain() const { return false; }

  int32_t RowsAffected = 0;
  bool Memory = false;

 protected:
  // Token reading.
  bool GetCurrentToken();
  bool NextToken();
  // Moves on; at the end raises 30161 "Unexpected end of SQL command found at line %d,
  // column %d"; a token outside kinds (when not empty) raises code with message.
  void NextTokenExpect(const TVelTokenKinds& kinds, int32_t code, const char* message);
  bool IsName() const;
  bool IsWord(const char* w) const { return IsWordToken(token_, w); }
  [[noreturn]] void RaiseToken(int32_t code, const char* message) const;
  [[noreturn]] void RaiseExpectedToken(int32_t code, const std::string& expected) const;
  // The statement's grammar is complete: a token left at the current position raises
  // 20260 "End of SQL command expected" naming it. A statement that stopped early would
  // otherwise run as a different statement than the one written.
  void ExpectEnd();
  // Names separated by commas from the current token; the token after them stays current.
  void ParseNameList(std::vector<std::string>& names);
  // After AS a name must follow (30177); without AS only a plain or bracketed name is taken.
  bool ParseAlias(std::string& alias);

  TVelLexer& lexer_;
  TVelSQLQueryContext& context_;
  TVelQuery* query_;
  TToken token_;
};

class TVelSQLCursorCommand : public TVelSQLCommand {
 public:
  using TVelSQLCommand::TVelSQLCommand;
  ~TVelSQLCursorCommand() override;

  // Whether the statement's result does not depend on an outer row.
  virtual bool IsSimple() = 0;
  // Builds the operator tree; its root's rows are the result's columns in output order.
  virtual std::unique_ptr<TVelAO> CreateAO(bool live_request, bool trial,
                                           TVelExprCursor* outer_cursor,
                                           TVelExprOperator* outer_op) = 0;

  void Execute(bool as_root, TVelExprCursor* outer_cursor, TVelExprOperator* outer_op,
               bool& read_only, bool live_request) override;
  TVelSQLResultSet* GetResultCursor() override { return result_.get(); }
  std::unique_ptr<TVelSQLResultSet> TakeResult() { return std::move(result_); }

  // Table locks of a run: the read lock on every leaf, all or nothing; false when they could
  // not all be taken within the retries.
  static bool LockTables(TVelAO& tree);
  static void UnlockTables(TVelAO& tree);
  // Attempts and the pause between them (tests shorten the pause).
  static int LockAttempts;
  static int LockRetryMilliseconds;

  std::string IntoDatabaseName;
  std::string IntoTableName;
  bool IntoImmediate = false;

 protected:
  void ParseOrderBy();
  // Resolves ORDER BY against the root and hands it the sort columns.
  void ApplyOrderBy(TVelAO& root);

  std::vector<TVelSortSpecification> order_by_;
  std::unique_ptr<TVelSQLResultSet> result_;
};

}  // namespace vel
