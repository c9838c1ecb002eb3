// The three vocabularies of field and index definitions and the conversions between them;
// the cursor's projection and field values.
#include "engine/components/adv_defs.h"

#include <gtest/gtest.h>

#include "engine/components/components.h"
#include "engine/components/engine_error.h"
#include "engine/components/local_cursor.h"
#include "engine/components/table.h"
#include "engine/core/base/error_codes.h"
#include "engine/core/base/vel_exception.h"
#include "engine/sql/expr/expression.h"
#include "platform/text/cp874.h"
#include "tests/engine/components/components_test_support.h"

namespace vel {
namespace {

namespace pd = platform::dataset;
using components_testing::Value;

int32_t CodeOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const EVelException& e) {
    return e.NativeError();
  }
  return 0;
}

// An engine message as the program reads it: each non-ASCII run the engine holds in CP874
// becomes UTF-8; a run in UTF-8 already (a name the components were given, a message quoted
// in another) and ASCII stay as they are. While the components run, engine errors are made
// so.
TEST(ProgramMessageTest, Cp874RunsBecomeUtf8AndUtf8RunsStay) {
  const std::string name = "ชื่อเล่น", file = "ร้าน.vel", emoji = "\xF0\x9F\x98\x80";
  const std::string cp_name = platform::text::Utf8ToCp874OrThrow(name);
  EXPECT_EQ(ProgramMessage("Field '" + cp_name + "' not found - Native error: 30115"),
            "Field '" + name + "' not found - Native error: 30115");
  EXPECT_EQ(ProgramMessage("Field '" + name + "' not found"), "Field '" + name + "' not found");
  EXPECT_EQ(ProgramMessage("Copy '" + cp_name + "': '" + file + "' " + emoji + " " + cp_name),
            "Copy '" + name + "': '" + file + "' " + emoji + " " + name);
  EXPECT_EQ(ProgramMessage("plain - Native error: 10305"), "plain - Native error: 10305");
  // A run cut short, an overlong form, a surrogate: not UTF-8, so CP874.
  EXPECT_EQ(ProgramMessage("\xE0"), "เ");
  EXPECT_EQ(ProgramMessage("\xC1\xA1"), "มก");
  EXPECT_EQ(ProgramMessage("\xED\xA1\xA1"), "ํกก");
  // Short Thai words whose CP874 bytes are well-formed UTF-8 of another script.
  for (const std::string word : {"ลด", "สด", "รถ", "แบบ"}) {
    EXPECT_EQ(ProgramMessage("Field '" + platform::text::Utf8ToCp874OrThrow(word) + "'"),
              "Field '" + word + "'");
  }

  StartComponents();
  try {
    RaiseFmt(kErrField, {cp_name});
  } catch (const EVelException& e) {
    EXPECT_EQ(e.Message(), "Field '" + name + "' not found - Native error: 30115");
  }
}

TEST(AdvDefsTest, IndexDefinitionsBecomeEngineIndexesAndConstraints) {
  pd::TFieldDefs fields;
  fields.Add("A", pd::ftString, 10);
  fields.Add("B", pd::ftInteger);
  TVelAdvIndexDefs adv;
  adv.AddIndexDefWith("PK", "A,B", "8", "a", "B", false, pd::ixPrimary);
  adv.AddIndexDefWith("UQ", "A", "", "", "", false, pd::ixUnique | pd::ixDescending);
  TVelIndexDefs indexes;
  AdvIndexDefsToVelIndexDefs(adv, fields, indexes);
  ASSERT_EQ(indexes.GetCount(), 2);
  const TVelIndexDef& pk = indexes.GetItem(0);
  ASSERT_EQ(pk.GetColumnCount(), 2);  // the comma separates too
  EXPECT_EQ(pk.GetColumn(0).MaxKeyLength, 8);
  EXPECT_EQ(pk.GetColumn(1).MaxKeyLength, 20);  // missing size entry
  EXPECT_TRUE(pk.GetColumn(0).CaseInsensitive);
  EXPECT_FALSE(pk.GetColumn(0).Descending);
  EXPECT_TRUE(pk.GetColumn(1).Descending);
  EXPECT_TRUE(pk.IsPrimary);
  EXPECT_TRUE(indexes.GetItem(1).GetColumn(0).Descending);  // option bit: all columns

  TVelAdvFieldDefs adv_fields;
  FieldDefsToAdvFieldDefs(fields, adv_fields);
  adv_fields.GetItem(0).Required = true;
  adv_fields.GetItem(1).MinValue->SetAsInteger(1);
  TVelFieldDefs engine_fields;
  TVelConstraintDefs constraints;
  AdvFieldDefsToVelFieldDefs(adv_fields, indexes, false, engine_fields, constraints);
  std::vector<std::string> names;
  for (int32_t i = 0; i < constraints.GetCount(); ++i)
    names.push_back(std::to_string(constraints.GetItem(i).ConstraintType) + ":" +
                    constraints.GetItem(i).Name);
  EXPECT_EQ(names, (std::vector<std::string>{"3:", "4:", "0:C_PK$A$B", "2:C_Unique$A"}));
  AdvFieldDefsToVelFieldDefs(adv_fields, indexes, true, engine_fields, constraints);
  EXPECT_EQ(constraints.GetCount(), 2);  // only the key constraints

  // Back to the advanced form.
  TVelAdvIndexDefs back;
  VelIndexDefsToAdvIndexDefs(indexes, back);
  EXPECT_EQ(back.GetItem(0).Fields, "A;B");
  EXPECT_EQ(back.GetItem(0).DescFields, "B");
  EXPECT_EQ(back.GetItem(0).ColumnSizes, "8;20");
  EXPECT_EQ(back.GetItem(0).Options, pd::ixPrimary);

  struct Case {
    const char* name;
    TVelAdvIndexDef def;
    int32_t code;
  } cases[] = {
      {"no name", {"", "A", "", "", 0, "", false}, 20048},
      {"no fields", {"I", "", "", "", 0, "", false}, 20049},
      {"unknown field", {"I", "A;Z", "", "", 0, "", false}, 20050},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TVelIndexDef def;
    EXPECT_EQ(CodeOf([&] { FillIndexDef(c.def, fields, def); }), c.code);
  }
}

TEST(AdvDefsTest, FieldListsOperations) {
  TVelAdvFieldDefs defs;
  defs.AddFieldDef().Name = "Price";
  defs.AddFieldDef().Name = "Qty";
  defs.DeleteFieldDef("PRICE");
  ASSERT_EQ(defs.Count(), 1);
  EXPECT_EQ(CodeOf([&] { defs.DeleteFieldDef("nothing"); }), 30349);
  TVelAdvIndexDefs indexes;
  indexes.AddIndexDefWith("BY_A", "A", "", "", "", false, 0);
  indexes.AddIndexDefWith("temporary_1", "A", "", "", "", false, 0);
  indexes.AddIndexDefWith("T2", "A", "", "", "", true, 0);
  TVelAdvIndexDefs copy;
  copy.Assign(indexes, true);
  EXPECT_EQ(copy.Count(), 1);
}

// The program's definitions name fields and indexes in UTF-8, the engine's in CP874: each
// conversion to the engine's definitions makes the CP874 name (a character CP874 cannot hold
// raising 20300), each one back the UTF-8 name; ASCII passes as it is and any byte string
// comes back as it went.
TEST(AdvDefsTest, NamesAreCp874InTheEnginesDefinitionsAndUtf8InTheProgramsOnes) {
  const std::string code = "รหัส", name = "ชื่อ", index = "ตามชื่อ";
  const std::string cp_code = platform::text::Utf8ToCp874OrThrow(code);
  const std::string cp_name = platform::text::Utf8ToCp874OrThrow(name);
  const std::string cp_index = platform::text::Utf8ToCp874OrThrow(index);
  const std::string odd_byte = "A\xDB";  // a byte CP874 leaves undefined

  pd::TFieldDefs fields;
  fields.Add(code, pd::ftString, 10, true);
  fields.Add(name, pd::ftString, 40);
  TVelFieldDefs from_platform;
  FieldDefsToVelFieldDefs(fields, from_platform);
  EXPECT_EQ(from_platform.GetItem(0).Name, cp_code);
  TVelAdvFieldDefs adv;
  FieldDefsToAdvFieldDefs(fields, adv);
  TVelAdvIndexDefs adv_indexes;
  adv_indexes.AddIndexDefWith(index, name + ";" + code, "", name, code, false, 0);
  TVelIndexDefs indexes;
  AdvIndexDefsToVelIndexDefs(adv_indexes, fields, indexes);
  ASSERT_EQ(indexes.GetItem(0).GetColumnCount(), 2);
  EXPECT_EQ(indexes.GetItem(0).Name, cp_index);
  EXPECT_EQ(indexes.GetItem(0).GetColumn(0).FieldName, cp_name);
  EXPECT_TRUE(indexes.GetItem(0).GetColumn(0).CaseInsensitive);
  EXPECT_TRUE(indexes.GetItem(0).GetColumn(1).Descending);
  TVelFieldDefs engine_fields;
  TVelConstraintDefs constraints;
  AdvFieldDefsToVelFieldDefs(adv, indexes, false, engine_fields, constraints);
  EXPECT_EQ(engine_fields.GetItem(0).Name, cp_code);
  EXPECT_EQ(engine_fields.GetItem(1).Name, cp_name);

  // And back, a byte CP874 leaves undefined too.
  engine_fields.GetItem(1).Name = odd_byte;
  pd::TFieldDefs back;
  VelFieldDefsToFieldDefs(engine_fields, constraints, back);
  EXPECT_EQ(back[0].Name, code);
  EXPECT_TRUE(back[0].Required);
  TVelAdvFieldDefs adv_back;
  VelFieldDefsToAdvFieldDefs(engine_fields, engine_fields, TVelConstraintDefs(), adv_back);
  EXPECT_EQ(adv_back.GetItem(0).Name, code);
  TVelAdvIndexDefs indexes_back;
  VelIndexDefsToAdvIndexDefs(indexes, indexes_back);
  EXPECT_EQ(indexes_back.GetItem(0).Name, index);
  EXPECT_EQ(indexes_back.GetItem(0).Fields, name + ";" + code);
  EXPECT_EQ(indexes_back.GetItem(0).CaseInsFields, name);
  EXPECT_EQ(indexes_back.GetItem(0).DescFields, code);
  EXPECT_EQ(EngineName(back[1].Name), odd_byte);
  EXPECT_EQ(EngineName(adv_back.GetItem(1).Name), odd_byte);

  // A name CP874 cannot hold.
  const std::string emoji = "\xF0\x9F\x98\x80";
  pd::TFieldDefs bad_fields;
  bad_fields.Add(code + emoji, pd::ftString, 10);
  EXPECT_EQ(CodeOf([&] { FieldDefsToVelFieldDefs(bad_fields, from_platform); }), 20300);
  TVelAdvFieldDefs bad_adv;
  FieldDefsToAdvFieldDefs(bad_fields, bad_adv);
  EXPECT_EQ(CodeOf([&] {
              AdvFieldDefsToVelFieldDefs(bad_adv, TVelIndexDefs(), false, engine_fields,
                                         constraints);
            }),
            20300);
  TVelAdvIndexDefs bad_index;
  bad_index.AddIndexDefWith(index + emoji, name, "", "", "", false, 0);
  EXPECT_EQ(CodeOf([&] { AdvIndexDefsToVelIndexDefs(bad_index, fields, indexes); }), 20300);
}

class CursorTest : public components_testing::ShopTest {
 protected:
  void SetUp() override {
    ShopTest::SetUp();
    table.Open();
    table.InsertRecord({Value::Text("C1"), Value::Text("Ann"), Value::Currency(5)});
  }
};

TEST_F(CursorTest, ProjectionNamesAndOrder) {
  table.SetProjection({"CREDIT", "NAME", "CUST_NO", "NAME"}, {"TOTAL", "TOTAL", "", "CUST_NO"});
  ASSERT_EQ(table.FieldCount(), 4);
  EXPECT_EQ(table.Fields(0).FieldName(), "TOTAL");
  EXPECT_EQ(table.Fields(1).FieldName(), "TOTAL_1");
  EXPECT_EQ(table.Fields(2).FieldName(), "CUST_NO");
  EXPECT_EQ(table.Fields(3).FieldName(), "CUST_NO_1");
  EXPECT_EQ(table.Fields(1).AsString(), "Ann");
  EXPECT_EQ(table.Fields(0).AsFloat(), 5);
  TVelVariant v;
  table.GetFieldValue(v, 0, false);  // visible numbering
  EXPECT_EQ(v.GetAsCurrency(), 5);
  table.GetFieldValue(v, 1, true);  // table numbering
  EXPECT_EQ(v.GetAsString(), "Ann");
  EXPECT_EQ(CodeOf([&] { table.SetProjection({"NAME"}, {}); }), 10321);
  EXPECT_EQ(CodeOf([&] { table.SetProjection({}, {}); }), 10322);
  EXPECT_EQ(CodeOf([&] { table.SetProjection({"NOPE"}, {""}); }), 10323);
  EXPECT_TRUE(table.Active());
}

// The SQL processor's pushed-down condition applies beside the filter.
TEST_F(CursorTest, SQLConditionLimitsTheRecords) {
  table.InsertRecord({Value::Text("C2"), Value::Text("Ben"), Value::Currency(50)});
  table.InsertRecord({Value::Text("C3"), Value::Text("Cid"), Value::Currency(500)});
  TVelExpression condition;
  condition.ParseForFilter(table.Cursor(), "CREDIT >= 50", true, false);
  table.SetSQLCondition(&condition, nullptr, nullptr);
  table.First();
  EXPECT_EQ(table.RecordCount(), 2);
  EXPECT_EQ(table.FieldByName("CUST_NO").AsString(), "C2");
  table.SetFilterText("NAME = 'Cid'");
  table.SetFiltered(true);
  EXPECT_EQ(table.RecordCount(), 1);
  table.SetFiltered(false);
  table.SetSQLCondition(nullptr, nullptr, nullptr);
  table.First();
  EXPECT_EQ(table.RecordCount(), 3);
}

TEST_F(CursorTest, NullValuesAndTheNullBit) {
  TVelLocalCursor& c = *table.Cursor();
  table.Edit();
  TVelVariant null_value;
  table.SetFieldValue(null_value, 1, true);  // NAME
  // Only the null bit changes; the bytes stay, and a read says null all the same.
  const TVelFieldDef& name = c.TableFieldDefs->GetItem(1);
  EXPECT_STREQ(reinterpret_cast<const char*>(c.RecordBuffer() + name.MemoryOffset), "Ann");
  TVelVariant v;
  table.GetFieldValue(v, 1, true);
  EXPECT_TRUE(v.IsNull());
  EXPECT_TRUE(table.FieldByName("NAME").IsNull());
  table.Cancel();
  EXPECT_EQ(CodeOf([&] { table.GetFieldValue(v, 99, true); }), 20191);
  EXPECT_EQ(CodeOf([&] { table.GetFieldValue(v, 99, false); }), 10317);
  EXPECT_EQ(c.RecordSize, c.BookmarkOffset + 7);
  EXPECT_EQ(c.KeyBufferSize, c.BookmarkOffset + 6);
  EXPECT_EQ(c.FirstFieldOffset, NullBitmapSize(7));
}

}  // namespace
}  // namespace vel
