#pragma once
// The arithmetic of a trading document: a line's amount, VAT and total, the document's
// totals, and the selling price of a quantity's price level.
//
// Money is rounded half away from zero to two decimals once, where a line's amounts are
// worked out; the document's total is the sum of its rounded line amounts. The document's
// VAT is worked out from those rounded amounts line by line and rounded once for the
// document, so a VAT-inclusive document of 230.00 splits into 214.95 and 15.05 rather than
// drifting by the rounding of every line.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/documents/document_model.h"

namespace app::documents {

// A line discount outside 0-100 % would make a negative or inflated amount.
inline constexpr char kDiscountOutOfRange[] = "ส่วนลด % ต้องอยู่ระหว่าง 0 ถึง 100 ...";
bool IsValidLineDiscount(double percent);

// Half away from zero to two decimals, robust against binary fractions (1.005 → 1.01).
double RoundMoney(double amount);

// PRICE, TAX and TOTAL of one line.
struct LineAmounts {
  double price = 0;  // quantity × unit price less the line discount
  double tax = 0;
  double total = 0;
};
// type_vat is the setting Type_Vat: "0" prices exclusive of VAT, "1" inclusive. Lump-sum
// modes carry no VAT. The discount must have passed IsValidLineDiscount.
LineAmounts ComputeLineAmounts(int mode, std::string_view type_vat, double quantity,
                               double unit_price, double discount_percent, double tax_rate);
// Fills line.price, line.tax and line.total from its quantity, price, discount and rate.
void ApplyLineAmounts(int mode, std::string_view type_vat, DocumentLine& line);

// The totals of a document, as the screen shows them and the header stores them:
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
// The one routine that works the header totals out from the lines; every save uses it.
// header_discount is the document discount in baht as typed.
DocumentTotals ComputeDocumentTotals(int mode, std::string_view type_vat,
                                     const std::vector<DocumentLine>& lines,
                                     double header_discount);
void ApplyTotals(const DocumentTotals& totals, DocumentHeader& header);

// The price breaks SCALE1..SCALE5 of table scale and a product's five selling prices
// (PRO_SPRICE, PRO_SP2..PRO_SP5).
using PriceBreaks = std::array<double, 5>;
using LevelPrices = std::array<double, 5>;
// The price of the highest level the quantity reaches (tested from level 5 down); nullopt
// below the first break.
std::optional<double> PriceForQuantity(double quantity, const PriceBreaks& breaks,
                                       const LevelPrices& prices);

}  // namespace app::documents
