/*
 * Turns a password into one self-describing text and checks a typed password against such a text.
 * HashPassword draws a salt, derives a key and joins scheme, count, salt and key with '$'.
 * VerifyPassword and IsPasswordHash both rely on Parse, so they agree on which texts count as
 * hashes. Derive serves hashing and checking alike: the same password, salt and count must give
 * the same key.
 */
#include "app/shell/password_hash.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>
#include <vector>

namespace app::shell {
namespace {

constexpr std::string_view kScheme = "pbkdf2-sha256";
constexpr int kSaltBytes = 16;
constexpr int kKeyBytes = 32;
// A stored count beyond this is refused rather than tying up the login for minutes.
constexpr long kMaxIterations = 10'000'000;

std::string Base64(const std::vector<unsigned char>& bytes) {
  // Four characters for each started group of three bytes, plus the NUL that EVP_EncodeBlock
  // writes and the resize drops: 16 bytes need 25, of which 24 stay.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(),
                          static_cast<int>(bytes.size()));
  out.resize(n);
  return out;
}

bool FromBase64(std::string_view text, size_t expected, std::vector<unsigned char>* bytes) {
  if (text.empty() || text.size() % 4 != 0) return false;
  bytes->assign(3 * text.size() / 4 + 1, 0);
  int n = EVP_DecodeBlock(bytes->data(), reinterpret_cast<const unsigned char*>(text.data()),
                          static_cast<int>(text.size()));
  if (n < 0) return false;
  // EVP_DecodeBlock counts '=' as zero bytes. A 16-byte salt is 24 characters ending in "==": n is
  // 18, and taking off 2 gives 16.
  size_t padding = (text.back() == '=') + (text.size() > 1 && text[text.size() - 2] == '=');
  bytes->resize(static_cast<size_t>(n) - padding);
  return bytes->size() == expected;
}

std::vector<unsigned char> Derive(std::string_view password, const std::vector<unsigned char>& salt,
                                  int iterations) {
  std::vector<unsigned char> key(kKeyBytes);
  if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(),
                        static_cast<int>(salt.size()), iterations, EVP_sha256(), kKeyBytes,
                        key.data()) != 1)
    throw std::runtime_error("cannot derive the password key");
  return key;
}

struct Parsed {
  long iterations = 0;
  std::vector<unsigned char> salt, key;
};

bool Parse(std::string_view stored, Parsed* parsed) {
  std::vector<std::string_view> fields;
  size_t from = 0;
  while (true) {
    size_t at = stored.find('$', from);
    // The last field has no '$' after it, so npos as the length takes the rest. Empty fields are
    // kept: a trailing '$' makes a fifth field and the text is refused.
    fields.push_back(stored.substr(from, at == std::string_view::npos ? at : at - from));
    if (at == std::string_view::npos) break;
    from = at + 1;
  }
  if (fields.size() != 4 || fields[0] != kScheme) return false;
  // Eight digits at most keep the sum below 100,000,000, so it cannot overflow before the range
  // check.
  if (fields[1].empty() || fields[1].size() > 8) return false;
  long iterations = 0;
  for (char c : fields[1]) {
    if (c < '0' || c > '9') return false;
    iterations = iterations * 10 + (c - '0');
  }
  if (iterations < 1 || iterations > kMaxIterations) return false;
  parsed->iterations = iterations;
  // The exact lengths matter: VerifyPassword compares kKeyBytes bytes without looking at the size
  // of the parsed key.
  return FromBase64(fields[2], kSaltBytes, &parsed->salt) &&
         FromBase64(fields[3], kKeyBytes, &parsed->key);
}

}  // namespace

std::string HashPassword(std::string_view password, int iterations) {
  // The same bounds as in Parse, so a count that could not be read back is never stored.
  if (iterations < 1 || iterations > kMaxIterations)
    throw std::invalid_argument("password iteration count out of range");
  std::vector<unsigned char> salt(kSaltBytes);
  if (RAND_bytes(salt.data(), kSaltBytes) != 1)
    throw std::runtime_error("no random bytes for the password salt");
  std::vector<unsigned char> key = Derive(password, salt, iterations);
  return std::string(kScheme) + "$" + std::to_string(iterations) + "$" + Base64(salt) + "$" +
         Base64(key);
}

bool IsPasswordHash(std::string_view stored) {
  Parsed parsed;
  return Parse(stored, &parsed);
}

bool VerifyPassword(std::string_view password, std::string_view stored) {
  Parsed parsed;
  if (!Parse(stored, &parsed)) return false;
  std::vector<unsigned char> key =
      Derive(password, parsed.salt, static_cast<int>(parsed.iterations));
  return CRYPTO_memcmp(key.data(), parsed.key.data(), kKeyBytes) == 0;
}

}  // namespace app::shell
