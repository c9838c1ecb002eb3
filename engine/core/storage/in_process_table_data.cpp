/*
 * Replaces the table's field and index managers before the base class takes in new definitions,
 * and runs opening and index changes under a lock on the table. The base class does the actual
 * work in each case; an index change made outside a transaction is then committed here, before the
 * lock is released.
 */
#include "engine/core/storage/in_process_table_data.h"

#include <memory>

namespace vel {

void TVelInProcessTableData::SetFieldDefs(TVelFieldDefs& field_defs) {
  FieldManager.reset();
  FieldManager = std::make_unique<TVelBaseFieldManager>(this);
  TVelTableData::SetFieldDefs(field_defs);
}

void TVelInProcessTableData::SetIndexDefs(TVelIndexDefs& index_defs) {
  IndexManager.reset();
  IndexManager = std::make_unique<TVelBaseIndexManager>(this, PageManager);
  TVelTableData::SetIndexDefs(index_defs);
}

void TVelInProcessTableData::OpenTable(TVelCursor& cursor) {
  TVelTableLock lock(*this);
  Name = cursor.TableName;
  TVelTableData::OpenTable(cursor);
}

int32_t TVelInProcessTableData::AddIndex(TVelIndexDef& index_def, TVelCursor& cursor) {
  TVelTableLock lock(*this);
  const int32_t id = TVelTableData::AddIndex(index_def, cursor);
  if (!cursor.InTransaction) CommitPages(cursor.SessionID);
  return id;
}

void TVelInProcessTableData::DeleteIndex(int32_t index_id, TVelCursor* cursor) {
  TVelTableLock lock(*this);
  TVelTableData::DeleteIndex(index_id, cursor);
  // Without a cursor there is no session or transaction state to ask, so the system session is
  // committed.
  if (!cursor) {
    CommitPages(kSystemSessionID);
  } else if (!cursor->InTransaction) {
    CommitPages(cursor->SessionID);
  }
}

}  // namespace vel
