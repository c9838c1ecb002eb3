#pragma once
// Barcode texts in their canonical form: normalisation writes check digits and
// separators into a text, validation decides whether a text can be encoded for a
// symbology and says why not. Texts are single-byte strings; positions count from 1.
//
// Normalisation never refuses anything (a text that does not fit is kept as given and
// refused by validation later); validation never changes its text and never throws.
#include <string>

#include "app/barcode/barcode_info.h"

namespace barcode {

// The result of the last validation or painting of a control. The value order is fixed.
enum TLastPaintError {
  erOK,
  erMustBe,
  erErrorInBarCode,
  erCharOutOfSet,
  erSmallPaintBox,
  erOutOfSecurityBox,
  erBarcodeLengthInvalid,
  erFirstCharMustBeZero,
  erCharMustBeSpace,
  erCountCharMustBeEven,
  erEmptyCode,
};

// A validation verdict: the error and, for erCharOutOfSet and erCharMustBeSpace, the
// position and the character it refers to.
struct TValidation {
  bool Valid = true;
  TLastPaintError Error = erOK;
  int Position = 0;
  char Char = 0;
};

// The characters of s from 1-based position index, at most count of them. Clamps like
// the platform's substring: an index below 1 counts from 1, past the end gives "", a
// count past the end stops at the end, a count below 1 gives "".
std::string Copy(const std::string& s, int index, int count = 1 << 30);

// The canonical form of text for the symbology: check digits computed and written at
// their position (a typed check digit is always replaced), separators added.
std::string NormalizeBarCode(TTypBarCode type, const std::string& text);

// True with erOK when text can be encoded for the symbology; otherwise the reason.
TValidation ValidateBarCode(TTypBarCode type, const std::string& text);

// Every character of text occurs in charset; otherwise erCharOutOfSet at the first one
// that does not (position within text).
TValidation CheckCharSet(const std::string& text, const std::string& charset);

// The text of an error; erCharOutOfSet appends "(position.char - character)" and
// erCharMustBeSpace puts the position in front.
std::string LastPaintErrorText(TLastPaintError error, int position = 0, char ch = 0);
inline std::string LastPaintErrorText(const TValidation& v) {
  return LastPaintErrorText(v.Error, v.Position, v.Char);
}

}  // namespace barcode
