/*
 * Carries out the work shared by the nodes of an SQL expression tree and the behaviour of its
 * three leaf kinds. Calls on the base class mostly walk down through the operands, and the leaves
 * do the real work at the end: a column reference finds its source, a constant follows its
 * parameter, a system value counts or asks a table. For columns the order matters: CanAssign
 * decides whether the reference is an outer one, AssignAO or AssignCursor then binds it using that
 * decision, and SetRecordBuffer supplies the row before GetValue reads it. The result lives in the
 * node and is overwritten by its next evaluation.
 */
#include "engine/sql/expr/expr_node.h"

#include <algorithm>
#include <cstring>

#include "engine/core/base/error_codes.h"
#include "engine/core/base/program_name.h"
#include "engine/core/base/stack_depth.h"
#include "engine/core/base/value_conversion.h"
#include "engine/core/base/vel_exception.h"
#include "platform/text/thai_collation.h"

namespace vel {

std::string GetOperatorName(uint8_t code) {
  switch (code) {
    case ecEqual:
      return "=";
    case ecNotEqual:
      return "<>";
    case ecGreater:
      return ">";
    case ecLess:
      return "<";
    case ecGreaterOrEqual:
      return ">=";
    case ecLessOrEqual:
      return "<=";
    case ecNot:
      return "NOT";
    case ecAnd:
      return "AND";
    case ecOr:
      return "OR";
    case ecLike:
      return "LIKE";
    case ecNotLike:
      return "NOT LIKE";
    case ecIsNull:
      return "IS NULL";
    case ecIsNotNull:
      return "IS NOT NULL";
    case ecAdd:
      return "+";
    case ecNegate:
      return "-";
    case ecMultiply:
      return "*";
    case ecDivide:
      return "/";
    case ecConcat:
      return "||";
    case ecUpper:
      return "UPPER";
    case ecLower:
      return "LOWER";
    case ecTrim:
      return "TRIM";
    case ecLTrim:
      return "LTRIM";
    case ecRTrim:
      return "RTRIM";
    case ecSum:
      return "SUM";
    case ecAvg:
      return "AVG";
    case ecMin:
      return "MIN";
    case ecMax:
      return "MAX";
    case ecCount:
      return "COUNT";
    case ecCountAll:
      return "COUNT(*)";
    default:
      return "unknown";
  }
}

TVelExprNode::TVelExprNode(uint8_t code, bool case_insensitive, bool partial)
    : code_(code), case_insensitive_(case_insensitive), partial_(partial) {}

TVelExprNode::~TVelExprNode() {
  // Freed without recursing once per level: a chain read in a loop (* and /) is a tree as
  // deep as it is long, and a tree may be freed deeper in the stack than it was built (a
  // statement's trial tree, a refusal unwinding). Each node's operands are taken before it
  // goes, so its own destructor finds none.
  if (operands_.empty()) return;
  // A work list on the heap takes the place of the call stack. For ((a*b)*c)*d the root hands over
  // its two operands, and each node popped adds its own operands to the list before it is freed.
  std::vector<std::unique_ptr<TVelExprNode>> pending;
  pending.swap(operands_);
  while (!pending.empty()) {
    std::unique_ptr<TVelExprNode> node = std::move(pending.back());
    pending.pop_back();
    // Slots may hold null, for instance when an operand was moved out, and there is nothing to
    // take from those.
    if (node == nullptr) continue;
    for (std::unique_ptr<TVelExprNode>& operand : node->operands_) {
      pending.push_back(std::move(operand));
    }
    // The moved-from slots are still in the vector as null pointers. Clearing them lets the node's
    // destructor return at its empty check instead of starting a list of its own.
    node->operands_.clear();
  }
}

void TVelExprNode::AddOperand(std::unique_ptr<TVelExprNode> operand) {
  operands_.push_back(std::move(operand));
}

// An index out of range throws from at() before anything has moved. Later operands shift down by
// one: after taking index 1 from a, b, c, operand 1 is c, so a loop that removes must not also
// advance.
std::unique_ptr<TVelExprNode> TVelExprNode::RemoveOperand(int32_t index) {
  std::unique_ptr<TVelExprNode> node = std::move(operands_.at(index));
  operands_.erase(operands_.begin() + index);
  return node;
}

std::unique_ptr<TVelExprNode> TVelExprNode::ReplaceOperand(int32_t index,
                                                           std::unique_ptr<TVelExprNode> node) {
  // After the swap the parameter holds the old operand, which goes back to the caller along with
  // its ownership.
  std::swap(operands_.at(index), node);
  return node;
}

void TVelExprNode::Prepare() {
  CheckStackLeft();  // each walk over the tree checks, as GetValue does
  for (auto& operand : operands_) operand->Prepare();
}

// The base node answers only for what lies below it and stops at the first operand that says yes.
// Null operands are tolerated here, while walks such as Prepare and Accumulate need each slot
// filled.
bool TVelExprNode::IsAggregated() const {
  CheckStackLeft();
  for (const auto& operand : operands_) {
    if (operand && operand->IsAggregated()) return true;
  }
  return false;
}

void TVelExprNode::ResetAggregate() {
  CheckStackLeft();
  for (auto& operand : operands_) operand->ResetAggregate();
}

// The base node keeps no running total of its own; it only passes the call on so that nodes deeper
// in the tree are reached.
void TVelExprNode::Accumulate() {
  CheckStackLeft();
  for (auto& operand : operands_) operand->Accumulate();
}

void TVelExprNode::AssignAO(TVelExprOperator* op, TVelExprOperator* outer_op,
                            TVelExprCursor* outer_cursor) {
  CheckStackLeft();  // the last guard of an expression's binding (stack_depth.h)
  for (auto& operand : operands_) operand->AssignAO(op, outer_op, outer_cursor);
}

void TVelExprNode::AssignCursor(TVelExprCursor* cursor, TVelExprOperator* op,
                                TVelExprCursor* outer_cursor) {
  CheckStackLeft();
  for (auto& operand : operands_) operand->AssignCursor(cursor, op, outer_cursor);
}

// Both sides' buffers go to the whole subtree; each column reference keeps only the one for its
// own side.
void TVelExprNode::SetRecordBuffer(const uint8_t* buffer, int side) {
  CheckStackLeft();
  for (auto& operand : operands_) operand->SetRecordBuffer(buffer, side);
}

// The type is folded from left to right: the first two operands give a type, which is then
// combined with the third, and so on. A single operand's type is the result as it stands. Zero
// means no common type, which ends the loop early and raises.
TVelSQLType TVelExprNode::GetDataType() {
  CheckStackLeft();
  if (operands_.empty()) Raise(kErrCannotDetermineExpressionType);
  int type = operands_[0]->GetDataType();
  for (size_t i = 1; i < operands_.size() && type != 0; ++i) {
    type = GetResultSQLType(type, operands_[i]->GetDataType(), false);
  }
  if (type == 0) Raise(kErrCannotDetermineExpressionType);
  return static_cast<TVelSQLType>(type);
}

int32_t TVelExprNode::GetDataSize() {
  CheckStackLeft();
  // Other codes report 0, as do these three when their result is not text.
  if (code_ != ecAdd && code_ != ecConcat && code_ != ecCast) return 0;
  if (!IsStringDataType(SQLTypeToStorageType(GetDataType()))) return 0;
  // The sum is kept in 64 bits because the sizes could overflow 32. Operands of 10 and 20 give 30;
  // two of 1,500,000,000 give 3,000,000,000, which is cut to 2,147,483,647.
  int64_t size = 0;
  for (auto& operand : operands_) size += operand->GetDataSize();
  return static_cast<int32_t>(std::min<int64_t>(size, INT32_MAX));
}

// This is more than a question: column references below record in outer_ where they were found.
// The walk stops at the first operand that fails, so after a false answer the later ones still
// hold their earlier setting. A node without operands can be assigned.
bool TVelExprNode::CanAssign(TVelExprOperator* op, TVelExprOperator* outer_op,
                             TVelExprCursor* outer_cursor) {
  CheckStackLeft();
  for (auto& operand : operands_) {
    if (!operand->CanAssign(op, outer_op, outer_cursor)) return false;
  }
  return true;
}

bool TVelExprNode::IsIndexCondition(int32_t, uint8_t, int32_t, const TVelIndexDef&) {
  return false;
}

bool TVelExprNode::IsJoinCondition(TVelExprOperator*, TVelExprOperator*) { return false; }

void TVelExprNode::ResolveSelectListAliases(const std::vector<TVelExprSelectItem>& items,
                                            int32_t last) {
  CheckStackLeft();
  for (auto& operand : operands_) operand->ResolveSelectListAliases(items, last);
}

void TVelExprNode::AddScanCondition(TVelScanSearchConditionArray&, const TVelIndexDef&,
                                    TVelScanConditionExpression*) {}

void TVelExprNode::ExtendScanCondition(TVelScanSearchCondition&, const TVelIndexDef&,
                                       TVelScanConditionExpression*) {}

// The three updates after the key write belong together: key_field_count, owners and nodes each
// grow by one per key value, so the entries at one position describe the same value.
void TVelExprNode::AddKeyValue(const TVelVariant& value, TVelExprCursor& cursor,
                               TVelScanSearchCondition& condition,
                               TVelScanConditionExpression* owner, int32_t field_no) {
  cursor.SetFieldValue(value, field_no, condition.key);
  ++condition.key_field_count;
  condition.owners.push_back(owner);
  condition.nodes.push_back(this);
}

// The answer rests on outer_, so for a column it is only as current as the last CanAssign. One
// column reference is never both an own column and a key value.
bool TVelExprNode::IsOwnColumn() const {
  auto* field = dynamic_cast<const TVelExprNodeField*>(this);
  return field != nullptr && !field->IsOuter();
}

bool TVelExprNode::IsKeyValue() const {
  if (dynamic_cast<const TVelExprNodeConst*>(this) != nullptr) return true;
  auto* field = dynamic_cast<const TVelExprNodeField*>(this);
  return field != nullptr && field->IsOuter();
}

// The last result is not copied. On false the copy holds only the operands cloned so far, so the
// caller has to discard it.
bool TVelExprNode::CloneBaseInto(TVelExprNode& copy) const {
  copy.code_ = code_;
  copy.case_insensitive_ = case_insensitive_;
  copy.partial_ = partial_;
  for (const auto& operand : operands_) {
    std::unique_ptr<TVelExprNode> clone = operand->Clone();
    if (!clone) return false;
    copy.operands_.push_back(std::move(clone));
  }
  return true;
}

// ---- TVelExprNodeConst

void TVelExprNodeConst::FollowParameter(std::shared_ptr<const TVelParameterValue> parameter) {
  parameter_ = std::move(parameter);
  // Noting the current version leaves the value already set in place; Refresh replaces it only
  // once the version changes. The parameter must not be null, as it is read here.
  seen_version_ = parameter_->version;
}

void TVelExprNodeConst::TakeParameter() {
  // The value is cleared before the assignment because an earlier run may have converted it to
  // another type.
  result_.Clear(stNone);
  result_.Assign(*parameter_, true);
  seen_version_ = parameter_->version;
}

TVelSQLType TVelExprNodeConst::GetDataType() {
  // A new run may bring a value of another type, so the type is read only after the refresh.
  Refresh();
  return StorageTypeToSQLType(result_.DataType());
}

int32_t TVelExprNodeConst::GetDataSize() {
  Refresh();
  if (result_.IsNull() || !result_.IsString()) return 0;
  // Size() counts the terminator, one byte in 8-bit text and two in wide text. "abc" has size 4
  // and gives 3; as wide text it has size 8 and gives 6, so the result is in bytes.
  return result_.Size() - (result_.IsWideString() ? 2 : 1);
}

std::unique_ptr<TVelExprNode> TVelExprNodeConst::Clone() const {
  auto copy = std::make_unique<TVelExprNodeConst>();
  CloneBaseInto(*copy);
  // Value() refreshes the source first, so the version copied below matches the value copied here.
  // The parameter is shared, and the copy notices later runs by itself.
  copy->result_.Assign(Value(), true);
  copy->parameter_ = parameter_;
  copy->seen_version_ = seen_version_;
  return copy;
}

// ---- TVelExprNodeField

TVelExprNodeField::TVelExprNodeField(TVelExprCursor* cursor, std::string table_name,
                                     std::string column_name)
    : TVelExprNode(ecNone, true, false),
      table_name_(std::move(table_name)),
      column_name_(std::move(column_name)) {
  // Without a cursor the reference stays unbound, which Clone relies on.
  if (cursor != nullptr) AssignCursor(cursor, nullptr, nullptr);
}

// Only the column name is looked up; the table name plays no part with a cursor.
int32_t TVelExprNodeField::FindInCursor(TVelExprCursor* cursor) const {
  return cursor == nullptr ? -1 : cursor->FindField(column_name_);
}

// The field's layout is cached here so that Evaluate can read from the record without asking the
// cursor for it on each row.
void TVelExprNodeField::BindToCursor(TVelExprCursor* cursor, int32_t field_no) {
  cursor_ = cursor;
  field_no_ = field_no;
  const TVelExprCursor::Field field = cursor->GetField(field_no);
  offset_ = field.offset;
  memory_size_ = field.memory_size;
  sql_type_ = field.sql_type;
  size_ = field.size;
  precision_ = 0;
  storage_type_ = SQLTypeToStorageType(sql_type_);
}

bool TVelExprNodeField::BindToAO(TVelExprOperator* op) {
  if (op == nullptr) return false;
  const std::vector<int32_t> matches = op->FindFields(column_name_, table_name_, true, true);
  // Exactly one match is needed. With none, or with two of the same name, the node is left as it
  // was and the caller tries its next source.
  if (matches.size() != 1) return false;
  operator_ = op;
  field_no_ = matches[0];
  offset_ = 0;
  sql_type_ = op->GetFieldDataType(field_no_);
  size_ = op->GetFieldSize(field_no_);
  precision_ = op->GetFieldPrecision(field_no_);
  storage_type_ = SQLTypeToStorageType(sql_type_);
  return true;
}

void TVelExprNodeField::AssignCursor(TVelExprCursor* cursor, TVelExprOperator* op,
                                     TVelExprCursor* outer_cursor) {
  if (cursor == nullptr) Raise(kErrValueNullAssignCursor);
  // An outer reference gives up an old binding only where a new source was passed in; the
  // own-column branch below clears both.
  if (op != nullptr) operator_ = nullptr;
  if (outer_cursor != nullptr) cursor_ = nullptr;
  if (outer_) {
    const int32_t outer_no = FindInCursor(outer_cursor);
    if (outer_no >= 0) {
      BindToCursor(outer_cursor, outer_no);
    } else if (!BindToAO(op)) {
      return;  // an outer reference not found here is bound later
    }
  } else {
    cursor_ = nullptr;
    operator_ = nullptr;
    // The own cursor is searched first, so its column hides one of the same name in the outer
    // cursor.
    const int32_t own_no = FindInCursor(cursor);
    if (own_no >= 0) {
      BindToCursor(cursor, own_no);
    } else {
      const int32_t outer_no = FindInCursor(outer_cursor);
      if (outer_no >= 0) BindToCursor(outer_cursor, outer_no);
    }
  }
  if (operator_ == nullptr && cursor_ == nullptr) {
    RaiseFmt(kErrField, {ProgramName(column_name_)});
  }
  // The side passed has to agree with outer_, or SetRecordBuffer would ignore the buffer.
  if (cursor_ != nullptr) SetRecordBuffer(cursor_->GetRecordBuffer(), outer_ ? 1 : 0);
}

void TVelExprNodeField::AssignAO(TVelExprOperator* op, TVelExprOperator* outer_op,
                                 TVelExprCursor* outer_cursor) {
  // Old bindings go first. The null record buffer is also what makes Evaluate ask the operator for
  // the value.
  cursor_ = nullptr;
  record_buffer_ = nullptr;
  operator_ = nullptr;
  if (BindToAO(op) || BindToAO(outer_op)) return;
  if (outer_ && outer_cursor != nullptr) {
    // The outer cursor is passed as the first argument too because that one must not be null. An
    // outer reference found nowhere comes back unbound without an error.
    AssignCursor(outer_cursor, outer_op, outer_cursor);
    return;
  }
  RaiseFmt(kErrFieldAssignAO, {ProgramName(table_name_ + "." + column_name_)});
}

void TVelExprNodeField::SetRecordBuffer(const uint8_t* buffer, int side) {
  if (side == (outer_ ? 1 : 0)) record_buffer_ = buffer;
}

void TVelExprNodeField::ResolveSelectListAliases(const std::vector<TVelExprSelectItem>& items,
                                                 int32_t last) {
  using platform::text::AsciiUpper;
  // An empty list gives -1, so the loop does not run; a last beyond the list is cut to its final
  // item.
  const int32_t end = std::min<int32_t>(last, static_cast<int32_t>(items.size()) - 1);
  const std::string column = AsciiUpper(column_name_);
  const std::string table = AsciiUpper(table_name_);
  // The first item of the alias decides, as everywhere else: a plain column is read as that
  // column; an expression's alias is left to the computed rows. A qualified name can only be
  // a plain item's alias with that item's own qualifier.
  const TVelExprSelectItem* match = nullptr;
  for (int32_t i = 0; i <= end; ++i) {
    const TVelExprSelectItem& item = items[static_cast<size_t>(i)];
    if (column != AsciiUpper(item.alias)) continue;
    if (!table.empty() && (!item.is_column || table != AsciiUpper(item.table_name))) continue;
    if (item.is_column) match = &item;
    // The search ends at an expression as well, with match still null. With price AS p before a +
    // b AS p, the reference p becomes price; in the reverse order p stays as it is.
    break;
  }
  if (match) {
    // Only the names change. Binding searches by these names, so this has to run before it to have
    // an effect.
    column_name_ = match->column_name;
    table_name_ = match->table_name;
  }
}

bool TVelExprNodeField::CanAssign(TVelExprOperator* op, TVelExprOperator* outer_op,
                                  TVelExprCursor* outer_cursor) {
  // The flag is reset on each call, so the last call decides. The sources are tried in the order
  // own operator, outer operator, outer cursor, and a failed search leaves it false.
  outer_ = false;
  if (op != nullptr && op->FindFields(column_name_, table_name_, false, false).size() == 1) {
    return true;
  }
  if (outer_op != nullptr &&
      outer_op->FindFields(column_name_, table_name_, false, false).size() == 1) {
    outer_ = true;
    return true;
  }
  if (outer_cursor != nullptr) {
    outer_ = FindInCursor(outer_cursor) >= 0;
    return outer_;
  }
  return false;
}

TVelVariant& TVelExprNodeField::Evaluate() {
  result_.SetNull();
  if (record_buffer_ == nullptr) {
    if (operator_ == nullptr || field_no_ == -1) Raise(kErrDatasetAndAONotAssigned);
    operator_->GetFieldValue(result_, field_no_);
    return result_;
  }
  if (field_no_ < 0) Raise(kErrDatasetAndAONotAssigned);
  // The record starts with one bit per field, set when the field is null. Field 10 is bit 2 of
  // byte 1. The null keeps the column's storage type.
  if ((record_buffer_[field_no_ / 8] >> (field_no_ % 8)) & 1) {
    result_.Clear(storage_type_);
    return result_;
  }
  // A memo's text is fetched through the cursor and handed on as ordinary string data. The null
  // test comes first, so a null memo costs no read.
  if (storage_type_ == stMemo) {
    const std::string text = cursor_->ReadMemo(record_buffer_, field_no_);
    result_.Clear(stString);
    result_.SetAsString(text);
    return result_;
  }
  // Zero-copy: the value refers to the record buffer's bytes.
  result_.SetData(record_buffer_ + offset_, memory_size_, false, storage_type_);
  return result_;
}

TVelSQLType TVelExprNodeField::GetDataType() {
  TVelSQLType type = sqlNone;
  // The source is asked again instead of using the cached type, and no record buffer is needed for
  // it.
  if (cursor_ != nullptr && field_no_ >= 0) {
    type = cursor_->GetField(field_no_).sql_type;
  } else if (operator_ != nullptr && field_no_ >= 0) {
    type = operator_->GetFieldDataType(field_no_);
  }
  if (type == sqlNone) Raise(kErrCannotDetermineExpressionTypeGetDataType);
  return type;
}

std::unique_ptr<TVelExprNode> TVelExprNodeField::Clone() const {
  // The null cursor keeps the constructor from searching; the finished binding is copied below.
  // The copy points at the same cursor, operator and buffer, none of which the node owns.
  auto copy = std::make_unique<TVelExprNodeField>(nullptr, table_name_, column_name_);
  CloneBaseInto(*copy);
  copy->cursor_ = cursor_;
  copy->operator_ = operator_;
  copy->record_buffer_ = record_buffer_;
  copy->field_no_ = field_no_;
  copy->offset_ = offset_;
  copy->memory_size_ = memory_size_;
  copy->sql_type_ = sql_type_;
  copy->storage_type_ = storage_type_;
  copy->size_ = size_;
  copy->precision_ = precision_;
  copy->outer_ = outer_;
  return copy;
}

// ---- TVelExprNodeSystem

TVelExprNodeSystem::TVelExprNodeSystem() : TVelExprNode(ecRowNum, true, false) {}

TVelExprNodeSystem::TVelExprNodeSystem(bool in_memory, std::string field_name,
                                       std::string table_name, const std::string& database_name,
                                       TVelExprAutoincOpener* opener)
    : TVelExprNode(ecLastAutoinc, true, false),
      table_name_(std::move(table_name)),
      field_name_(std::move(field_name)),
      in_memory_(in_memory) {
  // The name parameters were moved into the members, so from here on the members must be read.
  if (opener != nullptr) table_ = opener->Open(database_name, table_name_, in_memory_);
  if (table_ != nullptr) data_type_ = table_->GetFieldDataType(field_name_);
  // The type starts as sqlNone, so a missing opener, table or field all end in this one error.
  if (data_type_ == sqlNone) RaiseFmt(kErrFieldTVelExprNodeSystem, {ProgramName(field_name_)});
}

TVelVariant& TVelExprNodeSystem::Evaluate() {
  switch (code_) {
    case ecLastAutoinc:
      result_.Clear(stLargeInt);
      result_.SetAsLargeInt(table_->GetLastAutoincValue(field_name_));
      return result_;
    case ecRowNum:
      // This counts evaluations, starting at 1: reading the node twice for one row advances it
      // twice.
      ++row_count_;
      result_.Clear(stInteger);
      result_.SetAsInteger(row_count_);
      return result_;
    default:
      RaiseFmt(kErrUnknownSystemOperator, {GetOperatorName(code_)});
  }
}

TVelSQLType TVelExprNodeSystem::GetDataType() {
  if (code_ == ecLastAutoinc) return data_type_;
  if (code_ == ecRowNum) return sqlInteger;
  return sqlNone;
}

std::unique_ptr<TVelExprNode> TVelExprNodeSystem::Clone() const {
  // The null makes CloneBaseInto fail in the parent, so no tree holding this node is copied.
  if (code_ != ecRowNum) return nullptr;
  auto copy = std::make_unique<TVelExprNodeSystem>();
  CloneBaseInto(*copy);
  return copy;
}

TVelVariant& TVelExprNode::JoinTexts(const TVelVariant& first, std::string& buffer) {
  // Text + text keeps a null operand's other side, so nulls are passed over.
  const auto append = [&buffer](const TVelVariant& text) {
    const char* p = static_cast<const char*>(text.Data());
    // The size bounds the read, and the text ends earlier at the first zero byte.
    buffer.append(p, strnlen(p, static_cast<size_t>(text.Size())));
  };
  buffer.clear();
  append(first);
  bool joined_any = false;
  // The caller has already evaluated operand 0 and passed it as first; starting at 1 avoids
  // evaluating it again.
  int32_t i = 1;
  for (; i < GetOperandCount(); ++i) {
    const TVelVariant& value = operands_[i]->GetValue();
    if (value.IsNull()) continue;
    joined_any = true;
    if (value.DataType() != stString) {
      // The text joined so far becomes the left side for Add. For 'a', 'b', 5, 'c' the buffer
      // holds "ab", then 5 and 'c' are added in turn.
      if (result_.DataType() != stString) result_.Clear(stString);
      result_.SetAsString(buffer);
      result_.Add(value);
      // The step past i comes first because that operand has just been added.
      for (++i; i < GetOperandCount(); ++i) result_.Add(operands_[i]->GetValue());
      return result_;
    }
    append(value);
  }
  if (!joined_any) {
    // Nothing was added: the first value as it is (an empty text stays a value).
    result_.Assign(first, true);
    return result_;
  }
  // A result that is already a string is not cleared again, since this runs for each row.
  if (result_.DataType() != stString) result_.Clear(stString);
  result_.SetAsString(buffer);
  return result_;
}

}  // namespace vel
