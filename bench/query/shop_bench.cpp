// A shop's year on files, side by side with SQLite: 2,000 customers, 20,000 products,
// 100,000 document headers and 1,000,000 document lines, dates as dd/mm/yyyy text with
// Buddhist-era years, the program's own indexes (header INV_NO unique, line AUTO unique,
// line INV_NO, line PRO_NO, customer and product codes unique) on both sides.
//
// Both engines run prepared statements with parameters (ours through TVelQuery, as the
// program's windows do) and commit durably (SQLite: journal DELETE, synchronous FULL; ours
// flushes every commit). Each case runs in single-user mode and again with our database
// opened multi-user (SQLite locks its file the same way in both).
//
// Figures: CPU seconds of the whole case (the machine is shared, so CPU time is steadier
// than wall time; wall time is printed too), the ratio ours / SQLite, and each side's
// peak of heap bytes in use during the case above what was in use before it (every
// allocation of the process is counted through the malloc functions below).
//
// The data is built once into the build tree (VEL_BENCH_DATA names another folder) and
// reused by later runs; the changing cases put the rows back as they were.
// VEL_BENCH_ONLY runs the cases whose names contain its text and VEL_BENCH_SKIP leaves out
// those whose names contain its text; VEL_BENCH_SCALE scales the
// row counts (a scaled data set gets its own folder); VEL_BENCH_ROUNDS sets how often each
// case runs (the median counts, default 3); VEL_BENCH_REOPEN=1 runs the statements without
// keeping their tables open between runs.
#include <malloc.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/components/components.h"
#include "engine/components/database.h"
#include "engine/components/query/query.h"

// ---- Heap accounting: every malloc of the process goes through here.
extern "C" {
void* __libc_malloc(size_t);
void __libc_free(void*);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
}

namespace {
std::atomic<int64_t> g_in_use{0};
std::atomic<int64_t> g_peak{0};

void Account(int64_t delta) {
  const int64_t now = g_in_use.fetch_add(delta, std::memory_order_relaxed) + delta;
  int64_t peak = g_peak.load(std::memory_order_relaxed);
  while (now > peak && !g_peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
  }
}
int64_t SizeOf(void* p) { return p != nullptr ? static_cast<int64_t>(malloc_usable_size(p)) : 0; }
}  // namespace

extern "C" {
void* malloc(size_t n) {
  void* p = __libc_malloc(n);
  Account(SizeOf(p));
  return p;
}
void free(void* p) {
  if (p == nullptr) return;
  Account(-SizeOf(p));
  __libc_free(p);
}
void* calloc(size_t n, size_t m) {
  void* p = __libc_calloc(n, m);
  Account(SizeOf(p));
  return p;
}
void* realloc(void* old, size_t n) {
  const int64_t before = SizeOf(old);
  void* p = __libc_realloc(old, n);
  if (p != nullptr || n == 0) Account(SizeOf(p) - before);
  return p;
}
void* memalign(size_t align, size_t n) {
  void* p = __libc_memalign(align, n);
  Account(SizeOf(p));
  return p;
}
void* aligned_alloc(size_t align, size_t n) { return memalign(align, n); }
int posix_memalign(void** out, size_t align, size_t n) {
  void* p = memalign(align, n);
  if (p == nullptr) return ENOMEM;
  *out = p;
  return 0;
}
}

namespace {

double CpuNow() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}
double WallNow() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void Check(int rc, sqlite3* db) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    throw std::runtime_error(sqlite3_errmsg(db));
  }
}

std::string Date(int day_of_year) {
  static const int kMonthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int month = 0;
  while (day_of_year >= kMonthDays[month]) day_of_year -= kMonthDays[month++];
  char text[32];
  std::snprintf(text, sizeof text, "%02d/%02d/2567", day_of_year + 1, month + 1);
  return text;
}
// yyyymmdd of a day of the year, the key the program filters dates by.
std::string Ymd(int day_of_year) {
  const std::string d = Date(day_of_year);
  return d.substr(6, 4) + d.substr(3, 2) + d.substr(0, 2);
}

std::string Code(const char* prefix, int n, int width) {
  char text[32];
  std::snprintf(text, sizeof text, "%s%0*d", prefix, width, n);
  return text;
}

// A parameter value: text, integer or float.
struct Param {
  std::string name;
  enum Kind { kText, kInt, kFloat } kind;
  std::string text;
  int64_t number = 0;
  double real = 0;
};
Param Text(const char* name, std::string v) { return {name, Param::kText, std::move(v)}; }
Param Int(const char* name, int64_t v) { return {name, Param::kInt, {}, v}; }
Param Real(const char* name, double v) { return {name, Param::kFloat, {}, 0, v}; }

// One side of the comparison: prepares a text once and runs it with parameters.
class Side {
 public:
  virtual ~Side() = default;
  virtual int Prepare(const std::string& text) = 0;  // a handle
  // Rows read (a SELECT) or rows changed.
  virtual int64_t Run(int handle, const std::vector<Param>& params) = 0;
  // Time to the first row of the last Run that gave rows.
  double first_row = 0;
};

class Lite : public Side {
 public:
  explicit Lite(const std::string& path) {
    Check(sqlite3_open(path.c_str(), &db_), db_);
    Check(sqlite3_exec(db_, "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL", nullptr,
                       nullptr, nullptr),
          db_);
  }
  ~Lite() override {
    for (sqlite3_stmt* s : statements_) sqlite3_finalize(s);
    sqlite3_close(db_);
  }
  int Prepare(const std::string& text) override {
    sqlite3_stmt* s = nullptr;
    Check(sqlite3_prepare_v2(db_, text.c_str(), -1, &s, nullptr), db_);
    statements_.push_back(s);
    return static_cast<int>(statements_.size()) - 1;
  }
  int64_t Run(int handle, const std::vector<Param>& params) override {
    sqlite3_stmt* s = statements_[handle];
    sqlite3_reset(s);
    for (const Param& p : params) {
      const int n = sqlite3_bind_parameter_index(s, (":" + p.name).c_str());
      if (p.kind == Param::kText) {
        sqlite3_bind_text(s, n, p.text.c_str(), -1, SQLITE_TRANSIENT);
      } else if (p.kind == Param::kInt) {
        sqlite3_bind_int64(s, n, p.number);
      } else {
        sqlite3_bind_double(s, n, p.real);
      }
    }
    const double start = WallNow();
    int64_t rows = 0;
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
      if (rows == 0) first_row = WallNow() - start;
      // Read every column, as a caller would.
      for (int c = 0; c < sqlite3_column_count(s); ++c) sqlite3_column_text(s, c);
      ++rows;
    }
    Check(rc, db_);
    return sqlite3_column_count(s) > 0 ? rows : sqlite3_changes(db_);
  }
  sqlite3* db() { return db_; }

 private:
  sqlite3* db_ = nullptr;
  std::vector<sqlite3_stmt*> statements_;
};

class Ours : public Side {
 public:
  Ours(const std::string& path, bool multi_user) {
    db_.SetDatabaseName("SHOP");
    db_.SetDatabaseFileName(path);
    db_.MultiUser = multi_user;
    db_.Open();
  }
  ~Ours() override {
    queries_.clear();
    db_.Close();
  }
  int Prepare(const std::string& text) override {
    auto query = std::make_unique<vel::TVelQuery>();
    query->SetDatabaseName("SHOP");
    query->SQL().SetText(text);
    // VEL_BENCH_REOPEN=1: statements open their tables on every run, as the program's
    // windows run them.
    const char* reopen = std::getenv("VEL_BENCH_REOPEN");
    query->KeepTablesOpen = reopen == nullptr || std::string(reopen) != "1";
    query->Prepare();
    queries_.push_back(std::move(query));
    return static_cast<int>(queries_.size()) - 1;
  }
  int64_t Run(int handle, const std::vector<Param>& params) override {
    vel::TVelQuery& q = *queries_[handle];
    q.Close();
    for (const Param& p : params) {
      auto& param = q.ParamByName(p.name);
      if (p.kind == Param::kText) {
        param.SetAsString(p.text);
      } else if (p.kind == Param::kInt) {
        param.SetAsInteger(static_cast<int32_t>(p.number));
      } else {
        param.SetAsFloat(p.real);
      }
    }
    const std::string& first = q.SQL()[0];
    if (first.rfind("SELECT", 0) != 0) {
      q.ExecSQL();
      return q.RowsAffected();
    }
    const double start = WallNow();
    q.Open();
    int64_t rows = 0;
    for (q.First(); !q.Eof(); q.Next()) {
      if (rows == 0) first_row = WallNow() - start;
      for (int32_t c = 0; c < q.FieldCount(); ++c) q.Fields(c).AsString();
      ++rows;
    }
    q.Close();
    return rows;
  }

 private:
  vel::TVelDatabase db_;
  std::vector<std::unique_ptr<vel::TVelQuery>> queries_;
};

// A case: its statement texts (ours, SQLite's) and what one run does with them.
struct Case {
  std::string name;
  std::vector<std::pair<std::string, std::string>> texts;
  // Runs the case once on a side through the handles of its texts; answers a checksum of
  // rows so that both sides can be compared.
  std::function<int64_t(Side&, const std::vector<int>&)> run;
  bool multi_user = true;  // also run with our database opened multi-user
};

struct Measure {
  double cpu = 0, wall = 0, first = 0;
  int64_t peak = 0, rows = 0;
};

// The parameters' random choices; each run starts it afresh, so that both sides ask for
// the same rows.
std::mt19937 g_random;

Measure RunOnce(Side& side, const Case& c, const std::vector<int>& handles) {
  g_random.seed(11);
  Measure m;
  const int64_t base = g_in_use.load();
  g_peak.store(base);
  const double cpu = CpuNow(), wall = WallNow();
  side.first_row = 0;
  m.rows = c.run(side, handles);
  m.cpu = CpuNow() - cpu;
  m.wall = WallNow() - wall;
  m.first = side.first_row;
  m.peak = g_peak.load() - base;
  return m;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct Shape {
  int customers, products, headers, lines;
};

void LoadBoth(const std::string& our_path, const std::string& lite_path, const Shape& s) {
  std::remove(our_path.c_str());
  std::remove(lite_path.c_str());
  {
    vel::TVelDatabase create;
    create.SetDatabaseName("CREATE");
    create.SetDatabaseFileName(our_path);
    create.CreateDatabase();
  }
  Ours ours(our_path, false);
  Lite lite(lite_path);
  const std::vector<std::string> ddl = {
      "CREATE TABLE customer (CUST_NO CHAR(10), CUST_NAME CHAR(60), PROVINCE CHAR(30))",
      "CREATE TABLE product (PRO_NO CHAR(15), PRO_NAME CHAR(50), PRICE FLOAT)",
      "CREATE TABLE invoice (INV_NO CHAR(11), INV_DATE CHAR(10), CUST_NO CHAR(10), TOTAL "
      "FLOAT)",
      "CREATE TABLE invoice1 (AUTO INTEGER, INV_NO CHAR(11), PRO_NO CHAR(15), QTY INTEGER, "
      "AMOUNT FLOAT)",
      "CREATE TABLE a (x INTEGER)",
      "CREATE TABLE b (y INTEGER)",
      "CREATE TABLE c (z INTEGER)",
      "CREATE TABLE d (w INTEGER)",
      "CREATE TABLE tiny (ID INTEGER, NAME CHAR(20))",
      "CREATE TABLE scratch (AUTO INTEGER, INV_NO CHAR(11), PRO_NO CHAR(15), QTY INTEGER, "
      "AMOUNT FLOAT)",
      "CREATE UNIQUE INDEX customer_cust_no ON customer (CUST_NO)",
      "CREATE UNIQUE INDEX product_pro_no ON product (PRO_NO)",
      "CREATE UNIQUE INDEX invoice_inv_no ON invoice (INV_NO)",
      "CREATE UNIQUE INDEX invoice1_auto ON invoice1 (AUTO)",
      "CREATE INDEX invoice1_inv_no ON invoice1 (INV_NO)",
      "CREATE INDEX invoice1_pro_no ON invoice1 (PRO_NO)",
      "CREATE UNIQUE INDEX tiny_id ON tiny (ID)",
      "CREATE UNIQUE INDEX scratch_auto ON scratch (AUTO)",
      "CREATE INDEX scratch_inv_no ON scratch (INV_NO)",
  };
  for (const std::string& text : ddl) {
    ours.Run(ours.Prepare(text), {});
    lite.Run(lite.Prepare(text), {});
  }
  const int begin_o = ours.Prepare("START TRANSACTION"), commit_o = ours.Prepare("COMMIT");
  const int begin_l = lite.Prepare("BEGIN"), commit_l = lite.Prepare("COMMIT");
  // Rows go in through prepared INSERTs, 20,000 to a transaction.
  const auto fill = [&](const std::string& text, int count,
                        const std::function<std::vector<Param>(int)>& row) {
    const int o = ours.Prepare(text), l = lite.Prepare(text);
    for (int i = 0; i < count; ++i) {
      if (i % 20000 == 0) {
        if (i > 0) {
          ours.Run(commit_o, {});
          lite.Run(commit_l, {});
        }
        ours.Run(begin_o, {});
        lite.Run(begin_l, {});
      }
      const std::vector<Param> params = row(i);
      ours.Run(o, params);
      lite.Run(l, params);
    }
    ours.Run(commit_o, {});
    lite.Run(commit_l, {});
  };
  std::mt19937 random(7);
  static const char* kNames[] = {"น้ำปลา", "ข้าวหอมมะลิ", "น้ำตาลทราย", "ไข่ไก่", "แชมพู",
                                 "สบู่",    "ยาสีฟัน",    "กาแฟ",       "นมสด",   "ขนมปัง"};
  static const char* kProvinces[] = {"กรุงเทพมหานคร", "เชียงใหม่", "ขอนแก่น", "ภูเก็ต",
                                     "นครราชสีมา"};
  fill("INSERT INTO customer VALUES (:c, :n, :p)", s.customers, [&](int i) {
    return std::vector<Param>{Text("c", Code("C", i, 6)),
                              Text("n", "ร้านค้า " + std::to_string(i)),
                              Text("p", kProvinces[i % 5])};
  });
  fill("INSERT INTO product VALUES (:c, :n, :p)", s.products, [&](int i) {
    return std::vector<Param>{Text("c", Code("P", i, 8)),
                              Text("n", std::string(kNames[i % 10]) + " " + std::to_string(i)),
                              Real("p", 5 + static_cast<double>(random() % 500))};
  });
  fill("INSERT INTO invoice VALUES (:n, :d, :c, :t)", s.headers, [&](int i) {
    return std::vector<Param>{
        Text("n", Code("IV011", i, 6)),
        Text("d", Date(static_cast<int>(static_cast<int64_t>(i) * 366 / s.headers))),
        Text("c", Code("C", static_cast<int>(random() % s.customers), 6)),
        Real("t", static_cast<double>(random() % 100000))};
  });
  fill("INSERT INTO invoice1 VALUES (:a, :n, :p, :q, :m)", s.lines, [&](int i) {
    const int qty = 1 + static_cast<int>(random() % 12);
    return std::vector<Param>{
        Int("a", i + 1),
        Text("n", Code("IV011", static_cast<int>(static_cast<int64_t>(i) * s.headers / s.lines),
                       6)),
        Text("p", Code("P", static_cast<int>(random() % s.products), 8)), Int("q", qty),
        Real("m", static_cast<double>(qty * (5 + static_cast<int>(random() % 500))))};
  });
  for (const char* t : {"a", "b", "c", "d"}) {
    fill(std::string("INSERT INTO ") + t + " VALUES (:v)", 128,
         [&](int i) { return std::vector<Param>{Int("v", i % 16)}; });
  }
  fill("INSERT INTO tiny VALUES (:i, :n)", 10, [&](int i) {
    return std::vector<Param>{Int("i", i), Text("n", "row " + std::to_string(i))};
  });
}

}  // namespace

int main() {
  const char* scale_text = std::getenv("VEL_BENCH_SCALE");
  const double scale = scale_text != nullptr ? std::atof(scale_text) : 1.0;
  const Shape shape{std::max(10, static_cast<int>(2000 * scale)),
                    std::max(10, static_cast<int>(20000 * scale)),
                    std::max(100, static_cast<int>(100000 * scale)),
                    std::max(1000, static_cast<int>(1000000 * scale))};
  const char* rounds_text = std::getenv("VEL_BENCH_ROUNDS");
  const int rounds = rounds_text != nullptr ? std::max(1, std::atoi(rounds_text)) : 3;
  const char* only = std::getenv("VEL_BENCH_ONLY");
  const char* skip = std::getenv("VEL_BENCH_SKIP");

  // The data folder: beside the benchmark in the build tree unless named.
  std::string folder;
  if (const char* named = std::getenv("VEL_BENCH_DATA")) {
    folder = named;
  } else {
    char exe[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    folder = std::string(exe, n > 0 ? static_cast<size_t>(n) : 0);
    folder = folder.substr(0, folder.rfind('/')) + "/shop_data";
  }
  folder += "_" + std::to_string(shape.lines);
  mkdir(folder.c_str(), 0755);
  const std::string our_path = folder + "/data.vel", lite_path = folder + "/data.sqlite",
                    ready = folder + "/ready";
  try {
    if (access(ready.c_str(), F_OK) != 0) {
      std::printf("building the shop data in %s ...\n", folder.c_str());
      std::fflush(stdout);
      const double start = WallNow();
      LoadBoth(our_path, lite_path, shape);
      std::ofstream(ready) << "ok\n";
      std::printf("built in %.0f s\n", WallNow() - start);
    }

    const int h = shape.headers, l = shape.lines;
    std::mt19937& random = g_random;
    const auto some_header = [&] { return Code("IV011", static_cast<int>(random() % h), 6); };
    const std::string ymd =
        "substring(h.INV_DATE from 7 for 4) + substring(h.INV_DATE from 4 for 2) + "
        "substring(h.INV_DATE from 1 for 2)";
    const std::string ymd_lite =
        "substr(h.INV_DATE, 7, 4) || substr(h.INV_DATE, 4, 2) || substr(h.INV_DATE, 1, 2)";
    const std::string period =
        "SELECT h.INV_NO, h.INV_DATE, h.TOTAL, c.CUST_NAME FROM invoice h, customer c WHERE "
        "h.CUST_NO = c.CUST_NO AND ";
    const auto same = [](const std::string& t) { return std::make_pair(t, t); };
    const auto repeat = [](int times, std::function<std::vector<Param>()> params) {
      return [times, params](Side& s, const std::vector<int>& hs) {
        int64_t rows = 0;
        for (int i = 0; i < times; ++i) rows += s.Run(hs[0], params());
        return rows;
      };
    };
    const auto once = [](Side& s, const std::vector<int>& hs) { return s.Run(hs[0], {}); };
    const int ten_percent_low = l * 3 / 10, ten_percent_high = l * 4 / 10;
    std::vector<Case> cases = {
        {"lines of a document x200",
         {same("SELECT * FROM invoice1 WHERE INV_NO = :n")},
         repeat(200, [&] { return std::vector<Param>{Text("n", some_header())}; })},
        {"document header x200",
         {same("SELECT * FROM invoice WHERE INV_NO = :n")},
         repeat(200, [&] { return std::vector<Param>{Text("n", some_header())}; })},
        {"customer's documents x50",
         {same("SELECT INV_NO, INV_DATE, TOTAL FROM invoice WHERE CUST_NO = :c")},
         repeat(50,
                [&] {
                  return std::vector<Param>{
                      Text("c", Code("C", static_cast<int>(random() % shape.customers), 6))};
                })},
        {"1% of the period joined",
         {{period + ymd + " BETWEEN :a AND :b", period + ymd_lite + " BETWEEN :a AND :b"}},
         [&](Side& s, const std::vector<int>& hs) {
           return s.Run(hs[0], {Text("a", Ymd(100)), Text("b", Ymd(103))});
         }},
        {"10% of the period joined",
         {{period + ymd + " BETWEEN :a AND :b", period + ymd_lite + " BETWEEN :a AND :b"}},
         [&](Side& s, const std::vector<int>& hs) {
           return s.Run(hs[0], {Text("a", Ymd(100)), Text("b", Ymd(136))});
         }},
        {"COUNT on no index", {same("SELECT COUNT(*) FROM invoice1 WHERE QTY > 6")}, once},
        {"UNION",
         {same("SELECT CUST_NO FROM invoice WHERE TOTAL < 1000 UNION SELECT CUST_NO FROM "
               "invoice WHERE TOTAL > 99000")},
         once},
        {"EXCEPT",
         {same("SELECT PRO_NO FROM product EXCEPT SELECT PRO_NO FROM invoice1 WHERE QTY > 11")},
         once},
        {"top-20 products (GROUP BY, ORDER BY, TOP)",
         {{"SELECT TOP 20 PRO_NO, SUM(AMOUNT) FROM invoice1 GROUP BY PRO_NO ORDER BY 2 DESC",
           "SELECT PRO_NO, SUM(AMOUNT) FROM invoice1 GROUP BY PRO_NO ORDER BY 2 DESC LIMIT "
           "20"}},
         once},
        {"100,000 INSERTs in one transaction",
         {{"START TRANSACTION", "BEGIN"},
          same("INSERT INTO scratch VALUES (:a, :n, :p, :q, :m)"),
          same("COMMIT"),
          same("DELETE FROM scratch")},
         [&](Side& s, const std::vector<int>& hs) {
           s.Run(hs[0], {});
           const int count = std::max(1000, l / 10);
           for (int i = 0; i < count; ++i) {
             s.Run(hs[1], {Int("a", i), Text("n", Code("IV099", i / 10, 6)),
                           Text("p", Code("P", i % 1000, 8)), Int("q", 1 + i % 12),
                           Real("m", 10.0 * (i % 50))});
           }
           s.Run(hs[2], {});
           return static_cast<int64_t>(count);
         }},
        {"INSERT ... SELECT of 10% of lines",
         {same("INSERT INTO scratch SELECT * FROM invoice1 WHERE AUTO >= :a AND AUTO < :b"),
          same("DELETE FROM scratch")},
         [&](Side& s, const std::vector<int>& hs) {
           return s.Run(hs[0], {Int("a", ten_percent_low), Int("b", ten_percent_high)});
         }},
        {"UPDATE 10% of lines",
         {same("UPDATE invoice1 SET QTY = QTY + 1 WHERE AUTO >= :a AND AUTO < :b")},
         [&](Side& s, const std::vector<int>& hs) {
           return s.Run(hs[0], {Int("a", ten_percent_low), Int("b", ten_percent_high)});
         }},
        {"UPDATE 10% of lines in a transaction",
         {{"START TRANSACTION", "BEGIN"},
          same("UPDATE invoice1 SET QTY = QTY + 1 WHERE AUTO >= :a AND AUTO < :b"),
          same("COMMIT")},
         [&](Side& s, const std::vector<int>& hs) {
           s.Run(hs[0], {});
           const int64_t rows =
               s.Run(hs[1], {Int("a", ten_percent_low), Int("b", ten_percent_high)});
           s.Run(hs[2], {});
           return rows;
         }},
        {"fixed cost of a statement x2000",
         {same("SELECT NAME FROM tiny WHERE ID = :i")},
         [&](Side& s, const std::vector<int>& hs) {
           int64_t rows = 0;
           for (int i = 0; i < 2000; ++i) rows += s.Run(hs[0], {Int("i", i % 10)});
           return rows;
         }},
        // The first row of a plain query of every line: SQLite's first step against our
        // Open (the "1st ms" columns); the whole walk is the case's time.
        {"every line, plain (first row)", {same("SELECT * FROM invoice1")}, once},
        {"count over a, b, c, d by equalities",
         {same("SELECT count(*) FROM a, b, c, d WHERE x = w AND y = w AND z = w AND w = 3")},
         once,
         false},
        {"count over a, b, c", {same("SELECT count(*) FROM a, b, c")}, once, false},
    };

    std::printf("\n%-42s %-6s %9s %9s %7s %9s %8s %8s %8s %8s %7s\n", "case", "mode", "ours s",
                "sqlite s", "ratio", "wall rat", "1st ms", "lite 1st", "our MiB", "lite MiB", "rows");
    for (bool multi_user : {false, true}) {
      Ours ours(our_path, multi_user);
      Lite lite(lite_path);
      for (const Case& c : cases) {
        if (only != nullptr && c.name.find(only) == std::string::npos) continue;
        if (skip != nullptr && c.name.find(skip) != std::string::npos) continue;
        if (multi_user && !c.multi_user) continue;
        std::vector<int> ho, hl;
        for (const auto& [o, t] : c.texts) {
          ho.push_back(ours.Prepare(o));
          hl.push_back(lite.Prepare(t));
        }
        // The last text of a changing case puts the data back (DELETE FROM scratch).
        const bool cleanup = c.texts.size() > 1 && c.texts.back().first.rfind("DELETE", 0) == 0;
        std::vector<double> cpu_o, cpu_l, wall_o, wall_l;
        Measure mo, ml;
        for (int round = 0; round < rounds; ++round) {
          // Alternate who goes first.
          const auto one = [&](Side& side, const std::vector<int>& hs, Measure& m,
                               std::vector<double>& cpu, std::vector<double>& wall) {
            const Measure r = RunOnce(side, c, hs);
            cpu.push_back(r.cpu);
            wall.push_back(r.wall);
            m.peak = std::max(m.peak, r.peak);
            m.rows = r.rows;
            m.first = r.first;
            if (cleanup) side.Run(hs.back(), {});
            if (c.name.rfind("UPDATE", 0) == 0) {
              // Back as it was.
              side.Run(side.Prepare("UPDATE invoice1 SET QTY = QTY - 1 WHERE AUTO >= " +
                                    std::to_string(ten_percent_low) + " AND AUTO < " +
                                    std::to_string(ten_percent_high)),
                       {});
            }
          };
          if (round % 2 == 0) {
            one(ours, ho, mo, cpu_o, wall_o);
            one(lite, hl, ml, cpu_l, wall_l);
          } else {
            one(lite, hl, ml, cpu_l, wall_l);
            one(ours, ho, mo, cpu_o, wall_o);
          }
        }
        const double co = Median(cpu_o), cl = Median(cpu_l);
        std::printf("%-42s %-6s %9.4f %9.4f %7.2f %9.2f %8.2f %8.2f %8.1f %8.1f %7lld%s\n",
                    c.name.c_str(), multi_user ? "multi" : "single", co, cl, co / cl,
                    Median(wall_o) / Median(wall_l), mo.first * 1000, ml.first * 1000,
                    static_cast<double>(mo.peak) / 1048576.0,
                    static_cast<double>(ml.peak) / 1048576.0, static_cast<long long>(mo.rows),
                    mo.rows == ml.rows ? "" : "  ROW COUNTS DIFFER");
        std::fflush(stdout);
      }
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "failed: %s\n", e.what());
    return 1;
  }
  return 0;
}
