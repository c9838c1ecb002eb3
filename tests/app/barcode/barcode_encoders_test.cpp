#include "app/barcode/barcode_encoders.h"

#include <gtest/gtest.h>

namespace barcode {
namespace {

// Dark modules of a guard pattern are written "2".
std::string G(std::string s) {
  for (char& c : s)
    if (c == '1') c = '2';
  return s;
}

TModules Make(TTypBarCode type, const std::string& text, bool show_labels = false,
              bool auto_check = true) {
  return MakeModules(type, text, TEncodeOptions{show_labels, auto_check});
}

// Module strings worked out by hand from the published tables of each standard.
struct PatternCase {
  const char* name;
  TTypBarCode type;
  std::string text;
  std::string modules;
};

TEST(EncodersTest, ModuleStringsFollowTheStandards) {
  const std::string star39 = "100101101101";  // Code 39 "*" at 2:1
  const std::string code11_ss = "1011001";    // Code 11 start/stop
  const PatternCase cases[] = {
      {"EAN-8 12345670", bcEan8, "12345670",
       G("101") + "0011001" + "0010011" + "0111101" + "0100011" + G("01010") + "1001110" +
           "1010000" + "1000100" + "1110010" + G("101")},
      // First digit 4: digits 2 to 7 in sets A B A A B B.
      {"EAN-13 4006381333931", bcEan13, "4006381333931",
       G("101") + "0001101" + "0100111" + "0101111" + "0111101" + "0001001" + "0110011" +
           G("01010") + "1000010" + "1000010" + "1000010" + "1110100" + "1000010" + "1100110" +
           G("101")},
      // Check digit 5 in number system 0: sets B A A B B A; end guard 010101.
      {"UPC-E0 01234565", bcUPCE0, "01234565",
       G("101") + "0110011" + "0010011" + "0111101" + "0011101" + "0111001" + "0101111" +
           G("010101")},
      // Number system 1 takes the opposite sets; check 2 from the 1 expansion: A A B B A B.
      {"UPC-E1 11234562", bcUPCE1, "11234562",
       G("101") + "0011001" + "0010011" + "0100001" + "0011101" + "0110001" + "0000101" +
           G("010101")},
      {"Code 39 A", bcCode39Standard, "A", G(star39) + "0" + "110101001011" + "0" + G(star39)},
      // Check: (16 - (A + 1 + A) mod 16) mod 16 = 15, the "+".
      {"Codabar 1", bcCodabar, "1",
       G("1011001001") + "0" + "101011001" + "0" + "1011011011" + "0" + G("1011001001")},
      // C = A (10), K = (10 * 2 + 10) mod 47 = 30, the "U".
      {"Code 93 A", bcCode93Standard, "A",
       G("101011110") + "110101000" + "110101000" + "110010110" + G("1010111101")},
      // START B, A, B, check (104 + 33 + 2 * 34) mod 103 = 102, stop.
      {"Code 128 AB", bcCode128, "AB",
       "11010010000"
       "10100011000"
       "10001011000"
       "11110101110" +
           G("1100011101011")},
      // Pair 1 (bars) and 2 (spaces) interleaved between quiet zones.
      {"Interleaved 2 of 5 12", bc25Interleaved, "12",
       std::string(10, ' ') + "1010" + "11010010101100" + "1101" + std::string(10, ' ')},
      // C = 1, K = (1 + 1 * 2) mod 11 = 3.
      {"Code 11 1", bcCode11, "1",
       G(code11_ss) + "0" + "1101011" + "0" + "1101011" + "0" + "1100101" + "0" + G(code11_ss)},
      // Luhn check 8: start bit, 0001, 1000, stop bits.
      {"MSI 1", bcMSIPlessey, "1",
       "11100"
       "10000"
       "10000"
       "10000"
       "11100"
       "11100"
       "10000"
       "10000"
       "10000"
       "10000"
       "10000"},
      {"2/5 Industrial 1", bc25Industrial, "1",
       "22022020"
       "110101010110"
       "2202022"},
      {"2/5 Matrix 1", bc25Matrix, "1",
       "22202020"
       "11010110"
       "2220202"},
      {"2/5 Datalogic 1", bc25Datalogic, "1",
       "2020"
       "11010110"
       "2202"},
      {"2/5 IATA 1", bc25IATA, "1",
       "2020"
       "11101010101110"
       "22202"},
      {"2/5 Invert 1", bc25Invert, "1",
       "20002000202"
       "00010101010001"
       "0002020002"},
      {"2/5 Coop 1", bc25Coop, "1",
       "220220"
       "10100110"
       "20022"},
      // 1 2 3 4 5 and check 5; full bars "1", half bars "M".
      {"POSTNET 12345", bcPostNet, "12345",
       "10"
       "M0M0M01010"
       "M0M010M010"
       "M0M01010M0"
       "M010M0M010"
       "M010M010M0"
       "M010M010M0"
       "1"},
  };
  for (const PatternCase& c : cases) {
    EXPECT_EQ(Make(c.type, c.text).Modules, c.modules) << c.name;
  }
}

TEST(EncodersTest, EanLabelRoomAndUpcTrailingRoom) {
  EXPECT_EQ(Make(bcEan13, "9771210107001", true).Modules.size(), 8u + 95u);
  EXPECT_EQ(Make(bcEan13, "9771210107001", true).Modules.substr(0, 9), "        2");
  EXPECT_EQ(Make(bcEan13, "9771210107001", false).Modules.size(), 95u);
  EXPECT_EQ(Make(bcEan8, "12345670", true).Modules.size(), 67u);

  const TModules upca = Make(bcUPCA, "012345678905", true);
  EXPECT_EQ(upca.Modules.size(), 8u + 95u + 9u);
  EXPECT_EQ(upca.Modules.substr(103), std::string(9, ' '));
  EXPECT_EQ(upca.Markers, (TLabelMarkers{19, 52, 59, 92, 0, 104}));
  // The first and the last digit are drawn as long as the guards.
  EXPECT_EQ(upca.Modules.substr(8, 10), "2020002202");
  const TModules upca_addon = Make(bcUPCA, "012345678905 12", true);
  EXPECT_EQ(upca_addon.Modules.find("         X"), 8u + 95u);

  const TModules upce = Make(bcUPCE0, "01234565", true);
  EXPECT_EQ(upce.Modules.size(), 8u + 51u + 5u);
  EXPECT_EQ(upce.Markers, (TLabelMarkers{12, 52, 0, 0, 0, 60}));
}

TEST(EncodersTest, AddOnsFollowANineModuleGap) {
  const TModules m = Make(bcEan13, "9771210107001 12", false);
  ASSERT_EQ(m.Modules.size(), 95u + 9u + 1u + 4u + 7u + 2u + 7u);
  EXPECT_EQ(m.Markers.SupplementStart, 95 + 10);
  EXPECT_EQ(m.Modules[m.Markers.SupplementStart - 1], 'X');
  // 12 mod 4 = 0: both digits in set A.
  EXPECT_EQ(m.Modules.substr(105),
            "1011"
            "0011001"
            "01"
            "0010011");
  // 5-digit add-on 52495: (3 * (5 + 4 + 5) + 9 * (2 + 9)) mod 10 = 1 selects B A B A A.
  const TModules five = Make(bcEan13, "9771210107001 52495", false);
  EXPECT_EQ(five.Modules.substr(105),
            "1011"
            "0111001"
            "01"
            "0010011"
            "01"
            "0011101"
            "01"
            "0001011"
            "01"
            "0110001");
  const TModules ean8 = Make(bcEan8, "12345670 12", false);
  EXPECT_EQ(ean8.Markers.SupplementStart, 67 + 10);
}

TEST(EncodersTest, EanMarkersBracketTheDigitGroups) {
  EXPECT_EQ(Make(bcEan13, "9771210107001", true).Markers, (TLabelMarkers{12, 52, 59, 99, 0, 0}));
  EXPECT_EQ(Make(bcEan8, "12345670", true).Markers, (TLabelMarkers{4, 30, 37, 63, 0, 0}));
}

TEST(EncodersTest, BookNumbersAreDrawnAsTheirEan13) {
  EXPECT_EQ(Make(bcISBN, "03-0640-615-2").Modules, Make(bcEan13, "9780306406157").Modules);
  EXPECT_EQ(Make(bcISSN, "12-1010-700-9").Modules, Make(bcEan13, "9771210107001").Modules);
  EXPECT_EQ(Make(bcJAN13, "4912345678904").Modules, Make(bcEan13, "4912345678904").Modules);
}

// The code-set choice, as codeword values: START A 103, START B 104, START C 105,
// CODE A 101, CODE B 100, CODE C 99, SHIFT 98.
struct Code128Case {
  const char* name;
  std::string text;
  std::vector<int> codewords;
};

TEST(Code128Test, ChoosesItsCodeSets) {
  const Code128Case cases[] = {
      {"five digits", "12345", {105, 12, 34, 100, 21}},
      {"four digits", "1234", {105, 12, 34}},
      {"letters then five digits", "AB12345", {104, 33, 34, 17, 99, 23, 45}},
      {"three digits stay in B", "A123", {104, 33, 17, 18, 19}},
      {"digits then letters", "1234AB", {105, 12, 34, 100, 33, 34}},
      {"control then lower case",
       "\x01"
       "ab",
       {103, 65, 100, 65, 66}},
      {"control in B",
       "A\x01"
       "B",
       {104, 33, 101, 65, 34}},
      {"lower case letter in A",
       "A\x01"
       "a\x02",
       {104, 33, 98, 65, 65, 98, 66}},
      {"shifted lower case in A",
       "\x01\x02"
       "a"
       "B",
       {104, 101, 65, 66, 98, 65, 34}},
      {"lower case after digits", "1234a", {105, 12, 34, 100, 65}},
      {"control after digits",
       "1234\x01"
       "a",
       {105, 12, 34, 101, 65, 98, 65}},
  };
  for (const Code128Case& c : cases) EXPECT_EQ(Code128Codewords(c.text), c.codewords) << c.name;
}

TEST(Code128Test, CheckAndMarkers) {
  const TModules m = Make(bcCode128, "12345");
  // START C, 12, 34, CODE B, 5, check (105 + 12 + 68 + 300 + 84) mod 103 = 54, stop.
  ASSERT_EQ(m.Modules.size(), 6u * 11u + 13u);
  EXPECT_EQ(m.Modules.substr(55, 11), "11101011000");  // 54: widths 3 1 1 1 2 3
  EXPECT_EQ(m.Markers.FirstGroupStart, 12);
  EXPECT_EQ(m.Markers.FirstGroupEnd, 6 * 11 - 1);
  EXPECT_TRUE(Make(bcCode128, "").Modules.empty());
}

TEST(Code128Test, Ean128PutsFnc1SecondAndTheCheckCoversIt) {
  const TModules m = Make(bcEan128, "AB");
  // START B, FNC1, A, B, check (104 + 102 + 66 + 102) mod 103 = 65.
  EXPECT_EQ(m.Modules.substr(0, 22),
            "11010010000"
            "11110101110");
  EXPECT_EQ(m.Modules.substr(44, 11), "10010110000");  // 65
}

TEST(EncodersTest, Code39FullAsciiExpansion) {
  EXPECT_EQ(Code39FullExpansion("a:"), "+A/Z");
  EXPECT_EQ(Code39FullExpansion(std::string("\0\x01\x1b@`\x7f", 6)), "%U$A%A%V%W%T");
  EXPECT_EQ(Code39FullExpansion("A-. /!,"), "A-. /O/A/L");
  // No inner "*" before the data: a reader would take it for the end of the symbol.
  const TModules m = Make(bcCode39Full, "a");
  EXPECT_EQ(m.Modules, Make(bcCode39Standard, "+A").Modules);
  EXPECT_EQ(m.Modules.find("0100101101101"), std::string::npos);
}

TEST(EncodersTest, Code93ChecksAreAlwaysThere) {
  // AutoCheckDigit off changes nothing: C and K are part of every symbol.
  EXPECT_EQ(Make(bcCode93Standard, "A", false, false).Modules,
            Make(bcCode93Standard, "A", false, true).Modules);
  // Full ASCII "a" is (+) A; C = 10 * 1 + 46 * 2 = 102 mod 47 = 8, K = 8 + 20 + 138 = 166
  // mod 47 = 25.
  const TModules full = Make(bcCode93Full, "a");
  EXPECT_EQ(full.Modules.size(), 9u * 5u + 10u);
  EXPECT_EQ(full.Modules.substr(9, 36),
            "100110010"
            "110101000"
            "100010010"
            "100010110");
}

TEST(EncodersTest, Code11WeightsRestart) {
  // "12345678901": C = 1*1 + 0*2 + 9*3 + 8*4 + 7*5 + 6*6 + 5*7 + 4*8 + 3*9 + 2*10 + 1*1
  // = 246, mod 11 = 4 (the C weights restart after 10).
  // K over "123456789014" = 4*1 + 1*2 + 0*3 + 9*4 + 8*5 + 7*6 + 6*7 + 5*8 + 4*9 + 3*1 +
  // 2*2 + 1*3 = 252, mod 11 = 10, the "-" (the K weights restart after 9).
  const TModules m = Make(bcCode11, "12345678901");
  const std::string four = "1011011";  // n n w n w
  const std::string dash = "101101";   // n n w n n
  const std::string tail = four + "0" + dash + "0" + G("1011001");
  ASSERT_GT(m.Modules.size(), tail.size());
  EXPECT_EQ(m.Modules.substr(m.Modules.size() - tail.size()), tail);
}

TEST(EncodersTest, MsiAddsASecondCheckTo13Characters) {
  // Start bit, 4 bits per character, two stop bits; 5 modules per bit.
  EXPECT_EQ(Make(bcMSIPlessey, "123456789012").Modules.size(), (1u + 13u * 4u + 2u) * 5u);
  EXPECT_EQ(Make(bcMSIPlessey, "1234567890123").Modules.size(), (1u + 15u * 4u + 2u) * 5u);
  const TModules m = Make(bcMSIPlessey, "1");
  EXPECT_EQ(m.Markers.FirstGroupStart, 55 / 4);
  EXPECT_EQ(m.Markers.FirstGroupEnd, 55 - 55 / 4);
}

TEST(EncodersTest, CodabarCheckIsOptionalAndTheEndsAreGuards) {
  const TModules off = Make(bcCodabar, "1", false, false);
  EXPECT_EQ(off.Modules, G("1011001001") + "0" + "101011001" + "0" + G("1011001001"));
  // A text with its own start and stop letters keeps them.
  const TModules own = Make(bcCodabar, "B1D", false, false);
  EXPECT_EQ(own.Modules, G("1001001011") + "0" + "101011001" + "0" + G("1010011001"));
  EXPECT_EQ(own.Markers.FirstGroupStart, 12);
  EXPECT_EQ(own.Markers.FirstGroupEnd, 20);
}

TEST(EncodersTest, AbcCodabarKeepsItsOwnEndsAndGaps) {
  const TModules m = Make(bcABCCodabar, "A1B C2D");
  EXPECT_NE(m.Modules.find(std::string(12, ' ')), std::string::npos);
  EXPECT_EQ(m.Modules.find('2'), std::string::npos);
  EXPECT_EQ(m.Markers.FirstGroupStart, 1);
  EXPECT_EQ(m.Markers.FirstGroupEnd, static_cast<int>(m.Modules.size()) - 1);
}

TEST(EncodersTest, InterleavedDropsAnOddLastDigitAndMarksTheData) {
  const TModules odd = Encode25Interleaved("123");
  EXPECT_EQ(odd.Modules, Encode25Interleaved("12").Modules);
  EXPECT_EQ(odd.Markers.FirstGroupStart, 15);
  EXPECT_EQ(odd.Markers.FirstGroupEnd, 14 + 14);
}

TEST(EncodersTest, UpcShippingAddOn) {
  const TModules m = Make(bcUPCShipping, "09771210107001 123456");
  const size_t main = Make(bcUPCShipping, "09771210107001").Modules.size();
  EXPECT_EQ(m.Modules.substr(main, 10), "         X");
  EXPECT_EQ(m.Markers.SupplementStart, static_cast<int>(main) + 29);
}

TEST(EncodersTest, IndustrialRefusesNonDigits) {
  EXPECT_TRUE(Encode25Industrial("12a").Modules.empty());
  EXPECT_FALSE(Encode25Industrial("12").Modules.empty());
}

TEST(EncodersTest, PostNetCheckIsOptional) {
  EXPECT_EQ(Make(bcPostNet, "12345", false, true).Modules.size(), 2u * (2 + 30) - 1);
  EXPECT_EQ(Make(bcPostNet, "12345", false, false).Modules.size(), 2u * (2 + 25) - 1);
}

TEST(EncodersTest, RefusedTextsAndPdf417GiveNoModules) {
  TValidation v;
  EXPECT_TRUE(MakeModules(bcEan13, "97712101070011", {}, &v).Modules.empty());
  EXPECT_EQ(v.Error, erBarcodeLengthInvalid);
  EXPECT_TRUE(MakeModules(bcPDF417, "ABC", {}, &v).Modules.empty());
  // Markers of one encoding never leak into the next.
  EXPECT_EQ(MakeModules(bcPostNet, "12345", {}).Markers, TLabelMarkers{});
}

// Called directly, past validation, an encoder never reads outside its pattern tables.
TEST(EncodersTest, CharactersOutsideTheAlphabetGiveNoModules) {
  EXPECT_TRUE(EncodeCode128("AB\xe9", false).Modules.empty());
  EXPECT_TRUE(Code128Codewords("\x80").empty());
  EXPECT_TRUE(EncodeCode39("a").Modules.empty());
  EXPECT_TRUE(EncodeCode93("a").Modules.empty());
  EXPECT_TRUE(EncodeEan13("97712101070A1").Modules.empty());
  EXPECT_TRUE(EncodeEan8("1234567A").Modules.empty());
  EXPECT_TRUE(EncodeUpcA("01234567890X", true).Modules.empty());
  EXPECT_TRUE(EncodeUpcE("0123456X", bcUPCE0, true).Modules.empty());
  EXPECT_TRUE(EncodeCodabar("x1", true).Modules.empty());
  EXPECT_TRUE(EncodeAbcCodabar("AxB").Modules.empty());
  EXPECT_TRUE(EncodeCode11("A").Modules.empty());
  EXPECT_TRUE(EncodeMsi("12G").Modules.empty());
  EXPECT_TRUE(EncodePostNet("1234a", true).Modules.empty());
  EXPECT_TRUE(Encode25Interleaved("1a").Modules.empty());
  for (auto encode : {Encode25Matrix, Encode25Datalogic, Encode25Iata, Encode25Invert, Encode25Coop,
                      Encode25Industrial})
    EXPECT_TRUE(encode("1:").Modules.empty());
  EXPECT_EQ(SupplementModules("1a").Modules, "         X1011");
}

TEST(EncodersTest, EveryExampleEncodes) {
  for (TTypBarCode t : AllBarcodeTypes()) {
    if (t == bcMSIPlessey || t == bcPDF417) continue;
    TValidation v;
    const TModules m =
        MakeModules(t, NormalizeBarCode(t, BarcodeInfo(t).Example), TEncodeOptions{}, &v);
    EXPECT_FALSE(m.Modules.empty()) << TypBarCodeName(t) << ": " << LastPaintErrorText(v);
    for (char c : m.Modules) EXPECT_NE(std::string("012MX ").find(c), std::string::npos);
  }
}

}  // namespace
}  // namespace barcode
