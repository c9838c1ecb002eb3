#include "engine/components/session.h"

#include <algorithm>

#include "engine/components/components.h"
#include "engine/components/database.h"
#include "engine/core/base/error_codes.h"
#include "engine/core/base/scope_guard.h"
#include "engine/core/base/vel_exception.h"
#include "platform/dataset/fields.h"

namespace vel {

TVelSession::TVelSession(const std::string& session_name) : SessionName(session_name) {
  Sessions().AddSession(this);
}

TVelSession::~TVelSession() {
  CleanupQuietly([&] { SetActive(false); });
  // Databases of the session outlive it only when someone else owns them.
  for (TVelDatabase* db : std::vector<TVelDatabase*>(databases_)) {
    bool made = false;
    for (const auto& m : made_) made = made || m.get() == db;
    if (made) continue;
    RemoveDatabase(db);
    // The component is closed regardless; a destructor cannot report.
    CleanupQuietly([&] { db->DetachSession(); });
  }
  made_.clear();
  Sessions().RemoveSession(this);
}

void TVelSession::SetSessionName(const std::string& name) {
  if (active_) {
    throw platform::dataset::EDatabaseError("Cannot perform this operation on an active session");
  }
  if (!name.empty()) {
    const TVelSession* other = Sessions().FindSession(name);
    if (other != nullptr && other != this) {
      throw platform::dataset::EDatabaseError("Duplicate session name '" + name + "'");
    }
  }
  SessionName = name;
}

void TVelSession::SetActive(bool value) {
  if (value == active_) return;
  // The databases and datasets of a session find it by its name.
  if (value && SessionName.empty()) throw platform::dataset::EDatabaseError("Session name missing");
  active_ = value;
  if (value) return;
  for (TVelDatabase* db : std::vector<TVelDatabase*>(databases_)) db->Close();
  made_.clear();
}

void TVelSession::AddDatabase(TVelDatabase* database) {
  if (std::find(databases_.begin(), databases_.end(), database) == databases_.end())
    databases_.push_back(database);
}

void TVelSession::RemoveDatabase(TVelDatabase* database) {
  databases_.erase(std::remove(databases_.begin(), databases_.end(), database), databases_.end());
}

TVelDatabase* TVelSession::FindDatabase(const std::string& name, const void* owner) const {
  if (owner != nullptr) {
    for (TVelDatabase* db : databases_) {
      if (db->Owner == owner && platform::dataset::SameName(db->DatabaseName(), name)) return db;
    }
  }
  for (TVelDatabase* db : databases_) {
    if (db->DatabaseName().empty() && !db->MadeBySession()) continue;
    if (platform::dataset::SameName(db->DatabaseName(), name)) return db;
  }
  return nullptr;
}

TVelDatabase* TVelSession::OpenDatabase(const std::string& name, const void* owner) {
  std::lock_guard<std::recursive_mutex> lock(Sessions().SessionLock());
  if (!active_) SetActive(true);
  TVelDatabase* db = FindDatabase(name, owner);
  TVelDatabase* made = nullptr;
  if (!db) {
    auto owned = std::make_unique<TVelDatabase>(this);
    owned->SetMadeBySession();
    owned->SetDatabaseName(name);
    owned->SetDatabaseFileName(name);
    owned->KeepConnection = KeepConnections;
    owned->SilentMode = true;
    made = owned.get();
    made_.push_back(std::move(owned));
    db = made;
  }
  // A database made here that does not open is not kept.
  ScopeGuard forget_on_failure([&]() noexcept {
    if (!made) return;
    CleanupQuietly([&] {
      RemoveDatabase(made);
      made_.erase(std::remove_if(
                      made_.begin(), made_.end(),
                      [made](const std::unique_ptr<TVelDatabase>& m) { return m.get() == made; }),
                  made_.end());
    });
  });
  db->Open();
  forget_on_failure.Dismiss();
  db->AddSessionUser();
  return db;
}

void TVelSession::CloseDatabase(TVelDatabase* database) {
  if (!database) return;
  if (!database->RemoveSessionUser() || database->KeepConnection) return;
  if (database->MadeBySession()) {
    RemoveDatabase(database);
    made_.erase(std::remove_if(made_.begin(), made_.end(),
                               [database](const std::unique_ptr<TVelDatabase>& m) {
                                 return m.get() == database;
                               }),
                made_.end());
  } else {
    database->Close();
  }
}

void TVelSession::LockSession() { Sessions().SessionLock().lock(); }
void TVelSession::UnlockSession() { Sessions().SessionLock().unlock(); }

TVelSessionList::TVelSessionList() = default;

TVelSessionList::~TVelSessionList() { CloseAll(); }

void TVelSessionList::AddSession(TVelSession* session) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (std::find(sessions_.begin(), sessions_.end(), session) != sessions_.end()) return;
  if (sessions_.empty() && !default_) session->is_default_ = true;
  if (session->SessionName.empty() && session->is_default_) session->SessionName = "Default";
  sessions_.push_back(session);
}

void TVelSessionList::RemoveSession(TVelSession* session) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  sessions_.erase(std::remove(sessions_.begin(), sessions_.end(), session), sessions_.end());
}

TVelSession* TVelSessionList::FindSession(const std::string& name) const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  for (TVelSession* s : sessions_) {
    if (name.empty() ? s->is_default_ : platform::dataset::SameName(s->SessionName, name)) return s;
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

}  // namespace vel
