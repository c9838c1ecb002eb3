#pragma once
// TVelExprNode: one node of an expression tree, and the three leaf kinds that bring values
// into a tree: constants, column references and the system values LASTAUTOINC and ROWNUM.
//
// A node evaluates into a TVelVariant it owns and returns; callers read it and must not
// keep it across the next evaluation. Every node owns its operands, in the written order of
// the SQL. The operator and function codes are TVelExprCode.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/base/stack_depth.h"
#include "engine/core/base/vel_variant.h"
#include "engine/core/schema/index_defs.h"
#include "engine/core/table/scan_conditions.h"
#include "engine/sql/expr/expr_sources.h"
#include "engine/sql/parse/lexer.h"

namespace vel {

enum TVelExprCode : uint8_t {
  ecNone = 0,  // constants, column references
  ecEqual = 1,
  ecNotEqual = 2,
  ecGreater = 3,
  ecLess = 4,
  ecGreaterOrEqual = 5,
  ecLessOrEqual = 6,
  ecNot = 7,
  ecAnd = 8,
  ecOr = 9,
  ecIn = 10,
  ecNotIn = 11,
  ecExists = 12,
  ecBetween = 13,
  ecNotBetween = 14,
  ecLike = 15,
  ecNotLike = 16,
  ecIsNull = 17,
  ecIsNotNull = 18,
  ecAdd = 21,  // a sum of any number of operands; a subtracted operand is an ecNegate node
  ecNegate = 22,
  ecMultiply = 23,
  ecDivide = 24,
  ecConcat = 25,
  ecUpper = 26,
  ecLower = 27,
  ecTrim = 28,
  ecLTrim = 29,
  ecRTrim = 30,
  ecLength = 31,
  ecPos = 32,
  ecSubstring = 33,
  ecSum = 34,
  ecAvg = 35,
  ecMin = 36,
  ecMax = 37,
  ecCount = 38,
  ecCountAll = 39,
  ecSysDate = 40,
  ecCurrentDate = 41,
  ecCurrentTime = 42,
  ecToDate = 43,
  ecToString = 44,
  ecCast = 45,
  ecLastAutoinc = 46,
  ecMimeToBin = 47,
  ecRowNum = 48,
  ecAbs = 49,
  ecAcos = 50,
  ecAsin = 51,
  ecAtan = 52,
  ecCeil = 53,
  ecCos = 54,
  ecExp = 55,
  ecFloor = 56,
  ecLog = 57,
  ecPower = 58,
  ecRand = 59,
  ecRound = 60,
  ecSign = 61,
  ecSin = 62,
  ecSqr = 63,
  ecSqrt = 64,
};

// The operator's text in messages ("unknown" for codes without one of their own).
std::string GetOperatorName(uint8_t code);

class TVelExprNode {
 public:
  explicit TVelExprNode(uint8_t code = ecNone, bool case_insensitive = true, bool partial = false);
  virtual ~TVelExprNode();
  TVelExprNode(const TVelExprNode&) = delete;
  TVelExprNode& operator=(const TVelExprNode&) = delete;

  uint8_t GetCode() const { return code_; }
  bool IsCaseInsensitive() const { return case_insensitive_; }
  bool IsPartial() const { return partial_; }
  void SetCaseInsensitive(bool on) { case_insensitive_ = on; }
  void SetPartial(bool on) { partial_ = on; }

  int32_t GetOperandCount() const { return static_cast<int32_t>(operands_.size()); }
  TVelExprNode* GetOperand(int32_t index) const { return operands_.at(index).get(); }
  void AddOperand(std::unique_ptr<TVelExprNode> operand);
  // Takes an operand out of the list (the list closes up).
  std::unique_ptr<TVelExprNode> RemoveOperand(int32_t index);
  // Puts a node in an operand's place and hands back the old operand.
  std::unique_ptr<TVelExprNode> ReplaceOperand(int32_t index, std::unique_ptr<TVelExprNode> node);

  // The class name, for messages and tree dumps.
  virtual const char* GetClassName() const = 0;

  virtual void Prepare();
  // The node's value for the current row. Every evaluation of a node comes through here, an
  // operand's by its parent node too (an expression recurses once per level of its tree,
  // and a subquery's runs below it), so the stack left is checked here once for every kind
  // of node rather than in each (stack_depth.h); the node's own work is Evaluate.
  TVelVariant& GetValue() {
    CheckStackLeft();
    return Evaluate();
  }
  virtual bool IsAggregated() const;
  virtual void ResetAggregate();
  virtual void Accumulate();
  virtual void AssignAO(TVelExprOperator* op, TVelExprOperator* outer_op,
                        TVelExprCursor* outer_cursor);
  virtual void AssignCursor(TVelExprCursor* cursor, TVelExprOperator* op,
                            TVelExprCursor* outer_cursor);
  // side 0: the own record, 1: the outer record.
  virtual void SetRecordBuffer(const uint8_t* buffer, int side);
  // Raises 30283 without operands or when the operand types do not combine.
  virtual TVelSQLType GetDataType();
  virtual int32_t GetDataSize();
  virtual int32_t GetPrecision() { return 0; }
  virtual bool CanAssign(TVelExprOperator* op, TVelExprOperator* outer_op,
                         TVelExprCursor* outer_cursor);
  // Whether the node can serve column `column` of the index (see the comparison node).
  virtual bool IsIndexCondition(int32_t column, uint8_t previous_kind, int32_t session_id,
                                const TVelIndexDef& index);
  virtual bool IsJoinCondition(TVelExprOperator* first, TVelExprOperator* second);
  // Appends the key condition this node gives for the index (after IsIndexCondition said
  // it can serve it); the base node gives none.
  virtual void AddScanCondition(TVelScanSearchConditionArray& conditions, const TVelIndexDef& index,
                                TVelScanConditionExpression* owner);
  // Column references naming an alias of items 0 to last take the item's names.
  virtual void ResolveSelectListAliases(const std::vector<TVelExprSelectItem>& items, int32_t last);
  // Adds this node's key value to a condition on the index's next column.
  virtual void ExtendScanCondition(TVelScanSearchCondition& condition, const TVelIndexDef& index,
                                   TVelScanConditionExpression* owner);

  // A deep copy of the subtree (bindings included); nullptr when the subtree holds a node
  // that cannot be copied. The parser uses it to reuse a sub-parse instead of repeating it.
  virtual std::unique_ptr<TVelExprNode> Clone() const = 0;

  // A column reference of the own record (not an outer reference).
  bool IsOwnColumn() const;
  // A value an index key can be built from: a constant or an outer column reference.
  bool IsKeyValue() const;
  // Writes value into the condition's key at the field and records where it came from.
  void AddKeyValue(const TVelVariant& value, TVelExprCursor& cursor,
                   TVelScanSearchCondition& condition, TVelScanConditionExpression* owner,
                   int32_t field_no);

 protected:
  // What GetValue gives, without the check; call GetValue for an operand.
  virtual TVelVariant& Evaluate() = 0;
  // Copies flags and operands into a fresh node of the same class; false when an operand
  // cannot be copied.
  bool CloneBaseInto(TVelExprNode& copy) const;
  // Text joining (+ and ||) when operand 0's value, first, is 8-bit text and not null: the
  // texts are joined in buffer, reused row after row, into result_; from the first operand
  // that is not such a text on, the value class's addition goes on. Reads every operand
  // once, as the general path does.
  TVelVariant& JoinTexts(const TVelVariant& first, std::string& buffer);

  std::vector<std::unique_ptr<TVelExprNode>> operands_;
  uint8_t code_;
  TVelVariant result_;
  bool case_insensitive_;
  bool partial_;
};

// A constant; the parser sets its value once.
class TVelExprNodeConst : public TVelExprNode {
 public:
  TVelExprNodeConst() : TVelExprNode(ecNone, true, false) {}
  const char* GetClassName() const override { return "TVelExprNodeConst"; }
  // A constant read from a parameter token takes the parameter's value again whenever a new
  // run of the parsed statement brings a new one (and only then: what a run did to the
  // value, a conversion for a comparison, stays for that run).
  void FollowParameter(std::shared_ptr<const TVelParameterValue> parameter);
  TVelVariant& Value() {
    Refresh();
    return result_;
  }
  const TVelVariant& Value() const {
    const_cast<TVelExprNodeConst*>(this)->Refresh();
    return result_;
  }
  TVelSQLType GetDataType() override;
  int32_t GetDataSize() override;
  bool CanAssign(TVelExprOperator*, TVelExprOperator*, TVelExprCursor*) override { return true; }
  std::unique_ptr<TVelExprNode> Clone() const override;

 protected:
  TVelVariant& Evaluate() override { return Value(); }

 private:
  void Refresh() {
    if (parameter_ && parameter_->version != seen_version_) TakeParameter();
  }
  void TakeParameter();

  std::shared_ptr<const TVelParameterValue> parameter_;
  uint64_t seen_version_ = 0;
};

// A column reference, bound to a cursor's record buffer or to a relational operator. Reading
// it copies nothing: the value refers to the bytes of the record buffer.
class TVelExprNodeField : public TVelExprNode {
 public:
  // With a cursor, binds at once (30115 when the cursor lacks the column).
  TVelExprNodeField(TVelExprCursor* cursor, std::string table_name, std::string column_name);
  const char* GetClassName() const override { return "TVelExprNodeField"; }

  const std::string& GetTableName() const { return table_name_; }
  const std::string& GetColumnName() const { return column_name_; }
  int32_t GetFieldNo() const { return field_no_; }
  // The operator the column was bound to (nullptr: bound to a cursor, or not bound).
  const TVelExprOperator* GetOperator() const { return operator_; }
  bool IsOuter() const { return outer_; }
  TVelExprCursor* GetCursor() const { return cursor_; }
  TVelStorageType GetStorageType() const { return storage_type_; }
  int32_t GetSize() const { return size_; }

  void AssignAO(TVelExprOperator* op, TVelExprOperator* outer_op,
                TVelExprCursor* outer_cursor) override;
  void AssignCursor(TVelExprCursor* cursor, TVelExprOperator* op,
                    TVelExprCursor* outer_cursor) override;
  void SetRecordBuffer(const uint8_t* buffer, int side) override;
  TVelSQLType GetDataType() override;
  int32_t GetDataSize() override { return size_; }
  int32_t GetPrecision() override { return precision_; }
  bool CanAssign(TVelExprOperator* op, TVelExprOperator* outer_op,
                 TVelExprCursor* outer_cursor) override;
  void ResolveSelectListAliases(const std::vector<TVelExprSelectItem>& items,
                                int32_t last) override;
  std::unique_ptr<TVelExprNode> Clone() const override;

 protected:
  TVelVariant& Evaluate() override;

 private:
  int32_t FindInCursor(TVelExprCursor* cursor) const;
  bool BindToAO(TVelExprOperator* op);
  void BindToCursor(TVelExprCursor* cursor, int32_t field_no);

  TVelExprCursor* cursor_ = nullptr;
  TVelExprOperator* operator_ = nullptr;
  const uint8_t* record_buffer_ = nullptr;
  std::string table_name_;
  std::string column_name_;
  int32_t field_no_ = -1;
  int32_t offset_ = 0;
  int32_t memory_size_ = 0;
  TVelSQLType sql_type_ = sqlNone;
  TVelStorageType storage_type_ = stNone;
  int32_t size_ = 0;
  int32_t precision_ = 0;
  bool outer_ = false;
};

// LASTAUTOINC (46) and ROWNUM (48).
class TVelExprNodeSystem : public TVelExprNode {
 public:
  // ROWNUM.
  TVelExprNodeSystem();
  // LASTAUTOINC: opens the table through the opener; 30337 when the table has no such
  // field (or no table can be opened).
  TVelExprNodeSystem(bool in_memory, std::string field_name, std::string table_name,
                     const std::string& database_name, TVelExprAutoincOpener* opener);
  const char* GetClassName() const override { return "TVelExprNodeSystem"; }
  const std::string& GetTableName() const { return table_name_; }
  const std::string& GetFieldName() const { return field_name_; }

  TVelSQLType GetDataType() override;
  int32_t GetDataSize() override { return 0; }
  // ROWNUM copies (with a fresh count); LASTAUTOINC, which holds an open table, does not.
  std::unique_ptr<TVelExprNode> Clone() const override;

 protected:
  TVelVariant& Evaluate() override;

 private:
  std::string table_name_;
  std::string field_name_;
  bool in_memory_ = false;
  std::unique_ptr<TVelExprAutoincTable> table_;
  TVelSQLType data_type_ = sqlNone;
  int32_t row_count_ = 0;
};

}  // namespace vel
