// The abstract table on a small vector record store: navigation with and without filters,
// record numbers and counts through the cursor's bitmap, Locate, and the refusals of the
// schema operations.
#include "engine/core/table/table_data.h"

#include <gtest/gtest.h>

#include "tests/engine/core/table/table_test_support.h"

namespace vel {
namespace {

using testing::FillRecord;
using testing::FunctionCondition;
using testing::IdOf;
using testing::NativeErrorOf;
using testing::TestDatabase;
using testing::TestTable;

// Gives each test an empty table with the test fields and one cursor open on it. The cursors are
// declared after the table, so they are destroyed before it.
class TableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TVelFieldDefs fields;
    testing::AddTestFields(fields);
    TVelIndexDefs indexes;
    TVelConstraintDefs constraints;
    setup_cursor_ = std::make_unique<TVelCursor>();
    table_.CreateTable(*setup_cursor_, fields, indexes, constraints);
    cursor_ = table_.NewTableCursor(0);
  }

  const TVelFieldDefs& Fields() { return table_.GetFieldDefs(); }

  // Inserts records with these IDs (names "n<ID>") through the cursor.
  void Insert(std::initializer_list<int32_t> ids) {
    // The record is written into the cursor's own buffer, which is where InsertRecord takes it
    // from, so inserting overwrites whatever record the cursor had read.
    for (int32_t id : ids) {
      FillRecord(Fields(), cursor_->RecordBuffer(), id, "n" + std::to_string(id));
      ASSERT_TRUE(table_.InsertRecord(*cursor_));
    }
  }
  void DeleteId(int32_t id) {
    for (int32_t i = 0; i < static_cast<int32_t>(table_.Records().records.size()); ++i) {
      // A deleted record keeps its place in the store, so Live is asked before its contents are
      // read. Later records do not move up, and an index here stays equal to the record's
      // position.
      if (table_.Records().Live(i) && IdOf(Fields(), table_.Records().records[i]->data()) == id) {
        cursor_->RecordID = {i, 0};
        ASSERT_TRUE(table_.DeleteRecord(*cursor_));
        return;
      }
    }
    FAIL() << "no record " << id;
  }
  int32_t CurrentId() { return *IdOf(Fields(), cursor_->RecordBuffer()); }
  void First() {
    // BOF set and EOF_ clear place the cursor before the first record, so one move forward lands
    // on it.
    cursor_->BOF = 1;
    cursor_->EOF_ = 0;
    ASSERT_EQ(table_.GetRecord(*cursor_, grmNext), nrOK);
  }
  // IDs met walking forward from BOF.
  std::vector<int32_t> Walk() {
    std::vector<int32_t> ids;
    cursor_->BOF = 1;
    cursor_->EOF_ = 0;
    while (table_.GetRecord(*cursor_, grmNext) == nrOK) ids.push_back(CurrentId());
    return ids;
  }
  void FilterEven() {
    cursor_->FilterCallback = [this](const uint8_t* buffer) {
      return *IdOf(Fields(), buffer) % 2 == 0;
    };
    // Marks in the bitmap may come from an earlier filter. Clearing it makes the next count or
    // record number work from the new one.
    cursor_->Bitmap().Clear();
  }

  TestDatabase database_;
  TestTable table_{&database_};
  std::unique_ptr<TVelCursor> setup_cursor_;
  std::unique_ptr<TVelCursor> cursor_;
};

TEST_F(TableTest, EmptyTableGivesEofForEveryMode) {
  // With no records even a move backwards reports nrEOF, not nrBOF.
  for (uint8_t mode : {grmCurrent, grmNext, grmPrior}) {
    EXPECT_EQ(table_.GetRecord(*cursor_, mode), nrEOF) << int(mode);
  }
  EXPECT_EQ(table_.GetRecNo(*cursor_), -1);
  table_.SetRecNo(*cursor_, 1);  // nothing to move to
  EXPECT_EQ(cursor_->BOF, 1);
}

TEST_F(TableTest, PhysicalNavigationStopsAtBothEnds) {
  Insert({1, 2, 3});
  EXPECT_EQ(Walk(), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(cursor_->EOF_, 1);
  // The failed move at the end of the walk left EOF_ set, and going back from there lands on the
  // last record, 3, without skipping it. Two more moves reach 1, and the fourth runs off the
  // start.
  EXPECT_EQ(table_.GetRecord(*cursor_, grmPrior), nrOK);
  EXPECT_EQ(CurrentId(), 3);
  ASSERT_EQ(table_.GetRecord(*cursor_, grmPrior), nrOK);
  ASSERT_EQ(table_.GetRecord(*cursor_, grmPrior), nrOK);
  EXPECT_EQ(table_.GetRecord(*cursor_, grmPrior), nrBOF);
}

TEST_F(TableTest, FilteredMovesSkipRejectedRecordsAndKeepPositionAtTheEnds) {
  Insert({1, 2, 3, 4, 5});
  FilterEven();
  EXPECT_EQ(Walk(), (std::vector<int32_t>{2, 4}));
  // The last move failed; the cursor still stands on 4.
  EXPECT_EQ(cursor_->RecordID.page, 3);
  // Since the cursor stayed on 4, moving back gives 2. The next move back passes the rejected
  // record 1, finds nothing and leaves the cursor on position 1, where 2 is stored.
  EXPECT_EQ(table_.GetRecord(*cursor_, grmPrior), nrOK);
  EXPECT_EQ(CurrentId(), 2);
  EXPECT_EQ(table_.GetRecord(*cursor_, grmPrior), nrBOF);
  EXPECT_EQ(cursor_->RecordID.page, 1);
}

TEST_F(TableTest, CurrentRecordThatNoLongerPassesTheFilterIsAnErrorAndKeepsPosition) {
  Insert({2, 4});
  First();
  // The filter changes under a cursor that already stands on record 2, which the new one rejects.
  // Reading the current record must report that rather than slide on to 4.
  cursor_->FilterCallback = [this](const uint8_t* buffer) { return *IdOf(Fields(), buffer) > 2; };
  EXPECT_EQ(table_.GetRecord(*cursor_, grmCurrent), nrError);
  EXPECT_EQ(cursor_->RecordID.page, 0);
  EXPECT_EQ(cursor_->BOF, 0);
}

TEST_F(TableTest, FilteredCountReadsTheTableOnceUntilItChanges) {
  Insert({1, 2, 3, 4, 5, 6});
  FilterEven();
  EXPECT_EQ(table_.GetRecordCount(*cursor_), 3);
  // The store counts its reads, so an unchanged number after the second count shows that the
  // answer came from the bitmap alone.
  const int64_t reads = table_.Records().reads;
  EXPECT_EQ(table_.GetRecordCount(*cursor_), 3);
  EXPECT_EQ(table_.Records().reads, reads);
  Insert({8});  // through this very cursor: the bitmap follows, but is stale all the same
  EXPECT_TRUE(cursor_->Bitmap().IsStale());
  EXPECT_EQ(table_.GetRecordCount(*cursor_), 4);
}

TEST_F(TableTest, RecordNumbersAtBothEndsAndPastTheEnd) {
  Insert({1, 2, 3, 4, 5, 6});
  // Leaves 1, 2, 4, 5 and 6, numbered 1 to 5, so record 6 has the number 5. Under the even filter
  // 2, 4 and 6 are numbered 1 to 3.
  DeleteId(3);
  struct Case {
    const char* name;
    bool filtered;
    int64_t asked;
    int32_t id;
    int64_t number;
  };
  // Numbers outside the range are brought to the nearest end: 99 goes to the last record, 0 and -7
  // to the first. Each case gives the number asked for, the ID then found and the number reported
  // back.
  const Case cases[] = {
      {"first", false, 1, 1, 1},         {"last", false, 5, 6, 5},
      {"past the end", false, 99, 6, 5}, {"zero", false, 0, 1, 1},
      {"negative", false, -7, 1, 1},     {"filtered first", true, 1, 2, 1},
      {"filtered last", true, 3, 6, 3},  {"filtered past the end", true, 4, 6, 3},
      {"filtered zero", true, 0, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cursor is shared by all cases, so a filter set by the previous one is removed first.
    cursor_->FilterCallback = nullptr;
    if (c.filtered) FilterEven();
    table_.SetRecNo(*cursor_, c.asked);
    ASSERT_EQ(table_.GetRecord(*cursor_, grmCurrent), nrOK);
    EXPECT_EQ(CurrentId(), c.id);
    EXPECT_EQ(table_.GetRecNo(*cursor_), c.number);
  }
  // At BOF or EOF_ the cursor is on no record, so there is no number, even though its RecordID
  // still names one.
  cursor_->BOF = 1;
  EXPECT_EQ(table_.GetRecNo(*cursor_), -1);
  cursor_->BOF = 0;
  cursor_->EOF_ = 1;
  EXPECT_EQ(table_.GetRecNo(*cursor_), -1);
}

TEST_F(TableTest, FullyFilteredTableHasNoRecordNumbers) {
  Insert({1, 3});
  // The cursor is put on record 1 before the filter rejects everything, so there is a real
  // position that SetRecNo must leave unchanged.
  First();
  FilterEven();
  EXPECT_EQ(table_.GetRecordCount(*cursor_), 0);
  EXPECT_EQ(table_.GetRecNo(*cursor_), -1);
  const TVelRecordID before = cursor_->RecordID;
  table_.SetRecNo(*cursor_, 1);
  EXPECT_EQ(cursor_->RecordID, before);
}

TEST_F(TableTest, LocateFindsTheFirstMatchOrLeavesThePositionAlone) {
  Insert({5, 6, 7});
  First();
  FunctionCondition is_seven([this](const uint8_t* b) { return *IdOf(Fields(), b) == 7; });
  ASSERT_TRUE(table_.Locate(*cursor_, &is_seven));
  EXPECT_EQ(CurrentId(), 7);
  EXPECT_EQ(cursor_->RecordID.page, 2);

  // A search that fails has to restore the record ID and both end flags; checking the ID alone
  // would miss a cursor left at the end.
  First();
  const TVelCursorPosition before = cursor_->SavePosition();
  FunctionCondition none([](const uint8_t*) { return false; });
  EXPECT_FALSE(table_.Locate(*cursor_, &none));
  EXPECT_EQ(cursor_->RecordID, before.RecordID);
  EXPECT_EQ(cursor_->BOF, before.BOF);
  EXPECT_EQ(cursor_->EOF_, before.EOF_);
  EXPECT_EQ(NativeErrorOf([&] { table_.Locate(*cursor_, nullptr); }), 10272);
}

TEST_F(TableTest, KeySearchWithoutCurrentIndexIsRefused) {
  Insert({1});
  EXPECT_EQ(NativeErrorOf([&] { table_.GotoKey(*cursor_, sckEqual); }), 20258);
}

TEST_F(TableTest, BitmapOfARebuiltCursorIsSizedForTheTableAndHoldsOnlyLiveRecords) {
  Insert({2, 4, 6, 8});
  // Record 4 is at position 1. The bitmap keeps 4 places, for its size follows positions and not
  // live records, but holds 3 marks with bit 1 clear.
  DeleteId(4);
  FilterEven();
  table_.RebuildBitmap(*cursor_);
  EXPECT_EQ(cursor_->Bitmap().GetSize(), 4);
  EXPECT_EQ(cursor_->Bitmap().GetCount(), 3);
  EXPECT_FALSE(cursor_->Bitmap().Bits().GetBit(1));

  // This bitmap has no cursor and so no filter, yet marking everything must still pass over the
  // deleted record.
  TVelRecordBitmap all(&table_);
  all.IncludeAll(0);
  EXPECT_EQ(all.GetCount(), 3);
  EXPECT_FALSE(all.Bits().GetBit(1));
}

TEST_F(TableTest, RollbackMakesBitmapsAndPositionCachesStale) {
  Insert({2, 4});
  FilterEven();
  ASSERT_EQ(table_.GetRecordCount(*cursor_), 2);
  // An index ID is put into the cache by hand so that its return to -1 after the rollback can be
  // seen.
  cursor_->PositionCache().index_id = 7;
  ASSERT_FALSE(cursor_->Bitmap().IsStale());
  table_.Rollback(0, false);
  // The change counter did not move, yet nothing that trusted it may look current.
  EXPECT_TRUE(cursor_->Bitmap().IsStale());
  EXPECT_EQ(cursor_->Bitmap().Active, 0);
  EXPECT_EQ(cursor_->PositionCache().index_id, -1);
  // The count is right again because a stale bitmap is rebuilt when the count is asked for.
  EXPECT_EQ(table_.GetRecordCount(*cursor_), 2);
}

TEST_F(TableTest, TableOperationsRefusedWhileCursorsAreOpen) {
  EXPECT_EQ(NativeErrorOf([&] { table_.DropTable(nullptr, false); }), 20017);
  EXPECT_EQ(NativeErrorOf([&] { table_.RenameTable("OTHER", nullptr); }), 10150);
  // With the second argument true the drop goes through even though both cursors still exist; with
  // false it was refused.
  EXPECT_EQ(NativeErrorOf([&] { table_.DropTable(nullptr, true); }), 0);
  // Both cursors are let go before the rename is tried again, the one used to create the table as
  // well.
  cursor_.reset();
  setup_cursor_.reset();
  table_.RenameTable("OTHER", nullptr);
  EXPECT_EQ(table_.Name, "OTHER");
}

TEST_F(TableTest, RenameFieldChecksNamesAndRenamesIndexColumns) {
  EXPECT_EQ(NativeErrorOf([&] { table_.RenameField("MISSING", "X"); }), 30343);
  EXPECT_EQ(NativeErrorOf([&] { table_.RenameField("ID", "name"); }), 30344);
  TVelIndexDefs indexes;
  TVelIndexDef& def = indexes.AddIndexDef();
  def.Name = "BY_ID";
  // The index writes its column as id while the rename below says ID. The column must still follow
  // to Code, so names are matched without regard to case.
  def.SetColumns({"id"}, {"ASC"}, {"CASE"});
  table_.IndexManager->SetIndexDefs(indexes);
  table_.RenameField("ID", "Code");
  EXPECT_EQ(table_.GetFieldDefs().GetItem(0).Name, "Code");
  EXPECT_EQ(table_.GetIndexDefs().GetItem(0).Columns[0].FieldName, "Code");
  table_.RenameField("Code", "CODE");  // a change of case is not a clash
}

TEST_F(TableTest, ConstraintKindsOtherThanTheFourKnownAreRefused) {
  TVelConstraintDefs constraints;
  TVelConstraintDef& not_null = constraints.AddNotNull();
  not_null.TargetName = "ID";
  table_.SetConstraintDefs(constraints);
  // The test gives the constraint only a target, so the table name found here is expected to be
  // the table's own.
  EXPECT_EQ(table_.ConstraintManager->ConstraintDefs.GetItem(0).TableName, table_.Name);
  constraints.GetItem(0).ConstraintType = 1;
  EXPECT_EQ(NativeErrorOf([&] { table_.SetConstraintDefs(constraints); }), 30058);
}

TEST_F(TableTest, BufferSizeNeedsFields) {
  // No CreateTable was called on this table, so it has no fields from which to work out a buffer
  // size.
  TestTable bare(&database_);
  EXPECT_EQ(NativeErrorOf([&] { bare.GetRecordBufferSize(); }), 10131);
}

}  // namespace
}  // namespace vel

namespace vel {
namespace {

TEST(TableInDatabaseTest, DatabaseRollbackReachesItsTablesAndFreesThemLast) {
  auto database = std::make_unique<testing::TestDatabase>();
  auto owned = std::make_unique<testing::TestTable>(database.get());
  // Ownership moves to the database on the next line, so this plain pointer is valid only as long
  // as the database lives.
  testing::TestTable* table = owned.get();
  database->AddTableData(std::move(owned));
  TVelFieldDefs fields;
  testing::AddTestFields(fields);
  TVelIndexDefs indexes;
  TVelConstraintDefs constraints;
  TVelCursor unused;
  table->CreateTable(unused, fields, indexes, constraints);
  auto cursor = table->NewTableCursor(3);
  testing::FillRecord(table->GetFieldDefs(), cursor->RecordBuffer(), 1, "a");
  ASSERT_TRUE(table->InsertRecord(*cursor));
  // Accepting every record changes no count, but having a filter makes the count go through the
  // bitmap, which the rollback can then be seen to make stale.
  cursor->FilterCallback = [](const uint8_t*) { return true; };
  ASSERT_EQ(table->GetRecordCount(*cursor), 1);
  ASSERT_FALSE(cursor->Bitmap().IsStale());

  database->Rollback(3);
  EXPECT_TRUE(cursor->Bitmap().IsStale());

  // Freeing the database frees the table, which lets go of the cursor still open on it.
  database.reset();
  EXPECT_EQ(cursor->TableData(), nullptr);
}

TEST(TableInDatabaseTest, TableFreedFirstLeavesTheDatabaseList) {
  testing::TestDatabase database;
  auto owned = std::make_unique<testing::TestTable>(&database);
  testing::TestTable* table = owned.get();
  database.AddTableData(std::move(owned));
  EXPECT_EQ(database.TableDataCount(), 1);
  // The database gives up the table without freeing it, so the test must delete it, and does so
  // while the database the table points to still exists.
  database.RemoveTableData(table);
  EXPECT_EQ(database.TableDataCount(), 0);
  delete table;
}

}  // namespace
}  // namespace vel
