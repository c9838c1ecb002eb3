#pragma once
// TVelMemBlock: an owner for one block of the engine's memory manager.
#include <cstdint>

namespace vel {

// Owns one block of the memory manager and frees it when it goes, on every way out of a
// scope, so a failure between taking and freeing a buffer needs no catch. Freeing from the
// owner cannot report a broken guard (it may run while an error unwinds); the manager has
// counted it. Release hands the block to a new owner.
class TVelMemBlock {
 public:
  TVelMemBlock() = default;
  explicit TVelMemBlock(void* block) : block_(block) {}
  // GetMem(size), or AllocMem(size) (zero-filled) when zeroed; no block for a size <= 0.
  static TVelMemBlock Get(int64_t size, bool zeroed = false);
  ~TVelMemBlock();
  TVelMemBlock(TVelMemBlock&& other) noexcept : block_(other.Release()) {}
  TVelMemBlock& operator=(TVelMemBlock&& other) noexcept;
  TVelMemBlock(const TVelMemBlock&) = delete;
  TVelMemBlock& operator=(const TVelMemBlock&) = delete;

  void* get() const { return block_; }
  uint8_t* bytes() const { return static_cast<uint8_t*>(block_); }
  void* Release() {
    void* block = block_;
    block_ = nullptr;
    return block;
  }

 private:
  void* block_ = nullptr;
};

}  // namespace vel
