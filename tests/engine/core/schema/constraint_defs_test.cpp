/*
 * Pins down the byte form in which a list of constraints is stored, how the list is copied, and
 * how a constraint is made from an index. Hand-written bytes go through LoadFromStream, the loaded
 * objects are inspected, and SaveToStream has to give the same bytes back. Damaged input, and
 * names too long for their count byte, must raise a given error code. ByteCounted and IntCounted
 * build the two name forms the golden list is made of.
 */
#include "engine/core/schema/constraint_defs.h"

#include <gtest/gtest.h>

#include "engine/core/schema/index_defs.h"
#include "schema_test_util.h"

namespace vel {
namespace {

using testing::Bytes;
using testing::ContentOf;
using testing::StreamOf;

// A reference name of NOT NULL and CHECK: count byte M = N + 1, length byte N, characters.
Bytes ByteCounted(const std::string& name) {
  // "Qty" becomes 4, 3, Q, t, y. The cast leaves room for 254 characters, since 255 would wrap the
  // count to 0.
  return Bytes().U8(static_cast<uint8_t>(name.size() + 1)).Short(name);
}
// The same with an int32 count, as UNIQUE and PRIMARY KEY store it.
Bytes IntCounted(const std::string& name) {
  return Bytes().I32(static_cast<int32_t>(name.size() + 1)).Short(name);
}

// One constraint of every kind, written by hand.
Bytes GoldenConstraintList() {
  Bytes b;
  b.I32(4);
  // NOT NULL with empty references: three count bytes of 1, each followed by length 0.
  b.U8(3).Short("NN").I32(0);
  b.I32(0).I32(0).I32(0).U8(1).U8(0).U8(1).U8(0).U8(1).U8(0);
  // CHECK Qty >= 1, no upper bound.
  b.U8(4).Short("CK").I32(31);
  // The third number is the TargetID, read back as 12 in the test; the number right after the name
  // is the ObjectID.
  b.I32(0).I32(0).I32(12);
  b.Append(ByteCounted("")).Append(ByteCounted("Items")).Append(ByteCounted("Qty"));
  b.U8(7).U8(0).I32(4).I32(1);  // MinValue: INTEGER 1
  // A null value ends after its flag byte: no length and no data follow.
  b.U8(7).U8(255);              // MaxValue: null
  // UNIQUE with empty references: int32 counts of 1; two key columns.
  b.U8(2).Short("C_Unique$Code$Qty").I32(-1);
  b.I32(0).I32(0).I32(0).I32(1).U8(0).I32(1).U8(0).I32(1).U8(0);
  // The int32 count of columns comes first, then for each column its ObjectID before its name.
  b.I32(2).I32(13).Append(IntCounted("Code")).I32(14).Append(IntCounted("Qty"));
  // PRIMARY KEY on ID, enforced by index PK_Items.
  b.U8(0).Short("C_PK$ID").I32(40);
  b.I32(0).I32(0).I32(21);
  b.Append(IntCounted("")).Append(IntCounted("Items")).Append(IntCounted("PK_Items"));
  b.I32(1).I32(11).Append(IntCounted("ID"));
  return b;
}

TEST(ConstraintDefsStream, GoldenListOfEveryKindRoundTripsByteIdentical) {
  const Bytes golden = GoldenConstraintList();
  TVelConstraintDefs defs;
  defs.LoadFromStream(*StreamOf(golden.data()));
  ASSERT_EQ(defs.GetCount(), 4);
  EXPECT_EQ(defs.GetItem(0).ConstraintType, ctNotNull);
  EXPECT_NE(dynamic_cast<TVelConstraintDefNotNull*>(&defs.GetItem(0)), nullptr);
  const auto& check = dynamic_cast<TVelConstraintDefCheck&>(defs.GetItem(1));
  EXPECT_EQ(check.TableName, "Items");
  EXPECT_EQ(check.TargetName, "Qty");
  EXPECT_EQ(check.TargetID, 12);
  EXPECT_EQ(check.MinValue->GetAsInteger(), 1);
  EXPECT_TRUE(check.MaxValue->IsNull());
  const auto& unique = dynamic_cast<TVelConstraintDefUnique&>(defs.GetItem(2));
  EXPECT_EQ(unique.ConstraintType, ctUnique);
  ASSERT_EQ(unique.KeyColumns.size(), 2u);
  EXPECT_EQ(unique.KeyColumns[1].FieldName, "Qty");
  EXPECT_EQ(unique.KeyColumns[1].ObjectID, 14);
  const auto& primary = dynamic_cast<TVelConstraintDefPrimary&>(defs.GetItem(3));
  EXPECT_EQ(primary.TargetName, "PK_Items");
  EXPECT_EQ(primary.ObjectID, 40);

  TVelMemoryStream saved;
  defs.SaveToStream(saved);
  // Comparing all bytes also covers the numbers that no check above reads.
  EXPECT_EQ(ContentOf(saved), golden.data());
}

TEST(ConstraintDefsStream, NewConstraintsStartAsTheirKindSays) {
  TVelConstraintDefs defs;
  EXPECT_EQ(defs.AddNotNull().ObjectID, 0);
  EXPECT_EQ(defs.AddCheck().ObjectID, 0);
  EXPECT_EQ(defs.AddUnique().ObjectID, -1);
  EXPECT_EQ(defs.AddPrimary().ConstraintType, ctPrimaryKey);
  EXPECT_EQ(defs.GetItem(1).ConstraintType, ctCheck);
}

TEST(ConstraintDefsStream, DamagedStoredFormsAreRefused) {
  // Stops right before the first counted reference name, so a case that uses it goes on from there
  // with its damage.
  auto unique_head = [] { return Bytes().I32(1).U8(2).Short("U").I32(0).I32(0).I32(0).I32(0); };
  struct Case {
    const char* name;
    Bytes bytes;
    int32_t code;
  };
  // A count is the length plus one, so 255 characters allow at most 256 and 300 is refused. A
  // count of 5 needs length 4, not 3; a byte count of 3 needs length 2, not 5. Kind 1 has no
  // constraint class.
  const Case cases[] = {
      {"unknown kind", Bytes().I32(1).U8(1).Short("X").I32(0), 30316},
      {"name count past 256", unique_head().I32(300).U8(255).Chars(std::string(255, 'a')), 30305},
      {"negative name count", unique_head().I32(-2), 30305},
      {"length byte disagrees with count", unique_head().I32(5).U8(3).Chars("abcd"), 30305},
      {"key column count negative",
       unique_head().Append(IntCounted("")).Append(IntCounted("")).Append(IntCounted("")).I32(-1),
       30309},
      {"key column name count huge",
       unique_head()
           .Append(IntCounted(""))
           .Append(IntCounted(""))
           .Append(IntCounted(""))
           .I32(1)
           .I32(3)
           .I32(0x7FFFFFFF),
       30311},
      {"byte count disagrees with length byte",
       Bytes().I32(1).U8(3).Short("N").I32(0).I32(0).I32(0).I32(0).U8(3).U8(5).Chars("ab"), 10252},
  };
  for (const Case& c : cases) {
    TVelConstraintDefs defs;
    EXPECT_VEL_ERROR(c.code, defs.LoadFromStream(*StreamOf(c.bytes.data()))) << c.name;
  }
}

TEST(ConstraintDefsStream, ByteCountedReferenceNamesHoldAtMost254Characters) {
  TVelConstraintDefs defs;
  defs.AddNotNull().TargetName = std::string(254, 'F');
  TVelMemoryStream fits;
  defs.SaveToStream(fits);
  TVelConstraintDefs loaded;
  fits.SetPosition(0);
  loaded.LoadFromStream(fits);
  EXPECT_EQ(loaded.GetItem(0).TargetName, std::string(254, 'F'));

  // 254 characters need the count 255, the largest a byte holds; 255 characters would need 256.
  defs.GetItem(0).TargetName = std::string(255, 'F');
  TVelMemoryStream refused;
  EXPECT_VEL_ERROR(10247, defs.SaveToStream(refused));
  // Without this the NOT NULL entry would still come first and fail with 10247 before the CHECK is
  // reached.
  defs.Clear();
  defs.AddCheck().TableName = std::string(255, 'T');
  EXPECT_VEL_ERROR(10223, defs.SaveToStream(refused));

  // The int32-counted form holds a full short string.
  defs.Clear();
  defs.AddUnique().TargetName = std::string(255, 'I');
  TVelMemoryStream wide;
  defs.SaveToStream(wide);
  wide.SetPosition(0);
  // The list still holds the NOT NULL entry of the first load. Item 0 can only have 255 characters
  // if loading replaces the old content.
  loaded.LoadFromStream(wide);
  EXPECT_EQ(loaded.GetItem(0).TargetName.size(), 255u);
}

TEST(ConstraintDefsCopy, AssignCopiesEveryKindAndAllowsDuplicateNames) {
  TVelConstraintDefs source;
  // This reference is used after more constraints are added, so the list must not move its objects
  // as it grows.
  TVelConstraintDefCheck& check = source.AddCheck();
  check.Name = "Same";
  check.MaxValue->SetAsInteger(10);
  source.AddNotNull().Name = "same";
  TVelConstraintDefPrimary& pk = source.AddPrimary();
  pk.KeyColumns.push_back({"ID", 11});

  TVelConstraintDefs copy;
  copy.Assign(source);
  ASSERT_EQ(copy.GetCount(), 3);
  // Changes the source only: the copy must own its MaxValue and still answer 10.
  check.MaxValue->SetAsInteger(99);
  EXPECT_EQ(dynamic_cast<TVelConstraintDefCheck&>(copy.GetItem(0)).MaxValue->GetAsInteger(), 10);
  EXPECT_EQ(copy.GetItem(1).ConstraintType, ctNotNull);
  const auto& copied_pk = dynamic_cast<TVelConstraintDefPrimary&>(copy.GetItem(2));
  EXPECT_EQ(copied_pk.KeyColumns[0].FieldName, "ID");

  // No class belongs to kind 1, so the copy raises instead of leaving the entry out.
  source.GetItem(1).ConstraintType = 1;
  EXPECT_VEL_ERROR(30035, copy.Assign(source));
}

TEST(CreateConstraintFromIndexDef, PrimaryAndUniqueIndexesGetTheirConstraint) {
  TVelIndexDef index;
  index.Name = "PK_Lines";
  index.ObjectID = 55;
  index.SetColumns({"DocNo", "Line"}, {"ASC", "ASC"}, {"CASE", "CASE"});
  TVelConstraintDefs defs;

  EXPECT_EQ(CreateConstraintFromIndexDef(index, defs), nullptr);
  EXPECT_EQ(defs.GetCount(), 0);

  index.IsUnique = true;
  TVelConstraintDefUnique* unique = CreateConstraintFromIndexDef(index, defs);
  ASSERT_NE(unique, nullptr);
  EXPECT_EQ(unique->ConstraintType, ctUnique);
  EXPECT_EQ(unique->Name, "C_Unique$DocNo$Line");

  // IsUnique is still set here: with both flags the primary key wins.
  index.IsPrimary = true;
  TVelConstraintDefUnique* primary = CreateConstraintFromIndexDef(index, defs);
  ASSERT_NE(primary, nullptr);
  EXPECT_EQ(primary->ConstraintType, ctPrimaryKey);
  EXPECT_EQ(primary->Name, "C_PK$DocNo$Line");
  EXPECT_EQ(primary->TargetName, "PK_Lines");
  EXPECT_EQ(primary->TargetID, 55);
  ASSERT_EQ(primary->KeyColumns.size(), 2u);
  EXPECT_EQ(primary->KeyColumns[1].FieldName, "Line");
  EXPECT_EQ(defs.GetCount(), 2);

  // "C_PK$", both names and the separator make 5 + 200 + 1 + 200 = 406 characters, cut to 255.
  index.SetColumns({std::string(200, 'a'), std::string(200, 'b')}, {"", ""}, {"", ""});
  EXPECT_EQ(CreateConstraintFromIndexDef(index, defs)->Name.size(), 255u);
}

}  // namespace
}  // namespace vel
