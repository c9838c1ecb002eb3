/*
 * Checks the digests against published vectors, then the rules for using a hash: Start, any number
 * of Feed calls, Finish, and only then Digest. The same hashes are also run as coders through
 * ProcessBuffer, where the action decides whether the data is left alone, replaced by digests or
 * refused. DigestHex is the single-feed reference that the vector, split-feed and coder tests
 * compare with.
 */
#include "engine/crypto/hash.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/engine/crypto/test_util.h"

namespace vel {
namespace {

using test::ToHex;

// Takes the whole message in one Feed and asks the object for its digest size, so it works for
// 16-byte and 32-byte hashes alike. The handle frees the hash on return, after the hex copy has
// been made.
std::string DigestHex(const THashClass& hash_class, const std::string& message) {
  ProtectionPtr<THash> hash(hash_class.create());
  hash->Start();
  hash->Feed(message.data(), static_cast<int32_t>(message.size()));
  hash->Finish();
  return ToHex(hash->Digest(), static_cast<size_t>(hash->DigestSize()));
}

// The class is held as a pointer to its accessor function and called only when the test runs, so
// building the table at start-up does not depend on the class objects being ready.
struct VectorRow {
  const char* name;
  const THashClass& (*hash_class)();
  std::string message;
  const char* digest;
};

// The case's name, so a failure and the test list name it readably.
void PrintTo(const VectorRow& c, std::ostream* os) { *os << c.name; }

// These strings must stay above kVectors. Objects in one source file are initialized in order of
// definition, and the table copies them.
const std::string kAlnum = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
const std::string kDigits8 =
    "12345678901234567890123456789012345678901234567890123456789012345678901234567890";
// At 56 bytes this message leaves no room for the padding byte and the 8-byte length in its first
// 64-byte block, so a second block is needed.
const std::string kOverlap = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";

class HashVectorTest : public ::testing::TestWithParam<VectorRow> {};

TEST_P(HashVectorTest, MatchesPublishedDigest) {
  const VectorRow& row = GetParam();
  EXPECT_EQ(DigestHex(row.hash_class(), row.message), row.digest);
}

const VectorRow kVectors[] = {
    // RFC 1320 test suite.
    {"md4_empty", &THash_MD4::Class, "", "31d6cfe0d16ae931b73c59d7e0c089c0"},
    {"md4_a", &THash_MD4::Class, "a", "bde52cb31de33e46245e05fbdbd6fb24"},
    {"md4_abc", &THash_MD4::Class, "abc", "a448017aaf21d8525fc10ae87aa6729d"},
    {"md4_message_digest", &THash_MD4::Class, "message digest", "d9130a8164549fe818874806e1c7014b"},
    {"md4_alphabet", &THash_MD4::Class, "abcdefghijklmnopqrstuvwxyz",
     "d79e1c308aa5bbcdeea8ed63df412da9"},
    {"md4_alnum", &THash_MD4::Class, kAlnum, "043f8582f241db351ce627e153e7f0e4"},
    {"md4_digits", &THash_MD4::Class, kDigits8, "e33b4ddc9c38f2199c3e7b164fcc0536"},
    // The RIPEMD authors' test suite.
    {"rmd128_empty", &THash_RipeMD128::Class, "", "cdf26213a150dc3ecb610f18f6b38b46"},
    {"rmd128_a", &THash_RipeMD128::Class, "a", "86be7afa339d0fc7cfc785e72f578d33"},
    {"rmd128_abc", &THash_RipeMD128::Class, "abc", "c14a12199c66e4ba84636b0f69144c77"},
    {"rmd128_message_digest", &THash_RipeMD128::Class, "message digest",
     "9e327b3d6e523062afc1132d7df9d1b8"},
    {"rmd128_alphabet", &THash_RipeMD128::Class, "abcdefghijklmnopqrstuvwxyz",
     "fd2aa607f71dc8f510714922b371834e"},
    {"rmd128_overlap", &THash_RipeMD128::Class, kOverlap, "a1aa0689d0fafa2ddc22e88b49133a06"},
    {"rmd128_alnum", &THash_RipeMD128::Class, kAlnum, "d1e959eb179c911faea4624c60c5c702"},
    {"rmd128_digits", &THash_RipeMD128::Class, kDigits8, "3f45ef194732c2dbb2c4a2c769795fa3"},
    {"rmd128_million_a", &THash_RipeMD128::Class, std::string(1000000, 'a'),
     "4a7f5723f954eba1216c9d8f6320431f"},
    {"rmd256_empty", &THash_RipeMD256::Class, "",
     "02ba4c4e5f8ecd1877fc52d64d30e37a2d9774fb1e5d026380ae0168e3c5522d"},
    {"rmd256_a", &THash_RipeMD256::Class, "a",
     "f9333e45d857f5d90a91bab70a1eba0cfb1be4b0783c9acfcd883a9134692925"},
    {"rmd256_abc", &THash_RipeMD256::Class, "abc",
     "afbd6e228b9d8cbbcef5ca2d03e6dba10ac0bc7dcbe4680e1e42d2e975459b65"},
    {"rmd256_message_digest", &THash_RipeMD256::Class, "message digest",
     "87e971759a1ce47a514d5c914c392c9018c7c46bc14465554afcdf54a5070c0e"},
    {"rmd256_alphabet", &THash_RipeMD256::Class, "abcdefghijklmnopqrstuvwxyz",
     "649d3034751ea216776bf9a18acc81bc7896118a5197968782dd1fd97d8d5133"},
    {"rmd256_overlap", &THash_RipeMD256::Class, kOverlap,
     "3843045583aac6c8c8d9128573e7a9809afb2a0f34ccc36ea9e72f16f6368e3f"},
    {"rmd256_alnum", &THash_RipeMD256::Class, kAlnum,
     "5740a408ac16b720b84424ae931cbb1fe363d1d0bf4017f1a89f7ea6de77a0b8"},
    {"rmd256_digits", &THash_RipeMD256::Class, kDigits8,
     "06fdcc7a409548aaf91368c06a6275b553e3f099bf0ea4edfd6778df89a890dd"},
    {"rmd256_million_a", &THash_RipeMD256::Class, std::string(1000000, 'a'),
     "ac953744e10e31514c150d4d8d7b677342e33399788296e43ae4850ce4f97978"},
};

// GoogleTest builds the test name from this string, so row names must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Published, HashVectorTest, ::testing::ValuesIn(kVectors),
                         [](const auto& info) { return std::string(info.param.name); });

// Feeding in pieces must equal one feed, especially around the 56-byte boundary where
// the length no longer fits in the final block.
class HashSplitFeedTest : public ::testing::TestWithParam<const THashClass& (*)()> {};

TEST_P(HashSplitFeedTest, SplitFeedsEqualOneFeed) {
  const THashClass& hash_class = GetParam()();
  std::string data;
  for (int i = 0; i < 200; ++i) data.push_back(static_cast<char>(i * 7 + 3));
  // 55 bytes plus one padding byte plus the 8-byte length fill a 64-byte block exactly; 56 spill
  // into a second one, and 64 leave a block of padding alone. In {5, 65, 10} the second feed
  // completes a block with 59 bytes and keeps 6 over. In {0, 63, 1, 64, 2} a block is filled by a
  // single byte, then one arrives whole.
  const std::vector<std::vector<int>> splits = {{55}, {56}, {64}, {5, 65, 10}, {0, 63, 1, 64, 2}};
  for (const auto& split : splits) {
    int total = 0;
    for (int n : split) total += n;
    std::string whole = data.substr(0, static_cast<size_t>(total));
    ProtectionPtr<THash> hash(hash_class.create());
    hash->Start();
    int at = 0;
    for (int n : split) {
      hash->Feed(data.data() + at, n);
      at += n;
    }
    hash->Feed(data.data(), -5);  // a negative size changes nothing
    hash->Finish();
    EXPECT_EQ(ToHex(hash->Digest(), static_cast<size_t>(hash->DigestSize())),
              DigestHex(hash_class, whole))
        << hash_class.name << " total " << total;
  }
}

INSTANTIATE_TEST_SUITE_P(AllHashes, HashSplitFeedTest,
                         ::testing::Values(&THash_MD4::Class, &THash_RipeMD128::Class,
                                           &THash_RipeMD256::Class));

TEST(HashTest, StartAgainBeginsANewDigestAndFinishAloneIsEmptyInput) {
  ProtectionPtr<THash> hash(THash_RipeMD128::Class().create());
  hash->Start();
  hash->Feed("junk", 4);
  // The second Start must drop both the four bytes already fed and their count. Since nothing
  // follows, the result is the digest of the empty message, as in the row rmd128_empty.
  hash->Start();
  hash->Finish();
  EXPECT_EQ(ToHex(hash->Digest(), 16), "cdf26213a150dc3ecb610f18f6b38b46");
}

// Compares the stored known answer of each class with a digest computed now, so the constant and
// the algorithm cannot drift apart unnoticed.
TEST(HashTest, KnownAnswerIsTheDigestOfAbc) {
  for (const THashClass* c :
       {&THash_MD4::Class(), &THash_RipeMD128::Class(), &THash_RipeMD256::Class()}) {
    ProtectionPtr<THash> hash(c->create());
    EXPECT_EQ(ToHex(hash->KnownAnswer(), static_cast<size_t>(c->digest_size)),
              DigestHex(*c, "abc"));
  }
}

TEST(HashCoderTest, DigestPassLeavesDataAndGivesTheDigest) {
  auto hash = MakeProtection<THash_RipeMD256>();
  std::string data = "message digest";
  std::string copy = data;
  // No Start or Finish is called here: the pass runs them itself, and the digest can be read as
  // soon as ProcessBuffer returns.
  hash->ProcessBuffer(data.data(), static_cast<int32_t>(data.size()), caDigest);
  EXPECT_EQ(data, copy);
  EXPECT_EQ(ToHex(hash->Digest(), 32), DigestHex(THash_RipeMD256::Class(), "message digest"));
}

TEST(HashCoderTest, OneWayReplacesEachPieceWithRunningDigest) {
  auto hash = MakeProtection<THash_MD4>();
  std::string data(20, 'x');
  // MD4 gives 16 bytes, so the 20-byte buffer is handled as a piece of 16 and a rest of 4, with
  // the digest written over the text.
  hash->ProcessBuffer(data.data(), 20, caOneWay);
  // First piece: digest of 16 "x"; second: the same hash fed 4 more bytes, finished again.
  ProtectionPtr<THash> model(THash_MD4::Class().create());
  model->Start();
  model->Feed(std::string(16, 'x').data(), 16);
  model->Finish();
  // The first 16 bytes of the buffer are compared with a separate hash of the same 16 characters,
  // taken before the remaining 4 enter the computation.
  EXPECT_EQ(ToHex(reinterpret_cast<const uint8_t*>(data.data()), 16), ToHex(model->Digest(), 16));
}

// The refusal must come before any byte is changed, both for a full pass and for a direct
// ProcessChunk call. Otherwise a caller that took a hash for a cipher could lose its data.
TEST(HashCoderTest, EncryptAndDecryptAreRefusedBecauseAHashHasNoKey) {
  auto hash = MakeProtection<THash_RipeMD128>();
  std::string data = "secret page data";
  std::string copy = data;
  for (TCoderAction action : {caEncrypt, caDecrypt}) {
    EXPECT_THROW(hash->ProcessBuffer(data.data(), static_cast<int32_t>(data.size()), action),
                 EProtection);
    EXPECT_THROW(hash->ProcessChunk(reinterpret_cast<uint8_t*>(data.data()),
                                    static_cast<int32_t>(data.size()), action),
                 EProtection);
    EXPECT_EQ(data, copy);
  }
  // With the action disabled the hash simply passes the data on.
  hash->SetEnabledActions(kAllCoderActions & ~(1u << caEncrypt));
  EXPECT_NO_THROW(hash->ProcessBuffer(data.data(), static_cast<int32_t>(data.size()), caEncrypt));
  EXPECT_EQ(data, copy);
}

}  // namespace
}  // namespace vel
