/*
 * Pins the Twofish block cipher in two variants that differ in how the odd subkeys are made: the
 * published algorithm and the one used by default here. CodeBlockHex keys the cipher and codes a
 * single block, so neither block modes nor password digests play a part.
 */
#include "engine/crypto/cipher_twofish.h"

#include <gtest/gtest.h>

#include "tests/engine/crypto/block_test_util.h"

namespace vel {
namespace {

using test::CodeBlockHex;

const std::string kZero16 = "00000000000000000000000000000000";

// One key length with the cipher text expected from each variant for the same key and block.
struct TwofishRow {
  int key_bytes;
  const char* published;
  const char* own;  // frozen: stored "Twofish_*" databases depend on it
};

const TwofishRow kTwofishRows[] = {
    {16, "9f589f5cf6122c32b6bfec2f2ae8c35a", "9ccca731b3d900d85d912173155ba26d"},
    {24, "efa71f788965bd4453f860178fc19101", "5d2c44d912ff30276151c44190769617"},
    {32, "57ff739d4dc92c1bd7fc01700cc8216f", "80b70a7bc36430ff520def79bc67f700"},
};

TEST(TwofishTest, PublishedOddSubkeysPassTheZeroKeyVectors) {
  auto cipher = MakeCipher<TCipher_Twofish>();
  // The switch must be set before keying, because the subkeys are computed from the key;
  // CodeBlockHex then keys the cipher anew for each row.
  cipher->SetPublishedOddSubkeys(true);
  for (const TwofishRow& row : kTwofishRows) {
    // Two hex digits stand for one byte, so a 24-byte key takes 48 characters.
    std::string key(2 * static_cast<size_t>(row.key_bytes), '0');
    EXPECT_EQ(CodeBlockHex(*cipher, key, kZero16), row.published) << row.key_bytes;
    EXPECT_EQ(CodeBlockHex(*cipher, key, row.published, false), kZero16) << row.key_bytes;
  }
}

TEST(TwofishTest, OwnOddSubkeysDifferFromThePublishedAlgorithm) {
  auto cipher = MakeCipher<TCipher_Twofish>();
  for (const TwofishRow& row : kTwofishRows) {
    std::string key(2 * static_cast<size_t>(row.key_bytes), '0');
    std::string out = CodeBlockHex(*cipher, key, kZero16);
    EXPECT_NE(out, row.published) << row.key_bytes;
    EXPECT_EQ(out, row.own) << row.key_bytes;
  }
}

TEST(TwofishTest, KeysArePaddedToTheNextLength) {
  for (bool published : {false, true}) {
    auto cipher = MakeCipher<TCipher_Twofish>();
    cipher->SetPublishedOddSubkeys(published);
    // These 40 hex digits are 20 bytes, which lies between the 16-byte and 24-byte key lengths.
    // Adding four zero bytes must change nothing, in either variant.
    const std::string key20 = "0123456789abcdeffedcba987654321000112233";
    EXPECT_EQ(CodeBlockHex(*cipher, key20, kZero16),
              CodeBlockHex(*cipher, key20 + "00000000", kZero16));
    EXPECT_EQ(CodeBlockHex(*cipher, "", kZero16), CodeBlockHex(*cipher, kZero16, kZero16));
  }
}

TEST(TwofishTest, EveryKeyLengthRoundTrips) {
  test::ExpectBlocksRoundTrip(*MakeCipher<TCipher_Twofish>(), 0);
}

}  // namespace
}  // namespace vel
