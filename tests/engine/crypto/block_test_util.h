#pragma once
// Raw block-level access to a cipher class for the published-vector tests.
#include <string>
#include <vector>

#include "engine/crypto/cipher.h"
#include "tests/engine/crypto/test_util.h"

namespace vel::test {

// Keys cipher with the raw key and encrypts (or decrypts) one block given in hex.
inline std::string CodeBlockHex(TCipher& cipher, const std::string& key_hex,
                                const std::string& block_hex, bool encrypt = true) {
  std::vector<uint8_t> key = Hex(key_hex);
  std::vector<uint8_t> block = Hex(block_hex);
  cipher.Init(key.data(), static_cast<int32_t>(key.size()), nullptr);
  if (encrypt) {
    cipher.EncryptBlock(block.data());
  } else {
    cipher.DecryptBlock(block.data());
  }
  return ToHex(block);
}

// Every key length from min_length to the key limit: decrypt(encrypt(x)) == x per block.
inline void ExpectBlocksRoundTrip(TCipher& cipher, int min_length) {
  std::vector<uint8_t> key(static_cast<size_t>(cipher.KeyLimit()));
  for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<uint8_t>(i * 37 + 11);
  for (int length = min_length; length <= cipher.KeyLimit(); ++length) {
    cipher.Init(key.data(), length, nullptr);
    std::vector<uint8_t> block(static_cast<size_t>(cipher.BlockLength()));
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 13 + length);
    std::vector<uint8_t> original = block;
    cipher.EncryptBlock(block.data());
    ASSERT_NE(block, original) << cipher.ClassName() << " key length " << length;
    cipher.DecryptBlock(block.data());
    ASSERT_EQ(block, original) << cipher.ClassName() << " key length " << length;
  }
}

}  // namespace vel::test
