/*
 * Checks single Blowfish blocks against known ciphertexts, then by round trips over the key
 * lengths. Each test reuses one cipher object and keys it again for every case, so a key must
 * fully replace the one before it.
 */
#include "engine/crypto/cipher_blowfish.h"

#include <gtest/gtest.h>

#include "tests/engine/crypto/block_test_util.h"

namespace vel {
namespace {

using test::CodeBlockHex;

// Hex text of 8 bytes per field. Results are compared as strings, so the expected values must be
// in lower case.
struct Row {
  const char* key;
  const char* plain;
  const char* cipher;
};

TEST(BlowfishTest, MatchesPublishedEcbVectors) {
  const Row rows[] = {
      {"0000000000000000", "0000000000000000", "4ef997456198dd78"},
      {"ffffffffffffffff", "ffffffffffffffff", "51866fd5b85ecb8a"},
      {"3000000000000000", "1000000000000001", "7d856f9a613063f2"},
      {"1111111111111111", "1111111111111111", "2466dd878b963c9d"},
      {"0123456789abcdef", "1111111111111111", "61f9c3802281b096"},
      {"fedcba9876543210", "0123456789abcdef", "0aceab0fc6a0a28d"},
  };
  auto bf = MakeCipher<TCipher_Blowfish>();
  for (const Row& row : rows) {
    EXPECT_EQ(CodeBlockHex(*bf, row.key, row.plain), row.cipher) << row.key;
    EXPECT_EQ(CodeBlockHex(*bf, row.key, row.cipher, false), row.plain) << row.key;
  }
}

TEST(BlowfishTest, MatchesPublishedVariableKeyLengthTable) {
  const std::string key = "f0e1d2c3b4a5968778695a4b3c2d1e0f0011223344556677";
  const char* expected[24] = {
      "f9ad597c49db005e", "e91d21c1d961a6d6", "e9c2b70a1bc65cf3", "be1e639408640f05",
      "b39e44481bdb1e6e", "9457aa83b1928c0d", "8bb77032f960629d", "e87a244e2cc85e82",
      "15750e7a4f4ec577", "122ba70b3ab64ae0", "3a833c9affc537f6", "9409da87a90f6bf2",
      "884f80625060b8b4", "1f85031c19e11968", "79d9373a714ca34f", "93142887ee3be15c",
      "03429e838ce2d14b", "a4299e27469ff67b", "afd5aed1c1bc96a8", "10851c0e3858da9f",
      "e6f51ed79b9db21f", "64a6e14afd36b46f", "80c7d7d45a5479ad", "05044b62fa52d080"};
  auto bf = MakeCipher<TCipher_Blowfish>();
  for (int length = 1; length <= 24; ++length) {
    // Each key is a prefix of the long one, two hex digits per byte: length 3 uses "f0e1d2" and is
    // checked against expected[2].
    EXPECT_EQ(CodeBlockHex(*bf, key.substr(0, 2 * static_cast<size_t>(length)), "fedcba9876543210"),
              expected[length - 1])
        << "key length " << length;
  }
}

// Starts at one byte, so an empty key is not covered.
TEST(BlowfishTest, EveryKeyLengthRoundTrips) {
  test::ExpectBlocksRoundTrip(*MakeCipher<TCipher_Blowfish>(), 1);
}

}  // namespace
}  // namespace vel
