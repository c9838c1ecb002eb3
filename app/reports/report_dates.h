#pragma once
// Dates as the report windows use them. A document date is the ten-character text
// "dd/mm/yyyy" with the Buddhist-era year; the reports filter on its date key, the
// eight-character text "yyyymmdd" (still Buddhist era), because text order of keys of
// equal length is date order, while the stored text's order is not (it starts with the
// day, so 31/12/2551 would sort after 01/01/2552).
#include <string>
#include <string_view>

namespace app::reports {

// The key of a date text: characters 7 to 10, then 4 to 5, then 1 to 2. A text too short
// to hold a date gives what it has of those characters (a key that matches nothing).
std::string DateKey(std::string_view thai_date);

// "dd/mm/yyyy" of a Gregorian day, with the year in the Buddhist era.
std::string ThaiDateText(int year, int month, int day);

// The last day of a month (1 to 12) of a Buddhist-era year, as "dd/mm/yyyy": February has
// 29 days in a Gregorian leap year (the whole rule: 2443 and 2643 have 28).
std::string MonthEndText(int month, int buddhist_year);

}  // namespace app::reports
