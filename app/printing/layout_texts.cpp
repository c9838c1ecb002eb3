/*
 * Turns a read document, its settings and the print request into named texts, visibility flags,
 * margins and totals for a layout's items. PrepareDocumentTexts works out margins and totals
 * first, then hands the result to one function per layout family, which reads those totals back
 * while filling in captions and amounts. A later write to an item name replaces an earlier one.
 * The Frame and bilingual functions depend on this: the caption row for the kind comes first, and
 * the LINE1 and document-set rules then override it, so the order of the steps decides what
 * prints.
 */
#include "app/printing/layout_texts.h"

#include <initializer_list>

#include "toolkit/report/page_setup.h"
#include "toolkit/report/picture_format.h"

namespace app::printing {
namespace {

using Names = std::initializer_list<const char*>;

std::string Picture(const char* picture, double value) {
  return toolkit::report::FormatNumberPicture(picture, value);
}

// UTF-8 characters of a text, so a document number is cut by character.
std::vector<std::string> Characters(std::string_view s) {
  std::vector<std::string> out;
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // The lead byte gives the length of the character: below 0x80 one byte, below 0xE0 two, below
    // 0xF0 three, otherwise four. A Thai letter starts with 0xE0 and so takes three bytes.
    size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    // A character cut off at the end of the text yields just the bytes that remain.
    n = std::min(n, s.size() - i);
    out.emplace_back(s.substr(i, n));
    i += n;
  }
  return out;
}

// Stops at the end of chars, so a range that runs past it gives a shorter or empty string instead
// of reading out of bounds.
std::string Join(const std::vector<std::string>& chars, size_t from, size_t count) {
  std::string out;
  for (size_t i = from; i < chars.size() && i < from + count; ++i) out += chars[i];
  return out;
}

// Appends prefix + trimmed value when the trimmed value is not empty.
void AppendIf(std::string& out, const char* prefix, const std::string& value) {
  // The value is trimmed but the prefix is not, so the prefix must carry its own spacing. A blank
  // value adds neither, which keeps labels such as " Fax. " from standing alone.
  const std::string v = Trim(value);
  if (!v.empty()) out += prefix + v;
}

// Writes into the caller's LayoutTexts by item name. Setting a name twice keeps the last value,
// and the functions below use that to write a default first and correct it later. It holds a
// reference, so the LayoutTexts must outlive it.
class Texts {
 public:
  explicit Texts(LayoutTexts& t) : t_(t) {}
  void Set(const char* name, std::string text) { t_.text[name] = std::move(text); }
  void Show(Names names, bool shown) {
    for (const char* n : names) t_.shown[n] = shown;
  }
  void Show(const char* name, bool shown) { t_.shown[name] = shown; }

 private:
  LayoutTexts& t_;
};

// ---- Items shared by the layouts (names the builder uses).
constexpr Names kCompany = {"companyName", "companyAddress", "companyContact", "taxId"};

// The separating spaces are fixed here, unlike in the lines built with AppendIf: a blank part
// still leaves its space, and the text ends with one.
std::string CompanyAddress(const Row& s) {
  return Trim(s.Text("OF_ADD1")) + " " + Trim(s.Text("OF_ADD2")) + " " +
         Trim(s.Text("OF_ADD4")) + " " + Trim(s.Text("OF_ZIP")) + " ";
}

}  // namespace

// Each part brings its own leading space and label, so the line starts with a space whenever it
// has content: a business with just a fax number 123 gives " Fax. 123". With all three blank it is
// empty.
std::string BusinessContactLine(const Row& s) {
  std::string contact;
  AppendIf(contact, " Tel. ", s.Text("OF_TEL"));
  AppendIf(contact, " Fax. ", s.Text("OF_FAX"));
  AppendIf(contact, " Email : ", s.Text("OF_EMAIL"));
  return contact;
}

namespace {

// Trimming serves the blank test alone; the number itself prints as stored. Without a number the
// label is left out too.
std::string TaxIdLine(const Row& s) {
  const std::string id = s.Text("OF_TAXID");
  return Trim(id).empty() ? std::string() : "เลขประจำตัวผู้เสียภาษี  " + id;
}

// With a bottom base of 20, a PRN_TOP of 5 gives a top of 5 and a bottom of 15, the same sum as
// before; a PRN_TOP of 25 gives a bottom of 0.
void Margins(LayoutTexts& t, const LayoutVariant& v, const Row& settings) {
  const double top = settings.Number("PRN_TOP");
  t.top = std::max(top, 0.0);
  t.left = std::max(settings.Number("PRN_LEFT"), 0.0);
  // The base less PRN_TOP keeps the printed height; an offset past the base would make
  // it negative, which the page cannot take: it stops at the paper's edge.
  t.bottom = std::max(v.bottom_base - top, 0.0);
}

// ---- The frame (Letter sales layouts and the purchase-side ones).

constexpr Names kFrameFrames = {"partyBox", "partyDivider", "captionBox", "footerRule",
                                "grandBox"};
constexpr Names kFrameCaptions = {
    "capCustNo", "capCustName", "capAddress", "capRef", "capDate", "capDocNo", "capSale",
    "capCredit", "capDue", "colFirst", "colName", "colQty", "colUnit", "colPrice", "colDisc",
    "colAmount", "capNet", "capDiscount", "capAfterDisc", "capVat", "capGrand"};
constexpr Names kDeliveryCaptions = {"capDelivery", "capReceiver", "capDeliveryAddress",
                                     "capLandmark", "deliveryRule"};
constexpr Names kSignatureLines = {"sigLine1", "sigLine2", "sigLine3", "sigLine4"};
// Shared with the bilingual texts, so a name added or removed here changes both families.
constexpr Names kPayment = {"payCaption", "payCheque", "payCash", "payCard", "payBank"};

// One row of wording and switches per kind and sub-kind. The rows hold the sales wording; the
// purchase-side layouts borrow the switches and the VAT caption and put their own title, remark
// and first signature over it.
struct FrameKindRow {
  const char* title;
  const char* title_en;
  const char* vat_caption;
  bool rate, percent;
  bool remark;
  bool sig3;  // "ผู้รับเงิน" (the others print in every row but the document set's)
  bool payment;
};

// Works in passes that each override the one before: the row for the kind, then LINE1, then the
// document set, then the purchase-side changes. Moving a pass changes which rule wins. The totals
// in t must already be filled in.
void FrameTexts(LayoutTexts& t, const LayoutVariant& v, const PrintDocument& doc,
                const PrintRequest& req, const AmountWords& words) {
  Texts x(t);
  const Row& h = doc.header;
  const Row& s = doc.settings;
  const Row& p = doc.party;
  const int kind = req.kind, sub = req.sub_kind;
  const std::string line1 = s.Text("LINE1");
  const bool twin = v.delivery == DeliveryBlock::Block;

  // The document number with dashes after its head and its type digit.
  x.Set("docNo", DashedDocumentNumber(req.doc_no));

  // The title, the VAT caption, the remark, the signatures and the payment box, by the
  // document's kind and sub-kind. The purchase-side layouts test their own pair of kinds
  // and take the rows of kinds 1 and 2 with sub-kind 1.
  int first = 1, second = 2;
  // Null means the row's own text stays. An empty string is a real value: the quotation and
  // stock-in layouts use it to blank the remark.
  const char* own_title = nullptr;
  const char* own_remark = nullptr;
  const char* own_sig1 = nullptr;
  switch (v.captions) {
    case CaptionSet::Sales: break;
    case CaptionSet::PurchaseOrder:
      first = 5, second = 6, own_title = "ใบสั่งซื้อ";
      own_remark = "*** จัดส่งสินค้าตามรายการข้างบนนี้", own_sig1 = "ผู้สั่งซื้อ";
      break;
    case CaptionSet::Quotation:
      first = 7, second = 8, own_title = "ใบเสนอราคา", own_remark = "",
      own_sig1 = "ผู้เสนอราคา";
      break;
    case CaptionSet::StockIn:
      first = 3, second = 4, own_title = "ใบนำเข้าสินค้า", own_remark = "",
      own_sig1 = "ผู้สั่งซื้อ";
      break;
  }
  const bool purchase = v.captions != CaptionSet::Sales;
  const FrameKindRow* row = nullptr;
  // The digits in these names are the kind and the sub-kind of the sales document the row
  // describes.
  static const FrameKindRow k11{"ใบส่งของ", "DELIVERY ORDER", "", false, false, true, false, false};
  static const FrameKindRow k12{"ใบเสร็จรับเงิน", "RECEIPT", "", false, false, true, true, true};
  static const FrameKindRow k21{"ใบส่งสินค้า/ใบกำกับภาษี", "TAX INVOICE", "ภาษี [VAT]", true,
                                true, true, false, false};
  static const FrameKindRow k22{"ใบเสร็จรับเงิน/ใบกำกับภาษี", "RECEIPT/TAX INVOICE",
                                "ภาษี [VAT]", true, true, true, true, true};
  static const FrameKindRow k20{"", "", "ภาษี [VAT]", true, false, false, false, false};
  // A purchase order of kind 6 with sub-kind 1 equals second and takes k21: its VAT caption, rate
  // and percent sign, but the purchase order's title. The same order with sub-kind 2 matches
  // nothing, because the other three rows are for sales layouts.
  if (kind == first && sub == 1) row = &k11;
  else if (kind == second && sub == 1) row = &k21;
  else if (!purchase && kind == 1 && sub == 2) row = &k12;
  else if (!purchase && kind == 2 && sub == 2) row = &k22;
  else if (!purchase && kind == 2 && sub == 0) row = &k20;
  // The design: kind 1 with sub-kind 0 and the kinds the layout does not know keep it
  // (rate shown, percent sign hidden, the design remark, all four signatures, payment).
  x.Set("remark", "** ได้รับสินค้าตามรายการข้างบนนี้ถูกต้องแล้ว");
  // Written before the row is applied, so a row that shows the percent sign wins and an unmatched
  // kind keeps it hidden.
  x.Show("percent", false);
  if (row) {
    x.Set("title", own_title ? own_title : row->title);
    x.Set("titleEn", purchase ? "" : row->title_en);
    x.Set("capVat", row->vat_caption);
    x.Show("taxRate", row->rate);
    x.Show("percent", row->percent);
    x.Set("remark", own_remark ? own_remark : "** ได้รับสินค้าตามรายการข้างบนนี้แล้ว");
    x.Show("remark", row->remark);
    // Compares addresses, so row must point at the static rows themselves and not at copies.
    const bool sigs = row != &k20;
    x.Show({"sig1", "sigLine1", "sig2", "sigLine2", "sig4", "sigLine4"}, sigs);
    x.Show({"sig3", "sigLine3"}, row->sig3);
    x.Show(kPayment, row->payment);
    if (own_sig1) x.Set("sig1", own_sig1);
  }
  // The delivery layouts have no remark line (their remarks memo stands there).
  if (twin) {
    // Erased instead of hidden, so that the result has no entry for an item these layouts do not
    // contain. This must come after the row, which writes both entries.
    t.text.erase("remark");
    t.shown.erase("remark");
  }

  // Printing on blank paper (LINE1 "1") draws the frames and captions; on a pre-printed
  // form ("0") they, the signature lines and the percent sign are left to the form.
  if (line1 == "0" || line1 == "1") {
    // Any other LINE1 value skips this block, and the items keep the visibility they had from the
    // row or the design.
    const bool blank = line1 == "1";
    x.Show(kFrameFrames, blank);
    x.Show(kFrameCaptions, blank);
    if (twin) x.Show(kDeliveryCaptions, blank);
    if (!blank) {
      // Signature lines are switched off here but not on: showing them all for blank paper would
      // undo the row's choice, such as sigLine3 hidden for a kind 1 document with sub-kind 1.
      x.Show(kSignatureLines, false);
      x.Show("percent", false);
    }
  }
  // A document set (sub-kind 0) prints the data alone onto its pre-printed forms: no
  // frames, captions, titles or signature lines.
  if (sub == 0) {
    // Must follow the LINE1 block: with LINE1 "1" the frames and captions have just been shown,
    // and a document set has to hide them again.
    x.Show(kFrameFrames, false);
    x.Show(kFrameCaptions, false);
    if (twin) x.Show(kDeliveryCaptions, false);
    x.Show({"title", "titleEn"}, false);
    x.Show(kSignatureLines, false);
  }
  // The purchase-side layouts keep two signatures: their own first and the manager's.
  if (purchase) {
    // The texts are blanked and their lines hidden after the row and LINE1 steps, which may have
    // shown them. Signatures 1 and 4 are the two that remain.
    x.Set("sig2", "");
    x.Set("sig3", "");
    x.Show({"sigLine2", "sigLine3"}, false);
    // The due date and its caption belong to stock-in; purchase orders and quotations hide both.
    x.Show({"capDue", "dueDate"}, v.captions == CaptionSet::StockIn);
  }
  // These two layouts name the party as the seller. A quotation goes to a customer, so it keeps
  // the customer captions of the design.
  if (v.captions == CaptionSet::PurchaseOrder || v.captions == CaptionSet::StockIn) {
    x.Set("capCustNo", "รหัสผู้ขาย");
    x.Set("capCustName", "ชื่อผู้ขาย");
  }
  if (v.captions == CaptionSet::StockIn) x.Set("capSale", "พนักงาน");
  if (v.first_column == FirstColumn::LineNumber) x.Set("colFirst", "ลำดับที่");

  // The business's name, address, contact line and tax number.
  x.Set("companyName", s.Text("OF_NAME"));
  x.Set("companyAddress", CompanyAddress(s));
  x.Set("companyContact", BusinessContactLine(s));
  x.Set("taxId", TaxIdLine(s));
  x.Show(kCompany, true);

  // The customer's or supplier's address in two lines.
  std::string line_a = Trim(p.Text("CUST_ADD1"));
  AppendIf(line_a, " ", p.Text("CUST_ADD2"));
  // Starts empty and takes prefixed parts, so a non-empty second line begins with a space: with no
  // CUST_ADD4 and a postcode of 10110 it is " 10110".
  std::string line_b;
  AppendIf(line_b, " ", p.Text("CUST_ADD4"));
  AppendIf(line_b, " ", p.Text("CUST_ZIP"));
  AppendIf(line_b, " Tel. ", p.Text("CUST_TEL"));
  // The mobile number follows the telephone number without a label of its own, and just on the
  // layouts with a delivery block.
  if (twin) AppendIf(line_b, " ", p.Text("CUST_MOBILE"));
  AppendIf(line_b, " Fax. ", p.Text("CUST_FAX"));
  x.Set("partyLine1", line_a);
  x.Set("partyLine2", line_b);

  // The delivery block.
  if (twin) {
    const Row& d = doc.send;
    x.Set("sendName", d.Text("SEND_NAME"));
    std::string d1 = Trim(d.Text("SEND_ADD1"));
    AppendIf(d1, " ", d.Text("SEND_ADD2"));
    std::string d2;
    AppendIf(d2, " ", d.Text("SEND_ADD4"));
    AppendIf(d2, " ", d.Text("SEND_ZIP"));
    AppendIf(d2, " Tel. ", d.Text("SEND_TEL"));
    AppendIf(d2, " ", d.Text("SEND_MOBILE"));
    AppendIf(d2, " Fax. ", d.Text("SEND_FAX"));
    x.Set("sendLine1", d1);
    x.Set("sendLine2", d2);
    x.Set("landmark", Trim(d.Text("SEND_MAP")));
  }
  if (v.remarks_memo) x.Set("remarks", h.Text("REQ"));

  // The logo (LINE4 other than "0"), and where the business's name starts beside it.
  const bool logo = s.Text("LINE4") != "0";
  // Kept as a flag as well as an item's visibility, and it selects the left edge of the business
  // name, which the variant gives in screen units and the result holds in millimetres.
  t.logo = logo;
  t.name_left_mm = toolkit::report::MmFromScreenUnits(logo ? v.name_left_with_logo
                                                            : v.name_left_without_logo);
  x.Show("logo", logo);

  // The totals; the VAT only for the kinds that carry it.
  const DocumentTotals& tt = t.totals;
  x.Set("netTotal", Amount(tt.net));
  // Uses the same kind set as PrintedTotals, so the kinds that show a VAT figure are the ones the
  // totals treated as VAT kinds. Other kinds get an empty text, not 0.00.
  x.Set("vatTotal", IsVatKind(kind, v.vat_kinds) ? Amount(tt.vat) : "");
  // A discount of zero leaves the place empty.
  x.Set("discountTotal", tt.discount_shown > 0 ? Amount(tt.discount_shown) : "");
  x.Set("afterDiscTotal", Amount(tt.before_vat));
  x.Set("grandTotal", Amount(tt.grand));
  // The grand total in words, between angle brackets.
  if (v.amount_words) x.Set("words", "<" + words(Picture("#######0.00", tt.grand)) + ">");
}

// ---- The half-Letter set.

constexpr Names kHalfCaptions = {"capDocNo", "capDate", "capParty", "capAddress", "capCredit",
                                 "capDue", "colFirst", "colName", "colQty", "colUnit",
                                 "colPrice", "colDisc", "colAmount", "headRule", "partyDivider",
                                 "captionRuleTop", "captionRuleBottom", "totalsRuleTop",
                                 "totalsRuleBottom", "capNet", "capGrand", "sigLine1",
                                 "sigLine2"};

// Blank paper is the default here: any LINE1 other than "0" counts as blank, whereas the other two
// families test for "1" explicitly. Most visibility is decided in one expression from the paper
// and the sub-kind, not by successive overrides.
void HalfTexts(LayoutTexts& t, const LayoutVariant& v, const PrintDocument& doc,
               const PrintRequest& req) {
  Texts x(t);
  const Row& h = doc.header;
  const Row& s = doc.settings;
  const Row& p = doc.party;
  const int kind = req.kind, sub = req.sub_kind;
  const bool pre_printed = s.Text("LINE1") == "0";
  const bool blank = !pre_printed;
  const bool memo = v.delivery == DeliveryBlock::Memo;
  const bool vat_line = kind == 2 || kind == 4;
  // Either header field above 0 turns on the discount line; the figure printed on it comes from
  // the totals.
  const bool discount = h.Number("CUST_DISC") > 0 || h.Number("DISCOUNT") > 0;

  x.Set("docNo", DashedDocumentNumber(req.doc_no));
  // Captions by kind and sub-kind; a dash in the table keeps the design text.
  x.Set("sig1", "ผู้รับเงิน");
  // Defaults for requests that match no row below, such as kind 1 with sub-kind 0. Those requests
  // also get no title text from here.
  x.Set("capParty", memo ? "ผู้สั่ง" : "ชื่อลูกค้า");
  struct Row4 {
    int kind, sub;  // sub -1: any
    const char* title;
    const char* vat;
    const char* party;
    const char* sig;  // null: design
  };
  static const Row4 kRows[] = {
      {1, 1, "ใบส่งของ", "", "ชื่อลูกค้า", "ผู้ส่งของ"},
      {1, 2, "ใบเสร็จรับเงิน", "", "ชื่อลูกค้า", "ผู้รับเงิน"},
      {2, 1, "ใบส่งสินค้า/ใบกำกับภาษี", "ภาษี [VAT]", "ชื่อลูกค้า", "ผู้ส่งของ"},
      {2, 2, "ใบเสร็จรับเงิน/ใบกำกับภาษี", "ภาษี [VAT]", "ชื่อลูกค้า", "ผู้รับเงิน"},
      {2, 0, "", "ภาษี [VAT]", "ชื่อลูกค้า", nullptr},
      {3, -1, "ใบสั่งซื้อ", "", "ผู้ขาย", nullptr},
      {4, -1, "ใบสั่งซื้อ", "ภาษี [VAT]", "ผู้ขาย", nullptr},
  };
  for (const Row4& r : kRows) {
    // Kinds 3 and 4 match with any sub-kind. No two rows share a kind and sub-kind, so at most one
    // applies and the loop needs no early exit.
    if (r.kind != kind || (r.sub >= 0 && r.sub != sub)) continue;
    x.Set("title", r.title);
    x.Set("capVat", r.vat);
    std::string party = r.party;
    // Memo layouts replace the row's party caption with the one for the person ordering, also on
    // purchase orders, except for a kind 2 document set, which keeps the customer caption.
    if (memo) party = (kind == 2 && sub == 0) ? "ชื่อลูกค้า" : "ผู้สั่ง";
    x.Set("capParty", party);
    if (r.sig) x.Set("sig1", r.sig);
  }
  x.Set("sig2", "ผู้รับของ");

  // The label set: captions, rules and signature lines on blank paper outside a
  // document set; the title and the signature captions outside a document set.
  x.Show(kHalfCaptions, blank && sub != 0);
  // TPrnDO4ss has its receiver caption where the others have the address caption, and
  // its number and date beside the shop's block, with no divider.
  if (memo) {
    // Has to follow the Show of kHalfCaptions, which has just created these two entries.
    t.shown.erase("capAddress");
    t.shown.erase("partyDivider");
    x.Show("capReceiver", blank && sub != 0);
  }
  x.Show("title", sub != 0);
  x.Show({"sig1", "sig2"}, sub != 0);

  // VAT line.
  const DocumentTotals& tt = t.totals;
  // The caption and percent sign need a VAT kind, a single document and blank paper; the rate and
  // the amount need the VAT kind alone. A kind 2 document set thus prints bare figures onto its
  // form.
  x.Show({"capVat", "percent"}, vat_line && sub > 0 && !pre_printed);
  x.Show("taxRate", vat_line);
  x.Set("vatTotal", vat_line ? Amount(tt.vat) : "");
  if (!vat_line) x.Set("capVat", "");
  // Discount line.
  x.Show("capDiscount", discount && sub > 0 && !pre_printed);
  x.Set("discountTotal", discount ? Amount(tt.discount_shown) : "");

  // Company block and party.
  x.Set("companyName", s.Text("OF_NAME"));
  x.Set("companyAddress", CompanyAddress(s));
  std::string contact;
  // Here the telephone part has no leading space, so the line starts flush when a number exists,
  // unlike BusinessContactLine.
  if (!Trim(s.Text("OF_TEL")).empty()) contact = "Tel. " + Trim(s.Text("OF_TEL"));
  AppendIf(contact, " Fax. ", s.Text("OF_FAX"));
  AppendIf(contact, " Email : ", s.Text("OF_EMAIL"));
  x.Set("companyContact", contact);
  x.Set("taxId", TaxIdLine(s));
  x.Show(kCompany, true);
  // Memo layouts put name, address and telephone numbers into one text each for the party and the
  // delivery, with four spaces after the name. The other layouts fill partyLine1 instead, so each
  // branch sets just the items of its own layout.
  if (memo) {
    std::string party = Trim(p.Text("CUST_NAME")) + "    " + Trim(p.Text("CUST_ADD1"));
    AppendIf(party, " ", p.Text("CUST_ADD2"));
    AppendIf(party, " ", p.Text("CUST_ADD4"));
    AppendIf(party, " ", p.Text("CUST_ZIP"));
    AppendIf(party, " โทร. ", p.Text("CUST_TEL"));
    AppendIf(party, " มือถือ ", p.Text("CUST_MOBILE"));
    x.Set("partyMemo", party);
    const Row& d = doc.send;
    std::string send = Trim(d.Text("SEND_NAME")) + "    " + Trim(d.Text("SEND_ADD1"));
    AppendIf(send, " ", d.Text("SEND_ADD2"));
    AppendIf(send, " ", d.Text("SEND_ADD4"));
    AppendIf(send, " ", d.Text("SEND_ZIP"));
    AppendIf(send, " โทร. ", d.Text("SEND_TEL"));
    AppendIf(send, " มือถือ ", d.Text("SEND_MOBILE"));
    AppendIf(send, " *** ", d.Text("SEND_MAP"));
    x.Set("deliveryMemo", send);
    x.Set("remarks", h.Text("REQ"));
  } else {
    std::string address = Trim(p.Text("CUST_ADD1"));
    AppendIf(address, " ", p.Text("CUST_ADD2"));
    AppendIf(address, " ", p.Text("CUST_ADD4"));
    AppendIf(address, " ", p.Text("CUST_ZIP"));
    // The outer Trim matters when CUST_ADD1 is blank: the next part would otherwise leave its
    // separating space at the front.
    x.Set("partyLine1", Trim(address));
  }
  if (v.first_column == FirstColumn::ProductCode) x.Set("colFirst", "รหัส");
  else x.Set("colFirst", "ลำดับ");

  const bool logo = s.Text("LINE4") != "0";
  t.logo = logo;
  t.name_left_mm = toolkit::report::MmFromScreenUnits(logo ? v.name_left_with_logo
                                                            : v.name_left_without_logo);
  x.Show("logo", logo);
  x.Set("netTotal", Amount(tt.net));
  x.Set("grandTotal", Amount(tt.grand));
}

// ---- The bilingual set.

constexpr Names kBiBoxes = {"partyBox", "termsBox", "captionBox", "footerRule", "grandBox"};
constexpr Names kBiCaptions = {
    "capDocNo", "capDate", "capCustName", "capCustNameEn", "capAddress", "capAddressEn",
    "capCustNo", "capCustNoEn", "capRef", "capRefEn", "capTerms", "capTermsEn", "capDue",
    "capDueEn", "capRate", "capRateEn", "capCustDisc", "capCustDiscEn", "capSale",
    "capSaleEn", "colFirst", "colFirstEn", "colQty", "colQtyEn", "colUnit", "colUnitEn",
    "colName", "colNameEn", "colPrice", "colPriceEn", "colDisc", "colDiscEn", "colAmount",
    "colAmountEn", "capNet", "capVat", "capDiscount", "capAfterDisc", "capGrand"};

// Follows the same order as FrameTexts: the kind's row, then LINE1, then the document set, with
// each step free to override the last. The totals in t must already be filled in.
void BilingualTexts(LayoutTexts& t, const LayoutVariant& v, const PrintDocument& doc,
                    const PrintRequest& req, const AmountWords& words) {
  Texts x(t);
  const Row& s = doc.settings;
  const Row& p = doc.party;
  const int kind = req.kind, sub = req.sub_kind;
  const std::string line1 = s.Text("LINE1");

  // The header's number prints as stored.
  x.Set("docNo", doc.header.Text("INV_NO"));
  struct BiRow {
    int kind, sub;
    const char* title;
    const char* title_en;
    bool rate;
    bool collector;
    bool payment;
  };
  static const BiRow kRows[] = {
      {1, 1, "ใบส่งของชั่วคราว", "TEMP DELIVERY ORDER", false, false, false},
      {1, 2, "ใบเสร็จรับเงิน", "RECEIPT", false, true, true},
      {2, 1, "ใบส่งสินค้าและใบกำกับภาษี", "TAX INVOICE", true, false, false},
      {2, 2, "ใบเสร็จรับเงิน/ใบกำกับภาษี", "RECEIPT/TAX INVOICE", true, true, true},
      {2, 0, "", "", true, false, false},
  };
  // Stays null for a kind 1 document set and for kinds above 2, whose captions are then not
  // written from a row; the LINE1 and document-set steps still apply to them.
  const BiRow* row = nullptr;
  for (const BiRow& r : kRows)
    if (r.kind == kind && r.sub == sub) row = &r;
  if (row) {
    x.Set("title", row->title);
    x.Set("titleEn", row->title_en);
    x.Set("capRate", row->rate ? "อัตราภาษี" : "");
    x.Set("capRateEn", row->rate ? "TAX RATE" : "");
    x.Set("capVat", row->rate ? "ภาษี  [ VAT ]" : "");
    // Hiding vatTotal here is what keeps the VAT amount off documents without a rate, since its
    // text is set further down whatever the kind.
    x.Show({"taxRate", "vatTotal"}, row->rate);
    if (sub == 0) {
      for (const char* n : {"sigSender", "sigSenderEn", "sigCollector", "sigCollectorEn",
                            "sigReceiver", "sigReceiverEn"})
        x.Set(n, "");
    } else {
      x.Set("sigSender", "ผู้ส่งของ");
      x.Set("sigSenderEn", "SENDER");
      x.Set("sigCollector", "ผู้รับเงิน");
      x.Set("sigCollectorEn", "COLLECTION");
      x.Set("sigReceiver", "ผู้รับของ");
      x.Set("sigReceiverEn", "RECEIVER");
    }
    // The collector's caption and line go together, and appear on the receipts, which are the rows
    // with sub-kind 2.
    x.Show({"sigCollector", "sigCollectorEn", "sigLineCollector"}, row->collector);
    x.Show(kPayment, row->payment);
  }
  if (line1 == "0") {
    x.Show(kBiBoxes, false);
    x.Show({"sigLineSender", "sigLineCollector", "sigLineReceiver"}, false);
    x.Show(kBiCaptions, false);
    x.Show({"title", "titleEn", "receiptStatement", "sigReceiver", "sigReceiverEn"}, true);
  } else if (line1 == "1") {
    x.Show(kBiBoxes, true);
    // The collector's line is left out on purpose of this list: showing it would put a signature
    // line on delivery documents, where the row has hidden it.
    x.Show({"sigLineSender", "sigLineReceiver"}, true);
    x.Show(kBiCaptions, true);
    x.Show({"title", "titleEn", "receiptStatement", "sigSender", "sigSenderEn", "sigReceiver",
            "sigReceiverEn"},
           true);
  }
  // Comes last so that it beats LINE1 "1", which has just shown the boxes, captions and
  // signatures.
  if (sub == 0) {
    x.Show(kBiBoxes, false);
    x.Show({"sigLineSender", "sigLineCollector", "sigLineReceiver"}, false);
    x.Show(kBiCaptions, false);
    x.Show(kPayment, false);
    x.Show({"receiptStatement", "sigSender", "sigSenderEn", "sigCollector", "sigCollectorEn",
            "sigReceiver", "sigReceiverEn"},
           false);
    // The title items stay visible, but for kind 2 the row has already emptied their texts.
    x.Show({"title", "titleEn"}, true);
  }
  if (v.first_column == FirstColumn::CountExpression) {
    x.Set("colFirst", "ที่");
    x.Set("colFirstEn", "NO.");
  }

  x.Set("companyName", s.Text("OF_NAME"));
  x.Set("companyAddress", CompanyAddress(s));
  x.Set("companyContact", BusinessContactLine(s));
  x.Set("taxId", TaxIdLine(s));
  x.Show(kCompany, true);

  std::string address;
  // The empty prefix makes the first part start flush; when CUST_ADD1 is blank, the line begins
  // with the space of the next part.
  AppendIf(address, "", p.Text("CUST_ADD1"));
  AppendIf(address, " ", p.Text("CUST_ADD2"));
  AppendIf(address, " ", p.Text("CUST_ADD4"));
  AppendIf(address, " ", p.Text("CUST_ZIP"));
  AppendIf(address, " Tel. ", p.Text("CUST_TEL"));
  x.Set("partyLine1", address);

  const bool logo = s.Text("LINE4") != "0";
  t.logo = logo;
  t.name_left_mm = toolkit::report::MmFromScreenUnits(logo ? v.name_left_with_logo
                                                            : v.name_left_without_logo);
  x.Show("logo", logo);
  const DocumentTotals& tt = t.totals;
  x.Set("netTotal", Amount(tt.net));
  x.Set("vatTotal", Amount(tt.vat));
  // Printed even when zero, as 0.00, where the Frame layouts leave the place empty.
  x.Set("discountTotal", Amount(tt.discount_shown));
  x.Set("afterDiscTotal", Amount(tt.before_vat));
  x.Set("grandTotal", Amount(tt.grand));
  std::string in_words(1, '<');
  in_words += words(Picture("#######0.00", tt.grand));
  in_words += '>';
  // Written for each bilingual layout without testing amount_words, which FrameTexts does.
  x.Set("words", in_words);
}

}  // namespace

std::string Amount(double value) { return Picture("##,###,##0.00", value); }

// Cuts by character into 4, 1 and 6: ABCD1234567 becomes ABCD-1-234567. Characters after the
// eleventh are dropped, and both dashes are written even when a part is empty.
std::string DashedDocumentNumber(std::string_view doc_no) {
  const std::vector<std::string> c = Characters(doc_no);
  return Join(c, 0, 4) + "-" + Join(c, 4, 1) + "-" + Join(c, 5, 6);
}

// ATTRIB2 is tested first, so a line with ATTRIB2 alone still gets the tallest height and both
// extra lines. The texts are not trimmed before the test, so one holding just spaces counts as
// filled.
ExtraLineRule ExtraLinesOf(const Row& line) {
  // Heights in screen units: 69 with both lines, 51 with the first, 25 with none.
  const bool attrib2 = !line.Text("ATTRIB2").empty();
  const bool attrib = !line.Text("ATTRIB").empty();
  if (attrib2) return {toolkit::report::MmFromScreenUnits(69), true, true};
  if (attrib) return {toolkit::report::MmFromScreenUnits(51), true, false};
  return {toolkit::report::MmFromScreenUnits(25), false, false};
}

// The four figures of a line are filled in by position and must keep the order of the money rule's
// LineFigures. DISCOUNT on a line is that line's own discount; the header's DISCOUNT is passed
// separately. The VAT type comes from the settings row.
DocumentTotals PrintedTotals(int kind, KindSet set, const PrintDocument& doc) {
  std::vector<TotalsLine> lines;
  for (const Row& r : doc.lines)
    lines.push_back({r.Number("PRO_QTY"), r.Number("UNIT_PRICE"), r.Number("DISCOUNT"),
                     r.Number("TAX_RATE")});
  return CalcTotals(kind, set, doc.header.Number("DISCOUNT"), doc.settings.Text("TYPE_VAT"),
                    lines);
}

// Starts from an empty LayoutTexts on each call, so nothing from an earlier preparation remains.
LayoutTexts PrepareDocumentTexts(const LayoutVariant& v, const PrintDocument& doc,
                                 const PrintRequest& request, const AmountWords& words) {
  LayoutTexts t;
  Margins(t, v, doc.settings);
  // Must run before the switch: the family functions read t.totals for the amounts and do not
  // compute them.
  t.totals = PrintedTotals(request.kind, v.vat_kinds, doc);
  switch (v.family) {
    case LayoutFamily::Frame: FrameTexts(t, v, doc, request, words); break;
    case LayoutFamily::HalfLetter: HalfTexts(t, v, doc, request); break;
    case LayoutFamily::Bilingual: BilingualTexts(t, v, doc, request, words); break;
  }
  return t;
}

}  // namespace app::printing
