/*
 * Checks field definition lists: their stored byte form, the record layout worked out from them,
 * copying, and refused input. The stream tests write bytes by hand, load them and compare fields,
 * offsets or saved bytes, so a change in item order or width shows up. Where offsets matter,
 * CalcOffsets must run after the types are set, because it adds up their sizes.
 */
#include "engine/core/schema/field_defs.h"

#include <gtest/gtest.h>

#include <limits>

#include "engine/core/base/data_types.h"
#include "schema_test_util.h"

namespace vel {
namespace {

using testing::Bytes;
using testing::ContentOf;
using testing::StreamOf;

constexpr int64_t kDefsInt64Max = std::numeric_limits<int64_t>::max();

// The auto-increment items with their construction values.
Bytes DefaultCounterItems() { return Bytes().I64(1).I64(0).I64(0).I64(kDefsInt64Max).U8(0); }

// One field written by hand, item by item.
Bytes StoredField(const std::string& name, int32_t id, uint8_t storage, uint8_t sql, int32_t size) {
  // The name goes in as one length byte and its characters, so "Photo" takes 6 bytes and the whole
  // field 6 + 4 + 1 + 1 + 4 = 16.
  return Bytes().Short(name).I32(id).U8(storage).U8(sql).I32(size);
}

// A list of an auto-increment key, a BLOB and a text field with a default.
Bytes GoldenFieldList() {
  Bytes b;
  b.I32(3);
  b.Append(StoredField("ID", 11, 7, 12, 0)).Append(DefaultCounterItems());
  b.U8(0).U8(255);  // no default: type 0, null
  // This field is a BLOB, so three compression items follow its size; the other two fields go
  // straight on to the counter items.
  b.Append(StoredField("Photo", 12, 18, 31, 0));
  b.U8(1).U8(6).I32(65536);  // ZLIB, mode 6, 64 KiB blocks
  b.Append(DefaultCounterItems()).U8(0).U8(255);
  b.Append(StoredField("Name", 13, 3, 2, 20)).Append(DefaultCounterItems());
  b.U8(3).U8(0).I32(6).Chars(std::string("Guest", 6));  // default "Guest"
  return b;
}

TEST(FieldDefsStream, GoldenListLoadsAndSavesByteIdentical) {
  const Bytes golden = GoldenFieldList();
  TVelFieldDefs defs;
  defs.LoadFromStream(*StreamOf(golden.data()));
  defs.CalcOffsets();

  ASSERT_EQ(defs.GetCount(), 3);
  const TVelFieldDef& id = defs.GetItem(0);
  const TVelFieldDef& photo = defs.GetItem(1);
  const TVelFieldDef& name = defs.GetItem(2);
  EXPECT_EQ(id.Name, "ID");
  EXPECT_EQ(id.ObjectID, 11);
  EXPECT_EQ(id.SQLType, 12);
  EXPECT_EQ(photo.BlobCompressionAlgorithm, 1);
  EXPECT_EQ(photo.BlobCompressionMode, 6);
  EXPECT_EQ(photo.BlobBlockSize, 65536);
  EXPECT_EQ(photo.MemorySize, 10);
  EXPECT_EQ(photo.StoredSize, 6);
  EXPECT_EQ(name.MemorySize, 21);
  EXPECT_EQ(name.DefaultValue->GetAsString(), "Guest");
  // The layouts diverge after the BLOB: 10 bytes in memory, 6 stored.
  EXPECT_EQ(name.MemoryOffset, 1 + 4 + 10);
  EXPECT_EQ(name.StoredOffset, 1 + 4 + 6);
  // Both sizes end with Name's 21 bytes, 20 characters and a terminator: 15 + 21 = 36 in memory
  // and 11 + 21 = 32 stored.
  EXPECT_EQ(defs.GetMemoryRecordSize(), 36);
  EXPECT_EQ(defs.GetRecordSize(), 32);

  TVelMemoryStream saved;
  defs.SaveToStream(saved);
  EXPECT_EQ(ContentOf(saved), golden.data());
}

TEST(FieldDefsStream, LoadingReplacesWhatTheListHeld) {
  TVelFieldDefs defs;
  defs.AddFieldDef().Name = "Old1";
  defs.AddFieldDef().Name = "Old2";
  Bytes one;
  one.I32(1).Append(StoredField("New", 1, 7, 7, 0)).Append(DefaultCounterItems()).U8(0).U8(255);
  defs.LoadFromStream(*StreamOf(one.data()));
  ASSERT_EQ(defs.GetCount(), 1);
  EXPECT_EQ(defs.GetItem(0).Name, "New");
}

// A single BLOB field cut at each item: the error names the item that was cut.
TEST(FieldDefsStream, TruncatedFieldNamesTheItemCut) {
  Bytes b;
  b.I32(1).Append(StoredField("Photo", 12, 18, 31, 0)).U8(1).U8(6).I32(65536);
  b.Append(DefaultCounterItems()).U8(0).U8(255);
  // Fixes the length the cut points below are counted from: 4 for the count, 16 for the field, 6
  // for compression, 33 for the counter items and 2 for the default.
  ASSERT_EQ(b.size(), 61u);
  struct Cut {
    size_t keep;
    int32_t code;
  };
  // Keeping 4 bytes ends right before the name's length byte (10166); keeping 7 leaves the length
  // and two letters of "Photo", so the characters are cut (10167).
  const Cut cuts[] = {{0, 10159},  {4, 10166},  {7, 10167},  {12, 10169}, {14, 10187}, {15, 10188},
                      {17, 10189}, {20, 10192}, {21, 10193}, {23, 10194}, {30, 30407}, {40, 30408},
                      {45, 30409}, {55, 30410}, {58, 30411}, {59, 10183}, {60, 10184}};
  for (const Cut& cut : cuts) {
    std::vector<uint8_t> bytes(b.data().begin(), b.data().begin() + cut.keep);
    TVelFieldDefs defs;
    EXPECT_VEL_ERROR(cut.code, defs.LoadFromStream(*StreamOf(bytes)))
        << "cut after " << cut.keep << " bytes";
  }
}

TEST(FieldDefsLayout, NullBitmapTakesOneByteForEveryEightFields) {
  struct Case {
    int fields;
    int32_t bitmap;
  };
  for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{8, 1}, Case{9, 2}, Case{16, 2}}) {
    TVelFieldDefs defs;
    for (int i = 0; i < c.fields; ++i) {
      TVelFieldDef& field = defs.AddFieldDef();
      field.Name = "F" + std::to_string(i);
      field.SetDataType(sqlSmallInt, 0);
    }
    defs.CalcOffsets();
    // The bitmap is rounded up to whole bytes: 9 fields need 2, so the record takes 2 + 2 * 9 = 20
    // bytes. Without BLOBs both layouts have the same size.
    EXPECT_EQ(defs.GetMemoryRecordSize(), c.bitmap + 2 * c.fields) << c.fields << " fields";
    EXPECT_EQ(defs.GetRecordSize(), c.bitmap + 2 * c.fields) << c.fields << " fields";
    if (c.fields > 0) {
      EXPECT_EQ(defs.GetItem(0).MemoryOffset, c.bitmap);
    }
  }
}

TEST(FieldDefsCopy, AssignRefusesNamesThatDifferOnlyInCase) {
  TVelFieldDefs source;
  // Setting Name checks nothing, so the clash can exist in the source and is found only when the
  // list is copied.
  source.AddFieldDef().Name = "Amount";
  source.AddFieldDef().Name = "AMOUNT";
  TVelFieldDefs copy;
  EXPECT_VEL_ERROR(10424, copy.Assign(source));
}

TEST(FieldDefsCopy, AssignCopiesTheDefaultButNotFieldNo) {
  TVelFieldDefs source;
  TVelFieldDef& field = source.AddFieldDef();
  field.Name = "Qty";
  field.SetDataType(sqlInteger, 0);
  field.FieldNo = 7;
  field.DefaultValue->SetAsInteger(5);
  TVelFieldDefs copy;
  copy.Assign(source);
  // Changing the source after the copy proves that the copy holds a separate default value.
  field.DefaultValue->SetAsInteger(9);
  EXPECT_EQ(copy.GetItem(0).DefaultValue->GetAsInteger(), 5);
  EXPECT_EQ(copy.GetItem(0).FieldNo, 0);
  EXPECT_EQ(copy.GetItem(0).MemorySize, 4);
}

TEST(FieldDefsErrors, TypesSizesAndNamesThatCannotBeKept) {
  TVelFieldDef field;
  EXPECT_VEL_ERROR(30007, field.SetDataType(0, 0));
  EXPECT_VEL_ERROR(30421, field.SetDataType(sqlChar, -1));
  field.SetDataType(sqlInteger, -1);  // the size of a fixed-size type is ignored
  EXPECT_EQ(field.MemorySize, 4);

  // One byte holds the stored name length, so 255 characters is the limit; the name is accepted
  // here and refused on saving.
  field.Name = std::string(256, 'N');
  TVelMemoryStream stream;
  EXPECT_VEL_ERROR(10164, field.SaveToStream(stream));
}

TEST(FieldDefsErrors, ListsThatCannotMakeAnItemSaySo) {
  TVelMetaObjectDefs plain;
  EXPECT_VEL_ERROR(30339, plain.InternalAddCreated());
}

}  // namespace
}  // namespace vel
