/*
 * Hands out 32-bit handles for cache entries it owns, and treats 0 as no entry in lookup and
 * removal.
 */
#include "engine/core/storage/blob_cache.h"

namespace vel {

uint32_t TVelBlobCache::Add(std::unique_ptr<TVelBlobCacheEntry> entry) {
  do {
    // Incrementing before the test makes 1 the first handle.
    ++last_handle_;
  } while (last_handle_ == 0 || entries_.count(last_handle_) != 0);
  entries_.emplace(last_handle_, std::move(entry));
  return last_handle_;
}

TVelBlobCacheEntry* TVelBlobCache::Find(uint32_t handle) const {
  if (handle == 0) return nullptr;
  auto it = entries_.find(handle);
  return it == entries_.end() ? nullptr : it->second.get();
}

bool TVelBlobCache::Remove(uint32_t handle) { return handle != 0 && entries_.erase(handle) != 0; }

}  // namespace vel
