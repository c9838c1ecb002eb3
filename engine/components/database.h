#pragma once
// TVelDatabase: the component through which the program opens a database file (or the
// process-wide "MEMORY" / "TEMP" databases). While connected it holds one engine session
// (TVelLocalSession), lists the datasets that use it and runs user transactions.
//
// Closing always rolls an open transaction back first, so no changed pages or table locks
// of this connection outlive it. Open detects a file that was not closed cleanly (or is of
// the old format) and asks OnNeedRepair; the repair itself is a hook (OnRepair) filled in
// by the maintenance tools. A wrong password (30445) is answered by OnPassword, which may
// set Password and ask for another try.
//
// HandleShared: two components of one session may bear the same DatabaseName when both
// share their handle; the second to open takes over the engine session of the first when
// it is open on the same file with the same password and mode (single- or multi-user;
// else it opens its own, which answers a mode mixed on one file with 20235). The engine
// session lives while either uses it: the first closing only lets go of it, rolling back
// a transaction it began itself, so the other keeps working.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/pages/file_layer.h"

namespace vel {

class TVelComponentOwner;
class TVelDataSet;
class TVelLocalSession;
class TVelSession;
class TVelDatabase;

// The questions a database component asks when nobody answered them through its own
// events; the program installs its dialogs here (an empty function answers no).
struct TVelDatabaseDialogs {
  // Asks for the password of the component's file; true with the typed text.
  std::function<bool(TVelDatabase& database, std::string& password)> AskPassword;
  // A yes/no question.
  std::function<bool(const std::string& question)> Confirm;
  // A notice with an OK button.
  std::function<void(const std::string& text)> Inform;
};
TVelDatabaseDialogs& DatabaseDialogs();

// What a repair kept of one table and what it lost: rows_lost is -1 when the number of rows
// the table had cannot be read any more; table_lost when the repaired file would not hold
// the table at all.
struct TVelRepairTableLoss {
  std::string table;
  int64_t rows_kept = 0;
  int64_t rows_lost = -1;
  bool table_lost = false;
};

// The backup a repair or compaction keeps of database_file: "<file>.<stamp>.bak" for the
// run's first of that stamp (YYYYMMDD-HHMMSS, local time), "<file>.<stamp>-<n>.bak" for
// the n-th run of the same second.
std::string BackupFileName(const std::string& database_file, const std::string& stamp, int n);
// The backups beside database_file, oldest first.
std::vector<std::string> BackupFilesOf(const std::string& database_file);
// The files a run stages its backup under before the backup's own name is taken,
// "<file>.bak-<stamp>.new", beside database_file: never a finished backup (a run killed in
// between leaves one; the next run removes them).
std::vector<std::string> StagingFilesOf(const std::string& database_file);
// The working files of runs beside database_file, each run's own "<file>.tmp-<random>" and
// its journal (and an earlier build's "<file>.tmp"): a run that ended removes its own, a
// killed run leaves them, and the next run removes them once it has the file to itself.
std::vector<std::string> WorkFilesOf(const std::string& database_file);

class TVelDatabase {
 public:
  using TVelRepairTableLoss = vel::TVelRepairTableLoss;
  // Joins the session (nullptr: the default session).
  explicit TVelDatabase(TVelSession* session = nullptr);
  ~TVelDatabase();
  TVelDatabase(const TVelDatabase&) = delete;
  TVelDatabase& operator=(const TVelDatabase&) = delete;

  void Open();
  void Close();
  bool Connected() const { return session_ != nullptr; }
  void SetConnected(bool value) { value ? Open() : Close(); }
  // Always "4.81 ", whatever the locale.
  static std::string CurrentVersion() { return "4.81 "; }

  const std::string& DatabaseFileName() const { return database_file_name_; }
  // A different name closes a connected component first.
  void SetDatabaseFileName(const std::string& name);
  const std::string& DatabaseName() const { return database_name_; }
  // Refused while connected. Name validation: another component of the session bearing the
  // name (letter case ignored) refuses it ("Cannot perform this operation on an open
  // database") unless both have HandleShared or it belongs to another Owner; one the
  // session made on demand that nobody uses is freed instead.
  void SetDatabaseName(const std::string& name);
  // The name of the session the component belongs to; while it belongs to none, the name
  // it was given (empty: the default session).
  const std::string& SessionName() const;
  // Refused while connected; the component moves into the session of that name when there
  // is one (its DatabaseName validated there first: a refusal leaves it where it was),
  // else leaves its session and waits for one of that name (Open raises "Invalid session
  // name '%s'" while there is none).
  void SetSessionName(const std::string& name);
  TVelSession* SessionComponent() const { return session_component_; }
  // The window or module holding the component (TVelComponentOwner::InsertComponent).
  TVelComponentOwner* ComponentOwner() const { return component_owner_; }

  // Its session component is going: closes and belongs to no session any more.
  void DetachSession();

  void StartTransaction();
  void Commit(bool flush = false);
  void Rollback();
  bool InTransaction() const;

  // Both need the component closed.
  void CreateDatabase();
  void DeleteDatabase();
  // Cuts the free pages at the end of the file (needs the component closed).
  void TruncateDatabase();
  // Connects for the question when closed (and closes again); errors leave the list as
  // far as it got. The names are UTF-8, as the table component takes them.
  void GetTableNames(std::vector<std::string>& names);
  // Connects when closed (and stays connected). The name is UTF-8.
  bool TableExists(const std::string& table_name);

  void AddDataSet(TVelDataSet* dataset);
  void RemoveDataSet(TVelDataSet* dataset);
  int32_t DataSetCount() const { return static_cast<int32_t>(datasets_.size()); }
  TVelDataSet* GetDataSet(int32_t i) const { return datasets_.at(static_cast<size_t>(i)); }
  void CloseDataSets();

  // The engine session while connected.
  TVelLocalSession* Session() const { return session_.get(); }
  // Opened by taking over another HandleShared component's engine session.
  bool SharedSession() const { return shared_session_; }
  // Set at open when the file was not closed cleanly or is of the old format.
  bool NeedsRepair() const { return needs_repair_; }

  bool Exclusive = false;
  std::string Password;
  uint8_t CryptoAlgorithm = 0;
  bool ReadOnly = false;
  bool KeepConnection = true;
  int32_t MaxConnections = 500;
  bool MultiUser = false;
  bool SilentMode = false;
  bool DisableTempFiles = false;
  // May share its engine session with another component of the same name (see above).
  bool HandleShared = false;
  int32_t PageSize = 4096;
  int32_t PagesPerExtent = 8;
  // The users a session handed this database to (TVelSession::OpenDatabase and
  // CloseDatabase); one fewer answers true when none is left.
  void AddSessionUser() { ++ref_count_; }
  bool RemoveSessionUser() {
    if (ref_count_ > 0) --ref_count_;
    return ref_count_ == 0;
  }
  int32_t RefCount() const { return ref_count_; }
  // A database the session made for a name no component had; the session frees it.
  bool MadeBySession() const { return made_by_session_; }
  void SetMadeBySession() { made_by_session_ = true; }
  // The window (form) the component belongs to. Several windows of one class each have a
  // component of the same DatabaseName open at once; their datasets find their own first.
  // Borrowed, only compared; a TVelComponentOwner sets it to itself.
  const void* Owner = nullptr;
  // Asked after a wrong password: set Password and answer true to try again.
  std::function<void(TVelDatabase&, bool& retry)> OnPassword;
  // Asked when the file needs repair: answer true to repair.
  std::function<void(TVelDatabase&, bool& do_repair)> OnNeedRepair;
  // Repairs the closed file (the maintenance tools install it).
  std::function<void(TVelDatabase&)> OnRepair;
  // ---- Repair and compact (database_repair.cpp). Both copy every table of the closed file
  // into a working file of the run's own beside it (WorkFilesOf) and put that in the file's
  // place by an atomic rename, keeping the old file beside it as a backup of this run
  // (BackupFileName: never over an earlier run's). They need the file to themselves: 20251
  // while another component of this process has it open, 30364 (the file cannot be
  // opened) while another process has; and they keep it to themselves from their open to
  // the rename, so any open meanwhile, another run's or a till's, gets that 30364. A new
  // file or a backup that cannot be written (a full disk, any write error) ends the run with
  // 20352 (over 20321 for a full disk; with the folder as its path when the system refused
  // this user, as is a refused rename's 20270) and the file as it was: never counted as
  // rows lost.
  // The log receives the problems met. A repair that could not read every row leaves the
  // file unchanged (false, RepairLostData()) unless keep_partial is set. A table the file
  // still names somewhere (its list, the copies of the definitions) that the repaired file
  // would not hold is in the account as lost; a repair that would keep no table of a file
  // that named some, or whose list could not be read, never replaces the file.
  bool RepairDatabase(std::string& log, bool keep_partial = false);
  bool RepairLostData() const { return repair_lost_data_; }
  // The last repair's account, one entry per table of the file, in the file's order.
  const std::vector<TVelRepairTableLoss>& RepairTableLosses() const { return repair_losses_; }
  bool CompactDatabase();
  // The backup the last repair or compaction of this component kept; empty when it
  // replaced nothing.
  const std::string& LastBackupFile() const { return last_backup_; }
  // A rebuilt file (repair, compact) gets at least this many session slots; 0 keeps the
  // file's own number. A file's number cannot change while it is in use: every process
  // places its lock bytes by it.
  int32_t MinRebuiltConnections = 0;
  using NotifyEvent = std::function<void(TVelDatabase&)>;
  // Sender, percentage done (0 to 100), Continue (set false to stop).
  using ProgressEvent = std::function<void(TVelDatabase&, int32_t percent, bool& cont)>;
  NotifyEvent BeforeRepair, AfterRepair, BeforeCompact, AfterCompact;
  ProgressEvent OnRepairProgress, OnCompactProgress;
  // Published for callers, unassigned; no operation of the component fires or reads them
  // (it has no password change and no settings change of a file).
  NotifyEvent BeforeChangePassword, AfterChangePassword;
  ProgressEvent OnChangePasswordProgress;
  NotifyEvent BeforeChangeDatabaseSettings, AfterChangeDatabaseSettings;
  ProgressEvent OnChangeDatabaseSettingsProgress;
  // Called after each step of a repair or compact (1 tables copied, 2 new file synced,
  // 3 backup staged, 4 backup made, 5 file replaced), so tests can interrupt the work
  // between any two of them. A run first removes what an interrupted run left (its staging
  // and working files).
  std::function<void(int32_t step)> OnMaintenanceStep;
  // Makes the file layer of a file this component opens or creates; empty = the OS's.
  std::function<std::unique_ptr<FileLayer>()> FileLayerFactory;

 private:
  std::unique_ptr<TVelLocalSession> MakeSession() const;
  void Connect();
  void CheckDatabaseName() const;
  void CheckInactive() const;
  void CheckActive() const;
  // The component of the session that would refuse this one the name (see
  // SetDatabaseName); with free_unused, one the session made and nobody uses is freed and
  // passed over, else it counts only when in use.
  TVelDatabase* NameClash(TVelSession& session, const std::string& name, bool free_unused);
  // Raises when the name cannot stand in the session.
  void ValidateName(TVelSession& session, const std::string& name);
  // Moves into the session SessionName names (with activate: one must exist, and it is
  // made active).
  void ResolveSession(bool activate);
  void MoveToSession(TVelSession* target);
  // Open's take-over of a HandleShared component's engine session; false when none fits.
  bool TakeOverSharedSession();

  std::string database_file_name_;
  std::string database_name_;
  std::string session_name_;
  TVelSession* session_component_;
  TVelComponentOwner* component_owner_ = nullptr;
  friend class TVelComponentOwner;
  friend class TVelSession;
  // Shared with the components that took it over (HandleShared); disconnected when the
  // last lets go.
  std::shared_ptr<TVelLocalSession> session_;
  bool shared_session_ = false;
  std::vector<TVelDataSet*> datasets_;
  int32_t ref_count_ = 0;
  bool made_by_session_ = false;
  struct CopyHandlers;
  struct MaintenanceRun;
  bool CopyDatabase(const std::string& target, std::string& log, bool repair,
                    const CopyHandlers& handlers, MaintenanceRun& run);
  static std::string ReplaceFile(const MaintenanceRun& run, const std::string& file,
                                 const std::function<void(int32_t)>& step);
  void CheckSoleUser();
  // Tables of a file an earlier build made have no second copy of their definitions; the
  // first open that may write makes them (see database.cpp).
  void AddMissingDefinitionCopies();
  void RepairFromOpen();

  bool needs_repair_ = false;
  bool in_repair_ = false;
  // Set while a repair opens the file it copies (TVelDatabaseSession::salvage).
  bool salvage_open_ = false;
  bool repair_lost_data_ = false;
  // The last repair could not read the file's list of tables.
  bool repair_list_unread_ = false;
  // The last repair would have kept no table of a file that named some: refused whole.
  bool repair_kept_nothing_ = false;
  std::vector<TVelRepairTableLoss> repair_losses_;
  std::string last_backup_;
};

}  // namespace vel
