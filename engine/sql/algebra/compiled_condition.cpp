#include "engine/sql/algebra/compiled_condition.h"

#include <atomic>
#include <cstring>
#include <exception>
#include <string_view>

#include "engine/core/base/data_types.h"
#include "engine/core/base/memory_manager.h"
#include "engine/core/base/value_conversion.h"
#include "engine/core/schema/field_defs.h"
#include "engine/sql/expr/expr_arithmetic.h"
#include "engine/sql/expr/expr_logic.h"
#include "platform/text/thai_collation.h"

namespace vel {

namespace {

std::atomic<int64_t> g_compiled{0};

template <typename V>
uint8_t Order(V a, V b) {
  if (a < b) return crLess;
  if (b < a) return crGreater;
  return crEqual;  // includes a not-a-number on either side, as CompareDataValues
}

uint8_t FromCollation(int r) { return r < 0 ? crLess : (r > 0 ? crGreater : crEqual); }

bool IsNarrowText(int type) { return type == stChar || type == stString; }

// The text of 8-bit text bytes: up to the first zero, never past size.
std::string_view TextOf(const void* bytes, int32_t size) {
  const auto* p = static_cast<const char*>(bytes);
  return std::string_view(p, strnlen(p, static_cast<size_t>(size)));
}

char FoldAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Equal under the collation: the collation calls two texts equal only when their bytes are
// (ASCII letters folded when case is ignored).
bool SameText(std::string_view a, std::string_view b, bool ignore_case) {
  if (a.size() != b.size()) return false;
  if (!ignore_case) return std::memcmp(a.data(), b.data(), a.size()) == 0;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return true;
}

// The smallest and largest value of an integer type.
void IntegerRange(int type, int64_t& low, int64_t& high) {
  switch (type) {
    case stShortInt:
      low = INT8_MIN, high = INT8_MAX;
      return;
    case stSmallInt:
      low = INT16_MIN, high = INT16_MAX;
      return;
    case stInteger:
      low = INT32_MIN, high = INT32_MAX;
      return;
    case stByte:
      low = 0, high = UINT8_MAX;
      return;
    case stWord:
      low = 0, high = UINT16_MAX;
      return;
    case stCardinal:
      low = 0, high = UINT32_MAX;
      return;
    default:  // stLargeInt
      low = INT64_MIN, high = INT64_MAX;
      return;
  }
}

// Every value of integer type `from` is a value of integer type `to`: converting one keeps
// its number, so comparing the 64-bit values compares what the conversion gives.
bool IntegerFits(int from, int to) {
  int64_t from_low, from_high, to_low, to_high;
  IntegerRange(from, from_low, from_high);
  IntegerRange(to, to_low, to_high);
  return to_low <= from_low && from_high <= to_high;
}

}  // namespace

int64_t TVelCompiledCondition::CompiledCount() { return g_compiled.load(); }

// Builds the steps from the tree; every method answers -1 for a node it cannot compile.
class TVelCompiledCondition::Compiler {
 public:
  Compiler(TVelCompiledCondition& out, const TVelExprCursor& cursor)
      : out_(out), cursor_(cursor) {}

  int32_t Node(TVelExprNode& node) {
    if (auto* comparison = dynamic_cast<TVelExprNodeComparison*>(&node)) {
      return CompareNode(*comparison);
    }
    if (dynamic_cast<TVelExprNodeBoolean*>(&node) == nullptr) return -1;
    switch (node.GetCode()) {
      case ecAnd:
      case ecOr: {
        Step step;
        step.op = node.GetCode() == ecAnd ? Op::kAnd : Op::kOr;
        for (int32_t i = 0; i < node.GetOperandCount(); ++i) {
          const int32_t operand = Node(*node.GetOperand(i));
          if (operand < 0) return -1;
          step.operands.push_back(operand);
        }
        return Add(std::move(step));
      }
      case ecNot: {
        if (node.GetOperandCount() != 1) return -1;
        const int32_t operand = Node(*node.GetOperand(0));
        if (operand < 0) return -1;
        Step step;
        step.op = Op::kNot;
        step.operands.push_back(operand);
        return Add(std::move(step));
      }
      case ecIsNull:
      case ecIsNotNull: {
        if (node.GetOperandCount() != 1) return -1;
        const TVelExprNodeField* field = OwnColumn(node.GetOperand(0));
        if (field == nullptr) return -1;
        Step step;
        step.op = node.GetCode() == ecIsNull ? Op::kIsNull : Op::kIsNotNull;
        step.field = field->GetFieldNo();
        return Add(std::move(step));
      }
      case ecBetween:
      case ecNotBetween:
        return BetweenNode(node);
      case ecLike:
      case ecNotLike:
        return LikeNode(node);
      default:
        return -1;
    }
  }

 private:
  int32_t Add(Step step) {
    out_.steps_.push_back(std::move(step));
    return static_cast<int32_t>(out_.steps_.size()) - 1;
  }

  // A column of the scanned record (not an outer one) whose bytes live in the record
  // buffer (MEMO and BLOB values are read through streams).
  const TVelExprNodeField* OwnColumn(TVelExprNode* node) const {
    auto* field = dynamic_cast<TVelExprNodeField*>(node);
    if (field == nullptr || field->IsOuter() || field->GetCursor() != &cursor_ ||
        field->GetFieldNo() < 0 || IsBlobDataType(field->GetStorageType())) {
      return nullptr;
    }
    return field;
  }

  // The value of a constant operand: a constant, or a negated one (how the parser reads a
  // negative number), whose value is the same for every record. Null when the operand is
  // none of these or its value cannot be made (the expression then raises per record).
  static const TVelVariant* Constant(TVelExprNode* node) {
    if (auto* constant = dynamic_cast<TVelExprNodeConst*>(node)) return &constant->Value();
    if (dynamic_cast<TVelExprNodeArithmetic*>(node) == nullptr || node->GetCode() != ecNegate ||
        node->GetOperandCount() != 1 ||
        dynamic_cast<TVelExprNodeConst*>(node->GetOperand(0)) == nullptr) {
      return nullptr;
    }
    try {
      return &node->GetValue();
    } catch (const std::exception&) {
      return nullptr;
    }
  }

  // The comparison of the column with the constant, or -1 when CompareDataValues would
  // fail on the constant's side (types that do not combine, a constant that does not
  // convert): those stay with the expression, which raises as it always did.
  int32_t Comparison(const TVelExprNodeField& column, const TVelVariant& value,
                     bool column_first, bool ignore_case) {
    TVelCompiledCondition::Comparison c;
    c.field = column.GetFieldNo();
    const TVelExprCursor::Field where = cursor_.GetField(c.field);
    c.offset = where.offset;
    c.size = where.memory_size;
    c.column_type = column.GetStorageType();
    c.column_first = column_first;
    c.ignore_case = ignore_case;
    c.constant_null = value.IsNull();
    c.constant_type = value.DataType();
    if (!c.constant_null) {
      c.constant.assign(static_cast<const char*>(value.Data()),
                        static_cast<size_t>(value.Size()));
      c.constant_size = value.Size();
    }
    if (!c.constant_null && !ChooseFast(c)) return -1;
    out_.comparisons_.push_back(std::move(c));
    return static_cast<int32_t>(out_.comparisons_.size()) - 1;
  }

  // Brings the constant to the type the two operands are compared in, once, and picks the
  // fast test where reading the column's bytes as that type is what converting them gives.
  static bool ChooseFast(TVelCompiledCondition::Comparison& c) {
    const int column_type = c.column_type;
    const int constant_type = c.constant_type;
    int type = column_type;
    if (column_type != constant_type) {
      // The type CompareDataValues chooses, from the operands in written order.
      type = c.column_first ? GetResultDataType(column_type, constant_type, true)
                            : GetResultDataType(constant_type, column_type, true);
      if (type == stNone) return false;
    }
    std::string converted = c.constant;
    int32_t converted_size = c.constant_size;
    if (constant_type != type) {
      void* block = nullptr;
      int32_t size = 0;
      try {
        ConvertDataValue(c.constant.data(), c.constant_size, constant_type, type, block, size);
      } catch (const std::exception&) {
        return false;
      }
      converted.assign(static_cast<const char*>(block), static_cast<size_t>(size));
      MemoryManager().FreeAndNillMem(block);
      converted_size = size;
    }
    Fast fast = Fast::kGeneric;
    if (IsIntegerDataType(type) && IsIntegerDataType(column_type) &&
        IntegerFits(column_type, type)) {
      fast = Fast::kInteger;
      c.integer = LoadIntegerValue(converted.data(), type);
    } else if (column_type == type && (IsFloatDataType(type) || type == stCurrency)) {
      fast = Fast::kFloat;
      c.real = LoadFloatValue(converted.data(), type);
    } else if (IsNarrowText(type) && IsNarrowText(column_type)) {
      // 8-bit text converts to 8-bit text unchanged (its characters up to the first zero).
      fast = Fast::kText;
    }
    c.fast = fast;
    // The generic test keeps the constant as written where the column is converted per
    // record, so that CompareDataValues sees the very operands the expression gives it.
    if (fast != Fast::kGeneric || column_type == type) {
      c.constant = std::move(converted);
      c.constant_size = converted_size;
      c.constant_type = type;
    }
    return true;
  }

  int32_t CompareNode(TVelExprNodeComparison& node) {
    if (node.GetOperandCount() != 2 || node.IsPartial()) return -1;
    const uint8_t code = node.GetCode();
    if (code < ecEqual || code > ecLessOrEqual) return -1;
    TVelExprNode* left = node.GetOperand(0);
    TVelExprNode* right = node.GetOperand(1);
    const TVelExprNodeField* column = OwnColumn(left);
    const TVelVariant* constant = Constant(right);
    bool column_first = true;
    if (column == nullptr || constant == nullptr) {
      column = OwnColumn(right);
      constant = Constant(left);
      column_first = false;
    }
    if (column == nullptr || constant == nullptr) return -1;
    const int32_t comparison = Comparison(*column, *constant, column_first,
                                          node.IsCaseInsensitive());
    if (comparison < 0) return -1;
    TVelCompiledCondition::Comparison& c = out_.comparisons_[comparison];
    if (c.fast == Fast::kText && (code == ecEqual || code == ecNotEqual)) c.fast = Fast::kTextEqual;
    Step step;
    step.op = Op::kCompare;
    step.code = code;
    step.strict_null = node.IsStrictNull();
    step.first = comparison;
    return Add(std::move(step));
  }

  // value BETWEEN low AND high: both bounds compared raw, ignoring case.
  int32_t BetweenNode(TVelExprNode& node) {
    if (node.GetOperandCount() != 3) return -1;
    const TVelExprNodeField* column = OwnColumn(node.GetOperand(0));
    const TVelVariant* low = Constant(node.GetOperand(1));
    const TVelVariant* high = Constant(node.GetOperand(2));
    if (column == nullptr || low == nullptr || high == nullptr) return -1;
    Step step;
    if (low->IsNull() || high->IsNull()) {
      step.op = Op::kUnknown;  // a null bound leaves every record unknown
      return Add(std::move(step));
    }
    const int32_t first = Comparison(*column, *low, true, true);
    if (first < 0) return -1;
    const int32_t second = Comparison(*column, *high, true, true);
    if (second < 0) {
      out_.comparisons_.pop_back();
      return -1;
    }
    step.op = node.GetCode() == ecBetween ? Op::kBetween : Op::kNotBetween;
    step.first = first;
    return Add(std::move(step));
  }

  // column LIKE 'pattern' over 8-bit text, through the engine's matcher.
  int32_t LikeNode(TVelExprNode& node) {
    if (node.GetOperandCount() != 2) return -1;
    const TVelExprNodeField* column = OwnColumn(node.GetOperand(0));
    const auto* pattern = dynamic_cast<TVelExprNodeConst*>(node.GetOperand(1));
    if (column == nullptr || pattern == nullptr || !IsNarrowText(column->GetStorageType())) {
      return -1;
    }
    const TVelVariant& value = pattern->Value();
    Step step;
    if (value.IsNull()) {
      step.op = Op::kUnknown;
      return Add(std::move(step));
    }
    if (!IsNarrowText(value.DataType())) return -1;
    step.op = node.GetCode() == ecLike ? Op::kLike : Op::kNotLike;
    step.ignore_case = node.IsCaseInsensitive();
    step.field = column->GetFieldNo();
    const TVelExprCursor::Field where = cursor_.GetField(step.field);
    step.offset = where.offset;
    step.size = where.memory_size;
    step.pattern = std::string(TextOf(value.Data(), value.Size()));
    return Add(std::move(step));
  }

  TVelCompiledCondition& out_;
  const TVelExprCursor& cursor_;
};

std::unique_ptr<TVelCompiledCondition> TVelCompiledCondition::Compile(
    TVelExprNode& root, const TVelExprCursor& cursor) {
  auto compiled = std::unique_ptr<TVelCompiledCondition>(new TVelCompiledCondition());
  Compiler compiler(*compiled, cursor);
  compiled->root_ = compiler.Node(root);
  if (compiled->root_ < 0) {
    compiled->steps_.clear();
    compiled->comparisons_.clear();
    // Under a top-level AND the operands before the first that does not compile are still
    // tested first: the expression tests them first too, and a false one decides.
    if (dynamic_cast<TVelExprNodeBoolean*>(&root) == nullptr || root.GetCode() != ecAnd) {
      return nullptr;
    }
    Step head;
    head.op = Op::kAnd;
    for (int32_t i = 0; i < root.GetOperandCount(); ++i) {
      const int32_t operand = compiler.Node(*root.GetOperand(i));
      if (operand < 0) break;
      head.operands.push_back(operand);
    }
    if (head.operands.empty()) return nullptr;
    compiled->steps_.push_back(std::move(head));
    compiled->root_ = static_cast<int32_t>(compiled->steps_.size()) - 1;
    compiled->whole_ = false;
  }
  g_compiled.fetch_add(1);
  return compiled;
}

std::unique_ptr<TVelCompiledCondition> TVelCompiledCondition::WithOffsets(
    const std::function<int32_t(int32_t)>& offset_of) const {
  auto moved = std::unique_ptr<TVelCompiledCondition>(new TVelCompiledCondition(*this));
  for (Comparison& c : moved->comparisons_) c.offset = offset_of(c.field);
  for (Step& step : moved->steps_) {
    if (step.op == Op::kLike || step.op == Op::kNotLike) step.offset = offset_of(step.field);
  }
  return moved;
}

uint8_t TVelCompiledCondition::Comparison::Code(const uint8_t* record) const {
  const bool column_null = IsFieldNull(record, field);
  if (column_null || constant_null) {
    const bool first_null = column_first ? column_null : constant_null;
    const bool second_null = column_first ? constant_null : column_null;
    if (first_null) return second_null ? crBothNull : crFirstNull;
    return crSecondNull;
  }
  const uint8_t* value = record + offset;
  switch (fast) {
    case Fast::kInteger: {
      const int64_t v = LoadIntegerValue(value, column_type);
      return column_first ? Order(v, integer) : Order(integer, v);
    }
    case Fast::kFloat: {
      const double v = LoadFloatValue(value, column_type);
      return column_first ? Order(v, real) : Order(real, v);
    }
    case Fast::kTextEqual: {
      // Only = and <> take this kind: any code but crEqual answers them alike. The column's
      // text equals the constant's when it starts with it and ends there.
      const std::string_view other = TextOf(constant.data(), constant_size);
      const auto length = static_cast<int32_t>(other.size());
      if (length > size || (length < size && value[length] != 0)) return crLess;
      return SameText(std::string_view(reinterpret_cast<const char*>(value), other.size()), other,
                      ignore_case)
                 ? crEqual
                 : crLess;
    }
    case Fast::kText: {
      const std::string_view text = TextOf(value, size);
      const std::string_view other = TextOf(constant.data(), constant_size);
      return FromCollation(column_first
                               ? platform::text::ThaiCompare(text, other, ignore_case)
                               : platform::text::ThaiCompare(other, text, ignore_case));
    }
    case Fast::kGeneric:
      break;
  }
  return column_first ? CompareDataValues(value, column_type, false, constant.data(),
                                          constant_type, false, kUserDefaultLocale, ignore_case,
                                          -1, size, constant_size)
                      : CompareDataValues(constant.data(), constant_type, false, value,
                                          column_type, false, kUserDefaultLocale, ignore_case,
                                          -1, constant_size, size);
}

TVelCompiledCondition::Truth TVelCompiledCondition::Evaluate(int32_t index,
                                                             const uint8_t* record) const {
  const Step& step = steps_[static_cast<size_t>(index)];
  const auto truth = [](bool answer) { return answer ? Truth::kTrue : Truth::kFalse; };
  switch (step.op) {
    case Op::kCompare: {
      uint8_t c = comparisons_[static_cast<size_t>(step.first)].Code(record);
      if (!step.strict_null) {
        if (c == crFirstNull) c = crLess;
        if (c == crSecondNull) c = crGreater;
        if (c == crBothNull) c = crEqual;
      }
      switch (step.code) {
        case ecEqual:
          return truth(c == crEqual);
        case ecNotEqual:
          return truth(c != crEqual);
        case ecGreater:
          return truth(c == crGreater);
        case ecLess:
          return truth(c == crLess);
        case ecGreaterOrEqual:
          return truth(c == crEqual || c == crGreater);
        default:  // ecLessOrEqual
          return truth(c == crEqual || c == crLess);
      }
    }
    case Op::kBetween:
    case Op::kNotBetween: {
      const Comparison& low = comparisons_[static_cast<size_t>(step.first)];
      if (IsFieldNull(record, low.field)) return Truth::kUnknown;
      const uint8_t to_low = low.Code(record);
      const uint8_t to_high = comparisons_[static_cast<size_t>(step.first) + 1].Code(record);
      const bool inside =
          (to_low == crEqual || to_low == crGreater) && (to_high == crEqual || to_high == crLess);
      return truth(inside == (step.op == Op::kBetween));
    }
    case Op::kLike:
    case Op::kNotLike: {
      if (IsFieldNull(record, step.field)) return Truth::kUnknown;
      const bool match =
          MatchLike(TextOf(record + step.offset, step.size), step.pattern, step.ignore_case);
      return truth(match == (step.op == Op::kLike));
    }
    case Op::kIsNull:
      return truth(IsFieldNull(record, step.field));
    case Op::kIsNotNull:
      return truth(!IsFieldNull(record, step.field));
    case Op::kNot: {
      const Truth operand = Evaluate(step.operands.front(), record);
      if (operand == Truth::kUnknown) return operand;
      return truth(operand == Truth::kFalse);
    }
    case Op::kAnd:
    case Op::kOr: {
      // AND: false decides; OR: true decides; an unknown operand leaves the answer unknown
      // unless a deciding operand follows.
      const Truth decider = step.op == Op::kOr ? Truth::kTrue : Truth::kFalse;
      bool known = true;
      for (int32_t operand : step.operands) {
        const Truth v = Evaluate(operand, record);
        if (v == decider) return decider;
        if (v == Truth::kUnknown) known = false;
      }
      if (!known) return Truth::kUnknown;
      return decider == Truth::kTrue ? Truth::kFalse : Truth::kTrue;
    }
    case Op::kUnknown:
      break;
  }
  return Truth::kUnknown;
}

bool TVelCompiledCondition::Decide(const uint8_t* record, bool& passes) const {
  const Truth answer = Evaluate(root_, record);
  if (answer == Truth::kFalse || whole_) {
    passes = answer == Truth::kTrue;
    return true;
  }
  return false;
}

}  // namespace vel
