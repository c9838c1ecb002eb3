/*
 * Adds, finds and removes cache entries by handle, checking that a handle stops working for good
 * once its entry is removed.
 */
#include "engine/core/storage/blob_cache.h"

#include <gtest/gtest.h>

namespace vel {
namespace {

TEST(BlobCache, HandlesFindOnlyLiveEntries) {
  TVelBlobCache cache;
  EXPECT_EQ(cache.Find(0), nullptr);
  auto first = std::make_unique<TVelBlobCacheEntry>();
  first->uncompressed_size = 11;
  // Taken before the move empties first; Find must return this same object, not a copy.
  TVelBlobCacheEntry* raw = first.get();
  const uint32_t a = cache.Add(std::move(first));
  const uint32_t b = cache.Add(std::make_unique<TVelBlobCacheEntry>());
  EXPECT_NE(a, 0u);
  EXPECT_NE(a, b);
  EXPECT_EQ(cache.Find(a), raw);
  EXPECT_EQ(cache.Count(), 2u);
  EXPECT_TRUE(cache.Remove(a));
  // A second removal reports false rather than raising.
  EXPECT_FALSE(cache.Remove(a));
  // A handle left behind in some record buffer must not find a later entry.
  const uint32_t c = cache.Add(std::make_unique<TVelBlobCacheEntry>());
  EXPECT_NE(c, a);
  EXPECT_EQ(cache.Find(a), nullptr);
  EXPECT_EQ(cache.Find(0xDEADBEEF), nullptr);
  EXPECT_TRUE(cache.Remove(b));
  EXPECT_TRUE(cache.Remove(c));
  EXPECT_TRUE(cache.Empty());
}

}  // namespace
}  // namespace vel
