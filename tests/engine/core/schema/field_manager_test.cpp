/*
 * Tests the manager that keeps field definitions beside one auto-increment counter per field.
 * MakeManager builds the definitions, works out offsets and starts the counters; NewRecord gives
 * an all-null buffer of the matching size, which the value helpers read and write at the fields'
 * offsets. Filling a record draws from the counters and notes the value in a session object, while
 * defaults, record conversion and comparison depend on the same offsets and null bitmap. The last
 * tests move the counters to and from a block of bytes.
 */
#include "engine/core/schema/field_manager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <optional>

#include "engine/core/base/data_types.h"
#include "schema_test_util.h"

namespace vel {
namespace {

using testing::Bytes;
using testing::NativeErrorOf;
using testing::StreamOf;

constexpr int64_t kInt64Max = std::numeric_limits<int64_t>::max();

struct FieldSpec {
  std::string name;
  uint8_t sql_type;
  int32_t size = 0;
};

// A manager over the given fields, with ObjectIDs 100, 101, ... and counters started.
std::unique_ptr<TVelBaseFieldManager> MakeManager(const std::vector<FieldSpec>& specs) {
  auto manager = std::make_unique<TVelBaseFieldManager>(nullptr);
  int32_t id = 100;
  for (const FieldSpec& spec : specs) {
    TVelFieldDef& field = manager->FieldDefs.AddFieldDef();
    field.Name = spec.name;
    field.ObjectID = id++;
    field.SetDataType(spec.sql_type, spec.size);
  }
  // Offsets come from the sizes set above, and each counter starts from its field's InitialValue,
  // so both calls must follow the loop. A test that changes InitialValue later has to start the
  // counters again.
  manager->CalcOffsets();
  manager->InitAutoincCounters();
  return manager;
}

std::vector<uint8_t> NewRecord(const TVelBaseFieldManager& manager) {
  std::vector<uint8_t> record(manager.FieldDefs.GetMemoryRecordSize(), 0);
  // A set bit means null. Whole bytes are filled, so with nine fields all 16 bits are set, the
  // seven spare ones included.
  std::memset(record.data(), 0xFF, NullBitmapSize(manager.FieldDefs.GetCount()));
  return record;
}

template <typename T>
T FieldValue(const TVelBaseFieldManager& manager, const std::vector<uint8_t>& record, int i) {
  T value;
  // A field can start at an odd offset, for instance 1 behind a one-byte bitmap, so the value is
  // copied out instead of read through a cast pointer. T must have the field's width.
  std::memcpy(&value, record.data() + manager.FieldDefs.GetItem(i).MemoryOffset, sizeof(T));
  return value;
}

template <typename T>
void SetFieldValue(const TVelBaseFieldManager& manager, std::vector<uint8_t>& record, int i,
                   T value) {
  std::memcpy(record.data() + manager.FieldDefs.GetItem(i).MemoryOffset, &value, sizeof(T));
  SetFieldNull(record.data(), i, false);
}

// ---------------------------------------------------------------------------------------
// Auto-increment counters

TEST(AutoincCounter, HandsOutValuesAndStopsOrRestartsAtTheLimit) {
  // An empty optional in a list of expected values stands for a call that must fail with 20160.
  const std::optional<int64_t> fails;
  struct Case {
    const char* name;
    uint8_t sql_type;
    int64_t increment, initial, min, max;
    bool cycled;
    std::vector<std::optional<int64_t>> values;
  };
  // A call adds Increment to the counter and checks the result against MaxValue and the range of
  // the type. With a limit of 3 and cycling the values run 1, 2, 3, then MinValue 0, then 1;
  // without cycling further calls keep failing. MinValue is the restart point and no floor: the
  // downward SMALLINT reaches -32768 although its MinValue is 0. For LARGEINT the step past the
  // maximum would overflow int64_t itself, and that too ends in a failure or a restart.
  const Case cases[] = {
      {"starts after InitialValue", sqlAutoInc, 1, 0, 0, kInt64Max, false, {1, 2, 3}},
      {"Increment 0 steps by 1", sqlAutoInc, 0, 0, 0, kInt64Max, false, {1, 2, 3}},
      {"Increment 5 from 100", sqlAutoInc, 5, 100, 0, kInt64Max, false, {105, 110}},
      {"MaxValue 3 cycled", sqlAutoInc, 1, 0, 0, 3, true, {1, 2, 3, 0, 1}},
      {"MaxValue 3 keeps failing", sqlAutoInc, 1, 0, 0, 3, false, {1, 2, 3, fails, fails}},
      {"MaxValue 0 is no limit", sqlAutoInc, 1, 9, 0, 0, false, {10, 11}},
      {"BYTE ends at 255", sqlAutoIncByte, 1, 253, 0, kInt64Max, false, {254, 255, fails}},
      {"BYTE cycles to MinValue", sqlAutoIncByte, 1, 254, 1, kInt64Max, true, {255, 1, 2}},
      {"SHORTINT ends at 127", sqlAutoIncShortInt, 1, 126, 0, kInt64Max, false, {127, fails}},
      {"SMALLINT downward ends at -32768",
       sqlAutoIncSmallInt,
       -1,
       -32767,
       0,
       kInt64Max,
       false,
       {-32768, fails}},
      {"WORD ends at 65535", sqlAutoIncWord, 1, 65534, 0, kInt64Max, false, {65535, fails}},
      {"INTEGER ends at 2^31-1",
       sqlAutoIncInteger,
       1,
       2147483646,
       0,
       kInt64Max,
       false,
       {2147483647, fails}},
      {"CARDINAL ends at 2^32-1",
       sqlAutoIncCardinal,
       1,
       4294967294,
       0,
       kInt64Max,
       false,
       {4294967295, fails}},
      {"LARGEINT never wraps",
       sqlAutoIncLargeInt,
       1,
       kInt64Max - 1,
       0,
       0,
       false,
       {kInt64Max, fails, fails}},
      {"LARGEINT wraps only by cycling",
       sqlAutoIncLargeInt,
       1,
       kInt64Max - 1,
       7,
       0,
       true,
       {kInt64Max, 7, 8}},
      {"restart value the type cannot hold fails",
       sqlAutoIncByte,
       1,
       254,
       -1,
       kInt64Max,
       true,
       {255, fails}},
  };
  for (const Case& c : cases) {
    auto manager = MakeManager({{"Key", c.sql_type}});
    TVelFieldDef& field = manager->FieldDefs.GetItem(0);
    field.Increment = c.increment;
    field.InitialValue = c.initial;
    field.MinValue = c.min;
    field.MaxValue = c.max;
    field.Cycled = c.cycled;
    // MakeManager already started the counter from the construction value 0, so it is started
    // again to take over c.initial.
    manager->InitAutoincCounters();
    for (size_t k = 0; k < c.values.size(); ++k) {
      if (c.values[k]) {
        EXPECT_EQ(manager->GetNextAutoincValue(0), *c.values[k]) << c.name << ", call " << k;
      } else {
        EXPECT_VEL_ERROR(20160, manager->GetNextAutoincValue(0)) << c.name << ", call " << k;
      }
    }
  }
}

TEST(AutoincCounter, FieldsWithoutACounterAreRefused) {
  auto manager = MakeManager({{"Key", sqlAutoInc}, {"Other", sqlInteger}});
  EXPECT_EQ(manager->GetNextAutoincValue(1), 1);  // every field has a counter
  EXPECT_VEL_ERROR(30402, manager->GetNextAutoincValue(2));
  // Leaves field 1 defined but without a counter, which has its own error code; index 2 above was
  // past the fields themselves.
  manager->AutoincCounters.resize(1);
  EXPECT_VEL_ERROR(30403, manager->GetNextAutoincValue(1));
}

TEST(AutoincFill, NullFieldsGetTheNextValueAndExplicitValuesMoveTheCounter) {
  auto manager = MakeManager({{"Name", sqlString, 5}, {"Key", sqlAutoInc}});
  TVelSessionNamedObjects session;
  // Only Key is auto-increment, so Name stays null while Key receives 10 + 1 = 11.
  manager->AutoincCounters[1] = 10;

  auto record = NewRecord(*manager);
  manager->FillAutoincFields(session, record.data());
  EXPECT_FALSE(IsFieldNull(record.data(), 1));
  EXPECT_TRUE(IsFieldNull(record.data(), 0));
  EXPECT_EQ(FieldValue<int32_t>(*manager, record, 1), 11);

  auto explicit_record = NewRecord(*manager);
  // An explicit 50 is kept, raises the counter from 11 to 50 and becomes the session's last value,
  // so the next draw gives 51.
  SetFieldValue<int32_t>(*manager, explicit_record, 1, 50);
  manager->FillAutoincFields(session, explicit_record.data());
  EXPECT_EQ(FieldValue<int32_t>(*manager, explicit_record, 1), 50);
  EXPECT_EQ(manager->GetLastSequenceValue(session, 1), 50);
  EXPECT_EQ(manager->GetNextAutoincValue(1), 51);

  // A lower explicit value changes nothing.
  auto lower = NewRecord(*manager);
  SetFieldValue<int32_t>(*manager, lower, 1, 5);
  manager->FillAutoincFields(session, lower.data());
  EXPECT_EQ(manager->AutoincCounters[1], 51);
}

TEST(AutoincFill, StoredNegativeValuesAreSignExtended) {
  auto manager = MakeManager({{"Small", sqlAutoIncSmallInt}, {"Tiny", sqlAutoIncByte}});
  TVelSessionNamedObjects session;
  auto record = NewRecord(*manager);
  SetFieldValue<int16_t>(*manager, record, 0, -5);
  SetFieldValue<uint8_t>(*manager, record, 1, 200);
  manager->FillAutoincFields(session, record.data());
  // -5 read as 65531 would push the counter past every value a SMALLINT can hold.
  EXPECT_EQ(manager->AutoincCounters[0], 0);
  EXPECT_EQ(manager->AutoincCounters[1], 200);  // unsigned types are not sign-extended

  // With the counter below the stored value the same record moves it, since -5 is greater than
  // -10. Starting from 0, the first fill could show only that nothing rose.
  manager->AutoincCounters[0] = -10;
  manager->FillAutoincFields(session, record.data());
  EXPECT_EQ(manager->AutoincCounters[0], -5);
}

TEST(AutoincFill, NarrowFieldsAreWrittenWithinTheirBytes) {
  auto manager = MakeManager({{"Tiny", sqlAutoIncByte}, {"Code", sqlString, 3}});
  TVelSessionNamedObjects session;
  auto record = NewRecord(*manager);
  // Code lies right behind the one-byte Tiny, so a write wider than one byte would overwrite
  // "abc".
  std::memcpy(record.data() + manager->FieldDefs.GetItem(1).MemoryOffset, "abc", 4);
  // The next value would be 510 + 1 = 511, whose low byte 0xFF would look valid if it were simply
  // cut. The refusal leaves the field null, so the second fill below still has something to fill.
  manager->AutoincCounters[0] = 0x1FF - 1;  // a counter the type cannot take...
  EXPECT_VEL_ERROR(20160, manager->FillAutoincFields(session, record.data()));
  EXPECT_TRUE(IsFieldNull(record.data(), 0));
  manager->AutoincCounters[0] = 0x41;
  manager->FillAutoincFields(session, record.data());
  EXPECT_EQ(record[manager->FieldDefs.GetItem(0).MemoryOffset], 0x42);
  EXPECT_EQ(std::memcmp(record.data() + manager->FieldDefs.GetItem(1).MemoryOffset, "abc", 4), 0);
}

TEST(AutoincSequence, LastValuesAreKeptPerSession) {
  auto manager = MakeManager({{"Key", sqlAutoInc}});
  TVelSessionNamedObjects first;
  TVelSessionNamedObjects second;
  TVelSessionNamedObjects idle;
  // The three draws share the field's one counter and give 1, 2, 3, whichever session asks. Only
  // the last value drawn is kept per session, so first ends with 3 and second with 2.
  EXPECT_EQ(manager->GetNextSequenceValue(first, 0), 1);
  EXPECT_EQ(manager->GetNextSequenceValue(second, 0), 2);
  EXPECT_EQ(manager->GetNextSequenceValue(first, 0), 3);
  EXPECT_EQ(manager->GetLastSequenceValue(first, 0), 3);
  EXPECT_EQ(manager->GetLastSequenceValue(second, 0), 2);
  EXPECT_EQ(first.NamedObjectCount(), 1);  // one object per field, replaced
  EXPECT_VEL_ERROR(30012, manager->GetLastSequenceValue(idle, 0));
}

TEST(SessionNamedObjects, AddingReplacesTheObjectOfTheSameIdOrName) {
  TVelSessionNamedObjects session;
  session.AddNamedObject(std::make_unique<TVelSessionNamedObjectSequenceValue>(7, 1));
  session.AddNamedObject(std::make_unique<TVelSessionNamedObjectSequenceValue>(8, 2));
  session.AddNamedObject(std::make_unique<TVelSessionNamedObjectSequenceValue>(7, 3));
  EXPECT_EQ(session.NamedObjectCount(), 2);
  EXPECT_EQ(
      dynamic_cast<TVelSessionNamedObjectSequenceValue*>(session.FindNamedObjectByID(7))->Value, 3);
  session.AddNamedObject(std::make_unique<TVelSessionNamedObject>(-1, "Cursor"));
  // Both named objects carry ID -1 and names that differ only in case; the second replaces the
  // first, which makes 2 + 1 = 3.
  session.AddNamedObject(std::make_unique<TVelSessionNamedObject>(-1, "CURSOR"));
  EXPECT_EQ(session.NamedObjectCount(), 3);
  EXPECT_EQ(session.FindNamedObjectByID(9), nullptr);
}

// ---------------------------------------------------------------------------------------
// Default values

TEST(DefaultValues, DefaultsAreConvertedToTheFieldAndCutToItsSize) {
  auto manager = MakeManager({{"Code", sqlString, 4},
                              {"Qty", sqlInteger},
                              {"Small", sqlSmallInt},
                              {"Note", sqlString, 10},
                              {"Doc", sqlMemo},
                              {"None", sqlInteger}});
  TVelSessionNamedObjects session;
  auto& fields = manager->FieldDefs;
  fields.GetItem(0).DefaultValue->SetAsString("ABCDEFGH");         // longer than the field
  fields.GetItem(1).DefaultValue->SetAsString("42");               // text for an integer
  fields.GetItem(2).DefaultValue->SetAsLargeInt(300);              // wider integer
  fields.GetItem(3).DefaultValue->SetData("", 1, true, stString);  // the empty text
  fields.GetItem(4).DefaultValue->SetAsString("memo");

  auto record = NewRecord(*manager);
  manager->ApplyDefaultValues(session, record.data());
  // STRING(4) takes 5 bytes, terminator included, so "ABCDEFGH" keeps four characters and a zero.
  // The other four letters would have run into Qty, the next field.
  const uint8_t* code = record.data() + fields.GetItem(0).MemoryOffset;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(code), 5), std::string("ABCD\0", 5));
  EXPECT_EQ(FieldValue<uint8_t>(*manager, record, 1), 42);  // the cut left Qty alone
  EXPECT_EQ(FieldValue<int32_t>(*manager, record, 1), 42);
  EXPECT_EQ(FieldValue<int16_t>(*manager, record, 2), 300);
  EXPECT_FALSE(IsFieldNull(record.data(), 3));
  EXPECT_EQ(record[fields.GetItem(3).MemoryOffset], 0);
  // A BLOB slot holds a reference to stored data: a default is never written there.
  EXPECT_TRUE(IsFieldNull(record.data(), 4));
  EXPECT_TRUE(IsFieldNull(record.data(), 5));
}

TEST(DefaultValues, DefaultsLoadedFromAFileAreCutToo) {
  // A CHAR(3) field whose stored default holds eight characters.
  Bytes b;
  b.I32(1).Short("Code").I32(1).U8(1).U8(1).I32(3);
  b.I64(1).I64(0).I64(0).I64(kInt64Max).U8(0);
  b.U8(1).U8(0).I32(9).Chars(std::string("ABCDEFGH", 9));
  TVelBaseFieldManager manager(nullptr);
  manager.LoadFromStream(*StreamOf(b.data()));
  // The record itself is 1 + 4 = 5 bytes; the eight extra bytes hold 0x77 so that a write past the
  // end shows at index 5. Loading through the manager has already worked out the offsets, with no
  // CalcOffsets call here.
  std::vector<uint8_t> record(manager.FieldDefs.GetMemoryRecordSize() + 8, 0x77);
  record[0] = 0xFF;
  TVelSessionNamedObjects session;
  manager.ApplyDefaultValues(session, record.data());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.data() + 1), 4),
            std::string("ABC\0", 4));
  EXPECT_EQ(record[5], 0x77);  // nothing written past the record
}

// ---------------------------------------------------------------------------------------
// Record buffers

TEST(RecordBuffers, StoredRecordRoundTripsThroughTheBuffer) {
  // Nine fields, the second a BLOB: a two-byte bitmap, a 10-byte slot stored in 6.
  std::vector<FieldSpec> specs = {{"A", sqlInteger}, {"Pic", sqlBlob}};
  for (int i = 0; i < 7; ++i) specs.push_back({"F" + std::to_string(i), sqlSmallInt});
  auto manager = MakeManager(specs);
  ASSERT_EQ(manager->FieldDefs.GetRecordSize(), 2 + 4 + 6 + 14);
  ASSERT_EQ(manager->FieldDefs.GetMemoryRecordSize(), 2 + 4 + 10 + 14);

  std::vector<uint8_t> stored(manager->FieldDefs.GetRecordSize());
  // The bytes run 1, 8, 15 up to 176 and are all different, so a shifted copy cannot pass. The
  // first two fall in the null bitmap: one field is marked null and a spare bit is set, and the
  // whole record still has to come back unchanged.
  for (size_t k = 0; k < stored.size(); ++k) stored[k] = static_cast<uint8_t>(k * 7 + 1);
  std::vector<uint8_t> buffer(manager->FieldDefs.GetMemoryRecordSize(), 0xEE);
  manager->StoredRecordToBuffer(stored.data(), buffer.data());
  const int32_t blob = manager->FieldDefs.GetItem(1).MemoryOffset;
  // The stored and memory offsets of the BLOB are both 2 + 4 = 6; the layouts part only behind it,
  // where 6 stored bytes become 10.
  EXPECT_EQ(std::memcmp(buffer.data() + blob, stored.data() + 6, 6), 0);
  for (int k = 6; k < 10; ++k) EXPECT_EQ(buffer[blob + k], 0);

  std::vector<uint8_t> again(stored.size(), 0xEE);
  manager->BufferToStoredRecord(buffer.data(), again.data());
  EXPECT_EQ(again, stored);
}

TEST(RecordBuffers, CompareSeesEveryDifferenceInAValue) {
  // Ten fields: INTEGER, STRING(6), WIDESTRING(3), BLOB, then six SMALLINTs.
  std::vector<FieldSpec> specs = {
      {"N", sqlInteger}, {"S", sqlString, 6}, {"W", sqlWideString, 3}, {"B", sqlBlob}};
  for (int i = 0; i < 6; ++i) specs.push_back({"F" + std::to_string(i), sqlSmallInt});
  auto manager = MakeManager(specs);
  const auto& fields = manager->FieldDefs;
  auto base = NewRecord(*manager);
  std::memset(base.data(), 0, 2);
  SetFieldValue<int32_t>(*manager, base, 0, 0);
  std::memcpy(base.data() + fields.GetItem(1).MemoryOffset, "ab\0xyz", 7);
  // The first character is U+0E01, so its high byte is 0x0E and not zero; a comparison that looked
  // at low bytes only would miss a change there.
  const char16_t wide[] = u"ก\0z";
  std::memcpy(base.data() + fields.GetItem(2).MemoryOffset, wide, 8);

  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> change;
    bool equal;
  };
  auto at = [&](int field) { return fields.GetItem(field).MemoryOffset; };
  // Integers are compared in full: 0 and 256 differ only in the second byte, behind a zero byte
  // that would end a text comparison. Text counts up to its terminator: at(1) + 4 lies behind the
  // zero at index 2, and at(2) + 4 is the third wide character, behind the zero second one. Of a
  // BLOB slot the first 6 bytes count, so byte 5 matters and byte 6 does not.
  const Case cases[] = {
      {"same record", [](auto&) {}, true},
      {"integer 0 against 256", [&](auto& r) { SetFieldValue<int32_t>(*manager, r, 0, 256); },
       false},
      {"bitmap differs in the byte after a zero byte", [](auto& r) { r[1] = 0x02; }, false},
      {"text bytes after the terminator", [&](auto& r) { r[at(1) + 4] = 'Q'; }, true},
      {"text before the terminator", [&](auto& r) { r[at(1) + 1] = 'c'; }, false},
      {"wide text after its terminator", [&](auto& r) { r[at(2) + 4] = 'q'; }, true},
      {"wide text high byte", [&](auto& r) { r[at(2) + 1] ^= 1; }, false},
      {"BLOB reference", [&](auto& r) { r[at(3) + 5] = 9; }, false},
      {"BLOB slot past the reference", [&](auto& r) { r[at(3) + 6] = 9; }, true},
      {"field null in one only", [&](auto& r) { SetFieldNull(r.data(), 5, true); }, false},
  };
  for (const Case& c : cases) {
    auto changed = base;
    c.change(changed);
    EXPECT_EQ(manager->CompareRecordBuffers(base.data(), changed.data()), c.equal) << c.name;
  }

  // When a field is null in both records, its leftover value bytes do not count, so the records
  // stay equal.
  auto null_in_both = base;
  SetFieldNull(null_in_both.data(), 5, true);
  auto other = null_in_both;
  other[at(5)] = 1;
  EXPECT_TRUE(manager->CompareRecordBuffers(null_in_both.data(), other.data()));
}

TEST(RecordBuffers, HasBlobFieldsChecksTheFirstBlobsBlockSize) {
  EXPECT_FALSE(MakeManager({{"A", sqlInteger}})->HasBlobFields());
  auto manager = MakeManager({{"A", sqlInteger}, {"Pic", sqlBlob}, {"Doc", sqlMemo}});
  EXPECT_TRUE(manager->HasBlobFields());
  manager->FieldDefs.GetItem(2).BlobBlockSize = 0;  // later BLOBs are not examined
  EXPECT_TRUE(manager->HasBlobFields());
  manager->FieldDefs.GetItem(1).BlobBlockSize = 0;
  EXPECT_VEL_ERROR(10421, manager->HasBlobFields());
}

// ---------------------------------------------------------------------------------------
// Counter block

TEST(CounterBlock, SavedCountersLoadBackAtTheirPosition) {
  auto manager = MakeManager({{"A", sqlAutoInc}, {"B", sqlInteger}, {"C", sqlAutoIncLargeInt}});
  manager->AutoincCounters = {5, 0, -3};
  // Three bytes before the block and two behind it keep the position from being 0 or the end.
  // GetCountersSize gives 28 here: a four-byte count and three counters of 8.
  std::vector<uint8_t> file(3 + manager->GetCountersSize() + 2, 0xAA);
  int32_t position = 3;
  manager->SaveCounters(file.data(), static_cast<int32_t>(file.size()), position);
  EXPECT_EQ(position, 3 + 4 + 24);
  const Bytes expected = Bytes().I32(3).I64(5).I64(0).I64(-3);
  EXPECT_EQ(std::vector<uint8_t>(file.begin() + 3, file.begin() + position), expected.data());

  // This manager has one field, yet it takes over all three counters: the stored count decides how
  // long the list becomes.
  auto loaded = MakeManager({{"A", sqlAutoInc}});
  position = 3;
  loaded->LoadCounters(file.data(), static_cast<int32_t>(file.size()), position);
  EXPECT_EQ(position, 31);
  EXPECT_EQ(loaded->AutoincCounters, (std::vector<int64_t>{5, 0, -3}));

  position = 3;
  EXPECT_VEL_ERROR(30418, manager->SaveCounters(file.data(), 20, position));
}

TEST(CounterBlock, CountsThatDoNotFitTheBytesLeftAreRefused) {
  auto manager = MakeManager({{"A", sqlAutoInc}});
  struct Case {
    const char* name;
    Bytes bytes;
    int32_t position;
  };
  // Two counters need 16 bytes and only 8 follow. For 0x7FFFFFFF counters the product with 8 does
  // not fit an int32_t, and position 9 in 4 bytes leaves less than nothing, yet each case gives
  // the same error.
  const Case cases[] = {
      {"count past the bytes", Bytes().I32(2).I64(1), 0},
      {"negative count", Bytes().I32(-1), 0},
      {"huge count", Bytes().I32(0x7FFFFFFF).I64(1), 0},
      {"no room for the count", Bytes().U8(0).U8(0), 0},
      {"position past the end", Bytes().I32(0), 9},
  };
  for (const Case& c : cases) {
    int32_t position = c.position;
    EXPECT_EQ(NativeErrorOf([&] {
                manager->LoadCounters(c.bytes.data().data(), static_cast<int32_t>(c.bytes.size()),
                                      position);
              }),
              30417)
        << c.name;
  }
}

}  // namespace
}  // namespace vel
