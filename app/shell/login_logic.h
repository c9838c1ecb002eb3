#pragma once
// Logging in and keeping the user accounts, without widgets.
//
// A login finds the account whose whole name equals the typed one ignoring letter case
// and checks the typed password against the stored salted hash (case matters). An
// account whose password was preset (PASSWD_RESET: the preset administrator and every
// account an administrator adds, so that nobody else knows its password) or is empty
// gets its level only after a new password is chosen. Every account has a password, and
// at least one account keeps level 1, so that the accounts can always be managed. Passwords are never kept, shown or logged; the accounts hold only
// their hashes. User names are unique ignoring case, compared whole, on add and on edit.
#include <optional>
#include <string>

#include "app/shell/shared_state.h"
#include "app/shell/shell_data.h"

namespace app::shell {

// Messages of the login window.
inline constexpr const char* kNoSalespersonMessage = "ยังไม่ได้กำหนดพนักงาน...";
inline constexpr const char* kDuplicateUserMessage = "มี Username นี้อยู่แล้ว กรุณาเปลี่ยนใหม่...";
inline constexpr const char* kPasswordMismatchMessage = "รหัสไม่เหมือนกัน ลองอีกครั้ง";
inline constexpr const char* kNewPasswordNeededMessage =
    "รหัสผ่านนี้เป็นรหัสเริ่มต้น กรุณาตั้งรหัสผ่านใหม่ก่อนใช้งาน";
inline constexpr const char* kNewPasswordRulesMessage = "รหัสผ่านใหม่ต้องไม่ว่าง และต้องไม่ซ้ำกับรหัสเดิม";
inline constexpr const char* kPasswordRequiredMessage =
    "ผู้ใช้ทุกคนต้องมีรหัสผ่าน กรุณาใส่รหัสผ่านและใส่ซ้ำอีกครั้ง";
// The password field's hint while an account is edited (never while one is added).
inline constexpr const char* kKeepPasswordHint = "(เว้นว่างไว้ = ใช้รหัสเดิม)";
inline constexpr const char* kLastAdminMessage =
    "ต้องมีผู้ใช้ระดับ 1 (Admin) อย่างน้อยหนึ่งคนเสมอ ผู้ใช้นี้เป็น Admin คนสุดท้าย จึงเปลี่ยนระดับไม่ได้";

enum class LoginOutcome {
  Failed,            // unknown user or wrong password: level 0
  NeedsNewPassword,  // right preset password: call ChangePresetPassword before use
  LoggedIn,          // level set
};

struct LoginResult {
  LoginOutcome outcome = LoginOutcome::Failed;
  UserRecord user;  // the account (its hash stays inside the logic's callers)
  bool has_salesperson = false;
  Salesperson salesperson;
};

class LoginLogic {
 public:
  LoginLogic(ShellData& data, SharedState& shared) : data_(data), shared_(shared) {}

  // Sets gUserLevel to 0 first; on success gUserName, gUserLevel and the salesperson.
  LoginResult Login(const std::string& name, const std::string& password);
  // Completes a NeedsNewPassword login: stores the new password's hash, clears the
  // preset flag and logs the user in. False (and nothing stored) when the new password is
  // empty, differs from its repeat, or equals the old one; message tells which. The
  // account is written only while it is still as read when the old password was checked
  // (kChangedElsewhereMessage otherwise).
  bool ChangePresetPassword(const std::string& name, const std::string& old_password,
                            const std::string& new_password, const std::string& repeat,
                            LoginResult* result, std::string* message);

  // The go-to-work button: the user's employee number, and no user name.
  void GoToWork(const UserRecord& user);

  // Saving the account form over read, the account as the window read it (nullopt: a new
  // account). A new account needs a password and must change it at its first login; an
  // empty password when editing keeps the stored one (unless that is empty). A change that
  // would leave no level-1 account is refused, and so is one over an account another
  // workstation changed, renamed or made anew since the read (kChangedElsewhereMessage:
  // nothing written). Returns false with a message when refused; an empty user name is
  // refused without a message.
  struct AccountForm {
    std::string per_no, name, usrname, password, repeat;
    int level = 5;
  };
  bool SaveAccount(const std::optional<UserRecord>& read, const AccountForm& form,
                   std::string* message);

 private:
  LoginResult Finish(const UserRecord& user, const std::string& typed_name);

  ShellData& data_;
  SharedState& shared_;
};

}  // namespace app::shell
