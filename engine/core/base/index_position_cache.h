#pragma once
// The B-tree index's memory of the last entry a cursor stood on (a template over the key
// path and record ID types, which live in higher layers).
#include <cstdint>

namespace vel {

// The B-tree index's memory of the last entry a cursor stood on; it is used only while the
// index ID, the record ID and the table's change counter all still match.
template <class KeyPath, class RecordID>
struct TVelIndexPositionCacheT {
  KeyPath key_path{};
  int32_t index_id = -1;  // -1: nothing cached
  RecordID record_id{};
  int32_t change_counter = -1;

  bool Matches(int32_t index, const RecordID& record, int32_t counter) const {
    return index_id != -1 && index_id == index && record_id == record && change_counter == counter;
  }
};

}  // namespace vel
