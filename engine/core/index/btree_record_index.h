#pragma once
// TVelBTreeRecordIndex: an index over a table's records. Its B-tree (btree_page.h) maps
// the key of every record (key_ref.h) to the record's TVelRecordID; equal keys are kept
// in record-ID order, so every (key, record) pair has one place.
//
// The index keeps no page pinned between operations: each operation takes the root
// (RootPage of its definition, which never moves while the index lives) and releases
// every page it took, also when it fails. Key paths, search states and position caches
// belong to the callers and describe the tree only while it does not change; callers
// check that through the table's change counter.
//
// Records are not numbered in the tree: record numbers walk the leaf level, and range
// sizes are estimated from the relative positions of two key paths.
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "engine/core/base/error_codes.h"
#include "engine/core/base/index_position_cache.h"
#include "engine/core/index/btree_page.h"
#include "engine/core/index/key_condition.h"
#include "engine/core/index/key_path.h"
#include "engine/core/index/key_ref.h"
#include "engine/core/index/navigation_info.h"
#include "engine/core/pages/record_id.h"

namespace vel {

class TVelIndexDef;
class TVelIndexedTable;
class TVelIndexOwner;
class TVelPageManager;

using TVelIndexPositionCache = TVelIndexPositionCacheT<TVelKeyPath, TVelRecordID>;

// The state of one range scan (ScanNext).
struct TVelSearchState {
  uint8_t direction = 1;  // 1 forward, 0 backward: taken from the first successful step
  uint8_t started = 0;
  // The last entry of the range (none: no end), found by a descent or in the start's leaf
  // (EqualRunEndsInLeaf); the current one. Kept for one scan, which runs under the table's
  // read or write lock (no other session's or process's commit meanwhile); the scan's own
  // deletes move entries under them as under any key path (see TVelKeyPath).
  std::unique_ptr<TVelKeyPath> end_path;
  std::unique_ptr<TVelKeyPath> current_path = std::make_unique<TVelKeyPath>();
};

// A set of index entries by key path (the record bitmap in index order implements it).
class TVelKeyPathSet {
 public:
  virtual ~TVelKeyPathSet() = default;
  virtual bool IsKeyPathIncluded(int32_t index_id, const TVelKeyPath& path) = 0;
  virtual void ExcludeKeyPath(int32_t index_id, const TVelKeyPath& path) = 0;
};

class TVelBTreeRecordIndex {
 public:
  // Pages live in page_manager (the table's, or a temporary store for temporary indexes);
  // records are read back through table. Both are borrowed.
  TVelBTreeRecordIndex(TVelPageManager* page_manager, TVelIndexedTable* table);
  ~TVelBTreeRecordIndex();
  TVelBTreeRecordIndex(const TVelBTreeRecordIndex&) = delete;
  TVelBTreeRecordIndex& operator=(const TVelBTreeRecordIndex&) = delete;

  // --- Building and dropping
  // Makes an empty tree for a copy of the definition and writes the new root page into
  // RootPage of both. Refuses (20035) a key that leaves room for fewer than 3 entries in a
  // node, since no split could then make room. The caller then adds the table's records.
  void CreateIndex(int32_t session, TVelIndexDef& definition);
  // Takes a copy of the definition of an existing index; reads no page.
  void OpenIndex(const TVelIndexDef& definition);
  // Frees every page, the root included (20119 without a root).
  void DropIndex(int32_t session);
  // Frees every page but the root, which becomes an empty leaf (20120 without a root).
  void EmptyIndex(int32_t session);
  // Drops the tree and makes a new empty one with a new root page (written into the own
  // definition's RootPage); the caller adds the table's records again.
  void RebuildIndex(int32_t session);

  const TVelIndexDef& Definition() const { return *definition_; }
  TVelIndexDef& Definition() { return *definition_; }
  int32_t RootPage() const;
  int32_t ObjectID() const;
  TVelRecordKeyRef& KeyRef() { return *key_ref_; }
  TVelPageManager* PageManager() const { return page_manager_; }

  // --- Key paths
  bool First(int32_t session, TVelKeyPath& path);
  bool Last(int32_t session, TVelKeyPath& path);
  bool Next(int32_t session, TVelKeyPath& path);
  bool Prior(int32_t session, TVelKeyPath& path);
  bool Step(int32_t session, bool first, TVelKeyPath& path, bool forward);
  TVelRecordID GetValueAtPath(int32_t session, const TVelKeyPath& path);
  // The stored key of the entry at the path (KeyRef().KeySize bytes into key).
  void CopyKeyAtPath(int32_t session, const TVelKeyPath& path, uint8_t* key);
  // The path of the record's entry; the key is built from record_buffer.
  bool FindRecord(int32_t session, const TVelRecordID& record_id, TVelKeyPath& path,
                  const uint8_t* record_buffer);
  // Where the record's entry is or would be (a record deleted meanwhile): the leaf position
  // of the first entry after it, which may be the leaf's count.
  void PlaceRecord(int32_t session, const TVelRecordID& record_id, TVelKeyPath& path,
                   const uint8_t* record_buffer);
  // FindRecord, else the place made ready for one step (Next or Prior) to the nearest
  // entry in that direction; whether the entry was there.
  bool FindOrPlaceRecord(int32_t session, const TVelRecordID& record_id, TVelKeyPath& path,
                         const uint8_t* record_buffer, bool forward);
  // Nil paths raise 10384 / 10385.
  static int32_t CompareKeyPaths(const TVelKeyPath* path1, const TVelKeyPath* path2);
  // The record ID at a path that holds positions only.
  TVelRecordID GetRecordIDAtPath(int32_t session, const TVelKeyPath& path);
  // Radix of TVelKeyPath::ToPosition for this index.
  int32_t GetEntriesPerPage() const;

  // --- Navigation in index order (info.Mode grmNext or grmPrior; BOF/EOF start at an end).
  // The record found is read through the table into info.Buffer.
  void GetRecord(int32_t session, TVelNavigationInfo& info, int32_t change_counter,
                 TVelIndexPositionCache* cache);
  // 1-based position of the record in index order, -1 when it is not in the index.
  int64_t GetRecNo(int32_t session, const TVelRecordID& record_id, const uint8_t* record_buffer);
  // The record at a 1-based position: 20074 on an empty index, 20075 past the end.
  void SetRecNo(int32_t session, TVelRecordID& record_id, int64_t n);
  // Among the entries in the set, keeps the first of every run of equal keys.
  void RemoveDuplicateKeys(int32_t session, TVelKeyPathSet* set, int32_t column_count = -1);

  // --- Range scans
  std::unique_ptr<TVelSearchState> CreateSearchState() const;
  void FreeSearchState(std::unique_ptr<TVelSearchState>& state) const { state.reset(); }
  // The next record of a range scan (record_id in: the cursor's record; out: the one
  // found); false when the range is exhausted.
  bool ScanNext(int32_t session, bool restart, TVelSearchState* state, TVelRecordID& record_id,
                const uint8_t* record_buffer, const TVelKeyCondition* end_condition,
                const TVelKeyCondition* start_condition, bool forward);
  bool PositionScan(int32_t session, bool restart, TVelSearchState& state,
                    const TVelRecordID& record_id, const uint8_t* record_buffer,
                    const TVelKeyCondition* start_condition, bool forward);
  bool PositionScanEnd(int32_t session, bool forward, TVelSearchState& state,
                       const TVelKeyCondition* end_condition,
                       const TVelKeyCondition* start_condition);
  // Where a forward scan's run of keys equal to the condition's ends, when it ends in the
  // leaf the scan starts in, after the entry start names (one of the run): most runs are
  // one entry or a few, and this spares the descent to their end. False when the leaf
  // cannot tell (end untouched then).
  bool EqualRunEndsInLeaf(int32_t session, const TVelKeyCondition& equal,
                          const TVelKeyPath& start, TVelKeyPath& end);
  // The record IDs of the entries whose key equals the condition's (over its field count)
  // to ids, in index order: one descent to the first of them, then a walk along the
  // leaves while the keys stay equal.
  void EqualRun(int32_t session, const TVelKeyCondition& equal, std::vector<TVelRecordID>& ids);
  // Where a forward (backward) scan for the condition starts: its kind, the key built from
  // its key record buffer, its key column count. False when no entry qualifies.
  bool SeekCondition(int32_t session, bool forward, TVelKeyPath& path,
                     const TVelKeyCondition& condition);

  // --- Keys and estimates
  int32_t CompareRecordKeys(const uint8_t* buffer1, const uint8_t* buffer2, int32_t n);
  static int32_t GetConditionBound(const TVelKeyCondition* condition);
  // Estimate of the records between the conditions, in [0, record_count]. Either
  // condition may be missing: the other then bounds both ends.
  int64_t GetRecordCountInRange(int32_t session, const TVelKeyCondition* c1,
                                const TVelKeyCondition* c2, int64_t record_count);
  // The exact number of entries between the two conditions (either may be null: that end
  // is open), and the record of the n-th of them (1-based; false when there are fewer).
  // Both seek the range's ends and then step leaf by leaf, adding each leaf's entry count,
  // so they read about one page per leaf of the range, never the records.
  int64_t CountEntriesInRange(int32_t session, const TVelKeyCondition* start,
                              const TVelKeyCondition* end);
  bool RecordIDInRange(int32_t session, const TVelKeyCondition* start, const TVelKeyCondition* end,
                       int64_t n, TVelRecordID& record_id);
  // For an index whose keys are kept whole, an answer of true also remembers the leaf where
  // the key belongs: the insert of that record, next, puts its entry there without a
  // descent of its own while nothing else changed the tree (see InsertHint).
  bool IsKeyUnique(int32_t session, const uint8_t* record_buffer);
  bool IsKeyUniqueForUpdate(int32_t session, const uint8_t* old_buffer, const uint8_t* new_buffer);

  // --- Keeping the index in step with the records
  void InsertRecord(int32_t session, const uint8_t* record_buffer, const TVelRecordID& record_id);
  // 20027 when the entry is not there.
  void DeleteRecord(int32_t session, const uint8_t* record_buffer, const TVelRecordID& record_id);
  // Moves the entry when the key changed (20250 when the old one is missing); an
  // unchanged key touches no page.
  void UpdateRecord(int32_t session, const uint8_t* old_buffer, const uint8_t* new_buffer,
                    const TVelRecordID& record_id);

  // Walks the whole tree and raises the integrity errors of btree_page.h.
  void CheckIntegrity(int32_t session);

  // --- Sorted build of an empty tree
  // From BeginSortedBuild on, InsertRecord only collects its entries in memory;
  // FinishSortedBuild sorts them and writes the tree bottom-up, each level's nodes filled
  // evenly and linked in key order, the root keeping its page: one write per page instead
  // of a descent and a binary search per entry. Nothing else may read or change the tree
  // meanwhile (the owner settles it first, see TVelBTreeIndex).
  //
  // False, and nothing collected, when the tree holds entries or a key column is cut (the
  // order of cut keys can need the records, which are not final yet). With
  // check_unique, IsKeyUnique of a unique index answers from the keys collected so far, as
  // the tree would; that needs keys whose bytes decide equality (integers, dates, times),
  // so a unique index over other columns then answers false.
  bool BeginSortedBuild(int32_t session, bool check_unique);
  bool CollectsSortedEntries() const { return sorted_ != nullptr; }
  // Writes the collected entries and ends the build. With refuse_duplicates, two equal
  // keys make it answer false and write nothing. The build ends also on failure.
  bool FinishSortedBuild(int32_t session, bool refuse_duplicates);
  // Forgets the collected entries (the pages they were for are being rolled back).
  void DropSortedBuild() { sorted_.reset(); }

 private:
  // The collected entries (key, then the stored record ID) in blocks that never move, so
  // that the order to sort and the key set can point into them.
  struct SortedBuild {
    bool check_unique = false;
    int32_t key_size = 0;
    int32_t entry_size = 0;
    std::vector<std::unique_ptr<uint8_t[]>> blocks;
    size_t used_in_block = 0;  // entries in the last block
    std::vector<const uint8_t*> entries;  // as inserted
    // With check_unique: the keys collected, open addressing (linear probing), at most
    // half full; nullptr marks a free slot.
    std::vector<const uint8_t*> keys;

    uint8_t* NewEntry();
    bool HasKey(const uint8_t* key) const;
    void AddKey(const uint8_t* key);
    size_t Slot(const uint8_t* key) const;
  };
  // Writes entries (sorted, each entry_size bytes: key then value) as the tree's leaves
  // and the levels above them; the tree must be empty.
  void WriteSortedLevels(int32_t session, const std::vector<const uint8_t*>& entries);

  // The first and last entries of the range; false when it holds none.
  bool RangeEnds(int32_t session, const TVelKeyCondition* start, const TVelKeyCondition* end,
                 TVelKeyPath& first, TVelKeyPath& last);
  TVelBTreeNode GetRoot(int32_t session, TVelErrorCode missing_root_code);
  TVelBTreeNode GetPage(int32_t session, int32_t page_no);
  // A forward step to the leaf names it and the leaves after it in its parent to the page
  // manager's read-ahead (one read for a run of them, in a store that reads ahead).
  void ReadLeavesAhead(int32_t session, const TVelKeyPath::Level& parent, int32_t leaf);
  static constexpr int32_t kMaxLeavesAhead = 64;
  // Builds a record's entry in this index: its key in the scratch buffer (returned) and its
  // stored record ID in value.
  uint8_t* BuildEntry(const uint8_t* record_buffer, const TVelRecordID& record_id, uint8_t* value);
  // From the root with the entry (key, record ID) of the record: descend(root, key, value).
  template <class Descend>
  bool DescendToEntry(int32_t session, const TVelRecordID& record_id, TVelKeyPath& path,
                      const uint8_t* record_buffer, const Descend& descend);
  uint8_t* ScratchKey();
  // Two zeroed full-key buffers for one comparison (valid until the next call).
  std::pair<uint8_t*, uint8_t*> FullKeyPair();

  // The leaf a unique check found for a key, for the insert that follows it. It holds only
  // for the same session and key while the table's change counter has moved by exactly
  // that insert's record; every change of the tree through this object drops it (a split,
  // a merge, an emptied leaf come only through those), and the insert uses it once at most.
  // A commit, a rollback or another process's commit between the check and its insert
  // moves the change counter otherwise, so it cannot hold across them.
  struct InsertHint {
    bool valid = false;
    int32_t session = -1;
    int32_t leaf = -1;
    int32_t change_counter = 0;
    std::vector<uint8_t> key;
  };
  // The entry a scan found last (ScanNext), for the delete of its record that commonly
  // follows: it removes the entry where it was found instead of descending to it. It holds
  // only for the same session and record while the table's change counter and the page
  // manager's commits and rollbacks stand still, and only when the entry is still there,
  // whole, in a leaf that keeps half its room without it; every change of the tree through
  // this object drops it (a split, a merge, an emptied or freed leaf come only through
  // those). Another process's commit is met by the checks at use: the table's change
  // counter read in again, the entry compared whole.
  struct FoundHint {
    bool valid = false;
    int32_t session = -1;
    int32_t leaf = -1;
    int32_t position = -1;
    int32_t change_counter = 0;
    uint64_t settlements = 0;
    TVelRecordID record_id;
  };
  void NoteFound(int32_t session, const TVelKeyPath& path, const TVelRecordID& record_id);
  bool DeleteAtFound(const FoundHint& found, int32_t session, const uint8_t* key,
                     const uint8_t* value);
  void DropHints();
  // Whether the key is in the tree below root, descending once; when it is not,
  // remembers the leaf where it belongs in hint_.
  bool HasWholeKey(int32_t session, TVelBTreeNode root, const uint8_t* key);
  // Puts the entry into the hinted leaf when the hint holds and the leaf has room.
  bool InsertAtHint(int32_t session, const uint8_t* key, const uint8_t* value);

  TVelPageManager* page_manager_;
  TVelIndexedTable* table_;
  // The table as index owner (its change counter), nullptr when it is not one.
  const TVelIndexOwner* owner_;
  InsertHint hint_;
  FoundHint found_;
  std::unique_ptr<TVelIndexDef> definition_;
  std::unique_ptr<TVelRecordKeyRef> key_ref_;
  std::vector<uint8_t> scratch_key_;
  std::vector<uint8_t> full_keys_;
  std::unique_ptr<SortedBuild> sorted_;
};

}  // namespace vel
