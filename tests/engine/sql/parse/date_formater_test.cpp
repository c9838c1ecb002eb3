/*
 * Checks date pictures: how a picture is split into elements, how values are written and read by
 * it, and which result type and length it reports. A value is a double whose whole part counts
 * days from 30 December 1899 and whose fraction is the time of day, so 0.5 is noon. Each test
 * compiles a picture first and then formats, reads or queries with it. Thai names are expected as
 * CP874 bytes, but error messages as UTF-8.
 */
#include "engine/sql/parse/date_formater.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "engine/core/base/vel_exception.h"

namespace vel {
namespace {

// Times are fractions of a day, so 13 * kHour + 5 * kMinute stands for 13:05.
constexpr double kHour = 1.0 / 24;
constexpr double kMinute = kHour / 60;
constexpr double k5Mar2024 = 45356;  // a Tuesday
constexpr double k5Mar1995 = 34763;
constexpr double k1Jul2024 = 45474;
constexpr double k15Aug2024 = 45519;  // a Thursday
constexpr double k31Dec2024 = 45657;

// The expected elements in picture order. An element keeps the case in which the picture writes
// it, while a quoted literal loses its quotes.
struct ElementsCase {
  const char* name;
  const char* picture;
  std::vector<std::pair<uint8_t, std::string>> elements;
};

// The case's name, so a failure and the test list name it readably.
void PrintTo(const ElementsCase& c, std::ostream* os) { *os << c.name; }

class DatePictureElements : public testing::TestWithParam<ElementsCase> {};

TEST_P(DatePictureElements, CompilesLongestWordFirst) {
  TDateFormater formater(GetParam().picture);
  std::vector<std::pair<uint8_t, std::string>> got;
  for (const auto& token : formater.Tokens()) got.emplace_back(token.kind, token.text);
  EXPECT_EQ(got, GetParam().elements);
}

// At each place the longest matching word wins, regardless of case: "DDDD" gives DDD and then D.
// Letters that start no element collect into one literal, so "Date" becomes D and "ate". A quoted
// word stays separate from the plain literal after it, as "Day" and the blank show.
INSTANTIATE_TEST_SUITE_P(
    Pictures, DatePictureElements,
    testing::Values(
        ElementsCase{"DayMonthYear",
                     "DD/MM/YYYY",
                     {{dfkDD, "DD"},
                      {dfkLiteral, "/"},
                      {dfkMM, "MM"},
                      {dfkLiteral, "/"},
                      {dfkYYYY, "YYYY"}}},
        ElementsCase{"MonthBeatsMonAndMm", "month", {{dfkMONTH, "month"}}},
        ElementsCase{"FourDsAreDddThenD", "DDDD", {{dfkDDD, "DDD"}, {dfkD, "D"}}},
        ElementsCase{
            "Hh24IsOneElement", "HH24:NN", {{dfkHH24, "HH24"}, {dfkLiteral, ":"}, {dfkNN, "NN"}}},
        ElementsCase{"LettersOfWordsAreElements", "Date", {{dfkD, "D"}, {dfkLiteral, "ate"}}},
        ElementsCase{"QuotedWordIsLiteral",
                     "\"Day\" DD",
                     {{dfkLiteral, "Day"}, {dfkLiteral, " "}, {dfkDD, "DD"}}},
        ElementsCase{"OtherQuoteInsideQuotes", "'a\"b'", {{dfkLiteral, "a\"b"}}},
        ElementsCase{"UnclosedQuoteRunsToEnd", "DD'xy", {{dfkDD, "DD"}, {dfkLiteral, "xy"}}}),
    [](const auto& info) { return info.param.name; });

// A case can check writing and reading or reading alone. The value read back may differ from the
// value written, because a picture without a year or a numeric month cannot restore the date.
struct RoundTripCase {
  const char* name;
  const char* picture;
  double value;
  const char* text;   // DateToStr(value), or nullptr when only reading is checked
  const char* input;  // text read back (nullptr: read `text`)
  double parsed;      // StrToDate(input)
};

// The case's name, so a failure and the test list name it readably.
void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.name; }

class DatePictureValues : public testing::TestWithParam<RoundTripCase> {};

TEST_P(DatePictureValues, FormatsAndReads) {
  const RoundTripCase& c = GetParam();
  TDateFormater formater(c.picture);
  if (c.text != nullptr) {
    std::string text;
    formater.DateToStr(c.value, text);
    EXPECT_EQ(text, c.text);
    // GetMaxLength is an upper bound that space can be reserved by, so no written text may exceed
    // it.
    EXPECT_LE(static_cast<int32_t>(text.size()), formater.GetMaxLength());
  }
  const char* input = c.input != nullptr ? c.input : c.text;
  if (input != nullptr) {
    // Fractions such as 1/24 have no exact binary form. The tolerance of 1e-9 days is under a
    // tenth of a millisecond.
    EXPECT_NEAR(formater.StrToDate(input), c.parsed, 1e-9);
  }
}

// Two-digit years turn at 30: 29 reads as 2029 and 30 as 1930. PM adds 12 to the hour, so noon is
// written as 00:00 PM. July is written as quarter 3, which reads back as its first month, (3 - 1)
// * 3 + 1 = 7. Month names are skipped in reading, so the picture with MONTH finds no month and
// gives 0. Before the epoch the time counts away from zero: 06:00 on the day before is -1.25, not
// -0.75.
INSTANTIATE_TEST_SUITE_P(
    Values, DatePictureValues,
    testing::Values(
        RoundTripCase{"DayMonthYear", "DD/MM/YYYY", k5Mar2024, "05/03/2024", nullptr, k5Mar2024},
        RoundTripCase{"ShortYearBelowPivot", "D/M/YY", k5Mar2024, "5/3/24", nullptr, k5Mar2024},
        RoundTripCase{"ShortYearAbovePivot", "D/M/YY", k5Mar1995, "5/3/95", nullptr, k5Mar1995},
        RoundTripCase{"ShortYearPivotEdge", "DD/MM/YY", 0, nullptr, "05/03/29", 47182},
        RoundTripCase{"ShortYearPivotStart", "DD/MM/YY", 0, nullptr, "05/03/30", 11022},
        RoundTripCase{"SingleDigitAtEnd", "M/D", 0, nullptr, "3/5", 0},
        RoundTripCase{"AfternoonAmPm", "HH:NN AMPM", 13 * kHour + 5 * kMinute, "01:05 PM", nullptr,
                      13 * kHour + 5 * kMinute},
        RoundTripCase{"NoonIsZeroPm", "HH:NN AMPM", 12 * kHour, "00:00 PM", nullptr, 12 * kHour},
        RoundTripCase{"MorningAm", "HH:NN ampm", 9 * kHour, "09:00 AM", nullptr, 9 * kHour},
        RoundTripCase{"ShortHour", "H:NN", 0, nullptr, "9:30", 9 * kHour + 30 * kMinute},
        RoundTripCase{"Hour24", "HH24:NN", 9 * kHour + 30 * kMinute, "09:30", nullptr,
                      9 * kHour + 30 * kMinute},
        RoundTripCase{"QuarterGivesFirstMonth", "YYYY/Q/DD", k1Jul2024, "2024/3/01", nullptr,
                      k1Jul2024},
        RoundTripCase{"TimeOnlyPictureHasNoDate", "HH24:NN:SS", k5Mar2024 + 0.5, "12:00:00",
                      nullptr, 0.5},
        RoundTripCase{"DateTime", "YYYY-MM-DD HH24:NN:SS", k5Mar2024 + 0.75, "2024-03-05 18:00:00",
                      nullptr, k5Mar2024 + 0.75},
        RoundTripCase{"RomanMonth", "RM", k15Aug2024, "VIII", nullptr, 0},
        RoundTripCase{"DayOfYearAndWeek", "DY DW", k31Dec2024, "366 2", nullptr, 0},
        RoundTripCase{"NamesAreSkippedAndSetNoMonth", "DD MONTH YYYY", k15Aug2024,
                      "15 \xCA\xD4\xA7\xCB\xD2\xA4\xC1 2024", "15 xxxxx 2024", 0},
        RoundTripCase{"LongestMonthName", "MONTH", 45323,  // 1 February 2024
                      "\xA1\xD8\xC1\xC0\xD2\xBE\xD1\xB9\xB8\xEC", nullptr, 0},
        RoundTripCase{"LongestDayName", "DAY", k15Aug2024, "\xBE\xC4\xCB\xD1\xCA\xBA\xB4\xD5",
                      nullptr, 0},
        RoundTripCase{"ShortNames", "DDD MON", k5Mar2024, "\xCD. \xC1\xD5.\xA4.", nullptr, 0},
        RoundTripCase{"BeforeEpochKeepsTime", "YYYY-MM-DD HH24:NN", 0, "1899-12-30 00:00",
                      "1899-12-29 06:00", -1.25}),
    [](const auto& info) { return info.param.name; });

// A picture with only date elements gives 25, only time elements 26, and both 27. One with neither
// also gives 27.
TEST(DatePicture, ResultTypeFollowsElements) {
  EXPECT_EQ(TDateFormater("DD/MM/YYYY").GetResultSQLType(), 25);
  EXPECT_EQ(TDateFormater("HH24:NN:SS").GetResultSQLType(), 26);
  EXPECT_EQ(TDateFormater("YYYY-MM-DD HH24:NN").GetResultSQLType(), 27);
  EXPECT_EQ(TDateFormater("'literal only'").GetResultSQLType(), 27);
}

// The length adds up the longest output of each element plus the literals: DD/MM/YYYY is 2 + 1 + 2
// + 1 + 4 = 10. RM needs 4 for VIII, and DY needs 3 for day 366.
TEST(DatePicture, MaxLengthCoversLongestOutputOfEveryWord) {
  // Thai names in CP874: the longest month name has 10 bytes, the longest day name 8.
  EXPECT_EQ(TDateFormater("MONTH").GetMaxLength(), 10);
  EXPECT_EQ(TDateFormater("DAY").GetMaxLength(), 8);
  EXPECT_EQ(TDateFormater("MON").GetMaxLength(), 5);
  EXPECT_EQ(TDateFormater("DDD").GetMaxLength(), 3);
  EXPECT_EQ(TDateFormater("RM").GetMaxLength(), 4);
  EXPECT_EQ(TDateFormater("DY").GetMaxLength(), 3);
  EXPECT_EQ(TDateFormater("DD/MM/YYYY").GetMaxLength(), 10);
  // Every day of a leap year and every hour fits the reserved length.
  const TDateFormater all(
      "YYYY YY YEAR Q MONTH MON MM M RM DDD DD DAY DY DW D HH12 HH24 HH "
      "H12 H24 H NN N SS S AMPM");
  std::string text;
  for (int day = 0; day < 366; ++day) {
    // 45292 is 1 January 2024. The term day % 24 runs through the hours, and 0.0123 of a day adds
    // about 17 minutes 42 seconds, so minutes and seconds have two digits.
    all.DateToStr(45292 + day + (day % 24) * kHour + 0.0123, text);
    EXPECT_LE(static_cast<int32_t>(text.size()), all.GetMaxLength()) << text;
  }
}

// A wrong AM/PM word has its own code, 30129, apart from the 30492 used for the other unreadable
// texts below.
TEST(DatePicture, BadAmPmWordRaises30129) {
  try {
    TDateFormater("HH:NN AMPM").StrToDate("01:05 XM");
    FAIL() << "no error";
  } catch (const EVelException& e) {
    EXPECT_EQ(e.NativeError(), 30129);
    EXPECT_NE(e.Message().find("AM/PM word expected, but 'XM' found"), std::string::npos);
  }
}

// A text the picture cannot read is the engine's 30492, naming the text, the picture and
// what was wrong; Thai text (CP874, as the engine holds it) in UTF-8.
TEST(DatePicture, ConversionAndEncodingErrors) {
  // Two failures share the code. Either a piece is not a number, as with "05/03", which ends
  // before the year and leaves '' for it, or the numbers are read but form no date or time, as
  // with 31 February.
  const struct {
    const char* picture;
    const char* text;
    const char* message;
  } cases[] = {
      {"DD/MM/YYYY", "ab/03/2024",
       "Text 'ab/03/2024' is no date by the picture 'DD/MM/YYYY': 'ab' is not a number"},
      {"DD/MM/YYYY", "31/02/2024",
       "Text '31/02/2024' is no date by the picture 'DD/MM/YYYY': it gives day 31, month 2, "
       "year 2024"},
      {"DD/MM/YYYY", "05/03", "Text '05/03' is no date by the picture 'DD/MM/YYYY': '' is not a "
                              "number"},
      {"HH24:NN", "24:00",
       "Text '24:00' is no date by the picture 'HH24:NN': it gives hour 24, minute 0, second 0"},
      // Twelve o'clock PM read through HH12 is hour 24: no such time.
      {"HH:NN AMPM", "12:00 PM", "it gives hour 24, minute 0, second 0"},
      // "ปากกา" in CP874, before a picture with a Thai literal.
      {"DD '\xC7\xD1\xB9' MM/YYYY", "\xBB\xD2\xA1\xA1\xD2",
       "Text 'ปากกา' is no date by the picture 'DD 'วัน' MM/YYYY': 'ปา' is not a number"},
  };
  for (const auto& c : cases) {
    // The cases have no names here, so the trace tells which text failed.
    SCOPED_TRACE(c.text);
    try {
      TDateFormater(c.picture).StrToDate(c.text);
      // Records the failure without leaving the test, so the remaining cases still run.
      ADD_FAILURE() << "read";
    } catch (const EVelException& e) {
      EXPECT_EQ(e.NativeError(), 30492);
      EXPECT_NE(e.Message().find(c.message), std::string::npos) << e.Message();
    }
  }
  std::string text;
  // Writing fails with std::invalid_argument, not with a native code. The values are one far too
  // large, one that is no number, and one about 1900 years before the epoch and so before year 1.
  EXPECT_THROW(TDateFormater("YYYY").DateToStr(1e300, text), std::invalid_argument);
  EXPECT_THROW(TDateFormater("YYYY").DateToStr(std::nan(""), text), std::invalid_argument);
  EXPECT_THROW(TDateFormater("YYYY").DateToStr(-7e5, text), std::invalid_argument);
}

}  // namespace
}  // namespace vel
