/*
 * Turns the tokens of a SQL condition or value into a tree of nodes by recursive descent,
 * evaluates that tree, and takes it apart for index scans, joins and lower operators. The grammar
 * rules share one current token, token_, which Advance and Restore keep in step with the lexer. A
 * rule that does not apply usually answers null from its starting position so that the next
 * alternative can try; once its form is certain it raises an error instead. A tree parsed without
 * a cursor has to be bound by AssignAO or AssignCursor before its columns can be read. The scan,
 * push-down and join steps treat the operands of a root AND as separate conditions that can be
 * moved or removed one by one.
 */
#include "engine/sql/expr/expression.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "engine/core/base/error_codes.h"
#include "engine/core/base/program_name.h"
#include "engine/core/base/stack_depth.h"
#include "engine/core/base/vel_exception.h"
#include "engine/sql/expr/expr_aggregated.h"
#include "engine/sql/expr/expr_arithmetic.h"
#include "engine/sql/expr/expr_functions.h"
#include "engine/sql/expr/expr_logic.h"
#include "platform/text/thai_collation.h"

namespace vel {

namespace {

// Looks at the first character only, so two-character operators such as "<=" and "||" are covered
// too. ColumnReference uses it to keep an operator token from being read as a column name; an
// empty text is no operator.
bool IsOperatorSymbol(const std::string& text) {
  return !text.empty() && std::string_view("+-*/=<>|").find(text[0]) != std::string_view::npos;
}

// A constant holding a non-empty text that ends in "*" loses the star; true when it did.
bool StripPartialWildcard(TVelExprNode* node) {
  // Only a constant node qualifies: a star that comes out of a column or a function at run time is
  // left alone. One star is taken per call, so 'ab**' becomes 'ab*'.
  auto* constant = dynamic_cast<TVelExprNodeConst*>(node);
  if (constant == nullptr) return false;
  TVelVariant& value = constant->Value();
  if (value.IsNull() || !value.IsString()) return false;
  if (value.IsWideString()) {
    std::u16string text = value.GetAsWideString();
    if (text.empty() || text.back() != u'*') return false;
    text.pop_back();
    // The value is cleared to its own type before the shortened text is stored, so the type stays
    // what it was even when nothing is left of the text.
    value.Clear(value.DataType());
    value.SetAsWideString(text);  // a lone "*" becomes null: the empty text is null
  } else {
    std::string text = value.GetAsString();
    if (text.empty() || text.back() != '*') return false;
    text.pop_back();
    value.Clear(value.DataType());
    value.SetAsString(text);
  }
  return true;
}

constexpr char kCaseWhenExpected[] =
    "When Expression for CASE function expected, but '%s' found at line %d, column %d";
constexpr char kCaseElseExpected[] =
    "'Else Result Expression' for CASE function expected, but '%s' found at line %d, column %d";

std::unique_ptr<TVelExprNodeConst> MakeConst() { return std::make_unique<TVelExprNodeConst>(); }

// The value of an integer literal; false when it does not fit 64 bits.
bool ParseIntegerLiteral(const std::string& text, int64_t& value) {
  // strtoll sets errno on overflow but does not reset it on success, so a value left by an earlier
  // call would make a good literal look too large. With it cleared, "9223372036854775807" is
  // accepted and "9223372036854775808" gives ERANGE and false.
  errno = 0;
  char* end = nullptr;
  const long long parsed = std::strtoll(text.c_str(), &end, 10);
  if (errno == ERANGE || end == text.c_str() || *end != '\0') return false;
  value = parsed;
  return true;
}

}  // namespace

// The name is upper-cased and compared with the type table from its start, so case does not matter
// and the first match wins. An unknown name answers sqlNone, which Cast turns into its conversion
// error.
TVelSQLType FindSQLTypeByName(std::string_view name) {
  const std::string upper = platform::text::AsciiUpper(name);
  const TSQLFieldType* types = SQLFieldTypes();
  for (int i = 0; i < kSQLFieldTypeCount; ++i) {
    if (upper == types[i].name) return types[i].sql_type;
  }
  return sqlNone;
}

// A level of an expression's parse: refused past kMaxNesting, or past the stack the parse
// may take (stack_depth.h).
class TVelExpression::NestingGuard {
 public:
  // The token's line and column go to the stack check as well, so both refusals can point at the
  // place in the text where the parse became too deep.
  explicit NestingGuard(TVelExpression& expression)
      : expression_(expression),
        stack_(kErrExpressionNestedTooDeeplyAt, expression.token_.line, expression.token_.column) {
    if (++expression_.nesting_ > kMaxNesting) {
      // The destructor does not run for an object whose constructor throws, so the level just
      // counted is given back here. Without this the count would stay one too high after the
      // error.
      --expression_.nesting_;
      RaiseFmt(kErrExpressionNestedTooDeeplyAt,
               {expression_.token_.line, expression_.token_.column});
    }
  }
  ~NestingGuard() { --expression_.nesting_; }

 private:
  TVelExpression& expression_;
  ParseDepth stack_;
};

TVelExpression::TVelExpression() = default;

TVelExpression::TVelExpression(std::unique_ptr<TVelExprNode> root) : root_(std::move(root)) {}

TVelExpression::~TVelExpression() = default;

// Drops the tree only. The cursor, the comparison flags and the nodes held in detached_ keep their
// state, so the entry points that need other flags set them themselves.
void TVelExpression::Clear() { root_.reset(); }

// ---- Token reading and errors

void TVelExpression::Advance() { lexer_->NextToken(token_); }

// A mark is a token position in the lexer, not an offset kept here. Restore needs it to go back
// and read the token again.
int32_t TVelExpression::Mark() const { return lexer_->GetPosition(); }

void TVelExpression::Restore(int32_t position) {
  // When the lexer has not moved, token_ already holds the right token and nothing is read again.
  // This makes it cheap for a rule that failed on its first token to restore.
  if (position != Mark()) lexer_->GotoToken(position, token_);
}

// Requires an unquoted text token, so the quoted string '+' is not mistaken for the operator +.
bool TVelExpression::IsText(const char* text) const {
  return token_.kind == tktString && token_.text == text;
}

// The expected text is put between quotes by the format, which is why some callers pass text with
// quotes inside it: ",' or 'IN" comes out as Token ',' or 'IN' expected.
void TVelExpression::RaiseExpected(int32_t code, const std::string& expected) const {
  RaiseFmt(code, "Token '%s' expected, but '%s' found at line %d, column %d",
           {expected, ProgramName(token_.text), token_.line, token_.column});
}

// Checks the token and steps past it. The error code is the caller's, so that each place in the
// grammar can report its own.
void TVelExpression::ExpectLeftParenthesis(int32_t code) {
  if (!IsLeftParenthesis()) RaiseExpected(code, "(");
  Advance();
}

void TVelExpression::ExpectRightParenthesis(int32_t code) {
  if (!IsRightParenthesis()) RaiseExpected(code, ")");
  Advance();
}

void TVelExpression::RaiseArgument(int32_t code, const std::string& function) const {
  RaiseFmt(code, "Argument expected for function '%s' at line %d, column %d",
           {function, token_.line, token_.column});
}

void TVelExpression::RaiseWithToken(int32_t code, const char* format) const {
  RaiseFmt(code, format, {ProgramName(token_.text), token_.line, token_.column});
}

void TVelExpression::RaiseEndOfCommand(int32_t code) const {
  RaiseFmt(code, "Unexpected end of SQL command found at line %d, column %d",
           {token_.line, token_.column});
}

// ---- Remembered sub-parses

void TVelExpression::ResetMemo() {
  // Remembered nodes belong to one parse: they were built with the cursor and flags of that time
  // and are keyed by positions in its text. The nesting count also starts again from zero here.
  memo_.clear();
  memo_command_ = lexer_ != nullptr ? lexer_->GetCurrentCommand() : -1;
  nesting_ = 0;
}

// Runs a rule once per starting position and remembers the outcome. The value rules try the
// numeric reading before the string one, and both begin with Primary; without the memory a text
// constant inside ten pairs of parentheses would be read about 2 to the 10th, or 1024, times.
TVelExpression::Node TVelExpression::Memoised(Rule rule, Node (TVelExpression::*parse)()) {
  if (!memo_enabled_) return (this->*parse)();
  // The key holds the rule and the position but not the command, so entries must go when the lexer
  // moves to another command; otherwise the same position there would answer with a node of the
  // earlier one.
  if (lexer_->GetCurrentCommand() != memo_command_) {
    memo_.clear();
    memo_command_ = lexer_->GetCurrentCommand();
  }
  const int32_t start = Mark();
  const auto key = std::make_pair(static_cast<uint8_t>(rule), start);
  auto found = memo_.find(key);
  if (found != memo_.end()) {
    // A remembered failure answers null without moving the lexer. This relies on a remembered rule
    // being back at its starting position when it fails, as a new rule given to Memoised must be
    // too.
    if (!found->second.node) return nullptr;
    // The entry keeps its own node and hands out a copy, because the caller takes ownership and
    // may change or discard what it gets. If no copy can be made, the rule is simply parsed again
    // below.
    if (Node copy = found->second.node->Clone()) {
      Restore(found->second.end);
      return copy;
    }
  }
  Node node = (this->*parse)();
  if (node) {
    // The end position is stored with the copy so that a later hit can jump past the tokens the
    // rule consumed. A node that cannot be cloned is not remembered.
    if (Node copy = node->Clone()) memo_[key] = MemoEntry{std::move(copy), Mark()};
  } else {
    memo_[key] = MemoEntry{nullptr, start};
  }
  return node;
}

// ---- Search conditions

// A series of ORs (or of ANDs) is one node with every term in written order: the same answer
// as nesting them two by two, without a tree as deep as the series is long (long generated
// filters would otherwise exhaust the stack when evaluated or freed).
TVelExpression::Node TVelExpression::BooleanSeries(uint16_t keyword, uint8_t code,
                                                   Node (TVelExpression::*term)()) {
  // A single term is returned as it is, without a node around it. For "a OR b OR c" the one node
  // gets three operands. A term that cannot be read raises in BooleanPrimary, so the series needs
  // no null check.
  Node first = (this->*term)();
  if (!IsWord(keyword)) return first;
  auto node = std::make_unique<TVelExprNodeBoolean>(code);
  node->AddOperand(std::move(first));
  while (IsWord(keyword)) {
    Advance();
    node->AddOperand((this->*term)());
  }
  return node;
}

TVelExpression::Node TVelExpression::SearchCondition() {
  // Conditions in parentheses come back to this rule through BooleanPrimary, so the guard here
  // limits how deeply they can nest.
  NestingGuard guard(*this);
  return BooleanSeries(kwOR, ecOr, &TVelExpression::BooleanTerm);
}

TVelExpression::Node TVelExpression::BooleanTerm() {
  // AND terms are gathered below the OR level, which gives AND the higher precedence: "a OR b AND
  // c" becomes OR(a, AND(b, c)).
  return BooleanSeries(kwAND, ecAnd, &TVelExpression::BooleanFactor);
}

TVelExpression::Node TVelExpression::BooleanFactor() {
  if (!IsWord(kwNOT)) return BooleanTest();
  Advance();
  auto node = std::make_unique<TVelExprNodeBoolean>(ecNot);
  // NOT takes in a single test, including an IS TRUE after it, and stops before AND: "NOT a = 1
  // AND b = 2" is AND(NOT(a = 1), b = 2).
  node->AddOperand(BooleanTest());
  return node;
}

TVelExpression::Node TVelExpression::BooleanTest() {
  Node primary = BooleanPrimary();
  if (!IsWord(kwIS)) return primary;
  Advance();
  bool negated = false;
  if (IsWord(kwNOT)) {
    negated = true;
    Advance();
  }
  // Holds the code of the node to put around the primary, ecNone meaning no node. IS TRUE adds
  // nothing, IS FALSE and IS NOT TRUE add a NOT, and IS UNKNOWN becomes an IS NULL test of the
  // condition. The last branch has to throw, since it leaves this without a value.
  uint8_t wrap;
  if (IsWord(kwTRUE)) {
    wrap = negated ? ecNot : ecNone;
  } else if (IsWord(kwFALSE)) {
    wrap = negated ? ecNone : ecNot;
  } else if (IsWord(kwUNKNOWN)) {
    wrap = negated ? ecIsNotNull : ecIsNull;
  } else {
    RaiseExpected(kErrTrueCommaFalseUnknownExpected, "TRUE, FALSE or UNKNOWN");
  }
  Advance();
  if (wrap == ecNone) return primary;
  auto node = std::make_unique<TVelExprNodeBoolean>(wrap);
  node->AddOperand(std::move(primary));
  return node;
}

TVelExpression::Node TVelExpression::BooleanPrimary() {
  if (IsLeftParenthesis()) {
    Advance();
    Node condition = SearchCondition();
    Advance();  // the closing parenthesis
    return condition;
  }
  // Null means that the tokens form no predicate. No other alternative is left at this point, so
  // it becomes an error here.
  Node predicate = Predicate();
  if (!predicate) {
    // Name the token where the predicate stopped making sense, not where it began.
    token_ = stuck_at_;
    RaiseWithToken(kErrBooleanExpressionExpected,
                   "Boolean expression expected, but '%s' found at line %d, column %d");
  }
  return predicate;
}

TVelExpression::Node TVelExpression::Predicate() {
  // TRUE, FALSE or a logical parameter is a complete predicate by itself, so it is accepted before
  // an operand and an operator are looked for.
  if (Node constant = BooleanConstant()) return constant;
  if (IsWord(kwEXISTS) && subquery_builder_ != nullptr) {
    const int32_t start = Mark();
    Advance();
    if (IsLeftParenthesis()) {
      Advance();
      if (AtSubquery()) return Subquery(TVelSubqueryUse::kExists, nullptr, 0, 0);
    }
    // Without a subquery after the parenthesis the position goes back to EXISTS, as callers expect
    // of a rule that answers null.
    Restore(start);
    return nullptr;
  }
  // The comparison, LIKE, IS NULL, BETWEEN and IN forms all start with an operand: it is
  // read once and the token after it chooses the form.
  const int32_t start = Mark();
  // Covers the case where the operand itself cannot be read: the error then names its first token.
  stuck_at_ = token_;
  Node left = Operand();
  if (!left) return nullptr;
  // Set again because the operand was readable, and a CASE inside it may have run Predicate and
  // overwritten the first value. For "price 5" the error names 5, the token where an operator was
  // due, and not price.
  stuck_at_ = token_;
  Node predicate = PredicateAfterOperand(std::move(left));
  // PredicateAfterOperand gives up without going back, wherever it happens to be, so the position
  // is restored here for all of its forms.
  if (!predicate) Restore(start);
  return predicate;
}

// The case, partial and null flags are copied into the node as it is built; changing them on the
// expression afterwards does not affect comparisons already parsed.
TVelExpression::Node TVelExpression::Comparison(uint8_t code, Node left, Node right) {
  bool partial = false;
  if (partial_compare_) {
    // Both sides are stripped before the results are combined. Joining the calls directly with ||
    // would leave the star on the right side whenever the left one had lost its own. With partial
    // comparison on, name = 'Smi*' compares with 'Smi' as a partial match.
    const bool left_stripped = StripPartialWildcard(left.get());
    const bool right_stripped = StripPartialWildcard(right.get());
    partial = left_stripped || right_stripped;
  }
  return std::make_unique<TVelExprNodeComparison>(code, std::move(left), std::move(right),
                                                  case_insensitive_, partial, strict_null_);
}

// Takes over the left operand and lets the current token choose the form. On null that operand is
// gone and the lexer may stand anywhere in the failed form, so only a caller that restores the
// position, as Predicate does, can use this.
TVelExpression::Node TVelExpression::PredicateAfterOperand(Node left) {
  // The whole token text is compared, so "<" does not match a "<=" token and the order of the
  // entries does not matter.
  static const std::pair<const char*, uint8_t> kComparisons[] = {
      {"=", ecEqual},   {"<>", ecNotEqual},    {"<", ecLess},
      {">", ecGreater}, {"<=", ecLessOrEqual}, {">=", ecGreaterOrEqual}};
  for (const auto& [text, code] : kComparisons) {
    if (!IsText(text)) continue;
    Advance();
    if (IsWord(kwALL) || IsWord(kwANY) || IsWord(kwSOME)) {
      // ANY and SOME mean the same in SQL and share one quantifier value.
      const uint8_t quantifier = IsWord(kwALL) ? kQuantifierAll : kQuantifierAny;
      Advance();
      if (!IsLeftParenthesis()) return nullptr;
      Advance();
      if (!AtSubquery()) return nullptr;
      // The left operand moves into the subquery node, which receives the comparison code and the
      // quantifier together with it.
      return Subquery(TVelSubqueryUse::kQuantified, std::move(left), code, quantifier);
    }
    Node right = Operand();
    if (!right) return nullptr;
    return Comparison(code, std::move(left), std::move(right));
  }
  // A NOT here belongs to LIKE, BETWEEN or IN and selects the negated code, so no separate NOT
  // node is built. The NOT in front of a whole predicate is read by BooleanFactor.
  bool negated = false;
  if (IsWord(kwNOT)) {
    negated = true;
    Advance();
  }
  if (IsWord(kwLIKE)) {
    Advance();
    Node pattern = Operand();
    if (!pattern) return nullptr;
    // LIKE is case-sensitive.
    auto node = std::make_unique<TVelExprNodeBoolean>(negated ? ecNotLike : ecLike, false);
    node->AddOperand(std::move(left));
    node->AddOperand(std::move(pattern));
    return node;
  }
  // The NOT of IS NOT NULL stands after IS and has its own flag; "x NOT IS NULL" is refused by the
  // test of negated.
  if (IsWord(kwIS) && !negated) {
    Advance();
    bool is_not = false;
    if (IsWord(kwNOT)) {
      is_not = true;
      Advance();
    }
    if (!IsWord(kwNULL)) return nullptr;
    Advance();
    auto node = std::make_unique<TVelExprNodeBoolean>(is_not ? ecIsNotNull : ecIsNull);
    node->AddOperand(std::move(left));
    return node;
  }
  if (IsWord(kwBETWEEN)) {
    Advance();
    Node low = Operand();
    if (!low || !IsWord(kwAND)) return nullptr;
    // This AND is part of BETWEEN and must be consumed here, before BooleanTerm sees it. In "a
    // BETWEEN 1 AND 5 AND b = 2" the first AND separates the bounds and the second joins the two
    // predicates.
    Advance();
    Node high = Operand();
    if (!high) return nullptr;
    auto node = std::make_unique<TVelExprNodeBoolean>(negated ? ecNotBetween : ecBetween);
    node->AddOperand(std::move(left));
    node->AddOperand(std::move(low));
    node->AddOperand(std::move(high));
    return node;
  }
  if (IsWord(kwIN)) {
    Advance();
    if (!IsLeftParenthesis()) return nullptr;
    Advance();
    if (IsWord(kwSELECT)) {
      if (!AtSubquery()) return nullptr;
      return Subquery(negated ? TVelSubqueryUse::kNotIn : TVelSubqueryUse::kIn, std::move(left),
                      0, 0);
    }
    // The tested value is operand 0 and the list items follow it in written order. The loop ends
    // at the closing parenthesis or gives up on an item that cannot be read, so an unclosed list
    // stops at the end of the input.
    auto node = std::make_unique<TVelExprNodeBoolean>(negated ? ecNotIn : ecIn);
    node->AddOperand(std::move(left));
    while (true) {
      if (IsRightParenthesis()) {
        Advance();
        break;
      }
      Node item = ValueExpression();
      if (!item) return nullptr;
      node->AddOperand(std::move(item));
      if (IsComma()) Advance();
    }
    return node;
  }
  return nullptr;
}

TVelExpression::Node TVelExpression::Operand() {
  return Memoised(Rule::kOperand, &TVelExpression::OperandUncached);
}

TVelExpression::Node TVelExpression::OperandUncached() {
  // NULL and null parameters are taken first, since Constant refuses a null parameter and leaves
  // it to this rule.
  if (Node null = NullConstant()) return null;
  return ValueExpression();
}

// ---- Value expressions

TVelExpression::Node TVelExpression::ValueExpression() {
  return Memoised(Rule::kValueExpression, &TVelExpression::ValueExpressionUncached);
}

TVelExpression::Node TVelExpression::ValueExpressionUncached() {
  // Parentheses, CASE results and function arguments can come back to this rule, so a level is
  // counted each time it really runs. An answer from the memory does not count one.
  NestingGuard guard(*this);
  // The order decides what "+" means. For two columns, a + b is read as an addition; in a + 'x'
  // the numeric rule fails on the text constant and goes back, and the string rule reads the same
  // tokens as a concatenation. A plain column is already accepted by the numeric rule, whatever
  // its type turns out to be.
  if (Node node = NumericExpression()) return node;
  if (Node node = StringExpression()) return node;
  if (Node node = DateExpression()) return node;
  if (Node node = BooleanConstant()) return node;
  if (Node node = NullConstant()) return node;
  return MimeToBin();
}

TVelExpression::Node TVelExpression::NumericExpression() {
  const int32_t start = Mark();
  Node expression = NumericTerm();
  if (!expression) return nullptr;
  if (IsText("+") || IsText("-")) {
    // A series of + and - becomes one flat sum, with each subtracted term wrapped in a negation.
    // 10 - 3 + 2 is held as the sum of 10, -3 and 2, giving 9, so the left-to-right result is kept
    // without deep nesting.
    auto sum = std::make_unique<TVelExprNodeArithmetic>(ecAdd);
    sum->AddOperand(std::move(expression));
    while (IsText("+") || IsText("-")) {
      const bool subtract = IsText("-");
      Advance();
      Node term = NumericTerm();
      if (!term) {
        // A term that is not numeric rejects the whole sum and not just its tail, so that the
        // string rule can read everything from the first operand.
        Restore(start);
        return nullptr;
      }
      if (subtract) {
        auto negated = std::make_unique<TVelExprNodeArithmetic>(ecNegate);
        negated->AddOperand(std::move(term));
        term = std::move(negated);
      }
      sum->AddOperand(std::move(term));
    }
    expression = std::move(sum);
  }
  // A "||" after it makes the whole a concatenation, read by the string rule.
  if (IsText("||")) {
    Restore(start);
    return nullptr;
  }
  return expression;
}

TVelExpression::Node TVelExpression::NumericTerm() {
  // Builds to the left so that division keeps its written order: 12 / 3 * 2 becomes
  // Multiply(Divide(12, 3), 2), which is 8 and not 2.
  const int32_t start = Mark();
  // Each operator nests the term one level deeper: the depth counts against the same limit
  // as parentheses, and its tree, over the first factor, against the stack (stack_depth.h).
  ParseChain chain(ChainKind::kArithmetic, token_.line, token_.column);
  Node term = NumericFactor();
  if (!term) return nullptr;
  int depth = 0;
  while (IsText("*") || IsText("/")) {
    // The depth is local and is not added to nesting_, so it counts for this term only and needs
    // no release. Added to the levels already open, it bounds the total depth of the tree.
    if (nesting_ + ++depth > kMaxNesting) {
      RaiseFmt(kErrExpressionNestedTooDeeplyAt, {token_.line, token_.column});
    }
    chain.Add(token_.line, token_.column);
    const uint8_t code = IsText("*") ? ecMultiply : ecDivide;
    Advance();
    Node factor = NumericFactor();
    if (!factor) {
      // What was built so far is dropped and the position goes back to the first factor, not just
      // to the operator, because the string rule starts from there.
      Restore(start);
      return nullptr;
    }
    auto node = std::make_unique<TVelExprNodeArithmetic>(code);
    node->AddOperand(std::move(term));
    node->AddOperand(std::move(factor));
    term = std::move(node);
  }
  chain.Check(token_.line, token_.column);
  return term;
}

TVelExpression::Node TVelExpression::NumericFactor() {
  const int32_t start = Mark();
  bool negate = false;
  // One sign is read and it binds tighter than * and /, so -a * b is Negate(a) * b. A plus is
  // consumed without leaving a node.
  if (IsText("+") || IsText("-")) {
    negate = IsText("-");
    Advance();
  }
  Node primary = NumericPrimary();
  if (!primary) {
    Restore(start);
    return nullptr;
  }
  if (!negate) return primary;
  auto node = std::make_unique<TVelExprNodeArithmetic>(ecNegate);
  node->AddOperand(std::move(primary));
  return node;
}

TVelExpression::Node TVelExpression::NumericPrimary() {
  NestingGuard guard(*this);
  const int32_t start = Mark();
  if (Node primary = Primary()) {
    auto* constant = dynamic_cast<TVelExprNodeConst*>(primary.get());
    // Nodes that are not constants pass whatever their type, which is not examined here. Only a
    // constant can be rejected at once, and it is then left for the string rule.
    if (constant == nullptr || constant->Value().IsNumeric()) return primary;
    Restore(start);  // a text constant is no number
    return nullptr;
  }
  return NumericFunction();
}

TVelExpression::Node TVelExpression::StringExpression() {
  Node first = StringPrimary();
  if (!first) return nullptr;
  // By the time this rule runs, the numeric reading has failed, so + joins texts here just as ||
  // does.
  if (!IsText("||") && !IsText("+")) return first;
  auto node = std::make_unique<TVelExprNodeStringFunction>(ecConcat);
  node->AddOperand(std::move(first));
  while (IsText("||") || IsText("+")) {
    Advance();
    if (Node next = StringPrimary()) {
      node->AddOperand(std::move(next));
    } else if (token_.kind != tktNone) {
      Advance();  // what cannot be read is passed over
    }
  }
  return node;
}

TVelExpression::Node TVelExpression::StringPrimary() {
  NestingGuard guard(*this);
  // Columns, constants and parenthesised values come first, then the string functions, then dates,
  // so a date function or a date parameter can be an operand of a concatenation.
  if (Node node = Primary()) return node;
  if (Node node = StringFunction()) return node;
  return DateExpression();
}

TVelExpression::Node TVelExpression::DateExpression() {
  uint8_t code = ecNone;
  if (IsWord(kwSYSDATE) || IsWord(kwNOW) || IsWord(kwCURRENT_TIMESTAMP)) {
    code = ecSysDate;
  } else if (IsWord(kwCURRENT_TIME)) {
    code = ecCurrentTime;
  } else if (IsWord(kwCURRENT_DATE)) {
    code = ecCurrentDate;
  }
  // These date words take no parentheses: the single token is the whole expression.
  if (code != ecNone) {
    Advance();
    return std::make_unique<TVelExprNodeDateFunction>(code);
  }
  if (IsWord(kwTODATE)) return ToDate();
  if (token_.kind == tktParameter && token_.value && !token_.value->IsNull() &&
      token_.value->IsDateTime()) {
    // Date parameters are read here because Constant accepts only numeric, text and blob ones. The
    // node takes the present value and is also tied to the parameter object through
    // FollowParameter.
    auto constant = MakeConst();
    constant->Value().Assign(*token_.value, true);
    constant->FollowParameter(token_.value);
    Advance();
    return constant;
  }
  return nullptr;
}

TVelExpression::Node TVelExpression::BooleanConstant() {
  auto constant = MakeConst();
  // The words TRUE and FALSE give a logical constant. A parameter counts only when it holds a
  // value of logical type; a null one is left to NullConstant.
  if (IsWord(kwTRUE) || IsWord(kwFALSE)) {
    constant->Value().Clear(stLogical);
    constant->Value().SetAsBoolean(IsWord(kwTRUE));
  } else if (token_.kind == tktParameter && token_.value && !token_.value->IsNull() &&
             token_.value->DataType() == stLogical) {
    constant->Value().Assign(*token_.value, true);
    constant->FollowParameter(token_.value);
  } else {
    return nullptr;
  }
  Advance();
  return constant;
}

TVelExpression::Node TVelExpression::NullConstant() {
  // A parameter that has no value object is treated in the same way as one whose value is null.
  const bool null_parameter =
      token_.kind == tktParameter && (!token_.value || token_.value->IsNull());
  if (!IsWord(kwNULL) && !null_parameter) return nullptr;
  auto constant = MakeConst();
  // NULL has no type of its own in the text, so the constant is given the integer type.
  constant->Value().Clear(stInteger);
  Advance();
  return constant;
}

TVelExpression::Node TVelExpression::MimeToBin() {
  if (!IsWord(kwMIMETOBIN)) return nullptr;
  Advance();
  ExpectLeftParenthesis(kErrLeftParenthesisExpectedMimeToBin);
  // Only a quoted literal is accepted, not an expression. The word MIMETOBIN has already settled
  // the form, so anything else raises an error instead of returning null.
  if (token_.kind != tktQuotedString) {
    RaiseFmt(kErrStringArgumentExpectedFunctionMimeToBin,
             {"MimeToBin()", ProgramName(token_.text), token_.line, token_.column});
  }
  auto text = MakeConst();
  text->Value().Clear(stString);
  text->Value().SetAsString(token_.text);
  Advance();
  ExpectRightParenthesis(kErrRightParenthesisExpectedMimeToBin);
  return std::make_unique<TVelExprNodeBlob>(std::move(text));
}

// ---- Primaries

TVelExpression::Node TVelExpression::Primary() {
  return Memoised(Rule::kPrimary, &TVelExpression::PrimaryUncached);
}

TVelExpression::Node TVelExpression::PrimaryUncached() {
  // The alternatives are tried in turn, so each must leave the lexer where it found it when it
  // answers null. ParenthesisedValue, Cast and ColumnReference go back explicitly after reading
  // ahead.
  if (Node node = Constant()) return node;
  if (Node node = ColumnReference()) return node;
  if (Node node = Aggregate()) return node;
  if (Node node = CaseExpression()) return node;
  if (Node node = ParenthesisedValue()) return node;
  return Cast();
}

TVelExpression::Node TVelExpression::Constant() {
  auto constant = MakeConst();
  TVelVariant& value = constant->Value();
  switch (token_.kind) {
    case tktInt: {
      int64_t number = 0;
      // A literal that fits 64 bits is stored in the smaller integer type when it can be. A minus
      // sign is not part of the token; NumericFactor reads it and adds a negation.
      if (!ParseIntegerLiteral(token_.text, number)) {
        // Past 64 bits the digits read as a float, as other SQL engines read them; the
        // lexer gave digits alone, so the conversion cannot fail on their form.
        value.Clear(stDouble);
        value.SetAsString(token_.text);
      } else if (number > -2147483647 && number < 2147483647) {
        value.Clear(stInteger);
        value.SetAsInteger(static_cast<int32_t>(number));
      } else {
        value.Clear(stLargeInt);
        value.SetAsLargeInt(number);
      }
      break;
    }
    case tktFloat:
      value.Clear(stDouble);
      value.SetAsString(token_.text);  // "." is the decimal separator whatever the locale
      break;
    case tktQuotedString:
      value.Clear(stString);
      value.SetAsString(token_.text);  // '' is null
      break;
    case tktParameter:
      // A null parameter is passed over so that NullConstant can give it a type. Dates and logical
      // values fail the next test and are read by DateExpression and BooleanConstant.
      if (!token_.value || token_.value->IsNull()) return nullptr;
      if (!token_.value->IsNumeric() && !token_.value->IsString() && !token_.value->IsBlob()) {
        return nullptr;
      }
      value.Assign(*token_.value, true);
      constant->FollowParameter(token_.value);
      break;
    default:
      return nullptr;
  }
  Advance();
  return constant;
}

TVelExpression::Node TVelExpression::ColumnReference() {
  // An unquoted text token must not be an operator, while a bracketed one is accepted as it is, so
  // [+] can name a column.
  if (!((token_.kind == tktString && !IsOperatorSymbol(token_.text)) ||
        token_.kind == tktBracketedString)) {
    return nullptr;
  }
  const int32_t start = Mark();
  std::string table_name;
  std::string column_name = token_.text;
  Advance();
  if (token_.kind == tktDot) {
    Advance();
    if (token_.kind == tktNone) {
      Restore(start);
      return nullptr;
    }
    table_name = std::move(column_name);
    // The token after the dot is taken by its text whatever its kind, so a column named like a
    // reserved word can be written as t.name without brackets.
    column_name = token_.text;
    Advance();
  }
  // A name followed by a parenthesis looks like a call, not a column, so the reference is given up
  // and the position goes back.
  if (IsLeftParenthesis()) {
    Restore(start);
    return nullptr;
  }
  // cursor_ may still be null here. The field node then gets its source later, through AssignAO or
  // AssignCursor.
  return std::make_unique<TVelExprNodeField>(cursor_, std::move(table_name),
                                             std::move(column_name));
}

TVelExpression::Node TVelExpression::Aggregate() {
  if (IsWord(kwCOUNT)) {
    // COUNT(*) has no argument expression and needs two tokens of look-ahead. If the star is
    // missing, the position returns to COUNT, which is then read like the other aggregates.
    const int32_t start = Mark();
    Advance();
    if (IsLeftParenthesis()) {
      Advance();
      if (IsText("*")) {
        Advance();
        ExpectRightParenthesis(kErrRightParenthesisExpectedAggregate);
        return std::make_unique<TVelExprNodeAggregated>(ecCountAll, nullptr, false);
      }
    }
    Restore(start);
  }
  uint8_t code;
  if (IsWord(kwCOUNT)) {
    code = ecCount;
  } else if (IsWord(kwAVG)) {
    code = ecAvg;
  } else if (IsWord(kwMAX)) {
    code = ecMax;
  } else if (IsWord(kwMIN)) {
    code = ecMin;
  } else if (IsWord(kwSUM)) {
    code = ecSum;
  } else {
    return nullptr;
  }
  // From here on the word has settled the form: a missing parenthesis or argument raises an error
  // and does not fall back to another rule.
  Advance();
  bool distinct = false;
  if (IsWord(kwDISTINCT)) {
    distinct = true;
    Advance();
  }
  ExpectLeftParenthesis(kErrLeftParenthesisExpectedAggregate);
  Node argument = ValueExpression();
  if (!argument) RaiseArgument(kErrArgumentExpectedFunctionAggregate, GetOperatorName(code));
  ExpectRightParenthesis(kErrAggregateRightParenthesisExpected);
  return std::make_unique<TVelExprNodeAggregated>(code, std::move(argument), distinct);
}

// For places where the grammar leaves no alternative: the null of ValueExpression becomes an error
// naming the current token, so callers get a node they need not test.
TVelExpression::Node TVelExpression::RequiredValue(int32_t code, const char* format) {
  Node value = ValueExpression();
  if (!value) RaiseWithToken(code, format);
  return value;
}

// The two forms of CASE end alike: an optional ELSE result, then END. Only their error
// codes differ.
void TVelExpression::CaseElseAndEnd(TVelExprNodeCase& node, int32_t else_code, int32_t end_code) {
  // Without an ELSE, SetElse is not called and the node keeps the state it was created with.
  if (IsWord(kwELSE)) {
    Advance();
    node.SetElse(RequiredValue(else_code, kCaseElseExpected));
  }
  if (!IsWord(kwEND)) RaiseExpected(end_code, "END");
  Advance();
}

TVelExpression::Node TVelExpression::CaseExpression() {
  if (!IsWord(kwCASE)) return nullptr;
  Advance();
  if (IsWord(kwWHEN)) {
    // A null input marks the searched form, CASE WHEN condition THEN result. The simple form below
    // gives the node an input value, and its WHEN parts are values, not conditions.
    auto node = std::make_unique<TVelExprNodeCase>(nullptr);
    while (IsWord(kwWHEN)) {
      Advance();
      if (token_.kind == tktNone) {
        RaiseWithToken(kErrSearchConditionCASEFunctionExpected,
                       "Search Condition for CASE function expected, but '%s' found at line "
                       "%d, column %d");
      }
      // WHEN and THEN parts are added in turn and in written order, so the node has as many
      // results as conditions.
      node->AddWhen(SearchCondition());
      if (!IsWord(kwTHEN)) RaiseExpected(kErrThenExpectedCaseExpression, "THEN");
      Advance();
      node->AddThen(
          RequiredValue(kErrWhenExpressionCASEFunctionExpectedCaseExpression, kCaseWhenExpected));
    }
    CaseElseAndEnd(*node, kErrElseResultExpressionCASEFunctionCaseExpression,
                   kErrEndExpectedCaseExpression);
    return node;
  }
  auto node = std::make_unique<TVelExprNodeCase>(RequiredValue(
      kErrInputExpressionCASEFunctionExpected,
      "Input expression for CASE function expected, but '%s' found at line %d, column %d"));
  // The searched form is recognised by its WHEN, but here the WHEN comes after the input value and
  // must be checked, otherwise a CASE without branches would pass.
  if (!IsWord(kwWHEN)) RaiseExpected(kErrWhenExpected, "WHEN");
  while (IsWord(kwWHEN)) {
    Advance();
    node->AddWhen(RequiredValue(kErrWhenExpressionCASEFunctionExpected, kCaseWhenExpected));
    if (!IsWord(kwTHEN)) RaiseExpected(kErrThenExpected, "THEN");
    Advance();
    node->AddThen(RequiredValue(kErrWhenExpressionCASEFunctionExpected, kCaseWhenExpected));
  }
  CaseElseAndEnd(*node, kErrElseResultExpressionCASEFunction, kErrEndExpected);
  return node;
}

TVelExpression::Node TVelExpression::ParenthesisedValue() {
  if (!IsLeftParenthesis()) return nullptr;
  const int32_t start = Mark();
  Advance();
  // A SELECT after the parenthesis makes this a scalar subquery. Subquery also reads the closing
  // parenthesis, so the check further down is for plain values only.
  if (AtSubquery()) return Subquery(TVelSubqueryUse::kScalar, nullptr, 0, 0);
  Node value = ValueExpression();
  if (!value) {
    Restore(start);
    return nullptr;
  }
  ExpectRightParenthesis(kErrRightParenthesisExpectedParenthesisedValue);
  // The inner node is returned without one for the parentheses; the shape of the tree alone keeps
  // the grouping, as in (a + b) * 2.
  return value;
}

// The caller has checked AtSubquery and stands on SELECT, after the opening parenthesis. The
// tested operand, null for the scalar and EXISTS uses, passes to the builder.
TVelExpression::Node TVelExpression::Subquery(TVelSubqueryUse use, Node tested,
                                              uint8_t comparison, uint8_t quantifier) {
  Node node =
      subquery_builder_->BuildSubquery(*lexer_, use, std::move(tested), comparison, quantifier);
  // The builder moves the lexer on its own, which leaves token_ on the old SELECT. It must be read
  // again before the closing parenthesis is tested.
  lexer_->GetCurrentToken(token_);
  ExpectRightParenthesis(kErrRightParenthesisExpectedParenthesisedValue);
  return node;
}

TVelExpression::Node TVelExpression::Cast() {
  if (!IsWord(kwCAST)) return nullptr;
  const int32_t start = Mark();
  Advance();
  if (!IsLeftParenthesis()) {
    Restore(start);
    return nullptr;
  }
  Advance();
  Node value = NullConstant();
  if (!value) value = ValueExpression();
  if (!value) {
    Restore(start);
    return nullptr;
  }
  // Both CAST(x AS type) and CAST(x, type) are accepted.
  if (IsComma() || IsWord(kwAS)) Advance();
  const TVelSQLType target = FindSQLTypeByName(token_.text);
  // An unknown name and a type that cannot be compared give the same error. Past this point a CAST
  // that does not fit raises; before it, the rule went back and answered null.
  if (target == sqlNone || !IsComparableSQLType(target)) {
    RaiseFmt(kErrCannotConvertExpressionSpecifiedType, {SQLTypeToName(target)});
  }
  Advance();
  // The size is optional and stays null when the type has no parentheses after it. It is an
  // expression node, not a number worked out here.
  Node size;
  if (IsLeftParenthesis()) {
    Advance();
    size = NumericExpression();
    if (!size || !IsRightParenthesis()) RaiseExpected(kErrCastRightParenthesisExpected, ")");
    Advance();
  }
  ExpectRightParenthesis(kErrRightParenthesisExpectedCast);
  return std::make_unique<TVelExprNodeCast>(std::move(value), std::move(size), target);
}

// ---- Functions

TVelExpression::Node TVelExpression::NumericFunction() {
  if (IsWord(kwPOS) || IsWord(kwPOSITION)) {
    // The name is copied before Advance replaces token_, because the error messages below still
    // need it. It shows the word as written, POS or POSITION.
    const std::string name(SQLReservedWords[token_.keyword]);
    Advance();
    ExpectLeftParenthesis(kErrLeftParenthesisExpectedNumericFunction);
    Node needle = StringExpression();
    if (!needle) RaiseArgument(kErrArgumentExpectedFunctionNumericFunction, name);
    if (!IsComma() && !IsWord(kwIN)) RaiseExpected(kErrCommaInExpected, ",' or 'IN");
    Advance();
    Node haystack = StringExpression();
    if (!haystack) RaiseArgument(kErrSearchedTextExpected, name);
    ExpectRightParenthesis(kErrRightParenthesisExpectedNumericFunction);
    auto node = std::make_unique<TVelExprNodeStringFunction>(ecPos);
    // Operand 0 is the text looked for and operand 1 the text searched, in both spellings:
    // POS('b', name) and POSITION('b' IN name).
    node->AddOperand(std::move(needle));
    node->AddOperand(std::move(haystack));
    return node;
  }
  if (IsWord(kwLENGTH)) {
    Advance();
    ExpectLeftParenthesis(kErrLeftParenthesisExpectedLength);
    Node text = StringExpression();
    if (!text) RaiseArgument(kErrLengthArgumentExpected, "LENGTH");
    ExpectRightParenthesis(kErrRightParenthesisExpectedLength);
    auto node = std::make_unique<TVelExprNodeStringFunction>(ecLength);
    node->AddOperand(std::move(text));
    return node;
  }
  if (IsWord(kwLASTAUTOINC)) {
    Advance();
    ExpectLeftParenthesis(kErrLeftParenthesisExpectedLastAutoinc);
    // The table and field names are taken as token text, without parsing an expression.
    const std::string table_name = token_.text;
    Advance();
    // The setting of the expression is the default, and the word MEMORY after the table name turns
    // it on for this call alone.
    bool in_memory = in_memory_;
    if (IsWord(kwMEMORY)) {
      in_memory = true;
      Advance();
    }
    if (!IsComma()) RaiseExpected(kErrCommaExpectedNumericFunction, ",");
    Advance();
    const std::string field_name = token_.text;
    Advance();
    ExpectRightParenthesis(kErrRightParenthesisExpectedLastAutoinc);
    return std::make_unique<TVelExprNodeSystem>(in_memory, field_name, table_name, database_name_,
                                                autoinc_opener_);
  }
  // ROWNUM is a single word without parentheses.
  if (IsWord(kwROWNUM)) {
    Advance();
    return std::make_unique<TVelExprNodeSystem>();
  }
  return MathFunction();
}

TVelExpression::Node TVelExpression::MathFunction() {
  if (token_.kind != tktReservedWord || token_.keyword < kwABS || token_.keyword > kwSQRT) {
    return nullptr;
  }
  // The keywords from kwABS to kwSQRT and the codes from ecAbs on must stand in the same order,
  // since one is computed from the other. A keyword inserted in this range needs its code at the
  // same place, or the functions after it would change meaning.
  const uint8_t code = static_cast<uint8_t>(ecAbs + (token_.keyword - kwABS));
  const std::string name(SQLReservedWords[token_.keyword]);
  Advance();
  auto node = std::make_unique<TVelExprNodeArithmetic>(code);
  // POWER is the one function of the range that takes two arguments here; the others share the
  // single-argument path below.
  if (code == ecPower) {
    ExpectLeftParenthesis(kErrLeftParenthesisExpectedMathFunction);
    Node base = NumericExpression();
    if (!base) RaiseArgument(kErrArgumentExpectedFunctionMathFunction, name);
    if (!IsComma()) {
      RaiseFmt(kErrCommaExpected, {token_.line, token_.column});
    }
    Advance();
    Node exponent = NumericExpression();
    if (!exponent) RaiseArgument(kErrExponentExpected, name);
    ExpectRightParenthesis(kErrRightParenthesisExpectedMathFunction);
    node->AddOperand(std::move(base));
    node->AddOperand(std::move(exponent));
    return node;
  }
  ExpectLeftParenthesis(kErrLeftParenthesisExpected);
  Node argument = NumericExpression();
  if (!argument) RaiseArgument(kErrArgumentExpectedFunction, name);
  ExpectRightParenthesis(kErrRightParenthesisExpected);
  node->AddOperand(std::move(argument));
  return node;
}

TVelExpression::Node TVelExpression::StringFunction() {
  uint8_t code = ecNone;
  // A token holds one keyword, so no more than one of these tests succeeds and their order does
  // not matter.
  if (IsWord(kwUPPER)) code = ecUpper;
  if (IsWord(kwLOWER)) code = ecLower;
  if (IsWord(kwTRIM)) code = ecTrim;
  if (IsWord(kwLTRIM)) code = ecLTrim;
  if (IsWord(kwRTRIM)) code = ecRTrim;
  if (code != ecNone) {
    const std::string name = GetOperatorName(code);
    const char* const kStringArgument =
        "String argument expected for function '%s', but '%s' found at line %d, column %d";
    Advance();
    ExpectLeftParenthesis(kErrLeftParenthesisExpectedStringFunction);
    // Empty parentheses get their own message here, before the argument rule is tried.
    if (IsRightParenthesis()) {
      RaiseFmt(kErrStringArgumentExpectedFunction, kStringArgument,
               {name, ProgramName(token_.text), token_.line, token_.column});
    }
    Node argument = StringExpression();
    if (!argument) {
      if (IsRightParenthesis()) {
        RaiseFmt(kErrStringArgumentExpectedFunction, kStringArgument,
                 {name, ProgramName(token_.text), token_.line, token_.column});
      }
      RaiseExpected(kErrRightParenthesisExpectedStringFunction, ")");
    }
    ExpectRightParenthesis(kErrRightParenthesisExpectedStringFunction);
    auto node = std::make_unique<TVelExprNodeStringFunction>(code);
    node->AddOperand(std::move(argument));
    return node;
  }
  if (IsWord(kwSUBSTRING)) {
    const std::string name = GetOperatorName(ecSubstring);
    Advance();
    ExpectLeftParenthesis(kErrLeftParenthesisExpectedSubstring);
    Node text = StringExpression();
    if (!text) RaiseArgument(kErrSubstringTextExpected, name);
    if (!IsComma() && !IsWord(kwFROM)) RaiseExpected(kErrCommaFromExpected, ",' or 'from");
    Advance();
    Node start = NumericExpression();
    if (!start) RaiseArgument(kErrSubstringStartOrLengthExpected, name);
    auto node = std::make_unique<TVelExprNodeStringFunction>(ecSubstring);
    node->AddOperand(std::move(text));
    node->AddOperand(std::move(start));
    // Both SUBSTRING(s FROM 2 FOR 3) and SUBSTRING(s, 2, 3) give three operands. Without a length
    // the node has two, and this count is how the two cases differ.
    if (IsComma() || IsWord(kwFOR)) {
      Advance();
      Node length = NumericExpression();
      if (!length) RaiseArgument(kErrSubstringStartOrLengthExpected, name);
      node->AddOperand(std::move(length));
      if (!IsRightParenthesis()) RaiseExpected(kErrRightParenthesisExpectedSubstring, ")");
    } else if (!IsRightParenthesis()) {
      RaiseExpected(kErrRightParenthesisCommaForExpected, ")' or ',' or 'FOR");
    }
    Advance();
    return node;
  }
  if (IsWord(kwTOSTRING)) {
    Advance();
    ExpectLeftParenthesis(kErrLeftParenthesisExpectedToString);
    Node value = ValueExpression();
    if (!value)
      RaiseArgument(kErrArgumentExpectedFunctionStringFunction, GetOperatorName(ecToString));
    if (!IsComma() && !IsWord(kwFROM)) RaiseExpected(kErrCommaExpectedStringFunction, ",");
    Advance();
    if (token_.kind != tktQuotedString) {
      RaiseWithToken(kErrConstDateFormatStringExpected,
                     "Const DateFormat string expected, but '%s' found at line %d, column %d");
    }
    // The picture is copied before Advance overwrites the token. It has to be a literal, because
    // the node holds it as a fixed text and not as an operand.
    const std::string picture = token_.text;
    Advance();
    ExpectRightParenthesis(kErrRightParenthesisExpectedToString);
    return std::make_unique<TVelExprNodeDateFunction>(ecToString, picture, std::move(value));
  }
  return nullptr;
}

TVelExpression::Node TVelExpression::ToDate() {
  // DateExpression calls this with the word TODATE as the current token, and this call steps over
  // it.
  Advance();
  ExpectLeftParenthesis(kErrLeftParenthesisExpectedToDate);
  Node text = StringExpression();
  if (!text) RaiseArgument(kErrArgumentExpectedFunctionToDate, "ToDate");
  if (!IsComma()) RaiseExpected(kErrCommaExpectedToDate, ",");
  Advance();
  if (token_.kind != tktQuotedString) {
    RaiseWithToken(kErrConstDateFormatStringExpectedToDate,
                   "Const DateFormat string expected, but '%s' found at line %d, column %d");
  }
  const std::string picture = token_.text;
  Advance();
  ExpectRightParenthesis(kErrRightParenthesisExpectedToDate);
  return std::make_unique<TVelExprNodeDateFunction>(ecToDate, picture, std::move(text));
}

// ---- Entry points

void TVelExpression::ParseSearchCondition(TVelQuery* query, TVelLexer* lexer) {
  Clear();
  query_ = query;
  lexer_ = lexer;
  // Must come after lexer_ is set, because it notes which command the remembered positions belong
  // to.
  ResetMemo();
  // The lexer must already stand on the first token of the condition: the token is read without
  // moving on.
  if (!lexer_->GetCurrentToken(token_)) RaiseEndOfCommand(kErrUnexpectedEnd);
  root_ = SearchCondition();
  // The remembered copies are of no use once the tree is built, so they are freed now and do not
  // stay as long as the expression does.
  memo_.clear();
  FlattenAnd();
  // With a cursor already known, the tree can be prepared at once. Otherwise AssignAO or
  // AssignCursor does it after binding the columns.
  if (cursor_ != nullptr && root_) root_->Prepare();
}

void TVelExpression::ParseValueExpression(TVelQuery* query, TVelLexer* lexer) {
  Clear();
  query_ = query;
  lexer_ = lexer;
  ResetMemo();
  if (!lexer_->GetCurrentToken(token_)) RaiseEndOfCommand(kErrUnexpectedEndParseValueExpression);
  // Unlike a search condition, an unreadable value raises nothing here in itself: the root may
  // stay null, and IsEmpty then answers true.
  root_ = ValueExpression();
  memo_.clear();
}

void TVelExpression::ParseForFilter(TVelExprCursor* cursor, std::string_view text,
                                    bool partial_compare, bool case_insensitive) {
  cursor_ = cursor;
  // The flags must be set before parsing, because Comparison copies them into the nodes while they
  // are built.
  partial_compare_ = partial_compare;
  case_insensitive_ = case_insensitive;
  // There is no statement lexer for a filter text, so the expression owns one. It is a member
  // because lexer_ still points to it after this call.
  own_lexer_ = std::make_unique<TVelLexer>(text, nullptr);
  if (own_lexer_->GetCommandCount() == 0) Raise(kErrBlankSQLCommand);
  own_lexer_->NextCommand();
  ParseSearchCondition(nullptr, own_lexer_.get());
}

void TVelExpression::ParseForLocate(TVelExprCursor* cursor, std::string_view field_names,
                                    bool partial_key, bool case_insensitive,
                                    const std::vector<PlatformVariant>& key_values) {
  Clear();
  cursor_ = cursor;
  strict_null_ = false;
  std::vector<std::string> names;
  size_t position = 0;
  // Splits at semicolons and trims blanks and control characters: " id; Name" gives ID and NAME. A
  // semicolon at the very end adds no empty name, but two in a row do.
  while (position < field_names.size()) {
    size_t end = field_names.find(';', position);
    if (end == std::string_view::npos) end = field_names.size();
    std::string_view name = field_names.substr(position, end - position);
    while (!name.empty() && static_cast<unsigned char>(name.front()) <= 32) name.remove_prefix(1);
    while (!name.empty() && static_cast<unsigned char>(name.back()) <= 32) name.remove_suffix(1);
    names.push_back(platform::text::AsciiUpper(name));
    position = end + 1;
  }
  // Names and values are paired by position, so the counts must agree before a pair is built.
  if (names.size() != key_values.size()) {
    RaiseFmt(kErrCountFieldNames, {names.size(), key_values.size()});
  }
  std::vector<Node> comparisons;
  for (size_t i = 0; i < names.size(); ++i) {
    auto field = std::make_unique<TVelExprNodeField>(cursor, "", names[i]);
    auto constant = MakeConst();
    constant->Value().SetAsVariant(key_values[i]);
    // The partial flag comes straight from the caller and applies to every key; no star in the
    // value is needed, unlike in a parsed filter.
    comparisons.push_back(std::make_unique<TVelExprNodeComparison>(
        ecEqual, std::move(field), std::move(constant), case_insensitive, partial_key, false));
  }
  if (comparisons.size() == 1) {
    // A single comparison becomes the root itself. With no names and no values the AND below stays
    // without operands, which IsEmpty reports as empty.
    root_ = std::move(comparisons[0]);
  } else {
    auto node = std::make_unique<TVelExprNodeBoolean>(ecAnd);
    for (auto& comparison : comparisons) node->AddOperand(std::move(comparison));
    root_ = std::move(node);
  }
  if (cursor_ != nullptr) root_->Prepare();
}

void TVelExpression::ParseForFieldCondition(TVelExprCursor* cursor, const std::string& field_name,
                                            const TVelVariant& value, uint8_t code) {
  Clear();
  cursor_ = cursor;
  // The flags may be left over from an earlier parse on this object, so they are reset to an
  // exact, case-sensitive comparison.
  case_insensitive_ = false;
  partial_compare_ = false;
  strict_null_ = false;
  auto field = std::make_unique<TVelExprNodeField>(cursor, "", field_name);
  auto constant = MakeConst();
  constant->Value().Assign(value, true);
  root_ = std::make_unique<TVelExprNodeComparison>(code, std::move(field), std::move(constant),
                                                   false, false, false);
  if (cursor_ != nullptr) root_->Prepare();
}

// ---- The tree

bool TVelExpression::IsEmpty() const {
  if (!root_) return true;
  // An AND can lose its last operand when its conditions are detached for a scan. Such a node
  // restricts nothing, so it counts as empty like a missing root.
  return dynamic_cast<const TVelExprNodeBoolean*>(root_.get()) != nullptr &&
         root_->GetOperandCount() == 0;
}

bool TVelExpression::IsField() const {
  return dynamic_cast<const TVelExprNodeField*>(root_.get()) != nullptr;
}

void TVelExpression::GetFieldName(std::string& table_name, std::string& column_name) const {
  auto* field = dynamic_cast<const TVelExprNodeField*>(root_.get());
  // Callers are expected to ask IsField first; a root of another kind, or none, raises.
  if (field == nullptr) Raise(kErrNodeNotField);
  table_name = field->GetTableName();
  column_name = field->GetColumnName();
}

// Makes the conditions of nested ANDs direct operands of the root, so that the steps that move
// single conditions can reach them.
void TVelExpression::FlattenAnd() {
  if (!root_ || root_->GetCode() != ecAnd) return;
  int32_t position = 0;
  while (position < root_->GetOperandCount()) {
    TVelExprNode* operand = root_->GetOperand(position);
    if (operand->GetCode() == ecAnd && dynamic_cast<TVelExprNodeBoolean*>(operand) != nullptr) {
      // The position is not advanced: the next operand slides into this place. The nested operands
      // go to the end and are examined in their turn, so deeper ANDs dissolve too. AND(AND(a, b),
      // c) becomes AND(c, a, b).
      Node nested = root_->RemoveOperand(position);
      while (nested->GetOperandCount() > 0) root_->AddOperand(nested->RemoveOperand(0));
    } else {
      ++position;
    }
  }
}

// ---- Evaluation

TVelVariant& TVelExpression::GetValue(bool keep_null) {
  if (!root_) Raise(kErrValueNull);
  TVelVariant& value = root_->GetValue();
  // Without keep_null a null result is overwritten with logical false in the variant the root
  // returned, not in a copy. A caller that must tell null from false has to pass true.
  if (value.IsNull() && !keep_null) {
    value.Clear(stLogical);
    value.SetAsBoolean(false);
  }
  return value;
}

bool TVelExpression::GetBooleanValue() {
  if (!root_) Raise(kErrValueNull);
  // An unknown condition counts as false, so a row for which it gives null is not selected.
  return GetValue(false).GetAsBoolean();
}

bool TVelExpression::IsAggregated() const { return root_ && root_->IsAggregated(); }

void TVelExpression::ResetAggregate() {
  if (root_) root_->ResetAggregate();
}

void TVelExpression::Accumulate() {
  if (root_) root_->Accumulate();
}

void TVelExpression::AssignAO(TVelExprOperator* op, TVelExprOperator* outer_op,
                              TVelExprCursor* outer_cursor) {
  if (!root_) return;
  root_->AssignAO(op, outer_op, outer_cursor);
  // Prepare has to follow the binding, since before it the column references have no source to
  // work from. AssignCursor and SetRecordBuffer keep the same order.
  root_->Prepare();
}

void TVelExpression::AssignCursor(TVelExprCursor* cursor, TVelExprOperator* op,
                                  TVelExprCursor* outer_cursor) {
  if (!root_) return;
  root_->AssignCursor(cursor, op, outer_cursor);
  root_->Prepare();
}

void TVelExpression::SetRecordBuffer(const uint8_t* buffer, int side) {
  if (!root_) return;
  root_->SetRecordBuffer(buffer, side);
  root_->Prepare();
}

TVelSQLType TVelExpression::GetDataType() { return root_ ? root_->GetDataType() : sqlNone; }

int32_t TVelExpression::GetDataSize() { return root_ ? root_->GetDataSize() : 0; }

int32_t TVelExpression::GetPrecision() { return root_ ? root_->GetPrecision() : 0; }

// ---- Scan conditions

namespace {

// A node the scan-condition walks ask about index columns: a comparison, IS NULL or IS
// NOT NULL.
bool ServesIndexColumns(TVelExprNode* node) {
  if (dynamic_cast<TVelExprNodeComparison*>(node) != nullptr) return true;
  // OR, NOT, LIKE, BETWEEN and IN nodes do not qualify, so those conditions stay in the tree as
  // filters.
  return dynamic_cast<TVelExprNodeBoolean*>(node) != nullptr &&
         (node->GetCode() == ecIsNull || node->GetCode() == ecIsNotNull);
}

bool IsAndNode(TVelExprNode* node) {
  return node->GetCode() == ecAnd && dynamic_cast<TVelExprNodeBoolean*>(node) != nullptr;
}

// The AND node under root (root included) that has node among its operands, and where.
TVelExprNode* FindAndParent(TVelExprNode* root, TVelExprNode* node, int32_t& position) {
  // Only ANDs are searched. A node below an OR or a NOT is not found, because taking it out there
  // would change what the whole condition means.
  if (!IsAndNode(root)) return nullptr;
  for (int32_t i = 0; i < root->GetOperandCount(); ++i) {
    if (root->GetOperand(i) == node) {
      // Written only on success; when the answer is null the caller's value is unchanged.
      position = i;
      return root;
    }
  }
  for (int32_t i = 0; i < root->GetOperandCount(); ++i) {
    if (TVelExprNode* parent = FindAndParent(root->GetOperand(i), node, position)) return parent;
  }
  return nullptr;
}

}  // namespace

void TVelExpression::ExtractScanConditions(const TVelIndexDefs& index_defs,
                                           TVelScanSearchConditionArray& conditions,
                                           int32_t session_id) {
  if (root_) ExtractFrom(root_.get(), index_defs, conditions, session_id);
}

void TVelExpression::ExtractFrom(TVelExprNode* node, const TVelIndexDefs& index_defs,
                                 TVelScanSearchConditionArray& conditions, int32_t session_id) {
  if (ServesIndexColumns(node)) {
    for (int32_t i = 0; i < index_defs.GetCount(); ++i) {
      const TVelIndexDef& def = index_defs.GetItem(i);
      // Asks whether the node fits the first column of the index. One node may fit several indexes
      // and then adds a condition for each of them.
      if (def.GetColumnCount() > 0 && node->IsIndexCondition(0, 0, session_id, def)) {
        node->AddScanCondition(conditions, def, this);
      }
    }
  } else if (IsAndNode(node)) {
    // The walk goes through ANDs only: a term of an AND must hold for the whole to hold, so it can
    // narrow a scan by itself, while one branch of an OR cannot.
    for (int32_t i = 0; i < node->GetOperandCount(); ++i) {
      ExtractFrom(node->GetOperand(i), index_defs, conditions, session_id);
    }
  }
}

bool TVelExpression::ExtendScanCondition(TVelScanSearchCondition& condition,
                                         const TVelIndexDef& index_def) {
  return root_ && ExtendFrom(root_.get(), condition, index_def);
}

bool TVelExpression::ExtendFrom(TVelExprNode* node, TVelScanSearchCondition& condition,
                                const TVelIndexDef& index_def) {
  if (ServesIndexColumns(node)) {
    // key_field_count is both the number of columns already served and the number of the next one,
    // counted from 0. For an index of two columns, 1 asks for the second column and 2 means there
    // is nothing left to extend.
    if (condition.key_field_count >= index_def.GetColumnCount()) return false;
    // A node gives one key value to a condition.
    if (std::find(condition.nodes.begin(), condition.nodes.end(), node) != condition.nodes.end()) {
      return false;
    }
    if (!node->IsIndexCondition(condition.key_field_count, condition.kind, -1, index_def)) {
      return false;
    }
    node->ExtendScanCondition(condition, index_def, this);
    return true;
  }
  if (IsAndNode(node)) {
    for (int32_t i = 0; i < node->GetOperandCount(); ++i) {
      // One call adds at most one column. The caller calls again for the next, and the search then
      // starts over from the first operand, as conditions may be written in any order.
      if (ExtendFrom(node->GetOperand(i), condition, index_def)) return true;
    }
  }
  return false;
}

void TVelExpression::RemoveScanConditions(TVelScanSearchConditionArray& conditions, int32_t main,
                                          int32_t partner) {
  for (int32_t number : {main, partner}) {
    // A number outside the array, such as -1, stands for no condition and is skipped, as is one
    // above 255.
    if (number < 0 || number > 255 || number >= conditions.Count()) continue;
    const TVelScanSearchCondition& condition = conditions[number];
    const size_t fields = std::min(condition.owners.size(), condition.nodes.size());
    for (size_t i = 0; i < fields; ++i) {
      // A scan condition can be built from several expressions, so only the nodes this one owns
      // are taken out. They are detached and not freed because the condition still points to them.
      if (condition.owners[i] == this) DetachNode(condition.nodes[i]);
    }
  }
}

void TVelExpression::DetachNode(TVelExprNode* node) {
  for (const Node& held : detached_) {
    if (held.get() == node) return;  // already out (the same condition chosen twice)
  }
  if (root_.get() == node) {
    // When the node was the whole tree, the root becomes null and IsEmpty answers true.
    detached_.push_back(std::move(root_));
    return;
  }
  int32_t position = -1;
  TVelExprNode* parent = root_ ? FindAndParent(root_.get(), node, position) : nullptr;
  // A node that is neither detached already nor under the ANDs of this tree is an error, not
  // something to ignore.
  if (parent == nullptr) Raise(kErrInvalidIndexNo);
  detached_.push_back(parent->RemoveOperand(position));
}

// Undoes a detachment: the node goes back into the tree, and one that is not held in detached_ is
// ignored.
void TVelExpression::AddCondition(TVelExprNode* node) {
  auto it = std::find_if(detached_.begin(), detached_.end(),
                         [node](const Node& held) { return held.get() == node; });
  if (it == detached_.end()) return;
  Node taken = std::move(*it);
  detached_.erase(it);
  if (root_) {
    // If a root is left, it is the AND the node was taken from, perhaps without operands by now,
    // so adding an operand restores the condition. If the node was itself the root, it becomes the
    // root again.
    root_->AddOperand(std::move(taken));
  } else {
    root_ = std::move(taken);
  }
}

// ---- Taking the tree apart for the operators

void TVelExprOperator::SetCondition(std::unique_ptr<TVelExpression>) {
  Raise(kErrNotImplementedYetSetConstraintDefs);
}

void TVelExpression::PushDownConditions(TVelExprOperator* op, TVelExprOperator* outer_op,
                                        TVelExprCursor* outer_cursor) {
  if (op == nullptr) return;
  // Deeper operators choose first; an outer join's inputs must see every row of the
  // preserved side, so nothing moves into them.
  if (!op->IsOuterJoin()) {
    for (int input = 0; input < 2; ++input) {
      if (TVelExprOperator* child = op->GetInput(input)) {
        PushDownConditions(child, outer_op, outer_cursor);
      }
    }
  }
  // The inputs may have taken the whole condition, in which case nothing is left for this
  // operator.
  if (!root_) return;
  Node taken;
  if (IsAndNode(root_.get())) {
    std::vector<int32_t> positions;
    for (int32_t i = 0; i < root_->GetOperandCount(); ++i) {
      if (root_->GetOperand(i)->CanAssign(op, outer_op, outer_cursor)) positions.push_back(i);
    }
    // Taken from the back so that the positions stay valid; put together in written order.
    std::vector<Node> nodes;
    // With positions 0 and 2 chosen, 2 is removed first. Removing 0 first would move the other one
    // to position 1 and the wrong operand would be taken.
    for (auto it = positions.rbegin(); it != positions.rend(); ++it) {
      nodes.push_back(root_->RemoveOperand(*it));
    }
    std::reverse(nodes.begin(), nodes.end());
    for (Node& node : nodes) {
      if (!taken) {
        taken = std::move(node);
      } else {
        // An AND is created only when a second condition arrives, so an operator that gets one
        // condition receives it without a wrapper.
        if (!IsAndNode(taken.get())) {
          auto conjunction = std::make_unique<TVelExprNodeBoolean>(ecAnd, true);
          conjunction->AddOperand(std::move(taken));
          taken = std::move(conjunction);
        }
        taken->AddOperand(std::move(node));
      }
    }
    // An AND without operands is dropped, so the next operator up finds no root and stops early.
    if (root_->GetOperandCount() == 0) root_.reset();
  } else if (root_->CanAssign(op, outer_op, outer_cursor)) {
    taken = std::move(root_);
  }
  // The operator becomes the owner of the conditions. What remains in this expression is the part
  // that no operator has taken so far.
  if (taken) op->SetCondition(std::make_unique<TVelExpression>(std::move(taken)));
}

int32_t TVelExpression::ExtractJoinConditions(TVelExprOperator* left, TVelExprOperator* right,
                                              std::vector<TVelExprColumnName>& left_keys,
                                              std::vector<TVelExprColumnName>& right_keys) {
  if (!root_) return 0;
  // The casts are unchecked and rely on IsJoinCondition having accepted a node whose two operands
  // are column references. The names are copied, because the equality is removed from the tree
  // afterwards.
  auto take_names = [&](TVelExprNode* equality) {
    auto* first = static_cast<TVelExprNodeField*>(equality->GetOperand(0));
    auto* second = static_cast<TVelExprNodeField*>(equality->GetOperand(1));
    // Both lists grow together, so entries at the same index form one key pair.
    left_keys.push_back({first->GetTableName(), first->GetColumnName()});
    right_keys.push_back({second->GetTableName(), second->GetColumnName()});
  };
  int32_t count = 0;
  if (IsAndNode(root_.get())) {
    std::vector<int32_t> marked;
    for (int32_t i = 0; i < root_->GetOperandCount(); ++i) {
      if (root_->GetOperand(i)->IsJoinCondition(left, right)) {
        take_names(root_->GetOperand(i));
        marked.push_back(i);
        ++count;
      }
    }
    // Removed from the back so that the remaining marked positions stay valid. The equalities are
    // destroyed, since the join now checks them through its keys.
    for (auto it = marked.rbegin(); it != marked.rend(); ++it) root_->RemoveOperand(*it);
    if (root_->GetOperandCount() == 0) root_.reset();
  } else if (root_->GetCode() == ecEqual &&
             dynamic_cast<TVelExprNodeComparison*>(root_.get()) != nullptr &&
             root_->IsJoinCondition(left, right)) {
    take_names(root_.get());
    root_.reset();
    count = 1;
  }
  return count;
}

void TVelExpression::ResolveSelectListAliases(const std::vector<TVelExprSelectItem>& items,
                                              int32_t last) {
  // The nodes do the replacing themselves, and without a tree there is nothing to resolve.
  if (root_) root_->ResolveSelectListAliases(items, last);
}

}  // namespace vel
