#pragma once
// TVelDiskTableData: the table object of a disk database. Records live on record pages
// (TVelDiskRecordManager), BLOB values on BLOB pages (TVelDiskBlobManager), definitions
// and shared counters in the table's internal files (TVelDiskTableFiles), and the table
// list, tables lock, table locks and record locks come from the database
// (DiskTableCatalog). Temporary indexes sit on a temporary page manager of the table's own.
//
// One object per open table and database in the process; every cursor of the process on
// the table shares it. Its operations hold the database's lock for their whole run.
//
// Between processes: a cursor holds table lock type 0 (shared) or 6 (exclusive) while it
// has the table open; multi-user reads take type 1 for their duration; catalog changes
// hold the database's tables lock. The record count and change counter are re-read from
// the most-updated file before every multi-user change, and written after; not again
// while the session still holds the lock that kept other writers out (type 3, 4 or 6)
// when it last read or wrote them.
//
// A session that holds the table's write or transaction lock (type 4, 6 or 3), or a read
// lock held around its reads (a statement holds one from its first row to its last),
// reads without a read lock of the read's own: no other process commits to the table
// meanwhile, so the commit counter is read once per such lock and not again while it is
// held, and the cached pages checked since are served as they are. Changes under such a
// lock do the same.
//
// What a multi-user reader sees. Writers of a shared table commit under its write lock
// (type 4, or 6), which excludes the read lock. Each time a read takes the read lock it
// reads the database's commit counter once (TVelDiskPageManager::Revalidate); only when
// it moved are the shared counters re-read and the cached pages checked again, each once.
// A run of reads (BeginReadRun .. EndReadRun) keeps the read lock from one read to the
// next for at most kReadRunMaxReads reads or kReadRunMaxMs milliseconds, then lets it go
// and takes it again at the next read; a writer asking for its write lock meanwhile holds
// its lock byte and waits for the readers to leave, so it waits about that long, and new
// readers wait for it. The promise: a commit that another process finished under its
// write lock is seen by the next read that starts after it finished; within a run that
// holds the lock no such commit can happen. A process writing without the write lock
// (against the protocol) is seen at the next read that takes the lock.
//
// Invariants: the managers and the internal file objects exist while at least one cursor
// has the table open (and during create, drop and rename); a read that cannot get its
// table lock fails with an error, never with an answer that looks like the end of the
// table.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/base/error_codes.h"
#include "engine/core/pages/table_list_file.h"
#include "engine/core/table/table_data.h"

namespace vel {

class BTreeBlobPageDirectory;
class DiskTableCatalog;
class TVelDiskBlobManager;
class TVelDiskDatabaseData;
class TVelDiskPageManager;
class TVelDiskRecordManager;
class TVelDiskTableFiles;
class TVelTemporaryPageManager;

// Table lock types of the disk table's own calls.
constexpr uint8_t kTableLockShared = 0;
constexpr uint8_t kTableLockRead = 1;
constexpr uint8_t kTableLockExclusive = 6;
constexpr int32_t kTableOpenLockAttempts = 50;
constexpr int32_t kTableOpenLockSleepMs = 100;
constexpr int32_t kTableReadLockAttempts = 2250;
constexpr int32_t kTableReadLockSleepMs = 40;
// Bounds of a run of reads holding the read lock.
constexpr int32_t kReadRunMaxReads = 4096;
constexpr int64_t kReadRunMaxMs = 25;

class TVelDiskTableData : public TVelTableData {
 public:
  explicit TVelDiskTableData(TVelDatabaseData* database);
  ~TVelDiskTableData() override;

  void CreateRecordManager() override;
  bool IsDiskTable() const override { return true; }
  void SetFieldDefs(TVelFieldDefs& field_defs) override;
  void SetIndexDefs(TVelIndexDefs& index_defs) override;
  void SetConstraintDefs(TVelConstraintDefs& constraint_defs) override;
  void Commit(int32_t session_id, bool in_transaction) override;
  void Rollback(int32_t session_id, bool in_transaction) override;
  void CreateTable(TVelCursor& cursor, TVelFieldDefs& field_defs, TVelIndexDefs& index_defs,
                   TVelConstraintDefs& constraint_defs) override;
  void DropTable(TVelCursor* cursor, bool ignore_open_cursors) override;
  void EmptyTable(TVelCursor* cursor) override;
  void RenameTable(const std::string& new_name, TVelCursor* cursor) override;
  void OpenTable(TVelCursor& cursor) override;
  void CloseTable(TVelCursor& cursor) override;
  void RenameField(const std::string& old_name, const std::string& new_name) override;
  int32_t AddIndex(TVelIndexDef& index_def, TVelCursor& cursor) override;
  void DeleteIndex(int32_t index_id, TVelCursor* cursor) override;
  int64_t GetMaxRecordPosition(int32_t session_id) override;
  int64_t RecordIDToPosition(const TVelRecordID& record_id) override;
  void PositionToRecordID(TVelRecordID& record_id, int64_t position) override;
  void ReleaseRecordBuffer(uint8_t* buffer) override;
  uint8_t GetRecord(TVelCursor& cursor, uint8_t mode) override;
  bool Locate(TVelCursor& cursor, TVelCursorCondition* condition) override;
  bool GotoKey(TVelCursor& cursor, uint8_t kind) override;
  void SaveBlob(TVelCursor& cursor, int32_t field_no, TVelStream& data) override;
  void FreeBlobField(uint8_t* buffer, int32_t field_no) override;
  std::unique_ptr<TVelStream> OpenBlob(TVelCursor& cursor, uint8_t flag, int32_t field_no,
                                       uint8_t open_mode) override;
  bool InsertRecord(TVelCursor& cursor) override;
  bool DeleteRecord(TVelCursor& cursor) override;
  bool UpdateRecord(TVelCursor& cursor) override;
  void SetRecNo(TVelCursor& cursor, int64_t rec_no) override;
  int64_t GetRecNo(TVelCursor& cursor) override;
  void InternalSetRecNo(TVelCursor& cursor, int64_t rec_no) override;
  int64_t InternalGetRecNo(TVelCursor& cursor) override;
  int64_t InternalGetRecordCount(TVelCursor& cursor) override;
  int64_t IndexRangeCount(TVelCursor& cursor) override;
  int64_t GetLastAutoincValue(int32_t field_no, TVelSessionNamedObjects& session) override;
  void RollbackTable(int32_t session_id) override;
  // A lock that cannot be given back now stays the run's, and the session's next read,
  // run or close tries again.
  void GiveBackRunReadLocks() override;
  // Runs a check of the table's pages under a lock of the session that keeps the table's
  // other writers out (a damage verdict's confirmation, TVelDiskRecords::UnderOwnLock): the
  // lock the session holds, or the read lock taken for the check.
  void UnderOwnLock(int32_t session_id, const std::function<void()>& check);
  void BeginReadRun(TVelCursor& cursor) override;
  void EndReadRun(TVelCursor& cursor) override;
  // The whole search (bitmap, index choice and range estimates, the scan, the duplicate
  // keys) and the walk of all records run inside one read of the table: another
  // workstation's commit cannot land between two of their page reads.
  bool Search(TVelCursor& cursor, TVelCursorCondition* expression, bool fill,
              TVelRecordBitmap* bitmap, TVelRecordID* record_id, bool forward, bool from_end,
              const TVelScanSearchCondition* key_condition) override;
  // The search's index choice, read as the search itself reads.
  bool SearchReadsWholeTable(TVelCursor& cursor) override;
  // Inside one read of the table, as the search's scan.
  int64_t WalkPassing(TVelCursor& cursor, const PassingWalk& walk) override;
  void IncludeAllRecords(int32_t session_id, TVelRecordBitmap& bitmap) override;

  // Under the database lock: when no cursor has the table open, the database frees this
  // object (true; it must not be touched afterwards). False when cursors remain or the
  // object is not one of the database's open tables.
  bool FreeIfNoCursors();
  // Whether the object keeps the table's definitions from its last close for the next
  // open (then whoever closed the last cursor leaves it in the database's list).
  bool KeepsDefinitions() const { return kept_; }
  // Lets go of the definitions, internal files and locks file kept since the last close
  // (the file is closing, or the catalog is about to change); nothing while cursors are open.
  void DropKeptDefinitions();
  void FileClosing() override { DropKeptDefinitions(); }
  // Counts the loads of table definitions (metadata) in the process: a test hook.
  static std::atomic<int64_t> MetadataLoads;

  // A cursor a prepared statement keeps open between its runs stands aside: in a shared
  // file it gives back its open lock, so that another workstation may open the table
  // alone (to restructure, compact or lock it), while it stays in the list with the
  // definitions it was opened with. Nothing when it holds no shared open lock.
  void SetAside(TVelCursor& cursor);
  // Before the cursor's next run: takes its open lock again (raising as an open does when
  // another workstation has the table alone) and answers whether the definitions it was
  // opened with are still the table's. When they are not it holds no lock and is to be
  // closed; the object then keeps every later open out until its last cursor closed.
  // True at once for a cursor not set aside.
  bool TakeBack(TVelCursor& cursor);
  // Whether the cursor stands aside.
  bool StandsAside(const TVelCursor& cursor) const;

  // "Error creating table - no fields were specified" (20142) without fields.
  int32_t GetStoredRecordSize() const;
  void LoadMostUpdated(int32_t session_id);
  // Before an insert takes its numbers: LoadMostUpdated, unless the counters already hold
  // the session's own view: in a single-user file as last loaded or saved by the session,
  // in a shared file loaded or saved under a lock it still holds that keeps other writers
  // out (its write or transaction lock).
  void LoadCountersForChange(int32_t session_id);
  // Before an insert, and before a multi-user update or delete: LoadCountersForChange, and
  // the counters count as the session's again only once the change has saved them (a
  // change that fails half-way leaves them to be loaded again).
  void BeginCountersChange(int32_t session_id);
  void SaveMostUpdated(int32_t session_id);
  void LoadMetadata(int32_t session_id);
  void SaveMetadata(int32_t session_id);
  // What the last open in repair mode had to make do without.
  struct SalvageNotes {
    bool definitions_from_copy = false;  // the metadata file could not be read
    bool counters_lost = false;          // the most-updated file could not be read
  };
  const SalvageNotes& Salvaged() const { return salvaged_; }
  bool LockTable(int32_t session_id, uint8_t lock_type, int32_t attempts, int32_t base_sleep_ms);
  bool UnlockTable(int32_t session_id, uint8_t lock_type);
  bool LockRecord(int32_t session_id, const TVelRecordID& record_id, int32_t attempts,
                  int32_t sleep_ms);
  bool UnlockRecord(int32_t session_id, const TVelRecordID& record_id);
  // Whether a change of the record needs the session's record lock. Not while the session
  // holds the table's write, exclusive or transaction lock and no other session holds the
  // record: no other process commits to the table then, and an edit that starts meanwhile
  // re-reads the record only after that lock is given back.
  bool RecordLockNeeded(int32_t session_id, const TVelRecordID& record_id);
  // Drops the buffer's cache entries, modified or not (the cursor cancels its changes).
  void FreeBlobCache(uint8_t* buffer);
  bool MultiUser() const;

  TVelDiskRecordManager* Records() const;
  TVelDiskBlobManager* Blobs() const { return blobs_.get(); }

  int32_t TableID = -1;
  uint8_t Exclusive = 0;
  uint8_t InCatalogChange = 0;

 private:
  // Runs a change of the cursor's record; outside a transaction (where the change commits
  // on its own) a failure anywhere in it rolls the session back before it goes out.
  template <typename Change>
  bool AutoCommitted(TVelCursor& cursor, Change&& change);
  bool InsertAndCommit(TVelCursor& cursor);
  bool UpdateAndCommit(TVelCursor& cursor);
  bool DeleteAndCommit(TVelCursor& cursor);
  TVelDiskPageManager* DiskPages() const;
  // Finds the table in the catalog and reads its definitions and counters (a first open).
  void LoadDefinitions(TVelCursor& cursor);
  // With the open lock held again after a time in which no cursor of the process held it:
  // whether the loaded definitions are still the file's. Nobody committed since (one read
  // of the commit counter), or the table's catalog entry and stored definitions are the
  // ones loaded, read without the tables lock unless another holds it (a catalog change
  // under way). tables_lock_held: the caller holds it (an open). A failure to read them
  // counts as changed.
  bool DefinitionsStillCurrent(TVelCursor& cursor, bool tables_lock_held);
  // Whether the table's catalog entry and stored definitions are the ones loaded.
  bool SameEntryAndDefinitions(int32_t session_id);
  // Under the lock just taken for the cursor: checks the definitions when the table was
  // unguarded since they were last known good; false (lock given back) when they changed.
  bool GuardedAgain(TVelCursor& cursor, bool tables_lock_held);
  // The cursor gives back the open lock it holds and stands aside (see SetAside).
  void StandAside(TVelCursor& cursor);
  // The metadata from the metadata file, or from the given content of the definitions'
  // second copy.
  void LoadMetadataParts(int32_t session_id, const std::vector<uint8_t>* copy_content);
  void CreateBlobManager();
  void FreeManagers();
  void FreeInternalFiles();
  void KeepBitmap(TVelCursor& cursor);
  // Runs a multi-user read under table lock type 1; raises the caller's "Table is locked"
  // code when the lock cannot be had.
  template <class F>
  auto UnderReadLock(TVelCursor& cursor, TVelErrorCode locked, F&& read);
  template <class F>
  auto UnderSessionReadLock(int32_t session, TVelErrorCode locked, F&& read);
  // While it lives, the table's cached pages checked since the commit counter was last read
  // under the given lock (a lock of the session that keeps every other writer out; read
  // once per lock here) are served without a look at their change counters. Nothing with
  // held 0.
  class TrustedUnderLock {
   public:
    TrustedUnderLock(TVelDiskTableData& table, int32_t session, uint64_t held);
    ~TrustedUnderLock();
    TrustedUnderLock(TrustedUnderLock&& other) noexcept : pages_(other.pages_) {
      other.pages_ = nullptr;
    }
    TrustedUnderLock(const TrustedUnderLock&) = delete;
    TrustedUnderLock& operator=(const TrustedUnderLock&) = delete;
    TrustedUnderLock& operator=(TrustedUnderLock&&) = delete;

   private:
    TVelDiskPageManager* pages_;
  };
  // A multi-user change under the session's write or transaction lock: trusted as reads
  // under it are (no other process commits to the table meanwhile).
  TrustedUnderLock TrustedChange(int32_t session_id);
  // Re-reads the shared counters unless they hold the committed state and nothing was
  // committed since (and the session has no changes of its own).
  void RefreshCounters(int32_t session_id);
  // A session's run of reads on this table.
  struct ReadRun {
    int32_t depth = 0;
    bool held = false;  // the run keeps the read lock between reads
    int64_t taken_ms = 0;
    int32_t reads = 0;
  };
  ReadRun* OpenRun(int32_t session_id);
  // Lets a run's kept read lock go (depth unchanged).
  void ReleaseRunLock(int32_t session_id);

  std::unique_ptr<DiskTableCatalog> catalog_;
  std::unique_ptr<TVelDiskTableFiles> files_;
  std::unique_ptr<TVelTemporaryPageManager> temporary_pages_;
  std::unique_ptr<BTreeBlobPageDirectory> blob_directory_;
  std::unique_ptr<TVelDiskBlobManager> blobs_;
  // The table lock each open cursor holds (type 0 or 6).
  std::map<TVelCursor*, uint8_t> held_locks_;
  std::map<int32_t, ReadRun> read_runs_;
  // The page manager's commit generation in which the record and field counters were
  // loaded as committed (0: they may hold a session's uncommitted state).
  uint64_t counters_generation_ = 0;
  // The session whose view the counters hold, and the number of its lock that kept other
  // writers out then (0: none): under the same lock nobody else changes them.
  int32_t counters_session_ = -1;
  uint64_t counters_writers_out_ = 0;
  // Per session, the number of the lock (its write lock, or a read lock held around its
  // reads) under which the commit counter was last read.
  std::map<int32_t, uint64_t> validated_lock_;
  // Per session, the last look at whether other sessions hold record locks on the table.
  struct RecordLockProbe {
    uint64_t write_lock = 0;
    int64_t taken_ms = 0;
    int32_t uses = 0;
    bool others_hold = true;
  };
  std::map<int32_t, RecordLockProbe> record_lock_probes_;
  // With no cursor open: the definitions, internal files and locks file are kept from the
  // last close. The next plain open uses them when the page manager's validation epoch is
  // still the one read before they were (definitions_epoch_): no other workstation
  // committed since (see OpenTable).
  bool kept_ = false;
  uint32_t definitions_epoch_ = 0;
  // The definitions were saved since they were loaded or made.
  bool metadata_saved_ = false;
  // Cursors standing aside (see SetAside). While none of the process's cursors holds an
  // open lock, another workstation may change the table alone: unguarded_ counts such
  // spells, unguarded_epoch_ is the validation epoch when the last one began, and
  // checked_unguarded_ the spell after which the definitions were last found current.
  // stale_: found changed; no cursor may use them any more, no open may join them.
  std::map<TVelCursor*, uint8_t> aside_;
  uint64_t unguarded_ = 0;
  uint64_t checked_unguarded_ = 0;
  uint32_t unguarded_epoch_ = 0;
  bool stale_ = false;
  // The catalog entry the definitions were last loaded from.
  TVelTableInfo loaded_entry_;
  SalvageNotes salvaged_;
};

// Makes the disk database create TVelDiskTableData objects for its tables.
void UseDiskTableData(TVelDiskDatabaseData& database);

}  // namespace vel
