#pragma once
// TVelTableContext: what a table's field and constraint managers need of the table that
// owns them. The table objects (TVelTableData and its disk, memory and temporary kinds)
// implement it; the managers hold it borrowed, never owned.
//
// The constraint manager resolves names against the field and index definitions, asks
// for the record count before testing duplicates, takes object IDs for the constraints it
// makes, and asks the index that enforces a PRIMARY KEY or UNIQUE constraint whether a
// record's key is unique.
#include <cstdint>

namespace vel {

class TVelFieldDefs;
class TVelIndexDefs;

class TVelTableContext {
 public:
  virtual ~TVelTableContext() = default;

  // The table's field list (its field manager's) and index list (its index manager's).
  virtual const TVelFieldDefs& GetFieldDefs() const = 0;
  virtual const TVelIndexDefs& GetIndexDefs() const = 0;
  // Records in the table as the session sees them.
  virtual int64_t GetRecordCount(int32_t session_id) = 0;
  // A new object ID from the table's database.
  virtual int32_t GetNextObjectID() = 0;
  // Whether no other record has the key that the record buffer holds in the index whose
  // ObjectID is index_id. Raises when the table has no such index.
  virtual bool IsKeyUnique(int32_t index_id, int32_t session_id, const uint8_t* buffer) = 0;
  // The same for an update: true when the key did not change between old_buffer and
  // new_buffer, else IsKeyUnique for new_buffer.
  virtual bool IsKeyUniqueForUpdate(int32_t index_id, int32_t session_id, const uint8_t* old_buffer,
                                    const uint8_t* new_buffer) = 0;
};

}  // namespace vel
