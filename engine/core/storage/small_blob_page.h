#pragma once
// TVelSmallBlobPage: a short-lived view of a shared BLOB page (page type 11), where small
// BLOB values of one table sit side by side. It does not own the page; every change marks
// the page dirty.
//
// Data area layout (D = page data size):
//   0  2  uint16 number of items
//   2  …  the items, packed without gaps in the order they were added: a 22-byte item header
//         (TVelBlobItemHeader) then data size bytes of data
// Invariant: the items end at or before D. Walking a page whose headers claim more (a
// damaged page) raises instead of touching memory past the page.
#include <cstdint>

#include "engine/core/storage/blob_reference.h"

namespace vel {

class TVelPage;
struct TVelBlobCacheEntry;

class TVelSmallBlobPage {
 public:
  explicit TVelSmallBlobPage(TVelPage* page) : page_(page) {}

  uint16_t GetItemCount() const;
  void SetItemCount(uint16_t count);
  // Offset in the data area where item k starts (k = item count: where a new one goes).
  int32_t ItemOffset(int32_t k) const;
  // Bytes the items take, item count included.
  int32_t UsedBytes() const { return ItemOffset(GetItemCount()); }

  // The lowest free ID starting from the item count (stepping from -2 to 0, never to -1);
  // "Invalid blob field ID" (20172) when the count is 65535.
  int16_t NewItemID() const;
  // Appends the entry's stored form; "Cannot add blob. Page is full" (20173) when it would
  // end beyond the data area.
  TVelBlobReference AddItem(const TVelBlobCacheEntry& entry);
  // Takes the item out and moves the later ones down; returns the freed bytes
  // (22 + data size). "Cannot find blob field" (20171) when no item has the ID.
  int32_t RemoveItem(const TVelBlobReference& ref);
  // Fills the entry from the item (modified flag clear); false when no item has the ID.
  bool ReadItem(TVelBlobCacheEntry* entry, const TVelBlobReference& ref) const;
  // Whether an item has the ID (20171 when the items run past the page).
  bool HasItem(int16_t id) const { return FindItem(id) >= 0; }

 private:
  uint8_t* Data() const;
  int32_t DataSize() const;
  // Offset of the item with the ID, or -1.
  int32_t FindItem(int16_t id) const;
  TVelBlobItemHeader HeaderAt(int32_t offset) const;

  TVelPage* page_;
};

}  // namespace vel
