#pragma once
// What a document layout's preparation decides, apart from drawing: the texts of its
// captions and data labels and which items print, by document kind and sub-kind, the
// LINE1 form style, LINE4 logo and the layout's row of the variant table; the page
// margins; the totals. Items are named; the layout builder gives its items the same
// names, and anything not named here prints as the builder made it.
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "app/printing/document_totals.h"
#include "app/printing/layout_variants.h"
#include "app/printing/print_document.h"

namespace app::printing {

// The amount in Thai words of an amount given as decimal text without thousands
// separators.
using AmountWords = std::function<std::string(std::string_view amount)>;

struct LayoutTexts {
  std::map<std::string, std::string> text;  // item name -> text
  std::map<std::string, bool> shown;        // item name -> prints or not
  DocumentTotals totals;
  bool logo = false;
  double name_left_mm = 0;  // the company name (and where it moves, its lines)
  double top = 0, left = 0, bottom = 0;  // margins in millimetres
  // The detail band: the description label from PRO_NAME + " " + ATTRIB (one-line
  // layouts), or the ATTRIB / ATTRIB2 extra lines.
  bool Shown(const std::string& name) const {
    auto it = shown.find(name);
    return it == shown.end() || it->second;
  }
  std::string Text(const std::string& name) const {
    auto it = text.find(name);
    return it == text.end() ? std::string() : it->second;
  }
};

// The totals a document prints: the totals pass over its lines, with its header discount
// and the VAT setting at printing time.
DocumentTotals PrintedTotals(int kind, KindSet set, const PrintDocument& doc);

LayoutTexts PrepareDocumentTexts(const LayoutVariant& variant, const PrintDocument& doc,
                                 const PrintRequest& request, const AmountWords& words);

// The business record's contact line: " Tel. ", " Fax. " and " Email : ", each with its
// trimmed value and only when there is one.
std::string BusinessContactLine(const Row& settings);

// "ABCD1000123" -> "ABCD-1-000123"; shorter numbers give what their characters give.
std::string DashedDocumentNumber(std::string_view doc_no);
// Amounts as printed ("##,###,##0.00").
std::string Amount(double value);

// The extra lines of a line row by ATTRIB and ATTRIB2 as stored (blanks count as text):
// the band height in millimetres and which extra lines print.
struct ExtraLineRule {
  double band_mm;
  bool first;
  bool second;
};
ExtraLineRule ExtraLinesOf(const Row& line);

}  // namespace app::printing
