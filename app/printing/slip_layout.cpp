#include "app/printing/slip_layout.h"

#include <algorithm>
#include <stdexcept>

#include "toolkit/report/page_renderer.h"
#include "toolkit/report/page_setup.h"
#include "toolkit/report/picture_format.h"
#include "platform/text/number_text.h"
#include "platform/text/text_width.h"

namespace app::printing {

namespace rep = toolkit::report;
using rep::BandKind;
using rep::ReportBand;

namespace {

constexpr int kLeft = Qt::AlignLeft | Qt::AlignVCenter;
constexpr int kRight = Qt::AlignRight | Qt::AlignVCenter;
constexpr int kCentre = Qt::AlignHCenter | Qt::AlignVCenter;

// The printed column ends 59 mm right of the left margin; the roll carries 1 mm more.
constexpr double kColumnRight = 59.0;
// Where a line's amount column starts, under its caption.
constexpr double kAmountLeft = 40.0;
// The quantity column holds "999.99" at its full size; the name starts a millimetre after.
constexpr double kQuantityRight = 12.0;
constexpr double kNameLeft = 13.0;
// The totals' captions end here, short of the figures' boxes at 38.4 mm: a figure as
// wide as its box (ten billions) still stands a clear millimetre from its caption.
constexpr double kTotalsCaptionRight = 37.2;
constexpr double kRollWidth = 60.0;

bool VatSlip(LayoutId id) {
  return id == LayoutId::SlipDetailVat || id == LayoutId::SlipDetailVatRecieve;
}

// "EucrosiaUPC" for captions, "CordiaUPC" for data fields.
rep::ReportFont Caption(double points = 12, bool bold = false, bool underline = false) {
  rep::ReportFont f;
  f.family = QStringLiteral("EucrosiaUPC");
  f.points = points;
  f.bold = bold;
  f.underline = underline;
  return f;
}
rep::ReportFont Figure(double points = 12) {
  rep::ReportFont f = Caption(points);
  f.family = QStringLiteral("CordiaUPC");
  return f;
}

// Left and right edges from the left margin, as the slips give them.
QRectF Span(double left, double right, double top, double height) {
  return QRectF(left, top, right - left, height);
}

rep::LabelItem& Label(ReportBand& band, const char* name, QRectF r, const QString& text = {},
                      rep::ReportFont font = Caption(), int align = kLeft) {
  auto& l = band.Add<rep::LabelItem>(QString::fromLatin1(name), r, text);
  l.font = font;
  l.alignment = align;
  return l;
}

rep::MemoItem& Memo(ReportBand& band, const char* name, QRectF r, int align = Qt::AlignLeft) {
  auto& m = band.Add<rep::MemoItem>(QString::fromLatin1(name), r);
  m.font = Caption();
  m.alignment = align | Qt::AlignTop;
  m.auto_stretch = true;
  return m;
}

rep::FieldItem& Field(ReportBand& band, const char* name, QRectF r, const char* field,
                      const char* picture = "", int align = kLeft) {
  auto& f = band.Add<rep::FieldItem>(QString::fromLatin1(name), r, QString::fromLatin1(field),
                                     QString::fromLatin1(picture));
  f.font = Figure();
  f.alignment = align;
  return f;
}

void Rule(ReportBand& band, const char* name, double y) {
  band.Add<rep::ShapeItem>(QString::fromLatin1(name), Span(2.9, kColumnRight, y, 0),
                           rep::ShapeItem::Kind::HorizontalLine);
}

void AppendIf(std::string& out, const char* prefix, const std::string& value) {
  const std::string v = Trim(value);
  if (!v.empty()) out += prefix + v;
}

std::string Picture(const char* picture, double value) {
  return rep::FormatNumberPicture(picture, value);
}

// The shop's address paragraph: OF_ADD1, then OF_ADD2 and OF_ADD4 after two blanks each,
// then the telephone.
std::string ShopParagraph(const Row& s) {
  std::string p = Trim(s.Text("OF_ADD1"));
  AppendIf(p, "  ", s.Text("OF_ADD2"));
  AppendIf(p, "  ", s.Text("OF_ADD4"));
  AppendIf(p, " โทร. ", s.Text("OF_TEL"));
  return p;
}

std::string ReceiverParagraph(const DeliveryData& d) {
  std::string p = Trim(d.address1);
  AppendIf(p, "  ", d.address2);
  AppendIf(p, "  ", d.address4);
  AppendIf(p, " โทร. ", d.tel);
  AppendIf(p, "   จุดสังเกตุ  ", d.landmark);
  return p;
}

std::string SpecialRequest(const PrintRequest& r) {
  return Trim(r.sale_request).empty() ? std::string() : "***  " + r.sale_request;
}

// The document type digit (character 5 of the number) as a number; a number without one
// (no such document) cannot print.
int TypeDigit(const std::string& inv_no) {
  const std::string digit = platform::text::CharacterSlice(inv_no, 4, 1);
  int32_t value = 0;
  if (!platform::text::TryStrToInt(digit, &value))
    throw std::runtime_error("'" + digit + "' is not a valid integer value");
  return value;
}

}  // namespace

LayoutTexts PrepareSlipTexts(LayoutId id, const PrintDocument& doc, const PrintRequest& req,
                             const AmountWords& words) {
  LayoutTexts t;
  const Row& h = doc.header;
  const Row& s = doc.settings;
  const int kind = req.kind, sub = req.sub_kind;
  t.top = std::max(s.Number("PRN_TOP"), 0.0);
  t.left = std::max(s.Number("PRN_LEFT"), 0.0);
  t.bottom = VatSlip(id) ? 5.08 : 1.27;
  t.logo = s.Text("LINE4") == "1";
  t.text["invNo"] = h.Text("INV_NO");
  t.text["invDate"] = h.Text("INV_DATE");
  t.text["shopName"] = s.Text("OF_NAME");
  t.text["shopAddress"] = ShopParagraph(s);

  if (!VatSlip(id)) {
    // The second summary line: the header discount under "ส่วนลด" for a sale without
    // VAT breakdown (type digit 1), the header's VAT under "ภาษี" otherwise.
    const bool discount = TypeDigit(h.Text("INV_NO")) == 1;
    t.text["capSecond"] = discount ? "ส่วนลด" : "ภาษี";
    t.text["secondValue"] = Picture("##,###,##0.00", h.Number(discount ? "DISCOUNT" : "TAX"));
    t.text["title"] = id == LayoutId::SlipDetail3Compact ? "ใบเสร็จรับเงิน"
                                                          : "< ใบเสร็จรับเงิน ไม่ใช่ใบกำกับภาษี >";
    if ((kind == 1 || kind == 2) && sub == 1) t.text["title"] = "ใบส่งของ";
    if (kind == 1 && sub == 2) t.text["title"] = "ใบเสร็จรับเงิน";
    if (kind == 2 && sub == 2) t.text["title"] = "ใบเสร็จรับเงิน <ไม่ใช่ใบกำกับภาษี>";
    t.text["receiverName"] = req.delivery.name;
    t.text["receiverAddress"] = ReceiverParagraph(req.delivery);
    t.text["request"] = SpecialRequest(req);
    t.text["firstValue"] = Picture("##,###,##0.00", h.Number("TOTAL"));
    t.text["thirdValue"] = Picture("##,###,##0.00", h.Number("SUM_TOTAL"));
    return t;
  }

  t.totals = PrintedTotals(kind, KindSet::Sales, doc);
  const bool vat = kind == 2 || kind == 4;
  t.text["title"] = "ใบเสร็จรับเงิน Vat";
  if (kind == 1 && sub == 1) t.text["title"] = "ใบส่งของ";
  if (kind == 1 && sub == 2) t.text["title"] = "ใบเสร็จรับเงิน";
  if (kind == 2 && sub == 0) t.text["title"] = "";
  if (kind == 2 && sub == 1) t.text["title"] = "ใบส่งสินค้า/ใบกำกับภาษี";
  if (kind == 2 && sub == 2) t.text["title"] = "ใบเสร็จรับเงิน/ใบกำกับภาษี";
  t.text["taxId"] = "เลขประจำตัวผู้เสียภาษี " + s.Text("OF_TAXID");
  t.text["custName"] = h.Text("CUST_NAME");
  const Row& p = doc.party;
  std::string address = Trim(p.Text("CUST_ADD1"));
  AppendIf(address, "  ", p.Text("CUST_ADD2"));
  AppendIf(address, "  ", p.Text("CUST_ADD4"));
  AppendIf(address, " โทร. ", p.Text("CUST_TEL"));
  t.text["custAddress"] = address;
  // The caption names the rate the document was taxed at, not a fixed 7 %.
  t.text["capVat"] = "ภาษี " + platform::text::FloatToStr(h.Number("TAX_RATE")) + " %";
  t.text["vatValue"] = vat ? Picture("##,###,##0.00", t.totals.vat) : "";
  t.text["firstValue"] = Picture("##,###,##0.00", t.totals.net);
  t.text["thirdValue"] = Picture("###,###,##0.00", t.totals.grand);
  t.text["words"] = "<" + words(Picture("########0.00", t.totals.grand)) + ">";
  if (id == LayoutId::SlipDetailVatRecieve) {
    t.text["request"] = SpecialRequest(req);
    t.text["receiverName"] = req.delivery.name;
    t.text["receiverAddress"] = ReceiverParagraph(req.delivery);
  }
  return t;
}

namespace {

class SlipLayout : public PrintedLayout {
 public:
  SlipLayout(LayoutId id, PrintRequest request, PrintEnvironment env,
             std::unique_ptr<PrintDataReader> reader)
      : PrintedLayout(id, std::move(request), std::move(env), std::move(reader)) {
    title = QString::fromLatin1(LayoutName(id));
    units = rep::ReportUnits::Millimetres;
    print_if_empty = true;
    first_page_header = true;
    last_page_footer = true;
    page().SetRollWidth(kRollWidth);
    page().SetRight(0);
    if (VatSlip(id)) BuildVat();
    else BuildPlain();
  }

 protected:
  void Prepare() override {
    doc_ = reader_->Read(id_, request_.doc_no);
    texts_ = PrepareSlipTexts(id_, doc_, request_, env_.amount_words);
    page().SetRollWidth(kRollWidth + texts_.left);
    page().SetTop(texts_.top);
    page().SetLeft(texts_.left);
    page().SetBottom(texts_.bottom);
    page().SetRight(0);
    copies = VatSlip(id_) ? 1 : env_.copies;
    LoadLogo(texts_.logo, QStringLiteral("logo"));
    Apply(texts_);
    if (VatSlip(id_)) SizeCustomerBox();
    SetLines(doc_.lines);
  }

 private:
  // The customer box takes its room only when there is an address to print.
  void SizeCustomerBox() {
    const bool receive = id_ == LayoutId::SlipDetailVatRecieve;
    const bool filled = !Trim(texts_.Text("custAddress")).empty();
    auto* band = Band(BandKind::PageHeader);
    auto* box = band->Find(QStringLiteral("custAddress"));
    auto* rule = band->Find(QStringLiteral("closingRule"));
    const double px = 25.4 / 96;
    const double box_h = filled ? (receive ? 73 : 61) * px : 0;
    double rule_y = filled ? (receive ? 289 : 260) * px : (receive ? 197 : 196) * px;
    band->height = filled ? (receive ? 289 : 266) * px : (receive ? 206 : 207) * px;
    // Without an address the rule would run through the customer's name (it ends at
    // 52.6 mm): it stands a millimetre below the name instead, inside the band.
    if (!filled) {
      const auto* name = band->Find(QStringLiteral("custName"));
      rule_y = std::max(rule_y, name->rect.bottom() + 1.0);
      band->height = std::max(band->height, rule_y + 1.0);
    }
    box->rect.setHeight(box_h);
    // The address's lowest marks keep their millimetre from the rule under it.
    if (filled) rule_y = std::max(rule_y, box->rect.bottom() + 0.5);
    box->enabled = filled;
    rule->rect.moveTop(std::min(rule_y, band->height));
  }

  rep::ImageItem& AddLogo(ReportBand& band, double top) {
    auto& logo = band.Add<rep::ImageItem>(QStringLiteral("logo"), Span(3.2, 16.4, top, 13.2));
    logo.fit = rep::ImageFit::Stretch;
    return logo;
  }

  // Codes 7, 8 and 9.
  void BuildPlain() {
    const bool compact = id_ == LayoutId::SlipDetail3Compact;
    const bool sum = id_ == LayoutId::SlipSum3;
    auto& t = AddBand(BandKind::Title, "title", compact ? 44.7 : 79.9);
    Label(t, "title", Span(2.1, 57.9, 0.5, 5.5), "", Caption(12, compact), kCentre);
    AddLogo(t, 7.1);
    Label(t, "invNo", Span(33.3, kColumnRight, 6.9, 5), "", Figure(), kRight);
    Label(t, "invDate", Span(33.6, kColumnRight, 11.9, 5), "", Figure(), kRight);
    // The time of printing, ending at the column's edge whatever its font's width.
    auto& time = t.Add<rep::SystemDataItem>(QStringLiteral("time"), Span(44.0, kColumnRight, 17.2, 4),
                                            rep::SystemDataItem::Kind::Time);
    time.font = Caption(10);
    time.alignment = kRight;
    if (compact) {
      Growing(Label(t, "shopName", Span(3.2, 58.2, 22.2, 5.5), "", Caption(12, true)));
      Rule(t, "ruleTop", 28.6);
      Label(t, "capReceiver", Span(3.2, 10.6, 31.0, 5), "ลูกค้า", Caption(11));
      Growing(Label(t, "receiverName", Span(10.6, 58.2, 31.0, 5), "", Caption(11)));
      Rule(t, "ruleBottom", 36.6);
      const auto f = Caption(11, true, true);
      Label(t, "colQty", Span(2.9, kNameLeft, 39.4, 5), "#", f);
      Label(t, "colName", Span(kNameLeft, 46.3, 39.4, 5), "รายการ", f);
      Label(t, "colAmount", Span(40.0, kColumnRight, 39.4, 5), "จำนวนเงิน", f, kRight);
    } else {
      // A name and the address under it: the address starts a row's pitch below the name,
      // so the name's lowest marks keep their millimetre from the address's highest.
      const double pitch = rep::RowPitchMm(Caption());
      Growing(Label(t, "shopName", Span(3.2, 58.2, 21.2, rep::RowHeightMm(Caption())), "",
                    Caption(12, true)));
      Memo(t, "shopAddress", Span(2.9, 58.5, 21.2 + pitch, 41.3 - 21.2 - pitch));
      Rule(t, "ruleShop", 41.8);
      Label(t, "capReceiver", Span(3.2, 10.6, 44.2, 5), "ผู้รับ");
      Growing(Label(t, "receiverName", Span(10.6, 58.2, 44.2, rep::RowHeightMm(Caption()))));
      Memo(t, "receiverAddress", Span(2.9, 58.2, 44.2 + pitch, 64.5 - 44.2 - pitch));
      Growing(Label(t, "request", Span(3.2, 58.2, 65.4, 5), "", Caption(sum ? 11 : 12)));
      Rule(t, "ruleColumns", 71.2);
      const auto f = sum ? Caption(12, false, true) : Caption(12);
      Label(t, "colQty", Span(2.9, kNameLeft, 74.1, 5), "#", f);
      Label(t, "colName", Span(kNameLeft, 46.3, 74.1, 5), "รายการ", f);
      if (!sum) Label(t, "colAmount", Span(kAmountLeft, kColumnRight, 74.1, 5), "จำนวนเงิน", f, kRight);
    }
    // A line is as high as the face's tallest stacks: the quantity, the name's first line
    // and the amount stand on one baseline at their full size.
    const double row = rep::RowHeightMm(Caption());
    auto& d = AddBand(BandKind::Detail, "detail", row);
    Field(d, "proQty", Span(2.9, kQuantityRight, 0, row), "PRO_QTY");
    // The amount column is as wide as its caption: an amount in the billions keeps a
    // readable size, and the name wraps in what is left.
    Growing(Field(d, "proName", Span(kNameLeft, sum ? 58.2 : kAmountLeft, 0, row), "PRO_NAME"));
    if (!sum) Field(d, "price", Span(kAmountLeft, 58.5, 0, row), "PRICE", "###,###,##0.00", kRight);

    auto& s = AddBand(BandKind::Summary, "summary", compact ? 38.6 : sum ? 40.2 : 39.7);
    // The lines' lowest marks reach the foot of their row: the rule keeps its millimetre.
    Rule(s, "ruleSum", rep::kTextGapMm);
    Label(s, "capFirst", Span(21.7, kTotalsCaptionRight, 2.4, 5), "รวมเงิน", Caption(), kRight);
    Label(s, "firstValue", Span(38.4, kColumnRight, 2.4, 5), "", Figure(), kRight);
    Label(s, "capSecond", Span(21.7, kTotalsCaptionRight, 7.7, 5), "", Caption(), kRight);
    Label(s, "secondValue", Span(38.4, kColumnRight, 7.7, 5), "", Figure(), kRight);
    Label(s, "capThird", Span(21.7, kTotalsCaptionRight, 12.7, 5), "เป็นเงิน", Caption(), kRight);
    Label(s, "thirdValue", Span(38.4, kColumnRight, 12.7, 5), "", Figure(), kRight);
    Rule(s, "ruleTotals", 18.0);
    for (const auto& [name, left, right] :
         {std::tuple{"signLine1", 3.4, 22.5}, std::tuple{"signLine2", 36.2, 55.3}})
      s.Add<rep::ShapeItem>(QString::fromLatin1(name), Span(left, right, 25.9, 0),
                            rep::ShapeItem::Kind::HorizontalLine, rep::PenStyle::Dotted);
    Label(s, "sign1", Span(3.4, 22.5, 27.5, 5), sum ? "ผู้รับ" : "ผู้รับของ", Caption(), kCentre);
    Label(s, "sign2", Span(36.2, 55.3, 27.5, 5), "เจ้าหน้าที่", Caption(), kCentre);
  }

  // Codes 10 and 11.
  void BuildVat() {
    const bool receive = id_ == LayoutId::SlipDetailVatRecieve;
    auto& h = AddBand(BandKind::PageHeader, "header", receive ? 76.46 : 70.38);
    Label(h, "title", Span(2.6, 58.7, 0.5, 5.5), "", Caption(12, true), kCentre);
    AddLogo(h, 6.6);
    Label(h, "invNo", Span(33.3, kColumnRight, 6.3, 5), "", Figure(), kRight);
    Label(h, "invDate", Span(33.6, kColumnRight, 11.4, 5), "", Figure(), kRight);
    // The address starts a row's pitch below the name (see BuildPlain).
    const double pitch = rep::RowPitchMm(Caption());
    Growing(Label(h, "shopName", Span(2.4, 57.4, 19.6, rep::RowHeightMm(Caption())), "",
                  Caption(12, true), kCentre));
    Memo(h, "shopAddress", Span(2.4, 57.9, 19.6 + pitch, 41.0 - 19.6 - pitch), Qt::AlignHCenter);
    Growing(Label(h, "taxId", Span(2.4, 58.5, 40.7, 4.5), "", Caption(10), kCentre));
    Rule(h, "ruleShop", 45.7);
    Label(h, "capCustomer", Span(3.2, 11.4, 47.6, 5), "ลูกค้า", Caption(11));
    Growing(Label(h, "custName", Span(11.4, 58.2, 47.6, 5), "", Caption(11)));
    Memo(h, "custAddress", Span(2.6, 58.2, 53.4, receive ? 20.6 : 16.14));
    Rule(h, "closingRule", receive ? 74.3 : 68.79);

    auto& c = AddBand(BandKind::ColumnHeader, "columns", 6.3);
    const auto f = Caption(11, true, true);
    Label(c, "colQty", Span(2.9, 24.3, 0.5, 5), "จำนวน", f);
    Label(c, "colName", Span(24.3, 46.3, 0.5, 5), "รายการ", f);
    Label(c, "colAmount", Span(kAmountLeft, kColumnRight, 0.5, 5), "จำนวนเงิน", f, kRight);

    const double row = rep::RowHeightMm(Caption());
    auto& d = AddBand(BandKind::Detail, "detail", row);
    Field(d, "proQty", Span(2.9, kQuantityRight, 0, row), "PRO_QTY");
    Growing(Field(d, "proName", Span(kNameLeft, kAmountLeft, 0, row), "PRO_NAME"));
    Field(d, "price", Span(kAmountLeft, 58.5, 0, row), "PRICE", "###,###,##0.00", kRight);

    auto& s = AddBand(BandKind::Summary, "summary", receive ? 76.7 : 35.2);
    Rule(s, "ruleSum", rep::kTextGapMm);
    Label(s, "capFirst", Span(21.7, kTotalsCaptionRight, 2.4, 5), "รวมเงิน", Caption(), kRight);
    Label(s, "firstValue", Span(38.4, kColumnRight, 2.4, 5), "", Figure(), kRight);
    Label(s, "capVat", Span(19.8, kTotalsCaptionRight, 8.2, 5), "", Caption(), kRight);
    Label(s, "vatValue", Span(38.4, kColumnRight, 8.2, 5), "", Figure(), kRight);
    Label(s, "capThird", Span(21.7, kTotalsCaptionRight, 13.2, 5), "เป็นเงิน", Caption(), kRight);
    Label(s, "thirdValue", Span(38.4, kColumnRight, 13.2, 5), "", Figure(), kRight);
    Rule(s, "ruleTotals", 18.8);
    // The amount in words wraps onto as many lines as it needs, never cut.
    // Its lower vowels ("<ศูนย์บาทถ้วน>") keep their millimetre from the rule under it.
    Growing(Label(s, "words", Span(2.9, 58.7, 21.8, 4.5), "", Caption(10), kCentre));
    Rule(s, "ruleWords", 26.9);
    if (receive) {
      Growing(Label(s, "request", Span(3.2, 58.2, 28.8, 5)));
      Label(s, "capReceiver", Span(3.2, 10.6, 35.7, 5), "ผู้รับ");
      Growing(Label(s, "receiverName", Span(10.6, 58.2, 35.7, rep::RowHeightMm(Caption()))));
      Memo(s, "receiverAddress", Span(2.9, 58.2, 35.7 + pitch, 75.2 - 35.7 - pitch));
    }
  }
};

}  // namespace

std::unique_ptr<PrintedLayout> MakeSlipLayout(LayoutId id, PrintRequest request,
                                              PrintEnvironment env,
                                              std::unique_ptr<PrintDataReader> reader) {
  return std::make_unique<SlipLayout>(id, std::move(request), std::move(env), std::move(reader));
}

}  // namespace app::printing
