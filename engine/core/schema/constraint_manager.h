#pragma once
// TVelBaseConstraintManager: a table's constraint list, tied to the fields and indexes it
// concerns, and the check of a record against it before an insert or update.
//
// Each constraint's TargetID (and the ObjectIDs of a key's columns) are resolved from the
// names once; the checks then find fields and indexes by ID, so renaming a field does not
// break a resolved constraint. Constraints are tested in list order and the first
// violation ends the check. The manager takes no lock; its table's database object
// serialises the callers.
#include <cstdint>

#include "engine/core/base/vel_stream.h"
#include "engine/core/schema/constraint_defs.h"
#include "engine/core/schema/table_context.h"

namespace vel {

class TVelIndexDef;

class TVelBaseConstraintManager {
 public:
  // table is borrowed and must outlive the manager.
  explicit TVelBaseConstraintManager(TVelTableContext& table) : TableData(&table) {}
  TVelBaseConstraintManager(const TVelBaseConstraintManager&) = delete;
  TVelBaseConstraintManager& operator=(const TVelBaseConstraintManager&) = delete;

  void LoadFromStream(TVelStream& stream) { ConstraintDefs.LoadFromStream(stream); }
  void SaveToStream(TVelStream& stream) const { ConstraintDefs.SaveToStream(stream); }

  // Fills TargetID (and the key columns' IDs) from the names. A missing field raises
  // 30027 (NOT NULL, CHECK), 30331 (PRIMARY KEY), 30332 (UNIQUE); a missing index 30325
  // (PRIMARY KEY), 30326 (UNIQUE); another kind 30037.
  void ResolveConstraint(TVelConstraintDef& constraint);
  void ResolveConstraints();
  // Names every unnamed NOT NULL or CHECK constraint "$C_NotNull$<table>$<field>" or
  // "$C_Check$<table>$<field>", with a random number below 65535 appended while the name
  // is taken; an unnamed constraint of another kind raises 30038.
  void NameConstraints();
  // The PRIMARY KEY or UNIQUE constraint of a new primary or unique index, with a new
  // object ID, resolved; nothing for other indexes. A constraint that cannot be resolved
  // is not kept.
  void AddIndexConstraint(const TVelIndexDef& index);
  // Deletes the first PRIMARY KEY or UNIQUE constraint whose target is the index.
  void DeleteIndexConstraint(int32_t index_id);
  // True when the record in buffer satisfies every constraint. With raise_on_failure the
  // first violation raises its message, else the answer is false. old_buffer is the
  // record before the update (unused for inserts).
  bool CheckConstraints(int32_t session_id, const uint8_t* buffer, bool raise_on_failure,
                        bool is_insert, const uint8_t* old_buffer);

  TVelConstraintDefs ConstraintDefs;
  TVelTableContext* TableData;
};

}  // namespace vel
