#pragma once
// The totals a printed document shows, worked out from its lines in one pass. VAT kinds
// add each line's VAT by the VAT type in force when printing (the setting, not the VAT
// type the line was entered with); lump-sum kinds take the header discount off instead.
// The header's stored totals are not used. Nothing is rounded here: the printed figures
// are rounded by their number pictures.
#include <string_view>
#include <vector>

namespace app::printing {

// Which document kinds a layout treats as VAT kinds (even) and lump-sum kinds (odd).
// The sales layouts and the VAT slips know kinds 1 to 4; the purchase-order, quotation
// and stock-in layouts all eight. A kind outside the layout's sets adds nothing.
enum class KindSet { Sales, AllKinds };

struct TotalsLine {
  double qty = 0;
  double unit_price = 0;
  double discount = 0;  // percent
  double tax_rate = 0;  // percent
};

struct DocumentTotals {
  double header_discount = 0;
  double net = 0;             // NetTotal
  double vat = 0;             // VatTotal
  double before_vat = 0;      // BeforeVatTotal
  double discount_shown = 0;  // DiscountShown
  double grand = 0;           // GrandTotal
};

bool IsVatKind(int kind, KindSet set);
bool IsLumpSumKind(int kind, KindSet set);

// type_vat: "0" line prices exclude VAT, "1" they include it; any other value adds no VAT.
DocumentTotals CalcTotals(int kind, KindSet set, double header_discount,
                          std::string_view type_vat, const std::vector<TotalsLine>& lines);

}  // namespace app::printing
