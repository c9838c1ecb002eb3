#pragma once
// TVelBlobCache: the BLOB values that record buffers of one disk table have read or set but
// not yet stored, shared by every cursor of the process on that table.
//
// A record buffer keeps, behind a BLOB field's 6-byte reference, a 32-bit handle of its
// cache entry (0 = none). Handles count up (skipping 0, and live ones once the counter has
// wrapped after 2^32 entries), so a stale handle left in some buffer finds nothing instead
// of another record's value: only a handle of a live entry counts, any other value reads as
// "no entry".
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace vel {

struct TVelBlobCacheEntry {
  int32_t block_count = 0;
  int64_t uncompressed_size = 0;
  // Set while the value came from a stream and is not yet stored.
  bool modified = false;
  // The stored form (compressed blocks with their headers); absent until loaded. The value's
  // data size is the size of this block.
  bool has_data = false;
  std::vector<uint8_t> data;

  int64_t DataSize() const { return has_data ? static_cast<int64_t>(data.size()) : 0; }
};

class TVelBlobCache {
 public:
  // Takes a new entry into the cache and returns its handle (never 0).
  uint32_t Add(std::unique_ptr<TVelBlobCacheEntry> entry);
  // The live entry of a handle, or nullptr for 0, a released or an unknown handle.
  TVelBlobCacheEntry* Find(uint32_t handle) const;
  // Frees a live entry; false when the handle names none.
  bool Remove(uint32_t handle);
  size_t Count() const { return entries_.size(); }
  bool Empty() const { return entries_.empty(); }

 private:
  std::unordered_map<uint32_t, std::unique_ptr<TVelBlobCacheEntry>> entries_;
  uint32_t last_handle_ = 0;
};

}  // namespace vel
