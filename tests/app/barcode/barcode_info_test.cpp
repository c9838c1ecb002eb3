/*
 * Pins down the fixed data held for each barcode type: display and identifier names, example
 * texts, character sets and family links. Most checks look a row up by its enum value through
 * BarcodeInfo, while ListTypes returns the names as a vector indexed by that same value. Examples
 * also go through NormalizeBarCode and ValidateBarCode, which ties the table to the rules for
 * encodable text. The tests share no fixture or state, so they can run in any order.
 */
#include "app/barcode/barcode_info.h"

#include <gtest/gtest.h>

#include <set>

#include "app/barcode/barcode_text.h"
#include "app/barcode/custom_ean.h"

namespace barcode {
namespace {

TEST(BarcodeInfoTest, ListsThe33TypesInValueOrder) {
  const std::vector<std::string> names = TCustomEAN::ListTypes(true);
  ASSERT_EQ(names.size(), 33u);
  EXPECT_EQ(names.front(), "EAN 8");
  EXPECT_EQ(names[bc25Matrix], "2/5 Matrix ");  // the trailing blank is part of the name
  EXPECT_EQ(names[bcEan128], "UCC/EAN 128");
  EXPECT_EQ(names.back(), "PDF417");

  const std::vector<std::string> values = TCustomEAN::ListTypes(false);
  ASSERT_EQ(values.size(), 33u);
  EXPECT_EQ(values[0], "bcEan8");
  EXPECT_EQ(values[bcUPCShipping], "bcUPCShipping");
  EXPECT_EQ(values[32], "bcPDF417");
  // A set drops duplicates, so 33 entries left means no two types share an identifier.
  EXPECT_EQ(std::set<std::string>(values.begin(), values.end()).size(), 33u);
}

TEST(BarcodeInfoTest, RowsCarryTheirFixedData) {
  EXPECT_EQ(BarcodeInfo(bcEan13).Example, "9771210107001");
  EXPECT_EQ(BarcodeInfo(bcEan13).Year, 1977);
  EXPECT_EQ(BarcodeInfo(bcEan13).Country, "EU");
  EXPECT_EQ(BarcodeInfo(bcJAN8).Description, "Japanese version of  EAN 8");
  EXPECT_EQ(BarcodeInfo(bcCode93Standard).Charset,
            "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%&\"()");
  EXPECT_EQ(BarcodeInfo(bcABCCodabar).Charset, "0123456789-$:/.+ABCD ");
  // Family is optional: Code 11 has none, while bc25Coop names bc25Matrix as its own.
  EXPECT_FALSE(BarcodeInfo(bcCode11).Family.has_value());
  EXPECT_EQ(BarcodeInfo(bc25Coop).Family, bc25Matrix);
  EXPECT_TRUE(BarcodeInfo(bcISMN).Supplement);
  EXPECT_FALSE(BarcodeInfo(bcCode128).Supplement);
  EXPECT_TRUE(BarcodeInfo(bcPDF417).Charset.empty());
  for (TTypBarCode t : AllBarcodeTypes()) {
    EXPECT_FALSE(BarcodeInfo(t).AutoCaption) << TypBarCodeName(t);
    EXPECT_LE(BarcodeInfo(t).Country.size(), 3u) << TypBarCodeName(t);
  }
}

TEST(BarcodeInfoTest, TheWordExamplesAreOneUpperCaseWordOfFiveLetters) {
  const std::string word = BarcodeInfo(bcCode39Standard).Example;
  ASSERT_EQ(word.size(), 5u);
  for (char c : word) EXPECT_TRUE(c >= 'A' && c <= 'Z');
  // These rows are compared with the Code 39 one, so a new word has to go into all five.
  for (TTypBarCode t : {bcCode39Full, bcCode93Standard, bcCode93Full, bcCode128})
    EXPECT_EQ(BarcodeInfo(t).Example, word) << TypBarCodeName(t);
}

// Every example a type change puts into a control must encode, once normalised.
TEST(BarcodeInfoTest, EveryExampleIsValidForItsType) {
  for (TTypBarCode t : AllBarcodeTypes()) {
    if (t == bcMSIPlessey || t == bcPDF417) continue;  // empty and two-dimensional
    const std::string text = NormalizeBarCode(t, BarcodeInfo(t).Example);
    const TValidation v = ValidateBarCode(t, text);
    EXPECT_TRUE(v.Valid) << TypBarCodeName(t) << " '" << text << "': " << LastPaintErrorText(v);
  }
  // The loop above skips PDF417, so its example is held only to printable ASCII, 32 to 126.
  for (char c : BarcodeInfo(bcPDF417).Example) EXPECT_TRUE(c >= 32 && c <= 126);
}

TEST(BarcodeInfoTest, CharsetsOnlyHoldWhatTheEncodersCanWrite) {
  // Code 39 full ASCII writes DEL as "%T" and has nothing above it; Code 128 has no
  // codeword for byte values above 127.
  EXPECT_NE(BarcodeInfo(bcCode39Full).Charset.find('\x7f'), std::string::npos);
  // The bytes are read as unsigned char because, where char is signed, 0x80 would be -128 and pass
  // the check.
  for (TTypBarCode t : AllBarcodeTypes())
    for (unsigned char c : BarcodeInfo(t).Charset) EXPECT_LT(c, 128) << TypBarCodeName(t);
}

TEST(BarcodeInfoTest, SetOfCharsDisplayWritesControlCharactersInCaretNotation) {
  EXPECT_EQ(SetOfCharsDisplay("AB"), "A B ");
  // The letter after the caret is the code plus 64: 1 gives 65, 'A', and 31 gives 95, '_'.
  EXPECT_EQ(SetOfCharsDisplay(std::string("\x01\x1f", 2)), "^A ^_ ");
  // Built by count because a "\0" literal would make an empty string.
  EXPECT_EQ(SetOfCharsDisplay(std::string(1, '\0')), "^@ ");
  EXPECT_EQ(SetOfCharsDisplay(BarcodeInfo(bcCode128).Charset).substr(0, 6), "^A ^B ");
}

}  // namespace
}  // namespace barcode
