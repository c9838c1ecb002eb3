// Copying records between tables: the copy's progress steps and stop, BLOBs byte for
// byte, CopyTable into another file and into MEMORY, ImportTable, and RestructureTable
// with type conversions (and a failed conversion leaving the table as it was).
#include "engine/components/table_copy.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/components/table.h"
#include "engine/core/base/vel_exception.h"
#include "tests/engine/components/components_test_support.h"

namespace vel {
namespace {

using components_testing::Value;

class TableCopyTest : public components_testing::ShopTest {
 protected:
  void Fill(int count) {
    table.Open();
    for (int i = 0; i < count; ++i) {
      table.Append();
      table.FieldByName("CUST_NO").SetAsString("C" + std::to_string(i));
      table.FieldByName("NAME").SetAsString("ลูกค้า " + std::to_string(i));
      table.FieldByName("CREDIT").SetAsCurrency(i * 1.5);
      table.Post();
    }
    table.Close();
  }
  static std::vector<std::string> Column(TVelTable& t, const std::string& field) {
    std::vector<std::string> out;
    t.First();
    while (!t.Eof()) {
      out.push_back(t.FieldByName(field).AsString());
      t.Next();
    }
    return out;
  }
  static std::string ReadBlob(TVelTable& t, const std::string& field) {
    auto s = t.CreateBlobStream(t.FieldByName(field), platform::dataset::bmRead);
    std::string out(static_cast<size_t>(s->GetSize()), '\0');
    s->Read(out.data(), static_cast<int32_t>(out.size()));
    return out;
  }
  static void WriteBlob(TVelTable& t, const std::string& field, const std::string& bytes) {
    auto s = t.CreateBlobStream(t.FieldByName(field), platform::dataset::bmWrite);
    s->Write(bytes.data(), static_cast<int32_t>(bytes.size()));
  }
};

TEST_F(TableCopyTest, ProgressComesOncePerStepAndAStopEndsTheCopy) {
  Fill(250);
  TVelTable copy;
  copy.SetDatabaseName("DB1");
  copy.SetTableName("CUSTOMER2");
  components_testing::DefineCustomer(copy);
  copy.SetTableName("CUSTOMER2");
  copy.CreateTable();
  table.Open();
  copy.Open();
  struct Call {
    int64_t copied;
    int32_t percent;
  };
  std::vector<Call> calls;
  std::string log;
  bool cont = true;
  EXPECT_TRUE(CopyRecords(
      table, copy, 0, 100,
      [&](platform::dataset::TDataSet& sender, int32_t percent, bool&) {
        EXPECT_EQ(&sender, &table);
        calls.push_back({copy.RecordCount(), percent});
      },
      false, false, cont, log));
  EXPECT_EQ(log, "");
  EXPECT_EQ(copy.RecordCount(), 250);
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(calls[0].copied, 1);  // step 250 div 100 + 1 = 3
  EXPECT_EQ(calls[0].percent, 0);
  EXPECT_EQ(calls[1].copied, 4);
  EXPECT_EQ(calls[1].percent, 2);
  EXPECT_EQ(calls.back().percent, 100);
  copy.Close();
  copy.EmptyTable();
  copy.Open();
  // A stop at the first report leaves the one record copied before it.
  EXPECT_FALSE(CopyRecords(
      table, copy, 0, 100, [](platform::dataset::TDataSet&, int32_t, bool& c) { c = false; }, false,
      false, cont, log));
  EXPECT_EQ(copy.RecordCount(), 1);
  EXPECT_EQ(log, "Terminated by User.\r\n");
}

TEST_F(TableCopyTest, BlobsAreCopiedByteForByteIntoAnotherFile) {
  // The first value begins like a picture header whose length matches: it is data all the
  // same.
  std::string header_like("\x01\x00\x00\x01", 4);
  const int32_t rest = 5;
  header_like.append(reinterpret_cast<const char*>(&rest), 4);
  header_like += "ABCDE";
  const std::string binary("\x00\xff\x10 data \x00", 10);
  const std::string big(300000, 'x');
  table.Open();
  int n = 0;
  for (const std::string& v : {header_like, binary, big}) {
    table.Append();
    table.FieldByName("CUST_NO").SetAsString("B" + std::to_string(n++));
    WriteBlob(table, "PICTURE", v);
    table.Post();
  }
  vel::testing::TempPath other;
  std::remove(other.path.c_str());
  {
    auto odb = components_testing::MakeDatabase(other.path, false, "OTHER");
    odb->CreateDatabase();
  }
  std::string log;
  bool cont = true;
  table.BeforeCopy = [](platform::dataset::TDataSet&) {};
  table.AfterCopy = [](platform::dataset::TDataSet&) {};
  ASSERT_TRUE(table.CopyTable("COPIED", log, 100, 0, true, false, false, "", other.path, cont));
  EXPECT_EQ(log, "");
  EXPECT_TRUE(table.Active());  // it was open and stays so
  auto odb = components_testing::MakeDatabase(other.path, false, "OTHER");
  odb->Open();
  TVelTable copied;
  copied.SetDatabaseName("OTHER");
  copied.SetTableName("COPIED");
  copied.Open();
  ASSERT_EQ(copied.RecordCount(), 3);
  std::vector<std::string> blobs;
  for (copied.First(); !copied.Eof(); copied.Next()) blobs.push_back(ReadBlob(copied, "PICTURE"));
  EXPECT_EQ(blobs, (std::vector<std::string>{header_like, binary, big}));
  // The indexes came along: the unique key still refuses a duplicate.
  copied.Append();
  copied.FieldByName("CUST_NO").SetAsString("B1");
  EXPECT_ANY_THROW(copied.Post());
  copied.Cancel();
  copied.Close();
  // A second copy of the same name is refused (or logged when errors are ignored).
  try {
    table.CopyTable("COPIED", log, 100, 0, true, false, false, "", other.path, cont);
    ADD_FAILURE();
  } catch (const EVelException& e) {
    EXPECT_EQ(e.NativeError(), 30448);
  }
  odb->Close();
  EXPECT_FALSE(table.CopyTable("COPIED", log, 100, 0, true, false, true, "", other.path, cont));
  EXPECT_NE(log.find("already exists"), std::string::npos);
  // Onto itself (even with overwrite, which would delete it): refused, the rows stay.
  for (const std::string& dest : {std::string(), tmp.path}) {
    try {
      table.CopyTable("customer", log, 100, 0, true, true, false, "", dest, cont);
      ADD_FAILURE();
    } catch (const EVelException& e) {
      EXPECT_EQ(e.NativeError(), 30447);
    }
  }
  EXPECT_EQ(table.RecordCount(), 3);
}

TEST_F(TableCopyTest, CopyIntoMemoryAndImportFromIt) {
  Fill(20);
  std::string log;
  bool cont = true;
  table.BeforeCopy = [](platform::dataset::TDataSet&) {};
  table.AfterCopy = [](platform::dataset::TDataSet&) {};
  ASSERT_TRUE(table.CopyTable("MEMCOPY", log, 100, 0, true, true, false, "", "MEMORY", cont));
  EXPECT_FALSE(table.Active());  // closed before, closed after
  TVelTable mem;
  mem.SetDatabaseName("MEMORY");
  mem.SetTableName("MEMCOPY");
  mem.Open();
  EXPECT_EQ(mem.RecordCount(), 20);
  TVelTable imported;
  imported.SetDatabaseName("DB1");
  imported.SetTableName("IMPORTED");
  ASSERT_TRUE(imported.ImportTable(mem, log, nullptr)) << log;
  imported.Open();
  EXPECT_EQ(Column(imported, "CUST_NO"), Column(mem, "CUST_NO"));
  imported.Close();
  mem.Close();
  mem.DeleteTable();
}

TEST_F(TableCopyTest, RestructureConvertsKeepsRenamedFieldsAndAddsEmptyOnes) {
  Fill(3);
  table.Open();
  table.Close();
  // NAME becomes FULL_NAME (same field identity), CREDIT becomes an integer, SINCE goes,
  // POINTS is new.
  TVelAdvFieldDefs& defs = table.RestructureFieldDefs;
  defs.FindFieldDef("NAME")->Name = "FULL_NAME";
  TVelAdvFieldDef* credit = defs.FindFieldDef("CREDIT");
  credit->DataType = sqlInteger;
  defs.DeleteFieldDef("SINCE");
  TVelAdvFieldDef& points = defs.AddFieldDef();
  points.Name = "POINTS";
  points.DataType = sqlInteger;
  for (int32_t i = 0; i < table.RestructureIndexDefs.Count(); ++i)
    if (table.RestructureIndexDefs.GetItem(i).Name == "BY_NAME")
      table.RestructureIndexDefs.GetItem(i).Fields = "FULL_NAME";
  std::string log;
  int before = 0, after = 0;
  table.BeforeRestructure = [&](platform::dataset::TDataSet&) { ++before; };
  table.AfterRestructure = [&](platform::dataset::TDataSet&) { ++after; };
  ASSERT_TRUE(table.RestructureTable(log)) << log;
  EXPECT_EQ(before, 1);
  EXPECT_EQ(after, 1);
  EXPECT_EQ(table.TableName(), "CUSTOMER");
  table.Open();
  EXPECT_EQ(Column(table, "FULL_NAME"), (std::vector<std::string>{"ลูกค้า 0", "ลูกค้า 1", "ลูกค้า 2"}));
  EXPECT_EQ(Column(table, "CREDIT"), (std::vector<std::string>{"0", "2", "3"}));
  EXPECT_EQ(Column(table, "POINTS"), (std::vector<std::string>{"", "", ""}));
  EXPECT_EQ(table.FindField("SINCE"), nullptr);
  table.Close();
  std::vector<std::string> names;
  db->GetTableNames(names);
  EXPECT_EQ(names.size(), 1u);  // the old table is gone
}

TEST_F(TableCopyTest, AFailedConversionLeavesTheTableUnchanged) {
  Fill(3);
  table.Open();
  table.Edit();
  table.FieldByName("NAME").SetAsString("not a number");
  table.Post();
  table.Close();
  table.RestructureFieldDefs.FindFieldDef("NAME")->DataType = sqlInteger;
  table.BeforeRestructure = [](platform::dataset::TDataSet&) {};
  table.AfterRestructure = [](platform::dataset::TDataSet&) {};
  std::string log;
  EXPECT_ANY_THROW(table.RestructureTable(log));
  EXPECT_NE(log.find("Record #1"), std::string::npos) << log;
  EXPECT_EQ(table.TableName(), "CUSTOMER");
  std::vector<std::string> names;
  db->GetTableNames(names);
  EXPECT_EQ(names, std::vector<std::string>{"CUSTOMER"});
  table.Open();
  EXPECT_EQ(Column(table, "NAME"), (std::vector<std::string>{"not a number", "ลูกค้า 1", "ลูกค้า 2"}));
  EXPECT_NE(table.FindField("SINCE"), nullptr);
}

// A failure in the middle of a copy (here the progress handler's, after some records went
// across) reaches the caller as it was raised; the records, buffers and tables the copy
// held are released on the way out (the sanitizer's leak check at exit fails otherwise),
// the source is left as it was, and the same operation runs whole afterwards.
TEST_F(TableCopyTest, AFailureInTheMiddleOfACopyReleasesWhatTheCopyHeld) {
  struct Injected : std::runtime_error {
    Injected() : std::runtime_error("injected in the middle of the copy") {}
  };
  auto fail_at_half = [](platform::dataset::TDataSet&, int32_t percent, bool&) {
    if (percent >= 50) throw Injected();
  };
  auto none = [](platform::dataset::TDataSet&) {};
  struct Case {
    const char* name;
    bool open_before;
    std::function<void(bool inject)> run;
  };
  auto copy_into = [&](std::string dest) {
    return [&, dest](bool inject) {
      table.OnCopyProgress = inject ? TVelProgressEvent(fail_at_half) : nullptr;
      table.BeforeCopy = none;
      table.AfterCopy = none;
      std::string log;
      bool cont = true;
      ASSERT_TRUE(table.CopyTable("HALF", log, 100, 0, true, true, false, "", dest, cont)) << log;
    };
  };
  const Case cases[] = {
      {"copy into the same file", true, copy_into("")},
      {"copy into memory", false, copy_into("MEMORY")},
      {"restructure", false,
       [&](bool inject) {
         table.OnRestructureProgress = inject ? TVelProgressEvent(fail_at_half) : nullptr;
         table.BeforeRestructure = none;
         table.AfterRestructure = none;
         std::string log;
         ASSERT_TRUE(table.RestructureTable(log)) << log;
       }},
  };
  Fill(120);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.open_before) table.Open();
    EXPECT_THROW(c.run(true), Injected);
    EXPECT_EQ(table.Active(), c.open_before);
    EXPECT_EQ(table.TableName(), "CUSTOMER");
    if (!c.open_before) table.Open();
    EXPECT_EQ(table.RecordCount(), 120);
    EXPECT_EQ(Column(table, "CUST_NO").front(), "C0");
    if (!c.open_before) table.Close();
    c.run(false);
    if (table.Active()) table.Close();
  }
}

}  // namespace
}  // namespace vel
