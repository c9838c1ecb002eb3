#include "engine/crypto/cipher_square.h"

#include <bit>
#include <cstring>

#include "engine/crypto/byte_order.h"

namespace vel {

namespace {

constexpr int kRounds = 8;
constexpr int kDecryptKeyOffset = 144;
// The field: GF(2^8) modulo x^8 + x^7 + x^6 + x^5 + x^4 + x^2 + 1.
constexpr uint16_t kPoly = 0x1F5;
// gamma: inversion in the field, then the affine map whose columns (images of the bits
// 0..7) are these, then xor 0xB1.
constexpr uint8_t kAffineColumns[8] = {0x7F, 0xDA, 0xBC, 0x78, 0xF0, 0x60, 0xC0, 0x80};
constexpr uint8_t kAffineConstant = 0xB1;
// theta multiplies each row by c(x) = 2 + x + x^2 + 3x^3 modulo x^4 + 1; its inverse by
// d(x) = 0E + 09x + 0Dx^2 + 0Bx^3.
constexpr uint8_t kC[4] = {0x02, 0x01, 0x01, 0x03};
constexpr uint8_t kD[4] = {0x0E, 0x09, 0x0D, 0x0B};

// Key 000102..0f, plaintext 000102..0f.
constexpr uint8_t kKnownAnswer[16] = {0x7C, 0x34, 0x91, 0xD9, 0x49, 0x94, 0xE7, 0x0F,
                                      0x0E, 0xC2, 0xE7, 0xA5, 0xCC, 0xB5, 0xA1, 0x4F};

uint8_t GfMul(uint8_t a, uint8_t b) {
  uint16_t x = a, p = 0;
  while (b != 0) {
    if (b & 1) p ^= x;
    x <<= 1;
    if (x & 0x100) x ^= kPoly;
    b >>= 1;
  }
  return static_cast<uint8_t>(p);
}

// Row tables: t[k][v] is what input position k holding v contributes to the four bytes of
// a row (little-endian word) after the byte map and the row multiplication.
struct SquareTables {
  uint8_t se[256];
  uint8_t sd[256];
  uint32_t te[4][256];  // gamma, then theta
  uint32_t td[4][256];  // gamma^-1, then theta^-1

  SquareTables() {
    for (int x = 0; x < 256; ++x) {
      uint8_t inv = 0;
      for (int y = 1; x != 0 && y < 256; ++y) {
        if (GfMul(static_cast<uint8_t>(x), static_cast<uint8_t>(y)) == 1) {
          inv = static_cast<uint8_t>(y);
          break;
        }
      }
      uint8_t s = kAffineConstant;
      for (int bit = 0; bit < 8; ++bit) {
        if ((inv >> bit) & 1) s ^= kAffineColumns[bit];
      }
      se[x] = s;
      sd[s] = static_cast<uint8_t>(x);
    }
    for (int v = 0; v < 256; ++v) {
      uint32_t e = 0, d = 0;
      for (int j = 0; j < 4; ++j) {
        e |= uint32_t{GfMul(kC[j], se[v])} << (8 * j);
        d |= uint32_t{GfMul(kD[j], sd[v])} << (8 * j);
      }
      for (int k = 0; k < 4; ++k) {
        te[k][v] = std::rotl(e, 8 * k);
        td[k][v] = std::rotl(d, 8 * k);
      }
    }
  }
};

const SquareTables& Tables() {
  static const SquareTables tables;
  return tables;
}

// theta on one row held as four bytes.
void ThetaRow(const uint8_t* in, uint8_t* out) {
  uint8_t r[4];
  for (int j = 0; j < 4; ++j) {
    r[j] = 0;
    for (int k = 0; k < 4; ++k) r[j] ^= GfMul(kC[(j - k + 4) % 4], in[k]);
  }
  std::memcpy(out, r, 4);
}

void Theta(const uint8_t* in, uint8_t* out) {
  for (int i = 0; i < 4; ++i) ThetaRow(in + 4 * i, out + 4 * i);
}

inline uint32_t Byte(uint32_t row, int i) { return (row >> (8 * i)) & 0xFF; }

// One inner round: row i of the result combines column i of the state.
inline void Round(const uint32_t (*t)[256], const uint32_t* x, uint32_t* y, const uint8_t* key) {
  for (int i = 0; i < 4; ++i) {
    y[i] = t[0][Byte(x[0], i)] ^ t[1][Byte(x[1], i)] ^ t[2][Byte(x[2], i)] ^ t[3][Byte(x[3], i)] ^
           Load32(key + 4 * i);
  }
}

// Last round: byte map and transposition, then the key.
inline void LastRound(const uint8_t* s, const uint32_t* x, uint8_t* out, const uint8_t* key) {
  for (int i = 0; i < 4; ++i) {
    uint32_t row = s[Byte(x[0], i)] | (uint32_t{s[Byte(x[1], i)]} << 8) |
                   (uint32_t{s[Byte(x[2], i)]} << 16) | (uint32_t{s[Byte(x[3], i)]} << 24);
    Store32(out + 4 * i, row ^ Load32(key + 4 * i));
  }
}

void Crypt(const uint32_t (*t)[256], const uint8_t* s, const uint8_t* keys, uint8_t* block) {
  uint32_t x[4], y[4];
  for (int i = 0; i < 4; ++i) x[i] = Load32(block + 4 * i) ^ Load32(keys + 4 * i);
  for (int r = 1; r < kRounds; ++r) {
    Round(t, x, y, keys + 16 * r);
    std::memcpy(x, y, sizeof(x));
  }
  LastRound(s, x, block, keys + 16 * kRounds);
}

}  // namespace

TCipher_Square::TCipher_Square(const std::string& password, TProtection* next_coder)
    : TCipher(Class(), next_coder) {
  if (!password.empty()) InitKey(password, nullptr);
}

const TCipherClass& TCipher_Square::Class() {
  static const TCipherClass info{
      "TCipher_Square", {16, 16, 288}, kKnownAnswer, &NewCipherOf<TCipher_Square>};
  return info;
}

void TCipher_Square::BuildKeySchedule(const uint8_t* key, int32_t key_length) {
  uint8_t k[kRounds + 1][16] = {};
  if (key_length > 0) std::memcpy(k[0], key, static_cast<size_t>(key_length));
  // Key evolution: row 0 takes row 3 rotated by one byte and the round constant x^(t-1);
  // each further row takes the new row before it.
  for (int t = 1; t <= kRounds; ++t) {
    const uint8_t* p = k[t - 1];
    uint8_t* n = k[t];
    for (int j = 0; j < 4; ++j) n[j] = p[j] ^ p[12 + (j + 1) % 4];
    n[0] ^= static_cast<uint8_t>(1u << (t - 1));
    for (int i = 1; i < 4; ++i) {
      for (int j = 0; j < 4; ++j) n[4 * i + j] = p[4 * i + j] ^ n[4 * (i - 1) + j];
    }
  }
  uint8_t* e = MutableKeySchedule();
  uint8_t* d = e + kDecryptKeyOffset;
  for (int t = 0; t < kRounds; ++t) Theta(k[t], e + 16 * t);
  std::memcpy(e + 16 * kRounds, k[kRounds], 16);
  for (int t = 0; t < kRounds; ++t) std::memcpy(d + 16 * t, k[kRounds - t], 16);
  Theta(k[0], d + 16 * kRounds);
  SecureFill(k, 0, sizeof(k));
}

void TCipher_Square::EncryptBlock(uint8_t* block) {
  const SquareTables& t = Tables();
  Crypt(t.te, t.se, KeySchedule(), block);
}

void TCipher_Square::DecryptBlock(uint8_t* block) {
  const SquareTables& t = Tables();
  Crypt(t.td, t.sd, KeySchedule() + kDecryptKeyOffset, block);
}

}  // namespace vel
