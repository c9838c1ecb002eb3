#pragma once
// Dates and times as text in the fixed regional settings (format_settings.h): day/month/
// year with "/" and 24-hour "hh:nn:ss". The date-time is the platform's: days since
// 30 December 1899 with the time of day as the fraction; for days before that date the
// fraction still counts forward from midnight (-1.25 is 29 December 1899, 06:00).
// Calendar: proleptic Gregorian, years 1 to 9999.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/text/number_text.h"

namespace platform::text {

// Days since 30 December 1899 of a calendar date; false when the date does not exist.
bool TryEncodeDate(int year, int month, int day, double* date_time);
double EncodeDate(int year, int month, int day);  // throws ConvertError
// The calendar date of a date-time; false outside years 1 to 9999.
bool DecodeDate(double date_time, int* year, int* month, int* day);
// The time of day in the fraction (rounded to whole milliseconds).
bool TryEncodeTime(int hour, int minute, int second, int msec, double* time);
void DecodeTime(double date_time, int* hour, int* minute, int* second, int* msec);
// Joins a date and a time of day the way the platform's date-time counts them.
double ComposeDateTime(double date, double time);

// Formats with a picture of d, dd, m, mm, yy, yyyy, h, hh, n, nn, s, ss, z, zzz; "/" and
// ":" print the settings' separators, "..." and '...' quote, anything else is literal.
// Throws ConvertError for a date outside years 1 to 9999.
std::string FormatDateTime(std::string_view picture, double date_time);

// Short date format ("31/12/2026").
std::string DateToStr(double date_time);
// Long time format ("13:05:07").
std::string TimeToStr(double date_time);
// Date, then the time unless it is exactly midnight.
std::string DateTimeToStr(double date_time);

// Day, month, year in the short date format's order, separated by the date separator;
// two numbers are day and month of the current year; two-digit years fall into 1950-2049.
double StrToDate(std::string_view text);
// Hours and minutes, optional seconds and ".zzz" milliseconds, optional AM/PM.
double StrToTime(std::string_view text);
// A date, optionally followed by spaces and a time; or a time alone.
double StrToDateTime(std::string_view text);

}  // namespace platform::text
