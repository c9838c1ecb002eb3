#include "app/reports/report_dates.h"

#include <cstdio>

namespace app::reports {

namespace {

std::string Cut(std::string_view text, size_t from, size_t count) {
  if (from >= text.size()) return {};
  return std::string(text.substr(from, count));
}

}  // namespace

std::string DateKey(std::string_view thai_date) {
  return Cut(thai_date, 6, 4) + Cut(thai_date, 3, 2) + Cut(thai_date, 0, 2);
}

std::string ThaiDateText(int year, int month, int day) {
  char text[32];
  std::snprintf(text, sizeof text, "%02d/%02d/%04d", day, month, year + 543);
  return text;
}

std::string MonthEndText(int month, int buddhist_year) {
  int days = 31;
  if (month == 4 || month == 6 || month == 9 || month == 11) {
    days = 30;
  } else if (month == 2) {
    days = (buddhist_year - 543) % 4 == 0 ? 29 : 28;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%02d/%02d/%04d", days, month, buddhist_year);
  return text;
}

}  // namespace app::reports
