// Comma joins of 15 to 64 small tables linked by equalities (the generator of
// tests/engine/sql/statement/many_table_joins.h) beside SQLite, both in memory.
//
// Our queries run one after another in a child process, each under a CPU timer, so that a
// query that runs away is stopped at the cap (counted as over 10 s) instead of stopping the
// run, and the child's peak memory is ours alone; the child starts again after a stopped
// query. SQLite runs every query in this process. Every answer is checked against SQLite's
// (rows and their order, a checksum of the text cells).
//
// Prints: queries over 2 s and over 10 s of CPU, the total CPU of each side and the ratio,
// the slowest query, the largest peak memory of a child, and the answers that differ.
// VEL_BENCH_JOIN_QUERIES (default 300) sets how many queries run, VEL_BENCH_JOIN_CAP
// (default 11) the CPU cap in seconds.
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/query/memory_query_context.h"
#include "engine/core/schema/constraint_defs.h"
#include "engine/core/schema/field_defs.h"
#include "engine/core/schema/index_defs.h"
#include "engine/core/storage/memory_database_data.h"
#include "engine/core/table/cursor.h"
#include "engine/core/table/table_data.h"
#include "engine/sql/algebra/engine_table_source.h"
#include "engine/sql/statement/sql_processor.h"
#include "tests/engine/sql/statement/many_table_joins.h"

namespace {

namespace suite = vel::join_suite;

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The rows' text cells in order, folded into one number (FNV-1a); a row ends with a mark.
struct Checksum {
  uint64_t value = 1469598103934665603ULL;
  uint64_t rows = 0;
  void Add(const char* text, size_t size) {
    for (size_t i = 0; i < size; ++i) value = (value ^ static_cast<uint8_t>(text[i])) * 1099511628211ULL;
    value = (value ^ 0x1F) * 1099511628211ULL;
  }
  void EndRow() {
    value = (value ^ 0x1E) * 1099511628211ULL;
    ++rows;
  }
};

void Exec(sqlite3* db, const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    throw std::runtime_error(std::string(error ? error : "sqlite") + " in " + sql);
  }
}

Checksum SqliteAnswer(sqlite3* db, const std::string& sql) {
  Checksum sum;
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
    throw std::runtime_error(std::string(sqlite3_errmsg(db)) + " in " + sql);
  }
  while (sqlite3_step(statement) == SQLITE_ROW) {
    for (int i = 0; i < sqlite3_column_count(statement); ++i) {
      const auto* cell = reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
      if (cell == nullptr) cell = "NULL";
      sum.Add(cell, std::strlen(cell));
    }
    sum.EndRow();
  }
  sqlite3_finalize(statement);
  return sum;
}

using Context = vel::bench::MemoryQueryContext;

void LoadEngineTable(vel::TVelMemoryDatabaseData& db, int t,
                     const std::vector<suite::SuiteRow>& rows) {
  const std::string n = std::to_string(t + 1);
  auto* table = dynamic_cast<vel::TVelTableData*>(db.GetTableData("t" + n));
  vel::TVelFieldDefs fields;
  for (const char* prefix : {"a", "b", "x"}) fields.AddFieldDef().Name = prefix + n;
  fields.GetItem(0).SetDataType(vel::sqlInteger, 0);
  fields.GetItem(1).SetDataType(vel::sqlInteger, 0);
  fields.GetItem(2).SetDataType(vel::sqlChar, 40);
  vel::TVelIndexDefs indexes;
  vel::TVelConstraintDefs constraints;
  vel::TVelCursor cursor;
  cursor.TableName = "t" + n;
  table->CreateTable(cursor, fields, indexes, constraints);
  cursor.AttachTableData(table);
  cursor.OwnRecordBuffer(vel::TVelRecordSlot::Record);
  cursor.OwnRecordBuffer(vel::TVelRecordSlot::OldRecord);
  const vel::TVelFieldDefs& defs = table->FieldManager->FieldDefs;
  for (const suite::SuiteRow& row : rows) {
    std::memset(cursor.RecordBuffer(), 0, cursor.RecordBufferSize);
    const std::optional<std::string> cells[] = {
        row.a ? std::optional<std::string>(std::to_string(*row.a)) : std::nullopt,
        row.b ? std::optional<std::string>(std::to_string(*row.b)) : std::nullopt, row.x};
    for (int32_t i = 0; i < 3; ++i) {
      const vel::TVelFieldDef& def = defs.GetItem(i);
      vel::SetFieldNull(cursor.RecordBuffer(), i, !cells[i].has_value());
      if (!cells[i]) continue;
      vel::TVelVariant value(vel::stString);
      value.SetAsString(*cells[i]);
      value.ConvertTo(static_cast<vel::TVelStorageType>(def.StorageType));
      value.GetData(cursor.RecordBuffer() + def.MemoryOffset, def.MemorySize);
    }
    if (!table->InsertRecord(cursor)) throw std::runtime_error("insert failed");
  }
  cursor.FreeOwnedRecordBuffers();
  cursor.DetachTableData();
}

struct OurResult {
  bool finished = false;  // false: stopped at the cap
  bool failed = false;    // raised an error
  Checksum sum;
  double cpu = 0;
};

// A query that passes the cap ends its process at once.
void StopAtCap(int) { _exit(3); }

// Our queries from first on, in a child process that runs them one after another (warm, as
// a program runs its queries) with a CPU timer per query, so that one that runs away is
// stopped at the cap; the process is started again after it. Fills results and answers
// the largest peak memory of the children.
double RunOurs(vel::TVelMemoryDatabaseData& db, const std::vector<suite::SuiteQuery>& queries,
               int cap, std::vector<OurResult>& results) {
  results.assign(queries.size(), OurResult());
  double peak_mib = 0;
  size_t first = 0;
  while (first < queries.size()) {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) throw std::runtime_error("pipe");
    std::fflush(stdout);
    const pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork");
    if (child == 0) {
      close(pipe_ends[0]);
      std::signal(SIGPROF, StopAtCap);
      for (size_t q = first; q < queries.size(); ++q) {
        itimerval timer{};
        timer.it_value.tv_sec = cap;
        setitimer(ITIMER_PROF, &timer, nullptr);
        Checksum sum;
        uint64_t ok = 1;
        const double start = CpuSeconds();
        try {
          Context context(db);
          vel::TVelSQLProcessor processor(context, nullptr);
          processor.SetSQL(queries[q].ours);
          vel::TVelSQLResultSet* result = processor.Execute();
          if (result != nullptr) {
            for (result->First(); !result->Eof(); result->Next()) {
              for (int32_t i = 0; i < result->FieldCount(); ++i) {
                const vel::TVelVariant& value = result->Value(i);
                const std::string text = value.IsNull() ? "NULL" : value.GetAsString();
                sum.Add(text.data(), text.size());
              }
              sum.EndRow();
            }
          }
        } catch (...) {
          ok = 0;
        }
        const double cpu = CpuSeconds() - start;
        timer.it_value.tv_sec = 0;
        setitimer(ITIMER_PROF, &timer, nullptr);
        uint64_t cpu_bits = 0;
        std::memcpy(&cpu_bits, &cpu, sizeof cpu);
        const uint64_t message[5] = {q, ok, sum.value, sum.rows, cpu_bits};
        if (write(pipe_ends[1], message, sizeof message) != sizeof message) _exit(2);
      }
      _exit(0);
    }
    close(pipe_ends[1]);
    uint64_t message[5];
    size_t next = first;
    while (read(pipe_ends[0], message, sizeof message) == static_cast<ssize_t>(sizeof message)) {
      OurResult& result = results[message[0]];
      result.finished = true;
      result.failed = message[1] == 0;
      result.sum.value = message[2];
      result.sum.rows = message[3];
      std::memcpy(&result.cpu, &message[4], sizeof result.cpu);
      next = message[0] + 1;
    }
    close(pipe_ends[0]);
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    peak_mib = std::max(peak_mib, static_cast<double>(usage.ru_maxrss) / 1024.0);
    if (next < queries.size()) {
      // The query after the last reported one was stopped (or ended its process).
      results[next].cpu = cap;
      next += 1;
    }
    first = next;
  }
  return peak_mib;
}

}  // namespace

int main() {
  const char* count_text = std::getenv("VEL_BENCH_JOIN_QUERIES");
  const int count = count_text != nullptr ? std::atoi(count_text) : 300;
  const char* cap_text = std::getenv("VEL_BENCH_JOIN_CAP");
  const int cap = cap_text != nullptr ? std::atoi(cap_text) : 11;

  vel::TVelMemoryDatabaseData db;
  sqlite3* lite = nullptr;
  sqlite3_open(":memory:", &lite);
  const auto tables = suite::MakeTables(7);
  for (int t = 0; t < suite::kTableCount; ++t) {
    LoadEngineTable(db, t, tables[t]);
    Exec(lite, suite::CreateText(t));
    for (const suite::SuiteRow& row : tables[t]) Exec(lite, suite::InsertText(t, row));
  }
  const std::vector<suite::SuiteQuery> queries =
      suite::MakeQueries(17, {15, 20, 30, 40, 64}, count);

  std::vector<OurResult> ours_results;
  const double peak = RunOurs(db, queries, cap, ours_results);
  double ours_total = 0, theirs_total = 0, slowest = 0;
  int over_2 = 0, over_10 = 0, stopped = 0, failed = 0, differ = 0;
  std::string slowest_text;
  for (size_t q = 0; q < queries.size(); ++q) {
    const suite::SuiteQuery& query = queries[q];
    const double start = CpuSeconds();
    const Checksum plain = SqliteAnswer(lite, query.ours);
    theirs_total += CpuSeconds() - start;
    const Checksum expected = SqliteAnswer(lite, query.sqlite);
    const OurResult& ours = ours_results[q];
    ours_total += ours.cpu;
    if (ours.cpu > 2) ++over_2;
    if (ours.cpu > 10 || !ours.finished) ++over_10;
    if (!ours.finished) ++stopped;
    if (ours.failed) ++failed;
    if (ours.finished && !ours.failed &&
        (ours.sum.value != expected.value || ours.sum.rows != expected.rows ||
         plain.rows != expected.rows)) {
      ++differ;
      std::printf("differs (%llu rows, SQLite %llu): %s\n",
                  static_cast<unsigned long long>(ours.sum.rows),
                  static_cast<unsigned long long>(expected.rows), query.ours.c_str());
    }
    if (ours.cpu > slowest) {
      slowest = ours.cpu;
      slowest_text = query.ours.substr(0, 120);
    }
  }
  std::printf("many-table joins: %d queries over 15 to 64 tables\n", count);
  std::printf("  over 2 s CPU: %d   over 10 s: %d (stopped at the %d s cap: %d)   failed: %d   "
              "answers differing: %d\n",
              over_2, over_10, cap, stopped, failed, differ);
  std::printf("  CPU total: ours %.2f s, SQLite %.2f s, ratio %.2f\n",
              ours_total, theirs_total, theirs_total > 0 ? ours_total / theirs_total : 0.0);
  std::printf("  slowest of ours %.2f s: %s...\n", slowest, slowest_text.c_str());
  std::printf("  largest peak memory of ours: %.1f MiB (a whole child process)\n", peak);
  sqlite3_close(lite);
  return differ == 0 && failed == 0 ? 0 : 1;
}
