#pragma once
// The query context of the query benchmarks: their tables in the process's "MEMORY"
// database, opened through the engine's own table opener.
#include <string>

#include "engine/sql/algebra/engine_table_source.h"
#include "engine/sql/statement/sql_processor.h"

namespace vel::bench {

class MemoryQueryContext : public TVelSQLQueryContext {
 public:
  explicit MemoryQueryContext(TVelDatabaseData& db) : opener_(db, 0) {}
  std::string GetDatabaseName() const override { return "MEMORY"; }
  std::string GetSessionName() const override { return "Default"; }
  bool GetInMemory() const override { return true; }
  TVelAOTableOpener& GetTableOpener() override { return opener_; }

 private:
  TVelAOEngineTableOpener opener_;
};

}  // namespace vel::bench
