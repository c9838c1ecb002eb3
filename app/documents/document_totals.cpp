#include "app/documents/document_totals.h"

#include <cmath>

namespace app::documents {

bool IsValidLineDiscount(double percent) {
  return std::isfinite(percent) && percent >= 0.0 && percent <= 100.0;
}

double RoundMoney(double amount) {
  if (!std::isfinite(amount)) return amount;
  double cents = amount * 100.0;
  // A product of decimal prices lands a hair off its true value (1.005 is stored as
  // 1.00499999999999989...); nudge by far less than a cent's rounding step first.
  double nudge = std::fabs(cents) * 1e-12 + 1e-9;
  double rounded = std::round(cents + std::copysign(nudge, cents));
  double result = rounded / 100.0;
  return result == 0.0 ? 0.0 : result;  // never -0.00
}

namespace {

// The VAT inside a net amount at rate r: exclusive prices add r %, inclusive prices hold
// it. Any other VAT system adds nothing.
double VatOf(std::string_view type_vat, double net, double rate) {
  if (type_vat == kVatExclusive) return net * rate / 100.0;
  if (type_vat == kVatInclusive) return net - net / ((rate + 100.0) / 100.0);
  return 0.0;
}

}  // namespace

LineAmounts ComputeLineAmounts(int mode, std::string_view type_vat, double quantity,
                               double unit_price, double discount_percent, double tax_rate) {
  LineAmounts a;
  double amount = quantity * unit_price;
  a.price = RoundMoney(amount - discount_percent / 100.0 * amount);
  if (IsVatMode(mode)) {
    a.tax = RoundMoney(VatOf(type_vat, a.price, tax_rate));
    a.total = type_vat == kVatExclusive ? RoundMoney(a.price + a.tax) : a.price;
  } else {
    a.tax = 0;
    a.total = a.price;
  }
  return a;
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
  DocumentTotals t;
  double exact_vat = 0;
  for (const DocumentLine& line : lines) {
    double amount = line.pro_qty * line.unit_price;
    double line_discount = line.discount > 0 ? amount * line.discount / 100.0 : 0.0;
    double net = RoundMoney(amount - line_discount);
    if (IsVatMode(mode) && line.tax_rate > 0) exact_vat += VatOf(type_vat, net, line.tax_rate);
    t.total += net;
  }
  t.total = RoundMoney(t.total);  // sums of two-decimal amounts, kept free of float dust
  if (IsVatMode(mode)) {
    t.tax = RoundMoney(exact_vat);
    if (type_vat == kVatInclusive) t.total = RoundMoney(t.total - t.tax);
    t.discount = 0;
  } else {
    t.tax = 0;
    // Typed as a fraction (1/3 of a baht), it is rounded to satang like every other amount.
    t.discount = RoundMoney(header_discount);
  }
  t.after_disc = RoundMoney(t.total - t.discount);
  t.sum_total = RoundMoney(t.after_disc + t.tax);
  return t;
}

void ApplyTotals(const DocumentTotals& totals, DocumentHeader& header) {
  header.total = totals.total;
  header.discount = totals.discount;
  header.after_disc = totals.after_disc;
  header.tax = totals.tax;
  header.sum_total = totals.sum_total;
}

std::optional<double> PriceForQuantity(double quantity, const PriceBreaks& breaks,
                                       const LevelPrices& prices) {
  for (int level = 4; level >= 0; --level)
    if (quantity >= breaks[static_cast<size_t>(level)]) return prices[static_cast<size_t>(level)];
  return std::nullopt;
}

}  // namespace app::documents
