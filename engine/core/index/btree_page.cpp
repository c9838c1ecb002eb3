/*
 * Stores one B-tree node per page and does the searching, inserting, deleting, splitting and
 * merging on it. A leaf holds keys with record values, an inner node holds separators with child
 * page numbers, and a controller for either kind works on the same page object. Calls recurse from
 * the root through Child, and inner nodes push their page and position onto the key path before
 * descending. Splits and merges climb back to the parents through that path, so it must describe
 * the descent just made. Nodes of one level are linked both ways by page number, with -1 at the
 * ends.
 */
#include "engine/core/index/btree_page.h"

#include <algorithm>
#include <cstring>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

#include "engine/core/base/coding.h"
#include "engine/core/base/error_codes.h"
#include "engine/core/base/memory_manager.h"
#include "engine/core/base/vel_exception.h"
#include "engine/core/pages/page_manager.h"

namespace vel {

namespace {

// A key-sized scratch buffer that stays on the stack for ordinary keys.
class KeyBuffer {
 public:
  // Sizes up to 512 bytes use the array inside the object, larger ones the vector. Because data_
  // may point into the object itself, a KeyBuffer has to stay where it was built and must not be
  // copied.
  explicit KeyBuffer(int32_t size) {
    if (size > static_cast<int32_t>(sizeof(local_))) {
      heap_.resize(static_cast<size_t>(size));
      data_ = heap_.data();
    } else {
      data_ = local_;
    }
    // The clamp matters because a negative size would turn into a huge size_t and clear far past
    // the buffer.
    std::memset(data_, 0, static_cast<size_t>(std::max(size, 0)));
  }
  uint8_t* data() { return data_; }

 private:
  uint8_t local_[512];
  std::vector<uint8_t> heap_;
  uint8_t* data_;
};

[[noreturn]] void RaiseIntegrity(TVelErrorCode code, int32_t page, int32_t entry) {
  RaiseFmt(code, {page, entry});
}

}  // namespace

void TVelBTreeNodeReleaser::operator()(TVelBTreePage* node) const {
  delete node;  // the node's pin releases its page
}

// A walk along the leaf chain cannot visit more distinct pages than the page manager's bound, so a
// walk that takes more steps must be going round in a loop. The limit is at least 1, so that a
// single page can be visited even when the bound is 0.
LeafWalkGuard::LeafWalkGuard(TVelPageManager& page_manager)
    : limit_(std::max<int64_t>(page_manager.PageCountBound(), 1)) {}

// To be called once per page visited. With a limit of 5, the fifth step still passes and the sixth
// raises, naming the page the walk had come to.
void LeafWalkGuard::Step(int32_t page_no) {
  if (++steps_ > limit_) {
    RaiseFmt(kErrIndexPageChainLoops, {page_no});
  }
}

// Checks both ends of a sibling link: after going forward from page 7 to page 9, page 9 must name
// 7 as its previous page. The error names the page the walk came from and the position there, not
// the page reached.
void CheckLinkBack(int32_t from_page, int32_t position, const TVelBTreePage& reached,
                   bool forward) {
  const int32_t back = forward ? reached.GetPrevious() : reached.GetNext();
  if (back == from_page) return;
  RaiseFmt(forward ? kErrIndexNextLink : kErrIndexPriorLink, {from_page, position});
}

// ---------------------------------------------------------------------------------------
// TVelBTreePage

namespace {

// Freed node blocks of this thread, reused by the next node. Under AddressSanitizer a block
// on the list stays poisoned, so a node used after its release is still reported.
struct NodeBlockList {
  // Caps the memory an idle thread keeps back: a block released while 64 are already listed goes
  // to the heap.
  static constexpr int kMaxBlocks = 64;
  void* blocks[kMaxBlocks];
  int count = 0;
  bool closed = false;  // the thread is ending: blocks go straight back to the heap

  ~NodeBlockList() {
    for (int i = 0; i < count; ++i) {
#if defined(__SANITIZE_ADDRESS__)
      ASAN_UNPOISON_MEMORY_REGION(blocks[i], sizeof(TVelBTreePage));
#endif
      ::operator delete(blocks[i]);
    }
    // With a count of 0, operator new no longer hands out the blocks just freed, and the closed
    // flag stops operator delete from listing new ones, so nodes may still come and go while the
    // thread ends.
    count = 0;
    closed = true;
  }
};

// Each thread has its own list, so no lock is needed. A node released on another thread than the
// one that made it simply joins the releasing thread's list.
thread_local NodeBlockList node_blocks;

}  // namespace

// Takes the most recently freed block first. The size test sends an object of another size, such
// as one of a larger derived class, to the heap, because the listed blocks fit a TVelBTreePage
// exactly.
void* TVelBTreePage::operator new(size_t size) {
  if (size == sizeof(TVelBTreePage) && node_blocks.count > 0) {
    void* block = node_blocks.blocks[--node_blocks.count];
#if defined(__SANITIZE_ADDRESS__)
    ASAN_UNPOISON_MEMORY_REGION(block, sizeof(TVelBTreePage));
#endif
    return block;
  }
  return ::operator new(size);
}

// The size must pass the same test as in operator new, since whatever is listed here will be
// handed out as a block for a TVelBTreePage.
void TVelBTreePage::operator delete(void* memory, size_t size) {
  if (!memory) return;
  if (size == sizeof(TVelBTreePage) && !node_blocks.closed &&
      node_blocks.count < NodeBlockList::kMaxBlocks) {
#if defined(__SANITIZE_ADDRESS__)
    ASAN_POISON_MEMORY_REGION(memory, sizeof(TVelBTreePage));
#endif
    node_blocks.blocks[node_blocks.count++] = memory;
    return;
  }
  ::operator delete(memory);
}

// Both controllers are bound from the start because a page can change kind while this object is
// held: SplitRoot turns a leaf into an inner node, and ShrinkRoot can turn an inner root back into
// a leaf.
TVelBTreePage::TVelBTreePage(TVelPageManager* page_manager, TVelBTreeKeyRef* key_ref)
    : page_manager_(page_manager), key_ref_(key_ref), leaf_(this), node_(this) {}

TVelBTreeNode TVelBTreePage::Open(TVelPageManager* page_manager, TVelBTreeKeyRef* key_ref,
                                  int32_t session, int32_t page_no) {
  TVelBTreeNode node(new TVelBTreePage(page_manager, key_ref));
  node->HoldPage(page_manager->GetPage(session, page_no, ptTableIndex));
  // A page as the file holds it is checked before any entry is read from it; a page this
  // session changed was made by the tree itself (and may hold one entry over while it
  // splits).
  if (!node->Page()->dirty) node->CheckShape();
  return node;
}

// Gives back an empty node, which the caller has to test for, when the page is not remembered, has
// been freed or now has another type. A remembered page that is present but malformed still raises
// through CheckShape.
TVelBTreeNode TVelBTreePage::OpenRemembered(TVelPageManager* page_manager, TVelBTreeKeyRef* key_ref,
                                            int32_t session, int32_t page_no) {
  TVelPagePin page = page_manager->GetRememberedPage(session, page_no, kAnyPageType, nullptr);
  if (!page || page->ChangeCounter() == kFreedChangeCounter || page->PageType() != ptTableIndex)
    return TVelBTreeNode();
  TVelBTreeNode node(new TVelBTreePage(page_manager, key_ref));
  node->HoldPage(std::move(page));
  if (!node->Page()->dirty) node->CheckShape();
  return node;
}

// The page's key size must equal the key reference's, because entries are addressed and copied
// with the page's size while scratch buffers are allocated with the reference's. A larger size in
// the page would make GetFirstEntry write past such a buffer.
void TVelBTreePage::CheckShape() const {
  // In 64 bits: a damaged count and key size must not overflow into a small offset.
  const int64_t entries_end = static_cast<int64_t>(kHeaderSize) + GetExtraLength() +
                              static_cast<int64_t>(GetCount()) * GetEntrySize();
  if (GetKeySize() != key_ref_->KeySize || entries_end > page_->DataSize()) {
    RaiseFmt(kErrIndexPageIsDamaged,
             {page_->page_no, GetCount(), static_cast<int32_t>(GetKeySize())});
  }
}

// The new node has a cleared header and no entry layout yet. Before entries are placed, the caller
// has to give it one, either by CopyEntriesFrom, which brings the source's header along, or by
// InitRootLeaf.
TVelBTreeNode TVelBTreePage::Create(TVelPageManager* page_manager, TVelBTreeKeyRef* key_ref,
                                    int32_t session) {
  TVelBTreeNode node(new TVelBTreePage(page_manager, key_ref));
  node->HoldPage(page_manager->AddNewPage(session, ptTableIndex));
  node->ClearHeader();
  return node;
}

TVelBTreeNode TVelBTreePage::NewNodePage(int32_t session) const {
  return Create(page_manager_, key_ref_, session);
}
TVelBTreeNode TVelBTreePage::GetNodePage(int32_t session, int32_t page_no) const {
  return Open(page_manager_, key_ref_, session, page_no);
}
void TVelBTreePage::FreeNodePage(int32_t session, int32_t page_no) const {
  page_manager_->MarkPageFreed(session, page_no);
}

// Header numbers and child page numbers are kept in little-endian order in the page, so they read
// the same on a machine of either byte order.
int32_t TVelBTreePage::GetInt32(int32_t offset) const {
  int32_t v;
  v = DecodeLE<decltype(v)>(Data() + offset);
  return v;
}
void TVelBTreePage::PutInt32(int32_t offset, int32_t value) { EncodeLE(Data() + offset, value); }
uint16_t TVelBTreePage::GetUInt16(int32_t offset) const {
  uint16_t v;
  v = DecodeLE<decltype(v)>(Data() + offset);
  return v;
}
void TVelBTreePage::PutUInt16(int32_t offset, uint16_t value) { EncodeLE(Data() + offset, value); }

// The links need -1 after the clearing, because a zero left there would be followed as a link to
// page 0.
void TVelBTreePage::ClearHeader() {
  uint8_t* d = Data();
  std::memset(d, 0, kHeaderSize);
  SetPrevious(-1);
  SetNext(-1);
}

// Also used by ShrinkRoot on a root that has lost its last child. The count is 0 from ClearHeader,
// and the key size has to be written because CheckShape compares it when the page is next opened
// from the file.
void TVelBTreePage::InitRootLeaf() {
  ClearHeader();
  SetRoot(true);
  SetLeaf(true);
  Data()[10] = 1;
  SetKeySize(static_cast<uint16_t>(key_ref_->KeySize));
}

// The leaf flag decides the value size and with it the entry size. Changing the flag therefore
// reinterprets whatever entries the page holds, so they must be moved out or dropped around such a
// change.
int32_t TVelBTreePage::GetValueSize() const {
  return IsLeaf() ? key_ref_->ValueSize : kInnerValueSize;
}

// For example, a key of 20 bytes with a value of 8 takes 28 bytes, plus TVelRecordID::kStoredSize
// when the page also stores record IDs.
int32_t TVelBTreePage::GetEntrySize() const {
  return GetKeySize() + GetValueSize() + (HasRecordIDs() ? TVelRecordID::kStoredSize : 0);
}

int32_t TVelBTreePage::GetChildPage(int32_t position) const {
  int32_t v;
  v = DecodeLE<decltype(v)>(GetValueAddress(position));
  return v;
}

void TVelBTreePage::SetKey(int32_t position, const uint8_t* key) {
  std::memcpy(GetKeyAddress(position), key, GetKeySize());
}
// Reads as many bytes as the node's kind asks for: a record value in a leaf, a child page number
// in an inner node. The caller must pass a pointer to the matching type.
void TVelBTreePage::SetValue(int32_t position, const void* value) {
  std::memcpy(GetValueAddress(position), value, static_cast<size_t>(GetValueSize()));
}

// Copies the source's header as well, so this node takes over its kind, key size, root flag and
// sibling links. Callers must afterwards correct the flag and the links wherever they should
// differ.
void TVelBTreePage::CopyEntriesFrom(const TVelBTreePage& source, int32_t first, int32_t n) {
  const int32_t header = GetEntriesOffset();
  std::memcpy(Data(), source.Data(), static_cast<size_t>(header));
  const int32_t e = source.GetEntrySize();
  MoveBytes(source.GetKeyAddress(first), Data() + header, static_cast<int64_t>(n) * e);
  // Replaces the count that came with the header, which was that of the whole source node.
  SetCount(n);
}

// Both nodes must be of the same kind, as the bytes are moved with this node's entry size. The
// space is not checked here: TryMergeWith has asked CanMergeInto before.
void TVelBTreePage::AppendEntriesFrom(const TVelBTreePage& source, int32_t first, int32_t n) {
  const int32_t e = GetEntrySize();
  MoveBytes(source.GetKeyAddress(first), GetKeyAddress(GetCount()), static_cast<int64_t>(n) * e);
  SetCount(GetCount() + n);
}

void TVelBTreePage::PrependEntriesFrom(const TVelBTreePage& source, int32_t first, int32_t n) {
  const int32_t e = GetEntrySize();
  // The node's own entries move up first, or the incoming ones would overwrite them. With 5
  // entries here and 4 coming in, the old ones go to positions 4 to 8 and the new ones to 0 to 3.
  MoveBytes(GetKeyAddress(0), GetKeyAddress(n), static_cast<int64_t>(GetCount()) * e);
  MoveBytes(source.GetKeyAddress(first), GetKeyAddress(0), static_cast<int64_t>(n) * e);
  SetCount(GetCount() + n);
}

// Makes room for the one entry by which a node may exceed its page between InsertEntryAt and the
// split that follows.
void TVelBTreePage::GrowBuffer() { ReallocBuffer(PageSize() + GetEntrySize()); }

bool TVelBTreePage::Seek(int32_t session, bool forward, TVelKeyPath& path, uint8_t kind,
                         const uint8_t* key) {
  CheckNotEmptyInner();
  // An empty leaf is legal, since an empty tree is a root leaf without entries, and there is
  // nothing to find in it. An inner node without children has been refused on the line before.
  if (GetCount() == 0) return false;
  return Controller().Seek(session, forward, path, kind, key);
}

// Child entries exist only in inner nodes, so reaching a leaf here means that the path does not
// match the tree, and the call raises before anything is changed.
void TVelBTreePage::InsertChild(int32_t session, const uint8_t* key, TVelKeyPath& path,
                                int32_t child_page) {
  if (IsLeaf()) Raise(kErrInternalIndexErrorInsertChild);
  node_.InsertChild(session, key, path, child_page);
}

void TVelBTreePage::DeleteChild(int32_t session, TVelKeyPath& path, int32_t level,
                                TVelChildRemoval how, const uint8_t* min_key) {
  if (IsLeaf()) Raise(kErrInternalIndexErrorDeleteChild);
  node_.DeleteChild(session, path, level, how, min_key);
}

// Inner nodes keep at least one child: an emptied one is unlinked by RemoveEmptyNode, and an
// emptied root becomes a leaf in ShrinkRoot. Code that goes to child 0 or to the last child relies
// on this.
void TVelBTreePage::CheckNotEmptyInner() const {
  if (!IsLeaf() && GetCount() == 0) Raise(kErrIndexErrorPageIsCheckNotEmptyInner);
}

// ---------------------------------------------------------------------------------------
// TVelBTreePageController: shared node operations

uint8_t* TVelBTreePageController::GetKey(int32_t position) const {
  return node_->GetKeyAddress(position);
}
uint8_t* TVelBTreePageController::GetValue(int32_t position) const {
  return node_->GetValueAddress(position);
}

// The result is positive when the given key sorts after the entry, negative when it sorts before.
// Callers that pass resolve as false want a comparison of the stored bytes alone.
int32_t TVelBTreePageController::CompareKeyAt(bool resolve, int32_t session, int32_t position,
                                              const uint8_t* key) {
  return node_->KeyRef()->CompareKeys(key, GetKey(position), GetValue(position), nullptr, session,
                                      resolve);
}

int32_t TVelBTreePageController::CompareRecordID(const void* record_id, int32_t position) const {
  return CompareKeyValues(record_id, GetValue(position), node_->KeyRef()->ValueSize);
}

// Binary search over the positions from low on. On a miss it returns the position where the key
// would be inserted, which can equal the count. Inner nodes pass low as 1, because their separator
// 0 is not a real key: in a node with a single child the loop then does not run and 1 comes back.
int32_t TVelBTreePageController::SearchNode(bool resolve, int32_t session, int32_t mode,
                                            int32_t& result, int32_t low, const void* record_id,
                                            const uint8_t* key) {
  const int32_t count = node_->GetCount();
  if (count == 0) {
    result = snrEmpty;
    return 0;
  }
  // The node is not changed while it is searched: its layout is read once.
  const uint8_t* base = node_->GetKeyAddress(0);
  const int32_t entry_size = node_->GetEntrySize();
  const int32_t key_size = node_->GetKeySize();
  TVelBTreeKeyRef* ref = node_->KeyRef();
  auto compare_at = [&](int32_t position) {
    const uint8_t* entry = base + static_cast<ptrdiff_t>(position) * entry_size;
    return ref->CompareKeys(key, entry, entry + key_size, nullptr, session, resolve);
  };
  int32_t lo = low;
  int32_t hi = count - 1;
  while (lo <= hi) {
    const int32_t mid = (lo + hi) / 2;
    int32_t c = compare_at(mid);
    // Equal keys are ordered by record ID, so a given ID decides the tie. How it is compared
    // depends on the kind of node: a leaf looks at its own value, an inner node at the first entry
    // of the child.
    if (c == 0 && record_id) c = CompareRecordIDAt(resolve, session, mid, record_id, key);
    if (c < 0) {
      hi = mid - 1;
    } else if (c > 0) {
      lo = mid + 1;
    } else {
      result = snrFound;
      int32_t p = mid;
      // The binary search may land anywhere in a run of equal keys, so the walk goes to the wanted
      // end of the run. It compares keys alone and leaves the run's record IDs aside.
      if (mode == snmFirst) {
        while (p - 1 >= low && compare_at(p - 1) == 0) --p;
      } else if (mode == snmLast) {
        while (p + 1 <= count - 1 && compare_at(p + 1) == 0) ++p;
      }
      return p;
    }
  }
  result = snrNotFound;
  return lo;
}

// Worked sizes: with 1000 data bytes, entries starting at 40 and 96 bytes each, 10 entries fill
// the page exactly. With 9 entries there is room for one more, with 10 there is not.
bool TVelBTreePageController::HasRoom() const {
  return (node_->GetCount() + 1) * node_->GetEntrySize() + node_->GetEntriesOffset() <=
         node_->DataSize();
}
// True only after InsertEntryAt has grown the buffer. With the sizes above, 11 entries need 1096
// of 1000 bytes, and the split leaves 5 and 6.
bool TVelBTreePageController::IsOverfull() const {
  return node_->GetCount() * node_->GetEntrySize() + node_->GetEntriesOffset() > node_->DataSize();
}
// Half of the 960 bytes for entries is 480, so 4 entries (384 bytes) are too few and 5 are enough.
// Both halves of a split therefore start out above the limit.
bool TVelBTreePageController::IsUnderfull() const {
  return node_->GetCount() * node_->GetEntrySize() <
         (node_->DataSize() - node_->GetEntriesOffset()) / 2;
}
// Tells in advance whether the node can lose an entry and still not be underfull: with the same
// sizes 6 entries can, 5 cannot. A node that would become empty is ruled out separately.
bool TVelBTreePageController::KeepsHalfWithoutOne() const {
  const int32_t left = node_->GetCount() - 1;
  return left > 0 &&
         left * node_->GetEntrySize() >= (node_->DataSize() - node_->GetEntriesOffset()) / 2;
}
bool TVelBTreePageController::CanMergeInto(const TVelBTreePage& sibling) const {
  // Nothing moves out of an empty node, so it always leaves, whatever the sibling holds.
  if (node_->GetCount() == 0) return true;
  // The comparison is strict, so a merge that would fill the page to the last byte is refused.
  // With the sizes above 4 and 5 entries merge, 4 and 6 do not, and the next insert does not split
  // the result at once.
  return (node_->GetCount() + sibling.GetCount()) * node_->GetEntrySize() +
             node_->GetEntriesOffset() <
         sibling.DataSize();
}

// A position equal to the count appends. The key must not point into this node, because growing
// the buffer and shifting the entries both move its bytes. The node may be one entry over
// afterwards, so callers follow up with IsOverfull and Split.
void TVelBTreePageController::InsertEntryAt(const uint8_t* key, const void* value,
                                            int32_t position) {
  if (!HasRoom()) node_->GrowBuffer();
  const int32_t count = node_->GetCount();
  const int32_t e = node_->GetEntrySize();
  if (position < count) {
    MoveBytes(GetKey(position), GetKey(position + 1), static_cast<int64_t>(count - position) * e);
  }
  uint8_t* k = GetKey(position);
  // Without a key the separator stays zeroed. That is how SplitRoot enters the leftmost child,
  // whose separator is skipped by searches.
  std::memset(k, 0, node_->GetKeySize());
  if (key) std::memcpy(k, key, node_->GetKeySize());
  node_->SetCount(count + 1);
  node_->SetValue(position, value);
}

// Removes the entry from this node alone. If it was the first one, the separator above now lies
// below the node's first key, which is allowed: a separator is a lower bound for its subtree, not
// a copy of its first key.
void TVelBTreePageController::DeleteEntryAt(int32_t position) {
  const int32_t count = node_->GetCount();
  if (count == 0) Raise(kErrIndexErrorPageIsCheckNotEmptyInner);
  const int32_t e = node_->GetEntrySize();
  if (position + 1 < count) {
    MoveBytes(GetKey(position + 1), GetKey(position),
              static_cast<int64_t>(count - position - 1) * e);
  }
  node_->SetCount(count - 1);
}

void TVelBTreePageController::PushSelf(TVelKeyPath& path, int32_t position) const {
  path.PushLevel(node_->PageNo(), position, node_->GetCount());
}

// The root is split in a way of its own because it has no parent to take a new separator and its
// page number must not change.
void TVelBTreePageController::Split(int32_t session, TVelKeyPath& path) {
  if (node_->IsRoot()) {
    SplitRoot(session, path);
  } else {
    SplitNode(session, path);
  }
}

// Keeps the lower half in place, so the parent's entry for this page stays valid, and moves the
// upper half to a new page on the right. With 11 entries, 0 to 4 stay and 5 to 10 move.
void TVelBTreePageController::SplitNode(int32_t session, TVelKeyPath& path) {
  const int32_t count = node_->GetCount();
  const int32_t h = count / 2;
  TVelBTreeNode right = node_->NewNodePage(session);
  right->CopyEntriesFrom(*node_, h, count - h);
  right->SetNext(node_->GetNext());
  right->SetPrevious(node_->PageNo());
  right->MarkDirty();
  // The old right neighbour must point back to the new page, otherwise CheckLinkBack raises on the
  // next walk across this spot.
  if (right->GetNext() != -1) {
    TVelBTreeNode after = node_->GetNodePage(session, right->GetNext());
    after->SetPrevious(right->PageNo());
    after->MarkDirty();
  }
  node_->SetNext(right->PageNo());
  node_->SetCount(h);
  node_->MarkDirty();
  // The path stands below the parent at this point. Going up one level lets InsertChild read from
  // it where this node sits in the parent, and LevelDown restores it for the caller.
  path.LevelUp();
  TVelBTreeNode parent = node_->GetNodePage(session, path.GetCurrentPage());
  // The first key on the right becomes the separator and goes in just behind this node's entry.
  // The parent may overflow in turn and split by the same route, up to the root.
  parent->InsertChild(session, right->GetKeyAddress(0), path, right->PageNo());
  parent->MarkDirty();
  path.LevelDown();
}

// The root's page keeps its number: its entries move to two new pages and it becomes their parent,
// which makes the tree one level higher. The outer links of the two pages keep the -1 copied from
// the root.
void TVelBTreePageController::SplitRoot(int32_t session, TVelKeyPath& path) {
  const int32_t count = node_->GetCount();
  const int32_t h = count / 2;
  TVelBTreeNode left = node_->NewNodePage(session);
  TVelBTreeNode right = node_->NewNodePage(session);
  left->CopyEntriesFrom(*node_, 0, h);
  right->CopyEntriesFrom(*node_, h, count - h);
  // CopyEntriesFrom has brought the root flag along, and two more roots would be kept out of
  // merges and fail CheckIntegrity.
  left->SetRoot(false);
  right->SetRoot(false);
  left->SetNext(right->PageNo());
  right->SetPrevious(left->PageNo());
  left->MarkDirty();
  right->MarkDirty();
  // The flag changes after the entries are copied out and before the children go in, because the
  // entry size follows from it. The count of 0 drops the old entries, whose layout no longer
  // applies.
  node_->SetLeaf(false);
  node_->SetCount(0);
  // The root's children are reached from level 0 of the path.
  TVelKeyPath root_path;
  root_path.PushLevel(node_->PageNo(), 0, 0);
  root_path.LevelUp();
  // An empty node takes the child at position 0, and a node with one child takes the next at 1, so
  // the order of these two calls puts left in front of right.
  node_->InsertChild(session, nullptr, root_path, left->PageNo());
  node_->InsertChild(session, right->GetKeyAddress(0), root_path, right->PageNo());
  node_->MarkDirty();
  (void)path;
}

bool TVelBTreePageController::FindEntryInLeaf(int32_t session, const uint8_t* key,
                                              int32_t& position, const void* record_id) {
  const int32_t count = node_->GetCount();
  if (key) {
    int32_t result;
    // The record ID guides the binary search, and snmFirst then backs up to the start of the run
    // of equal keys. The loop below walks on from there to the entry with this ID, and the
    // position is set only when it is found.
    int32_t p = SearchNode(true, session, snmFirst, result, 0, record_id, key);
    if (result != snrFound) return false;
    // SearchNode with the record ID lands on the very entry; the walk covers stores whose
    // equal keys are not in record-ID order.
    while (CompareRecordID(record_id, p) != 0) {
      ++p;
      if (p >= count || CompareKeyAt(false, -1, p, key) != 0) return false;
    }
    position = p;
    return true;
  }
  // Without a key the order of the entries is of no help, so every value in the leaf is compared
  // until the record ID turns up.
  for (int32_t p = 0; p < count; ++p) {
    if (CompareRecordID(record_id, p) == 0) {
      position = p;
      return true;
    }
  }
  return false;
}

// Finds the first matching entry in ascending order. For the keys 10, 20, 20, 30 and the key 20,
// kinds 0, 2 and 4 give position 0, kinds 1 and 5 give 1, and kind 3 gives 3. An unknown kind
// finds nothing.
bool TVelBTreePageController::SeekForward(int32_t session, TVelKeyPath& path, uint8_t kind,
                                          const uint8_t* key) {
  const int32_t count = node_->GetCount();
  int32_t result = 0;
  int32_t q = 0;
  bool f = false;
  switch (kind) {
    case 0:
      q = 0;
      f = true;
      break;
    case 1:
      q = SearchNode(true, session, snmFirst, result, 0, nullptr, key);
      f = result == snrFound;
      break;
    case 2:
      q = 0;
      // Matching entries lie below the key, so if there are any, the first entry of the node is
      // one. The search only has to show that something stands in front of the key.
      f = SearchNode(true, session, snmFirst, result, 0, nullptr, key) - 1 >= 0;
      break;
    case 3:
      q = SearchNode(true, session, snmLast, result, 0, nullptr, key);
      if (result == snrFound) ++q;
      f = q < count;
      break;
    case 4: {
      q = 0;
      int32_t p = SearchNode(true, session, snmFirst, result, 0, nullptr, key);
      if (result != snrFound) --p;
      f = p >= 0;
      break;
    }
    case 5:
      q = SearchNode(true, session, snmFirst, result, 0, nullptr, key);
      f = q < count;
      break;
    default:
      return false;
  }
  // The path gains a level only on success, so after a failure SeekInChildren has just its own
  // level to take off.
  if (f) PushSelf(path, q);
  return f;
}

// The mirror image of SeekForward: the last matching entry in ascending order. For the keys 10,
// 20, 20, 30 and the key 20, kinds 0, 3 and 5 give position 3, kinds 1 and 4 give 2, and kind 2
// gives 0.
bool TVelBTreePageController::SeekBackward(int32_t session, TVelKeyPath& path, uint8_t kind,
                                           const uint8_t* key) {
  const int32_t count = node_->GetCount();
  int32_t result = 0;
  int32_t q = 0;
  bool f = false;
  switch (kind) {
    case 0:
      q = count - 1;
      f = true;
      break;
    case 1:
      q = SearchNode(true, session, snmLast, result, 0, nullptr, key);
      f = result == snrFound;
      break;
    case 2:
      q = SearchNode(true, session, snmFirst, result, 0, nullptr, key) - 1;
      f = q >= 0;
      break;
    case 3: {
      q = count - 1;
      int32_t p = SearchNode(true, session, snmLast, result, 0, nullptr, key);
      if (result == snrFound) ++p;
      f = p < count;
      break;
    }
    case 4:
      q = SearchNode(true, session, snmLast, result, 0, nullptr, key);
      if (result != snrFound) --q;
      f = q >= 0;
      break;
    case 5:
      q = count - 1;
      // Any of the equal entries will do here, as the question is only whether some entry is not
      // below the key. The last entry of the node is then the answer.
      f = SearchNode(true, session, snmAny, result, 0, nullptr, key) < count;
      break;
    default:
      return false;
  }
  if (f) PushSelf(path, q);
  return f;
}

// Tries the left neighbour first, then the right. The neighbours come from the level's links and
// may hang under another parent, which DeleteChild allows for when it repairs separators.
bool TVelBTreePageController::TryMerge(int32_t session, TVelKeyPath& path, int32_t level) {
  if (node_->IsRoot()) return false;
  if (node_->GetPrevious() != -1 && TryMergeWith(session, node_->GetPrevious(), path, level)) {
    return true;
  }
  return node_->GetNext() != -1 && TryMergeWith(session, node_->GetNext(), path, level);
}

bool TVelBTreePageController::TryMergeWith(int32_t session, int32_t sibling_page, TVelKeyPath& path,
                                           int32_t level) {
  TVelBTreeNode sibling = node_->GetNodePage(session, sibling_page);
  if (!CanMergeInto(*sibling)) return false;
  if (node_->GetCount() == 0) {
    // RemoveEmptyNode opens both neighbours itself to relink them, so this handle is given up
    // first.
    sibling.reset();
    RemoveEmptyNode(session, path, level, false);
  } else if (node_->GetPrevious() == sibling_page) {
    MergeIntoPrevious(session, *sibling, path, level);
  } else {
    MergeIntoNext(session, *sibling, path, level);
  }
  return true;
}

void TVelBTreePageController::MergeIntoPrevious(int32_t session, TVelBTreePage& sibling,
                                                TVelKeyPath& path, int32_t level) {
  // The neighbour behind is relinked while this node still knows both of its links.
  if (node_->GetNext() != -1) {
    TVelBTreeNode after = node_->GetNodePage(session, node_->GetNext());
    after->SetPrevious(node_->GetPrevious());
    after->MarkDirty();
  }
  // Separator 0 becomes a compared separator in the sibling: make it a real key.
  if (!node_->IsLeaf()) node_->GetFirstKey(session, GetKey(0));
  sibling.AppendEntriesFrom(*node_, 0, node_->GetCount());
  sibling.SetNext(node_->GetNext());
  sibling.MarkDirty();
  node_->FreeNodePage(session, node_->PageNo());
  TVelBTreeNode parent = node_->GetNodePage(session, path.At(level - 1).page);
  // The parent must learn that the keys went left. If this node was its first child, the previous
  // subtree has grown past the separator between the two, which has to be raised.
  parent->DeleteChild(session, path, level - 1, TVelChildRemoval::kIntoPrevious, nullptr);
}

void TVelBTreePageController::MergeIntoNext(int32_t session, TVelBTreePage& sibling,
                                            TVelKeyPath& path, int32_t level) {
  KeyBuffer min_key(node_->GetKeySize());
  // The lowest key is fetched before anything moves, because for an inner node it is found by
  // descending through children that are about to belong to the sibling.
  node_->GetFirstKey(session, min_key.data());
  if (node_->GetPrevious() != -1) {
    TVelBTreeNode before = node_->GetNodePage(session, node_->GetPrevious());
    before->SetNext(node_->GetNext());
    before->MarkDirty();
  }
  // The sibling's entry 0 ends up behind the entries put in front of it, where searches do compare
  // its separator. It therefore gets the real first key of its subtree now.
  if (!sibling.IsLeaf()) sibling.GetFirstKey(session, sibling.GetKeyAddress(0));
  sibling.PrependEntriesFrom(*node_, 0, node_->GetCount());
  sibling.SetPrevious(node_->GetPrevious());
  sibling.MarkDirty();
  node_->FreeNodePage(session, node_->PageNo());
  TVelBTreeNode parent = node_->GetNodePage(session, path.At(level - 1).page);
  parent->DeleteChild(session, path, level - 1, TVelChildRemoval::kIntoNext, min_key.data());
}

// Unlinks the node from its level, frees its page and has the parent drop the entry. With
// pending_left_repair the parent is told kIntoPrevious, so that a separator still waiting to be
// raised is taken care of higher up once the empty node is gone.
void TVelBTreePageController::RemoveEmptyNode(int32_t session, TVelKeyPath& path, int32_t level,
                                              bool pending_left_repair) {
  if (node_->GetPrevious() != -1) {
    TVelBTreeNode before = node_->GetNodePage(session, node_->GetPrevious());
    before->SetNext(node_->GetNext());
    before->MarkDirty();
  }
  if (node_->GetNext() != -1) {
    TVelBTreeNode after = node_->GetNodePage(session, node_->GetNext());
    after->SetPrevious(node_->GetPrevious());
    after->MarkDirty();
  }
  node_->FreeNodePage(session, node_->PageNo());
  TVelBTreeNode parent = node_->GetNodePage(session, path.At(level - 1).page);
  parent->DeleteChild(
      session, path, level - 1,
      pending_left_repair ? TVelChildRemoval::kIntoPrevious : TVelChildRemoval::kEmpty, nullptr);
}

// Called after an entry has gone. Being at least half full is an aim rather than an invariant:
// when neither neighbour can take the entries, the node stays as it is. Merging removes an entry
// from the parent, which then rebalances itself in the same way.
void TVelBTreePageController::Rebalance(int32_t session, TVelKeyPath& path, int32_t level) {
  if (node_->IsRoot()) {
    // A root may be as small as it likes, but an inner root with a single child only adds a level
    // to every descent.
    if (!node_->IsLeaf() && node_->GetCount() <= 1) node_->NodeController().ShrinkRoot(session);
    node_->MarkDirty();
    return;
  }
  if (node_->GetCount() > 0 && !IsUnderfull()) {
    node_->MarkDirty();
    return;
  }
  if (node_->GetCount() == 0) {
    RemoveEmptyNode(session, path, level, false);
    return;
  }
  if (!TryMerge(session, path, level)) node_->MarkDirty();
}

// ---------------------------------------------------------------------------------------
// Leaf controller

int32_t TVelBTreeLeafController::CompareRecordIDAt(bool, int32_t, int32_t position,
                                                   const void* record_id, const uint8_t*) {
  return CompareRecordID(record_id, position);
}

// The value takes part in the search as record ID, which keeps equal keys in record-ID order. The
// leaf is added to the path only when it did not split; after a split the path ends above it.
void TVelBTreeLeafController::Insert(int32_t session, const uint8_t* key, TVelKeyPath& path,
                                     const void* value) {
  int32_t result;
  const int32_t p = SearchNode(true, session, snmAny, result, 0, value, key);
  InsertEntryAt(key, value, p);
  if (IsOverfull()) {
    Split(session, path);
  } else {
    node_->MarkDirty();
    PushSelf(path, p);
  }
}

bool TVelBTreeLeafController::Delete(int32_t session, const uint8_t* key, TVelKeyPath& path,
                                     const void* value) {
  int32_t p;
  if (!FindEntryInLeaf(session, key, p, value)) return false;
  DeleteEntryAt(p);
  // The path holds the inner nodes passed on the way down but not this leaf, so the number of its
  // levels is the leaf's own level and the parent stands one below that.
  Rebalance(session, path, path.LevelCount());
  return true;
}

void TVelBTreeLeafController::FreePages(int32_t session, bool keep_root) {
  if (!(node_->IsRoot() && keep_root)) node_->FreeNodePage(session, node_->PageNo());
}

void TVelBTreeLeafController::CheckIntegrity(int32_t session, TVelKeyPath&) {
  (void)session;
  // When columns are stored cut off, equal stored bytes may belong to different keys, so nothing
  // can be demanded of the record IDs. With whole keys, equal neighbours must have rising IDs,
  // which also catches an entry held twice.
  const bool whole_keys = !node_->KeyRef()->HasTruncatedColumns();
  for (int32_t i = 0; i + 1 < node_->GetCount(); ++i) {
    const int32_t c = CompareKeyAt(false, -1, i + 1, GetKey(i));
    const int32_t d = CompareRecordID(GetValue(i), i + 1);
    if (c > 0 || (whole_keys && c == 0 && d >= 0))
      RaiseIntegrity(kErrIndexIntegrityViolatedPageNo, node_->PageNo(), i);
  }
}

bool TVelBTreeLeafController::FindRecord(int32_t session, const uint8_t* key, TVelKeyPath& path,
                                         const void* value) {
  int32_t p;
  if (!FindEntryInLeaf(session, key, p, value)) return false;
  PushSelf(path, p);
  return true;
}

// Records where the entry is or where it would be inserted. The position can equal the count, so
// it does not have to name an existing entry.
void TVelBTreeLeafController::Place(int32_t session, const uint8_t* key, TVelKeyPath& path,
                                    const void* value) {
  int32_t result;
  PushSelf(path, SearchNode(true, session, snmAny, result, 0, value, key));
}

bool TVelBTreeLeafController::First(int32_t, TVelKeyPath& path) {
  if (node_->GetCount() == 0) return false;
  PushSelf(path, 0);
  return true;
}

bool TVelBTreeLeafController::Last(int32_t, TVelKeyPath& path) {
  if (node_->GetCount() == 0) return false;
  PushSelf(path, node_->GetCount() - 1);
  return true;
}

bool TVelBTreeLeafController::Seek(int32_t session, bool forward, TVelKeyPath& path, uint8_t kind,
                                   const uint8_t* key) {
  return forward ? SeekForward(session, path, kind, key) : SeekBackward(session, path, kind, key);
}

void TVelBTreeLeafController::GetFirstKey(int32_t, uint8_t* destination) {
  if (node_->GetCount() == 0) Raise(kErrIndexErrorPageIsCheckNotEmptyInner);
  std::memcpy(destination, GetKey(0), node_->GetKeySize());
}
void TVelBTreeLeafController::GetLastKey(int32_t, uint8_t* destination) {
  if (node_->GetCount() == 0) Raise(kErrIndexErrorPageIsCheckNotEmptyInner);
  std::memcpy(destination, GetKey(node_->GetCount() - 1), node_->GetKeySize());
}
void TVelBTreeLeafController::GetFirstEntry(int32_t, uint8_t* key, uint8_t* value) {
  if (node_->GetCount() == 0) Raise(kErrIndexErrorPageIsCheckNotEmptyInner);
  std::memcpy(key, GetKey(0), node_->GetKeySize());
  std::memcpy(value, GetValue(0), node_->KeyRef()->ValueSize);
}
void TVelBTreeLeafController::GetLastEntry(int32_t, uint8_t* key, uint8_t* value) {
  if (node_->GetCount() == 0) Raise(kErrIndexErrorPageIsCheckNotEmptyInner);
  const int32_t last = node_->GetCount() - 1;
  std::memcpy(key, GetKey(last), node_->GetKeySize());
  std::memcpy(value, GetValue(last), node_->KeyRef()->ValueSize);
}

// ---------------------------------------------------------------------------------------
// Inner-node controller

TVelBTreeNode TVelBTreeNodeController::Child(int32_t session, int32_t position) {
  return node_->GetNodePage(session, node_->GetChildPage(position));
}

// The key is compared again with the child's real first entry, because the separator can lie below
// it after deletions or hold a shortened value. Only if the keys are still equal do the record IDs
// decide. The value must fit the 16 bytes reserved for it.
int32_t TVelBTreeNodeController::CompareRecordIDAt(bool, int32_t session, int32_t position,
                                                   const void* record_id, const uint8_t* key) {
  TVelBTreeKeyRef* ref = node_->KeyRef();
  KeyBuffer first_key(ref->KeySize);
  uint8_t first_value[16] = {};
  Child(session, position)->GetFirstEntry(session, first_key.data(), first_value);
  const int32_t c = ref->CompareKeys(key, first_key.data(), first_value, nullptr, session, true);
  if (c != 0) return c;
  return CompareKeyValues(record_id, first_value, ref->ValueSize);
}

// Picks the last child whose separator is not above the key. With separators 10 and 20 in front of
// children 1 and 2, the key 15 misses at 2 and goes to child 1, 20 is found at 2, and 5 misses at
// 1 and goes to child 0.
int32_t TVelBTreeNodeController::ChildFor(int32_t session, const uint8_t* key, const void* value) {
  node_->CheckNotEmptyInner();
  int32_t result;
  int32_t p = SearchNode(false, session, snmAny, result, 1, value, key);
  if (result != snrFound) --p;
  return p;
}

void TVelBTreeNodeController::Insert(int32_t session, const uint8_t* key, TVelKeyPath& path,
                                     const void* value) {
  const int32_t p = ChildFor(session, key, value);
  // Pushed before the descent, because a split below reads the parent's page and position from the
  // path while the recursion is still running.
  PushSelf(path, p);
  Child(session, p)->Insert(session, key, path, value);
}

bool TVelBTreeNodeController::Delete(int32_t session, const uint8_t* key, TVelKeyPath& path,
                                     const void* value) {
  const int32_t p = ChildFor(session, key, value);
  PushSelf(path, p);
  return Child(session, p)->Delete(session, key, path, value);
}

bool TVelBTreeNodeController::FindRecord(int32_t session, const uint8_t* key, TVelKeyPath& path,
                                         const void* value) {
  const int32_t p = ChildFor(session, key, value);
  PushSelf(path, p);
  return Child(session, p)->FindRecord(session, key, path, value);
}

void TVelBTreeNodeController::Place(int32_t session, const uint8_t* key, TVelKeyPath& path,
                                    const void* value) {
  const int32_t p = ChildFor(session, key, value);
  PushSelf(path, p);
  Child(session, p)->Place(session, key, path, value);
}

// The children go first, since their page numbers are read from this page. keep_root is passed
// down unchanged but spares just the page with the root flag, whose contents are left as they are.
void TVelBTreeNodeController::FreePages(int32_t session, bool keep_root) {
  if (node_->PageNo() == -1) return;
  for (int32_t i = 0; i < node_->GetCount(); ++i) Child(session, i)->FreePages(session, keep_root);
  if (!(node_->IsRoot() && keep_root)) node_->FreeNodePage(session, node_->PageNo());
}

// Checks the children with their links first, then the separators between them. The path holds the
// ancestors, so a page that is already on it would be its own ancestor, and the recursion would
// not end.
void TVelBTreeNodeController::CheckIntegrity(int32_t session, TVelKeyPath& path) {
  const int32_t page = node_->PageNo();
  const int32_t count = node_->GetCount();
  if (count == 0) Raise(kErrIndexErrorPageIsCheckNotEmptyInner);
  if (path.ContainsPage(page)) {
    RaiseFmt(kErrIndexIntegrityViolatedCircular, {page, 0});
  }
  for (int32_t i = 0; i < count; ++i) {
    PushSelf(path, i);
    TVelBTreeNode child = Child(session, i);
    if (child->IsRoot() || child->GetKeySize() != node_->GetKeySize()) {
      RaiseIntegrity(kErrIndexIntegrityViolatedPageNo, page, i);
    }
    // Siblings under one parent must be linked in the order of their entries. Links that lead to a
    // child of another parent are not compared here.
    if (i > 0 && child->GetPrevious() != node_->GetChildPage(i - 1)) {
      RaiseFmt(kErrIndexPriorLink, {page, i});
    }
    if (i < count - 1 && child->GetNext() != node_->GetChildPage(i + 1)) {
      RaiseFmt(kErrIndexNextLink, {page, i});
    }
    child->CheckIntegrity(session, path);
    child.reset();
    path.PopLevel();
  }
  // Every separator from 1 on bounds its neighbours' subtrees; the edges of the node are
  // checked too, so a subtree whose keys crossed into a neighbour under another parent is
  // caught at the ancestor where the two meet.
  TVelBTreeKeyRef* ref = node_->KeyRef();
  const bool whole_keys = !ref->HasTruncatedColumns();
  KeyBuffer last_key(ref->KeySize);
  KeyBuffer first_key(ref->KeySize);
  uint8_t last_value[16] = {};
  uint8_t first_value[16] = {};
  for (int32_t i = 1; i < count; ++i) {
    if (i + 1 < count && CompareKeyAt(false, -1, i + 1, GetKey(i)) > 0) {
      RaiseIntegrity(kErrIndexInnerKeysOutOfOrder, page, i);
    }
    Child(session, i - 1)->GetLastEntry(session, last_key.data(), last_value);
    Child(session, i)->GetFirstEntry(session, first_key.data(), first_value);
    // A separator may equal the last key on its left as well as the first on its right, because a
    // run of equal keys can cross from one child to the next.
    if (CompareKeyAt(false, -1, i, last_key.data()) > 0)
      RaiseIntegrity(kErrIndexSeparatorBelowLeft, page, i);
    if (CompareKeyAt(false, -1, i, first_key.data()) < 0)
      RaiseIntegrity(kErrIndexSeparatorAboveRight, page, i);
    // When such a run crosses over, the record IDs must go on rising from the last entry on the
    // left to the first on the right.
    if (whole_keys &&
        ref->CompareKeys(last_key.data(), first_key.data(), nullptr, nullptr, -1, false) == 0 &&
        CompareKeyValues(last_value, first_value, ref->ValueSize) >= 0) {
      RaiseIntegrity(kErrIndexDuplicateAcrossChildren, page, i);
    }
  }
}

bool TVelBTreeNodeController::First(int32_t session, TVelKeyPath& path) {
  node_->CheckNotEmptyInner();
  PushSelf(path, 0);
  return Child(session, 0)->First(session, path);
}

bool TVelBTreeNodeController::Last(int32_t session, TVelKeyPath& path) {
  node_->CheckNotEmptyInner();
  const int32_t last = node_->GetCount() - 1;
  PushSelf(path, last);
  return Child(session, last)->Last(session, path);
}

// Narrows a seek to the children that can hold a match. With separators 10, 20, 20, 30 before
// children 1 to 4 and the key 20, first is 2 and last is 3: kind 1 searches children 1 to 3, kind
// 2 children 0 and 1, kind 3 children 3 and 4.
void TVelBTreeNodeController::GetChildRange(int32_t session, uint8_t kind, const uint8_t* key,
                                            int32_t& lo, int32_t& hi) {
  (void)session;
  const int32_t count = node_->GetCount();
  lo = 0;
  hi = count - 1;
  if (!key || kind < 1 || kind > 5) return;
  int32_t result = 0;
  // Separators compare without reading records: equal stored prefixes of a cut text
  // column leave the order undecided, so a child under such a separator may hold entries
  // on either side of the key and stays in the range.
  const bool undecided_ties = node_->KeyRef()->HasTruncatedColumns();
  const int32_t first = SearchNode(false, -1, snmFirst, result, 1, nullptr, key);
  const bool found = result == snrFound;
  int32_t last = first;
  if (found) {
    while (last + 1 < count && CompareKeyAt(false, -1, last + 1, key) == 0) ++last;
  }
  switch (kind) {
    case 1:
      // The child in front of the first equal separator is included, since its last entries may
      // equal the key too.
      lo = first - 1;
      hi = found ? last : lo;
      break;
    case 2:
      hi = found && undecided_ties ? last : first - 1;
      break;
    case 3:
      // With whole keys, children before the last equal separator end at the key at the latest, so
      // nothing greater is missed by starting there.
      lo = found ? (undecided_ties ? first - 1 : last) : first - 1;
      break;
    case 4:
      hi = found ? last : first - 1;
      break;
    case 5:
      lo = first - 1;
      break;
  }
  lo = std::clamp(lo, 0, count - 1);
  hi = std::clamp(hi, 0, count - 1);
}

// Tries the children in the direction of the seek, and the first hit is the answer. More than one
// may be needed: separators are just bounds, so the first child in the range may hold no match.
bool TVelBTreeNodeController::SeekInChildren(int32_t session, bool forward, TVelKeyPath& path,
                                             uint8_t kind, const uint8_t* key, int32_t from,
                                             int32_t to) {
  const int32_t lo = std::min(from, to);
  const int32_t hi = std::max(from, to);
  for (int32_t i = forward ? lo : hi; forward ? i <= hi : i >= lo; i += forward ? 1 : -1) {
    PushSelf(path, i);
    if (Child(session, i)->Seek(session, forward, path, kind, key)) return true;
    // Takes back this node's level, so that the next child is tried with a path that shows only
    // its own ancestors.
    path.PopLevel();
  }
  return false;
}

bool TVelBTreeNodeController::Seek(int32_t session, bool forward, TVelKeyPath& path, uint8_t kind,
                                   const uint8_t* key) {
  int32_t lo, hi;
  // Kind 0 puts no condition on the key, so it is withheld here and the range covers all children.
  GetChildRange(session, kind, kind == 0 ? nullptr : key, lo, hi);
  return SeekInChildren(session, forward, path, kind, key, lo, hi);
}

void TVelBTreeNodeController::GetFirstKey(int32_t session, uint8_t* destination) {
  node_->CheckNotEmptyInner();
  Child(session, 0)->GetFirstKey(session, destination);
}
void TVelBTreeNodeController::GetLastKey(int32_t session, uint8_t* destination) {
  node_->CheckNotEmptyInner();
  Child(session, node_->GetCount() - 1)->GetLastKey(session, destination);
}
void TVelBTreeNodeController::GetFirstEntry(int32_t session, uint8_t* key, uint8_t* value) {
  node_->CheckNotEmptyInner();
  Child(session, 0)->GetFirstEntry(session, key, value);
}
void TVelBTreeNodeController::GetLastEntry(int32_t session, uint8_t* key, uint8_t* value) {
  node_->CheckNotEmptyInner();
  Child(session, node_->GetCount() - 1)->GetLastEntry(session, key, value);
}

void TVelBTreeNodeController::InsertChild(int32_t session, const uint8_t* key, TVelKeyPath& path,
                                          int32_t child_page) {
  const int32_t count = node_->GetCount();
  // The new child goes directly behind the one it was split from, whose position the path holds.
  // The count is used while SplitRoot fills the emptied root, as its path stays at position 0.
  const int32_t position = count > 1 ? path.At(path.CurrentLevel()).position + 1 : count;
  InsertEntryAt(key, &child_page, position);
  if (IsOverfull()) {
    Split(session, path);
  } else {
    node_->MarkDirty();
  }
}

// Drops the entry of a child that was merged away or emptied, and keeps the separators around it
// true. The level is this node's place in the path, and the positions stored there must still be
// those of the descent.
void TVelBTreeNodeController::DeleteChild(int32_t session, TVelKeyPath& path, int32_t level,
                                          TVelChildRemoval how, const uint8_t* min_key) {
  const int32_t c = path.At(level).position;
  if (c < 0 || c >= node_->GetCount()) Raise(kErrIndexErrorPageIsCheckNotEmptyInner);
  if (how == TVelChildRemoval::kIntoNext) {
    // The removed child's keys now open the next subtree: lower the separator in front of
    // it, here or in the nearest ancestor where the path is not on its last entry.
    if (c + 1 < node_->GetCount()) {
      // Done before the deletion, while the next child is still at c + 1. If c is 0, that child
      // moves to position 0, where its separator is no longer compared.
      node_->SetKey(c + 1, min_key);
    } else {
      // The keys went to a subtree under another parent. The separator in front of it sits in the
      // lowest ancestor that has an entry behind the path, for there the two subtrees part.
      for (int32_t k = level - 1; k >= 0; --k) {
        TVelBTreeNode ancestor = node_->GetNodePage(session, path.At(k).page);
        const int32_t p = path.At(k).position;
        if (p < ancestor->GetCount() - 1) {
          ancestor->SetKey(p + 1, min_key);
          ancestor->MarkDirty();
          break;
        }
      }
    }
  }
  DeleteEntryAt(c);
  node_->MarkDirty();
  // The first child went into the previous subtree: the separator in front of this
  // subtree must rise to its new first key. An emptied node leaves first and hands the
  // repair up.
  const bool left_repair = how == TVelChildRemoval::kIntoPrevious && c == 0;
  if (node_->IsRoot()) {
    Rebalance(session, path, level);
    return;
  }
  if (node_->GetCount() == 0) {
    RemoveEmptyNode(session, path, level, left_repair);
    return;
  }
  // Suppose the separator is 20, the keys 20 to 24 have moved left and this subtree now begins
  // with 25. A search for 22 would still turn right at 20, so the separator is set to 25.
  if (left_repair) {
    KeyBuffer first_key(node_->GetKeySize());
    node_->GetFirstKey(session, first_key.data());
    for (int32_t k = level - 1; k >= 0; --k) {
      // At position 0 there is no compared separator in front of the subtree, so the climb goes
      // on. If all levels are at position 0, the subtree lies at the left edge of the tree and
      // nothing needs raising.
      if (path.At(k).position >= 1) {
        TVelBTreeNode ancestor = node_->GetNodePage(session, path.At(k).page);
        ancestor->SetKey(path.At(k).position, first_key.data());
        ancestor->MarkDirty();
        break;
      }
    }
  }
  Rebalance(session, path, level);
}

// Pulls the only child up into the root's page, so the root keeps its number and the tree loses a
// level. The loop repeats because the child may itself have had a single child.
void TVelBTreeNodeController::ShrinkRoot(int32_t session) {
  while (!node_->IsLeaf() && node_->GetCount() == 1) {
    TVelBTreeNode child = Child(session, 0);
    node_->CopyEntriesFrom(*child, 0, child->GetCount());
    // The child's header was copied with its entries, so the root flag and the empty links are set
    // again. Its leaf flag is kept on purpose, as it tells the loop and later calls what the root
    // now holds.
    node_->SetRoot(true);
    node_->SetPrevious(-1);
    node_->SetNext(-1);
    node_->MarkDirty();
    node_->FreeNodePage(session, child->PageNo());
  }
  if (!node_->IsLeaf() && node_->GetCount() == 0) {
    // A root without children holds no entries: it is an empty leaf again.
    node_->InitRootLeaf();
    node_->MarkDirty();
  }
}

}  // namespace vel
