#pragma once
// A database file with a query component over it, and helpers that run SQL text and read
// results as text rows ("NULL" for null).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/components/components.h"
#include "engine/components/database.h"
#include "engine/components/engine_error.h"
#include "engine/components/query/query.h"
#include "engine/components/table.h"
#include "engine/core/base/vel_exception.h"
#include "engine/sql/statement/sql_change_command.h"
#include "tests/engine/components/components_test_support.h"
#include "tests/engine/core/pages/page_test_support.h"

namespace vel::change_testing {

using Rows = std::vector<std::vector<std::string>>;

inline std::unique_ptr<TVelDatabase> OpenDatabase(const std::string& path, bool create,
                                                  bool multi_user = false,
                                                  const std::string& name = "DB1") {
  auto db = components_testing::MakeDatabase(path, multi_user, name);
  if (create) db->CreateDatabase();
  db->Open();
  return db;
}

// Runs statements through one query component of a database.
class Sql {
 public:
  explicit Sql(const std::string& database_name = "DB1") { query.SetDatabaseName(database_name); }

  // Runs the text; the rows the statements affected.
  int64_t Exec(const std::string& text) {
    query.Close();
    query.SQL().SetText(text);
    query.ExecSQL();
    const int64_t rows = query.RowsAffected();
    query.Unprepare();
    return rows;
  }
  Rows Select(const std::string& text) {
    query.Close();
    query.SQL().SetText(text);
    query.Open();
    Rows rows;
    for (query.First(); !query.Eof(); query.Next()) {
      std::vector<std::string> row;
      for (int32_t i = 0; i < query.FieldCount(); ++i) {
        const platform::dataset::TField& f = query.Fields(i);
        row.push_back(f.IsNull() ? "NULL" : f.AsString());
      }
      rows.push_back(std::move(row));
    }
    query.Close();
    query.Unprepare();
    return rows;
  }
  // The native code (engine exceptions) or the engine error code (component errors) of
  // the failure of the text, 0 when it ran; message gets the failure's text.
  int32_t ErrorOf(const std::string& text, std::string* message = nullptr) {
    try {
      Exec(text);
    } catch (const EVelException& e) {
      if (message != nullptr) *message = e.Message();
      query.Unprepare();
      return e.NativeError();
    } catch (const EVelEngineError& e) {
      if (message != nullptr) *message = e.what();
      query.Unprepare();
      return e.ErrorCode;
    }
    return 0;
  }

  TVelQuery query;
};

// Shortens the write-lock retries for the test's lifetime.
struct ShortWriteLock {
  ShortWriteLock() {
    TVelSQLChangeCommand::WriteLockAttempts = 5;
    TVelSQLChangeCommand::WriteLockSleepMs = 2;
  }
  ~ShortWriteLock() {
    TVelSQLChangeCommand::WriteLockAttempts = 2250;
    TVelSQLChangeCommand::WriteLockSleepMs = 40;
  }
};

}  // namespace vel::change_testing
