/*
 * Allocates buffers with a header and tail guard around the caller's data, and checks those guards
 * when a block comes back. Requests pass through GetMem, which applies the size and limit rules
 * before TakeBlock lays out the block; AllocMem and ReallocMem build on it and correct its call
 * counter. Callers hold the data address, from which the header is found by stepping back. Sizes
 * in the allocated total exclude the overhead.
 */
#include "engine/core/base/memory_manager.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/core/base/error_codes.h"
#include "engine/core/base/scope_guard.h"
#include "engine/core/base/vel_exception.h"
#include "platform/os/system.h"

namespace vel {

namespace {

// The limit is compared with the total including the 13 bytes of overhead, not with the caller's
// size.
struct MethodEntry {
  int32_t limit;
  uint8_t method;
};
constexpr MethodEntry kMethodTable[] = {{726, 0}, {64500, 2}, {1048576, 0}, {2147483647, 2}};
constexpr uint8_t kDefaultMethod = 2;

// The guards and the size can lie at unaligned addresses, so they are read and written through
// memcpy.
int32_t ReadI32(const unsigned char* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
uint32_t ReadU32(const unsigned char* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
void WriteU32(unsigned char* p, uint32_t v) { std::memcpy(p, &v, 4); }

// Steps back over the size (4), method (1) and head guard (4). The result means something only for
// an address this manager handed out.
unsigned char* BlockOf(const void* data) {
  return const_cast<unsigned char*>(static_cast<const unsigned char*>(data)) - 9;
}

}  // namespace

uint8_t TVelMemoryManager::MethodForTotalSize(int64_t total) {
  // The search runs from the largest limit down, so a total of 500 already meets 2147483647 and
  // gets method 2, not the 0 of the 726 entry.
  for (int i = static_cast<int>(std::size(kMethodTable)) - 1; i >= 0; --i)
    if (kMethodTable[i].limit >= total) return kMethodTable[i].method;
  return kDefaultMethod;
}

void* TVelMemoryManager::TakeBlock(int64_t size) {
  const int64_t total = size + kOverhead;
  uint8_t method = MethodForTotalSize(total);
  if (method > 2) RaiseFmt(kErrUnknownGetMemMethodType, {static_cast<int>(method)});
  // Every method maps onto the C library; the method byte still decides the release path.
  auto* block = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(total)));
  // GetMem catches this and reports it as kErrGetMem.
  if (!block) throw std::bad_alloc();
  int32_t size32 = static_cast<int32_t>(size);
  std::memcpy(block, &size32, 4);
  block[4] = method;
  WriteU32(block + 5, kHeadGuard);
  WriteU32(block + 9 + size, kTailGuard);
  allocated_.fetch_add(size);
  return block + 9;
}

void TVelMemoryManager::ReleaseBlock(unsigned char* block) {
  if (block[4] <= 2) std::free(block);
}

void* TVelMemoryManager::GetMem(int64_t size) {
  get_mem_calls_.fetch_add(1);
  if (size == 0) Raise(kErrCannotAllocate0Bytes);
  if (size < 0 || size > kMaxSize)
    RaiseFmt(kErrGetMem,
             {Format("Invalid block size %d", {static_cast<long long>(size)})});
  // A limit of 0 means none. These checks stand outside the try, so their errors keep their own
  // codes and are not wrapped as kErrGetMem.
  const int32_t limit = limit_.load();
  if (limit != 0 && allocated_.load() + size > limit)
    RaiseFmt(kErrMemoryLimitExceededLimit, {limit});
  try {
    return TakeBlock(size);
  } catch (const EVelException& e) {
    RaiseFmt(kErrGetMem, {e.Message()});
  } catch (const std::exception& e) {
    RaiseFmt(kErrGetMem, {std::string(e.what())});
  }
}

void* TVelMemoryManager::AllocMem(int64_t size) {
  alloc_mem_calls_.fetch_add(1);
  void* p = GetMem(size);
  // Takes back the call GetMem counted, so this request shows only as an AllocMem call.
  get_mem_calls_.fetch_sub(1);
  std::memset(p, 0, static_cast<size_t>(size));
  return p;
}

void TVelMemoryManager::FreeAndNillMem(void*& data) {
  free_calls_.fetch_add(1);
  unsigned char* block = BlockOf(data);
  // The size is read only after the head guard matches, because it decides where the tail guard is
  // looked for. On a mismatch the caller's pointer stays as it was.
  if (ReadU32(block + 5) != kHeadGuard) Raise(kErrInvalidPointerFreeAndNillMem);
  const int32_t size = ReadI32(block);
  // The tail must be read before the block is released, but is reported last, when the pointer is
  // already null and cannot be freed again.
  const bool tail_ok = ReadU32(block + 9 + size) == kTailGuard;
  allocated_.fetch_sub(size);
  ReleaseBlock(block);
  data = nullptr;
  if (!tail_ok) Raise(kErrMemoryOverrunDetected);
}

void TVelMemoryManager::ReallocMem(void*& data, int64_t new_size, bool zero_tail) {
  realloc_calls_.fetch_add(1);
  try {
    unsigned char* old_block = BlockOf(data);
    if (ReadU32(old_block + 5) != kHeadGuard) Raise(kErrInvalidPointerReallocMem);
    const int32_t old_size = ReadI32(old_block);
    // Old and new blocks exist together, and both count towards the limit: growing 100 bytes to
    // 150 under a limit of 200 fails, as 250 exceeds it. The caller's pointer has not changed at
    // this point.
    void* fresh = GetMem(new_size);
    get_mem_calls_.fetch_sub(1);
    // Growing 100 to 150 copies 100 bytes and leaves 50 for zero_tail; shrinking to 40 copies 40.
    const int64_t keep = old_size < new_size ? old_size : new_size;
    std::memcpy(fresh, data, static_cast<size_t>(keep));
    if (zero_tail && new_size > old_size)
      std::memset(static_cast<char*>(fresh) + old_size, 0, static_cast<size_t>(new_size - old_size));
    // The caller keeps the new block whatever freeing the old one finds: a block freed
    // with a tail overrun, or unusable behind a broken head guard, is still reported, and
    // nothing leaks. Freeing the old block is part of the reallocation, not a call of its own.
    void* old = data;
    data = fresh;
    ScopeGuard uncount([this]() noexcept { free_calls_.fetch_sub(1); });
    FreeAndNillMem(old);
  } catch (const EVelException& e) {
    RaiseFmt(kErrReallocMemError, {e.Message()});
  } catch (const std::exception& e) {
    RaiseFmt(kErrReallocMemError, {std::string(e.what())});
  }
}

// Checks the head guard only; an overrun at the tail goes unnoticed until the block is freed.
int32_t TVelMemoryManager::GetMemSize(const void* data) const {
  if (!data) return 0;
  const unsigned char* block = BlockOf(data);
  if (ReadU32(block + 5) != kHeadGuard) Raise(kErrInvalidPointerGetMemSize);
  return ReadI32(block);
}

uint64_t TVelMemoryManager::GetFreeMemorySize64() {
  // A figure at most a quarter of a second old serves: it only sizes caches.
  const int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                          std::chrono::steady_clock::now().time_since_epoch())
                          .count();
  uint64_t free_bytes = system_free_.load();
  const int64_t read_at = system_free_read_at_.load();
  if (read_at == 0 || now - read_at > 250'000'000) {
    free_bytes = platform::FreePhysicalMemory();
    system_free_.store(free_bytes);
    system_free_read_at_.store(now);
  }
  // The limit is applied after the stored figure is read, so a changed limit takes effect at once.
  // It caps the result without subtracting what is already allocated.
  const int32_t limit = limit_.load();
  if (limit != 0 && free_bytes > static_cast<uint64_t>(limit)) free_bytes = limit;
  return free_bytes;
}

int32_t TVelMemoryManager::GetFreeMemorySize() {
  uint64_t free_bytes = GetFreeMemorySize64();
  int32_t clamped =
      free_bytes > static_cast<uint64_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(free_bytes);
  last_free_memory_.store(clamped);
  return clamped;
}

TVelMemoryManager& MemoryManager() {
  // Never destroyed: engine objects with static lifetime may free blocks at exit.
  static TVelMemoryManager* manager = new TVelMemoryManager();
  return *manager;
}

// A count of zero or less does nothing, and the pointers are then not used.
void MoveBytes(const void* source, void* destination, int64_t count) {
  if (count > 0) std::memmove(destination, source, static_cast<size_t>(count));
}

}  // namespace vel
