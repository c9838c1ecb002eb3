#pragma once
// The rows SQLite answers for a text, as text cells ("NULL" for null): the oracle side of
// the differential tests.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/text/cp874.h"
#include "platform/text/thai_collation.h"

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

// SQLite holds UTF-8; the engine orders texts by the Thai collation of their CP874 bytes.
// Registered as THAI (ignore_case null) or THAI_CI (ignore_case non-null).
inline int ThaiUtf8Collation(void* ignore_case, int n1, const void* a, int n2, const void* b) {
  const std::string x = platform::text::Utf8ToCp874OrThrow(
      std::string(static_cast<const char*>(a), static_cast<size_t>(n1)));
  const std::string y = platform::text::Utf8ToCp874OrThrow(
      std::string(static_cast<const char*>(b), static_cast<size_t>(n2)));
  return platform::text::ThaiCompare(x, y, ignore_case != nullptr);
}

// Numbers print differently on the two sides ("2.5" and "2.50"): a cell that reads whole
// as a number is compared as one. Sorted for a comparison of row multisets.
inline std::vector<std::vector<std::string>> Normalized(std::vector<std::vector<std::string>> rows,
                                                        bool sort) {
  for (auto& row : rows) {
    for (auto& cell : row) {
      char* end = nullptr;
      const double number = std::strtod(cell.c_str(), &end);
      if (!cell.empty() && end != nullptr && *end == '\0') {
        char text[64];
        std::snprintf(text, sizeof text, "%.9g", number);
        cell = text;
      }
    }
  }
  if (sort) std::sort(rows.begin(), rows.end());
  return rows;
}

}  // namespace vel::sqlite_testing
