#pragma once
// The shipped schema (schema/tables.sql and schema/starter.sql, built into the program)
// and how a new data folder gets its database from it.
//
// The scripts are split into single statements here and each is handed to a SqlExecutor,
// which the SQL layer implements; the shell itself never talks to the engine. A new
// database is built under a temporary name and renamed to data.vel only when every
// statement ran, so a failed first start never leaves a half-made data.vel behind that
// the next start would take for a good one.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace app::shell {

// Runs one SQL statement of the engine's dialect; throws on failure.
class SqlExecutor {
 public:
  virtual ~SqlExecutor() = default;
  virtual void ExecuteSql(const std::string& statement) = 0;
};

// An existing database file held for exclusive use: no other connection, here or on
// another workstation, has it open while this lives.
class ExclusiveDatabase : public SqlExecutor {
 public:
  virtual bool HasIndex(const std::string& table, const std::string& index) = 0;
};

// Makes a new, empty database file at path and an executor on it. Closing the file is the
// executor's destruction.
class DatabaseBuilder {
 public:
  virtual ~DatabaseBuilder() = default;
  virtual std::unique_ptr<SqlExecutor> CreateDatabase(const std::filesystem::path& path) = 0;
  // Opens an existing file for exclusive use; throws while another connection holds it.
  // nullptr: the builder cannot (nothing is then added to existing files).
  virtual std::unique_ptr<ExclusiveDatabase> OpenExclusive(const std::filesystem::path&) {
    return nullptr;
  }
};

// The builder the SQL layer installs (borrowed); nullptr while there is none.
void SetDatabaseBuilder(DatabaseBuilder* builder);
DatabaseBuilder* InstalledDatabaseBuilder();

// The statements of a script: split at ";" outside quotes and comments, comments left
// out, blank statements dropped, each trimmed.
std::vector<std::string> SplitSqlScript(std::string_view script);
// The table names of the CREATE TABLE statements, in order, as written.
std::vector<std::string> CreatedTables(const std::vector<std::string>& statements);

// Registers the program's built-in resources (called by the readers below).
void EnsureShellResources();
// The shipped scripts (Qt resources of the program).
std::string ShippedTablesScript();
std::string ShippedStarterScript();

// Runs every statement of the scripts in order through executor.
void RunSchema(SqlExecutor& executor, const std::vector<std::string>& scripts);

enum class DatabaseState { Existing, Created };

// A CREATE INDEX statement of a script: the index's table and name, and the statement.
struct ScriptIndex {
  std::string table, name, statement;
  bool unique = false;
};
std::vector<ScriptIndex> CreatedIndexes(const std::vector<std::string>& statements);

// Gives a file made by an earlier version the shipped schema's non-unique indexes it lacks
// (a unique one could be refused by the rows already stored). It needs the file to itself:
// while another connection holds it, nothing is added and nothing is said (the reads that
// want an index read the table instead) and a later start tries again. Returns the names
// of the indexes added; a failure to add one throws as CreateDatabaseIfMissing does.
std::vector<std::string> AddMissingIndexes(const std::filesystem::path& database_file,
                                           DatabaseBuilder& builder);

// Makes database_file from the shipped schema when it does not exist. Throws
// std::runtime_error (with the failing statement) when a statement fails; the temporary
// file is removed then and database_file stays absent.
DatabaseState CreateDatabaseIfMissing(const std::filesystem::path& database_file,
                                      DatabaseBuilder& builder);

}  // namespace app::shell
