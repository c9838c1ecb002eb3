// INSERT, UPDATE and DELETE side by side with SQLite, both on a database file:
//   - 100,000 single-row INSERTs inside one transaction;
//   - single-row INSERTs each committed on its own, durably (SQLite: synchronous=FULL,
//     journal DELETE; here every commit flushes);
//   - an UPDATE and a DELETE of 10% of a 1,000,000-row table chosen by a key range.
// Our INSERTs run as one prepared query with parameters, as the program saves a document
// line; SQLite's as one prepared statement. "ratio" is our time over SQLite's.
//
// VEL_BENCH_SCALE (default 1) scales the row counts; VEL_BENCH_INSERTS,
// VEL_BENCH_DURABLE_ROWS and VEL_BENCH_TABLE_ROWS set the counts of the three parts
// (durable single commits wait for the disk in both engines).
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "engine/components/components.h"
#include "engine/components/database.h"
#include "engine/components/query/query.h"
#include "engine/components/table.h"
#include "platform/os/file.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

long EnvCount(const char* name, long fallback) {
  const char* text = std::getenv(name);
  return text != nullptr ? std::strtol(text, nullptr, 10) : fallback;
}

void Check(int rc, sqlite3* db) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    throw std::runtime_error(sqlite3_errmsg(db));
  }
}

// One SQLite file with the same table and index.
class Lite {
 public:
  explicit Lite(const std::string& path) {
    std::remove(path.c_str());
    Check(sqlite3_open(path.c_str(), &db_), db_);
    Exec("PRAGMA journal_mode=DELETE");
    Exec("PRAGMA synchronous=FULL");
    Exec("CREATE TABLE t (id INTEGER, k INTEGER, s VARCHAR(20))");
    Exec("CREATE UNIQUE INDEX t_id ON t (id)");
    Check(sqlite3_prepare_v2(db_, "INSERT INTO t VALUES (?, ?, ?)", -1, &insert_, nullptr), db_);
  }
  ~Lite() {
    sqlite3_finalize(insert_);
    sqlite3_close(db_);
  }
  void Exec(const std::string& text) { Check(sqlite3_exec(db_, text.c_str(), nullptr, nullptr, nullptr), db_); }
  void Insert(long id) {
    sqlite3_reset(insert_);
    sqlite3_bind_int64(insert_, 1, id);
    sqlite3_bind_int64(insert_, 2, id % 97);
    const std::string s = "line " + std::to_string(id);
    sqlite3_bind_text(insert_, 3, s.c_str(), -1, SQLITE_TRANSIENT);
    Check(sqlite3_step(insert_), db_);
  }
  int Changes() { return sqlite3_changes(db_); }

 private:
  sqlite3* db_ = nullptr;
  sqlite3_stmt* insert_ = nullptr;
};

// Our file with the same table and index, and a prepared INSERT.
class Ours {
 public:
  explicit Ours(const std::string& path) {
    std::remove(path.c_str());
    db_.SetDatabaseName("BENCH");
    db_.SetDatabaseFileName(path);
    db_.CreateDatabase();
    db_.Open();
    Exec("CREATE TABLE t (id INTEGER, k INTEGER, s VARCHAR(20))");
    Exec("CREATE UNIQUE INDEX t_id ON t (id)");
    insert_.SetDatabaseName("BENCH");
    insert_.SQL().SetText("INSERT INTO t VALUES (:id, :k, :s)");
    insert_.Prepare();
  }
  int64_t Exec(const std::string& text) {
    query_.Close();
    query_.SetDatabaseName("BENCH");
    query_.SQL().SetText(text);
    query_.ExecSQL();
    return query_.RowsAffected();
  }
  void Insert(long id) {
    insert_.ParamByName("id").SetAsInteger(static_cast<int32_t>(id));
    insert_.ParamByName("k").SetAsInteger(static_cast<int32_t>(id % 97));
    insert_.ParamByName("s").SetAsString("line " + std::to_string(id));
    insert_.ExecSQL();
  }
  vel::TVelDatabase& Database() { return db_; }

 private:
  vel::TVelDatabase db_;
  vel::TVelQuery query_;
  vel::TVelQuery insert_;
};

void Report(const char* what, double ours, double lite) {
  std::printf("%-44s ours %8.3f s  sqlite %8.3f s  ratio %5.2f\n", what, ours, lite, ours / lite);
  std::fflush(stdout);
}

}  // namespace

int main() {
  const long scale = EnvCount("VEL_BENCH_SCALE", 1);
  const long inserts = EnvCount("VEL_BENCH_INSERTS", 100000 * scale);
  const long durable = EnvCount("VEL_BENCH_DURABLE_ROWS", 100000);
  const long table_rows = EnvCount("VEL_BENCH_TABLE_ROWS", 1000000 * scale);
  const std::string dir = platform::TemporaryFolder();
  // Names of this run's own, so that runs side by side do not share files.
  const std::string tag = std::to_string(getpid());
  const std::string our_path = dir + "/vel_change_bench_" + tag + ".vel";
  const std::string lite_path = dir + "/vel_change_bench_" + tag + ".sqlite";
  try {
    {
      Ours ours(our_path);
      Lite lite(lite_path);
      auto start = Clock::now();
      ours.Exec("START TRANSACTION");
      for (long i = 0; i < inserts; ++i) ours.Insert(i);
      ours.Exec("COMMIT");
      const double t_ours = Seconds(start);
      start = Clock::now();
      lite.Exec("BEGIN");
      for (long i = 0; i < inserts; ++i) lite.Insert(i);
      lite.Exec("COMMIT");
      Report((std::to_string(inserts) + " INSERTs in one transaction").c_str(), t_ours,
             Seconds(start));
    }
    {
      Ours ours(our_path);
      Lite lite(lite_path);
      auto start = Clock::now();
      for (long i = 0; i < durable; ++i) ours.Insert(i);
      const double t_ours = Seconds(start);
      start = Clock::now();
      for (long i = 0; i < durable; ++i) lite.Insert(i);
      Report((std::to_string(durable) + " INSERTs each committed durably").c_str(), t_ours,
             Seconds(start));
    }
    {
      Ours ours(our_path);
      Lite lite(lite_path);
      ours.Exec("START TRANSACTION");
      for (long i = 0; i < table_rows; ++i) ours.Insert(i);
      ours.Exec("COMMIT");
      lite.Exec("BEGIN");
      for (long i = 0; i < table_rows; ++i) lite.Insert(i);
      lite.Exec("COMMIT");
      const std::string low = std::to_string(table_rows * 3 / 10);
      const std::string high = std::to_string(table_rows * 4 / 10);
      const std::string range = " WHERE id >= " + low + " AND id < " + high;
      auto start = Clock::now();
      const int64_t updated = ours.Exec("UPDATE t SET k = k + 1, s = 'changed'" + range);
      const double t_ours = Seconds(start);
      start = Clock::now();
      lite.Exec("UPDATE t SET k = k + 1, s = 'changed'" + range);
      Report(("UPDATE of " + std::to_string(updated) + " of " + std::to_string(table_rows) +
              " rows by a range").c_str(),
             t_ours, Seconds(start));
      start = Clock::now();
      const int64_t deleted = ours.Exec("DELETE FROM t" + range);
      const double d_ours = Seconds(start);
      start = Clock::now();
      lite.Exec("DELETE FROM t" + range);
      Report(("DELETE of " + std::to_string(deleted) + " of " + std::to_string(table_rows) +
              " rows by a range").c_str(),
             d_ours, Seconds(start));
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "failed: %s\n", e.what());
    return 1;
  }
  std::remove(our_path.c_str());
  std::remove(lite_path.c_str());
  return 0;
}
