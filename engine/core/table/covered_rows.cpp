/*
 * Collects matching index keys and turns them back into record fields on request. CoveredBy tells
 * whether a key layout is enough; then Begin fixes the layout, Add copies each key, Finish sorts
 * the rows and Expand writes one into a record buffer. All keys share one byte array.
 */
#include "engine/core/table/covered_rows.h"

#include <algorithm>
#include <cstring>

#include "engine/core/base/data_types.h"
#include "engine/core/schema/field_defs.h"

namespace vel {

bool TVelCoveredRows::CoveredBy(const TVelRecordKeyRef& keys) const {
  for (int32_t field : Fields) {
    const bool whole = std::any_of(keys.Columns.begin(), keys.Columns.end(),
                                   [&](const TVelKeyColumn& c) {
                                     return c.field_no == field && c.truncation_bytes == 0 &&
                                            !IsBlobDataType(c.storage_type);
                                   });
    if (!whole) return false;
  }
  return true;
}

void TVelCoveredRows::Begin(const TVelRecordKeyRef& keys) {
  columns_.clear();
  for (const TVelKeyColumn& c : keys.Columns) {
    // Only whole, non-BLOB columns can be restored from a key; the others are left out, and
    // ExpandKey does not touch them.
    if (c.truncation_bytes == 0 && !IsBlobDataType(c.storage_type)) columns_.push_back(c);
  }
  key_size_ = keys.KeySize;
  keys_.clear();
  order_.clear();
  Active = false;
}

void TVelCoveredRows::Add(const TVelRecordID& record_id, int64_t position, const uint8_t* key) {
  // An offset is kept rather than a pointer, because keys_ may move as it grows. Sorting order_
  // leaves the key bytes in place.
  const size_t offset = keys_.size();
  keys_.insert(keys_.end(), key, key + key_size_);
  order_.push_back({position, record_id, offset});
}

void TVelCoveredRows::Finish() {
  // Positions are unique, so the order is fixed whatever the sort.
  std::sort(order_.begin(), order_.end(),
            [](const Row& a, const Row& b) { return a.position < b.position; });
}

void TVelCoveredRows::ExpandKey(const uint8_t* key, uint8_t* record) const {
  for (const TVelKeyColumn& c : columns_) {
    const uint8_t* stored = key + c.key_offset;
    // The first byte of a key column is its null flag and the rest is the value: a key_size of 5
    // means 4 value bytes.
    const size_t size = static_cast<size_t>(c.key_size - 1);
    if (stored[0] != 0) {
      std::memset(record + c.record_offset, 0, size);
      SetFieldNull(record, c.field_no, true);
    } else {
      std::memcpy(record + c.record_offset, stored + 1, size);
      SetFieldNull(record, c.field_no, false);
    }
  }
}

void TVelCoveredRows::Expand(size_t row, uint8_t* record) const {
  ExpandKey(keys_.data() + order_[row].key, record);
}

}  // namespace vel
