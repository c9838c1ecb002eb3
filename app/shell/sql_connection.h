#pragma once
// One connection of a window to the program's database file: a database component of its
// own (a name of its own in the default session) and one query component through which
// every statement runs. Values reach the SQL only as named parameters, never as text
// pasted into a statement.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/shell/shell_data.h"
#include "platform/dataset/value.h"

namespace vel {
class TVelDatabase;
class TVelQuery;
}  // namespace vel

namespace app::shell {

using SqlValue = platform::dataset::Value;
using SqlParams = std::vector<std::pair<std::string, SqlValue>>;

class SqlConnection {
 public:
  enum class Mode { Shared, Exclusive, Create };

  // Opens database_file (Create: makes a new file first). Shared is how windows open it,
  // beside other workstations; Exclusive fails while any other connection holds the file.
  explicit SqlConnection(const std::string& database_file, Mode mode = Mode::Shared);
  ~SqlConnection();
  SqlConnection(const SqlConnection&) = delete;
  SqlConnection& operator=(const SqlConnection&) = delete;

  // Runs a statement; the rows it affected.
  int64_t Exec(const std::string& sql, const SqlParams& params = {});
  // Runs a SELECT; its rows as column (upper case) -> value as text.
  std::vector<Row> Select(const std::string& sql, const SqlParams& params = {});
  // The first row of a SELECT, or an empty row when there is none.
  Row SelectOne(const std::string& sql, const SqlParams& params = {});
  // The column types of a table, by upper-case column name.
  std::map<std::string, platform::dataset::TFieldType> ColumnTypes(const std::string& table);
  // The declared sizes of a table's columns as the engine holds them (a text column's width
  // in characters), by upper-case column name.
  std::map<std::string, int> ColumnSizes(const std::string& table);

  void StartTransaction();
  void Commit();
  void Rollback();

  vel::TVelDatabase& Database() { return *db_; }
  const std::string& DatabaseName() const { return name_; }

 private:
  void Run(const std::string& sql, const SqlParams& params, bool open);

  std::string name_;
  std::unique_ptr<vel::TVelDatabase> db_;
  std::unique_ptr<vel::TVelQuery> query_;
};

// Runs body in one transaction of sql: committed when body returns, rolled back (and the
// exception passed on) when it throws.
void InTransaction(SqlConnection& sql, const std::function<void()>& body);

// Inside a save's transaction, once the save holds every lock its decision needs: throws
// RightsWithdrawn (after WithdrawRights) when the session's account as stored
// (SessionOf(Shared())) no longer grants right. Read before a lock wait, an account another
// workstation demoted or deleted while the save waited would still be taken as granting
// it. A session without an account (nobody logged in: the tests of a store, the
// screenshots) is not checked; the windows that save are only reachable after a login.
// Account writes lock only market, so reading it with another table's lock held never
// crosses their waits.
void CheckStoredRight(SqlConnection& sql, LevelRight right);

// What a save of one row found.
enum class RowUpdate {
  Saved,
  Gone,     // no row has the key any more: nothing written
  Changed,  // another workstation saved the row since it was read: nothing written
};

// A register's or the settings' save of one row, in one transaction. First the locks its
// decision needs, each held to the commit: lock_first when given (the other tables the
// decision reads, taken before the row's table: product before any other, as every write
// of the program takes it), then the table's write lock (an update of the row that changes
// nothing: the first column of values set to itself), so no other workstation's save can
// come between the decision and the write. Under them the session's stored account must
// still grant right (CheckStoredRight: an account changed while the save waited refuses it,
// RightsWithdrawn after a rollback), and the stored row must hold in the columns values
// writes what read (the row as the window read it) holds; then write runs. table and the
// columns are the program's own names; key the row's key.
RowUpdate UpdateIfUnchanged(SqlConnection& sql, LevelRight right, const std::string& table,
                            const std::string& key_column, const SqlValue& key, const Row& values,
                            const Row& read, const std::function<void()>& write,
                            const std::function<void()>& lock_first = nullptr);

// The value a text stands for in a column of the type: numbers parse (blank is null),
// everything else stays text.
SqlValue ValueForColumn(platform::dataset::TFieldType type, const std::string& text);

}  // namespace app::shell
