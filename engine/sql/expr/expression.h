#pragma once
// TVelExpression: one parsed SQL expression, the tree of TVelExprNode objects it owns, and
// the recursive-descent parser that builds it from the lexer's tokens.
//
// Ways in: a search condition or a value expression from the tokens of a statement; the
// text of a dataset filter; the field list and key values of a Locate; one field, one
// comparison code and one value.
//
// The grammar tries alternatives speculatively: a rule remembers the lexer position, and
// when it does not recognise its construct it frees what it built and puts the lexer back.
// An alternative raises an error only once its leading keyword or structure committed it.
// Results of the rules that several alternatives share (operands, value expressions,
// primaries) are remembered per token position for the duration of one parse, so that
// trying the next alternative reuses them instead of parsing the same tokens again: without
// that, nested parentheses and CASEs would cost time exponential in their depth. Nesting
// deeper than kMaxNesting raises 30135 rather than exhausting the stack.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/base/vel_variant.h"
#include "engine/core/table/scan_conditions.h"
#include "engine/sql/expr/expr_node.h"
#include "engine/sql/expr/expr_subquery.h"
#include "engine/sql/parse/lexer.h"

namespace vel {

class TVelQuery;  // the statement runner; passed on to subquery nodes
class TVelExprNodeCase;

// The SQL type of a type name of the type table (ASCII letters upper-cased), 0 when none.
TVelSQLType FindSQLTypeByName(std::string_view name);

// The table search sees an expression through TVelScanConditionExpression: it binds it to
// the buffer it reads records into, lets it derive key conditions for the table's indexes,
// and takes the comparisons its index scan applies out of the tree for the scan's length.
// Nodes taken out stay owned here until they are put back (AddCondition).
class TVelExpression : public TVelScanConditionExpression {
 public:
  static constexpr int kMaxNesting = 256;

  TVelExpression();
  // Takes ownership of a tree.
  explicit TVelExpression(std::unique_ptr<TVelExprNode> root);
  ~TVelExpression() override;
  TVelExpression(const TVelExpression&) = delete;
  TVelExpression& operator=(const TVelExpression&) = delete;

  // --- Parsing
  // Parses a search condition from the lexer's current token on (30118 when there is
  // none), flattens nested ANDs and, with a cursor, prepares the tree. Tokens after the
  // condition are left for the caller.
  void ParseSearchCondition(TVelQuery* query, TVelLexer* lexer);
  // Parses one value expression (30136 when there is no token); does not prepare it.
  void ParseValueExpression(TVelQuery* query, TVelLexer* lexer);
  // A dataset filter over the cursor (30119 for a text without a statement).
  void ParseForFilter(TVelExprCursor* cursor, std::string_view text, bool partial_compare,
                      bool case_insensitive);
  // Locate: "A;B" field names and one key value per name (30112 when the counts differ).
  void ParseForLocate(TVelExprCursor* cursor, std::string_view field_names, bool partial_key,
                      bool case_insensitive, const std::vector<PlatformVariant>& key_values);
  // field <code> value, code 1 to 6; nulls compare as values (strict-null off).
  void ParseForFieldCondition(TVelExprCursor* cursor, const std::string& field_name,
                              const TVelVariant& value, uint8_t code);

  // --- Flags and settings (before parsing)
  void SetCaseInsensitive(bool on) { case_insensitive_ = on; }
  void SetPartialCompare(bool on) { partial_compare_ = on; }
  void SetStrictNull(bool on) { strict_null_ = on; }
  void SetInMemory(bool on) { in_memory_ = on; }
  void SetDatabaseName(std::string name) { database_name_ = std::move(name); }
  void SetAutoincOpener(TVelExprAutoincOpener* opener) { autoinc_opener_ = opener; }
  // Without a builder a SELECT inside the expression is not recognised.
  void SetSubqueryBuilder(TVelSubqueryBuilder* builder) { subquery_builder_ = builder; }
  // Reuse of sub-parses; on by default (off only to measure what it saves).
  void SetParseMemo(bool on) { memo_enabled_ = on; }

  // --- The tree
  TVelExprNode* GetRoot() const { return root_.get(); }
  std::unique_ptr<TVelExprNode> ReleaseRoot() { return std::move(root_); }
  void Clear();
  bool IsEmpty() const override;
  bool IsField() const;
  // Raises 30198 when the root is not a column reference.
  void GetFieldName(std::string& table_name, std::string& column_name) const;
  // Moves the operands of ANDs nested under a root AND up into the root.
  void FlattenAnd();

  // --- Evaluation
  // The root's value; without keep_null a null result becomes logical false.
  TVelVariant& GetValue(bool keep_null);
  // Raises 30110 without a tree.
  bool GetBooleanValue() override;
  bool IsAggregated() const;
  void ResetAggregate();
  void Accumulate();
  void AssignAO(TVelExprOperator* op, TVelExprOperator* outer_op, TVelExprCursor* outer_cursor);
  void AssignCursor(TVelExprCursor* cursor, TVelExprOperator* op, TVelExprCursor* outer_cursor);
  void SetRecordBuffer(const uint8_t* buffer, int side);
  // The own record (side 0).
  void SetRecordBuffer(const uint8_t* buffer) override { SetRecordBuffer(buffer, 0); }
  TVelSQLType GetDataType();
  int32_t GetDataSize();
  int32_t GetPrecision();

  // --- Scan conditions for the table search
  // Comparisons and IS [NOT] NULL tests at the root or under root ANDs (nothing under OR or
  // NOT) that an index can serve become derived key conditions, one per index they fit.
  void ExtractScanConditions(const TVelIndexDefs& index_defs,
                             TVelScanSearchConditionArray& conditions, int32_t session_id) override;
  // An equality or IS NULL on the index column after the condition's last key field adds
  // its value to an equality condition; false when none does.
  bool ExtendScanCondition(TVelScanSearchCondition& condition,
                           const TVelIndexDef& index_def) override;
  // Takes the nodes that gave the chosen conditions' key values out of the tree (20059
  // when one is neither the root nor under a root AND). Numbers outside 0 to 255 choose
  // nothing.
  void RemoveScanConditions(TVelScanSearchConditionArray& conditions, int32_t main,
                            int32_t partner) override;
  // Puts a node taken out back at the end of the root's operands (or as the root).
  void AddCondition(TVelExprNode* node) override;

  // --- Taking the tree apart for the operators
  // Moves the conjuncts that the operator can evaluate into it as its condition, after its
  // inputs took theirs (the inputs of an outer join take none); a tree left without
  // conditions becomes empty.
  void PushDownConditions(TVelExprOperator* op, TVelExprOperator* outer_op,
                          TVelExprCursor* outer_cursor);
  // Takes out the column = column equalities between the two inputs of a join, appending
  // their columns to the key lists in written order; answers how many it took.
  int32_t ExtractJoinConditions(TVelExprOperator* left, TVelExprOperator* right,
                                std::vector<TVelExprColumnName>& left_keys,
                                std::vector<TVelExprColumnName>& right_keys);
  // Column references that name a SELECT list alias (items 0 to last) take the names of
  // the plain column it stands for.
  void ResolveSelectListAliases(const std::vector<TVelExprSelectItem>& items, int32_t last);

 private:
  using Node = std::unique_ptr<TVelExprNode>;
  class NestingGuard;
  enum class Rule : uint8_t { kOperand, kValueExpression, kPrimary };

  // Token reading.
  void Advance();
  int32_t Mark() const;
  void Restore(int32_t position);
  bool IsText(const char* text) const;
  bool IsLeftParenthesis() const { return token_.kind == tktLeftParenthesis; }
  bool IsRightParenthesis() const { return token_.kind == tktRightParenthesis; }
  bool IsComma() const { return token_.kind == tktComma; }
  bool IsWord(uint16_t keyword) const { return IsKeyword(token_, keyword); }
  [[noreturn]] void RaiseExpected(int32_t code, const std::string& expected) const;
  // Consume the parenthesis that must come next; another token raises code.
  void ExpectLeftParenthesis(int32_t code);
  void ExpectRightParenthesis(int32_t code);
  [[noreturn]] void RaiseArgument(int32_t code, const std::string& function) const;
  [[noreturn]] void RaiseWithToken(int32_t code, const char* format) const;
  [[noreturn]] void RaiseEndOfCommand(int32_t code) const;

  // Remembered sub-parses.
  Node Memoised(Rule rule, Node (TVelExpression::*parse)());
  void ResetMemo();

  // Grammar.
  Node BooleanSeries(uint16_t keyword, uint8_t code, Node (TVelExpression::*term)());
  Node SearchCondition();
  Node BooleanTerm();
  Node BooleanFactor();
  Node BooleanTest();
  Node BooleanPrimary();
  Node Predicate();
  Node PredicateAfterOperand(Node left);
  Node Operand();
  Node OperandUncached();
  Node ValueExpression();
  Node ValueExpressionUncached();
  Node NumericExpression();
  Node NumericTerm();
  Node NumericFactor();
  Node NumericPrimary();
  Node StringExpression();
  Node StringPrimary();
  Node DateExpression();
  Node BooleanConstant();
  Node NullConstant();
  Node MimeToBin();
  Node Primary();
  Node PrimaryUncached();
  Node Constant();
  Node ColumnReference();
  Node Aggregate();
  Node CaseExpression();
  // A value expression that must follow: its absence raises code with the token found.
  Node RequiredValue(int32_t code, const char* format);
  void CaseElseAndEnd(TVelExprNodeCase& node, int32_t else_code, int32_t end_code);
  Node ParenthesisedValue();
  Node Cast();
  Node NumericFunction();
  Node StringFunction();
  Node ToDate();
  Node MathFunction();
  Node Comparison(uint8_t code, Node left, Node right);
  // The current token is the SELECT after "("; parses through the closing ")".
  Node Subquery(TVelSubqueryUse use, Node tested, uint8_t comparison, uint8_t quantifier);
  bool AtSubquery() const { return subquery_builder_ != nullptr && IsWord(kwSELECT); }

  // Scan-condition walks.
  void ExtractFrom(TVelExprNode* node, const TVelIndexDefs& index_defs,
                   TVelScanSearchConditionArray& conditions, int32_t session_id);
  bool ExtendFrom(TVelExprNode* node, TVelScanSearchCondition& condition,
                  const TVelIndexDef& index_def);
  void DetachNode(TVelExprNode* node);

  TVelLexer* lexer_ = nullptr;
  std::unique_ptr<TVelLexer> own_lexer_;  // the lexer of a filter text
  TToken token_;
  TToken stuck_at_;  // where the last predicate stopped being recognised
  TVelExprCursor* cursor_ = nullptr;
  TVelQuery* query_ = nullptr;
  Node root_;
  std::vector<Node> detached_;  // taken out for a table search, until put back
  bool case_insensitive_ = false;
  bool partial_compare_ = false;
  bool strict_null_ = true;
  bool in_memory_ = false;
  std::string database_name_;
  TVelExprAutoincOpener* autoinc_opener_ = nullptr;
  TVelSubqueryBuilder* subquery_builder_ = nullptr;

  bool memo_enabled_ = true;
  struct MemoEntry {
    Node node;  // nullptr: the rule did not recognise anything here
    int32_t end = 0;
  };
  std::map<std::pair<uint8_t, int32_t>, MemoEntry> memo_;
  int32_t memo_command_ = -1;
  int nesting_ = 0;
};

}  // namespace vel
