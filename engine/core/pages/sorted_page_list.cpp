/*
 * Stores pages in a dense node vector and finds them by number through a hash table of node
 * indexes. Add and Take keep three structures in step: the nodes, the table and the use order,
 * whose links are node indexes too, so moving a node means rewriting what points at it. Ascending
 * positions come from a separate sorted copy, which Add, Take and Clear mark stale and the next
 * IndexOf or At rebuilds.
 */
#include "engine/core/pages/sorted_page_list.h"

#include <algorithm>
#include <cassert>

#include "engine/core/base/error_codes.h"
#include "engine/core/base/vel_exception.h"
#include "engine/core/pages/page.h"

namespace vel {

namespace {

// Below this many nodes a cleared list keeps its storage: dirty lists empty at every commit
// and would otherwise allocate again for the next one.
constexpr size_t kKeptCapacity = 256;
constexpr int32_t kMinSlots = 16;

}  // namespace

// Keeps the top bits of the product. With 16 slots shift_ is 28, so pages 1, 2 and 3 land in slots
// 9, 3 and 13.
uint32_t TVelSortedPageList::Home(int32_t page_no) const {
  // Fibonacci hashing: neighbouring page numbers land far apart.
  return (static_cast<uint32_t>(page_no) * 2654435769u) >> shift_;
}

int32_t TVelSortedPageList::FindSlot(int32_t page_no) const {
  // An empty table has shift_ 32, and shifting a 32-bit value that far is undefined, so Home must
  // not run.
  if (slots_.empty()) return -1;
  const uint32_t mask = static_cast<uint32_t>(slots_.size()) - 1;
  // Ends because the table is at most half full: an empty slot always stops the probe.
  for (uint32_t s = Home(page_no);; s = (s + 1) & mask) {
    const int32_t node = slots_[s];
    if (node == kEmptySlot) return -1;
    if (nodes_[node].page_no == page_no) return static_cast<int32_t>(s);
  }
}

void TVelSortedPageList::PlaceInTable(int32_t node) {
  const uint32_t mask = static_cast<uint32_t>(slots_.size()) - 1;
  uint32_t s = Home(nodes_[node].page_no);
  while (slots_[s] != kEmptySlot) s = (s + 1) & mask;
  slots_[s] = node;
}

void TVelSortedPageList::RemoveSlot(int32_t slot) {
  // Backward-shift deletion: later members of the probe run move up so that no lookup
  // stops early at the hole.
  const uint32_t mask = static_cast<uint32_t>(slots_.size()) - 1;
  uint32_t hole = static_cast<uint32_t>(slot);
  for (uint32_t s = (hole + 1) & mask; slots_[s] != kEmptySlot; s = (s + 1) & mask) {
    const uint32_t home = Home(nodes_[slots_[s]].page_no);
    // An entry moves only if its home is not after the hole. With 16 slots, hole 15 and s 1, home
    // 14 gives 3 >= 2 and moves; home 0 gives 1 >= 2 and stays, as a probe from 0 would never
    // reach slot 15.
    if (((s - home) & mask) >= ((s - hole) & mask)) {
      slots_[hole] = slots_[s];
      hole = s;
    }
  }
  slots_[hole] = kEmptySlot;
}

// Rehashes every node, since a new shift_ changes every home. 16 slots give shift_ 28, 32 give 27.
void TVelSortedPageList::Grow() {
  const size_t size = slots_.empty() ? kMinSlots : slots_.size() * 2;
  slots_.assign(size, kEmptySlot);
  shift_ = 32;
  for (size_t n = size; n > 1; n >>= 1) --shift_;
  for (int32_t i = 0; i < Count(); ++i) PlaceInTable(i);
}

// Takes the node out of the use order only; it stays in nodes_ and the table until the caller
// relinks or removes it.
void TVelSortedPageList::Unlink(int32_t node) {
  Node& n = nodes_[node];
  if (n.older >= 0) {
    nodes_[n.older].newer = n.newer;
  } else {
    oldest_ = n.newer;
  }
  if (n.newer >= 0) {
    nodes_[n.newer].older = n.older;
  } else {
    newest_ = n.older;
  }
  n.older = n.newer = -1;
}

void TVelSortedPageList::LinkNewest(int32_t node) {
  nodes_[node].older = newest_;
  nodes_[node].newer = -1;
  if (newest_ >= 0) {
    nodes_[newest_].newer = node;
  } else {
    oldest_ = node;
  }
  newest_ = node;
}

TVelSortedPageList::~TVelSortedPageList() = default;

TVelPage* TVelSortedPageList::Add(std::unique_ptr<TVelPage> page) {
  assert(page && FindSlot(page->page_no) < 0 && "a page number is in the list at most once");
  // Grows before the node is appended, or Grow would place it and PlaceInTable would place it
  // again. The ninth page makes 18 > 16 and doubles the table.
  if ((nodes_.size() + 1) * 2 > slots_.size()) Grow();
  TVelPage* added = page.get();
  nodes_.push_back(Node{added->page_no, std::move(page), -1, -1});
  const int32_t node = Count() - 1;
  PlaceInTable(node);
  LinkNewest(node);
  sorted_valid_ = false;
  return added;
}

std::unique_ptr<TVelPage> TVelSortedPageList::Take(int32_t page_no) {
  if (nodes_.empty()) Raise(kErrTSortedPageListDeleteNoElements);
  const int32_t slot = FindSlot(page_no);
  if (slot < 0) {
    RaiseFmt(kErrTSortedPageListDeleteElementNot,
             {page_no, Count()});
  }
  const int32_t node = slots_[slot];
  std::unique_ptr<TVelPage> taken = std::move(nodes_[node].page);
  Unlink(node);
  // Must precede the renumbering below, because the shift reads page numbers through the node
  // indexes in the slots.
  RemoveSlot(slot);
  const int32_t last = Count() - 1;
  if (node != last) {
    // The last node fills the hole so that the nodes stay dense.
    slots_[FindSlot(nodes_[last].page_no)] = node;
    nodes_[node] = std::move(nodes_[last]);
    // Neighbours still hold the old index. Taking node 0 of three moves node 2 to 0, so links to 2
    // must become 0.
    const Node& moved = nodes_[node];
    if (moved.older >= 0) {
      nodes_[moved.older].newer = node;
    } else {
      oldest_ = node;
    }
    if (moved.newer >= 0) {
      nodes_[moved.newer].older = node;
    } else {
      newest_ = node;
    }
  }
  nodes_.pop_back();
  sorted_valid_ = false;
  return taken;
}

TVelPage* TVelSortedPageList::Find(int32_t page_no) const {
  const int32_t slot = FindSlot(page_no);
  return slot < 0 ? nullptr : nodes_[slots_[slot]].page.get();
}

void TVelSortedPageList::SortIfNeeded() const {
  if (sorted_valid_) return;
  sorted_.clear();
  sorted_.reserve(nodes_.size());
  for (const Node& n : nodes_) sorted_.emplace_back(n.page_no, n.page.get());
  std::sort(sorted_.begin(), sorted_.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  sorted_valid_ = true;
}

int32_t TVelSortedPageList::IndexOf(int32_t page_no) const {
  // An absent number returns without paying for a sort, and lower_bound then lands exactly on the
  // entry.
  if (FindSlot(page_no) < 0) return -1;
  SortIfNeeded();
  auto it = std::lower_bound(sorted_.begin(), sorted_.end(), page_no,
                             [](const auto& e, int32_t n) { return e.first < n; });
  return static_cast<int32_t>(it - sorted_.begin());
}

// The index is not checked: it must be from 0 to Count() - 1.
TVelPage* TVelSortedPageList::At(int32_t index) const {
  SortIfNeeded();
  return sorted_[index].second;
}

void TVelSortedPageList::Touch(TVelPage* page) {
  const int32_t slot = FindSlot(page->page_no);
  // A different page object carrying the same number is refused too.
  if (slot < 0 || nodes_[slots_[slot]].page.get() != page) Raise(kErrPageNotFound);
  const int32_t node = slots_[slot];
  if (node == newest_) return;
  Unlink(node);
  LinkNewest(node);
}

TVelPage* TVelSortedPageList::FindLeastRecentlyUsed() const {
  return oldest_ < 0 ? nullptr : nodes_[oldest_].page.get();
}

void TVelSortedPageList::Clear() {
  if (nodes_.capacity() > kKeptCapacity) {
    std::vector<Node>().swap(nodes_);
    slots_ = {};
    sorted_ = {};
    shift_ = 32;
  } else {
    nodes_.clear();
    // The table keeps its size here, so shift_ still fits it.
    std::fill(slots_.begin(), slots_.end(), kEmptySlot);
    sorted_.clear();
  }
  oldest_ = newest_ = -1;
  sorted_valid_ = false;
}

}  // namespace vel
