/*
 * Encrypts and decrypts 16-byte blocks in 16 Twofish rounds driven by tables made from the key.
 * Key set-up pads the key, derives 40 subkeys and four 256-entry lookup tables, and stores them in
 * the object's schedule area; the block methods read that area through the same struct, so set-up
 * has to come first. The byte permutations and matrix products are already folded into those
 * tables, so a round needs only lookups, additions, xors and rotations.
 */
#include "engine/crypto/cipher_twofish.h"

#include <bit>
#include <cstring>

#include "engine/crypto/byte_order.h"

namespace vel {

namespace {

// The 4-bit permutations from which q0 and q1 are built.
constexpr uint8_t kQ0T[4][16] = {{8, 1, 7, 13, 6, 15, 3, 2, 0, 11, 5, 9, 14, 12, 10, 4},
                                 {14, 12, 11, 8, 1, 2, 3, 5, 15, 4, 10, 6, 7, 0, 9, 13},
                                 {11, 10, 5, 14, 6, 13, 9, 0, 12, 8, 15, 3, 2, 4, 7, 1},
                                 {13, 7, 15, 4, 1, 2, 6, 14, 9, 11, 3, 0, 8, 5, 12, 10}};
constexpr uint8_t kQ1T[4][16] = {{2, 8, 11, 13, 15, 7, 6, 14, 3, 1, 9, 4, 0, 10, 12, 5},
                                 {1, 14, 2, 11, 4, 12, 3, 7, 6, 13, 10, 5, 15, 9, 0, 8},
                                 {4, 12, 7, 5, 1, 6, 9, 10, 0, 14, 13, 8, 2, 11, 3, 15},
                                 {11, 9, 5, 1, 12, 3, 13, 14, 6, 4, 7, 15, 2, 0, 8, 10}};
constexpr uint8_t kMds[4][4] = {{0x01, 0xEF, 0x5B, 0x5B},
                                {0x5B, 0xEF, 0xEF, 0x01},
                                {0xEF, 0x5B, 0x01, 0xEF},
                                {0xEF, 0x01, 0xEF, 0x5B}};
constexpr uint8_t kRs[4][8] = {{0x01, 0xA4, 0x55, 0x87, 0x5A, 0x58, 0xDB, 0x9E},
                               {0xA4, 0x56, 0x82, 0xF3, 0x1E, 0xC6, 0x68, 0xE5},
                               {0x02, 0xA1, 0xFC, 0xC1, 0x47, 0xAE, 0x3D, 0x19},
                               {0xA4, 0x55, 0x87, 0x5A, 0x58, 0xDB, 0x9E, 0x03}};

// Published Twofish, zero 128-bit key and zero plaintext.
constexpr uint8_t kKnownAnswer[16] = {0x9F, 0x58, 0x9F, 0x5C, 0xF6, 0x12, 0x2C, 0x32,
                                      0xB6, 0xBF, 0xEC, 0x2F, 0x2A, 0xE8, 0xC3, 0x5A};

uint8_t GfMul(uint8_t a, uint8_t b, uint16_t poly) {
  uint16_t x = a, p = 0;
  while (b != 0) {
    if (b & 1) p ^= x;
    x <<= 1;
    // Both polynomials passed in have bit 8 set, so this xor clears the overflow bit and keeps x
    // within a byte.
    if (x & 0x100) x ^= poly;
    b >>= 1;
  }
  return static_cast<uint8_t>(p);
}

struct Permutations {
  uint8_t q[2][256];
  Permutations() {
    for (int n = 0; n < 2; ++n) {
      const uint8_t(*t)[16] = n == 0 ? kQ0T : kQ1T;
      for (int x = 0; x < 256; ++x) {
        uint8_t a0 = static_cast<uint8_t>(x >> 4), b0 = x & 15;
        uint8_t a1 = a0 ^ b0;
        // Mixes a0 with b0 rotated right by one within four bits; after the mask, 8 * a0
        // contributes only a0's lowest bit, moved to bit 3.
        uint8_t b1 = (a0 ^ ((b0 >> 1) | ((b0 & 1) << 3)) ^ (8 * a0)) & 15;
        uint8_t a2 = t[0][a1], b2 = t[1][b1];
        uint8_t a3 = a2 ^ b2;
        uint8_t b3 = (a2 ^ ((b2 >> 1) | ((b2 & 1) << 3)) ^ (8 * a2)) & 15;
        uint8_t a4 = t[2][a3], b4 = t[3][b3];
        // For n = 0 and x = 0 the steps give a2 = 8, b2 = 14, a3 = 6, b3 = 15, a4 = 9 and b4 = 10,
        // so q[0][0] is 0xA9.
        q[n][x] = static_cast<uint8_t>((b4 << 4) | a4);
      }
    }
  }
};

const Permutations& Q() {
  static const Permutations q;
  return q;
}

// The q-permutation chain of h for byte position i, keys l[0..k-1] (bytes of list words).
uint8_t HChain(int i, uint8_t y, const uint32_t* l, int k) {
  const auto& q = Q().q;
  auto b = [&](int w) { return static_cast<uint8_t>(l[w] >> (8 * i)); };
  // Which q each stage uses, per byte position (stage 4 first when k = 4).
  static constexpr int kStage4[4] = {1, 0, 0, 1};
  static constexpr int kStage3[4] = {1, 1, 0, 0};
  static constexpr int kStage2[4] = {0, 1, 0, 1};
  static constexpr int kStage1[4] = {0, 0, 1, 1};
  static constexpr int kStage0[4] = {1, 0, 1, 0};
  // Shorter keys enter the chain later: with k = 2 both conditional stages are skipped and only
  // l[1] and l[0] are read.
  if (k == 4) y = q[kStage4[i]][y] ^ b(3);
  if (k >= 3) y = q[kStage3[i]][y] ^ b(2);
  y = q[kStage2[i]][y] ^ b(1);
  y = q[kStage1[i]][y] ^ b(0);
  return q[kStage0[i]][y];
}

uint32_t MdsColumn(int i, uint8_t y) {
  uint32_t out = 0;
  // Multiplies column i of the matrix by y, with row r going to byte r. The product is linear, so
  // xoring the four columns gives the full matrix product.
  for (int r = 0; r < 4; ++r) out |= uint32_t{GfMul(kMds[r][i], y, 0x169)} << (8 * r);
  return out;
}

uint32_t H(uint32_t x, const uint32_t* l, int k) {
  uint32_t out = 0;
  for (int i = 0; i < 4; ++i)
    out ^= MdsColumn(i, HChain(i, static_cast<uint8_t>(x >> (8 * i)), l, k));
  return out;
}

struct Schedule {
  uint32_t k[40];
  uint32_t s[4][256];
};
// The struct is laid over the raw schedule area, so its size must match the 4256 bytes declared in
// Class(): 40 * 4 for the subkeys plus 4 * 256 * 4 for the tables.
static_assert(sizeof(Schedule) == 4256);

// Gives the same result as H with the S-box key words, since s[i] already holds the finished chain
// and matrix column for byte i.
inline uint32_t G(const Schedule& k, uint32_t x) {
  return k.s[0][x & 0xFF] ^ k.s[1][(x >> 8) & 0xFF] ^ k.s[2][(x >> 16) & 0xFF] ^ k.s[3][x >> 24];
}

}  // namespace

TCipher_Twofish::TCipher_Twofish(const std::string& password, TProtection* next_coder)
    : TCipher(Class(), next_coder) {
  if (!password.empty()) InitKey(password, nullptr);
}

const TCipherClass& TCipher_Twofish::Class() {
  static const TCipherClass info{
      "TCipher_Twofish", {16, 32, 4256}, kKnownAnswer, &NewCipherOf<TCipher_Twofish>};
  return info;
}

void TCipher_Twofish::BuildKeySchedule(const uint8_t* key, int32_t key_length) {
  // Lengths round up to 16, 24 or 32, so a 20-byte key is used as 24 bytes, the last four zero,
  // and gives k = 3.
  int32_t length = key_length <= 16 ? 16 : key_length <= 24 ? 24 : 32;
  uint8_t padded[32] = {};
  if (key_length > 0) std::memcpy(padded, key, static_cast<size_t>(key_length));
  int k = length / 8;
  uint32_t even[4] = {}, odd[4] = {}, sbox_key[4] = {};
  for (int i = 0; i < k; ++i) {
    even[i] = Load32(padded + 8 * i);
    odd[i] = Load32(padded + 8 * i + 4);
    // Reed-Solomon word of key bytes 8i..8i+7; S is used in reverse order.
    uint32_t s = 0;
    for (int r = 0; r < 4; ++r) {
      uint8_t v = 0;
      for (int c = 0; c < 8; ++c) v ^= GfMul(kRs[r][c], padded[8 * i + c], 0x14D);
      s |= uint32_t{v} << (8 * r);
    }
    sbox_key[k - 1 - i] = s;
  }
  auto* sched = reinterpret_cast<Schedule*>(MutableKeySchedule());
  constexpr uint32_t kRho = 0x01010101;
  for (uint32_t i = 0; i < 20; ++i) {
    // The product copies the index into all four bytes: i = 3 gives 0x06060606 here and 0x07070707
    // for b. The largest index is 39, so no byte carries into the next.
    uint32_t a = H(2 * i * kRho, even, k);
    uint32_t b = std::rotl(H((2 * i + 1) * kRho, odd, k), 8);
    sched->k[2 * i] = a + b;
    // The flag chooses whether b enters doubled or halved, and sums wrap modulo 2^32. It is read
    // only here, so a change takes effect at the next key set-up, and data written under one
    // setting needs the same setting to be read.
    sched->k[2 * i + 1] = std::rotl(published_odd_subkeys_ ? a + 2 * b : a + (b >> 1), 9);
  }
  for (int i = 0; i < 4; ++i) {
    for (int x = 0; x < 256; ++x) {
      // Running the chain for all 1024 entries now leaves G just four lookups per call.
      sched->s[i][x] = MdsColumn(i, HChain(i, static_cast<uint8_t>(x), sbox_key, k));
    }
  }
  SecureFill(padded, 0, sizeof(padded));
  SecureFill(even, 0, sizeof(even));
  SecureFill(odd, 0, sizeof(odd));
  SecureFill(sbox_key, 0, sizeof(sbox_key));
}

void TCipher_Twofish::EncryptBlock(uint8_t* block) {
  const auto& k = *reinterpret_cast<const Schedule*>(KeySchedule());
  uint32_t r0 = Load32(block) ^ k.k[0], r1 = Load32(block + 4) ^ k.k[1],
           r2 = Load32(block + 8) ^ k.k[2], r3 = Load32(block + 12) ^ k.k[3];
  // Each pass does two rounds with the roles of the word pairs exchanged, which saves swapping
  // them. It uses subkeys 2r + 8 to 2r + 11, so r = 14 ends at k[39]; k[0] to k[7] are kept for
  // the xors at both ends.
  for (int r = 0; r < 16; r += 2) {
    uint32_t t0 = G(k, r0), t1 = G(k, std::rotl(r1, 8));
    // r2 is rotated after the xor but r3 before it. DecryptBlock relies on this asymmetry and
    // mirrors it.
    r2 = std::rotr(r2 ^ (t0 + t1 + k.k[2 * r + 8]), 1);
    r3 = std::rotl(r3, 1) ^ (t0 + 2 * t1 + k.k[2 * r + 9]);
    t0 = G(k, r2);
    t1 = G(k, std::rotl(r3, 8));
    r0 = std::rotr(r0 ^ (t0 + t1 + k.k[2 * r + 10]), 1);
    r1 = std::rotl(r1, 1) ^ (t0 + 2 * t1 + k.k[2 * r + 11]);
  }
  // The halves go out exchanged, r2 and r3 first, and DecryptBlock loads them in that order.
  Store32(block, r2 ^ k.k[4]);
  Store32(block + 4, r3 ^ k.k[5]);
  Store32(block + 8, r0 ^ k.k[6]);
  Store32(block + 12, r1 ^ k.k[7]);
}

void TCipher_Twofish::DecryptBlock(uint8_t* block) {
  const auto& k = *reinterpret_cast<const Schedule*>(KeySchedule());
  uint32_t r2 = Load32(block) ^ k.k[4], r3 = Load32(block + 4) ^ k.k[5],
           r0 = Load32(block + 8) ^ k.k[6], r1 = Load32(block + 12) ^ k.k[7];
  for (int r = 14; r >= 0; r -= 2) {
    uint32_t t0 = G(k, r2), t1 = G(k, std::rotl(r3, 8));
    // Undoes the second round of the pass first. r2 and r3 still hold the values that round fed to
    // G, so t0 and t1 come out the same and the xor cancels.
    r0 = std::rotl(r0, 1) ^ (t0 + t1 + k.k[2 * r + 10]);
    r1 = std::rotr(r1 ^ (t0 + 2 * t1 + k.k[2 * r + 11]), 1);
    t0 = G(k, r0);
    t1 = G(k, std::rotl(r1, 8));
    r2 = std::rotl(r2, 1) ^ (t0 + t1 + k.k[2 * r + 8]);
    r3 = std::rotr(r3 ^ (t0 + 2 * t1 + k.k[2 * r + 9]), 1);
  }
  Store32(block, r0 ^ k.k[0]);
  Store32(block + 4, r1 ^ k.k[1]);
  Store32(block + 8, r2 ^ k.k[2]);
  Store32(block + 12, r3 ^ k.k[3]);
}

}  // namespace vel
