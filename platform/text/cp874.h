#pragma once
// The CP874 (TIS-620 with Windows' extra points) codec. The database stores single-byte
// text in CP874; everything else in the program speaks UTF-8.
//
// The table is fixed: 0x00-0x7F are ASCII, 0xA1-0xFB map onto U+0E01-U+0E5B (where a
// code point is assigned), plus 0x80 (euro sign), 0x85 (ellipsis), 0x91-0x97 (quotes,
// bullet, dashes) and 0xA0 (no-break space). Bytes CP874 leaves undefined decode to the
// private-use points U+F700 + byte, so every byte string round-trips through UTF-8; the
// private-use point over a byte CP874 does define is refused, so no byte has two spellings.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::text {

// The Unicode code point of one CP874 byte (never fails; see the private-use rule above).
char32_t Cp874ToUnicode(uint8_t byte);
// The CP874 byte of a code point, or nothing when CP874 cannot hold it.
std::optional<uint8_t> UnicodeToCp874(char32_t code_point);

// CP874 bytes → UTF-8.
std::string Cp874ToUtf8(std::string_view cp874);

// UTF-8 → CP874. Returns false when the input is not valid UTF-8 or holds a character CP874
// cannot hold; *error_offset (when given) is then the byte offset of the offending
// character in the input, and *out is left as it was. Nothing is ever replaced silently.
// Decoding is strict: overlong forms, surrogates, points above U+10FFFF and truncated or
// stray continuation bytes are all invalid.
bool Utf8ToCp874(std::string_view utf8, std::string* out, size_t* error_offset = nullptr);

// UTF-8 → CP874, throwing std::invalid_argument naming the offending character.
std::string Utf8ToCp874OrThrow(std::string_view utf8);

// UTF-16 ↔ CP874, for the engine's wide text types. Utf16ToCp874 refuses like Utf8ToCp874;
// *error_offset is then counted in UTF-16 code units.
std::u16string Cp874ToUtf16(std::string_view cp874);
bool Utf16ToCp874(std::u16string_view utf16, std::string* out, size_t* error_offset = nullptr);

}  // namespace platform::text
