/*
 * Drives a table of the in-memory database through a cursor: inserts, updates, deletes, record
 * numbers, BLOB values, filters and rollback. TableFixture holds the table and its cursor; tests
 * place the cursor with GoTo, change the record buffer, then call the table and read rows back
 * with All, in storage order or by index. They also look at the record slots, index pages and BLOB
 * blocks underneath, because one change has to keep the three in step. The final test works on the
 * database itself, with tables found by name and dropped while in use.
 */
#include "engine/core/storage/memory_table_data.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/core/storage/memory_database_data.h"
#include "table_fixture.h"

namespace vel {
namespace {

using ::vel::testing::NativeErrorOf;
using storage_testing::kData;
using storage_testing::Row;
using storage_testing::TableFixture;

class MemoryTableTest : public ::testing::Test {
 protected:
  // The cast is unchecked and relies on the table coming from a TVelMemoryDatabaseData.
  TVelMemoryTableData& Table() { return static_cast<TVelMemoryTableData&>(*t->table); }
  const TVelMemoryRecords& Store() { return Table().Records()->Records(); }

  // Declared before t, which is built from it and has to be destroyed first.
  TVelMemoryDatabaseData db;
  std::unique_ptr<TableFixture> t = std::make_unique<TableFixture>(db, "T");

  void TearDown() override { t.reset(); }
};

TEST_F(MemoryTableTest, InsertReadUpdateDeleteWithIndexAndBlobs) {
  const std::string big(5000, 'z');
  ASSERT_TRUE(t->Insert({1, "carol", big}));
  ASSERT_TRUE(t->Insert({2, "alice", "first"}));
  ASSERT_TRUE(t->Insert({3, "bob", "<null>"}));
  // Without an index the rows come in slot order, here the order of insertion; with it they come
  // by name.
  EXPECT_EQ(t->All(),
            (std::vector<Row>{{1, "carol", big}, {2, "alice", "first"}, {3, "bob", "<null>"}}));
  EXPECT_EQ(t->All(t->index_id),
            (std::vector<Row>{{2, "alice", "first"}, {3, "bob", "<null>"}, {1, "carol", big}}));

  // alice becomes dave with a new value; the value she had is released with the update.
  t->GoTo(2);
  t->Fill({2, "dave", "second"});
  ASSERT_TRUE(t->table->UpdateRecord(*t->cursor));
  // The two blocks are carol's and dave's; bob's null field has none.
  EXPECT_EQ(Table().Blobs().LiveCount(), 2u);
  // An empty value makes the field null.
  t->GoTo(1);
  std::unique_ptr<TVelStream> empty = t->table->OpenBlob(*t->cursor, 0, kData, 0);
  empty->SetSize(0);
  // SaveBlob changes the cursor's record buffer, and the stored record follows with UpdateRecord.
  t->table->SaveBlob(*t->cursor, kData, *empty);
  ASSERT_TRUE(t->table->UpdateRecord(*t->cursor));
  EXPECT_EQ(Table().Blobs().LiveCount(), 1u);

  t->GoTo(3);
  // Kept before the delete, which moves the cursor to another record.
  const TVelRecordID gone = t->cursor->RecordID;
  ASSERT_TRUE(t->table->DeleteRecord(*t->cursor));
  EXPECT_EQ(t->All(t->index_id), (std::vector<Row>{{1, "carol", "<null>"}, {2, "dave", "second"}}));
  t->cursor->RecordID = gone;
  // With both flags cleared the cursor claims to stand on the deleted slot, so the refusals below
  // come from the slot being dead.
  t->cursor->BOF = t->cursor->EOF_ = 0;
  EXPECT_FALSE(t->table->DeleteRecord(*t->cursor));
  EXPECT_FALSE(t->table->UpdateRecord(*t->cursor));
}

TEST_F(MemoryTableTest, DeletingMovesTheCursorToTheNeighbourAndTheLastLeavesItAtBOF) {
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(t->Insert({i, "n" + std::to_string(i), "<null>"}));
  t->GoTo(1);
  ASSERT_TRUE(t->table->DeleteRecord(*t->cursor));
  EXPECT_EQ(t->cursor->RecordID.page, 2);  // the next record
  t->GoTo(2);
  ASSERT_TRUE(t->table->DeleteRecord(*t->cursor));
  // Slot 1 is already a hole, so the way back from 2 leads to 0.
  EXPECT_EQ(t->cursor->RecordID.page, 0);  // no next: the prior one
  t->GoTo(0);
  ASSERT_TRUE(t->table->DeleteRecord(*t->cursor));
  EXPECT_EQ(t->cursor->BOF, 1);
  EXPECT_EQ(Store().RecordCount(), 0);
  EXPECT_EQ(Store().First(), 0);
  EXPECT_EQ(Store().Last(), 0);
  ASSERT_TRUE(t->Insert({9, "again", "<null>"}));
  EXPECT_EQ(t->cursor->RecordID.page, 0);
}

TEST_F(MemoryTableTest, RecordNumbersSkipDeletedSlots) {
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(t->Insert({i, "r" + std::to_string(i), "<null>"}));
  // SetRecNo takes a 1-based number, while RecordID.page holds the 0-based slot index.
  t->table->SetRecNo(*t->cursor, 4);
  EXPECT_EQ(t->cursor->RecordID.page, 3);  // dense: number n at index n - 1
  // IDs equal slot indexes here, so this leaves 1 to 7 and 9: record number 8 is at index 9 and
  // number 1 at index 1.
  for (int id : {0, 8}) {
    t->GoTo(id);
    ASSERT_TRUE(t->table->DeleteRecord(*t->cursor));
  }
  EXPECT_EQ(t->table->GetRecordCount(*t->cursor), 8);
  t->table->SetRecNo(*t->cursor, 8);
  EXPECT_EQ(t->cursor->RecordID.page, 9);
  EXPECT_EQ(t->table->GetRecNo(*t->cursor), 8);
  t->table->SetRecNo(*t->cursor, 1);
  EXPECT_EQ(t->cursor->RecordID.page, 1);
  // Positions are indexes: the bound covers index 9 although only 8 records are left.
  EXPECT_EQ(t->table->GetMaxRecordPosition(0), 10);
}

TEST_F(MemoryTableTest, TransactionRollbackKeepsRecordsAndIndexInStep) {
  ASSERT_TRUE(t->Insert({0, "base", "<null>"}));
  // Keeps the index pages changed by the following inserts uncommitted until the rollback.
  t->cursor->InTransaction = 1;
  for (int i = 1; i < 1500; ++i) {
    // 7919 shares no factor with 1500, so the names are distinct and arrive scattered: i = 1 gives
    // k419, i = 2 gives k838. Inserts then land all over the index instead of at its end.
    ASSERT_TRUE(t->Insert({i, "k" + std::to_string(i * 7919 % 1500), "<null>"}));
  }
  t->cursor->InTransaction = 0;
  // The transaction ends in a rollback: nothing of a memory table can be undone.
  t->table->Rollback(t->cursor->SessionID, false);
  EXPECT_FALSE(Table().Pages().SessionHasChanges(0));
  std::vector<Row> rows = t->All(t->index_id);
  ASSERT_EQ(rows.size(), 1500u);
  EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end(),
                             [](const Row& a, const Row& b) { return a.name < b.name; }));
  for (int i = 1500; i < 2500; ++i) ASSERT_TRUE(t->Insert({i, "m" + std::to_string(i), "<null>"}));
  EXPECT_EQ(t->All(t->index_id).size(), 2500u);
  // Equality means no page number up to the highest is free, so the rollback gave back none of the
  // pages the index uses.
  EXPECT_EQ(Table().Pages().GetPageCount(), Table().Pages().HighestPageNo() + 1);
}

TEST_F(MemoryTableTest, EmptyingReleasesEveryBlobAndStartsAgainAtIndexZero) {
  // Two rows in three carry a value, which makes 800 blocks. 1200 rows also need a second step of
  // 1000 slots, and the equal names put duplicate keys in the index.
  for (int i = 0; i < 1200; ++i) ASSERT_TRUE(t->Insert({i, "e", i % 3 ? "v" : "<null>"}));
  EXPECT_EQ(Store().Capacity(), 2000);
  t->table->EmptyTable(t->cursor.get());
  EXPECT_EQ(Table().Blobs().LiveCount(), 0u);
  EXPECT_EQ(Store().Capacity(), 0);
  EXPECT_TRUE(t->All(t->index_id).empty());
  ASSERT_TRUE(t->Insert({1, "x", "y"}));
  EXPECT_EQ(t->cursor->RecordID.page, 0);
  // Emptying dropped the slots altogether, so this insert allocates a first step again.
  EXPECT_EQ(Store().Capacity(), 1000);
}

TEST_F(MemoryTableTest, BufferCopiedFromAnotherRecordGetsItsOwnBlob) {
  ASSERT_TRUE(t->Insert({1, "a", "shared"}));
  // Insert again with the buffer as it is (it names the first record's block).
  ASSERT_TRUE(t->table->InsertRecord(*t->cursor));
  EXPECT_EQ(Table().Blobs().LiveCount(), 2u);
  // Both rows have ID 1 and equal content, so it does not matter which of them goes.
  t->GoTo(1);
  ASSERT_TRUE(t->table->DeleteRecord(*t->cursor));
  std::vector<Row> rows = t->All();
  ASSERT_EQ(rows.size(), 1u);
  // Had the rows shared one block, the delete would have released the value this row still names.
  EXPECT_EQ(rows[0].blob, "shared");
}

TEST_F(MemoryTableTest, ValueSavedTwiceDuringOneEditKeepsOnlyTheLast) {
  t->Fill({1, "a", "one"});
  t->WriteBlob("two");
  ASSERT_TRUE(t->table->InsertRecord(*t->cursor));
  // The block for "one" was never named by a stored record, so no later update or delete could
  // release it; it has to go during the edit.
  EXPECT_EQ(Table().Blobs().LiveCount(), 1u);
  EXPECT_EQ(t->All()[0].blob, "two");
}

TEST_F(MemoryTableTest, OpeningInWriteModeOrANullFieldGivesAnEmptyStream) {
  ASSERT_TRUE(t->Insert({1, "a", "value"}));
  // The field holds a value, yet mode 0 starts from nothing: the caller writes a complete new
  // value. Mode 1 below reads, and is empty because the field is null.
  std::unique_ptr<TVelStream> w = t->table->OpenBlob(*t->cursor, 0, kData, 0);
  EXPECT_EQ(w->GetSize(), 0);
  ASSERT_TRUE(t->Insert({2, "b", "<null>"}));
  std::unique_ptr<TVelStream> r = t->table->OpenBlob(*t->cursor, 0, kData, 1);
  EXPECT_EQ(r->GetSize(), 0);
}

TEST_F(MemoryTableTest, AValueOpenedAndNotChangedIsNotStoredAgain) {
  ASSERT_TRUE(t->Insert({1, "a", "kept"}));
  std::unique_ptr<TVelStream> s = t->table->OpenBlob(*t->cursor, 0, kData, 1);
  uint32_t before = 0;
  // The field's four bytes in the record buffer are the handle of its block, so an equal handle
  // afterwards shows that no new block was made.
  std::memcpy(&before, t->cursor->RecordBuffer() + t->Offset(kData), 4);
  t->table->SaveBlob(*t->cursor, kData, *s);
  uint32_t after = 0;
  std::memcpy(&after, t->cursor->RecordBuffer() + t->Offset(kData), 4);
  EXPECT_EQ(after, before);
  EXPECT_EQ(Table().Blobs().LiveCount(), 1u);
}

TEST_F(MemoryTableTest, FilteredCountFollowsInsertsAndDeletes) {
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(t->Insert({i, "f", "<null>"}));
  // The callback gets the raw record buffer and reads the ID at its offset. IDs 0, 2, 4, 6 and 8
  // pass, hence 5.
  t->cursor->FilterCallback = [this](const uint8_t* b) {
    int32_t id;
    std::memcpy(&id, b + t->Offset(storage_testing::kId), 4);
    return id % 2 == 0;
  };
  EXPECT_EQ(t->table->GetRecordCount(*t->cursor), 5);
  ASSERT_TRUE(t->Insert({10, "f", "<null>"}));
  ASSERT_TRUE(t->Insert({11, "f", "<null>"}));
  // Of the two new rows 10 passes and 11 does not, so the count rises by one.
  EXPECT_EQ(t->table->GetRecordCount(*t->cursor), 6);
  t->cursor->FilterCallback = nullptr;
  t->GoTo(4);
  // The filter was off while GoTo looked for the row. Deleting ID 4, which passes, must take the
  // count from 6 to 5.
  t->cursor->FilterCallback = [this](const uint8_t* b) {
    int32_t id;
    std::memcpy(&id, b + t->Offset(storage_testing::kId), 4);
    return id % 2 == 0;
  };
  ASSERT_TRUE(t->table->DeleteRecord(*t->cursor));
  EXPECT_EQ(t->table->GetRecordCount(*t->cursor), 5);
  // The callback reaches the fixture through t, so it is detached before TearDown resets t.
  t->cursor->FilterCallback = nullptr;
}

TEST_F(MemoryTableTest, RefusalsCarryTheirCodes) {
  TVelCursor other;
  other.TableName = "U";
  TVelTableData* u = db.GetTableData("U");
  TVelFieldDefs none;
  TVelIndexDefs indexes;
  TVelConstraintDefs constraints;
  // The constraint list is still empty, so the missing fields are what is refused.
  EXPECT_EQ(NativeErrorOf([&] { u->CreateTable(other, none, indexes, constraints); }), 10025);
  TVelFieldDefs fields;
  storage_testing::AddFields(fields);
  constraints.AddNotNull().ConstraintType = 1;
  // The fields are valid this time, which leaves the constraint as the cause.
  EXPECT_EQ(NativeErrorOf([&] { u->CreateTable(other, fields, indexes, constraints); }), 30040);
  // Not forced, and the fixture's cursor is open on the table.
  EXPECT_EQ(NativeErrorOf([&] { db.DropTable("T", nullptr, false); }), 20017);
}

TEST(MemoryDatabase, TablesByNameObjectIDsAndDroppingWithOpenCursors) {
  TVelMemoryDatabaseData db;
  EXPECT_EQ(db.database_name, "MEMORY");
  TVelDatabaseSession session;
  db.ConnectSession(&session);
  EXPECT_EQ(session.session_id, 0);
  const int32_t first = db.GetNextObjectID();
  EXPECT_EQ(db.GetNextObjectID(), first + 1);
  auto t = std::make_unique<TableFixture>(db, "ITEMS");
  // Lookup by name ignores case.
  EXPECT_EQ(db.GetTableData("items"), t->table);
  ASSERT_TRUE(t->Insert({1, "x", "payload"}));
  // Forced while a cursor is open: the name is free at once, the object lives on until the
  // cursor has gone.
  db.DropTable("ITEMS", nullptr, true);
  // FindTableData reports a missing name as null, whereas GetTableData gives a table object even
  // for a name not yet created.
  EXPECT_EQ(db.FindTableData("ITEMS"), nullptr);
  EXPECT_EQ(t->All().size(), 1u);
  t.reset();
  auto again = std::make_unique<TableFixture>(db, "ITEMS");
  // The new table starts without the old row, so reusing the name does not bring back the dropped
  // object.
  EXPECT_TRUE(again->All().empty());
}

}  // namespace
}  // namespace vel
