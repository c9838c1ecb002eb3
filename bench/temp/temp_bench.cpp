// Temporary-table throughput: append 1,000,000 rows of 64 bytes, then read them back in
// order, once kept in memory and once spilled to the temporary file from the first row
// (write buffer of 10 rows, and of 1 row, which writes on every append). The peer is an
// SQLite TEMP table holding one 64-byte BLOB per row, in memory (temp_store=MEMORY) and on
// file with a small temp cache, in the same run. The summary at the end prints rows per
// second side by side and our rate over SQLite's (above 1.00 = faster). "vel" rows time
// the record store alone; "vel table" rows go through a cursor and the TEMP table object.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/schema/constraint_defs.h"
#include "engine/core/schema/field_defs.h"
#include "engine/core/schema/index_defs.h"
#include "engine/core/storage/memory_database_data.h"
#include "engine/core/storage/temporary_records.h"
#include "engine/core/table/cursor.h"
#include "engine/core/table/table_data.h"

namespace {

constexpr int64_t kRows = 1000000;
constexpr int32_t kRowSize = 64;

struct Rates {
  double append = 0;
  double read = 0;
};
std::map<std::string, Rates>& Results() {
  static std::map<std::string, Rates> results;
  return results;
}

void FillRow(uint8_t* row, int64_t i) {
  for (int k = 0; k < kRowSize; k += 8) {
    const int64_t v = i * 131 + k;
    std::memcpy(row + k, &v, 8);
  }
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void Report(benchmark::State& state, const std::string& name, double append_s, double read_s) {
  state.counters["append_rows_per_s"] = kRows / append_s;
  state.counters["read_rows_per_s"] = kRows / read_s;
  // The best of the iterations: the machine is shared, and a slow run says little.
  Rates& best = Results()[name];
  best.append = std::max(best.append, kRows / append_s);
  best.read = std::max(best.read, kRows / read_s);
}

// limit -1: in memory (the limit a tenth of free memory gives); 0: spilled from row 0.
void RunVel(benchmark::State& state, const std::string& name, int64_t limit, int32_t buffer) {
  std::vector<uint8_t> row(kRowSize), out(kRowSize);
  for (auto _ : state) {
    vel::TVelTemporaryRecords table(kRowSize, buffer, 1000, false, limit);
    if (limit < 0 && table.Limit() < kRows) state.SkipWithError("not enough free memory");
    auto start = std::chrono::steady_clock::now();
    for (int64_t i = 0; i < kRows; ++i) {
      FillRow(row.data(), i);
      int64_t no;
      if (!table.Append(row.data(), no)) throw std::runtime_error("append failed");
    }
    const double append_s = Seconds(start);
    start = std::chrono::steady_clock::now();
    vel::RecordStep step;
    step.mode = vel::RecordStep::kNext;
    step.bof = true;
    int64_t sum = 0, rows = 0;
    for (;;) {
      table.Navigate(step, out.data());
      if (step.result != vel::RecordStep::kFound) break;
      sum += out[8];
      ++rows;
    }
    const double read_s = Seconds(start);
    if (rows != kRows) throw std::runtime_error("read back " + std::to_string(rows));
    benchmark::DoNotOptimize(sum);
    Report(state, name, append_s, read_s);
  }
}

// The same through the table layer, as a query fills and reads a TEMP table: a cursor on a
// table of one CHAR(62) column (null bitmap + 63 bytes = a 64-byte record buffer).
void RunVelTable(benchmark::State& state, const std::string& name, int64_t limit) {
  for (auto _ : state) {
    vel::TVelTemporaryDatabaseData db(limit);
    vel::TVelTableData* table = db.GetTableData("ROWS");
    auto cursor = std::make_unique<vel::TVelCursor>();
    cursor->TableName = "ROWS";
    vel::TVelFieldDefs fields;
    vel::TVelFieldDef& field = fields.AddFieldDef();
    field.Name = "V";
    field.SetDataType(vel::sqlChar, 62);
    vel::TVelIndexDefs indexes;
    vel::TVelConstraintDefs constraints;
    table->CreateTable(*cursor, fields, indexes, constraints);
    cursor->AttachTableData(table);
    if (cursor->RecordBufferSize != kRowSize) throw std::runtime_error("record size");
    cursor->OwnRecordBuffer(vel::TVelRecordSlot::Record);
    auto start = std::chrono::steady_clock::now();
    for (int64_t i = 0; i < kRows; ++i) {
      FillRow(cursor->RecordBuffer(), i);
      if (!table->InsertRecord(*cursor)) throw std::runtime_error("insert failed");
    }
    const double append_s = Seconds(start);
    start = std::chrono::steady_clock::now();
    cursor->BOF = 1;
    cursor->EOF_ = 0;
    int64_t sum = 0, rows = 0;
    while (cursor->GetRecord(vel::grmNext) == vel::nrOK) {
      sum += cursor->RecordBuffer()[8];
      ++rows;
    }
    const double read_s = Seconds(start);
    if (rows != kRows) throw std::runtime_error("table read back " + std::to_string(rows));
    benchmark::DoNotOptimize(sum);
    cursor.reset();
    Report(state, name, append_s, read_s);
  }
}

void Check(int rc, sqlite3* db) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
    throw std::runtime_error(sqlite3_errmsg(db));
}

void RunSqlite(benchmark::State& state, const std::string& name, bool spilled) {
  std::vector<uint8_t> row(kRowSize), out(kRowSize);
  for (auto _ : state) {
    sqlite3* db = nullptr;
    Check(sqlite3_open(":memory:", &db), db);
    Check(sqlite3_exec(db,
                       spilled ? "PRAGMA temp_store=FILE; PRAGMA temp.cache_size=100;"
                               : "PRAGMA temp_store=MEMORY;",
                       nullptr, nullptr, nullptr),
          db);
    Check(sqlite3_exec(db, "CREATE TEMP TABLE t(v BLOB)", nullptr, nullptr, nullptr), db);
    sqlite3_stmt* insert = nullptr;
    Check(sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?)", -1, &insert, nullptr), db);
    auto start = std::chrono::steady_clock::now();
    Check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
    for (int64_t i = 0; i < kRows; ++i) {
      FillRow(row.data(), i);
      sqlite3_bind_blob(insert, 1, row.data(), kRowSize, SQLITE_STATIC);
      Check(sqlite3_step(insert), db);
      sqlite3_reset(insert);
    }
    Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    const double append_s = Seconds(start);
    sqlite3_finalize(insert);
    sqlite3_stmt* select = nullptr;
    Check(sqlite3_prepare_v2(db, "SELECT v FROM t", -1, &select, nullptr), db);
    start = std::chrono::steady_clock::now();
    int64_t sum = 0, rows = 0;
    while (sqlite3_step(select) == SQLITE_ROW) {
      std::memcpy(out.data(), sqlite3_column_blob(select, 0), kRowSize);
      sum += out[8];
      ++rows;
    }
    const double read_s = Seconds(start);
    sqlite3_finalize(select);
    sqlite3_close(db);
    if (rows != kRows) throw std::runtime_error("sqlite read back " + std::to_string(rows));
    benchmark::DoNotOptimize(sum);
    Report(state, name, append_s, read_s);
  }
}

void BM_VelTempInMemory(benchmark::State& s) { RunVel(s, "vel memory", -1, 10); }
void BM_SqliteTempInMemory(benchmark::State& s) { RunSqlite(s, "sqlite memory", false); }
void BM_VelTempSpilled(benchmark::State& s) { RunVel(s, "vel spilled", 0, 10); }
void BM_VelTempSpilledWriteEveryRow(benchmark::State& s) {
  RunVel(s, "vel spilled, 1-row buffer", 0, 1);
}
void BM_SqliteTempSpilled(benchmark::State& s) { RunSqlite(s, "sqlite spilled", true); }
void BM_VelTempTableInMemory(benchmark::State& s) { RunVelTable(s, "vel table memory", -1); }
void BM_VelTempTableSpilled(benchmark::State& s) { RunVelTable(s, "vel table spilled", 0); }

BENCHMARK(BM_VelTempInMemory)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SqliteTempInMemory)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_VelTempSpilled)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_VelTempSpilledWriteEveryRow)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SqliteTempSpilled)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_VelTempTableInMemory)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_VelTempTableSpilled)->Unit(benchmark::kMillisecond)->Iterations(5);

void PrintSummary() {
  auto& r = Results();
  std::printf("\nRows per second (1,000,000 rows of 64 bytes, best of the iterations):\n");
  std::printf("%-28s %14s %14s\n", "", "append", "read");
  for (const auto& [name, rates] : r) {
    std::printf("%-28s %14.0f %14.0f\n", name.c_str(), rates.append, rates.read);
  }
  auto ratio = [&](const char* ours, const char* peer) {
    if (!r.count(ours) || !r.count(peer)) return;
    std::printf("%-28s append %.2fx  read %.2fx  (vs %s)\n", ours, r[ours].append / r[peer].append,
                r[ours].read / r[peer].read, peer);
  };
  ratio("vel memory", "sqlite memory");
  ratio("vel spilled", "sqlite spilled");
  ratio("vel spilled, 1-row buffer", "sqlite spilled");
  ratio("vel spilled", "vel spilled, 1-row buffer");
  ratio("vel table memory", "sqlite memory");
  ratio("vel table spilled", "sqlite spilled");
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintSummary();
  return 0;
}
