/*
 * Builds one billing window for either the customer or the supplier side and passes its clicks to
 * a BillingEditor, which holds the keys, documents, totals and edit state. A load goes from the
 * selection controls through CurrentSelection and Reload into the editor, then back out through
 * ShowKeys, ShowDocuments and ShowButtons, which copy the editor's state to the grids, labels and
 * buttons. A status edit runs from BitBtn1Click to BitBtn2Click or BitBtn3Click, and papers go
 * through Print. Two flags are shared by the handlers: loaded_ decides whether a changed choice
 * reloads at once, and showing_ tells a refill from a row the user picked.
 */
#include "app/documents/billing_window.h"

#include <QAbstractTableModel>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "toolkit/forms/dialogs.h"
#include "toolkit/forms/enter_focus.h"
#include "toolkit/forms/error_boundary.h"
#include "toolkit/forms/month_end.h"
#include "toolkit/forms/pick_list.h"
#include "toolkit/forms/radio_group.h"
#include "toolkit/forms/thai_date_picker.h"
#include "toolkit/forms/wait_cursor.h"
#include "toolkit/report/picture_format.h"

namespace app::documents {

namespace {

// Both overloads decode UTF-8, the encoding of the Thai literals here and of the text the editor
// returns.
QString U(const char* utf8) { return QString::fromUtf8(utf8); }
QString U(const std::string& utf8) { return QString::fromStdString(utf8); }

// Stands in the window title only while Reload runs; Reload puts the plain caption back
// afterwards.
constexpr char kLoadingNote[] = "....กำลังประมวลผล....";

// Formats the amounts inside the grids; the two total labels use BillingScreenAmount instead.
QString Money(double value) {
  return U(toolkit::report::FormatNumberPicture("###,###,##0.00", value));
}

}  // namespace

// The rows of a grid, as the editor holds them; refilled whole after each load (a key
// list is one due period of one type).
class BillingTableModel : public QAbstractTableModel {
 public:
  BillingTableModel(QStringList headers, QObject* parent)
      : QAbstractTableModel(parent), headers_(std::move(headers)) {}
  // Takes the whole list at once, as display text. The reset makes the view forget its current
  // row, so ShowKeys and ShowDocuments must set the row again from the editor after calling this.
  void SetRows(std::vector<QStringList> rows) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
  }
  // A valid parent would ask for children of a cell; a flat table has none, so it answers 0, as
  // columnCount does.
  int rowCount(const QModelIndex& parent) const override {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
  }
  int columnCount(const QModelIndex& parent) const override {
    return parent.isValid() ? 0 : static_cast<int>(headers_.size());
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid()) return {};
    // The row must exist, as it does for an index this model made since its last reset. The column
    // is more lenient: value() gives an empty string if a row holds fewer texts than there are
    // headers.
    if (role == Qt::DisplayRole)
      return rows_[static_cast<size_t>(index.row())].value(index.column());
    if (role == Qt::TextAlignmentRole && amount_column_ == index.column())
      return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
  }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) return headers_.value(section);
    return {};
  }
  // The column to right-align, counted from 0. The default -1 matches no column, so a model left
  // without a setting aligns nothing.
  int amount_column_ = -1;

 private:
  QStringList headers_;
  std::vector<QStringList> rows_;
};

// The initialisers depend on the member order in the class: context_ is filled before store_ reads
// the database file from it, and store_ exists before editor_ takes a reference to it. Destruction
// runs the other way, so the editor goes before the store it refers to. A store passed in replaces
// the SQL one.
TP_Bill2::TP_Bill2(BillingSide side, BillingWindowContext context,
                   std::unique_ptr<BillingStore> store, QWidget* parent)
    : QWidget(parent),
      context_(std::move(context)),
      store_(store ? std::move(store)
                   : OpenSqlBillingStore(side, context_.database_file, context_.max_connections)),
      editor_(side, *store_) {
  // Handed over before a control exists, so no status write can reach the store without the
  // session it is checked against.
  store_->SetSession(context_.session);
  // Closing destroys the window together with its editor and store, so it must be created with
  // new, and nobody may use a pointer to it after it has closed.
  setAttribute(Qt::WA_DeleteOnClose);
  setObjectName(SideInfo(side).form_name);
  // Must come before BuildControls, which derives the starting dates, month and year from today.
  if (!context_.today.isValid()) context_.today = QDate::currentDate();
  BuildControls();
  // Caption reads type_choice_ and ShowButtons touches the buttons, so both have to follow
  // BuildControls.
  setWindowTitle(Caption());
  ShowButtons();
}

TP_Bill2::~TP_Bill2() = default;

// Creates the controls of one side only. Members belonging to the other side stay null, so code
// outside the matching branch has to check the side or the pointer before using them.
void TP_Bill2::BuildControls() {
  const bool customer = Side() == BillingSide::Customer;
  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  layout->addLayout(top);
  auto button = [this](const char* name, const char* caption) {
    auto* b = new QPushButton(U(caption), this);
    b->setObjectName(name);
    return b;
  };
  if (customer) {
    // The starting range is the whole month of today. For 15 February 2024, first is 1 February;
    // one month on is 1 March, and a day back gives 29 February, so month lengths and leap years
    // need no table.
    const QDate first(context_.today.year(), context_.today.month(), 1);
    picker1_ = new toolkit::forms::ThaiDatePicker(first, this);
    picker1_->setObjectName("Picker1");
    picker2_ = new toolkit::forms::ThaiDatePicker(first.addMonths(1).addDays(-1), this);
    picker2_->setObjectName("Picker2");
    // The calendar closed on a day (clicked, or chosen by the keys and Enter) or a double
    // click in the from date: the to date follows to the end of that month.
    connect(picker1_, &toolkit::forms::ThaiDatePicker::CloseUp, this, [this] { Picker1CloseUp(); });
    connect(picker1_, &toolkit::forms::ThaiDatePicker::DoubleClicked, this,
            [this] { Picker1DblClick(); });
    top->addWidget(new QLabel(U("ครบชำระวันที่"), this));
    top->addWidget(picker1_);
    top->addWidget(new QLabel(U("ถึงวันที่"), this));
    top->addWidget(picker2_);
  } else {
    month_list_ = new QComboBox(this);
    month_list_->setObjectName("ComboBox1");
    year_list_ = new QComboBox(this);
    year_list_->setObjectName("ComboBox2");
    for (QComboBox* box : {month_list_, year_list_}) {
      // The boxes accept typed text, and CurrentSelection reads that text rather than the item
      // index.
      box->setEditable(true);
      toolkit::forms::PickFromFirstOnArrows(box);
    }
    for (int m = 1; m <= 12; ++m) month_list_->addItem(QString::asprintf("%02d", m));
    for (int y = 2539; y <= 2555; ++y) year_list_->addItem(QString::number(y));
    month_list_->setEditText(QString::asprintf("%02d", context_.today.month()));
    // The Buddhist year is the Gregorian one plus 543, so 2024 shows as 2567. Because the box is
    // editable, the text can hold a year that is not among the items.
    year_list_->setEditText(QString::number(context_.today.year() + 543));
    // activated is sent for a choice by the user, not for the preset texts above, so filling the
    // boxes starts no load.
    connect(month_list_, &QComboBox::activated, this, [this] { ComboBox1Click(); });
    connect(year_list_, &QComboBox::activated, this, [this] { ComboBox2Click(); });
    top->addWidget(new QLabel(U("ครบชำระเดือน"), this));
    top->addWidget(month_list_);
    top->addWidget(new QLabel(U("พ.ศ."), this));
    top->addWidget(year_list_);
  }
  load_button_ = button("SpeedButton2", "ประมวลผล");
  top->addWidget(load_button_);
  if (customer) {
    note_button_ = button("SpeedButton6", "ใบวางบิล");
    receipt_button_ = button("SpeedButton5", "ใบเสร็จ");
    list_button_ = button("BitBtn4", "รายงาน");
    top->addWidget(note_button_);
    top->addWidget(receipt_button_);
  } else {
    list_button_ = button("BitBtn4", "รายงานรับวางบิล / จ่ายเงิน");
  }
  top->addWidget(list_button_);
  close_button_ = button("SpeedButton1", "เลิก");
  top->addWidget(close_button_);
  top->addStretch();

  auto* choices = new QHBoxLayout;
  layout->addLayout(choices);
  type_choice_ = new toolkit::forms::RadioGroup(customer ? U(" ประเภท") : QString(),
                                                 {U("ใบส่งของ"), U("ใบกำกับภาษี")}, this, 2);
  type_choice_->setObjectName("RadioGroup1");
  // Chosen before ItemIndexChanged is connected below, so this preset does not run
  // RadioGroup1Click while the window is half built.
  type_choice_->SetItemIndex(0);
  choices->addWidget(type_choice_);
  if (customer) {
    QStringList statuses;
    // The options are added in status order, so the item index is itself the status number that
    // CurrentSelection passes on.
    for (int s = 0; s < kStatusCount; ++s) statuses << U(StatusText(s));
    status_filter_ = new toolkit::forms::RadioGroup(U(" กรองข้อมูลเฉพาะที่ "), statuses, this, 3);
    status_filter_->setObjectName("RadioGroup2");
    choices->addWidget(status_filter_);
    connect(status_filter_, &toolkit::forms::RadioGroup::ItemIndexChanged, this,
            [this] { RadioGroup2Click(); });
  }
  choices->addStretch();
  connect(type_choice_, &toolkit::forms::RadioGroup::ItemIndexChanged, this,
          [this] { RadioGroup1Click(); });

  // Builds a titled box with a read-only grid that selects single whole rows. The model is
  // returned through the reference and belongs to the grid. It is attached here because setModel
  // gives the view a new selection model, and the row handlers further down connect to that one.
  auto grid_box = [this](const char* title, const char* name, const QStringList& headers,
                         int amount_column, BillingTableModel*& model) {
    auto* box = new QGroupBox(U(title), this);
    auto* grid = new QTableView(box);
    grid->setObjectName(name);
    model = new BillingTableModel(headers, grid);
    model->amount_column_ = amount_column;
    grid->setModel(model);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->verticalHeader()->setDefaultSectionSize(22);
    grid->horizontalHeader()->setStretchLastSection(true);
    auto* box_layout = new QVBoxLayout(box);
    box_layout->addWidget(grid);
    return std::pair{box, grid};
  };
  // Adds a right-aligned total below a grid. The cast relies on the box coming from grid_box,
  // which gave it a QVBoxLayout.
  auto total_row = [this](QGroupBox* box, const char* caption, const char* name) {
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(new QLabel(U(caption), box));
    auto* label = new QLabel(QStringLiteral("0.00"), box);
    label->setObjectName(name);
    label->setMinimumWidth(120);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(label);
    static_cast<QVBoxLayout*>(box->layout())->addLayout(row);
    return label;
  };

  auto* lists = new QHBoxLayout;
  layout->addLayout(lists, 1);
  auto [key_box, key_grid] =
      grid_box(customer ? "" : "รายละเอียดใบส่งของ", "DBGrid1",
               customer ? QStringList{U("เลขใบวางบิล"), U("ชื่อลูกค้า"), U("เป็นเงิน")}
                        : QStringList{U("เลขที่บิล"), U("ชื่อผู้ขาย"), U("รวมเงิน")},
               2, key_model_);
  key_grid_ = key_grid;
  grand_total_label_ = total_row(key_box, "ยอดรวมทั้งหมด", "Label_GrandTotal");
  lists->addWidget(key_box, 1);
  auto [doc_box, doc_grid] = grid_box(
      customer ? "ใบส่งของ" : "รายละเอียดการรับวางบิล", "DBGrid2",
      customer ? QStringList{U("เลขที่ใบสำคัญ"), U("วันที่"), U("วันครบชำระ"), U("รวมเงิน"), U("สถานะ")}
               : QStringList{U("เลขที่บิล"), U("วันที่บิล"), U("วันครบชำระ"), U("รวม"), U("สถานะ")},
      3, document_model_);
  document_grid_ = doc_grid;
  if (customer) key_total_label_ = total_row(doc_box, "รวมเงิน", "Label_KeyTotal");
  lists->addWidget(doc_box, 1);
  key_grid_->setColumnWidth(0, 105);
  key_grid_->setColumnWidth(1, 215);
  const int document_widths[] = {105, 85, 90, 100};
  for (int c = 0; c < 4; ++c) document_grid_->setColumnWidth(c, document_widths[c]);
  connect(key_grid_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current) {
            // While showing_ is set the row was moved by a refill, not by the user. Without the
            // test, ShowKeys would select the key in the editor again and refresh the documents a
            // second time.
            if (!showing_ && current.isValid()) DataSource1DataChange(current.row());
          });
  connect(document_grid_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current) {
            if (!showing_ && current.isValid()) editor_.SelectDocument(current.row());
          });

  // The collection panel's money fields are bound to nothing: they show nothing and
  // nothing typed in them is kept.
  auto* panel = new QGroupBox(U("บันทึกการรับเงิน"), this);
  auto* form = new QGridLayout(panel);
  QList<QWidget*> order;
  const struct {
    const char* name;
    const char* caption;
    const char* unit;
  } fields[] = {{"M_PRICE", "เงินสด", "บาท"}, {"C_PRICE", "เช็ค ", "บาท"},
                {"BANK", "ธนาคาร", ""},     {"BRANCH", "สาขา", ""},
                {"CHE_NO", "เลขที่เช็ค", ""},  {"C_DATE", "สั่งจ่ายวันที่", ""}};
  int r = 0;
  // Lays the fields out two to a row, with three grid columns for each: caption, edit, unit. For r
  // = 3 the row is 3 / 2 = 1 and the caption column (3 % 2) * 3 = 3, so the edit is in column 4
  // and a unit would be in 5. The six fields fill rows 0 to 2 and columns 0 to 5, which is why the
  // status choice and the buttons span three rows in columns 6 and 7.
  for (const auto& f : fields) {
    auto* edit = new QLineEdit(panel);
    edit->setObjectName(f.name);
    form->addWidget(new QLabel(U(f.caption), panel), r / 2, (r % 2) * 3);
    form->addWidget(edit, r / 2, (r % 2) * 3 + 1);
    if (*f.unit) form->addWidget(new QLabel(U(f.unit), panel), r / 2, (r % 2) * 3 + 2);
    order << edit;
    ++r;
  }
  // The first entry of fields, which BitBtn1Click focuses when an edit begins. The cast holds only
  // while the first widget in order is a QLineEdit.
  cash_edit_ = static_cast<QLineEdit*>(order.front());
  order << type_choice_;
  enter_ = new toolkit::forms::EnterFocusChain(this, order);
  // The item index is saved as the status by BitBtn2Click, so the options must stay in the order
  // of their numbers.
  status_choice_ = new toolkit::forms::RadioGroup(
      U(customer ? "สถานะเงิน" : " สถานะเงิน "),
      {U("&0 : ยังไม่ดำเนินการ"), U("&1 : ได้รับเงินแล้ว"), U("&2 : รอเรียกเก็บ")}, panel);
  status_choice_->setObjectName("RadioGroup3");
  form->addWidget(status_choice_, 0, 6, 3, 1);
  auto* actions = new QVBoxLayout;
  edit_button_ = button("BitBtn1", "แก้ไข");
  cancel_button_ = button("BitBtn3", "ยกเลิก");
  save_button_ = button("BitBtn2", "บันทึก");
  for (QPushButton* b : {edit_button_, cancel_button_, save_button_}) actions->addWidget(b);
  form->addLayout(actions, 0, 7, 3, 1);
  layout->addWidget(panel);

  connect(load_button_, &QPushButton::clicked, this, [this] { SpeedButton2Click(); });
  connect(list_button_, &QPushButton::clicked, this, [this] { BitBtn4Click(); });
  connect(close_button_, &QPushButton::clicked, this, [this] { SpeedButton1Click(); });
  connect(edit_button_, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
  connect(save_button_, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
  connect(cancel_button_, &QPushButton::clicked, this, [this] { BitBtn3Click(); });
  if (customer) {
    connect(note_button_, &QPushButton::clicked, this, [this] { SpeedButton6Click(); });
    connect(receipt_button_, &QPushButton::clicked, this, [this] { SpeedButton5Click(); });
  }
  // The status choice: the customer side opens it only for an edit; the supplier side
  // keeps it open until a save succeeds.
  status_choice_->setEnabled(!customer);
  // Both lists show every column without scrolling; the window still fits 1366 x 768.
  key_grid_->setMinimumWidth(460);
  document_grid_->setMinimumWidth(500);
  key_grid_->setMinimumHeight(220);
}

QString TP_Bill2::Caption() const {
  return U(SideInfo(Side()).caption_head) +
         U(type_choice_->ItemIndex() == 1 ? "ประเภทใบกำกับภาษี" : "ประเภทใบส่งของ");
}

// Showing the window again after it was hidden does not repeat the activation; FormActivate clears
// the flag on its first run.
void TP_Bill2::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (first_activation_) FormActivate();
}

void TP_Bill2::FormActivate() {
  if (!first_activation_) return;
  first_activation_ = false;
  // The customer side reloads on a choice from its first activation on; the supplier side
  // only once "ประมวลผล" has been used.
  if (Side() == BillingSide::Customer) {
    status_choice_->setEnabled(false);
    loaded_ = true;
  }
}

// Reads the controls afresh at each load, so the editor receives the choices as they stand at that
// moment.
BillingSelection TP_Bill2::CurrentSelection() const {
  BillingSelection s;
  // With no type chosen the index is negative and counts as the first type. The status filter
  // below gets no such correction: its index is passed on as it is.
  s.type_index = type_choice_->ItemIndex() < 0 ? 0 : type_choice_->ItemIndex();
  if (Side() == BillingSide::Customer) {
    s.begin_key = DateSortKey(picker1_->ThaiText());
    s.end_key = DateSortKey(picker2_->ThaiText());
    s.status = status_filter_->ItemIndex();
  } else {
    // The supplier side covers one due month, so both ends of the range are the same key; the
    // status is left at its default.
    s.begin_key = MonthKey(year_list_->currentText().toStdString(),
                           month_list_->currentText().toStdString());
    s.end_key = s.begin_key;
  }
  return s;
}

// Loads the current selection and shows it. The note is in the title only for the duration of the
// load. If Load throws, ShowKeys is skipped and the grids keep their earlier rows, while the title
// is still restored because Guarded returns normally.
void TP_Bill2::Reload(const QString& caption_note) {
  toolkit::forms::WaitCursor wait;
  setWindowTitle(Caption() + caption_note);
  toolkit::forms::Guarded([this] {
    const std::string message = editor_.Load(CurrentSelection());
    // The lists are refilled before the message opens, so the user reads it over the new result.
    ShowKeys();
    if (!message.empty()) toolkit::forms::Ui().Message(U(message));
  });
  setWindowTitle(Caption());
}

void TP_Bill2::SpeedButton2Click() {
  Reload(U("  ") + U(kLoadingNote));
  // Set even when the load failed, so from now on a changed type, month or year reloads by itself.
  loaded_ = true;
  // During the first load ShowButtons still saw loaded_ as false and disabled this button; on the
  // supplier side ShowButtons never enables it, so that is done here.
  if (Side() == BillingSide::Supplier) list_button_->setEnabled(true);
}

void TP_Bill2::RadioGroup1Click() {
  // The title names the type, so it follows the choice even when nothing is reloaded yet.
  setWindowTitle(Caption());
  if (loaded_) Reload(U(kLoadingNote));
}

void TP_Bill2::RadioGroup2Click() {
  if (loaded_) Reload(U(kLoadingNote));
}

void TP_Bill2::ComboBox1Click() { RadioGroup1Click(); }
void TP_Bill2::ComboBox2Click() { RadioGroup1Click(); }

void TP_Bill2::Picker1CloseUp() {
  // The supplier side has no pickers. The two are created together, so testing one covers both.
  if (!picker1_) return;
  toolkit::forms::ProposeMonthEnd(*picker1_, *picker2_);
}

// Copies the editor's keys to the grid, then its documents, since the selected key determines
// those.
void TP_Bill2::ShowKeys() {
  std::vector<QStringList> rows;
  for (const BillingKeyRow& k : editor_.Keys())
    rows.push_back({U(k.p_bill), U(k.cust_name), Money(k.sum_total)});
  // Covers both the reset and the selection of the editor's row. It is cleared before
  // ShowDocuments, which sets and clears the same flag for its own refill.
  showing_ = true;
  key_model_->SetRows(std::move(rows));
  if (editor_.KeyRow() >= 0)
    key_grid_->setCurrentIndex(key_model_->index(editor_.KeyRow(), 0));
  showing_ = false;
  grand_total_label_->setText(U(BillingScreenAmount(editor_.GrandTotal())));
  ShowDocuments();
}

void TP_Bill2::ShowDocuments() {
  std::vector<QStringList> rows;
  for (const BillingDocument& d : editor_.Documents())
    rows.push_back({U(d.inv_no), U(d.inv_date), U(d.due_date), Money(d.sum_total),
                    QString::number(d.fg_ok)});
  showing_ = true;
  document_model_->SetRows(std::move(rows));
  // A negative row means the editor has no document selected, and the grid is then left without a
  // current row.
  if (editor_.DocumentRow() >= 0)
    document_grid_->setCurrentIndex(document_model_->index(editor_.DocumentRow(), 0));
  showing_ = false;
  // Only the customer side has this label.
  if (key_total_label_) key_total_label_->setText(U(BillingScreenAmount(editor_.KeyTotal())));
  ShowButtons();
}

// Derives the button states from the editor, so it must run after the editor has changed, not
// before. ShowDocuments ends with it, which means loads, key changes and successful saves are
// covered; beginning and cancelling an edit call it directly.
void TP_Bill2::ShowButtons() {
  const bool editing = editor_.State() == BillingState::EditingStatus;
  if (Side() == BillingSide::Customer) {
    for (QPushButton* b : {note_button_, receipt_button_, list_button_})
      b->setEnabled(editor_.CanPrint());
  } else if (!loaded_) {
    list_button_->setEnabled(false);
  }
  // A reload ends an edit: the customer side's status choice closes with it.
  if (Side() == BillingSide::Customer) status_choice_->setEnabled(editing);
  DataSource2DataChange();
  save_button_->setEnabled(editing);
  cancel_button_->setEnabled(editing);
}

// Moves the editor to the key the user picked and shows that key's documents. The grid is already
// on the new row when this runs.
void TP_Bill2::DataSource1DataChange(int row) {
  // Remembered before SelectKey, because afterwards the state no longer tells whether an edit was
  // under way. Without it the status choice would be overwritten on an ordinary row change too.
  const bool editing = editor_.State() == BillingState::EditingStatus;
  toolkit::forms::Guarded([this, row] { editor_.SelectKey(row); });
  // The row change ended the edit as cancel does, also when its documents could not be
  // read; the choice shows the status of the documents the editor holds.
  if (editing && editor_.State() == BillingState::Browsing)
    status_choice_->SetItemIndex(editor_.SelectedStatus());
  ShowDocuments();
}

void TP_Bill2::DataSource2DataChange() { edit_button_->setEnabled(editor_.CanEdit()); }

void TP_Bill2::BitBtn1Click() {
  if (!editor_.CanEdit()) return;
  // Needed on the supplier side, where a successful save has closed the choice and ShowButtons
  // does not reopen it.
  status_choice_->setEnabled(true);
  // BeginEdit switches the editor to editing and returns the status to start from, so ShowButtons
  // comes after it and then enables save and cancel.
  status_choice_->SetItemIndex(editor_.BeginEdit());
  ShowButtons();
  cash_edit_->setFocus();
}

void TP_Bill2::BitBtn2Click() {
  if (editor_.State() != BillingState::EditingStatus) return;
  const int status = status_choice_->ItemIndex();
  // No option is chosen, so there is no status to write; the edit stays open.
  if (status < 0) return;
  toolkit::forms::Guarded([this, status] {
    const std::string failure = editor_.Save(status);
    // A refusal is returned as text, while other failures arrive as exceptions caught by Guarded.
    // Either way the lines below are skipped, so the choice stays enabled and the grid is not
    // refilled.
    if (!failure.empty()) {
      toolkit::forms::Ui().Message(U(failure), toolkit::forms::MessageKind::Error);
      return;
    }
    // ShowButtons, reached through ShowDocuments, sets the choice only on the customer side; on
    // the supplier side this line is what closes it.
    status_choice_->setEnabled(false);
    ShowDocuments();
  });
}

void TP_Bill2::BitBtn3Click() {
  editor_.Cancel();
  if (Side() == BillingSide::Customer) status_choice_->setEnabled(false);
  ShowButtons();
}

// Common path of the three papers. Without a print callback it does nothing, not even the check
// against the store.
void TP_Bill2::Print(BillingPrintout which) {
  if (!context_.print) return;
  toolkit::forms::Guarded([this, which] {
    // Every paper prints what the window listed: it is made only when that is still
    // what is stored (the note and the receipt: the key's documents; the list: its rows).
    const std::string refusal =
        which == BillingPrintout::BillingList ? editor_.ListPrintRefusal() : editor_.PrintRefusal();
    if (!refusal.empty()) {
      toolkit::forms::Ui().Message(U(refusal), toolkit::forms::MessageKind::Warning);
      return;
    }
    // The flag asks for the receipt's data and is false for the note and the list. The callback
    // runs inside Guarded, so an exception while building or previewing a paper ends there as
    // well.
    context_.print(which, editor_.PrintData(which == BillingPrintout::Receipt));
  });
}

void TP_Bill2::SpeedButton6Click() { Print(BillingPrintout::BillingNote); }
void TP_Bill2::SpeedButton5Click() { Print(BillingPrintout::Receipt); }
void TP_Bill2::BitBtn4Click() { Print(BillingPrintout::BillingList); }
void TP_Bill2::SpeedButton1Click() { close(); }

}  // namespace app::documents
