#pragma once
// The 33 symbologies a barcode control can draw and the information row of each: its
// names, the example text a type change puts into the control, the characters a text
// may use, its family and its origin. The rows are fixed data; the value order of
// TTypBarCode is stored in form files and must never change.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace barcode {

enum TTypBarCode : uint8_t {
  bcEan8,
  bcEan13,
  bcCodabar,
  bcCode39Standard,
  bcCode39Full,
  bcCode93Standard,
  bcCode93Full,
  bcCode128,
  bcABCCodabar,
  bc25Datalogic,
  bc25Interleaved,
  bc25Matrix,
  bc25Industrial,
  bc25IATA,
  bc25Invert,
  bcITF,
  bcISBN,
  bcISSN,
  bcISMN,
  bcUPCA,
  bcUPCE0,
  bcUPCE1,
  bcUPCShipping,
  bcJAN8,
  bcJAN13,
  bcMSIPlessey,
  bcPostNet,
  bcOPC,
  bcEan128,
  bc25Coop,
  bcCode11,
  bcPZN,
  bcPDF417,
};

inline constexpr int kBarcodeTypeCount = 33;

struct TBarCodeInfo {
  std::string Name;
  std::string Description;
  std::string Example;
  // Single-byte characters a text of this symbology may hold.
  std::string Charset;
  std::optional<TTypBarCode> Family;
  uint16_t Year = 0;
  std::string Country;  // at most 3 characters
  bool Supplement = false;
  bool AutoCaption = false;
};

// The information row of a symbology.
const TBarCodeInfo& BarcodeInfo(TTypBarCode type);

// The value name of a symbology ("bcEan8" ...).
const std::string& TypBarCodeName(TTypBarCode type);

// Every symbology in value order.
std::vector<TTypBarCode> AllBarcodeTypes();

// A character set as a listing for people: each character followed by a blank, a
// control character written in caret notation ("^" and the character of code + 64).
std::string SetOfCharsDisplay(const std::string& charset);

}  // namespace barcode
