// The read-only dataset over rows in memory: navigation, calculated fields, locate and
// lookup, bookmarks, and the changes it refuses.
#include "platform/dataset/rows_dataset.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace platform::dataset {
namespace {

// Answers a closed dataset, so a test can still replace its rows before opening it. "bob" and
// "Bobby" differ in case and length so that exact, folded and prefix searches find different rows,
// and C2 has a null amount.
std::unique_ptr<RowsDataSet> Parties() {
  auto rows = std::make_unique<RowsDataSet>(std::vector<RowsDataSet::Column>{
      {"CODE", ftString, 10}, {"NAME", ftString, 20}, {"AMOUNT", ftFloat, 0}});
  rows->SetRows({{Value::Text("C1"), Value::Text("Ann"), Value::Float(10)},
                 {Value::Text("C2"), Value::Text("bob"), Value::Null()},
                 {Value::Text("C3"), Value::Text("Bobby"), Value::Float(2.5)}});
  return rows;
}

// Starts from the first row wherever the cursor was, and leaves the dataset at Eof. A caller that
// needs a certain row must move there again.
std::vector<std::string> Walk(TDataSet& rows) {
  std::vector<std::string> out;
  for (rows.First(); !rows.Eof(); rows.Next()) out.push_back(rows.FieldByName("CODE").AsString());
  return out;
}

TEST(RowsDataSetTest, WalksItsRowsWithCalculatedFields) {
  RowsDataSet rows({{"CODE", ftString, 10}, {"AMOUNT", ftFloat, 0}});
  rows.SetRows({{Value::Text("C1"), Value::Float(10)}, {Value::Text("C2"), Value::Null()}});
  rows.AddCalculatedField("DOUBLED", ftFloat);
  rows.OnCalcFields = [](TDataSet& ds) {
    ds.FieldByName("DOUBLED").SetAsFloat(ds.FieldByName("AMOUNT").AsFloat() * 2);
  };
  rows.Open();
  EXPECT_EQ(rows.RecordCount(), 2);
  EXPECT_EQ(Walk(rows), (std::vector<std::string>{"C1", "C2"}));
  rows.First();
  EXPECT_EQ(rows.FieldByName("DOUBLED").AsFloat(), 20);
  rows.Next();
  EXPECT_TRUE(rows.FieldByName("AMOUNT").IsNull());
  rows.Next();
  EXPECT_TRUE(rows.Eof());
  EXPECT_EQ(rows.FieldByName("CODE").AsString(), "C2");  // the last row stays shown

  // Rows can be replaced only while the dataset is closed. Opened with no rows, it is at both ends
  // at once.
  rows.Close();
  rows.SetRows({});
  rows.Open();
  EXPECT_TRUE(rows.IsEmpty());
  EXPECT_TRUE(rows.Bof() && rows.Eof());
}

TEST(RowsDataSetTest, LocatesLooksUpAndReturnsToABookmark) {
  auto parties = Parties();
  RowsDataSet& rows = *parties;
  rows.Open();
  struct Case {
    const char* name;
    std::string key;
    // The first flag ignores case, the second accepts a key that is only the start of the value.
    TLocateOptions options;
    const char* found;  // nullptr: none
  };
  // The first match in row order wins. "Bo" as a prefix passes over "bob" because of its case and
  // finds "Bobby" in C3; with case ignored, "bo" already stops at "bob" in C2.
  const Case cases[] = {
      {"exact", "bob", {}, "C2"},
      {"case differs", "BOB", {}, nullptr},
      {"case folded", "BOB", {true, false}, "C2"},
      {"prefix", "Bo", {false, true}, "C3"},
      {"prefix folded", "bo", {true, true}, "C2"},
      {"none", "Carl", {true, true}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each search starts from C1, so a failed one must leave C1 showing: Locate moves the cursor
    // only when it finds a row.
    rows.First();
    EXPECT_EQ(rows.Locate("NAME", {Value::Text(c.key)}, c.options), c.found != nullptr);
    EXPECT_EQ(rows.FieldByName("CODE").AsString(), c.found ? c.found : "C1");
  }
  // Several key fields are separated by semicolons, with one value for each in the same order, and
  // their names ignore case.
  EXPECT_TRUE(rows.Locate("code;name", {Value::Text("C3"), Value::Text("Bobby")}, {}));
  const TBookmark mark = rows.GetBookmark();
  rows.First();
  rows.GotoBookmark(mark);
  EXPECT_EQ(rows.FieldByName("CODE").AsString(), "C3");
  const std::vector<Value> found = rows.Lookup("CODE", {Value::Text("C1")}, "NAME;AMOUNT");
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].AsString(), "Ann");
  EXPECT_EQ(found[1].AsFloat(), 10);
  // A lookup that finds nothing still answers an element to read, holding null. An unknown field
  // name is an error instead, as the next check shows for Locate.
  EXPECT_TRUE(rows.Lookup("CODE", {Value::Text("C9")}, "NAME")[0].IsNull());
  EXPECT_THROW(rows.Locate("NOPE", {Value::Text("x")}, {}), EDatabaseError);
}

TEST(RowsDataSetTest, RefusesChanges) {
  auto parties = Parties();
  RowsDataSet& rows = *parties;
  // Each row needs one value per column, here three, and this is checked even while closed. The
  // walk at the end shows that no refused call touched the rows.
  EXPECT_THROW(rows.SetRows({{Value::Text("only one value")}}), EDatabaseError);
  rows.Open();
  EXPECT_THROW(rows.SetRows({}), EDatabaseError);  // rows change only while closed
  EXPECT_FALSE(rows.CanModify());
  EXPECT_ANY_THROW(rows.Edit());
  EXPECT_ANY_THROW(rows.Append());
  EXPECT_ANY_THROW(rows.Delete());
  EXPECT_EQ(Walk(rows), (std::vector<std::string>{"C1", "C2", "C3"}));
}

// A window that copies the clicked grid row moves by record number: the number must reach
// the row, not leave the dataset where it was.
TEST(RowsDataSetTest, MovesByRecordNumber) {
  auto parties = Parties();
  RowsDataSet& rows = *parties;
  rows.Open();
  EXPECT_EQ(rows.RecNo(), 1);
  // Numbers count from 1, and those outside the rows go to the nearest end: 99 reaches 3, while 0
  // and -5 reach 1. The first five cases each start on a row other than the one expected, so a
  // call that does not move fails.
  const struct {
    int64_t asked, reached;
    const char* code;
  } cases[] = {{3, 3, "C3"}, {2, 2, "C2"}, {1, 1, "C1"}, {99, 3, "C3"}, {0, 1, "C1"}, {-5, 1, "C1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.asked);
    rows.SetRecNo(c.asked);
    EXPECT_EQ(rows.FieldByName("CODE").AsString(), c.code);
    EXPECT_EQ(rows.RecNo(), c.reached);
  }
  rows.Last();
  EXPECT_EQ(rows.RecNo(), 3);
  rows.Close();
  rows.SetRows({});
  rows.Open();
  // Without rows there is no record number, and asking for record 1 leaves the dataset at Eof
  // without an error.
  EXPECT_EQ(rows.RecNo(), -1);
  rows.SetRecNo(1);
  EXPECT_TRUE(rows.Eof());
}

TEST(RowsDataSetTest, TakesNewColumnsWithNewRowsWhileClosed) {
  auto parties = Parties();
  RowsDataSet& rows = *parties;
  // Columns and rows are replaced in one call, because rows are checked against the width of the
  // columns they come with.
  rows.SetRows({{"GROUP", ftString, 1}}, {{Value::Text("A")}, {Value::Null()}});
  rows.Open();
  EXPECT_EQ(rows.FieldCount(), 1);
  EXPECT_EQ(rows.FieldByName("GROUP").AsString(), "A");
  EXPECT_THROW(rows.FieldByName("CODE"), EDatabaseError);
  rows.Next();
  EXPECT_TRUE(rows.FieldByName("GROUP").IsNull());
  EXPECT_THROW(rows.SetRows({{"CODE", ftString, 10}}, {}), EDatabaseError);  // only while closed
  rows.Close();
  // A row of the wrong width is refused and leaves the columns and rows as they were.
  EXPECT_THROW(rows.SetRows({{"A", ftString, 1}, {"B", ftString, 1}}, {{Value::Text("x")}}),
               EDatabaseError);
  // The refused call had two columns and one row, the kept data one column and two rows, so either
  // count would show a partial replacement.
  rows.Open();
  EXPECT_EQ(rows.FieldCount(), 1);
  EXPECT_EQ(rows.RecordCount(), 2);
}

}  // namespace
}  // namespace platform::dataset
