// The program's query-less cycle through the components: a database component on a file,
// a table component creating, filling, editing and searching a table.
#include "engine/components/table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/components/engine_error.h"
#include "engine/core/base/vel_exception.h"
#include "tests/engine/components/components_test_support.h"

namespace vel {
namespace {

using components_testing::Value;
using platform::dataset::TDataSetState;

class TableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::remove(tmp.path.c_str());
    components_testing::CreateShopFile(tmp.path);
    db = components_testing::MakeDatabase(tmp.path, false);
    db->Open();
    table.SetDatabaseName("DB1");
    table.SetTableName("CUSTOMER");
  }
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

  testing::TempPath tmp;
  std::unique_ptr<TVelDatabase> db;
  TVelTable table;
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

}  // namespace
}  // namespace vel
