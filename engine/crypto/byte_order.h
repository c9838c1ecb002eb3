#pragma once
// 32-bit words of cipher blocks, keys and digest input, read and written at any alignment.
// The ciphers and digests take little-endian words straight from memory; Blowfish takes
// big-endian ones.
#include <bit>
#include <cstdint>
#include <cstring>

namespace vel {

static_assert(std::endian::native == std::endian::little,
              "digests and ciphers read their words little-endian straight from memory");

inline uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

inline void Store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

inline uint32_t LoadBig32(const uint8_t* p) { return __builtin_bswap32(Load32(p)); }

inline void StoreBig32(uint8_t* p, uint32_t v) { Store32(p, __builtin_bswap32(v)); }

}  // namespace vel
