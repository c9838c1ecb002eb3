/*
 * Runs a constraint manager against an in-memory table and checks how it names, resolves and
 * enforces constraints. A test adds constraints by name, calls ResolveConstraints to turn the
 * names into object IDs, and then checks a record buffer whose null bits and values it sets
 * itself. Enforcement works from those IDs, so resolving has to come before checking. The fake
 * table decides whether a key is a duplicate and records each such question, which lets the tests
 * see which index was asked, and in what order.
 */
#include "engine/core/schema/constraint_manager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "engine/core/base/data_types.h"
#include "engine/core/schema/field_defs.h"
#include "engine/core/schema/index_defs.h"
#include "schema_test_util.h"

namespace vel {
namespace {

using testing::MessageOf;

// A table of fields ID, Name, Qty, Line with a primary index over (ID, Line) and a unique
// index over Name. Key tests answer from a set of indexes that hold a duplicate, and are
// recorded.
class FakeTable : public TVelTableContext {
 public:
  // Offsets can be calculated only once the fields are in place, and the fixture sizes its record
  // from the result. Field IDs are 11 to 14 and index IDs 21 to 23, so an ID in an expectation
  // tells which object was found.
  FakeTable() {
    AddField("ID", 11, sqlInteger, 0);
    AddField("Name", 12, sqlString, 10);
    AddField("Qty", 13, sqlInteger, 0);
    AddField("Line", 14, sqlSmallInt, 0);
    fields.CalcOffsets();
    TVelIndexDef& pk = indexes.AddIndexDef();
    pk.Name = "PK_Items";
    pk.ObjectID = 21;
    pk.IsPrimary = true;
    pk.IsUnique = true;
    pk.SetColumns({"ID", "Line"}, {"ASC", "ASC"}, {"CASE", "CASE"});
    TVelIndexDef& unique = indexes.AddIndexDef();
    unique.Name = "UQ_Name";
    unique.ObjectID = 22;
    unique.IsUnique = true;
    unique.SetColumns({"Name"}, {"ASC"}, {"CASE"});
    // Neither primary nor unique, so no constraint may come from this index.
    TVelIndexDef& plain = indexes.AddIndexDef();
    plain.Name = "ByQty";
    plain.ObjectID = 23;
    plain.SetColumns({"Qty"}, {"ASC"}, {"CASE"});
  }

  const TVelFieldDefs& GetFieldDefs() const override { return fields; }
  const TVelIndexDefs& GetIndexDefs() const override { return indexes; }
  int64_t GetRecordCount(int32_t) override { return record_count; }
  int32_t GetNextObjectID() override { return next_id++; }
  // The key bytes are ignored; only membership of the index ID in duplicates decides the answer.
  bool IsKeyUnique(int32_t index_id, int32_t session_id, const uint8_t*) override {
    calls.push_back("insert " + std::to_string(index_id) + " s" + std::to_string(session_id));
    return duplicates.count(index_id) == 0;
  }
  bool IsKeyUniqueForUpdate(int32_t index_id, int32_t session_id, const uint8_t* old_buffer,
                            const uint8_t*) override {
    // Compares addresses, not contents: " old" proves that the caller's own old buffer was handed
    // through.
    calls.push_back("update " + std::to_string(index_id) + " s" + std::to_string(session_id) +
                    (old_buffer == expected_old ? " old" : " ?"));
    return duplicates.count(index_id) == 0;
  }

  void AddField(const std::string& name, int32_t id, uint8_t sql, int32_t size) {
    TVelFieldDef& field = fields.AddFieldDef();
    field.Name = name;
    field.ObjectID = id;
    field.SetDataType(sql, size);
  }

  TVelFieldDefs fields;
  TVelIndexDefs indexes;
  // While this is 0, the manager skips the duplicate tests and calls stays empty.
  int64_t record_count = 0;
  int32_t next_id = 500;
  std::set<int32_t> duplicates;
  std::vector<std::string> calls;
  const uint8_t* expected_old = nullptr;
};

// Holds one table, a manager bound to it and one record. table_ is declared before manager_
// because the manager's constructor takes it, and members are built in order of declaration.
class ConstraintManagerTest : public ::testing::Test {
 public:
  ConstraintManagerTest() : manager_(table_) {
    record_.assign(table_.fields.GetMemoryRecordSize(), 0);
    // The null bitmap starts the record, one bit for each field from the lowest up: 0x0F sets bits
    // 0 to 3.
    record_[0] = 0x0F;  // all four fields null
  }

  // Writes the raw integer and clears the null bit; the name must be a field of the table. Line is
  // a small integer and takes 2 bytes, the others 4. On a little-endian machine 0x41 in Name gives
  // the bytes 41 00 00 00, which is the text "A".
  void Set(const std::string& field_name, int32_t value) {
    const int32_t i = table_.fields.IndexOf(field_name);
    const TVelFieldDef& field = table_.fields.GetItem(i);
    std::memcpy(record_.data() + field.MemoryOffset, &value, field.MemorySize < 4 ? 2 : 4);
    SetFieldNull(record_.data(), i, false);
  }

  // An empty name leaves the constraint for NameConstraints to fill in.
  TVelConstraintDef& AddNotNull(const std::string& field, const std::string& name = "") {
    TVelConstraintDef& c = manager_.ConstraintDefs.AddNotNull();
    c.Name = name;
    c.TableName = "Items";
    c.TargetName = field;
    return c;
  }
  TVelConstraintDefCheck& AddCheck(const std::string& field) {
    TVelConstraintDefCheck& c = manager_.ConstraintDefs.AddCheck();
    c.Name = "CK_" + field;
    c.TableName = "Items";
    c.TargetName = field;
    return c;
  }
  // The columns start with ObjectID 0 and get their real IDs when the constraint is resolved. The
  // name is built from the index, not from the columns as in constraints made by
  // AddIndexConstraint.
  TVelConstraintDefUnique& AddKey(bool primary, const std::string& index,
                                  const std::vector<std::string>& columns) {
    TVelConstraintDefUnique& c =
        primary ? manager_.ConstraintDefs.AddPrimary() : manager_.ConstraintDefs.AddUnique();
    c.Name = (primary ? "C_PK" : "C_Unique") + std::string("$") + index;
    c.TargetName = index;
    for (const std::string& column : columns) c.KeyColumns.push_back({column, 0});
    return c;
  }
  // Session 3 shows up as "s3" in the recorded calls. The old record is passed for inserts too.
  bool Check(bool raise, bool insert = true) {
    return manager_.CheckConstraints(3, record_.data(), raise, insert, old_record_.data());
  }

  FakeTable table_;
  TVelBaseConstraintManager manager_;
  std::vector<uint8_t> record_;
  std::vector<uint8_t> old_record_ = std::vector<uint8_t>(64, 0);
};

TEST_F(ConstraintManagerTest, UnnamedConstraintsGetGeneratedNames) {
  AddNotNull("Name");
  AddNotNull("Name");
  AddNotNull("Qty", "Keep");
  AddCheck("Qty").Name.clear();
  manager_.NameConstraints();
  const TVelConstraintDefs& defs = manager_.ConstraintDefs;
  EXPECT_EQ(defs.GetItem(0).Name, "$C_NotNull$Items$Name");
  const std::string base = "$C_NotNull$Items$Name";
  const std::string second = defs.GetItem(1).Name;
  // Stops the test if no digits were added, since std::stoi below throws on an empty string.
  ASSERT_GT(second.size(), base.size());
  EXPECT_EQ(second.substr(0, base.size()), base);
  const std::string digits = second.substr(base.size());
  EXPECT_EQ(digits.find_first_not_of("0123456789"), std::string::npos);
  EXPECT_LT(std::stoi(digits), 65535);
  EXPECT_EQ(defs.GetItem(2).Name, "Keep");
  EXPECT_EQ(defs.GetItem(3).Name, "$C_Check$Items$Qty");

  // Names are generated for NOT NULL and CHECK only; an unnamed UNIQUE raises.
  AddKey(false, "UQ_Name", {"Name"}).Name.clear();
  EXPECT_VEL_ERROR(30038, manager_.NameConstraints());
}

TEST_F(ConstraintManagerTest, LongGeneratedNamesStayDistinctWithinTheirLength) {
  for (int i = 0; i < 2; ++i) {
    // The full name would have 11 + 200 + 1 + 100 = 312 characters. Cut at 255 both names would be
    // equal, so the second has to give up part of its text to make room for its digits.
    TVelConstraintDef& c = AddNotNull(std::string(100, 'F'));
    c.TableName = std::string(200, 'T');
  }
  manager_.NameConstraints();
  const std::string& first = manager_.ConstraintDefs.GetItem(0).Name;
  const std::string& second = manager_.ConstraintDefs.GetItem(1).Name;
  EXPECT_EQ(first.size(), 255u);
  EXPECT_LE(second.size(), 255u);
  EXPECT_NE(first, second);
  EXPECT_NE(std::string("0123456789").find(second.back()), std::string::npos);
}

TEST_F(ConstraintManagerTest, ResolvingFillsIdsFromNames) {
  // Lower case on purpose: the field is "Qty", and the lookup has to ignore case.
  AddNotNull("qty");
  AddKey(true, "PK_Items", {"ID", "Line"});
  manager_.ResolveConstraints();
  EXPECT_EQ(manager_.ConstraintDefs.GetItem(0).TargetID, 13);
  const auto& pk = dynamic_cast<TVelConstraintDefUnique&>(manager_.ConstraintDefs.GetItem(1));
  EXPECT_EQ(pk.TargetID, 21);
  EXPECT_EQ(pk.KeyColumns[0].ObjectID, 11);
  EXPECT_EQ(pk.KeyColumns[1].ObjectID, 14);
}

TEST_F(ConstraintManagerTest, ResolvingReportsWhatIsMissing) {
  struct Case {
    const char* name;
    std::function<TVelConstraintDef&(ConstraintManagerTest&)> add;
    int32_t code;
  };
  const Case cases[] = {
      {"NOT NULL field", [](auto& t) -> TVelConstraintDef& { return t.AddNotNull("Gone"); }, 30027},
      {"CHECK field", [](auto& t) -> TVelConstraintDef& { return t.AddCheck("Gone"); }, 30027},
      {"PRIMARY KEY index",
       [](auto& t) -> TVelConstraintDef& { return t.AddKey(true, "Gone", {"ID"}); }, 30325},
      {"UNIQUE index",
       [](auto& t) -> TVelConstraintDef& { return t.AddKey(false, "Gone", {"Name"}); }, 30326},
      {"PRIMARY KEY field",
       [](auto& t) -> TVelConstraintDef& { return t.AddKey(true, "PK_Items", {"Gone"}); }, 30331},
      {"UNIQUE field",
       [](auto& t) -> TVelConstraintDef& { return t.AddKey(false, "UQ_Name", {"Gone"}); }, 30332},
      {"kind without a class",
       [](auto& t) -> TVelConstraintDef& {
         // The field exists, so the error can come only from the kind.
         TVelConstraintDef& c = t.AddNotNull("Qty");
         c.ConstraintType = 1;
         return c;
       },
       30037},
  };
  for (const Case& c : cases) {
    manager_.ConstraintDefs.Clear();
    TVelConstraintDef& constraint = c.add(*this);
    // The index is looked up before the key columns: the "field" cases name an existing index to
    // get past that step.
    EXPECT_VEL_ERROR(c.code, manager_.ResolveConstraint(constraint)) << c.name;
  }
}

TEST_F(ConstraintManagerTest, PrimaryKeyFailsOnlyWhenEveryKeyFieldIsNull) {
  AddKey(true, "PK_Items", {"ID", "Line"});
  manager_.ResolveConstraints();
  EXPECT_EQ(MessageOf([&] { Check(true); }),
            "Constraint 'C_PK$PK_Items' violated. Value in field 'ID,Line' cannot be null"
            " - Native error: 30330");
  // ID stays null, yet one filled key field is enough to pass.
  Set("Line", 2);
  EXPECT_TRUE(Check(true));
  EXPECT_TRUE(table_.calls.empty());  // the table is empty: no duplicate test
}

TEST_F(ConstraintManagerTest, DuplicateTestsAskTheEnforcingIndex) {
  AddKey(true, "PK_Items", {"ID", "Line"});
  AddKey(false, "UQ_Name", {"Name"});
  manager_.ResolveConstraints();
  // Gets the primary key past its null test. Name stays null, and the UNIQUE index is asked all
  // the same.
  Set("ID", 1);
  table_.record_count = 4;
  table_.expected_old = old_record_.data();

  EXPECT_TRUE(Check(true, /*insert=*/true));
  EXPECT_TRUE(Check(true, /*insert=*/false));
  EXPECT_EQ(table_.calls, (std::vector<std::string>{"insert 21 s3", "insert 22 s3",
                                                    "update 21 s3 old", "update 22 s3 old"}));

  table_.duplicates = {22};
  EXPECT_VEL_ERROR(30320, Check(true));
  // With both indexes reporting a duplicate, the constraint that comes first in the list is the
  // one reported.
  table_.duplicates = {21, 22};
  EXPECT_EQ(MessageOf([&] { Check(true); }),
            "Primary Key constraint 'C_PK$PK_Items' violated. Duplicate found."
            " - Native error: 30319");
}

TEST_F(ConstraintManagerTest, CheckBoundsAreInclusiveAndNullPasses) {
  TVelConstraintDefCheck& upper = AddCheck("Qty");
  upper.MaxValue->SetAsInteger(10);
  TVelConstraintDefCheck& lower = AddCheck("ID");
  lower.MinValue->SetAsInteger(1);
  manager_.ResolveConstraints();

  EXPECT_TRUE(Check(true));  // both fields null
  struct Case {
    int32_t qty, id;
    int32_t code;
  };
  // Code 0 means the check passes. 10 and 1 lie exactly on the bounds; 11 is above the maximum of
  // Qty; ID 0 is below its minimum, while Qty -5 passes because a bound left null does not limit.
  for (const Case& c :
       {Case{10, 1, 0}, Case{11, 1, 30030}, Case{-5, 0, 30029}, Case{10, 1000, 0}}) {
    Set("Qty", c.qty);
    Set("ID", c.id);
    EXPECT_VEL_ERROR(c.code, Check(true)) << c.qty << ", " << c.id;
  }
  Set("Qty", 11);
  EXPECT_EQ(MessageOf([&] { Check(true); }),
            "Constraint 'CK_Qty' violated. Value in field 'Qty' cannot be greater than '10'"
            " - Native error: 30030");
}

TEST_F(ConstraintManagerTest, WithoutRaisingTheFirstViolationAnswersFalse) {
  AddNotNull("Name", "NN_Name");
  // Resolving comes before the second constraint is added, as it would replace the made-up
  // TargetID 999 with the ID of Qty.
  manager_.ResolveConstraints();
  // Never looked at: its field is gone, which raises once it is examined.
  AddNotNull("Qty", "NN_Gone").TargetID = 999;
  EXPECT_FALSE(Check(false));
  EXPECT_VEL_ERROR(30026, Check(true));

  // With Name filled the first constraint passes and the second is reached. A field that cannot be
  // found raises even when raising violations is turned off.
  Set("Name", 0x41);
  EXPECT_VEL_ERROR(30024, Check(false));
  // TargetID is still 999, so getting 30036 shows that the kind is tested before the field is
  // looked up.
  manager_.ConstraintDefs.GetItem(1).ConstraintType = 1;
  EXPECT_VEL_ERROR(30036, Check(false));
}

TEST_F(ConstraintManagerTest, IndexConstraintsFollowPrimaryAndUniqueIndexes) {
  manager_.AddIndexConstraint(*table_.indexes.Find("ByQty"));
  EXPECT_EQ(manager_.ConstraintDefs.GetCount(), 0);
  // No object ID may be used up for an index that gets no constraint.
  EXPECT_EQ(table_.next_id, 500);

  manager_.AddIndexConstraint(*table_.indexes.Find("PK_Items"));
  manager_.AddIndexConstraint(*table_.indexes.Find("UQ_Name"));
  AddNotNull("Name", "NN_Name");
  manager_.ResolveConstraints();
  ASSERT_EQ(manager_.ConstraintDefs.GetCount(), 3);
  const auto& pk = dynamic_cast<TVelConstraintDefUnique&>(manager_.ConstraintDefs.GetItem(0));
  EXPECT_EQ(pk.ConstraintType, ctPrimaryKey);
  EXPECT_EQ(pk.Name, "C_PK$ID$Line");
  EXPECT_EQ(pk.ObjectID, 500);
  EXPECT_EQ(pk.TargetID, 21);
  EXPECT_EQ(pk.KeyColumns[1].ObjectID, 14);
  EXPECT_EQ(manager_.ConstraintDefs.GetItem(1).Name, "C_Unique$Name");
  EXPECT_EQ(manager_.ConstraintDefs.GetItem(1).ObjectID, 501);

  // Takes the ID of the index, which is the constraint's TargetID, not the constraint's own
  // ObjectID 501.
  manager_.DeleteIndexConstraint(22);
  ASSERT_EQ(manager_.ConstraintDefs.GetCount(), 2);
  EXPECT_EQ(manager_.ConstraintDefs.GetItem(0).Name, "C_PK$ID$Line");
  EXPECT_EQ(manager_.ConstraintDefs.GetItem(1).Name, "NN_Name");
  manager_.DeleteIndexConstraint(12);  // a field's ID: NOT NULL constraints stay
  EXPECT_EQ(manager_.ConstraintDefs.GetCount(), 2);
}

TEST_F(ConstraintManagerTest, IndexConstraintThatCannotBeResolvedIsNotKept) {
  TVelIndexDef index;
  index.Name = "UQ_Gone";
  index.IsUnique = true;
  index.SetColumns({"Gone"}, {"ASC"}, {"CASE"});
  // The table has no index of this name, so resolving fails after the constraint was created; the
  // list must be back to empty afterwards.
  EXPECT_VEL_ERROR(30326, manager_.AddIndexConstraint(index));
  EXPECT_EQ(manager_.ConstraintDefs.GetCount(), 0);
}

}  // namespace
}  // namespace vel
