#pragma once
// TVelSession: a group of database components that datasets find by name; the "Default"
// session is made at start-up. A session opens database components on demand for
// datasets whose DatabaseName names no component ("MEMORY", "TEMP") and frees them again.
// TVelSessionList: the process-wide list of sessions, the numbers taken by sessions that
// name themselves (AutoSessionName) and the process-wide session lock that activating,
// numbering and opening databases run under.
// TVelComponentOwner: the window or module holding components, as a form holds its
// session, database components and datasets. A session with AutoSessionName hands its name
// to the datasets and database components of its owner; a dataset finds a database
// component of its own owner before others of the same name.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vel {

class TVelDatabase;
class TVelDataSet;
class TVelSession;

class TVelComponentOwner {
 public:
  TVelComponentOwner() = default;
  // The components still held are let go, not freed: whoever made them frees them.
  ~TVelComponentOwner();
  TVelComponentOwner(const TVelComponentOwner&) = delete;
  TVelComponentOwner& operator=(const TVelComponentOwner&) = delete;

  // A component joins this owner (leaving any other). A session is refused while the owner
  // holds another session with AutoSessionName ("Cannot add a session to the form or
  // data-module while session '%s' has AutoSessionName enabled"). A database component or
  // dataset sets its Owner to this owner and, while a session of the owner has
  // AutoSessionName, takes that session's name at once; one that is open cannot
  // ("Cannot perform this operation on an open database" / "... open dataset") and stays
  // outside.
  void InsertComponent(TVelSession& session);
  void InsertComponent(TVelDatabase& database);
  void InsertComponent(TVelDataSet& dataset);
  // A component leaves (each does so itself when freed).
  void RemoveComponent(TVelSession& session);
  void RemoveComponent(TVelDatabase& database);
  void RemoveComponent(TVelDataSet& dataset);

  const std::vector<TVelSession*>& SessionComponents() const { return sessions_; }
  const std::vector<TVelDatabase*>& DatabaseComponents() const { return databases_; }
  const std::vector<TVelDataSet*>& DataSets() const { return datasets_; }
  // The session of this owner with AutoSessionName set; nullptr when none.
  TVelSession* AutoNamedSession() const;

 private:
  std::vector<TVelSession*> sessions_;
  std::vector<TVelDatabase*> databases_;
  std::vector<TVelDataSet*> datasets_;
};

class TVelSession {
 public:
  // Joins the session list; the first session ever added is the default one.
  explicit TVelSession(const std::string& session_name = std::string());
  // Deactivates (freeing the databases it made), gives its number back, leaves the list
  // and its owner; its other databases close and belong to no session any more.
  ~TVelSession();
  TVelSession(const TVelSession&) = delete;
  TVelSession& operator=(const TVelSession&) = delete;

  bool Active() const { return active_; }
  // Becoming active: OnStartup (every time), then "Session name missing" for a session
  // without a name; a session other than the default makes the default one active first.
  // Going inactive closes every database of the session and frees those it made.
  void SetActive(bool value);
  bool IsDefault() const { return is_default_; }
  // Called each time the session becomes active, before its name is checked (so it may
  // name the session). Opening a database of this session from here is allowed: the
  // session activates without calling it again.
  std::function<void(TVelSession&)> OnStartup;

  const std::string& SessionName() const { return session_name_; }
  // With AutoSessionName only the session's own renaming changes it ("Cannot modify
  // SessionName while AutoSessionName is enabled"); refused while active ("Cannot perform
  // this operation on an active session") and when another session bears the name
  // ("Duplicate session name '%s'").
  void SetSessionName(const std::string& name);

  // The component's own name (the session's name within its owner).
  const std::string& Name() const { return name_; }
  // Also renames the session while AutoSessionName is set; a rename that is refused leaves
  // the old name.
  void SetName(const std::string& name);

  bool AutoSessionName() const { return auto_session_name_; }
  // Switched on: refused while active and when the owner holds another session ("Cannot
  // enable AutoSessionName property with more than one session on a form or data-module");
  // takes the lowest free number of the session list and renames the session "<Name>_<n>"
  // (n = number + 1), handing that name to its owner's datasets and database components.
  // A rename that is refused leaves the session as it was and gives the number back.
  // Switched off: the number is given back; the name stays.
  void SetAutoSessionName(bool value);
  // The number taken, -1 when none.
  int32_t AutoSessionNumber() const { return auto_session_number_; }
  TVelComponentOwner* ComponentOwner() const { return owner_; }

  void AddDatabase(TVelDatabase* database);
  void RemoveDatabase(TVelDatabase* database);
  // The first database whose DatabaseName equals the name (letter case ignored); those
  // with an empty name are passed over unless the session made them; nullptr.
  TVelDatabase* FindDatabase(const std::string& name) const;
  // The database a dataset of that owner means by the name: the owner's database of that
  // name with HandleShared first, then any of the owner's of that name (several windows of
  // one class each have a component of the same name), else FindDatabase.
  TVelDatabase* DoFindDatabase(const std::string& name, const void* owner) const;
  // The database of that name (as DoFindDatabase), made (owned by the session, silent)
  // when there is none; opened, its reference count raised.
  TVelDatabase* OpenDatabase(const std::string& name, const void* owner = nullptr);
  // One reference less; with the last one, a database that does not keep its connection
  // is freed when the session made it, else closed.
  void CloseDatabase(TVelDatabase* database);
  // Frees a database the session made that nobody references (a component taking its name
  // replaces it); false when the session did not make it or it is in use.
  bool FreeUnusedMadeDatabase(TVelDatabase* database);
  int32_t DatabaseCount() const { return static_cast<int32_t>(databases_.size()); }
  TVelDatabase* GetDatabase(int32_t i) const { return databases_.at(static_cast<size_t>(i)); }

  // Re-entrant per session: the first enters the process-wide session lock and makes the
  // session active (an error there leaves the lock again); UnlockSession leaves it with the
  // last.
  void LockSession();
  void UnlockSession();
  bool KeepConnections = true;

 private:
  friend class TVelSessionList;
  friend class TVelComponentOwner;
  void CheckInactive() const;
  // Sets SessionName to "<Name>_<number + 1>" and hands it to the owner's components; on
  // a refusal nothing has changed.
  void RenameAutomatically();
  // Raises when one of the owner's components cannot take the name (open, or its
  // DatabaseName taken in this session).
  void CheckOwnerTakes(const TVelComponentOwner& owner, const std::string& name);
  void HandNameToOwner();

  std::string session_name_;
  std::string name_;
  bool active_ = false;
  bool starting_up_ = false;
  bool is_default_ = false;
  bool auto_session_name_ = false;
  bool updating_auto_name_ = false;
  int32_t auto_session_number_ = -1;
  int32_t lock_count_ = 0;
  TVelComponentOwner* owner_ = nullptr;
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
  // AutoNumbers: the lowest number no session holds, taken; and given back.
  int32_t TakeAutoNumber();
  void GiveBackAutoNumber(int32_t number);

 private:
  mutable std::recursive_mutex lock_;
  std::recursive_mutex session_lock_;
  std::vector<TVelSession*> sessions_;
  std::unique_ptr<TVelSession> default_;
  std::vector<bool> auto_numbers_;
};

}  // namespace vel
