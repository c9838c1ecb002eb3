#include "engine/core/base/vel_variant.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/core/base/error_codes.h"
#include "engine/core/base/mem_block.h"
#include "engine/core/base/memory_manager.h"
#include "engine/core/base/scope_guard.h"
#include "engine/core/base/vel_exception.h"
#include "engine/core/base/vel_stream.h"
#include "platform/text/number_text.h"

namespace vel {

namespace {

// The block for a text a setter stores. As with CopyDataValue, any failure to take it is
// 30015: a value never silently becomes null.
void* TakeValueMem(int64_t size) {
  try {
    return MemoryManager().GetMem(size);
  } catch (const EVelException& e) {
    if (e.NativeError() == 30015) throw;
    RaiseFmt(kErrGetMem, {e.Message()});
  }
}

bool IsFloatOrCurrency(int t) { return IsFloatDataType(t) || t == stCurrency; }

// A fixed-size value in its storage layout.
struct FixedValue {
  alignas(8) unsigned char bytes[16];
  int32_t size = 0;
};

FixedValue StoreInteger(int t, int64_t v) {
  FixedValue f;
  f.size = StoreIntegerValue(t, v, f.bytes);
  return f;
}

FixedValue StoreFloat(int t, double v) {
  FixedValue f;
  if (t == stSingle) {
    // IEEE overflow to infinity, without the undefined narrowing of an out-of-range double.
    float x = std::fabs(v) > FLT_MAX && std::isfinite(v) ? (v < 0 ? -HUGE_VALF : HUGE_VALF)
                                                         : static_cast<float>(v);
    std::memcpy(f.bytes, &x, 4);
    f.size = 4;
  } else if (t == stExtended) {
    DoubleToExtended(v, f.bytes);
    f.size = 10;
  } else {
    std::memcpy(f.bytes, &v, 8);
    f.size = 8;
  }
  return f;
}

enum class Op { kAdd, kMultiply, kDivide };

const char* OpChar(Op op) { return op == Op::kAdd ? "+" : (op == Op::kMultiply ? "*" : "/"); }

TVelErrorCode OpCode(Op op) {
  return op == Op::kAdd ? kErrNotNumericAdd
                        : (op == Op::kMultiply ? kErrNotNumericMultiply : kErrNotNumericDivide);
}

// Signed integer operations at 32 bits (64 for LARGEINT), overflow-checked.
int64_t SignedOp(Op op, int64_t a, int64_t b, bool wide) {
  switch (op) {
    case Op::kAdd:
      return wide ? CheckedAdd64(a, b)
                  : CheckedAdd32(static_cast<int32_t>(a), static_cast<int32_t>(b));
    case Op::kMultiply:
      return wide ? CheckedMul64(a, b)
                  : CheckedMul32(static_cast<int32_t>(a), static_cast<int32_t>(b));
    case Op::kDivide:
      if (b == 0) throw EDivByZero();
      if (wide ? (a == INT64_MIN && b == -1) : (a == INT32_MIN && b == -1)) throw EIntOverflow();
      return a / b;  // truncates toward zero
  }
  return 0;
}

int32_t Int32Op(Op op, int32_t a, int32_t b) {
  return static_cast<int32_t>(SignedOp(op, a, b, false));
}

double FloatOp(Op op, double a, double b) {
  switch (op) {
    case Op::kAdd:
      return a + b;
    case Op::kMultiply:
      return a * b;
    case Op::kDivide:
      if (b == 0) {
        if (a == 0 || std::isnan(a)) throw EInvalidOp();
        throw EZeroDivide();
      }
      return a / b;
  }
  return 0;
}

}  // namespace

// Held rows are vectors of values: keep a value small.
static_assert(sizeof(TVelVariant) <= 24, "a value holds 16 bytes inline in 24");

// ---------------------------------------------------------------------------------------
// State.

TVelVariant::~TVelVariant() {
  // A broken guard found while destroying cannot be reported from a destructor.
  CleanupQuietly([this] { ReleaseBuffer(); });
}

TVelVariant::TVelVariant(TVelVariant&& other) noexcept
    : data_type_(other.data_type_),
      not_owned_(other.not_owned_),
      null_(other.null_),
      size_(other.size_) {
  // A block's pointer and inline bytes share the same place: copying it moves either.
  std::memcpy(inline_, other.inline_, sizeof inline_);
  other.LeaveMovedFrom();
}

void TVelVariant::LeaveMovedFrom() {
  // A moved block stays where it was, so a value that borrowed it reads on; inline bytes
  // are left in place for the same reason: the moved-from value is only marked null.
  if (not_owned_ != kInlineFlag) {
    data_ = nullptr;
    not_owned_ = 0;
  }
  size_ = 0;
  null_ = kNullFlag;
}

TVelVariant& TVelVariant::operator=(TVelVariant&& other) noexcept {
  if (this != &other) {
    CleanupQuietly([&] { ReleaseBuffer(); });
    data_type_ = other.data_type_;
    size_ = other.size_;
    std::memcpy(inline_, other.inline_, sizeof inline_);
    not_owned_ = other.not_owned_;
    null_ = other.null_;
    other.LeaveMovedFrom();
  }
  return *this;
}

void TVelVariant::ReleaseBuffer() {
  void* data = not_owned_ == 0 ? data_ : nullptr;  // only an owned block is freed
  data_ = nullptr;
  size_ = 0;
  not_owned_ = 0;
  null_ = kNullFlag;
  if (data) MemoryManager().FreeAndNillMem(data);
}

void TVelVariant::StoreCopy(const void* source, int32_t size) {
  if (size <= kInlineSize) {
    alignas(8) unsigned char bytes[kInlineSize];
    std::memcpy(bytes, source, static_cast<size_t>(size));
    ReleaseBuffer();
    std::memcpy(inline_, bytes, static_cast<size_t>(size));
    size_ = size;
    not_owned_ = kInlineFlag;
    null_ = 0;
    return;
  }
  void* block = MemoryManager().GetMem(size);
  std::memcpy(block, source, static_cast<size_t>(size));
  TakeBlock(block, size);
}

void TVelVariant::TakeBlock(void* block, int32_t size) {
  ReleaseBuffer();
  data_ = block;
  size_ = size;
  not_owned_ = 0;
  null_ = 0;
}

void TVelVariant::Clear(TVelStorageType type) {
  ReleaseBuffer();
  data_type_ = type;
}

void TVelVariant::CheckNotNull() const {
  if (IsNull()) Raise(kErrValueIsNullCheckNotNull);
}

void TVelVariant::SetDataType(TVelStorageType type) {
  if (IsNull()) {
    Clear(type);
    return;
  }
  try {
    ConvertTo(type);
  } catch (const std::exception&) {
    // A value that the new type cannot hold is dropped: the field keeps its new type.
    Clear(type);
  }
}

void TVelVariant::Assign(const TVelVariant& source, bool copy) {
  if (&source == this) return;
  if (copy && !source.IsNull() && HasOwnBuffer() && size_ == source.size_) {
    // Expression nodes assign a value of the same size row after row: keep the own block.
    std::memmove(Buf(), source.Buf(), static_cast<size_t>(size_));  // source may borrow ours
    data_type_ = source.data_type_;
    null_ = 0;
    return;
  }
  Clear(source.data_type_);
  if (source.IsNull()) return;
  if (copy) {
    StoreCopy(source.Buf(), source.size_);
  } else {
    data_ = source.Buf();
    size_ = source.size_;
    not_owned_ = kNotOwnedFlag;
    null_ = 0;
  }
}

void TVelVariant::SetData(const void* buffer, int32_t size, bool copy, TVelStorageType type) {
  if (copy) {
    if (HasOwnBuffer() && size_ == size) {
      std::memmove(Buf(), buffer, static_cast<size_t>(size));
    } else {
      StoreCopy(buffer, size);
    }
  } else {
    ReleaseBuffer();
    data_ = const_cast<void*>(buffer);
    size_ = size;
    not_owned_ = kNotOwnedFlag;
  }
  data_type_ = type;
  null_ = 0;
}

bool TVelVariant::GetData(void* buffer, int32_t buffer_size) const {
  if (IsNull()) return false;
  if (buffer_size >= 0 && buffer_size < size_) Raise(kErrBufferSizeExceeded);
  if (IsStringDataType(data_type_) && size_ <= 1) return false;
  std::memcpy(buffer, Buf(), static_cast<size_t>(size_));
  return true;
}

// ---------------------------------------------------------------------------------------
// Generic setter and getter.

void TVelVariant::SetTypedValue(const void* buffer, TVelStorageType type) {
  if (data_type_ == type && HasOwnBuffer() && IsFixedSizeDataType(type) &&
      size_ == GetDataTypeSize(type, 0)) {
    std::memcpy(Buf(), buffer, static_cast<size_t>(size_));
    null_ = 0;
    return;
  }
  if (HasOwnBuffer() && data_type_ != type && IsFixedSizeDataType(type) &&
      IsFixedSizeDataType(data_type_) && size_ == GetDataTypeSize(data_type_, 0)) {
    // A fixed-size value converted into the own block of another fixed-size type: no
    // allocation on this path, which expression evaluation takes for every row.
    FixedValue converted;
    // A value that cannot be converted leaves this one null rather than half set.
    ScopeGuard clear_on_failure([&]() noexcept { CleanupQuietly([&] { Clear(data_type_); }); });
    ConvertDataValueFixed(buffer, -1, type, data_type_, converted.bytes);
    clear_on_failure.Dismiss();
    std::memcpy(Buf(), converted.bytes, static_cast<size_t>(size_));
    null_ = 0;
    return;
  }
  if (Buf() != nullptr) Clear(data_type_);
  if (data_type_ == stNone) data_type_ = type;
  if (IsWideStringDataType(type)) {
    const auto* b = static_cast<const unsigned char*>(buffer);
    if (b == nullptr || (b[0] | b[1]) == 0) return;  // the empty text is null
  } else if (IsStringDataType(type)) {
    if (buffer == nullptr || *static_cast<const char*>(buffer) == 0) return;
  }
  void* block = nullptr;
  int32_t size = 0;
  if (data_type_ == type && IsFixedSizeDataType(type) && GetDataTypeSize(type, 0) <= kInlineSize) {
    StoreCopy(buffer, GetDataTypeSize(type, 0));
    return;
  }
  if (data_type_ == type) {
    CopyDataValue(type, buffer, block, size);
  } else {
    ConvertDataValue(buffer, -1, type, data_type_, block, size);
  }
  TakeBlock(block, size);
}

void TVelVariant::SetTextValue(const void* text, size_t byte_count, TVelStorageType type) {
  const bool wide = IsWideStringDataType(type);
  const size_t unit = wide ? 2 : 1;
  if (byte_count != 0 && HasOwnBuffer() && data_type_ == type &&
      static_cast<size_t>(size_) == byte_count + unit &&
      (static_cast<const char*>(text) + byte_count <= static_cast<const char*>(Buf()) ||
       static_cast<const char*>(text) >= static_cast<const char*>(Buf()) + size_)) {
    // A text of the same length as the one held (a substring taken row after row): write it
    // over the own block instead of taking a new one.
    std::memcpy(Buf(), text, byte_count);
    std::memset(static_cast<char*>(Buf()) + byte_count, 0, unit);
    null_ = 0;
    return;
  }
  if (Buf() != nullptr) Clear(data_type_);
  if (data_type_ == stNone) data_type_ = type;
  if (byte_count == 0) return;  // the empty text is null
  if (byte_count / unit > static_cast<size_t>(INT32_MAX / 2 - 2)) throw EIntOverflow();
  if (data_type_ == type) {
    const int32_t size = static_cast<int32_t>(byte_count + unit);
    if (size <= kInlineSize) {
      alignas(8) unsigned char bytes[kInlineSize] = {};
      std::memcpy(bytes, text, byte_count);
      StoreCopy(bytes, size);
      return;
    }
    void* block = TakeValueMem(size);
    std::memcpy(block, text, byte_count);
    std::memset(static_cast<char*>(block) + byte_count, 0, unit);
    TakeBlock(block, size);
    return;
  }
  // Conversions read zero-terminated text.
  std::string terminated(static_cast<const char*>(text), byte_count);
  terminated.append(unit, '\0');
  void* block = nullptr;
  int32_t size = 0;
  ConvertDataValue(terminated.data(), static_cast<int32_t>(terminated.size()), type, data_type_,
                   block, size);
  TakeBlock(block, size);
}

void TVelVariant::GetTypedValue(void* buffer, TVelStorageType type) const {
  CheckNotNull();
  if (data_type_ == type && IsFixedSizeDataType(type)) {
    const int32_t expected = GetDataTypeSize(type, 0);
    const int32_t n = std::min(expected, size_);
    std::memcpy(buffer, Buf(), static_cast<size_t>(n));
    if (n < expected) std::memset(static_cast<char*>(buffer) + n, 0, expected - n);
    return;
  }
  ConvertDataValueFixed(Buf(), size_, data_type_, type, buffer);
}

void TVelVariant::ConvertTo(TVelStorageType type) {
  if (data_type_ == type) return;
  if (IsNull()) {
    Clear(type);
    return;
  }
  if (data_type_ == stMemo && type == stString) {
    // The memo's bytes become the text as they are: one zero byte is appended.
    void* block = MemoryManager().GetMem(int64_t{size_} + 1);
    std::memcpy(block, Buf(), static_cast<size_t>(size_));
    static_cast<char*>(block)[size_] = 0;
    const int32_t size = size_ + 1;
    TakeBlock(block, size);
    data_type_ = stString;
    return;
  }
  void* block = nullptr;
  int32_t size = 0;
  ConvertDataValue(Buf(), size_, data_type_, type, block, size);
  TakeBlock(block, size);
  data_type_ = type;
}

// ---------------------------------------------------------------------------------------
// Typed accessors.

void TVelVariant::SetAsExtended(double v) {
  const TVelExtended e = DoubleToExtended(v);
  SetTypedValue(e.bytes, stExtended);
}

double TVelVariant::GetAsExtended() const {
  TVelExtended e;
  GetTypedValue(e.bytes, stExtended);
  return ExtendedToDouble(e.bytes);
}

void TVelVariant::SetAsDate(TDateTime v) { SetAsDateValue(DateTimeToDateValue(v)); }
TDateTime TVelVariant::GetAsDate() const { return DateValueToDateTime(GetAsDateValue()); }
void TVelVariant::SetAsTime(TDateTime v) { SetAsTimeValue(DateTimeToTimeValue(v)); }
TDateTime TVelVariant::GetAsTime() const { return TimeValueToDateTime(GetAsTimeValue()); }
void TVelVariant::SetAsDateTime(TDateTime v) { SetAsDateTimeValue(DateTimeToDateTimeValue(v)); }
TDateTime TVelVariant::GetAsDateTime() const {
  // Made a DATETIME, a TIME would carry EmptyDateValue as its day.
  if (data_type_ == stTime) return GetAsTime();
  const TVelDateTimeValue value = GetAsDateTimeValue();
  if (!IsCalendarDateValue(value.date))
    RaiseFmt(kErrCastFailed, {StorageTypeToName(data_type_), StorageTypeToName(stString)});
  return DateTimeValueToDateTime(value);
}

void TVelVariant::SetAsBoolean(bool v) {
  const int16_t logical = v ? -1 : 0;
  SetTypedValue(&logical, stLogical);
}

void TVelVariant::SetAsString(std::string_view v) {
  const size_t zero = v.find('\0');
  if (zero != std::string_view::npos) v = v.substr(0, zero);
  SetTextValue(v.data(), v.size(), stString);
}

void TVelVariant::SetAsWideString(std::u16string_view v) {
  const size_t zero = v.find(u'\0');
  if (zero != std::u16string_view::npos) v = v.substr(0, zero);
  SetTextValue(v.data(), v.size() * 2, stWideString);
}

std::string TVelVariant::GetAsString() const {
  CheckNotNull();
  if (data_type_ == stChar || data_type_ == stString) {
    const char* p = static_cast<const char*>(Buf());
    return std::string(p, strnlen(p, static_cast<size_t>(size_)));
  }
  void* block = nullptr;
  int32_t size = 0;
  ConvertDataValue(Buf(), size_, data_type_, stString, block, size);
  const TVelMemBlock owner(block);
  return std::string(static_cast<const char*>(block), static_cast<size_t>(size - 1));
}

std::u16string TVelVariant::GetAsWideString() const {
  CheckNotNull();
  auto read = [](const void* p, int32_t size) {
    // Bytewise: the value may sit at an odd address.
    const auto* bytes = static_cast<const unsigned char*>(p);
    size_t n = 0;
    while (n < static_cast<size_t>(size) / 2 && (bytes[2 * n] | bytes[2 * n + 1]) != 0) ++n;
    std::u16string s(n, u'\0');
    std::memcpy(s.data(), p, n * 2);
    return s;
  };
  if (data_type_ == stWideChar || data_type_ == stWideString) return read(Buf(), size_);
  void* block = nullptr;
  int32_t size = 0;
  ConvertDataValue(Buf(), size_, data_type_, stWideString, block, size);
  const TVelMemBlock owner(block);
  return read(block, size);
}

void TVelVariant::SetAsVariant(const PlatformVariant& v) {
  using PV = PlatformVariant;
  switch (v.type) {
    case PV::varEmpty:
    case PV::varNull:
      SetNull();
      return;
    case PV::varSmallint:
      SetAsSmallInt(static_cast<int16_t>(v.int_value));
      return;
    case PV::varInteger:
      SetAsInteger(static_cast<int32_t>(v.int_value));
      return;
    case PV::varSingle:
      SetAsSingle(std::isfinite(v.float_value) && std::fabs(v.float_value) > FLT_MAX
                      ? std::copysign(HUGE_VALF, static_cast<float>(v.float_value > 0 ? 1 : -1))
                      : static_cast<float>(v.float_value));
      return;
    case PV::varDouble:
      SetAsDouble(v.float_value);
      return;
    case PV::varCurrency:
      SetAsCurrency(v.float_value);
      return;
    case PV::varDate:
      SetAsDateTime(v.float_value);
      return;
    case PV::varOleStr:
      SetAsWideString(v.wide_text);
      return;
    case PV::varBoolean:
      SetAsBoolean(v.int_value != 0);
      return;
    case PV::varShortInt:
      SetAsShortInt(static_cast<int8_t>(v.int_value));
      return;
    case PV::varByte:
      SetAsByte(static_cast<uint8_t>(v.int_value));
      return;
    case PV::varWord:
      SetAsWord(static_cast<uint16_t>(v.int_value));
      return;
    case PV::varLongWord:
      SetAsCardinal(static_cast<uint32_t>(v.int_value));
      return;
    case PV::varInt64:
      SetAsLargeInt(v.int_value);
      return;
    default:
      if (v.type >= PV::varString && v.type <= PV::varString + 31) {
        SetAsString(v.text);
        return;
      }
      RaiseFmt(kErrUnsupportedVariantTypeSetAsVariant, {std::to_string(v.type)});
  }
}

PlatformVariant TVelVariant::GetAsVariant() const {
  using PV = PlatformVariant;
  if (IsNull()) return PV::Null();
  switch (data_type_) {
    case stChar:
    case stString:
      return PV::Str(GetAsString());
    case stWideChar:
    case stWideString:
      return PV::OleStr(GetAsWideString());
    case stShortInt:
      return PV::Int(PV::varShortInt, GetAsShortInt());
    case stSmallInt:
      return PV::Int(PV::varSmallint, GetAsSmallInt());
    case stInteger:
      return PV::Int(PV::varInteger, GetAsInteger());
    case stLargeInt:
      return PV::Int(PV::varInt64, GetAsLargeInt());
    case stByte:
      return PV::Int(PV::varByte, GetAsByte());
    case stWord:
      return PV::Int(PV::varWord, GetAsWord());
    case stCardinal:
      return PV::Int(PV::varLongWord, GetAsCardinal());
    case stSingle:
    case stDouble:
    case stExtended:
    case stCurrency:
      return PV::Float(PV::varDouble, GetAsDouble());
    case stDate:
      return PV::Float(PV::varDouble, GetAsDate());
    case stTime:
      return PV::Float(PV::varDouble, GetAsTime());
    case stDateTime:
      return PV::Float(PV::varDate, GetAsDateTime());
    case stLogical:
      return PV::Int(PV::varBoolean, GetAsBoolean() ? 1 : 0);
    case stBlob: {
      // The BLOB's bytes as an 8-bit string, read as the BLOB getter reads them: without
      // the final byte, which for BLOBs made from text is their terminating zero.
      const size_t n = size_ > 0 ? static_cast<size_t>(size_ - 1) : 0;
      return PV::Str(std::string(static_cast<const char*>(Buf()), n));
    }
    default:
      RaiseFmt(kErrUnsupportedVariantTypeGetAsVariant, {StorageTypeToName(data_type_)});
  }
}

int32_t TVelVariant::GetStringLength() const {
  if (IsNull()) return -1;
  if (data_type_ == stChar || data_type_ == stString) return size_ - 1;
  if (IsWideStringDataType(data_type_)) return size_ / 2 - 1;
  return -1;
}

int32_t TVelVariant::GetTextLength() const {
  if (IsNull()) return -1;
  const auto* bytes = static_cast<const unsigned char*>(Buf());
  if (data_type_ == stChar || data_type_ == stString) {
    return static_cast<int32_t>(strnlen(reinterpret_cast<const char*>(bytes),
                                        static_cast<size_t>(size_)));
  }
  if (IsWideStringDataType(data_type_)) {
    // Bytewise: the value may sit at an odd address.
    int32_t n = 0;
    while (n < size_ / 2 && (bytes[2 * n] | bytes[2 * n + 1]) != 0) ++n;
    return n;
  }
  return -1;
}

// ---------------------------------------------------------------------------------------
// Arithmetic.

void TVelVariant::Negate() {
  if (IsNull()) return;
  FixedValue result;
  switch (data_type_) {
    case stShortInt:
    case stSmallInt:
    case stByte:
    case stWord:
      // At 32 bits, then stored wrapping into the held width (BYTE 1 becomes 255).
      result = StoreInteger(data_type_, -LoadIntegerValue(Buf(), data_type_));
      break;
    case stInteger:
    case stDate:
      result = StoreInteger(stInteger, CheckedSub32(0, LoadValue<int32_t>(Buf())));
      break;
    case stLargeInt: {
      const int64_t v = LoadValue<int64_t>(Buf());
      if (v == INT64_MIN) throw EIntOverflow();
      result = StoreInteger(stLargeInt, -v);
      break;
    }
    case stCardinal:
      if (LoadValue<uint32_t>(Buf()) != 0) throw EIntOverflow();
      return;
    case stSingle:
    case stDouble:
    case stCurrency:
      result = StoreFloat(data_type_, -LoadFloatValue(Buf(), data_type_));
      break;
    case stExtended:
      // Exact: only the sign bit changes.
      std::memcpy(result.bytes, Buf(), 10);
      result.bytes[9] ^= 0x80;
      result.size = 10;
      break;
    case stLogical:
      result = StoreInteger(stSmallInt, LoadValue<int16_t>(Buf()) == 0 ? -1 : 0);
      break;
    default:
      RaiseFmt(kErrCannotInvertValueWith,
               {StorageTypeToName(data_type_)});
  }
  SetData(result.bytes, result.size, true, data_type_);
}

namespace {

// The right operand brought to the result type, fixed-size types only.
FixedValue ReadFixedAs(const TVelVariant& v, TVelStorageType type) {
  FixedValue f;
  f.size = GetDataTypeSize(type, 0);
  v.GetTypedValue(f.bytes, type);
  return f;
}

}  // namespace

void TVelVariant::Add(const TVelVariant& other) { Arithmetic(other, 0); }
void TVelVariant::Multiply(const TVelVariant& other) { Arithmetic(other, 1); }

void TVelVariant::Divide(const TVelVariant& other) {
  try {
    Arithmetic(other, 2);
  } catch (const EVelException&) {
    throw;
  } catch (const std::exception& e) {
    RaiseFmt(kErrDivisionError, {std::string(e.what())});
  }
}

void TVelVariant::Arithmetic(const TVelVariant& other, int op_code) {
  const Op op = static_cast<Op>(op_code);
  // Nulls: NULL + x is x, x + NULL is NULL except that text keeps its value; for * and /
  // any null operand gives null.
  if (op == Op::kAdd) {
    if (other.IsNull()) {
      if (!IsStringDataType(data_type_)) SetNull();
      return;
    }
    if (IsNull()) {
      Assign(other, true);
      return;
    }
  } else {
    if (other.IsNull()) {
      SetNull();
      return;
    }
    if (IsNull()) return;
  }

  const TVelStorageType type = GetResultDataType(data_type_, other.data_type_, false);
  if (type == stNone || ((IsStringDataType(type)) && op != Op::kAdd))
    RaiseFmt(OpCode(op), {OpChar(op)});
  ConvertTo(type);

  if (IsStringDataType(type)) {
    if (IsWideStringDataType(type)) {
      std::u16string text = GetAsWideString();
      text += other.GetAsWideString();
      SetTextValue(text.data(), text.size() * 2, type);
    } else {
      std::string text = GetAsString();
      text += other.GetAsString();
      SetTextValue(text.data(), text.size(), type);
    }
    data_type_ = type;
    return;
  }

  const FixedValue right = ReadFixedAs(other, type);
  FixedValue result;
  if (IsIntegerDataType(type)) {
    const int64_t a = LoadIntegerValue(Buf(), type);
    const int64_t b = LoadIntegerValue(right.bytes, type);
    if (type == stCardinal) {
      // Unsigned 32-bit arithmetic, overflow-checked.
      const auto ua = static_cast<uint32_t>(a), ub = static_cast<uint32_t>(b);
      uint32_t r = 0;
      switch (op) {
        case Op::kAdd:
          r = CheckedAddU32(ua, ub);
          break;
        case Op::kMultiply:
          r = CheckedMulU32(ua, ub);
          break;
        case Op::kDivide:
          if (ub == 0) throw EDivByZero();
          r = ua / ub;
          break;
      }
      result = StoreInteger(type, r);
    } else {
      // Narrower types compute at 32 bits and wrap when stored; INTEGER and LARGEINT are
      // checked at their own width. Unsigned BYTE and WORD divide as the non-negative
      // numbers they are.
      result = StoreInteger(type, SignedOp(op, a, b, type == stLargeInt));
    }
  } else if (IsFloatOrCurrency(type)) {
    double r = FloatOp(op, LoadFloatValue(Buf(), type), LoadFloatValue(right.bytes, type));
    // An amount of money has four decimals: kept to them, sums of amounts stay exact
    // (0.10 + 0.20 equals 0.30) and a result beyond the currency range is an error.
    if (type == stCurrency) r = platform::text::RoundCurrency(r);
    result = StoreFloat(type, r);
  } else if (type == stDate || type == stTime) {
    result = StoreInteger(stInteger,
                          Int32Op(op, LoadValue<int32_t>(Buf()), LoadValue<int32_t>(right.bytes)));
  } else if (type == stDateTime) {
    const auto a = LoadValue<TVelDateTimeValue>(Buf());
    const auto b = LoadValue<TVelDateTimeValue>(right.bytes);
    TVelDateTimeValue r;
    if (op == Op::kAdd && (a.date == EmptyDateValue || b.date == EmptyDateValue)) {
      // A TIME made into a DATETIME has no date: it adds no days.
      r.time = CheckedAdd32(a.time, b.time);
      if (a.date == EmptyDateValue && b.date == EmptyDateValue) {
        r.date = EmptyDateValue;  // two times of day: the sum stays a time of day
        r.time %= kMSecsPerDay;
      } else {
        r.date = a.date == EmptyDateValue ? b.date : a.date;
      }
    } else {
      r.date = Int32Op(op, a.date, b.date);
      r.time = Int32Op(op, a.time, b.time);
    }
    if (r.date != EmptyDateValue && (r.time >= kMSecsPerDay || r.time < 0)) {
      // Whole days move into the date; a negative time (part of a day taken away)
      // borrows from it, so the time stays a time of day.
      int32_t days = r.time / kMSecsPerDay;
      r.time %= kMSecsPerDay;
      if (r.time < 0) {
        r.time += kMSecsPerDay;
        --days;
      }
      r.date = CheckedAdd32(r.date, days);
    }
    std::memcpy(result.bytes, &r, sizeof r);
    result.size = sizeof r;
  } else if (type == stLogical) {
    const bool v = LoadValue<int16_t>(Buf()) != 0 || LoadValue<int16_t>(right.bytes) != 0;
    result = StoreInteger(stSmallInt, v ? -1 : 0);
  } else {
    RaiseFmt(OpCode(op), {OpChar(op)});
  }
  SetData(result.bytes, result.size, true, type);
}

uint8_t TVelVariant::Compare(const TVelVariant& other, bool raw, bool partial,
                             bool ignore_case) const {
  int32_t limit = -1;
  if (partial) limit = std::min(GetStringLength(), other.GetStringLength());
  const TVelCompareResult code =
      CompareDataValues(Buf(), data_type_, IsNull(), other.Buf(), other.data_type_, other.IsNull(),
                        kUserDefaultLocale, ignore_case, limit, size_, other.size_);
  if (raw) return code;
  switch (code) {
    case crFirstNull:
      return crLess;
    case crSecondNull:
      return crGreater;
    case crBothNull:
      return crEqual;
    default:
      return code;
  }
}

// ---------------------------------------------------------------------------------------
// Streams.

void TVelVariant::SaveToStream(TVelStream& stream) const {
  const uint8_t type = data_type_;
  WriteStreamChecked(&type, 1, stream, kErrVariantTypeWrite);
  const uint8_t null_flag = IsNull() ? (null_ != 0 ? null_ : kNullFlag) : 0;
  WriteStreamChecked(&null_flag, 1, stream, kErrVariantNullWrite);
  if (null_flag != 0) return;
  const uint8_t size[4] = {static_cast<uint8_t>(size_), static_cast<uint8_t>(size_ >> 8),
                           static_cast<uint8_t>(size_ >> 16), static_cast<uint8_t>(size_ >> 24)};
  WriteStreamChecked(size, 4, stream, kErrVariantSizeWrite);
  WriteStreamChecked(Buf(), size_, stream, kErrVariantDataWrite);
}

void TVelVariant::LoadFromStream(TVelStream& stream) {
  Clear(stNone);
  uint8_t type = 0;
  ReadStreamChecked(&type, 1, stream, kErrVariantTypeRead);
  data_type_ = static_cast<TVelStorageType>(type);
  uint8_t null_flag = 0;
  ReadStreamChecked(&null_flag, 1, stream, kErrVariantNullRead);
  if (null_flag != 0) return;
  uint8_t size_bytes[4];
  ReadStreamChecked(size_bytes, 4, stream, kErrVariantSizeRead);
  const int32_t size = static_cast<int32_t>(
      static_cast<uint32_t>(size_bytes[0]) | (static_cast<uint32_t>(size_bytes[1]) << 8) |
      (static_cast<uint32_t>(size_bytes[2]) << 16) | (static_cast<uint32_t>(size_bytes[3]) << 24));
  // Conversions, comparisons and sums read a fixed-size value by its type, and wide text
  // by two-byte characters: a size that cannot hold that is damage, not a value.
  if (size <= 0 || (IsFixedSizeDataType(type) && size != GetDataTypeSize(type, 0)) ||
      (IsWideStringDataType(type) && size < 2))
    RaiseFmt(kErrInvalidValueSizeIn, {size});
  // A size beyond the stream's end is a cut or damaged stream: report it as the short read
  // it is, without first taking a block of that size.
  const int64_t remaining = stream.GetSize() - stream.Position();
  if (size > remaining) {
    std::vector<unsigned char> rest(static_cast<size_t>(std::max<int64_t>(remaining, 0)) + 1);
    ReadStreamChecked(rest.data(), size, stream, kErrVariantDataRead);
  }
  TVelMemBlock block = TVelMemBlock::Get(size);
  ReadStreamChecked(block.get(), size, stream, kErrVariantDataRead);
  TakeBlock(block.Release(), size);
}

}  // namespace vel
