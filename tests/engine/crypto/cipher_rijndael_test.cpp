/*
 * Checks Rijndael against known answers on both the AES-NI and the table path, then compares the
 * paths with each other on long buffers. The path is chosen by a static switch on the class, not
 * per object, so any test that turns it off has to turn it on again for those that follow. Most
 * tests use raw keys and single blocks; the last one uses passwords and block modes.
 */
#include "engine/crypto/cipher_rijndael.h"

#include <gtest/gtest.h>

#include "tests/engine/crypto/block_test_util.h"

namespace vel {
namespace {

using test::CodeBlockHex;

// In lower case because decrypted output is compared with it as text.
const std::string kPlain = "00112233445566778899aabbccddeeff";
const std::string kKey16 = "000102030405060708090a0b0c0d0e0f";
const std::string kKey24 = "000102030405060708090a0b0c0d0e0f1011121314151617";
const std::string kKey32 = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";

// Runs each test on the AES-NI path (where the processor has it) and on the tables.
class RijndaelTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { TCipher_Rijndael::SetAesNiEnabled(GetParam()); }
  void TearDown() override { TCipher_Rijndael::SetAesNiEnabled(true); }
};

TEST_P(RijndaelTest, Aes128And192MatchFips197) {
  auto cipher = MakeCipher<TCipher_Rijndael>();
  EXPECT_EQ(CodeBlockHex(*cipher, kKey16, kPlain), "69c4e0d86a7b0430d8cdb78070b4c55a");
  // Read after CodeBlockHex, because the round count follows from the key just set: 10 for 16
  // bytes, 12 for 24 and 14 for 32.
  EXPECT_EQ(cipher->Rounds(), 10);
  EXPECT_EQ(CodeBlockHex(*cipher, kKey16, "69c4e0d86a7b0430d8cdb78070b4c55a", false), kPlain);
  EXPECT_EQ(CodeBlockHex(*cipher, kKey24, kPlain), "dda97ca4864cdfe06eaf70a0ec0d7191");
  EXPECT_EQ(cipher->Rounds(), 12);
  EXPECT_EQ(CodeBlockHex(*cipher, kKey24, "dda97ca4864cdfe06eaf70a0ec0d7191", false), kPlain);
}

TEST_P(RijndaelTest, PublishedExpansionSwitchPassesFips197Aes256) {
  auto cipher = MakeCipher<TCipher_Rijndael>();
  // Set before CodeBlockHex, whose Init call expands the key.
  cipher->SetPublishedKeyExpansion(true);
  EXPECT_EQ(CodeBlockHex(*cipher, kKey32, kPlain), "8ea2b7ca516745bfeafc49904b496089");
  EXPECT_EQ(CodeBlockHex(*cipher, kKey32, "8ea2b7ca516745bfeafc49904b496089", false), kPlain);
}

TEST_P(RijndaelTest, LongKeysUseTheLibrarysOwnExpansion) {
  auto cipher = MakeCipher<TCipher_Rijndael>();
  std::string own = CodeBlockHex(*cipher, kKey32, kPlain);
  EXPECT_EQ(cipher->Rounds(), 14);
  // This is the answer the same key and block give with the published expansion switched on, so
  // the default must differ from it.
  EXPECT_NE(own, "8ea2b7ca516745bfeafc49904b496089");
  // Frozen: stored "Rijndael_256" databases depend on this expansion.
  EXPECT_EQ(own, "7db8ca4ebc1555cd9b4e8c321b572299");
  EXPECT_EQ(CodeBlockHex(*cipher, kKey32, own, false), kPlain);
}

TEST_P(RijndaelTest, ShortKeysArePaddedWithZeroBytes) {
  auto cipher = MakeCipher<TCipher_Rijndael>();
  // Keys are padded up to the next size: 20 bytes become 24, and 5 bytes become 16.
  EXPECT_EQ(CodeBlockHex(*cipher, "000102030405060708090a0b0c0d0e0f10111213", kPlain),
            CodeBlockHex(*cipher, "000102030405060708090a0b0c0d0e0f1011121300000000", kPlain));
  EXPECT_EQ(CodeBlockHex(*cipher, "0001020304", kPlain),
            CodeBlockHex(*cipher, "00010203040000000000000000000000", kPlain));
}

TEST_P(RijndaelTest, EveryKeyLengthRoundTrips) {
  auto cipher = MakeCipher<TCipher_Rijndael>();
  test::ExpectBlocksRoundTrip(*cipher, 0);
}

INSTANTIATE_TEST_SUITE_P(Paths, RijndaelTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "AesNi" : "Tables"; });

TEST(RijndaelPathsTest, AesNiAndTablesAgreeOnLongBuffers) {
  // Without AES-NI both halves would run on the tables and the comparison would show nothing.
  if (!TCipher_Rijndael::UsesAesNi()) GTEST_SKIP() << "no AES-NI on this processor";
  // 4056 is 253 blocks of 16 bytes plus 8, so the feedback modes also have to handle a partial
  // last block.
  std::vector<uint8_t> data(4056);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 31);
  for (const char* password : {"short", "a password long enough"}) {
    for (TBlockMode mode : {bmXorFeedback, bmCbc, bmCodebook}) {
      std::vector<uint8_t> fast = data, slow = data;
      // Codebook mode gets whole blocks only, 253 * 16 = 4048; the last 8 bytes stay as they were
      // in both buffers.
      size_t n = mode == bmCodebook ? 4048 : data.size();
      auto a = MakeCipher<TCipher_Rijndael>(password);
      a->SetBlockMode(mode);
      a->EncryptBuffer(fast.data(), fast.data(), static_cast<int32_t>(n));
      // Stays off from the creation of b through its decryption, so that all of b's work uses the
      // tables.
      TCipher_Rijndael::SetAesNiEnabled(false);
      auto b = MakeCipher<TCipher_Rijndael>(password);
      b->SetBlockMode(mode);
      b->EncryptBuffer(slow.data(), slow.data(), static_cast<int32_t>(n));
      EXPECT_EQ(fast, slow) << password << " mode " << int(mode);
      // Decryption must start from the same chaining state as encryption did, not from where
      // encryption ended.
      b->RestartFeedback();
      b->DecryptBuffer(slow.data(), slow.data(), static_cast<int32_t>(n));
      TCipher_Rijndael::SetAesNiEnabled(true);
      a->RestartFeedback();
      a->DecryptBuffer(fast.data(), fast.data(), static_cast<int32_t>(n));
      EXPECT_EQ(fast, data);
      EXPECT_EQ(slow, data);
    }
  }
}

}  // namespace
}  // namespace vel
