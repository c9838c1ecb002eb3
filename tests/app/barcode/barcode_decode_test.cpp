// Round trips through an independent reader: each encoder's module string (and each
// PDF417 module matrix) is drawn into a bitmap and decoded by zxing-cpp. zxing-cpp checks
// the EAN/UPC, Code 93 and Code 128 check characters and the PDF417 error correction, so
// a wrong check or a wrong codeword pattern fails here.
#include <gtest/gtest.h>

#include <random>

#include "app/barcode/barcode_encoders.h"
#include "app/barcode/pdf417.h"
#include "tests/app/barcode/barcode_bitmap.h"
#include "tests/app/barcode/barcode_reader.h"

namespace barcode {
namespace {

using testing::DrawMatrix;
using testing::DrawModules;
using testing::ReadBarcode;
using testing::ReadOptions;

// One symbol to draw and read back. text and decoded differ where the encoder adds a check digit
// or a prefix, or where the reader leaves out start and stop characters.
struct LinearCase {
  const char* name;
  TTypBarCode type;
  std::string text;     // as a user types it; normalised like the control does
  std::string decoded;  // what the reader gives back
  const char* format;
  ReadOptions read = {};
};

// Takes each text through normalising, encoding, drawing and reading, and compares both the
// symbology and the text that come back.
TEST(DecodeTest, LinearSymbolsReadBack) {
  // Each of these turns on one reader option: the first for symbols with an add-on, the second for
  // Code 39 full ASCII. The Code 93 full ASCII case reads back with the default options.
  const ReadOptions add_on{true, false};
  const ReadOptions full_ascii{false, true};
  // The expected texts include the computed check characters. EAN-8 1234567: 3 * (1 + 3 + 5 + 7) +
  // (2 + 4 + 6) = 60, so the check is 0. JAN-8 12345678: the first two digits become 49 and the
  // last is replaced by the check, 3 * (4 + 3 + 5 + 7) + (9 + 4 + 6) = 76, so 4. PZN 123456: 1 * 2
  // + 2 * 3 + 3 * 4 + 4 * 5 + 5 * 6 + 6 * 7 = 112, mod 11 = 2.
  const LinearCase cases[] = {
      {"EAN-8", bcEan8, "1234567", "12345670", "EAN-8"},
      {"EAN-8 with add-on", bcEan8, "12345670 12", "12345670 12", "EAN-8", add_on},
      {"EAN-13", bcEan13, "977121010700", "9771210107001", "EAN-13"},
      {"EAN-13 with 2-digit add-on", bcEan13, "9771210107001 12", "9771210107001 12", "EAN-13",
       add_on},
      {"EAN-13 with 5-digit add-on", bcEan13, "4006381333931 52495", "4006381333931 52495",
       "EAN-13", add_on},
      {"JAN-8", bcJAN8, "12345678", "49345674", "EAN-8"},
      {"JAN-13", bcJAN13, "001234567890", "4912345678904", "EAN-13"},
      {"ISBN", bcISBN, "03-0640-615", "9780306406157", "EAN-13"},
      {"ISSN", bcISSN, "12-1010-700", "9771210107001", "EAN-13"},
      {"ISMN", bcISMN, "02-3067-118", "9790230671187", "EAN-13"},
      {"UPC-A", bcUPCA, "01234567890", "012345678905", "UPC-A"},
      {"UPC-A with add-on", bcUPCA, "012345678905 12345", "012345678905 12345", "UPC-A", add_on},
      {"UPC-E0", bcUPCE0, "123456", "01234565", "UPC-E"},
      {"UPC-E0 digit 3", bcUPCE0, "0654323", "06543236", "UPC-E"},
      {"UPC-E1", bcUPCE1, "123456", "11234562", "UPC-E"},
      {"UPC-E1 digit 0", bcUPCE1, "1987650", "19876502", "UPC-E"},
      {"Codabar with its own ends", bcCodabar, "A0123+-$/:68A", "0123+-$/:68+", "Codabar"},
      {"Codabar", bcCodabar, "123456", "123456$", "Codabar"},
      {"ABC Codabar", bcABCCodabar, "A1234B", "1234", "Codabar"},
      {"Code 39", bcCode39Standard, "PRICE-1.5 $/+%", "PRICE-1.5 $/+%", "Code39"},
      {"Code 39 full ASCII", bcCode39Full, "Hello: world! {~}\x7f", "Hello: world! {~}\x7f",
       "Code39", full_ascii},
      {"PZN", bcPZN, "123456", "-1234562", "Code39"},
      {"Code 93", bcCode93Standard, "PRICE-1.5 $/+%", "PRICE-1.5 $/+%", "Code93"},
      {"Code 93 long (C weights restart)", bcCode93Standard, "THE QUICK BROWN FOX 0123456789",
       "THE QUICK BROWN FOX 0123456789", "Code93"},
      {"Code 93 full ASCII", bcCode93Full, "Hello: world! {~}", "Hello: world! {~}", "Code93"},
      {"Code 128 letters and digits", bcCode128, "AB12345", "AB12345", "Code128"},
      {"Code 128 five digits", bcCode128, "12345", "12345", "Code128"},
      {"Code 128 control and lower case", bcCode128,
       "\x01"
       "ab\x02"
       "c\x03",
       "\x01"
       "ab\x02"
       "c\x03",
       "Code128"},
      {"Code 128 shifts", bcCode128,
       "A\x01"
       "a\x02"
       "1234b",
       "A\x01"
       "a\x02"
       "1234b",
       "Code128"},
      {"EAN 128", bcEan128, "EAN 128", "EAN 128", "Code128"},
      {"Interleaved 2 of 5", bc25Interleaved, "123456", "123456", "ITF"},
      {"ITF-14", bcITF, "0977121010700", "09771210107001", "ITF"},
      {"OPC", bcOPC, "123456789", "1234567897", "ITF"},
      {"UPC shipping", bcUPCShipping, "0977121010700", "09771210107001", "ITF"},
  };
  for (const LinearCase& c : cases) {
    TValidation v;
    const TModules m = MakeModules(c.type, NormalizeBarCode(c.type, c.text), {}, &v);
    // An empty module string means the text was refused. This ends the whole test with the reason
    // from v, while the expectations below let the remaining cases run.
    ASSERT_FALSE(m.Modules.empty()) << c.name << ": " << LastPaintErrorText(v);
    const auto d = ReadBarcode(DrawModules(m.Modules), c.read);
    EXPECT_TRUE(d.Found) << c.name;
    EXPECT_EQ(d.Format, c.format) << c.name;
    EXPECT_EQ(d.Text, c.decoded) << c.name;
  }
}

// The reader does not check Codabar's modulo 16 character: the symbol's values, start
// and stop included, must add up to a multiple of 16.
TEST(DecodeTest, CodabarCheckMakesTheSumAMultipleOf16) {
  // A character's position here is its Codabar value, so the order matters: digits are 0 to 9, "-"
  // is 10, "+" is 15 and the letters A to D are 16 to 19.
  const std::string set = "0123456789-$:/.+ABCD";
  for (const std::string text : {"1", "123456", "31117013206375", "-$:/.+", "B40156D"}) {
    const auto d = ReadBarcode(DrawModules(MakeModules(bcCodabar, text, {}).Modules));
    // The sum below needs the decoded text, so the test stops here if nothing was read.
    ASSERT_TRUE(d.Found) << text;
    const bool own = text[0] >= 'A' && text[0] <= 'D';
    // The reader returns the data and the check but not the start and stop. Without letters of its
    // own the text gets A at both ends, worth 16 each: "123456" reads as "123456$", and 32 + 21 +
    // 11 = 64.
    int sum = own ? 0 : 2 * 16;  // start and stop A
    for (char c : own ? text : d.Text) sum += static_cast<int>(set.find(c));
    // A text with its own ends already has them in the sum and lacks only the check, which is the
    // last character read. "B40156D" gives 17 + 16 + 19 = 52, so the check must be worth 12, the
    // ":".
    if (own) sum += static_cast<int>(set.find(d.Text.back()));
    EXPECT_EQ(sum % 16, 0) << text;
  }
}

// One PDF417 symbol to draw and read back. A 0 in cols or rows leaves that number to the encoder.
struct Pdf417Case {
  const char* name;
  std::string text;
  psPDF417Mode mode;
  int cols, rows;
  psPDF417ErrorCorrection ec;
  std::string decoded;
};

// The string starts with a zero byte, so it is built by appending and must be passed on as a
// std::string; a C string would end before its first character. The counter is an int because a
// char cannot reach 256.
std::string AllBytes() {
  std::string s;
  for (int b = 0; b < 256; ++b) s += static_cast<char>(b);
  return s;
}

TEST(DecodeTest, Pdf417SymbolsReadBack) {
  // Numeric compaction packs at most 44 digits into one group, so 45 digits force a second group.
  const std::string digits45 = "123456789012345678901234567890123456789012345";
  // The lengths sit on the edges of the compaction rules. Byte compaction turns six bytes into
  // five codewords, so 12 bytes fill two groups and 13 leave one byte over. In hex mode "4a42"
  // becomes the bytes 0x4a and 0x42, "JB", and the single digit "A" becomes the one byte 0x0a.
  // Levels 0 and 8 are the ends of the error correction range, with 2 and 512 correction
  // codewords.
  const Pdf417Case cases[] = {
      {"ABC in three rows", "ABC", psPDF417Alphanumeric, 10, 0, psPDF417AutoEC, "ABC"},
      {"every text sub-mode",
       "Invoice No. 2569/0042: total = 1,250.00 THB; paid [cash] ~ok?\tA\r\n", psPDF417Alphanumeric,
       6, 0, psPDF417AutoEC,
       "Invoice No. 2569/0042: total = 1,250.00 THB; paid [cash] ~ok?\tA\r\n"},
      {"lower and upper alternating", "aBcDeFgHiJ kLmN", psPDF417Alphanumeric, 3, 0, psPDF417Error1,
       "aBcDeFgHiJ kLmN"},
      {"45 digits", digits45, psPDF417Numeric, 0, 0, psPDF417AutoEC, digits45},
      {"12 bytes", "twelve bytes", psPDF417Binary, 5, 0, psPDF417AutoEC, "twelve bytes"},
      {"13 bytes", "thirteen byte", psPDF417Binary, 5, 0, psPDF417AutoEC, "thirteen byte"},
      {"every byte value", AllBytes(), psPDF417Binary, 20, 0, psPDF417AutoEC, AllBytes()},
      {"hex A", "A", psPDF417BinaryHex, 3, 0, psPDF417AutoEC, "\x0a"},
      {"hex 4a42", "4a42", psPDF417BinaryHex, 3, 0, psPDF417AutoEC, "JB"},
      {"auto code", "Auto: bytes", psPDF417AutoCode, 4, 0, psPDF417AutoEC, "Auto: bytes"},
      {"columns from rows", "Fit to four rows please", psPDF417Alphanumeric, 0, 4, psPDF417AutoEC,
       "Fit to four rows please"},
      {"default twenty columns", "Twenty", psPDF417Alphanumeric, 0, 0, psPDF417AutoEC, "Twenty"},
      {"maximum columns", std::string(85, 'x'), psPDF417Binary, 0, 3, psPDF417AutoEC,
       std::string(85, 'x')},
      {"level 0", "Level zero", psPDF417Alphanumeric, 4, 0, psPDF417Error0, "Level zero"},
      {"level 8", "Level eight", psPDF417Alphanumeric, 20, 0, psPDF417Error8, "Level eight"},
      {"many rows", std::string(300, 'Q'), psPDF417Alphanumeric, 2, 0, psPDF417AutoEC,
       std::string(300, 'Q')},
  };
  for (const Pdf417Case& c : cases) {
    const TPdf417Symbol s = Pdf417Rows(c.text, c.cols, c.rows, false, c.mode, c.ec);
    const auto d = ReadBarcode(DrawMatrix(s.ModuleRows));
    EXPECT_TRUE(d.Found) << c.name;
    EXPECT_EQ(d.Format, "PDF417") << c.name;
    EXPECT_EQ(d.Text, c.decoded) << c.name;
  }
}

// The true argument asks for the truncated form, which has no right row indicators and a stop
// pattern cut down to one bar. The reader must then work from the left side alone, even at a
// single data column.
TEST(DecodeTest, TruncatedPdf417ReadsBack) {
  for (int cols : {1, 4, 9}) {
    const TPdf417Symbol s =
        Pdf417Rows("Truncated symbol", cols, 0, true, psPDF417Alphanumeric, psPDF417AutoEC);
    const auto d = ReadBarcode(DrawMatrix(s.ModuleRows));
    EXPECT_TRUE(d.Found) << cols;
    EXPECT_EQ(d.Text, "Truncated symbol") << cols;
  }
}

// Random bytes at the lowest error correction: a wrong pattern in any cluster, padding
// or error-correction codeword leaves the reader nothing to repair with.
TEST(DecodeTest, Pdf417RandomBytesAtLevelZero) {
  // The fixed seed and the plain remainders, in place of library distributions, give the same
  // cases on every run. Each case goes on from the generator state the last one left, so a failing
  // case number is reached again only by running the loop from the start.
  std::mt19937 rng(20261212);
  for (int i = 0; i < 300; ++i) {
    // Lengths run from 5 to 44 bytes, so texts both with and without a remainder after the
    // six-byte groups can occur; the columns below run from 1 to 8.
    std::string text(5 + rng() % 40, '\0');
    for (char& c : text) c = static_cast<char>(rng() % 256);
    const int cols = 1 + static_cast<int>(rng() % 8);
    const TPdf417Symbol s = Pdf417Rows(text, cols, 0, false, psPDF417Binary, psPDF417Error0);
    const auto d = ReadBarcode(DrawMatrix(s.ModuleRows));
    ASSERT_TRUE(d.Found) << "case " << i;
    ASSERT_EQ(d.Text, text) << "case " << i;
  }
}

}  // namespace
}  // namespace barcode
