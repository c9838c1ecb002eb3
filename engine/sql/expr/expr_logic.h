#pragma once
// Comparison and boolean nodes: the six comparisons (codes 1 to 6), and NOT, AND, OR, IN,
// BETWEEN, LIKE and IS [NOT] NULL (codes 7 to 18). Both give logical values.
//
// Three-valued logic: NOT, AND, OR, IN with a list, BETWEEN and LIKE give null when they
// cannot decide; a comparison never gives null: with the strict-null flag (SQL statements,
// filters) a comparison with a null side is false, except <> which is true; without it
// (Locate) nulls sort first and two nulls are equal.
#include "engine/sql/expr/expr_node.h"

namespace vel {

class TVelExprNodeComparison : public TVelExprNode {
 public:
  TVelExprNodeComparison(uint8_t code, std::unique_ptr<TVelExprNode> left,
                         std::unique_ptr<TVelExprNode> right, bool case_insensitive, bool partial,
                         bool strict_null);
  const char* GetClassName() const override { return "TVelExprNodeComparison"; }
  bool IsStrictNull() const { return strict_null_; }

  // Brings a wide-text constant compared with an 8-bit text column to 8-bit text; does not
  // visit the operands.
  void Prepare() override;
  TVelSQLType GetDataType() override { return sqlLogical; }
  // True only when an index on the column can find exactly the rows the comparison accepts:
  // besides the column, flags and operator rules, the constant must be representable in
  // the column's type (so int_col = 5.5 or int_col >= 4.5 stay ordinary filters).
  bool IsIndexCondition(int32_t column, uint8_t previous_kind, int32_t session_id,
                        const TVelIndexDef& index) override;
  bool IsJoinCondition(TVelExprOperator* first, TVelExprOperator* second) override;
  // A key condition of the comparison's kind in the index's order (mirrored for a
  // descending first column) whose key holds the value operand.
  void AddScanCondition(TVelScanSearchConditionArray& conditions, const TVelIndexDef& index,
                        TVelScanConditionExpression* owner) override;
  void ExtendScanCondition(TVelScanSearchCondition& condition, const TVelIndexDef& index,
                           TVelScanConditionExpression* owner) override;
  std::unique_ptr<TVelExprNode> Clone() const override;

  // The last operand that is an own column / a key value, or nullptr.
  TVelExprNodeField* GetColumnOperand() const;
  TVelExprNode* GetValueOperand() const;

 protected:
  TVelVariant& Evaluate() override;

 private:
  bool strict_null_;
};

class TVelExprNodeBoolean : public TVelExprNode {
 public:
  explicit TVelExprNodeBoolean(uint8_t code, bool case_insensitive = true)
      : TVelExprNode(code, case_insensitive, false) {}
  const char* GetClassName() const override { return "TVelExprNodeBoolean"; }

  TVelSQLType GetDataType() override { return sqlLogical; }
  bool IsIndexCondition(int32_t column, uint8_t previous_kind, int32_t session_id,
                        const TVelIndexDef& index) override;
  // IS NULL gives an equality with a null key; IS NOT NULL everything after the nulls,
  // which sort first in an index.
  void AddScanCondition(TVelScanSearchConditionArray& conditions, const TVelIndexDef& index,
                        TVelScanConditionExpression* owner) override;
  void ExtendScanCondition(TVelScanSearchCondition& condition, const TVelIndexDef& index,
                           TVelScanConditionExpression* owner) override;
  std::unique_ptr<TVelExprNode> Clone() const override;

 protected:
  TVelVariant& Evaluate() override;

 private:
  // Reads an operand as a logical value; false when it is null.
  bool ReadLogical(int32_t index, bool& value);
};

// Whether a value converts to the storage type without loss (used by index conditions).
bool ConvertsExactly(const TVelVariant& value, TVelStorageType type);

}  // namespace vel
