#pragma once
// The shell's data interfaces over the database file: the settings row, users and
// salespersons (SqlShellData), new files from the shipped schema (SqlDatabaseBuilder) and
// the maintenance tools (SqlDatabaseMaintenance).
#include <functional>
#include <memory>
#include <vector>
#include <string>

#include "app/shell/data_tools.h"
#include "app/shell/schema_loader.h"
#include "app/shell/shell_data.h"
#include "app/shell/sql_connection.h"

namespace vel {
class FileLayer;
}  // namespace vel

namespace app::shell {

class SqlShellData : public ShellData {
 public:
  explicit SqlShellData(const std::string& database_file) : sql_(database_file) {}

  Row SettingsRow() override;
  bool UpdateSettingsRow(const std::string& of_no, const Row& values, const Row& read) override;
  std::vector<UserRecord> Users() override;
  std::optional<UserRecord> FindUser(const std::string& name) override;
  void InsertUser(const UserRecord& user) override;
  void UpdateUser(const std::string& old_name, const UserRecord& user) override;
  AccountWrite WriteAccount(const SessionAccount& by, const std::optional<UserRecord>& read,
                            const UserRecord& user) override;
  std::optional<Salesperson> FindSalesperson(const std::string& sale_no) override;
  std::vector<Salesperson> SalespersonPage(int first, int count) override;
  bool ReadOnly() override;

 private:
  SqlParams UserParams(const UserRecord& user) const;

  SqlConnection sql_;
};

class SqlDatabaseBuilder : public DatabaseBuilder {
 public:
  std::unique_ptr<SqlExecutor> CreateDatabase(const std::filesystem::path& path) override;
  std::unique_ptr<ExclusiveDatabase> OpenExclusive(const std::filesystem::path& path) override;
};

// Repair and compact open the file for exclusive use first, so either fails with the
// engine's message while another connection holds it. Compacting cuts the free pages at
// the end of the file; a repair the engine cannot do yet is refused with a message.
class SqlDatabaseMaintenance : public DatabaseMaintenance {
 public:
  // The file layer the repair and the compaction write through: the operating system's
  // when empty (tests hand in a disk that fills).
  using FileLayerFactory = std::function<std::unique_ptr<vel::FileLayer>()>;
  explicit SqlDatabaseMaintenance(FileLayerFactory file_layer = {})
      : file_layer_(std::move(file_layer)) {}

  RepairResult Repair(const std::string& database_file, bool keep_partial) override;
  void Compact(const std::string& database_file) override;
  int SessionSlots(const std::string& database_file) override;
  void CheckTables(const std::string& database_file,
                   const std::vector<std::string>& tables) override;
  bool RestoreFirstUserIfNoAdministrator(const std::string& database_file) override;

 private:
  FileLayerFactory file_layer_;
};

// Makes the shell use the database: installs the builder of new files, the shell data
// factory and the maintenance tools. Called once by the program (and by tests).
void InstallSqlDataLayer();

}  // namespace app::shell
