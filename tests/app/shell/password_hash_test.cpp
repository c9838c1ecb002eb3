/*
 * Checks password hashing from both ends: what HashPassword produces is fed to VerifyPassword, a
 * hash computed elsewhere is verified too, and malformed strings must be refused. The stored form
 * is one string of four fields split by "$": scheme, iteration count, salt and derived key.
 * Verification takes salt and count from that string, so hashes made with different counts can be
 * checked side by side.
 */
#include "app/shell/password_hash.h"

#include <gtest/gtest.h>

namespace app::shell {
namespace {

TEST(PasswordHash, VerifiesOnlyTheSamePasswordAndSaltsEveryHash) {
  std::string a = HashPassword("ลับมาก 1234");
  std::string b = HashPassword("ลับมาก 1234");
  EXPECT_NE(a, b) << "each hash has its own salt";
  EXPECT_LE(a.size(), 128u) << "fits market.PASSWD";
  // rfind with position 0 can match only at the start, so 0 means the prefix is there.
  EXPECT_EQ(a.rfind("pbkdf2-sha256$210000$", 0), 0u);
  EXPECT_EQ(a.find("1234"), std::string::npos);
  EXPECT_TRUE(VerifyPassword("ลับมาก 1234", a));
  EXPECT_TRUE(VerifyPassword("ลับมาก 1234", b));
  EXPECT_FALSE(VerifyPassword("ลับมาก 1235", a));
  EXPECT_FALSE(VerifyPassword("", a));
}

TEST(PasswordHash, VerifiesAHashMadeByAnIndependentPbkdf2) {
  // PBKDF2-HMAC-SHA256 of "1234", salt 00 01 .. 0f, 1000 iterations, computed with a
  // plain HMAC loop outside this program.
  const char* stored =
      "pbkdf2-sha256$1000$AAECAwQFBgcICQoLDA0ODw==$IkDqKiJ1SjxGEDVu+OTXrPJa8qw9LRGGbel6i3gSxSw=";
  EXPECT_TRUE(VerifyPassword("1234", stored));
  // The same digits with the last two swapped must fail.
  EXPECT_FALSE(VerifyPassword("1243", stored));
}

TEST(PasswordHash, RefusesWhatIsNoHashOfOurs) {
  // Each later entry breaks the format in its own way: a count of 0, a count of 99999999, salt and
  // key of only 4 characters, another scheme name, and a count with a letter in it.
  const char* bad[] = {"1234",  // an old clear-text password
                       "",
                       "pbkdf2-sha256$0$AAAAAAAAAAAAAAAAAAAAAA==$"
                       "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=",
                       "pbkdf2-sha256$99999999$AAAAAAAAAAAAAAAAAAAAAA==$"
                       "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=",
                       "pbkdf2-sha256$10$AAAA$AAAA",
                       "pbkdf2-sha1$10$AAAAAAAAAAAAAAAAAAAAAA==$"
                       "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=",
                       "pbkdf2-sha256$1x$AAAAAAAAAAAAAAAAAAAAAA==$"
                       "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA="};
  for (const char* s : bad) {
    EXPECT_FALSE(IsPasswordHash(s)) << s;
    EXPECT_FALSE(VerifyPassword("1234", s)) << s;
  }
  EXPECT_TRUE(IsPasswordHash(HashPassword("x", 2)));
}

}  // namespace
}  // namespace app::shell
