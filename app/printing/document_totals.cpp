#include "app/printing/document_totals.h"

namespace app::printing {

bool IsVatKind(int kind, KindSet set) {
  const int last = set == KindSet::Sales ? 4 : 8;
  return kind >= 2 && kind <= last && kind % 2 == 0;
}

bool IsLumpSumKind(int kind, KindSet set) {
  const int last = set == KindSet::Sales ? 3 : 7;
  return kind >= 1 && kind <= last && kind % 2 == 1;
}

DocumentTotals CalcTotals(int kind, KindSet set, double header_discount,
                          std::string_view type_vat, const std::vector<TotalsLine>& lines) {
  DocumentTotals t;
  t.header_discount = header_discount;
  const bool vat_kind = IsVatKind(kind, set);
  const bool lump_sum = IsLumpSumKind(kind, set);
  // The VAT type counts only once a line has been read: with no lines nothing is taken
  // out of the net.
  std::string_view type;
  for (const TotalsLine& line : lines) {
    type = type_vat;
    const double amount = line.qty * line.unit_price;
    const double discount = line.discount > 0 ? amount * line.discount / 100 : 0;
    const double net = amount - discount;
    if (vat_kind) {
      const double r = line.tax_rate;
      if (r > 0) {
        if (type == "0") t.vat = net * r / 100 + t.vat;
        else if (type == "1") t.vat = (t.vat + net) - net / ((100 + r) / 100);
      }
      t.net = t.net + net;
    } else if (lump_sum) {
      t.net = t.net + net;
    }
  }
  if (vat_kind && type == "1") t.net = t.net - t.vat;
  if (vat_kind) {
    t.before_vat = t.net;
    t.grand = t.net + t.vat;
  } else if (lump_sum) {
    t.discount_shown = header_discount;
    t.before_vat = t.net - t.discount_shown;
    t.grand = t.before_vat;
  }
  return t;
}

}  // namespace app::printing
