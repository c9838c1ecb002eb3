#pragma once
// TVelIndexedTable: what a record index needs of the table whose records it indexes. The
// table object implements it; indexes hold it borrowed.
//
// An index reads records back only to order keys whose stored prefixes of long text
// columns are equal, and to move from an entry to its record.
#include <cstdint>

#include "engine/core/index/navigation_info.h"

namespace vel {

class TVelFieldDefs;

class TVelIndexedTable {
 public:
  virtual ~TVelIndexedTable() = default;
  // The table's field definitions, or nullptr when it has none yet.
  virtual const TVelFieldDefs* GetIndexFieldDefs() const = 0;
  // The record manager's read: with Mode grmCurrent reads the record info.RecordID into
  // info.Buffer and sets info.Result (3 when the record cannot be had).
  virtual void GetIndexedRecord(int32_t session_id, TVelNavigationInfo& info) = 0;
  // The bytes of a record buffer that hold the record's fields (what keys are built from);
  // 0 when the table keeps no copy of the record a step stands on.
  virtual int32_t IndexedRecordSize() const { return 0; }
};

}  // namespace vel
