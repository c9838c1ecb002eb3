#pragma once
// The one fixed Thai collation of the database engine, over CP874 bytes. Index order on
// disk depends on it: it must never change between versions.
//
// Single level and lexicographic: each string is first rewritten so that a Thai leading
// vowel (เ แ โ ใ ไ) comes after the consonant that follows it, then the rewritten strings
// are compared character by character through one weight table in which every byte has
// its own place:
//   control characters < space and punctuation/symbols < digits (each Thai digit just after
//   the ASCII digit of its value) < Latin letters, each lower-case letter just before its
//   capital (a < A < b < B ...) < Thai consonants in alphabet order < Thai vowels
//   < tone marks and other signs < the bytes CP874 leaves undefined.
// A shorter string that is a prefix of a longer one sorts first. Case-insensitive
// comparison folds ASCII letters only (Thai has no case) before weighing.
//
// The rewrite: a run of leading vowels followed by a consonant becomes the consonant, then
// the run ("เก" weighs as "กเ"; the common mistype "เเก" for "แก" as "กเเ"). Leading vowels
// not followed by a consonant (at the end of the text, before a digit, ...) keep their place.
// Rewriting keeps every character's count, so positions and lengths stay in characters.
//
// Length limits and cut keys. The rewrite makes a character's weight depend on the one
// after it, so cutting a text inside "เก" loses the consonant that decides its place:
// comparing the cut bytes "เ" as a whole text would order it among the vowels, after every
// consonant, while the whole text sorts under ก. Two rules keep cut keys consistent with
// whole texts (never the opposite order; equal is allowed and means "undecided"):
//  - ThaiCompare with a length limit sees the whole texts: a run of leading vowels that
//    the limit separates from its consonant counts as "some consonant", equal to any
//    consonant or leading vowel in that place; against anything else it weighs as a
//    consonant. Texts whose first `limit` characters are equal compare equal.
//  - A stored key that keeps only a text's first n characters must be made with
//    ThaiCopyKeyPrefix, which puts that consonant in place of the last kept character.
//    Such keys weigh exactly as the first n characters of the rewritten texts. Two keys
//    that may be cut compare with ThaiCompareCutKeys, by weights alone: where the weights
//    tie, the texts they were cut from may go on in either order, so the byte tie rule of
//    ThaiCompare would contradict the order of the whole texts.
#include <cstdint>
#include <string>
#include <string_view>

namespace platform::text {

// -1, 0 or 1. length_limit < 0 compares the whole strings; otherwise the first that many
// characters of each (counted before rewriting) take part, with the rule above for a cut
// that falls between leading vowels and their consonant. The texts come without their
// terminating zero (a zero byte inside is an ordinary control character). Two texts are
// equal only when their bytes are (after ASCII folding when ignoring case): texts of equal
// weights ("เก" and "กเ", where the vowel finds no consonant and keeps its place) are
// ordered by their bytes, unless the limit cut one of them (then they are undecided, 0).
// Never allocates: this is the comparison of every index and ORDER BY.
int ThaiCompare(std::string_view a, std::string_view b, bool ignore_case,
                int32_t length_limit = -1);

// ThaiCompare of two texts stored in fields of `room` bytes: each ends at its first zero
// byte, or fills the field. The usual case (keys that differ in a character no leading
// vowel stands around) is decided over the raw bytes without measuring the texts first.
int ThaiCompareFields(const char* a, const char* b, size_t room, bool ignore_case);

// The same over UTF-16 text (the engine's wide text types): characters CP874 holds weigh
// as above; any other character sorts after all of them, by code point. Limits count
// UTF-16 code units.
int ThaiCompareWide(std::u16string_view a, std::u16string_view b, bool ignore_case,
                    int32_t length_limit = -1);

// The weight of one byte in the table (0..255, all distinct).
uint8_t ThaiWeight(uint8_t byte);

// Two keys of which either may be a text cut by ThaiCopyKeyPrefix: equal weights compare
// equal (undecided), since the cut texts may go on in either order.
int ThaiCompareCutKeys(std::string_view a, std::string_view b, bool ignore_case);
int ThaiCompareCutKeysWide(std::u16string_view a, std::u16string_view b, bool ignore_case);

// A byte string whose plain memcmp order equals ThaiCompare's order (for sort keys): the
// weights of the rewritten text, one byte per character (weights 0 and 1, of the control
// characters 0x00 and 0x01, as 0x01 0x01 and 0x01 0x02), a 0x00 byte, then the text's own
// bytes (ASCII-folded when ignoring case), which break ties between equal weights.
// Cutting two such keys to the same length never reverses their order.
std::string ThaiSortKey(std::string_view text, bool ignore_case);

// Writes min(text.size(), max_chars) characters of `text` to `out` (no terminator) and
// returns that count: the text's own bytes, except that when the cut separates a run of
// leading vowels from the consonant after it, the last byte written is that consonant.
// Keys made this way weigh as the first max_chars characters of the rewritten texts;
// compare two of them with ThaiCompareCutKeys (weights alone), never with ThaiCompare,
// whose byte tie rule can order two cut keys against their whole texts. `out` must hold
// max_chars units.
size_t ThaiCopyKeyPrefix(std::string_view text, size_t max_chars, char* out);
size_t ThaiCopyKeyPrefixWide(std::u16string_view text, size_t max_chars, char16_t* out);

// Upper case as the engine uses it for names: ASCII letters only.
std::string AsciiUpper(std::string_view text);
char AsciiUpper(char c);

}  // namespace platform::text
