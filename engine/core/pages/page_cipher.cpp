#include "engine/core/pages/page_cipher.h"

#include <zlib.h>

namespace vel {

namespace {

// Until the cipher library is linked in, the built-in cipher refuses every code 0 to 7, so
// an encrypted page is never written as plaintext.
class BuiltInCipher final : public PageCipher {
 public:
  bool Encrypt(uint8_t algorithm, void*, int32_t, const std::string&) override {
    return algorithm > 7;
  }
  bool Decrypt(uint8_t algorithm, void*, int32_t, const std::string&) override {
    return algorithm > 7;
  }
};

BuiltInCipher built_in;
PageCipher* installed = nullptr;

PageCipher& Current() { return installed ? *installed : built_in; }

}  // namespace

uint32_t PageCRC32(uint32_t start, const void* data, int32_t count) {
  if (!data || count <= 0) return start;
  // zlib inverts on the way in and out; undo both to get the uninverted register.
  return ~static_cast<uint32_t>(
      crc32(~start & 0xFFFFFFFFu, static_cast<const Bytef*>(data), static_cast<uInt>(count)));
}

bool EncryptPageBuffer(uint8_t algorithm, void* buffer, int32_t size, const std::string& password) {
  if (algorithm > 7) return true;
  try {
    return Current().Encrypt(algorithm, buffer, size, password);
  } catch (...) {
    return false;
  }
}

bool DecryptPageBuffer(uint8_t algorithm, void* buffer, int32_t size, const std::string& password) {
  if (algorithm > 7) return true;
  try {
    return Current().Decrypt(algorithm, buffer, size, password);
  } catch (...) {
    return false;
  }
}

PageCipher* SetPageCipher(PageCipher* cipher) {
  PageCipher* previous = installed;
  installed = cipher;
  return previous;
}

bool PageCipherAvailable() { return false; }

}  // namespace vel
