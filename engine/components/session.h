#pragma once
// TVelSession: a group of database components that datasets find by name; the "Default"
// session is made at start-up. A session opens database components on demand for
// datasets whose DatabaseName names no component ("MEMORY", "TEMP") and frees them again.
// TVelSessionList: the process-wide list of sessions and the process-wide session lock
// that opening and creating databases run under.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vel {

class TVelDatabase;

class TVelSession {
 public:
  // Joins the session list; the first session ever added is the default one.
  explicit TVelSession(const std::string& session_name = std::string());
  // Deactivates (freeing the databases it made), leaves the list.
  ~TVelSession();
  TVelSession(const TVelSession&) = delete;
  TVelSession& operator=(const TVelSession&) = delete;

  bool Active() const { return active_; }
  // Going inactive closes every database of the session and frees those it made.
  void SetActive(bool value);
  bool IsDefault() const { return is_default_; }

  void AddDatabase(TVelDatabase* database);
  void RemoveDatabase(TVelDatabase* database);
  // The database whose DatabaseName equals the name (letter case ignored): one of the
  // given owner first, else the first of any owner; nullptr.
  TVelDatabase* FindDatabase(const std::string& name, const void* owner = nullptr) const;
  // The database of that name (as FindDatabase), made (owned by the session, silent) when
  // there is none; opened, its reference count raised.
  TVelDatabase* OpenDatabase(const std::string& name, const void* owner = nullptr);
  // One reference less; a database the session made is freed with its last reference
  // unless KeepConnections, others are closed unless they keep their connection.
  void CloseDatabase(TVelDatabase* database);
  int32_t DatabaseCount() const { return static_cast<int32_t>(databases_.size()); }
  TVelDatabase* GetDatabase(int32_t i) const { return databases_.at(static_cast<size_t>(i)); }

  void LockSession();
  void UnlockSession();

  // Renames the session: refused while it is active ("Cannot perform this operation on an
  // active session") and when another session bears the name ("Duplicate session name").
  void SetSessionName(const std::string& name);
  // Read it here; write it through SetSessionName (the checks above).
  std::string SessionName;
  bool KeepConnections = true;

 private:
  friend class TVelSessionList;
  bool active_ = false;
  bool is_default_ = false;
  std::vector<TVelDatabase*> databases_;
  std::vector<std::unique_ptr<TVelDatabase>> made_;
};

class TVelSessionList {
 public:
  TVelSessionList();
  ~TVelSessionList();
  TVelSessionList(const TVelSessionList&) = delete;
  TVelSessionList& operator=(const TVelSessionList&) = delete;

  void AddSession(TVelSession* session);
  void RemoveSession(TVelSession* session);
  // An empty name gives the default session; letter case ignored; nullptr when none.
  TVelSession* FindSession(const std::string& name) const;
  // "Invalid session name '%s'" (20002) when none.
  TVelSession& GetSession(const std::string& name) const;
  // Frees every session the list made (the default one), last first.
  void CloseAll();
  int32_t Count() const { return static_cast<int32_t>(sessions_.size()); }
  std::recursive_mutex& SessionLock() { return session_lock_; }
  // The default session, made by the list at start-up.
  void MakeDefaultSession();

 private:
  mutable std::recursive_mutex lock_;
  std::recursive_mutex session_lock_;
  std::vector<TVelSession*> sessions_;
  std::unique_ptr<TVelSession> default_;
};

}  // namespace vel
