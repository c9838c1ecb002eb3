#include "app/shell/registers/quick_sale.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "app/shell/registers/register_support.h"
#include "app/shell/shared_state.h"
#include "app/shell/sql_connection.h"
#include "platform/forms/dialogs.h"
#include "platform/forms/enter_focus.h"
#include "platform/text/number_text.h"

namespace app::shell {

using registers::Q;
using registers::Shortest;
using registers::U;
using registers::ValueOf;

using platform::forms::Ui;

namespace {



void Fill(QTableWidget* grid, const std::vector<Row>& rows, const std::vector<const char*>& cols) {
  grid->setRowCount(static_cast<int>(rows.size()));
  for (size_t r = 0; r < rows.size(); ++r)
    for (size_t c = 0; c < cols.size(); ++c) {
      auto it = rows[r].find(cols[c]);
      grid->setItem(static_cast<int>(r), static_cast<int>(c),
                    new QTableWidgetItem(it == rows[r].end() ? QString() : Q(it->second)));
    }
  grid->resizeColumnsToContents();
}


}  // namespace

std::string QuickSalePictureName(const std::string& de_no) { return de_no + ".jpg"; }

std::filesystem::path FindQuickSalePicture(const std::filesystem::path& data_folder,
                                           const std::string& de_no) {
  std::error_code ec;
  std::filesystem::path folder = data_folder / "pict_button";
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    std::string name = entry.path().filename().string();
    if (name.size() == de_no.size() + 4 && name.compare(0, de_no.size(), de_no) == 0 &&
        FoldCase(name.substr(de_no.size())) == ".jpg")
      return entry.path();
  }
  return {};
}

TRef_declare::TRef_declare(QWidget* parent) : QWidget(parent) {
  setObjectName("Ref_declare");
  setWindowTitle(U(" กำหนด Short Cut สำหรับสินค้า"));
  setMinimumSize(720, 520);  // room for the five columns of the twenty buttons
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
  list_ = registers::MakeGrid(this, "DBGrid1",
               {U("ปุ่มที่"), U("ชื่อปุ่ม"), U("รหัสสินค้า"), U("ชื่อแฟ้มรูปภาพ"), U("ชื่อสินค้า")});
  layout->addWidget(list_);

  panel_ = new QGroupBox(this);
  panel_->setObjectName("Panel1");
  auto* p = new QVBoxLayout(panel_);
  p->addWidget(new QLabel(U("กำหนดชื่อให้ปุ่มลัด"), panel_));
  caption_ = new QLineEdit(panel_);
  caption_->setObjectName("Edit1");
  caption_->setMaxLength(15);
  connect(caption_, &QLineEdit::textChanged, this, &TRef_declare::CaptionChanged);
  p->addWidget(caption_);
  p->addWidget(new QLabel(U("กำหนดชื่อสินค้าให้ปุ่มลัด"), panel_));
  product_name_ = new QLineEdit(panel_);
  product_name_->setObjectName("Edit2");
  product_name_->setReadOnly(true);
  p->addWidget(product_name_);
  products_grid_ = registers::MakeGrid(panel_, "DBGrid2", {U("รหัสสินค้า"), U("ชื่อสินค้า")});
  connect(products_grid_, &QTableWidget::cellClicked, this,
          [this](int row, int) { ProductClick(row); });
  p->addWidget(products_grid_);
  auto* save = new QPushButton(U("&บันทึก"), panel_);
  save->setObjectName("SpeedButton8");
  connect(save, &QPushButton::clicked, this, &TRef_declare::SaveClick);
  p->addWidget(save);
  panel_->hide();
  layout->addWidget(panel_);

  sql_ = std::make_unique<SqlConnection>(Shared().gDatabaseFile);
}

TRef_declare::~TRef_declare() = default;

void TRef_declare::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!first_activation_) return;
  first_activation_ = false;
  panel_->hide();
  toolbar_->show();
  Reload();
  products_ = sql_->Select("SELECT PRO_NO, PRO_NAME FROM product ORDER BY PRO_NO");
  Fill(products_grid_, products_, {"PRO_NO", "PRO_NAME"});
  Select(0);
}

void TRef_declare::Reload() {
  // In button order, whatever order the rows were stored in.
  rows_ = sql_->Select("SELECT * FROM declare_product ORDER BY DE_NO");
  Fill(list_, rows_, {"DE_SHOW", "DE_ALIASE", "DE_PRO_NO", "DE_PICT", "DE_PRO_NAME"});
}

void TRef_declare::Select(int row) {
  if (rows_.empty()) return;
  list_->selectRow(std::clamp(row, 0, RowCount() - 1));
}

void TRef_declare::OpenPanel(bool give_product) {
  int row = list_->currentRow();
  if (row < 0 || row >= RowCount()) return;
  remembered_ = row;
  Row source = rows_[row];
  working_ = {{"DE_NO", source["DE_NO"]}, {"DE_SHOW", source["DE_SHOW"]},
              {"DE_PICT", source["DE_PICT"]}};
  working_["DE_ALIASE"] = give_product ? source["DE_ALIASE"] : "ว่าง";
  working_["DE_PRO_NO"] = give_product ? source["DE_PRO_NO"] : "";
  working_["DE_PRO_NAME"] = give_product ? source["DE_PRO_NAME"] : "";
  panel_->show();
  toolbar_->hide();
  caption_->setText(Q(working_["DE_ALIASE"]));
  product_name_->setText(Q(working_["DE_PRO_NAME"]));
}

void TRef_declare::GiveProductClick() { OpenPanel(true); }
void TRef_declare::MakeEmptyClick() { OpenPanel(false); }

void TRef_declare::CaptionChanged() { working_["DE_ALIASE"] = caption_->text().toStdString(); }

void TRef_declare::ProductClick(int row) {
  if (row < 0 || row >= static_cast<int>(products_.size())) return;
  working_["DE_PRO_NO"] = products_[row]["PRO_NO"];
  working_["DE_PRO_NAME"] = products_[row]["PRO_NAME"];
  product_name_->setText(Q(working_["DE_PRO_NAME"]));
}

void TRef_declare::SaveClick() {
  // The picture follows the button's own key, never the product's code.
  working_["DE_PICT"] = QuickSalePictureName(working_["DE_NO"]);
  sql_->Exec(
      "UPDATE declare_product SET DE_SHOW = :pDe_Show, DE_ALIASE = :pDe_Aliase, "
      "DE_PRO_NO = :pDe_Pro_No, DE_PICT = :pDe_Pict, DE_PRO_NAME = :pDe_Pro_Name "
      "WHERE DE_NO = :pDe_No",
      {{"pDe_No", SqlValue::Text(working_["DE_NO"])},
       {"pDe_Show", SqlValue::Text(working_["DE_SHOW"])},
       {"pDe_Aliase", SqlValue::Text(working_["DE_ALIASE"])},
       {"pDe_Pro_No", SqlValue::Text(working_["DE_PRO_NO"])},
       {"pDe_Pict", SqlValue::Text(working_["DE_PICT"])},
       {"pDe_Pro_Name", SqlValue::Text(working_["DE_PRO_NAME"])}});
  Reload();
  Select(remembered_);
  panel_->hide();
  toolbar_->show();
}

Tfscale::Tfscale(QWidget* parent) : QWidget(parent) {
  setObjectName("fscale");
  setWindowTitle(U(" ระดับราคาสินค้า"));
  auto* layout = new QVBoxLayout(this);
  auto* bar = new QHBoxLayout;
  auto button = [&](const char* name, const char* caption, void (Tfscale::*handler)()) {
    auto* b = new QPushButton(U(caption), this);
    b->setObjectName(name);
    connect(b, &QPushButton::clicked, this, handler);
    bar->addWidget(b);
    return b;
  };
  edit_ = button("SpeedButton3", "แ&ก้ไข ", &Tfscale::EditClick);
  refresh_ = button("SpeedButton11", "Refresh", &Tfscale::RefreshClick);
  cancel_ = button("SpeedButton6", "&ยกเลิก", &Tfscale::CancelClick);
  save_ = button("SpeedButton8", "บัน&ทึก", &Tfscale::SaveClick);
  close_ = new QPushButton(U("เลิก"), this);
  close_->setObjectName("SpeedButton2");
  connect(close_, &QPushButton::clicked, this, &QWidget::close);
  bar->addWidget(close_);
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
  body->addWidget(memo_, 2);
  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel(U("ระดับที่"), this), 0, 0);
  grid->addWidget(new QLabel(U("จำนวนหน่วย"), this), 0, 1);
  QList<QWidget*> order;
  for (int i = 0; i < 5; ++i) {
    grid->addWidget(new QLabel(QString::number(i + 1), this), i + 1, 0);
    levels_[i] = new QLineEdit(this);
    levels_[i]->setObjectName(QString("DBEdit%1").arg(i + 1));
    grid->addWidget(levels_[i], i + 1, 1);
    order << levels_[i];
  }
  grid->setRowStretch(6, 1);
  body->addLayout(grid, 1);
  layout->addLayout(body);
  new platform::forms::EnterFocusChain(this, order);
  sql_ = std::make_unique<SqlConnection>(Shared().gDatabaseFile);
}

Tfscale::~Tfscale() = default;

void Tfscale::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!first_activation_) return;
  first_activation_ = false;
  RefreshClick();
  for (QLineEdit* e : levels_) e->setReadOnly(true);
  memo_->setFocus();
}

void Tfscale::RefreshClick() {
  Row row = sql_->SelectOne("SELECT * FROM scale");
  auto_ = row["AUTO"];
  for (int i = 0; i < 5; ++i)
    levels_[i]->setText(Q(Shortest(row["SCALE" + std::to_string(i + 1)])));
}

void Tfscale::SetEditing(bool editing) {
  for (QLineEdit* e : levels_) e->setReadOnly(!editing);
  close_->setEnabled(!editing);
  edit_->setEnabled(!editing);
  refresh_->setEnabled(!editing);
  cancel_->setEnabled(editing);
  save_->setEnabled(editing);
}

void Tfscale::EditClick() {
  levels_[0]->setFocus();
  edit_state_ = "edit";
  SetEditing(true);
}

void Tfscale::CancelClick() {
  edit_state_ = "normal";
  SetEditing(false);
  memo_->setFocus();
}

void Tfscale::SaveClick() {
  for (QLineEdit* e : levels_) {
    if (e->text().isEmpty()) {
      Ui().Message(U(kScaleIncompleteMessage));
      return;
    }
  }
  if (edit_state_ != "edit") return;
  try {
    SqlParams params = {{"pauto", SqlValue::Int(std::stoll(auto_))}};
    for (int i = 0; i < 5; ++i) {
      double n = 0;
      if (!platform::text::TryStrToFloat(levels_[i]->text().toStdString(), &n))
        throw std::runtime_error("not a number");
      params.emplace_back("pscale" + std::to_string(i + 1), SqlValue::Float(n));
    }
    sql_->Exec(
        "UPDATE scale SET SCALE1 = :pscale1, SCALE2 = :pscale2, SCALE3 = :pscale3, "
        "SCALE4 = :pscale4, SCALE5 = :pscale5 WHERE AUTO = :pauto",
        params);
  } catch (const std::exception&) {
    Ui().Message(U("ขณะนี้ ไม่สามารถบันทึกข้อมูลได้ "));
    return;
  }
  edit_state_ = "normal";
  SetEditing(false);
  memo_->setFocus();
}

}  // namespace app::shell
