#include "app/money/money_rule.h"

#include <cmath>
#include <limits>

namespace app::money {

double RoundMoney(double amount) {
  if (!std::isfinite(amount)) return amount;
  double cents = amount * 100.0;
  // A product of decimal prices lands a few units of the last place off its true value
  // (1.005 is stored as 1.00499999999999989...); nudge by a few such units first. Scaled to
  // the last place, the nudge stays far below a cent for amounts in the billions too, so
  // rounding an amount already in satang leaves it as it is.
  double nudge = std::fabs(cents) * 16 * std::numeric_limits<double>::epsilon() + 1e-9;
  double rounded = std::round(cents + std::copysign(nudge, cents));
  double result = rounded / 100.0;
  return result == 0.0 ? 0.0 : result;  // never -0.00
}

namespace {

// The VAT inside a net amount at rate r: exclusive prices add r %, inclusive prices hold
// it. Any other VAT system adds nothing.
double VatOf(std::string_view type_vat, double net, double rate) {
  if (type_vat == kPricesExcludeVat) return net * rate / 100.0;
  if (type_vat == kPricesIncludeVat) return net - net / ((rate + 100.0) / 100.0);
  return 0.0;
}

// A line's amount less its discount, rounded to the satang as it is stored; a discount of
// 0 % or less takes nothing off. Line amounts and document totals both start here.
double LineNet(const LineFigures& line) {
  const double amount = line.qty * line.unit_price;
  const double discount = line.discount > 0 ? amount * line.discount / 100.0 : 0.0;
  return RoundMoney(amount - discount);
}

}  // namespace

LineAmounts ComputeLineAmounts(bool vat_document, std::string_view type_vat,
                               const LineFigures& line) {
  LineAmounts a;
  a.price = LineNet(line);
  if (vat_document) {
    a.tax = RoundMoney(VatOf(type_vat, a.price, line.tax_rate));
    a.total = type_vat == kPricesExcludeVat ? RoundMoney(a.price + a.tax) : a.price;
  } else {
    a.tax = 0;
    a.total = a.price;
  }
  return a;
}

DocumentTotals ComputeDocumentTotals(bool vat_document, std::string_view type_vat,
                                     const std::vector<LineFigures>& lines,
                                     double header_discount) {
  DocumentTotals t;
  double exact_vat = 0;
  for (const LineFigures& line : lines) {
    const double net = LineNet(line);
    if (vat_document && line.tax_rate > 0) exact_vat += VatOf(type_vat, net, line.tax_rate);
    t.total += net;
  }
  t.total = RoundMoney(t.total);  // sums of two-decimal amounts, kept free of float dust
  if (vat_document) {
    t.tax = RoundMoney(exact_vat);
    if (type_vat == kPricesIncludeVat) t.total = RoundMoney(t.total - t.tax);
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

}  // namespace app::money
