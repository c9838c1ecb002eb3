// The grid model over a real table component: rows come from the dataset in cached
// blocks without moving the record the window shows.
#include "toolkit/forms/dataset_grid_model.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTableView>

#include <cstdio>

#include "tests/engine/components/components_test_support.h"
#include "tests/support/input_events.h"

namespace toolkit::forms {
namespace {

using platform::dataset::TDataSource;
using platform::dataset::Value;

// Each test gets a newly created database file holding kRows customers, with the table on its
// first record and the source attached to it. The models are locals of the test bodies, so they
// are gone before TearDown detaches the source.
class GridModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::remove(tmp.path.c_str());
    vel::components_testing::CreateShopFile(tmp.path);
    db = vel::components_testing::MakeDatabase(tmp.path, false);
    db->Open();
    table.SetDatabaseName("DB1");
    table.SetTableName("CUSTOMER");
    table.Open();
    // The number is built from the row index, so a cell's expected text follows from its row: row
    // 64 reads C064.
    for (int i = 0; i < kRows; ++i) {
      table.Append();
      char no[16];
      std::snprintf(no, sizeof no, "C%03d", i);
      table.FieldByName("CUST_NO").SetAsString(no);
      table.FieldByName("NAME").SetAsString("ลูกค้า " + std::to_string(i));
      table.Post();
    }
    // Appending leaves the table on the last customer, so it goes back to C000 before a model can
    // see it.
    table.First();
    source.SetDataSet(&table);
  }
  void TearDown() override { source.SetDataSet(nullptr); }

  QString At(const DatasetGridModel& m, int row, int column) {
    return m.data(m.index(row, column)).toString();
  }

  static constexpr int kRows = 150;
  vel::testing::TempPath tmp;
  std::unique_ptr<vel::TVelDatabase> db;
  vel::TVelTable table;
  TDataSource source;
};

TEST_F(GridModelTest, ReadsRowsInCachedBlocksWithoutMovingTheCurrentRecord) {
  DatasetGridModel model;
  model.SetColumns({{"CUST_NO", "รหัส", {}, {}}, {"NAME", "ชื่อ", {}, {}}});
  model.SetDataSource(&source);
  // The record stands away from the rows read first below, so a block read that failed to put it
  // back would show in the checks at the end.
  ASSERT_TRUE(table.Locate("CUST_NO", {Value::Text("C100")}, {}));

  EXPECT_EQ(model.rowCount(), kRows);
  EXPECT_EQ(model.columnCount(), 2);
  EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QString::fromUtf8("ชื่อ"));
  EXPECT_EQ(At(model, 0, 0), "C000");
  EXPECT_EQ(At(model, 63, 1), QString::fromUtf8("ลูกค้า 63"));
  EXPECT_EQ(At(model, 64, 0), "C064");
  EXPECT_EQ(At(model, 149, 0), "C149");
  // Rows 0 and 63 share one read, 64 and 149 cost one each. That fits blocks of 64: 0-63, 64-127
  // and 128-149.
  EXPECT_EQ(model.BlockReads(), 3);
  EXPECT_EQ(At(model, 10, 0), "C010");
  EXPECT_EQ(model.BlockReads(), 3) << "a cached row costs no read";

  EXPECT_EQ(table.FieldByName("CUST_NO").AsString(), "C100");
  EXPECT_EQ(model.CurrentRow(), 100);
}

// Both models read through the same table, in turns. If one model's reading made the other drop
// its cached block, the second round would raise the counts above 1.
TEST_F(GridModelTest, TwoGridsOnOneSourceDoNotMakeEachOtherReadAgain) {
  DatasetGridModel list, search;
  list.SetDataSource(&source);
  search.SetDataSource(&source);
  EXPECT_EQ(At(list, 1, 0), "C001");
  EXPECT_EQ(At(search, 1, 0), "C001");
  EXPECT_EQ(At(list, 2, 0), "C002");
  EXPECT_EQ(At(search, 2, 0), "C002");
  EXPECT_EQ(list.BlockReads(), 1);
  EXPECT_EQ(search.BlockReads(), 1);
}

TEST_F(GridModelTest, FollowsTheDatasetsEvents) {
  DatasetGridModel model;
  model.SetDataSource(&source);
  // Without SetColumns the model shows the dataset's own fields, so column 0 is CUST_NO and column
  // 1 is NAME.
  EXPECT_EQ(model.columnCount(), table.FieldCount());
  EXPECT_EQ(At(model, 5, 1), QString::fromUtf8("ลูกค้า 5"));

  std::vector<int> moved;
  QObject::connect(&model, &DatasetGridModel::CurrentRowChanged,
                   [&](int row) { moved.push_back(row); });
  model.SetCurrentRow(5);
  EXPECT_EQ(table.FieldByName("CUST_NO").AsString(), "C005");
  // Calling back() on an empty vector is undefined, so the test stops here if no signal came.
  ASSERT_FALSE(moved.empty());
  EXPECT_EQ(moved.back(), 5);

  table.Edit();
  table.FieldByName("NAME").SetAsString("แก้แล้ว");
  EXPECT_EQ(At(model, 5, 1), QString::fromUtf8("แก้แล้ว")) << "the row being typed";
  int reads = model.BlockReads();
  // Row 140 lies outside the block read so far, and fetching it would mean leaving the record
  // being edited. The cell stays empty and no read is counted until Post.
  EXPECT_EQ(At(model, 140, 0), "") << "no move while editing";
  EXPECT_EQ(model.BlockReads(), reads);
  table.Post();
  EXPECT_EQ(At(model, 5, 1), QString::fromUtf8("แก้แล้ว"));
  EXPECT_EQ(At(model, 140, 0), "C140");

  table.Delete();
  EXPECT_EQ(model.rowCount(), kRows - 1);
  // C005 was the current record, so its deletion moves the later rows up by one.
  EXPECT_EQ(At(model, 5, 0), "C006");

  table.Close();
  EXPECT_EQ(model.rowCount(), 0);
  EXPECT_EQ(model.data(model.index(0, 0)), QVariant());
}

// A click moves the dataset to the row clicked, which reads the rows anew: the grid keeps
// that row current and highlighted, and the arrows step on from it. Rows come or go: the
// grid starts afresh.
TEST_F(GridModelTest, AGridKeepsTheRowClickedWhenTheDatasetMovesThere) {
  DatasetGridModel model;
  model.SetColumns({{"CUST_NO", "รหัส", {}, {}}, {"NAME", "ชื่อ", {}, {}}});
  model.SetDataSource(&source);
  QTableView view;
  view.setSelectionBehavior(QAbstractItemView::SelectRows);
  view.setSelectionMode(QAbstractItemView::SingleSelection);
  view.setModel(&model);
  // Only a click moves the dataset; an arrow key moves just the view's own current index.
  QObject::connect(&view, &QTableView::clicked, &view,
                   [&](const QModelIndex& i) { model.SetCurrentRow(i.row()); });
  view.resize(400, 300);
  view.show();
  QApplication::processEvents();

  vel_testing::SendClick(view.viewport(), view.visualRect(model.index(3, 1)).center());
  EXPECT_EQ(table.FieldByName("CUST_NO").AsString(), "C003");
  EXPECT_EQ(view.currentIndex().row(), 3);
  EXPECT_TRUE(view.selectionModel()->isRowSelected(3, {}));
  vel_testing::SendKey(&view, Qt::Key_Down);
  EXPECT_EQ(view.currentIndex().row(), 4) << "on from the row clicked";
  EXPECT_EQ(At(model, 4, 0), "C004");

  // The dataset still stands on C003, since the Down key moved only the view. C003 is therefore
  // the row deleted, and row 3 then reads C004.
  table.Delete();  // a row gone: the grid is read afresh
  EXPECT_EQ(model.rowCount(), kRows - 1);
  EXPECT_FALSE(view.currentIndex().isValid());
  EXPECT_EQ(At(model, 3, 0), "C004");
}

}  // namespace
}  // namespace toolkit::forms
