#include "app/shell/passwd_full.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

#include "app/shell/data_tools.h"
#include "app/shell/main_window.h"
#include "app/shell/salesperson_list_model.h"
#include "app/shell/window_text.h"
#include "toolkit/forms/dialogs.h"
#include "toolkit/forms/enter_focus.h"
#include "toolkit/forms/error_boundary.h"
#include "toolkit/forms/navigator.h"
#include "toolkit/forms/radio_group.h"

namespace app::shell {

using toolkit::forms::Guarded;
using toolkit::forms::MessageKind;
using toolkit::forms::Navigator;
using toolkit::forms::RadioGroup;
using toolkit::forms::Ui;

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

QPushButton* Button(QWidget* parent, const char* name, const char* caption) {
  auto* b = new QPushButton(U(caption), parent);
  b->setObjectName(name);
  return b;
}

QLineEdit* Edit(QWidget* parent, const char* name, int max_length = 0) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(name);
  if (max_length > 0) e->setMaxLength(max_length);
  return e;
}

bool Holds(const QWidget* control, const QWidget* focus) {
  return focus && (focus == control || control->isAncestorOf(focus));
}

// Turns each control on or off. One turned off while it holds the focus hands it to `to`
// first, once the controls turned on are on: Qt would pass it along the tab order, out of
// the user panel into the login fields, where two Enters log in with an empty password.
void TurnKeepingFocus(std::initializer_list<std::pair<QWidget*, bool>> states, QWidget* to) {
  for (auto [control, on] : states)
    if (on) control->setEnabled(true);
  const QWidget* focus = to ? to->window()->focusWidget() : nullptr;
  for (auto [control, on] : states)
    if (!on && Holds(control, focus)) to->setFocus(Qt::OtherFocusReason);
  for (auto [control, on] : states)
    if (!on) control->setEnabled(false);
}

}  // namespace

Tpasswd_full::Tpasswd_full(TMAIN* main, QWidget* parent) : QWidget(parent), main_(main) {
  setObjectName("passwd_full");
  setWindowTitle(U(" รหัสผ่าน"));
  BuildUi();
  data_ = OpenShellData(Shared().gDatabaseFile);
  if (data_) {
    logic_ = std::make_unique<LoginLogic>(*data_, Shared());
    accounts_ = std::make_unique<AccountEditor>(*logic_, *data_);
  } else {
    login_->setEnabled(false);
    hello_->setText(U("ยังเปิดฐานข้อมูลไม่ได้: เข้าระบบไม่ได้"));
  }
  logout_->setEnabled(Shared().gUserLevel > 0);
  login_name_->setFocus();
}

Tpasswd_full::~Tpasswd_full() = default;

void Tpasswd_full::BuildUi() {
  auto* layout = new QVBoxLayout(this);
  auto* top = new QGroupBox(this);
  top->setObjectName("LoginPanel");
  // The level note stands below the form, in a box layout that asks it for its height at
  // the width it gets (a form layout's rows keep a wrapped label to one line).
  auto* top_layout = new QVBoxLayout(top);
  auto* form = new QFormLayout;
  top_layout->addLayout(form);
  login_name_ = Edit(top, "Edit1", 16);
  password_ = Edit(top, "Edit2");
  password_->setEchoMode(QLineEdit::Password);
  form->addRow(U("Login Name"), login_name_);
  form->addRow(U("Password"), password_);
  auto* buttons = new QHBoxLayout;
  login_ = Button(top, "BitBtn1", "Login");
  go_to_work_ = Button(top, "BitBtn2", "เข้าที่ทำงาน");
  logout_ = Button(top, "BitBtn3", "Logout");
  go_to_work_->hide();
  buttons->addWidget(login_);
  buttons->addWidget(go_to_work_);
  buttons->addWidget(logout_);
  form->addRow(buttons);
  hello_ = new QLabel(top);
  hello_->setObjectName("Label_Hello");
  salesperson_ = new QLabel(top);
  salesperson_->setObjectName("Label_Sale");
  form->addRow(hello_);
  form->addRow(salesperson_);
  auto* legend =
      new QLabel(U("ระดับ 1 Admin, 2 ผู้จัดการ, 3 หัวหน้างาน, 4 พนักงาน, 5 พนักงานหน้า Counter"), top);
  legend->setObjectName("Label_Levels");
  legend->setWordWrap(true);
  top_layout->addWidget(legend);
  layout->addWidget(top);

  user_panel_ = new QGroupBox(U("ผู้ใช้งาน"), this);
  user_panel_->setObjectName("UserPanel");
  auto* users = new QFormLayout(user_panel_);
  per_no_ = Edit(user_panel_, "DBEdit_PerNo", 5);
  per_no_->setReadOnly(true);
  sale_name_ = Edit(user_panel_, "Edit_SaleName");
  sale_name_->setReadOnly(true);
  name_ = Edit(user_panel_, "DBEdit_Name", 40);
  usrname_ = Edit(user_panel_, "DBEdit_UsrName", 16);
  new_password_ = Edit(user_panel_, "DBEdit_Passwd");
  new_password_->setEchoMode(QLineEdit::Password);
  repeat_ = Edit(user_panel_, "Edit_Repeat");
  repeat_->setEchoMode(QLineEdit::Password);
  level_ = new RadioGroup(U("ระดับ"), {"1", "2", "3", "4", "5"}, user_panel_, 5);
  level_->setObjectName("DBRadioGroup1");
  auto* sale_row = new QHBoxLayout;
  sale_row->addWidget(per_no_);
  sale_row->addWidget(sale_name_, 1);
  find_ = Button(user_panel_, "Button_Find", "ค้น");
  sale_row->addWidget(find_);
  users->addRow(U("รหัสพนักงาน"), sale_row);
  users->addRow(U("ชื่อ"), name_);
  users->addRow(U("User Name"), usrname_);
  users->addRow(U("Password"), new_password_);
  users->addRow(U("Password อีกครั้ง"), repeat_);
  users->addRow(level_);
  auto* actions = new QHBoxLayout;
  add_ = Button(user_panel_, "Button_Add", "เพิ่ม");
  edit_ = Button(user_panel_, "Button_Edit", "แก้ไข");
  save_ = Button(user_panel_, "Button_Save", "บันทึก");
  cancel_ = Button(user_panel_, "Button_Cancel", "ยกเลิก");
  navigator_ = new Navigator(user_panel_);
  navigator_->setObjectName("DBNavigator1");
  for (QWidget* w : std::initializer_list<QWidget*>{add_, edit_, save_, cancel_, navigator_})
    actions->addWidget(w);
  users->addRow(actions);
  layout->addWidget(user_panel_);
  user_panel_->hide();

  sale_panel_ = new QGroupBox(U("พนักงาน"), this);
  sale_panel_->setObjectName("SalePanel");
  auto* list = new QVBoxLayout(sale_panel_);
  search_by_ = new RadioGroup(U("ค้นโดย"), {U("รหัส"), U("ชื่อ")}, sale_panel_, 2);
  search_by_->setObjectName("RadioGroup_Search");
  search_by_->SetItemIndex(0);
  search_ = Edit(sale_panel_, "Edit_Search");
  // The list reads its rows through the window's store, a page at a time, as it is
  // scrolled or searched.
  sale_model_ = new SalespersonListModel(
      [this](int first, int count) -> std::optional<std::vector<Salesperson>> {
        std::vector<Salesperson> page;
        if (!data_ || !Guarded([&] { page = data_->SalespersonPage(first, count); }))
          return std::nullopt;
        return page;
      },
      this);
  sale_list_ = new QTableView(sale_panel_);
  sale_list_->setObjectName("DBGrid_Sale");
  sale_list_->setModel(sale_model_);
  sale_list_->verticalHeader()->hide();
  sale_list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  sale_list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  sale_list_->horizontalHeader()->setStretchLastSection(true);
  close_list_ = Button(sale_panel_, "Button_CloseList", "ปิด");
  list->addWidget(search_by_);
  list->addWidget(search_);
  list->addWidget(sale_list_);
  list->addWidget(close_list_);
  layout->addWidget(sale_panel_);
  sale_panel_->hide();

  connect(login_, &QPushButton::clicked, this, &Tpasswd_full::LoginClick);
  connect(go_to_work_, &QPushButton::clicked, this, &Tpasswd_full::GoToWorkClick);
  connect(logout_, &QPushButton::clicked, this, &Tpasswd_full::LogoutClick);
  connect(add_, &QPushButton::clicked, this, &Tpasswd_full::AddClick);
  connect(edit_, &QPushButton::clicked, this, &Tpasswd_full::EditClick);
  connect(save_, &QPushButton::clicked, this, &Tpasswd_full::SaveClick);
  connect(cancel_, &QPushButton::clicked, this, &Tpasswd_full::CancelClick);
  connect(find_, &QPushButton::clicked, this, &Tpasswd_full::FindClick);
  connect(close_list_, &QPushButton::clicked, this, &Tpasswd_full::CloseListClick);
  connect(search_by_, &RadioGroup::ItemIndexChanged, search_, &QLineEdit::clear);
  connect(navigator_, &Navigator::Clicked, this, [this](Navigator::Button b) {
    if (!accounts_) return;
    const int current = accounts_->Current();
    const int last = static_cast<int>(accounts_->Users().size()) - 1;
    switch (b) {
      case Navigator::Button::First:
        MoveTo(0);
        break;
      case Navigator::Button::Prior:
        MoveTo(current - 1);
        break;
      case Navigator::Button::Next:
        MoveTo(current + 1);
        break;
      case Navigator::Button::Last:
        MoveTo(last);
        break;
    }
  });

  // The login part and the user panel each have their own order. Enter after the
  // password moves to "Login", where Enter presses it as on any button: a login by
  // keyboard is two Enters.
  new toolkit::forms::EnterFocusChain(this, {login_name_, password_, login_});
  // The account's order ends at the level choice: Enter there never reaches the login
  // fields, where a few more Enters would log the administrator out with an empty password.
  auto* account =
      new toolkit::forms::EnterFocusChain(this, {usrname_, new_password_, repeat_, level_});
  account->EndAt(level_);
  account->SetEnterAction(search_, [this] { SearchEnter(); });
  SetAccountButtons();
  SetAccountFieldsWritable(false);
}

void Tpasswd_full::LoginClick() {
  if (!logic_) return;
  const std::string name = S(login_name_->text());
  const std::string password = S(password_->text());
  password_->clear();
  const int level_before = Shared().gUserLevel;
  LoginResult result;
  // The accounts could not be read (another workstation's lock, a damaged file): nobody
  // was checked, so whoever was logged in stays so, with the windows they have open. A
  // damaged file is offered the repair here: the database tools need a login.
  bool damaged = false;
  if (!GuardedSeeingDamage([&] { result = logic_->Login(name, password); }, &damaged)) {
    Shared().gUserLevel = level_before;
    if (damaged && main_) RepairFromLogin();
    login_name_->setFocus();
    return;
  }
  if (result.outcome == LoginOutcome::NeedsNewPassword) {
    Ui().Message(U(kNewPasswordNeededMessage));
    std::optional<QString> fresh = Ui().Password(U("ตั้งรหัสผ่านใหม่"), U("รหัสผ่านใหม่"));
    std::optional<QString> repeat =
        fresh ? Ui().Password(U("ตั้งรหัสผ่านใหม่"), U("รหัสผ่านใหม่อีกครั้ง")) : std::nullopt;
    std::string message;
    bool changed = false;
    if (repeat && !Guarded([&] {
          changed = logic_->ChangePresetPassword(name, password, S(*fresh), S(*repeat), &result,
                                                 &message);
        }))
      message.clear();
    if (!changed) {
      if (!message.empty()) Ui().Message(Q(message));
      result = LoginResult{};
    }
  }
  if (result.outcome != LoginOutcome::LoggedIn) {
    Shared().gUserLevel = 0;
    // The previous user's windows must not stay usable after a failed login.
    if (main_) main_->LoginFailed(this);
    hello_->clear();
    salesperson_->clear();
    go_to_work_->hide();
    user_panel_->hide();
    login_name_->setFocus();
    ApplyLevel();
    return;
  }
  logged_in_ = result.user;
  if (main_) main_->UserLoggedIn(logged_in_.usrname, Shared().gUserLevel, this);
  if (!result.has_salesperson) {
    salesperson_->clear();
    hello_->clear();
    Ui().Message(U(kNoSalespersonMessage));
  } else {
    salesperson_->setText(Q(result.salesperson.sale_no + " : " + result.salesperson.sale_name));
    hello_->setText(U("Hello ") + Q(result.user.name));
    go_to_work_->show();
    go_to_work_->setFocus();
  }
  logout_->setEnabled(true);
  ApplyLevel();
}

void Tpasswd_full::RepairFromLogin() {
  // This window's own connection would hold the file the repair needs to itself.
  accounts_.reset();
  logic_.reset();
  data_.reset();
  main_->OfferRepair(LoginRepairQuestion(), this);
  Guarded([this] {
    data_ = OpenShellData(Shared().gDatabaseFile);
    if (!data_) return;
    logic_ = std::make_unique<LoginLogic>(*data_, Shared());
    accounts_ = std::make_unique<AccountEditor>(*logic_, *data_);
  });
}

void Tpasswd_full::ApplyLevel() {
  int level = Shared().gUserLevel;
  if (main_) main_->ApplyLevel(level);
  bool admin = MenuForLevel(level).user_panel;
  // A login, failed or not, reads the panel again or hides it: an add or edit left open
  // would then save what it shows over another account, or under the next admin's rights.
  EndAccountEntry();
  user_panel_->setVisible(admin);
  if (admin) ReloadUsers(logged_in_.usrname);
  FitFrame();
}

void Tpasswd_full::EndAccountEntry() {
  if (State() == EditState::Browsing) return;
  accounts_->Cancel();
  sale_panel_->hide();
  SetAccountFieldsWritable(false);
  ShowCurrentUser();
  SetAccountButtons();
}

void Tpasswd_full::FitFrame() {
  // The window grows and shrinks with its account and salesperson parts.
  adjustSize();
  auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget());
  if (!frame) return;
  frame->adjustSize();
  // Never past the main window's client area: the lower buttons must stay reachable.
  if (QMdiArea* area = frame->mdiArea()) {
    const QSize room = area->viewport()->size();
    frame->resize(frame->size().boundedTo(room));
    frame->move(std::clamp(frame->x(), 0, std::max(0, room.width() - frame->width())),
                std::clamp(frame->y(), 0, std::max(0, room.height() - frame->height())));
  }
}

void Tpasswd_full::GoToWorkClick() {
  login_name_->clear();
  password_->clear();
  if (logic_) logic_->GoToWork(logged_in_);
  close();
}

void Tpasswd_full::LogoutClick() {
  if (main_)
    main_->Logout(this);
  else
    Shared().gUserLevel = 0;
  close();
}

void Tpasswd_full::ReloadUsers(const std::string& select) {
  if (!accounts_) return;
  Guarded([&] { accounts_->Reload(select); });
  ShowCurrentUser();
  SetAccountButtons();
}

void Tpasswd_full::MoveTo(int index) {
  if (accounts_ && accounts_->MoveTo(index)) ShowCurrentUser();
}

void Tpasswd_full::ShowCurrentUser() {
  const int current = accounts_ ? accounts_->Current() : -1;
  const int count = accounts_ ? static_cast<int>(accounts_->Users().size()) : 0;
  const bool at_first = current <= 0;
  const bool at_last = current < 0 || current + 1 >= count;
  // A navigator button turned off under the focus hands it to the one that still moves
  // the other way, else to "เพิ่ม".
  const auto button = [this](Navigator::Button b) -> QWidget* { return navigator_->ButtonOf(b); };
  TurnKeepingFocus({{button(Navigator::Button::First), !at_first},
                    {button(Navigator::Button::Prior), !at_first},
                    {button(Navigator::Button::Next), !at_last},
                    {button(Navigator::Button::Last), !at_last}},
                   !at_first  ? button(Navigator::Button::Prior)
                   : !at_last ? button(Navigator::Button::Next)
                              : add_);
  navigator_->SetPosition(at_first, at_last);
  new_password_->clear();
  repeat_->clear();
  if (current < 0) return;
  const UserRecord& u = *accounts_->CurrentUser();
  per_no_->setText(Q(u.per_no));
  std::optional<Salesperson> s;
  if (data_) Guarded([&] { s = data_->FindSalesperson(u.per_no); });
  sale_name_->setText(s ? Q(s->sale_name) : QString());
  name_->setText(Q(u.name));
  usrname_->setText(Q(u.usrname));
  level_->SetItemIndex(u.level >= 1 && u.level <= 5 ? u.level - 1 : -1);
}

void Tpasswd_full::SetAccountButtons() {
  const bool browsing = State() == EditState::Browsing;
  // A button turned off under the focus hands it to "เพิ่ม" after an entry, to the entry's
  // first field as one starts.
  TurnKeepingFocus({{add_, browsing},
                    {edit_, browsing && accounts_ && accounts_->Current() >= 0},
                    {navigator_, browsing},
                    {save_, !browsing},
                    {cancel_, !browsing},
                    {find_, !browsing}},
                   browsing ? static_cast<QWidget*>(add_) : per_no_);
}

void Tpasswd_full::SetAccountFieldsWritable(bool writable) {
  for (QLineEdit* e : {name_, usrname_, new_password_, repeat_}) e->setReadOnly(!writable);
  if (!writable) new_password_->setPlaceholderText({});
  level_->setEnabled(writable);
}

void Tpasswd_full::AddClick() {
  if (!accounts_ || !MayManageAccounts(Shared().gUserLevel)) return;
  accounts_->StartAdd();
  level_->SetItemIndex(4);
  for (QLineEdit* e : {per_no_, sale_name_, name_, usrname_, new_password_, repeat_}) e->clear();
  // A new account has no password to keep.
  new_password_->setPlaceholderText({});
  SetAccountButtons();
  SetAccountFieldsWritable(true);
  per_no_->setFocus();
}

void Tpasswd_full::EditClick() {
  if (!accounts_ || !MayManageAccounts(Shared().gUserLevel)) return;
  bool started = false;
  Guarded([&] { started = accounts_->StartEdit(); });
  if (!started) {
    // Gone at another workstation: the accounts as stored are shown.
    ShowCurrentUser();
    SetAccountButtons();
    return;
  }
  new_password_->setPlaceholderText(U(kKeepPasswordHint));
  ShowCurrentUser();
  SetAccountButtons();
  SetAccountFieldsWritable(true);
}

void Tpasswd_full::SaveClick() {
  if (State() == EditState::Browsing || !MayManageAccounts(Shared().gUserLevel)) return;
  LoginLogic::AccountForm form;
  form.per_no = S(per_no_->text());
  form.name = S(name_->text());
  form.usrname = S(usrname_->text());
  form.password = S(new_password_->text());
  form.repeat = S(repeat_->text());
  form.level = level_->ItemIndex() + 1;
  if (form.level < 1) form.level = 5;
  std::string message;
  bool refused = false;
  const int level_before = Shared().gUserLevel;
  // A failed write keeps the account in editing with what was typed; a write whose
  // re-read failed is saved all the same.
  Guarded([&] { refused = !accounts_->Save(form, &message); });
  if (refused && !message.empty()) Ui().Message(Q(message), MessageKind::Warning);
  if (Shared().gUserLevel != level_before) {
    // The session's own account was saved with another level, or its rights were found
    // withdrawn: the menus and this panel follow at once.
    accounts_->Cancel();
    SetAccountFieldsWritable(false);
    ApplyLevel();
    return;
  }
  if (State() != EditState::Browsing) {
    if (message == kPasswordMismatchMessage || message == kPasswordRequiredMessage)
      new_password_->setFocus();
    return;
  }
  SetAccountFieldsWritable(false);
  ShowCurrentUser();
  SetAccountButtons();
}

void Tpasswd_full::CancelClick() {
  if (accounts_) accounts_->Cancel();
  SetAccountFieldsWritable(false);
  ShowCurrentUser();
  SetAccountButtons();
}

void Tpasswd_full::FindClick() {
  if (!data_) return;
  sale_model_->Restart();
  // On the account's salesperson (read down to it), else on the first row. Codes are
  // stored as typed, so "AB12" and "ab12" may be two salespersons: the one whose code is
  // exactly the account's, asked of the table first so that the list is read no further
  // than its row; only when none is, the first whose code differs in letter case alone.
  const std::string per_no = S(per_no_->text());
  int at = 0;
  if (!per_no.empty()) {
    std::optional<Salesperson> exact;
    if (!Guarded([&] { exact = data_->FindSalesperson(per_no); })) return;
    const std::string folded = FoldCase(per_no);
    at = exact ? sale_model_->FindRow([&](const Salesperson& s) { return s.sale_no == per_no; })
               : sale_model_->FindRow(
                     [&](const Salesperson& s) { return FoldCase(s.sale_no) == folded; });
  } else if (sale_model_->canFetchMore({}))
    sale_model_->fetchMore({});
  // A list that could not be read stays closed; the failure has been shown.
  if (sale_model_->ReadFailed()) return;
  if (sale_model_->rowCount() > 0) sale_list_->selectRow(std::max(at, 0));
  // The list stands in place of the account fields while it is open, so the window keeps
  // its height. The focus goes to its search before the buttons and the fields go.
  sale_panel_->show();
  search_->setFocus();
  for (QPushButton* b : {add_, edit_, save_, cancel_, find_}) b->setEnabled(false);
  user_panel_->hide();
  FitFrame();
}

void Tpasswd_full::SearchEnter() {
  const std::string typed = S(search_->text());
  const bool by_name = search_by_->ItemIndex() == 1;
  // The first row whose code or name begins with the text, as typed (case counts).
  const int row = sale_model_->FindRow([&](const Salesperson& s) {
    return (by_name ? s.sale_name : s.sale_no).compare(0, typed.size(), typed) == 0;
  });
  if (row >= 0) sale_list_->selectRow(row);
  close_list_->setFocus();
}

void Tpasswd_full::CloseListClick() {
  const int row = sale_list_->currentIndex().row();
  if (row >= 0) {
    const Salesperson s = sale_model_->RowAt(row);
    per_no_->setText(Q(s.sale_no));
    sale_name_->setText(Q(s.sale_name));
  }
  // The entry goes on at its next field, given the focus before the list that holds it
  // goes: Qt would pass it along the tab order into the login fields.
  user_panel_->show();
  find_->setEnabled(true);
  save_->setEnabled(true);
  cancel_->setEnabled(true);
  if (Holds(sale_panel_, window()->focusWidget())) name_->setFocus(Qt::OtherFocusReason);
  sale_panel_->hide();
  FitFrame();
}

}  // namespace app::shell
