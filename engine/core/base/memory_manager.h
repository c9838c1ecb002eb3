#pragma once
// TVelMemoryManager: the process-wide allocator for engine buffers (values, records, keys,
// pages, stream contents, BLOB blocks).
//
// Block layout, 13 bytes around the caller's data; callers hold the data address:
//   offset 0        int32   caller's size
//   offset 4        byte    allocation method (0, 1 or 2)
//   offset 5        uint32  head guard 0xACCACCAC
//   offset 9        size    caller's data
//   offset 9+size   uint32  tail guard 0xACCEACCE
// A wrong head guard means a bad pointer; a wrong tail guard an overrun. Both are found
// when the block is freed. All three methods allocate with the C library here; the method
// byte and the method table are kept so a block is always released by the method that
// made it.
//
// Counters are atomic; only the allocated-bytes counter matters to callers (the limit).
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace vel {

class TVelMemoryManager {
 public:
  static constexpr uint32_t kHeadGuard = 0xACCACCACu;
  static constexpr uint32_t kTailGuard = 0xACCEACCEu;
  static constexpr int32_t kOverhead = 13;
  // The largest size GetMem accepts: the total with overhead must still fit an int32.
  static constexpr int32_t kMaxSize = INT32_MAX - kOverhead;

  TVelMemoryManager() = default;
  TVelMemoryManager(const TVelMemoryManager&) = delete;
  TVelMemoryManager& operator=(const TVelMemoryManager&) = delete;

  // Raises 30286 for size 0, 30004 past the limit, 30015 for a negative or too large size
  // and for any allocation failure.
  void* GetMem(int64_t size);
  // GetMem, then the data filled with zeros.
  void* AllocMem(int64_t size);
  // Frees the block and sets the pointer to nullptr. Raises 30001 for a broken head guard
  // (nothing freed) and 30137 for a broken tail guard (after freeing).
  void FreeAndNillMem(void*& data);
  // Moves the data into a new block of new_size; with zero_tail the grown part is zeroed.
  // Any failure is reported as 30014 quoting the cause; the caller's pointer then still
  // names its old block, and no new block is left behind.
  void ReallocMem(void*& data, int64_t new_size, bool zero_tail = false);
  void ReallocMemZeroed(void*& data, int64_t new_size) { ReallocMem(data, new_size, true); }
  // Caller's size of a block; 0 for nullptr; 30005 for a broken head guard.
  int32_t GetMemSize(const void* data) const;
  // Free physical memory in bytes, computed in 64 bits and clamped to INT32_MAX; with a
  // limit set, never more than the limit.
  int32_t GetFreeMemorySize();
  // Free physical memory in bytes, not clamped (for sizing caches on large machines).
  uint64_t GetFreeMemorySize64();

  int32_t Limit() const { return limit_.load(); }
  void SetLimit(int32_t limit) { limit_.store(limit); }
  int64_t Allocated() const { return allocated_.load(); }
  int32_t LastFreeMemory() const { return last_free_memory_.load(); }
  int32_t GetMemCalls() const { return get_mem_calls_.load(); }
  int32_t AllocMemCalls() const { return alloc_mem_calls_.load(); }
  int32_t FreeAndNillMemCalls() const { return free_calls_.load(); }
  int32_t ReallocMemCalls() const { return realloc_calls_.load(); }

  // The method for a block of total size t: the method table searched from its last entry
  // to its first, taking the first whose limit is at least t.
  static uint8_t MethodForTotalSize(int64_t total);

 private:
  void* TakeBlock(int64_t size);
  void ReleaseBlock(unsigned char* block);

  std::atomic<int32_t> limit_{0};
  std::atomic<int64_t> allocated_{0};
  std::atomic<int32_t> last_free_memory_{0};
  // The system's free memory as last read, and when (steady clock, ns): reading it costs a
  // pass over /proc/meminfo, and every table open asks.
  std::atomic<uint64_t> system_free_{0};
  std::atomic<int64_t> system_free_read_at_{0};  // 0: never read
  std::atomic<int32_t> alloc_mem_calls_{0};
  std::atomic<int32_t> get_mem_calls_{0};
  std::atomic<int32_t> free_calls_{0};
  std::atomic<int32_t> realloc_calls_{0};
};

// The single instance.
TVelMemoryManager& MemoryManager();

// Copies count bytes between regions that may overlap.
void MoveBytes(const void* source, void* destination, int64_t count);

}  // namespace vel
