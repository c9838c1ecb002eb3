#pragma once
// A leaf's source over an engine table object, read through an engine cursor of its own.
// Text columns come back in the engine's CP874; BLOB and memo columns are read whole.
#include <memory>
#include <vector>

#include "engine/core/table/cursor.h"
#include "engine/core/table/table_data.h"
#include "engine/sql/algebra/algebra.h"

namespace vel {

class TVelAOEngineTable : public TVelAOSource {
 public:
  // The table object must be created (fields defined) and outlive the source.
  TVelAOEngineTable(TVelTableData& table, int32_t session_id);
  ~TVelAOEngineTable() override;

  const std::vector<TVelAOColumnInfo>& Columns() const override { return columns_; }
  void First() override;
  void Next() override;
  bool Eof() const override { return eof_; }
  void GetValue(int32_t column, TVelVariant& value) override;
  int64_t RecordCount() override;
  // Process databases (MEMORY, TEMP) have no table locks between workstations.
  bool LockRead() override { return true; }
  bool UnlockRead() override { return true; }

 private:
  TVelTableData& table_;
  TVelCursor cursor_;
  std::vector<TVelAOColumnInfo> columns_;
  bool eof_ = true;
};

// Opens tables of one engine database object by name.
class TVelAOEngineTableOpener : public TVelAOTableOpener {
 public:
  TVelAOEngineTableOpener(TVelDatabaseData& database, int32_t session_id)
      : database_(database), session_id_(session_id) {}
  // 10303 when the database has no such table.
  std::unique_ptr<TVelAOSource> OpenTable(const TVelAOTableSpec& spec) override;

 private:
  TVelDatabaseData& database_;
  int32_t session_id_;
};

}  // namespace vel
