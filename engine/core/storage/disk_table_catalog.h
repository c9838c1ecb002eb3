#pragma once
// DiskTableCatalog: what a disk table asks of its disk database — the table list, the
// tables lock, repair mode — and its table-locks file with the lock manager's table and
// record locks, which are granted at once outside a multi-user database.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/pages/record_id.h"
#include "engine/core/pages/table_list_file.h"

namespace vel {

class TVelDatabaseData;
class TVelDatabaseTableLockManager;
class TVelDiskDatabaseData;
class TVelDiskPageManager;
class TVelTableLocksFile;
struct TVelDefinitionCopy;

class DiskTableCatalog {
 public:
  // database must be a TVelDiskDatabaseData; borrowed.
  explicit DiskTableCatalog(TVelDatabaseData* database);
  ~DiskTableCatalog();

  TVelDiskPageManager* PageManager() const;
  bool MultiUser() const;
  bool RepairMode() const;
  // LockTables counts the times it is asked in TablesLockCalls (a test hook).
  static std::atomic<int64_t> TablesLockCalls;
  bool LockTables();
  bool UnlockTables();
  // Whether anyone holds the tables lock now; takes nothing.
  bool TablesLockHeld();
  void AddTable(const std::string& name, const TVelTableInfo& entry);
  TVelTableInfo FindTable(const std::string& name);
  void DeleteTable(const std::string& name);
  void RenameTable(const std::string& name, const std::string& new_name);
  // For a repair: the table's second copy of its definitions, or nullptr.
  const TVelDefinitionCopy* DefinitionCopy(int32_t table_id, const std::string& name);

  // The table-locks file, sized for the database's connections.
  int32_t CreateLocksFile();
  void OpenLocksFile(int32_t first_page);
  void DeleteLocksFile();
  void CloseLocksFile();
  bool HasLocksFile() const;

  // Table and record locks; outside a multi-user database they are granted at once.
  // LockCalls counts the requests and releases that reach the lock manager (each may cost
  // file lock calls), so that a test can hold a statement to a bounded number of them.
  static std::atomic<int64_t> LockCalls;
  bool LockTable(int32_t session_id, uint8_t lock_type, int32_t attempts, int32_t base_sleep_ms);
  bool UnlockTable(int32_t session_id, uint8_t lock_type);
  bool LockRecord(int32_t session_id, const TVelRecordID& record_id, int32_t attempts,
                  int32_t sleep_ms);
  bool UnlockRecord(int32_t session_id, const TVelRecordID& record_id);
  // See TVelDatabaseTableLockManager::WriteLockTaken; 0 outside a multi-user database.
  uint64_t WriteLockTaken(int32_t session_id);
  // See TVelDatabaseTableLockManager::WritersOutTaken and ReadLockTaken; 0 outside a
  // multi-user database.
  uint64_t WritersOutTaken(int32_t session_id);
  uint64_t ReadLockTaken(int32_t session_id);
  // Whether the session holds a record lock on the table.
  bool HoldsRecordLock(int32_t session_id);
  // Whether another session holds a record lock on the table, any record.
  bool OthersHoldRecordLocks(int32_t session_id);
  // Whether another session holds its record lock on the record.
  bool IsRecordLockedByOthers(int32_t session_id, const TVelRecordID& record_id);

 private:
  // The database's lock manager when the table's locks are shared between workstations
  // (a multi-user database with the table's locks file open), else nil: then every lock is
  // granted at once.
  TVelDatabaseTableLockManager* SharedLocks() const;
  // SharedLocks, counting the call in LockCalls when it reaches the lock manager.
  TVelDatabaseTableLockManager* CountedLocks() const;

  TVelDiskDatabaseData* database_;
  std::unique_ptr<TVelTableLocksFile> locks_;
};

}  // namespace vel
