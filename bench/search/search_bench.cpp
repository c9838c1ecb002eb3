// The table search beside SQLite on a disk table of 1,000,000 rows:
//   ID INTEGER (unique index), GRP INTEGER (index, 100 rows per value), VAL INTEGER (index,
//   random 0..999,999), PLAIN INTEGER (no index, random 0..99), TAG INTEGER (no index,
//   unique), NAME CHAR(20).
// Each case counts the rows a filter passes and then walks them reading every field:
//   - an equality on GRP;
//   - a 1% and a 10% range on VAL;
//   - a filter on PLAIN, which no index serves;
// and Locate finds the first row for an equality on the indexed ID (1,000 times) and on
// the unindexed TAG (a few times). Our side filters a cursor with a parsed expression; the
// SQLite side runs prepared SELECT count(*) and SELECT * statements with the same indexes
// (journal_mode=DELETE, synchronous=NORMAL). The summary prints our time over SQLite's.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/core/schema/constraint_defs.h"
#include "engine/core/schema/field_defs.h"
#include "engine/core/schema/index_defs.h"
#include "engine/core/storage/disk_table_data.h"
#include "engine/core/table/cursor.h"
#include "engine/sql/expr/expression.h"
#include "tests/engine/core/storage/disk_connection.h"
#include "tests/engine/core/table/table_expr_cursor.h"

namespace {

using namespace vel;
using Clock = std::chrono::steady_clock;

constexpr int kRows = 1000000;
constexpr int kIndexedLocates = 1000;
constexpr int kPlainLocates = 3;
// These values index `Row::v`, and `At` also uses them as field positions in our table, so their
// order must match the order in which the `VelSide` constructor adds the fields. kName is 5, one
// past the end of `v`, because the name has its own array.
enum { kId, kGrp, kVal, kPlain, kTag, kName };

// One row in the form both sides load from. The name has 21 bytes: the 20 characters of the column
// and the terminator.
struct Row {
  int32_t v[5];
  char name[21];
};

std::vector<Row> MakeRows() {
  // A fixed seed gives the same integers from the generator on each run. Both sides load this one
  // vector, so their counts can be compared.
  std::mt19937 rng(1);
  std::uniform_int_distribution<int32_t> val(0, 999999), plain(0, 99);
  std::vector<int32_t> tags(kRows);
  for (int i = 0; i < kRows; ++i) tags[static_cast<size_t>(i)] = i;
  // Shuffling 0..999,999 keeps each tag unique while its place in the table is random, so any key
  // in that range matches exactly one row.
  std::shuffle(tags.begin(), tags.end(), rng);
  std::vector<Row> rows(kRows);
  for (int i = 0; i < kRows; ++i) {
    Row& r = rows[static_cast<size_t>(i)];
    r.v[kId] = i;
    // 7919 shares no factor with 10,000, so each group value comes up exactly 100 times, scattered
    // through the table: row 1 gets 7919, row 2 gets 15838 % 10000 = 5838, and row 10,001 gets
    // 7919 again. The product passes the 32-bit range (999,999 * 7919 is about 7.9 billion), hence
    // the 64-bit step.
    r.v[kGrp] = static_cast<int32_t>(static_cast<int64_t>(i) * 7919 % (kRows / 100));
    r.v[kVal] = val(rng);
    r.v[kPlain] = plain(rng);
    r.v[kTag] = tags[static_cast<size_t>(i)];
    std::snprintf(r.name, sizeof r.name, "item %d", i % 9973);
  }
  return rows;
}

// The process id keeps two runs at the same time from using one file.
std::string TempName(const char* tag) {
  return (std::filesystem::temp_directory_path() /
          (std::string("velbench_") + tag + "_" + std::to_string(getpid())))
      .string();
}

double Since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// ---------------------------------------------------------------- our side

struct VelSide {
  // Builds from the bottom up: file, connection, table, cursor. The cursor needs its table name
  // and session before CreateTable receives it, and `expr_cursor` comes last because it is built
  // on both the table and the cursor.
  explicit VelSide(const std::string& path) : path_(path) {
    std::filesystem::remove(path_);
    testing::CreateDatabaseFile(path_, 5);
    connection = std::make_unique<testing::DiskConnection>(path_, false);
    table = std::make_unique<TVelDiskTableData>(connection->Database());
    cursor = std::make_unique<TVelCursor>();
    cursor->TableName = "T";
    cursor->SessionID = connection->SessionID();
    TVelFieldDefs fields;
    for (const char* name : {"ID", "GRP", "VAL", "PLAIN", "TAG"}) {
      TVelFieldDef& f = fields.AddFieldDef();
      f.Name = name;
      f.SetDataType(sqlInteger, 0);
    }
    TVelFieldDef& name = fields.AddFieldDef();
    name.Name = "NAME";
    name.SetDataType(sqlChar, 20);
    TVelIndexDefs indexes;
    for (const char* column : {"ID", "GRP", "VAL"}) {
      TVelIndexDef& def = indexes.AddIndexDef();
      def.Name = std::string("BY_") + column;
      def.SetColumns({column}, {"ASC"}, {"CASE"});
      // Only ID is unique; GRP and VAL repeat values, and a unique index would not allow that.
      def.IsUnique = std::string(column) == "ID";
    }
    TVelConstraintDefs constraints;
    table->CreateTable(*cursor, fields, indexes, constraints);
    cursor->AttachTableData(table.get());
    cursor->OwnRecordBuffer(TVelRecordSlot::Record);
    cursor->OwnRecordBuffer(TVelRecordSlot::OldRecord);
    expr_cursor = std::make_unique<testing::TableExprCursor>(*table, *cursor);
  }
  // Takes down in reverse: the cursor gives up its buffers and its table while the table still
  // exists, the table goes before the connection whose database it was built on, and the file is
  // removed last.
  ~VelSide() {
    cursor->FreeOwnedRecordBuffers();
    cursor->DetachTableData();
    cursor.reset();
    table.reset();
    connection.reset();
    std::filesystem::remove(path_);
  }
  // Address of a field inside the cursor's current record buffer. The offset comes from the
  // table's own field definitions, so nothing here depends on the layout of `Row`.
  uint8_t* At(int field) {
    return cursor->RecordBuffer() + table->FieldManager->FieldDefs.GetItem(field).MemoryOffset;
  }
  // All rows go in under one transaction, as on the SQLite side, so the load time holds one commit
  // and not a million.
  void Load(const std::vector<Row>& rows) {
    cursor->InTransaction = 1;
    for (const Row& r : rows) {
      // `strcpy` writes only up to the terminator, so without this clearing the tail of a longer
      // earlier name would stay in the buffer.
      std::memset(cursor->RecordBuffer(), 0, cursor->RecordBufferSize);
      for (int k = 0; k < 5; ++k) std::memcpy(At(k), &r.v[k], 4);
      std::strcpy(reinterpret_cast<char*>(At(kName)), r.name);
      if (!table->InsertRecord(*cursor)) std::abort();
    }
    connection->Database()->Commit(cursor->SessionID, true);
    cursor->InTransaction = 0;
  }
  // Touches all six fields, so a walk pays for reading and not just for moving. The name adds its
  // length, as `sqlite3_column_bytes` does on the other side: "item 42" adds 7.
  int64_t ReadFields() {
    int64_t sum = 0;
    for (int k = 0; k < 5; ++k) {
      int32_t v;
      std::memcpy(&v, At(k), 4);
      sum += v;
    }
    return sum + static_cast<int64_t>(std::strlen(reinterpret_cast<char*>(At(kName))));
  }
  // The count, then every passing row.
  int64_t CountAndWalk(const std::string& filter_text, int64_t& count) {
    TVelExpression filter;
    filter.ParseForFilter(expr_cursor.get(), filter_text, false, false);
    // The cursor holds a plain pointer to a local object, so it must be cleared again before this
    // method returns.
    cursor->FilterExpression = &filter;
    cursor->Bitmap().Invalidate();
    cursor->BOF = 1;
    cursor->EOF_ = 0;
    count = table->GetRecordCount(*cursor);
    int64_t sum = 0;
    // Back to the front, so the walk starts at the first row wherever the count left the cursor.
    cursor->BOF = 1;
    cursor->EOF_ = 0;
    while (cursor->GetRecord(grmNext) == nrOK) sum += ReadFields();
    cursor->FilterExpression = nullptr;
    cursor->Bitmap().Invalidate();
    return sum;
  }
  // Parsed before the clock starts, as SQLite's statement is prepared.
  std::unique_ptr<TVelExpression> Parse(const std::string& condition_text) {
    auto condition = std::make_unique<TVelExpression>();
    condition->ParseForFilter(expr_cursor.get(), condition_text, false, false);
    return condition;
  }
  // Starts from the front each time and then reads the fields from the record buffer. A miss
  // aborts, so callers must pass a condition that some row meets.
  int64_t Locate(TVelExpression& condition) {
    cursor->BOF = 1;
    cursor->EOF_ = 0;
    if (!table->Locate(*cursor, &condition)) std::abort();
    return ReadFields();
  }

  std::string path_;
  std::unique_ptr<testing::DiskConnection> connection;
  std::unique_ptr<TVelDiskTableData> table;
  std::unique_ptr<TVelCursor> cursor;
  std::unique_ptr<testing::TableExprCursor> expr_cursor;
};

// ---------------------------------------------------------------- SQLite

struct LiteSide {
  explicit LiteSide(const std::string& path) : path_(path) {
    std::filesystem::remove(path_);
    sqlite3_open(path_.c_str(), &db);
    Exec("PRAGMA journal_mode=DELETE");
    Exec("PRAGMA synchronous=NORMAL");
    Exec(
        "CREATE TABLE t(id INTEGER, grp INTEGER, val INTEGER, plain INTEGER, tag INTEGER, "
        "name TEXT)");
    // The indexes exist before the load, as on our side, so both load times include keeping three
    // indexes up to date.
    Exec("CREATE UNIQUE INDEX by_id ON t(id)");
    Exec("CREATE INDEX by_grp ON t(grp)");
    Exec("CREATE INDEX by_val ON t(val)");
  }
  ~LiteSide() {
    sqlite3_close(db);
    std::filesystem::remove(path_);
    std::filesystem::remove(path_ + "-journal");
  }
  void Exec(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
      std::fprintf(stderr, "%s: %s\n", sql, error);
      std::abort();
    }
  }
  // The caller owns the statement and must finalize it; `sqlite3_close` refuses to close while one
  // is still open.
  sqlite3_stmt* Prepare(const std::string& sql) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) std::abort();
    return s;
  }
  void Load(const std::vector<Row>& rows) {
    Exec("BEGIN");
    sqlite3_stmt* insert = Prepare("INSERT INTO t VALUES(?,?,?,?,?,?)");
    for (const Row& r : rows) {
      // SQLite numbers parameters from 1 but result columns from 0, hence k + 1 here and plain k
      // when reading.
      for (int k = 0; k < 5; ++k) sqlite3_bind_int(insert, k + 1, r.v[k]);
      // SQLITE_STATIC makes no copy of the text; the rows stay unchanged through the whole load,
      // so the pointer holds.
      sqlite3_bind_text(insert, 6, r.name, -1, SQLITE_STATIC);
      if (sqlite3_step(insert) != SQLITE_DONE) std::abort();
      // A statement must be reset before it can take new values and run again.
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    Exec("COMMIT");
    // Runs after the commit so the planner's statistics cover the loaded rows.
    Exec("ANALYZE");
  }
  // Both statements are prepared inside the timed span, matching our side, which parses its filter
  // there too.
  int64_t CountAndWalk(const std::string& where, int64_t& count) {
    sqlite3_stmt* counter = Prepare("SELECT count(*) FROM t WHERE " + where);
    // `count(*)` gives one row even when nothing matches, so anything else is a failure.
    if (sqlite3_step(counter) != SQLITE_ROW) std::abort();
    count = sqlite3_column_int64(counter, 0);
    sqlite3_finalize(counter);
    sqlite3_stmt* walk = Prepare("SELECT * FROM t WHERE " + where);
    int64_t sum = 0;
    while (sqlite3_step(walk) == SQLITE_ROW) {
      for (int k = 0; k < 5; ++k) sum += sqlite3_column_int(walk, k);
      sum += sqlite3_column_bytes(walk, 5);
    }
    sqlite3_finalize(walk);
    return sum;
  }

  std::string path_;
  sqlite3* db = nullptr;
};

struct Case {
  const char* name;
  std::string filter;  // the same text for both sides
};

// A ratio above 1 means our side was slower: 0.5 s against 0.25 s prints 2.00. Differing counts
// are marked on the line but don't stop the run.
void Report(const char* name, double ours, double peer, int64_t our_count, int64_t peer_count) {
  std::printf("%-28s ours %9.4f s  SQLite %9.4f s  ratio %5.2f  rows %lld%s\n", name, ours, peer,
              ours / peer, static_cast<long long>(our_count),
              our_count == peer_count ? "" : "  (COUNTS DIFFER)");
}

}  // namespace

int main(int, char**) {
  const std::vector<Row> rows = MakeRows();
  VelSide ours(TempName("search_vel"));
  LiteSide peer(TempName("search_lite"));
  auto start = Clock::now();
  ours.Load(rows);
  const double our_load = Since(start);
  start = Clock::now();
  peer.Load(rows);
  std::printf("load %d rows: ours %.2f s, SQLite %.2f s (with ANALYZE)\n", kRows, our_load,
              Since(start));

  // Expected rows: exactly 100 for GRP, about 10,000 and 100,000 for the two VAL ranges, and about
  // 10,000 for PLAIN. The ranges leave out their upper bound, so the first spans exactly 10,000 of
  // the 1,000,000 values.
  const Case cases[] = {{"equality on GRP", "GRP = 4242"},
                        {"1% range on VAL", "VAL >= 500000 AND VAL < 510000"},
                        {"10% range on VAL", "VAL >= 300000 AND VAL < 400000"},
                        {"filter on PLAIN (no index)", "PLAIN = 7"}};
  for (const Case& c : cases) {
    int64_t our_count = 0, peer_count = 0;
    start = Clock::now();
    int64_t s1 = ours.CountAndWalk(c.filter, our_count);
    const double t1 = Since(start);
    start = Clock::now();
    int64_t s2 = peer.CountAndWalk(c.filter, peer_count);
    const double t2 = Since(start);
    // Using the sums keeps the compiler from dropping the field reads as dead work.
    benchmark::DoNotOptimize(s1 + s2);
    Report(c.name, t1, t2, our_count, peer_count);
  }

  std::mt19937 rng(9);
  // Both ends are included, so keys run 0..999,999. Each exists in ID and in TAG, which is why a
  // miss on either side can abort.
  std::uniform_int_distribution<int32_t> any(0, kRows - 1);
  struct LocateCase {
    const char* name;
    const char* column;
    int times;
  };
  for (const LocateCase& l : {LocateCase{"Locate on ID (index)", "ID", kIndexedLocates},
                              LocateCase{"Locate on TAG (no index)", "TAG", kPlainLocates}}) {
    std::vector<int32_t> keys(static_cast<size_t>(l.times));
    for (int32_t& k : keys) k = any(rng);
    std::vector<std::unique_ptr<TVelExpression>> conditions;
    for (int32_t k : keys) {
      conditions.push_back(ours.Parse(std::string(l.column) + " = " + std::to_string(k)));
    }
    int64_t sum = 0;
    start = Clock::now();
    for (auto& condition : conditions) sum += ours.Locate(*condition);
    const double t1 = Since(start);
    // One statement serves all the keys through rebinding, while our side has a parsed condition
    // for each key; both are made ready outside the timed spans. LIMIT 1 stops at the first match,
    // as Locate does.
    sqlite3_stmt* find =
        peer.Prepare(std::string("SELECT * FROM t WHERE ") + l.column + " = ? LIMIT 1");
    start = Clock::now();
    for (int32_t k : keys) {
      sqlite3_bind_int(find, 1, k);
      if (sqlite3_step(find) != SQLITE_ROW) std::abort();
      for (int c = 0; c < 5; ++c) sum += sqlite3_column_int(find, c);
      sum += sqlite3_column_bytes(find, 5);
      sqlite3_reset(find);
    }
    const double t2 = Since(start);
    sqlite3_finalize(find);
    benchmark::DoNotOptimize(sum);
    // The times cover all the locates together, not one. The row column shows the number of
    // locates for both sides, since a miss would already have aborted.
    Report(l.name, t1, t2, l.times, l.times);
  }
  return 0;
}
