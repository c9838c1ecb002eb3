// Paper and till agree: a document is entered as the document windows store it (line
// amounts and header totals from the documents core) and printed through the texts every
// layout and VAT slip prints; every printed total must equal its stored header field to the
// satang and the printed line amounts must add up to the printed net (the grand total when
// prices include VAT). A table of documents with fractional quantities, percentage
// discounts, several rates, both VAT types and each kind, then a seeded random set.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "app/documents/document_totals.h"
#include "app/printing/layout_texts.h"
#include "app/printing/slip_layout.h"
#include "tests/app/printing/print_fixtures.h"
#include "toolkit/report/picture_format.h"

namespace app::printing {
namespace {

using testing::Document;
using testing::F;
std::string Picture(const char* picture, double value) {
  return toolkit::report::FormatNumberPicture(picture, value);
}

struct Entry {
  double qty, unit_price, discount, tax_rate;
};

struct Entered {
  std::string name;
  int kind;
  std::string type_vat;
  double header_discount;  // as typed
  std::vector<Entry> lines;
};
void PrintTo(const Entered& s, std::ostream* os) { *os << s.name; }

// The document as the till stores it: each line's PRICE, TAX and TOTAL and the header's
// totals worked out by the documents core with the VAT setting of the entry.
PrintDocument Stored(const Entered& s) {
  std::vector<documents::DocumentLine> lines;
  for (const Entry& e : s.lines) {
    documents::DocumentLine l;
    l.pro_qty = e.qty;
    l.unit_price = e.unit_price;
    l.discount = e.discount;
    l.tax_rate = e.tax_rate;
    documents::ApplyLineAmounts(s.kind, s.type_vat, l);
    lines.push_back(l);
  }
  documents::DocumentHeader header;
  documents::ApplyTotals(
      documents::ComputeDocumentTotals(s.kind, s.type_vat, lines, s.header_discount), header);

  PrintDocument d = Document("SALE" + std::to_string(s.kind) + "000001", 0);
  d.settings.Set("TYPE_VAT", platform::dataset::Value::Text(s.type_vat));
  d.header.Set("TOTAL", F(header.total));
  d.header.Set("DISCOUNT", F(header.discount));
  d.header.Set("AFTER_DISC", F(header.after_disc));
  d.header.Set("TAX", F(header.tax));
  d.header.Set("SUM_TOTAL", F(header.sum_total));
  for (size_t i = 0; i < lines.size(); ++i) {
    Row r = testing::Line(static_cast<int>(i) + 1);
    r.Set("PRO_QTY", F(lines[i].pro_qty));
    r.Set("UNIT_PRICE", F(lines[i].unit_price));
    r.Set("DISCOUNT", F(lines[i].discount));
    r.Set("TAX_RATE", F(lines[i].tax_rate));
    r.Set("PRICE", F(lines[i].price));
    r.Set("TAX", F(lines[i].tax));
    r.Set("TOTAL", F(lines[i].total));
    d.lines.push_back(r);
  }
  return d;
}

// A printed amount ("1,234.56", "-0.50") in satang.
long long Satang(const std::string& printed) {
  std::string digits;
  for (char c : printed)
    if (c != ',' && c != ' ') digits += c;
  return std::llround(std::strtod(digits.c_str(), nullptr) * 100);
}

// The words callback writes the amount it is given, so the words check the grand total too.
std::string Echo(std::string_view amount) { return std::string(amount); }

// Which layouts print this kind: the document layouts whose kind sets hold it, and the
// VAT slips for the sales kinds.
std::vector<LayoutId> LayoutsPrinting(int kind) {
  std::vector<LayoutId> ids;
  for (int i = 0; i < kLayoutCount; ++i) {
    const auto id = static_cast<LayoutId>(i);
    if (HasVariant(id)) {
      const KindSet set = VariantOf(id).vat_kinds;
      if (IsVatKind(kind, set) || IsLumpSumKind(kind, set)) ids.push_back(id);
    } else if ((id == LayoutId::SlipDetailVat || id == LayoutId::SlipDetailVatRecieve) &&
               kind >= 1 && kind <= 4) {
      ids.push_back(id);
    }
  }
  return ids;
}

// Everything a layout printed that disagrees with the stored document, one message each.
std::vector<std::string> Disagreements(LayoutId id, const Entered& s, const PrintDocument& d) {
  PrintRequest request;
  request.doc_no = d.header.Text("INV_NO");
  request.kind = s.kind;
  request.sub_kind = 2;
  const bool slip = !HasVariant(id);
  const LayoutTexts t = slip ? PrepareSlipTexts(id, d, request, Echo)
                             : PrepareDocumentTexts(VariantOf(id), d, request, Echo);
  const Row& h = d.header;
  // item printed -> the stored field it shows
  const std::vector<std::pair<const char*, const char*>> shown =
      slip ? std::vector<std::pair<const char*, const char*>>{{"firstValue", "TOTAL"},
                                                             {"vatValue", "TAX"},
                                                             {"thirdValue", "SUM_TOTAL"}}
           : std::vector<std::pair<const char*, const char*>>{{"netTotal", "TOTAL"},
                                                             {"vatTotal", "TAX"},
                                                             {"discountTotal", "DISCOUNT"},
                                                             {"afterDiscTotal", "AFTER_DISC"},
                                                             {"grandTotal", "SUM_TOTAL"}};
  std::vector<std::string> faults;
  const std::string where = std::string(LayoutName(id)) + ": ";
  for (const auto& [item, field] : shown) {
    const std::string printed = t.Text(item);
    if (printed.empty()) continue;  // not printed in this kind
    if (Satang(printed) != std::llround(h.Number(field) * 100))
      faults.push_back(where + item + " prints " + printed + ", the header holds " +
                       Amount(h.Number(field)));
  }
  const std::string words = t.Text("words");
  const std::string stored_words = "<" + Picture("#######0.00", h.Number("SUM_TOTAL")) + ">";
  if (!words.empty() && words.find(Picture("#######0.00", h.Number("SUM_TOTAL"))) ==
                            std::string::npos)
    faults.push_back(where + "words " + words + ", the header holds " + stored_words);

  // The printed line amounts add up to the printed net; with prices including VAT the
  // net is what remains after the VAT, so they add up to the grand total instead.
  long long lines = 0;
  for (const Row& r : d.lines) lines += Satang(Picture("###,###,##0.00", r.Number("PRICE")));
  const bool includes_vat = s.kind % 2 == 0 && s.type_vat == "1";
  const std::string net = t.Text(slip ? "firstValue" : "netTotal");
  const std::string grand = t.Text(slip ? "thirdValue" : "grandTotal");
  const long long expected = includes_vat ? Satang(grand) : Satang(net);
  if (lines != expected)
    faults.push_back(where + "the lines add up to " + std::to_string(lines) +
                     " satang under a printed " + (includes_vat ? grand : net));
  return faults;
}

class PaperAndTill : public ::testing::TestWithParam<Entered> {};

TEST_P(PaperAndTill, EqualTheStoredHeaderAndTheLines) {
  const Entered& s = GetParam();
  const PrintDocument d = Stored(s);
  const std::vector<LayoutId> ids = LayoutsPrinting(s.kind);
  ASSERT_FALSE(ids.empty());
  for (LayoutId id : ids)
    for (const std::string& fault : Disagreements(id, s, d)) ADD_FAILURE() << fault;
}

// 3 x 1 at 10.00 less 3.33 %: each line 9.667, printed 9.67.
const std::vector<Entry> kThirds = {{1, 10, 3.33, 7}, {1, 10, 3.33, 7}, {1, 10, 3.33, 7}};
// Fractional quantities, percentage discounts and rates of 0, 7 and 10.
const std::vector<Entry> kMixed = {{0.5, 99.99, 0, 7},     {2.345, 17.75, 12.5, 7},
                                   {1.25, 0.99, 3.33, 10}, {0.333, 33.33, 0, 0},
                                   {7, 1.15, 33.33, 10},   {0.125, 1234.56, 1.5, 7}};

INSTANTIATE_TEST_SUITE_P(
    Documents, PaperAndTill,
    ::testing::Values(
        // Two half-kilos at 99.99: 49.995 each, stored as 50.00.
        Entered{"half_kilos_vat_added", 2, "0", 0, {{0.5, 99.99, 0, 7}, {0.5, 99.99, 0, 7}}},
        Entered{"half_kilos_vat_included", 4, "1", 0, {{0.5, 99.99, 0, 7}, {0.5, 99.99, 0, 7}}},
        Entered{"thirds_vat_added", 2, "0", 0, kThirds},
        Entered{"thirds_lump_sum", 1, "0", 0, kThirds},
        Entered{"mixed_vat_added", 2, "0", 0, kMixed},
        Entered{"mixed_vat_included", 4, "1", 0, kMixed},
        Entered{"mixed_unknown_vat_type", 2, "2", 0, kMixed},
        Entered{"mixed_lump_sum_header_discount", 3, "0", 12.5, kMixed},
        Entered{"lump_sum_discount_typed_as_a_fraction", 1, "1", 10.0 / 3, kThirds},
        Entered{"vat_kind_ignores_the_header_discount", 2, "0", 30, kMixed},
        Entered{"purchase_order_lump_sum", 5, "0", 7.77, kMixed},
        Entered{"purchase_order_vat", 6, "1", 0, kMixed},
        Entered{"quotation_lump_sum", 7, "1", 0.01, kThirds},
        Entered{"stock_in_vat", 8, "0", 0, kMixed},
        Entered{"no_lines", 2, "1", 0, {}},
        Entered{"full_discount_line", 2, "0", 0, {{3, 100, 100, 7}, {0.5, 99.99, 0, 7}}}),
    [](const ::testing::TestParamInfo<Entered>& info) { return info.param.name; });

// A few thousand documents drawn from a fixed seed (VEL_PRINTED_TOTALS_DOCUMENTS for a
// longer run): each printed by the layouts of its kind in turn and both VAT slips.
TEST(PaperAndTillRandom, EqualTheStoredHeaderAndTheLines) {
  const char* count_text = std::getenv("VEL_PRINTED_TOTALS_DOCUMENTS");
  const int count = count_text ? std::atoi(count_text) : 3000;
  std::mt19937 random(20261214);
  auto uniform = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  const double rates[] = {0, 7, 7, 7, 10, 1.5};
  int failed = 0;
  for (int n = 0; n < count && failed < 10; ++n) {
    Entered s;
    s.kind = uniform(1, 8);
    s.type_vat = uniform(0, 9) == 0 ? "2" : uniform(0, 1) ? "1" : "0";
    s.header_discount = uniform(0, 2) == 0 ? uniform(0, 100000) / 100.0 : 0;
    const int lines = uniform(0, 12);
    for (int i = 0; i < lines; ++i) {
      // Quantities to the gram or whole; prices to the satang; discounts to 0.01 %.
      const double qty = uniform(0, 1) ? uniform(1, 99999) / 1000.0 : uniform(1, 50);
      const double price = uniform(1, 999999) / 100.0;
      const double discount = uniform(0, 2) == 0 ? uniform(1, 10000) / 100.0 : 0;
      s.lines.push_back({qty, price, discount, rates[uniform(0, 5)]});
    }
    s.name = "document " + std::to_string(n);
    const PrintDocument d = Stored(s);
    const std::vector<LayoutId> ids = LayoutsPrinting(s.kind);
    if (ids.empty()) continue;
    // One document layout in turn, and the VAT slip when the kind prints on one.
    std::vector<LayoutId> chosen = {ids[static_cast<size_t>(n) % ids.size()]};
    if (s.kind <= 4) chosen.push_back(LayoutId::SlipDetailVat);
    for (LayoutId id : chosen)
      for (const std::string& fault : Disagreements(id, s, d)) {
        ADD_FAILURE() << s.name << " (kind " << s.kind << ", VAT type " << s.type_vat
                      << "): " << fault;
        ++failed;
      }
  }
}

}  // namespace
}  // namespace app::printing
