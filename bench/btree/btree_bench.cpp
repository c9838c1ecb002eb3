// 1,000,000 random integer keys inserted into an index, then each looked up once: our
// B-tree record index on an in-memory page store beside SQLite's in-memory database with
// an index, driven through prepared statements. Both run in one process; the summary
// prints both figures and ours / SQLite.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/base/data_types.h"
#include "engine/core/index/btree_record_index.h"
#include "engine/core/index/indexed_table.h"
#include "engine/core/index/key_condition.h"
#include "engine/core/pages/page_manager.h"
#include "engine/core/schema/field_defs.h"
#include "engine/core/schema/index_defs.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int32_t kKeys = 1000000;
constexpr int32_t kSession = 0;

// The fixed seed gives both benchmarks the same keys in the same order. The cast spreads them over
// negative values too, and a few keys occur twice by chance, so a lookup may return the record of
// an equal key.
std::vector<int32_t> RandomKeys() {
  std::vector<int32_t> keys(kKeys);
  std::mt19937 rng(20261212);
  for (int32_t& k : keys) k = static_cast<int32_t>(rng());
  return keys;
}

// The memory database's way of keeping pages: a page is a block of 4096 bytes without a
// header, kept until it is freed.
class MemoryPageStore : public vel::TVelPageManager {
 public:
  // Every page stays cached, as in the memory database: reads never copy a page.
  MemoryPageStore() {
    SetPageSize(4096, 0);
    SetCacheSize(1 << 30);
  }
  // A page's number is its position in pages_: the first page gets 0, the next 1. The stored block
  // starts zero-filled.
  void AllocatePage(vel::TVelPage* page) override {
    page->page_no = static_cast<int32_t>(pages_.size());
    pages_.emplace_back(static_cast<size_t>(page_size_), 0);
    page->AllocBuffer();
    ++page_count_;
  }
  // Leaves the block in place: removing it from pages_ would shift the number of every later page.
  void FreePage(int32_t) override {}
  // Copies the stored block into the page's own buffer, creating that buffer first if there is
  // none. A number that was never allocated makes at() throw std::out_of_range.
  void ReadPage(vel::TVelPage* page) override {
    if (!page->Buffer()) page->AllocBuffer();
    std::memcpy(page->Buffer(), pages_.at(static_cast<size_t>(page->page_no)).data(),
                static_cast<size_t>(page_size_));
  }
  void WritePage(vel::TVelPage* page) override {
    std::memcpy(pages_.at(static_cast<size_t>(page->page_no)).data(), page->Buffer(),
                static_cast<size_t>(page_size_));
  }

 private:
  std::vector<std::vector<uint8_t>> pages_;
};

// Supplies the index with a one-column layout and keeps no rows. The benchmark builds its key
// records itself, using Offset and RecordSize.
class KeyTable : public vel::TVelIndexedTable {
 public:
  KeyTable() {
    vel::TVelFieldDef& f = defs_.AddFieldDef();
    f.Name = "K";
    f.SetDataType(vel::sqlInteger, 0);
    // Must follow the field's setup, since Offset and RecordSize read the layout worked out here.
    defs_.CalcOffsets();
  }
  const vel::TVelFieldDefs* GetIndexFieldDefs() const override { return &defs_; }
  void GetIndexedRecord(int32_t, vel::TVelNavigationInfo& info) override { info.Result = 3; }
  int32_t Offset() const { return defs_.GetItem(0).MemoryOffset; }
  int32_t RecordSize() const { return defs_.GetMemoryRecordSize(); }

 private:
  vel::TVelFieldDefs defs_;
};

struct Figures {
  double insert_ns = 0;
  double lookup_ns = 0;
};
// Each benchmark stores its result here under "ours" or "sqlite", and main reads both once the
// runs are over.
std::map<std::string, Figures> figures;

// Reads the clock itself, so call it directly after the measured phase. Half a second for the
// 1,000,000 keys gives 500 ns.
double NsPerKey(Clock::time_point start) {
  return std::chrono::duration<double, std::nano>(Clock::now() - start).count() / kKeys;
}

// The library times the whole loop body, including setup and teardown. The separate clock readings
// isolate the insert and lookup phases, which are reported as counters.
void BM_Ours(benchmark::State& state) {
  const std::vector<int32_t> keys = RandomKeys();
  for (auto _ : state) {
    // The index is given pointers to the store and the table, so both are declared before it and
    // destroyed after it.
    MemoryPageStore pages;
    KeyTable table;
    vel::TVelBTreeRecordIndex index(&pages, &table);
    vel::TVelIndexDef def;
    def.Name = "K_IDX";
    def.ObjectID = 1;
    def.Columns.push_back({"K", false, false, vel::TVelIndexDef::kDefaultMaxKeyLength});
    index.CreateIndex(kSession, def);
    // One buffer serves every insert and lookup; only the four key bytes at offset change.
    std::vector<uint8_t> record(static_cast<size_t>(table.RecordSize()), 0);
    const int32_t offset = table.Offset();

    auto start = Clock::now();
    for (int32_t i = 0; i < kKeys; ++i) {
      std::memcpy(record.data() + offset, &keys[static_cast<size_t>(i)], 4);
      // The loop counter becomes the record ID, so no stored ID is negative. The lookup loop
      // relies on this.
      index.InsertRecord(kSession, record.data(), vel::TVelRecordID{i, 0});
    }
    // Committing belongs to the insert time, just as COMMIT does on the SQLite side.
    pages.CommitSession(kSession);
    const double insert_ns = NsPerKey(start);

    vel::TVelKeyCondition condition;
    condition.kind = vel::sckEqual;
    // The condition points at the record buffer, so overwriting the key bytes there changes the
    // key sought without rebuilding the condition.
    condition.key = record.data();
    condition.key_field_count = 1;
    vel::TVelKeyPath path;
    int64_t found = 0;
    start = Clock::now();
    for (int32_t i = 0; i < kKeys; ++i) {
      std::memcpy(record.data() + offset, &keys[static_cast<size_t>(i)], 4);
      path.Clear();
      if (index.SeekCondition(kSession, true, path, condition)) {
        // Adds 1 for a hit. Reading the record ID makes the lookup fetch the stored value, not
        // merely find its position.
        found += index.GetValueAtPath(kSession, path).page >= 0;
      }
    }
    const double lookup_ns = NsPerKey(start);
    // Every key sought was inserted, so each lookup must hit. A repeated key is sought as often as
    // it was inserted, so the total is still 1,000,000.
    if (found != kKeys) state.SkipWithError("a key was not found");
    benchmark::DoNotOptimize(found);
    figures["ours"] = {insert_ns, lookup_ns};
    state.counters["insert_ns_per_key"] = insert_ns;
    state.counters["lookup_ns_per_key"] = lookup_ns;
  }
}

// Accepts the three codes that mean success: OK from ordinary calls, DONE from a finished step and
// ROW from a step that returned data. Others throw with the connection's latest message.
void Check(int rc, sqlite3* db) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    throw std::runtime_error(sqlite3_errmsg(db));
  }
}

void BM_SQLite(benchmark::State& state) {
  const std::vector<int32_t> keys = RandomKeys();
  for (auto _ : state) {
    sqlite3* db = nullptr;
    Check(sqlite3_open(":memory:", &db), db);
    // The id column is SQLite's rowid, which each index entry carries, so the lookup by k can be
    // answered from t_k without visiting the table.
    Check(sqlite3_exec(db,
                       "CREATE TABLE t(id INTEGER PRIMARY KEY, k INTEGER);"
                       "CREATE INDEX t_k ON t(k);",
                       nullptr, nullptr, nullptr),
          db);
    sqlite3_stmt* insert = nullptr;
    sqlite3_stmt* lookup = nullptr;
    Check(sqlite3_prepare_v2(db, "INSERT INTO t(id, k) VALUES(?, ?)", -1, &insert, nullptr), db);
    Check(sqlite3_prepare_v2(db, "SELECT id FROM t WHERE k = ?", -1, &lookup, nullptr), db);

    auto start = Clock::now();
    // One transaction spans all the inserts; without it SQLite would commit each row separately.
    Check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
    for (int32_t i = 0; i < kKeys; ++i) {
      sqlite3_bind_int(insert, 1, i);
      sqlite3_bind_int(insert, 2, keys[static_cast<size_t>(i)]);
      Check(sqlite3_step(insert), db);
      // A stepped statement must be reset before new values can be bound to it.
      sqlite3_reset(insert);
    }
    Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    const double insert_ns = NsPerKey(start);

    int64_t found = 0;
    start = Clock::now();
    for (int32_t i = 0; i < kKeys; ++i) {
      sqlite3_bind_int(lookup, 1, keys[static_cast<size_t>(i)]);
      if (sqlite3_step(lookup) == SQLITE_ROW) found += sqlite3_column_int(lookup, 0) >= 0;
      sqlite3_reset(lookup);
    }
    const double lookup_ns = NsPerKey(start);
    // Statements are finalized first because sqlite3_close refuses to close a connection that
    // still has any.
    sqlite3_finalize(insert);
    sqlite3_finalize(lookup);
    sqlite3_close(db);
    if (found != kKeys) state.SkipWithError("a key was not found");
    figures["sqlite"] = {insert_ns, lookup_ns};
    state.counters["insert_ns_per_key"] = insert_ns;
    state.counters["lookup_ns_per_key"] = lookup_ns;
  }
}

// One iteration already covers a million inserts and lookups, so the library is kept from
// repeating it.
BENCHMARK(BM_Ours)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SQLite)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // A command-line filter may leave out one benchmark; the comparison is printed only when both
  // have stored figures.
  if (figures.count("ours") && figures.count("sqlite")) {
    const Figures& o = figures["ours"];
    const Figures& s = figures["sqlite"];
    std::printf("\n%-28s %12s %12s %12s\n", "1,000,000 random int keys", "ours ns/key",
                "SQLite ns/key", "ours/SQLite");
    // A ratio below 1 means our index was faster: 300 ns against 400 ns prints 0.750.
    std::printf("%-28s %12.1f %12.1f %12.3f\n", "insert", o.insert_ns, s.insert_ns,
                o.insert_ns / s.insert_ns);
    std::printf("%-28s %12.1f %12.1f %12.3f\n", "lookup", o.lookup_ns, s.lookup_ns,
                o.lookup_ns / s.lookup_ns);
  }
  return 0;
}
