#include "platform/text/cp874.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace platform::text {
namespace {

// First code point of the private-use block that carries the bytes CP874 leaves undefined.
constexpr char32_t kPrivateBase = 0xF700;
// Start of the Thai block; CP874 0xA1 is U+0E01.
constexpr char32_t kThaiBase = 0x0E00;
constexpr uint8_t kThaiOffset = 0xA0;

// The CP874 points outside ASCII and the Thai block.
struct ExtraPoint {
  uint8_t byte;
  char32_t code_point;
};
constexpr ExtraPoint kExtraPoints[] = {
    {0x80, 0x20AC},  // euro sign
    {0x85, 0x2026},  // horizontal ellipsis
    {0x91, 0x2018}, {0x92, 0x2019}, {0x93, 0x201C}, {0x94, 0x201D}, {0x95, 0x2022},  // bullet
    {0x96, 0x2013}, {0x97, 0x2014},  // en and em dash
    {0xA0, 0x00A0},                  // no-break space
};

// True for the Thai-block bytes that carry an assigned code point: 0xA1-0xDA and 0xDF-0xFB.
// 0xDB-0xDE and 0xFC-0xFF would fall on unassigned points and stay undefined.
constexpr bool IsThaiByte(uint8_t b) {
  return (b >= 0xA1 && b <= 0xDA) || (b >= 0xDF && b <= 0xFB);
}

struct Tables {
  std::array<char32_t, 256> to_unicode{};
  std::array<bool, 256> defined{};
  // UTF-8 form of each byte: length in [0], bytes in [1..3].
  std::array<std::array<char, 4>, 256> utf8{};

  constexpr Tables() {
    for (int b = 0; b < 256; ++b) {
      char32_t cp = kPrivateBase + static_cast<char32_t>(b);
      bool def = false;
      if (b < 0x80) {
        cp = static_cast<char32_t>(b);
        def = true;
      } else if (IsThaiByte(static_cast<uint8_t>(b))) {
        cp = kThaiBase + static_cast<char32_t>(b - kThaiOffset);
        def = true;
      } else {
        for (const ExtraPoint& e : kExtraPoints) {
          if (e.byte == b) {
            cp = e.code_point;
            def = true;
          }
        }
      }
      to_unicode[b] = cp;
      defined[b] = def;
      auto& u = utf8[b];
      if (cp < 0x80) {
        u = {1, static_cast<char>(cp), 0, 0};
      } else if (cp < 0x800) {
        u = {2, static_cast<char>(0xC0 | (cp >> 6)), static_cast<char>(0x80 | (cp & 0x3F)), 0};
      } else {
        u = {3, static_cast<char>(0xE0 | (cp >> 12)), static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
             static_cast<char>(0x80 | (cp & 0x3F))};
      }
    }
  }
};

constexpr Tables kTables;

// Decodes one UTF-8 character at in[pos]. Strict: no overlong forms, no surrogates, nothing
// above U+10FFFF, no truncated or stray continuation bytes. Returns the length (1-4) and the
// code point, or 0 when the sequence is invalid.
size_t DecodeUtf8(std::string_view in, size_t pos, char32_t* cp) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(in[i]); };
  const uint8_t b0 = byte(pos);
  if (b0 < 0x80) {
    *cp = b0;
    return 1;
  }
  size_t len;
  char32_t value;
  char32_t min;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2, value = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3, value = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4, value = b0 & 0x07, min = 0x10000;
  } else {
    return 0;  // continuation byte, 0xC0/0xC1 (always overlong) or 0xF5-0xFF
  }
  if (in.size() - pos < len) return 0;
  for (size_t i = 1; i < len; ++i) {
    const uint8_t b = byte(pos + i);
    if ((b & 0xC0) != 0x80) return 0;
    value = (value << 6) | (b & 0x3F);
  }
  if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  *cp = value;
  return len;
}

// CP874 byte of each point of the Thai block U+0E00-U+0E7F, 0 where there is none (no
// point of the block maps to the byte 0).
struct ThaiBlockTable {
  uint8_t byte[0x80]{};
  constexpr ThaiBlockTable() {
    for (int b = 0xA1; b <= 0xFB; ++b) {
      if (IsThaiByte(static_cast<uint8_t>(b))) byte[b - kThaiOffset] = static_cast<uint8_t>(b);
    }
  }
};
constexpr ThaiBlockTable kThaiBlock;

enum class Failure { kNone, kInvalidUtf8, kUnmappable };

// Converts into the tail of *out past its old content, then drops the old content; on
// failure the tail is cut off again, so *out is left as it was.
Failure ConvertUtf8(std::string_view utf8, std::string* out, size_t* error_offset,
                    char32_t* bad_cp) {
  std::string scratch;
  std::string& dest = out ? *out : scratch;
  const size_t old_size = dest.size();
  // One CP874 byte never needs more than one input byte.
  dest.resize(old_size + utf8.size());
  char* w = dest.data() + old_size;
  const auto* in = reinterpret_cast<const uint8_t*>(utf8.data());
  const size_t n = utf8.size();
  size_t pos = 0;
  Failure failure = Failure::kNone;
  while (pos < n) {
    const uint8_t b0 = in[pos];
    if (b0 < 0x80) {
      *w++ = static_cast<char>(b0);
      ++pos;
      continue;
    }
    // Thai text is almost all three-byte sequences E0 B8 xx / E0 B9 xx (U+0E00-U+0E7F).
    if (b0 == 0xE0 && n - pos >= 3 && (in[pos + 1] == 0xB8 || in[pos + 1] == 0xB9) &&
        (in[pos + 2] & 0xC0) == 0x80) {
      const uint8_t b = kThaiBlock.byte[((in[pos + 1] & 1) << 6) | (in[pos + 2] & 0x3F)];
      if (b != 0) {
        *w++ = static_cast<char>(b);
        pos += 3;
        continue;
      }
    }
    char32_t cp = 0;
    const size_t len = DecodeUtf8(utf8, pos, &cp);
    if (len == 0) {
      failure = Failure::kInvalidUtf8;
      break;
    }
    const std::optional<uint8_t> byte = UnicodeToCp874(cp);
    if (!byte) {
      if (bad_cp) *bad_cp = cp;
      failure = Failure::kUnmappable;
      break;
    }
    *w++ = static_cast<char>(*byte);
    pos += len;
  }
  if (failure != Failure::kNone) {
    if (error_offset) *error_offset = pos;
    dest.resize(old_size);
    return failure;
  }
  dest.resize(static_cast<size_t>(w - dest.data()));
  dest.erase(0, old_size);
  return Failure::kNone;
}

}  // namespace

char32_t Cp874ToUnicode(uint8_t byte) { return kTables.to_unicode[byte]; }

std::optional<uint8_t> UnicodeToCp874(char32_t code_point) {
  if (code_point < 0x80) return static_cast<uint8_t>(code_point);
  if (code_point > kThaiBase && code_point <= kThaiBase + (0xFB - kThaiOffset)) {
    const auto b = static_cast<uint8_t>(code_point - kThaiBase + kThaiOffset);
    if (IsThaiByte(b)) return b;
    return std::nullopt;
  }
  if (code_point >= kPrivateBase && code_point <= kPrivateBase + 0xFF) {
    // Only the bytes CP874 leaves undefined travel as private-use points; a private-use
    // point over a defined byte would give that byte a second spelling.
    const auto b = static_cast<uint8_t>(code_point - kPrivateBase);
    if (!kTables.defined[b]) return b;
    return std::nullopt;
  }
  for (const ExtraPoint& e : kExtraPoints) {
    if (e.code_point == code_point) return e.byte;
  }
  return std::nullopt;
}

std::string Cp874ToUtf8(std::string_view cp874) {
  // Every byte becomes at most three; each step stores a whole four-byte entry and moves on
  // by its length, so one byte of slack is kept at the end.
  std::string out(cp874.size() * 3 + 1, '\0');
  char* w = out.data();
  for (char c : cp874) {
    const auto& u = kTables.utf8[static_cast<uint8_t>(c)];
    std::memcpy(w, u.data() + 1, 3);
    w += u[0];
  }
  out.resize(static_cast<size_t>(w - out.data()));
  return out;
}

bool Utf8ToCp874(std::string_view utf8, std::string* out, size_t* error_offset) {
  return ConvertUtf8(utf8, out, error_offset, nullptr) == Failure::kNone;
}

std::string Utf8ToCp874OrThrow(std::string_view utf8) {
  std::string out;
  size_t offset = 0;
  char32_t cp = 0;
  char message[160];
  switch (ConvertUtf8(utf8, &out, &offset, &cp)) {
    case Failure::kNone:
      return out;
    case Failure::kInvalidUtf8:
      std::snprintf(message, sizeof message, "Invalid UTF-8 text at byte %zu", offset);
      break;
    case Failure::kUnmappable:
      std::snprintf(message, sizeof message,
                    "The character U+%04X at byte %zu cannot be stored as Thai (CP874) text",
                    static_cast<unsigned>(cp), offset);
      break;
  }
  throw std::invalid_argument(message);
}

std::u16string Cp874ToUtf16(std::string_view cp874) {
  std::u16string out;
  out.reserve(cp874.size());
  for (char c : cp874) {
    out.push_back(static_cast<char16_t>(kTables.to_unicode[static_cast<uint8_t>(c)]));
  }
  return out;
}

bool Utf16ToCp874(std::u16string_view utf16, std::string* out, size_t* error_offset) {
  std::string result;
  result.reserve(utf16.size());
  for (size_t i = 0; i < utf16.size(); ++i) {
    // A surrogate (paired or not) is never a CP874 character, so it fails here as well.
    const std::optional<uint8_t> byte = UnicodeToCp874(utf16[i]);
    if (!byte) {
      if (error_offset) *error_offset = i;
      return false;
    }
    result.push_back(static_cast<char>(*byte));
  }
  if (out) *out = std::move(result);
  return true;
}

}  // namespace platform::text
