#include "engine/crypto/cipher_rijndael.h"

#include <bit>
#include <cstring>

#include "engine/crypto/byte_order.h"

namespace vel {

namespace {

constexpr TCipherDimensions kDimensions{16, 32, 480};
constexpr int kDecryptKeyOffset = 240;

// FIPS-197 C.1 (AES-128): key 000102..0f, plaintext 00112233..ff.
constexpr uint8_t kKnownAnswer[16] = {0x69, 0xc4, 0xe0, 0xd8, 0x6a, 0x7b, 0x04, 0x30,
                                      0xd8, 0xcd, 0xb7, 0x80, 0x70, 0xb4, 0xc5, 0x5a};

uint8_t XTime(uint8_t x) { return static_cast<uint8_t>((x << 1) ^ ((x & 0x80) ? 0x1B : 0)); }

uint8_t GfMul(uint8_t a, uint8_t b) {
  uint8_t p = 0;
  while (b != 0) {
    if (b & 1) p ^= a;
    a = XTime(a);
    b >>= 1;
  }
  return p;
}

// The AES tables, computed once from the field: S-box and its inverse, and the round
// tables with the column mixing folded in (words little-endian, row 0 in the low byte).
struct AesTables {
  uint8_t sbox[256];
  uint8_t inv_sbox[256];
  uint32_t te[4][256];
  uint32_t td[4][256];

  AesTables() {
    for (int x = 0; x < 256; ++x) {
      uint8_t inv = 0;
      if (x != 0) {
        for (int y = 1; y < 256; ++y) {
          if (GfMul(static_cast<uint8_t>(x), static_cast<uint8_t>(y)) == 1) {
            inv = static_cast<uint8_t>(y);
            break;
          }
        }
      }
      uint8_t s = inv;
      for (int r = 1; r <= 4; ++r) s ^= static_cast<uint8_t>(std::rotl(inv, r));
      s ^= 0x63;
      sbox[x] = s;
      inv_sbox[s] = static_cast<uint8_t>(x);
    }
    for (int x = 0; x < 256; ++x) {
      uint8_t s = sbox[x];
      uint32_t e =
          GfMul(s, 2) | (uint32_t{s} << 8) | (uint32_t{s} << 16) | (uint32_t{GfMul(s, 3)} << 24);
      uint8_t i = inv_sbox[x];
      uint32_t d = GfMul(i, 14) | (uint32_t{GfMul(i, 9)} << 8) | (uint32_t{GfMul(i, 13)} << 16) |
                   (uint32_t{GfMul(i, 11)} << 24);
      for (int r = 0; r < 4; ++r) {
        te[r][x] = std::rotl(e, 8 * r);
        td[r][x] = std::rotl(d, 8 * r);
      }
    }
  }
};

const AesTables& Tables() {
  static const AesTables tables;
  return tables;
}

bool use_aes_ni = aesni::Available();

// One column of a table round: byte r of word r through table r, the four words xored.
inline uint32_t TableColumn(const uint32_t (&table)[4][256], uint32_t w0, uint32_t w1, uint32_t w2,
                            uint32_t w3) {
  return table[0][w0 & 0xFF] ^ table[1][(w1 >> 8) & 0xFF] ^ table[2][(w2 >> 16) & 0xFF] ^
         table[3][w3 >> 24];
}

// One column of the last round: substitution and row shift alone.
inline uint32_t BoxColumn(const uint8_t* box, uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3) {
  return box[w0 & 0xFF] | (uint32_t{box[(w1 >> 8) & 0xFF]} << 8) |
         (uint32_t{box[(w2 >> 16) & 0xFF]} << 16) | (uint32_t{box[w3 >> 24]} << 24);
}

uint32_t SubWord(uint32_t w) { return BoxColumn(Tables().sbox, w, w, w, w); }

// RotWord on a little-endian word: bytes (b0 b1 b2 b3) become (b1 b2 b3 b0).
uint32_t RotWord(uint32_t w) { return std::rotr(w, 8); }

uint32_t InvMixColumn(uint32_t w) {
  const AesTables& t = Tables();
  return t.td[0][t.sbox[w & 0xFF]] ^ t.td[1][t.sbox[(w >> 8) & 0xFF]] ^
         t.td[2][t.sbox[(w >> 16) & 0xFF]] ^ t.td[3][t.sbox[w >> 24]];
}

// The table rounds over one block, in place. kWord1 and kWord3 are the byte offsets of the
// block's columns 1 and 3 (4 and 12 to encrypt, swapped to decrypt); as template arguments
// they cost nothing at run time.
template <int kWord1, int kWord3>
inline void TableRounds(const uint32_t (&table)[4][256], const uint8_t* box, const uint8_t* rk,
                        int rounds, uint8_t* block) {
  uint32_t s0 = Load32(block) ^ Load32(rk), s1 = Load32(block + kWord1) ^ Load32(rk + kWord1),
           s2 = Load32(block + 8) ^ Load32(rk + 8),
           s3 = Load32(block + kWord3) ^ Load32(rk + kWord3);
  for (int r = 1; r < rounds; ++r) {
    const uint8_t* k = rk + 16 * r;
    const uint32_t t0 = TableColumn(table, s0, s1, s2, s3) ^ Load32(k);
    const uint32_t t1 = TableColumn(table, s1, s2, s3, s0) ^ Load32(k + kWord1);
    const uint32_t t2 = TableColumn(table, s2, s3, s0, s1) ^ Load32(k + 8);
    const uint32_t t3 = TableColumn(table, s3, s0, s1, s2) ^ Load32(k + kWord3);
    s0 = t0;
    s1 = t1;
    s2 = t2;
    s3 = t3;
  }
  const uint8_t* k = rk + 16 * rounds;
  Store32(block, BoxColumn(box, s0, s1, s2, s3) ^ Load32(k));
  Store32(block + kWord1, BoxColumn(box, s1, s2, s3, s0) ^ Load32(k + kWord1));
  Store32(block + 8, BoxColumn(box, s2, s3, s0, s1) ^ Load32(k + 8));
  Store32(block + kWord3, BoxColumn(box, s3, s0, s1, s2) ^ Load32(k + kWord3));
}

}  // namespace

TCipher_Rijndael::TCipher_Rijndael(const std::string& password, TProtection* next_coder)
    : TCipher(Class(), next_coder) {
  if (!password.empty()) InitKey(password, nullptr);
}

const TCipherClass& TCipher_Rijndael::Class() {
  static const TCipherClass info{"TCipher_Rijndael", kDimensions, kKnownAnswer,
                                 &NewCipherOf<TCipher_Rijndael>};
  return info;
}

bool TCipher_Rijndael::UsesAesNi() { return use_aes_ni; }

void TCipher_Rijndael::SetAesNiEnabled(bool enabled) { use_aes_ni = enabled && aesni::Available(); }

void TCipher_Rijndael::BuildKeySchedule(const uint8_t* key, int32_t key_length) {
  uint8_t padded[32] = {};
  if (key_length > 0) std::memcpy(padded, key, static_cast<size_t>(key_length));
  int nk = key_length <= 16 ? 4 : key_length <= 24 ? 6 : 8;
  rounds_ = nk + 6;
  const int total = 4 * (rounds_ + 1);
  uint32_t w[64] = {};
  for (int i = 0; i < nk; ++i) w[i] = Load32(padded + 4 * i);
  uint32_t rcon = 1;
  if (nk < 8 || published_expansion_) {
    for (int i = nk; i < total; ++i) {
      uint32_t t = w[i - 1];
      if (i % nk == 0) {
        t = SubWord(RotWord(t)) ^ rcon;
        rcon = XTime(static_cast<uint8_t>(rcon));
      } else if (nk > 6 && i % nk == 4) {
        t = SubWord(t);
      }
      w[i] = w[i - nk] ^ t;
    }
  } else {
    // The library's own 32-byte expansion (see the header), one group of eight at a time.
    uint32_t g[8];
    std::memcpy(g, w, sizeof(g));
    for (int base = 8; base < total; base += 8) {
      g[0] ^= SubWord(RotWord(g[7])) ^ rcon;
      rcon = XTime(static_cast<uint8_t>(rcon));
      for (int j = 1; j < 8; ++j) g[j] ^= g[j - 1];
      g[4] ^= SubWord(g[3]);
      for (int j = 5; j < 8; ++j) g[j] ^= g[j - 1];
      std::memcpy(w + base, g, sizeof(g));
    }
    SecureFill(g, 0, sizeof(g));
  }
  uint8_t* ek = MutableKeySchedule();
  uint8_t* dk = ek + kDecryptKeyOffset;
  for (int i = 0; i < total; ++i) Store32(ek + 4 * i, w[i]);
  for (int r = 0; r <= rounds_; ++r) {
    for (int c = 0; c < 4; ++c) {
      uint32_t word = w[4 * (rounds_ - r) + c];
      if (r > 0 && r < rounds_) word = InvMixColumn(word);
      Store32(dk + 16 * r + 4 * c, word);
    }
  }
  SecureFill(w, 0, sizeof(w));
  SecureFill(padded, 0, sizeof(padded));
}

void TCipher_Rijndael::EncryptBlock(uint8_t* block) {
  const uint8_t* rk = KeySchedule();
  if (use_aes_ni) {
    aesni::EncryptBlocks(rk, rounds_, block, 1);
    return;
  }
  const AesTables& t = Tables();
  TableRounds<4, 12>(t.te, t.sbox, rk, rounds_, block);
}

void TCipher_Rijndael::DecryptBlock(uint8_t* block) {
  const uint8_t* rk = KeySchedule() + kDecryptKeyOffset;
  if (use_aes_ni) {
    aesni::DecryptBlocks(rk, rounds_, block, 1);
    return;
  }
  const AesTables& t = Tables();
  // The inverse cipher is the same rounds with columns 1 and 3 trading places: its row
  // shifts turn the other way.
  TableRounds<12, 4>(t.td, t.inv_sbox, rk, rounds_, block);
}

void TCipher_Rijndael::EncryptBlocks(uint8_t* data, int32_t count) {
  if (use_aes_ni) {
    aesni::EncryptBlocks(KeySchedule(), rounds_, data, count);
  } else {
    TCipher::EncryptBlocks(data, count);
  }
}

void TCipher_Rijndael::DecryptBlocks(uint8_t* data, int32_t count) {
  if (use_aes_ni) {
    aesni::DecryptBlocks(KeySchedule() + kDecryptKeyOffset, rounds_, data, count);
  } else {
    TCipher::DecryptBlocks(data, count);
  }
}

void TCipher_Rijndael::XorFeedbackEncryptBlocks(const uint8_t* source, uint8_t* destination,
                                                int32_t count) {
  if (use_aes_ni) {
    aesni::XorFeedbackEncrypt(KeySchedule(), rounds_, source, destination, count, FeedbackBlock());
  } else {
    TCipher::XorFeedbackEncryptBlocks(source, destination, count);
  }
}

}  // namespace vel
