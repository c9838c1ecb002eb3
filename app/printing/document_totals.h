#pragma once
// The totals a printed document shows, worked out from its lines by the one money rule
// (app/money/money_rule.h) that the document windows store their headers by, so a printed
// total equals the stored one to the satang when the VAT setting is unchanged. What is the
// printouts' own: VAT kinds take the VAT type in force when printing (the setting, not the
// VAT type the line was entered with), which kinds are VAT or lump-sum kinds follows the
// layout, and only lump-sum kinds take the header discount off. The header's stored totals
// are not read.
#include <string_view>
#include <vector>

#include "app/money/money_rule.h"

namespace app::printing {

// Which document kinds a layout treats as VAT kinds (even) and lump-sum kinds (odd).
// The sales layouts and the VAT slips know kinds 1 to 4; the purchase-order, quotation
// and stock-in layouts all eight. A kind outside the layout's sets adds nothing.
enum class KindSet { Sales, AllKinds };

using TotalsLine = money::LineFigures;

struct DocumentTotals {
  double header_discount = 0;
  double net = 0;             // NetTotal: TOTAL
  double vat = 0;             // VatTotal: TAX
  double before_vat = 0;      // BeforeVatTotal: AFTER_DISC
  double discount_shown = 0;  // DiscountShown: DISCOUNT
  double grand = 0;           // GrandTotal: SUM_TOTAL
};

bool IsVatKind(int kind, KindSet set);
bool IsLumpSumKind(int kind, KindSet set);

// type_vat: "0" line prices exclude VAT, "1" they include it; any other value adds no VAT.
DocumentTotals CalcTotals(int kind, KindSet set, double header_discount,
                          std::string_view type_vat, const std::vector<TotalsLine>& lines);

}  // namespace app::printing
