/*
 * Pins the encryption of database pages for algorithm codes 0 to 7, as whole pages and as small
 * check blocks. EncryptPageBuffer and DecryptPageBuffer keep keyed ciphers in a cache, while
 * EngineWay builds a new cipher per call; the two must agree byte for byte. Frozen digests guard
 * against a change that would alter both alike. The remaining tests show that cached state never
 * leaks from one page, password or code into another.
 */
#include "engine/crypto/page_cipher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/crypto/hash.h"
#include "tests/engine/crypto/test_util.h"

namespace vel {
namespace {

// 4056 bytes are 253 blocks of 16 and 8 bytes over, so with a 16-byte cipher a page also exercises
// the tail rule. With 8-byte blocks it divides evenly.
constexpr int32_t kPageData = 4096 - 40;
constexpr int32_t kCheckBlock = 256;

// Fills a buffer with repeatable pseudo-random bytes. Unsigned arithmetic wraps at 32 bits, and
// the byte is taken from bit 16 upward because the low bits of such a generator repeat after short
// periods. The frozen digests depend on this sequence.
std::vector<uint8_t> Page(int32_t size, int seed) {
  std::vector<uint8_t> page(static_cast<size_t>(size));
  uint32_t x = static_cast<uint32_t>(seed) * 2654435761u + 1;
  for (auto& b : page) {
    x = x * 1103515245u + 12345u;
    b = static_cast<uint8_t>(x >> 16);
  }
  return page;
}

// Two feeds count as one message, so a single digest covers the page followed by the check block.
std::string Ripe128Hex(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  ProtectionPtr<THash> hash(THash_RipeMD128::Class().create());
  hash->Start();
  hash->Feed(a.data(), static_cast<int32_t>(a.size()));
  hash->Feed(b.data(), static_cast<int32_t>(b.size()));
  hash->Finish();
  return test::ToHex(hash->Digest(), 16);
}

// The engine's way, uncached: a cipher made with the password (keyed once through
// RIPEMD-256), the code's hash class, InitKey with the cipher's own StartVector, mode 0.
void EngineWay(int algorithm, std::vector<uint8_t>& data, const std::string& password,
               bool encrypt) {
  const TCipherClass* c = nullptr;
  const THashClass* h = nullptr;
  ASSERT_TRUE(PageCipherClasses(algorithm, &c, &h));
  ProtectionPtr<TCipher> cipher = CreateCipher(*c, password);
  // The order matters: the key is the digest of the password, so the algorithm's hash class has to
  // be in place before InitKey. This second keying replaces the one made at creation.
  cipher->UseHashClass(h);
  cipher->InitKey(password, cipher->StartVector());
  if (encrypt) {
    cipher->EncodeBuffer(data.data(), data.data(), static_cast<int32_t>(data.size()));
  } else {
    cipher->DecodeBuffer(data.data(), data.data(), static_cast<int32_t>(data.size()));
  }
}

struct GoldenRow {
  int algorithm;
  const char* password;  // CP874 bytes
  const char* digest;    // RIPEMD-128 of the encrypted page and check block
};

// The case's name, so a failure and the test list name it readably.
void PrintTo(const GoldenRow& c, std::ostream* os) { *os << "algorithm " << c.algorithm << " password " << c.password; }

// Frozen: encrypted databases of every algorithm code depend on these bytes.
const GoldenRow kGolden[] = {
    {0, "secret", "8e7c7346e3a716baf9d0842a098ad721"},
    {1, "\xC3\xCB\xD1\xCA\xBC\xE8\xD2\xB9",
     "d57327a86f99297850442b3df991c9cf"},  // a Thai password in CP874
    {2, "secret", "47b8a58e6f5fa4f417fcd890209ef290"},
    {3, "secret", "a736a1c9093d70f4dcd6bc9d6fa3f001"},
    {4, "Blowfish pass", "a2ca42646a37dc02a16c3e239b02416b"},
    {5, "secret", "eaed0f9e00b0f369aa15bb210e4467c7"},
    {6, "\xC3\xCB\xD1\xCA\xBC\xE8\xD2\xB9", "f3dda5da0f0aca4447af6db56956d6e7"},
    {7, "secret", "8f668c8c6b98a03bf839c6d20adc036a"},
};

class PageCipherGoldenTest : public ::testing::TestWithParam<GoldenRow> {};

TEST_P(PageCipherGoldenTest, PageAndCheckBlockMatchFrozenCiphertext) {
  const GoldenRow& row = GetParam();
  // The page is seeded with the algorithm code and the check block with 99, so the plain text
  // differs from row to row but stays the same between runs.
  std::vector<uint8_t> page = Page(kPageData, row.algorithm), check = Page(kCheckBlock, 99);
  const std::vector<uint8_t> plain_page = page, plain_check = check;
  EncryptPageBuffer(row.algorithm, page.data(), kPageData, row.password);
  EncryptPageBuffer(row.algorithm, check.data(), kCheckBlock, row.password);
  EXPECT_EQ(Ripe128Hex(page, check), row.digest);

  // Byte for byte what the engine's uncached way gives.
  std::vector<uint8_t> page2 = plain_page, check2 = plain_check;
  EngineWay(row.algorithm, page2, row.password, true);
  EngineWay(row.algorithm, check2, row.password, true);
  EXPECT_EQ(page, page2);
  EXPECT_EQ(check, check2);

  DecryptPageBuffer(row.algorithm, page.data(), kPageData, row.password);
  EXPECT_EQ(page, plain_page);
  // The two cipher texts were just found equal, so this also shows that the uncached way can read
  // what EncryptPageBuffer wrote.
  EngineWay(row.algorithm, check2, row.password, false);
  EXPECT_EQ(check2, plain_check);
}

INSTANTIATE_TEST_SUITE_P(AlgorithmCodes, PageCipherGoldenTest, ::testing::ValuesIn(kGolden),
                         [](const auto& info) {
                           // Only the code goes into the test name, since the passwords contain
                           // spaces and bytes that GoogleTest does not allow there.
                           return "code" + std::to_string(info.param.algorithm);
                         });

// Equal pages under one password must give equal cipher text, because a page has to be readable
// without its neighbours. A cached cipher must therefore go back to its start vector before each
// page.
TEST(PageCipherTest, EveryPageIsCodedIndependently) {
  std::vector<uint8_t> a = Page(kPageData, 1), b = a;
  EncryptPageBuffer(0, a.data(), kPageData, "pw");
  EncryptPageBuffer(0, b.data(), kPageData, "pw");
  EXPECT_EQ(a, b);
  // Another password, another code or a cleared cache change nothing in that rule.
  std::vector<uint8_t> c = Page(kPageData, 1);
  EncryptPageBuffer(0, c.data(), kPageData, "other");
  EXPECT_NE(a, c);
  // The page is coded again with a newly built cipher, so the result must not depend on whether
  // the cipher came from the cache.
  ClearPageCipherCache();
  std::vector<uint8_t> d = Page(kPageData, 1);
  EncryptPageBuffer(0, d.data(), kPageData, "pw");
  EXPECT_EQ(a, d);
}

TEST(PageCipherTest, ManyPasswordsOutgrowTheCacheAndStayCorrect) {
  std::vector<std::vector<uint8_t>> first;
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 20; ++i) {
      std::vector<uint8_t> page = Page(100, 5);
      // Codes repeat every 8 steps while passwords do not: steps 0, 8 and 16 all use code 0 with
      // different passwords. A cache that looked at the code alone would return the wrong cipher.
      EncryptPageBuffer(i % 8, page.data(), 100, "password " + std::to_string(i));
      if (round == 0) {
        first.push_back(page);
      } else {
        EXPECT_EQ(page, first[static_cast<size_t>(i)]) << i;
      }
    }
  }
}

TEST(PageCipherTest, UnknownAlgorithmRaisesAndLeavesThePagePlain) {
  std::vector<uint8_t> page = Page(64, 3), plain = page;
  // The codes are the first one past the valid range, a negative one and a large one. Both
  // directions must raise before touching the page.
  for (int code : {8, -1, 255}) {
    try {
      EncryptPageBuffer(code, page.data(), 64, "pw");
      ADD_FAILURE() << code;
    } catch (const ECipherException& e) {
      EXPECT_EQ(e.FailureCode(), 5);
    }
    EXPECT_THROW(DecryptPageBuffer(code, page.data(), 64, "pw"), ECipherException);
    EXPECT_EQ(page, plain);
  }
}

}  // namespace
}  // namespace vel
