/*
 * Formats numbers and texts through display pictures. A number picture is split into sections, and
 * each section needed is parsed into digit placeholders and literals. The value becomes a rounded
 * string of decimal digits, which is then laid over those placeholders. Rounding comes before the
 * choice of section, because a small value may round to zero and then takes the zero section or
 * loses its sign. Text masks skip all of this and are filled in a single pass.
 */
#include "toolkit/report/picture_format.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/text/format_settings.h"
#include "platform/text/number_text.h"

namespace toolkit::report {
namespace {

// One section of a number picture, parsed.
struct Token {
  bool digit = false;  // a placeholder
  char place = 0;      // '0' or '#'
  std::string literal;
};

struct Section {
  // Tokens stand in picture order on either side of the decimal point; neighbouring literals are
  // merged into one token.
  std::vector<Token> integer, fraction;
  bool grouping = false;
  bool has_point = false;
};

// Cuts the picture at semicolons outside quotes. The quote marks stay in the pieces because
// ParseSection still needs them to find literals. The result has at least one section, so callers
// may read sections[0] unchecked.
std::vector<std::string> SplitSections(std::string_view picture) {
  std::vector<std::string> sections(1);
  char quote = 0;
  for (char c : picture) {
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == ';') {
      sections.emplace_back();
      continue;
    }
    sections.back() += c;
  }
  return sections;
}

Section ParseSection(std::string_view text) {
  Section s;
  auto literal = [&](std::string piece) {
    auto& list = s.has_point ? s.fraction : s.integer;
    if (!list.empty() && !list.back().digit)
      list.back().literal += piece;
    else
      list.push_back({false, 0, std::move(piece)});
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"' || c == '\'') {
      const size_t end = text.find(c, i + 1);
      // An unclosed quote runs to the end of the section, as it does in SplitSections.
      const size_t stop = end == std::string_view::npos ? text.size() : end;
      literal(std::string(text.substr(i + 1, stop - i - 1)));
      i = stop;
    } else if (c == '0' || c == '#') {
      (s.has_point ? s.fraction : s.integer).push_back({true, c, {}});
    } else if (c == '.' && !s.has_point) {
      s.has_point = true;
    } else if (c == ',') {
      // The position of the comma is not kept: "#,##0" and "####,0" group alike. After the point a
      // comma is dropped.
      if (!s.has_point) s.grouping = true;
    } else {
      literal(std::string(1, c));
    }
  }
  return s;
}

int Placeholders(const std::vector<Token>& tokens) {
  int n = 0;
  for (const Token& t : tokens) n += t.digit;
  return n;
}

// |value| rounded to `decimals` fraction digits, halves away from zero, from its
// 15-significant-digit decimal form (the precision a double holds reliably, so 1.005
// rounds up the way the figure reads). int_digits has no leading zeros.
struct Decimal {
  std::string int_digits, frac_digits;
  bool IsZero() const {
    return int_digits.empty() && frac_digits.find_first_not_of('0') == std::string::npos;
  }
};

Decimal RoundDecimal(double value, int decimals) {
  char buf[64];
  // One digit before the point and 14 after give the 15 significant digits. Only digits are copied
  // from the mantissa, so a locale's decimal mark does no harm.
  std::snprintf(buf, sizeof buf, "%.14e", std::fabs(value));
  std::string digits;
  const char* p = buf;
  for (; *p && *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9') digits += *p;
  const int exponent = *p == 'e' ? std::atoi(p + 1) : 0;
  std::string int_part, frac_part;
  if (exponent >= 0) {
    // The exponent tells how many digits stand before the point: 1234.5 has exponent 3, so four.
    // Values with more than 15 integer digits are filled up with zeros.
    const size_t n = static_cast<size_t>(exponent) + 1;
    int_part = digits.substr(0, std::min(n, digits.size()));
    if (n > digits.size()) int_part.append(n - digits.size(), '0');
    if (n < digits.size()) frac_part = digits.substr(n);
  } else {
    // 0.05 has exponent -2, so one zero goes ahead of its digits.
    frac_part = std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
  }
  // Guarantees that the digit deciding the rounding, at index `decimals`, exists.
  if (frac_part.size() < static_cast<size_t>(decimals) + 1)
    frac_part.append(decimals + 1 - frac_part.size(), '0');
  const bool up = frac_part[decimals] >= '5';
  frac_part.resize(decimals);
  std::string all = int_part + frac_part;
  if (up) {
    int i = static_cast<int>(all.size()) - 1;
    // The carry runs left through the nines: 9.995 to two decimals holds 999, becomes 000 and
    // gains a leading 1, giving 10.00.
    for (; i >= 0 && all[i] == '9'; --i) all[i] = '0';
    if (i >= 0)
      ++all[i];
    else
      all.insert(all.begin(), '1');
  }
  Decimal d;
  d.frac_digits = all.substr(all.size() - decimals);
  d.int_digits = all.substr(0, all.size() - decimals);
  // An integer part of zero ends up empty, which IsZero relies on and which lets "#" print
  // nothing.
  const size_t first = d.int_digits.find_first_not_of('0');
  d.int_digits = first == std::string::npos ? "" : d.int_digits.substr(first);
  return d;
}

std::string FormatSection(const Section& s, const Decimal& d, bool minus) {
  const auto& settings = platform::text::DefaultFormatSettings();
  std::string out = minus ? "-" : "";

  // Integer part.
  const int places = Placeholders(s.integer);
  int forced = 0;
  for (int i = 0, k = 0; i < static_cast<int>(s.integer.size()); ++i) {
    if (!s.integer[i].digit) continue;
    if (s.integer[i].place == '0') {
      // Counts the placeholders from the first "0" on: "#,##0" has four with three before the "0",
      // so one digit is forced and zero prints as "0".
      forced = places - k;
      break;
    }
    ++k;
  }
  std::string digits = d.int_digits;
  if (static_cast<int>(digits.size()) < forced)
    digits.insert(0, forced - digits.size(), '0');
  const int n = static_cast<int>(digits.size());
  auto emit_digit = [&](int k) {
    out += digits[k];
    // Grouping counts the digits still to come, so 1234567 gets separators after the 1 and the 4,
    // wherever the placeholders stand.
    const int right = n - 1 - k;
    if (s.grouping && right > 0 && right % 3 == 0) out += settings.thousand_separator;
  };
  if (places == 0) {
    // With no integer placeholder to take them, the digits go out ahead of the literals; a zero
    // has no digits, so a zero section of plain text prints just that text.
    for (int k = 0; k < n; ++k) emit_digit(k);
  }
  for (int i = 0, ph = 0; i < static_cast<int>(s.integer.size()); ++i) {
    const Token& t = s.integer[i];
    if (!t.digit) {
      out += t.literal;
      continue;
    }
    // Digits are aligned to the right: with four placeholders and two digits, the first two
    // placeholders give negative indexes and print nothing.
    const int j = ph - (places - n);
    if (ph == 0 && n > places) {
      // The first placeholder also takes the surplus: five digits over three placeholders put
      // three here and one in each of the others.
      for (int k = 0; k <= n - places; ++k) emit_digit(k);
    } else if (j >= 0) {
      emit_digit(j);
    }
    ++ph;
  }

  // Fraction.
  int keep = 0;
  for (int i = 0, k = 0; i < static_cast<int>(s.fraction.size()); ++i) {
    if (!s.fraction[i].digit) continue;
    ++k;
    // Ends as the position of the last "0": 1.50 prints as "1.5" with "0.0#", and 2 as "2.0".
    if (s.fraction[i].place == '0') keep = k;
  }
  std::string frac = d.frac_digits;
  while (static_cast<int>(frac.size()) > keep && frac.back() == '0') frac.pop_back();
  // When every fraction digit was dropped the decimal separator goes too, so "0.##" shows 3 as
  // "3".
  if (!frac.empty()) out += settings.decimal_separator;
  for (int i = 0, ph = 0; i < static_cast<int>(s.fraction.size()); ++i) {
    const Token& t = s.fraction[i];
    if (!t.digit) {
      out += t.literal;
      continue;
    }
    if (ph < static_cast<int>(frac.size())) out += frac[ph];
    ++ph;
  }
  return out;
}

}  // namespace

std::string FormatNumberPicture(std::string_view picture, double value) {
  // Infinities and NaN have no decimal digits to lay out, so they bypass the picture.
  if (picture.empty() || !std::isfinite(value)) return platform::text::FloatToStr(value);
  const std::vector<std::string> sections = SplitSections(picture);
  const Section first = ParseSection(sections[0]);
  const Decimal rounded = RoundDecimal(value, Placeholders(first.fraction));
  if (rounded.IsZero()) {
    if (sections.size() >= 3 && !sections[2].empty()) {
      const Section zero = ParseSection(sections[2]);
      return FormatSection(zero, RoundDecimal(0, Placeholders(zero.fraction)), false);
    }
    return FormatSection(first, rounded, false);
  }
  if (value < 0 && sections.size() >= 2 && !sections[1].empty()) {
    const Section negative = ParseSection(sections[1]);
    // Rounded afresh, since this section may have another number of decimals. No minus is added:
    // the section's own literals show the sign, as in "(0.00)".
    return FormatSection(negative, RoundDecimal(value, Placeholders(negative.fraction)),
                         false);
  }
  return FormatSection(first, rounded, value < 0);
}

std::string FormatTextPicture(std::string_view picture, std::string_view text) {
  if (picture.empty()) return std::string(text);
  std::string out;
  size_t next = 0;
  for (char c : picture) {
    if (c == '#' || c == '0' || c == '9') {
      if (next < text.size()) {
        // Whole UTF-8 sequences, so a Thai character is never split.
        size_t end = next + 1;
        // Bytes of the form 10xxxxxx continue a UTF-8 character.
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
          ++end;
        out.append(text.substr(next, end - next));
        next = end;
      }
    } else if (next < text.size()) {
      // Once the text runs out no separator follows: "12" over "#-#-#" gives "1-2".
      out += c;
    }
  }
  out.append(text.substr(std::min(next, text.size())));
  return out;
}

}  // namespace toolkit::report
