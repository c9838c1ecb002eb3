/*
 * Takes blocks from the shared memory manager and returns them when their owner is destroyed or
 * given another block.
 */
#include "engine/core/base/mem_block.h"

#include "engine/core/base/memory_manager.h"
#include "engine/core/base/scope_guard.h"

namespace vel {

TVelMemBlock TVelMemBlock::Get(int64_t size, bool zeroed) {
  if (size <= 0) return TVelMemBlock();
  return TVelMemBlock(zeroed ? MemoryManager().AllocMem(size) : MemoryManager().GetMem(size));
}

TVelMemBlock::~TVelMemBlock() {
  if (block_) CleanupQuietly([&] { MemoryManager().FreeAndNillMem(block_); });
}

TVelMemBlock& TVelMemBlock::operator=(TVelMemBlock&& other) noexcept {
  if (this != &other) {
    // The old block moves into a local owner, which frees it on leaving this scope, after the new
    // one is held.
    TVelMemBlock gone(Release());
    block_ = other.Release();
  }
  return *this;
}

}  // namespace vel
