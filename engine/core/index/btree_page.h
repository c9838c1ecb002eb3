#pragma once
// B-tree nodes on index pages (page type 12) and the node-level algorithms.
//
// Node layout, from the start of the page's data area (after the page header on disk
// pages; the whole page in the temporary and memory stores). Little-endian.
//   0  1  root flag: 1 in the root node
//   1  1  leaf flag: 1 in a leaf
//   2  4  int32 previous node on the same level, -1 when none
//   6  4  int32 next node on the same level, -1 when none
//   10 1  1 in a root made empty and in nodes split from it; not interpreted
//   11 1  record-ID flag: written 0; when set every entry is 6 bytes longer
//   12 2  uint16 key size
//   14 2  uint16 entry count
//   16 2  uint16 length of an extra area after this header; written 0, skipped on reading
//   18 + extra: the entries, densely packed: key, value, [6 bytes when the record-ID flag
//         is set]. A leaf's value has the key reference's ValueSize (a TVelRecordID in
//         record indexes); an inner node's value is the int32 page of a child.
//
// Invariants:
//   - leaf entries are sorted by key, equal keys by value (the record-ID tie-break);
//   - inner entry i holds child i and separator i; every key of child i's subtree is at
//     least separator i and at most separator i + 1. Separator 0 is never compared;
//   - the nodes of one level form a doubly linked list in key order;
//   - the root keeps its page for the life of the index: splits and shrinks move entries
//     in and out of it;
//   - no node but the root is ever empty (an empty inner node found on a read is
//     corruption, 20025); a node that loses its last entry leaves the tree.
//
// A TVelBTreePage wraps one pinned page for one operation and hands each operation to its
// leaf or inner-node controller by the leaf flag. Pages are pinned through
// TVelBTreeNode handles, which release them also when an operation fails.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/core/index/key_path.h"
#include "engine/core/index/key_ref.h"
#include "engine/core/pages/page.h"
#include "engine/core/pages/page_manager.h"

namespace vel {

class TVelPageManager;
class TVelBTreePage;

struct TVelBTreeNodeReleaser {
  void operator()(TVelBTreePage* node) const;
};
// A pinned node; releasing it unpins its page.
using TVelBTreeNode = std::unique_ptr<TVelBTreePage, TVelBTreeNodeReleaser>;

// Bounds a walk along the leaf links: a walk that takes more steps than the store has
// pages went round a loop of damaged links (20282).
class LeafWalkGuard {
 public:
  explicit LeafWalkGuard(TVelPageManager& page_manager);
  void Step(int32_t page_no);

 private:
  int64_t limit_;
  int64_t steps_ = 0;
};

// Siblings link both ways: the node reached through from_page's next link must name
// from_page as its previous (and the other way round). A one-sided link means a damaged
// index (20034 for a next link, 20033 for a previous link); following it would skip or
// repeat nodes without notice.
void CheckLinkBack(int32_t from_page, int32_t position, const TVelBTreePage& reached,
                   bool forward);

// Search modes of SearchNode.
enum TVelSearchNodeMode : int32_t { snmFirst = 0, snmLast = 1, snmAny = 2 };
// Results of SearchNode.
enum TVelSearchNodeResult : int32_t { snrFound = 1, snrNotFound = 2, snrEmpty = 5 };

// How the entries of a removed child left it (for separator repair in the ancestors).
enum class TVelChildRemoval { kEmpty, kIntoPrevious, kIntoNext };

class TVelBTreePageController {
 public:
  explicit TVelBTreePageController(TVelBTreePage* node) : node_(node) {}
  virtual ~TVelBTreePageController() = default;

  virtual int32_t CompareRecordIDAt(bool resolve, int32_t session, int32_t position,
                                    const void* record_id, const uint8_t* key) = 0;
  virtual void Insert(int32_t session, const uint8_t* key, TVelKeyPath& path,
                      const void* value) = 0;
  virtual bool Delete(int32_t session, const uint8_t* key, TVelKeyPath& path,
                      const void* value) = 0;
  virtual void FreePages(int32_t session, bool keep_root) = 0;
  virtual void CheckIntegrity(int32_t session, TVelKeyPath& path) = 0;
  virtual bool FindRecord(int32_t session, const uint8_t* key, TVelKeyPath& path,
                          const void* value) = 0;
  // Where the entry (key, value) is, or would go were it inserted: the path's leaf
  // position may be the leaf's count (past its last entry).
  virtual void Place(int32_t session, const uint8_t* key, TVelKeyPath& path,
                     const void* value) = 0;
  virtual bool First(int32_t session, TVelKeyPath& path) = 0;
  virtual bool Last(int32_t session, TVelKeyPath& path) = 0;
  virtual bool Seek(int32_t session, bool forward, TVelKeyPath& path, uint8_t kind,
                    const uint8_t* key) = 0;
  virtual void GetFirstKey(int32_t session, uint8_t* destination) = 0;
  virtual void GetLastKey(int32_t session, uint8_t* destination) = 0;
  virtual void GetFirstEntry(int32_t session, uint8_t* key, uint8_t* value) = 0;
  virtual void GetLastEntry(int32_t session, uint8_t* key, uint8_t* value) = 0;

  uint8_t* GetKey(int32_t position) const;
  uint8_t* GetValue(int32_t position) const;
  int32_t CompareKeyAt(bool resolve, int32_t session, int32_t position, const uint8_t* key);
  int32_t CompareRecordID(const void* record_id, int32_t position) const;
  int32_t SearchNode(bool resolve, int32_t session, int32_t mode, int32_t& result, int32_t low,
                     const void* record_id, const uint8_t* key);
  void InsertEntryAt(const uint8_t* key, const void* value, int32_t position);
  void DeleteEntryAt(int32_t position);
  void Split(int32_t session, TVelKeyPath& path);
  bool FindEntryInLeaf(int32_t session, const uint8_t* key, int32_t& position,
                       const void* record_id);
  bool SeekForward(int32_t session, TVelKeyPath& path, uint8_t kind, const uint8_t* key);
  bool SeekBackward(int32_t session, TVelKeyPath& path, uint8_t kind, const uint8_t* key);
  // Merges this underfull node into its previous or else its next node; true when merged.
  bool TryMerge(int32_t session, TVelKeyPath& path, int32_t level);

  bool HasRoom() const;
  bool IsOverfull() const;
  bool IsUnderfull() const;
  // Whether the node, one entry fewer, would hold an entry and not be underfull.
  bool KeepsHalfWithoutOne() const;
  bool CanMergeInto(const TVelBTreePage& sibling) const;

  // This node, at the path's level `level`, has lost an entry: merges it away, removes it
  // when empty, or shrinks the root, keeping the invariants of btree_page.h.
  void Rebalance(int32_t session, TVelKeyPath& path, int32_t level);

 protected:
  void SplitNode(int32_t session, TVelKeyPath& path);
  void SplitRoot(int32_t session, TVelKeyPath& path);
  bool TryMergeWith(int32_t session, int32_t sibling_page, TVelKeyPath& path, int32_t level);
  void MergeIntoPrevious(int32_t session, TVelBTreePage& sibling, TVelKeyPath& path, int32_t level);
  void MergeIntoNext(int32_t session, TVelBTreePage& sibling, TVelKeyPath& path, int32_t level);
  // Unlinks this empty non-root node from its level, frees it and removes it from its
  // parent; pending_left_repair carries a separator repair the parent level still owes.
  void RemoveEmptyNode(int32_t session, TVelKeyPath& path, int32_t level, bool pending_left_repair);
  void PushSelf(TVelKeyPath& path, int32_t position) const;

  TVelBTreePage* node_;
};

class TVelBTreeLeafController : public TVelBTreePageController {
 public:
  using TVelBTreePageController::TVelBTreePageController;
  int32_t CompareRecordIDAt(bool resolve, int32_t session, int32_t position, const void* record_id,
                            const uint8_t* key) override;
  void Insert(int32_t session, const uint8_t* key, TVelKeyPath& path, const void* value) override;
  bool Delete(int32_t session, const uint8_t* key, TVelKeyPath& path, const void* value) override;
  void FreePages(int32_t session, bool keep_root) override;
  void CheckIntegrity(int32_t session, TVelKeyPath& path) override;
  bool FindRecord(int32_t session, const uint8_t* key, TVelKeyPath& path,
                  const void* value) override;
  void Place(int32_t session, const uint8_t* key, TVelKeyPath& path, const void* value) override;
  bool First(int32_t session, TVelKeyPath& path) override;
  bool Last(int32_t session, TVelKeyPath& path) override;
  bool Seek(int32_t session, bool forward, TVelKeyPath& path, uint8_t kind,
            const uint8_t* key) override;
  void GetFirstKey(int32_t session, uint8_t* destination) override;
  void GetLastKey(int32_t session, uint8_t* destination) override;
  void GetFirstEntry(int32_t session, uint8_t* key, uint8_t* value) override;
  void GetLastEntry(int32_t session, uint8_t* key, uint8_t* value) override;
};

class TVelBTreeNodeController : public TVelBTreePageController {
 public:
  using TVelBTreePageController::TVelBTreePageController;
  int32_t CompareRecordIDAt(bool resolve, int32_t session, int32_t position, const void* record_id,
                            const uint8_t* key) override;
  void Insert(int32_t session, const uint8_t* key, TVelKeyPath& path, const void* value) override;
  bool Delete(int32_t session, const uint8_t* key, TVelKeyPath& path, const void* value) override;
  void FreePages(int32_t session, bool keep_root) override;
  void CheckIntegrity(int32_t session, TVelKeyPath& path) override;
  bool FindRecord(int32_t session, const uint8_t* key, TVelKeyPath& path,
                  const void* value) override;
  void Place(int32_t session, const uint8_t* key, TVelKeyPath& path, const void* value) override;
  bool First(int32_t session, TVelKeyPath& path) override;
  bool Last(int32_t session, TVelKeyPath& path) override;
  bool Seek(int32_t session, bool forward, TVelKeyPath& path, uint8_t kind,
            const uint8_t* key) override;
  void GetFirstKey(int32_t session, uint8_t* destination) override;
  void GetLastKey(int32_t session, uint8_t* destination) override;
  void GetFirstEntry(int32_t session, uint8_t* key, uint8_t* value) override;
  void GetLastEntry(int32_t session, uint8_t* key, uint8_t* value) override;

  // Inserts (key or zeros, child) after the path's position at its current level (or at
  // the end of a node with at most one entry) and splits when the node overflows.
  void InsertChild(int32_t session, const uint8_t* key, TVelKeyPath& path, int32_t child_page);
  // Removes the child at the path's position on `level` whose entries went as `how` says;
  // min_key is the first key of those entries when they went into the next node.
  void DeleteChild(int32_t session, TVelKeyPath& path, int32_t level, TVelChildRemoval how,
                   const uint8_t* min_key);
  // While the root has a single child, the root becomes a copy of that child.
  void ShrinkRoot(int32_t session);
  void GetChildRange(int32_t session, uint8_t kind, const uint8_t* key, int32_t& lo, int32_t& hi);
  bool SeekInChildren(int32_t session, bool forward, TVelKeyPath& path, uint8_t kind,
                      const uint8_t* key, int32_t from, int32_t to);

 private:
  // Descent: the child a (key, value) belongs to.
  int32_t ChildFor(int32_t session, const uint8_t* key, const void* value);
  TVelBTreeNode Child(int32_t session, int32_t position);
};

class TVelBTreePage : public TVelPageController {
 public:
  static constexpr int32_t kHeaderSize = 18;
  static constexpr int32_t kInnerValueSize = 4;

  TVelBTreePage(TVelPageManager* page_manager, TVelBTreeKeyRef* key_ref);

  // A node object lives for one visit of one page, millions of times per index operation
  // batch; their memory is recycled through a small per-thread list instead of the heap.
  static void* operator new(size_t size);
  static void operator delete(void* memory, size_t size);

  // Pins an existing node / a new node (header cleared) through the page manager.
  static TVelBTreeNode Open(TVelPageManager* page_manager, TVelBTreeKeyRef* key_ref,
                            int32_t session, int32_t page_no);
  // The same for a page number kept from an earlier visit: nullptr when no index page is
  // there now (freed, another's, or a place with no page written,
  // TVelPageManager::GetRememberedPage).
  static TVelBTreeNode OpenRemembered(TVelPageManager* page_manager, TVelBTreeKeyRef* key_ref,
                                      int32_t session, int32_t page_no);
  static TVelBTreeNode Create(TVelPageManager* page_manager, TVelBTreeKeyRef* key_ref,
                              int32_t session);

  TVelPageManager* PageManager() const { return page_manager_; }
  TVelBTreeKeyRef* KeyRef() const { return key_ref_; }

  // Header fields.
  bool IsRoot() const { return Data()[0] != 0; }
  void SetRoot(bool value) { Data()[0] = value ? 1 : 0; }
  bool IsLeaf() const { return Data()[1] != 0; }
  void SetLeaf(bool value) { Data()[1] = value ? 1 : 0; }
  int32_t GetPrevious() const { return GetInt32(2); }
  void SetPrevious(int32_t page) { PutInt32(2, page); }
  int32_t GetNext() const { return GetInt32(6); }
  void SetNext(int32_t page) { PutInt32(6, page); }
  bool HasRecordIDs() const { return Data()[11] != 0; }
  uint16_t GetKeySize() const { return GetUInt16(12); }
  void SetKeySize(uint16_t size) { PutUInt16(12, size); }
  int32_t GetCount() const { return GetUInt16(14); }
  void SetCount(int32_t count) { PutUInt16(14, static_cast<uint16_t>(count)); }
  int32_t GetExtraLength() const { return GetUInt16(16); }

  void ClearHeader();
  void InitRootLeaf();
  int32_t GetValueSize() const;
  int32_t GetEntrySize() const;
  int32_t GetEntriesOffset() const { return kHeaderSize + GetExtraLength(); }
  uint8_t* GetKeyAddress(int32_t position) const {
    return Data() + GetEntriesOffset() + position * GetEntrySize();
  }
  uint8_t* GetValueAddress(int32_t position) const {
    return GetKeyAddress(position) + GetKeySize();
  }
  int32_t GetChildPage(int32_t position) const;
  void SetKey(int32_t position, const uint8_t* key);
  void SetValue(int32_t position, const void* value);
  void CopyEntriesFrom(const TVelBTreePage& source, int32_t first, int32_t n);
  void AppendEntriesFrom(const TVelBTreePage& source, int32_t first, int32_t n);
  void PrependEntriesFrom(const TVelBTreePage& source, int32_t first, int32_t n);

  TVelBTreeNode NewNodePage(int32_t session) const;
  TVelBTreeNode GetNodePage(int32_t session, int32_t page_no) const;
  void FreeNodePage(int32_t session, int32_t page_no) const;
  void MarkDirty() { SetDirty(true); }
  // Grows the page buffer so it can hold one entry more than fits the page.
  void GrowBuffer();

  TVelBTreePageController& Controller() {
    return IsLeaf() ? static_cast<TVelBTreePageController&>(leaf_)
                    : static_cast<TVelBTreePageController&>(node_);
  }
  TVelBTreeNodeController& NodeController() { return node_; }

  // Forwards by the leaf flag.
  void Insert(int32_t session, const uint8_t* key, TVelKeyPath& path, const void* value) {
    Controller().Insert(session, key, path, value);
  }
  bool Delete(int32_t session, const uint8_t* key, TVelKeyPath& path, const void* value) {
    return Controller().Delete(session, key, path, value);
  }
  void FreePages(int32_t session, bool keep_root) { Controller().FreePages(session, keep_root); }
  void CheckIntegrity(int32_t session, TVelKeyPath& path) {
    Controller().CheckIntegrity(session, path);
  }
  bool FindRecord(int32_t session, const uint8_t* key, TVelKeyPath& path, const void* value) {
    return Controller().FindRecord(session, key, path, value);
  }
  void Place(int32_t session, const uint8_t* key, TVelKeyPath& path, const void* value) {
    Controller().Place(session, key, path, value);
  }
  bool First(int32_t session, TVelKeyPath& path) { return Controller().First(session, path); }
  bool Last(int32_t session, TVelKeyPath& path) { return Controller().Last(session, path); }
  // False at once for a node without entries.
  bool Seek(int32_t session, bool forward, TVelKeyPath& path, uint8_t kind, const uint8_t* key);
  void GetFirstKey(int32_t session, uint8_t* destination) {
    Controller().GetFirstKey(session, destination);
  }
  void GetLastKey(int32_t session, uint8_t* destination) {
    Controller().GetLastKey(session, destination);
  }
  void GetFirstEntry(int32_t session, uint8_t* key, uint8_t* value) {
    Controller().GetFirstEntry(session, key, value);
  }
  void GetLastEntry(int32_t session, uint8_t* key, uint8_t* value) {
    Controller().GetLastEntry(session, key, value);
  }
  // Inner nodes only: 20020 / 20024 on a leaf.
  void InsertChild(int32_t session, const uint8_t* key, TVelKeyPath& path, int32_t child_page);
  void DeleteChild(int32_t session, TVelKeyPath& path, int32_t level, TVelChildRemoval how,
                   const uint8_t* min_key);
  // Raises 20025 when this is an inner node without entries: only the root may be empty,
  // and only as a leaf.
  void CheckNotEmptyInner() const;
  // Raises 20281 when the header does not fit the page: a key size other than the index's,
  // or entries (count x entry size after the header and the extra part) past the data area.
  void CheckShape() const;

 private:
  // The data area follows the page header; both accessors are inline on this hot path.
  uint8_t* Data() const { return page_->Buffer() + page_manager_->HeaderSize(); }
  int32_t GetInt32(int32_t offset) const;
  void PutInt32(int32_t offset, int32_t value);
  uint16_t GetUInt16(int32_t offset) const;
  void PutUInt16(int32_t offset, uint16_t value);

  TVelPageManager* page_manager_;
  TVelBTreeKeyRef* key_ref_;
  TVelBTreeLeafController leaf_;
  TVelBTreeNodeController node_;
};

}  // namespace vel
