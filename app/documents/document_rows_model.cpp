/*
 * Feeds a Qt view from a counter and a page reader, keeping the rows read so far in memory. Reload
 * takes the count and the first page; fetchMore then appends one page per call, whether the view
 * or FetchTo's loop asks. The constructor reads nothing, so the model is empty until the first
 * Reload.
 */
#include "app/documents/document_rows_model.h"

#include <algorithm>

namespace app::documents {

DocumentRowsModel::DocumentRowsModel(std::vector<Column> columns, Counter count, PageReader read,
                                     QObject* parent)
    : QAbstractTableModel(parent),
      columns_(std::move(columns)),
      count_(std::move(count)),
      read_(std::move(read)) {}

void DocumentRowsModel::Reload() {
  beginResetModel();
  rows_.clear();
  // A negative count is taken as an empty list, and the reader is then not called.
  total_ = std::max(0, count_());
  if (total_ > 0) rows_ = read_(0, std::min(kPageRows, total_));
  endResetModel();
}

// The loop ends because each fetchMore either adds rows or lowers total_ to the rows held. With
// 1000 rows counted and 100 read, row 250 takes two more pages.
bool DocumentRowsModel::FetchTo(int row) {
  while (row >= static_cast<int>(rows_.size()) && canFetchMore({})) fetchMore({});
  return row >= 0 && row < static_cast<int>(rows_.size());
}

Values DocumentRowsModel::RowAt(int row) const {
  return row >= 0 && row < static_cast<int>(rows_.size()) ? rows_[row] : Values();
}

int DocumentRowsModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int DocumentRowsModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant DocumentRowsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= static_cast<int>(rows_.size()) ||
      index.column() >= static_cast<int>(columns_.size()))
    return {};
  const Column& column = columns_[index.column()];
  if (role == Qt::DisplayRole)
    return QString::fromStdString(ValueOf(rows_[index.row()], column.key));
  if (role == Qt::TextAlignmentRole && column.number)
    return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
  return {};
}

QVariant DocumentRowsModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 ||
      section >= static_cast<int>(columns_.size()))
    return {};
  return columns_[section].heading;
}

bool DocumentRowsModel::canFetchMore(const QModelIndex& parent) const {
  return !parent.isValid() && static_cast<int>(rows_.size()) < total_;
}

void DocumentRowsModel::fetchMore(const QModelIndex& parent) {
  if (!canFetchMore(parent)) return;
  const int first = static_cast<int>(rows_.size());
  std::vector<Values> page = read_(first, std::min(kPageRows, total_ - first));
  // A reader that gives fewer rows than it counted ends the list where it is.
  if (page.empty()) {
    // Lowering the total makes canFetchMore false, so neither the view nor FetchTo keeps asking.
    total_ = first;
    return;
  }
  // Qt must hear of the insert before rows_ grows, and its last row is inclusive: 50 rows after
  // 100 are announced as 100 to 149.
  beginInsertRows({}, first, first + static_cast<int>(page.size()) - 1);
  for (Values& row : page) rows_.push_back(std::move(row));
  endInsertRows();
}

DocumentRowsModel::PageReader PagesOf(const std::vector<Values>& rows) {
  return [&rows](int first, int count) {
    const int size = static_cast<int>(rows.size());
    // A start past the end gives an empty page. With 120 rows, asking for 100 from 100 gives the
    // last 20.
    first = std::clamp(first, 0, size);
    const int last = std::clamp(first + count, first, size);
    return std::vector<Values>(rows.begin() + first, rows.begin() + last);
  };
}

}  // namespace app::documents
