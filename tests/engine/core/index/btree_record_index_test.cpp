/*
 * Checks the record index by running it beside simpler sources of truth. IndexFixture joins a
 * memory page store, a table and one index, and keeps a list of live record IDs; sorting that list
 * with its own comparison gives the order that walks and scans must reproduce. Its Insert and
 * Delete keep table, index and list in step, so tests that call the index directly must allow for
 * the list not changing. Later tests open single nodes to check their shape, damage them to
 * provoke given error codes, or follow pages as they are freed and read ahead.
 */
#include "engine/core/index/btree_record_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/core/index/key_condition.h"
#include "engine/core/base/data_types.h"
#include "engine/core/base/vel_exception.h"
#include "platform/text/thai_collation.h"
#include "tests/engine/core/index/test_store.h"
#include "tests/support/vel_test_util.h"

namespace vel {
namespace {

using testing_support::FieldDesc;
using testing_support::MakeIndexDef;
using testing_support::MemoryPageManager;
using testing_support::MemoryTable;

constexpr int32_t kSession = 0;

using ::vel::testing::NativeErrorOf;

// One table, one index over it, and an independent model of the index order.
class IndexFixture {
 public:
  // The flag lists may be shorter than the list of index fields; a column without a flag counts as
  // ascending and case-sensitive. The flags are kept in columns as well as in the definition, so
  // that the model does not ask the index how it sorts.
  IndexFixture(int32_t page_size, const std::vector<FieldDesc>& fields,
               const std::vector<std::string>& index_fields, const std::vector<bool>& desc = {},
               const std::vector<bool>& no_case = {}, bool unique = false, int32_t header_size = 0)
      : pages(page_size, header_size), table(fields), index(&pages, &table) {
    def = MakeIndexDef(index_fields, desc, no_case, unique);
    for (size_t i = 0; i < index_fields.size(); ++i) {
      Column c;
      c.field = table.Fields().IndexOf(index_fields[i]);
      c.text = table.Fields().GetItem(c.field).StorageType == stString;
      c.descending = i < desc.size() && desc[i];
      c.no_case = i < no_case.size() && no_case[i];
      columns.push_back(c);
    }
    index.CreateIndex(kSession, *def);
    // Remembered at creation so that tests can check that the root never moves to another page
    // while the tree grows and shrinks.
    root = def->RootPage;
  }

  // The record goes into the table first, because the index works over that table and whole
  // records decide where stored keys tie. The ID must not be live already, or the model would list
  // it twice.
  void Insert(const TVelRecordID& id, const std::vector<uint8_t>& record) {
    table.Put(id, record);
    index.InsertRecord(kSession, record.data(), id);
    live.push_back(id);
  }
  // The reverse order of Insert: the index entry goes while its record can still be read. The ID
  // must be live, since erasing the end iterator is undefined. Some callers pass a reference into
  // live itself, such as f.live.back(), so the erase has to stay the last step; after it the
  // reference no longer names the deleted record.
  void Delete(const TVelRecordID& id) {
    index.DeleteRecord(kSession, table.Get(id).data(), id);
    table.Remove(id);
    live.erase(std::find(live.begin(), live.end(), id));
  }

  // The model: whole values column by column, nulls first, then the record ID.
  bool Before(const TVelRecordID& a, const TVelRecordID& b) const {
    const int c = CompareRecords(table.Get(a), table.Get(b), static_cast<int32_t>(columns.size()));
    // The record ID breaks ties between equal keys, which leaves one possible order for any set of
    // live records and lets walks be compared element by element.
    return c != 0 ? c < 0 : a < b;
  }
  // Compares only the first column_count columns, so the same function serves the full order and
  // conditions on a key prefix. Zero means equal on those columns, not the same record.
  int CompareRecords(const std::vector<uint8_t>& ra, const std::vector<uint8_t>& rb,
                     int32_t column_count) const {
    for (int32_t i = 0; i < column_count; ++i) {
      const Column& col = columns[static_cast<size_t>(i)];
      const bool na = IsFieldNull(ra.data(), col.field), nb = IsFieldNull(rb.data(), col.field);
      int r;
      if (na || nb) {
        // Two nulls are equal, and a null comes before a value. The sign is flipped for descending
        // columns only afterwards, so there nulls come last: null against 5 gives -1 ascending and
        // 1 descending.
        r = na == nb ? 0 : (na ? -1 : 1);
      } else {
        const int32_t off = table.Fields().GetItem(col.field).MemoryOffset;
        if (col.text) {
          const char* sa = reinterpret_cast<const char*>(ra.data() + off);
          const char* sb = reinterpret_cast<const char*>(rb.data() + off);
          r = platform::text::ThaiCompare(sa, sb, col.no_case);
        } else {
          int32_t va, vb;
          std::memcpy(&va, ra.data() + off, 4);
          std::memcpy(&vb, rb.data() + off, 4);
          // Subtracting instead would overflow for values far apart and turn the sign round.
          r = va < vb ? -1 : (va > vb ? 1 : 0);
        }
      }
      if (col.descending) r = -r;
      if (r != 0) return r;
    }
    return 0;
  }
  std::vector<TVelRecordID> Expected() const {
    std::vector<TVelRecordID> sorted = live;
    std::sort(sorted.begin(), sorted.end(),
              [this](const TVelRecordID& a, const TVelRecordID& b) { return Before(a, b); });
    return sorted;
  }
  // First and Next return false when there is nothing to stand on, so an empty index yields an
  // empty list. The path carries the position from one step to the next.
  std::vector<TVelRecordID> WalkForward() {
    std::vector<TVelRecordID> out;
    TVelKeyPath path;
    for (bool ok = index.First(kSession, path); ok; ok = index.Next(kSession, path)) {
      out.push_back(index.GetValueAtPath(kSession, path));
    }
    return out;
  }
  std::vector<TVelRecordID> WalkBackward() {
    std::vector<TVelRecordID> out;
    TVelKeyPath path;
    for (bool ok = index.Last(kSession, path); ok; ok = index.Prior(kSession, path)) {
      out.push_back(index.GetValueAtPath(kSession, path));
    }
    // Turned round so that both walks can be compared with the same expected list.
    std::reverse(out.begin(), out.end());
    return out;
  }
  // Collects a whole scan. Only the first call restarts; later ones continue from id, which still
  // holds the entry returned last, and from the shared search state. A null condition scans the
  // full index, and a backward scan returns its entries in descending index order.
  std::vector<TVelRecordID> Scan(const TVelKeyCondition* condition, bool forward) {
    auto state = index.CreateSearchState();
    std::vector<TVelRecordID> out;
    TVelRecordID id;
    bool restart = true;
    while (
        index.ScanNext(kSession, restart, state.get(), id, nullptr, nullptr, condition, forward)) {
      out.push_back(id);
      restart = false;
    }
    return out;
  }
  // Counts the levels on the path to the first entry, so a root with leaves right below it gives
  // 2.
  int32_t Depth() {
    TVelKeyPath path;
    index.First(kSession, path);
    return path.LevelCount();
  }

  struct Column {
    int32_t field = 0;
    bool text = false;
    bool descending = false;
    bool no_case = false;
  };
  // The index is constructed with pointers to pages and table, so both must be declared before it:
  // members are built in this order and destroyed in reverse.
  MemoryPageManager pages;
  MemoryTable table;
  TVelBTreeRecordIndex index;
  std::unique_ptr<TVelIndexDef> def;
  std::vector<Column> columns;
  std::vector<TVelRecordID> live;
  int32_t root = -1;
};

// ---------------------------------------------------------------------------------------
// Randomised operations against the model

struct RandomCase {
  // The cases fill these fields by position, so a new field belongs at the end with a default, as
  // header_size has.
  const char* name;
  int32_t page_size;
  std::vector<std::string> index_fields;
  std::vector<bool> descending;
  std::vector<bool> no_case;
  int32_t header_size = 0;  // 40 on disk pages: nodes start after the page header
};

// The case's name, so a failure and the test list name it readably.
void PrintTo(const RandomCase& c, std::ostream* os) { *os << c.name; }

// Each case supplies its own page size, key columns and sort flags to the one test body below.
class RandomBTreeTest : public ::testing::TestWithParam<RandomCase> {};

TEST_P(RandomBTreeTest, MatchesAMultisetModelThroughInsertsAndDeletes) {
  const RandomCase& rc = GetParam();
  // The table has both columns in every case and only the index definition varies, so the random
  // records can be made the same way throughout.
  IndexFixture f(rc.page_size, {{"I", sqlInteger, 0}, {"S", sqlString, 40}}, rc.index_fields,
                 rc.descending, rc.no_case, false, rc.header_size);
  // A fixed seed makes a failing operation number reproducible. Adding or removing a pick call
  // changes all later draws.
  std::mt19937 rng(12345);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
  // Texts share 20-character stems so that cut keys tie and the records decide.
  const std::vector<std::string> stems = {std::string(20, 'k'), std::string(19, 'k') + "\xE0",
                                          "short", "", std::string(25, 'a')};
  const std::string letters = "aAbBzZ\xA1\xE0";
  // Each column is null about once in ten. The longest text is a 25-character stem plus 3 letters,
  // 28 in all, so the cut to 40 does not shorten it. An empty text is replaced by x, which keeps
  // nulls the only keys without content.
  auto make_record = [&]() {
    auto r = f.table.NewRecord();
    if (pick(10) == 0) {
      f.table.SetNull(r, 0);
    } else {
      f.table.SetInt(r, 0, pick(25));
    }
    if (pick(10) == 0) {
      f.table.SetNull(r, 1);
    } else {
      std::string s = stems[static_cast<size_t>(pick(static_cast<int>(stems.size())))];
      for (int n = pick(4); n > 0; --n) s += letters[static_cast<size_t>(pick(8))];
      if (s.empty()) s = "x";
      f.table.SetText(r, 1, s.substr(0, 40));
    }
    return r;
  };

  int32_t next_page = 0;
  int32_t max_depth = 0;
  const int kOps = 1600;
  for (int op = 0; op < kOps; ++op) {
    // Grow for the first half, then shrink to nothing.
    const bool grow = op < kOps / 2 ? pick(4) != 0 : pick(4) == 0;
    if (grow || f.live.empty()) {
      // Pages 0 to 96 with three slots each allow at most 291 IDs, so IDs come back after their
      // records were deleted and no longer follow the order of insertion. A draw that is still
      // live skips the operation together with its checks.
      const TVelRecordID id{next_page++ % 97, static_cast<uint16_t>(pick(3))};
      if (std::find(f.live.begin(), f.live.end(), id) != f.live.end()) continue;
      f.Insert(id, make_record());
    } else {
      f.Delete(f.live[static_cast<size_t>(pick(static_cast<int>(f.live.size())))]);
    }
    // The structure is checked after every change, so a failure names the operation that caused it
    // and not a later one that stumbled on the damage.
    ASSERT_NO_THROW(f.index.CheckIntegrity(kSession)) << rc.name << " op " << op;
    ASSERT_EQ(f.def->RootPage, f.root);
    max_depth = std::max(max_depth, f.Depth());
    // The full comparison is costly, so it runs at every fortieth operation and at the last four,
    // when few entries may be left.
    if (op % 40 == 0 || op > kOps - 5) {
      const auto expected = f.Expected();
      ASSERT_EQ(f.WalkForward(), expected) << rc.name << " op " << op;
      ASSERT_EQ(f.WalkBackward(), expected) << rc.name << " op " << op;
      // Range scans from a stored key or a fresh one, over a prefix of the columns.
      for (uint8_t kind = 1; kind <= 5; ++kind) {
        // A stored key lands on an existing entry or run of equals; a fresh one often falls
        // between entries, where a seek has to stop at a neighbour.
        const auto key =
            !f.live.empty() && pick(2) == 0
                ? f.table.Get(f.live[static_cast<size_t>(pick(static_cast<int>(f.live.size())))])
                : make_record();
        const auto columns = static_cast<int32_t>(1 + pick(static_cast<int>(f.columns.size())));
        TVelKeyCondition condition;
        condition.kind = kind;
        // The condition only points to the key bytes, so key must live until both scans are done.
        // The cast is needed because the field is not a pointer to const.
        condition.key = const_cast<uint8_t*>(key.data());
        condition.key_field_count = columns;
        std::vector<TVelRecordID> in_range;
        for (const auto& id : expected) {
          // Only the chosen prefix is compared. With one of two columns, kind 1 selects every
          // record sharing the first column, whatever the second holds, and kind 3 must skip that
          // whole group.
          const int c = f.CompareRecords(f.table.Get(id), key, columns);
          const bool holds = kind == 1   ? c == 0
                             : kind == 2 ? c < 0
                             : kind == 3 ? c > 0
                             : kind == 4 ? c <= 0
                                         : c >= 0;
          if (holds) in_range.push_back(id);
        }
        ASSERT_EQ(f.Scan(&condition, true), in_range)
            << rc.name << " op " << op << " kind " << int(kind) << " columns " << columns;
        std::reverse(in_range.begin(), in_range.end());
        ASSERT_EQ(f.Scan(&condition, false), in_range)
            << rc.name << " op " << op << " backward kind " << int(kind);
      }
    }
    // Committing at intervals lets the operations work on pages changed in the current session as
    // well as on pages already committed.
    if (op % 25 == 0) f.pages.CommitSession(kSession);
  }
  while (!f.live.empty()) f.Delete(f.live.back());
  f.index.CheckIntegrity(kSession);
  f.pages.CommitSession(kSession);
  // The loop above could pass on a shallow tree without reaching the harder merges, so the depth
  // seen on the way is checked too.
  EXPECT_GE(max_depth, 3) << "the tree should have grown deep enough for merges across parents";
  EXPECT_EQ(f.pages.LivePages(), 1) << "shrinking back to one leaf frees every other page";
  EXPECT_EQ(f.def->RootPage, f.root);
  EXPECT_TRUE(f.WalkForward().empty());
}

// Page sizes grow with the key width so that a node still holds several entries while the tree
// gets deep. The header case has 168 - 40 = 128 bytes left, the same room as the first case. The
// lambda turns each case name into part of the test name, so names must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Configurations, RandomBTreeTest,
    ::testing::Values(RandomCase{"IntegerKeysSmallPages", 128, {"I"}, {}, {}},
                      RandomCase{"TextThenDescendingInteger", 512, {"S", "I"}, {false, true}, {}},
                      RandomCase{"CaseInsensitiveDescendingText", 384, {"S"}, {true}, {true}},
                      RandomCase{
                          "IntegerThenCaseInsensitiveText", 448, {"I", "S"}, {}, {false, true}},
                      RandomCase{"DiskPagesWithHeader", 168, {"I"}, {true}, {}, 40}),
    [](const ::testing::TestParamInfo<RandomCase>& info) { return info.param.name; });

// ---------------------------------------------------------------------------------------
// Sorted build of an empty tree against the same entries inserted one by one

struct SortedBuildCase {
  const char* name;
  int32_t page_size;
  std::vector<std::string> index_fields;
  std::vector<bool> descending;
  std::vector<bool> no_case;
  // Used twice: as the number of records in the build and as the number of random changes made
  // afterwards.
  int entries;
  int32_t header_size = 0;
};

void PrintTo(const SortedBuildCase& c, std::ostream* os) { *os << c.name; }

class SortedBuildTest : public ::testing::TestWithParam<SortedBuildCase> {};

// Feeds the same records and IDs to two fixtures. In rows each insert goes straight into the tree;
// in sorted the inserts between BeginSortedBuild and FinishSortedBuild are collected and the tree
// is made at the end. Node layouts may differ, so only orders, scans and record numbers are
// compared.
TEST_P(SortedBuildTest, WalksAsTheRowByRowTreeAndStaysSoThroughLaterChanges) {
  const SortedBuildCase& sc = GetParam();
  const std::vector<FieldDesc> fields = {{"I", sqlInteger, 0}, {"T", sqlString, 12}};
  IndexFixture rows(sc.page_size, fields, sc.index_fields, sc.descending, sc.no_case, false,
                    sc.header_size);
  IndexFixture sorted(sc.page_size, fields, sc.index_fields, sc.descending, sc.no_case, false,
                      sc.header_size);
  std::mt19937 rng(777);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
  const std::string letters = "aAbB\xA1\xE0";
  // The fixture supplies the record layout only. Both fixtures have the same fields, so one record
  // serves both. Integers run from -20 to 19, which puts keys on both sides of zero, and texts
  // have 1 to 3 letters.
  auto make_record = [&](IndexFixture& f) {
    auto r = f.table.NewRecord();
    // Few distinct values, so runs of equal keys span nodes and the record IDs order them.
    if (pick(12) == 0) {
      f.table.SetNull(r, 0);
    } else {
      f.table.SetInt(r, 0, pick(40) - 20);
    }
    std::string t;
    for (int n = 1 + pick(3); n > 0; --n) t += letters[static_cast<size_t>(pick(6))];
    f.table.SetText(r, 1, t);
    return r;
  };
  // Record IDs in no particular order, as the pages of a table hand them out.
  std::vector<TVelRecordID> ids;
  // Seven records to a page, each ID used once: i = 15 gives page 2, slot 1. The shuffle then
  // separates insertion order from ID order.
  for (int i = 0; i < sc.entries; ++i) {
    ids.push_back(TVelRecordID{i / 7, static_cast<uint16_t>(i % 7)});
  }
  std::shuffle(ids.begin(), ids.end(), rng);
  // Must come before the first insert, while the tree is empty. From here on the fixture's
  // ordinary Insert is collected instead of being placed in the tree.
  ASSERT_TRUE(sorted.index.BeginSortedBuild(kSession, false));
  for (const TVelRecordID& id : ids) {
    const auto record = make_record(rows);
    rows.Insert(id, record);
    sorted.Insert(id, record);
  }
  ASSERT_TRUE(sorted.index.FinishSortedBuild(kSession, false));
  // Once finished, the index has to leave the collecting state, or the later inserts and deletes
  // would not reach the tree.
  EXPECT_FALSE(sorted.index.CollectsSortedEntries());

  // Compares both trees at one stage. An ASSERT that fails in here leaves only the lambda; the
  // test body carries on with the next stage, and the text in when tells which stage failed.
  const auto same = [&](const char* when) {
    ASSERT_NO_THROW(sorted.index.CheckIntegrity(kSession)) << when;
    ASSERT_EQ(sorted.def->RootPage, sorted.root) << when;
    // The expected order comes from the model of rows. The list in sorted holds the same IDs, so
    // one expectation serves both trees.
    const auto expected = rows.Expected();
    ASSERT_EQ(rows.WalkForward(), expected) << when;
    ASSERT_EQ(sorted.WalkForward(), expected) << when;
    ASSERT_EQ(sorted.WalkBackward(), expected) << when;
    for (uint8_t kind = 1; kind <= 5; ++kind) {
      // The key is usually no stored record's exact copy. All index columns take part here, unlike
      // the prefix scans of the random test.
      const auto key = make_record(rows);
      TVelKeyCondition condition;
      condition.kind = kind;
      condition.key = const_cast<uint8_t*>(key.data());
      condition.key_field_count = static_cast<int32_t>(sc.index_fields.size());
      ASSERT_EQ(sorted.Scan(&condition, true), rows.Scan(&condition, true))
          << when << " kind " << int(kind);
      ASSERT_EQ(sorted.Scan(&condition, false), rows.Scan(&condition, false))
          << when << " backward kind " << int(kind);
    }
    // Record numbers count entries in index order, so they must agree even where the two trees
    // divide their entries among nodes differently.
    for (int i = 0; i < 20 && !rows.live.empty(); ++i) {
      const TVelRecordID id = rows.live[static_cast<size_t>(pick(static_cast<int>(rows.live.size())))];
      ASSERT_EQ(sorted.index.GetRecNo(kSession, id, sorted.table.Get(id).data()),
                rows.index.GetRecNo(kSession, id, rows.table.Get(id).data()))
          << when;
    }
  };
  same("after the build");
  // The built tree splits, merges and shrinks as a grown one does.
  for (int op = 0; op < sc.entries; ++op) {
    // One change in three is a delete, so the tree goes on growing through this loop and shrinks
    // only in the next.
    if (pick(3) == 0 && !rows.live.empty()) {
      // Copied by value, because Delete erases from live, and a reference into that vector would
      // name another record when sorted.Delete runs.
      const TVelRecordID id = rows.live[static_cast<size_t>(pick(static_cast<int>(rows.live.size())))];
      rows.Delete(id);
      sorted.Delete(id);
    } else {
      // The largest build has 1500 entries and so uses pages 0 to 214. Starting at 1000 keeps new
      // IDs clear of those.
      const TVelRecordID id{1000 + op, 0};
      const auto record = make_record(rows);
      rows.Insert(id, record);
      sorted.Insert(id, record);
    }
  }
  same("after inserts and deletes");
  while (!rows.live.empty()) {
    const TVelRecordID id = rows.live.back();
    rows.Delete(id);
    sorted.Delete(id);
  }
  same("emptied");
}

// The first two names follow from the entry size used in the shape tests, 11 bytes in a leaf. A
// 4096-byte page takes (4096 - 18) / 11 = 370 entries, so 40 stay in the root. A 256-byte page
// takes 21, so 120 entries need at least 6 leaves, which one root can address.
INSTANTIATE_TEST_SUITE_P(
    Shapes, SortedBuildTest,
    ::testing::Values(SortedBuildCase{"FitsTheRoot", 4096, {"I"}, {}, {}, 40},
                      SortedBuildCase{"TwoLevels", 256, {"I"}, {}, {}, 120},
                      SortedBuildCase{"ManyLevelsOfSmallPages", 128, {"I"}, {true}, {}, 1500},
                      SortedBuildCase{"TextThenInteger", 384, {"T", "I"}, {true, false},
                                      {true, false}, 900},
                      SortedBuildCase{"DiskPagesWithHeader", 168, {"I", "T"}, {}, {}, 700, 40}),
    [](const ::testing::TestParamInfo<SortedBuildCase>& info) { return info.param.name; });

TEST(SortedBuildLimitsTest, RefusesWhatItCannotBuildAndAnswersUniquenessFromTheCollectedKeys) {
  // A tree that holds an entry, and a key column cut at its limit, are built row by row.
  {
    // A single entry is enough for the refusal; a sorted build starts from an empty tree only.
    IndexFixture f(512, {{"I", sqlInteger, 0}}, {"I"});
    auto r = f.table.NewRecord();
    f.table.SetInt(r, 0, 1);
    f.Insert(TVelRecordID{1, 0}, r);
    EXPECT_FALSE(f.index.BeginSortedBuild(kSession, false));
    IndexFixture cut(512, {{"S", sqlString, 40}}, {"S"});
    EXPECT_FALSE(cut.index.BeginSortedBuild(kSession, false));
    // A unique text key: equal texts can differ in bytes, so the collected keys cannot
    // answer for the tree.
    IndexFixture text(512, {{"T", sqlString, 12}}, {"T"}, {}, {true}, true);
    EXPECT_FALSE(text.index.BeginSortedBuild(kSession, true));
    // The same index accepts the build when the second argument is false, so the refusal depends
    // on having to answer uniqueness questions while collecting.
    EXPECT_TRUE(text.index.BeginSortedBuild(kSession, false));
  }
  IndexFixture f(256, {{"I", sqlInteger, 0}}, {"I"}, {}, {}, true);
  auto make = [&](int v, bool null = false) {
    auto r = f.table.NewRecord();
    if (null) {
      f.table.SetNull(r, 0);
    } else {
      f.table.SetInt(r, 0, v);
    }
    return r;
  };
  ASSERT_TRUE(f.index.BeginSortedBuild(kSession, true));
  // Stores 0, 3, 6 up to 299 * 3 = 897. Each key is asked about before it is inserted, so the
  // answer must follow the growing collection, not the still unbuilt tree.
  for (int i = 0; i < 300; ++i) {
    ASSERT_TRUE(f.index.IsKeyUnique(kSession, make(i * 3).data())) << i;
    f.Insert(TVelRecordID{i, 0}, make(i * 3));
  }
  EXPECT_FALSE(f.index.IsKeyUnique(kSession, make(0).data()));
  // 897 is the last key collected and 898 is no multiple of 3, which checks both answers at the
  // upper end.
  EXPECT_FALSE(f.index.IsKeyUnique(kSession, make(897).data()));
  EXPECT_TRUE(f.index.IsKeyUnique(kSession, make(898).data()));
  // The first null key is unique; after it is inserted below, a second one is not.
  EXPECT_TRUE(f.index.IsKeyUnique(kSession, make(0, true).data()));
  f.Insert(TVelRecordID{400, 0}, make(0, true));
  EXPECT_FALSE(f.index.IsKeyUnique(kSession, make(0, true).data())) << "null repeats null";
  // Passing true makes the build refuse duplicates. The keys here are distinct, with one null
  // among them, so it succeeds.
  ASSERT_TRUE(f.index.FinishSortedBuild(kSession, true));
  EXPECT_EQ(f.WalkForward(), f.Expected());
  EXPECT_FALSE(f.index.IsKeyUnique(kSession, make(897).data())) << "now from the tree";
  EXPECT_TRUE(f.index.IsKeyUnique(kSession, make(1).data()));

  // Refusing duplicates writes nothing; dropping a build leaves the tree empty too.
  IndexFixture g(256, {{"I", sqlInteger, 0}}, {"I"});
  // The second round can begin only if the refused build of the first left the tree empty. The
  // records go straight to the index, not through the fixture, so table and live stay empty.
  for (const bool drop : {false, true}) {
    ASSERT_TRUE(g.index.BeginSortedBuild(kSession, false));
    for (int i = 0; i < 200; ++i) {
      auto r = g.table.NewRecord();
      // Key 7 appears at i = 7 and again at i = 150. The index itself is not declared unique; the
      // duplicate is refused because FinishSortedBuild is told to.
      g.table.SetInt(r, 0, i == 150 ? 7 : i);
      g.index.InsertRecord(kSession, r.data(), TVelRecordID{i, drop ? uint16_t{1} : uint16_t{0}});
    }
    if (drop) {
      g.index.DropSortedBuild();
    } else {
      EXPECT_FALSE(g.index.FinishSortedBuild(kSession, true));
    }
    EXPECT_FALSE(g.index.CollectsSortedEntries());
    EXPECT_EQ(g.WalkForward(), std::vector<TVelRecordID>{});
    EXPECT_NO_THROW(g.index.CheckIntegrity(kSession));
  }
}

// ---------------------------------------------------------------------------------------
// Seeks and range scans

class SeekTest : public ::testing::Test {
 protected:
  // Keys 10, 20, ..., 100 once each, except 50 which holds a run of duplicates that spans
  // several leaves.
  SeekTest() : f(96, {{"I", sqlInteger, 0}}, {"I"}) {
    std::vector<std::pair<int32_t, TVelRecordID>> rows;
    int32_t page = 0;
    for (int32_t v = 10; v <= 100; v += 10) {
      const int copies = v == 50 ? 60 : 1;
      for (int c = 0; c < copies; ++c) rows.push_back({v, TVelRecordID{page++, 0}});
    }
    std::shuffle(rows.begin(), rows.end(), std::mt19937(7));
    for (const auto& [v, id] : rows) {
      auto r = f.table.NewRecord();
      f.table.SetInt(r, 0, v);
      f.Insert(id, r);
    }
  }
  // Reads the integer without looking at the null flag, which is fine for this fixture since none
  // of its rows has a null.
  int32_t ValueOf(const TVelRecordID& id) {
    int32_t v;
    std::memcpy(&v, f.table.Get(id).data() + f.table.Fields().GetItem(0).MemoryOffset, 4);
    return v;
  }
  // States in plain integers what each condition kind means, so the expectation does not depend on
  // how the index compares keys. A kind outside 1 to 5 restricts nothing.
  static bool Holds(uint8_t kind, int32_t v, int32_t key) {
    switch (kind) {
      case 1:
        return v == key;
      case 2:
        return v < key;
      case 3:
        return v > key;
      case 4:
        return v <= key;
      case 5:
        return v >= key;
      default:
        return true;
    }
  }
  std::vector<TVelRecordID> Scan(const TVelKeyCondition* condition, bool forward) {
    return f.Scan(condition, forward);
  }

  IndexFixture f;
};

TEST_F(SeekTest, RangeScansOfEveryKindAndDirectionMatchTheModel) {
  const auto order = f.Expected();
  ASSERT_GE(f.Depth(), 3);
  // Chosen as below all keys, the first key, a gap, the run of duplicates, the last key and above
  // all keys. For 50, kind 3 must skip the whole run and return 5 entries, while kind 4 returns 4
  // + 60 = 64.
  const int32_t probes[] = {5, 10, 15, 50, 100, 105};
  for (uint8_t kind = 1; kind <= 5; ++kind) {
    for (int32_t key : probes) {
      auto key_record = f.table.NewRecord();
      f.table.SetInt(key_record, 0, key);
      TVelKeyCondition condition;
      condition.kind = kind;
      condition.key = key_record.data();
      condition.key_field_count = 1;
      std::vector<TVelRecordID> expected;
      for (const auto& id : order) {
        if (Holds(kind, ValueOf(id), key)) expected.push_back(id);
      }
      EXPECT_EQ(Scan(&condition, true), expected) << "kind " << int(kind) << " key " << key;
      std::reverse(expected.begin(), expected.end());
      EXPECT_EQ(Scan(&condition, false), expected)
          << "backward kind " << int(kind) << " key " << key;
    }
  }
  auto reversed = order;
  std::reverse(reversed.begin(), reversed.end());
  EXPECT_EQ(Scan(nullptr, true), order);
  EXPECT_EQ(Scan(nullptr, false), reversed);
}

// The third argument of ScanNext is the restart flag. When it is false, id is both input and
// output: the scan starts from that entry and its record, then stores the entry it reached.
TEST_F(SeekTest, ScanWithoutRestartContinuesFromTheCursor) {
  const auto order = f.Expected();
  auto key_record = f.table.NewRecord();
  f.table.SetInt(key_record, 0, 50);
  TVelKeyCondition condition;
  condition.kind = sckGreaterOrEqual;
  condition.key = key_record.data();
  condition.key_field_count = 1;
  // Cursor inside the range (on the fifth duplicate of 50): the scan goes on after it.
  const auto first50 = std::find_if(order.begin(), order.end(),
                                    [&](const TVelRecordID& id) { return ValueOf(id) == 50; });
  // With the IDs of this fixture the fifth copy of 50 is on page 8, so the scan must answer with
  // page 9. Finding just the key 50 would not do; the ID has to locate the place within the run.
  const TVelRecordID inside = *(first50 + 4);
  auto state = f.index.CreateSearchState();
  TVelRecordID id = inside;
  ASSERT_TRUE(f.index.ScanNext(kSession, false, state.get(), id, f.table.Get(inside).data(),
                               nullptr, &condition, true));
  EXPECT_EQ(id, *(first50 + 5));
  // Cursor before the range (on 20): the scan begins with the range's first entry.
  const TVelRecordID before = order[1];
  ASSERT_EQ(ValueOf(before), 20);
  auto state2 = f.index.CreateSearchState();
  id = before;
  ASSERT_TRUE(f.index.ScanNext(kSession, false, state2.get(), id, f.table.Get(before).data(),
                               nullptr, &condition, true));
  // The entry after 20 is 30, which the condition excludes, so the scan has to jump to the start
  // of the range instead of taking one step.
  EXPECT_EQ(id, *first50);
  // The state has already served a scan, and restarting on it is an error; Scan in the fixture
  // makes a new state each time. A missing state is an error of its own.
  EXPECT_EQ(NativeErrorOf([&] {
              f.index.ScanNext(kSession, true, state2.get(), id, nullptr, nullptr, &condition,
                               true);
            }),
            20078);
  EXPECT_EQ(NativeErrorOf([&] {
              f.index.ScanNext(kSession, true, nullptr, id, nullptr, nullptr, &condition, true);
            }),
            20077);
}

// The index gives estimates, so the checks use bounds where the exact number may differ. The table
// holds 9 single keys and 60 copies of 50, which makes count 69.
TEST_F(SeekTest, RangeEstimatesStayWithinTheRecordCount) {
  const int64_t count = static_cast<int64_t>(f.live.size());
  auto record = [&](int32_t v) {
    auto r = f.table.NewRecord();
    f.table.SetInt(r, 0, v);
    return r;
  };
  auto r50 = record(50), r105 = record(105), r20 = record(20), r90 = record(90);
  // The condition keeps a pointer into the vector it is given, which is why the records are named
  // variables that outlive it and not temporaries.
  auto condition = [](uint8_t kind, std::vector<uint8_t>& key) {
    auto c = std::make_unique<TVelKeyCondition>();
    c->kind = kind;
    c->key = key.data();
    c->key_field_count = 1;
    return c;
  };
  // A single condition bounds both ends.
  const auto eq50 = condition(sckEqual, r50);
  const int64_t dups = f.index.GetRecordCountInRange(kSession, eq50.get(), nullptr, count);
  EXPECT_GT(dups, 30);
  EXPECT_LE(dups, 60);
  // The same condition in the other argument position must give the same estimate.
  EXPECT_EQ(f.index.GetRecordCountInRange(kSession, nullptr, eq50.get(), count), dups);
  const auto above = condition(sckGreater, r105);
  EXPECT_EQ(f.index.GetRecordCountInRange(kSession, above.get(), nullptr, count), 0);
  const auto from20 = condition(sckGreaterOrEqual, r20);
  const auto to90 = condition(sckLessOrEqual, r90);
  // The upper bound goes first and the lower bound second. The true number from 20 to 90 is 69 - 2
  // = 67, since only 10 and 100 fall outside.
  const int64_t between = f.index.GetRecordCountInRange(kSession, to90.get(), from20.get(), count);
  EXPECT_GE(between, 0);
  EXPECT_LE(between, count);
  EXPECT_GT(between, 40);
}

// ---------------------------------------------------------------------------------------
// Navigation, record numbers, uniqueness

class IntegerIndexTest : public ::testing::Test {
 protected:
  IntegerIndexTest() : f(192, {{"I", sqlInteger, 0}, {"J", sqlInteger, 0}}, {"I"}, {}, {}, false) {}
  // Needs an even n whose half is no multiple of 37; then i * 37 visits each value below n / 2
  // once in each half of the loop. IDs count downwards, so insertion order and ID order disagree:
  // for n = 120, value 0 is inserted at i = 0 as page 120 and at i = 60 as page 60, and the index
  // must list page 60 first.
  void Fill(int n) {
    // Every value twice: equal keys keep record-ID order.
    for (int32_t i = 0; i < n; ++i) {
      auto r = f.table.NewRecord();
      f.table.SetInt(r, 0, (i * 37) % (n / 2));
      f.table.SetInt(r, 1, i);
      f.Insert(TVelRecordID{n - i, 0}, r);
    }
  }
  IndexFixture f;
};

TEST_F(IntegerIndexTest, RecordNumbersFollowIndexOrderAtBothEnds) {
  TVelRecordID id;
  // An empty index has no entry to number, so even 1 is refused, with a code different from the
  // one for a number past the end.
  EXPECT_EQ(NativeErrorOf([&] { f.index.SetRecNo(kSession, id, 1); }), 20074);
  Fill(120);
  const auto order = f.Expected();
  ASSERT_EQ(f.WalkForward(), order);
  // Record numbers start at 1. The two calls are inverses: GetRecNo turns an entry into its
  // number, and SetRecNo puts the entry of that number into id.
  for (size_t i = 0; i < order.size(); ++i) {
    EXPECT_EQ(f.index.GetRecNo(kSession, order[i], f.table.Get(order[i]).data()),
              static_cast<int64_t>(i + 1));
    f.index.SetRecNo(kSession, id, static_cast<int64_t>(i + 1));
    EXPECT_EQ(id, order[i]);
  }
  // The key exists but the ID does not, so a match on the key alone must not count as found.
  EXPECT_EQ(f.index.GetRecNo(kSession, TVelRecordID{999, 0}, f.table.Get(order[0]).data()), -1);
  EXPECT_EQ(NativeErrorOf([&] { f.index.SetRecNo(kSession, id, 121); }), 20075);
}

TEST_F(IntegerIndexTest, GetRecordStepsAndReportsTheEnds) {
  auto buffer = f.table.NewRecord();
  TVelNavigationInfo info;
  info.Mode = grmNext;
  info.BOF = 1;
  info.Buffer = buffer.data();
  f.index.GetRecord(kSession, info, 0, nullptr);
  EXPECT_EQ(info.Result, nrError) << "an empty index at BOF";
  Fill(60);
  const auto order = f.Expected();
  TVelIndexPositionCache cache;
  info = TVelNavigationInfo{};
  info.Mode = grmNext;
  info.BOF = 1;
  info.Buffer = buffer.data();
  std::vector<TVelRecordID> seen;
  for (;;) {
    // The 3 is the change counter stored with the cached position. Passing the same value on each
    // step allows the walk to go on from the cache.
    f.index.GetRecord(kSession, info, 3, &cache);
    if (info.Result != nrOK) break;
    // Each step also loads the record into the buffer, whose key then serves as the starting point
    // when no cache can be used.
    EXPECT_EQ(buffer, f.table.Get(info.RecordID));
    seen.push_back(info.RecordID);
  }
  EXPECT_EQ(seen, order);
  EXPECT_EQ(info.Result, nrEOF);
  EXPECT_EQ(info.EOF_, 1);
  // A stale cache (other change counter) is not used.
  cache.key_path.Clear();
  info = TVelNavigationInfo{};
  info.Mode = grmPrior;
  info.RecordID = order[1];
  info.Buffer = buffer.data();
  buffer = f.table.Get(order[1]);
  // The counter is now 4, so the position has to be found again from the record ID and the buffer.
  // Order[0] comes back, and one more step back reports the beginning.
  f.index.GetRecord(kSession, info, 4, &cache);
  EXPECT_EQ(info.Result, nrOK);
  EXPECT_EQ(info.RecordID, order[0]);
  f.index.GetRecord(kSession, info, 4, &cache);
  EXPECT_EQ(info.Result, nrBOF);
  EXPECT_EQ(info.BOF, 1);
  info.Mode = grmCurrent;
  // The stepping call does not accept the current-record mode and reports it as an error.
  EXPECT_EQ(NativeErrorOf([&] { f.index.GetRecord(kSession, info, 4, nullptr); }), 20053);
}

TEST_F(IntegerIndexTest, UnchangedKeyUpdateTouchesNoPageAndMissingEntriesAreErrors) {
  Fill(40);
  f.pages.CommitSession(kSession);
  const TVelRecordID id = f.live[5];
  auto edited = f.table.Get(id);
  f.table.SetInt(edited, 1, 4242);  // J is not in the key
  f.index.UpdateRecord(kSession, f.table.Get(id).data(), edited.data(), id);
  // No changed page may result when only J differs: removing and reinserting an equal key would
  // write pages for nothing.
  EXPECT_FALSE(f.pages.SessionHasChanges(kSession));
  // Fill(40) produces keys 0 to 19, so 1000 must move the entry to the very end.
  f.table.SetInt(edited, 0, 1000);
  f.index.UpdateRecord(kSession, f.table.Get(id).data(), edited.data(), id);
  // Stored only after UpdateRecord, which is given the old record from the table to find the
  // existing entry.
  f.table.Put(id, edited);
  EXPECT_EQ(f.WalkForward().back(), id);
  f.index.CheckIntegrity(kSession);
  auto ghost = f.table.NewRecord();
  f.table.SetInt(ghost, 0, 7);
  // Key 7 is present in the index, but not with this ID. Both calls must report the missing entry
  // instead of touching one of the records that share the key.
  EXPECT_EQ(NativeErrorOf([&] { f.index.DeleteRecord(kSession, ghost.data(), {500, 0}); }), 20027);
  EXPECT_EQ(NativeErrorOf([&] {
              f.index.UpdateRecord(kSession, ghost.data(), edited.data(), {500, 0});
            }),
            20250);
}

TEST(UniqueIndexTest, UniquenessHoldsForInsertAndUpdate) {
  IndexFixture f(256, {{"I", sqlInteger, 0}, {"S", sqlString, 40}}, {"S"}, {}, {}, true);
  auto make = [&](const std::string& s) {
    auto r = f.table.NewRecord();
    f.table.SetInt(r, 0, 1);
    f.table.SetText(r, 1, s);
    return r;
  };
  // The stored keys are twenty q characters followed by 0 to 29, so they differ only after the
  // twentieth character, where the answer needs the whole text and not just its beginning.
  const std::string stem(20, 'q');
  for (int i = 0; i < 30; ++i) f.Insert(TVelRecordID{i, 0}, make(stem + std::to_string(i)));
  EXPECT_FALSE(f.index.IsKeyUnique(kSession, make(stem + "7").data()));
  EXPECT_TRUE(f.index.IsKeyUnique(kSession, make(stem + "77").data()))
      << "a shared 20-character prefix is not a duplicate";
  EXPECT_TRUE(f.index.IsKeyUnique(kSession, make("other").data()));
  const auto& stored = f.table.Get(TVelRecordID{3, 0});
  auto same_key = stored;
  f.table.SetInt(same_key, 0, 99);
  // The old and new records have the same S and differ only in I, which is not indexed. The
  // record's own entry must not count as a duplicate of itself.
  EXPECT_TRUE(f.index.IsKeyUniqueForUpdate(kSession, stored.data(), same_key.data()));
  // Moving record 3 to the key of record 4 is a conflict, while the ending x is used by no record.
  EXPECT_FALSE(f.index.IsKeyUniqueForUpdate(kSession, stored.data(), make(stem + "4").data()));
  EXPECT_TRUE(f.index.IsKeyUniqueForUpdate(kSession, stored.data(), make(stem + "x").data()));
  // An index that is neither unique nor primary takes any key.
  f.def->IsUnique = false;
  // A second index object opens the existing tree through the changed definition, so the answer
  // turns on the uniqueness flag alone; the key asked about is certainly stored.
  TVelBTreeRecordIndex plain(&f.pages, &f.table);
  plain.OpenIndex(*f.def);
  EXPECT_TRUE(plain.IsKeyUnique(kSession, make(stem + "7").data()));
}

// ---------------------------------------------------------------------------------------
// Node shape, page use and corruption

TEST(BTreeShapeTest, RootSplitKeepsTheRootPageAndWritesSeparators) {
  IndexFixture f(192, {{"I", sqlInteger, 0}}, {"I"});
  // A leaf entry is a 5-byte key and a 6-byte record ID, and 18 bytes of the page hold no entries:
  // 174 / 11 = 15. The loop below inserts 16, one more than fits, which causes exactly one split.
  const int32_t capacity = (192 - 18) / (5 + 6);
  for (int32_t i = 0; i <= capacity; ++i) {
    auto r = f.table.NewRecord();
    f.table.SetInt(r, 0, i * 10);
    f.Insert(TVelRecordID{i, 0}, r);
  }
  TVelBTreeNode root = TVelBTreePage::Open(&f.pages, &f.index.KeyRef(), kSession, f.root);
  ASSERT_TRUE(root->IsRoot());
  ASSERT_FALSE(root->IsLeaf());
  ASSERT_EQ(root->GetCount(), 2);
  const uint8_t* sep0 = root->GetKeyAddress(0);
  // The first separator is written as zeros and is no copy of a key. Only the second one has to
  // equal the first key of its child.
  EXPECT_TRUE(std::all_of(sep0, sep0 + root->GetKeySize(), [](uint8_t b) { return b == 0; }));
  TVelBTreeNode left =
      TVelBTreePage::Open(&f.pages, &f.index.KeyRef(), kSession, root->GetChildPage(0));
  TVelBTreeNode right =
      TVelBTreePage::Open(&f.pages, &f.index.KeyRef(), kSession, root->GetChildPage(1));
  EXPECT_EQ(std::memcmp(root->GetKeyAddress(1), right->GetKeyAddress(0), root->GetKeySize()), 0);
  // The 16 entries are shared out evenly, 8 to the left leaf. The two leaves must also link to
  // each other and end the chain with -1 on both sides.
  EXPECT_EQ(left->GetCount(), (capacity + 1) / 2);
  EXPECT_EQ(left->GetNext(), right->PageNo());
  EXPECT_EQ(right->GetPrevious(), left->PageNo());
  EXPECT_EQ(left->GetPrevious(), -1);
  EXPECT_EQ(right->GetNext(), -1);
}

TEST(BTreeShapeTest, EmptyAndDropGiveBackPages) {
  IndexFixture f(192, {{"I", sqlInteger, 0}}, {"I"});
  for (int32_t i = 0; i < 300; ++i) {
    auto r = f.table.NewRecord();
    f.table.SetInt(r, 0, i);
    f.Insert(TVelRecordID{i, 0}, r);
  }
  f.pages.CommitSession(kSession);
  ASSERT_GT(f.pages.LivePages(), 10);
  // Emptying keeps the root page so the index stays usable, whereas dropping gives back that page
  // as well. Pages are counted after the commit in both cases.
  f.index.EmptyIndex(kSession);
  f.pages.CommitSession(kSession);
  EXPECT_EQ(f.pages.LivePages(), 1);
  TVelKeyPath path;
  EXPECT_FALSE(f.index.First(kSession, path));
  f.index.DropIndex(kSession);
  f.pages.CommitSession(kSession);
  EXPECT_EQ(f.pages.LivePages(), 0);
}

TEST(BTreeShapeTest, EmptyInnerNodeOnReadIsCorruption) {
  IndexFixture f(192, {{"I", sqlInteger, 0}}, {"I"});
  std::vector<uint8_t> probe;
  for (int32_t i = 0; i < 600; ++i) {
    auto r = f.table.NewRecord();
    f.table.SetInt(r, 0, i);
    f.Insert(TVelRecordID{i, 0}, r);
  }
  f.pages.CommitSession(kSession);
  // With three levels, the node at path level 1 lies between root and leaves. In a shallower tree
  // it would be a leaf, where a count of 0 would not have the same meaning.
  ASSERT_GE(f.Depth(), 3);
  TVelKeyPath path;
  ASSERT_TRUE(f.index.First(kSession, path));
  {
    // Empty the first inner node below the root.
    TVelBTreeNode inner =
        TVelBTreePage::Open(&f.pages, &f.index.KeyRef(), kSession, path.At(1).page);
    ASSERT_FALSE(inner->IsLeaf());
    // The root still points to this node, so each descent through it finds no child to follow. A
    // walk, a lookup and the integrity check must all report that instead of answering as if the
    // index were empty.
    inner->SetCount(0);
    inner->MarkDirty();
  }
  EXPECT_EQ(NativeErrorOf([&] { f.index.First(kSession, path); }), 20025);
  const auto& first = f.table.Get(TVelRecordID{0, 0});
  EXPECT_EQ(NativeErrorOf([&] {
              f.index.FindRecord(kSession, {0, 0}, path, first.data());
            }),
            20025);
  EXPECT_EQ(NativeErrorOf([&] { f.index.CheckIntegrity(kSession); }), 20025);
}

// A next link that skips a leaf is one-sided: the leaf it reaches still names the skipped
// leaf as its previous. Every walk along the links notices, in either direction, instead
// of losing the skipped leaf's entries.
TEST(BTreeShapeTest, OneSidedLeafLinkIsReportedByEveryWalk) {
  IndexFixture f(192, {{"I", sqlInteger, 0}}, {"I"});
  for (int32_t i = 0; i < 200; ++i) {
    auto r = f.table.NewRecord();
    f.table.SetInt(r, 0, i);
    f.Insert(TVelRecordID{i, 0}, r);
  }
  f.pages.CommitSession(kSession);
  const std::vector<TVelRecordID> order = f.Expected();
  ASSERT_EQ(f.WalkForward(), order);
  TVelKeyPath path;
  ASSERT_TRUE(f.index.First(kSession, path));
  int32_t first_count = 0;
  int32_t third_leaf_start = 0;
  {
    TVelBTreeNode first =
        TVelBTreePage::Open(&f.pages, &f.index.KeyRef(), kSession, path.Deepest().page);
    TVelBTreeNode second =
        TVelBTreePage::Open(&f.pages, &f.index.KeyRef(), kSession, first->GetNext());
    // A third leaf is needed, or the altered link would simply end the chain.
    ASSERT_NE(second->GetNext(), -1);
    first_count = first->GetCount();
    // The entries of the first two leaves come before the third, so their sum is the zero-based
    // place of its first entry. If both held 8, that would be place 16, which is record number 17.
    third_leaf_start = first_count + second->GetCount();
    // The first leaf now leads to the third, whose previous link still names the second. The node
    // handles end with this block, before the walks begin.
    first->SetNext(second->GetNext());
    first->MarkDirty();
  }
  const TVelRecordID in_third = order[static_cast<size_t>(third_leaf_start)];
  struct Case {
    const char* name;
    std::function<void()> walk;
    int32_t code;
  };
  // The last case and the check after the loop store their result here.
  TVelRecordID id;
  const std::vector<Case> cases = {
      {"forward walk", [&] { f.WalkForward(); }, 20034},
      {"backward walk", [&] { f.WalkBackward(); }, 20033},
      {"record number of an entry past the gap",
       [&] { f.index.GetRecNo(kSession, in_third, f.table.Get(in_third).data()); }, 20033},
      {"position by record number past the gap",
       [&] { f.index.SetRecNo(kSession, id, third_leaf_start + 1); }, 20034},
  };
  // The code tells which direction was being followed: 20034 when going along next links, 20033
  // when going along previous links. Finding a record number gives the second code, so it counts
  // towards the front.
  for (const Case& c : cases) EXPECT_EQ(NativeErrorOf(c.walk), c.code) << c.name;
  // Positions inside the first leaf never follow the damaged link.
  f.index.SetRecNo(kSession, id, first_count);
  EXPECT_EQ(id, order[static_cast<size_t>(first_count - 1)]);
}

TEST(BTreeShapeTest, KeysThatLeaveRoomForFewerThanThreeEntriesAreRefused) {
  MemoryPageManager pages(256);
  MemoryTable table({{"S", sqlString, 120}});
  auto def = MakeIndexDef({"S"});
  // With the 18 bytes that hold no entries taken off, 238 / 109 leaves room for 2 entries; the
  // shorter key used below gives 238 / 69, which is 3.
  def->Columns[0].MaxKeyLength = 100;  // 103-byte key: two entries fit a 256-byte page
  TVelBTreeRecordIndex index(&pages, &table);
  EXPECT_EQ(NativeErrorOf([&] { index.CreateIndex(kSession, *def); }), 20035);
  // A refused creation must leave the definition without a root page, so that the same definition
  // can be corrected and used again.
  EXPECT_EQ(def->RootPage, -1);
  def->Columns[0].MaxKeyLength = 60;  // 63 + 6 bytes: three fit
  index.CreateIndex(kSession, *def);
  EXPECT_NE(def->RootPage, -1);
}

// Bitmap stand-in over dense key-path numbers.
class PathSet : public TVelKeyPathSet {
 public:
  // The radix turns a key path into one number and back. It has to be the index's entries per page
  // wherever these numbers are made or read, or a number would stand for another path.
  explicit PathSet(int32_t radix) : radix_(radix) {}
  bool IsKeyPathIncluded(int32_t, const TVelKeyPath& path) override {
    return numbers.count(path.ToPosition(radix_)) != 0;
  }
  void ExcludeKeyPath(int32_t, const TVelKeyPath& path) override {
    numbers.erase(path.ToPosition(radix_));
  }
  // An ordered set, so going through it yields positions in ascending order; the comparison at the
  // end of the test counts on that being index order.
  std::set<int64_t> numbers;

 private:
  int32_t radix_;
};

TEST_F(IntegerIndexTest, RemoveDuplicateKeysKeepsTheFirstOfEachKey) {
  Fill(80);
  PathSet set(f.index.GetEntriesPerPage());
  TVelKeyPath path;
  std::vector<int32_t> kept_values;
  // Include every entry but those of key 3.
  for (bool ok = f.index.First(kSession, path); ok; ok = f.index.Next(kSession, path)) {
    const TVelRecordID id = f.index.GetValueAtPath(kSession, path);
    int32_t v;
    std::memcpy(&v, f.table.Get(id).data() + f.table.Fields().GetItem(0).MemoryOffset, 4);
    // Fill(80) gives the values 0 to 39 twice each. Leaving out both entries of 3 puts 78
    // positions into the set; an entry outside it must neither be kept nor be added.
    if (v != 3) set.numbers.insert(path.ToPosition(f.index.GetEntriesPerPage()));
    // Equal keys are neighbours in the walk, so comparing with the last value is enough to list
    // each one once. That makes 39 values.
    if (v != 3 && (kept_values.empty() || kept_values.back() != v)) kept_values.push_back(v);
  }
  // Works on the set only: the second entry of each key is taken out through ExcludeKeyPath, and
  // the index keeps all its entries.
  f.index.RemoveDuplicateKeys(kSession, &set);
  std::vector<int32_t> left;
  for (int64_t n : set.numbers) {
    TVelKeyPath p;
    p.FromPosition(n, f.index.GetEntriesPerPage());
    const TVelRecordID id = f.index.GetRecordIDAtPath(kSession, p);
    int32_t v;
    std::memcpy(&v, f.table.Get(id).data() + f.table.Fields().GetItem(0).MemoryOffset, 4);
    left.push_back(v);
  }
  EXPECT_EQ(left, kept_values);
  EXPECT_EQ(NativeErrorOf([&] { f.index.RemoveDuplicateKeys(kSession, nullptr); }), 20076);
}

}  // namespace
}  // namespace vel

namespace vel {
namespace {

// An inner node whose neighbours are full cannot merge: it loses child after child and at
// last its only child. It must then leave the tree instead of staying as an empty node.
TEST(BTreeShapeTest, InnerNodeThatLosesItsLastChildLeavesTheTree) {
  IndexFixture f(128, {{"I", sqlInteger, 0}}, {"I"});
  auto insert = [&](int32_t v) {
    auto r = f.table.NewRecord();
    f.table.SetInt(r, 0, v);
    f.Insert(TVelRecordID{v, 0}, r);
  };
  // Steps of 1000 leave free keys between any two neighbours, which the filling loop below needs
  // to split chosen leaves. The value doubles as the record's page number, so IDs stay unique.
  for (int32_t i = 0; i < 200; ++i) insert(i * 1000);
  ASSERT_EQ(f.Depth(), 3);
  auto open = [&](int32_t page) {
    return TVelBTreePage::Open(&f.pages, &f.index.KeyRef(), kSession, page);
  };
  // Reads the root anew on each call, as its children change while the test goes on.
  auto child_of_root = [&](int32_t position) { return open(f.root)->GetChildPage(position); };
  ASSERT_GE(open(f.root)->GetCount(), 4);
  // Three neighbouring inner nodes: the middle one will lose its children, and the outer two have
  // to be full so that it cannot merge with them. At least four children of the root leave another
  // one beside them.
  const int32_t a = child_of_root(0), p = child_of_root(1), b = child_of_root(2);
  // Inner entries are a 5-byte key and a 4-byte page number, so 110 / 9 = 12 children fill a node.
  const int32_t capacity = (128 - 18) / (5 + 4);
  // Fill A and B to capacity by splitting their first leaves with keys just above the
  // leaf's first key.
  for (int32_t node : {a, b}) {
    int32_t next_key = 0;
    {
      TVelBTreeNode n = open(node);
      TVelBTreeNode leaf = open(n->GetChildPage(0));
      // The integer starts one byte into the stored key, so the copy skips that byte.
      std::memcpy(&next_key, leaf->GetKeyAddress(0) + 1, 4);
    }
    while (open(node)->GetCount() < capacity) insert(++next_key);
  }
  ASSERT_EQ(open(a)->GetCount(), capacity);
  ASSERT_EQ(open(b)->GetCount(), capacity);
  // Every key under P, in order.
  std::vector<TVelRecordID> under_p;
  {
    TVelKeyPath path;
    // The IDs are collected first and deleted afterwards, because deleting during the walk would
    // change the nodes the path stands on. Level 1 of the path is the inner node, the tree having
    // three levels.
    for (bool ok = f.index.First(kSession, path); ok; ok = f.index.Next(kSession, path)) {
      if (path.At(1).page == p) under_p.push_back(f.index.GetValueAtPath(kSession, path));
    }
  }
  ASSERT_FALSE(under_p.empty());
  for (const TVelRecordID& id : under_p) {
    f.Delete(id);
    // Checked after each delete, so that a node left without children is caught at the moment it
    // appears.
    ASSERT_NO_THROW(f.index.CheckIntegrity(kSession));
  }
  EXPECT_EQ(f.WalkForward(), f.Expected());
  TVelBTreeNode root = open(f.root);
  for (int32_t i = 0; i < root->GetCount(); ++i) EXPECT_NE(root->GetChildPage(i), p);
  // Leaving the parent is not enough: the neighbours on the same level must be joined to each
  // other as well.
  EXPECT_EQ(open(a)->GetNext(), b) << "the level list skips the removed node";
  EXPECT_EQ(open(b)->GetPrevious(), a);
}

}  // namespace
}  // namespace vel

namespace vel {
namespace {

// A forward walk names the leaves it goes to next, from the parent's list, to a store that
// reads ahead: each run starts at the leaf the step goes to and holds the leaves after it in
// the walk's order, ascending and within the store's span; the walk sees every entry.
TEST(LeafReadAheadTest, AForwardWalkNamesTheNextLeavesFromTheirParent) {
  const struct {
    const char* name;
    bool ascending;
    int32_t span;
  } cases[] = {{"keys in order, wide span", true, 64},
               {"keys in order, narrow span", true, 3},
               {"keys at random", false, 64}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    IndexFixture f(192, {{"I", sqlInteger, 0}}, {"I"});
    std::mt19937 random(5);
    for (int32_t i = 0; i < 600; ++i) {
      auto r = f.table.NewRecord();
      // Keys in order add leaves at the right end, while random keys split leaves all over the
      // tree, so the walk meets page numbers that go down as well as up.
      f.table.SetInt(r, 0, c.ascending ? i : static_cast<int32_t>(random() % 100000));
      f.Insert(TVelRecordID{i + 1, 0}, r);
    }
    // Set only when the tree is complete. The total checked below holds only if runs contains this
    // walk's requests and nothing else.
    f.pages.ahead_span = c.span;
    std::vector<TVelRecordID> walked;
    std::vector<int32_t> leaves;
    TVelKeyPath path;
    for (bool ok = f.index.First(kSession, path); ok; ok = f.index.Next(kSession, path)) {
      walked.push_back(f.index.GetValueAtPath(kSession, path));
      // The path stays on one page for several entries, so a page is noted only when it changes.
      // The result is the leaves in the order of the walk.
      if (leaves.empty() || leaves.back() != path.Deepest().page) {
        leaves.push_back(path.Deepest().page);
      }
    }
    EXPECT_EQ(walked, f.Expected());
    ASSERT_GT(leaves.size(), 20u);
    ASSERT_FALSE(f.pages.runs.empty());
    size_t covered = 0;
    for (const std::vector<int32_t>& run : f.pages.runs) {
      auto at = std::find(leaves.begin(), leaves.end(), run.front());
      ASSERT_NE(at, leaves.end());
      // Keeps the comparison that follows from reading beyond the last leaf.
      ASSERT_LE(run.size(), static_cast<size_t>(leaves.end() - at));
      EXPECT_TRUE(std::equal(run.begin(), run.end(), at)) << "the next leaves of the walk";
      EXPECT_TRUE(std::is_sorted(run.begin(), run.end()));
      // With a span of 3, pages 10, 11 and 12 fit in one run since 12 - 10 is 2, and page 13 must
      // start another.
      EXPECT_LT(run.back() - run.front(), c.span);
      covered += run.size();
    }
    // Every leaf after the first is named once, when the walk first needs it.
    EXPECT_EQ(covered, leaves.size() - 1);
    if (c.ascending && c.span == 64) {
      // With neighbouring page numbers and a wide span, one request should cover more than four
      // leaves on average; otherwise reading ahead would gain little.
      EXPECT_LT(f.pages.runs.size(), leaves.size() / 4);
    }
  }
}

TEST(BTreeShapeTest, RebuildGivesAFreshEmptyTree) {
  IndexFixture f(128, {{"I", sqlInteger, 0}}, {"I"});
  for (int32_t i = 0; i < 100; ++i) {
    auto r = f.table.NewRecord();
    f.table.SetInt(r, 0, i);
    f.Insert(TVelRecordID{i, 0}, r);
  }
  f.pages.CommitSession(kSession);
  // Gives an empty tree and does not refill it: the records remain in the table and in live, but
  // no entry is left.
  f.index.RebuildIndex(kSession);
  f.pages.CommitSession(kSession);
  EXPECT_EQ(f.pages.LivePages(), 1);
  EXPECT_NE(f.index.RootPage(), -1);
  TVelKeyPath path;
  EXPECT_FALSE(f.index.First(kSession, path));
  // Goes straight to the index, because the fixture's Insert would add each ID to live a second
  // time, and to the very vector this loop is reading.
  for (const TVelRecordID& id : f.live) f.index.InsertRecord(kSession, f.table.Get(id).data(), id);
  EXPECT_EQ(f.WalkForward(), f.Expected());
}

// Wide text columns are cut in characters through the collation as well, and ties of the
// stored prefixes go to the records.
TEST(WideKeyTest, WideTextKeysOrderAsTheWholeTexts) {
  IndexFixture f(256, {{"W", sqlWideString, 30}}, {"W"});
  // Clears the null flag and copies the UTF-16 units straight into the field. The longest text
  // here has 13 units, well within the 30 of the column.
  auto make = [&](const std::u16string& text) {
    auto r = f.table.NewRecord();
    SetFieldNull(r.data(), 0, false);
    std::memcpy(r.data() + f.table.Fields().GetItem(0).MemoryOffset, text.data(), text.size() * 2);
    return r;
  };
  // Nine equal characters put the first difference of two of the texts at character 10. The two
  // texts starting with b agree for ten characters and differ from the eleventh.
  const std::u16string stem(9, u'a');
  // Character 10 is a Thai leading vowel (U+0E40) before KO KAI (U+0E01); the other text has
  // KHO KHAI (U+0E02) there.
  const std::vector<std::u16string> texts = {stem + u"\u0E40\u0E01zz", stem + u"\u0E02aa",
                                             std::u16string(10, u'b') + u"one",
                                             std::u16string(10, u'b') + u"two", u"short"};
  int32_t n = 0;
  for (const auto& t : texts) f.Insert(TVelRecordID{n++, 0}, make(t));
  f.index.CheckIntegrity(kSession);
  std::vector<TVelRecordID> expected = f.live;
  std::sort(expected.begin(), expected.end(), [&](const TVelRecordID& a, const TVelRecordID& b) {
    // IDs were numbered in the order of texts, so the page number is the place of the text in that
    // list. All five texts differ, so no tie has to be broken by ID.
    const auto& ta = texts[static_cast<size_t>(a.page)];
    const auto& tb = texts[static_cast<size_t>(b.page)];
    return platform::text::ThaiCompareWide(ta, tb, false) < 0;
  });
  EXPECT_EQ(f.WalkForward(), expected);
  for (const TVelRecordID& id : f.live) {
    TVelKeyPath path;
    // A lookup has to come down to the same place as the insert did, also for keys whose stored
    // beginnings are equal.
    EXPECT_TRUE(f.index.FindRecord(kSession, id, path, f.table.Get(id).data()));
  }
}

}  // namespace
}  // namespace vel

namespace vel {
namespace {

TEST(PositionCacheTest, GetRecordStepsFromTheCacheOnlyWhileTheCounterMatches) {
  IndexFixture f(128, {{"I", sqlInteger, 0}}, {"I"});
  for (int32_t i = 0; i < 50; ++i) {
    auto r = f.table.NewRecord();
    // Only even keys from 0 to 98 are stored, so a search for 1 can find no entry.
    f.table.SetInt(r, 0, i * 2);
    f.Insert(TVelRecordID{i, 0}, r);
  }
  TVelIndexPositionCache cache;
  auto buffer = f.table.NewRecord();
  TVelNavigationInfo info;
  info.Mode = grmNext;
  info.BOF = 1;
  info.Buffer = buffer.data();
  // Steps from the beginning to the first entry and leaves its position in the cache under counter
  // 11.
  f.index.GetRecord(kSession, info, 11, &cache);
  ASSERT_EQ(info.Result, nrOK);
  ASSERT_EQ(info.RecordID, (TVelRecordID{0, 0}));
  // A buffer whose key is not the record's: only the cache can find the entry.
  auto wrong = f.table.NewRecord();
  f.table.SetInt(wrong, 0, 1);
  info.Buffer = wrong.data();
  info.Mode = grmNext;
  f.index.GetRecord(kSession, info, 11, &cache);
  EXPECT_EQ(info.Result, nrOK);
  EXPECT_EQ(info.RecordID, (TVelRecordID{1, 0}));
  // The step before loaded the found record into this buffer, so the key that matches nothing has
  // to be written again.
  f.table.SetInt(wrong, 0, 1);
  // With counter 12 the position must be searched for by key 1 and the current ID, and no such
  // entry exists.
  f.index.GetRecord(kSession, info, 12, &cache);
  EXPECT_EQ(info.Result, nrError) << "a cache of another change counter is not used";
}

}  // namespace
}  // namespace vel
