/*
 * Builds the salesperson commission window, reads its rows through a commission store and lays out
 * the printed list. The choice handlers put the widgets in order and then call Run; RunQuery does
 * the reading. It first opens the documents, then totals the rows shown, and last refills the
 * names when everyone is listed. The held-off flag keeps reads from starting until the process
 * button has been pressed. The totals, the rows flag and the date kind describe the rows last
 * read, and the printed report takes its figures from them, not from the present choices.
 */
#include "app/reports/commission_list.h"

#include <QGroupBox>
#include <QHBoxLayout>

#include "platform/dataset/fields.h"
#include "toolkit/forms/dialogs.h"
#include "toolkit/forms/later_panels.h"
#include "toolkit/forms/month_end.h"
#include "toolkit/forms/radio_group.h"
#include "toolkit/report/picture_format.h"

namespace app::reports {

namespace pr = toolkit::report;
using toolkit::forms::RadioGroup;

namespace {

const char* const kOneNeedsRows = "ประมวลผลทั้งหมดก่อน หากพบข้อมูลจึงสามารถเลือกเฉพาะรายได้.";

}  // namespace

TfSaleR::TfSaleR(const ReportContext& context, QWidget* parent)
    : TfSaleR(std::make_unique<SqlCommissionStore>(context), parent) {}

// The store is moved into the frame first, and store_ is then bound to the frame's object. The
// cast holds because this constructor accepts nothing but a CommissionStore.
TfSaleR::TfSaleR(std::unique_ptr<CommissionStore> store, QWidget* parent)
    : TReportWindow(std::move(store), Options{true, 1}, parent),
      store_(static_cast<CommissionStore&>(Store())) {
  setObjectName("fSaleR");
  setWindowTitle(U(" ผลงานพนักงานขาย"));
  radio_group2_ = new RadioGroup(U(" เลือกตาม"), {U("ว.ด.ป.ที่ส่งของ"), U("ว.ด.ป.ที่ครบชำระ")}, this, 1);
  radio_group2_->setObjectName("RadioGroup2");
  radio_group1_ = new RadioGroup(U(" แสดง "), {U("0. ทั้งหมด"), U("1. เฉพาะราย")}, this, 1);
  radio_group1_->setObjectName("RadioGroup1");
  auto* box = new QGroupBox(U(" ชื่อพนักงานต้องการให้แสดง "), this);
  box->setObjectName("GroupBox1");
  auto* box_layout = new QHBoxLayout(box);
  combo_box1_ = new QComboBox(box);
  combo_box1_->setObjectName("ComboBox1");
  combo_box1_->setMinimumWidth(180);
  combo_box1_->hide();
  box_layout->addWidget(combo_box1_);
  toolkit::forms::ShownLater(*combo_box1_);
  ChoicesRow()->insertWidget(0, radio_group2_);
  ChoicesRow()->addWidget(radio_group1_);
  ChoicesRow()->addWidget(box);
  FromLabel()->setObjectName("Label1");
  FromLabel()->setText(U("วันที่ส่งของตั้งแต่"));
  ReportButtonInPlaceOfCancel(U("&รายงาน"));
  label3_ = AddTotal(U("รวมเงินที่ขายสินค้า"), "Label6", "Label3");
  label4_ = AddTotal(U("รวมเงินค่าคอมมิสชั่น"), "Label5", "Label4");
  // The grid below and the printed list both name value_com, which is not among the fields the
  // store's rows carry.
  AddCommissionField(Query1());
  SetGridColumns({{"INV_NO", U("เลขใบสำคัญ")},
                  {"INV_DATE", U("วันที่ส่งของ")},
                  {"DUE_DATE", U("วันครบชำระ")},
                  {"SALE_NAME", U(" ชื่อพนักงานขาย")},
                  {"TOTAL", U("จำนวนเงิน")},
                  {"SALE_COM", U("อัตราคอมฯ")},
                  {"value_com", U("เงินค่าคอมฯ")},
                  {"CUST_NAME", U("ชื่อลูกค้า")},
                  {"SALE_NO", U("รหัสพนักงานขาย")}});
  // Connected after the combo box and the total labels exist, because the handlers reach them
  // through SetAll and RunQuery.
  connect(radio_group1_, &RadioGroup::ItemIndexChanged, this, [this](int) { RadioGroup1Click(); });
  connect(radio_group2_, &RadioGroup::ItemIndexChanged, this, [this](int) { RadioGroup2Click(); });
  // Qt emits activated for a choice by the user, not for changes made in code, so refilling the
  // names does not start a run.
  connect(combo_box1_, QOverload<int>::of(&QComboBox::activated), this, [this](int) { ComboBox1Change(); });
  OnCloseUp(Picker1(), [this] { Picker1CloseUp(); });
  connect(Picker1(), &ThaiDatePicker::Clicked, this, [this] { Picker1Click(); });
  connect(Grid(), &QTableView::clicked, this, [this](const QModelIndex& i) { DBGrid1CellClick(i.row()); });
  const QDate today = ReportToday();
  // The period starts as the whole current month: on 14 February 2023 it is 1 to 28 February.
  Picker1()->setDate(QDate(today.year(), today.month(), 1));
  Picker2()->setDate(toolkit::forms::MonthEndOf(today));
}

// Puts both choices on their first item with signals blocked, so that opening the window calls no
// click handler. Once a run has been asked for, the user's choices are left alone.
void TfSaleR::OnFirstActivation() {
  ReportButton(1)->setVisible(true);
  if (!held_off_) return;
  QSignalBlocker block1(radio_group1_), block2(radio_group2_);
  radio_group1_->SetItemIndex(0);
  radio_group2_->SetItemIndex(0);
}

// Blocked signals keep the index change from entering RadioGroup1Click, which would run a second
// time; the callers go on to run themselves. Clearing the names is harmless because a run for
// everyone fills them again.
void TfSaleR::SetAll() {
  QSignalBlocker block(radio_group1_);
  radio_group1_->SetItemIndex(0);
  combo_box1_->clear();
  combo_box1_->hide();
}

void TfSaleR::SpeedButton3Click() {
  // Must be cleared before the inherited click, since RunQuery reads nothing while it is set.
  // Going back to everyone makes the coming run refill the names.
  held_off_ = false;
  SetAll();
  TReportWindow::SpeedButton3Click();
}

void TfSaleR::RadioGroup2Click() {
  // The listed names were gathered under the other date kind, so the choice of one salesperson is
  // dropped before the new run.
  SetAll();
  FromLabel()->setText(radio_group2_->ItemIndex() == 1 ? U("วันที่ครบชำระตั้งแต่") : U("วันที่ส่งของตั้งแต่"));
  Run();
}

void TfSaleR::RadioGroup1Click() {
  if (radio_group1_->ItemIndex() == 1) {
    // The flag is false before the first run and after one without rows. The choice then falls
    // back to everyone, and the Run below works with that choice.
    if (has_rows_) {
      combo_box1_->show();
    } else {
      SetAll();
      toolkit::forms::Ui().Message(U(kOneNeedsRows));
    }
  } else {
    SetAll();
  }
  Run();
}

void TfSaleR::DBGrid1CellClick(int row) {
  if (!Query1().Active() || Query1().IsEmpty() || row < 0) return;
  // Record numbers count from 1 and grid rows from 0, so a click on row 0 goes to record 1.
  Query1().SetRecNo(row + 1);
  const auto& f = Query1().FieldByName("INV_NO");
  if (f.IsNull() || f.AsString().empty()) return;
  toolkit::forms::Ui().Message(U("หมายเลขใบส่งของ = ") + QString::fromStdString(f.AsString()));
}

void TfSaleR::ShowTotals() {
  label3_->setText(Total(totals_.sales));
  label4_->setText(Total(totals_.commission));
}

void TfSaleR::ShowRowsTotals(const CommissionTotals& totals) {
  totals_ = totals;
  // Taken from the data set's present state, so call this after the read has succeeded or failed,
  // not before.
  has_rows_ = Query1().Active() && !Query1().IsEmpty();
  ShowTotals();
}

void TfSaleR::RunQuery() {
  if (held_off_) {
    ShowTotals();
    return;
  }
  const bool due = radio_group2_->ItemIndex() == 1;
  const bool one = radio_group1_->ItemIndex() == 1;
  // The totals and the rows flag stay those of the rows shown whatever fails: rows kept
  // keep theirs, rows gone (let go by the store, or not walked whole) leave none, and the
  // rows are totalled before the names are read.
  try {
    store_.OpenDocuments(due, one, combo_box1_->currentText().toStdString(), BeginKey(), EndKey());
    RowsRead();
    // Set after the read has succeeded, so a failed switch of date kind does not change the
    // heading printed over rows that were kept.
    due_read_ = due;
    ShowRowsTotals(TotalsOfRowsShown(&SumCommission));
  } catch (...) {
    if (!Query1().Active()) ShowRowsTotals({});
    throw;
  }
  // A run for one salesperson leaves the list as it is, so the other names stay available and the
  // chosen one stays selected.
  if (!one) {
    const std::vector<std::string> names = store_.SalespersonNames(due, BeginKey(), EndKey());
    QSignalBlocker block(combo_box1_);
    combo_box1_->clear();
    for (const std::string& name : names) combo_box1_->addItem(QString::fromStdString(name));
    // The first name is selected at once, so switching to one salesperson has a name to read by;
    // -1 means that no name was found.
    combo_box1_->setCurrentIndex(combo_box1_->count() > 0 ? 0 : -1);
  }
}

// Gives no report for another button or when no rows are open. The figures come from totals_, so
// paper and screen agree.
std::unique_ptr<pr::Report> TfSaleR::MakeReport(int button) {
  if (button != 1 || !Query1().Active()) return nullptr;
  const QString money = QStringLiteral("###,###,##0.00"), sum = QStringLiteral("##,###,##0.00");
  const std::vector<ReportColumn> columns = {{U("เลขใบสำคัญ"), "INV_NO", 26, {}, {}},
                                             {U("ชื่อพนักงานขาย"), "SALE_NAME", 38, {}, {}},
                                             {U("จำนวนเงิน"), "TOTAL", 25, sum, {}},
                                             {U("อัตราคอมฯ"), "SALE_COM", 18, money, {}},
                                             {U("เงินค่าคอมฯ"), "value_com", 22, money, {}},
                                             {U("หมายเหตุ"), QString(), 66, {}, "Remarks"}};
  auto report = ListReport(U("ผลงานพนักงานขาย"), columns, false, "QRLabel1");
  const double width = report->page().PaperSize().width() - 20;
  pr::ReportBand& header = *report->Band(pr::BandKind::PageHeader);
  // Room for two centred lines: the title from 1 to 10 and the period from 11 to 18.
  header.height = 20;
  if (auto* t = report->Find<pr::LabelItem>("QRLabel1")) {
    t->rect = QRectF(0, 1, width, 9);
    t->alignment = Qt::AlignHCenter | Qt::AlignVCenter;
  }
  // The date kind and the period the rows were read for, whatever was chosen since.
  auto& range = header.Add<pr::LabelItem>(
      "QRLabel7", QRectF(0, 11, width, 7),
      (due_read_ ? U("วันที่ครบชำระ ตั้งแต่วันที่ ") : U("วันที่ส่งของ ตั้งแต่วันที่ ")) +
          QString::fromStdString(RowsStartText()) + U(" ถึงวันที่  ") +
          QString::fromStdString(RowsEndText()));
  range.font = pr::ReportFont{"EucrosiaUPC", 14};
  range.alignment = Qt::AlignHCenter | Qt::AlignVCenter;
  pr::ReportBand& detail = *report->Band(pr::BandKind::Detail);
  // A rule to write remarks on, repeated with the detail band. value_com is 22 wide, so an offset
  // of 23 starts the rule 1 inside the 66-wide remarks column, and its width of 64 leaves 1 free
  // at the right.
  auto& blank = detail.Add<pr::LabelItem>("QRLabel13", QRectF(ColumnLeft(columns, "value_com") + 23, 0, 64, 6),
                                          QStringLiteral("____________________________________"));
  blank.font = pr::ReportFont{"CordiaUPC", 12};
  // The totals in a box at the foot of every page.
  pr::ReportBand& footer = *report->Band(pr::BandKind::PageFooter);
  footer.height = 18;
  footer.Add<pr::ShapeItem>("FooterBox", QRectF(0, 0.5, width - 45, 15), pr::ShapeItem::Kind::Rectangle);
  const std::pair<const char*, std::pair<const char*, Fixed4>> lines[] = {
      {"รวมเงินที่ขายสินค้า", {"QRLabel9", totals_.sales}},
      {"รวมเงินค่าคอมมิสชั่น", {"QRLabel14", totals_.commission}}};
  // The captions start at 1.5 and 8.5 and are 6 high, so the second ends at 14.5, inside the box
  // that ends at 15.5. A third line would need a taller box and footer.
  double y = 1.5;
  for (const auto& [caption_text, figure] : lines) {
    auto& caption = footer.Add<pr::LabelItem>(QString(figure.first) + "Caption", QRectF(2, y, 50, 6), U(caption_text));
    caption.font = pr::ReportFont{"EucrosiaUPC", 13, true};
    auto& value = footer.Add<pr::LabelItem>(figure.first, QRectF(55, y, 40, 6), Total(figure.second));
    value.font = pr::ReportFont{"CordiaUPC", 12, true};
    value.alignment = Qt::AlignRight | Qt::AlignVCenter;
    y += 7;
  }
  if (auto* page = footer.Find("PageNumber")) page->rect.moveTop(9);
  return report;
}

}  // namespace app::reports
