// What a read of a shared file costs while other processes commit to it: a report
// window's join of lines with their headers and a scan of the lines, each a statement of
// its own without a transaction, read whole, with 0, 1 and 4 writer processes committing
// documents (a header and five lines inserted, an older document of the writer's deleted,
// one transaction) to the same file all the while. Our side is a multi-user file read
// through TVelQuery; the peer is SQLite in WAL mode (synchronous=NORMAL, busy_timeout
// 5 s: its readers never wait for a writer, the nearest to a till's report beside other
// tills), same rows, same indexes, prepared statements. Per read the median of the
// elapsed and the CPU time of the reading process; a read that meets a lock is tried
// again and counted. Prints ours beside SQLite's and the ratio (ours ÷ SQLite's).
//
// VEL_BENCH_SHARED_READS_DOCS sets the documents the file starts with (default 2,000:
// 10,000 lines), VEL_BENCH_SHARED_READS_RUNS the reads of each kind (default 15).
#include <sqlite3.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/components/database.h"
#include "engine/components/engine_error.h"
#include "engine/components/query/query.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kLinesPerDocument = 5;

int FromEnvironment(const char* name, int fallback) {
  const char* text = std::getenv(name);
  return text != nullptr && std::atoi(text) > 0 ? std::atoi(text) : fallback;
}

std::string TempName(const char* tag) {
  return (std::filesystem::temp_directory_path() /
          (std::string("velbench_") + tag + "_" + std::to_string(getpid())))
      .string();
}

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

std::string Pad(int hno, int lno) {
  std::string pad = "line " + std::to_string(hno) + "/" + std::to_string(lno) + " ";
  while (pad.size() < 60) pad += static_cast<char>('a' + (hno + lno + pad.size()) % 26);
  return pad;
}

const char* const kJoin =
    "SELECT L.HNO, L.LNO, L.AMT, L.TXT, H.TOTAL FROM line L, hdr H WHERE H.HNO = L.HNO";
const char* const kScan = "SELECT HNO, LNO, AMT, TXT FROM line";

// What the processes share: the writers run until stop.
struct Shared {
  std::atomic<int> stop{0};
  std::atomic<long long> commits{0};
  std::atomic<long long> refused{0};
};

// ---------------------------------------------------------------- our side

std::unique_ptr<vel::TVelDatabase> OurDb(const std::string& path, const std::string& name) {
  auto db = std::make_unique<vel::TVelDatabase>();
  db->SetDatabaseName(name);
  db->SetDatabaseFileName(path);
  db->MultiUser = true;
  db->MaxConnections = 20;
  db->SilentMode = true;
  return db;
}

void OurExec(const std::string& db, const std::string& text) {
  vel::TVelQuery query;
  query.SetDatabaseName(db);
  query.SQL().SetText(text);
  query.ExecSQL();
}

std::string InsertDocument(int hno) {
  return "INSERT INTO hdr (HNO, TOTAL) VALUES (" + std::to_string(hno) + ", " +
         std::to_string(hno % 1000) + ")";
}
std::string InsertLine(int hno, int lno) {
  return "INSERT INTO line (HNO, LNO, AMT, TXT) VALUES (" + std::to_string(hno) + ", " +
         std::to_string(lno) + ", " + std::to_string(hno % 97 + lno) + ", '" + Pad(hno, lno) + "')";
}

void MakeOurs(const std::string& path, int documents) {
  std::filesystem::remove(path);
  auto db = OurDb(path, "MAKE");
  db->MultiUser = false;
  db->CreateDatabase();
  db->Open();
  for (const char* text :
       {"CREATE TABLE hdr (HNO INTEGER, TOTAL INTEGER)", "CREATE UNIQUE INDEX hdr_hno ON hdr (HNO)",
        "CREATE TABLE line (HNO INTEGER, LNO INTEGER, AMT INTEGER, TXT CHAR(60))",
        "CREATE INDEX line_hno ON line (HNO)"})
    OurExec("MAKE", text);
  db->StartTransaction();
  for (int hno = 1; hno <= documents; ++hno) {
    OurExec("MAKE", InsertDocument(hno));
    for (int l = 1; l <= kLinesPerDocument; ++l) OurExec("MAKE", InsertLine(hno, l));
  }
  db->Commit();
  db->Close();
}

void OurWriter(const std::string& path, Shared& shared, int writer) {
  auto db = OurDb(path, "W");
  db->Open();
  int next = 10000000 * (writer + 1);
  int oldest = next;
  while (shared.stop.load() == 0) {
    try {
      db->StartTransaction();
      try {
        OurExec("W", InsertDocument(next));
        for (int l = 1; l <= kLinesPerDocument; ++l) OurExec("W", InsertLine(next, l));
        if (next - oldest >= 20) {
          OurExec("W", "DELETE FROM line WHERE HNO = " + std::to_string(oldest));
          OurExec("W", "DELETE FROM hdr WHERE HNO = " + std::to_string(oldest));
        }
        db->Commit();
      } catch (...) {
        try {
          db->Rollback();
        } catch (const std::exception& e) {
          // The write's own failure goes on below; the rollback's is said here.
          std::fprintf(stderr, "writer: the rollback after a failed write failed: %s\n",
                       e.what());
        }
        throw;
      }
      if (next - oldest >= 20) ++oldest;
      ++next;
      ++shared.commits;
    } catch (const std::exception& e) {
      // A lock another till held is the expected refusal; anything else is said.
      if (!vel::IsLockConflict(e)) std::fprintf(stderr, "writer: a write failed: %s\n", e.what());
      ++shared.refused;
    }
  }
}

// Reads the statement whole; the rows, or -1 when it met a lock (counted by the caller).
long long OurRead(const char* text) {
  try {
    vel::TVelQuery query;
    query.SetDatabaseName("R");
    query.SQL().SetText(text);
    query.Open();
    long long rows = 0, sum = 0;
    for (query.First(); !query.Eof(); query.Next()) {
      ++rows;
      sum += query.FieldByName("AMT").AsInteger();
    }
    return rows + (sum < 0 ? 1 : 0);
  } catch (const std::exception& e) {
    if (!vel::IsLockConflict(e)) {
      std::fprintf(stderr, "read failed: %s\n", e.what());
      std::exit(2);
    }
    return -1;
  }
}

// ---------------------------------------------------------------- SQLite

sqlite3* OpenSqlite(const std::string& path) {
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_busy_timeout(db, 5000);
  sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
  return db;
}

bool SqliteExec(sqlite3* db, const std::string& text) {
  return sqlite3_exec(db, text.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

void MakeSqlite(const std::string& path, int documents) {
  std::filesystem::remove(path);
  std::filesystem::remove(path + "-wal");
  std::filesystem::remove(path + "-shm");
  sqlite3* db = OpenSqlite(path);
  SqliteExec(db,
             "CREATE TABLE hdr (HNO INTEGER, TOTAL INTEGER);"
             "CREATE UNIQUE INDEX hdr_hno ON hdr (HNO);"
             "CREATE TABLE line (HNO INTEGER, LNO INTEGER, AMT INTEGER, TXT CHAR(60));"
             "CREATE INDEX line_hno ON line (HNO);");
  SqliteExec(db, "BEGIN");
  for (int hno = 1; hno <= documents; ++hno) {
    SqliteExec(db, InsertDocument(hno));
    for (int l = 1; l <= kLinesPerDocument; ++l) SqliteExec(db, InsertLine(hno, l));
  }
  SqliteExec(db, "COMMIT");
  sqlite3_close(db);
}

void SqliteWriter(const std::string& path, Shared& shared, int writer) {
  sqlite3* db = OpenSqlite(path);
  int next = 10000000 * (writer + 1);
  int oldest = next;
  while (shared.stop.load() == 0) {
    bool ok = SqliteExec(db, "BEGIN IMMEDIATE") && SqliteExec(db, InsertDocument(next));
    for (int l = 1; ok && l <= kLinesPerDocument; ++l) ok = SqliteExec(db, InsertLine(next, l));
    if (ok && next - oldest >= 20) {
      ok = SqliteExec(db, "DELETE FROM line WHERE HNO = " + std::to_string(oldest)) &&
           SqliteExec(db, "DELETE FROM hdr WHERE HNO = " + std::to_string(oldest));
    }
    ok = ok && SqliteExec(db, "COMMIT");
    if (!ok) {
      SqliteExec(db, "ROLLBACK");
      ++shared.refused;
      continue;
    }
    if (next - oldest >= 20) ++oldest;
    ++next;
    ++shared.commits;
  }
  sqlite3_close(db);
}

long long SqliteRead(sqlite3* db, const char* text) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, text, -1, &stmt, nullptr) != SQLITE_OK) return -1;
  long long rows = 0, sum = 0;
  int rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    ++rows;
    sum += sqlite3_column_int(stmt, 2);
    (void)sqlite3_column_text(stmt, 3);
  }
  sqlite3_finalize(stmt);
  if (rc != SQLITE_DONE) return -1;
  return rows + (sum < 0 ? 1 : 0);
}

// ---------------------------------------------------------------- the run

struct Figures {
  double join_ms = 0, join_cpu_ms = 0, scan_ms = 0, scan_cpu_ms = 0;
  long long retried = 0, commits = 0, refused = 0;
  double seconds = 0;
};

// Starts the writers, opens the reader (after the forks: a child never inherits an open
// file), times runs reads of each kind through read, closes the reader, stops the writers.
Figures Measure(int writers, int runs, Shared& shared,
                const std::function<void(Shared&, int)>& writer, const std::function<void()>& open,
                const std::function<long long(const char*)>& read,
                const std::function<void()>& close) {
  shared.stop = 0;
  shared.commits = 0;
  shared.refused = 0;
  std::vector<pid_t> pids;
  for (int w = 0; w < writers; ++w) {
    const pid_t pid = fork();
    if (pid == 0) {
      writer(shared, w);
      _exit(0);
    }
    pids.push_back(pid);
  }
  // The writers under way before the first read.
  for (int waited = 0; writers > 0 && shared.commits.load() < writers && waited < 5000; waited += 5)
    usleep(5000);
  open();
  Figures f;
  const auto started = Clock::now();
  for (const char* text : {kJoin, kScan}) {
    std::vector<double> ms, cpu;
    read(text);  // warm
    for (int run = 0; run < runs; ++run) {
      const auto t0 = Clock::now();
      const double c0 = CpuSeconds();
      while (read(text) < 0) ++f.retried;
      cpu.push_back((CpuSeconds() - c0) * 1000);
      ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    (text == kJoin ? f.join_ms : f.scan_ms) = Median(ms);
    (text == kJoin ? f.join_cpu_ms : f.scan_cpu_ms) = Median(cpu);
  }
  f.seconds = std::chrono::duration<double>(Clock::now() - started).count();
  close();
  shared.stop = 1;
  for (pid_t pid : pids) waitpid(pid, nullptr, 0);
  f.commits = shared.commits.load();
  f.refused = shared.refused.load();
  return f;
}

}  // namespace

int main() {
  const int documents = FromEnvironment("VEL_BENCH_SHARED_READS_DOCS", 2000);
  const int runs = FromEnvironment("VEL_BENCH_SHARED_READS_RUNS", 15);
  const std::string ours = TempName("shared_reads.vel");
  const std::string theirs = TempName("shared_reads.sqlite");
  void* memory =
      mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) return 1;
  auto* shared = new (memory) Shared;
  std::printf(
      "Reads of a shared file while writers commit: %d documents, %d lines at the start; "
      "median of %d reads (ms; cpu = the reader's CPU); SQLite in WAL mode\n",
      documents, documents * kLinesPerDocument, runs);
  std::printf("%-8s %-5s %9s %9s %9s %9s %7s %7s %8s %8s %7s\n", "writers", "read", "ours",
              "ours cpu", "sqlite", "sql cpu", "ratio", "cpu r.", "commits", "c.sqlite", "retried");
  for (int writers : {0, 1, 4}) {
    MakeOurs(ours, documents);
    MakeSqlite(theirs, documents);
    std::unique_ptr<vel::TVelDatabase> db;
    const Figures v = Measure(
        writers, runs, *shared, [&](Shared& sh, int w) { OurWriter(ours, sh, w); },
        [&] {
          db = OurDb(ours, "R");
          db->Open();
        },
        OurRead, [&] { db.reset(); });
    sqlite3* reader = nullptr;
    const Figures s = Measure(
        writers, runs, *shared, [&](Shared& sh, int w) { SqliteWriter(theirs, sh, w); },
        [&] { reader = OpenSqlite(theirs); },
        [&](const char* text) { return SqliteRead(reader, text); }, [&] { sqlite3_close(reader); });
    for (int k = 0; k < 2; ++k) {
      const double a = k == 0 ? v.join_ms : v.scan_ms, ac = k == 0 ? v.join_cpu_ms : v.scan_cpu_ms;
      const double b = k == 0 ? s.join_ms : s.scan_ms, bc = k == 0 ? s.join_cpu_ms : s.scan_cpu_ms;
      std::printf("%-8d %-5s %9.2f %9.2f %9.2f %9.2f %7.2f %7.2f %8lld %8lld %7lld\n", writers,
                  k == 0 ? "join" : "scan", a, ac, b, bc, b > 0 ? a / b : 0, bc > 0 ? ac / bc : 0,
                  v.commits, s.commits, v.retried);
    }
  }
  std::filesystem::remove(ours);
  std::filesystem::remove(ours + "-journal");
  for (const char* suffix : {"", "-wal", "-shm", "-journal"})
    std::filesystem::remove(theirs + suffix);
  munmap(memory, sizeof(Shared));
  return 0;
}
