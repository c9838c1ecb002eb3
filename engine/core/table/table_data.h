#pragma once
// TVelTableData: the one object per open table that all its cursors share.
//
// It owns the table's field, index, constraint and record managers (made by the storage
// kind), keeps the list of cursors that have the table open, and implements once for every
// storage kind what does not depend on how records are stored: reading the current, next or
// prior record with filters, ranges and distinct keys applied; record numbers and counts;
// Locate and key search; index and field upkeep; and the BLOB hooks. The disk, memory and
// temporary kinds derive from it and supply the record manager and the abstract operations.
//
// Locking: there is no lock per table. Lock/Unlock take the owning database's re-entrant
// lock; every operation that touches shared state takes it, so operations that call one
// another take it again.
//
// Filtered reads, Locate, key search and the filling of record bitmaps go through Search
// (table_search.cpp): it gathers the conditions, turns what it can into key conditions an
// index serves, merges them, chooses by a page-read cost model between reading the table
// and walking an index, and runs the chosen scan.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/base/vel_stream.h"
#include "engine/core/index/index_manager.h"
#include "engine/core/index/index_owner.h"
#include "engine/core/pages/database_data.h"
#include "engine/core/schema/constraint_defs.h"
#include "engine/core/schema/constraint_manager.h"
#include "engine/core/schema/field_manager.h"
#include "engine/core/schema/index_defs.h"
#include "engine/core/schema/table_context.h"
#include "engine/core/table/base_record_manager.h"
#include "engine/core/table/cursor.h"
#include "engine/core/table/record_bitmap.h"
#include "engine/core/table/scan_conditions.h"

namespace vel {

class TVelCoveredRows;
class TVelPageManager;

class TVelTableData : public TVelTableContext, public TVelIndexOwner, public TVelDatabaseTable {
 public:
  // database is borrowed and must outlive the table object.
  explicit TVelTableData(TVelDatabaseData* database);
  ~TVelTableData() override;
  TVelTableData(const TVelTableData&) = delete;
  TVelTableData& operator=(const TVelTableData&) = delete;

  // ---- Operations the storage kinds supply or refine.
  virtual void CreateRecordManager() = 0;
  // Gives each definition an object ID, copies them into the field manager, computes the
  // offsets and restarts the auto-increment counters.
  virtual void SetFieldDefs(TVelFieldDefs& field_defs);
  virtual void SetIndexDefs(TVelIndexDefs& index_defs);
  // Kinds other than PRIMARY KEY, UNIQUE, NOT NULL and CHECK raise 30058.
  virtual void SetConstraintDefs(TVelConstraintDefs& constraint_defs);
  virtual void GetRecordBufferInfo(TVelCursor& cursor);
  // Outside a transaction the session's pages are committed (rolled back) at once; inside
  // one nothing happens until the transaction ends.
  virtual void Commit(int32_t session_id, bool in_transaction);
  virtual void Rollback(int32_t session_id, bool in_transaction);
  virtual void CreateTable(TVelCursor& cursor, TVelFieldDefs& field_defs, TVelIndexDefs& index_defs,
                           TVelConstraintDefs& constraint_defs) = 0;
  // Refused (20017) while cursors are open unless ignore_open_cursors.
  virtual void DropTable(TVelCursor* cursor, bool ignore_open_cursors);
  virtual void EmptyTable(TVelCursor* cursor);
  // Refused (10150) while cursors are open.
  virtual void RenameTable(const std::string& new_name, TVelCursor* cursor);
  virtual void OpenTable(TVelCursor& cursor);
  virtual void CloseTable(TVelCursor& cursor);
  virtual void RenameField(const std::string& old_name, const std::string& new_name);
  virtual int32_t AddIndex(TVelIndexDef& index_def, TVelCursor& cursor);
  virtual void DeleteIndex(int32_t index_id, TVelCursor* cursor);
  // The cursor's session's index over the fields (an existing one that fits, else a new
  // temporary one), committed outside a transaction; its name goes to index_name.
  virtual void FindOrCreateIndex(TVelCursor& cursor, const std::vector<std::string>& field_names,
                                 std::string& index_name,
                                 const std::vector<std::string>& directions,
                                 const std::vector<std::string>& cases);
  // An upper bound of record positions.
  virtual int64_t GetMaxRecordPosition(int32_t session_id) = 0;
  virtual int64_t RecordIDToPosition(const TVelRecordID& record_id) = 0;
  virtual void PositionToRecordID(TVelRecordID& record_id, int64_t position) = 0;
  // Called by a cursor before it frees a record buffer (BLOB data of the buffer).
  virtual void ReleaseRecordBuffer(uint8_t* /*buffer*/) {}
  // One move of the cursor; the TVelNavigationResult codes.
  virtual uint8_t GetRecord(TVelCursor& cursor, uint8_t mode);
  // First record that passes the condition (and the cursor's filters); nil raises 10272.
  // Not found: the cursor's position, BOF and EOF stay as they were.
  virtual bool Locate(TVelCursor& cursor, TVelCursorCondition* condition);
  // Key search on the cursor's search key in its current index; the record buffer is not
  // read.
  virtual bool GotoKey(TVelCursor& cursor, uint8_t kind);
  virtual void SaveBlob(TVelCursor& cursor, int32_t field_no, TVelStream& data) = 0;
  virtual void FreeBlobField(uint8_t* /*buffer*/, int32_t /*field_no*/) {}
  virtual void FreeBlobFields(uint8_t* buffer);
  virtual std::unique_ptr<TVelStream> OpenBlob(TVelCursor& cursor, uint8_t flag, int32_t field_no,
                                               uint8_t open_mode) = 0;
  virtual bool InsertRecord(TVelCursor& cursor) = 0;
  virtual bool DeleteRecord(TVelCursor& cursor) = 0;
  virtual bool UpdateRecord(TVelCursor& cursor) = 0;
  // Record numbers are 1-based; a number outside 1 to the visible count moves to the
  // nearest end. Nothing happens on an empty (or fully filtered) table.
  virtual void SetRecNo(TVelCursor& cursor, int64_t rec_no);
  // -1 at BOF or EOF and when nothing is visible.
  virtual int64_t GetRecNo(TVelCursor& cursor);
  virtual void InternalSetRecNo(TVelCursor& cursor, int64_t rec_no) = 0;
  virtual int64_t InternalGetRecNo(TVelCursor& cursor) = 0;
  virtual int64_t InternalGetRecordCount(TVelCursor& cursor) = 0;
  virtual int64_t GetLastAutoincValue(int32_t /*field_no*/, TVelSessionNamedObjects& /*session*/) {
    return 0;
  }
  // After the session's pages were rolled back. The change counter may come back to a value
  // it had before, so everything that trusts it (bitmaps, position caches, temporary
  // indexes) is made stale here; the kinds then reload their own counters.
  void RollbackTable(int32_t session_id) override;
  const std::string& TableName() const override { return Name; }
  // Search for the cursor (see the header comment): with fill every passing record is set
  // in the bitmap and the result is false; otherwise whether a record was found (its ID to
  // record_id when given). The key condition needs a current index (20258).
  virtual bool Search(TVelCursor& cursor, TVelCursorCondition* expression, bool fill,
                      TVelRecordBitmap* bitmap, TVelRecordID* record_id, bool forward,
                      bool from_end, const TVelScanSearchCondition* key_condition);
  // Whether a forward search of the cursor from its start would read every record in
  // physical order (no index narrows it and the conditions can hold): a reader that walks
  // the whole answer once may then read the table itself and test the cursor's
  // conditions on each record (NextPassing), instead of marking a bitmap first.
  // False for a cursor in an index's order, with a range, distinct keys or a filter
  // callback, and when the conditions need no record read at all.
  virtual bool SearchReadsWholeTable(TVelCursor& cursor);
  // Moves the cursor to the next record in physical order that passes (the caller's test
  // of the cursor's record buffer), as the search's table scan walks: one read of each
  // record, no per-record step of GetRecord. The cursor's own filters are not applied.
  // False at the end (the cursor then stands at EOF).
  bool NextPassing(TVelCursor& cursor, const std::function<bool()>& passes);
  // A walk of NextPassing's kind that may go on past the records it finds.
  struct PassingWalk {
    // Tested on the cursor's record buffer; a record passes when it answers true.
    const std::function<bool()>* passes = nullptr;
    // Tested first on the record's stored bytes where they lie (the field definitions'
    // stored offsets), when the storage keeps them apart (nullptr: no such test). It may
    // only refuse records that passes refuses too: a refused record is never read into
    // the cursor's buffer, the others still go through passes unless stored_test_decides.
    const std::function<bool(const uint8_t*)>* stored_test = nullptr;
    // The stored test answers what passes answers: a record it passed is not tested again.
    bool stored_test_decides = false;
    // Called with the cursor at each record that passes; true walks on (the cursor's
    // buffer then takes the next records), false stops there (nullptr: stops).
    const std::function<bool()>* take = nullptr;
  };
  // Walks from the cursor's place under one read of the table; answers how many records
  // passed. Stopped by take, the cursor stands at the record it stopped at; at the end
  // of the table it stands at EOF.
  virtual int64_t WalkPassing(TVelCursor& cursor, const PassingWalk& walk);
  // The records whose key in the index equals key (a record buffer holding the values of
  // the index's first key_field_count columns), as a join reading its right side by the
  // left's keys asks for them: one descent of the index, then a walk of the key's run.
  // Their IDs go to ids in record order (the order a search of the key answers in).
  void FindKeyRun(int32_t session_id, int32_t index_id, const uint8_t* key,
                  int32_t key_field_count, std::vector<TVelRecordID>& ids);
  // Reads the record into the cursor's buffer and makes it the cursor's record; false
  // when there is no such record any more (the cursor is then left as it was).
  bool ReadRecordAt(TVelCursor& cursor, const TVelRecordID& record_id);
  // Sets the bit of every live record; the base walks the records in physical order.
  virtual void IncludeAllRecords(int32_t session_id, TVelRecordBitmap& bitmap);
  // Disk tables read every record even to set every bit; the others know their records.
  virtual bool IsDiskTable() const { return false; }

  // ---- The table search (table_search.cpp). Conditions are numbered in their array;
  // main is the key condition whose index the scan walks (-1: none), partner a second
  // one on the same index that bounds the walk from the other side (-1: none).
  enum TVelMergeOutcome : uint8_t {
    kMergeEmpty,          // no record passes both
    kMergeKeepExisting,   // the existing condition implies the incoming one
    kMergeKeepIncoming,   // the incoming condition implies the existing one
    kMergeKeepShorter,    // the one over fewer key fields
    kMergeKeepLonger,     // the one over more key fields
    kMergeLongerAsEqual,  // x <= k and x >= k: one equality
    kMergeBoth            // both stay
  };
  // The merge of an existing (p) and an incoming (q) key condition on one index: cmp is
  // the comparison of p's key with q's over the smaller of the two field counts.
  static TVelMergeOutcome MergeOutcome(uint8_t p_kind, uint8_t q_kind, int32_t cmp, int32_t p_count,
                                       int32_t q_count);
  void BuildScanConditions(TVelCursor& cursor, TVelScanSearchConditionArray& conditions,
                           bool forward, TVelCursorCondition* expression,
                           const TVelScanSearchCondition* key_condition);
  void OptimizeConditions(TVelScanSearchConditionArray& conditions, bool& empty);
  // merged: p was replaced by the kept condition (or both stay when false and not empty).
  void MergeConditions(TVelScanSearchCondition& existing, const TVelScanSearchCondition& incoming,
                       bool& merged, bool& empty);
  // Whether an index walk from one of two merged key conditions to the other finds only
  // entries both accept, so that neither is tested again on the records: a lower and an
  // upper bound do, and so does an equality with a range over more key fields that lies
  // inside the equality's run (a = 5 with (a, b) > (5, 1)). The walk takes an equality
  // only as the bound on its own side: beside anything else it would answer the range
  // from the equality's key to the other bound.
  bool WalkSettlesBoth(const TVelScanSearchCondition& a, const TVelScanSearchCondition& b);
  bool SameCondition(const TVelScanSearchCondition& a, const TVelScanSearchCondition& b);
  void RemoveDuplicateConditions(TVelScanSearchConditionArray& conditions);
  bool IsUniqueKeyIndex(int32_t index_id);
  bool ConditionMatches(const TVelScanSearchCondition& condition, const uint8_t* buffer);

  // A run of reads of one cursor (a scan, a range, a page of a grid, filling a bitmap or a
  // result table): a table shared between processes may keep its read lock from one read
  // of the run to the next, within bounds of its own. Runs nest; nothing for other tables.
  virtual void BeginReadRun(TVelCursor&) {}
  virtual void EndReadRun(TVelCursor&) {}

  // ---- Shared operations.
  void Lock();
  void Unlock();
  void AssignObjectIDs(TVelMetaObjectDefs& defs);
  // 10131 without field definitions.
  int32_t GetRecordBufferSize() const;
  // A bulk insert of one session that a rollback undoes as a whole: the entries of every
  // index empty at the start are written in key order when it finishes (see
  // TVelBaseIndexManager::BeginSortedBuilds). DropBulkInsert goes with the rollback.
  void BeginBulkInsert(int32_t session_id);
  void FinishBulkInsert(int32_t session_id);
  void DropBulkInsert();
  void DeleteAllIndexes(TVelCursor* cursor);
  void EmptyAllIndexes(int32_t session_id);
  bool HasDuplicateKey(int32_t session_id, int32_t index_id, bool is_insert,
                       const uint8_t* old_buffer, const uint8_t* new_buffer);
  // Clear, snapshot of the change counter, order, and the size for the table's positions.
  bool ResetBitmap(int32_t session_id, TVelRecordBitmap& bitmap, int32_t index_id);
  void RefreshBitmap(TVelCursor& cursor);
  void RebuildBitmap(TVelCursor& cursor);
  int64_t KeyPathToPosition(int32_t index_id, const TVelKeyPath& path);
  void PositionToKeyPath(int32_t index_id, TVelKeyPath& path, int64_t position);
  // The key path of the record in the index: 20252 when it cannot be read, 20253 when it is
  // not in the index.
  void FindKeyPath(int32_t session_id, int32_t index_id, TVelKeyPath& path,
                   const TVelRecordID& record_id);
  void KeyPathToRecordID(int32_t session_id, int32_t index_id, TVelRecordID& record_id,
                         const TVelKeyPath& path);
  // Keeps the record the cursor has just read in its index's order (its position cache),
  // for a step from it after another session or workstation deleted it.
  void NoteStoodOn(TVelCursor& cursor);
  bool IsRecordInRange(TVelCursor& cursor);
  bool IsRecordAccepted(TVelCursor& cursor);
  uint8_t ReadRecord(TVelCursor& cursor, uint8_t mode, bool fill);
  void NavigateRecord(int32_t session_id, TVelNavigationInfo& info, int32_t change_counter,
                      TVelIndexPositionCache* cache);
  int64_t GetRecordCount(TVelCursor& cursor);
  // For a cursor narrowed only by a range on its current index: the range's record count
  // and its n-th record, answered by the index; -1 and false for any other cursor (or an
  // index that cannot answer), which then goes through the bitmap.
  virtual int64_t IndexRangeCount(TVelCursor& cursor);
  bool IndexRangeRecordID(TVelCursor& cursor, int64_t n, TVelRecordID& record_id);
  // The record that becomes current when the cursor's record is deleted: the next one the
  // cursor would see, else the prior one. The cursor's position and buffer stay as they
  // were; false when there is neither.
  bool FindNeighbour(TVelCursor& cursor, TVelRecordID& neighbour);

  // ---- TVelTableContext and TVelIndexOwner.
  const TVelFieldDefs& GetFieldDefs() const override;
  const TVelIndexDefs& GetIndexDefs() const override;
  int64_t GetRecordCount(int32_t session_id) override;
  int32_t GetNextObjectID() override;
  bool IsKeyUnique(int32_t index_id, int32_t session_id, const uint8_t* buffer) override;
  bool IsKeyUniqueForUpdate(int32_t index_id, int32_t session_id, const uint8_t* old_buffer,
                            const uint8_t* new_buffer) override;
  const TVelFieldDefs* GetIndexFieldDefs() const override;
  void GetIndexedRecord(int32_t session_id, TVelNavigationInfo& info) override;
  int32_t IndexedRecordSize() const override;
  int32_t GetChangeCounter() const override;
  TVelPageManager* GetTablePageManager() const override { return PageManager; }
  // Walks the table with a cursor of its own (NewTableCursor).
  void ForEachRecord(int32_t session_id, const RecordVisitor& visit) override;

  // A cursor of the session attached to the table at BOF, in physical order, without
  // filter, with a record buffer of its own.
  std::unique_ptr<TVelCursor> NewTableCursor(int32_t session_id);

  TVelPageManager* PageManager = nullptr;
  TVelDatabaseData* Database;
  std::string Name;
  // The managers are made by the storage kind and owned here. They go in one order, in
  // DestroyManagers: the index and constraint managers, then the record manager, then the
  // field manager whose definitions the others read. A kind whose managers use stores of
  // its own (page stores, BLOB stores) calls DestroyManagers before it frees those.
  std::unique_ptr<TVelBaseFieldManager> FieldManager;
  std::unique_ptr<TVelBaseConstraintManager> ConstraintManager;
  std::unique_ptr<TVelBaseIndexManager> IndexManager;
  std::unique_ptr<TVelBaseRecordManager> RecordManager;
  std::vector<TVelCursor*> Cursors;
  uint8_t DisableTempFiles = 0;
  // Records read from disk tables by searches (to test a condition) and by cursor moves,
  // in the whole process: tests see through it which reads a search needed.
  static std::atomic<int64_t> RecordReads;

 protected:
  struct ScanRequest;
  // Chooses main and partner (with the cost model unless a direct rule applies).
  void ChooseIndex(ScanRequest& request);
  bool FindDirectCondition(ScanRequest& request);
  void ChooseIndexByCost(ScanRequest& request);
  double EstimateIndexCost(ScanRequest& request, int32_t first, int32_t second);
  double EstimateScanCost(ScanRequest& request);
  bool NeedsRecordCheck(const ScanRequest& request);
  bool CheckRemainingConditions(ScanRequest& request, const uint8_t* buffer);
  bool RunScan(ScanRequest& request);
  bool ScanTable(ScanRequest& request);
  bool ScanCurrentIndex(ScanRequest& request);
  bool ScanIndexInRecordOrder(ScanRequest& request);
  bool ScanIndexInCurrentOrder(ScanRequest& request);
  // The record-order scan answered from the index's entries (request.covered).
  bool ScanIndexCovered(ScanRequest& request);
  // Whether the index's entries keep every field the rows need.
  static bool IndexCovers(TVelIndex& index, const TVelCoveredRows& rows);
  bool SearchInBitmap(int32_t session_id, bool from_end, int32_t index_id, TVelRecordBitmap& bitmap,
                      TVelRecordID* record_id, const TVelRecordID& current, bool forward);
  // Frees the managers in the order above; nothing for those already gone.
  void DestroyManagers();

 private:
  TVelIndex& IndexOf(int32_t index_id);
  // An index's range count for the cost model; the counts SearchReadsWholeTable's planning
  // asked for serve the same questions of the search that follows it (a statement plans
  // twice: whether to walk the whole table, then the search), once each, and only while
  // the table's record count and change counter are still those they were counted at.
  int64_t CountInRange(ScanRequest& request, TVelIndex& index, int32_t first, int32_t second);
  struct RangeCount {
    int32_t session_id = 0;
    int32_t index_id = -1;
    int64_t record_count = 0;
    int32_t change_counter = 0;
    std::vector<uint8_t> conditions;  // kind, field count and key bytes of both conditions
    int64_t count = 0;
  };
  std::vector<RangeCount> planned_counts_;
  // The chosen conditions' key conditions and, when needed, the one that keeps a range
  // derived from a comparison away from null keys.
  void GuardNullKeys(ScanRequest& request, bool& detach_main, bool& detach_partner);
  bool FirstKeyFieldNull(const TVelScanSearchCondition& condition);
  bool ReadCurrent(int32_t session_id, const TVelRecordID& record_id, uint8_t* buffer);
  // The cursor's record (request.current) into buffer, for a scan in the current index's
  // order to start from: as read again, or the copy the cursor kept of the row it stood on
  // when the row is gone or another row holds its ID now
  // (TVelBaseIndexManager::KeptCopyToPlaceBy). Whether the copy was taken.
  bool PlaceCurrent(const ScanRequest& request, uint8_t* buffer);
  // A step of mode from the cursor's place (record, BOF, EOF) into buffer, in record order.
  static TVelNavigationInfo NavigationFrom(const TVelCursor& cursor, uint8_t mode, uint8_t* buffer);
  void IncludeFound(ScanRequest& request, const TVelRecordID& record_id, const TVelKeyPath* path);
};

// A run of reads (TVelTableData::BeginReadRun) for a scope.
class TVelReadRun {
 public:
  TVelReadRun(TVelTableData& table, TVelCursor& cursor) : table_(table), cursor_(cursor) {
    table_.BeginReadRun(cursor_);
  }
  ~TVelReadRun() { table_.EndReadRun(cursor_); }
  TVelReadRun(const TVelReadRun&) = delete;
  TVelReadRun& operator=(const TVelReadRun&) = delete;

 private:
  TVelTableData& table_;
  TVelCursor& cursor_;
};

// Holds the table's database lock for a scope.
class TVelTableLock {
 public:
  explicit TVelTableLock(TVelTableData& table) : table_(table) { table_.Lock(); }
  ~TVelTableLock() { table_.Unlock(); }
  TVelTableLock(const TVelTableLock&) = delete;
  TVelTableLock& operator=(const TVelTableLock&) = delete;

 private:
  TVelTableData& table_;
};

}  // namespace vel
