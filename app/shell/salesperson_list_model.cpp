/*
 * Collects salespeople page by page from a reader callback into rows_, which the view and the
 * search share. ReadPage is the one place that adds rows: fetchMore calls it as the view scrolls,
 * and FindRow calls it when it runs past the rows held. Once at_end_ is set, neither reads again
 * until Restart.
 */
#include "app/shell/salesperson_list_model.h"

#include "app/shell/window_text.h"

namespace app::shell {

SalespersonListModel::SalespersonListModel(PageReader read, QObject* parent)
    : QAbstractTableModel(parent), read_(std::move(read)) {}

// Nothing is read here; with rows_ empty and at_end_ cleared, the next fetch or search starts from
// offset 0.
void SalespersonListModel::Restart() {
  beginResetModel();
  rows_.clear();
  at_end_ = false;
  failed_ = false;
  endResetModel();
}

bool SalespersonListModel::ReadPage() {
  if (at_end_) return false;
  // The number of rows held is also the next offset, so rows_ must stay an unbroken run from the
  // start of the list.
  std::optional<std::vector<Salesperson>> page = read_(static_cast<int>(rows_.size()), kPageRows);
  if (!page) {
    // Asking again would only fail again, once per scroll.
    failed_ = true;
    at_end_ = true;
    return false;
  }
  // A short page is the last one.
  at_end_ = static_cast<int>(page->size()) < kPageRows;
  // A list of exactly 200 rows gives two full pages and then an empty one. That one ends the list
  // without announcing an insert, whose last row would come before its first.
  if (page->empty()) return false;
  const int first = static_cast<int>(rows_.size());
  beginInsertRows({}, first, first + static_cast<int>(page->size()) - 1);
  for (Salesperson& s : *page) rows_.push_back(std::move(s));
  endInsertRows();
  return true;
}

int SalespersonListModel::FindRow(const std::function<bool(const Salesperson&)>& passes) {
  for (size_t row = 0;; ++row) {
    // ReadPage returns true only after adding at least one row, so rows_[row] exists on the next
    // line.
    if (row == rows_.size() && !ReadPage()) return -1;
    if (passes(rows_[row])) return static_cast<int>(row);
  }
}

Salesperson SalespersonListModel::RowAt(int row) const {
  if (row < 0 || row >= static_cast<int>(rows_.size())) return {};
  return rows_[row];
}

int SalespersonListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int SalespersonListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : 2;
}

QVariant SalespersonListModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !index.isValid() || index.row() >= static_cast<int>(rows_.size()))
    return {};
  const Salesperson& s = rows_[index.row()];
  return QString::fromStdString(index.column() == 0 ? s.sale_no : s.sale_name);
}

QVariant SalespersonListModel::headerData(int section, Qt::Orientation orientation,
                                          int role) const {
  if (role != Qt::DisplayRole || orientation != Qt::Horizontal) return {};
  return section == 0 ? U("รหัส") : U("ชื่อ");
}

bool SalespersonListModel::canFetchMore(const QModelIndex& parent) const {
  return !parent.isValid() && !at_end_;
}

void SalespersonListModel::fetchMore(const QModelIndex& parent) {
  if (canFetchMore(parent)) ReadPage();
}

}  // namespace app::shell
