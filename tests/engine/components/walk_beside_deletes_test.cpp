// A walk through a table component in a shared file while another process deletes the
// row it stands on, or rows around it: the walk goes on from where it stood. In natural
// order at the next row of the listing stored now, by index at the next key stored now,
// within a range too; every row that stayed is seen exactly once, no deleted row after its
// delete, and the walk ends. Two real processes on one file: this one walks, a child forked
// before anything is opened deletes (autocommitted statements) when told to.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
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
  components_testing::CreateSmallPageFile(path, kWalkPageSize,
                                          {"CREATE TABLE t (ID INTEGER, TXT CHAR(180))",
                                           "CREATE UNIQUE INDEX t_id ON t (ID)",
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

// A child that waits for a byte on `go`, runs the statements on its own open of the file,
// and answers a byte on `done` (or exits 3 on a failure).
pid_t ForkDeleter(const std::string& path, const std::vector<std::string>& statements, int go,
                  int done) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  int code = 0;
  try {
    char c;
    if (!vel_testing::ReadWithin(go, &c)) _exit(4);
    auto db = components_testing::MakeDatabase(path, true, "OTHER");
    db->Open();
    components_testing::RunStatements("OTHER", statements);
    db->Close();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "deleter: %s\n", e.what());
    code = 3;
  }
  const char c = 'd';
  if (::write(done, &c, 1) != 1) code = 5;
  _exit(code);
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
  // One file made, copied for each case.
  std::vector<uint8_t> made;
  {
    testing::TempPath first;
    std::remove(first.path.c_str());
    CreateWalkFile(first.path);
    made = testing::ReadRaw(first.path);
    ASSERT_FALSE(made.empty());
  }
  for (size_t i = 0; i < cases.size(); ++i) {
    const WalkCase& c = cases[i];
    SCOPED_TRACE(names[i]);
    testing::TempPath tmp;
    testing::WriteRaw(tmp.path, 0, made.data(), static_cast<int64_t>(made.size()));
    std::set<int32_t> gone;
    const std::vector<std::string> statements = DeleteStatements(c.deleted, c.forward, gone);
    int go[2], done[2];
    ASSERT_EQ(::pipe(go), 0);
    ASSERT_EQ(::pipe(done), 0);
    const pid_t deleter = ForkDeleter(tmp.path, statements, go[0], done[1]);
    ASSERT_GT(deleter, 0);

    const int32_t low = c.order == Order::kIndexRange ? 10 : 1;
    const int32_t high = c.order == Order::kIndexRange ? 190 : kWalkRows;
    std::map<int32_t, int32_t> seen;
    std::set<int32_t> seen_after_delete_of_gone;
    std::string error;
    bool deleted = false;
    bool ended = false;
    {
      auto db = components_testing::MakeDatabase(tmp.path, true);
      db->Open();
      TVelTable table;
      table.SetDatabaseName("DB1");
      table.SetTableName("t");
      if (c.order != Order::kNatural) table.SetIndexName("T_ID");
      table.Open();
      try {
        if (c.order == Order::kIndexRange) table.SetRange({Value::Int(low)}, {Value::Int(high)});
        if (c.forward) {
          table.First();
        } else {
          table.Last();
        }
        // Bounded: a walk that hands out rows again and again fails the case, not the run.
        for (int32_t steps = 0; steps < 4 * kWalkRows; ++steps) {
          if (c.forward ? table.Eof() : table.Bof()) {
            ended = true;
            break;
          }
          const int32_t id = table.FieldByName("ID").AsInteger();
          ++seen[id];
          if (deleted && gone.count(id) != 0) seen_after_delete_of_gone.insert(id);
          if (id == kStandAt && !deleted) {
            const char b = 'g';
            ASSERT_EQ(::write(go[1], &b, 1), 1);
            char answer;
            ASSERT_TRUE(vel_testing::ReadWithin(done[0], &answer));
            deleted = true;
          }
          if (c.forward) {
            table.Next();
          } else {
            table.Prior();
          }
        }
      } catch (const std::exception& e) {
        error = e.what();
      }
      table.Close();
    }
    const int status = vel_testing::WaitChild(deleter, 120);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "deleter status " << status;
    for (int fd : {go[0], go[1], done[0], done[1]}) ::close(fd);

    EXPECT_EQ(error, "");
    EXPECT_TRUE(deleted);
    EXPECT_TRUE(ended) << "the walk did not end";
    EXPECT_TRUE(seen_after_delete_of_gone.empty())
        << "a deleted row was handed out: " << *seen_after_delete_of_gone.begin();
    int32_t missing = 0, repeated = 0;
    for (int32_t id = low; id <= high; ++id) {
      const auto it = seen.find(id);
      const int32_t times = it == seen.end() ? 0 : it->second;
      if (times > 1) ++repeated;
      // A row that stayed is seen once; a deleted one at most once, before its delete.
      if (times == 0 && gone.count(id) == 0) ++missing;
    }
    EXPECT_EQ(missing, 0) << "rows that stayed were never seen (" << seen.size() << " seen)";
    EXPECT_EQ(repeated, 0);
  }
}

}  // namespace
}  // namespace vel
