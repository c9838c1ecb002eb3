#include "app/shell/account_editor.h"

#include <algorithm>

namespace app::shell {

const UserRecord* AccountEditor::CurrentUser() const {
  return current_ < 0 ? nullptr : &users_[static_cast<size_t>(current_)];
}

void AccountEditor::Reload(const std::string& select) {
  // The account in view changes under an open entry: it ends unwritten.
  state_ = EditState::Browsing;
  users_.clear();
  current_ = -1;
  users_ = data_.Users();
  if (!users_.empty()) current_ = 0;
  for (size_t i = 0; i < users_.size(); ++i)
    if (FoldCase(users_[i].usrname) == FoldCase(select)) current_ = static_cast<int>(i);
}

bool AccountEditor::MoveTo(int index) {
  if (state_ != EditState::Browsing || users_.empty()) return false;
  current_ = std::clamp(index, 0, static_cast<int>(users_.size()) - 1);
  return true;
}

void AccountEditor::StartAdd() { state_ = EditState::Adding; }

bool AccountEditor::StartEdit() {
  if (current_ < 0) return false;
  const std::string name = CurrentUser()->usrname;
  // The account as it is stored now: what the fields show and what the save compares with.
  std::optional<UserRecord> stored = data_.FindUser(name);
  if (!stored) {
    Reload(name);  // gone at another workstation
    return false;
  }
  users_[static_cast<size_t>(current_)] = *stored;
  read_ = *stored;
  state_ = EditState::Editing;
  return true;
}

bool AccountEditor::Save(const LoginLogic::AccountForm& form, std::string* message) {
  message->clear();
  if (state_ == EditState::Browsing) return false;
  const bool adding = state_ == EditState::Adding;
  const std::optional<UserRecord> read = adding ? std::nullopt : std::optional(read_);
  if (!logic_.SaveAccount(read, form, message)) {
    if (*message == kChangedElsewhereMessage) {
      // Saved, renamed or made anew at another workstation since the edit began: nothing
      // was written, and the account is shown as it is stored.
      state_ = EditState::Browsing;
      Reload(read_.usrname);
    }
    return false;
  }
  state_ = EditState::Browsing;
  Reload(form.usrname);
  return true;
}

void AccountEditor::Cancel() { state_ = EditState::Browsing; }

}  // namespace app::shell
