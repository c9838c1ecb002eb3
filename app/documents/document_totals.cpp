/*
 * Puts the documents' types into the form the shared money rule takes, and its results back into a
 * line or a header. Amounts are calculated only in money; the discount check and the choice of a
 * price level are decided here.
 */
#include "app/documents/document_totals.h"

#include <cmath>
#include <vector>

namespace app::documents {

bool IsValidLineDiscount(double percent) {
  return std::isfinite(percent) && percent >= 0.0 && percent <= 100.0;
}

LineAmounts ComputeLineAmounts(int mode, std::string_view type_vat, double quantity,
                               double unit_price, double discount_percent, double tax_rate) {
  return money::ComputeLineAmounts(IsVatMode(mode), type_vat,
                                   {quantity, unit_price, discount_percent, tax_rate});
}

void ApplyLineAmounts(int mode, std::string_view type_vat, DocumentLine& line) {
  LineAmounts a = ComputeLineAmounts(mode, type_vat, line.pro_qty, line.unit_price,
                                     line.discount, line.tax_rate);
  line.price = a.price;
  line.tax = a.tax;
  line.total = a.total;
}

DocumentTotals ComputeDocumentTotals(int mode, std::string_view type_vat,
                                     const std::vector<DocumentLine>& lines,
                                     double header_discount) {
  std::vector<money::LineFigures> figures;
  figures.reserve(lines.size());
  // Only the four typed figures go in; a price, tax or total already stored in a line is ignored.
  for (const DocumentLine& line : lines)
    figures.push_back({line.pro_qty, line.unit_price, line.discount, line.tax_rate});
  return money::ComputeDocumentTotals(IsVatMode(mode), type_vat, figures, header_discount);
}

void ApplyTotals(const DocumentTotals& totals, DocumentHeader& header) {
  header.total = totals.total;
  // Replaces the header's discount with the one the rule returned.
  header.discount = totals.discount;
  header.after_disc = totals.after_disc;
  header.tax = totals.tax;
  header.sum_total = totals.sum_total;
}

std::optional<double> PriceForQuantity(double quantity, const PriceBreaks& breaks,
                                       const LevelPrices& prices) {
  // With breaks 1, 10, 50, 100, 500 a quantity of 60 fails at 500 and 100 and takes prices[2]; 0
  // fails all five.
  for (int level = 4; level >= 0; --level)
    if (quantity >= breaks[static_cast<size_t>(level)]) return prices[static_cast<size_t>(level)];
  return std::nullopt;
}

}  // namespace app::documents
