/*
 * Keeps the fixed differences between the document layouts as constant rows and finds a row by its
 * layout id. HasVariant says whether a row is to be expected, and VariantOf hands it out or
 * throws. The first depends on how LayoutId is ordered, through IsSlip, and the second on the
 * table itself, so a new document layout needs both its place in the enum and its row here.
 * Nothing is changed at run time, so lookups share no mutable state.
 */
#include "app/printing/layout_variants.h"

#include <stdexcept>

namespace app::printing {
namespace {

using L = LayoutId;
// Shared by the sales rows without a delivery block, so a change here reaches all of them at once.
// The purchase-side rows write their tables inline because each has its own pair.
constexpr LayoutTables kSales{"Invoice", "Invoice1", "customer", false};
// Differs from kSales only in the last flag. The rows using it are the ones whose delivery is
// Block or Memo, and they also set remarks_memo, so these three settings go together when a row is
// copied.
constexpr LayoutTables kSalesSend{"Invoice", "Invoice1", "customer", true};

// Rows are filled by position, in the field order of LayoutVariant. The three flags after the
// delivery block are remarks_memo, amount_words and bilingual, and swapping two of them, or the
// two name offsets, still compiles. A field added in the middle of the struct shifts the values
// after it in each row. The offsets are in 96ths of an inch: 84 is 0.875 inch, about 22.2 mm, and
// 10 is about 2.6 mm. Letter rows carry 12.5 as bottom_base and half-Letter rows 22, so paper and
// base change together.
const LayoutVariant kVariants[] = {
    {L::PrnDO8, "sales-document screen 1, 12; document-entry window 1, 6", LayoutPaper::Letter,
     12.5, kSales, FirstColumn::ProductCode, DeliveryBlock::None, false, true, false, 10, 84,
     false, KindSet::Sales, AfterDiscountLine::Always, ExtraLines::AttribLines,
     FreeRule::View1, "none", LayoutFamily::Frame, CaptionSet::Sales},
    {L::PrnDO9, "3 on both windows", LayoutPaper::Letter, 12.5, kSales, FirstColumn::LineNumber,
     DeliveryBlock::None, false, true, false, 10, 84, false, KindSet::Sales,
     AfterDiscountLine::Always, ExtraLines::AttribLines, FreeRule::View1,
     "no start-of-page handler", LayoutFamily::Frame, CaptionSet::Sales},
    {L::PrnDO8TWIN, "4 on the sales-document screen", LayoutPaper::Letter, 12.5, kSalesSend,
     FirstColumn::ProductCode, DeliveryBlock::Block, true, true, false, 10, 84, false,
     KindSet::Sales, AfterDiscountLine::Always, ExtraLines::AttribLines, FreeRule::View1,
     "party mobile number; no remark line", LayoutFamily::Frame, CaptionSet::Sales},
    {L::PrnDO9TWIN, "5 on the sales-document screen", LayoutPaper::Letter, 12.5, kSalesSend,
     FirstColumn::LineNumber, DeliveryBlock::Block, true, true, false, 10, 84, false,
     KindSet::Sales, AfterDiscountLine::Always, ExtraLines::AttribLines, FreeRule::View1,
     "party mobile number; no remark line", LayoutFamily::Frame, CaptionSet::Sales},
    {L::PrnDO4s, "2 on both windows", LayoutPaper::HalfLetter, 22, kSales,
     FirstColumn::LineNumber, DeliveryBlock::None, false, false, false, 11, 63, true,
     KindSet::Sales, AfterDiscountLine::Never, ExtraLines::NameAndAttrib, FreeRule::View1,
     "captions and label rules of the half-Letter set; captions for kinds 3 and 4",
     LayoutFamily::HalfLetter, CaptionSet::Sales},
    {L::PrnDO4ss, "6 on the sales-document screen", LayoutPaper::HalfLetter, 22, kSalesSend,
     FirstColumn::LineNumber, DeliveryBlock::Memo, true, false, false, 11, 63, true,
     KindSet::Sales, AfterDiscountLine::Never, ExtraLines::NameAndAttrib, FreeRule::View1,
     "party block in a memo from the customer register; 12-point text",
     LayoutFamily::HalfLetter, CaptionSet::Sales},
    {L::PrnDO9s, "0 on both windows", LayoutPaper::HalfLetter, 22, kSales,
     FirstColumn::ProductCode, DeliveryBlock::None, false, false, false, 11, 63, true,
     KindSet::Sales, AfterDiscountLine::Never, ExtraLines::NameAndAttrib, FreeRule::View1,
     "captions and label rules of the half-Letter set; captions for kinds 3 and 4",
     LayoutFamily::HalfLetter, CaptionSet::Sales},
    {L::PrnDO1, "5 on the document-entry window", LayoutPaper::Letter, 12.5, kSales,
     FirstColumn::CountExpression, DeliveryBlock::None, false, true, true, 39, 113, false,
     KindSet::Sales, AfterDiscountLine::Always, ExtraLines::NameAndAttrib, FreeRule::View1,
     "bilingual captions, terms row; document number as stored; discount printed at 0",
     LayoutFamily::Bilingual, CaptionSet::Sales},
    {L::PrnDO2, "4 on the document-entry window", LayoutPaper::Letter, 12.5, kSales,
     FirstColumn::ProductCode, DeliveryBlock::None, false, true, true, 39, 113, false,
     KindSet::Sales, AfterDiscountLine::Always, ExtraLines::NameAndAttrib, FreeRule::View1,
     "bilingual captions, terms row; document number as stored; discount printed at 0",
     LayoutFamily::Bilingual, CaptionSet::Sales},
    {L::PrnORD3, "delivery-note button in modes 5 and 6", LayoutPaper::Letter, 12.5,
     {"Tmpord", "Tmpord1", "supply", false}, FirstColumn::ProductCode, DeliveryBlock::None,
     false, true, false, 10, 84, false, KindSet::AllKinds, AfterDiscountLine::Always,
     ExtraLines::AttribLines, FreeRule::AfterPreview,
     "purchase-order captions; two signatures removed; due date hidden", LayoutFamily::Frame,
     CaptionSet::PurchaseOrder},
    {L::PrnQUO3, "delivery-note button in modes 7 and 8", LayoutPaper::Letter, 12.5,
     {"Quotation", "Quotation1", "customer", false}, FirstColumn::ProductCode,
     DeliveryBlock::None, false, true, false, 10, 84, false, KindSet::AllKinds,
     AfterDiscountLine::Always, ExtraLines::AttribLines, FreeRule::AfterPreview,
     "quotation captions; two signatures removed; due date hidden", LayoutFamily::Frame,
     CaptionSet::Quotation},
    {L::PrnINSTOCK8, "delivery-note button of the document-entry window in modes 3 and 4",
     LayoutPaper::Letter, 12.5, {"Order0", "Order1", "supply", false},
     FirstColumn::ProductCode, DeliveryBlock::None, false, true, false, 10, 84, false,
     KindSet::AllKinds, AfterDiscountLine::Always, ExtraLines::AttribLines,
     FreeRule::AfterPreview, "stock-in captions; two signatures removed; due date printed",
     LayoutFamily::Frame, CaptionSet::StockIn},
};

}  // namespace

// Answers from the id's place in the enum without searching the table, so it is true for a
// document layout even if its row has been forgotten.
bool HasVariant(LayoutId id) { return !IsSlip(id); }

// The reference points into the constant table and stays valid for the whole run, so it can be
// kept without copying.
const LayoutVariant& VariantOf(LayoutId id) {
  // The search compares ids, so row order carries no meaning; if an id were listed twice, the
  // first row would win.
  for (const LayoutVariant& v : kVariants)
    if (v.layout == id) return v;
  // Reached for slips: SlipSum3, for one, ends in an exception naming tPos_Slip_Sum3.
  throw std::invalid_argument(std::string("no layout row for ") + LayoutName(id));
}

}  // namespace app::printing
