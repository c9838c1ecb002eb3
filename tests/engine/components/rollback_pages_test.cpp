// A transaction that is rolled back leaves nothing of itself in memory or in the file: every
// kind of page it changed (record pages, index leaves and inner pages through splits,
// merges and key moves, pages it freed, BLOB and memo pages, new pages and with them the
// free-space maps) reads as committed afterwards, in the same process, after a later commit
// of that process, and in another process that opens the file afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "engine/components/query/query.h"
#include "engine/components/table.h"
#include "tests/engine/components/components_test_support.h"
#include "tests/engine/components/peer_process.h"

namespace vel {
namespace {

namespace pd = platform::dataset;
using components_testing::MakeDatabase;
using components_testing::Peer;
using components_testing::Value;

struct Row {
  std::string name;
  double amount = 0;
  std::string note;
  std::string pic;
  bool operator==(const Row&) const = default;
};
using Rows = std::map<int32_t, Row>;

constexpr int32_t kRows = 4096;

// Rows with text keys long enough for a deep name index, repeated amounts and BLOBs of one
// to three pages.
Row MakeRow(int32_t id) {
  Row r;
  char name[48];
  std::snprintf(name, sizeof name, "customer %07d of the shop", (id * 7919) % 1000003);
  r.name = name;
  r.amount = (id % 97) * 1.25;
  r.note = "note " + std::to_string(id);
  r.pic.assign(static_cast<size_t>(id % 50 == 0 ? 9000 : 100 + id % 300),
               static_cast<char>('a' + id % 26));
  return r;
}

void DefineTable(TVelTable& t) {
  t.SetTableName("T");
  t.FieldDefs().Clear();
  t.FieldDefs().Add("ID", pd::ftInteger, 0, true);
  t.FieldDefs().Add("NAME", pd::ftString, 40);
  t.FieldDefs().Add("AMOUNT", pd::ftFloat);
  t.FieldDefs().Add("NOTE", pd::ftMemo);
  t.FieldDefs().Add("PIC", pd::ftBlob);
  t.IndexDefs().Clear();
  t.IndexDefs().Add("BY_ID", "ID", pd::ixUnique);
  t.IndexDefs().Add("BY_NAME", "NAME", pd::ixDescending);
  t.IndexDefs().Add("BY_AMOUNT", "AMOUNT;ID", 0);
}

void Insert(TVelTable& t, int32_t id, const Row& r) {
  t.InsertRecord({Value::Int(id), Value::Text(r.name), Value::Float(r.amount),
                  Value::Text(r.note), Value::Bytes(r.pic)});
}

void ExecStatement(const std::string& text) {
  TVelQuery q;
  q.SetDatabaseName("DB1");
  q.SQL().SetText(text);
  q.ExecSQL();
}

std::string Describe(const char* where, int32_t id, const char* what) {
  return std::string(where) + ": id " + std::to_string(id) + " " + what;
}

// The first way in which the records or a walk of an index differ from the expected rows
// ("" when none): the records in their own order with every value, every index walked whole
// (its rows' keys, and its order where the key is numeric), and the ID index searched in
// ranges from its root.
std::string Mismatch(const Rows& expected) {
  TVelTable t;
  t.SetDatabaseName("DB1");
  t.SetTableName("T");
  auto read = [&](const char* where, std::vector<int32_t>& ids, bool blobs) -> std::string {
    for (t.First(); !t.Eof(); t.Next()) {
      const int32_t id = t.FieldByName("ID").AsInteger();
      ids.push_back(id);
      auto it = expected.find(id);
      if (it == expected.end()) return Describe(where, id, "is not expected");
      Row got{t.FieldByName("NAME").AsString(), t.FieldByName("AMOUNT").AsFloat(),
              it->second.note, it->second.pic};
      if (blobs) {
        got.note = t.FieldByName("NOTE").AsString();
        got.pic = t.FieldByName("PIC").AsString();
      }
      if (!(got == it->second)) return Describe(where, id, "has other values");
    }
    return {};
  };
  auto same_ids = [&](const char* where, std::vector<int32_t> ids) -> std::string {
    std::sort(ids.begin(), ids.end());
    if (std::adjacent_find(ids.begin(), ids.end()) != ids.end()) {
      return std::string(where) + ": an id twice";
    }
    auto want = expected.begin();
    for (int32_t id : ids) {
      if (want == expected.end() || want->first != id) {
        return Describe(where, want == expected.end() ? id : want->first, "missing or extra");
      }
      ++want;
    }
    if (want != expected.end()) return Describe(where, want->first, "missing");
    return {};
  };

  t.Open();
  std::vector<int32_t> ids;
  if (std::string m = read("records", ids, true); !m.empty()) return m;
  if (std::string m = same_ids("records", ids); !m.empty()) return m;
  t.Close();

  for (const char* index : {"BY_ID", "BY_NAME", "BY_AMOUNT"}) {
    t.SetIndexName(index);
    t.Open();
    std::vector<int32_t> walked;
    if (std::string m = read(index, walked, false); !m.empty()) return m;
    if (std::string m = same_ids(index, walked); !m.empty()) return m;
    const std::string by = index;
    for (size_t k = 1; k < walked.size(); ++k) {
      const Row& a = expected.at(walked[k - 1]);
      const Row& b = expected.at(walked[k]);
      const bool ordered =
          by == "BY_ID"       ? walked[k - 1] < walked[k]
          : by == "BY_AMOUNT" ? a.amount < b.amount ||
                                    (a.amount == b.amount && walked[k - 1] < walked[k])
                              : true;
      if (!ordered) return Describe(index, walked[k], "out of order");
    }
    t.Close();
  }

  t.SetIndexName("BY_ID");
  t.Open();
  for (int32_t low = 0; low <= expected.rbegin()->first; low += 64) {
    t.SetRange({Value::Int(low)}, {Value::Int(low + 63)});
    std::vector<int32_t> found;
    for (t.First(); !t.Eof(); t.Next()) found.push_back(t.FieldByName("ID").AsInteger());
    std::vector<int32_t> want;
    for (auto it = expected.lower_bound(low); it != expected.end() && it->first <= low + 63; ++it) {
      want.push_back(it->first);
    }
    if (found != want) return Describe("range from", low, "differs");
  }
  return {};
}

// Changes every kind of page of the table inside a transaction that is then rolled back.
void ChangeEverythingAndRollBack(TVelDatabase& db) {
  db.StartTransaction();
  // Whole leaves emptied and merged away, with their record, memo and BLOB pages freed.
  ExecStatement("DELETE FROM T WHERE ID >= 400 AND ID < 3600");
  // Keys moved inside and between leaves, and a text key changed on many rows.
  ExecStatement("UPDATE T SET ID = ID + 1 WHERE ID >= 6000 AND ID < 6400");
  ExecStatement("UPDATE T SET NAME = 'moved', AMOUNT = AMOUNT + 1000 WHERE ID >= 7000 AND ID < 7600");
  TVelTable t;
  t.SetDatabaseName("DB1");
  t.SetTableName("T");
  t.SetIndexName("BY_ID");
  t.Open();
  // BLOBs grown to more pages, others dropped.
  for (int32_t id = 4000; id < 4400; id += 2) {
    ASSERT_TRUE(t.Locate("ID", {Value::Int(id)}, {}));
    t.Edit();
    if (id % 4 == 0) {
      t.FieldByName("PIC").SetValue(Value::Bytes(std::string(20000, 'z')));
    } else {
      t.FieldByName("PIC").SetValue(Value::Null());
      t.FieldByName("NOTE").SetValue(Value::Null());
    }
    t.Post();
  }
  // New rows past the end: leaves and inner pages split, pages allocated from the maps.
  for (int32_t id = 2 * kRows; id < 2 * kRows + 3000; ++id) Insert(t, id, MakeRow(id));
  t.Close();
  db.Rollback();
}

struct RollbackCase {
  const char* name;
  bool multi_user;
};
void PrintTo(const RollbackCase& c, std::ostream* os) { *os << c.name; }

class RollbackPagesTest : public ::testing::TestWithParam<RollbackCase> {};

TEST_P(RollbackPagesTest, EveryIndexWalkMatchesTheRecordsAfterARollbackAndTheNextCommit) {
  const bool multi_user = GetParam().multi_user;
  testing::TempPath tmp;
  std::remove(tmp.path.c_str());
  Rows expected;
  for (int32_t id = 0; id < 2 * kRows; id += 2) expected[id] = MakeRow(id);
  Rows after_commit = expected;
  for (int32_t id = 7; id < 2 * kRows; id += 16) after_commit[id] = MakeRow(id);

  // The other process opens the file once this one has committed after the rollback.
  Peer peer;
  peer.Start([&] {
    if (peer.Wait() != 'c') return 3;
    auto db = MakeDatabase(tmp.path, multi_user);
    db->Open();
    const std::string m = Mismatch(after_commit);
    if (!m.empty()) std::fprintf(stderr, "other process: %s\n", m.c_str());
    db->Close();
    return m.empty() ? 0 : 4;
  });

  {
    auto setup = MakeDatabase(tmp.path, false, "SETUP");
    setup->CreateDatabase();
    setup->Open();
    TVelTable t;
    t.SetDatabaseName("SETUP");
    DefineTable(t);
    t.CreateTable();
    t.Open();
    setup->StartTransaction();
    for (const auto& [id, row] : expected) Insert(t, id, row);
    setup->Commit();
  }

  auto db = MakeDatabase(tmp.path, multi_user);
  db->Open();
  ASSERT_EQ(Mismatch(expected), "");
  ChangeEverythingAndRollBack(*db);
  EXPECT_EQ(Mismatch(expected), "") << "after the rollback";

  // A later commit that touches every leaf of every index.
  {
    TVelTable t;
    t.SetDatabaseName("DB1");
    t.SetTableName("T");
    t.Open();
    db->StartTransaction();
    for (int32_t id = 7; id < 2 * kRows; id += 16) Insert(t, id, after_commit.at(id));
    db->Commit();
  }
  EXPECT_EQ(Mismatch(after_commit), "") << "after the next commit";
  // A single-user file is the other process's only once this one has closed it.
  if (!multi_user) db->Close();
  peer.Signal('c');
  EXPECT_EQ(peer.Join(), 0) << "the other process found a difference (its message above)";
}

INSTANTIATE_TEST_SUITE_P(Files, RollbackPagesTest,
                         ::testing::Values(RollbackCase{"SingleUser", false},
                                           RollbackCase{"MultiUser", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vel
