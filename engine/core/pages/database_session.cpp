/*
 * Ends a session's open transaction through the database; the flag clears last, so a rollback that
 * throws leaves it set.
 */
#include "engine/core/pages/database_session.h"

#include "engine/core/base/error_codes.h"
#include "engine/core/base/vel_exception.h"
#include "engine/core/pages/database_data.h"

namespace vel {

void TVelDatabaseSession::RollbackTransaction(TVelDatabaseData& database) {
  if (!in_transaction) Raise(kErrDatabaseIsNotIn);
  database.Rollback(session_id);
  in_transaction = false;
}

}  // namespace vel
