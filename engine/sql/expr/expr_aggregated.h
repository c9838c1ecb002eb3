#pragma once
// TVelExprNodeAggregated: SUM (34), AVG (35), MIN (36), MAX (37), COUNT(x) (38) and
// COUNT(*) (39) over the rows of one group. The grouping operator drives it:
// ResetAggregate when a group starts, Accumulate once per row, GetValue for the result.
//
// SUM and AVG of integer values accumulate in 64 bits (SUM's result type is LARGEINT), so a
// sum never wraps at the column's width; a sum past the 64-bit range raises the integer
// overflow error.
#include "engine/sql/expr/expr_node.h"

namespace vel {

class TVelExprNodeAggregated : public TVelExprNode {
 public:
  TVelExprNodeAggregated(uint8_t code, std::unique_ptr<TVelExprNode> argument, bool distinct);
  const char* GetClassName() const override { return "TVelExprNodeAggregated"; }
  bool IsDistinct() const { return distinct_; }

  // The running state of one group, so that one node can fold many groups by turns: a
  // default State is a group that has seen no row.
  struct State {
    int32_t count = 0;
    TVelVariant result;
    TVelVariant sum;
  };
  // Exchanges the node's running state with state.
  void SwapState(State& state);

  bool IsAggregated() const override { return true; }
  void ResetAggregate() override;
  void Accumulate() override;
  TVelSQLType GetDataType() override;
  int32_t GetDataSize() override { return 0; }
  bool CanAssign(TVelExprOperator* op, TVelExprOperator* outer_op,
                 TVelExprCursor* outer_cursor) override;
  std::unique_ptr<TVelExprNode> Clone() const override;

 protected:
  TVelVariant& Evaluate() override;

 private:
  // Adds a numeric value to a running sum, integers in 64 bits.
  static void AddToSum(TVelVariant& sum, const TVelVariant& value);

  int32_t count_ = 0;
  bool distinct_;
  TVelVariant sum_;
};

}  // namespace vel
