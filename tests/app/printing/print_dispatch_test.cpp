// Print dispatch: every layout code from each window and button, the purchase-side
// layouts that always preview, the slips' missing document-set form, and codes or output
// settings that print nothing.
#include "app/printing/print_dispatch.h"

#include <gtest/gtest.h>

#include <string>

namespace app::printing {
namespace {

using W = DocumentWindow;
using B = PrintButton;
using L = LayoutId;

// What each LINE5 code selects, per window (the delivery-note and receipt buttons).
TEST(PrintDispatch, EveryLayoutCodeOfBothWindows) {
  const struct {
    const char* code;
    std::optional<L> sale_screen;
    std::optional<L> document_entry;
  } table[] = {
      {"0", L::PrnDO9s, L::PrnDO9s},
      {"1", L::PrnDO8, L::PrnDO8},
      {"2", L::PrnDO4s, L::PrnDO4s},
      {"3", L::PrnDO9, L::PrnDO9},
      {"4", L::PrnDO8TWIN, L::PrnDO2},
      {"5", L::PrnDO9TWIN, L::PrnDO1},
      {"6", L::PrnDO4ss, L::PrnDO8},
      {"7", L::SlipDetail3Compact, std::nullopt},
      {"8", L::SlipDetail3, std::nullopt},
      {"9", L::SlipSum3, std::nullopt},
      {"10", L::SlipDetailVat, std::nullopt},
      {"11", L::SlipDetailVatRecieve, std::nullopt},
      {"12", L::PrnDO8, std::nullopt},
      {"13", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
      {"01", std::nullopt, std::nullopt},
  };
  for (const auto& row : table) {
    for (B button : {B::DeliveryNote, B::Receipt}) {
      for (int mode : {1, 2}) {
        const PrintDispatch s = DispatchPrint(W::SaleScreen, button, mode, row.code, "0");
        EXPECT_EQ(s.layout, row.sale_screen) << "sale screen code '" << row.code << "'";
        const PrintDispatch e = DispatchPrint(W::DocumentEntry, button, mode, row.code, "1");
        EXPECT_EQ(e.layout, row.document_entry) << "entry window code '" << row.code << "'";
        EXPECT_EQ(s.kind, mode);
        EXPECT_EQ(s.sub_kind, button == B::DeliveryNote ? 1 : 2);
        EXPECT_TRUE(s.message.empty());
        EXPECT_EQ(s.output, row.sale_screen ? PrintOutput::Preview : PrintOutput::None);
        EXPECT_EQ(e.output, row.document_entry ? PrintOutput::Print : PrintOutput::None);
      }
    }
  }
  EXPECT_STREQ(LayoutName(L::PrnDO8), "TPrnDO8");
  EXPECT_STREQ(LayoutName(L::SlipDetailVatRecieve), "tPos_Slip_Detail_Vat_Recieve");
}

TEST(PrintDispatch, DocumentSetButton) {
  // Codes 0 to 6 and 12 as the other buttons, with sub-kind 0; slips have no document
  // set form: a message on the sales-document screen, silence on the entry window.
  PrintDispatch d = DispatchPrint(W::SaleScreen, B::DocumentSet, 2, "12", "0");
  EXPECT_EQ(d.layout, L::PrnDO8);
  EXPECT_EQ(d.sub_kind, 0);
  EXPECT_EQ(d.kind, 2);
  d = DispatchPrint(W::SaleScreen, B::DocumentSet, 2, "6", "1");
  EXPECT_EQ(d.layout, L::PrnDO4ss);
  EXPECT_EQ(d.output, PrintOutput::Print);
  for (const char* slip : {"7", "8", "9", "10", "11"}) {
    d = DispatchPrint(W::SaleScreen, B::DocumentSet, 2, slip, "1");
    EXPECT_FALSE(d.layout) << slip;
    EXPECT_EQ(d.message, "ไม่มีรูปแบบนี้สำหรับเอกสารชุด...") << slip;
    d = DispatchPrint(W::DocumentEntry, B::DocumentSet, 2, slip, "1");
    EXPECT_FALSE(d.layout) << slip;
    EXPECT_TRUE(d.message.empty()) << slip;
  }
  EXPECT_FALSE(DispatchPrint(W::SaleScreen, B::DocumentSet, 5, "1", "0").layout);
}

TEST(PrintDispatch, PurchaseSideLayoutsAlwaysPreview) {
  const struct {
    W window;
    int mode;
    std::optional<L> layout;
  } cases[] = {
      {W::SaleScreen, 5, L::PrnORD3},          {W::SaleScreen, 6, L::PrnORD3},
      {W::SaleScreen, 7, L::PrnQUO3},          {W::SaleScreen, 8, L::PrnQUO3},
      {W::DocumentEntry, 3, L::PrnINSTOCK8},   {W::DocumentEntry, 4, L::PrnINSTOCK8},
      {W::DocumentEntry, 5, L::PrnORD3},       {W::DocumentEntry, 6, L::PrnORD3},
      {W::DocumentEntry, 7, L::PrnQUO3},       {W::DocumentEntry, 8, L::PrnQUO3},
  };
  for (const auto& c : cases)
    for (const char* view1 : {"0", "1", "x"}) {
      const PrintDispatch d = DispatchPrint(c.window, B::DeliveryNote, c.mode, "7", view1);
      EXPECT_EQ(d.layout, c.layout) << c.mode;
      EXPECT_EQ(d.output, PrintOutput::Preview);
      EXPECT_EQ(d.kind, c.mode);
      EXPECT_EQ(d.sub_kind, 1);
    }
  // The receipt button prints nothing in the purchase-order and quotation modes.
  for (int mode : {5, 6, 7, 8})
    EXPECT_FALSE(DispatchPrint(W::SaleScreen, B::Receipt, mode, "1", "0").layout) << mode;
  // The sales-document screen prints its modes 3 and 4 by the layout code.
  EXPECT_EQ(DispatchPrint(W::SaleScreen, B::DeliveryNote, 3, "1", "0").layout, L::PrnDO8);
}

TEST(PrintDispatch, OutputSetting) {
  EXPECT_EQ(DispatchPrint(W::SaleScreen, B::Receipt, 2, "10", "1").output, PrintOutput::Print);
  EXPECT_EQ(DispatchPrint(W::SaleScreen, B::Receipt, 2, "10", "0").output, PrintOutput::Preview);
  // Any other output choice prints nothing.
  const PrintDispatch d = DispatchPrint(W::SaleScreen, B::Receipt, 2, "10", "");
  EXPECT_FALSE(d.layout);
  EXPECT_EQ(d.output, PrintOutput::None);
}

}  // namespace
}  // namespace app::printing
