#pragma once
// TVelDatabaseSession: what a database object needs of a connected session. The session
// components derive from it; the engine reads and writes these fields at connect and calls
// RollbackTransaction when a session goes away inside a transaction.
#include <cstdint>
#include <string_view>

namespace vel {

class TVelDatabaseData;

class TVelDatabaseSession {
 public:
  virtual ~TVelDatabaseSession() = default;

  // The session's own rollback: the database's rollback for its ID, then out of the
  // transaction. Raises 20229 when no transaction is open.
  virtual void RollbackTransaction(TVelDatabaseData& database);
  // The password text (CP874 bytes) the session was given for its file; empty by default.
  // A connect to an encrypted file that this process has open already must give one that
  // opens it: the file's data is never handed to a session that could not open it itself.
  virtual std::string_view GivenPassword() const { return {}; }

  // 0 in single-user mode, the position of the session's lock byte in multi-user mode,
  // -1 while not connected.
  int32_t session_id = -1;
  bool in_transaction = false;
  // Passed to the open of the file at the first connect.
  bool exclusive = false;
  // Passed likewise by a repair: system files the catalog cannot lead to are found by
  // their pages, and a table list that cannot be read is made from the tables' copies of
  // their definitions (definition_copy.h).
  bool salvage = false;
  // Set at the first connect when the file was left inconsistent or is too old.
  bool needs_repair = false;
  // Asked for before connect; the database's mode after it.
  bool multi_user = false;
  // Copied from the database after connect.
  bool read_only = false;
};

}  // namespace vel
