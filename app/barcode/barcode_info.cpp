/*
 * Answers lookups about symbologies from two fixed tables, one of information rows and one of
 * value names. Both are indexed by the numeric value of TTypBarCode, so a symbology must sit at
 * the same position in the enum and in both tables. The rows are assembled on the first lookup
 * from the character-set strings defined ahead of them, and callers then share them by reference.
 * The HTML type list, for instance, walks the enumerated types and looks up the row and the value
 * name of each.
 */
#include "app/barcode/barcode_info.h"

#include <array>

namespace barcode {
namespace {

const std::string kDigits = "0123456789";
// 43 characters: ten digits, 26 capitals and seven others, the blank among them. The Code 93 set
// is built from this string, so it must stay defined first, and a change here alters both sets.
const std::string kAlpha39 = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%";
// The last four stand for the Code 93 shift characters ($), (%), (/) and (+).
const std::string kAlpha93 = kAlpha39 + "&\"()";
// The letters A to D belong to the set because a text carries them itself, as the example
// "A0123+-$/:68A" does. The AbcCodabar row adds a blank.
const std::string kCodabar = "0123456789-$:/.+ABCD";

// Both ends are included: 32 to 126 gives 95 characters. A first above last gives an empty string.
std::string CodeRange(int first, int last) {
  std::string s;
  for (int c = first; c <= last; ++c) s += static_cast<char>(c);
  return s;
}

// Blank to tilde. DEL (127) is left out, so the Code 39 Extended row appends it.
const std::string kPrintable = CodeRange(32, 126);

// One word for every Code 39, Code 93 and Code 128 row, so switching between them keeps
// the same text in view.
const std::string kWordExample = "PRICE";

using F = std::optional<TTypBarCode>;

// Position alone ties a row to its type. The compiler rejects a surplus row, but a missing one
// leaves an empty row at the end and swapped ones go unnoticed. Year 0 or an empty country means
// none is given, and the HTML list then omits that line. The first call copies the strings above,
// so they must already be initialised by then.
const std::array<TBarCodeInfo, kBarcodeTypeCount>& Rows() {
  static const std::array<TBarCodeInfo, kBarcodeTypeCount> rows = {{
      {"EAN 8", "EAN 8 (2 or 5 digit supplement)", "1234567", kDigits, F(bcEan13), 1977, "EU", true,
       false},
      {"EAN 13", "EAN 13 (2 or 5 digit supplement)", "9771210107001", kDigits, F(bcEan13), 1977,
       "EU", true, false},
      {"Codabar", "Codabar (Monarch, NW-7, USD-4, 2 of 7 code)", "A0123+-$/:68A", kCodabar,
       F(bcCodabar), 1972, "", false, false},
      {"Code 39 Standard", "Code 39 Standard", kWordExample, kAlpha39, F(bcCode39Standard), 1972,
       "", false, false},
      // Full ASCII Code 39 carries DEL as "%T"; it has no character for byte values above.
      {"Code 39 Extended", "Code 39 Extended", kWordExample, kPrintable + '\x7f',
       F(bcCode39Standard), 1974, "", false, false},
      {"Code 93 Standard", "Code 93 Standard", kWordExample, kAlpha93, F(bcCode93Standard), 1982,
       "", false, false},
      {"Code 93 Extended", "Code 93 Extended", kWordExample, kPrintable, F(bcEan13), 1974, "",
       false, false},
      {"Code 128", "Code 128", kWordExample, CodeRange(1, 126), F(bcCode128), 1981, "", false,
       false},
      {"AbcCodabar", "AbcCodabar", "ABCCBA", kCodabar + ' ', F(bcCodabar), 1977, "", false, false},
      {"2/5 Datalogic", "2/5 Datalogic, Code25, 2 of 5", "123456", kDigits, F(bc25Datalogic), 1968,
       "", false, false},
      {"2/5 Interleaved (ITF)", "Code25, 2 of 5, ITF", "123456", kDigits, F(bc25Datalogic), 1972,
       "", false, false},
      {"2/5 Matrix ", "Code25, 2/5 Matrix", "123456", kDigits, F(bc25Datalogic), 1968, "", false,
       false},
      {"2/5 Industrial", "Code25, 2/5 Industrial", "123456", kDigits, F(bc25Datalogic), 1972, "",
       false, false},
      {"2/5 IATA", "Code25, 2/5 IATA", "123456", kDigits, F(bc25Datalogic), 0, "", false, false},
      {"2/5 INVERT", "Code25, 2/5 INVERT", "123456", kDigits, F(bc25Datalogic), 0, "", false,
       false},
      {"ITF", "ITF6, ITF14 (SSC14), ITF16", "0977121010700", kDigits, F(bc25Interleaved), 0, "",
       false, false},
      {"ISBN (Bookland)", "ISBN (International Standard Book Number)", "03-0640-615", kDigits,
       F(bcEan13), 0, "", true, false},
      {"ISSN", "ISSN (International Standard Serial Number)", "12-1010-700", kDigits, F(bcEan13), 0,
       "", true, false},
      {"ISMN", "ISMN (International Standard Music Number)", "02-3067-118", kDigits, F(bcEan13), 0,
       "", true, false},
      {"UPC-A", "UPC-A (with or without supplements)", "01234567890", kDigits, F(bcEan13), 0, "",
       true, false},
      {"UPC-E0", "UPC-E0 (with or without supplements)", "0123456", kDigits, F(bcEan13), 0, "",
       true, false},
      // UPC-E1 texts carry number system 1 in front.
      {"UPC-E1", "UPC-E1 (with or without supplements)", "1123456", kDigits, F(bcEan13), 0, "",
       true, false},
      {"UPC-Shipping", "UPC-Shipping", "1234567890123", kDigits, F(bc25Interleaved), 0, "", true,
       false},
      {"JAN8", "Japanese version of  EAN 8", "49123456", kDigits, F(bcEan13), 0, "", true, false},
      {"JAN13", "Japanese version of  EAN 13", "491234567890", kDigits, F(bcEan13), 0, "", true,
       false},
      // MSI check digits are decimal arithmetic, so only digits are accepted.
      {"MSI/Plessey", "MSI/Plessey (Modified)", "", kDigits, F(bcEan13), 0, "USA", false, false},
      {"PostNet", "PostNet (ZIP, ZIP+4, DPBC)", "123456789", kDigits, F(bcEan13), 0, "USA", false,
       false},
      {"OPC", "OPC (Optical Industry Association)", "1234567897", kDigits, F(bcEan13), 0, "USA",
       false, false},
      // Code 128 has no codeword for byte values above 127, so none is accepted.
      {"UCC/EAN 128", "UCC/EAN 128", "EAN 128", kPrintable, F(bcCode128), 0, "", false, false},
      {"2/5 Coop", "Code25, 2/5 Matrix", "123456", kDigits, F(bc25Matrix), 0, "", false, false},
      {"Code 11", "Code 11 (USD-8)", "123456", "0123456789-", std::nullopt, 0, "", false, false},
      {"PZN", "Pharma-Zentral-Nummer", "123456", kDigits, F(bcCode39Standard), 0, "", false, false},
      {"PDF417", "", "Korvane Quendara: PDF417 label 2.0", "", std::nullopt, 0, "", false, false},
  }};
  return rows;
}

// Same order as the enum. The HTML list builds picture file names from these, such as
// "bcEan8_2.png", so renaming an entry renames files.
const std::array<std::string, kBarcodeTypeCount> kValueNames = {
    "bcEan8",         "bcEan13",          "bcCodabar",       "bcCode39Standard",
    "bcCode39Full",   "bcCode93Standard", "bcCode93Full",    "bcCode128",
    "bcABCCodabar",   "bc25Datalogic",    "bc25Interleaved", "bc25Matrix",
    "bc25Industrial", "bc25IATA",         "bc25Invert",      "bcITF",
    "bcISBN",         "bcISSN",           "bcISMN",          "bcUPCA",
    "bcUPCE0",        "bcUPCE1",          "bcUPCShipping",   "bcJAN8",
    "bcJAN13",        "bcMSIPlessey",     "bcPostNet",       "bcOPC",
    "bcEan128",       "bc25Coop",         "bcCode11",        "bcPZN",
    "bcPDF417"};

}  // namespace

// at() throws std::out_of_range for a value of 33 or more, such as a bad cast from a stored byte.
const TBarCodeInfo& BarcodeInfo(TTypBarCode type) { return Rows().at(type); }

const std::string& TypBarCodeName(TTypBarCode type) { return kValueNames.at(type); }

std::vector<TTypBarCode> AllBarcodeTypes() {
  std::vector<TTypBarCode> all;
  // Relies on enum values running from 0 without gaps; a symbology added without raising
  // kBarcodeTypeCount would not be listed.
  for (int i = 0; i < kBarcodeTypeCount; ++i) all.push_back(static_cast<TTypBarCode>(i));
  return all;
}

std::string SetOfCharsDisplay(const std::string& charset) {
  std::string out;
  // Unsigned, so that bytes above 127 do not turn negative where char is signed and pass for
  // control characters.
  for (unsigned char c : charset) {
    if (c < 32) {
      out += '^';
      // Code 1 becomes "^A" and 31 becomes "^_". DEL is not below 32 and is copied unchanged.
      out += static_cast<char>(c + 64);
    } else {
      out += static_cast<char>(c);
    }
    // The last character gets its blank too: "AB" gives "A B ", and an empty set stays empty.
    out += ' ';
  }
  return out;
}

}  // namespace barcode
