/*
 * Sorts a document kind into VAT or lump-sum by range and parity, lets the money rule compute the
 * figures and copies them under the printed names.
 */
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
  // A kind in neither set, such as 5 with KindSet::Sales, returns the header discount and zeros
  // for the rest.
  if (!vat_kind && !IsLumpSumKind(kind, set)) return t;
  const money::DocumentTotals m =
      money::ComputeDocumentTotals(vat_kind, type_vat, lines, header_discount);
  t.net = m.total;
  t.vat = m.tax;
  t.before_vat = m.after_disc;
  t.discount_shown = m.discount;
  t.grand = m.sum_total;
  return t;
}

}  // namespace app::printing
