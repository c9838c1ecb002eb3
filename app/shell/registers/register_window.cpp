#include "app/shell/registers/register_window.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScopedValueRollback>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>

#include "app/schema/column_widths.h"
#include "app/shell/registers/register_support.h"
#include "app/shell/registers/row_table_model.h"
#include "app/shell/menu_rights.h"
#include "app/shell/shared_state.h"
#include "toolkit/forms/dialogs.h"
#include "toolkit/forms/enter_focus.h"
#include "toolkit/forms/error_boundary.h"
#include "toolkit/forms/field_width.h"
#include "toolkit/forms/later_panels.h"
#include "toolkit/forms/navigator.h"
#include "toolkit/forms/pick_list.h"
#include "toolkit/forms/radio_group.h"
#include "toolkit/report/report.h"
#include "toolkit/report/report_items.h"
#include "toolkit/report/report_preview.h"

namespace app::shell {

using registers::Q;
using registers::U;
using registers::ValueOf;

using toolkit::forms::Guarded;
using toolkit::forms::MessageKind;
using toolkit::forms::Ui;
namespace rp = toolkit::report;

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

TRegisterWindow::TRegisterWindow(const RegisterDefinition& definition,
                                 std::unique_ptr<RegisterStore> store, QWidget* parent)
    : QWidget(parent),
      definition_(definition),
      store_(store
                 ? std::move(store)
                 : OpenSqlRegisterStore(Shared().gDatabaseFile, definition.table, definition.key)),
      editor_(definition, *store_) {
  setObjectName(definition.object_name);
  setWindowTitle(U(definition.title));
  auto* layout = new QVBoxLayout(this);

  auto* toolbar = new QHBoxLayout;
  // The hints are the customer register's; the other registers' buttons carry the same.
  auto button = [&](const char* name, const char* caption, void (TRegisterWindow::*handler)(),
                    const char* hint) {
    auto* b = new QPushButton(U(caption), this);
    b->setObjectName(name);
    b->setToolTip(U(hint));
    b->setFocusPolicy(Qt::NoFocus);  // toolbar buttons do not take the focus
    connect(b, &QPushButton::clicked, this, handler);
    toolbar->addWidget(b);
    return b;
  };
  add_button_ = button("SpeedButton1", "เ&พิ่ม", &TRegisterWindow::AddClick, "เพิ่มข้อมูล");
  if (definition.add_copy)
    add_copy_button_ =
        button("SpeedButton5", "เพิ่ม Copy ข้อมูล", &TRegisterWindow::AddCopyClick, "เพิ่มข้อมูล");
  edit_button_ = button("SpeedButton3", "แ&ก้ไข", &TRegisterWindow::EditClick, "แก้ไข");
  delete_button_ = button("SpeedButton4", "ล&บ", &TRegisterWindow::DeleteClick, "ลบ");
  if (definition.refresh_button)
    refresh_button_ = button("SpeedButton11", "Refresh", &TRegisterWindow::RefreshClick, "Refresh");
  navigator_ = registers::AddNavigator(
      this, toolbar, [this] { return editor_.Current(); }, [this] { return RowCount(); },
      [this](int row) { GoTo(row); });
  cancel_button_ = button("SpeedButton6", "&ยกเลิก", &TRegisterWindow::CancelClick, "ยกเลิก");
  save_button_ = button("Button8", "บัน&ทึก", &TRegisterWindow::SaveClick, "");
  envelope_button_ = button("SpeedButton9", "ซอง จม.", &TRegisterWindow::EnvelopeClick, "พิมพ์ซอง");
  use_button_ = button("SpeedButton2", "เ&ลิก", &TRegisterWindow::UseClick, "เลิกการทำงาน");
  if (definition.pick_mode)
    quit_button_ = button("SpeedButton7", "เลิก", &TRegisterWindow::QuitClick, "รายงาน");
  search_button_ = button("BitBtn1", "?", &TRegisterWindow::SearchOpenClick, "");
  toolbar->addStretch();
  layout->addLayout(toolbar);

  fields_area_ = new QWidget(this);
  auto* fields_layout = new QVBoxLayout(fields_area_);
  fields_layout->setContentsMargins(0, 0, 0, 0);
  auto* body = new QHBoxLayout;
  QFormLayout* sides[2] = {new QFormLayout, new QFormLayout};
  // Number fields take only what a number column can hold.
  static const QRegularExpression kNumber(QStringLiteral("-?[0-9]*\\.?[0-9]*"));
  for (const RegisterField& f : definition.fields) {
    QWidget* editor = nullptr;
    switch (f.kind) {
      case RegisterField::Fixed:
        break;
      case RegisterField::Memo: {
        auto* memo = new QPlainTextEdit(fields_area_);
        memo->setMaximumHeight(60);
        toolkit::forms::SetFieldWidth(memo, app::schema::ColumnWidth(definition.table, f.column));
        editor = memo;
        break;
      }
      case RegisterField::Credit: {
        auto* combo = new registers::CloseUpComboBox(fields_area_);
        combo->SetOnCloseUp([this] { CreditListCloseUp(); });
        combo->setEditable(true);
        for (const std::string& term : CreditTerms()) combo->addItem(Q(term));
        toolkit::forms::PickFromFirstOnArrows(combo);
        toolkit::forms::SetFieldWidth(combo, app::schema::ColumnWidth(definition.table, f.column));
        editor = combo;
        break;
      }
      default: {
        auto* edit = new QLineEdit(fields_area_);
        toolkit::forms::RefuseUnwrittenThai(edit);
        // A text column takes what the schema gives it; a number field keeps its own limit.
        const int width = app::schema::ColumnWidth(definition.table, f.column);
        if (width > 0 || f.max_length > 0) edit->setMaxLength(width > 0 ? width : f.max_length);
        if (f.kind == RegisterField::Number)
          edit->setValidator(new QRegularExpressionValidator(kNumber, edit));
        editor = edit;
      }
    }
    field_editors_.push_back(editor);
    if (!editor) continue;
    editor->setObjectName(f.object);
    if (f.kind == RegisterField::Memo) editor->installEventFilter(this);
    if (f.hidden) {
      editor->hide();
      editor->setEnabled(false);
      continue;
    }
    sides[f.side]->addRow(U(f.caption), editor);
  }
  field_editors_.front()->installEventFilter(this);
  const char* titles[2] = {definition.left_title, definition.right_title};
  for (int side = 0; side < 2; ++side) {
    if (!titles[side]) {
      body->addLayout(sides[side]);
      continue;
    }
    auto* frame = new QGroupBox(U(titles[side]), fields_area_);
    frame->setLayout(sides[side]);
    body->addWidget(frame);
  }
  fields_layout->addLayout(body);

  auto* bottom = new QHBoxLayout;
  if (definition.phone_search) {
    copy_address_button_ = new QPushButton(
        U("ที่อยู่ที่ส่งของเป็นที่เดียวกับที่อยู่ของลูกค้าผู้สั่งสินค้า"), fields_area_);
    copy_address_button_->setObjectName("Button1");
    connect(copy_address_button_, &QPushButton::clicked, this, &TRegisterWindow::CopyAddressClick);
    bottom->addWidget(copy_address_button_);
    bottom->addWidget(new QLabel(U("ใส่เบอร์โทร. แล้วกด Enter"), fields_area_));
    phone_search_edit_ = new QLineEdit(fields_area_);
    phone_search_edit_->setObjectName("Edit10");
    // Hidden while an entry is open, in a place kept for it: nothing else moves.
    QSizePolicy keep_place = phone_search_edit_->sizePolicy();
    keep_place.setRetainSizeWhenHidden(true);
    phone_search_edit_->setSizePolicy(keep_place);
    connect(phone_search_edit_, &QLineEdit::returnPressed, this, &TRegisterWindow::PhoneSearch);
    bottom->addWidget(phone_search_edit_);
  }
  bottom->addStretch();
  fields_layout->addLayout(bottom);
  layout->addWidget(fields_area_);

  // The search panel stands in place of the fields while it is open, so neither crowds
  // the other.
  search_panel_ = new QGroupBox(this);
  search_panel_->setObjectName("Panel3");
  auto* panel = new QVBoxLayout(search_panel_);
  QStringList items;
  for (const auto& item : definition.search) items << U(item.second);
  search_by_ = new toolkit::forms::RadioGroup(U("  ค้นหาโดย  "), items, search_panel_,
                                               static_cast<int>(items.size()));
  search_by_->setObjectName("RadioGroup1");
  connect(search_by_, &toolkit::forms::RadioGroup::ItemIndexChanged, this,
          &TRegisterWindow::SearchItemClick);
  panel->addWidget(search_by_);
  search_prompt_ = new QLabel(search_panel_);
  search_prompt_->setObjectName("Label45");
  panel->addWidget(search_prompt_);
  search_text_edit_ = new QLineEdit(search_panel_);
  search_text_edit_->setObjectName("Edit101");
  connect(search_text_edit_, &QLineEdit::returnPressed, this, &TRegisterWindow::Edit101KeyPress);
  search_choice_ = std::make_unique<registers::SearchChoice>(search_text_edit_);
  panel->addWidget(search_text_edit_);
  search_grid_ = registers::MakeView(search_panel_, "DBGrid1");
  search_model_ = new registers::RowTableModel(search_grid_);
  search_grid_->setModel(search_model_);
  toolkit::forms::KeepRowsInView(*search_grid_);
  connect(search_grid_, &QTableView::clicked, this,
          [this](const QModelIndex& index) { SearchRowClick(index.row()); });
  // Moving in the grid (the arrows, Page Down, a press or a drag) chooses the row it
  // highlights as a click does; in the register's own list it moves the register too. The
  // focus entering the grid makes its first row current without highlighting it: no choice.
  // The window setting the grid on a row itself (a list read anew, a text found by Enter)
  // is no choice of the person's either.
  connect(search_grid_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this](const QItemSelection& selected) {
            if (!placing_search_row_ && !selected.indexes().isEmpty())
              SearchRowClick(selected.indexes().first().row());
          });
  panel->addWidget(search_grid_, 1);
  search_back_button_ = new QPushButton(
      U(definition.pick_mode && definition.phone_search ? "กลับ" : "ตกลง"), search_panel_);
  search_back_button_->setObjectName(definition.phone_search ? "Button4" : "BitBtn4");
  connect(search_back_button_, &QPushButton::clicked, this, &TRegisterWindow::SearchEnter);
  panel->addWidget(search_back_button_);
  search_panel_->hide();
  layout->addWidget(search_panel_, 1);
  toolkit::forms::ShownLater(*search_panel_, fields_area_);

  // Enter walks the fields in their order; the copy-address button stands after the
  // customer's own address, before the delivery fields it fills (Enter on a focused button
  // presses it, the search panel's "กลับ" too: the program's one rule, enter_focus.h).
  QList<QWidget*> order;
  for (size_t i = 0; i < field_editors_.size(); ++i) {
    QWidget* editor = field_editors_[i];
    if (!editor) continue;
    if (copy_address_button_ && std::string(definition.fields[i].column) == "SEND_NAME")
      order << copy_address_button_;
    order << editor;
  }
  enter_chain_ = new toolkit::forms::EnterFocusChain(this, order);
  // The last field shown (the hidden discount stands after the supplier's grade) ends the
  // order: Enter there does not wrap to the code.
  for (auto it = field_editors_.rbegin(); it != field_editors_.rend(); ++it) {
    if (!*it || (*it)->isHidden()) continue;
    enter_chain_->SetEnterAction(*it, [this] { LastFieldEnter(); });
    break;
  }

  SetUserLevel(Shared().gUserLevel);
  SetLocked(true);
  SetButtons(false);
}

TRegisterWindow::~TRegisterWindow() = default;

void TRegisterWindow::SetUserLevel(int level) {
  may_change_ = MayChangeRegisters(level);
  for (QPushButton* b : {add_button_, add_copy_button_, edit_button_, delete_button_,
                         cancel_button_, save_button_, copy_address_button_})
    if (b) b->setVisible(may_change_);
  if (!may_change_ && State() != EditState::Browsing) {
    editor_.Cancel();
    SetLocked(true);
  }
  SetButtons(State() != EditState::Browsing);
}

QLineEdit* TRegisterWindow::Field(const char* object) const {
  return findChild<QLineEdit*>(object);
}

void TRegisterWindow::SetPickTarget(QWidget* target, HandBack hand_back) {
  pick_target_ = target;
  hand_back_ = std::move(hand_back);
  ShowPickCaptions();
}

void TRegisterWindow::ShowPickCaptions() {
  if (!definition_.pick_mode) return;
  // Set before the window is first laid out, so the buttons are made wide enough for the
  // longer captions of pick mode.
  const bool pick = pick_target_;
  use_button_->setText(U(pick ? "กลับ / ใช้ข้อมูลนี้" : "เลิก"));
  use_button_->setVisible(pick);
  quit_button_->setText(U(pick ? "กลับ / ยกเลิก" : "เลิก"));
}

bool TRegisterWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == field_editors_.front() && event->type() == QEvent::FocusOut) CodeExit();
  if (event->type() == QEvent::FocusIn && qobject_cast<QPlainTextEdit*>(watched) &&
      State() == EditState::Browsing && definition_.browse_memo_focus) {
    MemoEnter();
    return true;  // the memo has handed the focus on: no cursor of its own
  }
  return QWidget::eventFilter(watched, event);
}

void TRegisterWindow::MemoEnter() {
  if (State() == EditState::Browsing && definition_.browse_memo_focus)
    FocusColumn(definition_.browse_memo_focus);
}

void TRegisterWindow::LastFieldEnter() {
  if (State() != EditState::Browsing && save_button_->isEnabled())
    save_button_->setFocus(Qt::TabFocusReason);
}

void TRegisterWindow::CreditListCloseUp() {
  for (size_t i = 0; i < definition_.fields.size(); ++i)
    if (definition_.fields[i].kind == RegisterField::Credit)
      if (QWidget* next = enter_chain_->NextAfter(field_editors_[i])) next->setFocus();
}

void TRegisterWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (first_activation_) FirstActivation();
}

void TRegisterWindow::FirstActivation() {
  first_activation_ = false;
  SetButtons(false);
  SetLocked(true);
  ShowPickCaptions();
  Guarded([this] { editor_.Reload(); });
  GoTo(0);
  if (phone_search_edit_) phone_search_edit_->setFocus();
}

bool TRegisterWindow::GoTo(int index) {
  // The fields of an open entry hold what was typed for its own row: a step elsewhere
  // would show another row in them and the save would write it over the entry's row.
  if (!editor_.MoveTo(index)) return false;
  ShowRowInView();
  return true;
}

void TRegisterWindow::ShowRowInView() {
  navigator_->SetPosition(editor_.Current() <= 0, editor_.Current() >= RowCount() - 1);
  ShowCurrentRecord();
}

void TRegisterWindow::ShowValues(const Row& values) {
  for (size_t i = 0; i < definition_.fields.size(); ++i) {
    QWidget* editor = field_editors_[i];
    const QString text = Q(ValueOf(values, definition_.fields[i].column));
    if (auto* e = qobject_cast<QLineEdit*>(editor)) {
      e->setText(text);
      e->setCursorPosition(0);  // a long value shows its start
    }
    if (auto* m = qobject_cast<QPlainTextEdit*>(editor)) m->setPlainText(text);
    if (auto* c = qobject_cast<QComboBox*>(editor)) {
      c->setCurrentText(text);
      if (c->lineEdit()) c->lineEdit()->setCursorPosition(0);
    }
  }
}

Row TRegisterWindow::TypedValues() const {
  Row typed;
  for (size_t i = 0; i < definition_.fields.size(); ++i) {
    QWidget* editor = field_editors_[i];
    std::string text;
    if (auto* e = qobject_cast<QLineEdit*>(editor)) text = e->text().toStdString();
    if (auto* m = qobject_cast<QPlainTextEdit*>(editor)) text = m->toPlainText().toStdString();
    if (auto* c = qobject_cast<QComboBox*>(editor)) text = c->currentText().toStdString();
    typed[definition_.fields[i].column] = text;
  }
  return typed;
}

void TRegisterWindow::ShowCurrentRecord() { ShowValues(editor_.Shown(CurrentRow())); }

void TRegisterWindow::FocusColumn(const std::string& column) {
  for (size_t i = 0; i < definition_.fields.size(); ++i)
    if (column == definition_.fields[i].column && field_editors_[i]) field_editors_[i]->setFocus();
}

void TRegisterWindow::SetLocked(bool locked) {
  for (QWidget* editor : field_editors_) {
    if (auto* e = qobject_cast<QLineEdit*>(editor)) e->setReadOnly(locked);
    if (auto* m = qobject_cast<QPlainTextEdit*>(editor)) m->setReadOnly(locked);
    if (auto* c = qobject_cast<QComboBox*>(editor)) c->setEnabled(!locked);
  }
}

void TRegisterWindow::SetButtons(bool editing) {
  // An entry is typed into the fields, which the search panel stands in place of; the
  // panel stays closed until the entry ends ("?" is off meanwhile).
  if (editing) ShowSearchPanel(false);
  // While the panel stands in place of the fields, the row they show is out of sight and
  // not the one chosen in the panel: nothing uses, copies, changes, deletes, prints or
  // moves it until the panel's own button has taken the row chosen into view.
  const bool on_row_in_view = !editing && !searching_;
  for (QPushButton* b : {add_button_, quit_button_, search_button_})
    if (b) b->setEnabled(!editing);
  for (QPushButton* b :
       {add_copy_button_, edit_button_, delete_button_, envelope_button_, refresh_button_})
    if (b) b->setEnabled(on_row_in_view);
  // In pick mode it hands the row in view back; otherwise it only closes the window.
  use_button_->setEnabled(definition_.pick_mode ? on_row_in_view : !editing);
  navigator_->setEnabled(on_row_in_view);
  cancel_button_->setEnabled(editing);
  save_button_->setEnabled(editing);
  if (copy_address_button_) copy_address_button_->setEnabled(editing);
  if (phone_search_edit_) phone_search_edit_->setVisible(!editing);
}

void TRegisterWindow::AddClick() {
  if (!may_change_) return;
  ShowValues(editor_.StartAdd());
  SetButtons(true);
  SetLocked(false);
  field_editors_.front()->setFocus();
}

void TRegisterWindow::AddCopyClick() {
  if (!may_change_) return;
  ShowValues(editor_.StartAddCopy(TypedValues()));
  SetButtons(true);
  SetLocked(false);
  field_editors_.front()->setFocus();
}

void TRegisterWindow::EditClick() {
  if (!may_change_ || State() != EditState::Browsing) return;
  bool started = false;
  const bool had_rows = RowCount() > 0;
  if (!Guarded([&] { started = editor_.StartEdit(); })) return;
  ShowRowInView();  // the row as it is stored now
  if (!started) {
    if (had_rows) Ui().Message(U(kNotFoundMessage));
    return;
  }
  SetButtons(true);
  SetLocked(false);
}

bool TRegisterWindow::CodeExists(const std::string& code) {
  bool taken = false;
  Guarded([&] {
    if (!editor_.CodeTaken(code)) return;
    taken = true;
    Ui().Message(U(kDuplicateCodeMessage));
    field_editors_.front()->setFocus();
  });
  return taken;
}

void TRegisterWindow::CodeExit() {
  if (State() != EditState::Adding) return;
  bool taken = CodeExists(TypedValues()[definition_.fields.front().column]);
  if (definition_.code_check_disables_save) save_button_->setEnabled(!taken);
}

void TRegisterWindow::SaveClick() {
  if (!may_change_ || State() == EditState::Browsing) return;
  // The navigator stays off until the save has ended the entry: a refused or failed save
  // leaves the entry open on its own row.
  Guarded(
      [this] {
        const EditorVerdict verdict = editor_.Save(TypedValues());
        if (!verdict.ok()) Ui().Message(Q(verdict.message));
        if (!verdict.ok() && State() != EditState::Browsing) {
          FocusColumn(verdict.focus_column);
          return;
        }
        // Saved, or refused because another workstation saved the row meanwhile: either
        // way the row is shown as it is stored (or, deleted there, another row is shown
        // after the message says so).
        SetLocked(true);
        SetButtons(false);
        GoTo(editor_.Current());
      },
      U(kSaveFailedMessage));
}

void TRegisterWindow::CancelClick() {
  navigator_->setEnabled(true);
  Ui().Message(U(kCancelledMessage));
  SetLocked(true);
  SetButtons(false);
  GoTo(editor_.Cancel());
}

void TRegisterWindow::DeleteClick() {
  if (!may_change_ || State() != EditState::Browsing || !Ui().Confirm(U(kDeleteQuestion))) return;
  Guarded([this] {
    const EditorVerdict verdict = editor_.Delete();
    if (!verdict.ok()) Ui().Message(Q(verdict.message));
  });
  GoTo(editor_.Current());
}

void TRegisterWindow::RefreshClick() {
  // Not under an open entry, whose fields belong to the row it began on.
  if (State() != EditState::Browsing) return;
  bool still_stored = true;
  Guarded([&] { still_stored = editor_.Reload(); });
  GoTo(editor_.Current());
  // Deleted elsewhere: the row in view now is another one, which must not pass for it.
  if (!still_stored) Ui().Message(U(kNotFoundMessage));
}

void TRegisterWindow::CopyAddressClick() {
  const std::pair<const char*, const char*> pairs[] = {
      {"SEND_NAME", "CUST_NAME"}, {"SEND_ADD1", "CUST_ADD1"},     {"SEND_ADD2", "CUST_ADD2"},
      {"SEND_ADD4", "CUST_ADD4"}, {"SEND_ZIP", "CUST_ZIP"},       {"SEND_TEL", "CUST_TEL"},
      {"SEND_MOBILE", "CUST_MOBILE"}, {"SEND_FAX", "CUST_FAX"}};
  Row values = TypedValues();
  for (const auto& [to, from] : pairs)
    if (values.count(to) && values.count(from)) values[to] = values[from];
  ShowValues(values);
}

void TRegisterWindow::PhoneSearch() {
  if (State() != EditState::Browsing) return;  // the field is hidden meanwhile
  const int saved = editor_.Current();
  if (editor_.FindPhone(phone_search_edit_->text().toStdString())) {
    GoTo(editor_.Current());
    field_editors_.front()->setFocus();
    return;
  }
  Ui().Message(U(kNotFoundMessage));
  GoTo(saved);
  phone_search_edit_->setFocus();
}

void TRegisterWindow::ShowSearchPanel(bool shown) {
  searching_ = shown;
  fields_area_->setVisible(!shown);
  search_panel_->setVisible(shown);
}

void TRegisterWindow::SearchOpenClick() {
  ShowSearchPanel(true);
  SetButtons(State() != EditState::Browsing);
  search_by_->SetItemIndex(1);
  RebuildSearchList();
  search_text_edit_->clear();
  search_text_edit_->setFocus();
}

void TRegisterWindow::RebuildSearchList() {
  search_choice_->Forget();
  const int item = std::max(0, search_by_->ItemIndex());
  search_model_->SetRows(nullptr, {}, {});
  search_list_.rows.clear();
  // The customer's search has a list of its own in the chosen key's order; the others' grid
  // shows the register's own list, in code order, standing on the row in view.
  if (definition_.search_list_first)
    Guarded([&] { search_list_.rows = editor_.SearchRows(item); });
  else
    search_list_.rows = editor_.Rows();
  std::vector<std::string> columns;
  for (const auto& s : definition_.search) columns.emplace_back(s.first);
  QStringList headings;
  for (const char* h : definition_.search_captions) headings << U(h);
  search_model_->SetRows(&search_list_.rows, columns, headings);
  search_grid_->resizeColumnsToContents();
  // A list read anew shows no row as chosen until one is; the register's own list stands
  // on the row in view.
  PlaceSearchRow(definition_.search_list_first ? -1 : std::max(0, editor_.Current()));
}

void TRegisterWindow::PlaceSearchRow(int row) {
  QScopedValueRollback<bool> placing(placing_search_row_, true);
  if (row < 0)
    search_grid_->selectionModel()->clear();
  else
    registers::SetCurrentRow(search_grid_, row);
}

void TRegisterWindow::SearchItemClick(int item) {
  static const char* const prompts[] = {"รหัสที่ต้องการค้นหา", "ชื่อที่ต้องการค้นหา",
                                        "เบอร์โทร.ที่ต้องการค้นหา"};
  if (item < 0 || item > 2) return;
  search_prompt_->setText(U(prompts[item]));
  RebuildSearchList();
  search_text_edit_->setFocus();
}

void TRegisterWindow::SearchRowClick(int row) {
  if (row < 0 || row >= search_list_.Count()) return;
  int item = std::max(0, search_by_->ItemIndex());
  const Row& clicked = search_list_.rows[row];
  const std::string code = ValueOf(clicked, definition_.key);
  search_choice_->Choose(ValueOf(clicked, definition_.search[item].first), code);
  // A row of the register's own list is a step of the register: to that row, found by its
  // exact code (nothing while an entry is open).
  if (!definition_.search_list_first && editor_.LocateCode(code)) GoTo(editor_.Current());
}

void TRegisterWindow::Edit101KeyPress() {
  if (!definition_.search_list_first) {
    SearchEnter();
    return;
  }
  if (const std::optional<std::string> code = search_choice_->Code()) {
    // The text still reads as a row chosen in the list left it: that row stays chosen,
    // never the first whose name or telephone begins with the same text (a twin's, or a
    // longer one's).
    PlaceSearchRow(search_list_.FindExact(definition_.key, *code));
    search_back_button_->setFocus();
    return;
  }
  // Text typed is found in the search list as "กลับ" will find it in the register: the
  // code whole with letter case ignored, the others by their start. The row found is
  // chosen and its whole value put in the text. Nothing found, no row is chosen and the
  // text stays as typed: "กลับ" looks for it and, finding nothing, leaves the register
  // where it was (no row of the list passes for it).
  const int item = std::max(0, search_by_->ItemIndex());
  const char* column = definition_.search[item].first;
  const int found = search_list_.Find(column, search_text_edit_->text().toStdString(), item != 0);
  PlaceSearchRow(found);
  if (found >= 0)
    search_choice_->Choose(ValueOf(search_list_.rows[found], column),
                           ValueOf(search_list_.rows[found], definition_.key));
  else
    search_choice_->Forget();
  search_back_button_->setFocus();
}

void TRegisterWindow::SearchEnter() {
  const int item = std::max(0, search_by_->ItemIndex());
  const std::string text = search_text_edit_->text().toStdString();
  // The row chosen in the list is taken by its exact code: another row's name or telephone
  // may begin with the same text, or be the same, and its code may differ only in letter
  // case. A text typed is looked for; no text, nothing (the start of nothing would find the
  // first row). Nothing is found while an entry is open: the entry stays on its row, with
  // its buttons.
  bool found = false;
  if (const std::optional<std::string> code = search_choice_->Code()) {
    found = editor_.LocateCode(*code);
    // The customer's search list is read after the register's: a row added at another
    // workstation since stands only in the list. The register is read again for it; gone
    // meanwhile, that is said, and the row in view does not pass for it.
    if (!found && State() == EditState::Browsing && Guarded([this] { editor_.Reload(); })) {
      found = editor_.LocateCode(*code);
      if (!found) {
        GoTo(editor_.Current());
        Ui().Message(U(kNotFoundMessage));
      }
    }
  } else if (!text.empty()) {
    found = editor_.Locate(definition_.search[item].first, text, item != 0);
  }
  if (found) GoTo(editor_.Current());
  ShowSearchPanel(false);
  SetButtons(State() != EditState::Browsing);
}

std::unique_ptr<rp::Report> TRegisterWindow::BuildEnvelope() {
  return MakeEnvelope(editor_.EnvelopeOfCurrent());
}

void TRegisterWindow::EnvelopeClick() { rp::ShowPreview(BuildEnvelope(), nullptr); }

void TRegisterWindow::UseClick() {
  pick_result_.assign(1, '1');  // not = "1": GCC 12 -O2 reports a false -Wrestrict
  close();
}

void TRegisterWindow::QuitClick() {
  pick_result_.assign(1, '0');
  close();
}

void TRegisterWindow::closeEvent(QCloseEvent* event) {
  // Only into a window that is still open: the one that asked may have gone meanwhile.
  if (pick_result_ == "1" && pick_target_ && hand_back_) hand_back_(CurrentRow());
  event->accept();
}

}  // namespace app::shell
