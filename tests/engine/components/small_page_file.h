#pragma once
// A new database file of small pages made by SQL statements: tests of reads over a table's
// page listing get many pages from few rows.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/components/database.h"
#include "engine/components/query/query.h"
#include "tests/engine/components/components_test_support.h"

namespace vel::components_testing {

inline void RunStatements(const std::string& database, const std::vector<std::string>& statements) {
  TVelQuery query;
  query.SetDatabaseName(database);
  for (const std::string& text : statements) {
    query.SQL().SetText(text);
    query.ExecSQL();
  }
}

// Makes the file with pages of page_size bytes: the table statements, then the rows in one
// transaction, in the order given.
inline void CreateSmallPageFile(const std::string& path, int32_t page_size,
                                const std::vector<std::string>& tables,
                                const std::vector<std::string>& rows) {
  auto db = MakeDatabase(path, false, "SETUP");
  db->PageSize = page_size;
  db->CreateDatabase();
  db->Open();
  RunStatements("SETUP", tables);
  db->StartTransaction();
  RunStatements("SETUP", rows);
  db->Commit();
}

}  // namespace vel::components_testing
