/*
 * Cuts sortable keys out of date texts by fixed character positions, and has the platform's Thai
 * date functions write texts from numbers.
 */
#include "app/reports/report_dates.h"

#include "platform/text/thai_date.h"

namespace app::reports {

namespace {

std::string Cut(std::string_view text, size_t from, size_t count) {
  // substr throws when its start lies past the end, so a short text gives an empty piece instead:
  // "31/12" makes the key "1231".
  if (from >= text.size()) return {};
  return std::string(text.substr(from, count));
}

}  // namespace

std::string DateKey(std::string_view thai_date) {
  return Cut(thai_date, 6, 4) + Cut(thai_date, 3, 2) + Cut(thai_date, 0, 2);
}

std::string ThaiDateText(int year, int month, int day) {
  return platform::text::ThaiDateText(year + platform::text::kThaiYearOffset, month, day);
}

std::string MonthEndText(int month, int buddhist_year) {
  return platform::text::ThaiDateText(buddhist_year, month,
                                      platform::text::ThaiMonthDays(buddhist_year, month));
}

}  // namespace app::reports
