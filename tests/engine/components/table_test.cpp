// The program's query-less cycle through the components: a database component on a file,
// a table component creating, filling, editing and searching a table.
#include "engine/components/table.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/components/engine_error.h"
#include "engine/core/base/vel_exception.h"
#include "tests/engine/components/components_test_support.h"

namespace vel {
namespace {

using components_testing::Value;
using platform::dataset::TDataSetState;

class TableTest : public components_testing::ShopTest {
 protected:
  void Add(const std::string& no, const std::string& name, double credit) {
    table.Append();
    table.FieldByName("CUST_NO").SetAsString(no);
    table.FieldByName("NAME").SetAsString(name);
    table.FieldByName("CREDIT").SetAsCurrency(credit);
    table.Post();
  }
  std::vector<std::string> Column(const std::string& field) {
    std::vector<std::string> out;
    table.First();
    while (!table.Eof()) {
      out.push_back(table.FieldByName(field).AsString());
      table.Next();
    }
    return out;
  }
};

TEST_F(TableTest, InsertEditDeleteAndReopen) {
  table.Open();
  EXPECT_TRUE(table.IsEmpty());
  Add("C1", "สมชาย", 100);
  Add("C2", "Alice", 250.5);
  Add("C3", "Bob", 0);
  EXPECT_EQ(table.RecordCount(), 3);
  ASSERT_TRUE(table.Locate("CUST_NO", {Value::Text("C2")}, {}));
  table.Edit();
  table.FieldByName("NAME").SetAsString("Alicia");
  table.Post();
  ASSERT_TRUE(table.Locate("CUST_NO", {Value::Text("C3")}, {}));
  table.Delete();
  table.Close();

  table.Open();
  EXPECT_EQ(Column("NAME"), (std::vector<std::string>{"สมชาย", "Alicia"}));
  EXPECT_EQ(Column("CREDIT"), (std::vector<std::string>{"100", "250.5"}));
  // The autoinc numbers the rows in insert order, per session.
  EXPECT_EQ(Column("ID"), (std::vector<std::string>{"1", "2"}));
}

TEST_F(TableTest, MemoAndPictureSurviveEditsOfOtherFields) {
  const std::string picture("\x89PNG\0\x01\x02 picture bytes", 22);
  table.Open();
  table.Append();
  table.FieldByName("CUST_NO").SetAsString("C1");
  table.FieldByName("NOTE").SetAsString("ลูกค้าประจำ");
  {
    auto s = table.CreateBlobStream(table.FieldByName("PICTURE"), platform::dataset::bmWrite);
    s->Write(picture.data(), static_cast<int32_t>(picture.size()));
  }
  table.Post();
  table.Edit();
  table.FieldByName("NAME").SetAsString("changed");
  table.Post();
  table.Close();
  table.Open();
  EXPECT_EQ(table.FieldByName("NOTE").AsString(), "ลูกค้าประจำ");
  EXPECT_EQ(table.FieldByName("PICTURE").GetValue(), Value::Bytes(picture));
  // A read stream closed without writing leaves the value; a write stream starts empty.
  table.Edit();
  { auto r = table.CreateBlobStream(table.FieldByName("NOTE"), platform::dataset::bmRead); }
  {
    auto w = table.CreateBlobStream(table.FieldByName("PICTURE"), platform::dataset::bmWrite);
    EXPECT_EQ(w->GetSize(), 0);
    w->Write("new", 3);
  }
  table.Post();
  EXPECT_EQ(table.FieldByName("NOTE").AsString(), "ลูกค้าประจำ");
  EXPECT_EQ(table.FieldByName("PICTURE").AsString(), "new");
}

TEST_F(TableTest, BlobWriteOutsideEditAndOnReadOnlyDatasetIsRefused) {
  table.Open();
  Add("C1", "A", 1);
  EXPECT_THROW(table.CreateBlobStream(table.FieldByName("NOTE"), platform::dataset::bmWrite),
               EVelException);
  table.Close();
  table.SetReadOnly(true);
  table.Open();
  try {
    table.CreateBlobStream(table.FieldByName("NOTE"), platform::dataset::bmWrite);
    FAIL();
  } catch (const EVelException& e) {
    EXPECT_EQ(e.NativeError(), 10107);
  }
}

TEST_F(TableTest, LocateAndLookup) {
  table.Open();
  Add("C1", "ABC", 1);
  Add("C2", "ABD", 2);
  Add("C3", "xyz", 3);
  table.First();
  struct Case {
    const char* name;
    const char* key;
    bool ci, partial;
    const char* found;  // CUST_NO or nullptr
  } cases[] = {
      {"exact", "ABD", false, false, "C2"},
      {"case-insensitive", "abc", true, false, "C1"},
      {"case matters", "abc", false, false, nullptr},
      {"partial", "AB", false, true, "C1"},
      {"partial needs the flag", "AB", false, false, nullptr},
      {"partial and case", "XY", true, true, "C3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    table.Locate("CUST_NO", {Value::Text("C2")}, {});
    int scrolled = 0;
    table.AfterScroll = [&](platform::dataset::TDataSet&) { ++scrolled; };
    const bool found = table.Locate("NAME", {Value::Text(c.key)}, {c.ci, c.partial});
    table.AfterScroll = nullptr;
    EXPECT_EQ(found, c.found != nullptr);
    EXPECT_EQ(scrolled, found ? 1 : 0);
    EXPECT_EQ(table.FieldByName("CUST_NO").AsString(), c.found ? c.found : "C2");
  }
  // Lookup answers without moving.
  table.Locate("CUST_NO", {Value::Text("C1")}, {});
  const std::vector<Value> v = table.Lookup("NAME", {Value::Text("xyz")}, "CUST_NO;CREDIT");
  EXPECT_EQ(v[0], Value::Text("C3"));
  EXPECT_EQ(v[1].AsFloat(), 3);
  EXPECT_TRUE(table.Lookup("NAME", {Value::Text("none")}, "CUST_NO")[0].IsNull());
  EXPECT_EQ(table.FieldByName("CUST_NO").AsString(), "C1");
  try {
    table.Locate("NAME;CUST_NO", {Value::Text("ABC")}, {});
    FAIL();
  } catch (const EVelException& e) {
    EXPECT_EQ(e.NativeError(), 30112);
  }
}

TEST_F(TableTest, FilterTextCallbackAndFindFirst) {
  table.Open();
  Add("C1", "Ann", 50);
  Add("C2", "Ben", 150);
  Add("C3", "Cid", 300);
  table.SetFilterText("CREDIT > 100");
  EXPECT_EQ(Column("CUST_NO").size(), 3u);  // not yet filtered
  table.SetFiltered(true);
  EXPECT_EQ(Column("CUST_NO"), (std::vector<std::string>{"C2", "C3"}));
  EXPECT_EQ(table.RecordCount(), 2);
  table.SetOnFilterRecord([](platform::dataset::TDataSet& ds, bool& accept) {
    accept = ds.FieldByName("NAME").AsString() != "Cid";
  });
  EXPECT_EQ(table.FieldByName("CUST_NO").AsString(), "C2");  // moved to the first accepted
  EXPECT_EQ(Column("CUST_NO"), (std::vector<std::string>{"C2"}));
  table.SetOnFilterRecord(nullptr);
  table.SetFiltered(false);
  EXPECT_EQ(Column("CUST_NO").size(), 3u);
  // A find on an unfiltered dataset applies the filter for the search only.
  table.SetFilterText("NAME = 'Cid'");
  ASSERT_TRUE(table.FindFirst());
  EXPECT_EQ(table.FieldByName("CUST_NO").AsString(), "C3");
  EXPECT_EQ(Column("CUST_NO").size(), 3u);
}

TEST_F(TableTest, BookmarksSurviveEditsAndDeletesOfOtherRecords) {
  table.Open();
  for (int i = 1; i <= 5; ++i) Add("C" + std::to_string(i), "N" + std::to_string(i), i);
  table.Locate("CUST_NO", {Value::Text("C3")}, {});
  const platform::dataset::TBookmark mark = table.GetBookmark();
  table.Locate("CUST_NO", {Value::Text("C1")}, {});
  table.Edit();
  table.FieldByName("NAME").SetAsString("edited");
  table.Post();
  table.Locate("CUST_NO", {Value::Text("C5")}, {});
  table.Delete();
  Add("C6", "N6", 6);
  ASSERT_TRUE(table.BookmarkValid(mark));
  table.GotoBookmark(mark);
  EXPECT_EQ(table.FieldByName("CUST_NO").AsString(), "C3");
  EXPECT_EQ(table.RecNo(), 3);
  table.Delete();
  EXPECT_FALSE(table.BookmarkValid(mark));
  EXPECT_EQ(table.RecordCount(), 4);
}

// After a post that the unique index refuses and its cancel, a bookmark still leads to its
// own record, on a disk table and on a MEMORY table alike.
TEST_F(TableTest, BookmarkAfterARefusedPostLeadsToItsRecord) {
  for (const bool in_memory : {false, true}) {
    SCOPED_TRACE(in_memory ? "MEMORY" : "disk");
    TVelTable t;
    if (in_memory) {
      t.SetDatabaseName("MEMORY");
      components_testing::DefineCustomer(t);
      t.SetTableName("CUSTOMER_M");
      t.CreateTable();
    } else {
      t.SetDatabaseName("DB1");
      t.SetTableName("CUSTOMER");
    }
    t.Open();
    for (int i = 1; i <= 4; ++i) {
      t.Append();
      t.FieldByName("CUST_NO").SetAsString("C" + std::to_string(i));
      t.Post();
    }
    std::vector<platform::dataset::TBookmark> marks;
    for (t.First(); !t.Eof(); t.Next()) marks.push_back(t.GetBookmark());
    ASSERT_EQ(marks.size(), 4u);
    t.GotoBookmark(marks[2]);
    t.Edit();
    t.FieldByName("CUST_NO").SetAsString("C1");
    EXPECT_ANY_THROW(t.Post());
    t.Cancel();
    for (size_t i = 0; i < marks.size(); ++i) {
      t.GotoBookmark(marks[i]);
      EXPECT_EQ(t.FieldByName("CUST_NO").AsString(), "C" + std::to_string(i + 1)) << i;
    }
    if (in_memory) t.DeleteTable();
  }
}

TEST_F(TableTest, IndexOrderKeepsTheCurrentRecord) {
  table.Open();
  Add("C1", "Zed", 1);
  Add("C2", "Amy", 2);
  Add("C3", "Kim", 3);
  table.Locate("CUST_NO", {Value::Text("C3")}, {});
  table.SetIndexFieldNames("NAME");
  EXPECT_EQ(table.IndexName(), "");
  EXPECT_EQ(table.FieldByName("CUST_NO").AsString(), "C3");
  EXPECT_EQ(Column("NAME"), (std::vector<std::string>{"Amy", "Kim", "Zed"}));
  table.SetIndexName("BY_NO");
  EXPECT_EQ(table.IndexFieldNames(), "");
  EXPECT_EQ(Column("CUST_NO"), (std::vector<std::string>{"C1", "C2", "C3"}));
  table.SetRange({Value::Text("C2")}, {Value::Text("C3")});
  EXPECT_EQ(Column("CUST_NO"), (std::vector<std::string>{"C2", "C3"}));
  table.CancelRange();
  EXPECT_EQ(Column("CUST_NO").size(), 3u);
}

// A cursor that changes its own row's key in the index it walks stands on the row at its
// new place: the next step goes on from there, not from where the row stood when read. So
// too when the filter refuses the row as written: the dataset then shows the row after its
// new place.
TEST_F(TableTest, AStepAfterTheCursorsOwnKeyChangeGoesOnFromTheRowsNewPlace) {
  const struct {
    const char* name;
    const char* edited;  // the row's name before and after the edit
    const char* to;
    const char* next;  // the name after it then, and before it
    const char* prior;
    const char* shown;  // the name shown right after the post (nil: the edited row)
  } cases[] = {{"moved ahead", "Bea", "Dot2", "Eve", "Dot", nullptr},
               {"moved behind", "Dot", "Ann2", "Bea", "Ann", nullptr},
               {"moved ahead, refused", "Bea", "Cyd", nullptr, nullptr, "Dot"},
               {"moved behind, refused", "Eve", "Bzz", nullptr, nullptr, "Cid"}};
  table.Open();
  Add("C1", "Ann", 1);
  Add("C2", "Bea", 2);
  Add("C3", "Cid", 3);
  Add("C4", "Dot", 4);
  Add("C5", "Eve", 5);
  table.SetIndexName("BY_NAME");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool forward : {true, false}) {
      ASSERT_TRUE(table.Locate("NAME", {Value::Text(c.edited)}, {}));
      if (c.shown != nullptr) {
        table.SetFilterText(std::string("NAME <> '") + c.to + "'");
        table.SetFiltered(true);
      }
      table.Edit();
      table.FieldByName("NAME").SetAsString(c.to);
      table.Post();
      EXPECT_EQ(table.FieldByName("NAME").AsString(), c.shown != nullptr ? c.shown : c.to);
      if (c.shown == nullptr) {
        if (forward) {
          table.Next();
        } else {
          table.Prior();
        }
        EXPECT_EQ(table.FieldByName("NAME").AsString(), forward ? c.next : c.prior);
      }
      table.SetFiltered(false);
      ASSERT_TRUE(table.Locate("NAME", {Value::Text(c.to)}, {}));
      table.Edit();
      table.FieldByName("NAME").SetAsString(c.edited);
      table.Post();
    }
  }
}

// A Lookup while the row shown is being edited posts the edit first, and the walk goes on
// from the row as posted, as after a Post of its own: the row's key moved past every other
// row leaves nothing after it, moved before every row nothing before it.
TEST_F(TableTest, AStepAfterALookupThatPostedAKeyChangeGoesOnFromTheRowAsPosted) {
  const struct {
    const char* name;
    const char* to;  // the key C3 is edited to
    bool forward;
  } cases[] = {{"moved past every row, then Next", "C9", true},
               {"moved before every row, then Prior", "C0", false}};
  table.Open();
  for (int i = 1; i <= 5; ++i) Add("C" + std::to_string(i), "N" + std::to_string(i), i);
  table.SetIndexName("BY_NO");
  for (const auto& c : cases) {
    for (const bool posted_first : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (posted_first ? ", posted before the Lookup" : ""));
      ASSERT_TRUE(table.Locate("CUST_NO", {Value::Text("C3")}, {}));
      table.Edit();
      table.FieldByName("CUST_NO").SetAsString(c.to);
      if (posted_first) table.Post();
      const std::vector<Value> found = table.Lookup("CUST_NO", {Value::Text("C1")}, "NAME");
      ASSERT_EQ(found.size(), 1u);
      EXPECT_EQ(found[0], Value::Text("N1"));
      EXPECT_EQ(table.State(), TDataSetState::dsBrowse);
      EXPECT_EQ(table.FieldByName("CUST_NO").AsString(), c.to);
      if (c.forward) {
        table.Next();
      } else {
        table.Prior();
      }
      EXPECT_TRUE(c.forward ? table.Eof() : table.Bof());
      EXPECT_EQ(table.FieldByName("CUST_NO").AsString(), c.to);
      ASSERT_TRUE(table.Locate("CUST_NO", {Value::Text(c.to)}, {}));
      table.Edit();
      table.FieldByName("CUST_NO").SetAsString("C3");
      table.Post();
    }
  }
}

// A filter handler that reads each candidate's memo reads that candidate's, in natural
// order, by an index and within a range, and while counting: the rows it accepts are
// exactly those whose memo holds the word.
TEST_F(TableTest, AFilterHandlerReadsEachCandidatesMemo) {
  const char* const notes[] = {"gold member", "", "pays late", "gold since 2560", "gold", "silver"};
  table.Open();
  for (int i = 1; i <= 6; ++i) {
    table.Append();
    table.FieldByName("CUST_NO").SetAsString("C" + std::to_string(i));
    // Names in the other order: the name index walks the rows backwards.
    table.FieldByName("NAME").SetAsString(std::string(1, static_cast<char>('G' - i)));
    table.FieldByName("NOTE").SetAsString(notes[i - 1]);
    table.Post();
  }
  const struct {
    const char* name;
    const char* index;
    bool range;  // BY_NO from C2 to C5
    std::vector<std::string> accepted;
  } cases[] = {{"natural order", "", false, {"C1", "C4", "C5"}},
               {"by name", "BY_NAME", false, {"C5", "C4", "C1"}},
               {"by number within a range", "BY_NO", true, {"C4", "C5"}}};
  std::vector<std::string> told;
  table.SetOnFilterRecord([&told](platform::dataset::TDataSet& ds, bool& accept) {
    try {
      accept = ds.FieldByName("NOTE").AsString().find("gold") != std::string::npos;
    } catch (const std::exception& e) {
      told.push_back(e.what());
      throw;
    }
  });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    table.SetIndexName(c.index);
    if (c.range) table.SetRange({Value::Text("C2")}, {Value::Text("C5")});
    table.SetFiltered(true);
    EXPECT_EQ(Column("CUST_NO"), c.accepted);
    EXPECT_EQ(table.RecordCount(), static_cast<int64_t>(c.accepted.size()));
    table.Last();
    EXPECT_EQ(table.FieldByName("CUST_NO").AsString(), c.accepted.back());
    EXPECT_EQ(table.FieldByName("NOTE").AsString(),
              notes[std::stoi(c.accepted.back().substr(1)) - 1]);
    table.SetFiltered(false);
    if (c.range) table.CancelRange();
  }
  EXPECT_EQ(told, std::vector<std::string>{});
}

// Counting a range and stepping to its n-th record are answered by the index, leaf by
// leaf, without visiting the records: they must agree with a walk through the range, on a
// unique and on a duplicate-keyed index, over ranges that start and end inside a leaf,
// span many leaves, hold one key or none.
TEST_F(TableTest, RangeCountAndRecordNumbersAgreeWithAWalk) {
  table.Open();
  constexpr int kRows = 3000;
  db->StartTransaction();
  for (int i = 0; i < kRows; ++i) {
    char no[16];
    std::snprintf(no, sizeof no, "C%05d", i);
    // Seven names, each shared by hundreds of customers: long runs of one key.
    Add(no, "N" + std::to_string(i % 7), i);
  }
  db->Commit();
  struct Case {
    const char* index;
    const char* low;
    const char* high;
  } cases[] = {
      {"BY_NO", "C00000", "C02999"},  // the whole table
      {"BY_NO", "C00017", "C02561"},  // both ends inside leaves
      {"BY_NO", "C01234", "C01234"},  // one key
      {"BY_NO", "C00500", "C00499"},  // low above high
      {"BY_NO", "B", "C00000"},       // starts before the first key
      {"BY_NO", "C02998", "D"},       // ends after the last key
      {"BY_NO", "D", "E"},            // after every key
      {"BY_NAME", "N3", "N3"},        // one duplicated key
      {"BY_NAME", "N1", "N5"},        // runs of duplicates
      {"BY_NAME", "N35", "N4"},       // between keys, then one
      {"BY_NAME", "M", "N0"},         // the first run
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.index) + " " + c.low + ".." + c.high);
    table.SetIndexName(c.index);
    table.SetRange({Value::Text(c.low)}, {Value::Text(c.high)});
    std::vector<std::string> walked = Column("CUST_NO");
    const int64_t n = static_cast<int64_t>(walked.size());
    ASSERT_EQ(table.RecordCount(), n);
    for (int64_t at : {int64_t{1}, int64_t{2}, n / 2, n - 1, n}) {
      if (at < 1 || at > n) continue;
      table.SetRecNo(at);
      EXPECT_EQ(table.FieldByName("CUST_NO").AsString(), walked[static_cast<size_t>(at - 1)])
          << "record " << at;
    }
    table.CancelRange();
  }
  // A record added into a range and one deleted from it are counted at once.
  table.SetIndexName("BY_NAME");
  table.SetRange({Value::Text("N3")}, {Value::Text("N3")});
  const int64_t before = table.RecordCount();
  Add("X0001", "N3", 1);
  EXPECT_EQ(table.RecordCount(), before + 1);
  table.First();
  table.Delete();
  table.Delete();
  EXPECT_EQ(table.RecordCount(), before - 1);
  table.CancelRange();
}

TEST_F(TableTest, MasterDetailFollowsTheMaster) {
  namespace pd = platform::dataset;
  {
    TVelTable orders;
    orders.SetDatabaseName("DB1");
    orders.SetTableName("ORDERS");
    orders.FieldDefs().Add("CUST_NO", pd::ftString, 10);
    orders.FieldDefs().Add("ITEM", pd::ftString, 20);
    orders.IndexDefs().Add("BY_CUST", "CUST_NO;ITEM", 0);
    orders.CreateTable();
  }
  table.Open();
  Add("C1", "Ann", 0);
  Add("C2", "Ben", 0);
  TVelTable orders;
  orders.SetDatabaseName("DB1");
  orders.SetTableName("ORDERS");
  orders.Open();
  for (const auto& [cust, item] : std::vector<std::pair<std::string, std::string>>{
           {"C1", "pen"}, {"C2", "ink"}, {"C1", "cup"}, {"C2", "box"}, {"C3", "hat"}}) {
    orders.Append();
    orders.FieldByName("CUST_NO").SetAsString(cust);
    orders.FieldByName("ITEM").SetAsString(item);
    orders.Post();
  }
  orders.Close();
  pd::TDataSource master;
  master.SetDataSet(&table);
  orders.SetIndexName("BY_CUST");
  orders.SetMasterFields("CUST_NO");
  orders.SetMasterSource(&master);
  orders.Open();
  auto items = [&] {
    std::vector<std::string> out;
    for (orders.First(); !orders.Eof(); orders.Next())
      out.push_back(orders.FieldByName("ITEM").AsString());
    return out;
  };
  table.First();
  EXPECT_EQ(items(), (std::vector<std::string>{"cup", "pen"}));
  table.Next();
  EXPECT_EQ(orders.FieldByName("ITEM").AsString(), "box");  // moved to the detail's first
  EXPECT_EQ(items(), (std::vector<std::string>{"box", "ink"}));
  orders.Append();
  EXPECT_EQ(orders.FieldByName("CUST_NO").AsString(), "C2");  // the master's value
  orders.FieldByName("ITEM").SetAsString("mug");
  orders.Post();
  EXPECT_EQ(items(), (std::vector<std::string>{"box", "ink", "mug"}));
  EXPECT_THROW(table.IsLinkedTo(&master) ? throw platform::dataset::EDatabaseError("") : void(),
               platform::dataset::EDatabaseError);
  pd::TDataSource detail_source;
  detail_source.SetDataSet(&orders);
  EXPECT_THROW(orders.SetMasterSource(&detail_source), platform::dataset::EDatabaseError);
  table.Close();  // the master closing lifts the range
  EXPECT_EQ(items().size(), 6u);
}

// An empty text is a value: it must overwrite the old one, not leave it showing through.
TEST_F(TableTest, EmptyTextOverwritesTheOldValue) {
  table.Open();
  Add("C1", "Somchai", 0);
  table.Edit();
  table.FieldByName("NAME").SetAsString("");
  table.Post();
  table.Close();
  table.Open();
  EXPECT_EQ(table.FieldByName("NAME").AsString(), "");
  EXPECT_FALSE(table.FieldByName("NAME").IsNull());
  // The SQL processor's path: an empty engine text value.
  table.Edit();
  TVelVariant empty(stString);
  empty.SetData("", 1, true, stString);
  table.SetFieldValue(empty, 0, false);
  table.Post();
  EXPECT_EQ(table.FieldByName("CUST_NO").AsString(), "");
}

// A record the table refused must never look saved, whatever the reason.
TEST_F(TableTest, InsertRecordRaisesForEveryRefusal) {
  table.Open();
  Add("C1", "Ann", 0);
  try {
    table.InsertRecord({Value::Text("C1"), Value::Text("Dup")});
    FAIL() << "a duplicate key was reported saved";
  } catch (const EVelEngineError& e) {
    EXPECT_EQ(e.ErrorCode, -8);
  }
  EXPECT_EQ(table.State(), TDataSetState::dsBrowse);
  try {
    table.AppendRecord({Value(), Value::Text("no key")});  // CUST_NO is NOT NULL
    FAIL() << "a NOT NULL violation was reported saved";
  } catch (const std::exception&) {
  }
  EXPECT_EQ(table.RecordCount(), 1);
}

TEST_F(TableTest, ThaiRoundTripsAndUnstorableCharactersAreRefusedNamingTheField) {
  table.Open();
  Add("C1", "ร้านค้า ก.ไก่", 0);
  table.Close();
  table.Open();
  EXPECT_EQ(table.FieldByName("NAME").AsString(), "ร้านค้า ก.ไก่");
  table.Edit();
  try {
    table.FieldByName("NAME").SetAsString("ok 😀");
    FAIL();
  } catch (const EVelException& e) {
    EXPECT_EQ(e.NativeError(), 20300);
    EXPECT_NE(std::string(e.what()).find("'NAME'"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("position 4"), std::string::npos) << e.what();
  }
  EXPECT_THROW(table.FieldByName("NOTE").SetAsString("emoji 😀 memo"), EVelException);
  table.Post();
  table.Close();
  table.Open();
  EXPECT_EQ(table.FieldByName("NAME").AsString(), "ร้านค้า ก.ไก่");
  EXPECT_TRUE(table.FieldByName("NOTE").IsNull());
  EXPECT_THROW(table.Locate("NAME", {Value::Text("😀")}, {}), EVelException);
}

// Two windows of one program on one record: the later post finds the record changed since
// its edit began and reports it instead of overwriting.
TEST_F(TableTest, PostReportsAChangeMadeSinceTheEditBegan) {
  table.Open();
  Add("C1", "Ann", 0);
  TVelTable other;
  other.SetDatabaseName("DB1");
  other.SetTableName("CUSTOMER");
  other.Open();
  table.Edit();
  table.FieldByName("NAME").SetAsString("from the first window");
  other.Edit();
  other.FieldByName("NAME").SetAsString("from the second window");
  other.Post();
  try {
    table.Post();
    FAIL();
  } catch (const EVelEngineError& e) {
    EXPECT_EQ(e.ErrorCode, -4);
  }
  // The user keeps what he typed and may cancel.
  EXPECT_EQ(table.FieldByName("NAME").AsString(), "from the first window");
  table.Cancel();
  table.Refresh();
  EXPECT_EQ(table.FieldByName("NAME").AsString(), "from the second window");
}

// Bytes after a text's end and the BLOB cache handles of a record buffer mean nothing; a
// delete must not take them for a change by another process.
TEST_F(TableTest, DeleteComparesFieldByField) {
  for (const bool multi_user : {false, true}) {
    SCOPED_TRACE(multi_user ? "multi-user" : "single-user");
    table.Close();
    db->Close();
    db->MultiUser = multi_user;
    db->Open();
    table.Open();
    table.InsertRecord({Value::Text("C1"), Value::Text("Ann")});
    table.Edit();
    table.FieldByName("NOTE").SetAsString("memo");
    table.Post();
    table.Refresh();
    EXPECT_EQ(table.FieldByName("NOTE").AsString(), "memo");  // loads the BLOB cache
    TVelLocalCursor& c = *table.Cursor();
    const TVelFieldDef& name = c.TableFieldDefs->GetItem(1);
    c.RecordBuffer()[name.MemoryOffset + 5] = 'x';  // after "Ann" and its terminator
    table.Delete();
    EXPECT_TRUE(table.IsEmpty());
  }
}

// A statement's changes outside a transaction commit together at its end, or not at all.
TEST_F(TableTest, BatchUpdateCommitsOrRollsBackTogether) {
  table.Open();
  TVelLocalCursor& c = *table.Cursor();
  c.BeginBatchUpdate();
  table.InsertRecord({Value::Text("B1")});
  table.InsertRecord({Value::Text("B2")});
  c.RollbackBatchUpdate();
  table.Close();
  table.Open();
  EXPECT_TRUE(table.IsEmpty());
  table.Cursor()->BeginBatchUpdate();
  table.InsertRecord({Value::Text("B3")});
  table.InsertRecord({Value::Text("B4")});
  table.Cursor()->CommitBatchUpdate();
  table.Close();
  table.Open();
  EXPECT_EQ(table.RecordCount(), 2);
  // Inside a user transaction the batch is the transaction's business.
  db->StartTransaction();
  table.Cursor()->BeginBatchUpdate();
  EXPECT_FALSE(table.Cursor()->InBatchUpdate);
  db->Rollback();
}

// The table takes its name as the program speaks it, UTF-8, in every operation, and the
// database component lists and finds it so; a repair copies the table under its own name.
// A name CP874 cannot hold is refused naming the property.
TEST_F(TableTest, AThaiTableNameIsGivenInUtf8) {
  TVelTable thai;
  thai.SetDatabaseName("DB1");
  components_testing::DefineCustomer(thai);
  thai.SetTableName("ลูกค้า");
  thai.CreateTable();
  EXPECT_TRUE(thai.Exists());
  thai.Open();
  thai.InsertRecord({Value::Text("C1"), Value::Text("ร้านสมใจ")});
  thai.Close();
  thai.RenameTable("ลูกค้าเก่า");
  EXPECT_EQ(thai.TableName(), "ลูกค้าเก่า");
  EXPECT_TRUE(db->TableExists("ลูกค้าเก่า"));
  std::vector<std::string> names;
  db->GetTableNames(names);
  EXPECT_EQ(names, (std::vector<std::string>{"CUSTOMER", "ลูกค้าเก่า"}));

  db->Close();
  std::string log;
  ASSERT_TRUE(db->RepairDatabase(log)) << log;
  EXPECT_EQ(log, "");
  thai.Open();
  EXPECT_EQ(thai.RecordCount(), 1);
  EXPECT_EQ(thai.FieldByName("NAME").AsString(), "ร้านสมใจ");
  thai.Close();

  thai.SetTableName("客户");
  try {
    thai.Open();
    ADD_FAILURE() << "opened a table of a name the file cannot hold";
  } catch (const EVelException& e) {
    EXPECT_EQ(e.NativeError(), 20300);
    EXPECT_NE(std::string(e.what()).find("TableName"), std::string::npos);
  }
}

TEST_F(TableTest, MaintenanceOperations) {
  namespace pd = platform::dataset;
  table.Open();
  Add("C1", "Ann", 0);
  table.Close();
  table.AddIndex("BY_CREDIT", "CREDIT;NAME", "", "CREDIT", pd::ixUnique);
  table.UpdateIndexDefs();
  ASSERT_NE(table.IndexDefs().FindByName("BY_CREDIT"), nullptr);
  EXPECT_EQ(table.IndexDefs().FindByName("BY_CREDIT")->DescFields, "CREDIT");
  table.DeleteIndex("BY_CREDIT");
  table.UpdateIndexDefs();
  EXPECT_EQ(table.IndexDefs().FindByName("BY_CREDIT"), nullptr);
  table.RenameField("NAME", "FULL_NAME");
  table.RenameTable("CLIENT");
  EXPECT_EQ(table.TableName(), "CLIENT");
  EXPECT_TRUE(table.Exists());
  table.Open();
  EXPECT_EQ(table.FieldByName("FULL_NAME").AsString(), "Ann");
  table.Close();
  table.EmptyTable();
  table.Open();
  EXPECT_TRUE(table.IsEmpty());
  table.Append();
  table.FieldByName("CUST_NO").SetAsString("X");
  table.Post();
  EXPECT_EQ(table.GetLastAutoincValue("ID"), 1);
  table.DeleteTable();
  EXPECT_FALSE(table.Exists());

  struct Case {
    const char* name;
    std::function<void()> run;
    int32_t code;
  } cases[] = {
      {"index without name", [&] { table.AddIndex("", "A"); }, 20046},
      {"index without fields", [&] { table.AddIndex("I", ""); }, 20047},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      c.run();
      ADD_FAILURE();
    } catch (const EVelException& e) {
      EXPECT_EQ(e.NativeError(), c.code);
    }
  }
  TVelTable bad;
  bad.SetDatabaseName("DB1");
  bad.SetTableName("BAD");
  bad.FieldDefs().Add("V", pd::ftString, 0);
  try {
    bad.CreateTable();
    FAIL();
  } catch (const EVelException& e) {
    EXPECT_EQ(e.NativeError(), 30453);
    EXPECT_NE(std::string(e.what()).find("V"), std::string::npos);
  }
  db->StartTransaction();
  bad.FieldDefs()[0].Size = 5;
  try {
    bad.CreateTable();
    FAIL();
  } catch (const EVelException& e) {
    EXPECT_EQ(e.NativeError(), 20182);
  }
  db->Rollback();
  TVelTable blank;
  blank.SetDatabaseName("DB1");
  blank.SetTableName("   ");
  EXPECT_THROW(blank.Open(), platform::dataset::EDatabaseError);
}

// The SQL export options of a table, published with their defaults (no operation reads
// them), are the table's own: assigning another's copies its values in, and a later change
// of the other leaves the table's as assigned. The export and batch-move events are
// published unassigned.
TEST_F(TableTest, ExportOptionsAndEventsArePublishedWithTheirDefaults) {
  const TVelExportToSqlOptions& options = table.ExportToSqlOptions;
  EXPECT_TRUE(options.Structure);
  EXPECT_TRUE(options.AddDropTable);
  EXPECT_FALSE(options.BlobSettings || options.Data || options.FieldNamesInInserts ||
               options.QuotedNames);
  EXPECT_FALSE(table.BeforeExport || table.OnExportProgress || table.AfterExport ||
               table.BeforeBatchMove || table.OnBatchMoveProgress || table.AfterBatchMove);

  TVelExportToSqlOptions other;
  other.Structure = false;
  other.AddDropTable = false;
  other.BlobSettings = other.Data = other.FieldNamesInInserts = other.QuotedNames = true;
  table.ExportToSqlOptions.Assign(other);
  other.Data = false;
  EXPECT_FALSE(options.Structure || options.AddDropTable);
  EXPECT_TRUE(options.BlobSettings && options.Data && options.FieldNamesInInserts &&
              options.QuotedNames);
}

}  // namespace
}  // namespace vel
