#pragma once
// Linear symbologies turned into module strings: one character per module, left to
// right. "0" light, "1" dark, "2" dark guard module (drawn longer when the control's
// StartStopLines is on), "M" dark half-height module (POSTNET), "X" light module that
// starts the add-on area, " " light module of a quiet or label area.
//
// Each encoder returns its module string together with the label markers that tell the
// renderer where the human-readable digits go, so two controls encoded one after the
// other never see each other's markers.
#include <string>
#include <vector>

#include "app/barcode/barcode_info.h"
#include "app/barcode/barcode_text.h"

namespace barcode {

// 1-based module positions; 0 means not set.
struct TLabelMarkers {
  int FirstGroupStart = 0;
  int FirstGroupEnd = 0;
  int SecondGroupStart = 0;
  int SecondGroupEnd = 0;
  int SupplementStart = 0;
  int TrailingDigitPos = 0;

  bool operator==(const TLabelMarkers&) const = default;
};

struct TModules {
  std::string Modules;
  TLabelMarkers Markers;
};

// The control's settings that change a module string.
struct TEncodeOptions {
  bool ShowLabels = true;      // room for the digits printed beside EAN/UPC bars
  bool AutoCheckDigit = true;  // optional check characters (Codabar, POSTNET)
};

// Validates text for the symbology and encodes it. The modules are empty when the text
// is refused (validation says why) and for PDF417, which has no linear form.
TModules MakeModules(TTypBarCode type, const std::string& text, const TEncodeOptions& options,
                     TValidation* validation = nullptr);

// The encoders take a text that validation accepted (normalised where the symbology
// has check digits); MakeModules is the entry point for anything else.
TModules EncodeEan8(const std::string& text);
TModules EncodeEan13(const std::string& text);
TModules EncodeUpcA(const std::string& text, bool show_labels);
TModules EncodeUpcE(const std::string& text, TTypBarCode type, bool show_labels);
TModules SupplementModules(const std::string& digits);
TModules EncodeCodabar(const std::string& text, bool auto_check_digit);
TModules EncodeAbcCodabar(const std::string& text);
TModules EncodeCode39(const std::string& text);
TModules EncodeCode39Full(const std::string& text);
TModules EncodePzn(const std::string& text);
TModules EncodeCode93(const std::string& text);
TModules EncodeCode93Full(const std::string& text);
TModules EncodeCode128(const std::string& text, bool ean128);
TModules Encode25Interleaved(const std::string& text);
TModules EncodeUpcShipping(const std::string& text);
TModules Encode25Industrial(const std::string& text);
TModules Encode25Matrix(const std::string& text);
TModules Encode25Datalogic(const std::string& text);
TModules Encode25Iata(const std::string& text);
TModules Encode25Invert(const std::string& text);
TModules Encode25Coop(const std::string& text);
TModules EncodeCode11(const std::string& text);
TModules EncodeMsi(const std::string& text);
TModules EncodePostNet(const std::string& text, bool auto_check_digit);

// Code 128 codeword values: START A/B/C, the data, no check and no stop.
std::vector<int> Code128Codewords(const std::string& text);

// Code 39 full ASCII expansion of a text (DEL as "%T").
std::string Code39FullExpansion(const std::string& text);

}  // namespace barcode
