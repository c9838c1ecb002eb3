/*
 * Checks conversion between CP874 bytes and UTF-8, UTF-16 and single code points. All 256 bytes
 * convert to Unicode, the undefined ones as private-use points, so stored bytes survive a round
 * trip whatever they are. The way back can refuse: it returns false with the offset of the first
 * character it cannot take, or throws in the OrThrow form. Fixed tables pin down the mapping and
 * the refusals, and a random test ties both directions together.
 */
#include "platform/text/cp874.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>

namespace platform::text {
namespace {

// Builds all 256 byte values in order, zero included. The counter is an int because an 8-bit one
// would wrap to 0 and never reach 256.
std::string AllBytes() {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  return all;
}

TEST(Cp874Test, EveryByteRoundTripsThroughUtf8AndUtf16) {
  const std::string all = AllBytes();
  std::string back;
  ASSERT_TRUE(Utf8ToCp874(Cp874ToUtf8(all), &back));
  EXPECT_EQ(back, all);
  // Emptied so that the UTF-16 check cannot pass on what the UTF-8 conversion left behind.
  back.clear();
  ASSERT_TRUE(Utf16ToCp874(Cp874ToUtf16(all), &back));
  EXPECT_EQ(back, all);
  for (int b = 0; b < 256; ++b) {
    const char32_t cp = Cp874ToUnicode(static_cast<uint8_t>(b));
    EXPECT_EQ(UnicodeToCp874(cp), std::optional<uint8_t>(static_cast<uint8_t>(b))) << b;
  }
}

TEST(Cp874Test, FixedTableNamesTheDefinedPoints) {
  struct Row {
    const char* name;
    uint8_t byte;
    char32_t code_point;
  };
  // Thai bytes lie 0x0D60 below their code points, as 0xA1 + 0x0D60 = 0x0E01. An undefined byte
  // becomes 0xF700 plus itself, so 0xDB gives 0xF7DB and can be told apart on the way back.
  const Row rows[] = {
      {"nul", 0x00, 0x0000},
      {"tilde", 0x7E, 0x007E},
      {"delete", 0x7F, 0x007F},
      {"euro", 0x80, 0x20AC},
      {"ellipsis", 0x85, 0x2026},
      {"left single quote", 0x91, 0x2018},
      {"right single quote", 0x92, 0x2019},
      {"left double quote", 0x93, 0x201C},
      {"right double quote", 0x94, 0x201D},
      {"bullet", 0x95, 0x2022},
      {"en dash", 0x96, 0x2013},
      {"em dash", 0x97, 0x2014},
      {"no-break space", 0xA0, 0x00A0},
      {"ko kai", 0xA1, 0x0E01},
      {"ho nokhuk", 0xCE, 0x0E2E},
      {"paiyannoi", 0xCF, 0x0E2F},
      {"phinthu", 0xDA, 0x0E3A},
      {"baht", 0xDF, 0x0E3F},
      {"sara e", 0xE0, 0x0E40},
      {"mai ek", 0xE8, 0x0E48},
      {"thai zero", 0xF0, 0x0E50},
      {"khomut", 0xFB, 0x0E5B},
      // Undefined bytes travel as private-use points.
      {"undefined 0x81", 0x81, 0xF781},
      {"undefined 0x98", 0x98, 0xF798},
      {"undefined 0xDB", 0xDB, 0xF7DB},
      {"undefined 0xDE", 0xDE, 0xF7DE},
      {"undefined 0xFC", 0xFC, 0xF7FC},
      {"undefined 0xFF", 0xFF, 0xF7FF},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(Cp874ToUnicode(row.byte), row.code_point) << row.name;
  }
  // Thai text reads as Thai.
  EXPECT_EQ(Cp874ToUtf8("\xCA\xC7\xD1\xCA\xB4\xD5"), "สวัสดี");
  EXPECT_EQ(Utf8ToCp874OrThrow("ราคา 100 ฿"), "\xC3\xD2\xA4\xD2 100 \xDF");
}

TEST(Cp874Test, UnmappableCharacterIsRefusedWithItsOffset) {
  struct Row {
    const char* name;
    std::string utf8;
    // Counted in bytes, up to the first byte of the refused character: two Thai characters of
    // three bytes each put the CJK one at 6.
    size_t offset;
  };
  const Row rows[] = {
      {"CJK after Thai", "ก่\xE4\xB8\xAD", 6},                  // ก่ then 中
      {"e acute", "caf\xC3\xA9", 3},                           // é
      {"unassigned Thai point", "\xE0\xB9\x9C", 0},            // U+0E5C
      {"unassigned U+0E3B", "a\xE0\xB8\xBB", 1},               // U+0E3B
      {"private use over a defined byte", "\xEF\x9D\x81", 0},  // U+F741 would alias 'A'
      {"emoji", "ok\xF0\x9F\x98\x80", 2},                      // U+1F600
      {"C1 control", "\xC2\x81", 0},                           // U+0081, not the byte 0x81
  };
  for (const Row& row : rows) {
    // Both start with values no conversion here would give: a refusal must leave the output alone,
    // and must write the offset even when it is 0.
    std::string out = "untouched";
    size_t offset = 999;
    EXPECT_FALSE(Utf8ToCp874(row.utf8, &out, &offset)) << row.name;
    EXPECT_EQ(offset, row.offset) << row.name;
    EXPECT_EQ(out, "untouched") << row.name;
    EXPECT_THROW(Utf8ToCp874OrThrow(row.utf8), std::invalid_argument) << row.name;
  }
  try {
    Utf8ToCp874OrThrow("ab\xE4\xB8\xAD");
    FAIL();
  } catch (const std::invalid_argument& e) {
    // The message names the character by its code point; the bytes E4 B8 AD decode to U+4E2D.
    EXPECT_NE(std::string(e.what()).find("U+4E2D"), std::string::npos) << e.what();
  }
  std::string out;
  size_t offset = 0;
  EXPECT_FALSE(Utf16ToCp874(u"กข\u4E2D", &out, &offset));
  // UTF-16 offsets count code units, so two Thai letters make 2, where the UTF-8 offset would be
  // 6.
  EXPECT_EQ(offset, 2u);
  EXPECT_FALSE(Utf16ToCp874(u"a\xD83D\xDE00", &out, &offset));  // surrogate pair
  EXPECT_EQ(offset, 1u);
}

TEST(Cp874Test, InvalidUtf8IsRefusedWithItsOffset) {
  struct Row {
    const char* name;
    std::string utf8;
    size_t offset;
  };
  // A broken sequence is reported at its first byte, not where the damage shows: E0 B8 followed by
  // 'a' gives 0, and a whole ก before a truncated tail gives 3.
  const Row rows[] = {
      {"stray continuation", "a\x80", 1},
      {"overlong slash", "\xC0\xAF", 0},
      {"overlong C1", "\xC1\xBF", 0},
      {"overlong three bytes", "ab\xE0\x80\xAF", 2},
      {"overlong four bytes", "\xF0\x80\x80\xAF", 0},
      {"surrogate", "\xED\xA0\x80", 0},
      {"above U+10FFFF", "\xF4\x90\x80\x80", 0},
      {"lead byte F5", "\xF5\x80\x80\x80", 0},
      {"byte FF", "x\xFF", 1},
      {"truncated at end", "ก\xE0\xB8", 3},
      {"continuation missing",
       "\xE0\xB8"
       "a",
       0},
      {"lead byte then lead byte", "\xC3\xC3\xA9", 0},
  };
  for (const Row& row : rows) {
    size_t offset = 999;
    // With a null output the text is only checked; the offset is still written.
    EXPECT_FALSE(Utf8ToCp874(row.utf8, nullptr, &offset)) << row.name;
    EXPECT_EQ(offset, row.offset) << row.name;
    try {
      Utf8ToCp874OrThrow(row.utf8);
      // Records the missing throw and goes on with the next row, where FAIL would leave the test.
      ADD_FAILURE() << row.name;
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find("Invalid UTF-8"), std::string::npos) << row.name;
    }
  }
  // The embedded zero byte is a character like any other.
  std::string out;
  // The length is given because a string_view made from the bare literal would end at the zero
  // byte.
  ASSERT_TRUE(Utf8ToCp874(std::string_view("a\0b", 3), &out));
  EXPECT_EQ(out, std::string("a\0b", 3));
}

// Random mixtures of valid pieces and stray bytes: whatever is accepted converts back to
// exactly the input (strict decoding gives every CP874 text one UTF-8 spelling), and the
// refusal offset always points at a character start the prefix before it converts up to.
TEST(Cp874Test, AcceptedUtf8RoundTripsExactly) {
  const std::string pieces[] = {"a",
                                " ",
                                "ก",
                                "เ",
                                "่",
                                "๙",
                                "€",
                                "…",
                                "\xC2\xA0",
                                "\xEF\x9E\x81",
                                "中",
                                "é",
                                "\x80",
                                "\xE0\xB8",
                                "\xF0\x9F\x98\x80",
                                "\xC0\x80",
                                "\xED\xA0\x80",
                                "\xFF"};
  // The fixed seed makes a failing mixture repeatable with the same standard library.
  std::mt19937 rng(3);
  std::uniform_int_distribution<size_t> pick(0, std::size(pieces) - 1);
  std::uniform_int_distribution<int> len(0, 6);
  int accepted = 0;
  for (int i = 0; i < 20000; ++i) {
    std::string in;
    for (int k = len(rng); k > 0; --k) in += pieces[pick(rng)];
    std::string out;
    size_t offset = 0;
    if (Utf8ToCp874(in, &out, &offset)) {
      ++accepted;
      ASSERT_EQ(Cp874ToUtf8(out), in);
    } else {
      // Strictly below the size, since even a sequence cut off by the end of the input is reported
      // at its start.
      ASSERT_LT(offset, in.size());
      std::string prefix;
      ASSERT_TRUE(Utf8ToCp874(std::string_view(in).substr(0, offset), &prefix)) << offset;
    }
  }
  // Keeps the round trip from going unchecked because too little was accepted. Ten of the eighteen
  // pieces convert, so with 0 to 6 pieces a text about 6,300 of the 20,000 should pass.
  EXPECT_GT(accepted, 1000);
}

}  // namespace
}  // namespace platform::text
