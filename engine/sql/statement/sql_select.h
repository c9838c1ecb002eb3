#pragma once
// SELECT (TVelSQLSelect), query expressions with UNION, INTERSECT and EXCEPT (TVelSQLUnion),
// and subqueries inside expressions (TVelExprNodeSubquery).
//
// Planning a SELECT: the FROM list becomes leaves and joins; the WHERE condition is split
// at its ANDs and each part goes as low in the tree as it can be evaluated, so that a
// table leaf drops rows before they are joined. A part never goes below an outer join into
// its null-supplying side (that would drop the null-extended rows it must see), and an
// equality between the two inputs of an inner or cross join becomes a join key.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/sql/expr/expression.h"
#include "engine/sql/statement/sql_command.h"

namespace vel {

class TVelSQLUnion;

// A SELECT that can be answered by the table itself (a live result the query can edit):
// one stored table, plain columns or "*", and no DISTINCT, TOP, grouping, INTO or
// subqueries.
struct TVelLiveSelect {
  std::string TableName;
  TVelExpression* Where = nullptr;   // borrowed from the statement; nullptr: none
  std::vector<std::string> Fields;   // empty for "*"
  std::vector<std::string> Names;    // output names of Fields
  std::vector<std::string> OrderFields;
  std::vector<std::string> OrderDirections;  // "ASC" / "DESC"
};

struct TVelSelectListItem {
  std::string TableName;
  std::string FieldName;
  bool AllColumns = false;  // "*" or t.*
  bool IsExpression = false;
  std::unique_ptr<TVelExpression> Expression;  // an expression item
  std::string Alias;
};

// A select-list alias of a plain column, as a subquery of the statement's WHERE reads it:
// the name of the column it stands for.
struct TVelEnclosingAlias {
  std::string Alias;
  std::string TableName;
  std::string FieldName;
};

class TVelTableReference {
 public:
  enum Kind : uint8_t { kTable = 0, kJoin = 1, kDerived = 2 };
  TVelTableReference();
  ~TVelTableReference();

  uint8_t Kind = kTable;
  std::string DatabaseFileName;
  std::string TableName;
  std::string Alias;
  std::string Password;
  bool InMemory = false;
  bool Natural = false;
  uint8_t JoinType = 1;
  std::unique_ptr<TVelTableReference> Left;
  std::unique_ptr<TVelTableReference> Right;
  std::vector<std::string> Using;
  std::unique_ptr<TVelExpression> On;
  std::unique_ptr<TVelSQLUnion> Derived;
};

class TVelSQLSelect : public TVelSQLCursorCommand, public TVelSubqueryBuilder {
 public:
  TVelSQLSelect(TVelLexer& lexer, TVelSQLQueryContext& context, TVelQuery* query);
  ~TVelSQLSelect() override;

  // A FROM nested deeper than this is refused (20353) as soon as the parse gets there,
  // nothing run: every enclosing parenthesis or derived table, and every join or comma item
  // above a reference in the tree, is a level, and every pass over the tree (parse, plan,
  // run, free) takes stack for each. A parenthesis or a derived table is refused sooner
  // where the parse's share of the stack ends (stack_depth.h).
  static constexpr int32_t kMaxFromNesting = 256;
  // Subqueries, set operations and parentheses nest by the stack left where the parse
  // recurses (stack_depth.h): past its share the parse refuses with 30135 (an expression
  // nested too deeply) before anything is opened, on any thread.

  void Parse() override;
  bool IsSimple() override { return !not_simple_; }
  std::unique_ptr<TVelAO> CreateAO(bool live_request, bool trial, TVelExprCursor* outer_cursor,
                                   TVelExprOperator* outer_op) override;
  std::unique_ptr<TVelExprNode> BuildSubquery(TVelLexer& lexer, TVelSubqueryUse use,
                                              std::unique_ptr<TVelExprNode> tested,
                                              uint8_t comparison, uint8_t quantifier) override;
  // Fills live and answers true when the statement can be answered live (see above).
  bool DescribeLive(TVelLiveSelect& live) const;

  // DELETE's reading of its rows: what a SELECT takes after its select list (FROM on,
  // without GROUP BY), the list being the one column row_column, which the source of the
  // first table named after FROM adds to that table's columns (SetFirstTableSource).
  void ParseRowsToDelete(const std::string& row_column);
  // The first table named after FROM (inside its joins); nullptr when a derived table
  // comes first.
  const TVelTableReference* FirstTable() const;
  // One table and its WHERE condition, nothing else (no join, HAVING or ORDER BY).
  bool ReadsOneTable() const;
  TVelExpression* Where() const {
    return where_ && where_->GetRoot() != nullptr ? where_.get() : nullptr;
  }
  // While set, the first table's leaf reads through the source it makes instead of one the
  // query's opener gives.
  void SetFirstTableSource(std::function<std::unique_ptr<TVelAOSource>()> make) {
    first_table_source_ = std::move(make);
  }

 private:
  friend class TVelSQLUnion;
  void ParseSelectList();
  void ParseInto();
  // FROM and the clauses after it; GROUP BY only when grouping.
  void ParseFromOn(bool grouping);
  // A table reference and the joins after it.
  std::unique_ptr<TVelTableReference> ParseTableReference(int32_t code, const char* message);
  // A table, a derived table or a parenthesised reference, without the joins after it.
  std::unique_ptr<TVelTableReference> ParseTablePrimary(int32_t code, const char* message);
  // A table name (MEMORY, file.table, alias, PASSWORD) from the current token on.
  void ParseTableName(TVelTableReference& reference, int32_t code, const char* message);
  void ParseJoins(std::unique_ptr<TVelTableReference>& reference);
  std::unique_ptr<TVelExpression> ParseCondition();
  // WHERE, HAVING and every ON of this statement (not of its derived tables or subqueries,
  // which resolve against their own lists) read a select-list alias of a plain column as
  // that column; nothing for "*".
  void ResolveSelectListAliases();

  // CreateAO in two steps of their own frames: the source, whose derived tables recurse
  // into CreateAO, and what stands above it, whose larger frame is then off the stack
  // while a derived table is built (each level of nesting costs only the first).
  [[gnu::noinline]] std::unique_ptr<TVelAO> BuildSource(bool live_request, bool trial,
                                                        TVelExprCursor* outer_cursor,
                                                        TVelExprOperator* outer_op);
  [[gnu::noinline]] std::unique_ptr<TVelAO> BuildAbove(std::unique_ptr<TVelAO> source,
                                                       TVelExprCursor* outer_cursor,
                                                       TVelExprOperator* outer_op);
  std::unique_ptr<TVelAO> BuildReference(TVelTableReference& reference, bool live_request,
                                         bool trial, TVelExprCursor* outer_cursor,
                                         TVelExprOperator* outer_op);
  static bool Fits(TVelExprNode* part, TVelAO& op);
  // Puts one condition part as low in the tree as it can go.
  void Place(TVelExprNode* part, TVelAO& op);
  // Whether a WHERE part names, outside its subqueries' own statements, a select-list
  // expression's alias that neither a column of source nor a source column of the enclosing
  // query's operator bears (CountSourceColumns: not the enclosing statement's own aliases,
  // which come after this statement's): such a part is tested on the rows the select list
  // computes, not on the source.
  bool NamesComputedColumn(TVelExprNode* part, TVelAO& source, TVelExprOperator* outer_op) const;
  // Whether a WHERE part holds a subquery that reads one of the select-list expressions'
  // aliases computed (those source lacks, upper case): such a part waits for the computed
  // rows, where they are. A subquery that names none of them is not built to ask; one that
  // does is asked once (TVelExprNodeSubquery::BindsAgainst keeps the answer).
  bool SubqueryReachesSelectList(TVelExprNode* part, TVelAO& source,
                                 const std::vector<std::string>& computed,
                                 const std::vector<TVelEnclosingAlias>& plain) const;
  // Whether a part waiting for the computed rows of a grouped statement can be tested on the
  // rows below the groups instead: what it names outside its subqueries is there, and its
  // subqueries read none of the aliases in above (those only the groups compute).
  bool FitsBelowGroups(TVelExprNode* part, TVelAO& below, const std::vector<std::string>& above,
                       const std::vector<TVelEnclosingAlias>& plain) const;
  // The first item that gives the alias (an alias two items share means the first).
  const TVelSelectListItem* FirstItemOf(const std::string& alias) const;
  // The aliases of select-list expressions that source lacks, each the first item of its
  // alias, upper case.
  std::vector<std::string> ComputedAliases(TVelAO& source) const;
  // The plain columns' aliases of the select list, each the first item of its alias.
  std::vector<TVelEnclosingAlias> PlainColumnAliases() const;
  // Every name the statement reads unqualified (its nested statements' too), upper case.
  void CollectNames(std::vector<std::string>& names) const;
  void PlaceJoinCondition(TVelExpression* on, TVelAOJoin& join);
  // The equalities the WHERE clause implies through shared columns (x = w AND y = w gives
  // x = y; x = w AND w = 3 gives x = 3), made once from the resolved columns of the FROM
  // list's joined tables.
  void BuildImplied(TVelAO& source);
 public:
  // Whether implied equalities are used (tests compare the rows with and without them).
  static bool UseImpliedEqualities;

 private:
  // Puts an implied equality as low as it can go: into a table as a filter, or as a hash
  // key of a cross join, which keeps that join's rows in their order. It never becomes a
  // key of a sorted join: the rows a query gives, and their order, stay those without it.
  void PlaceImplied(TVelExprNode* part, TVelAO& op);

  bool distinct_ = false;
  int32_t top_count_ = -1;
  int32_t top_start_ = -1;
  bool select_all_ = false;
  std::vector<TVelSelectListItem> select_list_;
  // The FROM list's comma items, each a reference with its own joins nested to the left.
  std::vector<std::unique_ptr<TVelTableReference>> from_;
  std::unique_ptr<TVelExpression> where_;
  std::vector<TVelSelectListItem> group_by_;
  std::unique_ptr<TVelExpression> having_;
  bool not_simple_ = false;
  bool has_subqueries_ = false;
  bool implied_built_ = false;
  std::vector<std::unique_ptr<TVelExprNode>> implied_;
  std::function<std::unique_ptr<TVelAOSource>()> first_table_source_;
};

// A node of a query expression: a SELECT at a leaf, a set operation inside.
class TVelQueryExprNode {
 public:
  enum Kind : uint8_t { kLeaf = 0, kUnion = 1, kExcept = 2, kIntersect = 3 };
  uint8_t Kind = kLeaf;
  std::unique_ptr<TVelQueryExprNode> Left;
  std::unique_ptr<TVelQueryExprNode> Right;
  bool All = false;
  bool Corresponding = false;
  std::unique_ptr<std::vector<std::string>> By;
  std::unique_ptr<TVelSQLSelect> Select;

  // Turns this node into an inner node whose left child holds its former contents.
  void MakeBinary(uint8_t kind, std::unique_ptr<TVelQueryExprNode> right,
                  std::unique_ptr<std::vector<std::string>> by, bool corresponding, bool all);
  bool IsSimple() const;
};

class TVelSQLUnion : public TVelSQLCursorCommand {
 public:
  TVelSQLUnion(TVelLexer& lexer, TVelSQLQueryContext& context, TVelQuery* query);
  ~TVelSQLUnion() override;

  void Parse() override;
  bool IsSimple() override { return root_->IsSimple(); }
  std::unique_ptr<TVelAO> CreateAO(bool live_request, bool trial, TVelExprCursor* outer_cursor,
                                   TVelExprOperator* outer_op) override;
  // A single SELECT without a sort of the union's own that can be answered live.
  bool DescribeLive(TVelLiveSelect& live) const;
  bool CanRunAgain() const override { return true; }
  // Every name the query expression reads unqualified (its nested statements' too), upper
  // case, not sorted.
  void CollectNames(std::vector<std::string>& names) const;

 private:
  std::unique_ptr<TVelQueryExprNode> ParseExpression();
  std::unique_ptr<TVelQueryExprNode> ParseTerm();
  std::unique_ptr<TVelQueryExprNode> ParsePrimary();
  void ParseSetOptions(bool& all, bool& corresponding,
                       std::unique_ptr<std::vector<std::string>>& by);
  std::unique_ptr<TVelAO> BuildNode(TVelQueryExprNode& node, bool live_request, bool trial,
                                    TVelExprCursor* outer_cursor, TVelExprOperator* outer_op);

  std::unique_ptr<TVelQueryExprNode> root_;
};

// A subquery inside an expression. It is parsed once; a subquery that reads no column of
// the enclosing query runs once and its result is kept, a correlated one runs again for
// every row it is evaluated on. Which of the two it is, the first run finds out: the
// enclosing operator is handed to it behind a wrapper that notes every column found there.
class TVelExprNodeSubquery : public TVelExprNode {
 public:
  TVelExprNodeSubquery(TVelSubqueryUse use, std::unique_ptr<TVelSQLUnion> query,
                       std::unique_ptr<TVelExprNode> tested, uint8_t comparison,
                       uint8_t quantifier);
  ~TVelExprNodeSubquery() override;
  const char* GetClassName() const override { return "TVelExprNodeSubquery"; }

  void AssignAO(TVelExprOperator* op, TVelExprOperator* outer_op,
                TVelExprCursor* outer_cursor) override;
  void AssignCursor(TVelExprCursor* cursor, TVelExprOperator* op,
                    TVelExprCursor* outer_cursor) override;
  // A part holding a subquery stays where the whole statement's columns are in reach.
  bool CanAssign(TVelExprOperator*, TVelExprOperator*, TVelExprCursor*) override { return false; }
  // What BindsAgainst is asked about: the enclosing statement's source (with its plain
  // columns' aliases), or the rows below its groups.
  enum Reach : uint8_t { kSource = 0, kBelowGroups = 1 };
  // Whether every name the subquery's statement reads is found in it or, as an enclosing
  // column, in op: its tree is built and bound with op as the enclosing operator, nothing
  // read. Only a name found nowhere answers false; any other failure is left to the run.
  // The answer depends only on the enclosing statement's columns and select list, the same
  // at every build of it: it is kept per kind of op, so that each level of nested
  // subqueries is built once to be asked, not again for every build of the levels above.
  // It is kept with the parsed subquery and is right only because a statement holding
  // subqueries is parsed again at every run (TVelSQLProcessor::Run never reuses one): a
  // table's columns may differ at the next run, and so would the answer.
  bool BindsAgainst(TVelExprOperator* op, Reach reach);
  // Whether the subquery's statement (its nested statements too) reads, unqualified, one of
  // the names (upper case): one that reads none cannot reach an enclosing alias of them.
  // The names are gathered from the parsed statement once.
  bool MayRead(const std::vector<std::string>& names);
  // Every name the subquery's statement reads unqualified, upper case, sorted.
  const std::vector<std::string>& NamesRead();
  // The enclosing statement's plain columns by their select-list aliases: a name the
  // enclosing operator lacks is read as the column its alias stands for.
  void ReachSelectList(std::vector<TVelEnclosingAlias> aliases) {
    select_list_aliases_ = std::move(aliases);
  }
  TVelSQLType GetDataType() override;
  int32_t GetDataSize() override;
  bool IsAggregated() const override { return false; }
  void ResetAggregate() override {}
  void Accumulate() override {}
  std::unique_ptr<TVelExprNode> Clone() const override { return nullptr; }

  // How many times the subquery ran (tests count the runs of correlated subqueries).
  int32_t RunCount() const { return runs_; }

 protected:
  TVelVariant& Evaluate() override;

 private:
  void Rebind(TVelExprOperator* op, TVelExprCursor* cursor);
  void LearnType();
  void Run();
  bool Contains(const TVelVariant& value);
  bool CompareQuantified(const TVelVariant& value);

  TVelSubqueryUse use_;
  std::unique_ptr<TVelSQLUnion> query_;
  uint8_t comparison_;
  uint8_t quantifier_;
  TVelExprOperator* outer_op_ = nullptr;
  TVelExprCursor* outer_cursor_ = nullptr;
  std::vector<TVelEnclosingAlias> select_list_aliases_;
  std::unique_ptr<TVelExprOperator> select_list_scope_;  // outer_op_ seen through the aliases
  std::unique_ptr<TVelSQLResultSet> rows_;
  bool checked_ = false;     // the first run told whether the subquery is correlated
  bool correlated_ = true;
  std::vector<const TVelVariant*> sorted_;  // the kept result's values, for IN lookups
  int32_t runs_ = 0;
  // BindsAgainst's answers by Reach; -1: not asked yet. Never reset: valid for one parse of
  // the statement only (see BindsAgainst).
  int8_t binds_[2] = {-1, -1};
  bool names_known_ = false;
  std::vector<std::string> names_read_;
  bool typed_ = false;  // the first column's type and size were learned (LearnType)
  bool has_column_ = false;
  TVelSQLType data_type_ = sqlNone;
  int32_t data_size_ = 0;
};

}  // namespace vel
