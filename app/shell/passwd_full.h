#pragma once
// Tpasswd_full: the login window. The upper part logs a user in or out and switches the
// main window's menus by the user's level; level-1 users also keep the user accounts in
// the lower part. Passwords are typed masked and never shown, not even an account's own.
#include <QWidget>
#include <memory>

#include "app/shell/account_editor.h"
#include "app/shell/login_logic.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace toolkit::forms {
class Navigator;
class RadioGroup;
}  // namespace toolkit::forms

namespace app::shell {

class TMAIN;
class SalespersonListModel;

class Tpasswd_full : public QWidget {
  Q_OBJECT

 public:
  // main: the main window whose menus the login switches (may be null in tests of the
  // account part alone).
  explicit Tpasswd_full(TMAIN* main, QWidget* parent = nullptr);
  ~Tpasswd_full() override;

  // Handlers.
  void LoginClick();
  void GoToWorkClick();
  void LogoutClick();
  void AddClick();
  void EditClick();
  void SaveClick();
  void CancelClick();
  void FindClick();
  void CloseListClick();
  void SearchEnter();
  void MoveTo(int index);  // the account list's current row

  EditState State() const { return accounts_ ? accounts_->State() : EditState::Browsing; }

 private:
  void BuildUi();
  void ReloadUsers(const std::string& select);
  void ShowCurrentUser();
  void SetAccountButtons();
  void SetAccountFieldsWritable(bool writable);
  void ApplyLevel();
  // Cancels an open add or edit (nothing written) and closes the salesperson list.
  void EndAccountEntry();
  void FitFrame();
  // The login met damage: the repair is offered with this window's connection let go,
  // and the connection taken again after it.
  void RepairFromLogin();

  TMAIN* main_;
  std::unique_ptr<ShellData> data_;
  std::unique_ptr<LoginLogic> logic_;
  std::unique_ptr<AccountEditor> accounts_;
  UserRecord logged_in_;

  QLineEdit* login_name_ = nullptr;
  QLineEdit* password_ = nullptr;
  QPushButton* login_ = nullptr;
  QPushButton* go_to_work_ = nullptr;
  QPushButton* logout_ = nullptr;
  QLabel* hello_ = nullptr;
  QLabel* salesperson_ = nullptr;
  QGroupBox* user_panel_ = nullptr;
  QLineEdit* per_no_ = nullptr;
  QLineEdit* sale_name_ = nullptr;
  QLineEdit* name_ = nullptr;
  QLineEdit* usrname_ = nullptr;
  QLineEdit* new_password_ = nullptr;
  QLineEdit* repeat_ = nullptr;
  toolkit::forms::RadioGroup* level_ = nullptr;
  toolkit::forms::Navigator* navigator_ = nullptr;
  QPushButton* add_ = nullptr;
  QPushButton* edit_ = nullptr;
  QPushButton* save_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* find_ = nullptr;
  QGroupBox* sale_panel_ = nullptr;
  QTableView* sale_list_ = nullptr;
  SalespersonListModel* sale_model_ = nullptr;
  QLineEdit* search_ = nullptr;
  toolkit::forms::RadioGroup* search_by_ = nullptr;
  QPushButton* close_list_ = nullptr;
};

}  // namespace app::shell
