#pragma once
// Value conversion and comparison: every change of a value's storage type and every raw
// comparison of two stored values in the engine goes through here.
//
//  - GetResultDataType: the type two operands are brought to before an operator
//    (arithmetic) or a comparison; 0 when they cannot be combined.
//  - ConvertDataValue: the conversion matrix; the result is a new memory-manager block.
//  - CompareDataValues: raw comparison codes; text through the engine's Thai collation.
//
// Fixed-size values are compared and converted without touching the heap: these routines
// sit on the hot path of index maintenance and query evaluation.
#include <cstdint>
#include <string>

#include "engine/core/base/data_types.h"

namespace vel {

// Raw comparison codes.
enum TVelCompareResult : uint8_t {
  crEqual = 0,
  crLess = 1,        // first less than second
  crGreater = 2,     // first greater than second
  crFirstNull = 3,   // first null, second not
  crSecondNull = 4,  // second null, first not
  crBothNull = 5,
};

// The locale argument callers pass (the user default locale).
constexpr int32_t kUserDefaultLocale = 1024;

TVelStorageType GetResultDataType(int left, int right, bool for_comparison);
TVelSQLType GetResultSQLType(int left, int right, bool for_comparison);

// Converts a value of type source_type to target_type into a new memory-manager block
// owned by the caller (out, out_size). source_size is -1 when the caller has none; it
// matters for a MEMO source, whose bytes are then taken by their real size. Raises 30051
// when the conversion fails (a text that does not parse, an out-of-range value) and 30052
// when no conversion exists for the pair; the memory manager's errors and the heap's
// std::bad_alloc pass through as they were raised.
void ConvertDataValue(const void* source, int32_t source_size, int source_type, int target_type,
                      void*& out, int32_t& out_size);

// ConvertDataValue for a fixed-size target (integers, floats, dates and times, logical,
// currency) into the caller's buffer of GetDataTypeSize(target_type, 0) bytes, without
// allocating. Same errors as ConvertDataValue.
void ConvertDataValueFixed(const void* source, int32_t source_size, int source_type,
                           int target_type, void* out);

// Whether a value of storage type `type` can be read back as what its type says: a DATE, or
// the date part of a DATETIME, names a calendar day (IsCalendarDateValue); every other type,
// TIME included, always can. A date outside the calendar cannot be shown as text, so no
// field may take one (a comparison or a search key may still hold any day number).
bool IsReadableValue(const void* value, int type);
// Raises the cast error 30051, from source_type to `type`, when IsReadableValue is false.
void CheckReadableValue(const void* value, int type, int source_type);

// Whether a platform date-time (days from 30 December 1899, the time of day as the
// fraction) can be held as a value of storage type `type`: a DATE or DATETIME needs a day
// number of 32 bits (any day, in the calendar or not: a search key or a comparison may name
// day 0), a TIME (the time of day alone) any finite value. Other types pass. Whether a
// record may keep the day is IsReadableValue's question, asked where the record takes it.
bool IsHeldDateTime(TDateTime value, int type);
// Raises the cast error 30051 (from DATETIME to `type`) when IsHeldDateTime is false, rather
// than the integer overflow the cut to a day number would raise.
void CheckDateTimeHeld(TDateTime value, int type);

// Compares two raw values. A MEMO operand is read by its size when the size is given
// (>= 0), else up to its first zero. length_limit bounds both texts to that many
// characters; -1 compares whole texts. Raises 30044 for incompatible types, 30140 when a
// non-null operand has no buffer, 30047 for BLOB, wide memo and bytes values, and the
// conversion errors when an operand has to be converted and cannot be.
TVelCompareResult CompareDataValues(const void* first, int first_type, bool first_null,
                                    const void* second, int second_type, bool second_null,
                                    int32_t locale, bool ignore_case, int32_t length_limit,
                                    int32_t first_size = -1, int32_t second_size = -1);

// -1, 0 or 1 with nulls lowest and two nulls equal.
int CompareDataValuesAsInt(const void* first, int first_type, bool first_null, const void* second,
                           int second_type, bool second_null, int32_t locale, bool ignore_case,
                           int32_t length_limit, int32_t first_size = -1, int32_t second_size = -1);

}  // namespace vel
