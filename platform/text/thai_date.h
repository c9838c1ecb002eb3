#pragma once
// The program's date text, "dd/mm/yyyy" with the Buddhist-era year (Gregorian + 543), and
// the one rule for a date a person types into any of its windows.
//
// A typed date is a real day of the Gregorian calendar (a year divisible by 4 is a leap
// year unless it is a century not divisible by 400: 2443 and 2643, the years 1900 and 2100,
// are not, 2543 is) within kFirstThaiYear..kLastThaiYear. The years are those of a trading
// document: 1857 to 2156, each written with four digits, every one a day the engine stores
// (1 January 0001 to 31 December 9999), and a year typed with a slip of one digit (1568 or
// 3568 for 2568) is refused rather than taken as a date of another age. A date worked out
// from a typed one (a due date) that leaves the years is refused by the same rule.
#include <optional>
#include <string>
#include <string_view>

namespace platform::text {

inline constexpr int kFirstThaiYear = 2400;
inline constexpr int kLastThaiYear = 2699;
// The difference between a Buddhist-era year and its Gregorian year.
inline constexpr int kThaiYearOffset = 543;

// Whether the Gregorian year of a Buddhist-era year is a leap year (the whole rule).
bool IsLeapThaiYear(int buddhist_year);
// The days of month 1..12 of a Buddhist-era year (0 for a month outside 1..12).
int ThaiMonthDays(int buddhist_year, int month);
// Whether day/month/year is a real day of the calendar, in any year.
bool IsRealThaiDay(int buddhist_year, int month, int day);
// Whether day/month/year is a day the rule above takes: a real day within the years.
bool IsTypedThaiDay(int buddhist_year, int month, int day);

// "dd/mm/yyyy": day and month with two digits, the year with at least four (a leading zero
// below 1000).
std::string ThaiDateText(int buddhist_year, int month, int day);

struct ThaiDay {
  int year = 0;  // Buddhist era
  int month = 0;
  int day = 0;
};
// The numbers of a text that is exactly "dd/mm/yyyy" (ten characters: digits, with "/" as
// the third and sixth), whether or not they name a day; nullopt for any other text.
std::optional<ThaiDay> ReadThaiDateText(std::string_view text);
// Whether a text is "dd/mm/yyyy" naming a day the rule takes.
bool IsTypedThaiDate(std::string_view text);

}  // namespace platform::text
