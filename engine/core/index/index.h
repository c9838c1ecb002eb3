#pragma once
// TVelIndex: the abstract index of a table. The B-tree record index is its implementation;
// the index manager (index_manager.h) opens, creates and drops index objects and keeps
// them in step with the table's records.
//
// An index object owns a copy of its definition (nullptr until CreateIndex or OpenIndex);
// the manager's definition list holds the table's own copy. It keeps no page open between
// operations. Key paths, search states and position caches belong to the callers; they
// stay valid only while the tree does not change, which callers check through the table's
// change counter.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/index/key_condition.h"
#include "engine/core/index/btree_record_index.h"
#include "engine/core/index/key_path.h"
#include "engine/core/index/navigation_info.h"
#include "engine/core/pages/record_id.h"
#include "engine/core/schema/index_defs.h"

namespace vel {

class TVelBaseIndexManager;

class TVelIndex {
 public:
  explicit TVelIndex(TVelBaseIndexManager* manager) : manager_(manager) {}
  virtual ~TVelIndex() = default;
  TVelIndex(const TVelIndex&) = delete;
  TVelIndex& operator=(const TVelIndex&) = delete;

  // Takes a copy of the definition, creates the tree with an empty root and writes the
  // root page number into RootPage of both the given definition and the copy. Filling it
  // with the table's records is the caller's (the index manager reads them through its
  // owner). The base keeps the copy only.
  virtual void CreateIndex(int32_t session_id, TVelIndexDef& index_def);
  // Frees every page, the root included.
  virtual void DropIndex(int32_t session_id) = 0;
  // Frees every page but the root, which becomes an empty leaf.
  virtual void EmptyIndex(int32_t session_id) = 0;
  // Takes a copy of the definition (replacing any earlier one); reads no page.
  virtual void OpenIndex(const TVelIndexDef& index_def);
  // DropIndex, then CreateIndex with the own definition: a new, empty root page.
  virtual void RebuildIndex(int32_t session_id) = 0;
  // The record after or before info's record in index order (the first or last one at
  // BOF or EOF) into info's buffer; sets info.Result. Mode grmCurrent raises 20053.
  virtual void GetRecord(int32_t session_id, TVelNavigationInfo& info, int32_t change_counter,
                         TVelIndexPositionCache* cache) = 0;
  virtual std::unique_ptr<TVelKeyPath> CreateKeyPath() { return std::make_unique<TVelKeyPath>(); }
  // The entry of the record whose key the buffer holds.
  virtual bool FindRecord(int32_t session_id, const TVelRecordID& record_id, TVelKeyPath& path,
                          const uint8_t* record_buffer) = 0;
  // FindRecord, else the place where the entry would be, made ready for one step (Next or
  // Prior) to the nearest entry stored in that direction: a record deleted meanwhile, placed
  // by a copy of it. Whether the entry was there.
  virtual bool FindOrPlaceRecord(int32_t session_id, const TVelRecordID& record_id,
                                 TVelKeyPath& path, const uint8_t* record_buffer, bool forward) = 0;
  // -1, 0 or 1; a nil path raises 10384 (first) or 10385 (second).
  virtual int32_t CompareKeyPaths(const TVelKeyPath* path1, const TVelKeyPath* path2) = 0;
  // 1-based position in index order; -1 when the record is not in the index.
  virtual int64_t GetRecNo(int32_t session_id, const TVelRecordID& record_id,
                           const uint8_t* record_buffer) = 0;
  // The record ID at a 1-based position.
  virtual void SetRecNo(int32_t session_id, TVelRecordID& record_id, int64_t n) = 0;
  // Among the entries set in the bitmap, keeps the first of every run of keys equal over
  // the first column_count columns (all columns when -1).
  virtual void RemoveDuplicateKeys(int32_t session_id, TVelKeyPathSet* bitmap,
                                   int32_t column_count = -1) = 0;
  virtual std::unique_ptr<TVelSearchState> CreateSearchState() = 0;
  virtual void FreeSearchState(std::unique_ptr<TVelSearchState>& state) { state.reset(); }
  // Next record of a range scan; record_id holds the cursor's record on entry and the
  // found record on success.
  virtual bool ScanNext(int32_t session_id, bool restart, TVelSearchState* state,
                        TVelRecordID& record_id, const uint8_t* record_buffer,
                        const TVelKeyCondition* end_condition,
                        const TVelKeyCondition* start_condition, bool forward) = 0;
  // The records of the entries whose key equals the condition's (kind equal) to ids, in
  // index order, from one descent; false for an index that cannot (the caller then scans).
  virtual bool EqualRun(int32_t /*session_id*/, const TVelKeyCondition& /*equal*/,
                        std::vector<TVelRecordID>& /*ids*/) {
    return false;
  }
  // Full keys of both buffers compared over the first column_count columns.
  virtual int32_t CompareRecordKeys(const uint8_t* buffer1, const uint8_t* buffer2,
                                    int32_t column_count) = 0;
  // -1 for a lower bound (greater, greater or equal), 1 for an upper bound, else 0.
  virtual int32_t GetConditionBound(const TVelKeyCondition* condition) {
    return TVelBTreeRecordIndex::GetConditionBound(condition);
  }
  virtual int64_t GetRecordCountInRange(int32_t session_id,
                                        const TVelKeyCondition* condition1,
                                        const TVelKeyCondition* condition2,
                                        int64_t record_count) = 0;
  // Exactly how many entries lie between the conditions (null: that end open), and the
  // record of the n-th of them (1-based; false when there are fewer), without reading
  // records. An index that cannot count its entries answers -1 and false: the table then
  // walks the range itself.
  virtual int64_t CountEntriesInRange(int32_t /*session_id*/, const TVelKeyCondition* /*start*/,
                                      const TVelKeyCondition* /*end*/) {
    return -1;
  }
  virtual bool RecordIDInRange(int32_t /*session_id*/, const TVelKeyCondition* /*start*/,
                               const TVelKeyCondition* /*end*/, int64_t /*n*/,
                               TVelRecordID& /*record_id*/) {
    return false;
  }
  // The layout of the entries' keys, through which a reader can take the columns' values
  // from the entries themselves (a column kept whole holds the record's bytes); nullptr
  // for an index whose entries cannot be read back.
  virtual const TVelRecordKeyRef* EntryKeys() { return nullptr; }
  // The key of the entry a range scan's state stands on (EntryKeys()->KeySize bytes).
  // Only for an index with EntryKeys.
  virtual void CopyScanKey(int32_t /*session_id*/, const TVelSearchState& /*state*/,
                           uint8_t* /*key*/) {}
  virtual bool IsKeyUnique(int32_t session_id, const uint8_t* record_buffer) = 0;
  virtual bool IsKeyUniqueForUpdate(int32_t session_id, const uint8_t* old_buffer,
                                    const uint8_t* new_buffer) = 0;
  // Entry (key of the record buffer, record ID).
  virtual void InsertRecord(int32_t session_id, const uint8_t* record_buffer,
                            const TVelRecordID& record_id) = 0;
  // Not found: 20027.
  virtual void DeleteRecord(int32_t session_id, const uint8_t* record_buffer,
                            const TVelRecordID& record_id) = 0;
  // Moves the entry when the key of the pre-edit buffer differs from the record buffer's
  // (old entry not found: 20250; no pre-edit buffer: 20250 too); touches no page otherwise.
  virtual void UpdateRecord(int32_t session_id, const uint8_t* old_buffer,
                            const uint8_t* record_buffer, const TVelRecordID& record_id) = 0;
  // A sorted build of an empty index (TVelBTreeRecordIndex::BeginSortedBuild): inserted
  // entries are collected and written in key order by FinishSortedBuild. Kinds that cannot
  // answer false and insert as usual.
  virtual bool BeginSortedBuild(int32_t /*session_id*/, bool /*check_unique*/) { return false; }
  virtual bool FinishSortedBuild(int32_t /*session_id*/, bool /*refuse_duplicates*/) {
    return true;
  }
  virtual void DropSortedBuild() {}
  // The radix with which key paths are numbered densely.
  virtual int32_t GetEntriesPerPage() = 0;
  virtual void GetRecordIDAtPath(int32_t session_id, const TVelKeyPath& path,
                                 TVelRecordID& record_id) = 0;

  TVelIndexDef* Def() const { return def_.get(); }
  TVelBaseIndexManager* Manager() const { return manager_; }

 protected:
  std::unique_ptr<TVelIndexDef> def_;
  TVelBaseIndexManager* manager_;
};

}  // namespace vel
