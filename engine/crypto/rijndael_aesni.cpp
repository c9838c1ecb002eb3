// AES rounds on the AES-NI instructions. Only this file is compiled for them (through
// target attributes), and its functions run only after Available() said yes, so the
// program still runs on processors without AES-NI.
#include <cpuid.h>
#include <immintrin.h>

#include "engine/crypto/cipher_rijndael.h"

namespace vel::aesni {

bool Available() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return false;
  return (ecx & bit_AES) != 0 && (ecx & bit_SSE4_1) != 0;
}

#define VEL_AESNI __attribute__((target("aes,sse4.1")))

namespace {

VEL_AESNI inline __m128i Key(const uint8_t* round_keys, int r) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(round_keys + 16 * r));
}

// The forward and the inverse rounds; everything else about the two directions is the same.
struct Forward {
  VEL_AESNI static __m128i Round(__m128i x, __m128i k) { return _mm_aesenc_si128(x, k); }
  VEL_AESNI static __m128i Last(__m128i x, __m128i k) { return _mm_aesenclast_si128(x, k); }
};
struct Inverse {
  VEL_AESNI static __m128i Round(__m128i x, __m128i k) { return _mm_aesdec_si128(x, k); }
  VEL_AESNI static __m128i Last(__m128i x, __m128i k) { return _mm_aesdeclast_si128(x, k); }
};

template <typename Direction>
VEL_AESNI inline __m128i CodeOne(__m128i x, const __m128i* k, int rounds) {
  x = _mm_xor_si128(x, k[0]);
  for (int r = 1; r < rounds; ++r) x = Direction::Round(x, k[r]);
  return Direction::Last(x, k[rounds]);
}

// Four blocks at a time, interleaved so the rounds of one hide the latency of the others.
template <typename Direction>
VEL_AESNI inline void CodeBlocks(const uint8_t* round_keys, int rounds, uint8_t* data,
                                 int32_t count) {
  __m128i k[15];
  for (int r = 0; r <= rounds; ++r) k[r] = Key(round_keys, r);
  auto* p = reinterpret_cast<__m128i*>(data);
  int32_t i = 0;
  for (; i + 4 <= count; i += 4) {
    __m128i a = _mm_xor_si128(_mm_loadu_si128(p + i), k[0]);
    __m128i b = _mm_xor_si128(_mm_loadu_si128(p + i + 1), k[0]);
    __m128i c = _mm_xor_si128(_mm_loadu_si128(p + i + 2), k[0]);
    __m128i d = _mm_xor_si128(_mm_loadu_si128(p + i + 3), k[0]);
    for (int r = 1; r < rounds; ++r) {
      a = Direction::Round(a, k[r]);
      b = Direction::Round(b, k[r]);
      c = Direction::Round(c, k[r]);
      d = Direction::Round(d, k[r]);
    }
    _mm_storeu_si128(p + i, Direction::Last(a, k[rounds]));
    _mm_storeu_si128(p + i + 1, Direction::Last(b, k[rounds]));
    _mm_storeu_si128(p + i + 2, Direction::Last(c, k[rounds]));
    _mm_storeu_si128(p + i + 3, Direction::Last(d, k[rounds]));
  }
  for (; i < count; ++i) {
    _mm_storeu_si128(p + i, CodeOne<Direction>(_mm_loadu_si128(p + i), k, rounds));
  }
}

}  // namespace

VEL_AESNI void EncryptBlocks(const uint8_t* round_keys, int rounds, uint8_t* data, int32_t count) {
  CodeBlocks<Forward>(round_keys, rounds, data, count);
}

// round_keys: the decryption keys of the equivalent inverse cipher.
VEL_AESNI void DecryptBlocks(const uint8_t* round_keys, int rounds, uint8_t* data, int32_t count) {
  CodeBlocks<Inverse>(round_keys, rounds, data, count);
}

// Mode 0 over whole blocks with F kept in a register: out := E(in xor F); F ^= out.
VEL_AESNI void XorFeedbackEncrypt(const uint8_t* round_keys, int rounds, const uint8_t* source,
                                  uint8_t* destination, int32_t count, uint8_t* feedback) {
  __m128i k[15];
  for (int r = 0; r <= rounds; ++r) k[r] = Key(round_keys, r);
  __m128i f = _mm_loadu_si128(reinterpret_cast<const __m128i*>(feedback));
  const auto* in = reinterpret_cast<const __m128i*>(source);
  auto* out = reinterpret_cast<__m128i*>(destination);
  for (int32_t i = 0; i < count; ++i) {
    __m128i y = CodeOne<Forward>(_mm_xor_si128(_mm_loadu_si128(in + i), f), k, rounds);
    _mm_storeu_si128(out + i, y);
    f = _mm_xor_si128(f, y);
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(feedback), f);
}

}  // namespace vel::aesni
