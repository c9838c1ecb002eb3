#pragma once
// Little-endian coding of the fixed-size fields the engine stores: page headers, internal
// file headers, links, counts, sizes, record IDs and references. Every stored field is read
// and written through these, so the file bytes are the same whatever the host's byte order
// (on a little-endian host each is one plain copy).
//
//   EncodeLE(dst, value) / DecodeLE<T>(src)   at a pointer
//   PutLE(base, offset, value) / GetLE<T>(base, offset)   at an offset into a buffer
//
// T is an integer, an enumeration, float or double; no alignment is assumed.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace vel {

template <typename T>
concept StoredScalar = std::is_arithmetic_v<T> || std::is_enum_v<T>;

namespace coding_detail {

template <size_t N>
struct Bits;
template <>
struct Bits<1> {
  using type = uint8_t;
  static type Swap(type v) { return v; }
};
template <>
struct Bits<2> {
  using type = uint16_t;
  static type Swap(type v) { return __builtin_bswap16(v); }
};
template <>
struct Bits<4> {
  using type = uint32_t;
  static type Swap(type v) { return __builtin_bswap32(v); }
};
template <>
struct Bits<8> {
  using type = uint64_t;
  static type Swap(type v) { return __builtin_bswap64(v); }
};

}  // namespace coding_detail

template <StoredScalar T>
inline void EncodeLE(void* dst, T value) {
  using B = coding_detail::Bits<sizeof(T)>;
  typename B::type bits;
  std::memcpy(&bits, &value, sizeof(T));
  if constexpr (std::endian::native == std::endian::big) bits = B::Swap(bits);
  std::memcpy(dst, &bits, sizeof(T));
}

template <StoredScalar T>
inline T DecodeLE(const void* src) {
  using B = coding_detail::Bits<sizeof(T)>;
  typename B::type bits;
  std::memcpy(&bits, src, sizeof(T));
  if constexpr (std::endian::native == std::endian::big) bits = B::Swap(bits);
  T value;
  std::memcpy(&value, &bits, sizeof(T));
  return value;
}

template <StoredScalar T>
inline void PutLE(uint8_t* base, size_t offset, T value) {
  EncodeLE(base + offset, value);
}

template <StoredScalar T>
inline T GetLE(const uint8_t* base, size_t offset) {
  return DecodeLE<T>(base + offset);
}

// The low `bytes` bytes of value, lowest first (stream headers with odd widths).
inline void PutLittleEndian(uint8_t* out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}
inline uint64_t GetLittleEndian(const uint8_t* in, int bytes) {
  uint64_t value = 0;
  for (int i = 0; i < bytes; ++i) value |= static_cast<uint64_t>(in[i]) << (8 * i);
  return value;
}

}  // namespace vel
