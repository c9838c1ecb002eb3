/*
 * Feeds a borrowed vector of rows to a Qt view in batches. SetRows points the model at the rows
 * and exposes the first batch; the view then pulls the rest through canFetchMore and fetchMore.
 * Both sides meet in fetched_, the row count the view is told, which must never exceed the size of
 * the vector, so the owner must not shrink it between calls to SetRows.
 */
#include "app/shell/registers/row_table_model.h"

#include <algorithm>

namespace app::shell::registers {

void RowTableModel::SetRows(const std::vector<Row>* rows, std::vector<std::string> columns,
                            QStringList headings) {
  beginResetModel();
  rows_ = rows;
  columns_ = std::move(columns);
  headings_ = std::move(headings);
  // With 250 rows the view sees 100, then 200, then 250; a null vector shows none.
  fetched_ = rows_ ? std::min<int>(kBatch, static_cast<int>(rows_->size())) : 0;
  endResetModel();
}

Row RowTableModel::RowAt(int row) const {
  // The limit is the whole vector, not fetched_, so rows the view has not reached yet can be read
  // too.
  if (!rows_ || row < 0 || row >= static_cast<int>(rows_->size())) return {};
  return (*rows_)[row];
}

int RowTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : fetched_;
}

int RowTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant RowTableModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !index.isValid() || index.row() >= fetched_) return {};
  const Row& row = (*rows_)[index.row()];
  // A row that lacks the column shows as an empty cell.
  auto it = row.find(columns_[index.column()]);
  return it == row.end() ? QString() : QString::fromStdString(it->second);
}

QVariant RowTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole || orientation != Qt::Horizontal) return {};
  return section < headings_.size() ? headings_[section] : QVariant();
}

bool RowTableModel::canFetchMore(const QModelIndex& parent) const {
  return !parent.isValid() && rows_ && fetched_ < static_cast<int>(rows_->size());
}

void RowTableModel::fetchMore(const QModelIndex& parent) {
  if (!canFetchMore(parent)) return;
  const int more = std::min<int>(kBatch, static_cast<int>(rows_->size()) - fetched_);
  // Qt takes the last row inclusively, hence the -1; the guard above makes more at least 1, so the
  // range is never empty.
  beginInsertRows({}, fetched_, fetched_ + more - 1);
  fetched_ += more;
  endInsertRows();
}

}  // namespace app::shell::registers
