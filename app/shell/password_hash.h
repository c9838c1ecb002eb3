#pragma once
// Users' passwords are kept only as a salted, slow hash: PBKDF2-HMAC-SHA256 from OpenSSL.
// Stored text (fits market.PASSWD, CHAR(128)):
//   "pbkdf2-sha256$<iterations>$<salt, base64>$<derived key, base64>"
// with a 16-byte random salt and a 32-byte key. The iteration count travels with the
// hash, so it can be raised later without invalidating stored passwords.
#include <string>
#include <string_view>

namespace app::shell {

inline constexpr int kPasswordIterations = 210000;

// A new hash of password with a fresh random salt. Throws std::runtime_error when
// OpenSSL cannot give random bytes or derive the key.
std::string HashPassword(std::string_view password, int iterations = kPasswordIterations);
// True when password matches stored; false for any text that is not a hash of ours (an
// old clear-text password never matches). Compares in constant time.
bool VerifyPassword(std::string_view password, std::string_view stored);
// True when stored looks like one of our hashes.
bool IsPasswordHash(std::string_view stored);

}  // namespace app::shell
