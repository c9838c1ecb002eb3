/*
 * Reads and edits the items packed on a shared BLOB page. Items have no directory, so each lookup
 * walks the headers from the start, and an item is found by its ID, not by its place. Adding
 * writes behind the last item and removing closes the gap, both finishing with SetItemCount, which
 * also marks the page dirty.
 */
#include "engine/core/storage/small_blob_page.h"

#include <cstring>

#include "engine/core/base/coding.h"
#include "engine/core/base/error_codes.h"
#include "engine/core/base/vel_exception.h"
#include "engine/core/pages/page.h"
#include "engine/core/storage/blob_cache.h"

namespace vel {

namespace {
constexpr int32_t kItemCountSize = 2;
}  // namespace

uint8_t* TVelSmallBlobPage::Data() const { return page_->PageData(); }

int32_t TVelSmallBlobPage::DataSize() const { return page_->DataSize(); }

uint16_t TVelSmallBlobPage::GetItemCount() const {
  uint16_t count;
  count = DecodeLE<decltype(count)>(Data());
  return count;
}

void TVelSmallBlobPage::SetItemCount(uint16_t count) {
  EncodeLE(Data(), count);
  page_->dirty = true;
}

// The caller must already know that the header itself fits on the page, since it is read before
// its data size is checked.
TVelBlobItemHeader TVelSmallBlobPage::HeaderAt(int32_t offset) const {
  TVelBlobItemHeader h = TVelBlobItemHeader::Load(Data() + offset);
  if (h.data_size < 0 || offset + TVelBlobItemHeader::kSize + h.data_size > DataSize())
    Raise(kErrCannotFindBlobField);
  return h;
}

// Items with 10 and 30 data bytes start at 2 and 34, and a third would go at 86 (34 + 22 + 30).
int32_t TVelSmallBlobPage::ItemOffset(int32_t k) const {
  int32_t offset = kItemCountSize;
  for (int32_t i = 0; i < k; ++i) {
    if (offset + TVelBlobItemHeader::kSize > DataSize()) Raise(kErrCannotFindBlobField);
    offset += TVelBlobItemHeader::kSize + static_cast<int32_t>(HeaderAt(offset).data_size);
  }
  return offset;
}

int32_t TVelSmallBlobPage::FindItem(int16_t id) const {
  const int32_t count = GetItemCount();
  int32_t offset = kItemCountSize;
  for (int32_t i = 0; i < count; ++i) {
    if (offset + TVelBlobItemHeader::kSize > DataSize()) Raise(kErrCannotFindBlobField);
    const TVelBlobItemHeader h = HeaderAt(offset);
    if (h.item_id == id) return offset;
    offset += TVelBlobItemHeader::kSize + static_cast<int32_t>(h.data_size);
  }
  return -1;
}

// With IDs 0, 1 and 3 in use the count is 3, which is taken, so the result is 4. Past 32767 the
// candidates continue at -32768 and climb to -2.
int16_t TVelSmallBlobPage::NewItemID() const {
  int16_t candidate = static_cast<int16_t>(GetItemCount());
  if (candidate == -1) Raise(kErrInvalidBlobFieldID);
  // At most 65535 items exist, so some candidate among 65535 distinct values is free.
  while (FindItem(candidate) >= 0) {
    candidate = candidate == -2 ? 0 : static_cast<int16_t>(candidate + 1);
  }
  return candidate;
}

TVelBlobReference TVelSmallBlobPage::AddItem(const TVelBlobCacheEntry& entry) {
  const uint16_t count = GetItemCount();
  const int32_t offset = ItemOffset(count);
  const int64_t size = entry.DataSize();
  // The sum is formed in 64 bits because size is an int64_t, so a very large entry fails the test
  // instead of wrapping round.
  if (offset + TVelBlobItemHeader::kSize + size > DataSize())
    Raise(kErrCannotAddBlobPage);
  TVelBlobItemHeader h;
  h.item_id = NewItemID();
  h.block_count = entry.block_count;
  h.data_size = size;
  h.uncompressed_size = entry.uncompressed_size;
  h.Store(Data() + offset);
  if (size > 0) std::memcpy(Data() + offset + TVelBlobItemHeader::kSize, entry.data.data(), size);
  // Raised last: until then the new bytes lie behind the counted items and no walk reaches them.
  SetItemCount(static_cast<uint16_t>(count + 1));
  return TVelBlobReference{page_->page_no, h.item_id};
}

// Later items change offset but keep their IDs, so references to them stay valid.
int32_t TVelSmallBlobPage::RemoveItem(const TVelBlobReference& ref) {
  const int32_t offset = FindItem(ref.item);
  if (offset < 0) Raise(kErrCannotFindBlobField);
  // Read before the move, which overwrites this header.
  const int32_t freed =
      TVelBlobItemHeader::kSize + static_cast<int32_t>(HeaderAt(offset).data_size);
  // Moving the rest of the data area (not only the used part) keeps the items packed
  // whatever lies behind the last one.
  std::memmove(Data() + offset, Data() + offset + freed, DataSize() - offset - freed);
  SetItemCount(static_cast<uint16_t>(GetItemCount() - 1));
  return freed;
}

bool TVelSmallBlobPage::ReadItem(TVelBlobCacheEntry* entry, const TVelBlobReference& ref) const {
  const int32_t offset = FindItem(ref.item);
  if (offset < 0) return false;
  const TVelBlobItemHeader h = HeaderAt(offset);
  entry->block_count = h.block_count;
  entry->uncompressed_size = h.uncompressed_size;
  entry->modified = false;
  entry->has_data = true;
  const uint8_t* from = Data() + offset + TVelBlobItemHeader::kSize;
  // The bytes are copied, so the entry stays usable after the page is released.
  entry->data.assign(from, from + h.data_size);
  return true;
}

}  // namespace vel
