/*
 * Turns the shipped SQL scripts into a database, or brings an existing one up to date.
 * SplitSqlScript cuts a script into statements, which RunSchema executes into a new file and
 * CreatedIndexes searches for indexes an existing file may lack. CreateDatabaseIfMissing works on
 * a temporary file until everything has succeeded, whereas AddMissingIndexes changes the real file
 * in place. Both reach the engine only through the builder they are given.
 */
#include "app/shell/schema_loader.h"

#include <QDebug>
#include <QFile>
#include <QString>
#include <cctype>
#include <stdexcept>
#include <system_error>

namespace app::shell {
namespace {

std::string Trimmed(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return std::string(s.substr(b, e - b));
}

std::string ReadResource(const char* name) {
  // Has to come before the open, because a resource path resolves only once its data is
  // registered.
  EnsureShellResources();
  QFile file(name);
  if (!file.open(QIODevice::ReadOnly))
    throw std::runtime_error(std::string("the program lacks its schema resource ") + name);
  return file.readAll().toStdString();
}

// Only the pointer is kept, so the installed builder must live as long as anyone may ask for it.
DatabaseBuilder* installed_builder = nullptr;

}  // namespace

void SetDatabaseBuilder(DatabaseBuilder* builder) { installed_builder = builder; }
DatabaseBuilder* InstalledDatabaseBuilder() { return installed_builder; }

std::vector<std::string> SplitSqlScript(std::string_view script) {
  std::vector<std::string> statements;
  std::string current;
  // Closes the statement gathered so far; text that is blank after trimming, as between two
  // semicolons, adds nothing.
  auto finish = [&] {
    std::string s = Trimmed(current);
    if (!s.empty()) statements.push_back(std::move(s));
    current.clear();
  };
  for (size_t i = 0; i < script.size(); ++i) {
    char c = script[i];
    if (c == '\'' || c == '"') {
      // A quote inside is written twice, which the scan below reads as close-and-reopen.
      size_t end = script.find(c, i + 1);
      // An unclosed quote takes the rest of the script into the current statement and ends the
      // scan.
      if (end == std::string_view::npos) end = script.size() - 1;
      // The quoted text is copied whole, so a semicolon or "--" inside it neither splits the
      // statement nor starts a comment.
      current.append(script.substr(i, end - i + 1));
      i = end;
    } else if (c == '-' && i + 1 < script.size() && script[i + 1] == '-') {
      size_t end = script.find('\n', i);
      // i stops on the newline and the loop's ++i steps past it; the newline added below keeps the
      // words on either side apart.
      i = end == std::string_view::npos ? script.size() : end;
      current += '\n';
    } else if (c == '/' && i + 1 < script.size() && script[i + 1] == '*') {
      size_t end = script.find("*/", i + 2);
      i = end == std::string_view::npos ? script.size() : end + 1;
      current += ' ';
    } else if (c == ';') {
      finish();
    } else {
      current += c;
    }
  }
  // The last statement needs no semicolon of its own.
  finish();
  return statements;
}

std::vector<std::string> CreatedTables(const std::vector<std::string>& statements) {
  std::vector<std::string> tables;
  for (const std::string& s : statements) {
    std::string upper;
    // 13 is the length of "CREATE TABLE ". The keywords match in any letter case but with exactly
    // one space between them; further blanks before the name are skipped below.
    for (char c : s.substr(0, 13))
      upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper != "CREATE TABLE ") continue;
    size_t from = 13;
    while (from < s.size() && std::isspace(static_cast<unsigned char>(s[from]))) ++from;
    size_t to = from;
    while (to < s.size() && (std::isalnum(static_cast<unsigned char>(s[to])) || s[to] == '_')) ++to;
    tables.push_back(s.substr(from, to - from));
  }
  return tables;
}

std::vector<ScriptIndex> CreatedIndexes(const std::vector<std::string>& statements) {
  std::vector<ScriptIndex> indexes;
  // Skips blanks, returns the next run of letters, digits and underscores, and leaves at behind
  // it. It returns an empty string when another character comes first. Since every call moves at,
  // the order of the calls below is the grammar being matched.
  auto word = [](const std::string& s, size_t& at) {
    while (at < s.size() && std::isspace(static_cast<unsigned char>(s[at]))) ++at;
    const size_t from = at;
    while (at < s.size() && (std::isalnum(static_cast<unsigned char>(s[at])) || s[at] == '_')) ++at;
    return s.substr(from, at - from);
  };
  auto upper = [](std::string w) {
    for (char& c : w) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return w;
  };
  for (const std::string& s : statements) {
    size_t at = 0;
    if (upper(word(s, at)) != "CREATE") continue;
    ScriptIndex index;
    std::string next = upper(word(s, at));
    if (next == "UNIQUE") {
      index.unique = true;
      next = upper(word(s, at));
    }
    if (next != "INDEX") continue;
    // "CREATE UNIQUE INDEX i1 ON t1 (c)" gives unique true, name i1 and table t1; the column list
    // stays only in the statement.
    index.name = word(s, at);
    if (upper(word(s, at)) != "ON") continue;
    index.table = word(s, at);
    index.statement = s;
    indexes.push_back(std::move(index));
  }
  return indexes;
}

std::vector<std::string> AddMissingIndexes(const std::filesystem::path& database_file,
                                           DatabaseBuilder& builder) {
  std::vector<std::string> added;
  std::unique_ptr<ExclusiveDatabase> db;
  try {
    db = builder.OpenExclusive(database_file);
  } catch (const std::exception&) {
    return added;  // another connection has the file: a later start adds them
  }
  if (!db) return added;
  for (const ScriptIndex& index : CreatedIndexes(SplitSqlScript(ShippedTablesScript()))) {
    // Asking HasIndex first lets this run at every start: indexes already in the file are passed
    // over.
    if (index.unique || db->HasIndex(index.table, index.name)) continue;
    try {
      db->ExecuteSql(index.statement);
    } catch (const std::exception&) {
      // The error itself goes on, as raised: the start tells a file it cannot write from a
      // damaged one by it (its codes and the path it carries).
      qWarning().noquote() << "adding an index:" << QString::fromStdString(index.statement);
      throw;
    }
    added.push_back(index.name);
  }
  return added;
}

std::string ShippedTablesScript() { return ReadResource(":/schema/tables.sql"); }
std::string ShippedStarterScript() { return ReadResource(":/schema/starter.sql"); }

void RunSchema(SqlExecutor& executor, const std::vector<std::string>& scripts) {
  for (const std::string& script : scripts) {
    for (const std::string& statement : SplitSqlScript(script)) {
      try {
        executor.ExecuteSql(statement);
      } catch (const std::exception& e) {
        // The new exception carries the engine's message and at most 200 characters of the
        // statement, but not the original exception type. Statements that ran earlier are not
        // undone here, so the caller has to discard the file.
        throw std::runtime_error(std::string(e.what()) + "\nin: " + statement.substr(0, 200));
      }
    }
  }
}

DatabaseState CreateDatabaseIfMissing(const std::filesystem::path& database_file,
                                      DatabaseBuilder& builder) {
  namespace fs = std::filesystem;
  // Only existence is checked; an existing file is neither opened nor compared with the schema.
  if (fs::exists(database_file)) return DatabaseState::Existing;
  fs::path building = database_file;
  building += ".new";
  // The engine keeps a journal beside the file it writes. Once the new file is closed its
  // journal holds nothing to roll back, and under the temporary name it would belong to no
  // file: it goes with the temporary name.
  fs::path building_journal = building;
  building_journal += "-journal";
  std::error_code ignored;
  fs::remove(building, ignored);  // left over from a start that failed
  fs::remove(building_journal, ignored);
  try {
    {
      // The inner block destroys the executor, which closes the file, before the journal is
      // removed and the file renamed.
      std::unique_ptr<SqlExecutor> executor = builder.CreateDatabase(building);
      RunSchema(*executor, {ShippedTablesScript(), ShippedStarterScript()});
    }
    fs::remove(building_journal, ignored);
    // Being the last step, this makes database_file appear only with both scripts fully run.
    fs::rename(building, database_file);
  } catch (...) {
    // Unwinding has already destroyed the executor, so the file is closed by now. The error code
    // overloads keep a failed removal from replacing the exception being passed on.
    fs::remove(building, ignored);
    fs::remove(building_journal, ignored);
    throw;
  }
  return DatabaseState::Created;
}

}  // namespace app::shell
