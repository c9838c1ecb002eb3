/*
 * Turns calendar dates and clock times into a double counting platform days, and prints or parses
 * that double as text. Parsing runs through a Scanner: ScanDate and ScanTime collect numbers and
 * separators, the TryEncode functions check their ranges, and AtEnd rejects leftovers before a
 * result is returned. Formatting goes the other way: SplitDateTime rounds to a day and its
 * milliseconds, CivilFromDays finds the date, and FormatDateTime fills in the picture. Separators
 * and default pictures come from DefaultFormatSettings, and nothing is kept between calls.
 */
#include "platform/text/date_text.h"

#include <chrono>
#include <cmath>

#include "platform/text/format_settings.h"

namespace platform::text {

namespace {

constexpr int64_t kUnixToPlatformDays = 25569;  // 1 January 1970 as a platform date
constexpr double kMSecsPerDay = 86400000.0;

// Days since 1 January 1970 of a proleptic Gregorian date (H. Hinnant's algorithm).
int64_t DaysFromCivil(int64_t y, int m, int d) {
  // Years are counted from March, so the leap day falls at the very end and January and February
  // belong to the year before.
  y -= m <= 2;
  // Division truncates toward zero; the shift by 399 makes it round down for negative years, so -1
  // lands in era -1 and yoe stays within 0 to 399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // (153 * mp + 2) / 5 is the number of days before month mp, with March as 0: April (1) gives 31,
  // May (2) gives 61.
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For 1 January 1970, era 4 and doe 135080 give 584388 + 135080 - 719468 = 0.
  return era * 146097 + doe - 719468;
}

// The inverse of DaysFromCivil, with the same March-based year; January and February get their
// calendar year back in the last step.
void CivilFromDays(int64_t z, int64_t* y, int* m, int* d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // Takes out the leap days before dividing by 365. The last term matters only on day 146096, the
  // final day of an era, which would otherwise give year 400 instead of 399.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  *d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  *m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  *y = yoe + era * 400 + (*m <= 2);
}

bool IsLeapYear(int64_t y) { return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0); }

// m must already be 1 to 12, since it indexes the table.
int DaysInMonth(int64_t y, int m) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeapYear(y) ? 29 : kDays[m - 1];
}

// A date-time split into its day (platform days) and the milliseconds of that day; a time
// that rounds up to the next midnight moves to the next day.
bool SplitDateTime(double date_time, int64_t* day, int32_t* msec) {
  // Comes before the casts, because converting NaN or a value too large for the integer type is
  // undefined.
  if (!std::isfinite(date_time) || std::fabs(date_time) > 1e9) return false;
  const double whole = std::trunc(date_time);
  double ms = std::nearbyint(std::fabs(date_time - whole) * kMSecsPerDay);
  *day = static_cast<int64_t>(whole);
  // 1.999999999 is 86399999.91 ms, which rounds to a full day and becomes day 2 at 0 ms. Adding
  // one is right for negative days too, as their fraction also counts forward: -1.999999999
  // becomes day 0.
  if (ms >= kMSecsPerDay) {
    ms = 0;
    ++*day;
  }
  *msec = static_cast<int32_t>(ms);
  return true;
}

// Being noreturn, it can end StrToDateTime without a return statement after it.
[[noreturn]] void Fail(std::string_view text, const char* what) {
  throw ConvertError("'" + std::string(text) + "' is not a valid " + what);
}

// A value wider than the width is kept whole, so a two-digit year has to be reduced with % 100
// first.
std::string Pad(int64_t value, int width) {
  std::string s = std::to_string(value);
  if (static_cast<int>(s.size()) < width) s.insert(0, width - s.size(), '0');
  return s;
}

// A small scanner over one text.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}
  void SkipSpaces() {
    while (pos_ < text_.size() && text_[pos_] == ' ') ++pos_;
  }
  bool AtEnd() {
    SkipSpaces();
    return pos_ == text_.size();
  }
  // A run of at most 9 digits; *digit_count says how many.
  bool Number(int* value, int* digit_count = nullptr) {
    SkipSpaces();
    size_t start = pos_;
    int v = 0;
    // Nine digits cannot overflow an int. A tenth stays in the text, where the next separator or
    // AtEnd check refuses it.
    while (pos_ < text_.size() && pos_ - start < 9 && text_[pos_] >= '0' && text_[pos_] <= '9')
      v = v * 10 + (text_[pos_++] - '0');
    if (pos_ == start) return false;
    if (digit_count) *digit_count = static_cast<int>(pos_ - start);
    *value = v;
    return true;
  }
  bool Char(char c) {
    SkipSpaces();
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  // The text is raised to capitals but the word is not, so the word must be given in capitals. On
  // a mismatch only the spaces before it have been consumed.
  bool Word(std::string_view word) {
    SkipSpaces();
    if (text_.size() - pos_ < word.size()) return false;
    for (size_t i = 0; i < word.size(); ++i) {
      char c = text_[pos_ + i];
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      if (c != word[i]) return false;
    }
    pos_ += word.size();
    return true;
  }
  size_t Position() const { return pos_; }
  void SetPosition(size_t pos) { pos_ = pos; }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

int CurrentYear() {
  const auto today = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
  return static_cast<int>(std::chrono::year_month_day(today).year());
}

// Moves the scanner even when it fails, so a caller that wants to try something else must start
// again from its own position.
bool ScanDate(Scanner& scan, double* date) {
  const FormatSettings& fs = DefaultFormatSettings();
  // The order of day, month and year in the short date format.
  char order[3] = {0, 0, 0};
  int n_order = 0;
  for (char c : fs.short_date_format) {
    char u = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    // A run of one letter counts once: "dd/mm/yyyy" gives D, M, Y. A picture lacking one of the
    // three makes every date fail.
    if ((u == 'D' || u == 'M' || u == 'Y') && n_order < 3 &&
        (n_order == 0 || order[n_order - 1] != u))
      order[n_order++] = u;
  }
  if (n_order != 3) return false;
  int values[3];
  int digits[3];
  if (!scan.Number(&values[0], &digits[0]) || !scan.Char(fs.date_separator) ||
      !scan.Number(&values[1], &digits[1]))
    return false;
  int count = 2;
  const size_t after_two = scan.Position();
  if (scan.Char(fs.date_separator)) {
    if (!scan.Number(&values[2], &digits[2])) return false;
    count = 3;
  } else {
    scan.SetPosition(after_two);
  }
  int year = -1, month = 0, day = 0, year_digits = 4;
  int k = 0;
  for (int i = 0; i < 3; ++i) {
    // With two numbers the year's place is skipped without advancing k, so "31/12" still fills day
    // and month in order.
    if (count == 2 && order[i] == 'Y') continue;
    switch (order[i]) {
      case 'D':
        day = values[k];
        break;
      case 'M':
        month = values[k];
        break;
      case 'Y':
        year = values[k];
        year_digits = digits[k];
        break;
    }
    ++k;
  }
  if (year < 0) {
    year = CurrentYear();
  } else if (year_digits <= 2) {
    // 49 becomes 2049 and 50 becomes 1950. The test is on digits typed, so "0026" stays year 26.
    year += year < 50 ? 2000 : 1900;
  }
  return TryEncodeDate(year, month, day, date);
}

bool ScanTime(Scanner& scan, double* time) {
  const FormatSettings& fs = DefaultFormatSettings();
  int hour = 0, minute = 0, second = 0, msec = 0;
  if (!scan.Number(&hour)) return false;
  bool have_minutes = false;
  if (scan.Char(fs.time_separator)) {
    if (!scan.Number(&minute)) return false;
    have_minutes = true;
    if (scan.Char(fs.time_separator)) {
      if (!scan.Number(&second)) return false;
      if (scan.Char(fs.decimal_separator) && !scan.Number(&msec)) return false;
    }
  }
  int half = -1;  // 0 AM, 1 PM
  if (scan.Word("AM") || scan.Word(fs.time_am_string))
    half = 0;
  else if (scan.Word("PM") || scan.Word(fs.time_pm_string))
    half = 1;
  // A bare number is not a time: "9" is refused, while "9 PM" and "9:00" are accepted.
  if (!have_minutes && half < 0) return false;
  if (half >= 0) {
    if (hour < 1 || hour > 12) return false;
    // 12 AM becomes 0 and 12 PM stays 12; 1 PM becomes 13.
    hour = hour % 12 + 12 * half;
  }
  return TryEncodeTime(hour, minute, second, msec, time);
}

}  // namespace

bool TryEncodeDate(int year, int month, int day, double* date_time) {
  // The month is tested before DaysInMonth runs, which keeps its table index in range.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > DaysInMonth(year, month))
    return false;
  *date_time = static_cast<double>(DaysFromCivil(year, month, day) + kUnixToPlatformDays);
  return true;
}

double EncodeDate(int year, int month, int day) {
  double result;
  if (!TryEncodeDate(year, month, day, &result))
    throw ConvertError("Invalid argument to date encode");
  return result;
}

// On a year outside 1 to 9999, *month and *day have already been overwritten; only *year is left
// alone.
bool DecodeDate(double date_time, int* year, int* month, int* day) {
  int64_t days;
  int32_t msec;
  if (!SplitDateTime(date_time, &days, &msec)) return false;
  int64_t y;
  CivilFromDays(days - kUnixToPlatformDays, &y, month, day);
  if (y < 1 || y > 9999) return false;
  *year = static_cast<int>(y);
  return true;
}

// The result is always below 1, so it can be joined to a whole day; 06:00 is 21600000 / 86400000 =
// 0.25.
bool TryEncodeTime(int hour, int minute, int second, int msec, double* time) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 ||
      msec > 999)
    return false;
  *time = (((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + msec) / kMSecsPerDay;
  return true;
}

void DecodeTime(double date_time, int* hour, int* minute, int* second, int* msec) {
  int64_t day = 0;
  int32_t ms = 0;
  // A value that cannot be split reads as midnight, since there is no result to report failure
  // with.
  if (!SplitDateTime(date_time, &day, &ms)) ms = 0;
  *msec = ms % 1000;
  ms /= 1000;
  *second = ms % 60;
  ms /= 60;
  *minute = ms % 60;
  *hour = ms / 60;
}

double ComposeDateTime(double date, double time) {
  date = std::trunc(date);
  time = std::fabs(time - std::trunc(time));
  // Before day 0 the time is subtracted, to make the fraction grow away from zero: day -1 at 06:00
  // is -1.25, not -0.75.
  return date < 0 ? date - time : date + time;
}

std::string FormatDateTime(std::string_view picture, double date_time) {
  const FormatSettings& fs = DefaultFormatSettings();
  int64_t day = 0;
  int32_t ms = 0;
  int64_t year = 0;
  int month = 0, mday = 0;
  bool date_valid = SplitDateTime(date_time, &day, &ms);
  if (date_valid) {
    CivilFromDays(day - kUnixToPlatformDays, &year, &month, &mday);
    date_valid = year >= 1 && year <= 9999;
  }
  std::string out;
  size_t i = 0;
  // These checks run only when the picture reaches a date or time code, so a time-only picture
  // still works for a year outside 1 to 9999.
  auto need_date = [&] {
    if (!date_valid) throw ConvertError("Date is out of range");
  };
  auto need_time = [&] {
    if (!std::isfinite(date_time)) throw ConvertError("Time is out of range");
  };
  while (i < picture.size()) {
    const char c = picture[i];
    const char u = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    size_t run = 1;
    // Runs ignore case, so "Dd" is one two-letter code.
    while (i + run < picture.size()) {
      char n = picture[i + run];
      if (n >= 'a' && n <= 'z') n = static_cast<char>(n - 'a' + 'A');
      if (n != u) break;
      ++run;
    }
    switch (u) {
      case 'Y':
        need_date();
        out += run <= 2 ? Pad(year % 100, 2) : Pad(year, 4);
        break;
      case 'M':
        need_date();
        out += run == 1 ? std::to_string(month) : Pad(month, 2);
        break;
      case 'D':
        need_date();
        out += run == 1 ? std::to_string(mday) : Pad(mday, 2);
        break;
      case 'H':
        need_time();
        out += run == 1 ? std::to_string(ms / 3600000) : Pad(ms / 3600000, 2);
        break;
      // Minutes are N because M always means the month, even right after hours.
      case 'N':
        need_time();
        out += run == 1 ? std::to_string(ms / 60000 % 60) : Pad(ms / 60000 % 60, 2);
        break;
      case 'S':
        need_time();
        out += run == 1 ? std::to_string(ms / 1000 % 60) : Pad(ms / 1000 % 60, 2);
        break;
      case 'Z':
        need_time();
        out += run < 3 ? std::to_string(ms % 1000) : Pad(ms % 1000, 3);
        break;
      case '/':
        out.append(run, fs.date_separator);
        break;
      case ':':
        out.append(run, fs.time_separator);
        break;
      case '"':
      case '\'': {
        const size_t end = picture.find(c, i + 1);
        // An unclosed quote takes the rest of the picture as literal text.
        const size_t stop = end == std::string_view::npos ? picture.size() : end;
        out.append(picture.substr(i + 1, stop - i - 1));
        i = end == std::string_view::npos ? picture.size() : end + 1;
        // i already points past the closing quote, so the shared step by run must be skipped.
        continue;
      }
      default:
        out.append(run, c);
        break;
    }
    i += run;
  }
  return out;
}

std::string DateToStr(double date_time) {
  return FormatDateTime(DefaultFormatSettings().short_date_format, date_time);
}

std::string TimeToStr(double date_time) {
  return FormatDateTime(DefaultFormatSettings().long_time_format, date_time);
}

std::string DateTimeToStr(double date_time) {
  int64_t day = 0;
  int32_t ms = 0;
  if (!SplitDateTime(date_time, &day, &ms)) throw ConvertError("Date is out of range");
  // Midnight shows the date alone; a time rounding up to midnight belongs to the next day.
  const double whole = static_cast<double>(day);
  if (ms == 0) return DateToStr(whole);
  // The time comes from the original value, because whole has lost its fraction: 1.25 gives
  // "31/12/1899 06:00:00".
  return DateToStr(whole) + " " + TimeToStr(date_time);
}

double StrToDate(std::string_view text) {
  Scanner scan(text);
  double date;
  if (!ScanDate(scan, &date) || !scan.AtEnd()) Fail(text, "date");
  return date;
}

double StrToTime(std::string_view text) {
  Scanner scan(text);
  double time;
  if (!ScanTime(scan, &time) || !scan.AtEnd()) Fail(text, "time");
  return time;
}

double StrToDateTime(std::string_view text) {
  Scanner scan(text);
  double date = 0, time = 0;
  // The date is tried first; "10:30" fails at its missing "/" and is read again from the start as
  // a time alone, which leaves day 0.
  if (ScanDate(scan, &date) && (scan.AtEnd() || (ScanTime(scan, &time) && scan.AtEnd())))
    return ComposeDateTime(date, time);
  Scanner time_only(text);
  if (ScanTime(time_only, &time) && time_only.AtEnd()) return time;
  Fail(text, "date and time");
}

}  // namespace platform::text
