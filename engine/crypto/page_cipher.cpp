#include "engine/crypto/page_cipher.h"

#include <list>
#include <mutex>
#include <string>

#include "engine/crypto/cipher_blowfish.h"
#include "engine/crypto/cipher_des.h"
#include "engine/crypto/cipher_rijndael.h"
#include "engine/crypto/cipher_square.h"
#include "engine/crypto/cipher_twofish.h"

namespace vel {

namespace {

// Enough for the databases one process has open at a time; the oldest entry goes first.
constexpr size_t kCacheEntries = 8;

struct CachedCipher {
  int algorithm;
  std::string password;
  ProtectionPtr<TCipher> cipher;

  ~CachedCipher() {
    if (!password.empty()) SecureFill(password.data(), 0, password.size());
  }
};

struct PageCipherCache {
  std::mutex mutex;
  std::list<CachedCipher> entries;  // most recently used first
};

PageCipherCache& Cache() {
  static PageCipherCache* cache = new PageCipherCache();
  return *cache;
}

// A cipher keyed as the engine always keyed one: a cipher of the code's class, the code's
// hash class, InitKey with the password and the cipher's own StartVector as the vector.
// The constructor's own keying with the default hash is skipped: the key set-up of
// InitKey scrubs everything it did, so the result is the same.
ProtectionPtr<TCipher> KeyedCipher(int algorithm, std::string_view password) {
  const TCipherClass* cipher_class = nullptr;
  const THashClass* hash_class = nullptr;
  if (!PageCipherClasses(algorithm, &cipher_class, &hash_class)) {
    throw ECipherException(5, CryptoFormat(crypto_messages::kUnknownAlgorithm, algorithm));
  }
  ProtectionPtr<TCipher> cipher = CreateCipher(*cipher_class);
  cipher->UseHashClass(hash_class);
  cipher->InitKey(password, cipher->StartVector());
  return cipher;
}

void CodePage(int algorithm, void* buffer, int32_t size, std::string_view password, bool encrypt) {
  PageCipherCache& cache = Cache();
  std::lock_guard<std::mutex> lock(cache.mutex);
  auto it = cache.entries.begin();
  for (; it != cache.entries.end(); ++it) {
    if (it->algorithm == algorithm && it->password == password) break;
  }
  if (it == cache.entries.end()) {
    ProtectionPtr<TCipher> cipher = KeyedCipher(algorithm, password);
    if (cache.entries.size() >= kCacheEntries) cache.entries.pop_back();
    cache.entries.emplace_front();
    cache.entries.front().algorithm = algorithm;
    cache.entries.front().password.assign(password.data(), password.size());
    cache.entries.front().cipher = std::move(cipher);
  } else if (it != cache.entries.begin()) {
    cache.entries.splice(cache.entries.begin(), cache.entries, it);
  }
  TCipher& cipher = *cache.entries.front().cipher;
  // Every buffer starts from the fixed vector, as a freshly keyed cipher would.
  cipher.RestartFeedback();
  if (encrypt) {
    cipher.EncryptBuffer(buffer, buffer, size);
  } else {
    cipher.DecryptBuffer(buffer, buffer, size);
  }
}

}  // namespace

bool PageCipherClasses(int algorithm, const TCipherClass** cipher_class,
                       const THashClass** hash_class) {
  const TCipherClass* c = nullptr;
  const THashClass* h = nullptr;
  switch (algorithm) {
    case 0:
      c = &TCipher_Rijndael::Class();
      h = &THash_RipeMD128::Class();
      break;
    case 1:
      c = &TCipher_Rijndael::Class();
      h = &THash_RipeMD256::Class();
      break;
    case 2:
      c = &TCipher_1DES::Class();
      h = &THash_RipeMD128::Class();
      break;
    case 3:
      c = &TCipher_3TDES::Class();
      h = &THash_RipeMD128::Class();
      break;
    case 4:
      c = &TCipher_Blowfish::Class();
      h = &THash_RipeMD256::Class();
      break;
    case 5:
      c = &TCipher_Twofish::Class();
      h = &THash_RipeMD128::Class();
      break;
    case 6:
      c = &TCipher_Twofish::Class();
      h = &THash_RipeMD256::Class();
      break;
    case 7:
      c = &TCipher_Square::Class();
      h = &THash_RipeMD128::Class();
      break;
    default:
      return false;
  }
  if (cipher_class != nullptr) *cipher_class = c;
  if (hash_class != nullptr) *hash_class = h;
  return true;
}

void EncryptPageBuffer(int algorithm, void* buffer, int32_t size, std::string_view password_cp874) {
  CodePage(algorithm, buffer, size, password_cp874, true);
}

void DecryptPageBuffer(int algorithm, void* buffer, int32_t size, std::string_view password_cp874) {
  CodePage(algorithm, buffer, size, password_cp874, false);
}

void ClearPageCipherCache() {
  PageCipherCache& cache = Cache();
  std::lock_guard<std::mutex> lock(cache.mutex);
  cache.entries.clear();
}

}  // namespace vel
