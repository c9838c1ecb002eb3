#pragma once
// TVelBaseSession: one client's connection to one database object - its names and
// options, the session ID the database hands out, the transaction flag and the session's
// named objects (the last value each sequence gave it). TVelLocalSession implements it
// for databases in this process.
//
// The engine's view of a session (TVelDatabaseSession: session_id, in_transaction,
// exclusive, needs_repair, multi_user, read_only) and its named objects
// (TVelSessionNamedObjects) are the bases, so the engine reads and writes them directly.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/pages/database_session.h"
#include "engine/core/schema/session_named_objects.h"

namespace vel {

class TVelBaseSession : public TVelSessionNamedObjects, public TVelDatabaseSession {
 public:
  TVelBaseSession() = default;
  ~TVelBaseSession() override = default;

  virtual bool GetConnected() const = 0;
  virtual void SetConnected(bool value) = 0;
  virtual bool GetRepairMode() = 0;
  virtual void SetRepairMode(bool value) = 0;
  virtual void CreateDatabase() = 0;
  virtual void GetTableNames(std::vector<std::string>& names) = 0;
  virtual bool TableExists(const std::string& table_name) = 0;
  virtual void StartTransaction() = 0;
  virtual void Commit(bool flush) = 0;
  virtual void Rollback() = 0;
  virtual void Flush() = 0;

  // The engine's rollback of a session that goes away inside a transaction.
  void RollbackTransaction(TVelDatabaseData&) override { Rollback(); }

  int32_t SessionID() const { return session_id; }
  bool InTransaction() const { return in_transaction; }

  // "MEMORY" and "TEMP" (exactly these letters) name the process-wide databases; any
  // other name means the file DatabaseFileName.
  std::string DatabaseName;
  std::string DatabaseFileName;
  int32_t MaxConnections = 500;
};

}  // namespace vel
