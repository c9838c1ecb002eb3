/*
 * Puts a B-tree behind the general index interface: nearly every call is passed on to one tree
 * object, which exists only after CreateIndex or OpenIndex has made it. The tree can be in a
 * sorted build, where it collects entries to be put in place later. Reads and changes that need
 * finished entries therefore go through SettledTree, which ends such a build first, while calls
 * that belong to the build or need no entries go through RequireTree and leave it running. The
 * index definition held here carries the root page number, which is copied from the tree's side
 * after creation and after each insert.
 */
#include "engine/core/index/btree_index.h"

#include "engine/core/base/error_codes.h"
#include "engine/core/base/vel_exception.h"
#include "engine/core/index/index_manager.h"
#include "engine/core/pages/page_manager.h"

namespace vel {

TVelBTreeIndex::TVelBTreeIndex(TVelBaseIndexManager* manager) : TVelIndex(manager) {}

TVelBTreeIndex::~TVelBTreeIndex() = default;

// Replaces the tree with a fresh, unattached one; any earlier tree is destroyed along with
// references taken from it. The caller must follow with the tree's CreateIndex or OpenIndex.
void TVelBTreeIndex::MakeTree() {
  tree_ = std::make_unique<TVelBTreeRecordIndex>(manager_->GetIndexPageManager(*this),
                                                 manager_->Table());
}

// Turns use before CreateIndex or OpenIndex into an index-not-found error instead of a null
// dereference.
TVelBTreeRecordIndex& TVelBTreeIndex::RequireTree() {
  if (!tree_) Raise(kErrIndexNotFound);
  return *tree_;
}

// Finishes a running sorted build on first need, passing false for refuse_duplicates. A caller
// that wants duplicates refused must call FinishSortedBuild itself before using any method that
// comes through here.
TVelBTreeRecordIndex& TVelBTreeIndex::SettledTree(int32_t session_id) {
  TVelBTreeRecordIndex& tree = RequireTree();
  if (tree.CollectsSortedEntries()) tree.FinishSortedBuild(session_id, false);
  return tree;
}

void TVelBTreeIndex::CreateIndex(int32_t session_id, TVelIndexDef& index_def) {
  TVelIndex::CreateIndex(session_id, index_def);
  MakeTree();
  tree_->CreateIndex(session_id, index_def);
  // The tree reports its new root through index_def, so it is copied into the index's own
  // definition.
  def_->RootPage = index_def.RootPage;
}

void TVelBTreeIndex::OpenIndex(const TVelIndexDef& index_def) {
  TVelIndex::OpenIndex(index_def);
  MakeTree();
  // The tree opens from the index's own definition, not the caller's argument, so the base
  // OpenIndex has to run first.
  tree_->OpenIndex(*def_);
}

void TVelBTreeIndex::DropIndex(int32_t session_id) {
  // Collected entries are discarded first: they belong to the content being dropped, and finishing
  // them would be wasted work.
  RequireTree().DropSortedBuild();
  RequireTree().DropIndex(session_id);
  // -1 marks that there is no root page. The tree object itself stays, so RequireTree still
  // succeeds afterwards.
  def_->RootPage = -1;
}

void TVelBTreeIndex::EmptyIndex(int32_t session_id) {
  RequireTree().DropSortedBuild();
  RequireTree().EmptyIndex(session_id);
}

// Drops the tree and creates it again from the same definition; no records are inserted here.
void TVelBTreeIndex::RebuildIndex(int32_t session_id) {
  DropIndex(session_id);
  CreateIndex(session_id, *def_);
}

void TVelBTreeIndex::GetRecord(int32_t session_id, TVelNavigationInfo& info, int32_t change_counter,
                               TVelIndexPositionCache* cache) {
  SettledTree(session_id).GetRecord(session_id, info, change_counter, cache);
}

bool TVelBTreeIndex::FindRecord(int32_t session_id, const TVelRecordID& record_id,
                                TVelKeyPath& path, const uint8_t* record_buffer) {
  return SettledTree(session_id).FindRecord(session_id, record_id, path, record_buffer);
}

bool TVelBTreeIndex::FindOrPlaceRecord(int32_t session_id, const TVelRecordID& record_id,
                                       TVelKeyPath& path, const uint8_t* record_buffer,
                                       bool forward) {
  return SettledTree(session_id)
      .FindOrPlaceRecord(session_id, record_id, path, record_buffer, forward);
}

// Needs no tree, as the comparison is static and works on the two paths alone.
int32_t TVelBTreeIndex::CompareKeyPaths(const TVelKeyPath* path1, const TVelKeyPath* path2) {
  return TVelBTreeRecordIndex::CompareKeyPaths(path1, path2);
}

int64_t TVelBTreeIndex::GetRecNo(int32_t session_id, const TVelRecordID& record_id,
                                 const uint8_t* record_buffer) {
  return SettledTree(session_id).GetRecNo(session_id, record_id, record_buffer);
}

void TVelBTreeIndex::SetRecNo(int32_t session_id, TVelRecordID& record_id, int64_t n) {
  SettledTree(session_id).SetRecNo(session_id, record_id, n);
}

void TVelBTreeIndex::RemoveDuplicateKeys(int32_t session_id, TVelKeyPathSet* bitmap,
                                         int32_t column_count) {
  SettledTree(session_id).RemoveDuplicateKeys(session_id, bitmap, column_count);
}

// Does not settle the tree; the first ScanNext with this state does.
std::unique_ptr<TVelSearchState> TVelBTreeIndex::CreateSearchState() {
  return RequireTree().CreateSearchState();
}

// True does not mean that something was found: it is returned even when the tree adds no ids, so
// callers must look at ids.
bool TVelBTreeIndex::EqualRun(int32_t session_id, const TVelKeyCondition& equal,
                              std::vector<TVelRecordID>& ids) {
  SettledTree(session_id).EqualRun(session_id, equal, ids);
  return true;
}

bool TVelBTreeIndex::ScanNext(int32_t session_id, bool restart, TVelSearchState* state,
                              TVelRecordID& record_id, const uint8_t* record_buffer,
                              const TVelKeyCondition* end_condition,
                              const TVelKeyCondition* start_condition, bool forward) {
  return SettledTree(session_id).ScanNext(session_id, restart, state, record_id, record_buffer, end_condition,
                                start_condition, forward);
}

// The pointer is never null, but it comes from the current tree, so fetch it again after
// CreateIndex or OpenIndex.
const TVelRecordKeyRef* TVelBTreeIndex::EntryKeys() { return &RequireTree().KeyRef(); }

// The state must already have a current path, since it is dereferenced unchecked.
void TVelBTreeIndex::CopyScanKey(int32_t session_id, const TVelSearchState& state,
                                 uint8_t* key) {
  RequireTree().CopyKeyAtPath(session_id, *state.current_path, key);
}

int32_t TVelBTreeIndex::CompareRecordKeys(const uint8_t* buffer1, const uint8_t* buffer2,
                                          int32_t column_count) {
  return RequireTree().CompareRecordKeys(buffer1, buffer2, column_count);
}

int64_t TVelBTreeIndex::GetRecordCountInRange(int32_t session_id,
                                              const TVelKeyCondition* condition1,
                                              const TVelKeyCondition* condition2,
                                              int64_t record_count) {
  return SettledTree(session_id).GetRecordCountInRange(session_id, condition1, condition2, record_count);
}

int64_t TVelBTreeIndex::CountEntriesInRange(int32_t session_id, const TVelKeyCondition* start,
                                            const TVelKeyCondition* end) {
  return SettledTree(session_id).CountEntriesInRange(session_id, start, end);
}

bool TVelBTreeIndex::RecordIDInRange(int32_t session_id, const TVelKeyCondition* start,
                                     const TVelKeyCondition* end, int64_t n,
                                     TVelRecordID& record_id) {
  return SettledTree(session_id).RecordIDInRange(session_id, start, end, n, record_id);
}

// Asked without settling, so a check made between inserts does not end a sorted build.
bool TVelBTreeIndex::IsKeyUnique(int32_t session_id, const uint8_t* record_buffer) {
  return RequireTree().IsKeyUnique(session_id, record_buffer);
}

bool TVelBTreeIndex::IsKeyUniqueForUpdate(int32_t session_id, const uint8_t* old_buffer,
                                          const uint8_t* new_buffer) {
  return SettledTree(session_id).IsKeyUniqueForUpdate(session_id, old_buffer, new_buffer);
}

void TVelBTreeIndex::InsertRecord(int32_t session_id, const uint8_t* record_buffer,
                                  const TVelRecordID& record_id) {
  // Must not use SettledTree: that would end a sorted build at its first insert instead of letting
  // the tree collect the entry.
  RequireTree().InsertRecord(session_id, record_buffer, record_id);
  // An insert can move the root: if it goes from page 5 to page 9, the definition must say 9, or a
  // later open from it would start at the wrong page.
  def_->RootPage = tree_->RootPage();
}

void TVelBTreeIndex::DeleteRecord(int32_t session_id, const uint8_t* record_buffer,
                                  const TVelRecordID& record_id) {
  SettledTree(session_id).DeleteRecord(session_id, record_buffer, record_id);
}

void TVelBTreeIndex::UpdateRecord(int32_t session_id, const uint8_t* old_buffer,
                                  const uint8_t* record_buffer, const TVelRecordID& record_id) {
  // Without a pre-edit copy nothing tells where the old entry is; an update then can only
  // be a change of non-key fields made through the same buffer.
  if (!old_buffer) Raise(kErrIndexErrorCannotDeleteUpdateRecord);
  // Settling comes after the null check, so a refused update leaves a running sorted build as it
  // was.
  SettledTree(session_id).UpdateRecord(session_id, old_buffer, record_buffer, record_id);
}

// Starts the collecting that FinishSortedBuild completes, DropSortedBuild abandons, or the first
// call through SettledTree completes implicitly.
bool TVelBTreeIndex::BeginSortedBuild(int32_t session_id, bool check_unique) {
  return RequireTree().BeginSortedBuild(session_id, check_unique);
}

bool TVelBTreeIndex::FinishSortedBuild(int32_t session_id, bool refuse_duplicates) {
  return RequireTree().FinishSortedBuild(session_id, refuse_duplicates);
}

// Harmless without a tree, unlike the other build calls, so cleanup code may call it at any time.
void TVelBTreeIndex::DropSortedBuild() {
  if (tree_) tree_->DropSortedBuild();
}

int32_t TVelBTreeIndex::GetEntriesPerPage() { return RequireTree().GetEntriesPerPage(); }

void TVelBTreeIndex::GetRecordIDAtPath(int32_t session_id, const TVelKeyPath& path,
                                       TVelRecordID& record_id) {
  // The id is assigned only once the tree has returned it, so record_id keeps its old value when
  // the lookup raises.
  record_id = SettledTree(session_id).GetRecordIDAtPath(session_id, path);
}

}  // namespace vel
