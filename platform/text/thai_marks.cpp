#include "platform/text/thai_marks.h"

#include <cstdint>

namespace platform::text {
namespace {

// What the characters read so far allow on top of the last consonant.
enum class Stack {
  None,       // no consonant to stand on
  Consonant,  // a bare consonant
  Vowel,      // a consonant with its upper or lower vowel
  Tone,       // ... with its tone mark
  Closed,     // a thanthakhat, maitaikhu or nikhahit: nothing more on this consonant
};

// Decodes the code point at i and moves i past it; a broken byte reads as itself.
char32_t Next(std::string_view s, size_t& i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b = byte(i);
  size_t length = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 1;
  if (i + length > s.size()) length = 1;
  char32_t c = length == 1 ? b : length == 2 ? b & 0x1F : length == 3 ? b & 0x0F : b & 0x07;
  for (size_t k = 1; k < length; ++k) c = (c << 6) | (byte(i + k) & 0x3F);
  i += length;
  return c;
}

}  // namespace

std::ptrdiff_t FirstUnwrittenThaiMark(std::string_view utf8) {
  Stack stack = Stack::None;
  std::ptrdiff_t position = 0;
  for (size_t i = 0; i < utf8.size(); ++position) {
    const char32_t c = Next(utf8, i);
    const bool on_consonant = stack == Stack::Consonant;
    const bool bears_tone = on_consonant || stack == Stack::Vowel;
    if (c >= 0x0E01 && c <= 0x0E2E) {
      stack = Stack::Consonant;
    } else if (c == 0x0E31 || (c >= 0x0E34 && c <= 0x0E3A)) {
      // Upper vowels, lower vowels and phinthu: one, right on the consonant.
      if (!on_consonant) return position;
      stack = Stack::Vowel;
    } else if (c >= 0x0E48 && c <= 0x0E4B) {
      // One tone mark, on the consonant or over its vowel.
      if (!bears_tone) return position;
      stack = Stack::Tone;
    } else if (c == 0x0E4C) {
      // Thanthakhat closes a stack ("สิทธิ์", "พันธุ์").
      if (!bears_tone) return position;
      stack = Stack::Closed;
    } else if (c == 0x0E47 || c == 0x0E4D || c == 0x0E4E) {
      // Maitaikhu, nikhahit and yamakkan stand alone on their consonant, a nikhahit
      // also after its tone (sara am written in two parts).
      if (!on_consonant && !(c == 0x0E4D && stack == Stack::Tone)) return position;
      stack = Stack::Closed;
    } else if (c == 0x0E33) {
      // Sara am follows the consonant or its tone mark; nothing stands on it.
      if (!on_consonant && stack != Stack::Tone) return position;
      stack = Stack::None;
    } else {
      stack = Stack::None;
    }
  }
  return -1;
}

}  // namespace platform::text
