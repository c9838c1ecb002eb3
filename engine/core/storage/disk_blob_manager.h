#pragma once
// TVelDiskBlobManager: the BLOB values of one disk table on pages of type 11, and the BLOB
// cache of the values that record buffers in memory have read or set but not yet stored.
//
// A stored value is the whole stored form of the field's compressed BLOB stream. One whose
// data size + 24 is below the page data size shares a page with other small values
// (TVelSmallBlobPage, found through the table's BLOB page directory: page -> bytes used);
// any other gets a page sequence of its own (TVelBlobPageSequence). The record keeps a
// 6-byte reference (TVelBlobReference).
//
// In a record buffer a BLOB field takes 10 bytes: the reference, then the 32-bit handle of
// its cache entry (0 = none). Only a handle of a live entry counts.
//
// No lock of its own: the disk table calls it inside the database's critical section.
// Pages are read and allocated for the caller's session.
#include <cstdint>
#include <memory>

#include "engine/core/storage/blob_cache.h"
#include "engine/core/storage/blob_reference.h"

namespace vel {

class TVelBaseFieldManager;
class TVelCompressedBLOBStream;
class TVelDiskPageManager;
class TVelDiskRecords;
class TVelStream;
class BlobPageDirectory;

// What ReadBlobToStream reports of the value it wrote.
struct TVelBlobDescriptor {
  int64_t block_count = 0;
  int64_t uncompressed_size = 0;
};

class TVelDiskBlobManager {
 public:
  TVelDiskBlobManager(TVelDiskPageManager& page_manager, const TVelBaseFieldManager& fields,
                      TVelDiskRecords* records, BlobPageDirectory& directory);
  // Frees what is left in the cache; call CheckCacheReleased first to learn of leftovers.
  ~TVelDiskBlobManager();
  TVelDiskBlobManager(const TVelDiskBlobManager&) = delete;
  TVelDiskBlobManager& operator=(const TVelDiskBlobManager&) = delete;

  // "Blob cache not released" (20150) while entries remain.
  void CheckCacheReleased() const;

  void LoadFromStream(TVelStream& stream);
  void SaveToStream(TVelStream& stream) const;
  void CreatePageIndex();
  void DropStorage(int32_t session_id);

  // Stores the entry's stored form and returns where.
  TVelBlobReference WriteBlob(int32_t session_id, const TVelBlobCacheEntry& entry);
  // Fills the entry from the stored value (for item 255, of the kind StoredAsSequence says).
  void ReadBlob(int32_t session_id, TVelBlobCacheEntry* entry, const TVelBlobReference& ref);
  // Whether the reference names a page sequence rather than a shared-page item. Item 255 can
  // be either and is decided by looking at the pages, changing nothing: a page that looks
  // like a sequence's first page and holds a well-formed one is a sequence; otherwise a
  // shared page when it holds item 255, else a sequence.
  bool StoredAsSequence(int32_t session_id, const TVelBlobReference& ref);
  // Frees the stored value; the reference becomes (-1, -1).
  void FreeBlob(int32_t session_id, TVelBlobReference& ref);
  bool LooksLikePageSequence(int32_t session_id, const TVelBlobReference& ref);

  // Puts a modified stream's stored form into a new cache entry of the field (replacing any
  // the buffer holds) and sets the field's null bit when the value is empty. base is the
  // stream that holds blob's stored form.
  void SetBlobFromStream(uint8_t* buffer, int32_t field_no, TVelCompressedBLOBStream& blob,
                         TVelStream& base, bool modified);
  // Writes the field's stored form into stream, loading it into the cache first when
  // needed. A null field writes nothing and reports 0 sizes.
  void ReadBlobToStream(int32_t session_id, uint8_t* buffer, int32_t field_no,
                        TVelBlobDescriptor& descriptor, TVelStream& stream);
  // Stores every modified cached value of the buffer and updates its references.
  void SaveBlobFields(int32_t session_id, uint8_t* buffer);
  // Frees the stored values of the buffer's BLOB fields (the record is being deleted).
  void FreeBlobFields(int32_t session_id, uint8_t* buffer);
  // Drops the field's cache entry unless it is modified and not forced.
  void ReleaseCacheEntry(uint8_t* buffer, int32_t field_no, bool force);
  // Frees the stored values of every record of the table, then empties the directory.
  void FreeAllBlobs(int32_t session_id);

  // The field's reference and handle in a record buffer.
  TVelBlobReference GetReference(const uint8_t* buffer, int32_t field_no) const;
  void SetReference(uint8_t* buffer, int32_t field_no, const TVelBlobReference& ref) const;
  uint32_t GetHandle(const uint8_t* buffer, int32_t field_no) const;
  void SetHandle(uint8_t* buffer, int32_t field_no, uint32_t handle) const;
  bool IsFieldNull(const uint8_t* buffer, int32_t field_no) const;

  const TVelBlobCache& Cache() const { return cache_; }
  TVelBlobCacheEntry* LiveEntry(const uint8_t* buffer, int32_t field_no) const;

 private:
  bool IsBlobField(int32_t field_no) const;
  void ReadShared(int32_t session_id, TVelBlobCacheEntry* entry, const TVelBlobReference& ref);
  void FreeShared(int32_t session_id, const TVelBlobReference& ref);
  bool HoldsSharedItem(int32_t session_id, const TVelBlobReference& ref);

  TVelDiskPageManager& page_manager_;
  const TVelBaseFieldManager& fields_;
  TVelDiskRecords* records_;
  BlobPageDirectory& directory_;
  TVelBlobCache cache_;
};

}  // namespace vel
