#include "app/shell/registers/product_register.h"

#include "app/schema/column_widths.h"

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>
#include <stdexcept>

#include "app/shell/registers/register_support.h"
#include "app/shell/registers/row_table_model.h"
#include "app/shell/shared_state.h"
#include "toolkit/forms/dialogs.h"
#include "toolkit/forms/enter_focus.h"
#include "toolkit/forms/field_width.h"
#include "toolkit/forms/focus_step.h"
#include "toolkit/forms/later_panels.h"
#include "toolkit/forms/error_boundary.h"
#include "toolkit/forms/navigator.h"
#include "toolkit/forms/pick_list.h"
#include "toolkit/forms/radio_group.h"
#include "toolkit/report/report_preview.h"

namespace app::shell {

using registers::Q;
using registers::U;
using registers::ValueOf;

using toolkit::forms::Guarded;
using toolkit::forms::Ui;

namespace {

bool AllDigits(const std::string& s) {
  return !s.empty() &&
         std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

ProductBarcodeServices& BarcodeServices() {
  static ProductBarcodeServices services;
  return services;
}

// The installed services; a program that forgot them is a programming mistake.
const ProductBarcodeServices& InstalledBarcodeServices() {
  const ProductBarcodeServices& services = BarcodeServices();
  if (!services.Ean13CheckDigit || !services.LabelSheet)
    throw std::logic_error("the product register's barcode services are not installed");
  return services;
}

}  // namespace

void SetProductBarcodeServices(ProductBarcodeServices services) {
  BarcodeServices() = std::move(services);
}

std::string CompleteEan13(const std::string& code) {
  if (code.size() == 12 && AllDigits(code))
    return code + InstalledBarcodeServices().Ean13CheckDigit(code);
  if (code.size() == 13 && AllDigits(code.substr(0, 12)))
    return code.substr(0, 12) + InstalledBarcodeServices().Ean13CheckDigit(code.substr(0, 12));
  return code;
}

TRef_Part_Sql::TRef_Part_Sql(std::unique_ptr<RegisterStore> store, QWidget* parent)
    : QWidget(parent),
      store_(store ? std::move(store)
                   : OpenSqlRegisterStore(Shared().gDatabaseFile, "product", "PRO_NO")),
      editor_(*store_) {
  setObjectName("Ref_Part_Sql");
  setWindowTitle(U(" ทะเบียน สินค้า อะไหล่ และค่าบริการ"));
  auto* layout = new QVBoxLayout(this);
  auto* toolbar = new QHBoxLayout;
  auto button = [&](const char* name, const char* caption, void (TRef_Part_Sql::*handler)()) {
    auto* b = new QPushButton(U(caption), this);
    b->setObjectName(name);
    b->setFocusPolicy(Qt::NoFocus);
    connect(b, &QPushButton::clicked, this, handler);
    toolbar->addWidget(b);
    return b;
  };
  add_button_ = button("SpeedButton1", "เ&พิ่ม", &TRef_Part_Sql::AddClick);
  add_copy_button_ = button("SpeedButton7", "เพิ่ม Copy ข้อมูล", &TRef_Part_Sql::AddCopyClick);
  edit_button_ = button("SpeedButton3", "แ&ก้ไข", &TRef_Part_Sql::EditClick);
  delete_button_ = button("SpeedButton4", "ล&บ", &TRef_Part_Sql::DeleteClick);
  refresh_button_ = button("SpeedButton11", "Refresh", &TRef_Part_Sql::RefreshClick);
  navigator_ = registers::AddNavigator(
      this, toolbar, [this] { return editor_.Current(); }, [this] { return RowCount(); },
      [this](int row) { GoTo(row); });
  cancel_button_ = button("SpeedButton6", "&ยกเลิก", &TRef_Part_Sql::CancelClick);
  save_button_ = button("SpeedButton8", "บัน&ทึก", &TRef_Part_Sql::SaveClick);
  search_button_ = button("SpeedButton5", "?", &TRef_Part_Sql::SearchOpenClick);
  close_button_ = new QPushButton(U("เ&ลิก"), this);
  close_button_->setObjectName("SpeedButton2");
  close_button_->setFocusPolicy(Qt::NoFocus);
  connect(close_button_, &QPushButton::clicked, this, &QWidget::close);
  toolbar->addWidget(close_button_);
  toolbar->addStretch();
  layout->addLayout(toolbar);

  fields_area_ = new QWidget(this);
  auto* fields_layout = new QVBoxLayout(fields_area_);
  fields_layout->setContentsMargins(0, 0, 0, 0);
  auto* grid = new QGridLayout;
  // Room between each caption and its field, so no caption touches what it names.
  grid->setHorizontalSpacing(12);
  int row = 0;
  // Number fields take only what a number column can hold.
  static const QRegularExpression kNumber(QStringLiteral("-?[0-9]*\\.?[0-9]*"));
  auto number = [](QLineEdit* e) { e->setValidator(new QRegularExpressionValidator(kNumber, e)); };
  // A field bound to a text column takes the schema's width (a stricter rule of the window
  // where there is one: the code is at most thirteen digits, an EAN-13); max_length is for
  // the number fields.
  auto edit = [&](const char* name, const char* caption, int max_length) {
    auto* e = new QLineEdit(fields_area_);
    toolkit::forms::RefuseUnwrittenThai(e);
    e->setObjectName(name);
    if (max_length > 0) e->setMaxLength(max_length);
    grid->addWidget(new QLabel(U(caption), fields_area_), row, 0);
    grid->addWidget(e, row, 1, 1, 5);
    ++row;
    return e;
  };
  code_edit_ = edit("DBEdit6", "รหัสสินค้า ( ไม่เกิน 13 หลัก )",
                    std::min(13, app::schema::ColumnWidth("product", "PRO_NO")));
  name_edit_ = edit("DBEdit1", "ชื่อสินค้า", app::schema::ColumnWidth("product", "PRO_NAME"));
  unit_edit_ = edit("DBEdit2", "หน่วยนับ", app::schema::ColumnWidth("product", "PRO_UNIT"));
  group_edit_ = edit("DBEdit3", "กลุ่มสินค้า", app::schema::ColumnWidth("product", "PRO_GROUP"));
  tax_edit_ = edit("DBEdit5", "อัตราภาษี %", 5);
  number(tax_edit_);
  cut_stock_edit_ = edit("Edit1", "ตัด Stock หรือไม่  0=ไม่ตัด 1=ตัด", 1);
  buy_price_edit_ = edit("DBEdit8", "ราคาซื้อ", 0);
  number(buy_price_edit_);
  grid->addWidget(new QLabel(U("ราคาขาย"), fields_area_), row + 1, 0);
  const char* price_names[5] = {"DBEdit4", "DBEdit9", "DBEdit10", "DBEdit11", "DBEdit12"};
  for (int i = 0; i < 5; ++i) {
    level_labels_[i] = new QLabel(fields_area_);
    level_labels_[i]->setObjectName(QString("Label_Level%1").arg(i + 1));
    grid->addWidget(level_labels_[i], row, 1 + i);
    price_edits_[i] = new QLineEdit(fields_area_);
    price_edits_[i]->setObjectName(price_names[i]);
    number(price_edits_[i]);
    grid->addWidget(price_edits_[i], row + 1, 1 + i);
  }
  row += 2;
  reorder_edit_ = edit("DBEdit13", "จำนวนต่ำสุดที่ต้องสั่งซื้อ", 0);
  number(reorder_edit_);
  unit_after_label_ = new QLabel(fields_area_);
  unit_after_label_->setObjectName("Label_Unit");
  // As wide as the longest unit in every state: an empty unit while adding must not
  // widen the fields beside it.
  unit_after_label_->setFixedWidth(unit_after_label_->fontMetrics().averageCharWidth() *
                                   std::max(4, app::schema::ColumnWidth("product", "PRO_UNIT")));
  grid->addWidget(unit_after_label_, row - 1, 6);
  auto* warranty_combo = new registers::CloseUpComboBox(fields_area_);
  warranty_combo->SetOnCloseUp([this] { DBComboBox3Click(); });
  warranty_combo_ = warranty_combo;
  warranty_combo_->setObjectName("DBComboBox3");
  for (const std::string& term : WarrantyTerms()) warranty_combo_->addItem(Q(term));
  toolkit::forms::PickFromFirstOnArrows(warranty_combo_);
  grid->addWidget(new QLabel(U("เวลารับประกัน"), fields_area_), row, 0);
  grid->addWidget(warranty_combo_, row, 1, 1, 2);
  ++row;
  f_vat_edit_ = new QLineEdit(fields_area_);
  f_vat_edit_->setObjectName("DBEdit14");
  f_vat_edit_->hide();
  f_vat_edit_->setEnabled(false);
  stock_label_ = new QLabel(fields_area_);
  stock_label_->setObjectName("Label_Stock");
  grid->addWidget(new QLabel(U("คงเหลือ"), fields_area_), row, 0);
  grid->addWidget(stock_label_, row, 1);
  ++row;
  fields_layout->addLayout(grid);

  auto* bottom = new QHBoxLayout;
  auto_ean13_ = new toolkit::forms::RadioGroup(U(" กำหนดรหัสหลักที่ 13 อัตโนมัติ"),
                                                {U("ไม่กำหนด"), U("กำหนด")}, fields_area_, 2);
  auto_ean13_->setObjectName("RadioGroup2");
  // Shown only while a product is entered, in a place kept for it in every state: the
  // fields above never move when an entry starts.
  QSizePolicy keep_place = auto_ean13_->sizePolicy();
  keep_place.setRetainSizeWhenHidden(true);
  auto_ean13_->setSizePolicy(keep_place);
  bottom->addWidget(auto_ean13_);
  auto side_button = [&](const char* name, const char* caption, void (TRef_Part_Sql::*handler)()) {
    auto* b = new QPushButton(U(caption), fields_area_);
    b->setObjectName(name);
    connect(b, &QPushButton::clicked, this, handler);
    bottom->addWidget(b);
    return b;
  };
  ean13_button_ = side_button("Button1", "พิมพ์บาร์โค๊ด Ean 13", &TRef_Part_Sql::Ean13LabelsClick);
  other_button_ = side_button("Button2", "พิมพ์บาร์โค๊ด อื่น ๆ", &TRef_Part_Sql::OtherLabelsClick);
  bottom->addStretch();
  fields_layout->addLayout(bottom);
  layout->addWidget(fields_area_);

  // The search panel stands in place of the fields while it is open.
  search_panel_ = new QGroupBox(this);
  search_panel_->setObjectName("Panel3");
  auto* panel = new QVBoxLayout(search_panel_);
  search_by_ = new toolkit::forms::RadioGroup(U("ค้นหาโดย"), {U("รหัส"), U("ชื่อ")},
                                               search_panel_, 2);
  search_by_->setObjectName("RadioGroup1");
  panel->addWidget(search_by_);
  panel->addWidget(new QLabel(U("พิมพ์รายการที่ค้นหา"), search_panel_));
  search_text_edit_ = new QLineEdit(search_panel_);
  search_text_edit_->setObjectName("Edit5");
  search_text_edit_->setMaxLength(40);
  connect(search_text_edit_, &QLineEdit::returnPressed, this, &TRef_Part_Sql::SearchOkClick);
  search_choice_ = std::make_unique<registers::SearchChoice>(search_text_edit_);
  panel->addWidget(search_text_edit_);
  search_grid_ = registers::MakeView(search_panel_, "DBGrid4");
  search_model_ = new registers::RowTableModel(search_grid_);
  search_grid_->setModel(search_model_);
  toolkit::forms::KeepRowsInView(*search_grid_);
  connect(search_grid_, &QTableView::clicked, this,
          [this](const QModelIndex& index) { SearchRowClick(index.row()); });
  // Moving in the grid (the arrows, Page Down, a click) moves the register with it and
  // chooses the product, as a click does. The grid following the product in view is no step.
  connect(search_grid_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current) {
            if (current.isValid() && current.row() != editor_.Current())
              SearchRowClick(current.row());
          });
  panel->addWidget(search_grid_, 1);
  auto* ok = new QPushButton(U("ตกลง"), search_panel_);
  ok->setObjectName("SpeedButton12");
  connect(ok, &QPushButton::clicked, this, &TRef_Part_Sql::SearchOkClick);
  panel->addWidget(ok);
  search_panel_->hide();
  layout->addWidget(search_panel_, 1);
  toolkit::forms::ShownLater(*search_panel_, fields_area_);
  // The search ends on the product it found: the focus goes to its code, never on to the
  // navigator, whose first-record button the next Enter would press.
  toolkit::forms::HandFocusOnHide(search_panel_, [this] { return code_edit_; });

  connect(unit_edit_, &QLineEdit::textChanged, unit_after_label_, &QLabel::setText);
  code_edit_->installEventFilter(this);
  cut_stock_edit_->installEventFilter(this);
  auto* chain = new toolkit::forms::EnterFocusChain(
      this, {code_edit_, name_edit_, unit_edit_, group_edit_, tax_edit_, cut_stock_edit_,
             buy_price_edit_, price_edits_[0], price_edits_[1], price_edits_[2],
             price_edits_[3], price_edits_[4], reorder_edit_, warranty_combo_});
  chain->SetEnterAction(code_edit_, [this] { CodeEnter(); });
  chain->SetEnterAction(price_edits_[0], [this] { Price1Enter(); });

  SetEntry(false);
}

TRef_Part_Sql::~TRef_Part_Sql() = default;

void TRef_Part_Sql::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!first_activation_) return;
  first_activation_ = false;
  SetEntry(false);
  auto_ean13_->SetItemIndex(0);
  ShowSearchPanel(false);
  Guarded([this] {
    const std::vector<std::string> levels = editor_.PriceLevels();
    for (int i = 0; i < 5; ++i) level_labels_[i]->setText("x " + Q(levels[i]));
    editor_.Reload();
  });
  GoTo(0);
}

bool TRef_Part_Sql::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusOut) {
    if (watched == code_edit_) CodeExit();
    if (watched == cut_stock_edit_) CutStockExit();
  }
  return QWidget::eventFilter(watched, event);
}

bool TRef_Part_Sql::GoTo(int index) {
  // The fields of an open entry hold what was typed for its own product: neither the
  // navigator nor the search grid puts another product into them.
  if (!editor_.MoveTo(index)) return false;
  ShowProductInView();
  return true;
}

void TRef_Part_Sql::ShowProductInView() {
  navigator_->SetPosition(editor_.Current() <= 0, editor_.Current() >= RowCount() - 1);
  FollowInSearchGrid();
  ShowProduct();
}

void TRef_Part_Sql::FollowInSearchGrid() {
  if (search_grid_->currentIndex().row() != editor_.Current())
    registers::SetCurrentRow(search_grid_, editor_.Current());
}

void TRef_Part_Sql::ShowProduct() {
  const Row row = CurrentRow();
  stock_label_->setText("0");
  Guarded([&] { stock_label_->setText(Q(editor_.StockText(row))); });
  ShowValues(ProductEditor::Shown(row));
}

void TRef_Part_Sql::ShowValues(const Row& row) {
  auto show = [&](QLineEdit* e, const char* column) {
    e->setText(Q(ValueOf(row, column)));
    e->setCursorPosition(0);  // a long value shows its start
  };
  show(code_edit_, "PRO_NO");
  show(name_edit_, "PRO_NAME");
  show(unit_edit_, "PRO_UNIT");
  show(group_edit_, "PRO_GROUP");
  show(tax_edit_, "TAX_RATE");
  show(cut_stock_edit_, "CUT_STOCK");
  show(f_vat_edit_, "F_VAT");
  show(buy_price_edit_, "PRO_BPRICE");
  for (int i = 0; i < 5; ++i) show(price_edits_[i], kProductPriceColumns[i]);
  show(reorder_edit_, "PRO_RORDER");
  warranty_combo_->setCurrentText(Q(ValueOf(row, "WARN_TERM")));
}

Row TRef_Part_Sql::TypedValues() const {
  Row typed = {{"PRO_NO", code_edit_->text().toStdString()},
               {"PRO_NAME", name_edit_->text().toStdString()},
               {"PRO_UNIT", unit_edit_->text().toStdString()},
               {"PRO_GROUP", group_edit_->text().toStdString()},
               {"TAX_RATE", tax_edit_->text().toStdString()},
               {"CUT_STOCK", cut_stock_edit_->text().toStdString()},
               {"PRO_BPRICE", buy_price_edit_->text().toStdString()},
               {"PRO_RORDER", reorder_edit_->text().toStdString()},
               {"WARN_TERM", warranty_combo_->currentText().toStdString()}};
  for (int i = 0; i < 5; ++i) typed[kProductPriceColumns[i]] = price_edits_[i]->text().toStdString();
  return typed;
}

void TRef_Part_Sql::SetEntry(bool editing) {
  for (QLineEdit* e : {code_edit_, name_edit_, unit_edit_, group_edit_, tax_edit_,
                       cut_stock_edit_, buy_price_edit_, price_edits_[0], price_edits_[1],
                       price_edits_[2], price_edits_[3], price_edits_[4], reorder_edit_})
    e->setReadOnly(!editing);
  warranty_combo_->setEnabled(editing);
  for (QPushButton* b : {add_button_, add_copy_button_, edit_button_, delete_button_,
                         search_button_, close_button_, refresh_button_, ean13_button_})
    b->setEnabled(!editing);
  navigator_->setEnabled(!editing);
  save_button_->setEnabled(editing);
  cancel_button_->setEnabled(editing);
  auto_ean13_->setVisible(editing);
  // The entry's fields come into view in place of the search panel, which stays closed
  // until the entry ends ("?" is off meanwhile).
  if (editing) ShowSearchPanel(false);
}

void TRef_Part_Sql::AddClick() {
  navigator_->setEnabled(false);
  const Row values = editor_.StartAdd();
  SetEntry(true);
  ShowValues(values);
  stock_label_->clear();
  code_edit_->setFocus();
}

void TRef_Part_Sql::AddCopyClick() {
  editor_.StartAddCopy();
  SetEntry(true);
  ShowProduct();  // every field from the product in view, numbers in the short form
  code_edit_->setFocus();
}

void TRef_Part_Sql::EditClick() {
  if (State() != EditState::Browsing) return;
  bool started = false;
  const bool had_rows = RowCount() > 0;
  if (!Guarded([&] { started = editor_.StartEdit(); })) return;
  ShowSearchRows();     // deleted elsewhere, the list was read again
  ShowProductInView();  // the product as it is stored now
  if (!started) {
    if (had_rows) Ui().Message(U(kNotFoundMessage));
    return;
  }
  SetEntry(true);
}

void TRef_Part_Sql::CodeEnter() {
  if (State() != EditState::Browsing && auto_ean13_->ItemIndex() == 1)
    code_edit_->setText(Q(CompleteEan13(code_edit_->text().toStdString())));
  name_edit_->setFocus();
}

void TRef_Part_Sql::CodeExit() {
  if (State() == EditState::Browsing) return;
  // The check digit is worked out from the code as it stands now, so a changed code
  // never keeps the 13th digit of an earlier one.
  if (auto_ean13_->ItemIndex() == 1)
    code_edit_->setText(Q(CompleteEan13(code_edit_->text().toStdString())));
  Guarded([this] {
    const bool taken = editor_.CodeTaken(code_edit_->text().toStdString());
    if (taken) Ui().Message(U(kDuplicateCodeMessage));
    save_button_->setEnabled(!taken);
  });
  // Free or taken, the entry goes on at the name, when the focus went elsewhere in this
  // window: one moved on to another window stays there.
  QWidget* to = QApplication::focusWidget();
  if (to && isAncestorOf(to)) name_edit_->setFocus();
}

void TRef_Part_Sql::DBComboBox3Click() { code_edit_->setFocus(); }

void TRef_Part_Sql::Price1Enter() {
  if (State() == EditState::Adding && !price_edits_[0]->text().isEmpty())
    for (int i = 1; i < 5; ++i) price_edits_[i]->setText(price_edits_[0]->text());
  price_edits_[1]->setFocus();
}

void TRef_Part_Sql::CutStockExit() {
  if (State() == EditState::Browsing) return;
  if (cut_stock_edit_->text() != "0" && cut_stock_edit_->text() != "1") {
    Ui().Message(U(kCutStockMessage));
    cut_stock_edit_->setFocus();
  }
}

void TRef_Part_Sql::SaveClick() {
  // The automatic check digit holds for the code as saved, also when it was chosen after
  // the code field was left.
  if (State() != EditState::Browsing && auto_ean13_->ItemIndex() == 1)
    code_edit_->setText(Q(CompleteEan13(code_edit_->text().toStdString())));
  Guarded(
      [this] {
        const EditorVerdict verdict = editor_.Save(TypedValues());
        if (!verdict.ok()) Ui().Message(Q(verdict.message));
        if (!verdict.ok() && State() != EditState::Browsing) {
          if (verdict.focus_column == "PRO_NO") code_edit_->setFocus();
          return;
        }
        // Saved, or refused because another workstation saved the product meanwhile:
        // either way it is shown as it is stored (or, deleted there, another product is
        // shown after the message says so).
        SetEntry(false);
        ShowSearchRows();  // the list was read again
        GoTo(editor_.Current());
      },
      U(kSaveFailedMessage));
}

void TRef_Part_Sql::CancelClick() {
  SetEntry(false);
  GoTo(editor_.Cancel());
}

void TRef_Part_Sql::DeleteClick() {
  // The product in view is the one deleted: never while an entry is open over it.
  if (State() != EditState::Browsing || !Ui().Confirm(U(kDeleteQuestion))) return;
  Guarded([this] {
    const EditorVerdict verdict = editor_.Delete();
    if (!verdict.ok()) Ui().Message(Q(verdict.message));
  });
  ShowSearchRows();
  GoTo(editor_.Current());
}

void TRef_Part_Sql::RefreshClick() {
  // Reads the list again, for products other workstations saved meanwhile; never under an
  // open entry, whose fields belong to the product it began on.
  if (State() != EditState::Browsing) return;
  bool still_stored = true;
  Guarded([&] { still_stored = editor_.Reload(); });
  ShowSearchRows();
  GoTo(editor_.Current());
  // Deleted elsewhere: the product in view now is another one, which must not pass for it.
  if (!still_stored) Ui().Message(U(kNotFoundMessage));
}

void TRef_Part_Sql::ShowSearchPanel(bool shown) {
  fields_area_->setVisible(!shown);
  search_panel_->setVisible(shown);
}

void TRef_Part_Sql::ShowSearchRows() {
  search_model_->SetRows(&editor_.Rows(), {"PRO_NO", "PRO_NAME"}, {U("รหัส"), U("ชื่อ")});
  search_grid_->resizeColumnsToContents();
  FollowInSearchGrid();
}

void TRef_Part_Sql::SearchOpenClick() {
  ShowSearchPanel(true);
  search_by_->SetItemIndex(0);
  ShowSearchRows();
  search_text_edit_->clear();
  search_choice_->Forget();
  search_text_edit_->setFocus();
}

void TRef_Part_Sql::SearchRowClick(int row) {
  // The press has moved the register already; an open entry stays on its own product.
  if (row < 0 || row >= RowCount() || State() != EditState::Browsing) return;
  if (row != editor_.Current()) GoTo(row);
  const Row& chosen = editor_.Rows()[row];
  search_choice_->Choose(ValueOf(chosen, search_by_->ItemIndex() == 1 ? "PRO_NAME" : "PRO_NO"),
                         ValueOf(chosen, "PRO_NO"));
}

void TRef_Part_Sql::SearchOkClick() {
  // The product chosen in the grid is taken by its exact code: another product's name may
  // begin with the same text, or be the same, and its code may differ only in letter case.
  // A text typed after is looked for; no text, nothing (a name's start of nothing would
  // find the first product).
  const std::string text = search_text_edit_->text().toStdString();
  bool found = false;
  if (const std::optional<std::string> code = search_choice_->Code())
    found = editor_.LocateCode(*code);
  else if (!text.empty())
    found = editor_.Locate(text, search_by_->ItemIndex() == 1);
  if (found) GoTo(editor_.Current());
  ShowSearchPanel(false);
}

std::unique_ptr<toolkit::report::Report> TRef_Part_Sql::MakeLabelSheet(bool ean13) {
  if (ean13 && code_edit_->text().size() != 13) {
    Ui().Message(U(kEan13OnlyMessage));
    return nullptr;
  }
  // The sheet reads the code and name as they stand when it is made.
  return InstalledBarcodeServices().LabelSheet(ean13, code_edit_->text().toStdString(),
                                               name_edit_->text());
}

void TRef_Part_Sql::ShowSheet(bool ean13) {
  const int remembered = editor_.Current();
  Guarded([&] {
    std::unique_ptr<toolkit::report::Report> sheet = MakeLabelSheet(ean13);
    if (sheet) toolkit::report::ShowPreview(std::move(sheet), nullptr);
  });
  GoTo(remembered);
}

void TRef_Part_Sql::Ean13LabelsClick() { ShowSheet(true); }
void TRef_Part_Sql::OtherLabelsClick() { ShowSheet(false); }

}  // namespace app::shell
