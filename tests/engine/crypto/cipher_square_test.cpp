/*
 * Checks the Square cipher on single blocks with a known answer in both directions, zero padding
 * of short keys, and round trips from the empty key up to the key limit.
 */
#include "engine/crypto/cipher_square.h"

#include <gtest/gtest.h>

#include "tests/engine/crypto/block_test_util.h"

namespace vel {
namespace {

using test::CodeBlockHex;

TEST(SquareTest, MatchesPublishedVector) {
  auto cipher = MakeCipher<TCipher_Square>();
  // Serves as both key and plaintext.
  const std::string counting = "009e604a6e419cd6a010ed980eea3d8a";
  EXPECT_EQ(CodeBlockHex(*cipher, counting, counting), "7c3491d94994e70f0ec2e7a5ccb5a14f");
  EXPECT_EQ(CodeBlockHex(*cipher, counting, "7c3491d94994e70f0ec2e7a5ccb5a14f", false), counting);
}

TEST(SquareTest, ShortKeysArePaddedWithZeroBytes) {
  auto cipher = MakeCipher<TCipher_Square>();
  // A 5-byte key must act like the same bytes followed by 11 zeros.
  EXPECT_EQ(CodeBlockHex(*cipher, "0102030405", "009e604a6e419cd6a010ed980eea3d8a"),
            CodeBlockHex(*cipher, "01020304050000000000000000000000",
                         "009e604a6e419cd6a010ed980eea3d8a"));
}

TEST(SquareTest, EveryKeyLengthRoundTrips) {
  test::ExpectBlocksRoundTrip(*MakeCipher<TCipher_Square>(), 0);
}

}  // namespace
}  // namespace vel
