// The abstract table with real B-tree indexes on pages in memory: record numbers in index
// order, uniqueness, temporary indexes per session and the pages an update touches.
#include <gtest/gtest.h>

#include "engine/core/index/btree_index.h"
#include "engine/core/table/table_data.h"
#include "tests/engine/core/index/test_store.h"
#include "tests/engine/core/table/table_test_support.h"

namespace vel {
namespace {

using testing::FillRecord;
using testing::IdOf;
using testing::NativeErrorOf;
using testing::TestDatabase;
using testing::TestTable;

// Gives each test a table with a unique ascending index on ID and a descending one on NAME, plus a
// cursor for session 1. The helpers insert through a cursor, walk an index and jump to a record
// number. They leave the cursor where they stopped, so a test that cares about position sets BOF,
// EOF_ and RecordID itself.
class IndexedTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Small pages so that a few dozen records make a tree of several levels.
    database_.SetPageManager(std::make_unique<testing_support::MemoryPageManager>(512));
    table_ = std::make_unique<TestTable>(&database_);
    TVelFieldDefs fields;
    testing::AddTestFields(fields);
    TVelIndexDefs indexes;
    TVelIndexDef& by_id = indexes.AddIndexDef();
    by_id.Name = "U_ID";
    by_id.IsUnique = true;
    by_id.SetColumns({"ID"}, {"ASC"}, {"CASE"});
    TVelIndexDef& by_name = indexes.AddIndexDef();
    by_name.Name = "BY_NAME";
    by_name.SetColumns({"NAME"}, {"DESC"}, {"CASE"});
    TVelConstraintDefs constraints;
    TVelCursor unused;
    table_->CreateTable(unused, fields, indexes, constraints);
    // The IDs are known only after CreateTable, so they are read back from the table's definitions
    // in the order in which they were added.
    by_id_ = table_->GetIndexDefs().GetItem(0).ObjectID;
    by_name_ = table_->GetIndexDefs().GetItem(1).ObjectID;
    cursor_ = table_->NewTableCursor(1);
  }
  const TVelFieldDefs& Fields() { return table_->GetFieldDefs(); }
  void Insert(TVelCursor& cursor, int32_t id, const std::string& name) {
    FillRecord(Fields(), cursor.RecordBuffer(), id, name);
    ASSERT_TRUE(table_->InsertRecord(cursor));
  }
  // Selects the index on the cursor and leaves it selected, with the cursor past the last entry.
  std::vector<int32_t> Walk(TVelCursor& cursor, int32_t index_id) {
    std::vector<int32_t> ids;
    cursor.CurrentIndexID = index_id;
    cursor.BOF = 1;
    cursor.EOF_ = 0;
    while (table_->GetRecord(cursor, grmNext) == nrOK) {
      ids.push_back(*IdOf(Fields(), cursor.RecordBuffer()));
    }
    return ids;
  }
  // SetRecNo only moves the cursor; the grmCurrent read then brings that record into the buffer.
  int32_t IdAt(int64_t rec_no) {
    table_->SetRecNo(*cursor_, rec_no);
    EXPECT_EQ(table_->GetRecord(*cursor_, grmCurrent), nrOK);
    return *IdOf(Fields(), cursor_->RecordBuffer());
  }

  // Declared first so that it is destroyed last, after the cursor and the table that use it.
  TestDatabase database_;
  std::unique_ptr<TestTable> table_;
  int32_t by_id_ = -1;
  int32_t by_name_ = -1;
  std::unique_ptr<TVelCursor> cursor_;
};

TEST_F(IndexedTableTest, RecordNumbersAtBothEndsAndPastTheEnd) {
  // IDs go in from 600 down to 10, so physical order is the reverse of ID order. The names run
  // from "n940" for ID 600 to "n999" for ID 10, all of equal length, so they sort like their
  // numbers.
  for (int32_t i = 60; i >= 1; --i) Insert(*cursor_, i * 10, "n" + std::to_string(1000 - i));
  cursor_->CurrentIndexID = by_id_;
  EXPECT_EQ(IdAt(1), 10);
  EXPECT_EQ(table_->GetRecNo(*cursor_), 1);
  EXPECT_EQ(IdAt(60), 600);
  EXPECT_EQ(table_->GetRecNo(*cursor_), 60);
  // A number past the end gives the last record, and 0 gives the first.
  EXPECT_EQ(IdAt(61), 600);
  EXPECT_EQ(IdAt(1000), 600);
  EXPECT_EQ(IdAt(0), 10);
  EXPECT_EQ(IdAt(31), 310);
  EXPECT_EQ(table_->GetRecNo(*cursor_), 31);
  EXPECT_EQ(table_->GetRecord(*cursor_, grmNext), nrOK);
  EXPECT_EQ(table_->GetRecNo(*cursor_), 32);
  // Once the flag says the cursor is past the end there is no record number, even though the
  // buffer still holds a record.
  cursor_->EOF_ = 1;
  EXPECT_EQ(table_->GetRecNo(*cursor_), -1);

  // Descending names: the highest name first.
  cursor_->CurrentIndexID = by_name_;
  cursor_->EOF_ = 0;
  // ID 10 carries the highest name, "n999", and so comes first in descending order.
  EXPECT_EQ(IdAt(1), 10);
  EXPECT_EQ(IdAt(60), 600);
}

TEST_F(IndexedTableTest, UniquenessChecksForInsertAndUpdate) {
  TVelIndexDef unique_name;
  unique_name.Name = "U_NAME";
  unique_name.IsUnique = true;
  unique_name.SetColumns({"NAME"}, {"ASC"}, {"CASE"});
  // Names longer than the key's 20 characters share their stored prefix: only the records
  // can tell them apart.
  const std::string prefix(25, 'p');
  Insert(*cursor_, 1, prefix + "a");
  Insert(*cursor_, 2, prefix + "b");
  // Both stored names have the same 20-character key, yet the unique index is accepted, because
  // the full names differ.
  const int32_t id = table_->AddIndex(unique_name, *cursor_);
  std::vector<uint8_t> candidate(table_->GetRecordBufferSize());
  std::vector<uint8_t> old(table_->GetRecordBufferSize());

  struct Case {
    const char* name;
    bool is_insert;
    int32_t old_id;
    std::string old_name;
    int32_t new_id;
    std::string new_name;
    bool duplicate;
  };
  // In the update cases record 1 is the one being changed, so its own stored name is no duplicate
  // while the name of record 2 is.
  const Case cases[] = {
      {"insert of a stored name", true, 0, "", 3, prefix + "b", true},
      {"insert sharing only the prefix", true, 0, "", 3, prefix + "c", false},
      {"update keeping the name", false, 1, prefix + "a", 1, prefix + "a", false},
      {"update to the other record's name", false, 1, prefix + "a", 1, prefix + "b", true},
      {"update to a new name", false, 1, prefix + "a", 1, prefix + "z", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The old buffer is filled for inserts too; is_insert tells the check which kind of change it
    // is.
    FillRecord(Fields(), old.data(), c.old_id, c.old_name);
    FillRecord(Fields(), candidate.data(), c.new_id, c.new_name);
    EXPECT_EQ(table_->HasDuplicateKey(1, id, c.is_insert, old.data(), candidate.data()),
              c.duplicate);
  }
  // Indexes of a new table make no constraints; AddIndex made one for the unique name.
  EXPECT_EQ(table_->ConstraintManager->ConstraintDefs.GetCount(), 1);
  // ID 9 is new but the name belongs to record 1, so the constraint made by AddIndex has to refuse
  // it.
  FillRecord(Fields(), candidate.data(), 9, prefix + "a");
  EXPECT_FALSE(
      table_->ConstraintManager->CheckConstraints(1, candidate.data(), false, true, nullptr));
}

TEST_F(IndexedTableTest, UpdateThatLeavesTheKeysUnchangedDirtiesNoIndexPage) {
  for (int32_t i = 1; i <= 30; ++i) Insert(*cursor_, i, "name" + std::to_string(i));
  TVelPageManager& pages = *database_.PageManager();
  // The baseline for the checks below: the inserts have left session 1 with no uncommitted pages.
  ASSERT_FALSE(pages.SessionHasChanges(1));
  cursor_->InTransaction = 1;  // keep the session's pages visible until commit
  cursor_->BOF = 0;
  cursor_->EOF_ = 0;
  cursor_->RecordID = {7, 0};
  ASSERT_EQ(table_->GetRecord(*cursor_, grmCurrent), nrOK);
  cursor_->OwnRecordBuffer(TVelRecordSlot::OldRecord);
  // The copy must be taken before the buffer is altered, because UpdateRecord needs the previous
  // contents to tell whether a key changed.
  std::memcpy(cursor_->OldRecordBuffer(), cursor_->RecordBuffer(), cursor_->RecordBufferSize);

  // Same ID, same name: only bytes past the name's terminator differ.
  cursor_->RecordBuffer()[Fields().GetItem(1).MemoryOffset + 29] = 'x';
  ASSERT_TRUE(table_->UpdateRecord(*cursor_));
  EXPECT_FALSE(pages.SessionHasChanges(1));

  // ID 99 lies above the 30 stored ones, so the key changes, index pages become dirty and the
  // record moves to the end of the ID index.
  FillRecord(Fields(), cursor_->RecordBuffer(), 99, "name8");
  ASSERT_TRUE(table_->UpdateRecord(*cursor_));
  EXPECT_TRUE(pages.SessionHasChanges(1));
  table_->Commit(1, false);
  EXPECT_EQ(Walk(*cursor_, by_id_).back(), 99);
}

TEST_F(IndexedTableTest, TemporaryIndexesPerSessionWithOneRebuildAfterAnUnseenChange) {
  // IDs 5, 3, 9 and 1 get the names "z5", "z7", "z1" and "z9", so ascending name order is 9, 5, 3,
  // 1.
  for (int32_t i : {5, 3, 9, 1}) Insert(*cursor_, i, "z" + std::to_string(10 - i));
  auto other = table_->NewTableCursor(2);
  TVelBaseIndexManager& manager = *table_->IndexManager;
  // Returns the object ID of the index found or made for the cursor's session. BY_NAME cannot
  // serve here, as it is descending and the request is ascending.
  auto temporary = [&](TVelCursor& cursor) {
    std::string name;
    table_->FindOrCreateIndex(cursor, {"NAME"}, name, {"ASC"}, {"CASE"});
    return manager.IndexDefs().Find(name)->ObjectID;
  };
  const int32_t mine = temporary(*cursor_);
  // A second request from the same session finds the index it already has, while session 2 gets
  // another.
  EXPECT_EQ(temporary(*cursor_), mine);
  const int32_t theirs = temporary(*other);
  EXPECT_NE(theirs, mine);
  // A permanent index that fits serves every session.
  EXPECT_EQ(manager.FindOrCreateTemporaryIndex(other->SessionID, other->FieldDefs, {"ID"},
                                               {"ASC"}, {"CASE"}),
            by_id_);
  EXPECT_EQ(Walk(*cursor_, mine), (std::vector<int32_t>{9, 5, 3, 1}));

  // Another process adds a record: only the change counter tells.
  std::vector<uint8_t> buffer(table_->GetRecordBufferSize());
  FillRecord(Fields(), buffer.data(), 7, "z0");
  TVelRecordID added;
  // Going straight to the record manager bypasses index maintenance, so no index has an entry for
  // record 7 yet.
  table_->RecordManager->InsertRecord(0, buffer.data(), added);
  // A rebuild gives the index another root page, so comparing roots shows whether one took place.
  auto root_of = [&](int32_t id) { return manager.IndexDefs().FindByObjectID(id)->RootPage; };
  const int32_t mine_before = root_of(mine);
  const int32_t theirs_before = root_of(theirs);
  manager.RebuildTemporaryIndexes();
  const int32_t mine_after = root_of(mine);
  const int32_t theirs_after = root_of(theirs);
  EXPECT_NE(mine_after, mine_before);
  EXPECT_NE(theirs_after, theirs_before);
  // With no further change to the records, two more calls leave both roots alone.
  manager.RebuildTemporaryIndexes();
  manager.RebuildTemporaryIndexes();
  EXPECT_EQ(root_of(mine), mine_after);
  EXPECT_EQ(root_of(theirs), theirs_after);
  // The definition names the root the open object uses.
  EXPECT_EQ(static_cast<TVelBTreeIndex*>(manager.GetIndex(mine))->Tree()->RootPage(), mine_after);

  // Each session reads its own index, rebuilt in its own pages.
  EXPECT_EQ(Walk(*cursor_, mine), (std::vector<int32_t>{7, 9, 5, 3, 1}));
  EXPECT_EQ(Walk(*other, theirs), (std::vector<int32_t>{7, 9, 5, 3, 1}));
}

TEST_F(IndexedTableTest, IndexWhoseKeyLeavesRoomForFewerThanThreeEntriesIsRefused) {
  TVelFieldDefs fields;
  TVelFieldDef& wide = fields.AddFieldDef();
  wide.Name = "WIDE";
  wide.SetDataType(sqlChar, 200);
  TVelIndexDefs indexes;
  TVelIndexDef& index = indexes.AddIndexDef();
  index.Name = "BY_WIDE";
  index.SetColumns({"WIDE"}, {"ASC"}, {"CASE"});
  // Can be set only after SetColumns has created the column. Three keys of 200 bytes need 600,
  // more than the 512-byte page holds.
  index.Columns[0].MaxKeyLength = 200;
  TVelConstraintDefs constraints;
  TestTable wide_table(&database_);
  TVelCursor unused;
  EXPECT_EQ(NativeErrorOf([&] { wide_table.CreateTable(unused, fields, indexes, constraints); }),
            20035);
}

}  // namespace
}  // namespace vel

namespace vel {
namespace {

// Names with repeats, in an index on NAME: the cursor's distinct key, range and key search.
class NameIndexTest : public IndexedTableTest {
 protected:
  // Adds seven records with IDs 1 to 7 to the base fixture and selects the name index, so record
  // numbers, ranges and searches follow that order.
  void SetUp() override {
    IndexedTableTest::SetUp();
    int32_t id = 1;
    for (const char* name : {"b", "a", "c", "b", "a", "b", "d"}) Insert(*cursor_, id++, name);
    cursor_->CurrentIndexID = by_name_;  // descending: d c b b b a a
  }
  std::string Name() {
    const char* p =
        reinterpret_cast<const char*>(cursor_->RecordBuffer() + Fields().GetItem(1).MemoryOffset);
    return std::string(p);
  }
  // Ends past the last entry, which is where a following walk with grmPrior starts.
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    cursor_->BOF = 1;
    cursor_->EOF_ = 0;
    while (table_->GetRecord(*cursor_, grmNext) == nrOK) names.push_back(Name());
    return names;
  }
  // A whole record buffer with ID 0; the tests set the key field count to 1, so the name alone is
  // compared.
  std::vector<uint8_t> Key(const std::string& name) {
    std::vector<uint8_t> key(table_->GetRecordBufferSize());
    FillRecord(Fields(), key.data(), 0, name);
    return key;
  }
};

TEST_F(NameIndexTest, DistinctKeyMovesSkipEqualKeysBothWays) {
  cursor_->DistinctKeyFieldCount = 1;
  EXPECT_EQ(Names(), (std::vector<std::string>{"d", "c", "b", "a"}));
  std::vector<std::string> back;
  while (table_->GetRecord(*cursor_, grmPrior) == nrOK) back.push_back(Name());
  // After the forward walk the cursor stands at the last key, "a", so the first step back gives
  // "b" and "a" is not repeated.
  EXPECT_EQ(back, (std::vector<std::string>{"b", "c", "d"}));
  // Counts the different names, four, and not the seven records.
  EXPECT_EQ(table_->GetRecordCount(*cursor_), 4);
  EXPECT_EQ(Names(), (std::vector<std::string>{"d", "c", "b", "a"}));  // now from the bitmap
}

TEST_F(NameIndexTest, RangeLimitsNavigationCountAndNumbers) {
  std::vector<uint8_t> from = Key("c");
  std::vector<uint8_t> to = Key("a");
  // The cursor gets bare pointers, so both vectors have to live for as long as the range is used.
  cursor_->RangeStartKey = from.data();
  cursor_->RangeEndKey = to.data();
  cursor_->RangeStartKeyFieldCount = 1;
  cursor_->RangeEndKeyFieldCount = 1;
  // The start key "c" itself is left out, so in descending order the range covers the three "b"
  // and two "a" entries.
  cursor_->RangeStartExclusive = 1;
  cursor_->RangeKeySize = table_->GetRecordBufferSize();
  EXPECT_EQ(Names(), (std::vector<std::string>{"b", "b", "b", "a", "a"}));
  EXPECT_EQ(table_->GetRecordCount(*cursor_), 5);
  // Record numbers count within the range: 1 to 3 are "b" and 4 is the first "a".
  table_->SetRecNo(*cursor_, 4);
  ASSERT_EQ(table_->GetRecord(*cursor_, grmCurrent), nrOK);
  EXPECT_EQ(Name(), "a");
  EXPECT_EQ(table_->GetRecNo(*cursor_), 4);
}

// In the order d c b b b a a, searching with "b", sckLess lands on "d", the first entry of the
// index, and sckGreater on "a", the first one after the three "b" entries. The equal searches land
// on "b".
TEST_F(NameIndexTest, KeySearchFindsTheFirstEntryInIndexOrder) {
  std::vector<uint8_t> key = Key("b");
  cursor_->SearchKeyBuffer = key.data();
  cursor_->SearchKeyFieldCount = 1;
  struct Case {
    uint8_t kind;
    bool found;
    std::string name;
  };
  // Descending order: "less" means later in the index.
  for (const Case& c : {Case{sckEqual, true, "b"}, Case{sckLess, true, "d"},
                        Case{sckGreater, true, "a"}, Case{sckGreaterOrEqual, true, "b"}}) {
    SCOPED_TRACE(int(c.kind));
    // Each case starts from the same place, so the result does not depend on the case before.
    cursor_->BOF = 1;
    ASSERT_EQ(table_->GotoKey(*cursor_, c.kind), c.found);
    ASSERT_EQ(table_->GetRecord(*cursor_, grmCurrent), nrOK);
    EXPECT_EQ(Name(), c.name);
  }
  key = Key("zz");
  // Assigning a new vector to key can move its storage, so the cursor needs the pointer again.
  cursor_->SearchKeyBuffer = key.data();
  cursor_->BOF = 1;
  EXPECT_FALSE(table_->GotoKey(*cursor_, sckEqual));
  // A search that finds nothing leaves the cursor where it was.
  EXPECT_EQ(cursor_->BOF, 1);
}

}  // namespace
}  // namespace vel

namespace vel {
namespace {

TEST_F(IndexedTableTest, EmptyTableEmptiesEveryIndexAndAnEmptyTableHasNoDuplicates) {
  for (int32_t i = 1; i <= 40; ++i) Insert(*cursor_, i, "x" + std::to_string(i));
  std::vector<uint8_t> candidate(table_->GetRecordBufferSize());
  FillRecord(Fields(), candidate.data(), 5, "dup");
  // An insert has no old record, so a null old buffer is passed; ID 5 is already stored.
  EXPECT_TRUE(table_->HasDuplicateKey(1, by_id_, true, nullptr, candidate.data()));

  // The records go first and the indexes are emptied by the table call after it. Both have to be
  // empty before the same ID counts as new.
  table_->RecordManager->EmptyTable(1);
  table_->EmptyTable(cursor_.get());
  EXPECT_FALSE(table_->HasDuplicateKey(1, by_id_, true, nullptr, candidate.data()));
  table_->Commit(1, false);
  testing::FillRecord(Fields(), cursor_->RecordBuffer(), 5, "again");
  ASSERT_TRUE(table_->InsertRecord(*cursor_));
  // One entry in each index shows that nothing is left of the 40 earlier ones.
  EXPECT_EQ(Walk(*cursor_, by_id_), (std::vector<int32_t>{5}));
  EXPECT_EQ(Walk(*cursor_, by_name_), (std::vector<int32_t>{5}));
}

}  // namespace
}  // namespace vel

namespace vel {
namespace {

TEST_F(IndexedTableTest, AddedIndexIsFilledAndItsConstraintGoesWithIt) {
  for (int32_t i : {3, 1, 2}) Insert(*cursor_, i, "n" + std::to_string(i));
  cursor_->BOF = 0;
  // Puts the cursor on a definite record, so that the checks below can tell whether filling the
  // new index moved it.
  cursor_->RecordID = {2, 0};
  TVelIndexDef def;
  def.Name = "U_NAME";
  def.IsUnique = true;
  def.SetColumns({"NAME"}, {"ASC"}, {"CASE"});
  const int32_t id = table_->AddIndex(def, *cursor_);
  EXPECT_EQ(cursor_->RecordID, (TVelRecordID{2, 0}));  // the position is kept
  EXPECT_EQ(cursor_->BOF, 0);
  EXPECT_EQ(table_->ConstraintManager->ConstraintDefs.GetCount(), 1);
  // All three earlier records are in the new index, in name order and not in the order 3, 1, 2 in
  // which they were inserted.
  EXPECT_EQ(Walk(*cursor_, id), (std::vector<int32_t>{1, 2, 3}));

  table_->DeleteIndex(id, cursor_.get());
  // Deleting the index takes along the constraint that AddIndex made for it.
  EXPECT_EQ(table_->ConstraintManager->ConstraintDefs.GetCount(), 0);
  EXPECT_EQ(table_->GetIndexDefs().FindByObjectID(id), nullptr);
  table_->DeleteAllIndexes(cursor_.get());
  EXPECT_EQ(table_->GetIndexDefs().GetCount(), 0);
  // The pages are counted after the commit, once the session's changes have been carried out.
  table_->Commit(1, false);
  // Every index page went back: only pages of no index remain.
  EXPECT_EQ(static_cast<testing_support::MemoryPageManager*>(database_.PageManager())->LivePages(),
            0);
}

}  // namespace
}  // namespace vel
