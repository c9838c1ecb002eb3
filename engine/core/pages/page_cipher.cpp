/*
 * Routes page encryption and decryption to the cipher in force and forwards the page CRC. The
 * cipher library's adapter is the default, and an installed replacement takes over for both
 * directions. Algorithm codes above 7 return before any cipher is reached.
 */
#include "engine/core/pages/page_cipher.h"

#include <string_view>

#include "engine/core/base/compression.h"
#include "engine/crypto/page_cipher.h"

namespace vel {

namespace {

// The cipher library's page coder; it raises on any failure.
class LibraryCipher final : public PageCipher {
 public:
  void Encrypt(uint8_t algorithm, void* buffer, int32_t size,
               const std::string& password) override {
    vel::EncryptPageBuffer(static_cast<int>(algorithm), buffer, size, std::string_view(password));
  }
  void Decrypt(uint8_t algorithm, void* buffer, int32_t size,
               const std::string& password) override {
    vel::DecryptPageBuffer(static_cast<int>(algorithm), buffer, size, std::string_view(password));
  }
};

LibraryCipher library;
PageCipher* installed = nullptr;

// Looked up on every call, so a replacement takes effect with the next page.
PageCipher& Current() { return installed ? *installed : library; }

}  // namespace

uint32_t PageCRC32(uint32_t start, const void* data, int32_t count) {
  return CRC32(start, data, count);
}

void EncryptPage(uint8_t algorithm, void* buffer, int32_t size, const std::string& password) {
  if (algorithm > 7) return;  // codes above 7 leave the data as it is
  Current().Encrypt(algorithm, buffer, size, password);
}

void DecryptPage(uint8_t algorithm, void* buffer, int32_t size, const std::string& password) {
  // Must match the limit in EncryptPage, or data left plain there would be run through a cipher
  // here.
  if (algorithm > 7) return;
  Current().Decrypt(algorithm, buffer, size, password);
}

// Stores only the pointer, so the cipher must outlive its installation; the returned nullptr means
// the library's was in force.
PageCipher* SetPageCipher(PageCipher* cipher) {
  PageCipher* previous = installed;
  installed = cipher;
  return previous;
}

}  // namespace vel
