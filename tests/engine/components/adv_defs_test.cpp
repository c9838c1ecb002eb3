// The three vocabularies of field and index definitions and the conversions between them;
// the cursor's projection and field values.
#include "engine/components/adv_defs.h"

#include <gtest/gtest.h>

#include "engine/components/components.h"
#include "engine/components/local_cursor.h"
#include "engine/components/table.h"
#include "engine/core/base/error_codes.h"
#include "engine/core/base/program_name.h"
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

// An engine message as the program reads it: a name the engine holds in CP874 is put into
// the message in UTF-8 (ProgramName, where the engine formats it), and nothing else in a
// message is touched: a path, the system's words or a name the components were given reach
// the program byte for byte, whether or not the components run.
TEST(ProgramMessageTest, HeldNamesBecomeUtf8AndTheRestStaysAsSpelled) {
  using platform::text::Utf8ToCp874OrThrow;
  const struct {
    const char* what;
    std::string held;  // the engine's bytes
    std::string spelled;
  } names[] = {
      {"a Thai name", Utf8ToCp874OrThrow("ชื่อเล่น"), "ชื่อเล่น"},
      // Short Thai words whose CP874 bytes are well-formed UTF-8 of another script.
      {"ลด (U+0174 as UTF-8)", Utf8ToCp874OrThrow("ลด"), "ลด"},
      {"สด", Utf8ToCp874OrThrow("สด"), "สด"},
      {"รถ", Utf8ToCp874OrThrow("รถ"), "รถ"},
      {"แบบ (U+1EBA as UTF-8)", Utf8ToCp874OrThrow("แบบ"), "แบบ"},
      {"a Thai digit first (U+618A4 as UTF-8)", Utf8ToCp874OrThrow("๑กขค"), "๑กขค"},
      {"CP874's dash and quote", Utf8ToCp874OrThrow("ร้าน–สาขา’s"), "ร้าน–สาขา’s"},
      // Bytes that are no UTF-8 at all (cut short, overlong, a surrogate) are CP874 too.
      {"เ alone", "\xE0", "เ"},
      {"มก", "\xC1\xA1", "มก"},
      {"ํกก", "\xED\xA1\xA1", "ํกก"},
      {"ASCII", "CUST_NO", "CUST_NO"},
  };
  for (const auto& n : names) {
    SCOPED_TRACE(n.what);
    EXPECT_EQ(ProgramName(n.held), n.spelled);
    // An engine site: a field list naming one field twice.
    TVelFieldDefs twice, copy;
    twice.AddFieldDef().Name = n.held;
    twice.AddFieldDef().Name = n.held;
    try {
      copy.Assign(twice);
      ADD_FAILURE() << "not refused";
    } catch (const EVelException& e) {
      EXPECT_EQ(e.Message(), "Duplicate field name " + n.spelled + " - Native error: 10424");
    }
  }

  // Text the engine did not hold in CP874 stays as given, while the components run too.
  const std::string emoji = "\xF0\x9F\x98\x80";
  const struct {
    const char* what;
    std::vector<FormatArg> args;  // for 30364 "Cannot open file:'%s' Error code: %d. ..."
    std::string message;
  } finished[] = {
      {"a Latin accent",
       {"/tmp/café/x.db", 2, "No such file or directory"},
       "Cannot open file:'/tmp/café/x.db' Error code: 2. ErrorMessage: No such file or directory"},
      {"a dash and a quote",
       {"/tmp/ร้าน–สาขา/ร้าน’s.db", 13, "Permission denied"},
       "Cannot open file:'/tmp/ร้าน–สาขา/ร้าน’s.db' Error code: 13. ErrorMessage: Permission "
       "denied"},
      {"Chinese and the system's Thai words",
       {"/tmp/中文/x.db", 2, "ไม่มีไฟล์หรือไดเรกทอรี"},
       "Cannot open file:'/tmp/中文/x.db' Error code: 2. ErrorMessage: ไม่มีไฟล์หรือไดเรกทอรี"},
      {"a Thai file and an emoji",
       {"ร้าน.vel" + emoji, 2, "plain"},
       "Cannot open file:'ร้าน.vel" + emoji + "' Error code: 2. ErrorMessage: plain"},
      {"bytes of no encoding",
       {"/tmp/\xE0\xC1/x.db", 2, "plain"},
       "Cannot open file:'/tmp/\xE0\xC1/x.db' Error code: 2. ErrorMessage: plain"},
  };
  StartComponents();
  for (const auto& f : finished) {
    SCOPED_TRACE(f.what);
    try {
      RaiseFmt(kErrCannotOpenFileError, f.args);
    } catch (const EVelException& e) {
      EXPECT_EQ(e.Message(), f.message + " - Native error: 30364");
    }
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
