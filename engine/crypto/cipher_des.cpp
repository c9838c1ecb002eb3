/*
 * Implements single DES and two triple-DES forms on one shared round routine. Key set-up turns the
 * zero-padded key into subkey arrays in the object's schedule area, each 8-byte key giving a
 * forward and a reversed array; the block methods only read that area, so a key must be set up
 * before they are called. DES run with the reversed array undoes DES run with the forward one, so
 * there is no separate decryption routine. The bit permutations and S-boxes are precomputed into
 * one table set that the ciphers here share.
 */
#include "engine/crypto/cipher_des.h"

#include <cstring>

namespace vel {

namespace {

// Permutation tables: entry k names the input bit (1 = most significant) of output bit k.
constexpr uint8_t kIP[64] = {58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4,
                             62, 54, 46, 38, 30, 22, 14, 6, 64, 56, 48, 40, 32, 24, 16, 8,
                             57, 49, 41, 33, 25, 17, 9,  1, 59, 51, 43, 35, 27, 19, 11, 3,
                             61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7};
constexpr uint8_t kP[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
                            2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};
// No entry is a multiple of 8, so the lowest bit of each key byte never reaches the schedule. The
// first 28 entries fill C and the last 28 fill D.
constexpr uint8_t kPC1[56] = {57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18,
                              10, 2,  59, 51, 43, 35, 27, 19, 11, 3,  60, 52, 44, 36,
                              63, 55, 47, 39, 31, 23, 15, 7,  62, 54, 46, 38, 30, 22,
                              14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};
// The first 24 entries lie in 1..28 and the rest in 29..56, so subkey groups 0 to 3 come from C
// alone and groups 4 to 7 from D alone.
constexpr uint8_t kPC2[48] = {14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,
                              26, 8,  16, 7,  27, 20, 13, 2,  41, 52, 31, 37, 47, 55, 30, 40,
                              51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};
// Left rotations made before each round's subkey is taken. They add up to 28, the width of C and
// D, so both halves are back at their start after the last round.
constexpr uint8_t kShifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};
constexpr uint8_t kS[8][64] = {
    {14, 4,  13, 1, 2,  15, 11, 8, 3, 10, 6, 12, 5,  9,  0,  7,  0,  15, 7,  4,  14, 2,
     13, 1,  10, 6, 12, 11, 9,  5, 3, 8,  4, 1,  14, 8,  13, 6,  2,  11, 15, 12, 9,  7,
     3,  10, 5,  0, 15, 12, 8,  2, 4, 9,  1, 7,  5,  11, 3,  14, 10, 0,  6,  13},
    {15, 1,  8,  14, 6,  11, 3,  4, 9,  7,  2, 13, 12, 0,  5,  10, 3,  13, 4,  7, 15, 2,
     8,  14, 12, 0,  1,  10, 6,  9, 11, 5,  0, 14, 7,  11, 10, 4,  13, 1,  5,  8, 12, 6,
     9,  3,  2,  15, 13, 8,  10, 1, 3,  15, 4, 2,  11, 6,  7,  12, 0,  5,  14, 9},
    {10, 0,  9,  14, 6, 3,  15, 5,  1,  13, 12, 7, 11, 4,  2,  8,  13, 7, 0,  9, 3, 4,
     6,  10, 2,  8,  5, 14, 12, 11, 15, 1,  13, 6, 4,  9,  8,  15, 3,  0, 11, 1, 2, 12,
     5,  10, 14, 7,  1, 10, 13, 0,  6,  9,  8,  7, 4,  15, 14, 3,  11, 5, 2,  12},
    {7, 13, 14, 3, 0, 6,  9, 10, 1,  2, 8,  5, 11, 12, 4,  15, 13, 8,  11, 5, 6, 15,
     0, 3,  4,  7, 2, 12, 1, 10, 14, 9, 10, 6, 9,  0,  12, 11, 7,  13, 15, 1, 3, 14,
     5, 2,  8,  4, 3, 15, 0, 6,  10, 1, 13, 8, 9,  4,  5,  11, 12, 7,  2,  14},
    {2,  12, 4, 1,  7,  10, 11, 6, 8, 5,  3, 15, 13, 0,  14, 9,  14, 11, 2,  12, 4,  7,
     13, 1,  5, 0,  15, 10, 3,  9, 8, 6,  4, 2,  1,  11, 10, 13, 7,  8,  15, 9,  12, 5,
     6,  3,  0, 14, 11, 8,  12, 7, 1, 14, 2, 13, 6,  15, 0,  9,  10, 4,  5,  3},
    {12, 1,  10, 15, 9,  2,  6, 8,  0, 13, 3,  4,  14, 7,  5, 11, 10, 15, 4, 2, 7, 12,
     9,  5,  6,  1,  13, 14, 0, 11, 3, 8,  9,  14, 15, 5,  2, 8,  12, 3,  7, 0, 4, 10,
     1,  13, 11, 6,  4,  3,  2, 12, 9, 5,  15, 10, 11, 14, 1, 7,  6,  0,  8, 13},
    {4, 11, 2,  14, 15, 0,  8,  13, 3, 12, 9,  7, 5,  10, 6,  1,  13, 0,  11, 7,  4, 9,
     1, 10, 14, 3,  5,  12, 2,  15, 8, 6,  1,  4, 11, 13, 12, 3,  7,  14, 10, 15, 6, 8,
     0, 5,  9,  2,  6,  11, 13, 8,  1, 4,  10, 7, 9,  5,  0,  15, 14, 2,  3,  12},
    {13, 2, 8,  4, 6, 15, 11, 1,  10, 9,  3, 14, 5,  0,  12, 7,  1,  15, 13, 8, 10, 3,
     7,  4, 12, 5, 6, 11, 0,  14, 9,  2,  7, 11, 4,  1,  9,  12, 14, 2,  0,  6, 10, 13,
     15, 3, 5,  8, 2, 1,  14, 7,  4,  10, 8, 13, 15, 12, 9,  0,  3,  5,  6,  11}};

// FIPS 46-3 sample: key 133457799BBCDFF1, plaintext 0123456789ABCDEF.
constexpr uint8_t kKnownAnswer[8] = {0x85, 0xE8, 0x13, 0x54, 0x0F, 0x0A, 0xB4, 0x05};

// Applies a permutation table to the in_bits-bit value x (bit 1 = most significant).
uint64_t Permute(uint64_t x, const uint8_t* table, int out_bits, int in_bits) {
  uint64_t out = 0;
  for (int k = 0; k < out_bits; ++k) {
    // Entry 1 means the top bit, hence in_bits - table[k]: entry 58 of kIP shifts x right by 6.
    // Appending at the bottom leaves the first entry's bit most significant.
    out = (out << 1) | ((x >> (in_bits - table[k])) & 1);
  }
  return out;
}

// Byte-indexed tables for the initial and final permutations, and the S-boxes merged
// with P (each entry: P of one S-box's output in its place).
struct DesTables {
  uint64_t ip[8][256];
  uint64_t fp[8][256];
  uint32_t sp[8][64];

  DesTables() {
    uint8_t fp_table[64];
    // Inverts kIP: output bit k + 1 came from input bit kIP[k], so on the way back output bit
    // kIP[k] comes from input bit k + 1. With kIP[0] = 58, fp_table[57] becomes 1.
    for (int k = 0; k < 64; ++k) fp_table[kIP[k] - 1] = static_cast<uint8_t>(k + 1);
    for (int j = 0; j < 8; ++j) {
      for (int v = 0; v < 256; ++v) {
        // Places v as byte j from the top with the other bits zero. A permutation moves each bit
        // on its own, so ORing the eight per-byte results permutes the whole word.
        uint64_t x = static_cast<uint64_t>(v) << (56 - 8 * j);
        ip[j][v] = Permute(x, kIP, 64, 64);
        fp[j][v] = Permute(x, fp_table, 64, 64);
      }
    }
    for (int i = 0; i < 8; ++i) {
      for (int v = 0; v < 64; ++v) {
        // The outer two bits of the 6-bit input pick the row, the inner four the column. For v =
        // 27 (011011) that is row 1, column 13, which in the first box is entry 29, the value 5.
        int row = ((v >> 4) & 2) | (v & 1);
        int col = (v >> 1) & 15;
        // Box i's output sits in nibble i from the top before P scatters it, so the eight entries
        // looked up in a round never share a bit position and can be ORed together.
        uint32_t s = static_cast<uint32_t>(kS[i][row * 16 + col]) << (28 - 4 * i);
        sp[i][v] = static_cast<uint32_t>(Permute(s, kP, 32, 32));
      }
    }
  }
};

const DesTables& Tables() {
  // A function-local static is built once, on the first call, even when several threads arrive
  // together.
  static const DesTables tables;
  return tables;
}

uint64_t Apply(const uint64_t (*table)[256], uint64_t x) {
  uint64_t out = 0;
  for (int j = 0; j < 8; ++j) out |= table[j][(x >> (56 - 8 * j)) & 0xFF];
  return out;
}

uint64_t LoadBig64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  // The swap is unconditional, so the result is the big-endian value on a little-endian host.
  // Going through memcpy lets p have any alignment.
  return __builtin_bswap64(v);
}

void StoreBig64(uint8_t* p, uint64_t v) {
  v = __builtin_bswap64(v);
  std::memcpy(p, &v, 8);
}

// Exchanges the right half of the first DES block with the left half of the second. It is its own
// inverse, so encryption and decryption use the same call.
void SwapWords12(uint8_t* block) {
  uint8_t t[4];
  std::memcpy(t, block + 4, 4);
  std::memcpy(block + 4, block + 8, 4);
  std::memcpy(block + 8, t, 4);
}

}  // namespace

void TCipher_1DES::DesCrypt(const uint8_t* schedule, uint8_t* block) {
  const DesTables& t = Tables();
  uint64_t x = Apply(t.ip, LoadBig64(block));
  uint32_t left = static_cast<uint32_t>(x >> 32);
  uint32_t right = static_cast<uint32_t>(x);
  for (int round = 0; round < 16; ++round) {
    const uint8_t* k = schedule + 8 * round;
    // E expansion: group i is bits 4i..4i+5 of R with bit 32 in front of bit 1.
    uint32_t r = (right >> 1) | (right << 31);
    uint32_t f = 0;
    for (int i = 0; i < 8; ++i) {
      // Rotates r left by 4i and keeps the top six bits, so group 0 is bits 32, 1, 2, 3, 4, 5 of
      // R. The case i = 0 is separate because shifting a 32-bit value by 32 is undefined.
      uint32_t group = ((r << (4 * i)) | (i == 0 ? 0 : r >> (32 - 4 * i))) >> 26;
      f |= t.sp[i][(group ^ k[i]) & 0x3F];
    }
    uint32_t next = left ^ f;
    left = right;
    right = next;
  }
  // Putting right on top undoes the exchange made by the last round. Without that, a pass with the
  // reversed subkeys would not retrace the rounds.
  uint64_t pre = (static_cast<uint64_t>(right) << 32) | left;
  StoreBig64(block, Apply(t.fp, pre));
}

void TCipher_1DES::MakeDesSchedules(const uint8_t* key, uint8_t* encrypt, uint8_t* decrypt) {
  uint64_t cd = Permute(LoadBig64(key), kPC1, 56, 64);
  uint32_t c = static_cast<uint32_t>(cd >> 28) & 0x0FFFFFFF;
  uint32_t d = static_cast<uint32_t>(cd) & 0x0FFFFFFF;
  for (int round = 0; round < 16; ++round) {
    for (int s = 0; s < kShifts[round]; ++s) {
      // Rotates within 28 bits: c >> 27 brings the top bit back at the bottom and the mask drops
      // its copy in bit 28.
      c = ((c << 1) | (c >> 27)) & 0x0FFFFFFF;
      d = ((d << 1) | (d >> 27)) & 0x0FFFFFFF;
    }
    uint64_t sub = Permute((static_cast<uint64_t>(c) << 28) | d, kPC2, 48, 56);
    for (int j = 0; j < 8; ++j) {
      // The highest six bits become byte 0, matching the order in which DesCrypt numbers its
      // groups.
      uint8_t v = static_cast<uint8_t>((sub >> (42 - 6 * j)) & 0x3F);
      encrypt[8 * round + j] = v;
      // Round 0's subkey lands at offset 120 and round 15's at offset 0.
      decrypt[8 * (15 - round) + j] = v;
    }
  }
  c = d = 0;
  cd = 0;
}

// TCipher_1DES.

TCipher_1DES::TCipher_1DES(const std::string& password, TProtection* next_coder)
    : TCipher(Class(), next_coder) {
  if (!password.empty()) InitKey(password, nullptr);
}

const TCipherClass& TCipher_1DES::Class() {
  static const TCipherClass info{
      "TCipher_1DES", {8, 8, 256}, kKnownAnswer, &NewCipherOf<TCipher_1DES>};
  return info;
}

void TCipher_1DES::BuildKeySchedule(const uint8_t* key, int32_t key_length) {
  uint8_t padded[8] = {};
  // Bytes past key_length stay zero. The length must be at most 8, the size of padded.
  if (key_length > 0) std::memcpy(padded, key, static_cast<size_t>(key_length));
  uint8_t* schedule = MutableKeySchedule();
  MakeDesSchedules(padded, schedule, schedule + kDesScheduleBytes);
  SecureFill(padded, 0, sizeof(padded));
}

void TCipher_1DES::EncryptBlock(uint8_t* block) { DesCrypt(KeySchedule(), block); }

void TCipher_1DES::DecryptBlock(uint8_t* block) {
  DesCrypt(KeySchedule() + kDesScheduleBytes, block);
}

// TCipher_3DES.

TCipher_3DES::TCipher_3DES(const std::string& password, TProtection* next_coder)
    : TCipher_1DES(Class(), next_coder) {
  // The base constructor chosen above takes no password, so set-up waits for this body, where
  // virtual calls resolve to TCipher_3DES. Made from the base constructor, they would reach the
  // single-DES schedule builder.
  if (!password.empty()) InitKey(password, nullptr);
}

const TCipherClass& TCipher_3DES::Class() {
  static const TCipherClass info{"TCipher_3DES", {8, 24, 768}, nullptr, &NewCipherOf<TCipher_3DES>};
  return info;
}

void TCipher_3DES::BuildKeySchedule(const uint8_t* key, int32_t key_length) {
  uint8_t padded[24] = {};
  if (key_length > 0) std::memcpy(padded, key, static_cast<size_t>(key_length));
  uint8_t* s = MutableKeySchedule();
  constexpr int n = kDesScheduleBytes;
  // Slots are numbered in order of use: encryption walks 0, 1, 2 and decryption 3, 4, 5. Key 2 is
  // crossed over because the middle stage runs opposite to the outer two.
  MakeDesSchedules(padded, s + 0 * n, s + 5 * n);       // E(k1), D(k1)
  MakeDesSchedules(padded + 8, s + 4 * n, s + 1 * n);   // E(k2), D(k2)
  MakeDesSchedules(padded + 16, s + 2 * n, s + 3 * n);  // E(k3), D(k3)
  SecureFill(padded, 0, sizeof(padded));
}

void TCipher_3DES::EncryptBlock(uint8_t* block) {
  const uint8_t* s = KeySchedule();
  DesCrypt(s, block);
  DesCrypt(s + kDesScheduleBytes, block);
  DesCrypt(s + 2 * kDesScheduleBytes, block);
}

void TCipher_3DES::DecryptBlock(uint8_t* block) {
  const uint8_t* s = KeySchedule();
  DesCrypt(s + 3 * kDesScheduleBytes, block);
  DesCrypt(s + 4 * kDesScheduleBytes, block);
  DesCrypt(s + 5 * kDesScheduleBytes, block);
}

// TCipher_3TDES.

TCipher_3TDES::TCipher_3TDES(const std::string& password, TProtection* next_coder)
    : TCipher_3DES(Class(), next_coder) {
  if (!password.empty()) InitKey(password, nullptr);
}

const TCipherClass& TCipher_3TDES::Class() {
  static const TCipherClass info{
      "TCipher_3TDES", {24, 24, 768}, nullptr, &NewCipherOf<TCipher_3TDES>};
  return info;
}

void TCipher_3TDES::EncryptBlock(uint8_t* block) {
  const uint8_t* s = KeySchedule();
  for (int stage = 0; stage < 3; ++stage) {
    // The exchange happens only between stages, so twice per block and not before the first or
    // after the last.
    if (stage > 0) SwapWords12(block);
    for (int i = 0; i < 3; ++i) DesCrypt(s + stage * kDesScheduleBytes, block + 8 * i);
  }
}

void TCipher_3TDES::DecryptBlock(uint8_t* block) {
  const uint8_t* s = KeySchedule();
  // Stage 3 undoes encryption stage 2, stage 4 undoes stage 1 and stage 5 undoes stage 0, with the
  // exchanges at the matching places in between.
  for (int stage = 3; stage < 6; ++stage) {
    if (stage > 3) SwapWords12(block);
    for (int i = 0; i < 3; ++i) DesCrypt(s + stage * kDesScheduleBytes, block + 8 * i);
  }
}

}  // namespace vel
