#include "engine/core/pages/disk_database.h"

#include <algorithm>
#include <exception>

#include "engine/core/base/error_codes.h"
#include "engine/core/base/scope_guard.h"
#include "engine/core/base/vel_exception.h"
#include "engine/core/pages/free_space_manager.h"

namespace vel {

namespace {

int32_t FirstChainStart(TVelDiskPageManager& page_manager, uint16_t page_type) {
  const std::vector<int32_t> starts = FindChainStarts(page_manager, page_type);
  return starts.empty() ? -1 : starts.front();
}

}  // namespace

TVelDiskDatabaseData::TVelDiskDatabaseData() = default;

TVelDiskDatabaseData::~TVelDiskDatabaseData() {
  // Table objects reach the page manager and the lock manager while they go.
  FreeAllTableData();
  // Closing the handle has released every lock of this process; nobody is left to tell.
  CleanupQuietly([&] { CloseDatabase(); });
}

std::unique_ptr<TVelDiskPageManager> TVelDiskDatabaseData::MakePageManager() const {
  auto pm =
      std::make_unique<TVelDiskPageManager>(file_layer_factory ? file_layer_factory() : nullptr);
  pm->JournalLayerFactory = file_layer_factory;
  return pm;
}

void TVelDiskDatabaseData::CreateDatabase() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  std::unique_ptr<TVelDiskPageManager> pm = MakePageManager();
  pm->CreateDatabaseFile(database_name, password, pages_per_extent, page_size);
  {
    CleanupOnFailure close_file([&] { pm->CloseDatabaseFile(); });
    TVelSystemDirectory directory(pm.get());
    TVelActiveSessionsFile sessions(pm.get());
    TVelTableListFile table_list(pm.get());
    directory.CreateDirectory();
    directory.AddEntry(kDirectorySessionsFile, sessions.CreateFile(max_connections));
    directory.AddEntry(kDirectoryTableList, table_list.CreateFile());
    directory.SaveDirectory();
    pm->CommitSession(kSystemSessionID);
  }
  pm->CloseDatabaseFile();
}

void TVelDiskDatabaseData::OpenDatabase(TVelDatabaseSession* session, bool exclusive,
                                        bool& needs_repair) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (IsOpen()) RaiseFmt(kErrFileInUseOpenDatabaseFile, {database_name});
  multi_user = session->multi_user;
  requested_read_only_ = read_only;
  page_manager_ = MakePageManager();
  {
    CleanupOnFailure close_database([&] { CloseDatabase(); });
    TVelDiskPageManager* pm = DiskPageManager();
    pm->OpenDatabaseFile(database_name, password, multi_user, exclusive, needs_repair, read_only);
    // Without byte locks nothing keeps other workstations from writing the same pages.
    if (multi_user && pm->File().LockingOff()) {
      RaiseFmt(kErrMultiUserWithoutLocks, {database_name});
    }
    password = pm->GetPassword();
    page_size = pm->GetDatabaseHeader().page_size;
    pages_per_extent = pm->GetDatabaseHeader().pages_per_extent;
    const bool salvage = session->salvage;
    directory_ = std::make_unique<TVelSystemDirectory>(pm);
    int32_t sessions_page = -1;
    int32_t list_page = -1;
    try {
      directory_->LoadDirectory();
      sessions_page = directory_->FindEntry(kDirectorySessionsFile);
      list_page = directory_->FindEntry(kDirectoryTableList);
    } catch (const EVelException&) {
      if (!salvage) throw;
    }
    // A repair finds a system file the directory cannot name by its pages.
    if (salvage && sessions_page < 0) sessions_page = FirstChainStart(*pm, ptActiveSessionList);
    if (salvage && list_page < 0) list_page = FirstChainStart(*pm, ptTableList);
    sessions_file_ = std::make_unique<TVelActiveSessionsFile>(pm);
    sessions_file_->Open(sessions_page);
    max_connections = sessions_file_->MaxConnections();
    table_list_ = std::make_unique<TVelTableListFile>(pm);
    try {
      table_list_->Open(list_page);
      table_list_->Load();
    } catch (const EVelException&) {
      if (!salvage) throw;
      // The tables as their copies of the definitions name them, in the order they were
      // made (each copy repeats the table's entry).
      std::vector<TVelTableListEntry> entries;
      for (const TVelDefinitionCopy& copy : FindDefinitionCopies(*pm)) {
        const bool listed = std::any_of(entries.begin(), entries.end(), [&](const auto& e) {
          return e.table_id == copy.entry.table_id || TableNameKey(e.name) == TableNameKey(copy.entry.name);
        });
        if (!listed) entries.push_back(copy.entry);
      }
      table_list_->UseEntries(std::move(entries));
    }
    table_list_epoch_ = pm->Epoch();
    lock_manager_ = std::make_unique<TVelDatabaseTableLockManager>(pm, max_connections);
    lock_manager_->SetBeforeWait([this] { GiveBackRunReadLocks(); });
    // Damage the open's own reads met (a torn copy's catalog, say) is said now, not at the
    // next open after a commit.
    needs_repair = needs_repair || pm->DamageFound();
  }
}

void TVelDiskDatabaseData::CloseDatabase() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  definition_copies_.clear();
  definition_copies_read_ = false;
  for (const auto& table : tables_) table->FileClosing();
  directory_.reset();
  table_list_.reset();
  sessions_file_.reset();
  lock_manager_.reset();
  holds_all_session_bytes_ = false;
  // What the open or a busy sessions file switched on ends with the open.
  read_only = requested_read_only_;
  if (page_manager_) {
    // Closing the handle also drops every byte lock this process held in the file.
    std::unique_ptr<TVelPageManager> pm = std::move(page_manager_);
    static_cast<TVelDiskPageManager*>(pm.get())->CloseDatabaseFile();
  }
}

void TVelDiskDatabaseData::CheckSessionPassword(const TVelDatabaseSession& session) const {
  // The open's own test: the same password refused, the same error.
  if (!DiskPageManager()->PasswordOpensFile(std::string(session.GivenPassword()))) {
    Raise(kErrCannotOpenDatabaseBecauseIncorrect);
  }
}

void TVelDiskDatabaseData::ConnectSession(TVelDatabaseSession* session) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  const bool opened_here = !IsOpen();
  if (opened_here) {
    bool needs_repair = false;
    OpenDatabase(session, session->exclusive, needs_repair);
    session->needs_repair = needs_repair;
    session->multi_user = multi_user;
  } else {
    // The open proved the password against the file's check block; a session joining the
    // open file proves its own, or it would read pages decrypted with another's.
    CheckSessionPassword(*session);
  }
  {
    CleanupOnFailure close_opened([&] {
      if (opened_here && sessions_.empty()) CloseDatabase();
    });
    if (session->multi_user != multi_user) {
      Raise(kErrMixedUserModes);
    }
    int32_t session_id = 0;
    bool took_all = false;
    if (multi_user) {
      session_id = sessions_file_->ConnectSession();
    } else if (!holds_all_session_bytes_) {
      holds_all_session_bytes_ = sessions_file_->LockAllSessions();
      took_all = holds_all_session_bytes_;
      // Another process holds a session: this one may look but not write.
      if (!holds_all_session_bytes_) read_only = true;
    }
    {
      CleanupOnFailure give_back([&] {
        if (multi_user) sessions_file_->DisconnectSession(session_id);
        if (took_all) {
          sessions_file_->UnlockAllSessions();
          holds_all_session_bytes_ = false;
        }
      });
      sessions_.push_back(session);
    }
    session->session_id = session_id;
    session->read_only = read_only;
  }
}

void TVelDiskDatabaseData::DisconnectSession(TVelDatabaseSession* session) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  auto it = std::find(sessions_.begin(), sessions_.end(), session);
  if (it == sessions_.end()) return;
  FirstError error;
  const bool last = sessions_.size() == 1;
  // The transaction goes first: while its locks remain, its session byte must stay taken,
  // or another process could connect under the same ID beside them. Single-user sessions
  // all share ID 0, so there only the last one may roll the ID back.
  bool session_clean = true;
  if (session->in_transaction && (multi_user || last)) {
    session_clean = error.Run([&] { session->RollbackTransaction(*this); });
  }
  // Changes a refused commit left behind outside a transaction go with the session: its ID
  // is handed to the next session that connects, which must not commit them as its own.
  if (multi_user && session_clean && page_manager_ &&
      page_manager_->SessionHasChanges(session->session_id)) {
    session_clean = error.Run([&] { Rollback(session->session_id); });
  }
  if (multi_user && lock_manager_ && session->session_id >= 0 &&
      session->session_id < lock_manager_->MaxConnections()) {
    if (!error.Run([&] {
          if (!lock_manager_->ReleaseSessionLocks(session->session_id)) session_clean = false;
        })) {
      session_clean = false;
    }
  }
  error.Run([&] {
    if (multi_user) {
      // A session whose locks could not all be given back keeps its byte until the file
      // closes, which releases both.
      if (session_clean) sessions_file_->DisconnectSession(session->session_id);
    } else if (last && holds_all_session_bytes_) {
      sessions_file_->UnlockAllSessions();
      holds_all_session_bytes_ = false;
    }
  });
  sessions_.erase(it);
  session->session_id = -1;
  FirstError close_error;
  if (sessions_.empty()) close_error.Run([&] { CloseDatabase(); });
  // Once the file is closed every lock of the process is gone with its handle: the
  // disconnect has done all it was asked, whatever went wrong on the way.
  if (error && IsOpen()) error.Rethrow();
  // A failed close is different: the file system may report a write it had deferred and
  // lost only there, so what was committed may not be in the file. The caller must hear it.
  close_error.Rethrow();
}

bool TVelDiskDatabaseData::FreeIfNoSessions() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return sessions_.empty();
}

TVelDatabaseTable* TVelDiskDatabaseData::CreateTableData(const std::string& table_name) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (!table_factory) Raise(kErrMissingTableDataPart);
  std::unique_ptr<TVelDatabaseTable> table = table_factory(*this, table_name);
  TVelDatabaseTable* result = table.get();
  AddTableData(std::move(table));
  return result;
}

void TVelDiskDatabaseData::GetTablesList(std::vector<std::string>& names) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (!table_list_) Raise(kErrTableListMissing);
  table_list_->GetTableNames(names);
  table_list_epoch_ = DiskPageManager()->Epoch();
}

TVelTableListFile& TVelDiskDatabaseData::CurrentTableList(TVelErrorCode missing) {
  if (!table_list_) Raise(missing);
  const uint32_t epoch = DiskPageManager()->Revalidate();
  if (epoch != table_list_epoch_) {
    table_list_->Load();
    table_list_epoch_ = epoch;
  }
  return *table_list_;
}

int32_t TVelDiskDatabaseData::GetNextObjectID() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (!IsOpen()) Raise(kErrFileNotOpenGetNextObjectID);
  return DiskPageManager()->GetNextObjectID();
}

void TVelDiskDatabaseData::Commit(int32_t session_id, bool flush) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (!IsOpen()) return;
  const bool with_locks = multi_user && lock_manager_ && session_id >= 0;
  if (with_locks && !lock_manager_->LockTablesForCommit(session_id)) {
    Raise(kErrCommitLocksFailed);
  }
  DiskPageManager()->CommitSession(session_id, flush);
  if (with_locks) lock_manager_->UnlockTablesAfterCommit(session_id);
}

void TVelDiskDatabaseData::Rollback(int32_t session_id) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  FirstError error;
  if (multi_user && lock_manager_ && session_id >= 0) {
    error.Run([&] { lock_manager_->UnlockTablesAfterCommit(session_id); });
  }
  // The pages go back whatever happened to the locks.
  TVelDatabaseData::Rollback(session_id);
  error.Rethrow();
}

void TVelDiskDatabaseData::Flush() {
  if (TVelDiskPageManager* pm = DiskPageManager()) pm->File().FlushFileBuffers();
}

TVelPassword TVelDiskDatabaseData::GetPassword() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return password;
}

void TVelDiskDatabaseData::AddTableToList(int32_t table_id, const std::string& name,
                                          int32_t table_locks_page, int32_t most_updated_page,
                                          int32_t metadata_page) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  TVelTableListFile& list = CurrentTableList(kErrTableListMissing);
  list.AddTable(table_id, name, metadata_page, most_updated_page, table_locks_page);
  list.Save();
}

TVelTableInfo TVelDiskDatabaseData::GetTableInfo(const std::string& name) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return CurrentTableList(kErrTableListMissing).GetTableInfo(name);
}

void TVelDiskDatabaseData::DeleteTableFromList(const std::string& name) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  TVelTableListFile& list = CurrentTableList(kErrTableListMissingForDelete);
  list.DeleteTable(name);
  list.Save();
}

void TVelDiskDatabaseData::RenameTableInList(const std::string& name, const std::string& new_name) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  TVelTableListFile& list = CurrentTableList(kErrTableListMissingForRename);
  list.RenameTable(name, new_name);
  list.Save();
}

bool TVelDiskDatabaseData::LockTables() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (!IsOpen()) Raise(kErrDatabaseTablesAreLocked);
  TVelDiskPageManager* pm = DiskPageManager();
  if (!RetryWithSleep(kLockAttempts, kLockSleepMs, [pm] { return pm->LockTables(); })) {
    Raise(kErrDatabaseTablesAreLocked);
  }
  return true;
}

bool TVelDiskDatabaseData::UnlockTables() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (!IsOpen() || !DiskPageManager()->UnlockTables()) {
    Raise(kErrCannotUnlockDatabaseTables);
  }
  return true;
}

void TVelDiskDatabaseData::TruncateUnusedPages() {
  if (TVelDiskPageManager* pm = DiskPageManager()) pm->TruncateUnusedPages();
}

const TVelDefinitionCopy* TVelDiskDatabaseData::FindDefinitionCopy(int32_t table_id,
                                                                   const std::string& name) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (!IsOpen()) return nullptr;
  if (!definition_copies_read_) {
    definition_copies_ = FindDefinitionCopies(*DiskPageManager());
    definition_copies_read_ = true;
  }
  for (const TVelDefinitionCopy& copy : definition_copies_) {
    if (copy.entry.table_id == table_id && TableNameKey(copy.entry.name) == TableNameKey(name))
      return &copy;
  }
  return nullptr;
}

bool TVelDiskDatabaseData::GetRepairMode() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  TVelDiskPageManager* pm = DiskPageManager();
  return pm && pm->FreeSpace() && pm->FreeSpace()->repair_mode;
}

void TVelDiskDatabaseData::SetRepairMode(bool repair_mode) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  TVelDiskPageManager* pm = DiskPageManager();
  if (pm && pm->FreeSpace()) pm->FreeSpace()->repair_mode = repair_mode;
}

}  // namespace vel
