#include "platform/text/text_width.h"

namespace platform::text {

namespace {

bool StartsCharacter(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) != 0x80; }

// The byte offset where character number n (0-based) starts; the text's size when it has
// n characters or fewer.
size_t OffsetOfCharacter(std::string_view utf8, size_t n) {
  size_t seen = 0;
  for (size_t i = 0; i < utf8.size(); ++i)
    if (StartsCharacter(utf8[i]) && seen++ == n) return i;
  return utf8.size();
}

}  // namespace

size_t CharacterCount(std::string_view utf8) {
  size_t n = 0;
  for (char c : utf8) n += StartsCharacter(c) ? 1 : 0;
  return n;
}

std::string CharacterSlice(std::string_view utf8, size_t from, size_t count) {
  size_t begin = OffsetOfCharacter(utf8, from);
  std::string_view rest = utf8.substr(begin);
  return std::string(rest.substr(0, OffsetOfCharacter(rest, count)));
}

std::string CutToWidth(std::string_view utf8, size_t width) {
  return CharacterSlice(utf8, 0, width);
}

std::string FitToWidth(std::string_view utf8, size_t width) {
  std::string out = CutToWidth(utf8, width);
  size_t have = CharacterCount(out);
  if (have < width) out.append(width - have, ' ');
  return out;
}

}  // namespace platform::text
