/*
 * Converts and describes the engine's values: how many bytes each storage type takes, how the type
 * numberings map to one another, and how extended floats, dates and times turn into doubles and
 * back. The type lookups all rest on one constant table, scanned from the top, with names cached
 * on first use. Size calculation feeds value copying, which measures the source, takes a block and
 * fills it. Integer steps that could overflow go through checked helpers that throw instead of
 * wrapping. LIKE matching stands apart: narrow and wide entry points share one template that
 * settles the special cases before the general matcher runs.
 */
#include "engine/core/base/data_types.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/core/base/error_codes.h"
#include "engine/core/base/memory_manager.h"
#include "engine/core/base/vel_exception.h"

namespace vel {

namespace {

// Row order is behaviour, because lookups stop at the first hit. For example, ftLargeint yields
// sqlLargeInt only because LARGEINT stands above CARDINAL and AUTOINCLARGEINT. Repeated names such
// as the second FLOAT row let another field type (ftBCD) find an SQL type; they never win a lookup
// by SQL type. The row count must equal kSQLFieldTypeCount: a larger count would add zeroed rows
// with a null name that match code 0.
constexpr TSQLFieldType kTypeTable[kSQLFieldTypeCount] = {
    {"CHAR", sqlChar, stChar, ftFixedChar},
    {"FIXEDCHAR", sqlChar, stChar, ftFixedChar},
    {"STRING", sqlString, stString, ftString},
    {"VARCHAR", sqlString, stString, ftString},
    {"VARCHAR2", sqlString, stString, ftString},
    {"WIDECHAR", sqlWideChar, stWideChar, ftWideString},
    {"FIXEDWIDECHAR", sqlWideChar, stWideChar, ftWideString},
    {"WIDESTRING", sqlWideString, stWideString, ftWideString},
    {"WIDEVARCHAR", sqlWideString, stWideString, ftWideString},
    {"SMALLINT", sqlSmallInt, stSmallInt, ftSmallint},
    {"SIGNEDINT16", sqlSmallInt, stSmallInt, ftSmallint},
    {"SHORTINT", sqlShortInt, stShortInt, ftSmallint},
    {"SIGNEDINT8", sqlShortInt, stShortInt, ftSmallint},
    {"INTEGER", sqlInteger, stInteger, ftInteger},
    {"SIGNEDINT32", sqlInteger, stInteger, ftInteger},
    {"LARGEINT", sqlLargeInt, stLargeInt, ftLargeint},
    {"INT64", sqlLargeInt, stLargeInt, ftLargeint},
    {"SIGNEDINT64", sqlLargeInt, stLargeInt, ftLargeint},
    {"WORD", sqlWord, stWord, ftWord},
    {"UNSIGNEDINT16", sqlWord, stWord, ftWord},
    {"BYTE", sqlByte, stByte, ftWord},
    {"UNSIGNEDINT8", sqlByte, stByte, ftWord},
    {"CARDINAL", sqlCardinal, stCardinal, ftLargeint},
    {"UNSIGNEDINT32", sqlCardinal, stCardinal, ftLargeint},
    {"AUTOINC", sqlAutoInc, stInteger, ftAutoInc},
    {"AUTOINCSHORTINT", sqlAutoIncShortInt, stShortInt, ftAutoInc},
    {"AUTOINCSMALLINT", sqlAutoIncSmallInt, stSmallInt, ftAutoInc},
    {"AUTOINCINTEGER", sqlAutoIncInteger, stInteger, ftAutoInc},
    {"AUTOINCLARGEINT", sqlAutoIncLargeInt, stLargeInt, ftLargeint},
    {"AUTOINCBYTE", sqlAutoIncByte, stByte, ftAutoInc},
    {"AUTOINCWORD", sqlAutoIncWord, stWord, ftAutoInc},
    {"AUTOINCCARDINAL", sqlAutoIncCardinal, stCardinal, ftAutoInc},
    {"FLOAT", sqlFloat, stDouble, ftFloat},
    {"FLOAT", sqlFloat, stDouble, ftBCD},
    {"SINGLE", sqlSingle, stSingle, ftFloat},
    {"DOUBLE", sqlFloat, stDouble, ftFloat},
    {"EXTENDED", sqlExtended, stExtended, ftFloat},
    {"LOGICAL", sqlLogical, stLogical, ftBoolean},
    {"BOOLEAN", sqlLogical, stLogical, ftBoolean},
    {"BOOL", sqlLogical, stLogical, ftBoolean},
    {"BIT", sqlLogical, stLogical, ftBoolean},
    {"CURRENCY", sqlCurrency, stCurrency, ftCurrency},
    {"MONEY", sqlCurrency, stCurrency, ftCurrency},
    {"DATE", sqlDate, stDate, ftDate},
    {"TIME", sqlTime, stTime, ftTime},
    {"DATETIME", sqlDateTime, stDateTime, ftDateTime},
    {"TIMESTAMP", sqlTimeStamp, stDateTime, ftTimeStamp},
    {"BYTES", sqlBytes, stBytes, ftBytes},
    {"VARBYTES", sqlVarBytes, stVarBytes, ftVarBytes},
    {"BLOB", sqlBlob, stBlob, ftBlob},
    {"BLOB", sqlBlob, stBlob, ftParadoxOle},
    {"BLOB", sqlBlob, stBlob, ftTypedBinary},
    {"BLOB", sqlBlob, stBlob, ftDBaseOle},
    {"GRAPHIC", sqlGraphic, stBlob, ftGraphic},
    {"MEMO", sqlMemo, stMemo, ftMemo},
    {"CLOB", sqlMemo, stMemo, ftMemo},
    {"FORMATTEDMEMO", sqlFormattedMemo, stMemo, ftFmtMemo},
    {"WIDEMEMO", sqlWideMemo, stWideMemo, ftBlob},
    {"WIDECLOB", sqlWideMemo, stWideMemo, ftMemo},
    {"GUID", sqlGuid, stChar, ftGuid},
};

// The string is a static local, so the returned reference stays valid after the call, as do the
// references into the cached tables.
const std::string& UnknownName() {
  static const std::string name = "Unknown";
  return name;
}

// Names resolved once by the first-match rule; index = code.
struct NameTables {
  // One slot more than the highest code lets a code serve directly as index. Slot 0 keeps
  // "Unknown", since no row carries code 0.
  std::array<std::string, kMaxStorageType + 1> storage;
  std::array<std::string, kMaxSQLType + 1> sql;
  NameTables() {
    for (int code = 0; code <= kMaxStorageType; ++code) {
      storage[code] = "Unknown";
      for (const auto& row : kTypeTable)
        if (row.storage_type == code) {
          storage[code] = row.name;
          break;
        }
    }
    for (int code = 0; code <= kMaxSQLType; ++code) {
      sql[code] = "Unknown";
      for (const auto& row : kTypeTable)
        if (row.sql_type == code) {
          sql[code] = row.name;
          break;
        }
    }
  }
};

// The tables are built on the first call, and C++ guarantees that concurrent first calls build
// them just once.
const NameTables& Names() {
  static const NameTables tables;
  return tables;
}

const TSQLFieldType* FirstRowWithSQLType(int sql_type) {
  for (const auto& row : kTypeTable)
    if (row.sql_type == sql_type) return &row;
  return nullptr;
}

// Rounds m / 2^shift to the nearest integer, ties to even.
uint64_t RoundShiftRight(uint64_t m, int shift) {
  if (shift <= 0) return m;
  // Any 64-bit m divided by 2^65 or more is below one half, so it rounds to 0.
  if (shift > 64) return 0;
  // Handled apart because shifting a 64-bit value by 64 is undefined. Exactly one half (m = 2^63)
  // is a tie and goes to the even 0.
  if (shift == 64) return m > (uint64_t{1} << 63) ? 1 : 0;
  const uint64_t q = m >> shift;
  const uint64_t r = m & ((uint64_t{1} << shift) - 1);
  const uint64_t half = uint64_t{1} << (shift - 1);
  // With shift 2, m = 6 is 1.5: q = 1 is odd and the remainder equals half, so the result is 2. m
  // = 10 is 2.5: q = 2 is even, so it stays 2.
  if (r > half || (r == half && (q & 1))) return q + 1;
  return q;
}

int32_t TruncToInt32(double value) {
  // NaN must be caught here: both range comparisons below are false for it, and it would reach a
  // cast that is undefined.
  if (std::isnan(value) || std::isinf(value)) throw EInvalidOp();
  const double t = std::trunc(value);
  // The range is tested after truncation, so 2147483647.9 is accepted as 2147483647 while
  // 2147483648.0 throws.
  if (t < static_cast<double>(INT32_MIN) || t > static_cast<double>(INT32_MAX))
    throw EIntOverflow();
  return static_cast<int32_t>(t);
}

// The time of day in the fraction of a platform date-time, which counts forward from
// midnight also for days before 30 December 1899.
double TimeFraction(TDateTime value) { return std::fabs(value - std::trunc(value)); }

template <typename C>
C FoldAscii(C c) {
  // Only a to z change. Accented and other non-ASCII letters pass through, so they match only
  // themselves even when case is ignored.
  return (c >= 'a' && c <= 'z') ? static_cast<C>(c - 'a' + 'A') : c;
}

// Standard LIKE matching ("%" any run including the empty one, "_" one character) by the
// greedy algorithm with one backtrack point: O(n × m) worst case, no recursion.
template <typename C>
bool MatchStandard(std::basic_string_view<C> t, std::basic_string_view<C> p, bool ignore_case) {
  size_t i = 0, j = 0;
  // star is the position of the latest "%" in the pattern, npos until one is seen; mark is the
  // text position where the part after that "%" is currently being tried.
  size_t star = std::basic_string_view<C>::npos, mark = 0;
  while (i < t.size()) {
    // Tested before the literal comparison, so a "%" in the pattern acts as a wildcard even when
    // the text has a "%" at the same place.
    if (j < p.size() && p[j] == C('%')) {
      star = j++;
      mark = i;
    } else if (j < p.size() && (p[j] == C('_') || t[i] == p[j] ||
                                (ignore_case && FoldAscii(t[i]) == FoldAscii(p[j])))) {
      ++i;
      ++j;
    } else if (star != std::basic_string_view<C>::npos) {
      // On a mismatch the last "%" takes one more character and matching resumes behind it. For
      // "aab" against "%ab", the first try fails at the second "a"; mark becomes 1 and "ab" then
      // matches. Earlier "%" signs need no retry, because the latest one can absorb whatever they
      // would have taken.
      j = star + 1;
      i = ++mark;
    } else {
      return false;
    }
  }
  while (j < p.size() && p[j] == C('%')) ++j;
  // The text is used up, so the match holds only if nothing but "%" signs was left in the pattern.
  return j == p.size();
}

// Single characters compare equal in the engine's collation exactly when they are the same
// character (every byte has its own weight), or the same ASCII letter when ignoring case.
template <typename C>
bool MatchLikeImpl(std::basic_string_view<C> t, std::basic_string_view<C> p, bool ignore_case) {
  // Must precede the empty-text test, which would otherwise reject "%" for an empty text.
  if (p.size() == 1 && p[0] == C('%')) return true;
  // Besides deciding empty texts, this guarantees at least one character below, so t.size() - 1
  // cannot wrap around.
  if (t.empty()) return p.empty();
  size_t trailing = 0;
  while (trailing < p.size() && p[p.size() - 1 - trailing] == C('%')) ++trailing;
  if (trailing < 2) return MatchStandard(t, p, ignore_case);
  // A run of two or more "%" at the end must take at least one character: the rest of the
  // pattern, followed by one "%", has to match the text without its last character.
  return MatchStandard(t.substr(0, t.size() - 1), p.substr(0, p.size() - trailing + 1),
                       ignore_case);
}

}  // namespace

// The table has no end marker; callers must stop after kSQLFieldTypeCount rows.
const TSQLFieldType* SQLFieldTypes() { return kTypeTable; }

// ---------------------------------------------------------------------------------------
// Checked arithmetic.

int32_t CheckedAdd32(int32_t a, int32_t b) {
  int32_t r;
  // The builtin returns true when the exact result does not fit r. Testing a plain signed sum
  // afterwards would be too late, since signed overflow is undefined.
  if (__builtin_add_overflow(a, b, &r)) throw EIntOverflow();
  return r;
}
int32_t CheckedSub32(int32_t a, int32_t b) {
  int32_t r;
  if (__builtin_sub_overflow(a, b, &r)) throw EIntOverflow();
  return r;
}
int32_t CheckedMul32(int32_t a, int32_t b) {
  int32_t r;
  if (__builtin_mul_overflow(a, b, &r)) throw EIntOverflow();
  return r;
}
int64_t CheckedAdd64(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_add_overflow(a, b, &r)) throw EIntOverflow();
  return r;
}
int64_t CheckedMul64(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_mul_overflow(a, b, &r)) throw EIntOverflow();
  return r;
}
uint32_t CheckedAddU32(uint32_t a, uint32_t b) {
  uint32_t r;
  // Unsigned arithmetic wraps without any error in C++: 4294967295 + 1 would quietly give 0
  // without this test.
  if (__builtin_add_overflow(a, b, &r)) throw EIntOverflow();
  return r;
}
uint32_t CheckedMulU32(uint32_t a, uint32_t b) {
  uint32_t r;
  if (__builtin_mul_overflow(a, b, &r)) throw EIntOverflow();
  return r;
}

// ---------------------------------------------------------------------------------------
// Extended floats. Layout: bytes 0-7 the 64-bit mantissa with an explicit integer bit
// (bit 63), bytes 8-9 the sign (bit 15) and the exponent (15 bits, bias 16383).

void DoubleToExtended(double value, void* ten_bytes) {
  const uint64_t bits = std::bit_cast<uint64_t>(value);
  const uint16_t sign = static_cast<uint16_t>((bits >> 48) & 0x8000);
  const int dexp = static_cast<int>((bits >> 52) & 0x7FF);
  const uint64_t frac = bits & ((uint64_t{1} << 52) - 1);
  uint64_t mantissa = 0;
  int exponent = 0;
  if (dexp == 0x7FF) {
    exponent = 0x7FFF;
    // A double's 52 fraction bits move up by 11 to sit just under bit 63, the integer bit that a
    // double leaves implicit. For infinity the fraction is zero and only bit 63 remains set.
    mantissa = (uint64_t{1} << 63) | (frac << 11);
    if (frac != 0) mantissa |= uint64_t{1} << 62;  // quiet NaN
  } else if (dexp == 0) {
    // Zero skips this block and keeps mantissa and exponent at 0; the sign is still written, so
    // -0.0 survives.
    if (frac != 0) {  // denormal double: normal as an extended
      const int lz = std::countl_zero(frac);
      mantissa = frac << lz;
      // A denormal double is frac × 2^-1074. The smallest one, frac = 1, has lz = 63, giving
      // exponent 15309, and 15309 - 16383 = -1074.
      exponent = 15372 - lz;
    }
  } else {
    mantissa = (uint64_t{1} << 63) | (frac << 11);
    // Swaps the double's bias for the extended one: 1.0 has dexp 1023 and becomes 16383.
    exponent = dexp - 1023 + 16383;
  }
  const uint16_t se = static_cast<uint16_t>(sign | exponent);
  auto* out = static_cast<uint8_t*>(ten_bytes);
  // Writing by shifts gives little-endian bytes on any host and puts no alignment demand on the
  // target.
  for (int i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(mantissa >> (8 * i));
  out[8] = static_cast<uint8_t>(se);
  out[9] = static_cast<uint8_t>(se >> 8);
}

double ExtendedToDouble(const void* ten_bytes) {
  const auto* in = static_cast<const uint8_t*>(ten_bytes);
  uint64_t m = 0;
  for (int i = 0; i < 8; ++i) m |= static_cast<uint64_t>(in[i]) << (8 * i);
  const uint16_t se = static_cast<uint16_t>(in[8] | (in[9] << 8));
  const bool negative = (se & 0x8000) != 0;
  const int e = se & 0x7FFF;
  const uint64_t sign = negative ? uint64_t{1} << 63 : 0;
  if (e == 0x7FFF) {
    // The shift drops the integer bit, so infinity is recognised by an empty fraction whether or
    // not that bit is set.
    if ((m << 1) == 0) return std::bit_cast<double>(sign | 0x7FF0000000000000ull);
    // A NaN keeps its sign and the top 52 bits of its fraction, and is always made quiet.
    return std::bit_cast<double>(sign | 0x7FF8000000000000ull | ((m << 1) >> 12));
  }
  // Zero has to leave here: its leading-zero count is 64, and the shift below would be undefined.
  if (m == 0) return std::bit_cast<double>(sign);
  // value = m × 2^(e' − 16446), with e' = 1 for the denormal exponent 0.
  const int lz = std::countl_zero(m);
  m <<= lz;
  const int unbiased = (e == 0 ? 1 : e) - 16383 - lz;  // value = 1.xxx × 2^unbiased
  uint64_t bits;
  if (unbiased > 1023) {
    bits = 0x7FF0000000000000ull;
  } else if (unbiased >= -1022) {
    const uint64_t mant = RoundShiftRight(m, 11);  // 2^52 .. 2^53
    // Adding rather than OR-ing lets a rounding carry reach the exponent. Just under 2.0, mant
    // rounds up to 2^53, the extra 2^52 raises the exponent field from 1023 to 1024, and the
    // result is 2.0. At the top of the range the same carry yields infinity.
    bits = (static_cast<uint64_t>(unbiased + 1023) << 52) + (mant - (uint64_t{1} << 52));
  } else {
    // Denormal double: f × 2^−1074 = m × 2^(unbiased − 63).
    bits = RoundShiftRight(m, -(unbiased - 63 + 1074));
  }
  return std::bit_cast<double>(sign | bits);
}

// ---------------------------------------------------------------------------------------
// Type table.

TVelStorageType SQLTypeToStorageType(int sql_type) {
  const TSQLFieldType* row = FirstRowWithSQLType(sql_type);
  return row ? row->storage_type : stNone;
}

// Not an inverse of SQLTypeToStorageType: sqlAutoInc maps to stInteger, but stInteger maps back to
// sqlInteger, whose row comes first.
TVelSQLType StorageTypeToSQLType(int storage_type) {
  for (const auto& row : kTypeTable)
    if (row.storage_type == storage_type) return row.sql_type;
  return sqlNone;
}

TVelSQLType FieldTypeToSQLType(TFieldType field_type) {
  for (const auto& row : kTypeTable)
    if (row.field_type == field_type) return row.sql_type;
  RaiseFmt(kErrUnknownDataTypeFieldTypeToSQLType, {std::to_string(static_cast<int>(field_type))});
}

TFieldType SQLTypeToFieldType(int sql_type) {
  // Field types that share an SQL type collapse to the first row's: ftParadoxOle leads to sqlBlob,
  // which leads back to ftBlob.
  const TSQLFieldType* row = FirstRowWithSQLType(sql_type);
  return row ? row->field_type : ftUnknown;
}

const std::string& SQLTypeToName(int sql_type) {
  // The argument is a plain int, so it is checked before it indexes the array.
  if (sql_type < 0 || sql_type > kMaxSQLType) return UnknownName();
  return Names().sql[sql_type];
}

const std::string& StorageTypeToName(int storage_type) {
  if (storage_type < 0 || storage_type > kMaxStorageType) return UnknownName();
  return Names().storage[storage_type];
}

int32_t GetDataTypeSize(int storage_type, int32_t declared_size) {
  switch (storage_type) {
    case stChar:
    case stString:
      return CheckedAdd32(declared_size, 1);
    case stWideChar:
    case stWideString:
      // declared_size counts characters, not bytes: 10 wide characters take 2 * (10 + 1) = 22
      // bytes. Both steps are checked, so an oversized length throws instead of giving a small
      // size.
      return CheckedMul32(2, CheckedAdd32(declared_size, 1));
    case stShortInt:
    case stByte:
      return 1;
    case stSmallInt:
    case stWord:
    case stLogical:
      return 2;
    case stInteger:
    case stCardinal:
    case stSingle:
    case stDate:
    case stTime:
      return 4;
    case stLargeInt:
    case stDouble:
    case stDateTime:
    case stCurrency:
      return 8;
    case stExtended:
    case stBlob:
    case stMemo:
    case stWideMemo:
      return 10;
    case stBytes:
    case stVarBytes:
      return declared_size;
    default:
      RaiseFmt(kErrUnknownDataTypeGetDataTypeSize, {StorageTypeToName(storage_type)});
  }
}

void CopyDataValue(int storage_type, const void* source, void*& out, int32_t& out_size) {
  // Cleared first, so every throwing path leaves the caller with a null pointer and size 0 rather
  // than old values.
  out = nullptr;
  out_size = 0;
  int32_t size;
  size_t copy_bytes;
  if (storage_type == stChar || storage_type == stString) {
    const size_t length = source ? std::strlen(static_cast<const char*>(source)) : 0;
    // Leaves room for the terminator, whose extra byte must still fit in int32.
    if (length > static_cast<size_t>(INT32_MAX - 1)) throw EIntOverflow();
    size = GetDataTypeSize(storage_type, static_cast<int32_t>(length));
    copy_bytes = static_cast<size_t>(size);
  } else if (storage_type == stWideChar || storage_type == stWideString) {
    size_t length = 0;
    // Bytewise: values in memory-manager blocks sit at odd addresses.
    if (source) {
      const auto* bytes = static_cast<const unsigned char*>(source);
      while ((bytes[2 * length] | bytes[2 * length + 1]) != 0) ++length;
    }
    // The largest length allowed, 1073741822, gives 2 * 1073741823 = 2147483646 bytes; one
    // character more would overflow int32.
    if (length > static_cast<size_t>(INT32_MAX / 2 - 1)) throw EIntOverflow();
    size = GetDataTypeSize(storage_type, static_cast<int32_t>(length));
    copy_bytes = static_cast<size_t>(size);
  } else {
    size = GetDataTypeSize(storage_type, 0);
    copy_bytes = static_cast<size_t>(size);
  }
  void* block;
  try {
    block = MemoryManager().GetMem(size);
  } catch (const EVelException& e) {
    // A value that cannot be stored must never turn into a silent null.
    if (e.NativeError() == 30015) throw;
    RaiseFmt(kErrGetMem, {e.Message()});
  }
  // A null source is refused only after the size and the block have been obtained, so an unknown
  // type or a memory failure is reported first. The block is released before raising, or it would
  // leak.
  if (source == nullptr) {
    MemoryManager().FreeAndNillMem(block);
    Raise(kErrCannotCopyDataInto);
  }
  std::memcpy(block, source, copy_bytes);
  out = block;
  out_size = size;
}

// ---------------------------------------------------------------------------------------
// Dates and times.

TDateTime DateValueToDateTime(int32_t date_value) {
  // Day 693594 becomes 0.0 and 693595 becomes 1.0.
  return static_cast<double>(CheckedSub32(date_value, kDateDelta));
}

int32_t DateTimeToDateValue(TDateTime value) {
  // Truncation toward zero suits days before the epoch: -1.25 gives -1 and so 693593, the day
  // whose 06:00 it names.
  return CheckedAdd32(TruncToInt32(value), kDateDelta);
}

TDateTime TimeValueToDateTime(int32_t time_value) {
  // The cast forces floating division; integer division would turn every time of day into 0.
  // 21,600,000 ms gives 0.25.
  const double days = static_cast<double>(time_value) / kMSecsPerDay;
  return days - std::trunc(days);
}

int32_t DateTimeToTimeValue(TDateTime value) {
  if (std::isnan(value) || std::isinf(value)) throw EInvalidOp();
  const double ms = std::nearbyint(TimeFraction(value) * kMSecsPerDay);
  // Only the time is returned, so a moment that rounds up to midnight becomes 0 with no carry into
  // a date; DateTimeToDateTimeValue does carry.
  return ms >= kMSecsPerDay ? 0 : static_cast<int32_t>(ms);
}

TDateTime DateTimeValueToDateTime(const TVelDateTimeValue& value) {
  const double date = DateValueToDateTime(value.date);
  const double time = std::fabs(TimeValueToDateTime(value.time));
  // Before the epoch the time is subtracted to keep the fraction counting forward from midnight:
  // date -1 with 06:00 gives -1.25, whereas adding would give -0.75, a moment on another day.
  return date < 0 ? date - time : date + time;
}

TVelDateTimeValue DateTimeToDateTimeValue(TDateTime value) {
  TVelDateTimeValue result;
  // Runs first because it also rejects NaN, infinities and days outside int32, so the time
  // calculation below needs no check of its own.
  result.date = DateTimeToDateValue(value);
  const double ms = std::nearbyint(TimeFraction(value) * kMSecsPerDay);
  if (ms >= kMSecsPerDay) {
    // The carry is right on both sides of the epoch: a moment just before midnight on day 693593
    // becomes day 693594 at time 0.
    result.date = CheckedAdd32(result.date, 1);
    result.time = 0;
  } else {
    result.time = static_cast<int32_t>(ms);
  }
  return result;
}

// ---------------------------------------------------------------------------------------
// LIKE.

bool MatchLike(std::string_view text, std::string_view pattern, bool ignore_case) {
  return MatchLikeImpl(text, pattern, ignore_case);
}

bool MatchLikeWide(std::u16string_view text, std::u16string_view pattern, bool ignore_case) {
  return MatchLikeImpl(text, pattern, ignore_case);
}

bool MatchLike(const char* text, const char* pattern, bool ignore_case) {
  // A null pointer is read as empty text, so a null text matches only the patterns "" and "%".
  return MatchLikeImpl(std::string_view(text ? text : ""), std::string_view(pattern ? pattern : ""),
                       ignore_case);
}

bool MatchLikeWide(const char16_t* text, const char16_t* pattern, bool ignore_case) {
  // Copied bytewise: the texts may sit at odd addresses inside memory-manager blocks.
  auto read = [](const char16_t* p) {
    std::u16string s;
    if (!p) return s;
    const auto* bytes = reinterpret_cast<const unsigned char*>(p);
    size_t n = 0;
    while ((bytes[2 * n] | bytes[2 * n + 1]) != 0) ++n;
    s.resize(n);
    std::memcpy(s.data(), p, n * 2);
    return s;
  };
  // The strings returned by read are temporaries that live until the end of this full expression,
  // which covers the call. Keeping the views in local variables first would leave them dangling.
  return MatchLikeImpl(std::u16string_view(read(text)), std::u16string_view(read(pattern)),
                       ignore_case);
}

}  // namespace vel
