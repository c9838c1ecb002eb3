#pragma once
// The engine's data types.
//
// Two numberings exist. A storage type (TVelStorageType, 1 to 24) says how a value lies in
// memory, in a record buffer and in a TVelVariant. An SQL type (TVelSQLType, 1 to 36) is
// what a column is declared as; several SQL types share one storage type. One table of 60
// type names ties names, SQL types, storage types and the dataset field types together;
// every lookup scans it from the first row and the first match decides.
//
// Value layouts (little-endian, no padding):
//   1, 3   8-bit (CP874) text, then a zero byte           size = length + 1
//   2, 4   UTF-16 text, then a zero character             size = 2 * (length + 1)
//   5..11  integers of 1, 2, 4, 8 bytes (signed 5..8, unsigned 9..11)
//   12, 13 IEEE float and double; 14 the 10-byte x87 extended format
//   15     int32 date value: day 1 = 1 January 0001, 693594 = 30 December 1899
//   16     int32 time value: milliseconds since midnight, 0 .. 86,399,999
//   17     int32 date value, then int32 time value
//   18..20 BLOBs: 10 bytes in a record buffer
//   21     int16 logical: 0 false, -1 true (any non-zero reads as true)
//   22     currency held as an 8-byte double (not a scaled integer)
//   23, 24 raw bytes of the declared size
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/dataset/value.h"

namespace vel {

enum TVelStorageType : uint8_t {
  stNone = 0,
  stChar = 1,
  stWideChar = 2,
  stString = 3,
  stWideString = 4,
  stShortInt = 5,
  stSmallInt = 6,
  stInteger = 7,
  stLargeInt = 8,
  stByte = 9,
  stWord = 10,
  stCardinal = 11,
  stSingle = 12,
  stDouble = 13,
  stExtended = 14,
  stDate = 15,
  stTime = 16,
  stDateTime = 17,
  stBlob = 18,
  stMemo = 19,
  stWideMemo = 20,
  stLogical = 21,
  stCurrency = 22,
  stBytes = 23,
  stVarBytes = 24,
};
constexpr int kMaxStorageType = 24;

enum TVelSQLType : uint8_t {
  sqlNone = 0,
  sqlChar = 1,
  sqlString = 2,
  sqlWideChar = 3,
  sqlWideString = 4,
  sqlShortInt = 5,
  sqlSmallInt = 6,
  sqlInteger = 7,
  sqlLargeInt = 8,
  sqlByte = 9,
  sqlWord = 10,
  sqlCardinal = 11,
  sqlAutoInc = 12,
  sqlAutoIncShortInt = 13,
  sqlAutoIncSmallInt = 14,
  sqlAutoIncInteger = 15,
  sqlAutoIncLargeInt = 16,
  sqlAutoIncByte = 17,
  sqlAutoIncWord = 18,
  sqlAutoIncCardinal = 19,
  sqlSingle = 20,
  sqlFloat = 21,
  sqlExtended = 22,
  sqlLogical = 23,
  sqlCurrency = 24,
  sqlDate = 25,
  sqlTime = 26,
  sqlDateTime = 27,
  sqlTimeStamp = 28,
  sqlBytes = 29,
  sqlVarBytes = 30,
  sqlBlob = 31,
  sqlGraphic = 32,
  sqlMemo = 33,
  sqlFormattedMemo = 34,
  sqlWideMemo = 35,
  sqlGuid = 36,
};
constexpr int kMaxSQLType = 36;

// The dataset components' field types are the dataset contract's (the ordinal is what
// error 30289 prints).
using platform::dataset::TFieldType;
using enum platform::dataset::TFieldType;

// One row of the type table.
struct TSQLFieldType {
  const char* name;
  TVelSQLType sql_type;
  TVelStorageType storage_type;
  TFieldType field_type;
};
constexpr int kSQLFieldTypeCount = 60;
// The 60 rows in lookup order.
const TSQLFieldType* SQLFieldTypes();

// The platform date-time: days since 30 December 1899, the fraction being the time of day.
// For days before that date the fraction still counts forward from midnight (-1.25 is
// 29 December 1899, 06:00).
using TDateTime = double;

// The date-time value of storage type 17.
struct TVelDateTimeValue {
  int32_t date;
  int32_t time;
};
static_assert(sizeof(TVelDateTimeValue) == 8);

constexpr int32_t kDateDelta = 693594;  // date value of 30 December 1899
constexpr int32_t kMSecsPerDay = 86400000;
// A date value meaning "no date" to the conversions (TIME → DATETIME gives it).
constexpr int32_t EmptyDateValue = INT32_MIN;
// The days a date value can name: day 1 is 1 January 0001 and day 3,652,059 is
// 31 December 9999, the calendar the date texts are read and written in. A DATE field, and
// the date part of a DATETIME field, holds one of them: any other day number (0, a
// negative one, EmptyDateValue, one past the year 9999) has no date to show.
constexpr int32_t kFirstDateValue = 1;
constexpr int32_t kLastDateValue = 3652059;
inline bool IsCalendarDateValue(int32_t date_value) {
  return date_value >= kFirstDateValue && date_value <= kLastDateValue;
}

// ---------------------------------------------------------------------------------------
// Arithmetic errors. Integer arithmetic in the engine is overflow-checked at the 32/64-bit
// computation width and raises EIntOverflow instead of wrapping. These are deliberately
// not EVelException: operations that turn platform errors into an engine error (the
// division of TVelVariant) recognise them that way.
class EIntOverflow : public std::overflow_error {
 public:
  EIntOverflow() : std::overflow_error("Integer overflow") {}
  // The same error with what overflowed, for messages that name the values.
  explicit EIntOverflow(const std::string& what) : std::overflow_error(what) {}
};
class EDivByZero : public std::domain_error {
 public:
  EDivByZero() : std::domain_error("Division by zero") {}
};
class EZeroDivide : public std::domain_error {
 public:
  EZeroDivide() : std::domain_error("Floating point division by zero") {}
};
class EInvalidOp : public std::domain_error {
 public:
  EInvalidOp() : std::domain_error("Invalid floating point operation") {}
};

// Overflow-checked int32/int64 arithmetic (raise EIntOverflow).
int32_t CheckedAdd32(int32_t a, int32_t b);
int32_t CheckedSub32(int32_t a, int32_t b);
int32_t CheckedMul32(int32_t a, int32_t b);
int64_t CheckedAdd64(int64_t a, int64_t b);
int64_t CheckedMul64(int64_t a, int64_t b);
uint32_t CheckedAddU32(uint32_t a, uint32_t b);
uint32_t CheckedMulU32(uint32_t a, uint32_t b);

// ---------------------------------------------------------------------------------------
// The 10-byte extended float, converted in software (never through long double, whose
// format differs between platforms). Conversion to double rounds to nearest, ties to even;
// values beyond double's range become infinities, tiny ones denormals or zero.
struct TVelExtended {
  uint8_t bytes[10];
};
static_assert(sizeof(TVelExtended) == 10);
double ExtendedToDouble(const void* ten_bytes);
void DoubleToExtended(double value, void* ten_bytes);
inline TVelExtended DoubleToExtended(double value) {
  TVelExtended e;
  DoubleToExtended(value, e.bytes);
  return e;
}

// ---------------------------------------------------------------------------------------
// Type-table lookups (first match decides).
TVelStorageType SQLTypeToStorageType(int sql_type);      // 0 when none
TVelSQLType StorageTypeToSQLType(int storage_type);      // 0 when none
TVelSQLType FieldTypeToSQLType(TFieldType field_type);   // raises 30289 when none
TFieldType SQLTypeToFieldType(int sql_type);             // ftUnknown when none
const std::string& SQLTypeToName(int sql_type);          // "Unknown" when none
const std::string& StorageTypeToName(int storage_type);  // "Unknown" when none

// Bytes a value of the storage type takes; types 23 and 24 return the declared size.
// Raises 30050 for a code outside 1 to 24.
int32_t GetDataTypeSize(int storage_type, int32_t declared_size);

// Copies a value into a new memory-manager block owned by the caller. Text types take the
// address of zero-terminated text; every other type the address of the value. Sets out and
// out_size. Raises 30015 when the block cannot be taken (never leaves a silent null) and
// 30054 when the copy fails after that.
void CopyDataValue(int storage_type, const void* source, void*& out, int32_t& out_size);

// Predicates.
constexpr bool IsStringDataType(int t) { return t >= 1 && t <= 4; }
constexpr bool IsWideStringDataType(int t) { return t == 2 || t == 4; }
constexpr bool IsNumericDataType(int t) { return (t >= 5 && t <= 14) || t == 22; }
constexpr bool IsDateTimeDataType(int t) { return t >= 15 && t <= 17; }
constexpr bool IsBlobDataType(int t) { return t >= 18 && t <= 20; }
constexpr bool IsIntegerDataType(int t) { return t >= 5 && t <= 11; }
constexpr bool IsFloatDataType(int t) { return t >= 12 && t <= 14; }
// Types whose every value takes GetDataTypeSize(t, 0) bytes.
constexpr bool IsFixedSizeDataType(int t) { return (t >= 5 && t <= 17) || t == 21 || t == 22; }
constexpr bool IsStringSQLType(int t) { return (t >= 1 && t <= 4) || t == 36; }
constexpr bool IsWideStringSQLType(int t) { return t == 3 || t == 4; }
constexpr bool IsBytesSQLType(int t) { return t == 29 || t == 30; }
constexpr bool IsStringOrBytesSQLType(int t) { return IsStringSQLType(t) || IsBytesSQLType(t); }
constexpr bool IsAutoincSQLType(int t) { return t >= 12 && t <= 19; }
constexpr bool IsBlobSQLType(int t) { return t >= 31 && t <= 35; }
constexpr bool IsComparableSQLType(int t) { return (t >= 1 && t <= 28) || (t >= 33 && t <= 35); }

// ---------------------------------------------------------------------------------------
// Reading and writing fixed-size values in their layout. Values in memory-manager blocks
// and record buffers sit at any address, so every access goes through memcpy. Inline: they
// sit on the hot path of conversion, comparison and arithmetic.
template <typename V>
V LoadValue(const void* p) {
  V v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The value of an integer type (5 to 11), widened to 64 bits.
inline int64_t LoadIntegerValue(const void* p, int t) {
  switch (t) {
    case stShortInt:
      return LoadValue<int8_t>(p);
    case stSmallInt:
      return LoadValue<int16_t>(p);
    case stInteger:
      return LoadValue<int32_t>(p);
    case stLargeInt:
      return LoadValue<int64_t>(p);
    case stByte:
      return LoadValue<uint8_t>(p);
    case stWord:
      return LoadValue<uint16_t>(p);
    default:  // stCardinal
      return LoadValue<uint32_t>(p);
  }
}

// The value of a float type (12 to 14) or currency (22) as a double.
inline double LoadFloatValue(const void* p, int t) {
  switch (t) {
    case stSingle:
      return LoadValue<float>(p);
    case stExtended:
      return ExtendedToDouble(p);
    default:  // stDouble, stCurrency
      return LoadValue<double>(p);
  }
}

// Stores v as integer type t (5 to 11), truncated to the type's width without a range
// check; returns the bytes written.
inline int32_t StoreIntegerValue(int t, int64_t v, void* out) {
  const uint64_t u = static_cast<uint64_t>(v);
  auto put = [out](auto x) {
    std::memcpy(out, &x, sizeof x);
    return static_cast<int32_t>(sizeof x);
  };
  switch (t) {
    case stShortInt:
      return put(static_cast<int8_t>(u));
    case stSmallInt:
      return put(static_cast<int16_t>(u));
    case stInteger:
      return put(static_cast<int32_t>(u));
    case stLargeInt:
      return put(v);
    case stByte:
      return put(static_cast<uint8_t>(u));
    case stWord:
      return put(static_cast<uint16_t>(u));
    default:  // stCardinal
      return put(static_cast<uint32_t>(u));
  }
}

// ---------------------------------------------------------------------------------------
// Date and time encodings. Date arithmetic is int32 and overflow-checked (EIntOverflow):
// DateValueToDateTime(EmptyDateValue) raises.
TDateTime DateValueToDateTime(int32_t date_value);
int32_t DateTimeToDateValue(TDateTime value);
TDateTime TimeValueToDateTime(int32_t time_value);
// Rounds halves to even; a time that rounds up to 86,400,000 ms is midnight (0).
int32_t DateTimeToTimeValue(TDateTime value);
TDateTime DateTimeValueToDateTime(const TVelDateTimeValue& value);
// A time of day that rounds up to 86,400,000 ms carries into the next day.
TVelDateTimeValue DateTimeToDateTimeValue(TDateTime value);

// ---------------------------------------------------------------------------------------
// LIKE. "%" matches any run of characters, "_" any one character; no escape character.
// Characters are compared as the engine's text comparison compares them (ASCII letters
// folded when ignoring case). Two quirks are kept on purpose: the empty text matches only
// the patterns "" and "%", and a run of two or more "%" at the end of the pattern must
// match at least one character ('a' LIKE 'a%%' is false).
// Runs in O(text × pattern) time without recursion.
bool MatchLike(std::string_view text, std::string_view pattern, bool ignore_case);
bool MatchLikeWide(std::u16string_view text, std::u16string_view pattern, bool ignore_case);
// Zero-terminated forms.
bool MatchLike(const char* text, const char* pattern, bool ignore_case);
bool MatchLikeWide(const char16_t* text, const char16_t* pattern, bool ignore_case);

}  // namespace vel
