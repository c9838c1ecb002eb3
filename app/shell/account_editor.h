#pragma once
// The user accounts as the login window keeps them (level 1 only), without widgets: the
// accounts in key order, the one in view and the edit state. Store errors pass through;
// the state changes only after a write succeeded, so a failed save leaves the entry as it
// was typed for another try.
#include <string>
#include <vector>

#include "app/shell/edit_state.h"
#include "app/shell/login_logic.h"

namespace app::shell {

class AccountEditor {
 public:
  explicit AccountEditor(LoginLogic& logic, ShellData& data) : logic_(logic), data_(data) {}

  EditState State() const { return state_; }
  const std::vector<UserRecord>& Users() const { return users_; }
  // The account in view; -1 when there is none.
  int Current() const { return current_; }
  const UserRecord* CurrentUser() const;

  // Reads the accounts again, with the one named select (letter case ignored) in view,
  // else the first. The list is empty while the read fails. An open add or edit ends
  // unwritten: what is in view is always the account a save would write.
  void Reload(const std::string& select);
  // While browsing, puts the account at index (kept within the list) in view; false when
  // not browsing or there is none.
  bool MoveTo(int index);
  void StartAdd();
  // Editing the account in view, read again as it is stored now (the account in view
  // takes it); false without an account in view or when it no longer exists (the list is
  // read again).
  bool StartEdit();
  // Checks and writes the form as LoginLogic::SaveAccount does, over the account as
  // StartEdit read it; false with its message when refused. A save that wrote returns to
  // browsing with the saved account in view; so does one refused because another
  // workstation changed the account meanwhile, with the account as stored in view.
  bool Save(const LoginLogic::AccountForm& form, std::string* message);
  void Cancel();

 private:
  LoginLogic& logic_;
  ShellData& data_;
  EditState state_ = EditState::Browsing;
  std::vector<UserRecord> users_;
  int current_ = -1;
  UserRecord read_;  // the account as it was when the edit began
};

}  // namespace app::shell
