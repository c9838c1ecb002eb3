#include "app/shell/ref_sys_sql.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/schema/column_widths.h"
#include "app/shell/data_folder.h"
#include "app/shell/record_toolbar.h"
#include "app/shell/shared_state.h"
#include "app/shell/window_text.h"
#include "toolkit/forms/dialogs.h"
#include "toolkit/forms/error_boundary.h"
#include "toolkit/forms/radio_group.h"

namespace app::shell {

using toolkit::forms::Guarded;
using toolkit::forms::MessageKind;
using toolkit::forms::RadioGroup;
using toolkit::forms::Ui;

TRef_Sys_Sql::TRef_Sys_Sql(QWidget* parent) : QWidget(parent) {
  setObjectName("Ref_Sys_Sql");
  setWindowTitle(U(" การตั้งค่าระบบ"));
  BuildUi();
  data_ = OpenShellData(Shared().gDatabaseFile);
  const bool row_read = ReadRow();
  // The port the window shows is the one of app_cash.txt, read again at each opening.
  if (read_.cash_port) {
    Shared().gCashDrawerPort = *read_.cash_port;
  } else {
    Ui().Message(U("แฟ้ม app_cash.txt ต้องมีเลข 0 ถึง 8"), MessageKind::Error);
  }
  if (row_read) LoadControls();
  SetEditing(false);
}

TRef_Sys_Sql::~TRef_Sys_Sql() = default;

namespace {

// Asks for the whole of its fields: the window shrinks to the frame's room, and the fields
// scroll (under the tool bar) only when that is less.
class FieldsScrollArea : public QScrollArea {
 public:
  using QScrollArea::QScrollArea;
  QSize sizeHint() const override {
    return widget() ? widget()->sizeHint() + QSize(verticalScrollBar()->sizeHint().width(), 0)
                    : QScrollArea::sizeHint();
  }
};

}  // namespace

void TRef_Sys_Sql::BuildUi() {
  auto* outer = new QVBoxLayout(this);
  toolbar_ = new RecordToolbar(U("บัน&ทึก"), U("เ&ลิก"), this);
  outer->addWidget(toolbar_);
  // The settings scroll under the tool bar on a small screen; the tool bar stays in view.
  auto* scroll = new FieldsScrollArea(this);
  scroll->setObjectName("SettingsScroll");
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* fields = new QWidget(scroll);
  scroll->setWidget(fields);
  outer->addWidget(scroll);
  // Three columns, each as tall as its own groups: in one grid the rows a tall group set
  // (the prefixes, the thirteen layouts) stretched the small groups beside it, and the last
  // fields fell below a 768-pixel screen.
  auto* columns = new QHBoxLayout(fields);
  columns->setContentsMargins(0, 0, 0, 0);
  QVBoxLayout* column[3];
  for (QVBoxLayout*& c : column) {
    c = new QVBoxLayout;
    columns->addLayout(c);
  }

  auto* prefixes = new QGroupBox(U("[ หมวดนำหน้าใบสำคัญ  ]"), this);
  prefixes->setObjectName("GroupBox_Prefix");
  auto* pg = new QGridLayout(prefixes);
  const char* labels[4] = {"ขายโดยภาษีเหมาจ่าย", "ขายโดยภาษีมูลค่าเพิ่ม", "ซื้อโดยภาษีเหมาจ่าย",
                           "ซื้อโดยภาษีมูลค่าเพิ่ม"};
  for (int i = 0; i < 4; ++i) {
    prefix_[i] = new QLineEdit(prefixes);
    prefix_[i]->setObjectName(QString("DBEdit%1").arg(i + 1));
    prefix_[i]->setMaxLength(
        app::schema::ColumnWidth("prismsys", "PREFIX" + std::to_string(i + 1)));
    prefix_[i]->setMaximumWidth(70);
    pg->addWidget(new QLabel(U(labels[i]), prefixes), i, 0);
    pg->addWidget(prefix_[i], i, 1);
    pg->addWidget(new QLabel(QString("-%1-000001").arg(i + 1), prefixes), i, 2);
  }
  column[0]->addWidget(prefixes);

  auto* offsets = new QGroupBox(this);
  auto* og = new QGridLayout(offsets);
  prn_top_ = new QLineEdit(offsets);
  prn_top_->setObjectName("DBEdit_PrnTop");
  prn_left_ = new QLineEdit(offsets);
  prn_left_->setObjectName("DBEdit_PrnLeft");
  og->addWidget(new QLabel(U("ตั้งระยะพิมพ์กั้นบน  ( 0.00-50.00 )"), offsets), 0, 0);
  og->addWidget(prn_top_, 0, 1);
  og->addWidget(new QLabel(U("ตั้งระยะพิมพ์กั้นซ้าย ( 0.00-30.00 )"), offsets), 1, 0);
  og->addWidget(prn_left_, 1, 1);

  // The prefixes and the first three choices, the thirteen layouts, the rest and the
  // offsets: each column under the screen's height.
  int shown = 0;
  for (const SettingChoice& choice_def : SettingsChoices()) {
    QStringList items;
    for (const char* item : choice_def.items) items << U(item);
    std::string name = choice_def.column;
    int group_columns = name == "PRINT_COPY" ? 5 : name == "COM_PORT" ? 3 : 1;
    auto* group = new RadioGroup(U(choice_def.caption), items, this, group_columns);
    group->setObjectName(QString("RadioGroup_") + choice_def.column);
    choices_[name] = group;
    if (choice_def.hidden) {
      group->hide();
      continue;
    }
    if (name == "LINE5") {
      column[1]->addWidget(group);
      column[1]->addWidget(new QLabel(U("xxx  ลำดับที่ 8, 9, 10, 11 ใช้กับภาษีเหมาจ่าย เท่านั้น"), this));
      continue;
    }
    column[shown < 3 ? 0 : 2]->addWidget(group);
    ++shown;
  }
  column[2]->addWidget(offsets);
  for (QVBoxLayout* c : column) c->addStretch();

  connect(toolbar_->edit(), &QToolButton::clicked, this, &TRef_Sys_Sql::SpeedButton3Click);
  connect(toolbar_->refresh(), &QToolButton::clicked, this, &TRef_Sys_Sql::SpeedButton11Click);
  connect(toolbar_->cancel(), &QToolButton::clicked, this, &TRef_Sys_Sql::SpeedButton6Click);
  connect(toolbar_->save(), &QToolButton::clicked, this, &TRef_Sys_Sql::SpeedButton8Click);
  connect(toolbar_->close(), &QToolButton::clicked, this, &QWidget::close);
}

bool TRef_Sys_Sql::ReadRow() {
  // Read with the row, so the port shown is the one saved last, here or elsewhere.
  read_.cash_port = ReadCashDrawerPortFile(Shared().gDataFolder);
  if (!data_) {
    Ui().Message(U("ยังเปิดฐานข้อมูลไม่ได้"), MessageKind::Error);
    return false;
  }
  return Guarded([this] {
    read_.row = data_->SettingsRow();
    of_no_ = read_.row["OF_NO"];
  });
}

void TRef_Sys_Sql::LoadControls() {
  Guarded(
      [this] {
        SettingsForm form = LoadSettingsForm(read_.row, read_.ShownPort());
        for (int i = 0; i < 4; ++i) prefix_[i]->setText(QString::fromStdString(form.prefix[i]));
        prn_top_->setText(QString::fromStdString(form.prn_top));
        prn_left_->setText(QString::fromStdString(form.prn_left));
        for (auto& [column, group] : choices_) group->SetItemIndex(form.choice[column]);
      },
      U("ค่าในการตั้งค่าระบบไม่ถูกต้อง"));
}

void TRef_Sys_Sql::SetEditing(bool editing) {
  toolbar_->SetEditing(editing);
  for (QLineEdit* e : prefix_) e->setReadOnly(!editing);
  prn_top_->setReadOnly(!editing);
  prn_left_->setReadOnly(!editing);
  for (auto& [column, group] : choices_) group->setEnabled(editing);
}

void TRef_Sys_Sql::SpeedButton3Click() {
  state_ = EditState::Editing;
  // The row as it is stored now is what the save compares with.
  ReadRow();
  LoadControls();
  SetEditing(true);
}

void TRef_Sys_Sql::SpeedButton11Click() {
  if (ReadRow()) LoadControls();
}

void TRef_Sys_Sql::SpeedButton6Click() {
  state_ = EditState::Browsing;
  LoadControls();
  SetEditing(false);
}

void TRef_Sys_Sql::SpeedButton8Click() {
  if (state_ != EditState::Editing || !data_) return;
  SettingsForm form;
  for (int i = 0; i < 4; ++i) form.prefix[i] = prefix_[i]->text().toStdString();
  form.prn_top = prn_top_->text().toStdString();
  form.prn_left = prn_left_->text().toStdString();
  for (auto& [column, group] : choices_) form.choice[column] = group->ItemIndex();
  std::string message;
  bool saved = false;
  // A failed write leaves the row and "app_cash.txt" as they were and the window in
  // editing, so the save can be tried again.
  if (!Guarded([&] {
        saved = SaveSettingsForm(*data_, of_no_, form, Shared().gDataFolder, &message, read_);
      }))
    return;
  if (!saved) {
    Ui().Message(QString::fromStdString(message), MessageKind::Warning);
    // Another workstation saved the settings meanwhile: its values are shown instead.
    if (message != kChangedElsewhereMessage) return;
  }
  state_ = EditState::Browsing;
  if (ReadRow()) LoadControls();
  SetEditing(false);
}

}  // namespace app::shell
