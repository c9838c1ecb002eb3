#include "app/shell/thai_text.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>

#include "platform/text/date_text.h"
#include "platform/text/number_text.h"
#include "platform/text/thai_date.h"

namespace app::shell {
namespace {

using platform::text::ConvertError;

constexpr const char* kUnitWords[10] = {"",   "หนึ่ง", "สอง", "สาม", "สี่",
                                        "ห้า", "หก",  "เจ็ด", "แปด", "เก้า"};

// Offset of the n-th character (from 0) in a UTF-8 text; the text's size when beyond it.
size_t CharOffset(std::string_view text, int n) {
  size_t i = 0;
  while (i < text.size() && n > 0) {
    ++i;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
    --n;
  }
  return i;
}

// Characters first..first+count-1 (counted from 1, as the date layout names them).
std::string_view Chars(std::string_view text, int first, int count) {
  size_t from = CharOffset(text, first - 1);
  size_t to = from + CharOffset(text.substr(from), count);
  return text.substr(from, to - from);
}

// The words of 1 to 99; 7 alone reads "เจ๊ด", as the printed amounts have always read it.
std::string WordsTo99(int n) {
  if (n <= 0) return "";
  if (n < 10) return n == 7 ? "เจ๊ด" : kUnitWords[n];
  int tens = n / 10, units = n % 10;
  std::string words = tens == 1 ? "สิบ" : tens == 2 ? "ยี่สิบ" : std::string(kUnitWords[tens]) + "สิบ";
  if (units == 1) return words + "เอ็ด";
  return words + kUnitWords[units];
}

int DigitAt(std::string_view group, size_t i) {
  if (i >= group.size() || group[i] < '0' || group[i] > '9')
    throw ConvertError("'" + std::string(group) + "' is not a three-digit group");
  return group[i] - '0';
}

int MonthLength(int month, int buddhist_year) {
  return platform::text::ThaiMonthDays(buddhist_year, month);
}

// A date written with the day as a plain number (no leading zero), as the warranty's month
// and year steps write it; the year always with four digits.
std::string PlainDayText(int day, int month, int buddhist_year) {
  return std::to_string(day) + platform::text::ThaiDateText(buddhist_year, month, 1).substr(2);
}

// The date-time of a date text that names a real day with a four-digit year, in any year.
std::optional<double> RealDay(std::string_view date_text) {
  const auto d = platform::text::ReadThaiDateText(TrimBlanks(date_text));
  double date_time = 0;
  if (!d || !platform::text::TryEncodeDate(d->year - platform::text::kThaiYearOffset, d->month,
                                           d->day, &date_time))
    return std::nullopt;
  return date_time;
}

// The day n days after a date text that names a real day, as a date text; nullopt when
// the date names none or the result would need a fifth digit for its year.
std::optional<std::string> ShiftDays(std::string_view date_text, int days) {
  const std::optional<double> start = RealDay(date_text);
  int year = 0, month = 0, day = 0;
  if (!start || !platform::text::DecodeDate(*start + days, &year, &month, &day) ||
      year + platform::text::kThaiYearOffset > 9999)
    return std::nullopt;
  return platform::text::ThaiDateText(year + platform::text::kThaiYearOffset, month, day);
}

// The N of "N ว." / "N ด." / "N ป." when the term is one of allowed; 0 otherwise.
bool TermNumber(std::string_view term, std::string_view unit, std::initializer_list<int> allowed,
                int* n) {
  for (int value : allowed) {
    if (term == std::to_string(value) + " " + std::string(unit)) {
      *n = value;
      return true;
    }
  }
  return false;
}

}  // namespace

int Utf8Length(std::string_view text) {
  int n = 0;
  for (char c : text)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

std::string_view TrimBlanks(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ') --e;
  return text.substr(b, e - b);
}

std::string SatangWords(std::string_view satang) {
  int n = platform::text::StrToInt(satang);
  if (n == 0) return "";
  if (n < 0 || n > 99) throw ConvertError("satang out of range: " + std::string(satang));
  return WordsTo99(n) + "สตางค์ ";
}

std::string HundredsWords(std::string_view group) {
  std::string words;
  int hundreds = DigitAt(group, 0);
  if (hundreds != 0) words += std::string(kUnitWords[hundreds]) + "ร้อย";
  int rest = DigitAt(group, 1) * 10 + DigitAt(group, 2);
  words += rest < 10 ? std::string(kUnitWords[rest]) : WordsTo99(rest);
  return words;
}

std::string MillionsWords(std::string_view group) { return HundredsWords(group); }

std::string ThousandsWords(std::string_view group) {
  std::string words;
  static constexpr const char* kPlaces[3] = {"แสน", "หมื่น", "พัน"};
  for (size_t i = 0; i < 3; ++i) {
    int d = DigitAt(group, i);
    if (d != 0) words += std::string(kUnitWords[d]) + kPlaces[i];
  }
  return words;
}

std::string ThaiBahtText(std::string_view amount) {
  double value = platform::text::StrToFloat(amount);
  // Two decimals, halves away from zero, as the "000000000.00" picture rounds.
  double cents_f = std::round(value * 100.0);
  if (!(cents_f < 1e14)) throw ConvertError("amount too large for words: " + std::string(amount));
  if (cents_f <= 0) return "ศูนย์บาทถ้วน";
  auto cents = static_cast<int64_t>(cents_f);
  int64_t baht = cents / 100;
  int satang = static_cast<int>(cents % 100);
  auto group = [](int64_t n) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%03d", static_cast<int>(n % 1000));
    return std::string(buffer);
  };
  int64_t millions = baht / 1000000;
  std::string millions_part;
  if (millions > 0) {
    // Beyond 999 million the count of millions reads with its own thousands.
    millions_part = ThousandsWords(group(millions / 1000)) + MillionsWords(group(millions)) + "ล้าน";
  }
  std::string thousands_part = ThousandsWords(group(baht / 1000));
  std::string units_part;
  if (baht % 1000 != 0)
    units_part = HundredsWords(group(baht)) + "บาท";
  else
    units_part = "บาท";
  if (satang == 0)
    units_part += "ถ้วน";
  else
    units_part.append(" ").append(SatangWords(std::to_string(satang)));

  std::string result = millions_part;
  if (!thousands_part.empty()) result += " " + thousands_part;
  result += " " + units_part;
  return result;
}

std::string DateToThaiText(double date_time) {
  if (date_time == 0) return "  /  /    ";
  int year = 0, month = 0, day = 0;
  if (!platform::text::DecodeDate(date_time, &year, &month, &day))
    throw ConvertError("date out of range");
  return platform::text::ThaiDateText(year + platform::text::kThaiYearOffset, month, day);
}

double ThaiTextToDate(std::string_view text, const Notify& notify) {
  std::string_view t = TrimBlanks(text);
  if (Utf8Length(t) != 10) {
    if (notify) notify(kIncompleteDateMessage);
    return 0;
  }
  // Only a day the typed-date rule takes: any other would be kept as another day, or as the
  // zero date, without a word.
  if (IsValidThaiDate(t)) {
    if (std::optional<double> day = RealDay(t)) return *day;
  }
  if (notify) notify(kInvalidDateMessage);
  return 0;
}

bool IsValidThaiDate(std::string_view text) {
  return platform::text::IsTypedThaiDate(TrimBlanks(text));
}

bool CheckNumberText(std::string_view text, const Notify& notify) {
  double value = 0;
  if (platform::text::TryStrToFloat(text, &value)) return true;
  if (notify) notify(kInvalidNumberMessage);
  return false;
}

ThaiDateFields LoadThaiDateFields(std::string_view date_text) {
  ThaiDateFields fields;
  fields.day = platform::text::StrToInt(Chars(date_text, 1, 2));
  fields.month = platform::text::StrToInt(Chars(date_text, 4, 2));
  fields.year = platform::text::StrToInt(Chars(date_text, 7, 4));
  return fields;
}

std::string DueDateByTerm(std::string_view date_text, std::string_view term, const Notify& notify) {
  if (date_text.empty()) return "";
  ThaiDateFields fields = LoadThaiDateFields(date_text);
  // A due date is worked out only from a day: never from the zero date of a text that is
  // none, which would put it a century before the document.
  if (!RealDay(date_text)) {
    if (notify) notify(kInvalidDateMessage);
    return "";
  }
  int n = 0;
  if (TermNumber(term, "ว.", {3, 7, 15, 30, 45, 60, 90, 120}, &n))
    return ShiftDays(date_text, n).value_or("");
  if (TermNumber(term, "ด.", {0, 1, 2, 3, 4, 5, 6}, &n)) {
    std::string end = MonthEndAfter(fields, n);
    return fields.year + fields.year_carry > 9999 ? "" : end;
  }
  return std::string(date_text);
}

std::string WarrantyEndDate(std::string_view start_text, std::string_view term,
                            const Notify& notify) {
  ThaiDateFields fields = LoadThaiDateFields(start_text);
  int n = 0;
  if (TermNumber(term, "ว.", {3, 7, 15, 30, 45, 60, 90, 120, 180}, &n)) {
    std::optional<std::string> end = ShiftDays(start_text, n - 1);
    if (end) return *end;
    if (notify) notify(kInvalidDateMessage);
    return std::string(start_text);
  }
  if (TermNumber(term, "ด.", {1, 2, 3, 4, 5, 6}, &n)) return AddMonthsLessDay(fields, n);
  if (TermNumber(term, "ป.", {1, 2, 3}, &n)) return AddYearsLessDay(fields, n);
  return std::string(start_text);
}

std::string MonthEndAfter(ThaiDateFields& fields, int months) {
  fields.month += months;
  fields.year_carry = 0;
  while (fields.month >= 13) {
    fields.month -= 12;
    fields.year_carry += 1;
  }
  int year = fields.year + fields.year_carry;
  fields.day = MonthLength(fields.month, year);
  return platform::text::ThaiDateText(year, fields.month, fields.day);
}

int DaysInThaiMonth(ThaiDateFields& fields, int month) {
  int days = MonthLength(month, fields.year);
  fields.day_text = std::to_string(days);
  return days;
}

std::string AddMonthsLessDay(ThaiDateFields& fields, int months) {
  int start_day = fields.day;
  fields.month += months;
  while (fields.month > 12) {
    fields.month -= 12;
    fields.year += 1;
  }
  if (start_day == 1) {
    fields.month -= 1;
    if (fields.month == 0) {
      fields.month = 12;
      fields.year -= 1;
    }
    fields.day = DaysInThaiMonth(fields, fields.month);
  } else if (start_day <= 27) {
    fields.day = start_day - 1;
  } else {
    int last = DaysInThaiMonth(fields, fields.month);
    fields.day = start_day == 28 || start_day > last ? last : start_day;
  }
  return PlainDayText(fields.day, fields.month, fields.year);
}

std::string AddYearsLessDay(ThaiDateFields& fields, int years) {
  if (fields.day == 1 && fields.month == 1) {
    fields.year += years - 1;
    fields.day = 31;
    fields.month = 12;
  } else {
    fields.year += years;
    if (fields.month == 2) {
      int last = DaysInThaiMonth(fields, 2);
      if (fields.day > last) fields.day = last;
    }
  }
  return PlainDayText(fields.day, fields.month, fields.year);
}

std::string MonthEndText(int month, int buddhist_year) {
  return platform::text::ThaiDateText(buddhist_year, month, MonthLength(month, buddhist_year));
}

std::string MonthStartText(int month, int buddhist_year) {
  return platform::text::ThaiDateText(buddhist_year, month, 1);
}

std::string ZeroPadLeft(std::string_view text, int width) {
  std::string_view t = TrimBlanks(text);
  if (t.empty()) return "";
  int missing = width - Utf8Length(t);
  return std::string(missing > 0 ? missing : 0, '0') + std::string(t);
}

std::string PadTimeText(std::string_view time_text) {
  if (Utf8Length(time_text) == 8) return std::string(time_text);
  // Appended rather than "0" + text: GCC 12 reports a false -Wrestrict on that form.
  std::string padded = "0";
  padded += time_text;
  return padded;
}

}  // namespace app::shell
