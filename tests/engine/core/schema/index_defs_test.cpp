/*
 * Checks the list of index definitions: what it stores, how it reads columns back, and which index
 * it picks for a set of fields. The stream tests compare saved bytes with a list written by hand.
 * The search tests use a fixture that holds a field list and an index list; the indexes a test
 * adds are searched in that order, and the first match wins.
 */
#include "engine/core/schema/index_defs.h"

#include <gtest/gtest.h>

#include "engine/core/base/data_types.h"
#include "engine/core/schema/field_defs.h"
#include "schema_test_util.h"

namespace vel {
namespace {

using testing::Bytes;
using testing::ContentOf;
using testing::StreamOf;

// The stored list holds the two stored indexes only: the temporary one is left out and
// the count says 2.
Bytes GoldenIndexList() {
  Bytes b;
  b.I32(2);
  // After the name and ID come three flag bytes, the column count 2 and the root page 7; the
  // columns themselves follow the root page.
  b.Short("PK_Items").I32(21).U8(0).U8(1).U8(1).I32(2).I32(7);
  b.Short("Code").U8(0).U8(1).I32(20);  // ascending, case-insensitive
  b.Short("Date").U8(1).U8(0).I32(8);   // descending
  b.Short("Empty").I32(22).U8(0).U8(0).U8(0).I32(0).I32(-1);
  return b;
}

TEST(IndexDefsStream, TemporaryIndexIsLeftOutOfTheStoredForm) {
  TVelIndexDefs defs;
  TVelIndexDef& pk = defs.AddIndexDef();
  pk.Name = "PK_Items";
  pk.ObjectID = 21;
  pk.IsUnique = true;
  pk.IsPrimary = true;
  pk.RootPage = 7;
  pk.SetColumns({"Code", "Date"}, {"ASC", "DESC"}, {"NO_CASE", "CASE"});
  // The column exists only after SetColumns, which gives it a length of 20; the golden bytes
  // expect 8 here.
  pk.GetColumn(1).MaxKeyLength = 8;
  // Sits between the two stored indexes, so Empty must follow PK_Items in the bytes without a gap.
  TVelIndexDef& temporary = defs.AddIndexDef();
  temporary.Name = "TEMPORARY_INDEX_42";
  temporary.Temporary = true;
  temporary.OwnerSessionID = 3;
  TVelIndexDef& empty = defs.AddIndexDef();
  empty.Name = "Empty";
  empty.ObjectID = 22;

  TVelMemoryStream saved;
  defs.SaveToStream(saved);
  EXPECT_EQ(ContentOf(saved), GoldenIndexList().data());
}

TEST(IndexDefsStream, GoldenListLoadsAndSavesByteIdentical) {
  const Bytes golden = GoldenIndexList();
  TVelIndexDefs defs;
  defs.AddIndexDef().Name = "Replaced";
  defs.LoadFromStream(*StreamOf(golden.data()));
  ASSERT_EQ(defs.GetCount(), 2);
  const TVelIndexDef& pk = defs.GetItem(0);
  EXPECT_TRUE(pk.IsPrimary);
  EXPECT_FALSE(pk.Temporary);
  EXPECT_EQ(pk.OwnerSessionID, -1);
  EXPECT_EQ(pk.RootPage, 7);
  ASSERT_EQ(pk.GetColumnCount(), 2);
  EXPECT_TRUE(pk.GetColumn(0).CaseInsensitive);
  EXPECT_TRUE(pk.GetColumn(1).Descending);
  EXPECT_EQ(pk.GetColumn(1).MaxKeyLength, 8);
  EXPECT_EQ(defs.GetItem(1).GetColumnCount(), 0);

  TVelMemoryStream saved;
  defs.SaveToStream(saved);
  EXPECT_EQ(ContentOf(saved), golden.data());
}

TEST(IndexDefsStream, DamagedColumnCountIsRefusedBeforeAnyAllocation) {
  Bytes b;
  // The -5 stands where the column count belongs. A negative count and one that the remaining
  // bytes cannot satisfy have separate codes.
  b.I32(1).Short("X").I32(1).U8(0).U8(0).U8(0).I32(-5).I32(0);
  TVelIndexDefs defs;
  EXPECT_VEL_ERROR(10352, defs.LoadFromStream(*StreamOf(b.data())));
  Bytes huge;
  huge.I32(1).Short("X").I32(1).U8(0).U8(0).U8(0).I32(0x7FFFFFFF).I32(0);
  EXPECT_VEL_ERROR(10358, defs.LoadFromStream(*StreamOf(huge.data())));
}

TEST(IndexDefsStream, ColumnNamesLongerThanAShortStringAreRefused) {
  TVelIndexDefs defs;
  // SetColumns takes the 256 characters; saving refuses them, since the length byte ends at 255.
  defs.AddIndexDef().SetColumns({std::string(256, 'c')}, {"ASC"}, {"CASE"});
  TVelMemoryStream stream;
  EXPECT_VEL_ERROR(10354, defs.SaveToStream(stream));
}

TEST(IndexDefsColumns, SetColumnsReadsDirectionAndCaseWords) {
  TVelIndexDef index;
  // Only the exact words DESC and NO_CASE switch something on, so "desc" gives an ascending column
  // and "no_case" a case-sensitive one, without an error.
  index.SetColumns({"A", "B", "C"}, {"DESC", "ASC", "desc"}, {"CASE", "NO_CASE", "no_case"});
  ASSERT_EQ(index.GetColumnCount(), 3);
  EXPECT_TRUE(index.GetColumn(0).Descending);
  EXPECT_FALSE(index.GetColumn(2).Descending);  // the words are exact
  EXPECT_TRUE(index.GetColumn(1).CaseInsensitive);
  EXPECT_FALSE(index.GetColumn(2).CaseInsensitive);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(index.GetColumn(i).MaxKeyLength, 20);

  EXPECT_VEL_ERROR(10278, index.SetColumns({"A"}, {}, {"CASE"}));
  EXPECT_VEL_ERROR(10279, index.SetColumns({"A"}, {"ASC"}, {}));
}

class FindIndexForColumnsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Code is the one text field here, which matters because the word CASE is weighed only for
    // text.
    AddField("Code", sqlString, 10);
    AddField("Qty", sqlInteger, 0);
    AddField("Date", sqlDate, 0);
    fields_.CalcOffsets();
  }
  void AddField(const std::string& name, uint8_t sql, int32_t size) {
    TVelFieldDef& field = fields_.AddFieldDef();
    field.Name = name;
    field.SetDataType(sql, size);
  }
  TVelIndexDef& AddIndex(int32_t id, const std::vector<std::string>& names,
                         const std::vector<std::string>& directions,
                         const std::vector<std::string>& cases) {
    TVelIndexDef& index = indexes_.AddIndexDef();
    index.ObjectID = id;
    index.SetColumns(names, directions, cases);
    return index;
  }
  int32_t Find(const std::vector<std::string>& names, const std::vector<std::string>& dirs,
               const std::vector<std::string>& cases, int32_t session = 1) {
    return indexes_.FindIndexForColumns(names, dirs, fields_, session, cases);
  }

  TVelFieldDefs fields_;
  TVelIndexDefs indexes_;
};

TEST_F(FindIndexForColumnsTest, ChoosesTheFirstIndexWhoseLeadingColumnsMatch) {
  AddIndex(1, {"Qty"}, {"ASC"}, {"CASE"});  // fewer columns than asked below
  AddIndex(2, {"Code", "Qty"}, {"DESC", "ASC"}, {"CASE", "CASE"});
  AddIndex(3, {"CODE", "QTY"}, {"ASC", "ASC"}, {"NO_CASE", "CASE"});
  AddIndex(4, {"Code", "Qty"}, {"ASC", "ASC"}, {"CASE", "CASE"});
  AddIndex(9, {"Qty", "Code"}, {"ASC", "ASC"}, {"CASE", "CASE"});
  struct Case {
    const char* name;
    std::vector<std::string> names, dirs, cases;
    int32_t expected;
  };
  // Code ascending passes index 1, which begins with Qty, and index 2, which is descending, and
  // stops at 3; asking for CASE as well passes 3, whose Code column ignores case, and gives 4.
  // With ANY for direction and case nothing is asked, so index 2 already fits. The result is the
  // ObjectID, or -1 when no index fits.
  const Case cases[] = {
      {"a one-column index serves one field", {"Qty"}, {"ASC"}, {""}, 1},
      {"an index with fewer columns is skipped", {"Qty", "Code"}, {"ASC", "ASC"}, {"", ""}, 9},
      {"one field ascending uses a two-column index", {"Code"}, {"ASC"}, {""}, 3},
      {"direction must agree", {"Code"}, {"DESC"}, {""}, 2},
      {"names compare without case", {"code", "qty"}, {"ASC", "ASC"}, {"", ""}, 3},
      {"CASE on text needs a case-sensitive column", {"Code"}, {"ASC"}, {"CASE"}, 4},
      {"NO_CASE needs a case-insensitive column", {"Code"}, {"ASC"}, {"NO_CASE"}, 3},
      {"NO_CASE applies to every field", {"Qty"}, {"ASC"}, {"NO_CASE"}, -1},
      {"other words ask nothing", {"Code"}, {"ANY"}, {"ANY"}, 2},
      {"no index over the field", {"Date"}, {"ASC"}, {""}, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(Find(c.names, c.dirs, c.cases), c.expected) << c.name;
}

TEST_F(FindIndexForColumnsTest, CaseWordIsIgnoredForFieldsThatAreNotText) {
  AddIndex(5, {"Qty"}, {"ASC"}, {"NO_CASE"});
  // Qty is an integer, so the wish for CASE does not rule out a NO_CASE column.
  EXPECT_EQ(Find({"Qty"}, {"ASC"}, {"CASE"}), 5);
}

TEST_F(FindIndexForColumnsTest, TemporaryIndexServesOnlyItsOwnSession) {
  TVelIndexDef& temporary = AddIndex(6, {"Date"}, {"ASC"}, {"CASE"});
  temporary.Temporary = true;
  temporary.OwnerSessionID = 7;
  EXPECT_EQ(Find({"Date"}, {"ASC"}, {""}, 7), 6);
  EXPECT_EQ(Find({"Date"}, {"ASC"}, {""}, 8), -1);
}

TEST_F(FindIndexForColumnsTest, IndexNamingAMissingFieldIsPassedOver) {
  // The index matches the request by name, but the field list has no Gone; the answer is -1 and
  // not an error.
  AddIndex(7, {"Gone"}, {"ASC"}, {"CASE"});
  EXPECT_EQ(Find({"Gone"}, {"ASC"}, {"CASE"}), -1);
}

TEST_F(FindIndexForColumnsTest, ListsOfDifferentLengthsAreRefused) {
  // No index was added, so the lengths are checked even when there is nothing to search.
  EXPECT_VEL_ERROR(10276, Find({"Qty"}, {}, {""}));
  EXPECT_VEL_ERROR(10277, Find({"Qty"}, {"ASC"}, {}));
}

}  // namespace
}  // namespace vel
