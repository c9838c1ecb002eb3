#pragma once
// The rows SQLite answers for a text, as text cells ("NULL" for null): the oracle side of
// the differential tests.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

namespace vel::sqlite_testing {

inline std::vector<std::vector<std::string>> SqliteRows(sqlite3* db, const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, text.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << sqlite3_errmsg(db) << " in " << text;
    return rows;
  }
  while (sqlite3_step(statement) == SQLITE_ROW) {
    std::vector<std::string> row;
    for (int i = 0; i < sqlite3_column_count(statement); ++i) {
      const auto* cell = sqlite3_column_text(statement, i);
      row.emplace_back(cell == nullptr ? "NULL" : reinterpret_cast<const char*>(cell));
    }
    rows.push_back(std::move(row));
  }
  sqlite3_finalize(statement);
  return rows;
}

}  // namespace vel::sqlite_testing
