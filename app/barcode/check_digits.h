#pragma once
// Check characters of the symbologies whose texts carry one, and the conversions of
// book, serial and music numbers to the EAN-13 text they are printed as. Every routine
// reads its digits as character code minus 48 and never reads past the text it is
// given: a short text counts as if the missing digits were absent.
#include <string>

#include "app/barcode/barcode_info.h"

namespace barcode {

// GS1 modulo 10 for a text of even length (EAN-13): weight 1 at odd positions from the
// left, 3 at even positions.
char Ean13CheckDigit(const std::string& digits);

// GS1 modulo 10 for a text of odd length (EAN-8, UPC-A, ITF, UPC-E expansions): weight
// 3 at odd positions from the left, 1 at even positions.
char Ean8CheckDigit(const std::string& digits);

// ISBN-10: hyphens removed, sum of i times digit i for i = 1..9, modulo 11, 10 as "X".
char IsbnCheckChar(const std::string& text);

// ISSN: hyphens removed, weights 8 down to 2 over the first 7 digits, (11 - sum mod 11)
// mod 11, 10 as "X".
char IssnCheckChar(const std::string& text);

// ISMN: hyphens removed, the first digit stands for the "M" and is written 0; the check
// is the EAN-13 check of "979" followed by the first 9 digits, which is the ISMN rule.
char IsmnCheckChar(const std::string& text);

// The check character of a book-number text by its own rule (ISBN, ISSN or ISMN).
char BookCheckChar(TTypBarCode type, const std::string& text);

// Luhn from the left, as OPC texts of 9 digits use it.
char OpcCheckDigit(const std::string& digits);

// MSI modulo 10 (Luhn): the rightmost digit and every second digit to its left are
// doubled and the digits of the products added; check = (10 - sum mod 10) mod 10.
char MsiCheckDigit(const std::string& digits);

// PZN: (2 d1 + 3 d2 + ... + 7 d6) mod 11 as the character of code 48 + remainder, so a
// remainder of 10 gives ":", which no PZN text may hold.
char PznCheckChar(const std::string& digits);

// The UPC-A body (11 digits, no check) of a UPC-E text: number system, six digits.
std::string UpcEExpansion(const std::string& text);

// The EAN-13 text of an ISBN, ISSN, ISMN or JAN-13 text: the prefix 978, 977, 979 or
// none, the text without hyphens, the EAN-13 check at position 13 (the book-number
// check falls out) and an add-on kept after the blank at position 14.
std::string IsbnToEan13(const std::string& text, TTypBarCode type);

}  // namespace barcode
