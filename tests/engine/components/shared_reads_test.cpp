// Several processes on one multi-user file: writers that insert and delete documents (a
// header and its lines) and filler rows in a transaction each, so record pages are freed by
// one table and taken by another all the time, and readers that join the lines with their
// headers and scan the lines, without a transaction and inside one that holds both tables.
// Another process's commit is never damage: no process may meet a damage error, the file
// must not be flagged for repair, and every row a reader gets must be a row some commit
// wrote (inside the transaction, the whole of one committed state).
//
// The default run is CI's: 4 writers of 60 commits each and 3 readers, 6 s alone and 15 s
// at a load of 10 under the sanitizers. VEL_SHARED_READS_COMMITS sets the commits of each
// writer and VEL_SHARED_READS_WRITERS the writers; a long run, for a change to the read or
// commit paths (docs/multi-user.md), from the build folder:
//   VEL_SHARED_READS_COMMITS=2000 tests/engine/components/components_shared_reads_test
//   --gtest_filter='*WritersFreeing*'
// The run prints its processes, commits, reads, rows and seconds (2000: 8,000 commits,
// about 4,100 reads and 4.3 million rows in some 4 minutes; a writer is given 10 minutes).
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/components/database.h"
#include "engine/components/engine_error.h"
#include "engine/components/local_session.h"
#include "engine/components/query/query.h"
#include "engine/core/base/scope_guard.h"
#include "engine/core/pages/disk_database.h"
#include "engine/core/pages/disk_page_manager.h"
#include "engine/core/pages/page.h"
#include "engine/core/storage/disk_records.h"
#include "platform/os/system.h"
#include "tests/engine/components/components_test_support.h"
#include "tests/engine/core/pages/page_test_support.h"
#include "tests/support/bounded_wait.h"

namespace vel {
namespace {

constexpr int32_t kSharedReadsPageSize = 1024;
// Where page 0 starts in a file of this engine (disk_page_manager.h).
constexpr size_t kPageZeroAt = 380;

// What every process tells the test, in memory they all share.
struct SharedTally {
  std::atomic<int32_t> writers_left{0};
  std::atomic<int64_t> commits{0};
  std::atomic<int64_t> refused{0};  // lock conflicts, rolled back
  std::atomic<int64_t> reads{0};
  std::atomic<int64_t> rows{0};
  std::atomic<int64_t> damage{0};
  std::atomic<int64_t> wrong_rows{0};
  std::atomic<int64_t> other_errors{0};
  std::atomic<int32_t> said{0};
  char first_fault[512] = {};

  void Say(const std::string& what) {
    if (said.fetch_add(1) == 0) std::snprintf(first_fault, sizeof first_fault, "%s", what.c_str());
  }
};

// The values a row must carry: a row of another table, or a freed page's, never does.
int32_t LineAmount(int32_t hno, int32_t lno) { return hno % 100000 * 7 + lno * 3; }
std::string LinePad(int32_t hno, int32_t lno) {
  std::string pad = "L" + std::to_string(hno) + "-" + std::to_string(lno) + ":";
  while (pad.size() < 180) pad += static_cast<char>('a' + (hno + lno + pad.size()) % 26);
  return pad;
}
std::string HeaderPad(int32_t hno) {
  std::string pad = "H" + std::to_string(hno) + ":";
  while (pad.size() < 150) pad += static_cast<char>('A' + (hno + pad.size()) % 26);
  return pad;
}

std::string Trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

struct Station {
  explicit Station(const std::string& path) : db(components_testing::MakeDatabase(path, true)) {
    db->PageSize = kSharedReadsPageSize;
    db->Open();
  }
  void Exec(const std::string& text) {
    TVelQuery query;
    query.SetDatabaseName("DB1");
    query.SQL().SetText(text);
    query.ExecSQL();
  }
  std::unique_ptr<TVelDatabase> db;
};

// A new file of the small pages these tests use, made by the statements given.
void CreateSharedFile(const std::string& path, const std::vector<std::string>& statements) {
  auto db = components_testing::MakeDatabase(path, false, "SETUP");
  db->PageSize = kSharedReadsPageSize;
  db->CreateDatabase();
  db->Open();
  TVelQuery query;
  query.SetDatabaseName("SETUP");
  for (const std::string& text : statements) {
    query.SQL().SetText(text);
    query.ExecSQL();
  }
}

void CreateSharedReadsFile(const std::string& path) {
  CreateSharedFile(path,
                   {"CREATE TABLE hdr (HNO INTEGER, NLINES INTEGER, TOTAL INTEGER, TXT CHAR(150))",
                    "CREATE UNIQUE INDEX hdr_hno ON hdr (HNO)",
                    "CREATE TABLE line (HNO INTEGER, LNO INTEGER, AMT INTEGER, TXT CHAR(180))",
                    "CREATE INDEX line_hno ON line (HNO)",
                    "CREATE TABLE filler (FID INTEGER, TXT CHAR(200))"});
}

// Runs body, telling the tally what went wrong; true when it went through.
template <class F>
bool Counted(SharedTally& tally, F&& body) {
  try {
    body();
    return true;
  } catch (const std::exception& e) {
    if (IsDamage(e)) {
      ++tally.damage;
      tally.Say(std::string("damage: ") + e.what());
    } else if (!IsLockConflict(e)) {
      ++tally.other_errors;
      tally.Say(std::string("error: ") + e.what());
    }
    return false;
  }
}

void RunWriter(const std::string& path, SharedTally& tally, int32_t writer, int32_t commits) {
  Station station(path);
  std::mt19937 random(static_cast<uint32_t>(writer * 7919 + 17));
  std::vector<int32_t> live;
  int32_t next_hno = (writer + 1) * 1000000;
  int32_t next_filler = (writer + 1) * 1000000;
  std::vector<int32_t> fillers;
  for (int32_t done = 0; done < commits;) {
    const int32_t pick = static_cast<int32_t>(random() % 100);
    std::vector<int32_t> added_live, gone_live, added_fillers;
    bool drop_fillers = false;
    const bool ok = Counted(tally, [&] {
      station.db->StartTransaction();
      CleanupOnFailure undo([&] { CleanupQuietly([&] { station.db->Rollback(); }); });
      // The header table's lock first, as every document write takes it.
      station.Exec("UPDATE hdr SET TOTAL = TOTAL WHERE HNO = -1");
      if (pick < 45 || live.empty()) {
        const int32_t hno = next_hno++;
        const int32_t lines = 1 + static_cast<int32_t>(random() % 8);
        int32_t total = 0;
        for (int32_t l = 1; l <= lines; ++l) {
          station.Exec("INSERT INTO line (HNO, LNO, AMT, TXT) VALUES (" + std::to_string(hno) +
                       ", " + std::to_string(l) + ", " + std::to_string(LineAmount(hno, l)) +
                       ", '" + LinePad(hno, l) + "')");
          total += LineAmount(hno, l);
        }
        station.Exec("INSERT INTO hdr (HNO, NLINES, TOTAL, TXT) VALUES (" + std::to_string(hno) +
                     ", " + std::to_string(lines) + ", " + std::to_string(total) + ", '" +
                     HeaderPad(hno) + "')");
        added_live.push_back(hno);
      } else if (pick < 85) {
        const int32_t hno = live[random() % live.size()];
        station.Exec("DELETE FROM line WHERE HNO = " + std::to_string(hno));
        station.Exec("DELETE FROM hdr WHERE HNO = " + std::to_string(hno));
        gone_live.push_back(hno);
      } else if (fillers.size() < 40) {
        const int32_t n = 1 + static_cast<int32_t>(random() % 10);
        for (int32_t k = 0; k < n; ++k) {
          const int32_t fid = next_filler++;
          station.Exec("INSERT INTO filler (FID, TXT) VALUES (" + std::to_string(fid) + ", 'f" +
                       std::string(150, static_cast<char>('a' + fid % 26)) + "')");
          added_fillers.push_back(fid);
        }
      } else {
        station.Exec("DELETE FROM filler WHERE FID >= " + std::to_string((writer + 1) * 1000000) +
                     " AND FID < " + std::to_string((writer + 2) * 1000000));
        drop_fillers = true;
      }
      station.db->Commit();
    });
    if (!ok) {
      ++tally.refused;
      continue;
    }
    ++done;
    ++tally.commits;
    live.insert(live.end(), added_live.begin(), added_live.end());
    for (int32_t hno : gone_live) live.erase(std::find(live.begin(), live.end(), hno));
    if (drop_fillers) fillers.clear();
    fillers.insert(fillers.end(), added_fillers.begin(), added_fillers.end());
  }
}

// Checks one line row (and its header's columns, when joined); false when it is no row
// any commit wrote.
bool LineRowHolds(TVelQuery& query, bool joined) {
  const int32_t hno = query.FieldByName("HNO").AsInteger();
  const int32_t lno = query.FieldByName("LNO").AsInteger();
  if (query.FieldByName("AMT").AsInteger() != LineAmount(hno, lno)) return false;
  if (Trimmed(query.FieldByName("TXT").AsString()) != LinePad(hno, lno)) return false;
  if (!joined) return true;
  const int32_t lines = query.FieldByName("NLINES").AsInteger();
  return lno >= 1 && lno <= lines &&
         Trimmed(query.FieldByName("HTXT").AsString()) == HeaderPad(hno);
}

// The readers' statements, as a report window runs them: each a statement of its own.
void ReadWithoutTransaction(SharedTally& tally, bool keep_tables, int32_t round) {
  TVelQuery query;
  query.SetDatabaseName("DB1");
  query.KeepTablesOpen = keep_tables;
  const bool join = round % 3 != 2;
  query.SQL().SetText(join ? "SELECT L.HNO, L.LNO, L.AMT, L.TXT, H.NLINES, H.TOTAL, H.TXT AS HTXT "
                             "FROM line L, hdr H WHERE H.HNO = L.HNO"
                           : "SELECT HNO, LNO, AMT, TXT FROM line");
  for (int32_t run = 0; run < 3; ++run) {
    Counted(tally, [&] {
      query.Open();
      for (query.First(); !query.Eof(); query.Next()) {
        ++tally.rows;
        if (!LineRowHolds(query, join)) {
          ++tally.wrong_rows;
          tally.Say("a row no commit wrote: " + query.FieldByName("HNO").AsString() + "/" +
                    query.FieldByName("LNO").AsString());
        }
      }
      query.Close();
      ++tally.reads;
    });
  }
}

// Inside a transaction that holds both tables' transaction locks no other till commits to
// them: what it reads is one committed state, whole.
void ReadInsideTransaction(Station& station, SharedTally& tally) {
  Counted(tally, [&] {
    station.db->StartTransaction();
    CleanupOnFailure undo([&] { CleanupQuietly([&] { station.db->Rollback(); }); });
    station.Exec("UPDATE hdr SET TOTAL = TOTAL WHERE HNO = -1");
    station.Exec("UPDATE line SET AMT = AMT WHERE HNO = -1");
    std::map<int32_t, std::pair<int32_t, int32_t>> headers;  // lines and total
    {
      TVelQuery query;
      query.SetDatabaseName("DB1");
      query.SQL().SetText("SELECT HNO, NLINES, TOTAL, TXT FROM hdr");
      query.Open();
      for (query.First(); !query.Eof(); query.Next()) {
        const int32_t hno = query.FieldByName("HNO").AsInteger();
        headers[hno] = {query.FieldByName("NLINES").AsInteger(),
                        query.FieldByName("TOTAL").AsInteger()};
        if (Trimmed(query.FieldByName("TXT").AsString()) != HeaderPad(hno)) {
          ++tally.wrong_rows;
          tally.Say("a header no commit wrote: " + std::to_string(hno));
        }
      }
    }
    std::map<int32_t, std::pair<int32_t, int32_t>> seen;
    {
      TVelQuery query;
      query.SetDatabaseName("DB1");
      query.SQL().SetText("SELECT L.HNO, L.LNO, L.AMT, L.TXT FROM line L");
      query.Open();
      for (query.First(); !query.Eof(); query.Next()) {
        ++tally.rows;
        const int32_t hno = query.FieldByName("HNO").AsInteger();
        auto& s = seen[hno];
        ++s.first;
        s.second += query.FieldByName("AMT").AsInteger();
        if (!LineRowHolds(query, false)) {
          ++tally.wrong_rows;
          tally.Say("a line no commit wrote inside a transaction: " + std::to_string(hno));
        }
      }
    }
    if (seen != headers) {
      ++tally.wrong_rows;
      tally.Say("inside a transaction the lines (" + std::to_string(seen.size()) +
                " documents) are not those of the headers (" + std::to_string(headers.size()) +
                ")");
    }
    station.db->Commit();
    ++tally.reads;
  });
}

void RunReader(const std::string& path, SharedTally& tally, int32_t reader) {
  Station station(path);
  for (int32_t round = 0; tally.writers_left.load() > 0; ++round) {
    if (reader % 2 == 1 && round % 2 == 1) {
      ReadInsideTransaction(station, tally);
    } else {
      ReadWithoutTransaction(tally, (reader + round) % 4 == 0, round);
    }
  }
}

int32_t FromEnvironment(const char* name, int32_t fallback) {
  const char* text = std::getenv(name);
  return text != nullptr && std::atoi(text) > 0 ? std::atoi(text) : fallback;
}

pid_t Forked(const std::function<void()>& body) {
  const pid_t pid = fork();
  if (pid == 0) {
    int code = 0;
    try {
      body();
    } catch (...) {
      code = 3;
    }
    _exit(code);
  }
  return pid;
}

// Two small tables of a shared file and what a scan of each lists: the table's id and its
// record pages in the order the record page index names them.
struct ListedPages {
  int32_t table = -1;
  std::vector<int32_t> pages;
};

void CreateTwoTables(const std::string& path) {
  std::vector<std::string> statements = {"CREATE TABLE t1 (ID INTEGER, TXT CHAR(180))",
                                         "CREATE TABLE t2 (ID INTEGER, TXT CHAR(180))"};
  for (int32_t table = 1; table <= 2; ++table) {
    for (int32_t id = 1; id <= 24; ++id) {
      statements.push_back("INSERT INTO t" + std::to_string(table) + " (ID, TXT) VALUES (" +
                           std::to_string(id) + ", '" + LinePad(id, table) + "')");
    }
  }
  CreateSharedFile(path, statements);
}

// Scans a table as a report window does (a statement of its own, no transaction); the rows
// that hold, and the error met ("" for none). Rows that are not the table's are counted
// apart: a stale listing must never hand one out.
struct ScanResult {
  int32_t rows = 0;
  int32_t wrong_rows = 0;
  std::string error;
  bool damage = false;
};

ScanResult Scan(int32_t table) {
  ScanResult result;
  try {
    TVelQuery query;
    query.SetDatabaseName("DB1");
    query.SQL().SetText("SELECT ID, TXT FROM t" + std::to_string(table));
    query.Open();
    for (query.First(); !query.Eof(); query.Next()) {
      const int32_t id = query.FieldByName("ID").AsInteger();
      if (Trimmed(query.FieldByName("TXT").AsString()) == LinePad(id, table)) {
        ++result.rows;
      } else {
        ++result.wrong_rows;
      }
    }
  } catch (const std::exception& e) {
    result.error = e.what();
    result.damage = IsDamage(e);
  }
  return result;
}

ListedPages ListedPagesOf(int32_t table) {
  ListedPages listed;
  TVelDiskRecords::BeforeListedPageRead = [&](int32_t, int32_t table_id, int32_t& page_no) {
    listed.table = table_id;
    if (std::find(listed.pages.begin(), listed.pages.end(), page_no) == listed.pages.end())
      listed.pages.push_back(page_no);
  };
  ScopeGuard unhook([]() noexcept { TVelDiskRecords::BeforeListedPageRead = nullptr; });
  EXPECT_EQ(Scan(table).rows, 24);
  return listed;
}

// Whether a commit of this process would leave the file flagged for repair: it writes the
// flag when a read found damage. The state byte of the file's header says so after it.
bool FlaggedAfterACommit(Station& station, const std::string& path) {
  station.Exec("INSERT INTO t2 (ID, TXT) VALUES (0, 'x')");
  const std::vector<uint8_t> raw = testing::ReadRaw(path);
  return raw.size() <= 42u || raw[42] != 2;
}

// What a read in a shared file can hold that another workstation's commit made stale,
// while the file itself is sound: the table's record page index, read before the commit,
// names a page the commit gave to another table (the test names t2's page in place of the
// listed one, the first time), or a copy of the page kept from before a commit gave it to
// this table says it is another table's (the test changes the cached copy, the file keeps
// the page as t1's). Either at the scan's first page or at a step to the next. The read
// confirms from the file under the table's lock, finds the listing stale or the page the
// table's after all, and goes on with every row: no damage error, no flag.
TEST(SharedReadsTest, AListingOrAPageCopyMadeStaleIsReadAgainNotDamage) {
  struct Case {
    const char* what;
    size_t listed_index;  // which listed page of t1 is made stale
    bool listing;         // the listing names another page; else the cached copy is changed
  };
  const Case cases[] = {
      {"a stale listing at the first page", 0, true},
      {"a stale listing at a step to the next page", 1, true},
      {"a stale copy of the first page", 0, false},
      {"a stale copy of a next page", 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempPath tmp;
    std::remove(tmp.path.c_str());
    CreateTwoTables(tmp.path);
    Station station(tmp.path);
    const ListedPages t1 = ListedPagesOf(1);
    const ListedPages t2 = ListedPagesOf(2);
    ASSERT_GT(t1.pages.size(), 2u);
    ASSERT_FALSE(t2.pages.empty());
    TVelDiskPageManager* pm = station.db->Session()->DiskDatabase()->DiskPageManager();
    const int32_t stale_at = t1.pages[c.listed_index];
    int32_t made_stale = 0;
    TVelDiskRecords::BeforeListedPageRead = [&](int32_t session_id, int32_t table_id,
                                                int32_t& page_no) {
      if (table_id != t1.table || page_no != stale_at || made_stale > 0) return;
      ++made_stale;
      if (c.listing) {
        page_no = t2.pages.front();
        return;
      }
      TVelPagePin page = pm->GetPage(session_id, page_no, kAnyPageType);
      page->SetOwnerTableID(t2.table);
    };
    ScopeGuard unhook([]() noexcept { TVelDiskRecords::BeforeListedPageRead = nullptr; });
    const ScanResult scan = Scan(1);
    TVelDiskRecords::BeforeListedPageRead = nullptr;
    EXPECT_EQ(made_stale, 1);
    EXPECT_EQ(scan.error, "");
    EXPECT_EQ(scan.rows, 24);
    EXPECT_EQ(scan.wrong_rows, 0);
    EXPECT_FALSE(pm->DamageFound());
    EXPECT_FALSE(FlaggedAfterACommit(station, tmp.path));
  }
}

// The page the index lists for t1 is t2's in the file itself (its owner rewritten, its
// checksum made to fit): no other workstation's commit explains it, so the confirmation
// read from the file gives the verdict as before: 20320, the file flagged for repair.
TEST(SharedReadsTest, APageTheFileGivesToAnotherTableIsStillDamage) {
  testing::TempPath tmp;
  std::remove(tmp.path.c_str());
  CreateTwoTables(tmp.path);
  ListedPages t1, t2;
  {
    Station station(tmp.path);
    t1 = ListedPagesOf(1);
    t2 = ListedPagesOf(2);
  }
  ASSERT_GT(t1.pages.size(), 2u);
  const int32_t damaged = t1.pages[1];
  std::vector<uint8_t> raw = testing::ReadRaw(tmp.path);
  const size_t at = kPageZeroAt + static_cast<size_t>(damaged) * kSharedReadsPageSize;
  ASSERT_GE(raw.size(), at + kSharedReadsPageSize);
  uint8_t* page = raw.data() + at;
  std::memcpy(page + 22, &t2.table, 4);
  const uint32_t checksum = PlacedPageChecksum(damaged, page, kSharedReadsPageSize);
  std::memcpy(page + kPageChecksumOffset, &checksum, 4);
  testing::WriteRaw(tmp.path, static_cast<int64_t>(at), page, kSharedReadsPageSize);

  Station station(tmp.path);
  const ScanResult scan = Scan(1);
  EXPECT_TRUE(scan.damage) << scan.error;
  EXPECT_NE(scan.error.find("20320"), std::string::npos) << scan.error;
  EXPECT_EQ(scan.wrong_rows, 0);
  EXPECT_TRUE(station.db->Session()->DiskDatabase()->DiskPageManager()->DamageFound());
  EXPECT_TRUE(FlaggedAfterACommit(station, tmp.path));
}

TEST(SharedReadsTest, WritersFreeingAndReusingPagesAreNeverDamageToReaders) {
  testing::TempPath tmp;
  std::remove(tmp.path.c_str());
  CreateSharedReadsFile(tmp.path);
  const int32_t writers = FromEnvironment("VEL_SHARED_READS_WRITERS", 4);
  const int32_t commits = FromEnvironment("VEL_SHARED_READS_COMMITS", 60);
  const int32_t readers = 3;
  void* memory =
      mmap(nullptr, sizeof(SharedTally), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(memory, MAP_FAILED);
  auto* tally = new (memory) SharedTally;
  tally->writers_left = writers;
  const int64_t started = platform::MonotonicMs();
  std::vector<pid_t> children;
  for (int32_t r = 0; r < readers; ++r)
    children.push_back(Forked([&] { RunReader(tmp.path, *tally, r); }));
  std::vector<pid_t> writer_pids;
  for (int32_t w = 0; w < writers; ++w) {
    writer_pids.push_back(Forked([&] { RunWriter(tmp.path, *tally, w, commits); }));
  }
  for (pid_t pid : writer_pids) {
    const int status = vel_testing::WaitChild(pid, 600);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "writer status " << status;
    --tally->writers_left;
  }
  tally->writers_left = 0;
  for (pid_t pid : children) {
    const int status = vel_testing::WaitChild(pid, 120);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "reader status " << status;
  }
  std::printf(
      "%d writers, %d readers: %lld commits (%lld refused for locks), %lld reads, "
      "%lld rows, %.1f s\n",
      writers, readers, static_cast<long long>(tally->commits.load()),
      static_cast<long long>(tally->refused.load()), static_cast<long long>(tally->reads.load()),
      static_cast<long long>(tally->rows.load()),
      static_cast<double>(platform::MonotonicMs() - started) / 1000.0);
  EXPECT_EQ(tally->damage.load(), 0) << tally->first_fault;
  EXPECT_EQ(tally->wrong_rows.load(), 0) << tally->first_fault;
  EXPECT_EQ(tally->other_errors.load(), 0) << tally->first_fault;
  // Not flagged for repair: the header's state byte says consistent.
  const std::vector<uint8_t> raw = testing::ReadRaw(tmp.path);
  ASSERT_GT(raw.size(), 42u);
  EXPECT_EQ(raw[42], 2) << "the file was flagged for repair";
  munmap(memory, sizeof(SharedTally));
}

}  // namespace
}  // namespace vel
