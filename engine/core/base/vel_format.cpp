/*
 * Expands printf-like directives from a list of typed arguments. Format walks the text once,
 * copies plain characters and parses flag, width, precision and letter in that fixed order. The
 * letter selects integer, float or text output, and Pad applies the width last. Arguments are
 * consumed in order and surplus ones are ignored; a fault throws FormatError and the partial
 * output is lost.
 */
#include "engine/core/base/vel_format.h"

#include <cstdio>

namespace vel {

namespace {

// Widens only: text already at or over the width, counted in bytes, comes back whole.
std::string Pad(std::string text, int width, bool left) {
  if (width > 0 && static_cast<int>(text.size()) < width) {
    std::string fill(width - text.size(), ' ');
    text = left ? text + fill : fill + text;
  }
  return text;
}

std::string IntegerText(int64_t v, char kind, int precision) {
  std::string digits;
  bool negative = false;
  if (kind == 'x') {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%llX", static_cast<unsigned long long>(v));
    digits = buf;
  } else if (kind == 'u') {
    digits = std::to_string(static_cast<uint64_t>(static_cast<uint32_t>(v)));
    // Values outside 32 bits are printed again from all 64 bits, so -1 gives 18446744073709551615.
    if (v < 0 || v > UINT32_MAX) digits = std::to_string(static_cast<uint64_t>(v));
  } else {
    negative = v < 0;
    // Negating as unsigned keeps the lowest int64_t, whose magnitude has no signed form, from
    // overflowing.
    uint64_t mag = negative ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    digits = std::to_string(mag);
  }
  // Precision is a minimum digit count and the sign is added afterwards: -5 with precision 3 gives
  // "-005". The cast keeps the comparison signed, so -1 (none given) adds nothing.
  if (precision > static_cast<int>(digits.size()))
    digits.insert(0, precision - digits.size(), '0');
  return negative ? "-" + digits : digits;
}

std::string FloatText(double v, char kind, int precision) {
  char buf[512];
  switch (kind) {
    case 'f':
    case 'm':
      std::snprintf(buf, sizeof buf, "%.*f", precision < 0 ? 2 : precision, v);
      return buf;
    case 'e':
      std::snprintf(buf, sizeof buf, "%.*E", precision < 0 ? 15 : precision, v);
      return buf;
    case 'n': {
      std::snprintf(buf, sizeof buf, "%.*f", precision < 0 ? 2 : precision, v);
      // Thousands separators in the fixed regional settings: ",". Built forward into a new
      // string: inserting in place trips a false -Wrestrict in GCC 12.
      const std::string plain = buf;
      const size_t start = (plain[0] == '-') ? 1 : 0;
      size_t dot = plain.find('.');
      // With precision 0 there is no point, and the whole text counts as integer digits.
      if (dot == std::string::npos) dot = plain.size();
      std::string s = plain.substr(0, start);
      for (size_t i = start; i < dot; ++i) {
        // A comma goes in wherever a multiple of three digits remains: 1234567.50 has its point at
        // 7, so commas precede positions 1 and 4, giving 1,234,567.50. The start test prevents a
        // leading comma in 123456.
        if (i > start && (dot - i) % 3 == 0) s += ',';
        s += plain[i];
      }
      s += plain.substr(dot);
      return s;
    }
    default:  // 'g'
      std::snprintf(buf, sizeof buf, "%.*G", precision < 0 ? 15 : precision, v);
      return buf;
  }
}

}  // namespace

std::string Format(std::string_view format, const std::vector<FormatArg>& args) {
  std::string out;
  size_t next = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    char c = format[i];
    if (c != '%') {
      out += c;
      continue;
    }
    if (++i >= format.size()) throw FormatError("format ends inside a directive");
    // Only an immediate second percent sign is a literal, and it uses no argument; "%5%" ends in
    // an error.
    if (format[i] == '%') {
      out += '%';
      continue;
    }
    bool left = false;
    if (format[i] == '-') {
      left = true;
      ++i;
    }
    int width = 0;
    while (i < format.size() && format[i] >= '0' && format[i] <= '9')
      width = width * 10 + (format[i++] - '0');
    // -1 lets each directive use its own default, while a point without digits means 0.
    int precision = -1;
    if (i < format.size() && format[i] == '.') {
      precision = 0;
      ++i;
      while (i < format.size() && format[i] >= '0' && format[i] <= '9')
        precision = precision * 10 + (format[i++] - '0');
    }
    if (i >= format.size()) throw FormatError("format ends inside a directive");
    char kind = static_cast<char>(format[i] | 0x20);  // directives are case-insensitive
    if (next >= args.size()) throw FormatError("too few arguments for the format");
    const auto& v = args[next++].value();
    std::string text;
    switch (kind) {
      case 'd':
      case 'u':
      case 'x':
        if (!std::holds_alternative<int64_t>(v)) throw FormatError("integer argument expected");
        text = IntegerText(std::get<int64_t>(v), kind, precision);
        break;
      case 'f':
      case 'g':
      case 'e':
      case 'n':
      case 'm':
        if (std::holds_alternative<double>(v))
          text = FloatText(std::get<double>(v), kind, precision);
        else if (std::holds_alternative<int64_t>(v))
          text = FloatText(static_cast<double>(std::get<int64_t>(v)), kind, precision);
        else
          throw FormatError("float argument expected");
        break;
      case 's':
        if (!std::holds_alternative<std::string>(v)) throw FormatError("text argument expected");
        text = std::get<std::string>(v);
        // For text, precision is a maximum in bytes: "%.3s" turns "abcdef" into "abc".
        if (precision >= 0 && static_cast<int>(text.size()) > precision) text.resize(precision);
        break;
      default:
        throw FormatError("unknown format directive");
    }
    out += Pad(std::move(text), width, left);
  }
  return out;
}

}  // namespace vel
