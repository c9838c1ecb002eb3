/*
 * Computes MD4, RIPEMD-128 and RIPEMD-256 digests and lets them run as coder passes. Feed cuts the
 * input into 64-byte blocks for the virtual Compress, and Finish pads the last one, so the RIPEMD
 * classes replace only the compression and, for the 256-bit one, the start values. The pass
 * methods of THash drive the same calls: StartPass resets the state, ProcessChunk feeds data or
 * overwrites it with digests, and FinishPass completes or drops the result. The digest is read
 * straight from the chaining state, so Start destroys it.
 */
#include "engine/crypto/hash.h"

#include <bit>
#include <cstring>

#include "engine/crypto/byte_order.h"

namespace vel {

namespace {

inline uint32_t Rol(uint32_t x, int n) { return std::rotl(x, n); }

// Copies the block as it lies in memory, so block need not be aligned, but the words come out
// right only on a little-endian host. Finish and Digest rely on the same byte order.
inline void LoadWords(const uint8_t* block, uint32_t* x) { std::memcpy(x, block, 64); }

// Digests of "abc", each class's self-test block.
constexpr uint8_t kMD4Abc[16] = {0xa4, 0x48, 0x01, 0x7a, 0xaf, 0x21, 0xd8, 0x52,
                                 0x5f, 0xc1, 0x0a, 0xe8, 0x7a, 0xa6, 0x72, 0x9d};
constexpr uint8_t kRipeMD128Abc[16] = {0xc1, 0x4a, 0x12, 0x19, 0x9c, 0x66, 0xe4, 0xba,
                                       0x84, 0x63, 0x6b, 0x0f, 0x69, 0x14, 0x4c, 0x77};
constexpr uint8_t kRipeMD256Abc[32] = {
    0xaf, 0xbd, 0x6e, 0x22, 0x8b, 0x9d, 0x8c, 0xbb, 0xce, 0xf5, 0xca, 0x2d, 0x03, 0xe6, 0xdb, 0xa1,
    0x0a, 0xc0, 0xbc, 0x7d, 0xcb, 0xe4, 0x68, 0x0e, 0x1e, 0x42, 0xd2, 0xe9, 0x75, 0x45, 0x9b, 0x65};
// Gives the base class a valid address to return although its digest size is 0.
constexpr uint8_t kNoAnswer[1] = {0};

// RIPEMD message word order and rotation amounts of the first four rounds, left (R, S)
// and right (RR, SS) lines.
constexpr uint8_t kR[64] = {0, 1,  2,  3,  4,  5,  6,  7, 8,  9, 10, 11, 12, 13, 14, 15,
                            7, 4,  13, 1,  10, 6,  15, 3, 12, 0, 9,  5,  2,  14, 11, 8,
                            3, 10, 14, 4,  9,  15, 8,  1, 2,  7, 0,  6,  13, 11, 5,  12,
                            1, 9,  11, 10, 0,  8,  12, 4, 13, 3, 7,  15, 14, 5,  6,  2};
constexpr uint8_t kRR[64] = {5,  14, 7, 0, 9, 2,  11, 4,  13, 6,  15, 8,  1,  10, 3,  12,
                             6,  11, 3, 7, 0, 13, 5,  10, 14, 15, 8,  12, 4,  9,  1,  2,
                             15, 5,  1, 3, 7, 14, 6,  9,  11, 8,  12, 2,  10, 0,  4,  13,
                             8,  6,  4, 1, 3, 11, 15, 0,  5,  12, 2,  13, 9,  7,  10, 14};
constexpr uint8_t kS[64] = {11, 14, 15, 12, 5,  8,  7,  9,  11, 13, 14, 15, 6,  7,  9,  8,
                            7,  6,  8,  13, 11, 9,  7,  15, 7,  12, 15, 9,  11, 7,  13, 12,
                            11, 13, 6,  7,  14, 9,  13, 15, 14, 8,  13, 6,  5,  12, 7,  5,
                            11, 12, 14, 15, 14, 15, 9,  8,  9,  14, 5,  6,  8,  6,  5,  12};
constexpr uint8_t kSS[64] = {8,  9,  9,  11, 13, 15, 15, 5,  7,  7,  8,  11, 14, 14, 12, 6,
                             9,  13, 15, 7,  12, 8,  9,  11, 7,  7,  12, 7,  6,  15, 13, 11,
                             9,  7,  15, 11, 8,  6,  6,  14, 12, 13, 5,  14, 13, 13, 7,  5,
                             15, 5,  8,  11, 14, 14, 6,  14, 6,  9,  12, 9,  12, 5,  15, 8};
constexpr uint32_t kKLeft[4] = {0x00000000, 0x5A827999, 0x6ED9EBA1, 0x8F1BBCDC};
constexpr uint32_t kKRight[4] = {0x50A28BE6, 0x5C4DD124, 0x6D703EF3, 0x00000000};

// The left line calls this with j = round and the right line with 3 - round, so the two run
// through the functions in opposite order: in round 0 the left uses the plain XOR and the right
// the default case.
inline uint32_t RipeF(int j, uint32_t x, uint32_t y, uint32_t z) {
  switch (j) {
    case 0:
      return x ^ y ^ z;
    case 1:
      return (x & y) | (~x & z);
    case 2:
      return (x | ~y) ^ z;
    default:
      return (x & z) | (y & ~z);
  }
}

// One RIPEMD-128-style step on (a, b, c, d) of one line.
inline void RipeStep(uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d, uint32_t f, uint32_t x,
                     uint32_t k, int s) {
  // t is computed before the shift because it needs the old a, while b must move to c before t
  // replaces it.
  uint32_t t = Rol(a + f + x + k, s);
  a = d;
  d = c;
  c = b;
  b = t;
}

// Both lines of one round (0..3) of RIPEMD-128/256.
inline void RipeRound(int round, const uint32_t* x, uint32_t& a, uint32_t& b, uint32_t& c,
                      uint32_t& d, uint32_t& aa, uint32_t& bb, uint32_t& cc, uint32_t& dd) {
  // i indexes the 64-entry tables directly. Round 2 covers entries 32 to 47, so its first step
  // takes word 3 rotated by 11 on the left and word 15 rotated by 9 on the right, both from the
  // same block.
  for (int i = round * 16; i < round * 16 + 16; ++i) {
    RipeStep(a, b, c, d, RipeF(round, b, c, d), x[kR[i]], kKLeft[round], kS[i]);
    RipeStep(aa, bb, cc, dd, RipeF(3 - round, bb, cc, dd), x[kRR[i]], kKRight[round], kSS[i]);
  }
}

THash* NewMD4() { return new THash_MD4(); }
THash* NewRipeMD128() { return new THash_RipeMD128(); }
THash* NewRipeMD256() { return new THash_RipeMD256(); }
THash* NewBaseHash() { return new THash(); }

}  // namespace

// THash.

const THashClass& THash::ClassInfo() const {
  static const THashClass info{"THash", 0, &NewBaseHash};
  return info;
}

const uint8_t* THash::KnownAnswer() const { return kNoAnswer; }

// The cast exposes constant data as writable. With a digest size of 0 the base class's own passes
// have no bytes to write there; a class with a real digest has to override this.
uint8_t* THash::Digest() { return const_cast<uint8_t*>(KnownAnswer()); }

THash::~THash() = default;

void THash::StartPass(TCoderAction action) {
  // Refused before Start, so a rejected pass leaves the current digest state as it was. An action
  // that is not enabled is not refused and goes on to TProtection.
  if ((action == caEncrypt || action == caDecrypt) && HasAction(EnabledActions(), action)) {
    throw EProtection(CryptoFormat(crypto_messages::kHashCannotEncrypt, ClassName()));
  }
  Start();
  // Has to follow Start, which would reset these bytes. In the digest classes Digest() is the
  // chaining state itself, so an erase pass begins from this fill instead of the fixed start
  // values.
  if (action == caErase) LcgFill(ClockSeed(), Digest(), DigestSize());
  TProtection::StartPass(action);
}

void THash::FinishPass(TCoderAction action) {
  TProtection::FinishPass(action);
  // A digest pass leaves its result readable at Digest() until the next Start. After other actions
  // the state is only a by-product and is reset.
  if (action == caDigest) {
    Finish();
  } else {
    Start();
  }
}

void THash::ProcessChunk(uint8_t* data, int32_t size, TCoderAction action) {
  bool enabled = HasAction(EnabledActions(), action);
  if ((action == caEncrypt || action == caDecrypt) && enabled) {
    throw EProtection(CryptoFormat(crypto_messages::kHashCannotEncrypt, ClassName()));
  }
  // TProtection's handling comes before the hashing, except for caDecrypt, where it comes last.
  if (action != caDecrypt) TProtection::ProcessChunk(data, size, action);
  if (enabled && data != nullptr && size > 0) {
    int32_t b = DigestSize();
    if (action == caDigest) {
      Feed(data, size);
    } else if ((action == caOneWay || action == caErase) && b > 0) {
      // Replaces the data piece by piece with digests. Start is not called in between, so each
      // piece's output depends on all pieces before it. With a 16-byte digest, 40 bytes go as 16,
      // 16 and 8, the last taking only the first 8 digest bytes. Chunk sizes therefore affect the
      // result. The b > 0 test above keeps a zero digest size from looping forever.
      for (int32_t done = 0; done < size;) {
        int32_t n = std::min(b, size - done);
        Feed(data + done, n);
        Finish();
        std::memcpy(data + done, Digest(), static_cast<size_t>(n));
        done += n;
      }
    }
  }
  if (action == caDecrypt) TProtection::ProcessChunk(data, size, action);
}

// THash_MD4.

THash_MD4::THash_MD4(TProtection* next_coder) : THash(next_coder) { THash_MD4::Start(); }

THash_MD4::~THash_MD4() {
  // The digest (and any key material hashed into it) does not outlive the object.
  SecureFill(state_, 0, sizeof(state_));
  SecureFill(pending_, 0, sizeof(pending_));
}

const THashClass& THash_MD4::Class() {
  static const THashClass info{"THash_MD4", 16, &NewMD4};
  return info;
}

const uint8_t* THash_MD4::KnownAnswer() const { return kMD4Abc; }

void THash_MD4::Start() {
  std::memset(pending_, 0, sizeof(pending_));
  // Clears all ten words, including those MD4 does not use; THash_RipeMD256::Start sets words 4 to
  // 7 after this.
  std::memset(state_, 0, sizeof(state_));
  state_[0] = 0x67452301;
  state_[1] = 0xEFCDAB89;
  state_[2] = 0x98BADCFE;
  state_[3] = 0x10325476;
  byte_count_ = 0;
}

void THash_MD4::Feed(const void* data, int32_t size) {
  if (size <= 0 || data == nullptr) return;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  // The fill level of pending_ is not stored but follows from byte_count_, so it must be taken
  // before the count grows. With 60 bytes fed, a Feed of 70 uses 4 to complete the pending block,
  // compresses 64 directly from the input and keeps 2, matching 130 % 64.
  uint32_t i = static_cast<uint32_t>(byte_count_ % 64);
  byte_count_ += static_cast<uint64_t>(size);
  if (i > 0) {
    uint32_t room = 64 - i;
    if (static_cast<uint32_t>(size) < room) {
      std::memcpy(pending_ + i, p, static_cast<size_t>(size));
      return;
    }
    std::memcpy(pending_ + i, p, room);
    Compress(pending_);
    p += room;
    size -= static_cast<int32_t>(room);
  }
  while (size >= 64) {
    Compress(p);
    p += 64;
    size -= 64;
  }
  if (size > 0) std::memcpy(pending_, p, static_cast<size_t>(size));
}

void THash_MD4::Finish() {
  uint32_t i = static_cast<uint32_t>(byte_count_ % 64);
  pending_[i++] = 0x80;
  // The length needs the last 8 bytes of a block. With 55 pending bytes the marker makes i = 56
  // and one block is enough; with 56 it makes i = 57, so this block is zero-filled and compressed
  // and the length goes into a second one.
  if (i > 56) {
    std::memset(pending_ + i, 0, 64 - i);
    Compress(pending_);
    i = 0;
  }
  std::memset(pending_ + i, 0, 56 - i);
  uint64_t bits = byte_count_ * 8;
  std::memcpy(pending_ + 56, &bits, 8);
  Compress(pending_);
  // The zeros also affect results. byte_count_ is kept, so when ProcessChunk feeds again without
  // Start, new bytes land at byte_count_ % 64 behind these zeros; other contents there would
  // change the caOneWay output.
  SecureFill(pending_, 0, sizeof(pending_));
}

void THash_MD4::Compress(const uint8_t* block) {
  uint32_t x[16];
  LoadWords(block, x);
  uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
  auto f = [](uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (~x & z); };
  // Majority: a result bit is set when at least two of the three inputs have it set.
  auto g = [](uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (x & z) | (y & z); };
  auto h = [](uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; };
  static constexpr int kS1[4] = {3, 7, 11, 19};
  static constexpr int kS2[4] = {3, 5, 9, 13};
  static constexpr int kS3[4] = {3, 9, 11, 15};
  static constexpr int kOrder2[16] = {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15};
  static constexpr int kOrder3[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
  // Each step updates one of a, d, c, b in turn, the others rotating through.
  auto step = [](uint32_t& w, uint32_t fx, uint32_t word, uint32_t k, int s) {
    w = Rol(w + fx + word + k, s);
  };
  for (int i = 0; i < 16; i += 4) {
    step(a, f(b, c, d), x[i], 0, kS1[0]);
    step(d, f(a, b, c), x[i + 1], 0, kS1[1]);
    step(c, f(d, a, b), x[i + 2], 0, kS1[2]);
    step(b, f(c, d, a), x[i + 3], 0, kS1[3]);
  }
  for (int i = 0; i < 16; i += 4) {
    // Each step reads the register the previous one has just changed, so the four cannot be
    // reordered. kOrder2 walks the block by columns: i = 4 takes words 1, 5, 9 and 13.
    step(a, g(b, c, d), x[kOrder2[i]], 0x5A827999, kS2[0]);
    step(d, g(a, b, c), x[kOrder2[i + 1]], 0x5A827999, kS2[1]);
    step(c, g(d, a, b), x[kOrder2[i + 2]], 0x5A827999, kS2[2]);
    step(b, g(c, d, a), x[kOrder2[i + 3]], 0x5A827999, kS2[3]);
  }
  for (int i = 0; i < 16; i += 4) {
    step(a, h(b, c, d), x[kOrder3[i]], 0x6ED9EBA1, kS3[0]);
    step(d, h(a, b, c), x[kOrder3[i + 1]], 0x6ED9EBA1, kS3[1]);
    step(c, h(d, a, b), x[kOrder3[i + 2]], 0x6ED9EBA1, kS3[2]);
    step(b, h(c, d, a), x[kOrder3[i + 3]], 0x6ED9EBA1, kS3[3]);
  }
  // Adds to the incoming state instead of replacing it, which chains each block to those before
  // it.
  state_[0] += a;
  state_[1] += b;
  state_[2] += c;
  state_[3] += d;
}

// THash_RipeMD128.

const THashClass& THash_RipeMD128::Class() {
  static const THashClass info{"THash_RipeMD128", 16, &NewRipeMD128};
  return info;
}

const uint8_t* THash_RipeMD128::KnownAnswer() const { return kRipeMD128Abc; }

void THash_RipeMD128::Compress(const uint8_t* block) {
  uint32_t x[16];
  LoadWords(block, x);
  uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
  uint32_t aa = a, bb = b, cc = c, dd = d;
  for (int round = 0; round < 4; ++round) RipeRound(round, x, a, b, c, d, aa, bb, cc, dd);
  // The lines are combined crosswise, each word taking the old value of its neighbour. t holds the
  // new word 0 back because the old one is still needed for word 3.
  uint32_t t = state_[1] + c + dd;
  state_[1] = state_[2] + d + aa;
  state_[2] = state_[3] + a + bb;
  state_[3] = state_[0] + b + cc;
  state_[0] = t;
}

// THash_RipeMD256.

THash_RipeMD256::THash_RipeMD256(TProtection* next_coder) : THash_MD4(next_coder) {
  // The parent constructor runs only its own Start, which leaves words 4 to 7 zero, so this
  // class's Start must follow.
  THash_RipeMD256::Start();
}

const THashClass& THash_RipeMD256::Class() {
  static const THashClass info{"THash_RipeMD256", 32, &NewRipeMD256};
  return info;
}

const uint8_t* THash_RipeMD256::KnownAnswer() const { return kRipeMD256Abc; }

void THash_RipeMD256::Start() {
  THash_MD4::Start();
  state_[4] = 0x76543210;
  state_[5] = 0xFEDCBA98;
  state_[6] = 0x89ABCDEF;
  state_[7] = 0x01234567;
}

void THash_RipeMD256::Compress(const uint8_t* block) {
  uint32_t x[16];
  LoadWords(block, x);
  uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
  uint32_t aa = state_[4], bb = state_[5], cc = state_[6], dd = state_[7];
  RipeRound(0, x, a, b, c, d, aa, bb, cc, dd);
  // After each round one register changes lines: a, then b, c and d. Without these swaps the two
  // halves of the digest would be computed independently, because here each line is added back
  // only to its own four state words.
  std::swap(a, aa);
  RipeRound(1, x, a, b, c, d, aa, bb, cc, dd);
  std::swap(b, bb);
  RipeRound(2, x, a, b, c, d, aa, bb, cc, dd);
  std::swap(c, cc);
  RipeRound(3, x, a, b, c, d, aa, bb, cc, dd);
  std::swap(d, dd);
  state_[0] += a;
  state_[1] += b;
  state_[2] += c;
  state_[3] += d;
  state_[4] += aa;
  state_[5] += bb;
  state_[6] += cc;
  state_[7] += dd;
}

}  // namespace vel
