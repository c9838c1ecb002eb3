#pragma once
// The narrow data interface of the shell's windows: the settings row, the users and the
// salespersons. The SQL layer implements it over the window's own connection (one object
// per window, as each window has its own database component); tests and the offscreen
// screenshots use MemoryShellData. The shell never builds SQL from typed values.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/shared_state.h"

namespace app::shell {

// A row as column (upper case) -> value as text.
using Row = std::map<std::string, std::string>;

// What a register or settings save says when another workstation saved the row after this
// window read it: nothing is written, and the window shows the row as it is stored now.
inline constexpr const char* kChangedElsewhereMessage =
    "ข้อมูลนี้ถูกแก้ไขจากเครื่องอื่นแล้ว\nหน้าจอแสดงข้อมูลล่าสุดแล้ว กรุณาแก้ไขใหม่อีกครั้ง";

// True when stored still holds, in every column that values writes, what read holds: the
// row as a window read it is still the stored one as far as the save is concerned.
bool UnchangedSince(const Row& read, const Row& stored, const Row& values);

struct UserRecord {
  std::string usrname;
  std::string passwd;  // the stored hash, never a password
  std::string name;
  std::string position;
  int level = 0;  // AC1
  std::string per_no;
  bool passwd_reset = false;

  // Whole records: an account save compares the account as stored with the one its window
  // read in every field. Every stored hash has a salt drawn fresh when it was made, so an
  // account made anew under a reused name never equals the one read, even with the same
  // password, level and salesperson.
  bool operator==(const UserRecord&) const = default;
};

// The session's account as it logged in (SharedState's gAccountName and gAccountPasswd).
struct SessionAccount {
  std::string name;    // as stored; empty when no account stands behind the session
  std::string passwd;  // the stored hash at login
};
SessionAccount SessionOf(const SharedState& shared);

// A right by level, as menu_rights.h decides them.
using LevelRight = bool (*)(int level);
// Whether the account as stored still grants the session the right: it still exists under
// the session's name, its password is still the one the session logged in with, and its
// level has the right. nullopt stored: the account was deleted.
bool StillGranted(const std::optional<UserRecord>& stored, const SessionAccount& session,
                  LevelRight right);

// What a save of an account found, the accounts as stored deciding.
enum class AccountWrite {
  Written,
  RightsWithdrawn,  // the saving account may no longer keep accounts
  NameTaken,        // another account has the name (letter case ignored)
  LastAdmin,        // the change would leave no level-1 account
  Gone,             // the edited account no longer exists
  Changed,          // the edited account is no longer as read: saved elsewhere, or made anew
};
// The decision over the accounts as stored: by saves user, replacing the account read
// (the account as the window read it; nullopt: a new account). The account stored under
// read's name must still equal read in every field.
AccountWrite DecideAccountWrite(const std::vector<UserRecord>& stored, const SessionAccount& by,
                                const std::optional<UserRecord>& read, const UserRecord& user);

struct Salesperson {
  std::string sale_no;
  std::string sale_name;
};

class ShellData {
 public:
  virtual ~ShellData() = default;

  // The first row of prismsys; throws std::runtime_error when there is none.
  virtual Row SettingsRow() = 0;
  // Writes the given columns of the row whose OF_NO is of_no; others stay. Only while the
  // row still holds in those columns what read (the row as the window read it) holds:
  // compared in the save's transaction; false, and nothing written, when it does not.
  virtual bool UpdateSettingsRow(const std::string& of_no, const Row& values,
                                 const Row& read) = 0;

  // Users in key order.
  virtual std::vector<UserRecord> Users() = 0;
  // The user whose whole name equals name ignoring letter case.
  virtual std::optional<UserRecord> FindUser(const std::string& name) = 0;
  // Throws std::runtime_error when the name is taken (ignoring case).
  virtual void InsertUser(const UserRecord& user) = 0;
  // Replaces the user named old_name; throws when the new name is another user's.
  virtual void UpdateUser(const std::string& old_name, const UserRecord& user) = 0;
  // The user panel's save: inserts user (read nullopt) or replaces the account read, only
  // when DecideAccountWrite over the accounts as stored says Written. The SQL layer
  // decides and writes in one transaction that holds the accounts' write lock, so two
  // administrators demoting each other at once cannot both succeed, and another
  // workstation's change of the account between the read and the write is never undone.
  // An empty by.name saves without the saving account's check (the first password change).
  virtual AccountWrite WriteAccount(const SessionAccount& by,
                                    const std::optional<UserRecord>& read,
                                    const UserRecord& user);

  virtual std::optional<Salesperson> FindSalesperson(const std::string& sale_no) = 0;
  // A page of the salesperson list (every salesperson's number and name, in number order):
  // at most count rows from the first-th (from 0); fewer only at the end of the list.
  virtual std::vector<Salesperson> SalespersonPage(int first, int count) = 0;

  // Whether the file read opened for reading only, this user not allowed to write it:
  // nothing can be saved into it. False before anything was read.
  virtual bool ReadOnly() { return false; }
};

// Before an action that cannot run in a transaction (the database tools): whether the
// session's account as read through data still grants right. True without a session
// account, without data, or when the accounts cannot be read (a damaged file is what the
// tools mend: the session's level decides then). False after WithdrawRights.
bool StoredAccountAllows(ShellData* data, LevelRight right);

// Opens the data of a database file for one window. Installed by the SQL layer.
using ShellDataFactory = std::function<std::unique_ptr<ShellData>(const std::string& file)>;
void SetShellDataFactory(ShellDataFactory factory);
// A new connection to the data, or nullptr when no data layer is installed.
std::unique_ptr<ShellData> OpenShellData(const std::string& database_file);

// ASCII case folding, as the engine compares user names (Thai has no case).
std::string FoldCase(const std::string& text);

}  // namespace app::shell
