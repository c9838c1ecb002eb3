// A till that remembers a page by its number (a free-slot hint from its delete, the page of
// its last insert, the page of the row its open table stands on) while another till frees
// that page, the file's free tail is cut off and the file grows back over it (the place holds
// zeros then), or takes it in a transaction it has not committed: the first till's next
// insert, update, step, refresh or delete finds no page of its table there, which is no
// damage. Nobody is told of damage, the file is not flagged for repair (its header's state,
// the next open), and every row is there. A page the table still lists that fails its check
// stays damage. Two real processes on one file, one statement at a time: this one is the
// till that remembers, a child forked before anything is opened is the other till.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/components/database.h"
#include "engine/components/engine_error.h"
#include "engine/components/local_session.h"
#include "engine/components/query/query.h"
#include "engine/components/table.h"
#include "engine/core/pages/disk_database.h"
#include "engine/core/pages/disk_page_manager.h"
#include "engine/core/pages/table_lock_manager.h"
#include "tests/engine/components/backup_files.h"
#include "tests/engine/components/command_peer.h"
#include "tests/engine/components/components_test_support.h"
#include "tests/engine/components/peer_process.h"
#include "tests/engine/components/small_page_file.h"
#include "tests/engine/core/pages/page_test_support.h"

namespace vel {
namespace {

using components_testing::Peer;
using platform::dataset::Value;

constexpr int32_t kPageSize = 1024;
// The file's layout (disk_page_manager.h): the header's total pages, last used page and
// state byte, and where page 0 starts.
constexpr size_t kTotalPagesAt = 30;
constexpr size_t kLastUsedAt = 34;
constexpr size_t kStateAt = 42;
constexpr size_t kPageZeroAt = 380;
// t's rows from 11 up lie on the last used pages of the file; the last of them, P, holds
// 56..58 and has room.
constexpr int32_t kLastRow = 58;
constexpr int32_t kRowOnP = 57;

// t (ID, TXT, NOTE MEMO; five rows to a 1 KiB page) with rows 1..10, then u's 100 rows,
// then t's rows 11..58 on the pages after them.
void CreateTailFile(const std::string& path) {
  std::vector<std::string> rows;
  const auto add = [&](const char* table, int32_t from, int32_t to) {
    for (int32_t id = from; id <= to; ++id) {
      rows.push_back(std::string("INSERT INTO ") + table + " (ID, TXT) VALUES (" +
                     std::to_string(id) + ", '" + table + std::to_string(id) + "')");
    }
  };
  add("t", 1, 10);
  add("u", 1, 100);
  add("t", 11, kLastRow);
  components_testing::CreateSmallPageFile(
      path, kPageSize,
      {"CREATE TABLE t (ID INTEGER, TXT CHAR(180), NOTE MEMO)",
       "CREATE UNIQUE INDEX t_id ON t (ID)", "CREATE TABLE u (ID INTEGER, TXT CHAR(180))"},
      rows);
}

// The file as it lies on the disk.
struct FileImage {
  explicit FileImage(const std::string& path) : raw(testing::ReadRaw(path)) {}
  int32_t TotalPages() const { return testing::At<int32_t>(raw, kTotalPagesAt); }
  int32_t LastUsed() const { return testing::At<int32_t>(raw, kLastUsedAt); }
  uint8_t State() const { return raw.size() > kStateAt ? raw[kStateAt] : 0; }
  size_t At(int32_t page) const { return kPageZeroAt + static_cast<size_t>(page) * kPageSize; }
  bool Holds(int32_t page) const { return raw.size() >= At(page) + kPageSize; }
  bool Zeros(int32_t page) const {
    for (size_t k = At(page); k < At(page) + kPageSize; ++k)
      if (raw[k] != 0) return false;
    return true;
  }
  uint16_t Type(int32_t page) const { return testing::At<uint16_t>(raw, At(page) + 8); }
  int32_t Owner(int32_t page) const { return testing::At<int32_t>(raw, At(page) + 22); }
  int32_t Counter(int32_t page) const { return testing::At<int32_t>(raw, At(page) + 4); }
  // The records on a record page: the bits of its presence bitmap (one byte: five slots).
  int32_t Records(int32_t page) const { return __builtin_popcount(raw[At(page) + 40]); }
  std::vector<uint8_t> raw;
};

// t's table ID and P, the last of its record pages.
struct TailPage {
  int32_t table = -1;
  int32_t page = -1;
};

TailPage FindTailPage(const std::string& path) {
  const FileImage file(path);
  TailPage found;
  for (int32_t p = 2; file.Holds(p); ++p) {
    if (file.Type(p) != ptTableRecord || file.Counter(p) == kFreedChangeCounter) continue;
    if (found.table < 0) found.table = file.Owner(p);  // t's rows 1..10 came first
    if (file.Owner(p) == found.table) found.page = p;
  }
  return found;
}

void Exec(const std::string& database, const std::string& text) {
  components_testing::RunStatements(database, {text});
}

// The other till: each command byte it is sent is one piece of work on its own open of the
// file, answered with 'k' when done ('f' when it could not bring the file where the
// command says); it ends at 'q' or when the pipe closes.
//   d  deletes t's rows from 11 up: t's tail pages, P among them, are freed and the file's
//      free tail is cut off (P with it).
//   p  deletes P's rows only: P is freed and stays inside the file.
//   z  grows the file back past P with rows of u, P itself not taken: it holds zeros.
//   u  grows the file back until P is u's page.
//   t  grows the file back until P is t's page again (rows 2000 on).
//   o  opens a transaction and adds rows of u until P is taken by it, not committed.
//   c  commits that transaction.
//   w  writes P again (an update of row 56).
//   r  deletes row 57 alone: P keeps 56 and 58.
// In the file of the page index case (CreateLeafFile):
//   m  deletes w's rows from 151 up but 298 and the first till's: a leaf of w's record page
//      index empties, goes into the leaf before it and is freed, and the file's free tail is
//      cut off (the leaf with it).
//   g  grows the file back past that leaf with rows of big, the leaf's place not taken.
int OtherTill(Peer& peer, const std::string& path, int32_t p) {
  int32_t next_u = 1000;
  int32_t next_t = 2000;
  int32_t merged_leaf = -1;
  const auto add_until = [&](const char* table, const auto& done) {
    for (int32_t n = 0; n < 300; ++n) {
      if (done(FileImage(path))) return true;
      const int32_t id = table[0] == 't' ? next_t++ : next_u++;  // u and big alike
      Exec("OTHER", std::string("INSERT INTO ") + table + " (ID, TXT) VALUES (" +
                        std::to_string(id) + ", 'other')");
    }
    return false;
  };
  return components_testing::ServeCommands(peer, path, [&](char c, TVelDatabase& db) {
    bool ok = true;
    switch (c) {
      case 'd':
        Exec("OTHER", "DELETE FROM t WHERE ID >= 11");
        ok = FileImage(path).TotalPages() <= p;
        break;
      case 'p':
        Exec("OTHER", "DELETE FROM t WHERE ID >= 56");
        ok = FileImage(path).Holds(p);
        break;
      case 'z':
        ok = add_until("u", [&](const FileImage& f) { return f.TotalPages() > p; }) &&
             FileImage(path).Zeros(p);
        break;
      case 'u':
      case 't':
        ok = add_until(c == 'u' ? "u" : "t",
                       [&](const FileImage& f) { return f.LastUsed() >= p && !f.Zeros(p); });
        break;
      case 'o':
        db.StartTransaction();
        ok = add_until("u", [&](const FileImage& f) { return f.LastUsed() >= p; }) &&
             FileImage(path).Zeros(p);
        break;
      case 'c':
        db.Commit();
        break;
      case 'w':
        Exec("OTHER", "UPDATE t SET TXT = 'written again' WHERE ID = 56");
        break;
      case 'r':
        Exec("OTHER", "DELETE FROM t WHERE ID = " + std::to_string(kRowOnP));
        ok = FileImage(path).Records(p) == 2;
        break;
      case 'm': {
        const FileImage before(path);
        Exec("OTHER", "DELETE FROM w WHERE ID > 150 AND ID <> 298 AND ID < 5000");
        const FileImage after(path);
        for (int32_t q = 2; before.Holds(q) && merged_leaf < 0; ++q) {
          if (before.Type(q) == ptTableIndex && before.Counter(q) != kFreedChangeCounter &&
              !after.Holds(q)) {
            merged_leaf = q;
          }
        }
        ok = merged_leaf > 0;
        break;
      }
      case 'g':
        ok = merged_leaf > 0 &&
             add_until("big", [&](const FileImage& f) { return f.TotalPages() > merged_leaf; }) &&
             FileImage(path).Zeros(merged_leaf);
        break;
      default:
        ok = false;
    }
    return ok;
  });
}

// The till that remembers: its own open of the file and t open in a table component, kept
// open throughout as a window keeps it.
struct RememberingTill {
  RememberingTill(const std::string& path, const char* index)
      : db(components_testing::MakeDatabase(path, true)) {
    db->Open();
    table.SetDatabaseName("DB1");
    table.SetTableName("t");
    if (index != nullptr) table.SetIndexName(index);
    table.Open();
  }
  TVelDiskPageManager& Pages() const { return *db->Session()->DiskDatabase()->DiskPageManager(); }
  // The locks of an edit the session holds: a table's edit or transaction lock, a record
  // lock. Another till does not see them all (its transaction lock ignores edit locks).
  int32_t EditLocks() const {
    TVelLocalSession& session = *db->Session();
    int32_t held = 0;
    for (const TVelTableLockEntry& lock :
         session.DiskDatabase()->LockManager()->List(session.SessionID()).Entries()) {
      if (lock.lock_type == ltEdit || lock.lock_type == ltTransacted ||
          lock.lock_type == ltRecordLock) {
        ++held;
      }
    }
    return held;
  }
  // The row as the table shows it.
  std::string Shown() {
    return std::to_string(table.FieldByName("ID").AsInteger()) + " " +
           table.FieldByName("TXT").AsString();
  }
  void Go(int32_t id) { ASSERT_TRUE(table.Locate("ID", {Value::Int(id)}, {})); }
  void Insert(int32_t id) {
    table.Append();
    table.FieldByName("ID").SetAsInteger(id);
    table.FieldByName("TXT").SetAsString("mine");
    table.Post();
  }
  std::unique_ptr<TVelDatabase> db;
  TVelTable table;
};

// Sends the other till its commands, one at a time; false when one did not bring the file
// where it says.
bool Tell(Peer& peer, const std::string& commands) {
  for (char c : commands) {
    peer.Signal(c);
    if (peer.Wait() != 'k') {
      ADD_FAILURE() << "the other till could not do '" << c << "'";
      return false;
    }
  }
  return true;
}

// What runs the action and tells what the till was told: "" when nothing.
std::string Told(const std::function<void()>& action, bool* damage = nullptr) {
  try {
    action();
    return "";
  } catch (const std::exception& e) {
    if (damage != nullptr) *damage = IsDamage(e);
    return e.what();
  }
}

// After the till's work: whether its next commit leaves the file flagged for repair.
bool FlaggedAfterACommit(const std::string& path, const std::string& table = "u") {
  Exec("DB1", "INSERT INTO " + table + " (ID, TXT) VALUES (99999, 'mine')");
  return FileImage(path).State() != 2;
}

// A new open of the file after every till closed it: whether it asks for a repair, and
// t's IDs below 2000 with the count of those from 2000 on.
struct Reopened {
  bool needs_repair = true;
  std::set<int32_t> ids;
  int32_t other_rows = 0;
  int32_t times_seen = 0;
};

Reopened Reopen(const std::string& path) {
  Reopened out;
  auto db = components_testing::MakeDatabase(path, true, "AFTER");
  db->Open();
  out.needs_repair = db->NeedsRepair();
  TVelQuery query;
  query.SetDatabaseName("AFTER");
  query.SQL().SetText("SELECT ID FROM t ORDER BY ID");
  query.Open();
  for (query.First(); !query.Eof(); query.Next()) {
    const int32_t id = query.FieldByName("ID").AsInteger();
    ++out.times_seen;
    if (id >= 2000) {
      ++out.other_rows;
    } else {
      out.ids.insert(id);
    }
  }
  query.Close();
  db->Close();
  return out;
}

std::set<int32_t> Ids(int32_t from, int32_t to, std::set<int32_t> more = {}) {
  for (int32_t id = from; id <= to; ++id) more.insert(id);
  return more;
}

// A file made for the case and the other till, forked before this process opens it.
class TwoTills {
 public:
  TwoTills() {
    std::remove(tmp.path.c_str());
    CreateTailFile(tmp.path);
    tail = FindTailPage(tmp.path);
    const FileImage file(tmp.path);
    ready = tail.page > 0 && file.LastUsed() == tail.page && file.Records(tail.page) == 3;
    EXPECT_TRUE(ready) << "t's last page P holds 56..58 and is the file's last used page";
    const std::string path = tmp.path;
    const int32_t p = tail.page;
    peer.Start([this, path, p] { return OtherTill(peer, path, p); });
  }
  ~TwoTills() { End(); }
  // The other till closes the file and ends.
  void End() {
    if (ended) return;
    ended = true;
    peer.Signal('q');
    EXPECT_EQ(peer.Join(), 0);
  }
  testing::TempPath tmp;
  TailPage tail;
  bool ready = false;
  bool ended = false;
  Peer peer;
};

// P damaged in place in the file, still t's and listed: one byte of its records changed,
// or the whole page zeroed. The other till writes P again first (an update of row 56), so
// that what this process kept of it is older than the file and is read again.
void DamageInPlace(TwoTills& two, bool zeroed) {
  ASSERT_TRUE(Tell(two.peer, "w"));
  const FileImage file(two.tmp.path);
  std::vector<uint8_t> page(
      file.raw.begin() + static_cast<ptrdiff_t>(file.At(two.tail.page)),
      file.raw.begin() + static_cast<ptrdiff_t>(file.At(two.tail.page) + kPageSize));
  if (zeroed) {
    std::fill(page.begin(), page.end(), 0);
  } else {
    page[100] ^= 0x5A;
  }
  testing::WriteRaw(two.tmp.path, static_cast<int64_t>(file.At(two.tail.page)), page.data(),
                    kPageSize);
}

// t's IDs below 2000 after the repair as the program runs it (the file to itself, every
// record that reads kept), the backups it left removed.
std::set<int32_t> IdsAfterARepair(const std::string& path) {
  {
    auto db = components_testing::MakeDatabase(path, false, "REPAIR");
    db->SilentMode = true;
    std::string log;
    try {
      EXPECT_TRUE(db->RepairDatabase(log, true)) << log;
    } catch (const std::exception& e) {
      ADD_FAILURE() << "the repair: " << e.what();
    }
  }
  testing::RemoveBackups(path);
  const Reopened after = Reopen(path);
  EXPECT_FALSE(after.needs_repair);
  EXPECT_EQ(after.times_seen, static_cast<int32_t>(after.ids.size()));
  return after.ids;
}

// After the till's work: nothing found damaged (the handle, and the header once the till
// commits again), the other till's open transaction, if any, committed first.
void ExpectNotFlagged(RememberingTill& till, TwoTills& two, bool commit_after) {
  EXPECT_FALSE(till.Pages().DamageFound());
  if (commit_after) {
    ASSERT_TRUE(Tell(two.peer, "c"));
  }
  EXPECT_FALSE(FlaggedAfterACommit(two.tmp.path));
}

// The rows the other till's commands leave of t's 1..58 and of those given.
std::set<int32_t> LeftAfter(const std::string& commands, std::set<int32_t> ids) {
  const int32_t from = commands.find('d') != std::string::npos   ? 11
                       : commands.find('p') != std::string::npos ? 56
                                                                 : 1 << 30;
  for (auto it = ids.begin(); it != ids.end();) it = *it >= from ? ids.erase(it) : std::next(it);
  return ids;
}

// The till remembers P by a free-slot hint (its delete of a row there) or as the page of its
// last insert; the other till frees P and does what the case says; then the till inserts a
// row (or grows a row by its memo), and the other till's open transaction, if any, commits.
TEST(StalePageTest, AWriteFromARememberedPageIsNeverDamage) {
  struct Case {
    const char* what;
    bool last_insert;   // P is the page of the till's last insert, else a free-slot hint
    const char* other;  // the other till's commands before the till writes
    bool grow_row;      // the till's write grows row 5 by its memo, else inserts row 1500
    bool commit_after;  // the other till commits its open transaction after the write
  };
  const Case cases[] = {
      {"a hint to a page grown back as zeros", false, "dz", false, false},
      {"the last insert page grown back as zeros", true, "dz", false, false},
      {"a hint to a page another till's open transaction took", false, "do", false, true},
      {"a hint to a page grown back as another table's", false, "du", false, false},
      {"a hint to a page grown back as the table's own", false, "dt", false, false},
      {"a hint to a page cut off and not grown back", false, "d", false, false},
      {"a hint to a page freed and not cut off", false, "p", false, false},
      {"an update that grows a row, the hinted page grown back as zeros", false, "dz", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TwoTills two;
    ASSERT_TRUE(two.ready);
    std::set<int32_t> expected = Ids(1, kLastRow);
    {
      RememberingTill till(two.tmp.path, nullptr);
      if (c.last_insert) {
        till.Insert(1000);
        ASSERT_EQ(FileImage(two.tmp.path).Records(two.tail.page), 4) << "the insert went to P";
        expected.insert(1000);
      } else {
        till.Go(kRowOnP);
        till.table.Delete();
        expected.erase(kRowOnP);
      }
      ASSERT_TRUE(Tell(two.peer, c.other));
      expected = LeftAfter(c.other, expected);
      bool damage = false;
      const std::string told = Told(
          [&] {
            if (c.grow_row) {
              till.Go(5);
              till.table.Edit();
              till.table.FieldByName("NOTE").SetAsString(std::string(5000, 'n'));
              till.table.Post();
            } else {
              till.Insert(1500);
            }
          },
          &damage);
      EXPECT_EQ(told, "");
      EXPECT_FALSE(damage);
      if (!c.grow_row) expected.insert(1500);
      ExpectNotFlagged(till, two, c.commit_after);
    }
    const Reopened after = Reopen(two.tmp.path);
    EXPECT_FALSE(after.needs_repair);
    EXPECT_EQ(after.ids, expected);
    EXPECT_EQ(after.times_seen, static_cast<int32_t>(after.ids.size()) + after.other_rows);
    if (std::string(c.other).find('t') != std::string::npos) {
      EXPECT_GT(after.other_rows, 0);
    }
  }
}

// What the till does on the row its table stands on.
enum class Act { kNext, kRefresh, kDelete, kEdit, kPost };

void DoAct(RememberingTill& till, Act act) {
  switch (act) {
    case Act::kNext:
      till.table.Next();
      break;
    case Act::kRefresh:
      till.table.Refresh();
      break;
    case Act::kDelete:
      till.table.Delete();
      break;
    case Act::kEdit:
      till.table.Edit();
      break;
    case Act::kPost:
      till.table.Post();
      break;
  }
}

// The till's table stands on row 57 on P (in natural order or by the index on ID) while the
// other till frees P and grows the file back over it or takes it in an open transaction;
// then the till steps on, reads its row again or deletes it. It goes on as after another
// till's delete of the row: a step finds the end (no row of t from 11 up is left), a delete
// is told the row was deleted elsewhere; never damage, no flag.
TEST(StalePageTest, AnOpenTableWhoseRowsPageIsGoneGoesOnAsAfterADelete) {
  struct Case {
    const char* what;
    const char* index;  // nil: natural order
    const char* other;
    Act act;
    bool commit_after;
  };
  const Case cases[] = {
      {"next in natural order, the page grown back as zeros", nullptr, "dz", Act::kNext, false},
      {"next by the index, the page grown back as zeros", "t_id", "dz", Act::kNext, false},
      {"refresh, the page grown back as zeros", nullptr, "dz", Act::kRefresh, false},
      {"delete of the row, the page grown back as zeros", nullptr, "dz", Act::kDelete, false},
      {"next, the page taken by an open transaction", nullptr, "do", Act::kNext, true},
      {"next by the index, the page taken by an open transaction", "t_id", "do", Act::kNext, true},
      {"next, the page cut off and not grown back", nullptr, "d", Act::kNext, false},
      {"refresh, the page cut off and not grown back", "t_id", "d", Act::kRefresh, false},
      {"next, the page grown back as another table's", nullptr, "du", Act::kNext, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TwoTills two;
    ASSERT_TRUE(two.ready);
    {
      RememberingTill till(two.tmp.path, c.index);
      till.Go(kRowOnP);
      ASSERT_TRUE(Tell(two.peer, c.other));
      bool damage = false;
      const std::string told = Told(
          [&] {
            DoAct(till, c.act);
            if (c.act == Act::kNext) {
              EXPECT_TRUE(till.table.Eof());
            }
          },
          &damage);
      EXPECT_FALSE(damage) << told;
      if (c.act != Act::kDelete) {
        EXPECT_EQ(told, "");
      }
      ExpectNotFlagged(till, two, c.commit_after);
    }
    const Reopened after = Reopen(two.tmp.path);
    EXPECT_FALSE(after.needs_repair);
    EXPECT_EQ(after.ids, Ids(1, 10));
    EXPECT_EQ(after.times_seen, 10);
  }
}

// Controls: P, still t's and listed, is damaged in place in the file (a byte of its records
// changed, or the whole page zeroed) after the other till wrote it again, so that what the
// till kept of it is stale. The till's step from its row there, or its insert after a hint
// to it (the page index names P as the page with room next), is told damage, and the file
// is flagged.
TEST(StalePageTest, AListedPageDamagedInPlaceIsStillDamage) {
  struct Case {
    const char* what;
    bool zeroed;  // else one byte of the records changed
    bool hint;    // the till remembers P by a hint and inserts; else it stands on P and steps
  };
  const Case cases[] = {
      {"a byte changed, a step from the row there", false, false},
      {"the page zeroed, a step from the row there", true, false},
      {"a byte changed, a hint to the page", false, true},
      {"the page zeroed, a hint to the page", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TwoTills two;
    ASSERT_TRUE(two.ready);
    RememberingTill till(two.tmp.path, nullptr);
    if (c.hint) {
      till.Go(kRowOnP);
      till.table.Delete();
    } else {
      till.Go(56);
    }
    DamageInPlace(two, c.zeroed);
    bool damage = false;
    const std::string told = Told(
        [&] {
          if (c.hint) {
            till.Insert(1500);
          } else {
            till.table.Next();
          }
        },
        &damage);
    EXPECT_TRUE(damage) << told;
    EXPECT_TRUE(till.Pages().DamageFound());
    EXPECT_TRUE(FlaggedAfterACommit(two.tmp.path));
  }
}

// The till's table stands on row 57 on P while the other till frees P (and cuts it off,
// grows the file back over it, takes it in an open transaction or gives it to another
// table); the till asks the row's number. A row whose page is gone has none (-1), in
// natural order as by an index, and nobody is told anything. So too when the till's own open
// transaction deleted every row of P (the page is out of the till's listing then, freed at
// its commit). Controls: the row deleted alone (P keeps other rows) keeps its number; P
// damaged in place, still listed, is damage, told and flagged.
TEST(StalePageTest, TheNumberOfARowWhosePageIsGoneIsNone) {
  enum class Damage { kNone, kByte, kZeroed };
  struct Case {
    const char* what;
    const char* index;  // nil: natural order
    const char* other;
    bool mine;  // the till's own open transaction deletes P's rows first (committed after)
    bool commit_after;
    Damage damage;
    int64_t rec_no;  // what RecNo answers when nothing is damaged
  };
  const Case cases[] = {
      {"the page grown back as zeros", nullptr, "dz", false, false, Damage::kNone, -1},
      {"the page taken by an open transaction", nullptr, "do", false, true, Damage::kNone, -1},
      {"the page freed and not cut off", nullptr, "p", false, false, Damage::kNone, -1},
      {"the page cut off and not grown back", nullptr, "d", false, false, Damage::kNone, -1},
      {"the page grown back as another table's", nullptr, "du", false, false, Damage::kNone, -1},
      {"by the index, the page grown back as zeros", "t_id", "dz", false, false, Damage::kNone,
       -1},
      {"the page emptied by the till's own open transaction", nullptr, "", true, false,
       Damage::kNone, -1},
      {"the row deleted alone", nullptr, "r", false, false, Damage::kNone, kRowOnP},
      {"the listed page with a byte changed", nullptr, "", false, false, Damage::kByte, 0},
      {"the listed page zeroed whole", nullptr, "", false, false, Damage::kZeroed, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TwoTills two;
    ASSERT_TRUE(two.ready);
    RememberingTill till(two.tmp.path, c.index);
    till.Go(kRowOnP);
    ASSERT_TRUE(Tell(two.peer, c.other));
    if (c.mine) {
      till.db->StartTransaction();
      Exec("DB1", "DELETE FROM t WHERE ID >= 56");
    }
    if (c.damage != Damage::kNone) DamageInPlace(two, c.damage == Damage::kZeroed);
    int64_t rec_no = 0;
    bool damage = false;
    const std::string told = Told([&] { rec_no = till.table.RecNo(); }, &damage);
    if (c.damage != Damage::kNone) {
      EXPECT_TRUE(damage) << told;
      EXPECT_TRUE(till.Pages().DamageFound());
      EXPECT_TRUE(FlaggedAfterACommit(two.tmp.path));
      continue;
    }
    EXPECT_EQ(told, "");
    EXPECT_EQ(rec_no, c.rec_no);
    if (c.mine) till.db->Commit();
    ExpectNotFlagged(till, two, c.commit_after);
  }
}

// The till's table stands on row 57 on P; P, still t's and listed, is damaged in place; the
// till edits the row, deletes it, refreshes or posts an edit begun before. Each is told
// damage (never that another till deleted the row), the file is flagged, and a repair keeps
// the rows of every other page. An edit told so does not begin, alone or in the till's
// transaction: the session holds no lock of it and the row is shown as before. Controls: P
// no longer t's (freed, cut off and grown back as zeros or as another table's): the edit is
// told the row was deleted elsewhere, no flag.
TEST(StalePageTest, AReReadOfARowOnADamagedListedPageTellsDamage) {
  struct Case {
    const char* what;
    Act act;
    const char* other;  // the other till's commands; empty: P is damaged in place
    bool zeroed;
    bool in_transaction;  // the till acts in its transaction, rolled back after
  };
  const Case cases[] = {
      {"an edit, a byte changed", Act::kEdit, "", false, false},
      {"an edit, the page zeroed", Act::kEdit, "", true, false},
      {"an edit in a transaction, a byte changed", Act::kEdit, "", false, true},
      {"a delete, a byte changed", Act::kDelete, "", false, false},
      {"a delete, the page zeroed", Act::kDelete, "", true, false},
      {"a refresh, a byte changed", Act::kRefresh, "", false, false},
      {"a refresh, the page zeroed", Act::kRefresh, "", true, false},
      {"a post, a byte changed", Act::kPost, "", false, false},
      {"a post, the page zeroed", Act::kPost, "", true, false},
      {"an edit, the page grown back as zeros", Act::kEdit, "dz", false, false},
      {"an edit, the page grown back as another table's", Act::kEdit, "du", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TwoTills two;
    ASSERT_TRUE(two.ready);
    const bool damaged = std::string(c.other).empty();
    {
      RememberingTill till(two.tmp.path, nullptr);
      till.Go(kRowOnP);
      if (c.in_transaction) till.db->StartTransaction();
      const std::string shown = till.Shown();
      if (c.act == Act::kPost) {
        till.table.Edit();
        till.table.FieldByName("TXT").SetAsString("mine");
      }
      if (damaged) {
        DamageInPlace(two, c.zeroed);
      } else {
        ASSERT_TRUE(Tell(two.peer, c.other));
      }
      bool damage = false;
      const std::string told = Told([&] { DoAct(till, c.act); }, &damage);
      if (!damaged) {
        EXPECT_FALSE(damage) << told;
        EXPECT_NE(told.find("deleted by other process"), std::string::npos) << told;
        ExpectNotFlagged(till, two, false);
        continue;
      }
      EXPECT_TRUE(damage) << told;
      EXPECT_EQ(told.find("deleted"), std::string::npos) << told;
      EXPECT_TRUE(till.Pages().DamageFound());
      if (c.act == Act::kEdit) {
        EXPECT_EQ(till.EditLocks(), 0);
        EXPECT_EQ(till.Shown(), shown);
      }
      // The edit left open is given up; showing the row again is told damage too.
      if (c.act == Act::kPost) Told([&] { till.table.Cancel(); });
      if (c.in_transaction) till.db->Rollback();
      EXPECT_TRUE(FlaggedAfterACommit(two.tmp.path));
    }
    two.End();
    EXPECT_EQ(IdsAfterARepair(two.tmp.path), Ids(1, 55)) << "P holds 56..58";
  }
}

// w (ID, TXT; three rows to a 1 KiB page) with rows 1..570 on 190 pages, so that its record
// page index has two leaves, and the page of 298..300 holding 298 alone; big (one row to a
// page) to grow the file with.
void CreateLeafFile(const std::string& path) {
  std::vector<std::string> rows;
  for (int32_t id = 1; id <= 570; ++id) {
    rows.push_back("INSERT INTO w (ID, TXT) VALUES (" + std::to_string(id) + ", 'w')");
  }
  rows.push_back("DELETE FROM w WHERE ID IN (299, 300)");
  components_testing::CreateSmallPageFile(path, kPageSize,
                                          {"CREATE TABLE w (ID INTEGER, TXT CHAR(300))",
                                           "CREATE TABLE big (ID INTEGER, TXT CHAR(900))"},
                                          rows);
}

// The till's insert goes to the page of 298 and its record page index keeps the leaf it
// changed as a hint for the next change of that page's count. The other till empties that
// leaf, which goes into the leaf before it and is freed; the file's tail is cut off with it
// and grows back over it. The till's next insert goes to the same page and finds no leaf at
// the hint: the index is changed through its tree, nobody is told, the file is not flagged.
TEST(StalePageTest, APageIndexHintToALeafMergedAwayIsDropped) {
  testing::TempPath tmp;
  std::remove(tmp.path.c_str());
  CreateLeafFile(tmp.path);
  Peer peer;
  const std::string path = tmp.path;
  peer.Start([&peer, path] { return OtherTill(peer, path, -1); });
  {
    auto db = components_testing::MakeDatabase(tmp.path, true);
    db->Open();
    TVelTable table;
    table.SetDatabaseName("DB1");
    table.SetTableName("w");
    table.Open();
    const auto insert = [&](int32_t id) {
      table.Append();
      table.FieldByName("ID").SetAsInteger(id);
      table.Post();
    };
    insert(5000);
    // w's hundredth page (rows 298..300) holds 298 and the till's row now.
    std::vector<int32_t> pages;
    const FileImage file(tmp.path);
    for (int32_t q = 2; file.Holds(q); ++q) {
      if (file.Type(q) == ptTableRecord && file.Counter(q) != kFreedChangeCounter &&
          (pages.empty() || file.Owner(q) == file.Owner(pages.front()))) {
        pages.push_back(q);
      }
    }
    ASSERT_GT(pages.size(), 99u);
    ASSERT_EQ(file.Records(pages[99]), 2);
    ASSERT_TRUE(Tell(peer, "mg"));
    bool damage = false;
    EXPECT_EQ(Told([&] { insert(5001); }, &damage), "");
    EXPECT_FALSE(damage);
    EXPECT_FALSE(db->Session()->DiskDatabase()->DiskPageManager()->DamageFound());
    EXPECT_FALSE(FlaggedAfterACommit(tmp.path, "big"));
    EXPECT_EQ(FileImage(tmp.path).Records(pages[99]), 3) << "the insert went to the same page";
  }
  peer.Signal('q');
  EXPECT_EQ(peer.Join(), 0);
  auto db = components_testing::MakeDatabase(tmp.path, true, "AFTER");
  db->Open();
  EXPECT_FALSE(db->NeedsRepair());
  TVelQuery query;
  query.SetDatabaseName("AFTER");
  query.SQL().SetText("SELECT ID FROM w");
  query.Open();
  std::set<int32_t> ids;
  int32_t seen = 0;
  for (query.First(); !query.Eof(); query.Next(), ++seen)
    ids.insert(query.FieldByName("ID").AsInteger());
  EXPECT_EQ(ids, Ids(1, 150, {298, 5000, 5001}));
  EXPECT_EQ(seen, 153);
}

}  // namespace
}  // namespace vel
