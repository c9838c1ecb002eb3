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
// A third table sets the single-user file beside the multi-user (shared) one and SQLite at
// 100,000 and 1,000,000 rows: load, full scan, lookups through the table, 1% ranges in key
// order, deleting and reinserting a tenth, and the peak memory of the load (VmHWM of a fresh
// process). "--engines" prints only that table.
//
// A fourth table ("--commits" prints only that one) measures durable commits with the
// rollback journal beside SQLite in its default rollback-journal mode with synchronous=FULL:
// 1,000 single-row commits and one 100,000-row transaction, with our commit protocol before
// the journal (state byte synced around the pages, JournalCommits off) alongside; and the
// repair of a 100,000-row file beside copying that file and syncing the copy. Runs
// alternate between the sides; the table prints medians. "--repair=N" times the repair of
// an N-row file alone.
//
// "--tenth-table=N" prints only this one: a tenth of N rows deleted, and a tenth updated, each
// in one durable transaction beside SQLite with synchronous=FULL, and the peak memory of
// each whole run (a fresh process each), with the CPU time of each side beside the elapsed
// time; the full run prints it for 1,000,000 rows.
//
// "--read-table=N" prints the full scan and the 1% ranges of N rows by CPU time for the
// single-user file, the multi-user file and SQLite (a fresh process each), the first run
// after the load beside the median of three: on a shared machine elapsed times move with
// everyone else's load.
//
// A second summary measures how the file grows under a delete/insert workload at the level
// of the record store: the record page index offers room only from its first and last
// leaf; the store's hints of pages where it freed slots make up for the middle.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/components/database.h"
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
#include "platform/os/file.h"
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
  explicit DiskTable(const std::string& path, bool multi_user = false) : path_(path) {
    std::filesystem::remove(path_);
    testing::CreateDatabaseFile(path_, 5);
    connection = std::make_unique<testing::DiskConnection>(path_, multi_user);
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
    cursor->OwnRecordBuffer(TVelRecordSlot::Record);
    // An update keeps the index in step from the record as it was: the old buffer.
    cursor->OwnRecordBuffer(TVelRecordSlot::OldRecord);
    index_id = table->IndexManager->IndexDefs().GetItem(0).ObjectID;
  }
  ~DiskTable() {
    cursor->FreeOwnedRecordBuffers();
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
    return cursor->RecordBuffer() + table->FieldManager->FieldDefs.GetItem(field).MemoryOffset;
  }
  void Fill(const Row& r) {
    std::memset(cursor->RecordBuffer(), 0, cursor->RecordBufferSize);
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
    // A scan is one run of reads, as a result set or a grid fills itself.
    TVelReadRun run(*table, *cursor);
    double sum = 0;
    cursor->CurrentIndexID = -1;
    cursor->BOF = 1;
    cursor->EOF_ = 0;
    while (cursor->GetRecord(grmNext) == nrOK) sum += ReadFields();
    return sum;
  }
  // Places the cursor on that record (see FindNumber) and reads it through the table (the
  // table's indexed search is not built yet; its plain walk would measure nothing useful).
  bool GotoNumber(const char* number, uint8_t kind) {
    TVelRecordID id;
    if (!FindNumber(number, kind, id)) return false;
    cursor->RecordID = id;
    cursor->BOF = 0;
    cursor->EOF_ = 0;
    return cursor->GetRecord(grmCurrent) == nrOK;
  }
  // One lookup in a run of its own, as a component's key search would make it.
  double TableLookup(const char* number) {
    TVelReadRun run(*table, *cursor);
    cursor->CurrentIndexID = -1;
    if (!GotoNumber(number, sckEqual)) std::abort();
    return ReadFields();
  }
  // count records in key order from the number on, in one run.
  double Range(const char* number, int count) {
    TVelReadRun run(*table, *cursor);
    cursor->CurrentIndexID = index_id;
    if (!GotoNumber(number, sckGreaterOrEqual)) std::abort();
    double sum = ReadFields();
    for (int k = 1; k < count && cursor->GetRecord(grmNext) == nrOK; ++k) sum += ReadFields();
    cursor->CurrentIndexID = -1;
    return sum;
  }
  // Deletes the rows with the given numbers, then inserts them again, in one transaction.
  void DeleteAndReinsert(const std::vector<int>& numbers) {
    cursor->InTransaction = 1;
    DeleteEach(numbers);
    for (int i : numbers) Insert(MakeRow(i));
    Commit();
    cursor->InTransaction = 0;
  }
  // Deletes the rows with the given numbers in one transaction. Kept out of line: a
  // profile can take the delete alone (callgrind --toggle-collect='*DiskTable::DeleteRows*').
  [[gnu::noinline]] void DeleteRows(const std::vector<int>& numbers) {
    cursor->InTransaction = 1;
    DeleteEach(numbers);
    Commit();
    cursor->InTransaction = 0;
  }
  void DeleteEach(const std::vector<int>& numbers) {
    cursor->CurrentIndexID = -1;
    for (int i : numbers) {
      if (!GotoNumber(MakeRow(i).number, sckEqual) || !table->DeleteRecord(*cursor)) std::abort();
    }
  }
  // Changes the amount of the rows with the given numbers in one transaction.
  void UpdateRows(const std::vector<int>& numbers) {
    cursor->InTransaction = 1;
    cursor->CurrentIndexID = -1;
    for (int i : numbers) {
      if (!GotoNumber(MakeRow(i).number, sckEqual)) std::abort();
      std::memcpy(cursor->OldRecordBuffer(), cursor->RecordBuffer(), cursor->RecordBufferSize);
      double amount = 0;
      std::memcpy(&amount, At(6), 8);
      amount += 1;
      std::memcpy(At(6), &amount, 8);
      if (!table->UpdateRecord(*cursor)) std::abort();
    }
    Commit();
    cursor->InTransaction = 0;
  }
  // The ID of the first record whose number is >= (kind 5) or = (kind 1) the given one,
  // through the unique index.
  bool FindNumber(const char* number, uint8_t kind, TVelRecordID& id) {
    key_.assign(cursor->RecordBufferSize, 0);
    std::strcpy(reinterpret_cast<char*>(key_.data()) +
                    table->FieldManager->FieldDefs.GetItem(0).MemoryOffset,
                number);
    TVelScanSearchCondition condition(1);
    condition.kind = kind;
    condition.key = key_.data();
    condition.key_size = static_cast<uint32_t>(key_.size());
    condition.key_field_count = 1;
    condition.index_id = index_id;
    TVelIndex* index = table->IndexManager->GetIndex(index_id);
    auto state = index->CreateSearchState();
    return index->ScanNext(cursor->SessionID, true, state.get(), id, nullptr, nullptr, &condition,
                           true);
  }
  // The record with the number, read straight from the record store.
  double Lookup(const char* number) {
    TVelRecordID id;
    if (!FindNumber(number, sckEqual, id)) std::abort();
    TVelNavigationInfo info;
    info.Mode = grmCurrent;
    info.RecordID = id;
    info.Buffer = cursor->RecordBuffer();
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
  explicit LiteTable(const std::string& path, bool full_sync = false) : path_(path) {
    std::filesystem::remove(path_);
    sqlite3_open(path_.c_str(), &db);
    Exec("PRAGMA journal_mode=DELETE");
    Exec(full_sync ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL");
    Exec(
        "CREATE TABLE lines(number TEXT, code TEXT, name TEXT, qty REAL, price REAL, "
        "discount REAL, amount REAL, docdate TEXT)");
    Exec("CREATE UNIQUE INDEX by_number ON lines(number)");
    sqlite3_prepare_v2(db, "INSERT INTO lines VALUES(?,?,?,?,?,?,?,?)", -1, &insert, nullptr);
    sqlite3_prepare_v2(db, "SELECT * FROM lines WHERE number = ?", -1, &lookup, nullptr);
    sqlite3_prepare_v2(db, "SELECT * FROM lines", -1, &scan, nullptr);
  }
  ~LiteTable() {
    sqlite3_finalize(range);
    sqlite3_finalize(erase);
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

  double TableLookup(const char* number) { return Lookup(number); }
  double Range(const char* number, int count) {
    if (!range)
      sqlite3_prepare_v2(db, "SELECT * FROM lines WHERE number >= ? ORDER BY number LIMIT ?", -1,
                         &range, nullptr);
    sqlite3_bind_text(range, 1, number, -1, SQLITE_STATIC);
    sqlite3_bind_int(range, 2, count);
    double sum = 0;
    while (sqlite3_step(range) == SQLITE_ROW) {
      for (int t : {0, 1, 2, 7}) sum += sqlite3_column_bytes(range, t);
      for (int k = 0; k < 4; ++k) sum += sqlite3_column_double(range, 3 + k);
    }
    sqlite3_reset(range);
    return sum;
  }
  void DeleteAndReinsert(const std::vector<int>& numbers) {
    if (!erase) sqlite3_prepare_v2(db, "DELETE FROM lines WHERE number = ?", -1, &erase, nullptr);
    Exec("BEGIN");
    for (int i : numbers) {
      const Row r = MakeRow(i);
      sqlite3_bind_text(erase, 1, r.number, -1, SQLITE_TRANSIENT);
      if (sqlite3_step(erase) != SQLITE_DONE) std::abort();
      sqlite3_reset(erase);
    }
    for (int i : numbers) Insert(MakeRow(i));
    Exec("COMMIT");
  }
  sqlite3_stmt* range = nullptr;
  sqlite3_stmt* erase = nullptr;

  // One statement per row, bound to its number, in one transaction.
  void EachRow(const char* sql, const std::vector<int>& numbers) {
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
    Exec("BEGIN");
    for (int i : numbers) {
      const Row r = MakeRow(i);
      sqlite3_bind_text(statement, 1, r.number, -1, SQLITE_TRANSIENT);
      if (sqlite3_step(statement) != SQLITE_DONE) std::abort();
      sqlite3_reset(statement);
    }
    Exec("COMMIT");
    sqlite3_finalize(statement);
  }
  [[gnu::noinline]] void DeleteRows(const std::vector<int>& numbers) {
    EachRow("DELETE FROM lines WHERE number = ?", numbers);
  }
  void UpdateRows(const std::vector<int>& numbers) {
    EachRow("UPDATE lines SET amount = amount + 1 WHERE number = ?", numbers);
  }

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

// ---------------------------------------------------------------- the three engines

// Which engine a comparison runs: our single-user file, our multi-user (shared) file, or
// SQLite.
enum Engine { kSingle, kMulti, kLite };
const char* const kEngineNames[] = {"single", "multi", "sqlite"};

// Peak resident memory of this process so far, in KiB (VmHWM).
long PeakKiB() {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return -1;
  char line[256];
  long kib = -1;
  while (std::fgets(line, sizeof line, f))
    if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1) break;
  std::fclose(f);
  return kib;
}

// Runs in a fresh process (this program started again with --load-peak): loads n rows in
// one transaction and prints the peak resident memory in KiB.
int LoadPeakChild(Engine engine, int64_t n) {
  const std::string path = TempName("peak");
  if (engine == kLite) {
    LiteTable t(path);
    t.Load(n);
  } else {
    DiskTable t(path, engine == kMulti);
    t.Load(n);
  }
  std::printf("%ld\n", PeakKiB());
  return 0;
}

long LoadPeak(const char* self, Engine engine, int64_t n) {
  const std::string command =
      std::string(self) + " --load-peak=" + std::to_string(engine) + ":" + std::to_string(n);
  std::FILE* p = ::popen(command.c_str(), "r");
  if (!p) return -1;
  long kib = -1;
  if (std::fscanf(p, "%ld", &kib) != 1) kib = -1;
  ::pclose(p);
  return kib;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Seconds of each operation for one engine at n rows (median of runs), and the load's.
struct Figures {
  double load = 0, scan = 0, lookups = 0, ranges = 0, reinsert = 0;
};

template <class Table>
Figures MeasureAll(Table& t, int64_t n, int runs) {
  Figures f;
  f.load = Measure([&] { t.Load(n); });
  std::vector<double> scan, lookups, ranges, reinsert;
  const int lookup_count = 20000;
  const int range_count = 50;
  const int range_rows = static_cast<int>(n / 100);
  std::mt19937 random(11);
  for (int r = 0; r < runs; ++r) {
    scan.push_back(Measure([&] { benchmark::DoNotOptimize(t.Scan()); }));
    std::vector<Row> keys;
    for (int k = 0; k < lookup_count; ++k) keys.push_back(MakeRow(static_cast<int>(random() % n)));
    lookups.push_back(Measure([&] {
      double sum = 0;
      for (const Row& row : keys) sum += t.TableLookup(row.number);
      benchmark::DoNotOptimize(sum);
    }));
    std::vector<Row> starts;
    for (int k = 0; k < range_count; ++k)
      starts.push_back(MakeRow(static_cast<int>(random() % (n - range_rows))));
    ranges.push_back(Measure([&] {
      double sum = 0;
      for (const Row& row : starts) sum += t.Range(row.number, range_rows);
      benchmark::DoNotOptimize(sum);
    }));
  }
  // A tenth of the rows, scattered, deleted and inserted again (once: it changes the file).
  std::vector<int> numbers;
  for (int64_t i = 0; i < n; i += 10) numbers.push_back(static_cast<int>((i * 7919) % n));
  f.reinsert = Measure([&] { t.DeleteAndReinsert(numbers); });
  f.scan = Median(scan);
  f.lookups = Median(lookups);
  f.ranges = Median(ranges);
  return f;
}

Figures MeasureEngine(Engine engine, int64_t n, int runs) {
  const std::string path = TempName(kEngineNames[engine]);
  if (engine == kLite) {
    LiteTable t(path);
    return MeasureAll(t, n, runs);
  }
  DiskTable t(path, engine == kMulti);
  return MeasureAll(t, n, runs);
}

void PrintEngines(const char* self) {
  std::printf(
      "\nSingle-user file, multi-user (shared) file and SQLite; median of 3 runs, ms (peak in "
      "MiB)\n");
  std::printf("%-34s %9s %9s %9s %8s %8s\n", "operation", "single", "multi", "sqlite", "sgl/lite",
              "mul/sgl");
  for (int64_t n : {int64_t{100000}, int64_t{1000000}}) {
    Figures f[3];
    for (Engine e : {kSingle, kMulti, kLite}) f[e] = MeasureEngine(e, n, 3);
    auto line = [&](const std::string& what, double Figures::*field) {
      const double s = f[kSingle].*field, m = f[kMulti].*field, l = f[kLite].*field;
      std::printf("%-34s %9.1f %9.1f %9.1f %8.2f %8.2f\n", what.c_str(), s * 1e3, m * 1e3, l * 1e3,
                  s / l, m / s);
    };
    const std::string rows = n == 100000 ? "100k" : "1M";
    line("load " + rows + " rows, one transaction", &Figures::load);
    line("full scan, " + rows + " rows", &Figures::scan);
    line("20,000 lookups, " + rows + " rows", &Figures::lookups);
    line("50 ranges of 1%, " + rows + " rows", &Figures::ranges);
    line("delete + reinsert 10%, " + rows, &Figures::reinsert);
    long peak[3];
    for (Engine e : {kSingle, kMulti, kLite}) peak[e] = LoadPeak(self, e, n);
    std::printf("%-34s %9.1f %9.1f %9.1f %8.2f %8.2f\n",
                ("peak memory of the load, " + rows).c_str(), peak[kSingle] / 1024.0,
                peak[kMulti] / 1024.0, peak[kLite] / 1024.0,
                static_cast<double>(peak[kSingle]) / peak[kLite],
                static_cast<double>(peak[kMulti]) / peak[kSingle]);
  }
}

// ---------------------------------------------------------------- durable commits

// 1,000 rows, each committed durably on its own; journal off runs the protocol the engine
// had before the journal.
double VelSingleCommits(bool journal) {
  DiskTable t(TempName(journal ? "vel_commit_journal" : "vel_commit_plain"));
  t.connection->Database()->DiskPageManager()->JournalCommits = journal;
  return Measure([&] {
    for (int i = 0; i < kSingleCommits; ++i) t.Insert(MakeRow(i));
  });
}

double LiteSingleCommits() {
  LiteTable t(TempName("lite_commit_full"), true);
  return Measure([&] {
    for (int i = 0; i < kSingleCommits; ++i) t.Insert(MakeRow(i));
  });
}

double VelTransaction(bool journal) {
  DiskTable t(TempName(journal ? "vel_txn_journal" : "vel_txn_plain"));
  t.connection->Database()->DiskPageManager()->JournalCommits = journal;
  return Measure([&] { t.Load(kRows); });
}

double LiteTransaction() {
  LiteTable t(TempName("lite_txn_full"), true);
  return Measure([&] { t.Load(kRows); });
}

void SyncFile(const std::string& path) {
  platform::File f;
  if (!f.Open(path, platform::FileAccess::ReadWrite) || !f.SyncData()) std::abort();
}

// The repair of a file of rows rows, and a copy of the same file synced to the disk.
std::pair<double, double> RepairAndCopy(int rows = kRows) {
  const std::string source = TempName("repair_source");
  const std::string file = TempName("repair_file");
  const std::string copy = TempName("repair_copy");
  {
    DiskTable t(source);
    t.Load(rows);
    std::filesystem::copy_file(source, file, std::filesystem::copy_options::overwrite_existing);
  }
  SyncFile(file);
  const double copy_seconds = Measure([&] {
    std::filesystem::copy_file(file, copy, std::filesystem::copy_options::overwrite_existing);
    SyncFile(copy);
  });
  TVelDatabase db;
  db.SetDatabaseName("BENCH_REPAIR");
  db.SetDatabaseFileName(file);
  db.SilentMode = true;
  std::string log;
  const double repair_seconds = Measure([&] {
    if (!db.RepairDatabase(log)) {
      std::fprintf(stderr, "repair failed: %s\n", log.c_str());
      std::abort();
    }
  });
  for (const std::string& path : {file, copy, file + ".bak", file + "-journal"})
    std::filesystem::remove(path);
  return {repair_seconds, copy_seconds};
}

// CPU seconds (user and system) this process has used so far.
double CpuSeconds(double* system = nullptr) {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec * 1e-6; };
  if (system) *system = seconds(usage.ru_stime);
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// A tenth of n rows deleted, and a tenth updated, each in one durable transaction, in a
// fresh process (this program started again with --tenth=engine:n) so that its peak
// resident memory is the whole run's: prints "delete update peak delete-cpu update-cpu
// delete-system" (seconds, KiB, CPU seconds; the last is the delete's time in the system,
// part of its CPU). The CPU figures hold still on a busy machine, where the elapsed ones
// move with the others' load.
int TenthChild(Engine engine, int64_t n) {
  const std::string path = TempName("tenth");
  std::vector<int> deleted, updated;
  for (int64_t i = 0; i < n; i += 10) {
    deleted.push_back(static_cast<int>((i * 7919) % n));
    updated.push_back(static_cast<int>((i * 7919 + 5) % n));
  }
  double erase = 0, update = 0, cpu[3] = {}, system[2] = {};
  auto run = [&](auto& t) {
    t.Load(n);
    cpu[0] = CpuSeconds(&system[0]);
    erase = Measure([&] { t.DeleteRows(deleted); });
    cpu[1] = CpuSeconds(&system[1]);
    update = Measure([&] { t.UpdateRows(updated); });
    cpu[2] = CpuSeconds();
  };
  if (engine == kLite) {
    LiteTable t(path, true);
    run(t);
  } else {
    DiskTable t(path);
    run(t);
  }
  std::printf("%f %f %ld %f %f %f\n", erase, update, PeakKiB(), cpu[1] - cpu[0], cpu[2] - cpu[1],
              system[1] - system[0]);
  return 0;
}

// Reads of n rows in a fresh process (this program started again with --reads=engine:n): the
// full scan and the 50 ranges of 1% in key order, three runs each right after the load, as
// CPU seconds: prints "scan-first scan-median ranges-first ranges-median". The first run
// starts from the caches the load left (the file's pages in the system's cache, the
// engine's own cache holding the last pages written); the later ones from the caches the
// reads themselves left.
int ReadsChild(Engine engine, int64_t n) {
  const std::string path = TempName("reads");
  std::vector<Row> starts;
  std::mt19937 random(11);
  const int range_rows = static_cast<int>(n / 100);
  for (int k = 0; k < 50; ++k)
    starts.push_back(MakeRow(static_cast<int>(random() % (n - range_rows))));
  std::vector<double> scan, ranges;
  auto run = [&](auto& t) {
    t.Load(n);
    for (int r = 0; r < 3; ++r) {
      double start = CpuSeconds();
      benchmark::DoNotOptimize(t.Scan());
      scan.push_back(CpuSeconds() - start);
      start = CpuSeconds();
      double sum = 0;
      for (const Row& row : starts) sum += t.Range(row.number, range_rows);
      benchmark::DoNotOptimize(sum);
      ranges.push_back(CpuSeconds() - start);
    }
  };
  if (engine == kLite) {
    LiteTable t(path);
    run(t);
  } else {
    DiskTable t(path, engine == kMulti);
    run(t);
  }
  std::printf("%f %f %f %f\n", scan[0], Median(scan), ranges[0], Median(ranges));
  return 0;
}

void PrintReads(const char* self, int64_t n) {
  double figures[3][4] = {};
  for (Engine engine : {kSingle, kMulti, kLite}) {
    const std::string command =
        std::string(self) + " --reads=" + std::to_string(engine) + ":" + std::to_string(n);
    std::FILE* p = ::popen(command.c_str(), "r");
    double* f = figures[engine];
    if (!p || std::fscanf(p, "%lf %lf %lf %lf", &f[0], &f[1], &f[2], &f[3]) != 4) std::abort();
    ::pclose(p);
  }
  std::printf("\nReads of %lld rows, CPU ms (first run after the load / median of 3)\n",
              static_cast<long long>(n));
  std::printf("%-26s %9s %9s %9s %8s %8s\n", "operation", "single", "multi", "sqlite", "sgl/lite",
              "mul/lite");
  const char* names[4] = {"full scan, first", "full scan, median", "50 ranges of 1%, first",
                          "50 ranges of 1%, median"};
  for (int k = 0; k < 4; ++k) {
    const double s = figures[kSingle][k], m = figures[kMulti][k], l = figures[kLite][k];
    std::printf("%-26s %9.1f %9.1f %9.1f %8.2f %8.2f\n", names[k], s * 1e3, m * 1e3, l * 1e3,
                s / l, m / l);
  }
}

void PrintTenth(const char* self, int64_t n) {
  double seconds[2][2] = {}, cpu[2][2] = {}, system[2] = {};
  long peak[2] = {};
  for (Engine engine : {kSingle, kLite}) {
    const std::string command =
        std::string(self) + " --tenth=" + std::to_string(engine) + ":" + std::to_string(n);
    std::FILE* p = ::popen(command.c_str(), "r");
    if (!p) std::abort();
    const int side = engine == kLite ? 1 : 0;
    if (std::fscanf(p, "%lf %lf %ld %lf %lf %lf", &seconds[side][0], &seconds[side][1],
                    &peak[side], &cpu[side][0], &cpu[side][1], &system[side]) != 6) {
      std::abort();
    }
    ::pclose(p);
  }
  std::printf(
      "\nA tenth of %lld rows, one durable transaction each (SQLite: journal_mode=DELETE, "
      "synchronous=FULL); ms\n",
      static_cast<long long>(n));
  std::printf("%-42s %9s %9s %9s %9s %9s %9s\n", "operation", "ours", "sqlite", "ours/lite",
              "cpu ours", "cpu lite", "cpu o/l");
  const char* names[2] = {"delete 10%", "update 10%"};
  for (int k = 0; k < 2; ++k) {
    std::printf("%-42s %9.1f %9.1f %9.2f %9.1f %9.1f %9.2f\n", names[k], seconds[0][k] * 1e3,
                seconds[1][k] * 1e3, seconds[0][k] / seconds[1][k], cpu[0][k] * 1e3,
                cpu[1][k] * 1e3, cpu[0][k] / cpu[1][k]);
  }
  std::printf("%-42s %9.1f %9.1f ms\n", "delete 10%: CPU in the program", (cpu[0][0] - system[0]) * 1e3,
              (cpu[1][0] - system[1]) * 1e3);
  std::printf("%-42s %9.1f %9.1f ms\n", "delete 10%: CPU in the system", system[0] * 1e3,
              system[1] * 1e3);
  std::printf("%-42s %9.1f %9.1f MiB\n", "peak memory of the whole run", peak[0] / 1024.0,
              peak[1] / 1024.0);
}

void PrintCommits() {
  // The order of the sides turns every round, so none always runs first on a loaded disk.
  std::vector<double> single[3], txn[3], repair, copy;
  for (int r = 0; r < 6; ++r) {
    for (int k = 0; k < 3; ++k) {
      const int side = (r + k) % 3;
      single[side].push_back(side == 2 ? LiteSingleCommits() : VelSingleCommits(side == 0));
    }
  }
  for (int r = 0; r < 6; ++r) {
    for (int k = 0; k < 3; ++k) {
      const int side = (r + k) % 3;
      txn[side].push_back(side == 2 ? LiteTransaction() : VelTransaction(side == 0));
    }
  }
  for (int r = 0; r < 3; ++r) {
    const auto [repair_seconds, copy_seconds] = RepairAndCopy();
    repair.push_back(repair_seconds);
    copy.push_back(copy_seconds);
  }
  std::printf(
      "\nDurable commits beside SQLite (journal_mode=DELETE, synchronous=FULL); medians, ms\n");
  std::printf("%-42s %9s %9s %9s %9s %9s\n", "operation", "journal", "before", "sqlite", "jnl/lite",
              "bef/lite");
  auto line = [](const char* what, std::vector<double>* v) {
    const double j = Median(v[0]), b = Median(v[1]), l = Median(v[2]);
    std::printf("%-42s %9.1f %9.1f %9.1f %9.2f %9.2f\n", what, j * 1e3, b * 1e3, l * 1e3, j / l,
                b / l);
  };
  line("1,000 single-row commits, each durable", single);
  line("100,000 rows in one durable transaction", txn);
  const double rep = Median(repair), cp = Median(copy);
  std::printf("%-42s %9.1f ms, copying the file %9.1f ms, ratio %.2f\n",
              "repair of a 100,000-row file", rep * 1e3, cp * 1e3, rep / cp);
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    int engine = 0;
    long long n = 0;
    if (std::sscanf(argv[i], "--load-peak=%d:%lld", &engine, &n) == 2)
      return LoadPeakChild(static_cast<Engine>(engine), n);
    if (std::sscanf(argv[i], "--tenth=%d:%lld", &engine, &n) == 2)
      return TenthChild(static_cast<Engine>(engine), n);
    if (std::sscanf(argv[i], "--reads=%d:%lld", &engine, &n) == 2)
      return ReadsChild(static_cast<Engine>(engine), n);
  }
  int repair_rows = 0;
  if (argc > 1 && std::sscanf(argv[1], "--repair=%d", &repair_rows) == 1) {
    const auto [repair_seconds, copy_seconds] = RepairAndCopy(repair_rows);
    std::printf("repair of %d rows %.1f ms, copying the file %.1f ms\n", repair_rows,
                repair_seconds * 1e3, copy_seconds * 1e3);
    return 0;
  }
  if (argc > 1 && std::strcmp(argv[1], "--commits") == 0) {
    PrintCommits();
    return 0;
  }
  long long tenth_rows = 0;
  if (argc > 1 && std::sscanf(argv[1], "--tenth-table=%lld", &tenth_rows) == 1) {
    PrintTenth(argv[0], tenth_rows);
    return 0;
  }
  long long read_rows = 0;
  if (argc > 1 && std::sscanf(argv[1], "--read-table=%lld", &read_rows) == 1) {
    PrintReads(argv[0], read_rows);
    return 0;
  }
  const bool engines_only = argc > 1 && std::strcmp(argv[1], "--engines") == 0;
  if (engines_only) {
    PrintEngines(argv[0]);
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintSummary();
  PrintCommits();
  PrintTenth(argv[0], 1000000);
  PrintEngines(argv[0]);
  return 0;
}
