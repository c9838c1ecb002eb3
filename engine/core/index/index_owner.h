#pragma once
// TVelIndexOwner: what the index manager and its indexes need of the table object that owns
// them, beyond reading records (TVelIndexedTable). The abstract table implements it; the
// index layer holds it borrowed, so it never depends on the table layer's code.
#include <cstdint>
#include <functional>

#include "engine/core/index/indexed_table.h"
#include "engine/core/pages/record_id.h"

namespace vel {

class TVelPageManager;

class TVelIndexOwner : public TVelIndexedTable {
 public:
  // A new object ID from the table's database.
  virtual int32_t GetNextObjectID() = 0;
  // The record manager's change counter: +1 on every insert, update and delete.
  virtual int32_t GetChangeCounter() const = 0;
  // The page manager that holds the table's own pages.
  virtual TVelPageManager* GetTablePageManager() const = 0;
  // Calls visit with every record the session sees, in physical order, without filter:
  // for filling a new index. The buffer is valid during the call only.
  using RecordVisitor = std::function<void(const uint8_t* record_buffer,
                                           const TVelRecordID& record_id)>;
  virtual void ForEachRecord(int32_t session_id, const RecordVisitor& visit) = 0;
};

}  // namespace vel
