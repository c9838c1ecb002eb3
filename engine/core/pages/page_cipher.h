#pragma once
// The checksum and cipher calls of page encryption, kept behind these functions so the
// page store does not depend on how the checksum and the ciphers are built.
//
// PageCRC32 is the engine's CRC-32: reflected polynomial 0xEDB88320 without the initial and
// final inversion; the engine always starts from 0.
//
// EncryptPageBuffer/DecryptPageBuffer code a buffer in place with the cipher and key hash of
// an algorithm code 0 to 7 and the password text; a code above 7 leaves the data unchanged.
// They return false when the cipher failed (the buffer must then be taken as damaged).
#include <cstdint>
#include <string>

namespace vel {

uint32_t PageCRC32(uint32_t start, const void* data, int32_t count);

bool EncryptPageBuffer(uint8_t algorithm, void* buffer, int32_t size, const std::string& password);
bool DecryptPageBuffer(uint8_t algorithm, void* buffer, int32_t size, const std::string& password);

// The cipher in force. Tests may install another (nullptr restores the built-in one).
class PageCipher {
 public:
  virtual ~PageCipher() = default;
  virtual bool Encrypt(uint8_t algorithm, void* buffer, int32_t size,
                       const std::string& password) = 0;
  virtual bool Decrypt(uint8_t algorithm, void* buffer, int32_t size,
                       const std::string& password) = 0;
};
PageCipher* SetPageCipher(PageCipher* cipher);
// Whether the built-in cipher can code pages in this build.
bool PageCipherAvailable();

}  // namespace vel
