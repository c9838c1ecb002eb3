// The document windows' list model: what it shows of its rows, how it reads them a page at
// a time, and an empty or shrinking list.
#include "app/documents/document_rows_model.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace app::documents {
namespace {

std::vector<Values> Numbered(int n) {
  std::vector<Values> rows;
  for (int i = 0; i < n; ++i)
    rows.push_back(
        {{"INV_NO", "SALE" + std::to_string(1000001 + i)}, {"TOTAL", std::to_string(i)}});
  return rows;
}

// A list over rows held elsewhere, counting the reads the model makes.
struct Source {
  std::vector<Values> rows;
  std::vector<std::pair<int, int>> reads;  // first, count

  DocumentRowsModel Model() {
    return DocumentRowsModel(
        {{"INV_NO", "เลขที่"}, {"TOTAL", "รวม", true}, {"MISSING", "ว่าง"}},
        [this] { return static_cast<int>(rows.size()); },
        [this](int first, int count) {
          reads.emplace_back(first, count);
          return PagesOf(rows)(first, count);
        });
  }
};

TEST(DocumentRowsModel, ShowsTheRowsColumnsHeadingsAndAlignment) {
  Source source{Numbered(3), {}};
  DocumentRowsModel model = source.Model();
  EXPECT_EQ(model.rowCount(), 0);  // nothing read before the first reload
  model.Reload();
  ASSERT_EQ(model.rowCount(), 3);
  ASSERT_EQ(model.columnCount(), 3);
  EXPECT_EQ(model.data(model.index(0, 0)).toString(), "SALE1000001");
  EXPECT_EQ(model.data(model.index(2, 1)).toString(), "2");
  EXPECT_EQ(model.data(model.index(1, 2)).toString(), "");  // a column the row lacks
  EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "รวม");
  EXPECT_FALSE(model.headerData(3, Qt::Horizontal).isValid());
  EXPECT_FALSE(model.data(model.index(0, 0), Qt::TextAlignmentRole).isValid());
  EXPECT_EQ(model.data(model.index(0, 1), Qt::TextAlignmentRole).value<Qt::Alignment>(),
            Qt::AlignRight | Qt::AlignVCenter);
  EXPECT_FALSE(model.canFetchMore({}));
  EXPECT_EQ(source.reads, (std::vector<std::pair<int, int>>{{0, 3}}));
}

TEST(DocumentRowsModel, ReadsALongListAPageAtATime) {
  constexpr int kPage = DocumentRowsModel::kPageRows;
  Source source{Numbered(2 * kPage + 5), {}};
  DocumentRowsModel model = source.Model();
  model.Reload();
  EXPECT_EQ(model.rowCount(), kPage);
  EXPECT_EQ(model.Total(), 2 * kPage + 5);
  ASSERT_TRUE(model.canFetchMore({}));
  model.fetchMore({});
  EXPECT_EQ(model.rowCount(), 2 * kPage);
  EXPECT_EQ(model.data(model.index(2 * kPage - 1, 0)).toString(),
            QString::fromStdString("SALE" + std::to_string(1000000 + 2 * kPage)));
  // A row past those read is read with the pages before it, and no further.
  EXPECT_TRUE(model.FetchTo(2 * kPage + 4));
  EXPECT_EQ(model.rowCount(), 2 * kPage + 5);
  EXPECT_FALSE(model.FetchTo(2 * kPage + 5));
  EXPECT_FALSE(model.FetchTo(-1));
  EXPECT_EQ(source.reads,
            (std::vector<std::pair<int, int>>{{0, kPage}, {kPage, kPage}, {2 * kPage, 5}}));
  // A reload forgets the rows read and starts from the first page of the list as it is now.
  source.rows.resize(1);
  model.Reload();
  EXPECT_EQ(model.rowCount(), 1);
  EXPECT_FALSE(model.canFetchMore({}));
}

TEST(DocumentRowsModel, AnEmptyListReadsNothing) {
  Source source{{}, {}};
  DocumentRowsModel model = source.Model();
  model.Reload();
  EXPECT_EQ(model.rowCount(), 0);
  EXPECT_FALSE(model.canFetchMore({}));
  EXPECT_FALSE(model.FetchTo(0));
  EXPECT_FALSE(model.data(model.index(0, 0)).isValid());
  EXPECT_TRUE(source.reads.empty());
}

// A list that gives fewer rows than it counted (rows gone since the count) ends where its
// reads end, instead of asking for the missing rows again and again.
TEST(DocumentRowsModel, AListShorterThanItsCountEndsWhereTheReadsEnd) {
  constexpr int kPage = DocumentRowsModel::kPageRows;
  std::vector<Values> rows = Numbered(kPage + 10);
  DocumentRowsModel model(
      {{"INV_NO", "เลขที่"}}, [] { return 3 * DocumentRowsModel::kPageRows; }, PagesOf(rows));
  model.Reload();
  EXPECT_FALSE(model.FetchTo(2 * kPage));
  EXPECT_EQ(model.rowCount(), kPage + 10);
  EXPECT_FALSE(model.canFetchMore({}));
}

}  // namespace
}  // namespace app::documents
