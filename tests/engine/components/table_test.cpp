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

}  // namespace
}  // namespace vel
