#include "engine/core/storage/disk_table_data.h"

#include <algorithm>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/base/blob_stream.h"
#include "engine/core/base/data_types.h"
#include "engine/core/base/error_codes.h"
#include "engine/core/base/program_name.h"
#include "engine/core/base/scope_guard.h"
#include "engine/core/base/vel_exception.h"
#include "engine/core/base/vel_stream.h"
#include "engine/core/pages/database_data.h"
#include "engine/core/pages/definition_copy.h"
#include "engine/core/pages/disk_database.h"
#include "engine/core/pages/disk_page_manager.h"
#include "engine/core/storage/blob_value_stream.h"
#include "engine/core/storage/btree_page_directory.h"
#include "engine/core/storage/disk_blob_manager.h"
#include "engine/core/storage/disk_record_manager.h"
#include "engine/core/storage/disk_table_catalog.h"
#include "engine/core/storage/disk_table_files.h"
#include "engine/core/storage/table_data_support.h"
#include "engine/core/storage/temporary_page_manager.h"
#include "platform/os/system.h"

namespace vel {

namespace {

// Restores a byte flag on every way out of a scope.
class FlagScope {
 public:
  FlagScope(uint8_t& flag, uint8_t value) : flag_(flag), saved_(flag) { flag_ = value; }
  ~FlagScope() { flag_ = saved_; }
  FlagScope(const FlagScope&) = delete;
  FlagScope& operator=(const FlagScope&) = delete;

 private:
  uint8_t& flag_;
  uint8_t saved_;
};

// Holds the database's tables lock (when take is set) until the end of a scope; raises
// "Database tables are locked" when it cannot be had.
class TablesLock {
 public:
  explicit TablesLock(DiskTableCatalog& catalog, bool take = true)
      : catalog_(catalog), held_(take) {
    if (held_ && !catalog_.LockTables()) Raise(kErrDatabaseTablesAreLocked);
  }
  ~TablesLock() {
    if (held_) catalog_.UnlockTables();
  }
  TablesLock(const TablesLock&) = delete;
  TablesLock& operator=(const TablesLock&) = delete;

 private:
  DiskTableCatalog& catalog_;
  bool held_;
};

}  // namespace

TVelDiskTableData::TVelDiskTableData(TVelDatabaseData* database)
    : TVelTableData(database), catalog_(std::make_unique<DiskTableCatalog>(database)) {
  PageManager = database->PageManager();
}

TVelDiskTableData::~TVelDiskTableData() {
  FreeManagers();
  FreeInternalFiles();
}

bool TVelDiskTableData::FreeIfNoCursors() {
  // The guard is on the database, not on this object, which may be gone when it unlocks.
  TVelDatabaseData* database = Database;
  std::lock_guard<std::recursive_mutex> guard(database->Mutex());
  if (!Cursors.empty()) return false;
  return database->FreeTableData(this);
}

void UseDiskTableData(TVelDiskDatabaseData& database) {
  database.table_factory = [](TVelDiskDatabaseData& owner, const std::string& table_name) {
    auto table = std::make_unique<TVelDiskTableData>(&owner);
    table->Name = table_name;
    return std::unique_ptr<TVelDatabaseTable>(std::move(table));
  };
}

TVelDiskPageManager* TVelDiskTableData::DiskPages() const {
  return static_cast<TVelDiskPageManager*>(PageManager);
}

TVelDiskRecordManager* TVelDiskTableData::Records() const {
  return static_cast<TVelDiskRecordManager*>(RecordManager.get());
}

bool TVelDiskTableData::MultiUser() const { return catalog_->MultiUser(); }

void TVelDiskTableData::FreeManagers() {
  // Cache entries still held by record buffers go with the manager: the buffers' handles
  // then name nothing.
  blobs_.reset();
  blob_directory_.reset();
  DestroyManagers();  // the index manager's temporary indexes live on the temporary pages
  temporary_pages_.reset();
}

void TVelDiskTableData::FreeInternalFiles() {
  files_.reset();
  catalog_->CloseLocksFile();
}

int32_t TVelDiskTableData::GetStoredRecordSize() const {
  if (!FieldManager || FieldManager->FieldDefs.GetCount() == 0)
    Raise(kErrCreateTableNoFieldsGetStoredRecordSize);
  return FieldManager->FieldDefs.GetRecordSize();
}

void TVelDiskTableData::CreateRecordManager() {
  blobs_.reset();
  RecordManager.reset();
  auto records = std::make_unique<TVelDiskRecordManager>(
      *DiskPages(), *FieldManager, TableID,
      std::make_unique<BTreeRecordPageDirectory>(PageManager));
  records->SetRecordLayout(GetRecordBufferSize(), GetStoredRecordSize(),
                           FieldManager->FieldDefs.GetCount());
  records->Records().UnderOwnLock = [this](int32_t session_id, const std::function<void()>& check) {
    UnderOwnLock(session_id, check);
  };
  RecordManager = std::move(records);
}

void TVelDiskTableData::CreateBlobManager() {
  blobs_.reset();
  blob_directory_ = std::make_unique<BTreeBlobPageDirectory>(PageManager);
  blobs_ = std::make_unique<TVelDiskBlobManager>(*DiskPages(), *FieldManager, &Records()->Records(),
                                                 *blob_directory_);
}

void TVelDiskTableData::SetFieldDefs(TVelFieldDefs& field_defs) {
  FieldManager.reset();
  FieldManager = std::make_unique<TVelBaseFieldManager>(this);
  TVelTableData::SetFieldDefs(field_defs);
}

void TVelDiskTableData::SetIndexDefs(TVelIndexDefs& index_defs) {
  IndexManager.reset();
  temporary_pages_.reset();
  temporary_pages_ = std::make_unique<TVelTemporaryPageManager>(DisableTempFiles != 0);
  IndexManager = std::make_unique<TVelBaseIndexManager>(this, temporary_pages_.get());
  TVelTableData::SetIndexDefs(index_defs);
}

void TVelDiskTableData::SetConstraintDefs(TVelConstraintDefs& constraint_defs) {
  ConstraintManager.reset();
  CheckConstraintKinds(constraint_defs);
  ConstraintManager = std::make_unique<TVelBaseConstraintManager>(*this);
  TVelTableData::SetConstraintDefs(constraint_defs);
}

void TVelDiskTableData::Commit(int32_t session_id, bool in_transaction) {
  TVelTableData::Commit(session_id, in_transaction);
  if (temporary_pages_) temporary_pages_->CommitSession(session_id);
}

void TVelDiskTableData::Rollback(int32_t session_id, bool in_transaction) {
  TVelTableData::Rollback(session_id, in_transaction);
  if (temporary_pages_) temporary_pages_->RollbackSession(session_id);
}

// ---------------------------------------------------------------------------------------
// Internal files

void TVelDiskTableData::LoadMostUpdated(int32_t session_id) {
  if (!files_) Raise(kErrPointerIsNilLoadMostUpdated);
  counters_generation_ = 0;
  counters_session_ = -1;
  files_->LoadMostUpdated(session_id, *FieldManager, *Records());
  if (!PageManager->SessionHasChanges(session_id))
    counters_generation_ = DiskPages()->CommitGeneration();
  counters_session_ = session_id;
  counters_writers_out_ = catalog_->WritersOutTaken(session_id);
}

void TVelDiskTableData::SaveMostUpdated(int32_t session_id) {
  if (!files_) Raise(kErrPointerIsNilLoadMostUpdated);
  counters_generation_ = 0;
  counters_session_ = -1;
  files_->SaveMostUpdated(session_id, *FieldManager, *Records());
  counters_session_ = session_id;
  counters_writers_out_ = catalog_->WritersOutTaken(session_id);
}

void TVelDiskTableData::LoadCountersForChange(int32_t session_id) {
  TVelTableLock lock(*this);
  if (counters_session_ == session_id) {
    // A single-user file has no other writer: the counters this session last loaded or
    // saved are its view while it still has changes of its own, or while nothing was
    // committed since they were loaded as committed (a rollback that reached the pages and
    // not this object leaves the session without changes). A shared file's hold only
    // under the lock that kept other writers out meanwhile.
    if (!MultiUser()) {
      if (PageManager->SessionHasChanges(session_id) ||
          (counters_generation_ != 0 && counters_generation_ == DiskPages()->CommitGeneration()))
        return;
    } else if (counters_writers_out_ != 0 &&
               counters_writers_out_ == catalog_->WritersOutTaken(session_id)) {
      return;
    }
  }
  LoadMostUpdated(session_id);
}

void TVelDiskTableData::BeginCountersChange(int32_t session_id) {
  LoadCountersForChange(session_id);
  // Until the change saves them, the counters may hold a half-made change (a record
  // counted whose index entry was refused): the next change reads them again.
  counters_session_ = -1;
}

void TVelDiskTableData::RefreshCounters(int32_t session_id) {
  if (counters_generation_ != 0 && counters_generation_ == DiskPages()->CommitGeneration() &&
      !PageManager->SessionHasChanges(session_id))
    return;
  LoadCountersForChange(session_id);
}

void TVelDiskTableData::SaveMetadata(int32_t session_id) {
  // Saved definitions may yet be rolled back with their session: not kept past the close.
  metadata_saved_ = true;
  files_->SaveMetadata(session_id, [&](TVelStream& s) {
    FieldManager->SaveToStream(s);
    IndexManager->SaveToStream(s);
    ConstraintManager->SaveToStream(s);
    Records()->SaveToStream(s);
    blobs_->SaveToStream(s);
  });
}

std::atomic<int64_t> TVelDiskTableData::MetadataLoads{0};

void TVelDiskTableData::LoadMetadata(int32_t session_id) {
  LoadMetadataParts(session_id, nullptr);
}

void TVelDiskTableData::LoadMetadataParts(int32_t session_id,
                                          const std::vector<uint8_t>* copy_content) {
  MetadataLoads.fetch_add(1, std::memory_order_relaxed);
  auto read_parts = [&](TVelStream& s) {
    FieldManager->LoadFromStream(s);
    IndexManager->LoadFromStream(s);
    ConstraintManager->LoadFromStream(s);
    CreateRecordManager();
    Records()->LoadFromStream(s);
    CreateBlobManager();
    blobs_->LoadFromStream(s);
  };
  if (copy_content)
    files_->LoadMetadataFrom(*copy_content, read_parts);
  else
    files_->LoadMetadata(session_id, read_parts);
}

// ---------------------------------------------------------------------------------------
// Locks

bool TVelDiskTableData::LockTable(int32_t session_id, uint8_t lock_type, int32_t attempts,
                                  int32_t base_sleep_ms) {
  // A write lock waits for every other reader to leave. The runs of this process let
  // their read locks go first (they take them again at their next read, after the
  // writer): a run of another thread cannot reach its bound while this one holds the
  // database lock, and two sessions reading in runs would otherwise wait for each other.
  // (The runs on other tables, and on this one for any lock, go as soon as the request has
  // to wait: the lock manager's before-wait hook.)
  if (lock_type != kTableLockShared && lock_type != kTableLockRead) GiveBackRunReadLocks();
  return catalog_->LockTable(session_id, lock_type, attempts, base_sleep_ms);
}

void TVelDiskTableData::GiveBackRunReadLocks() {
  TVelTableLock lock(*this);
  std::vector<int32_t> sessions;
  for (const auto& [session, run] : read_runs_)
    if (run.held) sessions.push_back(session);
  for (int32_t session : sessions) {
    try {
      ReleaseRunLock(session);
    } catch (const EVelException&) {
      read_runs_[session].held = true;
    }
  }
}

void TVelDiskTableData::UnderOwnLock(int32_t session_id, const std::function<void()>& check) {
  TVelTableLock lock(*this);
  // A read in progress may have lost its run's lock to another lock request's wait (the
  // lock manager's before-wait hook): the check must not go on without one.
  if (!MultiUser() || !catalog_->HasLocksFile() || catalog_->WritersOutTaken(session_id) != 0 ||
      catalog_->ReadLockTaken(session_id) != 0) {
    check();
    return;
  }
  if (!LockTable(session_id, kTableLockRead, kTableReadLockAttempts, kTableReadLockSleepMs))
    Raise(kErrSearchReadLock);
  CleanupOnFailure unlock([&] { UnlockTable(session_id, kTableLockRead); });
  check();
  UnlockTable(session_id, kTableLockRead);
}

bool TVelDiskTableData::UnlockTable(int32_t session_id, uint8_t lock_type) {
  return catalog_->UnlockTable(session_id, lock_type);
}

bool TVelDiskTableData::LockRecord(int32_t session_id, const TVelRecordID& record_id,
                                   int32_t attempts, int32_t sleep_ms) {
  return catalog_->LockRecord(session_id, record_id, attempts, sleep_ms);
}

bool TVelDiskTableData::UnlockRecord(int32_t session_id, const TVelRecordID& record_id) {
  return catalog_->UnlockRecord(session_id, record_id);
}

bool TVelDiskTableData::RecordLockNeeded(int32_t session_id, const TVelRecordID& record_id) {
  TVelTableLock lock(*this);
  if (!MultiUser()) return true;
  // The write lock, or the transaction's lock (type 3): either keeps every other session
  // from taking the edit or transaction lock an edit starts with, and from committing.
  const uint64_t write_lock = catalog_->WritersOutTaken(session_id);
  if (write_lock == 0) return true;
  // A record lock the session holds already (another cursor's edit) is released by this
  // change's post: the change goes the usual way, which refuses a second one.
  if (catalog_->HoldsRecordLock(session_id)) return true;
  // Whether anyone holds a record lock on the table is asked once per bound of a read run,
  // not per row (the clock is read every 16th row). An edit another workstation starts
  // meanwhile takes its record lock before it re-reads the record, and that read waits for
  // this write lock: it sees this change.
  RecordLockProbe& probe = record_lock_probes_[session_id];
  const bool look_at_clock = probe.uses % 16 == 0;
  const int64_t now = look_at_clock ? platform::MonotonicMs() : probe.taken_ms;
  if (probe.write_lock != write_lock || probe.uses >= kReadRunMaxReads ||
      now - probe.taken_ms >= kReadRunMaxMs) {
    probe = {write_lock, look_at_clock ? now : platform::MonotonicMs(), 0,
             catalog_->OthersHoldRecordLocks(session_id)};
  }
  ++probe.uses;
  return probe.others_hold && catalog_->IsRecordLockedByOthers(session_id, record_id);
}

TVelDiskTableData::ReadRun* TVelDiskTableData::OpenRun(int32_t session_id) {
  auto found = read_runs_.find(session_id);
  return found != read_runs_.end() && found->second.depth > 0 ? &found->second : nullptr;
}

void TVelDiskTableData::ReleaseRunLock(int32_t session_id) {
  auto found = read_runs_.find(session_id);
  if (found == read_runs_.end() || !found->second.held) return;
  found->second.held = false;
  if (found->second.depth == 0) read_runs_.erase(found);
  if (catalog_->HasLocksFile()) UnlockTable(session_id, kTableLockRead);
}

void TVelDiskTableData::BeginReadRun(TVelCursor& cursor) {
  TVelTableLock lock(*this);
  if (!MultiUser()) return;
  ++read_runs_[cursor.SessionID].depth;
}

void TVelDiskTableData::EndReadRun(TVelCursor& cursor) {
  TVelTableLock lock(*this);
  auto found = read_runs_.find(cursor.SessionID);
  if (found == read_runs_.end() || found->second.depth == 0) return;
  if (--found->second.depth > 0) return;
  // Called from scope guards: a lock that cannot be given back now stays listed as the
  // run's, and the session's next read, run or close tries again.
  try {
    ReleaseRunLock(cursor.SessionID);
  } catch (const EVelException&) {
    found->second.held = true;
  }
}

TVelDiskTableData::TrustedUnderLock::TrustedUnderLock(TVelDiskTableData& table, int32_t session,
                                                      uint64_t held)
    : pages_(held != 0 ? table.DiskPages() : nullptr) {
  if (!pages_) return;
  uint64_t& validated = table.validated_lock_[session];
  if (validated != held) {
    pages_->Revalidate();
    validated = held;
  }
  pages_->BeginTrustedReads();
}

TVelDiskTableData::TrustedUnderLock::~TrustedUnderLock() {
  if (pages_) pages_->EndTrustedReads();
}

TVelDiskTableData::TrustedUnderLock TVelDiskTableData::TrustedChange(int32_t session_id) {
  return TrustedUnderLock(*this, session_id,
                          MultiUser() ? catalog_->WritersOutTaken(session_id) : 0);
}

template <class F>
auto TVelDiskTableData::UnderReadLock(TVelCursor& cursor, TVelErrorCode locked, F&& read) {
  return UnderSessionReadLock(cursor.SessionID, locked, std::forward<F>(read));
}

template <class F>
auto TVelDiskTableData::UnderSessionReadLock(int32_t session, TVelErrorCode locked, F&& read) {
  if (!MultiUser()) return read();
  // A lock that keeps every other writer out for the whole read, held apart from this read
  // and its run: the session's write or transaction lock, or a read lock another holder
  // keeps (the statement reading the table holds it from its first row to its last). No
  // other process commits to the table while it is held, so the commit counter is read
  // once per such lock and the read takes no lock, no clock and no run bound of its own.
  uint64_t held = catalog_->WritersOutTaken(session);
  if (held == 0) {
    auto own = read_runs_.find(session);
    if (own == read_runs_.end() || !own->second.held) held = catalog_->ReadLockTaken(session);
  }
  if (held != 0) {
    TrustedUnderLock trusted(*this, session, held);
    return read();
  }
  ReadRun* run = OpenRun(session);
  if (run && run->held &&
      (run->reads >= kReadRunMaxReads ||
       platform::MonotonicMs() - run->taken_ms >= kReadRunMaxMs)) {
    // The bound is reached: a writer waiting for the table gets it before the next read.
    ReleaseRunLock(session);
  } else if (!run) {
    auto stale = read_runs_.find(session);
    if (stale != read_runs_.end() && stale->second.held) ReleaseRunLock(session);
  }
  const bool kept = run && run->held;
  if (!kept) {
    if (!LockTable(session, kTableLockRead, kTableReadLockAttempts, kTableReadLockSleepMs))
      Raise(locked);
    // The run owns the lock from here on, before the read starts: a read nested in this
    // one (the search under a filtered step) then finds it kept. Were the run to take it
    // only when this read ends, the nested read would take a second count that nobody
    // gives back, and the session would keep the table's read lock for good.
    if (run) {
      run->held = true;
      run->taken_ms = platform::MonotonicMs();
      run->reads = 0;
    }
  }
  // Until the end of this read: gives the read lock back unless a run keeps it; on an
  // error the error that stopped the read is the one reported.
  auto finish = [&](bool failed) {
    DiskPages()->EndTrustedReads();
    if (run && run->depth > 0) {
      ++run->reads;
      return;
    }
    if (!failed) {
      UnlockTable(session, kTableLockRead);
      return;
    }
    CleanupQuietly([&] { UnlockTable(session, kTableLockRead); });
  };
  DiskPages()->BeginTrustedReads();
  {
    CleanupOnFailure undo([&] { finish(true); });
    if (!kept) DiskPages()->Revalidate();
    if constexpr (std::is_void_v<decltype(read())>) {
      read();
      finish(false);
    } else {
      auto result = read();
      finish(false);
      return result;
    }
  }
}

// ---------------------------------------------------------------------------------------
// Catalog operations

void TVelDiskTableData::CreateTable(TVelCursor& cursor, TVelFieldDefs& field_defs,
                                    TVelIndexDefs& index_defs,
                                    TVelConstraintDefs& constraint_defs) {
  DropKeptDefinitions();
  TVelTableLock lock(*this);
  if (field_defs.GetCount() == 0) Raise(kErrNoFieldsForDiskTable);
  Name = cursor.TableName;
  DisableTempFiles = cursor.DisableTempFiles;
  TableID = Database->GetNextObjectID();
  TablesLock tables_lock(*catalog_);
  {
    CleanupOnFailure undo([&] {
      FreeInternalFiles();
      FreeManagers();
      PageManager->RollbackSession(kSystemSessionID);
    });
    TVelTableInfo entry;
    entry.table_id = TableID;
    entry.table_locks_page = catalog_->CreateLocksFile();
    files_ = std::make_unique<TVelDiskTableFiles>(PageManager);
    files_->Create(kSystemSessionID);
    files_->SetTable(Name, TableID, entry.table_locks_page);
    entry.metadata_page = files_->MetadataPage();
    entry.most_updated_page = files_->MostUpdatedPage();
    SetFieldDefs(field_defs);
    SetIndexDefs(index_defs);
    SetConstraintDefs(constraint_defs);
    CreateRecordManager();
    CreateBlobManager();
    SaveMostUpdated(kSystemSessionID);
    Records()->CreatePageIndex();
    if (FieldManager->HasBlobFields()) blobs_->CreatePageIndex();
    IndexManager->CreateAllIndexes(kSystemSessionID, false);
    SaveMetadata(kSystemSessionID);
    catalog_->AddTable(Name, entry);
  }
  FreeInternalFiles();
  FreeManagers();
  PageManager->CommitSession(kSystemSessionID);
}

void TVelDiskTableData::OpenTable(TVelCursor& cursor) {
  TVelTableLock lock(*this);
  const bool take_tables_lock = InCatalogChange == 0;
  TablesLock tables_lock(*catalog_, take_tables_lock);

  if (!Cursors.empty() && cursor.ExclusiveRequest && !Exclusive) {
    RaiseFmt(kErrTableNotExclusive, {ProgramName(Name)});
  }
  // Definitions found changed under cursors standing aside serve no new cursor; the next
  // open after their last close reads them again.
  if (stale_ && !Cursors.empty()) RaiseFmt(kErrCannotOpenTableTable, {ProgramName(Name)});
  // Definitions kept from the last close serve this open when it is a plain one of the
  // same file and no other workstation committed since they were read. Asked here, under
  // the tables lock, so that the kept locks file is not used after another workstation
  // dropped the table (its pages may belong to something else by now); asked again once
  // the open lock is held (below), for a change of the table that commits in between.
  bool reused = false;
  if (Cursors.empty() && kept_) {
    kept_ = false;
    reused = InCatalogChange == 0 && !cursor.ExclusiveRequest &&
             PageManager == Database->PageManager() && DisableTempFiles == cursor.DisableTempFiles &&
             DiskPages()->Revalidate() == definitions_epoch_;
    if (!reused) {
      FreeManagers();
      FreeInternalFiles();
    }
  }
  if (Cursors.empty() && !reused) LoadDefinitions(cursor);
  TVelTableData::OpenTable(cursor);
  const uint8_t type = cursor.ExclusiveRequest ? kTableLockExclusive : kTableLockShared;
  bool locked = false;
  {
    CleanupOnFailure undo([&] {
      // A damaged locks file: the cursor that failed to open must not stay in the list, where
      // the table's close would use it after it is gone.
      CloseTable(cursor);
    });
    locked = LockTable(cursor.SessionID, type, kTableOpenLockAttempts, kTableOpenLockSleepMs);
  }
  if (!locked) {
    // The cursor never had the table: it leaves the list before the error goes out.
    CloseTable(cursor);
    if (type == kTableLockExclusive) {
      RaiseFmt(kErrCannotAccessTableInOpenTable, {ProgramName(Name)});
    }
    RaiseFmt(kErrCannotOpenTableTable, {ProgramName(Name)});
  }
  held_locks_[&cursor] = type;
  Exclusive = cursor.ExclusiveRequest;
  // Joining cursors that stand aside: their definitions serve this open only if nobody
  // changed the table while none of them held the open lock.
  if (Cursors.size() > 1 && !GuardedAgain(cursor, true)) {
    CloseTable(cursor);
    RaiseFmt(kErrCannotOpenTableTable, {ProgramName(Name)});
  }
  if (!reused) return;
  // Another workstation changes a table's definitions only under its exclusive lock and
  // commits before it lets that go; with the open lock now held, no commit since the
  // definitions were kept (the commit counter, one read) means they are still the file's.
  // After any, they are read again, as a first open reads them.
  bool current = false;
  {
    CleanupOnFailure undo([&] {
      CloseTable(cursor);
      DropKeptDefinitions();
    });
    current = DiskPages()->Revalidate() == definitions_epoch_;
  }
  if (current) return;
  // The open starts again as a first one, under the tables lock this call holds already.
  CloseTable(cursor);
  DropKeptDefinitions();
  FlagScope tables_lock_held(InCatalogChange, 1);
  OpenTable(cursor);
}

void TVelDiskTableData::LoadDefinitions(TVelCursor& cursor) {
  // The object may outlive a close and reopen of the file (found again by name after
  // the last session left): the page manager is the one open now.
  PageManager = Database->PageManager();
  DisableTempFiles = cursor.DisableTempFiles;
  Name = cursor.TableName;
  metadata_saved_ = false;
  {
    CleanupOnFailure undo([&] {
      FreeManagers();
      FreeInternalFiles();
    });
    // The epoch before the read: a commit of another workstation from here on, even one
    // made before this open takes its lock, makes the next open read them again.
    definitions_epoch_ = DiskPages()->Revalidate();
    const TVelTableInfo entry = catalog_->FindTable(Name);
    loaded_entry_ = entry;
    TableID = entry.table_id;
    catalog_->OpenLocksFile(entry.table_locks_page);
    files_ = std::make_unique<TVelDiskTableFiles>(PageManager);
    files_->Open(entry.metadata_page, entry.most_updated_page);
    files_->SetTable(Name, TableID, entry.table_locks_page);
    auto make_managers = [&] {
      FreeManagers();
      FieldManager = std::make_unique<TVelBaseFieldManager>(this);
      temporary_pages_ = std::make_unique<TVelTemporaryPageManager>(DisableTempFiles != 0);
      IndexManager = std::make_unique<TVelBaseIndexManager>(this, temporary_pages_.get());
      ConstraintManager = std::make_unique<TVelBaseConstraintManager>(*this);
    };
    make_managers();
    const bool repair = catalog_->RepairMode();
    salvaged_ = {};
    try {
      LoadMetadata(cursor.SessionID);
    } catch (const EVelException&) {
      // A repair reads the definitions from their second copy (a file of an earlier build
      // may have none: then the table cannot be read).
      const TVelDefinitionCopy* copy = repair ? catalog_->DefinitionCopy(TableID, Name) : nullptr;
      if (!copy) throw;
      make_managers();
      LoadMetadataParts(cursor.SessionID, &copy->metadata);
      salvaged_.definitions_from_copy = true;
    }
    try {
      LoadMostUpdated(cursor.SessionID);
    } catch (const EVelException&) {
      if (!repair) throw;
      // The counters are lost: the table has the records its own pages hold, and its
      // autoinc counters start again from the values a copy brings.
      int64_t records = 0;
      try {
        for (const auto& page : Records()->Records().WalkOwnPages(cursor.SessionID))
          records += page.second;
      } catch (const EVelException&) {
        // A page that cannot be read ends the count: the records found before it stand.
      }
      Records()->RecordCount = records;
      salvaged_.counters_lost = true;
    }
    // A repair copies the table through whatever still leads to its records.
    if (repair) Records()->ReadPastDamagedDirectory(cursor.SessionID);
  }
}

void TVelDiskTableData::DropKeptDefinitions() {
  TVelTableLock lock(*this);
  if (!kept_ || !Cursors.empty()) return;
  kept_ = false;
  FreeManagers();
  FreeInternalFiles();
}

void TVelDiskTableData::SetAside(TVelCursor& cursor) {
  TVelTableLock lock(*this);
  auto held = held_locks_.find(&cursor);
  if (held == held_locks_.end() || held->second != kTableLockShared || !MultiUser() ||
      !catalog_->HasLocksFile()) {
    return;
  }
  UnlockTable(cursor.SessionID, kTableLockShared);
  held_locks_.erase(held);
  aside_[&cursor] = kTableLockShared;
  if (!held_locks_.empty()) return;
  // From here on another workstation may have the table alone. The epoch as last
  // validated: a commit since then, even one made while the lock was still held, only
  // makes the next check look closer.
  ++unguarded_;
  unguarded_epoch_ = DiskPages()->Epoch();
}

bool TVelDiskTableData::StandsAside(const TVelCursor& cursor) const {
  return aside_.count(const_cast<TVelCursor*>(&cursor)) != 0;
}

bool TVelDiskTableData::TakeBack(TVelCursor& cursor) {
  TVelTableLock lock(*this);
  auto aside = aside_.find(&cursor);
  if (aside == aside_.end()) return true;
  if (stale_) return false;
  if (!LockTable(cursor.SessionID, kTableLockShared, kTableOpenLockAttempts,
                 kTableOpenLockSleepMs)) {
    RaiseFmt(kErrCannotOpenTableTable, {ProgramName(Name)});
  }
  aside_.erase(aside);
  held_locks_[&cursor] = kTableLockShared;
  return GuardedAgain(cursor, false);
}

bool TVelDiskTableData::GuardedAgain(TVelCursor& cursor, bool tables_lock_held) {
  if (checked_unguarded_ == unguarded_) return true;
  bool current = false;
  try {
    current = DefinitionsStillCurrent(cursor, tables_lock_held);
  } catch (const EVelException& e) {
    // Another workstation's catalog lock: not known either way, the next run asks again.
    if (IsLockError(e.NativeError())) {
      CleanupQuietly([&] { StandAside(cursor); });
      throw;
    }
  }
  if (current) {
    checked_unguarded_ = unguarded_;
    return true;
  }
  stale_ = true;
  StandAside(cursor);
  return false;
}

void TVelDiskTableData::StandAside(TVelCursor& cursor) {
  auto held = held_locks_.find(&cursor);
  if (held != held_locks_.end()) {
    UnlockTable(cursor.SessionID, held->second);
    held_locks_.erase(held);
  }
  aside_[&cursor] = kTableLockShared;
}

bool TVelDiskTableData::DefinitionsStillCurrent(TVelCursor& cursor, bool tables_lock_held) {
  if (files_ == nullptr) return false;
  if (DiskPages()->Revalidate() == unguarded_epoch_) return true;
  // An open holds the tables lock already: asking for it again through the same handle
  // would only wait for itself.
  if (tables_lock_held) return SameEntryAndDefinitions(cursor.SessionID);
  // Somebody committed: rows, most likely. A change of the definitions shows in the
  // catalog entry (a restructure makes a new table under the name) or in the stored
  // definitions (an index added or dropped, a field renamed).
  //
  // Asked without the tables lock, which every workstation's run would otherwise queue
  // for after every commit of another. The open lock held now keeps out every change of
  // this table's entry and definitions (each needs the table alone), and every such change
  // made before was committed, with one exception: a drop or a rename lets go of the table
  // before it commits, and keeps the tables lock until it has. So while nobody holds the
  // tables lock, what the file says now is what it will say during the run.
  if (!catalog_->TablesLockHeld()) return SameEntryAndDefinitions(cursor.SessionID);
  // A catalog change is under way, perhaps of this table: asked again under the tables
  // lock, taken before the open lock as an open takes them, so that no two workstations
  // wait for each other's lock in turn.
  StandAside(cursor);
  TablesLock tables_lock(*catalog_);
  if (!LockTable(cursor.SessionID, kTableLockShared, kTableOpenLockAttempts,
                 kTableOpenLockSleepMs)) {
    RaiseFmt(kErrCannotOpenTableTable, {ProgramName(Name)});
  }
  aside_.erase(&cursor);
  held_locks_[&cursor] = kTableLockShared;
  return SameEntryAndDefinitions(cursor.SessionID);
}

bool TVelDiskTableData::SameEntryAndDefinitions(int32_t session_id) {
  const TVelTableInfo entry = catalog_->FindTable(Name);
  if (entry.table_id != loaded_entry_.table_id ||
      entry.metadata_page != loaded_entry_.metadata_page ||
      entry.most_updated_page != loaded_entry_.most_updated_page ||
      entry.table_locks_page != loaded_entry_.table_locks_page) {
    return false;
  }
  return !files_->LoadedMetadata().empty() &&
         files_->MetadataContent(session_id) == files_->LoadedMetadata();
}

void TVelDiskTableData::CloseTable(TVelCursor& cursor) {
  TVelTableLock lock(*this);
  if (std::find(Cursors.begin(), Cursors.end(), &cursor) == Cursors.end()) return;
  aside_.erase(&cursor);
  // A run's kept read lock goes with a closing cursor; a run still open takes it again
  // at its next read.
  ReleaseRunLock(cursor.SessionID);
  auto held = held_locks_.find(&cursor);
  if (held != held_locks_.end()) {
    if (catalog_->HasLocksFile()) UnlockTable(cursor.SessionID, held->second);
    held_locks_.erase(held);
  }
  TVelTableData::CloseTable(cursor);
  if (Cursors.empty()) {
    read_runs_.clear();
    // The definitions, the internal files and the locks file stay for the next plain open
    // (a prepared statement's next run, the next statement on the table), unless this open
    // changed the catalog or the definitions, or read a damaged file for a repair. In a
    // shared file too: the next open asks the commit counter whether anyone committed since.
    kept_ = files_ != nullptr && FieldManager != nullptr && InCatalogChange == 0 &&
            !Exclusive && !metadata_saved_ && !stale_ && !catalog_->RepairMode();
    stale_ = false;
    checked_unguarded_ = unguarded_;
    if (!kept_) {
      FreeManagers();
      FreeInternalFiles();
    }
    Exclusive = 0;
  }
}

void TVelDiskTableData::DropTable(TVelCursor* cursor, bool ignore_open_cursors) {
  DropKeptDefinitions();
  TVelTableLock lock(*this);
  TVelTableData::DropTable(cursor, ignore_open_cursors);
  if (cursor == nullptr) Raise(kErrNoTableDataDropTable);
  TablesLock tables_lock(*catalog_);
  FlagScope in_change(InCatalogChange, 1);
  FlagScope exclusive(cursor->ExclusiveRequest, 1);
  OpenTable(*cursor);
  const std::string name = Name;
  auto finish = [&] {
    CloseTable(*cursor);
    catalog_->DeleteTable(name);
    PageManager->CommitSession(kSystemSessionID);
  };
  {
    CleanupOnFailure undo([&] { finish(); });
    DeleteAllIndexes(nullptr);
    blobs_->DropStorage(kSystemSessionID);
    Records()->DropStorage(kSystemSessionID);
    UnlockTable(cursor->SessionID, kTableLockExclusive);
    held_locks_.erase(cursor);
    files_->Delete(kSystemSessionID);
    catalog_->DeleteLocksFile();
    files_.reset();
  }
  finish();
}

void TVelDiskTableData::RenameTable(const std::string& new_name, TVelCursor* cursor) {
  DropKeptDefinitions();
  TVelTableLock lock(*this);
  if (cursor == nullptr) Raise(kErrNoTableDataDropTable);
  TablesLock tables_lock(*catalog_);
  FlagScope in_change(InCatalogChange, 1);
  FlagScope exclusive(cursor->ExclusiveRequest, 1);
  OpenTable(*cursor);
  {
    CleanupOnFailure undo([&] {
      CloseTable(*cursor);
      PageManager->RollbackSession(kSystemSessionID);
    });
    files_->RenameInCopy(kSystemSessionID, new_name);
  }
  CloseTable(*cursor);
  catalog_->RenameTable(cursor->TableName, new_name);
  PageManager->CommitSession(kSystemSessionID);
}

void TVelDiskTableData::EmptyTable(TVelCursor* cursor) {
  DropKeptDefinitions();
  TVelTableLock lock(*this);
  if (cursor == nullptr) Raise(kErrNoTableDataDropTable);
  FlagScope exclusive(cursor->ExclusiveRequest, 1);
  OpenTable(*cursor);
  {
    CleanupOnFailure undo([&] { CloseTable(*cursor); });
    TVelTableData::EmptyTable(cursor);
    blobs_->FreeAllBlobs(cursor->SessionID);
    Records()->EmptyTable(cursor->SessionID);
    SaveMostUpdated(cursor->SessionID);
    Commit(cursor->SessionID, cursor->InTransaction != 0);
  }
  CloseTable(*cursor);
}

void TVelDiskTableData::RenameField(const std::string& old_name, const std::string& new_name) {
  TVelTableLock lock(*this);
  TVelTableData::RenameField(old_name, new_name);
  SaveMetadata(kSystemSessionID);
  PageManager->CommitSession(kSystemSessionID);
}

int32_t TVelDiskTableData::AddIndex(TVelIndexDef& index_def, TVelCursor& cursor) {
  TVelTableLock lock(*this);
  const int32_t id = TVelTableData::AddIndex(index_def, cursor);
  SaveMetadata(cursor.SessionID);
  Commit(cursor.SessionID, cursor.InTransaction != 0);
  return id;
}

void TVelDiskTableData::DeleteIndex(int32_t index_id, TVelCursor* cursor) {
  TVelTableLock lock(*this);
  const TVelIndexDef* def = IndexManager->IndexDefs().FindByObjectID(index_id);
  const bool temporary = def != nullptr && def->Temporary;
  TVelTableData::DeleteIndex(index_id, cursor);
  if (cursor == nullptr) return;
  if (!temporary) SaveMetadata(cursor->SessionID);
  Commit(cursor->SessionID, cursor->InTransaction != 0);
}

// ---------------------------------------------------------------------------------------
// Positions and buffers

int64_t TVelDiskTableData::GetMaxRecordPosition(int32_t session_id) {
  return Records()->GetMaxRecordPosition(session_id);
}

int64_t TVelDiskTableData::RecordIDToPosition(const TVelRecordID& record_id) {
  return Records()->RecordIDToPosition(record_id);
}

void TVelDiskTableData::PositionToRecordID(TVelRecordID& record_id, int64_t position) {
  record_id = Records()->PositionToRecordID(position);
}

void TVelDiskTableData::ReleaseRecordBuffer(uint8_t* buffer) {
  TVelTableLock lock(*this);
  if (buffer != nullptr && blobs_) FreeBlobFields(buffer);
}

void TVelDiskTableData::FreeBlobField(uint8_t* buffer, int32_t field_no) {
  if (blobs_) blobs_->ReleaseCacheEntry(buffer, field_no, false);
}

void TVelDiskTableData::FreeBlobCache(uint8_t* buffer) {
  TVelTableLock lock(*this);
  if (!blobs_ || buffer == nullptr) return;
  for (int32_t i = 0; i < FieldManager->FieldDefs.GetCount(); ++i) {
    if (IsBlobDataType(FieldManager->FieldDefs.GetItem(i).StorageType))
      blobs_->ReleaseCacheEntry(buffer, i, true);
  }
}

// ---------------------------------------------------------------------------------------
// Reads

uint8_t TVelDiskTableData::GetRecord(TVelCursor& cursor, uint8_t mode) {
  TVelTableLock lock(*this);
  // A read that cannot lock the table must not answer like the end of the table: index
  // builds and scans would stop there and return short results without a word.
  return UnderReadLock(cursor, kErrSearchReadLock, [&] {
    if (MultiUser()) {
      if (mode != grmCurrent) RefreshCounters(cursor.SessionID);
      IndexManager->RebuildTemporaryIndexes();
    }
    return TVelTableData::GetRecord(cursor, mode);
  });
}

bool TVelDiskTableData::Search(TVelCursor& cursor, TVelCursorCondition* expression, bool fill,
                               TVelRecordBitmap* bitmap, TVelRecordID* record_id, bool forward,
                               bool from_end, const TVelScanSearchCondition* key_condition) {
  TVelTableLock lock(*this);
  // The run keeps the lock from the first read to the last (within the run's bounds), so
  // the reads inside take no lock of their own.
  TVelReadRun run(*this, cursor);
  return UnderReadLock(cursor, kErrSearchReadLock, [&] {
    return TVelTableData::Search(cursor, expression, fill, bitmap, record_id, forward, from_end,
                                 key_condition);
  });
}

bool TVelDiskTableData::SearchReadsWholeTable(TVelCursor& cursor) {
  TVelTableLock lock(*this);
  // The choice reads the indexes (their counts in a range), so under the read lock.
  TVelReadRun run(*this, cursor);
  return UnderReadLock(cursor, kErrSearchReadLock, [&] { return TVelTableData::SearchReadsWholeTable(cursor); });
}

int64_t TVelDiskTableData::WalkPassing(TVelCursor& cursor, const PassingWalk& walk) {
  TVelTableLock lock(*this);
  TVelReadRun run(*this, cursor);
  return UnderReadLock(cursor, kErrSearchReadLock, [&] {
    if (MultiUser()) {
      RefreshCounters(cursor.SessionID);
      IndexManager->RebuildTemporaryIndexes();
    }
    return TVelTableData::WalkPassing(cursor, walk);
  });
}

void TVelDiskTableData::IncludeAllRecords(int32_t session_id, TVelRecordBitmap& bitmap) {
  TVelTableLock lock(*this);
  UnderSessionReadLock(session_id, kErrSearchReadLock,
                       [&] { TVelTableData::IncludeAllRecords(session_id, bitmap); });
}

bool TVelDiskTableData::Locate(TVelCursor& cursor, TVelCursorCondition* condition) {
  TVelTableLock lock(*this);
  return UnderReadLock(cursor, kErrLocateReadLock, [&] { return TVelTableData::Locate(cursor, condition); });
}

bool TVelDiskTableData::GotoKey(TVelCursor& cursor, uint8_t kind) {
  TVelTableLock lock(*this);
  return UnderReadLock(cursor, kErrGotoKeyReadLock, [&] { return TVelTableData::GotoKey(cursor, kind); });
}

void TVelDiskTableData::SetRecNo(TVelCursor& cursor, int64_t rec_no) {
  TVelTableLock lock(*this);
  UnderReadLock(cursor, kErrSetRecNoReadLock, [&] { TVelTableData::SetRecNo(cursor, rec_no); });
}

int64_t TVelDiskTableData::GetRecNo(TVelCursor& cursor) {
  TVelTableLock lock(*this);
  return UnderReadLock(cursor, kErrGetRecNoReadLock, [&] { return TVelTableData::GetRecNo(cursor); });
}

void TVelDiskTableData::InternalSetRecNo(TVelCursor& cursor, int64_t rec_no) {
  TVelTableLock lock(*this);
  UnderReadLock(cursor, kErrInternalSetRecNoReadLock,
                [&] { Records()->RecordNoToRecordID(cursor.SessionID, cursor.RecordID, rec_no); });
}

int64_t TVelDiskTableData::InternalGetRecNo(TVelCursor& cursor) {
  TVelTableLock lock(*this);
  return UnderReadLock(cursor, kErrInternalGetRecNoReadLock, [&] {
    return Records()->RecordIDToRecordNo(cursor.SessionID, cursor.RecordID);
  });
}

int64_t TVelDiskTableData::InternalGetRecordCount(TVelCursor& cursor) {
  TVelTableLock lock(*this);
  return UnderReadLock(cursor, kErrRecordCountReadLock, [&] {
    if (MultiUser()) RefreshCounters(cursor.SessionID);
    return RecordManager->RecordCount;
  });
}

int64_t TVelDiskTableData::IndexRangeCount(TVelCursor& cursor) {
  TVelTableLock lock(*this);
  // The index's pages are read as a search reads them: under the read lock, with the
  // counters another workstation's commit moved read again.
  return UnderReadLock(cursor, kErrRecordCountReadLock, [&] {
    if (MultiUser()) RefreshCounters(cursor.SessionID);
    return TVelTableData::IndexRangeCount(cursor);
  });
}

int64_t TVelDiskTableData::GetLastAutoincValue(int32_t field_no, TVelSessionNamedObjects& session) {
  TVelTableLock lock(*this);
  return FieldManager->GetLastSequenceValue(session, field_no);
}

void TVelDiskTableData::RollbackTable(int32_t session_id) {
  TVelTableLock lock(*this);
  TVelTableData::RollbackTable(session_id);
  counters_generation_ = 0;
  if (files_) LoadMostUpdated(session_id);
}

// ---------------------------------------------------------------------------------------
// BLOBs

void TVelDiskTableData::SaveBlob(TVelCursor& cursor, int32_t field_no, TVelStream& data) {
  TVelTableLock lock(*this);
  if (!cursor.RecordBuffer()) Raise(kErrNoRecordBufferForDiskBlobs);
  if (auto* value = dynamic_cast<TVelBlobValueStream*>(&data)) {
    blobs_->SetBlobFromStream(cursor.RecordBuffer(), field_no, value->Value(), value->Base(),
                              value->Modified());
    return;
  }
  // Plain bytes: stored in the field's compressed form.
  TVelBlobValueStream value(std::make_unique<TVelMemoryStream>(), true,
                            BlobDescriptorOf(FieldManager->FieldDefs.GetItem(field_no)), field_no,
                            0);
  data.SetPosition(0);
  std::vector<uint8_t> chunk(64 * 1024);
  while (true) {
    const int32_t got = data.Read(chunk.data(), static_cast<int32_t>(chunk.size()));
    if (got <= 0) break;
    value.Write(chunk.data(), got);
  }
  value.SetModified(true);
  blobs_->SetBlobFromStream(cursor.RecordBuffer(), field_no, value.Value(), value.Base(), true);
}

std::unique_ptr<TVelStream> TVelDiskTableData::OpenBlob(TVelCursor& cursor, uint8_t /*flag*/,
                                                        int32_t field_no, uint8_t open_mode) {
  TVelTableLock lock(*this);
  const TVelFieldDef& field = FieldManager->FieldDefs.GetItem(field_no);
  if (field.BlobBlockSize == 0) Raise(kErrZeroBlobBlockSize);
  auto base = std::make_unique<TVelTemporaryStream>(DisableTempFiles != 0);
  TVelCompressedStreamDescriptor d = BlobDescriptorOf(field);
  uint8_t* buffer = cursor.RecordBuffer();
  if (open_mode == 0 || buffer == nullptr || blobs_->IsFieldNull(buffer, field_no)) {
    return std::make_unique<TVelBlobValueStream>(std::move(base), true, d, field_no, open_mode);
  }
  {
    CleanupOnFailure undo([&] { blobs_->ReleaseCacheEntry(buffer, field_no, true); });
    TVelBlobDescriptor stored;
    blobs_->ReadBlobToStream(cursor.SessionID, buffer, field_no, stored, *base);
    if (stored.uncompressed_size < 0) Raise(kErrInvalidBlobFieldSize);
    base->SetPosition(0);
    d.block_count = stored.block_count;
    d.uncompressed_size = stored.uncompressed_size;
    return std::make_unique<TVelBlobValueStream>(std::move(base), false, d, field_no, open_mode);
  }
}

// ---------------------------------------------------------------------------------------
// Changes

void TVelDiskTableData::KeepBitmap(TVelCursor& cursor) {
  TVelRecordBitmap& bitmap = cursor.Bitmap();
  if (!bitmap.Active) return;
  if (IsRecordAccepted(cursor))
    bitmap.Include(cursor.RecordID);
  else
    bitmap.Exclude(cursor.RecordID);
}

template <typename Change>
bool TVelDiskTableData::AutoCommitted(TVelCursor& cursor, Change&& change) {
  if (cursor.InTransaction) return change();
  {
    // A change made on its own that fails half-way (a page it could not read, a disk that
    // refused a page) must not leave its first steps in the session, where the session's
    // next commit would write them.
    CleanupOnFailure undo([&] { Rollback(cursor.SessionID, false); });
    return change();
  }
}

bool TVelDiskTableData::InsertRecord(TVelCursor& cursor) {
  TVelTableLock lock(*this);
  if (!RecordManager) Raise(kErrMissingTableDataPart);
  if (!cursor.RecordBuffer()) Raise(kErrNoRecordBufferForDiskBlobs);
  return AutoCommitted(cursor, [&] { return InsertAndCommit(cursor); });
}

bool TVelDiskTableData::InsertAndCommit(TVelCursor& cursor) {
  const TrustedUnderLock trusted = TrustedChange(cursor.SessionID);
  if (MultiUser()) {
    // Another workstation may have changed the counters since this process read them; an
    // insert counted on stale ones would lose theirs when it writes them back.
    BeginCountersChange(cursor.SessionID);
    IndexManager->RebuildTemporaryIndexes();
  } else {
    // An insert that fails half-way leaves the counters to be read again.
    counters_session_ = -1;
  }
  blobs_->SaveBlobFields(cursor.SessionID, cursor.RecordBuffer());
  TVelRecordID id;
  if (!RecordManager->InsertRecord(cursor.SessionID, cursor.RecordBuffer(), id)) return false;
  cursor.RecordID = id;
  KeepBitmap(cursor);
  IndexManager->InsertRecord(cursor.SessionID, cursor.RecordBuffer(), cursor.RecordID);
  cursor.BOF = 0;
  cursor.EOF_ = 0;
  SaveMostUpdated(cursor.SessionID);
  Commit(cursor.SessionID, cursor.InTransaction != 0);
  return true;
}

bool TVelDiskTableData::UpdateRecord(TVelCursor& cursor) {
  TVelTableLock lock(*this);
  if (!RecordManager) Raise(kErrNoRecordManagerToUpdate);
  if (!cursor.RecordBuffer()) Raise(kErrNoRecordBufferToUpdateOnDisk);
  return AutoCommitted(cursor, [&] { return UpdateAndCommit(cursor); });
}

bool TVelDiskTableData::UpdateAndCommit(TVelCursor& cursor) {
  const TrustedUnderLock trusted = TrustedChange(cursor.SessionID);
  if (MultiUser()) {
    BeginCountersChange(cursor.SessionID);
    IndexManager->RebuildTemporaryIndexes();
  }
  IndexManager->UpdateRecord(cursor.SessionID, cursor.OldRecordBuffer(), cursor.RecordBuffer(),
                             cursor.RecordID);
  blobs_->SaveBlobFields(cursor.SessionID, cursor.RecordBuffer());
  if (!RecordManager->UpdateRecord(cursor.SessionID, cursor.RecordBuffer(), cursor.RecordID))
    return false;
  KeepBitmap(cursor);
  SaveMostUpdated(cursor.SessionID);
  Commit(cursor.SessionID, cursor.InTransaction != 0);
  return true;
}

bool TVelDiskTableData::DeleteRecord(TVelCursor& cursor) {
  TVelTableLock lock(*this);
  if (!RecordManager) Raise(kErrNoTableDataDropTable);
  return AutoCommitted(cursor, [&] { return DeleteAndCommit(cursor); });
}

bool TVelDiskTableData::DeleteAndCommit(TVelCursor& cursor) {
  const TrustedUnderLock trusted = TrustedChange(cursor.SessionID);
  if (MultiUser()) {
    BeginCountersChange(cursor.SessionID);
    IndexManager->RebuildTemporaryIndexes();
  }
  TVelRecordID neighbour;
  const bool has_neighbour = FindNeighbour(cursor, neighbour);
  if (cursor.RecordBuffer()) {
    FreeBlobFields(cursor.RecordBuffer());
    blobs_->FreeBlobFields(cursor.SessionID, cursor.RecordBuffer());
  }
  IndexManager->DeleteRecord(cursor.SessionID, cursor.RecordBuffer(), cursor.RecordID);
  const int32_t noted = RecordManager->ChangeCounter;
  if (!RecordManager->DeleteRecord(cursor.SessionID, cursor.RecordID)) return false;
  SaveMostUpdated(cursor.SessionID);
  Commit(cursor.SessionID, cursor.InTransaction != 0);
  TVelRecordBitmap& bitmap = cursor.Bitmap();
  if (bitmap.Active) {
    bitmap.Exclude(cursor.RecordID);
    if (bitmap.Snapshot == noted && !cursor.IsFiltered())
      bitmap.Snapshot = RecordManager->ChangeCounter;
  }
  if (has_neighbour) {
    cursor.BOF = 0;
    cursor.EOF_ = 0;
    cursor.RecordID = neighbour;
  } else {
    cursor.BOF = 1;
    cursor.EOF_ = 0;
  }
  return true;
}

}  // namespace vel
