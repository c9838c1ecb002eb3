#pragma once
// TVelDiskDatabaseData: the database object of one database file in this process.
//
// It creates a new file with its system files (directory at page 2, sessions file, table
// list), opens the file at the first session's connect and closes it at the last one's
// disconnect, gives each session its ID, keeps the table list, hands out object IDs and
// wraps every multi-user commit in the table locks of its tables.
//
// Modes, fixed at open:
//   multi-user  one session byte per session, table and record locks; refused when the
//               file system cannot lock (running unlocked beside other workstations would
//               corrupt the file);
//   single-user session ID 0, every session byte held by the first single-user process;
//               when another process holds a byte the database is read-only;
//   exclusive   the file opened without sharing, table locks granted at once;
//   read-only   the file cannot be written, or single-user beside another process.
//
// Invariants: a failed connect leaves neither a session byte locked nor a file opened by
// that connect; a disconnect rolls an open transaction back before its session byte goes;
// every operation runs under the database object's lock, except Flush and
// TruncateUnusedPages.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/pages/active_sessions_file.h"
#include "engine/core/pages/database_data.h"
#include "engine/core/pages/database_session.h"
#include "engine/core/pages/definition_copy.h"
#include "engine/core/pages/disk_page_manager.h"
#include "engine/core/pages/system_directory.h"
#include "engine/core/pages/table_list_file.h"
#include "engine/core/pages/table_lock_manager.h"

namespace vel {

class TVelDiskDatabaseData : public TVelDatabaseData {
 public:
  TVelDiskDatabaseData();
  ~TVelDiskDatabaseData() override;

  // The first connect opens the file, the last disconnect closes it. A later connect to an
  // encrypted file is refused with 30445, as the open refuses a wrong password, unless the
  // session's GivenPassword opens the file by the same test (`PasswordOpensFile`).
  void ConnectSession(TVelDatabaseSession* session) override;
  void DisconnectSession(TVelDatabaseSession* session) override;
  bool FreeIfNoSessions() override;
  // The tables of the file's table list, open or not.
  void GetTablesList(std::vector<std::string>& names) override;
  // Makes the table object through table_factory and registers it; raises 20135 when no
  // factory was set.
  TVelDatabaseTable* CreateTableData(const std::string& table_name) override;

  void CreateDatabase() override;
  int32_t GetNextObjectID() override;
  void Commit(int32_t session_id, bool flush) override;
  void Rollback(int32_t session_id) override;
  void Flush() override;

  void OpenDatabase(TVelDatabaseSession* session, bool exclusive, bool& needs_repair);
  void CloseDatabase();
  bool IsOpen() const { return page_manager_ != nullptr; }

  TVelPassword GetPassword();
  void AddTableToList(int32_t table_id, const std::string& name, int32_t table_locks_page,
                      int32_t most_updated_page, int32_t metadata_page);
  TVelTableInfo GetTableInfo(const std::string& name);
  void DeleteTableFromList(const std::string& name);
  void RenameTableInList(const std::string& name, const std::string& new_name);

  bool LockTables();
  bool UnlockTables();
  void TruncateUnusedPages();
  bool GetRepairMode();
  void SetRepairMode(bool repair_mode);
  // For a repair: the table's second copy of its definitions, found by walking the file
  // once (nullptr when the file holds none that can be read).
  const TVelDefinitionCopy* FindDefinitionCopy(int32_t table_id, const std::string& name);

  TVelDiskPageManager* DiskPageManager() const {
    return static_cast<TVelDiskPageManager*>(page_manager_.get());
  }
  TVelDatabaseTableLockManager* LockManager() const { return lock_manager_.get(); }
  TVelActiveSessionsFile* SessionsFile() const { return sessions_file_.get(); }
  TVelTableListFile* TableList() const { return table_list_.get(); }
  bool HoldsAllSessionBytes() const { return holds_all_session_bytes_; }

  // Set by the session before create or open.
  TVelPassword password;
  int32_t max_connections = 5;
  int32_t page_size = 4096;
  int32_t pages_per_extent = 8;
  // Makes the file layer of each page manager; empty means the operating system's.
  std::function<std::unique_ptr<FileLayer>()> file_layer_factory;
  // Makes the table object of a name (the storage layer's disk table); the object takes
  // the name it is given.
  std::function<std::unique_ptr<TVelDatabaseTable>(TVelDiskDatabaseData& database,
                                                   const std::string& table_name)>
      table_factory;

 private:
  std::unique_ptr<TVelDiskPageManager> MakePageManager() const;
  // Raises 30445 when the file is encrypted and the session's password does not open it
  // (the open's own test, `PasswordOpensFile`).
  void CheckSessionPassword(const TVelDatabaseSession& session) const;
  // The table list as the file has it now: in a shared file another workstation may have
  // created, dropped, renamed or rebuilt a table since the list was read, so it is read
  // again whenever the commit counter moved since (one small read to find out).
  TVelTableListFile& CurrentTableList(TVelErrorCode missing);

  std::unique_ptr<TVelSystemDirectory> directory_;
  std::unique_ptr<TVelActiveSessionsFile> sessions_file_;
  std::unique_ptr<TVelTableListFile> table_list_;
  uint32_t table_list_epoch_ = 0;  // the page manager's epoch when the list was read
  std::unique_ptr<TVelDatabaseTableLockManager> lock_manager_;
  bool holds_all_session_bytes_ = false;
  // The definition copies a repair found, read once per open.
  std::vector<TVelDefinitionCopy> definition_copies_;
  bool definition_copies_read_ = false;
  // The read-only flag as asked for before the open.
  bool requested_read_only_ = false;
};

}  // namespace vel
