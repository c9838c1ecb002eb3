/*
 * Computes the arithmetic operators and the numeric functions of an expression tree, one node per
 * operation. Evaluate wraps Compute, which reads the operands and leaves its answer in result_; an
 * integer overflow on the way is rethrown with the operation's name and values. The operators copy
 * the first operand into result_ and work on it there, whereas most functions read a double, check
 * its domain and store through SetDouble or SetInteger. RAND is the exception to per-node state:
 * it draws from one generator shared by the process behind a mutex.
 */
#include "engine/sql/expr/expr_arithmetic.h"

#include <cmath>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <string_view>

#include "engine/core/base/data_types.h"
#include "engine/core/base/error_codes.h"
#include "engine/core/base/stack_depth.h"
#include "engine/core/base/vel_exception.h"

namespace vel {

namespace {

std::mutex& RandomMutex() {
  static std::mutex mutex;
  return mutex;
}

// Seeded once, on first use. The generator has no lock of its own, so a caller must hold
// RandomMutex while it draws or reseeds.
std::mt19937_64& RandomGenerator() {
  static std::mt19937_64 generator{std::random_device{}()};
  return generator;
}

// The names stand in the order of the codes from ecAbs to ecSqrt, because the code minus ecAbs is
// the index. A function added inside that range needs its name at the matching place.
const char* FunctionName(uint8_t code) {
  static const char* const kNames[] = {"ABS",  "ACOS",  "ASIN", "ATAN",  "CEIL", "COS",
                                       "EXP",  "FLOOR", "LOG",  "POWER", "RAND", "ROUND",
                                       "SIGN", "SIN",   "SQR",  "SQRT"};
  return code >= ecAbs && code <= ecSqrt ? kNames[code - ecAbs] : "unknown";
}

// One text for every function's domain error; the values go in as they were written.
[[noreturn]] void RaiseDomain(const char* function, const std::string& values) {
  RaiseFmt(kErrInvalidFunctionArgument, {function, values});
}

[[noreturn]] void DomainError(uint8_t code, double argument) {
  RaiseDomain(FunctionName(code), Format("%g", {argument}));
}

}  // namespace

void TVelExprNodeArithmetic::SeedRandom(uint64_t seed) {
  std::lock_guard<std::mutex> lock(RandomMutex());
  RandomGenerator().seed(seed);
}

double TVelExprNodeArithmetic::ReadDouble(int32_t index) {
  return operands_.at(index)->GetValue().GetAsDouble();
}

// Callers round first, so the test sees a whole number: CEIL of 2147483647.5 arrives as 2147483648
// and raises. The range test is negated so that NaN, which fails both comparisons, is refused
// before the cast to int32_t.
void TVelExprNodeArithmetic::SetInteger(double rounded) {
  // The INTEGER result type stays; a value it cannot hold is an error, not its low bits.
  if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0)) {
    RaiseFmt(kErrValueOutRangeFunction, {FunctionName(code_), rounded});
  }
  result_.Clear(stInteger);
  result_.SetAsInteger(static_cast<int32_t>(rounded));
}

void TVelExprNodeArithmetic::SetDouble(double value) {
  result_.Clear(stDouble);
  result_.SetAsDouble(value);
}

TVelVariant& TVelExprNodeArithmetic::Evaluate() {
  // A chain of * and / recurses here once per operation; the parse charged it, and GetValue
  // checks the stack left before it comes here (stack_depth.h).
  try {
    return Compute();
  } catch (const EIntOverflow& e) {
    // The bare platform error says nothing of where: name the operation and its values,
    // once, at the node where it happened (an outer node passes it on unchanged).
    if (std::string_view(e.what()) != EIntOverflow().what()) throw;
    // Only the bare error gets here, so the operands are read again to spell out their values.
    // When the product in a * b + c overflows, the product's node writes the message; the sum's
    // node then sees a different text and rethrows it untouched.
    std::string values;
    for (int32_t i = 0; i < GetOperandCount(); ++i) {
      const TVelVariant& value = operands_[i]->GetValue();
      if (i > 0) values += ", ";
      values += value.IsNull() ? std::string("NULL") : value.GetAsString();
    }
    const std::string name =
        code_ >= ecAbs && code_ <= ecSqrt ? FunctionName(code_) : GetOperatorName(code_);
    throw EIntOverflow("Integer overflow in '" + name + "' of " + values);
  }
}

TVelVariant& TVelExprNodeArithmetic::Compute() {
  switch (code_) {
    case ecAdd: {
      const TVelVariant& first = operands_.at(0)->GetValue();
      // A first operand that is non-null 8-bit text makes the sum a join, built with the reused
      // buffer joined_. With another first operand the rest are added to its copy from left to
      // right, so the order of the operands decides the intermediate types.
      if (first.DataType() == stString && !first.IsNull()) return JoinTexts(first, joined_);
      result_.Assign(first, true);
      for (int32_t i = 1; i < GetOperandCount(); ++i) result_.Add(operands_[i]->GetValue());
      return result_;
    }
    case ecNegate:
      result_.Assign(operands_.at(0)->GetValue(), true);
      result_.Negate();
      return result_;
    case ecMultiply:
    case ecSqr: {
      result_.Assign(operands_.at(0)->GetValue(), true);
      TVelExprNode* other = code_ == ecSqr ? operands_.at(0).get() : operands_.at(1).get();
      if (code_ == ecSqr) {
        // The factor is a copy of its own, because Multiply changes result_ and must not read its
        // factor from the value it is writing.
        TVelVariant same;
        same.Assign(result_, true);
        result_.Multiply(same);
      } else {
        result_.Multiply(other->GetValue());
      }
      return result_;
    }
    case ecDivide:
      result_.Assign(operands_.at(0)->GetValue(), true);
      result_.Divide(operands_.at(1)->GetValue());
      return result_;
    case ecAbs: {
      result_.Assign(operands_.at(0)->GetValue(), true);
      if (result_.IsNull()) return result_;
      // An argument that is not numeric, such as text, becomes a double so that its sign can be
      // tested and turned. Null has already left with the operand's type.
      if (!result_.IsNumeric()) result_.ConvertTo(stDouble);
      if (result_.GetAsDouble() < 0) result_.Negate();
      return result_;
    }
    case ecAcos:
    case ecAsin: {
      const double x = ReadDouble(0);
      // The range is tested in negated form so that NaN raises as well; x < -1 || x > 1 would let
      // it through.
      if (!(x >= -1.0 && x <= 1.0)) DomainError(code_, x);
      SetDouble(code_ == ecAcos ? std::acos(x) : std::asin(x));
      return result_;
    }
    case ecAtan:
      SetDouble(std::atan(ReadDouble(0)));
      return result_;
    case ecCos:
    case ecSin: {
      const double x = ReadDouble(0);
      if (!std::isfinite(x)) DomainError(code_, x);
      // Angles of 2^63 and more have no meaningful phase left.
      if (std::fabs(x) >= 9223372036854775808.0) {
        SetDouble(0);
      } else {
        SetDouble(code_ == ecCos ? std::cos(x) : std::sin(x));
      }
      return result_;
    }
    case ecExp: {
      const double x = ReadDouble(0);
      const double y = std::exp(x);
      // Overflow shows as an infinite result: EXP(710) is past the largest double and raises.
      // Underflow is let through, so EXP(-1000) gives 0.
      if (std::isnan(x) || std::isinf(y)) DomainError(code_, x);
      SetDouble(y);
      return result_;
    }
    case ecLog: {
      const double x = ReadDouble(0);
      if (!(x > 0) || std::isinf(x)) DomainError(code_, x);
      SetDouble(std::log(x));
      return result_;
    }
    case ecSqrt: {
      const double x = ReadDouble(0);
      if (!(x >= 0) || std::isinf(x)) DomainError(code_, x);
      SetDouble(std::sqrt(x));
      return result_;
    }
    case ecPower: {
      const double base = ReadDouble(0);
      const double exponent = ReadDouble(1);
      const double y = std::pow(base, exponent);
      // One test on the result covers the bad pairs: POWER(0, -1) is infinite and POWER(-8, 0.5)
      // is NaN, and both raise with the two arguments in the message.
      if (!std::isfinite(y)) {
        RaiseDomain("POWER", Format("%g, %g", {base, exponent}));
      }
      SetDouble(y);
      return result_;
    }
    case ecCeil:
      SetInteger(std::ceil(ReadDouble(0)));
      return result_;
    case ecFloor:
      SetInteger(std::floor(ReadDouble(0)));
      return result_;
    // ROUND(2.5) gives 2 and ROUND(3.5) gives 4.
    case ecRound:
      // Halves go to the even neighbour, as the processor rounds by default.
      SetInteger(std::nearbyint(ReadDouble(0)));
      return result_;
    case ecSign: {
      const double x = ReadDouble(0);
      if (std::isnan(x)) DomainError(code_, x);
      result_.Clear(stInteger);
      result_.SetAsInteger(x < 0 ? -1 : x > 0 ? 1 : 0);
      return result_;
    }
    case ecRand: {
      // The result runs from 0 to n - 1, so RAND(6) gives 0 to 5 and RAND(1) gives 0. Zero and
      // negative limits are refused first, since they would leave the distribution an empty range.
      const int32_t n = operands_.at(0)->GetValue().GetAsInteger();
      if (n <= 0) {
        RaiseDomain("RAND", Format("%d", {n}));
      }
      int32_t r;
      {
        std::lock_guard<std::mutex> lock(RandomMutex());
        r = static_cast<int32_t>(
            std::uniform_int_distribution<int64_t>(0, n - 1)(RandomGenerator()));
      }
      result_.Clear(stInteger);
      result_.SetAsInteger(r);
      return result_;
    }
    default:
      RaiseFmt(kErrUnknownOperatorCompute, {GetOperatorName(code_)});
  }
}

TVelSQLType TVelExprNodeArithmetic::GetDataType() {
  switch (code_) {
    case ecAdd:
    case ecNegate:
    case ecMultiply:
    case ecDivide:
      return TVelExprNode::GetDataType();
    case ecAbs:
    case ecSqr:
      return operands_.at(0)->GetDataType();
    case ecCeil:
    case ecFloor:
    case ecRand:
    case ecRound:
    case ecSign:
      return sqlInteger;
    default:
      return sqlFloat;
  }
}

std::unique_ptr<TVelExprNode> TVelExprNodeArithmetic::Clone() const {
  auto copy = std::make_unique<TVelExprNodeArithmetic>(code_);
  if (!CloneBaseInto(*copy)) return nullptr;
  return copy;
}

}  // namespace vel
