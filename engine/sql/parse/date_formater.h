#pragma once
// TDateFormater: a date-format picture such as "DD/MM/YYYY" or "HH24:NN AMPM", compiled
// once into a list of elements, then used to format date-time values as text (TOSTRING)
// and to read text back into date-time values (TODATE).
//
// Date-time values are the platform's date-time doubles: whole days since 30 December
// 1899, the time of day as the fraction of a day. Month and day names are the fixed Thai
// names of the program's regional settings, in CP874 bytes (the engine's text encoding).
//
// Invariant: the element list is fixed after construction; every element is either one of
// the 26 picture words (kind 0 to 25, text as written in the picture) or literal text
// (kind 26).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vel {

// Element kinds, in the order the picture words are searched.
enum TDateFormatKind : uint8_t {
  dfkYYYY = 0,
  dfkYY = 1,
  dfkYEAR = 2,
  dfkQ = 3,
  dfkMONTH = 4,
  dfkMON = 5,
  dfkMM = 6,
  dfkM = 7,
  dfkRM = 8,
  dfkDDD = 9,
  dfkDD = 10,
  dfkDAY = 11,
  dfkDY = 12,
  dfkDW = 13,
  dfkD = 14,
  dfkHH12 = 15,
  dfkHH24 = 16,
  dfkHH = 17,
  dfkH12 = 18,
  dfkH24 = 19,
  dfkH = 20,
  dfkNN = 21,
  dfkN = 22,
  dfkSS = 23,
  dfkS = 24,
  dfkAMPM = 25,
  dfkLiteral = 26,
};

struct TDateFormatToken {
  uint8_t kind = dfkLiteral;
  std::string text;  // the picture word as written, or the literal text
};

class TDateFormater {
 public:
  explicit TDateFormater(std::string_view picture);

  // The date-time value the text (CP874) denotes. Text that is not a number where the
  // picture wants one, or that gives a day or a time of day there is not, raises 30492
  // naming the text and the picture in UTF-8; a bad AM/PM word raises 30129.
  double StrToDate(std::string_view text) const;

  // The value formatted by the picture (CP874 text). Values outside the years 1 to 9999
  // fail with std::invalid_argument.
  void DateToStr(double value, std::string& text) const;

  // The most characters DateToStr can produce for this picture: a result never needs
  // more room than this.
  int32_t GetMaxLength() const;

  // The SQL type of a TODATE result: DATE (25) with date elements only, TIME (26) with
  // time elements only, DATETIME (27) otherwise.
  uint8_t GetResultSQLType() const;

  const std::vector<TDateFormatToken>& Tokens() const { return tokens_; }

 private:
  std::vector<TDateFormatToken> tokens_;
  std::string picture_;  // as given, for messages
};

}  // namespace vel
