#pragma once
// The DES family.
//
// TCipher_1DES: DES (FIPS 46-3), 8-byte blocks read big-endian, key zero-padded to 8 bytes,
// parity bits ignored. Schedule: 16 encryption subkeys, then 16 decryption subkeys, each
// subkey stored as eight 6-bit values in 8 bytes (256 bytes).
//
// TCipher_3DES: encrypt-decrypt-encrypt with three keys from a 24-byte zero-padded key
// (key 1 = bytes 0..7, key 2 = 8..15, key 3 = 16..23), so a 16-byte key leaves key 3 all
// zero (not key 1 again). Schedule: six DES schedules of 128 bytes: E(k1), D(k2), E(k3),
// D(k3), E(k2), D(k1).
//
// TCipher_3TDES: the 3DES keys over a 24-byte block, three DES blocks side by side; between
// the stages words 1 and 2 (bytes 4..11) of the block are exchanged, which mixes the three
// DES blocks. Stored databases ("DES_Triple") depend on this exact layout.
#include "engine/crypto/cipher.h"

namespace vel {

class TCipher_1DES : public TCipher {
 public:
  explicit TCipher_1DES(const std::string& password = {}, TProtection* next_coder = nullptr);
  static const TCipherClass& Class();

  void EncryptBlock(uint8_t* block) override;
  void DecryptBlock(uint8_t* block) override;

 protected:
  TCipher_1DES(const TCipherClass& cipher_class, TProtection* next_coder)
      : TCipher(cipher_class, next_coder) {}
  void BuildKeySchedule(const uint8_t* key, int32_t key_length) override;

  static constexpr int kDesScheduleBytes = 128;
  // One DES pass over an 8-byte block with the 16 subkeys at schedule.
  static void DesCrypt(const uint8_t* schedule, uint8_t* block);
  // Encryption subkeys of an 8-byte key into encrypt, reversed into decrypt.
  static void MakeDesSchedules(const uint8_t* key, uint8_t* encrypt, uint8_t* decrypt);
};

class TCipher_3DES : public TCipher_1DES {
 public:
  explicit TCipher_3DES(const std::string& password = {}, TProtection* next_coder = nullptr);
  static const TCipherClass& Class();

  void EncryptBlock(uint8_t* block) override;
  void DecryptBlock(uint8_t* block) override;

 protected:
  TCipher_3DES(const TCipherClass& cipher_class, TProtection* next_coder)
      : TCipher_1DES(cipher_class, next_coder) {}
  void BuildKeySchedule(const uint8_t* key, int32_t key_length) override;
};

class TCipher_3TDES : public TCipher_3DES {
 public:
  explicit TCipher_3TDES(const std::string& password = {}, TProtection* next_coder = nullptr);
  static const TCipherClass& Class();

  void EncryptBlock(uint8_t* block) override;
  void DecryptBlock(uint8_t* block) override;
};

}  // namespace vel
