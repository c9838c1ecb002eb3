/*
 * Checks the text side of the barcode code against tables of known answers: working out check
 * digits, expanding short UPC numbers, completing a typed text and refusing a bad one with a
 * reason. Most tables share one pattern: a row holds a name, an input and the expected result, a
 * loop runs the rows, and the name is printed with a failure. Completing and validating are tested
 * apart, and a completed text can still be refused, as a PZN ending in ':' is.
 */
#include "app/barcode/barcode_text.h"

#include <gtest/gtest.h>

#include "app/barcode/check_digits.h"

namespace barcode {
namespace {

// The routines share one signature, so a row can hold a plain function pointer; digits turns into
// a temporary std::string at the call.
struct CheckCase {
  const char* name;
  char (*routine)(const std::string&);
  const char* digits;
  char check;
};

// The modulus 11 rules can leave a value of 10, which has no digit. ISBN and ISSN write it as 'X'.
// PZN writes the character after '9': for 000003 the last weight is 7, 3 * 7 = 21 leaves 10, and
// the result is ':'.
TEST(CheckDigitTest, PublishedCheckCharacters) {
  // Ean8CheckDigit also serves UPC-A, expanded UPC-E and ITF-14, because their data has an odd
  // number of digits and so starts with weight 3. For 1234567 the sum is 3+2+9+4+15+6+21 = 60,
  // which gives 0. Ean13CheckDigit takes twelve digits and starts with weight 1.
  const CheckCase cases[] = {
      {"EAN-13 ISSN barcode", Ean13CheckDigit, "977121010700", '1'},
      {"EAN-13 GS1 example", Ean13CheckDigit, "400638133393", '1'},
      {"EAN-13 of ISBN 0-306-40615-2", Ean13CheckDigit, "978030640615", '7'},
      {"EAN-8", Ean8CheckDigit, "1234567", '0'},
      {"UPC-A", Ean8CheckDigit, "01234567890", '5'},
      {"UPC-E 01234565 as UPC-A 012345000065", Ean8CheckDigit, "01234500006", '5'},
      {"ITF-14", Ean8CheckDigit, "0977121010700", '1'},
      {"ISBN-10", IsbnCheckChar, "0-306-40615", '2'},
      {"ISBN-10 remainder 10", IsbnCheckChar, "080442957", 'X'},
      {"ISSN 0317-8471", IssnCheckChar, "0317847", '1'},
      {"ISSN 2434-561X", IssnCheckChar, "2434-561", 'X'},
      {"ISMN M-2306-7118-7", IsmnCheckChar, "0-2306-7118", '7'},
      {"OPC", OpcCheckDigit, "123456789", '7'},
      {"PZN", PznCheckChar, "123456", '2'},
      {"PZN remainder 10", PznCheckChar, "000003", ':'},
      {"MSI Luhn", MsiCheckDigit, "1234567", '4'},
      {"MSI one digit", MsiCheckDigit, "5", '9'},
      {"MSI odd length", MsiCheckDigit, "80523", '4'},
  };
  for (const CheckCase& c : cases) EXPECT_EQ(c.routine(c.digits), c.check) << c.name;
}

// The input is the number system digit and six more. The last of these says where the zeros go: 0
// puts them after the second digit, 3 after the third, 4 after the fourth, and 6 after the fifth,
// where the 6 itself is kept as the final digit.
TEST(CheckDigitTest, UpcEExpandsByItsSixthDigit) {
  EXPECT_EQ(UpcEExpansion("0123450"), "01200000345");
  EXPECT_EQ(UpcEExpansion("0123453"), "01230000045");
  EXPECT_EQ(UpcEExpansion("0123454"), "01234000005");
  EXPECT_EQ(UpcEExpansion("0123456"), "01234500006");
  EXPECT_EQ(UpcEExpansion("1123456"), "11234500006");
}

// The old check character is dropped, a prefix is put in front and an EAN-13 check digit is worked
// out. An ISSN keeps its seven digits and the two after them: 977 + 1210107 + 00, then 1. Text
// after the blank is carried over unchanged.
TEST(CheckDigitTest, BookNumbersBecomeEan13Texts) {
  EXPECT_EQ(IsbnToEan13("0-306-40615-2", bcISBN), "9780306406157");
  EXPECT_EQ(IsbnToEan13("12-1010-700-9", bcISSN), "9771210107001");
  EXPECT_EQ(IsbnToEan13("02-3067-118-7", bcISMN), "9790230671187");
  EXPECT_EQ(IsbnToEan13("03-0640-615-2 12", bcISBN), "9780306406157 12");
  EXPECT_EQ(IsbnToEan13("491234567890", bcJAN13), "4912345678904");
}

struct NormalCase {
  const char* name;
  TTypBarCode type;
  const char* text;
  const char* normalised;
};

// Completion is selective: a text whose length or layout does not fit the type comes back as it
// was, so validation can refuse it later.
TEST(NormalizeBarCodeTest, WritesCheckDigitsAndSeparators) {
  // The JAN rows overwrite the first two digits with 49 rather than adding to the text, so
  // 12345678 becomes 4934567 and then gets check digit 4. A UPC-E check digit comes from the
  // expanded number: number system 1 adds 3 to the weighted sum of 45 for 123456, which moves the
  // check digit from 5 to 2.
  const NormalCase cases[] = {
      {"EAN-13 twelve digits", bcEan13, "977121010700", "9771210107001"},
      {"EAN-13 wrong check replaced", bcEan13, "9771210107009", "9771210107001"},
      {"EAN-13 add-on kept", bcEan13, "9771210107009 12", "9771210107001 12"},
      {"EAN-8", bcEan8, "1234567", "12345670"},
      {"JAN-8 gets 49", bcJAN8, "12345678", "49345674"},
      {"JAN-13 gets 49", bcJAN13, "001234567890", "4912345678904"},
      {"UPC-A", bcUPCA, "01234567890", "012345678905"},
      {"UPC shipping", bcUPCShipping, "0977121010700", "09771210107001"},
      {"ITF 13 digits", bcITF, "0977121010700", "09771210107001"},
      {"ITF 12 digits untouched", bcITF, "097712101070", "097712101070"},
      {"UPC-E0 six digits", bcUPCE0, "123456", "01234565"},
      {"UPC-E1 six digits", bcUPCE1, "123456", "11234562"},
      {"UPC-E1 check from number system 1", bcUPCE1, "11234565", "11234562"},
      {"ISBN eleven", bcISBN, "03-0640-615", "03-0640-615-2"},
      {"ISBN twelve", bcISBN, "03-0640-615-", "03-0640-615-2"},
      {"ISBN wrong check", bcISBN, "03-0640-615-7 12", "03-0640-615-2 12"},
      {"ISBN without hyphens untouched", bcISBN, "0306406152 12", "0306406152 12"},
      {"ISSN own rule", bcISSN, "12-1010-700", "12-1010-700-9"},
      {"ISMN own rule", bcISMN, "02-3067-118", "02-3067-118-7"},
      {"OPC", bcOPC, "123456789", "1234567897"},
      {"PZN", bcPZN, "123456", "1234562"},
      {"PZN remainder 10", bcPZN, "000003", "000003:"},
      {"PZN other length untouched", bcPZN, "12345", "12345"},
      {"Code 39 untouched", bcCode39Standard, "abc", "abc"},
  };
  for (const NormalCase& c : cases)
    EXPECT_EQ(NormalizeBarCode(c.type, c.text), c.normalised) << c.name;
}

// The texts are std::string because out_of_set + "(...)" makes temporaries; a const char* into one
// would dangle once the table is built.
struct ValidationCase {
  const char* name;
  TTypBarCode type;
  std::string text;
  TLastPaintError error;
  std::string error_text;
};

TEST(ValidateBarCodeTest, RefusesWithTheReason) {
  const std::string out_of_set = "Unvailable char for this type of barcode.";
  // Positions count from 1 but not always in the raw text. In the ISBN row the wrong blank is the
  // 14th character and is reported as 11, its place once the three hyphens are left out. Codabar
  // letters are allowed only as a pair of ends, so A1234 is refused at its last character, where
  // the stop is due.
  const ValidationCase cases[] = {
      {"EAN-13 ok", bcEan13, "9771210107001", erOK, "O.K"},
      {"EAN-13 twelve digits ok", bcEan13, "977121010700", erOK, "O.K"},
      {"EAN-13 add-on ok", bcEan13, "9771210107001 12345", erOK, "O.K"},
      {"EAN-13 empty", bcEan13, "", erEmptyCode, "Empty code."},
      {"EAN-13 add-on without blank", bcEan13, "977121010700112", erBarcodeLengthInvalid,
       "Invalid length of barcode."},
      {"EAN-13 letter for the blank", bcEan13, "9771210107001A12", erCharMustBeSpace,
       "14. char must be space."},
      {"EAN-8 letter in add-on", bcEan8, "12345670 1A", erCharOutOfSet,
       out_of_set + "(10.char - A)"},
      {"UPC-E0 number system", bcUPCE0, "11234562", erFirstCharMustBeZero,
       "ITF14 - first char must be 0."},
      {"UPC-E1 number system", bcUPCE1, "01234565", erCharOutOfSet, out_of_set + "(1.char - 0)"},
      {"ITF twelve digits", bcITF, "097712101070", erBarcodeLengthInvalid,
       "Invalid length of barcode."},
      {"PZN remainder 10", bcPZN, "000003:", erCharOutOfSet, out_of_set + "(7.char - :)"},
      {"PZN length", bcPZN, "12345", erBarcodeLengthInvalid, "Invalid length of barcode."},
      {"Code 39 lower case", bcCode39Standard, "aBC", erCharOutOfSet, out_of_set + "(1.char - a)"},
      {"2/5 interleaved odd", bc25Interleaved, "12345", erCountCharMustBeEven,
       "2of5 Interleaved/ITF - count of digits must be even."},
      {"ABC Codabar without start", bcABCCodabar, "1234", erCharOutOfSet,
       out_of_set + "(1.char - 1)"},
      {"ABC Codabar ok", bcABCCodabar, "A12B C34D", erOK, "O.K"},
      {"Codabar with its own ends", bcCodabar, "A0123+-$/:68A", erOK, "O.K"},
      {"Codabar stop inside", bcCodabar, "12A34", erCharOutOfSet, out_of_set + "(3.char - A)"},
      {"Codabar start without stop", bcCodabar, "A1234", erCharOutOfSet,
       out_of_set + "(5.char - 4)"},
      {"MSI too long", bcMSIPlessey, "12345678901234", erBarcodeLengthInvalid,
       "Invalid length of barcode."},
      {"MSI letter", bcMSIPlessey, "12A", erCharOutOfSet, out_of_set + "(3.char - A)"},
      {"POSTNET length", bcPostNet, "1234", erBarcodeLengthInvalid, "Invalid length of barcode."},
      {"ISBN letter for the blank", bcISBN, "03-0640-615-2X12", erCharMustBeSpace,
       "11. char must be space."},
      {"ISBN X check ok", bcISBN, "08-0442-957-X", erOK, "O.K"},
      {"UPC shipping letter for the blank", bcUPCShipping, "09771210107001X123456",
       erCharMustBeSpace, "15. char must be space."},
      {"Code 39 full DEL ok", bcCode39Full, "a\x7f", erOK, "O.K"},
      {"Code 39 full byte 128", bcCode39Full, "a\x80", erCharOutOfSet,
       out_of_set + "(2.char - \x80)"},
      {"EAN 128 high byte", bcEan128, "AB\xe9", erCharOutOfSet, out_of_set + "(3.char - \xe9)"},
      {"PDF417 never goes through the character check", bcPDF417, "ABC", erCharOutOfSet,
       out_of_set + "(1.char - A)"},
  };
  for (const ValidationCase& c : cases) {
    const TValidation v = ValidateBarCode(c.type, c.text);
    EXPECT_EQ(v.Valid, c.error == erOK) << c.name;
    EXPECT_EQ(v.Error, c.error) << c.name;
    EXPECT_EQ(LastPaintErrorText(v), c.error_text) << c.name;
  }
}

TEST(ValidateBarCodeTest, ErrorTextsOfEveryValue) {
  // The index is the enum value, so a new error needs its text at the same place here, and the
  // loop's upper bound must move if it becomes the last one.
  const char* texts[] = {"O.K",
                         "(must be %d)",
                         "Unspecified error.",
                         "Unvailable char for this type of barcode.(0.char - \x01)",
                         "Rectangle for painting is very small.",
                         "Rectangle for secure painting is very small.",
                         "Invalid length of barcode.",
                         "ITF14 - first char must be 0.",
                         "0. char must be space.",
                         "2of5 Interleaved/ITF - count of digits must be even.",
                         "Empty code."};
  // Position 0 and character 1 are fillers that show which texts use them.
  for (int e = erOK; e <= erEmptyCode; ++e)
    EXPECT_EQ(LastPaintErrorText(static_cast<TLastPaintError>(e), 0, '\x01'), texts[e]) << e;
}

// Positions count from 1. A start below 1 is moved to 1 without shortening the count, so
// Copy("abc", -5, 1) still gives one character. A count reaching past the end is cut, and a count
// of zero or less gives nothing.
TEST(CopyTest, ClampsLikeTheSubstringItStandsFor) {
  EXPECT_EQ(Copy("abc", 1, 2), "ab");
  EXPECT_EQ(Copy("abc", 0, 2), "ab");
  EXPECT_EQ(Copy("abc", -5, 1), "a");
  EXPECT_EQ(Copy("abc", 3, 5), "c");
  EXPECT_EQ(Copy("abc", 4, 1), "");
  EXPECT_EQ(Copy("abc", 2, 0), "");
  EXPECT_EQ(Copy("abc", 2, -3), "");
  EXPECT_EQ(Copy("abc", 2), "bc");
  EXPECT_EQ(Copy("", 1, 1), "");
}

}  // namespace
}  // namespace barcode
