/*
 * Checks how field values move in and out of a packed record, and how a database object handles
 * its sessions, tables and page manager. The field tests share one layout: they write through
 * SetRecordFieldData, read back through GetRecordFieldData, and look at raw bytes or null bits
 * where a round trip alone would prove too little. The database tests derive two small classes
 * from TVelDatabaseData: one works on a real page file, the other creates tables that append to a
 * log, so the order of rollbacks and frees can be compared as text.
 */
#include "engine/core/pages/database_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/base/vel_exception.h"
#include "engine/core/pages/disk_page_manager.h"
#include "tests/engine/core/pages/page_test_support.h"
#include "tests/support/vel_test_util.h"

namespace vel {
namespace {

// Field 0 SHORTINT, 1 CARDINAL, 2 SINGLE, 3 EXTENDED, 4 CHAR(5), 5 BLOB, 6 WIDECHAR(3),
// 7 INTEGER; the null bitmap is byte 0 (byte 1 is left unused).
const std::vector<RecordFieldLayout> kFields = {
    {5, 2, 1},  {11, 3, 4},   {20, 7, 4}, {22, 11, 10},
    {1, 21, 6}, {31, 27, 10}, {3, 37, 8}, {7, 45, 4},
};
// One past the last field: field 7 starts at byte 45 and takes 4 bytes, 45 + 4 = 49. It must grow
// with the layout, or writes to a new last field would pass the end of the record.
constexpr size_t kRecordSize = 49;

class FieldDataTest : public ::testing::Test {
 protected:
  // A set bit in byte 0 means null, so 0xFF starts the record with all eight fields null and a
  // test can see a setter clear its field's bit.
  FieldDataTest() : record_(kRecordSize, 0) { record_[0] = 0xFF; }
  std::vector<uint8_t> record_;
};

TEST_F(FieldDataTest, ValuesRoundTripWithTheirWidenings) {
  int16_t shortint = -5;
  SetRecordFieldData(0, kFields, &shortint, record_.data());
  EXPECT_EQ(record_[2], 0xFB);
  int16_t shortint_back = 0;
  EXPECT_TRUE(GetRecordFieldData(0, kFields, &shortint_back, record_.data()));
  EXPECT_EQ(shortint_back, -5);

  // Only the low four bytes fit the field. The top bit of 0x90ABCDEF is set and the target starts
  // at -1, so the expected value comes back only if the upper half is filled with zeros, neither
  // sign-extended nor left alone.
  int64_t cardinal = 0x1234567890ABCDEFll;
  SetRecordFieldData(1, kFields, &cardinal, record_.data());
  int64_t cardinal_back = -1;
  EXPECT_TRUE(GetRecordFieldData(1, kFields, &cardinal_back, record_.data()));
  EXPECT_EQ(cardinal_back, 0x90ABCDEFll);

  double single = 1.5;
  SetRecordFieldData(2, kFields, &single, record_.data());
  double single_back = 0;
  EXPECT_TRUE(GetRecordFieldData(2, kFields, &single_back, record_.data()));
  EXPECT_EQ(single_back, 1.5);

  for (double v : {0.0, -0.0, 1.0, -2.75, 3.141592653589793, 1e300, -1e-300, 6.02214076e23}) {
    SetRecordFieldData(3, kFields, &v, record_.data());
    double back = 0;
    EXPECT_TRUE(GetRecordFieldData(3, kFields, &back, record_.data()));
    EXPECT_EQ(back, v);
  }
  // 1.0 as an 80-bit extended: mantissa 0x8000000000000000, exponent 0x3FFF.
  double one = 1.0;
  // The stored bytes are compared directly because matching errors in both conversions would still
  // pass the round trip above. The low byte comes first, so the mantissa's 0x80 is the eighth byte
  // and the exponent follows as FF 3F.
  SetRecordFieldData(3, kFields, &one, record_.data());
  const uint8_t expected_one[10] = {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F};
  EXPECT_EQ(std::memcmp(record_.data() + 11, expected_one, 10), 0);
  EXPECT_EQ(record_[0], 0xF0);  // fields 0 to 3 not null
}

TEST_F(FieldDataTest, EmptyStringsAndNilSourcesAreNull) {
  char text[6] = "abc";
  SetRecordFieldData(4, kFields, text, record_.data());
  char back[6] = {};
  EXPECT_TRUE(GetRecordFieldData(4, kFields, back, record_.data()));
  EXPECT_STREQ(back, "abc");
  char empty[6] = "";
  // Writing an empty string sets the null bit, so the field that just held abc reads as null.
  SetRecordFieldData(4, kFields, empty, record_.data());
  EXPECT_FALSE(GetRecordFieldData(4, kFields, back, record_.data()));
  // The zero in the first unit alone makes the string empty; the x behind it must not count.
  uint16_t wide_empty[4] = {0, 'x', 0, 0};
  SetRecordFieldData(6, kFields, wide_empty, record_.data());
  EXPECT_FALSE(GetRecordFieldData(6, kFields, nullptr, record_.data()));
  int32_t v = 7;
  SetRecordFieldData(7, kFields, &v, record_.data());
  EXPECT_TRUE(GetRecordFieldData(7, kFields, nullptr, record_.data()));
  SetRecordFieldData(7, kFields, nullptr, record_.data());
  EXPECT_FALSE(GetRecordFieldData(7, kFields, &v, record_.data()));
}

TEST_F(FieldDataTest, BlobFieldReportsNotNullAndCopiesNothing) {
  record_[0] &= static_cast<uint8_t>(~(1 << 5));
  uint8_t dest[10];
  std::memset(dest, 0xEE, sizeof dest);
  EXPECT_TRUE(GetRecordFieldData(5, kFields, dest, record_.data()));
  EXPECT_EQ(dest[0], 0xEE);
}

TEST_F(FieldDataTest, FieldNumberIsCheckedBeforeTheNullBit) {
  // Field 8 would read the null bit from a byte past a one-byte bitmap.
  std::vector<uint8_t> tiny(1, 0xFF);
  // The codes tell call and cause apart: the getter raises 10000 for a bad field number and 10003
  // for a missing record, the setter 10004 for a bad number.
  EXPECT_VEL_ERROR(10000, GetRecordFieldData(8, kFields, nullptr, tiny.data()));
  EXPECT_VEL_ERROR(10000, GetRecordFieldData(-1, kFields, nullptr, tiny.data()));
  EXPECT_VEL_ERROR(10004, SetRecordFieldData(8, kFields, nullptr, tiny.data()));
  EXPECT_VEL_ERROR(10003, GetRecordFieldData(0, kFields, nullptr, nullptr));
}

TEST(CompareBuffers, ComparesAndChecksPointers) {
  const char a[] = "abcd", b[] = "abce";
  // The strings first differ at index 3, so three bytes match and four do not; a length of zero
  // counts as equal.
  EXPECT_TRUE(CompareBuffers(a, b, 3));
  EXPECT_FALSE(CompareBuffers(a, b, 4));
  EXPECT_TRUE(CompareBuffers(a, b, 0));
  EXPECT_VEL_ERROR(10122, CompareBuffers(nullptr, b, 1));
  EXPECT_VEL_ERROR(10123, CompareBuffers(a, nullptr, 1));
}

// A database over a real page file. GetNextObjectID casts without a check, so a
// TVelDiskPageManager must have been set before it is called.
class DiskDatabase : public TVelDatabaseData {
 public:
  int32_t GetNextObjectID() override {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return static_cast<TVelDiskPageManager*>(page_manager_.get())->GetNextObjectID();
  }
  TVelDatabaseTable* CreateTableData(const std::string&) override { return nullptr; }
};

TEST(DatabaseData, CommitAndRollbackGoThroughThePageManager) {
  testing::TempPath tmp;
  DiskDatabase db;
  db.Rollback(0);  // without a page manager: nothing to do
  auto pm = std::make_unique<TVelDiskPageManager>();
  pm->CreateDatabaseFile(tmp.path, {}, 8, 4096);
  TVelDiskPageManager* disk = pm.get();
  db.SetPageManager(std::move(pm));
  db.Lock();
  db.Lock();  // re-entrant
  TVelPagePin p = disk->AddNewPage(0, ptTableRecord);
  p.Release();
  db.Commit(0, false);
  db.Unlock();
  db.Unlock();
  EXPECT_EQ(disk->GetDatabaseHeader().commit_counter, 1);
  p = disk->AddNewPage(0, ptTableRecord);
  p.Release();
  db.Rollback(0);
  EXPECT_FALSE(disk->SessionHasChanges(0));
  EXPECT_EQ(db.GetNextObjectID(), 1);
}

// A table object that logs its rollbacks and its end.
class LoggingTable : public TVelDatabaseTable {
 public:
  LoggingTable(std::string name, std::vector<std::string>& log)
      : name_(std::move(name)), log_(log) {}
  ~LoggingTable() override { log_.push_back("free " + name_); }
  const std::string& TableName() const override { return name_; }
  void RollbackTable(int32_t session_id) override {
    log_.push_back("rollback " + name_ + " " + std::to_string(session_id));
  }

 private:
  std::string name_;
  std::vector<std::string>& log_;
};

// The log outlives the database: the base destructor frees the tables after the derived
// part is gone.
class TablesDatabase : public TVelDatabaseData {
 public:
  explicit TablesDatabase(std::vector<std::string>& log) : log_(log) {}
  int32_t GetNextObjectID() override { return 0; }
  TVelDatabaseTable* CreateTableData(const std::string& table_name) override {
    ++created;
    auto table = std::make_unique<LoggingTable>(table_name, log_);
    // The pointer is taken before the move, which leaves the local unique_ptr empty; from then on
    // the database owns the table and frees it.
    TVelDatabaseTable* result = table.get();
    AddTableData(std::move(table));
    return result;
  }
  int created = 0;

 private:
  std::vector<std::string>& log_;
};

TEST(DatabaseData, SessionsConnectWithIDZeroAndTheLastDisconnectAllowsTheFree) {
  std::vector<std::string> log;
  TablesDatabase db(log);
  TVelDatabaseSession a, b;
  EXPECT_TRUE(db.FreeIfNoSessions());
  db.ConnectSession(&a);
  db.ConnectSession(&b);
  EXPECT_EQ(a.session_id, 0);
  EXPECT_EQ(b.session_id, 0);
  EXPECT_EQ(db.Sessions().size(), 2u);
  db.DisconnectSession(&a);
  db.DisconnectSession(&a);  // not connected any more: nothing
  // The repeated disconnect of a must not count for b, which is still connected.
  EXPECT_FALSE(db.FreeIfNoSessions());
  db.DisconnectSession(&b);
  EXPECT_TRUE(db.FreeIfNoSessions());
}

TEST(DatabaseData, TablesAreFoundByNameWithoutCaseAndMadeOnce) {
  std::vector<std::string> log;
  TablesDatabase db(log);
  TVelDatabaseTable* items = db.GetTableData("Items");
  ASSERT_NE(items, nullptr);
  EXPECT_EQ(db.GetTableData("ITEMS"), items);
  EXPECT_EQ(db.GetTableData("items"), items);
  EXPECT_EQ(db.created, 1);
  EXPECT_EQ(db.FindTableData("stock"), nullptr);
  // Only ASCII letters fold: Thai (CP874) bytes compare as they are, and a longer or
  // shorter name is another table.
  const std::string thai = "\xA1\xD2\xC3";
  TVelDatabaseTable* thai_table = db.GetTableData(thai);
  EXPECT_NE(thai_table, items);
  EXPECT_EQ(db.FindTableData(thai), thai_table);
  EXPECT_EQ(db.FindTableData("Item"), nullptr);
  EXPECT_EQ(db.FindTableData("Itemsx"), nullptr);
  EXPECT_TRUE(db.TableExists("iTeMs"));
  EXPECT_FALSE(db.TableExists("stock"));
  std::vector<std::string> names;
  db.GetTablesList(names);
  // Names come out in creation order, spelled as they were first asked for: Items, not the later
  // ITEMS.
  EXPECT_EQ(names, (std::vector<std::string>{"Items", thai}));
  // Still two, because the lookups through FindTableData and TableExists created nothing.
  EXPECT_EQ(db.created, 2);
}

TEST(DatabaseData, RollbackReachesEveryTableAndTheEndFreesThemFirstFirst) {
  std::vector<std::string> log;
  {
    TablesDatabase db(log);
    db.GetTableData("A");
    db.GetTableData("B");
    db.Rollback(3);  // no page manager: the tables still roll back
    EXPECT_EQ(log, (std::vector<std::string>{"rollback A 3", "rollback B 3"}));
    log.clear();
    EXPECT_TRUE(db.FreeTableData(db.FindTableData("A")));
    EXPECT_FALSE(db.FreeTableData(nullptr));
    EXPECT_EQ(db.TableDataCount(), 1);
    db.GetTableData("C");
  }
  // The first entry comes from the explicit FreeTableData, the other two from the end of db's
  // scope, in creation order.
  EXPECT_EQ(log, (std::vector<std::string>{"free A", "free B", "free C"}));
}

TEST(DatabaseDataList, DatabaseLeavesTheListWhenFreed) {
  std::vector<std::string> log;
  auto db = std::make_unique<TablesDatabase>(log);
  // The list outlives this test's database, so the checks are relative to the count found at the
  // start rather than to fixed numbers.
  const int32_t before = DatabaseDataList().Count();
  DatabaseDataList().Add(db.get());
  DatabaseDataList().Add(db.get());  // once only
  EXPECT_EQ(DatabaseDataList().Count(), before + 1);
  EXPECT_TRUE(DatabaseDataList().Contains(db.get()));
  // Kept only as an address to look up; the object is gone after the reset and must not be
  // dereferenced.
  const TVelDatabaseData* gone = db.get();
  db.reset();
  EXPECT_FALSE(DatabaseDataList().Contains(gone));
  EXPECT_EQ(DatabaseDataList().Count(), before);
}

}  // namespace
}  // namespace vel
