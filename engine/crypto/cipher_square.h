#pragma once
// TCipher_Square: Square (Daemen, Knudsen, Rijmen, 1997), 16-byte blocks, 8 rounds, keys up
// to 16 bytes zero-padded. The state is four rows of four bytes (row i = bytes 4i..4i+3);
// the cipher is sigma[k8] o pi o gamma o ... o theta o sigma[k0] o theta^-1 with the
// published key evolution. Schedule area (288 bytes): nine encryption round keys
// (theta(k0) .. theta(k7), k8), then nine decryption round keys (k8, k7 .. k1, theta(k0)).
#include "engine/crypto/cipher.h"

namespace vel {

class TCipher_Square : public TCipher {
 public:
  explicit TCipher_Square(const std::string& password = {}, TProtection* next_coder = nullptr);
  static const TCipherClass& Class();

  void EncryptBlock(uint8_t* block) override;
  void DecryptBlock(uint8_t* block) override;

 protected:
  void BuildKeySchedule(const uint8_t* key, int32_t key_length) override;
};

}  // namespace vel
