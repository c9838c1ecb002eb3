#include "app/barcode/pdf417.h"

#include <gtest/gtest.h>

#include <set>

#include "tests/support/vel_test_util.h"

namespace barcode {
namespace {

TPdf417Encoding Encode(const std::string& text, psPDF417Mode mode, int cols = 10, int rows = 0,
                       psPDF417ErrorCorrection ec = psPDF417AutoEC) {
  return Pdf417Encode(text, cols, rows, mode, ec);
}

std::vector<int> Head(const std::vector<int>& v, size_t n) {
  return std::vector<int>(v.begin(), v.begin() + static_cast<long>(std::min(n, v.size())));
}

TEST(Pdf417EncodeTest, AbcIsPaddedToThreeRows) {
  const TPdf417Encoding e = Encode("ABC", psPDF417Alphanumeric);
  // A B -> 30 * 0 + 1; C and the final pad 29 -> 30 * 2 + 29.
  EXPECT_EQ(Head(e.Codewords, 3), (std::vector<int>{22, 1, 89}));
  EXPECT_EQ(e.Level, 2);
  EXPECT_EQ(e.ErrorCodewords, 8);
  EXPECT_EQ(e.Cols, 10);
  EXPECT_EQ(e.Rows, 3);  // two rows would do; a symbol has at least three
  ASSERT_EQ(e.Codewords.size(), 22u);
  for (size_t i = 3; i < e.Codewords.size(); ++i) EXPECT_EQ(e.Codewords[i], 900);
}

TEST(Pdf417EncodeTest, TextCompactionSwitchesSubModes) {
  std::vector<int> cw;
  // a: latch lower (27), 0; 1: latch mixed (28), 1.
  Pdf417TextCompaction("a1", cw);
  EXPECT_EQ(cw, (std::vector<int>{27 * 30 + 0, 28 * 30 + 1}));
  cw.clear();
  // A; "!" alone: shift to punctuation (29) 10; B.
  Pdf417TextCompaction("A!B", cw);
  EXPECT_EQ(cw, (std::vector<int>{0 * 30 + 29, 10 * 30 + 1}));
  cw.clear();
  // "!?" latch mixed (28), latch punctuation (25), 10, 25, then alpha latch (29) and C.
  Pdf417TextCompaction("!?C", cw);
  EXPECT_EQ(cw, (std::vector<int>{28 * 30 + 25, 10 * 30 + 25, 29 * 30 + 2}));
  cw.clear();
  // Lower "a", then "B" alone is a shift to alpha (27), then "c" stays lower.
  Pdf417TextCompaction("aBc", cw);
  EXPECT_EQ(cw, (std::vector<int>{27 * 30 + 0, 27 * 30 + 1, 2 * 30 + 29}));
}

TEST(Pdf417EncodeTest, NumericCompactionInGroupsOf44) {
  const std::string digits = "123456789012345678901234567890123456789012345";  // 45
  const TPdf417Encoding e = Encode(digits, psPDF417Numeric, 0, 0);
  ASSERT_GE(e.Codewords.size(), 18u);
  EXPECT_EQ(e.Codewords[1], 902);
  // The first group, read back from base 900, is "1" and its 44 digits.
  std::vector<int> decimal = {0};
  for (size_t i = 2; i < 17; ++i) {
    int carry = e.Codewords[i];
    for (size_t d = decimal.size(); d-- > 0;) {
      const int v = decimal[d] * 900 + carry;
      decimal[d] = v % 10;
      carry = v / 10;
    }
    while (carry > 0) {
      decimal.insert(decimal.begin(), carry % 10);
      carry /= 10;
    }
  }
  std::string text;
  for (int d : decimal) text += static_cast<char>('0' + d);
  EXPECT_EQ(text.substr(text.find_first_not_of('0')), "1" + digits.substr(0, 44));
  // The second group is "1" and the last digit.
  EXPECT_EQ(e.Codewords[17], 15);
  EXPECT_EQ(e.Codewords[0], static_cast<int>(e.Codewords.size()));
}

TEST(Pdf417EncodeTest, ByteCompaction) {
  const TPdf417Encoding twelve = Encode(std::string(12, 'x'), psPDF417Binary);
  EXPECT_EQ(twelve.Codewords[1], 924);
  EXPECT_NE(twelve.Codewords[11], 900);  // ten data codewords, then padding
  EXPECT_EQ(twelve.Codewords[12], 900);

  const TPdf417Encoding thirteen = Encode(std::string(13, 'x'), psPDF417Binary);
  EXPECT_EQ(thirteen.Codewords[1], 901);
  EXPECT_EQ(thirteen.Codewords[12], 'x');  // the thirteenth byte on its own
  EXPECT_EQ(thirteen.Codewords[13], 900);

  // Six bytes 0x000000000001 are the number 1 in base 900.
  std::vector<int> cw;
  Pdf417ByteCompaction(std::string("\0\0\0\0\0\x01", 6), cw);
  EXPECT_EQ(cw, (std::vector<int>{924, 0, 0, 0, 0, 1}));
}

TEST(Pdf417EncodeTest, HexDigitsStandForBytes) {
  EXPECT_EQ(Pdf417HexToBytes("4A"), "J");
  EXPECT_EQ(Pdf417HexToBytes("a"), "\x0a");
  EXPECT_EQ(Encode("A", psPDF417BinaryHex).Codewords[1], 901);
  EXPECT_EQ(Encode("A", psPDF417BinaryHex).Codewords[2], 10);
  EXPECT_EQ(Encode("4a", psPDF417BinaryHex).Codewords[2], 74);
  EXPECT_EQ(Encode("4a", psPDF417BinaryHex).Codewords[3], 900);
}

TEST(Pdf417EncodeTest, ShapeFromColumnsOrRows) {
  EXPECT_EQ(Encode("ABC", psPDF417Alphanumeric, 0, 0).Cols, 20);
  const TPdf417Encoding by_rows = Encode(std::string(60, 'A'), psPDF417Alphanumeric, 0, 4);
  // 31 data codewords and 8 for error correction fill 4 rows of 10.
  EXPECT_EQ(by_rows.Rows, 4);
  EXPECT_EQ(by_rows.Cols, 10);
  EXPECT_EQ(Encode("ABC", psPDF417Alphanumeric, 0, 2).Rows, 3);
}

TEST(Pdf417EncodeTest, ErrorCorrectionLevels) {
  EXPECT_EQ(Encode("ABC", psPDF417Alphanumeric, 10, 0, psPDF417Error0).ErrorCodewords, 2);
  EXPECT_EQ(Encode("ABC", psPDF417Alphanumeric, 10, 0, psPDF417Error8).ErrorCodewords, 512);
  struct {
    size_t bytes;
    int level;
  } automatic[] = {{36, 2}, {48, 3}, {240, 4}, {420, 5}};
  for (const auto& a : automatic)
    EXPECT_EQ(Encode(std::string(a.bytes, 'x'), psPDF417Binary, 30).Level, a.level) << a.bytes;
}

TEST(Pdf417EncodeTest, TheMaximumColumnsAndBeyond) {
  // 85 bytes: latch, 14 groups of 5 and one byte, plus the descriptor: 73; level 3 adds
  // 16; three rows need 30 columns.
  const TPdf417Encoding widest = Encode(std::string(85, 'x'), psPDF417Binary, 0, 3);
  EXPECT_EQ(widest.Cols, 30);
  EXPECT_EQ(widest.Rows, 3);
  // Two bytes more need 31 columns.
  EXPECT_THROW(Encode(std::string(87, 'x'), psPDF417Binary, 0, 3), EPdf417Error);
  EXPECT_THROW(Encode("ABC", psPDF417Alphanumeric, 31, 0), EPdf417Error);
  EXPECT_THROW(Encode("ABC", psPDF417Alphanumeric, 0, 91), EPdf417Error);
  // One column and a long text: more than 90 rows.
  EXPECT_THROW(Encode(std::string(200, 'A'), psPDF417Alphanumeric, 1, 0), EPdf417Error);
  // More than 928 codewords.
  EXPECT_THROW(Encode(std::string(1200, 'x'), psPDF417Binary, 30, 0), EPdf417Error);
  EXPECT_THROW(Encode(std::string(500, 'x'), psPDF417Binary, 30, 0, psPDF417Error8), EPdf417Error);
  const TPdf417Encoding most = Encode(std::string(900, 'x'), psPDF417Binary, 30, 0);
  EXPECT_LE(most.Rows * most.Cols, 928);
}

TEST(Pdf417EncodeTest, RefusesCharactersTheModeCannotCarry) {
  EXPECT_EQ(vel::testing::WhatOf<EPdf417Error>([&] { Encode("12a4", psPDF417Numeric); }),
            "Bad char in PDF417, position 3, char : a");
  EXPECT_THROW(Encode("4G", psPDF417BinaryHex), EPdf417Error);
  EXPECT_THROW(Encode("caf\xc3\xa9", psPDF417Alphanumeric), EPdf417Error);
  EXPECT_NO_THROW(Encode("line\r\n\ttab", psPDF417Alphanumeric));
  EXPECT_NO_THROW(Encode("caf\xc3\xa9", psPDF417Binary));
}

// A codeword sequence with its error correction is a multiple of the generator
// polynomial: it vanishes at 3^1 .. 3^k.
TEST(Pdf417ReedSolomonTest, CodewordsVanishAtTheGeneratorRoots) {
  for (int level = 0; level <= 8; ++level) {
    std::vector<int> data;
    for (int i = 0; i < 40; ++i) data.push_back((i * 37 + level * 11) % 900);
    std::vector<int> all = data;
    const std::vector<int> ec = Pdf417ReedSolomon(data, level);
    ASSERT_EQ(ec.size(), size_t{1} << (level + 1));
    all.insert(all.end(), ec.begin(), ec.end());
    int root = 1;
    for (size_t i = 1; i <= ec.size(); ++i) {
      root = root * 3 % 929;
      long value = 0;
      for (int c : all) value = (value * root + c) % 929;
      EXPECT_EQ(value, 0) << "level " << level << " root " << i;
    }
  }
}

TEST(Pdf417RowsTest, RowsHoldStartIndicatorsCodewordsAndStop) {
  const TPdf417Symbol s = Pdf417Rows("ABC", 10, 0, false, psPDF417Alphanumeric, psPDF417AutoEC);
  ASSERT_EQ(s.Rows, 3);
  ASSERT_EQ(s.ModuleRows.size(), 3u);
  const int width = Pdf417Width("ABC", 10, 0, false, psPDF417Alphanumeric, psPDF417AutoEC);
  EXPECT_EQ(width, 17 * 10 + 69);
  // Left and right row indicators for 3 rows, 10 columns, level 2.
  const int indicators[3][2] = {{0, 9}, {8, 0}, {9, 8}};
  for (int r = 0; r < 3; ++r) {
    const std::string& row = s.ModuleRows[r];
    ASSERT_EQ(static_cast<int>(row.size()), width);
    EXPECT_EQ(row.substr(0, 17), "11111111010101000");
    EXPECT_EQ(row.substr(17, 17), Pdf417CodewordModules(r, indicators[r][0]));
    EXPECT_EQ(row.substr(width - 35, 17), Pdf417CodewordModules(r, indicators[r][1]));
    EXPECT_EQ(row.substr(width - 18), "111111101000101001");
  }
  EXPECT_EQ(s.ModuleRows[0].substr(34, 17), Pdf417CodewordModules(0, 22));
  EXPECT_EQ(s.ModuleRows[0].substr(51, 17), Pdf417CodewordModules(0, 1));
}

TEST(Pdf417RowsTest, TruncatedRowsEndInOneDarkModule) {
  const TPdf417Symbol s = Pdf417Rows("ABC", 10, 0, true, psPDF417Alphanumeric, psPDF417AutoEC);
  for (const std::string& row : s.ModuleRows) {
    EXPECT_EQ(row.size(), 17u * 10u + 35u);
    EXPECT_EQ(row.back(), '1');
    EXPECT_EQ(row[row.size() - 2], '0');
  }
  EXPECT_EQ(Pdf417Width("ABC", 10, 0, false, psPDF417Alphanumeric, psPDF417AutoEC) -
                Pdf417Width("ABC", 10, 0, true, psPDF417Alphanumeric, psPDF417AutoEC),
            34);
}

// Each pattern of the three cluster tables: four bars and four spaces of 1 to 6
// modules, 17 in all, starting dark and ending light, in its own cluster
// ((b1 - b2 + b3 - b4 + 9) mod 9 = 0, 3, 6), and no pattern twice.
TEST(Pdf417RowsTest, ClusterTablesHoldValidDistinctPatterns) {
  for (int cluster = 0; cluster < 3; ++cluster) {
    std::set<std::string> seen;
    for (int cw = 0; cw < 929; ++cw) {
      const std::string m = Pdf417CodewordModules(cluster, cw);
      std::vector<int> widths;
      for (size_t i = 0; i < m.size(); ++i)
        if (i == 0 || m[i] != m[i - 1])
          widths.push_back(1);
        else
          ++widths.back();
      ASSERT_EQ(m.front(), '1') << cluster << ' ' << cw;
      ASSERT_EQ(widths.size(), 8u) << cluster << ' ' << cw;
      for (int w : widths) EXPECT_LE(w, 6) << cluster << ' ' << cw;
      EXPECT_EQ((widths[0] - widths[2] + widths[4] - widths[6] + 18) % 9, 3 * cluster)
          << cluster << ' ' << cw;
      EXPECT_TRUE(seen.insert(m).second) << cluster << ' ' << cw;
    }
  }
}

}  // namespace
}  // namespace barcode
