/*
 * Keeps a B-tree that maps page numbers to 16-bit values, such as a count of records or an amount
 * of space used. Lookups descend from the root into a key path, and Next, Prior and the value
 * functions work from that path. AddToValue lists a page on its first amount, and
 * SubtractFromValue removes it when nothing is left. The root page number and a hint to the last
 * updated entry are the shared state; operations that may move entries drop the hint first. The
 * record variant adds steps between listed pages and conversion between record numbers and places
 * in a page.
 */
#include "engine/core/index/page_index.h"

#include <algorithm>
#include <cstring>

#include "engine/core/base/coding.h"
#include "engine/core/base/error_codes.h"
#include "engine/core/base/vel_exception.h"
#include "engine/core/index/key_condition.h"
#include "engine/core/pages/page.h"
#include "engine/core/pages/page_manager.h"

namespace vel {

namespace {

// Little-endian, the same form in which the functions below decode a key from a leaf.
void StoreKey(uint8_t key[4], int32_t page_no) { EncodeLE(key, page_no); }

}  // namespace

TVelBTreePageIndex::TVelBTreePageIndex(TVelPageManager* page_manager)
    : key_ref_(std::make_unique<TVelPageKeyRef>()), page_manager_(page_manager) {}

TVelBTreePageIndex::~TVelBTreePageIndex() = default;

// A root page of -1 means there is no tree. The caller chooses the error code, so each operation
// reports the missing root in its own way.
TVelBTreeNode TVelBTreePageIndex::GetRoot(int32_t session, TVelErrorCode missing_root_code) {
  if (root_page_ == -1) Raise(missing_root_code);
  return TVelBTreePage::Open(page_manager_, key_ref_.get(), session, root_page_);
}

TVelBTreeNode TVelBTreePageIndex::GetPage(int32_t session, int32_t page_no) {
  return TVelBTreePage::Open(page_manager_, key_ref_.get(), session, page_no);
}

// Starts with an empty leaf as the root. Only root_page_ is replaced: pages of an earlier tree are
// not released here, so Drop has to come first when there is one.
void TVelBTreePageIndex::CreateRoot(int32_t session) {
  value_hint_ = ValueHint{};
  TVelBTreeNode root = TVelBTreePage::Create(page_manager_, key_ref_.get(), session);
  root->InitRootLeaf();
  root->MarkDirty();
  root_page_ = root->PageNo();
}

void TVelBTreePageIndex::Drop(int32_t session) {
  value_hint_ = ValueHint{};
  GetRoot(session, kErrPageIndexRootMissing)->FreePages(session, false);
  root_page_ = -1;
}

// The root page itself is kept and becomes an empty leaf again, so root_page_ does not change;
// Drop instead gives up the root too.
void TVelBTreePageIndex::Empty(int32_t session) {
  value_hint_ = ValueHint{};
  TVelBTreeNode root = GetRoot(session, kErrPageIndexRootMissing);
  root->FreePages(session, true);
  root->InitRootLeaf();
  root->MarkDirty();
}

bool TVelBTreePageIndex::First(int32_t session, TVelKeyPath& path) {
  TVelBTreeNode root = GetRoot(session, kErrPageIndexRootMissing);
  path.Clear();
  return root->First(session, path);
}

bool TVelBTreePageIndex::Last(int32_t session, TVelKeyPath& path) {
  TVelBTreeNode root = GetRoot(session, kErrPageIndexRootMissingLast);
  path.Clear();
  return root->Last(session, path);
}

// Works like a counter with carry: climbs from the leaf to the first level that has a further
// entry, advances it, and resets the levels below to the start of their right neighbours. From
// position 0 of 2 above 4 of 5 it goes to position 1 above position 0 of the next leaf. It relies
// on the counts recorded in the path, so the path must not be older than a change of the tree.
bool TVelBTreePageIndex::Next(int32_t session, TVelKeyPath& path) {
  if (path.LevelCount() == 0) Raise(kErrInvalidIndexPosition);
  int32_t level = path.LevelCount() - 1;
  while (level >= 0 && path.At(level).position >= path.At(level).count - 1) --level;
  // The last entry: the path is unchanged and still stands on it.
  if (level < 0) return false;
  ++path.At(level).position;
  for (int32_t j = level + 1; j < path.LevelCount(); ++j) {
    const int32_t next = GetPage(session, path.At(j).page)->GetNext();
    // An upper level had a further entry, so a right neighbour must exist at this level; its
    // absence means that the links and the parent disagree.
    if (next == -1) Raise(kErrInvalidIndexPageOnNext);
    TVelBTreeNode node = GetPage(session, next);
    // The check needs the page being left, so the path's level is overwritten only after the
    // neighbour has passed both checks.
    CheckLinkBack(path.At(j).page, path.At(j).position, *node, true);
    node->CheckNotEmptyInner();
    path.At(j) = TVelKeyPath::Level{next, 0, node->GetCount()};
  }
  return true;
}

// Mirrors Next: borrows from the deepest level that has an entry before it, and sets the levels
// below to the last entry of their left neighbours, for example position 6 in a page of 7. When it
// returns false the path is unchanged.
bool TVelBTreePageIndex::Prior(int32_t session, TVelKeyPath& path) {
  if (path.LevelCount() == 0) Raise(kErrIndexErrorInvalidPositionPrior);
  int32_t level = path.LevelCount() - 1;
  while (level >= 0 && path.At(level).position < 1) --level;
  if (level < 0) return false;
  --path.At(level).position;
  for (int32_t j = level + 1; j < path.LevelCount(); ++j) {
    const int32_t previous = GetPage(session, path.At(j).page)->GetPrevious();
    if (previous == -1) Raise(kErrInvalidIndexPageOnPrior);
    TVelBTreeNode node = GetPage(session, previous);
    CheckLinkBack(path.At(j).page, path.At(j).position, *node, false);
    node->CheckNotEmptyInner();
    const int32_t count = node->GetCount();
    path.At(j) = TVelKeyPath::Level{previous, count - 1, count};
  }
  return true;
}

// Returns true only for an exact match. After false the path is not a place to continue from;
// callers clear it before they use it again.
bool TVelBTreePageIndex::FindPage(int32_t session, int32_t page_no, TVelKeyPath& path) {
  TVelBTreeNode root = GetRoot(session, kErrPageIndexRootMissingFind);
  uint8_t key[4];
  StoreKey(key, page_no);
  path.Clear();
  return root->Seek(session, true, path, sckEqual, key);
}

// The returned pointer leads into the page itself, so node is handed out with it and the caller
// has to hold it while reading. The position is tested against the leaf's present count and not
// the one in the path, as the leaf may have changed since.
const uint8_t* TVelBTreePageIndex::LeafEntry(int32_t session, const TVelKeyPath& path,
                                             TVelErrorCode code, TVelBTreeNode& node) {
  if (path.LevelCount() == 0) Raise(code);
  node = GetPage(session, path.Deepest().page);
  const int32_t position = path.Deepest().position;
  if (!node->IsLeaf() || position < 0 || position >= node->GetCount()) {
    Raise(code);
  }
  return node->GetKeyAddress(position);
}

// An entry is the 4-byte page number followed by the 2-byte value, so the value starts at offset
// KeySize.
uint16_t TVelBTreePageIndex::GetValue(int32_t session, const TVelKeyPath& path) {
  TVelBTreeNode node;
  const uint8_t* entry =
      LeafEntry(session, path, kErrIndexErrorInvalidPositionScanLeafForRoom, node);
  uint16_t value;
  value = DecodeLE<decltype(value)>(entry + key_ref_->KeySize);
  return value;
}

// Writes the value as given, without asking CanAdd. The hint may stay, since it remembers a place
// and not a value, and no entry moves.
void TVelBTreePageIndex::SetValue(int32_t session, const TVelKeyPath& path, uint16_t value) {
  TVelBTreeNode node;
  LeafEntry(session, path, kErrPageIndexPositionSetValue, node);
  node->SetValue(path.Deepest().position, &value);
  node->MarkDirty();
}

int32_t TVelBTreePageIndex::GetKey(int32_t session, const TVelKeyPath& path) {
  TVelBTreeNode node;
  const uint8_t* entry = LeafEntry(session, path, kErrPageIndexPositionGetKey, node);
  int32_t key;
  key = DecodeLE<decltype(key)>(entry);
  return key;
}

bool TVelBTreePageIndex::ScanLeafForRoom(int32_t session, TVelKeyPath& path, int32_t amount,
                                         int32_t& page_no, bool forward) {
  // The leaf is read once for the whole scan: a full leaf holds over a thousand entries, and
  // this runs every time the table's last storage page fills.
  TVelBTreeNode node;
  LeafEntry(session, path, kErrIndexErrorInvalidPositionScanLeafForRoom, node);
  // Tests one entry fewer than the path recorded, but at least one. With 5 entries a backward scan
  // covers positions 4 to 1 and a forward scan 0 to 3, so the two together cover a tree that is a
  // single leaf.
  const int32_t checks = std::max(1, path.Deepest().count - 1);
  const int32_t step = forward ? 1 : -1;
  int32_t position = path.Deepest().position;
  for (int32_t i = 0; i < checks; ++i, position += step) {
    // The path starts at an end of the leaf, so the scan never leaves it; a leaf that holds
    // fewer entries than its path recorded is reported as the lookup of one would be.
    if (position < 0 || position >= node->GetCount()) {
      Raise(kErrIndexErrorInvalidPositionScanLeafForRoom);
    }
    const uint8_t* entry = node->GetKeyAddress(position);
    uint16_t value;
    value = DecodeLE<decltype(value)>(entry + key_ref_->KeySize);
    if (CanAdd(value, amount)) {
      // The path moves only on success; after a failed scan it still stands where the scan began.
      path.Deepest().position = position;
      page_no = DecodeLE<int32_t>(entry);
      return true;
    }
  }
  return false;
}

// Looks at the leaf with the highest page numbers, then at the one with the lowest. Leaves between
// them are not visited, which bounds the cost, so false does not prove that no listed page has
// room. page_no is set only on true.
bool TVelBTreePageIndex::FindPageWithRoomFor(int32_t session, int32_t amount, int32_t& page_no) {
  TVelKeyPath path;
  if (!Last(session, path)) return false;
  if (ScanLeafForRoom(session, path, amount, page_no, false)) return true;
  if (!First(session, path)) return false;
  return ScanLeafForRoom(session, path, amount, page_no, true);
}

// Saves the descent when the same session adds to the same page again. False means only that the
// hint did not help and the caller must search; a found entry without room raises.
bool TVelBTreePageIndex::AddAtHint(int32_t session, int32_t amount, int32_t page_no) {
  const ValueHint hint = value_hint_;
  // Cleared before anything is tried, so each way out except the successful one leaves no hint
  // behind.
  value_hint_ = ValueHint{};
  if (hint.session != session || hint.page_no != page_no) return false;
  TVelBTreeNode node;
  try {
    // Another session or workstation may have merged the leaf away and freed it since,
    // the file's tail cut and grown back over it: a place with no page is no leaf.
    node = TVelBTreePage::OpenRemembered(page_manager_, key_ref_.get(), session, hint.leaf);
  } catch (const EVelException&) {
    // A hint only: the page is no index page any more; the descent finds the entry.
    return false;
  }
  if (!node || !node->IsLeaf() || hint.position >= node->GetCount()) return false;
  const uint8_t* entry = node->GetKeyAddress(hint.position);
  // Reading the entry is allowed only after the checks above, and its key is what proves that the
  // place still belongs to this page: other inserts or deletes may have shifted the entries.
  if (DecodeLE<int32_t>(entry) != page_no) return false;
  const uint16_t value = DecodeLE<uint16_t>(entry + key_ref_->KeySize);
  // The sum is formed as an int, so 65000 + 600 is seen as 65600 and raises. Stored in 16 bits it
  // would have become 64.
  if (!CanAdd(value, amount) || value + amount > 0xFFFF) {
    Raise(kErrCannotAddDataItem);
  }
  const auto sum = static_cast<uint16_t>(value + amount);
  node->SetValue(hint.position, &sum);
  node->MarkDirty();
  value_hint_ = hint;
  return true;
}

// An update tries the hint, then a descent. A page that is not listed is inserted with amount as
// its first value.
void TVelBTreePageIndex::AddToValue(int32_t session, int32_t amount, int32_t page_no) {
  if (root_page_ == -1) Raise(kErrIndexErrorInvalidPageAddToValue);
  if (AddAtHint(session, amount, page_no)) return;
  TVelKeyPath path;
  if (!FindPage(session, page_no, path)) {
    // A new entry must start between 1 and 65535, so adding 0 to an unlisted page raises and does
    // not create an empty entry.
    if (amount <= 0 || amount > 0xFFFF) {
      Raise(kErrCannotAddDataItem);
    }
    uint8_t key[4];
    StoreKey(key, page_no);
    const auto value = static_cast<uint16_t>(amount);
    path.Clear();
    // No hint is set after an insert: AddAtHint has cleared the old one, and the next addition
    // finds the entry by descent.
    GetRoot(session, kErrIndexErrorInvalidPageAddToValue)->Insert(session, key, path, &value);
    return;
  }
  // One visit of the leaf reads and writes the value (every insert of a record comes here).
  TVelBTreeNode node;
  const uint8_t* entry =
      LeafEntry(session, path, kErrIndexErrorInvalidPositionScanLeafForRoom, node);
  const uint16_t value = DecodeLE<uint16_t>(entry + key_ref_->KeySize);
  if (!CanAdd(value, amount) || value + amount > 0xFFFF) {
    Raise(kErrCannotAddDataItem);
  }
  const auto sum = static_cast<uint16_t>(value + amount);
  node->SetValue(path.Deepest().position, &sum);
  node->MarkDirty();
  // Remembered only after an update in place, when the path is known to lead to the entry just
  // written.
  value_hint_ = ValueHint{session, page_no, path.Deepest().page, path.Deepest().position};
}

void TVelBTreePageIndex::SubtractFromValue(int32_t session, int32_t amount, int32_t page_no) {
  // Dropped before the search, because removing the entry below can shift others to new positions
  // or pages.
  value_hint_ = ValueHint{};
  if (root_page_ == -1) Raise(kErrInvalidPageNumberSubtractFromValue);
  TVelKeyPath path;
  if (!FindPage(session, page_no, path)) Raise(kErrInvalidIndexPageNumber);
  // Declared outside the block because Delete needs it after the leaf's node has gone out of
  // scope.
  uint16_t value;
  {
    // One visit of the leaf reads and writes the value (every delete of a record comes here).
    TVelBTreeNode node;
    const uint8_t* entry =
        LeafEntry(session, path, kErrIndexErrorInvalidPositionScanLeafForRoom, node);
    value = DecodeLE<uint16_t>(entry + key_ref_->KeySize);
    // An entry disappears when its value reaches 0, so a stored 0 is not a state that subtraction
    // leaves behind.
    if (value == 0) Raise(kErrIndexErrorPageIsSubtractFromValue);
    // More than the page holds: the index and the storage pages disagree. Wrapping would
    // turn the page into one that looks nearly full forever (or, for records, into a count
    // that numbers records that do not exist).
    if (amount < 0 || amount > value) {
      RaiseFmt(kErrIndexErrorPageIndex, {page_no, static_cast<int32_t>(value), amount});
    }
    // Taking 2 from 5 writes 3 in place; taking 5 from 5 goes on to the deletion, so a page with
    // nothing left is no longer listed.
    if (value - amount != 0) {
      const auto left = static_cast<uint16_t>(value - amount);
      node->SetValue(path.Deepest().position, &left);
      node->MarkDirty();
      return;
    }
  }
  uint8_t key[4];
  StoreKey(key, page_no);
  path.Clear();
  // Delete makes its own descent, hence the cleared path. It is given the value as it was read,
  // before the subtraction.
  GetRoot(session, kErrInvalidPageNumberSubtractFromValue)->Delete(session, key, path, &value);
}

void TVelBTreePageIndex::CheckIntegrity(int32_t session) {
  TVelKeyPath path;
  GetRoot(session, kErrPageIndexRootMissing)->CheckIntegrity(session, path);
}

// ---------------------------------------------------------------------------------------

bool TVelBTreeRecordPageIndex::GetFirstPage(int32_t session, int32_t& page_no) {
  // An empty index returns false and leaves page_no as it was.
  TVelKeyPath path;
  if (!First(session, path)) return false;
  page_no = GetKey(session, path);
  return true;
}

bool TVelBTreeRecordPageIndex::GetLastPage(int32_t session, int32_t& page_no) {
  TVelKeyPath path;
  if (!Last(session, path)) return false;
  page_no = GetKey(session, path);
  return true;
}

namespace {

// Whether the entry at position holds key strictly between its neighbours in the leaf.
bool InOrderAt(const TVelBTreePage& leaf, int32_t position, int32_t key) {
  // The position is checked before the key is read. Only neighbours in the same leaf are compared,
  // so the first and last entries are tested on one side.
  if (position < 0 || position >= leaf.GetCount() ||
      DecodeLE<int32_t>(leaf.GetKeyAddress(position)) != key)
    return false;
  if (position > 0 && DecodeLE<int32_t>(leaf.GetKeyAddress(position - 1)) >= key) return false;
  return position + 1 >= leaf.GetCount() ||
         DecodeLE<int32_t>(leaf.GetKeyAddress(position + 1)) > key;
}

}  // namespace

int32_t TVelBTreeRecordPageIndex::StepListing(int32_t session, int32_t ask, int32_t from,
                                              int32_t& page_no) {
  // ask is 0 for the first page, 1 for the last, 2 for the page after from; any other value steps
  // to the page before it. With 3, 7 and 9 listed, a step after 7 or after the unlisted 8 gives 9,
  // and one after 9 gives kEnd. page_no may have been written even when the answer is kOutOfOrder.
  constexpr int32_t kFirst = 0, kLast = 1, kAfter = 2;
  constexpr int32_t kPage = 0, kEnd = 1, kOutOfOrder = 2;
  TVelKeyPath path;
  bool at;
  // The leaf entry of `from` when the step starts there: checked too, in the leaf the step
  // lands in when it is the same (most steps), else on its own.
  TVelKeyPath::Level origin{-1, 0, 0};
  if (ask == kFirst) {
    at = First(session, path);
  } else if (ask == kLast) {
    at = Last(session, path);
  } else {
    const bool forward = ask == kAfter;
    if (FindPage(session, from, path)) {
      // Saved before the step, which moves the path away from this entry.
      origin = path.Deepest();
      at = forward ? Next(session, path) : Prior(session, path);
    } else {
      // The page left the listing (or a damaged leaf hides it from the search): the
      // nearest listed page beyond its number.
      uint8_t key[4];
      StoreKey(key, from);
      path.Clear();
      at = GetRoot(session, kErrPageIndexRootMissingFind)
               ->Seek(session, forward, path, forward ? sckGreater : sckLess, key);
    }
  }
  // Uses the leaf already open when the step stayed inside it, and opens the origin's leaf
  // otherwise. Without an origin, as for the first or last page or an unlisted start, there is
  // nothing to check.
  const auto origin_in_order = [&](const TVelBTreePage* landed) {
    if (origin.page == -1) return true;
    if (landed != nullptr && landed->PageNo() == origin.page)
      return InOrderAt(*landed, origin.position, from);
    return InOrderAt(*GetPage(session, origin.page), origin.position, from);
  };
  // The end is believed only if the starting entry is in order, since a disordered leaf could make
  // the listing seem to stop early.
  if (!at) return origin_in_order(nullptr) ? kEnd : kOutOfOrder;
  TVelBTreeNode leaf;
  const uint8_t* entry = LeafEntry(session, path, kErrPageIndexPositionGetKey, leaf);
  page_no = DecodeLE<int32_t>(entry);
  // Each step must move strictly in its direction. A caller that walks page by page could
  // otherwise go round in a circle on a damaged tree.
  if ((ask == kAfter && page_no <= from) || (ask > kAfter && page_no >= from)) return kOutOfOrder;
  if (!InOrderAt(*leaf, path.Deepest().position, page_no)) return kOutOfOrder;
  return origin_in_order(leaf.get()) ? kPage : kOutOfOrder;
}

// Requires page_no to be listed and raises when it is not, whereas StepListing goes on to the
// nearest listed page. False means that page_no is the last one.
bool TVelBTreeRecordPageIndex::GetNextPage(int32_t session, int32_t page_no, int32_t& next_page) {
  TVelKeyPath path;
  if (!FindPage(session, page_no, path)) Raise(kErrInvalidPageNumberGetNextPage);
  if (!Next(session, path)) return false;
  next_page = GetKey(session, path);
  return true;
}

bool TVelBTreeRecordPageIndex::GetPriorPage(int32_t session, int32_t page_no, int32_t& prior_page) {
  TVelKeyPath path;
  if (!FindPage(session, page_no, path)) Raise(kErrInvalidPageNumberGetPriorPage);
  if (!Prior(session, path)) return false;
  prior_page = GetKey(session, path);
  return true;
}

// n counts from 0 and rank is the record's place within the page, also from 0. With values 4, 3
// and 5, n = 5 passes the first page and gives the second with rank 1. A negative n, an empty
// index or n = 12 raises. The walk visits entries from the start, so its cost grows with the pages
// in front.
void TVelBTreeRecordPageIndex::FindPageOfRecNo(int32_t session, int32_t& page_no, int32_t& rank,
                                               int64_t n) {
  TVelKeyPath path;
  if (n >= 0 && First(session, path)) {
    int64_t before = 0;
    do {
      const uint16_t value = GetValue(session, path);
      // Strictly greater, because a page of 4 holds ranks 0 to 3: n = 4 belongs to the next page
      // with rank 0.
      if (before + value > n) {
        page_no = GetKey(session, path);
        rank = static_cast<int32_t>(n - before);
        return;
      }
      before += value;
    } while (Next(session, path));
  }
  Raise(kErrCannotSetRecNoGreaterFindPageOfRecNo);
}

// The reverse of FindPageOfRecNo: adds up the values of the pages in front of page_no, without its
// own, and then k. With 4, 3 and 5, the second page and k = 1 give 5.
void TVelBTreeRecordPageIndex::GetRecordsBeforePage(int32_t session, int32_t page_no, int64_t& sum,
                                                    int64_t k) {
  TVelKeyPath path;
  if (!FindPage(session, page_no, path)) Raise(kErrInvalidPageNumberGetRecordsBeforePage);
  sum = 0;
  while (Prior(session, path)) sum += GetValue(session, path);
  sum += k;
}

// The total must stay below the page's data size less 2 and fit the 16-bit value. With a DataSize
// of 4096, 4000 + 93 is accepted and 4000 + 94 is not. The sum is 64-bit, so a large amount cannot
// overflow it.
bool TVelBTreeBlobPageIndex::CanAdd(uint16_t current_value, int32_t amount) {
  const int64_t total = static_cast<int64_t>(current_value) + amount;
  return total < page_manager_->DataSize() - 2 && total <= 0xFFFF;
}

}  // namespace vel
