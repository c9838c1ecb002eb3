/*
 * Implements Blowfish on 8-byte blocks for TCipher, which owns the schedule memory and calls in
 * through the virtual methods. BuildKeySchedule fills that memory by running the cipher on its own
 * half-built tables, and the block methods then only read it.
 */
#include "engine/crypto/cipher_blowfish.h"

#include <cstring>

#include "engine/crypto/byte_order.h"

namespace vel {

namespace {

// Key 0000000000000000, plaintext 0000000000000000.
constexpr uint8_t kKnownAnswer[8] = {0x4E, 0xF9, 0x97, 0x45, 0x61, 0x98, 0xDD, 0x78};

// Laid over the raw schedule bytes of the base class: 4 * 256 * 4 + 18 * 4 = 4168, which must
// equal the schedule_length given in Class().
struct Schedule {
  uint32_t s[4][256];
  uint32_t p[18];
};
static_assert(sizeof(Schedule) == 4168);

inline uint32_t F(const Schedule& k, uint32_t x) {
  return ((k.s[0][x >> 24] + k.s[1][(x >> 16) & 0xFF]) ^ k.s[2][(x >> 8) & 0xFF]) +
         k.s[3][x & 0xFF];
}

inline void Encrypt(const Schedule& k, uint32_t& left, uint32_t& right) {
  uint32_t l = left, r = right;
  // Each pass does two rounds with the halves trading roles instead of being swapped, which is why
  // they are stored crosswise at the end.
  for (int i = 0; i < 16; i += 2) {
    l ^= k.p[i];
    r ^= F(k, l);
    r ^= k.p[i + 1];
    l ^= F(k, r);
  }
  l ^= k.p[16];
  r ^= k.p[17];
  left = r;
  right = l;
}

inline void Decrypt(const Schedule& k, uint32_t& left, uint32_t& right) {
  uint32_t l = left, r = right;
  for (int i = 17; i > 1; i -= 2) {
    l ^= k.p[i];
    r ^= F(k, l);
    r ^= k.p[i - 1];
    l ^= F(k, r);
  }
  l ^= k.p[1];
  r ^= k.p[0];
  left = r;
  right = l;
}

}  // namespace

TCipher_Blowfish::TCipher_Blowfish(const std::string& password, TProtection* next_coder)
    : TCipher(Class(), next_coder) {
  // Keying waits for this constructor because it calls virtual methods that the base constructor
  // cannot reach. An empty password leaves the object unkeyed.
  if (!password.empty()) InitKey(password, nullptr);
}

const TCipherClass& TCipher_Blowfish::Class() {
  static const TCipherClass info{
      "TCipher_Blowfish", {8, 56, 4168}, kKnownAnswer, &NewCipherOf<TCipher_Blowfish>};
  return info;
}

void TCipher_Blowfish::BuildKeySchedule(const uint8_t* key, int32_t key_length) {
  auto* k = reinterpret_cast<Schedule*>(MutableKeySchedule());
  std::memcpy(k->s, blowfish_tables::kInitialS, sizeof(k->s));
  std::memcpy(k->p, blowfish_tables::kInitialP, sizeof(k->p));
  if (key_length <= 0) return;
  int32_t pos = 0;
  for (int i = 0; i < 18; ++i) {
    uint32_t word = 0;
    for (int b = 0; b < 4; ++b) {
      // The key repeats as often as needed: the 3 bytes A B C give the words ABCA, BCAB, CABC and
      // so on.
      word = (word << 8) | key[pos];
      if (++pos == key_length) pos = 0;
    }
    k->p[i] ^= word;
  }
  // The pair is never reset: each result is the next input, across p and then the four boxes, and
  // each call uses the entries already replaced. The order of these 9 + 512 = 521 encryptions
  // therefore determines the subkeys.
  uint32_t l = 0, r = 0;
  for (int i = 0; i < 18; i += 2) {
    Encrypt(*k, l, r);
    k->p[i] = l;
    k->p[i + 1] = r;
  }
  for (int box = 0; box < 4; ++box) {
    for (int i = 0; i < 256; i += 2) {
      Encrypt(*k, l, r);
      k->s[box][i] = l;
      k->s[box][i + 1] = r;
    }
  }
}

void TCipher_Blowfish::EncryptBlock(uint8_t* block) {
  const auto* k = reinterpret_cast<const Schedule*>(KeySchedule());
  uint32_t l = LoadBig32(block), r = LoadBig32(block + 4);
  Encrypt(*k, l, r);
  StoreBig32(block, l);
  StoreBig32(block + 4, r);
}

void TCipher_Blowfish::DecryptBlock(uint8_t* block) {
  const auto* k = reinterpret_cast<const Schedule*>(KeySchedule());
  uint32_t l = LoadBig32(block), r = LoadBig32(block + 4);
  Decrypt(*k, l, r);
  StoreBig32(block, l);
  StoreBig32(block + 4, r);
}

}  // namespace vel
