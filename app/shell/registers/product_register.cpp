#include "app/shell/registers/product_register.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <stdexcept>
#include <QVBoxLayout>
#include <algorithm>
#include <cctype>

#include "app/shell/registers/register_support.h"
#include "app/shell/shared_state.h"
#include "app/shell/sql_connection.h"
#include "platform/forms/dialogs.h"
#include "platform/forms/enter_focus.h"
#include "platform/forms/navigator.h"
#include "platform/forms/radio_group.h"
#include "platform/report/report_preview.h"
#include "platform/text/number_text.h"

namespace app::shell {

using registers::Q;
using registers::Shortest;
using registers::U;
using registers::ValueOf;

using platform::forms::MessageKind;
using platform::forms::Ui;

namespace {




bool AllDigits(const std::string& s) {
  return !s.empty() &&
         std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

double Number(const std::string& text) {
  double n = 0;
  if (!platform::text::TryStrToFloat(text, &n)) throw std::runtime_error("not a number: " + text);
  return n;
}

}  // namespace

const std::vector<std::string>& WarrantyTerms() {
  static const std::vector<std::string> terms = {
      "",     "3 ว.", "7 ว.", "30 ว.", "45 ว.", "90 ว.", "120 ว.", "180 ว.", "1 ด.",
      "2 ด.", "3 ด.", "4 ด.", "5 ด.",  "6 ด.",  "1 ป.",  "2 ป.",   "3 ป."};
  return terms;
}

namespace {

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

double StockOnHand(SqlConnection& sql, const std::string& pro_no, const std::string& pro_total) {
  auto sum = [&](const char* table, double post) {
    Row row = sql.SelectOne(std::string("SELECT SUM(PRO_QTY) AS Q FROM ") + table +
                                " WHERE PRO_NO = :pro_no AND STK_POST = :post",
                            {{"pro_no", SqlValue::Text(pro_no)}, {"post", SqlValue::Float(post)}});
    double q = 0;
    platform::text::TryStrToFloat(ValueOf(row, "Q"), &q);
    return q;
  };
  double total = 0;
  platform::text::TryStrToFloat(pro_total, &total);
  return total + sum("order1", 2.0) - sum("invoice1", 1.0);
}

TRef_Part_Sql::TRef_Part_Sql(QWidget* parent) : QWidget(parent) {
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
  add_ = button("SpeedButton1", "เ&พิ่ม", &TRef_Part_Sql::AddClick);
  copy_ = button("SpeedButton7", "เพิ่ม Copy ข้อมูล", &TRef_Part_Sql::AddCopyClick);
  edit_ = button("SpeedButton3", "แ&ก้ไข", &TRef_Part_Sql::EditClick);
  delete_ = button("SpeedButton4", "ล&บ", &TRef_Part_Sql::DeleteClick);
  refresh_ = button("SpeedButton11", "Refresh", &TRef_Part_Sql::RefreshClick);
  navigator_ = registers::AddNavigator(
      this, toolbar, [this] { return list_.current; }, [this] { return RowCount(); },
      [this](int row) { GoTo(row); });
  cancel_ = button("SpeedButton6", "&ยกเลิก", &TRef_Part_Sql::CancelClick);
  save_ = button("SpeedButton8", "บัน&ทึก", &TRef_Part_Sql::SaveClick);
  search_ = button("SpeedButton5", "?", &TRef_Part_Sql::SearchOpenClick);
  close_ = new QPushButton(U("เ&ลิก"), this);
  close_->setObjectName("SpeedButton2");
  close_->setFocusPolicy(Qt::NoFocus);
  connect(close_, &QPushButton::clicked, this, &QWidget::close);
  toolbar->addWidget(close_);
  toolbar->addStretch();
  layout->addLayout(toolbar);

  auto* grid = new QGridLayout;
  int row = 0;
  auto edit = [&](const char* name, const char* caption, int max_length) {
    auto* e = new QLineEdit(this);
    e->setObjectName(name);
    if (max_length > 0) e->setMaxLength(max_length);
    grid->addWidget(new QLabel(U(caption), this), row, 0);
    grid->addWidget(e, row, 1, 1, 5);
    ++row;
    return e;
  };
  code_ = edit("DBEdit6", "รหัสสินค้า ( ไม่เกิน 13 หลัก )", 13);
  name_ = edit("DBEdit1", "ชื่อสินค้า", 40);
  unit_ = edit("DBEdit2", "หน่วยนับ", 10);
  group_ = edit("DBEdit3", "กลุ่มสินค้า", 5);
  tax_ = edit("DBEdit5", "อัตราภาษี %", 5);
  cut_ = edit("Edit1", "ตัด Stock หรือไม่  0=ไม่ตัด 1=ตัด", 1);
  buy_ = edit("DBEdit8", "ราคาซื้อ", 0);
  grid->addWidget(new QLabel(U("ราคาขาย"), this), row + 1, 0);
  const char* price_names[5] = {"DBEdit4", "DBEdit9", "DBEdit10", "DBEdit11", "DBEdit12"};
  for (int i = 0; i < 5; ++i) {
    levels_[i] = new QLabel(this);
    levels_[i]->setObjectName(QString("Label_Level%1").arg(i + 1));
    grid->addWidget(levels_[i], row, 1 + i);
    prices_[i] = new QLineEdit(this);
    prices_[i]->setObjectName(price_names[i]);
    grid->addWidget(prices_[i], row + 1, 1 + i);
  }
  row += 2;
  reorder_ = edit("DBEdit13", "จำนวนต่ำสุดที่ต้องสั่งซื้อ", 0);
  unit_after_ = new QLabel(this);
  unit_after_->setObjectName("Label_Unit");
  grid->addWidget(unit_after_, row - 1, 6);
  warranty_ = new QComboBox(this);
  warranty_->setObjectName("DBComboBox3");
  for (const std::string& term : WarrantyTerms()) warranty_->addItem(Q(term));
  grid->addWidget(new QLabel(U("เวลารับประกัน"), this), row, 0);
  grid->addWidget(warranty_, row, 1, 1, 2);
  ++row;
  f_vat_ = new QLineEdit(this);
  f_vat_->setObjectName("DBEdit14");
  f_vat_->hide();
  f_vat_->setEnabled(false);
  stock_ = new QLabel(this);
  stock_->setObjectName("Label_Stock");
  grid->addWidget(new QLabel(U("คงเหลือ"), this), row, 0);
  grid->addWidget(stock_, row, 1);
  ++row;
  layout->addLayout(grid);

  auto* bottom = new QHBoxLayout;
  auto13_ = new platform::forms::RadioGroup(U(" กำหนดรหัสหลักที่ 13 อัตโนมัติ"),
                                            {U("ไม่กำหนด"), U("กำหนด")}, this, 2);
  auto13_->setObjectName("RadioGroup2");
  bottom->addWidget(auto13_);
  auto side_button = [&](const char* name, const char* caption, void (TRef_Part_Sql::*handler)()) {
    auto* b = new QPushButton(U(caption), this);
    b->setObjectName(name);
    connect(b, &QPushButton::clicked, this, handler);
    bottom->addWidget(b);
    return b;
  };
  ean13_ = side_button("Button1", "พิมพ์บาร์โค๊ด Ean 13", &TRef_Part_Sql::Ean13LabelsClick);
  other_ = side_button("Button2", "พิมพ์บาร์โค๊ด อื่น ๆ", &TRef_Part_Sql::OtherLabelsClick);
  bottom->addStretch();
  layout->addLayout(bottom);

  search_panel_ = new QGroupBox(this);
  search_panel_->setObjectName("Panel3");
  auto* panel = new QVBoxLayout(search_panel_);
  search_by_ = new platform::forms::RadioGroup(U("ค้นหาโดย"), {U("รหัส"), U("ชื่อ")},
                                               search_panel_, 2);
  search_by_->setObjectName("RadioGroup1");
  panel->addWidget(search_by_);
  panel->addWidget(new QLabel(U("พิมพ์รายการที่ค้นหา"), search_panel_));
  search_text_ = new QLineEdit(search_panel_);
  search_text_->setObjectName("Edit5");
  search_text_->setMaxLength(40);
  connect(search_text_, &QLineEdit::returnPressed, this, &TRef_Part_Sql::SearchOkClick);
  panel->addWidget(search_text_);
  search_grid_ = registers::MakeGrid(search_panel_, "DBGrid4", {});
  connect(search_grid_, &QTableWidget::cellClicked, this,
          [this](int r, int) { SearchRowClick(r); });
  panel->addWidget(search_grid_);
  auto* ok = new QPushButton(U("ตกลง"), search_panel_);
  ok->setObjectName("SpeedButton12");
  connect(ok, &QPushButton::clicked, this, &TRef_Part_Sql::SearchOkClick);
  panel->addWidget(ok);
  search_panel_->hide();
  layout->addWidget(search_panel_);

  connect(unit_, &QLineEdit::textChanged, unit_after_, &QLabel::setText);
  code_->installEventFilter(this);
  cut_->installEventFilter(this);
  auto* chain = new platform::forms::EnterFocusChain(
      this, {code_, name_, unit_, group_, tax_, cut_, buy_, prices_[0], prices_[1], prices_[2],
             prices_[3], prices_[4], reorder_, warranty_});
  chain->SetEnterAction(code_, [this] { CodeEnter(); });
  chain->SetEnterAction(prices_[0], [this] { Price1Enter(); });

  sql_ = std::make_unique<SqlConnection>(Shared().gDatabaseFile);
  SetEntry(false);
}

TRef_Part_Sql::~TRef_Part_Sql() = default;

void TRef_Part_Sql::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!first_activation_) return;
  first_activation_ = false;
  SetEntry(false);
  auto13_->SetItemIndex(0);
  search_panel_->hide();
  ShowPriceLevels();
  Reload();
  GoTo(0);
}

bool TRef_Part_Sql::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusOut) {
    if (watched == code_) CodeExit();
    if (watched == cut_) CutStockExit();
  }
  return QWidget::eventFilter(watched, event);
}

void TRef_Part_Sql::Reload() {
  list_.Set(sql_->Select("SELECT * FROM product ORDER BY PRO_NO"));
}

Row TRef_Part_Sql::CurrentRow() const { return list_.Current(); }

void TRef_Part_Sql::GoTo(int index) {
  list_.MoveTo(index);
  navigator_->SetPosition(list_.current <= 0, list_.current >= RowCount() - 1);
  ShowProduct();
}

void TRef_Part_Sql::ShowProduct() {
  Row row = CurrentRow();
  stock_->setText(row.empty() ? "0"
                              : Q(platform::text::FloatToStr(
                                    StockOnHand(*sql_, row["PRO_NO"], row["PRO_TOTAL"]))));
  code_->setText(Q(row["PRO_NO"]));
  name_->setText(Q(row["PRO_NAME"]));
  unit_->setText(Q(row["PRO_UNIT"]));
  group_->setText(Q(row["PRO_GROUP"]));
  tax_->setText(Q(Shortest(row["TAX_RATE"])));
  cut_->setText(Q(row["CUT_STOCK"]));
  f_vat_->setText(Q(row["F_VAT"]));
  buy_->setText(Q(Shortest(row["PRO_BPRICE"])));
  const char* price_columns[5] = {"PRO_SPRICE", "PRO_SP2", "PRO_SP3", "PRO_SP4", "PRO_SP5"};
  for (int i = 0; i < 5; ++i) prices_[i]->setText(Q(Shortest(row[price_columns[i]])));
  reorder_->setText(Q(Shortest(row["PRO_RORDER"])));
  warranty_->setCurrentText(Q(row["WARN_TERM"]));
}

void TRef_Part_Sql::ShowPriceLevels() {
  Row scale = sql_->SelectOne("SELECT * FROM scale");
  for (int i = 0; i < 5; ++i)
    levels_[i]->setText("x " + Q(Shortest(ValueOf(scale, ("SCALE" + std::to_string(i + 1)).c_str()))));
}

void TRef_Part_Sql::SetEntry(bool editing) {
  for (QLineEdit* e : {code_, name_, unit_, group_, tax_, cut_, buy_, prices_[0], prices_[1],
                       prices_[2], prices_[3], prices_[4], reorder_})
    e->setReadOnly(!editing);
  warranty_->setEnabled(editing);
  for (QPushButton* b : {add_, copy_, edit_, delete_, search_, close_, refresh_, ean13_})
    b->setEnabled(!editing);
  navigator_->setEnabled(!editing);
  save_->setEnabled(editing);
  cancel_->setEnabled(editing);
  auto13_->setVisible(editing);
}

void TRef_Part_Sql::AddClick() {
  navigator_->setEnabled(false);
  remembered_ = list_.current;
  edit_state_ = "add";
  SetEntry(true);
  for (QLineEdit* e : {code_, name_, unit_, group_}) e->clear();
  tax_->setText("7");
  for (QLineEdit* e : {buy_, prices_[0], prices_[1], prices_[2], prices_[3], prices_[4], reorder_})
    e->setText("0");
  stock_->clear();
  code_->setFocus();
}

void TRef_Part_Sql::AddCopyClick() {
  remembered_ = list_.current;
  edit_state_ = "add";
  SetEntry(true);
  ShowProduct();  // every field from the product in view, numbers in the short form
  code_->setFocus();
}

void TRef_Part_Sql::EditClick() {
  if (list_.current < 0) return;
  remembered_ = list_.current;
  update_key_ = CurrentRow()["PRO_NO"];
  edit_state_ = "edit";
  SetEntry(true);
}

bool TRef_Part_Sql::CodeTaken(const std::string& code) {
  // Only other rows count: the product being edited keeps its own code freely.
  std::string sql = "SELECT PRO_NO FROM product WHERE PRO_NO = :code";
  SqlParams params = {{"code", SqlValue::Text(code)}};
  if (edit_state_ == "edit") {
    sql += " AND PRO_NO <> :own";
    params.emplace_back("own", SqlValue::Text(update_key_));
  }
  return !sql_->Select(sql, params).empty();
}

void TRef_Part_Sql::CodeEnter() {
  if (edit_state_ != "normal" && auto13_->ItemIndex() == 1)
    code_->setText(Q(CompleteEan13(code_->text().toStdString())));
  name_->setFocus();
}

void TRef_Part_Sql::CodeExit() {
  if (edit_state_ != "add" && edit_state_ != "edit") return;
  // The check digit is worked out from the code as it stands now, so a changed code
  // never keeps the 13th digit of an earlier one.
  if (auto13_->ItemIndex() == 1) code_->setText(Q(CompleteEan13(code_->text().toStdString())));
  if (CodeTaken(code_->text().toStdString())) {
    Ui().Message(U("รหัสข้อมูลซ้ำ ..."));
    save_->setEnabled(false);
  } else {
    save_->setEnabled(true);
  }
}

void TRef_Part_Sql::Price1Enter() {
  if (edit_state_ == "add" && !prices_[0]->text().isEmpty())
    for (int i = 1; i < 5; ++i) prices_[i]->setText(prices_[0]->text());
  prices_[1]->setFocus();
}

void TRef_Part_Sql::CutStockExit() {
  if (edit_state_ != "add" && edit_state_ != "edit") return;
  if (cut_->text() != "0" && cut_->text() != "1") {
    Ui().Message(U(kCutStockMessage));
    cut_->setFocus();
  }
}

void TRef_Part_Sql::SaveClick() {
  if ((tax_->text() != "0" && tax_->text() != "7") ||
      (cut_->text() != "0" && cut_->text() != "1")) {
    Ui().Message(U(kProductSaveRulesMessage));
    return;
  }
  if (code_->text().isEmpty()) {
    Ui().Message(U(kProductNoCodeMessage));
    code_->setFocus();
    return;
  }
  std::string code = code_->text().toStdString();
  try {
    SqlParams params = {{"ppro_no", SqlValue::Text(code)},
                        {"ppro_name", SqlValue::Text(name_->text().toStdString())},
                        {"ppro_unit", SqlValue::Text(unit_->text().toStdString())},
                        {"ppro_group", SqlValue::Text(group_->text().toStdString())},
                        {"ptax_rate", SqlValue::Float(Number(tax_->text().toStdString()))},
                        {"pcut_stock", SqlValue::Text(cut_->text().toStdString())},
                        {"ppro_bprice", SqlValue::Float(Number(buy_->text().toStdString()))},
                        {"ppro_rorder", SqlValue::Float(Number(reorder_->text().toStdString()))},
                        {"pwarn_term", SqlValue::Text(warranty_->currentText().toStdString())}};
    const char* price_params[5] = {"ppro_sprice", "ppro_sp2", "ppro_sp3", "ppro_sp4", "ppro_sp5"};
    for (int i = 0; i < 5; ++i)
      params.emplace_back(price_params[i], SqlValue::Float(Number(prices_[i]->text().toStdString())));
    if (CodeTaken(code)) throw std::runtime_error(U("รหัสข้อมูลซ้ำ ...").toStdString());
    if (edit_state_ == "add") {
      params.emplace_back("ppro_rprice", SqlValue::Float(0));
      sql_->Exec(
          "INSERT INTO product (PRO_NO, PRO_NAME, PRO_UNIT, PRO_GROUP, TAX_RATE, CUT_STOCK, "
          "PRO_BPRICE, PRO_SPRICE, PRO_RPRICE, PRO_SP2, PRO_SP3, PRO_SP4, PRO_SP5, PRO_RORDER, "
          "WARN_TERM) VALUES (:ppro_no, :ppro_name, :ppro_unit, :ppro_group, :ptax_rate, "
          ":pcut_stock, :ppro_bprice, :ppro_sprice, :ppro_rprice, :ppro_sp2, :ppro_sp3, "
          ":ppro_sp4, :ppro_sp5, :ppro_rorder, :pwarn_term)",
          params);
    } else if (edit_state_ == "edit") {
      params.emplace_back("popro_no", SqlValue::Text(update_key_));
      int64_t n = sql_->Exec(
          "UPDATE product SET PRO_NO = :ppro_no, PRO_NAME = :ppro_name, PRO_UNIT = :ppro_unit, "
          "PRO_GROUP = :ppro_group, TAX_RATE = :ptax_rate, CUT_STOCK = :pcut_stock, "
          "PRO_BPRICE = :ppro_bprice, PRO_SPRICE = :ppro_sprice, PRO_SP2 = :ppro_sp2, "
          "PRO_SP3 = :ppro_sp3, PRO_SP4 = :ppro_sp4, PRO_SP5 = :ppro_sp5, "
          "PRO_RORDER = :ppro_rorder, WARN_TERM = :pwarn_term WHERE PRO_NO = :popro_no",
          params);
      if (n == 0) throw std::runtime_error("the product is gone");
    }
  } catch (const std::exception& e) {
    // A failed save says so and keeps the typed values for another try or cancel.
    Ui().Message(U("ขณะนี้ ไม่สามารถบันทึกข้อมูลได้ ") + "\n" + QString::fromStdString(e.what()));
    return;
  }
  edit_state_ = "normal";
  SetEntry(false);
  Reload();
  if (!Locate(code, false)) GoTo(remembered_);
}

void TRef_Part_Sql::CancelClick() {
  edit_state_ = "normal";
  SetEntry(false);
  GoTo(remembered_);
}

void TRef_Part_Sql::DeleteClick() {
  if (!Ui().Confirm(U("ต้องการลบข้อมูลนี้ ?"))) return;
  sql_->Exec("DELETE FROM product WHERE PRO_NO = :ppro_no",
             {{"ppro_no", SqlValue::Text(code_->text().toStdString())}});
  Reload();
  GoTo(RowCount() - 1);
}

void TRef_Part_Sql::RefreshClick() {
  // Reads the list again, for products other workstations saved meanwhile.
  Reload();
  GoTo(list_.current);
}

bool TRef_Part_Sql::Locate(const std::string& text, bool by_name) {
  int row = list_.Find(by_name ? "PRO_NAME" : "PRO_NO", text, by_name);
  if (row < 0) return false;
  GoTo(row);
  return true;
}

void TRef_Part_Sql::SearchOpenClick() {
  search_panel_->show();
  search_by_->SetItemIndex(0);
  search_grid_->clear();
  search_grid_->setColumnCount(2);
  search_grid_->setRowCount(RowCount());
  search_grid_->setHorizontalHeaderLabels({U("รหัส"), U("ชื่อ")});
  for (int r = 0; r < RowCount(); ++r) {
    search_grid_->setItem(r, 0, new QTableWidgetItem(Q(list_.rows[r]["PRO_NO"])));
    search_grid_->setItem(r, 1, new QTableWidgetItem(Q(list_.rows[r]["PRO_NAME"])));
  }
  search_text_->clear();
  search_text_->setFocus();
}

void TRef_Part_Sql::SearchRowClick(int row) {
  if (row < 0 || row >= RowCount()) return;
  GoTo(row);
  search_text_->setText(Q(list_.rows[row][search_by_->ItemIndex() == 1 ? "PRO_NAME" : "PRO_NO"]));
}

void TRef_Part_Sql::SearchOkClick() {
  Locate(search_text_->text().toStdString(), search_by_->ItemIndex() == 1);
  search_panel_->hide();
}

std::unique_ptr<platform::report::Report> TRef_Part_Sql::MakeLabelSheet(bool ean13) {
  if (ean13 && code_->text().size() != 13) {
    Ui().Message(U(kEan13OnlyMessage));
    return nullptr;
  }
  // The sheet reads the code and name as they stand when it is made.
  return InstalledBarcodeServices().LabelSheet(ean13, code_->text().toStdString(),
                                               name_->text());
}

void TRef_Part_Sql::ShowSheet(bool ean13) {
  remembered_ = list_.current;
  std::unique_ptr<platform::report::Report> sheet = MakeLabelSheet(ean13);
  if (!sheet) return;
  platform::report::ShowPreview(std::move(sheet), nullptr);
  GoTo(remembered_);
}

void TRef_Part_Sql::Ean13LabelsClick() { ShowSheet(true); }
void TRef_Part_Sql::OtherLabelsClick() { ShowSheet(false); }

}  // namespace app::shell
