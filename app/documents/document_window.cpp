#include "app/documents/document_window.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QStackedWidget>
#include <QStyle>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>

#include "app/documents/sql_document_window_store.h"
#include "app/schema/column_widths.h"
#include "platform/forms/dialogs.h"
#include "platform/forms/enter_focus.h"
#include "platform/forms/error_boundary.h"
#include "platform/forms/field_width.h"
#include "platform/forms/navigator.h"
#include "platform/forms/radio_group.h"

namespace app::documents {

namespace {

using platform::forms::Ui;

QString U(const char* s) { return QString::fromUtf8(s); }
QString Q(const std::string& s) { return QString::fromStdString(s); }

std::string Money(double v) {
  // "##,###,##0.00"
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", v < 0 ? -v : v);
  std::string digits = buf;
  std::string whole = digits.substr(0, digits.find('.'));
  std::string out;
  for (size_t i = 0; i < whole.size(); ++i) {
    if (i > 0 && (whole.size() - i) % 3 == 0) out += ',';
    out += whole[i];
  }
  return (v < -0.004 ? "-" : "") + out + digits.substr(digits.find('.'));
}

QTableWidget* MakeGrid(QWidget* parent, const char* name, const QStringList& headings) {
  auto* grid = new QTableWidget(0, static_cast<int>(headings.size()), parent);
  grid->setObjectName(name);
  grid->setHorizontalHeaderLabels(headings);
  grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->verticalHeader()->setVisible(false);
  grid->horizontalHeader()->setStretchLastSection(true);
  return grid;
}

// Shops scan EAN-13 barcodes as product codes: the code column shows all thirteen digits
// whatever font the machine draws with, with the cell's margins on both sides.
void FitCodeColumn(QTableWidget* grid) {
  const int margin = grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 4;
  grid->setColumnWidth(0, grid->fontMetrics().horizontalAdvance(QString(13, QChar('8'))) +
                              2 * margin);
}

void FillGrid(QTableWidget* grid, const std::vector<Values>& rows,
              const std::vector<std::string>& columns, int current,
              const std::vector<int>& numbers = {}) {
  grid->setRowCount(static_cast<int>(rows.size()));
  for (int r = 0; r < static_cast<int>(rows.size()); ++r)
    for (int c = 0; c < static_cast<int>(columns.size()); ++c) {
      auto* item = grid->item(r, c);
      if (!item) grid->setItem(r, c, item = new QTableWidgetItem);
      item->setText(Q(ValueOf(rows[r], columns[c])));
      if (std::find(numbers.begin(), numbers.end(), c) != numbers.end())
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
  if (current >= 0 && current < grid->rowCount()) grid->selectRow(current);
}

QFrame* Lamp(QWidget* parent, const char* name) {
  auto* f = new QFrame(parent);
  f->setObjectName(name);
  f->setFixedSize(16, 16);
  f->setFrameShape(QFrame::Box);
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
  QDir dir(Q(data_folder) + "pict_button");
  QString want = QString("%1.jpg").arg(k, 3, 10, QChar('0'));
  for (const QFileInfo& f : dir.entryInfoList(QDir::Files))
    if (f.fileName().compare(want, Qt::CaseInsensitive) == 0) return f.absoluteFilePath();
  return {};
}

const char* const kLampColors[] = {"yellow", "lime", "green", "red"};

// The columns the entry fields feed, by the table they belong to in the window's mode.
enum class FieldTable { Header, Line, Party, Send };
struct FieldColumn {
  const char* field;
  FieldTable table;
  const char* column;
};
constexpr FieldColumn kFieldColumns[] = {
    {"DBEdit3", FieldTable::Header, "REF_ORDER"},  {"ComboBox1", FieldTable::Header, "CUST_CRE"},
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

}  // namespace

TDocumentWindow::TDocumentWindow(WindowKind kind, int doc_mode, DocumentWindowContext context,
                                 QWidget* parent, std::unique_ptr<DocumentWindowStore> store)
    : QWidget(parent), kind_(kind), requested_mode_(doc_mode), context_(std::move(context)) {
  setObjectName(kind == WindowKind::SaleScreen ? "sale_button" : "mobile");
  DocumentUi ui;
  ui.message = [](const std::string& text) { Ui().Message(Q(text)); };
  ui.confirm = [](const std::string& text) { return Ui().Confirm(Q(text)); };
  ui.input = [](const std::string& caption, const std::string& prompt,
                const std::string& def) -> std::optional<std::string> {
    auto answer = Ui().Input(Q(caption), Q(prompt), Q(def));
    if (!answer) return std::nullopt;
    return answer->toStdString();
  };
  if (!store)
    store = std::make_unique<SqlDocumentWindowStore>(context_.database_file,
                                                     context_.max_connections, kind, ui);
  editor_ = std::make_unique<DocumentEditor>(kind, std::move(store), ui);
  Build();
  resize(1300, 660);
}

TDocumentWindow::~TDocumentWindow() = default;

QLineEdit* TDocumentWindow::AddEdit(QWidget* parent, const char* name) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(name);
  edits_[name] = e;
  return e;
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
  auto button = [&](const char* name, const char* caption, void (TDocumentWindow::*handler)()) {
    auto* b = new QPushButton(U(caption), toolbar_);
    b->setObjectName(name);
    buttons_[name] = b;
    bar->addWidget(b);
    connect(b, &QPushButton::clicked, this, [this, handler] { (this->*handler)(); });
    return b;
  };
  button("SpeedButton1", "เ&พิ่ม", &TDocumentWindow::SpeedButton1Click);
  button("SpeedButton4", "แ&ก้ไข", &TDocumentWindow::SpeedButton4Click);
  button("SpeedButton3", "&ลบ", &TDocumentWindow::SpeedButton3Click);
  button("SpeedButton6", "ไ&ม่บันทึก", &TDocumentWindow::SpeedButton6Click);
  button("Button88", "บัน&ทึก", &TDocumentWindow::Button88Click);
  button("SpeedButton5", "ค้นหา", &TDocumentWindow::SpeedButton5Click);
  button("SpeedButton9", "ใบส่งของ", &TDocumentWindow::SpeedButton9Click);
  button("SpeedButton10", "ใบเสร็จ", &TDocumentWindow::SpeedButton10Click);
  button("SpeedButton7", "------", &TDocumentWindow::SpeedButton7Click);
  navigator_ = new platform::forms::Navigator(toolbar_);
  navigator_->setObjectName("DBNavigator1");
  bar->addWidget(navigator_);
  connect(navigator_, &platform::forms::Navigator::Clicked, this,
          [this](platform::forms::Navigator::Button b) {
            using B = platform::forms::Navigator::Button;
            int i = editor_->DocumentIndex();
            int n = editor_->DocumentCount();
            Navigate(b == B::First ? 0 : b == B::Prior ? i - 1 : b == B::Next ? i + 1 : n - 1);
          });
  auto* refresh = new QToolButton(toolbar_);
  refresh->setObjectName("Refresh");
  refresh->setText(U("↻"));
  bar->addWidget(refresh);
  connect(refresh, &QToolButton::clicked, this,
          [this] { Run([this] { editor_->ReloadDocumentList(); }); });
  button("SpeedButton2", "เ&ลิก", &TDocumentWindow::SpeedButton2Click);
  bar->addStretch();
  outer->addWidget(toolbar_);

  pages_ = new QStackedWidget(this);
  pages_->setObjectName("PageControl1");
  pages_->addWidget(document_page_ = BuildDocumentPage());
  pages_->addWidget(search_page_ = BuildSearchPage());
  pages_->addWidget(find_page_ = BuildFindPage());
  pages_->addWidget(requirements_page_ = BuildRequirementsPage());
  outer->addWidget(pages_, 1);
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
    labels_[name] = l;
    return l;
  };

  auto* head = new QGroupBox(page);
  auto* hg = new QGridLayout(head);
  hg->setVerticalSpacing(2);
  hg->setContentsMargins(6, 4, 6, 4);
  int row = 0;
  auto add_row = [&](const char* lname, const char* caption, QWidget* field) {
    hg->addWidget(label(head, lname, caption), row, 0);
    hg->addWidget(field, row++, 1);
  };
  add_row("Label2", "ใบสำคัญเลขที่", AddEdit(head, "DBEdit2"));
  add_row("Label3", "วันที่", AddEdit(head, "DBEdit1"));
  credit_ = new QComboBox(head);
  credit_->setObjectName("ComboBox1");
  credit_->setEditable(true);
  for (const std::string& t : CreditTermList()) credit_->addItem(Q(t));
  credit_->addItem("");
  connect(credit_, qOverload<int>(&QComboBox::activated), this,
          [this](int) { ComboBox1Click(); });
  add_row("Label4", "การชำระเงิน", credit_);
  add_row("Label5", "วันครบชำระ", AddEdit(head, "DBEdit4"));
  salesperson_ = new QComboBox(head);
  salesperson_->setObjectName("ComboBox3");
  salesperson_->setEditable(true);
  add_row("Label6", "พนักงานขาย", salesperson_);
  add_row("Label7", "อ้างถึงใบสั่งซื้อ", AddEdit(head, "DBEdit3"));
  add_row("Label8", "ส่วนลดรวม (บาท)", AddEdit(head, "DBEdit6"));
  top->addWidget(head, 2);
  connect(edits_["DBEdit1"], &QLineEdit::editingFinished, this, [this] { DBEdit1Exit(); });

  auto* party = new QGroupBox(page);
  party->setObjectName("GroupParty");
  auto* pg = new QGridLayout(party);
  pg->setVerticalSpacing(2);
  pg->setContentsMargins(6, 4, 6, 4);
  pg->addWidget(label(party, "Label9", "รหัสลูกค้า"), 0, 0);
  QLineEdit* code = AddEdit(party, "Edit2");
  code->setToolTip(kind_ == WindowKind::SaleScreen
                       ? U("ใส่รหัสลูกค้าที่ทราบ หรือ Enter (ว่าง)  สำหรับค้นหา")
                       : U("ใส่รหัสลูกค้าที่ทราบ หรือ Enter (ว่าง)  สำหรับค้นหา   หรือ กด + "
                           "แล้วตามด้วย Enter เพิ่มข้อมูลลูกค้าใหม่"));
  pg->addWidget(code, 0, 1);
  auto* pick = new QPushButton(
      kind_ == WindowKind::SaleScreen ? U("เพิ่ม/แก้ไข/ค้นหา") : U("ค้น"), party);
  pick->setObjectName("Button10");
  buttons_["Button10"] = pick;
  connect(pick, &QPushButton::clicked, this, [this] { Button10Click(); });
  pg->addWidget(pick, 0, 2);
  pg->addWidget(label(party, "Label10", "ชื่อลูกค้า"), 1, 0);
  pg->addWidget(AddEdit(party, "Edit3"), 1, 1, 1, 3);
  pg->addWidget(label(party, "Label11", "ที่อยู่"), 2, 0);
  pg->addWidget(AddEdit(party, "Edit4"), 2, 1, 1, 3);
  pg->addWidget(AddEdit(party, "Edit9"), 3, 1, 1, 3);
  pg->addWidget(label(party, "Label20", "จังหวัด"), 4, 0);
  pg->addWidget(AddEdit(party, "Edit11"), 4, 1);
  pg->addWidget(label(party, "Label21", "รหัสไปรษณีย์"), 4, 2);
  pg->addWidget(AddEdit(party, "Edit12"), 4, 3);
  pg->addWidget(label(party, "Label24", "โทร."), 5, 0);
  pg->addWidget(AddEdit(party, "Edit13"), 5, 1);
  pg->addWidget(label(party, "Label28", kind_ == WindowKind::SaleScreen ? "มือถือ" : "แฟกซ์"), 5, 2);
  pg->addWidget(AddEdit(party, "Edit14"), 5, 3);
  if (kind_ == WindowKind::SaleScreen) {
    auto* counter_box = new QGroupBox(U("ครั้งที่สั่ง  "), party);
    auto* cb = new QHBoxLayout(counter_box);
    cb->addWidget(label(counter_box, "LbCounter", "0"));
    pg->addWidget(counter_box, 6, 0, 1, 2);
    auto* req = new QPushButton(U("ความต้องการเพิ่ม"), party);
    req->setObjectName("Button11");
    buttons_["Button11"] = req;
    connect(req, &QPushButton::clicked, this, [this] { Button11Click(); });
    pg->addWidget(req, 6, 2, 1, 2);
  }
  top->addWidget(party, 3);

  if (kind_ == WindowKind::SaleScreen) {
    auto* send = new QGroupBox(U("ชื่อผู้รับสินค้า (สถานที่ส่งสินค้า)"), page);
    auto* sg = new QGridLayout(send);
    sg->setVerticalSpacing(2);
    sg->setContentsMargins(6, 4, 6, 4);
    sg->addWidget(AddEdit(send, "Edit17"), 0, 0, 1, 4);
    sg->addWidget(label(send, "Label31", "ที่อยู่"), 1, 0);
    sg->addWidget(AddEdit(send, "Edit18"), 1, 1, 1, 3);
    sg->addWidget(AddEdit(send, "Edit19"), 2, 1, 1, 3);
    sg->addWidget(label(send, "Label32", "จังหวัด"), 3, 0);
    sg->addWidget(AddEdit(send, "Edit20"), 3, 1);
    sg->addWidget(label(send, "Label33", "รหัสไปรษณีย์"), 3, 2);
    sg->addWidget(AddEdit(send, "Edit21"), 3, 3);
    sg->addWidget(label(send, "Label34", "โทร."), 4, 0);
    sg->addWidget(AddEdit(send, "Edit22"), 4, 1);
    sg->addWidget(label(send, "Label35", "มือถือ"), 4, 2);
    sg->addWidget(AddEdit(send, "Edit23"), 4, 3);
    sg->addWidget(label(send, "Label36", "จุดสังเกต"), 5, 0);
    auto* map = new QPlainTextEdit(send);
    map->setObjectName("Memo1");
    map->setMaximumHeight(44);
    memos_["Memo1"] = map;
    sg->addWidget(map, 5, 1, 1, 3);
    auto* status = new QGroupBox(U(" สถานะการส่ง  "), send);
    auto* st = new QHBoxLayout(status);
    const char* captions[] = {"ระหว่างสั่ง", "ส่งแล้ว", "รับแล้ว", "คืน"};
    for (int i = 0; i < 4; ++i) {
      lamps_[i] = Lamp(status, ("Shape" + std::to_string(10 + i)).c_str());
      st->addWidget(lamps_[i]);
      st->addWidget(new QLabel(U(captions[i]), status));
    }
    sg->addWidget(status, 6, 0, 1, 3);
    auto* record = new QPushButton(U(" บันทึกการส่ง"), send);
    record->setObjectName("Button15");
    buttons_["Button15"] = record;
    connect(record, &QPushButton::clicked, this, [this] { Button15Click(); });
    sg->addWidget(record, 6, 3);
    top->addWidget(send, 3);
  }

  auto* middle = new QHBoxLayout;
  v->addLayout(middle, 1);
  auto* lines = new QVBoxLayout;
  middle->addLayout(lines, 4);
  lines_grid_ = MakeGrid(page, "DBGrid2",
                         {U("รหัสสินค้า"), U("ชื่อสินค้า"), U("จำนวน"), U("หน่วยนับ"),
                          U("ราคา/หน่วย"), U("ลด%"), U("เป็นเงิน")});
  FitCodeColumn(lines_grid_);
  lines_grid_->setColumnWidth(1, 280);
  lines->addWidget(lines_grid_, 1);
  auto* line_buttons = new QWidget(page);
  line_buttons->setObjectName("Panel5");
  auto* lb = new QHBoxLayout(line_buttons);
  lb->setContentsMargins(0, 0, 0, 0);
  for (auto [name, caption, handler] :
       {std::tuple{"BitBtn1", "เพิ่ม", &TDocumentWindow::BitBtn1Click},
        std::tuple{"BitBtn3", "แก้ไข", &TDocumentWindow::BitBtn3Click},
        std::tuple{"BitBtn2", "ลบ", &TDocumentWindow::BitBtn2Click}}) {
    auto* b = new QPushButton(U(caption), line_buttons);
    b->setObjectName(name);
    buttons_[name] = b;
    auto h = handler;
    connect(b, &QPushButton::clicked, this, [this, h] { (this->*h)(); });
    lb->addWidget(b);
  }
  lb->addStretch();
  auto* totals = new QHBoxLayout;
  lb->addLayout(totals);
  for (auto [name, caption] : {std::pair{"Label55", "รวม"}, std::pair{"Label19", "ส่วนลดรวม"},
                               std::pair{"Label16", "ภาษี"}}) {
    QLabel* c = label(line_buttons, (std::string(name) + "c").c_str(), caption);
    if (std::string(name) == "Label16") {
      c->setObjectName("Label60");
      labels_["Label60"] = c;
    }
    totals->addWidget(c);
    QLabel* value = label(line_buttons, name, "0.00");
    value->setMinimumWidth(90);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    value->setFrameShape(QFrame::Panel);
    totals->addWidget(value);
  }
  totals->addWidget(label(line_buttons, "Label62", "บาท"));
  totals->addWidget(label(line_buttons, "Label63", "รวมสุทธิ"));
  QLabel* net = label(line_buttons, "Panel3", "0.00");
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

  line_panel_ = static_cast<QGroupBox*>(BuildLinePanel(page));
  if (kind_ == WindowKind::SaleScreen) delivery_panel_ = static_cast<QGroupBox*>(BuildDeliveryPanel(page));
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
      int k = p * 10 + i + 1;
      auto* b = new QToolButton(tab);
      b->setObjectName(QString("Image%1").arg(k));
      b->setFixedSize(58, 52);
      b->setIconSize(QSize(56, 50));
      b->setToolTip(U("นำรูปภาพที่ต้องการ เก็บไว้ที่ Folder Pict_Button ตั้งชื่อให้เป็น ") +
                    QString("%1.jpg").arg(k, 3, 10, QChar('0')) + U(" ภาพนั้นจะปรากฏที่ปุ่มนี้"));
      images_[k - 1] = b;
      connect(b, &QToolButton::clicked, this, [this, k] { ImageClick(k); });
      g->addWidget(b, i / 2, i % 2);
    }
    quick_sale_->addTab(tab, QString::number(p + 1));
  }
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
  product_search_ = new platform::forms::RadioGroup(U("ค้นหาโดย"), {U("รหัสสินค้า"), U("ชื่อสินค้า")},
                                                    panel, 2);
  product_search_->setObjectName("RadioGroup1");
  product_search_->setMinimumHeight(product_search_->sizeHint().height());
  connect(product_search_, &platform::forms::RadioGroup::ItemIndexChanged, this, [this](int i) {
    if (!refreshing_) Run([this, i] { editor_->ProductSearchMode(i); });
  });
  g->addWidget(product_search_, 0, 1, 1, 2);
  auto label = [&](const char* name, const char* text) {
    auto* l = new QLabel(U(text), panel);
    l->setObjectName(name);
    labels_[name] = l;
    return l;
  };
  g->addWidget(label("Label14", "รหัสสินค้า "), 1, 0);
  QLineEdit* code = AddEdit(panel, "MaskEdit1");
  if (kind_ == WindowKind::General)
    code->setToolTip(U("( กด Enter  'ว่าง' ใส่สินค้าที่ไม่ต้องการตัด Stock )"));
  g->addWidget(code, 1, 1);
  products_grid_ = MakeGrid(panel, "DBGrid3", {U("รหัสสินค้า"), U("ชื่อสินค้า")});
  FitCodeColumn(products_grid_);
  products_grid_->setMinimumWidth(330);
  connect(products_grid_, &QTableWidget::cellClicked, this, [this](int r, int) {
    Run([this, r] { editor_->PickProduct(r); });
  });
  g->addWidget(products_grid_, 1, 3, 9, 1);
  int row = 2;
  auto field = [&](const char* lname, const char* caption, const char* name) {
    g->addWidget(label(lname, caption), row, 0);
    g->addWidget(AddEdit(panel, name), row++, 1, 1, 2);
  };
  field("Label23", "ชื่อสินค้า/บริการ", "Edit8");
  field("Label1", "หมายเลข / SN : ", "DBEdit17");
  field("Label18", "รายละเอียด 2", "DBEdit18");
  field("Label15", "คงเหลือ", "Edit1");
  field("Label12", "การรับประกัน", "DBEdit19");
  field("Label22", "จำนวนขาย", "Edit5");
  field("Label30", "หน่วยนับ", "Edit7");
  field("Label27", "ราคาขาย", "Edit10");
  field("Label26", "ลด %", "Edit6");
  auto* indicator = new QHBoxLayout;
  indicator->addWidget(label("Label25", " ปรับ Stock สินค้า"));
  indicator->addWidget(label("Label52", "0 %"));
  g->addLayout(indicator, row++, 0, 1, 3);
  auto* ok = new QPushButton(kind_ == WindowKind::SaleScreen ? U("ตกลง") : U("บันทึก"), panel);
  ok->setObjectName("Button2");
  buttons_["Button2"] = ok;
  connect(ok, &QPushButton::clicked, this, [this] { Button2Click(); });
  auto* end = new QPushButton(U("จบ/ยกเลิก"), panel);
  end->setObjectName("Button1");
  buttons_["Button1"] = end;
  connect(end, &QPushButton::clicked, this, [this] { Button1Click(); });
  g->addWidget(ok, row, 1);
  g->addWidget(end, row, 2);
  edits_["Edit1"]->setReadOnly(true);
  edits_["DBEdit19"]->setReadOnly(true);
  // Tall enough for every row at its own height: a shorter panel lays the rows over each
  // other and the code field covers the code/name choice.
  panel->setGeometry(71, 102, 820, std::max(330, panel->minimumSizeHint().height()));
  panel->hide();
  return panel;
}

QWidget* TDocumentWindow::BuildDeliveryPanel(QWidget* parent) {
  auto* panel = new QGroupBox(parent);
  panel->setObjectName("Panel1");
  panel->setAutoFillBackground(true);
  auto* g = new QGridLayout(panel);
  delivery_status_ = new platform::forms::RadioGroup(
      U("  สถานะการส่ง  "), {U("ระหว่างสั่ง"), U("ส่งแล้ว"), U("รับแล้ว"), U("คืน")}, panel, 4);
  delivery_status_->setObjectName("RadioGroup4");
  g->addWidget(delivery_status_, 0, 0, 1, 3);
  int row = 1;
  auto field = [&](const char* caption, const char* name) {
    g->addWidget(new QLabel(U(caption), panel), row, 0);
    g->addWidget(AddEdit(panel, name), row++, 1);
  };
  field("ชื่อผู้ส่ง", "Edit16");
  field("วันที่ส่งสินค้า", "MaskEdit2");
  edits_["MaskEdit2"]->setInputMask("99/99/9999;_");
  g->addWidget(new QLabel(U("วว/ดด/ปปปป (พ.ศ.)"), panel), row - 1, 2);
  auto* today = new QPushButton(U("วันที่ปัจจุบัน"), panel);
  today->setObjectName("Button13");
  connect(today, &QPushButton::clicked, this, [this] { Button13Click(); });
  g->addWidget(today, row, 2);
  field("เลขที่อ้างอิง", "Edit25");
  field("ชือผู้รับ", "Edit24");
  g->addWidget(new QLabel(U("หมายเหตุ"), panel), row, 0);
  auto* remark = new QPlainTextEdit(panel);
  remark->setObjectName("Memo3");
  memos_["Memo3"] = remark;
  g->addWidget(remark, row++, 1, 1, 2);
  auto* save = new QPushButton(U("บันทึก"), panel);
  save->setObjectName("Button8");
  buttons_["Button8"] = save;
  connect(save, &QPushButton::clicked, this, [this] { Button8Click(); });
  auto* cancel = new QPushButton(U("ยกเลิก / กลับ"), panel);
  cancel->setObjectName("Button14");
  connect(cancel, &QPushButton::clicked, this, [this] { Button14Click(); });
  g->addWidget(save, row, 1);
  g->addWidget(cancel, row, 2);
  panel->setGeometry(8, 179, 620, 330);
  panel->hide();
  return panel;
}

QWidget* TDocumentWindow::BuildSearchPage() {
  auto* page = new QWidget;
  page->setObjectName("Inv_Seek");
  auto* v = new QVBoxLayout(page);
  QStringList keys = {U("เลขใบสำคัญ"), U("วันที่"), U("ชื่อ")};
  if (kind_ == WindowKind::SaleScreen) keys << U("เบอร์โทร.") << U("สถานะการส่ง");
  search_key_ = new platform::forms::RadioGroup(U("  ค้นหาโดย  "), keys, page,
                                                static_cast<int>(keys.size()));
  search_key_->setObjectName("RadioGroup3");
  connect(search_key_, &platform::forms::RadioGroup::ItemIndexChanged, this, [this](int i) {
    if (!refreshing_) Run([this, i] { editor_->SearchKey(i); });
  });
  v->addWidget(search_key_);
  auto* row = new QHBoxLayout;
  auto* l = new QLabel(U("ค้นหาเลขใบสำคัญ"), page);
  l->setObjectName("Label13");
  labels_["Label13"] = l;
  row->addWidget(l);
  row->addWidget(AddEdit(page, "Edit15"));
  auto* back = new QPushButton(kind_ == WindowKind::SaleScreen ? U("กลับ") : U("กลับรายการหลัก"), page);
  back->setObjectName("Button6");
  buttons_["Button6"] = back;
  connect(back, &QPushButton::clicked, this, [this] { Button6Click(); });
  row->addWidget(back);
  v->addLayout(row);
  QStringList titles = {U("เลขใบสำคัญ"), U("วันที่"), U("ชื่อ")};
  if (kind_ == WindowKind::SaleScreen) titles << U("เบอร์โทร.") << U("สถานะการส่ง");
  search_grid_ = MakeGrid(page, "DBGrid4", titles);
  connect(search_grid_, &QTableWidget::cellClicked, this,
          [this](int r, int) { Run([this, r] { editor_->SearchRow(r); }); });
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
  find_key_ = new platform::forms::RadioGroup(U("ค้นหาโดย"), {U("รหัส"), U("ชื่อ")}, page, 2);
  find_key_->setObjectName("RadioGroup2");
  connect(find_key_, &platform::forms::RadioGroup::ItemIndexChanged, this, [this](int i) {
    if (!refreshing_) Run([this, i] { editor_->FindPartyKey(i); });
  });
  v->addWidget(find_key_);
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel(U("ข้อมูลการค้นหา"), page));
  row->addWidget(AddEdit(page, "Edit26"));
  auto* use = new QPushButton(U("ใช้ข้อมูลนี้"), page);
  use->setObjectName("Button7");
  buttons_["Button7"] = use;
  connect(use, &QPushButton::clicked, this, [this] { Button7Click(); });
  auto* cancel = new QPushButton(U("ยกเลิก"), page);
  cancel->setObjectName("Button3");
  connect(cancel, &QPushButton::clicked, this, [this] { Button3Click(); });
  row->addWidget(use);
  row->addWidget(cancel);
  v->addLayout(row);
  parties_grid_ = MakeGrid(page, "DBGrid1", {U("รหัส"), U("ชื่อ")});
  connect(parties_grid_, &QTableWidget::cellClicked, this,
          [this](int r, int) { Run([this, r] { editor_->FindPartyRow(r); }); });
  v->addWidget(parties_grid_, 1);
  return page;
}

QWidget* TDocumentWindow::BuildRequirementsPage() {
  auto* page = new QWidget;
  page->setObjectName("faverite");
  auto* h = new QHBoxLayout(page);
  auto* left = new QGroupBox(U("สินค้าที่เคยสั่ง"), page);
  auto* lv = new QVBoxLayout(left);
  earlier_grid_ = MakeGrid(left, "DBGrid5", {U("รายการสินค้า")});
  lv->addWidget(earlier_grid_);
  h->addWidget(left, 1);
  auto* right = new QVBoxLayout;
  right->addWidget(new QLabel(U("ความต้องการเพิ่ม (จากข้อมูลอ้างอิงลูกค้า) "), page));
  auto* remark = new QPlainTextEdit(page);
  remark->setObjectName("Memo2");
  remark->setReadOnly(true);
  memos_["Memo2"] = remark;
  right->addWidget(remark);
  auto* copy = new QPushButton(U("นำเข้าข้อมูลความต้องการเพิ่ม  จากข้อมูลอ้างอิงลูกค้า"), page);
  copy->setObjectName("Button16");
  buttons_["Button16"] = copy;
  connect(copy, &QPushButton::clicked, this, [this] { Button16Click(); });
  right->addWidget(copy);
  auto* req = new QPlainTextEdit(page);
  req->setObjectName("Memo4");
  memos_["Memo4"] = req;
  right->addWidget(req);
  auto* buttons = new QHBoxLayout;
  for (auto [name, caption, handler] :
       {std::tuple{"Button17", "ยกเลิก", &TDocumentWindow::Button17Click},
        std::tuple{"Button18", "บันทึก", &TDocumentWindow::Button18Click},
        std::tuple{"Button12", "กลับ", &TDocumentWindow::Button12Click}}) {
    auto* b = new QPushButton(U(caption), page);
    b->setObjectName(name);
    buttons_[name] = b;
    auto hd = handler;
    connect(b, &QPushButton::clicked, this, [this, hd] { (this->*hd)(); });
    buttons->addWidget(b);
  }
  right->addLayout(buttons);
  h->addLayout(right, 1);
  return page;
}

void TDocumentWindow::SetUpEnterOrder() {
  QList<QWidget*> order = {edits_["DBEdit2"], edits_["DBEdit1"], credit_,
                           edits_["DBEdit4"], salesperson_,      edits_["DBEdit3"],
                           edits_["DBEdit6"], buttons_["Button88"]};
  for (const char* name : {"Edit2", "MaskEdit1", "DBEdit17", "DBEdit18", "Edit5", "Edit7",
                           "Edit10", "Edit6", "Edit8", "Edit15", "Edit26"})
    order << edits_[name];
  order << buttons_["Button2"] << products_grid_;
  if (kind_ == WindowKind::SaleScreen)
    for (const char* name : {"Edit17", "Edit18", "Edit19", "Edit20", "Edit21", "Edit22", "Edit23"})
      order << edits_[name];
  enter_ = new platform::forms::EnterFocusChain(this, order);
  enter_->SetEnterAction(edits_["Edit2"], [this] { Edit2KeyPress(); });
  enter_->SetEnterAction(credit_, [this] { ComboBox1Click(); });
  enter_->SetEnterAction(salesperson_, [this] { edits_["DBEdit3"]->setFocus(); });
  enter_->SetEnterAction(edits_["DBEdit6"], [this] {
    if (editor_->HeaderState() != EntryState::Normal) buttons_["Button88"]->setFocus();
  });
  enter_->SetEnterAction(buttons_["Button88"], [this] { Button88Click(); });
  enter_->SetEnterAction(edits_["MaskEdit1"], [this] { MaskEdit1KeyPress(); });
  enter_->SetEnterAction(edits_["Edit5"], [this] { Edit5KeyPress(); });
  enter_->SetNext(edits_["Edit10"], edits_["Edit6"]);
  enter_->SetNext(edits_["Edit7"], edits_["Edit10"]);
  enter_->SetNext(edits_["Edit6"], buttons_["Button2"]);
  enter_->SetEnterAction(buttons_["Button2"], [this] { Button2Click(); });
  enter_->SetEnterAction(products_grid_, [this] { DBGrid3KeyPress(); });
  enter_->SetEnterAction(edits_["Edit8"], [this] {
    Run([this] {
      editor_->SetField("DBEdit19", "");
      editor_->SetField("Edit1", "0");
      editor_->SetField("Edit5", "1");
      editor_->SetField("Edit10", "1");
    });
    edits_["Edit5"]->setFocus();
  });
  enter_->SetEnterAction(edits_["Edit15"], [this] { Edit15KeyPress(); });
  enter_->SetEnterAction(edits_["Edit26"], [this] { Edit26KeyPress(); });
}

// ---- the boundary ----

void TDocumentWindow::Pull() {
  for (const auto& [name, edit] : edits_) editor_->SetField(name, edit->text().toStdString());
  for (const auto& [name, memo] : memos_)
    editor_->SetField(name, memo->toPlainText().toStdString());
  editor_->SetField("ComboBox1", credit_->currentText().toStdString());
  editor_->SetField("ComboBox3", salesperson_->currentText().toStdString());
  if (delivery_status_ && delivery_status_->ItemIndex() >= 0)
    editor_->SetDeliveryStatus(delivery_status_->ItemIndex());
}

void TDocumentWindow::Run(const std::function<void()>& handler) {
  if (refreshing_) return;
  Pull();
  // A lock held elsewhere or a damaged page ends in a message; the window stays as it was
  // and usable.
  platform::forms::Guarded(handler);
  Refresh();
}

void TDocumentWindow::ApplyModeTexts() {
  const DocumentEditor& e = *editor_;
  labels_["Label9"]->setText(Q(e.PartyCodeCaption()));
  labels_["Label10"]->setText(Q(e.PartyNameCaption()));
  labels_["Label7"]->setText(Q(e.ReferenceCaption()));
  labels_["Label6"]->setText(Q(e.SalespersonCaption()));
  labels_["Label22"]->setText(Q(e.QuantityCaption()));
  labels_["Label27"]->setText(Q(e.PriceCaption()));
  buttons_["SpeedButton9"]->setText(Q(e.DocumentButtonCaption()));
  buttons_["SpeedButton10"]->setText(Q(e.ReceiptButtonCaption()));
  buttons_["SpeedButton7"]->setText(Q(e.DocumentSetButtonCaption()));
  buttons_["SpeedButton10"]->setVisible(e.ShowsReceiptButtons());
  buttons_["SpeedButton7"]->setVisible(e.ShowsReceiptButtons());
  labels_["Label8"]->setVisible(e.ShowsHeaderDiscount());
  edits_["DBEdit6"]->setVisible(e.ShowsHeaderDiscount());
  labels_["Label19"]->setVisible(e.ShowsDiscountTotal());
  labels_["Label19c"]->setVisible(e.ShowsDiscountTotal());
  setWindowTitle(Q(e.WindowTitle()));
}

void TDocumentWindow::ApplyFieldWidths() {
  const int m = editor_->Mode();
  for (const FieldColumn& f : kFieldColumns) {
    std::string table = f.table == FieldTable::Header ? HeaderTableOf(m)
                        : f.table == FieldTable::Line ? LineTableOf(m)
                        : f.table == FieldTable::Party
                            ? std::string(CustomersOf(m) ? "customer" : "supply")
                            : std::string("send");
    if (auto* w = findChild<QWidget*>(U(f.field)))
      platform::forms::SetFieldWidth(w, app::schema::ColumnWidth(table, f.column));
  }
}

void TDocumentWindow::Refresh() {
  refreshing_ = true;
  const DocumentEditor& e = *editor_;
  bool line_open = e.LinePanelOpen();
  for (const auto& [name, value] : e.Fields()) {
    if (auto it = edits_.find(name); it != edits_.end()) {
      if (it->second->text().toStdString() != value) it->second->setText(Q(value));
    } else if (auto m = memos_.find(name); m != memos_.end()) {
      if (m->second->toPlainText().toStdString() != value) m->second->setPlainText(Q(value));
    } else if (auto l = labels_.find(name); l != labels_.end()) {
      l->second->setText(Q(value));
    }
  }
  credit_->setCurrentText(Q(e.Field("ComboBox1")));
  QStringList names;
  for (const std::string& n : e.SalespersonNames()) names << Q(n);
  if (salesperson_->count() != names.size()) {
    salesperson_->clear();
    salesperson_->addItems(names);
  }
  // A listed name becomes the current item, so the arrow keys step on from it.
  const QString salesperson = Q(e.Field("ComboBox3"));
  const int listed = salesperson_->findText(salesperson);
  if (listed >= 0) salesperson_->setCurrentIndex(listed);
  salesperson_->setCurrentText(salesperson);

  // States and what they allow.
  static const QColor kState[] = {Qt::yellow, Qt::blue, Qt::green};
  Paint(state_shape_, kState[static_cast<int>(e.HeaderState())]);
  Paint(line_shape_, kState[static_cast<int>(e.LineState())]);
  buttons_["SpeedButton1"]->setEnabled(e.Browsing());
  buttons_["SpeedButton4"]->setEnabled(e.MayEditDocument());
  buttons_["SpeedButton3"]->setEnabled(e.MayEditDocument());
  buttons_["SpeedButton4"]->setVisible(e.MayChange());
  buttons_["SpeedButton3"]->setVisible(e.MayChange());
  buttons_["SpeedButton2"]->setEnabled(e.Browsing());
  buttons_["SpeedButton5"]->setEnabled(e.Browsing());
  buttons_["SpeedButton6"]->setEnabled(e.MaySaveOrCancel());
  buttons_["Button88"]->setEnabled(e.MaySaveOrCancel());
  buttons_["SpeedButton9"]->setEnabled(e.MayPrintDocument());
  buttons_["SpeedButton10"]->setEnabled(e.MayPrintReceipt());
  buttons_["SpeedButton7"]->setEnabled(e.MayPrintDocumentSet());
  navigator_->setEnabled(e.MayNavigate());
  navigator_->SetPosition(e.AtFirstDocument(), e.AtLastDocument());
  buttons_["Button10"]->setEnabled(e.MaySaveOrCancel());
  toolbar_->setEnabled(e.ToolbarEnabled());
  toolbar_->setVisible(e.ToolbarShown());
  const bool writable = e.HeaderWritable();
  for (const char* name : {"DBEdit1", "DBEdit3", "DBEdit6", "Edit2"})
    edits_[name]->setReadOnly(!writable);
  for (const char* name : {"DBEdit2", "DBEdit4", "Edit3", "Edit4", "Edit9", "Edit11", "Edit12",
                           "Edit13", "Edit14"})
    edits_[name]->setReadOnly(true);
  credit_->setEnabled(writable);
  salesperson_->setEnabled(writable);
  if (kind_ == WindowKind::SaleScreen) {
    for (const char* name : {"Edit17", "Edit18", "Edit19", "Edit20", "Edit21", "Edit22", "Edit23"})
      edits_[name]->setReadOnly(!writable);
    memos_["Memo1"]->setReadOnly(!writable);
    buttons_["Button15"]->setEnabled(e.MayRecordDelivery());
    buttons_["Button11"]->setVisible(e.ShowsRequirementsButton());
    std::string fg = e.ShownDeliveryStatus();
    for (int i = 0; i < 4; ++i)
      Paint(lamps_[i], fg == std::to_string(i) ? QColor(kLampColors[i]) : QColor(Qt::white));
    delivery_panel_->setVisible(e.DeliveryPanelOpen());
    if (e.DeliveryPanelOpen()) {
      delivery_panel_->raise();
      delivery_status_->SetItemIndex(e.DeliveryStatus());
    }
    memos_["Memo4"]->setReadOnly(!e.RequirementsWritable());
    earlier_grid_->setRowCount(static_cast<int>(e.EarlierProducts().size()));
    for (int r = 0; r < static_cast<int>(e.EarlierProducts().size()); ++r)
      earlier_grid_->setItem(r, 0, new QTableWidgetItem(Q(e.EarlierProducts()[r])));
  }
  for (const char* name : {"BitBtn1", "BitBtn3", "BitBtn2"})
    buttons_[name]->setVisible(e.ShowsLineButtons());
  buttons_["BitBtn3"]->setEnabled(e.MayChangeLine());
  buttons_["BitBtn2"]->setEnabled(e.MayChangeLine());

  // Totals.
  const ScreenTotals& t = e.Totals();
  labels_["Label55"]->setText(Q(Money(t.total)));
  labels_["Label19"]->setText(Q(Money(t.shown_discount)));
  labels_["Label16"]->setText(Q(Money(t.vat)));
  labels_["Panel3"]->setText(Q(Money(t.grand)));
  labels_["Label16"]->setVisible(e.ShowsVat());
  labels_["Label60"]->setVisible(e.ShowsVat());
  labels_["Label62"]->setVisible(e.ShowsVat());

  // Lines and lists.
  int current_line = CurrentLine();
  std::vector<Values> shown = e.Lines();
  for (Values& l : shown)
    for (const char* c : {"PRO_QTY", "UNIT_PRICE", "DISCOUNT"}) {
      char buf[64];
      std::snprintf(buf, sizeof buf, "%.15g", NumberOf(l, c));
      l[c] = buf;
    }
  for (Values& l : shown) l["PRICE"] = Money(NumberOf(l, "PRICE"));
  FillGrid(lines_grid_, shown,
           {"PRO_NO", "PRO_NAME", "PRO_QTY", "PRO_UNIT", "UNIT_PRICE", "DISCOUNT", "PRICE"},
           current_line >= 0 ? std::min(current_line, static_cast<int>(shown.size()) - 1)
                             : static_cast<int>(shown.size()) - 1,
           {2, 4, 5, 6});
  line_panel_->setVisible(line_open);
  if (line_open) {
    line_panel_->raise();
    product_search_->SetItemIndex(e.ProductSearchModeIndex());
    labels_["Label14"]->setText(Q(e.ProductSearchCaption()));
    if (products_grid_->rowCount() != static_cast<int>(e.ProductList().size()) ||
        e.ProductCurrent() >= 0)
      FillGrid(products_grid_, e.ProductList(), {"PRO_NO", "PRO_NAME"}, e.ProductCurrent());
    labels_["Label25"]->setText(Q(e.StockText()));
    edits_["Edit7"]->setReadOnly(!e.ItemTextWritable());
    edits_["Edit8"]->setReadOnly(!e.ItemTextWritable());
  }
  switch (e.CurrentPage()) {
    case Page::Document:
      pages_->setCurrentWidget(document_page_);
      break;
    case Page::Search:
      pages_->setCurrentWidget(search_page_);
      search_key_->SetItemIndex(e.SearchKeyIndex());
      labels_["Label13"]->setText(Q(e.SearchCaption()));
      FillGrid(search_grid_, e.SearchRows(), {"INV_NO", "INV_DATE", "CUST_NAME", "CUST_TEL", "FG_SEND"},
               e.SearchCurrent());
      break;
    case Page::FindParty:
      pages_->setCurrentWidget(find_page_);
      find_key_->SetItemIndex(e.FindPartyKeyIndex());
      FillGrid(parties_grid_, e.PartyList(), {"CUST_NO", "CUST_NAME"}, e.FindPartyCurrent());
      break;
    case Page::Requirements:
      pages_->setCurrentWidget(requirements_page_);
      break;
  }
  refreshing_ = false;
  std::string focus = editor_->TakeFocus();
  if (!focus.empty())
    if (auto* w = findChild<QWidget*>(Q(focus)); w && w->isVisible()) w->setFocus();
}

int TDocumentWindow::CurrentLine() const {
  auto rows = lines_grid_->selectionModel() ? lines_grid_->selectionModel()->selectedRows()
                                            : QModelIndexList();
  return rows.isEmpty() ? lines_grid_->currentRow() : rows.first().row();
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
  if (first_activation_) FormActivate();
}

void TDocumentWindow::FormActivate() {
  if (!first_activation_) return;
  first_activation_ = false;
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
  Refresh();
}

void TDocumentWindow::SpeedButton1Click() { Run([this] { editor_->Add(); }); }
void TDocumentWindow::SpeedButton4Click() { Run([this] { editor_->Edit(); }); }
void TDocumentWindow::SpeedButton3Click() { Run([this] { editor_->Delete(); }); }
void TDocumentWindow::SpeedButton6Click() { Run([this] { editor_->Cancel(); }); }
void TDocumentWindow::Button88Click() {
  if (editor_->ScreenState() != 1) return;
  Run([this] { editor_->Save(); });
}
void TDocumentWindow::SpeedButton2Click() { close(); }
void TDocumentWindow::SpeedButton5Click() {
  status_bar_->setText(Q(editor_->SearchStatusText()));
  Run([this] { editor_->OpenSearch(); });
}
void TDocumentWindow::Print(int button) {
  Run([this, button] {
    if (const DocumentPrintHandler& print = DocumentPrinter()) print(editor_->PrintRequest(button));
  });
}
void TDocumentWindow::SpeedButton9Click() { Print(9); }
void TDocumentWindow::SpeedButton10Click() { Print(10); }
void TDocumentWindow::SpeedButton7Click() { Print(7); }
void TDocumentWindow::DBEdit1Exit() { Run([this] { editor_->DateExit(); }); }
void TDocumentWindow::Edit2KeyPress() { Run([this] { editor_->PartyCodeEnter(); }); }
void TDocumentWindow::Button10Click() {
  if (kind_ == WindowKind::General || !context_.open_party_register) {
    Run([this] {
      editor_->SetField("Edit2", "");
      editor_->PartyCodeEnter();
    });
    return;
  }
  salesperson_->setFocus();
  QPointer<TDocumentWindow> self(this);
  context_.open_party_register(this, CustomersOf(editor_->Mode()), [self](const Values& row) {
    if (self) self->TakePickedParty(row);
  });
}
void TDocumentWindow::TakePickedParty(const Values& row) {
  Run([this, row] { editor_->TakePickedParty(row); });
}
void TDocumentWindow::ComboBox1Click() { Run([this] { editor_->CreditChosen(); }); }
void TDocumentWindow::Edit26KeyPress() { Run([this] { editor_->FindPartyEnter(); }); }
void TDocumentWindow::Button7Click() { Run([this] { editor_->UseFoundParty(); }); }
void TDocumentWindow::Button3Click() { Run([this] { editor_->CancelFindParty(); }); }
void TDocumentWindow::Edit15KeyPress() { Run([this] { editor_->SearchEnter(); }); }
void TDocumentWindow::Button6Click() { Run([this] { editor_->SearchBack(); }); }
void TDocumentWindow::BitBtn1Click() { Run([this] { editor_->BeginLine(); }); }
void TDocumentWindow::BitBtn3Click() {
  int row = CurrentLine();
  Run([this, row] { editor_->EditLine(row); });
}
void TDocumentWindow::BitBtn2Click() {
  int row = CurrentLine();
  Run([this, row] { editor_->DeleteLine(row); });
}
void TDocumentWindow::MaskEdit1KeyPress() { Run([this] { editor_->CodeEnter(); }); }
void TDocumentWindow::DBGrid3KeyPress() {
  int row = products_grid_->currentRow();
  Run([this, row] { editor_->PickProduct(row); });
}
void TDocumentWindow::Edit5KeyPress() { Run([this] { editor_->QuantityEnter(); }); }
void TDocumentWindow::Button2Click() { Run([this] { editor_->ConfirmLine(); }); }
void TDocumentWindow::Button1Click() { Run([this] { editor_->EndLine(); }); }
void TDocumentWindow::Button15Click() { Run([this] { editor_->OpenDelivery(); }); }
void TDocumentWindow::Button8Click() { Run([this] { editor_->SaveDelivery(); }); }
void TDocumentWindow::Button14Click() { Run([this] { editor_->CancelDelivery(); }); }
void TDocumentWindow::Button13Click() { Run([this] { editor_->DeliveryToday(); }); }
void TDocumentWindow::Button11Click() { Run([this] { editor_->OpenRequirements(); }); }
void TDocumentWindow::Button16Click() { Run([this] { editor_->CopyRemark(); }); }
void TDocumentWindow::Button17Click() { Run([this] { editor_->CancelRequirements(); }); }
void TDocumentWindow::Button18Click() { Run([this] { editor_->SaveRequirements(); }); }
void TDocumentWindow::Button12Click() { Run([this] { editor_->BackFromRequirements(); }); }
void TDocumentWindow::ImageClick(int k) { Run([this, k] { editor_->QuickSaleClick(k); }); }
void TDocumentWindow::Navigate(int index) { Run([this, index] { editor_->GoToDocument(index); }); }

}  // namespace app::documents
