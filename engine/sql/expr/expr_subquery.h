#pragma once
// What the expression parser needs of subqueries. A subquery is a whole query expression,
// which the statement layer above parses and runs; the parser only meets its first token
// (SELECT) and hands the lexer over to the builder the statement installed.
#include <cstdint>
#include <memory>

#include "engine/sql/expr/expr_node.h"

namespace vel {

class TVelLexer;

enum class TVelSubqueryUse : uint8_t {
  kScalar,      // (SELECT ...) as a value: one column, one row
  kExists,      // EXISTS (SELECT ...)
  kIn,          // x IN (SELECT ...)
  kNotIn,       // x NOT IN (SELECT ...)
  kQuantified,  // x <op> ALL | ANY | SOME (SELECT ...)
};

// Quantifiers of a quantified comparison.
constexpr uint8_t kQuantifierAll = 1;
constexpr uint8_t kQuantifierAny = 2;

class TVelSubqueryBuilder {
 public:
  virtual ~TVelSubqueryBuilder() = default;
  // The lexer's current token is the subquery's SELECT (the "(" before it is read). Parses
  // the query expression, leaves the lexer on the token after it (the ")" that closes the
  // subquery) and answers the node. tested is the left operand of IN and of a quantified
  // comparison (taken over; null otherwise); comparison is the code of that comparison and
  // quantifier kQuantifierAll or kQuantifierAny.
  virtual std::unique_ptr<TVelExprNode> BuildSubquery(TVelLexer& lexer, TVelSubqueryUse use,
                                                      std::unique_ptr<TVelExprNode> tested,
                                                      uint8_t comparison, uint8_t quantifier) = 0;
};

}  // namespace vel
