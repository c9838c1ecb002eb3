#include "app/shell/registers/register_window.h"

#include <QComboBox>
#include <QCloseEvent>
#include <QFormLayout>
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
#include "platform/forms/navigator.h"
#include "platform/forms/radio_group.h"
#include "platform/report/report.h"
#include "platform/report/report_items.h"
#include "platform/report/report_preview.h"
#include "platform/text/number_text.h"

namespace app::shell {

using registers::Q;
using registers::Shortest;
using registers::U;
using registers::ValueOf;

using platform::forms::MessageKind;
using platform::forms::Ui;
namespace rp = platform::report;

namespace {


// Without leading and trailing blanks and control characters (line breaks included).
std::string Trimmed(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}


}  // namespace

const std::vector<std::string>& CreditTerms() {
  static const std::vector<std::string> terms = {
      "สด",   "3 ว.", "7 ว.", "15 ว.", "30 ว.", "45 ว.", "60 ว.", "90 ว.",
      "120 ว.", "0 ด.", "1 ด.", "2 ด.",  "3 ด.",  "4 ด.",  "5 ด.",  "6 ด."};
  return terms;
}

std::string EnvelopeSenderAddress(const Row& business) {
  std::string address;
  bool first = true;
  for (const char* column : {"OF_ADD1", "OF_ADD2", "OF_ADD4", "OF_ZIP"}) {
    std::string value = ValueOf(business, column);
    if (Trimmed(value).empty()) {
      first = false;
      continue;
    }
    // The first part stands alone; every later one follows a blank.
    address += (first ? "" : " ") + value;
    first = false;
  }
  return address;
}

std::unique_ptr<rp::Report> MakeEnvelope(const EnvelopeText& text) {
  auto report = std::make_unique<rp::Report>();
  report->title = U("ซองจดหมาย");
  report->page().SetPaper(rp::Paper::A4);
  report->page().SetOrientation(rp::Orientation::Portrait);
  report->page().SetMargins(10, 10, 10, 10);
  rp::ReportBand& band = report->AddBand(rp::BandKind::Title, "TitleBand1", 84.1);
  auto label = [&](const char* name, QRectF rect, const std::string& caption,
                   const char* family, double points, bool wrap) {
    auto& item = band.Add<rp::LabelItem>(name, rect, Q(caption));
    item.font.family = family;
    item.font.points = points;
    item.word_wrap = wrap;
    return &item;
  };
  label("QRLabel6", {6.9, 4.2, 178.6, 5}, Trimmed(text.sender_name), "Loma", 10, false);
  label("QRLabel7", {6.9, 9.5, 184.9, 4.5}, text.sender_address, "Loma", 8, false);
  rp::LabelItem* please = label("QRLabel1", {33.9, 18.8, 60, 8}, "กรุณาส่ง", "Loma", 14, false);
  please->font.bold = true;
  please->font.italic = true;
  label("QRDBText1", {48.7, 32.3, 142.1, 7}, text.addressee, "Loma", 12, true);
  label("QRLabel3", {48.7, 42.1, 142.3, 7}, text.line1, "Loma", 12, true);
  label("QRLabel4", {48.7, 52.1, 142.3, 7}, text.line2, "Loma", 12, true);
  label("QRLabel5", {48.4, 62.2, 142.6, 7}, text.line3, "Loma", 12, true);
  return report;
}

TRegisterWindow::TRegisterWindow(const RegisterSpec& spec, QWidget* parent)
    : QWidget(parent), spec_(spec) {
  setObjectName(spec.object_name);
  setWindowTitle(U(spec.title));
  auto* layout = new QVBoxLayout(this);

  auto* toolbar = new QHBoxLayout;
  auto button = [&](const char* name, const char* caption, void (TRegisterWindow::*handler)()) {
    auto* b = new QPushButton(U(caption), this);
    b->setObjectName(name);
    b->setFocusPolicy(Qt::NoFocus);  // toolbar buttons do not take the focus
    connect(b, &QPushButton::clicked, this, handler);
    toolbar->addWidget(b);
    return b;
  };
  add_ = button("SpeedButton1", "เ&พิ่ม", &TRegisterWindow::AddClick);
  if (spec.add_copy) copy_ = button("SpeedButton5", "เพิ่ม Copy ข้อมูล", &TRegisterWindow::AddCopyClick);
  edit_ = button("SpeedButton3", "แ&ก้ไข", &TRegisterWindow::EditClick);
  delete_ = button("SpeedButton4", "ล&บ", &TRegisterWindow::DeleteClick);
  if (spec.refresh_button) refresh_ = button("SpeedButton11", "Refresh", &TRegisterWindow::RefreshClick);
  navigator_ = registers::AddNavigator(
      this, toolbar, [this] { return list_.current; }, [this] { return RowCount(); },
      [this](int row) { GoTo(row); });
  cancel_ = button("SpeedButton6", "&ยกเลิก", &TRegisterWindow::CancelClick);
  save_ = button("Button8", "บัน&ทึก", &TRegisterWindow::SaveClick);
  envelope_ = button("SpeedButton9", "ซอง จม.", &TRegisterWindow::EnvelopeClick);
  use_ = button("SpeedButton2", "เ&ลิก", &TRegisterWindow::UseClick);
  if (spec.pick_mode) quit_ = button("SpeedButton7", "เลิก", &TRegisterWindow::QuitClick);
  search_ = button("BitBtn1", "?", &TRegisterWindow::SearchOpenClick);
  toolbar->addStretch();
  layout->addLayout(toolbar);

  auto* body = new QHBoxLayout;
  QFormLayout* sides[2] = {new QFormLayout, new QFormLayout};
  for (const RegisterField& f : spec.fields) {
    QWidget* editor = nullptr;
    switch (f.kind) {
      case RegisterField::Fixed:
        break;
      case RegisterField::Memo: {
        auto* memo = new QPlainTextEdit(this);
        memo->setMaximumHeight(60);
        editor = memo;
        break;
      }
      case RegisterField::Credit: {
        auto* combo = new QComboBox(this);
        combo->setEditable(true);
        for (const std::string& term : CreditTerms()) combo->addItem(Q(term));
        editor = combo;
        break;
      }
      default: {
        auto* edit = new QLineEdit(this);
        if (f.max_length > 0) edit->setMaxLength(f.max_length);
        editor = edit;
      }
    }
    editors_.push_back(editor);
    if (!editor) continue;
    editor->setObjectName(f.object);
    if (f.hidden) {
      editor->hide();
      editor->setEnabled(false);
      continue;
    }
    sides[f.side]->addRow(U(f.caption), editor);
  }
  editors_.front()->installEventFilter(this);
  QList<QWidget*> order;
  for (QWidget* editor : editors_)
    if (editor) order << editor;
  new platform::forms::EnterFocusChain(this, order);
  const char* titles[2] = {spec.left_title, spec.right_title};
  for (int side = 0; side < 2; ++side) {
    if (!titles[side]) {
      body->addLayout(sides[side]);
      continue;
    }
    auto* frame = new QGroupBox(U(titles[side]), this);
    frame->setLayout(sides[side]);
    body->addWidget(frame);
  }
  layout->addLayout(body);

  auto* bottom = new QHBoxLayout;
  if (spec.phone_search) {
    copy_address_ = new QPushButton(
        U("ที่อยู่ที่ส่งของเป็นที่เดียวกับที่อยู่ของลูกค้าผู้สั่งสินค้า"), this);
    copy_address_->setObjectName("Button1");
    connect(copy_address_, &QPushButton::clicked, this, &TRegisterWindow::CopyAddressClick);
    bottom->addWidget(copy_address_);
    bottom->addWidget(new QLabel(U("ใส่เบอร์โทร. แล้วกด Enter"), this));
    phone_ = new QLineEdit(this);
    phone_->setObjectName("Edit10");
    connect(phone_, &QLineEdit::returnPressed, this, &TRegisterWindow::PhoneSearch);
    bottom->addWidget(phone_);
  }
  bottom->addStretch();
  layout->addLayout(bottom);

  // The search panel, hidden until "?".
  search_panel_ = new QGroupBox(this);
  search_panel_->setObjectName("Panel3");
  auto* panel = new QVBoxLayout(search_panel_);
  QStringList items;
  for (const auto& item : spec.search) items << U(item.second);
  search_by_ = new platform::forms::RadioGroup(U("  ค้นหาโดย  "), items, search_panel_,
                                               static_cast<int>(items.size()));
  search_by_->setObjectName("RadioGroup1");
  connect(search_by_, &platform::forms::RadioGroup::ItemIndexChanged, this,
          &TRegisterWindow::SearchItemClick);
  panel->addWidget(search_by_);
  search_prompt_ = new QLabel(search_panel_);
  search_prompt_->setObjectName("Label45");
  panel->addWidget(search_prompt_);
  search_text_ = new QLineEdit(search_panel_);
  search_text_->setObjectName("Edit101");
  connect(search_text_, &QLineEdit::returnPressed, this, &TRegisterWindow::SearchEnter);
  panel->addWidget(search_text_);
  search_grid_ = registers::MakeGrid(search_panel_, "DBGrid1", {});
  connect(search_grid_, &QTableWidget::cellClicked, this,
          [this](int row, int) { SearchRowClick(row); });
  panel->addWidget(search_grid_);
  auto* back = new QPushButton(U(spec.pick_mode && spec.phone_search ? "กลับ" : "ตกลง"),
                               search_panel_);
  back->setObjectName(spec.phone_search ? "Button4" : "BitBtn4");
  connect(back, &QPushButton::clicked, this, &TRegisterWindow::SearchEnter);
  panel->addWidget(back);
  search_panel_->hide();
  layout->addWidget(search_panel_);

  sql_ = std::make_unique<SqlConnection>(Shared().gDatabaseFile);
  SetLocked(true);
  SetButtons(false);
}

TRegisterWindow::~TRegisterWindow() = default;

QLineEdit* TRegisterWindow::Field(const char* object) const {
  return findChild<QLineEdit*>(object);
}

void TRegisterWindow::SetPickTarget(QWidget* target, HandBack hand_back) {
  pick_target_ = target;
  hand_back_ = std::move(hand_back);
}

bool TRegisterWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == editors_.front() && event->type() == QEvent::FocusOut) CodeExit();
  return QWidget::eventFilter(watched, event);
}

void TRegisterWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (first_activation_) FirstActivation();
}

void TRegisterWindow::FirstActivation() {
  first_activation_ = false;
  SetButtons(false);
  SetLocked(true);
  edit_state_ = "normal";
  bool pick = spec_.pick_mode && pick_target_;
  if (spec_.pick_mode) {
    use_->setText(U(pick ? "กลับ / ใช้ข้อมูลนี้" : "เลิก"));
    use_->setVisible(pick);
    quit_->setText(U(pick ? "กลับ / ยกเลิก" : "เลิก"));
  }
  Reload();
  GoTo(0);
  if (phone_) phone_->setFocus();
}

void TRegisterWindow::Reload() {
  // Table and key are the register's own constants.
  list_.Set(sql_->Select(std::string("SELECT * FROM ") + spec_.table + " ORDER BY " + spec_.key));
}

Row TRegisterWindow::CurrentRow() const { return list_.Current(); }

void TRegisterWindow::GoTo(int index) {
  list_.MoveTo(index);
  navigator_->SetPosition(list_.current <= 0, list_.current >= RowCount() - 1);
  ShowCurrentRecord();
}

bool TRegisterWindow::Locate(const char* column, const std::string& text, bool partial) {
  int row = list_.Find(column, text, partial);
  if (row < 0) return false;
  GoTo(row);
  return true;
}

std::string TRegisterWindow::FieldText(const RegisterField& f) const {
  QWidget* editor = editors_[&f - spec_.fields.data()];
  if (auto* e = qobject_cast<QLineEdit*>(editor)) return e->text().toStdString();
  if (auto* m = qobject_cast<QPlainTextEdit*>(editor)) return m->toPlainText().toStdString();
  if (auto* c = qobject_cast<QComboBox*>(editor)) return c->currentText().toStdString();
  return f.fixed;
}

void TRegisterWindow::SetFieldText(const RegisterField& f, const std::string& text) {
  QWidget* editor = editors_[&f - spec_.fields.data()];
  if (auto* e = qobject_cast<QLineEdit*>(editor)) e->setText(Q(text));
  if (auto* m = qobject_cast<QPlainTextEdit*>(editor)) m->setPlainText(Q(text));
  if (auto* c = qobject_cast<QComboBox*>(editor)) c->setCurrentText(Q(text));
}

void TRegisterWindow::ShowCurrentRecord() {
  Row row = CurrentRow();
  for (const RegisterField& f : spec_.fields) {
    std::string value = ValueOf(row, f.column);
    SetFieldText(f, f.kind == RegisterField::Number ? Shortest(value) : value);
  }
}

void TRegisterWindow::ClearEdits() {
  for (const RegisterField& f : spec_.fields)
    SetFieldText(f, f.kind == RegisterField::Credit ? CreditTerms().front() : "");
}

void TRegisterWindow::SetLocked(bool locked) {
  for (QWidget* editor : editors_) {
    if (auto* e = qobject_cast<QLineEdit*>(editor)) e->setReadOnly(locked);
    if (auto* m = qobject_cast<QPlainTextEdit*>(editor)) m->setReadOnly(locked);
    if (auto* c = qobject_cast<QComboBox*>(editor)) c->setEnabled(!locked);
  }
}

void TRegisterWindow::SetButtons(bool editing) {
  for (QPushButton* b : {add_, copy_, edit_, delete_, envelope_, use_, quit_, search_, refresh_})
    if (b) b->setEnabled(!editing);
  navigator_->setEnabled(!editing);
  cancel_->setEnabled(editing);
  save_->setEnabled(editing);
  if (copy_address_) copy_address_->setEnabled(editing);
  if (phone_) phone_->setVisible(!editing);
}

void TRegisterWindow::StartEntry(const char* state) {
  edit_state_ = state;
  saved_position_ = list_.current;
  SetButtons(true);
  SetLocked(false);
}

void TRegisterWindow::AddClick() {
  StartEntry("add");
  ClearEdits();
  for (const RegisterField& f : spec_.fields)
    if (f.kind == RegisterField::Number) SetFieldText(f, "0");
  editors_.front()->setFocus();
}

void TRegisterWindow::AddCopyClick() {
  StartEntry("add");
  for (const RegisterField& f : spec_.fields) {
    if (!f.copy_keeps) SetFieldText(f, "");
    if (f.kind == RegisterField::Number) SetFieldText(f, "0");
  }
  editors_.front()->setFocus();
}

void TRegisterWindow::EditClick() {
  if (list_.current < 0) return;
  StartEntry("edit");
  remembered_code_ = ValueOf(CurrentRow(), spec_.key);
}

bool TRegisterWindow::CodeExists(const std::string& code) {
  std::string sql = std::string("SELECT ") + spec_.key + " FROM " + spec_.table + " WHERE " +
                    spec_.key + " = :code";
  if (sql_->Select(sql, {{"code", SqlValue::Text(code)}}).empty()) return false;
  Ui().Message(U(kDuplicateCodeMessage));
  editors_.front()->setFocus();
  return true;
}

void TRegisterWindow::CodeExit() {
  if (edit_state_ != "add") return;
  bool taken = CodeExists(FieldText(spec_.fields.front()));
  if (spec_.code_check_disables_save) save_->setEnabled(!taken);
}

void TRegisterWindow::SaveClick() {
  const RegisterField& code = spec_.fields.front();
  if (FieldText(code).empty()) {
    Ui().Message(U(kNoCodeMessage));
    editors_.front()->setFocus();
    return;
  }
  if (spec_.credit_check) {
    for (const RegisterField& f : spec_.fields) {
      if (f.kind != RegisterField::Credit) continue;
      const std::vector<std::string>& terms = CreditTerms();
      if (std::find(terms.begin(), terms.end(), FieldText(f)) == terms.end()) {
        Ui().Message(U(kBadCreditMessage));
        editors_[&f - spec_.fields.data()]->setFocus();
        return;
      }
    }
  }
  navigator_->setEnabled(true);
  try {
    SqlParams params;
    std::string columns, values, sets;
    for (const RegisterField& f : spec_.fields) {
      std::string text = FieldText(f);
      SqlValue value;
      if (f.kind == RegisterField::Number) {
        if (text.empty() && f.blank_is_zero) text = "0";
        double number = 0;
        if (!platform::text::TryStrToFloat(text, &number))
          throw std::runtime_error("not a number: " + text);
        value = SqlValue::Float(number);
      } else {
        value = SqlValue::Text(f.kind == RegisterField::Memo ? Trimmed(text) : text);
      }
      std::string param = std::string("p") + f.column;
      columns += (columns.empty() ? "" : ", ") + std::string(f.column);
      values += (values.empty() ? ":" : ", :") + param;
      sets += (sets.empty() ? "" : ", ") + std::string(f.column) + " = :" + param;
      params.emplace_back(param, value);
    }
    std::string locate;
    if (edit_state_ == "add") {
      locate = FieldText(code);
      sql_->Exec(std::string("INSERT INTO ") + spec_.table + " (" + columns + ") VALUES (" +
                     values + ")",
                 params);
    } else if (edit_state_ == "edit") {
      params.emplace_back("pold_key", SqlValue::Text(remembered_code_));
      int64_t rows = sql_->Exec(std::string("UPDATE ") + spec_.table + " SET " + sets +
                                    " WHERE " + spec_.key + " = :pold_key",
                                params);
      // Another workstation deleted the row meanwhile: nothing was saved.
      if (rows == 0) throw std::runtime_error("the row is gone");
      // The row is found again by the code it has now.
      locate = FieldText(code);
    }
    edit_state_ = "normal";
    SetLocked(true);
    SetButtons(false);
    Reload();
    if (!Locate(spec_.key, locate, false)) GoTo(list_.current);
  } catch (const std::exception& e) {
    // The reason follows on a line of its own, so a refused key or a lock says so.
    Ui().Message(U(kSaveFailedMessage) + "\n" + QString::fromStdString(e.what()));
  }
}

void TRegisterWindow::CancelClick() {
  navigator_->setEnabled(true);
  Ui().Message(U(kCancelledMessage));
  edit_state_ = "normal";
  SetLocked(true);
  SetButtons(false);
  GoTo(spec_.cancel_to_saved ? saved_position_ : RowCount() - 1);
}

void TRegisterWindow::DeleteClick() {
  if (!Ui().Confirm(U(kDeleteQuestion))) return;
  sql_->Exec(std::string("DELETE FROM ") + spec_.table + " WHERE " + spec_.key + " = :code",
             {{"code", SqlValue::Text(FieldText(spec_.fields.front()))}});
  Reload();
  GoTo(RowCount() - 1);
}

void TRegisterWindow::RefreshClick() {
  Reload();
  GoTo(list_.current);
}

void TRegisterWindow::CopyAddressClick() {
  const std::pair<const char*, const char*> pairs[] = {
      {"SEND_NAME", "CUST_NAME"}, {"SEND_ADD1", "CUST_ADD1"},     {"SEND_ADD2", "CUST_ADD2"},
      {"SEND_ADD4", "CUST_ADD4"}, {"SEND_ZIP", "CUST_ZIP"},       {"SEND_TEL", "CUST_TEL"},
      {"SEND_MOBILE", "CUST_MOBILE"}, {"SEND_FAX", "CUST_FAX"}};
  auto field = [&](const char* column) -> const RegisterField* {
    for (const RegisterField& f : spec_.fields)
      if (std::string(f.column) == column) return &f;
    return nullptr;
  };
  for (const auto& [to, from] : pairs)
    if (field(to) && field(from)) SetFieldText(*field(to), FieldText(*field(from)));
}

void TRegisterWindow::PhoneSearch() {
  saved_position_ = list_.current;
  std::string text = phone_->text().toStdString();
  if (Locate("CUST_TEL", text, false) || Locate("CUST_MOBILE", text, false)) {
    editors_.front()->setFocus();
    return;
  }
  Ui().Message(U(kNotFoundMessage));
  GoTo(saved_position_);
  phone_->setFocus();
}

void TRegisterWindow::SearchOpenClick() {
  search_panel_->show();
  search_by_->SetItemIndex(1);
  RebuildSearchList();
  search_text_->clear();
  search_text_->setFocus();
}

void TRegisterWindow::RebuildSearchList() {
  int item = std::max(0, search_by_->ItemIndex());
  std::string columns;
  for (const auto& s : spec_.search) columns += (columns.empty() ? "" : ", ") + std::string(s.first);
  search_rows_ = sql_->Select("SELECT " + columns + " FROM " + spec_.table + " ORDER BY " +
                              spec_.search[item].first);
  search_grid_->clear();
  search_grid_->setColumnCount(static_cast<int>(spec_.search.size()));
  search_grid_->setRowCount(static_cast<int>(search_rows_.size()));
  QStringList headings;
  for (const char* h : spec_.search_captions) headings << U(h);
  search_grid_->setHorizontalHeaderLabels(headings);
  for (size_t r = 0; r < search_rows_.size(); ++r)
    for (size_t c = 0; c < spec_.search.size(); ++c)
      search_grid_->setItem(static_cast<int>(r), static_cast<int>(c),
                            new QTableWidgetItem(Q(ValueOf(search_rows_[r], spec_.search[c].first))));
}

void TRegisterWindow::SearchItemClick(int item) {
  static const char* const prompts[] = {"รหัสที่ต้องการค้นหา", "ชื่อที่ต้องการค้นหา",
                                        "เบอร์โทร.ที่ต้องการค้นหา"};
  if (item < 0 || item > 2) return;
  search_prompt_->setText(U(prompts[item]));
  RebuildSearchList();
  search_text_->setFocus();
}

void TRegisterWindow::SearchRowClick(int row) {
  if (row < 0 || row >= static_cast<int>(search_rows_.size())) return;
  int item = std::max(0, search_by_->ItemIndex());
  search_text_->setText(Q(ValueOf(search_rows_[row], spec_.search[item].first)));
}

void TRegisterWindow::SearchEnter() {
  int item = std::max(0, search_by_->ItemIndex());
  Locate(spec_.search[item].first, search_text_->text().toStdString(), item != 0);
  SetButtons(false);
  search_panel_->hide();
}

std::unique_ptr<rp::Report> TRegisterWindow::BuildEnvelope() {
  Row row = CurrentRow();
  Row business;
  try {
    business = sql_->SelectOne("SELECT * FROM prismsys");
  } catch (const std::exception&) {
    // No business record: the envelope goes without a sender.
  }
  EnvelopeText text;
  text.sender_name = ValueOf(business, "OF_NAME");
  text.sender_address = EnvelopeSenderAddress(business);
  text.addressee = ValueOf(row, spec_.env_name);
  text.line1 = ValueOf(row, spec_.env_add1);
  text.line2 = ValueOf(row, spec_.env_add2);
  text.line3 = ValueOf(row, spec_.env_add4) + " " + ValueOf(row, spec_.env_zip);
  return MakeEnvelope(text);
}

void TRegisterWindow::EnvelopeClick() { rp::ShowPreview(BuildEnvelope(), nullptr); }

void TRegisterWindow::UseClick() {
  pick_result_ = "1";
  close();
}

void TRegisterWindow::QuitClick() {
  pick_result_ = "0";
  close();
}

void TRegisterWindow::closeEvent(QCloseEvent* event) {
  // Only into a window that is still open: the one that asked may have gone meanwhile.
  if (pick_result_ == "1" && pick_target_ && hand_back_) hand_back_(CurrentRow());
  event->accept();
}

}  // namespace app::shell
