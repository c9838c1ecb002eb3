/*
 * Turns bytes into printable text and back through format objects chosen by numeric id.
 * FormatToBytes and BytesToFormat settle the length, look the format up, ask its Accepts and only
 * then convert. An alphabet holds the digits in order of value, followed by characters tolerated
 * as layout. HEXL and XX supply just a title and an alphabet here and share the coding of HEX and
 * UU. The list of formats is shared by all threads and guarded by its mutex.
 */
#include "engine/crypto/string_format.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "engine/crypto/crypto_messages.h"

namespace vel {

namespace {

constexpr std::string_view kHexAlphabet = "0123456789ABCDEFX$ abcdefhHx()[]{},;:-_/\\*+\"'\t\n\r";
constexpr std::string_view kHexLowerAlphabet =
    "0123456789abcdefX$ ABCDEFhHx()[]{},;:-_/\\*+\"'\t\n\r";
// 64 Base64 characters, "=", then the characters tolerated between them.
constexpr std::string_view kMime64Alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"
    "= $()[]{},;:-_\\*\"'\t\n\r";
// The index is the value: the backquote stands for 0, while the space sits at 64 among the layout
// characters and is not a digit.
constexpr std::string_view kUUAlphabet =
    "`!\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_ \t\n\r";
constexpr std::string_view kXXAlphabet =
    "+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz \"()[]'\t\n\r";

// 45 bytes make 15 groups of three, so a full line is its count character and 60 data characters.
constexpr int kUULineBytes = 45;

struct FormatRegistry {
  std::mutex mutex;
  // Borrowed pointers: a registered format must stay alive as long as it can be looked up.
  std::vector<const TStringFormat*> formats;
};

FormatRegistry& Formats() {
  static FormatRegistry* registry = [] {
    auto* r = new FormatRegistry();
    r->formats = {&TStringFormat::Instance(),      &TStringFormat_HEX::Instance(),
                  &TStringFormat_HEXL::Instance(), &TStringFormat_MIME64::Instance(),
                  &TStringFormat_UU::Instance(),   &TStringFormat_XX::Instance()};
    return r;
  }();
  return *registry;
}

bool AllInAlphabet(const char* text, int32_t length, std::string_view alphabet) {
  for (int32_t i = 0; i < length; ++i) {
    if (alphabet.find(text[i]) == std::string_view::npos) return false;
  }
  return true;
}

// Value of a Base64 character, -1 for "=" and -2 for anything else.
int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  if (c == '=') return -1;
  return -2;
}

}  // namespace

int TableIndex(char c, std::string_view table, int length) {
  // The limit lets a caller leave out the tail of an alphabet: with 64, a UU layout character
  // gives -1 instead of an index.
  int n = std::min<int>(length, static_cast<int>(table.size()));
  for (int i = 0; i < n; ++i) {
    if (table[static_cast<size_t>(i)] == c) return i;
  }
  return -1;
}

std::string ShortClassName(const char* class_name) {
  std::string name = class_name != nullptr ? class_name : "";
  size_t underscore = name.find('_');
  return underscore == std::string::npos ? name : name.substr(underscore + 1);
}

// Copy format.

std::string TStringFormat::ToBytes(const char* text, int32_t length) const {
  if (text == nullptr || length <= 0) return {};
  return std::string(text, static_cast<size_t>(length));
}

std::string TStringFormat::FromBytes(const void* data, int32_t length) const {
  if (data == nullptr || length <= 0) return {};
  return std::string(static_cast<const char*>(data), static_cast<size_t>(length));
}

std::string TStringFormat::Title() const { return crypto_messages::kTitleCopy; }

bool TStringFormat::Accepts(const char*, int32_t, bool) const { return true; }

const TStringFormat& TStringFormat::Instance() {
  static const TStringFormat format;
  return format;
}

// Hexadecimal.

std::string TStringFormat_HEX::ToBytes(const char* text, int32_t length) const {
  std::string out;
  if (text == nullptr || length <= 0) return out;
  out.reserve(static_cast<size_t>(length) / 2);
  bool restarted = false;
  bool have_high = false;
  int high = 0;
  for (int32_t i = 0; i < length; ++i) {
    char c = text[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    // X and $ follow the sixteen digits as 16 and 17, so one lookup sorts digits, markers and
    // characters to skip. "0x4A" first keeps 0 as a high half, drops it at the X, then yields the
    // single byte 4A.
    int v = TableIndex(c, "0123456789ABCDEFX$", 18);
    if (v < 0) continue;
    if (v >= 16) {
      // The first "$" or X (as in a 0x prefix) marks where the number really starts; a
      // digit before it (the 0 of 0x) is not part of the data.
      if (!restarted) {
        restarted = true;
        out.clear();
        have_high = false;
      }
      continue;
    }
    if (have_high) {
      out.push_back(static_cast<char>((high << 4) | v));
      have_high = false;
    } else {
      // A high digit still waiting at the end gives no byte: "ABC" yields AB alone.
      high = v;
      have_high = true;
    }
  }
  return out;
}

std::string TStringFormat_HEX::FromBytes(const void* data, int32_t length) const {
  std::string out;
  if (data == nullptr || length <= 0) return out;
  std::string_view digits = Alphabet().substr(0, 16);
  const uint8_t* p = static_cast<const uint8_t*>(data);
  out.resize(static_cast<size_t>(length) * 2);
  for (int32_t i = 0; i < length; ++i) {
    out[2 * static_cast<size_t>(i)] = digits[p[i] >> 4];
    out[2 * static_cast<size_t>(i) + 1] = digits[p[i] & 15];
  }
  return out;
}

std::string TStringFormat_HEX::Title() const { return crypto_messages::kTitleHex; }

bool TStringFormat_HEX::Accepts(const char* text, int32_t length, bool for_decoding) const {
  if (!for_decoding) return true;
  return AllInAlphabet(text, length, Alphabet());
}

std::string_view TStringFormat_HEX::Alphabet() const { return kHexAlphabet; }

const TStringFormat_HEX& TStringFormat_HEX::Instance() {
  static const TStringFormat_HEX format;
  return format;
}

std::string TStringFormat_HEXL::Title() const { return crypto_messages::kTitleHexLower; }
std::string_view TStringFormat_HEXL::Alphabet() const { return kHexLowerAlphabet; }
const TStringFormat_HEXL& TStringFormat_HEXL::Instance() {
  static const TStringFormat_HEXL format;
  return format;
}

// Base64.

std::string TStringFormat_MIME64::ToBytes(const char* text, int32_t length) const {
  std::string out;
  if (text == nullptr || length <= 0) return out;
  // Keep the alphabet characters and "=", then pad to whole groups of four.
  std::string kept;
  // Leaves room for up to three added pads; "QUI" is completed to "QUI=" and so decodes the same.
  kept.reserve(static_cast<size_t>(length) + 3);
  for (int32_t i = 0; i < length; ++i) {
    if (Base64Value(text[i]) >= -1) kept.push_back(text[i]);
  }
  while (kept.size() % 4 != 0) kept.push_back('=');
  out.reserve(kept.size() / 4 * 3);
  for (size_t g = 0; g < kept.size(); g += 4) {
    uint32_t bits = 0;
    int pads = 0;
    for (size_t k = 0; k < 4; ++k) {
      int v = Base64Value(kept[g + k]);
      if (v < 0) {
        ++pads;
        v = 0;
      }
      // Four 6-bit values fill 24 bits from the top. "QUI=" gives 16, 20, 8 and 0, so bits ends as
      // 0x414200; one pad leaves two bytes, 0x41 and 0x42.
      bits = (bits << 6) | static_cast<uint32_t>(v);
    }
    // A group of three or four "=" gives nothing; it never takes back bytes of earlier
    // groups.
    int count = std::max(0, 3 - pads);
    for (int k = 0; k < count; ++k) out.push_back(static_cast<char>(bits >> (16 - 8 * k)));
  }
  return out;
}

std::string TStringFormat_MIME64::FromBytes(const void* data, int32_t length) const {
  std::string out;
  if (data == nullptr || length <= 0) return out;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  std::string_view table = kMime64Alphabet.substr(0, 64);
  out.reserve((static_cast<size_t>(length) + 2) / 3 * 4);
  for (int32_t i = 0; i < length; i += 3) {
    int n = std::min<int32_t>(3, length - i);
    // The bytes are left-aligned in 24 bits, so missing ones read as zero. 0x41 0x42 gives
    // 0x414200 and the values 16, 20 and 8: "QUI", with "=" for the absent third byte.
    uint32_t bits = static_cast<uint32_t>(p[i]) << 16;
    if (n > 1) bits |= static_cast<uint32_t>(p[i + 1]) << 8;
    if (n > 2) bits |= p[i + 2];
    out.push_back(table[(bits >> 18) & 63]);
    out.push_back(table[(bits >> 12) & 63]);
    out.push_back(n > 1 ? table[(bits >> 6) & 63] : '=');
    out.push_back(n > 2 ? table[bits & 63] : '=');
  }
  return out;
}

std::string TStringFormat_MIME64::Title() const { return crypto_messages::kTitleMime64; }
std::string_view TStringFormat_MIME64::Alphabet() const { return kMime64Alphabet; }
const TStringFormat_MIME64& TStringFormat_MIME64::Instance() {
  static const TStringFormat_MIME64 format;
  return format;
}

// UU and XX.

std::string TStringFormat_UU::ToBytes(const char* text, int32_t length) const {
  std::string out;
  if (text == nullptr || length <= 0) return out;
  std::string_view alphabet = Alphabet();
  int32_t i = 0;
  while (i < length) {
    // The limit 46 admits counts 0 to 45. The count must directly follow the previous line's last
    // group, since a layout character here is refused.
    int need = TableIndex(text[i++], alphabet, 46);
    if (need < 0)
      throw EStringFormat(CryptoFormat(crypto_messages::kInvalidFormat, Title().c_str()));
    while (need > 0 && i < length) {
      uint32_t bits = 0;
      int got = 0;
      while (got < 4 && i < length) {
        int v = TableIndex(text[i++], alphabet, 64);
        if (v < 0) continue;
        bits = (bits << 6) | static_cast<uint32_t>(v);
        ++got;
      }
      if (got == 0) break;
      bits <<= 6 * (4 - got);  // a group cut short by the end of the text counts as zeros
      // A group takes four characters, but only the bytes still owed are kept: "!00``" has count 1
      // and gives the single byte 0x41.
      int take = std::min(need, 3);
      for (int k = 0; k < take; ++k) out.push_back(static_cast<char>(bits >> (16 - 8 * k)));
      need -= take;
    }
  }
  return out;
}

std::string TStringFormat_UU::FromBytes(const void* data, int32_t length) const {
  std::string out;
  if (data == nullptr || length <= 0) return out;
  std::string_view alphabet = Alphabet();
  const uint8_t* p = static_cast<const uint8_t*>(data);
  for (int32_t line = 0; line < length; line += kUULineBytes) {
    int32_t count = std::min<int32_t>(kUULineBytes, length - line);
    // The count is itself written as a character of the alphabet, and no line break follows a
    // line. 46 bytes give 61 characters and then 5 more, 66 in all.
    out.push_back(alphabet[static_cast<size_t>(count)]);
    for (int32_t i = 0; i < count; i += 3) {
      const uint8_t* g = p + line + i;
      int n = std::min<int32_t>(3, count - i);
      uint32_t bits = static_cast<uint32_t>(g[0]) << 16;
      if (n > 1) bits |= static_cast<uint32_t>(g[1]) << 8;
      if (n > 2) bits |= g[2];
      // A short group is still written as four characters, filled up with zeros: 0x41 gives
      // 0x410000, the values 16, 16, 0 and 0, and so "!00``" with its count.
      for (int k = 0; k < 4; ++k) out.push_back(alphabet[(bits >> (18 - 6 * k)) & 63]);
    }
  }
  return out;
}

std::string TStringFormat_UU::Title() const { return crypto_messages::kTitleUU; }

bool TStringFormat_UU::Accepts(const char* text, int32_t length, bool for_decoding) const {
  if (!for_decoding) return true;
  std::string_view alphabet = Alphabet();
  if (!AllInAlphabet(text, length, alphabet)) return false;
  int32_t expected = 0;  // data characters still expected on the current line
  bool at_line_start = true;
  for (int32_t i = 0; i < length; ++i) {
    int v = TableIndex(text[i], alphabet, static_cast<int>(alphabet.size()));
    if (at_line_start) {
      // Layout characters have an index from 64 up, so this refuses them as a count too; -1 cannot
      // occur after the alphabet check.
      if (v > kUULineBytes) return false;
      // Counts just the characters that carry bits: 1 byte needs 2, 2 bytes need 3, 45 need 60.
      // The zero fill FromBytes adds to a short group is then read as counts of 0, which leave
      // at_line_start set, so "!00``" passes.
      expected = (v * 4 + 2) / 3;
      at_line_start = expected == 0;
    } else {
      if (v >= 64) continue;  // layout characters between data characters
      if (--expected == 0) at_line_start = true;
    }
  }
  return at_line_start;
}

std::string_view TStringFormat_UU::Alphabet() const { return kUUAlphabet; }
const TStringFormat_UU& TStringFormat_UU::Instance() {
  static const TStringFormat_UU format;
  return format;
}

std::string TStringFormat_XX::Title() const { return crypto_messages::kTitleXX; }
std::string_view TStringFormat_XX::Alphabet() const { return kXXAlphabet; }
const TStringFormat_XX& TStringFormat_XX::Instance() {
  static const TStringFormat_XX format;
  return format;
}

// Registry.

const TStringFormat* FindStringFormat(int32_t format_id) {
  // -1 is an alias for the default format.
  if (format_id == -1) format_id = kDefaultFormatId;
  FormatRegistry& registry = Formats();
  std::lock_guard<std::mutex> lock(registry.mutex);
  for (const TStringFormat* format : registry.formats) {
    if (format->FormatId() == format_id) return format;
  }
  return nullptr;
}

void AddStringFormats(std::initializer_list<const TStringFormat*> formats) {
  FormatRegistry& registry = Formats();
  std::lock_guard<std::mutex> lock(registry.mutex);
  for (const TStringFormat* format : formats) {
    // An id of -1 would clash with the alias FindStringFormat resolves, so such a format is left
    // out.
    if (format == nullptr || format->FormatId() == -1) continue;
    // Keeps one entry per id: a format with a known id takes the place of the earlier one,
    // built-in ones included.
    auto same =
        std::find_if(registry.formats.begin(), registry.formats.end(),
                     [&](const TStringFormat* f) { return f->FormatId() == format->FormatId(); });
    if (same != registry.formats.end()) {
      *same = format;
    } else {
      registry.formats.push_back(format);
    }
  }
}

std::vector<const TStringFormat*> StringFormatList() {
  FormatRegistry& registry = Formats();
  std::lock_guard<std::mutex> lock(registry.mutex);
  // A copy made under the lock, so the caller can walk it while other threads register formats.
  return registry.formats;
}

int32_t DefaultStringFormat() { return kDefaultFormatId; }

namespace {

const TStringFormat& RequireFormat(int32_t format_id) {
  const TStringFormat* format = FindStringFormat(format_id);
  if (format == nullptr) {
    throw EStringFormat(CryptoFormat(crypto_messages::kFormatNotExists, format_id));
  }
  return *format;
}

}  // namespace

std::string FormatToBytes(const char* text, int32_t length, int32_t format_id) {
  // Id 0 gives an empty result without an error, whatever the data.
  if (text == nullptr || format_id == 0) return {};
  if (length < 0) length = static_cast<int32_t>(std::strlen(text));
  // Tested before the lookup, so empty text raises nothing even for an unknown id.
  if (length == 0) return {};
  const TStringFormat& format = RequireFormat(format_id);
  // HEX decoding silently skips foreign characters, so this check is what reports them.
  if (!format.Accepts(text, length, true)) {
    throw EStringFormat(CryptoFormat(crypto_messages::kInvalidFormat, format.Title().c_str()));
  }
  return format.ToBytes(text, length);
}

std::string BytesToFormat(const void* data, int32_t length, int32_t format_id) {
  if (data == nullptr || format_id == 0) return {};
  // Measured up to the first zero byte, so binary data needs its length passed.
  if (length < 0) length = static_cast<int32_t>(std::strlen(static_cast<const char*>(data)));
  if (length == 0) return {};
  const TStringFormat& format = RequireFormat(format_id);
  // HEX and UU never refuse at this point; the test matters for a format that cannot encode every
  // input.
  if (!format.Accepts(static_cast<const char*>(data), length, false)) {
    throw EStringFormat(CryptoFormat(crypto_messages::kCannotConvert, format.Title().c_str()));
  }
  return format.FromBytes(data, length);
}

}  // namespace vel
