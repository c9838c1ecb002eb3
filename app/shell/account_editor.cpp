#include "app/shell/account_editor.h"

#include <algorithm>

namespace app::shell {

const UserRecord* AccountEditor::CurrentUser() const {
  return current_ < 0 ? nullptr : &users_[static_cast<size_t>(current_)];
}

void AccountEditor::Reload(const std::string& select) {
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
  state_ = EditState::Editing;
  return true;
}

bool AccountEditor::Save(const LoginLogic::AccountForm& form, std::string* message) {
  message->clear();
  if (state_ == EditState::Browsing) return false;
  const bool adding = state_ == EditState::Adding;
  const std::string old_name = !adding && CurrentUser() ? CurrentUser()->usrname : "";
  if (!logic_.SaveAccount(adding ? "add" : "edit", old_name, form, message)) return false;
  state_ = EditState::Browsing;
  Reload(form.usrname);
  return true;
}

void AccountEditor::Cancel() { state_ = EditState::Browsing; }

}  // namespace app::shell
