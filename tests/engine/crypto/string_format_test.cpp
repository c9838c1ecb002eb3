/*
 * Converts bytes to text and back in base 64, hex, UU and XX, partly by calling a format object
 * directly and partly through Encode and Decode, which pick the format by numeric id. The two
 * routes can differ on bad input: the id route may refuse text that a format's own ToBytes would
 * skip over. The registry behind the ids is shared state, so the test that replaces an entry puts
 * the built-in format back at its end.
 */
#include "engine/crypto/string_format.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/vel_test_util.h"

namespace vel {
namespace {

std::string Decode(int32_t id, const std::string& text) {
  return FormatToBytes(text.data(), static_cast<int32_t>(text.size()), id);
}
std::string Encode(int32_t id, const std::string& bytes) {
  return BytesToFormat(bytes.data(), static_cast<int32_t>(bytes.size()), id);
}

const TStringFormat& Mime() { return TStringFormat_MIME64::Instance(); }

TEST(Base64Test, MatchesRfc4648Vectors) {
  const std::pair<std::string, std::string> rows[] = {{"", ""},
                                                      {"f", "Zg=="},
                                                      {"fo", "Zm8="},
                                                      {"foo", "Zm9v"},
                                                      {"foob", "Zm9vYg=="},
                                                      {"fooba", "Zm9vYmE="},
                                                      {"foobar", "Zm9vYmFy"}};
  for (const auto& [plain, encoded] : rows) {
    EXPECT_EQ(Mime().FromBytes(plain), encoded);
    EXPECT_EQ(Mime().ToBytes(encoded), plain);
    // Ids 4196 and -1 both lead to the base 64 format, so the rows go out under one id and come
    // back under the other.
    EXPECT_EQ(Encode(4196, plain), encoded);
    EXPECT_EQ(Decode(-1, encoded), plain);
  }
}

TEST(Base64Test, DecodingSkipsForeignCharactersAndPadsShortGroups) {
  EXPECT_EQ(Mime().ToBytes("Zm9v\r\nYm E=\t"), "fooba");
  EXPECT_EQ(Mime().ToBytes("Zm!9v#Yg@"), "foob");  // ToBytes alone never refuses
  // Two characters carry 12 bits: one whole byte, while the 4 bits left over are dropped. Missing
  // padding is therefore no error.
  EXPECT_EQ(Mime().ToBytes("Zg"), "f");
  EXPECT_EQ(Mime().ToBytes("Zm8"), "fo");
  // FormatToBytes first asks Accepts, which refuses characters outside the alphabet.
  EXPECT_EQ(testing::WhatOf<EStringFormat>([&] { Decode(4196, "Zm9v!"); }),
            "Input is not an valid MIME Base 64 Format.");
  EXPECT_EQ(Decode(4196, "Zm9v\r\nYg=="), "foob");
}

// Extra "=" never takes back bytes: a group of padding alone decodes to nothing.
TEST(Base64Test, PaddingNeverUnderflows) {
  // "A===" holds 6 bits, less than a byte, so it yields nothing. In "Zg==Zm8=" a new group starts
  // after the padding: "f", then "fo".
  const std::pair<std::string, std::string> rows[] = {
      {"=", ""},       {"====", ""},        {"A===", ""}, {"Zm9v====", "foo"},
      {"Zg====", "f"}, {"Zg==Zm8=", "ffo"}, {"==", ""}};
  for (const auto& [text, bytes] : rows) {
    EXPECT_EQ(Mime().ToBytes(text), bytes) << text;
  }
}

TEST(HexTest, DecodingIgnoresLayoutAndRestartsAtDollar) {
  const TStringFormat& hex = TStringFormat_HEX::Instance();
  EXPECT_EQ(hex.ToBytes("4A 6b"), "Jk");
  EXPECT_EQ(hex.ToBytes("$4A6B"), "Jk");
  // The bytes read before the first dollar (12) are thrown away, but the closing dollar leaves
  // 4A6B in place.
  EXPECT_EQ(hex.ToBytes("12$4A6B$"), "Jk");
  EXPECT_EQ(hex.ToBytes("4A6"), "J");  // an odd final digit is dropped
  EXPECT_EQ(hex.ToBytes("0x4A"), "J");
  EXPECT_EQ(hex.FromBytes("\x01\xAB"), "01AB");
  EXPECT_EQ(TStringFormat_HEXL::Instance().FromBytes("\x01\xAB"), "01ab");
  EXPECT_THROW(Decode(16, "4G"), EStringFormat);
  EXPECT_EQ(Decode(1016, "01ab, 0C"), std::string("\x01\xAB\x0C", 3));
}

TEST(UUTest, LineLayout) {
  const TStringFormat& uu = TStringFormat_UU::Instance();
  std::string text45 = uu.FromBytes(std::string(45, 'x'));
  // One length character plus 45 / 3 * 4 = 60 data characters. The length is coded as 32 + 45 =
  // 77, which is 'M'. The 46th byte opens a second line of 1 + 4 characters, with no line break
  // between them.
  EXPECT_EQ(text45.size(), 61u);
  EXPECT_EQ(text45[0], 'M');
  std::string text46 = uu.FromBytes(std::string(46, 'x'));
  EXPECT_EQ(text46.size(), 61u + 5u);
  EXPECT_EQ(text46[61], '!');
  EXPECT_EQ(uu.FromBytes("Cat"), "#0V%T");
  EXPECT_EQ(testing::WhatOf<EStringFormat>([&] { uu.ToBytes(" 0V%T"); }),
            "Input is not an valid UU Coding Format.");
}

TEST(UUTest, UUAndXXRoundTripEveryLength) {
  for (int32_t id : {21845, 22616, 16, 1016, 4196, 1}) {
    for (int n = 0; n <= 100; ++n) {
      std::string bytes;
      // The factor 37 is odd, so the bytes of one string all differ. Zero bytes occur too: n = 71,
      // i = 5 gives 256, cut to 0.
      for (int i = 0; i < n; ++i) bytes.push_back(static_cast<char>(i * 37 + n));
      std::string text = Encode(id, bytes);
      EXPECT_EQ(Decode(id, text), bytes) << id << " length " << n;
    }
  }
}

TEST(StringFormatRegistryTest, LookupAndErrors) {
  EXPECT_EQ(FindStringFormat(-1), &TStringFormat_MIME64::Instance());
  EXPECT_EQ(FindStringFormat(5), nullptr);
  EXPECT_EQ(FindStringFormat(22616)->Title(), "XX Coding");
  EXPECT_EQ(FindStringFormat(1)->Title(), "copy Input to Output");
  EXPECT_EQ(testing::WhatOf<EStringFormat>([&] { Decode(5, "abc"); }),
            "String Format \"5\" not exists.");
  EXPECT_EQ(Encode(0, "abc"), "");
  EXPECT_EQ(FormatToBytes("4A", -1, 16), "J");  // negative length: zero-terminated
  EXPECT_EQ(DefaultStringFormat(), 4196);
  EXPECT_EQ(ShortClassName("TStringFormat_MIME64"), "MIME64");
}

TEST(StringFormatRegistryTest, AddingAFormatWithAKnownIdReplacesIt) {
  struct Upper : TStringFormat_HEX {
    int32_t FormatId() const override { return 16; }
    std::string Title() const override { return "replacement"; }
  };
  static const Upper upper;
  std::vector<const TStringFormat*> before = StringFormatList();
  AddStringFormats({&upper, nullptr});
  std::vector<const TStringFormat*> after = StringFormatList();
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(FindStringFormat(16)->Title(), "replacement");
  // Restores the built-in format for later tests. The equal lists also show that a replacement
  // keeps its place in the order.
  AddStringFormats({&TStringFormat_HEX::Instance()});
  EXPECT_EQ(StringFormatList(), before);
}

}  // namespace
}  // namespace vel
