#include "app/shell/sql_shell_data.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <stdexcept>

#include "app/shell/menu_rights.h"
#include "app/shell/no_settings_row.h"
#include "app/shell/shared_state.h"
#include "engine/components/database.h"
#include "engine/components/table.h"

namespace app::shell {
namespace {

UserRecord UserOf(Row& row) {
  UserRecord u;
  u.usrname = row["USRNAME"];
  u.passwd = row["PASSWD"];
  u.name = row["NAME"];
  u.position = row["POSITION"];
  u.level = std::atoi(row["AC1"].c_str());
  u.per_no = row["PER_NO"];
  u.passwd_reset = std::atoi(row["PASSWD_RESET"].c_str()) != 0;
  return u;
}

// POSITION is an SQL word: the column is named in brackets.
constexpr const char* kUserColumns =
    "SELECT USRNAME, PASSWD, NAME, [POSITION], AC1, PER_NO, PASSWD_RESET FROM market";

// Inside a transaction: the accounts' write lock, held to the commit. Any change in a
// transaction takes the table's transaction lock whether or not a row matches; this one
// changes nothing. Another workstation's account write waits here and then decides over
// what this one wrote.
void LockAccounts(SqlConnection& sql) {
  sql.Exec("UPDATE market SET AC1 = AC1 WHERE USRNAME = :name", {{"name", SqlValue::Text("")}});
}

class ConnectionExecutor : public SqlExecutor {
 public:
  explicit ConnectionExecutor(const std::filesystem::path& path)
      : sql_(path.string(), SqlConnection::Mode::Create) {}
  void ExecuteSql(const std::string& statement) override { sql_.Exec(statement); }

 private:
  SqlConnection sql_;
};

// The file for exclusive use, through a connection of its own.
class ExclusiveConnection : public ExclusiveDatabase {
 public:
  explicit ExclusiveConnection(const std::filesystem::path& path)
      : sql_(path.string(), SqlConnection::Mode::Exclusive) {}
  void ExecuteSql(const std::string& statement) override { sql_.Exec(statement); }
  bool HasIndex(const std::string& table_name, const std::string& index_name) override {
    auto same = [](const std::string& a, const std::string& b) {
      return a.size() == b.size() &&
             std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) ==
                      std::toupper(static_cast<unsigned char>(y));
             });
    };
    vel::TVelTable table;
    table.SetDatabaseName(sql_.DatabaseName());
    table.SetTableName(table_name);
    table.SetReadOnly(true);
    table.Open();
    bool found = false;
    const platform::dataset::TIndexDefs& defs = table.IndexDefs();
    for (int32_t i = 0; i < defs.Count() && !found; ++i) found = same(defs[i].Name, index_name);
    table.Close();
    return found;
  }

 private:
  SqlConnection sql_;
};

}  // namespace

Row SqlShellData::SettingsRow() {
  std::vector<Row> rows = sql_.Select("SELECT * FROM prismsys ORDER BY OF_NO");
  if (rows.empty()) throw NoSettingsRow();
  return rows.front();
}

bool SqlShellData::UpdateSettingsRow(const std::string& of_no, const Row& values,
                                     const Row& read) {
  if (values.empty()) return true;
  std::map<std::string, platform::dataset::TFieldType> types = sql_.ColumnTypes("prismsys");
  std::string sql = "UPDATE prismsys SET ";
  SqlParams params;
  int n = 0;
  for (const auto& [column, value] : values) {
    auto type = types.find(column);
    // Column names come from the program; one not in the table is a programming error.
    if (type == types.end()) throw std::runtime_error("prismsys has no column " + column);
    std::string param = "v";
    param += std::to_string(n++);
    sql += (n > 1 ? ", " : "") + column + " = :" + param;
    params.emplace_back(param, ValueForColumn(type->second, value));
  }
  sql += " WHERE OF_NO = :of_no";
  params.emplace_back("of_no", SqlValue::Text(of_no));
  return UpdateIfUnchanged(sql_, MayChangeRegisters, "prismsys", "OF_NO", SqlValue::Text(of_no), values, read,
                           [&] { sql_.Exec(sql, params); }) == RowUpdate::Saved;
}

std::vector<UserRecord> SqlShellData::Users() {
  std::vector<UserRecord> users;
  for (Row& row : sql_.Select(std::string(kUserColumns) + " ORDER BY USRNAME"))
    users.push_back(UserOf(row));
  return users;
}

std::optional<UserRecord> SqlShellData::FindUser(const std::string& name) {
  // Whole names, letter case ignored; the table is a handful of rows.
  for (Row& row : sql_.Select(kUserColumns)) {
    if (FoldCase(row["USRNAME"]) == FoldCase(name)) return UserOf(row);
  }
  return std::nullopt;
}

SqlParams SqlShellData::UserParams(const UserRecord& user) const {
  return {{"usrname", SqlValue::Text(user.usrname)},
          {"passwd", SqlValue::Text(user.passwd)},
          {"name", SqlValue::Text(user.name)},
          {"position", SqlValue::Text(user.position)},
          {"ac1", SqlValue::Int(user.level)},
          {"per_no", SqlValue::Text(user.per_no)},
          {"reset", SqlValue::Int(user.passwd_reset ? 1 : 0)}};
}

void SqlShellData::InsertUser(const UserRecord& user) {
  if (FindUser(user.usrname)) throw std::runtime_error("Key violation: " + user.usrname);
  sql_.Exec(
      "INSERT INTO market (USRNAME, PASSWD, NAME, [POSITION], AC1, PER_NO, PASSWD_RESET) "
      "VALUES (:usrname, :passwd, :name, :position, :ac1, :per_no, :reset)",
      UserParams(user));
}

void SqlShellData::UpdateUser(const std::string& old_name, const UserRecord& user) {
  std::optional<UserRecord> old = FindUser(old_name);
  if (!old) throw std::runtime_error("no user " + old_name);
  std::optional<UserRecord> same = FindUser(user.usrname);
  if (same && FoldCase(same->usrname) != FoldCase(old->usrname))
    throw std::runtime_error("Key violation: " + user.usrname);
  SqlParams params = UserParams(user);
  params.emplace_back("old", SqlValue::Text(old->usrname));
  sql_.Exec(
      "UPDATE market SET USRNAME = :usrname, PASSWD = :passwd, NAME = :name, "
      "[POSITION] = :position, AC1 = :ac1, PER_NO = :per_no, PASSWD_RESET = :reset "
      "WHERE USRNAME = :old",
      params);
}

AccountWrite SqlShellData::WriteAccount(const SessionAccount& by,
                                        const std::optional<UserRecord>& read,
                                        const UserRecord& user) {
  AccountWrite decided = AccountWrite::Written;
  InTransaction(sql_, [&] {
    // Decided over the accounts as they are under the lock, so two administrators
    // demoting each other cannot both leave level 1, and the account compared with read
    // stays as compared until the write commits.
    LockAccounts(sql_);
    decided = DecideAccountWrite(Users(), by, read, user);
    if (decided != AccountWrite::Written) return;
    if (!read)
      InsertUser(user);
    else
      UpdateUser(read->usrname, user);
  });
  return decided;
}

std::optional<Salesperson> SqlShellData::FindSalesperson(const std::string& sale_no) {
  Row row = sql_.SelectOne("SELECT SALE_NO, SALE_NAME FROM sale WHERE SALE_NO = :no",
                           {{"no", SqlValue::Text(sale_no)}});
  if (row.empty()) return std::nullopt;
  return Salesperson{row["SALE_NO"], row["SALE_NAME"]};
}

bool SqlShellData::ReadOnly() {
  // The engine's own answer at the open: the file's rights for this user, a read-only disk.
  return sql_.Database().Connected() && sql_.Database().ReadOnly;
}

std::vector<Salesperson> SqlShellData::SalespersonPage(int first, int count) {
  std::vector<Salesperson> list;
  if (first < 0 || count <= 0) return list;
  // TOP takes its count and first row (from 1) as numbers in the statement, not as
  // parameters; both are the caller's integers.
  std::string sql = "SELECT TOP ";
  sql += std::to_string(count);
  sql += ", ";
  sql += std::to_string(static_cast<int64_t>(first) + 1);
  sql += " SALE_NO, SALE_NAME FROM sale ORDER BY SALE_NO";
  for (Row& row : sql_.Select(sql)) list.push_back({row["SALE_NO"], row["SALE_NAME"]});
  return list;
}

std::unique_ptr<SqlExecutor> SqlDatabaseBuilder::CreateDatabase(const std::filesystem::path& path) {
  return std::make_unique<ConnectionExecutor>(path);
}

std::unique_ptr<ExclusiveDatabase> SqlDatabaseBuilder::OpenExclusive(
    const std::filesystem::path& path) {
  return std::make_unique<ExclusiveConnection>(path);
}

namespace {

// A component of its own on the closed file, for the maintenance tools only: repair and
// compact refuse while any other connection, here or on another workstation, has it open.
void PrepareMaintenance(vel::TVelDatabase& db, const std::string& database_file,
                        const char* name,
                        const SqlDatabaseMaintenance::FileLayerFactory& file_layer) {
  db.SetDatabaseName(name);
  db.SetDatabaseFileName(database_file);
  db.MultiUser = true;
  db.Exclusive = true;
  // A file of fewer slots than the program makes gets them when it is rebuilt.
  db.MinRebuiltConnections = kShopSessionSlots;
  if (file_layer) db.FileLayerFactory = file_layer;
}

// Reads every record where the table stands now (its stored order or an index), every
// field of it: a page that does not check raises.
void ReadEveryRecord(vel::TVelTable& table) {
  for (table.First(); !table.Eof(); table.Next()) {
    for (int32_t i = 0; i < table.FieldCount(); ++i) (void)table.Fields(i).AsString();
  }
}

}  // namespace

RepairResult SqlDatabaseMaintenance::Repair(const std::string& database_file, bool keep_partial) {
  RepairResult result;
  try {
    vel::TVelDatabase db;
    PrepareMaintenance(db, database_file, "KQ_REPAIR", file_layer_);
    // A repair that could not read every row leaves the file as it was unless told to keep
    // what it read; either way the log says what was lost.
    const bool repaired = db.RepairDatabase(result.log, keep_partial);
    result.backup_file = db.LastBackupFile();
    result.lost_rows = db.RepairLostData();
    for (const auto& t : db.RepairTableLosses()) {
      result.tables.push_back({t.table, t.rows_kept, t.rows_lost, t.table_lost});
    }
    if (!repaired && !(result.lost_rows && !keep_partial)) result.failure = ToolFailure::Other;
  } catch (const std::exception& e) {
    result.log = e.what();
    result.failure = ToolFailureOf(e);
    if (result.failure == ToolFailure::NotAllowed) result.not_allowed = ToolNotAllowedMessage(e);
  }
  return result;
}

void SqlDatabaseMaintenance::Compact(const std::string& database_file) {
  vel::TVelDatabase db;
  PrepareMaintenance(db, database_file, "KQ_COMPACT", file_layer_);
  db.CompactDatabase();
}

int SqlDatabaseMaintenance::SessionSlots(const std::string& database_file) {
  vel::TVelDatabase db;
  db.SetDatabaseName("KQ_SLOTS");
  db.SetDatabaseFileName(database_file);
  db.MultiUser = true;
  db.SilentMode = true;
  try {
    db.Open();
    // After the open the component holds the file's own number.
    const int slot_count = db.MaxConnections;
    db.Close();
    return slot_count;
  } catch (const std::exception&) {
    // No answer (the file held elsewhere for itself, no slot free): nothing to tell now.
    return 0;
  }
}

void SqlDatabaseMaintenance::CheckTables(const std::string& database_file,
                                         const std::vector<std::string>& tables) {
  SqlConnection sql(database_file);
  for (const std::string& name : tables) {
    vel::TVelTable table;
    table.SetDatabaseName(sql.DatabaseName());
    table.SetTableName(name);
    table.SetReadOnly(true);
    table.Open();
    ReadEveryRecord(table);
    std::vector<std::string> indexes;
    const platform::dataset::TIndexDefs& defs = table.IndexDefs();
    for (int32_t i = 0; i < defs.Count(); ++i) indexes.push_back(defs[i].Name);
    // Each index walked whole: a login finds its account through one.
    for (const std::string& index : indexes) {
      table.SetIndexName(index);
      ReadEveryRecord(table);
    }
    table.Close();
  }
}

bool SqlDatabaseMaintenance::RestoreFirstUserIfNoAdministrator(const std::string& database_file) {
  for (const std::string& statement : SplitSqlScript(ShippedStarterScript())) {
    if (FoldCase(statement).find("insert into market") == std::string::npos) continue;
    SqlConnection sql(database_file);
    bool restored = false;
    // Decided under the accounts' lock: an administrator another workstation saves at
    // the same moment is either seen here or waits and then finds the restored one.
    InTransaction(sql, [&] {
      LockAccounts(sql);
      if (!sql.Select("SELECT USRNAME FROM market WHERE AC1 = 1").empty()) return;
      sql.Exec("DELETE FROM market WHERE USRNAME = 'admin'");
      sql.Exec(statement);
      restored = true;
    });
    return restored;
  }
  return false;
}

void InstallSqlDataLayer() {
  static SqlDatabaseBuilder builder;
  static SqlDatabaseMaintenance maintenance;
  SetDatabaseBuilder(&builder);
  SetDatabaseMaintenance(&maintenance);
  SetShellDataFactory(
      [](const std::string& file) { return std::make_unique<SqlShellData>(file); });
}

}  // namespace app::shell
