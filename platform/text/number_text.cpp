#include "platform/text/number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/text/format_settings.h"

namespace platform::text {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

[[noreturn]] void Fail(std::string_view text, const char* what) {
  throw ConvertError("'" + std::string(text) + "' is not a valid " + what);
}

// Parses [sign] digits into a magnitude limited to max_magnitude.
bool ParseInteger(std::string_view text, uint64_t max_positive, uint64_t max_negative,
                  bool* negative, uint64_t* magnitude) {
  std::string_view s = Trim(text);
  *negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    *negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return false;
  const uint64_t limit = *negative ? max_negative : max_positive;
  uint64_t value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    if (value > (limit - digit) / 10) return false;
    value = value * 10 + digit;
  }
  *magnitude = value;
  return true;
}

std::string WithSign(bool negative, std::string digits) {
  if (negative) digits.insert(digits.begin(), '-');
  return digits;
}

}  // namespace

bool TryStrToInt64(std::string_view text, int64_t* value) {
  bool negative;
  uint64_t magnitude;
  if (!ParseInteger(text, static_cast<uint64_t>(INT64_MAX), uint64_t{1} << 63, &negative,
                    &magnitude))
    return false;
  *value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
  return true;
}

bool TryStrToInt(std::string_view text, int32_t* value) {
  bool negative;
  uint64_t magnitude;
  if (!ParseInteger(text, static_cast<uint64_t>(INT32_MAX), uint64_t{1} << 31, &negative,
                    &magnitude))
    return false;
  *value = static_cast<int32_t>(negative ? -static_cast<int64_t>(magnitude)
                                         : static_cast<int64_t>(magnitude));
  return true;
}

int32_t StrToInt(std::string_view text) {
  int32_t value;
  if (!TryStrToInt(text, &value)) Fail(text, "integer value");
  return value;
}

int64_t StrToInt64(std::string_view text) {
  int64_t value;
  if (!TryStrToInt64(text, &value)) Fail(text, "integer value");
  return value;
}

std::string IntToStr(int64_t value) {
  char buffer[24];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

std::string UIntToStr(uint64_t value) {
  char buffer[24];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

bool TryStrToFloat(std::string_view text, double* value, char decimal_separator) {
  std::string_view s = Trim(text);
  // Rebuilt with "." so the conversion never depends on the process locale.
  std::string normal;
  normal.reserve(s.size());
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    if (s[i] == '-') normal += '-';
    ++i;
  }
  int digits = 0;
  int first_significant = -1;  // decimal exponent of the first non-zero digit, plus one
  int integer_digits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
    if (first_significant < 0 && s[i] != '0') first_significant = 0;
    if (first_significant >= 0) ++integer_digits;
    normal += s[i++];
    ++digits;
  }
  int leading_fraction_zeros = 0;
  if (i < s.size() && s[i] == decimal_separator) {
    normal += '.';
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      if (first_significant < 0) {
        if (s[i] == '0')
          ++leading_fraction_zeros;
        else
          first_significant = 0;
      }
      normal += s[i++];
      ++digits;
    }
  }
  if (digits == 0) return false;
  long exponent = 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    normal += 'e';
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) normal += s[i++];
    int exponent_digits = 0;
    const size_t start = normal.size();
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      normal += s[i++];
      ++exponent_digits;
    }
    if (exponent_digits == 0) return false;
    // Only the magnitude matters for range decisions below; clamp long exponents.
    std::string_view e(normal.data() + start, normal.size() - start);
    if (e.size() > 6) e = "999999";
    std::from_chars(e.data(), e.data() + e.size(), exponent);
    if (normal[start - 1] == '-') exponent = -exponent;
  }
  if (i != s.size()) return false;
  double result = 0;
  auto parsed = std::from_chars(normal.data(), normal.data() + normal.size(), result);
  if (parsed.ptr != normal.data() + normal.size()) return false;
  if (parsed.ec == std::errc::result_out_of_range) {
    if (first_significant < 0) {
      result = 0;  // all zeros
    } else {
      const long magnitude =
          (integer_digits > 0 ? integer_digits : -leading_fraction_zeros) + exponent;
      if (magnitude > 0) return false;  // beyond the double range
      result = normal[0] == '-' ? -0.0 : 0.0;
    }
  } else if (parsed.ec != std::errc()) {
    return false;
  }
  *value = result;
  return true;
}

double StrToFloat(std::string_view text, char decimal_separator) {
  double value;
  if (!TryStrToFloat(text, &value, decimal_separator)) Fail(text, "floating point value");
  return value;
}

std::string FloatToStr(double value) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  if (value == 0) return "0";
  char buffer[40];
  auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 14);
  // buffer: [-]d.dddddddddddddde[+-]xx
  std::string_view s(buffer, result.ptr - buffer);
  const bool negative = s.front() == '-';
  if (negative) s.remove_prefix(1);
  const size_t e_pos = s.find('e');
  int exponent = 0;
  std::string_view e = s.substr(e_pos + 1);
  if (!e.empty() && e.front() == '+') e.remove_prefix(1);
  std::from_chars(e.data(), e.data() + e.size(), exponent);
  std::string digits;
  for (char c : s.substr(0, e_pos))
    if (c != '.') digits += c;
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  // Fixed notation while the number of integer digits (exponent + 1) is at most 15 and
  // at least -3 (0.0001 is fixed, 0.00001 scientific).
  const int decimal_exponent = exponent + 1;
  std::string out;
  if (decimal_exponent > 15 || decimal_exponent < -3) {
    out.append(digits, 0, 1);
    if (digits.size() > 1) out.append(1, '.').append(digits, 1);
    out.append(1, 'E').append(std::to_string(exponent));
  } else if (decimal_exponent <= 0) {
    out.append("0.").append(static_cast<size_t>(-decimal_exponent), '0').append(digits);
  } else if (static_cast<size_t>(decimal_exponent) >= digits.size()) {
    out.append(digits).append(decimal_exponent - digits.size(), '0');
  } else {
    out.append(digits, 0, decimal_exponent).append(1, '.').append(digits, decimal_exponent);
  }
  return WithSign(negative, out);
}

namespace {

// A decimal number (sign, digits, the separator and more digits, an exponent; already
// checked to be one) rounded half to even to four decimals, as it is written. False when
// the ten-thousandths do not fit below `limit`.
bool DecimalToCurrency(std::string_view s, char separator, uint64_t limit, double* value) {
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  std::string digits;
  long exponent = 0;
  size_t i = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) digits += s[i];
  if (i < s.size() && s[i] == separator)
    for (++i; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
      digits += s[i];
      --exponent;
    }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    long e = 0;
    bool e_negative = false;
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) e_negative = s[i++] == '-';
    for (; i < s.size(); ++i) e = std::min(e * 10 + (s[i] - '0'), 100000L);
    exponent += e_negative ? -e : e;
  }
  const size_t first = digits.find_first_not_of('0');
  digits = first == std::string::npos ? "" : digits.substr(first);
  exponent += 4;  // ten-thousandths
  // scaled = digits × 10^exponent, rounded half to even.
  size_t keep = digits.size();
  int first_dropped = 0;      // the digit right after the kept ones
  bool rest_dropped = false;  // any non-zero digit after that one
  if (exponent < 0) {
    const size_t cut = static_cast<size_t>(-exponent);
    if (cut > digits.size()) {
      keep = 0;  // the first dropped digit is an implied zero: rounds down
    } else {
      keep = digits.size() - cut;
      first_dropped = digits[keep] - '0';
      rest_dropped = digits.find_first_not_of('0', keep + 1) != std::string::npos;
    }
    exponent = 0;
  }
  if (keep + static_cast<size_t>(keep > 0 ? exponent : 0) > 19) return false;
  uint64_t scaled = 0;
  for (size_t k = 0; k < keep; ++k) scaled = scaled * 10 + static_cast<uint64_t>(digits[k] - '0');
  for (long k = 0; keep > 0 && k < exponent; ++k) {
    if (scaled > UINT64_MAX / 10) return false;
    scaled *= 10;
  }
  if (first_dropped > 5 || (first_dropped == 5 && (rest_dropped || (scaled & 1)))) ++scaled;
  if (scaled > limit) return false;
  // The double nearest the decimal amount: scaled / 10,000 in floating point would round
  // twice once scaled passes 2^53.
  std::string decimal = std::to_string(scaled);
  if (decimal.size() < 5) decimal.insert(0, 5 - decimal.size(), '0');
  decimal.insert(decimal.size() - 4, 1, '.');
  double result = 0;
  std::from_chars(decimal.data(), decimal.data() + decimal.size(), result);
  *value = negative ? -result : result;
  return true;
}

}  // namespace

double RoundCurrency(double value) {
  if (!std::isfinite(value) || std::fabs(value) > kMaxCurrency)
    throw ConvertError(FloatToStr(value) + " is not a valid currency amount");
  if (std::fabs(value) < 4294967296.0) {
    // Below 2^32 the scaled value is off by less than 0.01 from the amount's decimal
    // digits: unless it is near a half, its nearest integer is the rounding.
    const double scaled = value * 10000.0;
    const double nearest = std::nearbyint(scaled);
    if (std::fabs(scaled - nearest) < 0.49) return nearest / 10000.0;
  }
  // Rounded as the shortest decimal that reads back as this double is written, so an
  // amount keeps the value it holds and a half in its decimal digits rounds to even.
  char buffer[40];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
  double result = value;
  DecimalToCurrency(std::string_view(buffer, written.ptr - buffer), '.', UINT64_MAX, &result);
  return result;
}

double StrToCurr(std::string_view text) {
  // Parsed in decimal, so an amount like 0.00015 rounds as written (half to even), not as
  // its nearest binary fraction.
  double check;
  const char separator = DefaultFormatSettings().decimal_separator;
  if (!TryStrToFloat(text, &check, separator)) Fail(text, "currency value");
  double value;
  if (!DecimalToCurrency(Trim(text), separator, static_cast<uint64_t>(INT64_MAX), &value))
    Fail(text, "currency value");
  return value;
}

std::string CurrToStr(double value) {
  const double rounded = RoundCurrency(value);
  // The exact decimal expansion of the double at four places, so large amounts show the
  // digits they hold rather than the noise of scaling by 10,000.
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, rounded, std::chars_format::fixed, 4);
  std::string text(buffer, result.ptr);
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  if (text == "-0") text = "0";
  const size_t dot = text.find('.');
  if (dot != std::string::npos) text[dot] = DefaultFormatSettings().decimal_separator;
  return text;
}

}  // namespace platform::text
