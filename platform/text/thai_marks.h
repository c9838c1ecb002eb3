#pragma once
// Which sequences of Thai marks Thai writes. A Thai mark (an upper or lower vowel, a tone
// mark, the thanthakhat and its kin) stands on the consonant before it, in one order: the
// vowel above or below, then at most one tone mark, then sara am; a thanthakhat may close
// the stack. Text typed against that order ("ก่ำ้", a tone on a tone, marks with no
// consonant under them) has no printed form: its marks pile up in a column or climb out
// of the line's room, so the entry fields refuse it.
#include <cstddef>
#include <string_view>

namespace platform::text {

// The 0-based character position of the first Thai mark that does not stand where Thai
// writes it, or -1 when every mark does. Characters are code points, as the database
// counts them; a text that is not valid UTF-8 is judged by what decodes.
std::ptrdiff_t FirstUnwrittenThaiMark(std::string_view utf8);

inline bool IsWrittenThai(std::string_view utf8) { return FirstUnwrittenThaiMark(utf8) < 0; }

}  // namespace platform::text
