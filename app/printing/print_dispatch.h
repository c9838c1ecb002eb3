#pragma once
// Which printed layout a print button of a document window leads to, and how it leaves
// the program: the sales-document screen and the document-entry window each choose by
// the layout-number setting LINE5 and the output setting VIEW1; purchase orders,
// quotations and stock-in documents always go to their own layout and to the preview.
// Plain data in, plain data out: the windows hand their own mode and document over, and
// nothing here reads process-wide state.
#include <optional>
#include <string>
#include <string_view>

namespace app::printing {

// The twelve document layouts and the five receipt slips.
enum class LayoutId {
  PrnDO8,
  PrnDO9,
  PrnDO8TWIN,
  PrnDO9TWIN,
  PrnDO4s,
  PrnDO4ss,
  PrnDO9s,
  PrnDO1,
  PrnDO2,
  PrnORD3,
  PrnQUO3,
  PrnINSTOCK8,
  SlipDetail3Compact,
  SlipDetail3,
  SlipSum3,
  SlipDetailVat,
  SlipDetailVatRecieve,
};
inline constexpr int kLayoutCount = 17;

// The layout's class name ("TPrnDO8", "tPos_Slip_Detail3_Compact" ...).
const char* LayoutName(LayoutId id);
bool IsSlip(LayoutId id);

enum class DocumentWindow { SaleScreen, DocumentEntry };
// SpeedButton9 (delivery note, or tax invoice), SpeedButton10 (receipt), SpeedButton7
// (document set).
enum class PrintButton { DeliveryNote, Receipt, DocumentSet };
enum class PrintOutput { None, Preview, Print };

struct PrintDispatch {
  std::optional<LayoutId> layout;  // none: nothing prints
  int kind = 0;                    // the document kind the layout prints
  int sub_kind = 0;                // 0 document set, 1 delivery note, 2 receipt
  PrintOutput output = PrintOutput::None;
  std::string message;  // shown instead of printing (a slip asked for a document set)
};

// mode: the window's document mode 1 to 8; line5 and view1 as the settings hold them.
PrintDispatch DispatchPrint(DocumentWindow window, PrintButton button, int mode,
                            std::string_view line5, std::string_view view1);

// The layout a LINE5 code selects on a window, without the button rules.
std::optional<LayoutId> LayoutForCode(DocumentWindow window, std::string_view line5);

}  // namespace app::printing
