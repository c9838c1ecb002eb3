#pragma once
// The regional settings the engine formats and parses numbers, dates, times and money
// with. They are fixed, never read from the host locale, so a data file and its printed
// figures look the same on every workstation.
#include <string>

namespace platform::text {

struct FormatSettings {
  char decimal_separator = '.';
  char thousand_separator = ',';
  char date_separator = '/';
  char time_separator = ':';
  // Day, month, year: the order Thai documents use.
  std::string short_date_format = "dd/mm/yyyy";
  std::string long_date_format = "dd mmmm yyyy";
  std::string short_time_format = "hh:nn";
  std::string long_time_format = "hh:nn:ss";
  std::string time_am_string = "AM";
  std::string time_pm_string = "PM";
  // Money: the amount, then a space and the baht sign, two decimals.
  std::string currency_string = "\xE0\xB8\xBF";  // "฿" in UTF-8
  int currency_decimals = 2;
  // 0: "฿1", 1: "1฿", 2: "฿ 1", 3: "1 ฿" (the platform's currency format codes).
  int currency_format = 3;
  int negative_currency_format = 8;  // "-1 ฿"
};

// The one settings structure in force.
const FormatSettings& DefaultFormatSettings();

}  // namespace platform::text
