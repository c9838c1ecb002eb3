#pragma once
// TVelBTreeIndex: the abstract index (index.h) served by a B-tree record index
// (btree_record_index.h). It is what the index manager opens for every index: it takes the
// index's pages from the manager (the temporary store for temporary indexes) and passes the
// manager's calls on to the record index.
#include <memory>

#include "engine/core/index/btree_record_index.h"
#include "engine/core/index/index.h"

namespace vel {

class TVelBTreeIndex : public TVelIndex {
 public:
  explicit TVelBTreeIndex(TVelBaseIndexManager* manager);
  ~TVelBTreeIndex() override;

  void CreateIndex(int32_t session_id, TVelIndexDef& index_def) override;
  void DropIndex(int32_t session_id) override;
  void EmptyIndex(int32_t session_id) override;
  void OpenIndex(const TVelIndexDef& index_def) override;
  void RebuildIndex(int32_t session_id) override;
  void GetRecord(int32_t session_id, TVelNavigationInfo& info, int32_t change_counter,
                 TVelIndexPositionCache* cache) override;
  bool FindRecord(int32_t session_id, const TVelRecordID& record_id, TVelKeyPath& path,
                  const uint8_t* record_buffer) override;
  bool FindOrPlaceRecord(int32_t session_id, const TVelRecordID& record_id, TVelKeyPath& path,
                         const uint8_t* record_buffer, bool forward) override;
  int32_t CompareKeyPaths(const TVelKeyPath* path1, const TVelKeyPath* path2) override;
  int64_t GetRecNo(int32_t session_id, const TVelRecordID& record_id,
                   const uint8_t* record_buffer) override;
  void SetRecNo(int32_t session_id, TVelRecordID& record_id, int64_t n) override;
  void RemoveDuplicateKeys(int32_t session_id, TVelKeyPathSet* bitmap,
                           int32_t column_count = -1) override;
  std::unique_ptr<TVelSearchState> CreateSearchState() override;
  bool EqualRun(int32_t session_id, const TVelKeyCondition& equal,
                std::vector<TVelRecordID>& ids) override;
  bool ScanNext(int32_t session_id, bool restart, TVelSearchState* state, TVelRecordID& record_id,
                const uint8_t* record_buffer, const TVelKeyCondition* end_condition,
                const TVelKeyCondition* start_condition, bool forward) override;
  int32_t CompareRecordKeys(const uint8_t* buffer1, const uint8_t* buffer2,
                            int32_t column_count) override;
  int64_t GetRecordCountInRange(int32_t session_id, const TVelKeyCondition* condition1,
                                const TVelKeyCondition* condition2,
                                int64_t record_count) override;
  int64_t CountEntriesInRange(int32_t session_id, const TVelKeyCondition* start,
                              const TVelKeyCondition* end) override;
  bool RecordIDInRange(int32_t session_id, const TVelKeyCondition* start,
                       const TVelKeyCondition* end, int64_t n, TVelRecordID& record_id) override;
  const TVelRecordKeyRef* EntryKeys() override;
  void CopyScanKey(int32_t session_id, const TVelSearchState& state, uint8_t* key) override;
  bool IsKeyUnique(int32_t session_id, const uint8_t* record_buffer) override;
  bool IsKeyUniqueForUpdate(int32_t session_id, const uint8_t* old_buffer,
                            const uint8_t* new_buffer) override;
  void InsertRecord(int32_t session_id, const uint8_t* record_buffer,
                    const TVelRecordID& record_id) override;
  void DeleteRecord(int32_t session_id, const uint8_t* record_buffer,
                    const TVelRecordID& record_id) override;
  void UpdateRecord(int32_t session_id, const uint8_t* old_buffer, const uint8_t* record_buffer,
                    const TVelRecordID& record_id) override;
  bool BeginSortedBuild(int32_t session_id, bool check_unique) override;
  bool FinishSortedBuild(int32_t session_id, bool refuse_duplicates) override;
  void DropSortedBuild() override;
  int32_t GetEntriesPerPage() override;
  void GetRecordIDAtPath(int32_t session_id, const TVelKeyPath& path,
                         TVelRecordID& record_id) override;

  // The tree (nullptr before CreateIndex or OpenIndex).
  TVelBTreeRecordIndex* Tree() const { return tree_.get(); }

 private:
  TVelBTreeRecordIndex& RequireTree();
  // The tree with the entries of a sorted build written: everything but inserts and
  // uniqueness checks reads or changes the tree as it stands.
  TVelBTreeRecordIndex& SettledTree(int32_t session_id);
  void MakeTree();

  std::unique_ptr<TVelBTreeRecordIndex> tree_;
};

}  // namespace vel
