/*
 * Answers the index interface with plain vector operations, so that table and index manager can be
 * tested without page handling. Each operation takes the key from a record buffer, looks up the
 * entry vector through the definition's root page and then works by position. Entries are ordered
 * by key and then by record ID, and the searches and inserts depend on that order. Navigation
 * finds a position here but leaves loading the record to the manager's table.
 */
#pragma once
// An index of the test tables that keeps its entries in a sorted vector instead of a
// B-tree, keyed by the ID field, with counters of what the index manager asked of it. Its
// entries live in a store shared by every index object opened on the same root, as a
// tree's pages would.
#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "engine/core/base/vel_exception.h"
#include "engine/core/index/index.h"
#include "engine/core/index/index_manager.h"
#include "tests/engine/core/table/table_test_support.h"

namespace vel::testing {

// The index objects keep a plain pointer to this store, so it has to outlive them. Tests read the
// counters and set fail_fill directly.
struct FakeIndexStore {
  struct Entry {
    // Empty for a null ID, which sorts before every number.
    std::optional<int32_t> key;
    TVelRecordID id;
  };
  std::map<int32_t, std::vector<Entry>> trees;  // by root page
  // The index only counts this up, so a rebuilt tree gets another root than the one it replaces.
  int32_t next_root = 100;
  int32_t rebuilds = 0;
  // Counts inserts and erases, so an update that changes the key adds 2.
  int32_t entry_writes = 0;
  bool fail_fill = false;
};

class FakeIndex : public TVelIndex {
 public:
  using Entry = FakeIndexStore::Entry;

  FakeIndex(TVelBaseIndexManager* manager, FakeIndexStore* store)
      : TVelIndex(manager), store_(store) {}

  // The new root is written to the caller's definition and to def_, as the two may be separate
  // objects and later lookups go through def_.
  void CreateIndex(int32_t session_id, TVelIndexDef& index_def) override {
    TVelIndex::CreateIndex(session_id, index_def);
    const int32_t root = store_->next_root++;
    // Subscripting creates the empty vector; without it Entries would raise for the new root.
    store_->trees[root];
    index_def.RootPage = root;
    def_->RootPage = root;
  }
  void DropIndex(int32_t) override { store_->trees.erase(def_->RootPage); }
  void EmptyIndex(int32_t) override { Entries().clear(); }
  // Leaves an empty tree under a new root; the entries have to come back through InsertRecord.
  void RebuildIndex(int32_t session_id) override {
    ++store_->rebuilds;
    DropIndex(session_id);
    CreateIndex(session_id, *def_);
  }
  // BOF starts at the first entry and EOF_ at the last; otherwise the record in the buffer is
  // located and one step taken. With three entries, grmNext from position 2 gives 3 and so nrEOF,
  // and grmPrior from position 0 gives -1 and so nrBOF. At either end RecordID and the buffer stay
  // as they were.
  void GetRecord(int32_t session_id, TVelNavigationInfo& info, int32_t change_counter,
                 TVelIndexPositionCache* cache) override {
    if (info.Mode == grmCurrent) Raise(20053, "Invalid get record mode for index: grmCurrent");
    auto& entries = Entries();
    int64_t at;
    if (info.BOF) {
      at = 0;
    } else if (info.EOF_) {
      at = static_cast<int64_t>(entries.size()) - 1;
    } else {
      at = Find(KeyOf(info.Buffer), info.RecordID);
      if (at < 0) {
        info.Result = nrError;
        return;
      }
      at += info.Mode == grmNext ? 1 : -1;
    }
    // Has to precede the range checks: in an empty index position 0 is not below size 0 and would
    // be reported as nrEOF.
    if (entries.empty() && (info.BOF || info.EOF_)) {
      info.Result = nrError;
      return;
    }
    if (at >= static_cast<int64_t>(entries.size())) {
      info.Result = nrEOF;
      info.BOF = 0;
      info.EOF_ = 1;
      return;
    }
    if (at < 0) {
      info.Result = nrBOF;
      info.BOF = 1;
      info.EOF_ = 0;
      return;
    }
    info.BOF = 0;
    info.EOF_ = 0;
    info.RecordID = entries[at].id;
    const uint8_t mode = info.Mode;
    // The table is to load exactly the record whose ID was just set, so the mode is grmCurrent for
    // this call and the caller's mode is put back afterwards.
    info.Mode = grmCurrent;
    manager_->Table()->GetIndexedRecord(session_id, info);
    info.Mode = mode;
    // Filled only when an entry was found, and stamped with the change counter the caller passed
    // in.
    if (cache) {
      cache->index_id = def_->ObjectID;
      cache->record_id = info.RecordID;
      cache->change_counter = change_counter;
      cache->key_path = PathAt(at);
    }
  }
  bool FindRecord(int32_t, const TVelRecordID& record_id, TVelKeyPath& path,
                  const uint8_t* buffer) override {
    const int64_t at = Find(KeyOf(buffer), record_id);
    if (at < 0) return false;
    path = PathAt(at);
    return true;
  }
  bool FindOrPlaceRecord(int32_t session_id, const TVelRecordID& record_id, TVelKeyPath& path,
                         const uint8_t* buffer, bool forward) override {
    if (FindRecord(session_id, record_id, path, buffer)) return true;
    auto& entries = Entries();
    const Entry entry{KeyOf(buffer), record_id};
    const int64_t place =
        std::lower_bound(entries.begin(), entries.end(), entry, Less) - entries.begin();
    // On a miss the path names the neighbour from which one step in the wanted direction reaches
    // the right entry. For key 20 among 10 and 30 the place is 1: forward gives position 0, whose
    // next is 30, and backward gives 1, whose prior is 10. At the ends the position can be -1 or
    // the entry count.
    path = PathAt(forward ? place - 1 : place);
    return false;
  }
  int32_t CompareKeyPaths(const TVelKeyPath* a, const TVelKeyPath* b) override {
    if (!a) Raise(10384, "Nil pointer occured");
    if (!b) Raise(10385, "Nil pointer occured");
    return TVelKeyPath::ComparePaths(*a, *b);
  }
  // Counts from 1; -1 means the record has no entry. SetRecNo is the inverse and raises for
  // anything outside 1 to the entry count.
  int64_t GetRecNo(int32_t, const TVelRecordID& record_id, const uint8_t* buffer) override {
    const int64_t at = Find(KeyOf(buffer), record_id);
    return at < 0 ? -1 : at + 1;
  }
  void SetRecNo(int32_t, TVelRecordID& record_id, int64_t n) override {
    auto& entries = Entries();
    if (entries.empty()) Raise(20074, "Cannot retreive record from empty index");
    if (n < 1 || n > static_cast<int64_t>(entries.size())) {
      Raise(20075, "Cannot set RecNo greater than RecordCount");
    }
    record_id = entries[n - 1].id;
  }
  void RemoveDuplicateKeys(int32_t, TVelKeyPathSet*, int32_t) override {}
  std::unique_ptr<TVelSearchState> CreateSearchState() override {
    Raise(30058, "Not implemented yet");
  }
  bool ScanNext(int32_t, bool, TVelSearchState*, TVelRecordID&, const uint8_t*,
                const TVelKeyCondition*, const TVelKeyCondition*, bool) override {
    Raise(30058, "Not implemented yet");
  }
  int32_t CompareRecordKeys(const uint8_t* a, const uint8_t* b, int32_t) override {
    return Compare(KeyOf(a), KeyOf(b));
  }
  int64_t GetRecordCountInRange(int32_t, const TVelKeyCondition*,
                                const TVelKeyCondition*, int64_t count) override {
    // The range is ignored and the caller's count is handed back.
    return count;
  }
  // Two null keys compare as equal, so a unique index takes only one null.
  bool IsKeyUnique(int32_t, const uint8_t* buffer) override {
    if (!def_->IsUnique && !def_->IsPrimary) return true;
    const auto key = KeyOf(buffer);
    for (const Entry& e : Entries()) {
      if (Compare(e.key, key) == 0) return false;
    }
    return true;
  }
  bool IsKeyUniqueForUpdate(int32_t session_id, const uint8_t* old_buffer,
                            const uint8_t* new_buffer) override {
    // An unchanged key has to pass here, since IsKeyUnique would find the record's own entry and
    // call it a duplicate.
    if (CompareRecordKeys(old_buffer, new_buffer, 1) == 0) return true;
    return IsKeyUnique(session_id, new_buffer);
  }
  // With fail_fill, the first entry written goes in and then the write fails, as a fill
  // that breaks after its first record.
  void InsertRecord(int32_t, const uint8_t* buffer, const TVelRecordID& id) override {
    ++store_->entry_writes;
    auto& entries = Entries();
    const Entry entry{KeyOf(buffer), id};
    auto it = std::lower_bound(entries.begin(), entries.end(), entry, Less);
    entries.insert(it, entry);
    if (store_->fail_fill) Raise(20170, "Cannot retreive record for index");
  }
  void DeleteRecord(int32_t, const uint8_t* buffer, const TVelRecordID& id) override {
    if (!Erase(KeyOf(buffer), id)) {
      Raise(20027, "Index error: cannot delete entry. Entry not found");
    }
  }
  void UpdateRecord(int32_t session_id, const uint8_t* old_buffer, const uint8_t* buffer,
                    const TVelRecordID& id) override {
    // An unchanged key returns before any write, so entry_writes shows whether an update touched
    // the index.
    if (CompareRecordKeys(old_buffer, buffer, 1) == 0) return;
    if (!Erase(KeyOf(old_buffer), id)) {
      Raise(20250, "Index error: cannot delete entry. Entry not found");
    }
    InsertRecord(session_id, buffer, id);
  }
  int32_t GetEntriesPerPage() override { return 1000; }
  void GetRecordIDAtPath(int32_t, const TVelKeyPath& path, TVelRecordID& record_id) override {
    record_id = Entries().at(path.Deepest().position).id;
  }

 private:
  // Looks the tree up at each call, so a changed root takes effect at once. The reference must not
  // be kept across a drop or rebuild.
  std::vector<Entry>& Entries() {
    auto it = store_->trees.find(def_->RootPage);
    if (it == store_->trees.end()) Raise(20119, "Invalid page number");
    return it->second;
  }
  std::optional<int32_t> KeyOf(const uint8_t* buffer) const {
    return IdOf(*manager_->Table()->GetIndexFieldDefs(), buffer);
  }
  static int32_t Compare(const std::optional<int32_t>& a, const std::optional<int32_t>& b) {
    // Null against 5 gives 0 - 1 = -1, and two nulls give 0.
    if (!a || !b) return a.has_value() - b.has_value();
    return *a < *b ? -1 : (*a > *b ? 1 : 0);
  }
  static bool Less(const Entry& a, const Entry& b) {
    const int32_t c = Compare(a.key, b.key);
    // The record ID settles equal keys, so each entry has one definite place.
    return c != 0 ? c < 0 : a.id < b.id;
  }
  int64_t Find(const std::optional<int32_t>& key, const TVelRecordID& id) {
    auto& entries = Entries();
    for (size_t i = 0; i < entries.size(); ++i) {
      if (Compare(entries[i].key, key) == 0 && entries[i].id == id) return static_cast<int64_t>(i);
    }
    return -1;
  }
  bool Erase(const std::optional<int32_t>& key, const TVelRecordID& id) {
    const int64_t at = Find(key, id);
    if (at < 0) return false;
    ++store_->entry_writes;
    Entries().erase(Entries().begin() + at);
    return true;
  }
  // The path has a single level: the root page, the position and the number of entries.
  TVelKeyPath PathAt(int64_t at) {
    TVelKeyPath path;
    path.PushLevel(def_->RootPage, static_cast<int32_t>(at),
                   static_cast<int32_t>(Entries().size()));
    return path;
  }

  FakeIndexStore* store_;
};

}  // namespace vel::testing
