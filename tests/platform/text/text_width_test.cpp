// Texts cut and padded by characters: a Thai character is three UTF-8 bytes but one
// character of a column, and no cut may fall inside a character.
#include "platform/text/text_width.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/text/cp874.h"

namespace platform::text {
namespace {

struct WidthCase {
  const char* name;
  const char* text;
  size_t width;
  const char* cut;
  const char* fitted;
};

class TextWidthTest : public ::testing::TestWithParam<WidthCase> {};

TEST_P(TextWidthTest, CutsAndPadsByCharacters) {
  const WidthCase& c = GetParam();
  EXPECT_EQ(CutToWidth(c.text, c.width), c.cut);
  std::string fitted = FitToWidth(c.text, c.width);
  EXPECT_EQ(fitted, c.fitted);
  EXPECT_EQ(CharacterCount(fitted), c.width);
  // What a column of that width stores: the fitted text always converts.
  std::string cp874;
  ASSERT_TRUE(Utf8ToCp874(fitted, &cp874));
  EXPECT_EQ(cp874.size(), c.width);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, TextWidthTest,
    ::testing::Values(WidthCase{"ThaiPrefixFitsWhole", "ขายส", 4, "ขายส", "ขายส"},
                      WidthCase{"ThaiCutAtACharacter", "ขายสด", 4, "ขายส", "ขายส"},
                      WidthCase{"ThaiPadded", "ขาย", 4, "ขาย", "ขาย "},
                      WidthCase{"TrailingBlanksKept", "AB  ", 4, "AB  ", "AB  "},
                      WidthCase{"ShortLatinPadded", "AB", 4, "AB", "AB  "},
                      WidthCase{"MixedCut", "Aก1ข2", 3, "Aก1", "Aก1"},
                      WidthCase{"Empty", "", 2, "", "  "},
                      WidthCase{"ZeroWidth", "กข", 0, "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TextWidth, SlicesByCharacterPositions) {
  EXPECT_EQ(CharacterCount("กข001"), 5u);
  EXPECT_EQ(CharacterSlice("กข001", 0, 1), "ก");
  EXPECT_EQ(CharacterSlice("กข001", 1, 2), "ข0");
  EXPECT_EQ(CharacterSlice("กข001", 3, 9), "01");
  EXPECT_EQ(CharacterSlice("กข001", 5, 1), "");
  EXPECT_EQ(CharacterSlice("กข001", 9, 1), "");
  // A character CP874 cannot hold is still one character, never split.
  EXPECT_EQ(CharacterSlice("a€b😀c", 3, 1), "😀");
}

}  // namespace
}  // namespace platform::text
