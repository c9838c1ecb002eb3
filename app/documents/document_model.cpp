/*
 * Holds the fixed table of document modes and the small lookups around it. ModeInfo is the checked
 * way into the table, and ModeDigit goes through it, so both throw for a mode outside 1 to 8.
 */
#include "app/documents/document_model.h"

#include <cstdio>
#include <stdexcept>

namespace app::documents {

const std::array<DocumentMode, 8>& DocumentModes() {
  // Each row must stay at index mode - 1, because ModeInfo finds it by position and not by its
  // mode field.
  static const std::array<DocumentMode, 8> modes{{
      {1, "invoice", "invoice1", "customer", "PREFIX1", nullptr, kStkPostSale,
       "ขายโดยภาษีเหมาจ่าย"},
      {2, "invoice", "invoice1", "customer", "PREFIX2", nullptr, kStkPostSale,
       "ขายโดยภาษีมูลค่าเพิ่ม"},
      {3, "order0", "order1", "supply", "PREFIX3", nullptr, kStkPostStockIn,
       "ซื้อโดยภาษีเหมาจ่าย"},
      {4, "order0", "order1", "supply", "PREFIX4", nullptr, kStkPostStockIn,
       "ซื้อโดยภาษีมูลค่าเพิ่ม"},
      {5, "tmpord", "tmpord1", "supply", nullptr, "TORD", kStkPostPurchaseOrder,
       "ใบสั่งซื้อ (ภาษีเหมาจ่าย)"},
      {6, "tmpord", "tmpord1", "supply", nullptr, "TORD", kStkPostPurchaseOrder,
       "ใบสั่งซื้อ (ภาษีมูลค่าเพิ่ม)"},
      {7, "quotation", "quotation1", "customer", nullptr, "TQUO", kStkPostQuotation,
       "ใบเสนอราคา (ภาษีเหมาจ่าย)"},
      {8, "quotation", "quotation1", "customer", nullptr, "TQUO", kStkPostQuotation,
       "ใบเสนอราคา (ภาษีมูลค่าเพิ่ม)"},
  }};
  return modes;
}

const DocumentMode& ModeInfo(int mode) {
  if (!IsValidMode(mode)) throw std::out_of_range("document mode " + std::to_string(mode));
  return DocumentModes()[static_cast<size_t>(mode - 1)];
}

int ModeForVatSetting(int odd_mode, std::string_view have_vat) {
  // With "1", mode 5 becomes 6; an even mode stays as it is, so a second call changes nothing.
  return (have_vat == "1" && odd_mode % 2 == 1) ? odd_mode + 1 : odd_mode;
}

std::string ModeDigit(int mode) { return std::to_string(ModeInfo(mode).mode); }

bool IsCreditTerm(std::string_view text) {
  for (std::string_view term : kCreditTerms)
    if (term == text) return true;
  return false;
}

std::string FigureText(double value) {
  char text[64];
  // Negative zero equals 0, so it is replaced before printing and never shows as "-0". Fifteen
  // digits drop binary rounding noise: 0.1 + 0.2 gives "0.3".
  std::snprintf(text, sizeof text, "%.15g", value == 0 ? 0.0 : value);
  return text;
}

}  // namespace app::documents
