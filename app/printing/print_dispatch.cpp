/*
 * Turns a button press on one of two windows into a print decision: which layout, whether to
 * preview or print, and the kind and sub-kind. Purchase-side modes may fix the layout at once;
 * otherwise the code in line5 picks it from a table with a column per window, and view1 picks the
 * output. The order of LayoutId underlies both the name lookup and the slip test.
 */
#include "app/printing/print_dispatch.h"

#include <array>

namespace app::printing {
namespace {

// Indexed by LayoutId, so the order must match the enum. A list shorter than kLayoutCount still
// compiles and leaves null names at the end.
constexpr std::array<const char*, kLayoutCount> kNames = {
    "TPrnDO8",   "TPrnDO9",   "TPrnDO8TWIN", "TPrnDO9TWIN", "TPrnDO4s",
    "TPrnDO4ss", "TPrnDO9s",  "TPrnDO1",     "TPrnDO2",     "TPrnORD3",
    "TPrnQUO3",  "TPrnINSTOCK8",
    "tPos_Slip_Detail3_Compact", "tPos_Slip_Detail3", "tPos_Slip_Sum3",
    "tPos_Slip_Detail_Vat", "tPos_Slip_Detail_Vat_Recieve"};

struct CodeRow {
  std::string_view code;
  std::optional<LayoutId> sale_screen;
  std::optional<LayoutId> document_entry;
};

// Codes 4, 5 and 6 mean different layouts on the two windows, and 7 to 12 exist only on the sales
// screen.
constexpr CodeRow kCodes[] = {
    {"0", LayoutId::PrnDO9s, LayoutId::PrnDO9s},
    {"1", LayoutId::PrnDO8, LayoutId::PrnDO8},
    {"2", LayoutId::PrnDO4s, LayoutId::PrnDO4s},
    {"3", LayoutId::PrnDO9, LayoutId::PrnDO9},
    {"4", LayoutId::PrnDO8TWIN, LayoutId::PrnDO2},
    {"5", LayoutId::PrnDO9TWIN, LayoutId::PrnDO1},
    {"6", LayoutId::PrnDO4ss, LayoutId::PrnDO8},
    {"7", LayoutId::SlipDetail3Compact, std::nullopt},
    {"8", LayoutId::SlipDetail3, std::nullopt},
    {"9", LayoutId::SlipSum3, std::nullopt},
    {"10", LayoutId::SlipDetailVat, std::nullopt},
    {"11", LayoutId::SlipDetailVatRecieve, std::nullopt},
    {"12", LayoutId::PrnDO8, std::nullopt},
};

// The match is exact, so an empty setting gives None.
PrintOutput OutputFor(std::string_view view1) {
  if (view1 == "0") return PrintOutput::Preview;
  if (view1 == "1") return PrintOutput::Print;
  return PrintOutput::None;
}

// The purchase-side layout of a mode, which always previews.
std::optional<LayoutId> OwnLayout(DocumentWindow window, int mode) {
  if (mode == 3 || mode == 4)
    return window == DocumentWindow::DocumentEntry ? std::optional(LayoutId::PrnINSTOCK8)
                                                   : std::nullopt;
  if (mode == 5 || mode == 6) return LayoutId::PrnORD3;
  if (mode == 7 || mode == 8) return LayoutId::PrnQUO3;
  return std::nullopt;
}

}  // namespace

const char* LayoutName(LayoutId id) { return kNames[static_cast<size_t>(id)]; }

// Relies on the slips forming the tail of the enum; a document layout added after them would count
// as a slip and lose its variant row.
bool IsSlip(LayoutId id) { return id >= LayoutId::SlipDetail3Compact; }

// Empty both for an unknown code and for one the window lacks, such as "7" on document entry.
// Codes compare as text, so "07" matches nothing.
std::optional<LayoutId> LayoutForCode(DocumentWindow window, std::string_view line5) {
  for (const CodeRow& row : kCodes)
    if (row.code == line5)
      return window == DocumentWindow::SaleScreen ? row.sale_screen : row.document_entry;
  return std::nullopt;
}

PrintDispatch DispatchPrint(DocumentWindow window, PrintButton button, int mode,
                            std::string_view line5, std::string_view view1) {
  PrintDispatch d;
  d.kind = mode;
  const bool entry = window == DocumentWindow::DocumentEntry;
  switch (button) {
    case PrintButton::DeliveryNote: {
      d.sub_kind = 1;
      // Neither line5 nor view1 is consulted here: mode 5 previews PrnORD3 even when view1 is "1".
      if (std::optional<LayoutId> own = OwnLayout(window, mode)) {
        d.layout = own;
        d.output = PrintOutput::Preview;
        return d;
      }
      // The sales-document screen prints its purchase modes 3 and 4 by the layout code;
      // the document-entry window prints through its own layouts only from mode 3 on.
      if (mode >= (entry ? 3 : 5) && mode <= 8) return d;
      break;
    }
    case PrintButton::Receipt:
      d.sub_kind = 2;
      // Document entry lets modes 7 and 8 go on to the code table, while the sales screen stops
      // them here.
      if (mode >= 5 && mode <= (entry ? 6 : 8)) return d;
      break;
    case PrintButton::DocumentSet:
      d.sub_kind = 0;
      if (mode == 5 || mode == 6) return d;
      break;
  }
  std::optional<LayoutId> layout = LayoutForCode(window, line5);
  // Tested before view1 is read, so the message appears whatever output is set.
  if (layout && IsSlip(*layout) && button == PrintButton::DocumentSet) {
    // Slips have no document-set form.
    d.message = "ไม่มีรูปแบบนี้สำหรับเอกสารชุด...";
    return d;
  }
  if (!layout) return d;
  d.output = OutputFor(view1);
  // With no output chosen the layout is not assigned, even though the code was valid.
  if (d.output != PrintOutput::None) d.layout = layout;
  return d;
}

}  // namespace app::printing
