/*
 * Checks the ciphers as buffer coders: round trips in the block modes, feedback carried from call
 * to call, keying, class registration, linked ciphers, and string and file passes. A typical case
 * keys a cipher from a password, encrypts, calls RestartFeedback and decrypts with the same
 * sequence of lengths. What the tests probe is mostly state inside the cipher object: the ready
 * bit, start vector, feedback block and work block. StrictKeyLength and the class registry live
 * outside any cipher, so a change made to them by one test outlasts that test unless it is undone.
 */
#include "engine/crypto/cipher.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "engine/crypto/cipher_blowfish.h"
#include "engine/crypto/cipher_des.h"
#include "engine/crypto/cipher_rijndael.h"
#include "engine/crypto/cipher_square.h"
#include "engine/crypto/cipher_twofish.h"
#include "engine/crypto/coder_stream.h"
#include "engine/crypto/string_format.h"
#include "platform/os/file.h"
#include "tests/engine/crypto/test_util.h"

namespace vel {
namespace {

using test::ToHex;

// With seed 1 the bytes run 1, 30, 59 and so on, modulo 256. Because 29 is odd, no value repeats
// within 256 bytes, so the blocks of a test buffer differ and a swapped or repeated block shows up
// in the comparison.
std::vector<uint8_t> Pattern(size_t n, int seed = 1) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 29 + seed);
  return v;
}

// The list mixes 8-byte block ciphers (the DES variants and Blowfish) with 16-byte ones, so loops
// over it must take sizes from BlockLength or use lengths that suit both.
const TCipherClass* const kAllClasses[] = {&TCipher_Rijndael::Class(), &TCipher_1DES::Class(),
                                           &TCipher_3DES::Class(),     &TCipher_3TDES::Class(),
                                           &TCipher_Blowfish::Class(), &TCipher_Twofish::Class(),
                                           &TCipher_Square::Class()};

// Modes 0 to 3 restore any length; the call sequence of the decryption must equal that of
// the encryption.
TEST(CipherModesTest, FeedbackAndByteModesRoundTripEveryLength) {
  for (const TCipherClass* c : kAllClasses) {
    for (TBlockMode mode : {bmXorFeedback, bmCbc, bmByteCfb, bmByteOfb}) {
      // The lengths cover no data, less than one block, whole blocks and a block run with a tail.
      // For example, 20 leaves 4 bytes over with either block size, while 57 leaves 9 bytes after
      // three 16-byte blocks and 1 byte after seven 8-byte blocks.
      for (int length : {0, 5, 16, 20, 32, 57}) {
        std::vector<uint8_t> plain = Pattern(static_cast<size_t>(length));
        std::vector<uint8_t> data = plain, out(plain.size());
        auto cipher = CreateCipher(*c, "password");
        cipher->SetBlockMode(mode);
        cipher->EncryptBuffer(data.data(), out.data(), length);  // apart
        // Two empty vectors compare equal, so the check that encryption changed something makes
        // sense only when there is data.
        if (length > 0) {
          EXPECT_NE(out, plain) << c->name << " mode " << int(mode);
        }
        // Encryption has moved the feedback on. Decryption must begin from the same start vector,
        // or the first block would already come out wrong.
        cipher->RestartFeedback();
        cipher->DecryptBuffer(out.data(), out.data(), length);  // in place
        EXPECT_EQ(out, plain) << c->name << " mode " << int(mode) << " length " << length;
      }
    }
  }
}

// Codebook mode codes each block by itself, so decryption follows directly here without
// RestartFeedback. Lengths are multiples of the cipher's own block length because this mode
// refuses a partial block.
TEST(CipherModesTest, CodebookRoundTripsWholeBlocks) {
  for (const TCipherClass* c : kAllClasses) {
    auto cipher = CreateCipher(*c, "password");
    cipher->SetBlockMode(bmCodebook);
    int b = cipher->BlockLength();
    for (int length : {0, b, 2 * b, 4 * b}) {
      std::vector<uint8_t> plain = Pattern(static_cast<size_t>(length)), data = plain;
      cipher->EncryptBuffer(data.data(), data.data(), length);
      cipher->DecryptBuffer(data.data(), data.data(), length);
      EXPECT_EQ(data, plain) << c->name;
    }
  }
}

// Calls continue the feedback; where each step is one byte (modes 2, 3, 7) any split
// equals one call, and in the block modes a split on block boundaries does.
TEST(CipherModesTest, SplitCallsContinueTheFeedback) {
  std::vector<uint8_t> plain = Pattern(32);
  // Codes the 32-byte pattern, or its first part, in calls of the given sizes. A new cipher with
  // the same password is made for each run, so two runs start from the same vector and differ only
  // in how the calls are split. The final feedback is returned with the data because the MAC modes
  // leave the data unchanged, and there only the feedback can reveal a difference.
  auto run = [&](TBlockMode mode, std::vector<int> split) {
    auto cipher = MakeCipher<TCipher_Rijndael>("split");
    cipher->SetBlockMode(mode);
    std::vector<uint8_t> data = plain;
    int at = 0;
    for (int n : split) {
      cipher->EncryptBuffer(data.data() + at, data.data() + at, n);
      at += n;
    }
    return std::make_pair(data, ToHex(cipher->FeedbackBlock(), 16));
  };
  for (TBlockMode mode : {bmByteCfb, bmByteOfb, bmByteCfbMac}) {
    EXPECT_EQ(run(mode, {5, 11}), run(mode, {16})) << int(mode);
    // The third call starts at offset 16 with the feedback left by two uneven calls, so this also
    // shows that the state after an odd split is good for further data.
    EXPECT_EQ(run(mode, {5, 11, 16}), run(mode, {32})) << int(mode);
  }
  for (TBlockMode mode : {bmXorFeedback, bmCbc, bmCodebook, bmXorFeedbackMac, bmCbcMac}) {
    EXPECT_EQ(run(mode, {16, 16}), run(mode, {32})) << int(mode);
  }
  // In mode 0 a 5-byte call is coded by the tail rule, so 5 + 11 is not 16.
  EXPECT_NE(run(bmXorFeedback, {5, 11}).first, run(bmXorFeedback, {16}).first);
}

// Recomputes mode 0 by hand, using a second cipher with the same password purely as a block
// encryptor. No SetBlockMode call is made, so the test also pins this mode as the default. The 37
// bytes make two whole blocks and a 5-byte tail, which follow different rules.
TEST(CipherModesTest, XorFeedbackFollowsItsDefinition) {
  auto cipher = MakeCipher<TCipher_Rijndael>("model");
  auto model = MakeCipher<TCipher_Rijndael>("model");
  std::vector<uint8_t> plain = Pattern(37);
  std::vector<uint8_t> data = plain;
  cipher->EncryptBuffer(data.data(), data.data(), 37);
  uint8_t f[16];
  std::memcpy(f, model->StartVector(), 16);
  std::vector<uint8_t> expected(37);
  // For a whole block the plain text is combined with the feedback by XOR and encrypted; the
  // cipher text is then XORed into the feedback. The old feedback is kept in the mix rather than
  // replaced, which is what sets this mode apart from plain CBC.
  for (int i = 0; i < 32; i += 16) {
    for (int k = 0; k < 16; ++k) expected[i + k] = plain[i + k] ^ f[k];
    model->EncryptBlock(expected.data() + i);
    for (int k = 0; k < 16; ++k) f[k] ^= expected[i + k];
  }
  // The tail cannot go through the block cipher, so the feedback itself is encrypted and its first
  // 5 bytes serve as a key stream. That keeps the output as long as the input.
  uint8_t key_stream[16];
  std::memcpy(key_stream, f, 16);
  model->EncryptBlock(key_stream);
  for (int k = 0; k < 5; ++k) expected[32 + k] = plain[32 + k] ^ key_stream[k];
  // All 16 bytes of the key stream enter the feedback although only 5 coded data. A short call
  // therefore moves the state as far as a full block does, and later calls depend on where the
  // short one fell.
  for (int k = 0; k < 16; ++k) f[k] ^= key_stream[k];
  EXPECT_EQ(data, expected);
  EXPECT_EQ(ToHex(cipher->FeedbackBlock(), 16), ToHex(f, 16));
}

// In the MAC modes the result is the feedback block, not the buffer. Encrypting and decrypting
// must give the same value, so either direction can be used to verify.
TEST(CipherModesTest, AuthenticationModesLeaveDataAndMoveOnlyTheFeedback) {
  for (TBlockMode mode : {bmXorFeedbackMac, bmCbcMac, bmByteCfbMac}) {
    auto cipher = MakeCipher<TCipher_Twofish>("mac");
    cipher->SetBlockMode(mode);
    std::vector<uint8_t> plain = Pattern(32), data = plain;
    std::string before = ToHex(cipher->FeedbackBlock(), 16);
    cipher->EncryptBuffer(data.data(), data.data(), 32);
    EXPECT_EQ(data, plain);
    std::string mac = ToHex(cipher->FeedbackBlock(), 16);
    EXPECT_NE(mac, before);
    cipher->RestartFeedback();
    cipher->DecryptBuffer(data.data(), data.data(), 32);  // the same computation
    EXPECT_EQ(data, plain);
    EXPECT_EQ(ToHex(cipher->FeedbackBlock(), 16), mac);
    // RestartFeedback ends the computation but leaves its final feedback in the work block, so the
    // MAC can still be read there after the restart.
    cipher->RestartFeedback();
    EXPECT_EQ(ToHex(cipher->WorkBlock(), 16), mac);
  }
}

// 20 bytes are one 16-byte block and 4 more. The length has to be refused before the first block
// is coded, since otherwise the caller would be left with a half-coded buffer and a moved
// feedback.
TEST(CipherModesTest, WholeBlockModesRefuseAPartialBlockAndTouchNothing) {
  for (TBlockMode mode : {bmCodebook, bmXorFeedbackMac, bmCbcMac}) {
    auto cipher = MakeCipher<TCipher_Rijndael>("tail");
    cipher->SetBlockMode(mode);
    std::vector<uint8_t> plain = Pattern(20), data = plain;
    std::string feedback = ToHex(cipher->FeedbackBlock(), 16);
    // The same cipher serves both directions, which works only because a refused call leaves its
    // state as it was.
    for (bool encrypt : {true, false}) {
      try {
        if (encrypt) {
          cipher->EncryptBuffer(data.data(), data.data(), 20);
        } else {
          cipher->DecryptBuffer(data.data(), data.data(), 20);
        }
        ADD_FAILURE() << "mode " << int(mode) << " accepted 20 bytes";
      } catch (const ECipherException& e) {
        EXPECT_EQ(e.FailureCode(), 4);
        EXPECT_EQ(std::string(e.what()), "TCipher_Rijndael: block mode " +
                                             std::to_string(int(mode)) +
                                             " codes whole 16-byte blocks only, 20 bytes given.");
      }
      EXPECT_EQ(data, plain);
      EXPECT_EQ(ToHex(cipher->FeedbackBlock(), 16), feedback);
    }
  }
}

// Zero and negative lengths are accepted as nothing to do, without an exception. The feedback is
// compared too, because a change there would spoil the next call while the data still looked
// right.
TEST(CipherModesTest, NonPositiveLengthChangesNothing) {
  auto cipher = MakeCipher<TCipher_Blowfish>("x");
  std::vector<uint8_t> data = Pattern(8), plain = data;
  std::string feedback = ToHex(cipher->FeedbackBlock(), 8);
  cipher->EncryptBuffer(data.data(), data.data(), 0);
  cipher->EncryptBuffer(data.data(), data.data(), -3);
  EXPECT_EQ(data, plain);
  EXPECT_EQ(ToHex(cipher->FeedbackBlock(), 8), feedback);
}

TEST(CipherKeyingTest, UseBeforeKeySetupRaisesCodeThree) {
  // Without a password the cipher is created but has no key, so the coding calls below must raise
  // instead of producing output.
  auto cipher = MakeCipher<TCipher_Rijndael>();
  uint8_t data[16] = {};
  try {
    cipher->EncryptBuffer(data, data, 16);
    FAIL();
  } catch (const ECipherException& e) {
    EXPECT_EQ(e.FailureCode(), 3);
    EXPECT_STREQ(e.what(), "TCipher_Rijndael is not initialized call Init() or InitKey() before.");
  }
  EXPECT_THROW(cipher->DecryptBuffer(data, data, 16), ECipherException);
  EXPECT_THROW(cipher->ProcessBuffer(data, 16, caEncrypt), ECipherException);
  cipher->InitKey("", nullptr);  // the digest of empty input is a key too
  EXPECT_TRUE(cipher->HasStateBit(TCipher::kReadyBit));
  // Scrub also takes back readiness, so the cipher needs Init or InitKey before it can code again.
  cipher->Scrub();
  EXPECT_FALSE(cipher->HasStateBit(TCipher::kReadyBit));
  // Scrub leaves no key material: schedule and work block zero, vectors the fixed byte.
  EXPECT_EQ(ToHex(cipher->KeySchedule(), 480), std::string(960, '0'));
  EXPECT_EQ(ToHex(cipher->WorkBlock(), 16), std::string(32, '0'));
  EXPECT_EQ(ToHex(cipher->FeedbackBlock(), 16), std::string(32, 'f'));
}

TEST(CipherKeyingTest, StrictKeyLengthRefusesLongKeysAndLeavesTheObjectScrubbed) {
  // The cipher is keyed on purpose: the ready bit checked below must be cleared by the refused
  // Init, which shows that a failed rekeying does not leave the former key in use.
  auto cipher = MakeCipher<TCipher_1DES>("ready");
  uint8_t key[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  // The option is global and read by Init. It has to be switched off again before the second half,
  // where the same 9-byte key is expected to be accepted.
  StrictKeyLength = true;
  try {
    cipher->Init(key, 9, nullptr);
    ADD_FAILURE();
  } catch (const ECipherException& e) {
    EXPECT_EQ(e.FailureCode(), 2);
    EXPECT_STREQ(e.what(),
                 "Length from Encryptionkey is invalid.\r\nKeysize for TCipher_1DES must be to 0-8 "
                 "bytes");
  }
  StrictKeyLength = false;
  EXPECT_FALSE(cipher->HasStateBit(TCipher::kReadyBit));
  // Without the option the key is cut to the limit.
  auto a = MakeCipher<TCipher_1DES>(), b = MakeCipher<TCipher_1DES>();
  // Byte 9 of the key is dropped, so both ciphers hold bytes 1 to 8 and must encrypt the same
  // block alike.
  a->Init(key, 9, nullptr);
  b->Init(key, 8, nullptr);
  uint8_t x[8] = {}, y[8] = {};
  a->EncryptBlock(x);
  b->EncryptBlock(y);
  EXPECT_EQ(ToHex(x, 8), ToHex(y, 8));
}

TEST(CipherKeyingTest, InitKeyUsesTheDigestCutToTheKeyLimit) {
  // RIPEMD-256 gives 32 bytes; single DES takes the first 8.
  ProtectionPtr<THash> hash(THash_RipeMD256::Class().create());
  hash->Start();
  hash->Feed("geheim", 6);
  hash->Finish();
  auto by_password = MakeCipher<TCipher_1DES>();
  by_password->InitKey("geheim", nullptr);
  auto by_key = MakeCipher<TCipher_1DES>();
  by_key->Init(hash->Digest(), 8, nullptr);
  uint8_t x[8] = {1, 2, 3}, y[8] = {1, 2, 3};
  by_password->EncryptBlock(x);
  by_key->EncryptBlock(y);
  EXPECT_EQ(ToHex(x, 8), ToHex(y, 8));
  // The constructor keys the same way, and the key digest does not stay in the hash.
  auto made = MakeCipher<TCipher_1DES>("geheim");
  // With a null vector the start vector is the scrub pattern encrypted under the key, so equal
  // start vectors are evidence of equal keys.
  EXPECT_EQ(ToHex(made->StartVector(), 8), ToHex(by_password->StartVector(), 8));
  EXPECT_EQ(ToHex(made->KeyHash().Digest(), 32), std::string(64, '0'));
}

TEST(CipherKeyingTest, FixedVectorIsTheScrubPatternWhenStartVectorIsPassed) {
  // Frozen: every encrypted page starts from this block.
  for (const TCipherClass* c : kAllClasses) {
    auto cipher = CreateCipher(*c);
    // The pointer passed is the cipher's own vector buffer. What InitKey ends up with is the scrub
    // pattern, unencrypted, so the starting block does not depend on the password.
    cipher->InitKey("anything", cipher->StartVector());
    EXPECT_EQ(ToHex(cipher->StartVector(), static_cast<size_t>(cipher->BlockLength())),
              std::string(2 * static_cast<size_t>(cipher->BlockLength()), 'f'))
        << c->name;
    EXPECT_EQ(ToHex(cipher->FeedbackBlock(), static_cast<size_t>(cipher->BlockLength())),
              ToHex(cipher->StartVector(), static_cast<size_t>(cipher->BlockLength())));
  }
  // With no vector the pattern is encrypted once.
  auto cipher = MakeCipher<TCipher_Rijndael>("anything");
  uint8_t expected[16];
  std::memset(expected, kScrubVectorByte, 16);
  // EncryptBlock codes one block without chaining, so it can reproduce the derivation of the start
  // vector on the same cipher object.
  cipher->EncryptBlock(expected);
  EXPECT_EQ(ToHex(cipher->StartVector(), 16), ToHex(expected, 16));
}

// Asking for the class already in use keeps the hash object, hence the comparison of addresses.
// After a real change only class names are compared, and a null class brings back the default,
// RIPEMD-256.
TEST(CipherKeyingTest, UseHashClassKeepsOrReplacesTheHashObject) {
  auto cipher = MakeCipher<TCipher_Square>("pw");
  THash* first = &cipher->KeyHash();
  EXPECT_STREQ(first->ClassName(), "THash_RipeMD256");
  cipher->UseHashClass(&THash_RipeMD256::Class());
  EXPECT_EQ(&cipher->KeyHash(), first);
  cipher->UseHashClass(&THash_RipeMD128::Class());
  EXPECT_STREQ(cipher->KeyHash().ClassName(), "THash_RipeMD128");
  cipher->UseHashClass(nullptr);
  EXPECT_EQ(&cipher->KeyHashClass(), &THash_RipeMD256::Class());
}

TEST(CipherRegistryTest, RijndaelIsRegisteredAndEntriesAreReplaced) {
  std::vector<CipherClassEntry> list = CipherClassList();
  ASSERT_FALSE(list.empty());
  EXPECT_EQ(list[0].text, "Rijndael=");
  EXPECT_EQ(list[0].cipher_class, &TCipher_Rijndael::Class());
  EXPECT_FALSE(RegisterCipherClass(nullptr, "x", "y"));
  // An entry's text is the name, an equals sign and the description. Registering Twofish twice
  // must leave one entry holding the later text, so the class is the key of the registry, not the
  // name.
  EXPECT_TRUE(RegisterCipherClass(&TCipher_Twofish::Class(), "  ", "Twofish 128 bit"));
  EXPECT_TRUE(RegisterCipherClass(&TCipher_Twofish::Class(), "TF", "again"));
  list = CipherClassList();
  int twofish = 0;
  for (const CipherClassEntry& e : list) {
    if (e.cipher_class == &TCipher_Twofish::Class()) {
      ++twofish;
      EXPECT_EQ(e.text, "TF=again");
    }
  }
  EXPECT_EQ(twofish, 1);
}

TEST(CipherCoderTest, LinkedCiphersEncryptFromTheLastAndDecryptFromTheFirst) {
  auto inner = MakeCipher<TCipher_Blowfish>("inner");
  // The outer cipher passes its data on to the inner one through the link. 100 bytes are not a
  // multiple of 8 or 16, so the tail rule is used in both ciphers.
  auto outer = MakeCipher<TCipher_Rijndael>("outer", inner.get());
  std::vector<uint8_t> plain = Pattern(100), data = plain;
  outer->ProcessBuffer(data.data(), 100, caEncrypt);

  auto b = MakeCipher<TCipher_Blowfish>("inner");
  auto r = MakeCipher<TCipher_Rijndael>("outer");
  std::vector<uint8_t> expected = plain;
  // The order matters: the linked cipher encrypts first and the outer one encrypts its result.
  // Decryption has to peel off the outer layer first.
  b->EncryptBuffer(expected.data(), expected.data(), 100);
  r->EncryptBuffer(expected.data(), expected.data(), 100);
  EXPECT_EQ(data, expected);

  // No RestartFeedback is needed between the two passes, unlike with EncryptBuffer and
  // DecryptBuffer: a new pass begins from the start vector by itself.
  outer->ProcessBuffer(data.data(), 100, caDecrypt);
  EXPECT_EQ(data, plain);
}

TEST(CipherCoderTest, StringAndFilePassesRoundTrip) {
  auto cipher = MakeCipher<TCipher_Twofish>("file key");
  std::string text = "Korvane Quendara: a page of text that spans several blocks.";
  std::string encoded = cipher->ProcessString(text, caEncrypt, kDefaultFormatId);
  EXPECT_NE(encoded, text);
  EXPECT_EQ(cipher->ProcessString(encoded, caDecrypt, kDefaultFormatId), text);

  std::string source = platform::MakeTemporaryFileName("VelCrypto");
  std::string target = source + ".enc";
  std::string content(10000, '\0');
  // The value wraps at 256, so the content holds zero bytes, line ends and other values that a
  // text-mode read or write could alter.
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7);
  { std::ofstream(source, std::ios::binary) << content; }
  cipher->ProcessFile(source, target, caEncrypt);
  cipher->ProcessFile(target, target, caDecrypt);  // in place
  std::stringstream back;
  back << std::ifstream(target, std::ios::binary).rdbuf();
  EXPECT_EQ(back.str(), content);
  // Removing the source cleans up and also sets up the last check, which needs a path that no
  // longer exists.
  std::remove(source.c_str());
  std::remove(target.c_str());
  EXPECT_THROW(cipher->ProcessFile(source, target, caEncrypt), std::system_error);
}

}  // namespace
}  // namespace vel
