#pragma once
// The arithmetic of a trading document in the documents' terms (modes, DocumentLine): a
// line's amount, VAT and total and the document's totals come from the one money rule
// (app/money/money_rule.h) that the printouts and the reports share; the selling price of
// a quantity's price level is the documents' own.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/documents/document_model.h"
#include "app/money/money_rule.h"

namespace app::documents {

// A line discount outside 0-100 % would make a negative or inflated amount.
inline constexpr char kDiscountOutOfRange[] = "ส่วนลด % ต้องอยู่ระหว่าง 0 ถึง 100 ...";
bool IsValidLineDiscount(double percent);

using money::DocumentTotals;
using money::LineAmounts;
using money::RoundMoney;

// type_vat is the setting Type_Vat: "0" prices exclusive of VAT, "1" inclusive. Lump-sum
// modes carry no VAT. The discount must have passed IsValidLineDiscount.
LineAmounts ComputeLineAmounts(int mode, std::string_view type_vat, double quantity,
                               double unit_price, double discount_percent, double tax_rate);
// Fills line.price, line.tax and line.total from its quantity, price, discount and rate.
void ApplyLineAmounts(int mode, std::string_view type_vat, DocumentLine& line);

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
