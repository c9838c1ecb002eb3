/*
 * Runs the purchase and sale history window in its three forms, by product, by party and by
 * product group, which share one class and branch on by_. The choices and the search panel settle
 * what chosen_ holds; RunQuery passes it with the period and sort order to the store, then sums
 * the rows it got. MakeReport prints from those same rows and the stored totals, so it depends on
 * a run having come first. The search list has its own dataset, whose current row and the grid's
 * highlight can differ until ListToHighlight brings them together.
 */
#include "app/reports/history_report.h"

#include <QHBoxLayout>
#include <QScopedValueRollback>
#include <QVBoxLayout>

#include "platform/dataset/fields.h"
#include "toolkit/forms/dataset_grid_model.h"
#include "toolkit/forms/dialogs.h"
#include "toolkit/forms/later_panels.h"
#include "toolkit/forms/month_end.h"
#include "toolkit/forms/radio_group.h"
#include "toolkit/report/picture_format.h"

namespace app::reports {

namespace pr = toolkit::report;
using toolkit::forms::RadioGroup;

namespace {

const char* const kRunning = " ...กำลังประมวลผล...";
const char* const kNothingFound = "ไม่พบข้อมูลที่ค้นหา...";

}  // namespace

// The store is moved into the base, which is built first, so Store() can already be called for
// store_. The downcast holds because this constructor accepts nothing but a HistoryStore.
THistoryWindow::THistoryWindow(std::unique_ptr<HistoryStore> store, HistoryBy by,
                               QWidget* parent)
    : TReportWindow(std::move(store), Options{true, 1}, parent),
      store_(static_cast<HistoryStore&>(Store())),
      by_(by) {
  const bool party = by == HistoryBy::Party, group = by == HistoryBy::Group;
  setObjectName(party ? "rep_history_na" : group ? "rep_history_group" : "rep_history_pro");
  setWindowTitle(party ? U("ประวัติการซื้อ-ขายสินค้า (โดยชื่อลูกค้า)") : U(" ประวัติการซื้อ"));
  RunButton()->setText(U("ประมวลผล"));
  TReportWindow::ReportButton(1)->setText(U("รายงาน"));
  Grid()->setObjectName("DBGrid4");
  group1_ = new RadioGroup(U("  สินค้าที่..... "), {U("ซื้อ"), U("ขาย")}, this, 2);
  group1_->setObjectName("group1");
  radio_group2_ = new RadioGroup(
      U("  สินค้า  "),
      group ? QStringList{U("กลุ่มทั้งหมด"), U("เฉพาะกลุ่ม")} : QStringList{U("ทั้งหมด"), U("เฉพาะราย")},
      this, 2);
  radio_group2_->setObjectName("RadioGroup2");
  group_box1_ = new QGroupBox(party ? U("  ค้นหาชื่อผู้ขาย") : group ? U("   ค้นหากลุ่มสินค้า   ")
                                                               : U("  ค้นหาชื่อสินค้า  "),
                              this);
  group_box1_->setObjectName("GroupBox1");
  auto* box = new QHBoxLayout(group_box1_);
  if (group) box->addWidget(new QLabel(U("กลุ่มสินค้าที่ต้องการค้นหา"), group_box1_));
  edit1_ = new QLineEdit(group_box1_);
  edit1_->setObjectName("Edit1");
  OnEnter(edit1_, [this] { Edit1KeyPress(); });
  box->addWidget(edit1_);
  button2_ = new QPushButton(U("ค้นหา"), group_box1_);
  button2_->setObjectName("Button2");
  button2_->setVisible(!group);  // the group is typed; nothing offers a list of groups
  box->addWidget(button2_);
  radio_group3_ = new RadioGroup(U(" เรียงลำดับโดย "),
                                 {U("วันที่"), U("เลขใบสำคัญ"), U("จำนวน"), U("ราคา")}, this, 2);
  radio_group3_->setObjectName("RadioGroup3");
  ChoicesRow()->addWidget(group1_);
  ChoicesRow()->addWidget(radio_group2_);
  ChoicesRow()->addWidget(group_box1_);
  ChoicesRow()->addWidget(radio_group3_);

  TotalsPanel()->setObjectName("Panel3");
  label13_ = AddTotal(U("จำนวน / หน่วย :"), "Label12", "Label13");
  label15_ = AddTotal(U("รวมเงิน"), "Label14", "Label15");
  label5_ = AddTotal(U("ภาษี :"), "Label4", "Label5");
  // AddTotal returns the value label only, so its caption is found by object name. Both are
  // hidden, and ShowTotals fills just the quantity and amount.
  label4_ = TotalsPanel()->findChild<QLabel*>("Label4");
  label4_->hide();
  label5_->hide();

  // The search panel: the list of products or parties to pick one from.
  panel1_ = new QWidget(this);
  panel1_->setObjectName("Panel1");
  auto* panel = new QVBoxLayout(panel1_);
  panel->addWidget(new QLabel(U("ค้นหาข้อมูลโดยรหัส"), panel1_));
  radio_group1_ = new RadioGroup(U("  โดย    "), {U("รหัส"), U("ชื่อ")}, panel1_, 2);
  radio_group1_->setObjectName("RadioGroup1");
  // Searching by name is the default. It is set before ItemIndexChanged is connected, so it does
  // not pull the focus into Edit2.
  radio_group1_->SetItemIndex(1);
  panel->addWidget(radio_group1_);
  edit2_ = new QLineEdit(panel1_);
  edit2_->setObjectName("Edit2");
  OnEnter(edit2_, [this] { Edit2KeyPress(); });
  panel->addWidget(edit2_);
  list_grid_ = new QTableView(panel1_);
  list_grid_->setObjectName("DBGrid1");
  list_model_ = NewReportGridModel(list_grid_);
  list_source_.SetDataSet(&store_.List());
  list_model_->SetDataSource(&list_source_);
  list_model_->SetColumns({{CodeField(), U("รหัส"), {}, {}}, {NameField(), U("ชื่อ"), {}, {}}});
  list_grid_->setModel(list_model_);
  list_grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
  toolkit::forms::KeepRowsInView(*list_grid_);
  panel->addWidget(list_grid_);
  auto* back = new QPushButton(U("กลับ"), panel1_);
  back->setObjectName("Button1");
  panel->addWidget(back);
  panel1_->hide();
  if (auto* main = qobject_cast<QVBoxLayout*>(layout())) main->insertWidget(1, panel1_);
  toolkit::forms::ShownLater(*panel1_);

  AddHistoryCalcField(Query1());
  connect(group1_, &RadioGroup::ItemIndexChanged, this, [this](int) { Group1Click(); });
  connect(radio_group2_, &RadioGroup::ItemIndexChanged, this, [this](int) { RadioGroup2Click(); });
  connect(radio_group3_, &RadioGroup::ItemIndexChanged, this, [this](int) { RadioGroup3Click(); });
  connect(radio_group1_, &RadioGroup::ItemIndexChanged, this, [this](int) { edit2_->setFocus(); });
  connect(button2_, &QPushButton::clicked, this, [this] { Button2Click(); });
  connect(back, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(list_grid_, &QTableView::clicked, this, [this](const QModelIndex& i) { DBGrid1CellClick(i.row()); });
  // setModel gives the view a new selection model, so this connection has to come after it.
  // Setting another model later would leave the connection on the old selection model, and the
  // arrows would no longer fill Edit2.
  connect(list_grid_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& i) { DBGrid1RowReached(i.row()); });
  OnCloseUp(Picker1(), [this] { Picker1CloseUp(); });
  connect(Picker1(), &ThaiDatePicker::DoubleClicked, this, [this] { Picker1DblClick(); });

  // The first and last day of this month.
  const QDate today = ReportToday();
  Picker1()->setDate(QDate(today.year(), today.month(), 1));
  Picker2()->setDate(toolkit::forms::MonthEndOf(today));
  {
    // The signal is already connected, and letting it through would run Group1Click and read the
    // list from the store during construction. OnFirstActivation makes that call instead.
    QSignalBlocker block(group1_);
    group1_->SetItemIndex(0);
  }
  {
    QSignalBlocker block(radio_group2_);
    radio_group2_->SetItemIndex(0);
  }
  move(party ? 1 : 0, party ? 1 : 0);
}

// list_source_ is a member and is destroyed right after this body, while the grid and its model
// are child widgets' objects that live until the QWidget base goes. Unhooking the model first,
// then the dataset, leaves neither holding a pointer to something already destroyed.
THistoryWindow::~THistoryWindow() {
  list_model_->SetDataSource(nullptr);
  list_source_.SetDataSet(nullptr);
}

// Only index 1 means sales; index 0 and a group with nothing selected both count as purchases.
bool THistoryWindow::Purchases() const { return group1_->ItemIndex() != 1; }

QString THistoryWindow::Title() const {
  const bool p = Purchases();
  switch (by_) {
    case HistoryBy::Product:
      return p ? U(" ประวัติการซื้อ (โดยชื่อสินค้า)") : U(" ประวัติการขาย (โดยชื่อสินค้า");
    case HistoryBy::Party:
      // Both close their bracket, as the captions of a run always had them.
      return p ? U(" ประวัติการซื้อ (โดยชื่อลูกค้า)") : U(" ประวัติการขาย (โดยชื่อลูกค้า)");
    case HistoryBy::Group:
      return p ? U(" ประวัติการซื้อ (โดยกลุ่มสินค้า)") : U(" ประวัติการขาย (โดยกลุ่มสินค้า)");
  }
  return {};
}

// These names serve both as the search grid's columns and as the fields that lookups and ListText
// read, so the list the store opens must have them in each mode.
const char* THistoryWindow::CodeField() const { return by_ == HistoryBy::Party ? "cust_No" : "Pro_No"; }
const char* THistoryWindow::NameField() const {
  return by_ == HistoryBy::Party ? "cust_Name" : "Pro_Name";
}

// Gives an empty string when the list is closed, has no rows or holds null in the field, so
// callers can read it without testing the list first.
std::string THistoryWindow::ListText(const char* field) const {
  if (!store_.List().Active() || store_.List().IsEmpty()) return {};
  const auto& f = store_.List().FieldByName(field);
  return f.IsNull() ? std::string() : f.AsString();
}

// The group window has no list, as its group is typed. For the others both remembered choices are
// dropped before the read: panel_choice_ is only a row position, and row 4 of the new list may be
// another product.
void THistoryWindow::LoadList() {
  if (by_ == HistoryBy::Group) return;
  // A list read again may hold other rows, or the name chosen at another place.
  choice_.Forget();
  panel_choice_.Forget();
  Guarded([this] { store_.OpenList(by_, Purchases()); });
}

// What the run filters by differs from what is shown. For a product row with code "P010" and name
// "Rice", Edit1 shows "Rice" and chosen_ becomes "P010"; for a party both are the name. With a
// closed or empty list, Edit1 and chosen_ are emptied and no choice is remembered.
void THistoryWindow::TakeListRow() {
  const std::string name = ListText(NameField());
  const std::string key = by_ == HistoryBy::Party ? name : ListText(CodeField());
  edit1_->setText(QString::fromStdString(name));
  chosen_ = key;
  if (store_.List().Active() && !store_.List().IsEmpty())
    choice_.Choose(key, name);
  else
    choice_.Forget();
}

// The result doubles as a column index of list_model_, so it must match the order given to
// SetColumns: code first, name second.
int THistoryWindow::SearchColumn() const { return radio_group1_->ItemIndex() == 0 ? 0 : 1; }

void THistoryWindow::ShowListRow() {
  // Moving the highlight emits currentRowChanged at once, which calls DBGrid1RowReached. The flag
  // makes that handler return, otherwise showing the list's own row would overwrite Edit2 and
  // count as a choice by the user. The rollback clears the flag on every way out.
  const QScopedValueRollback<bool> showing(showing_list_row_, true);
  QItemSelectionModel* selection = list_grid_->selectionModel();
  const int row = list_model_->CurrentRow();
  if (row < 0)
    selection->clear();
  else
    selection->setCurrentIndex(list_model_->index(row, 0),
                               QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// The arrow keys move only the grid's highlight, not the dataset. If the list stands on row 2 and
// the arrows have reached row 5, this moves the list to row 5. It does nothing when the list is
// closed, no row is highlighted or both already agree.
void THistoryWindow::ListToHighlight() {
  const QModelIndex at = list_grid_->selectionModel()->currentIndex();
  if (!store_.List().Active() || !at.isValid() || at.row() == list_model_->CurrentRow()) return;
  list_model_->SetCurrentRow(at.row());
  ShowListRow();  // the grid's highlight on the list's row, wherever the list moved
}

void THistoryWindow::OnFirstActivation() {
  {
    // Unblocked, a changed index would run RadioGroup3Click, which enables the report button and,
    // in the party window, replaces the caption.
    QSignalBlocker block(radio_group3_);
    radio_group3_->SetItemIndex(0);
  }
  panel1_->hide();
  TReportWindow::ReportButton(1)->setEnabled(false);
  edit1_->setReadOnly(false);
  button2_->setEnabled(false);
  {
    // Group1Click is called explicitly below, so the signal is held back to avoid reading the list
    // twice when the index changes.
    QSignalBlocker block(group1_);
    group1_->SetItemIndex(0);
  }
  // The party window keeps its form's caption until a choice or a run.
  const QString caption = windowTitle();
  Group1Click();
  if (by_ == HistoryBy::Party) setWindowTitle(caption);
  // Group1Click has just enabled the button, so it has to be disabled again here, after the call.
  TReportWindow::ReportButton(1)->setEnabled(false);
}

// Adapts the captions, the grid columns and the search list to purchases or sales. It reads no
// history: rows already fetched are still described by purchases_read_, which only a run changes.
void THistoryWindow::Group1Click() {
  const bool p = Purchases();
  setWindowTitle(Title());
  const QString party_title = p ? U("ชื่อผู้ขาย") : U("ชื่อลูกค้า");
  std::vector<std::pair<std::string, QString>> columns;
  if (by_ == HistoryBy::Party) {
    group_box1_->setTitle(p ? U("  ค้นหาชื่อผู้ขาย") : U("  ค้นหาชื่อลูกค้า"));
    radio_group2_->setTitle(p ? U("ผู้ขาย") : U("ลูกค้า"));
    columns = {{"cust_name", party_title}, {"pro_name", U("ชื่อสินค้า")}, {"inv_no", U("เลขที่ใบสำคัญ")},
               {"inv_date", U("วันที่")},  {"pro_qty", U("จำนวน")},      {"m_price", U("ราคา")}};
  } else {
    columns = {{"pro_name", U("ชื่อสินค้า")}, {"cust_name", party_title}};
    if (by_ == HistoryBy::Group) columns.push_back({"pro_group", U("กลุ่มสินค้า")});
    for (auto c : std::vector<std::pair<std::string, QString>>{{"inv_no", U("เลขที่ใบสำคัญ")},
                                                              {"inv_date", U("วันที่")},
                                                              {"pro_qty", U("จำนวน")},
                                                              {"m_price", U("ราคา")},
                                                              {"pro_no", U("รหัสสินค้า")}})
      columns.push_back(std::move(c));
  }
  SetGridColumns(columns);
  LoadList();
  TReportWindow::ReportButton(1)->setEnabled(true);
}

// A name can be typed or searched for only when one item is asked for. Edit1 keeps its text when
// switched to all, and RunQuery tells the store through its own flag whether one item is wanted.
void THistoryWindow::RadioGroup2Click() {
  const bool one = radio_group2_->ItemIndex() == 1;
  edit1_->setReadOnly(!one);
  button2_->setEnabled(one);
}

// Nothing is sorted here; the next run reads the index and passes it to the store.
void THistoryWindow::RadioGroup3Click() {
  if (by_ == HistoryBy::Party) setWindowTitle(U("รายงานขาย  ") + "  " + U(kRunning));
  TReportWindow::ReportButton(1)->setEnabled(true);
}

// Settles chosen_ in one of three ways, then runs. A group is taken as typed. A name still
// standing as a choice left it uses the remembered key, so the second of two products called
// "Bolt" stays the second. Other text is looked up by its beginning, and TakeListRow then puts the
// full name of the row into Edit1: "Bo" may become "Bolt".
void THistoryWindow::Edit1KeyPress() {
  const std::string text = edit1_->text().toStdString();
  if (by_ == HistoryBy::Group) {
    chosen_ = text;
  } else if (const auto held = choice_.HeldBy(text)) {
    // The name a choice left there: that row, never a twin or a longer name before it.
    chosen_ = *held;
  } else {
    LocatePrefix(store_.List(), NameField(), text);
    TakeListRow();
  }
  SpeedButton3Click();
  edit1_->setFocus();
}

// The highlight starts on the row where the list already stands, so going back without any search
// takes that row.
void THistoryWindow::Button2Click() {
  panel_choice_.Forget();  // Edit2 is emptied: nothing reads as a choice
  panel1_->show();
  ShowListRow();
  edit2_->clear();
  edit2_->setFocus();
}

// Moves the list to the remembered row or to the one the text finds, then puts the focus on the
// back button. Edit1 and choice_ are left alone until Button1Click takes the row.
void THistoryWindow::Edit2KeyPress() {
  const bool by_code = radio_group1_->ItemIndex() == 0;
  const std::string text = edit2_->text().toStdString();
  if (const auto held = panel_choice_.HeldBy(text)) {
    // Edit2 still reads as a click or the arrows left it: that row, never the first whose
    // code or name begins with the same text (a twin's, or a longer name's).
    if (store_.List().Active() && *held != list_model_->CurrentRow())
      list_model_->SetCurrentRow(*held);
  } else {
    ListToHighlight();  // a lookup that finds nothing leaves the list on the row highlighted
    LocatePrefix(store_.List(), by_code ? CodeField() : NameField(), text);
  }
  ShowListRow();
  // A party is filtered by name, so chosen_ can follow the lookup at once. For products it is set
  // only when the row is taken.
  if (by_ == HistoryBy::Party) chosen_ = ListText(NameField());
  if (auto* back = panel1_->findChild<QPushButton*>("Button1")) back->setFocus();
}

// Needed beside DBGrid1RowReached, because clicking the row already highlighted raises no row
// change. It also moves the dataset itself, so ListText reads the clicked row.
void THistoryWindow::DBGrid1CellClick(int row) {
  if (!store_.List().Active() || row < 0) return;
  list_model_->SetCurrentRow(row);
  ShowListRow();  // the grid's highlight on the list's row, wherever the list moved
  edit2_->setText(QString::fromStdString(ListText(SearchColumn() == 0 ? CodeField() : NameField())));
  // The text is read back from Edit2 rather than from the field, so the later HeldBy test compares
  // against exactly what the box holds.
  panel_choice_.Choose(row, edit2_->text().toStdString());
  if (auto* back = panel1_->findChild<QPushButton*>("Button1")) back->setFocus();
}

void THistoryWindow::DBGrid1RowReached(int row) {
  // The highlight moves alone; the list follows it when a row is taken or looked up
  // (ListToHighlight). The highlight put on the list's own row writes nothing.
  if (showing_list_row_ || !store_.List().Active() || row < 0) return;
  // The dataset has not moved to this row yet, so the text comes from the model by row index.
  // ListText would give the list's current row instead.
  edit2_->setText(list_model_->data(list_model_->index(row, SearchColumn())).toString());
  panel_choice_.Choose(row, edit2_->text().toStdString());
}

void THistoryWindow::Button1Click() {
  // This must come before TakeListRow, which reads the dataset's current row. Without it, a row
  // reached with the arrows would be ignored and the earlier one taken.
  ListToHighlight();
  panel1_->hide();
  edit1_->setReadOnly(false);
  TakeListRow();
  edit1_->setFocus();
}

// The totals are stored as well as shown, because MakeReport prints its summary from totals_ and
// not from the labels.
void THistoryWindow::ShowTotals(const HistoryTotals& totals) {
  totals_ = totals;
  label13_->setText(Total(totals_.qty));
  label15_->setText(Total(totals_.amount));
}

// Reads the history for the current choices and brings the totals in line with the rows. A failure
// is passed on to the caller after the totals have been settled, and an empty result is announced
// with a message.
void THistoryWindow::RunQuery() {
  ran_ = true;
  // The group is taken from Edit1 at each run, so it need not be confirmed with Enter. The other
  // modes use the chosen_ left by the last choice or lookup.
  if (by_ == HistoryBy::Group) chosen_ = edit1_->text().toStdString();
  const QString title = Title();
  const bool party = by_ == HistoryBy::Party;
  setWindowTitle(party ? title + U(kRunning) : title + "  " + U(kRunning));
  // The destructor puts the caption back however the function ends, also when the store throws. It
  // runs after the message below, so the caption still says the run is in progress while that
  // message is raised.
  struct TitleBack {
    QWidget* w;
    QString title;
    ~TitleBack() { w->setWindowTitle(title); }
  } title_back{this, party ? title + " " : title};
  const bool one = radio_group2_->ItemIndex() == 1;
  // With no order selected the index is negative and becomes 0, the first item, which sorts by
  // date.
  const int sort = radio_group3_->ItemIndex() < 0 ? 0 : radio_group3_->ItemIndex();
  // The totals stay those of the rows shown whatever fails: rows kept keep theirs, and
  // rows gone (let go by the store, or not walked whole) leave none.
  try {
    store_.OpenHistory(by_, Purchases(), one, sort, chosen_, BeginKey(), EndKey());
    RowsRead();
    // Set only once OpenHistory has succeeded. If a run for sales fails while purchase rows are
    // still held, the report goes on labelling them as purchases.
    purchases_read_ = Purchases();
    ShowTotals(TotalsOfRowsShown(&SumHistory));
  } catch (...) {
    // An open dataset after a failure means that rows are still shown, and their totals stand. A
    // closed one has no rows, so the totals go back to zero.
    if (!Query1().Active()) ShowTotals({});
    throw;
  }
  if (Query1().IsEmpty()) toolkit::forms::Ui().Message(U(kNothingFound));
}

// RunQuery sets ran_ before it opens the rows, so a change notified during that opening already
// counts. Changes before the first run leave the button as it is.
void THistoryWindow::DataSource1DataChange() {
  // "รายงาน" stays where the choices put it; a run enables it.
  if (ran_) TReportWindow::ReportButton(1)->setEnabled(true);
}

// Starts from the common list report, then rearranges its title by item name and adds a period
// line and a summary band. It returns null for another button or when no rows are open.
std::unique_ptr<pr::Report> THistoryWindow::MakeReport(int button) {
  if (button != 1) return nullptr;
  if (!Query1().Active()) return nullptr;  // nothing run yet: nothing to preview
  const QString money = QStringLiteral("###,###,##0.00");
  // Purchases or sales as the rows were read, whatever was switched since without a run.
  const bool p = purchases_read_;
  std::vector<ReportColumn> columns;
  if (by_ == HistoryBy::Party) {
    columns = {{p ? U("ชื่อผู้ขาย") : U("ชื่อลูกค้า"), "cust_name", 45, {}, {}},
               {U("ชื่อสินค้า"), "pro_name", 50, {}, {}}};
  } else {
    // The code column holds the longest code (15 characters) on one line.
    columns = {{U("รหัสสินค้า"), "pro_no", 30, {}, {}}, {U("ชื่อสินค้า"), "pro_name", 50, {}, {}}};
    if (by_ == HistoryBy::Group) columns.push_back({U("กลุ่มสินค้า"), "pro_group", 18, {}, {}});
  }
  // These four columns close the table in all three modes, so the amount is the last one and the
  // summary can be placed under it.
  for (const ReportColumn& c : std::vector<ReportColumn>{{U("เลขใบสำคัญ"), "inv_no", 26, {}, {}},
                                                         {U("วันที่"), "inv_date", 22, {}, {}},
                                                         {U("จำนวน"), "pro_qty", 22, money, {}},
                                                         {U("ราคา"), "m_price", 26, money, {}}})
    columns.push_back(c);
  const QString title = p ? U(" ประวัติการซื้อ") : U(" ประวัติการขาย");
  auto report = ListReport(title, columns, false, "QRLabel6");
  // The title, period line and rules span the paper width less 20: on paper 210 wide they are 190
  // wide.
  const double width = report->page().PaperSize().width() - 20;
  pr::ReportBand& header = *report->Band(pr::BandKind::PageHeader);
  header.height = 20;
  if (auto* t = report->Find<pr::LabelItem>("QRLabel6")) {
    t->rect = QRectF(0, 1, width, 9);
    t->alignment = Qt::AlignHCenter | Qt::AlignVCenter;
  }
  // The period the rows were read for: a date chosen since the run has read nothing yet.
  const QString range = U(" ระหว่างวันที่ ") + QString::fromStdString(RowsStartText()) +
                        U(" ถึงวันที่ ") + QString::fromStdString(RowsEndText());
  // The party report prints only the period here, while the other two repeat the title in front of
  // it.
  auto& subtitle = header.Add<pr::LabelItem>(
      "QRLabel7", QRectF(0, 11, width, 7), by_ == HistoryBy::Party ? range : title + range);
  subtitle.font = pr::ReportFont{"EucrosiaUPC", 14};
  subtitle.alignment = Qt::AlignHCenter | Qt::AlignVCenter;
  pr::ReportBand& summary = *report->Band(pr::BandKind::Summary);
  summary.Add<pr::ShapeItem>("SummaryLine1", QRectF(0, 0.5, width, 0.5), pr::ShapeItem::Kind::HorizontalLine);
  const double amount_left = ColumnLeft(columns, "m_price");
  // The caption is right-aligned and ends 2 short of the amount column. With that column at 150,
  // it runs from 120 to 148.
  auto& caption = summary.Add<pr::LabelItem>("SummaryCaption", QRectF(amount_left - 30, 1.5, 28, 6), U("รวมเงิน"));
  caption.font = pr::ReportFont{"EucrosiaUPC", 13, true};
  caption.alignment = Qt::AlignRight | Qt::AlignVCenter;
  // An amount above zero is printed as it is on screen. Otherwise the group report prints 0.00 and
  // the other two leave the place blank.
  const QString amount = totals_.amount.units() > 0 ? Total(totals_.amount)
                         : by_ == HistoryBy::Group ? QStringLiteral("0.00")
                                                   : QString();
  auto& total = summary.Add<pr::LabelItem>("QRLabel18", QRectF(amount_left, 1.5, 25, 6), amount);
  total.font = pr::ReportFont{"CordiaUPC", 12, true};
  total.alignment = Qt::AlignRight | Qt::AlignVCenter;
  summary.Add<pr::ShapeItem>("SummaryLine2", QRectF(0, 7.5, width, 0.5), pr::ShapeItem::Kind::HorizontalLine);
  return report;
}

}  // namespace app::reports
