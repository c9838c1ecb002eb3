#include "platform/text/thai_collation.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "platform/text/cp874.h"

namespace platform::text {
namespace {

// ---------------------------------------------------------------------------------------
// The weight table. Index order on disk depends on it: never reorder, insert or remove an
// entry. Every byte appears exactly once; its position in kCollationOrder is its weight.
// ---------------------------------------------------------------------------------------
constexpr uint8_t kCollationOrder[256] = {
    // Control characters, in code order.
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F,
    0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F,
    0x7F,
    // Space and punctuation/symbols: spaces, connectors and dashes, separators, quotes,
    // brackets, other punctuation, symbols, then currency signs (the order of the common
    // Unicode collation for these characters).
    ' ', 0xA0,                                 // space, no-break space
    '_', '-', 0x96, 0x97,                      // low line, hyphen, en and em dash
    ',', ';', ':', '!', '?', '.', 0x85,        // ... ellipsis
    '\'', 0x91, 0x92, '"', 0x93, 0x94,         // straight and curly quotes
    '(', ')', '[', ']', '{', '}',              //
    '@', '*', '/', '\\', '&', '#', '%', 0x95,  // ... bullet
    '`', '^', '+', '<', '=', '>', '|', '~',    //
    '$', 0xDF, 0x80,                           // dollar, baht, euro
    // Digits: each Thai digit just after the ASCII digit of the same value.
    '0', 0xF0, '1', 0xF1, '2', 0xF2, '3', 0xF3, '4', 0xF4, '5', 0xF5, '6', 0xF6, '7', 0xF7, '8',
    0xF8, '9', 0xF9,
    // Latin letters, each lower-case letter just before its capital.
    'a', 'A', 'b', 'B', 'c', 'C', 'd', 'D', 'e', 'E', 'f', 'F', 'g', 'G', 'h', 'H', 'i', 'I', 'j',
    'J', 'k', 'K', 'l', 'L', 'm', 'M', 'n', 'N', 'o', 'O', 'p', 'P', 'q', 'Q', 'r', 'R', 's', 'S',
    't', 'T', 'u', 'U', 'v', 'V', 'w', 'W', 'x', 'X', 'y', 'Y', 'z', 'Z',
    // Thai consonants ก to ฮ: CP874 holds them in alphabet order (ฤ after ร, ฦ after ล).
    0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF, 0xB0,
    0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xBB, 0xBC, 0xBD, 0xBE, 0xBF, 0xC0,
    0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xCB, 0xCC, 0xCD, 0xCE,
    // Thai vowels in dictionary order: ะ ั า ำ ิ ี ึ ื ุ ู, the leading vowels เ แ โ ใ ไ, ๅ.
    0xD0, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xE0, 0xE1, 0xE2, 0xE3, 0xE4, 0xE5,
    // Tone marks ่ ้ ๊ ๋, then the other signs: ็ ์ ํ ๎ ฺ ฯ ๆ ๏ ๚ ๛.
    0xE8, 0xE9, 0xEA, 0xEB, 0xE7, 0xEC, 0xED, 0xEE, 0xDA, 0xCF, 0xE6, 0xEF, 0xFA, 0xFB,
    // Bytes CP874 leaves undefined, last, in code order.
    0x81, 0x82, 0x83, 0x84, 0x86, 0x87, 0x88, 0x89, 0x8A, 0x8B, 0x8C, 0x8D, 0x8E, 0x8F, 0x90, 0x98,
    0x99, 0x9A, 0x9B, 0x9C, 0x9D, 0x9E, 0x9F, 0xDB, 0xDC, 0xDD, 0xDE, 0xFC, 0xFD, 0xFE, 0xFF};

constexpr bool IsLeadingVowel(uint32_t c) { return c >= 0xE0 && c <= 0xE4; }
constexpr bool IsConsonant(uint32_t c) { return c >= 0xA1 && c <= 0xCE; }
constexpr bool IsWideLeadingVowel(uint32_t c) { return c >= 0x0E40 && c <= 0x0E44; }
constexpr bool IsWideConsonant(uint32_t c) { return c >= 0x0E01 && c <= 0x0E2E; }
constexpr uint8_t FoldByte(uint8_t c) {
  return c >= 'A' && c <= 'Z' ? static_cast<uint8_t>(c + ('a' - 'A')) : c;
}

struct WeightTables {
  uint8_t exact[256]{};
  uint8_t folded[256]{};  // A-Z weigh as a-z
  bool complete = true;   // every byte placed exactly once

  constexpr WeightTables() {
    bool seen[256]{};
    for (int i = 0; i < 256; ++i) {
      const uint8_t b = kCollationOrder[i];
      if (seen[b]) complete = false;
      seen[b] = true;
      exact[b] = static_cast<uint8_t>(i);
    }
    for (int b = 0; b < 256; ++b) folded[b] = exact[FoldByte(static_cast<uint8_t>(b))];
  }
};

constexpr WeightTables kWeights;
static_assert(kWeights.complete, "every byte needs exactly one place in the collation order");
static_assert(kWeights.exact['a'] + 1 == kWeights.exact['A'] &&
                  kWeights.exact['A'] + 1 == kWeights.exact['b'],
              "Latin letters must stay contiguous, lower case first");
static_assert(kWeights.exact[0xCE] - kWeights.exact[0xA1] == 0xCE - 0xA1,
              "consonants must stay one contiguous run");
static_assert(kWeights.exact[0xE4] - kWeights.exact[0xE0] == 4,
              "leading vowels must stay one contiguous run");

// Token values besides weights: the end of the compared range, and a run of leading vowels
// whose consonant the length limit cut off.
constexpr uint32_t kEnd = 0xFFFFFFFF;
constexpr uint32_t kCut = 0xFFFFFFFE;

// Byte strings: weights straight from the table.
struct ByteText {
  using Unit = uint8_t;
  const uint8_t* table;
  static bool LeadingVowel(Unit u) { return IsLeadingVowel(u); }
  static bool Consonant(Unit u) { return IsConsonant(u); }
  static Unit Fold(Unit u) { return FoldByte(u); }
  uint32_t Weight(Unit u) const { return table[u]; }
};

// UTF-16 strings: characters CP874 holds weigh as their byte; any other character weighs
// above every byte, in code point order (surrogates are moved above U+FFFF so comparing code
// units gives code point order).
struct WideText {
  using Unit = char16_t;
  const uint8_t* table;
  static bool LeadingVowel(Unit u) { return IsWideLeadingVowel(u); }
  static bool Consonant(Unit u) { return IsWideConsonant(u); }
  static Unit Fold(Unit u) { return u < 0x80 ? FoldByte(static_cast<uint8_t>(u)) : u; }
  uint32_t Weight(Unit u) const {
    if (u < 0x80) return table[u];
    if (std::optional<uint8_t> b = UnicodeToCp874(u)) return table[*b];
    uint32_t order = u;
    if (u >= 0xD800 && u <= 0xDFFF) {
      order += 0x2000;
    } else if (u >= 0xE000) {
      order -= 0x800;
    }
    return 256 + order;
  }
};

// Walks one string in rewritten order: a run of leading vowels followed by a consonant is
// given as the consonant, then the vowels. Weights come one per character, so positions in
// the rewritten string equal positions in the original one.
//
// `end` is where the length limit stops the walk, `full` the string's real length. When
// the limit falls inside a run of leading vowels whose consonant lies beyond it, the run
// is given as one kCut token: which consonant belongs in that place is unknown.
template <typename Text>
class RewriteCursor {
 public:
  using Unit = typename Text::Unit;
  RewriteCursor(const Text& text, const Unit* s, size_t pos, size_t end, size_t full)
      : text_(text), s_(s), pos_(pos), end_(end), full_(full) {}

  uint32_t Next() {
    if (pending_ < pending_end_) return text_.Weight(s_[pending_++]);
    if (pos_ >= end_) return kEnd;
    const Unit u = s_[pos_];
    if (!Text::LeadingVowel(u)) {
      ++pos_;
      return text_.Weight(u);
    }
    size_t j = pos_ + 1;
    while (j < end_ && Text::LeadingVowel(s_[j])) ++j;
    if (j < end_) {
      if (Text::Consonant(s_[j])) {
        pending_ = pos_;
        pending_end_ = j;
        pos_ = j + 1;
        return text_.Weight(s_[j]);
      }
    } else if (end_ < full_) {
      size_t k = end_;
      while (k < full_ && Text::LeadingVowel(s_[k])) ++k;
      if (k < full_ && Text::Consonant(s_[k])) {
        pos_ = end_;
        return kCut;
      }
    }
    // Leading vowels with no consonant after them keep their place.
    pending_ = pos_ + 1;
    pending_end_ = j;
    pos_ = j;
    return text_.Weight(u);
  }

 private:
  const Text& text_;
  const Unit* s_;
  size_t pos_;
  size_t end_;
  size_t full_;
  size_t pending_ = 0;
  size_t pending_end_ = 0;
};

// A cut run stands for "some consonant, then these vowels". Against a consonant or a
// leading vowel (the same bytes written without their consonant) the order is unknown, so
// the limited comparison calls them equal; that is never the opposite of what the whole
// strings give. Against anything else a consonant's class decides.
int CompareCutWith(uint32_t other) {
  const uint32_t first_consonant = kWeights.exact[0xA1];
  const uint32_t last_consonant = kWeights.exact[0xCE];
  const uint32_t first_leading = kWeights.exact[0xE0];
  const uint32_t last_leading = kWeights.exact[0xE4];
  if ((other >= first_consonant && other <= last_consonant) ||
      (other >= first_leading && other <= last_leading)) {
    return 0;
  }
  return first_consonant < other ? -1 : 1;
}

// Two different tokens.
inline int CompareTokens(uint32_t wa, uint32_t wb) {
  if (wa == kEnd) return -1;
  if (wb == kEnd) return 1;
  if (wa == kCut) return CompareCutWith(wb);
  if (wb == kCut) return -CompareCutWith(wa);
  return wa < wb ? -1 : 1;
}

// The first token RewriteCursor would give from `pos`, without its state.
template <typename Text>
inline uint32_t FirstToken(const Text& text, const typename Text::Unit* s, size_t pos, size_t end,
                           size_t full) {
  if (pos >= end) return kEnd;
  const auto u = s[pos];
  if (!Text::LeadingVowel(u)) return text.Weight(u);
  size_t j = pos + 1;
  while (j < end && Text::LeadingVowel(s[j])) ++j;
  if (j < end) return text.Weight(Text::Consonant(s[j]) ? s[j] : u);
  if (end < full) {
    while (j < full && Text::LeadingVowel(s[j])) ++j;
    if (j < full && Text::Consonant(s[j])) return kCut;
  }
  return text.Weight(u);
}

// Distinct texts can weigh the same: a leading vowel that keeps its place ("กเ") weighs as
// one moved behind its consonant ("เก"). Their (folded) units decide then, so that only equal
// texts compare equal. Both ranges have the same length: one weight per unit.
template <typename Text>
int BreakTie(const typename Text::Unit* a, const typename Text::Unit* b, size_t from, size_t end,
             bool ignore_case) {
  for (size_t i = from; i < end; ++i) {
    const auto ua = ignore_case ? Text::Fold(a[i]) : a[i];
    const auto ub = ignore_case ? Text::Fold(b[i]) : b[i];
    if (ua != ub) return ua < ub ? -1 : 1;
  }
  return 0;
}

// How many units a and b have equal at their start, of the first n: eight bytes compared at
// a time (index keys mostly share long prefixes: document numbers, codes).
template <typename Unit>
size_t EqualPrefix(const Unit* a, const Unit* b, size_t n) {
  constexpr size_t kPerWord = 8 / sizeof(Unit);
  size_t i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    for (; i + kPerWord <= n; i += kPerWord) {
      uint64_t wa, wb;
      std::memcpy(&wa, a + i, 8);
      std::memcpy(&wb, b + i, 8);
      // The lowest differing bit lies in the first differing unit.
      if (wa != wb) return i + static_cast<size_t>(std::countr_zero(wa ^ wb)) / (8 * sizeof(Unit));
    }
  }
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

// break_ties: equal weights of texts the limit did not cut are decided by their units;
// without it (keys that may be cut texts) equal weights compare equal.
template <typename Text>
int CompareText(const Text& text, const typename Text::Unit* a, size_t a_len,
                const typename Text::Unit* b, size_t b_len, bool ignore_case, int32_t length_limit,
                bool break_ties = true) {
  size_t a_end = a_len;
  size_t b_end = b_len;
  if (length_limit >= 0) {
    a_end = std::min(a_end, static_cast<size_t>(length_limit));
    b_end = std::min(b_end, static_cast<size_t>(length_limit));
  }
  // Equal units weigh equal and fold equal, so the common prefix needs no weighing.
  const size_t common = std::min(a_end, b_end);
  size_t i = EqualPrefix(a, b, common);
  // Units that differ may still fold alike.
  if (ignore_case) {
    while (i < common && Text::Fold(a[i]) == Text::Fold(b[i])) ++i;
  }
  if (i == a_end && i == b_end) return 0;
  // Usual case: no leading vowel at or just before the difference, so both differing
  // characters keep their place in the rewritten texts and decide alone.
  if (i == 0 || !Text::LeadingVowel(a[i - 1])) {
    if (i == a_end) return -1;
    if (i == b_end) return 1;
    if (!Text::LeadingVowel(a[i]) && !Text::LeadingVowel(b[i])) {
      return text.Weight(a[i]) < text.Weight(b[i]) ? -1 : 1;
    }
  }
  // A run of leading vowels before the difference may pair with the differing character
  // in one string and not in the other: weigh from the start of that run.
  while (i > 0 && Text::LeadingVowel(a[i - 1])) --i;

  // The first rewritten character from there nearly always decides; walk on only when it
  // does not.
  const uint32_t first_a = FirstToken(text, a, i, a_end, a_len);
  const uint32_t first_b = FirstToken(text, b, i, b_end, b_len);
  if (first_a != first_b) return CompareTokens(first_a, first_b);
  RewriteCursor<Text> ca(text, a, i, a_end, a_len);
  RewriteCursor<Text> cb(text, b, i, b_end, b_len);
  for (;;) {
    const uint32_t wa = ca.Next();
    const uint32_t wb = cb.Next();
    if (wa == wb) {
      if (wa == kCut) return 0;
      if (wa == kEnd) {
        // A text the limit cut may go on differently: undecided.
        if (!break_ties || a_end != a_len || b_end != b_len) return 0;
        return BreakTie<Text>(a, b, i, a_end, ignore_case);
      }
      continue;
    }
    return CompareTokens(wa, wb);
  }
}

// Copies the first `max_chars` units and mends the last one when the cut separates a run
// of leading vowels from its consonant (see the header).
template <typename Text>
size_t CopyKeyPrefix(const typename Text::Unit* s, size_t len, size_t max_chars,
                     typename Text::Unit* out) {
  const size_t n = std::min(len, max_chars);
  std::copy(s, s + n, out);
  if (n > 0 && n < len && Text::LeadingVowel(s[n - 1])) {
    size_t k = n;
    while (k < len && Text::LeadingVowel(s[k])) ++k;
    if (k < len && Text::Consonant(s[k])) out[n - 1] = s[k];
  }
  return n;
}

}  // namespace

int ThaiCompare(std::string_view a, std::string_view b, bool ignore_case, int32_t length_limit) {
  const ByteText text{ignore_case ? kWeights.folded : kWeights.exact};
  return CompareText(text, reinterpret_cast<const uint8_t*>(a.data()), a.size(),
                     reinterpret_cast<const uint8_t*>(b.data()), b.size(), ignore_case,
                     length_limit);
}

int ThaiCompareFields(const char* a, const char* b, size_t room, bool ignore_case) {
  const auto* ua = reinterpret_cast<const uint8_t*>(a);
  const auto* ub = reinterpret_cast<const uint8_t*>(b);
  if (!ignore_case) {
    // The first place where the texts differ or a ends (its zero byte), eight bytes at a
    // time; what follows a text's zero byte in its field is never looked at.
    size_t i = 0;
    bool stopped = false;
    if constexpr (std::endian::native == std::endian::little) {
      for (; i + 8 <= room; i += 8) {
        uint64_t wa, wb;
        std::memcpy(&wa, ua + i, 8);
        std::memcpy(&wb, ub + i, 8);
        // Marks a's first zero byte exactly (bytes after it may be marked too).
        const uint64_t zero = (wa - 0x0101010101010101u) & ~wa & 0x8080808080808080u;
        if (const uint64_t stop = (wa ^ wb) | zero; stop != 0) {
          i += static_cast<size_t>(std::countr_zero(stop)) / 8;
          stopped = true;
          break;
        }
      }
    }
    if (!stopped) {
      while (i < room && ua[i] == ub[i] && ua[i] != 0) ++i;
    }
    if (i == room || (ua[i] == 0 && ub[i] == 0)) return 0;
    // As ThaiCompare decides its usual case: no leading vowel at or just before the place.
    if (i == 0 || !IsLeadingVowel(ua[i - 1])) {
      if (ua[i] == 0) return -1;
      if (ub[i] == 0) return 1;
      if (!IsLeadingVowel(ua[i]) && !IsLeadingVowel(ub[i])) {
        return kWeights.exact[ua[i]] < kWeights.exact[ub[i]] ? -1 : 1;
      }
    }
  }
  return ThaiCompare(std::string_view(a, strnlen(a, room)), std::string_view(b, strnlen(b, room)),
                     ignore_case);
}

int ThaiCompareWide(std::u16string_view a, std::u16string_view b, bool ignore_case,
                    int32_t length_limit) {
  const WideText text{ignore_case ? kWeights.folded : kWeights.exact};
  return CompareText(text, a.data(), a.size(), b.data(), b.size(), ignore_case, length_limit);
}

int ThaiCompareCutKeys(std::string_view a, std::string_view b, bool ignore_case) {
  const ByteText text{ignore_case ? kWeights.folded : kWeights.exact};
  return CompareText(text, reinterpret_cast<const uint8_t*>(a.data()), a.size(),
                     reinterpret_cast<const uint8_t*>(b.data()), b.size(), ignore_case, -1, false);
}

int ThaiCompareCutKeysWide(std::u16string_view a, std::u16string_view b, bool ignore_case) {
  const WideText text{ignore_case ? kWeights.folded : kWeights.exact};
  return CompareText(text, a.data(), a.size(), b.data(), b.size(), ignore_case, -1, false);
}

uint8_t ThaiWeight(uint8_t byte) { return kWeights.exact[byte]; }

std::string ThaiSortKey(std::string_view text, bool ignore_case) {
  const ByteText weights{ignore_case ? kWeights.folded : kWeights.exact};
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  RewriteCursor<ByteText> cursor(weights, s, 0, text.size(), text.size());
  std::string key;
  key.reserve(2 * text.size() + 1);
  for (uint32_t w = cursor.Next(); w != kEnd; w = cursor.Next()) {
    // Weights 0 and 1 take two bytes, so that no weight byte is 0 and the separator below
    // sorts before every weight.
    if (w <= 1) key.push_back('\x01');
    key.push_back(static_cast<char>(w <= 1 ? w + 1 : w));
  }
  key.push_back('\0');
  for (uint8_t u : text) key.push_back(static_cast<char>(ignore_case ? FoldByte(u) : u));
  return key;
}

size_t ThaiCopyKeyPrefix(std::string_view text, size_t max_chars, char* out) {
  return CopyKeyPrefix<ByteText>(reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                                 max_chars, reinterpret_cast<uint8_t*>(out));
}

size_t ThaiCopyKeyPrefixWide(std::u16string_view text, size_t max_chars, char16_t* out) {
  return CopyKeyPrefix<WideText>(text.data(), text.size(), max_chars, out);
}

std::string AsciiUpper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AsciiUpper(c);
  return out;
}

char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c; }

}  // namespace platform::text
