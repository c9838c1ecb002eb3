/*
 * Puts a document on screen as Qt widgets and passes what the person does to a DocumentEditor,
 * which holds the state and decides what is allowed. A typical action goes through Run: Pull
 * copies the fields into the editor's DocumentEntry, one editor method runs under an error guard,
 * and Refresh redraws the widgets from the editor. Static tables tie fields to entry members, so
 * both cover the same ones. The editor must exist before Build, and the mode is set at the first
 * show, in FormActivate. While refreshing_ is set, signals of the redraw are ignored.
 */
#include "app/documents/document_window.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QShowEvent>
#include <QStackedWidget>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <map>
#include <tuple>
#include <utility>

#include "app/documents/document_model.h"
#include "app/documents/document_rows_model.h"
#include "app/documents/sql_document_window_store.h"
#include "app/schema/column_widths.h"
#include "toolkit/forms/dialogs.h"
#include "toolkit/forms/enter_focus.h"
#include "toolkit/forms/error_boundary.h"
#include "toolkit/forms/field_width.h"
#include "toolkit/forms/focus_step.h"
#include "toolkit/forms/navigator.h"
#include "toolkit/forms/pick_list.h"
#include "toolkit/forms/radio_group.h"

namespace app::documents {

namespace {

using toolkit::forms::Ui;

// U takes the literals of this source and Q the editor's strings; both read the bytes as UTF-8, so
// Thai text comes through unchanged.
QString U(const char* s) { return QString::fromUtf8(s); }
QString Q(const std::string& s) { return QString::fromStdString(s); }

// Formats the absolute value and puts the sign on at the end, so the grouping loop meets digits
// only. 1234567.5 becomes "1234567.50", is split at the point, grouped to "1,234,567" and joined
// again with ".50".
std::string Money(double v) {
  // "##,###,##0.00"
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", v < 0 ? -v : v);
  std::string digits = buf;
  std::string whole = digits.substr(0, digits.find('.'));
  std::string out;
  for (size_t i = 0; i < whole.size(); ++i) {
    // A comma goes in where the digits still to come are a multiple of three: for "1234567" that
    // is before i = 1 (six left) and i = 4 (three left). The test i > 0 keeps "123" from starting
    // with a comma.
    if (i > 0 && (whole.size() - i) % 3 == 0) out += ',';
    out += whole[i];
  }
  // The sign is tested against a small threshold and not zero, so that a rounding remainder such
  // as -0.001 shows as "0.00" and not "-0.00"; -1.5 gives "-1.50".
  return (v < -0.004 ? "-" : "") + out + digits.substr(digits.find('.'));
}

// A list's view over its model: whole rows, one at a time, read-only.
QTableView* MakeGrid(QWidget* parent, const char* name, DocumentRowsModel* model) {
  auto* grid = new QTableView(parent);
  // The object name matters beyond styling: Refresh finds the widget to focus by the names
  // FocusName returns, and DBGrid2, DBGrid3 and DBGrid4 are among them.
  grid->setObjectName(name);
  // The view gets its selection model with this call, so a caller may connect to selectionModel()
  // as soon as MakeGrid returns. Setting another model later would replace it and drop those
  // connections.
  grid->setModel(model);
  grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->verticalHeader()->setVisible(false);
  grid->horizontalHeader()->setStretchLastSection(true);
  return grid;
}

// Shops scan EAN-13 barcodes as product codes: the code column shows all thirteen digits
// whatever font the machine draws with, with the cell's margins on both sides.
void FitCodeColumn(QTableView* grid) {
  const int margin = grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 4;
  // Thirteen eights measured in the grid's own font, plus the margin on both sides: at 7 pixels a
  // digit and a margin of 6 the column is 13 * 7 + 2 * 6 = 103 pixels wide.
  grid->setColumnWidth(0,
                       grid->fontMetrics().horizontalAdvance(QString(13, QChar('8'))) + 2 * margin);
}

// Reads the list again, as far as it had been read, and selects its current row (none when
// current is -1). The view keeps its place unless the current row changed: then it brings
// the new one into sight, as selecting a row does. A number given (the row chosen as it
// was read) selects the row with that INV_NO up to the current one: rows only move up in
// a list in number order, as another till deletes a document before them.
void ShowRows(QTableView* grid, DocumentRowsModel* model, int current,
              const std::string& number = std::string()) {
  // These three are taken before Reload because the steps after it need the state of the old list:
  // how far it had been read, which row the view was on and how far it was scrolled.
  const int read = model->rowCount();
  const int was_current = grid->currentIndex().row();
  const int scrolled = grid->verticalScrollBar()->value();
  model->Reload();
  model->FetchTo(read - 1);
  if (!number.empty() && model->FetchTo(current))
    for (int row = 0; row < current; ++row)
      if (ValueOf(model->RowAt(row), "INV_NO") == number) {
        // If row 12 was chosen and two documents before it have since been deleted, the number
        // turns up at row 10 and that row becomes current. Without an earlier match the index
        // given by the caller stands.
        current = row;
        break;
      }
  const bool listed = current >= 0 && model->FetchTo(current);
  // The scroll range follows the rows just read before the view moves to one of them.
  grid->doItemsLayout();
  if (listed) grid->selectRow(current);
  // selectRow scrolls to the row it selects, so the old position is put back after it. That
  // happens only when the row number is the same as before, -1 for none included; a new current
  // row stays in sight.
  if (current == was_current) grid->verticalScrollBar()->setValue(scrolled);
}

// The row the person at the screen is on (-1 none).
int RowOf(const QTableView* grid) { return grid->currentIndex().row(); }

QFrame* Lamp(QWidget* parent, const char* name) {
  auto* f = new QFrame(parent);
  f->setObjectName(name);
  f->setFixedSize(16, 16);
  f->setFrameShape(QFrame::Box);
  // A lamp is a bare frame coloured through its palette. Without the automatic fill the Window
  // colour that Paint sets would not be drawn.
  f->setAutoFillBackground(true);
  return f;
}

void Paint(QFrame* f, const QColor& c) {
  QPalette p = f->palette();
  p.setColor(QPalette::Window, c);
  f->setPalette(p);
}

// A quick-sale picture "NNN.jpg" in pict_button of the data folder, whatever the letter
// case of its name.
QString QuickSalePicture(const std::string& data_folder, int k) {
  // The folder name is appended directly to data_folder, so data_folder has to end with a
  // separator.
  QDir dir(Q(data_folder) + "pict_button");
  // The number is padded to three digits with zeros: 7 looks for "007.jpg" and 12 for "012.jpg".
  QString want = QString("%1.jpg").arg(k, 3, 10, QChar('0'));
  // The folder is listed and each name compared, because opening "007.jpg" directly would miss
  // "007.JPG" on a file system that tells letter case apart. A missing folder lists nothing, and
  // the result is then the empty string, which FormActivate takes as no picture.
  for (const QFileInfo& f : dir.entryInfoList(QDir::Files))
    if (f.fileName().compare(want, Qt::CaseInsensitive) == 0) return f.absoluteFilePath();
  return {};
}

// Indexed by the delivery status, 0 to 3, in the order of the captions beside the lamps: being
// ordered yellow, sent lime, received green, returned red. Both lists have to change together.
const char* const kLampColors[] = {"yellow", "lime", "green", "red"};

QColor StockLampColorOf(StockLamp lamp) {
  switch (lamp) {
    case StockLamp::Red:
      return Qt::red;
    case StockLamp::Blue:
      return Qt::blue;
    case StockLamp::Green:
      return Qt::green;
    // White shares the return at the end, which also answers for a value outside the enum. With no
    // default label the compiler can warn when a lamp colour is added to the enum and forgotten
    // here.
    case StockLamp::White:
      break;
  }
  return Qt::white;
}

// The columns the entry fields feed, by the table they belong to in the window's mode.
enum class FieldTable { Header, Line, Party, Send };
// The table is kept as a kind and not as a name, since the header, line and party tables differ
// from mode to mode; ApplyFieldWidths turns the kind into a name once the mode is known.
struct FieldColumn {
  const char* field;
  FieldTable table;
  const char* column;
};
// Fields are named by their object names, so an entry has to match the name given in BoundEdits,
// in BoundMemos or where the combo box is built. A field that is not listed gets no width from the
// schema.
constexpr FieldColumn kFieldColumns[] = {
    {"DBEdit3", FieldTable::Header, "REF_ORDER"},   {"ComboBox1", FieldTable::Header, "CUST_CRE"},
    {"ComboBox3", FieldTable::Header, "SALE_NAME"}, {"Memo3", FieldTable::Header, "SEND"},
    {"Memo4", FieldTable::Header, "REQ"},           {"Edit2", FieldTable::Party, "CUST_NO"},
    {"MaskEdit1", FieldTable::Line, "PRO_NO"},      {"Edit8", FieldTable::Line, "PRO_NAME"},
    {"DBEdit17", FieldTable::Line, "ATTRIB"},       {"DBEdit18", FieldTable::Line, "ATTRIB2"},
    {"Edit7", FieldTable::Line, "PRO_UNIT"},        {"Edit17", FieldTable::Send, "SEND_NAME"},
    {"Edit18", FieldTable::Send, "SEND_ADD1"},      {"Edit19", FieldTable::Send, "SEND_ADD2"},
    {"Edit20", FieldTable::Send, "SEND_ADD4"},      {"Edit21", FieldTable::Send, "SEND_ZIP"},
    {"Edit22", FieldTable::Send, "SEND_TEL"},       {"Edit23", FieldTable::Send, "SEND_MOBILE"},
    {"Edit16", FieldTable::Send, "SEND_PER_NO"},    {"Edit25", FieldTable::Send, "SEND_REF"},
    {"Edit24", FieldTable::Send, "RECV_NAME"},
};

// The control a handler leaves the focus in, by its object name; null for none.
const char* FocusName(Focus focus) {
  // Built once and shared by all windows of the program. The names have to match the widgets'
  // object names exactly: Refresh passes over a name it cannot find, so a wrong one shows up only
  // as focus that does not move.
  static const std::map<Focus, const char*> names = {
      {Focus::Number, "DBEdit2"},
      {Focus::DueDate, "DBEdit4"},
      {Focus::PartyCode, "Edit2"},
      {Focus::Salesperson, "ComboBox3"},
      {Focus::CreditTerm, "ComboBox1"},
      {Focus::FindText, "Edit26"},
      {Focus::UseFoundParty, "Button7"},
      {Focus::SearchText, "Edit15"},
      {Focus::SearchList, "DBGrid4"},
      {Focus::SearchBack, "Button6"},
      {Focus::ProductCode, "MaskEdit1"},
      {Focus::ProductList, "DBGrid3"},
      {Focus::Serial, "DBEdit17"},
      {Focus::Quantity, "Edit5"},
      {Focus::UnitPrice, "Edit10"},
      {Focus::Unit, "Edit7"},
      {Focus::ProductName, "Edit8"},
      {Focus::Lines, "DBGrid2"},
      {Focus::Sender, "Edit16"},
      {Focus::DeliveryDate, "MaskEdit2"},
      {Focus::SaveRequirements, "Button16"},
      {Focus::RecordDelivery, "Button15"},
      {Focus::Requirements, "Button11"},
  };
  const auto it = names.find(focus);
  // A focus value without an entry gives null, and Refresh then leaves the focus where it is.
  return it == names.end() ? nullptr : it->second;
}

}  // namespace

// Sets up in a fixed order: the callbacks, the store that uses them, the session, the editor that
// takes over the store, and last the widgets. No document is read here; that waits for the first
// show. A store passed in is used in place of the SQL one, so the window can run without a
// database file.
TDocumentWindow::TDocumentWindow(WindowKind kind, int doc_mode, DocumentWindowContext context,
                                 QWidget* parent, std::unique_ptr<DocumentWindowStore> store)
    : QWidget(parent), kind_(kind), requested_mode_(doc_mode), context_(std::move(context)) {
  setObjectName(kind == WindowKind::SaleScreen ? "sale_button" : "mobile");
  DocumentUi ui;
  // The editor speaks std::string and the dialogs QString, so each callback converts on the way.
  // Ui() is called anew for each message, so the dialogs in force at that moment are used and not
  // those at construction.
  ui.message = [](const std::string& text) { Ui().Message(Q(text)); };
  ui.confirm = [](const std::string& text) { return Ui().Confirm(Q(text)); };
  ui.input = [](const std::string& caption, const std::string& prompt,
                const std::string& def) -> std::optional<std::string> {
    auto answer = Ui().Input(Q(caption), Q(prompt), Q(def));
    // A cancelled box stays nullopt, which the editor can tell apart from an empty text that was
    // confirmed.
    if (!answer) return std::nullopt;
    return answer->toStdString();
  };
  ui.log_error = [](const std::exception_ptr& error) { toolkit::forms::LogError(error); };
  // The parameter context was moved from in the initialiser list, so from here on only the member
  // context_ may be read.
  if (!store)
    store = std::make_unique<SqlDocumentWindowStore>(context_.database_file,
                                                     context_.max_connections, kind, ui);
  // A context without an account sets no session; a store passed in then keeps whatever session it
  // already has.
  if (!context_.session.account.empty()) store->SetSession(context_.session);
  editor_ = std::make_unique<DocumentEditor>(kind, std::move(store), ui);
  // Needs editor_ in place: the models of the product and party lists are given the editor's lists
  // while the pages are being built.
  Build();
  resize(1300, 660);
}

TDocumentWindow::~TDocumentWindow() = default;

// The slot is one of the window's own members, passed by reference. Its address is compared with
// the member each row of BoundEdits points at, and the matching row supplies the object name. An
// edit without a row stays nameless, and Pull and Refresh do not touch it.
QLineEdit* TDocumentWindow::AddEdit(QWidget* parent, QLineEdit*& slot) {
  slot = new QLineEdit(parent);
  for (const BoundEdit& f : BoundEdits())
    if (&(this->*f.edit) == &slot) slot->setObjectName(f.name);
  return slot;
}

// Works as AddEdit does, with the rows of BoundMemos. The slot is filled before the call returns,
// so the caller may use the returned pointer or the member.
QPlainTextEdit* TDocumentWindow::AddMemo(QWidget* parent, QPlainTextEdit*& slot) {
  slot = new QPlainTextEdit(parent);
  for (const BoundMemo& f : BoundMemos())
    if (&(this->*f.memo) == &slot) slot->setObjectName(f.name);
  return slot;
}

// Each row joins an object name, the member that holds the widget and the DocumentEntry member
// that holds its text. A new field needs a row here and an AddEdit call. Both kinds of window
// share the table: edits built only for a sale are null in the general window, which is why the
// loops over it test the pointer.
const std::vector<TDocumentWindow::BoundEdit>& TDocumentWindow::BoundEdits() {
  using W = TDocumentWindow;
  static const std::vector<BoundEdit> edits = {
      {"DBEdit2", &W::number_edit_, &DocumentEntry::number},
      {"DBEdit1", &W::date_edit_, &DocumentEntry::date},
      {"DBEdit4", &W::due_date_edit_, &DocumentEntry::due_date},
      {"DBEdit3", &W::reference_edit_, &DocumentEntry::reference},
      {"DBEdit6", &W::discount_edit_, &DocumentEntry::header_discount},
      {"Edit2", &W::party_code_edit_, &DocumentEntry::party_code},
      {"Edit3", &W::party_name_edit_, &DocumentEntry::party_name},
      {"Edit4", &W::party_address1_edit_, &DocumentEntry::party_address1},
      {"Edit9", &W::party_address2_edit_, &DocumentEntry::party_address2},
      {"Edit11", &W::party_province_edit_, &DocumentEntry::party_province},
      {"Edit12", &W::party_postcode_edit_, &DocumentEntry::party_postcode},
      {"Edit13", &W::party_phone_edit_, &DocumentEntry::party_phone},
      {"Edit14", &W::party_mobile_edit_, &DocumentEntry::party_mobile},
      {"Edit17", &W::receiver_edit_, &DocumentEntry::receiver},
      {"Edit18", &W::send_address1_edit_, &DocumentEntry::send_address1},
      {"Edit19", &W::send_address2_edit_, &DocumentEntry::send_address2},
      {"Edit20", &W::send_province_edit_, &DocumentEntry::send_province},
      {"Edit21", &W::send_postcode_edit_, &DocumentEntry::send_postcode},
      {"Edit22", &W::send_phone_edit_, &DocumentEntry::send_phone},
      {"Edit23", &W::send_mobile_edit_, &DocumentEntry::send_mobile},
      {"MaskEdit1", &W::product_code_edit_, &DocumentEntry::product_code},
      {"Edit8", &W::product_name_edit_, &DocumentEntry::product_name},
      {"DBEdit17", &W::serial_edit_, &DocumentEntry::serial},
      {"DBEdit18", &W::detail_edit_, &DocumentEntry::detail},
      {"Edit1", &W::stock_edit_, &DocumentEntry::stock},
      {"DBEdit19", &W::warranty_edit_, &DocumentEntry::warranty},
      {"Edit5", &W::quantity_edit_, &DocumentEntry::quantity},
      {"Edit7", &W::unit_edit_, &DocumentEntry::unit},
      {"Edit10", &W::price_edit_, &DocumentEntry::unit_price},
      {"Edit6", &W::line_discount_edit_, &DocumentEntry::line_discount},
      {"Edit16", &W::sender_edit_, &DocumentEntry::sender},
      {"MaskEdit2", &W::delivery_date_edit_, &DocumentEntry::delivery_date},
      {"Edit25", &W::delivery_reference_edit_, &DocumentEntry::delivery_reference},
      {"Edit24", &W::recipient_edit_, &DocumentEntry::recipient},
      {"Edit15", &W::search_edit_, &DocumentEntry::search_text},
      {"Edit26", &W::find_edit_, &DocumentEntry::find_text},
  };
  return edits;
}

// The same arrangement for the multi-line fields. Memo1 and Memo3 belong to the delivery parts and
// are built only in the sale window.
const std::vector<TDocumentWindow::BoundMemo>& TDocumentWindow::BoundMemos() {
  using W = TDocumentWindow;
  static const std::vector<BoundMemo> memos = {
      {"Memo1", &W::landmark_memo_, &DocumentEntry::landmark},
      {"Memo2", &W::party_remark_memo_, &DocumentEntry::party_remark},
      {"Memo3", &W::delivery_remark_memo_, &DocumentEntry::delivery_remark},
      {"Memo4", &W::requirements_memo_, &DocumentEntry::requirements}};
  return memos;
}

// Labels go one way: Refresh writes them from the entry, and Pull does not read them back. The
// counter label exists only in the sale window.
const std::vector<TDocumentWindow::BoundLabel>& TDocumentWindow::BoundLabels() {
  using W = TDocumentWindow;
  static const std::vector<BoundLabel> labels = {
      {"Label52", &W::tax_rate_label_, &DocumentEntry::tax_rate},
      {"LbCounter", &W::counter_label_, &DocumentEntry::customer_invoices}};
  return labels;
}

// The general window builds none of these, so there the list would hold null pointers. Callers
// have to check the window kind first, as SetUpEnterOrder and Refresh do.
QList<QLineEdit*> TDocumentWindow::DeliveryEdits() const {
  return {receiver_edit_,      send_address1_edit_, send_address2_edit_, send_province_edit_,
          send_postcode_edit_, send_phone_edit_,    send_mobile_edit_};
}

void TDocumentWindow::Build() {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(4, 4, 4, 4);
  toolbar_ = new QWidget(this);
  toolbar_->setObjectName("Panel2");
  auto* bar = new QHBoxLayout(toolbar_);
  bar->setContentsMargins(2, 2, 2, 2);
  state_shape_ = Lamp(toolbar_, "Shape1");
  bar->addWidget(state_shape_);
  // Each call adds its button at the end of the bar, so the order of the calls below is the order
  // on screen. The handler is a member pointer copied into the click's lambda, which outlives this
  // function.
  auto button = [&](const char* name, const char* caption, void (TDocumentWindow::*handler)()) {
    auto* b = new QPushButton(U(caption), toolbar_);
    b->setObjectName(name);
    bar->addWidget(b);
    connect(b, &QPushButton::clicked, this, [this, handler] { (this->*handler)(); });
    return b;
  };
  add_button_ = button("SpeedButton1", "เ&พิ่ม", &TDocumentWindow::SpeedButton1Click);
  edit_button_ = button("SpeedButton4", "แ&ก้ไข", &TDocumentWindow::SpeedButton4Click);
  delete_button_ = button("SpeedButton3", "&ลบ", &TDocumentWindow::SpeedButton3Click);
  cancel_button_ = button("SpeedButton6", "ไ&ม่บันทึก", &TDocumentWindow::SpeedButton6Click);
  save_button_ = button("Button88", "บัน&ทึก", &TDocumentWindow::Button88Click);
  search_button_ = button("SpeedButton5", "ค้นหา", &TDocumentWindow::SpeedButton5Click);
  print_document_button_ = button("SpeedButton9", "ใบส่งของ", &TDocumentWindow::SpeedButton9Click);
  print_receipt_button_ = button("SpeedButton10", "ใบเสร็จ", &TDocumentWindow::SpeedButton10Click);
  print_set_button_ = button("SpeedButton7", "------", &TDocumentWindow::SpeedButton7Click);
  navigator_ = new toolkit::forms::Navigator(toolbar_);
  navigator_->setObjectName("DBNavigator1");
  bar->addWidget(navigator_);
  connect(navigator_, &toolkit::forms::Navigator::Clicked, this,
          &TDocumentWindow::StepThroughDocuments);
  auto* refresh = new QToolButton(toolbar_);
  refresh->setObjectName("Refresh");
  refresh->setText(U("↻"));
  bar->addWidget(refresh);
  connect(refresh, &QToolButton::clicked, this, &TDocumentWindow::ReloadDocuments);
  close_button_ = button("SpeedButton2", "เ&ลิก", &TDocumentWindow::SpeedButton2Click);
  bar->addStretch();
  outer->addWidget(toolbar_);

  pages_ = new QStackedWidget(this);
  pages_->setObjectName("PageControl1");
  // The pages are kept in members and Refresh switches by widget, not by index, so their order in
  // the stack carries no meaning. Adding them gives the stack ownership, as the build functions
  // make them without a parent.
  pages_->addWidget(document_page_ = BuildDocumentPage());
  pages_->addWidget(search_page_ = BuildSearchPage());
  pages_->addWidget(find_page_ = BuildFindPage());
  pages_->addWidget(requirements_page_ = BuildRequirementsPage());
  outer->addWidget(pages_, 1);
  // Comes last because the Enter order takes pointers to widgets from all the pages, and those are
  // set only once the pages are built.
  SetUpEnterOrder();
}

QWidget* TDocumentWindow::BuildDocumentPage() {
  auto* page = new QWidget;
  page->setObjectName("TabSheet1");
  auto* v = new QVBoxLayout(page);
  auto* top = new QHBoxLayout;
  v->addLayout(top);

  auto label = [&](QWidget* parent, const char* name, const char* text) {
    auto* l = new QLabel(U(text), parent);
    l->setObjectName(name);
    return l;
  };

  auto* head = new QGroupBox(page);
  auto* hg = new QGridLayout(head);
  hg->setVerticalSpacing(2);
  hg->setContentsMargins(6, 4, 6, 4);
  int row = 0;
  // Caption and field share a grid row, and row moves on after the field is placed. The caption is
  // returned so that those whose text or visibility follows the mode can be kept in a member for
  // ApplyModeTexts.
  auto add_row = [&](const char* lname, const char* caption, QWidget* field) {
    QLabel* l = label(head, lname, caption);
    hg->addWidget(l, row, 0);
    hg->addWidget(field, row++, 1);
    return l;
  };
  add_row("Label2", "ใบสำคัญเลขที่", AddEdit(head, number_edit_));
  add_row("Label3", "วันที่", AddEdit(head, date_edit_));
  credit_ = new QComboBox(head);
  credit_->setObjectName("ComboBox1");
  credit_->setEditable(true);
  for (const std::string& t : CreditTermList()) credit_->addItem(Q(t));
  // A blank last choice, so that the term can be emptied from the list as well as by deleting the
  // text.
  credit_->addItem("");
  toolkit::forms::PickFromFirstOnArrows(credit_);
  // activated is raised when the person picks an entry, even the one already current, and not when
  // Refresh sets the text. currentIndexChanged would do the opposite on both counts.
  connect(credit_, qOverload<int>(&QComboBox::activated), this, [this](int) { ComboBox1Click(); });
  add_row("Label4", "การชำระเงิน", credit_);
  add_row("Label5", "วันครบชำระ", AddEdit(head, due_date_edit_));
  salesperson_ = new QComboBox(head);
  salesperson_->setObjectName("ComboBox3");
  salesperson_->setEditable(true);
  salesperson_label_ = add_row("Label6", "พนักงานขาย", salesperson_);
  toolkit::forms::PickFromFirstOnArrows(salesperson_);
  toolkit::forms::OnChosenFromDropDown(salesperson_, [this] { ComboBox3Click(); });
  reference_label_ = add_row("Label7", "อ้างถึงใบสั่งซื้อ", AddEdit(head, reference_edit_));
  discount_label_ = add_row("Label8", "ส่วนลดรวม (บาท)", AddEdit(head, discount_edit_));
  top->addWidget(head, 2);
  // editingFinished comes on Enter and also when the field loses the focus, so a date is handed to
  // the editor even when the person leaves the field with the mouse.
  connect(date_edit_, &QLineEdit::editingFinished, this, [this] { DBEdit1Exit(); });

  auto* party = new QGroupBox(page);
  party->setObjectName("GroupParty");
  auto* pg = new QGridLayout(party);
  pg->setVerticalSpacing(2);
  pg->setContentsMargins(6, 4, 6, 4);
  pg->addWidget(party_code_label_ = label(party, "Label9", "รหัสลูกค้า"), 0, 0);
  QLineEdit* code = AddEdit(party, party_code_edit_);
  code->setToolTip(kind_ == WindowKind::SaleScreen
                       ? U("ใส่รหัสลูกค้าที่ทราบ หรือ Enter (ว่าง)  สำหรับค้นหา")
                       : U("ใส่รหัสลูกค้าที่ทราบ หรือ Enter (ว่าง)  สำหรับค้นหา   หรือ กด + "
                           "แล้วตามด้วย Enter เพิ่มข้อมูลลูกค้าใหม่"));
  pg->addWidget(code, 0, 1);
  auto* pick =
      new QPushButton(kind_ == WindowKind::SaleScreen ? U("เพิ่ม/แก้ไข/ค้นหา") : U("ค้น"), party);
  pick->setObjectName("Button10");
  pick_party_button_ = pick;
  if (kind_ == WindowKind::SaleScreen)
    pick->setToolTip(U("เพิ่มลูกค้าใหม่/แก้ไขข้อมูลลูกค้า/ค้นหาเบอร์โทรศัพท์ ของลูกค้า"));
  connect(pick, &QPushButton::clicked, this, [this] { Button10Click(); });
  pg->addWidget(pick, 0, 2);
  pg->addWidget(party_name_label_ = label(party, "Label10", "ชื่อลูกค้า"), 1, 0);
  pg->addWidget(AddEdit(party, party_name_edit_), 1, 1, 1, 3);
  pg->addWidget(label(party, "Label11", "ที่อยู่"), 2, 0);
  pg->addWidget(AddEdit(party, party_address1_edit_), 2, 1, 1, 3);
  pg->addWidget(AddEdit(party, party_address2_edit_), 3, 1, 1, 3);
  pg->addWidget(label(party, "Label20", "จังหวัด"), 4, 0);
  pg->addWidget(AddEdit(party, party_province_edit_), 4, 1);
  pg->addWidget(label(party, "Label21", "รหัสไปรษณีย์"), 4, 2);
  pg->addWidget(AddEdit(party, party_postcode_edit_), 4, 3);
  pg->addWidget(label(party, "Label24", "โทร."), 5, 0);
  pg->addWidget(AddEdit(party, party_phone_edit_), 5, 1);
  // The same entry field serves two meanings: the sale window labels it as the mobile number, the
  // general window as the fax number.
  pg->addWidget(label(party, "Label28", kind_ == WindowKind::SaleScreen ? "มือถือ" : "แฟกซ์"), 5, 2);
  pg->addWidget(AddEdit(party, party_mobile_edit_), 5, 3);
  // Only the sale window has the order counter and the requirements button. In the general window
  // their pointers stay null, so code that uses them has to test the pointer or the window kind.
  if (kind_ == WindowKind::SaleScreen) {
    auto* counter_box = new QGroupBox(U("ครั้งที่สั่ง  "), party);
    auto* cb = new QHBoxLayout(counter_box);
    cb->addWidget(counter_label_ = label(counter_box, "LbCounter", "0"));
    pg->addWidget(counter_box, 6, 0, 1, 2);
    auto* req = new QPushButton(U("ความต้องการเพิ่ม"), party);
    req->setObjectName("Button11");
    // Hidden while a sale is entered, in a place kept for it: the customer's fields above
    // it must not move when add or edit starts.
    QSizePolicy keep_place = req->sizePolicy();
    keep_place.setRetainSizeWhenHidden(true);
    req->setSizePolicy(keep_place);
    requirements_button_ = req;
    connect(req, &QPushButton::clicked, this, [this] { Button11Click(); });
    pg->addWidget(req, 6, 2, 1, 2);
  }
  top->addWidget(party, 3);

  if (kind_ == WindowKind::SaleScreen) {
    auto* send = new QGroupBox(U("ชื่อผู้รับสินค้า (สถานที่ส่งสินค้า)"), page);
    auto* sg = new QGridLayout(send);
    sg->setVerticalSpacing(2);
    sg->setContentsMargins(6, 4, 6, 4);
    sg->addWidget(AddEdit(send, receiver_edit_), 0, 0, 1, 4);
    sg->addWidget(label(send, "Label31", "ที่อยู่"), 1, 0);
    sg->addWidget(AddEdit(send, send_address1_edit_), 1, 1, 1, 3);
    sg->addWidget(AddEdit(send, send_address2_edit_), 2, 1, 1, 3);
    sg->addWidget(label(send, "Label32", "จังหวัด"), 3, 0);
    sg->addWidget(AddEdit(send, send_province_edit_), 3, 1);
    sg->addWidget(label(send, "Label33", "รหัสไปรษณีย์"), 3, 2);
    sg->addWidget(AddEdit(send, send_postcode_edit_), 3, 3);
    sg->addWidget(label(send, "Label34", "โทร."), 4, 0);
    sg->addWidget(AddEdit(send, send_phone_edit_), 4, 1);
    sg->addWidget(label(send, "Label35", "มือถือ"), 4, 2);
    sg->addWidget(AddEdit(send, send_mobile_edit_), 4, 3);
    sg->addWidget(label(send, "Label36", "จุดสังเกต"), 5, 0);
    AddMemo(send, landmark_memo_)->setMaximumHeight(44);
    sg->addWidget(landmark_memo_, 5, 1, 1, 3);
    auto* status = new QGroupBox(U(" สถานะการส่ง  "), send);
    auto* st = new QHBoxLayout(status);
    const char* captions[] = {"ระหว่างสั่ง", "ส่งแล้ว", "รับแล้ว", "คืน"};
    for (int i = 0; i < 4; ++i) {
      // The loop index is the delivery status, so lamps_[i] stands beside captions[i] and Refresh
      // can light it by comparing the status with i. The names run from Shape10 to Shape13. The
      // temporary string lives until Lamp returns, and the frame keeps its own copy of the name.
      lamps_[i] = Lamp(status, ("Shape" + std::to_string(10 + i)).c_str());
      st->addWidget(lamps_[i]);
      st->addWidget(new QLabel(U(captions[i]), status));
    }
    sg->addWidget(status, 6, 0, 1, 3);
    auto* record = new QPushButton(U(" บันทึกการส่ง"), send);
    record->setObjectName("Button15");
    record_delivery_button_ = record;
    connect(record, &QPushButton::clicked, this, [this] { Button15Click(); });
    sg->addWidget(record, 6, 3);
    top->addWidget(send, 3);
  }

  auto* middle = new QHBoxLayout;
  v->addLayout(middle, 1);
  auto* lines = new QVBoxLayout;
  middle->addLayout(lines, 4);
  // The model reads shown_lines_, the copy with its figures already turned into text, and not the
  // editor's lines. The amount has to remain the last column: DBGrid2KeyPress steps through all
  // columns but the last.
  lines_model_ = new DocumentRowsModel(
      {{"PRO_NO", U("รหัสสินค้า")},
       {"PRO_NAME", U("ชื่อสินค้า")},
       {"PRO_QTY", U("จำนวน"), true},
       {"PRO_UNIT", U("หน่วยนับ")},
       {"UNIT_PRICE", U("ราคา/หน่วย"), true},
       {"DISCOUNT", U("ลด%"), true},
       {"PRICE", U("เป็นเงิน"), true}},
      [this] { return static_cast<int>(shown_lines_.size()); }, PagesOf(shown_lines_), this);
  lines_grid_ = MakeGrid(page, "DBGrid2", lines_model_);
  FitCodeColumn(lines_grid_);
  lines_grid_->setColumnWidth(1, 280);
  lines->addWidget(lines_grid_, 1);
  auto* line_buttons = new QWidget(page);
  line_buttons->setObjectName("Panel5");
  auto* lb = new QHBoxLayout(line_buttons);
  lb->setContentsMargins(0, 0, 0, 0);
  for (auto [slot, name, caption, handler] :
       {std::tuple{&add_line_button_, "BitBtn1", "เพิ่ม", &TDocumentWindow::BitBtn1Click},
        std::tuple{&edit_line_button_, "BitBtn3", "แก้ไข", &TDocumentWindow::BitBtn3Click},
        std::tuple{&delete_line_button_, "BitBtn2", "ลบ", &TDocumentWindow::BitBtn2Click}}) {
    auto* b = *slot = new QPushButton(U(caption), line_buttons);
    b->setObjectName(name);
    // A lambda cannot capture a structured binding in C++17, so the member pointer is copied into
    // an ordinary variable first. BuildRequirementsPage does the same.
    auto h = handler;
    connect(b, &QPushButton::clicked, this, [this, h] { (this->*h)(); });
    lb->addWidget(b);
  }
  lb->addStretch();
  auto* totals = new QHBoxLayout;
  lb->addLayout(totals);
  // The total's caption is shown in every mode, so its pointer is needed only to give the loop a
  // slot to fill. The captions for discount and VAT go into members because they are hidden along
  // with their figures.
  QLabel* total_caption = nullptr;
  for (auto [caption_slot, caption_name, caption, value_slot, name] :
       {std::tuple{&total_caption, "Label55c", "รวม", &total_label_, "Label55"},
        std::tuple{&discount_total_caption_, "Label19c", "ส่วนลดรวม", &discount_total_label_,
                   "Label19"},
        std::tuple{&vat_caption_, "Label60", "ภาษี", &vat_label_, "Label16"}}) {
    QLabel* c = *caption_slot = label(line_buttons, caption_name, caption);
    totals->addWidget(c);
    QLabel* value = *value_slot = label(line_buttons, name, "0.00");
    value->setMinimumWidth(90);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    value->setFrameShape(QFrame::Panel);
    totals->addWidget(value);
  }
  totals->addWidget(baht_label_ = label(line_buttons, "Label62", "บาท"));
  totals->addWidget(label(line_buttons, "Label63", "รวมสุทธิ"));
  QLabel* net = net_label_ = label(line_buttons, "Panel3", "0.00");
  net->setMinimumWidth(120);
  net->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  net->setFrameShape(QFrame::Panel);
  QFont big = net->font();
  big.setPointSize(big.pointSize() + 4);
  big.setBold(true);
  net->setFont(big);
  totals->addWidget(net);
  lines->addWidget(line_buttons);
  if (kind_ == WindowKind::SaleScreen) middle->addWidget(BuildQuickSale(), 1);

  // The build function returns a QWidget but always makes a QGroupBox, which is what makes the
  // cast valid. Both panels are children of the page without a place in its layout, so they float
  // above it and PlacePanel has to position them.
  line_panel_ = static_cast<QGroupBox*>(BuildLinePanel(page));
  if (kind_ == WindowKind::SaleScreen)
    delivery_panel_ = static_cast<QGroupBox*>(BuildDeliveryPanel(page));
  return page;
}

QWidget* TDocumentWindow::BuildQuickSale() {
  quick_sale_ = new QTabWidget;
  quick_sale_->setObjectName("PageControl2");
  for (int p = 0; p < 2; ++p) {
    auto* tab = new QWidget;
    auto* g = new QGridLayout(tab);
    g->setSpacing(2);
    g->setContentsMargins(2, 2, 2, 2);
    for (int i = 0; i < 10; ++i) {
      // Buttons are numbered 1 to 20 over two tabs of ten: tab p = 1, i = 0 is button 11. The same
      // number goes into the object name, the picture's file name and the click handler, while
      // images_ is indexed from 0, hence k - 1.
      int k = p * 10 + i + 1;
      auto* b = new QToolButton(tab);
      b->setObjectName(QString("Image%1").arg(k));
      b->setFixedSize(58, 52);
      b->setIconSize(QSize(56, 50));
      b->setToolTip(U("นำรูปภาพที่ต้องการ เก็บไว้ที่ Folder Pict_Button ตั้งชื่อให้เป็น ") +
                    QString("%1.jpg").arg(k, 3, 10, QChar('0')) + U(" ภาพนั้นจะปรากฏที่ปุ่มนี้"));
      images_[k - 1] = b;
      connect(b, &QToolButton::clicked, this, [this, k] { ImageClick(k); });
      // Five rows of two: i = 7 goes to row 3, column 1.
      g->addWidget(b, i / 2, i % 2);
    }
    quick_sale_->addTab(tab, QString::number(p + 1));
  }
  // Index 1 is the second tab, so the screen opens on buttons 11 to 20.
  quick_sale_->setCurrentIndex(1);
  return quick_sale_;
}

QWidget* TDocumentWindow::BuildLinePanel(QWidget* parent) {
  auto* panel = new QGroupBox(parent);
  panel->setObjectName("Panel8");
  panel->setAutoFillBackground(true);
  auto* g = new QGridLayout(panel);
  line_shape_ = Lamp(panel, "Shape3");
  g->addWidget(line_shape_, 0, 0);
  // The index of a choice is the product search mode: a change goes to the editor as that number,
  // and Refresh sets the group back from ProductSearchModeIndex. The order of the two texts is
  // therefore part of the meaning.
  product_search_ =
      new toolkit::forms::RadioGroup(U("ค้นหาโดย"), {U("รหัสสินค้า"), U("ชื่อสินค้า")}, panel, 2);
  product_search_->setObjectName("RadioGroup1");
  product_search_->setMinimumHeight(product_search_->sizeHint().height());
  connect(product_search_, &toolkit::forms::RadioGroup::ItemIndexChanged, this,
          &TDocumentWindow::RadioGroup1Click);
  g->addWidget(product_search_, 0, 1, 1, 2);
  auto label = [&](const char* name, const char* text) {
    auto* l = new QLabel(U(text), panel);
    l->setObjectName(name);
    return l;
  };
  g->addWidget(product_search_label_ = label("Label14", "รหัสสินค้า "), 1, 0);
  QLineEdit* code = AddEdit(panel, product_code_edit_);
  if (kind_ == WindowKind::General)
    code->setToolTip(U("( กด Enter  'ว่าง' ใส่สินค้าที่ไม่ต้องการตัด Stock )"));
  g->addWidget(code, 1, 1, 1, 3);
  // The count is asked of the editor at each call and no copy is kept here. A changed product list
  // still needs a Reload before the grid follows, which Refresh does through ShowRows.
  products_model_ = new DocumentRowsModel(
      {{"PRO_NO", U("รหัสสินค้า")}, {"PRO_NAME", U("ชื่อสินค้า")}},
      [this] { return static_cast<int>(editor_->ProductList().size()); },
      PagesOf(editor_->ProductList()), this);
  products_grid_ = MakeGrid(panel, "DBGrid3", products_model_);
  FitCodeColumn(products_grid_);
  products_grid_->setMinimumWidth(330);
  connect(products_grid_, &QTableView::clicked, this,
          [this](const QModelIndex& at) { DBGrid3CellClick(at.row()); });
  // Two fields to a row where they belong together, so the panel is short enough for the
  // window at 1366 x 768 with every row at its own height.
  int row = 2;
  if (kind_ == WindowKind::General) {
    // How an item that is no product is entered, under the code field.
    auto* typed = new QHBoxLayout;
    typed->addWidget(label("TypedItemHint", "(Enter 'ว่าง' ใส่สินค้าที่ไม่ต้องการตัด Stock)"));
    typed->addWidget(label("TypedItemNoStock", " ( ไม่ปรับ Stock )"));
    typed->addStretch();
    g->addLayout(typed, row++, 1, 1, 3);
  }
  // A caption with one field across three columns. The slot is taken by reference because AddEdit
  // has to fill the window's member and also recognises the field by that member's address.
  auto wide = [&](const char* lname, const char* caption, QLineEdit*& slot) {
    QLabel* l = label(lname, caption);
    g->addWidget(l, row, 0);
    g->addWidget(AddEdit(panel, slot), row++, 1, 1, 3);
    return l;
  };
  // Two captioned fields in one grid row; row moves on only with the last of the four widgets.
  // Both captions are returned, and the caller keeps those it later hides or renames: stock and
  // warranty both, quantity and price only the first.
  auto pair = [&](const char* lname, const char* caption, QLineEdit*& slot, const char* rname,
                  const char* rcaption, QLineEdit*& rslot) {
    std::pair<QLabel*, QLabel*> labels{label(lname, caption), label(rname, rcaption)};
    g->addWidget(labels.first, row, 0);
    g->addWidget(AddEdit(panel, slot), row, 1);
    g->addWidget(labels.second, row, 2);
    g->addWidget(AddEdit(panel, rslot), row++, 3);
    return labels;
  };
  wide("Label23", "ชื่อสินค้า/บริการ", product_name_edit_);
  serial_caption_ = wide("Label1", "หมายเลข / SN : ", serial_edit_);
  detail_caption_ = wide("Label18", "รายละเอียด 2", detail_edit_);
  std::tie(stock_caption_, warranty_caption_) =
      pair("Label15", "คงเหลือ", stock_edit_, "Label12", "การรับประกัน", warranty_edit_);
  // Fields hidden by the panel's steps leave their place empty: the fields below them stay
  // where the cashier's eye and hand expect them as products are looked up.
  for (QWidget* w : std::initializer_list<QWidget*>{
           serial_caption_, serial_edit_, detail_caption_, detail_edit_, stock_caption_,
           stock_edit_, warranty_caption_, warranty_edit_}) {
    QSizePolicy keep_place = w->sizePolicy();
    keep_place.setRetainSizeWhenHidden(true);
    w->setSizePolicy(keep_place);
  }
  quantity_label_ = pair("Label22", "จำนวนขาย", quantity_edit_, "Label30", "หน่วยนับ", unit_edit_).first;
  price_label_ = pair("Label27", "ราคาขาย", price_edit_, "Label26", "ลด %", line_discount_edit_).first;
  // Placed after the fields because its height follows from their number. In the sale window row
  // is 8 here, so the list starts at row 1 and covers eight rows, down to the one the lamps take
  // next; the two buttons then share row 9 beneath it.
  g->addWidget(products_grid_, 1, 4, row, 1);
  auto* indicator = new QHBoxLayout;
  indicator->addWidget(stock_lamp_ = Lamp(panel, "Shape4"));
  indicator->addWidget(stock_label_ = label("Label25", " ปรับ Stock สินค้า"));
  indicator->addWidget(vat_lamp_ = Lamp(panel, "Shape5"));
  indicator->addWidget(tax_rate_label_ = label("Label52", "0 %"));
  g->addLayout(indicator, row++, 0, 1, 4);
  auto* ok = new QPushButton(kind_ == WindowKind::SaleScreen ? U("ตกลง") : U("บันทึก"), panel);
  ok->setObjectName("Button2");
  confirm_line_button_ = ok;
  connect(ok, &QPushButton::clicked, this, [this] { Button2Click(); });
  auto* end = new QPushButton(U("จบ/ยกเลิก"), panel);
  end->setObjectName("Button1");
  end_line_button_ = end;
  connect(end, &QPushButton::clicked, this, [this] { Button1Click(); });
  g->addWidget(ok, row, 1);
  g->addWidget(end, row, 3);
  // Set once for good: Refresh does not change the read-only state of these two. They show what
  // the editor puts into the entry, and only their visibility varies.
  stock_edit_->setReadOnly(true);
  warranty_edit_->setReadOnly(true);
  // The focus given back as the window becomes active again (a message closed) is no entry:
  // a handler that shows a message must not run again inside itself over its fields.
  toolkit::forms::OnFocusEntered(product_code_edit_, [this] { MaskEdit1Enter(); });
  toolkit::forms::OnFocusEntered(product_name_edit_, [this] { Edit8Enter(); });
  // Tall enough for every row at its own height: a shorter panel lays the rows over each
  // other and the code field covers the code/name choice. Placed where the page has room
  // for it when it opens (PlacePanel).
  panel->resize(860, panel->minimumSizeHint().height());
  // Hidden until the editor opens a line; Refresh then shows, places and raises it.
  panel->hide();
  return panel;
}

void TDocumentWindow::PlacePanel(QWidget* panel, QPoint wanted) {
  // At its place when the page has room below it; else as far up and left as it must go,
  // so that every row of it stays inside the page at the window's size.
  QWidget* page = panel->parentWidget();
  // The size from building may be too small by now, for instance when captions have grown, so the
  // current minimum is taken where it is larger.
  const QSize size = panel->size().expandedTo(panel->minimumSizeHint());
  // With a panel 860 wide and 71 wanted, a page of 900 leaves min(71, 40) = 40. A page of 800
  // gives -60, which the outer max turns into 0: when the panel does not fit at all, its top left
  // corner stays in view.
  const int x = std::max(0, std::min(wanted.x(), page->width() - size.width()));
  const int y = std::max(0, std::min(wanted.y(), page->height() - size.height()));
  panel->setGeometry(x, y, size.width(), size.height());
}

QWidget* TDocumentWindow::BuildDeliveryPanel(QWidget* parent) {
  auto* panel = new QGroupBox(parent);
  panel->setObjectName("Panel1");
  panel->setAutoFillBackground(true);
  auto* g = new QGridLayout(panel);
  // The index of a choice is the delivery status itself, 0 to 3, in the same order as the lamps on
  // the document page. Pull passes it to the editor as a number.
  delivery_status_ = new toolkit::forms::RadioGroup(
      U("  สถานะการส่ง  "), {U("ระหว่างสั่ง"), U("ส่งแล้ว"), U("รับแล้ว"), U("คืน")}, panel, 4);
  delivery_status_->setObjectName("RadioGroup4");
  g->addWidget(delivery_status_, 0, 0, 1, 3);
  int row = 1;
  auto field = [&](const char* caption, QLineEdit*& slot) {
    g->addWidget(new QLabel(U(caption), panel), row, 0);
    g->addWidget(AddEdit(panel, slot), row++, 1);
  };
  field("ชื่อผู้ส่ง", sender_edit_);
  field("วันที่ส่งสินค้า", delivery_date_edit_);
  // The mask admits digits only and draws blanks as underscores. With a mask, text() leaves out
  // the blanks but keeps the separators, so Pull gets "//" from an untouched field and not an
  // empty string.
  delivery_date_edit_->setInputMask("99/99/9999;_");
  // The field call before has already moved row on, so the date's own row is row - 1. The button
  // for today goes into the next row, beside the reference field added right after it.
  g->addWidget(new QLabel(U("วว/ดด/ปปปป (พ.ศ.)"), panel), row - 1, 2);
  auto* today = new QPushButton(U("วันที่ปัจจุบัน"), panel);
  today->setObjectName("Button13");
  connect(today, &QPushButton::clicked, this, [this] { Button13Click(); });
  g->addWidget(today, row, 2);
  field("เลขที่อ้างอิง", delivery_reference_edit_);
  field("ชือผู้รับ", recipient_edit_);
  g->addWidget(new QLabel(U("หมายเหตุ"), panel), row, 0);
  g->addWidget(AddMemo(panel, delivery_remark_memo_), row++, 1, 1, 2);
  auto* save = new QPushButton(U("บันทึก"), panel);
  save->setObjectName("Button8");
  save_delivery_button_ = save;
  connect(save, &QPushButton::clicked, this, [this] { Button8Click(); });
  auto* cancel = new QPushButton(U("ยกเลิก / กลับ"), panel);
  cancel->setObjectName("Button14");
  connect(cancel, &QPushButton::clicked, this, [this] { Button14Click(); });
  g->addWidget(save, row, 1);
  g->addWidget(cancel, row, 2);
  // At least 330 high, and more when the font makes the rows taller, so that they do not overlap.
  panel->resize(620, std::max(330, panel->minimumSizeHint().height()));
  panel->hide();
  return panel;
}

QWidget* TDocumentWindow::BuildSearchPage() {
  auto* page = new QWidget;
  page->setObjectName("Inv_Seek");
  auto* v = new QVBoxLayout(page);
  QStringList keys = {U("เลขใบสำคัญ"), U("วันที่"), U("ชื่อ")};
  // The two extra keys come after the three common ones, so indexes 0 to 2 mean the same in both
  // windows. The index is what the editor receives from RadioGroup3Click.
  if (kind_ == WindowKind::SaleScreen) keys << U("เบอร์โทร.") << U("สถานะการส่ง");
  search_key_ =
      new toolkit::forms::RadioGroup(U("  ค้นหาโดย  "), keys, page, static_cast<int>(keys.size()));
  search_key_->setObjectName("RadioGroup3");
  connect(search_key_, &toolkit::forms::RadioGroup::ItemIndexChanged, this,
          &TDocumentWindow::RadioGroup3Click);
  v->addWidget(search_key_);
  auto* row = new QHBoxLayout;
  auto* l = new QLabel(U("ค้นหาเลขใบสำคัญ"), page);
  l->setObjectName("Label13");
  search_label_ = l;
  row->addWidget(l);
  row->addWidget(AddEdit(page, search_edit_));
  auto* back =
      new QPushButton(kind_ == WindowKind::SaleScreen ? U("กลับ") : U("กลับรายการหลัก"), page);
  back->setObjectName("Button6");
  search_back_button_ = back;
  connect(back, &QPushButton::clicked, this, [this] { Button6Click(); });
  row->addWidget(back);
  v->addLayout(row);
  std::vector<DocumentRowsModel::Column> columns = {
      {"INV_NO", U("เลขใบสำคัญ")}, {"INV_DATE", U("วันที่")}, {"CUST_NAME", U("ชื่อ")}};
  if (kind_ == WindowKind::SaleScreen)
    columns.insert(columns.end(), {{"CUST_TEL", U("เบอร์โทร.")}, {"FG_SEND", U("สถานะการส่ง")}});
  // Rows are asked of the editor a page at a time, by first row and count, where the other lists
  // are held whole in memory. A long search result therefore need not be read at once to be shown.
  search_model_ = new DocumentRowsModel(
      std::move(columns), [this] { return editor_->SearchCount(); },
      [this](int first, int count) { return editor_->SearchPage(first, count); }, this);
  search_grid_ = MakeGrid(page, "DBGrid4", search_model_);
  // The name takes the room the other columns leave; number, date, telephone and status
  // are as wide as their longest values.
  search_grid_->horizontalHeader()->setStretchLastSection(false);
  const QFontMetrics metrics = search_grid_->fontMetrics();
  const int margin =
      2 * (search_grid_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, search_grid_) + 6);
  search_grid_->setColumnWidth(0, metrics.horizontalAdvance(QString(11, QChar('8'))) + margin);
  search_grid_->setColumnWidth(1, metrics.horizontalAdvance("88/88/8888") + margin);
  // The stretched column takes what the fixed widths leave over. That works only because the last
  // section's own stretch was switched off above; otherwise the two would share the room.
  search_grid_->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
  if (kind_ == WindowKind::SaleScreen) {
    search_grid_->setColumnWidth(3, metrics.horizontalAdvance(QString(15, QChar('8'))) + margin);
    search_grid_->setColumnWidth(4, metrics.horizontalAdvance(U("สถานะการส่ง")) + margin);
  }
  // A click on another row reaches the editor twice: the current row changes as the mouse button
  // goes down, and clicked follows on release with the full handler.
  connect(search_grid_, &QTableView::clicked, this,
          [this](const QModelIndex& at) { DBGrid4CellClick(at.row()); });
  // The arrow keys choose the row back opens, as a click does; the window's own selection
  // while it shows the editor's state is no choice.
  connect(search_grid_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& at) {
            // Calls the editor directly and not through Run, because Run ends in Refresh, which
            // would read this list again at each press of an arrow key. The row goes along as
            // displayed, so the editor need not trust the index alone.
            if (!refreshing_ && at.isValid())
              editor_->SearchMovedTo(at.row(), search_model_->RowAt(at.row()));
          });
  v->addWidget(search_grid_, 1);
  status_bar_ = new QLabel(page);
  status_bar_->setObjectName("StatusBar1");
  v->addWidget(status_bar_);
  return page;
}

QWidget* TDocumentWindow::BuildFindPage() {
  auto* page = new QWidget;
  page->setObjectName("fine_cust_mobile");
  auto* v = new QVBoxLayout(page);
  find_key_ = new toolkit::forms::RadioGroup(U("ค้นหาโดย"), {U("รหัส"), U("ชื่อ")}, page, 2);
  find_key_->setObjectName("RadioGroup2");
  connect(find_key_, &toolkit::forms::RadioGroup::ItemIndexChanged, this,
          &TDocumentWindow::RadioGroup2Click);
  v->addWidget(find_key_);
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel(U("ข้อมูลการค้นหา"), page));
  row->addWidget(AddEdit(page, find_edit_));
  auto* use = new QPushButton(U("ใช้ข้อมูลนี้"), page);
  use->setObjectName("Button7");
  use_found_party_button_ = use;
  connect(use, &QPushButton::clicked, this, [this] { Button7Click(); });
  auto* cancel = new QPushButton(U("ยกเลิก"), page);
  cancel->setObjectName("Button3");
  connect(cancel, &QPushButton::clicked, this, [this] { Button3Click(); });
  row->addWidget(use);
  row->addWidget(cancel);
  v->addLayout(row);
  parties_model_ = new DocumentRowsModel(
      {{"CUST_NO", U("รหัส")}, {"CUST_NAME", U("ชื่อ")}},
      [this] { return static_cast<int>(editor_->PartyList().size()); },
      PagesOf(editor_->PartyList()), this);
  parties_grid_ = MakeGrid(page, "DBGrid1", parties_model_);
  connect(parties_grid_, &QTableView::clicked, this,
          [this](const QModelIndex& at) { DBGrid1CellClick(at.row()); });
  // The arrow keys choose a row as a click does: its code or name into the find text, so
  // use-this takes the row highlighted. Only the find text changes; the window's own
  // selection while it shows the editor's state is no choice.
  connect(parties_grid_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& at) {
            if (refreshing_ || !at.isValid()) return;
            // Guarded on its own without Run: nothing else on the page has to be pulled, and a
            // full refresh would reread the list while the person moves through it. The row number
            // is copied out of the model index for the lambda.
            toolkit::forms::Guarded([this, row = at.row()] { editor_->FindPartyRow(row); });
            find_edit_->setText(Q(editor_->Entry().find_text));
          });
  v->addWidget(parties_grid_, 1);
  return page;
}

// Built in both kinds of window, but the button that leads here and the filling of the list of
// earlier products belong to the sale window. In the general window the list stays empty.
QWidget* TDocumentWindow::BuildRequirementsPage() {
  auto* page = new QWidget;
  page->setObjectName("faverite");
  auto* h = new QHBoxLayout(page);
  auto* left = new QGroupBox(U("สินค้าที่เคยสั่ง"), page);
  auto* lv = new QVBoxLayout(left);
  earlier_model_ = new DocumentRowsModel(
      {{"PRO_NAME", U("รายการสินค้า")}}, [this] { return static_cast<int>(earlier_rows_.size()); },
      PagesOf(earlier_rows_), this);
  earlier_grid_ = MakeGrid(left, "DBGrid5", earlier_model_);
  lv->addWidget(earlier_grid_);
  h->addWidget(left, 1);
  auto* right = new QVBoxLayout;
  right->addWidget(new QLabel(U("ความต้องการเพิ่ม (จากข้อมูลอ้างอิงลูกค้า) "), page));
  // Shows the remark from the customer's record for reading only. The copy button asks the editor
  // to carry it over into the requirements memo below, which is the field that can be written and
  // saved.
  AddMemo(page, party_remark_memo_)->setReadOnly(true);
  right->addWidget(party_remark_memo_);
  auto* copy = new QPushButton(U("นำเข้าข้อมูลความต้องการเพิ่ม  จากข้อมูลอ้างอิงลูกค้า"), page);
  copy->setObjectName("Button16");
  copy_remark_button_ = copy;
  connect(copy, &QPushButton::clicked, this, [this] { Button16Click(); });
  right->addWidget(copy);
  right->addWidget(AddMemo(page, requirements_memo_));
  auto* buttons = new QHBoxLayout;
  for (auto [slot, name, caption, handler] :
       {std::tuple{&cancel_requirements_button_, "Button17", "ยกเลิก",
                   &TDocumentWindow::Button17Click},
        std::tuple{&save_requirements_button_, "Button18", "บันทึก", &TDocumentWindow::Button18Click},
        std::tuple{&requirements_back_button_, "Button12", "กลับ",
                   &TDocumentWindow::Button12Click}}) {
    auto* b = *slot = new QPushButton(U(caption), page);
    b->setObjectName(name);
    auto hd = handler;
    connect(b, &QPushButton::clicked, this, [this, hd] { (this->*hd)(); });
    buttons->addWidget(b);
  }
  right->addLayout(buttons);
  h->addLayout(right, 1);
  return page;
}

void TDocumentWindow::SetUpEnterOrder() {
  // The default path of the Enter key. SetNext below replaces the step out of a single field, and
  // SetEnterAction attaches a handler to it. All the widgets listed here are made in both kinds of
  // window; those of the sale window are added after.
  QList<QWidget*> order = {number_edit_,        date_edit_,           credit_,
                           due_date_edit_,      salesperson_,         reference_edit_,
                           discount_edit_,      save_button_,         party_code_edit_,
                           product_code_edit_,  serial_edit_,         detail_edit_,
                           quantity_edit_,      unit_edit_,           price_edit_,
                           line_discount_edit_, product_name_edit_,   search_edit_,
                           find_edit_,          confirm_line_button_, products_grid_};
  if (kind_ == WindowKind::SaleScreen)
    for (QLineEdit* edit : DeliveryEdits()) order << edit;
  enter_ = new toolkit::forms::EnterFocusChain(this, order);
  enter_->SetEnterAction(party_code_edit_, [this] { Edit2KeyPress(); });
  enter_->SetEnterAction(credit_, [this] { ComboBox1Click(); });
  enter_->SetEnterAction(salesperson_, [this] { ComboBox3Click(); });
  // Enter goes on to the save button only while a header is being added or edited. In the normal
  // state the action does nothing, as there is nothing to save.
  enter_->SetEnterAction(discount_edit_, [this] {
    if (editor_->HeaderState() != EntryState::Normal) save_button_->setFocus();
  });
  enter_->SetEnterAction(save_button_, [this] { Button88Click(); });
  enter_->SetEnterAction(product_code_edit_, [this] { MaskEdit1KeyPress(); });
  enter_->SetEnterAction(quantity_edit_, [this] { Edit5KeyPress(); });
  // textEdited is raised by typing alone. textChanged would also fire when Refresh writes the
  // quantity back.
  connect(quantity_edit_, &QLineEdit::textEdited, this, [this] { Edit5Change(); });
  enter_->SetNext(price_edit_, line_discount_edit_);
  enter_->SetNext(unit_edit_, price_edit_);
  // By the list above, the product name would follow the line discount. The last figure of a line
  // leads to the confirm button instead, so a line can be entered and stored without leaving the
  // keyboard.
  enter_->SetNext(line_discount_edit_, confirm_line_button_);
  enter_->SetEnterAction(confirm_line_button_, [this] { Button2Click(); });
  enter_->SetEnterAction(products_grid_, [this] { DBGrid3KeyPress(); });
  enter_->SetEnterAction(product_name_edit_, [this] { Edit8KeyPress(); });
  enter_->SetEnterAction(search_edit_, [this] { Edit15KeyPress(); });
  enter_->SetEnterAction(find_edit_, [this] { Edit26KeyPress(); });
  enter_->SetEnterAction(search_grid_, [this] { DBGrid4KeyPress(); });
  enter_->SetEnterAction(parties_grid_, [this] { DBGrid1KeyPress(); });
  enter_->SetEnterAction(lines_grid_, [this] { DBGrid2KeyPress(); });
  // The party's details read down their fields and stop at the last one.
  const QList<QWidget*> party = {party_name_edit_,     party_address1_edit_, party_address2_edit_,
                                 party_province_edit_, party_postcode_edit_, party_phone_edit_,
                                 party_mobile_edit_};
  for (int i = 0; i + 1 < party.size(); ++i) enter_->SetNext(party[i], party[i + 1]);
  if (kind_ == WindowKind::SaleScreen) {
    // The delivery place ends in its landmark; the delivery record reads down its panel to
    // the remark.
    enter_->SetNext(send_mobile_edit_, landmark_memo_);
    const QList<QWidget*> record = {sender_edit_, delivery_date_edit_, delivery_reference_edit_,
                                    recipient_edit_, delivery_remark_memo_};
    for (int i = 0; i + 1 < record.size(); ++i) enter_->SetNext(record[i], record[i + 1]);
  }
}

// ---- the boundary ----

void TDocumentWindow::Pull() {
  // Has to run before each handler: the editor works on the entry, not on the widgets, and the
  // refresh afterwards writes the entry back over them. Text typed but not pulled would be
  // overwritten with the old value.
  DocumentEntry& entry = editor_->Entry();
  for (const BoundEdit& f : BoundEdits())
    if (QLineEdit* edit = this->*f.edit) entry.*f.entry = edit->text().toStdString();
  for (const BoundMemo& f : BoundMemos())
    if (QPlainTextEdit* memo = this->*f.memo) entry.*f.entry = memo->toPlainText().toStdString();
  entry.credit_term = credit_->currentText().toStdString();
  entry.salesperson = salesperson_->currentText().toStdString();
  // The entry chosen in the list, while the text is its name: a name of two salespeople.
  entry.salesperson_row = toolkit::forms::HeldEntry(salesperson_).value_or(-1);
  // The status group exists only in the sale window, and an index below 0 means nothing is chosen.
  // In both cases the editor's status is left as it is.
  if (delivery_status_ && delivery_status_->ItemIndex() >= 0)
    editor_->SetDeliveryStatus(delivery_status_->ItemIndex());
}

void TDocumentWindow::Run(const std::function<void()>& handler) {
  // Refresh changes widgets one after another, and each change can raise a signal that ends here.
  // Without this return, Pull would copy fields that are still half old and half new into the
  // entry.
  if (refreshing_) return;
  Pull();
  // A lock held elsewhere or a damaged page ends in a message; the window stays as it was
  // and usable.
  toolkit::forms::Guarded(handler);
  // Also reached after an error the guard has reported, so the widgets show what the editor holds
  // at that point and the buttons match its state.
  Refresh();
}

// Texts and visibility that depend on the mode alone. FormActivate calls this once, after the
// editor has its mode, and Refresh does not repeat it; whatever can change while the window is
// open belongs in Refresh.
void TDocumentWindow::ApplyModeTexts() {
  const DocumentEditor& e = *editor_;
  party_code_label_->setText(Q(e.PartyCodeCaption()));
  party_name_label_->setText(Q(e.PartyNameCaption()));
  reference_label_->setText(Q(e.ReferenceCaption()));
  salesperson_label_->setText(Q(e.SalespersonCaption()));
  quantity_label_->setText(Q(e.QuantityCaption()));
  price_label_->setText(Q(e.PriceCaption()));
  print_document_button_->setText(Q(e.DocumentButtonCaption()));
  print_receipt_button_->setText(Q(e.ReceiptButtonCaption()));
  print_set_button_->setText(Q(e.DocumentSetButtonCaption()));
  print_receipt_button_->setVisible(e.ShowsReceiptButtons());
  print_set_button_->setVisible(e.ShowsReceiptButtons());
  discount_label_->setVisible(e.ShowsHeaderDiscount());
  discount_edit_->setVisible(e.ShowsHeaderDiscount());
  discount_total_label_->setVisible(e.ShowsDiscountTotal());
  discount_total_caption_->setVisible(e.ShowsDiscountTotal());
  setWindowTitle(Q(e.WindowTitle()));
}

void TDocumentWindow::ApplyFieldWidths() {
  const int m = editor_->Mode();
  for (const FieldColumn& f : kFieldColumns) {
    // Resolves the table for the current mode. Edit2, for example, is measured against
    // customer.CUST_NO where the party is a customer and against supply.CUST_NO otherwise; the
    // send table has the same name in all modes.
    std::string table = f.table == FieldTable::Header ? HeaderTableOf(m)
                        : f.table == FieldTable::Line ? LineTableOf(m)
                        : f.table == FieldTable::Party
                            ? std::string(CustomersOf(m) ? "customer" : "supply")
                            : std::string("send");
    // The list covers both kinds of window. A field this one did not build is not found and is
    // skipped.
    if (auto* w = findChild<QWidget*>(U(f.field)))
      toolkit::forms::SetFieldWidth(w, app::schema::ColumnWidth(table, f.column));
  }
}

void TDocumentWindow::Refresh() {
  // Stays set until the widgets are all written. Setting an index or selecting a row raises the
  // same signals as a person's choice, and the handlers tell the two apart by this flag alone.
  refreshing_ = true;
  const DocumentEditor& e = *editor_;
  bool line_open = e.LinePanelOpen();
  // Only a field whose text changed is set again: the others keep their cursor and
  // selection.
  const DocumentEntry& entry = e.Entry();
  for (const BoundEdit& f : BoundEdits())
    if (QLineEdit* edit = this->*f.edit; edit && edit->text().toStdString() != entry.*f.entry)
      edit->setText(Q(entry.*f.entry));
  for (const BoundMemo& f : BoundMemos())
    if (QPlainTextEdit* memo = this->*f.memo;
        memo && memo->toPlainText().toStdString() != entry.*f.entry)
      memo->setPlainText(Q(entry.*f.entry));
  for (const BoundLabel& f : BoundLabels())
    if (QLabel* label = this->*f.label) label->setText(Q(entry.*f.entry));
  credit_->setCurrentText(Q(entry.credit_term));
  QStringList names;
  for (const std::string& n : e.SalespersonNames()) names << Q(n);
  // Refilling drops the combo box's current item, so it is done only when the number of names
  // differs. The current item and the text are set again below in either case.
  if (salesperson_->count() != names.size()) {
    salesperson_->clear();
    salesperson_->addItems(names);
  }
  // A listed name becomes the current item (the entry chosen, where two share the name), so
  // the arrow keys step on from it; any other text (an empty one too) leaves no item
  // current, so Down picks the first name.
  const QString salesperson = Q(entry.salesperson);
  salesperson_->setCurrentIndex(
      toolkit::forms::HeldEntry(salesperson_, entry.salesperson_row, salesperson)
          .value_or(salesperson_->findText(salesperson)));
  // An index of -1 has just emptied the editable text, so the name is written once more. A
  // salesperson who is not on the list, as an old document may have, is still shown this way.
  salesperson_->setCurrentText(salesperson);

  // States and what they allow.
  static const QColor kState[] = {Qt::yellow, Qt::blue, Qt::green};
  // The state's numeric value picks the colour, so kState has to follow the order of the
  // EntryState enum and needs a colour for each of its values. The line lamp below uses the same
  // array.
  Paint(state_shape_, kState[static_cast<int>(e.HeaderState())]);
  Paint(line_shape_, kState[static_cast<int>(e.LineState())]);
  add_button_->setEnabled(e.Browsing());
  edit_button_->setEnabled(e.MayEditDocument());
  delete_button_->setEnabled(e.MayEditDocument());
  // Two separate answers: MayEditDocument greys the buttons out for the moment, while MayChange
  // takes them off the bar altogether.
  edit_button_->setVisible(e.MayChange());
  delete_button_->setVisible(e.MayChange());
  close_button_->setEnabled(e.Browsing());
  search_button_->setEnabled(e.Browsing());
  cancel_button_->setEnabled(e.MaySaveOrCancel());
  save_button_->setEnabled(e.MaySaveOrCancel());
  print_document_button_->setEnabled(e.MayPrintDocument());
  print_receipt_button_->setEnabled(e.MayPrintReceipt());
  print_set_button_->setEnabled(e.MayPrintDocumentSet());
  navigator_->setEnabled(e.MayNavigate());
  navigator_->SetPosition(e.AtFirstDocument(), e.AtLastDocument());
  pick_party_button_->setEnabled(e.MaySaveOrCancel());
  toolbar_->setEnabled(e.ToolbarEnabled());
  toolbar_->setVisible(e.ToolbarShown());
  const bool writable = e.HeaderWritable();
  for (QLineEdit* edit : {date_edit_, reference_edit_, discount_edit_, party_code_edit_})
    edit->setReadOnly(!writable);
  // Read-only whatever the state: the number, the due date and the party's details come from the
  // editor and are not typed here. They still take the focus and can be copied from.
  for (QLineEdit* edit :
       {number_edit_, due_date_edit_, party_name_edit_, party_address1_edit_, party_address2_edit_,
        party_province_edit_, party_postcode_edit_, party_phone_edit_, party_mobile_edit_})
    edit->setReadOnly(true);
  // QComboBox has no read-only state, so outside an entry these two are disabled.
  credit_->setEnabled(writable);
  salesperson_->setEnabled(writable);
  // All the widgets in this block are built only for a sale and are null in the general window, so
  // code added for them has to stay inside it.
  if (kind_ == WindowKind::SaleScreen) {
    for (QLineEdit* edit : DeliveryEdits()) edit->setReadOnly(!writable);
    landmark_memo_->setReadOnly(!writable);
    record_delivery_button_->setEnabled(e.MayRecordDelivery());
    requirements_button_->setVisible(e.ShowsRequirementsButton());
    std::string fg = e.ShownDeliveryStatus();
    // The status is text. "2" paints the third lamp green and the other three white; an empty text
    // or any other value leaves all four white.
    for (int i = 0; i < 4; ++i)
      Paint(lamps_[i], fg == std::to_string(i) ? QColor(kLampColors[i]) : QColor(Qt::white));
    delivery_panel_->setVisible(e.DeliveryPanelOpen());
    if (e.DeliveryPanelOpen()) {
      // Placed again at each refresh while open, because the page may have another size by now.
      // raise() is needed since the panel lies over widgets that share its parent.
      PlacePanel(delivery_panel_, QPoint(8, 179));
      delivery_panel_->raise();
      delivery_status_->SetItemIndex(e.DeliveryStatus());
    }
    requirements_memo_->setReadOnly(!e.RequirementsWritable());
    // The model reads this vector, so the Reload after the loop belongs to the refill: without it
    // the grid would go on showing rows that no longer exist.
    earlier_rows_.clear();
    for (const std::string& name : e.EarlierProducts())
      earlier_rows_.push_back({{"PRO_NAME", name}});
    earlier_model_->Reload();
  }
  for (QPushButton* button : {add_line_button_, edit_line_button_, delete_line_button_})
    button->setVisible(e.ShowsLineButtons());
  edit_line_button_->setEnabled(e.MayChangeLine());
  delete_line_button_->setEnabled(e.MayChangeLine());

  // Totals.
  const ScreenTotals& t = e.Totals();
  total_label_->setText(Q(Money(t.total)));
  // A discount typed before lines that bear it waits, and says so.
  discount_total_label_->setText(
      t.pending_discount > 0
          ? Q(Money(t.shown_discount) + " (รอหัก " + Money(t.pending_discount) + ")")
          : Q(Money(t.shown_discount)));
  vat_label_->setText(Q(Money(t.vat)));
  net_label_->setText(Q(Money(t.grand)));
  vat_label_->setVisible(e.ShowsVat());
  vat_caption_->setVisible(e.ShowsVat());
  baht_label_->setVisible(e.ShowsVat());

  // Lines and lists. The lines of the document shown before, read again, keep the grid on
  // the line it was on, or take it to the line a save just wrote, found by its key: another
  // till may have added or deleted lines before it. A line gone leaves the grid on none.
  // Another document's lines start where the grid stood (on its last line when on none).
  const int current_line = CurrentLine();
  // A line that was just saved takes precedence over the line the grid stood on, so a new line is
  // the one selected after it is stored.
  std::string line_key = editor_->TakeSavedLine();
  if (line_key.empty() && current_line >= 0 &&
      current_line < static_cast<int>(shown_lines_.size()))
    line_key = ValueOf(shown_lines_[current_line], "AUTO");
  // Lines are recognised by their key only within one document. The number shown last is kept in
  // lines_of_ to tell a reread of the same document from a step to another one.
  const std::string lines_of = ValueOf(e.Header(), "INV_NO");
  const bool same_document = lines_of == lines_of_;
  lines_of_ = lines_of;
  // A copy, since the figures in it are about to be turned into display text while the editor
  // keeps the values as read. The key of the current line had to be taken before this point: the
  // grid's row number fits only the rows it was showing.
  shown_lines_ = e.Lines();
  // Quantity, price and discount go through FigureText, while the amount below is shown with
  // thousands separators and two decimals. Each value is read as a number before the text replaces
  // it in the copy.
  for (Values& l : shown_lines_)
    for (const char* c : {"PRO_QTY", "UNIT_PRICE", "DISCOUNT"}) l[c] = FigureText(NumberOf(l, c));
  for (Values& l : shown_lines_) l["PRICE"] = Money(NumberOf(l, "PRICE"));
  const int line_count = static_cast<int>(shown_lines_.size());
  int line_row = -1;
  if (!same_document) {
    // The fifth line current (index 4) and a new document of three lines gives min(4, 2) = 2, its
    // last line. With no line current the last one is taken too, and a document without lines
    // gives -1 either way.
    line_row = current_line >= 0 ? std::min(current_line, line_count - 1) : line_count - 1;
  } else if (!line_key.empty()) {
    // Stops at the first match. When the key is no longer among the lines, line_row stays -1 and
    // ShowRows selects nothing.
    for (int i = 0; i < line_count && line_row < 0; ++i)
      if (ValueOf(shown_lines_[i], "AUTO") == line_key) line_row = i;
  }
  ShowRows(lines_grid_, lines_model_, line_row);
  line_panel_->setVisible(line_open);
  if (line_open) {
    PlacePanel(line_panel_, QPoint(71, 102));
    line_panel_->raise();
    product_search_->SetItemIndex(e.ProductSearchModeIndex());
    product_search_label_->setText(Q(e.ProductSearchCaption()));
    // The product list read again (a search mode chosen, a line begun or opened) is shown
    // as it now stands, on the product shown when it is listed, from its top otherwise; a
    // list located on a product shows it. Else the list stays where the person left it: a
    // click or Enter there takes the row the person sees.
    const bool read_again = e.ProductListReads() != product_list_reads_;
    // The editor counts how often it read or moved the list, and the window remembers the counts
    // it last showed. A change is thus noticed once, whichever action caused it, and other
    // refreshes leave the grid alone.
    if (read_again || e.ProductListMoves() != product_list_moves_) {
      product_list_reads_ = e.ProductListReads();
      product_list_moves_ = e.ProductListMoves();
      ShowRows(products_grid_, products_model_, e.ProductCurrent());
      // Without a current row before and after, ShowRows has put the old scroll position back,
      // which means nothing in a list that was read anew.
      if (read_again && e.ProductCurrent() < 0) products_grid_->scrollToTop();
    }
    for (QWidget* w :
         std::initializer_list<QWidget*>{serial_caption_, serial_edit_, detail_caption_, detail_edit_})
      w->setVisible(e.ShowsSerialFields());
    stock_caption_->setVisible(e.ShowsStockField());
    stock_edit_->setVisible(e.ShowsStockField());
    warranty_caption_->setVisible(e.ShowsWarrantyField());
    warranty_edit_->setVisible(e.ShowsWarrantyField());
    products_grid_->setEnabled(e.ProductListEnabled());
    stock_label_->setText(Q(e.StockText()));
    Paint(stock_lamp_, StockLampColorOf(e.StockLampColor()));
    Paint(vat_lamp_, StockLampColorOf(e.VatLampColor()));
    // A palette with no colours of its own lets the field take its normal ones, so setting it also
    // undoes the silver of an earlier refresh.
    QPalette name_colors;
    if (e.ItemNameSilver()) name_colors.setColor(QPalette::Base, QColor(192, 192, 192));
    product_name_edit_->setPalette(name_colors);
    unit_edit_->setReadOnly(!e.ItemTextWritable());
    product_name_edit_->setReadOnly(!e.ItemTextWritable());
  }
  // The search and party lists are read again only while their page is the one on show; when it is
  // opened later, this switch brings it up to date.
  switch (e.CurrentPage()) {
    case Page::Document:
      pages_->setCurrentWidget(document_page_);
      break;
    case Page::Search:
      pages_->setCurrentWidget(search_page_);
      search_key_->SetItemIndex(e.SearchKeyIndex());
      search_label_->setText(Q(e.SearchCaption()));
      // The number of the chosen document goes along only for this list. It is read in pages and
      // can shrink at another till between two refreshes, so the row index by itself may point at
      // a different document.
      ShowRows(search_grid_, search_model_, e.SearchCurrent(), e.SearchChosenNumber());
      break;
    case Page::FindParty:
      pages_->setCurrentWidget(find_page_);
      find_key_->SetItemIndex(e.FindPartyKeyIndex());
      ShowRows(parties_grid_, parties_model_, e.FindPartyCurrent());
      break;
    case Page::Requirements:
      pages_->setCurrentWidget(requirements_page_);
      break;
  }
  // Lowered before the focus moves. Entering a field can call MaskEdit1Enter or Edit8Enter, and
  // those go through Run, which does nothing while the flag is set.
  refreshing_ = false;
  // Done last, when the page is chosen and the panels are shown or hidden, because a widget that
  // is not visible is passed over here and the focus then stays where it was.
  if (const char* focus = FocusName(editor_->TakeFocus()))
    if (auto* w = findChild<QWidget*>(U(focus)); w && w->isVisible()) w->setFocus();
}

// The selected row counts first, and the current index is used only when nothing is selected; in a
// table view the two can differ. The result is -1 when there is neither.
int TDocumentWindow::CurrentLine() const {
  auto rows = lines_grid_->selectionModel() ? lines_grid_->selectionModel()->selectedRows()
                                            : QModelIndexList();
  return rows.isEmpty() ? RowOf(lines_grid_) : rows.first().row();
}

// ---- handlers ----

void TDocumentWindow::keyPressEvent(QKeyEvent* event) {
  // Esc ends the item entry as its end button does; a key no field took reaches here.
  if (event->key() == Qt::Key_Escape && editor_->LinePanelOpen()) {
    Button1Click();
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

void TDocumentWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A show event arrives each time the window is shown again, also after it was hidden, but the
  // editor must be started only once.
  if (first_activation_) FormActivate();
}

void TDocumentWindow::FormActivate() {
  if (!first_activation_) return;
  // Cleared before anything runs: the first activation can show a message, and a show event during
  // it must not start the whole sequence a second time.
  first_activation_ = false;
  // The editor learns here which mode it works in and with what user level. Going through Run
  // means that a database that cannot be read ends in a message and the window still opens.
  Run([this] { editor_->FirstActivation(requested_mode_, context_.user_level); });
  ApplyModeTexts();
  ApplyFieldWidths();
  if (kind_ == WindowKind::SaleScreen)
    for (int k = 1; k <= 20; ++k) {
      QString file = QuickSalePicture(context_.data_folder, k);
      // A missing or unreadable picture leaves its button plain; the screen still opens.
      QPixmap picture(file);
      if (!file.isEmpty() && !picture.isNull()) images_[k - 1]->setIcon(QIcon(picture));
    }
  // Run has already refreshed once, but before the captions, the field widths and the pictures
  // were set; this second pass draws the fields with them in place.
  Refresh();
}

void TDocumentWindow::SpeedButton1Click() {
  Run([this] { editor_->Add(); });
}
void TDocumentWindow::SpeedButton4Click() {
  Run([this] { editor_->Edit(); });
}
void TDocumentWindow::SpeedButton3Click() {
  Run([this] { editor_->Delete(); });
}
void TDocumentWindow::SpeedButton6Click() {
  Run([this] { editor_->Cancel(); });
}
void TDocumentWindow::Button88Click() {
  // Save can be reached by a click and by Enter on the button. In any other screen state it ends
  // at once, without even pulling the fields.
  if (editor_->ScreenState() != 1) return;
  Run([this] { editor_->Save(); });
}
// Does not go through Run: there is nothing to pull or redraw when the window goes away. Refresh
// enables the button only while browsing, so no open entry is dropped by it.
void TDocumentWindow::SpeedButton2Click() { close(); }
void TDocumentWindow::SpeedButton5Click() {
  // Written here because Refresh does not touch the status bar; the text stays as it was when the
  // search was opened.
  status_bar_->setText(Q(editor_->SearchStatusText()));
  Run([this] { editor_->OpenSearch(); });
}
// The argument is the number in the button's name, 7, 9 or 10, and the editor makes the print
// request from it.
void TDocumentWindow::Print(int button) {
  Run([this, button] {
    // The handler may be empty, and then the click prints nothing and no request is made. Building
    // the request inside Run puts its errors under the guard as well.
    if (const DocumentPrintHandler& print = DocumentPrinter()) print(editor_->PrintRequest(button));
  });
}
void TDocumentWindow::SpeedButton9Click() { Print(9); }
void TDocumentWindow::SpeedButton10Click() { Print(10); }
void TDocumentWindow::SpeedButton7Click() { Print(7); }
void TDocumentWindow::DBEdit1Exit() {
  Run([this] { editor_->DateExit(); });
}
void TDocumentWindow::Edit2KeyPress() {
  Run([this] { editor_->PartyCodeEnter(); });
}
void TDocumentWindow::Button10Click() {
  // Without a register to open, and in the general window, the button acts like Enter on an empty
  // party code, which the field's hint describes as the way to search.
  if (kind_ == WindowKind::General || !context_.open_party_register) {
    Run([this] {
      // The code has to be cleared inside the handler. Run pulls the fields first, so a clear made
      // before it would be overwritten by the text still in the edit.
      editor_->Entry().party_code.clear();
      editor_->PartyCodeEnter();
    });
    return;
  }
  salesperson_->setFocus();
  // The register calls back later, possibly after this window has been closed and deleted. The
  // QPointer is null by then and the picked party is dropped; a captured this would dangle.
  QPointer<TDocumentWindow> self(this);
  // Opened outside Run, so the guard and the refresh do not wait on the register. The callback
  // starts a Run of its own through TakePickedParty, which pulls the fields as they are at that
  // time.
  context_.open_party_register(this, CustomersOf(editor_->Mode()), [self](const Values& row) {
    if (self) self->TakePickedParty(row);
  });
}
void TDocumentWindow::TakePickedParty(const Values& row) {
  Run([this, row] { editor_->TakePickedParty(row); });
}
void TDocumentWindow::ComboBox1Click() {
  Run([this] { editor_->CreditChosen(); });
}
void TDocumentWindow::Edit26KeyPress() {
  Run([this] { editor_->FindPartyEnter(); });
}
void TDocumentWindow::Button7Click() {
  Run([this] { editor_->UseFoundParty(); });
}
void TDocumentWindow::Button3Click() {
  Run([this] { editor_->CancelFindParty(); });
}
void TDocumentWindow::Edit15KeyPress() {
  Run([this] { editor_->SearchEnter(); });
}
void TDocumentWindow::Button6Click() {
  Run([this] { editor_->SearchBack(); });
}
void TDocumentWindow::BitBtn1Click() {
  Run([this] { editor_->BeginLine(); });
}
void TDocumentWindow::BitBtn3Click() {
  // Without a current line the row is -1 and is passed on like that; no check is made here.
  // Refresh disables the button by MayChangeLine.
  int row = CurrentLine();
  Run([this, row] { editor_->EditLine(row); });
}
void TDocumentWindow::BitBtn2Click() {
  int row = CurrentLine();
  Run([this, row] { editor_->DeleteLine(row); });
}
void TDocumentWindow::MaskEdit1KeyPress() {
  Run([this] { editor_->CodeEnter(); });
}
void TDocumentWindow::DBGrid3KeyPress() {
  int row = RowOf(products_grid_);
  Run([this, row] { editor_->PickProduct(row); });
}
void TDocumentWindow::Edit5KeyPress() {
  Run([this] { editor_->QuantityEnter(); });
}
// Runs a complete pull and refresh at each keystroke. Typing still works because Refresh sets only
// fields whose text differs from the entry, so the quantity keeps its cursor unless the editor
// changed it.
void TDocumentWindow::Edit5Change() {
  Run([this] { editor_->QuantityTyped(); });
}
void TDocumentWindow::Button2Click() {
  Run([this] { editor_->ConfirmLine(); });
}
void TDocumentWindow::Button1Click() {
  Run([this] { editor_->EndLine(); });
}
void TDocumentWindow::Button15Click() {
  Run([this] { editor_->OpenDelivery(); });
}
void TDocumentWindow::Button8Click() {
  Run([this] { editor_->SaveDelivery(); });
}
void TDocumentWindow::Button14Click() {
  Run([this] { editor_->CancelDelivery(); });
}
void TDocumentWindow::Button13Click() {
  Run([this] { editor_->DeliveryToday(); });
}
void TDocumentWindow::Button11Click() {
  Run([this] { editor_->OpenRequirements(); });
}
void TDocumentWindow::Button16Click() {
  Run([this] { editor_->CopyRemark(); });
}
void TDocumentWindow::Button17Click() {
  Run([this] { editor_->CancelRequirements(); });
}
void TDocumentWindow::Button18Click() {
  Run([this] { editor_->SaveRequirements(); });
}
void TDocumentWindow::Button12Click() {
  Run([this] { editor_->BackFromRequirements(); });
}
void TDocumentWindow::ImageClick(int k) {
  Run([this, k] { editor_->QuickSaleClick(k); });
}
void TDocumentWindow::Navigate(int index) {
  Run([this, index] { editor_->GoToDocument(index); });
}
void TDocumentWindow::StepThroughDocuments(toolkit::forms::Navigator::Button button) {
  using B = toolkit::forms::Navigator::Button;
  const int i = editor_->DocumentIndex();
  const int n = editor_->DocumentCount();
  // At index 3 of 10 the four buttons ask for 0, 2, 4 and 9. The result is not checked against the
  // list here; Refresh tells the navigator when the first or last document is reached.
  Navigate(button == B::First ? 0 : button == B::Prior ? i - 1 : button == B::Next ? i + 1 : n - 1);
}
void TDocumentWindow::ReloadDocuments() {
  Run([this] { editor_->ReloadDocumentList(); });
}
// Only moves the focus on. The chosen name stays in the combo box until the next Run pulls it into
// the entry.
void TDocumentWindow::ComboBox3Click() { reference_edit_->setFocus(); }
void TDocumentWindow::Edit8KeyPress() {
  Run([this] { editor_->TypedItemNameEntered(); });
  // Set after Run, so it has the last word over a focus the refresh may have given on the editor's
  // request.
  quantity_edit_->setFocus();
}
void TDocumentWindow::Edit8Enter() {
  Run([this] { editor_->ItemNameFocused(); });
}
void TDocumentWindow::MaskEdit1Enter() {
  Run([this] { editor_->CodeFieldEntered(); });
}
// Tells the editor that the row was clicked, so it can treat this differently from Enter in the
// list, which calls PickProduct without that argument.
void TDocumentWindow::DBGrid3CellClick(int row) {
  Run([this, row] { editor_->PickProduct(row, DocumentEditor::ListPick::Click); });
}
void TDocumentWindow::DBGrid4CellClick(int row) {
  // The row as the grid shows it: the list may have changed at another till since.
  Run([this, row, shown = search_model_->RowAt(row)] { editor_->SearchRow(row, shown); });
}
void TDocumentWindow::DBGrid4KeyPress() {
  const int row = RowOf(search_grid_);
  // The displayed row is fetched while the lambda is being made, before Run starts, so it is the
  // row the person saw when pressing Enter and not one reread since.
  Run([this, row, shown = search_model_->RowAt(row)] { editor_->SearchListEnter(row, shown); });
}
void TDocumentWindow::DBGrid1CellClick(int row) {
  Run([this, row] { editor_->FindPartyRow(row); });
}
void TDocumentWindow::DBGrid1KeyPress() {
  const int row = RowOf(parties_grid_);
  Run([this, row] { editor_->FindPartyListEnter(row); });
}
void TDocumentWindow::DBGrid2KeyPress() {
  // Enter steps through the six columns a line is typed into and back to the first; the
  // amount, the last column, is worked out from them and keeps the selection.
  const QModelIndex at = lines_grid_->currentIndex();
  // Seven columns give typed = 6. From column 5 the step is (5 + 1) % 6 = 0, back to the product
  // code, while column 6, the amount, returns before any move.
  const int typed = lines_model_->columnCount() - 1;
  if (!at.isValid() || at.column() >= typed) return;
  lines_grid_->setCurrentIndex(at.siblingAtColumn((at.column() + 1) % typed));
}
// A key changed by the window itself while it shows the editor's state is no choice.
void TDocumentWindow::RadioGroup1Click(int mode) {
  if (!refreshing_) Run([this, mode] { editor_->ProductSearchMode(mode); });
}
void TDocumentWindow::RadioGroup2Click(int key) {
  if (!refreshing_) Run([this, key] { editor_->FindPartyKey(key); });
}
void TDocumentWindow::RadioGroup3Click(int key) {
  if (!refreshing_) Run([this, key] { editor_->SearchKey(key); });
}

}  // namespace app::documents
