/*
 * Folds the rows of one group into a running state of three parts: a count, a result and a sum.
 * Accumulate takes in one row at a time, and Evaluate turns the state into the answer. SUM, MIN
 * and MAX build their answer in result_ as they go, while AVG keeps sum_ and count_ apart and
 * divides only when asked. ResetAggregate must run between groups, unless SwapState brings in a
 * fresh state instead.
 */
#include "engine/sql/expr/expr_aggregated.h"

#include <utility>

#include "engine/core/base/error_codes.h"
#include "engine/core/base/value_conversion.h"
#include "engine/core/base/vel_exception.h"

namespace vel {

namespace {
bool IsIntegerType(int type) { return type >= stShortInt && type <= stCardinal; }
}  // namespace

TVelExprNodeAggregated::TVelExprNodeAggregated(uint8_t code, std::unique_ptr<TVelExprNode> argument,
                                               bool distinct)
    : TVelExprNode(code, true, false), distinct_(distinct) {
  if (argument) AddOperand(std::move(argument));
}

void TVelExprNodeAggregated::ResetAggregate() {
  count_ = 0;
  result_.Clear(stNone);
  sum_.Clear(stNone);
}

void TVelExprNodeAggregated::SwapState(State& state) {
  std::swap(count_, state.count);
  std::swap(result_, state.result);
  std::swap(sum_, state.sum);
}

// A null sum means that no value has come yet, so the first one is copied in and, if it is an
// integer, widened to 64 bits. Without the widening the next value would miss the checked branch
// below: 2147483647 plus 1 has to give 2147483648.
void TVelExprNodeAggregated::AddToSum(TVelVariant& sum, const TVelVariant& value) {
  if (sum.IsNull()) {
    sum.Clear(stNone);
    sum.Assign(value, true);
    if (IsIntegerType(sum.DataType())) sum.ConvertTo(stLargeInt);
    return;
  }
  if (IsIntegerType(value.DataType()) && sum.DataType() == stLargeInt) {
    // Checked 64-bit addition: a sum past the range raises instead of wrapping.
    const int64_t total = CheckedAdd64(sum.GetAsLargeInt(), value.GetAsLargeInt());
    sum.SetAsLargeInt(total);
    return;
  }
  sum.Add(value);
}

void TVelExprNodeAggregated::Accumulate() {
  if (code_ == ecCountAll) {
    ++count_;
    return;
  }
  if (operands_.empty()) RaiseFmt(kErrUnknownOperatorAccumulate, {GetOperatorName(code_)});
  TVelVariant& value = operands_[0]->GetValue();
  switch (code_) {
    case ecSum:
      if (value.IsNull()) return;
      if (!value.IsNumeric()) {
        RaiseFmt(kErrNotNumericArgumentNumericOperator, {"SUM"});
      }
      AddToSum(result_, value);
      return;
    case ecAvg:
      if (value.IsNull()) return;
      if (!value.IsNumeric()) {
        RaiseFmt(kErrNotNumericArgumentNumericOperatorAccumulate, {"AVG"});
      }
      AddToSum(sum_, value);
      ++count_;
      return;
    case ecMin:
    case ecMax: {
      // Tested before the value's own null: a null first row leaves the result null, and the next
      // row simply replaces it. MIN over null, 5, 3 goes through null, 5, 3.
      if (result_.IsNull()) {
        result_.Clear(stNone);
        result_.Assign(value, true);
        return;
      }
      if (value.IsNull()) return;
      const uint8_t c = value.Compare(result_, true, false, true);
      if ((code_ == ecMin && c == crLess) || (code_ == ecMax && c == crGreater)) {
        result_.Clear(stNone);
        result_.Assign(value, true);
      }
      return;
    }
    case ecCount:
      if (!value.IsNull()) ++count_;
      return;
    default:
      RaiseFmt(kErrUnknownOperatorAccumulate, {GetOperatorName(code_)});
  }
}

TVelVariant& TVelExprNodeAggregated::Evaluate() {
  switch (code_) {
    case ecAvg:
      // The quotient is worked out afresh while sum_ and count_ stay as they are, so more rows may
      // follow. Nulls were not counted: 1, 2 and null give 3 / 2 = 1.5.
      result_.Clear(stDouble);
      if (!sum_.IsNull() && count_ > 0) result_.SetAsDouble(sum_.GetAsDouble() / count_);
      return result_;
    case ecCount:
    case ecCountAll:
      result_.Clear(stInteger);
      result_.SetAsInteger(count_);
      return result_;
    default:
      return result_;
  }
}

TVelSQLType TVelExprNodeAggregated::GetDataType() {
  switch (code_) {
    case ecSum: {
      if (operands_.empty()) return sqlNone;
      const TVelSQLType type = operands_[0]->GetDataType();
      if (type == sqlSingle || type == sqlFloat || type == sqlExtended || type == sqlCurrency) {
        return type;
      }
      return sqlLargeInt;
    }
    case ecAvg:
      return sqlFloat;
    case ecMin:
    case ecMax:
      return operands_.empty() ? sqlNone : operands_[0]->GetDataType();
    case ecCount:
    case ecCountAll:
      return sqlInteger;
    default:
      return sqlNone;
  }
}

bool TVelExprNodeAggregated::CanAssign(TVelExprOperator* op, TVelExprOperator* outer_op,
                                       TVelExprCursor* outer_cursor) {
  return op != nullptr && op->IsGroupBy() && TVelExprNode::CanAssign(op, outer_op, outer_cursor);
}

// The argument is passed as null because CloneBaseInto brings the operands; count_ and sum_ are
// not copied here.
std::unique_ptr<TVelExprNode> TVelExprNodeAggregated::Clone() const {
  auto copy = std::make_unique<TVelExprNodeAggregated>(code_, nullptr, distinct_);
  if (!CloneBaseInto(*copy)) return nullptr;
  return copy;
}

}  // namespace vel
