#pragma once
// The one fixed Thai collation of the database engine, over CP874 bytes. Index order on
// disk depends on it: it must never change between versions.
//
// Single level and lexicographic: each string is first rewritten so that a Thai leading
// vowel (เ แ โ ใ ไ) comes after the consonant that follows it, then the rewritten strings
// are compared character by character through one weight table in which every byte has
// its own place:
//   control characters < space and punctuation/symbols < digits
//   < Latin letters, each lower-case letter just before its capital (a < A < b < B ...)
//   < Thai consonants in alphabet order < Thai vowels < tone marks and other signs.
// A shorter string that is a prefix of a longer one sorts first. Because the order is
// lexicographic, cutting two keys to their first n characters never reverses their order
// (index keys keep at most 20 characters).
// Case-insensitive comparison folds ASCII letters only (Thai has no case) before weighing.
#include <cstdint>
#include <string>
#include <string_view>

namespace platform::text {

// <0, 0 or >0. length_limit < 0 compares the whole strings; otherwise at most that many
// characters of each (before rewriting) take part.
int ThaiCompare(std::string_view a, std::string_view b, bool ignore_case,
                int32_t length_limit = -1);

// The same over UTF-16 text (the engine's wide text types): characters CP874 holds weigh
// as above; any other character sorts after all of them, by code point.
int ThaiCompareWide(std::u16string_view a, std::u16string_view b, bool ignore_case,
                    int32_t length_limit = -1);

// The weight of one byte in the table (0..255, all distinct).
uint8_t ThaiWeight(uint8_t byte);

// A byte string whose plain memcmp order equals ThaiCompare's order (for sort keys).
std::string ThaiSortKey(std::string_view text, bool ignore_case);

// Upper case as the engine uses it for names: ASCII letters only.
std::string AsciiUpper(std::string_view text);
char AsciiUpper(char c);

}  // namespace platform::text
