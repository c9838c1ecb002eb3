#pragma once
// The layout variant table: one row per printed document layout, in the sixteen columns
// in which every layout says how it differs from the document frame (told on TPrnDO8).
// The layouts are built from these rows; nothing else distinguishes them.
#include "app/printing/document_totals.h"
#include "app/printing/print_dispatch.h"
#include "app/printing/print_document.h"

namespace app::printing {

// The form a layout follows beyond its row: the frame itself (Letter sales layouts and
// the purchase-side ones), the plainer half-Letter set, or the bilingual set.
enum class LayoutFamily { Frame, HalfLetter, Bilingual };
enum class LayoutPaper { Letter, HalfLetter };
enum class FirstColumn { ProductCode, LineNumber, CountExpression };
enum class DeliveryBlock { None, Block, Memo };  // Block: name, two lines, landmark memo
enum class AfterDiscountLine { Always, WithHeaderDiscount, Never };
enum class ExtraLines { AttribLines, NameAndAttrib };  // ATTRIB/ATTRIB2 lines, or one line
enum class FreeRule { View1, AfterPreview };
// Which captions of the frame's kind table a layout uses (purchase-side layouts test
// their own pair of kinds and carry their own titles and captions).
enum class CaptionSet { Sales, PurchaseOrder, Quotation, StockIn };

struct LayoutVariant {
  LayoutId layout;                   // 1
  const char* reached_by;            // 2
  LayoutPaper paper;                 // 3
  double bottom_base;                // 4: bottom margin = this - PRN_TOP
  LayoutTables tables;               // 5
  FirstColumn first_column;          // 6
  DeliveryBlock delivery;            // 7
  bool remarks_memo;                 // 8: REQ of the header
  bool amount_words;                 // 9
  bool bilingual;                    // 10
  double name_left_without_logo;     // 11: screen units of 96 per inch
  double name_left_with_logo;
  bool address_moves_with_name;
  KindSet vat_kinds;                 // 12
  AfterDiscountLine after_discount;  // 13
  ExtraLines extra_lines;            // 14
  FreeRule frees;                    // 15
  const char* other;                 // 16
  LayoutFamily family;
  CaptionSet captions;
};

// The row of a document layout; the slips have none.
const LayoutVariant& VariantOf(LayoutId id);
bool HasVariant(LayoutId id);

}  // namespace app::printing
