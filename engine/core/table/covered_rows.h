#pragma once
// TVelCoveredRows: the answer of a search read from one index's entries alone.
//
// An index entry keeps every column that is not cut to a key prefix as the record's own
// bytes (key_ref.h), so a search whose conditions and reader touch only such columns of
// the index it walks needs no record: each matching entry's key is kept and expanded into
// a record buffer when the reader asks for the row. The rows come in record order, the
// order in which the same search's record bitmap would hand them over, so the answer and
// its order are those of the records.
#include <cstdint>
#include <vector>

#include "engine/core/index/key_ref.h"
#include "engine/core/pages/record_id.h"

namespace vel {

class TVelCoveredRows {
 public:
  // Every field the reader reads or a condition tests (field numbers of the table).
  std::vector<int32_t> Fields;
  // Set by a search that answered from the index (and cleared by any search of the
  // cursor that did not): the rows below are then the search's answer.
  bool Active = false;

  size_t Count() const { return order_.size(); }
  const TVelRecordID& RecordID(size_t row) const { return order_[row].record_id; }
  // Writes the row's covered columns (values and null bits) into a record buffer; the
  // other fields of the buffer are left as they are.
  void Expand(size_t row, uint8_t* record) const;

  // Whether every one of Fields is a column the layout keeps whole (and no BLOB).
  bool CoveredBy(const TVelRecordKeyRef& keys) const;
  // Starts an answer over keys of this layout.
  void Begin(const TVelRecordKeyRef& keys);
  // One matching entry: its record, the record's position in record order, its key.
  void Add(const TVelRecordID& record_id, int64_t position, const uint8_t* key);
  // Puts the rows in record order.
  void Finish();
  // The bytes the answer holds: its keys and their order.
  int64_t Bytes() const {
    return static_cast<int64_t>(keys_.capacity() + order_.capacity() * sizeof(Row));
  }
  // Gives the answer's memory back (no rows afterwards).
  void Release() {
    keys_ = {};
    order_ = {};
    Active = false;
  }
  // Expands a key (not a kept row) into a record buffer, as Expand does.
  void ExpandKey(const uint8_t* key, uint8_t* record) const;

 private:
  struct Row {
    int64_t position;
    TVelRecordID record_id;
    size_t key;  // offset into keys_
  };
  std::vector<TVelKeyColumn> columns_;  // the layout's whole columns
  int32_t key_size_ = 0;
  std::vector<uint8_t> keys_;
  std::vector<Row> order_;
};

}  // namespace vel
