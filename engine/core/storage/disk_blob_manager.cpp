/*
 * Moves BLOB values between record buffers, an in-memory cache and stored pages. SetBlobFromStream
 * puts a changed value in the cache and its handle in the buffer; SaveBlobFields later writes it
 * to pages, replaces the reference and drops the entry. ReadBlobToStream goes the other way,
 * preferring a live cache entry to the stored value. Reading and freeing both ask StoredAsSequence
 * which of the two page layouts a reference means. Stored values are found only through the
 * references in the records, so they must be freed while those records can still be read.
 */
#include "engine/core/storage/disk_blob_manager.h"

#include <cstring>
#include <exception>
#include <vector>

#include "engine/core/base/blob_stream.h"
#include "engine/core/base/data_types.h"
#include "engine/core/base/error_codes.h"
#include "engine/core/base/scope_guard.h"
#include "engine/core/base/vel_exception.h"
#include "engine/core/pages/disk_page_manager.h"
#include "engine/core/pages/page.h"
#include "engine/core/schema/field_manager.h"
#include "engine/core/storage/blob_page_sequence.h"
#include "engine/core/storage/disk_records.h"
#include "engine/core/storage/small_blob_page.h"
#include "engine/core/storage/storage_page_directory.h"

namespace vel {

namespace {
// The handle follows the 6-byte reference: for a field at MemoryOffset 40 the reference fills
// bytes 40 to 45 and the handle bytes 46 to 49.
constexpr int32_t kHandleOffset = TVelBlobReference::kSize;
}  // namespace

TVelDiskBlobManager::TVelDiskBlobManager(TVelDiskPageManager& page_manager,
                                         const TVelBaseFieldManager& fields,
                                         TVelDiskRecords* records, BlobPageDirectory& directory)
    : page_manager_(page_manager), fields_(fields), records_(records), directory_(directory) {}

TVelDiskBlobManager::~TVelDiskBlobManager() = default;

void TVelDiskBlobManager::CheckCacheReleased() const {
  if (!cache_.Empty()) Raise(kErrBlobCacheNotReleased);
}

// Restores just the directory's root page number, the four bytes SaveToStream wrote. A shorter
// read raises before the directory is changed.
void TVelDiskBlobManager::LoadFromStream(TVelStream& stream) {
  int32_t root = -1;
  if (stream.Read(&root, 4) != 4) Raise(kErrCannotReadBLOBField);
  directory_.SetRootPage(root);
}

void TVelDiskBlobManager::SaveToStream(TVelStream& stream) const {
  const int32_t root = directory_.RootPage();
  stream.Write(&root, 4);
}

void TVelDiskBlobManager::CreatePageIndex() { directory_.CreateRoot(kSystemSessionID); }

// The values are freed before the directory is dropped, because FreeShared still updates the
// directory for each shared item it removes. A table without BLOB fields returns early and leaves
// the directory untouched.
void TVelDiskBlobManager::DropStorage(int32_t session_id) {
  if (!fields_.HasBlobFields()) return;
  FreeAllBlobs(session_id);
  directory_.Drop(session_id);
}

// The range test comes first, so GetItem is not called with a negative or too large field number.
bool TVelDiskBlobManager::IsBlobField(int32_t field_no) const {
  return field_no >= 0 && field_no < fields_.FieldDefs.GetCount() &&
         IsBlobDataType(fields_.FieldDefs.GetItem(field_no).StorageType);
}

TVelBlobReference TVelDiskBlobManager::GetReference(const uint8_t* buffer, int32_t field_no) const {
  return TVelBlobReference::Load(buffer + fields_.FieldDefs.GetItem(field_no).MemoryOffset);
}

void TVelDiskBlobManager::SetReference(uint8_t* buffer, int32_t field_no,
                                       const TVelBlobReference& ref) const {
  ref.Store(buffer + fields_.FieldDefs.GetItem(field_no).MemoryOffset);
}

// Copied with memcpy because the handle may start at an address that is not aligned for a
// uint32_t.
uint32_t TVelDiskBlobManager::GetHandle(const uint8_t* buffer, int32_t field_no) const {
  uint32_t handle;
  std::memcpy(&handle, buffer + fields_.FieldDefs.GetItem(field_no).MemoryOffset + kHandleOffset,
              4);
  return handle;
}

void TVelDiskBlobManager::SetHandle(uint8_t* buffer, int32_t field_no, uint32_t handle) const {
  std::memcpy(buffer + fields_.FieldDefs.GetItem(field_no).MemoryOffset + kHandleOffset, &handle,
              4);
}

// The null bits stand at the front of the buffer, eight fields to a byte with the lowest bit
// first. Field 10 is bit 2 of byte 1.
bool TVelDiskBlobManager::IsFieldNull(const uint8_t* buffer, int32_t field_no) const {
  return (buffer[field_no >> 3] >> (field_no & 7)) & 1;
}

// Gives null for a null buffer and for a handle the cache does not know, so callers can treat both
// as having no cached value.
TVelBlobCacheEntry* TVelDiskBlobManager::LiveEntry(const uint8_t* buffer, int32_t field_no) const {
  return buffer == nullptr ? nullptr : cache_.Find(GetHandle(buffer, field_no));
}

// Chooses the layout by size. With a page data size of 4096, a value of 4071 bytes still shares a
// page (4071 + 24 = 4095), while one of 4072 gets a sequence. For a shared item the directory is
// asked for a page with room first, and a new page is added only when it has none.
TVelBlobReference TVelDiskBlobManager::WriteBlob(int32_t session_id,
                                                 const TVelBlobCacheEntry& entry) {
  const int64_t size = entry.DataSize();
  if (!FitsSharedBlobPage(size, page_manager_.DataSize()))
    return TVelBlobReference{TVelBlobPageSequence::Write(page_manager_, session_id, entry),
                             kBlobSequenceItem};
  const int32_t bytes = static_cast<int32_t>(size) + TVelBlobItemHeader::kSize;
  int32_t page_no;
  TVelPagePin page = directory_.FindPageWithRoom(session_id, bytes, page_no)
                         ? page_manager_.GetPage(session_id, page_no, ptTableBlob)
                         : page_manager_.AddNewPage(session_id, ptTableBlob);
  TVelSmallBlobPage blob_page(page.get());
  const TVelBlobReference ref = blob_page.AddItem(entry);
  {
    // Takes the item off the page again if AddUsedBytes raises, so page and directory stay in
    // step.
    CleanupOnFailure undo([&] {
      // An item the directory does not count would make the page look roomier than it is.
      blob_page.RemoveItem(ref);
    });
    // The number is taken from the pinned page, since page_no need not be set when the directory
    // found nothing and a new page was added.
    directory_.AddUsedBytes(session_id, bytes, page->page_no);
  }
  return ref;
}

void TVelDiskBlobManager::ReadShared(int32_t session_id, TVelBlobCacheEntry* entry,
                                     const TVelBlobReference& ref) {
  TVelPagePin page = page_manager_.GetPage(session_id, ref.page_no, ptTableBlob);
  // A reference whose item is gone would otherwise read as an empty value.
  if (!TVelSmallBlobPage(page.get()).ReadItem(entry, ref))
    Raise(kErrCannotReadBLOBField);
}

void TVelDiskBlobManager::ReadBlob(int32_t session_id, TVelBlobCacheEntry* entry,
                                   const TVelBlobReference& ref) {
  if (StoredAsSequence(session_id, ref)) {
    TVelBlobPageSequence::Read(page_manager_, session_id, ref.page_no, entry);
  } else {
    ReadShared(session_id, entry, ref);
  }
}

// Items other than -1 and 255 are settled without reading a page: item 7 is a shared item at once.
// For 255 the quick look at the first page comes before the fuller check of the list.
bool TVelDiskBlobManager::StoredAsSequence(int32_t session_id, const TVelBlobReference& ref) {
  if (ref.item == kBlobSequenceItem) return true;
  if (ref.item != kBlobAmbiguousItem) return false;
  if (LooksLikePageSequence(session_id, ref) &&
      TVelBlobPageSequence::IsWellFormed(page_manager_, session_id, ref.page_no))
    return true;
  // A page that cannot be read as a shared page also counts as not holding the item, so the answer
  // is then a sequence and the sequence code raises its own error.
  return !HoldsSharedItem(session_id, ref);
}

bool TVelDiskBlobManager::HoldsSharedItem(int32_t session_id, const TVelBlobReference& ref) {
  try {
    TVelPagePin page = page_manager_.GetPage(session_id, ref.page_no, ptTableBlob);
    return TVelSmallBlobPage(page.get()).HasItem(ref.item);
  } catch (const EVelException&) {
    return false;  // a question about the bytes: the other kind's reading raises its own error
  }
}

// The inner block ends the pin before the page is handed to MarkPageFreed. The byte count for the
// directory comes from RemoveItem, because the reference carries no size.
void TVelDiskBlobManager::FreeShared(int32_t session_id, const TVelBlobReference& ref) {
  int32_t freed;
  bool empty;
  {
    TVelPagePin page = page_manager_.GetPage(session_id, ref.page_no, ptTableBlob);
    TVelSmallBlobPage blob_page(page.get());
    freed = blob_page.RemoveItem(ref);
    empty = blob_page.GetItemCount() == 0;
  }
  if (empty) page_manager_.MarkPageFreed(session_id, ref.page_no);
  directory_.RemoveUsedBytes(session_id, freed, ref.page_no);
}

void TVelDiskBlobManager::FreeBlob(int32_t session_id, TVelBlobReference& ref) {
  // The kind is decided before anything is freed: freeing as one kind and, on an error,
  // as the other could free pages twice over.
  if (StoredAsSequence(session_id, ref)) {
    TVelBlobPageSequence::Free(page_manager_, session_id, ref.page_no);
  } else {
    FreeShared(session_id, ref);
  }
  // Reached only when freeing raised nothing; after an error the caller's reference still names
  // the old value.
  ref = TVelBlobReference{-1, -1};
}

bool TVelDiskBlobManager::LooksLikePageSequence(int32_t session_id, const TVelBlobReference& ref) {
  return TVelBlobPageSequence::LooksLikeSequence(page_manager_, session_id, ref.page_no);
}

// Leaves the buffer's page reference as it is. SaveBlobFields needs it to free the old stored
// value when the new one is written.
void TVelDiskBlobManager::SetBlobFromStream(uint8_t* buffer, int32_t field_no,
                                            TVelCompressedBLOBStream& blob, TVelStream& base,
                                            bool modified) {
  if (!modified || !IsBlobField(field_no)) return;
  // Forced, because an earlier value that was set but not yet saved is replaced by this one and
  // its entry would otherwise stay in the cache.
  ReleaseCacheEntry(buffer, field_no, true);
  auto entry = std::make_unique<TVelBlobCacheEntry>();
  entry->block_count = static_cast<int32_t>(blob.Descriptor().block_count);
  entry->uncompressed_size = blob.GetSize();
  entry->modified = true;
  const int64_t stored = base.GetSize();
  if (stored > 0) {
    entry->has_data = true;
    entry->data.resize(static_cast<size_t>(stored));
    // The caller's position in base is put back after the copy, and before the error for a short
    // read is raised.
    const int64_t position = base.Position();
    base.SetPosition(0);
    int64_t done = 0;
    while (done < stored) {
      // Read takes an int32_t count, so large values are copied in parts of at most 1 GiB: 2.5 GiB
      // takes reads of 1, 1 and 0.5 GiB.
      const int32_t part = static_cast<int32_t>(std::min<int64_t>(stored - done, 1 << 30));
      const int32_t got = base.Read(entry->data.data() + done, part);
      if (got <= 0) break;
      done += got;
    }
    base.SetPosition(position);
    if (done != stored) Raise(kErrCannotReadBLOBField);
  }
  SetHandle(buffer, field_no, cache_.Add(std::move(entry)));
  const uint8_t bit = static_cast<uint8_t>(1u << (field_no & 7));
  // The bit follows the uncompressed size, not the stored bytes. Setting a non-empty value also
  // clears a null bit left from before.
  if (blob.GetSize() == 0)
    buffer[field_no >> 3] |= bit;
  else
    buffer[field_no >> 3] &= static_cast<uint8_t>(~bit);
}

// May change the buffer: a value loaded from pages goes into the cache and its handle into the
// field, so the next read finds it there. A field that is not null but has neither a live entry
// nor a page raises.
void TVelDiskBlobManager::ReadBlobToStream(int32_t session_id, uint8_t* buffer, int32_t field_no,
                                           TVelBlobDescriptor& descriptor, TVelStream& stream) {
  descriptor = TVelBlobDescriptor{};
  if (IsFieldNull(buffer, field_no)) return;
  TVelBlobCacheEntry* entry = LiveEntry(buffer, field_no);
  if (entry == nullptr) {
    const TVelBlobReference ref = GetReference(buffer, field_no);
    if (ref.NamesPage()) {
      auto loaded = std::make_unique<TVelBlobCacheEntry>();
      ReadBlob(session_id, loaded.get(), ref);
      // The pointer is taken before ownership moves to the cache, since loaded is empty after the
      // move.
      entry = loaded.get();
      SetHandle(buffer, field_no, cache_.Add(std::move(loaded)));
    }
  }
  if (entry == nullptr) Raise(kErrCannotReadBLOBField);
  if (!entry->has_data) {
    // A value set from an empty stream has no data and nothing to write; any other entry
    // without data would lose the value silently.
    if (entry->uncompressed_size != 0) Raise(kErrPointerIsNilReadBlobToStream);
  } else {
    int64_t done = 0;
    const int64_t size = entry->DataSize();
    while (done < size) {
      const int32_t part = static_cast<int32_t>(std::min<int64_t>(size - done, 1 << 30));
      stream.Write(entry->data.data() + done, part);
      done += part;
    }
  }
  descriptor.block_count = entry->block_count;
  descriptor.uncompressed_size = entry->uncompressed_size;
}

// Unmodified entries are passed over and stay cached with their reference unchanged. For a
// modified one the old stored value is freed first, then the new one is written; an empty value
// gets no page and keeps (-1, -1).
void TVelDiskBlobManager::SaveBlobFields(int32_t session_id, uint8_t* buffer) {
  for (int32_t i = 0; i < fields_.FieldDefs.GetCount(); ++i) {
    if (!IsBlobField(i)) continue;
    TVelBlobCacheEntry* entry = LiveEntry(buffer, i);
    if (entry == nullptr || !entry->modified) continue;
    TVelBlobReference ref = GetReference(buffer, i);
    if (ref.NamesPage()) FreeBlob(session_id, ref);
    ref = TVelBlobReference{-1, -1};
    if (entry->uncompressed_size > 0) ref = WriteBlob(session_id, *entry);
    SetReference(buffer, i, ref);
    // Cleared before the release below, which is not forced and would keep a modified entry.
    entry->modified = false;
    ReleaseCacheEntry(buffer, i, false);
  }
}

// Resets references in the given buffer only and does not write the record back. Null fields are
// skipped.
void TVelDiskBlobManager::FreeBlobFields(int32_t session_id, uint8_t* buffer) {
  for (int32_t i = 0; i < fields_.FieldDefs.GetCount(); ++i) {
    if (!IsBlobField(i) || IsFieldNull(buffer, i)) continue;
    TVelBlobReference ref = GetReference(buffer, i);
    if (ref.NamesPage()) {
      FreeBlob(session_id, ref);
      SetReference(buffer, i, ref);
    }
    // The entry stays in the cache, but SaveBlobFields will no longer store it and an unforced
    // release can drop it.
    if (TVelBlobCacheEntry* entry = LiveEntry(buffer, i)) entry->modified = false;
  }
}

// The handle is set to 0 together with the removal, so the buffer does not go on naming an entry
// that is gone.
void TVelDiskBlobManager::ReleaseCacheEntry(uint8_t* buffer, int32_t field_no, bool force) {
  if (buffer == nullptr || !IsBlobField(field_no)) return;
  const uint32_t handle = GetHandle(buffer, field_no);
  TVelBlobCacheEntry* entry = cache_.Find(handle);
  if (entry == nullptr || (entry->modified && !force)) return;
  cache_.Remove(handle);
  SetHandle(buffer, field_no, 0);
}

// Scans the table and frees each record's values through one reused buffer. The stored records
// keep their old references, so their BLOB fields must not be read or freed again afterwards.
// Without a record store only the directory is emptied.
void TVelDiskBlobManager::FreeAllBlobs(int32_t session_id) {
  if (!fields_.HasBlobFields()) return;
  if (records_ != nullptr) {
    std::vector<uint8_t> stored(static_cast<size_t>(records_->StoredRecordSize()));
    std::vector<uint8_t> buffer(static_cast<size_t>(fields_.FieldDefs.GetMemoryRecordSize()), 0);
    DiskRecordStep step;
    step.bof = true;
    while (true) {
      step.mode = DiskRecordStep::kNext;
      records_->Navigate(session_id, step, stored.data());
      if (step.result != DiskRecordStep::kFound) break;
      fields_.StoredRecordToBuffer(stored.data(), buffer.data());
      FreeBlobFields(session_id, buffer.data());
    }
  }
  directory_.Empty(session_id);
}

}  // namespace vel
