// A CHECK constraint on a text field reads the field's value inside its slot of the record
// buffer only. A slot whose text fills it without a terminator (a damaged stored record)
// must not take the bytes of the fields after it, or of memory after the record, into the
// value it checks.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/core/base/data_types.h"
#include "engine/core/schema/constraint_manager.h"
#include "engine/core/schema/field_defs.h"
#include "engine/core/schema/index_defs.h"
#include "schema_test_util.h"

namespace vel {
namespace {

// Fields Name STRING(4), Qty INTEGER, in that order.
class TextTable : public TVelTableContext {
 public:
  TextTable() {
    TVelFieldDef& name = fields.AddFieldDef();
    name.Name = "Name";
    name.ObjectID = 11;
    name.SetDataType(sqlString, 4);
    TVelFieldDef& qty = fields.AddFieldDef();
    qty.Name = "Qty";
    qty.ObjectID = 12;
    qty.SetDataType(sqlInteger, 0);
    fields.CalcOffsets();
  }
  const TVelFieldDefs& GetFieldDefs() const override { return fields; }
  const TVelIndexDefs& GetIndexDefs() const override { return indexes; }
  int64_t GetRecordCount(int32_t) override { return 0; }
  int32_t GetNextObjectID() override { return 100; }
  bool IsKeyUnique(int32_t, int32_t, const uint8_t*) override { return true; }
  bool IsKeyUniqueForUpdate(int32_t, int32_t, const uint8_t*, const uint8_t*) override {
    return true;
  }
  TVelFieldDefs fields;
  TVelIndexDefs indexes;
};

TEST(CheckConstraintTextBoundsTest, TextWithoutTerminatorIsReadWithinItsField) {
  TextTable table;
  TVelBaseConstraintManager manager(table);
  TVelConstraintDefCheck& check = manager.ConstraintDefs.AddCheck();
  check.Name = "CK_Name";
  check.TableName = "Items";
  check.TargetName = "Name";
  check.MaxValue->SetAsString("BBBBB");
  manager.ResolveConstraints();

  const TVelFieldDef& name = table.fields.GetItem(0);
  const TVelFieldDef& qty = table.fields.GetItem(1);
  std::vector<uint8_t> record(table.fields.GetMemoryRecordSize(), 0);
  // The Name slot (5 bytes) full of "B" with no zero; Qty holds "AAA" and a zero.
  std::memset(record.data() + name.MemoryOffset, 'B', name.MemorySize);
  const char qty_bytes[4] = {'A', 'A', 'A', 0};
  std::memcpy(record.data() + qty.MemoryOffset, qty_bytes, 4);
  // Both fields hold values (bits clear).
  EXPECT_TRUE(manager.CheckConstraints(1, record.data(), true, true, record.data()));

  // Nothing after the slot counts, also when the record ends right after it.
  TextTable last;
  last.fields.Delete(1);
  last.fields.CalcOffsets();
  TVelBaseConstraintManager last_manager(last);
  TVelConstraintDefCheck& last_check = last_manager.ConstraintDefs.AddCheck();
  last_check.Name = "CK_Name";
  last_check.TableName = "Items";
  last_check.TargetName = "Name";
  last_check.MinValue->SetAsString("BBBBB");
  last_manager.ResolveConstraints();
  std::vector<uint8_t> short_record(last.fields.GetMemoryRecordSize(), 'B');
  short_record[0] = 0;  // bitmap: not null
  EXPECT_TRUE(
      last_manager.CheckConstraints(1, short_record.data(), true, true, short_record.data()));
}

}  // namespace
}  // namespace vel
