#include "engine/core/index/btree_record_index.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "engine/core/base/data_types.h"
#include "engine/core/base/error_codes.h"
#include "engine/core/base/scope_guard.h"
#include "engine/core/base/vel_exception.h"
#include "engine/core/index/index_owner.h"
#include "engine/core/index/indexed_table.h"
#include "engine/core/pages/page_manager.h"
#include "engine/core/schema/index_defs.h"

namespace vel {

namespace {

// Restores the key reference's column count when a prefix search ends, also on failure.
class ColumnCountScope {
 public:
  ColumnCountScope(TVelBTreeKeyRef& ref, int32_t count) : ref_(ref), saved_(ref.ColumnCount) {
    ref_.ColumnCount = std::clamp(count, 1, ref.ColumnCount);
  }
  ~ColumnCountScope() { ref_.ColumnCount = saved_; }

 private:
  TVelBTreeKeyRef& ref_;
  int32_t saved_;
};

}  // namespace

TVelBTreeRecordIndex::TVelBTreeRecordIndex(TVelPageManager* page_manager, TVelIndexedTable* table)
    : page_manager_(page_manager),
      table_(table),
      owner_(dynamic_cast<const TVelIndexOwner*>(table)) {}

TVelBTreeRecordIndex::~TVelBTreeRecordIndex() = default;

int32_t TVelBTreeRecordIndex::RootPage() const { return definition_ ? definition_->RootPage : -1; }
int32_t TVelBTreeRecordIndex::ObjectID() const { return definition_ ? definition_->ObjectID : -1; }

void TVelBTreeRecordIndex::OpenIndex(const TVelIndexDef& definition) {
  DropHints();
  auto copy = std::make_unique<TVelIndexDef>();
  copy->Assign(definition);
  auto ref = std::make_unique<TVelRecordKeyRef>();
  ref->SetIndexDef(*copy, table_);
  ref->ValueSize = TVelRecordID::kStoredSize;
  definition_ = std::move(copy);
  key_ref_ = std::move(ref);
  scratch_key_.assign(static_cast<size_t>(std::max(key_ref_->KeySize, 1)), 0);
}

void TVelBTreeRecordIndex::CreateIndex(int32_t session, TVelIndexDef& definition) {
  OpenIndex(definition);
  // A split makes room only when a node holds at least 3 entries: with fewer, splitting a
  // full root could leave a child that still does not fit.
  const int32_t entry_size = key_ref_->KeySize + std::max<int32_t>(key_ref_->ValueSize, 4);
  if ((page_manager_->DataSize() - TVelBTreePage::kHeaderSize) / entry_size < 3 ||
      key_ref_->KeySize > 0xFFFF) {
    RaiseFmt(kErrIndexKeyOfBytes, {key_ref_->KeySize, page_manager_->DataSize()});
  }
  TVelBTreeNode root = TVelBTreePage::Create(page_manager_, key_ref_.get(), session);
  root->InitRootLeaf();
  root->MarkDirty();
  definition.RootPage = root->PageNo();
  definition_->RootPage = root->PageNo();
}

TVelBTreeNode TVelBTreeRecordIndex::GetRoot(int32_t session, TVelErrorCode missing_root_code) {
  if (RootPage() == -1) Raise(missing_root_code);
  return TVelBTreePage::Open(page_manager_, key_ref_.get(), session, RootPage());
}

TVelBTreeNode TVelBTreeRecordIndex::GetPage(int32_t session, int32_t page_no) {
  return TVelBTreePage::Open(page_manager_, key_ref_.get(), session, page_no);
}

uint8_t* TVelBTreeRecordIndex::ScratchKey() { return scratch_key_.data(); }

std::pair<uint8_t*, uint8_t*> TVelBTreeRecordIndex::FullKeyPair() {
  // Comparisons run once per record of a scan or an update: two zeroed buffers of the
  // index's own instead of two allocations each time.
  const auto size = static_cast<size_t>(key_ref_->FullKeySize > 0 ? key_ref_->FullKeySize : 1);
  full_keys_.assign(2 * size, 0);
  return {full_keys_.data(), full_keys_.data() + size};
}

uint8_t* TVelBTreeRecordIndex::BuildEntry(const uint8_t* record_buffer,
                                          const TVelRecordID& record_id, uint8_t* value) {
  uint8_t* key = ScratchKey();
  key_ref_->BuildKey(record_buffer, key);
  record_id.Store(value);
  return key;
}

void TVelBTreeRecordIndex::DropIndex(int32_t session) {
  DropHints();
  GetRoot(session, kErrRecordIndexRootMissingDrop)->FreePages(session, false);
}

void TVelBTreeRecordIndex::EmptyIndex(int32_t session) {
  DropHints();
  TVelBTreeNode root = GetRoot(session, kErrRecordIndexRootMissingEmpty);
  root->FreePages(session, true);
  root->InitRootLeaf();
  root->MarkDirty();
}

void TVelBTreeRecordIndex::RebuildIndex(int32_t session) {
  DropHints();
  DropIndex(session);
  // CreateIndex replaces the own definition: hand it a copy of it.
  TVelIndexDef own;
  own.Assign(*definition_);
  own.RootPage = -1;
  CreateIndex(session, own);
}

// ---------------------------------------------------------------------------------------
// Key paths

bool TVelBTreeRecordIndex::First(int32_t session, TVelKeyPath& path) {
  TVelBTreeNode root = GetRoot(session, kErrRecordIndexRootMissingFirst);
  path.Clear();
  return root->First(session, path);
}

bool TVelBTreeRecordIndex::Last(int32_t session, TVelKeyPath& path) {
  TVelBTreeNode root = GetRoot(session, kErrRecordIndexRootMissingLast);
  path.Clear();
  return root->Last(session, path);
}

bool TVelBTreeRecordIndex::Next(int32_t session, TVelKeyPath& path) {
  if (path.LevelCount() == 0) Raise(kErrIndexErrorInvalidPositionNext);
  int32_t level = path.LevelCount() - 1;
  while (level >= 0 && path.At(level).position >= path.At(level).count - 1) --level;
  if (level < 0) return false;
  ++path.At(level).position;
  // Deeper levels move to the next node of their level; the links, not the parents, lead
  // there, so the step costs one page per level changed.
  for (int32_t j = level + 1; j < path.LevelCount(); ++j) {
    TVelBTreeNode node = GetPage(session, path.At(j).page);
    const int32_t next = node->GetNext();
    if (next == -1) Raise(kErrIndexErrorInvalidPageNext);
    node.reset();
    if (j == path.LevelCount() - 1) ReadLeavesAhead(session, path.At(j - 1), next);
    TVelBTreeNode next_node = GetPage(session, next);
    CheckLinkBack(path.At(j).page, path.At(j).position, *next_node, true);
    next_node->CheckNotEmptyInner();
    path.At(j) = TVelKeyPath::Level{next, 0, next_node->GetCount()};
  }
  return true;
}

void TVelBTreeRecordIndex::ReadLeavesAhead(int32_t session, const TVelKeyPath::Level& parent,
                                           int32_t leaf) {
  if (page_manager_->ReadAheadNeedless(leaf)) return;
  const int32_t span = page_manager_->ReadAheadSpan();
  int32_t pages[kMaxLeavesAhead];
  int32_t count = 0;
  pages[count++] = leaf;
  try {
    // The parent names the leaves after this one; only the ascending ones near it are read
    // together (a split puts its new leaf wherever a page was free).
    TVelBTreeNode node = GetPage(session, parent.page);
    if (node->IsLeaf() || parent.position >= node->GetCount() ||
        node->GetChildPage(parent.position) != leaf) {
      return;
    }
    for (int32_t p = parent.position + 1; p < node->GetCount() && count < kMaxLeavesAhead; ++p) {
      const int32_t child = node->GetChildPage(p);
      if (child <= pages[count - 1] || child - leaf >= span) break;
      pages[count++] = child;
    }
  } catch (const EVelException&) {
    // The parent cannot be read: the step reads its leaf on its own and reports what is
    // wrong where it would without looking ahead.
    return;
  }
  page_manager_->ReadAhead(pages, count);
}

bool TVelBTreeRecordIndex::Prior(int32_t session, TVelKeyPath& path) {
  if (path.LevelCount() == 0) Raise(kErrIndexErrorInvalidPositionNext);
  int32_t level = path.LevelCount() - 1;
  while (level >= 0 && path.At(level).position < 1) --level;
  if (level < 0) return false;
  --path.At(level).position;
  for (int32_t j = level + 1; j < path.LevelCount(); ++j) {
    TVelBTreeNode node = GetPage(session, path.At(j).page);
    const int32_t previous = node->GetPrevious();
    if (previous == -1) Raise(kErrIndexErrorInvalidPagePrior);
    node.reset();
    TVelBTreeNode prev_node = GetPage(session, previous);
    CheckLinkBack(path.At(j).page, path.At(j).position, *prev_node, false);
    prev_node->CheckNotEmptyInner();
    const int32_t count = prev_node->GetCount();
    path.At(j) = TVelKeyPath::Level{previous, count - 1, count};
  }
  return true;
}

bool TVelBTreeRecordIndex::Step(int32_t session, bool first, TVelKeyPath& path, bool forward) {
  if (first) return forward ? First(session, path) : Last(session, path);
  return forward ? Next(session, path) : Prior(session, path);
}

TVelRecordID TVelBTreeRecordIndex::GetValueAtPath(int32_t session, const TVelKeyPath& path) {
  if (path.LevelCount() == 0) Raise(kErrIndexErrorInvalidPositionGetValueAtPath);
  const TVelKeyPath::Level& leaf = path.Deepest();
  TVelBTreeNode node = GetPage(session, leaf.page);
  if (leaf.position < 0 || leaf.position >= node->GetCount()) {
    Raise(kErrIndexErrorInvalidPositionGetValueAtPath);
  }
  return TVelRecordID::Load(node->GetValueAddress(leaf.position));
}

void TVelBTreeRecordIndex::CopyKeyAtPath(int32_t session, const TVelKeyPath& path,
                                         uint8_t* key) {
  if (path.LevelCount() == 0) Raise(kErrIndexErrorInvalidPositionGetValueAtPath);
  const TVelKeyPath::Level& leaf = path.Deepest();
  TVelBTreeNode node = GetPage(session, leaf.page);
  if (leaf.position < 0 || leaf.position >= node->GetCount() ||
      node->GetKeySize() != key_ref_->KeySize) {
    Raise(kErrIndexErrorInvalidPositionGetValueAtPath);
  }
  std::memcpy(key, node->GetKeyAddress(leaf.position), static_cast<size_t>(key_ref_->KeySize));
}

template <class Descend>
bool TVelBTreeRecordIndex::DescendToEntry(int32_t session, const TVelRecordID& record_id,
                                          TVelKeyPath& path, const uint8_t* record_buffer,
                                          const Descend& descend) {
  TVelBTreeNode root = GetRoot(session, kErrRecordIndexRootMissingFind);
  path.Clear();
  uint8_t value[TVelRecordID::kStoredSize];
  const uint8_t* key = BuildEntry(record_buffer, record_id, value);
  return descend(*root, key, value);
}

bool TVelBTreeRecordIndex::FindRecord(int32_t session, const TVelRecordID& record_id,
                                      TVelKeyPath& path, const uint8_t* record_buffer) {
  return DescendToEntry(session, record_id, path, record_buffer,
                        [&](TVelBTreePage& root, const uint8_t* key, const uint8_t* value) {
                          return root.FindRecord(session, key, path, value);
                        });
}

int32_t TVelBTreeRecordIndex::CompareKeyPaths(const TVelKeyPath* path1, const TVelKeyPath* path2) {
  if (!path1) Raise(kErrNullInternalCompareKeyPaths);
  if (!path2) Raise(kErrNoKeyPathToCompare);
  return TVelKeyPath::ComparePaths(*path1, *path2);
}

TVelRecordID TVelBTreeRecordIndex::GetRecordIDAtPath(int32_t session, const TVelKeyPath& path) {
  if (path.LevelCount() == 0) Raise(kErrIndexErrorInvalidPositionGetValueAtPath);
  TVelBTreeNode node = GetRoot(session, kErrInvalidPageNumberGetRecord);
  for (int32_t level = 0;; ++level) {
    const int32_t position = path.At(level).position;
    if (position < 0 || position >= node->GetCount()) {
      Raise(kErrIndexErrorInvalidPositionGetValueAtPath);
    }
    if (level == path.LevelCount() - 1 || node->IsLeaf()) {
      if (!node->IsLeaf() || level != path.LevelCount() - 1) {
        Raise(kErrIndexErrorInvalidPositionGetValueAtPath);
      }
      return TVelRecordID::Load(node->GetValueAddress(position));
    }
    node = GetPage(session, node->GetChildPage(position));
  }
}

int32_t TVelBTreeRecordIndex::GetEntriesPerPage() const {
  return page_manager_->DataSize() / (key_ref_->KeySize + 4);
}

// ---------------------------------------------------------------------------------------
// Navigation

void TVelBTreeRecordIndex::GetRecord(int32_t session, TVelNavigationInfo& info,
                                     int32_t change_counter, TVelIndexPositionCache* cache) {
  if (info.Mode == grmCurrent) Raise(kErrInvalidGetRecordMode);
  if (RootPage() == -1) Raise(kErrInvalidPageNumberGetRecord);
  TVelKeyPath path;
  bool found;
  bool moved = true;
  if (info.BOF) {
    found = First(session, path);
  } else if (info.EOF_) {
    found = Last(session, path);
  } else {
    if (cache && cache->Matches(ObjectID(), info.RecordID, change_counter)) {
      found = true;
      path = cache->key_path;
    } else if (info.KeyRecord != nullptr) {
      // The record is gone: the step goes from where its entry was, to the next (prior)
      // entry stored now.
      found = true;
      FindOrPlaceRecord(session, info.RecordID, path, info.KeyRecord, info.Mode == grmNext);
    } else {
      found = FindRecord(session, info.RecordID, path, info.Buffer);
    }
    if (found) {
      if (info.Mode == grmNext) {
        moved = Next(session, path);
      } else if (info.Mode == grmPrior) {
        moved = Prior(session, path);
      }
    }
  }
  if (!found) {
    info.Result = nrError;
    return;
  }
  if (!moved) {
    if (info.Mode == grmNext) {
      info.Result = nrEOF;
      info.BOF = 0;
      info.EOF_ = 1;
    } else {
      info.Result = nrBOF;
      info.BOF = 1;
      info.EOF_ = 0;
    }
    return;
  }
  info.Result = nrOK;
  info.BOF = 0;
  info.EOF_ = 0;
  info.RecordID = GetValueAtPath(session, path);
  {
    // The caller's mode comes back however the read ends.
    const uint8_t mode = info.Mode;
    ScopeGuard restore_mode([&info, mode]() noexcept { info.Mode = mode; });
    info.Mode = grmCurrent;
    table_->GetIndexedRecord(session, info);
  }
  if (cache) {
    cache->index_id = ObjectID();
    cache->change_counter = change_counter;
    cache->record_id = info.RecordID;
    cache->key_path = path;
    const int32_t size = table_->IndexedRecordSize();
    if (info.Result == nrOK && !info.Refused && size > 0) {
      cache->NoteStoodOn(ObjectID(), info.RecordID, info.Buffer, static_cast<size_t>(size));
    }
  }
}

void TVelBTreeRecordIndex::PlaceRecord(int32_t session, const TVelRecordID& record_id,
                                       TVelKeyPath& path, const uint8_t* record_buffer) {
  DescendToEntry(session, record_id, path, record_buffer, [&](TVelBTreePage& root, const uint8_t* key,
                                                              const uint8_t* value) {
    root.Place(session, key, path, value);
    return true;
  });
}

bool TVelBTreeRecordIndex::FindOrPlaceRecord(int32_t session, const TVelRecordID& record_id,
                                             TVelKeyPath& path, const uint8_t* record_buffer,
                                             bool forward) {
  if (FindRecord(session, record_id, path, record_buffer)) return true;
  PlaceRecord(session, record_id, path, record_buffer);
  // A step forward lands on the entry at the place, one backward on the entry before it.
  if (forward) --path.Deepest().position;
  return false;
}

int64_t TVelBTreeRecordIndex::GetRecNo(int32_t session, const TVelRecordID& record_id,
                                       const uint8_t* record_buffer) {
  TVelKeyPath path;
  if (!FindRecord(session, record_id, path, record_buffer)) return -1;
  int64_t n = 0;
  const TVelKeyPath::Level& leaf = path.Deepest();
  int32_t page = leaf.page;
  bool own_leaf = true;
  LeafWalkGuard guard(*page_manager_);
  int32_t came_from = -1;
  while (page != -1) {
    guard.Step(page);
    TVelBTreeNode node = GetPage(session, page);
    if (came_from != -1) CheckLinkBack(came_from, 0, *node, false);
    n += own_leaf ? leaf.position + 1 : node->GetCount();
    own_leaf = false;
    came_from = page;
    page = node->GetPrevious();
  }
  return n;
}

void TVelBTreeRecordIndex::SetRecNo(int32_t session, TVelRecordID& record_id, int64_t n) {
  TVelKeyPath path;
  if (!First(session, path)) Raise(kErrCannotRetreiveRecordFrom);
  if (n < 1) Raise(kErrCannotSetRecNoGreaterSetRecNo);
  int64_t a = 0;
  int32_t page = path.Deepest().page;
  LeafWalkGuard guard(*page_manager_);
  int32_t came_from = -1;
  while (page != -1) {
    guard.Step(page);
    TVelBTreeNode node = GetPage(session, page);
    if (came_from != -1) CheckLinkBack(came_from, 0, *node, true);
    const int32_t count = node->GetCount();
    if (a + count >= n) {
      record_id = TVelRecordID::Load(node->GetValueAddress(static_cast<int32_t>(n - a - 1)));
      return;
    }
    a += count;
    came_from = page;
    page = node->GetNext();
  }
  Raise(kErrCannotSetRecNoGreaterSetRecNo);
}

void TVelBTreeRecordIndex::RemoveDuplicateKeys(int32_t session, TVelKeyPathSet* set,
                                               int32_t column_count) {
  if (!set) Raise(kErrPointerIsNilRemoveDuplicateKeys);
  const int32_t columns = column_count < 0 || column_count > key_ref_->GetColumnCount()
                              ? key_ref_->GetColumnCount()
                              : column_count;
  TVelKeyPath path;
  if (!First(session, path)) return;
  std::vector<uint8_t> kept_key(static_cast<size_t>(key_ref_->KeySize));
  uint8_t kept_value[TVelRecordID::kStoredSize] = {};
  bool have_kept = false;
  do {
    if (!set->IsKeyPathIncluded(ObjectID(), path)) continue;
    TVelBTreeNode leaf = GetPage(session, path.Deepest().page);
    const uint8_t* key = leaf->GetKeyAddress(path.Deepest().position);
    const uint8_t* value = leaf->GetValueAddress(path.Deepest().position);
    bool duplicate = false;
    if (have_kept) {
      ColumnCountScope scope(*key_ref_, columns);
      duplicate =
          key_ref_->CompareKeys(key, kept_key.data(), kept_value, value, session, true) == 0;
    }
    if (duplicate) {
      set->ExcludeKeyPath(ObjectID(), path);
      continue;
    }
    std::memcpy(kept_key.data(), key, kept_key.size());
    std::memcpy(kept_value, value, sizeof(kept_value));
    have_kept = true;
  } while (Next(session, path));
}

// ---------------------------------------------------------------------------------------
// Range scans

std::unique_ptr<TVelSearchState> TVelBTreeRecordIndex::CreateSearchState() const {
  return std::make_unique<TVelSearchState>();
}

bool TVelBTreeRecordIndex::SeekCondition(int32_t session, bool forward, TVelKeyPath& path,
                                         const TVelKeyCondition& condition) {
  TVelBTreeNode root = GetRoot(session, kErrInvalidPageNumberGetRecordCountInRange);
  uint8_t* key = nullptr;
  if (condition.kind != sckExpression && condition.key) {
    key = ScratchKey();
    key_ref_->BuildKey(static_cast<const uint8_t*>(condition.key), key);
  }
  ColumnCountScope columns(*key_ref_, condition.key_field_count);
  return root->Seek(session, forward, path, key ? condition.kind : uint8_t{sckExpression}, key);
}

void TVelBTreeRecordIndex::EqualRun(int32_t session, const TVelKeyCondition& equal,
                                    std::vector<TVelRecordID>& ids) {
  TVelKeyPath path;
  if (!SeekCondition(session, true, path, equal)) return;
  // The seek built the key in the scratch key, which the steps may use again.
  const std::vector<uint8_t> key(ScratchKey(), ScratchKey() + key_ref_->KeySize);
  const int32_t columns = std::clamp(equal.key_field_count, 1, key_ref_->GetColumnCount());
  // Entries of the run mostly hold the key's very bytes: equal bytes over its columns are
  // an equal key, unless a column is cut (its whole values decide), and only other bytes
  // are compared by the collation.
  size_t prefix = 0;
  bool whole = true;
  for (int32_t i = 0; i < columns; ++i) {
    const TVelKeyColumn& c = key_ref_->Columns[static_cast<size_t>(i)];
    prefix = std::max(prefix, static_cast<size_t>(c.key_offset + c.key_size));
    if (c.truncation_bytes != 0) whole = false;
  }
  ColumnCountScope scope(*key_ref_, columns);
  TVelBTreeNode leaf;
  int32_t leaf_page = -1;
  do {
    const TVelKeyPath::Level& at = path.Deepest();
    if (at.page != leaf_page) {
      leaf.reset();
      leaf = GetPage(session, at.page);
      leaf_page = at.page;
    }
    if (at.position < 0 || at.position >= leaf->GetCount()) {
      Raise(kErrIndexErrorInvalidPositionGetValueAtPath);
    }
    const uint8_t* entry = leaf->GetKeyAddress(at.position);
    const uint8_t* value = leaf->GetValueAddress(at.position);
    // Compared as the seek compares, cut texts resolved through their records.
    if (!(whole && std::memcmp(entry, key.data(), prefix) == 0) &&
        key_ref_->CompareKeys(key.data(), entry, value, nullptr, session, true) != 0) {
      return;
    }
    ids.push_back(TVelRecordID::Load(value));
    // The step to the next leaf opens it itself.
    if (at.position >= at.count - 1) {
      leaf.reset();
      leaf_page = -1;
    }
  } while (Next(session, path));
}

bool TVelBTreeRecordIndex::PositionScan(int32_t session, bool restart, TVelSearchState& state,
                                        const TVelRecordID& record_id, const uint8_t* record_buffer,
                                        const TVelKeyCondition* start_condition, bool forward) {
  TVelKeyPath& current = *state.current_path;
  current.Clear();
  // The cursor's record may be gone (another session or workstation deleted it): the scan
  // then goes on from where its entry was, to the next entry stored now.
  if (!start_condition) {
    if (restart) return Step(session, true, current, forward);
    FindOrPlaceRecord(session, record_id, current, record_buffer, forward);
    return true;
  }
  bool found = SeekCondition(session, forward, current, *start_condition);
  if (found && !restart) {
    TVelKeyPath cursor_path;
    FindOrPlaceRecord(session, record_id, cursor_path, record_buffer, forward);
    const int32_t e = CompareKeyPaths(&cursor_path, &current);
    if ((forward && e < 0) || (!forward && e > 0)) {
      // The cursor stands before the range: step back once so that the scan's next step
      // lands on the range's first entry. The cursor's entry (or its place) lies before the
      // seek position, so that step always exists.
      found = forward ? Prior(session, current) : Next(session, current);
    } else {
      current = cursor_path;
    }
  }
  return found;
}

bool TVelBTreeRecordIndex::PositionScanEnd(int32_t session, bool forward, TVelSearchState& state,
                                           const TVelKeyCondition* end_condition,
                                           const TVelKeyCondition* start_condition) {
  if (!start_condition) return true;
  const TVelKeyCondition& c = end_condition ? *end_condition : *start_condition;
  state.end_path = std::make_unique<TVelKeyPath>();
  if (forward && c.kind == sckEqual && EqualRunEndsInLeaf(session, c, *state.current_path,
                                                          *state.end_path)) {
    return true;
  }
  return SeekCondition(session, !forward, *state.end_path, c);
}

bool TVelBTreeRecordIndex::EqualRunEndsInLeaf(int32_t session, const TVelKeyCondition& equal,
                                              const TVelKeyPath& start, TVelKeyPath& end) {
  // Cut keys can compare equal without being equal (the records decide): the descent
  // settles those.
  if (key_ref_->HasTruncatedColumns() || !equal.key || start.LevelCount() == 0) return false;
  uint8_t* key = ScratchKey();
  key_ref_->BuildKey(static_cast<const uint8_t*>(equal.key), key);
  ColumnCountScope columns(*key_ref_, equal.key_field_count);
  const TVelKeyPath::Level& at = start.Deepest();
  TVelBTreeNode leaf = GetPage(session, at.page);
  TVelBTreePageController& controller = leaf->Controller();
  const int32_t count = leaf->GetCount();
  // The scan may start inside the run or before it (a cursor placed earlier): only an
  // entry of the run tells where the run lies.
  if (!leaf->IsLeaf() || at.position < 0 || at.position >= count ||
      controller.CompareKeyAt(false, session, at.position, key) != 0) {
    return false;
  }
  int32_t last = at.position;
  if (last + 1 < count && controller.CompareKeyAt(false, session, last + 1, key) == 0) {
    int32_t result;
    last = controller.SearchNode(false, session, snmLast, result, last + 1, nullptr, key);
    if (result != snrFound) return false;
  }
  // A run that reaches the leaf's last entry may go on in the next leaf.
  if (last + 1 >= count) return false;
  end = start;
  end.Deepest().position = last;
  return true;
}

bool TVelBTreeRecordIndex::ScanNext(int32_t session, bool restart, TVelSearchState* state,
                                    TVelRecordID& record_id, const uint8_t* record_buffer,
                                    const TVelKeyCondition* end_condition,
                                    const TVelKeyCondition* start_condition, bool forward) {
  if (!state) Raise(kErrPointerIsNilScanNext);
  if (restart && state->started) Raise(kErrIndexErrorInvalidParams);
  bool ok = true;
  if (restart || !state->started) {
    ok = PositionScan(session, restart, *state, record_id, record_buffer, start_condition, forward);
  }
  if (ok && !state->started) {
    ok = PositionScanEnd(session, forward, *state, end_condition, start_condition);
  }
  if (ok) {
    if (!restart) ok = Step(session, false, *state->current_path, forward);
    if (ok && state->end_path) {
      const int32_t e = CompareKeyPaths(state->current_path.get(), state->end_path.get());
      ok = forward ? e <= 0 : e >= 0;
    }
  }
  if (ok) {
    record_id = GetValueAtPath(session, *state->current_path);
    NoteFound(session, *state->current_path, record_id);
    if (!state->started) {
      state->direction = forward ? 1 : 0;
      state->started = 1;
    }
  }
  return ok;
}

// ---------------------------------------------------------------------------------------
// Keys and estimates

int32_t TVelBTreeRecordIndex::CompareRecordKeys(const uint8_t* buffer1, const uint8_t* buffer2,
                                                int32_t n) {
  const auto [a, b] = FullKeyPair();
  key_ref_->BuildFullKey(buffer1, a);
  key_ref_->BuildFullKey(buffer2, b);
  ColumnCountScope columns(*key_ref_, n);
  return key_ref_->CompareFullKeys(a, b);
}

int32_t TVelBTreeRecordIndex::GetConditionBound(const TVelKeyCondition* condition) {
  if (!condition) return 0;
  switch (condition->kind) {
    case sckGreater:
    case sckGreaterOrEqual:
      return -1;
    case sckLess:
    case sckLessOrEqual:
      return 1;
    default:
      return 0;
  }
}

int64_t TVelBTreeRecordIndex::GetRecordCountInRange(int32_t session, const TVelKeyCondition* c1,
                                                    const TVelKeyCondition* c2,
                                                    int64_t record_count) {
  if (RootPage() == -1) Raise(kErrInvalidPageNumberGetRecordCountInRange);
  const TVelKeyCondition* start;
  const TVelKeyCondition* end;
  if (GetConditionBound(c1) < 0) {
    start = c1;
    end = c2;
  } else {
    start = c2;
    end = c1;
  }
  // A single condition bounds the range at both ends.
  if (!start) start = end;
  if (!end) end = start;
  if (!start) return record_count;
  TVelKeyPath path;
  if (!SeekCondition(session, true, path, *start)) return 0;
  const double f1 = path.GetRelativePosition();
  path.Clear();
  if (!SeekCondition(session, false, path, *end)) return 0;
  const double f2 = path.GetRelativePosition();
  const auto result =
      static_cast<int64_t>(std::llround((f2 - f1) * static_cast<double>(record_count)));
  return std::clamp<int64_t>(result, 0, record_count);
}

bool TVelBTreeRecordIndex::RangeEnds(int32_t session, const TVelKeyCondition* start,
                                     const TVelKeyCondition* end, TVelKeyPath& first,
                                     TVelKeyPath& last) {
  first.Clear();
  last.Clear();
  if (start ? !SeekCondition(session, true, first, *start) : !First(session, first)) return false;
  if (end ? !SeekCondition(session, false, last, *end) : !Last(session, last)) return false;
  return CompareKeyPaths(&first, &last) <= 0;
}

int64_t TVelBTreeRecordIndex::CountEntriesInRange(int32_t session, const TVelKeyCondition* start,
                                                  const TVelKeyCondition* end) {
  TVelKeyPath first, last;
  if (!RangeEnds(session, start, end, first, last)) return 0;
  const int32_t last_page = last.Deepest().page;
  int32_t page = first.Deepest().page;
  int64_t n = -first.Deepest().position;
  LeafWalkGuard guard(*page_manager_);
  int32_t came_from = -1;
  while (page != last_page) {
    // The last leaf lies after the first: a chain that ends before it is damaged.
    if (page == -1) RaiseFmt(kErrIndexNextLink, {came_from, 0});
    guard.Step(page);
    TVelBTreeNode node = GetPage(session, page);
    if (came_from != -1) CheckLinkBack(came_from, 0, *node, true);
    n += node->GetCount();
    came_from = page;
    page = node->GetNext();
  }
  if (came_from != -1) CheckLinkBack(came_from, 0, *GetPage(session, page), true);
  return n + last.Deepest().position + 1;
}

bool TVelBTreeRecordIndex::RecordIDInRange(int32_t session, const TVelKeyCondition* start,
                                           const TVelKeyCondition* end, int64_t n,
                                           TVelRecordID& record_id) {
  TVelKeyPath first, last;
  if (n < 1 || !RangeEnds(session, start, end, first, last)) return false;
  const int32_t last_page = last.Deepest().page;
  int32_t page = first.Deepest().page;
  // Entries before the range's first on its leaf count as if they came before n.
  int64_t skip = n - 1 + first.Deepest().position;
  LeafWalkGuard guard(*page_manager_);
  int32_t came_from = -1;
  while (page != -1) {
    guard.Step(page);
    TVelBTreeNode node = GetPage(session, page);
    if (came_from != -1) CheckLinkBack(came_from, 0, *node, true);
    const int32_t count = page == last_page ? last.Deepest().position + 1 : node->GetCount();
    if (skip < count) {
      record_id = TVelRecordID::Load(node->GetValueAddress(static_cast<int32_t>(skip)));
      return true;
    }
    if (page == last_page) return false;
    skip -= count;
    came_from = page;
    page = node->GetNext();
  }
  RaiseFmt(kErrIndexNextLink, {came_from, 0});
}

bool TVelBTreeRecordIndex::IsKeyUnique(int32_t session, const uint8_t* record_buffer) {
  DropHints();
  if (sorted_ && sorted_->check_unique) {
    // The keys collected so far are what the tree would hold; their bytes decide.
    uint8_t* key = ScratchKey();
    key_ref_->BuildKey(record_buffer, key);
    return !sorted_->HasKey(key);
  }
  if (sorted_) FinishSortedBuild(session, false);
  TVelBTreeNode root = GetRoot(session, kErrRecordIndexRootMissingUnique);
  if (!definition_->IsPrimary && !definition_->IsUnique) return true;
  uint8_t* key = ScratchKey();
  key_ref_->BuildKey(record_buffer, key);
  if (owner_ != nullptr && !key_ref_->HasTruncatedColumns())
    return !HasWholeKey(session, std::move(root), key);
  TVelKeyPath path;
  return !root->Seek(session, true, path, sckEqual, key);
}

bool TVelBTreeRecordIndex::HasWholeKey(int32_t session, TVelBTreeNode node, const uint8_t* key) {
  // Down the children whose range can hold the first entry at or after the key: the
  // child before the first separator at or after it. Every separator above the leaf
  // reached is then below the key or the bound after it, so the key may go anywhere in
  // that leaf, and no entry before the leaf equals it.
  int32_t result;
  while (!node->IsLeaf()) {
    node->CheckNotEmptyInner();
    const int32_t p = node->Controller().SearchNode(false, session, snmFirst, result, 1, nullptr,
                                                    key);
    node = GetPage(session, node->GetChildPage(p - 1));
  }
  const int32_t q = node->Controller().SearchNode(false, session, snmFirst, result, 0, nullptr,
                                                  key);
  if (result == snrFound) return true;
  const int32_t leaf = node->PageNo();
  if (q == node->GetCount() && node->GetNext() != -1) {
    // The entry after the key may open the next leaf.
    node = GetPage(session, node->GetNext());
    if (node->GetCount() > 0 && node->Controller().CompareKeyAt(false, session, 0, key) == 0)
      return true;
  }
  hint_.valid = true;
  hint_.session = session;
  hint_.leaf = leaf;
  hint_.change_counter = owner_->GetChangeCounter();
  hint_.key.assign(key, key + key_ref_->KeySize);
  return false;
}

bool TVelBTreeRecordIndex::InsertAtHint(int32_t session, const uint8_t* key, const uint8_t* value) {
  if (!hint_.valid) return false;
  DropHints();
  // The record of the check went in just before (its counter step) and nothing else did.
  if (hint_.session != session || owner_ == nullptr ||
      owner_->GetChangeCounter() != static_cast<int32_t>(
                                        static_cast<uint32_t>(hint_.change_counter) + 1u) ||
      std::memcmp(hint_.key.data(), key, hint_.key.size()) != 0)
    return false;
  TVelBTreeNode leaf = GetPage(session, hint_.leaf);
  TVelBTreePageController& controller = leaf->Controller();
  // A full leaf splits, which needs the way up: the ordinary descent does that.
  if (!leaf->IsLeaf() || !controller.HasRoom()) return false;
  int32_t result;
  const int32_t p = controller.SearchNode(true, session, snmAny, result, 0, value, key);
  controller.InsertEntryAt(key, value, p);
  leaf->MarkDirty();
  return true;
}

void TVelBTreeRecordIndex::DropHints() {
  hint_.valid = false;
  found_.valid = false;
}

void TVelBTreeRecordIndex::NoteFound(int32_t session, const TVelKeyPath& path,
                                     const TVelRecordID& record_id) {
  if (owner_ == nullptr || path.LevelCount() == 0) return;
  const TVelKeyPath::Level& at = path.Deepest();
  found_.valid = true;
  found_.session = session;
  found_.leaf = at.page;
  found_.position = at.position;
  found_.change_counter = owner_->GetChangeCounter();
  found_.settlements = page_manager_->Settlements();
  found_.record_id = record_id;
}

bool TVelBTreeRecordIndex::DeleteAtFound(const FoundHint& found, int32_t session,
                                         const uint8_t* key, const uint8_t* value) {
  // Nothing changed the table's records and no commit or rollback put pages back since
  // the entry was found.
  if (!found.valid || found.session != session || owner_ == nullptr ||
      owner_->GetChangeCounter() != found.change_counter ||
      page_manager_->Settlements() != found.settlements ||
      TVelRecordID::Load(value) != found.record_id) {
    return false;
  }
  TVelBTreeNode leaf;
  try {
    leaf = GetPage(session, found.leaf);
  } catch (const EVelException&) {
    return false;  // a hint only: the descent finds the entry
  }
  // The entry is where it was found, whole: its key and record name it alone in the tree.
  if (leaf->Page()->ChangeCounter() == kFreedChangeCounter || !leaf->IsLeaf() ||
      leaf->GetKeySize() != key_ref_->KeySize || found.position >= leaf->GetCount() ||
      std::memcmp(leaf->GetKeyAddress(found.position), key,
                  static_cast<size_t>(key_ref_->KeySize)) != 0 ||
      std::memcmp(leaf->GetValueAddress(found.position), value, TVelRecordID::kStoredSize) != 0) {
    return false;
  }
  TVelBTreePageController& controller = leaf->Controller();
  // A leaf that would fall under half full merges with a neighbour, which needs the way
  // up: the ordinary descent does that.
  if (!leaf->IsRoot() && !controller.KeepsHalfWithoutOne()) return false;
  controller.DeleteEntryAt(found.position);
  leaf->MarkDirty();
  return true;
}

bool TVelBTreeRecordIndex::IsKeyUniqueForUpdate(int32_t session, const uint8_t* old_buffer,
                                                const uint8_t* new_buffer) {
  if (CompareRecordKeys(old_buffer, new_buffer, key_ref_->GetColumnCount()) != 0) {
    return IsKeyUnique(session, new_buffer);
  }
  return true;
}

// ---------------------------------------------------------------------------------------
// Keeping the index in step

void TVelBTreeRecordIndex::InsertRecord(int32_t session, const uint8_t* record_buffer,
                                        const TVelRecordID& record_id) {
  if (sorted_) {
    DropHints();
    uint8_t* entry = sorted_->NewEntry();
    key_ref_->BuildKey(record_buffer, entry);
    record_id.Store(entry + key_ref_->KeySize);
    if (sorted_->check_unique) sorted_->AddKey(entry);
    return;
  }
  uint8_t value[TVelRecordID::kStoredSize];
  const uint8_t* key = BuildEntry(record_buffer, record_id, value);
  if (InsertAtHint(session, key, value)) return;
  TVelBTreeNode root = GetRoot(session, kErrRecordIndexRootMissingChange);
  TVelKeyPath path;
  root->Insert(session, key, path, value);
}

void TVelBTreeRecordIndex::DeleteRecord(int32_t session, const uint8_t* record_buffer,
                                        const TVelRecordID& record_id) {
  const FoundHint found = found_;
  DropHints();
  uint8_t value[TVelRecordID::kStoredSize];
  const uint8_t* key = BuildEntry(record_buffer, record_id, value);
  if (DeleteAtFound(found, session, key, value)) return;
  TVelBTreeNode root = GetRoot(session, kErrRecordIndexRootMissingChange);
  TVelKeyPath path;
  if (!root->Delete(session, key, path, value)) {
    Raise(kErrIndexErrorCannotDeleteDeleteRecord);
  }
}

void TVelBTreeRecordIndex::UpdateRecord(int32_t session, const uint8_t* old_buffer,
                                        const uint8_t* new_buffer, const TVelRecordID& record_id) {
  DropHints();
  {
    const auto [a, b] = FullKeyPair();
    key_ref_->BuildFullKey(old_buffer, a);
    key_ref_->BuildFullKey(new_buffer, b);
    if (key_ref_->CompareFullKeys(a, b) == 0) return;
  }
  TVelBTreeNode root = GetRoot(session, kErrRecordIndexRootMissingChange);
  uint8_t value[TVelRecordID::kStoredSize];
  uint8_t* key = BuildEntry(old_buffer, record_id, value);
  TVelKeyPath path;
  if (!root->Delete(session, key, path, value)) {
    Raise(kErrIndexErrorCannotDeleteUpdateRecord);
  }
  path.Clear();
  key_ref_->BuildKey(new_buffer, key);
  root->Insert(session, key, path, value);
}

void TVelBTreeRecordIndex::CheckIntegrity(int32_t session) {
  TVelBTreeNode root = GetRoot(session, kErrInvalidPageNumberGetRecord);
  if (!root->IsRoot()) RaiseFmt(kErrIndexIntegrityViolatedPageNo, {root->PageNo(), 0});
  TVelKeyPath path;
  root->CheckIntegrity(session, path);
}

// ---------------------------------------------------------------------------------------
// Sorted build

namespace {

// Column kinds whose stored bytes are equal exactly when the values compare equal.
bool BytesDecideEquality(uint8_t storage_type) {
  switch (storage_type) {
    case stInteger:
    case stLargeInt:
    case stSmallInt:
    case stWord:
    case stCardinal:
    case stDate:
    case stTime:
      return true;
    default:
      return false;
  }
}

}  // namespace

uint8_t* TVelBTreeRecordIndex::SortedBuild::NewEntry() {
  constexpr size_t kEntriesPerBlock = 4096;
  if (blocks.empty() || used_in_block == kEntriesPerBlock) {
    blocks.push_back(
        std::make_unique_for_overwrite<uint8_t[]>(kEntriesPerBlock * static_cast<size_t>(entry_size)));
    used_in_block = 0;
  }
  uint8_t* entry = blocks.back().get() + used_in_block * static_cast<size_t>(entry_size);
  ++used_in_block;
  entries.push_back(entry);
  return entry;
}

size_t TVelBTreeRecordIndex::SortedBuild::Slot(const uint8_t* key) const {
  // FNV-1a over the key bytes.
  uint64_t hash = 14695981039346656037ULL;
  for (int32_t i = 0; i < key_size; ++i) hash = (hash ^ key[i]) * 1099511628211ULL;
  return static_cast<size_t>(hash ^ (hash >> 29)) & (keys.size() - 1);
}

bool TVelBTreeRecordIndex::SortedBuild::HasKey(const uint8_t* key) const {
  if (keys.empty()) return false;
  for (size_t slot = Slot(key);; slot = (slot + 1) & (keys.size() - 1)) {
    if (keys[slot] == nullptr) return false;
    if (std::memcmp(keys[slot], key, static_cast<size_t>(key_size)) == 0) return true;
  }
}

void TVelBTreeRecordIndex::SortedBuild::AddKey(const uint8_t* key) {
  if (2 * (entries.size() + 1) > keys.size()) {
    std::vector<const uint8_t*> old = std::move(keys);
    keys.assign(std::max<size_t>(64, 2 * old.size()), nullptr);
    for (const uint8_t* k : old) {
      if (k != nullptr) AddKey(k);
    }
  }
  size_t slot = Slot(key);
  while (keys[slot] != nullptr) slot = (slot + 1) & (keys.size() - 1);
  keys[slot] = key;
}

bool TVelBTreeRecordIndex::BeginSortedBuild(int32_t session, bool check_unique) {
  DropHints();
  sorted_.reset();
  if (!definition_ || !key_ref_ || key_ref_->HasTruncatedColumns()) return false;
  const bool unique = definition_->IsPrimary || definition_->IsUnique;
  if (check_unique && unique &&
      !std::all_of(key_ref_->Columns.begin(), key_ref_->Columns.end(),
                   [](const TVelKeyColumn& c) { return BytesDecideEquality(c.storage_type); })) {
    return false;
  }
  {
    TVelBTreeNode root = GetRoot(session, kErrRecordIndexRootMissingChange);
    if (!root->IsLeaf() || root->GetCount() != 0) return false;
  }
  sorted_ = std::make_unique<SortedBuild>();
  sorted_->check_unique = check_unique && unique;
  sorted_->key_size = key_ref_->KeySize;
  sorted_->entry_size = key_ref_->KeySize + key_ref_->ValueSize;
  return true;
}

bool TVelBTreeRecordIndex::FinishSortedBuild(int32_t session, bool refuse_duplicates) {
  DropHints();
  if (!sorted_) return true;
  // The build ends here whatever happens: later inserts go into the tree.
  const std::unique_ptr<SortedBuild> build = std::move(sorted_);
  std::vector<const uint8_t*>& order = build->entries;
  const size_t count = order.size();
  if (count == 0) return true;
  const int32_t key_size = key_ref_->KeySize;
  const int32_t value_size = key_ref_->ValueSize;
  // The leaves' order: key, equal keys by record ID. No key is cut, so the stored keys
  // alone decide and no record is read.
  const auto compare_keys = [&](const uint8_t* a, const uint8_t* b) {
    return key_ref_->CompareKeys(a, b, nullptr, nullptr, session, false);
  };
  const auto before = [&](const uint8_t* a, const uint8_t* b) {
    const int32_t c = compare_keys(a, b);
    if (c != 0) return c < 0;
    return CompareKeyValues(a + key_size, b + key_size, value_size) < 0;
  };
  // Rows often come in key order already (a document's lines, numbers counted up): one
  // pass finds that out.
  if (!std::is_sorted(order.begin(), order.end(), before)) {
    std::sort(order.begin(), order.end(), before);
  }
  if (refuse_duplicates) {
    for (size_t i = 1; i < count; ++i) {
      if (compare_keys(order[i - 1], order[i]) == 0) return false;
    }
  }
  WriteSortedLevels(session, order);
  return true;
}

void TVelBTreeRecordIndex::WriteSortedLevels(int32_t session,
                                             const std::vector<const uint8_t*>& entries) {
  TVelBTreeNode root = GetRoot(session, kErrRecordIndexRootMissingChange);
  const int32_t key_size = key_ref_->KeySize;
  const int32_t leaf_entry = key_size + key_ref_->ValueSize;
  const int32_t inner_entry = key_size + TVelBTreePage::kInnerValueSize;
  const int32_t room = root->DataSize() - root->GetEntriesOffset();
  const auto leaf_capacity = static_cast<size_t>(room / leaf_entry);
  const auto inner_capacity = static_cast<size_t>(room / inner_entry);
  if (entries.size() <= leaf_capacity) {
    for (size_t i = 0; i < entries.size(); ++i) {
      root->SetKey(static_cast<int32_t>(i), entries[i]);
      root->SetValue(static_cast<int32_t>(i), entries[i] + key_size);
    }
    root->SetCount(static_cast<int32_t>(entries.size()));
    root->MarkDirty();
    return;
  }
  // A node of a level below the root: its first key (the separator its parent keeps) and
  // its page.
  struct Child {
    const uint8_t* key;
    int32_t page;
  };
  // One level of nodes over n items, as few as hold them and filled evenly, so that none
  // is less than half full; put writes item i at position j of a node.
  const auto write_level = [&](size_t n, size_t capacity, bool leaf, const auto& first_key,
                               const auto& put) {
    const size_t nodes = (n + capacity - 1) / capacity;
    std::vector<Child> made;
    made.reserve(nodes);
    TVelBTreeNode previous;
    size_t item = 0;
    for (size_t i = 0; i < nodes; ++i) {
      const size_t count = n / nodes + (i < n % nodes ? 1 : 0);
      TVelBTreeNode node = root->NewNodePage(session);
      node->SetLeaf(leaf);
      node->SetKeySize(static_cast<uint16_t>(key_size));
      for (size_t j = 0; j < count; ++j) put(*node, static_cast<int32_t>(j), item + j);
      node->SetCount(static_cast<int32_t>(count));
      made.push_back({first_key(item), node->PageNo()});
      if (previous) {
        node->SetPrevious(previous->PageNo());
        previous->SetNext(node->PageNo());
        previous->MarkDirty();
      }
      node->MarkDirty();
      previous = std::move(node);
      item += count;
    }
    return made;
  };
  std::vector<Child> children = write_level(
      entries.size(), leaf_capacity, true, [&](size_t i) { return entries[i]; },
      [&](TVelBTreePage& node, int32_t position, size_t i) {
        node.SetKey(position, entries[i]);
        node.SetValue(position, entries[i] + key_size);
      });
  const auto put_child = [&](const std::vector<Child>& level) {
    return [&level](TVelBTreePage& node, int32_t position, size_t i) {
      node.SetKey(position, level[i].key);
      node.SetValue(position, &level[i].page);
    };
  };
  while (children.size() > inner_capacity) {
    const std::vector<Child> level = std::move(children);
    children = write_level(
        level.size(), inner_capacity, false, [&](size_t i) { return level[i].key; },
        put_child(level));
  }
  // The root keeps its page and takes the top level; its first separator is never
  // compared and is written as zeros, as a split of the root writes it.
  root->SetLeaf(false);
  put_child(children)(*root, 0, 0);
  std::memset(root->GetKeyAddress(0), 0, static_cast<size_t>(key_size));
  for (size_t i = 1; i < children.size(); ++i) put_child(children)(*root, static_cast<int32_t>(i), i);
  root->SetCount(static_cast<int32_t>(children.size()));
  root->MarkDirty();
}

}  // namespace vel
