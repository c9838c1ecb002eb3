#include "app/printing/document_layout.h"

#include <QFileInfo>
#include <algorithm>
#include <set>
#include <stdexcept>

#include "app/printing/layout_variants.h"
#include "app/printing/slip_layout.h"
#include "toolkit/report/dataset_source.h"
#include "toolkit/report/page_renderer.h"
#include "platform/text/number_text.h"

namespace app::printing {

namespace rep = toolkit::report;
using rep::BandKind;
using rep::ReportBand;

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

constexpr double kLetterWidth = 215.9;
constexpr double kRightMargin = 5.08;

// Fonts of the printed forms: EucrosiaUPC for captions and names, CordiaUPC for figures.
rep::ReportFont Caption(double points = 14, bool bold = false) {
  rep::ReportFont f;
  f.family = QStringLiteral("EucrosiaUPC");
  f.points = points;
  f.bold = bold;
  return f;
}
rep::ReportFont Figure(double points = 14, bool bold = false) {
  rep::ReportFont f = Caption(points, bold);
  f.family = QStringLiteral("CordiaUPC");
  return f;
}

constexpr int kLeft = Qt::AlignLeft | Qt::AlignVCenter;

// An item too tall for a whole page's room prints in parts; each part after the first
// says so in the first column, which the item's code or number left empty there.
void MarkContinued(ReportBand& detail, double first_column_width, double row) {
  detail.continued = {QStringLiteral("(ต่อ)"), QRectF(1, 0, first_column_width - 2, row),
                      Caption(12)};
}
constexpr int kRight = Qt::AlignRight | Qt::AlignVCenter;
constexpr int kCentre = Qt::AlignHCenter | Qt::AlignVCenter;

rep::LabelItem& Label(ReportBand& band, const char* name, QRectF r, const QString& text = {},
                      rep::ReportFont font = Caption(), int align = kLeft) {
  auto& l = band.Add<rep::LabelItem>(QString::fromLatin1(name), r, text);
  l.font = font;
  l.alignment = align;
  return l;
}

rep::MemoItem& Memo(ReportBand& band, const char* name, QRectF r, rep::ReportFont font = Caption()) {
  auto& m = band.Add<rep::MemoItem>(QString::fromLatin1(name), r);
  m.font = font;
  return m;
}

rep::FieldItem& Field(ReportBand& band, const char* name, QRectF r, const char* field,
                      const char* picture = "", rep::ReportFont font = Figure(),
                      int align = kLeft) {
  auto& f = band.Add<rep::FieldItem>(QString::fromLatin1(name), r, QString::fromLatin1(field),
                                     QString::fromLatin1(picture));
  f.font = font;
  f.alignment = align;
  return f;
}

// A name or address that grows its row up to the room its box on the form gives it, `lines`
// lines at its size: a longer one prints smaller within that room, so the page header
// never takes the room of the document's lines.
template <typename Item>
Item& GrowingUpTo(Item& item, int lines) {
  Growing(item);
  item.most_height = rep::GrownLinesHeightMm(item.font, item.rect.size(), item.alignment, lines);
  return item;
}

// The most the half-Letter memo layout's customer and receiver memos grow to: with the
// longest shop block beside the number and date, a page keeps room for a line of two
// rows, and the longest memos print at 6 points.
constexpr double kHalfMemoMostMm = 35;

// A name or address in a fixed box of the header: it wraps within the box, and prints
// smaller where its lines need more room than the box has.
template <typename Item>
Item& Wrapped(Item& item) {
  item.word_wrap = true;
  return item;
}

void HLine(ReportBand& band, const char* name, double x, double y, double w) {
  band.Add<rep::ShapeItem>(QString::fromLatin1(name), QRectF(x, y, w, 0),
                           rep::ShapeItem::Kind::HorizontalLine);
}
void VLine(ReportBand& band, const char* name, double x, double y, double h) {
  band.Add<rep::ShapeItem>(QString::fromLatin1(name), QRectF(x, y, 0, h),
                           rep::ShapeItem::Kind::VerticalLine);
}
void Box(ReportBand& band, const char* name, QRectF r) {
  band.Add<rep::ShapeItem>(QString::fromLatin1(name), r, rep::ShapeItem::Kind::Rectangle);
}
// One row of the footer's totals column: its caption and the figure right of it.
struct TotalRow {
  const char* caption_name;
  const char* caption;
  const char* value_name;
  double y;
};

// The totals column of a footer: captions right-aligned up to x = value_x - 2, figures from
// value_x to the band's right edge (width w).
void TotalsColumn(ReportBand& band, double caption_x, double value_x, double w,
                  std::initializer_list<TotalRow> rows, double caption_points) {
  for (const TotalRow& row : rows) {
    Label(band, row.caption_name, QRectF(caption_x, row.y, value_x - caption_x - 2, 6),
          QString::fromUtf8(row.caption), Caption(caption_points, true), kRight);
    Label(band, row.value_name, QRectF(value_x, row.y, w - value_x - 1, 6), "", Figure(15),
          kRight);
  }
}

rep::ImageItem& Logo(ReportBand& band, QRectF r) {
  auto& image = band.Add<rep::ImageItem>(QStringLiteral("logo"), r);
  image.fit = rep::ImageFit::Stretch;
  return image;
}

// The header row's values every layout prints as labels.
void HeaderFields(LayoutTexts& t, const Row& h) {
  for (const auto& [name, column] :
       std::initializer_list<std::pair<const char*, const char*>>{
           {"custNo", "CUST_NO"},   {"custName", "CUST_NAME"}, {"refOrder", "REF_ORDER"},
           {"invDate", "INV_DATE"}, {"saleNo", "SALE_NO"},     {"custCre", "CUST_CRE"},
           {"dueDate", "DUE_DATE"}, {"custDisc", "CUST_DISC"}, {"invNo", "INV_NO"}}) {
    const auto& v = h.Get(column);
    t.text[name] = v.IsNull() ? std::string()
                   : (v.kind() == platform::dataset::Value::Kind::Float ||
                      v.kind() == platform::dataset::Value::Kind::Currency)
                       ? platform::text::FloatToStr(v.AsFloat())
                       : v.AsString();
  }
  const auto& rate = h.Get("TAX_RATE");
  t.text["taxRate"] = rate.IsNull() ? std::string() : platform::text::FloatToStr(rate.AsFloat());
}

// The twelve document layouts.
class DocumentLayout : public PrintedLayout {
 public:
  DocumentLayout(LayoutId id, PrintRequest request, PrintEnvironment env,
                 std::unique_ptr<PrintDataReader> reader)
      : PrintedLayout(id, std::move(request), std::move(env), std::move(reader)),
        v_(VariantOf(id)) {
    title = QString::fromLatin1(LayoutName(id));
    units = rep::ReportUnits::Millimetres;
    first_page_header = true;
    last_page_footer = true;
    print_if_empty = true;
    if (v_.paper == LayoutPaper::Letter) page().SetPaper(rep::Paper::Letter);
    else page().SetCustomSize(kLetterWidth, 139.7);
    page().SetRight(v_.family == LayoutFamily::Bilingual ? 0 : kRightMargin);
    switch (v_.family) {
      case LayoutFamily::Frame: BuildFrame(); break;
      case LayoutFamily::HalfLetter: BuildHalf(); break;
      case LayoutFamily::Bilingual: BuildBilingual(); break;
    }
  }

 protected:
  void Prepare() override {
    doc_ = reader_->Read(id_, request_.doc_no);
    texts_ = PrepareDocumentTexts(v_, doc_, request_, env_.amount_words);
    HeaderFields(texts_, doc_.header);
    page().SetTop(texts_.top);
    page().SetLeft(texts_.left);
    page().SetBottom(texts_.bottom);
    copies = env_.copies;
    LoadLogo(texts_.logo, QStringLiteral("logo"));
    MoveCompanyBlock();
    Apply(texts_);
    SetLines(doc_.lines);
  }

 private:
  double Width() const { return kLetterWidth - kRightMargin - 3; }

  void MoveCompanyBlock() {
    const double x = texts_.name_left_mm;
    // On half-Letter paper the shop's block keeps its right edge, clear of the column
    // beside it; elsewhere it moves whole.
    const auto move = [&](rep::ReportItem& item) {
      if (v_.family == LayoutFamily::HalfLetter) item.rect.setLeft(x);
      else item.rect.moveLeft(x);
    };
    if (auto* name = FindItem(QStringLiteral("companyName"))) move(*name);
    if (!v_.address_moves_with_name) return;
    for (const char* n : {"companyAddress", "companyContact"})
      if (auto* item = FindItem(QString::fromLatin1(n))) move(*item);
  }

  // The lines' columns: product code, running number or count, then the rest.
  void LineColumns(ReportBand& band, double y, bool bilingual) {
    switch (v_.first_column) {
      // A millimetre short of the description: a code as wide as its column stays clear of it.
      case FirstColumn::ProductCode: Field(band, "proNo", QRectF(1, y, 26, 6), "PRO_NO"); break;
      case FirstColumn::LineNumber: {
        auto& n = band.Add<rep::SystemDataItem>(QStringLiteral("lineNo"), QRectF(0, y, 12, 6),
                                                rep::SystemDataItem::Kind::DetailNumber);
        n.font = Figure();
        n.alignment = kCentre;
        break;
      }
      case FirstColumn::CountExpression: {
        auto& n = band.Add<rep::ExpressionItem>(QStringLiteral("lineNo"), QRectF(0, y, 12, 6),
                                                rep::ExpressionItem::Kind::Count, QString(),
                                                QStringLiteral("0"));
        n.reset_after_print = false;
        n.font = Figure();
        n.alignment = kCentre;
        break;
      }
    }
    const double name_left = v_.first_column == FirstColumn::ProductCode ? 28 : 13;
    if (v_.extra_lines == ExtraLines::AttribLines) {
      Growing(Field(band, "proName", QRectF(name_left, y, 100 - name_left, 6), "PRO_NAME", "",
                    Caption()));
      // The extra lines print a size smaller than the name: at the form's 22-unit pitch
      // their tallest stacks then keep a millimetre from the line above.
      Field(band, "attrib", QRectF(name_left, y + rep::MmFromScreenUnits(22), 100 - name_left, 6),
            "ATTRIB", "", Caption(12));
      Field(band, "attrib2", QRectF(name_left, y + rep::MmFromScreenUnits(44), 100 - name_left, 6),
            "ATTRIB2", "", Caption(12));
    } else {
      Growing(Label(band, "description", QRectF(name_left, y, 100 - name_left, 6)));
    }
    Field(band, "proQty", QRectF(100, y, 19, 6), "PRO_QTY", bilingual ? "" : "###,###,##0.00",
          Figure(), kRight);
    Field(band, "proUnit", QRectF(121, y, 16, 6), "PRO_UNIT", "", Caption());
    Field(band, "unitPrice", QRectF(137, y, 23, 6), "UNIT_PRICE", "##,###,##0.00", Figure(),
          kRight);
    Field(band, "lineDiscount", QRectF(160, y, 12, 6), "DISCOUNT", "", Figure(), kCentre);
    Field(band, "price", QRectF(172, y, Width() - 172, 6), "PRICE", "###,###,##0.00", Figure(),
          kRight);
  }

  void ColumnCaptions(ReportBand& band, double y, bool bilingual) {
    const double name_left = v_.first_column == FirstColumn::ProductCode ? 28 : 13;
    const struct {
      const char* name;
      const char* en;
      double x, w;
      const char* text;
      const char* text_en;
    } cols[] = {
        {"colFirst", "colFirstEn", 0, name_left, "รหัสสินค้า", "PRODUCT_CODE"},
        {"colName", "colNameEn", name_left, 100 - name_left, "รายการ", "DESCRIPTION"},
        {"colQty", "colQtyEn", 100, 20, "จำนวน", "QUANTITY"},
        {"colUnit", "colUnitEn", 120, 17, "หน่วย", "UNIT"},
        {"colPrice", "colPriceEn", 137, 23, "ราคา/หน่วย", "UNIT PRICE"},
        {"colDisc", "colDiscEn", 160, 12, "ลด%", "DISCOUNT"},
        {"colAmount", "colAmountEn", 172, Width() - 172, "จำนวนเงิน", "AMOUNT"},
    };
    for (const auto& c : cols) {
      QString text = QString::fromUtf8(c.text);
      if (bilingual && QLatin1String(c.name) == QLatin1String("colDisc")) text = "ลด %";
      Label(band, c.name, QRectF(c.x, y, c.w, bilingual ? 5 : 7), text, Caption(14, true),
            kCentre);
      if (bilingual)
        Label(band, c.en, QRectF(c.x, y + 4.5, c.w, 3.5), QString::fromUtf8(c.text_en),
              Caption(9), kCentre);
    }
  }

  void Signature(ReportBand& band, const char* caption, const char* line, double x, double y,
                 const char* text) {
    HLine(band, line, x, y, 42);
    Label(band, caption, QRectF(x, y + 1, 42, 6), QString::fromUtf8(text), Caption(), kCentre);
  }

  // pitch: between its rows; row: their height (0: the form's own, 5.5 and the cheque's 5).
  // A block whose rows stand beside the totals' rows takes their pitch and height, and its
  // cheque line their 13 points, so each row shares its neighbour's baseline.
  void PaymentBox(ReportBand& band, double y, double pitch = 5.5, double row = 0) {
    const double h = row > 0 ? row : 5.5;
    Label(band, "payCaption", QRectF(0, y, 30, h), "ชำระเงินโดย", Caption(14, true));
    Label(band, "payCheque", QRectF(0, y + pitch, 120, row > 0 ? row : 5),
          "( ในกรณีชำระด้วยเช็ค โปรดสั่งจ่ายและขีดคร่อมในนาม บริษัทฯ เท่านั้น )",
          Caption(row > 0 ? 13 : 11));
    Label(band, "payCash", QRectF(0, y + 2 * pitch, 30, h), "(  ) เงินสด");
    Label(band, "payCard", QRectF(30, y + 2 * pitch, 85, h),
          "(  ) บัตรเครดิต  ..............................................");
    Label(band, "payBank", QRectF(0, y + 3 * pitch, 122, h),
          "(  ) เช็คธนาคาร ......................... สาขา .................. เลขที่ "
          "................ ลงวันที่ ................",
          Caption(12));
  }

  // ---- The frame: TPrnDO8 and its relatives.
  void BuildFrame() {
    const bool twin = v_.delivery == DeliveryBlock::Block;
    const double w = Width();
    // A millimetre of air under the column captions' box before the first line.
    // Rows of the party box a 14-point row's pitch apart: the captions' lowest marks keep
    // their millimetre from the next row's highest.
    const double p = rep::RowPitchMm(Caption(14, true));
    // The delivery block below the party's rows: its caption, the receiver and two
    // address lines, 12-point the second.
    const double delivery_y = 1 + 4 * p + 7;
    const double box_top = 39,
                 box_h = twin ? delivery_y + 1 + 2 * p + rep::RowPitchMm(Caption(12)) + 7 : 36;
    auto& head = AddBand(BandKind::PageHeader, "header", box_top + box_h + (twin ? 14 : 11));
    Logo(head, QRectF(0, 0, rep::MmFromScreenUnits(60), rep::MmFromScreenUnits(60)));
    Label(head, "title", QRectF(50, 0, w - 100, 9), "", Caption(22, true), kCentre);
    Label(head, "titleEn", QRectF(50, 9, w - 100, 5), "", Caption(13, true), kCentre);
    Label(head, "companyName", QRectF(2.65, 15.7, 150, 7), "", Caption(18, true));
    GrowingUpTo(Label(head, "companyAddress", QRectF(2.65, 23, 170, 5), "", Caption(13)), 3);
    Label(head, "companyContact", QRectF(2.65, 28, 170, 5), "", Caption(13));
    Label(head, "taxId", QRectF(2.65, 33, 170, 5), "", Caption(13));

    Box(head, "partyBox", QRectF(0, box_top, w, box_h));
    VLine(head, "partyDivider", 128, box_top, 35);
    const double cx = 2, dx = 24, rx = 130, rdx = 158;
    const struct {
      const char* cap;
      const char* text;
      const char* data;
      double x, dx, y;
    } fields[] = {
        {"capCustNo", "รหัสลูกค้า", "custNo", cx, dx, 0},
        {"capCustName", "ชื่อลูกค้า", "custName", cx, dx, p},
        {"capAddress", "ที่อยู่", "partyLine1", cx, dx, 2 * p},
        {"capRef", "อ้างถึง", "refOrder", cx, dx, 4 * p},
        {"capDate", "วันที่", "invDate", rx, rdx, 0},
        {"capDocNo", "เลขที่", "docNo", rx, rdx, p},
        {"capSale", "พนักงานขาย", "saleNo", rx, rdx, 2 * p},
        {"capCredit", "กำหนดชำระเงิน", "custCre", rx, rdx, 3 * p},
        {"capDue", "วันครบกำหนด", "dueDate", rx, rdx, 4 * p},
    };
    for (const auto& f : fields) {
      Label(head, f.cap, QRectF(f.x, box_top + 1 + f.y, f.dx - f.x, 6), QString::fromUtf8(f.text),
            Caption(14, true));
      const double right = f.x == cx ? 127 : w;
      // Address lines run long: a smaller size keeps them left of the divider.
      const bool address = QLatin1String(f.data) == QLatin1String("partyLine1");
      auto& data = Label(head, f.data, QRectF(f.dx, box_top + 1 + f.y, right - f.dx, 6), "",
                         Caption(address ? 12 : 14));
      if (QLatin1String(f.data) == QLatin1String("custName") || address)
        GrowingUpTo(data, address ? 3 : 2);
    }
    // The address's second line a 12-point row's pitch under its first.
    const double line2 = box_top + 1 + 2 * p + rep::RowPitchMm(Caption(12));
    GrowingUpTo(Label(head, "partyLine2", QRectF(dx, line2, 127 - dx, 6), "", Caption(12)), 3);
    if (twin) {
      const double y = box_top + delivery_y;
      HLine(head, "deliveryRule", 0, y, w);
      Label(head, "capDelivery", QRectF(cx, y + 1, 40, 6), "สถานที่ส่งสินค้า", [] {
        auto f = Caption(14, true);
        f.underline = true;
        return f;
      }());
      Label(head, "capReceiver", QRectF(cx, y + 1 + p, 22, 6), "ชื่อผู้รับ", Caption(14, true));
      GrowingUpTo(Label(head, "sendName", QRectF(dx, y + 1 + p, 100, 6), "", Caption(14)), 2);
      Label(head, "capDeliveryAddress", QRectF(cx, y + 1 + 2 * p, 22, 6), "ที่อยู่",
            Caption(14, true));
      GrowingUpTo(Label(head, "sendLine1", QRectF(dx, y + 1 + 2 * p, 103, 6), "", Caption(12)), 2);
      GrowingUpTo(Label(head, "sendLine2",
                        QRectF(dx, y + 1 + 2 * p + rep::RowPitchMm(Caption(12)), 103, 6), "",
                        Caption(12)),
                  2);
      Label(head, "capLandmark", QRectF(rx, y + 1, 40, 6), "จุดสังเกต", [] {
        auto f = Caption(14, true);
        f.underline = true;
        return f;
      }());
      // Within the party box, which grows with it up to four lines; a longer one prints smaller.
      // In the receiver's row and at its size, its first line stands on the row's baseline.
      GrowingUpTo(Memo(head, "landmark",
                       QRectF(rx, y + 1 + p, rep::MmFromScreenUnits(249),
                              std::min(rep::MmFromScreenUnits(75),
                                       box_top + box_h - (y + 1 + p) - 0.5)),
                       Caption(14)),
                  4);
    }
    const double cap_y = box_top + box_h + 2;
    Box(head, "captionBox", QRectF(0, cap_y, w, 8));
    ColumnCaptions(head, cap_y + 0.5, false);

    auto& detail = AddBand(BandKind::Detail, "detail", rep::MmFromScreenUnits(25));
    LineColumns(detail, 0, false);
    MarkContinued(detail, v_.first_column == FirstColumn::ProductCode ? 28 : 13, 6);
    if (v_.extra_lines == ExtraLines::AttribLines) {
      detail.before_print = [this](ReportBand& band, bool&) {
        Row line;
        for (const char* c : {"ATTRIB", "ATTRIB2"}) {
          const QVariant value = lines_->Value(QString::fromLatin1(c));
          line.Set(c, value.isNull() ? platform::dataset::Value::Null()
                                     : platform::dataset::Value::Text(value.toString().toStdString()));
        }
        const ExtraLineRule rule = ExtraLinesOf(line);
        band.height = rule.band_mm;
        band.Find(QStringLiteral("attrib"))->enabled = rule.first;
        band.Find(QStringLiteral("attrib2"))->enabled = rule.second;
      };
    } else {
      DescriptionHandler(detail);
    }

    auto& foot = AddBand(BandKind::PageFooter, "footer", rep::MmFromScreenUnits(309));
    HLine(foot, "footerRule", 0, 0.5, w);
    if (twin) {
      // Beside the totals' first row and at its size: its first line stands on their baseline.
      Memo(foot, "remarks", QRectF(0, 1.5, rep::MmFromScreenUnits(514), rep::MmFromScreenUnits(49)),
           Caption(14));
      PaymentBox(foot, 16);
    } else {
      Label(foot, "remark", QRectF(0, 1.5, 120, 6), "", Caption(13));
      PaymentBox(foot, 9);
    }
    TotalsColumn(foot, 128, 166, w,
                 {{"capNet", "รวมเงิน ", "netTotal", 1.5},
                  {"capDiscount", "ส่วนลด", "discountTotal", 7.5},
                  {"capAfterDisc", "ราคาหลังหักส่วนลด", "afterDiscTotal", 13.5}},
                 14);
    const double tx = 128, vx = 166;
    Label(foot, "capVat", QRectF(tx, 19.5, 22, 6), "ภาษี [VAT]", Caption(14, true), kRight);
    Label(foot, "taxRate", QRectF(tx + 22, 19.5, 9, 6), "", Figure(14), kRight);
    Label(foot, "percent", QRectF(tx + 32, 19.5, 4, 6), "%", Figure(14));
    Label(foot, "vatTotal", QRectF(vx, 19.5, w - vx - 1, 6), "", Figure(15), kRight);
    Box(foot, "grandBox", QRectF(0, 38, w, 9));
    auto italic = Caption(14);
    italic.italic = true;
    Wrapped(Label(foot, "words", QRectF(2, 39.5, 124, 6), "", italic, kCentre));
    Label(foot, "capGrand", QRectF(tx, 39.5, vx - tx - 2, 6), "รวมเงินทั้งสิ้น", Caption(14, true),
          kRight);
    Label(foot, "grandTotal", QRectF(vx, 39.5, w - vx - 1, 6), "", Figure(15, true), kRight);
    const double sy = 66, step = (w - 42) / 3;
    Signature(foot, "sig1", "sigLine1", 0, sy, "ผู้รับของ");
    Signature(foot, "sig2", "sigLine2", step, sy, "ผู้ส่งของ");
    Signature(foot, "sig3", "sigLine3", 2 * step, sy, "ผู้รับเงิน");
    Signature(foot, "sig4", "sigLine4", 3 * step, sy, "ผู้จัดการ");
  }

  // The one-line description of a line: PRO_NAME, a blank and ATTRIB.
  void DescriptionHandler(ReportBand& detail) {
    detail.before_print = [this](ReportBand& band, bool&) {
      auto* label = dynamic_cast<rep::LabelItem*>(band.Find(QStringLiteral("description")));
      label->caption = lines_->Value(QStringLiteral("PRO_NAME")).toString() + QLatin1Char(' ') +
                       lines_->Value(QStringLiteral("ATTRIB")).toString();
    };
  }

  // ---- The half-Letter set: TPrnDO4s, TPrnDO9s, TPrnDO4ss.
  void BuildHalf() {
    const bool memo = v_.delivery == DeliveryBlock::Memo;
    const double w = Width();
    const double pts = memo ? 12 : 14;
    const auto cap = [&](bool bold = false) { return Caption(pts, bold); };
    const auto val = [&] { return Caption(pts, memo); };
    auto& head = AddBand(BandKind::PageHeader, "header", memo ? 50 : 45);
    Logo(head, QRectF(0, 0, rep::MmFromScreenUnits(44), rep::MmFromScreenUnits(44)));
    // The shop's block on the left; the title, and under it the shop's tax id (in the memo
    // layout the document's number, date and terms instead), in a column on the right. A
    // half-Letter page has 117.7 mm for all of it, its lines and its footer, so names and
    // addresses take the room they have here and print smaller past it: the longest of
    // them still leave a page room for its longest line.
    const double right_x = 150;
    // Rows as high as the face at their size: a name or address that wraps keeps its first
    // line on the baseline of the texts beside it. The title's row is the name's: both
    // stand on one baseline. The name keeps one line, beside the title as wide as the
    // widest title, and prints smaller past it.
    const auto name_font = Caption(16, true);
    const double name_h = rep::RowHeightMm(name_font);
    const double line_h = rep::RowHeightMm(Caption(12));
    const double title_x = w - 48;
    Label(head, "companyName", QRectF(2.9, 0, title_x - 4.9, name_h), "", name_font);
    const double address_y = name_h + 0.2;
    auto title_font = Caption(18, true);
    title_font.italic = true;
    Label(head, "title", QRectF(title_x, 0, w - title_x, name_h), "", title_font, kRight);
    double left_y = address_y, right_y = address_y;
    if (memo) {
      // The memos take the header's width; the number, date and terms go up beside the
      // shop, captions on the left of the column, values on its right. The shop's block
      // is as high as that column: its address has two rows and grows to a third (printed
      // smaller past it), and the tax id stands under the contact line.
      const double h = rep::RowHeightMm(val());
      const struct {
        const char* caption_name;
        const char* caption;
        const char* value_name;
      } rows[] = {{"capDocNo", "เลขที่", "docNo"},
                  {"capDate", "วันที่", "invDate"},
                  {"capCredit", "กำหนดชำระเงิน", "custCre"},
                  {"capDue", "วันครบกำหนด", "dueDate"}};
      for (const auto& r : rows) {
        Label(head, r.caption_name, QRectF(right_x, right_y, 26, h), QString::fromUtf8(r.caption),
              cap(true));
        Label(head, r.value_name, QRectF(right_x + 27, right_y, w - right_x - 27, h), "", val(),
              kRight);
        right_y += h;
      }
      GrowingUpTo(Label(head, "companyAddress", QRectF(2.9, left_y, right_x - 4.9, 2 * line_h), "",
                        Caption(12), Qt::AlignLeft | Qt::AlignTop),
                  3);
      left_y += 2 * line_h;
      Label(head, "companyContact", QRectF(2.9, left_y, right_x - 4.9, line_h), "", Caption(12));
      Label(head, "taxId", QRectF(0, left_y + line_h, right_x - 2, line_h), "", Caption(12));
      left_y += 2 * line_h;
    } else {
      GrowingUpTo(Label(head, "companyAddress", QRectF(2.9, left_y, right_x - 4.9, line_h), "",
                        Caption(12)),
                  3);
      Label(head, "companyContact", QRectF(2.9, left_y + line_h, right_x - 4.9, line_h), "",
            Caption(12));
      left_y += 2 * line_h;
      Label(head, "taxId", QRectF(right_x, right_y, w - right_x, line_h), "", Caption(12), kRight);
      right_y += line_h;
    }
    // Under the lower of the two columns (the shop's block grows; the rule moves with it).
    double y = std::max(left_y, right_y) + 0.5;
    HLine(head, "headRule", 0, y, w);
    y += 1;
    if (memo) {
      // Side by side, each growing with its text up to the room a page can give them:
      // the longest customer and receiver print smaller within it, never below 6 points.
      const double h = rep::RowHeightMm(val());
      Label(head, "capParty", QRectF(0, y, 14, h), "ผู้สั่ง", cap(true));
      auto& party = Memo(head, "partyMemo", QRectF(14, y, 74, h), val());
      Growing(party).most_height = kHalfMemoMostMm;
      Label(head, "capReceiver", QRectF(90, y, 12, h), "ผู้รับ", cap(true));
      // The receiver's memo is the wider: it holds the landmark as well.
      auto& delivery = Memo(head, "deliveryMemo", QRectF(102, y, w - 102, h), val());
      Growing(delivery).most_height = kHalfMemoMostMm;
      y += h + 1;
    } else {
      // Rows as high as the face at their size: a name that wraps keeps its first line on
      // the caption's baseline, and the captions' upper and lower marks have their room.
      // The name and the payment terms beside the document's number and date; the address
      // under both, across the page.
      const double h = rep::RowHeightMm(cap(true)), p = h;
      Label(head, "capParty", QRectF(0, y, 24, h), "ชื่อลูกค้า", cap(true));
      GrowingUpTo(Label(head, "custName", QRectF(24, y, 104, h), "", val()), 2);
      Label(head, "capCredit", QRectF(0, y + p, 28, h), "กำหนดชำระเงิน", cap(true));
      Label(head, "custCre", QRectF(28, y + p, 22, h), "", val());
      Label(head, "capDue", QRectF(52, y + p, 26, h), "วันครบกำหนด", cap(true));
      Label(head, "dueDate", QRectF(78, y + p, 40, h), "", val());
      VLine(head, "partyDivider", 130, y, 2 * p);
      Label(head, "capDocNo", QRectF(132, y, 16, h), "เลขที่", cap(true));
      Label(head, "docNo", QRectF(148, y, w - 148, h), "", val());
      Label(head, "capDate", QRectF(132, y + p, 16, h), "วันที่", cap(true));
      Label(head, "invDate", QRectF(148, y + p, w - 148, h), "", val());
      Label(head, "capAddress", QRectF(0, y + 2 * p, 24, h), "ที่อยู่", cap(true));
      // The address prints a little smaller, as on the Letter forms, on three lines at
      // most: with the longest shop and customer a page keeps room for a line of three rows.
      auto address = val();
      address.points = pts - 2;
      GrowingUpTo(Label(head, "partyLine1", QRectF(24, y + 2 * p, w - 24, h), "", address), 3);
      y += 2 * p + h + 1;
    }
    HLine(head, "captionRuleTop", 0, y, w);
    const double name_left = v_.first_column == FirstColumn::ProductCode ? 25 : 13;
    const struct {
      const char* name;
      double x, w;
      const char* text;
    } cols[] = {
        {"colFirst", 0, name_left, "ลำดับ"},   {"colName", name_left, 100 - name_left, "รายการ"},
        {"colQty", 100, 20, "จำนวน"},          {"colUnit", 120, 17, "หน่วย"},
        {"colPrice", 137, 23, "ราคา/หน่วย"},   {"colDisc", 160, 12, "ลด %"},
        {"colAmount", 172, w - 172, "จำนวนเงิน"},
    };
    // The captions between their rules, one row of one size (none of them wraps): their
    // highest marks keep a millimetre from the upper rule; the header ends a millimetre
    // under the lower one.
    for (const auto& c : cols)
      Label(head, c.name, QRectF(c.x, y + 0.65, c.w, 5), QString::fromUtf8(c.text), cap(true),
            kCentre);
    HLine(head, "captionRuleBottom", 0, y + 6.15, w);
    head.height = y + 7.15;

    // A line is as tall as the face's tallest stacks need at the row's size, so every text
    // of the row stands on one baseline at its full size, with a millimetre between rows.
    // Rows start a pitch apart, so a wrapped description's lowest marks keep a millimetre
    // from the next row's highest.
    const double row = std::max(5.5, rep::RowHeightMm(Caption(pts)));
    auto& detail = AddBand(BandKind::Detail, "detail", std::max(row, rep::RowPitchMm(Caption(pts))));
    MarkContinued(detail, name_left, row);
    if (v_.first_column == FirstColumn::ProductCode) {
      // Short of the description's column by a millimetre and more: a code as wide as its
      // column keeps its room from the name.
      Field(detail, "proNo", QRectF(0.5, 0, 23.8, row), "PRO_NO", "", Figure(pts));
    } else {
      auto& n = detail.Add<rep::SystemDataItem>(QStringLiteral("lineNo"), QRectF(0, 0, 12, row),
                                                rep::SystemDataItem::Kind::DetailNumber);
      n.font = Figure(pts);
      n.alignment = kCentre;
    }
    Growing(Label(detail, "description", QRectF(name_left, 0, 100 - name_left, row), "", Caption(pts)));
    Field(detail, "proQty", QRectF(100, 0, 19, row), "PRO_QTY", "###,###,##0.00", Figure(pts), kRight);
    Field(detail, "proUnit", QRectF(121, 0, 16, row), "PRO_UNIT", "", Caption(pts));
    Field(detail, "unitPrice", QRectF(137, 0, 23, row), "UNIT_PRICE", "##,###,##0.00", Figure(pts),
          kRight);
    Field(detail, "lineDiscount", QRectF(160, 0, 12, row), "DISCOUNT", "", Figure(pts), kCentre);
    Field(detail, "price", QRectF(172, 0, w - 172, row), "PRICE", "###,###,##0.00", Figure(pts),
          kRight);
    DescriptionHandler(detail);

    auto& foot = AddBand(BandKind::PageFooter, "footer", memo ? 26 : 24);
    HLine(foot, "totalsRuleTop", 0, 0.5, w);
    // A millimetre under the rule above it.
    if (memo) Memo(foot, "remarks", QRectF(0, 1.5, 105, 9.5), Caption(12));
    const double tx = 118, vx = 166;
    Label(foot, "capNet", QRectF(tx, 1, vx - tx - 2, 5), "รวม", cap(true), kRight);
    Label(foot, "netTotal", QRectF(vx, 1, w - vx - 1, 5), "", Figure(pts, memo), kRight);
    Label(foot, "capDiscount", QRectF(tx, 6, vx - tx - 2, 5), "ส่วนลด", cap(true), kRight);
    Label(foot, "discountTotal", QRectF(vx, 6, w - vx - 1, 5), "", Figure(pts, memo), kRight);
    Label(foot, "capVat", QRectF(tx, 11, 26, 5), "ภาษี [VAT]", cap(true), kRight);
    Label(foot, "taxRate", QRectF(tx + 26, 11, 11, 5), "", Figure(pts), kRight);
    Label(foot, "percent", QRectF(tx + 38, 11, 5, 5), "%", Figure(pts));
    Label(foot, "vatTotal", QRectF(vx, 11, w - vx - 1, 5), "", Figure(pts, memo), kRight);
    HLine(foot, "totalsRuleBottom", tx, 16.3, w - tx);
    Label(foot, "capGrand", QRectF(tx, 17.8, vx - tx - 2, 5), "รวมทั้งสิ้น", cap(true), kRight);
    Label(foot, "grandTotal", QRectF(vx, 17.8, w - vx - 1, 5), "", Figure(pts, true), kRight);
    const double sy = memo ? 18 : 14;
    Signature(foot, "sig1", "sigLine1", 5, sy, "ผู้รับเงิน");
    Signature(foot, "sig2", "sigLine2", 58, sy, "ผู้รับของ");
  }

  // ---- The bilingual set: TPrnDO2 and TPrnDO1.
  void BuildBilingual() {
    const double w = kLetterWidth - 3;
    auto& head = AddBand(BandKind::PageHeader, "header", 92);
    Logo(head, QRectF(0, 0, rep::MmFromScreenUnits(60), rep::MmFromScreenUnits(60)));
    Label(head, "title", QRectF(60, 0, w - 120, 9), "", Caption(22, true), kCentre);
    Label(head, "titleEn", QRectF(60, 9, w - 120, 5), "", Caption(13, true), kCentre);
    Label(head, "capDocNo", QRectF(w - 55, 1, 15, 6), "เลขที่", Caption(14, true));
    Label(head, "docNo", QRectF(w - 40, 1, 40, 6), "", Figure(14));
    Label(head, "capDate", QRectF(w - 55, 7, 15, 6), "วันที่", Caption(14, true));
    Label(head, "invDate", QRectF(w - 40, 7, 40, 6), "", Figure(14));
    GrowingUpTo(Label(head, "companyName", QRectF(10.3, 16, 150, 8), "", Caption(20, true)), 2);
    Growing(Label(head, "companyAddress", QRectF(2.65, 24, 180, 5), "", Caption(13)));
    Label(head, "companyContact", QRectF(2.65, 29, 180, 5), "", Caption(13));
    Label(head, "taxId", QRectF(2.65, 34, 180, 5), "", Caption(13));

    Box(head, "partyBox", QRectF(0, 40, w, 20));
    // A Thai caption and its value are one row as high as the face at the value's size:
    // they stand on one baseline, and a name that wraps keeps its first line there. The
    // English caption stands under the Thai one.
    const double row = rep::RowHeightMm(Caption(14));
    const auto pair = [&](const char* name, const char* en, QRectF r, const char* th,
                          const char* eng) {
      Label(head, name, QRectF(r.x(), r.y(), r.width(), row), QString::fromUtf8(th),
            Caption(13, true));
      // Six points as printed: nothing prints smaller.
      Label(head, en, QRectF(r.x(), r.y() + row + 0.1, r.width(), 3.2), QString::fromUtf8(eng),
            Caption(9));
    };
    pair("capCustName", "capCustNameEn", QRectF(2, 41, 30, 9), "ลูกค้า", "CUSTOMER  NAME");
    Growing(Label(head, "custName", QRectF(32, 41, 120, row), "", Caption(14)));
    pair("capAddress", "capAddressEn", QRectF(2, 50.5, 30, 9), "ที่อยู่", "ADDRESS");
    Growing(Label(head, "partyLine1", QRectF(32, 50.5, 120, row), "", Caption(14)));
    pair("capCustNo", "capCustNoEn", QRectF(155, 41, 28, 9), "รหัสลูกค้า", "CUSTOMER NO.");
    Label(head, "custNo", QRectF(183, 41, w - 183, row), "", Figure(14));

    Box(head, "termsBox", QRectF(0, 61, w, 17));
    const double tw = w / 6;
    const struct {
      const char* cap;
      const char* en;
      const char* th;
      const char* eng;
      const char* data;
    } terms[] = {
        {"capRef", "capRefEn", "เลขที่ใบสั่งลูกค้า", "PURCHASE ORDER NO.", "refOrder"},
        {"capTerms", "capTermsEn", "เงื่อนไขการชำระเงิน", "TERMS", "custCre"},
        {"capDue", "capDueEn", "วันครบกำหนด", "DUE DATE", "dueDate"},
        {"capRate", "capRateEn", "อัตราภาษี", "TAX RATE", "taxRate"},
        {"capCustDisc", "capCustDiscEn", "ส่วนลด", "Discount", "custDisc"},
        {"capSale", "capSaleEn", "พนักงานขาย", "SALESMAN", "saleNo"},
    };
    for (size_t i = 0; i < std::size(terms); ++i) {
      const double x = tw * static_cast<double>(i);
      pair(terms[i].cap, terms[i].en, QRectF(x + 1, 62, tw - 2, 9), terms[i].th, terms[i].eng);
      Label(head, terms[i].data, QRectF(x + 1, 71, tw - 2, 6), "", Figure(14), kCentre);
    }
    // The captions' highest marks keep a millimetre from the box's top.
    Box(head, "captionBox", QRectF(0, 80, w, 10));
    // Quantity, unit and description as the form places them, left to right.
    const double first_w = v_.first_column == FirstColumn::ProductCode ? 28 : 12;
    const struct {
      const char* name;
      const char* en;
      double x, w;
      const char* th;
      const char* eng;
    } cols[] = {
        {"colFirst", "colFirstEn", 0, first_w, "รหัสสินค้า", "PRODUCT_CODE"},
        {"colQty", "colQtyEn", first_w, 18, "จำนวน", "QUANTITY"},
        {"colUnit", "colUnitEn", first_w + 18, 16, "หน่วย", "UNIT"},
        {"colName", "colNameEn", first_w + 34, 137 - first_w - 34, "รายการ", "DESCRIPTION"},
        {"colPrice", "colPriceEn", 137, 23, "ราคา/หน่วย", "UNIT PRICE"},
        {"colDisc", "colDiscEn", 160, 14, "ลด %", "DISCOUNT"},
        {"colAmount", "colAmountEn", 174, w - 174, "จำนวนเงิน", "AMOUNT"},
    };
    for (const auto& c : cols) {
      Label(head, c.name, QRectF(c.x, 81, c.w, 5), QString::fromUtf8(c.th), Caption(13, true),
            kCentre);
      Label(head, c.en, QRectF(c.x, 86, c.w, 3.5), QString::fromUtf8(c.eng), Caption(9), kCentre);
    }

    // A row's pitch keeps a wrapped description's lowest marks a millimetre from the next
    // row's highest.
    auto& detail = AddBand(BandKind::Detail, "detail",
                           std::max(rep::MmFromScreenUnits(25), rep::RowPitchMm(Caption())));
    MarkContinued(detail, first_w, 6);
    if (v_.first_column == FirstColumn::ProductCode) {
      Field(detail, "proNo", QRectF(1, 0, first_w - 1, 6), "PRO_NO");
    } else {
      auto& n = detail.Add<rep::ExpressionItem>(QStringLiteral("lineNo"), QRectF(0, 0, first_w, 6),
                                                rep::ExpressionItem::Kind::Count, QString(),
                                                QStringLiteral("0"));
      n.reset_after_print = false;
      n.font = Figure();
      n.alignment = kCentre;
    }
    Field(detail, "proQty", QRectF(first_w, 0, 17, 6), "PRO_QTY", "", Figure(), kRight);
    Field(detail, "proUnit", QRectF(first_w + 19, 0, 15, 6), "PRO_UNIT", "", Caption());
    // A unit as wide as its column ("กระป๋องใหญ") keeps a millimetre from the description.
    Growing(Label(detail, "description", QRectF(first_w + 34.6, 0, 137 - first_w - 34.6, 6)));
    Field(detail, "unitPrice", QRectF(137, 0, 23, 6), "UNIT_PRICE", "##,###,##0.00", Figure(), kRight);
    Field(detail, "lineDiscount", QRectF(160, 0, 14, 6), "DISCOUNT", "", Figure(), kCentre);
    Field(detail, "price", QRectF(174, 0, w - 175, 6), "PRICE", "###,###,##0.00", Figure(), kRight);
    DescriptionHandler(detail);

    auto& foot = AddBand(BandKind::PageFooter, "footer", 80);
    HLine(foot, "footerRule", 0, 0.5, w);
    PaymentBox(foot, 1.5, 6, 6);
    const double tx = 128, vx = 170;
    TotalsColumn(foot, tx, vx, w,
                 {{"capNet", "รวม  [ SUB TOTAL ]", "netTotal", 1.5},
                  {"capDiscount", "ส่วนลด  [ DISCOUNT ]", "discountTotal", 7.5},
                  {"capAfterDisc", "ราคาหลังหักส่วนลด", "afterDiscTotal", 13.5},
                  {"capVat", "ภาษี  [ VAT ]", "vatTotal", 19.5}},
                 13);
    Box(foot, "grandBox", QRectF(0, 27, w, 9));
    auto italic = Caption(14);
    italic.italic = true;
    Wrapped(Label(foot, "words", QRectF(2, 28.5, 124, 6), "", italic, kCentre));
    Label(foot, "capGrand", QRectF(tx, 28.5, vx - tx - 2, 6), "รวมเงิน  [ GRAND TOTAL ]",
          Caption(13, true), kRight);
    Label(foot, "grandTotal", QRectF(vx, 28.5, w - vx - 1, 6), "", Figure(15, true), kRight);
    Label(foot, "receiptStatement", QRectF(w - 110, 38, 110, 6),
          "ข้าพเจ้าได้รับสินค้าตามรายการข้างบนนี้ถูกต้องแล้ว", Caption(13), kRight);
    const double sy = 60, step = (w - 50) / 2;
    const struct {
      const char* cap;
      const char* en;
      const char* line;
    } sigs[] = {{"sigSender", "sigSenderEn", "sigLineSender"},
                {"sigCollector", "sigCollectorEn", "sigLineCollector"},
                {"sigReceiver", "sigReceiverEn", "sigLineReceiver"}};
    for (size_t i = 0; i < 3; ++i) {
      const double x = step * static_cast<double>(i);
      HLine(foot, sigs[i].line, x, sy, 50);
      Label(foot, sigs[i].cap, QRectF(x, sy + 1, 50, 5), "", Caption(13), kCentre);
      Label(foot, sigs[i].en, QRectF(x, sy + 6, 50, 4), "", Caption(9), kCentre);
    }
  }

  const LayoutVariant& v_;
};

}  // namespace

std::string MissingLogoMessage(const std::string& path) {
  return "ไม่พบรูปโลโก้ " + path + " พิมพ์เอกสารโดยไม่มีโลโก้";
}

PrintedLayout::PrintedLayout(LayoutId id, PrintRequest request, PrintEnvironment env,
                             std::unique_ptr<PrintDataReader> reader)
    : id_(id), request_(std::move(request)), env_(std::move(env)), reader_(std::move(reader)) {
  before_print = [this](Report&) { Prepare(); };
}

PrintedLayout::~PrintedLayout() = default;

void PrintedLayout::LoadLogo(bool printed, const QString& name) {
  auto* logo = Find<rep::ImageItem>(name);
  if (!logo) return;
  logo->image = QImage();
  logo->enabled = false;
  // The logo is read only when it prints; without a readable file the document still
  // prints, without it.
  if (!printed) return;
  const std::string path = env_.data_folder + "logo.bmp";
  if (logo->Load(QString::fromStdString(path))) {
    logo->enabled = true;
  } else if (env_.warn) {
    env_.warn(MissingLogoMessage(path));
  }
}

void PrintedLayout::Apply(const LayoutTexts& texts) {
  // The preview window, the print job and the saved PDF are named for the document as it
  // is printed ("ใบส่งสินค้า/ใบกำกับภาษี"); a layout that prints no title names the document
  // by its number.
  const auto printed_title = texts.text.find("title");
  if (printed_title != texts.text.end() && !printed_title->second.empty()) {
    title = Q(printed_title->second);
  } else {
    title = QString::fromUtf8("เอกสาร ") + Q(request_.doc_no);
  }
  for (const auto& [name, text] : texts.text) {
    auto* item = FindItem(Q(name));
    if (!item) continue;  // header values a layout does not print
    if (auto* label = dynamic_cast<rep::LabelItem*>(item)) label->caption = Q(text);
    else if (auto* memo = dynamic_cast<rep::MemoItem*>(item))
      memo->lines = text.empty() ? QStringList() : QStringList{Q(text)};
  }
  for (const auto& [name, shown] : texts.shown) {
    if (name == "logo") continue;  // LoadLogo decides
    auto* item = FindItem(Q(name));
    if (!item) throw std::logic_error("layout " + std::string(LayoutName(id_)) +
                                      " has no item " + name);
    item->enabled = shown;
  }
}

void PrintedLayout::SetLines(const std::vector<Row>& lines) {
  QStringList fields;
  std::set<std::string> seen;
  for (const Row& r : lines)
    for (const auto& [name, value] : r.values())
      if (seen.insert(name).second) fields << Q(name);
  std::vector<QVariantList> rows;
  for (const Row& r : lines) {
    QVariantList row;
    for (const QString& f : fields)
      row << rep::ToReportValue(r.Get(f.toStdString()), platform::dataset::ftUnknown);
    rows.push_back(std::move(row));
  }
  lines_ = std::make_unique<rep::RowsDataSource>(fields, std::move(rows));
  SetDataSource(lines_.get());
}

std::unique_ptr<PrintedLayout> MakeLayout(LayoutId id, PrintRequest request, PrintEnvironment env,
                                          std::unique_ptr<PrintDataReader> reader) {
  if (IsSlip(id)) return MakeSlipLayout(id, std::move(request), std::move(env), std::move(reader));
  return std::make_unique<DocumentLayout>(id, std::move(request), std::move(env),
                                          std::move(reader));
}

}  // namespace app::printing
