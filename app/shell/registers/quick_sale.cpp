/*
 * Builds two windows, one that assigns a caption and a product to each shortcut button and one
 * that sets the unit quantities of the five price levels. Each window is a view over an editor,
 * which works on a store given by the caller or opened on the shared database file. The first show
 * loads the data; an entry is then opened through the editor, typed values are passed to it, and
 * its verdict on saving decides what the user sees. The grids of the first window read the
 * editor's own lists, so they are set again after a load or a save. Loading and saving run inside
 * Guarded.
 */
#include "app/shell/registers/quick_sale.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

#include "app/schema/column_widths.h"
#include "app/shell/registers/register_support.h"
#include "app/shell/registers/row_table_model.h"
#include "app/shell/shared_state.h"
#include "toolkit/forms/dialogs.h"
#include "toolkit/forms/enter_focus.h"
#include "toolkit/forms/error_boundary.h"
#include "toolkit/forms/field_width.h"
#include "toolkit/forms/later_panels.h"

namespace app::shell {

using registers::Q;
using registers::U;
using registers::ValueOf;

using toolkit::forms::Guarded;
using toolkit::forms::Ui;

// editor_ is built from *store_, so store_ must be declared before it in the class. A null store
// means the window opens its own on the shared database file.
TRef_declare::TRef_declare(std::unique_ptr<QuickSaleStore> store, QWidget* parent)
    : QWidget(parent),
      store_(store ? std::move(store) : OpenSqlQuickSaleStore(Shared().gDatabaseFile)),
      editor_(*store_) {
  setObjectName("Ref_declare");
  setWindowTitle(U(" กำหนด Short Cut สำหรับสินค้า"));
  auto* layout = new QVBoxLayout(this);
  toolbar_ = new QWidget(this);
  auto* bar = new QHBoxLayout(toolbar_);
  auto button = [&](QWidget* parent_widget, QBoxLayout* to, const char* name, const char* caption,
                    void (TRef_declare::*handler)()) {
    auto* b = new QPushButton(U(caption), parent_widget);
    b->setObjectName(name);
    connect(b, &QPushButton::clicked, this, handler);
    to->addWidget(b);
    return b;
  };
  button(toolbar_, bar, "SpeedButton3", "&กำหนดสินค้าให้ ปุ่ม", &TRef_declare::GiveProductClick);
  button(toolbar_, bar, "SpeedButton1", "กำหนดให้เป็นว่าง", &TRef_declare::MakeEmptyClick);
  auto* quit = new QPushButton(U("เลิก"), toolbar_);
  quit->setObjectName("SpeedButton2");
  connect(quit, &QPushButton::clicked, this, &QWidget::close);
  bar->addWidget(quit);
  bar->addStretch();
  layout->addWidget(toolbar_);
  buttons_grid_ = registers::MakeView(this, "DBGrid1");
  buttons_model_ = new registers::RowTableModel(buttons_grid_);
  buttons_grid_->setModel(buttons_model_);
  layout->addWidget(buttons_grid_);

  panel_ = new QGroupBox(this);
  panel_->setObjectName("Panel1");
  auto* p = new QVBoxLayout(panel_);
  p->addWidget(new QLabel(U("กำหนดชื่อให้ปุ่มลัด"), panel_));
  caption_edit_ = new QLineEdit(panel_);
  caption_edit_->setObjectName("Edit1");
  // The caption prints on the sales screen's button: it takes its column's width and no
  // marks in an order Thai never writes them.
  toolkit::forms::SetFieldWidth(caption_edit_,
                                app::schema::ColumnWidth("declare_product", "DE_ALIASE"));
  connect(caption_edit_, &QLineEdit::textChanged, this, &TRef_declare::CaptionChanged);
  p->addWidget(caption_edit_);
  p->addWidget(new QLabel(U("กำหนดชื่อสินค้าให้ปุ่มลัด"), panel_));
  product_name_edit_ = new QLineEdit(panel_);
  product_name_edit_->setObjectName("Edit2");
  product_name_edit_->setReadOnly(true);
  p->addWidget(product_name_edit_);
  products_grid_ = registers::MakeView(panel_, "DBGrid2");
  products_model_ = new registers::RowTableModel(products_grid_);
  products_grid_->setModel(products_model_);
  // A click on the row that is already current changes no current row, so the selection model's
  // signal below would miss it; this connection reports it.
  connect(products_grid_, &QTableView::clicked, this,
          [this](const QModelIndex& index) { ProductClick(index.row()); });
  // The arrows choose a product as a click does: the button is saved with the product the
  // list stands on. The focus entering the list makes its first row current without
  // selecting it; that is no choice.
  connect(
      products_grid_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
      [this](const QModelIndex& current) {
        if (current.isValid() && products_grid_->selectionModel()->isRowSelected(current.row(), {}))
          ProductClick(current.row());
      });
  p->addWidget(products_grid_);
  auto* save = new QPushButton(U("&บันทึก"), panel_);
  save->setObjectName("SpeedButton8");
  connect(save, &QPushButton::clicked, this, &TRef_declare::SaveClick);
  p->addWidget(save);
  panel_->hide();
  layout->addWidget(panel_);
}

TRef_declare::~TRef_declare() = default;

// expandedTo takes the larger value of each dimension: a layout hint of 900 x 500 gives 900 x 640.
QSize TRef_declare::sizeHint() const {
  // Opens at a size that shows both states whole: the five columns of the button list, and
  // under it the entry panel (two fields, the product list, the save button) once a button
  // is being set; well within a 1366 x 768 screen's window area.
  return QSize(800, 640).expandedTo(QWidget::sizeHint());
}

// A window can be shown many times, but the lists are loaded on the first show alone. The flag is
// cleared before the load, so a failed read is not repeated at the next show.
void TRef_declare::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!first_activation_) return;
  first_activation_ = false;
  panel_->hide();
  toolbar_->show();
  Guarded([this] { editor_.Reload(true); });
  ShowButtons();
  ShowProducts();
  Select(0);
}

void TRef_declare::ShowProducts() {
  // The model gets the address of the editor's list, so the editor must outlive the model's use of
  // it, and this must run again after a reload or a save.
  products_model_->SetRows(&editor_.Products(), {"PRO_NO", "PRO_NAME"},
                           {U("รหัสสินค้า"), U("ชื่อสินค้า")});
  products_grid_->resizeColumnToContents(0);  // a thirteen-digit code shown whole
}

void TRef_declare::ShowButtons() {
  buttons_model_->SetRows(&editor_.Buttons(),
                          {"DE_SHOW", "DE_ALIASE", "DE_PRO_NO", "DE_PICT", "DE_PRO_NAME"},
                          {U("ปุ่มที่"), U("ชื่อปุ่ม"), U("รหัสสินค้า"), U("ชื่อแฟ้มรูปภาพ"), U("ชื่อสินค้า")});
  // The widths are measured from the cell contents, so this has to follow SetRows.
  buttons_grid_->resizeColumnsToContents();
}

// Brings any row into range: with ten rows, -1 selects row 0 and 12 selects row 9. An empty list
// must return first, because the upper bound would be -1, below the lower one, which std::clamp
// does not allow.
void TRef_declare::Select(int row) {
  if (editor_.Buttons().empty()) return;
  buttons_grid_->selectRow(std::clamp(row, 0, RowCount() - 1));
}

// This is the grid's current row, or -1 when there is none; OpenPanel hands that -1 to the editor
// unchecked.
int TRef_declare::SelectedRow() const {
  const QModelIndex index = buttons_grid_->selectionModel()->currentIndex();
  return index.isValid() ? index.row() : -1;
}

// When the editor declines to open the row, nothing on screen changes. Otherwise the toolbar is
// hidden while the panel is up, so no second entry can be started from it; SaveClick brings it
// back.
void TRef_declare::OpenPanel(bool give_product) {
  if (!editor_.Open(SelectedRow(), give_product)) return;
  panel_->show();
  toolbar_->hide();
  // setText also emits textChanged when the text differs, so CaptionChanged writes this same
  // caption back to the editor. The entry must therefore be open already.
  caption_edit_->setText(Q(ValueOf(editor_.Working(), "DE_ALIASE")));
  product_name_edit_->setText(Q(ValueOf(editor_.Working(), "DE_PRO_NAME")));
}

void TRef_declare::GiveProductClick() { OpenPanel(true); }
void TRef_declare::MakeEmptyClick() { OpenPanel(false); }

// Runs at each change of the text, which keeps the editor's caption current and spares SaveClick
// from reading the field.
void TRef_declare::CaptionChanged() { editor_.SetCaption(caption_edit_->text().toStdString()); }

// The name is read back from the working row after the choice, so the field shows what the editor
// holds, not what the grid row says.
void TRef_declare::ProductClick(int row) {
  editor_.ChooseProduct(row);
  product_name_edit_->setText(Q(ValueOf(editor_.Working(), "DE_PRO_NAME")));
}

// If Guarded reports a failure, the panel stays open with what was typed. A verdict that is not ok
// is shown as a message, yet the panel closes just as after a successful save.
void TRef_declare::SaveClick() {
  EditorVerdict verdict;
  if (!Guarded([&] { verdict = editor_.Save(); }, U(kSaveFailedMessage))) return;
  if (!verdict.ok()) Ui().Message(Q(verdict.message));
  ShowButtons();
  ShowProducts();
  // The button grid stays usable while the panel is open, so its current row may have moved; the
  // editor's own row is the one that was saved.
  Select(editor_.OpenRow());
  panel_->hide();
  toolbar_->show();
}

Tfscale::Tfscale(std::unique_ptr<QuickSaleStore> store, QWidget* parent)
    : QWidget(parent),
      store_(store ? std::move(store) : OpenSqlQuickSaleStore(Shared().gDatabaseFile)),
      editor_(*store_) {
  setObjectName("fscale");
  setWindowTitle(U(" ระดับราคาสินค้า"));
  auto* layout = new QVBoxLayout(this);
  auto* bar = new QHBoxLayout;
  // Returns the button because SetEditing later enables and disables it through the stored
  // pointer.
  auto button = [&](const char* name, const char* caption, void (Tfscale::*handler)()) {
    auto* b = new QPushButton(U(caption), this);
    b->setObjectName(name);
    connect(b, &QPushButton::clicked, this, handler);
    bar->addWidget(b);
    return b;
  };
  edit_button_ = button("SpeedButton3", "แ&ก้ไข ", &Tfscale::EditClick);
  refresh_button_ = button("SpeedButton11", "Refresh", &Tfscale::RefreshClick);
  cancel_button_ = button("SpeedButton6", "&ยกเลิก", &Tfscale::CancelClick);
  save_button_ = button("SpeedButton8", "บัน&ทึก", &Tfscale::SaveClick);
  close_button_ = new QPushButton(U("เลิก"), this);
  close_button_->setObjectName("SpeedButton2");
  connect(close_button_, &QPushButton::clicked, this, &QWidget::close);
  bar->addWidget(close_button_);
  bar->addStretch();
  layout->addLayout(bar);
  auto* body = new QHBoxLayout;
  memo_ = new QPlainTextEdit(this);
  memo_->setObjectName("Memo1");
  memo_->setReadOnly(true);
  memo_->setPlainText(
      U("ราคาขายกำหนดได้ 5 ระดับ เช่น \n       ระดับที่ 1 = 1 หน่วย  \n       ระดับที่ 2 = 6 หน่วย\n"
        "       ระดับที่ 3 = 12 หน่วย\n       ระดับที่ 4 = 24 หน่วย\n       ระดับที่ 5 = 48 หน่วย\n\n"
        "จำนวนนี้จะไปกำหนดในข้อมูลอ้างอิง - สินค้า ในส่วนของ\nจำนวนสินค้าต่อราคาขาย"));
  toolkit::forms::KeepTextWhole(*memo_);
  body->addWidget(memo_, 2);
  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel(U("ระดับที่"), this), 0, 0);
  grid->addWidget(new QLabel(U("จำนวนหน่วย"), this), 0, 1);
  QList<QWidget*> order;
  for (int i = 0; i < 5; ++i) {
    grid->addWidget(new QLabel(QString::number(i + 1), this), i + 1, 0);
    level_edits_[i] = new QLineEdit(this);
    level_edits_[i]->setObjectName(QString("DBEdit%1").arg(i + 1));
    // Accepts digits with at most one point, such as 12, 2.5 or .5, and no minus sign. An empty
    // field and a lone point also match, so both can reach the editor's Save.
    level_edits_[i]->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]*\\.?[0-9]*")), level_edits_[i]));
    // Numbers only, so no Thai at all; the one rule for entry fields, all the same.
    toolkit::forms::RefuseUnwrittenThai(level_edits_[i]);
    // Row 0 holds the headings, so index i, which is level i + 1, sits in row i + 1.
    grid->addWidget(level_edits_[i], i + 1, 1);
    order << level_edits_[i];
  }
  // Row 6 is the first one below the headings and five levels; it takes the spare height and keeps
  // the fields together at the top.
  grid->setRowStretch(6, 1);
  body->addLayout(grid, 1);
  layout->addLayout(body);
  new toolkit::forms::EnterFocusChain(this, order);
}

Tfscale::~Tfscale() = default;

void Tfscale::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!first_activation_) return;
  first_activation_ = false;
  RefreshClick();
  for (QLineEdit* e : level_edits_) e->setReadOnly(true);
  memo_->setFocus();
}

// Read must give at least five values, lowest level first. The fields are filled inside the
// boundary, so a read that throws leaves them as they were.
void Tfscale::RefreshClick() {
  Guarded([this] {
    const std::vector<std::string> levels = editor_.Read();
    for (int i = 0; i < 5; ++i) level_edits_[i]->setText(Q(levels[i]));
  });
}

// Edit, refresh and close are enabled exactly when cancel and save are not. Refresh must be off
// during an entry, since it would overwrite the typed quantities.
void Tfscale::SetEditing(bool editing) {
  for (QLineEdit* e : level_edits_) e->setReadOnly(!editing);
  close_button_->setEnabled(!editing);
  edit_button_->setEnabled(!editing);
  refresh_button_->setEnabled(!editing);
  cancel_button_->setEnabled(editing);
  save_button_->setEnabled(editing);
}

// The fields are unlocked last, so nothing can be typed that the fresh read would replace.
void Tfscale::EditClick() {
  // The quantities as they are stored now are what the save compares with.
  RefreshClick();
  level_edits_[0]->setFocus();
  editor_.StartEdit();
  SetEditing(true);
}

void Tfscale::CancelClick() {
  editor_.Cancel();
  SetEditing(false);
  memo_->setFocus();
}

// The values go to the editor in level order, index 0 being level 1. An exception leaves the entry
// open, because SetEditing(false) is then never reached.
void Tfscale::SaveClick() {
  std::vector<std::string> typed;
  for (QLineEdit* e : level_edits_) typed.push_back(e->text().toStdString());
  Guarded(
      [&] {
        const EditorVerdict verdict = editor_.Save(typed);
        if (!verdict.ok()) Ui().Message(Q(verdict.message));
        // The editor's state, not the verdict, decides whether the entry is over. If it is still
        // open after a message, the fields stay unlocked with the typed text for correcting.
        if (editor_.State() != EditState::Browsing) return;
        // Saved, or saved meanwhile by another workstation, whose values are shown.
        if (!verdict.ok()) RefreshClick();
        SetEditing(false);
        memo_->setFocus();
      },
      U(kSaveFailedMessage));
}

}  // namespace app::shell
