#include "app/shell/login_logic.h"

#include "app/shell/password_hash.h"

namespace app::shell {

LoginResult LoginLogic::Login(const std::string& name, const std::string& password) {
  shared_.gUserLevel = 0;
  LoginResult result;
  std::optional<UserRecord> user = data_.FindUser(name);
  if (!user || !VerifyPassword(password, user->passwd)) return result;
  result.user = *user;
  // An account saved without a password before passwords were required gets one now.
  if (user->passwd_reset || password.empty()) {
    result.outcome = LoginOutcome::NeedsNewPassword;
    return result;
  }
  return Finish(*user, name);
}

LoginResult LoginLogic::Finish(const UserRecord& user, const std::string& typed_name) {
  LoginResult result;
  result.user = user;
  result.outcome = LoginOutcome::LoggedIn;
  shared_.gUserName = typed_name;
  shared_.gAccountName = user.usrname;
  shared_.gAccountPasswd = user.passwd;
  shared_.gUserLevel = user.level >= 1 && user.level <= 5 ? user.level : 0;
  if (std::optional<Salesperson> s = data_.FindSalesperson(user.per_no)) {
    result.has_salesperson = true;
    result.salesperson = *s;
    shared_.gSalespersonNo = s->sale_no;
    shared_.gSalespersonName = s->sale_name;
  }
  return result;
}

bool LoginLogic::ChangePresetPassword(const std::string& name, const std::string& old_password,
                                      const std::string& new_password, const std::string& repeat,
                                      LoginResult* result, std::string* message) {
  std::optional<UserRecord> user = data_.FindUser(name);
  if (!user || !VerifyPassword(old_password, user->passwd)) {
    *message = "";
    return false;
  }
  if (new_password != repeat) {
    *message = kPasswordMismatchMessage;
    return false;
  }
  if (new_password.empty() || new_password == old_password) {
    *message = kNewPasswordRulesMessage;
    return false;
  }
  UserRecord changed = *user;
  changed.passwd = HashPassword(new_password);
  changed.passwd_reset = false;
  // Under the accounts' lock, over the account whose password was just checked: a level
  // or password saved elsewhere meanwhile is not undone.
  if (data_.WriteAccount(SessionAccount{}, user, changed) != AccountWrite::Written) {
    *message = kChangedElsewhereMessage;
    return false;
  }
  *result = Finish(changed, name);
  return true;
}

void LoginLogic::GoToWork(const UserRecord& user) {
  shared_.gLoginEmployeeNo = user.per_no;
  shared_.gUserName.clear();
}

bool LoginLogic::SaveAccount(const std::optional<UserRecord>& read, const AccountForm& form,
                             std::string* message) {
  message->clear();
  if (form.usrname.empty()) return false;
  const bool adding = !read;
  std::optional<UserRecord> same = data_.FindUser(form.usrname);
  bool taken = same && (adding || FoldCase(same->usrname) != FoldCase(read->usrname));
  if (taken) {
    *message = kDuplicateUserMessage;
    return false;
  }
  if (form.password != form.repeat) {
    *message = kPasswordMismatchMessage;
    return false;
  }
  // The account as read, hash and all: the write compares it whole with the account as
  // stored under the accounts' lock, so a kept hash is the one stored at the write.
  UserRecord user = adding ? UserRecord() : *read;
  const bool keeps_password = !adding && form.password.empty();
  if (form.password.empty() && (adding || user.passwd.empty() || VerifyPassword("", user.passwd))) {
    *message = kPasswordRequiredMessage;
    return false;
  }
  if (!adding && user.level == 1 && form.level != 1) {
    bool another_admin = false;
    for (const UserRecord& u : data_.Users())
      another_admin |= u.level == 1 && FoldCase(u.usrname) != FoldCase(user.usrname);
    if (!another_admin) {
      *message = kLastAdminMessage;
      return false;
    }
  }
  user.per_no = form.per_no;
  user.name = form.name;
  user.usrname = form.usrname;
  user.level = form.level;
  if (!keeps_password) user.passwd = HashPassword(form.password);
  // The administrator who typed it knows the password: the account chooses its own at its
  // first login, as the preset administrator does.
  if (adding) user.passwd_reset = true;
  // Decided again over the accounts as stored, inside the write's transaction: the saving
  // administrator may have been demoted, or another one demoted, since the form was read.
  switch (data_.WriteAccount(SessionOf(shared_), read, user)) {
    case AccountWrite::Written:
      break;
    case AccountWrite::RightsWithdrawn:
      // The session loses the rights it still showed; the window applies level 0.
      shared_.gUserLevel = 0;
      *message = kRightsWithdrawnMessage;
      return false;
    case AccountWrite::NameTaken:
      *message = kDuplicateUserMessage;
      return false;
    case AccountWrite::LastAdmin:
      *message = kLastAdminMessage;
      return false;
    case AccountWrite::Gone:
    case AccountWrite::Changed:
      *message = kChangedElsewhereMessage;
      return false;
  }
  // The session's own account: its rights follow what was saved.
  if (!adding && !shared_.gAccountName.empty() &&
      FoldCase(read->usrname) == FoldCase(shared_.gAccountName)) {
    shared_.gAccountName = user.usrname;
    shared_.gAccountPasswd = user.passwd;
    shared_.gUserLevel = user.level;
  }
  return true;
}

}  // namespace app::shell
