#pragma once
// TVelRecordID: where a record lives. On disk the record page and its slot; in memory
// tables the array index and slot 0; in temporary tables the record number.
//
// Stored in index leaves as 6 bytes, little-endian: int32 page number, then uint16 slot.
// Index order among equal keys is by page number (signed), then by slot (unsigned).
#include <cstdint>

#include "engine/core/base/coding.h"

namespace vel {

struct TVelRecordID {
  int32_t page = -1;
  uint16_t slot = 0;

  static constexpr int32_t kStoredSize = 6;

  friend bool operator==(const TVelRecordID& a, const TVelRecordID& b) {
    return a.page == b.page && a.slot == b.slot;
  }
  friend bool operator!=(const TVelRecordID& a, const TVelRecordID& b) { return !(a == b); }
  friend bool operator<(const TVelRecordID& a, const TVelRecordID& b) {
    return a.page < b.page || (a.page == b.page && a.slot < b.slot);
  }

  void Store(void* destination) const {
    auto* d = static_cast<uint8_t*>(destination);
    EncodeLE(d, page);
    EncodeLE(d + 4, slot);
  }
  static TVelRecordID Load(const void* source) {
    TVelRecordID id;
    const auto* s = static_cast<const uint8_t*>(source);
    id.page = DecodeLE<int32_t>(s);
    id.slot = DecodeLE<uint16_t>(s + 4);
    return id;
  }
};

}  // namespace vel
