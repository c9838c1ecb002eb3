/*
 * Computes comparisons and boolean operators row by row, and turns those an index can answer into
 * key conditions for a scan. Evaluate reads the operands through GetValue and leaves its answer in
 * result_, which the next evaluation overwrites. For index use, IsIndexCondition is the gate:
 * AddScanCondition then starts a condition on the first index column and ExtendScanCondition adds
 * the value for a later column to the same key. Those two do not repeat the gate's checks on
 * flags, types and exact conversion, so call them only for a condition it has accepted.
 */
#include "engine/sql/expr/expr_logic.h"

#include <exception>

#include "engine/core/base/error_codes.h"
#include "engine/core/base/program_name.h"
#include "engine/core/base/value_conversion.h"
#include "engine/core/base/vel_exception.h"
#include "platform/text/thai_collation.h"

namespace vel {

namespace {

// Tells whether the column is the one at zero-based position k of the index. An out-of-range k
// gives false, so a caller may probe past the last index column. Both names go through AsciiUpper,
// so the case of ASCII letters does not matter.
bool IndexColumnMatches(const TVelExprNodeField& column, int32_t k, int32_t session_id,
                        const TVelIndexDef& index) {
  if (k < 0 || k >= index.GetColumnCount()) return false;
  if (platform::text::AsciiUpper(column.GetColumnName()) !=
      platform::text::AsciiUpper(index.GetColumn(k).FieldName)) {
    return false;
  }
  // A temporary index serves only the session that owns it. Testing this at the first column is
  // enough for conditions that build up a key from there.
  if (k == 0 && index.Temporary && index.OwnerSessionID != session_id) return false;
  return true;
}

}  // namespace

// Converts a copy to the type and back, then compares it with the original. For an integer type,
// 5.0 comes back equal and passes, while 5.5 comes back as a whole number and fails. A null, or a
// value already of that type, passes without conversion.
bool ConvertsExactly(const TVelVariant& value, TVelStorageType type) {
  if (value.IsNull() || value.DataType() == type) return true;
  try {
    TVelVariant converted;
    converted.Assign(value, true);
    converted.ConvertTo(type);
    // Converting back and comparing catches fractions cut off, ranges wrapped and times
    // dropped from dates.
    TVelVariant back;
    back.Assign(converted, true);
    back.ConvertTo(value.DataType());
    // The last argument asks for a case-sensitive comparison, so text must come back with its
    // letters unchanged.
    return back.Compare(value, true, false, false) == crEqual;
  } catch (const std::exception&) {
    // A conversion that throws counts as inexact, so the comparison stays a filter instead of
    // failing the statement.
    return false;
  }
}

// ---- TVelExprNodeComparison

TVelExprNodeComparison::TVelExprNodeComparison(uint8_t code, std::unique_ptr<TVelExprNode> left,
                                               std::unique_ptr<TVelExprNode> right,
                                               bool case_insensitive, bool partial,
                                               bool strict_null)
    : TVelExprNode(code, case_insensitive, partial), strict_null_(strict_null) {
  // Clone passes null for both operands and leaves them to CloneBaseInto, so a null must not take
  // up an operand slot.
  if (left) AddOperand(std::move(left));
  if (right) AddOperand(std::move(right));
}

// The column and the constant may stand on either side. Without one of each there is nothing to
// adjust. The constant is changed in place, so the conversion is not repeated for each row.
void TVelExprNodeComparison::Prepare() {
  TVelExprNodeField* field = nullptr;
  TVelExprNodeConst* constant = nullptr;
  for (auto& operand : operands_) {
    if (auto* f = dynamic_cast<TVelExprNodeField*>(operand.get())) field = f;
    if (auto* c = dynamic_cast<TVelExprNodeConst*>(operand.get())) constant = c;
  }
  if (field == nullptr || constant == nullptr) return;
  const int column_type = field->GetDataType();
  if (IsStringSQLType(column_type) && !IsWideStringSQLType(column_type) &&
      IsWideStringSQLType(constant->GetDataType())) {
    constant->Value().ConvertTo(stString);
  }
}

TVelVariant& TVelExprNodeComparison::Evaluate() {
  TVelVariant& left = operands_.at(0)->GetValue();
  TVelVariant& right = operands_.at(1)->GetValue();
  const uint8_t c = left.Compare(right, strict_null_, partial_, case_insensitive_);
  bool answer;
  switch (code_) {
    case ecEqual:
      answer = c == crEqual;
      break;
    case ecNotEqual:
      answer = c != crEqual;
      break;
    case ecGreater:
      answer = c == crGreater;
      break;
    case ecLess:
      answer = c == crLess;
      break;
    case ecGreaterOrEqual:
      answer = c == crEqual || c == crGreater;
      break;
    case ecLessOrEqual:
      answer = c == crEqual || c == crLess;
      break;
    default:
      // No answer has been set on this path, so it relies on RaiseFmt not returning.
      RaiseFmt(kErrUnknownOperatorGetValue, {GetOperatorName(code_)});
  }
  // Overwrites the logical value in place: evaluation runs for every row a scan reads.
  result_.SetAsBoolean(answer);
  return result_;
}

// The static_cast needs IsOwnColumn to be true for field nodes only; a new node class that answers
// true there would break it.
TVelExprNodeField* TVelExprNodeComparison::GetColumnOperand() const {
  TVelExprNodeField* column = nullptr;
  for (const auto& operand : operands_) {
    if (operand->IsOwnColumn()) column = static_cast<TVelExprNodeField*>(operand.get());
  }
  return column;
}

TVelExprNode* TVelExprNodeComparison::GetValueOperand() const {
  TVelExprNode* value = nullptr;
  for (const auto& operand : operands_) {
    if (operand->IsKeyValue()) value = operand.get();
  }
  return value;
}

bool TVelExprNodeComparison::IsIndexCondition(int32_t column, uint8_t previous_kind,
                                              int32_t session_id, const TVelIndexDef& index) {
  TVelExprNodeField* field = GetColumnOperand();
  TVelExprNode* value = GetValueOperand();
  // One operand has to supply the column and a different one the key; a node found in both roles
  // cannot be its own key.
  if (field == nullptr || value == nullptr || field == value) return false;
  if (!IndexColumnMatches(*field, column, session_id, index)) return false;
  const TVelStorageType column_type = field->GetStorageType();
  const bool text = IsStringDataType(column_type);
  // A text index that treats case differently from the comparison groups and orders its keys
  // differently, so a search could miss rows or return extra ones.
  if (text && index.GetColumn(column).CaseInsensitive != case_insensitive_) return false;
  if (partial_) return false;
  // Only =, >, <, >= and <= go on. The rows accepted by <> lie on both sides of the key, which one
  // condition kind cannot describe.
  if (code_ == ecNotEqual || code_ < ecEqual || code_ > ecLessOrEqual) return false;
  // A value that may be longer than the column would not fit the key: with a column of size 10 and
  // a value of size 12 the comparison stays a filter.
  if (text && field->GetSize() < value->GetDataSize()) return false;
  // Past the first column only an equality may extend the key, and only when the previous column's
  // condition has kind 1.
  if (column > 0 && (previous_kind != 1 || code_ != ecEqual)) return false;
  // The key is the value converted to the column's type: when that conversion is not
  // exact the index would find other rows than the comparison accepts.
  if (auto* constant = dynamic_cast<TVelExprNodeConst*>(value)) {
    const TVelVariant& key = constant->Value();
    // With strict nulls a comparison with NULL accepts no row, while a null key finds the
    // rows whose column is null: it stays a filter.
    if (strict_null_ && key.IsNull()) return false;
    // Index order is the column's order: a comparison made in another type (text against a
    // number compared as numbers) may accept keys the index keeps elsewhere.
    const bool both_numeric = IsNumericDataType(column_type) && key.IsNumeric();
    // Two numeric types skip the result-type test and depend on exact conversion alone, so an
    // integer column can still use its index for the constant 5.0.
    if (!both_numeric && !key.IsNull() &&
        GetResultDataType(column_type, key.DataType(), true) != column_type) {
      return false;
    }
    return ConvertsExactly(key, column_type);
  }
  // An outer column changes per row: accept it only when its type never loses anything
  // in the column's type.
  return GetResultDataType(column_type, SQLTypeToStorageType(value->GetDataType()), true) ==
         column_type;
}

// Accepts column = column when each column is found exactly once and the two come from different
// inputs. A column found more than once over both inputs raises an error instead of returning
// false.
bool TVelExprNodeComparison::IsJoinCondition(TVelExprOperator* first, TVelExprOperator* second) {
  if (code_ != ecEqual || operands_.size() != 2 || !operands_[0]->IsOwnColumn() ||
      !operands_[1]->IsOwnColumn() || first == nullptr || second == nullptr) {
    return false;
  }
  auto* left = static_cast<TVelExprNodeField*>(operands_[0].get());
  auto* right = static_cast<TVelExprNodeField*>(operands_[1].get());
  auto count = [](TVelExprOperator* op, TVelExprNodeField* f) {
    return op->FindFields(f->GetColumnName(), f->GetTableName(), false, true).size();
  };
  const size_t left_first = count(first, left), left_second = count(second, left);
  const size_t right_first = count(first, right), right_second = count(second, right);
  if (left_first + left_second > 1) {
    RaiseFmt(kErrAmbiguousFieldReference, {ProgramName(left->GetColumnName())});
  }
  if (right_first + right_second > 1) {
    RaiseFmt(kErrAmbiguousFieldReferenceIsJoinCondition, {ProgramName(right->GetColumnName())});
  }
  // With the left column in the first input and the right one in the second, left_first is 1 and
  // right_first is 0, so they differ. If both are in the first input the counts are 1 and 1, and
  // the equality is no join condition.
  return left_first + left_second == 1 && right_first + right_second == 1 &&
         left_first != right_first;
}

namespace {

// A new key condition with an empty key buffer of the column's cursor.
std::unique_ptr<TVelScanSearchCondition> NewKeyCondition(TVelExprCursor& cursor, uint8_t kind,
                                                         const TVelIndexDef& index) {
  auto condition = std::make_unique<TVelScanSearchCondition>(0);
  condition->kind = kind;
  condition->key = cursor.AllocRecordBuffer(condition->key_size);
  // The key starts without fields; the caller then puts in the first value with AddKeyValue.
  condition->key_field_count = 0;
  condition->index_id = index.ObjectID;
  condition->expression = nullptr;
  condition->derived = 1;
  return condition;
}

}  // namespace

// The key value is computed here, so a value operand that depends on an outer row must already be
// positioned on that row.
void TVelExprNodeComparison::AddScanCondition(TVelScanSearchConditionArray& conditions,
                                              const TVelIndexDef& index,
                                              TVelScanConditionExpression* owner) {
  TVelExprNodeField* field = GetColumnOperand();
  TVelExprNode* value = GetValueOperand();
  if (field == nullptr || value == nullptr) Raise(kErrPointerNilAddScanCondition);
  if (field->GetCursor() == nullptr) Raise(kErrPointerNil);
  if (index.GetColumnCount() == 0) Raise(kErrInvalidIndexSearch);
  const bool descending = index.GetColumn(0).Descending;
  // "10 > i" is "i < 10": with the value written first the comparison is turned around,
  // or the scan would read the wrong side of the key.
  uint8_t code = code_;
  if (operands_.size() == 2 && operands_[1].get() == field) {
    switch (code_) {
      case ecGreater:
        code = ecLess;
        break;
      case ecLess:
        code = ecGreater;
        break;
      case ecGreaterOrEqual:
        code = ecLessOrEqual;
        break;
      case ecLessOrEqual:
        code = ecGreaterOrEqual;
        break;
      default:
        break;
    }
  }
  uint8_t kind;
  // Turning the operands around and mirroring for a descending column are separate steps and can
  // cancel out. "10 > i" first becomes ecLess, and on a descending column that gives sckGreater,
  // because the smaller values come after 10 in the index.
  switch (code) {
    case ecEqual:
      kind = sckEqual;
      break;
    case ecGreater:
      kind = descending ? sckLess : sckGreater;
      break;
    case ecLess:
      kind = descending ? sckGreater : sckLess;
      break;
    case ecGreaterOrEqual:
      kind = descending ? sckLessOrEqual : sckGreaterOrEqual;
      break;
    case ecLessOrEqual:
      kind = descending ? sckGreaterOrEqual : sckLessOrEqual;
      break;
    default:
      RaiseFmt(kErrUnknownOperatorGetValue, {GetOperatorName(code_)});
  }
  auto condition = NewKeyCondition(*field->GetCursor(), kind, index);
  AddKeyValue(value->GetValue(), *field->GetCursor(), *condition, owner, field->GetFieldNo());
  conditions.AddCondition(*condition);
}

// Neither the operator nor the column's direction is looked at, because IsIndexCondition lets only
// an equality through for later columns. Missing operands or a missing cursor leave the condition
// as it was, where AddScanCondition raises.
void TVelExprNodeComparison::ExtendScanCondition(TVelScanSearchCondition& condition,
                                                 const TVelIndexDef&,
                                                 TVelScanConditionExpression* owner) {
  TVelExprNodeField* field = GetColumnOperand();
  TVelExprNode* value = GetValueOperand();
  if (field == nullptr || value == nullptr || field->GetCursor() == nullptr) return;
  AddKeyValue(value->GetValue(), *field->GetCursor(), condition, owner, field->GetFieldNo());
}

std::unique_ptr<TVelExprNode> TVelExprNodeComparison::Clone() const {
  auto copy = std::make_unique<TVelExprNodeComparison>(code_, nullptr, nullptr, case_insensitive_,
                                                       partial_, strict_null_);
  if (!CloneBaseInto(*copy)) return nullptr;
  return copy;
}

// ---- TVelExprNodeBoolean

bool TVelExprNodeBoolean::ReadLogical(int32_t index, bool& value) {
  // On a null the value argument is left untouched, so callers must test the return value before
  // reading it.
  TVelVariant& v = operands_.at(index)->GetValue();
  if (v.IsNull()) return false;
  value = v.GetAsBoolean();
  return true;
}

// Each case sets known once the operands allow a decision, and answer with it. If known is still
// false at the end, the result is a null of logical type.
TVelVariant& TVelExprNodeBoolean::Evaluate() {
  bool known = false;
  bool answer = false;
  switch (code_) {
    case ecNot: {
      bool v;
      if (ReadLogical(0, v)) {
        known = true;
        answer = !v;
      }
      break;
    }
    case ecAnd:
    case ecOr: {
      // AND: false decides; OR: true decides; a null operand leaves the answer unknown
      // unless a deciding operand follows.
      const bool decider = code_ == ecOr;
      // Without a deciding operand AND is true and OR is false.
      known = true;
      answer = !decider;
      for (int32_t i = 0; i < GetOperandCount(); ++i) {
        bool v;
        // For NULL AND FALSE, the null clears known, then FALSE equals the decider, sets known
        // again and gives false. For NULL AND TRUE nothing sets it again, so the result stays
        // null. A deciding operand also ends the loop, and the operands after it are not
        // evaluated.
        if (!ReadLogical(i, v)) {
          known = false;
        } else if (v == decider) {
          known = true;
          answer = decider;
          break;
        }
      }
      break;
    }
    case ecIn:
    case ecNotIn: {
      TVelVariant& tested = operands_.at(0)->GetValue();
      if (tested.IsNull()) break;
      known = true;
      // Operand 0 is the tested value, so the items start at 1. The loop stops at the first match
      // and leaves later items unevaluated.
      for (int32_t i = 1; i < GetOperandCount() && !answer; ++i) {
        // Items are compared ignoring case; a null item never matches.
        answer = tested.Compare(operands_[i]->GetValue(), true, false, true) == crEqual;
      }
      if (code_ == ecNotIn) answer = !answer;
      break;
    }
    case ecBetween:
    case ecNotBetween: {
      TVelVariant value, low, high;
      value.Assign(operands_.at(0)->GetValue(), true);
      low.Assign(operands_.at(1)->GetValue(), true);
      high.Assign(operands_.at(2)->GetValue(), true);
      if (value.IsNull() || low.IsNull() || high.IsNull()) break;
      known = true;
      // Both bounds belong to the range, so 1 BETWEEN 1 AND 3 is true. Reversed bounds match
      // nothing: for 2 BETWEEN 3 AND 1 the value is already below the low bound. Text is compared
      // ignoring case, whatever case_insensitive_ says.
      const uint8_t to_low = value.Compare(low, true, false, true);
      const uint8_t to_high = value.Compare(high, true, false, true);
      answer =
          (to_low == crEqual || to_low == crGreater) && (to_high == crEqual || to_high == crLess);
      if (code_ == ecNotBetween) answer = !answer;
      break;
    }
    case ecLike:
    case ecNotLike: {
      TVelVariant& value = operands_.at(0)->GetValue();
      TVelVariant& pattern = operands_.at(1)->GetValue();
      if (value.IsNull() || pattern.IsNull()) break;
      // Operands whose common type is not text raise an error. The null test comes first, so a
      // null operand gives null whatever its type.
      const TVelStorageType common = GetResultDataType(value.DataType(), pattern.DataType(), true);
      if (!IsStringDataType(common)) {
        RaiseFmt(kErrNotStringArgumentFunction, {"LIKE"});
      }
      known = true;
      // One wide operand can make the common type wide; both sides are then read as wide text, so
      // that value and pattern are matched in the same form.
      if (IsWideStringDataType(common)) {
        answer =
            MatchLikeWide(value.GetAsWideString(), pattern.GetAsWideString(), case_insensitive_);
      } else {
        answer = MatchLike(value.GetAsString(), pattern.GetAsString(), case_insensitive_);
      }
      if (code_ == ecNotLike) answer = !answer;
      break;
    }
    case ecIsNull:
    case ecIsNotNull:
      known = true;
      // Comparing the null test with the wanted outcome serves both operators: for IS NOT NULL the
      // right side is false, so a non-null operand gives true. This case always has a known
      // answer.
      answer = operands_.at(0)->GetValue().IsNull() == (code_ == ecIsNull);
      break;
    default:
      RaiseFmt(kErrUnknownOperator, {GetOperatorName(code_)});
  }
  if (known) {
    result_.SetAsBoolean(answer);
  } else {
    result_.Clear(stLogical);
  }
  return result_;
}

bool TVelExprNodeBoolean::IsIndexCondition(int32_t column, uint8_t previous_kind,
                                           int32_t session_id, const TVelIndexDef& index) {
  if (code_ != ecIsNull && code_ != ecIsNotNull) return false;
  if (operands_.size() != 1 || !operands_[0]->IsOwnColumn()) return false;
  auto* field = static_cast<TVelExprNodeField*>(operands_[0].get());
  if (!IndexColumnMatches(*field, column, session_id, index)) return false;
  // IS NULL acts as an equality and can follow a previous column of kind 1. IS NOT NULL is a
  // range, so it is accepted on the first column only.
  return column == 0 || (code_ == ecIsNull && previous_kind == 1);
}

void TVelExprNodeBoolean::AddScanCondition(TVelScanSearchConditionArray& conditions,
                                           const TVelIndexDef& index,
                                           TVelScanConditionExpression* owner) {
  auto* field = operands_.empty() ? nullptr : dynamic_cast<TVelExprNodeField*>(operands_[0].get());
  if (field == nullptr || field->GetCursor() == nullptr) Raise(kErrScanConditionWithoutField);
  if (index.GetColumnCount() == 0) Raise(kErrInvalidIndexSearchAddScanCondition);
  uint8_t kind = sckEqual;
  // In a descending index the nulls come last, so the non-null rows are those before the null key.
  if (code_ == ecIsNotNull) kind = index.GetColumn(0).Descending ? sckLess : sckGreater;
  auto condition = NewKeyCondition(*field->GetCursor(), kind, index);
  // A default-constructed variant is null and serves as the key value for both operators.
  TVelVariant null_value;
  AddKeyValue(null_value, *field->GetCursor(), *condition, owner, field->GetFieldNo());
  conditions.AddCondition(*condition);
}

// Adds a null for a later index column. It does not check the operator, since IsIndexCondition
// accepts only IS NULL there.
void TVelExprNodeBoolean::ExtendScanCondition(TVelScanSearchCondition& condition,
                                              const TVelIndexDef&,
                                              TVelScanConditionExpression* owner) {
  auto* field = operands_.empty() ? nullptr : dynamic_cast<TVelExprNodeField*>(operands_[0].get());
  if (field == nullptr || field->GetCursor() == nullptr) return;
  TVelVariant null_value;
  AddKeyValue(null_value, *field->GetCursor(), condition, owner, field->GetFieldNo());
}

// The constructor takes only the code and the case flag; operands are left to CloneBaseInto, and
// if that fails the partial copy is dropped and the caller gets nullptr.
std::unique_ptr<TVelExprNode> TVelExprNodeBoolean::Clone() const {
  auto copy = std::make_unique<TVelExprNodeBoolean>(code_, case_insensitive_);
  if (!CloneBaseInto(*copy)) return nullptr;
  return copy;
}

}  // namespace vel
