/*
 * Lists the purchase or sales lines of a period for one of two tax types, shows their totals,
 * prints them in two layouts and exports them to a CSV file. The mode given at construction
 * becomes tag_ on first activation, where 0 means purchases and other values mean sales; it then
 * steers the query, the captions and the export name. A run opens the rows and fills totals_, and
 * printing and export work from those, so the run has to come first.
 */
#include "app/reports/purchase_and_sales_lines.h"

#include <QHBoxLayout>

#include "app/reports/csv_writer.h"
#include "toolkit/forms/dialogs.h"
#include "toolkit/forms/radio_group.h"

namespace app::reports {

namespace pr = toolkit::report;

Trbuy_sale_lod::Trbuy_sale_lod(const ReportContext& context, int mode, QWidget* parent)
    : Trbuy_sale_lod(std::make_unique<SqlLineListStore>(context), context.data_folder, mode,
                     parent) {}

Trbuy_sale_lod::Trbuy_sale_lod(std::unique_ptr<LineListStore> store, std::string data_folder,
                               int mode, QWidget* parent)
    : TReportWindow(std::move(store), Options{}, parent),
      store_(static_cast<LineListStore&>(Store())),
      data_folder_(std::move(data_folder)),
      mode_(mode) {
  setObjectName("rbuy_sale_lod");
  setWindowTitle(U("  รายงานการซื้อ - ขาย"));
  radio_group1_ = new toolkit::forms::RadioGroup(
      QString(), {U("ภาษีเหมาจ่าย"), U("ภาษีมูลค่าเพิ่ม")}, this, 2);
  radio_group1_->setObjectName("RadioGroup1");
  // Set before the signal is connected, so the handler does not run while the total labels are
  // still to be created.
  radio_group1_->SetItemIndex(0);
  connect(radio_group1_, &toolkit::forms::RadioGroup::ItemIndexChanged, this,
          [this](int) { RadioGroup1Click(); });
  ChoicesRow()->addWidget(radio_group1_);
  export_button_ = new QPushButton(QStringLiteral("Export"), this);
  export_button_->setObjectName("SpeedButton8");
  export_button_->setEnabled(false);
  connect(export_button_, &QPushButton::clicked, this, [this] { SpeedButton8Click(); });
  ChoicesRow()->addWidget(export_button_);

  label12_ = AddTotal(U("รวม"), "Label11", "Label12");
  label10_ = AddTotal(U("ส่วนลดรวม"), "Label9", "Label10");
  label7_ = AddTotal(U("หลังหักส่วนลดรวม"), "Label4", "Label7");
  label6_ = AddTotal(U("ภาษี"), "Label3", "Label6");
  label8_ = AddTotal(U("รวมสุทธิ"), "Label5", "Label8");
  // Done once here, before the query is first opened, so that later runs do not add the fields
  // again.
  AddLineCalcFields(Query1());
  move(1, 1);
}

QString Trbuy_sale_lod::Title() const {
  return tag_ == 0 ? U("รายการซื้อ-นำเข้า") : U("รายการขาย-จำหน่าย");
}

void Trbuy_sale_lod::OnFirstActivation() {
  // Set before anything else, because Title() and the heading of the cust_no column both depend on
  // it.
  tag_ = mode_;
  setWindowTitle(Title());
  SetGridColumns({{"inv_no", U("เลขใบสำคัญ")},
                  {"inv_date", U("วันที่")},
                  {"cust_no", tag_ == 0 ? U("ผู้ขาย") : U("ลูกค้า")},
                  {"PRO_NO", U("รหัสสินค้า")},
                  {"PRO_NAME", U("รายการ")},
                  {"PRO_QTY", U("จำนวน")},
                  {"PRO_UNIT", U("หน่วย")},
                  {"tt_price", U("เป็นเงิน")},
                  {"DISCOUNT_1", U("ลด %")},
                  {"total_price", U("รวม")},
                  {"total_rate_vat", U("ภาษี")},
                  {"total_vat", U("รวมสุทธิ")}});
  RadioGroup1Click();
  export_button_->setEnabled(false);
}

// Type 0 shows the discount and the total after discount, type 1 shows the tax instead; the total
// and the net stay visible for both. It changes visibility alone and reads no rows. Captions are
// looked up by name, as AddTotal's result is kept just for the value labels.
void Trbuy_sale_lod::RadioGroup1Click() {
  const bool lump_sum = radio_group1_->ItemIndex() == 0;
  for (const char* name : {"Label9", "Label10", "Label4", "Label7"})
    if (auto* w = findChild<QLabel*>(name)) w->setVisible(lump_sum);
  for (const char* name : {"Label3", "Label6"})
    if (auto* w = findChild<QLabel*>(name)) w->setVisible(!lump_sum);
}

void Trbuy_sale_lod::RunQuery() {
  const int tax = radio_group1_->ItemIndex();
  store_.OpenTypeLines(tag_, tax, BeginKey(), EndKey());
  // The sums are taken by going through the open rows, so the cursor is put back on the first one
  // afterwards for the grid.
  totals_ = SumBuySale(Query1(), store_.Discounts());
  Query1().First();
  label12_->setText(Money(totals_.Total()));
  label10_->setText(Money(totals_.discount));
  label7_->setText(Money(totals_.AfterDiscount()));
  label6_->setText(Money(totals_.vat));
  label8_->setText(Money(totals_.Net()));
  RadioGroup1Click();
}

void Trbuy_sale_lod::DataSource1DataChange() {
  TReportWindow::DataSource1DataChange();
  // Active() is tested first, so a closed query is not asked whether it is empty.
  export_button_->setEnabled(Query1().Active() && !Query1().IsEmpty());
}

void Trbuy_sale_lod::SpeedButton8Click() {
  // The text is gathered in memory and saved in one step, so an error while reading rows leaves no
  // new file. An error in either step also skips the closing message.
  Guarded([this] {
    CsvWriter csv;
    WriteBuySaleCsv(Query1(), tag_, csv);
    // Folder and file name are joined as they are, so data_folder_ must end with a separator.
    csv.SaveToFile(data_folder_ + BuySaleCsvName(tag_));
    toolkit::forms::Ui().Message(QString::fromStdString(BuySaleCsvDoneMessage(tag_)));
  });
}

std::unique_ptr<pr::Report> Trbuy_sale_lod::MakeReport(int button) {
  // The kind must be set before the report is built, because both builders read it. Button 1 gives
  // the first layout line by line and 2 the same layout by document; 3 gives the second layout
  // line by line, and other values give it by document.
  SetReportKind(button == 1 || button == 3 ? QStringLiteral("1") : QStringLiteral("2"));
  return button <= 2 ? QuickRep1() : QuickRep2();
}

// Adds the closing totals from totals_, as the last run left them, and not from the rows. The five
// names label the value items, and each caption item takes the same name with "Caption" added, so
// the names must differ within a report.
void Trbuy_sale_lod::AddSummary(pr::Report& report, const std::array<const char*, 5>& names) {
  pr::ReportBand& summary = *report.Band(pr::BandKind::Summary);
  // Room for all five lines: 1.5 + 5 × 6.3 = 33.
  summary.height = 34;
  const double width = report.page().PaperSize().width() - 20;
  const QString captions[5] = {U("รวม"), U("ส่วนลดรวม"), U("หลังส่วนลดรวม"), U("ภาษี"), U("รวมสุทธิ")};
  const double values[5] = {totals_.Total(), totals_.discount, totals_.AfterDiscount(), totals_.vat,
                            totals_.Net()};
  const bool lump_sum = radio_group1_->ItemIndex() == 0;
  const bool shown[5] = {true, lump_sum, lump_sum, !lump_sum, true};
  summary.Add<pr::ShapeItem>("SummaryLine", QRectF(0, 0, width, 1), pr::ShapeItem::Kind::HorizontalLine);
  // Lines the tax type leaves out take no room.
  double y = 1.5;
  for (int i = 0; i < 5; ++i) {
    auto& c = summary.Add<pr::LabelItem>(QString(names[static_cast<size_t>(i)]) + "Caption", QRectF(width - 90, y, 45, 6), captions[i]);
    c.font = pr::ReportFont{"EucrosiaUPC", 13, true};
    c.enabled = shown[i];
    auto& v = summary.Add<pr::LabelItem>(names[static_cast<size_t>(i)], QRectF(width - 42, y, 42, 6), Money(values[i]));
    v.font = pr::ReportFont{"CordiaUPC", 13, true};
    v.alignment = Qt::AlignRight | Qt::AlignVCenter;
    v.enabled = shown[i];
    if (shown[i]) y += 6.3;
  }
}

// Builds the layout without the customer or supplier column. The document footer prints in both
// kinds: under the lines it gives the sums, and without them it also has to say which document it
// belongs to.
std::unique_ptr<pr::Report> Trbuy_sale_lod::QuickRep1() {
  const std::vector<ReportColumn> columns = {
      {U("เลขใบสำคัญ"), "inv_no", 24, {}, {}},
      {U("วันที่"), "inv_date", 19, {}, {}},
      {U("รายการ"), "PRO_NAME", 44, {}, {}},
      {U("จำนวน"), "PRO_QTY", 14, "##,###,##0.00", {}},
      {U("เป็นเงิน"), "tt_price", 20, "##,###,##0.00", {}},
      {U("ลด %"), "DISCOUNT_1", 11, "##,###,##0.00", {}},
      {U("รวม"), "total_price", 20, "##,###,##0.00", {}},
      {U("ภาษี"), "total_rate_vat", 19, "##,###,##0.00", {}},
      {U("รวมสุทธิ"), "total_vat", 22, "##,###,##0.00", {}}};
  auto report = ListReport(Title(), columns, false, "QRLabel11");
  pr::ReportBand& footer = AddDocumentFooter(*report, columns, "PageFooterBand1",
                                             {"PRO_QTY", "tt_price", "total_price", "total_rate_vat", "total_vat"});
  auto& c1 = footer.Add<pr::LabelItem>("FooterInvNoCaption", QRectF(0, 0.5, 20, 6), U("เลขใบสำคัญ"));
  auto& f1 = footer.Add<pr::FieldItem>("FooterInvNo", QRectF(20, 0.5, 22, 6), "inv_no");
  auto& c2 = footer.Add<pr::LabelItem>("FooterDateCaption", QRectF(43, 0.5, 10, 6), U("วันที่"));
  auto& f2 = footer.Add<pr::FieldItem>("FooterDate", QRectF(53, 0.5, 20, 6), "inv_date");
  // Ends at 87, where the PRO_QTY column starts (24 + 19 + 44), so it stands just before the first
  // sum.
  auto& sum_caption = footer.Add<pr::LabelItem>("FooterSumCaption", QRectF(75, 0.5, 12, 6), U("รวม "));
  // The casts bring label and field items to one base type, which the braced list needs.
  for (pr::TextItem* t : {static_cast<pr::TextItem*>(&c1), static_cast<pr::TextItem*>(&f1),
                          static_cast<pr::TextItem*>(&c2), static_cast<pr::TextItem*>(&f2),
                          static_cast<pr::TextItem*>(&sum_caption)})
    t->font = pr::ReportFont{"CordiaUPC", 12, true};
  AddSummary(*report, {"QRLabel36", "QRLabel37", "QRLabel38", "QRLabel39", "QRLabel40"});

  const bool detail = ReportKind() == "1";
  report->Band(pr::BandKind::Detail)->enabled = detail;
  // Headings are found by field name plus "Caption", so a field renamed in the column list must be
  // renamed here too.
  pr::ReportBand& header = *report->Band(pr::BandKind::ColumnHeader);
  for (const char* name : {"inv_noCaption", "inv_dateCaption", "PRO_NAMECaption"})
    header.Find(name)->enabled = detail;
  // The detail lines already show number and date, so the footer gives them just when those lines
  // are off.
  for (pr::ReportItem* item : {static_cast<pr::ReportItem*>(&c1), static_cast<pr::ReportItem*>(&f1),
                               static_cast<pr::ReportItem*>(&c2), static_cast<pr::ReportItem*>(&f2)})
    item->enabled = !detail;
  // Amount before discount and the discount rate say something only line by line.
  header.Find("tt_priceCaption")->enabled = detail;
  header.Find("DISCOUNT_1Caption")->enabled = detail;
  footer.Find("PageFooterBand1_tt_price")->enabled = detail;
  return report;
}

// Builds the layout with the customer or supplier column, whose heading follows tag_. Unlike
// QuickRep1, it prints either the lines or the document footers, never both.
std::unique_ptr<pr::Report> Trbuy_sale_lod::QuickRep2() {
  const std::vector<ReportColumn> columns = {
      {U("เลขใบสำคัญ"), "inv_no", 25, {}, {}},
      {U("วันที่"), "inv_date", 20, {}, {}},
      {tag_ == 0 ? U("ผู้ขาย") : U("ลูกค้า"), "cust_no", 16, {}, "cust_no"},
      {U("รายการ"), "PRO_NAME", 60, {}, {}},
      {U("จำนวน"), "PRO_QTY", 18, "##,###,##0.00", {}},
      {U("เป็นเงิน"), "tt_price", 22, "##,###,##0.00", {}},
      {U("ลด %"), "DISCOUNT_1", 13, "##,###,##0.00", {}},
      {U("รวม"), "total_price", 22, "##,###,##0.00", {}},
      {U("ภาษี"), "total_rate_vat", 20, "##,###,##0.00", {}},
      {U("รวมสุทธิ"), "total_vat", 24, "##,###,##0.00", {}}};
  auto report = ListReport(Title(), columns, true, "QRLabel16");
  pr::ReportBand& footer = AddDocumentFooter(*report, columns, "QRBand4",
                                             {"PRO_QTY", "tt_price", "total_price", "total_rate_vat", "total_vat"});
  auto& c1 = footer.Add<pr::LabelItem>("FooterInvNoCaption", QRectF(0, 0.5, 20, 6), U("เลขใบสำคัญ"));
  auto& f1 = footer.Add<pr::FieldItem>("FooterInvNo", QRectF(20, 0.5, 24, 6), "inv_no");
  auto& c2 = footer.Add<pr::LabelItem>("FooterDateCaption", QRectF(45, 0.5, 10, 6), U("วันที่"));
  auto& f2 = footer.Add<pr::FieldItem>("FooterDate", QRectF(55, 0.5, 20, 6), "inv_date");
  auto& sum_caption = footer.Add<pr::LabelItem>("FooterSumCaption", QRectF(100, 0.5, 12, 6), U("รวม "));
  for (pr::TextItem* t : {static_cast<pr::TextItem*>(&c1), static_cast<pr::TextItem*>(&f1),
                          static_cast<pr::TextItem*>(&c2), static_cast<pr::TextItem*>(&f2),
                          static_cast<pr::TextItem*>(&sum_caption)})
    t->font = pr::ReportFont{"CordiaUPC", 12, true};
  AddSummary(*report, {"QRLabel41", "QRLabel43", "QRLabel45", "QRLabel47", "QRLabel49"});

  const bool detail = ReportKind() == "1";
  report->Band(pr::BandKind::Detail)->enabled = detail;
  // The whole band is switched, so its number and date items need no switching of their own.
  footer.enabled = !detail;
  pr::ReportBand& header = *report->Band(pr::BandKind::ColumnHeader);
  // These columns have no sum in the footer, so their headings go when the lines do. The quantity
  // and amount headings stay, since the footer sums those fields.
  for (const char* name : {"inv_noCaption", "inv_dateCaption", "cust_noCaption", "PRO_NAMECaption",
                           "DISCOUNT_1Caption"})
    header.Find(name)->enabled = detail;
  return report;
}

}  // namespace app::reports
