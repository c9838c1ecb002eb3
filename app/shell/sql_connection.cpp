/*
 * Runs SQL for one window over a database component of its own and returns rows as text. Exec and
 * Select both go through Run, which uses the connection's single query object, so one statement
 * ends before the next begins. Values travel as named parameters, with ValueForColumn turning text
 * into the column's type. UpdateIfUnchanged builds on these to lock a row's table, check the
 * session's right, compare the row with what was read and write, all in one transaction.
 */
#include "app/shell/sql_connection.h"

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <stdexcept>

#include "app/shell/shared_state.h"
#include "engine/components/database.h"
#include "engine/components/query/query.h"

namespace app::shell {

namespace pd = platform::dataset;

namespace {

// Each connection is a database component of its own, so each needs a name of its own.
std::string NextDatabaseName() {
  // Counts up atomically from KQ1, so a name is not handed out twice in a process.
  static std::atomic<int> next{0};
  return "KQ" + std::to_string(++next);
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

// Blank text becomes NULL in number columns but stays text in text columns.
SqlValue ValueForColumn(pd::TFieldType type, const std::string& text) {
  auto blank = [&] {
    for (char c : text)
      if (!std::isspace(static_cast<unsigned char>(c))) return false;
    return true;
  };
  switch (type) {
    case pd::ftSmallint:
    case pd::ftInteger:
    case pd::ftWord:
    case pd::ftLargeint:
    case pd::ftAutoInc:
      if (blank()) return SqlValue::Null();
      // Conversion stops at the first character that is not part of the number: "12x" gives 12.
      return SqlValue::Int(std::strtoll(text.c_str(), nullptr, 10));
    case pd::ftFloat:
    case pd::ftBCD:
      if (blank()) return SqlValue::Null();
      return SqlValue::Float(std::strtod(text.c_str(), nullptr));
    case pd::ftCurrency:
      if (blank()) return SqlValue::Null();
      return SqlValue::Currency(std::strtod(text.c_str(), nullptr));
    case pd::ftBoolean:
      // "1" and "true" in any letter case are true; all other text, empty included, is false and
      // not NULL.
      return SqlValue::Bool(text == "1" || Upper(text) == "TRUE");
    default:
      return SqlValue::Text(text);
  }
}

// The name, file and options are set before Open, and Create mode makes the file first. The query
// finds its database by the name given here.
SqlConnection::SqlConnection(const std::string& database_file, Mode mode)
    : name_(NextDatabaseName()), db_(std::make_unique<vel::TVelDatabase>()) {
  db_->SetDatabaseName(name_);
  db_->SetDatabaseFileName(database_file);
  db_->MultiUser = true;
  // 0 means nothing was configured and leaves the component's own value.
  if (Shared().gMaxConnections > 0) db_->MaxConnections = Shared().gMaxConnections;
  db_->Exclusive = mode == Mode::Exclusive;
  if (mode == Mode::Create) db_->CreateDatabase();
  db_->Open();
  query_ = std::make_unique<vel::TVelQuery>();
  query_->SetDatabaseName(name_);
}

// The query goes before the database it uses closes. A destructor must not throw, so a failed
// close is swallowed.
SqlConnection::~SqlConnection() {
  query_.reset();
  try {
    db_->Close();
  } catch (...) {
    // Closing rolls back what was left open; nothing more can be done here.
  }
}

// Parameters can be bound only after Prepare, which learns their names from the SQL.
void SqlConnection::Run(const std::string& sql, const SqlParams& params, bool open) {
  query_->Close();
  query_->SQL().Clear();
  query_->SQL().Add(sql);
  query_->Prepare();
  for (const auto& [name, value] : params) query_->ParamByName(name).SetValue(value);
  if (open) {
    query_->Open();
  } else {
    query_->ExecSQL();
  }
}

int64_t SqlConnection::Exec(const std::string& sql, const SqlParams& params) {
  try {
    Run(sql, params, false);
  } catch (...) {
    query_->Unprepare();
    throw;
  }
  // Read before Unprepare lets the statement go.
  int64_t rows = query_->RowsAffected();
  query_->Unprepare();
  return rows;
}

std::vector<Row> SqlConnection::Select(const std::string& sql, const SqlParams& params) {
  std::vector<Row> rows;
  try {
    Run(sql, params, true);
    for (query_->First(); !query_->Eof(); query_->Next()) {
      Row row;
      for (int32_t i = 0; i < query_->FieldCount(); ++i) {
        const pd::TField& f = query_->Fields(i);
        // NULL and empty text look the same in a Row. Names are upper-cased to match the keys
        // callers look up; if two result columns share a name, the later one wins.
        row[Upper(f.FieldName())] = f.IsNull() ? std::string() : f.AsString();
      }
      rows.push_back(std::move(row));
    }
  } catch (...) {
    query_->Close();
    query_->Unprepare();
    throw;
  }
  query_->Close();
  query_->Unprepare();
  return rows;
}

// An empty Row means no match; further matches are dropped.
Row SqlConnection::SelectOne(const std::string& sql, const SqlParams& params) {
  std::vector<Row> rows = Select(sql, params);
  return rows.empty() ? Row() : rows.front();
}

// The condition is false for every row, so the result is empty but still describes its columns.
std::map<std::string, pd::TFieldType> SqlConnection::ColumnTypes(const std::string& table) {
  std::map<std::string, pd::TFieldType> types;
  // The table name is the program's own constant, never typed input.
  Run("SELECT * FROM " + table + " WHERE 1 = 0", {}, true);
  for (int32_t i = 0; i < query_->FieldCount(); ++i)
    types[Upper(query_->Fields(i).FieldName())] = query_->Fields(i).DataType();
  query_->Close();
  query_->Unprepare();
  return types;
}

std::map<std::string, int> SqlConnection::ColumnSizes(const std::string& table) {
  std::map<std::string, int> sizes;
  // The table name is the program's own constant, never typed input.
  Run("SELECT * FROM " + table + " WHERE 1 = 0", {}, true);
  for (int32_t i = 0; i < query_->FieldCount(); ++i)
    sizes[Upper(query_->Fields(i).FieldName())] = query_->Fields(i).Size();
  query_->Close();
  query_->Unprepare();
  return sizes;
}

// Commit is inside the try, so a failed commit is rolled back and rethrown like a failure in body.
void InTransaction(SqlConnection& sql, const std::function<void()>& body) {
  sql.StartTransaction();
  try {
    body();
    sql.Commit();
  } catch (...) {
    try {
      sql.Rollback();
    } catch (...) {
      // The first failure is the one to report; closing the connection rolls back.
    }
    throw;
  }
}

// Meant to run inside the save's transaction: the exception makes the caller roll back. A session
// without an account name passes unchecked.
void CheckStoredRight(SqlConnection& sql, LevelRight right) {
  const SessionAccount session = SessionOf(Shared());
  if (session.name.empty()) return;
  Row row = sql.SelectOne("SELECT USRNAME, PASSWD, AC1 FROM market WHERE USRNAME = :name",
                          {{"name", SqlValue::Text(session.name)}});
  std::optional<UserRecord> stored;
  if (!row.empty()) {
    stored.emplace();
    stored->usrname = row["USRNAME"];
    stored->passwd = row["PASSWD"];
    stored->level = std::atoi(row["AC1"].c_str());
  }
  if (StillGranted(stored, session, right)) return;
  // Drops the session's level before throwing, so the menu is already reduced when the exception
  // reaches the window.
  WithdrawRights();
  throw RightsWithdrawn();
}

// write runs only when the row exists and still matches read. Gone and Changed are returned, while
// a lost right or a database error is thrown; in each of these cases the transaction is rolled
// back.
RowUpdate UpdateIfUnchanged(SqlConnection& sql, LevelRight right, const std::string& table,
                            const std::string& key_column, const SqlValue& key, const Row& values,
                            const Row& read, const std::function<void()>& write,
                            const std::function<void()>& lock_first) {
  if (values.empty()) throw std::logic_error("a save that writes no column");
  const std::string where = " WHERE " + key_column + " = :key";
  const SqlParams params = {{"key", key}};
  // Any column being saved will do for the lock; this takes the first by name, which is why values
  // may not be empty.
  const std::string& touched = values.begin()->first;
  RowUpdate outcome = RowUpdate::Saved;
  sql.StartTransaction();
  try {
    // Lets the caller take other locks ahead of this table's.
    if (lock_first) lock_first();
    // Locks the table even when no row has the key.
    const bool found =
        sql.Exec("UPDATE " + table + " SET " + touched + " = " + touched + where, params) != 0;
    // Comes before the outcome is decided, so a session without the right gets RightsWithdrawn
    // even if the row is gone.
    CheckStoredRight(sql, right);
    if (!found) {
      outcome = RowUpdate::Gone;
    } else if (!UnchangedSince(read, sql.SelectOne("SELECT * FROM " + table + where, params),
                               values)) {
      outcome = RowUpdate::Changed;
    }
    // The rollback also ends the lock taken by setting the column to itself.
    if (outcome != RowUpdate::Saved) {
      sql.Rollback();
      return outcome;
    }
    // The table has been locked since before the comparison, so no other workstation can change
    // the row in between.
    write();
    sql.Commit();
    return outcome;
  } catch (...) {
    try {
      sql.Rollback();
    } catch (...) {
      // The first failure is the one to report; closing the connection rolls back.
    }
    throw;
  }
}

void SqlConnection::StartTransaction() { db_->StartTransaction(); }
void SqlConnection::Commit() { db_->Commit(); }
void SqlConnection::Rollback() { db_->Rollback(); }

}  // namespace app::shell
