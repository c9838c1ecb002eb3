#pragma once
// TCipher_Blowfish: Blowfish (Schneier, 1993), 8-byte blocks read as two big-endian
// halves, keys of 1 to 56 bytes used as given (taken cyclically over the P-array).
// Schedule area (4168 bytes): the four S-boxes (4096 bytes), then the P-array (72 bytes).
// A key set-up with no key bytes leaves P and S at their initial values.
#include "engine/crypto/cipher.h"

namespace vel {

class TCipher_Blowfish : public TCipher {
 public:
  explicit TCipher_Blowfish(const std::string& password = {}, TProtection* next_coder = nullptr);
  static const TCipherClass& Class();

  void EncryptBlock(uint8_t* block) override;
  void DecryptBlock(uint8_t* block) override;

 protected:
  void BuildKeySchedule(const uint8_t* key, int32_t key_length) override;
};

namespace blowfish_tables {
extern const uint32_t kInitialP[18];
extern const uint32_t kInitialS[4][256];
}  // namespace blowfish_tables

}  // namespace vel
