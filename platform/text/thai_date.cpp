/*
 * Formats, parses and checks Buddhist-era dates without keeping any state. A typed text is first
 * split into numbers by its shape alone, then tested against the year range, then against the
 * length of its month. So 31/02/2568 parses but is refused, because 2568 - 543 = 2025 gives
 * February 28 days.
 */
#include "platform/text/thai_date.h"

#include <cstdio>

namespace platform::text {

bool IsLeapThaiYear(int buddhist_year) {
  const int y = buddhist_year - kThaiYearOffset;
  return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0);
}

int ThaiMonthDays(int buddhist_year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The 0 also makes IsRealThaiDay refuse every day of such a month, since no day is both at least
  // 1 and at most 0.
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapThaiYear(buddhist_year) ? 29 : kDays[month - 1];
}

bool IsRealThaiDay(int buddhist_year, int month, int day) {
  return day >= 1 && day <= ThaiMonthDays(buddhist_year, month);
}

bool IsTypedThaiDay(int buddhist_year, int month, int day) {
  return buddhist_year >= kFirstThaiYear && buddhist_year <= kLastThaiYear &&
         IsRealThaiDay(buddhist_year, month, day);
}

std::string ThaiDateText(int buddhist_year, int month, int day) {
  char text[40];
  std::snprintf(text, sizeof text, "%02d/%02d/%04d", day, month, buddhist_year);
  return text;
}

std::optional<ThaiDay> ReadThaiDateText(std::string_view text) {
  // The length is tested first, so the fixed positions read here and below stay inside the text.
  if (text.size() != 10 || text[2] != '/' || text[5] != '/') return std::nullopt;
  auto number = [text](size_t from, size_t count, int* out) {
    int n = 0;
    for (size_t i = from; i < from + count; ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
      n = n * 10 + (text[i] - '0');
    }
    *out = n;
    return true;
  };
  ThaiDay d;
  if (!number(0, 2, &d.day) || !number(3, 2, &d.month) || !number(6, 4, &d.year))
    return std::nullopt;
  return d;
}

bool IsTypedThaiDate(std::string_view text) {
  const std::optional<ThaiDay> d = ReadThaiDateText(text);
  return d && IsTypedThaiDay(d->year, d->month, d->day);
}

}  // namespace platform::text
