// The index manager on the test table with the vector-backed index: temporary indexes per
// session, rebuilds after changes the manager did not see, failures while building, and the
// table's index-order navigation, record numbers and uniqueness checks through it.
#include "engine/core/index/index_manager.h"

#include <gtest/gtest.h>

#include "tests/engine/core/table/fake_index.h"
#include "tests/engine/core/table/table_test_support.h"

namespace vel {
namespace {

using testing::FakeIndex;
using testing::FakeIndexStore;
using testing::FillRecord;
using testing::IdOf;
using testing::NativeErrorOf;
using testing::TestDatabase;
using testing::TestTable;

// Each test runs against a fresh table whose indexes are FakeIndex objects over one shared
// FakeIndexStore. The counters, trees and failure switch in that store let a test see whether the
// manager rebuilt an index or wrote an entry, which the table's own results would not show.
class IndexManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TVelFieldDefs fields;
    testing::AddTestFields(fields);
    // Both definition lists stay empty, so the indexes and constraints a test counts come from its
    // own calls.
    TVelIndexDefs indexes;
    TVelConstraintDefs constraints;
    TVelCursor unused;
    table_.CreateTable(unused, fields, indexes, constraints);
    // The arguments are session IDs. Tests that call the manager directly with session 1 therefore
    // act for session1_.
    session1_ = table_.NewTableCursor(1);
    session2_ = table_.NewTableCursor(2);
  }
  TVelBaseIndexManager& Manager() { return *table_.IndexManager; }
  const TVelFieldDefs& Fields() { return table_.GetFieldDefs(); }

  // Writes through the table, so the index manager hears of each record. A failed ASSERT_TRUE
  // leaves this helper but not the calling test.
  void Insert(TVelCursor& cursor, std::initializer_list<int32_t> ids) {
    for (int32_t id : ids) {
      FillRecord(Fields(), cursor.RecordBuffer(), id, "n" + std::to_string(id));
      ASSERT_TRUE(table_.InsertRecord(cursor));
    }
  }
  // A write that reaches the records but not this manager, as another process's would.
  void InsertBehindTheManagersBack(int32_t id) {
    std::vector<uint8_t> buffer(table_.GetRecordBufferSize());
    FillRecord(Fields(), buffer.data(), id, "x");
    TVelRecordID record_id;
    table_.RecordManager->InsertRecord(0, buffer.data(), record_id);
  }
  // Asks for the same field, case and direction each time, so two calls with one cursor describe
  // the same index and differ only in whether it already exists.
  int32_t TemporaryIndex(TVelCursor& cursor) {
    return Manager().FindOrCreateTemporaryIndex(cursor.SessionID, cursor.FieldDefs, {"ID"}, {"CASE"}, {"ASC"});
  }
  std::vector<int32_t> WalkIndex(TVelCursor& cursor, int32_t index_id) {
    std::vector<int32_t> ids;
    // BOF set and EOF_ cleared place the cursor before the first entry, so the first grmNext
    // delivers the lowest key. The walk ends at EOF with the index still selected, and the
    // navigation test goes on from there.
    cursor.CurrentIndexID = index_id;
    cursor.BOF = 1;
    cursor.EOF_ = 0;
    while (table_.GetRecord(cursor, grmNext) == nrOK)
      ids.push_back(*IdOf(Fields(), cursor.RecordBuffer()));
    return ids;
  }
  // Builds the index on behalf of session1_ and returns the ID that WalkIndex and HasDuplicateKey
  // take.
  int32_t AddIndex(const char* name, bool unique) {
    TVelIndexDef def;
    def.Name = name;
    def.IsUnique = unique;
    def.SetColumns({"ID"}, {"ASC"}, {"CASE"});
    return table_.AddIndex(def, *session1_);
  }

  // The order of these members matters: the table gets pointers to the store and the database, so
  // both are declared before it and destroyed after it, and the cursors go before their table.
  FakeIndexStore store_;
  TestDatabase database_;
  TestTable table_{&database_, [this](TVelBaseIndexManager* manager) {
                     return std::make_unique<FakeIndex>(manager, &store_);
                   }};
  std::unique_ptr<TVelCursor> session1_;
  std::unique_ptr<TVelCursor> session2_;
};

TEST_F(IndexManagerTest, SessionReusesItsTemporaryIndexAndAnotherSessionGetsItsOwn) {
  // Inserted out of key order, so the walk at the end proves index order and not insertion order.
  Insert(*session1_, {3, 1, 2});
  const int32_t first = TemporaryIndex(*session1_);
  EXPECT_EQ(TemporaryIndex(*session1_), first);
  const int32_t other = TemporaryIndex(*session2_);
  EXPECT_NE(other, first);
  EXPECT_EQ(TemporaryIndex(*session2_), other);

  const TVelIndexDef* a = Manager().IndexDefs().FindByObjectID(first);
  const TVelIndexDef* b = Manager().IndexDefs().FindByObjectID(other);
  ASSERT_TRUE(a && b);
  EXPECT_TRUE(a->Temporary);
  EXPECT_EQ(a->OwnerSessionID, 1);
  EXPECT_EQ(b->OwnerSessionID, 2);
  // Searching backwards from position 0 can match only at the start of the name, so this is a
  // prefix check.
  EXPECT_EQ(a->Name.rfind("TEMPORARY_INDEX_", 0), 0u);
  EXPECT_NE(a->Name, b->Name);
  EXPECT_EQ(WalkIndex(*session1_, first), (std::vector<int32_t>{1, 2, 3}));
}

TEST_F(IndexManagerTest, ChangeByAnotherSessionForcesExactlyOneRebuild) {
  Insert(*session1_, {5, 4});
  const int32_t id = TemporaryIndex(*session1_);
  Manager().RebuildTemporaryIndexes();
  EXPECT_EQ(store_.rebuilds, 0);  // the manager saw every change so far

  InsertBehindTheManagersBack(1);
  // Copied as a number before the rebuild, because the rebuild changes the definition itself.
  const int32_t old_root = Manager().IndexDefs().FindByObjectID(id)->RootPage;
  Manager().RebuildTemporaryIndexes();
  // The second call must find nothing to do. If the first rebuild did not mark the index as up to
  // date, the counter would reach 2.
  Manager().RebuildTemporaryIndexes();
  EXPECT_EQ(store_.rebuilds, 1);

  // The definition names the new root at once, so an object opened again from it works.
  const int32_t new_root = Manager().IndexDefs().FindByObjectID(id)->RootPage;
  EXPECT_NE(new_root, old_root);
  // A rebuild must also remove the tree it replaces, or each one would leave storage behind.
  EXPECT_EQ(store_.trees.count(old_root), 0u);
  Manager().EmptyIndex(1, id);  // frees the open object
  Manager().RebuildTemporaryIndexes();
  // With the open object gone, the root has to come from the definition. A further rebuild would
  // have replaced this number, as the one above did.
  EXPECT_EQ(Manager().IndexDefs().FindByObjectID(id)->RootPage, new_root);
}

TEST_F(IndexManagerTest, RollbackMakesTemporaryIndexesStale) {
  Insert(*session1_, {1, 2});
  const int32_t id = TemporaryIndex(*session1_);
  // The two records stay in the table, as the final walk shows, so what this call changes for the
  // test is whether the index can still be trusted to match them.
  table_.RollbackTable(1);
  Insert(*session1_, {3});  // counting on from a stale index must not make it look fresh
  Manager().RebuildTemporaryIndexes();
  EXPECT_EQ(store_.rebuilds, 1);
  EXPECT_EQ(WalkIndex(*session1_, id), (std::vector<int32_t>{1, 2, 3}));
}

TEST_F(IndexManagerTest, FailureWhileFillingLeavesNoDefinition) {
  Insert(*session1_, {1});
  // The failure comes while entries are being written, when the manager has already begun creating
  // the index, so it has to take back what it registered.
  store_.fail_fill = true;
  const int32_t before = Manager().IndexDefs().GetCount();
  // The error must reach the caller as well as trigger the cleanup, hence both the code and the
  // count are checked.
  EXPECT_EQ(NativeErrorOf([&] { TemporaryIndex(*session1_); }), 20170);
  EXPECT_EQ(Manager().IndexDefs().GetCount(), before);
}

TEST_F(IndexManagerTest, UnknownIndexIsRefused) {
  EXPECT_EQ(NativeErrorOf([&] { Manager().GetIndex(424242); }), 20018);
}

TEST_F(IndexManagerTest, DeletingARecordThatIsGoneChangesNoIndex) {
  Insert(*session1_, {1, 2});
  const int32_t id = TemporaryIndex(*session1_);
  const int32_t count = Manager().IndexDefs().FindByObjectID(id)->ChangeCount;
  const int32_t writes = store_.entry_writes;
  // No record was stored under this ID, while the buffer was last filled for record 2, whose key
  // is in the index. A delete that went by the key alone would take away that record's entry.
  session1_->RecordID = {77, 0};
  Manager().DeleteRecord(1, session1_->RecordBuffer(), session1_->RecordID);
  EXPECT_EQ(Manager().IndexDefs().FindByObjectID(id)->ChangeCount, count);
  EXPECT_EQ(store_.entry_writes, writes);
}

TEST_F(IndexManagerTest, IndexOrderNavigationAndRecordNumbers) {
  const int32_t id = AddIndex("BY_ID", false);
  // The index exists before the records do, so its entries come from the inserts and not from a
  // fill.
  Insert(*session1_, {30, 10, 20});
  EXPECT_EQ(WalkIndex(*session1_, id), (std::vector<int32_t>{10, 20, 30}));
  EXPECT_EQ(session1_->EOF_, 1);
  // The walk left the cursor past the last entry, so one step back lands on key 30, which is
  // number 3 of 3.
  ASSERT_EQ(table_.GetRecord(*session1_, grmPrior), nrOK);
  EXPECT_EQ(*IdOf(Fields(), session1_->RecordBuffer()), 30);
  EXPECT_EQ(table_.GetRecNo(*session1_), 3);

  // Record numbers count from 1 in index order: number 1 is key 10 although 30 was inserted first.
  // The grmCurrent fetch then loads that record into the buffer.
  table_.SetRecNo(*session1_, 1);
  ASSERT_EQ(table_.GetRecord(*session1_, grmCurrent), nrOK);
  EXPECT_EQ(*IdOf(Fields(), session1_->RecordBuffer()), 10);
  // A number beyond the end stops at the last record, so 50 gives key 30 in a table of three.
  table_.SetRecNo(*session1_, 50);
  ASSERT_EQ(table_.GetRecord(*session1_, grmCurrent), nrOK);
  EXPECT_EQ(*IdOf(Fields(), session1_->RecordBuffer()), 30);

  // Filtered in index order: numbers follow the index among the visible records.
  session1_->FilterCallback = [this](const uint8_t* b) { return *IdOf(Fields(), b) != 20; };
  EXPECT_EQ(table_.GetRecordCount(*session1_), 2);
  // The cursor still stands on key 30. With 20 hidden the visible keys are 10 and 30, so its
  // number drops from 3 to 2.
  EXPECT_EQ(table_.GetRecNo(*session1_), 2);
  table_.SetRecNo(*session1_, 1);
  ASSERT_EQ(table_.GetRecord(*session1_, grmCurrent), nrOK);
  EXPECT_EQ(*IdOf(Fields(), session1_->RecordBuffer()), 10);
  ASSERT_EQ(table_.GetRecord(*session1_, grmNext), nrOK);
  EXPECT_EQ(*IdOf(Fields(), session1_->RecordBuffer()), 30);
  EXPECT_EQ(table_.GetRecord(*session1_, grmNext), nrEOF);
}

TEST_F(IndexManagerTest, UniquenessChecksForInsertAndUpdate) {
  const int32_t id = AddIndex("U_ID", true);
  // Adding a unique index must register a constraint too, since the checks below go through the
  // constraint manager.
  ASSERT_EQ(table_.ConstraintManager->ConstraintDefs.GetCount(), 1);
  Insert(*session1_, {1, 2});
  std::vector<uint8_t> candidate(table_.GetRecordBufferSize());
  std::vector<uint8_t> old(table_.GetRecordBufferSize());
  auto check = [&](bool is_insert) {
    return table_.ConstraintManager->CheckConstraints(0, candidate.data(), false, is_insert,
                                                      old.data());
  };
  // Key 2 is already stored, so both the constraint check and the direct index lookup must report
  // it.
  FillRecord(Fields(), candidate.data(), 2, "dup");
  EXPECT_FALSE(check(true));
  EXPECT_TRUE(table_.HasDuplicateKey(0, id, true, nullptr, candidate.data()));
  FillRecord(Fields(), candidate.data(), 3, "new");
  EXPECT_TRUE(check(true));

  FillRecord(Fields(), old.data(), 1, "n1");
  FillRecord(Fields(), candidate.data(), 1, "renamed");  // same key, other fields
  // An update finds its own entry under key 1 and must not take it for a duplicate. The old record
  // is what tells the two situations apart.
  EXPECT_TRUE(check(false));
  FillRecord(Fields(), candidate.data(), 2, "n1");  // takes the other record's key
  EXPECT_FALSE(check(false));
}

TEST_F(IndexManagerTest, UpdateThatKeepsTheKeyWritesNoEntry) {
  AddIndex("BY_ID", false);
  Insert(*session1_, {1});
  const int32_t writes = store_.entry_writes;
  // The update compares old and new keys, so the cursor needs an old-record buffer of its own
  // holding the stored values before the current buffer is changed.
  session1_->OwnRecordBuffer(TVelRecordSlot::OldRecord);
  std::memcpy(session1_->OldRecordBuffer(), session1_->RecordBuffer(), session1_->RecordBufferSize);
  FillRecord(Fields(), session1_->RecordBuffer(), 1, "other name");
  ASSERT_TRUE(table_.UpdateRecord(*session1_));
  EXPECT_EQ(store_.entry_writes, writes);
  // The key now goes from 1 to 9, so this update has to write to the index, which shows that the
  // unchanged counter above was not just a silent one.
  FillRecord(Fields(), session1_->RecordBuffer(), 9, "other name");
  ASSERT_TRUE(table_.UpdateRecord(*session1_));
  EXPECT_GT(store_.entry_writes, writes);
}

TEST_F(IndexManagerTest, FindOrCreateIndexNamesTheIndexAndKeepsThePosition) {
  Insert(*session1_, {2, 1});
  // The position is set by hand, so a move made while the index is created and not undone would
  // show in the checks below.
  session1_->BOF = 0;
  session1_->RecordID = {1, 0};
  std::string name;
  table_.FindOrCreateIndex(*session1_, {"ID"}, name, {"ASC"}, {"CASE"});
  EXPECT_EQ(name.rfind("TEMPORARY_INDEX_", 0), 0u);
  EXPECT_EQ(session1_->RecordID, (TVelRecordID{1, 0}));
  EXPECT_EQ(session1_->BOF, 0);
}

}  // namespace
}  // namespace vel
