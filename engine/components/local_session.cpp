/*
 * Attaches a session to a database object of the process-wide list and passes its transaction
 * calls on to that object under session_id. Connecting, creating and listing tables hold the
 * list's mutex from the search to the last use, so two sessions cannot both miss a file and list
 * it twice. The mutex must be recursive because GetTableNames calls SetConnected while holding it.
 * Disconnecting rolls back an open transaction, then frees a disk object that nobody else uses.
 */
#include "engine/components/local_session.h"

#include <filesystem>
#include <system_error>

#include "engine/components/components.h"
#include "engine/core/base/error_codes.h"
#include "engine/core/base/scope_guard.h"
#include "engine/core/base/vel_exception.h"
#include "engine/core/pages/disk_database.h"
#include "engine/core/storage/disk_table_data.h"
#include "engine/core/storage/memory_database_data.h"

namespace vel {

// Falls back in steps instead of raising: the path as given if it cannot be made absolute, a
// purely textual clean-up if links cannot be resolved. weakly_canonical accepts a file that does
// not exist yet, which CreateDatabase needs.
std::string CanonicalDatabasePath(const std::string& path) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(path, ec);
  if (ec) return path;
  std::filesystem::path canonical = std::filesystem::weakly_canonical(p, ec);
  if (ec) return p.lexically_normal().string();
  return canonical.string();
}

TVelLocalSession::~TVelLocalSession() {
  // A destructor cannot report; the database object rolls the session back itself.
  CleanupQuietly([this] { SetConnected(false); });
}

TVelDatabaseData* TVelLocalSession::FindDatabase() const {
  if (DatabaseName == TVelMemoryDatabaseData::kName) return MemoryDatabase();
  if (DatabaseName == TVelTemporaryDatabaseData::kName) return TemporaryDatabase();
  const std::string path = CanonicalDatabasePath(DatabaseFileName);
  // The cast limits the match to disk objects, so an entry of another kind is passed over even if
  // its name equals the path.
  return DatabaseDataList().Find([&path](const TVelDatabaseData& db) {
    return dynamic_cast<const TVelDiskDatabaseData*>(&db) != nullptr && db.database_name == path;
  });
}

TVelDatabaseData* TVelLocalSession::FindOrCreateDatabase(bool& created) {
  created = false;
  if (TVelDatabaseData* found = FindDatabase()) return found;
  auto disk = std::make_unique<TVelDiskDatabaseData>();
  disk->database_name = CanonicalDatabasePath(DatabaseFileName);
  UseDiskTableData(*disk);
  disk->password = Password;
  disk->max_connections = MaxConnections;
  disk->page_size = PageSize;
  disk->pages_per_extent = PagesPerExtent;
  disk->read_only = read_only;
  disk->file_layer_factory = FileLayerFactory;
  // The list takes a raw pointer and the caller gets the released one, so a caller whose next step
  // fails must hand the object to FreeIfUnused, or it stays listed.
  DatabaseDataList().Add(disk.get());
  created = true;
  return disk.release();
}

void TVelLocalSession::FreeIfUnused(TVelDatabaseData* database) {
  if (!database || database == MemoryDatabase() || database == TemporaryDatabase()) return;
  if (database->FreeIfNoSessions()) delete database;  // leaves the list in its destructor
}

TVelDiskDatabaseData* TVelLocalSession::DiskDatabase() const {
  return dynamic_cast<TVelDiskDatabaseData*>(Database);
}

void TVelLocalSession::SetConnected(bool value) {
  if (value == GetConnected()) return;
  std::lock_guard<std::recursive_mutex> list_lock(DatabaseDataList().Mutex());
  if (value) {
    bool created = false;
    TVelDatabaseData* db = FindOrCreateDatabase(created);
    {
      ScopeGuard free_on_failure([db]() noexcept { CleanupQuietly([db] { FreeIfUnused(db); }); });
      db->ConnectSession(this);
      free_on_failure.Dismiss();
    }
    Database = db;
    // An object found in the list keeps its own settings and the session adopts them: a session
    // asking for PageSize 4096 that joins an object holding 8192 ends with 8192.
    if (TVelDiskDatabaseData* disk = DiskDatabase()) {
      Password = disk->password;
      PageSize = disk->page_size;
      PagesPerExtent = disk->pages_per_extent;
      MaxConnections = disk->max_connections;
    }
    return;
  }
  // A session that goes inside a transaction must not leave its changed pages and its
  // table locks behind for the next user of the database object.
  FirstError error;
  // A rollback error is held back so that the disconnect still runs; it reaches the caller at
  // Rethrow, after the object is let go.
  if (in_transaction && !error.Run([&] { Rollback(); })) in_transaction = false;
  TVelDatabaseData* db = Database;
  Database = nullptr;
  db->DisconnectSession(this);
  FreeIfUnused(db);
  error.Rethrow();
}

bool TVelLocalSession::GetRepairMode() {
  TVelDiskDatabaseData* disk = DiskDatabase();
  return disk && disk->GetRepairMode();
}

void TVelLocalSession::SetRepairMode(bool value) {
  if (TVelDiskDatabaseData* disk = DiskDatabase()) disk->SetRepairMode(value);
}

void TVelLocalSession::CreateDatabase() {
  std::lock_guard<std::recursive_mutex> list_lock(DatabaseDataList().Mutex());
  if (FindDatabase()) Raise(kErrCannotCreateDatabaseDatabase);
  bool created = false;
  TVelDatabaseData* db = FindOrCreateDatabase(created);
  {
    ScopeGuard free_on_failure([db]() noexcept { CleanupQuietly([db] { FreeIfUnused(db); }); });
    db->CreateDatabase();
    free_on_failure.Dismiss();
  }
  // Creating does not connect: no session joined the new object while the list was locked, so it
  // is freed here and a later connect makes another.
  FreeIfUnused(db);
}

void TVelLocalSession::GetTableNames(std::vector<std::string>& names) {
  std::lock_guard<std::recursive_mutex> list_lock(DatabaseDataList().Mutex());
  if (Database) {
    Database->GetTablesList(names);
    return;
  }
  // Without a connection the file is opened for the question and closed again.
  SetConnected(true);
  {
    // The disconnect on failure is quiet so that the listing's own error reaches the caller.
    ScopeGuard disconnect_on_failure(
        [this]() noexcept { CleanupQuietly([this] { SetConnected(false); }); });
    Database->GetTablesList(names);
    disconnect_on_failure.Dismiss();
  }
  SetConnected(false);
}

// Without a connection each call opens and closes the database, so connect first when testing many
// names.
bool TVelLocalSession::TableExists(const std::string& table_name) {
  std::vector<std::string> names;
  GetTableNames(names);
  for (const std::string& n : names)
    if (SameObjectName(n, table_name)) return true;
  return false;
}

void TVelLocalSession::Commit(bool flush) {
  if (!in_transaction) Raise(kErrDatabaseIsNotIn);
  if (commit_failed_) Raise(kErrTransactionCommitFailed);
  if (Database) {
    {
      // An exception skips the two assignments below, so in_transaction stays true and Rollback is
      // still accepted.
      CleanupOnFailure undo([&] { commit_failed_ = true; });
      Database->Commit(session_id, flush);
    }
  }
  in_transaction = false;
  transaction_starter = nullptr;
}

void TVelLocalSession::Rollback() {
  if (!in_transaction) Raise(kErrDatabaseIsNotIn);
  // Out of the transaction even when the rollback fails: its pages are gone either way.
  in_transaction = false;
  commit_failed_ = false;
  transaction_starter = nullptr;
  // Comes after the state is cleared, so if it raises, a second Rollback raises
  // kErrDatabaseIsNotIn.
  if (Database) Database->Rollback(session_id);
}

void TVelLocalSession::Flush() {
  if (Database) Database->Flush();
}

}  // namespace vel
