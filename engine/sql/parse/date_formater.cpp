/*
 * Compiles a date picture into a list of tokens and runs that list in both directions, from a
 * date-time double to text and from text back to a double. The constructor cuts the picture by
 * longest match against the word table; the other methods walk the resulting tokens and choose by
 * token kind, without changing them. Those walks depend on each other: an element that is written
 * longer in DateToStr needs more room in GetMaxLength. The name tables serve writing and length,
 * while reading takes its values from digits and the AM/PM word. Calendar arithmetic and range
 * checks are left to the platform date functions.
 */
#include "engine/sql/parse/date_formater.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "engine/core/base/error_codes.h"
#include "engine/core/base/program_name.h"
#include "engine/core/base/vel_exception.h"
#include "platform/text/date_text.h"
#include "platform/text/number_text.h"

namespace vel {
namespace {

// Searched in this order for each length; the index is the element kind.
constexpr std::array<std::string_view, 26> kPictureWords = {
    "YYYY", "YY", "YEAR", "Q",    "MONTH", "MON", "MM",  "M", "RM", "DDD", "DD", "DAY", "DY",
    "DW",   "D",  "HH12", "HH24", "HH",    "H12", "H24", "H", "NN", "N",   "SS", "S",   "AMPM"};
// The length of "MONTH", the longest entry above. The constructor tries no longer piece than this,
// so a longer picture word would go unmatched until this number is raised.
constexpr size_t kLongestWord = 5;

// The fixed Thai names of the regional settings, CP874.
constexpr std::array<std::string_view, 12> kLongMonthNames = {
    "\xC1\xA1\xC3\xD2\xA4\xC1",                  // January
    "\xA1\xD8\xC1\xC0\xD2\xBE\xD1\xB9\xB8\xEC",  // February
    "\xC1\xD5\xB9\xD2\xA4\xC1",                  // March
    "\xE0\xC1\xC9\xD2\xC2\xB9",                  // April
    "\xBE\xC4\xC9\xC0\xD2\xA4\xC1",              // May
    "\xC1\xD4\xB6\xD8\xB9\xD2\xC2\xB9",          // June
    "\xA1\xC3\xA1\xAE\xD2\xA4\xC1",              // July
    "\xCA\xD4\xA7\xCB\xD2\xA4\xC1",              // August
    "\xA1\xD1\xB9\xC2\xD2\xC2\xB9",              // September
    "\xB5\xD8\xC5\xD2\xA4\xC1",                  // October
    "\xBE\xC4\xC8\xA8\xD4\xA1\xD2\xC2\xB9",      // November
    "\xB8\xD1\xB9\xC7\xD2\xA4\xC1",              // December
};
constexpr std::array<std::string_view, 12> kShortMonthNames = {
    "\xC1.\xA4.", "\xA1.\xBE.", "\xC1\xD5.\xA4.", "\xE0\xC1.\xC2.", "\xBE.\xA4.", "\xC1\xD4.\xC2.",
    "\xA1.\xA4.", "\xCA.\xA4.", "\xA1.\xC2.",     "\xB5.\xA4.",     "\xBE.\xC2.", "\xB8.\xA4.",
};
// Sunday first, as the platform's day-name tables are indexed.
constexpr std::array<std::string_view, 7> kLongDayNames = {
    "\xCD\xD2\xB7\xD4\xB5\xC2\xEC",      // Sunday
    "\xA8\xD1\xB9\xB7\xC3\xEC",          // Monday
    "\xCD\xD1\xA7\xA4\xD2\xC3",          // Tuesday
    "\xBE\xD8\xB8",                      // Wednesday
    "\xBE\xC4\xCB\xD1\xCA\xBA\xB4\xD5",  // Thursday
    "\xC8\xD8\xA1\xC3\xEC",              // Friday
    "\xE0\xCA\xD2\xC3\xEC",              // Saturday
};
constexpr std::array<std::string_view, 7> kShortDayNames = {
    "\xCD\xD2.", "\xA8.", "\xCD.", "\xBE.", "\xBE\xC4.", "\xC8.", "\xCA.",
};
constexpr std::array<std::string_view, 12> kRomanMonths = {"I",   "II",   "III", "IV", "V",  "VI",
                                                           "VII", "VIII", "IX",  "X",  "XI", "XII"};

// Counts bytes, which equals characters here because CP874 uses one byte for each character.
template <size_t N>
constexpr int32_t LongestName(const std::array<std::string_view, N>& names) {
  size_t longest = 0;
  for (auto name : names) longest = std::max(longest, name.size());
  return static_cast<int32_t>(longest);
}

[[noreturn]] void ConvertError(const std::string& message) {
  throw platform::text::ConvertError(message);
}

struct DateParts {
  int64_t days = 0;  // whole days since 30 December 1899
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// The day part is truncated toward zero and the time is the absolute fraction, as the
// platform splits date-times before 1899 (-1.25 is 29 December 1899, 06:00).
DateParts Decode(double value) {
  DateParts parts;
  if (!platform::text::DecodeDate(value, &parts.year, &parts.month, &parts.day)) {
    ConvertError("Invalid date-time value");
  }
  int msec = 0;
  platform::text::DecodeTime(value, &parts.hour, &parts.minute, &parts.second, &msec);
  // The day number is encoded again from the calendar fields, so it carries no time fraction and
  // agrees with the printed date: -1.25 decodes to 29 December 1899 and gives -1.
  parts.days = static_cast<int64_t>(platform::text::EncodeDate(parts.year, parts.month, parts.day));
  return parts;
}

// The width is a minimum filled with zeros, not a limit: 7 at width 2 gives "07", while 12 at
// width 1 still gives "12".
std::string Digits(int value, int width) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%.*d", width, value);
  return buf;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Plain text gathers in pending until a picture word or a quote ends it, so neighbouring literal
// characters form one token. "HH24:NN" becomes HH24, the literal ":" and NN.
TDateFormater::TDateFormater(std::string_view picture) : picture_(picture) {
  std::string pending;
  auto emit_literal = [&] {
    // Empty text makes no token, so a pair of quotes with nothing between them adds nothing to the
    // list. The clear that follows is needed because a moved-from string has unspecified contents.
    if (!pending.empty()) tokens_.push_back({dfkLiteral, std::move(pending)});
    pending.clear();
  };
  size_t pos = 0;
  while (pos < picture.size()) {
    const char c = picture[pos];
    // Quoted text becomes a literal without its quotes and is not searched for picture words.
    // Either quote character can enclose the other. Without a closing quote the literal runs to
    // the end of the picture.
    if (c == '\'' || c == '"') {
      emit_literal();
      const size_t close = picture.find(c, pos + 1);
      const size_t end = close == std::string_view::npos ? picture.size() : close;
      pending.assign(picture.substr(pos + 1, end - pos - 1));
      emit_literal();
      pos = close == std::string_view::npos ? picture.size() : close + 1;
      continue;
    }
    bool matched = false;
    // Longer pieces are tried first, so that "MONTH" is not taken as "MON" or "M" followed by
    // leftovers. Case is ignored, and words are found inside other words too: an unquoted "s" is a
    // seconds element, so literal letters that spell a picture word need quotes.
    for (size_t len = std::min(kLongestWord, picture.size() - pos); len >= 1 && !matched; --len) {
      std::string upper(picture.substr(pos, len));
      for (char& ch : upper) {
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
      }
      for (size_t kind = 0; kind < kPictureWords.size(); ++kind) {
        if (kPictureWords[kind] == upper) {
          emit_literal();
          // The table index is stored directly as the kind, so the table and the TDateFormatKind
          // values must keep the same order.
          tokens_.push_back({static_cast<uint8_t>(kind), std::string(picture.substr(pos, len))});
          pos += len;
          matched = true;
          break;
        }
      }
    }
    if (!matched) pending += picture[pos++];
  }
  emit_literal();
}

void TDateFormater::DateToStr(double value, std::string& text) const {
  // Decoding comes before the clear, so a value that cannot be decoded throws and leaves the
  // caller's text as it was.
  const DateParts p = Decode(value);
  text.clear();
  for (const TDateFormatToken& token : tokens_) {
    switch (token.kind) {
      case dfkYYYY:
      case dfkYEAR:
        text += Digits(p.year, 4);
        break;
      case dfkYY:
        text += Digits(p.year % 100, 2);
        break;
      case dfkQ:
        // Months 1 to 3 give 1 and months 10 to 12 give 4; May gives (5 - 1) / 3 + 1 = 2.
        text += Digits((p.month - 1) / 3 + 1, 1);
        break;
      case dfkMONTH:
        text += kLongMonthNames[p.month - 1];
        break;
      case dfkMON:
        text += kShortMonthNames[p.month - 1];
        break;
      case dfkMM:
        text += Digits(p.month, 2);
        break;
      case dfkM:
        text += Digits(p.month, 1);
        break;
      case dfkRM:
        text += kRomanMonths[p.month - 1];
        break;
      case dfkDDD:
      case dfkDAY: {
        // 30 December 1899 (day 0) was a Saturday; the tables start on Sunday.
        const int sunday_based = static_cast<int>(((p.days + 6) % 7 + 7) % 7);
        text += token.kind == dfkDDD ? kShortDayNames[sunday_based] : kLongDayNames[sunday_based];
        break;
      }
      case dfkDD:
        text += Digits(p.day, 2);
        break;
      case dfkDY:
        // Day of the year counted from 1, without leading zeros: on 1 February the difference to 1
        // January is 31, so the result is 32.
        text +=
            Digits(static_cast<int>(
                       p.days - static_cast<int64_t>(platform::text::EncodeDate(p.year, 1, 1)) + 1),
                   1);
        break;
      case dfkDW:
        // Numbered from Monday as 1 to Sunday as 7, unlike the tables above. Day 0, a Saturday,
        // gives 5 + 1 = 6, and day 2, a Monday, gives 0 + 1 = 1.
        text += Digits(static_cast<int>(((p.days + 5) % 7 + 7) % 7) + 1, 1);
        break;
      case dfkD:
        text += Digits(p.day, 1);
        break;
      case dfkHH12:
      case dfkHH:
        // The hour within the half day runs from 0 to 11, so noon is written "00". StrToDate
        // matches this by adding 12 for "PM", which turns 0 back into 12.
        text += Digits(p.hour % 12, 2);
        break;
      case dfkHH24:
        text += Digits(p.hour, 2);
        break;
      case dfkH12:
      case dfkH:
        text += Digits(p.hour % 12, 1);
        break;
      case dfkH24:
        text += Digits(p.hour, 1);
        break;
      case dfkNN:
        text += Digits(p.minute, 2);
        break;
      case dfkN:
        text += Digits(p.minute, 1);
        break;
      case dfkSS:
        text += Digits(p.second, 2);
        break;
      case dfkS:
        text += Digits(p.second, 1);
        break;
      case dfkAMPM:
        text += p.hour > 11 ? "PM" : "AM";
        break;
      default:
        text += token.text;
        break;
    }
  }
}

// Reads by position: each token takes its characters from pos and moves it on. Fields whose
// element is absent from the picture stay zero. Literals are skipped by length and not compared,
// so "DD/MM/YYYY" also reads "05-03-2024". Characters left after the last token are not looked at.
double TDateFormater::StrToDate(std::string_view text) const {
  // The message names the text, the picture and what was wrong, so that a user can tell
  // which value of which row it was; the text and the picture as the program spells them.
  const auto refuse = [&](const std::string& why) {
    RaiseFmt(kErrTextIsNoDate, {ProgramName(text), ProgramName(picture_), why});
  };
  const auto number = [&](std::string_view part) {
    int32_t value = 0;
    if (!platform::text::TryStrToInt(part, &value))
      refuse("'" + ProgramName(part) + "' is not a number");
    return static_cast<int>(value);
  };
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  size_t pos = 0;
  auto read = [&](size_t count) {
    // The position can pass the end when the text is shorter than the picture. The test is needed
    // because substr throws std::out_of_range for a start beyond the end; the caller gets an empty
    // part instead.
    const std::string_view part = pos < text.size() ? text.substr(pos, count) : std::string_view();
    pos += count;
    return part;
  };
  // One digit when the character after the current one is not a digit, else two.
  auto read_short = [&] {
    const bool two = pos + 1 < text.size() && IsDigit(text[pos + 1]);
    return number(read(two ? 2 : 1));
  };
  for (const TDateFormatToken& token : tokens_) {
    switch (token.kind) {
      case dfkYYYY:
      case dfkYEAR:
        year = number(read(4));
        break;
      case dfkYY: {
        // Two-digit years pivot at 30: 00-29 are 2000-2029, 30-99 are 1930-1999.
        const int y = number(read(2));
        year = y < 30 ? 2000 + y : 1900 + y;
        break;
      }
      case dfkQ:
        // A quarter stands for its first month: 1 gives January and 3 gives 3 * 3 - 2 = 7, July. A
        // month element later in the picture replaces it.
        month = 3 * number(read(1)) - 2;
        break;
      case dfkMM:
        month = number(read(2));
        break;
      case dfkM:
        month = read_short();
        break;
      case dfkDD:
        day = number(read(2));
        break;
      case dfkD:
        day = read_short();
        break;
      case dfkHH24:
        hour = number(read(2));
        break;
      case dfkHH12:
      case dfkHH:
      case dfkH12:
      case dfkH24:
      case dfkH:
        hour = read_short();
        break;
      case dfkNN:
        minute = number(read(2));
        break;
      case dfkN:
        minute = read_short();
        break;
      case dfkSS:
        second = number(read(2));
        break;
      case dfkS:
        second = read_short();
        break;
      case dfkAMPM: {
        std::string word(read(2));
        for (char& ch : word) {
          if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
        }
        if (word == "PM") {
          // Works on the hour read so far, so the hour element has to stand before AMPM in the
          // picture: "02 PM" gives 14. A later hour element would assign the hour anew.
          hour += 12;
        } else if (word != "AM") {
          RaiseFmt(kErrAMPMWordExpected, {ProgramName(word)});
        }
        break;
      }
      default:  // names, day numbers and literals are passed over
        pos += token.text.size();
        break;
    }
  }
  double date = 0;
  // With a zero in any of the three fields the date stays 0, which is 30 December 1899. This is
  // what lets a picture with time elements only pass without a date check.
  if (year != 0 && month != 0 && day != 0 &&
      !platform::text::TryEncodeDate(year, month, day, &date)) {
    refuse("it gives day " + std::to_string(day) + ", month " + std::to_string(month) +
           ", year " + std::to_string(year));
  }
  double time = 0;
  // Checked for every picture; without time elements the three zeros stand for midnight.
  if (!platform::text::TryEncodeTime(hour, minute, second, 0, &time)) {
    refuse("it gives hour " + std::to_string(hour) + ", minute " + std::to_string(minute) +
           ", second " + std::to_string(second));
  }
  // Before 1899 the time fraction counts away from zero, so that decoding gives it back.
  return platform::text::ComposeDateTime(date, time);
}

// Adds the widest output of each token. "DD/MM/YYYY" gives 2 + 1 + 2 + 1 + 4 = 10. A token kind
// whose output can exceed two characters needs its own case here.
int32_t TDateFormater::GetMaxLength() const {
  int32_t length = 0;
  for (const TDateFormatToken& token : tokens_) {
    switch (token.kind) {
      case dfkYYYY:
      case dfkYEAR:
      case dfkRM:  // "VIII"
        length += 4;
        break;
      case dfkQ:
      case dfkDW:
        length += 1;
        break;
      case dfkMONTH:
        length += LongestName(kLongMonthNames);
        break;
      case dfkMON:
        length += LongestName(kShortMonthNames);
        break;
      case dfkDDD:
        length += LongestName(kShortDayNames);
        break;
      case dfkDAY:
        length += LongestName(kLongDayNames);
        break;
      case dfkDY:  // up to 366
        length += 3;
        break;
      case dfkLiteral:
        length += static_cast<int32_t>(token.text.size());
        break;
      // Two characters cover the remaining numbers, padded or not, since days, months, hours,
      // minutes, seconds and YY stay below 100, and also "AM" and "PM".
      default:
        length += 2;
        break;
    }
  }
  return length;
}

// Relies on the order of the kinds: 0 to 14 are date elements, 15 to 25 are time elements, and 26
// is literal text, which counts for neither. A new kind must go into the matching range. A picture
// of literals alone ends up as 27.
uint8_t TDateFormater::GetResultSQLType() const {
  bool has_date = false, has_time = false;
  for (const TDateFormatToken& token : tokens_) {
    if (token.kind <= dfkD) has_date = true;
    if (token.kind >= dfkHH12 && token.kind <= dfkAMPM) has_time = true;
  }
  if (has_date && !has_time) return 25;  // DATE
  if (has_time && !has_date) return 26;  // TIME
  return 27;                             // DATETIME
}

}  // namespace vel
