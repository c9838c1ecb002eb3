#pragma once
// Thai words for amounts and the Buddhist-era date text of the program's documents.
//
// A date text is ten characters "dd/mm/yyyy" with the Buddhist-era year (Gregorian + 543),
// for example "05/03/2550"; every date these routines write has a four-digit year. A date a
// person types is valid by the one rule of platform/text/thai_date.h: a real Gregorian day
// (1900 and 2100 are no leap years, 2000 is) in the years 2400 to 2699.
//
// Amounts come in as text in the fixed decimal notation (platform/text/number_text.h). Every
// routine takes and returns UTF-8 text; a text that must be numeric and is not throws
// platform::text::ConvertError, except where a routine says it reports the problem through
// its notify callback instead.
//
// The month-arithmetic routines work on a ThaiDateFields value the caller owns, so they
// are reentrant.
#include <functional>
#include <string>
#include <string_view>

namespace app::shell {

// Receives the message a routine would show the user (the window layer shows it in a box).
using Notify = std::function<void(const std::string& message)>;

// The messages the date and number checks show.
inline constexpr const char* kIncompleteDateMessage = "ข้อมูล วัน เดือน ปี  ไม่ครบ";
inline constexpr const char* kInvalidDateMessage = "ข้ อ ม ู ล วัน เดือน ปี ผิด ต้องตรวจสอบทันที";
inline constexpr const char* kInvalidNumberMessage = "ตัวเลข...ไม่ถูกต้อง ";

// The amount in Thai words: "ศูนย์บาทถ้วน" for zero or less; groups separated by one blank
// (so a result below a million starts with a blank); satang after the baht with a
// trailing blank. Covers up to 999,999,999,999.99 (millions counted up to 999,999 ล้าน);
// larger amounts throw ConvertError.
std::string ThaiBahtText(std::string_view amount);
// The words of 1 to 99 satang followed by "สตางค์ ", or "" for "0".
std::string SatangWords(std::string_view satang);
// A three-digit group in words: hundreds, then tens and units.
std::string HundredsWords(std::string_view group);
// A three-digit group counting hundred-thousands, ten-thousands and thousands.
std::string ThousandsWords(std::string_view group);
// As HundredsWords; the caller adds "ล้าน".
std::string MillionsWords(std::string_view group);

// The date text of a date-time (days since 30/12/1899), the year with four digits (a
// leading zero below 1000); the zero date gives "  /  /    ".
std::string DateToThaiText(double date_time);
// The date-time of a date text valid by IsValidThaiDate; for any other text the zero date
// (0.0) after notifying the incomplete-date (not ten characters) or invalid-date message.
double ThaiTextToDate(std::string_view text, const Notify& notify = {});
// True when the trimmed text is "dd/mm/yyyy" in digits naming a day the typed-date rule
// takes (platform::text::IsTypedThaiDate); false for any other text, never an exception.
bool IsValidThaiDate(std::string_view text);
// True when the text converts to a number; otherwise notifies the invalid-number message.
bool CheckNumberText(std::string_view text, const Notify& notify = {});

// The working fields of the month arithmetic (Buddhist-era year).
struct ThaiDateFields {
  int day = 0;
  int month = 0;
  int year = 0;
  int year_carry = 0;
  int year_carry2 = 0;
  std::string day_text;
};
// Loads day, month and year from a date text (ConvertError when not numeric).
ThaiDateFields LoadThaiDateFields(std::string_view date_text);

// The due date of a credit term ("สด", "3 ว." .. "120 ว.", "0 ด." .. "6 ด."), a real day
// not before the date; an unknown term gives the date itself. "" for an empty date, for a
// date that names no real day (after notifying the invalid-date message) and for a due date
// whose year would need five digits. The due date may lie past the typed-date rule's years:
// the caller that keeps it checks it by IsValidThaiDate. ConvertError for non-numeric parts.
std::string DueDateByTerm(std::string_view date_text, std::string_view term,
                          const Notify& notify = {});
// The last day of a warranty starting at start ("3 ว." .. "180 ว.", "1 ด." .. "6 ด.",
// "1 ป." .. "3 ป."), the year with four digits; an unknown or empty term gives the start
// itself, and so does a day term on a start that names no real day (after notifying the
// invalid-date message).
std::string WarrantyEndDate(std::string_view start_text, std::string_view term,
                            const Notify& notify = {});
// Last day of the month n months after the fields' month.
std::string MonthEndAfter(ThaiDateFields& fields, int months);
// The day before the same day n months (years) later; the day is written without a
// leading zero, the year with four digits.
std::string AddMonthsLessDay(ThaiDateFields& fields, int months);
std::string AddYearsLessDay(ThaiDateFields& fields, int years);
// Days of month m in the fields' year (the whole leap-year rule); also sets fields.day_text.
int DaysInThaiMonth(ThaiDateFields& fields, int month);
// "dd/mm/yyyy" of the last and of the first day of month m of Buddhist year y.
std::string MonthEndText(int month, int buddhist_year);
std::string MonthStartText(int month, int buddhist_year);

// The trimmed text with "0" in front up to width characters; "" for a blank text.
std::string ZeroPadLeft(std::string_view text, int width);
// One "0" in front unless the text is exactly 8 characters ("9:05:07" -> "09:05:07").
std::string PadTimeText(std::string_view time_text);

// Number of characters (UTF-8 code points) of a text.
int Utf8Length(std::string_view text);
// The text without leading and trailing blanks and control characters.
std::string_view TrimBlanks(std::string_view text);

}  // namespace app::shell
