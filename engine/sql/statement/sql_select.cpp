#include "engine/sql/statement/sql_select.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>

#include "engine/core/base/error_codes.h"
#include "engine/core/base/program_name.h"
#include "engine/core/base/scope_guard.h"
#include "engine/core/base/stack_depth.h"
#include "engine/core/base/unique_name.h"
#include "engine/core/base/value_conversion.h"
#include "engine/core/base/vel_exception.h"
#include "engine/sql/expr/expr_aggregated.h"
#include "platform/text/thai_collation.h"

namespace vel {

namespace {

constexpr const char* kTableNameExpected =
    "Table name expected, but '%s' found at line %d, column %d";
constexpr const char* kUnexpectedToken = "Unexpected token '%s' found at line %d, column %d";
// What may start a table reference: a name, a reserved word or "(".
const TVelTokenKinds kReferenceStartKinds = {tktString, tktQuotedString, tktBracketedString,
                                             tktReservedWord, tktLeftParenthesis};

// The parts of a condition joined by AND (the parser flattened nested ANDs).
std::vector<TVelExprNode*> Conjuncts(TVelExpression* expression) {
  std::vector<TVelExprNode*> parts;
  if (expression == nullptr || expression->GetRoot() == nullptr) return parts;
  TVelExprNode* root = expression->GetRoot();
  if (root->GetCode() == ecAnd && dynamic_cast<TVelExprNodeField*>(root) == nullptr) {
    for (int32_t i = 0; i < root->GetOperandCount(); ++i) parts.push_back(root->GetOperand(i));
  } else {
    parts.push_back(root);
  }
  return parts;
}

// The one column of op a column reference names, or -1.
int32_t FindOne(TVelAO& op, const TVelExprNodeField& field) {
  const std::vector<int32_t> found =
      op.FindFields(field.GetColumnName(), field.GetTableName(), true, false);
  return found.size() == 1 ? found.front() : -1;
}

// The left and right input columns of an equality between the two inputs of a join.
bool JoinKeyOf(TVelExprNode* part, TVelAOJoin& join, int32_t& left, int32_t& right) {
  if (part->GetCode() != ecEqual || part->GetOperandCount() != 2) return false;
  auto* a = dynamic_cast<TVelExprNodeField*>(part->GetOperand(0));
  auto* b = dynamic_cast<TVelExprNodeField*>(part->GetOperand(1));
  if (a == nullptr || b == nullptr) return false;
  int32_t l = FindOne(*join.Left, *a), r = FindOne(*join.Right, *b);
  if (l < 0 || r < 0) {
    l = FindOne(*join.Left, *b);
    r = FindOne(*join.Right, *a);
  }
  if (l < 0 || r < 0) return false;
  // A name both inputs know would be ambiguous to the join's own columns.
  if (FindOne(*join.Right, *a) >= 0 && FindOne(*join.Left, *a) >= 0) return false;
  if (FindOne(*join.Right, *b) >= 0 && FindOne(*join.Left, *b) >= 0) return false;
  left = l;
  right = r;
  return true;
}

// An equality of a left-input column and a right-input column becomes a key of the join.
bool TakeAsKey(TVelExprNode* part, TVelAOJoin& join) {
  int32_t l = -1, r = -1;
  if (!JoinKeyOf(part, join, l, r)) return false;
  join.AddKey(l, r);
  return true;
}

// How deep the FROM being parsed goes (TVelSQLSelect::kMaxFromNesting), kept per thread
// across the statements a derived table nests. The level: the parentheses and derived
// tables around the reference being parsed. A height: the levels of a reference's own tree
// (a table 1, a join or a comma item one more than its higher side, a derived table one
// more than the highest FROM inside it).
thread_local int32_t from_level = 0;
thread_local int32_t reference_height = 0;  // of the reference parsed last
thread_local int32_t from_height = 0;       // the highest FROM since the derived table began
// The joins and comma items of the FROM being parsed, charged against the stack: its
// operators are joined one over the other, and what is placed at their bottom (a condition
// and its subqueries) sits below every one of them (stack_depth.h).
thread_local ParseChain* from_joins = nullptr;

void CheckFromDepth(int32_t height, const TToken& at) {
  if (from_level + height > TVelSQLSelect::kMaxFromNesting) {
    RaiseFmt(kErrFromNestedTooDeeplyAt, {at.line, at.column});
  }
}

// One level more while a parenthesis or a derived table is read: refused before the parse
// goes a level deeper, past the bound or past the stack the parse may take.
class FromLevel {
 public:
  explicit FromLevel(const TToken& at) : stack_(kErrFromNestedTooDeeplyAt, at.line, at.column) {
    ++from_level;
    if (from_level > TVelSQLSelect::kMaxFromNesting) {
      --from_level;
      RaiseFmt(kErrFromNestedTooDeeplyAt, {at.line, at.column});
    }
  }
  ~FromLevel() { --from_level; }
  FromLevel(const FromLevel&) = delete;
  FromLevel& operator=(const FromLevel&) = delete;

 private:
  ParseDepth stack_;
};

// The name a join side's columns are qualified by: its alias, else its table's name; a side
// that is itself a join has none.
std::string SideName(const TVelTableReference& side) {
  if (side.Kind == TVelTableReference::kJoin) return {};
  return side.Alias.empty() ? side.TableName : side.Alias;
}

// An inner or outer join without a key pair is refused (10333) before anything is bound or
// read: an ON without an equality between the join's own two sides gives it none, whatever
// else the ON names. Each side's joins are checked before the join, in the order they were
// built.
void RefuseJoinsWithoutKeys(TVelAO& op) {
  auto* join = dynamic_cast<TVelAOJoin*>(&op);
  if (join == nullptr) return;
  RefuseJoinsWithoutKeys(*join->Left);
  RefuseJoinsWithoutKeys(*join->Right);
  if (join->GetType() != TVelAOJoin::kCross && join->KeyCount() == 0) {
    RaiseFmt(kErrEmptyFieldListItemCount, {0});
  }
}

// Union-find over the columns of a FROM list.
int32_t RootOf(std::map<int32_t, int32_t>& parent, int32_t column) {
  auto found = parent.find(column);
  if (found == parent.end()) {
    parent[column] = column;
    return column;
  }
  if (found->second == column) return column;
  const int32_t root = RootOf(parent, found->second);
  parent[column] = root;
  return root;
}

// The enclosing statement's operator as a subquery sees it: every column found there is
// noted, so that the subquery knows it depends on the outer row.
class TVelRecordingOperator : public TVelExprOperator {
 public:
  explicit TVelRecordingOperator(TVelExprOperator* inner) : inner_(inner) {}
  std::vector<int32_t> FindFields(std::string_view column_name, std::string_view table_name,
                                  bool keep_hidden, bool unhide) override {
    std::vector<int32_t> found = inner_->FindFields(column_name, table_name, keep_hidden, unhide);
    if (!found.empty()) used = true;
    return found;
  }
  int32_t CountSourceColumns(std::string_view column_name, std::string_view table_name) override {
    return inner_->CountSourceColumns(column_name, table_name);
  }
  TVelSQLType GetFieldDataType(int32_t n) const override { return inner_->GetFieldDataType(n); }
  int32_t GetFieldSize(int32_t n) const override { return inner_->GetFieldSize(n); }
  int32_t GetFieldPrecision(int32_t n) const override { return inner_->GetFieldPrecision(n); }
  void GetFieldValue(TVelVariant& value, int32_t n) override { inner_->GetFieldValue(value, n); }

  bool used = false;

 private:
  TVelExprOperator* inner_;
};

// The enclosing statement's operator as a subquery of its WHERE sees it: an unqualified
// name the operator lacks may be a plain column's alias of the select list (the first item
// of the alias, as WHERE reads it), read as that column. The aliases are not the enclosing
// query's columns: CountSourceColumns leaves them out.
class TVelSelectListScope : public TVelExprOperator {
 public:
  TVelSelectListScope(TVelExprOperator* inner, const std::vector<TVelEnclosingAlias>& aliases)
      : inner_(inner), aliases_(aliases) {}
  std::vector<int32_t> FindFields(std::string_view column_name, std::string_view table_name,
                                  bool keep_hidden, bool unhide) override {
    std::vector<int32_t> found = inner_->FindFields(column_name, table_name, keep_hidden, unhide);
    if (!found.empty() || !table_name.empty()) return found;
    const auto alias = std::find_if(aliases_.begin(), aliases_.end(), [&](const auto& a) {
      return SameName(a.Alias, column_name);
    });
    if (alias == aliases_.end()) return found;
    return inner_->FindFields(alias->FieldName, alias->TableName, keep_hidden, unhide);
  }
  int32_t CountSourceColumns(std::string_view column_name, std::string_view table_name) override {
    return inner_->CountSourceColumns(column_name, table_name);
  }
  TVelSQLType GetFieldDataType(int32_t n) const override { return inner_->GetFieldDataType(n); }
  int32_t GetFieldSize(int32_t n) const override { return inner_->GetFieldSize(n); }
  int32_t GetFieldPrecision(int32_t n) const override { return inner_->GetFieldPrecision(n); }
  void GetFieldValue(TVelVariant& value, int32_t n) override { inner_->GetFieldValue(value, n); }

 private:
  TVelExprOperator* inner_;
  const std::vector<TVelEnclosingAlias>& aliases_;
};

// Hands the plain columns' aliases of the select list to every subquery of a WHERE part
// (not to those nested in the subqueries' own statements, which resolve against theirs).
void GiveSelectList(TVelExprNode* part, const std::vector<TVelEnclosingAlias>& aliases) {
  if (auto* subquery = dynamic_cast<TVelExprNodeSubquery*>(part)) {
    subquery->ReachSelectList(aliases);
  }
  for (int32_t i = 0; i < part->GetOperandCount(); ++i) {
    GiveSelectList(part->GetOperand(i), aliases);
  }
}

bool ContainsSubquery(TVelExprNode* node) {
  if (dynamic_cast<TVelExprNodeSubquery*>(node) != nullptr) return true;
  for (int32_t i = 0; i < node->GetOperandCount(); ++i) {
    if (ContainsSubquery(node->GetOperand(i))) return true;
  }
  return false;
}

// The names an expression reads unqualified, its subqueries' included, upper case.
void CollectNodeNames(TVelExprNode* node, std::vector<std::string>& names) {
  if (auto* field = dynamic_cast<TVelExprNodeField*>(node)) {
    if (field->GetTableName().empty()) {
      names.push_back(platform::text::AsciiUpper(field->GetColumnName()));
    }
  } else if (auto* subquery = dynamic_cast<TVelExprNodeSubquery*>(node)) {
    const std::vector<std::string>& inner = subquery->NamesRead();
    names.insert(names.end(), inner.begin(), inner.end());
  }
  for (int32_t i = 0; i < node->GetOperandCount(); ++i) {
    CollectNodeNames(node->GetOperand(i), names);
  }
}

// The names the arguments of node's aggregates read unqualified (their subqueries' too),
// upper case: an aggregate folds its argument over the rows below the groups.
void CollectAggregatedNames(TVelExprNode* node, std::vector<std::string>& names) {
  if (node == nullptr) return;
  if (node->IsAggregated() && dynamic_cast<TVelExprNodeAggregated*>(node) != nullptr) {
    CollectNodeNames(node, names);
    return;
  }
  for (int32_t i = 0; i < node->GetOperandCount(); ++i) {
    CollectAggregatedNames(node->GetOperand(i), names);
  }
}

void CollectExpressionNames(const TVelExpression* expression, std::vector<std::string>& names) {
  if (expression != nullptr && expression->GetRoot() != nullptr) {
    CollectNodeNames(expression->GetRoot(), names);
  }
}

bool ReadsAnyOf(const std::vector<std::string>& sorted, const std::vector<std::string>& names) {
  return std::any_of(names.begin(), names.end(), [&](const std::string& name) {
    return std::binary_search(sorted.begin(), sorted.end(), name);
  });
}

}  // namespace

// ---- TVelTableReference

TVelTableReference::TVelTableReference() = default;
TVelTableReference::~TVelTableReference() = default;

// ---- TVelSQLSelect: parsing

TVelSQLSelect::TVelSQLSelect(TVelLexer& lexer, TVelSQLQueryContext& context, TVelQuery* query)
    : TVelSQLCursorCommand(lexer, context, query) {}

TVelSQLSelect::~TVelSQLSelect() = default;

std::unique_ptr<TVelExpression> TVelSQLSelect::ParseCondition() {
  auto expression = std::make_unique<TVelExpression>();
  expression->SetInMemory(context_.GetInMemory());
  expression->SetSubqueryBuilder(this);
  expression->ParseSearchCondition(query_, &lexer_);
  GetCurrentToken();
  return expression;
}

void TVelSQLSelect::Parse() {
  if (!GetCurrentToken()) Raise(kErrBlankSQLCommandParse);
  if (!IsWord("SELECT")) {
    RaiseToken(kErrSQLTokenExpectedParse,
               "SQL token expected, but '%s' found at line %d, column %d");
  }
  NextToken();
  if (IsWord("ALL")) {
    NextToken();
  } else if (IsWord("DISTINCT")) {
    distinct_ = true;
    NextToken();
  }
  if (IsWord("TOP")) {
    NextTokenExpect({tktInt}, kErrIntegerExpected,
                    "Integer expected, but '%s' found at line %d, column %d");
    top_count_ = static_cast<int32_t>(std::strtol(token_.text.c_str(), nullptr, 10));
    NextToken();
    if (token_.kind == tktComma) {
      NextTokenExpect({tktInt}, kErrIntegerExpectedParse,
                      "Integer expected, but '%s' found at line %d, column %d");
      top_start_ = static_cast<int32_t>(std::strtol(token_.text.c_str(), nullptr, 10));
      NextToken();
    }
  }
  ParseSelectList();
  if (IsWord("INTO")) ParseInto();
  ParseFromOn(true);
  ResolveSelectListAliases();
}

void TVelSQLSelect::ResolveSelectListAliases() {
  if (select_all_) return;
  std::vector<TVelExprSelectItem> items;
  for (const TVelSelectListItem& item : select_list_) {
    items.push_back(
        {item.Alias, item.TableName, item.FieldName, !item.IsExpression && !item.AllColumns});
  }
  const auto last = static_cast<int32_t>(items.size()) - 1;
  const auto resolve = [&](TVelExpression* condition) {
    if (condition != nullptr) condition->ResolveSelectListAliases(items, last);
  };
  resolve(where_.get());
  resolve(having_.get());
  // An ON so resolved is keyed as if written with the column.
  std::vector<TVelTableReference*> references;
  for (const auto& item : from_) references.push_back(item.get());
  while (!references.empty()) {
    TVelTableReference* reference = references.back();
    references.pop_back();
    if (reference->Kind != TVelTableReference::kJoin) continue;
    resolve(reference->On.get());
    references.push_back(reference->Left.get());
    references.push_back(reference->Right.get());
  }
}

void TVelSQLSelect::ParseRowsToDelete(const std::string& row_column) {
  GetCurrentToken();
  TVelSelectListItem item;
  item.FieldName = row_column;
  select_list_.push_back(std::move(item));
  // A grouped SELECT of every column never runs: a DELETE ends before GROUP BY.
  ParseFromOn(false);
}

void TVelSQLSelect::ParseFromOn(bool grouping) {
  if (!IsWord("FROM")) RaiseExpectedToken(kErrFromExpected, "FROM");
  NextTokenExpect(kReferenceStartKinds, kErrTableNameExpectedParse, kTableNameExpected);
  ParseChain joins(ChainKind::kJoins, token_.line, token_.column);
  ParseChain* const outer_joins = from_joins;
  ScopeGuard restore_joins([outer_joins]() noexcept { from_joins = outer_joins; });
  from_joins = &joins;
  // Each comma item is a reference with its own joins: an ON sees only the tables of its
  // own item, and CreateAO joins the items' trees.
  from_.push_back(ParseTableReference(kErrTableReferenceNameExpected, kTableNameExpected));
  int32_t height = reference_height;
  while (token_.kind == tktComma) {
    joins.Add(token_.line, token_.column);
    NextTokenExpect(kReferenceStartKinds, kErrSelectTableNameExpected, kTableNameExpected);
    from_.push_back(ParseTableReference(kErrSelectJoinedTableNameExpected, kTableNameExpected));
    // The items are joined one after another, each join above the ones before.
    height = 1 + std::max(height, reference_height);
    CheckFromDepth(height, token_);
  }
  from_height = std::max(from_height, height);
  if (IsWord("WHERE")) {
    NextToken();
    where_ = ParseCondition();
  }
  if (grouping && IsWord("GROUP")) {
    NextToken();
    if (!IsWord("BY")) RaiseExpectedToken(kErrByExpected, "BY");
    NextToken();
    while (true) {
      TVelExpression item;
      item.SetSubqueryBuilder(this);
      item.ParseValueExpression(query_, &lexer_);
      GetCurrentToken();
      if (!item.IsField()) {
        RaiseToken(kErrFieldNameExpectedParse,
                   "Field name expected, but '%s' found at line %d, column %d");
      }
      TVelSelectListItem column;
      item.GetFieldName(column.TableName, column.FieldName);
      group_by_.push_back(std::move(column));
      if (token_.kind != tktComma) break;
      NextTokenExpect(kNameOrWordKinds, kErrUnexpectedTokenParse, kUnexpectedToken);
    }
  }
  if (IsWord("HAVING")) {
    NextToken();
    having_ = ParseCondition();
  }
  if (IsWord("ORDER")) ParseOrderBy();
  joins.Check(token_.line, token_.column);
}

void TVelSQLSelect::ParseSelectList() {
  if (token_.kind == tktString && token_.text == "*") {
    select_all_ = true;
    TVelSelectListItem item;
    item.AllColumns = true;
    item.FieldName = "*";
    select_list_.push_back(std::move(item));
    NextToken();
    return;
  }
  while (true) {
    TVelSelectListItem item;
    auto expression = std::make_unique<TVelExpression>();
    expression->SetInMemory(context_.GetInMemory());
    expression->SetSubqueryBuilder(this);
    const TToken first = token_;
    if (token_.kind == tktNone) {
      RaiseFmt(kErrUnexpectedEndNextTokenExpect, {token_.line, token_.column});
    }
    expression->ParseValueExpression(query_, &lexer_);
    GetCurrentToken();
    if (expression->IsEmpty()) {
      RaiseFmt(kErrExpressionExpected, {ProgramName(first.text), first.line, first.column});
    }
    if (expression->IsField()) {
      expression->GetFieldName(item.TableName, item.FieldName);
      item.AllColumns = item.FieldName == "*";
    } else {
      item.IsExpression = true;
      item.Expression = std::move(expression);
    }
    if (IsWord("AS")) {
      NextTokenExpect(kNameKinds, kErrFieldPseudonymExpected,
                      "Field pseudonym expected, but '%s' found at line %d, column %d");
      item.Alias = token_.text;
      NextToken();
    } else if (IsName() && !(token_.kind == tktString && token_.text == "*")) {
      item.Alias = token_.text;
      NextToken();
    }
    select_list_.push_back(std::move(item));
    if (token_.kind != tktComma) break;
    NextToken();
  }
}

void TVelSQLSelect::ParseInto() {
  NextTokenExpect(kNameOrWordKinds, kErrTableNameExpected, kTableNameExpected);
  if (IsWord("MEMORY")) {
    Memory = true;
    NextTokenExpect(kNameOrWordKinds, kErrTableNameExpected, kTableNameExpected);
    if (IsWord("IMMEDIATE")) {
      IntoImmediate = true;
      NextTokenExpect(kNameOrWordKinds, kErrTableNameExpected, kTableNameExpected);
    }
  }
  IntoTableName = token_.text;
  NextToken();
  if (token_.kind == tktDot) {
    NextTokenExpect(kNameKinds, kErrTableNameExpectedParseInto, kTableNameExpected);
    IntoDatabaseName = IntoTableName;
    IntoTableName = token_.text;
    NextToken();
  }
}

std::unique_ptr<TVelTableReference> TVelSQLSelect::ParseTableReference(int32_t code,
                                                                      const char* message) {
  std::unique_ptr<TVelTableReference> reference = ParseTablePrimary(code, message);
  ParseJoins(reference);
  return reference;
}

std::unique_ptr<TVelTableReference> TVelSQLSelect::ParseTablePrimary(int32_t code,
                                                                     const char* message) {
  auto reference = std::make_unique<TVelTableReference>();
  const TToken start = token_;
  if (IsWord("SELECT")) {
    reference->Kind = TVelTableReference::kDerived;
    reference->Derived = std::make_unique<TVelSQLUnion>(lexer_, context_, query_);
    {
      FromLevel level(start);
      const int32_t outer_height = from_height;
      ScopeGuard restore([outer_height]() noexcept { from_height = outer_height; });
      from_height = 0;
      reference->Derived->Parse();
      reference_height = 1 + from_height;
    }
    GetCurrentToken();
  } else if (token_.kind == tktLeftParenthesis) {
    FromLevel level(start);
    NextToken();
    // Inside the parentheses joins nest as anywhere; the joins after them belong to the
    // reference this one is part of.
    reference = ParseTableReference(kErrFieldNameExpectedParseTableReference,
                                    "Field name expected, but '%s' found at line %d, column %d");
    if (token_.kind == tktRightParenthesis) NextToken();
    std::string alias;
    if (ParseAlias(alias)) reference->Alias = alias;
  } else if (IsName() || token_.kind == tktReservedWord) {
    // An unquoted operator symbol is a name too (CREATE TABLE %t makes one).
    ParseTableName(*reference, code, message);
    reference_height = 1;
  } else {
    RaiseToken(code, message);
  }
  CheckFromDepth(reference_height, start);
  return reference;
}

void TVelSQLSelect::ParseTableName(TVelTableReference& reference, int32_t code,
                                   const char* message) {
  reference.InMemory = context_.GetInMemory();
  if (IsWord("MEMORY")) {
    reference.InMemory = true;
    NextTokenExpect(kNameOrWordKinds, code, message);
  }
  reference.TableName = token_.text;
  NextToken();
  if (token_.kind == tktDot) {
    NextTokenExpect(kNameOrWordKinds, code, message);
    reference.DatabaseFileName = reference.TableName;
    reference.TableName = token_.text;
    NextToken();
  }
  ParseAlias(reference.Alias);
  if (IsWord("PASSWORD")) {
    NextTokenExpect({tktQuotedString}, kErrQuotedPasswordExpected,
                    "Quoted password expected (for PASSWORD \"passwordData\"), but '%s' found at "
                    "line %d, column %d");
    reference.Password = token_.text;
    NextToken();
  }
}

void TVelSQLSelect::ParseJoins(std::unique_ptr<TVelTableReference>& reference) {
  static const struct {
    const char* word;
    uint8_t type;
    int32_t code;
  } kJoinWords[] = {{"INNER", 1, kErrJoinExpectedAfterInner},
                    {"LEFT", 2, kErrJoinExpectedAfterLeft},
                    {"RIGHT", 3, kErrJoinExpectedAfterRight},
                    {"FULL", 4, kErrJoinExpectedAfterFull}};
  int32_t height = reference_height;
  while (IsWord("CROSS") || IsWord("NATURAL") || IsWord("INNER") || IsWord("LEFT") ||
         IsWord("RIGHT") || IsWord("FULL") || IsWord("JOIN")) {
    uint8_t type = 1;
    bool natural = false;
    bool typed = false;  // a type word was written
    if (IsWord("CROSS")) {
      type = 0;
      typed = true;
      NextTokenExpect({tktReservedWord}, kErrUnexpectedTokenParseJoins, kUnexpectedToken);
    } else {
      if (IsWord("NATURAL")) {
        natural = true;
        NextTokenExpect({tktReservedWord}, kErrWordExpectedAfterNatural, kUnexpectedToken);
      }
      for (const auto& word : kJoinWords) {
        if (!IsWord(word.word)) continue;
        type = word.type;
        typed = true;
        NextTokenExpect({tktReservedWord}, word.code, kUnexpectedToken);
        break;
      }
    }
    if (IsWord("OUTER")) {
      const bool allowed = type >= 2 || (natural && !typed);
      if (!allowed) RaiseExpectedToken(kErrJoinExpected, "JOIN");
      NextTokenExpect({tktReservedWord}, kErrWordExpectedAfterJoinType, kUnexpectedToken);
    }
    if (!IsWord("JOIN")) RaiseExpectedToken(kErrJoinExpected, "JOIN");
    if (from_joins != nullptr) from_joins->Add(token_.line, token_.column);
    NextTokenExpect({}, kErrTableNameExpectedParseJoins, kTableNameExpected);
    // The right side takes no joins of its own: joins nest to the left, so that every ON
    // sees all the tables before it in its comma item.
    std::unique_ptr<TVelTableReference> right =
        ParseTablePrimary(kErrTableNameExpectedParseJoins, kTableNameExpected);
    height = 1 + std::max(height, reference_height);
    CheckFromDepth(height, token_);
    auto join = std::make_unique<TVelTableReference>();
    join->Kind = TVelTableReference::kJoin;
    join->JoinType = type;
    join->Natural = natural;
    join->Left = std::move(reference);
    join->Right = std::move(right);
    if (IsWord("ON")) {
      NextToken();
      join->On = ParseCondition();
    } else if (IsWord("USING")) {
      NextToken();
      if (token_.kind != tktLeftParenthesis)
        RaiseExpectedToken(kErrLeftParenthesisExpectedParseJoins, "(");
      NextToken();
      ParseNameList(join->Using);
      if (token_.kind == tktRightParenthesis) NextToken();
    }
    reference = std::move(join);
  }
  reference_height = height;  // a subquery in an ON parsed heights of its own
}

std::unique_ptr<TVelExprNode> TVelSQLSelect::BuildSubquery(TVelLexer& lexer, TVelSubqueryUse use,
                                                           std::unique_ptr<TVelExprNode> tested,
                                                           uint8_t comparison,
                                                           uint8_t quantifier) {
  has_subqueries_ = true;
  const ParseDepth level(kErrExpressionNestedTooDeeplyAt, token_.line, token_.column);
  auto query = std::make_unique<TVelSQLUnion>(lexer, context_, query_);
  query->Parse();
  return std::make_unique<TVelExprNodeSubquery>(use, std::move(query), std::move(tested),
                                                comparison, quantifier);
}

// ---- TVelSQLSelect: the operator tree

std::unique_ptr<TVelAO> TVelSQLSelect::BuildReference(TVelTableReference& reference,
                                                      bool live_request, bool trial,
                                                      TVelExprCursor* outer_cursor,
                                                      TVelExprOperator* outer_op) {
  CheckStackLeft(token_.line, token_.column);
  std::unique_ptr<TVelAO> op;
  switch (reference.Kind) {
    case TVelTableReference::kTable: {
      if (first_table_source_ && &reference == FirstTable()) {
        op = std::make_unique<TVelAOTable>(first_table_source_(), reference.TableName,
                                           reference.Alias);
        break;
      }
      TVelAOTableSpec spec;
      spec.DatabaseFileName = reference.DatabaseFileName;
      spec.DatabaseName = context_.GetDatabaseName();
      spec.SessionName = context_.GetSessionName();
      spec.TableName = reference.TableName;
      spec.Password = reference.Password;
      spec.InMemory = reference.InMemory;
      spec.DisableTempFiles = context_.GetDisableTempFiles();
      op = std::make_unique<TVelAOTable>(context_.GetTableOpener().OpenTable(spec),
                                         reference.TableName, reference.Alias);
      break;
    }
    case TVelTableReference::kDerived: {
      std::unique_ptr<TVelAO> tree =
          reference.Derived->CreateAO(live_request, trial, outer_cursor, outer_op);
      // Any derived table that is not simple makes the statement not simple.
      if (!reference.Derived->IsSimple()) not_simple_ = true;
      op = std::make_unique<TVelAODerived>(std::move(tree), reference.Alias);
      break;
    }
    case TVelTableReference::kJoin: {
      std::unique_ptr<TVelAO> left =
          BuildReference(*reference.Left, live_request, trial, outer_cursor, outer_op);
      std::unique_ptr<TVelAO> right =
          BuildReference(*reference.Right, live_request, trial, outer_cursor, outer_op);
      auto join = std::make_unique<TVelAOJoin>(std::move(left), std::move(right),
                                               reference.JoinType);
      join->SetOuter(outer_op, outer_cursor);
      // NATURAL pairs every left column of a name with the right one; USING wants exactly
      // one column of the name on each side.
      if (reference.Natural) {
        for (size_t r = 0; r < join->Right->Fields.size(); ++r) {
          for (size_t l = 0; l < join->Left->Fields.size(); ++l) {
            if (SameName(join->Left->Fields[l].SourceName, join->Right->Fields[r].SourceName)) {
              join->AddKey(static_cast<int32_t>(l), static_cast<int32_t>(r));
            }
          }
        }
      } else if (!reference.Using.empty()) {
        for (size_t i = 0; i < reference.Using.size(); ++i) {
          const std::string& name = reference.Using[i];
          const std::vector<int32_t> l = join->Left->FindFields(name, "", true, false);
          const std::vector<int32_t> r = join->Right->FindFields(name, "", true, false);
          if (l.size() != 1) {
            RaiseFmt(kErrInvalidFieldJoinOperation,
                     {ProgramName(SideName(*reference.Left)), ProgramName(name),
                      static_cast<int>(i), static_cast<int>(l.size())});
          }
          if (r.size() != 1) {
            RaiseFmt(kErrInvalidFieldJoinOperationBuildReference,
                     {ProgramName(SideName(*reference.Right)), ProgramName(name),
                      static_cast<int>(i), static_cast<int>(r.size())});
          }
          join->AddKey(l.front(), r.front());
        }
      } else if (reference.On) {
        PlaceJoinCondition(reference.On.get(), *join);
      }
      op = std::move(join);
      break;
    }
  }
  op->SetOuter(outer_op, outer_cursor);
  return op;
}

void TVelSQLSelect::PlaceJoinCondition(TVelExpression* on, TVelAOJoin& join) {
  const uint8_t type = join.GetType();
  for (TVelExprNode* part : Conjuncts(on)) {
    if (type != TVelAOJoin::kCross && TakeAsKey(part, join)) continue;
    if (type == TVelAOJoin::kInner || type == TVelAOJoin::kCross) {
      Place(part, join);
    } else {
      // What is left of an outer join's ON decides which pairs match; it is not a filter
      // on the joined rows (those would lose their null-extended rows).
      join.AddOnCondition(part);
    }
  }
}

bool TVelSQLSelect::UseImpliedEqualities = true;

void TVelSQLSelect::BuildImplied(TVelAO& source) {
  implied_built_ = true;
  struct ConstantEquality {
    int32_t column;
    TVelExprNode* part;
    int32_t field_operand;
  };
  std::map<int32_t, int32_t> parent;
  std::map<int32_t, TVelExprNodeField*> field_of;
  std::set<std::pair<int32_t, int32_t>> direct;
  std::map<int32_t, TVelExprNode*> column_template;  // a column equality of each class
  std::vector<ConstantEquality> constants;
  source.SetMarking(false);
  const auto column_of = [&](TVelExprNode* node) -> int32_t {
    auto* field = dynamic_cast<TVelExprNodeField*>(node);
    if (field == nullptr || field->IsOuter()) return -1;
    const int32_t column = FindOne(source, *field);
    if (column >= 0) field_of.emplace(column, field);
    return column;
  };
  std::vector<std::pair<int32_t, TVelExprNode*>> pairs;
  for (TVelExprNode* part : Conjuncts(where_.get())) {
    if (part->GetCode() != ecEqual || part->GetOperandCount() != 2) continue;
    TVelExprNode* x = part->GetOperand(0);
    TVelExprNode* y = part->GetOperand(1);
    const int32_t cx = column_of(x), cy = column_of(y);
    if (cx >= 0 && cy >= 0) {
      if (cx == cy) continue;
      const int32_t rx = RootOf(parent, cx), ry = RootOf(parent, cy);
      if (rx != ry) parent[rx] = ry;
      direct.insert(std::minmax(cx, cy));
      pairs.emplace_back(cx, part);
    } else if (cx >= 0 && dynamic_cast<TVelExprNodeConst*>(y) != nullptr) {
      constants.push_back({cx, part, 0});
    } else if (cy >= 0 && dynamic_cast<TVelExprNodeConst*>(x) != nullptr) {
      constants.push_back({cy, part, 1});
    }
  }
  source.SetMarking(true);
  if (pairs.empty()) return;
  std::map<int32_t, std::vector<int32_t>> classes;
  for (const auto& [column, unused] : field_of) {
    if (parent.count(column) != 0) classes[RootOf(parent, column)].push_back(column);
  }
  for (const auto& [column, part] : pairs) column_template.emplace(RootOf(parent, column), part);
  for (auto& [root, columns] : classes) {
    // One type throughout, so that equality stays transitive (a text '03' equals the
    // number 3, and 3 equals '3', but '03' is not '3').
    const TVelSQLType type = source.GetFieldDataType(columns.front());
    const bool same_type = std::all_of(columns.begin(), columns.end(), [&](int32_t c) {
      return source.GetFieldDataType(c) == type;
    });
    if (!same_type) continue;
    std::sort(columns.begin(), columns.end());
    const int32_t first = columns.front();
    TVelExprNode* pair_template = column_template.at(root);
    for (size_t i = 1; i < columns.size(); ++i) {
      if (direct.count(std::minmax(first, columns[i])) != 0) continue;
      std::unique_ptr<TVelExprNode> implied = pair_template->Clone();
      std::unique_ptr<TVelExprNode> left = field_of.at(columns[i])->Clone();
      std::unique_ptr<TVelExprNode> right = field_of.at(first)->Clone();
      if (!implied || !left || !right) continue;
      implied->ReplaceOperand(0, std::move(left));
      implied->ReplaceOperand(1, std::move(right));
      implied_.push_back(std::move(implied));
    }
    // A constant one column equals, the others equal too.
    const TVelStorageType column_storage = SQLTypeToStorageType(type);
    const ConstantEquality* constant = nullptr;
    for (const ConstantEquality& c : constants) {
      if (RootOf(parent, c.column) != root) continue;
      const auto* value = static_cast<TVelExprNodeConst*>(c.part->GetOperand(1 - c.field_operand));
      const TVelStorageType value_type = value->Value().DataType();
      if (value->Value().IsNull()) continue;
      if (value_type == column_storage ||
          (IsStringDataType(value_type) && IsStringDataType(column_storage))) {
        constant = &c;
        break;
      }
    }
    if (constant == nullptr) continue;
    for (int32_t column : columns) {
      const bool has_own = std::any_of(constants.begin(), constants.end(), [&](const auto& c) {
        return c.column == column;
      });
      if (has_own) continue;
      std::unique_ptr<TVelExprNode> implied = constant->part->Clone();
      std::unique_ptr<TVelExprNode> field = field_of.at(column)->Clone();
      if (!implied || !field) continue;
      implied->ReplaceOperand(constant->field_operand, std::move(field));
      implied_.push_back(std::move(implied));
    }
  }
}

void TVelSQLSelect::PlaceImplied(TVelExprNode* part, TVelAO& op) {
  if (auto* join = dynamic_cast<TVelAOJoin*>(&op)) {
    const uint8_t type = join->GetType();
    const bool left_preserved = type != TVelAOJoin::kRight && type != TVelAOJoin::kFull;
    const bool right_preserved = type != TVelAOJoin::kLeft && type != TVelAOJoin::kFull;
    if (left_preserved && Fits(part, *join->Left)) {
      PlaceImplied(part, *join->Left);
      return;
    }
    if (right_preserved && Fits(part, *join->Right)) {
      PlaceImplied(part, *join->Right);
      return;
    }
    int32_t l = -1, r = -1;
    if (type == TVelAOJoin::kCross && JoinKeyOf(part, *join, l, r)) {
      join->AddHashKey(l, r);
      return;
    }
  }
  op.AddCondition(part);
}

// Whether every column the part names is one of op's; asking marks no column as read.
bool TVelSQLSelect::Fits(TVelExprNode* part, TVelAO& op) {
  op.SetMarking(false);
  const bool fits = part->CanAssign(&op, nullptr, nullptr);
  op.SetMarking(true);
  return fits;
}

void TVelSQLSelect::Place(TVelExprNode* part, TVelAO& op) {
  if (auto* join = dynamic_cast<TVelAOJoin*>(&op)) {
    const uint8_t type = join->GetType();
    // Only a side whose rows are never null-extended may drop rows before the join.
    const bool left_preserved = type != TVelAOJoin::kRight && type != TVelAOJoin::kFull;
    const bool right_preserved = type != TVelAOJoin::kLeft && type != TVelAOJoin::kFull;
    if (left_preserved && Fits(part, *join->Left)) {
      Place(part, *join->Left);
      return;
    }
    if (right_preserved && Fits(part, *join->Right)) {
      Place(part, *join->Right);
      return;
    }
    if ((type == TVelAOJoin::kCross || type == TVelAOJoin::kInner) && TakeAsKey(part, *join)) {
      return;
    }
  }
  op.AddCondition(part);
}

bool TVelSQLSelect::NamesComputedColumn(TVelExprNode* part, TVelAO& source,
                                        TVelExprOperator* outer_op) const {
  if (auto* field = dynamic_cast<TVelExprNodeField*>(part)) {
    if (!field->GetTableName().empty()) return false;
    const TVelSelectListItem* item = FirstItemOf(field->GetColumnName());
    if (item == nullptr || !item->IsExpression) return false;
    // A column of the source keeps its name: the alias is read only where nothing below has it.
    source.SetMarking(false);
    const bool in_source = !source.FindFields(field->GetColumnName(), "", true, false).empty();
    source.SetMarking(true);
    if (in_source) return false;
    // Inside a subquery the enclosing query's column comes next, its own alias after it: the
    // part is placed on the source and reads the enclosing column (a statement written for
    // the dialect may name an enclosing column that an inner item's alias shares). The
    // enclosing statement's own aliases come last, wherever its part was placed.
    return outer_op == nullptr || outer_op->CountSourceColumns(field->GetColumnName(), "") != 1;
  }
  // A subquery's own statement is not among the operands: only what it tests is.
  for (int32_t i = 0; i < part->GetOperandCount(); ++i) {
    if (NamesComputedColumn(part->GetOperand(i), source, outer_op)) return true;
  }
  return false;
}

namespace {

// Whether subquery binds with rows as the enclosing operator and the select list's plain
// columns' aliases beside them (BindsAgainst, asked for reach).
bool BindsBeside(TVelExprNodeSubquery& subquery, TVelAO& rows,
                 const std::vector<TVelEnclosingAlias>& plain, TVelExprNodeSubquery::Reach reach) {
  // Only asking: the trial bind must not mark rows' fields as read.
  rows.SetMarking(false);
  ScopeGuard marking([&rows]() noexcept { rows.SetMarking(true); });
  TVelSelectListScope scope(&rows, plain);
  return subquery.BindsAgainst(&scope, reach);
}

}  // namespace

bool TVelSQLSelect::SubqueryReachesSelectList(TVelExprNode* part, TVelAO& source,
                                              const std::vector<std::string>& computed,
                                              const std::vector<TVelEnclosingAlias>& plain) const {
  if (auto* subquery = dynamic_cast<TVelExprNodeSubquery*>(part)) {
    if (subquery->MayRead(computed) &&
        !BindsBeside(*subquery, source, plain, TVelExprNodeSubquery::kSource)) {
      return true;
    }
  }
  for (int32_t i = 0; i < part->GetOperandCount(); ++i) {
    if (SubqueryReachesSelectList(part->GetOperand(i), source, computed, plain)) return true;
  }
  return false;
}

bool TVelSQLSelect::FitsBelowGroups(TVelExprNode* part, TVelAO& below,
                                    const std::vector<std::string>& above,
                                    const std::vector<TVelEnclosingAlias>& plain) const {
  if (!ContainsSubquery(part)) return Fits(part, below);
  if (part->IsAggregated()) return false;
  if (auto* subquery = dynamic_cast<TVelExprNodeSubquery*>(part)) {
    if (subquery->MayRead(above) &&
        !BindsBeside(*subquery, below, plain, TVelExprNodeSubquery::kBelowGroups)) {
      return false;
    }
  }
  for (int32_t i = 0; i < part->GetOperandCount(); ++i) {
    if (!FitsBelowGroups(part->GetOperand(i), below, above, plain)) return false;
  }
  return true;
}

const TVelSelectListItem* TVelSQLSelect::FirstItemOf(const std::string& alias) const {
  for (const TVelSelectListItem& item : select_list_) {
    if (!item.Alias.empty() && SameName(item.Alias, alias)) return &item;
  }
  return nullptr;
}

std::vector<std::string> TVelSQLSelect::ComputedAliases(TVelAO& source) const {
  std::vector<std::string> aliases;
  for (const TVelSelectListItem& item : select_list_) {
    if (!item.IsExpression || item.Alias.empty() || FirstItemOf(item.Alias) != &item) continue;
    source.SetMarking(false);
    const bool in_source = !source.FindFields(item.Alias, "", true, false).empty();
    source.SetMarking(true);
    if (!in_source) aliases.push_back(platform::text::AsciiUpper(item.Alias));
  }
  return aliases;
}

std::vector<TVelEnclosingAlias> TVelSQLSelect::PlainColumnAliases() const {
  std::vector<TVelEnclosingAlias> aliases;
  for (const TVelSelectListItem& item : select_list_) {
    if (item.IsExpression || item.AllColumns || item.Alias.empty()) continue;
    if (FirstItemOf(item.Alias) != &item) continue;
    aliases.push_back({item.Alias, item.TableName, item.FieldName});
  }
  return aliases;
}

void TVelSQLSelect::CollectNames(std::vector<std::string>& names) const {
  using platform::text::AsciiUpper;
  for (const TVelSelectListItem& item : select_list_) {
    if (item.IsExpression) {
      CollectExpressionNames(item.Expression.get(), names);
    } else if (!item.AllColumns && item.TableName.empty()) {
      names.push_back(AsciiUpper(item.FieldName));
    }
  }
  std::vector<const TVelTableReference*> references;
  for (const auto& item : from_) references.push_back(item.get());
  while (!references.empty()) {
    const TVelTableReference* reference = references.back();
    references.pop_back();
    if (reference->Derived) reference->Derived->CollectNames(names);
    CollectExpressionNames(reference->On.get(), names);
    for (const std::string& name : reference->Using) names.push_back(AsciiUpper(name));
    if (reference->Left) references.push_back(reference->Left.get());
    if (reference->Right) references.push_back(reference->Right.get());
  }
  CollectExpressionNames(where_.get(), names);
  CollectExpressionNames(having_.get(), names);
  for (const TVelSelectListItem& column : group_by_) {
    if (column.TableName.empty()) names.push_back(AsciiUpper(column.FieldName));
  }
  for (const TVelSortSpecification& item : order_by_) {
    if (item.TableName.empty()) names.push_back(AsciiUpper(item.FieldName));
  }
}

std::unique_ptr<TVelAO> TVelSQLSelect::CreateAO(bool live_request, bool trial,
                                                TVelExprCursor* outer_cursor,
                                                TVelExprOperator* outer_op) {
  not_simple_ = false;
  return BuildAbove(BuildSource(live_request, trial, outer_cursor, outer_op), outer_cursor,
                    outer_op);
}

std::unique_ptr<TVelAO> TVelSQLSelect::BuildSource(bool live_request, bool trial,
                                                   TVelExprCursor* outer_cursor,
                                                   TVelExprOperator* outer_op) {
  std::unique_ptr<TVelAO> source =
      BuildReference(*from_[0], live_request, trial, outer_cursor, outer_op);
  // Each further comma item joins the tree so far as a cross join; the WHERE's equalities
  // between the two sides then become its keys (Place).
  for (size_t i = 1; i < from_.size(); ++i) {
    std::unique_ptr<TVelAO> right =
        BuildReference(*from_[i], live_request, trial, outer_cursor, outer_op);
    source = std::make_unique<TVelAOJoin>(std::move(source), std::move(right), TVelAOJoin::kCross);
    source->SetOuter(outer_op, outer_cursor);
  }
  return source;
}

std::unique_ptr<TVelAO> TVelSQLSelect::BuildAbove(std::unique_ptr<TVelAO> source,
                                                  TVelExprCursor* outer_cursor,
                                                  TVelExprOperator* outer_op) {
  // A part naming a select-list expression by its alias can only be tested once the
  // select list is computed: it waits for the rows above the source. So does a part whose
  // subquery reads such an alias (asked only of a subquery that names one). A plain
  // column's alias is that column, on every row of the source: a subquery reads it where
  // its part is placed. Every part's subqueries get those aliases, waiting or not, so that
  // what a name means never depends on where another part sent its part.
  const std::vector<TVelEnclosingAlias> plain_aliases = PlainColumnAliases();
  std::vector<std::string> computed_aliases;
  if (has_subqueries_) computed_aliases = ComputedAliases(*source);
  std::vector<TVelExprNode*> on_computed_rows;
  for (TVelExprNode* part : Conjuncts(where_.get())) {
    if (NamesComputedColumn(part, *source, outer_op) ||
        (!computed_aliases.empty() &&
         SubqueryReachesSelectList(part, *source, computed_aliases, plain_aliases))) {
      on_computed_rows.push_back(part);
    } else {
      Place(part, *source);
    }
    if (has_subqueries_) GiveSelectList(part, plain_aliases);
  }
  // An inner join's keys may come from WHERE: every join has all its keys now.
  RefuseJoinsWithoutKeys(*source);
  if (from_.size() > 1 && UseImpliedEqualities) {
    if (!implied_built_) BuildImplied(*source);
    for (const auto& part : implied_) PlaceImplied(part.get(), *source);
  }

  bool grouped = !group_by_.empty();
  for (const TVelSelectListItem& item : select_list_) {
    if (item.IsExpression && item.Expression->IsAggregated()) grouped = true;
  }
  std::vector<int32_t> projection;
  std::vector<std::string> names;
  std::unique_ptr<TVelAO> core;
  // An expression item becomes a computed column of op, named by its alias.
  auto add_expression = [&](TVelAO& op, const TVelSelectListItem& item) {
    const std::string name = item.Alias.empty() ? MakeUniqueName("Expr") : item.Alias;
    projection.push_back(op.AddComputedField(item.Expression->GetRoot(), name));
    names.push_back(name);
  };
  // A plain item's alias becomes the display name of its column in op, so that a later
  // expression item computed there finds it (SELECT k AS a, a * 2 AS h; a source column of
  // the name still comes first, TVelAO::FindFields). Only the first item of an alias gives
  // it; a column keeps the first alias it was given as its display name, and the aliases
  // of further items naming it are read too (SELECT k AS a, k AS b, b * 2 AS h).
  auto name_column = [&](TVelAO& op, int32_t column, const TVelSelectListItem& item) {
    if (item.Alias.empty() || item.AllColumns || FirstItemOf(item.Alias) != &item) return;
    TVelFieldLink& field = op.Fields[column];
    if (field.DisplayName.empty()) {
      field.DisplayName = item.Alias;
    } else if (!SameName(field.DisplayName, item.Alias)) {
      field.MoreAliases.push_back(item.Alias);
    }
  };
  if (grouped) {
    // A select-list expression without an aggregate is computed below the groups, on every
    // row, where what names its alias needs its value per row: a GROUP BY column (the
    // groups are made by its value), a WHERE part waiting for the computed rows (a WHERE
    // keeps or drops rows, never a whole group by the values of one of its rows), an
    // aggregate's argument (MAX(n) over z + 1 AS n folds z + 1 over the rows; the groups'
    // rows never hold what the groups compute), and another expression computed below.
    // The groups then show the value of their last row, as they show its columns. A source
    // column of the name is read instead, as it is read first everywhere. A select-list
    // expression reads only earlier items' aliases; HAVING and WHERE any item's.
    using platform::text::AsciiUpper;
    std::vector<std::string> per_row;
    for (const TVelSelectListItem& column : group_by_) {
      if (column.TableName.empty()) per_row.push_back(AsciiUpper(column.FieldName));
    }
    for (TVelExprNode* part : on_computed_rows) CollectNodeNames(part, per_row);
    if (having_) CollectAggregatedNames(having_->GetRoot(), per_row);
    const auto lists = [](const std::vector<std::string>& list, const std::string& alias) {
      const std::string upper = AsciiUpper(alias);
      return std::find(list.begin(), list.end(), upper) != list.end();
    };
    std::vector<bool> computed_below(select_list_.size(), false);
    std::vector<std::string> read_by_later;  // what the later items read per row
    for (size_t i = select_list_.size(); i-- > 0;) {
      const TVelSelectListItem& item = select_list_[i];
      if (!item.IsExpression) continue;
      if (!item.Alias.empty() && !item.Expression->IsAggregated() &&
          FirstItemOf(item.Alias) == &item &&
          (lists(per_row, item.Alias) || lists(read_by_later, item.Alias))) {
        source->SetMarking(false);
        const bool in_source = !source->FindFields(item.Alias, "", true, false).empty();
        source->SetMarking(true);
        computed_below[i] = !in_source;
      }
      if (computed_below[i]) {
        CollectNodeNames(item.Expression->GetRoot(), read_by_later);
      } else {
        CollectAggregatedNames(item.Expression->GetRoot(), read_by_later);
      }
    }
    TVelAOTableExpr* below = nullptr;
    if (std::find(computed_below.begin(), computed_below.end(), true) != computed_below.end()) {
      auto wrapper = std::make_unique<TVelAOTableExpr>(std::move(source));
      wrapper->SetOuter(outer_op, outer_cursor);
      below = wrapper.get();
      source = std::move(wrapper);
      std::vector<std::string> above_below;  // the aliases only the groups compute
      for (const std::string& alias : computed_aliases) {
        const TVelSelectListItem* item = FirstItemOf(alias);
        if (!computed_below[static_cast<size_t>(item - select_list_.data())]) {
          above_below.push_back(alias);
        }
      }
      for (size_t i = 0; i < select_list_.size(); ++i) {
        const TVelSelectListItem& item = select_list_[i];
        if (computed_below[i]) {
          below->AddComputedField(item.Expression->GetRoot(), item.Alias);
        } else if (!item.IsExpression && !item.AllColumns && !item.Alias.empty()) {
          const std::vector<int32_t> found =
              below->FindFields(item.FieldName, item.TableName, true, false);
          if (found.size() == 1) name_column(*below, found.front(), item);
        }
      }
      // A WHERE part on those values filters the rows before they are grouped, also one
      // whose subquery reads them: it is tested on every row, not once per group.
      std::erase_if(on_computed_rows, [&](TVelExprNode* part) {
        if (!FitsBelowGroups(part, *below, above_below, plain_aliases)) return false;
        below->AddCondition(part);
        return true;
      });
    }
    auto group = std::make_unique<TVelAOGroupBy>(std::move(source));
    group->SetOuter(outer_op, outer_cursor);
    for (size_t i = 0; i < group_by_.size(); ++i) {
      const TVelSelectListItem& column = group_by_[i];
      std::vector<int32_t> found = group->FindFields(column.FieldName, column.TableName, true, false);
      if (found.empty()) {
        // A select-list alias of a plain column.
        for (const TVelSelectListItem& item : select_list_) {
          if (item.IsExpression || !SameName(item.Alias, column.FieldName)) continue;
          found = group->FindFields(item.FieldName, item.TableName, true, false);
          break;
        }
      }
      if (found.empty()) {
        RaiseFmt(kErrInvalidFieldGROUPBY, {ProgramName(column.TableName),
                                           ProgramName(column.FieldName), static_cast<int>(i), 0});
      }
      group->AddGroupColumn(found.front());
    }
    for (size_t i = 0; i < select_list_.size(); ++i) {
      const TVelSelectListItem& item = select_list_[i];
      if (computed_below[i]) {
        // The group column its alias named.
        projection.push_back(group->FindFields(item.Alias, "", true, false).front());
        names.push_back(item.Alias);
        continue;
      }
      if (item.IsExpression) {
        add_expression(*group, item);
        continue;
      }
      const std::vector<int32_t> found =
          group->FindFields(item.FieldName, item.TableName, true, false);
      if (found.empty()) {
        RaiseFmt(kErrCannotFindFieldCreateAO,
                 {ProgramName(item.FieldName), ProgramName(item.TableName)});
      }
      const auto& columns = group->GroupColumns();
      if (item.AllColumns ||
          std::find(columns.begin(), columns.end(), found.front()) == columns.end()) {
        RaiseFmt(kErrFieldNotIncludedGROUPBY,
                 {ProgramName(item.TableName), ProgramName(item.FieldName), found.front(),
                  ProgramName(group->Fields[found.front()].Name)});
      }
      name_column(*group, found.front(), item);
      projection.push_back(found.front());
      names.push_back(item.Alias.empty() ? item.FieldName : item.Alias);
    }
    for (TVelExprNode* part : Conjuncts(having_.get())) group->AddCondition(part);
    for (TVelExprNode* part : on_computed_rows) group->AddCondition(part);
    core = std::move(group);
  } else {
    auto table = std::make_unique<TVelAOTableExpr>(std::move(source));
    table->SetOuter(outer_op, outer_cursor);
    const size_t input_count = table->Fields.size();
    for (const TVelSelectListItem& item : select_list_) {
      if (item.AllColumns) {
        bool any = false;
        for (size_t i = 0; i < input_count; ++i) {
          const TVelFieldLink& field = table->Fields[i];
          if (!item.TableName.empty() && !QualifiedBy(field, item.TableName)) continue;
          MarkUsed(field);
          projection.push_back(static_cast<int32_t>(i));
          names.push_back(field.Name);
          any = true;
        }
        if (!any) RaiseFmt(kErrCannotFindField, {ProgramName(item.TableName + ".*")});
        continue;
      }
      if (item.IsExpression) {
        add_expression(*table, item);
        continue;
      }
      const std::vector<int32_t> found =
          table->FindFields(item.FieldName, item.TableName, false, true);
      if (found.empty() && !item.TableName.empty() && table->Left->IsTableLeaf() &&
          input_count > 0 && !QualifiedBy(table->Fields.front(), item.TableName)) {
        // A column of one table, qualified by another name.
        auto upper = [](std::string text) {
          for (char& c : text) {
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
          }
          return text;
        };
        RaiseFmt(kErrInvalidTableNameReference,
                 {ProgramName(upper(table->Fields.front().TableName)),
                  ProgramName(upper(table->Fields.front().Alias)), ProgramName(item.TableName)});
      }
      if (found.empty()) RaiseFmt(kErrCannotFindField, {ProgramName(item.FieldName)});
      name_column(*table, found.front(), item);
      projection.push_back(found.front());
      names.push_back(item.Alias.empty() ? item.FieldName : item.Alias);
    }
    for (TVelExprNode* part : Conjuncts(having_.get())) table->AddCondition(part);
    for (TVelExprNode* part : on_computed_rows) table->AddCondition(part);
    core = std::move(table);
  }
  auto root = std::make_unique<TVelAOFinal>(std::move(core), std::move(projection), names);
  root->SetOuter(outer_op, outer_cursor);
  root->Distinct = distinct_;
  if (top_count_ >= 0) {
    root->TopCount = top_count_;
    root->TopStart = top_start_ < 1 ? 1 : top_start_;
  }
  ApplyOrderBy(*root);
  // A subquery binds its outer columns only when it first runs, after the leaves were read.
  if (has_subqueries_) root->MarkAllUsed();
  return root;
}

const TVelTableReference* TVelSQLSelect::FirstTable() const {
  if (from_.empty()) return nullptr;
  const TVelTableReference* reference = from_.front().get();
  while (reference->Kind == TVelTableReference::kJoin) reference = reference->Left.get();
  return reference->Kind == TVelTableReference::kTable ? reference : nullptr;
}

bool TVelSQLSelect::ReadsOneTable() const {
  return from_.size() == 1 && from_.front()->Kind == TVelTableReference::kTable &&
         group_by_.empty() && !having_ && order_by_.empty();
}

bool TVelSQLSelect::DescribeLive(TVelLiveSelect& live) const {
  if (from_.size() != 1 || from_[0]->Kind != TVelTableReference::kTable) return false;
  const TVelTableReference& table = *from_[0];
  if (!table.DatabaseFileName.empty() || table.InMemory || distinct_ || top_count_ >= 0 ||
      !group_by_.empty() || having_ || !IntoTableName.empty() || has_subqueries_) {
    return false;
  }
  live = TVelLiveSelect();
  live.TableName = table.TableName;
  live.Where = where_ && where_->GetRoot() != nullptr ? where_.get() : nullptr;
  if (!select_all_) {
    for (const TVelSelectListItem& item : select_list_) {
      if (item.IsExpression || item.AllColumns) return false;
      live.Fields.push_back(item.FieldName);
      live.Names.push_back(item.Alias.empty() ? item.FieldName : item.Alias);
    }
  }
  for (const TVelSortSpecification& item : order_by_) {
    std::string field = item.FieldName;
    if (IsColumnNumber(item)) {
      // A column number names a select-list column; with "*" the answer is not live.
      const long n = std::strtol(field.c_str(), nullptr, 10);
      if (select_all_ || n < 1 || n > static_cast<long>(live.Fields.size())) return false;
      field = live.Fields[n - 1];
    } else {
      for (size_t k = 0; k < live.Names.size(); ++k) {
        if (SameName(live.Names[k], field)) field = live.Fields[k];
      }
    }
    live.OrderFields.push_back(field);
    live.OrderDirections.push_back(item.Descending ? "DESC" : "ASC");
  }
  return true;
}

// ---- TVelQueryExprNode

void TVelQueryExprNode::MakeBinary(uint8_t kind, std::unique_ptr<TVelQueryExprNode> right,
                                   std::unique_ptr<std::vector<std::string>> by,
                                   bool corresponding, bool all) {
  auto left = std::make_unique<TVelQueryExprNode>();
  left->Kind = Kind;
  left->Left = std::move(Left);
  left->Right = std::move(Right);
  left->All = All;
  left->Corresponding = Corresponding;
  left->By = std::move(By);
  left->Select = std::move(Select);
  Kind = kind;
  Left = std::move(left);
  Right = std::move(right);
  By = std::move(by);
  Corresponding = corresponding;
  All = all;
}

bool TVelQueryExprNode::IsSimple() const {
  if (Kind == kLeaf) return Select->IsSimple();
  return Left->IsSimple() && Right->IsSimple();
}

// ---- TVelSQLUnion

TVelSQLUnion::TVelSQLUnion(TVelLexer& lexer, TVelSQLQueryContext& context, TVelQuery* query)
    : TVelSQLCursorCommand(lexer, context, query) {}

TVelSQLUnion::~TVelSQLUnion() = default;

void TVelSQLUnion::Parse() {
  if (!GetCurrentToken()) Raise(kErrBlankSQLCommandParse);
  root_ = ParseExpression();
  if (IsWord("ORDER")) ParseOrderBy();
  if (root_->Kind == TVelQueryExprNode::kLeaf) {
    IntoDatabaseName = root_->Select->IntoDatabaseName;
    IntoTableName = root_->Select->IntoTableName;
    IntoImmediate = root_->Select->IntoImmediate;
    Memory = root_->Select->Memory;
  }
}

void TVelSQLUnion::ParseSetOptions(bool& all, bool& corresponding,
                                   std::unique_ptr<std::vector<std::string>>& by) {
  NextToken();
  if (IsWord("ALL")) {
    all = true;
    NextToken();
  }
  if (IsWord("CORRESPONDING")) {
    corresponding = true;
    NextToken();
    if (IsWord("BY")) {
      NextToken();
      if (token_.kind != tktLeftParenthesis)
        RaiseExpectedToken(kErrLeftParenthesisExpectedParseSetOptions, "(");
      NextToken();
      by = std::make_unique<std::vector<std::string>>();
      ParseNameList(*by);
      if (token_.kind == tktRightParenthesis) NextToken();
    }
  }
}

std::unique_ptr<TVelQueryExprNode> TVelSQLUnion::ParseExpression() {
  ParseChain chain(ChainKind::kSetOperations, token_.line, token_.column);
  std::unique_ptr<TVelQueryExprNode> node = ParseTerm();
  while (IsWord("UNION") || IsWord("EXCEPT") || IsWord("MINUS")) {
    chain.Add(token_.line, token_.column);
    const uint8_t kind = IsWord("UNION") ? TVelQueryExprNode::kUnion : TVelQueryExprNode::kExcept;
    bool all = false, corresponding = false;
    std::unique_ptr<std::vector<std::string>> by;
    ParseSetOptions(all, corresponding, by);
    node->MakeBinary(kind, ParseTerm(), std::move(by), corresponding, all);
  }
  chain.Check(token_.line, token_.column);
  return node;
}

std::unique_ptr<TVelQueryExprNode> TVelSQLUnion::ParseTerm() {
  ParseChain chain(ChainKind::kSetOperations, token_.line, token_.column);
  std::unique_ptr<TVelQueryExprNode> node = ParsePrimary();
  while (IsWord("INTERSECT")) {
    chain.Add(token_.line, token_.column);
    bool all = false, corresponding = false;
    std::unique_ptr<std::vector<std::string>> by;
    ParseSetOptions(all, corresponding, by);
    node->MakeBinary(TVelQueryExprNode::kIntersect, ParsePrimary(), std::move(by), corresponding,
                     all);
  }
  chain.Check(token_.line, token_.column);
  return node;
}

std::unique_ptr<TVelQueryExprNode> TVelSQLUnion::ParsePrimary() {
  if (token_.kind == tktLeftParenthesis) {
    const ParseDepth level(kErrExpressionNestedTooDeeplyAt, token_.line, token_.column);
    NextToken();
    std::unique_ptr<TVelQueryExprNode> node = ParseExpression();
    if (token_.kind == tktRightParenthesis) NextToken();
    return node;
  }
  if (!IsWord("SELECT")) RaiseExpectedToken(kErrSelectExpected, "SELECT");
  auto node = std::make_unique<TVelQueryExprNode>();
  node->Select = std::make_unique<TVelSQLSelect>(lexer_, context_, query_);
  node->Select->Parse();
  GetCurrentToken();
  return node;
}

std::unique_ptr<TVelAO> TVelSQLUnion::BuildNode(TVelQueryExprNode& node, bool live_request,
                                                bool trial, TVelExprCursor* outer_cursor,
                                                TVelExprOperator* outer_op) {
  // Every query level's plan passes here: the last guard should the parse's share be short.
  CheckStackLeft(token_.line, token_.column);
  if (node.Kind == TVelQueryExprNode::kLeaf) {
    return node.Select->CreateAO(live_request, trial, outer_cursor, outer_op);
  }
  std::unique_ptr<TVelAO> left = BuildNode(*node.Left, true, trial, outer_cursor, outer_op);
  std::unique_ptr<TVelAO> right = BuildNode(*node.Right, true, trial, outer_cursor, outer_op);
  uint8_t operation = TVelAOUnion::kUnion;
  if (node.Kind == TVelQueryExprNode::kIntersect) operation = TVelAOUnion::kIntersect;
  if (node.Kind == TVelQueryExprNode::kExcept) operation = TVelAOUnion::kExcept;
  auto op = std::make_unique<TVelAOUnion>(std::move(left), std::move(right), operation, !node.All,
                                          node.Corresponding, node.By.get());
  op->SetOuter(outer_op, outer_cursor);
  return op;
}

void TVelSQLUnion::CollectNames(std::vector<std::string>& names) const {
  std::vector<const TVelQueryExprNode*> nodes = {root_.get()};
  while (!nodes.empty()) {
    const TVelQueryExprNode* node = nodes.back();
    nodes.pop_back();
    if (node->Kind == TVelQueryExprNode::kLeaf) {
      node->Select->CollectNames(names);
      continue;
    }
    nodes.push_back(node->Left.get());
    nodes.push_back(node->Right.get());
  }
  for (const TVelSortSpecification& item : order_by_) {
    if (item.TableName.empty()) names.push_back(platform::text::AsciiUpper(item.FieldName));
  }
}

bool TVelSQLUnion::DescribeLive(TVelLiveSelect& live) const {
  if (root_->Kind != TVelQueryExprNode::kLeaf || !order_by_.empty()) return false;
  return root_->Select->DescribeLive(live);
}

std::unique_ptr<TVelAO> TVelSQLUnion::CreateAO(bool live_request, bool trial,
                                               TVelExprCursor* outer_cursor,
                                               TVelExprOperator* outer_op) {
  std::unique_ptr<TVelAO> tree = BuildNode(*root_, live_request, trial, outer_cursor, outer_op);
  if (order_by_.empty()) return tree;
  std::vector<int32_t> projection;
  std::vector<std::string> names;
  for (size_t i = 0; i < tree->Fields.size(); ++i) {
    projection.push_back(static_cast<int32_t>(i));
    names.push_back(OutputName(tree->Fields[i]));
  }
  auto root = std::make_unique<TVelAOFinal>(std::move(tree), std::move(projection), names);
  root->SetOuter(outer_op, outer_cursor);
  ApplyOrderBy(*root);
  return root;
}

// ---- TVelExprNodeSubquery

TVelExprNodeSubquery::TVelExprNodeSubquery(TVelSubqueryUse use, std::unique_ptr<TVelSQLUnion> query,
                                           std::unique_ptr<TVelExprNode> tested,
                                           uint8_t comparison, uint8_t quantifier)
    : TVelExprNode(ecNone, true, false),
      use_(use),
      query_(std::move(query)),
      comparison_(comparison),
      quantifier_(quantifier) {
  if (tested) AddOperand(std::move(tested));
}

TVelExprNodeSubquery::~TVelExprNodeSubquery() = default;

void TVelExprNodeSubquery::AssignAO(TVelExprOperator* op, TVelExprOperator* outer_op,
                                    TVelExprCursor* outer_cursor) {
  TVelExprNode::AssignAO(op, outer_op, outer_cursor);
  Rebind(op, outer_cursor);
}

void TVelExprNodeSubquery::Rebind(TVelExprOperator* op, TVelExprCursor* cursor) {
  select_list_scope_.reset();
  if (op != nullptr && !select_list_aliases_.empty()) {
    select_list_scope_ = std::make_unique<TVelSelectListScope>(op, select_list_aliases_);
    op = select_list_scope_.get();
  }
  outer_op_ = op;
  outer_cursor_ = cursor;
  // A new binding is a new run of the enclosing statement: a kept result may be stale.
  rows_.reset();
  sorted_.clear();
}

void TVelExprNodeSubquery::AssignCursor(TVelExprCursor* cursor, TVelExprOperator* op,
                                        TVelExprCursor* outer_cursor) {
  TVelExprNode::AssignCursor(cursor, op, outer_cursor);
  Rebind(op, cursor);
}

bool TVelExprNodeSubquery::BindsAgainst(TVelExprOperator* op, Reach reach) {
  int8_t& answer = binds_[reach];
  if (answer >= 0) return answer != 0;
  answer = 1;
  try {
    std::unique_ptr<TVelAO> tree = query_->CreateAO(true, true, nullptr, op);
    tree->BindOnly(op, nullptr);
  } catch (const EVelException& e) {
    if (e.NativeError() == kErrFieldAssignAO) answer = 0;
  }
  return answer != 0;
}

const std::vector<std::string>& TVelExprNodeSubquery::NamesRead() {
  if (!names_known_) {
    std::vector<std::string> names;
    query_->CollectNames(names);
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    names_read_ = std::move(names);
    names_known_ = true;
  }
  return names_read_;
}

bool TVelExprNodeSubquery::MayRead(const std::vector<std::string>& names) {
  return ReadsAnyOf(NamesRead(), names);
}

void TVelExprNodeSubquery::Run() {
  TVelRecordingOperator recorder(outer_op_);
  bool read_only = true;
  query_->Execute(false, outer_cursor_, outer_op_ != nullptr ? &recorder : nullptr, read_only,
                  true);
  rows_ = query_->TakeResult();
  ++runs_;
  if (!checked_) {
    checked_ = true;
    // A subquery over a cursor's record is run again for every record.
    correlated_ = recorder.used || outer_cursor_ != nullptr;
  }
  sorted_.clear();
  if (!correlated_ && (use_ == TVelSubqueryUse::kIn || use_ == TVelSubqueryUse::kNotIn) &&
      rows_->FieldCount() == 1) {
    for (int64_t i = 0; i < rows_->RecordCount(); ++i) {
      const TVelVariant& value = rows_->ValueAt(i, 0);
      if (!value.IsNull()) sorted_.push_back(&value);
    }
    std::stable_sort(sorted_.begin(), sorted_.end(), [](const TVelVariant* a, const TVelVariant* b) {
      return a->Compare(*b, false, false, false) == crLess;
    });
  }
}

bool TVelExprNodeSubquery::Contains(const TVelVariant& value) {
  if (value.IsNull()) return false;
  if (!sorted_.empty()) {
    auto it = std::lower_bound(sorted_.begin(), sorted_.end(), &value,
                               [](const TVelVariant* a, const TVelVariant* b) {
                                 return a->Compare(*b, false, false, false) == crLess;
                               });
    return it != sorted_.end() && (*it)->Compare(value, false, false, false) == crEqual;
  }
  for (int64_t i = 0; i < rows_->RecordCount(); ++i) {
    const TVelVariant& item = rows_->ValueAt(i, 0);
    if (!item.IsNull() && item.Compare(value, false, false, false) == crEqual) return true;
  }
  return false;
}

bool TVelExprNodeSubquery::CompareQuantified(const TVelVariant& value) {
  if (rows_->RecordCount() == 0) return false;
  auto holds = [&](const TVelVariant& item) {
    const uint8_t c = value.Compare(item, false, false, false);
    switch (comparison_) {
      case ecEqual:
        return c == crEqual;
      case ecNotEqual:
        return c != crEqual;
      case ecGreater:
        return c == crGreater;
      case ecLess:
        return c == crLess;
      case ecGreaterOrEqual:
        return c != crLess;
      case ecLessOrEqual:
        return c != crGreater;
      default:
        return false;
    }
  };
  for (int64_t i = 0; i < rows_->RecordCount(); ++i) {
    const bool h = holds(rows_->ValueAt(i, 0));
    if (quantifier_ == kQuantifierAll && !h) return false;
    if (quantifier_ != kQuantifierAll && h) return true;
  }
  return quantifier_ == kQuantifierAll;
}

TVelVariant& TVelExprNodeSubquery::Evaluate() {
  if (!rows_ || correlated_) Run();
  if (use_ != TVelSubqueryUse::kExists && rows_->FieldCount() != 1) {
    RaiseFmt(kErrSubqueryMustHaveOnlyOne, {rows_->FieldCount()});
  }
  switch (use_) {
    case TVelSubqueryUse::kScalar:
      if (rows_->RecordCount() == 0) Raise(kErrSubqueryMustHaveOneRow);
      if (rows_->RecordCount() > 1) Raise(kErrSubqueryMustHaveOnlyOneGetValue);
      result_.Clear(stNone);
      result_.Assign(rows_->ValueAt(0, 0), true);
      return result_;
    case TVelSubqueryUse::kExists:
      result_.Clear(stLogical);
      result_.SetAsBoolean(rows_->RecordCount() > 0);
      return result_;
    case TVelSubqueryUse::kIn:
    case TVelSubqueryUse::kNotIn: {
      const bool found = Contains(operands_[0]->GetValue());
      result_.Clear(stLogical);
      result_.SetAsBoolean(use_ == TVelSubqueryUse::kIn ? found : !found);
      return result_;
    }
    case TVelSubqueryUse::kQuantified: {
      const bool answer = CompareQuantified(operands_[0]->GetValue());
      result_.Clear(stLogical);
      result_.SetAsBoolean(answer);
      return result_;
    }
  }
  return result_;
}

// A scalar subquery's type and size are its first column's, learned from one trial build
// and kept: each level of scalar subqueries nested in select lists asks both of the level
// below while its own tree is built, and building the inner query again for each answer
// doubled the time with every level.
void TVelExprNodeSubquery::LearnType() {
  if (typed_) return;
  std::unique_ptr<TVelAO> tree = query_->CreateAO(true, true, outer_cursor_, outer_op_);
  has_column_ = !tree->Fields.empty();
  if (has_column_) {
    data_type_ = tree->Fields.front().DataType;
    data_size_ = tree->Fields.front().Size;
  }
  typed_ = true;
}

TVelSQLType TVelExprNodeSubquery::GetDataType() {
  if (use_ != TVelSubqueryUse::kScalar) return sqlLogical;
  LearnType();
  if (!has_column_) RaiseFmt(kErrSubqueryMustHaveOnlyOne, {0});
  return data_type_;
}

int32_t TVelExprNodeSubquery::GetDataSize() {
  if (use_ != TVelSubqueryUse::kScalar) return 2;
  LearnType();
  return has_column_ ? data_size_ : 0;
}

}  // namespace vel
