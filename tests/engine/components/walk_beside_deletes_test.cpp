// A walk through a table component in a shared file while another process deletes the
// row it stands on, or rows around it: the walk goes on from where it stood. In natural
// order at the next row of the listing stored now, by index at the next key stored now,
// within a range too; every row that stayed is seen exactly once, no deleted row after its
// delete, and the walk ends. So too when a row inserted after the delete takes the deleted
// row's record slot (the same record ID, another key), and when a filter is served by
// another index than the walk's. Two real processes on one file: this one walks, a child
// forked before anything is opened deletes and inserts (autocommitted statements) when
// told to.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/components/database.h"
#include "engine/components/query/query.h"
#include "engine/components/table.h"
#include "tests/engine/components/components_test_support.h"
#include "tests/engine/components/small_page_file.h"
#include "tests/engine/core/pages/page_test_support.h"
#include "tests/support/bounded_wait.h"

namespace vel {
namespace {

using platform::dataset::Value;

constexpr int32_t kWalkPageSize = 1024;
constexpr int32_t kWalkRows = 200;
constexpr int32_t kStandAt = 50;

// t (ID, TXT CHAR(180)) with IDs 1..200 in order (five rows to a 1 KiB page), its index on
// ID, and an empty table u that can take the pages t gives up.
void CreateWalkFile(const std::string& path) {
  std::vector<std::string> inserts;
  for (int32_t id = 1; id <= kWalkRows; ++id) {
    inserts.push_back("INSERT INTO t (ID, TXT) VALUES (" + std::to_string(id) + ", 't" +
                      std::to_string(id) + "')");
  }
  components_testing::CreateSmallPageFile(
      path, kWalkPageSize,
      {"CREATE TABLE t (ID INTEGER, TXT CHAR(180))", "CREATE UNIQUE INDEX t_id ON t (ID)",
       "CREATE TABLE u (ID INTEGER, TXT CHAR(180))"},
      inserts);
}

enum class Order { kNatural, kIndex, kIndexRange };
enum class Deleted { kItself, kEmptiedPages, kPagesRetaken, kTheNextRow };

std::string IdList(int32_t from, int32_t to) {
  std::string text;
  for (int32_t id = from; id <= to; ++id) text += (text.empty() ? "" : ", ") + std::to_string(id);
  return text;
}

// What the other process deletes while the walk stands at kStandAt, and what else it does.
std::vector<std::string> DeleteStatements(Deleted what, bool forward, std::set<int32_t>& gone) {
  int32_t from = kStandAt, to = kStandAt;
  if (what == Deleted::kEmptiedPages || what == Deleted::kPagesRetaken) {
    from = 36;  // the pages of 36..65 hold nothing else
    to = 65;
  } else if (what == Deleted::kTheNextRow) {
    from = to = forward ? kStandAt + 1 : kStandAt - 1;
  }
  for (int32_t id = from; id <= to; ++id) gone.insert(id);
  std::vector<std::string> statements = {"DELETE FROM t WHERE ID IN (" + IdList(from, to) + ")"};
  if (what == Deleted::kPagesRetaken) {
    for (int32_t id = 1; id <= 40; ++id) {
      statements.push_back("INSERT INTO u (ID, TXT) VALUES (" + std::to_string(id) + ", 'u" +
                           std::to_string(id) + "')");
    }
  }
  return statements;
}

// What the other process does at one stand of the walk: its statements (autocommitted
// each), and the rows they delete and insert, by ID.
struct OtherWork {
  std::vector<std::string> statements;
  std::set<int32_t> deleted;
  std::set<int32_t> inserted;
};

// Where the walk stands still while the other process works: first at a row, then again
// every `every` rows (0: once), the work given by the round and the ID stood on.
struct Stands {
  int32_t first_id = 0;
  int32_t every = 0;
  std::function<OtherWork(int32_t round, int32_t stood_id)> work;
};

// The table component's walk over t.
struct Walk {
  const char* index = nullptr;  // nil: natural order
  bool ranged = false;          // within [low, high] of the index's first column
  int32_t low = 0;
  int32_t high = 0;
  const char* filter = nullptr;
  bool forward = true;
  // Once the other process has done its first work, the walk takes this index ("": natural
  // order) and walks it whole from its first (last) row, as a check of every index does
  // (nil: the walk goes on in its own order).
  const char* then_index = nullptr;
  // Instead of then_index: a temporary index on this field made current, descending or not.
  const char* then_temporary = nullptr;
  bool then_descending = false;
  // The walk goes on from the row the dataset shows in the new order (WalkSeen::shown)
  // instead of starting again from its first (last) row.
  bool then_walks_on = false;
  // Instead of index: the walk's order is a temporary index on these fields, ascending,
  // made current (first row of each key) before the other process works.
  std::vector<std::string> temporary{};
  // The temporary index of then_temporary is made only when the walk takes it, after the
  // other process's work, not before it as by an earlier sort.
  bool then_temporary_new = false;
  // Instead of taking another index: a live query of this text on the same database, made
  // while the table stays open, is walked whole from its first row.
  const char* then_live_query = nullptr;
};

struct WalkSeen {
  std::map<int32_t, int32_t> seen;  // ID, times handed out
  std::set<int32_t> deleted;
  std::set<int32_t> inserted;
  std::set<int32_t> seen_after_delete;
  std::string error;
  int32_t rounds = 0;
  bool ended = false;
  int32_t shown = 0;  // the ID shown right after the walk took another index (-1: none)
};

// A child that, for each ID the walk writes on `go`, runs that round's work on its own
// open of the file and answers a byte on `done`; it ends when `go` closes (exit 3 on a
// failure).
pid_t ForkOtherTill(const std::string& path, const Stands& stands, const int (&go)[2],
                    const int (&done)[2]) {
  // A child that died must not take the test down with a write to its closed pipe.
  ::signal(SIGPIPE, SIG_IGN);
  const pid_t pid = fork();
  if (pid != 0) return pid;
  ::close(go[1]);
  ::close(done[0]);
  int code = 0;
  try {
    std::unique_ptr<TVelDatabase> db;
    for (int32_t round = 0;; ++round) {
      int32_t stood_id = 0;
      auto* bytes = reinterpret_cast<char*>(&stood_id);
      if (!vel_testing::ReadWithin(go[0], &bytes[0])) break;
      for (size_t i = 1; i < sizeof(stood_id); ++i) {
        if (!vel_testing::ReadWithin(go[0], &bytes[i])) _exit(4);
      }
      if (!db) {
        db = components_testing::MakeDatabase(path, true, "OTHER");
        db->Open();
      }
      components_testing::RunStatements("OTHER", stands.work(round, stood_id).statements);
      const char c = 'd';
      if (::write(done[1], &c, 1) != 1) _exit(5);
    }
    if (db) db->Close();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "other till: %s\n", e.what());
    code = 3;
  }
  _exit(code);
}

// Walks t of a copy of the file through a table component from its first (last) row to
// the end, at most max_steps rows, while a forked process works at the stands.
WalkSeen WalkBesideOtherTill(const std::vector<uint8_t>& file, const Walk& walk,
                             const Stands& stands, int32_t max_steps) {
  WalkSeen out;
  testing::TempPath tmp;
  testing::WriteRaw(tmp.path, 0, file.data(), static_cast<int64_t>(file.size()));
  int go[2], done[2];
  if (::pipe(go) != 0 || ::pipe(done) != 0) {
    out.error = "no pipe";
    return out;
  }
  const pid_t other = ForkOtherTill(tmp.path, stands, go, done);
  ::close(go[0]);
  ::close(done[1]);
  {
    auto db = components_testing::MakeDatabase(tmp.path, true);
    db->Open();
    TVelTable table;
    table.SetDatabaseName("DB1");
    table.SetTableName("t");
    if (walk.index) table.SetIndexName(walk.index);
    table.Open();
    try {
      // Made before the other process works, as by an earlier sort: taking it then finds it
      // and brings it up to date with the other process's changes.
      if (!walk.temporary.empty()) {
        table.SetTemporaryIndex(walk.temporary,
                                std::vector<std::string>(walk.temporary.size(), "ASC"),
                                std::vector<std::string>(walk.temporary.size(), "CASE"));
      }
      if (walk.then_temporary != nullptr && !walk.then_temporary_new) {
        table.CreateTemporaryIndex({walk.then_temporary}, {walk.then_descending ? "DESC" : "ASC"},
                                   {"CASE"});
      }
      if (walk.ranged) table.SetRange({Value::Int(walk.low)}, {Value::Int(walk.high)});
      if (walk.filter) {
        table.SetFilterText(walk.filter);
        table.SetFiltered(true);
      }
      if (walk.forward) {
        table.First();
      } else {
        table.Last();
      }
      int32_t since = 0;
      for (int32_t steps = 0; steps < max_steps; ++steps) {
        if (walk.forward ? table.Eof() : table.Bof()) {
          out.ended = true;
          break;
        }
        const int32_t id = table.FieldByName("ID").AsInteger();
        ++out.seen[id];
        if (out.deleted.count(id) != 0) out.seen_after_delete.insert(id);
        ++since;
        if (out.rounds == 0 ? id == stands.first_id : stands.every > 0 && since == stands.every) {
          if (::write(go[1], &id, sizeof(id)) != static_cast<ssize_t>(sizeof(id))) {
            out.error = "the other till is gone";
            break;
          }
          char answer;
          if (!vel_testing::ReadWithin(done[0], &answer)) {
            out.error = "the other till did not answer";
            break;
          }
          const OtherWork work = stands.work(out.rounds, id);
          out.deleted.insert(work.deleted.begin(), work.deleted.end());
          out.inserted.insert(work.inserted.begin(), work.inserted.end());
          ++out.rounds;
          since = 0;
          if (walk.then_live_query != nullptr) {
            out.seen.clear();
            TVelQuery query;
            query.SetDatabaseName("DB1");
            query.RequestLive = true;
            query.SQL().Add(walk.then_live_query);
            query.Open();
            for (query.First(); !query.Eof(); query.Next())
              ++out.seen[query.FieldByName("ID").AsInteger()];
            query.Close();
            out.ended = true;
            break;
          }
          if ((walk.then_index != nullptr || walk.then_temporary != nullptr) && out.rounds == 1) {
            if (walk.then_temporary != nullptr) {
              table.SetTemporaryIndex({walk.then_temporary},
                                      {walk.then_descending ? "DESC" : "ASC"}, {"CASE"});
            } else {
              table.SetIndexName(walk.then_index);
            }
            if (!walk.then_walks_on) {
              if (walk.forward) {
                table.First();
              } else {
                table.Last();
              }
            }
            out.shown = table.Eof() && table.Bof() ? -1 : table.FieldByName("ID").AsInteger();
            out.seen.clear();
            continue;
          }
        }
        if (walk.forward) {
          table.Next();
        } else {
          table.Prior();
        }
      }
    } catch (const std::exception& e) {
      out.error = e.what();
    }
    table.Close();
  }
  ::close(go[1]);
  const int status = vel_testing::WaitChild(other, 120);
  ::close(done[0]);
  if (!(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
    out.error += " (other till's status " + std::to_string(status) + ")";
  }
  return out;
}

// Every row of `rows` that stayed is handed out exactly once, no row twice (a new one at
// most once), none but those and the new ones, no deleted row after its delete, and the
// walk ends.
void ExpectEveryRowThatStayedOnce(const WalkSeen& walked, const std::set<int32_t>& rows) {
  EXPECT_EQ(walked.error, "");
  EXPECT_GT(walked.rounds, 0) << "the walk never stood where the other till works";
  EXPECT_TRUE(walked.ended) << "the walk did not end (" << walked.rounds << " rounds)";
  EXPECT_TRUE(walked.seen_after_delete.empty())
      << "a deleted row was handed out: " << *walked.seen_after_delete.begin();
  int32_t missing = 0, repeated = 0, foreign = 0;
  for (const int32_t id : rows) {
    if (walked.seen.count(id) == 0 && walked.deleted.count(id) == 0) ++missing;
  }
  for (const auto& [id, times] : walked.seen) {
    repeated += times > 1 ? 1 : 0;
    foreign += rows.count(id) == 0 && walked.inserted.count(id) == 0 ? 1 : 0;
  }
  EXPECT_EQ(missing, 0) << "rows that stayed were never seen (" << walked.seen.size() << " seen)";
  EXPECT_EQ(repeated, 0) << "rows handed out more than once";
  EXPECT_EQ(foreign, 0) << "rows the walk should not meet";
}

// One file made, copied for each case.
std::vector<uint8_t> MadeFile(const std::function<void(const std::string&)>& create) {
  testing::TempPath first;
  std::remove(first.path.c_str());
  create(first.path);
  return testing::ReadRaw(first.path);
}

std::set<int32_t> IdsFrom(int32_t from, int32_t to, int32_t step) {
  std::set<int32_t> ids;
  for (int32_t id = from; id <= to; id += step) ids.insert(id);
  return ids;
}

struct WalkCase {
  Order order;
  Deleted deleted;
  bool forward;
};

TEST(WalkBesideDeletesTest, AWalkGoesOnFromWhereItStoodAtTheRowsStoredNow) {
  std::vector<WalkCase> cases;
  const struct {
    Order order;
    const char* name;
  } orders[] = {{Order::kNatural, "natural order"},
                {Order::kIndex, "by index"},
                {Order::kIndexRange, "by index within a range"}};
  const struct {
    Deleted deleted;
    const char* name;
  } deletes[] = {{Deleted::kItself, "the row it stands on"},
                 {Deleted::kEmptiedPages, "a run around it that empties pages"},
                 {Deleted::kPagesRetaken, "a run whose pages another table takes"},
                 {Deleted::kTheNextRow, "the row after it"}};
  std::vector<std::string> names;
  for (const auto& o : orders) {
    for (const auto& d : deletes) {
      for (const bool forward : {true, false}) {
        names.push_back(std::string(o.name) + ", " + d.name + (forward ? ", next" : ", prior"));
        cases.push_back({o.order, d.deleted, forward});
      }
    }
  }
  const std::vector<uint8_t> made = MadeFile(CreateWalkFile);
  ASSERT_FALSE(made.empty());
  for (size_t i = 0; i < cases.size(); ++i) {
    const WalkCase& c = cases[i];
    SCOPED_TRACE(names[i]);
    Walk walk;
    walk.forward = c.forward;
    if (c.order != Order::kNatural) walk.index = "T_ID";
    walk.ranged = c.order == Order::kIndexRange;
    walk.low = walk.ranged ? 10 : 1;
    walk.high = walk.ranged ? 190 : kWalkRows;
    Stands stands;
    stands.first_id = kStandAt;
    stands.work = [&c](int32_t, int32_t) {
      OtherWork work;
      work.statements = DeleteStatements(c.deleted, c.forward, work.deleted);
      return work;
    };
    ExpectEveryRowThatStayedOnce(WalkBesideOtherTill(made, walk, stands, 4 * kWalkRows),
                                 IdsFrom(walk.low, walk.high, 1));
  }
}

// t (ID, GRP, K, TXT) with 200 rows, row n (1..200) ID 2n, GRP (n - 1) / 5, K 2n: a unique
// index on ID, and t_g on GRP and t_k on K, which hold duplicates. A row the other till
// inserts "at n + 1/2" gets ID and K 2n + 1 and GRP n / 5, a place of its own in every
// index, near row n's.
constexpr int32_t kShapedRows = 200;

void CreateShapedFile(const std::string& path) {
  std::vector<std::string> inserts;
  for (int32_t n = 1; n <= kShapedRows; ++n) {
    inserts.push_back("INSERT INTO t (ID, GRP, K, TXT) VALUES (" + std::to_string(2 * n) + ", " +
                      std::to_string((n - 1) / 5) + ", " + std::to_string(2 * n) + ", 't" +
                      std::to_string(n) + "')");
  }
  components_testing::CreateSmallPageFile(
      path, kWalkPageSize,
      {"CREATE TABLE t (ID INTEGER, GRP INTEGER, K INTEGER, TXT CHAR(120))",
       "CREATE UNIQUE INDEX t_id ON t (ID)", "CREATE INDEX t_g ON t (GRP)",
       "CREATE INDEX t_k ON t (K)"},
      inserts);
}

// Deletes the row stood on; with a row at half-step `at` (0: none), inserts it after the
// delete, when it takes the deleted row's record slot and so its record ID.
OtherWork DeleteAndInsert(int32_t stood_id, int32_t at) {
  OtherWork work;
  work.statements.push_back("DELETE FROM t WHERE ID = " + std::to_string(stood_id));
  work.deleted.insert(stood_id);
  if (at > 0) {
    const int32_t id = 2 * at + 1;
    work.statements.push_back("INSERT INTO t (ID, GRP, K, TXT) VALUES (" + std::to_string(id) +
                              ", " + std::to_string(at / 5) + ", " + std::to_string(id) +
                              ", 'new')");
    work.inserted.insert(id);
  }
  return work;
}

enum class Inserted { kNone, kAhead, kBehind, kBehindAgainAndAgain };

struct ShapedCase {
  const char* name;
  Walk walk;
  Inserted inserted;
};

TEST(WalkBesideDeletesTest, AWalkGoesOnWhenANewRowTakesTheSlotOfTheRowItStandsOn) {
  // The walk stands first on row 20 forward, row 180 backward (within the range 10..190
  // too); the new row goes 60 rows ahead in the walk's direction, or about ten behind;
  // "again and again" stands every ten rows, each time with a new row behind.
  const Walk by_id{"T_ID"}, by_id_back{"T_ID", false, 0, 0, nullptr, false};
  const Walk in_range{"T_ID", true, 20, 380}, in_range_back{"T_ID", true, 20, 380, nullptr, false};
  const Walk by_group{"T_G"}, by_group_back{"T_G", false, 0, 0, nullptr, false};
  // Filters served by another index than the walk's, by the walk's own, and by none.
  const Walk group_k{"T_G", false, 0, 0, "K > 0"}, group_k_back{"T_G", false, 0, 0, "K > 0", false};
  const Walk k_group{"T_K", false, 0, 0, "GRP >= 0"},
      k_group_back{"T_K", false, 0, 0, "GRP >= 0", false};
  const Walk k_k{"T_K", false, 0, 0, "K > 0"}, k_k_back{"T_K", false, 0, 0, "K > 0", false};
  const Walk id_txt{"T_ID", false, 0, 0, "TXT <> 'x'"},
      id_txt_back{"T_ID", false, 0, 0, "TXT <> 'x'", false};
  // A temporary index made current: each step goes to the first row of the next key. K
  // alone would take t_k; K is unique, so the order is t_k's.
  const Walk by_temporary{.temporary = {"K", "GRP"}},
      by_temporary_back{.forward = false, .temporary = {"K", "GRP"}};
  const std::vector<ShapedCase> cases = {
      {"by index, next, a new row ahead", by_id, Inserted::kAhead},
      {"by index, next, a new row behind", by_id, Inserted::kBehind},
      {"by index, next, again and again", by_id, Inserted::kBehindAgainAndAgain},
      {"by index, prior, a new row ahead", by_id_back, Inserted::kAhead},
      {"by index, prior, a new row behind", by_id_back, Inserted::kBehind},
      {"by index, prior, again and again", by_id_back, Inserted::kBehindAgainAndAgain},
      {"within a range, next, a new row ahead", in_range, Inserted::kAhead},
      {"within a range, next, a new row behind", in_range, Inserted::kBehind},
      {"within a range, next, again and again", in_range, Inserted::kBehindAgainAndAgain},
      {"within a range, prior, a new row ahead", in_range_back, Inserted::kAhead},
      {"within a range, prior, a new row behind", in_range_back, Inserted::kBehind},
      {"within a range, prior, again and again", in_range_back, Inserted::kBehindAgainAndAgain},
      {"non-unique index, next, a new row ahead", by_group, Inserted::kAhead},
      {"non-unique index, next, a new row behind", by_group, Inserted::kBehind},
      {"non-unique index, next, again and again", by_group, Inserted::kBehindAgainAndAgain},
      {"non-unique index, prior, a new row ahead", by_group_back, Inserted::kAhead},
      {"non-unique index, prior, a new row behind", by_group_back, Inserted::kBehind},
      {"non-unique index, prior, again and again", by_group_back, Inserted::kBehindAgainAndAgain},
      {"by t_g filtered on K, next, the row deleted", group_k, Inserted::kNone},
      {"by t_g filtered on K, prior, the row deleted", group_k_back, Inserted::kNone},
      {"by t_g filtered on K, next, a new row ahead", group_k, Inserted::kAhead},
      {"by t_g filtered on K, prior, a new row ahead", group_k_back, Inserted::kAhead},
      {"by t_k filtered on GRP, next, the row deleted", k_group, Inserted::kNone},
      {"by t_k filtered on GRP, prior, the row deleted", k_group_back, Inserted::kNone},
      {"by t_k filtered on GRP, next, a new row ahead", k_group, Inserted::kAhead},
      {"by t_k filtered on GRP, prior, a new row ahead", k_group_back, Inserted::kAhead},
      {"by t_k filtered on K, next, a new row ahead", k_k, Inserted::kAhead},
      {"by t_k filtered on K, prior, a new row ahead", k_k_back, Inserted::kAhead},
      {"by index filtered on TXT, next, a new row ahead", id_txt, Inserted::kAhead},
      {"by index filtered on TXT, prior, a new row ahead", id_txt_back, Inserted::kAhead},
      {"by a temporary index, next, the row deleted", by_temporary, Inserted::kNone},
      {"by a temporary index, prior, the row deleted", by_temporary_back, Inserted::kNone},
      {"by a temporary index, next, a new row ahead", by_temporary, Inserted::kAhead},
      {"by a temporary index, prior, a new row ahead", by_temporary_back, Inserted::kAhead},
  };
  const std::vector<uint8_t> made = MadeFile(CreateShapedFile);
  ASSERT_FALSE(made.empty());
  for (const ShapedCase& c : cases) {
    SCOPED_TRACE(c.name);
    const bool forward = c.walk.forward;
    Stands stands;
    stands.first_id = 2 * (forward ? 20 : 180);
    stands.every = c.inserted == Inserted::kBehindAgainAndAgain ? 10 : 0;
    stands.work = [&c, forward](int32_t round, int32_t stood_id) {
      switch (c.inserted) {
        case Inserted::kNone:
          return DeleteAndInsert(stood_id, 0);
        case Inserted::kAhead:
          return DeleteAndInsert(stood_id, forward ? 80 : 120);
        case Inserted::kBehind:
        case Inserted::kBehindAgainAndAgain:
          break;
      }
      // Behind in every index: in another group than the row stood on, whose new row takes
      // its record ID and so its place among equal groups.
      return DeleteAndInsert(stood_id, forward ? 10 + round : 189 - round);
    };
    const std::set<int32_t> rows =
        c.walk.ranged ? IdsFrom(c.walk.low, c.walk.high, 2) : IdsFrom(2, 2 * kShapedRows, 2);
    ExpectEveryRowThatStayedOnce(WalkBesideOtherTill(made, c.walk, stands, 4 * kShapedRows), rows);
  }
}

// The row the walk stands on is deleted (or a new row takes its record slot), then the walk
// takes another index: the dataset places itself again in the new order from the row it
// stood on, which is gone, and the walk of the new index from its first row sees every row
// that stayed. The copy of the row stood on serves every index, whichever order read it.
// A temporary index is taken the same way as a named one: where a walk goes on from the row
// shown after the switch (`shown`), the dataset shows the row it stood on while that stays,
// else the row after it in the new order (before it, should none follow), or the new row
// that took its slot, and every row from there on in the new order is seen once.
TEST(WalkBesideDeletesTest, AnIndexTakenAfterTheRowStoodOnWasDeletedIsWalkedWhole) {
  const Walk then_k_on{"T_ID", false, 0, 0, nullptr, true, nullptr, "K", false, true};
  const Walk then_k_on_back{"T_ID", false, 0, 0, nullptr, false, nullptr, "K", false, true};
  const Walk then_k_desc_on{"T_ID", false, 0, 0, nullptr, true, nullptr, "K", true, true};
  const Walk then_k_desc_on_back{"T_ID", false, 0, 0, nullptr, false, nullptr, "K", true, true};
  // Descending: ascending on K alone, the table's t_k would serve.
  const Walk then_new_k_desc_on{.index = "T_ID",
                                .then_temporary = "K",
                                .then_descending = true,
                                .then_walks_on = true,
                                .then_temporary_new = true};
  const Walk then_new_k_desc_on_back{.index = "T_ID",
                                     .forward = false,
                                     .then_temporary = "K",
                                     .then_descending = true,
                                     .then_walks_on = true,
                                     .then_temporary_new = true};
  const char* const kNotNew = "TXT <> 'new'";
  const struct {
    const char* name;
    Walk walk;
    int32_t inserted_at;  // 0: none; -1: nothing deleted either
    int32_t shown;        // 0: the walk starts again from the new order's first (last) row
  } cases[] = {
      {"natural order, then by ID", {nullptr, false, 0, 0, nullptr, true, "T_ID"}, 0, 0},
      {"by ID, then by K", {"T_ID", false, 0, 0, nullptr, true, "T_K"}, 0, 0},
      {"by group, then by ID", {"T_G", false, 0, 0, nullptr, true, "T_ID"}, 0, 0},
      {"by K, then natural order", {"T_K", false, 0, 0, nullptr, true, ""}, 0, 0},
      {"by ID backward, then by group", {"T_ID", false, 0, 0, nullptr, false, "T_G"}, 0, 0},
      // The switch reads the slot again and finds the new row, so the dataset shows that
      // row and no step starts from the deleted one: this guards that a re-read slot is taken
      // as it is now, without an error, and that the new order is then walked whole, the new
      // row once. The steps from a deleted row's kept copy are the rows walking on below.
      {"by ID, a new row in the slot, then by K",
       {"T_ID", false, 0, 0, nullptr, true, "T_K"},
       80,
       0},
      {"by ID backward, then by K, the row deleted, on from the row shown",
       {"T_ID", false, 0, 0, nullptr, false, "T_K", nullptr, false, true},
       0,
       362},
      {"by ID, then a temporary index on K, nothing deleted, on from the row shown", then_k_on, -1,
       40},
      {"by ID, then a temporary index on K, the row deleted, on from the row shown", then_k_on, 0,
       42},
      {"by ID backward, then a temporary index on K, the row deleted, on from the row shown",
       then_k_on_back, 0, 362},
      {"by ID, then a temporary index on K, a new row in the slot, on from the row shown",
       then_k_on, 80, 161},
      {"by ID backward, then a temporary index on K, a new row in the slot, on from the row shown",
       then_k_on_back, 80, 161},
      {"by ID, then a temporary index on K descending, the row deleted, on from the row shown",
       then_k_desc_on, 0, 38},
      {"by ID backward, then a temporary index on K descending, the row deleted, on from the row "
       "shown",
       then_k_desc_on_back, 0, 358},
      // The temporary index is made at the switch, after the other process's work: the
      // made index holds the rows as they are now, the new row too.
      {"by ID, then a temporary index on K descending made now, the row deleted, on from the row "
       "shown",
       then_new_k_desc_on, 0, 38},
      {"by ID backward, then a temporary index on K descending made now, the row deleted, on from "
       "the row shown",
       then_new_k_desc_on_back, 0, 358},
      {"by ID, then a temporary index on K descending made now, a new row in the slot, on from "
       "the row shown",
       then_new_k_desc_on, 80, 161},
      {"by ID, then a temporary index on K descending made now, a new row in the slot, from its "
       "first row",
       {.index = "T_ID",
        .then_temporary = "K",
        .then_descending = true,
        .then_temporary_new = true},
       80,
       0},
      {"by ID, then a live query ordered by K descending",
       {.index = "T_ID", .then_live_query = "SELECT ID, K FROM t ORDER BY K DESC"},
       80,
       0},
      // The row read again by its ID is a new row the filter refuses: the dataset places
      // itself from the row it showed, not from the refused one.
      {"by ID filtered on TXT, a new row in the slot refused, then by K, on from the row shown",
       {.index = "T_ID", .filter = kNotNew, .then_index = "T_K", .then_walks_on = true},
       80,
       42},
      {"by ID backward filtered on TXT, a new row in the slot refused, then by K, on from the row "
       "shown",
       {.index = "T_ID",
        .filter = kNotNew,
        .forward = false,
        .then_index = "T_K",
        .then_walks_on = true},
       80,
       362},
      {"by ID filtered on TXT, a new row in the slot refused, then a temporary index on K "
       "descending, on from the row shown",
       {.index = "T_ID",
        .filter = kNotNew,
        .then_temporary = "K",
        .then_descending = true,
        .then_walks_on = true},
       80,
       38},
  };
  const std::vector<uint8_t> made = MadeFile(CreateShapedFile);
  ASSERT_FALSE(made.empty());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Stands stands;
    stands.first_id = 2 * (c.walk.forward ? 20 : 180);
    stands.work = [&c](int32_t, int32_t stood_id) {
      return c.inserted_at < 0 ? OtherWork{} : DeleteAndInsert(stood_id, c.inserted_at);
    };
    const WalkSeen walked = WalkBesideOtherTill(made, c.walk, stands, 4 * kShapedRows);
    std::set<int32_t> rows = IdsFrom(2, 2 * kShapedRows, 2);
    if (c.shown != 0) {
      EXPECT_EQ(walked.shown, c.shown) << "the row shown after the switch";
      // K is ID in every row: the walk goes up the IDs when it goes forward by K ascending.
      const bool up = c.walk.forward != c.walk.then_descending;
      std::erase_if(rows, [&](int32_t id) { return up ? id < c.shown : id > c.shown; });
    }
    ExpectEveryRowThatStayedOnce(walked, rows);
    // The new row, inserted before the switch, belongs to every order taken after it.
    if (c.inserted_at > 0 && c.walk.filter == nullptr) {
      EXPECT_EQ(walked.seen.count(2 * c.inserted_at + 1), 1u) << "the new row was not seen";
    }
  }
}

}  // namespace
}  // namespace vel
