#pragma once
// A record buffer for the duration of one table operation.
#include <cstdint>

#include "engine/core/base/memory_manager.h"

namespace vel {

// A record buffer from the memory manager, freed when the scope ends.
class ScratchBuffer {
 public:
  explicit ScratchBuffer(int32_t size)
      : data_(static_cast<uint8_t*>(MemoryManager().AllocMem(size))) {}
  ~ScratchBuffer() { MemoryManager().FreeAndNillMem(reinterpret_cast<void*&>(data_)); }
  ScratchBuffer(const ScratchBuffer&) = delete;
  ScratchBuffer& operator=(const ScratchBuffer&) = delete;
  uint8_t* get() const { return data_; }

 private:
  uint8_t* data_;
};

}  // namespace vel
