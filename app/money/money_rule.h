#pragma once
// The one money rule of a trading document: a line's amount, VAT and total, and the
// document's totals. The document windows store what it gives, and the printed documents
// and the reports show what it gives, so a printout totals to the satang what the till
// stored when the VAT setting has not changed since.
//
// Money is rounded half away from zero to two decimals once, where a line's amounts are
// worked out; the document's total is the sum of its rounded line amounts. The document's
// VAT is worked out from those rounded amounts line by line and rounded once for the
// document, so a VAT-inclusive document of 230.00 splits into 214.95 and 15.05 rather than
// drifting by the rounding of every line.
#include <string_view>
#include <vector>

namespace app::money {

// The setting Type_Vat: line prices exclude VAT ("0") or include it ("1"). Any other value
// adds no VAT.
inline constexpr std::string_view kPricesExcludeVat = "0";
inline constexpr std::string_view kPricesIncludeVat = "1";

// Half away from zero to two decimals, robust against binary fractions (1.005 → 1.01).
double RoundMoney(double amount);

// What a line holds that its amounts come from.
struct LineFigures {
  double qty = 0;
  double unit_price = 0;
  double discount = 0;  // percent
  double tax_rate = 0;  // percent
};

// PRICE, TAX and TOTAL of one line.
struct LineAmounts {
  double price = 0;  // quantity × unit price less the line discount
  double tax = 0;
  double total = 0;
};
// A line of a VAT document (vat_document) or of a lump-sum one, which carries no VAT.
LineAmounts ComputeLineAmounts(bool vat_document, std::string_view type_vat,
                               const LineFigures& line);

// The totals of a document, as the screen shows them, the header stores them and the
// printed documents print them:
//   total       TOTAL: the sum of the line amounts; VAT-inclusive documents less the VAT
//   discount    DISCOUNT: the header discount where it applies (lump-sum documents), else 0
//   after_disc  AFTER_DISC: total − discount
//   tax         TAX: the document's VAT (0 in lump-sum documents)
//   sum_total   SUM_TOTAL: the amount due, after_disc + tax
struct DocumentTotals {
  double total = 0;
  double discount = 0;
  double after_disc = 0;
  double tax = 0;
  double sum_total = 0;
};
// header_discount is the document discount in baht as typed; only lump-sum documents take
// it off. A line discount of 0 % or less takes nothing off.
DocumentTotals ComputeDocumentTotals(bool vat_document, std::string_view type_vat,
                                     const std::vector<LineFigures>& lines,
                                     double header_discount);

}  // namespace app::money
