/*
 * Turns hex text into bytes and bytes into lower-case hex text, so tests can write keys and
 * digests as readable strings.
 */
#pragma once
// Helpers shared by the cipher and hash tests.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vel::test {

// Digits of either case are accepted. Characters are not checked, so callers must pass hex digits
// without spaces or prefixes.
inline std::vector<uint8_t> Hex(std::string_view hex) {
  std::vector<uint8_t> out;
  auto nibble = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
  };
  // Comparing i + 1 with the size drops an odd last digit ("4a6" gives 4A) and handles empty text.
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<uint8_t>(nibble(hex[i]) * 16 + nibble(hex[i + 1])));
  }
  return out;
}

inline std::string ToHex(const uint8_t* data, size_t size) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < size; ++i) {
    out.push_back(digits[data[i] >> 4]);
    out.push_back(digits[data[i] & 15]);
  }
  return out;
}

inline std::string ToHex(const std::vector<uint8_t>& v) { return ToHex(v.data(), v.size()); }

}  // namespace vel::test
