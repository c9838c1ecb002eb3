#pragma once
// TVelIndexOwner: what the index manager and its indexes need of the table object that owns
// them, beyond reading records (TVelIndexedTable). The abstract table implements it; the
// index layer holds it borrowed, so it never depends on the table layer's code.
#include <cstdint>
#include <memory>

#include "engine/core/index/indexed_table.h"

namespace vel {

class TVelCursor;
class TVelPageManager;

class TVelIndexOwner : public TVelIndexedTable {
 public:
  // A new object ID from the table's database.
  virtual int32_t GetNextObjectID() = 0;
  // The record manager's change counter: +1 on every insert, update and delete.
  virtual int32_t GetChangeCounter() const = 0;
  // The page manager that holds the table's own pages.
  virtual TVelPageManager* GetTablePageManager() const = 0;
  // A cursor of the session attached to the table at BOF, in physical order, without
  // filter, with a record buffer of its own: for reading every record into a new index.
  virtual std::unique_ptr<TVelCursor> NewTableCursor(int32_t session_id) = 0;
};

}  // namespace vel
