#include "app/barcode/print_barcode.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>
#include <optional>

#include "app/barcode/barcode_painter.h"
#include "app/barcode/check_digits.h"
#include "app/barcode/ean_widget.h"
#include "platform/text/number_text.h"
#include "toolkit/forms/dialogs.h"
#include "toolkit/forms/focus_step.h"
#include "toolkit/report/report_preview.h"

namespace barcode {

// A framed group of exclusive choices, numbered from 0.
class RadioGroup : public QGroupBox {
 public:
  RadioGroup(const QString& name, const QString& caption, const QStringList& items, int index,
             QWidget* parent)
      : QGroupBox(caption, parent) {
    setObjectName(name);
    auto* layout = new QHBoxLayout(this);
    for (int i = 0; i < items.size(); ++i) {
      auto* b = new QRadioButton(items[i], this);
      group_.addButton(b, i);
      layout->addWidget(b);
    }
    SetItemIndex(index);
    connect(&group_, &QButtonGroup::idClicked, this, [this](int) {
      if (on_click) on_click();
    });
  }
  int ItemIndex() const { return group_.checkedId(); }
  void SetItemIndex(int i) {
    if (QAbstractButton* b = group_.button(i)) b->setChecked(true);
  }
  std::function<void()> on_click;

 private:
  QButtonGroup group_;
};

namespace {

const char kEan13Only[] = "พิมพ์เฉพาะรหัส EAN 13 เท่านั้น ...";
const char kEvenOnly[] = "พิมพ์รหัสเฉพาะที่มีจำนวนหลักเป็นเลขคู่ เท่านั้น  เช่น 2, 4 , 6, 8, 10, หรือ 12 หลัก ...";

QLineEdit* Edit(const QString& name, int max_length, bool read_only, QWidget* parent) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(name);
  e->setMaxLength(max_length);
  e->setReadOnly(read_only);
  return e;
}

}  // namespace

Tprint_barcode::Tprint_barcode(ProductList& products, QWidget* parent)
    : QWidget(parent), products_(products) {
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral(" สร้างรหัสบาร์โค๊ดเอง"));
  move(1, 1);
  auto* main = new QHBoxLayout(this);

  // Left column.
  auto* left = new QVBoxLayout;
  ean1_ = new TEanWidget(this);
  ean1_->setObjectName("Ean1");
  ean1_->SetTypBarCode(bcEan13);
  ean1_->SetFontAutoSize(true);
  ean1_->SetShowLabels(true);
  ean1_->Font = {"Arial", 16};
  ean1_->SetAutoCheckDigit(true);
  ean2_ = new TEanWidget(this);
  ean2_->setObjectName("Ean2");
  ean2_->SetTypBarCode(bcCode128);
  ean2_->SetAutoSize(false);
  ean2_->SetShowLabels(true);
  ean2_->Width = 240;
  ean2_->Repaint();
  left->addWidget(new QLabel("Ean13", this));
  left->addWidget(ean1_);
  left->addWidget(new QLabel("Code128", this));
  left->addWidget(ean2_);
  edit1_ = Edit("Edit1", 15, true, this);
  edit1_->installEventFilter(this);
  edit4_ = Edit("Edit4", 25, true, this);
  auto* fields = new QGridLayout;
  fields->addWidget(new QLabel("รหัสสินค้า", this), 0, 0);
  fields->addWidget(edit1_, 0, 1);
  fields->addWidget(new QLabel("ชื่อสินค้า", this), 1, 0);
  fields->addWidget(edit4_, 1, 1);
  left->addLayout(fields);
  radio2_ = new RadioGroup("RadioGroup2", " กำหนดรหัสหลักที่ 13 อัตโนมัติ", {"ไม่กำหนด", "กำหนด"}, 0, this);
  radio1_ = new RadioGroup("RadioGroup1", "  พิมพ์เส้น  ", {"ไม่พิมพ์", "พิมพ์"}, 0, this);
  radio3_ = new RadioGroup("RadioGroup3", "  พิมพ์ชื่อสินค้า  ", {"ไม่พิมพ์", "พิมพ์"}, 0, this);
  radio4_ = new RadioGroup("RadioGroup4", "  ตำแหน่งพิมพ์  ", {"ชิดซ้าย", "ตรงกลาง", "ชิดขวา"}, 1, this);
  // Two by two: stacked, the choices and the printer settings under them ran below a
  // 768-pixel screen at the program's font.
  auto* choices = new QGridLayout;
  choices->addWidget(radio2_, 0, 0);
  choices->addWidget(radio1_, 0, 1);
  choices->addWidget(radio3_, 1, 0);
  choices->addWidget(radio4_, 1, 1);
  left->addLayout(choices);
  auto* printer = new QGroupBox("  การตั้งค่าเครื่องพิมพ์  ", this);
  auto* margins = new QGridLayout(printer);
  edit2_ = Edit("Edit2", 3, false, printer);
  edit2_->setText("2");
  edit3_ = Edit("Edit3", 3, false, printer);
  edit3_->setText("6");
  margins->addWidget(new QLabel("ระยะกั้นบน (Top)", printer), 0, 0);
  margins->addWidget(edit2_, 0, 1);
  margins->addWidget(new QLabel("ระยะกั้นซ้าย (Left)", printer), 1, 0);
  margins->addWidget(edit3_, 1, 1);
  left->addWidget(printer);
  left->addStretch();
  main->addLayout(left);

  // Right side: the product page and the three sheet pages.
  pages_ = new QTabWidget(this);
  pages_->setObjectName("PageControl1");
  auto* product_page = new QWidget;
  auto* pl = new QVBoxLayout(product_page);
  radio6_ = new RadioGroup("RadioGroup6", "  ค้นหาโดย  ", {"รหัส", "ชื่อ"}, 1, product_page);
  radio6_->on_click = [this] { RadioGroup6Click(); };
  pl->addWidget(radio6_);
  auto* search = new QHBoxLayout;
  search->addWidget(new QLabel("ต้องการค้นหา", product_page));
  edit5_ = Edit("Edit5", 32767, false, product_page);
  connect(edit5_, &QLineEdit::returnPressed, this, [this] { Edit5KeyPress(Qt::Key_Return); });
  search->addWidget(edit5_);
  pl->addLayout(search);
  grid_ = new QTableWidget(0, 2, product_page);
  grid_->setObjectName("DBGrid1");
  grid_->setHorizontalHeaderLabels({"รหัส", "ชื่อ"});
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid_->setSelectionMode(QAbstractItemView::SingleSelection);
  grid_->horizontalHeader()->setStretchLastSection(true);
  connect(grid_, &QTableWidget::cellClicked, this, [this](int row, int) { DBGrid1CellClick(row); });
  // The arrows (and Page Down, Home, End) choose a row as a click does, so the labels carry
  // the product the grid stands on; the dialog's own moves (a reload, a search) are no choice.
  connect(grid_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current) {
            if (!moving_row_ && current.isValid()) DBGrid1CellClick(current.row());
          });
  pl->addWidget(grid_);
  pages_->addTab(product_page, "ข้อมูลสินค้า    ");

  boxes_.resize(84);
  struct SheetPage {
    const char* caption;
    const char* heading;
    int first_box, count;
    const char* ean_button;
    const char* ean_caption;
    const char* code_button;
    const char* code_caption;
    void (Tprint_barcode::*ean_click)();
    void (Tprint_barcode::*code_click)();
  };
  const SheetPage sheet_pages[] = {
      {"พิมพ์ขนาด A4 ", "กระดาษหรือสติกเกอร์แผ่น ขนาด A4 ", 55, 30, "Button1", "พิมพ์ A4 EAN13", "Button6",
       "พิมพ์ A4 Code128", &Tprint_barcode::Button1Click, &Tprint_barcode::Button6Click},
      {"พิมพ์ขนาด A9 ", "ป้ายสติกเกอร์อเนกประสงค์ ขนาด A4 / A9", 1, 30, "Button2", "พิมพ์ A9 EAN13",
       "Button7", "พิมพ์ A9 Code128", &Tprint_barcode::Button2Click, &Tprint_barcode::Button7Click},
      {"พิมพ์ขนาด A10", "ป้ายสติกเกอร์อเนกประสงค์ ขนาด A10", 31, 24, "Button3", "พิมพ์ A10 EAN13",
       "Button4", "พิมพ์ A10 Code128", &Tprint_barcode::Button3Click, &Tprint_barcode::Button4Click},
  };
  for (const SheetPage& sp : sheet_pages) {
    auto* page = new QWidget;
    auto* vl = new QVBoxLayout(page);
    vl->addWidget(new QLabel(QString::fromUtf8(sp.heading), page));
    vl->addWidget(new QLabel("กำหนดตำแหน่งที่พิมพ์", page));
    // The boxes lie as the sheet's labels do: rows of three, left to right.
    auto* sheet = new QWidget(page);
    sheet->setStyleSheet("background: #d0d0d0;");
    auto* gl = new QGridLayout(sheet);
    for (int i = 0; i < sp.count; ++i) {
      auto* box = new QCheckBox(sheet);
      box->setObjectName(QStringLiteral("CheckBox%1").arg(sp.first_box + i));
      gl->addWidget(box, i / 3, i % 3);
      boxes_[sp.first_box + i - 1] = box;
    }
    vl->addWidget(sheet);
    auto* buttons = new QHBoxLayout;
    auto* ean = new QPushButton(QString::fromUtf8(sp.ean_caption), page);
    ean->setObjectName(sp.ean_button);
    connect(ean, &QPushButton::clicked, this, sp.ean_click);
    auto* code = new QPushButton(QString::fromUtf8(sp.code_caption), page);
    code->setObjectName(sp.code_button);
    connect(code, &QPushButton::clicked, this, sp.code_click);
    buttons->addWidget(ean);
    buttons->addWidget(code);
    vl->addLayout(buttons);
    pages_->addTab(page, QString::fromUtf8(sp.caption));
    if (sp.first_box == 55) button1_ = ean;
    if (sp.first_box == 1) button2_ = ean;
    if (sp.first_box == 31) button3_ = ean;
  }
  main->addWidget(pages_, 1);
  values_.Positions.fill(false);
}

Tprint_barcode::~Tprint_barcode() {
  // The code box going with the dialog is no exit to act on.
  edit1_->removeEventFilter(this);
}

TCustomEAN& Tprint_barcode::Ean1() { return *ean1_; }
TCustomEAN& Tprint_barcode::Ean2() { return *ean2_; }

void Tprint_barcode::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  FormActivate();
}

bool Tprint_barcode::eventFilter(QObject* watched, QEvent* event) {
  if (watched == edit1_) {
    if (event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        Edit1KeyPress(key);
        return true;
      }
    } else if (event->type() == QEvent::FocusOut &&
               toolkit::forms::IsPersonsFocusStep(*static_cast<QFocusEvent*>(event))) {
      // The focus going to another control of the dialog; the dialog itself losing the
      // focus to another window leaves the box as it is. (Filtered here, not by a watcher
      // of the box: the box also loses the focus while the dialog is being destroyed, when
      // this override no longer runs but a watcher still would.)
      Edit1Exit();
    }
  }
  return QWidget::eventFilter(watched, event);
}

void Tprint_barcode::FormActivate() {
  if (set_up_) return;
  pages_->setCurrentIndex(0);
  for (QCheckBox* box : boxes_) box->setChecked(true);
  LoadProducts();
  edit5_->setFocus();
  set_up_ = true;
}

void Tprint_barcode::SetCurrentRow(int row) {
  const QScopedValueRollback<bool> moving(moving_row_, true);
  grid_->setCurrentCell(row, std::max(grid_->currentColumn(), 0));
}

void Tprint_barcode::LoadProducts() {
  // A place in the list read anew may hold another product.
  chosen_.Forget();
  {
    const QScopedValueRollback<bool> moving(moving_row_, true);
    rows_ = products_.Products(radio6_->ItemIndex() == 1);
    grid_->setRowCount(static_cast<int>(rows_.size()));
    for (int i = 0; i < static_cast<int>(rows_.size()); ++i) {
      grid_->setItem(i, 0, new QTableWidgetItem(rows_[i].Code));
      grid_->setItem(i, 1, new QTableWidgetItem(rows_[i].Name));
    }
    grid_->setCurrentCell(rows_.empty() ? -1 : 0, 0);
  }
  // The first row is now the product in the boxes: it is labelled as a pick labels it, so
  // both pictures show the code the boxes show (and the sheets print), never a product
  // picked before the list was read again. An empty list leaves no code to show.
  ShowProduct(rows_.empty() ? ProductRow{} : rows_[0]);
}

void Tprint_barcode::RadioGroup6Click() {
  LoadProducts();
  edit5_->setFocus();
}

void Tprint_barcode::Edit5KeyPress(int key) {
  if (key != Qt::Key_Return && key != Qt::Key_Enter) return;
  const QString text = edit5_->text();
  if (const std::optional<int> row = chosen_.HeldBy(text.toStdString())) {
    SetCurrentRow(*row);
  } else {
    // Typed text: the field begins with it as typed (letter case counts); no match keeps
    // the current row. The row it lands on is no choice made in the grid.
    chosen_.Forget();
    const bool by_name = radio6_->ItemIndex() == 1;
    for (int i = 0; i < static_cast<int>(rows_.size()); ++i) {
      const QString& field = by_name ? rows_[i].Name : rows_[i].Code;
      if (field.startsWith(text, Qt::CaseSensitive)) {
        SetCurrentRow(i);
        break;
      }
    }
  }
  PickCurrentRow();
}

void Tprint_barcode::DBGrid1CellClick(int row) {
  if (row < 0 || row >= static_cast<int>(rows_.size())) return;
  const bool by_name = radio6_->ItemIndex() == 1;
  const QString shown = by_name ? rows_[row].Name : rows_[row].Code;
  edit5_->setText(shown);
  chosen_.Choose(row, shown.toStdString());
  SetCurrentRow(row);
  PickCurrentRow();
}

void Tprint_barcode::PickCurrentRow() {
  const int row = grid_->currentRow();
  if (row < 0 || row >= static_cast<int>(rows_.size())) return;
  ShowProduct(rows_[row]);
}

void Tprint_barcode::ShowProduct(const ProductRow& product) {
  edit1_->setText(product.Code);
  edit4_->setText(product.Name);
  ean1_->SetBarCode(edit1_->text().toStdString());
  ean2_->SetBarCode(edit1_->text().toStdString());
  ApplyAutoCheckDigit();
}

void Tprint_barcode::ApplyAutoCheckDigit() {
  if (radio2_->ItemIndex() == 1) edit1_->setText(QString::fromStdString(ean1_->BarCode()));
}

void Tprint_barcode::Edit1Exit() {
  ean1_->SetBarCode(edit1_->text().toStdString());
  ApplyAutoCheckDigit();
}

void Tprint_barcode::Edit1KeyPress(int key) {
  if (key != Qt::Key_Return && key != Qt::Key_Enter) return;
  // The print button of the page on view; the product page has none.
  switch (pages_->currentIndex()) {
    case 1:
      button1_->setFocus();
      break;
    case 2:
      button2_->setFocus();
      break;
    case 3:
      button3_->setFocus();
      break;
    default:
      break;
  }
}

bool Tprint_barcode::CheckCode(bool ean13) {
  const QString code = edit1_->text();
  const int n = static_cast<int>(code.size());
  if (!ean13) {
    if (n == 2 || n == 4 || n == 6 || n == 8 || n == 10 || n == 12) return true;
    toolkit::forms::Ui().Message(QString::fromUtf8(kEvenOnly));
    return false;
  }
  if (n != 13) {
    toolkit::forms::Ui().Message(QString::fromUtf8(kEan13Only));
    return false;
  }
  // The whole code, as the barcode would print it: an EAN-13 symbol always carries its
  // computed check digit, so a code whose 13th digit differs would print a number that
  // is not the product's.
  const std::string text = code.toStdString();
  const TValidation v = ValidateBarCode(bcEan13, text);
  std::string error;
  if (!v.Valid) {
    error = LastPaintErrorText(v);
  } else {
    const char check = Ean13CheckDigit(text.substr(0, 12));
    if (text[12] != check) {
      // Built by appending: replace() in place draws a false -Wrestrict from GCC 12 at -O2.
      const std::string text_with_placeholder = LastPaintErrorText(erMustBe);
      const size_t at = text_with_placeholder.find("%d");
      error = text_with_placeholder.substr(0, at);
      if (at != std::string::npos) {
        error += check;
        error += text_with_placeholder.substr(at + 2);
      }
    }
  }
  if (error.empty()) return true;
  toolkit::forms::Ui().Message(QStringLiteral("%1 : %2").arg(code, QString::fromStdString(error)),
                               toolkit::forms::MessageKind::Warning);
  return false;
}

void Tprint_barcode::PrintSheet(LabelSheetKind kind, int first_box, int count) {
  const bool ean13 = kind == LabelSheetKind::A4Ean13 || kind == LabelSheetKind::A9Ean13 ||
                     kind == LabelSheetKind::A10Ean13;
  if (!CheckCode(ean13)) return;
  double top = 0, left = 0;
  for (auto [edit, value] : {std::pair{edit2_, &top}, std::pair{edit3_, &left}}) {
    if (!platform::text::TryStrToFloat(edit->text().toStdString(), value)) {
      toolkit::forms::Ui().Message(
          QStringLiteral("'%1' is not a valid floating point value").arg(edit->text()),
          toolkit::forms::MessageKind::Error);
      return;
    }
  }
  values_.TopMargin = top;
  values_.LeftMargin = left;
  values_.LinesChoice = radio1_->ItemIndex();
  values_.NameChoice = radio3_->ItemIndex();
  values_.PrintPosition = radio4_->ItemIndex();
  values_.Barcode = edit1_->text().toStdString();
  values_.ProductName = edit4_->text();
  for (int i = 0; i < count; ++i) values_.Positions[i] = boxes_[first_box - 1 + i]->isChecked();
  const LabelValues snapshot = values_;
  auto sheet = std::make_unique<TLabelSheet>(kind, [snapshot] { return snapshot; });
  sheet->title = QStringLiteral("พิมพ์บาร์โค๊ด");
  last_preview_ = toolkit::report::ShowPreview(std::move(sheet));
}

void Tprint_barcode::Button1Click() { PrintSheet(LabelSheetKind::A4Ean13, 55, 30); }
void Tprint_barcode::Button6Click() { PrintSheet(LabelSheetKind::A4Code128, 55, 30); }
void Tprint_barcode::Button2Click() { PrintSheet(LabelSheetKind::A9Ean13, 1, 30); }
void Tprint_barcode::Button7Click() { PrintSheet(LabelSheetKind::A9Code128, 1, 30); }
void Tprint_barcode::Button3Click() { PrintSheet(LabelSheetKind::A10Ean13, 31, 24); }
void Tprint_barcode::Button4Click() { PrintSheet(LabelSheetKind::A10Code128, 31, 24); }

}  // namespace barcode
