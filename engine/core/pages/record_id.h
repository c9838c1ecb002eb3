#pragma once
// TVelRecordID: where a record lives. On disk the record page and the slot in it; in memory
// tables the array index and 0; in temporary tables the record number.
#include <cstdint>

namespace vel {

struct TVelRecordID {
  int32_t page_no = -1;
  int16_t slot = -1;
  bool operator==(const TVelRecordID& other) const {
    return page_no == other.page_no && slot == other.slot;
  }
};

}  // namespace vel
