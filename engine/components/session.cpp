/*
 * Ties databases and datasets to named sessions and controls when a session is active. A component
 * owner (a form or data module) groups sessions, databases and datasets, and a session that names
 * itself passes its name on to the other components of its owner. Opening a database by name locks
 * the session, activates it if needed, and finds or makes the database; each successful
 * OpenDatabase is to be matched by a CloseDatabase, which may free a database the session made.
 * databases_ holds plain pointers to every database of a session, while made_ owns just those it
 * created. The session list supplies the default session, the lookup by name, the automatic
 * numbers and the one recursive lock that sessions share.
 */
#include "engine/components/session.h"

#include <algorithm>

#include "engine/components/components.h"
#include "engine/components/database.h"
#include "engine/components/dataset.h"
#include "engine/core/base/error_codes.h"
#include "engine/core/base/scope_guard.h"
#include "engine/core/base/vel_exception.h"
#include "platform/dataset/fields.h"

namespace vel {

using platform::dataset::EDatabaseError;
using platform::dataset::SameName;

namespace {

template <typename T>
void EraseFrom(std::vector<T*>& list, T* item) {
  list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

}  // namespace

// ---- TVelComponentOwner

TVelComponentOwner::~TVelComponentOwner() {
  // A component that outlives its owner must not keep its address: a later owner made at
  // the same place would take it for one of its own.
  for (TVelSession* s : sessions_) s->owner_ = nullptr;
  for (TVelDatabase* db : databases_) {
    db->component_owner_ = nullptr;
    // Owner can be set apart from component_owner_, so it is cleared only while it still names
    // this object.
    if (db->Owner == this) db->Owner = nullptr;
  }
  for (TVelDataSet* ds : datasets_) {
    ds->component_owner_ = nullptr;
    if (ds->Owner == this) ds->Owner = nullptr;
  }
}

TVelSession* TVelComponentOwner::AutoNamedSession() const {
  for (TVelSession* s : sessions_)
    if (s->AutoSessionName()) return s;
  return nullptr;
}

// Every check comes before the first change, so a refused session stays with its previous owner.
// An owner that already has a self-naming session takes no second session at all.
void TVelComponentOwner::InsertComponent(TVelSession& session) {
  if (session.owner_ == this) return;
  if (const TVelSession* named = AutoNamedSession()) {
    std::string message = "Cannot add a session to the form or data-module while session '";
    message += named->Name();
    message += "' has AutoSessionName enabled";
    throw EDatabaseError(message);
  }
  if (session.AutoSessionName()) {
    // It names this owner's components: it must be the only session here, and they must
    // be able to take its name.
    if (!sessions_.empty()) {
      throw EDatabaseError(
          "Cannot enable AutoSessionName property with more than one session on a form or "
          "data-module");
    }
    session.CheckOwnerTakes(*this, session.SessionName());
  }
  if (session.owner_) session.owner_->RemoveComponent(session);
  sessions_.push_back(&session);
  session.owner_ = this;
  // The name is handed out last because HandNameToOwner works through owner_, which has to point
  // here by then.
  if (session.AutoSessionName()) session.HandNameToOwner();
}

// Owner is changed ahead of the real move because the name check looks at it. If the check or the
// session change throws, the old value is put back and neither owner's list has been touched.
void TVelComponentOwner::InsertComponent(TVelDatabase& database) {
  if (database.component_owner_ == this) return;
  const void* old_identity = database.Owner;
  // The name is validated in its new session as this owner's.
  database.Owner = this;
  {
    CleanupOnFailure put_back([&] { database.Owner = old_identity; });
    const TVelSession* named = AutoNamedSession();
    // With a self-naming session here the database is moved into that session; otherwise it keeps
    // its own session and only its name is checked again under the new owner.
    if (named != nullptr && database.SessionComponent() != named) {
      database.SetSessionName(named->SessionName());
    } else if (database.SessionComponent() && !database.DatabaseName().empty()) {
      database.ValidateName(*database.SessionComponent(), database.DatabaseName());
    }
  }
  if (database.component_owner_) database.component_owner_->RemoveComponent(database);
  database.Owner = this;
  database.component_owner_ = this;
  databases_.push_back(&database);
}

void TVelComponentOwner::InsertComponent(TVelDataSet& dataset) {
  if (dataset.component_owner_ == this) return;
  if (const TVelSession* named = AutoNamedSession()) {
    if (!SameName(dataset.SessionName, named->SessionName())) {
      // An open dataset is refused only when its session name would have to change; one already
      // under the right name may move while open.
      if (dataset.Active())
        throw EDatabaseError("Cannot perform this operation on an open dataset");
      dataset.SessionName = named->SessionName();
    }
  }
  if (dataset.component_owner_) dataset.component_owner_->RemoveComponent(dataset);
  dataset.Owner = this;
  dataset.component_owner_ = this;
  datasets_.push_back(&dataset);
}

void TVelComponentOwner::RemoveComponent(TVelSession& session) {
  if (session.owner_ != this) return;
  EraseFrom(sessions_, &session);
  session.owner_ = nullptr;
}

void TVelComponentOwner::RemoveComponent(TVelDatabase& database) {
  if (database.component_owner_ != this) return;
  EraseFrom(databases_, &database);
  database.component_owner_ = nullptr;
  if (database.Owner == this) database.Owner = nullptr;
}

void TVelComponentOwner::RemoveComponent(TVelDataSet& dataset) {
  if (dataset.component_owner_ != this) return;
  EraseFrom(datasets_, &dataset);
  dataset.component_owner_ = nullptr;
  if (dataset.Owner == this) dataset.Owner = nullptr;
}

// ---- TVelSession

TVelSession::TVelSession(const std::string& session_name) : session_name_(session_name) {
  Sessions().AddSession(this);
}

TVelSession::~TVelSession() {
  // Deactivation can throw, and an exception must not leave a destructor.
  CleanupQuietly([&] { SetActive(false); });
  // The number is free again for the next session that names itself.
  if (auto_session_number_ >= 0) Sessions().GiveBackAutoNumber(auto_session_number_);
  if (owner_) owner_->RemoveComponent(*this);
  // Databases of the session outlive it only when someone else owns them.
  for (TVelDatabase* db : std::vector<TVelDatabase*>(databases_)) {
    bool made = false;
    for (const auto& m : made_) made = made || m.get() == db;
    if (made) continue;
    // The loop walks a copy of databases_ because this call erases from the list itself.
    RemoveDatabase(db);
    // The component is closed regardless; a destructor cannot report.
    CleanupQuietly([&] { db->DetachSession(); });
  }
  made_.clear();
  Sessions().RemoveSession(this);
}

void TVelSession::CheckInactive() const {
  if (active_) throw EDatabaseError("Cannot perform this operation on an active session");
}

void TVelSession::SetSessionName(const std::string& name) {
  // While the session names itself, only RenameAutomatically gets past this test, by raising
  // updating_auto_name_ around its call.
  if (auto_session_name_ && !updating_auto_name_)
    throw EDatabaseError("Cannot modify SessionName while AutoSessionName is enabled");
  CheckInactive();
  // An empty name skips the duplicate search, since FindSession takes an empty name to mean the
  // default session and would report a false clash. SetActive refuses an empty name later.
  if (!name.empty()) {
    const TVelSession* other = Sessions().FindSession(name);
    if (other != nullptr && other != this) {
      std::string message = "Duplicate session name '";
      message += name;
      message += "'";
      throw EDatabaseError(message);
    }
  }
  session_name_ = name;
}

void TVelSession::SetName(const std::string& name) {
  if (name == name_) return;
  const std::string old = name_;
  // The new name has to be in place before the rename, which builds the session name from name_;
  // if that fails, the guard restores the old one.
  name_ = name;
  if (!auto_session_name_) return;
  CleanupOnFailure restore([&] { name_ = old; });
  RenameAutomatically();
}

void TVelSession::SetAutoSessionName(bool value) {
  if (value == auto_session_name_) return;
  std::lock_guard<std::recursive_mutex> lock(Sessions().SessionLock());
  if (!value) {
    // Switching off returns the number but leaves the current session name as it is.
    auto_session_name_ = false;
    if (auto_session_number_ >= 0) Sessions().GiveBackAutoNumber(auto_session_number_);
    auto_session_number_ = -1;
    return;
  }
  CheckInactive();
  // This session is already in its owner's list, so a count of 1 is allowed here, whereas
  // InsertComponent demands an empty list.
  if (owner_ && owner_->SessionComponents().size() > 1) {
    throw EDatabaseError(
        "Cannot enable AutoSessionName property with more than one session on a form or "
        "data-module");
  }
  auto_session_number_ = Sessions().TakeAutoNumber();
  auto_session_name_ = true;
  // A failed rename undoes both the flag and the number, so the number does not stay taken by a
  // session that is not using it.
  CleanupOnFailure give_back([this] {
    auto_session_name_ = false;
    Sessions().GiveBackAutoNumber(auto_session_number_);
    auto_session_number_ = -1;
  });
  RenameAutomatically();
}

// Joins the component name and the number counted from 1: name_ "Main" with auto_session_number_ 0
// gives "Main_1".
void TVelSession::RenameAutomatically() {
  std::string name = name_;
  name += '_';
  name += std::to_string(auto_session_number_ + 1);
  // Checked before the session takes the name, so a refusal changes nothing.
  if (owner_) CheckOwnerTakes(*owner_, name);
  {
    updating_auto_name_ = true;
    // The guard lowers the flag even when SetSessionName throws on a duplicate; otherwise later
    // manual renames would slip past the automatic naming.
    ScopeGuard done([this]() noexcept { updating_auto_name_ = false; });
    SetSessionName(name);
  }
  HandNameToOwner();
}

// Tests whether all of the owner's components could move to this session under the given name,
// without changing any. An open dataset under another name, a connected database of another
// session, or a database whose name clashes here makes it throw.
void TVelSession::CheckOwnerTakes(const TVelComponentOwner& owner, const std::string& name) {
  for (const TVelDataSet* ds : owner.DataSets()) {
    if (ds->Active() && !SameName(ds->SessionName, name))
      throw EDatabaseError("Cannot perform this operation on an open dataset");
  }
  // A database component already in this session goes with it whatever its name.
  for (TVelDatabase* db : owner.DatabaseComponents()) {
    if (db->SessionComponent() == this) continue;
    if (db->Connected() || (!db->DatabaseName().empty() &&
                            db->NameClash(*this, db->DatabaseName(), false) != nullptr)) {
      throw EDatabaseError("Cannot perform this operation on an open database");
    }
  }
}

void TVelSession::HandNameToOwner() {
  if (!owner_) return;
  for (TVelDataSet* ds : owner_->DataSets())
    if (!SameName(ds->SessionName, session_name_)) ds->SessionName = session_name_;
  // Iterates over a copy, so the loop stays valid if changing a database's session alters the
  // owner's list.
  for (TVelDatabase* db : std::vector<TVelDatabase*>(owner_->DatabaseComponents()))
    if (db->SessionComponent() != this) db->SetSessionName(session_name_);
}

// Activation brings up the default session first; deactivation closes every database and reports
// an error only after the whole list is done.
void TVelSession::SetActive(bool value) {
  if (value == active_) return;
  std::lock_guard<std::recursive_mutex> lock(Sessions().SessionLock());
  // Tested again under the lock, since another thread may have switched the session between the
  // first test and the lock.
  if (value == active_) return;
  if (value) {
    if (OnStartup && !starting_up_) {
      // A handler that opens a database of this session activates it from inside: that
      // activation goes ahead without calling the handler again.
      starting_up_ = true;
      ScopeGuard done([this]() noexcept { starting_up_ = false; });
      OnStartup(*this);
      if (active_) return;
    }
    // The databases and datasets of a session find it by its name.
    if (session_name_.empty()) throw EDatabaseError("Session name missing");
    // The default session skips this step, which also ends the recursion after one level.
    if (!is_default_) {
      if (TVelSession* def = Sessions().FindSession(std::string())) def->SetActive(true);
    }
    active_ = true;
    return;
  }
  // Cleared before anything closes, so a nested SetActive(false) returns at once.
  active_ = false;
  // The databases the session made are freed, the others closed, last first. Those made
  // here leave made_ before any is freed: freeing one closes its datasets, which hand it
  // back through CloseDatabase while the list is being emptied.
  std::vector<std::unique_ptr<TVelDatabase>> made = std::move(made_);
  made_.clear();
  FirstError error;
  for (size_t i = databases_.size(); i-- > 0;) {
    // Closing one database may remove others from the list. If 5 entries shrink to 3 while index 4
    // is closed, index 3 is skipped and the loop goes on at 2.
    if (i >= databases_.size()) continue;
    TVelDatabase* db = databases_[i];
    const bool ours =
        std::any_of(made.begin(), made.end(),
                    [db](const std::unique_ptr<TVelDatabase>& m) { return m.get() == db; });
    if (!ours) error.Run([db] { db->Close(); });
  }
  while (!made.empty()) {
    std::unique_ptr<TVelDatabase> db = std::move(made.back());
    made.pop_back();
    error.Run([&] { db->Close(); });
    // Taken out of databases_ while the object still exists, because db is destroyed at the end of
    // this pass and would leave a dangling pointer there.
    RemoveDatabase(db.get());
  }
  error.Rethrow();
}

void TVelSession::AddDatabase(TVelDatabase* database) {
  if (std::find(databases_.begin(), databases_.end(), database) == databases_.end())
    databases_.push_back(database);
}

void TVelSession::RemoveDatabase(TVelDatabase* database) { EraseFrom(databases_, database); }

TVelDatabase* TVelSession::FindDatabase(const std::string& name) const {
  for (TVelDatabase* db : databases_) {
    // An unnamed component must not answer to an empty name, but a database made by OpenDatabase
    // with an empty name must be found again.
    if (db->DatabaseName().empty() && !db->MadeBySession()) continue;
    if (SameName(db->DatabaseName(), name)) return db;
  }
  return nullptr;
}

// Prefers the owner's databases, those with HandleShared first, and falls back to the first match
// in the session, which may belong to a different owner.
TVelDatabase* TVelSession::DoFindDatabase(const std::string& name, const void* owner) const {
  if (owner != nullptr) {
    for (TVelDatabase* db : databases_)
      if (db->Owner == owner && db->HandleShared && SameName(db->DatabaseName(), name)) return db;
    for (TVelDatabase* db : databases_)
      if (db->Owner == owner && SameName(db->DatabaseName(), name)) return db;
  }
  return FindDatabase(name);
}

// Returns an open database with one more session user. The guards unwind in reverse, so a failed
// new database is dropped while the session is still locked.
TVelDatabase* TVelSession::OpenDatabase(const std::string& name, const void* owner) {
  LockSession();
  ScopeGuard unlock([this]() noexcept { UnlockSession(); });
  TVelDatabase* db = DoFindDatabase(name, owner);
  TVelDatabase* made = nullptr;
  if (!db) {
    auto owned = std::make_unique<TVelDatabase>(this);
    owned->SetMadeBySession();
    owned->SetDatabaseName(name);
    // The name doubles as the file name, so a caller can open a database for which no component
    // exists.
    owned->SetDatabaseFileName(name);
    owned->KeepConnection = KeepConnections;
    owned->SilentMode = true;
    made = owned.get();
    made_.push_back(std::move(owned));
    db = made;
  }
  // A database made here that does not open is not kept.
  CleanupOnFailure forget_on_failure([&] {
    if (made) FreeUnusedMadeDatabase(made);
  });
  db->Open();
  db->AddSessionUser();
  return db;
}

bool TVelSession::FreeUnusedMadeDatabase(TVelDatabase* database) {
  if (!database->MadeBySession() || database->RefCount() > 0) return false;
  auto it = std::find_if(made_.begin(), made_.end(),
                         [database](const auto& m) { return m.get() == database; });
  // During deactivation made_ has already been emptied, so a database handed back then is not
  // found and is not freed twice; CloseDatabase goes on to close it instead.
  if (it == made_.end()) return false;
  // Out of the list before it goes: freeing it may come back here.
  std::unique_ptr<TVelDatabase> freed = std::move(*it);
  made_.erase(it);
  RemoveDatabase(database);
  return true;
}

void TVelSession::CloseDatabase(TVelDatabase* database) {
  if (!database) return;
  // A false result from RemoveSessionUser or a set KeepConnection leaves the database open.
  if (!database->RemoveSessionUser() || database->KeepConnection) return;
  if (database->MadeBySession() && FreeUnusedMadeDatabase(database)) return;
  database->Close();
}

// Takes the lock shared by all sessions and holds it until UnlockSession. Calls may nest, and only
// the outermost one activates the session. If activation throws, count and lock are undone here,
// because the caller then has no lock to release.
void TVelSession::LockSession() {
  Sessions().SessionLock().lock();
  ++lock_count_;
  if (lock_count_ == 1 && !active_) {
    CleanupOnFailure unlock([this] {
      --lock_count_;
      Sessions().SessionLock().unlock();
    });
    SetActive(true);
  }
}

void TVelSession::UnlockSession() {
  // The count is lowered while the lock is still held, as the lock is what protects it.
  if (lock_count_ > 0) --lock_count_;
  Sessions().SessionLock().unlock();
}

// ---- TVelSessionList

TVelSessionList::TVelSessionList() = default;

// Done in the destructor's body because the dying default session calls back into the session
// list, whose members must still exist.
TVelSessionList::~TVelSessionList() { CloseAll(); }

void TVelSessionList::AddSession(TVelSession* session) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (std::find(sessions_.begin(), sessions_.end(), session) != sessions_.end()) return;
  // default_ is still null while MakeDefaultSession constructs its session, so that session is
  // marked as default when the list is empty. Any other session registered first is marked the
  // same way.
  if (sessions_.empty() && !default_) session->is_default_ = true;
  if (session->session_name_.empty() && session->is_default_) session->session_name_ = "Default";
  sessions_.push_back(session);
}

void TVelSessionList::RemoveSession(TVelSession* session) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  EraseFrom(sessions_, session);
}

TVelSession* TVelSessionList::FindSession(const std::string& name) const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  for (TVelSession* s : sessions_) {
    if (name.empty() ? s->is_default_ : SameName(s->session_name_, name)) return s;
  }
  return nullptr;
}

TVelSession& TVelSessionList::GetSession(const std::string& name) const {
  TVelSession* s = FindSession(name);
  if (!s) RaiseFmt(kErrInvalidSessionName, {name});
  return *s;
}

void TVelSessionList::MakeDefaultSession() {
  if (!default_) default_ = std::make_unique<TVelSession>("Default");
}

void TVelSessionList::CloseAll() {
  // Only the default session belongs to the list; the others belong to their makers.
  default_.reset();
}

// Hands out the lowest free number: with slots 0 and 2 taken it returns 1, and with 0 to 2 taken
// it appends a slot and returns 3.
int32_t TVelSessionList::TakeAutoNumber() {
  std::lock_guard<std::recursive_mutex> guard(session_lock_);
  size_t n = 0;
  while (n < auto_numbers_.size() && auto_numbers_[n]) ++n;
  if (n == auto_numbers_.size()) auto_numbers_.push_back(false);
  auto_numbers_[n] = true;
  return static_cast<int32_t>(n);
}

void TVelSessionList::GiveBackAutoNumber(int32_t number) {
  std::lock_guard<std::recursive_mutex> guard(session_lock_);
  // A number outside the list, such as the -1 of a session without one, is ignored.
  if (number >= 0 && static_cast<size_t>(number) < auto_numbers_.size())
    auto_numbers_[static_cast<size_t>(number)] = false;
}

}  // namespace vel
