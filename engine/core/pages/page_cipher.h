#pragma once
// The checksum and cipher calls of page encryption as the page store needs them.
//
// PageCRC32 is the engine's CRC-32 (no initial or final inversion; the engine starts from
// 0).
//
// EncryptPage/DecryptPage code a buffer in place with the cipher and key hash of an
// algorithm code 0 to 7 and the password text (CP874 bytes); a code above 7 leaves the data
// unchanged. They raise when the cipher failed, and the caller must then treat the buffer
// as damaged: a page is never written plain while marked encrypted.
#include <cstdint>
#include <string>

namespace vel {

uint32_t PageCRC32(uint32_t start, const void* data, int32_t count);

void EncryptPage(uint8_t algorithm, void* buffer, int32_t size, const std::string& password);
void DecryptPage(uint8_t algorithm, void* buffer, int32_t size, const std::string& password);

// The cipher in force: the cipher library's unless a test installed another (nullptr
// restores it). Tests use this to make the cipher fail on purpose.
class PageCipher {
 public:
  virtual ~PageCipher() = default;
  // Both raise on any failure.
  virtual void Encrypt(uint8_t algorithm, void* buffer, int32_t size,
                       const std::string& password) = 0;
  virtual void Decrypt(uint8_t algorithm, void* buffer, int32_t size,
                       const std::string& password) = 0;
};
PageCipher* SetPageCipher(PageCipher* cipher);

}  // namespace vel
