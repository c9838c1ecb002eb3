/*
 * Decides whether a save may go ahead, working on records already read, and opens a window's data
 * through an installed factory. The account rules are plain functions over the stored accounts, so
 * an implementation can apply them inside its own transaction. A refused right in
 * StoredAccountAllows also withdraws the session's rights in the shared state.
 */
#include "app/shell/shell_data.h"

#include "app/shell/menu_rights.h"

namespace app::shell {
namespace {

ShellDataFactory& Factory() {
  static ShellDataFactory factory;
  return factory;
}

}  // namespace

void SetShellDataFactory(ShellDataFactory factory) { Factory() = std::move(factory); }

std::unique_ptr<ShellData> OpenShellData(const std::string& database_file) {
  if (!Factory()) return nullptr;
  return Factory()(database_file);
}

// Only the columns in values count, so a change elsewhere in the row does not block the save. A
// missing column equals an empty one.
bool UnchangedSince(const Row& read, const Row& stored, const Row& values) {
  auto value = [](const Row& row, const std::string& column) {
    auto it = row.find(column);
    return it == row.end() ? std::string() : it->second;
  };
  for (const auto& [column, written] : values)
    if (value(read, column) != value(stored, column)) return false;
  return true;
}

SessionAccount SessionOf(const SharedState& shared) {
  return {shared.gAccountName, shared.gAccountPasswd};
}

bool StillGranted(const std::optional<UserRecord>& stored, const SessionAccount& session,
                  LevelRight right) {
  return stored && FoldCase(stored->usrname) == FoldCase(session.name) &&
         stored->passwd == session.passwd && right(stored->level);
}

// The checks run in order and the first that fails is the answer: the saver's right, the edited
// account, the name, then the last administrator.
AccountWrite DecideAccountWrite(const std::vector<UserRecord>& stored, const SessionAccount& by,
                                const std::optional<UserRecord>& read, const UserRecord& user) {
  auto find = [&](const std::string& name) -> std::optional<UserRecord> {
    for (const UserRecord& u : stored)
      if (FoldCase(u.usrname) == FoldCase(name)) return u;
    return std::nullopt;
  };
  if (!by.name.empty() && !StillGranted(find(by.name), by, MayManageAccounts))
    return AccountWrite::RightsWithdrawn;
  const bool adding = !read;
  std::optional<UserRecord> old;
  if (!adding) {
    old = find(read->usrname);
    if (!old) return AccountWrite::Gone;
    // A level, password or name saved elsewhere since the read would be undone by this
    // write, and an account made anew under the name would take the one read's rights.
    if (!(*old == *read)) return AccountWrite::Changed;
  }
  std::optional<UserRecord> same = find(user.usrname);
  // Changing "ann" to "Ann" finds the account being edited, which is no clash; a new account
  // clashes with any match.
  if (same && (adding || FoldCase(same->usrname) != FoldCase(old->usrname)))
    return AccountWrite::NameTaken;
  // Matters only when a level-1 account is given another level: with a second level-1 account
  // stored, the change passes.
  if (old && old->level == 1 && user.level != 1) {
    bool another_admin = false;
    for (const UserRecord& u : stored)
      another_admin |= u.level == 1 && FoldCase(u.usrname) != FoldCase(old->usrname);
    if (!another_admin) return AccountWrite::LastAdmin;
  }
  return AccountWrite::Written;
}

bool StoredAccountAllows(ShellData* data, LevelRight right) {
  const SessionAccount session = SessionOf(Shared());
  if (session.name.empty() || !data) return true;
  std::optional<UserRecord> stored;
  try {
    stored = data->FindUser(session.name);
  } catch (const std::exception&) {
    return true;
  }
  if (StillGranted(stored, session, right)) return true;
  WithdrawRights();
  return false;
}

// This version reads, decides and writes in separate calls without a transaction of its own.
AccountWrite ShellData::WriteAccount(const SessionAccount& by,
                                     const std::optional<UserRecord>& read,
                                     const UserRecord& user) {
  const AccountWrite decided = DecideAccountWrite(Users(), by, read, user);
  if (decided != AccountWrite::Written) return decided;
  if (!read)
    InsertUser(user);
  else
    UpdateUser(read->usrname, user);
  return decided;
}

std::string FoldCase(const std::string& text) {
  std::string folded = text;
  // Bytes outside A to Z stay as they are, so UTF-8 Thai text passes through unchanged.
  for (char& c : folded)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return folded;
}

}  // namespace app::shell
