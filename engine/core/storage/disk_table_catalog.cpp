/*
 * Forwards a disk table's catalog requests to its database object and its lock requests to that
 * database's lock manager. The state kept here is locks_, the table's locks file: creating or
 * opening sets it, deleting or closing clears it. Lock methods first obtain the manager through
 * SharedLocks or CountedLocks, and a null answer gives their default result at once. A non-null
 * answer also means locks_ is open, so they dereference it without a test of their own.
 */
#include "engine/core/storage/disk_table_catalog.h"

#include <mutex>

#include "engine/core/base/error_codes.h"
#include "engine/core/base/vel_exception.h"
#include "engine/core/pages/disk_database.h"
#include "engine/core/pages/table_lock_manager.h"
#include "engine/core/pages/table_locks_file.h"

namespace vel {

// Static, so both counters add up the calls of all catalogs in the process: a test has to compare
// values taken before and after.
std::atomic<int64_t> DiskTableCatalog::LockCalls{0};
std::atomic<int64_t> DiskTableCatalog::TablesLockCalls{0};

// The cast gives null for a null pointer as well as for another kind of database, so both raise
// here and the other methods use database_ unchecked.
DiskTableCatalog::DiskTableCatalog(TVelDatabaseData* database)
    : database_(dynamic_cast<TVelDiskDatabaseData*>(database)) {
  if (database_ == nullptr) Raise(kErrMissingTableDataPart);
}

// Defined here because unique_ptr needs the complete TVelTableLocksFile to delete it, and the
// header only declares that type.
DiskTableCatalog::~DiskTableCatalog() = default;

TVelDiskPageManager* DiskTableCatalog::PageManager() const { return database_->DiskPageManager(); }

bool DiskTableCatalog::MultiUser() const { return database_->multi_user; }

bool DiskTableCatalog::RepairMode() const { return database_->GetRepairMode(); }

bool DiskTableCatalog::LockTables() {
  // Counted before the attempt, so a refused lock counts too.
  TablesLockCalls.fetch_add(1, std::memory_order_relaxed);
  return database_->LockTables();
}

bool DiskTableCatalog::UnlockTables() { return database_->UnlockTables(); }

bool DiskTableCatalog::TablesLockHeld() {
  TVelDiskPageManager* pages = database_->DiskPageManager();
  // Without a page manager the answer is the cautious one: on true, DefinitionsStillCurrent
  // compares the definitions under the tables lock.
  return pages == nullptr || pages->TablesLockHeld();
}

void DiskTableCatalog::AddTable(const std::string& name, const TVelTableInfo& entry) {
  database_->AddTableToList(entry.table_id, name, entry.table_locks_page, entry.most_updated_page,
                            entry.metadata_page);
}

TVelTableInfo DiskTableCatalog::FindTable(const std::string& name) {
  return database_->GetTableInfo(name);
}

void DiskTableCatalog::DeleteTable(const std::string& name) {
  database_->DeleteTableFromList(name);
}

void DiskTableCatalog::RenameTable(const std::string& name, const std::string& new_name) {
  database_->RenameTableInList(name, new_name);
}

const TVelDefinitionCopy* DiskTableCatalog::DefinitionCopy(int32_t table_id,
                                                           const std::string& name) {
  return database_->FindDefinitionCopy(table_id, name);
}

// The returned page goes into the table's catalog entry, from which a later open passes it to
// OpenLocksFile.
int32_t DiskTableCatalog::CreateLocksFile() {
  locks_ = std::make_unique<TVelTableLocksFile>(database_->DiskPageManager());
  return locks_->CreateFile(database_->max_connections);
}

void DiskTableCatalog::OpenLocksFile(int32_t first_page) {
  locks_ = std::make_unique<TVelTableLocksFile>(database_->DiskPageManager());
  locks_->Open(first_page);
}

void DiskTableCatalog::DeleteLocksFile() {
  if (locks_ && locks_->IsOpen()) locks_->DeleteFile();
  // HasLocksFile is false from here on, so the CloseTable that ends a drop sends no unlock through
  // the deleted file.
  locks_.reset();
}

void DiskTableCatalog::CloseLocksFile() {
  // OpenLocksFile sets locks_ before it calls Open, so an Open that throws can leave an object
  // that is not open.
  if (locks_ && locks_->IsOpen()) locks_->Close();
  locks_.reset();
}

bool DiskTableCatalog::HasLocksFile() const { return locks_ && locks_->IsOpen(); }

TVelDatabaseTableLockManager* DiskTableCatalog::SharedLocks() const {
  if (!database_->multi_user || !HasLocksFile()) return nullptr;
  return database_->LockManager();
}

TVelDatabaseTableLockManager* DiskTableCatalog::CountedLocks() const {
  TVelDatabaseTableLockManager* locks = SharedLocks();
  if (locks) LockCalls.fetch_add(1, std::memory_order_relaxed);
  return locks;
}

bool DiskTableCatalog::LockTable(int32_t session_id, uint8_t lock_type, int32_t attempts,
                                 int32_t base_sleep_ms) {
  TVelDatabaseTableLockManager* locks = CountedLocks();
  return !locks || locks->LockTable(session_id, lock_type, *locks_, attempts, base_sleep_ms);
}

bool DiskTableCatalog::UnlockTable(int32_t session_id, uint8_t lock_type) {
  TVelDatabaseTableLockManager* locks = CountedLocks();
  return !locks || locks->UnlockTable(session_id, lock_type, *locks_, true, false);
}

uint64_t DiskTableCatalog::WriteLockTaken(int32_t session_id) {
  TVelDatabaseTableLockManager* locks = SharedLocks();
  return locks ? locks->WriteLockTaken(session_id, locks_->GetFirstPage()) : 0;
}

uint64_t DiskTableCatalog::WritersOutTaken(int32_t session_id) {
  TVelDatabaseTableLockManager* locks = SharedLocks();
  // Callers compare this value to learn whether the same lock still stands: counters loaded under
  // 7 are reused while it answers 7, but 0 or 8 makes LoadCountersForChange read them again.
  return locks ? locks->WritersOutTaken(session_id, locks_->GetFirstPage()) : 0;
}

uint64_t DiskTableCatalog::ReadLockTaken(int32_t session_id) {
  TVelDatabaseTableLockManager* locks = SharedLocks();
  return locks ? locks->ReadLockTaken(session_id, locks_->GetFirstPage()) : 0;
}

bool DiskTableCatalog::HoldsRecordLock(int32_t session_id) {
  TVelDatabaseTableLockManager* locks = SharedLocks();
  return locks && locks->Holds(session_id, ltRecordLock, locks_->GetFirstPage());
}

bool DiskTableCatalog::OthersHoldRecordLocks(int32_t session_id) {
  TVelDatabaseTableLockManager* locks = SharedLocks();
  if (!locks) return false;
  // The locks file is asked directly here, not through a manager method, so the manager's section
  // has to be taken first.
  std::lock_guard<std::recursive_mutex> guard(locks->Section());
  return locks_->IsLockedByOthers(session_id, ltRecordLock);
}

// RecordLockNeeded asks this for a row only after OthersHoldRecordLocks has answered true.
bool DiskTableCatalog::IsRecordLockedByOthers(int32_t session_id, const TVelRecordID& record_id) {
  TVelDatabaseTableLockManager* locks = SharedLocks();
  if (!locks) return false;
  std::lock_guard<std::recursive_mutex> guard(locks->Section());
  return locks_->IsRecordLockedByOthers(session_id, record_id);
}

bool DiskTableCatalog::LockRecord(int32_t session_id, const TVelRecordID& record_id,
                                  int32_t attempts, int32_t sleep_ms) {
  TVelDatabaseTableLockManager* locks = CountedLocks();
  return !locks || locks->LockRecord(session_id, *locks_, record_id, attempts, sleep_ms);
}

bool DiskTableCatalog::UnlockRecord(int32_t session_id, const TVelRecordID& record_id) {
  TVelDatabaseTableLockManager* locks = CountedLocks();
  // Without shared locks a release succeeds like a request, so callers can pair the two without
  // asking for the mode.
  return !locks || locks->UnlockRecord(session_id, *locks_, record_id);
}

}  // namespace vel
