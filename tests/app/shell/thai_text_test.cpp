/*
 * Checks the wording of baht amounts, the conversion and checking of dates written dd/mm/yyyy in
 * the Buddhist era (Gregorian year plus 543), credit and warranty terms, and zero padding. Most
 * tests walk a local table of inputs and expected texts and print the failing row's input or
 * label. Texts are compared exactly, so spaces and leading zeros belong to the expected result.
 * Functions that report to the user take a callback, which the tests replace with a lambda that
 * records or counts messages, so that silence on success is checked as well as the message on
 * failure.
 */
#include "app/shell/thai_text.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/text/date_text.h"
#include "platform/text/number_text.h"

namespace app::shell {
namespace {

using platform::text::ConvertError;

// The amount is kept as text because ThaiBahtText takes text; the name only labels a failure.
struct BahtCase {
  const char* name;
  const char* amount;
  const char* words;
};

// Zero, a negative amount and one that rounds to zero share one wording without a leading space.
// Other amounts below a million start with a space, left where the millions would stand, and
// amounts with satang end in a space instead of ถ้วน. Rounding is to whole satang with halves
// going up: 0.125 is 12.5 satang and reads as 13, while 0.004 reads as zero. A final one becomes
// เอ็ด only after a tens digit, so 101 ends in หนึ่ง but 111 in สิบเอ็ด.
TEST(ThaiBahtText, ReadsAmountsAsPrintedDocumentsDo) {
  const BahtCase cases[] = {
      {"zero", "0", "ศูนย์บาทถ้วน"},
      {"negative", "-15.25", "ศูนย์บาทถ้วน"},
      {"rounds to zero", "0.004", "ศูนย์บาทถ้วน"},
      {"one hundred and one", "101", " หนึ่งร้อยหนึ่งบาทถ้วน"},
      {"eleven hundreds", "111", " หนึ่งร้อยสิบเอ็ดบาทถ้วน"},
      {"one hundred twenty", "120", " หนึ่งร้อยยี่สิบบาทถ้วน"},
      {"thirty-one", "31", " สามสิบเอ็ดบาทถ้วน"},
      {"seven baht", "7", " เจ็ดบาทถ้วน"},
      {"thousand with satang", "1500.50", " หนึ่งพัน ห้าร้อยบาท ห้าสิบสตางค์ "},
      {"satang only", "0.50", " บาท ห้าสิบสตางค์ "},
      {"twenty-one satang", "0.21", " บาท ยี่สิบเอ็ดสตางค์ "},
      {"satang rounded half up", "0.125", " บาท สิบสามสตางค์ "},
      {"ten thousand", "10000", " หนึ่งหมื่น บาทถ้วน"},
      {"twenty-one thousand", "21000", " สองหมื่นหนึ่งพัน บาทถ้วน"},
      {"one million", "1000000", "หนึ่งล้าน บาทถ้วน"},
      {"twenty-one million seven satang", "21000000.07", "ยี่สิบเอ็ดล้าน บาท เจ๊ดสตางค์ "},
      {"all groups", "123456789.99",
       "หนึ่งร้อยยี่สิบสามล้าน สี่แสนห้าหมื่นหกพัน เจ็ดร้อยแปดสิบเก้าบาท เก้าสิบเก้าสตางค์ "},
      {"largest nine digits", "999999999.99",
       "เก้าร้อยเก้าสิบเก้าล้าน เก้าแสนเก้าหมื่นเก้าพัน เก้าร้อยเก้าสิบเก้าบาท "
       "เก้าสิบเก้าสตางค์ "},
      {"one billion", "1000000000", "หนึ่งพันล้าน บาทถ้วน"},
      {"billions with their own thousands", "1234000000", "หนึ่งพันสองร้อยสามสิบสี่ล้าน บาทถ้วน"},
  };
  for (const BahtCase& c : cases) EXPECT_EQ(ThaiBahtText(c.amount), c.words) << c.name;
}

TEST(ThaiBahtText, RefusesTextThatIsNoNumberAndAmountsBeyondTheWords) {
  EXPECT_THROW(ThaiBahtText("12a"), ConvertError);
  EXPECT_THROW(ThaiBahtText(""), ConvertError);
  // Ten to the twelfth would need a seven-digit count of millions; it is refused rather than
  // worded wrongly or cut short.
  EXPECT_THROW(ThaiBahtText("1000000000000"), ConvertError);
}

// The group helpers take digits as text, padded with zeros to the group's width, and give nothing
// for a zero group. In ThousandsWords the three digits stand for hundred thousands, ten thousands
// and thousands, so 105 reads as one hundred thousand and five thousand, with no word for the
// middle zero.
TEST(ThaiBahtText, GroupWordsAndSatang) {
  EXPECT_EQ(SatangWords("0"), "");
  EXPECT_EQ(SatangWords("7"), "เจ๊ดสตางค์ ");
  EXPECT_EQ(SatangWords("21"), "ยี่สิบเอ็ดสตางค์ ");
  EXPECT_EQ(HundredsWords("007"), "เจ็ด");
  EXPECT_EQ(HundredsWords("017"), "สิบเจ็ด");
  EXPECT_EQ(ThousandsWords("000"), "");
  EXPECT_EQ(ThousandsWords("105"), "หนึ่งแสนห้าพัน");
  EXPECT_THROW(HundredsWords("1x1"), ConvertError);
}

TEST(ThaiDates, DateTextRoundTrip) {
  double march5 = platform::text::EncodeDate(2007, 3, 5);
  EXPECT_EQ(DateToThaiText(march5), "05/03/2550");
  // Zero stands for "no date" and shows as an empty mask with its slashes, not as a calendar day.
  EXPECT_EQ(DateToThaiText(0), "  /  /    ");
  // Every year with four digits, also below 1000.
  EXPECT_EQ(DateToThaiText(platform::text::EncodeDate(1, 1, 1)), "01/01/0544");
  // 456 + 543 = 999, which must still be written with four digits.
  EXPECT_EQ(DateToThaiText(platform::text::EncodeDate(456, 12, 31)), "31/12/0999");
  std::vector<std::string> shown;
  // Captures the list by reference, so one callback serves the whole test and the list can be
  // emptied between rows.
  Notify notify = [&](const std::string& m) { shown.push_back(m); };
  EXPECT_EQ(ThaiTextToDate("05/03/2550", notify), march5);
  EXPECT_EQ(ThaiTextToDate(" 29/02/2551 ", notify), platform::text::EncodeDate(2008, 2, 29));
  EXPECT_EQ(ThaiTextToDate("29/02/2543", notify), platform::text::EncodeDate(2000, 2, 29));
  EXPECT_EQ(ThaiTextToDate("01/01/2400", notify), platform::text::EncodeDate(1857, 1, 1));
  EXPECT_EQ(ThaiTextToDate("31/12/2699", notify), platform::text::EncodeDate(2156, 12, 31));
  EXPECT_TRUE(shown.empty());

  struct Bad {
    const char* text;
    const char* message;
  };
  // Texts of full length that name no acceptable day get the invalid message; the shorter ones,
  // 1/2/2550 and the empty text, get the incomplete one. The accepted years run from 2400 to 2699.
  const Bad bad[] = {{"31/02/2550", kInvalidDateMessage},
                     {"31/04/2550", kInvalidDateMessage},
                     {"00/04/2550", kInvalidDateMessage},
                     {"aa/04/2550", kInvalidDateMessage},
                     {"01/04/25x0", kInvalidDateMessage},
                     // No days, and years outside the typed-date rule: never the zero date
                     // or another day without a word.
                     {"29/02/2443", kInvalidDateMessage},
                     {"29/02/2643", kInvalidDateMessage},
                     {"01/01/0544", kInvalidDateMessage},
                     {"14/12/0069", kInvalidDateMessage},
                     {"31/12/2399", kInvalidDateMessage},
                     {"01/01/2700", kInvalidDateMessage},
                     {"01-04-2550", kInvalidDateMessage},
                     {"1/2/2550", kIncompleteDateMessage},
                     {"", kIncompleteDateMessage}};
  for (const Bad& b : bad) {
    shown.clear();
    EXPECT_EQ(ThaiTextToDate(b.text, notify), 0) << b.text;
    // Must stop the test on a mismatch, since the next line reads the first element. Exactly one
    // message is expected, so a bad date is never reported twice.
    ASSERT_EQ(shown.size(), 1u) << b.text;
    EXPECT_EQ(shown[0], b.message) << b.text;
  }
}

TEST(ThaiDates, ValidDateNeedsADayInTheMonth) {
  struct Case {
    const char* text;
    bool valid;
  };
  // Day and month need two digits each. Spaces around the text are ignored, but a space inside the
  // year makes it invalid.
  const Case cases[] = {
      {"29/02/2551", true},   // 2008 divides by 4
      {"29/02/2550", false},  // 2007 does not
      {"29/02/2443", false},  // 1900: a century, not divisible by 400
      {"29/02/2643", false},  // 2100 likewise
      {"29/02/2543", true},   // 2000: divisible by 400
      {"29/02/2567", true},   // 2024
      {"01/01/2400", true},  {"31/12/2699", true},  // the rule's first and last days
      {"31/12/2399", false}, {"01/01/2700", false},
      {"01/01/0544", false},  // a year below 1000 is outside the rule
      {"14/12/0069", false}, {"01/01/0001", false}, {"31/12/9999", false},
      {"01-05-2550", false},  {"01/05/25 0", false}, {"ab/05/2550", false},
      {"28/02/2550", true},  {"31/13/2550", false}, {"01/00/2550", false},
      {"31/12/2550", true},  {"31/04/2550", false}, {"30/04/2550", true},
      {"00/05/2550", false},  // day zero is no day
      {"1/5/2550", false},   {"  01/05/2550 ", true},
  };
  // A text that is no number is no date either: a check, never an exception.
  for (const Case& c : cases) EXPECT_EQ(IsValidThaiDate(c.text), c.valid) << c.text;
}

// The callback runs once for each refused text. Surrounding spaces and a minus sign are accepted;
// a comma or an empty text is not.
TEST(ThaiDates, CheckNumberTextNotifiesOnlyOnFailure) {
  int shown = 0;
  Notify notify = [&](const std::string& m) {
    EXPECT_EQ(m, kInvalidNumberMessage);
    ++shown;
  };
  EXPECT_TRUE(CheckNumberText("12.50", notify));
  EXPECT_TRUE(CheckNumberText(" -3 ", notify));
  EXPECT_EQ(shown, 0);
  EXPECT_FALSE(CheckNumberText("12,50", notify));
  EXPECT_FALSE(CheckNumberText("", notify));
  EXPECT_EQ(shown, 2);
}

// Shared by the credit and warranty tests. In a term, ว. counts days, ด. months and ป. years, and
// สด means cash.
struct TermCase {
  const char* date;
  const char* term;
  const char* result;
};

// A term in months ends on the last day of the target month whatever the starting day, so
// 15/01/2550 plus one month gives 28/02/2550 and zero months gives 31/01/2550. A term in days does
// not count the starting day: 15/01 plus 30 is 14/02. Not every number of days is counted: 9 ว.
// returns the date unchanged, as an empty term does.
TEST(ThaiDates, DueDateByCreditTerm) {
  const TermCase cases[] = {
      {"15/01/2550", "สด", "15/01/2550"},
      {"15/01/2550", "1 ด.", "28/02/2550"},
      {"15/01/2551", "1 ด.", "29/02/2551"},  // leap February
      {"15/12/2550", "1 ด.", "31/01/2551"},
      {"15/01/2550", "0 ด.", "31/01/2550"},
      {"15/09/2550", "6 ด.", "31/03/2551"},
      {"15/08/2550", "1 ด.", "30/09/2550"},
      {"15/01/2550", "30 ว.", "14/02/2550"},
      {"28/02/2551", "3 ว.", "02/03/2551"},
      {"31/12/2550", "120 ว.", "29/04/2551"},
      {"15/01/2550", "9 ว.", "15/01/2550"},
      {"15/01/2550", "", "15/01/2550"},
      {"", "30 ว.", ""},
      // The whole leap-year rule.
      {"15/01/2443", "1 ด.", "28/02/2443"},
      {"15/01/2543", "1 ด.", "29/02/2543"},
      {"15/01/2643", "1 ด.", "28/02/2643"},
      {"26/02/2443", "3 ว.", "01/03/2443"},
      {"28/02/2643", "7 ว.", "07/03/2643"},
      // Past the rule's last year: the day itself, for the caller to refuse.
      {"31/12/2699", "30 ว.", "30/01/2700"},
      {"15/12/2699", "1 ด.", "31/01/2700"},
      // No day to work from, or a year that would need a fifth digit: nothing.
      {"29/02/2443", "7 ว.", ""},
      {"29/02/2443", "สด", ""},
      {"31/04/2550", "1 ด.", ""},
      {"31/12/9999", "30 ว.", ""},
      {"15/12/9999", "1 ด.", ""},
  };
  for (const TermCase& c : cases)
    EXPECT_EQ(DueDateByTerm(c.date, c.term), c.result) << c.date << " " << c.term;
  // A day that is not a number throws, unlike an impossible day such as 31/04/2550, which gives an
  // empty text.
  EXPECT_THROW(DueDateByTerm("xx/01/2550", "1 ด."), ConvertError);
}

// Terms in days count the starting day, unlike credit terms: three days from 10/03 end on 12/03.
// An empty term or one such as 4 ป. returns the starting date unchanged.
TEST(ThaiDates, WarrantyEndDateEndsTheDayBefore) {
  const TermCase cases[] = {
      {"01/03/2550", "1 ด.", "31/03/2550"},
      {"10/03/2550", "1 ด.", "9/04/2550"},
      {"28/03/2550", "1 ด.", "30/04/2550"},
      {"31/03/2550", "1 ด.", "30/04/2550"},
      {"30/01/2551", "1 ด.", "29/02/2551"},
      {"29/01/2550", "1 ด.", "28/02/2550"},
      {"01/12/2550", "1 ด.", "31/12/2550"},
      {"01/01/2550", "1 ด.", "31/01/2550"},
      {"15/09/2550", "6 ด.", "14/03/2551"},
      {"01/01/2550", "1 ป.", "31/12/2550"},
      {"15/06/2550", "1 ป.", "15/06/2551"},
      {"29/02/2551", "1 ป.", "28/02/2552"},
      {"29/02/2551", "3 ป.", "28/02/2554"},
      {"10/03/2550", "3 ว.", "12/03/2550"},
      {"10/03/2550", "180 ว.", "05/09/2550"},
      {"10/03/2550", "", "10/03/2550"},
      {"10/03/2550", "4 ป.", "10/03/2550"},
      // The whole leap-year rule, and four-digit years.
      {"30/01/2443", "1 ด.", "28/02/2443"},
      {"29/02/2543", "1 ป.", "28/02/2544"},
      {"29/02/2539", "3 ป.", "28/02/2542"},
      {"28/02/2643", "3 ว.", "02/03/2643"},
      {"10/03/0999", "1 ด.", "9/04/0999"},
      {"10/03/0999", "3 ว.", "12/03/0999"},
  };
  for (const TermCase& c : cases)
    EXPECT_EQ(WarrantyEndDate(c.date, c.term), c.result) << c.date << " " << c.term;
}

TEST(ThaiDates, MonthEndsAndStarts) {
  EXPECT_EQ(MonthEndText(2, 2551), "29/02/2551");
  EXPECT_EQ(MonthEndText(2, 2550), "28/02/2550");
  EXPECT_EQ(MonthEndText(4, 2550), "30/04/2550");
  EXPECT_EQ(MonthEndText(12, 2550), "31/12/2550");
  EXPECT_EQ(MonthStartText(3, 2550), "01/03/2550");
  EXPECT_EQ(MonthEndText(2, 2443), "28/02/2443");
  EXPECT_EQ(MonthEndText(2, 2543), "29/02/2543");
  EXPECT_EQ(MonthStartText(3, 544), "01/03/0544");
  ThaiDateFields fields = LoadThaiDateFields("10/11/2550");
  // November plus two is month 13, which wraps to January of the next year; the step is also left
  // in the fields as year_carry, so the fields are read only after this call.
  EXPECT_EQ(MonthEndAfter(fields, 2), "31/01/2551");
  EXPECT_EQ(fields.year_carry, 1);
  ThaiDateFields leap;
  leap.year = 2551;
  // Besides returning the count, the call stores it as text in the fields. Only the year is set
  // beforehand: 2551 is 2008, a leap year.
  EXPECT_EQ(DaysInThaiMonth(leap, 2), 29);
  EXPECT_EQ(leap.day_text, "29");
}

// ZeroPadLeft trims before it measures, so " 42 " already fills a width of 2. The width is a
// minimum: longer text is not cut, and blank text stays empty instead of becoming zeros.
TEST(ThaiText, Padding) {
  EXPECT_EQ(ZeroPadLeft("42", 6), "000042");
  EXPECT_EQ(ZeroPadLeft(" 42 ", 2), "42");
  EXPECT_EQ(ZeroPadLeft("1234567", 6), "1234567");
  EXPECT_EQ(ZeroPadLeft("   ", 6), "");
  EXPECT_EQ(PadTimeText("9:05:07"), "09:05:07");
  EXPECT_EQ(PadTimeText("19:05:07"), "19:05:07");
}

}  // namespace
}  // namespace app::shell
