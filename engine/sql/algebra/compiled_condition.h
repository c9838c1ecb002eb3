#pragma once
// A table scan's condition compiled for the record buffer: comparisons of the table's own
// columns with constants (=, <>, <, <=, >, >=, BETWEEN, LIKE, IS [NOT] NULL) joined by AND,
// OR and NOT are tested straight on the field bytes, without making a value per column and
// per node for every record read.
//
// What must stay true: Passes answers what TVelExpression::GetBooleanValue answers for the
// same tree on the same record, and raises where it raises. A comparison keeps the
// expression's rules exactly: the comparison codes and type rules of CompareDataValues
// (text through the engine's Thai collation, a constant brought to the common type once
// instead of per record, mixed types compared by CompareDataValues itself), strict or
// folded nulls, unknown operands of AND/OR/NOT, BETWEEN's own rules (nulls unknown, case
// ignored), LIKE's matcher. AND and OR test their operands in the written order and stop
// where the expression stops. A node of any other kind (a function, a subquery, an outer
// column, a MEMO or BLOB column, a partial comparison) leaves the whole condition to the
// expression, or, under a top-level AND, only the operands from that node on.
//
// Constants are read when compiled: a new run with new parameter values compiles again.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/sql/expr/expr_node.h"

namespace vel {

class TVelCompiledCondition {
 public:
  // The compiled form of the condition over the columns of `cursor`'s record buffer, or
  // null when not even its first operand compiles.
  static std::unique_ptr<TVelCompiledCondition> Compile(TVelExprNode& root,
                                                        const TVelExprCursor& cursor);

  // The same condition over another layout of the same fields: each column's bytes at
  // offset_of(field number) instead (a record as it is stored, not as a buffer holds it).
  std::unique_ptr<TVelCompiledCondition> WithOffsets(
      const std::function<int32_t(int32_t)>& offset_of) const;

  // True when the compiled operands already decide the record; `passes` is then the
  // condition's answer. False when the operands left to the expression must be tested
  // too (only for a condition Compile took in part).
  bool Decide(const uint8_t* record, bool& passes) const;
  // Whether every operand compiled (Decide then always decides).
  bool IsWhole() const { return whole_; }

  // Conditions compiled in this process, whole or in part (a test hook).
  static int64_t CompiledCount();

 private:
  enum class Truth : uint8_t { kFalse, kTrue, kUnknown };
  enum class Fast : uint8_t { kInteger, kFloat, kTextEqual, kText, kGeneric };

  // One column compared with one constant, as CompareDataValues compares the two.
  struct Comparison {
    int32_t field = 0;   // its null bit
    int32_t offset = 0;  // its bytes in the record buffer
    int32_t size = 0;
    int column_type = 0;
    bool column_first = true;  // the column is the comparison's left operand
    bool ignore_case = false;
    Fast fast = Fast::kGeneric;
    bool constant_null = false;
    // kGeneric: the constant as written; the fast kinds: brought to the common type.
    int constant_type = 0;
    std::string constant;
    int32_t constant_size = 0;
    int64_t integer = 0;
    double real = 0;
    // The raw comparison code (TVelCompareResult) of the two operands in written order.
    uint8_t Code(const uint8_t* record) const;
  };

  enum class Op : uint8_t {
    kCompare,
    kBetween,
    kNotBetween,
    kLike,
    kNotLike,
    kIsNull,
    kIsNotNull,
    kNot,
    kAnd,
    kOr,
    kUnknown
  };
  struct Step {
    Op op = Op::kUnknown;
    uint8_t code = 0;          // kCompare: the comparison operator (ecEqual ...)
    bool strict_null = false;  // kCompare: null codes are kept (else folded lowest)
    bool ignore_case = false;  // kLike
    int32_t field = 0;         // kIsNull, kLike: the column
    int32_t offset = 0;        // kLike
    int32_t size = 0;          // kLike
    std::string pattern;       // kLike
    int32_t first = -1;        // kCompare, kBetween: the comparison(s)
    std::vector<int32_t> operands;  // kNot, kAnd, kOr: the steps
  };

  class Compiler;

  Truth Evaluate(int32_t step, const uint8_t* record) const;

  std::vector<Step> steps_;
  std::vector<Comparison> comparisons_;
  int32_t root_ = -1;
  bool whole_ = true;
};

}  // namespace vel
