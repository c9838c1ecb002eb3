/*
 * Runs whole tables of a temporary database through a cursor, once with room in memory and once
 * with everything spilled to files. Rows enter through the shared fixture, and the tests then look
 * below the table at its record store, index pages and blob store. Such a table only grows:
 * updates and deletes return false and blobs are appended. The cursor is let go before the table
 * or database it uses.
 */
#include "engine/core/storage/temporary_table_data.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/core/storage/memory_database_data.h"
#include "platform/os/file.h"
#include "table_fixture.h"

namespace vel {
namespace {

using ::vel::testing::NativeErrorOf;
using storage_testing::kData;
using storage_testing::Row;
using storage_testing::TableFixture;

// Every fourth row has a null blob, and the factor 37 scatters the names so that name order
// differs from insertion order. Row 28 gets 1036 % 1000, so "n36" and a null blob; row 29 gets
// "n73" and the blob "29". As 37 and 1000 share no factor, names do not repeat within 1000
// consecutive rows.
std::vector<Row> Rows(int n, int from = 0) {
  std::vector<Row> rows;
  for (int i = from; i < from + n; ++i) {
    rows.push_back(
        {i, "n" + std::to_string((i * 37) % 1000), i % 4 ? std::to_string(i) : "<null>"});
  }
  return rows;
}

// memory_limit: -1 a tenth of free memory, 0 everything in files from the first record.
class TemporaryTableTest : public ::testing::TestWithParam<int64_t> {
 protected:
  // The cast holds because db is a temporary database and the fixture takes its table from there.
  TVelTemporaryTableData& Table() { return static_cast<TVelTemporaryTableData&>(*t->table); }
  TVelTemporaryRecords& Store() { return Table().Records()->Records(); }

  // Declared before the fixture, which is built on it and has to be destroyed first.
  TVelTemporaryDatabaseData db{GetParam()};
  std::unique_ptr<TableFixture> t = std::make_unique<TableFixture>(db, "SORTED");

  void TearDown() override { t.reset(); }
};

TEST_P(TemporaryTableTest, AppendedRowsReadBackIdenticallyInBothOrders) {
  const std::vector<Row> rows = Rows(300);
  for (size_t i = 0; i < rows.size(); ++i) {
    ASSERT_TRUE(t->Insert(rows[i]));
    if (i == 0) {
      // With a limit of 0 the very first row already creates the file.
      EXPECT_EQ(Store().HasFile(), GetParam() == 0);
    }
  }
  EXPECT_EQ(Store().RecordsInMemory(), GetParam() == 0 ? 0 : 300);
  EXPECT_EQ(t->All(), rows);
  std::vector<Row> by_name = rows;
  std::stable_sort(by_name.begin(), by_name.end(),
                   [](const Row& a, const Row& b) { return a.name < b.name; });
  // Names compare as strings here and in the index, so "n111" comes before "n37".
  EXPECT_EQ(t->All(t->index_id), by_name);
  // The index pages follow the same limit as the records.
  EXPECT_EQ(Table().Pages()->HasFile(), GetParam() == 0);
}

TEST_P(TemporaryTableTest, UpdateAndDeleteFailAndChangeNothing) {
  for (const Row& r : Rows(3)) ASSERT_TRUE(t->Insert(r));
  // GoTo also keeps row 1 as the old record, so the update is refused with a complete pair of
  // buffers.
  t->GoTo(1);
  t->Fill({1, "changed", "<null>"});
  EXPECT_FALSE(t->table->UpdateRecord(*t->cursor));
  EXPECT_FALSE(t->table->DeleteRecord(*t->cursor));
  EXPECT_EQ(t->All(), Rows(3));
}

TEST_P(TemporaryTableTest, RecordNumbersZeroAndOneBothGiveTheFirstRecord) {
  for (const Row& r : Rows(5)) ASSERT_TRUE(t->Insert(r));
  for (int64_t n : {0, 1}) {
    // Numbers given to the table count from 1 while the stored record number counts from 0, so 0
    // and 1 meet at the first record.
    t->table->InternalSetRecNo(*t->cursor, n);
    EXPECT_EQ(TVelTemporaryRecordManager::RecordNoOf(t->cursor->RecordID), 0);
  }
  t->table->SetRecNo(*t->cursor, 4);
  EXPECT_EQ(t->table->GetRecNo(*t->cursor), 4);
  ASSERT_EQ(t->cursor->GetRecord(grmCurrent), nrOK);
  // Record number 4 is the element at index 3.
  EXPECT_EQ(t->Current(), Rows(5)[3]);
}

TEST_P(TemporaryTableTest, StoringABlobTwiceAppendsTwoValuesAndTheRecordNamesTheSecond) {
  t->Fill({1, "a", "first value"});
  const int64_t after_first = Table().BlobStore()->Size();
  t->WriteBlob("second value");
  // The text is 12 bytes long but the store grows by more than 20, so a stored value takes more
  // room than its text.
  EXPECT_GT(Table().BlobStore()->Size(), after_first + 20);
  int64_t offset = -1;
  // The first 8 bytes of a blob field in the record buffer are the value's offset in the blob
  // store. The second value starts where the store ended after the first.
  std::memcpy(&offset, t->cursor->RecordBuffer() + t->Offset(kData), 8);
  EXPECT_EQ(offset, after_first);
  ASSERT_TRUE(t->table->InsertRecord(*t->cursor));
  EXPECT_EQ(t->All(), (std::vector<Row>{{1, "a", "second value"}}));
  // The flag asks for an empty stream whatever the field holds.
  EXPECT_EQ(t->ReadBlob(1), "");
}

TEST_P(TemporaryTableTest, AfterEmptyingNoBlobCanBeStoredUntilCreatedAgain) {
  ASSERT_TRUE(t->Insert({1, "a", "v"}));
  t->table->EmptyTable(nullptr);
  EXPECT_EQ(t->table->GetRecordCount(*t->cursor), 0);
  TVelMemoryStream value;
  value.Write("again", 5);
  // Saving and opening fail with different codes, which tells the two paths apart.
  EXPECT_EQ(NativeErrorOf([&] { t->table->SaveBlob(*t->cursor, kData, value); }), 10144);
  EXPECT_EQ(NativeErrorOf([&] { t->table->OpenBlob(*t->cursor, 0, kData, 1); }), 10140);
}

INSTANTIATE_TEST_SUITE_P(Limits, TemporaryTableTest, ::testing::Values(-1, 0),
                         [](const ::testing::TestParamInfo<int64_t>& info) {
                           return info.param == 0 ? "Spilled" : "InMemory";
                         });

TEST(TemporaryTable, ReadingFlushesTheRowsStillInTheWriteBuffer) {
  // A limit of 0 sends each row towards the file, so three rows fill part of the write buffer and
  // nothing is written yet.
  TVelTemporaryDatabaseData db(0);
  auto t = std::make_unique<TableFixture>(db, "R", false);
  auto& store = static_cast<TVelTemporaryTableData*>(t->table)->Records()->Records();
  for (const Row& r : Rows(3)) ASSERT_TRUE(t->Insert(r));
  EXPECT_EQ(store.BufferedRecords(), 3);
  EXPECT_EQ(store.FileWrites(), 0);
  EXPECT_EQ(t->All(), Rows(3));
  EXPECT_EQ(store.BufferedRecords(), 0);
  // The first read of the walk writes all three rows at once; the later reads find an empty
  // buffer.
  EXPECT_EQ(store.FileWrites(), 1);
}

TEST(TemporaryTable, TemporaryFilesAreGoneAfterTheTableIsClosed) {
  std::string records_file, pages_file;
  {
    TVelTemporaryDatabaseData db(0);
    auto t = std::make_unique<TableFixture>(db, "F");
    for (const Row& r : Rows(50)) ASSERT_TRUE(t->Insert(r));
    auto* table = static_cast<TVelTemporaryTableData*>(t->table);
    // The names have to be fetched while the table exists, since they are checked after it is
    // gone.
    records_file = table->Records()->Records().FileName();
    pages_file = table->Pages()->FileName();
    ASSERT_FALSE(records_file.empty());
    ASSERT_FALSE(pages_file.empty());
    // Releases the cursor before its table is dropped.
    t.reset();
    db.DropTable("F", nullptr, false);
    EXPECT_EQ(db.TableCount(), 0);
  }
  EXPECT_FALSE(platform::FileExists(records_file));
  EXPECT_FALSE(platform::FileExists(pages_file));
}

TEST(TemporaryTable, DisabledTempFilesKeepEverythingInMemory) {
  TVelTemporaryDatabaseData db(0);
  TVelTableData* table = db.GetTableData("M");
  auto cursor = std::make_unique<TVelCursor>();
  cursor->TableName = "M";
  // Set before CreateTable, which receives the cursor. It outweighs the database's limit of 0.
  cursor->DisableTempFiles = 1;
  TVelFieldDefs fields;
  storage_testing::AddFields(fields);
  TVelIndexDefs indexes;
  TVelConstraintDefs constraints;
  table->CreateTable(*cursor, fields, indexes, constraints);
  auto* temp = static_cast<TVelTemporaryTableData*>(table);
  EXPECT_TRUE(temp->Records()->Records().InMemoryOnly());
  cursor.reset();
}

TEST(TemporaryRecordManager, RecordIDsHoldFortyEightBitsOfRecordNumber) {
  // The values lie on both sides of 2^31, pass 2^32 and end at the largest 48-bit number.
  for (int64_t n : {int64_t{0}, int64_t{1}, int64_t{0x7FFFFFFF}, int64_t{0x80000000},
                    int64_t{5000000000}, (int64_t{1} << 48) - 1}) {
    const TVelRecordID id = TVelTemporaryRecordManager::RecordIDOf(n);
    EXPECT_EQ(TVelTemporaryRecordManager::RecordNoOf(id), n) << n;
  }
  TVelTemporaryRecordManager m(8, 10, 1000, true);
  // As a signed 32-bit number 0x80000000 would be negative and sort before 1; the comparison must
  // still put it after.
  EXPECT_EQ(m.CompareRecordIDs(TVelTemporaryRecordManager::RecordIDOf(0x80000000),
                               TVelTemporaryRecordManager::RecordIDOf(1)),
            1);
  EXPECT_EQ(m.GetApproxRecordNo(0, TVelTemporaryRecordManager::RecordIDOf(0)), -1);
}

TEST(TemporaryDatabase, IsNamedTempAndCountsObjectIDsFromOne) {
  TVelTemporaryDatabaseData db;
  EXPECT_EQ(db.database_name, "TEMP");
  EXPECT_EQ(db.GetNextObjectID(), 1);
  EXPECT_EQ(db.GetNextObjectID(), 2);
}

}  // namespace
}  // namespace vel
