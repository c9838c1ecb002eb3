#pragma once
// Numbers as text in the fixed regional settings (format_settings.h), never the host
// locale. Parsing is strict: leading and trailing spaces are allowed, nothing else beyond
// the number; a failure throws ConvertError.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace platform::text {

// A text that does not hold the value asked for.
class ConvertError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// Decimal integers with an optional sign. StrToInt refuses values outside int32.
int32_t StrToInt(std::string_view text);
int64_t StrToInt64(std::string_view text);
bool TryStrToInt(std::string_view text, int32_t* value);
bool TryStrToInt64(std::string_view text, int64_t* value);

std::string IntToStr(int64_t value);
std::string UIntToStr(uint64_t value);

// A float: [sign] digits [separator digits] [E [sign] digits], with the given decimal
// separator. Refuses results beyond the double range.
double StrToFloat(std::string_view text, char decimal_separator = '.');
bool TryStrToFloat(std::string_view text, double* value, char decimal_separator = '.');

// General format with 15 significant digits: fixed notation for magnitudes from 0.0001 up
// to 15 integer digits, else scientific ("1.5E20", "1E-5"); "NAN", "INF", "-INF" for the
// special values.
std::string FloatToStr(double value);

// Currency amounts: four decimals, range ±922,337,203,685,477.5807.
constexpr double kMaxCurrency = 922337203685477.5807;
// Parses with the settings' decimal separator, rounds to four decimals (halves to even),
// refuses amounts out of range.
double StrToCurr(std::string_view text);
// Rounded to four decimals, without trailing zeros ("12.5", "-3", "0.0001").
std::string CurrToStr(double value);
// Rounds to four decimals, halves to even; throws ConvertError when out of range or not
// a number.
double RoundCurrency(double value);

}  // namespace platform::text
