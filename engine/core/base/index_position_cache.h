#pragma once
// The B-tree index's memory of the last entry a cursor stood on (a template over the key
// path and record ID types, which live in higher layers).
#include <cstdint>
#include <cstring>
#include <vector>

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

  // The record the cursor stands on in an index's order, as it was read last (record
  // buffer bytes). Not kept for speed: when another session or workstation deletes that
  // record, or a new row takes its slot and ID, its key and ID still tell where in the
  // index the next step starts. It names stood_id in the index stood_index; a read of
  // another record in an index's order replaces it (as does the dataset's read of its own
  // row after a post); it is used only while both still name the cursor's record and index.
  std::vector<uint8_t> stood_on;
  int32_t stood_index = -1;
  RecordID stood_id{};

  void NoteStoodOn(int32_t index, const RecordID& record, const uint8_t* buffer, size_t size) {
    stood_on.resize(size);
    std::memcpy(stood_on.data(), buffer, size);
    stood_index = index;
    stood_id = record;
  }
  const uint8_t* StoodOn(int32_t index, const RecordID& record) const {
    return index != -1 && stood_index == index && stood_id == record && !stood_on.empty()
               ? stood_on.data()
               : nullptr;
  }
};

}  // namespace vel
