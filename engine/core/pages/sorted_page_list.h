#pragma once
// TVelSortedPageList: a set of pages keyed by page number, with a least-recently-used order.
//
// Every page lookup of the page manager goes through one of these lists, so the lookups are
// hashed: page number -> node in O(1) on average (open addressing, linear probing, slots
// hold node indexes). The nodes are kept dense in one vector (a deleted node's place is
// taken by the last node) and linked into a use order: Add and Touch put a page at the
// most recently used end, FindLeastRecentlyUsed answers from the other end.
//
// Positions (IndexOf, At) are in ascending page-number order, as commit writes pages in that
// order; that view is sorted on demand and kept until the next Add or Delete. AnyOrderAt
// visits the pages without sorting, for callers to whom order does not matter.
//
// Invariants: a page number is in the list at most once; slots_ holds exactly one slot per
// node; the use order links every node once. The list owns its pages: a page leaves it
// destroyed (Delete, Clear, the list's end) or handed to a new owner (Take).
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "engine/core/pages/page.h"

namespace vel {

class TVelSortedPageList {
 public:
  TVelSortedPageList() = default;
  ~TVelSortedPageList();
  TVelSortedPageList(const TVelSortedPageList&) = delete;
  TVelSortedPageList& operator=(const TVelSortedPageList&) = delete;

  // Takes the page; returns it.
  TVelPage* Add(std::unique_ptr<TVelPage> page);
  // Removes the entry and hands the page to the caller (20165 for an empty list, 20166 when
  // the number is not there).
  std::unique_ptr<TVelPage> Take(int32_t page_no);
  // Removes the entry and destroys the page (the errors of Take).
  void Delete(int32_t page_no) { Take(page_no); }
  TVelPage* Find(int32_t page_no) const;
  // The position in page-number order, or -1.
  int32_t IndexOf(int32_t page_no) const;
  // Makes the page the most recently used (20167 when it is not in the list).
  void Touch(TVelPage* page);
  TVelPage* FindLeastRecentlyUsed() const;
  // Destroys every page.
  void Clear();
  int32_t Count() const { return static_cast<int32_t>(nodes_.size()); }
  // The page at a position in page-number order.
  TVelPage* At(int32_t index) const;
  // The page at a position in no particular order (stable until the next Add or Delete).
  TVelPage* AnyOrderAt(int32_t index) const { return nodes_[index].page.get(); }

 private:
  struct Node {
    int32_t page_no;
    std::unique_ptr<TVelPage> page;
    int32_t older;  // node index towards the least recently used end, or -1
    int32_t newer;  // node index towards the most recently used end, or -1
  };
  static constexpr int32_t kEmptySlot = -1;

  uint32_t Home(int32_t page_no) const;
  // The slot holding page_no, or -1.
  int32_t FindSlot(int32_t page_no) const;
  void PlaceInTable(int32_t node);
  void RemoveSlot(int32_t slot);
  void Grow();
  void Unlink(int32_t node);
  void LinkNewest(int32_t node);
  void SortIfNeeded() const;

  std::vector<Node> nodes_;
  std::vector<int32_t> slots_;  // size a power of two (or 0), at most half full
  int32_t shift_ = 32;          // 32 - log2(slots_.size())
  int32_t oldest_ = -1;
  int32_t newest_ = -1;
  mutable std::vector<std::pair<int32_t, TVelPage*>> sorted_;
  mutable bool sorted_valid_ = false;
};

}  // namespace vel
