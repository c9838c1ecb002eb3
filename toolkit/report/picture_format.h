#pragma once
// Display pictures of printed fields: numbers ("##,###,##0.00", "#,##0.##",
// "##,###,#00.00"), dates (the date-time pictures of platform/text) and texts
// ("#-######-######" spreads a code over its groups).
//
// Number pictures: up to three sections "positive;negative;zero". In a section "0" is a
// digit that always prints, "#" a digit that prints only when significant, the first "."
// places the decimal point, a "," anywhere before it turns on thousands grouping, text in
// "..." or '...' and any other character print as they stand. The integer part prints
// every digit of the value (extra digits go to the first placeholder) and at least as
// many digits as there are placeholders from the first "0" on; the fraction is rounded to
// the number of its placeholders, halves away from zero, and loses trailing zeros down to
// its last "0". A value that rounds to zero prints without a minus sign.
#include <string>
#include <string_view>

namespace toolkit::report {

// The value as the picture shows it; an empty picture gives the general format
// (FloatToStr).
std::string FormatNumberPicture(std::string_view picture, double value);

// A text spread over a mask: each "#", "0" or "9" takes the next character of the text,
// every other mask character prints as it stands while text remains; characters left
// over when the mask ends are appended, so a code longer than its mask is never cut.
std::string FormatTextPicture(std::string_view picture, std::string_view text);

}  // namespace toolkit::report
