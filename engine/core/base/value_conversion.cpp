#include "engine/core/base/value_conversion.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include "engine/core/base/error_codes.h"
#include "engine/core/base/memory_manager.h"
#include "engine/core/base/vel_exception.h"
#include "platform/text/cp874.h"
#include "platform/text/date_text.h"
#include "platform/text/number_text.h"
#include "platform/text/thai_collation.h"

namespace vel {

namespace {

namespace txt = platform::text;

// Result types for arithmetic; rows and columns in the order of kColumnOfType. The table
// is symmetric; BLOB (18), WIDEMEMO (20) and the byte types (23, 24) combine with nothing.
constexpr uint8_t kResultTable[20][20] = {
    /*  1 */ {1, 2, 3, 4, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
    /*  2 */ {2, 2, 2, 4, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2},
    /*  3 */ {3, 2, 3, 4, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3},
    /*  4 */ {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4},
    /*  5 */ {1, 2, 3, 4, 5, 6, 7, 8, 6, 7, 8, 12, 13, 14, 15, 16, 17, 0, 5, 22},
    /*  6 */ {1, 2, 3, 4, 6, 6, 7, 8, 6, 7, 8, 12, 13, 14, 15, 16, 17, 0, 6, 22},
    /*  7 */ {1, 2, 3, 4, 7, 7, 7, 8, 7, 7, 8, 12, 13, 14, 15, 16, 17, 0, 7, 22},
    /*  8 */ {1, 2, 3, 4, 8, 8, 8, 8, 8, 8, 8, 12, 13, 14, 15, 16, 17, 0, 8, 22},
    /*  9 */ {1, 2, 3, 4, 6, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 0, 9, 22},
    /* 10 */ {1, 2, 3, 4, 7, 7, 7, 8, 10, 10, 11, 12, 13, 14, 15, 16, 17, 0, 10, 22},
    /* 11 */ {1, 2, 3, 4, 8, 8, 8, 8, 11, 11, 11, 12, 13, 14, 15, 16, 17, 0, 11, 22},
    /* 12 */ {1, 2, 3, 4, 12, 12, 12, 12, 12, 12, 12, 12, 13, 14, 15, 16, 17, 0, 12, 22},
    /* 13 */ {1, 2, 3, 4, 13, 13, 13, 13, 13, 13, 13, 13, 13, 14, 15, 16, 17, 0, 13, 22},
    /* 14 */ {1, 2, 3, 4, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 15, 16, 17, 0, 14, 22},
    /* 15 */ {1, 2, 3, 4, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 17, 17, 0, 0, 0},
    /* 16 */ {1, 2, 3, 4, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 17, 16, 17, 0, 0, 0},
    /* 17 */ {1, 2, 3, 4, 17, 17, 17, 17, 17, 17, 17, 17, 17, 17, 17, 17, 17, 0, 0, 0},
    /* 19 */ {1, 2, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0},
    /* 21 */ {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0, 0, 0, 0, 21, 0},
    /* 22 */ {1, 2, 3, 4, 22, 22, 22, 22, 22, 22, 22, 22, 22, 22, 0, 0, 0, 0, 0, 22},
};

// Row/column of a storage type in kResultTable; -1 for the types that combine with nothing.
constexpr int8_t kColumnOfType[kMaxStorageType + 1] = {
    -1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, -1, 17, -1, 18, 19, -1, -1};

// A converted value. Fixed-size results stay in the object; text and BLOB results (with
// their terminating zero) go to a string, which holds short texts without allocating.
struct Converted {
  alignas(8) unsigned char fixed[16];
  std::string bytes;
  bool in_bytes = false;
  int32_t size = 0;

  const void* Data() const { return in_bytes ? static_cast<const void*>(bytes.data()) : fixed; }

  template <typename V>
  void PutFixed(const V& v) {
    static_assert(sizeof(V) <= sizeof fixed);
    std::memcpy(fixed, &v, sizeof v);
    size = sizeof v;
    in_bytes = false;
  }
  void PutRaw(const void* p, int32_t n) {
    std::memcpy(fixed, p, static_cast<size_t>(n));
    size = n;
    in_bytes = false;
  }
  // 8-bit text: the characters and one zero byte.
  void PutText(std::string_view text) {
    if (text.size() > static_cast<size_t>(INT32_MAX - 1)) throw EIntOverflow();
    bytes.assign(text);
    bytes.push_back('\0');
    size = static_cast<int32_t>(bytes.size());
    in_bytes = true;
  }
  // Wide text: the characters and one zero character.
  void PutWide(std::u16string_view text) {
    if (text.size() > static_cast<size_t>(INT32_MAX / 2 - 1)) throw EIntOverflow();
    bytes.assign(reinterpret_cast<const char*>(text.data()), text.size() * 2);
    bytes.append(2, '\0');
    size = static_cast<int32_t>(bytes.size());
    in_bytes = true;
  }
};

int32_t TextLength(const char* p, int32_t size) {
  return static_cast<int32_t>(size >= 1 ? strnlen(p, static_cast<size_t>(size)) : std::strlen(p));
}

// Wide text of a value: up to its zero character, never past size bytes when size is
// known. Memory-manager blocks put the value at an odd address, so misaligned text is
// copied into scratch before it is read as char16_t.
std::u16string_view WideView(const void* p, int32_t size, std::u16string& scratch) {
  const auto* bytes = static_cast<const unsigned char*>(p);
  const size_t max_chars = size >= 2 ? static_cast<size_t>(size) / 2 : SIZE_MAX;
  size_t n = 0;
  while (n < max_chars && (bytes[2 * n] | bytes[2 * n + 1]) != 0) ++n;
  if (reinterpret_cast<uintptr_t>(p) % alignof(char16_t) == 0)
    return std::u16string_view(static_cast<const char16_t*>(p), n);
  scratch.resize(n);
  std::memcpy(scratch.data(), p, n * 2);
  return scratch;
}

int64_t TruncToInt64(double v) {
  if (!(v > -9223372036854775808.0 && v < 9223372036854775808.0)) throw EInvalidOp();
  return static_cast<int64_t>(v);
}

int32_t ToInt32Checked(int64_t v) {
  if (v < INT32_MIN || v > INT32_MAX) throw EIntOverflow();
  return static_cast<int32_t>(v);
}

double CheckedCurrency(double v) {
  if (!std::isfinite(v) || std::fabs(v) > txt::kMaxCurrency)
    throw txt::ConvertError("Currency value out of range");
  return v;
}

// Integer targets take the value truncated to their width, without a range check.
void PutInteger(Converted& out, int t, int64_t v) {
  out.size = StoreIntegerValue(t, v, out.fixed);
  out.in_bytes = false;
}

void PutFloat(Converted& out, int t, double v) {
  switch (t) {
    case stSingle:
      // Beyond FLT_MAX (after rounding) a float cannot hold the value.
      if (std::isfinite(v) && std::fabs(v) >= 0x1.ffffffp127) throw EIntOverflow();
      out.PutFixed(static_cast<float>(v));
      break;
    case stExtended: {
      unsigned char e[10];
      DoubleToExtended(v, e);
      out.PutRaw(e, 10);
      break;
    }
    default:
      out.PutFixed(v);
      break;
  }
}

void PutLogical(Converted& out, bool v) { out.PutFixed(static_cast<int16_t>(v ? -1 : 0)); }

void PutDateTime(Converted& out, int32_t date, int32_t time) {
  out.PutFixed(TVelDateTimeValue{date, time});
}

void PutTextAs(Converted& out, int t, std::string_view text) {
  if (IsWideStringDataType(t))
    out.PutWide(txt::Cp874ToUtf16(text));
  else
    out.PutText(text);
}

char FoldAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool TextIsTrue(std::string_view text) {
  if (text.size() == 1) return text[0] == '1';
  if (text.size() != 4) return false;
  return FoldAscii(text[0]) == 'T' && FoldAscii(text[1]) == 'R' && FoldAscii(text[2]) == 'U' &&
         FoldAscii(text[3]) == 'E';
}

bool FromText(std::string_view text, int t, Converted& out) {
  if (IsStringDataType(t)) {
    PutTextAs(out, t, text);
  } else if (IsIntegerDataType(t)) {
    // The 32-bit parse serves every integer target but LARGEINT.
    PutInteger(out, t, t == stLargeInt ? txt::StrToInt64(text) : txt::StrToInt(text));
  } else if (IsFloatDataType(t)) {
    PutFloat(out, t, txt::StrToFloat(text, '.'));
  } else if (t == stDate) {
    out.PutFixed(DateTimeToDateValue(txt::StrToDate(text)));
  } else if (t == stTime) {
    out.PutFixed(DateTimeToTimeValue(txt::StrToTime(text)));
  } else if (t == stDateTime) {
    out.PutFixed(DateTimeToDateTimeValue(txt::StrToDateTime(text)));
  } else if (t == stBlob) {
    out.PutText(text);
  } else if (t == stLogical) {
    PutLogical(out, TextIsTrue(text));
  } else if (t == stCurrency) {
    out.PutFixed(txt::StrToCurr(text));
  } else {
    return false;
  }
  return true;
}

bool FromInteger(int64_t v, int t, Converted& out) {
  if (IsStringDataType(t)) {
    PutTextAs(out, t, txt::IntToStr(v));
  } else if (IsIntegerDataType(t)) {
    PutInteger(out, t, v);
  } else if (IsFloatDataType(t)) {
    PutFloat(out, t, static_cast<double>(v));
  } else if (t == stDate || t == stTime) {
    // A date or time value is an int32: a wider value does not fit and is refused.
    out.PutFixed(ToInt32Checked(v));
  } else if (t == stDateTime) {
    PutDateTime(out, ToInt32Checked(v), 0);
  } else if (t == stLogical) {
    PutLogical(out, v != 0);
  } else if (t == stCurrency) {
    out.PutFixed(CheckedCurrency(static_cast<double>(v)));
  } else {
    return false;
  }
  return true;
}

bool FromFloat(double v, int t, Converted& out) {
  if (IsStringDataType(t)) {
    PutTextAs(out, t, txt::FloatToStr(v));
  } else if (IsIntegerDataType(t)) {
    PutInteger(out, t, TruncToInt64(v));
  } else if (IsFloatDataType(t)) {
    PutFloat(out, t, v);
  } else if (t == stDate) {
    out.PutFixed(ToInt32Checked(TruncToInt64(v)));
  } else if (t == stTime) {
    out.PutFixed(static_cast<int32_t>(TruncToInt64(v) % kMSecsPerDay));
  } else if (t == stDateTime) {
    int32_t date = ToInt32Checked(TruncToInt64(v));
    const double whole = std::trunc(v);
    // The nearest millisecond: a fraction of a day is rarely exact in a double, and
    // cutting it would turn 10:00 into 09:59:59.999.
    int64_t time = TruncToInt64(std::nearbyint((v - whole) * kMSecsPerDay));
    if (time >= kMSecsPerDay) {  // a fraction that rounds up to a whole day
      date = CheckedAdd32(date, 1);
      time -= kMSecsPerDay;
    } else if (time <= -kMSecsPerDay) {
      date = CheckedSub32(date, 1);
      time += kMSecsPerDay;
    }
    PutDateTime(out, date, static_cast<int32_t>(time));
  } else if (t == stLogical) {
    PutLogical(out, v != 0);
  } else if (t == stCurrency) {
    // An amount of money has four decimals, as one read from text has.
    out.PutFixed(txt::RoundCurrency(v));
  } else {
    return false;
  }
  return true;
}

bool FromDate(int32_t v, int t, Converted& out) {
  if (IsStringDataType(t)) {
    PutTextAs(out, t, v == EmptyDateValue ? std::string() : txt::DateToStr(DateValueToDateTime(v)));
  } else if (IsIntegerDataType(t)) {
    PutInteger(out, t, v);
  } else if (IsFloatDataType(t)) {
    PutFloat(out, t, v);
  } else if (t == stDate || t == stTime) {
    out.PutFixed(t == stDate ? v : v % kMSecsPerDay);
  } else if (t == stDateTime) {
    PutDateTime(out, v, 0);
  } else if (t == stLogical) {
    PutLogical(out, v != EmptyDateValue);
  } else if (t == stCurrency) {
    out.PutFixed(static_cast<double>(v));
  } else {
    return false;
  }
  return true;
}

bool FromTime(int32_t v, int t, Converted& out) {
  if (IsStringDataType(t)) {
    PutTextAs(out, t, v == 0 ? std::string() : txt::TimeToStr(TimeValueToDateTime(v)));
  } else if (IsIntegerDataType(t)) {
    PutInteger(out, t, v);
  } else if (IsFloatDataType(t)) {
    PutFloat(out, t, v);
  } else if (t == stDate || t == stTime) {
    out.PutFixed(v);
  } else if (t == stDateTime) {
    PutDateTime(out, EmptyDateValue, v);
  } else if (t == stLogical) {
    PutLogical(out, v != 0);
  } else if (t == stCurrency) {
    out.PutFixed(static_cast<double>(v));
  } else {
    return false;
  }
  return true;
}

double DateTimeValueAsFloat(const TVelDateTimeValue& v) {
  return 0.0 + (v.date != EmptyDateValue ? static_cast<double>(v.date) : 0.0) +
         static_cast<double>(v.time) / kMSecsPerDay;
}

bool FromDateTime(const TVelDateTimeValue& v, int t, Converted& out) {
  if (IsStringDataType(t)) {
    std::string text;
    if (v.date == EmptyDateValue) {
      // No date: the time alone (a TIME made into a DATETIME reads back as its time).
      if (v.time != 0) text = txt::TimeToStr(TimeValueToDateTime(v.time));
    } else {
      text = txt::DateTimeToStr(DateTimeValueToDateTime(v));
    }
    PutTextAs(out, t, text);
  } else if (IsIntegerDataType(t)) {
    PutInteger(out, t, v.date);
  } else if (IsFloatDataType(t)) {
    PutFloat(out, t, DateTimeValueAsFloat(v));
  } else if (t == stDate) {
    out.PutFixed(v.date);
  } else if (t == stTime) {
    out.PutFixed(v.time);
  } else if (t == stDateTime) {
    out.PutFixed(v);
  } else if (t == stLogical) {
    PutLogical(out, v.date != EmptyDateValue || v.time != 0);
  } else if (t == stCurrency) {
    out.PutFixed(txt::RoundCurrency(DateTimeValueAsFloat(v)));
  } else {
    return false;
  }
  return true;
}

bool FromLogical(const void* p, int t, Converted& out) {
  const bool v = LoadValue<int16_t>(p) != 0;
  if (IsStringDataType(t)) {
    PutTextAs(out, t, v ? "True" : "False");
  } else if (IsIntegerDataType(t)) {
    PutInteger(out, t, v ? 1 : 0);
  } else if (IsFloatDataType(t)) {
    PutFloat(out, t, v ? 1.0 : 0.0);
  } else if (t == stLogical) {
    out.PutRaw(p, 2);
  } else {
    return false;
  }
  return true;
}

// A currency value is a double: to numbers and logical it converts as one. It has its own
// text form, keeps its value unchecked, and has no date reading.
bool FromCurrency(double v, int t, Converted& out) {
  if (IsStringDataType(t)) {
    PutTextAs(out, t, txt::CurrToStr(v));
  } else if (t == stCurrency) {
    out.PutFixed(v);
  } else if (IsDateTimeDataType(t)) {
    return false;
  } else {
    return FromFloat(v, t, out);
  }
  return true;
}

// The conversion matrix. Returns false when no conversion exists for the pair; throws
// whatever a failing conversion throws.
bool Convert(const void* source, int32_t size, int s, int t, Converted& out) {
  if (t < 1 || t > kMaxStorageType || t == stMemo || t == stWideMemo || t == stBytes ||
      t == stVarBytes)
    return false;
  if (source == nullptr) throw std::invalid_argument("no value");
  if (s == t && IsFixedSizeDataType(s)) {
    out.PutRaw(source, GetDataTypeSize(s, 0));
    return true;
  }
  switch (s) {
    case stChar:
    case stString:
      return FromText(std::string_view(static_cast<const char*>(source),
                                       TextLength(static_cast<const char*>(source), size)),
                      t, out);
    case stMemo: {
      // A MEMO is read by its real size when it is known, never past its buffer.
      const char* p = static_cast<const char*>(source);
      if (size >= 1 && (t == stChar || t == stString)) {
        out.PutText(std::string_view(p, static_cast<size_t>(size)));
        return true;
      }
      const size_t length = size >= 0 ? strnlen(p, static_cast<size_t>(size)) : std::strlen(p);
      return FromText(std::string_view(p, length), t, out);
    }
    case stWideChar:
    case stWideString: {
      std::u16string scratch;
      const std::u16string_view wide = WideView(source, size, scratch);
      if (t == stWideChar || t == stWideString || t == stBlob) {
        out.PutWide(wide);
        return true;
      }
      std::string narrow;
      if (!txt::Utf16ToCp874(wide, &narrow))
        throw txt::ConvertError("The text holds a character the database cannot store");
      return FromText(narrow, t, out);
    }
    case stShortInt:
    case stSmallInt:
    case stInteger:
    case stLargeInt:
    case stByte:
    case stWord:
    case stCardinal:
      return FromInteger(LoadIntegerValue(source, s), t, out);
    case stSingle:
    case stDouble:
    case stExtended:
      return FromFloat(LoadFloatValue(source, s), t, out);
    case stDate:
      return FromDate(LoadValue<int32_t>(source), t, out);
    case stTime:
      return FromTime(LoadValue<int32_t>(source), t, out);
    case stDateTime:
      return FromDateTime(LoadValue<TVelDateTimeValue>(source), t, out);
    case stLogical:
      return FromLogical(source, t, out);
    case stCurrency:
      return FromCurrency(LoadValue<double>(source), t, out);
    default:
      return false;
  }
}

[[noreturn]] void RaiseCast(TVelErrorCode code, int s, int t) {
  RaiseFmt(code, {StorageTypeToName(s), StorageTypeToName(t)});
}

// Convert with the error rules of ConvertDataValue: a value that does not convert (a text
// that does not parse, a number out of range, a missing value) is the cast error, and a pair
// with no conversion the other one. Whatever else fails (the memory manager, the heap) is
// not about the value and passes through as it was raised.
void ConvertOrRaise(const void* source, int32_t size, int s, int t, Converted& out) {
  bool converted;
  try {
    converted = Convert(source, size, s, t, out);
  } catch (const std::invalid_argument&) {  // a text that does not parse, no value
    RaiseCast(kErrCastFailed, s, t);
  } catch (const std::out_of_range&) {
    RaiseCast(kErrCastFailed, s, t);
  } catch (const std::overflow_error&) {  // EIntOverflow
    RaiseCast(kErrCastFailed, s, t);
  } catch (const std::range_error&) {
    RaiseCast(kErrCastFailed, s, t);
  } catch (const std::domain_error&) {  // EInvalidOp
    RaiseCast(kErrCastFailed, s, t);
  }
  if (!converted) RaiseCast(kErrCastNotSupported, s, t);
}

template <typename V>
TVelCompareResult Order(V a, V b) {
  if (a < b) return crLess;
  if (b < a) return crGreater;
  return crEqual;  // includes a not-a-number on either side
}

TVelCompareResult FromCollation(int r) { return r < 0 ? crLess : (r > 0 ? crGreater : crEqual); }

}  // namespace

TVelStorageType GetResultDataType(int left, int right, bool for_comparison) {
  if (left < 1 || left > kMaxStorageType || right < 1 || right > kMaxStorageType) return stNone;
  const int row = kColumnOfType[left];
  const int column = kColumnOfType[right];
  if (row < 0 || column < 0) return stNone;
  // For comparison, text against a date, time or date-time is read as that date type.
  if (for_comparison) {
    if (IsStringDataType(left) && IsDateTimeDataType(right))
      return static_cast<TVelStorageType>(right);
    if (IsStringDataType(right) && IsDateTimeDataType(left))
      return static_cast<TVelStorageType>(left);
  }
  return static_cast<TVelStorageType>(kResultTable[row][column]);
}

TVelSQLType GetResultSQLType(int left, int right, bool for_comparison) {
  const TVelStorageType left_storage = SQLTypeToStorageType(left);
  const TVelStorageType right_storage = SQLTypeToStorageType(right);
  const TVelStorageType result = GetResultDataType(left_storage, right_storage, for_comparison);
  if (result == stNone) return sqlNone;
  if (left_storage == result) return static_cast<TVelSQLType>(left);
  if (right_storage == result) return static_cast<TVelSQLType>(right);
  return StorageTypeToSQLType(result);
}

void ConvertDataValue(const void* source, int32_t source_size, int source_type, int target_type,
                      void*& out, int32_t& out_size) {
  out = nullptr;
  out_size = 0;
  Converted converted;
  ConvertOrRaise(source, source_size, source_type, target_type, converted);
  void* block = MemoryManager().GetMem(converted.size);
  std::memcpy(block, converted.Data(), static_cast<size_t>(converted.size));
  out = block;
  out_size = converted.size;
}

void ConvertDataValueFixed(const void* source, int32_t source_size, int source_type,
                           int target_type, void* out) {
  if (!IsFixedSizeDataType(target_type)) RaiseCast(kErrCastNotSupported, source_type, target_type);
  Converted converted;
  ConvertOrRaise(source, source_size, source_type, target_type, converted);
  std::memcpy(out, converted.Data(), static_cast<size_t>(converted.size));
}

bool IsReadableValue(const void* value, int type) {
  if (value == nullptr) return true;
  if (type == stDate) return IsCalendarDateValue(LoadValue<int32_t>(value));
  if (type == stDateTime) return IsCalendarDateValue(LoadValue<TVelDateTimeValue>(value).date);
  return true;
}

void CheckReadableValue(const void* value, int type, int source_type) {
  if (!IsReadableValue(value, type)) RaiseCast(kErrCastFailed, source_type, type);
}

bool IsHeldDateTime(TDateTime value, int type) {
  if (type == stTime) return std::isfinite(value);
  if (!IsDateTimeDataType(type)) return true;
  // The day number as DateTimeToDateValue cuts it toward zero, one day short of the top: a
  // time of day that rounds up to midnight moves to the next day.
  const double day = std::trunc(value) + kDateDelta;  // NaN stays NaN and fails both tests
  return day >= static_cast<double>(INT32_MIN) && day < static_cast<double>(INT32_MAX);
}

void CheckDateTimeHeld(TDateTime value, int type) {
  if (!IsHeldDateTime(value, type)) RaiseCast(kErrCastFailed, stDateTime, type);
}

TVelCompareResult CompareDataValues(const void* first, int first_type, bool first_null,
                                    const void* second, int second_type, bool second_null,
                                    int32_t /*locale*/, bool ignore_case, int32_t length_limit,
                                    int32_t first_size, int32_t second_size) {
  if (first_null) return second_null ? crBothNull : crFirstNull;
  if (second_null) return crSecondNull;

  int type = first_type;
  Converted first_converted, second_converted;
  if (first_type != second_type || first_type == stMemo) {
    type = GetResultDataType(first_type, second_type, true);
    if (type == stNone)
      RaiseFmt(kErrCannotCompareIncompatibleDataTypes,
               {StorageTypeToName(first_type), StorageTypeToName(second_type)});
    if (first == nullptr || second == nullptr) Raise(kErrValueIsNullCompareDataValues);
    if (first_type != type) {
      ConvertOrRaise(first, first_size, first_type, type, first_converted);
      first = first_converted.Data();
      first_size = first_converted.size;
    }
    if (second_type != type) {
      ConvertOrRaise(second, second_size, second_type, type, second_converted);
      second = second_converted.Data();
      second_size = second_converted.size;
    }
  }
  if (first == nullptr || second == nullptr) Raise(kErrValueIsNullCompareDataValues);

  switch (type) {
    case stChar:
    case stString: {
      const auto* a = static_cast<const char*>(first);
      const auto* b = static_cast<const char*>(second);
      return FromCollation(txt::ThaiCompare(std::string_view(a, TextLength(a, first_size)),
                                            std::string_view(b, TextLength(b, second_size)),
                                            ignore_case, length_limit));
    }
    case stWideChar:
    case stWideString: {
      std::u16string first_scratch, second_scratch;
      return FromCollation(txt::ThaiCompareWide(WideView(first, first_size, first_scratch),
                                                WideView(second, second_size, second_scratch),
                                                ignore_case, length_limit));
    }
    case stShortInt:
    case stSmallInt:
    case stInteger:
    case stLargeInt:
    case stByte:
    case stWord:
    case stCardinal:
      return Order(LoadIntegerValue(first, type), LoadIntegerValue(second, type));
    case stDate:
    case stTime:
      return Order(LoadValue<int32_t>(first), LoadValue<int32_t>(second));
    case stDateTime: {
      const auto a = LoadValue<TVelDateTimeValue>(first);
      const auto b = LoadValue<TVelDateTimeValue>(second);
      return a.date != b.date ? Order(a.date, b.date) : Order(a.time, b.time);
    }
    case stSingle:
    case stDouble:
    case stExtended:
    case stCurrency:
      return Order(LoadFloatValue(first, type), LoadFloatValue(second, type));
    case stLogical:
      return Order(LoadValue<int16_t>(first) != 0, LoadValue<int16_t>(second) != 0);
    default:
      RaiseFmt(kErrUnknownDataTypeCompareDataValues, {StorageTypeToName(type)});
  }
}

int CompareDataValuesAsInt(const void* first, int first_type, bool first_null, const void* second,
                           int second_type, bool second_null, int32_t locale, bool ignore_case,
                           int32_t length_limit, int32_t first_size, int32_t second_size) {
  switch (CompareDataValues(first, first_type, first_null, second, second_type, second_null, locale,
                            ignore_case, length_limit, first_size, second_size)) {
    case crLess:
    case crFirstNull:
      return -1;
    case crGreater:
    case crSecondNull:
      return 1;
    default:
      return 0;
  }
}

}  // namespace vel
