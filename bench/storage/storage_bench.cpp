// Disk tables beside SQLite on rows shaped like the program's document lines (text(11)
// number, text(15) code, text(50) name, four floats, text(10) date) with a unique index on
// the number, in one run:
//   - 100,000 rows inserted in one transaction;
//   - 100,000 lookups by the unique key;
//   - a full scan reading every field;
//   - 1,000 single-row inserts, each committed on its own (every commit reaches the disk;
//     a run with durable commits off shows what that costs).
// Our side is a disk table of a single-user database reached through a cursor; the SQLite
// side uses journal_mode=DELETE, synchronous=NORMAL and prepared statements. The summary
// prints each figure and our time over SQLite's.
//
// A second summary measures how the file grows under a delete/insert workload at the level
// of the record store: the record page index offers room only from its first and last
// leaf; the store's hints of pages where it freed slots make up for the middle.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/core/base/data_types.h"
#include "engine/core/index/index.h"
#include "engine/core/index/index_manager.h"
#include "engine/core/pages/disk_page_manager.h"
#include "engine/core/schema/constraint_defs.h"
#include "engine/core/schema/field_manager.h"
#include "engine/core/schema/index_defs.h"
#include "engine/core/storage/btree_page_directory.h"
#include "engine/core/storage/disk_record_manager.h"
#include "engine/core/storage/disk_table_data.h"
#include "engine/core/table/cursor.h"
#include "engine/core/table/scan_conditions.h"
#include "tests/engine/core/storage/disk_connection.h"

namespace {

using namespace vel;

constexpr int kRows = 100000;
constexpr int kSingleCommits = 1000;

struct Row {
  char number[12];
  char code[16];
  char name[51];
  double f[4];
  char date[11];
};

Row MakeRow(int i) {
  Row r{};
  std::snprintf(r.number, sizeof r.number, "IV%09d", i);
  std::snprintf(r.code, sizeof r.code, "P%014d", (i * 7919) % 1000003);
  std::snprintf(r.name, sizeof r.name, "Jasmine rice 5 kg bag, grade A, lot %d", i % 977);
  for (int k = 0; k < 4; ++k) r.f[k] = i * 0.25 + k;
  // Unsigned, so the compiler sees month and day stay two digits.
  const unsigned day_no = static_cast<unsigned>(i);
  std::snprintf(r.date, sizeof r.date, "2026-%02u-%02u", 1 + day_no % 12, 1 + day_no % 28);
  return r;
}

std::string TempName(const char* tag) {
  return (std::filesystem::temp_directory_path() /
          (std::string("velbench_") + tag + "_" + std::to_string(getpid())))
      .string();
}

std::map<std::string, double>& Seconds() {
  static std::map<std::string, double> seconds;
  return seconds;
}

void Note(const std::string& key, benchmark::State& state, double seconds) {
  Seconds()[key] = seconds;
  state.counters["rows_per_s"] = benchmark::Counter(static_cast<double>(state.range(0)) / seconds);
}

// ---------------------------------------------------------------- our side

struct VelTable {
  explicit VelTable(const std::string& path) : path_(path) {
    std::filesystem::remove(path_);
    pm.CreateDatabaseFile(path_, {}, 8, 4096);
    const std::pair<const char*, int> text[] = {{"NUMBER", 11}, {"CODE", 15}, {"NAME", 50}};
    int32_t id = 100;
    for (auto [name, size] : text) Add(name, sqlChar, size, id++);
    for (const char* name : {"QTY", "PRICE", "DISCOUNT", "AMOUNT"}) Add(name, sqlFloat, 0, id++);
    Add("DOCDATE", sqlChar, 10, id++);
    fields.CalcOffsets();
    fields.InitAutoincCounters();
    auto dir = std::make_unique<BTreeRecordPageDirectory>(&pm);
    directory = dir.get();
    manager = std::make_unique<TVelDiskRecordManager>(pm, fields, 1, std::move(dir));
    manager->CreatePageIndex();
    pm.CommitSession(kSystemSessionID, false);
    manager->SetRecordLayout(fields.FieldDefs.GetMemoryRecordSize(),
                             fields.FieldDefs.GetRecordSize(), fields.FieldDefs.GetCount());
    buffer.assign(fields.FieldDefs.GetMemoryRecordSize(), 0);
  }
  ~VelTable() {
    pm.CloseDatabaseFile();
    std::filesystem::remove(path_);
  }
  void Add(const char* name, uint8_t type, int32_t size, int32_t id) {
    TVelFieldDef& f = fields.FieldDefs.AddFieldDef();
    f.Name = name;
    f.ObjectID = id;
    f.SetDataType(type, size);
  }
  uint8_t* At(int field) { return buffer.data() + fields.FieldDefs.GetItem(field).MemoryOffset; }
  void Fill(const Row& r) {
    std::memset(buffer.data(), 0, NullBitmapSize(fields.FieldDefs.GetCount()));
    std::strcpy(reinterpret_cast<char*>(At(0)), r.number);
    std::strcpy(reinterpret_cast<char*>(At(1)), r.code);
    std::strcpy(reinterpret_cast<char*>(At(2)), r.name);
    for (int k = 0; k < 4; ++k) std::memcpy(At(3 + k), &r.f[k], 8);
    std::strcpy(reinterpret_cast<char*>(At(7)), r.date);
  }
  void Insert(const Row& r) {
    Fill(r);
    TVelRecordID id;
    if (!manager->InsertRecord(0, buffer.data(), id)) std::abort();
  }
  // Reads every record and every field; returns a checksum so nothing is optimised away.
  double Scan() {
    double sum = 0;
    TVelNavigationInfo info;
    info.BOF = 1;
    info.Buffer = buffer.data();
    while (true) {
      info.Mode = grmNext;
      manager->GetRecord(0, info);
      if (info.Result != nrOK) break;
      for (int t : {0, 1, 2, 7}) sum += std::strlen(reinterpret_cast<char*>(At(t)));
      for (int k = 0; k < 4; ++k) {
        double v;
        std::memcpy(&v, At(3 + k), 8);
        sum += v;
      }
    }
    return sum;
  }

  std::string path_;
  TVelDiskPageManager pm;
  TVelBaseFieldManager fields{nullptr};
  BTreeRecordPageDirectory* directory = nullptr;
  std::unique_ptr<TVelDiskRecordManager> manager;
  std::vector<uint8_t> buffer;
};

// A disk table in a database file of its own, through one cursor.
struct DiskTable {
  explicit DiskTable(const std::string& path) : path_(path) {
    std::filesystem::remove(path_);
    testing::CreateDatabaseFile(path_, 5);
    connection = std::make_unique<testing::DiskConnection>(path_, false);
    table = std::make_unique<TVelDiskTableData>(connection->Database());
    cursor = std::make_unique<TVelCursor>();
    cursor->TableName = "LINES";
    cursor->SessionID = connection->SessionID();
    TVelFieldDefs fields;
    const std::pair<const char*, int> text[] = {{"NUMBER", 11}, {"CODE", 15}, {"NAME", 50}};
    for (auto [name, size] : text) Add(fields, name, sqlChar, size);
    for (const char* name : {"QTY", "PRICE", "DISCOUNT", "AMOUNT"}) Add(fields, name, sqlFloat, 0);
    Add(fields, "DOCDATE", sqlChar, 10);
    TVelIndexDefs indexes;
    TVelIndexDef& def = indexes.AddIndexDef();
    def.Name = "BY_NUMBER";
    def.IsUnique = true;
    TVelIndexColumn column;
    column.FieldName = "NUMBER";
    column.MaxKeyLength = TVelIndexDef::kDefaultMaxKeyLength;
    def.Columns.push_back(column);
    TVelConstraintDefs constraints;
    table->CreateTable(*cursor, fields, indexes, constraints);
    cursor->AttachTableData(table.get());
    cursor->RecordBuffer = cursor->AllocRecordBuffer();
    index_id = table->IndexManager->IndexDefs().GetItem(0).ObjectID;
  }
  ~DiskTable() {
    cursor->FreeRecordBuffer(cursor->RecordBuffer);
    cursor.reset();
    table.reset();
    connection.reset();
    std::filesystem::remove(path_);
  }
  static void Add(TVelFieldDefs& fields, const char* name, uint8_t type, int32_t size) {
    TVelFieldDef& f = fields.AddFieldDef();
    f.Name = name;
    f.SetDataType(type, size);
  }
  uint8_t* At(int field) {
    return cursor->RecordBuffer + table->FieldManager->FieldDefs.GetItem(field).MemoryOffset;
  }
  void Fill(const Row& r) {
    std::memset(cursor->RecordBuffer, 0, cursor->RecordBufferSize);
    std::strcpy(reinterpret_cast<char*>(At(0)), r.number);
    std::strcpy(reinterpret_cast<char*>(At(1)), r.code);
    std::strcpy(reinterpret_cast<char*>(At(2)), r.name);
    for (int k = 0; k < 4; ++k) std::memcpy(At(3 + k), &r.f[k], 8);
    std::strcpy(reinterpret_cast<char*>(At(7)), r.date);
  }
  void Insert(const Row& r) {
    Fill(r);
    if (!table->InsertRecord(*cursor)) std::abort();
  }
  void Commit() { connection->Database()->Commit(cursor->SessionID, true); }
  // Rows 0 .. n-1 in one transaction.
  void Load(int64_t n) {
    cursor->InTransaction = 1;
    for (int i = 0; i < n; ++i) Insert(MakeRow(i));
    Commit();
    cursor->InTransaction = 0;
  }
  double ReadFields() {
    double sum = 0;
    for (int t : {0, 1, 2, 7}) sum += std::strlen(reinterpret_cast<char*>(At(t)));
    for (int k = 0; k < 4; ++k) {
      double v;
      std::memcpy(&v, At(3 + k), 8);
      sum += v;
    }
    return sum;
  }
  double Scan() {
    double sum = 0;
    cursor->BOF = 1;
    cursor->EOF_ = 0;
    while (cursor->GetRecord(grmNext) == nrOK) sum += ReadFields();
    return sum;
  }
  // The record with the number, through the unique index.
  double Lookup(const char* number) {
    std::vector<uint8_t>& key = key_;
    key.assign(cursor->RecordBufferSize, 0);
    std::strcpy(reinterpret_cast<char*>(key.data()) +
                    table->FieldManager->FieldDefs.GetItem(0).MemoryOffset,
                number);
    TVelScanSearchCondition condition(1);
    condition.kind = sckEqual;
    condition.key = key.data();
    condition.key_size = static_cast<uint32_t>(key.size());
    condition.key_field_count = 1;
    condition.index_id = index_id;
    TVelIndex* index = table->IndexManager->GetIndex(index_id);
    auto state = index->CreateSearchState();
    TVelRecordID id;
    if (!index->ScanNext(cursor->SessionID, true, state.get(), id, nullptr, nullptr, &condition,
                         true))
      std::abort();
    TVelNavigationInfo info;
    info.Mode = grmCurrent;
    info.RecordID = id;
    info.Buffer = cursor->RecordBuffer;
    table->RecordManager->GetRecord(cursor->SessionID, info);
    if (info.Result != nrOK) std::abort();
    return ReadFields();
  }

  std::string path_;
  std::unique_ptr<testing::DiskConnection> connection;
  std::unique_ptr<TVelDiskTableData> table;
  std::unique_ptr<TVelCursor> cursor;
  int32_t index_id = -1;
  std::vector<uint8_t> key_;
};

// ---------------------------------------------------------------- SQLite

struct LiteTable {
  explicit LiteTable(const std::string& path) : path_(path) {
    std::filesystem::remove(path_);
    sqlite3_open(path_.c_str(), &db);
    Exec("PRAGMA journal_mode=DELETE");
    Exec("PRAGMA synchronous=NORMAL");
    Exec(
        "CREATE TABLE lines(number TEXT, code TEXT, name TEXT, qty REAL, price REAL, "
        "discount REAL, amount REAL, docdate TEXT)");
    Exec("CREATE UNIQUE INDEX by_number ON lines(number)");
    sqlite3_prepare_v2(db, "INSERT INTO lines VALUES(?,?,?,?,?,?,?,?)", -1, &insert, nullptr);
    sqlite3_prepare_v2(db, "SELECT * FROM lines WHERE number = ?", -1, &lookup, nullptr);
    sqlite3_prepare_v2(db, "SELECT * FROM lines", -1, &scan, nullptr);
  }
  ~LiteTable() {
    sqlite3_finalize(insert);
    sqlite3_finalize(scan);
    sqlite3_finalize(lookup);
    sqlite3_close(db);
    std::filesystem::remove(path_);
    std::filesystem::remove(path_ + "-journal");
  }
  // Rows 0 .. n-1 in one transaction.
  void Load(int64_t n) {
    Exec("BEGIN");
    for (int i = 0; i < n; ++i) Insert(MakeRow(i));
    Exec("COMMIT");
  }
  void Exec(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
      std::fprintf(stderr, "%s: %s\n", sql, error);
      std::abort();
    }
  }
  void Insert(const Row& r) {
    sqlite3_bind_text(insert, 1, r.number, -1, SQLITE_STATIC);
    sqlite3_bind_text(insert, 2, r.code, -1, SQLITE_STATIC);
    sqlite3_bind_text(insert, 3, r.name, -1, SQLITE_STATIC);
    for (int k = 0; k < 4; ++k) sqlite3_bind_double(insert, 4 + k, r.f[k]);
    sqlite3_bind_text(insert, 8, r.date, -1, SQLITE_STATIC);
    if (sqlite3_step(insert) != SQLITE_DONE) std::abort();
    sqlite3_reset(insert);
  }
  double Scan() {
    double sum = 0;
    while (sqlite3_step(scan) == SQLITE_ROW) {
      for (int t : {0, 1, 2, 7})
        sum += sqlite3_column_bytes(scan, t) + (sqlite3_column_text(scan, t) != nullptr);
      for (int k = 0; k < 4; ++k) sum += sqlite3_column_double(scan, 3 + k);
    }
    sqlite3_reset(scan);
    return sum;
  }

  std::string path_;
  sqlite3* db = nullptr;
  sqlite3_stmt* insert = nullptr;
  sqlite3_stmt* scan = nullptr;
  sqlite3_stmt* lookup = nullptr;

  double Lookup(const char* number) {
    double sum = 0;
    sqlite3_bind_text(lookup, 1, number, -1, SQLITE_STATIC);
    if (sqlite3_step(lookup) != SQLITE_ROW) std::abort();
    for (int t : {0, 1, 2, 7}) sum += sqlite3_column_bytes(lookup, t);
    for (int k = 0; k < 4; ++k) sum += sqlite3_column_double(lookup, 3 + k);
    sqlite3_reset(lookup);
    return sum;
  }
};

template <class Clock = std::chrono::steady_clock>
double Since(typename Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// ---------------------------------------------------------------- benchmarks

// Seconds that f takes.
template <class F>
double Measure(F&& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return Since(start);
}

// Each iteration's manual time is what timed returns; the best is noted under key.
template <class F>
void TimeEach(benchmark::State& state, const char* key, F&& timed) {
  double best = 1e9;
  for (auto _ : state) {
    const double seconds = timed();
    state.SetIterationTime(seconds);
    best = std::min(best, seconds);
  }
  Note(key, state, best);
}

// A fresh table per iteration, all rows inserted in one transaction.
template <class Table>
void InsertOneTransaction(benchmark::State& state, const char* tag, const char* key) {
  TimeEach(state, key, [&] {
    Table t(TempName(tag));
    return Measure([&] { t.Load(state.range(0)); });
  });
}

void BM_InsertOneTransaction_Vel(benchmark::State& state) {
  InsertOneTransaction<DiskTable>(state, "vel_insert", "insert_txn_vel");
}

void BM_InsertOneTransaction_SQLite(benchmark::State& state) {
  InsertOneTransaction<LiteTable>(state, "lite_insert", "insert_txn_sqlite");
}

// The numbers looked up, in a scattered order.
std::vector<Row> LookupRows(int n) {
  std::vector<Row> rows;
  rows.reserve(n);
  for (int i = 0; i < n; ++i) rows.push_back(MakeRow(static_cast<int>((i * 7919LL) % n)));
  return rows;
}

template <class Table>
void Lookups(benchmark::State& state, const char* tag, const char* key) {
  Table t(TempName(tag));
  t.Load(state.range(0));
  const std::vector<Row> keys = LookupRows(static_cast<int>(state.range(0)));
  TimeEach(state, key, [&] {
    return Measure([&] {
      double sum = 0;
      for (const Row& r : keys) sum += t.Lookup(r.number);
      benchmark::DoNotOptimize(sum);
    });
  });
}

void BM_Lookups_Vel(benchmark::State& state) {
  Lookups<DiskTable>(state, "vel_lookup", "lookup_vel");
}

void BM_Lookups_SQLite(benchmark::State& state) {
  Lookups<LiteTable>(state, "lite_lookup", "lookup_sqlite");
}

template <class Table>
void FullScan(benchmark::State& state, const char* tag, const char* key) {
  Table t(TempName(tag));
  t.Load(state.range(0));
  TimeEach(state, key, [&] { return Measure([&] { benchmark::DoNotOptimize(t.Scan()); }); });
}

void BM_FullScan_Vel(benchmark::State& state) {
  FullScan<DiskTable>(state, "vel_scan", "scan_vel");
}

void BM_FullScan_SQLite(benchmark::State& state) {
  FullScan<LiteTable>(state, "lite_scan", "scan_sqlite");
}

// A fresh table per iteration, each row inserted and committed on its own.
template <class Table>
void SingleRowCommits(benchmark::State& state, const char* tag, const char* key) {
  TimeEach(state, key, [&] {
    Table t(TempName(tag));
    return Measure([&] {
      for (int i = 0; i < state.range(0); ++i) t.Insert(MakeRow(i));
    });
  });
}

void BM_SingleRowCommits_Vel(benchmark::State& state) {
  SingleRowCommits<DiskTable>(state, "vel_single", "single_vel");
}

// The same, each commit also flushed to the disk (as SQLite's synchronous=NORMAL does).
void BM_SingleRowCommitsFlushed_Vel(benchmark::State& state) {
  TimeEach(state, "single_flush_vel", [&] {
    DiskTable t(TempName("vel_single_flush"));
    t.cursor->InTransaction = 1;
    return Measure([&] {
      for (int i = 0; i < state.range(0); ++i) {
        t.Insert(MakeRow(i));
        t.Commit();
      }
    });
  });
}

// The same with durable commits turned off: what a commit cost before every commit of a
// disk database reached the disk.
void BM_SingleRowCommitsNotDurable_Vel(benchmark::State& state) {
  TimeEach(state, "single_nondurable_vel", [&] {
    DiskTable t(TempName("vel_single_nondurable"));
    t.connection->Database()->DiskPageManager()->DurableCommits = false;
    return Measure([&] {
      for (int i = 0; i < state.range(0); ++i) t.Insert(MakeRow(i));
    });
  });
}

void BM_SingleRowCommits_SQLite(benchmark::State& state) {
  SingleRowCommits<LiteTable>(state, "lite_single", "single_sqlite");
}

// Every comparison times itself (manual time) in milliseconds over a fixed number of runs.
void Timed(benchmark::internal::Benchmark* b, int64_t arg, int64_t iterations) {
  b->Arg(arg)->Iterations(iterations)->UseManualTime()->Unit(benchmark::kMillisecond);
}
void RowsThreeTimes(benchmark::internal::Benchmark* b) { Timed(b, kRows, 3); }
void RowsFiveTimes(benchmark::internal::Benchmark* b) { Timed(b, kRows, 5); }
void SingleCommitsOnce(benchmark::internal::Benchmark* b) { Timed(b, kSingleCommits, 1); }

BENCHMARK(BM_InsertOneTransaction_Vel)->Apply(RowsThreeTimes);
BENCHMARK(BM_InsertOneTransaction_SQLite)->Apply(RowsThreeTimes);
BENCHMARK(BM_Lookups_Vel)->Apply(RowsThreeTimes);
BENCHMARK(BM_Lookups_SQLite)->Apply(RowsThreeTimes);
BENCHMARK(BM_FullScan_Vel)->Apply(RowsFiveTimes);
BENCHMARK(BM_FullScan_SQLite)->Apply(RowsFiveTimes);
BENCHMARK(BM_SingleRowCommits_Vel)->Apply(SingleCommitsOnce);
BENCHMARK(BM_SingleRowCommitsFlushed_Vel)->Apply(SingleCommitsOnce);
BENCHMARK(BM_SingleRowCommitsNotDurable_Vel)->Apply(SingleCommitsOnce);
BENCHMARK(BM_SingleRowCommits_SQLite)->Apply(SingleCommitsOnce);

// ---------------------------------------------------------------- file growth

// Pages of the file after each round of deleting a tenth of the records at random and
// inserting as many new ones.
std::vector<int32_t> GrowthRounds(bool hints, int rounds) {
  VelTable t(TempName("vel_growth"));
  if (!hints) t.manager->Records().free_slot_hint_limit = 0;
  std::vector<TVelRecordID> live;
  std::mt19937 random(7);
  for (int i = 0; i < kRows; ++i) {
    t.Fill(MakeRow(i));
    TVelRecordID id;
    t.manager->InsertRecord(0, t.buffer.data(), id);
    live.push_back(id);
  }
  t.pm.CommitSession(0, false);
  std::vector<int32_t> pages{t.pm.GetDatabaseHeader().total_pages};
  int next = kRows;
  for (int r = 0; r < rounds; ++r) {
    for (int k = 0; k < kRows / 10; ++k) {
      const size_t at = random() % live.size();
      t.manager->DeleteRecord(0, live[at]);
      live[at] = live.back();
      live.pop_back();
    }
    for (int k = 0; k < kRows / 10; ++k) {
      t.Fill(MakeRow(next++));
      TVelRecordID id;
      t.manager->InsertRecord(0, t.buffer.data(), id);
      live.push_back(id);
    }
    t.pm.CommitSession(0, false);
    pages.push_back(t.pm.GetDatabaseHeader().total_pages);
  }
  return pages;
}

void PrintSummary() {
  auto& s = Seconds();
  auto line = [&](const char* what, const char* vel, const char* lite) {
    if (!s.count(vel) || !s.count(lite)) return;
    std::printf("%-38s vel %9.1f ms   sqlite %9.1f ms   ratio %.2f\n", what, s[vel] * 1e3,
                s[lite] * 1e3, s[vel] / s[lite]);
  };
  std::printf("\nDisk table vs SQLite (unique index on the number), ratio = ours / SQLite\n");
  line("insert 100,000 rows, one transaction", "insert_txn_vel", "insert_txn_sqlite");
  line("100,000 lookups by the unique key", "lookup_vel", "lookup_sqlite");
  line("full scan of 100,000 rows, all fields", "scan_vel", "scan_sqlite");
  line("1,000 single-row inserts, each committed", "single_vel", "single_sqlite");
  line("  the same, each commit also COMMIT FLUSH", "single_flush_vel", "single_sqlite");
  line("  the same, durable commits off", "single_nondurable_vel", "single_sqlite");
  if (s.count("single_vel") && s.count("single_nondurable_vel")) {
    std::printf("%-38s %.2f times the time of commits that are not flushed\n",
                "cost of durable commits:", s["single_vel"] / s["single_nondurable_vel"]);
  }

  std::printf("\nFile pages under delete/insert rounds (100,000 records, 10%% per round)\n");
  const int rounds = 60;
  struct Kind {
    const char* name;
    bool hints;
  };
  const Kind kinds[] = {{"page index alone", false}, {"page index + freed-slot hints", true}};
  for (const Kind& k : kinds) {
    const std::vector<int32_t> pages = GrowthRounds(k.hints, rounds);
    std::printf("%-30s", k.name);
    for (size_t r = 0; r < pages.size(); r += 10) std::printf(" r%zu:%d", r, pages[r]);
    std::printf("\n");
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintSummary();
  return 0;
}
