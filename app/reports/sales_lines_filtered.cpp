/*
 * Lists sales lines of a date range in a grid, narrowed by time or by salesperson as the filter
 * given at construction says, and prints them in two layouts. The radio choice decides whether the
 * search fields show; Enter in one of them starts a run, where RunQuery has the store open the
 * rows, sums them and fills the total labels. A click on a row copies its time or salesperson back
 * into the search fields. For printing, MakeReport sets the report kind first, because the title
 * and the bands of both layouts depend on it.
 */
#include "app/reports/sales_lines_filtered.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>

#include "platform/dataset/fields.h"
#include "toolkit/forms/radio_group.h"

namespace app::reports {

namespace pr = toolkit::report;

namespace {

// Enter in a search field runs the list.
class EnterFilter : public QObject {
 public:
  // The window is also the parent, so Qt deletes the filter with it.
  EnterFilter(TSaleListByFilter* window) : QObject(window), window_(window) {}
  // Covers the main Enter key and the keypad one. Returning true uses the key up, so the edit does
  // not handle it as well; other events go on as usual.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(event);
      if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        window_->Edit1KeyPress(QChar(13));
        return true;
      }
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  TSaleListByFilter* window_;
};

}  // namespace

// The store moves into the base class, and store_ only refers to it, so the base must be built
// first and keeps ownership. label14_ and edit2_ are created for the Time filter alone; code
// shared by both filters has to test them before use.
TSaleListByFilter::TSaleListByFilter(std::unique_ptr<LineListStore> store, Filter filter,
                                     int mode, QWidget* parent)
    : TReportWindow(std::move(store), Options{}, parent),
      store_(static_cast<LineListStore&>(Store())),
      filter_(filter),
      mode_(mode) {
  if (filter == Filter::Time) {
    setObjectName("rbuy_sale_time");
    setWindowTitle(U(" รายการซื้อ-นำเข้า ตามวันที่และเวลา"));
    radio_group1_ = new toolkit::forms::RadioGroup(U("  โดย  "), {U("กำหนดเวลา"), U("เวลาทั้งหมด")}, this, 2);
  } else {
    setObjectName("rbuy_sale_name");
    setWindowTitle(U("  รายงานการซื้อ - ขาย"));
    radio_group1_ = new toolkit::forms::RadioGroup(U("  โดย  "), {U("รหัส"), U("ชื่อ"), U("ทั้งหมด")}, this, 3);
  }
  radio_group1_->setObjectName("RadioGroup1");
  connect(radio_group1_, &toolkit::forms::RadioGroup::ItemIndexChanged, this,
          [this](int) { RadioGroup1Click(); });
  ChoicesRow()->addWidget(radio_group1_);
  label13_ = new QLabel(filter == Filter::Time ? U("เวลาเริ่มต้น") : U("ข้อมูลที่ต้องการค้นหา"), this);
  label13_->setObjectName("Label13");
  edit1_ = new QLineEdit(this);
  edit1_->setObjectName("Edit1");
  auto* enter = new EnterFilter(this);
  edit1_->installEventFilter(enter);
  ChoicesRow()->addWidget(label13_);
  ChoicesRow()->addWidget(edit1_);
  if (filter == Filter::Time) {
    label14_ = new QLabel(U("เวลาสิ้นสุด"), this);
    label14_->setObjectName("Label14");
    edit2_ = new QLineEdit(this);
    edit2_->setObjectName("Edit2");
    edit2_->installEventFilter(enter);
    ChoicesRow()->addWidget(label14_);
    ChoicesRow()->addWidget(edit2_);
  }
  label12_ = AddTotal(U("รวม"), "Label11", "Label12");
  label6_ = AddTotal(U("ภาษี"), "Label3", "Label6");
  label8_ = AddTotal(U("รวมสุทธิ"), "Label5", "Label8");
  AddLineCalcFields(Query1());
  OnCloseUp(Picker1(), [this] { Picker1CloseUp(); });
  OnCloseUp(Picker2(), [this] { Picker2CloseUp(); });
  connect(Grid(), &QTableView::clicked, this, [this](const QModelIndex& i) { DBGrid1CellClick(i.row()); });
  move(10, 5);
}

void TSaleListByFilter::OnFirstActivation() {
  if (mode_ == 1) {
    setWindowTitle(filter_ == Filter::Time ? U("รายการขาย-จำหน่าย ตามวันที่และเวลา")
                                           : U("รายการขาย-จำหน่าย ตามวันที่และพนักงาน"));
  }
  // Thirteen columns: the date and the time take their own width, not a figure's, so the
  // last money column is in view at a 1366-pixel screen.
  SetGridColumns({{"inv_no", U("เลขใบสำคัญ")},
                  {"inv_date", U("วันที่")},
                  {"inv_time", U("เวลา")},
                  {"sale_no", U("พนักงาน")},
                  {"sale_name", U("ชื่อพนักงาน")},
                  {"cust_no", U("ลูกค้า")},
                  {"PRO_NAME", U("รายการ")},
                  {"PRO_QTY", U("จำนวน")},
                  {"tt_price", U("เป็นเงิน")},
                  {"DISCOUNT_1", U("ลด %")},
                  {"total_price", U("รวม")},
                  {"total_rate_vat", U("ภาษี")},
                  {"total_vat", U("รวมสุทธิ")}},
                 {{"inv_date", "99/99/9999"}, {"inv_time", "99:99:99"}});
  radio_group1_->SetItemIndex(2);  // the last item: every time, every salesperson
  RadioGroup1Click();
}

// By person, items 0 and 1 take a search text; by time, only item 0 does. The fields are shown
// before setFocus, since a hidden widget cannot take the keyboard. Hiding them does not clear
// them, so RunQuery still passes their old text along with the choice.
void TSaleListByFilter::RadioGroup1Click() {
  const int index = radio_group1_->ItemIndex();
  const bool search = filter_ == Filter::Time ? index == 0 : (index == 0 || index == 1);
  label13_->setVisible(search);
  edit1_->setVisible(search);
  if (label14_) label14_->setVisible(search);
  if (edit2_) edit2_->setVisible(search);
  if (search) {
    edit1_->clear();
    if (edit2_) edit2_->clear();
    edit1_->setFocus();
  }
}

void TSaleListByFilter::Edit1KeyPress(QChar key) {
  if (key == QChar(13)) Run();
}

// Grid rows count from 0 and record numbers from 1, so row 0 is record 1. By time, both edits get
// the same value, making a range that holds just that time. With every salesperson chosen the edit
// is left alone.
void TSaleListByFilter::DBGrid1CellClick(int row) {
  if (!Query1().Active() || row < 0) return;
  Query1().SetRecNo(row + 1);
  if (filter_ == Filter::Time) {
    const QString time = QString::fromStdString(Query1().FieldByName("inv_time").AsString());
    edit1_->setText(time);
    edit2_->setText(time);
  } else if (radio_group1_->ItemIndex() == 0) {
    edit1_->setText(QString::fromStdString(Query1().FieldByName("sale_no").AsString()));
  } else if (radio_group1_->ItemIndex() == 1) {
    edit1_->setText(QString::fromStdString(Query1().FieldByName("sale_name").AsString()));
  }
}

void TSaleListByFilter::RunQuery() {
  const int index = radio_group1_->ItemIndex();
  if (filter_ == Filter::Time) {
    // Item 0 asks for the typed times; another index asks for all of them.
    store_.OpenSalesByTime(BeginKey(), EndKey(), index != 0, edit1_->text().toStdString(),
                           edit2_->text().toStdString());
  } else {
    store_.OpenSalesByPerson(BeginKey(), EndKey(), index, edit1_->text().toStdString());
  }
  // Cleared before summing, so that if SumSaleList throws, the totals of the earlier list do not
  // stay behind.
  totals_ = ListTotals{};
  totals_ = SumSaleList(Query1());
  Query1().First();
  // Positions 0, 3 and 5 of the totals are the sum, the tax and the net total, as the labels'
  // captions say.
  label12_->setText(Money(totals_[0]));
  label6_->setText(Money(totals_[3]));
  label8_->setText(Money(totals_[5]));
}

// Reads the report kind, so it gives the right title only after MakeReport has set it.
QString TSaleListByFilter::ReportTitle() const {
  const bool detail = ReportKind() == "1";
  if (filter_ == Filter::Time)
    return detail ? U("รายงานการขายตามวันที่และเวลา") : U("รายงานสรุปการขายตามวันที่และเวลา");
  return detail ? U("รายงานการขายตามวันที่และพนักงาน") : U("รายงานสรุปการขายตามวันที่และพนักงาน");
}

// Odd buttons print every line and even ones a summary by document: 1 and 2 use QuickRep1, 3 and 4
// use QuickRep2. The kind must be set before the layout is built, since the layout reads it.
std::unique_ptr<pr::Report> TSaleListByFilter::MakeReport(int button) {
  SetReportKind(button == 1 || button == 3 ? QStringLiteral("1") : QStringLiteral("2"));
  return button <= 2 ? QuickRep1() : QuickRep2();
}

namespace {

// These must match field names in both column lists, because item names are made from them, as in
// Summary_tt_price. Quantity and discount per cent are not summed.
const QStringList kSumFields = {"tt_price", "total_price", "total_rate_vat", "total_vat"};

void BoldFont(pr::TextItem& t) { t.font = pr::ReportFont{"CordiaUPC", 12, true}; }

}  // namespace

// The narrower layout: its widths add up to 194, against 246 in QuickRep2. To fit, it has one
// column for either the time or the salesperson, chosen by the filter, where QuickRep2 has both.
std::unique_ptr<pr::Report> TSaleListByFilter::QuickRep1() {
  const bool time = filter_ == Filter::Time;
  const std::vector<ReportColumn> columns = {
      {U("เลขใบสำคัญ"), "inv_no", 23, {}, {}},
      {U("วันที่"), "inv_date", 18, {}, {}},
      time ? ReportColumn{U("เวลา"), "inv_time", 16, {}, {}}
           : ReportColumn{U("พนักงาน"), "sale_no", 16, {}, {}},
      // A quantity in the millions keeps six points as printed.
      {U("รายการ"), "PRO_NAME", 36, {}, {}},
      {U("จำนวน"), "PRO_QTY", 15, "##,###,##0.00", {}},
      {U("เป็นเงิน"), "tt_price", 19, "##,###,##0.00", {}},
      {U("ลด %"), "DISCOUNT_1", 10, "##,###,##0.00", {}},
      {U("รวม"), "total_price", 19, "##,###,##0.00", {}},
      {U("ภาษี"), "total_rate_vat", 17, "##,###,##0.00", {}},
      {U("รวมสุทธิ"), "total_vat", 21, "##,###,##0.00", {}}};
  auto report = ListReport(ReportTitle(), columns, false, "QRLabel11");
  const bool detail = ReportKind() == "1";
  pr::ReportBand& footer = AddDocumentFooter(*report, columns, "PageFooterBand1", kSumFields);
  // These items end at 86, left of tt_price, which starts at 23+18+16+36+15 = 108. A wider caption
  // or a narrower column must keep that gap.
  auto& c1 = footer.Add<pr::LabelItem>("FooterKeyCaption", QRectF(0, 0.5, 14, 6), time ? U("เวลา") : U("พนักงาน"));
  auto& f1 = footer.Add<pr::FieldItem>("FooterKey", QRectF(14, 0.5, 26, 6), time ? "inv_time" : "sale_no");
  auto& c2 = footer.Add<pr::LabelItem>("FooterDateCaption", QRectF(41, 0.5, 10, 6), U("วันที่"));
  auto& f2 = footer.Add<pr::FieldItem>("FooterDate", QRectF(51, 0.5, 20, 6), "inv_date");
  auto& sc = footer.Add<pr::LabelItem>("FooterSumCaption", QRectF(72, 0.5, 14, 6), U("รวม "));
  // The casts give the list one pointer type, which it could not work out from labels and fields
  // mixed.
  for (pr::TextItem* t : {static_cast<pr::TextItem*>(&c1), static_cast<pr::TextItem*>(&f1),
                          static_cast<pr::TextItem*>(&c2), static_cast<pr::TextItem*>(&f2),
                          static_cast<pr::TextItem*>(&sc)})
    BoldFont(*t);
  // Exactly one of the two bands prints: the lines in detail form, or one footer per document in
  // the summary.
  footer.enabled = !detail;
  report->Band(pr::BandKind::Detail)->enabled = detail;

  pr::ReportBand& summary = *report->Band(pr::BandKind::Summary);
  auto& total_caption = summary.Add<pr::LabelItem>("SummaryCaption", QRectF(72, 0.5, 20, 6), U("รวมทั้งสิ้น"));
  BoldFont(total_caption);
  AddColumnSums(summary, columns, kSumFields, "Summary_", false);

  pr::ReportBand& header = *report->Band(pr::BandKind::ColumnHeader);
  // Find looks items up by field name plus Caption, and the result is used without a test, so
  // renaming a column above means renaming it here. The summary form drops the amount before
  // discount and the discount.
  header.Find("tt_priceCaption")->enabled = detail;
  header.Find("DISCOUNT_1Caption")->enabled = detail;
  footer.Find("PageFooterBand1_tt_price")->enabled = detail;
  summary.Find("Summary_tt_price")->enabled = detail;
  // Two lists are needed because inv_timeCaption exists only in the Time layout; the other has
  // sale_noCaption in its place.
  const QStringList off = time ? QStringList{"inv_noCaption", "inv_dateCaption", "inv_timeCaption",
                                             "PRO_NAMECaption", "PRO_QTYCaption", "tt_priceCaption"}
                               : QStringList{"inv_dateCaption", "PRO_QTYCaption"};
  for (const QString& name : off)
    if (!detail) header.Find(name)->enabled = false;
  return report;
}

std::unique_ptr<pr::Report> TSaleListByFilter::QuickRep2() {
  const bool time = filter_ == Filter::Time;
  const std::vector<ReportColumn> columns = {
      {U("เลขใบสำคัญ"), "inv_no", 25, {}, {}},
      {U("วันที่"), "inv_date", 20, {}, {}},
      {U("พนักงาน"), "sale_no", 22, {}, {}},
      {U("รายการ"), "PRO_NAME", 50, {}, {}},
      {U("เวลา"), "inv_time", 18, {}, {}},
      {U("จำนวน"), "PRO_QTY", 16, "##,###,##0.00", {}},
      {U("เป็นเงิน"), "tt_price", 20, "##,###,##0.00", {}},
      {U("ลด %"), "DISCOUNT_1", 12, "##,###,##0.00", {}},
      {U("รวม"), "total_price", 21, "##,###,##0.00", {}},
      {U("ภาษี"), "total_rate_vat", 18, "##,###,##0.00", {}},
      {U("รวมสุทธิ"), "total_vat", 24, "##,###,##0.00", {}}};
  auto report = ListReport(ReportTitle(), columns, true, "QRLabel16");
  const bool detail = ReportKind() == "1";
  pr::ReportBand& footer = AddDocumentFooter(*report, columns, "QRBand4", kSumFields);
  // Unlike QuickRep1, this footer has room for the document number. Its items end at 134, before
  // tt_price at 25+20+22+50+18+16 = 151.
  auto& c1 = footer.Add<pr::LabelItem>("FooterInvNoCaption", QRectF(0, 0.5, 20, 6), U("เลขใบสำคัญ"));
  auto& f1 = footer.Add<pr::FieldItem>("FooterInvNo", QRectF(20, 0.5, 24, 6), "inv_no");
  auto& c2 = footer.Add<pr::LabelItem>("FooterDateCaption", QRectF(45, 0.5, 10, 6), U("วันที่"));
  auto& f2 = footer.Add<pr::FieldItem>("FooterDate", QRectF(55, 0.5, 20, 6), "inv_date");
  auto& c3 = footer.Add<pr::LabelItem>("FooterKeyCaption", QRectF(76, 0.5, 14, 6), time ? U("เวลา") : U("พนักงาน"));
  auto& f3 = footer.Add<pr::FieldItem>("FooterKey", QRectF(90, 0.5, 24, 6), time ? "inv_time" : "sale_no");
  auto& sc = footer.Add<pr::LabelItem>("FooterSumCaption", QRectF(120, 0.5, 14, 6), U("รวม "));
  for (pr::TextItem* t : {static_cast<pr::TextItem*>(&c1), static_cast<pr::TextItem*>(&f1),
                          static_cast<pr::TextItem*>(&c2), static_cast<pr::TextItem*>(&f2),
                          static_cast<pr::TextItem*>(&c3), static_cast<pr::TextItem*>(&f3),
                          static_cast<pr::TextItem*>(&sc)})
    BoldFont(*t);
  footer.enabled = !detail;
  report->Band(pr::BandKind::Detail)->enabled = detail;
  pr::ReportBand& summary = *report->Band(pr::BandKind::Summary);
  auto& total_caption = summary.Add<pr::LabelItem>("SummaryCaption", QRectF(120, 0.5, 20, 6), U("รวมทั้งสิ้น"));
  BoldFont(total_caption);
  AddColumnSums(summary, columns, kSumFields, "Summary_", false);
  pr::ReportBand& header = *report->Band(pr::BandKind::ColumnHeader);
  // Time and salesperson both have columns here, so one list serves either filter. The tt_price
  // caption stays on, so the summary keeps that amount, which QuickRep1 leaves out.
  if (!detail) {
    for (const char* name : {"inv_noCaption", "inv_dateCaption", "sale_noCaption", "PRO_QTYCaption",
                             "PRO_NAMECaption", "inv_timeCaption", "DISCOUNT_1Caption"})
      header.Find(name)->enabled = false;
  }
  return report;
}

}  // namespace app::reports
