/*
 * Checks the DES ciphers one block at a time. Single DES is compared with known answers and then
 * serves as the building block for models of the two triple forms, so a failure in DesTest can
 * also explain failures further down.
 */
#include "engine/crypto/cipher_des.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/engine/crypto/block_test_util.h"

namespace vel {
namespace {

using test::CodeBlockHex;
using test::Hex;
using test::ToHex;

TEST(DesTest, MatchesPublishedVectors) {
  auto des = MakeCipher<TCipher_1DES>();
  EXPECT_EQ(CodeBlockHex(*des, "133457799BBCDFF1", "0123456789ABCDEF"), "85e813540f0ab405");
  EXPECT_EQ(CodeBlockHex(*des, "133457799BBCDFF1", "85278D7EC514744A", false), "0123456789abcdef");
  EXPECT_EQ(CodeBlockHex(*des, "0E329232EA6D0D73", "8787878787878787"), "0000000000000000");
}

TEST(DesTest, ParityBitsAreIgnoredAndShortKeysPadded) {
  auto des = MakeCipher<TCipher_1DES>();
  // The two keys differ only in the lowest bit of some bytes, such as 13 against 12 and 57 against
  // 56, which DES does not use.
  EXPECT_EQ(CodeBlockHex(*des, "133457799BBCDFF1", "0123456789ABCDEF"),
            CodeBlockHex(*des, "123456789ABCDEF0", "0123456789ABCDEF"));
  EXPECT_EQ(CodeBlockHex(*des, "0102030405", "0123456789ABCDEF"),
            CodeBlockHex(*des, "0102030405000000", "0123456789ABCDEF"));
}

// With three equal keys the middle decryption undoes the first encryption, so one single DES
// encryption remains.
TEST(TripleDesTest, EqualThirdsEqualSingleDes) {
  auto des = MakeCipher<TCipher_1DES>();
  auto tdes = MakeCipher<TCipher_3DES>();
  EXPECT_EQ(
      CodeBlockHex(*tdes, "133457799BBCDFF1133457799BBCDFF1133457799BBCDFF1", "0123456789ABCDEF"),
      "85e813540f0ab405");
}

// Encrypt-decrypt-encrypt, built from single DES objects.
std::string EdeModel(const std::string& k1, const std::string& k2, const std::string& k3,
                     const std::string& block_hex) {
  auto des = MakeCipher<TCipher_1DES>();
  std::string x = CodeBlockHex(*des, k1, block_hex);
  x = CodeBlockHex(*des, k2, x, false);
  return CodeBlockHex(*des, k3, x);
}

TEST(TripleDesTest, SixteenByteKeyLeavesTheThirdKeyZero) {
  auto tdes = MakeCipher<TCipher_3DES>();
  const std::string k1 = "0123456789ABCDEF", k2 = "23456789ABCDEF01";
  EXPECT_EQ(CodeBlockHex(*tdes, k1 + k2, "4E6F772069732074"),
            EdeModel(k1, k2, "0000000000000000", "4E6F772069732074"));
  // Rules out the common two-key form, in which the first key is used again as the third.
  EXPECT_NE(CodeBlockHex(*tdes, k1 + k2, "4E6F772069732074"),
            EdeModel(k1, k2, k1, "4E6F772069732074"));
}

TEST(TripleDesTest, WideBlockExchangesWordsOneAndTwoBetweenStages) {
  auto t = MakeCipher<TCipher_3TDES>();
  ASSERT_EQ(t->BlockLength(), 24);
  const std::string k1 = "0123456789ABCDEF", k2 = "23456789ABCDEF01", k3 = "456789ABCDEF0123";
  const std::string part = "4E6F772069732074";
  std::string out = CodeBlockHex(*t, k1 + k2 + k3, part + part + part);
  // The three input parts are equal, so independent 8-byte blocks would give equal output; a
  // difference shows that the parts are mixed.
  EXPECT_NE(out.substr(0, 16), out.substr(16, 16));

  // Model: DES stages over the three 8-byte parts with the exchange in between.
  auto des = MakeCipher<TCipher_1DES>();
  std::vector<uint8_t> block = Hex(part + part + part);
  auto stage = [&](const std::string& key, bool encrypt) {
    for (int i = 0; i < 3; ++i) {
      std::string p = CodeBlockHex(*des, key, ToHex(block.data() + 8 * i, 8), encrypt);
      std::vector<uint8_t> bytes = Hex(p);
      std::memcpy(block.data() + 8 * i, bytes.data(), 8);
    }
  };
  // Swaps bytes 4-7 with bytes 8-11, so the 4-byte words 0 1 2 3 4 5 become 0 2 1 3 4 5.
  auto exchange = [&] {
    uint8_t tmp[4];
    std::memcpy(tmp, block.data() + 4, 4);
    std::memcpy(block.data() + 4, block.data() + 8, 4);
    std::memcpy(block.data() + 8, tmp, 4);
  };
  stage(k1, true);
  exchange();
  // The middle stage decrypts, as in EdeModel, with the exchange on both sides of it.
  stage(k2, false);
  exchange();
  stage(k3, true);
  EXPECT_EQ(out, ToHex(block));
  // The input constant is in upper case, so it goes through Hex and ToHex to match the lower-case
  // output.
  EXPECT_EQ(CodeBlockHex(*t, k1 + k2 + k3, out, false), test::ToHex(Hex(part + part + part)));
}

// Starts at length 0, so the empty key and all partial keys must also round-trip.
TEST(DesFamilyTest, EveryKeyLengthRoundTrips) {
  test::ExpectBlocksRoundTrip(*MakeCipher<TCipher_1DES>(), 0);
  test::ExpectBlocksRoundTrip(*MakeCipher<TCipher_3DES>(), 0);
  test::ExpectBlocksRoundTrip(*MakeCipher<TCipher_3TDES>(), 0);
}

}  // namespace
}  // namespace vel
