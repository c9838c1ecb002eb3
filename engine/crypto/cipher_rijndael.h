#pragma once
// TCipher_Rijndael: AES (FIPS 197) with 16-byte blocks. Keys up to 24 bytes are zero-padded
// to 16 or 24 bytes and expanded as published (AES-128, AES-192). Keys of 25 to 32 bytes
// use this library's own expansion, which stored databases ("Rijndael_256") depend on:
// each new group of eight words is made from the previous one in place by
//   (1) w0 ^= SubWord(RotWord(w7)) ^ rcon
//   (2) w1..w7 in turn: wi ^= w(i-1)
//   (3) w4 ^= SubWord(w3)
//   (4) w5..w7 in turn: wi ^= w(i-1)
// (the published AES-256 applies step 2 to w1..w3 only; SetPublishedKeyExpansion selects
// that, for testing against the published vectors). The round function is standard AES;
// it runs on AES-NI when the processor has it, else on portable tables.
//
// Schedule area (480 bytes): 15 encryption round keys of 16 bytes, then 15 decryption
// round keys of the equivalent inverse cipher (InvMixColumns applied to the inner ones).
#include "engine/crypto/cipher.h"

namespace vel {

class TCipher_Rijndael : public TCipher {
 public:
  explicit TCipher_Rijndael(const std::string& password = {}, TProtection* next_coder = nullptr);

  static const TCipherClass& Class();

  void EncryptBlock(uint8_t* block) override;
  void DecryptBlock(uint8_t* block) override;

  int32_t Rounds() const { return rounds_; }
  // Published AES-256 expansion for keys over 24 bytes; takes effect at the next key
  // set-up. Never used for stored data.
  void SetPublishedKeyExpansion(bool published) { published_expansion_ = published; }

  // Whether the AES-NI path is in use on this processor.
  static bool UsesAesNi();
  // Turns the AES-NI path off (or back on where available), so tests can run both paths.
  static void SetAesNiEnabled(bool enabled);

 protected:
  void BuildKeySchedule(const uint8_t* key, int32_t key_length) override;
  void EncryptBlocks(uint8_t* data, int32_t count) override;
  void DecryptBlocks(uint8_t* data, int32_t count) override;
  void XorFeedbackEncryptBlocks(const uint8_t* source, uint8_t* destination,
                                int32_t count) override;

 private:
  int32_t rounds_ = 10;
  bool published_expansion_ = false;
};

// The AES-NI round functions (rijndael_aesni.cpp); only called when UsesAesNi().
namespace aesni {
bool Available();
void EncryptBlocks(const uint8_t* round_keys, int rounds, uint8_t* data, int32_t count);
void DecryptBlocks(const uint8_t* round_keys, int rounds, uint8_t* data, int32_t count);
void XorFeedbackEncrypt(const uint8_t* round_keys, int rounds, const uint8_t* source,
                        uint8_t* destination, int32_t count, uint8_t* feedback);
}  // namespace aesni

}  // namespace vel
