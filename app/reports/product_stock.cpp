/*
 * Drives two windows over the same product store: a register that searches, prints and exports
 * products with their stock on hand, and a report of products below their reorder point. Both read
 * the posted sums once, while being built, into a shared object from which the stock field is
 * worked out. In the register every search goes through Search(), which runs the query and gives
 * the focus back to the search box. The reorder window has no run button; asking for its report is
 * what reads the products.
 */
#include "app/reports/product_stock.h"

#include <QHBoxLayout>

#include "app/reports/csv_writer.h"
#include "toolkit/forms/dialogs.h"
#include "toolkit/forms/radio_group.h"

namespace app::reports {

namespace pr = toolkit::report;

namespace {

// Indexed by the search mode, so the order must match the items of RadioGroup1: 0 name, 1 part of
// the name, 2 code, 3 part of the code, 4 group, 5 all products.
const char* const kSearchLabels[] = {"ชื่อสินค้า ที่ต้องการค้นหา", "ส่วนหนึ่งของชื่อสินค้า ที่ต้องการค้นหา",
                                     "รหัสสินค้า ที่ต้องการค้นหา", "ส่วนหนึ่งของรหัสสินค้า ที่ต้องการค้นหา",
                                     "กลุ่มสินค้า ที่ต้องการค้นหา", "สินค้าทั้งหมด"};

// The register's grid columns, in the order they are set.
enum GridColumn { kNumberColumn, kNameColumn, kStockColumn, kUnitColumn, kGroupColumn };

}  // namespace

Tfind_product_code::Tfind_product_code(const ReportContext& context, QWidget* parent)
    : Tfind_product_code(std::make_unique<SqlProductStockStore>(context), parent) {}

// Builds the register with its run button hidden: Enter in the box, a change of mode or order, or
// a double click on a row starts a search instead.
Tfind_product_code::Tfind_product_code(std::unique_ptr<ProductStockStore> store, QWidget* parent)
    : TReportWindow(std::move(store), Options{false, 1}, parent),
      store_(static_cast<ProductStockStore&>(Store())),
      sums_(std::make_shared<StockSums>()) {
  setObjectName("find_product_code");
  setWindowTitle(U(" ทะเบียนสินค้า"));
  RunButton()->hide();
  TotalsPanel()->hide();
  label1_ = new QLabel(U("ชื่อ ที่ต้องการค้นหา"), this);
  label1_->setObjectName("Label1");
  edit1_ = new QLineEdit(this);
  edit1_->setObjectName("Edit1");
  radio_group1_ = new toolkit::forms::RadioGroup(
      U(" ค้นหาโดย "),
      {U("1. ชื่อ"), U("2. ส่วนของชื่อ"), U("3. รหัส"), U("4. ส่วนของรหัส"), U("5. กลุ่ม"),
       U("6. ทั้งหมด")},
      this, 3);
  radio_group1_->setObjectName("RadioGroup1");
  radio_group2_ = new toolkit::forms::RadioGroup(U(" จัด เรียงโดย  "), {U("\r\nชื่อ"), U("รหัส")}, this, 1);
  radio_group2_->setObjectName("RadioGroup2");
  ChoicesRow()->addWidget(label1_);
  ChoicesRow()->addWidget(edit1_);
  ChoicesRow()->addWidget(radio_group1_);
  ChoicesRow()->addWidget(radio_group2_);
  ReportButton(1)->setObjectName("SpeedButton8");
  ReportButton(1)->setText(U("พิมพ์"));
  export_button_ = new QPushButton(U("Export  ข้อมูล "), this);
  export_button_->setObjectName("SpeedButton1");
  ReportButton(1)->parentWidget()->layout()->addWidget(export_button_);
  connect(export_button_, &QPushButton::clicked, this, [this] { SpeedButton1Click(); });
  SetGridColumns({{"PRO_NO", U("รหัส / อะไหล่")},
                  {"PRO_NAME", U("ชื่อ / อะไหล่")},
                  {"m_pro_total", U("จำนวนคงเหลือ")},
                  {"PRO_UNIT", U("หน่วยนับ")},
                  {"PRO_GROUP", U("กลุ่ม")}});
  // The field shares sums_, which is filled just below through the pointer, so the object itself
  // must not be replaced.
  AddStockOnHandField(Query1(), sums_);
  // The sums are read once per window: the stock shown is that of the window's opening.
  Guarded([this] { *sums_ = store_.PostedSums(); });
  connect(edit1_, &QLineEdit::returnPressed, this, [this] { Search(); });
  connect(radio_group1_, &toolkit::forms::RadioGroup::ItemIndexChanged, this, [this](int mode) {
    // An index outside the six modes, such as -1 for no choice, leaves the caption as it is.
    if (mode >= 0 && mode < 6) label1_->setText(U(kSearchLabels[mode]));
    ReportButton(1)->setEnabled(true);
    Search();
  });
  connect(radio_group2_, &toolkit::forms::RadioGroup::ItemIndexChanged, this, [this](int) { Search(); });
  connect(Grid(), &QTableView::clicked, this, [this](const QModelIndex& i) { GridClicked(i, false); });
  connect(Grid(), &QTableView::doubleClicked, this, [this](const QModelIndex& i) { GridClicked(i, true); });
  move(15, 5);
  // No search has been made yet, so this leaves the print and export buttons disabled.
  DataSource1DataChange();
}

void Tfind_product_code::OnFirstActivation() {
  edit1_->setFocus();
  // Holds back only the mode group's signal, so setting its first item neither changes the caption
  // nor searches. The order group is not blocked: a change it signals still reaches Search(), by
  // which time the mode is set.
  QSignalBlocker block(radio_group1_);
  radio_group1_->SetItemIndex(0);
  radio_group2_->SetItemIndex(0);
  DataSource1DataChange();
}

// Run comes first; the title and the focus are then set whether or not rows were found, so the
// next text can be typed at once.
void Tfind_product_code::Search() {
  Run();
  setWindowTitle(U(" ค้นหา่ "));
  edit1_->setFocus();
}

void Tfind_product_code::RunQuery() {
  // No choice counts as mode 0, the search by name. The typed text is passed on in every mode,
  // even for all products.
  const int mode = radio_group1_->ItemIndex() < 0 ? 0 : radio_group1_->ItemIndex();
  store_.OpenSearch(mode, radio_group2_->ItemIndex() == 1, edit1_->text().toStdString());
  // Totalled on each search, after which the query goes back to its first row.
  stock_total_ = SumStockOnHand(Query1());
  Query1().First();
}

// Puts a value from the clicked row into the search box. A single click only fills the box, while
// a double click also searches; the search mode stays as chosen.
void Tfind_product_code::GridClicked(const QModelIndex& index, bool double_click) {
  if (!index.isValid() || !Query1().Active() || Query1().IsEmpty()) return;
  // The row clicked is the one taken, read from its own cells: moving the query onto it
  // would read the grid anew, and the second click of a double click would find no row.
  const int column = index.column();
  // A double click takes the name wherever it lands. A single click takes the name or the group
  // from their own columns and the code from any other, so a click on the unit (column 3) gives
  // the code from column 0.
  const int taken = double_click || column == kNameColumn ? kNameColumn
                    : column == kGroupColumn              ? kGroupColumn
                                                          : kNumberColumn;
  edit1_->setText(index.siblingAtColumn(taken).data().toString());
  edit1_->setFocus();
  if (double_click) Search();
}

void Tfind_product_code::DataSource1DataChange() {
  const bool rows = Query1().Active() && !Query1().IsEmpty();
  ReportButton(1)->setVisible(true);
  ReportButton(1)->setEnabled(rows);
  if (export_button_) export_button_->setEnabled(rows);
}

// Returns false without writing anything when there are no rows, otherwise the result of Guarded.
bool Tfind_product_code::SpeedButton1Click() {
  if (!Query1().Active() || Query1().IsEmpty()) return false;
  return Guarded([this] {
    CsvWriter csv;
    WriteProductCsv(Query1(), csv);
    // Folder and file name are joined as they stand, with no separator added. The message follows
    // the save, so an exception while writing skips it.
    csv.SaveToFile(store_.ExportFolder() + kProductCsvName);
    toolkit::forms::Ui().Message(U(kProductCsvDoneMessage));
  });
}

// Prints the rows of the latest search and does not run the query itself.
std::unique_ptr<pr::Report> Tfind_product_code::MakeReport(int button) {
  if (button != 1) return nullptr;
  const QString money = QStringLiteral("###,###,##0.00");
  const std::vector<ReportColumn> columns = {{U("ที่"), QString(), 12, {}, "No"},
                                             {U("รหัสสินค้า"), "PRO_NO", 32, {}, {}},
                                             {U("ชื่อสินค้า"), "PRO_NAME", 70, {}, {}},
                                             {U("จำนวนคงเหลือ"), "m_pro_total", 30, money, {}},
                                             {U("หน่วยนับ"), "PRO_UNIT", 25, {}, {}},
                                             {U("กลุ่ม"), "PRO_GROUP", 20, {}, {}}};
  auto report = ListReport(U("ทะเบียนสินค้า"), columns);
  pr::ReportBand& detail = *report->Band(pr::BandKind::Detail);
  auto& number = detail.Add<pr::SystemDataItem>("DetailNo", QRectF(0, 0, 10, 6),
                                                pr::SystemDataItem::Kind::DetailNumber);
  number.font = pr::ReportFont{"CordiaUPC", 12};
  number.alignment = Qt::AlignRight | Qt::AlignVCenter;
  pr::ReportBand& summary = *report->Band(pr::BandKind::Summary);
  // The caption ends at 105, short of the stock column, which starts at 12 + 32 + 70 = 114.
  auto& caption = summary.Add<pr::LabelItem>("SummaryCaption", QRectF(80, 1, 25, 6), U("รวม"));
  caption.font = pr::ReportFont{"EucrosiaUPC", 13, true};
  AddColumnSums(summary, columns, {"m_pro_total"}, "Summary_", false);
  return report;
}

TPoint::TPoint(const ReportContext& context, QWidget* parent)
    : TPoint(std::make_unique<SqlProductStockStore>(context), parent) {}

TPoint::TPoint(std::unique_ptr<ProductStockStore> store, QWidget* parent)
    : TReportWindow(std::move(store), Options{false, 1}, parent),
      store_(static_cast<ProductStockStore&>(Store())),
      sums_(std::make_shared<StockSums>()) {
  setObjectName("Point");
  setWindowTitle(U(" รายงานสินค้าถึงจุดสั่งซื้อ"));
  RunButton()->hide();
  TotalsPanel()->hide();
  radio_group1_ = new toolkit::forms::RadioGroup(
      U("  จัดเรียงลำดับโดย  "), {U("รหัสสินค้า / อะไหล่"), U("ชื่อสินค้า / อะไหล่")}, this, 1);
  radio_group1_->setObjectName("RadioGroup1");
  radio_group1_->SetItemIndex(0);
  ChoicesRow()->addWidget(radio_group1_);
  ReportButton(1)->setObjectName("SpeedButton1");
  ReportButton(1)->setText(U("&รายงาน"));
  // Shown from the start, since here the report does not wait for a run.
  ReportButton(1)->setVisible(true);
  AddStockOnHandField(Query1(), sums_);
  Guarded([this] { *sums_ = store_.PostedSums(); });
  move(5, 5);
}

// Item 1 is the name here, the reverse of the register's order group, where item 1 is the code.
void TPoint::RunQuery() { store_.OpenAll(radio_group1_->ItemIndex() == 1); }

std::unique_ptr<pr::Report> TPoint::MakeReport(int button) {
  if (button != 1) return nullptr;
  // Every product is read; the report prints only those below their reorder point.
  Run();
  const QString money = QStringLiteral("###,###,##0.00");
  const std::vector<ReportColumn> columns = {{U("รหัสสินค้า"), "PRO_NO", 35, {}, {}},
                                             {U("ชื่อสินค้า"), "PRO_NAME", 80, {}, {}},
                                             {U("จำนวนต่ำสุด"), "PRO_RORDER", 30, money, {}},
                                             {U("จำนวนที่มี"), "m_pro_total", 30, money, {}}};
  auto report = ListReport(U("รายงานสินค้าถึงจุดสั่งซื้อ"), columns);
  pr::ReportBand& detail = *report->Band(pr::BandKind::Detail);
  // Kept apart because the handler overwrites band.height: once a row had set it to 0, the later
  // rows would have no height to go back to.
  const double height = detail.height;
  // The handler holds a pointer to this window's query, so the window must outlive the report.
  platform::dataset::TDataSet* q = &Query1();
  // Called for each detail row with the query standing on it. With 3 in stock and a reorder point
  // of 5 the row gets its full height; with 8 in stock it gets 0 and takes no room on the page.
  detail.before_print = [q, height](pr::ReportBand& band, bool&) {
    band.height = BelowReorderPoint(q->FieldByName("m_pro_total").AsFloat(),
                                    q->FieldByName("PRO_RORDER").AsFloat())
                      ? height
                      : 0;
  };
  return report;
}

}  // namespace app::reports
