#pragma once
// TVelExprNodeArithmetic: + (a sum of any number of operands; a - b is a + (-b)), unary -,
// *, / (codes 21 to 24) and the sixteen numeric functions ABS to SQRT (codes 49 to 64).
// The operators use the value class's arithmetic, so their result types and null rules are
// TVelVariant's; the functions read their argument as a number and write a number.
//
// Functions with an INTEGER result (CEIL, FLOOR, ROUND) raise 30125 when the value does
// not fit in 32 bits, and functions given an argument outside their domain (SQRT of a
// negative number, LOG of zero ...) raise 30122, instead of returning garbage.
#include <string>

#include "engine/sql/expr/expr_node.h"

namespace vel {

class TVelExprNodeArithmetic : public TVelExprNode {
 public:
  explicit TVelExprNodeArithmetic(uint8_t code) : TVelExprNode(code, true, false) {}
  const char* GetClassName() const override { return "TVelExprNodeArithmetic"; }
  TVelSQLType GetDataType() override;
  std::unique_ptr<TVelExprNode> Clone() const override;

  // RAND's generator, shared by the process; tests may reseed it.
  static void SeedRandom(uint64_t seed);

 protected:
  TVelVariant& Evaluate() override;

 private:
  TVelVariant& Compute();
  double ReadDouble(int32_t index);
  void SetInteger(double rounded);
  void SetDouble(double value);

  std::string joined_;  // the buffer JoinTexts reuses row after row
};

}  // namespace vel
