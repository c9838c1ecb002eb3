/*
 * Lays out the billing papers on Letter pages from a BillingSheet whose figures are already worked
 * out: a slip for one key, as a note or a receipt, and a list of keys. MakeBillingLayout picks the
 * report; each report takes the sheet over, copies its rows into a data source it owns and builds
 * its bands in its constructor. The slip leaves its heading and total labels blank and fills them
 * by name before each generation, so a changed business record shows on the next printout. The
 * list's texts are fixed once it is built. Totals come from the sheet as given and are not summed
 * from the rows here.
 */
#include "app/printing/billing_printouts.h"

#include <QStringList>
#include <QVariant>
#include <algorithm>

#include "toolkit/report/picture_format.h"
#include "toolkit/report/report_data_source.h"

namespace app::printing {

namespace rep = toolkit::report;

namespace {

QString U(const char* utf8) { return QString::fromUtf8(utf8); }
QString U(const std::string& utf8) { return QString::fromStdString(utf8); }

constexpr double kWidth = 195;  // Letter's width inside 10 mm margins

rep::ReportFont Font(double points, bool bold = false) {
  rep::ReportFont f;
  f.family = QStringLiteral("EucrosiaUPC");
  f.points = points;
  f.bold = bold;
  return f;
}

// Callers pass only the horizontal alignment; the vertical centring is added here. The returned
// item belongs to the band.
rep::LabelItem& Label(rep::ReportBand& band, const char* name, QRectF rect, const QString& text,
                      double points = 14, bool bold = false, int align = Qt::AlignLeft) {
  auto& item = band.Add<rep::LabelItem>(U(name), rect, text);
  item.font = Font(points, bold);
  item.alignment = align | Qt::AlignVCenter;
  return item;
}

rep::FieldItem& Field(rep::ReportBand& band, const char* name, QRectF rect, const char* field,
                      const char* picture = "", int align = Qt::AlignLeft) {
  auto& item = band.Add<rep::FieldItem>(U(name), rect, U(field), U(picture));
  item.font = Font(14);
  item.alignment = align | Qt::AlignVCenter;
  return item;
}

// y comes before x in the arguments: (43, 75, 50) is a rule 43 mm down the band, running from 75
// to 125.
void Line(rep::ReportBand& band, const char* name, double y, double x = 0, double w = kWidth) {
  band.Add<rep::ShapeItem>(U(name), QRectF(x, y, w, 1), rep::ShapeItem::Kind::HorizontalLine);
}

// One column of a list: caption, field, left edge and width, picture, alignment.
struct Column {
  const char* caption;
  const char* field;
  double x;
  double width;
  const char* picture;
  int align;
};

// Header and detail are built from the same x and width, so each caption stands over its values.
// top is where the upper rule sits in the header band: with top 0 the rules are at 0 and 8, the
// caption fills 1 to 7 between them and the band is 9 high.
void Columns(rep::Report& report, const std::vector<Column>& columns, double top) {
  rep::ReportBand& header = report.AddBand(rep::BandKind::ColumnHeader, "ColumnHeader", top + 9);
  Line(header, "headerTopLine", top);
  Line(header, "headerBottomLine", top + 8);
  rep::ReportBand& detail = report.AddBand(rep::BandKind::Detail, "Detail", 7);
  int n = 0;
  for (const Column& c : columns) {
    std::string name = "col";
    name += std::to_string(++n);
    Label(header, (name + "Caption").c_str(), QRectF(c.x, top + 1, c.width, 6), U(c.caption), 14,
          true, c.align);
    // A column with an empty field prints the row's running number instead of a value. The text is
    // dereferenced to test it, so field must be "" and not null.
    if (*c.field) {
      Field(detail, name.c_str(), QRectF(c.x, 0, c.width, 7), c.field, c.picture, c.align);
    } else {
      auto& count = detail.Add<rep::SystemDataItem>(U(name), QRectF(c.x, 0, c.width, 7),
                                                    rep::SystemDataItem::Kind::DetailNumber);
      count.font = Font(14);
      count.alignment = c.align | Qt::AlignVCenter;
    }
  }
}

// The words are made from the amount written to two decimals without thousands commas, unlike the
// printed figures. With no words function set the result is empty.
std::string Words(double amount, const AmountWords& words) {
  return words ? words(rep::FormatNumberPicture("#######0.00", amount)) : std::string();
}

// The note and the receipt: the business heading, the title, the key and the party, the
// documents of the key and the total in figures and words.
class BillingSlip : public rep::Report {
 public:
  BillingSlip(bool receipt, BillingSheet sheet, AmountWords words,
              std::function<Row()> read_settings)
      : receipt_(receipt),
        sheet_(std::move(sheet)),
        words_(std::move(words)),
        read_settings_(std::move(read_settings)) {
    // Read from sheet_ from here on: the parameter sheet has already been moved from.
    std::vector<QVariantList> rows;
    // The values of a row stand in the order of the column names given to the data source below;
    // the two must change together, as must the field names used in Columns.
    for (const BillingSheet::Document& d : sheet_.documents)
      rows.push_back({U(d.inv_no), U(d.inv_date), U(d.due_date), d.amount});
    // The report keeps the data source in rows_, because SetDataSource is handed only a raw
    // pointer to it.
    rows_ = std::make_unique<rep::RowsDataSource>(
        QStringList{"inv_no", "inv_date", "due_date", "sum_total"}, std::move(rows));
    SetDataSource(rows_.get());
    // Set before MakeBands, which puts this title into the heading label.
    title = U(receipt_ ? "ใบเสร็จรับเงิน" : "ใบวางบิล");
    page().SetPaper(rep::Paper::Letter);
    page().SetMargins(10, 10, 10, 10);
    MakeBands();
    // The callback holds this, so the slip must stay at the address where it was built;
    // MakeBillingLayout creates it on the heap.
    before_print = [this](rep::Report&) { Prepare(); };
  }

 private:
  void MakeBands() {
    // The note's heading is higher because it has a telephone row and its last row ends at 64,
    // against 59 on the receipt.
    rep::ReportBand& head = AddBand(rep::BandKind::Title, "Title", receipt_ ? 62 : 68);
    // Labels given {} as text are filled by Prepare, which finds them by these names; a renamed
    // label would stay blank without any error.
    Label(head, "businessName", QRectF(0, 0, kWidth, 9), {}, 20, true, Qt::AlignHCenter);
    Label(head, "businessAddress", QRectF(0, 9, kWidth, 7), {}, 14, false, Qt::AlignHCenter);
    Label(head, "businessContact", QRectF(0, 16, kWidth, 7), {}, 14, false, Qt::AlignHCenter);
    Label(head, "title", QRectF(0, 24, kWidth, 10), title, 22, true, Qt::AlignHCenter);
    Label(head, "capNo", QRectF(135, 35, 15, 7), U("เลขที่"));
    Label(head, "billNo", QRectF(150, 35, 45, 7), {}, 14, true);
    Label(head, "capDate", QRectF(135, 42, 60, 7), U("วันที่   "));
    if (receipt_) {
      Label(head, "capParty", QRectF(0, 35, 28, 7), U("ได้รับเงินจาก"));
      Label(head, "partyName", QRectF(28, 35, 105, 7), {}, 14, true);
      Label(head, "capAddress", QRectF(0, 42, 15, 7), U("ที่อยู่"));
      Label(head, "partyAddress", QRectF(15, 42, 118, 7), {});
      Label(head, "capFollowing", QRectF(0, 52, 120, 7), U("ตามใบส่งของ / ใบกำกับภาษี  ดังนี้"));
    } else {
      Label(head, "capParty", QRectF(0, 35, 32, 7), U("บริษัท/ห้าง/ร้าน"));
      Label(head, "partyName", QRectF(32, 35, 101, 7), {}, 14, true);
      Label(head, "capAddress", QRectF(0, 42, 15, 7), U("ที่อยู่"));
      Label(head, "capTel", QRectF(0, 49, 15, 7), U("โทร."));
      Label(head, "capFrom", QRectF(0, 57, 26, 7), U("ได้รับบิลจาก"));
      Label(head, "fromName", QRectF(26, 57, 90, 7), {});
      Label(head, "capFollowing", QRectF(116, 57, 79, 7), U("เพื่อเตรียมเบิกจ่าย  ดังนี้"));
    }
    // Columns leave a 2 mm gap: the document number runs from 14 to 72 and the date starts at 74.
    // The last one ends at 150 + 45 = 195, the full kWidth. Only the note puts a picture on the
    // document number; the receipt prints it as it stands.
    Columns(*this,
            {{"ที่", "", 0, 12, "", Qt::AlignHCenter},
             {receipt_ ? "เลขที่ใบส่งของ/ใบกำกับภาษี" : "เลขที่ใบส่งของ", "inv_no", 14, 58,
              receipt_ ? "" : "####-#-######", Qt::AlignLeft},
             {"วันที่สั่งซื้อ", "inv_date", 74, 36, "", Qt::AlignHCenter},
             {"กำหนดชำระ", "due_date", 112, 36, "", Qt::AlignHCenter},
             {"เป็นเงิน", "sum_total", 150, 45, "##,###,##0.00", Qt::AlignRight}},
            0);

    rep::ReportBand& sum = AddBand(rep::BandKind::Summary, "Summary", receipt_ ? 95 : 55);
    Line(sum, "sumLine", 0);
    Label(sum, "capTotal", QRectF(112, 2, 30, 7), U("รวมเงิน"), 14, true);
    Label(sum, "total", QRectF(142, 2, 41, 7), {}, 14, true, Qt::AlignRight);
    Label(sum, "capBaht", QRectF(184, 2, 11, 7), U("บาท"), 14, true);
    Label(sum, "totalWords", QRectF(0, 2, 110, 7), {}, 14, true);
    if (receipt_) {
      const char* boxes[][2] = {{"boxCash", "เงินสด"},
                                {"boxCheque", "เช็ค / ดราฟท์     เลขที่"},
                                {"boxBank", "ธนาคาร"},
                                {"boxBranch", "สาขา"},
                                {"boxDated", "ลงวันที่"},
                                {"boxCard", "บัตรเครดิต"}};
      // Six rows of 7 mm from 13 end at 55, just above the remark at 58; a seventh would run into
      // it.
      double y = 13;
      for (const auto& b : boxes) {
        // A 4 mm box set 1.5 mm down is centred in its 7 mm row. The suffix keeps its name apart
        // from the label's, which Find looks up by name.
        sum.Add<rep::ShapeItem>(U(b[0]) + QStringLiteral("Box"), QRectF(0, y + 1.5, 4, 4),
                                rep::ShapeItem::Kind::Rectangle);
        Label(sum, b[0], QRectF(6, y, 60, 7), U(b[1]));
        y += 7;
      }
      Label(sum, "capAmount", QRectF(70, 13, 25, 7), U("จำนวนเงิน"));
      Label(sum, "amountDots", QRectF(95, 13, 40, 7), U("...................."));
      Label(sum, "capAmountBaht", QRectF(136, 13, 12, 7), U("บาท"));
      Label(sum, "receiver", QRectF(70, 45, 60, 7), U("ผู้รับเงิน"), 14, false, Qt::AlignHCenter);
      Label(sum, "manager", QRectF(135, 45, 60, 7), U("ผู้จัดการ"), 14, false, Qt::AlignHCenter);
      // The signature rules are centred over their labels: 75 to 125 over a label from 70 to 130.
      Line(sum, "receiverLine", 43, 75, 50);
      Line(sum, "managerLine", 43, 140, 50);
      Label(sum, "note", QRectF(0, 58, kWidth, 7),
            U("หมายเหตุ  : ชำระเงินด้วยเช็ค ใบเสร็จนี้จะสมบูรณ์ต่อเมื่อ บริษัทฯ "
              "ได้นำเช็คขึ้นเงินจากธนาคารได้แล้ว"),
            12);
    } else {
      Label(sum, "capPayDate", QRectF(0, 14, 60, 7), U("นัดชำระวันที่"));
      Label(sum, "biller", QRectF(20, 40, 60, 7), U("ผู้วางบิล"), 14, false, Qt::AlignHCenter);
      Label(sum, "receiver", QRectF(115, 40, 60, 7), U("ผู้รับบิล"), 14, false, Qt::AlignHCenter);
      Line(sum, "billerLine", 38, 25, 50);
      Line(sum, "receiverLine", 38, 120, 50);
    }
  }

  void Set(const char* name, const std::string& text) {
    // A name the layout lacks is skipped, which lets Prepare serve both papers: fromName exists
    // only on the note.
    if (auto* label = Find<rep::LabelItem>(U(name))) label->caption = U(text);
  }

  // Before each generation: the business record as it is now, then the key's values.
  void Prepare() {
    const Row settings = read_settings_ ? read_settings_() : Row();
    if (receipt_) {
      // Only the receipt takes its top and left margins from the settings, in place of the 10 mm
      // set at construction. A negative setting counts as 0.
      page().SetTop(std::max(settings.Number("PRN_TOP"), 0.0));
      page().SetLeft(std::max(settings.Number("PRN_LEFT"), 0.0));
    }
    const BusinessLines lines = BillingBusinessLines(settings);
    Set("businessName", lines.name);
    Set("businessAddress", lines.address);
    Set("businessContact", lines.contact);
    Set("fromName", lines.name);
    Set("billNo", sheet_.printed_key);
    Set("partyName", sheet_.party_name);
    Set("partyAddress", sheet_.party_address);
    Set("total", rep::FormatNumberPicture("##,###,##0.00", sheet_.key_total));
    Set("totalWords", BillingAmountWords(sheet_.key_total, words_));
  }

  bool receipt_;
  BillingSheet sheet_;
  AmountWords words_;
  std::function<Row()> read_settings_;
  std::unique_ptr<rep::RowsDataSource> rows_;
};

// The list of keys of a selection, headed by the month of the selected key.
class BillingList : public rep::Report {
 public:
  // Unlike the slip, the list has no before_print step: period, rows and total stay as they were
  // when it was built.
  BillingList(bool suppliers, BillingSheet sheet) : sheet_(std::move(sheet)) {
    std::vector<QVariantList> rows;
    for (const BillingSheet::Key& k : sheet_.keys) rows.push_back({U(k.p_bill), U(k.name), k.amount});
    rows_ = std::make_unique<rep::RowsDataSource>(QStringList{"p_bill", "name", "amount"},
                                                  std::move(rows));
    SetDataSource(rows_.get());
    title = U(suppliers ? "รายงานรับ วางบิล" : "รายงานการ วางบิล");
    page().SetPaper(rep::Paper::Letter);
    page().SetMargins(10, 10, 10, 10);
    rep::ReportBand& head = AddBand(rep::BandKind::Title, "Title", 20);
    Label(head, "title", QRectF(0, 0, kWidth, 10), title, 20, true, Qt::AlignHCenter);
    Label(head, "period", QRectF(0, 10, kWidth, 8), U(sheet_.period), 16, false, Qt::AlignHCenter);
    Columns(*this,
            {{"ที่", "", 0, 14, "", Qt::AlignHCenter},
             {"เลขใบวางบิล", "p_bill", 16, 40, "", Qt::AlignLeft},
             {suppliers ? "ชื่อผู้ขาย" : "ชื่อลูกค้า", "name", 58, 95, "", Qt::AlignLeft},
             {"จำนวนเงิน", "amount", 155, 40, "###,###,###.00", Qt::AlignRight}},
            0);
    rep::ReportBand& footer = AddBand(rep::BandKind::PageFooter, "PageFooter", 8);
    auto& page_no = footer.Add<rep::SystemDataItem>(
        QStringLiteral("pageNumber"), QRectF(150, 0, 45, 7), rep::SystemDataItem::Kind::PageNumber, U("หน้า "));
    page_no.font = Font(12);
    page_no.alignment = Qt::AlignRight | Qt::AlignVCenter;
    rep::ReportBand& sum = AddBand(rep::BandKind::Summary, "Summary", 10);
    Line(sum, "sumLine", 0);
    Label(sum, "capTotal", QRectF(100, 2, 50, 7), U("รวมเป็นเงิน"), 14, true, Qt::AlignRight);
    // Shares the left edge and width of the amount column, 155 and 40, so the total lines up under
    // the amounts.
    Label(sum, "total", QRectF(155, 2, 40, 7),
          U(rep::FormatNumberPicture("##,###,##0.00", sheet_.grand_total)), 14, true,
          Qt::AlignRight);
  }

 private:
  BillingSheet sheet_;
  std::unique_ptr<rep::RowsDataSource> rows_;
};

}  // namespace

BusinessLines BillingBusinessLines(const Row& s) {
  BusinessLines lines;
  // The name always ends in one space, even when OF_NAME is blank.
  lines.name = Trim(s.Text("OF_NAME")) + " ";
  lines.address = Trim(s.Text("OF_ADD1"));
  // Blank parts are skipped so that no double spaces appear: "12 Main Rd", "", "Bangkok", "10200"
  // gives "12 Main Rd Bangkok 10200". The space goes before each part, so a blank OF_ADD1 leaves
  // one at the front.
  for (const char* column : {"OF_ADD2", "OF_ADD4", "OF_ZIP"}) {
    const std::string part = Trim(s.Text(column));
    if (!part.empty()) {
      lines.address += ' ';
      lines.address += part;
    }
  }
  lines.contact = BusinessContactLine(s);
  return lines;
}

// The brackets are printed even when there are no words, giving "<>".
std::string BillingAmountWords(double amount, const AmountWords& words) {
  std::string text = "<";
  text += Words(amount, words);
  text += '>';
  return text;
}

// The list layouts use only the sheet; words and read_settings matter to the slips alone.
std::unique_ptr<rep::Report> MakeBillingLayout(BillingLayout layout, BillingSheet sheet,
                                               AmountWords words,
                                               std::function<Row()> read_settings) {
  switch (layout) {
    case BillingLayout::BillingNote:
    case BillingLayout::Receipt:
      return std::make_unique<BillingSlip>(layout == BillingLayout::Receipt, std::move(sheet),
                                           std::move(words), std::move(read_settings));
    case BillingLayout::CustomerList:
    case BillingLayout::SupplierList:
      break;
  }
  // Reached by both lists. A layout added to the enum without a case above would also end here and
  // print as the customer list.
  return std::make_unique<BillingList>(layout == BillingLayout::SupplierList, std::move(sheet));
}

}  // namespace app::printing
