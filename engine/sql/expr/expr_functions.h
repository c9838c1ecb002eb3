#pragma once
// Nodes that produce text, dates and converted values: string functions (concatenation,
// UPPER, LOWER, TRIM, LTRIM, RTRIM, LENGTH, POS, SUBSTRING), date functions (SYSDATE,
// CURRENT_DATE, CURRENT_TIME, TODATE, TOSTRING), CAST, both forms of CASE, and MIMETOBIN.
//
// An empty text is a null value throughout: SUBSTRING('abc', 5) and TRIM of blanks are null.
#include <memory>
#include <string>
#include <vector>

#include "engine/sql/expr/expr_node.h"
#include "engine/sql/parse/date_formater.h"

namespace vel {

class TVelExprNodeStringFunction : public TVelExprNode {
 public:
  explicit TVelExprNodeStringFunction(uint8_t code) : TVelExprNode(code, true, false) {}
  const char* GetClassName() const override { return "TVelExprNodeStringFunction"; }
  TVelSQLType GetDataType() override;
  // For a concatenation, operands of another type are first wrapped in CASTs to the
  // node's type, so that the sizes add up in one type.
  int32_t GetDataSize() override;
  std::unique_ptr<TVelExprNode> Clone() const override;

 protected:
  TVelVariant& Evaluate() override;

 private:
  // A copy of an operand's value, as 8-bit text when it is not text already.
  void TextValue(int32_t index, TVelVariant& text);

  std::string joined_;  // the buffer a concatenation reuses row after row
};

class TVelExprNodeDateFunction : public TVelExprNode {
 public:
  // SYSDATE (40), CURRENT_DATE (41), CURRENT_TIME (42).
  explicit TVelExprNodeDateFunction(uint8_t code) : TVelExprNode(code, true, false) {}
  // TODATE (43), TOSTRING (44) with their picture.
  TVelExprNodeDateFunction(uint8_t code, std::string picture,
                           std::unique_ptr<TVelExprNode> operand);
  const char* GetClassName() const override { return "TVelExprNodeDateFunction"; }
  const std::string& GetPicture() const { return picture_; }
  TVelSQLType GetDataType() override;
  int32_t GetDataSize() override;
  std::unique_ptr<TVelExprNode> Clone() const override;

 protected:
  TVelVariant& Evaluate() override;

 private:
  std::string picture_;
  std::unique_ptr<TDateFormater> formater_;
};

class TVelExprNodeCast : public TVelExprNode {
 public:
  TVelExprNodeCast(std::unique_ptr<TVelExprNode> value, std::unique_ptr<TVelExprNode> size,
                   TVelSQLType target);
  const char* GetClassName() const override { return "TVelExprNodeCast"; }
  TVelSQLType GetTarget() const { return target_; }
  TVelSQLType GetDataType() override { return target_; }
  int32_t GetDataSize() override;
  std::unique_ptr<TVelExprNode> Clone() const override;

 protected:
  TVelVariant& Evaluate() override;

 private:
  TVelExprNode* SizeExpression() const {
    return operands_.size() > 1 ? operands_[1].get() : nullptr;
  }
  TVelSQLType target_;
};

class TVelExprNodeCase : public TVelExprNode {
 public:
  // With an input: the simple form (CASE x WHEN v ...); without: the searched form.
  explicit TVelExprNodeCase(std::unique_ptr<TVelExprNode> input);
  const char* GetClassName() const override { return "TVelExprNodeCase"; }
  void AddWhen(std::unique_ptr<TVelExprNode> node);
  void AddThen(std::unique_ptr<TVelExprNode> node);
  void SetElse(std::unique_ptr<TVelExprNode> node);
  bool IsSimple() const { return input_ >= 0; }

  TVelSQLType GetDataType() override;
  // Results of another type than the node's are first wrapped in CASTs to it.
  int32_t GetDataSize() override;
  std::unique_ptr<TVelExprNode> Clone() const override;

 protected:
  TVelVariant& Evaluate() override;

 private:
  // Operand indexes: the operand list owns the nodes.
  int32_t input_ = -1;
  std::vector<int32_t> whens_;
  std::vector<int32_t> thens_;
  int32_t else_ = -1;
};

// MIMETOBIN('base64 text'): the decoded bytes as 8-bit text.
class TVelExprNodeBlob : public TVelExprNode {
 public:
  explicit TVelExprNodeBlob(std::unique_ptr<TVelExprNode> text);
  const char* GetClassName() const override { return "TVelExprNodeBlob"; }
  TVelSQLType GetDataType() override { return sqlString; }
  int32_t GetDataSize() override { return 0; }
  std::unique_ptr<TVelExprNode> Clone() const override;
 protected:
  TVelVariant& Evaluate() override;
};

}  // namespace vel
