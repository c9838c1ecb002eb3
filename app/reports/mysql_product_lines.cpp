/*
 * A window that lists the products bought or sold in a period from a MySQL database, narrows and
 * orders them, and prints them in three forms. The BoughtSoldReport holds the rows, totals, side,
 * order and filter, and fetches through the window's connection; the widgets only mirror it. A
 * handler therefore changes the report first, then resets the grid and refreshes what depends on
 * it. The updating_ flag marks choices set by code, so that the radio group handlers return at
 * once instead of acting on them.
 */
#include "app/reports/mysql_product_lines.h"

#include <QAbstractTableModel>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "app/reports/bought_sold_source.h"
#include "toolkit/forms/dialogs.h"
#include "toolkit/forms/month_end.h"
#include "toolkit/forms/radio_group.h"
#include "toolkit/forms/thai_date_picker.h"
#include "toolkit/forms/wait_cursor.h"
#include "toolkit/mysql/mysql_client.h"
#include "toolkit/mysql/mysql_settings.h"
#include "toolkit/report/picture_format.h"
#include "toolkit/report/report.h"
#include "toolkit/report/report_data_source.h"
#include "toolkit/report/report_preview.h"

namespace app::reports {

namespace {

using toolkit::forms::MessageKind;
using toolkit::forms::Ui;

// Both overloads read their bytes as UTF-8, so the Thai literals in this source must stay in that
// encoding.
QString u(const char* text) { return QString::fromUtf8(text); }
QString u(const std::string& text) { return QString::fromStdString(text); }

// One picture serves the grid, the total labels and the printed figures, so they agree in form.
const char* const kMoney = "##,###,##0.00";

QString Money(double value) { return u(toolkit::report::FormatNumberPicture(kMoney, value)); }
QString Money(Fixed4 value) { return Money(value.ToDouble()); }

// yyyymmdd with the Buddhist-era year.
std::string DateKey(const QDate& d) {
  // The zero padding keeps keys of four-digit years at eight characters, so they sort as text in
  // date order. 5 March 2024 gives 2024 + 543 = 2567 and the key "25670305".
  return QString("%1%2%3")
      .arg(d.year() + 543, 4, 10, QChar('0'))
      .arg(d.month(), 2, 10, QChar('0'))
      .arg(d.day(), 2, 10, QChar('0'))
      .toStdString();
}

// dd/mm/yyyy (Buddhist era) of a date key.
QString KeyText(const std::string& key) {
  // A key of another length is shown unchanged, which also keeps the substr calls in range.
  // "25670305" becomes "05/03/2567".
  if (key.size() != 8) return u(key);
  return u(key.substr(6, 2) + "/" + key.substr(4, 2) + "/" + key.substr(0, 4));
}

// Indexed by grid column to tell which field a clicked cell belongs to. The order must match the
// cases in RowsModel::data and the titles in headerData.
const BoughtSoldColumn kColumns[] = {BoughtSoldColumn::ProNo,   BoughtSoldColumn::ProName,
                                     BoughtSoldColumn::InvNo,   BoughtSoldColumn::InvDate,
                                     BoughtSoldColumn::ProQty,  BoughtSoldColumn::Price};

// The grid over the report's visible rows.
class RowsModel : public QAbstractTableModel {
 public:
  // Keeps a reference and no copy, so the cells follow the report's current rows, but the view
  // learns of a change only through Reset().
  explicit RowsModel(const BoughtSoldReport& report, QObject* parent)
      : QAbstractTableModel(parent), report_(report) {}
  // A table has no rows below a cell, so a valid parent gets 0, as Qt expects of flat models.
  int rowCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : static_cast<int>(report_.visible_rows().size());
  }
  int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 6; }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid()) return {};
    // The row is not checked against the present size. Reset() must therefore follow a change of
    // the visible rows before the view asks for cells again.
    const BoughtSoldRow& r = report_.visible_rows()[static_cast<size_t>(index.row())];
    // Columns 4 and 5 are the quantity and the price, set to the right as figures.
    if (role == Qt::TextAlignmentRole)
      return index.column() >= 4 ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    if (role != Qt::DisplayRole) return {};
    switch (index.column()) {
      case 0: return u(r.pro_no);
      case 1: return u(r.pro_name);
      case 2: return u(r.inv_no);
      case 3: return u(r.inv_date);
      case 4: return Money(r.pro_qty);
      case 5: return Money(r.price);
    }
    return {};
  }
  QVariant headerData(int section, Qt::Orientation o, int role) const override {
    static const char* const kTitles[] = {"รหัสสินค้า", "ชื่อสินค้า", "เลขที่ใบสำคัญ",
                                          "วันที่",     "จำนวน",     "ราคา"};
    if (o == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 6)
      return u(kTitles[section]);
    // The vertical header is left to Qt, which numbers the rows from 1.
    return QAbstractTableModel::headerData(section, o, role);
  }
  // Nothing happens between the two calls because the report has already changed its rows. The
  // pair makes the view drop its old indexes and read everything again.
  void Reset() {
    beginResetModel();
    endResetModel();
  }

 private:
  const BoughtSoldReport& report_;
};

// The report's rows as the band report reads them.
std::unique_ptr<toolkit::report::RowsDataSource> ReportRows(const std::vector<BoughtSoldRow>& rows) {
  // Copies the rows, so a preview keeps what was visible when it was made, even if the window is
  // filtered or run again. Quantity and price stay numbers for the report to format. The cells
  // must stand in the order of the field names given at the end.
  std::vector<QVariantList> out;
  out.reserve(rows.size());
  for (const BoughtSoldRow& r : rows)
    out.push_back({u(r.pro_no), u(r.pro_name), u(r.inv_no), u(r.inv_date), r.pro_qty, r.price});
  return std::make_unique<toolkit::report::RowsDataSource>(
      QStringList{"pro_no", "pro_name", "inv_no", "inv_date", "pro_qty", "price"}, std::move(out));
}

}  // namespace

// Returns a window only when the settings could be read and the connection made; otherwise the
// user sees a message and the caller gets nullptr. Other exceptions pass through to the caller.
// The window deletes itself when closed, so the caller must neither delete it after that nor go on
// using the pointer.
TrPro* TrPro::Open(const std::filesystem::path& settings_file, QWidget* parent) {
  try {
    auto settings = toolkit::mysql::LoadSettingsFile(settings_file);
    auto db = std::make_unique<toolkit::mysql::Connection>(settings);
    return new TrPro(std::move(db), parent);
  } catch (const toolkit::mysql::SettingsFileError& e) {
    Ui().Message(u(e.what()), MessageKind::Error);
  } catch (const toolkit::mysql::MySqlError& e) {
    Ui().Message(u("ติดต่อฐานข้อมูล MySQL ไม่ได้: ") + u(e.what()), MessageKind::Error);
  }
  return nullptr;
}

// Builds the widgets, sets their starting choices and connects the signals, in that order. No rows
// are fetched here; the first fetch waits for the user.
TrPro::TrPro(std::unique_ptr<toolkit::mysql::Connection> db, QWidget* parent)
    : QWidget(parent), db_(std::move(db)) {
  setObjectName("rPro");
  setAttribute(Qt::WA_DeleteOnClose);
  // The callback holds a bare pointer, so db_ must keep this connection for as long as report_ may
  // fetch.
  toolkit::mysql::Connection* connection = db_.get();
  report_ = std::make_unique<BoughtSoldReport>(
      [connection](const BoughtSoldQuery& q) { return FetchBoughtSold(*connection, q); });

  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  layout->addLayout(top);

  // Index 0 is bought and 1 is sold; group1Click depends on that order.
  side_group_ = new toolkit::forms::RadioGroup(u(" สินค้าที่.....ในช่วงเวลาที่กำหนด "),
                                                {u("ซื้อ"), u("ขาย")}, this, 2);
  side_group_->setObjectName("group1");
  top->addWidget(side_group_);

  auto* period = new QGroupBox(this);
  auto* period_layout = new QGridLayout(period);
  // Dates in the Buddhist era, as every date of the program and the report's own subtitle.
  from_picker_ = new toolkit::forms::ThaiDatePicker(QDate::currentDate(), period);
  from_picker_->setObjectName("Picker1");
  to_picker_ = new toolkit::forms::ThaiDatePicker(QDate::currentDate(), period);
  to_picker_->setObjectName("Picker2");
  period_layout->addWidget(new QLabel(u("ช่วงเวลาเริ่มต้น"), period), 0, 0);
  period_layout->addWidget(from_picker_, 0, 1);
  period_layout->addWidget(new QLabel(u("สิ้นสุด"), period), 1, 0);
  period_layout->addWidget(to_picker_, 1, 1);
  top->addWidget(period);

  // Index 0 is the date, 1 the product code and 2 the product name. RadioGroup3Click translates
  // these numbers in both directions.
  order_group_ = new toolkit::forms::RadioGroup(
      u(" เรียงลำดับโดย "), {u("วันที่"), u("รหัสสินค้า"), u("ชื่อสินค้า")}, this);
  order_group_->setObjectName("RadioGroup3");
  top->addWidget(order_group_);
  // Index 0 means filtered and 1 unfiltered, the reverse of what a yes-or-no flag would suggest.
  filter_group_ =
      new toolkit::forms::RadioGroup(u(" กรองข้อมูล "), {u("กรอง"), u("ไม่กรอง")}, this);
  filter_group_->setObjectName("RadioGroup2");
  top->addWidget(filter_group_);

  auto* filter_box = new QGroupBox(u(" เงื่อนไขในการกรอง "), this);
  filter_box->setObjectName("GroupBox1");
  auto* filter_layout = new QHBoxLayout(filter_box);
  filter_caption_ = new QLabel(filter_box);
  filter_caption_->setObjectName("Label11");
  filter_value_ = new QLineEdit(filter_box);
  filter_value_->setObjectName("Edit1");
  // The text is the value of a clicked cell, not a condition to type, so the field takes no input.
  filter_value_->setReadOnly(true);
  filter_layout->addWidget(filter_caption_);
  filter_layout->addWidget(filter_value_);
  layout->addWidget(filter_box);

  grid_ = new QTableView(this);
  grid_->setObjectName("DBGrid4");
  // RowsModel is local to this source file, so the handlers cast model_ back to it when they need
  // Reset().
  auto* model = new RowsModel(*report_, this);
  model_ = model;
  grid_->setModel(model);
  grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid_->horizontalHeader()->setStretchLastSection(true);
  layout->addWidget(grid_, 1);

  auto* totals = new QHBoxLayout;
  // Adds a caption with its value label and returns the value label, which ShowTotals fills later.
  auto total_label = [&](const char* caption, const char* name) {
    totals->addWidget(new QLabel(u(caption), this));
    auto* value = new QLabel(u("0.00"), this);
    value->setObjectName(name);
    value->setMinimumWidth(110);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    totals->addWidget(value);
    return value;
  };
  qty_total_ = total_label("จำนวน / หน่วย :", "Label13");
  tax_total_ = total_label("ภาษี :", "Label5");
  amount_total_ = total_label("รวมเงิน", "Label15");
  totals->addStretch();
  layout->addLayout(totals);

  auto* buttons = new QHBoxLayout;
  auto button = [&](const char* caption, const char* name) {
    auto* b = new QPushButton(u(caption), this);
    b->setObjectName(name);
    buttons->addWidget(b);
    return b;
  };
  run_button_ = button("ประมวลผล", "Button1");
  report1_button_ = button(" รายงาน 1", "Button2");
  report2_button_ = button("รายงาน 2", "Button3");
  summary_button_ = button("สรุป", "Button4");
  QPushButton* close_button = button("เลิก", "Button5");
  buttons->addStretch();
  layout->addLayout(buttons);

  // Today's month, purchases, not filtered, by date; the reports wait for a first run.
  const QDate today = QDate::currentDate();
  from_picker_->setDate(QDate(today.year(), today.month(), 1));
  to_picker_->setDate(toolkit::forms::MonthEndOf(today));
  updating_ = true;
  side_group_->SetItemIndex(0);
  filter_group_->SetItemIndex(1);
  order_group_->SetItemIndex(0);
  updating_ = false;
  setWindowTitle(u("รายงานขาย ") + u("สินค้าที่ขายได้"));
  // Needs both the report and the buttons, so it can run no earlier than this.
  UpdateButtons();
  resize(900, 560);

  // The signals are connected after the starting values are set, so setting those values starts no
  // handler and no query.
  connect(run_button_, &QPushButton::clicked, this, &TrPro::Button1Click);
  connect(report1_button_, &QPushButton::clicked, this, &TrPro::Button2Click);
  connect(report2_button_, &QPushButton::clicked, this, &TrPro::Button3Click);
  connect(summary_button_, &QPushButton::clicked, this, &TrPro::Button4Click);
  connect(close_button, &QPushButton::clicked, this, &QWidget::close);
  connect(grid_, &QTableView::clicked, this,
          [this](const QModelIndex& i) { DBGrid4CellClick(i.row(), i.column()); });
  connect(side_group_, &toolkit::forms::RadioGroup::ItemIndexChanged, this, &TrPro::group1Click);
  connect(filter_group_, &toolkit::forms::RadioGroup::ItemIndexChanged, this,
          &TrPro::RadioGroup2Click);
  connect(order_group_, &toolkit::forms::RadioGroup::ItemIndexChanged, this,
          &TrPro::RadioGroup3Click);
  // The calendar's close-up and a double click; a date typed, or the field left, moves no
  // other date.
  connect(from_picker_, &toolkit::forms::ThaiDatePicker::CloseUp, this, &TrPro::Picker1CloseUp);
  connect(from_picker_, &toolkit::forms::ThaiDatePicker::DoubleClicked, this,
          &TrPro::Picker1DblClick);
}

TrPro::~TrPro() {
  // The pickers are deleted after this window's own members: a calendar they close then
  // must not call into a window half destroyed.
  for (QObject* picker : {static_cast<QObject*>(from_picker_), static_cast<QObject*>(to_picker_)})
    if (picker) disconnect(picker, nullptr, this, nullptr);
}

// Takes the side from the report and not from the radio group, so the title names the rows
// actually held, even after a change of side has failed.
QString TrPro::Title() const {
  return report_->side() == BoughtSoldSide::Bought ? u("สินค้าที่ ซื้อ ในช่วงเวลาที่กำหนด")
                                                   : u("สินค้าที่ ขาย ในช่วงเวลาที่กำหนด");
}

// Runs the report for the dates in the pickers. A failure is shown as a message and the rest still
// runs, so that the button comes back and the window shows whatever the report holds then.
void TrPro::Button1Click() {
  setWindowTitle(u("รายงาน  ") + Title() + u("  ") + u(" ...กำลังประมวลผล..."));
  run_button_->setVisible(false);
  try {
    // The wait cursor lives inside the try block, so it is gone before an error message opens.
    toolkit::forms::WaitCursor wait;
    report_->Run(DateKey(from_picker_->date()), DateKey(to_picker_->date()));
  } catch (const std::exception& e) {
    Ui().Message(u(e.what()), MessageKind::Error);
  }
  run_button_->setVisible(true);
  // Puts the filter choice back to unfiltered after a run. The flag keeps RadioGroup2Click from
  // taking this for a click and calling SetFiltered.
  updating_ = true;
  filter_group_->SetItemIndex(1);
  updating_ = false;
  static_cast<RowsModel*>(model_)->Reset();
  // Until a cell is clicked, the field shows the code that the report names as its first.
  filter_value_->setText(u(report_->first_code()));
  ShowTotals();
  UpdateButtons();
  setWindowTitle(u("รายงาน  ") + Title() + u("  "));
}

void TrPro::ShowTotals() {
  const BoughtSoldTotals& t = report_->totals();
  qty_total_->setText(Money(t.qty));
  tax_total_->setText(Money(t.tax));
  amount_total_->setText(Money(t.amount));
}

void TrPro::UpdateButtons() {
  // Report 2 and the summary are both grouped by the report's group field, so one condition
  // governs the two buttons.
  report1_button_->setEnabled(report_->report1_enabled());
  report2_button_->setEnabled(report_->report2_enabled());
  summary_button_->setEnabled(report_->report2_enabled());
}

// Filters the rows on the value of the clicked cell, then brings the caption, value, filter
// choice, grid, totals and buttons into line with the report.
void TrPro::DBGrid4CellClick(int row, int column) {
  // Keeps the column inside kColumns and the row from turning into a huge size_t when negative.
  if (row < 0 || column < 0 || column >= 6) return;
  const BoughtSoldColumn c = kColumns[column];
  // The text is read before the filter is applied. Afterwards the same row number may mean another
  // line or none: row 7 of 20 is gone if 3 rows remain.
  const QString value = model_->data(model_->index(row, column), Qt::DisplayRole).toString();
  try {
    report_->FilterOnCell(static_cast<size_t>(row), c);
  } catch (const std::exception& e) {
    Ui().Message(u(e.what()), MessageKind::Error);
    // Leaving here keeps the caption, value and totals that belong to the earlier state.
    return;
  }
  filter_caption_->setText(u(FilterCaption(c)));
  filter_value_->setText(value);
  updating_ = true;
  // Asks the report whether it is filtered rather than assuming that the click switched the filter
  // on.
  filter_group_->SetItemIndex(report_->filtered() ? 0 : 1);
  updating_ = false;
  static_cast<RowsModel*>(model_)->Reset();
  ShowTotals();
  UpdateButtons();
}

void TrPro::RadioGroup2Click() {
  if (updating_) return;
  // The report may decline to filter. The choice is then moved back to unfiltered below, under the
  // flag so that this handler does not run a second time for it.
  report_->SetFiltered(filter_group_->ItemIndex() == 0);
  if (!report_->filtered() && filter_group_->ItemIndex() == 0) {
    updating_ = true;
    filter_group_->SetItemIndex(1);
    updating_ = false;
  }
  static_cast<RowsModel*>(model_)->Reset();
  ShowTotals();
  UpdateButtons();
}

void TrPro::group1Click() {
  if (updating_) return;
  try {
    toolkit::forms::WaitCursor wait;
    // The new side may need a fetch, hence the wait cursor and the catch. After a failure the
    // grid, totals and buttons are refreshed all the same, from what the report still holds.
    report_->SetSide(side_group_->ItemIndex() == 1 ? BoughtSoldSide::Sold : BoughtSoldSide::Bought);
  } catch (const std::exception& e) {
    // The rows shown are still the other side's: so is the choice shown.
    updating_ = true;
    side_group_->SetItemIndex(report_->side() == BoughtSoldSide::Sold ? 1 : 0);
    updating_ = false;
    Ui().Message(u(e.what()), MessageKind::Error);
  }
  static_cast<RowsModel*>(model_)->Reset();
  ShowTotals();
  UpdateButtons();
}

void TrPro::RadioGroup3Click() {
  if (updating_) return;
  const int i = order_group_->ItemIndex();
  try {
    toolkit::forms::WaitCursor wait;
    // Index 1 is code and 2 is name; another index, also none selected, means date.
    report_->SetOrder(i == 1 ? BoughtSoldOrder::Code
                             : i == 2 ? BoughtSoldOrder::Name : BoughtSoldOrder::Date);
  } catch (const std::exception& e) {
    const BoughtSoldOrder o = report_->order();
    updating_ = true;
    // The inverse of the translation above, and it must change with it. It shows the order that
    // the report still has after a failed change.
    order_group_->SetItemIndex(o == BoughtSoldOrder::Code ? 1 : o == BoughtSoldOrder::Name ? 2 : 0);
    updating_ = false;
    Ui().Message(u(e.what()), MessageKind::Error);
  }
  // The totals are not refreshed, since a different order of the same rows changes no sum.
  static_cast<RowsModel*>(model_)->Reset();
  UpdateButtons();
}

// Connected to the start calendar alone; closing the end calendar changes no other date.
void TrPro::Picker1CloseUp() {
  toolkit::forms::ProposeMonthEnd(*from_picker_, *to_picker_);
}

// Report 1 prints the plain lines, report 2 the lines under product headings, and the summary the
// headings without lines.
void TrPro::Button2Click() { toolkit::report::ShowPreview(MakeReport(false, true), this); }
void TrPro::Button3Click() { toolkit::report::ShowPreview(MakeReport(true, true), this); }
void TrPro::Button4Click() { toolkit::report::ShowPreview(MakeReport(true, false), this); }

// Builds all three printed forms from one layout. The grouped flag adds a product heading, and
// with_details decides whether the lines print. The rows and totals are those the window shows
// now, with its filter applied.
std::unique_ptr<toolkit::report::Report> TrPro::MakeReport(bool grouped, bool with_details) const {
  using namespace toolkit::report;
  auto report = std::make_unique<Report>();
  // The preview window says which report it shows; the page prints the title as it is.
  report->title = u("รายงาน ") + Title();
  const QString printed_title = grouped ? u("รายงาน") : u("รายงาน ");
  // The period comes from the report's own keys and not from the pickers, which the user may have
  // moved since the run.
  const QString subtitle = Title() + u(" ระหว่างวันที่ ") + KeyText(report_->begin_key()) +
                           u(" ถึงวันที่ ") + KeyText(report_->end_key());
  constexpr int kLeft = Qt::AlignLeft | Qt::AlignVCenter;
  constexpr int kRight = Qt::AlignRight | Qt::AlignVCenter;
  constexpr int kCentre = Qt::AlignHCenter | Qt::AlignVCenter;
  // Returns the new label so that a caller can go on to adjust it, as the bold title does.
  auto label = [](ReportBand& band, const QString& name, const QString& text, QRectF rect,
                  int alignment, double points) -> LabelItem& {
    auto& item = band.Add<LabelItem>(name, rect, text);
    item.alignment = alignment;
    item.font.points = points;
    return item;
  };

  // Items are placed between 10 and 200 across the page. Those at the right edge end on 200, such
  // as 120 + 80 for the print time here.
  ReportBand& header = report->AddBand(BandKind::PageHeader, "PageHeaderBand1", 24);
  label(header, "QRLabel1", printed_title, QRectF(10, 2, 190, 8), kCentre, 18).font.bold = true;
  label(header, "QRLabel2", subtitle, QRectF(10, 11, 190, 6), kCentre, 14);
  auto& now = header.Add<SystemDataItem>("QRSysData1", QRectF(120, 18, 80, 5),
                                         SystemDataItem::Kind::DateTime);
  now.alignment = kRight;

  ReportBand& columns = report->AddBand(BandKind::ColumnHeader, "ColumnHeaderBand1", 8);
  // The captions are left out in one case, grouped without lines, where there would be no columns
  // below them.
  columns.enabled = !grouped || with_details;
  struct Col {
    const char* caption;
    const char* field;
    double x, w;
    bool number;
  };
  // Each column starts where the one before it ends: 10 + 28 = 38, 38 + 62 = 100, and so on to 168
  // + 32 = 200. A changed width has to be carried through the starting points after it.
  const Col cols[] = {{"รหัสสินค้า", "pro_no", 10, 28, false},
                      {"สินค้า", "pro_name", 38, 62, false},
                      {"เลขใบส่งของ", "inv_no", 100, 28, false},
                      {"ว.ด.ป.ส่งของ", "inv_date", 128, 22, false},
                      {"จำนวน", "pro_qty", 150, 18, true},
                      {"จำนวนเงิน", "price", 168, 32, true}};
  ReportBand& detail = report->AddBand(BandKind::Detail, "DetailBand1", 6);
  // In the summary the band is still built with its fields but switched off, so the code below
  // need not treat that form apart.
  detail.enabled = with_details;
  for (const Col& c : cols) {
    const int a = c.number ? kRight : kLeft;
    // Caption and field share starting point, width and alignment, which keeps the heading exactly
    // over its column.
    label(columns, QString("cap_") + c.field, u(c.caption), QRectF(c.x, 1, c.w, 6), a, 13);
    auto& field = detail.Add<FieldItem>(QString("fld_") + c.field, QRectF(c.x, 0.5, c.w, 5),
                                        c.field, c.number ? kMoney : "");
    field.alignment = a;
    field.font.points = 13;
  }
  if (grouped) {
    // The field to group by is asked of the report, while the heading prints the product's name
    // and code whichever field that is.
    ReportGroup& g = report->AddGroup(u(report_->group_field()), "QRGroup1", 7, "QRBand1", 0);
    label(*g.header, "QRLabel10", u("** ชื่อสินค้า"), QRectF(10, 1, 25, 5), kLeft, 13);
    auto& name = g.header->Add<FieldItem>("QRDBText10", QRectF(36, 1, 80, 5), "pro_name");
    name.font.points = 13;
    label(*g.header, "QRLabel11", u("รหัสสินค้า"), QRectF(120, 1, 25, 5), kLeft, 13);
    auto& code = g.header->Add<FieldItem>("QRDBText11", QRectF(146, 1, 40, 5), "pro_no");
    code.font.points = 13;
  }
  // Amount and tax print when above zero.
  const BoughtSoldTotals& t = report_->totals();
  ReportBand& summary = report->AddBand(BandKind::Summary, "SummaryBand1", 14);
  label(summary, "QRLabel20", u("รวมเงิน"), QRectF(128, 1, 30, 6), kRight, 14);
  // A zero or negative sum leaves the space blank, but its caption still prints. The test uses the
  // fixed-point value itself, not the formatted text.
  label(summary, "QRLabel21", t.amount.units() > 0 ? Money(t.amount) : QString(), QRectF(158, 1, 42, 6),
        kRight, 14);
  label(summary, "QRLabel22", u("ภาษี"), QRectF(128, 7, 30, 6), kRight, 14);
  label(summary, "QRLabel23", t.tax.units() > 0 ? Money(t.tax) : QString(), QRectF(158, 7, 42, 6),
        kRight, 14);

  ReportBand& footer = report->AddBand(BandKind::PageFooter, "PageFooterBand1", 10);
  // The status legend goes with report 2 alone; the plain list and the summary print just the page
  // number.
  if (grouped && with_details)
    label(footer, "QRLabel30", u("สถานะ  0:ยังไม่ดำเนินการ  1:รับเงินแล้ว  2:รอเรียกเก็บ"),
          QRectF(10, 1, 130, 5), kLeft, 12);
  auto& page = footer.Add<SystemDataItem>("QRSysData2", QRectF(160, 1, 40, 5),
                                          SystemDataItem::Kind::PageNumber, u("หน้า "));
  page.alignment = kRight;

  // The rows live as long as the report: its data source is borrowed.
  std::shared_ptr<RowsDataSource> rows = ReportRows(report_->visible_rows());
  report->SetDataSource(rows.get());
  // This callback does nothing when called; its captured copy of the shared pointer keeps the rows
  // alive. SetDataSource was given a bare pointer, so replacing the callback would free the rows
  // while the report still points to them.
  report->after_preview = [rows](Report&) {};
  return report;
}

}  // namespace app::reports
