#pragma once
// Texts measured, cut and padded in characters, as the database's columns count them.
//
// A CHAR(n) column holds n characters of CP874, one byte each, whatever the character; the
// program holds the same text as UTF-8, where a Thai character takes three bytes. Cutting
// or padding the UTF-8 bytes to n therefore cuts a Thai text to a third of its width, or
// through the middle of a character, which the database then refuses. Every place where a
// text meets a column's width or a fixed position of a printed key goes through here.
//
// A character is one code point: every CP874 character is one, and a text that CP874
// cannot hold is still cut on code point boundaries, never inside one.
#include <cstddef>
#include <string>
#include <string_view>

namespace platform::text {

// The number of characters of a UTF-8 text.
size_t CharacterCount(std::string_view utf8);

// count characters of a UTF-8 text from the character at 0-based position from; fewer
// when the text is shorter, nothing when it ends before from.
std::string CharacterSlice(std::string_view utf8, size_t from, size_t count);

// The first width characters of a text (the whole text when it is shorter).
std::string CutToWidth(std::string_view utf8, size_t width);

// A text made exactly width characters long: cut, or padded with blanks on the right, as a
// CHAR(width) column holds it.
std::string FitToWidth(std::string_view utf8, size_t width);

}  // namespace platform::text
