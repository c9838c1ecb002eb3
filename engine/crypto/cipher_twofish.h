#pragma once
// TCipher_Twofish: Twofish (Schneier et al., 1998), 16-byte blocks as four little-endian
// words, with this library's own odd subkeys, which stored databases ("Twofish_128",
// "Twofish_256") depend on: with A = h(2i*0x01010101, Me) and
// B = rol(h((2i+1)*0x01010101, Mo), 8),
//   K[2i]   = A + B                 (as published)
//   K[2i+1] = rol(A + (B >> 1), 9)  (published: rol(A + 2B, 9))
// SetPublishedOddSubkeys selects the published rule, for testing against its vectors.
// The key is zero-padded to 16, 24 or 32 bytes (length 0 counts as 16).
// Schedule area (4256 bytes): the 40 subkeys, then the four key-dependent S-box tables
// (256 words each) with the MDS multiplication folded in.
#include "engine/crypto/cipher.h"

namespace vel {

class TCipher_Twofish : public TCipher {
 public:
  explicit TCipher_Twofish(const std::string& password = {}, TProtection* next_coder = nullptr);
  static const TCipherClass& Class();

  void EncryptBlock(uint8_t* block) override;
  void DecryptBlock(uint8_t* block) override;

  // Published odd subkeys; takes effect at the next key set-up. Never used for stored data.
  void SetPublishedOddSubkeys(bool published) { published_odd_subkeys_ = published; }

 protected:
  void BuildKeySchedule(const uint8_t* key, int32_t key_length) override;

 private:
  bool published_odd_subkeys_ = false;
};

}  // namespace vel
