#pragma once
// Every index of a table walked against the table's records: each record is found in every
// index under its own key and record ID, and every index holds as many entries as the
// table holds records, so no entry is missing, stale or left over.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/components/table.h"
#include "engine/core/index/index.h"
#include "engine/core/index/index_manager.h"
#include "engine/core/table/cursor.h"
#include "engine/core/table/table_data.h"

namespace vel::change_testing {

// The table opened to be read for a check.
inline void OpenToCheck(TVelTable& table, const std::string& table_name,
                        const std::string& database_name) {
  table.SetDatabaseName(database_name);
  table.SetTableName(table_name);
  table.SetReadOnly(true);
  table.Open();
}

// The disagreements found, one a line; empty when every index agrees with the records.
inline std::string IndexesAgainstRecords(const std::string& table_name,
                                         const std::string& database_name = "DB1") {
  TVelTable table;
  OpenToCheck(table, table_name, database_name);
  TVelCursor& cursor = *table.Cursor();
  TVelTableData& data = *cursor.TableData();
  const int32_t session = cursor.SessionID;
  struct Walked {
    std::string name;
    TVelIndex* index;
    int64_t unfound = 0;
  };
  std::vector<Walked> indexes;
  const TVelIndexDefs& defs = data.IndexManager->IndexDefs();
  for (int32_t i = 0; i < defs.GetCount(); ++i) {
    indexes.push_back({defs.GetItem(i).Name, data.IndexManager->GetIndex(defs.GetItem(i).ObjectID)});
  }
  std::string problems;
  int64_t records = 0;
  for (table.First(); !table.Eof(); table.Next()) {
    ++records;
    for (Walked& w : indexes) {
      std::unique_ptr<TVelKeyPath> path = w.index->CreateKeyPath();
      if (!w.index->FindRecord(session, cursor.RecordID, *path, cursor.RecordBuffer())) {
        ++w.unfound;
      }
    }
  }
  std::vector<uint8_t> scratch(static_cast<size_t>(cursor.RecordBufferSize));
  for (Walked& w : indexes) {
    int64_t entries = 0;
    std::unique_ptr<TVelSearchState> state = w.index->CreateSearchState();
    TVelRecordID id;
    bool restart = true;
    while (w.index->ScanNext(session, restart, state.get(), id, scratch.data(), nullptr, nullptr,
                             true)) {
      restart = false;
      ++entries;
    }
    if (w.unfound > 0 || entries != records) {
      problems += w.name + ": " + std::to_string(entries) + " entries for " +
                  std::to_string(records) + " records, " + std::to_string(w.unfound) +
                  " records without their entry\n";
    }
  }
  table.Close();
  return problems;
}

}  // namespace vel::change_testing
