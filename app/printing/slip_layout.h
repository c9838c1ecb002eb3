#pragma once
// The receipt slips of the sales-document screen: a column 57 mm wide at the left edge
// of a roll page as long as its content. Codes 7, 8 and 9 print the header's stored
// totals; the VAT slips (10, 11) work out their own with the totals pass and print the
// amount in words.
#include <memory>

#include "app/printing/document_layout.h"

namespace app::printing {

// What a slip's preparation decides (named items as the document layouts do).
// copies: the settings' count (codes 7 to 9 print it, the VAT slips one).
LayoutTexts PrepareSlipTexts(LayoutId id, const PrintDocument& doc, const PrintRequest& request,
                             const AmountWords& words);

std::unique_ptr<PrintedLayout> MakeSlipLayout(LayoutId id, PrintRequest request,
                                              PrintEnvironment env,
                                              std::unique_ptr<PrintDataReader> reader);

}  // namespace app::printing
